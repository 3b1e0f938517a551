/* test_window_seam.cpp - what the window hands to the services built apart from it and
 * what it decides itself: rows made before the window are put in order at creation, the
 * library a window name may load from, the row focus with its refusable event, characters
 * reaching an editor whose cell scrolled away, mnemonics by whole characters, the signed
 * mouse position, the split-bar drag and the print dialog's answers. */
#include "qxrtc25.h"
#include "window_fixture.h"

namespace {

/* A seam recorder: every call the window makes through the seam, as text. */
std::vector<std::string> seam_calls;
int print_answer, dialog_answer;

struct SeamTest : WindowTest {
  GFWindowSeam found{};                   /* the engine's, given back after */
  void SetUp() override {
    WindowTest::SetUp();
    seam_calls.clear();
    found = *gfGetWindowSeam();
    GFWindowSeam seam{};
    seam.print = [](GFControl*, WPARAM, LPARAM) -> intptr_t { return print_answer; };
    seam.print_dialog = [](GFControl*, HWND) { return dialog_answer; };
    gfSetWindowSeam(&seam);
  }
  void TearDown() override {
    gfSetWindowSeam(&found);
    WindowTest::TearDown();
  }
  int32_t id_at(int32_t row) {
    GFRow* r = control->table->buffers[GF_PRIMARY].rows[row];
    return *(int32_t*)gfItemGet(control->heap, control->table, 1, &r->slots[1]);
  }
  /* The client point in the middle of a tab item's cell in a row. */
  POINT cell_point(int32_t row, int item) {
    GFRect rect{};
    EXPECT_TRUE(gfItemRect(control, &rect, row, item, 1));
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
  }
};

TEST_F(SeamTest, RowsMadeBeforeTheWindowAreSortedFilteredAndLaidOutAtCreation) {
  gfFree(control);
  compile(u"release 9;\n"
          u"detail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\") sort=\"id D\" filter=\"id <> 2\")\n"
          u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"50\" height=\"16\" tabsequence=10)\n");
  insert_rows(3);
  ASSERT_NE(create(), nullptr);
  EXPECT_EQ(send(GFM_ROWCOUNT), 2);
  EXPECT_EQ(send(GFM_FILTEREDCOUNT), 1);
  EXPECT_EQ(id_at(0), 3);
  EXPECT_EQ(id_at(1), 1);
  EXPECT_EQ(control->table->first_row_on_display, 0);
  EXPECT_EQ(control->table->last_row_on_display, 1);
}

GFControl* load_named(const WCHAR* library, const WCHAR*, const VmAppContext*) {
  seam_calls.push_back("load " + narrow(library));
  WCHAR error[GF_ERROR_TEXT_SIZE];
  return gfCompile(two_columns, error, nullptr);
}

TEST_F(SeamTest, AWindowNameLoadsOnlyFromTheApplicationsLibraries) {
  KeptHook<GFDefinitionLoader> kept(gfGetDefinitionLoader, gfSetDefinitionLoader);
  gfSetDefinitionLoader(load_named);
  const WCHAR* const list[] = {u"sales.dll", u"Stock.DLL"};
  VmAppContext app{};
  app.libraries = list;
  app.library_count = 2;
  control->app = &app;
  struct Case {
    const WCHAR* name;
    bool loads;
  };
  for (const Case& c : {Case{u"other(orders)", false}, Case{u"stock(orders)", true},
                        Case{u"../stock(orders)", false}, Case{u"sales", true}}) {
    seam_calls.clear();
    HWND w = gfCreateWindow(GF_CLASS_GRIDFORM, c.name, WS_CHILD | GF_WS_LOAD_BY_NAME, 0, 0, 50, 50,
                            parent, nullptr, nullptr, control);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(gfWindowControl(w) != nullptr, c.loads) << narrow(c.name);
    EXPECT_EQ(seam_calls.size(), c.loads ? 1u : 0u) << narrow(c.name);
    DestroyWindow(w);
  }
  control->app = nullptr;
}

/* Clicking a cell of another row asks the row-focus-changing event first (words old row + 1,
 * new row + 1); a non-zero answer keeps the old row and cell, zero moves both. */
TEST_F(SeamTest, AClickOnAnotherRowAsksTheRowFocusEventFirst) {
  insert_rows(3);
  ASSERT_NE(create(), nullptr);
  control->table->current_row = 0;
  control->table->current_column = 0;
  POINT p = cell_point(2, 1);
  answers[GFN_ROWFOCUSCHANGING] = 1;
  send(WM_LBUTTONDOWN, 0, MAKELPARAM(p.x, p.y));
  send(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  ASSERT_EQ(of(GFN_ROWFOCUSCHANGING).size(), 1u);
  EXPECT_EQ(of(GFN_ROWFOCUSCHANGING)[0].w[0], 1);
  EXPECT_EQ(of(GFN_ROWFOCUSCHANGING)[0].w[1], 3);
  EXPECT_EQ(of(GFN_CLICKED)[0].w[2], 3);          /* the click names the row under it */
  EXPECT_EQ(send(GFM_GETROW), 1);
  EXPECT_EQ(control->table->current_column, 0);
  EXPECT_TRUE(of(GFN_ROWFOCUSCHANGED).empty());

  answers[GFN_ROWFOCUSCHANGING] = 0;
  send(WM_LBUTTONDOWN, 0, MAKELPARAM(p.x, p.y));
  EXPECT_EQ(send(GFM_GETROW), 3);
  EXPECT_EQ(control->table->current_column, 1);
  ASSERT_EQ(of(GFN_ROWFOCUSCHANGED).size(), 1u);
  EXPECT_EQ(of(GFN_ROWFOCUSCHANGED)[0].w[0], 3);
  /* The same cell again asks nothing. */
  send(WM_LBUTTONDOWN, 0, MAKELPARAM(p.x, p.y));
  EXPECT_EQ(of(GFN_ROWFOCUSCHANGING).size(), 2u);
}

TEST_F(SeamTest, ACharacterForAnEditorThatScrolledAwayArrivesAsACharacter) {
  insert_rows(2);
  ASSERT_NE(create(), nullptr);
  HWND editor = CreateWindowW(u"EDIT", u"ab", WS_CHILD, 0, 0, 60, 16, window, (HMENU)10, nullptr, nullptr);
  GFWindowState* state = gfWindowState(control);
  state->editor_window = editor;
  control->table->current_row = 1;
  control->table->current_column = 1;
  ((GFColumnObject*)gfTabItemAt(control, 1))->edit_style = GF_EDIT_EDIT;
  SendMessageW(editor, EM_SETSEL, 0, 0);            /* caret before "a" */
  control->state |= GF_ST_EDITOR_HIDDEN;
  /* "." is also the key code of Delete, "(" that of Down: neither may act as a key. */
  EXPECT_EQ(send(WM_CHAR, u'.', 1), 1);
  EXPECT_EQ(send(WM_CHAR, u'(', 1), 0);             /* the editor shows again: not replayed */
  WCHAR text[16];
  GetWindowTextW(editor, text, 16);
  EXPECT_EQ(narrow(text), ".ab");
  EXPECT_EQ(control->state & GF_ST_EDITOR_HIDDEN, 0u);
  state->editor_window = nullptr;
  DestroyWindow(editor);
}

TEST_F(SeamTest, MnemonicsCompareWholeCharacters) {
  insert_rows(1);
  ASSERT_NE(create(), nullptr);
  control->table->current_column = 0;
  auto* name_column = (GFColumnObject*)gfTabItemAt(control, 1);
  name_column->accelerator = 0x141;                 /* Ł: its low 8 bits are "A" */
  EXPECT_EQ(send(WM_SYSCHAR, u'a', 0), 0);
  EXPECT_EQ(control->table->current_column, 0);
  EXPECT_EQ(of(GFN_SYSKEY).size(), 1u);
  EXPECT_EQ(send(WM_SYSCHAR, 0x142, 0), 1);         /* ł upper-cased is Ł */
  EXPECT_EQ(control->table->current_column, 1);
  EXPECT_NE(control->state & GF_ST_SWALLOW_SYSCOMMAND, 0u);
  EXPECT_EQ(of(GFN_SYSKEY).size(), 1u);
}

TEST_F(SeamTest, TheLastMousePositionIsSigned) {
  ASSERT_NE(create(), nullptr);
  send(WM_MOUSEMOVE, 0, MAKELPARAM(-5, -7));
  EXPECT_EQ(gfLibrary.mouse_x, -5);
  EXPECT_EQ(gfLibrary.mouse_y, -7);
  EXPECT_EQ(of(GFN_MOUSEMOVE)[0].w[0], -5);
}

TEST_F(SeamTest, TheSplitBarIsDraggedToWhereTheButtonComesUp) {
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | GF_WS_SPLIT), nullptr);
  GFWindowState* state = gfWindowState(control);
  state->split_position = 40;
  send(WM_LBUTTONDOWN, 0, MAKELPARAM(41, 30));
  EXPECT_NE(control->state & GF_ST_SPLIT_DRAG, 0u);
  EXPECT_EQ(GetCapture(), window);
  send(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 30));
  send(WM_LBUTTONUP, 0, MAKELPARAM(90, 30));
  EXPECT_EQ(state->split_position, 89);     /* the bar begins one pixel before the point */
  EXPECT_EQ(control->state & (GF_ST_SPLIT_DRAG | GF_ST_CAPTURED), 0u);
  EXPECT_EQ(GetCapture(), nullptr);
  /* A press beside the bar starts nothing. */
  send(WM_LBUTTONDOWN, 0, MAKELPARAM(20, 30));
  EXPECT_EQ(control->state & GF_ST_CAPTURED, 0u);
}

/* FocusColumn moves the cursor with code 12 and the column number, and answers the first
 * row on display + 1. */
TEST_F(SeamTest, FocusColumnMovesTheCursorToTheColumn) {
  insert_rows(3);
  ASSERT_NE(create(), nullptr);
  EXPECT_EQ(send(GFM_FOCUSCOLUMN, 2), 1);
  EXPECT_EQ(send(GFM_GETCOLUMN), 2);
  EXPECT_EQ(send(GFM_FOCUSCOLUMN, 9), 1);   /* no such column: it stays */
  EXPECT_EQ(send(GFM_GETCOLUMN), 2);
}

TEST_F(SeamTest, ThePrintDialogAnswersAFailedPrintAsAFailure) {
  ASSERT_NE(create(), nullptr);
  struct Case {
    int dialog, print;
    LRESULT answer;
  };
  for (const Case& c : {Case{1, -1, -1}, Case{1, 0, 0}, Case{0, -1, 0}}) {
    dialog_answer = c.dialog;
    print_answer = c.print;
    EXPECT_EQ(send(GFM_PRINTDIALOG), c.answer) << c.dialog << " " << c.print;
  }
  print_answer = 0;
  EXPECT_EQ(send(GFM_PRINT), 0);
  EXPECT_EQ(send(GFM_PRINTCANCEL), -1);             /* no print runs */
}

}  // namespace

namespace {

const char16_t* const rich_letter =
    u"release 9;\n"
    u"gridform(units=2 processing=7 richtext.backcolor=255 richtext.wordwrap=yes "
    u"richtext.readonly=yes)\n"
    u"detail(text=\"Body\")\n"
    u"table(column=(type=char(30) name=who dbname=\"who\"))\n"
    u"column(band=detail id=1 name=who x=\"1\" y=\"1\" width=\"500\" height=\"160\")\n";

/* A rich-text record gets a window of the rich-text library made with its creation block:
 * the scroll bars asked for travel in the block, the input fields are handed over, and the
 * window's destruction frees the record and lets the library go. */
TEST_F(WindowTest, ARichTextRecordGetsTheLibrarysWindowWithItsBlock) {
  gfFree(control);
  compile(rich_letter);
  size_t heaps = vm_live_heaps();
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL), nullptr);
  WCHAR class_name[32];
  GetClassNameW(window, class_name, 32);
  EXPECT_EQ(narrow(class_name), "SXRTC80GF");
  EXPECT_EQ(GetWindowLongW(window, GWL_STYLE) & WS_VSCROLL, 0);
  EXPECT_EQ(gfWindowControl(window), control);
  HMODULE library = LoadLibraryW(u"qxrtc25.dll");
  ASSERT_NE(library, nullptr);
  auto proc = [library](const WCHAR* name) { return reinterpret_cast<void*>(GetProcAddressW(library, name)); };
  auto block_of = reinterpret_cast<BOOL (*)(HWND, QxRichTextCreateBlock*)>(proc(u"RTC_CreationBlock"));
  auto field_name = reinterpret_cast<const WCHAR* (*)(HWND, int)>(proc(u"RTC_FieldName"));
  auto count_of = reinterpret_cast<int (*)(HWND, UINT)>(proc(u"RTC_MessageCount"));
  ASSERT_TRUE(block_of && field_name && count_of);
  QxRichTextCreateBlock block{};
  ASSERT_TRUE(block_of(window, &block));
  EXPECT_EQ(block.vertical_bar, 1u);
  EXPECT_EQ(block.horizontal_bar, 0u);
  EXPECT_EQ(block.background, 255u);
  EXPECT_EQ(block.word_wrap, 1u);
  EXPECT_EQ(block.read_only, 1u);
  EXPECT_EQ(block.units_per_inch, 1000);
  EXPECT_EQ(narrow(field_name(window, 0)), "who");
  EXPECT_EQ(field_name(window, 1), nullptr);
  EXPECT_EQ(count_of(window, RTC_FIELDS_DONE), 1);
  /* Private messages reach the library's window through the window system. */
  EXPECT_EQ(gfSendMessage(window, RTC_VALUES_MOVED, 0, 0), 1);
  EXPECT_EQ(count_of(window, RTC_VALUES_MOVED), 1);
  int loads = qx_module_load_count(library);
  DestroyWindow(window);
  window = nullptr;
  control = nullptr;
  EXPECT_EQ(vm_live_heaps(), heaps - 1);
  /* the record's reference went, and the window's, held while it lived */
  EXPECT_EQ(qx_module_load_count(library), loads - 2);
  FreeLibrary(library);
}

TEST_F(WindowTest, ARichTextRecordInCallbackModeGetsNoWindow) {
  gfFree(control);
  compile(rich_letter);
  EXPECT_EQ(create(WS_CHILD | GF_WS_CALLBACK), nullptr);
}

}  // namespace
