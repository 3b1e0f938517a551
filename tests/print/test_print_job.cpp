/* test_print_job.cpp - the print job of a Gridform window, read back from the PDF it writes
 * (pdfinfo, pdftotext) and from its print events: page ranges and odd or even pages, copies
 * collated or not, pages a script skips, n-up columns, the document name, a page body of whole
 * rows, an empty Gridform, cancelling from the abort dialog, margins, and TODAY frozen while
 * printing. */
#include <unistd.h>

#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "print/print.h"
#include "print_fixture.h"
#include "support/pdf.h"

namespace {

/* Twelve pages of three rows: a footer says "Page n of 12". */
const char16_t* const twelve_pages =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"header(height=20)\n"
    u"footer(height=20)\n"
    u"detail(height=300)\n"
    u"table(column=(type=long name=id dbname=\"id\"))\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"80\" height=\"16\")\n"
    u"compute(band=footer name=pages expression=\"'Page ' + string(page()) + ' of ' + "
    u"string(pagecount())\" x=\"1\" y=\"1\" width=\"200\" height=\"16\")\n";

struct PrintJob : PdfPrintTest {
  PrintJob() : PdfPrintTest("job.pdf") {}
  void SetUp() override {
    PdfPrintTest::SetUp();
    compile(twelve_pages);
  }
  WCHAR* heap_text(const std::u16string& text) {
    auto* copy = (WCHAR*)vm_mem_alloc(control->heap, (text.size() + 1) * sizeof(WCHAR), control->group);
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
  }
  /* Prints without the abort dialog (wp 1) unless asked; answers gfPrint's result. */
  LRESULT print(WPARAM wp = 1) { return send(GFM_PRINT, wp, 0); }
  /* The pages of the PRINTPAGE events, and their copy words. */
  std::vector<intptr_t> printed_pages(int word = 0) const {
    std::vector<intptr_t> out;
    for (const Event& e : of(GFN_PRINTPAGE)) out.push_back(e.w[word]);
    return out;
  }
  intptr_t sheets() const {
    auto end = of(GFN_PRINTEND);
    return end.size() == 1 ? end[0].w[0] : -1;
  }
  std::string info() { return run("pdfinfo '" + pdf + "' 2>/dev/null"); }
  std::string text() { return run("pdftotext -layout '" + pdf + "' - 2>/dev/null"); }
};

std::vector<intptr_t> span(intptr_t first, intptr_t last, intptr_t step = 1) {
  std::vector<intptr_t> out;
  for (intptr_t i = first; i <= last; i += step) out.push_back(i);
  return out;
}

/* Which pages print for a page range and the odd or even choice; every printed page is a
 * sheet of the PDF. */
TEST_F(PrintJob, RangesAndOddOrEvenPages) {
  insert_rows(36);
  create();
  struct Case {
    const char16_t* range;
    int16_t include;                      /* 0 all, 1 even, 2 odd */
    std::vector<intptr_t> pages;
  } cases[] = {
      {u"", 0, span(1, 12)},
      {u"2,5,8-10", 0, {2, 5, 8, 9, 10}},
      {u"3-1", 0, {}},
      {u"1-3,x", 0, {1, 2, 3}},             /* the pairs before the error count */
      {u"x1", 0, span(1, 12)},              /* nothing read: every page */
      {u"4 7", 0, {4, 7}},                  /* single pages without a comma */
      {u"", 1, span(2, 12, 2)},
      {u"", 2, span(1, 11, 2)},
      {u"1-6", 1, {2, 4, 6}},
      {u"1-6,9", 2, {1, 3, 5, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.range) + " include " + std::to_string(c.include));
    events.clear();
    control->print_page_range = heap_text(c.range);
    control->print_page_range_include = c.include;
    std::remove(pdf.c_str());
    EXPECT_EQ(print(), 0);
    ASSERT_EQ(of(GFN_PRINTSTART).size(), 1u);
    EXPECT_EQ(of(GFN_PRINTSTART)[0].w[0], 12);
    EXPECT_EQ(printed_pages(), c.pages);
    EXPECT_EQ(sheets(), (intptr_t)c.pages.size());
    if (!c.pages.empty()) {
      EXPECT_EQ(pdf_field(info(), "Pages"), std::to_string(c.pages.size()));
      EXPECT_EQ(std::string(qx_print_last_file()), pdf);
    } else {
      EXPECT_NE(access(pdf.c_str(), F_OK), 0) << "no sheet printed, yet a file was written";
      EXPECT_STREQ(qx_print_last_file(), "");
    }
  }
}

/* The footer numbers every page of twelve; the document name is the PDF's title. */
TEST_F(PrintJob, FooterPageNumbersAndDocumentName) {
  insert_rows(36);
  create();
  control->print_document_name = heap_text(u"Quarterly sales by region and month 2026");
  ASSERT_EQ(print(), 0);
  std::string pages = text();
  for (int n : {1, 2, 7, 12}) EXPECT_NE(pages.find("Page " + std::to_string(n) + " of 12"), std::string::npos) << n;
  EXPECT_EQ(pdf_field(info(), "Title"), "Quarterly sales by region and m");   /* 31 of 40 */
  control->print_document_name = nullptr;
  ASSERT_EQ(print(), 0);
  EXPECT_EQ(pdf_field(info(), "Title"), "Gridform");
}

/* Collated copies print every page per copy with its number; uncollated ones print the
 * pages once with the copy count, and the device repeats each sheet. */
TEST_F(PrintJob, CopiesCollatedOrNot) {
  insert_rows(36);
  create();
  control->print_copies = 3;
  control->flags_b |= GF_FB_PRINT_COLLATE;
  ASSERT_EQ(print(), 0);
  std::vector<intptr_t> copies = printed_pages(1);
  ASSERT_EQ(copies.size(), 36u);
  EXPECT_EQ(copies[0], 1);
  EXPECT_EQ(copies[12], 2);
  EXPECT_EQ(copies[35], 3);
  EXPECT_EQ(printed_pages(0)[12], 1);     /* the second copy starts at page 1 */
  EXPECT_EQ(pdf_field(info(), "Pages"), "36");

  events.clear();
  control->flags_b &= ~GF_FB_PRINT_COLLATE;
  ASSERT_EQ(print(), 0);
  EXPECT_EQ(printed_pages(0), span(1, 12));
  EXPECT_EQ(printed_pages(1), std::vector<intptr_t>(12, 3));
  EXPECT_EQ(sheets(), 12);
  EXPECT_EQ(pdf_field(info(), "Pages"), "36");
}

/* A script that skips every page leaves no sheet: the end event says 0, the job ran. */
TEST_F(PrintJob, ScriptSkipsEveryPage) {
  insert_rows(36);
  create();
  answers[GFN_PRINTPAGE] = 1;
  EXPECT_EQ(print(), 0);
  EXPECT_EQ(printed_pages().size(), 12u);
  EXPECT_EQ(sheets(), 0);
}

/* Two n-up columns put two pages of rows on each sheet. */
TEST_F(PrintJob, TwoColumnsHalveTheSheets) {
  insert_rows(36);
  create();
  control->print_columns = 2;
  control->print_column_width = 360;      /* pixels of the screen */
  ASSERT_EQ(print(), 0);
  EXPECT_EQ(of(GFN_PRINTSTART)[0].w[0], 6);
  EXPECT_EQ(sheets(), 6);
  EXPECT_EQ(pdf_field(info(), "Pages"), "6");
  std::string pages = text();
  EXPECT_NE(pages.find("Page 1 of 12"), std::string::npos);
  EXPECT_NE(pages.find("Page 2 of 12"), std::string::npos);   /* the second column's */
}

/* On a 300 dpi letter page (3150 printable pixels) the headers leave 38 rows of 75 pixels:
 * the rows begin right below the last header band, a page holds all 38 and the pages the
 * job counts are the sheets it prints. Two header bands keep their pixel between them. */
TEST_F(PrintJob, APageBodyOfWholeRowsHoldsEveryRow) {
  struct Case {
    const char16_t* headers;
    int rows;
    intptr_t pages;
  } cases[] = {
      {u"header(height=1000)\n", 38, 1},
      {u"header(height=1000)\n", 39, 2},
      {u"header(height=1000)\n", 76, 2},
      {u"header(height=500)\nheader[2](height=496)\n", 38, 1},   /* 150 + 1 + 149 pixels */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.headers) + std::to_string(c.rows) + " rows");
    std::u16string definition = std::u16string(u"release 9;\ngridform(units=2)\n") + c.headers +
                                u"detail(height=250)\n"
                                u"table(column=(type=long name=id dbname=\"id\"))\n"
                                u"column(band=detail id=1 name=id x=\"10\" y=\"10\" width=\"800\" "
                                u"height=\"200\")\n";
    if (control) gfFree(control);
    compile(definition.c_str());
    insert_rows(c.rows);
    create();
    events.clear();
    ASSERT_EQ(print(), 0);
    EXPECT_EQ(of(GFN_PRINTSTART)[0].w[0], c.pages);
    EXPECT_EQ(sheets(), c.pages);
    EXPECT_EQ(pdf_field(info(), "Pages"), std::to_string(c.pages));
    std::string printed = text();
    std::istringstream first_sheet(printed.substr(0, printed.find('\f')));
    std::vector<int> ids{std::istream_iterator<int>(first_sheet), std::istream_iterator<int>()};
    EXPECT_EQ(ids.size(), 38u);            /* ids 1 .. 38: the whole page body */
    EXPECT_EQ(ids.empty() ? 0 : ids.back(), 38);
    DestroyWindow(window);
    window = nullptr;
    control = nullptr;
  }
}

/* A Gridform without rows still prints its one page. */
TEST_F(PrintJob, EmptyGridformPrintsOnePage) {
  create();
  ASSERT_EQ(print(), 0);
  EXPECT_EQ(of(GFN_PRINTSTART)[0].w[0], 1);
  EXPECT_EQ(sheets(), 1);
  EXPECT_EQ(pdf_field(info(), "Pages"), "1");
}

/* The abort dialog's Cancel button during page 2 of 5 stops the job before page 3: the
 * document is aborted and the print fails. */
TEST_F(PrintJob, CancelFromTheAbortDialog) {
  insert_rows(15);
  create();
  action = [](int code, const GFEventArgs* args) -> intptr_t {
    if (code == GFN_PRINTPAGE && args->words[0] == 2)
      PostMessageW(GetDlgItem(GetActiveWindow(), IDCANCEL), BM_CLICK, 0, 0);
    return 0;
  };
  EXPECT_EQ(print(0), -1);
  EXPECT_EQ(of(GFN_PRINTSTART)[0].w[0], 5);
  EXPECT_EQ(printed_pages(), (std::vector<intptr_t>{1, 2}));
  EXPECT_EQ(sheets(), 1);
  EXPECT_NE(access(pdf.c_str(), F_OK), 0);   /* an aborted document leaves no file */
  /* the control is back on the screen: the next job runs */
  events.clear();
  action = nullptr;
  EXPECT_EQ(print(), 0);
  EXPECT_EQ(sheets(), 5);
}

/* Cancelling by message reaches only the running job. */
TEST_F(PrintJob, CancelMessageStopsTheRunningJob) {
  insert_rows(15);
  create();
  EXPECT_EQ(send(GFM_PRINTCANCEL), -1);    /* nothing runs */
  LRESULT during = 0;
  action = [&](int code, const GFEventArgs* args) -> intptr_t {
    if (code == GFN_PRINTPAGE && args->words[0] == 3) during = send(GFM_PRINTCANCEL);
    return 0;
  };
  EXPECT_EQ(print(), -1);
  EXPECT_EQ(during, 1);
  EXPECT_EQ(printed_pages(), (std::vector<intptr_t>{1, 2, 3}));
  EXPECT_EQ(sheets(), 2);
}

/* A print dialog the user cancels prints nothing. */
TEST_F(PrintJob, DialogCancelledPrintsNothing) {
  insert_rows(3);
  create();
  vm_pdc_set_dialog_answer(0);
  EXPECT_EQ(print(), -1);
  vm_pdc_set_dialog_answer(1);
  EXPECT_TRUE(of(GFN_PRINTSTART).empty());
}

/* Margins in printer pixels on a 300 dpi Letter page (0.25 inch unprintable at each edge). */
TEST_F(PrintJob, MarginsOnThePage) {
  create();
  control->units = GF_UNITS_INCH1000;
  HDC dc = vm_pdc_get_dc();
  ASSERT_NE(dc, nullptr);
  GFOutput paper{&gfOutputTargets[GF_TARGET_PAPER], nullptr, 300, 300};
  control->output = &paper;
  struct Case {
    int32_t left, right, top, bottom;
    GFPrintMarginsPx expected;
  } cases[] = {
      {1000, 500, 1000, 500, {225, 225, 75, 75}},
      {1000, -6000, 0, 0, {225, 0, 375, 0}},     /* 6 inches printable from the left margin */
      {100, 0, 0, 0, {0, 0, 0, 0}},               /* inside the unprintable edge */
      {5000, 4000, 0, 0, {0, 0, 0, 0}},           /* left and right fill the page */
  };
  for (const Case& c : cases) {
    control->print_margin_left = c.left, control->print_margin_right = c.right;
    control->print_margin_top = c.top, control->print_margin_bottom = c.bottom;
    GFPrintMarginsPx m = gfPrintMargins(control, paper.target, dc, 3150, 2400);
    EXPECT_EQ(m.left, c.expected.left) << c.left << " " << c.right;
    EXPECT_EQ(m.top, c.expected.top) << c.left << " " << c.right;
    EXPECT_EQ(m.right, c.expected.right) << c.left << " " << c.right;
    EXPECT_EQ(m.bottom, c.expected.bottom) << c.left << " " << c.right;
  }
  /* the -6000 case: 6 inches between the margins */
  control->print_margin_left = 1000, control->print_margin_right = -6000;
  GFPrintMarginsPx m = gfPrintMargins(control, paper.target, dc, 3150, 2400);
  EXPECT_EQ(2400 - m.left - m.right, 1800);
  control->output = nullptr;
  vm_pdc_end_session();
}

/* A print file named by the definition is written inside the print directory only: a link
 * planted at its name is replaced, never written through, and a folder part that leads
 * outside is refused. */
TEST_F(PrintJob, PrintFileStaysInThePrintDirectory) {
  insert_rows(3);
  create();
  std::string dir = testing::TempDir() + "print_dir_" + std::to_string(getpid());
  std::string outside = dir + "_outside";
  std::system(("rm -rf '" + dir + "' '" + outside + "'; mkdir -p '" + dir + "/inner' '" + outside + "'").c_str());
  std::system(("echo precious > '" + outside + "/victim'").c_str());
  ASSERT_EQ(symlink((outside + "/victim").c_str(), (dir + "/planted.pdf").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (dir + "/away").c_str()), 0);
  ASSERT_EQ(symlink("inner", (dir + "/near").c_str()), 0);
  std::string saved = qx_print_directory();
  qx_set_print_directory(dir.c_str());
  struct Case {
    const char16_t* name;
    const char* written;                  /* where the file goes, in the print directory */
  } cases[] = {
      {u"report.pdf", "report.pdf"},
      {u"planted.pdf", "planted.pdf"},
      {u"near/report.pdf", "inner/report.pdf"},
      {u"away/report.pdf", nullptr},
      {u"missing/report.pdf", nullptr},
      {u"/tmp/elsewhere.pdf", nullptr},
      {u"../report.pdf", nullptr},
      {u"sub/../../report.pdf", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    control->print_file_name = heap_text(c.name);
    EXPECT_EQ(print(), c.written ? 0 : -1);
    if (!c.written) continue;
    std::string file = dir + "/" + c.written;
    EXPECT_EQ(pdf_field(run("pdfinfo '" + file + "' 2>/dev/null"), "Pages"), "1");
    EXPECT_EQ(std::string(qx_print_last_file()), dir + "/" + narrow(c.name)) << "where the host says it went";
  }
  EXPECT_EQ(run("cat '" + outside + "/victim'"), "precious\n");
  EXPECT_EQ(run("ls -A '" + outside + "'"), "victim\n");
  EXPECT_NE(access("/tmp/elsewhere.pdf", F_OK), 0);
  qx_set_print_directory(saved.c_str());
  std::system(("rm -rf '" + dir + "' '" + outside + "'").c_str());
}

/* A document whose file cannot be written fails the job and says why; the old file at the
 * printer's output stays as it was. */
TEST_F(PrintJob, AFileThatCannotBeWrittenFailsTheJob) {
  insert_rows(36);
  create();
  control->print_page_range = heap_text(u"1");
  std::string missing = testing::TempDir() + "no_such_folder_" + std::to_string(getpid()) + "/job.pdf";
  struct Case {
    std::string output;
    const char* reason;
  } cases[] = {
      {"/dev/full", "/dev/full: No space left on device"},
      {missing, "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    VmPrintSetup setup{};
    setup.available = 1;
    setup.output = c.output.c_str();
    vm_pdc_set_setup(&setup);
    EXPECT_EQ(print(), -1);
    EXPECT_NE(std::string(qx_output_error()).find(c.reason), std::string::npos) << qx_output_error();
    EXPECT_STREQ(qx_print_last_file(), "");
  }
  /* a job cancelled on its second page keeps the file an earlier job wrote */
  VmPrintSetup setup{};
  setup.available = 1;
  setup.output = pdf.c_str();
  vm_pdc_set_setup(&setup);
  ASSERT_EQ(print(), 0);
  std::string before = info();
  control->print_page_range = heap_text(u"");
  action = [&](int code, const GFEventArgs* args) -> intptr_t {
    if (code == GFN_PRINTPAGE && args->words[0] == 2) send(GFM_PRINTCANCEL);
    return 0;
  };
  EXPECT_EQ(print(), -1);
  EXPECT_EQ(info(), before);
  EXPECT_EQ(pdf_field(before, "Pages"), "1");
}

/* NOW answers the moment the job started on every page, however long the job takes. */
TEST_F(PrintJob, NowIsFrozenWhilePrinting) {
  gfFree(control);
  control = nullptr;
  compile(u"release 9;\ngridform(units=1)\nfooter(height=20)\ndetail(height=300)\n"
          u"table(column=(type=long name=id dbname=\"id\"))\n"
          u"compute(band=footer name=at expression=\"string(now(), 'hh:mm:ss')\" x=\"1\" y=\"1\" "
          u"width=\"200\" height=\"16\")\n");
  insert_rows(9);
  create();
  VmDateTime moment{0, 126, 11, 15, 9, 30, 0, 0};
  vm_set_now(&moment);
  action = [&](int code, const GFEventArgs*) -> intptr_t {
    if (code == GFN_PRINTPAGE) {
      moment.minute++;                    /* the clock runs on while pages print */
      vm_set_now(&moment);
    }
    return 0;
  };
  ASSERT_EQ(print(), 0);
  vm_set_now(nullptr);
  std::string pages = text();
  size_t first = pages.find("09:30:00"), count = 0;
  for (size_t at = first; at != std::string::npos; at = pages.find("09:30:00", at + 1)) count++;
  EXPECT_EQ(count, 3u) << pages;
  EXPECT_EQ(pages.find("09:31"), std::string::npos);
  EXPECT_EQ(control->print_now, nullptr);   /* let go with the job */
}

/* What the window shows: its layout words (pointers aside), the rows on display, the
 * current row and the scroll bar, and where the bands lie. */
struct ShownState {
  std::vector<int64_t> words;
  static ShownState of(GFControl* control, HWND window) {
    const GFLayout* l = gfLayoutOf(control);
    const GFPreviewGeometry& p = l->preview;
    ShownState s;
    s.words = {l->client_width, l->client_height, l->line_step, l->detail_area_height,
               l->first_row_position, l->pixel_offset, l->preview_row_offset,
               l->preview_column_offset, l->page_top_offset, l->page_origin_x, l->page_origin_y,
               l->split_position, l->left_pane_position, l->right_pane_position, l->left_pane_range,
               l->right_pane_range, l->left_pane_width, l->right_pane_width, l->vertical_range,
               l->vertical_line_step, l->page_height, l->printer_page_height, l->printer_page_width,
               l->total_height, l->flags, l->page_count, l->page_breaks, l->page_shown,
               l->preview_base, l->preview_panel, l->break_count, p.sheet_width, p.sheet_height,
               p.body_height, p.margin_left, p.margin_top, control->printer_xres, control->printer_yres,
               control->state, control->page_column, control->table->current_row,
               control->table->first_row_on_display, control->table->last_row_on_display,
               GetScrollPos(window, SB_VERT)};
    for (int32_t i = 0; i < l->page_count; i++)
      s.words.insert(s.words.end(), {l->pages[i].first_row, l->pages[i].last_row, l->pages[i].start_y});
    for (GFBand* b : {control->header_band, control->detail_band, control->footer_band})
      s.words.insert(s.words.end(), {b->left, b->top, b->right, b->bottom});
    return s;
  }
};

/* A job lays out into its own layout: the window it printed from, scrolled, split, with a
 * current row past the first, or showing a preview page, shows exactly what it showed. */
TEST_F(PrintJob, TheWindowIsAsBeforeAfterAJob) {
  struct Case {
    const char* name;
    const char16_t* gridform;             /* the gridform statement's attributes */
    const char16_t* modify;               /* applied before the job */
    int16_t print_columns;
  } cases[] = {
      {"freeform, split and scrolled", u"units=1", u"", 1},
      {"grid, split and scrolled", u"units=1 processing=1", u"", 1},
      {"n-up columns", u"units=1", u"", 2},
      {"preview on its third page", u"units=1", u"gridform.print.preview=yes", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (window) DestroyWindow(window);    /* which frees its control */
    else gfFree(control);
    window = nullptr, control = nullptr;
    compile((u"release 9;\ngridform(" + std::u16string(c.gridform) +
             u")\nheader(height=20)\nfooter(height=20)\ndetail(height=24)\n"
             u"table(column=(type=long name=id dbname=\"id\"))\n"
             u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"60\" height=\"20\")\n"
             u"text(band=header text=\"Id\" x=\"1\" y=\"1\" width=\"60\" height=\"16\")\n")
                .c_str());
    insert_rows(90);
    DWORD split = *c.modify ? 0 : GF_WS_SPLIT;   /* a preview is never split */
    ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | split, 240, 320), nullptr);
    control->print_columns = c.print_columns;
    if (*c.modify) {
      WCHAR* error = gfModify(window, c.modify);
      ASSERT_EQ(error, nullptr);
      send(GFM_SCROLLNEXTPAGE);
      send(GFM_SCROLLNEXTPAGE);
      send(WM_VSCROLL, SB_LINEDOWN);
      ASSERT_EQ(gfLayoutOf(control)->page_shown, 2);
    } else {
      gfSetSplitPosition(control, 100);
      send(GFM_SCROLLTOROW, 0, 25);       /* the cursor to row 25 (1-based) */
      send(WM_VSCROLL, SB_LINEDOWN);
      gfLayoutOf(control)->right_pane_position = 7;
      ASSERT_EQ(control->table->current_row, 24);
      ASSERT_GT(control->table->first_row_on_display, 10);
    }
    send(WM_SIZE, 0, MAKELPARAM(240, 320));   /* the words as a resize lays them out, */
    InvalidateRect(window, nullptr, TRUE);      /* and the band clips as a paint sets them */
    UpdateWindow(window);
    ShownState before = ShownState::of(control, window);
    events.clear();
    ASSERT_EQ(print(), 0);
    ASSERT_GE(sheets(), 2);
    EXPECT_EQ(ShownState::of(control, window).words, before.words);
    EXPECT_EQ(control->output, nullptr);
  }
}

}  // namespace
