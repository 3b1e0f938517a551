/* test_compile.cpp - the syntax compiler frame: release clause, export lines, the
 * statement loop, band statements, error reporting and memory ownership. */
#include <gtest/gtest.h>

#include <string>

#include "expr/expr.h"
#include "syntax/syntax.h"
#include "support/text.h"

namespace {

// The count gfLoadString returns becomes the string's length, so the text is taken by length and
// not by looking for a terminating zero.
std::u16string message_text(int number) {
  WCHAR buf[GF_MESSAGE_MAX + 1];
  int n = gfLoadString(number, buf, GF_MESSAGE_MAX + 1);
  return std::u16string(buf, (size_t)n);
}

// Holds what one compile gave and owns the control: the destructor hands it to gfFreeControl, also
// when the compile failed and the pointer is null. A copy would free the same control twice, which
// is why the tests pass this by pointer.
struct Compiled {
  GFControl* control = nullptr;
  std::u16string error;
  int boxes = 0;
  ~Compiled() { gfFreeControl(control); }
};

/* Compiles with an error buffer and counts message boxes. */
void compile(const char16_t* text, Compiled* out, const VmAppContext* app = nullptr,
             bool with_buffer = true) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  // The box counter is global to the test program, so it is cleared first and out->boxes counts
  // this compile alone.
  qx_message_box_reset();
  // The old out->control is overwritten and not freed, so a Compiled may be used again only while
  // its control is null, as after a failed compile.
  out->control = gfCompile(text, with_buffer ? error : nullptr, app);
  // Without a buffer the local array keeps its zeros, so out->error is empty even when the compile
  // failed; such tests look at the message box instead.
  out->error = error;
  out->boxes = qx_message_box_count();
}

// Counts the main header band too, since it heads the chain: one plain header and two indexed ones
// give 3.
int header_chain_length(const GFControl* c) {
  int n = 0;
  for (const GFBand* b = c->header_band; b; b = b->next) n++;
  return n;
}

// One row of the table-driven test. The name also becomes part of the test's name, so two names
// must still differ once their punctuation and blanks have turned into underscores.
struct CompileCase {
  const char* name;
  const char16_t* text;
  bool ok;
  int message;  /* expected error message when not ok: 14104 or 14093 */
};

// The release rows stand on both sides of each limit: 2 and 11 compile, 1 and 12 do not. Keywords
// are read in either case, but the export prefix only as written. An export line lasts until its
// line feed, so a release clause on that same line does not count. 4294967296 is 2 to the power
// 32, one more than 32 bits can hold.
const CompileCase compile_cases[] = {
    {"bare release", u"release 9;", true, 0},
    {"decimal release is truncated", u"release 9.7;", true, 0},
    {"release 2 is the first accepted", u"release 2;", true, 0},
    {"release 11 is the last accepted", u"release 11;", true, 0},
    {"release 1 refused", u"release 1;", false, GF_MSG_BAD_RELEASE},
    {"release 12 refused", u"release 12;", false, GF_MSG_BAD_RELEASE},
    {"release without semicolon", u"release 9", false, GF_MSG_BAD_RELEASE},
    {"release in upper case", u"RELEASE 9;", true, 0},
    {"no release clause", u"header(height=10)", false, GF_MSG_BAD_RELEASE},
    {"export line skipped", u"$SXExport stuff\nrelease 9;", true, 0},
    {"two export lines skipped", u"$SXExport a\r\n$SXExport b\nrelease 9;", true, 0},
    {"export line in lower case is not skipped", u"$sxexport x\nrelease 9;", false,
     GF_MSG_BAD_RELEASE},
    {"export line without line feed", u"$SXExport release 9;", false, GF_MSG_BAD_RELEASE},
    {"combine with empty parentheses", u"release 9; combine()", true, 0},
    {"combine with contents", u"release 9; combine(a=1)", false, GF_MSG_SYNTAX},
    {"tablecolumn at statement level", u"release 9; tablecolumn()", false, GF_MSG_SYNTAX},
    {"unknown statement", u"release 9; widget()", false, GF_MSG_SYNTAX},
    {"detail with an index", u"release 9; detail[2](height=10)", false, GF_MSG_SYNTAX},
    {"header with an index", u"release 9; header[2](height=10)", true, 0},
    {"statement without parentheses", u"release 9; header height=10", false, GF_MSG_SYNTAX},
    {"statement without closing parenthesis", u"release 9; header(height=10", false,
     GF_MSG_SYNTAX},
    {"unknown band attribute", u"release 9; header(width=10)", false, GF_MSG_SYNTAX},
    {"attribute without equals", u"release 9; header(height 10)", false, GF_MSG_SYNTAX},
    {"height must be an integer", u"release 9; footer(height=\"x\")", false, GF_MSG_SYNTAX},
    {"integer beyond 32 bits", u"release 9; footer(height=4294967296)", false, GF_MSG_SYNTAX},
    {"text only in rich text", u"release 9; detail(text=\"x\")", false, GF_MSG_SYNTAX},
    {"summary attributes", u"release 9; summary(height=5 color=\"0\" pointer=\"Arrow!\")", true,
     0},
    {"negative and parenthesised heights", u"release 9; footer(height=(-3)) detail(height=(4))",
     true, 0},
    {"group needs its table first", u"release 9; group(level=1 by=(\"a\"))", false,
     GF_MSG_SYNTAX},
    {"statement not yet readable by this build", u"release 9; text(band=detail)", false,
     GF_MSG_SYNTAX},
};

// googletest finds this function through the argument's namespace and prints the case's name in
// its reports instead of the raw bytes of the struct. It has to stay in the namespace of
// CompileCase.
void PrintTo(const CompileCase& c, std::ostream* os) { *os << c.name; }

class CompileTable : public testing::TestWithParam<CompileCase> {};

TEST_P(CompileTable, AnswersControlOrFirstError) {
  const CompileCase& c = GetParam();
  Compiled r;
  compile(c.text, &r);
  EXPECT_EQ(r.boxes, 0) << "an error buffer was given";
  if (c.ok) {
    ASSERT_NE(r.control, nullptr) << narrow(r.error);
    EXPECT_TRUE(r.error.empty());
    return;
  }
  EXPECT_EQ(r.control, nullptr);
  // The release message is compared whole, as it carries no position. A syntax error is tested
  // only for its start and its fixed middle part, because the line, the column and a possible
  // reason differ from row to row.
  if (c.message == GF_MSG_BAD_RELEASE) {
    EXPECT_EQ(r.error, message_text(GF_MSG_BAD_RELEASE));
  } else {
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with "Line ".
    EXPECT_EQ(r.error.rfind(u"Line ", 0), 0u) << narrow(r.error);
    EXPECT_NE(r.error.find(u": incorrect syntax."), std::u16string::npos) << narrow(r.error);
  }
}

INSTANTIATE_TEST_SUITE_P(Compile, CompileTable, testing::ValuesIn(compile_cases),
                         [](const testing::TestParamInfo<CompileCase>& param_info) {
                           // googletest accepts only letters, digits and underscores here, so
                           // "bare release" becomes "bare_release". The cast to unsigned char is
                           // needed because isalnum is undefined for negative char values.
                           std::string n = param_info.param.name;
                           for (char& ch : n)
                             if (!isalnum((unsigned char)ch)) ch = '_';
                           return n;
                         });

TEST(Compile, EmptyTextAnswersNullWithoutBox) {
  Compiled r;
  // No buffer is given, so a reported error would have to appear as a box; a count of zero shows
  // that empty text is turned down silently.
  compile(u"", &r, nullptr, false);
  EXPECT_EQ(r.control, nullptr);
  EXPECT_EQ(r.boxes, 0);
  // The null text goes straight to gfCompile and not through compile(), so the box counter must be
  // cleared by hand.
  qx_message_box_reset();
  EXPECT_EQ(gfCompile(nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(qx_message_box_count(), 0);
}

TEST(Compile, BareReleaseGivesFourEmptyBands) {
  Compiled r;
  compile(u"release 9;", &r);
  GFControl* c = r.control;
  ASSERT_NE(c, nullptr);
  // Three characters are compared by length and the fourth byte separately, so the check does not
  // rely on the signature being terminated.
  EXPECT_EQ(std::string(c->signature, 3), "pgf");
  EXPECT_EQ(c->signature[3], 0);
  for (GFBand* b : {c->header_band, c->detail_band, c->footer_band, c->summary_band}) {
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->first, nullptr);
    EXPECT_EQ(b->shown, 1);
  }
  EXPECT_EQ(c->detail_band->scrolls, 1);
  EXPECT_EQ(c->summary_band->scrolls, 1);
  EXPECT_EQ(c->header_band->scrolls, 0);
  EXPECT_EQ(c->footer_band->scrolls, 0);
  EXPECT_EQ(c->background_band, nullptr);
  EXPECT_EQ(c->foreground_band, nullptr);
  EXPECT_EQ(c->object_index, nullptr) << "the compile-time index dies with its group";
  EXPECT_EQ(c->rows_per_detail, 1);
  EXPECT_EQ(c->compute_id, 1000);
  EXPECT_EQ(c->active_editor, -1);
  EXPECT_EQ(c->background_color, GF_COLOR_NOT_SET);
  EXPECT_EQ(gfForEachObject(c, nullptr, gfAlwaysTrue, 0), nullptr);
  /* Only the long-lived group remains: the control and its four bands. */
  EXPECT_EQ(vm_heap_live_blocks(c->heap), vm_memgroup_live_blocks(c->heap, 0));
}

// The expected values are read from the live screen device context and not written as numbers, so
// the test holds at other font sizes and display resolutions.
TEST(Compile, ScreenMetricsComeFromTheScreenDeviceContext) {
  Compiled r;
  compile(u"release 9;", &r);
  ASSERT_NE(r.control, nullptr);
  HDC dc = GetDC(nullptr);
  TEXTMETRICW tm;
  ASSERT_TRUE(GetTextMetricsW(dc, &tm));
  EXPECT_EQ(r.control->char_height, tm.tmHeight);
  EXPECT_EQ(r.control->char_width, tm.tmAveCharWidth);
  EXPECT_EQ(r.control->screen_xres, GetDeviceCaps(dc, LOGPIXELSX));
  EXPECT_EQ(r.control->active_yres, GetDeviceCaps(dc, LOGPIXELSY));
  ReleaseDC(nullptr, dc);
}

TEST(Compile, ErrorOnThirdLineNamesLineAndColumn) {
  Compiled r;
  compile(u"release 9;\nheader(height=10)\ndetail(height=10 bogus=1)", &r);
  EXPECT_EQ(r.control, nullptr);
  EXPECT_EQ(r.boxes, 0);
  /* Reading stops after the unknown word "bogus" (columns 18 to 22), which it names. */
  EXPECT_EQ(narrow(r.error), "Line 3  Column 23: incorrect syntax. This statement has no attribute 'bogus'.");
}

/* Where the compiler knows why it stopped, the error says so after the position: the rule
 * broken, the word it concerns or what it expected. */
TEST(Compile, ErrorsGiveTheirReasonAfterThePosition) {
  const char16_t* column = u"table(column=(type=long name=a dbname=\"a\"))\n";
  const struct {
    std::u16string text;
    const char* error;
  } cases[] = {
      {std::u16string(column) + u"column(band=detail id=1 x=\"1\" y=\"1\" width=\"9\" height=\"9\" "
                                u"radiobuttons.columns=2 checkbox.on=\"Y\")",
       "Line 3  Column 93: incorrect syntax. A column takes one edit style, and another was given before "
       "'CHECKBOX.ON'."},
      {std::u16string(column) + u"column(band=detail id=1 x=\"1\" y=\"1\" widht=\"9\" height=\"9\")",
       "Line 3  Column 42: incorrect syntax. This statement has no attribute 'widht'."},
      {std::u16string(column) + u"colunm(band=detail)",
       "Line 3  Column 7: incorrect syntax. No statement is called 'colunm'."},
      {u"text(band=detail text=\"a\" x=\"1\" y=\"1\")",
       "Line 2  Column 39: incorrect syntax. The object needs x, y, width and height."},
      {u"gridform(units=1 colour=3)", "Line 2  Column 24: incorrect syntax. This statement has no attribute 'colour'."},
  };
  for (const auto& c : cases) {
    std::u16string text = u"release 9;\n" + c.text;
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompileText(text.c_str(), (int32_t)text.size(), error, nullptr);
    EXPECT_EQ(narrow(error), c.error) << narrow(text);
    EXPECT_EQ(control, nullptr);
    // The control is expected to be null here; the call keeps an unexpected success from leaking.
    gfFreeControl(control);
  }
}

/* A definition read from a file is compiled as counted text: a zero character in it is a
 * syntax error just behind the zero, between statements or inside a string, and not the
 * end of the definition. Without a zero the counted compile is gfCompile. */
TEST(Compile, ZeroCharacterInTheTextIsAnError) {
  // Built from a count and a character, because a literal holding only a zero would be taken as an
  // empty string when appended. In the second case "detail(height=10)" fills 17 columns and the
  // zero is the 18th, hence column 19. Inside the string the zero is the 13th character of its
  // line, and 13 is the column reported.
  const std::u16string zero(1, u'\0');
  const struct {
    std::u16string text;
    const char* error;  /* "" : compiles */
  } cases[] = {
      {u"release 9;\ndetail(height=10)\n" + zero + u"header(height=1)", "Line 3  Column 2: incorrect syntax. A statement's keyword expected."},
      {u"release 9;\ndetail(height=10)" + zero, "Line 2  Column 19: incorrect syntax. A statement's keyword expected."},
      {u"release 9;\ntext(text=\"a" + zero + u"b\" x=\"1\")", "Line 2  Column 13: incorrect syntax."},
      {u"release 9;\ndetail(height=10)", ""},
  };
  for (const auto& c : cases) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompileText(c.text.c_str(), (int32_t)c.text.size(), error, nullptr);
    EXPECT_EQ(narrow(error), c.error) << narrow(c.text);
    // An empty expected error means success, so a control must exist exactly when no error is
    // expected.
    EXPECT_EQ(control != nullptr, !*c.error);
    gfFreeControl(control);
  }
}

/* A band name is read with what follows it: another attribute, the ")", a "[n]" index (after
 * blanks too) or a stray mark; an unknown name is an error that stands after the token that
 * follows it. */
TEST(Compile, BandNamesAndWhatFollowsThem) {
  // In the failing cases "nosuch" or "detail" ends in column 16 and the column reported lies
  // behind the next token: the "x" in column 18 gives 19, the ")" in 17 gives 18, and the string
  // in 19 to 21 gives 22. The last case shows that detail takes no index, although header does.
  const struct {
    const char16_t* statement;
    const char* error;  /* "" : compiles */
  } cases[] = {
      {u"text(band=detail x=\"1\" y=\"1\" height=\"1\" width=\"1\" text=\"a\")", ""},
      {u"text(x=\"1\" y=\"1\" height=\"1\" width=\"1\" text=\"a\" band=detail)", ""},
      {u"text(band=header [1] x=\"1\" y=\"1\" height=\"1\" width=\"1\" text=\"a\")", ""},
      {u"text(band=header[1]\n x=\"1\" y=\"1\" height=\"1\" width=\"1\" text=\"a\")", ""},
      {u"text(band=nosuch x=\"1\")", "Line 2  Column 19: incorrect syntax."},
      {u"text(band=nosuch)", "Line 2  Column 18: incorrect syntax."},
      {u"text(band=nosuch  \"a\")", "Line 2  Column 22: incorrect syntax."},
      {u"text(band=nosuch, x=\"1\")", "Line 2  Column 18: incorrect syntax."},
      {u"text(band=detail [1] x=\"1\")", "Line 2  Column 21: incorrect syntax."},
  };
  for (const auto& c : cases) {
    std::u16string text = std::u16string(u"release 9;\n") + c.statement;
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompileText(text.c_str(), (int32_t)text.size(), error, nullptr);
    EXPECT_EQ(narrow(error), c.error) << narrow(text);
    EXPECT_EQ(control != nullptr, !*c.error);
    gfFreeControl(control);
  }
}

TEST(Compile, WithoutBufferOneBoxTitledGridformError) {
  Compiled r;
  compile(u"release 9; widget()", &r, nullptr, false);
  EXPECT_EQ(r.control, nullptr);
  EXPECT_EQ(r.boxes, 1);
  EXPECT_EQ(std::u16string(qx_message_box_last_title()), u"Gridform Error");
  // The icon value covers two bits that other icons use singly, so the masked result is compared
  // with the whole value; a test for non-zero would also accept those icons.
  EXPECT_EQ(qx_message_box_last_type() & MB_ICONEXCLAMATION, (UINT)MB_ICONEXCLAMATION);
  EXPECT_EQ(std::u16string(qx_message_box_last_text()).rfind(u"Line 1", 0), 0u);

  // The first compile left a null control, so r can be used again. The count is 1 and not 2
  // because compile() clears it.
  compile(u"release 12;", &r, nullptr, false);
  EXPECT_EQ(r.boxes, 1);
  EXPECT_EQ(std::u16string(qx_message_box_last_text()), message_text(GF_MSG_BAD_RELEASE));
}

TEST(Compile, QuietApplicationShowsNoBox) {
  // The control keeps a pointer to this context, so it is declared before r and outlives the
  // control that r's destructor frees.
  VmAppContext app = {};
  app.no_prompt = 1;
  Compiled r;
  compile(u"release 9; widget()", &r, &app, false);
  EXPECT_EQ(r.control, nullptr);
  EXPECT_EQ(r.boxes, 0);
  compile(u"release 9;", &r, &app, false);
  ASSERT_NE(r.control, nullptr);
  EXPECT_TRUE(r.control->flags_b & GF_FB_QUIET);
  EXPECT_EQ(r.control->app, &app);
}

TEST(Compile, HeaderBandsChainByLevel) {
  Compiled r;
  // The statements come in falling order to show that the chain is sorted by level and not by
  // place in the text. The index is one more than the level: header[3] gets level 2, header[2]
  // level 1, and the plain header is level 0 at the head.
  compile(u"release 9; header[3](height=10) header[2](height=20) header(height=30)", &r);
  GFControl* c = r.control;
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(header_chain_length(c), 3);
  GFBand* main = c->header_band;
  EXPECT_EQ(main->level, 0);
  EXPECT_EQ(main->height, 30);
  EXPECT_EQ(main->prev, nullptr);
  GFBand* l1 = main->next;
  EXPECT_EQ(l1->level, 1);
  EXPECT_EQ(l1->height, 20);
  GFBand* l2 = l1->next;
  EXPECT_EQ(l2->level, 2);
  EXPECT_EQ(l2->height, 10);
  EXPECT_EQ(l2->next, nullptr);
  EXPECT_EQ(l2->prev, l1);
  EXPECT_EQ(l1->prev, main);
}

// A band goes in before those of equal level already in the chain, so the one with height 2
// precedes the one with height 1. The length is 3 because the main header band exists without a
// statement of its own.
TEST(Compile, LaterHeaderOfOneLevelStandsFirst) {
  Compiled r;
  compile(u"release 9; header[2](height=1) header[2](height=2)", &r);
  ASSERT_NE(r.control, nullptr);
  ASSERT_EQ(header_chain_length(r.control), 3);
  EXPECT_EQ(r.control->header_band->next->height, 2);
  EXPECT_EQ(r.control->header_band->next->next->height, 1);
}

TEST(Compile, BandStatementsSetTheirBands) {
  Compiled r;
  // Colors and pointers are quoted and read back through int_constant and source, whereas heights
  // are plain integers stored directly in the band; a negative one stands in parentheses.
  compile(u"release 9;\n"
          u"header(height=72 color=\"536870912\")\n"
          u"detail(height=84 height.autosize=yes pointer=\"HourGlass!\")\n"
          u"footer(height=(-2))\n"
          u"summary(color=\"255\")",
          &r);
  GFControl* c = r.control;
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->header_band->height, 72);
  EXPECT_EQ(c->header_band->color->int_constant, 536870912);  /* compiled after the last statement */
  EXPECT_EQ(c->detail_band->height, 84);
  EXPECT_EQ(c->detail_band->height_autosize, 1);
  EXPECT_EQ(std::u16string(c->detail_band->pointer->source), u"HourGlass!");
  EXPECT_TRUE(c->flags_a & GF_FA_POINTER_HANDLING);
  EXPECT_EQ(c->footer_band->height, -2);
  EXPECT_EQ(c->summary_band->color->int_constant, 255);
}

// A failed compile answers null, which leaves the caller nothing to free, so the number of live
// heaps must return to its starting value by itself. The three texts fail at the release clause,
// inside an unfinished statement and at an unknown keyword.
TEST(Compile, EveryFailureDestroysTheHeap) {
  size_t before = vm_live_heaps();
  WCHAR error[GF_ERROR_TEXT_SIZE];
  for (const char16_t* text : {u"release 1;", u"release 9; header(", u"release 9; x()"}) {
    EXPECT_EQ(gfCompile(text, error, nullptr), nullptr);
    EXPECT_EQ(vm_live_heaps(), before);
  }
}

}  // namespace
