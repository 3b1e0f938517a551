/* test_print_dialog.cpp - the print dialog (GFM_PRINTDIALOG) driven by dialog scripts: odd
 * or even pages, typed pages (a quote among them), the current page of the preview, copies,
 * collation, the print-to-file prompt, and the definition's modified mark kept; the job's
 * pages read back from its print events and the PDF. */
#include <string>
#include <vector>

#include "../view/window_fixture.h"
#include "print/print.h"
#include "qxvm25_print.h"
#include "qxvm25_window.h"
#include "support/pdf.h"
#include "support/temp.h"

namespace {

/* Twelve pages of three rows. */
const char16_t* const twelve_pages =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"header(height=20)\n"
    u"footer(height=20)\n"
    u"detail(height=300)\n"
    u"table(column=(type=long name=id dbname=\"id\"))\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"80\" height=\"16\")\n";

/* What a dialog script saw of the dialog before it pressed OK. */
struct Seen {
  bool current_enabled = false;
  bool pages_checked = false;
  std::string printer;
  std::vector<std::string> include_entries;
};

struct PrintDialog : WindowTest {
  std::string pdf = test_own_dir() + "dialog.pdf";
  Seen seen;

  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    control = nullptr;
    compile(twelve_pages);
    VmPrintSetup setup{};
    setup.available = 1;
    lstrcpyW(setup.devmode.dmDeviceName, u"PDF");
    setup.output = pdf.c_str();
    vm_pdc_set_setup(&setup);
    insert_rows(36);
    create();
  }
  void TearDown() override {
    qx_dialog_script(nullptr, 0);
    vm_file_dialog_answer(nullptr);
    vm_pdc_set_setup(nullptr);
    std::remove(pdf.c_str());
    WindowTest::TearDown();
  }
  static void look(HWND dialog, void* data) {
    auto* seen = (Seen*)data;
    seen->current_enabled = IsWindowEnabled(GetDlgItem(dialog, 3113));
    seen->pages_checked = IsDlgButtonChecked(dialog, 3114) == BST_CHECKED;
    WCHAR text[100];
    GetDlgItemTextW(dialog, 3110, text, 100);
    seen->printer = narrow(text);
    LRESULT n = SendDlgItemMessageW(dialog, 3116, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; i++) {
      SendDlgItemMessageW(dialog, 3116, LB_GETTEXT, (WPARAM)i, (LPARAM)text);
      seen->include_entries.push_back(narrow(text));
    }
  }
  static void choose_even(HWND dialog, void*) { SendDlgItemMessageW(dialog, 3116, LB_SETCURSEL, 1, 0); }
  static void choose_odd(HWND dialog, void*) { SendDlgItemMessageW(dialog, 3116, LB_SETCURSEL, 2, 0); }
  static void choose_current(HWND dialog, void*) {
    for (int id = 3112; id <= 3114; id++) CheckDlgButton(dialog, id, id == 3113 ? BST_CHECKED : BST_UNCHECKED);
  }
  /* Plays the actions, then looks at the dialog and presses OK; answers GFM_PRINTDIALOG's
   * result. */
  LRESULT run_dialog(std::vector<QxDialogAction> actions) {
    actions.push_back(QxDialogAction{QX_ACT_CALL, 0, nullptr, look, &seen});
    actions.push_back(QxDialogAction{QX_ACT_CLICK, IDOK, nullptr, nullptr, nullptr});
    qx_dialog_script(actions.data(), (int)actions.size());
    LRESULT result = send(GFM_PRINTDIALOG, 1, 0);
    EXPECT_EQ(qx_dialog_script_left(), 0);
    return result;
  }
  std::vector<intptr_t> printed_pages(int word = 0) const {
    std::vector<intptr_t> out;
    for (const Event& e : of(GFN_PRINTPAGE)) out.push_back(e.w[word]);
    return out;
  }
  std::string describe(const char16_t* request) {
    WCHAR* answer = gfDescribe(window, request);
    std::string text = narrow(answer ? answer : u"");
    if (answer) gfStgFree(window, answer);
    return text;
  }
  void modify(const char16_t* text) {
    WCHAR* error = gfModify(window, text);
    EXPECT_EQ(error, nullptr);
    if (error) gfStgFree(window, error);
  }
};

QxDialogAction call(void (*fn)(HWND, void*)) { return QxDialogAction{QX_ACT_CALL, 0, nullptr, fn, nullptr}; }
QxDialogAction click(int id) { return QxDialogAction{QX_ACT_CLICK, id, nullptr, nullptr, nullptr}; }
QxDialogAction type(int id, const char16_t* text) { return QxDialogAction{QX_ACT_TYPE, id, text, nullptr, nullptr}; }
QxDialogAction set_text(int id, const char16_t* text) {
  return QxDialogAction{QX_ACT_SETTEXT, id, text, nullptr, nullptr};
}

/* The choices of the dialog as the job prints them: pages, copies and their collation. */
TEST_F(PrintDialog, ChoicesPrintAsChosen) {
  struct Case {
    const char* name;
    std::vector<QxDialogAction> actions;
    const char* range;                    /* print.page.range afterwards (Describe) */
    int16_t include, copies;
    bool collate;
    std::vector<intptr_t> pages;
  } cases[] = {
      {"all", {}, "", 0, 1, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"even", {call(choose_even)}, "", 1, 1, true, {2, 4, 6, 8, 10, 12}},
      {"odd", {call(choose_odd)}, "", 2, 1, true, {1, 3, 5, 7, 9, 11}},
      {"typed pages", {type(3115, u"2,5,8-9")}, "2,5,8-9", 0, 1, true, {2, 5, 8, 9}},
      {"pages and odd", {type(3115, u"1-4"), call(choose_odd)}, "1-4", 2, 1, true, {1, 3}},
      {"copies collated", {set_text(3111, u"2"), type(3115, u"3")}, "3", 0, 2, true, {3, 3}},
      {"copies not collated", {set_text(3111, u"2"), click(3120), type(3115, u"3")}, "3", 0, 2, false, {3}},
      {"copies not a number", {set_text(3111, u"two"), type(3115, u"4")}, "4", 0, 1, true, {4}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    events.clear();
    seen = Seen{};
    EXPECT_EQ(run_dialog(c.actions), 0);
    EXPECT_EQ(describe(u"gridform.print.page.range"), c.range);
    EXPECT_EQ(control->print_page_range_include, c.include);
    EXPECT_EQ(control->print_copies, c.copies);
    EXPECT_EQ((control->flags_b & GF_FB_PRINT_COLLATE) != 0, c.collate);
    EXPECT_EQ(printed_pages(), c.pages);
    EXPECT_EQ(pdf_field(run("pdfinfo '" + pdf + "' 2>/dev/null"), "Pages"),
              std::to_string(c.collate ? c.pages.size() : c.pages.size() * c.copies));
  }
  EXPECT_EQ(seen.include_entries, (std::vector<std::string>{"All Pages in Range", "Even Pages", "Odd Pages"}));
  EXPECT_EQ(seen.printer, "?") << "no printer named: the default one";
  EXPECT_FALSE(seen.current_enabled) << "no current page outside preview";
}

/* Typing pages chooses "Pages:"; a quote typed among them reaches print.page.range as typed
 * and never starts a statement of its own. */
TEST_F(PrintDialog, TypedPagesArriveAsTyped) {
  EXPECT_EQ(run_dialog({type(3115, u"2' gridform.print.copies=5 '")}), 0);
  EXPECT_TRUE(seen.pages_checked);
  EXPECT_EQ(describe(u"gridform.print.page.range"), "2' gridform.print.copies=5 '");
  EXPECT_EQ(control->print_copies, 1) << "the quote ended no string";
  EXPECT_EQ(printed_pages(), (std::vector<intptr_t>{2})) << "the pairs read before the text's error";
}

/* In preview the current page prints: the page that shows the preview's first row (the
 * preview showing its third page, rows 7 to 9). */
TEST_F(PrintDialog, CurrentPageInPreview) {
  modify(u"gridform.print.preview=yes");
  gfLayoutOf(control)->preview_base = 2;   /* the third physical page */
  gfComputeVisibleRows(control);
  ASSERT_EQ(describe(u"gridform.firstrowonpage"), "7");
  EXPECT_EQ(run_dialog({call(choose_current)}), 0);
  EXPECT_TRUE(seen.current_enabled);
  EXPECT_EQ(describe(u"gridform.print.page.range"), "3");
  EXPECT_EQ(printed_pages(), (std::vector<intptr_t>{3}));
}

/* OK leaves the definition's modified mark as it was: no, then yes. */
TEST_F(PrintDialog, ModifiedMarkIsKept) {
  for (const char* mark : {"no", "yes"}) {
    SCOPED_TRACE(mark);
    std::u16string set = u"gridform.syntax.modified=" + std::u16string(mark[0] == 'n' ? u"no" : u"yes");
    modify(set.c_str());
    EXPECT_EQ(run_dialog({type(3115, u"1")}), 0);
    EXPECT_EQ(describe(u"gridform.syntax.modified"), mark);
  }
}

/* Cancel prints nothing; print to file asks for the name: cancelled, no job starts; a name
 * chosen becomes print.filename and the job writes there. */
TEST_F(PrintDialog, CancelAndPrintToFile) {
  qx_dialog_script(nullptr, 0);           /* nothing to play: the dialog is cancelled */
  EXPECT_EQ(send(GFM_PRINTDIALOG, 1, 0), 0);
  EXPECT_TRUE(of(GFN_PRINTSTART).empty());

  int shown = vm_file_dialog_shown(nullptr, 0);
  int prepared = vm_init_dialog_count();
  vm_file_dialog_answer(nullptr);
  EXPECT_EQ(run_dialog({click(3119), type(3115, u"1")}), 0);
  EXPECT_TRUE(of(GFN_PRINTSTART).empty()) << "the file prompt was cancelled";
  WCHAR title[64];
  EXPECT_EQ(vm_file_dialog_shown(title, 64), shown + 1);
  EXPECT_EQ(narrow(title), "Print to File");
  EXPECT_EQ(vm_init_dialog_count(), prepared + 2) << "the dialog and the file prompt's hook";

  std::string file = std::string(qx_print_directory()) + "/chosen.prn";
  std::remove(file.c_str());
  vm_pdc_set_setup(nullptr);              /* the printer's own output: the print file decides */
  vm_file_dialog_answer(u"chosen.prn");
  EXPECT_EQ(run_dialog({click(3119), type(3115, u"1-2")}), 0);
  EXPECT_EQ(describe(u"gridform.print.filename"), "chosen.prn");
  EXPECT_EQ(pdf_field(run("pdfinfo '" + file + "' 2>/dev/null"), "Pages"), "2");
  std::remove(file.c_str());

  EXPECT_EQ(run_dialog({type(3115, u"1")}), 0);
  EXPECT_EQ(describe(u"gridform.print.filename"), "") << "cleared when the dialog opens again";
}

}  // namespace
