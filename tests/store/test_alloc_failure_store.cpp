/* test_alloc_failure_store.cpp - rows arriving from outside under allocation failure: a
 * change blob applied, and rows imported from a text, a UTF-16 file and a dBASE file, each
 * run with the n-th heap allocation made to fail for every n up to the count of a clean
 * run. Each run either does its whole work or answers its failure with every row whole:
 * as it was before, or as the clean run made it; and leaves no block behind. */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/query.h"
#include "data/reports.h"
#include "store/store.h"
#include "support/controls.h"
#include "support/dbase.h"
#include "support/temp.h"
#include "support/text.h"
#include "syntax/syntax.h"

namespace {

const char16_t* const definition =
    u"release 9;\ntable(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=char(10) name=name dbname=\"name\" update=yes)\n"
    u" column=(type=decimal(2) name=price dbname=\"price\" update=yes)\n"
    u" column=(type=date name=day dbname=\"day\" update=yes)\n"
    u" retrieve=\"select id, name, price, day from t\" update=\"t\")\n";

/* A value of a slot as text: "-" for null. */
std::string value_text(GFControl* control, int column, const GFItemSlot* slot) {
  GFTable* table = control->table;
  void* v = gfItemGet(control->heap, table, column, slot);
  if (!v) return "-";
  std::string out;
  switch (table->columns[column].type) {
    case GF_TYPE_LONG: out = std::to_string(*(int32_t*)v); break;
    case GF_TYPE_CHAR: out = narrow((const char16_t*)v); break;
    case GF_TYPE_DECIMAL: {
      WCHAR text[64];
      vm_decimal_to_string(text, 64, (const VmDecimal*)v);
      out = narrow(text);
      break;
    }
    case GF_TYPE_DATE: {
      auto* d = (const GFDateTime*)v;
      out = std::to_string(d->year + 1900) + "-" + std::to_string(d->month + 1) + "-" +
            std::to_string(d->day);
      break;
    }
    default: out = "?";
  }
  gfItemRelease(control->heap, table, column, slot, v);
  return out;
}

/* Every row of every buffer by its id: the buffer, the status, each value and the
 * original kept for it. A row without an id is listed under "no id" and a number. */
std::map<std::string, std::string> rows_by_id(GFControl* control) {
  std::map<std::string, std::string> rows;
  GFTable* table = control->table;
  int unnamed = 0;
  for (int k = 0; k < GF_BUFFER_COUNT; k++) {
    for (int32_t r = 0; r < table->buffers[k].count; r++) {
      GFRow* row = table->buffers[k].rows[r];
      std::string text = "buffer " + std::to_string(k) + " status " + std::to_string(row->header.status);
      for (int j = 1; j < table->column_count; j++) {
        text += " " + value_text(control, j, &row->slots[j]);
        if (row->header.old_values && row->header.old_values[j].kind() != GF_SLOT_UNCHANGED)
          text += "(was " + value_text(control, j, &row->header.old_values[j]) + ")";
      }
      std::string id = value_text(control, 1, &row->slots[1]);
      rows[id == "-" ? "no id " + std::to_string(unnamed++) : id] = text;
    }
  }
  return rows;
}

/* Stores a value of the column's type read from text into a primary row as a change. */
void change(GFControl* control, int32_t row, int column, const char16_t* text) {
  void* value = gfColumnValueFromText(control->heap, &control->table->columns[column], text);
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(gfRowChangeValue(control, row, column, value), 0);
}

/* Rows 1 .. 4 as retrieved, in a control of one identity each time (a change blob applies
 * only between the owners of its rows), and a copy of them through the full-state blob. */
GFControl* source_rows(size_t* blocks = nullptr) {
  GFControl* control = compile_checked(definition);
  if (blocks) *blocks = vm_heap_live_blocks(control->heap);   /* before any row */
  control->identity_id = 0x5eed;
  fill_ids_and_names(control, 4);
  return control;
}

GFControl* copy_of(GFControl* source) {
  void* blob = nullptr;
  int32_t rows = 0;
  int32_t size = gfFullStateBlobOf(source, &blob, &rows);
  IStorage* storage = nullptr;
  GFControl* copy = nullptr;
  EXPECT_GT(size, 0);
  EXPECT_EQ(gfApplyFullStateOf(nullptr, blob, nullptr, (uint32_t)size, &storage, &copy), 3);
  EXPECT_EQ(gfLoadDataStorageOf(storage, copy, 1), 0);
  storage->lpVtbl->Release(storage);
  vm_mem_free(source->heap, blob);
  return copy;
}

/* What one apply did. */
struct Applied {
  int answer = 1;
  std::map<std::string, std::string> before, after;
  long kept = 0;                          /* blocks left besides the rows */
};


struct ChangeBlobWalk : testing::Test {
  GFControl* source = nullptr;
  std::vector<uint8_t> blob;

  /* The source's changes: values and originals of rows found in the target, a row moved
   * into the delete buffer, a new row, a null given and taken away. */
  void SetUp() override {
    GFControl* origin = source_rows();
    source = copy_of(origin);
    gfFreeControl(origin);
    change(source, 0, 2, u"first");
    change(source, 0, 3, u"12.50");
    change(source, 1, 4, u"2024-02-29");
    ASSERT_EQ(gfRowChangeValue(source, 2, 2, nullptr), 0);
    int32_t added = gfInsertRowAt(source, 0);
    ASSERT_GE(added, 1);
    change(source, added - 1, 1, u"9");
    change(source, added - 1, 2, u"new");
    change(source, added - 1, 3, u"1.25");
    ASSERT_EQ(gfDeleteRowMsg(source, 4), 1);
    void* data = nullptr;
    int32_t count = 0;
    int32_t size = gfChangesBlobOf(source, &data, &count);
    ASSERT_GT(size, 0);
    blob.assign((uint8_t*)data, (uint8_t*)data + size);
    vm_mem_free(source->heap, data);
  }
  void TearDown() override {
    vm_test_fail_allocation(0);
    gfFreeControl(source);
  }

  /* Applies the blob to a fresh target (a copy of the source's rows as retrieved, or an
   * empty control) with allocation fail_at made to fail (0: none). */
  Applied apply(bool empty, size_t fail_at) {
    Applied a;
    size_t blocks = 0;
    GFControl* target = empty ? compile_checked(definition) : source_rows(&blocks);
    if (empty) blocks = vm_heap_live_blocks(target->heap);
    a.before = rows_by_id(target);
    vm_test_fail_allocation(fail_at);
    a.answer = gfApplyChangesOf(target, blob.data(), (uint32_t)blob.size());
    vm_test_fail_allocation(0);
    a.after = rows_by_id(target);
    gfFreeAllRows(target, 0);
    a.kept = (long)vm_heap_live_blocks(target->heap) - (long)blocks;
    gfFreeControl(target);
    return a;
  }
};

TEST_F(ChangeBlobWalk, EveryFailedAllocationLeavesEachRowWhole) {
  for (bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "into an empty control" : "into a control holding the rows");
    apply(empty, 0);                      /* first use of the engine's one-time records */
    size_t start = vm_test_allocation_count();
    Applied clean = apply(empty, 0);
    size_t count = vm_test_allocation_count() - start;
    ASSERT_EQ(clean.answer, 0);
    ASSERT_EQ(clean.kept, 0);
    ASSERT_EQ(clean.after.size(), 5u);
    ASSERT_EQ(clean.after.at("9"), "buffer 0 status 49152 9 new 1.25 -");
    int failed = 0;
    for (size_t n = 1; n <= count; n++) {
      size_t refused = vm_test_failed_allocations();
      Applied a = apply(empty, n);
      if (vm_test_failed_allocations() == refused) continue;   /* the apply was over by then */
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
      EXPECT_EQ(a.kept, 0) << "blocks left behind";
      if (a.answer == 0) {
        EXPECT_EQ(a.after, clean.after) << "an apply that failed and answered success";
      } else {
        failed++;
        EXPECT_LT(a.answer, 0);
        for (const auto& [id, row] : a.after) {
          auto was = a.before.find(id);
          bool as_before = was != a.before.end() && was->second == row;
          EXPECT_TRUE(as_before || (clean.after.count(id) && clean.after.at(id) == row))
              << "row " << id << " half applied: " << row;
        }
        for (const auto& [id, row] : a.before)
          EXPECT_TRUE(a.after.count(id)) << "row " << id << " lost";
      }
      if (HasFailure()) return;           /* the first fault is the one to read */
    }
    EXPECT_GT(failed, 0);
  }
}

/* ---- Import ------------------------------------------------------------------------------- */

/* A long, a text read through a code table, a decimal with a validation rule, a date with
 * an initial value (which an empty item keeps). */
const char16_t* const imported =
    u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(10) name=name dbname=\"name\" values=\"Red\tR/Blue\tB/\")\n"
    u" column=(type=decimal(2) name=price dbname=\"price\" validation=\"real(gettext()) >= 0\")\n"
    u" column=(type=date name=day dbname=\"day\" initial=\"2000-01-01\"))\n";

const char16_t* const import_text = u"1\tRed\t1.50\t2024-01-31\n2\tBlue\t0\t\n3\t\t2.25\t2023-12-01\n";

/* The primary rows in order: status and values. */
std::vector<std::string> primary_rows(GFControl* control) {
  std::vector<std::string> rows;
  GFTable* table = control->table;
  for (int32_t r = 0; r < table->buffers[GF_PRIMARY].count; r++) {
    GFRow* row = table->buffers[GF_PRIMARY].rows[r];
    std::string text = "status " + std::to_string(row->header.status);
    for (int j = 1; j < table->column_count; j++) text += " " + value_text(control, j, &row->slots[j]);
    rows.push_back(text);
  }
  return rows;
}

/* A dBASE III file of the same rows: ID N(4), NAME C(10), PRICE N(6,2), DAY D(8). */
std::string dbase_rows() {
  auto record = [](std::string id, std::string name, std::string price, std::string day) {
    id.insert(0, 4 - id.size(), ' ');
    name.resize(10, ' ');
    price.insert(0, 6 - price.size(), ' ');
    return " " + id + name + price + day;
  };
  return dbase_table({{"ID", 'N', 4, 0}, {"NAME", 'C', 10, 0}, {"PRICE", 'N', 6, 2}, {"DAY", 'D', 8, 0}},
                     {record("1", "Red", "1.50", "20240131"), record("2", "Blue", "0", "        "),
                      record("3", "", "2.25", "20231201")});
}

enum Source { FROM_TEXT, FROM_FILE, FROM_DBASE };

struct ImportWalk : testing::Test {
  ScratchDirectory scratch;
  std::u16string text_file, dbase_file;

  void SetUp() override {
    std::string text = (scratch.path / "rows.txt").string();
    std::ofstream out(text, std::ios::binary);
    out.write("\xFF\xFE", 2);
    for (const char16_t* c = import_text; *c; c++) out.put((char)(*c & 0xFF)), out.put((char)(*c >> 8));
    out.close();
    text_file = widen(text);
    std::string dbase = (scratch.path / "rows.dbf").string();
    std::ofstream(dbase, std::ios::binary) << dbase_rows();
    dbase_file = widen(dbase);
  }
  void TearDown() override { vm_test_fail_allocation(0); }

  /* Imports from the source into a new control with allocation fail_at made to fail (0:
   * none); *rows the rows afterwards, *kept the blocks the import left in the control's
   * heap once every row is freed. */
  int import(Source source, size_t fail_at, std::vector<std::string>* rows, long* kept) {
    GFControl* control = compile_checked(imported);
    if (!control) return 1;
    size_t blocks = vm_heap_live_blocks(control->heap);
    const WCHAR* from = source == FROM_TEXT ? import_text : source == FROM_FILE ? text_file.c_str() : dbase_file.c_str();
    uint32_t flags = source == FROM_TEXT ? GF_IMPORT_STRING : source == FROM_FILE ? GF_IMPORT_FILE_BY_NAME : GF_IMPORT_FILE;
    GFImportRequest request{from, flags, 1, 0, 1, 0, 1};
    vm_test_fail_allocation(fail_at);
    int answer = gfImportRowsFrom(control, &request, source == FROM_DBASE ? &gfDbaseImport : nullptr);
    vm_test_fail_allocation(0);
    *rows = primary_rows(control);
    gfFreeAllRows(control, 0);
    *kept = (long)vm_heap_live_blocks(control->heap) - (long)blocks;
    gfFreeControl(control);
    return answer;
  }
};

TEST_F(ImportWalk, EveryFailedAllocationKeepsOnlyWholeRows) {
  for (Source source : {FROM_TEXT, FROM_FILE, FROM_DBASE}) {
    SCOPED_TRACE(source == FROM_TEXT ? "text" : source == FROM_FILE ? "UTF-16 file" : "dBASE file");
    std::vector<std::string> clean;
    long kept = 0;
    import(source, 0, &clean, &kept);     /* first use of the engine's one-time records */
    size_t start = vm_test_allocation_count();
    ASSERT_EQ(import(source, 0, &clean, &kept), 3);
    size_t count = vm_test_allocation_count() - start;
    ASSERT_EQ(kept, 0);
    ASSERT_EQ(clean, (std::vector<std::string>{"status 49152 1 R 1.50 2024-1-31", "status 49152 2 B 0 2000-1-1",
                                               "status 49152 3 - 2.25 2023-12-1"}));
    int failed = 0;
    for (size_t n = 1; n <= count; n++) {
      size_t refused = vm_test_failed_allocations();
      std::vector<std::string> rows;
      int answer = import(source, n, &rows, &kept);
      if (vm_test_failed_allocations() == refused) continue;   /* the import was over by then */
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
      EXPECT_EQ(kept, 0) << "blocks left behind";
      if (answer >= 0) {
        EXPECT_EQ(answer, 3);
        EXPECT_EQ(rows, clean) << "an import that failed and answered success";
      } else {
        failed++;
        EXPECT_EQ(answer, GF_IMPORT_NO_MEMORY);
        /* the rows imported before the failure stay, each whole */
        ASSERT_LE(rows.size(), clean.size());
        EXPECT_EQ(rows, std::vector<std::string>(clean.begin(), clean.begin() + (long)rows.size()));
      }
      if (HasFailure()) return;           /* the first fault is the one to read */
    }
    EXPECT_GT(failed, 0);
  }
}

}  // namespace

namespace {

/* A report's criteria given to its child (the criteria hook): with the n-th allocation made
 * to fail, the hook either applies the criteria or answers its refusal, never "applied"
 * with no criteria taken (the child would retrieve every row). Applied criteria are whole:
 * a cell whose own parse ran out of memory refuses them all. */
TEST(ReportCriteriaWalk, EveryFailedAllocationAppliesTheCriteriaOrRefusesThem) {
  GFNestedCriteriaFn hook = gfGetNestedCriteriaHook();
  ASSERT_NE(hook, nullptr);
  const char16_t* criteria = u"> 2\r\n< 9";
  auto run = [&](size_t fail_at, std::string* cells) {
    GFControl* child = compile_checked(definition);
    vm_test_fail_allocation(fail_at);
    int refused = hook(child, criteria);
    vm_test_fail_allocation(0);
    const GFCriteriaCell* a = gfQueryCell(child, 1, 0);
    const GFCriteriaCell* b = gfQueryCell(child, 1, 1);
    *cells = std::to_string(a ? a->count : 0) + "|" + std::to_string(b ? b->count : 0);
    gfFreeControl(child);
    return refused;
  };
  std::string clean;
  ASSERT_EQ(run(0, &clean), 0);
  size_t start = vm_test_allocation_count();
  ASSERT_EQ(run(0, &clean), 0);
  size_t count = vm_test_allocation_count() - start;
  ASSERT_NE(clean.find_first_not_of("0|"), std::string::npos) << "no cell took its criteria";
  for (size_t n = 1; n <= count; n++) {
    size_t refused_before = vm_test_failed_allocations();
    std::string cells;
    int refused = run(n, &cells);
    if (vm_test_failed_allocations() == refused_before) continue;
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
    if (!refused) {
      EXPECT_EQ(cells, clean) << "criteria answered applied with cells left out";
    }
  }
}

}  // namespace
