/* test_rowrange.cpp - DeleteRow and its current row, RowsDiscard, RowsMove and RowsCopy in
 * every form with their codes, and the row-matrix load: what fits is appended, what does
 * not is refused with its code and changes nothing. */
#include <functional>

#include "data/rowset_fixture.h"

namespace {

// Each test starts with ids 1 to 6 in form, in row order, and a single id 100 in other. An id list
// therefore shows both the order of the rows and which control they came from.
struct RowRange : testing::Test {
  Form form, other;
  void SetUp() override {
    form.compile(rowset_definition);
    for (int32_t id = 1; id <= 6; id++) form.add({id, u"r", id * 10.0});
    other.compile(rowset_definition);
    other.add({100, u"o", 1.0});
  }
  void TearDown() override {
    form.destroy();
    other.destroy();
  }
  // Here i is a 0-based index into the row array, while the row arguments of the gf calls in these
  // tests count from 1. There is no bounds check, so the row must exist.
  uint16_t status(Form& f, int buffer, int32_t i) { return f.buffer(buffer).rows[i]->header.status; }
};

TEST_F(RowRange, DeleteRowKeepsTheCurrentRowInStep) {
  struct Case {
    int32_t current;                      /* 0-based before */
    int32_t row;                          /* DeleteRow argument */
    int32_t answer;
    int32_t current_after;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {2, 3, 1, 2, {1, 2, 4, 5, 6}},      /* the current row: the next takes its number */
      {5, 0, 1, 4, {1, 2, 3, 4, 5}},      /* the last and current: the one before */
      {4, 2, 1, 3, {1, 3, 4, 5, 6}},      /* a row above the current one */
      {1, 5, 1, 1, {1, 2, 3, 4, 6}},      /* a row below */
      {-1, 0, -1, -1, {1, 2, 3, 4, 5, 6}},/* no current row */
      {0, 7, -1, 0, {1, 2, 3, 4, 5, 6}},  /* out of range */
  };
  // The case table mixes two countings: current is an index from 0, row a number from 1, and row 0
  // stands for the current row. In the second case index 5 is row 6, so id 6 goes and the index
  // falls back to 4.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    // SetUp compiles and fills both controls again, so what the previous case built has to be
    // destroyed first. Without the rebuild a case would start from the rows the one before it
    // left.
    form.destroy();
    other.destroy();
    SetUp();
    form.table()->current_row = c.current;
    EXPECT_EQ(gfDeleteRowMsg(form.control, c.row), c.answer);
    EXPECT_EQ(form.ids(), c.ids);
    EXPECT_EQ(form.table()->current_row, c.current_after);
  }
  /* retrieved rows of an updatable table go to the delete buffer marked deleted */
  EXPECT_EQ(form.buffer(GF_DELETE).count, 0);
  ASSERT_EQ(gfDeleteRowMsg(form.control, 1), 1);
  ASSERT_EQ(form.ids(GF_DELETE), std::vector<int32_t>{1});
  EXPECT_EQ(status(form, GF_DELETE, 0), GF_ROW_DELETED);
}

TEST_F(RowRange, DiscardFreesRangesOfAnyBuffer) {
  size_t before = form.blocks();
  // Rows 3 to 6 go, since 100 is cut back to the row count. Only a last that is too large is
  // clipped; a first beyond the end is refused below.
  EXPECT_EQ(gfRowsDiscardOf(form.control, 3, 100, GF_PRIMARY), 0);   /* last clipped */
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{1, 2}));
  EXPECT_LT(form.blocks(), before);
  EXPECT_EQ(gfRowsDiscardOf(form.control, 3, 3, GF_PRIMARY), -5);    /* first beyond */
  EXPECT_EQ(gfRowsDiscardOf(form.control, 2, 1, GF_PRIMARY), -5);    /* empty range */
  EXPECT_EQ(gfRowsDiscardOf(form.control, 1, 1, 3), -5);             /* no such buffer */
  // The three refused calls changed nothing, so row 1 is still id 1. Deleting it puts a row into
  // the delete buffer for the next discard to free.
  ASSERT_EQ(gfDeleteRowMsg(form.control, 1), 1);
  EXPECT_EQ(gfRowsDiscardOf(form.control, 1, 1, GF_DELETE), 0);
  EXPECT_EQ(form.buffer(GF_DELETE).count, 0);
  EXPECT_EQ(form.ids(), std::vector<int32_t>{2});
}

TEST_F(RowRange, DiscardMovesTheCurrentRow) {
  form.table()->current_row = 4;                                      /* id 5 */
  // Two rows above the current one leave, so the index drops from 4 to 2 and keeps pointing at the
  // same record.
  ASSERT_EQ(gfRowsDiscardOf(form.control, 2, 3, GF_PRIMARY), 0);
  EXPECT_EQ(form.table()->current_row, 2);                            /* still id 5 */
  // The rows are now ids 1, 4, 5, 6 and row 3 is the current one. Discarding it steps back to
  // index 1, whereas DeleteRow leaves the index alone and lets the next row move up into it.
  ASSERT_EQ(gfRowsDiscardOf(form.control, 3, 3, GF_PRIMARY), 0);
  EXPECT_EQ(form.table()->current_row, 1);                            /* the row before: id 4 */
}

TEST_F(RowRange, MovesWithinOneBuffer) {
  struct Case {
    // All three are row numbers in the order before the move. Moving rows 2 to 3 before row 6 puts
    // them directly ahead of id 6, giving 1, 4, 5, 2, 3, 6; the target is not counted again after
    // the rows are taken out.
    int32_t first, last, before;
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {2, 3, 6, {1, 4, 5, 2, 3, 6}},
      {4, 5, 2, {1, 4, 5, 2, 3, 6}},
      {2, 4, 3, {1, 2, 3, 4, 5, 6}},      /* into the range itself: nothing changes */
      {1, 1, 99, {2, 3, 4, 5, 6, 1}},     /* before clipped to the end */
      {5, 9, 1, {5, 6, 1, 2, 3, 4}},      /* last clipped */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    form.destroy();
    other.destroy();
    SetUp();
    EXPECT_EQ(gfRowsMoveOf(form.control, c.first, c.last, GF_PRIMARY, form.control, c.before,
                           GF_PRIMARY, 1),
              0);
    EXPECT_EQ(form.ids(), c.ids);
  }
}

TEST_F(RowRange, MovesAndCopiesBetweenBuffersAndControls) {
  /* primary to delete buffer of the same control: the record itself, marked deleted */
  uint32_t id = form.buffer().rows[1]->header.row_id;
  ASSERT_EQ(gfRowsMoveOf(form.control, 2, 2, GF_PRIMARY, form.control, 1, GF_DELETE, 1), 0);
  EXPECT_EQ(form.buffer(GF_DELETE).rows[0]->header.row_id, id);
  EXPECT_EQ(status(form, GF_DELETE, 0), GF_ROW_DELETED);
  // Going back before row 2 puts id 2 between ids 1 and 3 again, and the row loses its deleted
  // mark on the way, so its status is 0 as before.
  ASSERT_EQ(gfRowsMoveOf(form.control, 1, 1, GF_DELETE, form.control, 2, GF_PRIMARY, 0), 0);
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(status(form, GF_PRIMARY, 1), 0);

  /* copy into another control's delete buffer: new and modified there, source unchanged */
  ASSERT_EQ(gfRowsMoveOf(form.control, 1, 2, GF_PRIMARY, other.control, 1, GF_DELETE, 2), 0);
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(other.ids(GF_DELETE), (std::vector<int32_t>{1, 2}));
  // The deleted flag comes on top of new and modified because the copy lands in a delete buffer.
  // The same kind of copy into a primary buffer, further down, carries just the other two.
  EXPECT_EQ(status(other, GF_DELETE, 0), GF_ROW_NEW | GF_ROW_MODIFIED | GF_ROW_DELETED);
  EXPECT_EQ(status(form, GF_PRIMARY, 0), 0);

  /* move into another control's primary: copies there, gone here */
  size_t other_blocks = other.blocks();
  ASSERT_EQ(gfRowsMoveOf(form.control, 5, 6, GF_PRIMARY, other.control, 1, GF_PRIMARY, 1), 0);
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{1, 2, 3, 4}));
  EXPECT_EQ(other.ids(), (std::vector<int32_t>{5, 6, 100}));
  EXPECT_EQ(status(other, GF_PRIMARY, 0), GF_ROW_NEW | GF_ROW_MODIFIED);
  EXPECT_GT(other.blocks(), other_blocks);  /* the copies live in the target's heap */
  // The source row is gone by now, so its name can be read here only if the text was copied along
  // with the row.
  EXPECT_EQ(other.name_of(other.buffer().rows[0]), "r");
}

TEST_F(RowRange, MoveRefusesWhatDoesNotFit) {
  Form narrow_form, typed;
  narrow_form.compile(u"release 9;\ntable(column=(type=long name=id dbname=\"id\"))\n");
  // This definition differs from the one accepted in DatetimeAndDateColumnsExchangeRows just in
  // amount, char(9) instead of number. The column count fits, so the answer is -5 for the type and
  // not -2 as for the single-column form.
  typed.compile(
      u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
      u" column=(type=char(20) name=name dbname=\"name\")\n"
      u" column=(type=char(9) name=amount dbname=\"amount\")\n"
      u" column=(type=date name=day dbname=\"day\")\n"
      u" column=(type=ulong name=code dbname=\"code\"))\n");
  EXPECT_EQ(gfRowsMoveOf(form.control, 1, 1, GF_PRIMARY, narrow_form.control, 1, GF_PRIMARY, 1), -2);
  EXPECT_EQ(gfRowsMoveOf(form.control, 1, 1, GF_PRIMARY, typed.control, 1, GF_PRIMARY, 1), -5);
  // The last three calls each have one bad argument: a first row beyond the six, a buffer of -1,
  // and a mode of 3, where 1 moves and 2 copies.
  EXPECT_EQ(gfRowsMoveOf(form.control, 7, 9, GF_PRIMARY, other.control, 1, GF_PRIMARY, 1), -5);
  EXPECT_EQ(gfRowsMoveOf(form.control, 1, 1, -1, other.control, 1, GF_PRIMARY, 1), -5);
  EXPECT_EQ(gfRowsMoveOf(form.control, 1, 1, GF_PRIMARY, other.control, 1, GF_PRIMARY, 3), -5);
  EXPECT_EQ(form.ids().size(), 6u);
  EXPECT_EQ(other.ids(), std::vector<int32_t>{100});
  // TearDown knows just form and other, so controls made inside a test are destroyed by the test.
  narrow_form.destroy();
  typed.destroy();
}

TEST_F(RowRange, DatetimeAndDateColumnsExchangeRows) {
  Form dated;
  dated.compile(
      u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
      u" column=(type=char(20) name=name dbname=\"name\")\n"
      u" column=(type=number name=amount dbname=\"amount\")\n"
      u" column=(type=date name=day dbname=\"day\")\n"
      u" column=(type=ulong name=code dbname=\"code\"))\n");
  GFDateTime when = date_of(2024, 2, 29);
  // The hour gives the value a time part that the date column of the target has to drop.
  when.hour = 13;
  form.add({7, u"dated", 1.0, when, 3u});
  // The added row is number 7, after the six from SetUp. Mode 2 copies it, so form keeps its own
  // row with the time.
  ASSERT_EQ(gfRowsMoveOf(form.control, 7, 7, GF_PRIMARY, dated.control, 1, GF_PRIMARY, 2), 0);
  GFRow* row = dated.buffer().rows[0];
  auto* day = (GFDateTime*)gfItemGet(dated.control->heap, dated.table(), 4, &row->slots[4]);
  ASSERT_NE(day, nullptr);
  EXPECT_EQ(day->day, 29);
  EXPECT_EQ(day->hour, GF_NO_TIME);       /* a date keeps no time */
  dated.destroy();
}

/* ---- Row matrix ------------------------------------------------------------------------- */

/* Columns: 1 name char(10), 2 amount number, 3 ratio real, 4 day date. */
const char16_t* const matrix_definition =
    u"release 9;\ntable(column=(type=char(10) name=name dbname=\"name\")\n"
    u" column=(type=number name=amount dbname=\"amount\")\n"
    u" column=(type=real name=ratio dbname=\"ratio\")\n"
    u" column=(type=date name=day dbname=\"day\"))\n";

// The matrix holds pointers, not values: rows leads to cells, and each cell to an element of the
// arrays here. A test can therefore spoil the input by changing kinds, cells or the strings in
// place, and the arrays must outlive every load.
struct Matrix : testing::Test {
  Form form;
  // Entry i describes column i + 1. The real column is fed with text, so that loading it has to
  // convert.
  GFRowMatrixKind kinds[4] = {{0, GF_MX_TEXT, 0}, {0, GF_MX_DOUBLE, 0}, {0, GF_MX_TEXT, 0},
                              {0, GF_MX_DATE, 0}};
  std::u16string names[2] = {u"alpha", u"beta"};
  double amounts[2] = {1.5, -2};
  std::u16string ratios[2] = {u"2.75", u"0.5"};
  GFDateTime days[2] = {date_of(2024, 1, 31), date_of(1999, 12, 1)};
  void* cells[2][4];
  void** rows[2] = {cells[0], cells[1]};
  GFRowMatrix matrix{4, 2, rows, kinds, 0};

  void SetUp() override {
    form.compile(matrix_definition);
    for (int r = 0; r < 2; r++) {
      days[r].month++;                    /* the matrix counts months from 1 */
      cells[r][0] = names[r].data();
      cells[r][1] = &amounts[r];
      cells[r][2] = ratios[r].data();
      cells[r][3] = &days[r];
    }
  }
  void TearDown() override { form.destroy(); }
  template <class T>
  T item(int32_t row, int column) {
    // The value is copied out before it is released, and v is not touched afterwards. T must match
    // the type of the column, as the cast does not check it.
    GFRow* r = form.buffer().rows[row];
    void* v = gfItemGet(form.control->heap, form.table(), column, &r->slots[column]);
    T out = *(T*)v;
    gfItemRelease(form.control->heap, form.table(), column, &r->slots[column], v);
    return out;
  }
};

TEST_F(Matrix, LoadsConvertedValues) {
  ASSERT_EQ(gfLoadRowsFromMatrix(&matrix, form.control), 0);
  ASSERT_EQ(form.buffer().count, 2);
  EXPECT_EQ(narrow((const WCHAR*)form.buffer().rows[1]->slots[1].value()), "beta");
  EXPECT_EQ(item<double>(1, 2), -2.0);
  EXPECT_FLOAT_EQ(item<float>(0, 3), 2.75f);        /* a REAL read from text keeps its fraction */
  GFDateTime day = item<GFDateTime>(0, 4);
  EXPECT_EQ(day.month, 0);                           /* January, counted from 0 here */
  EXPECT_EQ(day.day, 31);
  /* the reset flag starts from an empty table */
  matrix.flags = GF_MX_RESET;
  // Without the reset flag this second load would append to the first and the count would be 4.
  ASSERT_EQ(gfLoadRowsFromMatrix(&matrix, form.control), 0);
  EXPECT_EQ(form.buffer().count, 2);
}

TEST_F(Matrix, RefusesWhatDoesNotFitAndChangesNothing) {
  // A good load comes first, so that each refused one has two rows it could wrongly clear or add
  // to.
  ASSERT_EQ(gfLoadRowsFromMatrix(&matrix, form.control), 0);
  size_t blocks = form.blocks();
  struct Case {
    const char* what;
    std::function<void()> spoil;
    int answer;
  };
  // The answers fall into three groups: -11 for the column count, -10 for a kind or cell that
  // cannot serve its column, -12 for text that does not convert. Bad cells sit in the second row,
  // so a loader that appended row by row before checking them all would leave the first row
  // behind.
  const Case cases[] = {
      {"one column fewer", [&] { matrix.columns = 3; }, -11},
      {"a double for a text column", [&] { kinds[0].kind = GF_MX_DOUBLE; }, -10},
      {"a date for a real column", [&] { kinds[2].kind = GF_MX_DATE; }, -10},
      {"an unknown kind", [&] { kinds[1].kind = 9; }, -10},
      {"a null cell", [&] { cells[1][1] = nullptr; }, -10},
      {"a text that is no number", [&] {
         ratios[1] = u"half";
         cells[1][2] = ratios[1].data();
       }, -12},
      {"a date text that does not parse", [&] {
         kinds[3].kind = GF_MX_TEXT;
         cells[1][3] = ratios[1].data();
       }, -12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Copying the matrix copies just its pointers, so kinds and cells need copies of their own to
    // be restored after the case.
    GFRowMatrix saved = matrix;
    GFRowMatrixKind saved_kinds[4];
    memcpy(saved_kinds, kinds, sizeof kinds);
    void* saved_cells[2][4];
    memcpy(saved_cells, cells, sizeof cells);
    c.spoil();
    // Reset is asked for on purpose: if the table were emptied before the input was checked, the
    // count below would be 0 instead of 2.
    matrix.flags = GF_MX_RESET | GF_MX_REFRESH;
    EXPECT_EQ(gfLoadRowsFromMatrix(&matrix, form.control), c.answer);
    EXPECT_EQ(form.buffer().count, 2);              /* not reset, nothing appended */
    EXPECT_EQ(form.blocks(), blocks);
    matrix = saved;
    memcpy(kinds, saved_kinds, sizeof kinds);
    memcpy(cells, saved_cells, sizeof cells);
    // A case may have assigned this string, which can move its characters. The restored cell
    // pointer could then be stale, so it is taken again from the string.
    ratios[1] = u"0.5";
    cells[1][2] = ratios[1].data();
  }
}

}  // namespace
