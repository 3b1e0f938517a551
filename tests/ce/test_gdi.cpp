/* test_gdi.cpp - drawing on memory device contexts: the pixel rules of shapes and pens,
 * brushes, clipping with regions, raster operations, fonts and text layout, the recorded
 * calls, PNG output and the live-object counter. */
#include <cstdio>
#include <string>
#include <vector>

#include "ce_fixture.h"
#include "support/pdf.h"

namespace {

/* A memory DC holding a white bitmap; everything is released at the end of the test. */
class CeGdi : public CeTest {
 protected:
  HDC dc = nullptr;
  HBITMAP bmp = nullptr;
  // The object that was selected before bmp. It has to go back into the DC before bmp can be
  // deleted, because a selected object refuses deletion.
  HGDIOBJ oldBmp = nullptr;

  void SetUp() override {
    CeTest::SetUp();
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateCompatibleBitmap(dc, 100, 60);
    oldBmp = SelectObject(dc, bmp);
  }
  // The order is fixed: deselect, delete the bitmap, delete the DC, then the base class. The
  // expectations also catch a test that leaves bmp selected somewhere else.
  void TearDown() override {
    SelectObject(dc, oldBmp);
    EXPECT_TRUE(DeleteObject(bmp));
    EXPECT_TRUE(DeleteDC(dc));
    CeTest::TearDown();
  }
  /* Pixels of colour c inside r. */
  int count(RECT r, COLORREF c) {
    // The right and bottom edges of r are excluded. GetPixel takes logical coordinates, so r means
    // bitmap pixels only while the viewport origin is (0,0); tests that move the origin reset it
    // before counting.
    int n = 0;
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++) n += GetPixel(dc, x, y) == c;
    return n;
  }
  int count_all(COLORREF c) { return count(RECT{0, 0, 100, 60}, c); }
  /* Pixels that are not white inside r. */
  int inked(RECT r) { return (r.right - r.left) * (r.bottom - r.top) - count(r, RGB(255, 255, 255)); }
};

const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255), red = RGB(255, 0, 0), blue = RGB(0, 0, 255);

TEST_F(CeGdi, NullPenRectangleFillsOnePixelLessAndPensDrawTheOuterPixels) {
  HBRUSH brush = CreateSolidBrush(red);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN)) << "SelectObject answers the previous object";
  // The right and bottom edges are excluded, and without a pen the fill stops one pixel earlier
  // still: it covers 10 to 18 each way.
  Rectangle(dc, 10, 10, 20, 20);
  EXPECT_EQ(count_all(red), 81) << "9 x 9 pixels";
  EXPECT_EQ(count(RECT{10, 10, 19, 19}, red), 81);

  SelectObject(dc, GetStockObject(BLACK_PEN));
  Rectangle(dc, 30, 10, 40, 20);
  // A 10 x 10 box has 4 * 10 - 4 = 36 outline pixels, the corners counted once, which leaves 8 x 8
  // = 64 for the brush.
  EXPECT_EQ(count(RECT{30, 10, 40, 20}, black), 36) << "the outline on the outer pixels";
  EXPECT_EQ(count(RECT{31, 11, 39, 19}, red), 64);
  EXPECT_EQ(GetPixel(dc, 40, 15), white) << "right edge excluded";

  HPEN dash = CreatePen(PS_DASH, 1, blue);
  SelectObject(dc, dash);
  MoveToEx(dc, 0, 50, nullptr);
  LineTo(dc, 60, 50);
  EXPECT_EQ(count(RECT{0, 50, 18, 51}, blue), 18) << "dash";
  EXPECT_EQ(count(RECT{18, 50, 24, 51}, blue), 0) << "gap";
  // The pattern repeats every 24 pixels: lit at 0-17, 24-41 and 48-59. The third dash has 12
  // pixels because the line stops before x = 60.
  EXPECT_EQ(count(RECT{0, 50, 100, 51}, blue), 18 + 18 + 12);
  EXPECT_EQ(GetPixel(dc, 60, 50), white) << "the end point is left out";

  SelectObject(dc, GetStockObject(BLACK_PEN));
  POINT two[2] = {{0, 55}, {5, 55}};
  Polyline(dc, two, 2);
  EXPECT_EQ(count(RECT{0, 55, 10, 56}, black), 5) << "a two-point polyline leaves out its last point";

  // A refused delete leaves the brush usable, so the same handle can be deleted once the old brush
  // is back in the DC.
  EXPECT_FALSE(DeleteObject(brush)) << "still selected";
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(dash));
  EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_PEN))) << "stock objects stay";
}

/* A dashed line, whichever way it runs, starts with its 18 lit pixels at its start point,
 * leaves 6 dark, lights the next 18 and leaves its end point out; a dashed outline carries
 * the pattern on round its corners. */
TEST_F(CeGdi, DashedLinesRunFromTheirStartEveryWay) {
  HPEN dash = CreatePen(PS_DASH, 1, blue);
  HGDIOBJ old = SelectObject(dc, dash);
  struct Case {
    POINT from, to;
  } cases[] = {{{2, 2}, {52, 2}}, {{52, 4}, {2, 4}}, {{2, 6}, {2, 56}}, {{4, 56}, {4, 6}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from.x) + "," + std::to_string(c.from.y));
    MoveToEx(dc, c.from.x, c.from.y, nullptr);
    LineTo(dc, c.to.x, c.to.y);
    // One step along the line. The cases are horizontal or vertical and 50 pixels long, so from +
    // k steps visits every pixel, and k = 50 is the end point.
    int sx = c.to.x > c.from.x ? 1 : c.to.x < c.from.x ? -1 : 0;
    int sy = c.to.y > c.from.y ? 1 : c.to.y < c.from.y ? -1 : 0;
    for (int k = 0; k <= 50; k++) {
      // Lit for k = 0-17, 24-41 and 48-49. Counting from the start point in every direction
      // catches a pattern tied to the left or top end instead.
      bool lit = k < 50 && k % 24 < 18;
      ASSERT_EQ(GetPixel(dc, c.from.x + sx * k, c.from.y + sy * k) == blue, lit) << "pixel " << k;
    }
  }
  RECT all{0, 0, 100, 60};
  // The four lines are wiped first, since they would otherwise be counted with the outline.
  FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, 10, 10, 40, 30);          /* 29 across, then 19 down: the gap goes round */
  EXPECT_EQ(count(RECT{10, 10, 28, 11}, blue), 18);
  EXPECT_EQ(count(RECT{28, 10, 34, 11}, blue), 0);
  // The top side takes steps 0 to 28, x = 10 to 38: 18 lit, 6 dark, 5 lit. Step 29 is the corner
  // (39, 10), which already belongs to the right side.
  EXPECT_EQ(count(RECT{34, 10, 40, 11}, blue), 5 + 1) << "5 more, and the right side's first";
  // The right side carries on at step 29. Steps 29 to 41 are lit (y = 10 to 22), steps 42 to 47
  // are dark (y = 23 to 28), and step 48 begins a new period at the corner (39, 29).
  EXPECT_EQ(count(RECT{39, 10, 40, 30}, blue), 13 + 1) << "13 lit, a gap of 6, the bottom side's first";
  SelectObject(dc, old);
  DeleteObject(dash);
}

TEST_F(CeGdi, HatchAndPatternBrushesAndBackgroundMode) {
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, blue);
  RECT r{0, 0, 16, 16};
  SetBkColor(dc, red);
  FillRect(dc, &r, hatch);
  // The hatch repeats every 8 pixels, so 16 x 16 holds two rows and two columns. Their four
  // crossings would be counted twice, hence 32 + 32 - 4 = 60.
  EXPECT_EQ(count(r, blue), 2 * 16 + 2 * 16 - 4) << "rows and columns 7 and 15";
  EXPECT_EQ(count(r, red), 256 - 60) << "opaque: the gaps take the background colour";
  SetBkMode(dc, TRANSPARENT);
  // This box starts at x = 20, which is no multiple of 8. The count is still 60, because any 16
  // columns in a row contain each column of the pattern twice.
  RECT s{20, 0, 36, 16};
  FillRect(dc, &s, hatch);
  EXPECT_EQ(count(s, white), 256 - 60) << "transparent: the gaps stay";

  /* one bit per pixel, rows padded to 16 bits: a chequer board */
  static const BYTE rows[16] = {0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0};
  HBITMAP chequer = CreateBitmap(8, 8, 1, 1, rows);
  HBRUSH pattern = CreatePatternBrush(chequer);
  // The box starts at a multiple of 8, so the pattern's first column falls on its left edge and
  // the single pixels checked below are predictable. Half of the 64 pixels are black.
  RECT p{40, 0, 48, 8};
  FillRect(dc, &p, pattern);
  EXPECT_EQ(count(p, black), 32);
  EXPECT_EQ(GetPixel(dc, 40, 0), black) << "0 bits are black";
  EXPECT_EQ(GetPixel(dc, 41, 0), white);
  for (HGDIOBJ o : {HGDIOBJ(hatch), HGDIOBJ(pattern), HGDIOBJ(chequer)}) EXPECT_TRUE(DeleteObject(o));
}

TEST_F(CeGdi, RegionsCombineAndClipEveryCall) {
  // CombineRgn writes its result into a region that already exists, so both starts as an empty
  // one.
  HRGN a = CreateRectRgn(0, 0, 20, 20), b = CreateRectRgn(10, 10, 30, 30), both = CreateRectRgn(0, 0, 0, 0);
  EXPECT_EQ(CombineRgn(both, a, b, RGN_AND), SIMPLEREGION);
  RECT box;
  GetRgnBox(both, &box);
  EXPECT_EQ(box.left, 10);
  EXPECT_EQ(box.right, 20);
  EXPECT_EQ(CombineRgn(both, a, b, RGN_OR), COMPLEXREGION);
  // out lies inside the bounding box (0,0)-(30,30) but in the corner that neither square covers. A
  // test against the box alone would wrongly accept it.
  RECT in{25, 25, 26, 26}, out{21, 0, 29, 9};
  EXPECT_TRUE(RectInRegion(both, &in));
  EXPECT_FALSE(RectInRegion(both, &out));

  EXPECT_EQ(SelectClipRgn(dc, both), COMPLEXREGION);
  EXPECT_TRUE(DeleteObject(both)) << "the DC keeps a copy";
  RECT all{0, 0, 100, 60};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  // The two squares have 400 pixels each and share the 10 x 10 overlap, so 700 are filled.
  EXPECT_EQ(count_all(black), 400 + 400 - 100);
  GetClipBox(dc, &box);
  EXPECT_EQ(box.right, 30);
  ExcludeClipRect(dc, 0, 0, 5, 5);
  // White goes over the clip region without its excluded corner, so the 25 pixels of that corner
  // are the only black ones left.
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(count(RECT{0, 0, 5, 5}, black), 25) << "excluded";
  SelectClipRgn(dc, nullptr);
  // Intersecting can only shrink the current clip, so the old one had to be dropped first. The
  // fill then adds 10 x 10 pixels to the 25 left from before.
  IntersectClipRect(dc, 50, 0, 60, 10);
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  EXPECT_EQ(count_all(black), 25 + 100);
  SelectClipRgn(dc, nullptr);
  DeleteObject(a);
  DeleteObject(b);
}

TEST_F(CeGdi, BlitsCopyAndRasterOperationsCombine) {
  RECT r{0, 0, 10, 10};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HDC other = CreateCompatibleDC(dc);
  HBITMAP ob = CreateCompatibleBitmap(dc, 20, 20);
  HGDIOBJ old = SelectObject(other, ob);
  // The refused selection leaves bmp in dc. The blits below rely on that, as they still read the
  // black square from it.
  EXPECT_EQ(SelectObject(dc, ob), nullptr) << "a bitmap lives in one DC at a time";
  // The 10 x 10 square lands on 5 to 14 each way, so (15, 15) is the first pixel past its corner.
  BitBlt(other, 5, 5, 10, 10, dc, 0, 0, SRCCOPY);
  EXPECT_EQ(GetPixel(other, 5, 5), black);
  EXPECT_EQ(GetPixel(other, 14, 14), black);
  EXPECT_EQ(GetPixel(other, 15, 15), white);
  PatBlt(other, 0, 0, 20, 20, DSTINVERT);
  EXPECT_EQ(GetPixel(other, 5, 5), white);
  EXPECT_EQ(GetPixel(other, 0, 0), black);
  // Each source pixel becomes a 2 x 2 block. Destination (31, 11) is (11, 11) from the corner, and
  // halving that gives source (5, 5), the first pixel of the inverted square.
  StretchBlt(dc, 20, 0, 40, 40, other, 0, 0, 20, 20, SRCCOPY);
  EXPECT_EQ(GetPixel(dc, 20, 0), black);
  EXPECT_EQ(GetPixel(dc, 31, 11), white) << "(5,5) doubled";
  SelectObject(other, old);
  DeleteObject(ob);
  DeleteDC(other);
}

/* Fills and copies keep the clip and the viewport origin, and a copy leaves alone the pixels
 * whose source lies outside the source bitmap. */
/* A black pen under R2_NOTXORPEN on white marks the pixels a copying pen marks (thin and
 * wide pens, every direction, with a viewport origin), and drawn again leaves white. */
TEST_F(CeGdi, NotXorLinesMixEveryPixelTheyReach) {
  struct Case {
    int width;
    POINT from, to;
  } cases[] = {
      {1, {5, 5}, {90, 5}}, {1, {50, 2}, {50, 58}}, {1, {95, 55}, {3, 4}},
      {5, {10, 30}, {90, 30}}, {5, {20, 55}, {80, 3}}, {9, {50, 10}, {50, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " " + std::to_string(c.from.x) + "," + std::to_string(c.from.y));
    HPEN pen = CreatePen(PS_SOLID, c.width, black);
    HGDIOBJ old = SelectObject(dc, pen);
    SetViewportOrgEx(dc, 2, -1, nullptr);
    // With the origin at (2, -1), logical (x, y) is device (x + 2, y - 1). Starting at (-2, 1)
    // therefore wipes the whole bitmap, and the reads at (x - 2, y + 1) below visit device pixel
    // (x, y).
    PatBlt(dc, -2, 1, 100, 60, WHITENESS);
    SetROP2(dc, R2_COPYPEN);
    POINT line[2] = {c.from, c.to};
    // The copying pen draws the reference picture, which is saved before the bitmap is wiped for
    // the second pen.
    Polyline(dc, line, 2);
    std::vector<COLORREF> copied;
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 100; x++) copied.push_back(GetPixel(dc, x - 2, y + 1));
    PatBlt(dc, -2, 1, 100, 60, WHITENESS);
    // This mode inverts the destination under a black pen, so white turns black and black turns
    // white. A pixel touched twice within one line would turn white again and show up as a
    // difference, which a copying pen would hide.
    SetROP2(dc, R2_NOTXORPEN);
    MoveToEx(dc, c.from.x, c.from.y, nullptr);
    LineTo(dc, c.to.x, c.to.y);
    int differ = 0;
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 100; x++) differ += GetPixel(dc, x - 2, y + 1) != copied[size_t(y * 100 + x)];
    EXPECT_EQ(differ, 0);
    // The first pass used LineTo and this one uses Polyline, so the line vanishes only if both
    // reach exactly the same pixels.
    Polyline(dc, line, 2);
    // count_all reads logical coordinates, so the origin goes back to (0,0) before it runs.
    SetViewportOrgEx(dc, 0, 0, nullptr);
    EXPECT_EQ(count_all(white), 100 * 60) << "drawn twice, the line is gone";
    SetROP2(dc, R2_COPYPEN);
    SelectObject(dc, old);
    DeleteObject(pen);
  }
}

TEST_F(CeGdi, FillAndCopyBlitsKeepClipOriginAndSourceEdges) {
  HBRUSH redBrush = CreateSolidBrush(red);
  HGDIOBJ oldBrush = SelectObject(dc, redBrush);
  SetViewportOrgEx(dc, 10, 5, nullptr);
  ExcludeClipRect(dc, 10, 10, 20, 20); /* device (20,15)-(30,25) */
  // Logical (0,0)-(40,30) is device (10,5)-(50,35). The excluded square lies wholly inside, which
  // leaves 1200 - 100 red pixels.
  PatBlt(dc, 0, 0, 40, 30, PATCOPY);
  EXPECT_EQ(GetPixel(dc, 0, 0), red) << "logical (0,0)";
  // Negative logical coordinates reach the area before the origin: this is device (0,0)-(5,5),
  // half of the 10 x 5 strip counted below.
  PatBlt(dc, -10, -5, 5, 5, BLACKNESS);
  SelectClipRgn(dc, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  EXPECT_EQ(GetPixel(dc, 4, 4), black);
  EXPECT_EQ(count(RECT{0, 0, 10, 5}, white), 50 - 25) << "left of and above the origin";
  EXPECT_EQ(count(RECT{20, 15, 30, 25}, white), 100) << "the excluded rectangle";
  EXPECT_EQ(count(RECT{10, 5, 50, 35}, red), 40 * 30 - 100);
  HDC other = CreateCompatibleDC(dc);
  HBITMAP ob = CreateCompatibleBitmap(dc, 20, 20);
  HGDIOBJ old = SelectObject(other, ob);
  PatBlt(other, 0, 0, 20, 20, BLACKNESS);
  // The target is whitened first, so that pixels the copy leaves alone can be told from pixels it
  // overwrites with black.
  PatBlt(dc, 60, 0, 40, 40, WHITENESS);
  BitBlt(dc, 60, 0, 30, 30, other, 5, 5, SRCCOPY); /* 15 x 15 of the source exist */
  EXPECT_EQ(count(RECT{60, 0, 75, 15}, black), 225);
  EXPECT_EQ(count(RECT{60, 0, 90, 30}, white), 900 - 225) << "beyond the source's edge";
  SelectObject(other, old);
  DeleteObject(ob);
  DeleteDC(other);
  SelectObject(dc, oldBrush);
  DeleteObject(redBrush);
}

/* The log keeps the newest half when it fills up, texts and numbers of each line intact. */
TEST_F(CeGdi, CallLogKeepsTheNewestHalfWithTheirTexts) {
  const int total = 65536 + 10;
  for (int i = 1; i < total; i++) {   /* the font's line before the first text stands for call 0 */
    // Odd numbers log a fill and even ones a text. Multiples of 4 write "xyz" and the other even
    // numbers "ab", so a line that picked up its neighbour's text would show both in wording and
    // in length.
    if (i % 2) PatBlt(dc, i, 0, 1, 1, WHITENESS);
    else ExtTextOutW(dc, i, 1, 0, nullptr, i % 4 ? u"ab" : u"xyz", i % 4 ? 2 : 3, nullptr);
  }
  // The loop makes 65545 calls and the font adds one line, 65546 in all. When the log is full at
  // 65536 the older 32768 go, and the last 10 lines join the rest. From the first text on, a
  // line's position equals its i, so the oldest survivor is call 32768.
  EXPECT_EQ(qx_dc_call_count(dc), 32768 + 10);
  EXPECT_EQ(u16(qx_dc_call(dc, 0)), u"ExtTextOutW(\"xyz\",32768,1,0x0)");
  EXPECT_EQ(u16(qx_dc_call(dc, 1)), u"PatBlt(32769,0,1,1,0xFF0062)");
  // The last line is the fill for i = 65545, so the one before it is the text for i = 65544, a
  // multiple of 4.
  EXPECT_EQ(u16(qx_dc_call(dc, qx_dc_call_count(dc) - 2)), u"ExtTextOutW(\"xyz\",65544,1,0x0)");
  qx_dc_calls_clear(dc);
  EXPECT_EQ(qx_dc_call_count(dc), 0);
}

TEST_F(CeGdi, FontsMeasureByTheirLogicalHeightAndFace) {
  LOGFONTW lf{};
  lf.lfHeight = -20;
  lstrcpyW(lf.lfFaceName, u"Arial");
  HFONT big = CreateFontIndirectW(&lf);
  lf.lfHeight = 30; /* cell height */
  HFONT cell = CreateFontIndirectW(&lf);
  lf.lfHeight = -12;
  lstrcpyW(lf.lfFaceName, u"Courier New");
  HFONT mono = CreateFontIndirectW(&lf);

  TEXTMETRICW tm;
  HGDIOBJ old = SelectObject(dc, big);
  GetTextMetricsW(dc, &tm);
  EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, 20) << "negative height: the em";
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  SIZE s;
  GetTextExtentPoint32W(dc, u"Hello", 5, &s);
  int dx[5], fit = 0;
  SIZE s2;
  // The limit is one pixel short of the full width, so the last letter no longer fits and fit is
  // 4. The limit affects fit alone: dx and s2 still describe all five letters.
  GetTextExtentExPointW(dc, u"Hello", 5, s.cx - 1, &fit, dx, &s2);
  EXPECT_EQ(dx[4], s.cx);
  EXPECT_EQ(s2.cx, s.cx);
  EXPECT_EQ(fit, 4);
  EXPECT_LT(dx[0], dx[1]);
  SelectObject(dc, cell);
  GetTextMetricsW(dc, &tm);
  EXPECT_NEAR(tm.tmHeight, 30, 1) << "positive height: the cell";
  SelectObject(dc, mono);
  SIZE i, m;
  GetTextExtentPoint32W(dc, u"iiii", 4, &i);
  GetTextExtentPoint32W(dc, u"MMMM", 4, &m);
  EXPECT_EQ(i.cx, m.cx) << "Courier New is fixed pitch";
  // The last of the three fonts is still selected and could not be deleted before this.
  SelectObject(dc, old);
  for (HFONT f : {big, cell, mono}) EXPECT_TRUE(DeleteObject(f));
}

TEST_F(CeGdi, DrawTextWrapsAlignsAndMeasures) {
  SIZE word;
  GetTextExtentPoint32W(dc, u"aaa", 3, &word);
  TEXTMETRICW tm;
  GetTextMetricsW(dc, &tm);
  // The box has 4 pixels to spare after "aaa", too few for the second word, so the text has to
  // break at the space.
  RECT narrow{5, 5, 5 + word.cx + 4, 50};
  // DT_CALCRECT overwrites the rectangle it is given. Measuring a copy keeps narrow intact for the
  // real drawing below.
  RECT calc = narrow;
  EXPECT_EQ(DrawTextW(dc, u"aaa bbb", -1, &calc, DT_WORDBREAK | DT_CALCRECT), 2 * tm.tmHeight);
  EXPECT_EQ(calc.bottom - calc.top, 2 * tm.tmHeight) << "two lines";
  SIZE b;
  GetTextExtentPoint32W(dc, u"bbb", 3, &b);
  // The measured width is that of the wider word; the space at the break adds nothing.
  EXPECT_EQ(calc.right - calc.left, std::max(word.cx, b.cx));
  EXPECT_EQ(inked(RECT{0, 0, 100, 60}), 0) << "DT_CALCRECT draws nothing";

  DrawTextW(dc, u"aaa bbb", -1, &narrow, DT_WORDBREAK);
  EXPECT_GT(inked(RECT{5, 5, narrow.right, 5 + tm.tmHeight}), 0);
  EXPECT_GT(inked(RECT{5, 5 + tm.tmHeight, narrow.right, 5 + 2 * tm.tmHeight}), 0);
  EXPECT_EQ(inked(RECT{narrow.right, 0, 100, 60}), 0) << "nothing right of the box";

  RECT line{0, 0, 100, 40};
  RECT calc2 = line;
  DrawTextW(dc, u"&File", -1, &calc2, DT_SINGLELINE | DT_CALCRECT);
  SIZE file;
  GetTextExtentPoint32W(dc, u"File", 4, &file);
  EXPECT_EQ(calc2.right, file.cx) << "the prefix sign takes no room";
  calc2 = line;
  // A doubled sign stands for one visible "&", so the width matches the three characters "a&b".
  // With DT_NOPREFIX, below, both signs are ordinary characters and the width is that of four.
  DrawTextW(dc, u"a&&b", -1, &calc2, DT_SINGLELINE | DT_CALCRECT);
  SIZE amp;
  GetTextExtentPoint32W(dc, u"a&b", 3, &amp);
  EXPECT_EQ(calc2.right, amp.cx);
  calc2 = line;
  DrawTextW(dc, u"a&&b", -1, &calc2, DT_SINGLELINE | DT_CALCRECT | DT_NOPREFIX);
  GetTextExtentPoint32W(dc, u"a&&b", 4, &amp);
  EXPECT_EQ(calc2.right, amp.cx);

  // A fresh bitmap is used because dc already carries the wrapped text, which the scan for ink
  // would find.
  HDC probe = CreateCompatibleDC(nullptr);
  HBITMAP pb = CreateCompatibleBitmap(probe, 100, 40);
  HGDIOBJ po = SelectObject(probe, pb);
  int off = DrawTextW(probe, u"X", 1, &line, DT_SINGLELINE | DT_RIGHT | DT_BOTTOM);
  EXPECT_EQ(off, 40) << "bottom-aligned: the offset of the text's bottom";
  // The scan splits the box at x = 80. One right-aligned letter should lie wholly in the last 20
  // columns, so ink anywhere before them means the alignment failed.
  bool right = false, left = false;
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 100; x++)
      if (GetPixel(probe, x, y) != white) (x >= 80 ? right : left) = true;
  EXPECT_TRUE(right);
  EXPECT_FALSE(left);
  SelectObject(probe, po);
  DeleteObject(pb);
  DeleteDC(probe);
}

TEST_F(CeGdi, TextIsClippedBySelectedRegionAndRecorded) {
  LOGFONTW lf{};
  lf.lfHeight = -30;
  lf.lfWeight = FW_BOLD;
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  HRGN clip = CreateRectRgn(0, 0, 30, 60);
  SelectClipRgn(dc, clip);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, blue);
  // Five bold letters of this height are much wider than the 28 pixels between the start and the
  // clip edge, so without clipping there would be ink past x = 30.
  ExtTextOutW(dc, 2, 2, 0, nullptr, u"WWWWW", 5, nullptr);
  EXPECT_GT(inked(RECT{0, 0, 30, 60}), 50);
  EXPECT_EQ(inked(RECT{30, 0, 100, 60}), 0) << "clipped";
  std::string path = testing::TempDir() + "ce_text_clip.png";
  EXPECT_TRUE(qx_dc_save_png(dc, path.c_str()));
  FILE* png = std::fopen(path.c_str(), "rb");
  ASSERT_NE(png, nullptr);
  unsigned char sig[4] = {};
  EXPECT_EQ(std::fread(sig, 1, 4, png), 4u);
  std::fclose(png);
  // A PNG file starts with one non-ASCII byte followed by the letters "PNG", so the P is the
  // second byte.
  EXPECT_EQ(sig[1], 'P');
  // The lines below are read by index, so the test stops here if they do not exist. Background
  // mode and text colour leave no line of their own, which is why the text comes at index 2; 700
  // is the value of FW_BOLD.
  ASSERT_GE(qx_dc_call_count(dc), 3);
  EXPECT_EQ(u16(qx_dc_call(dc, 0)), u"SelectClipRgn(0,0,30,60)");
  EXPECT_EQ(u16(qx_dc_call(dc, 1)), u"Font(\"\",-30,700)") << "the font as asked, before the text";
  EXPECT_EQ(u16(qx_dc_call(dc, 2)), u"ExtTextOutW(\"WWWWW\",2,2,0x0)");
  SelectClipRgn(dc, nullptr);
  SelectObject(dc, old);
  // A text's font is recorded when it is new to the log: not again for the next text in it,
  // again once another font drew or the log was cleared.
  qx_dc_calls_clear(dc);
  RECT r{0, 0, 100, 40};
  SelectObject(dc, f);
  ExtTextOutW(dc, 0, 0, 0, nullptr, u"a", 1, nullptr);
  DrawTextW(dc, u"b", 1, &r, 0);
  SelectObject(dc, old);
  SelectObject(dc, f);   // selections that draw nothing are not recorded
  DrawTextW(dc, u"c", 1, &r, 0);
  SelectObject(dc, old);
  DrawTextW(dc, u"d", 1, &r, 0);
  std::vector<std::u16string> lines;
  for (int i = 0; i < qx_dc_call_count(dc); i++) lines.push_back(u16(qx_dc_call(dc, i)));
  LOGFONTW stock{};
  // The DC's original font is not chosen by this test, so the expected line is built from what
  // GetObjectW reports instead of from fixed numbers.
  GetObjectW(old, sizeof stock, &stock);
  std::string numbers = "\"," + std::to_string(stock.lfHeight) + "," + std::to_string(stock.lfWeight) + ")";
  std::u16string stock_line = u"Font(\"" + std::u16string(stock.lfFaceName) + std::u16string(numbers.begin(), numbers.end());
  EXPECT_EQ(lines, (std::vector<std::u16string>{u"Font(\"\",-30,700)", u"ExtTextOutW(\"a\",0,0,0x0)",
                                                 u"DrawTextW(\"b\",0,0,100,40,0x0)", u"DrawTextW(\"c\",0,0,100,40,0x0)",
                                                 stock_line, u"DrawTextW(\"d\",0,0,100,40,0x0)"}));
  DeleteObject(clip);
  DeleteObject(f);
}

/* A line of text never inks outside its rectangle, whether its ink reaches past an edge
 * (then it is cut there) or lies inside (then it is drawn as DT_NOCLIP draws it); and the
 * font drawn is the one selected, also after fonts come and go between calls. */
TEST_F(CeGdi, DrawnTextStaysInsideItsRectangle) {
  LOGFONTW lf{};
  lf.lfHeight = -20;
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  struct Case {
    const char16_t* text;
    RECT rect;
    UINT format;
    // True when all the ink is expected to lie inside rect, so that drawing with and without
    // DT_NOCLIP must give the same picture.
    bool fits;
  } cases[] = {
      {u"WWWWWWWW", {10, 10, 40, 40}, DT_SINGLELINE, false},             /* past the right edge */
      {u"WWWWWWWW", {10, 10, 40, 40}, DT_SINGLELINE | DT_RIGHT, false},  /* past the left edge */
      {u"Wg", {10, 10, 60, 22}, DT_SINGLELINE, false},                   /* past the bottom */
      {u"Wg", {10, 10, 60, 40}, DT_SINGLELINE | DT_BOTTOM, true},        /* on the bottom edge, descender in */
      {u"12", {10, 10, 60, 40}, DT_SINGLELINE | DT_CENTER | DT_VCENTER, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    // Each call starts from a white bitmap and draws into a copy of the rectangle, so the clipped
    // and unclipped pictures differ by the extra flag alone.
    auto draw = [&](UINT extra) {
      RECT all{0, 0, 100, 60}, r = c.rect;
      FillRect(dc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
      DrawTextW(dc, c.text, -1, &r, c.format | extra);
    };
    draw(0);
    int inside = inked(c.rect);
    EXPECT_GT(inside, 0);
    // The ink on the whole bitmap equals the ink inside the rectangle only if none lies outside.
    EXPECT_EQ(inked(RECT{0, 0, 100, 60}), inside) << "ink outside the rectangle";
    std::vector<COLORREF> clipped;
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 100; x++) clipped.push_back(GetPixel(dc, x, y));
    draw(DT_NOCLIP);
    size_t same = 0;
    for (int y = 0; y < 60; y++)
      for (int x = 0; x < 100; x++) same += clipped[size_t(y * 100 + x)] == GetPixel(dc, x, y);
    // The cases that do not fit must differ from their unclipped picture. Otherwise their text
    // never reached an edge and the check above proved nothing.
    if (c.fits) EXPECT_EQ(same, clipped.size()) << "a text inside its rectangle is drawn whole";
    else EXPECT_LT(same, clipped.size()) << "the case reaches past the rectangle";
  }
  /* a smaller font made after the first is gone: its text is narrower */
  RECT wide{0, 0, 100, 60};
  FillRect(dc, &wide, (HBRUSH)GetStockObject(WHITE_BRUSH));
  DrawTextW(dc, u"MM", -1, &wide, DT_SINGLELINE | DT_NOCLIP);
  int big = inked(RECT{0, 0, 100, 60});
  SelectObject(dc, old);
  // The first font is deleted before the second is made, so the second may receive the same
  // handle. Anything remembered under the old handle would then show up as large text.
  DeleteObject(f);
  lf.lfHeight = -8;
  f = CreateFontIndirectW(&lf);
  old = SelectObject(dc, f);
  FillRect(dc, &wide, (HBRUSH)GetStockObject(WHITE_BRUSH));
  DrawTextW(dc, u"MM", -1, &wide, DT_SINGLELINE | DT_NOCLIP);
  int small = inked(RECT{0, 0, 100, 60});
  EXPECT_GT(small, 0);
  // Going from height 20 to 8 shrinks the letters 2.5 times in each direction, so the ink falls to
  // well under a third. With the old font still in use both counts would be equal.
  EXPECT_LT(small * 3, big) << "the text was drawn with the font selected before";
  SelectObject(dc, old);
  DeleteObject(f);
}

TEST_F(CeGdi, ScrollDcMovesPixelsAndReportsTheUncoveredStrip) {
  RECT band{0, 0, 100, 10};
  FillRect(dc, &band, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  RECT area{0, 0, 100, 50}, uncovered;
  HRGN update = CreateRectRgn(0, 0, 0, 0);
  // The black rows 0-9 move to 20-29. The rows above them, 0-19, receive nothing from inside the
  // area and are reported as uncovered, once as a rectangle and once as a region.
  ASSERT_TRUE(ScrollDC(dc, 0, 20, &area, &area, update, &uncovered));
  EXPECT_EQ(count(RECT{0, 20, 100, 30}, black), 1000) << "moved down";
  EXPECT_EQ(GetPixel(dc, 0, 50), white) << "nothing leaves the scrolled area";
  EXPECT_EQ(uncovered.top, 0);
  EXPECT_EQ(uncovered.bottom, 20);
  EXPECT_EQ(uncovered.right, 100);
  RECT box;
  EXPECT_EQ(GetRgnBox(update, &box), SIMPLEREGION);
  EXPECT_TRUE(EqualRect(&box, &uncovered));
  DeleteObject(update);

  // Position (5, 55) and size 30 x 1. Row 55 lies below the scrolled area, so nothing drawn
  // earlier can add to the count.
  DRAWPATRECT pr{{5, 55}, {30, 1}, 0, 0};
  EXPECT_EQ(ExtEscape(dc, DRAWPATTERNRECT, sizeof pr, reinterpret_cast<const char*>(&pr), 0, nullptr), 1);
  EXPECT_EQ(count(RECT{0, 55, 100, 56}, black), 30);
  // QUERYESCSUPPORT takes the number of another escape as its input and answers whether that one
  // is available.
  int asked = DRAWPATTERNRECT;
  EXPECT_EQ(ExtEscape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<const char*>(&asked), 0, nullptr), 1);

  static const BYTE stripes[16] = {0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0, 0xAA, 0};
  HINSTANCE engine = qx_module_register(u"gdires");
  qx_module_add_bitmap(engine, 1, 8, 8, 1, stripes);
  HBITMAP b = LoadBitmapW(engine, MAKEINTRESOURCEW(1));
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(LoadBitmapW(engine, MAKEINTRESOURCEW(2)), nullptr);
  BITMAP info;
  GetObjectW(b, sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 8);
  HBRUSH dots = CreatePatternBrush(b);
  RECT line{0, 58, 16, 59};
  FillRect(dc, &line, dots);
  // The 16 pixels hold the 8-pixel pattern twice, with four black columns each time.
  EXPECT_EQ(count(line, black), 8) << "every other column set";
  DeleteObject(dots);
  DeleteObject(b);
}

/* One picture of the pixel rules for people to look at (ce_gdi_sampler.png in the test
 * temporary directory): a 9 x 9 null-pen square, wrapped text, clipped text, a dashed line
 * and a hatched box. */
TEST_F(CeGdi, SamplerPictureSavesAsPng) {
  HDC m = CreateCompatibleDC(nullptr);
  HBITMAP big = CreateCompatibleBitmap(m, 160, 90);
  HGDIOBJ oldBig = SelectObject(m, big);
  HBRUSH red_brush = CreateSolidBrush(red);
  // Only the first brush and the first pen taken out of the DC are kept, since those are what has
  // to go back at the end, however many others are selected in between.
  HGDIOBJ oldBrush = SelectObject(m, red_brush);
  HGDIOBJ oldPen = SelectObject(m, GetStockObject(NULL_PEN));
  Rectangle(m, 10, 10, 20, 20);
  RECT box{30, 5, 60, 60};
  DrawTextW(m, u"aaa bbb", -1, &box, DT_WORDBREAK);
  HRGN clip = CreateRectRgn(70, 5, 95, 25);
  SelectClipRgn(m, clip);
  TextOutW(m, 70, 8, u"clipped text", 12);
  SelectClipRgn(m, nullptr);
  HPEN dash = CreatePen(PS_DASH, 1, blue);
  SelectObject(m, dash);
  MoveToEx(m, 5, 70, nullptr);
  LineTo(m, 155, 70);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, blue);
  SelectObject(m, hatch);
  SelectObject(m, GetStockObject(BLACK_PEN));
  Rectangle(m, 110, 10, 150, 50);
  std::string path = testing::TempDir() + "ce_gdi_sampler.png";
  EXPECT_TRUE(qx_dc_save_png(m, path.c_str()));
  // The square is the only thing drawn in red, and the wrapped text starts at x = 30, so a 30 x 30
  // scan is enough to find its 81 pixels.
  int square = 0;
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 30; x++) square += GetPixel(m, x, y) == red;
  EXPECT_EQ(square, 81);
  // The hatch brush and the big bitmap are still selected at this point. They have to leave the
  // DC, or their deletion below would fail.
  SelectObject(m, oldBrush);
  SelectObject(m, oldPen);
  SelectObject(m, oldBig);
  for (HGDIOBJ o : {HGDIOBJ(big), HGDIOBJ(red_brush), HGDIOBJ(clip), HGDIOBJ(dash), HGDIOBJ(hatch)})
    EXPECT_TRUE(DeleteObject(o));
  DeleteDC(m);
}

TEST_F(CeGdi, LiveCounterSeesEveryKindOfObject) {
  // The fixture's own bitmap is already alive, so the test compares with a starting count instead
  // of with zero.
  int before = qx_live_gdi_count();
  HPEN p = CreatePen(PS_SOLID, 2, red);
  HBRUSH b = CreateSolidBrush(red);
  HRGN r = CreateRectRgn(0, 0, 1, 1);
  LOGFONTW lf{};
  HFONT f = CreateFontIndirectW(&lf);
  HBITMAP m = CreateCompatibleBitmap(dc, 2, 2);
  EXPECT_EQ(qx_live_gdi_count(), before + 5);
  for (HGDIOBJ o : {HGDIOBJ(p), HGDIOBJ(b), HGDIOBJ(r), HGDIOBJ(f), HGDIOBJ(m)}) EXPECT_TRUE(DeleteObject(o));
  EXPECT_EQ(qx_live_gdi_count(), before);
  EXPECT_FALSE(DeleteObject(p)) << "deleted twice";
  GetStockObject(GRAY_BRUSH);
  GetSysColorBrush(COLOR_BTNFACE);
  EXPECT_EQ(qx_live_gdi_count(), before) << "stock objects do not count";
}

}  // namespace

namespace {

using CePrinter = CeTest;


TEST_F(CePrinter, TwoPagePdfShowsTheDrawnText) {
  DEVMODEW dm{DM_PAPERSIZE | DM_PRINTQUALITY, 0, DMPAPER_A4, 200, 0, 0, {}};
  HDC dc = CreateDCW(u"pdf", u"PDF", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 200);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 1654) << "8.27 inches";
  // The sheet loses 50 pixels on each side, a quarter of an inch at 200 dpi.
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1654 - 2 * 50);
  std::string pdf = testing::TempDir() + "ce_two_pages.pdf";
  WCHAR path[512];
  qx_utf8_to_utf16(pdf.c_str(), path, 512);
  DOCINFOW doc{sizeof doc, u"test", path, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &doc), 0);
  LOGFONTW lf{};
  lf.lfHeight = -GetDeviceCaps(dc, LOGPIXELSY) / 4; /* 18 points */
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  // Each page is a StartPage and EndPage pair between StartDocW and EndDoc. The font stays
  // selected across both pages.
  for (LPCWSTR text : {u"First page", u"Second page"}) {
    EXPECT_GT(StartPage(dc), 0);
    RECT r{0, 0, 1000, 200};
    DrawTextW(dc, text, -1, &r, DT_SINGLELINE);
    Rectangle(dc, 0, 300, 400, 500);
    EXPECT_GT(EndPage(dc), 0);
  }
  SelectObject(dc, old);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  DeleteObject(f);
  std::string text = run("pdftotext '" + pdf + "' - 2>/dev/null");
  if (text.empty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  size_t first = text.find("First page"), feed = text.find('\f'), second = text.find("Second page");
  EXPECT_NE(first, std::string::npos);
  EXPECT_NE(second, std::string::npos);
  // pdftotext puts a form feed after each page, so the first one has to fall between the two
  // texts.
  EXPECT_TRUE(first < feed && feed < second) << "one text per page";
  std::string prefix = testing::TempDir() + "ce_two_pages";
  // Rendering the pages with a second tool checks that the drawing in the file can be read too,
  // not just its text.
  EXPECT_EQ(std::system(("pdftoppm -r 40 -png '" + pdf + "' '" + prefix + "' 2>/dev/null").c_str()), 0);
}

/* The document's name is the PDF's title, and the copy count repeats every page where it
 * is ended: set when the device context is made or changed between pages, never inside one. */
TEST_F(CePrinter, TitleAndCopiesReachThePdf) {
  DEVMODEW dm{DM_COPIES, 0, 0, 0, 0, 2, {}};
  HDC dc = CreateDCW(nullptr, nullptr, nullptr, &dm);
  std::string pdf = testing::TempDir() + "ce_copies.pdf";
  WCHAR path[512];
  qx_utf8_to_utf16(pdf.c_str(), path, 512);
  DOCINFOW doc{sizeof doc, u"Quarterly sales", path, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &doc), 0);
  DEVMODEW three{DM_COPIES, 0, 0, 0, 0, 3, {}};
  for (LPCWSTR text : {u"Alpha", u"Beta"}) {
    EXPECT_GT(StartPage(dc), 0);
    // The refused call must leave the count at 2. If it took effect, the first page would come out
    // three times and the document would have 6 pages instead of 5.
    EXPECT_EQ(ResetDCW(dc, &three), nullptr) << "not inside a page";
    RECT r{0, 0, 1000, 200};
    DrawTextW(dc, text, -1, &r, DT_SINGLELINE);
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_EQ(ResetDCW(dc, &three), dc);
  }
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));
  std::string info = run("pdfinfo '" + pdf + "' 2>/dev/null");
  if (info.empty()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  EXPECT_EQ(pdf_field(info, "Title"), "Quarterly sales");
  EXPECT_EQ(pdf_field(info, "Pages"), "5") << "two copies of the first page, three of the second";
  std::string text = run("pdftotext '" + pdf + "' - 2>/dev/null");
  std::string pages;
  // Takes the first A or B it meets, then jumps to the form feed that ends the page, so each page
  // adds one letter. After the last page find gives npos, which ends the loop as well.
  for (size_t at = 0; (at = text.find_first_of("AB", at)) != std::string::npos; at = text.find('\f', at))
    pages += text[at];
  EXPECT_EQ(pages, "AABBB") << text;
}

/* A page keeps printer pixels: a clip edge between two points of the page stays where it
 * was set, and a text clipped to its box and to a row's clip prints every pixel that the
 * same text prints unclipped (a value's digits once lost their top rows). */
TEST_F(CePrinter, ClipsAndClippedTextKeepPrinterPixels) {
  HDC dc = CreateDCW(nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
  // Drawing coordinates start at the printable area, while the rendered page includes the margin,
  // so off is added when pixels are looked up. It serves for both x and y.
  const int off = GetDeviceCaps(dc, PHYSICALOFFSETX);
  std::string pdf = testing::TempDir() + "ce_page_pixels.pdf";
  WCHAR path[512];
  qx_utf8_to_utf16(pdf.c_str(), path, 512);
  DOCINFOW doc{sizeof doc, u"pixels", path, nullptr, 0};
  ASSERT_GT(StartDocW(dc, &doc), 0);
  ASSERT_GT(StartPage(dc), 0);
  // At 300 dpi a point is 25/6 pixels, so the edge at 101 lies at 24.24 points. Rounding it to 24
  // points would move it to pixel 100, which the probes below would notice.
  HRGN clip = CreateRectRgn(101, 101, 699, 301);   /* no edge on a whole point (25 / 6 px) */
  SelectClipRgn(dc, clip);
  // The fill is far larger than the clip, so the edges seen on the page are those of the clip and
  // not of the rectangle.
  RECT whole{0, 0, 2400, 3000};
  FillRect(dc, &whole, (HBRUSH)GetStockObject(BLACK_BRUSH));
  EXPECT_GT(EndPage(dc), 0);
  LOGFONTW lf{};
  lf.lfHeight = -41;                                /* 10 points */
  lstrcpyW(lf.lfFaceName, u"Arial");
  HFONT f = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  SetBkMode(dc, TRANSPARENT);
  // 900 pixels are exactly 216 points, so the second copy falls on the same fraction of a point as
  // the first and can be compared pixel by pixel.
  const int shift = 900;                            /* whole points: the same pixel phase */
  SetRectRgn(clip, 0, 551, 2400, 608);              /* a row's clip */
  // The DC works from its own copy of the region, so changing clip has no effect until it is
  // selected again. It then stays in force for all three pages.
  SelectClipRgn(dc, clip);
  for (const char16_t* text : {u"19.75", u"45.25", u"120.50"}) {
    ASSERT_GT(StartPage(dc), 0);
    RECT box{390, 558, 615, 604};
    DrawTextW(dc, text, -1, &box, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX);
    RECT free{390 + shift, 558, 615 + shift, 604};
    // DT_NOCLIP lifts the clip of the box alone; the row's clip still applies to both copies. It
    // runs from 551 to 608 and so leaves room around the box, which runs from 558 to 604.
    DrawTextW(dc, text, -1, &free, DT_RIGHT | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    EXPECT_GT(EndPage(dc), 0);
  }
  SelectObject(dc, old);
  DeleteObject(f);
  SelectClipRgn(dc, nullptr);
  DeleteObject(clip);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_TRUE(DeleteDC(dc));

  /* at 1200 dpi, inside the printer pixel's four rows and columns: the rasterizer rounds a
   * clip edge out to whole pixels of its own */
  GrayPage fill = pdf_gray_page(pdf, 1200, 1, 4 * off, 4 * off, 4 * 800, 4 * 400);
  if (fill.width == 0) GTEST_SKIP() << "pdftoppm (poppler-utils) is not installed";
  // The probes come in pairs on either side of each edge. The clip covers 101 to 698 across and
  // 101 to 300 down, so 101 is dark and 100 is not, 698 is dark and 699 is not.
  struct Probe {
    int x, y;
    bool dark;
  } probes[] = {{400, 101, true}, {400, 100, false}, {400, 300, true}, {400, 301, false},
                {101, 200, true}, {100, 200, false}, {698, 200, true}, {699, 200, false}};
  for (const Probe& p : probes)
    EXPECT_EQ(fill.at(4 * (off + p.x) + 1, 4 * (off + p.y) + 1) < 128, p.dark)
        << "printer pixel (" << p.x << ", " << p.y << ")";
  // Page 1 is the black fill, so the three texts are on pages 2 to 4.
  for (int page = 2; page <= 4; page++) {
    SCOPED_TRACE("page " + std::to_string(page));
    GrayPage g = pdf_gray_page(pdf, 300, page);
    long differ = 0, ink = 0;
    // The window is some pixels larger than the box and the row's clip on every side, so ink that
    // strays past either of them is compared as well.
    for (int y = off + 540; y < off + 620; y++)
      for (int x = off + 380; x < off + 625; x++) {
        bool clipped = g.at(x, y) < 128, unclipped = g.at(x + shift, y) < 128;
        differ += clipped != unclipped;
        ink += unclipped;
      }
    // Two empty areas would also match, so a minimum of ink proves that the text was printed at
    // all.
    EXPECT_GT(ink, 300);
    EXPECT_EQ(differ, 0) << "of " << ink << " dark pixels";
  }
}

TEST_F(CePrinter, TwoColourModeAndLandscape) {
  DEVMODEW dm{DM_ORIENTATION | DM_COLOR, DMORIENT_LANDSCAPE, 0, 0, DMCOLOR_MONOCHROME, 0, {}};
  HDC dc = CreateDCW(nullptr, nullptr, nullptr, &dm);
  EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 2);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 3300) << "11 inches across at 300 dpi";
  EXPECT_EQ(StartPage(dc), -1) << "no document";
  // A printer DC keeps no bitmap that could be read back, so GetPixel answers with its failure
  // value.
  EXPECT_EQ(GetPixel(dc, 0, 0), CLR_INVALID);
  EXPECT_TRUE(DeleteDC(dc));
}

}  // namespace
