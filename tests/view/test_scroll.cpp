/* test_scroll.cpp - scrolling and the scroll bars of a Gridform window: page, line, thumb and
 * absolute steps landing on row tops, the bar's page and position on the 10,000 scale, the
 * vertical and horizontal scroll events, the bars' two passes, pixel-scroll mode when a row
 * does not fit, fetching before the bottom of a retrieve-as-needed table, scrolling that
 * repaints only the strips it uncovered (same pixels as a full repaint), and the cursor moves
 * of the navigation keys and the scroll messages with their out events. */
#include <filesystem>

#include "data/sql_script.h"
#include "window_fixture.h"

namespace {

/* 20-pixel rows under a 20-pixel header; the column shows the row's id, so every row paints
 * differently. */
std::u16string scroll_definition(const char16_t* table_extra = u"", int column_width = 60) {
  return std::u16string(u"release 9;\n"
                        u"gridform(units=1)\n"
                        u"header(height=20 color=\"65280\")\n"
                        u"detail(height=20)\n"
                        u"table(column=(type=long name=id dbname=\"id\")") +
         table_extra +
         u")\n"
         u"text(band=header name=head text=\"Id\" x=\"2\" y=\"2\" width=\"40\" height=\"14\")\n"
         u"column(band=detail id=1 name=id x=\"2\" y=\"2\" width=\"" +
         widen(std::to_string(column_width)) +
         u"\" height=\"16\" font.face=\"Arial\" font.height=\"-10\")\n"
         u"line(band=detail x1=\"0\" y1=\"19\" x2=\"150\" y2=\"19\")\n";
}

struct ScrollTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    control = nullptr;
  }
  void build(int rows, const std::u16string& text = scroll_definition()) {
    compile(text.c_str());
    for (int32_t id = 1; id <= rows; id++) {
      int32_t row = gfInsertRowAt(control, 0) - 1;
      auto* value = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
      *value = id;
      ASSERT_EQ(gfRowChangeValue(control, row, 1, value), 0);
    }
  }
  GFLayout* layout() { return gfLayoutOf(control); }
  int32_t first() { return control->table->first_row_on_display; }
  SCROLLINFO bar(int which = SB_VERT) {
    SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    EXPECT_TRUE(GetScrollInfo(window, which, &si));
    return si;
  }
  void vscroll(int code, int position = 0) { send(WM_VSCROLL, MAKEWPARAM(code, position), 0); }
  /* The window's client pixels, row by row. */
  std::vector<COLORREF> pixels() {
    RECT rc;
    GetClientRect(window, &rc);
    HDC dc = GetDC(window);
    std::vector<COLORREF> out;
    for (int y = 0; y < rc.bottom; y++)
      for (int x = 0; x < rc.right; x++) out.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return out;
  }
  std::vector<COLORREF> full_repaint() {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    return pixels();
  }
};

/* 100 rows of 20 pixels: 2000 pixels of layout, a detail area of 6 whole rows (150 less the
 * 21 of the header band, rounded down to rows), so the last position is the top of row 94. */
TEST_F(ScrollTest, StepsLandOnRowTopsAndTheBarFollowsOnTheTenThousandScale) {
  build(100);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL), nullptr);
  GFLayout* l = layout();
  ASSERT_EQ(l->detail_area_height, 120);
  EXPECT_EQ(l->vertical_range, 1880);
  EXPECT_NE(control->flags_b & GF_FB_VSCROLL_SHOWN, 0u);
  SCROLLINFO si = bar();
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nMax, GF_BAR_SCALE);
  EXPECT_EQ(si.nPage, 600u);              /* 120 x 10000 / (120 + 1880) */
  EXPECT_EQ(si.nPos, 0);

  struct Step {
    int code, position;
    int32_t top;                          /* first-row position afterwards */
    int bar;                              /* bar position afterwards */
  };
  const Step steps[] = {
      {SB_PAGEDOWN, 0, 120, 600},         /* the row after the last whole row on display */
      {SB_PAGEDOWN, 0, 240, 1200},
      {SB_LINEDOWN, 0, 260, 1300},
      {SB_PAGEUP, 0, 140, 700},           /* back while six rows fit */
      {SB_LINEUP, 0, 120, 600},
      {SB_THUMBPOSITION, 4705, 940, 4700}, /* y 941 falls in row 47: its top */
      {SB_THUMBTRACK, 9000, 940, 4700},   /* no live thumb: tracking waits for the release */
      {SB_BOTTOM, 0, 1880, 9400},
      {SB_LINEDOWN, 0, 1880, 9400},       /* at the end: clamped, nothing moves */
      {GF_SCROLL_ABSOLUTE, 951, 940, 4700}, /* absolute y snaps to its row's top */
      {GF_SCROLL_ABSOLUTE, -5, 0, 0},     /* a negative position counts as 0 */
      {SB_LINEUP, 0, 0, 0},               /* at the top: the line step is clamped away */
      {SB_TOP, 0, 0, 0},
  };
  for (const Step& s : steps) {
    vscroll(s.code, s.position & 0xFFFF);
    EXPECT_EQ(l->first_row_position, s.top) << "code " << s.code << " at " << s.position;
    EXPECT_EQ(first(), s.top / 20) << "code " << s.code;
    EXPECT_EQ(bar().nPos, s.bar) << "code " << s.code;
  }
  /* with live thumb tracking the view follows the dragged thumb to row tops; the bar is the
   * user's to move until the release */
  gfWindowState(control)->style |= GF_WS_LIVE_THUMB;
  vscroll(SB_THUMBTRACK, 4705);
  EXPECT_EQ(l->first_row_position, 940);
  EXPECT_EQ(bar().nPos, 0);
  vscroll(SB_THUMBPOSITION, 4705);
  EXPECT_EQ(l->first_row_position, 940);
  EXPECT_EQ(bar().nPos, 4700);
}

TEST_F(ScrollTest, VerticalEventCarriesThePositionAndFiresOnlyWhenTheViewMoved) {
  build(100);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL), nullptr);
  events.clear();
  vscroll(SB_PAGEDOWN);
  vscroll(SB_LINEUP);
  vscroll(SB_TOP);
  vscroll(SB_TOP);                        /* already there */
  std::vector<intptr_t> positions;
  for (const Event& e : of(GFN_SCROLLVERTICAL)) positions.push_back(e.w[0]);
  EXPECT_EQ(positions, (std::vector<intptr_t>{120, 100, 0}));
  EXPECT_EQ(gfGetVScrollPosition(control), 0);
  /* without the mask bit nothing is fired, but the view still moves */
  gfSetEventFlags(control, 0xFFFFFFFFu, 0xFFFFFFFFu & ~0x800000u);
  events.clear();
  vscroll(SB_LINEDOWN);
  EXPECT_TRUE(of(GFN_SCROLLVERTICAL).empty());
  EXPECT_EQ(gfGetVScrollPosition(control), 20);
}

TEST_F(ScrollTest, HorizontalScrollMovesThePaneAndStopsAtItsEdges) {
  build(3, scroll_definition(u"", 400));
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_HSCROLL), nullptr);
  GFLayout* l = layout();
  ASSERT_GT(l->left_pane_range, 0);
  EXPECT_EQ(l->left_pane_range, gfUnitsToPixelsX(control, gfTargetOf(control), control->widest_extent) - l->client_width);
  events.clear();
  send(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
  EXPECT_EQ(l->left_pane_position, l->line_step);
  send(WM_HSCROLL, MAKEWPARAM(SB_RIGHT, 0), 0);
  send(WM_HSCROLL, MAKEWPARAM(GF_SCROLL_ABSOLUTE, 5000), 0);  /* beyond the range: the range */
  EXPECT_EQ(l->left_pane_position, l->left_pane_range);
  send(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);           /* at the edge: nothing fires */
  auto fired = of(GFN_SCROLLHORIZONTAL);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].w[0], l->line_step);
  EXPECT_EQ(fired[0].w[1], 1);            /* the left pane */
  EXPECT_EQ(fired[1].w[0], l->left_pane_range);
  EXPECT_EQ(bar(SB_HORZ).nPos, GF_BAR_SCALE - (int)bar(SB_HORZ).nPage);
}

/* A vertical bar that appears in the first pass narrows the client area, and the second pass
 * finds the layout wider than what is left. */
TEST_F(ScrollTest, AVerticalBarThatAppearsRunsTheHorizontalUpdateAgain) {
  build(100, scroll_definition(u"", 190));
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL), nullptr);
  GFLayout* l = layout();
  int32_t width = gfUnitsToPixelsX(control, gfTargetOf(control), control->widest_extent);
  RECT rc;
  GetClientRect(window, &rc);
  EXPECT_EQ(rc.right, 200 - GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_EQ(l->client_width, rc.right);
  EXPECT_EQ(l->left_pane_range, width - rc.right);
  EXPECT_NE(control->flags_b & GF_FB_HSCROLL_SHOWN, 0u);
  EXPECT_NE(control->flags_b & GF_FB_VSCROLL_SHOWN, 0u);
  EXPECT_EQ(control->flags_c & GF_FC_BARS_BUSY, 0u);
}

TEST_F(ScrollTest, ARowThatDoesNotFitSwitchesToPixelScrollingAndBack) {
  build(5);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL), nullptr);
  GFLayout* l = layout();
  EXPECT_EQ(control->state & GF_ST_PIXEL_SCROLL, 0u);
  MoveWindow(window, 5, 5, 200, 30, TRUE);   /* 9 pixels under the header: less than a row */
  ASSERT_NE(control->state & GF_ST_PIXEL_SCROLL, 0u);
  EXPECT_EQ(l->vertical_range, 20 - l->detail_area_height);
  EXPECT_EQ(l->vertical_line_step, l->detail_area_height / 5 > 1 ? l->detail_area_height / 5 : 1);
  vscroll(SB_LINEDOWN);
  EXPECT_EQ(l->pixel_offset, l->vertical_line_step);
  EXPECT_EQ(gfGetVScrollPosition(control), l->vertical_line_step);
  EXPECT_EQ(l->first_row_position, 0);
  vscroll(SB_BOTTOM);
  EXPECT_EQ(l->pixel_offset, l->vertical_range);
  MoveWindow(window, 5, 5, 200, 150, TRUE);
  EXPECT_EQ(control->state & GF_ST_PIXEL_SCROLL, 0u);
  EXPECT_EQ(l->pixel_offset, 0);
  EXPECT_EQ(l->vertical_line_step, 20);
}

TEST_F(ScrollTest, NoSizeAndNoRowsKeepEveryRangeAtZero) {
  build(0);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL), nullptr);
  GFLayout* l = layout();
  EXPECT_EQ(l->vertical_range, 0);
  EXPECT_EQ(control->flags_b & GF_FB_VSCROLL_SHOWN, 0u);
  for (int code : {SB_LINEDOWN, SB_PAGEDOWN, SB_BOTTOM, SB_THUMBPOSITION, GF_SCROLL_ABSOLUTE}) vscroll(code, 300);
  EXPECT_EQ(l->first_row_position, 0);
  MoveWindow(window, 5, 5, 0, 0, TRUE);
  EXPECT_EQ(l->vertical_range, 0);
  EXPECT_EQ(gfBarPage(0, 0), 0u);         /* page plus range of 0: no division */
  EXPECT_EQ(gfBarPosition(50, 0, 0), 0);  /* range of 0 */
  EXPECT_EQ(gfThumbPosition(5000, 100, GF_BAR_SCALE), 0);  /* a page filling the bar */
}

/* Scrolling moves the pixels it keeps and paints only what it uncovered: the window then
 * holds exactly what a full repaint paints. */
TEST_F(ScrollTest, ScrollingAndPaintingTheUncoveredStripsEqualsAFullRepaint) {
  build(100);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL), nullptr);
  UpdateWindow(window);
  for (int code : {SB_LINEDOWN, SB_LINEDOWN, SB_PAGEDOWN, SB_LINEUP, SB_PAGEUP, SB_THUMBPOSITION}) {
    vscroll(code, 3000);
    std::vector<COLORREF> scrolled = pixels();
    EXPECT_TRUE(scrolled == full_repaint()) << "code " << code;
  }
}

TEST_F(ScrollTest, SingleRowScrollsRepaintOnlyAStrip) {
  build(1100);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL), nullptr);
  UpdateWindow(window);
  RECT rc;
  GetClientRect(window, &rc);
  qx_window_log(window, TRUE);
  int32_t whole = rc.right * rc.bottom;
  for (int step = 0; step < 1000; step++) {
    qx_window_log_clear(window);
    vscroll(SB_LINEDOWN);
    ASSERT_EQ(layout()->first_row_position, (step + 1) * 20);
    int32_t area = 0;
    for (int i = 0; i < qx_window_invalid_count(window); i++) {
      RECT r;
      qx_window_invalid(window, i, &r);
      area += (r.right - r.left) * (r.bottom - r.top);
    }
    ASSERT_GT(area, 0) << "step " << step;
    ASSERT_LT(area * 3, whole) << "step " << step;   /* one row and its edges, not the window */
  }
  qx_window_log(window, FALSE);
}

/* The current cell's focus frame reaches a pixel above a cell at the top of its row: while
 * that row is the first on display, a move repaints the detail band's top edge, where the
 * frame's top was. */
TEST_F(ScrollTest, AMoveRepaintsTheFocusFrameEdgeAboveTheFirstRow) {
  std::u16string text = scroll_definition();
  text.replace(text.find(u"name=id x=\"2\" y=\"2\""), 20, u"name=id tabsequence=10 x=\"2\" y=\"0\"");
  for (int32_t current : {0, 3}) {
    build(20, text);
    ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL), nullptr);
    gfWindowState(control)->row_focus_mode = 0;
    control->table->current_row = current;
    control->table->current_column = 0;
    UpdateWindow(window);
    qx_window_log(window, TRUE);
    vscroll(SB_LINEDOWN);
    int32_t edge = control->detail_band->top - 1;
    bool repainted = false;
    for (int i = 0; i < qx_window_invalid_count(window); i++) {
      RECT r;
      qx_window_invalid(window, i, &r);
      repainted |= r.top <= edge && edge < r.bottom;
    }
    EXPECT_EQ(repainted, current == 0) << "current row " << current;
    qx_window_log(window, FALSE);
    DestroyWindow(window);
    window = nullptr;
    control = nullptr;
  }
}

/* A detail area under two rows high showing one row: a scroll repaints the values of that
 * row only (the column's cell, grown by a pixel), and the window then holds what a full
 * repaint paints. */
TEST_F(ScrollTest, AOneRowDetailRepaintsOnlyTheValuesOfItsRow) {
  build(10);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, 200, 45), nullptr);
  ASSERT_EQ(layout()->detail_area_height, 20);
  gfWindowState(control)->row_focus_mode = 0;
  UpdateWindow(window);
  qx_window_log(window, TRUE);
  const struct {
    int code;
    int32_t first;                        /* the row on display afterwards */
  } steps[] = {{SB_LINEDOWN, 1}, {SB_LINEDOWN, 2}, {SB_LINEUP, 1}, {SB_BOTTOM, 9}};
  for (auto [code, row] : steps) {
    qx_window_log_clear(window);
    vscroll(code);
    ASSERT_EQ(first(), row) << "code " << code;
    ASSERT_EQ(qx_window_invalid_count(window), 1) << "code " << code;
    RECT r;
    qx_window_invalid(window, 0, &r);
    EXPECT_EQ(r.left, 1);                 /* the column at 2..62, 23..39 on the screen */
    EXPECT_EQ(r.right, 63);
    EXPECT_EQ(r.bottom - r.top, 18);
    UpdateWindow(window);
    std::vector<COLORREF> scrolled = pixels();
    EXPECT_TRUE(scrolled == full_repaint()) << "code " << code;
  }
  qx_window_log(window, FALSE);
}

/* Retrieve as needed: scrolling to the end of what was fetched fetches more before the
 * position is clamped; the bottom fetches everything. */
TEST_F(ScrollTest, ScrollingToTheBottomOfARetrieveAsNeededTableFetchesFirst) {
  char dir_template[] = "/tmp/qx_scroll_XXXXXX";
  std::string dir = mkdtemp(dir_template);
  std::u16string file = widen(dir + "/ids.db");
  std::vector<std::u16string> script = {u"create table ids (id INTEGER)"};
  for (int i = 1; i <= 100; i++) script.push_back(u"insert into ids values (" + widen(std::to_string(i)) + u")");
  run_script(u"SQLite", u"", u"", u"", u"Create=yes", file, script);
  build(0, scroll_definition(u" retrieve=\"select id from ids order by id\" retrieve.asneeded=yes"));
  VmTransaction* t = nullptr;
  ASSERT_EQ(vm_trans_create(nullptr, u"SQLite", u"", u"", u"", nullptr, 0, &t), 0);
  ASSERT_EQ(vm_trans_connect(t, file.c_str(), u"", u"", 0), 0);
  control->table->connection.transaction = t;
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL), nullptr);
  ASSERT_GT(send(GFM_RETRIEVE, 0, 0), 0);
  int32_t fetched = gfRowCount(control);
  ASSERT_LT(fetched, 100);
  ASSERT_NE(control->table->flags & GF_TF_CURSOR_OPEN, 0u);
  /* the block fetched is laid out: the 130 pixels under the header show its rows 1 to 6, not
     only the first */
  EXPECT_EQ(first(), 0);
  EXPECT_GE(control->table->last_row_on_display, 5);
  vscroll(SB_THUMBPOSITION, GF_BAR_SCALE);   /* the end of what is there */
  EXPECT_GT(gfRowCount(control), fetched);
  EXPECT_LT(layout()->first_row_position, layout()->vertical_range);   /* more came: not the end */
  vscroll(SB_BOTTOM);
  EXPECT_EQ(gfRowCount(control), 100);
  EXPECT_EQ(control->table->flags & GF_TF_CURSOR_OPEN, 0u);
  EXPECT_EQ(layout()->first_row_position, layout()->vertical_range);
  EXPECT_EQ(first(), 94);
  DestroyWindow(window);
  window = nullptr;
  control = nullptr;
  vm_trans_disconnect(t);
  std::filesystem::remove_all(dir);
}

/* Three tab columns, the middle one protected in rows 0 and 2 and the last one invisible in
 * row 1: Tab and Shift+Tab pass over the cells that cannot take focus. */
std::u16string cells_definition() {
  return u"release 9;\n"
         u"gridform(units=1)\n"
         u"detail(height=20)\n"
         u"table(column=(type=long name=a dbname=\"a\") column=(type=long name=b dbname=\"b\")"
         u" column=(type=long name=c dbname=\"c\"))\n"
         u"column(band=detail id=1 name=a x=\"2\" y=\"2\" width=\"40\" height=\"16\" tabsequence=10)\n"
         u"column(band=detail id=2 name=b x=\"50\" y=\"2\" width=\"40\" height=\"16\" tabsequence=20"
         u" protect=\"0~tif(mod(getrow(), 2) = 1, 1, 0)\")\n"
         u"column(band=detail id=3 name=c x=\"100\" y=\"2\" width=\"40\" height=\"16\" tabsequence=30"
         u" visible=\"1~tif(getrow() = 2, 0, 1)\")\n";
}

struct CursorTest : ScrollTest {
  int32_t row() { return control->table->current_row; }
  int column() { return control->table->current_column; }
  void press(int vk, bool shift = false, bool ctrl = false) {
    qx_set_key_state(VK_SHIFT, shift, FALSE);
    qx_set_key_state(VK_CONTROL, ctrl, FALSE);
    send(WM_KEYDOWN, vk, 0);
    qx_set_key_state(VK_SHIFT, FALSE, FALSE);
    qx_set_key_state(VK_CONTROL, FALSE, FALSE);
  }
};

TEST_F(CursorTest, TabWalksTheFocusableCellsAndFiresTheOutEventsAtTheEnds) {
  build(3, cells_definition());
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL), nullptr);
  control->table->current_row = 0;
  control->table->current_column = 0;
  struct Step {
    bool shift;
    int32_t row;
    int column;
  };
  const Step walk[] = {{false, 0, 2}, {false, 1, 0}, {false, 1, 1}, {false, 2, 0}, {false, 2, 2},
                       {true, 2, 0},  {true, 1, 1},  {true, 1, 0}};
  for (const Step& s : walk) {
    press(VK_TAB, s.shift);
    EXPECT_EQ(row(), s.row) << (s.shift ? "Shift+Tab" : "Tab");
    EXPECT_EQ(column(), s.column) << (s.shift ? "Shift+Tab" : "Tab") << " to row " << s.row;
  }
  EXPECT_TRUE(of(GFN_TABOUT).empty());
  EXPECT_TRUE(of(GFN_BACKTABOUT).empty());
  EXPECT_EQ(gfMoveCursor(control, 8, 0), 0);            /* the last cell */
  EXPECT_EQ(column(), 2);
  events.clear();
  EXPECT_EQ(gfKeyNavigate(control, VK_TAB, 0, 0, 0, 0), 1);
  EXPECT_EQ(of(GFN_TABOUT).size(), 1u);
  EXPECT_EQ(row(), 2);
  gfMoveCursor(control, 6, 0);
  EXPECT_EQ(row(), 0);
  EXPECT_EQ(column(), 0);
  EXPECT_EQ(gfKeyNavigate(control, VK_TAB, 0, 1, 0, 0), 1);   /* the key table: Tab is used */
  EXPECT_EQ(of(GFN_BACKTABOUT).size(), 1u);
}

TEST_F(CursorTest, ScrollMessagesMoveTheRowAndAnswerTheFirstRowOnDisplay) {
  build(100);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL), nullptr);
  control->table->current_row = 0;
  struct Step {
    UINT message;
    LPARAM value;
    int32_t row;                          /* current row afterwards */
    LRESULT answer;                       /* first row on display + 1 */
  };
  const Step steps[] = {
      {GFM_SCROLLPRIORROW, 0, 0, 1},      /* the first row: nothing moves */
      {GFM_SCROLLNEXTROW, 0, 1, 1},
      {GFM_SCROLLNEXTPAGE, 0, 6, 7},      /* the row a page below the view: the view follows */
      {GFM_SCROLLPRIORPAGE, 0, 0, 1},
      {GFM_SCROLLTOROW, 50, 49, 50},
      {GFM_SCROLLTOROW, 0, 0, 1},         /* 0 and below go to the first row */
      {GFM_SCROLLTOROW, 500, 99, 95},     /* past the end: the last row, the view at the bottom */
      {GFM_SCROLLNEXTROW, 0, 99, 95},     /* the last row: nothing moves */
      {GFM_SCROLLHOME, 0, 0, 1},
      {GFM_SCROLLEND, 0, 99, 95},
  };
  for (const Step& s : steps) {
    EXPECT_EQ(send(s.message, 0, s.value), s.answer) << std::hex << s.message << std::dec << " " << s.value;
    EXPECT_EQ(row(), s.row) << std::hex << s.message;
  }
  /* a refused row focus keeps the row and the view */
  answers[GFN_ROWFOCUSCHANGING] = 1;
  EXPECT_EQ(send(GFM_SCROLLHOME), 95);
  EXPECT_EQ(row(), 99);
}

TEST_F(CursorTest, ArrowsFireUpAndDownOutAtTheEdges) {
  build(3);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL), nullptr);
  control->table->current_row = 0;
  press(VK_UP);
  press(VK_DOWN);
  press(VK_DOWN);
  press(VK_DOWN);
  press(VK_HOME, false, true);
  std::vector<int> codes;
  for (const Event& e : events)
    if (e.code == GFN_UPOUT || e.code == GFN_DOWNOUT || e.code == GFN_ROWFOCUSCHANGED) codes.push_back(e.code);
  EXPECT_EQ(codes, (std::vector<int>{GFN_UPOUT, GFN_ROWFOCUSCHANGED, GFN_ROWFOCUSCHANGED, GFN_DOWNOUT,
                                     GFN_ROWFOCUSCHANGED}));
  EXPECT_EQ(row(), 0);
  /* the out events follow their mask bits (second word, 0x4000000 up, 0x10000000 down) */
  gfSetEventFlags(control, 0xFFFFFFFFu, 0xFFFFFFFFu & ~0x14000000u);
  events.clear();
  press(VK_UP);
  press(VK_END, false, true);
  press(VK_DOWN);
  EXPECT_TRUE(of(GFN_UPOUT).empty());
  EXPECT_TRUE(of(GFN_DOWNOUT).empty());
  EXPECT_EQ(row(), 2);
}

/* A split control: opening the split keeps the pixels where they were, each pane scrolls
 * across on its own bar, a split at the right edge or at 1 removes it. */
TEST_F(ScrollTest, TheSplitPanesScrollApart) {
  build(3, scroll_definition(u"", 400));
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | GF_WS_SPLIT), nullptr);
  GFWindowState* state = gfWindowState(control);
  GFLayout* l = layout();
  UpdateWindow(window);
  std::vector<COLORREF> before = pixels();
  gfSetSplitPosition(control, 101);
  ASSERT_EQ(l->split_position, 100);
  EXPECT_EQ(l->right_pane_position, 100 + gfSplitBarWidth());
  UpdateWindow(window);
  std::vector<COLORREF> after = pixels();
  RECT rc;
  GetClientRect(window, &rc);
  int moved = 0;                          /* pixels that changed outside the split bar */
  for (int y = 0; y < rc.bottom; y++)
    for (int x = 0; x < rc.right; x++)
      if ((x < 100 || x >= 100 + gfSplitBarWidth()) && before[(size_t)(y * rc.right + x)] != after[(size_t)(y * rc.right + x)])
        moved++;
  EXPECT_EQ(moved, 0);
  EXPECT_TRUE(IsWindowVisible(state->split_children[GF_CHILD_LEFT_BAR]));
  EXPECT_TRUE(IsWindowVisible(state->split_children[GF_CHILD_RIGHT_BAR]));
  int32_t right_before = l->right_pane_position;
  events.clear();
  send(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), (LPARAM)state->split_children[GF_CHILD_RIGHT_BAR]);
  EXPECT_EQ(l->left_pane_position, 0);
  EXPECT_EQ(l->right_pane_position, right_before + l->line_step);
  send(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), (LPARAM)state->split_children[GF_CHILD_LEFT_BAR]);
  EXPECT_EQ(l->left_pane_position, l->line_step);
  EXPECT_EQ(l->right_pane_position, right_before + l->line_step);
  auto fired = of(GFN_SCROLLHORIZONTAL);
  ASSERT_EQ(fired.size(), 2u);
  EXPECT_EQ(fired[0].w[1], 2);            /* the right pane, then the left */
  EXPECT_EQ(fired[1].w[1], 1);
  std::vector<COLORREF> scrolled = pixels();
  EXPECT_TRUE(scrolled == full_repaint());
  gfSetSplitPosition(control, 1000);      /* past the right edge */
  EXPECT_EQ(l->split_position, 0);
  EXPECT_EQ(state->split_position, 0);
  gfSetSplitPosition(control, 50);
  gfSetSplitPosition(control, 1);
  EXPECT_EQ(l->split_position, 0);
  EXPECT_EQ(l->right_pane_position, 0);
}

}  // namespace
