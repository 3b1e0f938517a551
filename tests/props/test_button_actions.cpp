/* test_button_actions.cpp - button objects run their actions on their own Gridform: the
 * private messages each action sends, its result in the clicked event, a clicking script
 * that cancels, update without an update table, and the display toggles that keep
 * syntax.modified as it was. */
#include <vector>

#include "props/props.h"
#include "view/window_fixture.h"

namespace {

/* Two tab-order columns, a button in the header (action 0 until set) and one in the detail
 * band; three rows. */
const char16_t* const buttons =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"header(height=20)\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\") column=(type=char(20) name=nm dbname=\"nm\")\n"
    u" retrieve=\"select id, nm from t\")\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"50\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=2 name=nm x=\"60\" y=\"1\" width=\"60\" height=\"16\" tabsequence=20)\n"
    u"button(band=header name=top text=\"T\" action=\"0\" x=\"1\" y=\"1\" width=\"40\" height=\"16\")\n"
    u"button(band=detail name=rowb text=\"R\" action=\"0\" x=\"130\" y=\"1\" width=\"40\" height=\"16\")\n";

// A window procedure is a plain function and cannot reach the fixture, so the list and the
// replaced procedure are file-level variables that each SetUp points at the running test.
std::vector<UINT>* sent_messages;
WNDPROC gridform_proc;

/* Records the private messages and redraw switches the window receives. */
LRESULT recording_proc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  // A message is recorded before it is passed on, so one sent from inside its handler lands after
  // it in the list. WM_SETREDRAW lies outside the 0x500 to 0x5FF range and is let in by name.
  if ((msg >= 0x500 && msg < 0x600) || msg == WM_SETREDRAW) sent_messages->push_back(msg);
  return CallWindowProcW(gridform_proc, window, msg, wp, lp);
}

// Puts a recording procedure in front of the real window, so that a test can compare the messages,
// the events and the rows left after pressing a button.
struct ButtonTest : WindowTest {
  std::vector<UINT> sent;
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(buttons);
    // The rows go in before the window exists, so these inserts never show up in the recorded
    // messages.
    for (int i = 0; i < 3; i++) EXPECT_GT(gfInsertRowAt(control, 0), 0);
    create(WS_CHILD | WS_VISIBLE, 220, 150);
    ASSERT_NE(window, nullptr);
    sent_messages = &sent;
    // The old procedure is kept because recording_proc must forward every message to it; without
    // that the actions would have no effect on the rows.
    gridform_proc = (WNDPROC)SetWindowLongPtrW(window, GWLP_WNDPROC, (LONG_PTR)recording_proc);
  }
  GFObject* named(const char* name) {
    // Looks in the header and detail bands only and gives NULL for a name found in neither, which
    // press would hand straight on to gfButtonAction.
    for (GFBand* b : {control->header_band, control->detail_band})
      for (GFObject* o = b->first; o; o = o->next)
        if (o->name && narrow(o->name) == name) return o;
    return nullptr;
  }
  /* Sets the button's action (syntax.modified kept as it was) and presses it in row
   * (0-based). */
  void press(const char* name, int button_action, int32_t row) {
    // For example, press("top", 11, -1) runs the Modify text "top.action=11" first.
    std::string text = std::string(name) + ".action=" + std::to_string(button_action);
    uint32_t modified = control->state & GF_ST_SYNTAX_MODIFIED;
    WCHAR* error = gfModify(window, widen(text).c_str());
    ASSERT_EQ(error, nullptr);
    // Puts back only the syntax.modified bit from before the Modify and leaves the other state
    // bits as they now are, so a later change of that bit comes from the action itself.
    control->state = (control->state & ~GF_ST_SYNTAX_MODIFIED) | modified;
    // Emptied after the Modify, so that what is recorded belongs to the action alone.
    sent.clear();
    events.clear();
    gfButtonAction(control, named(name), row);
  }
};

// The cases share one control and run in order, each starting from the rows the last one left: 3,
// then 2 and 1 after the two deletes, then 2 and 3 after the two inserts. Moving or adding a case
// changes the counts expected after it.
TEST_F(ButtonTest, EachActionSendsItsMessagesAndReportsItsResult) {
  struct Case {
    const char* button;
    int action;
    int32_t row;
    std::vector<UINT> messages;
    // A result of -999 means that the value is not compared.
    intptr_t result;
    int32_t rows_after;
  } cases[] = {
      {"top", 0, -1, {}, 0, 3},
      {"top", 4, -1, {GFM_SCROLLNEXTPAGE}, -999, 3},
      {"top", 6, -1, {GFM_SCROLLTOROW}, -999, 3},
      {"top", 7, -1, {GFM_SCROLLTOROW}, -999, 3},
      {"rowb", 10, 1, {GFM_TABCOLUMNCOUNT, GFM_DELETEROW}, 1, 2},          /* the button's row */
      {"top", 10, -1, {GFM_TABCOLUMNCOUNT, GFM_DELETEROW}, 1, 1},          /* the current row */
      {"top", 11, -1, {GFM_TABCOLUMNCOUNT, WM_SETREDRAW, GFM_INSERTROW, GFM_SCROLLTOROW,
                       GFM_SCROLLROWHOME, WM_SETREDRAW}, 2, 2},
      {"rowb", 12, 0, {GFM_TABCOLUMNCOUNT, WM_SETREDRAW, GFM_INSERTROW, GFM_SCROLLTOROW,
                       GFM_SCROLLROWHOME, WM_SETREDRAW}, 1, 3},
      {"top", 13, -1, {GFM_TABCOLUMNCOUNT}, 0, 3},                         /* no transaction */
      {"top", 14, -1, {GFM_ACCEPTTEXT, GFM_SAVEAS}, -2, 3},                /* the dialog, cancelled */
      {"top", 18, -1, {WM_SETREDRAW, WM_SETREDRAW}, 0, -1},                /* into query mode */
      {"top", 18, -1, {}, 0, 3},                                           /* and out */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    press(c.button, c.action, c.row);
    EXPECT_EQ(sent, c.messages);
    std::vector<Event> clicking = of(GFN_BUTTONCLICKING), clicked = of(GFN_BUTTONCLICKED);
    ASSERT_EQ(clicking.size(), 1u);
    ASSERT_EQ(clicked.size(), 1u);
    // The events carry a 1-based row: row 1 of the detail button arrives as 2, and the -1 of a
    // header button as 0.
    EXPECT_EQ(clicking[0].w[0], c.row + 1);
    EXPECT_EQ(clicked[0].w[0], c.row + 1);
    if (c.result != -999) {
      EXPECT_EQ(clicked[0].w[1], c.result);
    }
    EXPECT_EQ(clicked[0].w[3], 0);                        /* no transaction touched */
    // A case with -1 leaves the count unchecked; the step into query mode uses it, and the step
    // out expects the 3 rows again.
    if (c.rows_after >= 0) {
      EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, c.rows_after);
    }
  }
}

TEST_F(ButtonTest, AClickingScriptThatAnswersOneCancelsTheAction) {
  // Action 11 would otherwise insert a row, as the table of cases above shows, so a count still at
  // 3 means the answer stopped it before any message was sent.
  answers[GFN_BUTTONCLICKING] = 1;
  press("top", 11, -1);
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(of(GFN_BUTTONCLICKED).empty());
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, 3);
}

TEST_F(ButtonTest, UpdateWithoutAnUpdateTableSaysSoAndReportsNothingDone) {
  VmTransaction* t = nullptr;
  // An in-memory database is enough, because the action has to get past the check for a
  // transaction but stops before updating anything.
  ASSERT_EQ(vm_trans_create(nullptr, u"SQLite", u"", u"", u"", nullptr, 0, &t), 0);
  ASSERT_EQ(vm_trans_connect(t, u":memory:", u"", u"", 0), 0);
  control->table->connection.transaction = t;
  qx_message_box_reset();
  press("top", 13, -1);
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Gridform does not have UPDATE capability.");
  EXPECT_EQ(of(GFN_BUTTONCLICKED).at(0).w[1], 0);
  // Detached before the disconnect, so the control does not keep a pointer to a transaction this
  // test has finished with.
  control->table->connection.transaction = nullptr;
  vm_trans_disconnect(t);
}

TEST_F(ButtonTest, TogglingPreviewAndQueryModeKeepsSyntaxModifiedAsItWas) {
  // Runs once from each starting value, since an action that always set or always cleared the bit
  // would pass one of the two.
  for (bool modified : {false, true}) {
    control->state = modified ? control->state | GF_ST_SYNTAX_MODIFIED : control->state & ~GF_ST_SYNTAX_MODIFIED;
    press("top", 16, -1);
    EXPECT_NE(control->state & GF_ST_PREVIEW, 0u);
    // The rulers are compared with their state at this point, as action 17 flips them and the test
    // does not assume how they start.
    uint32_t rulers = control->state & GF_ST_PREVIEW_RULERS;
    press("top", 17, -1);
    EXPECT_NE(control->state & GF_ST_PREVIEW_RULERS, rulers);
    press("top", 16, -1);
    EXPECT_EQ(control->state & GF_ST_PREVIEW, 0u);
    press("top", 18, -1);
    EXPECT_NE(control->flags_a & GF_FA_QUERYMODE, 0u);
    press("top", 18, -1);
    EXPECT_EQ((control->state & GF_ST_SYNTAX_MODIFIED) != 0, modified);
  }
}

}  // namespace
