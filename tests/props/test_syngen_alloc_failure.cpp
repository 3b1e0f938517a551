/* test_syngen_alloc_failure.cpp - generation from a SELECT under allocation failure: for
 * each style, the n-th heap allocation of a generation is made to fail, for every n up to
 * the count of a clean one. Each run answers either the clean text or no text with a
 * message, and leaves no block of its own behind. */
#include <gtest/gtest.h>

#include <string>

#include "data/sql_script.h"
#include "props/props.h"
#include "support/text.h"

namespace {

struct SyngenAllocFailure : testing::Test, protected SqliteFile {
  SyngenAllocFailure() : SqliteFile("gen.db") {}
  void SetUp() override {
    execute({u"create table emp (emp_id integer primary key, dept_id integer, first_name "
             u"varchar(10), salary numeric(9,2), hired date)",
             u"insert into emp values (1, 1, 'Ann', 1200, '2020-01-02')"});
  }
  void TearDown() override { vm_test_fail_allocation(0); }
};

/* One generation with the n-th allocation made to fail (0: none): its text, its message and
 * what it left behind in the caller's heap. */
struct Generated {
  std::string text, error;
  size_t left = 0;                        /* blocks left in the heap besides the text */
  size_t allocations = 0;
};

Generated generate(VmTransaction* t, VM_HEAP heap, const char16_t* sql, const char16_t* style,
                   size_t fail_at) {
  Generated g;
  size_t blocks = vm_heap_live_blocks(heap);
  size_t start = vm_test_allocation_count();
  vm_test_fail_allocation(fail_at);
  WCHAR error[256];
  WCHAR* text = gfSyntaxFromSQL(heap, 0, t, sql, nullptr, style, error);
  vm_test_fail_allocation(0);
  g.allocations = vm_test_allocation_count() - start;
  g.error = narrow(error);
  if (text) g.text = narrow(text);
  vm_mem_free(heap, text);
  g.left = vm_heap_live_blocks(heap) - blocks;
  return g;
}

TEST_F(SyngenAllocFailure, EveryStyleAnswersTheWholeTextOrAMessage) {
  struct Case {
    const char16_t* sql;
    const char16_t* style;
  } cases[] = {
      {u"select emp_id, first_name, salary, hired from emp", nullptr},
      {u"select emp_id, first_name, salary from emp where dept_id = 1", u"style(type=form)"},
      {u"select dept_id, first_name, salary from emp",
       u"style(type=group) group(1 newpage) title('Staff')"},
      {u"select first_name, salary from emp", u"style(type=label) gridform(label.name='Avery')"},
      {u"select dept_id, first_name, salary from emp", u"style(type=crosstab)"},
      {u"select first_name, salary from emp", u"style(type=graph)"},
  };
  VM_HEAP heap = vm_heap_create(0);      /* the texts' heap: the transaction has its own */
  VmTransaction* t = connect();
  ASSERT_TRUE(t);
  generate(t, heap, cases[0].sql, cases[0].style, 0);   /* the one-time records */
  int failed = 0;
  for (const Case& k : cases) {
    SCOPED_TRACE(narrow(k.style ? k.style : u"(default)"));
    Generated clean = generate(t, heap, k.sql, k.style, 0);
    ASSERT_NE(clean.text, "") << clean.error;
    ASSERT_EQ(clean.error, "");
    ASSERT_EQ(clean.left, 0u);
    for (size_t n = 1; n <= clean.allocations; n++) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(clean.allocations));
      size_t refused = vm_test_failed_allocations();
      Generated g = generate(t, heap, k.sql, k.style, n);
      if (vm_test_failed_allocations() == refused) continue;
      EXPECT_EQ(g.left, 0u) << "blocks left behind";
      if (g.text.empty()) {
        failed++;
        EXPECT_NE(g.error, "") << "a generation that failed without a word";
      } else {
        EXPECT_EQ(g.text, clean.text) << "a text with parts missing, answered as success";
        EXPECT_EQ(g.error, "");
      }
      if (HasFailure()) break;             /* the first fault is the one to read */
    }
    if (HasFailure()) break;
  }
  EXPECT_GT(failed, 0);
  vm_trans_disconnect(t);
  vm_heap_destroy(heap);
}

}  // namespace
