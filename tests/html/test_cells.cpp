/* test_cells.cpp - the cell renderers' font part (points from either sign of height, the
 * zero height, face names filtered, generic families, character widths for both families),
 * a column of an n-up copy past the last row, and the regional formats read from the
 * profile. */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "html/html.h"
#include "model/output.h"
#include "support/controls.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

// Renders single cells through gfHtmlRenderCell and compares the text and the style it fills in.
// These tests compile a small definition, set up a context for a row, initialise a style and a
// buffer, render the detail band's first object and free what they made. They cover fonts, a style
// cache against fresh styles, rows out of range, the limit of tab indexes and the units while a
// positioned writer lives. The regional tests stand apart: they write a profile file and read the
// format texts built from it.
struct FontCase {
  const char* name;
  const char16_t* font;     /* font attributes of a text object */
  int netscape;
  const char* text;
  int32_t height, width;    /* font height and average character width in pixels */
};

// Points and pixels convert at 96 pixels per inch and drop the fraction. A negative height is
// taken as points: -10 gives 10pt and 10 * 96 / 72 = 13 pixels, -8 gives 10. A positive height is
// in the control's units, here pixels: 20 gives 20 * 72 / 96 = 15pt. A height of 0 gives medium,
// with 0 for both pixel figures. The Netscape form has the face without quotes and a wider
// character.
TEST(HtmlFontPart, SizesFacesAndFamilies) {
  const FontCase cases[] = {
      {"points", u"font.face=\"Arial\" font.height=\"-10\"", 0, "10pt \"Arial\"", 13, 7},
      {"points Netscape", u"font.face=\"Arial\" font.height=\"-10\"", 1, "10pt Arial", 13, 11},
      {"positive height is units", u"font.face=\"Arial\" font.height=\"20\" font.family=\"2\"", 0,
       "15pt \"Arial\", sans-serif", 20, 12},
      {"zero height", u"font.face=\"Arial\" font.height=\"0\"", 0, "medium \"Arial\"", 0, 0},
      {"face filtered", u"font.face=\"A~\"r<i>al;} x\" font.height=\"-8\" font.pitch=\"1\"", 0,
       "8pt \"Arial x\", monospace", 10, 6},
      {"serif", u"font.face=\"Times\" font.height=\"-12\" font.family=\"1\"", 0, "12pt \"Times\", serif", 16, 9},
  };
  for (const FontCase& c : cases) {
    std::u16string text = u"release 9; gridform(units=1) detail(height=30)\n"
                          u"table(column=(type=char(5) name=a dbname=\"a\"))\n"
                          u"text(band=detail name=t text=\"x\" x=\"1\" y=\"1\" width=\"50\" height=\"20\" " +
                          std::u16string(c.font) + u")";
    GFControl* control = compile_checked(text.c_str());
    ASSERT_NE(control, nullptr) << c.name;
    GFHtmlCellContext context{control, -1, c.netscape, 0, 0, nullptr, 0, nullptr, gfTargetOf(control)};
    GFHtmlCellStyle style;
    gfItemFormatContextInit(&style);
    GFWideText out;
    gfWideBufInit(&out, nullptr);
    EXPECT_EQ(gfHtmlRenderCell(&context, control->detail_band->first, &style, &out), 1);
    EXPECT_EQ(narrow(gfWideBufText(&out)), "x") << c.name;
    EXPECT_EQ(narrow(style.font), c.text) << c.name;
    EXPECT_EQ(style.font_height, c.height) << c.name;
    EXPECT_EQ(style.char_width, c.width) << c.name;
    EXPECT_EQ(style.left, 1) << c.name;
    EXPECT_EQ(style.width, 50) << c.name;
    gfWideBufFree(&out);
    gfFreeControl(control);
  }
}

/* A style kept for the following rows must give what working it out again gives: kept only
 * where every attribute it comes from is a constant, with the row's tab index and the
 * colour its value's format picks put back for each row. */
TEST(HtmlCells, KeptStylesEqualStylesWorkedOutForEachRow) {
  // In the attribute texts the part after ~t is an expression evaluated for the row; the values r
  // in row 0 and g in row 1 make it take both branches. One such attribute is enough for the cache
  // to answer -1, meaning that no style is kept.
  struct Case {
    const char* name;
    const char16_t* attributes;
    int32_t state;            /* what the cache holds after the first row */
  } cases[] = {
      {"constants", u"color=\"255\" font.weight=\"700\" alignment=\"1\"", 1},
      {"colour by the row", u"color=\"0~tif(a = 'r', 255, 65280)\"", -1},
      {"weight by the row", u"font.weight=\"400~tif(a = 'r', 700, 400)\"", -1},
      {"height by the row", u"font.height=\"-10~tif(a = 'r', -10, -14)\"", -1},
      {"format colour", u"format=\"[red]@@@@@\"", 1},
  };
  for (const Case& c : cases) {
    std::u16string text = u"release 9; gridform(units=1) detail(height=30)\n"
                          u"table(column=(type=char(5) name=a dbname=\"a\"))\n"
                          u"column(band=detail id=1 name=a x=\"1\" y=\"1\" width=\"50\" height=\"20\" "
                          u"font.face=\"Arial\" font.height=\"-10\" " +
                          std::u16string(c.attributes) + u")";
    GFControl* control = compile_checked(text.c_str());
    ASSERT_NE(control, nullptr) << c.name;
    ASSERT_EQ(gfRowStoreCopy(control, 0, 1, u"r"), 0);
    ASSERT_EQ(gfRowStoreCopy(control, 1, 1, u"g"), 0);
    // One cache serves all three renderings, so row 1 meets whatever row 0 left in it, and the
    // second visit to row 0 shows whether row 1 changed it.
    GFHtmlStyleCache cache{};
    for (int32_t row : {0, 1, 0}) {
      GFHtmlCellStyle kept, fresh;
      gfItemFormatContextInit(&kept);
      gfItemFormatContextInit(&fresh);
      GFWideText a, b;
      gfWideBufInit(&a, nullptr);
      gfWideBufInit(&b, nullptr);
      GFHtmlCellContext with{control, row, 0, 0, 3, nullptr, 0, &cache, gfTargetOf(control)};
      GFHtmlCellContext without{control, row, 0, 0, 3, nullptr, 0, nullptr, gfTargetOf(control)};
      gfHtmlRenderCell(&with, control->detail_band->first, &kept, &a);
      gfHtmlRenderCell(&without, control->detail_band->first, &fresh, &b);
      std::string at = std::string(c.name) + " row " + std::to_string(row);
      EXPECT_EQ(narrow(gfWideBufText(&a)), narrow(gfWideBufText(&b))) << at;
      EXPECT_EQ(kept.text_color, fresh.text_color) << at;
      EXPECT_EQ(kept.background_color, fresh.background_color) << at;
      EXPECT_EQ(kept.weight, fresh.weight) << at;
      EXPECT_EQ(kept.alignment, fresh.alignment) << at;
      EXPECT_EQ(kept.font_height, fresh.font_height) << at;
      EXPECT_EQ(kept.tab_index, fresh.tab_index) << at;
      EXPECT_EQ(kept.read_only, fresh.read_only) << at;
      EXPECT_EQ(kept.lines, fresh.lines) << at;
      EXPECT_EQ(kept.top, fresh.top) << at;
      EXPECT_EQ(kept.width, fresh.width) << at;
      EXPECT_EQ(narrow(kept.font), narrow(fresh.font)) << at;
      EXPECT_NE(kept.class_id, fresh.class_id) << at << ": each style keeps its own class number";
      EXPECT_EQ(cache.state, c.state) << at;
      gfWideBufFree(&a);
      gfWideBufFree(&b);
    }
    gfFreeControl(control);
  }
}

// One row is stored, so row 1 lies past the end and -1 names no row. Both give an empty text and
// leave the font empty. Row 0 gives the value just as it was stored, since escaping is not this
// step's work.
TEST(HtmlCells, ColumnPastTheLastRowIsEmpty) {
  GFControl* control = compile_checked(
      u"release 9; gridform(units=1) detail(height=30)\n"
      u"table(column=(type=char(5) name=a dbname=\"a\"))\n"
      u"column(band=detail id=1 name=a x=\"1\" y=\"1\" width=\"50\" height=\"20\" font.height=\"-10\")");
  ASSERT_NE(control, nullptr);
  ASSERT_EQ(gfRowStoreCopy(control, 0, 1, u"v&<"), 0);
  for (int32_t row : {0, 1, -1}) {
    GFHtmlCellContext context{control, row, 0, 0, 0, nullptr, 0, nullptr, gfTargetOf(control)};
    GFHtmlCellStyle style;
    gfItemFormatContextInit(&style);
    GFWideText out;
    gfWideBufInit(&out, nullptr);
    gfHtmlRenderCell(&context, control->detail_band->first, &style, &out);
    EXPECT_EQ(narrow(gfWideBufText(&out)), row == 0 ? "v&<" : "") << row;   /* data, not yet escaped */
    EXPECT_EQ(style.font[0] != 0, row == 0) << row;
    gfWideBufFree(&out);
  }
  gfFreeControl(control);
}

/* A column's tab index is the page's base, its tab sequence and the row times the table's
 * columns; a page of many rows reaches the largest index and stays there, never wrapping to
 * a negative index (which takes an input out of the tab order). */
TEST(HtmlCells, TabIndexesOfManyRowsStopAtTheLargestIndex) {
  const int32_t columns = 200;
  std::u16string text = u"release 9; gridform(units=1) detail(height=30)\ntable(";
  for (int32_t i = 1; i <= columns; i++)
    text += u"column=(type=char(5) name=c" + widen(std::to_string(i)) + u" dbname=\"c\") ";
  text += u")\ncolumn(band=detail id=1 name=c1 tabsequence=10 x=\"1\" y=\"1\" width=\"50\" height=\"20\")";
  GFControl* control = compile_checked(text.c_str());
  ASSERT_NE(control, nullptr);
  // The last row whose index still fits: 4 is the index in row 0 and each further row adds n. With
  // n at 201, for 200 columns numbered from 1, that is (32767 - 4) / 201 = 163, and 4 + 163 * 201
  // is exactly 32767.
  const int32_t n = control->table->column_count, last_fitting = (32767 - 4) / n;
  const struct {
    int32_t row, tab;
  } cases[] = {{0, 4}, {last_fitting, 4 + last_fitting * n}, {last_fitting + 1, 32767}, {200, 32767}};
  // The rows have to exist, because a column past the last row is rendered as empty.
  for (int32_t row = 0; row <= 200; row++) ASSERT_EQ(gfRowStoreCopy(control, row, 1, u"x"), 0) << row;
  for (const auto& c : cases) {
    // The 3 is the page's base. The column is the only one with a tab sequence, so it counts as
    // the first and row 0 gives 3 + 1 = 4, whatever the number 10 in its definition.
    GFHtmlCellContext context{control, c.row, 0, 0, 3, nullptr, 0, nullptr, gfTargetOf(control)};
    GFHtmlCellStyle style;
    gfItemFormatContextInit(&style);
    GFWideText out;
    gfWideBufInit(&out, nullptr);
    gfHtmlRenderCell(&context, control->detail_band->first, &style, &out);
    EXPECT_EQ(style.tab_index, c.tab) << "row " << c.row;
    gfWideBufFree(&out);
  }
  gfFreeControl(control);
}

// The same text object is rendered before, during and after the writer's life. Without a writer
// the style is in pixels, 96 and 192. While one lives it is in thousandths of an inch: 96 * 1000 /
// 96 = 1000 for left, 48 giving 500 for top and 192 giving 2000 for width.
TEST(HtmlPositionedWriter, LaysOutInThousandthsOfAnInchWhileItLives) {
  /* Pixels at the screen's 96 per inch: x 96 is one inch, width 192 two, whatever the units. */
  GFControl* control = compile_checked(
      u"release 9; gridform(units=1) detail(height=300)\n"
      u"table(column=(type=char(5) name=a dbname=\"a\"))\n"
      u"text(band=detail name=t text=\"x\" x=\"96\" y=\"48\" width=\"192\" height=\"24\" font.height=\"-12\")");
  ASSERT_NE(control, nullptr);
  GFObject* text = control->detail_band->first;
  auto render = [&](GFHtmlCellStyle* style) {
    GFHtmlCellContext context{control, -1, 0, 0, 0, nullptr, 0, nullptr, gfTargetOf(control)};
    gfItemFormatContextInit(style);
    GFWideText out;
    gfWideBufInit(&out, nullptr);
    gfHtmlRenderCell(&context, text, style, &out);
    gfWideBufFree(&out);
  };
  GFHtmlCellStyle before, inside, after;
  render(&before);
  {
    // The writer changes how the control lays out from its constructor to its destructor, so the
    // inner block is needed: it has to end before the last rendering.
    CGF_HtmlPositionedWriter writer(control, u"g", 1, 0, 0);
    render(&inside);
    writer.BeginSpan(nullptr, &inside, nullptr);
    GFWideText out;
    gfWideBufInit(&out, nullptr);
    writer.Flush(&out);
    EXPECT_NE(narrow(gfWideBufText(&out)).find("STYLE=\"position:absolute; left:1.000in; top:0.500in; width:2.000in\""),
              std::string::npos)
        << narrow(gfWideBufText(&out));
    gfWideBufFree(&out);
  }
  render(&after);
  EXPECT_EQ(control->output, nullptr);
  EXPECT_EQ(before.left, 96);
  EXPECT_EQ(before.width, 192);
  EXPECT_EQ(inside.left, 1000);
  EXPECT_EQ(inside.top, 500);
  EXPECT_EQ(inside.width, 2000);
  EXPECT_EQ(narrow(inside.font), "12pt");
  EXPECT_EQ(after.left, 96);
  EXPECT_EQ(after.width, 192);
  gfFreeControl(control);
}

// Points the profile functions at a directory of the test's own, where settings writes win.ini.
// The directory holds for the whole process, so TearDown resets it, also after a failed assertion,
// and later tests do not read this file.
struct RegionalFormats : testing::Test {
  std::string dir = test_own_dir();
  void TearDown() override { vm_profile_set_directory(nullptr); }
  void settings(const char* intl) {
    ASSERT_EQ(vm_profile_set_directory(dir.c_str()), 1);
    // The file is replaced on each call, so no key of the previous case stays. The temporary
    // stream closes at the end of the statement, before a format function reads the file.
    std::ofstream(dir + "/win.ini") << "[intl]\r\n" << intl;
  }
  static std::string currency(int negative) {
    WCHAR buffer[64];
    gfHtmlRegionalCurrencyFormat(buffer, 64, negative);
    return narrow(buffer);
  }
};

TEST_F(RegionalFormats, CurrencyDateAndTime) {
  settings("");
  EXPECT_EQ(currency(0), "$#,##0.00");
  EXPECT_EQ(currency(1), "($#,##0.00)");
  WCHAR buffer[128];
  gfHtmlRegionalDateFormat(buffer, 128, 1);
  EXPECT_EQ(narrow(buffer), "mmmm d, yyyy");
  gfHtmlRegionalDateFormat(buffer, 128, 0);
  EXPECT_EQ(narrow(buffer), "m/d/yy");
  gfHtmlRegionalTimeFormat(buffer, 128);
  EXPECT_EQ(narrow(buffer), "hh:mm:ss");
  // iCurrency and iNegCurr pick the places of symbol, sign and space, and iCurrDigits the zeros
  // after the point: 3 with 0 digits and EUR gives #,##0 EUR. An absent key keeps its default, as
  // sCurrency does in the third case, and so does a number out of range: 9 and -1 give the default
  // texts.
  const struct {
    const char* intl;
    const char* positive;
    const char* negative;
  } cases[] = {
      {"iNegCurr=4\r\niCurrDigits=2\r\nsCurrency=$\r\n", "$#,##0.00", "(#,##0.00$)"},
      {"iCurrency=3\r\niNegCurr=7\r\niCurrDigits=0\r\nsCurrency=EUR\r\n", "#,##0 EUR", "#,##0EUR-"},
      {"iCurrency=2\r\niNegCurr=2\r\niCurrDigits=1\r\n", "$ #,##0.0", "$-#,##0.0"},
      {"iCurrency=9\r\niNegCurr=-1\r\n", "$#,##0.00", "($#,##0.00)"},
  };
  for (const auto& c : cases) {
    settings(c.intl);
    EXPECT_EQ(currency(0), c.positive) << c.intl;
    EXPECT_EQ(currency(1), c.negative) << c.intl;
  }
  settings("sTime=.\r\nsShortDate=dd.mm.yyyy\r\n");
  gfHtmlRegionalTimeFormat(buffer, 128);
  EXPECT_EQ(narrow(buffer), "hh.mm.ss");
  gfHtmlRegionalDateFormat(buffer, 128, 0);
  EXPECT_EQ(narrow(buffer), "dd.mm.yyyy");
}

}  // namespace
