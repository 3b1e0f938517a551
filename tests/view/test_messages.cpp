/* test_messages.cpp - the window procedure's answers: a table of window and private
 * messages, the messages that install handles or code pointers (taken only from inside,
 * only live handles), the error-recovery scope (a failing handler answers -1 and the next
 * message runs normally; a control destroyed in its own event unwinds without touching
 * freed memory), and callback mode. */
#include "qxvm25_print.h"
#include "view/services.h"
#include "window_fixture.h"

namespace {

TEST_F(WindowTest, PrivateAndWindowMessagesAnswerAsTheProtocolSays) {
  ASSERT_NE(create(), nullptr);
  EXPECT_EQ(send(GFM_INSERTROW, 0, 0), 1);
  EXPECT_EQ(send(GFM_INSERTROW, 0, 0), 2);
  EXPECT_EQ(send(GFM_INSERTROW, 0, 1), 1);  /* before row 1 */
  struct Case {
    const char* what;
    UINT msg;
    WPARAM wp;
    LPARAM lp;
    LRESULT answer;
  };
  const Case cases[] = {
      {"close keeps the window", WM_CLOSE, 0, 0, 0},
      {"erase is done by the paint", WM_ERASEBKGND, 0, 0, 1},
      {"all keys wanted", WM_GETDLGCODE, 0, 0, 7},
      {"activate of an ordinary window", WM_ACTIVATE, 0, 0, 0},
      {"middle button", WM_MBUTTONDOWN, 0, 0, 0},
      {"rows", GFM_ROWCOUNT, 0, 0, 3},
      {"deleted rows", GFM_DELETEDCOUNT, 0, 0, 0},
      {"filtered rows", GFM_FILTEREDCOUNT, 0, 0, 0},
      {"new rows are not modified", GFM_MODIFIEDCOUNT, 0, 0, 0},
      {"the first row inserted is current, moved down by the row inserted before it", GFM_GETROW, 0, 0, 2},
      {"columns in the tab order", GFM_TABCOLUMNCOUNT, 0, 0, 2},
      {"no nested rows", GFM_NESTEDROWCOUNT, 0, 0, 0},
      {"not a drop-down child", GFM_ISDROPDOWNCHILD, 0, 0, 0},
      {"no clicked column", GFM_GETCLICKEDCOLUMN, 0, 0, 0},
      {"no clicked button: row 0", GFM_GETCLICKEDBUTTON, 0, 0, 0},
      {"no system key running", GFM_GETLASTSYSCHAR, 0, 0, 0},
      {"no graph", GFM_GETGRAPH, 0, (LPARAM)u"gr", 0},
      {"nothing to close", GFM_CLOSEDROPDOWN, 0, 0, 0},
      {"a rebuilt index", GFM_REBUILDINDEX, 0, 0, 0},
      {"not supported", GFM_NOTSUPPORTED, 0, 0, -1},
      {"a print without a printer fails", GFM_PRINT, 0, 0, -1},
      {"the print dialog, cancelled (nothing answers it), prints nothing", GFM_PRINTDIALOG, 0, 0, 0},
      {"a matrix the application does not allow", GFM_SETROWMATRIX, 0, 1, 0},
      {"an unknown transaction", GFM_TRANSACTIONGONE, 0, 1, 0},
      {"a message outside the protocol", 0x533, 0, 0, 0},
      {"no row selected", GFM_GETSELECTEDROW, 0, 0, 0},
      {"select row 2", GFM_SELECTROW, 1, 2, 1},
      {"row 2 is selected", GFM_ISSELECTED, 0, 2, 1},
      {"row 1 is not", GFM_ISSELECTED, 0, 1, 0},
      {"row 0 is no row", GFM_ISSELECTED, 0, 0, -1},
      {"row 4 is beyond the rows", GFM_ISSELECTED, 0, 4, -1},
      {"selecting beyond the rows fails", GFM_SELECTROW, 1, 4, -1},
      {"the first selected row", GFM_GETSELECTEDROW, 0, 0, 2},
      {"none after it", GFM_GETSELECTEDROW, 0, 2, 0},
      {"select every row", GFM_SELECTROW, 1, 0, 1},
      {"row 3 with them", GFM_ISSELECTED, 0, 3, 1},
      {"deselect row 1", GFM_SELECTROW, 0, 1, 1},
      {"row 1 deselected", GFM_ISSELECTED, 0, 1, 0},
      {"the next selected row after row 2", GFM_GETSELECTEDROW, 0, 2, 3},
      {"a start beyond the rows", GFM_GETSELECTEDROW, 0, 4, 0},
      {"no border set", GFM_GETBORDERSTYLE, 2, 0, 0},
      {"border 5 on column 2", GFM_SETBORDERSTYLE, 2, 5, 1},
      {"column 2 has it", GFM_GETBORDERSTYLE, 2, 0, 5},
      {"column 1 has not", GFM_GETBORDERSTYLE, 1, 0, 0},
      {"style 7 is no style", GFM_SETBORDERSTYLE, 2, 7, -5},
      {"nor is a negative one", GFM_SETBORDERSTYLE, 2, -1, -5},
      {"column 3 is outside the table", GFM_SETBORDERSTYLE, 3, 1, -2},
      {"so is column 0", GFM_GETBORDERSTYLE, 0, 0, -2},
      {"a refused style leaves the border", GFM_GETBORDERSTYLE, 2, 0, 5},
      {"nothing to accept without an editor", GFM_ACCEPTTEXT, 0, 0, 1},
      {"id leaves the tab order: its old value", GFM_SETTABORDER, 1, 0, 10},
      {"one column left in the order", GFM_TABCOLUMNCOUNT, 0, 0, 1},
      {"id comes back after nm: it was outside", GFM_SETTABORDER, 1, 30, 0},
      {"the same value again changes nothing", GFM_SETTABORDER, 1, 30, 30},
      {"a negative tab value", GFM_SETTABORDER, 1, -1, -5},
      {"a column outside the table", GFM_SETTABORDER, 9, 1, -2},
      {"the current row stays", GFM_GETROW, 0, 0, 2},
      {"with the first column of the order", GFM_GETCOLUMN, 0, 0, 2},
      {"reset", GFM_RESET, 0, 0, 1},
      {"rows after the reset", GFM_ROWCOUNT, 0, 0, 0},
  };
  /* the first row inserted got the cell editor */
  EXPECT_NE(send(GFM_GETEDITWINDOW), 0);
  VmPrintSetup no_printer{};
  vm_pdc_set_setup(&no_printer);
  for (const Case& c : cases) EXPECT_EQ(send(c.msg, c.wp, c.lp), c.answer) << c.what;
  vm_pdc_set_setup(nullptr);
  EXPECT_TRUE(IsWindow(window));
  /* The same answers through gfSendMessage, which calls the procedure directly. */
  EXPECT_EQ(gfSendMessage(window, GFM_INSERTROW, 0, 0), 1);
  EXPECT_EQ(gfSendMessage(window, GFM_ROWCOUNT, 0, 0), 1);
}

/* A value matrix loads rows only when the application context grants the right; what it
 * loads is checked whole, and its answer is the load's. */
TEST_F(WindowTest, ARowMatrixLoadsOnlyWithTheApplicationsRight) {
  ASSERT_NE(create(), nullptr);
  WCHAR ids[2][2] = {u"7", u"8"};         /* texts read by the column's type */
  WCHAR names[2][4] = {u"ann", u"bo"};
  void* row0[2] = {ids[0], names[0]};
  void* row1[2] = {ids[1], names[1]};
  void** rows[2] = {row0, row1};
  const GFRowMatrixKind kinds[2] = {{0, GF_MX_TEXT, 0}, {0, GF_MX_TEXT, 0}};
  GFRowMatrix matrix{2, 2, rows, kinds, 0xC1u};   /* its own flags grant nothing */
  VmAppContext app{};
  control->app = &app;
  EXPECT_EQ(send(GFM_SETROWMATRIX, 0, (LPARAM)&matrix), 0);
  EXPECT_EQ(send(GFM_ROWCOUNT), 0);
  app.rights = VM_APP_ROW_MATRIX;
  EXPECT_EQ(send(GFM_SETROWMATRIX, 0, (LPARAM)&matrix), 0);
  EXPECT_EQ(send(GFM_ROWCOUNT), 2);
  GFRowMatrix narrow_matrix{1, 2, rows, kinds, 0};
  EXPECT_EQ(send(GFM_SETROWMATRIX, 0, (LPARAM)&narrow_matrix), -11);
  EXPECT_EQ(send(GFM_ROWCOUNT), 2);
  control->app = nullptr;
}

TEST_F(WindowTest, DeleteRowTakesTheGivenOrTheCurrentRow) {
  ASSERT_NE(create(), nullptr);
  for (int i = 0; i < 3; i++) send(GFM_INSERTROW);
  EXPECT_EQ(send(GFM_DELETEROW, 0, 4), -1);
  control->table->current_row = -1;
  EXPECT_EQ(send(GFM_DELETEROW, 0, 0), -1);   /* no current row */
  EXPECT_EQ(send(GFM_DELETEROW, 0, 2), 1);
  EXPECT_EQ(send(GFM_ROWCOUNT), 2);
  control->table->current_row = 1;
  EXPECT_EQ(send(GFM_DELETEROW, 0, 0), 1);
  EXPECT_EQ(send(GFM_ROWCOUNT), 1);
  EXPECT_EQ(send(GFM_GETROW), 1);             /* the current row stays inside the rows */
  EXPECT_EQ(send(GFM_DELETEDCOUNT), 0);       /* new rows are freed, not kept for update */
  control->processing = 4;
  EXPECT_EQ(send(GFM_DELETEROW, 0, 1), 0);    /* a crosstab's rows come from its data */
  control->processing = 0;
}

/* A selection change repaints the row (and the line above it) once: selecting a selected
 * row repaints nothing; the message repaints at once. */
TEST_F(WindowTest, SelectingARowRepaintsThatRowOnlyWhenItChanges) {
  for (int i = 0; i < 3; i++) ASSERT_EQ(gfInsertRowAt(control, 0), i + 1);
  ASSERT_NE(create(), nullptr);
  UpdateWindow(window);
  ASSERT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  GFRect row{};
  ASSERT_TRUE(gfRowRect(control, &row, 1));
  EXPECT_EQ(gfSelectRow(window, 2, 1, 0), 0);
  RECT update{};
  ASSERT_TRUE(GetUpdateRect(window, &update, FALSE));
  EXPECT_EQ(update.top, row.top - 1);
  EXPECT_EQ(update.bottom, row.bottom);
  ValidateRect(window, nullptr);
  EXPECT_EQ(gfSelectRow(window, 2, 1, 0), 0);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  EXPECT_EQ(send(GFM_SELECTROW, 0, 2), 1);
  EXPECT_FALSE(GetUpdateRect(window, nullptr, FALSE));
  EXPECT_EQ(send(GFM_ISSELECTED, 0, 2), 0);
  control->processing = GF_STYLE_RICHTEXT;
  EXPECT_EQ(send(GFM_SELECTROW, 1, 1), -5);
  control->processing = GF_STYLE_FORM;
  EXPECT_EQ(gfSelectRow(parent, 1, 1, 0), -5);   /* no Gridform window */
}

/* In a window whose selection follows the current row, a row focus move deselects the
 * previous row (none: nothing) and selects the new one; other rows keep their selection. */
TEST_F(WindowTest, TheSelectionFollowsTheRowFocusWhenTheStyleSaysSo) {
  for (int i = 0; i < 3; i++) EXPECT_GT(gfInsertRowAt(control, 0), 0);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | GF_WS_SELECT_FOLLOWS), nullptr);
  EXPECT_EQ(send(GFM_SELECTROW, 1, 1), 1);
  control->table->current_row = -1;
  gfSetRowFocus(control, 1, -1);
  EXPECT_EQ(send(GFM_GETSELECTEDROW), 1);
  EXPECT_EQ(send(GFM_GETSELECTEDROW, 0, 1), 2);
  gfSetRowFocus(control, 2, 1);
  EXPECT_EQ(send(GFM_GETSELECTEDROW, 0, 1), 3);
  EXPECT_EQ(send(GFM_ISSELECTED, 0, 2), 0);
}

/* The current column stays on its object while the order changes; when it leaves the
 * order the first column of the order takes over; with none left there is none. */
TEST_F(WindowTest, TabOrderChangesKeepTheCurrentColumnWhereTheyCan) {
  for (int i = 0; i < 3; i++) EXPECT_GT(gfInsertRowAt(control, 0), 0);
  ASSERT_NE(create(), nullptr);
  control->table->current_row = 2;
  control->table->current_column = 1;        /* nm */
  EXPECT_EQ(send(GFM_SETTABORDER, 1, 30), 10);
  EXPECT_EQ(send(GFM_GETCOLUMN), 2);
  EXPECT_EQ(send(GFM_SETTABORDER, 2, 0), 20);
  EXPECT_EQ(send(GFM_GETCOLUMN), 1);
  EXPECT_EQ(send(GFM_GETROW), 3);            /* the same row */
  EXPECT_EQ(send(GFM_SETTABORDER, 1, 0), 30);
  EXPECT_EQ(send(GFM_GETCOLUMN), -1);
  EXPECT_EQ(send(GFM_TABCOLUMNCOUNT), 0);
  /* With no current column the first cell becomes current through the refusable row
   * focus: refused, nothing moves. */
  answers[GFN_ROWFOCUSCHANGING] = 1;
  EXPECT_EQ(send(GFM_SETTABORDER, 2, 5), 0);
  ASSERT_EQ(of(GFN_ROWFOCUSCHANGING).size(), 1u);
  EXPECT_EQ(of(GFN_ROWFOCUSCHANGING)[0].w[0], 3);
  EXPECT_EQ(of(GFN_ROWFOCUSCHANGING)[0].w[1], 1);
  EXPECT_EQ(send(GFM_GETROW), 3);
  EXPECT_EQ(send(GFM_GETCOLUMN), -1);
  answers.clear();
  EXPECT_EQ(send(GFM_SETTABORDER, 1, 7), 0);
  EXPECT_EQ(send(GFM_GETROW), 1);
  EXPECT_EQ(send(GFM_GETCOLUMN), 2);         /* nm (5) comes before id (7) */
  control->processing = GF_STYLE_CROSSTAB;
  EXPECT_EQ(send(GFM_SETTABORDER, 1, 3), -2);
  control->processing = GF_STYLE_FORM;
}

/* AcceptText answers the accept, a rejection as -1; an open editor with no one to accept
 * its text keeps it. */
TEST_F(WindowTest, AcceptTextAnswersTheAcceptAndARejectionAsMinusOne) {
  ASSERT_NE(create(), nullptr);
  static int accepted;
  KeptHook<GFAcceptTextHook> kept(gfGetAcceptTextHook, gfSetAcceptTextHook);
  gfSetAcceptTextHook([](GFControl*) { return accepted; });
  accepted = 0;
  EXPECT_EQ(send(GFM_ACCEPTTEXT), -1);
  accepted = 1;
  EXPECT_EQ(send(GFM_ACCEPTTEXT), 1);
  gfSetAcceptTextHook(nullptr);   /* no editor layer: nothing to accept */
  gfWindowState(control)->editor_window = parent;
  EXPECT_EQ(send(GFM_ACCEPTTEXT), -1);
  gfWindowState(control)->editor_window = nullptr;
}

TEST_F(WindowTest, ClickedButtonNameIsCutToTheBuffer) {
  ASSERT_NE(create(), nullptr);
  GFWindowState* state = gfWindowState(control);
  GFObject button{};
  button.name = (WCHAR*)u"b_save";
  state->clicked_button = &button;
  state->clicked_button_row = 4;
  struct Case {
    WPARAM size;
    const char* text;
  };
  for (const Case& c : {Case{0, "untouched"}, Case{1, ""}, Case{4, "b_s"}, Case{32, "b_save"}}) {
    WCHAR buffer[32];
    lstrcpyW(buffer, u"untouched");
    EXPECT_EQ(send(GFM_GETCLICKEDBUTTON, c.size, (LPARAM)buffer), 5);
    EXPECT_EQ(narrow(buffer), c.text) << c.size;
  }
  state->clicked_button = nullptr;
}

TEST_F(WindowTest, HandlesAndCodePointersAreTakenOnlyFromInsideAndOnlyWhenLive) {
  ASSERT_NE(create(), nullptr);
  /* The event callback: ignored through the window system, installed by gfSendMessage. */
  static int calls;
  calls = 0;
  GFEventCallback callback{[](GFControl*, int, const GFEventArgs*, void*) -> intptr_t {
                             calls++;
                             return 0;
                           },
                           nullptr};
  gfRegisterEventCallback(&callback);
  /* The fixture's hook stands aside; the parent does not answer WM_COMMAND, so the
   * callback is seen in callback-style delivery only: look at what was installed. */
  send(GFM_SETEVENTCALLBACK, 0, (LPARAM)&callback);
  EXPECT_EQ(gfControlState(control)->callback, nullptr);
  gfSendMessage(window, GFM_SETEVENTCALLBACK, 0, (LPARAM)&callback);
  EXPECT_EQ(gfControlState(control)->callback, callback.hook);
  /* A receiver record that is not registered (gone, or never one) is not read. */
  gfUnregisterEventCallback(&callback);
  GFEventCallback stranger = callback;
  gfSendMessage(window, GFM_SETEVENTCALLBACK, 0, 0);
  gfSendMessage(window, GFM_SETEVENTCALLBACK, 0, (LPARAM)&stranger);
  EXPECT_EQ(gfControlState(control)->callback, nullptr);
  EXPECT_EQ(calls, 0);

  /* The metrics font: only a live font. */
  int16_t height = control->char_height;
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  gfSendMessage(window, GFM_SETMETRICSFONT, 0, (LPARAM)brush);
  EXPECT_EQ(control->char_height, height);
  LOGFONTW big{};
  big.lfHeight = -40;
  lstrcpyW(big.lfFaceName, u"Arial");
  HFONT font = CreateFontIndirectW(&big);
  send(GFM_SETMETRICSFONT, 0, (LPARAM)font);
  EXPECT_EQ(control->char_height, height);
  gfSendMessage(window, GFM_SETMETRICSFONT, 0, (LPARAM)font);
  EXPECT_GT(control->char_height, 40);
  DeleteObject(font);

  /* The row focus bitmap (wParam): a live bitmap from inside, which the caller keeps. */
  EXPECT_EQ(gfSendMessage(window, GFM_SETROWFOCUSINDICATOR, (WPARAM)brush, 0), -5);
  HBITMAP bitmap = CreateBitmap(8, 8, 1, 32, nullptr);
  EXPECT_EQ(send(GFM_SETROWFOCUSINDICATOR, (WPARAM)bitmap, 0), -1);
  EXPECT_EQ(gfSendMessage(window, GFM_SETROWFOCUSINDICATOR, (WPARAM)bitmap, 0), 1);
  EXPECT_EQ(gfWindowState(control)->row_focus_bitmap, bitmap);
  EXPECT_EQ(send(GFM_SETROWFOCUSINDICATOR, 0, 0), 1);   /* off: the bitmap stays the caller's */
  EXPECT_EQ(GetObjectType(bitmap), (DWORD)OBJ_BITMAP);
  DeleteObject(bitmap);
  DeleteObject(brush);
}

TEST_F(WindowTest, AFailingHandlerAnswersMinusOneAndTheNextMessageRuns) {
  ASSERT_NE(create(), nullptr);
  action = [](int code, const GFEventArgs*) -> intptr_t {
    if (code == GFN_CLICKED) throw GFUnwind{77};
    return 0;
  };
  EXPECT_EQ(send(WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4)), -1);
  action = nullptr;
  EXPECT_EQ(send(GFM_INSERTROW, 0, 0), 1);
  EXPECT_EQ(send(WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4)), 0);
  EXPECT_EQ(of(GFN_CLICKED).size(), 2u);
}

TEST_F(WindowTest, AControlDestroyedInItsOwnEventUnwinds) {
  int windows = qx_live_window_count();   /* the Gridform goes with its cell editor */
  ASSERT_NE(create(), nullptr);
  for (int code : {GFN_CLICKED, GFN_KEYDOWN, GFN_RESIZE}) {
    SCOPED_TRACE(code);
    if (!window) {
      compile(two_columns);
      ASSERT_NE(create(), nullptr);
    }
    HWND target = window;
    action = [code, target](int fired, const GFEventArgs*) -> intptr_t {
      if (fired == code) DestroyWindow(target);
      return 0;
    };
    size_t heaps = vm_live_heaps();
    LRESULT answer = code == GFN_CLICKED  ? send(WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4))
                     : code == GFN_KEYDOWN ? send(WM_KEYDOWN, VK_RETURN, 0)
                                           : send(WM_SIZE, 0, MAKELPARAM(90, 90));
    EXPECT_EQ(answer, -1);                /* the running message ends at once */
    EXPECT_FALSE(IsWindow(target));
    EXPECT_EQ(vm_live_heaps(), heaps - 1);
    EXPECT_EQ(qx_live_window_count(), windows);
    action = nullptr;
    control = nullptr;
    window = nullptr;
  }
}

TEST_F(WindowTest, CallbackModeIgnoresInputButAnswersPrivateMessages) {
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE | GF_WS_CALLBACK), nullptr);
  EXPECT_NE(control->flags_b & GF_FB_CALLBACK, 0u);
  events.clear();
  send(WM_LBUTTONDOWN, 0, MAKELPARAM(3, 4));
  send(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(send(GFM_INSERTROW, 0, 0), 1);
  MoveWindow(window, 0, 0, 80, 80, TRUE);
  EXPECT_EQ(of(GFN_RESIZE).size(), 1u);  /* sizing still runs */
}

TEST_F(WindowTest, SystemKeyEventSwallowsTheNextSystemCommandOnce) {
  ASSERT_NE(create(), nullptr);
  LRESULT during = -2;
  action = [&](int code, const GFEventArgs*) -> intptr_t {
    if (code != GFN_SYSKEY) return 0;
    during = gfSendMessage(window, GFM_GETLASTSYSCHAR, 0, 0);
    return 1;
  };
  send(WM_SYSCHAR, u'x', 0);
  EXPECT_EQ(during, u'x');
  EXPECT_EQ(send(GFM_GETLASTSYSCHAR), 0);
  EXPECT_NE(control->state & GF_ST_SWALLOW_SYSCOMMAND, 0u);
  send(WM_SYSCOMMAND, 0xF100, 0);
  EXPECT_EQ(control->state & GF_ST_SWALLOW_SYSCOMMAND, 0u);
  /* An event that answers 0 leaves the next command alone. */
  action = nullptr;
  send(WM_SYSCHAR, u'y', 0);
  EXPECT_EQ(control->state & GF_ST_SWALLOW_SYSCOMMAND, 0u);
  EXPECT_EQ(of(GFN_SYSKEY).size(), 2u);
}

}  // namespace

TEST_F(WindowTest, SortAndFilterMessagesOrderTheRows) {
  ASSERT_NE(create(), nullptr);
  for (int32_t id = 1; id <= 3; id++) {
    send(GFM_INSERTROW);
    auto* value = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
    *value = id;
    ASSERT_EQ(gfRowChangeValue(control, id - 1, 1, value), 0);
  }
  auto id_at = [&](int32_t row) {
    GFRow* r = control->table->buffers[GF_PRIMARY].rows[row];
    return *(int32_t*)gfItemGet(control->heap, control->table, 1, &r->slots[1]);
  };
  EXPECT_EQ(send(GFM_SORT), 0);                             /* no criteria yet */
  EXPECT_EQ(send(GFM_SETSORT, 0, (LPARAM)u"id D"), 1);
  EXPECT_EQ(send(GFM_SETSORT, 0, 0), -1);
  EXPECT_EQ(send(GFM_SORT), 1);
  EXPECT_EQ(id_at(0), 3);
  EXPECT_EQ(id_at(2), 1);
  EXPECT_EQ(send(GFM_SETFILTER, 0, (LPARAM)u"id > 1"), 0);
  EXPECT_EQ(send(GFM_FILTER), 1);
  EXPECT_EQ(send(GFM_FILTEREDCOUNT), 1);
  EXPECT_EQ(send(GFM_ROWCOUNT), 2);
  EXPECT_EQ(send(GFM_SETFILTER, 0, (LPARAM)u""), 0);
  EXPECT_EQ(send(GFM_FILTER), 0);
  EXPECT_EQ(id_at(2), 1);                                   /* returned rows sorted in */
}
