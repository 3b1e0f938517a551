/* test_alloc_failure_copy.cpp - a retrieve that PostgreSQL streams as COPY lines, run with
 * the n-th heap allocation made to fail for every n up to the count of a clean retrieve, on
 * one connection that the rounds share. Each retrieve either answers -1 or brings every row
 * whole; it leaves no block in the control's heap; and the connection it broke off serves
 * the next retrieve, which brings every row again. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "support/pg.h"
#include "support/rows.h"
#include "support/text.h"

namespace {

const char16_t* const definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=char(400) name=name dbname=\"name\")\n"
    u" column=(type=date name=hired dbname=\"hired\")\n"
    u" column=(type=decimal(2) name=salary dbname=\"salary\")\n"
    u" retrieve=\"select id, name, hired, salary from emp order by id\")\n"
    u"column(band=detail id=2 name=name x=\"1\" y=\"2\" width=\"80\" height=\"10\")\n";

struct Retrieved {
  int32_t answer = -2;
  std::vector<std::string> rows;
};

struct AllocFailureCopy : testing::Test {
  VmTransaction* trans = nullptr;

  void SetUp() override {
    QX_NEED_PG();
    std::string error;
    trans = pg_connect_in_new_schema(u"qx_allocfail_copy", pg_emp_table(), &error);
    ASSERT_NE(trans, nullptr) << error;
  }
  void TearDown() override {
    vm_test_fail_allocation(0);
    if (trans) vm_trans_disconnect(trans);
  }

  /* One retrieve on the shared connection, fail_at > 0 arming the failure of that
   * allocation; the rows it brought, then none left in the control's heap. */
  Retrieved retrieve(GFControl* control, size_t fail_at) {
    Retrieved r;
    GFTable* table = control->table;
    size_t blocks = vm_heap_live_blocks(control->heap);
    vm_test_fail_allocation(fail_at);
    r.answer = gfRetrieveRows(control, 0, nullptr);
    vm_test_fail_allocation(0);
    for (int32_t i = 0; r.answer >= 0 && i < table->buffers[GF_PRIMARY].count; i++) {
      std::string text;
      for (int j = 1; j < table->column_count; j++)
        text += (j > 1 ? "|" : "") + item_text(control, table->buffers[GF_PRIMARY].rows[i], j);
      r.rows.push_back(text);
    }
    gfFreeAllRows(control, 0);
    vm_mem_free(control->heap, table->connection.error_text);
    table->connection.error_text = nullptr;
    if (vm_heap_live_blocks(control->heap) != blocks)
      ADD_FAILURE() << "the retrieve left " << vm_heap_live_blocks(control->heap) - blocks
                    << " block(s) in the control's heap";
    return r;
  }
};

TEST_F(AllocFailureCopy, EveryFailedAllocationEndsTheStreamAndKeepsTheConnection) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(definition, error, nullptr);
  ASSERT_NE(control, nullptr) << narrow(error);
  gfAttachControl(control, nullptr);
  control->table->connection.transaction = trans;
  retrieve(control, 0);                   /* first use of the engine's one-time records */
  size_t start = vm_test_allocation_count();
  Retrieved clean = retrieve(control, 0);
  size_t count = vm_test_allocation_count() - start;
  ASSERT_EQ(clean.answer, 150);
  ASSERT_EQ(clean.rows.size(), 150u);
  std::string tail = "\t\\\n";
  for (int i = 0; i < 150; i++) tail += "ab";
  EXPECT_EQ(clean.rows[7], "8|n8" + tail + "|120-0-9|10.00");
  EXPECT_EQ(clean.rows[13], "14|null|120-0-15|17.50");
  EXPECT_EQ(clean.rows[14], "15|n15" + tail + "|null|null");
  int failed = 0, hit = 0;
  for (size_t n = 1; n <= count && !HasFailure(); n++) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
    size_t refused = vm_test_failed_allocations();
    Retrieved r = retrieve(control, n);
    if (vm_test_failed_allocations() == refused) continue;   /* the retrieve was over by then */
    hit++;
    if (r.answer < 0) {
      failed++;
      EXPECT_EQ(r.answer, -1);
    } else {
      EXPECT_EQ(r.answer, clean.answer) << "a retrieve that lost rows";
      EXPECT_EQ(r.rows, clean.rows) << "a retrieve that lost values";
    }
    Retrieved again = retrieve(control, 0);
    EXPECT_EQ(again.answer, clean.answer) << "the connection did not serve the next retrieve";
    EXPECT_EQ(again.rows, clean.rows);
  }
  EXPECT_GT(failed, 0);
  printf("%zu allocations a retrieve; %d met a failure, %d of them failed\n", count, hit, failed);
  control->table->connection.transaction = nullptr;
  gfDetachControl(control);
  gfFreeControl(control);
}

}  // namespace
