/* test_rows.cpp - row storage on compiled definitions: the item store seam, stores with and
 * without change tracking (status bits and old values), initial values by keyword and by
 * type, InsertRow positions and y, rows leaving the primary buffer, row copies. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

#include "data/data.h"
#include "data/query.h"
#include "syntax/syntax.h"
#include "support/text.h"

namespace {

/* Columns: 1 id long key, 2 name char(10), 3 amount number, 4 photo blob. Detail rows are
 * 20 pixels high. */
const char16_t* const definition =
    u"release 9;\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=char(10) name=name dbname=\"name\")\n"
    u" column=(type=number name=amount dbname=\"amount\")\n"
    u" column=(type=blob name=photo dbname=\"photo\")\n"
    u" retrieve=\"select id, name, amount from t\")\n";

/* A compiled control that frees itself; its heap's live blocks tell whether an operation
 * freed what it replaced. */
struct RowsFixture : testing::Test {
  GFControl* control = nullptr;
  GFTable* table = nullptr;

  void SetUp() override { compile(definition); }
  void TearDown() override { gfFreeControl(control); }

  // Tests that need another definition call this again, and the control from SetUp is freed first.
  // Pointers into the old control, its heap or its table are dead afterwards; control and table
  // are set anew here.
  void compile(const char16_t* text) {
    gfFreeControl(control);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(text, error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    table = control->table;
    ASSERT_NE(table, nullptr);
    ASSERT_NE(control->detail_band, nullptr);
    // Pixel units and a fixed height make the y values exact: with one row per detail line, row i
    // lies at 20 * i.
    control->units = GF_UNITS_PIXELS;
    control->detail_band->height = 20;
  }
  size_t blocks() const { return vm_heap_live_blocks(control->heap); }

  // Values are allocated on the control's own heap because the store takes them over and frees
  // them there. After passing one in, a test must not free it, even when the call is refused.
  WCHAR* text(const char16_t* s) { return vm_mem_strdup(control->heap, s, 0); }
  int32_t* longv(int32_t v) { return copy(&v, sizeof v); }
  double* number(double v) { return copy(&v, sizeof v); }
  template <class T>
  T* copy(const T* v, size_t bytes) {
    T* block = (T*)vm_mem_alloc(control->heap, bytes, 0);
    memcpy(block, v, bytes);
    return block;
  }

  /* Appends a retrieved row (status 0) with id and name. */
  void retrieved_row(int32_t id, const char16_t* name) {
    // The count is the index one past the last row, and storing there appends a row. The index is
    // kept for the second store, which then fills the row just made instead of appending another.
    int32_t row = table->buffers[GF_PRIMARY].count;
    ASSERT_EQ(gfRowStoreValue(control, row, 1, longv(id)), 0);
    ASSERT_EQ(gfRowStoreValue(control, row, 2, name ? text(name) : nullptr), 0);
  }
  // Here i is 0-based and unchecked. The answer can be null where a removed row left its place in
  // the array empty.
  GFRow* row(int32_t i, int buffer = GF_PRIMARY) { return table->buffers[buffer].rows[i]; }
  /* The value of a slot as the store gives it: texts as they are, longs in digits. */
  std::string value_of(GFItemSlot* slot, int column) {
    // Anything that is not char is read as a 32-bit integer, so this suits columns 1 and 2 of the
    // default definition but not the number or blob column. The string is built before the value
    // is released.
    void* v = gfItemGet(control->heap, table, column, slot);
    std::string out = !v ? "null"
                      : table->columns[column].type == GF_TYPE_CHAR
                          ? narrow((const WCHAR*)v)
                          : std::to_string(*(const int32_t*)v);
    gfItemRelease(control->heap, table, column, slot, v);
    return out;
  }
  std::string item(GFRow* r, int column) { return value_of(&r->slots[column], column); }
  // Tells three states apart: the row has no old-value array at all, it has one but this column
  // was not changed, or an old value was kept, which may itself be null.
  std::string old_item(GFRow* r, int column) {
    if (!r->header.old_values) return "no old values";
    GFItemSlot* slot = &r->header.old_values[column];
    return slot->kind() == GF_SLOT_UNCHANGED ? "unchanged" : value_of(slot, column);
  }
  // A row has one extension for each sharer; this reads the position in the first.
  int32_t y(int32_t i) { return row(i)->header.extensions[0]->y; }
};

/* ---- Item store ------------------------------------------------------------------------- */

TEST_F(RowsFixture, ItemStoreKeepsValuesAndFreesWhatLeaves) {
  size_t start = blocks();
  GFItemSlot slot{};
  // The store takes over the block it is given instead of copying it. That is why the count stays
  // at one above start until the slot is freed.
  ASSERT_EQ(gfItemPut(control->heap, table, 2, &slot, text(u"abc")), 0);
  EXPECT_EQ(slot.kind(), GF_SLOT_VALUE);
  void* v = gfItemGet(control->heap, table, 2, &slot);
  EXPECT_EQ(narrow((WCHAR*)v), "abc");
  // Each get is paired with a release, but for a value held in memory the release frees nothing:
  // the block still belongs to the slot, as the count below shows.
  gfItemRelease(control->heap, table, 2, &slot, v);
  EXPECT_EQ(blocks(), start + 1);
  gfItemFree(control->heap, table, 2, &slot);
  EXPECT_EQ(slot.kind(), GF_SLOT_NULL);
  EXPECT_EQ(blocks(), start);

  /* Number-type values live in the slot: the block handed in is freed at once, and a
     slot copy (an old value taking the current one) copies the value with it. */
  ASSERT_EQ(gfItemPut(control->heap, table, 3, &slot, number(2.5)), 0);
  EXPECT_EQ(slot.kind(), GF_SLOT_HELD);
  EXPECT_EQ(blocks(), start);
  // The plain copy is checked by overwriting the original with 0. The copy still reads 2.5, so the
  // two slots share no storage.
  GFItemSlot moved = slot;
  double zero = 0;
  slot.set_held(GF_TYPE_NUMBER, &zero);
  EXPECT_EQ(*(double*)gfItemGet(control->heap, table, 3, &moved), 2.5);
  int32_t seven = 7;
  // The slot still holds a number when a long is put over it for column 1. The heap block made by
  // gfItemCopyValue is released during the put, so the count is back at start at the end.
  ASSERT_EQ(gfItemPut(control->heap, table, 1, &slot,
                      gfItemCopyValue(control->heap, GF_TYPE_LONG, &seven)), 0);
  EXPECT_EQ(*(int32_t*)gfItemGet(control->heap, table, 1, &slot), 7);
  gfItemFree(control->heap, table, 1, &slot);
  EXPECT_EQ(slot.kind(), GF_SLOT_NULL);
  EXPECT_EQ(blocks(), start);

  /* Null stores, unchanged words and blobs. */
  EXPECT_EQ(gfItemPut(control->heap, table, 3, &slot, nullptr), 0);
  EXPECT_EQ(gfItemGet(control->heap, table, 3, &slot), nullptr);
  GFItemSlot unchanged;
  // Freeing must keep this mark. If it turned into null, an old value that was never recorded
  // would look like an old value that was null.
  unchanged.set_unchanged();
  gfItemFree(control->heap, table, 3, &unchanged);
  EXPECT_EQ(unchanged.kind(), GF_SLOT_UNCHANGED);
  // A blob stays in its heap block like a text, so freeing the slot has to return that block.
  ASSERT_EQ(gfItemPut(control->heap, table, 4, &slot, vm_mem_alloc(control->heap, 32, 0)), 0);
  gfItemFree(control->heap, table, 4, &slot);
  EXPECT_EQ(blocks(), start);
}

/* A slot is one word: a NaN of any sign or payload is held as a number, never read as a
 * null or a pointer; 32-bit values read in place. */
TEST_F(RowsFixture, ItemSlotHoldsEveryNumberInOneWord) {
  EXPECT_EQ(sizeof(GFItemSlot), 8u);
  // The first two have the sign bit set, the second with payload bits besides, and the third is
  // positive with just the lowest payload bit. A slot that told its kinds apart by bit patterns
  // could mistake such values for its own marks.
  const uint64_t nans[] = {0xFFF8000000000000ull, 0xFFFF123456789ABCull, 0x7FF0000000000001ull};
  for (uint64_t bits : nans) {
    double nan;
    // The bits are copied as they are; converting the integer to a double would give a large
    // ordinary number, not a NaN.
    memcpy(&nan, &bits, sizeof nan);
    GFItemSlot slot;
    ASSERT_EQ(gfItemPutCopy(control->heap, table, 3, &slot, &nan), 0);
    EXPECT_EQ(slot.kind(), GF_SLOT_HELD);
    EXPECT_TRUE(std::isnan(*(double*)gfItemGet(control->heap, table, 3, &slot)));
  }
  // Negative zero compares equal to 0.0, so the test looks at the sign bit instead of the value.
  double negative_zero = -0.0;
  GFItemSlot slot;
  ASSERT_EQ(gfItemPutCopy(control->heap, table, 3, &slot, &negative_zero), 0);
  EXPECT_TRUE(std::signbit(*(double*)gfItemGet(control->heap, table, 3, &slot)));
  // All 32 bits of -1 are set, which shows that the stored word is not taken for a mark and reads
  // back with its sign.
  int32_t minus_one = -1;
  ASSERT_EQ(gfItemPutCopy(control->heap, table, 1, &slot, &minus_one), 0);
  EXPECT_EQ(*(int32_t*)gfItemGet(control->heap, table, 1, &slot), -1);
  EXPECT_EQ(slot.kind(), GF_SLOT_HELD);
}

/* Without its value file a disk-mode table keeps values in memory; an offset slot is never
 * read as a pointer. */
TEST_F(RowsFixture, ItemStoreNeverReadsAnOffsetAsAPointer) {
  // Just the mode is switched and no value file is set up. The text must then be kept as a value
  // on the heap and freed in the usual way.
  table->storage_mode = GF_STORAGE_DISK;
  GFItemSlot slot{};
  ASSERT_EQ(gfItemPut(control->heap, table, 2, &slot, text(u"kept")), 0);
  EXPECT_EQ(slot.kind(), GF_SLOT_VALUE);
  gfItemFree(control->heap, table, 2, &slot);
  GFItemSlot offset{};
  // The number 4 is a position in a value file. Without the file the get has nothing to read and
  // answers null, where treating 4 as an address would crash.
  offset.set_offset(4);
  EXPECT_EQ(gfItemGet(control->heap, table, 3, &offset), nullptr);
}

/* ---- Stores without tracking ------------------------------------------------------------ */

TEST_F(RowsFixture, StoreAppendsRowsAndPlacesThemBelowEachOther) {
  control->rows_per_detail = 2;  /* two rows side by side in a detail line */
  for (int i = 0; i < 5; i++) retrieved_row(i + 1, u"x");
  ASSERT_EQ(table->buffers[GF_PRIMARY].count, 5);
  // With two rows in a line, y is i / 2 * 20 in whole numbers: rows 2 and 3 lie at 20 and row 4 at
  // 40.
  int32_t expect_y[] = {0, 0, 20, 20, 40};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(y(i), expect_y[i]) << i;
    EXPECT_EQ(row(i)->header.extensions[0]->height, 20);
    EXPECT_EQ(row(i)->header.row_id, (uint32_t)i + 1);
    EXPECT_EQ(row(i)->header.status, 0);
    // retrieved_row makes two stores, id and name, and each counts as one change even though the
    // status stays 0.
    EXPECT_EQ(row(i)->header.change_count, 2);
  }
  EXPECT_GE(table->buffers[GF_PRIMARY].capacity, GF_BUFFER_GROW_MIN);

  size_t before = blocks();
  // The new text adds a block and the old one gives one back, so the count does not move. A plain
  // store keeps no old value, hence the null array below.
  EXPECT_EQ(gfRowStoreValue(control, 1, 2, text(u"again")), 0);  /* the old text is freed */
  EXPECT_EQ(blocks(), before);
  EXPECT_EQ(item(row(1), 2), "again");
  EXPECT_EQ(row(1)->header.old_values, nullptr);

  struct {
    int32_t row;
    int column;
  } refused[] = {{6, 1}, {-1, 1}, {0, 0}, {0, 5}};
  // Five rows are present, so index 5 would append and 6 would leave a gap. Columns count from 1
  // to 4, which puts 0 and 5 outside.
  for (const auto& r : refused) {
    EXPECT_EQ(gfRowStoreValue(control, r.row, r.column, text(u"lost")), -1);
    EXPECT_EQ(blocks(), before) << "the refused value is freed";
  }
}

/* ---- Changes with tracking -------------------------------------------------------------- */

/* Each case changes column 'column' of a retrieved or new row with the values in order
 * and checks status, old value and current value. */
TEST_F(RowsFixture, ChangesSetStatusAndKeepTheFirstOldValue) {
  struct Case {
    const char* what;
    bool is_new;
    int column;
    int count;
    const char16_t* values[2];            /* texts for column 2, one digit for column 1 */
    // The modified flag stays even when the value returns to the old one, since the kept old value
    // is not compared away. A changed key adds its flag on retrieved rows, but not on new ones.
    uint16_t status;
    const char* old_value;
    const char* value;
  } cases[] = {
      {"one change", false, 2, 1, {u"b"}, GF_ROW_MODIFIED, "a", "b"},
      {"two changes keep the first", false, 2, 2, {u"b", u"c"}, GF_ROW_MODIFIED, "a", "c"},
      {"back to the old value", false, 2, 2, {u"b", u"a"}, GF_ROW_MODIFIED, "a", "a"},
      {"change to null", false, 2, 1, {nullptr}, GF_ROW_MODIFIED, "a", "null"},
      {"key column", false, 1, 1, {u"9"}, GF_ROW_MODIFIED | GF_ROW_KEY_CHANGED, "1", "9"},
      {"new row", true, 2, 2, {u"b", u"c"}, GF_ROW_NEW | GF_ROW_MODIFIED, "no old values", "c"},
      {"new row key", true, 1, 1, {u"9"}, GF_ROW_NEW | GF_ROW_MODIFIED, "no old values", "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the table first makes the next row index 0 again and gives a block count without
    // rows, against which the end of the case is compared.
    gfTableFreeRows(control->heap, table);
    size_t start = blocks();
    retrieved_row(1, u"a");
    // retrieved_row leaves the status at 0, so a new row is made by setting the flag by hand
    // before the first change.
    if (c.is_new) row(0)->header.status = GF_ROW_NEW;
    for (int i = 0; i < c.count; i++) {
      const char16_t* v = c.values[i];
      // Texts for column 1 hold a single digit, and u"9" becomes 9 by subtracting the character
      // zero. A longer text would lose the rest.
      void* value = !v ? nullptr : c.column == 2 ? (void*)text(v) : (void*)longv(v[0] - u'0');
      ASSERT_EQ(gfRowChangeValue(control, 0, c.column, value), 0);
    }
    EXPECT_EQ(row(0)->header.status, c.status);
    EXPECT_EQ(old_item(row(0), c.column), c.old_value);
    EXPECT_EQ(item(row(0), c.column), c.value);
    // The array covers all columns once one of them changes, so the untouched column 3 must say
    // unchanged rather than null.
    if (row(0)->header.old_values) {
      EXPECT_EQ(old_item(row(0), 3), "unchanged");
    }
    gfTableFreeRows(control->heap, table);
    EXPECT_EQ(blocks(), start) << "intermediate values were freed";
  }
  // The loop left the table empty. A change to row 0 is refused here, whereas gfRowStoreValue
  // would append a row; a bad column has its own code, -2.
  EXPECT_EQ(gfRowChangeValue(control, 0, 2, text(u"x")), -1);
  retrieved_row(1, u"a");
  EXPECT_EQ(gfRowChangeValue(control, 0, 9, text(u"x")), -2);
}

TEST_F(RowsFixture, BufferChangeKeepsTheGivenOldValueOrNone) {
  retrieved_row(1, u"a");
  retrieved_row(2, u"b");
  // Counted with both rows in place, so the difference checked later comes from the two changes
  // alone.
  size_t start = blocks();
  /* The change-data reader hands in the old value to keep. */
  ASSERT_EQ(gfBufferChangeValue(control, GF_PRIMARY, 0, 2, text(u"new"), 1, text(u"orig")), 0);
  EXPECT_EQ(old_item(row(0), 2), "orig");
  EXPECT_EQ(item(row(0), 2), "new");
  /* None given: the replaced value is freed and nothing is kept. */
  ASSERT_EQ(gfBufferChangeValue(control, GF_PRIMARY, 1, 2, text(u"new"), 0, nullptr), 0);
  EXPECT_EQ(old_item(row(1), 2), "unchanged");
  EXPECT_EQ(row(1)->header.status, GF_ROW_MODIFIED);
  /* One old-value array per row and the kept old text; every replaced text was freed. */
  EXPECT_EQ(blocks(), start + 3);
  // Buffer 3 does not exist and answers -5; the delete buffer exists but is empty and answers -1.
  // The count afterwards shows that the old value handed in is freed on refusal, just as the new
  // one is.
  EXPECT_EQ(gfBufferChangeValue(control, 3, 0, 2, text(u"x"), 1, text(u"y")), -5);
  EXPECT_EQ(gfBufferChangeValue(control, GF_DELETE, 0, 2, text(u"x"), 0, nullptr), -1);
  EXPECT_EQ(blocks(), start + 3);
}

/* ---- Initial values ----------------------------------------------------------------------- */

TEST(InitialValues, ByKeywordAndType) {
  VmDateTime now = {250000, 124, 2, 5, 13, 4, 59, 0};  /* 2024-03-05 13:04:59.25 */
  // The clock is pinned so that the today cases have fixed answers. It is set for the whole
  // library, which is why the test clears it at the end.
  vm_set_now(&now);
  // Keywords are matched in any of the spellings listed, and one that does not suit the type gives
  // null. So does a number out of range: 3000000000 is above 2147483647, the largest long, but
  // fits a ulong.
  struct Case {
    const char16_t* type;
    const char16_t* initial;
    const char* expect;                   /* printed by the test below */
  } cases[] = {
      {u"char(4)", u"spaces", "'    '"},
      {u"char(4)", u"Fill With Spaces", "'    '"},
      {u"number", u"spaces", "null"},
      {u"char(4)", u"EMPTY", "''"},
      {u"char(4)", u"Set To Null", "null"},
      {u"char(4)", u"abcdefgh", "'abcd'"},                  /* cut to the column */
      {u"char(4)", u"today", "null"},
      {u"time", u"Set To Today", "time 13:04:59"},
      {u"date", u"today", "date 2024-03-05"},
      {u"datetime", u"today", "datetime 2024-03-05 13:04:59"},
      {u"date", u"2023-12-31", "date 2023-12-31"},
      {u"date", u"not a date", "null"},
      {u"number", u"12.5", "12.5"},
      {u"number", u"1,234.5", "1234.5"},
      {u"number", u"12x", "null"},
      {u"decimal(2)", u"1.235", "decimal 1.24"},
      {u"real", u"0.5", "0.5"},
      {u"long", u"-7", "-7"},
      {u"long", u"3000000000", "null"},
      {u"ulong", u"3000000000", "3000000000"},
      {u"ulong", u"-1", "null"},
  };
  for (const Case& c : cases) {
    std::u16string def = u"release 9;\ntable(column=(type=";
    def += c.type;
    def += u" name=a dbname=\"a\" initial=\"";
    def += c.initial;
    def += u"\"))";
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompile(def.c_str(), error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    // The caller owns the value, which lives on the control's heap. It is therefore freed before
    // the control, which takes that heap with it.
    void* v = gfInitialValue(control, 1);
    std::string got = "null";
    char buf[64];
    if (v) {
      switch (control->table->columns[1].type) {
        case GF_TYPE_CHAR: got = "'" + narrow((WCHAR*)v) + "'"; break;
        case GF_TYPE_NUMBER: snprintf(buf, 64, "%g", *(double*)v); got = buf; break;
        case GF_TYPE_REAL: snprintf(buf, 64, "%g", (double)*(float*)v); got = buf; break;
        case GF_TYPE_LONG: got = std::to_string(*(int32_t*)v); break;
        case GF_TYPE_ULONG: got = std::to_string(*(uint32_t*)v); break;
        case GF_TYPE_DECIMAL: {
          WCHAR t[40];
          vm_decimal_to_string(t, 40, (VmDecimal*)v);
          got = "decimal " + narrow(t);
          break;
        }
        default: {
          // Dates, times and datetimes share one struct, and a missing part is marked in year or
          // hour. Years count from 1900 and months from 0, so 124 and 2 print as 2024-03.
          const VmDateTime* d = (const VmDateTime*)v;
          if (d->year == VM_NO_DATE)
            snprintf(buf, 64, "time %02d:%02d:%02d", d->hour, d->minute, d->second);
          else if (d->hour == VM_NO_TIME)
            snprintf(buf, 64, "date %04d-%02d-%02d", d->year + 1900, d->month + 1, d->day);
          else
            snprintf(buf, 64, "datetime %04d-%02d-%02d %02d:%02d:%02d", d->year + 1900,
                     d->month + 1, d->day, d->hour, d->minute, d->second);
          got = buf;
        }
      }
    }
    EXPECT_EQ(got, c.expect) << narrow((const WCHAR*)c.type) << " " << narrow(c.initial);
    vm_mem_free(control->heap, v);
    gfFreeControl(control);
  }
  vm_set_now(nullptr);
}

TEST_F(RowsFixture, ComputedColumnsAndQueryModeGetNoInitialValue) {
  compile(u"release 9;\ntable(column=(type=char(4) name=a dbname=\"a\" initial=\"x\")\n"
          u" column=(type=char(4) name=b compute=\"a\" initial=\"y\"))");
  void* v = gfInitialValue(control, 1);
  EXPECT_NE(v, nullptr);
  vm_mem_free(control->heap, v);
  // Column b is computed, so its initial text is ignored.
  EXPECT_EQ(gfInitialValue(control, 2), nullptr);
  // The same column 1 that gave a value above must give none now, so the flag alone makes the
  // difference.
  control->flags_a |= GF_FA_QUERYMODE;     /* a row made now is a criteria row */
  EXPECT_EQ(gfInitialValue(control, 1), nullptr);
  control->flags_a &= ~GF_FA_QUERYMODE;
}

/* ---- InsertRow ------------------------------------------------------------------------------ */

TEST_F(RowsFixture, InsertRowPlacesTheNewRowAndMovesTheOthersDown) {
  struct Case {
    int32_t before;
    int32_t answer;                       /* 1-based row of the new row among four */
  } cases[] = {{0, 4}, {9, 4}, {1, 1}, {2, 2}, {4, 4}};
  // With three rows, 0 and 9 both append, and so does 4, one past the end. Before 2, the old rows
  // 2 and 3 move to 3 and 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    gfTableFreeRows(control->heap, table);
    for (int i = 0; i < 3; i++) retrieved_row(i + 1, u"r");
    ASSERT_EQ(gfInsertRowAt(control, c.before), c.answer);
    ASSERT_EQ(table->buffers[GF_PRIMARY].count, 4);
    GFRow* inserted = row(c.answer - 1);
    EXPECT_EQ(inserted->header.status, GF_ROW_NEW);
    // The three retrieved rows took ids 1 to 3. That each case finds 4 here also shows that
    // freeing the rows restarts the numbering.
    EXPECT_EQ(inserted->header.row_id, 4u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(y(i), 20 * i) << "row " << i;
    int32_t id = 1;
    // Skipping the inserted row, the others must still read 1, 2, 3 in order; id advances just for
    // those rows.
    for (int i = 0; i < 4; i++)
      if (i != c.answer - 1) {
        EXPECT_EQ(item(row(i), 1), std::to_string(id++));
      }
  }
  /* The only row. */
  gfTableFreeRows(control->heap, table);
  EXPECT_EQ(gfInsertRowAt(control, 1), 1);
  EXPECT_EQ(y(0), 0);
}

TEST_F(RowsFixture, InsertRowStoresInitialValues) {
  compile(u"release 9;\ntable(column=(type=char(6) name=a dbname=\"a\" initial=\"spaces\")\n"
          u" column=(type=number name=b dbname=\"b\" initial=\"2.5\")\n"
          u" column=(type=number name=c dbname=\"c\"))");
  ASSERT_EQ(gfInsertRowAt(control, 0), 1);
  // The spaces keyword fills the whole char(6) column.
  EXPECT_EQ(item(row(0), 1), "      ");
  double* b = (double*)gfItemGet(control->heap, table, 2, &row(0)->slots[2]);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(*b, 2.5);
  EXPECT_EQ(row(0)->slots[3].kind(), GF_SLOT_NULL);
  // Storing the initial values does not count as modifying the row: new stands alone, without the
  // modified flag.
  EXPECT_EQ(row(0)->header.status, GF_ROW_NEW);
  // A control without a table must be refused. The pointer is put back at once so that TearDown
  // frees the control with its table attached.
  control->table = nullptr;
  EXPECT_EQ(gfInsertRowAt(control, 0), -1);
  control->table = table;
}

/* ---- Rows leaving the primary buffer -------------------------------------------------------- */

TEST_F(RowsFixture, RemovedRowsGoToTheDeleteBufferOnlyWhenTheyCanBeDeleted) {
  struct Case {
    const char* what;
    bool update_table;
    bool is_new;
    int to_delete;                        /* rows in the delete buffer afterwards */
  } cases[] = {
      {"retrieved, no update table", false, false, 0},
      {"retrieved, update table", true, false, 1},
      {"new, update table", true, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gfTableFreeRows(control->heap, table);
    size_t start = blocks();
    retrieved_row(1, u"a");
    retrieved_row(2, u"b");
    GFRow* first = row(0);
    if (c.is_new) first->header.status = GF_ROW_NEW;
    // retrieved_row leaves column 4 null, so setting the slot directly loses nothing, and the slot
    // owns the block from here on.
    first->slots[4].set_value(vm_mem_alloc(control->heap, 16, 0));   /* a blob value */
    vm_mem_free(control->heap, table->update_table);
    // The name comes from the control's heap, like the one it replaces, so it can be freed the
    // same way. It is set before with_rows is counted and so does not disturb the differences
    // below.
    table->update_table = c.update_table ? text(u"t") : nullptr;
    size_t with_rows = blocks();
    ASSERT_EQ(gfRemovePrimaryRow(control, 0, 0), 0);
    EXPECT_EQ(table->buffers[GF_PRIMARY].count, 1);
    EXPECT_EQ(item(row(0), 1), "2");
    // The rows close up and the place left over at the end is cleared, so no stale pointer to the
    // removed row stays behind.
    EXPECT_EQ(table->buffers[GF_PRIMARY].rows[1], nullptr);
    ASSERT_EQ(table->buffers[GF_DELETE].count, c.to_delete);
    if (c.to_delete) {
      // The record itself moves, so first is still valid here. In the other cases it has been
      // freed and must not be read.
      EXPECT_EQ(row(0, GF_DELETE), first);
      EXPECT_EQ(first->slots[4].kind(), GF_SLOT_NULL) << "its blob was released";
      EXPECT_EQ(item(first, 2), "a");
      EXPECT_EQ(blocks(), with_rows - 1 + 1);  /* blob gone, delete array made */
    } else {
      /* the row block (its extension pointers and its extension inside), its text, its blob */
      EXPECT_EQ(blocks(), with_rows - 3) << "the row, its values and extension were freed";
    }
    gfTableFreeRows(control->heap, table);
    vm_mem_free(control->heap, table->update_table);
    table->update_table = nullptr;
    EXPECT_EQ(blocks(), start);
  }
  EXPECT_EQ(gfRemovePrimaryRow(control, 0, 0), -1);
}

TEST_F(RowsFixture, KeepSlotLeavesTheArrayAndFreeRangeClearsSlots) {
  for (int i = 0; i < 4; i++) retrieved_row(i + 1, u"r");
  size_t start = blocks();
  // The last argument keeps the slot: the row is freed, but its place stays as null and the count
  // remains 4, so later rows keep their indexes.
  ASSERT_EQ(gfRemovePrimaryRow(control, 1, 1), 0);
  EXPECT_EQ(table->buffers[GF_PRIMARY].count, 4);
  EXPECT_EQ(row(1), nullptr);
  EXPECT_LT(blocks(), start);
  // Indexes count from 0 here and both ends are included. The function works on the array alone
  // and leaves the buffer's count as it was.
  gfFreeRowRange(control, table->buffers[GF_PRIMARY].rows, 2, 3);
  EXPECT_EQ(row(2), nullptr);
  EXPECT_EQ(row(3), nullptr);
  EXPECT_EQ(item(row(0), 1), "1");
  // Just row 0 is left, so the count is corrected by hand before the table is freed.
  table->buffers[GF_PRIMARY].count = 1;
}

/* ---- Row records and copies ----------------------------------------------------------------- */

TEST_F(RowsFixture, NewRowRecordHasOneExtensionPerSharer) {
  // The number of extensions follows this field, so 3 gives indexes 0 to 2. It is set back to 1
  // once the record is gone.
  table->next_sharer_index = 3;
  // The record goes into a local array at index 1, not into a table buffer. Freeing the table
  // would not reach it, so the test frees it with gfFreeRowRange.
  GFRow* slots[2] = {nullptr, nullptr};
  GFRow* r = gfNewRowRecord(control, slots, 1);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(slots[1], r);
  for (int i = 0; i < 3; i++) {
    ASSERT_NE(r->header.extensions[i], nullptr);
    EXPECT_EQ(r->header.extensions[i]->height, 20);
    EXPECT_EQ(r->header.extensions[i]->y, 0);
  }
  EXPECT_EQ(r->header.status, 0);
  gfFreeRowRange(control, slots, 1, 1);
  EXPECT_EQ(slots[1], nullptr);
  table->next_sharer_index = 1;
}

TEST_F(RowsFixture, CopyRowValuesCopiesByTypeAndNullsOtherTypes) {
  retrieved_row(7, u"seven");
  ASSERT_EQ(gfRowStoreValue(control, 0, 3, number(1.5)), 0);
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  /* The target's column 3 is a long: a number value of the source is no value there. */
  GFControl* other = gfCompile(
      u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
      u" column=(type=char(10) name=name dbname=\"name\")\n"
      u" column=(type=long name=amount dbname=\"amount\"))",
      error, nullptr);
  ASSERT_NE(other, nullptr) << narrow(error);
  GFRow* slot[1] = {nullptr};
  GFRow* target = gfNewRowRecord(other, slot, 0);
  ASSERT_NE(target, nullptr);
  // A column whose type differs does not fail the copy: the answer is 0 and the slot is null. The
  // source's fourth column has no counterpart in the three-column target.
  ASSERT_EQ(gfCopyRowValues(other, target, control, row(0)), 0);
  int32_t* id = (int32_t*)gfItemGet(other->heap, other->table, 1, &target->slots[1]);
  ASSERT_NE(id, nullptr);
  EXPECT_EQ(*id, 7);
  // Comparing the pointers matters because the two controls have separate heaps; a shared block
  // would be owned by both rows.
  EXPECT_NE(target->slots[2].value(), row(0)->slots[2].value()) << "a copy, not the source block";
  EXPECT_EQ(narrow((WCHAR*)target->slots[2].value()), "seven");
  EXPECT_EQ(target->slots[3].kind(), GF_SLOT_NULL);
  // The copy counts as a single change, however many values it carries, unlike single stores,
  // which count one each.
  EXPECT_EQ(target->header.change_count, 1);
  // The target row is in the local slot array and not in other's buffers, so it is freed
  // separately, while the control and its heap still exist.
  gfFreeRowRange(other, slot, 0, 0);
  gfFreeControl(other);
}

}  // namespace
