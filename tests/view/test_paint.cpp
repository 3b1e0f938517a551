/* test_paint.cpp - painting: band fills and transparency, the selection highlight on the
 * screen only, the row pass with group bands and the summary, colours and text colour on a
 * two-colour printer, border drawing, and the font, pen and brush caches (shared, bounded,
 * no GDI object left behind). Probes read pixels of a memory device context. */
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "data/groups.h"
#include "paint_fixture.h"
#include "support/pictures.h"

namespace {

/* One object painted: its name, the evaluation row and its window top. */
struct Painted {
  std::string name;
  // Taken from the paint context, not from the table's cursor, so tests can tell which row a band
  // was evaluated for.
  int32_t row;
  int32_t top;
};
// Shared between the painter, which is a plain function with no access to the fixture, and the
// test bodies. Entries pile up over successive paints within one test and are dropped only in
// SetUp.
std::vector<Painted> painted;

// The object's y may be an expression, so it is evaluated for the row being painted. The context's
// band and y offset must already be set for that band, since both go into the result.
int32_t window_top(GFControl* control, GFPaintContext* paint, GFObject* o) {
  return gfToWindowY(control, paint->band, gfPaintInt(control, paint, o->y) + paint->y_offset, 1);
}

/* A stand-in painter: records the object, selects its font, fills its rectangle with the
 * text colour and draws its border with the border code. */
void record_painter(GFControl* control, GFPaintContext* paint, GFObject* o) {
  // Recorded before anything is drawn, so the list keeps the order in which the engine called the
  // painter.
  painted.push_back({narrow(o->name), paint->row,
                     window_top(control, paint, o)});
  if (GFFontRecord* font = gfObjectFont(o)) gfSelectFont(control, font, paint, 0);
  GFRect r;
  // Only the left and top edges go through the window conversion. The width and height are
  // evaluated and added afterwards, so scrolling moves the rectangle without changing its size.
  r.left = gfToWindowX(control, paint->right_pane, gfPaintInt(control, paint, o->x), 1);
  r.top = window_top(control, paint, o);
  r.right = r.left + gfPaintInt(control, paint, o->width);
  r.bottom = r.top + gfPaintInt(control, paint, o->height);
  // The same painter is installed for texts and columns, so the type must be checked before the
  // cast: only a column object has the fields read below.
  if (o->type == GF_OBJ_COLUMN) {
    auto* c = (GFColumnObject*)o;
    gfSetTextColor(control, (uint32_t)gfPaintInt(control, paint, c->color), paint);
    int border = gfPaintInt(control, paint, c->border);
    // The style was evaluated for this row and is passed in with the object; the rectangle is the
    // column's own, not one widened for the border.
    gfDrawBorder(control, paint, o, &r, border, nullptr);
  }
}

// Fixture that swaps two entries of the engine's global painter table for record_painter. The
// table outlives a test, so each test must hand it back as it found it.
struct PaintTest : PaintSurfaceTest {
  // The whole table as it stood before SetUp changed it. TearDown restores from it, and tests that
  // want the real drawing copy it back themselves.
  GFObjectPainter saved[GF_OBJECT_TYPES];

  void SetUp() override {
    for (int i = 0; i < GF_OBJECT_TYPES; i++) saved[i] = gfObjectPainters[i];
    gfSetObjectPainter(GF_OBJ_TEXT, record_painter);
    gfSetObjectPainter(GF_OBJ_COLUMN, record_painter);
    painted.clear();
    PaintSurfaceTest::SetUp();
  }
  void TearDown() override {
    // Every entry is put back, whatever the test did to the table in between.
    for (int i = 0; i < GF_OBJECT_TYPES; i++) gfObjectPainters[i] = saved[i];
    PaintSurfaceTest::TearDown();
  }
};

/* ---- Bands and rows --------------------------------------------------------------------- */

TEST_F(PaintTest, BandFillsWithTransparentDetailAndSelectionOnScreenOnly) {
  // 536870912 is 0x20000000, the transparent bit alone, so the detail band has no fill of its own.
  compile(fixture(u"detail(height=20 color=\"536870912\")\n"));
  add_rows(3, {1, 2, 3});
  lay_out();
  // Only row 1 is selected; row 0 stays as the comparison that shows the highlight is confined to
  // one row.
  gfRowExtOf(control, 1)->flags |= GF_ROWEXT_SELECTED;
  paint();
  EXPECT_EQ(pixel(200, 10), 0x00FF00u) << "header band filled with its colour";
  // The row's stored position is relative to the detail band, so it needs the conversion to window
  // coordinates before a pixel can be read there.
  int32_t row0 = gfToWindowY(control, control->detail_band, gfRowExtOf(control, 0)->y, 1);
  int32_t row1 = gfToWindowY(control, control->detail_band, gfRowExtOf(control, 1)->y, 1);
  EXPECT_EQ(pixel(200, row0 + 10), MAGENTA) << "a transparent band is left unfilled";
  EXPECT_EQ(pixel(200, row1 + 10), GetSysColor(COLOR_HIGHLIGHT)) << "selected row highlighted";

  printing(true);                         /* band fills and the highlight are screen only */
  paint();
  // The same pixel was green after the first paint, so magenta here means that the surface was
  // reset and the header fill was then left out.
  EXPECT_EQ(pixel(200, 10), MAGENTA);
  EXPECT_EQ(pixel(200, row1 + 10), MAGENTA);
  printing(false);
}

TEST_F(PaintTest, RowPassPaintsGroupHeadersRowsTrailersAndSummaryInOrder) {
  // The group breaks on column 1. Each extra band carries a single text, so one entry in the list
  // stands for one painted band.
  compile(fixture(u"detail(height=20)\n",
                  u"group(level=1 by=(1) header.height=10 trailer.height=6)\n"
                  u"text(band=header.1 name=gh text=\"g\" x=\"0\" y=\"0\" width=\"20\" height=\"8\")\n"
                  u"text(band=trailer.1 name=gt text=\"t\" x=\"0\" y=\"0\" width=\"20\" height=\"4\")\n"
                  u"text(band=summary name=sum text=\"s\" x=\"0\" y=\"0\" width=\"20\" height=\"8\")\n"));
  // The keys form two groups: rows 0 to 1 with key 1, and rows 2 to 4 with key 2.
  add_rows(5, {1, 1, 2, 2, 2});
  lay_out();
  // Read after the layout and before the paint, so the last check concerns the paint alone.
  int32_t eval_row = control->table->current_row;
  paint();
  std::vector<std::string> order;
  for (const Painted& p : painted) order.push_back(p.name + ":" + std::to_string(p.row));
  // A group header is evaluated on the first row of its group and a trailer on the last: the first
  // group gives gh:0 and gt:1, the second gh:2 and gt:4. The summary uses the last row of the
  // buffer, 4.
  std::vector<std::string> expected = {"head:0", "gh:0", "k:0", "k:1", "gt:1", "gh:2", "k:2",
                                       "k:3",    "k:4",  "gt:4", "sum:4"};
  EXPECT_EQ(order, expected);
  // Starts at 2, so the first pair compared is the first group header and the first row; the fixed
  // header band at index 0 takes no part.
  for (size_t i = 2; i < painted.size(); i++)
    EXPECT_GT(painted[i].top, painted[i - 1].top) << "bands stack downwards at " << order[i];
  EXPECT_EQ(control->table->current_row, eval_row) << "the evaluation row is put back";
}

TEST_F(PaintTest, LabelSheetIsPaintedOnceForAllTheRowsItHolds) {
  /* A sheet of 2 x 2 labels is one detail band of replicas bound to four rows: the row pass
   * steps a sheet at a time, so no label is painted over by the next row's sheet. */
  compile(u"release 9; gridform(units=1 processing=2 label.width=100 label.height=50 "
          u"label.rows=2 label.columns=2 label.rows.spacing=4 label.columns.spacing=6 "
          u"label.shape=rectangle label.topdown=no)\n"
          u"header(height=0) detail(height=50)\n"
          u"table(column=(type=long name=k dbname=\"k\"))\n"
          u"column(band=detail name=k id=1 x=\"5\" y=\"5\" width=\"80\" height=\"20\")\n");
  // Seven rows do not fill two sheets of four: the second sheet starts at row 4 and has only rows
  // 4, 5 and 6 to show.
  add_rows(7);
  // Must run before the layout, because it sets rows_per_detail, here 2 x 2 = 4, which is the step
  // between detail bands.
  gfLabelReplicate(control);
  ASSERT_EQ(control->rows_per_detail, 4);
  lay_out();
  paint();
  // A set, since the replicas on one sheet may all record the same pass row.
  std::set<int32_t> steps;
  for (const Painted& p : painted) steps.insert(p.row);
  // Without this the loop below would pass when nothing was painted.
  ASSERT_FALSE(steps.empty());
  for (int32_t row : steps) EXPECT_EQ(row % 4, 0) << "a pass started on row " << row;
}

TEST_F(PaintTest, EmptyBufferPaintsFixedBandsButNoRowsNorSummary) {
  compile(fixture(u"detail(height=20)\n",
                  u"text(band=summary name=sum text=\"s\" x=\"0\" y=\"0\" width=\"20\" height=\"8\")\n"));
  lay_out();
  paint();
  // An assertion that stops the test, because the next line indexes the first entry. The summary
  // text would be a second entry.
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].name, "head");
}

/* ---- The row painted, not the cursor ----------------------------------------------------- */

/* The drawing calls one paint records on the surface. */
std::vector<std::string> drawing_list(HDC dc) {
  // The calls are kept in the order they were made, so comparing two lists compares the drawing
  // sequence as well. The surface goes on collecting until qx_dc_calls_clear, which callers run
  // before the paint they want to examine.
  std::vector<std::string> calls;
  for (int i = 0; i < qx_dc_call_count(dc); i++) calls.push_back(narrow(qx_dc_call(dc, i)));
  return calls;
}

TEST_F(PaintTest, WhatIsDrawnFollowsTheRowPaintedWhereverTheCursorIs) {
  // SetUp installed the recording painters, which never draw text; the check needs the real calls.
  for (int i = 0; i < GF_OBJECT_TYPES; i++) gfObjectPainters[i] = saved[i];  /* the engine's painters */
  // Nearly every property depends on k after the ~t, so a value taken from the cursor's row would
  // change the drawing. For the row with k = 3 the font height is -(7 + 3) = -10, the text colour
  // 180, the compute's y 3 and the box width 30.
  compile(fixture(u"detail(height=24)\n",
                  u"column(band=detail id=2 name=nm x=\"70\" y=\"2\" width=\"60\" height=\"14\" "
                  u"font.face=\"Arial\" font.height=\"-8~t-(7 + k)\" color=\"0~tk * 60\")\n"
                  u"text(band=detail name=tx text=\"x~t'row ' + string(k)\" x=\"140\" y=\"2\" width=\"60\" "
                  u"height=\"14\" visible=\"1~tif(k = 2, 0, 1)\")\n"
                  u"compute(band=detail name=twice expression=\"k * 2\" x=\"200\" y=\"2~tk\" width=\"30\" "
                  u"height=\"14\")\n"
                  u"rectangle(band=detail name=box x=\"0\" y=\"18\" width=\"20~t10 * k\" height=\"4\" "
                  u"brush.hatch=\"6\" brush.color=\"0~tk * 4000\" pen.style=\"5\" pen.width=\"1\" pen.color=\"0\")\n"
                  u"text(band=summary name=last text=\"x~tstring(k)\" x=\"0\" y=\"0\" width=\"60\" height=\"10\")\n"));
  add_rows(4, {1, 2, 3, 4});
  lay_out();
  cursor_elsewhere = false;               /* this test sets the cursor itself */
  std::vector<std::string> first;
  // Covers no current row at all (-1) and each of the four rows in turn.
  for (int32_t cursor : {-1, 0, 1, 2, 3}) {
    SCOPED_TRACE(cursor);
    control->table->current_row = cursor;
    clear_surface();
    // Drops the calls of the previous round; otherwise the list would grow with each cursor
    // position and never compare equal.
    qx_dc_calls_clear(dc);
    paint(dc);
    EXPECT_EQ(control->table->current_row, cursor) << "the paint left the cursor where it was";
    std::vector<std::string> calls = drawing_list(dc);
    // The first round becomes the reference for the other four. An empty reference would not go
    // unnoticed, as the counts after the loop need real calls.
    if (first.empty()) first = calls;
    else EXPECT_EQ(calls, first) << "the same drawing whatever row is current";
  }
  // Counts calls that begin with the given text. The closing quote is part of the prefix, so
  // looking for 4 does not also match 40 or 4 followed by other characters.
  auto drawn = [&](const std::string& text) {
    return std::count_if(first.begin(), first.end(), [&](const std::string& call) {
      return call.rfind("DrawTextW(\"" + text + "\"", 0) == 0;
    });
  };
  EXPECT_EQ(drawn("row 1"), 1);           /* each row's own values */
  EXPECT_EQ(drawn("row 2"), 0) << "hidden on its own row";
  EXPECT_EQ(drawn("row 4"), 1);
  // The third row has k = 3 and the expression is k * 2.
  EXPECT_EQ(drawn("6"), 1) << "the compute of the third row";
  // The three come from the column with k = 4, the compute 2 * 2 on the second row, and string(k)
  // in the summary, which is evaluated on the last row.
  EXPECT_EQ(drawn("4"), 3) << "the fourth row's k, the second row's compute, the summary's last row";
}

TEST_F(PaintTest, CurrentRowFunctionShowsTheCursorsRowOnEveryRow) {
  // The texts are read from the DrawTextW calls, so the real painters must be back in place.
  for (int i = 0; i < GF_OBJECT_TYPES; i++) gfObjectPainters[i] = saved[i];
  compile(fixture(u"detail(height=20)\n",
                  u"compute(band=detail name=cur expression=\"currentrow()\" x=\"140\" y=\"2\" width=\"40\" "
                  u"height=\"14\")\n"));
  // The values 7 to 9 cannot be mistaken for the row numbers 1 to 3 that are counted below.
  add_rows(3, {7, 8, 9});
  lay_out();
  cursor_elsewhere = false;
  // The table counts rows from 0 while currentrow() counts from 1, so this cursor must show as 2.
  control->table->current_row = 1;
  qx_dc_calls_clear(dc);
  paint();
  std::vector<std::string> texts;
  // The prefix DrawTextW(" is 11 characters long, so the text runs from position 11 up to the next
  // quote.
  for (const std::string& call : drawing_list(dc))
    if (call.rfind("DrawTextW(\"", 0) == 0) texts.push_back(call.substr(11, call.find('"', 11) - 11));
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "2"), 3) << "every row shows the current row's number";
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "1"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "3"), 0);
}

TEST_F(PaintTest, SuppressedRepeatsAreLeftOut) {
  compile(fixture(u"detail(height=20)\n", u"sparse(names=\"k\")\n"));
  add_rows(3, {7, 7, 8});
  gfParseSuppressList(control);           /* as the window does when it indexes the objects */
  lay_out();
  paint();
  std::vector<int32_t> rows;
  for (const Painted& p : painted)
    if (p.name == "k") rows.push_back(p.row);
  // Row 0 has nothing above it to repeat, and row 2 changes from 7 to 8, so both are painted.
  EXPECT_EQ(rows, (std::vector<int32_t>{0, 2})) << "row 1 repeats row 0's value";
}

/* ---- Colours ---------------------------------------------------------------------------- */

TEST(PaintColor, ResolvesStoredColourValues) {
  // The top byte chooses how the value is read. Zero means a plain colour; with 0x08 the low bits
  // are an index, where 13 gives the system colour of that number and 128 upwards a fixed palette;
  // the other flags stand for one system colour each.
  struct Case {
    uint32_t value;
    // A COLORREF is laid out as 0x00BBGGRR, so blue is 0xFF0000 and red 0x0000FF.
    COLORREF expected;
  } cases[] = {
      {0x00123456u, 0x123456u},
      {0x08000000u | 128, 0xFF0000u},               /* blue */
      {0x08000000u | 129, 0x0000FFu},               /* red */
      {0x08000000u | 131, 0x800080u},
      {0x08000000u | 200, 0xFFFFFFu},
      {0x08000000u | 13, GetSysColor(COLOR_HIGHLIGHT)},
      {0x20000000u, GetSysColor(COLOR_WINDOW)},     /* transparent alone */
      {0x60000000u, GetSysColor(COLOR_WINDOW)},     /* window and transparent */
      {0x10000000u, GetSysColor(COLOR_APPWORKSPACE)},
      {0x04000000u, GetSysColor(COLOR_BTNFACE)},
      {0x02000000u, GetSysColor(COLOR_WINDOWTEXT)},
  };
  for (const Case& c : cases) EXPECT_EQ(gfResolveColor(c.value), c.expected) << std::hex << c.value;
}

TEST_F(PaintTest, ColouredTextPrintsBlackOnATwoColourPrinterOnly) {
  compile(fixture(u"detail(height=20)\n"));
  printing(true);
  struct Case {
    short color_mode;
    uint32_t value;
    COLORREF expected;
  } cases[] = {
      {DMCOLOR_MONOCHROME, 0x0000FF, 0},          /* red prints black */
      {DMCOLOR_MONOCHROME, 0xFFFFFF, 0xFFFFFF},   /* white stays white */
      {DMCOLOR_COLOR, 0x0000FF, 0x0000FF},        /* a colour printer keeps colours */
  };
  for (const Case& c : cases) {
    DEVMODEW mode{};
    // dmColor counts only when its bit is set in dmFields.
    mode.dmFields = DM_COLOR;
    mode.dmColor = c.color_mode;
    HDC printer = CreateDCW(u"qx", u"printer", nullptr, &mode);
    ASSERT_NE(printer, nullptr);
    GFPaintContext p;
    // The context is set up anew for each printer, since it belongs to the device context it was
    // given.
    gfPaintContextInit(&p, printer, gfTargetOf(control));
    gfSetTextColor(control, c.value, &p);
    EXPECT_EQ(GetTextColor(printer), c.expected) << std::hex << c.value;
    DeleteDC(printer);
  }
  // Set with a monochrome printer, the one case above in which red turned black; now red has to
  // survive.
  control->flags_b |= GF_FB_KEEP_PRINT_COLORS;  /* the control keeps its colours */
  DEVMODEW mode{DM_COLOR, 0, 0, 0, DMCOLOR_MONOCHROME, 0, {}};
  HDC printer = CreateDCW(u"qx", u"printer", nullptr, &mode);
  GFPaintContext p;
  gfPaintContextInit(&p, printer, gfTargetOf(control));
  gfSetTextColor(control, 0x0000FF, &p);
  EXPECT_EQ(GetTextColor(printer), 0x0000FFu);
  DeleteDC(printer);
  printing(false);
}

TEST_F(PaintTest, TransparentColourMakesTheBackgroundTransparentWhateverTheMode) {
  compile(fixture(u"detail(height=20)\n",
                  u"text(band=detail name=opaque text=\"a\" x=\"0\" y=\"0\" width=\"9\" height=\"9\" "
                  u"background.mode=\"2\" background.color=\"255\")\n"
                  u"text(band=detail name=clear text=\"b\" x=\"0\" y=\"0\" width=\"9\" height=\"9\" "
                  u"background.mode=\"2\" background.color=\"536870912\")\n"));
  GFPaintContext p;
  gfPaintContextInit(&p, dc, gfTargetOf(control));
  // The opaque object goes first, so the background is known to have been set to red and opaque
  // before the second call has to switch it to transparent.
  gfApplyBkColor(control, gfObjectBackground(object("opaque")), &p);
  EXPECT_EQ(GetBkMode(dc), OPAQUE);
  EXPECT_EQ(GetBkColor(dc), 0x0000FFu);
  gfApplyBkColor(control, gfObjectBackground(object("clear")), &p);
  EXPECT_EQ(GetBkMode(dc), TRANSPARENT) << "the transparent bit wins over mode 2";
}

/* ---- Borders ---------------------------------------------------------------------------- */

TEST_F(PaintTest, BorderStylesDrawAroundTheRectangle) {
  compile(fixture(u"detail(height=20)\n"));
  // Right and bottom lie just outside the area, which covers x 50 to 99 and y 50 to 79. That is
  // why a box border is looked for at 49 on the left and top but at 100 and 80 on the other sides.
  const GFRect rect = {50, 50, 100, 80};
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  struct Probe {
    int x, y;
    COLORREF color;
  };
  // The probes sit on the middle of an edge, clear of the corners where two sides meet. The
  // magenta ones prove that a style leaves the interior or the other edges untouched.
  struct Case {
    int style;
    std::vector<Probe> probes;
  } cases[] = {
      {GF_BORDER_NONE, {{49, 65, MAGENTA}, {75, 80, MAGENTA}}},
      {GF_BORDER_BOX, {{49, 65, 0}, {75, 49, 0}, {100, 65, 0}, {75, 80, 0}, {75, 65, MAGENTA}}},
      {GF_BORDER_SHADOWBOX, {{49, 65, 0}, {75, 49, 0}, {102, 65, shadow}, {75, 82, shadow}}},
      {GF_BORDER_UNDERLINE, {{75, 80, 0}, {75, 49, MAGENTA}, {49, 65, MAGENTA}}},
      {GF_BORDER_LOWERED, {{75, 48, shadow}, {47, 65, shadow}, {75, 81, highlight}, {101, 65, highlight}}},
      {GF_BORDER_RAISED, {{75, 81, GetSysColor(COLOR_3DDKSHADOW)}, {75, 65, MAGENTA}}},
      {GF_BORDER_RESIZE, {{75, 65, MAGENTA}}},
  };
  for (const Case& c : cases) {
    // Without a fresh surface the pixels of the previous style would satisfy or spoil the next
    // one's probes.
    clear_surface();
    GFPaintContext p;
    gfPaintContextInit(&p, dc, gfTargetOf(control));
    // Counted after the context is set up, so that any difference comes from drawing the border.
    int before = qx_live_gdi_count();
    gfDrawBorder(control, &p, nullptr, &rect, c.style, nullptr);
    EXPECT_EQ(qx_live_gdi_count(), before) << "style " << c.style << " leaves no GDI object";
    for (const Probe& probe : c.probes)
      EXPECT_EQ(pixel(probe.x, probe.y), probe.color)
          << "style " << c.style << " at " << probe.x << "," << probe.y;
  }
  clear_surface();
  GFPaintContext p;
  gfPaintContextInit(&p, dc, gfTargetOf(control));
  // Left equals right, so the width is 0 although the height is 30: one empty dimension is enough
  // for no border.
  const GFRect empty = {50, 50, 50, 80};
  gfDrawBorder(control, &p, nullptr, &empty, GF_BORDER_BOX, nullptr);
  EXPECT_EQ(pixel(49, 65), MAGENTA) << "an empty rectangle gets no border";
}

TEST_F(PaintTest, BevelOfTwoRingsRunsFromOuterToInnerColours) {
  clear_surface();
  // The inner rectangle is one pixel in on each side, which places the second ring directly inside
  // the first.
  const GFRect outer = {10, 10, 40, 40}, inner = {11, 11, 39, 39};
  // The four colours run from the outer top-left to the inner top-left, then the inner
  // bottom-right and last the outer bottom-right. Row 40 is drawn and row 41 is not, so here the
  // bottom edge belongs to the ring.
  gfDraw3DBorder(dc, 1, &outer, &inner, nullptr, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFF00);
  EXPECT_EQ(pixel(20, 10), 0x0000FFu) << "outer top-left ring in c1";
  EXPECT_EQ(pixel(20, 11), 0x00FF00u) << "inner top-left ring in c2";
  EXPECT_EQ(pixel(20, 40), 0xFFFF00u) << "outer bottom-right ring in c4";
  EXPECT_EQ(pixel(20, 39), 0xFF0000u) << "inner bottom-right ring in c3";
  EXPECT_EQ(pixel(20, 41), MAGENTA);
}

TEST_F(PaintTest, FillLeavesTheExcludedRectangleAlone) {
  clear_surface();
  // The probes fall in the corner above and left of the hole, inside it, to its right and below
  // it.
  const GFRect q = {10, 10, 50, 50}, x = {20, 20, 30, 30};
  gfFillRectExcluding(dc, &q, &x, 0x00FF00);
  EXPECT_EQ(pixel(12, 12), 0x00FF00u);
  EXPECT_EQ(pixel(25, 25), MAGENTA);
  EXPECT_EQ(pixel(40, 25), 0x00FF00u);
  EXPECT_EQ(pixel(25, 40), 0x00FF00u);
}

TEST(PaintScale, BorderInsetsFollowThePrintScale) {
  GFControl c{};
  c.screen_xres = c.screen_yres = 100;
  // Paper at 300 dots against a screen at 100 gives a scale of 3.
  GFOutput paper{&gfOutputTargets[GF_TARGET_PAPER], nullptr, 300, 300};
  c.output = &paper;
  GFRect insets;
  // Both input and output: the widths go in as screen pixels and come back scaled. 1 becomes 3,
  // while 0 would stay 0 and is raised to 1.
  int32_t pair[2] = {1, 0};
  gfBorderInsets(&c, gfTargetOf(&c), GF_BORDER_SHADOWBOX, &insets, pair);
  EXPECT_EQ(insets.right, 12);
  EXPECT_EQ(pair[0], 3);
  EXPECT_EQ(pair[1], 1) << "a scaled width is at least 1";
  // The pair may be null when only the insets are wanted.
  gfBorderInsets(&c, gfTargetOf(&c), GF_BORDER_BOX, &insets, nullptr);
  EXPECT_EQ(insets.left, 1);
  gfBorderInsets(&c, gfTargetOf(&c), GF_BORDER_LOWERED, &insets, nullptr);
  // Two screen pixels times 3, matching the lowered border above, which reaches from 50 out to 48
  // on the screen.
  EXPECT_EQ(insets.top, 6);
}

/* ---- Caches ----------------------------------------------------------------------------- */

TEST_F(PaintTest, OneFontCacheEntryPerDistinctFont) {
  compile(fixture(u"detail(height=20)\n",
                  u"column(band=detail id=2 name=nm x=\"70\" y=\"2\" width=\"60\" height=\"14\" "
                  u"font.face=\"Arial\" font.height=\"-10\")\n"
                  u"column(band=detail id=2 name=bold x=\"140\" y=\"2\" width=\"60\" height=\"14\" "
                  u"font.face=\"Arial\" font.height=\"-12\" font.weight=\"700\")\n"));
  add_rows(4, {1, 2, 3, 4});
  lay_out();
  paint();
  GFPaintCaches* caches = gfPaintCachesOf(control);
  EXPECT_EQ(caches->font_count, 3) << "the header text's default font, Arial 10, Arial 12 bold";
  GFFontCacheEntry* k = gfFontEntryOf(gfObjectFont(object("k")));
  // Stops the test before the entry is dereferenced for its line height.
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(k, gfFontEntryOf(gfObjectFont(object("nm")))) << "equal fonts share one entry";
  EXPECT_NE(k, gfFontEntryOf(gfObjectFont(object("bold"))));
  EXPECT_GT(k->line_height, 0);

  // Taken after a paint has filled the caches; a count from before it would include handles made
  // for the first time.
  int gdi = qx_live_gdi_count();
  paint();
  EXPECT_EQ(qx_live_gdi_count(), gdi) << "a second paint reuses every cached handle";
  EXPECT_EQ(caches->font_count, 3);
}

TEST_F(PaintTest, ScrollingWithExpressionFontsKeepsTheCachesBounded) {
  // mod(getrow(), 60) runs from 0 to 59, so the heights run from -6 to -65 and repeat after 60
  // rows. The colour differs on every row too.
  compile(fixture(u"detail(height=20)\n",
                  u"column(band=detail id=2 name=nm x=\"70\" y=\"2\" width=\"60\" height=\"14\" "
                  u"font.face=\"Arial\" font.height=\"-8~t-(6 + mod(getrow(), 60))\" "
                  u"color=\"0~tgetrow() * 4096\")\n"));
  add_rows(600);
  int32_t total = lay_out();
  // -1 means no paint has been measured yet.
  int32_t most_fonts = 0, gdi_after_first = -1;
  // Each step scrolls by two rows of 20, so a few fonts leave the display and a few new ones enter
  // with each paint.
  for (int32_t y = 0; y + 320 < total; y += 40) {
    layout()->first_row_position = y;
    // Has to follow the new scroll position and precede the paint, as it works out which rows are
    // on display.
    gfComputeVisibleRows(control);
    paint();
    GFPaintCaches* caches = gfPaintCachesOf(control);
    if (caches->font_count > most_fonts) most_fonts = caches->font_count;
    if (gdi_after_first < 0) gdi_after_first = qx_live_gdi_count();
  }
  // Last minus first plus 1 is the number of rows on display, and one more is allowed for. The
  // figure comes from the final scroll position and serves as the bound for all of them.
  int32_t shown = control->table->last_row_on_display - control->table->first_row_on_display + 2;
  EXPECT_LE(most_fonts, shown + GF_CACHE_IDLE_KEEP + 1) << "60 distinct fonts, never all held";
  EXPECT_LE(qx_live_gdi_count(), gdi_after_first + GF_CACHE_IDLE_KEEP) << "handles do not pile up";
}

TEST_F(PaintTest, BrushesAndPensComeFromTheirCaches) {
  // r1 and r2 have identical brush and pen settings and must share entries; the third asks for no
  // brush.
  compile(fixture(u"detail(height=20)\n",
                  u"rectangle(band=detail name=r1 x=\"0\" y=\"0\" width=\"9\" height=\"9\" "
                  u"brush.hatch=\"6\" brush.color=\"255\" pen.style=\"0\" pen.width=\"0\" pen.color=\"0\")\n"
                  u"rectangle(band=detail name=r2 x=\"0\" y=\"0\" width=\"9\" height=\"9\" "
                  u"brush.hatch=\"6\" brush.color=\"255\" pen.style=\"0\" pen.width=\"0\" pen.color=\"0\")\n"
                  u"rectangle(band=detail name=none x=\"0\" y=\"0\" width=\"9\" height=\"9\" "
                  u"brush.hatch=\"7\" brush.color=\"255\" pen.style=\"5\" pen.width=\"1\" pen.color=\"0\")\n"));
  GFPaintContext p;
  gfPaintContextInit(&p, dc, gfTargetOf(control));
  // The first selections return what the surface held before, which is needed to restore it at the
  // end.
  HGDIOBJ old_brush = gfSelectBrush(control, gfObjectBrush(object("r1")), &p);
  HGDIOBJ old_pen = gfSelectPen(control, gfObjectPen(object("r1")), &p);
  gfSelectBrush(control, gfObjectBrush(object("r2")), &p);
  gfSelectPen(control, gfObjectPen(object("r2")), &p);
  GFPaintCaches* caches = gfPaintCachesOf(control);
  EXPECT_EQ(caches->brush_count, 1);
  EXPECT_EQ(caches->pen_count, 1);
  LOGPEN pen{};
  // Reads the pen actually selected into the device context, not the object's stored settings.
  GetObjectW(GetCurrentObject(dc, OBJ_PEN), (int)sizeof pen, &pen);
  EXPECT_EQ(pen.lopnWidth.x, 1) << "a pen width of 0 draws 1 pixel wide";

  int gdi = qx_live_gdi_count();
  gfSelectBrush(control, gfObjectBrush(object("none")), &p);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(NULL_BRUSH)) << "kind 7: the stock null brush";
  EXPECT_EQ(qx_live_gdi_count(), gdi) << "and no brush made for it";
  // The cached brush and pen must leave the device context before they are freed, since GDI does
  // not delete an object that is still selected.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
}

TEST_F(PaintTest, ReleaseMarksBindingsForLookupAgain) {
  compile(fixture(u"detail(height=20)\n"));
  add_rows(1, {1});
  lay_out();
  paint();
  GFFontRecord* font = gfObjectFont(object("k"));
  ASSERT_NE(gfFontEntryOf(font), nullptr);
  // 0 after a paint means the font is bound to its cache entry and need not be looked up for each
  // row.
  EXPECT_EQ(font->varies, 0);
  gfReleaseObjectResources(control);
  EXPECT_EQ(font->varies, 1);
  // The object itself is marked as well, so its properties are evaluated again along with the font
  // lookup.
  EXPECT_EQ(object("k")->x->needs_eval, 1);
  paint();
  EXPECT_EQ(font->varies, 0) << "looked up again on the next paint";
  EXPECT_EQ(gfPaintCachesOf(control)->font_count, 2) << "the header text's and the column's";
}

TEST_F(PaintTest, GdiCachesFreeKeepsScreenFontsWhenAsked) {
  compile(fixture(u"detail(height=20)\n"));
  add_rows(1, {1});
  lay_out();
  paint();
  GFFontCacheEntry* entry = gfFontEntryOf(gfObjectFont(object("k")));
  ASSERT_NE(entry->screen_font, nullptr);
  // The second argument chooses whether screen fonts stay: 1 keeps them, 0 drops them. The cache
  // entry outlives both calls, and only its handle is cleared.
  gfFreeGdiCaches(control, 1);
  EXPECT_NE(entry->screen_font, nullptr);
  gfFreeGdiCaches(control, 0);
  EXPECT_EQ(entry->screen_font, nullptr);
  paint();
  EXPECT_NE(entry->screen_font, nullptr) << "made again on the next selection";
}

/* ---- The window paint ------------------------------------------------------------------- */

struct WindowPaintTest : WindowTest {};

TEST_F(WindowPaintTest, WindowPaintGoesThroughTheBandsAndLeavesNoGdiObject) {
  // The fixture comes with a control of its own; it is freed and the pointer cleared before
  // compile puts another in its place.
  gfFree(control);
  control = nullptr;
  compile(u"release 9;\n"
          u"gridform(units=1)\n"
          u"header(height=30 color=\"255\")\n"
          u"detail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\"))\n");
  ASSERT_NE(create(), nullptr);
  UpdateWindow(window);
  EXPECT_EQ(qx_window_pixel(window, 100, 10), 0x0000FFu) << "the header band's fill";
  // Counted after the first paint, so handles that stay in the caches are already included.
  int gdi = qx_live_gdi_count();
  // UpdateWindow paints only when part of the window is invalid, so the second paint needs this.
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  EXPECT_EQ(qx_live_gdi_count(), gdi);
}

}  // namespace

namespace {

TEST_F(WindowPaintTest, AnimationEntriesRestartTheirTimersAfterThePaintAndGoWithTheirRows) {
  ASSERT_NE(create(), nullptr);
  UpdateWindow(window);
  GFObject* column = control->detail_band->first;
  // The last argument says whether a missing entry is added (1) or merely looked up (0, giving -1
  // when there is none). Entries are told apart by object and row.
  int own = gfAnimationSlot(control, column, -1, nullptr, 1);
  EXPECT_EQ(gfAnimationSlot(control, column, -1, nullptr, 1), own) << "found again, not added";
  gfAnimationSlot(control, column, 5000, nullptr, 1);  /* a row far below the display */
  EXPECT_EQ(gfAnimationSlot(control, column, 7, nullptr, 0), -1);
  GFPaintCaches* caches = gfPaintCachesOf(control);
  // The index is used rather than a pointer to the entry, so the access still holds after the
  // array has grown.
  caches->animations[own].frame_delay = 250;
  int timers = qx_timer_count();
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  EXPECT_EQ(caches->animations[own].restart_timer, 0);
  EXPECT_EQ(caches->animations[own].timer_running, 1);
  EXPECT_EQ(gfAnimationSlot(control, column, 5000, nullptr, 0), -1) << "row 5000 is not on display";
  // Only one timer is new: the entry for row 5000 was dropped by the paint and started none.
  EXPECT_EQ(qx_timer_count(), timers + 1) << "timer " << GF_TIMER_ANIMATION + own << " runs";

  // 300 distinct rows exceed the first 256 entries but fit in 512, so the array has to grow
  // exactly once beyond its first block.
  for (int key = 0; key < 300; key++) gfAnimationSlot(control, column, 10000 + key, nullptr, 1);
  EXPECT_EQ(caches->animation_capacity, 512) << "grown by 256 entries at a time";
}

/* An animated picture runs on its window timer: the paint shows a frame and steps the
 * picture to the next one, whose delay (red, green, blue: 50, 100 and 200 ms) runs on the
 * clock before the next paint shows it; round and round. */
TEST_F(WindowPaintTest, AnimatedPictureShowsEachFrameInTurnOnItsTimer) {
  // Declared first because the control will point into it; it has to live as long as the window
  // can paint.
  AnimatedPictures pictures;
  gfFree(control);
  control = nullptr;
  compile(u"release 9;\n"
          u"gridform(units=1)\n"
          u"header(height=30)\n"
          u"detail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\"))\n"
          u"bitmap(band=header name=b filename=\"anim.gif\" x=\"0\" y=\"0\" width=\"20\" height=\"20\")\n");
  // Set before the window exists, so that the first paint can already find the picture.
  control->app = &pictures.app;
  ASSERT_NE(create(), nullptr);
  UpdateWindow(window);
  // The first paint shows red and moves on to green.
  std::vector<COLORREF> seen{qx_window_pixel(window, 5, 5)};
  // Each wait is the delay of the frame about to appear: 100 for green, 200 for blue, 50 for red,
  // then 100 for green again.
  for (DWORD delay : {100, 200, 50, 100}) {
    qx_clock_advance(delay);
    // Advancing the clock makes the timer due; the pump delivers its message and the repaint that
    // follows.
    qx_pump();
    seen.push_back(qx_window_pixel(window, 5, 5));
  }
  const COLORREF red = RGB(255, 0, 0), green = RGB(0, 255, 0), blue = RGB(0, 0, 255);
  EXPECT_EQ(seen, (std::vector<COLORREF>{red, green, blue, red, green}));
  // The window goes while the pictures still exist, as they are destroyed on return. Clearing both
  // pointers leaves the fixture nothing to release a second time.
  DestroyWindow(window);
  window = nullptr;
  control = nullptr;
}

}  // namespace
