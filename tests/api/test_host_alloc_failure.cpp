/* test_host_alloc_failure.cpp - the host's edits under allocation failure: a value of every
 * column type set from its text and the row updated in a SQLite file, with the n-th heap
 * allocation made to fail for every n up to the count of a clean round. An edit either
 * answers its failure (the host then writes nothing) or stores its whole value; an update
 * either writes every value or fails with the file as it was. */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api/host_support.h"
#include "data/data.h"
#include "support/controls.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

const char16_t* const definition =
    u"release 9;\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=char(10) name=name dbname=\"name\" update=yes)\n"
    u" column=(type=number name=amount dbname=\"amount\" update=yes)\n"
    u" column=(type=real name=ratio dbname=\"ratio\" update=yes)\n"
    u" column=(type=ulong name=code dbname=\"code\" update=yes)\n"
    u" column=(type=decimal(2) name=price dbname=\"price\" update=yes)\n"
    u" column=(type=date name=day dbname=\"day\" update=yes)\n"
    u" column=(type=time name=at dbname=\"at\" update=yes)\n"
    u" column=(type=datetime name=stamp dbname=\"stamp\" update=yes)\n"
    u" column=(type=long name=size dbname=\"size\" update=yes)\n"
    u" retrieve=\"select id, name, amount, ratio, code, price, day, at, stamp, size from t\""
    u" update=\"t\" updatewhere=0)\n";

/* The edits a round makes: each column's new value as the host reads it from its text. */
const std::pair<const char16_t*, const char16_t*> edits[] = {
    {u"name", u"Anne"},       {u"amount", u"2.5"},         {u"ratio", u"0.25"},
    {u"code", u"4000000000"}, {u"price", u"12.75"},        {u"day", u"2024-02-29"},
    {u"at", u"13:45:10"},     {u"stamp", u"2024-02-29 13:45:10"}, {u"size", u"-7"}};

/* The row in the file as SQLite reads it: its columns as text, "null" for none. */
std::string stored_row(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_stmt* st = nullptr;
  std::string row = "no row";
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "select * from t", -1, &st, nullptr) == SQLITE_OK &&
      sqlite3_step(st) == SQLITE_ROW) {
    row.clear();
    for (int i = 0; i < sqlite3_column_count(st); i++) {
      const unsigned char* text = sqlite3_column_text(st, i);
      row += (i ? "|" : "") + (text ? std::string((const char*)text) : std::string("null"));
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return row;
}

/* What one round did. */
struct Round {
  int set = 1;                            /* the first edit's answer that was not 0; 0 all */
  int updated = -2;                       /* gfHostUpdate's answer; -2 not run */
  std::string stored;                     /* the row in the file afterwards */
  long kept = 0;                          /* blocks left in the control's heap */
};

struct HostEditWalk : testing::Test {
  ScratchDirectory scratch;
  std::string master, file;

  void SetUp() override {
    master = (scratch.path / "master.db").string();
    file = (scratch.path / "round.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(master.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table t (id INTEGER, name VARCHAR(9), amount REAL, ratio REAL, "
                           "code INTEGER, price DECIMAL(10,2), day DATE, at TIME, stamp DATETIME, "
                           "size INTEGER);"
                           "insert into t values (1, 'Ann', 1, 0.5, 7, 3.10, '2020-01-15', "
                           "'08:00:00', '2020-01-15 08:00:00', 3)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  void TearDown() override { vm_test_fail_allocation(0); }

  /* One round; fail_at > 0 arms the failure once the rows are retrieved. */
  Round round(size_t fail_at) {
    Round r;
    std::filesystem::copy_file(master, file, std::filesystem::copy_options::overwrite_existing);
    GFControl* control = compile_checked(definition);
    if (!control) return r;
    gfHostAttach(control);
    EXPECT_TRUE(gfHostSetConnection(control, {u"SQLite", u"", widen(file), u"", u""}, u""));
    size_t blocks = vm_heap_live_blocks(control->heap);
    int32_t rows = 0;
    size_t bad = 0;
    EXPECT_EQ(gfHostRetrieve(control, {}, &rows, &bad), GF_HOST_RETRIEVED);
    EXPECT_EQ(rows, 1);
    vm_test_fail_allocation(fail_at);
    r.set = 0;
    for (const auto& [column, text] : edits) {
      std::u16string value = text;
      r.set = gfHostSetItem(control, 0, gfHostFindColumn(control, column), &value);
      if (r.set != 0) break;              /* the host stops at the edit that failed */
    }
    if (r.set == 0) r.updated = gfHostUpdate(control);
    vm_test_fail_allocation(0);
    r.stored = stored_row(file);
    /* what the control keeps between operations is dropped */
    gfFreeAllRows(control, 0);
    GFTable* table = control->table;
    gfFreeArgValues(control, table->arg_values);
    table->arg_values = nullptr;
    vm_mem_free(control->heap, table->connection.error_text);
    table->connection.error_text = nullptr;
    r.kept = (long)vm_heap_live_blocks(control->heap) - (long)blocks;
    gfHostClose(control);
    return r;
  }
};

TEST_F(HostEditWalk, EveryFailedAllocationWritesTheWholeRowOrNothing) {
  std::string before = stored_row(master);
  round(0);                               /* first use of the engine's one-time records */
  size_t start = vm_test_allocation_count();
  Round clean = round(0);
  size_t count = vm_test_allocation_count() - start;
  ASSERT_EQ(clean.set, 0);
  ASSERT_EQ(clean.updated, 0);
  ASSERT_EQ(clean.kept, 0);
  ASSERT_EQ(clean.stored,
            "1|Anne|2.5|0.25|4000000000|12.75|2024-02-29|13:45:10|2024-02-29 13:45:10|-7");
  int failed = 0;
  for (size_t n = 1; n <= count; n++) {
    size_t refused = vm_test_failed_allocations();
    Round r = round(n);
    if (vm_test_failed_allocations() == refused) continue;   /* the round was over by then */
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
    EXPECT_EQ(r.kept, 0) << "blocks left behind";
    EXPECT_TRUE(r.set == 0 || r.set == -1) << "an edit refused as a text that does not read: " << r.set;
    if (r.set == 0 && r.updated == 0) {
      EXPECT_EQ(r.stored, clean.stored) << "an edit or update that failed and answered success";
    } else {
      failed++;
      EXPECT_EQ(r.stored, before) << "a failure that changed the file";
    }
    if (HasFailure()) return;             /* the first fault is the one to read */
  }
  EXPECT_GT(failed, 0);
}

}  // namespace
