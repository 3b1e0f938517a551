/* test_painters.cpp - the object painters drawn through the paint pipeline and read back by
 * pixel probes: column text in its colour, format colour and alignment (computed fields and
 * button captions aligned too), borders around a column, the selected-row colours on the
 * screen only, a button's face and caption, a group box caption on either side of its
 * frame, the shapes' fill and pen, lines, bitmap objects, pictures named by a column value
 * (found only inside the picture directory), the invert attribute that is read but changes
 * nothing, and a partial paint that leaves out the cells it does not touch but not turned
 * text. */
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "paint_fixture.h"
#include "props/modify.h"
#include "support/pictures.h"
#include "view/painters.h"

namespace {

const COLORREF RED = 0x0000FF, BLUE = 0xFF0000, BLACK = 0;
const COLORREF BAND = 0xC0C0C0;           /* the detail band's fill */

/* Whether a pixel shows a colour: text is smoothed, so its strokes come near the colour
 * without all reaching it exactly. */
bool shows(COLORREF pixel, COLORREF color) {
  for (int shift : {0, 8, 16}) {
    int a = int(pixel >> shift) & 0xFF, b = int(color >> shift) & 0xFF;
    if (std::abs(a - b) > 0x30) return false;
  }
  return true;
}

/* Where pixels showing one colour lie in an area: their count and bounding box. */
struct Ink {
  int count = 0;
  int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;   /* right, bottom: past */
  int center_x() const { return (left + right) / 2; }
  int center_y() const { return (top + bottom) / 2; }
};

struct PainterTest : PaintSurfaceTest {
  /* The window top of a detail row. */
  int row_top(int32_t row) {
    return gfToWindowY(control, control->detail_band, gfRowExtOf(control, row)->y, 1);
  }

  Ink ink(const GFRect& area, COLORREF color) {
    Ink found;
    for (int y = area.top; y < area.bottom; y++)
      for (int x = area.left; x < area.right; x++)
        if (shows(pixel(x, y), color)) {
          found.count++;
          found.left = std::min(found.left, x);
          found.top = std::min(found.top, y);
          found.right = std::max(found.right, x + 1);
          found.bottom = std::max(found.bottom, y + 1);
        }
    return found;
  }

  /* Every pixel of an area, row by row. */
  std::vector<COLORREF> pixels(const GFRect& area) {
    std::vector<COLORREF> out;
    for (int y = area.top; y < area.bottom; y++)
      for (int x = area.left; x < area.right; x++) out.push_back(pixel(x, y));
    return out;
  }
};

/* A grey detail band (BAND), so that probes outside the objects read grey. */
const char16_t* const band_detail = u"detail(height=40 color=\"12632256\")\n";

/* ---- Columns ---------------------------------------------------------------------------- */

/* Columns, computed fields and buttons each align their text left, right and centred: a
 * compute by its alignment as a column does, a button by htextalign (1 left, 2 right, 0
 * centred), inside its raised edge. */
TEST_F(PainterTest, ColumnTextTakesItsColourFormatColourAndAlignment) {
  auto ascii = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
  auto button = [&](const char* name, int x, int htextalign) {
    return ascii("button(band=detail name=" + std::string(name) + " text=\"ab\" action=\"1\" x=\"" +
                 std::to_string(x) + "\" y=\"58\" width=\"70\" height=\"20\" color=\"255\" " +
                 "htextalign=\"" + std::to_string(htextalign) + "\" font.face=\"Arial\" font.height=\"-10\")\n");
  };
  auto compute = [&](const char* name, int x, int alignment) {
    return ascii("compute(band=detail name=" + std::string(name) + " expression=\"'ab'\" x=\"" +
                 std::to_string(x) + "\" y=\"40\" width=\"70\" height=\"14\" color=\"255\" " +
                 "alignment=\"" + std::to_string(alignment) + "\" background.mode=\"1\" font.face=\"Arial\" " +
                 "font.height=\"-10\")\n");
  };
  std::u16string others = compute("cl", 4, 0) + compute("cr", 80, 1) + compute("cc", 160, 2) +
                          button("bl", 4, 1) + button("br", 80, 2) + button("bc", 160, 0);
  std::u16string columns =
      u"column(band=detail id=1 name=kf x=\"70\" y=\"2\" width=\"80\" height=\"14\" color=\"255\" "
      u"format=\"0;[blue]0\" alignment=\"1\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n"
      u"column(band=detail id=1 name=kc x=\"155\" y=\"2\" width=\"80\" height=\"14\" color=\"255\" "
      u"alignment=\"2\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n"
      u"column(band=detail id=1 name=kb x=\"70\" y=\"20\" width=\"80\" height=\"14\" color=\"255\" "
      u"format=\"[black]0\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n";
  compile(fixture(u"detail(height=80 color=\"12632256\")\n", (columns + others).c_str()));
  add_rows(2, {7, -7});
  lay_out();
  paint();
  struct Case {
    const char* name;
    int32_t row;
    int y, left, right;                   /* the column's y and x extent */
    COLORREF color;                       /* the text's */
    int align;                            /* 0 left, 1 right, 2 centre */
  } cases[] = {
      {"k", 0, 2, 4, 64, RED, 0},          /* colour attribute, left */
      {"kf", 0, 2, 70, 150, RED, 1},       /* format section without colour: the attribute's */
      {"kf", 1, 2, 70, 150, BLUE, 1},      /* the negative section names blue */
      {"kc", 1, 2, 155, 235, RED, 2},
      {"kb", 0, 20, 70, 150, BLACK, 0},    /* a format's black is a colour, not none */
      {"cl", 0, 40, 4, 74, RED, 0},       {"cr", 0, 40, 80, 150, RED, 1},  {"cc", 0, 40, 160, 230, RED, 2},
      /* a button's text lies inside its edge, 3 pixels in on either side */
      {"bl", 0, 61, 7, 71, RED, 0},       {"br", 0, 61, 83, 147, RED, 1},  {"bc", 0, 61, 163, 227, RED, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " row " + std::to_string(c.row));
    int top = row_top(c.row) + c.y;
    GFRect cell{c.left, top, c.right, top + 14};
    Ink text = ink(cell, c.color);
    ASSERT_GT(text.count, 3);
    EXPECT_EQ(ink(cell, c.color == RED ? BLUE : RED).count, 0) << "no ink of another colour";
    EXPECT_EQ(ink(GFRect{c.left - 6, top - 4, c.right + 6, top + 18}, c.color).count, text.count)
        << "all of the text inside the column";
    if (c.align == 0) {
      EXPECT_LE(text.left, c.left + 3);
    } else if (c.align == 1) {
      EXPECT_GE(text.right, c.right - 3);
    } else {
      EXPECT_NEAR(text.center_x(), (c.left + c.right) / 2, 3);
    }
  }
  EXPECT_EQ(pixel(200, row_top(0) + 30), BAND) << "the band shows below the columns";
}

/* An object that sets no background draws nothing behind its text: the band shows around
 * the text of a column, a computed field and a text object. One that sets a colour (mode 0,
 * or the mode left out) fills its box with it; mode 1 is transparent whatever the colour. */
TEST_F(PainterTest, ObjectsWithoutABackgroundLetTheBandShowAroundTheirText) {
  auto object = [](const char* kind, const char* name, int y, const char* more) {
    std::string text = std::string(kind) + "(band=detail name=" + name + " x=\"100\" y=\"" + std::to_string(y) +
                       "\" width=\"80\" height=\"14\" color=\"255\" font.face=\"Arial\" font.height=\"-10\"" +
                       (std::string(kind) == "column" ? " id=1" : std::string(kind) == "compute"
                                                                      ? " expression=\"'ab'\""
                                                                      : " text=\"ab\"") +
                       " " + more + ")\n";
    return std::u16string(text.begin(), text.end());
  };
  struct Case {
    const char* kind;
    const char* more;                     /* background attributes */
    COLORREF behind;                      /* what shows beside the text inside the box */
  } cases[] = {
      {"column", "", BAND},
      {"compute", "", BAND},
      {"text", "", BAND},
      {"text", "background.mode=\"0\" background.color=\"16711680\"", BLUE},
      {"compute", "background.color=\"16711680\"", BLUE},
      {"column", "background.mode=\"1\" background.color=\"16711680\"", BAND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.more);
    compile(fixture(u"detail(height=40 color=\"12632256\")\n", object(c.kind, "o", 4, c.more).c_str()));
    add_rows(1, {12});
    lay_out();
    paint();
    int top = row_top(0) + 4;
    EXPECT_GT(ink(GFRect{100, top, 180, top + 14}, RED).count, 3) << "the text is drawn";
    EXPECT_EQ(pixel(170, top + 7), c.behind) << "right of the text";
    EXPECT_EQ(pixel(140, top + 1), c.behind) << "above it";
  }
}

/* A text of three lines in capitals (no descenders, so a blank pixel row lies between
 * lines): justified (alignment 3) every full line reaches the box's right edge and starts
 * at its left, the last line does not reach it; the same text aligned left leaves its full
 * lines short of the edge. A text and a compute take the same route. */
TEST_F(PainterTest, JustifiedTextStretchesEveryFullLineToTheRightEdge) {
  const char* words = "WE HAVE TWO WIDE RIVERS AND ONE TALL HILL NEAR HOME";
  auto ascii = [](const std::string& text) { return std::u16string(text.begin(), text.end()); };
  struct Case {
    const char* kind;                     /* text or compute */
    int alignment;
    bool justified;
  } cases[] = {{"text", 3, true}, {"compute", 3, true}, {"text", 0, false}};
  const int left = 20, width = 150, right = left + width;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " alignment " + std::to_string(c.alignment));
    std::string place = " x=\"20\" y=\"18\" width=\"150\" height=\"60\" color=\"255\" background.mode=\"1\" "
                        "font.face=\"Arial\" font.height=\"-10\" alignment=\"" +
                        std::to_string(c.alignment) + "\")\n";
    std::string object = std::string(c.kind) == "text"
                             ? "text(band=detail name=j text=\"" + std::string(words) + "\""
                             : "compute(band=detail name=j expression=\"'" + std::string(words) + "'\"";
    compile(fixture(u"detail(height=80 color=\"12632256\")\n", ascii(object + place).c_str()));
    add_rows(1, {1});
    lay_out();
    paint();
    int top = row_top(0) + 18;            /* below the fixture's column k */
    /* the lines: runs of pixel rows with red ink, each with its ink's left and right */
    std::vector<Ink> lines;
    bool in_line = false;
    for (int y = top; y < top + 60; y++) {
      Ink row = ink(GFRect{0, y, 240, y + 1}, RED);
      if (row.count == 0) {
        in_line = false;
        continue;
      }
      if (!in_line) lines.push_back(Ink{});
      in_line = true;
      Ink& line = lines.back();
      line.count += row.count;
      line.left = std::min(line.left, row.left);
      line.right = std::max(line.right, row.right);
    }
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < lines.size(); i++) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      EXPECT_LE(lines[i].left, left + 2) << "every line starts at the left edge";
      EXPECT_LE(lines[i].right, right) << "no line runs past the right edge";
      bool full = i + 1 < lines.size();
      if (full && c.justified) {
        EXPECT_GE(lines[i].right, right - 2) << "a full line ends at the right edge";
      } else if (!full) {
        EXPECT_LT(lines[i].right, right - 20) << "the last line stays short";
      }
    }
    if (!c.justified) {
      EXPECT_LT(std::min(lines[0].right, lines[1].right), right - 2);
    }
  }
}

TEST_F(PainterTest, ColumnBordersDrawAroundTheColumn) {
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
  struct Probe {
    int dx, dy;                           /* from the column's top-left; its size is 60 x 14 */
    COLORREF color;
  };
  struct Case {
    int border;
    std::vector<Probe> probes;
  } cases[] = {
      {0, {{-1, 7, BAND}, {30, 14, BAND}}},
      {1, {{-1, 7, BLACK}, {30, -1, BLACK}, {62, 7, shadow}, {30, 16, shadow}}},
      {2, {{-1, 7, BLACK}, {30, -1, BLACK}, {60, 7, BLACK}, {30, 14, BLACK}, {61, 7, BAND}}},
      {4, {{30, 14, BLACK}, {30, -1, BAND}, {-1, 7, BAND}}},
      {5, {{30, -2, shadow}, {-3, 7, shadow}, {30, 15, highlight}, {61, 7, highlight}}},
      {6, {{30, 15, GetSysColor(COLOR_3DDKSHADOW)}, {-3, 7, GetSysColor(COLOR_3DLIGHT)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("border " + std::to_string(c.border));
    std::u16string column = u"column(band=detail id=1 name=b x=\"100\" y=\"10\" width=\"60\" height=\"14\" "
                            u"background.mode=\"1\" border=\"" +
                            std::u16string(1, char16_t(u'0' + c.border)) + u"\")\n";
    compile(fixture(band_detail, column.c_str()));
    add_rows(1, {5});
    lay_out();
    paint();
    int top = row_top(0) + 10;
    for (const Probe& p : c.probes)
      EXPECT_EQ(pixel(100 + p.dx, top + p.dy), p.color) << "at " << p.dx << "," << p.dy;
  }
}

/* ---- Selected rows ---------------------------------------------------------------------- */

TEST_F(PainterTest, SelectedRowShowsHighlightColoursOnTheScreenOnly) {
  compile(fixture(band_detail,
                  u"compute(band=detail name=c expression=\"k * 2\" x=\"70\" y=\"2\" width=\"60\" height=\"14\" "
                  u"color=\"255\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n"
                  u"text(band=detail name=t text=\"Tx\" x=\"140\" y=\"2\" width=\"60\" height=\"14\" "
                  u"color=\"255\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n"));
  add_rows(2, {1, 2});
  lay_out();
  gfRowExtOf(control, 1)->flags |= GF_ROWEXT_SELECTED;
  COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT), highlight_text = GetSysColor(COLOR_HIGHLIGHTTEXT);
  ASSERT_NE(highlight_text, RED);
  struct Object {
    const char* name;
    int left;
  } objects[] = {{"k", 4}, {"c", 70}, {"t", 140}};
  for (bool print : {false, true}) {
    printing(print);
    paint();
    for (const Object& o : objects) {
      SCOPED_TRACE(std::string(o.name) + (print ? " printed" : " on screen"));
      GFRect unselected{o.left, row_top(0) + 2, o.left + 60, row_top(0) + 16};
      GFRect selected{o.left, row_top(1) + 2, o.left + 60, row_top(1) + 16};
      EXPECT_GT(ink(unselected, RED).count, 3);
      EXPECT_EQ(ink(unselected, highlight_text).count, 0);
      EXPECT_EQ(ink(selected, highlight_text).count > 3, !print);
      EXPECT_EQ(ink(selected, RED).count > 3, print);
    }
    if (!print) EXPECT_EQ(pixel(230, row_top(1) + 5), highlight) << "the band shows the highlight";
    else EXPECT_EQ(pixel(230, row_top(1) + 5), MAGENTA) << "no band fill on the printer";
  }
  printing(false);
}

/* A paint of part of the surface leaves out the texts and computes whose cell it does not
 * touch, but not turned ones: their text reaches out of the cell (here above it). */
TEST_F(PainterTest, APartialPaintSkipsCellsOutsideItButNotTurnedText) {
  struct Case {
    const char16_t* object;
    bool drawn;
  } const cases[] = {
      {u"text(band=detail name=t text=\"WWWW\" x=\"100\" y=\"20\" width=\"60\" height=\"14\"", false},
      {u"text(band=detail name=t text=\"WWWW\" x=\"100\" y=\"20\" width=\"60\" height=\"14\" "
       u"font.escapement=\"900\"", true},
      {u"compute(band=detail name=t expression=\"'WWWW'\" x=\"100\" y=\"20\" width=\"60\" height=\"14\"", false},
      {u"compute(band=detail name=t expression=\"'WWWW'\" x=\"100\" y=\"20\" width=\"60\" height=\"14\" "
       u"font.escapement=\"900\"", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.object));
    compile(fixture(band_detail, (std::u16string(c.object) +
                                  u" color=\"255\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n")
                                     .c_str()));
    add_rows(1, {1});
    lay_out();
    int cell_top = row_top(0) + 20;
    paint(nullptr, GFRect{90, 0, 240, cell_top});      /* everything above the cell */
    EXPECT_EQ(ink(GFRect{90, 0, 240, 320}, RED).count > 3, c.drawn);
  }
}

TEST_F(PainterTest, PrintedTextRunsPastItsBoxUnlessClipTextIsSet) {
  compile(fixture(band_detail,
                  u"text(band=detail name=t text=\"WWWWWWWW\" x=\"100\" y=\"2\" width=\"20\" height=\"14\" "
                  u"color=\"255\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n"));
  add_rows(1, {1});
  lay_out();
  const uint32_t cliptext = 0x400000u;    /* print.cliptext in the print settings word */
  struct Case {
    bool print, clip;
    bool past;                            /* text shows right of the box */
  } cases[] = {{false, false, false}, {true, false, true}, {true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.print ? "printed" : "on screen") + (c.clip ? " with cliptext" : ""));
    printing(c.print);
    if (c.clip) control->flags_c |= cliptext;
    else control->flags_c &= ~cliptext;
    paint();
    int top = row_top(0) + 2;
    EXPECT_GT(ink(GFRect{100, top, 120, top + 14}, RED).count, 3);
    EXPECT_EQ(ink(GFRect{120, top, 200, top + 14}, RED).count > 3, c.past);
  }
  printing(false);
}

/* ---- Buttons and group boxes ------------------------------------------------------------ */

TEST_F(PainterTest, ButtonDrawsItsFaceCaptionAndRaisedEdge) {
  compile(fixture(band_detail,
                  u"button(band=detail name=b text=\"OK\" action=\"1\" x=\"100\" y=\"4\" width=\"60\" height=\"24\" "
                  u"color=\"255\" background.mode=\"2\" background.color=\"67108864\" "
                  u"font.face=\"Arial\" font.height=\"-10\")\n"));
  add_rows(1, {1});
  lay_out();
  paint();
  int top = row_top(0) + 4;
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  Ink caption = ink(GFRect{100, top, 160, top + 24}, RED);
  ASSERT_GT(caption.count, 3);
  EXPECT_NEAR(caption.center_x(), 130, 3) << "centred across";
  EXPECT_NEAR(caption.center_y(), top + 12, 3) << "and down";
  EXPECT_EQ(pixel(106, top + 12), face);
  EXPECT_EQ(pixel(154, top + 12), face);
  EXPECT_EQ(pixel(130, top), GetSysColor(COLOR_BTNHIGHLIGHT)) << "raised: light top edge";
  EXPECT_EQ(pixel(100, top + 12), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(pixel(130, top + 23), GetSysColor(COLOR_3DDKSHADOW)) << "dark bottom edge";
  EXPECT_EQ(pixel(159, top + 12), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(pixel(99, top + 12), BAND);

  printing(true);                         /* a button prints only with print.buttons */
  paint();
  EXPECT_EQ(ink(GFRect{100, top, 160, top + 24}, MAGENTA).count, 60 * 24);
  control->flags_c |= GF_FC_PRINT_BUTTONS;
  paint();
  EXPECT_GT(ink(GFRect{100, top, 160, top + 24}, RED).count, 3);
  printing(false);
}

TEST_F(PainterTest, GroupBoxCaptionSitsOnTheLeftOrRightAndBreaksTheFrame) {
  const int left = 70, right = 230;       /* the box's x extent; it is 32 high */
  for (bool on_right : {false, true}) {
    SCOPED_TRACE(on_right ? "caption right" : "caption left");
    std::u16string box = std::u16string(u"groupbox(band=detail name=g text=\"Grp\" border=\"2\" color=\"255\" ") +
                         (on_right ? u"righttoleft=1 " : u"") +
                         u"background.mode=\"1\" x=\"70\" y=\"4\" width=\"160\" height=\"32\" "
                         u"font.face=\"Arial\" font.height=\"-10\")\n";
    compile(fixture(band_detail, box.c_str()));
    add_rows(1, {1});
    lay_out();
    paint();
    int top = row_top(0) + 4;
    Ink caption = ink(GFRect{left, top, right, top + 16}, RED);
    ASSERT_GT(caption.count, 3);
    if (on_right) {
      EXPECT_LE(caption.right, right - 8) << "8 pixels from the right corner";
      EXPECT_GE(caption.right, right - 8 - 6);
    } else {
      EXPECT_GE(caption.left, left + 8);
      EXPECT_LE(caption.left, left + 8 + 6);
    }
    /* The frame: its left side down from the top line to the bottom. */
    int frame_top = top;
    while (frame_top < top + 32 && pixel(left - 1, frame_top) != BLACK) frame_top++;
    ASSERT_LT(frame_top, top + 16) << "the top line lies beside the caption";
    EXPECT_GT(frame_top, caption.top) << "halfway down the caption";
    EXPECT_LT(frame_top, caption.bottom);
    EXPECT_EQ(pixel(left - 1, top + 30), BLACK);
    EXPECT_EQ(pixel(right, top + 20), BLACK);
    EXPECT_EQ(pixel((left + right) / 2, top + 32), BLACK);
    EXPECT_EQ(ink(GFRect{caption.left, frame_top, caption.right, frame_top + 1}, BLACK).count, 0)
        << "no line across the caption";
    EXPECT_EQ(pixel(on_right ? left + 4 : right - 4, frame_top), BLACK) << "the line on the other side";
    EXPECT_EQ(pixel(on_right ? right - 4 : left + 4, frame_top), BLACK) << "and in the corner gap";
  }
}

/* ---- Shapes ----------------------------------------------------------------------------- */

TEST_F(PainterTest, ShapesFillWithTheirBrushAndOutlineWithTheirPen) {
  const COLORREF fill = 0x00FFFF, pen = BLUE;    /* yellow inside, blue outline */
  const char16_t* paints = u" x=\"100\" y=\"4\" width=\"40\" height=\"30\" brush.color=\"65535\" "
                           u"pen.style=\"0\" pen.width=\"1\" pen.color=\"16711680\"";
  struct Probe {
    int dx, dy;                           /* from the shape's top-left; its size is 40 x 30 */
    COLORREF color;
  };
  struct Case {
    const char16_t* object;
    const char16_t* more;
    std::vector<Probe> probes;
  } cases[] = {
      {u"rectangle", u" brush.hatch=\"6\"",
       {{20, 15, fill}, {0, 15, pen}, {39, 15, pen}, {20, 0, pen}, {20, 29, pen}, {0, 0, pen}, {40, 15, BAND}}},
      {u"rectangle", u" brush.hatch=\"7\"", {{20, 15, BAND}, {0, 15, pen}, {20, 29, pen}}},   /* no fill */
      {u"ellipse", u" brush.hatch=\"6\"",
       {{20, 15, fill}, {0, 15, pen}, {20, 0, pen}, {39, 15, pen}, {20, 29, pen}, {1, 1, BAND}, {38, 28, BAND}}},
      {u"roundrectangle", u" brush.hatch=\"6\" ellipsewidth=\"16\" ellipseheight=\"16\"",
       {{20, 15, fill}, {20, 0, pen}, {0, 15, pen}, {0, 0, BAND}, {1, 1, BAND}, {5, 5, fill}}},
  };
  for (const Case& c : cases) {
    std::u16string object = std::u16string(c.object) + u"(band=detail name=s" + paints + c.more + u")\n";
    SCOPED_TRACE(std::string(object.begin(), object.end()));
    compile(fixture(band_detail, object.c_str()));
    add_rows(1, {1});
    lay_out();
    paint();
    int top = row_top(0) + 4;
    for (const Probe& p : c.probes)
      EXPECT_EQ(pixel(100 + p.dx, top + p.dy), p.color) << "at " << p.dx << "," << p.dy;
  }
}

TEST_F(PainterTest, LinesRunBetweenTheirEndsInThePenWidth) {
  struct Case {
    const char16_t* line;
    std::vector<POINT> on, off;           /* from the row's top-left */
  } cases[] = {
      {u"x1=\"110\" y1=\"10\" x2=\"190\" y2=\"10\" pen.width=\"1\"", {{110, 10}, {150, 10}, {189, 10}}, {{150, 9}, {150, 11}, {195, 10}}},
      {u"x1=\"110\" y1=\"10\" x2=\"190\" y2=\"10\" pen.width=\"3\"", {{150, 9}, {150, 10}, {150, 11}}, {{150, 7}, {150, 13}}},
      {u"x1=\"190\" y1=\"5\" x2=\"110\" y2=\"35\" pen.width=\"1\"", {{189, 5}, {150, 20}, {111, 35}}, {{150, 5}, {190, 35}}},
  };
  for (const Case& c : cases) {
    std::u16string object = std::u16string(u"line(band=detail name=l pen.style=\"0\" pen.color=\"16711680\" ") +
                            c.line + u")\n";
    SCOPED_TRACE(std::string(object.begin(), object.end()));
    compile(fixture(band_detail, object.c_str()));
    add_rows(1, {1});
    lay_out();
    paint();
    int top = row_top(0);
    for (POINT p : c.on) EXPECT_EQ(pixel(p.x, top + p.y), BLUE) << "on " << p.x << "," << p.y;
    for (POINT p : c.off) EXPECT_EQ(pixel(p.x, top + p.y), BAND) << "off " << p.x << "," << p.y;
  }
}

/* ---- Pictures --------------------------------------------------------------------------- */

/* An 8 x 4 picture: red on the left half, blue on the right (0x00RRGGBB). */
PictureBytes halves() { return bmp24(8, 4, [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; }); }

struct PictureTest : PainterTest {
  ScratchDirectory root;                  /* pictures/ inside, outside.bmp beside it */
  std::u16string directory;
  VmAppContext app{};

  void SetUp() override {
    PainterTest::SetUp();
    root.write("pictures/halves.bmp", halves());
    root.write("outside.bmp", halves());
    std::string d = (root.path / "pictures").string();
    directory.assign(d.begin(), d.end());
    app.picture_directory = directory.c_str();
  }
  void compile_with_pictures(const char16_t* extra) {
    compile(fixture(band_detail, extra));
    control->app = &app;
  }
  /* Whether the area shows the picture stretched over it: red left half, blue right half
   * (smoothed where they meet). */
  void expect_halves(const GFRect& r) {
    int mid_y = (r.top + r.bottom) / 2, w = r.right - r.left;
    EXPECT_EQ(pixel(r.left, r.top), RED);
    EXPECT_EQ(pixel(r.left + w / 4, mid_y), RED);
    EXPECT_EQ(pixel(r.right - w / 4, mid_y), BLUE);
    EXPECT_EQ(pixel(r.right - 1, r.bottom - 1), BLUE);
    EXPECT_EQ(pixel(r.right + 1, mid_y), BAND) << "drawn in the object's size";
    EXPECT_EQ(pixel(r.left + w / 4, r.bottom + 1), BAND);
  }
};

TEST_F(PictureTest, BitmapObjectDrawsItsPictureStretchedWithItsBorder) {
  compile_with_pictures(u"bitmap(band=detail name=p filename=\"halves.bmp\" border=\"2\" "
                        u"x=\"100\" y=\"4\" width=\"40\" height=\"20\")\n"
                        u"bitmap(band=detail name=missing filename=\"none.bmp\" x=\"160\" y=\"4\" width=\"40\" height=\"20\")\n");
  add_rows(2, {1, 2});
  lay_out();
  paint();
  for (int32_t row : {0, 1}) {
    SCOPED_TRACE("row " + std::to_string(row));
    int top = row_top(row) + 4;
    expect_halves(GFRect{100, top, 140, top + 20});
    EXPECT_EQ(pixel(99, top + 10), BLACK) << "the box border";
    EXPECT_EQ(ink(GFRect{160, top, 200, top + 20}, BAND).count, 40 * 20) << "a missing file draws nothing";
  }
  VM_IMAGE kept = gfObjectPicture(object("p"));
  EXPECT_NE(kept, nullptr) << "a constant file name keeps its picture";
  paint();
  EXPECT_EQ(gfObjectPicture(object("p")), kept) << "and draws it again without reopening it";
}

/* A picture's file name changed by Modify shows the new picture: the kept one is dropped. */
TEST_F(PictureTest, ModifiedFileNameShowsTheNewPicture) {
  root.write("pictures/blue.bmp", bmp24(8, 4, [](int, int) { return 0x0000FFu; }));
  compile_with_pictures(u"bitmap(band=detail name=p filename=\"halves.bmp\" "
                        u"x=\"100\" y=\"4\" width=\"40\" height=\"20\")\n");
  add_rows(1, {1});
  lay_out();
  paint();
  int top = row_top(0) + 4;
  ASSERT_EQ(pixel(105, top + 10), RED);
  WCHAR* error = gfModifyRun(control, u"p.filename = 'blue.bmp'");
  EXPECT_EQ(error, nullptr);
  vm_mem_free(control->heap, error);
  EXPECT_EQ(gfObjectPicture(object("p")), nullptr);
  paint();
  EXPECT_EQ(pixel(105, top + 10), BLUE);
}

TEST_F(PictureTest, InvertIsEvaluatedAndChangesNothing) {
  std::vector<COLORREF> plain;
  for (const char16_t* invert : {u"", u" invert=\"1\"", u" invert=\"0~tgetrow() + 40\""}) {
    std::u16string statement = std::u16string(u"bitmap(band=detail name=p filename=\"halves.bmp\"") + invert +
                               u" x=\"100\" y=\"4\" width=\"40\" height=\"20\")\n";
    SCOPED_TRACE(std::string(statement.begin(), statement.end()));
    compile_with_pictures(statement.c_str());
    add_rows(2, {1, 2});
    lay_out();
    paint();
    std::vector<COLORREF> shown = pixels(GFRect{100, row_top(0) + 4, 140, row_top(1) + 24});
    if (plain.empty()) plain = shown;
    else EXPECT_EQ(shown, plain) << "the picture is not inverted";
    auto* p = (GFBitmapObject*)object("p");
    if (p->invert && p->invert->expression) {
      EXPECT_EQ(p->invert->int_cache, 42) << "read on every row painted, the last one 2";
    }
  }
}

TEST_F(PictureTest, ColumnValueNamesAPictureOnlyInsideThePictureDirectory) {
  std::string outside = (root.path / "outside.bmp").string();
  std::u16string absolute(outside.begin(), outside.end());
  compile_with_pictures(u"column(band=detail id=2 name=nm bitmapname=yes x=\"100\" y=\"4\" width=\"40\" "
                        u"height=\"20\" color=\"0\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n"
                        u"compute(band=detail name=c expression=\"bitmap(nm)\" x=\"160\" y=\"4\" width=\"40\" "
                        u"height=\"20\")\n");
  const std::vector<std::u16string> names = {u"halves.bmp", u"../outside.bmp", absolute,
                                             u"./../pictures/halves.bmp", u"none.bmp", u""};
  add_rows((int)names.size());
  for (size_t i = 0; i < names.size(); i++) {
    WCHAR* value = vm_mem_strdup(control->heap, names[i].c_str(), 0);
    ASSERT_EQ(gfRowStoreValue(control, (int32_t)i, 2, value), 0);
  }
  lay_out();
  int images = qx_live_image_count();
  paint();
  EXPECT_EQ(qx_live_image_count(), images) << "a still picture is not kept";
  for (size_t i = 0; i < names.size(); i++) {
    SCOPED_TRACE(std::string(names[i].begin(), names[i].end()));
    int top = row_top((int32_t)i) + 4;
    for (int left : {100, 160}) {
      GFRect cell{left, top, left + 40, top + 20};
      if (i == 0) expect_halves(cell);
      else EXPECT_EQ(ink(cell, BAND).count, 40 * 20) << "refused or missing: nothing drawn, not even the name";
    }
  }
}

}  // namespace
