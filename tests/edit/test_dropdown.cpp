/* test_dropdown.cpp - the edit styles that choose: the drop-down list window's messages
 * (type-ahead by character and prefix, exact find, the current text bounded by its buffer,
 * sorting, emptying), the drop-down list editor (filled from the code table, opened below
 * the cell or above it near the bottom of the screen, F4 toggling it, a pick storing the
 * data value, "null!" storing null), a check box cycling its values on clicks and radio
 * buttons chosen by click and by the keyboard's steps, Space, the arrows and mnemonics
 * reaching both from the keyboard, a drop-down closing when the focus leaves, and query
 * mode's criteria cells painting as text. */
#include <string>

#include "data/data.h"
#include "data/query.h"
#include "edit/editor.h"
#include "view/painters.h"
#include "view/window_fixture.h"

namespace {

// Each entry in values is a display text, a tab and the data value, closed by a slash: Alpha is
// shown and A is stored. An ampersand marks the mnemonic, so T&hree answers to h. Three radio
// columns put all three buttons in one row, which the arrow key and click tests rely on. The
// retrieve statement is there for query mode.
const char16_t* const choosing =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"detail(height=24)\n"
    u"table(column=(type=char(10) name=d dbname=\"d\" values=\"Alpha\tA/Beta\tB/None\tnull!/\")\n"
    u" column=(type=char(10) name=c dbname=\"c\")\n"
    u" column=(type=char(10) name=r dbname=\"r\" values=\"&One\t1/&Two\t2/T&hree\t3/\")\n"
    u" retrieve=\"SELECT d, c, r FROM t\")\n"
    u"column(band=detail id=1 name=d x=\"2\" y=\"2\" width=\"60\" height=\"18\" tabsequence=10 "
    u"ddlb.limit=0 font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=2 name=c x=\"66\" y=\"2\" width=\"40\" height=\"18\" tabsequence=20 "
    u"checkbox.text=\"&Check\" checkbox.on=\"Y\" checkbox.off=\"N\" checkbox.other=\"?\" "
    u"font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=3 name=r x=\"110\" y=\"2\" width=\"120\" height=\"18\" tabsequence=30 "
    u"radiobuttons.columns=3 font.face=\"Arial\" font.height=\"-8\")\n";

struct ChoiceTest : WindowTest {
  // The fixture's own control is replaced, but no window is made yet, so a test can still change
  // the column objects before it calls open.
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(choosing);
  }
  // The row is inserted first, so the window has a cell to click from the start; its items are
  // null until a test stores something. The width of 235 takes in the last column, which ends at
  // 230, and y moves the window down the screen for the test of the list's placement.
  void open(int y = 5) {
    ASSERT_EQ(gfInsertRowAt(control, 0), 1);
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 5, y, 235, 30, parent,
                            (HMENU)(uintptr_t)7, nullptr, control);
    ASSERT_NE(window, nullptr);
    SetFocus(window);
    UpdateWindow(window);
  }
  // Columns count from 1 here, in slot, click and item, as in the table's own array; gfItemRect
  // and current_column count from 0.
  GFColumnObject* object(int column) { return (GFColumnObject*)control->table->columns[column].object; }
  GFEditorSlot* slot(int column) { return gfEditorSlotAt(control, object(column)->editor_slot); }
  void click_at(int x, int y) {
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    send(WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    UpdateWindow(window);
  }
  // The click lands in the middle of the cell. For the radio column that is the second of three
  // buttons, so click(3) chooses "2".
  void click(int column) {
    GFRect r;
    ASSERT_TRUE(gfItemRect(control, &r, 0, column - 1, 1));
    click_at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  std::string item(int column) {
    const GFItemSlot& s = control->table->buffers[GF_PRIMARY].rows[0]->slots[column];
    // Null is told from the slot before any text is asked for, so a null item cannot be mistaken
    // for an empty one.
    if (s.kind() == GF_SLOT_NULL) return "(null)";
    WCHAR* text = gfItemValueText(control, 0, object(column));
    std::string out = narrow(text);
    // The text belongs to the control's heap and is freed here, after narrow has made its own
    // copy.
    vm_mem_free(control->heap, text);
    return out;
  }
};

TEST_F(ChoiceTest, ListWindowFindsSelectsAndCopiesWithinItsBuffer) {
  open();
  // This list stands apart from the columns' editors, so its messages are tested without a cell
  // behind them, and the test destroys it itself.
  HWND list = vm_create_window(GF_CLASS_LISTBOX, nullptr, 0x80800001u, 0, 0, 100, 60, window, nullptr,
                               nullptr, control);
  ASSERT_NE(list, nullptr);
  for (const char16_t* item : {u"banana", u"apple", u"Avocado"})
    SendMessageW(list, GFLBM_ADDSTRING, 0, (LPARAM)item);
  // The order ignores case: by character code the capital A of Avocado would come before apple.
  SendMessageW(list, GFLBM_SORT, 0, 0);                   /* apple, Avocado, banana */
  EXPECT_EQ(SendMessageW(list, GFLBM_FINDEXACT, (WPARAM)-1, (LPARAM)u"banana"), 2);
  EXPECT_EQ(SendMessageW(list, GFLBM_FINDEXACT, (WPARAM)-1, (LPARAM)u""), -1);
  SendMessageW(list, GFLBM_SETCURSEL, 0, 0);
  // The search begins after the selected row: from apple at 0 it finds Avocado at 1, and from 1 it
  // passes banana and comes round to 0.
  EXPECT_EQ(SendMessageW(list, GFLBM_FINDNEXTCHAR, u'a', 0), 1);   /* case folded */
  SendMessageW(list, GFLBM_SETCURSEL, 1, 0);
  EXPECT_EQ(SendMessageW(list, GFLBM_FINDNEXTCHAR, u'a', 0), 0);   /* wraps */
  // The row that begins with the text is returned even when the text is only part of it, but the
  // selection is then cleared; only the whole text selects the row.
  EXPECT_EQ(SendMessageW(list, GFLBM_SELECTPREFIX, 0, (LPARAM)u"app"), 0);
  EXPECT_EQ(SendMessageW(list, GFLBM_GETCURSEL, 0, 0), -1);        /* a proper prefix selects nothing */
  EXPECT_EQ(SendMessageW(list, GFLBM_SELECTPREFIX, 0, (LPARAM)u"apple"), 0);
  EXPECT_EQ(SendMessageW(list, GFLBM_GETCURSEL, 0, 0), 0);
  WCHAR small[3];
  // The result is the full length of apple, 5, while the buffer of 3 takes two characters and the
  // terminator. A caller can tell from this that the text was cut.
  EXPECT_EQ(SendMessageW(list, GFLBM_GETCURTEXT, 3, (LPARAM)small), 5);
  EXPECT_EQ(narrow(small), "ap");                            /* never past the buffer */
  // Three rows have the indexes 0 to 2, so 3 is refused.
  EXPECT_EQ(SendMessageW(list, GFLBM_SETCURSEL, 3, 0), -1);
  SendMessageW(list, GFLBM_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageW(list, GFLBM_GETCOUNT, 0, 0), 0);
  // With no current row the result is -1 and the buffer is emptied, so the "ap" from the earlier
  // call does not linger.
  EXPECT_EQ(SendMessageW(list, GFLBM_GETCURTEXT, 3, (LPARAM)small), -1);
  EXPECT_EQ(narrow(small), "");
  DestroyWindow(list);
}

TEST_F(ChoiceTest, DropDownListOpensUnderTheCellAndAPickStoresTheDataValue) {
  open();
  GFEditorSlot* s = slot(1);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(s->list, nullptr);
  EXPECT_EQ(SendMessageW(s->list, GFLBM_GETCOUNT, 0, 0), 3);
  click(1);                                     /* a cell that takes no typing opens on a tap */
  ASSERT_EQ(control->table->current_column, 0);
  ASSERT_TRUE(IsWindowVisible(s->list));
  RECT list, cell;
  GetWindowRect(s->list, &list);
  GetWindowRect(s->editor, &cell);
  // Both rectangles are in screen coordinates, and one pixel of overlap is allowed between list
  // and cell.
  EXPECT_GE(list.top, cell.bottom - 1) << "below the cell";
  EXPECT_EQ(gfEditorDropDownKey(control, VK_F4), 1);
  EXPECT_FALSE(IsWindowVisible(s->list)) << "F4 closes it";
  EXPECT_EQ(gfEditorDropDownKey(control, VK_F4), 1);
  EXPECT_TRUE(IsWindowVisible(s->list)) << "and opens it again";
  // The Alt state is global to the simulated keyboard, so it stays down for both key messages and
  // has to be released before the picks.
  qx_set_key_state(VK_MENU, TRUE, FALSE);      /* Alt+Down in the editor toggles it too */
  SendMessageW(s->editor, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_FALSE(IsWindowVisible(s->list)) << "Alt+Down closes it";
  SendMessageW(s->editor, WM_KEYDOWN, VK_DOWN, 1);
  EXPECT_TRUE(IsWindowVisible(s->list)) << "and opens it again";
  qx_set_key_state(VK_MENU, FALSE, FALSE);
  // A pick takes the display text and stores the data value behind it: Beta stores B. It returns 0
  // when the entry exists and -2 when no entry has that text.
  EXPECT_EQ(gfDropDownPick(control, u"Beta"), 0);
  EXPECT_EQ(item(1), "B");
  EXPECT_FALSE(IsWindowVisible(s->list)) << "a pick closes the list as a click on its entry does";
  EXPECT_EQ(gfDropDownPick(control, u"None"), 0);
  EXPECT_EQ(item(1), "(null)") << "the null entry stores null";
  EXPECT_EQ(gfDropDownPick(control, u"Gamma"), -2);
}

TEST_F(ChoiceTest, DropDownListNearTheScreenBottomOpensAboveTheCell) {
  // At this height there is not enough screen left below the cell for the list, so it has to open
  // upwards.
  open(285);
  GFEditorSlot* s = slot(1);
  click(1);
  ASSERT_TRUE(IsWindowVisible(s->list));
  RECT list, cell;
  GetWindowRect(s->list, &list);
  GetWindowRect(s->editor, &cell);
  EXPECT_LE(list.bottom, cell.top + 1) << "above the cell";
  EXPECT_LE(list.bottom, GetSystemMetrics(SM_CYSCREEN));
}

TEST_F(ChoiceTest, CheckBoxCyclesItsValuesOnClicks) {
  open();
  std::string seen;
  // Four clicks are one more than the box has values, so the step from the last value back to the
  // first is seen as well.
  for (int i = 0; i < 4; i++) {
    click(2);
    seen += item(2);
  }
  EXPECT_EQ(seen, "YN?Y");                              /* null -> on -> off -> other -> on */
}

TEST_F(ChoiceTest, RadioButtonsChooseByClickAndBySteps) {
  open();
  GFRect r;
  ASSERT_TRUE(gfItemRect(control, &r, 0, 2, 1));
  // Five sixths of the width is the middle of the third button: in a cell from 110 to 230 that is
  // 210, and the button spans 190 to 230.
  int third = r.left + (r.right - r.left) * 5 / 6;
  click_at(third, (r.top + r.bottom) / 2);
  EXPECT_EQ(item(3), "3");
  // The first argument picks the kind of step: -2 goes to the next button, -1 to the previous one,
  // and -3 takes the entry given by the second argument, counted from 0.
  gfRadioSelect(control, -2, -2);                      /* next at the last stays */
  EXPECT_EQ(item(3), "3");
  gfRadioSelect(control, -1, -1);
  EXPECT_EQ(item(3), "2");
  gfRadioSelect(control, -3, 0);                       /* a mnemonic's entry */
  EXPECT_EQ(item(3), "1");
  gfRadioSelect(control, -1, -1);                      /* previous at the first stays */
  EXPECT_EQ(item(3), "1");
}

TEST_F(ChoiceTest, KeysToggleCheckBoxesAndStepRadioButtons) {
  open();
  click(2);
  EXPECT_EQ(item(2), "Y");
  send(WM_CHAR, u' ');
  EXPECT_EQ(item(2), "N") << "Space toggles";
  // The click moves the current cell to the radio column, so the keys that follow act on its
  // buttons, starting from the middle one.
  click(3);
  ASSERT_EQ(item(3), "2");
  // The key message returns 1 when the choice moved and 0 when it stayed at the end.
  EXPECT_EQ(send(WM_KEYDOWN, VK_RIGHT), 1);
  std::string seen = item(3);
  EXPECT_EQ(send(WM_KEYDOWN, VK_RIGHT), 0) << "the last stays";
  EXPECT_EQ(send(WM_KEYDOWN, VK_UP), 1) << "with one row Up steps back";
  seen += item(3);
  EXPECT_EQ(send(WM_KEYDOWN, VK_LEFT), 1);
  seen += item(3);
  EXPECT_EQ(seen, "321");
  // Mnemonics ignore case: a small o finds &One, and a capital H finds T&hree.
  send(WM_CHAR, u'o');
  EXPECT_EQ(item(3), "1") << "the mnemonic of One";
  send(WM_CHAR, u'H');
  EXPECT_EQ(item(3), "3") << "the mnemonic of T&hree";
  // No radio button has c as its mnemonic, so the key reaches the check box in the other column.
  // That one held N since the Space above, and the next value in its cycle is the question mark.
  send(WM_CHAR, u'c');
  EXPECT_EQ(control->table->current_column, 1) << "the check box's mnemonic makes it current";
  EXPECT_EQ(item(2), "?") << "and toggles it";
}

TEST_F(ChoiceTest, DropDownClosesWhenTheFocusLeavesButNotForItsList) {
  open();
  GFEditorSlot* s = slot(1);
  click(1);
  ASSERT_TRUE(IsWindowVisible(s->list));
  // The handler is called directly with the list as the window that gains the focus, the one case
  // in which the list must stay open.
  gfOnKillFocus(control, s->list);
  EXPECT_TRUE(IsWindowVisible(s->list)) << "the focus went into its own list";
  SetFocus(parent);
  EXPECT_FALSE(IsWindowVisible(s->list));
  click(1);
  ASSERT_TRUE(IsWindowVisible(s->list));
  gfCloseDropDown(control);
  EXPECT_FALSE(IsWindowVisible(s->list));
}

TEST_F(ChoiceTest, QueryModeCriteriaCellsPaintAsText) {
  // Only the check box column gets the override; the radio column goes without it and serves as
  // the contrast below.
  object(2)->column_flags |= GF_CF_CRITERIA_OVERRIDE;
  open();
  ASSERT_EQ(gfToggleQueryMode(control, 1), 1);
  control->table->current_column = 1;
  HDC dc = CreateCompatibleDC(nullptr);
  GFPaintContext paint;
  gfPaintContextInit(&paint, dc, gfTargetOf(control));
  // The rectangles repeat the positions in the definition: x 66 and width 40 give 66 to 106.
  GFRect cell{66, 2, 106, 20};
  int display = 0;
  // A result of 0 says that the style painted nothing, which leaves the cell to be painted as
  // text; 1 says that it painted the cell itself.
  EXPECT_EQ(gfPaintEditStyle(control, &paint, object(2), 0, &cell, &display), 0) << "no check box";
  EXPECT_EQ(display, 0);
  GFRect radio{110, 2, 230, 20};
  EXPECT_EQ(gfPaintEditStyle(control, &paint, object(3), 0, &radio, &display), 1)
      << "a cell without the override keeps its radio buttons";
  DeleteDC(dc);
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
}

}  // namespace
