/* test_rowlayout.cpp - the row layout pass (plain rows, n-up lines, group headers and
 * trailers, printed pages, rows taller than a page, forced breaks and page-number resets,
 * autosized heights), display lines, the row at a y, the rows on display, the page
 * table and the page numbers that expressions read. */
#include "layout_fixture.h"

namespace {

// The detail band can be swapped and further bands or columns appended after the table. Column 1
// is always the number id and column 2 the text nm, so callers' by=(1) and id=2 refer to these
// two.
std::u16string rows_def(const char16_t* detail = u"detail(height=20)", const char16_t* extra = u"") {
  return std::u16string(u"release 9; gridform(units=1)\n") + detail +
         u"\ntable(column=(type=long name=id dbname=\"id\") column=(type=char(60) name=nm dbname=\"nm\"))\n" +
         extra;
}

// Tops of rows 0 to n - 1 as the last layout pass left them, so a layout must have run and n must
// not exceed the row count.
std::vector<int32_t> ys(LayoutTest* t, int n) {
  std::vector<int32_t> out;
  for (int i = 0; i < n; i++) out.push_back(t->ext(i)->y);
  return out;
}

TEST_F(LayoutTest, RowsFollowEachOtherAndNupRowsShareLines) {
  struct Case {
    int nup, rows;
    std::vector<int32_t> y;
    int32_t total;
  };
  for (const Case& c : {Case{1, 5, {0, 20, 40, 60, 80}, 100},
                        Case{3, 7, {0, 0, 0, 20, 20, 20, 40}, 60}}) {
    SCOPED_TRACE(c.nup);
    compile(rows_def());
    // Set after compile and before the layout, because the definition text says nothing of n-up.
    // Seven rows at three a line need three lines: 3 * 20 = 60, with row 6 alone on the line at
    // 40.
    control->rows_per_detail = c.nup;
    add_rows(c.rows);
    EXPECT_EQ(lay_out(), c.total);
    EXPECT_EQ(ys(this, c.rows), c.y);
    EXPECT_EQ(layout()->total_height, c.total);
  }
  /* a row sharing its line reports the line's first row */
  GFRowLine line;
  // The control still holds the loop's last case, three rows a line and seven rows, so the checks
  // from here on depend on that case staying last. Row 4 sits on the line of rows 3 to 5.
  EXPECT_EQ(gfRowTop(control, 4, &line), 20);
  EXPECT_EQ(line.first, 3);
  EXPECT_EQ(line.last, 5);
  EXPECT_EQ(line.first_shown, 3);
  // Rows are numbered from 0, so with seven rows both -1 and 7 are out of range and answer -1; the
  // line argument may be null.
  EXPECT_EQ(gfRowTop(control, -1, &line), -1);
  EXPECT_EQ(gfRowTop(control, 7, nullptr), -1);
  EXPECT_EQ(gfRowAtLayoutY(control, 25), 3);
}

TEST_F(LayoutTest, PrintedPagesBreakBeforeARowThatDoesNotFit) {
  struct Case {
    const char16_t* detail;
    std::vector<int32_t> y, page;           /* top and physical page of each row */
  };
  /* the fourth row of 25 fills the page exactly and stays on it; the page table of the rows
   * of 30, laid out last, is checked below */
  for (const Case& c : {Case{u"detail(height=25)", {0, 25, 50, 75, 100}, {1, 1, 1, 1, 2}},
                        Case{u"detail(height=30)", {0, 30, 60, 100, 130, 160, 200},
                             {1, 1, 1, 2, 2, 2, 3}}}) {
    SCOPED_TRACE(narrow(c.detail));
    compile(rows_def(c.detail));
    int rows = (int)c.y.size();
    add_rows(rows);
    printing(true);
    gfLayoutBands(control, 240, 100);
    // Must come after gfLayoutBands, which works the area out from its height argument, and before
    // gfLayoutRows, which breaks pages by it.
    layout()->detail_area_height = 100;     /* a printed page of 100 pixels */
    gfLayoutRows(control, nullptr);
    // With rows of 30 the third ends at 90 and a fourth would end at 120, past the page, so it
    // starts at 100. The 10 pixels left over remain in the y coordinates, so each page starts at a
    // multiple of 100.
    EXPECT_EQ(ys(this, rows), c.y);
    std::vector<int32_t> page;
    for (int i = 0; i < rows; i++) page.push_back(gfLayoutAbsolutePageOfRow(control, i));
    EXPECT_EQ(page, c.page);
  }
  GFLayout* l = layout();
  ASSERT_EQ(l->page_count, 3);
  struct Entry {
    int32_t first, last, span, start, number_base, absolute_base, brk;
  };
  // Both bases count the pages before the entry, so the entry of rows 3 to 5 has base 1 and its
  // rows show page 2. The first entry has no break, since nothing stands before it.
  Entry expect[] = {{0, 2, 1, 0, 0, 0, 0}, {3, 5, 1, 100, 1, 1, 1}, {6, 6, 1, 200, 2, 2, 1}};
  for (int i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const GFPageEntry& e = l->pages[i];
    EXPECT_EQ(e.first_row, expect[i].first);
    EXPECT_EQ(e.last_row, expect[i].last);
    EXPECT_EQ(e.page_span, expect[i].span);
    EXPECT_EQ(e.start_y, expect[i].start);
    EXPECT_EQ(e.page_number_base, expect[i].number_base);
    EXPECT_EQ(e.absolute_base, expect[i].absolute_base);
    EXPECT_EQ(e.page_break, expect[i].brk);
    EXPECT_EQ(e.page_index, i);
  }
  EXPECT_EQ(ext(4)->page, 2);
  EXPECT_EQ(gfLayoutAbsolutePageOfRow(control, 6), 3);
  /* the page shown follows the first-row position */
  l->first_row_position = 100;
  // Position 100 is the start_y of the second entry, so page_shown becomes its index, counted from
  // 0, and the rows on display become that entry's 3 to 5.
  gfFindPageOfRow(control, control->state);
  EXPECT_EQ(l->page_shown, 1);
  EXPECT_EQ(control->table->first_row_on_display, 3);
  EXPECT_EQ(control->table->last_row_on_display, 5);
  printing(false);
}

TEST_F(LayoutTest, ARowTallerThanThePageSpansPages) {
  compile(rows_def(u"detail(height=30)"));
  add_rows(2);
  GFLayout* l = layout();
  // A row's own height takes the layout's flag, the row's flag and the value together; row 0 then
  // stands 250 high instead of the band's 30.
  l->flags |= GF_LF_ROW_HEIGHTS;
  ext(0)->flags |= GF_ROWEXT_HEIGHT_SET;
  ext(0)->explicit_height = 250;
  printing(true);
  gfLayoutBands(control, 240, 100);
  l->detail_area_height = 100;
  gfLayoutRows(control, nullptr);
  printing(false);
  EXPECT_EQ(ext(0)->height, 250);
  EXPECT_EQ(ext(1)->y, 250);                /* in-page y 50 of the third page */
  EXPECT_EQ(gfLayoutAbsolutePageOfRow(control, 0), 1);
  // Row 1 runs from 250 to 280, which still fits before the third page ends at 300, so it needs no
  // page of its own.
  EXPECT_EQ(gfLayoutAbsolutePageOfRow(control, 1), 3);
  // The tall row crosses page ends at 100 and 200. These count as breaks but add no entry to the
  // page table: one entry spans all three pages, so page_count is not the number of physical
  // pages.
  EXPECT_EQ(l->page_breaks, 2);
  ASSERT_EQ(l->page_count, 1);
  EXPECT_EQ(l->pages[0].page_span, 3);
  EXPECT_TRUE(l->flags & GF_LF_PAGE_TOO_SMALL);
}

TEST_F(LayoutTest, GroupHeadersAndTrailersStandBetweenRows) {
  compile(rows_def(u"detail(height=20)", u"group(level=1 by=(1) header.height=10 trailer.height=5)\n"));
  add_rows(3, {1, 1, 2});
  EXPECT_EQ(lay_out(), 90);
  // Header 0 to 10, rows at 10 and 30, trailer 50 to 55, second header 55 to 65, row 2 at 65, and
  // its trailer from 85 to 90, which is the total.
  EXPECT_EQ(ys(this, 3), (std::vector<int32_t>{10, 30, 65}));
  const GFBreakEntry* first = gfRowBreakOf(control, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->header_y, 0);
  // A first index of -1 means none on that side: row 0 opens a group without closing one, and row
  // 1 below closes one without opening another.
  EXPECT_EQ(first->groups.trailer_first, -1);
  const GFBreakEntry* end = gfRowBreakOf(control, 1);
  ASSERT_NE(end, nullptr);
  EXPECT_EQ(end->groups.header_first, -1);
  EXPECT_EQ(end->trailer_y, 50);
  GFRowLine line;
  EXPECT_EQ(gfRowTop(control, 2, &line), 55);   /* the line starts with its headers */
  EXPECT_TRUE(line.under_headers);
  EXPECT_TRUE(line.raised);
  EXPECT_EQ(gfRowTop(control, 1, &line), 30);
  EXPECT_FALSE(line.under_headers);
  EXPECT_EQ(gfRowAtLayoutY(control, 52), 1);    /* in the trailer below row 1 */
  EXPECT_EQ(gfRowAtLayoutY(control, 60), 2);    /* in the headers above row 2 */
}

TEST_F(LayoutTest, GroupsForceNewPagesAndRestartPageNumbers) {
  struct Case {
    const char16_t* group;
    std::vector<int32_t> pages;             /* displayed page number of each row */
    int32_t entries;
  };
  for (const Case& c : {Case{u"newpage=yes", {1, 1, 2, 3}, 3},
                        Case{u"newpage=yes resetpagecount=yes", {1, 1, 1, 1}, 3},
                        Case{u"", {1, 1, 1, 1}, 1}}) {
    SCOPED_TRACE(narrow((const WCHAR*)c.group));
    compile(rows_def(u"detail(height=20)",
                     (std::u16string(u"group(level=1 by=(1) header.height=10 ") + c.group + u")\n").c_str()));
    add_rows(4, {1, 1, 2, 3});
    printing(true);
    // A page of 300 holds all four rows and their three headers (110 pixels), so every break here
    // comes from newpage and not from lack of room.
    gfLayoutBands(control, 240, 300);
    gfLayoutRows(control, nullptr);
    printing(false);
    std::vector<int32_t> pages;
    for (int i = 0; i < 4; i++) pages.push_back(ext(i)->page);
    // With resetpagecount each group starts again at 1, so all rows show page 1 although the table
    // still has three entries.
    EXPECT_EQ(pages, c.pages);
    EXPECT_EQ(layout()->page_count, c.entries);
    EXPECT_EQ(layout()->pages[0].first_row, 0);   /* never a break before the first row */
  }
}

TEST_F(LayoutTest, PageCountCountsTheRunOfTheRowsPage) {
  compile(rows_def(u"detail(height=20)", u"group(level=1 by=(1) newpage=yes resetpagecount=yes)\n"));
  add_rows(5, {1, 1, 1, 2, 2});
  printing(true);
  gfLayoutBands(control, 240, 300);
  layout()->detail_area_height = 40;        /* two rows a page */
  gfLayoutRows(control, nullptr);
  printing(false);
  struct Case {
    int32_t row, page, absolute, count;
  };
  // Rows 0 and 1 fill the first page and row 2 goes to the second; the new group at row 3 restarts
  // the number at 1 while the absolute page goes on to 3. The count covers only the row's own run:
  // two pages, then one.
  for (const Case& c : {Case{0, 1, 1, 2}, Case{2, 2, 2, 2}, Case{3, 1, 3, 1}}) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(gfLayoutPageFunction(control, c.row, GF_PAGE_NUMBER), c.page);
    EXPECT_EQ(gfLayoutAbsolutePageOfRow(control, c.row), c.absolute);
    EXPECT_EQ(gfLayoutPageFunction(control, c.row, GF_PAGE_COUNT), c.count);
    EXPECT_EQ(gfLayoutPageFunction(control, c.row, GF_PAGE_ACROSS), 1);
  }
}

TEST_F(LayoutTest, AutosizedRowsGrowWithTheirText) {
  compile(rows_def(u"detail(height=20 height.autosize=yes)",
                   u"column(band=detail name=nm id=2 x=\"0\" y=\"2\" width=\"40\" height=\"14\" height.autosize=yes)\n"));
  add_rows(2);
  // The text is allocated on the control's own heap, and sizeof takes in the terminating zero.
  auto* text = (WCHAR*)vm_mem_alloc(control->heap, sizeof(u"many words wrap here"), 0);
  memcpy(text, u"many words wrap here", sizeof(u"many words wrap here"));
  ASSERT_EQ(gfRowStoreValue(control, 0, 2, text), 0);
  lay_out();
  int32_t measured = gfObjectMeasuredHeight(control, object("nm"), nullptr, 0);
  // Needed for the next check to prove anything: a measured height of 14 would give 2 + 14 + 4 =
  // 20, the plain band height.
  ASSERT_GT(measured, 14);
  EXPECT_EQ(ext(0)->height, 2 + measured + 4);   /* the margin below: 20 - (2 + 14) */
  EXPECT_EQ(ext(1)->height, 20);            /* a blank text measures 0: the band height */
  EXPECT_EQ(ext(1)->y, ext(0)->height);
}

TEST_F(LayoutTest, RowsOnDisplayFollowTheScrollPosition) {
  compile(rows_def());
  add_rows(20);
  gfLayoutBands(control, 240, 101);         /* a detail area of 100 below the empty header */
  gfLayoutRows(control, nullptr);
  struct Case {
    int32_t position, first, last;
  };
  // A row cut off at the top counts as on display, one cut off at the bottom does not: at 50, row
  // 2 (40 to 60) is first, and row 7 (140 to 160) passes the area's end at 150. Positions beyond
  // the 400 pixels of rows settle on the last row.
  for (const Case& c : {Case{0, 0, 4}, Case{40, 2, 6}, Case{50, 2, 6}, Case{390, 19, 19}, Case{5000, 19, 19}}) {
    SCOPED_TRACE(c.position);
    layout()->first_row_position = c.position;
    gfComputeVisibleRows(control);
    EXPECT_EQ(control->table->first_row_on_display, c.first);
    EXPECT_EQ(control->table->last_row_on_display, c.last);
  }
}

TEST_F(LayoutTest, SuspendedDrawingOnlyMarksTheLayoutPending) {
  compile(rows_def());
  add_rows(3);
  control->state |= GF_ST_REDRAW_OFF;
  gfLayoutBands(control, 240, 100);
  EXPECT_EQ(gfLayoutRows(control, nullptr), 0);
  EXPECT_TRUE(control->state & GF_ST_LAYOUT_PENDING);
  // Clearing the flag lays nothing out by itself; the pending mark goes with the next
  // gfLayoutRows, which returns the real total of 3 * 20.
  control->state &= ~GF_ST_REDRAW_OFF;
  EXPECT_EQ(gfLayoutRows(control, nullptr), 60);
  EXPECT_FALSE(control->state & GF_ST_LAYOUT_PENDING);
}

TEST_F(LayoutTest, EmptyPagesAndWidthsEndWithADefinedAnswer) {
  compile(rows_def());
  add_rows(4);
  printing(true);
  gfLayoutBands(control, 0, 0);             /* a page height of 0 while printing */
  EXPECT_EQ(gfLayoutRows(control, nullptr), 80);
  // Nothing is compared here: the call only has to return when the page has no height.
  gfFindPageOfRow(control, control->state);
  int32_t total, width;
  int16_t across;
  // Kept for both calls below: a page width of 0 gives one page across instead of a division by
  // it, and a width of 240 needs three, since two cover only 480.
  control->widest_extent = 500;
  gfPageColumns(control, gfTargetOf(control), &total, &width, &across);
  EXPECT_EQ(across, 1);
  printing(false);
  gfLayoutBands(control, 240, 0);
  gfPageColumns(control, gfTargetOf(control), &total, &width, &across);
  EXPECT_EQ(across, 3);                     /* 500 pixels over pages of 240 */
}

}  // namespace
