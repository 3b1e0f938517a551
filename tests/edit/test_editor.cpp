/* test_editor.cpp - the cell editor: slots shared by columns with the same options, the
 * editor laid exactly over a clicked cell with the item's text, typing then moving stores
 * the value, Escape restores the text, Enter and Up by the cell's height and caret, the
 * editor of a cell scrolled away, re-creation keeping the typed text, the display-only
 * static window, the editors' texts read back, the pending edit accepted before the rows
 * change, before a click moves the cell and before Modify takes its column away, and
 * GETTEXT reading the editor. */
#include "data/query.h"
#include "edit/editor.h"
#include "expr/expr.h"
#include "view/window_fixture.h"

namespace {

/* Four columns in pixels: n and s edit alike (selecting the whole text on entry); c has a
 * background of its own; m is a tall cell that puts the caret at the start instead. */
const char16_t* const four_columns =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"detail(height=48)\n"
    u"table(column=(type=long name=n dbname=\"n\")\n"
    u" column=(type=char(20) name=s dbname=\"s\")\n"
    u" column=(type=char(20) name=c dbname=\"c\" values=\"Alpha\tA/Beta\tB/None\tnull!/\")\n"
    u" column=(type=char(40) name=m dbname=\"m\")\n"
    u" retrieve=\"SELECT n, s, c, m FROM t\")\n"
    u"column(band=detail id=1 name=n x=\"2\" y=\"2\" width=\"40\" height=\"18\" tabsequence=10 "
    u"font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=2 name=s x=\"46\" y=\"2\" width=\"60\" height=\"18\" tabsequence=20 "
    u"font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=3 name=c x=\"110\" y=\"2\" width=\"40\" height=\"18\" tabsequence=30 "
    u"background.mode=\"0\" background.color=\"255\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=4 name=m x=\"154\" y=\"2\" width=\"80\" height=\"44\" tabsequence=40 "
    u"edit.autoselect=no criteria.override_edit=yes font.face=\"Arial\" font.height=\"-8\")\n";

struct EditorTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(four_columns);
  }
  /* rows rows with n = row, s = "s<row>", m = "m<row>" (1-based), then the window. */
  void open(int rows, int height = 150) {
    for (int r = 0; r < rows; r++) {
      ASSERT_EQ(gfInsertRowAt(control, 0), r + 1);   /* appended */
      auto* n = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
      *n = r + 1;
      ASSERT_EQ(gfRowChangeValue(control, r, 1, n), 0);
      std::u16string s = u"s" + widen(std::to_string(r + 1)), m = u"m" + widen(std::to_string(r + 1));
      ASSERT_EQ(gfRowChangeValue(control, r, 2, vm_mem_strdup(control->heap, s.c_str(), 0)), 0);
      ASSERT_EQ(gfRowChangeValue(control, r, 4, vm_mem_strdup(control->heap, m.c_str(), 0)), 0);
    }
    ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, 240, height), nullptr);
  }
  /* A fresh control and window with rows rows, for each case of a table. */
  void reopen(int rows) {
    if (window) DestroyWindow(window);    /* the window frees its control */
    else gfFree(control);
    window = nullptr;
    events.clear();
    answers.clear();
    compile(four_columns);
    open(rows);
  }
  GFColumnObject* object(int column) { return (GFColumnObject*)control->table->columns[column].object; }
  GFEditorSlot* slot(int column) { return gfEditorSlotAt(control, object(column)->editor_slot); }
  /* Clicks the middle of a column's cell in a row (0-based) and lets the window paint. */
  void click(int column, int32_t row) { click_cell(column - 1, row); }
  std::string item(int32_t row, int column) {
    WCHAR* text = gfItemValueText(control, row, object(column));
    std::string out = narrow(text);
    vm_mem_free(control->heap, text);
    return out;
  }
  static std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }
};

TEST_F(EditorTest, ColumnsWithTheSameOptionsShareOneEditor) {
  open(2);
  ASSERT_NE(slot(1), nullptr);
  EXPECT_EQ(slot(1), slot(2));            /* n and s: same style and background */
  EXPECT_EQ(slot(1)->refs, 2);
  EXPECT_NE(slot(3), slot(1));            /* c: another background */
  EXPECT_NE(slot(4), slot(1));            /* m: no autoselect */
  EXPECT_NE(slot(3)->editor, slot(4)->editor);
  WCHAR name[16];
  GetClassNameW(slot(3)->editor, name, 16);
  EXPECT_EQ(narrow(name), "edit");
  EXPECT_EQ(GetDlgCtrlID(slot(1)->editor), object(1)->editor_slot + 10);
  EXPECT_EQ((intptr_t)vm_get_prop(slot(4)->editor, GF_PROP_NAME), object(4)->editor_slot);
  EXPECT_EQ(GetParent(slot(1)->editor), window);
}

TEST_F(EditorTest, AClickedCellGetsTheEditorExactlyOverItWithTheItemText) {
  open(3);
  click(2, 1);
  HWND e = editor();
  ASSERT_EQ(e, slot(2)->editor);
  EXPECT_TRUE(IsWindowVisible(e));
  GFRect cell;
  ASSERT_TRUE(gfItemRect(control, &cell, 1, 1, 1));
  RECT placed;
  GetWindowRect(e, &placed);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  EXPECT_EQ(placed.left - origin.x, cell.left);
  EXPECT_EQ(placed.top - origin.y, cell.top);
  EXPECT_EQ(placed.right - placed.left, cell.right - cell.left);
  EXPECT_EQ(placed.bottom - placed.top, cell.bottom - cell.top);
  EXPECT_EQ(text_of(e), "s2");
  EXPECT_EQ(control->table->current_row, 1);
  EXPECT_EQ(GetFocus(), e);
  /* a column of the same slot in another row: the same window, moved and reloaded */
  click(1, 2);
  EXPECT_EQ(editor(), e);
  EXPECT_EQ(text_of(e), "3");
}

TEST_F(EditorTest, TypingThenMovingStoresTheValueAndEscapeRestoresTheText) {
  open(3);
  click(2, 0);
  HWND e = editor();
  events.clear();
  type_into(e, u"X");                     /* the whole text was selected */
  EXPECT_NE(control->state & GF_ST_EDIT_CHANGED, 0u);
  EXPECT_EQ(of(GFN_EDITCHANGED).size(), 1u);
  SendMessageW(e, WM_KEYDOWN, VK_TAB, 1); /* Tab goes to the Gridform: the next column */
  EXPECT_EQ(item(0, 2), "X");
  std::vector<Event> changed = of(GFN_ITEMCHANGED);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0].w[0], 1);
  EXPECT_EQ(changed[0].w[1], (intptr_t)object(2));
  EXPECT_EQ(control->table->current_column, 2);
  std::vector<Event> focus = of(GFN_ITEMFOCUSCHANGED);
  ASSERT_EQ(focus.size(), 1u);
  EXPECT_EQ(focus[0].w[0], 1);
  EXPECT_EQ(focus[0].w[1], (intptr_t)object(3));

  click(4, 1);                            /* no autoselect: the caret at the start */
  e = editor();
  type_into(e, u"gone");
  EXPECT_EQ(text_of(e), "gonem2");
  SendMessageW(e, WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_EQ(text_of(e), "m2");
  EXPECT_EQ(control->state & GF_ST_EDIT_CHANGED, 0u);
  type_into(e, u"9");                     /* the caret after the restored text, as an edit's */
  EXPECT_EQ(text_of(e), "m29");
  SendMessageW(e, WM_KEYDOWN, VK_ESCAPE, 1);
  SendMessageW(e, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(item(1, 4), "m2");            /* nothing was stored */
  click(2, 0);                            /* autoselect: the restored text is selected whole */
  e = editor();
  type_into(e, u"Y");
  SendMessageW(e, WM_KEYDOWN, VK_ESCAPE, 1);
  type_into(e, u"Z");
  EXPECT_EQ(text_of(e), "Z");
}

TEST_F(EditorTest, EnterAndUpStayInATallCellAndMoveOnFromAOneLineCell) {
  open(3);
  click(2, 1);
  SendMessageW(editor(), WM_KEYDOWN, VK_RETURN, 1);   /* one line: the next row */
  EXPECT_EQ(control->table->current_row, 2);
  click(4, 1);
  HWND e = editor();
  ASSERT_EQ(gfEditorAcceptsEnter(control), 1);        /* 44 pixels hold two lines of -8 */
  SendMessageW(e, WM_KEYDOWN, VK_END, 1);
  SendMessageW(e, WM_KEYDOWN, VK_RETURN, 1);
  SendMessageW(e, WM_CHAR, u'\r', 1);
  type_into(e, u"b");
  EXPECT_EQ(control->table->current_row, 1);
  EXPECT_EQ(SendMessageW(e, EM_GETLINECOUNT, 0, 0), 2);
  SendMessageW(e, WM_KEYDOWN, VK_UP, 1);    /* second line: the caret moves up */
  EXPECT_EQ(control->table->current_row, 1);
  SendMessageW(e, WM_KEYDOWN, VK_UP, 1);    /* first line: the previous row */
  EXPECT_EQ(control->table->current_row, 0);
  EXPECT_EQ(item(1, 4), "m2\r\nb");
}

/* The script sees the editor's keys without stopping them; the keypad decimal key types the
 * regional separator; mouse buttons reach the control at its own coordinates. */
TEST_F(EditorTest, TheEditorHandsKeysAndButtonsToTheGridform) {
  open(2);
  click(2, 0);
  HWND e = editor();
  answers[GFN_KEYDOWN] = 1;
  events.clear();
  SendMessageW(e, WM_KEYDOWN, 'A', 1);
  SendMessageW(e, WM_CHAR, u'a', 1);
  ASSERT_EQ(of(GFN_KEYDOWN).size(), 1u);
  EXPECT_EQ(of(GFN_KEYDOWN)[0].w[0], 'A');
  EXPECT_EQ(text_of(e), "a");             /* the key still reached the editor */
  gfWindowState(control)->decimal = u',';
  SendMessageW(e, WM_KEYDOWN, VK_DECIMAL, 1);
  EXPECT_EQ(text_of(e), "a,");
  RECT placed;
  GetWindowRect(e, &placed);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  SendMessageW(e, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(2, 3));
  std::vector<Event> down = of(GFN_RBUTTONDOWN);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].w[0], placed.left - origin.x + 2);
  EXPECT_EQ(down[0].w[1], placed.top - origin.y + 3);
}

/* A script that destroys the control from an event of the editor's keys unwinds to the
 * editor's procedure: nothing is left alive. */
TEST_F(EditorTest, AControlDestroyedInAnEditorKeyEventUnwinds) {
  open(2);
  click(2, 0);
  HWND e = editor(), target = window;
  action = [target](int code, const GFEventArgs*) -> intptr_t {
    if (code == GFN_KEYDOWN) DestroyWindow(target);
    return 0;
  };
  EXPECT_EQ(SendMessageW(e, WM_KEYDOWN, 'A', 1), 0);
  EXPECT_FALSE(IsWindow(target));
  EXPECT_FALSE(IsWindow(e));
  action = nullptr;
  control = nullptr;
  window = nullptr;
}

TEST_F(EditorTest, AnEditorScrolledOutOfViewHidesAndComesBack) {
  open(30, 100);
  click(2, 0);
  HWND e = editor();
  ASSERT_TRUE(IsWindowVisible(e));
  send(WM_VSCROLL, SB_PAGEDOWN, 0);
  UpdateWindow(window);
  EXPECT_FALSE(IsWindowVisible(e));
  EXPECT_NE(control->state & GF_ST_EDITOR_HIDDEN, 0u);
  send(WM_VSCROLL, SB_TOP, 0);
  UpdateWindow(window);
  EXPECT_TRUE(IsWindowVisible(e));
  EXPECT_EQ(text_of(e), "s1");
}

TEST_F(EditorTest, ReCreationKeepsTheTypedText) {
  open(2);
  click(4, 0);
  type_into(editor(), u"typed");
  HWND before = editor();
  gfEditorCreate(control, object(4), 1);  /* its slot was its own: a new window */
  gfEditorSyncSlot(control);
  ASSERT_NE(editor(), nullptr);
  EXPECT_FALSE(IsWindow(before));
  EXPECT_EQ(text_of(editor()), "typedm1");
  EXPECT_EQ(slot(4)->refs, 1);
}

TEST_F(EditorTest, TextsReadBackAsTheStyleSays) {
  open(1);
  click(2, 0);
  SetWindowTextW(editor(), u"");
  WCHAR* text = gfEditorGetText(control);
  ASSERT_NE(text, nullptr);               /* an empty text without nilisnull */
  EXPECT_EQ(narrow(text), "");
  vm_mem_free(control->heap, text);
  slot(2)->edit_style |= 0x100000u;       /* nilisnull: none */
  EXPECT_EQ(gfEditorGetText(control), nullptr);
  EXPECT_EQ(gfEditorTextLength(control), 0);
  click(3, 0);                            /* a null item whose values name "null!" */
  EXPECT_EQ(text_of(editor()), "None");
}

/* A drop-down list that takes no typing edits through the display-only static window, which
 * shows the item's text and gives it back. */
TEST_F(EditorTest, ADropDownWithoutTypingShowsTheStaticWindow) {
  gfFree(control);
  compile(u"release 9;\n"
          u"gridform(units=1)\n"
          u"detail(height=24)\n"
          u"table(column=(type=char(10) name=k dbname=\"k\" values=\"Kiwi\tK/\"))\n"
          u"column(band=detail id=1 name=k x=\"2\" y=\"2\" width=\"80\" height=\"18\" "
          u"tabsequence=10 ddlb.allowedit=no)\n");
  ASSERT_EQ(gfInsertRowAt(control, 0), 1);
  ASSERT_EQ(gfRowChangeValue(control, 0, 1, vm_mem_strdup(control->heap, u"K", 0)), 0);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE, 240, 100), nullptr);
  GFColumnObject* k = (GFColumnObject*)control->table->columns[1].object;
  GFEditorSlot* s = gfEditorSlotAt(control, k->editor_slot);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->editor, nullptr);
  WCHAR name[16];
  GetClassNameW(s->editor, name, 16);
  EXPECT_EQ(narrow(name), "sxgfst25");
  click(1, 0);
  EXPECT_EQ(editor(), s->editor);
  EXPECT_TRUE(IsWindowVisible(s->editor));
  EXPECT_EQ(text_of(s->editor), "Kiwi");        /* the display value; K is stored */
  WCHAR* text = gfEditorGetText(control);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(narrow(text), "K");
  vm_mem_free(control->heap, text);
}

TEST_F(EditorTest, TheStaticWindowCopiesWithinTheBufferAndAnswersTheCount) {
  open(1);
  HWND s = vm_create_window(GF_CLASS_STATIC, u"", WS_CHILD, 0, 0, 50, 20, window, nullptr, nullptr, control);
  ASSERT_NE(s, nullptr);
  SetWindowTextW(s, u"abc");
  WCHAR buffer[8] = {u'x', u'x', u'x', 0};
  EXPECT_EQ(SendMessageW(s, WM_GETTEXT, 1, (LPARAM)buffer), 0);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(SendMessageW(s, WM_GETTEXT, 3, (LPARAM)buffer), 2);
  EXPECT_EQ(narrow(buffer), "ab");
  EXPECT_EQ(SendMessageW(s, WM_GETTEXTLENGTH, 0, 0), 3);
  DestroyWindow(s);
}

/* Sort, Filter, row moves and InsertRow accept the pending edit first; a rejected edit
 * stops Sort, Filter and the move with the rows as they were. */
TEST_F(EditorTest, RowChangesAcceptThePendingEditFirst) {
  open(3);
  ASSERT_EQ(send(GFM_SETSORT, 0, (LPARAM)u"n D"), 1);
  click(1, 0);
  type_into(editor(), u"abc");            /* no long: rejected */
  qx_message_box_reset();
  EXPECT_EQ(send(GFM_SORT), -1);
  EXPECT_EQ(qx_message_box_count(), 1);
  EXPECT_EQ(item(0, 1), "1");             /* not sorted */
  ASSERT_EQ(gfSetFilterExpression(control, u"n > 1"), 0);
  EXPECT_EQ(gfFilterApply(control, 1, 1), -1);
  EXPECT_EQ(gfRowCount(control), 3);
  EXPECT_EQ(gfRowsMoveOf(control, 1, 1, GF_PRIMARY, control, 4, GF_PRIMARY, 1), -5);
  EXPECT_EQ(item(0, 1), "1");

  SetWindowTextW(editor(), u"7");         /* now the edit is taken, then the rows sort */
  EXPECT_EQ(send(GFM_SORT), 1);
  EXPECT_EQ(item(0, 1), "7");
  EXPECT_EQ(item(1, 1), "3");
  EXPECT_EQ(control->table->current_row, 0);
  EXPECT_EQ(text_of(editor()), "7");      /* the editor shows the cell that is current now */

  click(2, 1);
  type_into(editor(), u"new");
  EXPECT_EQ(send(GFM_INSERTROW, 0, 0), 4);
  EXPECT_EQ(item(1, 2), "new");
  gfEditorPlace(control, 3, 1, 0);        /* the last row goes: the editor moves up a row */
  EXPECT_EQ(send(GFM_DELETEROW, 0, 4), 1);
  EXPECT_EQ(control->table->current_row, 2);
  EXPECT_EQ(text_of(editor()), item(2, 2));
}

/* A click on another cell accepts the typed text as the keys do: a refused text keeps the
 * current cell and the text in the editor (also when the item-error answer 1 refuses it
 * silently), and a text that passes then lets the next click move; the answer 3 drops the
 * text and the click moves. */
TEST_F(EditorTest, AClickAcceptsTheTypedTextBeforeTheCellMoves) {
  struct Case {
    intptr_t answer;                      /* of the item-error event */
    int boxes;                            /* message boxes shown */
    bool moves;
  } const cases[] = {{0, 1, false}, {1, 0, false}, {3, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    reopen(2);
    click(1, 0);
    type_into(editor(), u"abc");          /* no long: refused */
    answers[GFN_ITEMERROR] = c.answer;
    qx_message_box_reset();
    events.clear();
    click(2, 1);
    EXPECT_EQ(of(GFN_ITEMERROR).size(), 1u);
    EXPECT_EQ(qx_message_box_count(), c.boxes);
    EXPECT_EQ(item(0, 1), "1");
    if (c.moves) {
      EXPECT_EQ(control->table->current_row, 1);
      EXPECT_EQ(control->table->current_column, 1);
      EXPECT_EQ(text_of(editor()), "s2");
      continue;
    }
    EXPECT_TRUE(of(GFN_ROWFOCUSCHANGING).empty());
    EXPECT_EQ(control->table->current_row, 0);
    EXPECT_EQ(control->table->current_column, 0);
    EXPECT_EQ(text_of(editor()), "abc");
    EXPECT_EQ(GetFocus(), editor());
    SetWindowTextW(editor(), u"5");
    click(2, 1);
    EXPECT_EQ(item(0, 1), "5");
    EXPECT_EQ(control->table->current_row, 1);
    EXPECT_EQ(text_of(editor()), "s2");
  }
}

/* Modify through the C interface while a text is typed in row 0 (n 1, s "s1"): taking the
 * edited column out of the tab order accepts the text in that column first (a text it
 * refuses is dropped), destroying its object does too, destroying the column drops it; the
 * editor then shows the first cell of the order. A change of the order elsewhere leaves the
 * current cell and the text on their column. */
TEST_F(EditorTest, ModifyKeepsTheTypedTextInItsOwnColumn) {
  struct Case {
    int column;                           /* the cell typed into */
    const char16_t* typed;
    const char16_t* statement;
    const char* row;                      /* row 0's n|s|c|m afterwards, once accepted */
    const char* current;                  /* the current column afterwards, and its editor */
    const char* shown;
    size_t errors;                        /* item-error events */
  } const cases[] = {
      {2, u"new", u"s.tabsequence=0", "1|new|(null)|m1", "n", "1", 0},
      {2, u"new", u"destroy s", "1|new|(null)|m1", "n", "1", 0},
      {2, u"new", u"destroy column s", "1|gone|(null)|m1", "n", "1", 0},
      {1, u"abc", u"n.tabsequence=0", "1|s1|(null)|m1", "s", "s1", 1},   /* no long: dropped */
      {2, u"new", u"n.tabsequence=0", "1|new|(null)|m1", "s", "new", 0},
      {2, u"new", u"m.tabsequence=5", "1|new|(null)|m1", "s", "new", 0},
      {4, u"new", u"m.tabsequence=0", "1|s1|(null)|newm1", "n", "1", 0},   /* an editor of its own */
  };
  auto row = [&] {
    std::string out;
    for (int16_t column = 1; column <= 4; column++) {
      WCHAR text[32] = {0};
      int rc = gfGetItemString(window, 1, column, text, 32, GF_PRIMARY, 0);
      if (control->table->columns[column].flags & GF_COL_UNBOUND) rc = 0, lstrcpyW(text, u"gone");
      out += (column > 1 ? "|" : "") + (rc == -6 ? "(null)" : rc < 0 ? std::to_string(rc) : narrow(text));
    }
    return out;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.statement));
    reopen(2);
    click(c.column, 0);
    type_into(editor(), c.typed);
    WCHAR* error = gfModify(window, c.statement);
    EXPECT_EQ(error, nullptr) << narrow(error);
    gfStgFree(window, error);
    EXPECT_EQ(send(GFM_ACCEPTTEXT), 1);   /* what waits in the editor goes to the current cell */
    EXPECT_EQ(row(), c.row);
    GFObject* current = gfCurrentItemObject(control);
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(narrow(current->name), c.current);
    EXPECT_EQ(control->table->current_row, 0);
    EXPECT_EQ(text_of(editor()), c.shown);
    EXPECT_EQ(of(GFN_ITEMERROR).size(), c.errors);
    GFWindowState* state = gfWindowState(control);
    for (int16_t i = 0; i < state->editor_slot_count; i++) {
      HWND other = state->editor_slots[i].editor;
      EXPECT_TRUE(!other || other == editor() || !IsWindowVisible(other)) << "the editor of slot " << i;
    }
  }
}

/* The accept's events running another Modify stop the statement that asked for the
 * accept: the object it held may be gone. */
TEST_F(EditorTest, AModifyInTheEventsOfItsAcceptStopsTheStatement) {
  open(2);
  click(1, 0);
  type_into(editor(), u"abc");            /* no long: the item-error event */
  bool once = false;
  action = [&](int code, const GFEventArgs*) -> intptr_t {
    if (code != GFN_ITEMERROR || once) return 1;
    once = true;
    WCHAR* inner = gfModify(window, u"destroy n");
    EXPECT_EQ(inner, nullptr);
    return 1;
  };
  WCHAR* error = gfModify(window, u"n.tabsequence=0");
  EXPECT_NE(error, nullptr);
  gfStgFree(window, error);
  EXPECT_EQ(control->table->columns[1].object, nullptr);
  EXPECT_EQ(narrow(gfCurrentItemObject(control)->name), "s");
}

TEST_F(EditorTest, ARowInsertedBeforeTheCurrentOneMovesItDown) {
  open(3);
  click(2, 1);
  ASSERT_EQ(text_of(editor()), "s2");
  EXPECT_EQ(send(GFM_INSERTROW, 0, 1), 1);
  EXPECT_EQ(control->table->current_row, 2) << "the current row is the same row, one further down";
  EXPECT_EQ(send(GFM_INSERTROW, 0, 4), 4);
  EXPECT_EQ(control->table->current_row, 2) << "a row inserted after it moves nothing";
  UpdateWindow(window);
  EXPECT_EQ(text_of(editor()), "s2");
}

TEST_F(EditorTest, TheFirstRowInsertedGetsTheEditor) {
  open(0);
  EXPECT_EQ(editor(), nullptr);
  EXPECT_EQ(send(GFM_INSERTROW, 0, 0), 1);
  EXPECT_EQ(control->table->current_row, 0);
  EXPECT_EQ(editor(), slot(1)->editor);
}

TEST_F(EditorTest, GettextReadsTheEditorOutsideAnAccept) {
  open(2);
  GFAttrValue* expression = gfCompileExpr(control, u"gettext()", GF_ATTR_STRING);
  ASSERT_NE(expression, nullptr);
  GFEvalContext ctx = gfEvalRow(control, 0);
  auto evaluate = [&] {
    WCHAR* text = gfEvalAttrText(&ctx, expression);
    std::string out = text ? narrow(text) : "(null)";
    vm_mem_free(control->heap, text);
    return out;
  };
  click(2, 0);
  type_into(editor(), u"xy");
  EXPECT_EQ(evaluate(), "xy");
  ctx.accepted_text = u"pending";        /* while a rule judges a text: that text */
  ctx.accepting = true;
  EXPECT_EQ(evaluate(), "pending");
  ctx.accepted_text = nullptr;           /* a null text judged: null (read as ""), not the editor's */
  EXPECT_EQ(evaluate(), "");
  ctx.accepting = false;
  EXPECT_EQ(evaluate(), "xy");
  gfExprFree(control, expression);
}

TEST_F(EditorTest, TheEditorTakesTheCellsColours) {
  open(2);
  click(3, 0);                            /* c: a red background */
  HWND e = editor();
  ASSERT_TRUE(IsWindowVisible(e));
  GFRect cell;
  ASSERT_TRUE(gfItemRect(control, &cell, 0, 2, 1));
  EXPECT_EQ(qx_window_pixel(window, cell.right - 3, cell.top + 3), RGB(255, 0, 0));
  click(2, 0);                            /* s: the control's background */
  ASSERT_TRUE(gfItemRect(control, &cell, 0, 1, 1));
  EXPECT_EQ(qx_window_pixel(window, cell.right - 3, cell.top + 3), gfBackgroundColor(control));
}

/* In query mode a cell edits criteria: through its own editor, or through the criteria
 * edit (id 9) when its column says criteria.override. */
TEST_F(EditorTest, QueryModeCellsEditCriteria) {
  open(2);
  click(2, 1);
  /* a switch with redraw lays the rows out and makes the first cell of column 1 current */
  ASSERT_EQ(gfToggleQueryMode(control, 1), 1);
  EXPECT_EQ(control->table->current_row, 0);
  EXPECT_EQ(control->table->current_column, 0);
  EXPECT_EQ(editor(), slot(1)->editor);
  click(2, 0);
  EXPECT_EQ(editor(), slot(2)->editor);
  type_into(editor(), u"B%");
  SendMessageW(editor(), WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(narrow(gfQueryRowText(control, 0, 2)), "B%");
  click(4, 1);
  HWND criteria = editor();
  ASSERT_NE(criteria, nullptr);
  EXPECT_EQ(GetDlgCtrlID(criteria), 9);
  EXPECT_TRUE(IsWindowVisible(criteria));
  type_into(criteria, u"> 'k'");
  /* leaving from a criteria cell takes the typed criteria and puts the column's own
   * editor back on the first data cell */
  ASSERT_EQ(gfToggleQueryMode(control, 1), 1);
  EXPECT_EQ(gfRowCount(control), 2);
  EXPECT_FALSE(IsWindowVisible(criteria));
  EXPECT_EQ(editor(), slot(1)->editor);
  EXPECT_EQ(text_of(editor()), "1");      /* the data row's editor again */
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  EXPECT_EQ(narrow(gfQueryRowText(control, 1, 4)), "> 'k'");
}

/* Labels two across: the replica of the second cell of a line edits the line's second row. */
TEST_F(WindowTest, AnNupReplicaEditsTheRowOfItsCell) {
  gfFree(control);
  compile(u"release 9;\n"
          u"gridform(units=1 processing=2 label.width=100 label.height=30 label.rows=1 label.columns=2)\n"
          u"detail(height=30)\n"
          u"table(column=(type=char(10) name=s dbname=\"s\") retrieve=\"SELECT s FROM t\")\n"
          u"column(band=detail id=1 name=s x=\"2\" y=\"2\" width=\"80\" height=\"18\" tabsequence=10 "
          u"font.face=\"Arial\" font.height=\"-8\")\n");
  for (int r = 0; r < 2; r++) {
    ASSERT_EQ(gfInsertRowAt(control, 0), r + 1);
    ASSERT_EQ(gfRowChangeValue(control, r, 1, vm_mem_strdup(control->heap, r ? u"second" : u"first", 0)), 0);
  }
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE, 235, 100), nullptr);
  int second = -1;                        /* the tab index of the replica of row offset 1 */
  for (int i = 0; GFObject* o = gfTabItemAt(control, i); i++)
    if (((GFColumnObject*)o)->row_in_detail == 1) second = i;
  ASSERT_GE(second, 0);
  gfEditorPlace(control, 0, second, 0);
  EXPECT_EQ(gfCurrentItemRow(control), 1);
  WCHAR* text = gfCurrentItemText(control);
  EXPECT_EQ(narrow(text), "second");
  vm_mem_free(control->heap, text);
  control->state |= GF_ST_EDIT_CHANGED;
  ASSERT_EQ(gfAcceptItemText(control, vm_mem_strdup(control->heap, u"changed", 0)), 1);
  auto item = [&](int32_t row) {
    WCHAR* t = gfItemValueText(control, row, (GFColumnObject*)control->table->columns[1].object);
    std::string out = narrow(t);
    vm_mem_free(control->heap, t);
    return out;
  };
  EXPECT_EQ(item(1), "changed");
  EXPECT_EQ(item(0), "first");
}

}  // namespace
