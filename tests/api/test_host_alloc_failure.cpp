/* test_host_alloc_failure.cpp - the host's edits and blob text under allocation failure: a
 * value of every column type set from its text and the row updated in a SQLite file, and the
 * full-state blob of edited rows written as text while it is made, each with the n-th heap
 * allocation made to fail for every n up to the count of a clean round. An edit either
 * answers its failure (the host then writes nothing) or stores its whole value; an update
 * either writes every value or fails with the file as it was; a blob text either answers its
 * failure or is the whole text of a clean round. */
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

/* The full-state blob of 200 rows (more than one of the blob text writer's pieces) with an
 * edited row, so that it holds the rows, their originals and the edit. */
struct HostBlobWalk : testing::Test {
  ScratchDirectory scratch;
  std::string file;

  void SetUp() override {
    file = (scratch.path / "rows.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "create table t (id INTEGER, name VARCHAR(9), amount REAL, ratio REAL, "
                           "code INTEGER, price DECIMAL(10,2), day DATE, at TIME, stamp DATETIME, "
                           "size INTEGER);"
                           "with recursive n(x) as (select 1 union all select x + 1 from n where x < 200) "
                           "insert into t select x, 'r' || x, x * 0.5, x / 8.0, x * 7, x * 1.25, "
                           "'2020-01-15', '08:00:00', '2020-01-15 08:00:00', case when x % 9 then x end from n",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
  }
  void TearDown() override { vm_test_fail_allocation(0); }

  /* What one round wrote: the answer and the text, and the blocks it left in the heap. */
  struct Written {
    int32_t size = -100;
    std::string text;
    long kept = 0;
  };
  static bool take(void* context, const char* piece, size_t count) {
    static_cast<std::string*>(context)->append(piece, count);
    return true;
  }
  /* What a blob text loads to: the answers, the definition written back, the rows, their
   * statuses and the original names of the changed ones. */
  static std::string loaded(const std::string& text) {
    GFControl* made = nullptr;
    int rows_loaded = -100;
    int code = gfHostApplyFullState(nullptr, std::u16string(text.begin(), text.end()), nullptr, &made, &rows_loaded);
    std::string out = std::to_string(code) + " " + std::to_string(rows_loaded) + "\n";
    if (!made) return out;
    VM_HEAP heap = vm_heap_create(0);
    WCHAR* syntax = nullptr;
    if (gfHostSyntax(made, heap, &syntax) == 0 && syntax) out += narrow(syntax);
    vm_heap_destroy(heap);
    std::vector<char> line(1 << 14);
    for (int32_t r = 0; r < made->table->buffers[GF_PRIMARY].count; r++) {
      char* end = gfHostWriteRow(made, r, line.data(), line.data() + line.size());
      if (end) out.append(line.data(), end);
      GFRow* row = made->table->buffers[GF_PRIMARY].rows[r];
      out += "status " + std::to_string(row->header.status);
      if (GFItemSlot* old = row->header.old_values) {
        auto* v = (const WCHAR*)gfItemGet(made->heap, made->table, 2, &old[2]);
        out += " was " + (v ? narrow(v) : std::string("null"));
        gfItemRelease(made->heap, made->table, 2, &old[2], (void*)v);
      }
      out += "\n";
    }
    gfFreeControl(made);
    return out;
  }
  Written round(size_t fail_at) {
    Written w;
    GFControl* control = compile_checked(definition);
    if (!control) return w;
    gfHostAttach(control);
    EXPECT_TRUE(gfHostSetConnection(control, {u"SQLite", u"", widen(file), u"", u""}, u""));
    int32_t rows = 0;
    size_t bad = 0;
    EXPECT_EQ(gfHostRetrieve(control, {}, &rows, &bad), GF_HOST_RETRIEVED);
    EXPECT_EQ(rows, 200);
    std::u16string name = u"Anne";
    EXPECT_EQ(gfHostSetItem(control, 2, gfHostFindColumn(control, u"name"), &name), 0);
    size_t blocks = vm_heap_live_blocks(control->heap);
    vm_test_fail_allocation(fail_at);
    w.size = gfHostBlobText(control, GF_HOST_BLOB_FULL, take, &w.text);
    vm_test_fail_allocation(0);
    gfFreeIdentityTable(control);         /* the control's identity table, made at the first blob */
    w.kept = (long)vm_heap_live_blocks(control->heap) - (long)blocks;
    gfHostClose(control);
    return w;
  }
};

TEST_F(HostBlobWalk, EveryFailedAllocationAnswersTheFailureOrWritesTheWholeText) {
  size_t heaps = vm_live_heaps();
  round(0);                               /* first use of the engine's one-time records */
  size_t start = vm_test_allocation_count();
  Written clean = round(0);
  size_t count = vm_test_allocation_count() - start;
  ASSERT_GT(clean.size, 0);
  ASSERT_EQ(clean.text.size(), 6 + 2 * (size_t)clean.size);
  ASSERT_GT(clean.text.size(), 1u << 16) << "the text fits one piece of the writer";
  ASSERT_LE(clean.kept, 1);                /* a record the control keeps once made */
  int failed = 0, differing = 0;
  for (size_t n = 1; n <= count && !HasFailure(); n++) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
    size_t refused = vm_test_failed_allocations();
    Written w = round(n);
    if (vm_test_failed_allocations() == refused) continue;   /* the round was over by then */
    EXPECT_LE(w.kept, clean.kept) << "blocks left behind";
    if (w.size >= 0) {
      /* a compile without its cache of parsed texts writes another image of the same
         definition: the text then loads to what the clean one loads to */
      if (w.text != clean.text) {
        differing++;
        EXPECT_EQ(loaded(w.text), loaded(clean.text)) << "a blob text that failed and answered success";
      }
    } else {
      failed++;
      EXPECT_TRUE(w.size == -8 || w.size == -5) << w.size;
    }
    EXPECT_EQ(vm_live_heaps(), heaps) << "a heap left alive";
  }
  EXPECT_GT(failed, 0);
  printf("%zu allocations a round; %d blob texts answered the failure, %d others were whole "
         "texts of another image\n", count, failed, differing);
}

}  // namespace
