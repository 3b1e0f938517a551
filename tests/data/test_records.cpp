/* test_records.cpp - the data model records on their own: item type sizes, rows with their
 * slots and header, buffer growth, row status transitions, the row-id lookups and the key
 * column list. */
#include <gtest/gtest.h>

#include <string.h>

#include "data/data.h"

namespace {

/* A heap with a three-column table (long, char(10), number) that is destroyed at the end;
 * blocks_at_start lets a test check that what it freed really went back. */
struct TableFixture : testing::Test {
  // Made anew for each test by SetUp and destroyed by TearDown. Its live block count is how the
  // tests find out whether something was left behind.
  VM_HEAP heap = nullptr;
  // TearDown does not free the table itself. A test that frees it early sets the pointer to null,
  // so nothing later in the test uses a dead table.
  GFTable* table = nullptr;
  // Counted before the table is made, so the count is reached again only when the table is gone as
  // well as everything hung on it.
  size_t blocks_at_start = 0;

  // A fatal failure here makes gtest skip the test body, so the tests use heap and table without
  // checking them again.
  void SetUp() override {
    heap = vm_heap_create(0);
    ASSERT_NE(heap, nullptr);
    blocks_at_start = vm_heap_live_blocks(heap);
    // The count is of entries, not columns: entry 0 belongs to the row header, which leaves 1 to 3
    // for the three columns.
    table = gfNewTable(heap, 4);
    ASSERT_NE(table, nullptr);
    table->columns[1].type = GF_TYPE_LONG;
    table->columns[1].length = 4;
    table->columns[2].type = GF_TYPE_CHAR;
    // Ten characters and the terminating zero.
    table->columns[2].length = 11;
    table->columns[3].type = GF_TYPE_NUMBER;
    table->columns[3].length = 8;
  }
  void TearDown() override { vm_heap_destroy(heap); }

  /* Appends count new rows to a buffer. */
  void add_rows(int buffer, int count) {
    // Row ids come from one counter of the table, whatever the buffer, so they follow the order of
    // the calls. A fatal assert in here leaves only this helper, and the calling test goes on.
    for (int i = 0; i < count; i++) {
      GFRow* row = gfNewRow(heap, table);
      ASSERT_NE(row, nullptr);
      ASSERT_EQ(gfBufferAppend(heap, table, buffer, row), 0);
    }
  }
};

TEST(ItemTypes, SizesByType) {
  struct {
    int type;
    int32_t value_size;
  } cases[] = {{GF_TYPE_NUMBER, 8}, {GF_TYPE_DATETIME, 12}, {GF_TYPE_DATE, 12},
               {GF_TYPE_TIME, 12},  {GF_TYPE_DECIMAL, 16},  {GF_TYPE_REAL, 4},
               {GF_TYPE_LONG, 4},   {GF_TYPE_ULONG, 4},     {GF_TYPE_BLOB, 0},
               {GF_TYPE_BLOB_RUNTIME, 0}};
  // Length 0 and no value are passed, so the size can come from the type alone.
  for (const auto& c : cases)
    EXPECT_EQ(gfItemValueSize(c.type, 0, nullptr), c.value_size) << c.type;
  // Three characters and the zero are 4 units of 2 bytes, so 8, although the column could hold 22.
  EXPECT_EQ(gfItemValueSize(GF_TYPE_CHAR, 11, u"abc"), 8);      /* up to the zero */
  EXPECT_EQ(gfItemValueSize(GF_TYPE_CHAR, 11, nullptr), 22);    /* the column's capacity */
  EXPECT_EQ(gfItemValueSize(GF_TYPE_TIMESTAMP, 0, nullptr), GF_TIMESTAMP_FETCH_SIZE);
  EXPECT_EQ(gfItemTypeInfo(9), nullptr);
  EXPECT_EQ(gfItemTypeByKeyword(GFKW_TYPE_UNSIGNEDLONG)->type, GF_TYPE_ULONG);
  EXPECT_EQ(gfItemTypeByKeyword(-1), nullptr);
}

// The count includes entry 0, so the largest accepted table has GF_MAX_COLUMNS real columns. No
// entries at all, or one more than that, gives null.
TEST(TableRecord, LimitsOfTheEntryCount) {
  VM_HEAP heap = vm_heap_create(0);
  EXPECT_EQ(gfNewTable(heap, 0), nullptr);
  EXPECT_EQ(gfNewTable(heap, GF_MAX_COLUMNS + 2), nullptr);
  GFTable* t = gfNewTable(heap, GF_MAX_COLUMNS + 1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->column_count, GF_MAX_COLUMNS + 1);
  EXPECT_EQ(t->data_source, GF_SOURCE_NONE);
  EXPECT_EQ(t->next_sharer_index, 1);
  gfFreeTable(heap, t);
  // Zero live blocks covers the two refused calls too: they must not leave a half-made table on
  // the heap.
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  vm_heap_destroy(heap);
}

/* The table takes its argument copy with it: single values, lists and null elements. */
TEST_F(TableFixture, FreeingTheTableFreesTheArgumentCopy) {
  // Sized from the offset of items, so that exactly three items follow the fixed part.
  auto* values = (GFArgValueList*)vm_mem_alloc(
      heap, offsetof(GFArgValueList, items) + 3 * sizeof(GFArgValue), 0);
  values->count = 3;
  // An element count of -1 marks a single value. Zero or more, as in the third item, marks a list.
  values->items[0] = GFArgValue{GF_ARG_STRING, -1, {vm_mem_strdup(heap, u"x", 0)}};
  values->items[1] = GFArgValue{GF_ARG_NUMBER, -1, {nullptr}};  /* null */
  // The pointer array is a block of its own beside the values it points to. With the item list,
  // the string and the one number, gfFreeTable has four argument blocks to give back.
  void** list = (void**)vm_mem_alloc(heap, 2 * sizeof(void*), 0);
  list[0] = vm_mem_alloc(heap, sizeof(double), 0);
  list[1] = nullptr;
  values->items[2].type = GF_ARG_NUMBER;
  values->items[2].elements = 2;
  values->items[2].list = list;
  table->arg_values = values;
  gfFreeTable(heap, table);
  table = nullptr;
  EXPECT_EQ(vm_heap_live_blocks(heap), blocks_at_start);
}

TEST_F(TableFixture, RowHasOneSlotPerEntryAndSlotZeroIsItsHeader) {
  GFRow* row = gfNewRow(heap, table);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->slots[0].kind(), GF_SLOT_HEADER);
  EXPECT_EQ(gfRowHeader(row), &row->header);
  for (int j = 1; j < 4; j++) EXPECT_EQ(row->slots[j].kind(), GF_SLOT_NULL);
  EXPECT_EQ(row->header.status, 0);
  EXPECT_EQ(row->header.row_id, 1u);
  EXPECT_EQ(row->header.origin_row_id, 1u);
  EXPECT_EQ(row->header.old_values, nullptr);
  ASSERT_NE(row->header.extensions, nullptr);
  EXPECT_EQ(row->header.extensions[0], nullptr);
  GFRow* second = gfNewRow(heap, table);
  EXPECT_EQ(second->header.row_id, 2u);
  // Neither row was appended to a buffer, so the test still owns both and frees them itself.
  gfFreeRow(heap, table, row);
  gfFreeRow(heap, table, second);
}

/* Values, old values and extensions go back with the row; offsets are not freed. */
TEST_F(TableFixture, FreeingARowFreesWhatItsSlotsOwn) {
  // Counted with the table already made, so the difference at the end is the row's alone.
  size_t before = vm_heap_live_blocks(heap);
  GFRow* row = gfNewRow(heap, table);
  row->slots[1].set_value(vm_mem_alloc(heap, 4, 0));
  row->slots[2].set_value(vm_mem_strdup(heap, u"new", 0));
  row->slots[3].set_offset(0x123456789LL);  /* a file offset, not a block */
  row->header.old_values = (GFItemSlot*)vm_mem_alloc(heap, 4 * sizeof(GFItemSlot), 0);
  // Every slot gets a kind first, so that gfFreeRow does not act on whatever the new block held.
  for (int j = 0; j < 4; j++) row->header.old_values[j].set_null();
  row->header.old_values[1].set_unchanged();
  row->header.old_values[2].set_value(vm_mem_strdup(heap, u"old", 0));
  row->header.extensions[0] = (GFRowExt*)vm_mem_alloc(heap, sizeof(GFRowExt), 0);
  memset(row->header.extensions[0], 0, sizeof(GFRowExt));  /* a made extension is zeroed */
  gfFreeRow(heap, table, row);
  EXPECT_EQ(vm_heap_live_blocks(heap), before);
}

// The primary buffer grows by the larger of 100 and a tenth of its capacity. The row totals run 1,
// 100, 101, 1000, 1001 and 1101, so each growth is caused by the first row that no longer fits.
TEST_F(TableFixture, BuffersGrowByTheirRule) {
  add_rows(GF_PRIMARY, 1);
  EXPECT_EQ(table->buffers[GF_PRIMARY].capacity, 100);
  add_rows(GF_PRIMARY, 99);
  EXPECT_EQ(table->buffers[GF_PRIMARY].capacity, 100);
  add_rows(GF_PRIMARY, 1);
  EXPECT_EQ(table->buffers[GF_PRIMARY].capacity, 200);
  add_rows(GF_PRIMARY, 899);
  EXPECT_EQ(table->buffers[GF_PRIMARY].capacity, 1000);  /* 100 at a time up to 1000 rows */
  add_rows(GF_PRIMARY, 1);
  EXPECT_EQ(table->buffers[GF_PRIMARY].capacity, 1100);
  // Row 1101 overflows 1100, and a tenth of that is 110, which gives 1210.
  add_rows(GF_PRIMARY, 100);
  EXPECT_EQ(table->buffers[GF_PRIMARY].capacity, 1210);  /* capacity / 10 once above 100 */
  GFRowBuffer* p = &table->buffers[GF_PRIMARY];
  // The unused tail is kept null after growing.
  for (int32_t i = p->count; i < p->capacity; i++) EXPECT_EQ(p->rows[i], nullptr);

  // The delete buffer grows in steps of 10, so the eleventh row takes it to 20.
  add_rows(GF_DELETE, 11);
  EXPECT_EQ(table->buffers[GF_DELETE].capacity, 20);
  ASSERT_EQ(gfBufferReserve(heap, table, GF_FILTER, 250), 0);
  EXPECT_EQ(table->buffers[GF_FILTER].capacity, 251);  /* max(250, 100) + 1 */
  ASSERT_EQ(gfBufferReserve(heap, table, GF_FILTER, 5), 0);
  EXPECT_EQ(table->buffers[GF_FILTER].capacity, 251);  /* room enough */
  // Index 3 is no buffer and is refused with 1.
  EXPECT_EQ(gfBufferReserve(heap, table, 3, 1), 1);

  gfTableFreeRows(heap, table);
  EXPECT_EQ(table->last_row_id, 0);
  EXPECT_EQ(table->buffers[GF_PRIMARY].rows, nullptr);
  gfFreeTable(heap, table);
  table = nullptr;
  EXPECT_EQ(vm_heap_live_blocks(heap), blocks_at_start);
}

// The two lookups are opposites: row number to id, and id to row number. Row numbers count from 1,
// and -5 means a bad table or buffer.
TEST_F(TableFixture, RowIdLookups) {
  add_rows(GF_PRIMARY, 5);  /* ids 1 .. 5 */
  add_rows(GF_FILTER, 1);   /* id 6 */
  EXPECT_EQ(gfTableRowIdFromRow(table, 1, GF_PRIMARY), 1);
  EXPECT_EQ(gfTableRowIdFromRow(table, 5, GF_PRIMARY), 5);
  EXPECT_EQ(gfTableRowIdFromRow(table, 6, GF_PRIMARY), -1);
  EXPECT_EQ(gfTableRowIdFromRow(table, 0, GF_PRIMARY), -1);
  EXPECT_EQ(gfTableRowIdFromRow(table, 1, GF_FILTER), 6);
  EXPECT_EQ(gfTableRowIdFromRow(table, 1, 3), -5);
  EXPECT_EQ(gfTableRowIdFromRow(nullptr, 1, 0), -5);

  /* a row deleted from the primary buffer: its id is found nowhere there */
  GFRowBuffer* p = &table->buffers[GF_PRIMARY];
  GFRow* removed = p->rows[1];
  // Closes the gap as a deletion does, leaving ids 1, 3, 4, 5 in rows 1 to 4, so id and row number
  // no longer agree.
  memmove(&p->rows[1], &p->rows[2], sizeof(GFRow*) * 3);
  p->rows[--p->count] = nullptr;
  gfFreeRow(heap, table, removed);
  EXPECT_EQ(gfTableRowFromRowId(table, 2, GF_PRIMARY), 0);
  EXPECT_EQ(gfTableRowFromRowId(table, 1, GF_PRIMARY), 1);  /* searched forwards */
  EXPECT_EQ(gfTableRowFromRowId(table, 5, GF_PRIMARY), 4);  /* searched backwards */
  EXPECT_EQ(gfTableRowFromRowId(table, 6, GF_FILTER), 1);
  // Id 6 was given out but lies in the filter buffer, so the answer is 0. Ids outside 1 to 6, the
  // last one given, answer -1.
  EXPECT_EQ(gfTableRowFromRowId(table, 6, GF_PRIMARY), 0);
  EXPECT_EQ(gfTableRowFromRowId(table, 0, GF_PRIMARY), -1);
  EXPECT_EQ(gfTableRowFromRowId(table, 7, GF_PRIMARY), -1);
  EXPECT_EQ(gfTableRowFromRowId(table, 1, -1), -5);
}

// The new status depends only on the old one, the event and whether a key column changed, so no
// table is needed. Deleting adds its bit and keeps the modified one, which lets a row moved back
// out be modified as before.
TEST(RowStatus, Transitions) {
  const uint16_t N = GF_ROW_NEW, M = GF_ROW_MODIFIED, D = GF_ROW_DELETED, K = GF_ROW_KEY_CHANGED;
  struct {
    const char* name;
    uint16_t before;
    int event;
    int key;
    uint16_t after;
  } cases[] = {
      {"insert", M | K, GF_EV_INSERTED, 0, N},
      {"retrieve", N | M, GF_EV_RETRIEVED, 0, 0},
      {"change", 0, GF_EV_CHANGED, 0, M},
      {"change of a key column", 0, GF_EV_CHANGED, 1, M | K},
      {"change of a key column of a new row", N, GF_EV_CHANGED, 1, N | M},
      {"change back keeps modified", M, GF_EV_CHANGED, 0, M},
      {"delete", M, GF_EV_DELETED, 0, M | D},
      {"move into the delete buffer", M, GF_EV_MOVED_TO_DELETE, 0, M | D},
      {"move out of the delete buffer", M | D, GF_EV_MOVED_FROM_DELETE, 0, M},
      {"copy", K, GF_EV_COPIED, 0, 0xC000},
      {"copy into a delete buffer", 0, GF_EV_COPIED_TO_DELETE, 0, 0xE000},
      {"reselect", N | M | K, GF_EV_RESELECTED, 0, N},
      {"written", M, GF_EV_WRITTEN, 0, M | GF_ROW_DONE},
      {"update succeeded", M | K | GF_ROW_DONE, GF_EV_UPDATED, 0, 0},
      {"unknown event leaves the status", M, 99, 0, M},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gfRowStatusAfter(c.before, c.event, c.key), c.after) << c.name;
}

TEST_F(TableFixture, KeyColumnListIsCheckedAgainstTheTable) {
  const int16_t keys[] = {3, 1, 2, 1};
  // Only the first two numbers are read, and their order is kept: 3, then 1.
  ASSERT_EQ(gfTableSetKeyColumns(heap, table, keys, 2), 0);
  EXPECT_EQ(table->key_count, 2);
  EXPECT_EQ(table->key_columns[0], 3);
  EXPECT_EQ(gfTableSetKeyColumns(heap, table, keys, 4), 1);   /* more keys than columns */
  EXPECT_EQ(gfTableSetKeyColumns(heap, table, keys, -1), 1);
  const int16_t bad[] = {1, 4};
  EXPECT_EQ(gfTableSetKeyColumns(heap, table, bad, 2), 1);    /* no column 4 */
  const int16_t zero[] = {0};
  EXPECT_EQ(gfTableSetKeyColumns(heap, table, zero, 1), 1);   /* entry 0 is no column */
  EXPECT_EQ(table->key_count, 2);                             /* the old list stays */
  EXPECT_EQ(table->key_columns[1], 1);
  // An empty list is valid and clears the keys, unlike the refused calls above.
  ASSERT_EQ(gfTableSetKeyColumns(heap, table, nullptr, 0), 0);
  EXPECT_EQ(table->key_columns, nullptr);
}

}  // namespace
