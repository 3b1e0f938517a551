/* test_grid.cpp - grid-style columns: the grid column table built from a definition (order
 * by x, hidden columns last, header texts by their centre, placement written back into the
 * definition, the tab order in column order, Describe's list), horizontal scrolling snapped
 * to column edges, the grid lines on the screen (pixel probes), resizing and moving columns
 * by dragging in the header with their events and XOR lines, and the split drag's outline
 * and split box. */
#include "props/props.h"
#include "support/text.h"
#include "view/grid.h"
#include "window_fixture.h"

namespace {

/* Three columns given out of x order, b's width in the TAB form, a hidden compute, header
 * texts over each column and one straddling a's right half; 20-pixel rows under a 20-pixel
 * header. Placed: a at 2 (60 wide), b at 64 (50), c at 116 (40); the compute goes last. */
std::u16string grid_definition(const char16_t* gridform_extra = u"grid.lines=0 grid.columnmove=yes",
                               const std::u16string& detail_extra = u"", int column_width = 0) {
  auto w = [&](int width) { return widen(std::to_string(column_width ? column_width : width)); };
  return std::u16string(u"release 9;\ngridform(units=1 processing=1 ") + gridform_extra +
         u")\n"
         u"header(height=20)\n"
         u"detail(height=20" + detail_extra + u")\n"
         u"table(column=(type=long name=a dbname=\"a\") column=(type=long name=b dbname=\"b\")\n"
         u" column=(type=long name=c dbname=\"c\"))\n"
         u"text(band=header name=b_t text=\"B\" x=\"70\" y=\"2\" width=\"50\" height=\"14\")\n"
         u"text(band=header name=a_t text=\"A\" x=\"5\" y=\"2\" width=\"60\" height=\"14\")\n"
         u"text(band=header name=ab_t text=\"\" x=\"40\" y=\"2\" width=\"40\" height=\"14\")\n"
         u"text(band=header name=c_t text=\"C\" x=\"130\" y=\"2\" width=\"40\" height=\"14\")\n"
         u"column(band=detail id=2 name=b x=\"70\" y=\"2\" width=\"" + w(50) +
         u"~t30 + 20\" height=\"16\" background.mode=\"1\" tabsequence=10)\n"
         u"column(band=detail id=1 name=a x=\"5\" y=\"2\" width=\"" + w(60) +
         u"\" height=\"16\" background.mode=\"1\" tabsequence=30)\n"
         u"column(band=detail id=3 name=c x=\"130\" y=\"2\" width=\"" + w(40) +
         u"\" height=\"16\" background.mode=\"1\" tabsequence=20)\n"
         u"compute(band=detail name=h expression=\"a + 1\" x=\"200\" y=\"2\" width=\"30\" height=\"16\" "
         u"visible=\"0\")\n";
}

struct GridTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    control = nullptr;
  }
  void build(int rows, const std::u16string& text = grid_definition()) {
    compile(text.c_str());
    for (int32_t r = 0; r < rows; r++) EXPECT_GT(gfInsertRowAt(control, 0), 0);
  }
  GFGridColumnTable* table() { return control->grid_columns; }
  std::string names() {
    std::string out;
    for (int i = 0; i < table()->entry_count; i++) out += narrow(table()->entries[i].object->name) + " ";
    return out;
  }
  GFObject* named(const char16_t* name) {
    for (int i = 0; i < table()->entry_count; i++)
      for (auto* o = (GFObject*)vm_list_first(table()->entries[i].objects); o;
           o = (GFObject*)vm_list_next(table()->entries[i].objects))
        if (o->name && narrow(o->name) == narrow(name)) return o;
    return nullptr;
  }
  std::string source(GFAttrValue* a) { return a && a->source ? narrow(a->source) : "?"; }
  COLORREF pixel(int x, int y) {
    HDC dc = GetDC(window);
    COLORREF c = GetPixel(dc, x, y);
    ReleaseDC(window, dc);
    return c;
  }
  void repaint() {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
  }
  void mouse(UINT msg, int x, int y, WPARAM keys = 0) { send(msg, keys, MAKELPARAM(x, y)); }
  void drag(int x1, int y1, int x2, int y2) {
    mouse(WM_LBUTTONDOWN, x1, y1, MK_LBUTTON);
    mouse(WM_MOUSEMOVE, x2, y2, MK_LBUTTON);
    mouse(WM_LBUTTONUP, x2, y2);
  }
  std::vector<int> layout_events() {
    std::vector<int> codes;
    for (const Event& e : events)
      if (e.code == GFN_LAYOUTCHANGED || e.code == GFN_COLUMNSMOVED) codes.push_back(e.code);
    return codes;
  }
};

const COLORREF white = 0xFFFFFF;

TEST_F(GridTest, TheTableOrdersColumnsByXPlacesThemAndRenumbersTheTabOrder) {
  build(0);
  ASSERT_NE(create(), nullptr);
  ASSERT_NE(table(), nullptr);
  EXPECT_EQ(names(), "a b c h ");         /* the hidden compute sorts last */
  EXPECT_EQ(table()->entry_count, 4);
  EXPECT_EQ(table()->column_count, 3);    /* and is not in use */
  struct Placed {
    const char16_t* name;
    const char* x;
    const char* width;
  };
  const Placed placed[] = {
      {u"a", "2", "60"}, {u"b", "64", "50\t30 + 20"}, {u"c", "116", "40"}, {u"h", "158", "30"},
      {u"a_t", "2", "60"}, {u"ab_t", "2", "60"},   /* straddling: the column under its centre */
      {u"b_t", "64", "50"}, {u"c_t", "116", "40"}};
  for (const Placed& p : placed) {
    GFObject* o = named(p.name);
    ASSERT_NE(o, nullptr) << narrow(p.name);
    EXPECT_EQ(source(o->x), p.x) << narrow(p.name);
    EXPECT_EQ(source(o->width), p.width) << narrow(p.name);
  }
  EXPECT_NE(named(u"b")->width->expression, nullptr);   /* the expression part survives */
  EXPECT_EQ(control->widest_extent, 156);
  /* tab order: the column objects in column order, 10, 20, 30 */
  const char* order[] = {"a", "b", "c"};
  for (int i = 0; i < 3; i++) {
    auto* column = (GFColumnObject*)gfTabItemAt(control, i);
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(narrow(column->name), order[i]);
    EXPECT_EQ(column->tab_sequence, 10 * (i + 1));
  }
  WCHAR* answer = gfDescribeRun(control, u"gridform.table.gridcolumns");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(narrow(answer), "1\t2\t3\t" + std::to_string(((GFComputeObject*)named(u"h"))->compute_id));
  vm_mem_free(control->heap, answer);
}

/* Positions and widths may be any 32-bit value: a header text far to the right, whose
 * centre lies beyond the 32-bit range, falls under the last column. */
TEST_F(GridTest, AHeaderTextBeyondTheIntegerRangeFallsUnderTheLastColumn) {
  build(0, grid_definition() +
               u"text(band=header name=far_t text=\"F\" x=\"2000000000\" y=\"2\" width=\"2000000000\" height=\"14\")\n");
  ASSERT_NE(create(), nullptr);
  ASSERT_NE(table(), nullptr);
  GFGridColumn& last = table()->entries[table()->entry_count - 1];
  bool found = false;
  for (auto* o = (GFObject*)vm_list_first(last.objects); o; o = (GFObject*)vm_list_next(last.objects))
    found |= o->name && narrow(o->name) == "far_t";
  EXPECT_TRUE(found);
}

/* After a change of the definition: a re-sort takes the new x order, a rebuild starts over
 * from the objects as they stand. */
TEST_F(GridTest, AResortFollowsTheNewXAndARebuildStartsOver) {
  build(0);
  ASSERT_NE(create(), nullptr);
  GFAttrValue* x = named(u"b")->x;
  x->int_constant = x->int_cache = 300;
  gfSpreadSheetResortColumns(control);
  EXPECT_EQ(names(), "a c b h ");
  EXPECT_EQ(source(named(u"b")->x), "106");
  EXPECT_EQ(source(named(u"b_t")->x), "106");   /* its header text moved along */
  x = named(u"a")->x;
  x->int_constant = x->int_cache = 400;
  gfSpreadSheetRebuild(control);
  EXPECT_EQ(names(), "c b a h ");
  EXPECT_EQ(source(named(u"a")->x), "96");   /* after c (40) and b (50) */
}

TEST_F(GridTest, DescribeAnswersAQuestionMarkWithoutAGrid) {
  compile(two_columns);
  WCHAR* answer = gfDescribeRun(control, u"gridform.table.gridcolumns");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(narrow(answer), "?");
  vm_mem_free(control->heap, answer);
  EXPECT_EQ(control->grid_columns, nullptr);
}

/* The columns with a cell in rows 0 .. 1 that meets a rectangle (layout pixels): b alone
 * for 70..80, a and b across the gap, nothing below the rows. */
TEST_F(GridTest, ColumnsInARectangleAreThoseWhoseCellsMeetIt) {
  build(3);
  ASSERT_NE(create(), nullptr);
  struct Case {
    GFRect rect;
    const char* columns;
  };
  const Case cases[] = {{{70, 5, 80, 10}, "b "}, {{50, 5, 66, 30}, "a b "}, {{5, 45, 200, 60}, ""}};
  for (const Case& c : cases) {
    VmList* list = nullptr;
    gfGridColumnsInRect(control, &c.rect, &list, 0, 1);
    std::string found;
    for (auto* o = list ? (GFObject*)vm_list_first(list) : nullptr; o; o = (GFObject*)vm_list_next(list))
      found += narrow(o->name) + " ";
    EXPECT_EQ(found, c.columns) << c.rect.left << ".." << c.rect.right;
    if (list) vm_list_destroy(list);
  }
}

/* Columns at 2 (80 wide), 84 (b: its expression makes 50), 136, 218 and 300 (80 each) in a
 * 200-pixel pane with a 25-pixel line step. */
TEST_F(GridTest, HorizontalStepsSnapToColumnEdges) {
  std::u16string text = grid_definition(u"grid.lines=0", u"", 80);
  text += u"column(band=detail id=1 name=d x=\"300\" y=\"2\" width=\"80\" height=\"16\")\n"
          u"column(band=detail id=2 name=e x=\"400\" y=\"2\" width=\"80\" height=\"16\")\n";
  build(3, text);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE, 200, 150), nullptr);
  GFLayout* l = gfLayoutOf(control);
  ASSERT_EQ(l->left_pane_width, 200);
  ASSERT_EQ(l->line_step, 25);
  struct Case {
    int code;
    int32_t position;                     /* pane position before */
    int32_t delta;                        /* the snapped delta (default 25) */
  };
  const Case cases[] = {
      {SB_LINERIGHT, 40, 42},             /* b's edge is near: exactly to 84 - 2 */
      {SB_LINERIGHT, 0, 25},              /* b's edge is far: an ordinary line step */
      {SB_LINELEFT, 100, -18},            /* back to b's edge */
      {SB_LINELEFT, 82, 25},              /* a's edge lies further than two lines: the default */
      {SB_LINELEFT, 0, 0},
      {SB_PAGERIGHT, 0, 134},             /* c is cut by the right edge: it comes to the left */
      {SB_PAGELEFT, 134, -134},
      {SB_LEFT, 90, -90},
      {SB_RIGHT, 0, 380 - 200 + 2},
  };
  for (const Case& c : cases) {
    l->left_pane_position = c.position;
    EXPECT_EQ(gfGridHScroll(control, c.code, 0, 25), c.delta) << "code " << c.code << " at " << c.position;
  }
  /* through the window's bar: a line right from 40 lands on b's left edge less the gap */
  l->left_pane_position = 40;
  send(WM_HSCROLL, MAKEWPARAM(SB_LINERIGHT, 0), 0);
  EXPECT_EQ(l->left_pane_position, 82);
}

/* Lines: a's right edge at 62, b's at 114, c's at 156; row 0 from 21 to 41 (line at 40);
 * the header line at 20. */
TEST_F(GridTest, GridLinesFollowTheModeAndTheBackground) {
  COLORREF face = GetSysColor(COLOR_BTNFACE), shadow = GetSysColor(COLOR_BTNSHADOW);
  struct Case {
    const char16_t* gridform;
    bool face_background;
    COLORREF line;                        /* colour at the probes; white: no line */
  };
  const Case cases[] = {
      {u"grid.lines=0", false, face},
      {u"grid.lines=2", false, face},     /* the screen only */
      {u"grid.lines=1", false, white},    /* never */
      {u"grid.lines=3", false, white},    /* paper only */
      {u"grid.lines=0", true, shadow},    /* a button-face background takes the shadow colour */
  };
  for (const Case& c : cases) {
    std::u16string detail = c.face_background ? u" color=\"" + widen(std::to_string(face)) + u"\"" : u"";
    build(3, grid_definition(c.gridform, detail));
    ASSERT_NE(create(), nullptr);
    repaint();
    COLORREF empty = c.face_background ? face : white;
    COLORREF expected = c.line == white ? empty : c.line;
    const POINT probes[] = {{62, 35}, {114, 35}, {156, 70}, {62, 10}, {30, 40}, {90, 60}, {30, 20}};
    for (POINT p : probes)
      EXPECT_EQ(pixel(p.x, p.y), expected) << narrow(c.gridform) << " at " << p.x << "," << p.y;
    EXPECT_EQ(pixel(63, 35), empty) << narrow(c.gridform);        /* inside the gap, beside the line */
    EXPECT_EQ(pixel(190, 40), empty) << narrow(c.gridform);       /* right of the last column */
    DestroyWindow(window);
    window = nullptr;
    control = nullptr;
  }
}

/* With a's repeats suppressed, the line under row 0 leaves a's cell open (rows 0 and 1 both
 * show 7 there) and closes b's; under row 1 (7, then 8) both close. */
TEST_F(GridTest, SuppressedRepeatsMergeTheirCellsDownwards) {
  std::u16string text = grid_definition() + u"sparse(names=\"a\")\n";
  compile(text.c_str());
  for (int32_t value : {7, 7, 8}) {
    int32_t row = gfInsertRowAt(control, 0) - 1;
    auto* item = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
    *item = value;
    ASSERT_EQ(gfRowChangeValue(control, row, 1, item), 0);
  }
  ASSERT_NE(create(), nullptr);
  repaint();
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(pixel(30, 40), white);
  EXPECT_EQ(pixel(90, 40), face);
  EXPECT_EQ(pixel(30, 60), face);
  EXPECT_EQ(pixel(90, 60), face);
}

/* Crosstab style: a, b and c at 2, 64 and 116; rows 7/1/5, 7/2/5, 8/2/5 grouped by b, so a
 * 10-pixel trailer with a total under a follows row 0 (line at 40, trailer line at 50). The
 * group boundary does not end a suppressed cell here: a and c repeat into row 1, and only
 * a, which has a total in the trailer, is closed under row 0. Through the header, the line
 * after the row column a runs although its text equals b's; b and c ("2024" both) merge. */
TEST_F(GridTest, CrosstabCellsCloseAtGroupTotalsAndRowColumnsKeepTheirHeaderLines) {
  compile(u"release 9;\ngridform(units=1 processing=4 grid.lines=0)\n"
          u"header(height=20)\ndetail(height=20)\n"
          u"table(column=(type=long name=a dbname=\"a\") column=(type=long name=b dbname=\"b\")\n"
          u" column=(type=long name=c dbname=\"c\"))\n"
          u"text(band=header name=a_t text=\"2024\" x=\"5\" y=\"2\" width=\"60\" height=\"14\")\n"
          u"text(band=header name=b_t text=\"2024\" x=\"70\" y=\"2\" width=\"50\" height=\"14\")\n"
          u"text(band=header name=c_t text=\"2024\" x=\"130\" y=\"2\" width=\"40\" height=\"14\")\n"
          u"column(band=detail id=1 name=a x=\"5\" y=\"2\" width=\"60\" height=\"16\" background.mode=\"1\")\n"
          u"column(band=detail id=2 name=b x=\"70\" y=\"2\" width=\"50\" height=\"16\" background.mode=\"1\")\n"
          u"column(band=detail id=3 name=c x=\"130\" y=\"2\" width=\"40\" height=\"16\" background.mode=\"1\")\n"
          u"group(level=1 by=(\"b\") header.height=0 trailer.height=10)\n"
          u"text(band=trailer.1 name=total text=\"T\" x=\"5\" y=\"0\" width=\"60\" height=\"8\")\n"
          u"sparse(names=\"a\tc\")\n"
          u"crosstab(band=foreground columns=\"b\" rows=\"a\" values=\"sum(c for crosstab)\" crosstabonly=yes)\n");
  const int32_t rows[3][3] = {{7, 1, 5}, {7, 2, 5}, {8, 2, 5}};
  for (const auto& values : rows) {
    int32_t row = gfInsertRowAt(control, 0) - 1;
    for (int16_t column = 1; column <= 3; column++) {
      auto* item = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
      *item = values[column - 1];
      ASSERT_EQ(gfRowChangeValue(control, row, column, item), 0);
    }
  }
  ASSERT_NE(create(), nullptr);
  repaint();
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(pixel(30, 40), face) << "a closes where its total begins";
  EXPECT_EQ(pixel(90, 40), face) << "b changes";
  EXPECT_EQ(pixel(136, 40), white) << "c runs on: no total under it";
  EXPECT_EQ(pixel(136, 50), face) << "the trailer's own line";
  EXPECT_EQ(pixel(62, 10), face) << "the row column's line runs through the header";
  EXPECT_EQ(pixel(114, 10), white) << "equal data headers merge";
  EXPECT_EQ(pixel(156, 10), face) << "the last column's line";
}

TEST_F(GridTest, TheRowFocusRectangleGoesOverTheLinesAndTheCellFillsItsColumn) {
  /* without cell selection, whose presses keep 3 pixels off the row's edges */
  build(3, grid_definition(u"grid.lines=0 grid.columnmove=yes selected.mouse=no"));
  ASSERT_NE(create(), nullptr);
  control->table->current_row = 0;
  SetFocus(window);
  repaint();
  /* the focus frame inverts every other pixel of row 0's bottom line, after the lines */
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_NE(pixel(30, 40) == face, pixel(31, 40) == face);
  /* below the column object, inside its grid cell: taken once the layout was changed */
  int32_t row = -1;
  int16_t item = -1;
  EXPECT_EQ(gfCellAtPoint(control, 100, 39, &row, &item), 0);
  control->state |= GF_ST_SYNTAX_MODIFIED;
  EXPECT_EQ(gfCellAtPoint(control, 100, 39, &row, &item), 1);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(item, 1);                     /* b */
}

TEST_F(GridTest, DraggingABorderResizesTheColumnShiftsTheOthersAndFiresItsEvents) {
  build(3);
  ASSERT_NE(create(), nullptr);
  UpdateWindow(window);
  events.clear();
  /* the resize line inverts the screen while the button is held */
  mouse(WM_LBUTTONDOWN, 62, 10, MK_LBUTTON);
  mouse(WM_MOUSEMOVE, 82, 10, MK_LBUTTON);
  EXPECT_EQ(pixel(82, 100), 0u);
  mouse(WM_LBUTTONUP, 82, 10);
  EXPECT_EQ(pixel(82, 100), white);
  EXPECT_EQ(layout_events(), (std::vector<int>{GFN_LAYOUTCHANGED, GFN_COLUMNSMOVED}));
  EXPECT_EQ(source(named(u"a")->width), "80");
  EXPECT_EQ(source(named(u"a_t")->width), "80");   /* the header text over it follows */
  EXPECT_EQ(source(named(u"b")->x), "84");
  EXPECT_EQ(source(named(u"c")->x), "136");
  EXPECT_EQ(source(named(u"c_t")->x), "136");
  EXPECT_NE(control->state & GF_ST_SYNTAX_MODIFIED, 0u);
  EXPECT_EQ(pixel(82, 35), GetSysColor(COLOR_BTNFACE));   /* a's line moved with its border */
  EXPECT_EQ(pixel(62, 35), white);

  /* a user's width replaces b's expression by a plain constant */
  drag(134, 10, 144, 10);
  EXPECT_EQ(source(named(u"b")->width), "60");
  EXPECT_EQ(named(u"b")->width->expression, nullptr);

  /* dragged left of its own left edge, b collapses: c closes up by its width and the gap */
  drag(144, 10, 40, 10);
  EXPECT_EQ(source(named(u"b")->width), "0");
  EXPECT_EQ(source(named(u"c")->x), "84");
  /* just right of a's border the collapsed column is found again and pulled open */
  gfGridColumnHitTest(control, 84, 10);
  EXPECT_EQ(table()->hit_column, 1);
  /* Tab passes over the collapsed column */
  control->table->current_row = 0;
  control->table->current_column = 0;
  gfKeyNavigate(control, VK_TAB, 0, 0, 0, 0);
  EXPECT_EQ(narrow(gfTabItemAt(control, control->table->current_column)->name), "c");
  drag(84, 10, 104, 10);
  EXPECT_EQ(source(named(u"b")->width), "20");
  /* outside the header nothing starts */
  events.clear();
  drag(82, 60, 120, 60);
  EXPECT_TRUE(layout_events().empty());
}

/* Narrowing a column whose text sets the height of autosized rows makes them taller: the
 * view stays on the row it showed first. */
TEST_F(GridTest, RowsMadeTallerByAResizeKeepTheFirstRowOnDisplay) {
  compile(u"release 9;\ngridform(units=1 processing=1 grid.lines=0)\n"
          u"header(height=20)\ndetail(height=20 height.autosize=yes)\n"
          u"table(column=(type=char(60) name=a dbname=\"a\"))\n"
          u"text(band=header name=a_t text=\"A\" x=\"2\" y=\"2\" width=\"150\" height=\"14\")\n"
          u"column(band=detail id=1 name=a x=\"2\" y=\"2\" width=\"150\" height=\"16\" height.autosize=yes)\n");
  for (int i = 0; i < 20; i++) {
    int32_t row = gfInsertRowAt(control, 0) - 1;
    ASSERT_EQ(gfRowChangeValue(control, row, 1, vm_mem_strdup(control->heap, u"many words wrap here", 0)), 0);
  }
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, 240, 150), nullptr);
  send(WM_VSCROLL, MAKEWPARAM(GF_SCROLL_ABSOLUTE, 5 * 20), 0);
  ASSERT_EQ(control->table->first_row_on_display, 5);
  int32_t before = gfRowExtOf(control, 5)->height;
  drag(152, 10, 42, 10);                  /* a 40-pixel column: the text wraps */
  ASSERT_GT(gfRowExtOf(control, 5)->height, before);
  EXPECT_EQ(control->table->first_row_on_display, 5);
  EXPECT_EQ(gfLayoutOf(control)->first_row_position, gfRowExtOf(control, 5)->y);
}

TEST_F(GridTest, DraggingAHeaderMovesTheColumn) {
  build(3);
  ASSERT_NE(create(), nullptr);
  repaint();
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  EXPECT_EQ(pixel(114, 35), face);
  EXPECT_EQ(pixel(104, 35), white);
  events.clear();
  drag(80, 10, 85, 10);                   /* dropped on its own place: nothing */
  EXPECT_TRUE(layout_events().empty());
  EXPECT_EQ(names(), "a b c h ");
  drag(80, 10, 200, 10);                  /* past the last column in use */
  EXPECT_EQ(layout_events(), (std::vector<int>{GFN_LAYOUTCHANGED}));
  EXPECT_EQ(names(), "a c b h ");
  EXPECT_EQ(source(named(u"c")->x), "64");
  EXPECT_EQ(source(named(u"b")->x), "106");
  EXPECT_EQ(source(named(u"b_t")->x), "106");
  /* the lines moved with the columns: c ends at 104 now, nothing ends at 114, inside b,
   * which the press selected (white on black) */
  EXPECT_EQ(pixel(104, 35), face);
  EXPECT_EQ(pixel(114, 35), 0u);
  /* the tab order follows the new order */
  EXPECT_EQ(narrow(gfTabItemAt(control, 1)->name), "c");
  control->table->current_row = 0;
  control->table->current_column = 0;
  gfKeyNavigate(control, VK_TAB, 0, 0, 0, 0);
  EXPECT_EQ(narrow(gfTabItemAt(control, control->table->current_column)->name), "c");
}

/* In a split control the drag line is read in the pane where it is: the right pane scrolled
 * to 153 shows c's right edge (156) at 103 + 156 - 153 = 106. */
/* Pressing a header that may move its column selects the whole column: alone, added with
 * Ctrl, and with Shift every column from the first range's anchor column on, that range
 * taking every row first. Ranges over the same rows merge. */
TEST_F(GridTest, PressingAHeaderSelectsTheWholeColumn) {
  build(3);
  ASSERT_NE(create(), nullptr);
  auto press = [&](int x, int key) {
    if (key) qx_set_key_state(key, TRUE, FALSE);
    mouse(WM_LBUTTONDOWN, x, 10, MK_LBUTTON);
    mouse(WM_LBUTTONUP, x, 10);
    if (key) qx_set_key_state(key, FALSE, FALSE);
    WCHAR* text = gfSelectionText(control);
    std::string out = narrow(text);
    vm_mem_free(control->heap, text);
    return out;
  };
  EXPECT_EQ(press(90, 0), "1/3/b");
  EXPECT_EQ(press(136, VK_CONTROL), "1/3/b/c");
  EXPECT_EQ(press(30, 0), "1/3/a");
  EXPECT_EQ(press(136, VK_SHIFT), "1/3/a/b/c");
  ASSERT_EQ(gfSelectionParse(control, u"1/2/b"), 1);
  EXPECT_EQ(press(30, VK_SHIFT), "1/3/a/b") << "the first range takes every row";
  EXPECT_EQ(names(), "a b c h ") << "a press moves nothing";
}

/* A press in a grid row right of the last column hits no column: it answers 1 and nothing
 * follows (the current cell and the selection stay); a press on a column's cell answers 0
 * and makes it current. */
TEST_F(GridTest, APressInARowPastTheLastColumnAnswersOneAndChangesNothing) {
  build(3);
  ASSERT_NE(create(), nullptr);
  auto press = [&](int x, int y) {
    LRESULT answer = send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    mouse(WM_LBUTTONUP, x, y);
    return answer;
  };
  EXPECT_EQ(press(30, 50), 0);
  EXPECT_EQ(control->table->current_row, 1);
  ASSERT_EQ(gfSelectionParse(control, u"1/2/b"), 1);
  EXPECT_EQ(press(180, 30), 1);
  EXPECT_EQ(control->table->current_row, 1);
  WCHAR* text = gfSelectionText(control);
  EXPECT_EQ(narrow(text), "1/2/b") << "the selection stays";
  vm_mem_free(control->heap, text);
  EXPECT_EQ(press(180, 10), 0) << "past the columns in the header is no row";
}

TEST_F(GridTest, ADragInTheRightPaneResizesByThatPanesPositions) {
  build(3);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | GF_WS_SPLIT), nullptr);
  gfSetSplitPosition(control, 101);
  GFLayout* l = gfLayoutOf(control);
  ASSERT_EQ(l->split_position + gfSplitBarWidth(), 103);
  l->right_pane_position = 153;
  drag(106, 10, 126, 10);
  EXPECT_EQ(source(named(u"c")->width), "60");
  EXPECT_EQ(source(named(u"a")->width), "60");
  EXPECT_EQ(source(named(u"b")->width), "50\t30 + 20");
}

TEST_F(GridTest, ColumnsStayInPlaceWhenMovesAreNotAllowed) {
  build(3, grid_definition(u"grid.lines=0 grid.columnmove=no"));
  ASSERT_NE(create(), nullptr);
  drag(80, 10, 200, 10);
  EXPECT_EQ(names(), "a b c h ");
  EXPECT_TRUE(layout_events().empty());
}

TEST_F(GridTest, TheSplitDragOutlineLeavesNothingBehindAndTheSplitBoxIsHit) {
  build(3, grid_definition(u"grid.lines=1", u"", 150));
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | GF_WS_SPLIT), nullptr);
  repaint();
  EXPECT_EQ(pixel(100, 120), white);
  gfSplitDragLine(control, 100, 0);
  EXPECT_EQ(pixel(100, 120), 0x808080u);  /* grey mixed NOT-XOR over white */
  gfSplitDragLine(control, 140, 0);       /* the old outline goes, the new one shows */
  EXPECT_EQ(pixel(100, 120), white);
  EXPECT_EQ(pixel(140, 120), 0x808080u);
  gfSplitDragLine(control, 0, 1);
  EXPECT_EQ(pixel(140, 120), white);

  GFWindowState* state = gfWindowState(control);
  RECT box;
  ASSERT_TRUE(GetWindowRect(state->split_children[GF_CHILD_SPLIT_BAR], &box));
  POINT inside = {box.left + 1, box.top + 2};   /* the box less its outer columns */
  ScreenToClient(window, &inside);
  EXPECT_EQ(gfSplitBoxHit(control, inside.x, inside.y), 1);
  EXPECT_EQ(gfSplitBoxHit(control, inside.x - 1, inside.y), 0);
  EXPECT_EQ(gfSplitBoxHit(control, inside.x + 1, inside.y), 0);
  EXPECT_EQ(gfSplitBoxHit(control, inside.x, inside.y - 10), 0);
  /* pressing on the box starts a split drag that ends where the button comes up */
  drag(inside.x, inside.y, 120, 50);
  EXPECT_EQ(gfLayoutOf(control)->split_position, 119);
}

}  // namespace
