/* test_geometry.cpp - layout to window coordinates, band layout (header stacking, footer,
 * the detail area in whole rows), band regions, object rectangles and heights, text
 * extents, and the slide rules on compiled definitions. */
#include "layout_fixture.h"

namespace {

// Builds a definition with three header bands of 10 pixels, a 20-pixel footer and two columns, a
// number and a 40-character text. gridform_extra lands inside the gridform parentheses, while
// detail replaces the whole detail statement. Tests append object statements to the result, and
// the slide tests fill column 2, the text column.
std::u16string bands(const char16_t* gridform_extra = u"", const char16_t* detail = u"detail(height=20)") {
  return std::u16string(u"release 9; gridform(units=1 ") + gridform_extra + u")\n" +
         u"header(height=10) header[2](height=10) header[3](height=10) footer(height=20)\n" + detail +
         u"\ntable(column=(type=long name=id dbname=\"id\") column=(type=char(40) name=nm dbname=\"nm\"))\n";
}

/* ---- Layout to window coordinates ------------------------------------------------------------ */

TEST_F(LayoutTest, WindowCoordinatesFollowPanesScrollingAndPageOffsets) {
  compile(bands());
  lay_out();
  GFLayout* l = layout();
  // The positions are written by hand after the layout pass, so each expected number below can be
  // traced from these five values and the bar width.
  l->split_position = 100;
  l->left_pane_position = 30;
  l->right_pane_position = 50;
  l->first_row_position = 40;
  l->pixel_offset = 5;
  int32_t bar = gfSplitBarWidth();
  struct Case {
    int right_pane;
    int32_t x;
    int clamp;
    int32_t expect;
  };
  // The left pane subtracts its own scroll position: 10 - 30 = -20. The right pane starts after
  // the split and the bar and subtracts 50 instead. With clamping, -40000 - 30 = -40030 stops at
  // -32767 and 39970 at 32767; without it the sum is returned unchanged.
  for (const Case& c : {Case{0, 10, 0, -20}, Case{1, 10, 0, 100 + bar + 10 - 50},
                        Case{0, -40000, 1, -32767}, Case{0, -40000, 0, -40030},
                        Case{0, 40000, 1, 32767}}) {
    SCOPED_TRACE(c.x);
    EXPECT_EQ(gfToWindowX(control, c.right_pane, c.x, c.clamp), c.expect);
  }
  /* a header band ignores every vertical scroll position; the detail band follows them */
  GFBand* second = control->header_band->next;
  // The second header starts at 11, so y 3 gives 14 although the rows are scrolled by 45.
  EXPECT_EQ(gfToWindowY(control, second, 3, 0), 11 + 3);
  // The detail band starts at 33 and loses the first row position and the pixel offset together,
  // 40 + 5, which gives -9.
  EXPECT_EQ(gfToWindowY(control, control->detail_band, 3, 0), 33 + 3 - 45);
  l->page_top_offset = 7;
  l->page_origin_y = 2;
  // Page offsets move header bands too: the top offset is subtracted and the origin added, so 14
  // becomes 9.
  EXPECT_EQ(gfToWindowY(control, second, 3, 0), 11 + 3 - 7 + 2);
  EXPECT_EQ(gfToWindowY(control, control->detail_band, -40000, 1), -32767);
}

/* ---- Band layout -------------------------------------------------------------------------------- */

TEST_F(LayoutTest, HeaderBandsStackWithOnePixelBetweenThem) {
  compile(bands());
  lay_out(240, 320);
  // Each top is the previous bottom plus one: 10 pixels of band, one of separation, so 0, 11, 22.
  int32_t expect[][2] = {{0, 10}, {11, 21}, {22, 32}};
  int i = 0;
  for (GFBand* b = control->header_band; b; b = b->next, i++) {
    EXPECT_EQ(b->top, expect[i][0]);
    EXPECT_EQ(b->bottom, expect[i][1]);
    EXPECT_EQ(b->right, 240);
  }
  // Without this count a chain that ended early would pass the loop unnoticed.
  EXPECT_EQ(i, 3);
  // Three bands of 10 + 1 pixels put the rows at 33. The footer is placed from the other end: 320
  // - 20 = 300.
  EXPECT_EQ(control->detail_band->top, 33);
  EXPECT_EQ(control->footer_band->top, 300);
  // List heights include the separating pixel of each band: 33 for the chain, 22 for the two bands
  // before the third or after the first.
  EXPECT_EQ(gfBandListHeight(control, gfTargetOf(control), control->header_band), 33);
  EXPECT_EQ(gfBandListHeightBefore(control, gfTargetOf(control), control->header_band, control->header_band->next->next), 22);
  EXPECT_EQ(gfBandListHeightAfter(control, gfTargetOf(control), control->header_band, control->header_band), 22);
  // The detail band is not a member of the header chain, and the answer is then 0 rather than an
  // error.
  EXPECT_EQ(gfBandListHeightAfter(control, gfTargetOf(control), control->header_band, control->detail_band), 0);
  EXPECT_TRUE(gfIsHeaderBand(control, control->header_band->next));
  EXPECT_FALSE(gfIsHeaderBand(control, control->detail_band));
  EXPECT_EQ(layout()->line_step, 30);
}

// The height left for rows is cut to a multiple of the row height if every row has the same
// height: 95 becomes 4 * 20 = 80. Autosized rows and groups keep the full 95. With three headers
// and a 40-pixel window, 40 - 33 leaves 7, which is less than one row and is kept. The footer
// would start at 40 - 20 = 20 there, so it is held at 33, below the headers.
TEST_F(LayoutTest, DetailAreaIsRoundedToWholeRowsOnlyWhenRowsAreUniform) {
  struct Case {
    const char* name;
    std::u16string text;
    int height;
    int32_t area;
    int32_t footer_top;
  };
  /* without a header statement the header chain is one band of height 0: the detail band
   * starts below its separating pixel, so 96 pixels leave 95 for rows */
  const char16_t* no_bands = u"release 9; gridform(units=1)\n";
  const char16_t* table = u"\ntable(column=(type=long name=id dbname=\"id\"))\n";
  Case cases[] = {
      {"95 pixels, rows of 20", std::u16string(no_bands) + u"detail(height=20)" + table, 96, 80, 96},
      {"autosize rows", std::u16string(no_bands) + u"detail(height=20 height.autosize=yes)" + table, 96, 95, 96},
      {"groups", std::u16string(no_bands) + u"detail(height=20)" + table + u"group(level=1 by=(1))", 96, 95, 96},
      {"window shorter than the headers", bands(), 20, 20, 33},
      {"footer never over the headers", bands(), 40, 7, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    compile(c.text);
    gfLayoutBands(control, 240, c.height);
    EXPECT_EQ(layout()->detail_area_height, c.area);
    // A footer band is expected even from the definitions that have no footer statement; the next
    // line dereferences it.
    ASSERT_NE(control->footer_band, nullptr);
    EXPECT_EQ(control->footer_band->top, c.footer_top);
  }
}

TEST_F(LayoutTest, BandRegionsAreMadePerPaneAndFreedOnce) {
  compile(bands());
  // The split has to be set before the bands are laid out and their regions built, as the right
  // pane's region starts from it.
  layout()->split_position = 120;
  gfLayoutBands(control, 240, 320);
  gfBuildBandRegions(control);
  RECT box;
  ASSERT_NE(control->detail_band->regions[0], nullptr);
  GetRgnBox(control->detail_band->regions[0], &box);
  EXPECT_EQ(box.left, 0);
  // One pixel above the band's top of 33: the region takes in the separating pixel. The right
  // pane's region likewise starts one pixel before the end of the split bar.
  EXPECT_EQ(box.top, 32);
  EXPECT_EQ(box.right, 120);
  ASSERT_NE(control->detail_band->regions[1], nullptr);
  GetRgnBox(control->detail_band->regions[1], &box);
  EXPECT_EQ(box.left, 120 + gfSplitBarWidth() - 1);
  gfBuildBandRegions(control);             /* rebuilt: the old ones are deleted first */
  gfFreeBandRegions(control);
  // A second call must find cleared pointers, otherwise the same region handles would be deleted
  // twice.
  gfFreeBandRegions(control);
  for (GFBand* b = control->header_band; b; b = b->next) EXPECT_EQ(b->regions[0], nullptr);
  EXPECT_EQ(control->detail_band->regions[1], nullptr);
}

/* ---- Objects ----------------------------------------------------------------------------------- */

TEST_F(LayoutTest, ObjectRectanglesByType) {
  compile(bands() +
          u"line(band=header name=ln x1=\"50\" y1=\"40\" x2=\"10\" y2=\"20\")\n"
          u"text(band=detail name=tx text=\"a\" x=\"5\" y=\"3\" width=\"30\" height=\"12\" border=\"2\")\n");
  add_rows(3);
  lay_out();
  GFRect r;
  // The line is given from its lower right end to its upper left one; the rectangle comes back
  // with the ends in order.
  gfObjectRect(control, object("ln"), &r, 0, 0);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.bottom, 40);
  // A line covers both of its end pixels, so the height is 40 - 20 + 1 = 21 and the width 50 - 10
  // + 1 = 41.
  EXPECT_EQ(gfObjectHeight(control, object("ln"), nullptr, 0, 0), 21);
  EXPECT_EQ(gfObjectWidth(control, object("ln")), 41);
  EXPECT_EQ(gfObjectX(control, object("ln")), 10);
  /* a detail object lies in the row it is evaluated for, then the offset applies */
  gfObjectRect(control, object("tx"), &r, 100, 2);
  // Row 2 of 20-pixel rows starts at 40, so the top is 143. Unlike the line's, this bottom is
  // simply top plus height.
  EXPECT_EQ(r.top, 3 + 40 + 100);
  EXPECT_EQ(r.bottom, r.top + 12);
  gfBorderRect(control, object("tx"), &r, 2);   /* box border: one pixel each side */
  EXPECT_EQ(r.left, 4);
  EXPECT_EQ(r.right, 36);
  GFRect a{0, 0, 10, 10}, b{10, 10, 20, 20}, c{11, 0, 20, 5};
  // Edges are compared inclusively: a ends at 10 where b begins, while c begins at 11.
  EXPECT_TRUE(gfRectsOverlap(&a, &b));      /* a shared corner counts */
  EXPECT_FALSE(gfRectsOverlap(&a, &c));
}

TEST_F(LayoutTest, TextExtentRemovesHotKeyMarksAndStacksLines) {
  HDC dc = GetDC(nullptr);
  SIZE plain, marked, lines, one;
  int fit;
  // The limit of 0 restricts the count in fit, not the size, which still covers the whole string.
  GetTextExtentExPointW(dc, u"a&b", 3, 0, &fit, nullptr, &plain);
  // With the last argument 1 a doubled mark is measured as one literal ampersand, so "a&&b" is as
  // wide as "a&b".
  gfTextExtentMultiline(control, dc, u"a&&b", &marked, 1);
  EXPECT_EQ(marked.cx, plain.cx);
  // Each carriage return starts a new line: the width is that of the widest line, the height three
  // times one line.
  gfTextExtentMultiline(control, dc, u"wide line\rx\ry", &lines, 0);
  GetTextExtentExPointW(dc, u"wide line", 9, 0, &fit, nullptr, &one);
  EXPECT_EQ(lines.cx, one.cx);
  EXPECT_EQ(lines.cy, one.cy * 3);
  // lines still holds the previous size, so a null text has to write the 0 itself.
  gfTextExtentMultiline(control, dc, nullptr, &lines, 0);
  EXPECT_EQ(lines.cx, 0);
  ReleaseDC(nullptr, dc);
  EXPECT_TRUE(gfTextIsBlank(u"   "));
  EXPECT_TRUE(gfTextIsBlank(nullptr));
  EXPECT_FALSE(gfTextIsBlank(u" x"));
}

TEST_F(LayoutTest, MaximumExtentIsTheWidestRightEdgeInControlUnits) {
  compile(bands() +
          u"text(band=header text=\"a\" x=\"5\" y=\"0\" width=\"30\" height=\"8\")\n"
          u"line(band=footer x1=\"200\" y1=\"0\" x2=\"7\" y2=\"0\")\n"
          u"text(band=detail text=\"b\" x=\"300\" y=\"0\" width=\"30\" height=\"8\" visible=\"0\")\n");
  gfComputeMaxExtent(control);
  // The text ends at 5 + 30 = 35 and the line at its larger end, 200. The detail text would reach
  // 330, but it is invisible and does not count.
  EXPECT_EQ(control->widest_extent, 200);
}

/* ---- Slide rules ------------------------------------------------------------------------------- */

const char16_t* const slide_left =
    u"column(band=detail name=nm id=2 x=\"10\" y=\"0\" width=\"100\" height=\"16\")\n"
    u"text(band=detail name=after text=\"x\" x=\"120\" y=\"0\" width=\"40\" height=\"16\" slideleft=yes)\n";

TEST_F(LayoutTest, SlideLeftKeepsTheDesignedGapToWhatTheLeftNeighbourNeeds) {
  compile(bands() + slide_left);
  add_rows(2);
  auto* text = (WCHAR*)vm_mem_alloc(control->heap, sizeof(u"abcd"), 0);
  // The size of the literal includes its terminating zero, so five characters are copied.
  memcpy(text, u"abcd", sizeof(u"abcd"));
  // Rows count from 0 here and columns from 1: this is nm in the first row.
  ASSERT_EQ(gfRowStoreValue(control, 0, 2, text), 0);
  lay_out();
  GFObject* column = object("nm");
  GFObject* after = object("after");
  int32_t needed = gfObjectMeasuredWidth(control, column, nullptr, 0, 10);
  ASSERT_GT(needed, 0);
  // A value as wide as the column would leave the neighbour at its designed 120, and the checks
  // below would prove nothing.
  ASSERT_LT(needed, 100);
  // The designed gap is 120 - (10 + 100) = 10, and it is added again after the width the value
  // really needs.
  EXPECT_EQ(gfSlideX(control, after, nullptr, after->x, 0), 10 + needed + 10);  /* moved left by 100 - needed */
  EXPECT_EQ(gfSlideX(control, after, nullptr, after->x, 1), 10 + 0 + 10);       /* empty value: width 0 */
  /* computed outside a prepared pass: nothing stays cached */
  EXPECT_FALSE(after->slide->flags & GF_SC_X);
  /* inside a prepared pass the value is cached until the band is cleared */
  gfSlideResetBand(control, control->detail_band, 1);
  EXPECT_EQ(gfObjectXSlid(control, after, nullptr, 0), 10 + needed + 10);
  EXPECT_TRUE(after->slide->flags & GF_SC_X);
  gfSlideResetBand(control, control->detail_band, 0);
  EXPECT_EQ(after->slide->flags, 0);
}

// Despite its name the rule also pushes objects down when an autosize object above them grows.
// With directlyabove only neighbours that share a horizontal stretch count: under (0 to 40) lies
// below nm (0 to 50) and moves, direct (100 to 140) does not. With allabove the same place as
// direct follows nm all the same.
TEST_F(LayoutTest, SlideUpFollowsAutosizeNeighboursAboveItByMode) {
  std::u16string objects =
      u"column(band=detail name=nm id=2 x=\"0\" y=\"0\" width=\"50\" height=\"16\" height.autosize=yes)\n"
      u"text(band=detail name=fixed text=\"f\" x=\"120\" y=\"0\" width=\"50\" height=\"16\")\n"
      u"text(band=detail name=direct text=\"d\" x=\"100\" y=\"30\" width=\"40\" height=\"10\" slideup=directlyabove)\n"
      u"text(band=detail name=all text=\"a\" x=\"100\" y=\"30\" width=\"40\" height=\"10\" slideup=allabove)\n"
      u"text(band=detail name=under text=\"u\" x=\"0\" y=\"30\" width=\"40\" height=\"10\" slideup=directlyabove)\n"
      u"text(band=detail name=belowfixed text=\"b\" x=\"120\" y=\"40\" width=\"40\" height=\"10\" slideup=directlyabove)\n";
  compile(bands(u"", u"detail(height=60)") + objects);
  add_rows(1);
  auto* text = (WCHAR*)vm_mem_alloc(control->heap, sizeof(u"one two three four"), 0);
  memcpy(text, u"one two three four", sizeof(u"one two three four"));
  ASSERT_EQ(gfRowStoreValue(control, 0, 2, text), 0);
  lay_out();
  // Growth is measured against the designed height of 16; a value needing 32 pixels, for example,
  // would move under from 30 to 46.
  int32_t grown = gfObjectMeasuredHeight(control, object("nm"), nullptr, 0) - 16;
  ASSERT_GT(grown, 0);                      /* the text wraps in 50 pixels */
  struct Case {
    const char* name;
    int32_t expect;
  };
  for (const Case& c : {Case{"under", 30 + grown}, Case{"all", 30 + grown}, Case{"direct", 30},
                        Case{"belowfixed", 40}}) {
    SCOPED_TRACE(c.name);
    GFObject* o = object(c.name);
    EXPECT_EQ(gfSlideY(control, o, nullptr, o->y, 0), c.expect);
  }
  EXPECT_EQ(object("belowfixed")->slide->upper, nullptr);  /* only fixed objects above: no list */
}

}  // namespace
