/* test_print_bands.cpp - one page on paper, read back from the PDF: group headers printed
 * again above a page that starts inside a group, clear of its first row; grid lines on
 * paper as GRID.LINES says, drawn with the printer's line call; a page that waits while a
 * foreground object is busy; objects shown in the first n-up column only; the engine's word
 * wrap on a printer, justified text whose full lines end at the right edge, rows of
 * automatic height measured with printer fonts, the face that takes the place of one
 * realized larger than asked, and pictures on paper: bitmap objects in their rectangle, the
 * frame an animated picture cell is at. */
#include <algorithm>
#include <climits>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "print/print.h"
#include "print/print_internal.h"
#include "print_fixture.h"
#include "qxvm25_image.h"
#include "support/pdf.h"
#include "support/pictures.h"
#include "support/text.h"

namespace {

struct PrintBands : PdfPrintTest {
  PrintBands() : PdfPrintTest("bands.pdf") {}
  /* Appends count rows: column 1 the ids 1 .. count, column 2 (when given) group(id). */
  template <typename F>
  void append_rows(int count, F group) {
    for (int32_t id = 1; id <= count; id++) {
      int32_t row = gfInsertRowAt(control, 0) - 1;   /* 0 appends */
      for (int column = 1; column <= 2; column++) {
        auto* value = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
        *value = column == 1 ? id : group(id);
        ASSERT_EQ(gfRowChangeValue(control, row, column, value), 0);
      }
    }
  }
  std::string page_text(int page) {
    return run("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
               "' - 2>/dev/null");
  }
  /* The words of a page with their top and bottom (pdftotext -bbox). */
  struct Word {
    std::string text;
    double top, bottom;
  };
  std::vector<Word> words(int page) {
    std::string xml = run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                          pdf + "' - 2>/dev/null");
    static const std::regex word(R"re(<word xMin="[^"]*" yMin="([^"]*)" xMax="[^"]*" yMax="([^"]*)">([^<]*)</word>)re");
    std::vector<Word> out;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), word); it != std::sregex_iterator(); ++it)
      out.push_back(Word{(*it)[3], std::stod((*it)[1]), std::stod((*it)[2])});
    return out;
  }
  /* Prints a definition with rows 1 .. count (group 0) and answers the words of page 1. */
  std::vector<Word> printed_words(const char16_t* definition, int count) {
    compile(definition);
    append_rows(count, [](int32_t) { return 0; });
    create();
    EXPECT_EQ(send(GFM_PRINT, 1, 0), 0);
    return words(1);
  }
  int pages() { return std::stoi(pdf_field(run("pdfinfo '" + pdf + "' 2>/dev/null"), "Pages")); }
  /* Dark pixels of the first page at 72 dpi (pdftoppm, grey). */
  long dark_pixels() {
    std::string pgm = run("pdftoppm -r 72 -gray -f 1 -l 1 -singlefile '" + pdf + "' 2>/dev/null");
    size_t at = 0;
    for (int fields = 0; fields < 4 && at < pgm.size(); at++)   /* P5, width, height, maximum */
      if (isspace((unsigned char)pgm[at]) && (at == 0 || !isspace((unsigned char)pgm[at - 1]))) fields++;
    long dark = 0;
    for (; at < pgm.size(); at++) dark += (unsigned char)pgm[at] < 128;
    return dark;
  }
};

/* Two group levels over 40 rows of 100 pixels: pages break inside groups. Every page but the
 * first starts with both group headers of its first row, above that row; no row is lost. */
TEST_F(PrintBands, GroupHeadersRepeatAbovePagesStartingInsideAGroup) {
  compile(u"release 9;\ngridform(units=1)\n"
          u"header(height=20)\ndetail(height=100)\n"
          u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
          u"group(level=1 header.height=30 trailer.height=0 by=(\"grp\"))\n"
          u"group(level=2 header.height=30 trailer.height=0 by=(\"grp\"))\n"
          u"compute(band=header.1 name=outer expression=\"'Outer' + string(grp)\" x=\"1\" y=\"1\" width=\"200\" height=\"20\")\n"
          u"compute(band=header.2 name=inner expression=\"'Inner' + string(grp)\" x=\"1\" y=\"1\" width=\"200\" height=\"20\")\n"
          u"compute(band=detail name=label expression=\"'Row' + string(id)\" x=\"1\" y=\"1\" width=\"200\" height=\"20\")\n");
  append_rows(40, [](int32_t id) { return (id - 1) / 20 + 1; });
  create();
  ASSERT_EQ(send(GFM_PRINT, 1, 0), 0);
  int n = pages();
  ASSERT_GE(n, 4);
  std::vector<int> seen(41, 0);
  for (int page = 1; page <= n; page++) {
    SCOPED_TRACE("page " + std::to_string(page));
    std::vector<Word> on_page = words(page);
    const Word* first_row = nullptr;
    for (const Word& w : on_page)
      if (w.text.rfind("Row", 0) == 0) {
        seen[std::stoi(w.text.substr(3))]++;
        if (!first_row || w.top < first_row->top) first_row = &w;
      }
    ASSERT_NE(first_row, nullptr);
    int group = (std::stoi(first_row->text.substr(3)) - 1) / 20 + 1;
    for (std::string header : {"Outer", "Inner"}) {
      header += std::to_string(group);
      const Word* found = nullptr;
      for (const Word& w : on_page)
        if (w.text == header) found = &w;
      ASSERT_NE(found, nullptr) << header << " missing:\n" << page_text(page);
      EXPECT_LE(found->bottom, first_row->top) << header << " overlaps " << first_row->text;
    }
  }
  for (int id = 1; id <= 40; id++) EXPECT_EQ(seen[id], 1) << "Row" << id;
}

/* Grid lines reach the paper for GRID.LINES 0 (always) and 3 (printing only), not for 1
 * (never) or 2 (screen only). */
TEST_F(PrintBands, GridLinesOnPaperFollowTheMode) {
  long dark[4];
  for (int mode = 0; mode < 4; mode++) {
    std::u16string text = u"release 9;\ngridform(units=1 processing=1 grid.lines=" +
                          std::u16string(1, char16_t(u'0' + mode)) +
                          u")\nheader(height=20)\ndetail(height=20)\n"
                          u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
                          u"column(band=detail id=1 name=id x=\"2\" y=\"1\" width=\"60\" height=\"16\")\n"
                          u"column(band=detail id=2 name=grp x=\"64\" y=\"1\" width=\"60\" height=\"16\")\n";
    compile(text.c_str());
    append_rows(20, [](int32_t) { return 0; });
    create();
    ASSERT_EQ(send(GFM_PRINT, 1, 0), 0);
    dark[mode] = dark_pixels();
    DestroyWindow(window);            /* frees the control */
    window = nullptr;
    control = nullptr;
  }
  EXPECT_EQ(dark[1], dark[2]);
  /* twenty row lines and column lines: far more than the text the pages share */
  EXPECT_GT(dark[0], dark[1] + 500);
  EXPECT_EQ(dark[0], dark[3]);
}

/* With two n-up columns the header prints in each column, but an object marked HIDESNAKED
 * only in the first. */
TEST_F(PrintBands, FirstColumnOnlyObjectsInNUpColumns) {
  const char16_t* definition =
      u"release 9;\ngridform(units=1 print.columns=2 print.columns.width=300)\n"
          u"header(height=20)\ndetail(height=300)\n"
          u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
          u"compute(band=header name=every expression=\"'Every'\" x=\"1\" y=\"1\" width=\"100\" height=\"16\")\n"
          u"compute(band=header name=once expression=\"'Once'\" hidesnaked=1 x=\"120\" y=\"1\" width=\"100\" height=\"16\")\n"
          u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"80\" height=\"16\")\n";
  std::vector<Word> on_page = printed_words(definition, 6);
  int every = 0, once = 0;
  for (const Word& w : on_page) every += w.text == "Every", once += w.text == "Once";
  EXPECT_EQ(every, 2);
  EXPECT_EQ(once, 1);
}


/* Grid lines on paper go through the printer's own line call: every line is a Polyline of
 * the printer's device context (none through an escape), one under each printed row. */
TEST_F(PrintBands, GridLinesOnPaperAreDrawnWithThePrintersLineCall) {
  compile(u"release 9;\ngridform(units=1 processing=1 grid.lines=0)\nheader(height=20)\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
          u"column(band=detail id=1 name=id x=\"2\" y=\"1\" width=\"60\" height=\"16\")\n"
          u"column(band=detail id=2 name=grp x=\"64\" y=\"1\" width=\"60\" height=\"16\")\n");
  append_rows(5, [](int32_t) { return 0; });
  create();
  std::vector<std::string> calls;
  action = [&](int code, const GFEventArgs*) -> intptr_t {
    HDC dc = gfPrintJobDC();
    if (code == GFN_PRINTEND)
      for (int i = 0; dc && i < qx_dc_call_count(dc); i++) calls.push_back(narrow(qx_dc_call(dc, i)));
    return 0;
  };
  ASSERT_EQ(send(GFM_PRINT, 1, 0), 0);
  static const std::regex line(R"re(^Polyline\((-?\d+),(-?\d+),(-?\d+),(-?\d+),n=2\))re");
  std::set<int> horizontal;
  for (const std::string& call : calls) {
    EXPECT_EQ(call.find("ExtEscape"), std::string::npos) << call;
    std::smatch m;
    if (std::regex_search(call, m, line) && m[2] == m[4] && m[1] != m[3]) horizontal.insert(std::stoi(m[2]));
  }
  /* a line under each of the 5 rows and under the header */
  EXPECT_GE(horizontal.size(), 6u);
}

/* A page waits while a whole-window ole object of the foreground band is at work: its bands
 * are not printed; once the object is idle the same page prints its header. */
TEST_F(PrintBands, PageWaitsWhileAForegroundOleObjectIsBusy) {
  for (bool busy : {true, false}) {
    SCOPED_TRACE(busy ? "busy" : "idle");
    compile(u"release 9;\ngridform(units=1)\nheader(height=20)\ndetail(height=20)\n"
            u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
            u"text(band=header name=title text=\"Title\" x=\"1\" y=\"1\" width=\"100\" height=\"16\")\n"
            u"ole(band=foreground name=o x=\"0\" y=\"0\" width=\"10\" height=\"10\" sizetodisplay=1)\n");
    auto* ole = (GFOleObject*)control->foreground_band->first;
    ASSERT_TRUE(ole && ole->type == GF_OBJ_OLE);
    if (busy) ole->ole_flags |= GF_OLEF_BUSY;
    append_rows(2, [](int32_t) { return 0; });
    create();
    ASSERT_EQ(send(GFM_PRINT, 1, 0), 0);
    EXPECT_EQ(page_text(1).find("Title") != std::string::npos, !busy);
    DestroyWindow(window);                /* frees the control */
    window = nullptr;
    control = nullptr;
  }
}

/* Object borders stay off the paper: a text with any border style prints the same ink as
 * without one; a drop-down cell without a border keeps its box. */
TEST_F(PrintBands, BordersStayOffThePaperButTheDropDownBox) {
  auto ink = [&](const std::u16string& object) {
    std::u16string text = u"release 9;\ngridform(units=1)\ndetail(height=40)\n"
                          u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n" +
                          object;
    printed_words(text.c_str(), 1);
    long dark = dark_pixels();
    DestroyWindow(window);                /* frees the control */
    window = nullptr;
    control = nullptr;
    return dark;
  };
  auto text_with = [](const char16_t* border) {
    return u"text(band=detail name=t text=\"x\" x=\"20\" y=\"5\" width=\"100\" height=\"20\" border=\"" +
           std::u16string(border) + u"\" background.mode=\"1\" background.color=\"536870912\")\n";
  };
  long plain = ink(text_with(u"0"));
  for (const char16_t* border : {u"1", u"2", u"5", u"6"}) EXPECT_EQ(ink(text_with(border)), plain) << narrow(border);
  auto column_with = [](const char16_t* style) {
    return u"column(band=detail id=2 name=grp x=\"20\" y=\"5\" width=\"100\" height=\"20\" border=\"0\" " +
           std::u16string(style) + u" background.mode=\"1\" background.color=\"536870912\")\n";
  };
  EXPECT_GT(ink(column_with(u"ddlb.useasborder=yes")), ink(column_with(u"")) + 40);
}

/* The drawing list of each page of a small grouped report: the header, the group header
 * (again above a page that starts inside the group), the page's rows in order, the footer
 * with its page number; no band fill reaches the paper, and two objects of one font share
 * one printer font. */
TEST_F(PrintBands, DrawingListPerPage) {
  compile(u"release 9;\ngridform(units=1)\n"
          u"header(height=20 color=\"255\")\nfooter(height=20)\ndetail(height=100 color=\"65280\")\n"
          u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
          u"group(level=1 header.height=30 trailer.height=0 by=(\"grp\") header.color=\"16711680\")\n"
          u"text(band=header name=title text=\"Title\" x=\"1\" y=\"1\" width=\"100\" height=\"16\" background.mode=\"1\")\n"
          u"compute(band=header.1 name=g expression=\"'Group' + string(grp)\" x=\"1\" y=\"1\" width=\"100\" "
          u"height=\"16\" background.mode=\"1\")\n"
          u"compute(band=detail name=r expression=\"'Row' + string(id)\" x=\"1\" y=\"1\" width=\"100\" height=\"16\" "
          u"font.face=\"Arial\" font.height=\"-10\" background.mode=\"1\")\n"
          u"compute(band=detail name=same expression=\"'Same'\" x=\"120\" y=\"1\" width=\"100\" height=\"16\" "
          u"font.face=\"Arial\" font.height=\"-10\" background.mode=\"1\")\n"
          u"compute(band=footer name=p expression=\"'Page' + string(page())\" x=\"1\" y=\"1\" width=\"100\" "
          u"height=\"16\" background.mode=\"1\")\n");
  append_rows(12, [](int32_t) { return 1; });
  create();
  std::vector<std::vector<std::string>> pages;
  bool started = false, shared = false;
  auto take = [&] {
    HDC dc = gfPrintJobDC();
    std::vector<std::string> calls;
    for (int i = 0; dc && i < qx_dc_call_count(dc); i++) calls.push_back(narrow(qx_dc_call(dc, i)));
    if (dc) qx_dc_calls_clear(dc);
    return calls;
  };
  action = [&](int code, const GFEventArgs*) -> intptr_t {
    if (code == GFN_PRINTPAGE) {
      std::vector<std::string> before = take();
      if (started) pages.push_back(before);
      started = true;
    } else if (code == GFN_PRINTEND) {
      pages.push_back(take());
      GFObject* r = control->detail_band->first;
      GFFontCacheEntry* a = gfFontEntryOf(gfObjectFont(r));
      shared = a && a == gfFontEntryOf(gfObjectFont(r->next)) && a->printer_font;
    }
    return 0;
  };
  ASSERT_EQ(send(GFM_PRINT, 1, 0), 0);
  ASSERT_GE(pages.size(), 2u);
  EXPECT_TRUE(shared);
  static const std::regex drawn(R"re(^DrawTextW\("([^"]*)")re");
  int next_row = 1;
  for (size_t p = 0; p < pages.size(); p++) {
    SCOPED_TRACE("page " + std::to_string(p + 1));
    std::vector<std::string> texts;
    for (const std::string& call : pages[p]) {
      std::smatch m;
      if (std::regex_search(call, m, drawn) && m[1] != "Same") texts.push_back(m[1]);
      EXPECT_EQ(call.rfind("PatBlt", 0), std::string::npos) << "a fill on paper: " << call;
    }
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], "Title");
    EXPECT_EQ(texts[1], "Group1");
    for (size_t i = 2; i + 1 < texts.size(); i++) EXPECT_EQ(texts[i], "Row" + std::to_string(next_row++));
    EXPECT_EQ(texts.back(), "Page" + std::to_string(p + 1));
  }
  EXPECT_EQ(next_row, 13) << "every row once";
}

}  // namespace

namespace {

/* The lines gfWrapText draws on a printer device context: text and box of each
 * DrawTextW call. */
struct DrawnLine {
  std::string text;
  int left, top, right;
};

struct WrapText : testing::Test {
  HDC dc = nullptr;
  HFONT font = nullptr;
  HGDIOBJ old = nullptr;
  int line = 0;                           /* the font's line height */
  void SetUp() override {
    dc = CreateDCW(u"qx", u"printer", nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -40;
    lstrcpyW(lf.lfFaceName, u"Arial");
    font = CreateFontIndirectW(&lf);
    old = SelectObject(dc, font);
    SIZE s;
    GetTextExtentPoint32W(dc, u" ", 1, &s);
    line = s.cy;
  }
  void TearDown() override {
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
  }
  int width(const char16_t* text) {
    SIZE s;
    GetTextExtentPoint32W(dc, text, lstrlenW(text), &s);
    return s.cx;
  }
  std::vector<DrawnLine> drawn() {
    static const std::regex call(R"re(DrawTextW\("(.*)",(-?\d+),(-?\d+),(-?\d+),(-?\d+),)re");
    std::vector<DrawnLine> out;
    for (int i = 0; i < qx_dc_call_count(dc); i++) {
      std::string c = narrow(qx_dc_call(dc, i));
      std::smatch m;
      if (std::regex_search(c, m, call)) out.push_back({m[1], std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])});
    }
    return out;
  }
};

/* Heights measured and the lines drawn, box 100 pixels down from 10: left, centred and
 * right lines, breaks, blanks, a word wider than the box. */
TEST_F(WrapText, LinesMeasuredAndDrawn) {
  const int box_width = width(u"alpha beta") + 2;   /* two short words fit, three do not */
  struct Case {
    const char16_t* text;
    UINT flags;
    std::vector<std::string> lines;       /* drawn, in order; the height is one line each */
    int empty_lines;                      /* lines of height with nothing drawn */
  } cases[] = {
      {u"", DT_WORDBREAK, {}, 0},
      {u"   ", DT_WORDBREAK, {}, 0},
      {u"\n\n", DT_WORDBREAK, {}, 2},                        /* two line feeds: two lines */
      {u"\r\n", DT_WORDBREAK, {}, 1},                        /* CR LF is one break */
      {u"alpha beta gamma", DT_WORDBREAK, {"alpha beta", "gamma"}, 0},
      {u"alpha   \r\nbeta", DT_WORDBREAK, {"alpha", "beta"}, 0},   /* trailing blanks dropped */
      {u"a extraordinarilylongword b", DT_WORDBREAK, {"a", "extraordinarilylongword", "b"}, 0},
      {u"alpha beta gamma", DT_WORDBREAK | DT_RIGHT, {"alpha beta", "gamma"}, 0},
      {u"alpha beta gamma", DT_WORDBREAK | DT_CENTER, {"alpha beta", "gamma"}, 0},
      {u"alpha\n\nbeta", DT_WORDBREAK, {"alpha", "beta"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.text) + " flags " + std::to_string(c.flags));
    RECT box{20, 10, 20 + box_width, 10 + 10 * line};
    qx_dc_calls_clear(dc);
    int expected = ((int)c.lines.size() + c.empty_lines) * line;
    EXPECT_EQ(gfWrapText(dc, c.text, -1, &box, c.flags | DT_CALCRECT), expected);
    EXPECT_TRUE(drawn().empty()) << "measuring draws nothing";
    EXPECT_EQ(gfWrapText(dc, c.text, -1, &box, c.flags), expected);
    std::vector<DrawnLine> lines = drawn();
    ASSERT_EQ(lines.size(), c.lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
      EXPECT_EQ(lines[i].text, c.lines[i]);
      int w = width(std::u16string(lines[i].text.begin(), lines[i].text.end()).c_str());
      int left = w > box_width                 ? box.left   /* wider than the box: from its left */
                 : c.flags & DT_RIGHT          ? box.right - w
                 : c.flags & DT_CENTER         ? box.left + (box_width - w) / 2
                                               : box.left;
      EXPECT_EQ(lines[i].left, left) << lines[i].text;
    }
    for (size_t i = 1; i < lines.size(); i++) EXPECT_GT(lines[i].top, lines[i - 1].top);
  }
}

/* Drawing stops once a line reaches the box's bottom unless DT_NOCLIP or a negative
 * bottom; a length stops the text early. */
TEST_F(WrapText, BottomAndLength) {
  const char16_t* text = u"one\ntwo\nthree\nfour";
  RECT box{0, 0, 1000, line * 2};
  EXPECT_EQ(gfWrapText(dc, text, -1, &box, DT_WORDBREAK), 2 * line);
  EXPECT_EQ(gfWrapText(dc, text, -1, &box, DT_WORDBREAK | DT_NOCLIP), 4 * line);
  RECT open{0, 0, 1000, -1};
  EXPECT_EQ(gfWrapText(dc, text, -1, &open, DT_WORDBREAK), 4 * line);
  EXPECT_EQ(gfWrapText(dc, text, 7, &open, DT_WORDBREAK), 2 * line);   /* "one\ntwo" */
}

/* A face realized larger than asked gives way to Arial on paper: the serif face here has
 * sizes from 10 points at 300 dpi only (42 pixels), as a raster face has. Asked at 8 points
 * it prints in Arial's stand-in; at 12 it realizes as asked and keeps its face. */
TEST_F(PrintBands, FaceRealizedLargerThanAskedFallsBackToArial) {
  struct Case {
    int points;
    const char* face;                     /* the PDF's font */
  } cases[] = {{8, "LiberationSans"}, {12, "LiberationSerif"}};
  qx_font_set_smallest_height(u"Times New Roman", 42);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.points);
    std::u16string points = widen(std::to_string(c.points));
    compile((u"release 9;\ngridform(units=1)\nheader(height=40)\ndetail(height=20)\n"
             u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
             u"text(band=header name=t text=\"Serif\" x=\"1\" y=\"1\" width=\"200\" height=\"30\" "
             u"font.face=\"Times New Roman\" font.height=\"-" + points + u"\")\n").c_str());
    create();
    EXPECT_EQ(send(GFM_PRINT, 1, 0), 0);
    std::string fonts = run("pdffonts '" + pdf + "' 2>/dev/null");
    EXPECT_NE(fonts.find(c.face), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(c.points < 10 ? "LiberationSerif" : "LiberationSans"), std::string::npos) << fonts;
    DestroyWindow(window);                /* frees the control */
    window = nullptr, control = nullptr;
  }
  qx_font_set_smallest_height(u"Times New Roman", 0);
}

/* A picture cell the screen animates prints the frame it is at, made for the cell's size on
 * paper, and its picture stays with the screen (the screen's repaint steps it on). Frames red,
 * green and blue, told apart on the grey page by their brightness; the screen's picture is
 * stepped to the blue one. */
TEST_F(PrintBands, AnimatedPictureCellPrintsItsCurrentFrame) {
  AnimatedPictures pictures;
  compile(u"release 9;\ngridform(units=1)\nheader(height=0)\ndetail(height=40)\n"
          u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
          u"compute(band=detail name=p expression=\"bitmap('anim.gif')\" x=\"0\" y=\"0\" width=\"30\" "
          u"height=\"30\")\n");
  control->app = &pictures.app;
  append_rows(1, [](int32_t) { return 0; });
  create();
  UpdateWindow(window);
  GFObject* cell = control->detail_band->first;
  auto screen_image = [&] {
    int slot = gfAnimationSlot(control, cell, 0, nullptr, 0);
    return slot < 0 ? nullptr : (VM_IMAGE)gfPaintCachesOf(control)->animations[slot].image;
  };
  VM_IMAGE image = screen_image();
  ASSERT_NE(image, nullptr) << "the screen animates the cell";
  for (int step = 0; step < 3 && vm_image_frame(image) != 2; step++) vm_image_next_frame(image);
  ASSERT_EQ(vm_image_frame(image), 2);
  ASSERT_EQ(send(GFM_PRINT, 1, 0), 0);
  EXPECT_EQ(screen_image(), image) << "the screen's picture runs on";
  GrayPage page = pdf_gray_page(pdf, 72, 1);
  ASSERT_GT(page.width, 0);
  struct Frame {
    int grey;                             /* 0.299 R + 0.587 G + 0.114 B */
    bool printed;
  } frames[] = {{76, false}, {150, false}, {29, true}};
  for (const Frame& f : frames) {
    long near = 0;
    for (unsigned char v : page.pixels) near += std::abs(v - f.grey) <= 8;
    if (f.printed) EXPECT_GT(near, 400) << "the blue frame fills the cell (30 x 30 points at 72 dpi)";
    else EXPECT_EQ(near, 0) << "a frame of grey " << f.grey << " printed";
  }
}

/* A justified text of three lines on paper, read from the page at 300 dpi: every full line
 * ends at the right edge of its box (marked by a black bar of the box's width below it) and
 * starts at its left; the last line stays short. The same text aligned left ends its full
 * lines short of the edge. Capitals only, so a blank pixel row lies between lines. */
TEST_F(PrintBands, JustifiedTextOnPaperEndsFullLinesAtTheRightEdge) {
  for (int alignment : {3, 0}) {
    SCOPED_TRACE("alignment " + std::to_string(alignment));
    std::u16string text =
        u"release 9;\ngridform(units=1)\nheader(height=90)\ndetail(height=20)\n"
        u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
        u"text(band=header name=j text=\"WE HAVE TWO WIDE RIVERS AND ONE TALL HILL NEAR HOME\" x=\"20\" y=\"4\" "
        u"width=\"150\" height=\"60\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\" alignment=\"" +
        std::u16string(1, char16_t(u'0' + alignment)) +
        u"\")\n"
        u"rectangle(band=header name=bar x=\"20\" y=\"76\" width=\"150\" height=\"6\" pen.style=\"5\" "
        u"brush.hatch=\"6\" brush.color=\"0\" background.mode=\"1\")\n";
    compile(text.c_str());
    create();
    ASSERT_EQ(send(GFM_PRINT, 1, 0), 0);
    GrayPage page = pdf_gray_page(pdf, 300, 1, 0, 0, 1200, 700);
    ASSERT_GT(page.width, 0);
    /* runs of pixel rows holding ink: three lines of text, then the bar */
    struct Run {
      int left = INT_MAX, right = INT_MIN;  /* right: past the last dark pixel */
    };
    std::vector<Run> runs;
    bool inside = false;
    for (int y = 0; y < page.height; y++) {
      Run row;
      for (int x = 0; x < page.width; x++)
        if (page.at(x, y) < 128) row.left = std::min(row.left, x), row.right = std::max(row.right, x + 1);
      if (row.right < 0) {
        inside = false;
        continue;
      }
      if (!inside) runs.push_back(Run{});
      inside = true;
      runs.back().left = std::min(runs.back().left, row.left);
      runs.back().right = std::max(runs.back().right, row.right);
    }
    ASSERT_EQ(runs.size(), 4u);
    const Run bar = runs[3];
    EXPECT_NEAR(bar.right - bar.left, 150 * 300 / 96, 4) << "the bar shows the box's width";
    for (int i = 0; i < 3; i++) {
      SCOPED_TRACE("line " + std::to_string(i + 1));
      EXPECT_NEAR(runs[i].left, bar.left, 6) << "every line starts at the left edge";
      EXPECT_LE(runs[i].right, bar.right + 2);
      if (i == 2) {
        EXPECT_LT(runs[i].right, bar.right - 60) << "the last line stays short";
      } else if (alignment == 3) {
        EXPECT_GE(runs[i].right, bar.right - 6) << "a full line ends at the right edge";
      }
    }
    if (alignment == 0) {
      EXPECT_LT(std::min(runs[0].right, runs[1].right), bar.right - 6);
    }
    DestroyWindow(window);                /* frees the control */
    window = nullptr;
    control = nullptr;
  }
}

/* Bitmap objects on paper fill their rectangle at the printer's resolution: two pictures of
 * 96 x 48 screen pixels, their left edges 192 apart, print 300 x 150 printer pixels each, 600
 * apart, on the same rows; read from the page at 300 dpi. */
TEST_F(PrintBands, BitmapObjectsFillTheirRectangleOnPaper) {
  ScratchDirectory root;
  root.write("red.bmp", bmp24(8, 4, [](int, int) { return 0xFF0000u; }));
  std::string dir = root.path.string();
  std::u16string pictures(dir.begin(), dir.end());
  VmAppContext app{};
  app.picture_directory = pictures.c_str();
  compile(u"release 9;\ngridform(units=1)\nheader(height=60)\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
          u"bitmap(band=header name=a filename=\"red.bmp\" x=\"4\" y=\"4\" width=\"96\" height=\"48\")\n"
          u"bitmap(band=header name=b filename=\"red.bmp\" x=\"196\" y=\"4\" width=\"96\" height=\"48\")\n");
  control->app = &app;
  create();
  ASSERT_EQ(send(GFM_PRINT, 1, 0), 0);
  GrayPage page = pdf_gray_page(pdf, 300, 1, 0, 0, 1200, 600);
  ASSERT_GT(page.width, 0);
  /* the red runs (grey 76) along the middle row of the pictures, and their rows */
  auto red = [&](int x, int y) { return std::abs(page.at(x, y) - 76) <= 8; };
  int top = -1, bottom = -1;
  for (int y = 0; y < page.height; y++)
    for (int x = 0; x < page.width; x++)
      if (red(x, y)) {
        if (top < 0) top = y;
        bottom = y;
        break;
      }
  ASSERT_GE(top, 0) << "no picture on paper";
  std::vector<std::pair<int, int>> runs;  /* [left, right) */
  int middle = (top + bottom) / 2;
  for (int x = 0; x < page.width; x++)
    if (red(x, middle) && (x == 0 || !red(x - 1, middle))) runs.push_back({x, x + 1});
    else if (red(x, middle)) runs.back().second = x + 1;
  EXPECT_NEAR(bottom + 1 - top, 150, 1);
  ASSERT_EQ(runs.size(), 2u);
  for (const auto& run : runs) EXPECT_NEAR(run.second - run.first, 300, 1);
  EXPECT_NEAR(runs[1].first - runs[0].first, 600, 1);
}

/* Rows whose height follows a long text: on paper each row is measured with its printer
 * font as the engine breaks the lines, so every row's last line ends above the next row. */
TEST_F(PrintBands, AutomaticRowHeightsMeasuredOnThePrinter) {
  const char16_t* definition =
      u"release 9;\ngridform(units=1)\n"
          u"detail(height=20 height.autosize=yes)\n"
          u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
          u"compute(band=detail name=tag expression=\"'Row' + string(id)\" x=\"1\" y=\"1\" width=\"60\" height=\"16\")\n"
          u"compute(band=detail name=body expression=\"'Lorem ipsum dolor sit amet consectetur "
          u"adipiscing elit sed do eiusmod tempor incididunt ut labore et dolore magna aliqua end' + string(id)\" "
          u"x=\"70\" y=\"1\" width=\"120\" height=\"16\" height.autosize=yes font.face=\"Arial\" font.height=\"-10\")\n";
  std::vector<Word> on_page = printed_words(definition, 4);
  for (int id = 1; id < 4; id++) {
    SCOPED_TRACE(id);
    double end_bottom = -1, next_top = -1;
    for (const Word& w : on_page) {
      if (w.text == "end" + std::to_string(id)) end_bottom = w.bottom;
      if (w.text == "Row" + std::to_string(id + 1)) next_top = w.top;
    }
    ASSERT_GT(end_bottom, 0) << page_text(1);
    ASSERT_GT(next_top, 0);
    EXPECT_LE(end_bottom, next_top + 0.5);
  }
}

}  // namespace

namespace {

struct PrintFontSize : PdfPrintTest {
  PrintFontSize() : PdfPrintTest("fonts.pdf") {}
  void SetUp() override {                 /* a printer of 300 dpi, not the screen's */
    PdfPrintTest::SetUp();
    VmPrintSetup setup{};
    setup.available = 1;
    lstrcpyW(setup.devmode.dmDeviceName, u"PDF");
    setup.devmode.dmPrintQuality = 300;
    setup.output = pdf.c_str();
    vm_pdc_set_setup(&setup);
  }
};

/* Rows of ink of a text: the first and last pixel rows holding a dark pixel inside a box. */
template <typename Dark>
int ink_height(int left, int top, int right, int bottom, Dark dark) {
  int first = -1, last = -1;
  for (int y = top; y < bottom; y++)
    for (int x = left; x < right; x++)
      if (dark(x, y)) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return first < 0 ? 0 : last - first + 1;
}

/* Capitals of a text with no font attributes, one with a height in points and one with a
 * height in the control's units stand as tall on paper as on the screen: the printer's
 * pixels scale them by its resolution over the screen's, the default font as the given
 * ones. The page is rendered at the screen's resolution, so heights compare one to one. */
TEST_F(PrintFontSize, TextStandsAsTallOnPaperAsOnTheScreen) {
  compile(u"release 9;\ngridform(units=1)\nheader(height=60)\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\"))\n"
          u"text(band=header name=plain text=\"HHHH\" x=\"10\" y=\"10\" width=\"60\" height=\"30\" "
          u"background.mode=\"1\")\n"
          u"text(band=header name=points text=\"HHHH\" x=\"80\" y=\"10\" width=\"60\" height=\"30\" "
          u"font.height=\"-8\" background.mode=\"1\")\n"
          u"text(band=header name=units text=\"HHHH\" x=\"150\" y=\"10\" width=\"60\" height=\"30\" "
          u"font.height=\"16\" background.mode=\"1\")\n");
  create(WS_CHILD | WS_VISIBLE, 240, 100);
  UpdateWindow(window);
  int screen_dpi = control->screen_yres;
  ASSERT_GT(screen_dpi, 0);
  ASSERT_EQ(send(GFM_PRINT, 1, 0), 0);
  GrayPage page = pdf_gray_page(pdf, screen_dpi, 1);
  ASSERT_GT(page.width, 0) << "pdftoppm read the page";
  /* where the header's texts lie on the page: the first dark pixel's row and column */
  int page_left = page.width, page_top = page.height;
  for (int y = 0; y < page.height; y++)
    for (int x = 0; x < page.width; x++)
      if (page.at(x, y) < 128) {
        page_left = std::min(page_left, x);
        page_top = std::min(page_top, y);
      }
  ASSERT_LT(page_left, page.width) << "the page has text";
  struct Case {
    const char* name;
    int left;                             /* the object's x */
  } cases[] = {{"no font", 10}, {"font.height -8", 80}, {"font.height 16", 150}};
  int screen_left = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int screen = ink_height(c.left, 0, c.left + 60, 60, [&](int x, int y) {
      return (qx_window_pixel(window, x, y) & 0xFF) < 128;
    });
    if (screen_left < 0)
      for (int x = 0; x < 240 && screen_left < 0; x++)
        for (int y = 0; y < 60; y++)
          if ((qx_window_pixel(window, x, y) & 0xFF) < 128) {
            screen_left = x;
            break;
          }
    int x = page_left + (c.left - screen_left);   /* the text's x on the page */
    int paper = ink_height(std::max(0, x - 2), page_top, std::min(page.width, x + 58),
                           std::min(page.height, page_top + 40), [&](int px, int py) { return page.at(px, py) < 128; });
    ASSERT_GT(screen, 4);
    EXPECT_NEAR(paper, screen, 1.5) << "screen " << screen << " px, paper " << paper << " px at the screen's dpi";
  }
}

}  // namespace
