/* test_accept.cpp - accepting typed text: the type checks of each column type, the edit
 * style's required, nil-is-null and code-table rules, the validation rule with GETTEXT and
 * its message, the item-changed and item-error answers, storing as a row change, and the
 * display and edit texts of values. */
#include "data/data.h"
#include "data/query.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "view/window_fixture.h"

namespace {

// Every test here works on these five columns. The tab sequences 10 to 50 follow the column ids,
// so column id N is tab position N - 1; a column added in the middle would shift the numbers the
// tests pass to type(), shown() and is_null(). Only n and t have validation rules, only s has a
// code table, and only u is required, so each test picks the column whose rule it wants to meet.
const char16_t* const typed_columns =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=n dbname=\"n\" validation=\"gettext() <> '13'\")\n"
    u" column=(type=char(10) name=s dbname=\"s\" values=\"Alpha\tA/Beta\tB/\")\n"
    u" column=(type=ulong name=u dbname=\"u\")\n"
    u" column=(type=date name=d dbname=\"d\")\n"
    u" column=(type=char(0) name=t dbname=\"t\" validation=\"len(gettext()) < 3\" validationmsg=\"Short ~\"only~\"\")\n"
    u" retrieve=\"SELECT n, s, u, d, t FROM t\")\n"
    u"column(band=detail id=1 name=n x=\"1\" y=\"1\" width=\"40\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=2 name=s x=\"45\" y=\"1\" width=\"40\" height=\"16\" tabsequence=20 "
    u"edit.validatecode=yes edit.nilisnull=yes)\n"
    u"column(band=detail id=3 name=u x=\"90\" y=\"1\" width=\"40\" height=\"16\" tabsequence=30 "
    u"edit.required=yes)\n"
    u"column(band=detail id=4 name=d x=\"135\" y=\"1\" width=\"40\" height=\"16\" tabsequence=40)\n"
    u"column(band=detail id=5 name=t x=\"180\" y=\"1\" width=\"40\" height=\"16\" tabsequence=50)\n";

// Replaces the control of the base fixture with one compiled from typed_columns, holding a single
// new row whose values start out null. Tests therefore work on row 0 of the primary buffer, and a
// null item after a refused text shows that nothing was written.
struct AcceptTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    if (control) gfFree(control);
    compile(typed_columns);
    ASSERT_NE(create(), nullptr);
    ASSERT_EQ(gfRowInitialValues(control), 0);
    control->table->current_row = 0;
    qx_message_box_reset();
  }
  /* Makes column (1-based, tab order = column order here) current and accepts text as
   * typed. */
  int type(int column, const char16_t* text) {
    control->table->current_column = (int16_t)(column - 1);
    // The flag marks the item as typed into, as a keystroke in an editor would; without it the
    // text counts as untouched, which is the case UntouchedRequiredItemFailsOnAccept sets up by
    // hand.
    control->state |= GF_ST_EDIT_CHANGED;
    // The text goes in as a copy on the control's heap, and no caller frees it afterwards. A null
    // text makes the accept read the current editor window instead.
    return gfAcceptItemText(control, text ? gfEditCopyText(control, text) : nullptr);
  }
  /* The stored item's display text. */
  std::string shown(int column) {
    WCHAR* text = gfItemValueText(control, 0, (GFColumnObject*)control->table->columns[column].object);
    std::string out = narrow(text);
    // The display text is allocated on the control's heap for the caller, so it is freed once
    // narrow() has copied it.
    vm_mem_free(control->heap, text);
    return out;
  }
  bool is_null(int column) {
    // Slots are indexed by the 1-based column id, like table->columns, whereas current_column
    // counts from 0.
    return control->table->buffers[GF_PRIMARY].rows[0]->slots[column].kind() == GF_SLOT_NULL;
  }
};

// The cases share one row and run in order, so an accepted value stays until a later case replaces
// it. The numeric cases sit on the 32-bit limits: 2147483647 fits a long and 2147483648 does not,
// while 4294967295 is the largest ulong and -1 lies below its range.
TEST_F(AcceptTest, TypeChecksDecideWhatIsStored) {
  struct Case {
    int column;
    const char16_t* text;
    int accepted;
    const char* stored;                   /* display text afterwards; NULL: not stored */
  };
  const Case cases[] = {
      {1, u"12.5", 1, "12"},              /* a long column takes the whole part */
      {1, u"2147483647", 1, "2147483647"},
      {1, u"2147483648", 0, nullptr},
      {1, u"abc", 0, nullptr},
      {3, u"4294967295", 1, "4294967295"},
      {3, u"-1", 0, nullptr},
      {2, u"Alpha", 0, nullptr},          /* validatecode: display values are not data */
      {2, u"A", 1, "A"},
      {4, u"2024-03-05", 1, nullptr},
      {4, u"2024-02-30", 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    qx_message_box_reset();
    EXPECT_EQ(type(c.column, c.text), c.accepted);
    EXPECT_EQ(qx_message_box_count(), c.accepted ? 0 : 1);
    // The accepted date has no expected text either, so for it only the result, the message count
    // and the changed flag are compared.
    if (c.stored) {
      EXPECT_EQ(shown(c.column), c.stored);
    }
    // A refused text leaves the flag set, so the edit is still pending and a later accept checks
    // it again; acceptance clears it.
    EXPECT_EQ((control->state & GF_ST_EDIT_CHANGED) == 0, c.accepted == 1);
  }
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].rows[0]->header.status & GF_ROW_NEW, GF_ROW_NEW);
}

TEST_F(AcceptTest, CharLengthIsCheckedAndZeroMeansNoLimit) {
  EXPECT_EQ(type(2, u"ABCDEFGHIJK"), 0);  /* eleven into char(10) */
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Item 'ABCDEFGHIJK' does not pass validation test.");
  // Column s has validatecode, which would refuse a ten-letter text that is no data value. With
  // the table freed and its pointer cleared, the length limit alone decides, and ten characters
  // just fit char(10).
  gfCodeTableFree(control->heap, control->table->columns[2].code_table);
  control->table->columns[2].code_table = nullptr;  /* no code table to match */
  EXPECT_EQ(type(2, u"ABCDEFGHIJ"), 1);
  EXPECT_EQ(shown(2), "ABCDEFGHIJ");
}

// Column n has no message of its own, so the default one with the typed text appears; column t
// supplies one, in which ~" stands for a quote. Its rule len(gettext()) < 3 refuses the four
// characters of "abcd" and lets the two of "ab" through.
TEST_F(AcceptTest, ValidationRuleReadsTheTypedTextAndItsMessageIsShown) {
  EXPECT_EQ(type(1, u"13"), 0);           /* gettext() is the typed text */
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Item '13' does not pass validation test.");
  EXPECT_EQ(narrow(qx_message_box_last_title()), "Gridform Error");
  EXPECT_TRUE(is_null(1));
  EXPECT_EQ(type(5, u"abcd"), 0);
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Short \"only\"");
  EXPECT_EQ(type(5, u"ab"), 1);
  EXPECT_EQ(shown(5), "ab");
  EXPECT_EQ(type(1, u"null!"), 0);        /* a null text is checked by the rule too */
}

TEST_F(AcceptTest, LongTextsAreCutInTheMessageToEightyCharacters) {
  // A hundred digits are far beyond a long, so the type check refuses them. Only the quoted text
  // is cut to 80; the words around it remain whole.
  std::u16string text(100, u'7');
  EXPECT_EQ(type(1, text.c_str()), 0);
  EXPECT_EQ(narrow(qx_message_box_last_text()),
            "Item '" + std::string(80, '7') + "' does not pass validation test.");
}

TEST_F(AcceptTest, NullKeywordAndEmptyTextClearAsTheStyleSays) {
  // Both columns get a value first, so that finding them null afterwards proves that the accept
  // cleared them. The empty text passes in column s although validatecode is on, because nilisnull
  // turns it into null.
  ASSERT_EQ(type(4, u"2024-03-05"), 1);
  ASSERT_EQ(type(2, u"B"), 1);
  EXPECT_EQ(type(4, u"NuLl!"), 1);        /* any case */
  EXPECT_TRUE(is_null(4));
  EXPECT_EQ(type(2, u""), 1);             /* nil is null */
  EXPECT_TRUE(is_null(2));
  EXPECT_EQ(type(3, u"null!"), 0);        /* required */
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Value required for this item.");
}

TEST_F(AcceptTest, UntouchedRequiredItemFailsOnAccept) {
  // Position 2 is column u, the required one. No text is passed and the changed flag is off, yet
  // the null item still fails, so a user cannot leave a required item just by not typing in it.
  control->table->current_column = 2;
  control->state &= ~GF_ST_EDIT_CHANGED;
  EXPECT_EQ(gfAcceptItemText(control, nullptr), 0);
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Value required for this item.");
  answers[GFN_ITEMERROR] = 3;             /* drop and move on */
  EXPECT_EQ(gfAcceptItemText(control, nullptr), 1);
}

TEST_F(AcceptTest, ItemChangedAnswersStoreRejectOrDrop) {
  std::string seen;                       /* the text lives only while the event runs */
  // The action looks up answers itself, so the entries set further down still decide what each
  // event returns; an event without an entry gets 0.
  action = [&](int code, const GFEventArgs* args) -> intptr_t {
    if (code == GFN_ITEMCHANGED) seen = narrow((const WCHAR*)args->words[2]);
    auto found = answers.find(code);
    return found == answers.end() ? 0 : found->second;
  };
  events.clear();
  ASSERT_EQ(type(1, u"7"), 1);
  std::vector<Event> fired = of(GFN_ITEMCHANGED);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].w[0], 1);            /* row + 1 */
  EXPECT_EQ(fired[0].w[1], (intptr_t)control->table->columns[1].object);
  EXPECT_EQ(seen, "7");

  answers[GFN_ITEMCHANGED] = 1;           /* reject: the display form goes to item error */
  qx_message_box_reset();
  EXPECT_EQ(type(4, u"2024-03-05"), 0);
  EXPECT_EQ(qx_message_box_count(), 1);
  EXPECT_TRUE(is_null(4));
  answers[GFN_ITEMERROR] = 3;
  EXPECT_EQ(type(4, u"2024-03-05"), 1);   /* dropped, focus may move */
  EXPECT_TRUE(is_null(4));

  // The item-error answer is still 3 at this point, but the result comes from the item-changed
  // answer. Column 1 keeps the 7 stored at the start and the 8 is dropped.
  answers[GFN_ITEMCHANGED] = 2;           /* not stored, edit changed cleared */
  EXPECT_EQ(type(1, u"8"), 1);
  EXPECT_EQ(shown(1), "7");
  EXPECT_EQ(control->state & GF_ST_EDIT_CHANGED, 0u);
}

// "13" breaks the validation rule and answer 2 stores it all the same; "abc" fails the type check
// and answer 1 refuses it. Neither shows a message box, and each refused text raises exactly one
// item-error event.
TEST_F(AcceptTest, ItemErrorTwoTakesTheValueAndOneRejectsSilently) {
  answers[GFN_ITEMERROR] = 2;
  EXPECT_EQ(type(1, u"13"), 1);
  EXPECT_EQ(shown(1), "13");
  answers[GFN_ITEMERROR] = 1;
  EXPECT_EQ(type(1, u"abc"), 0);
  EXPECT_EQ(qx_message_box_count(), 0);
  EXPECT_EQ(of(GFN_ITEMERROR).size(), 2u);
}

// The stamp moves while the item-changed event runs, so row 0 may no longer be the row that was
// edited. The accept still reports success but writes nothing.
TEST_F(AcceptTest, ARowSetChangedByTheScriptLeavesTheValueUnstored) {
  action = [this](int code, const GFEventArgs*) -> intptr_t {
    if (code == GFN_ITEMCHANGED) gfControlState(control)->change_stamp++;   /* e.g. a sort */
    return 0;
  };
  EXPECT_EQ(type(1, u"9"), 1);
  EXPECT_TRUE(is_null(1));
}

TEST_F(AcceptTest, ReadOnlyControlAndNoCurrentItemAcceptNothing) {
  control->state |= GF_ST_READ_ONLY;
  // "abc" is no long, so a result of 1 shows that a read-only control does not even check the
  // text.
  EXPECT_EQ(type(1, u"abc"), 1);
  EXPECT_TRUE(is_null(1));
  control->state &= ~GF_ST_READ_ONLY;
  control->table->current_column = -1;
  // Calls the function directly because type() would set current_column again and undo the -1.
  EXPECT_EQ(gfAcceptItemText(control, gfEditCopyText(control, u"abc")), 1);
  EXPECT_TRUE(is_null(1));
}

TEST_F(AcceptTest, AControlDestroyedInTheMessageBoxUnwinds) {
  // Static because the handler is a lambda without captures and can reach the window only through
  // storage that outlives the call.
  static HWND doomed;
  doomed = window;
  qx_set_message_box_handler([](HWND, LPCWSTR, LPCWSTR, UINT, void*) {
    DestroyWindow(doomed);
    return IDOK;
  }, nullptr);
  // Restores the default handler however the test ends, so that later tests do not destroy their
  // windows in a message box.
  GFScopeExit restore([](bool) { qx_set_message_box_handler(nullptr, nullptr); });
  control->table->current_column = 0;
  control->state |= GF_ST_EDIT_CHANGED;
  // GFM_ACCEPTTEXT carries no text, so the accept reads this editor. "abc" fails the check on the
  // long column, which opens the message box whose handler destroys the window in the middle of
  // the accept.
  HWND editor = CreateWindowW(u"EDIT", u"abc", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr, nullptr);
  gfWindowState(control)->editor_window = editor;
  EXPECT_EQ(send(GFM_ACCEPTTEXT), GF_UNWIND_DESTROYED);   /* the window procedure ends it */
  EXPECT_FALSE(IsWindow(window));
  // Window and control are gone by now; clearing both pointers keeps the fixture's teardown from
  // using them.
  window = nullptr;
  control = nullptr;
}

// A typed word that is also an operator, such as Or, is kept in quotes so that it reads as a
// value; text already quoted is not quoted twice. The code table does not restrict criteria: like
// is accepted in column s although validatecode is on.
TEST_F(AcceptTest, QueryModeStoresCriteriaAndQuotesOperatorWords) {
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  control->table->current_row = 0;
  struct Case {
    const char16_t* typed;
    const char* kept;
  };
  const Case cases[] = {{u"Or", "'Or'"}, {u"'or'", "'or'"}, {u"like", "'like'"}, {u"B", "B"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.typed));
    EXPECT_EQ(type(2, c.typed), 1);
    EXPECT_EQ(narrow(gfQueryRowText(control, 0, 2)), c.kept);
  }
  EXPECT_EQ(type(1, u"> > >"), 0);        /* criteria that do not parse */
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Specified criteria is invalid.");
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
}

TEST_F(AcceptTest, EscapeRestoresTheEditorText) {
  ASSERT_EQ(type(2, u"B"), 1);
  // The column argument counts from 0, so 1 is column s, whose stored B the editor shows as Beta.
  gfEditorPlace(control, 0, 1, 0);
  HWND editor = gfWindowState(control)->editor_window;
  ASSERT_NE(editor, nullptr);
  SetWindowTextW(editor, u"typed");
  control->state |= GF_ST_EDIT_CHANGED;
  send(WM_KEYDOWN, VK_ESCAPE);
  WCHAR text[20];
  GetWindowTextW(editor, text, 20);
  EXPECT_EQ(narrow(text), "Beta") << "an edit with a code table shows the display value";
  EXPECT_EQ(control->state & GF_ST_EDIT_CHANGED, 0u);
}

// Text read from the editor is translated through the code table before it is checked, so Alpha
// becomes A and passes validatecode. The same word handed over directly as text is refused in
// TypeChecksDecideWhatIsStored.
TEST_F(AcceptTest, AnEditWithACodeTableStoresTheDataValueOfTypedDisplayText) {
  gfEditorPlace(control, 0, 1, 0);
  HWND editor = gfWindowState(control)->editor_window;
  ASSERT_NE(editor, nullptr);
  SetWindowTextW(editor, u"Alpha");
  control->state |= GF_ST_EDIT_CHANGED;
  ASSERT_EQ(gfAcceptItemText(control, nullptr), 1);
  const GFItemSlot& slot = control->table->buffers[GF_PRIMARY].rows[0]->slots[2];
  ASSERT_NE(slot.kind(), GF_SLOT_NULL);
  // Reads the raw item, because a display text could not tell whether A or Alpha was stored.
  EXPECT_EQ(narrow((const WCHAR*)gfItemGet(control->heap, control->table, 2, &slot)), "A");
}

TEST_F(AcceptTest, UpdateAcceptsThePendingEditFirstUnlessToldNot) {
  // The compiled definition names no update table, so the test sets one for the update to run
  // against.
  control->table->update_table = gfEditCopyText(control, u"t");
  HWND editor = CreateWindowW(u"EDIT", u"abc", WS_CHILD, 0, 0, 10, 10, window, nullptr, nullptr, nullptr);
  gfWindowState(control)->editor_window = editor;
  control->table->current_column = 0;
  control->state |= GF_ST_EDIT_CHANGED;
  events.clear();
  EXPECT_EQ(send(GFM_UPDATE), -1);        /* "abc" is no long: refused before the run */
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Item 'abc' does not pass validation test.");
  EXPECT_TRUE(of(GFN_UPDATESTART).empty());
  gfWindowState(control)->editor_window = editor;   /* the box's modal loop painted: the
                                                       cell's own editor was placed */
  send(GFM_UPDATE, 1);                    /* no accept: the run starts */
  EXPECT_EQ(of(GFN_UPDATESTART).size(), 1u);
  // The changed flag is still set from the refused "abc", since the update sent with 1 skipped the
  // accept; this text is therefore taken as typed.
  SetWindowTextW(editor, u"42");
  send(GFM_UPDATE);
  EXPECT_EQ(shown(1), "42");
  // The control must let go of the test's own editor before that window is destroyed, or it would
  // keep a dead handle.
  gfWindowState(control)->editor_window = nullptr;
  DestroyWindow(editor);
}

TEST_F(AcceptTest, DisplayAndEditTextsOfDatesFollowTheirRules) {
  VmDateTime midnight{};
  ASSERT_EQ(vm_datetime_parse(&midnight, u"2024-03-05 00:00:00", VM_DT_DATETIME), 0);
  VmDateTime fraction = midnight;
  // 120 microseconds are .000120 of a second: the display text drops the trailing zero and ends in
  // 00012, while the edit text keeps all six digits.
  fraction.microseconds = 120;
  WCHAR* plain = gfValueToDisplayText(control, &midnight, GF_TYPE_DATETIME, nullptr);
  WCHAR* date = gfValueToDisplayText(control, &midnight, GF_TYPE_DATE, nullptr);
  WCHAR* fine = gfValueToDisplayText(control, &fraction, GF_TYPE_DATETIME, nullptr);
  WCHAR* edit = gfValueToEditText(control, &fraction, GF_TYPE_DATETIME);
  EXPECT_EQ(narrow(plain), narrow(date));    /* no time: the date format */
  std::string f = narrow(fine);
  EXPECT_EQ(f.substr(f.size() - 6), ":00012");  /* separator, trailing zeros cut */
  EXPECT_EQ(narrow(edit), "2024-03-05 00:00:00:000120");
  for (WCHAR* t : {plain, date, fine, edit}) vm_mem_free(control->heap, t);
  // A null char value gives an allocated empty string, which still has to be freed; a blob has no
  // display text and gives a null pointer.
  WCHAR* empty = gfValueToDisplayText(control, nullptr, GF_TYPE_CHAR, nullptr);
  EXPECT_EQ(narrow(empty), "");
  vm_mem_free(control->heap, empty);
  EXPECT_EQ(gfValueToDisplayText(control, &midnight, GF_TYPE_BLOB, nullptr), nullptr);
}

TEST_F(AcceptTest, FormatsAndPatternsCompileWithTheirFallbacks) {
  const WCHAR* number_default = gfWindowState(control)->default_formats[0];
  WCHAR* bad_number = gfCompileDisplayFormat(control, u"0.00;;;;", GF_TYPE_LONG);
  EXPECT_EQ(narrow(bad_number), narrow(number_default));   /* invalid: the default */
  // Only the number format falls back to a default here; a string format with an open quote gives
  // null, as does any format for a blob.
  EXPECT_EQ(gfCompileDisplayFormat(control, u"\"open", GF_TYPE_CHAR), nullptr);
  EXPECT_EQ(gfCompileDisplayFormat(control, u"0", GF_TYPE_BLOB), nullptr);
  std::u16string long_format(300, u'@');                    /* grown until it fits */
  WCHAR* string_format = gfCompileDisplayFormat(control, long_format.c_str(), GF_TYPE_CHAR);
  ASSERT_NE(string_format, nullptr);
  WCHAR out[400];
  std::u16string text(300, u'x');
  vm_format_string(out, 400, string_format, text.c_str(), 0);
  EXPECT_EQ(lstrlenW(out), 300);
  WCHAR* sets = gfCompileMatchPattern(control, u"[a-c][d-f][g-i]");   /* sets outgrow their text */
  ASSERT_NE(sets, nullptr);
  // Each set matches one character: b lies in a-c, e in d-f and h in g-i.
  EXPECT_EQ(vm_pattern_match(u"beh", sets), 1);
  // An empty pattern is valid and compiles to a text of its own, unlike a null or malformed
  // pattern, which gives null.
  WCHAR* empty = gfCompileMatchPattern(control, u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(gfCompileMatchPattern(control, u"a**"), nullptr);
  EXPECT_EQ(gfCompileMatchPattern(control, nullptr), nullptr);
  for (WCHAR* t : {bad_number, string_format, sets, empty}) vm_mem_free(control->heap, t);
}

// The order is numbered objects by sequence, then objects with GF_TAB_NONE, then null pointers, so
// empty entries gather at the end of a sorted list.
TEST_F(AcceptTest, TabOrderPutsObjectsOutsideItAfterTheNumberedOnes) {
  GFColumnObject a{}, b{}, none{};
  a.tab_sequence = 10;
  b.tab_sequence = 20;
  none.tab_sequence = GF_TAB_NONE;
  EXPECT_LT(gfTabSortCmp(&a, &b), 0);
  EXPECT_GT(gfTabSortCmp(&none, &b), 0);
  EXPECT_EQ(gfTabSortCmp(&a, &a), 0);
  EXPECT_EQ(gfTabSortCmp(nullptr, nullptr), 0);
  EXPECT_EQ(gfTabSortCmp(nullptr, &a), 1);
  EXPECT_EQ(gfTabSortCmp(&none, nullptr), -1);
}

}  // namespace
