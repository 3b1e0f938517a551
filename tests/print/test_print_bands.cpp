/* test_print_bands.cpp - one page on paper, read back from the PDF: group headers printed
 * again above a page that starts inside a group, clear of its first row; grid lines on
 * paper as GRID.LINES says; objects shown in the first n-up column only. */
#include <regex>
#include <string>
#include <vector>

#include "print/print.h"
#include "print_fixture.h"
#include "support/pdf.h"

namespace {

struct PrintBands : PdfPrintTest {
  PrintBands() : PdfPrintTest("bands.pdf") {}
  /* Appends count rows: column 1 the ids 1 .. count, column 2 (when given) group(id). */
  template <typename F>
  void append_rows(int count, F group) {
    for (int32_t id = 1; id <= count; id++) {
      int32_t row = gfInsertRowAt(control, gfRowCount(control)) - 1;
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
  compile(u"release 9;\ngridform(units=1 print.columns=2 print.columns.width=300)\n"
          u"header(height=20)\ndetail(height=300)\n"
          u"table(column=(type=long name=id dbname=\"id\") column=(type=long name=grp dbname=\"grp\"))\n"
          u"compute(band=header name=every expression=\"'Every'\" x=\"1\" y=\"1\" width=\"100\" height=\"16\")\n"
          u"compute(band=header name=once expression=\"'Once'\" hidesnaked=1 x=\"120\" y=\"1\" width=\"100\" height=\"16\")\n"
          u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"80\" height=\"16\")\n");
  append_rows(6, [](int32_t) { return 0; });
  create();
  ASSERT_EQ(send(GFM_PRINT, 1, 0), 0);
  std::vector<Word> on_page = words(1);
  int every = 0, once = 0;
  for (const Word& w : on_page) every += w.text == "Every", once += w.text == "Once";
  EXPECT_EQ(every, 2);
  EXPECT_EQ(once, 1);
}

}  // namespace
