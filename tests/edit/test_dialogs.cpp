/* test_dialogs.cpp - the engine's dialogs: the message box (a static for up to 100
 * characters, a scrolling edit beyond, the control's title, nothing when quiet) and help
 * through the virtual machine's help service by the control's help command. */
#include <string>

#include "edit/dialogs.h"
#include "view/window_fixture.h"

namespace {

/* What a dialog showed when it appeared: read by a scripted action, which then presses OK. */
struct Seen {
  std::string caption, static_text, edit_text;
  // Visibility is kept apart from the text because a hidden control still returns its text, so the
  // text alone would not tell which of the two the user sees.
  bool static_visible = false, edit_visible = false;
};

// Control 111 is the static and 110 the edit. OK is clicked last because the click ends the
// dialog, and the reads before it need its controls. The data pointer must lead to a Seen that
// outlives the box.
void look_and_press_ok(HWND dialog, void* data) {
  auto* seen = (Seen*)data;
  // One buffer serves all three reads. A text beyond 511 characters would be cut; the longest one
  // shown here has 101.
  WCHAR text[512];
  GetWindowTextW(dialog, text, 512);
  seen->caption = narrow(text);
  GetDlgItemTextW(dialog, 111, text, 512);
  seen->static_text = narrow(text);
  GetDlgItemTextW(dialog, 110, text, 512);
  seen->edit_text = narrow(text);
  seen->static_visible = IsWindowVisible(GetDlgItem(dialog, 111));
  seen->edit_visible = IsWindowVisible(GetDlgItem(dialog, 110));
  SendMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

struct DialogTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    create();
    // The counters are cleared after the window exists, so a test starts from zero whatever its
    // creation reported.
    qx_message_box_reset();
    vm_win_help_reset();
  }
  void TearDown() override {
    // A queued action points at a local Seen of its test, so the script is emptied before the base
    // teardown could open a box and run an action left over.
    qx_dialog_script(nullptr, 0);
    WindowTest::TearDown();
  }
  // The action is queued before the box is opened and fills seen while gfMessageBox runs, so the
  // result is complete when that call returns.
  Seen show(const std::u16string& text) {
    Seen seen;
    QxDialogAction look{QX_ACT_CALL, 0, nullptr, look_and_press_ok, &seen};
    qx_dialog_script(&look, 1);
    gfMessageBox(control, text.c_str());
    return seen;
  }
};

TEST_F(DialogTest, TheMessageBoxShowsUpToAHundredCharactersInItsStaticAndMoreInAnEdit) {
  // Exactly 100 characters is the last length for the static; the added y below makes 101 and
  // switches to the edit.
  std::u16string hundred(100, u'x');
  Seen seen = show(hundred);
  EXPECT_EQ(seen.caption, "Gridform Error");
  EXPECT_TRUE(seen.static_visible);
  EXPECT_FALSE(seen.edit_visible);
  EXPECT_EQ(seen.static_text, std::string(100, 'x'));
  EXPECT_EQ(qx_message_box_count(), 1);                   /* hosts and tests see every box */
  EXPECT_EQ(narrow(qx_message_box_last_text()), std::string(100, 'x'));

  control->message_title = vm_mem_strdup(control->heap, u"Orders", 0);
  seen = show(hundred + u"y");
  EXPECT_EQ(seen.caption, "Orders");
  EXPECT_FALSE(seen.static_visible);
  EXPECT_TRUE(seen.edit_visible);
  EXPECT_EQ(seen.edit_text, std::string(100, 'x') + "y");
  // Nothing left in the script proves that the second box ran its action too.
  EXPECT_EQ(qx_dialog_script_left(), 0);
}

TEST_F(DialogTest, AQuietControlShowsNoBoxAndItsErrorsGoThroughTheBox) {
  control->flags_b |= GF_FB_QUIET;
  // No action is queued for this half, since no dialog may appear to take one.
  gfMessageBox(control, u"hidden");
  EXPECT_FALSE(gfShowControlError(control, u"hidden too"));
  EXPECT_EQ(qx_message_box_count(), 0);
  control->flags_b &= ~GF_FB_QUIET;
  Seen seen;
  QxDialogAction look{QX_ACT_CALL, 0, nullptr, look_and_press_ok, &seen};
  qx_dialog_script(&look, 1);
  // The title argument replaces the default caption, which is "Gridform Error" in the test above.
  EXPECT_TRUE(gfShowControlError(control, u"Row 3 is wrong.", GF_MSG_GRIDFORM_TITLE));
  EXPECT_EQ(seen.caption, "Gridform");
  EXPECT_EQ(seen.static_text, "Row 3 is wrong.");
}

TEST_F(DialogTest, HelpGoesToTheHelpServiceByTheHelpCommand) {
  EXPECT_EQ(gfShowHelp(control, u"12"), 0);               /* no help file: nothing */
  // The service returns 0 as long as no help call has reached it since the reset in SetUp.
  EXPECT_EQ(vm_win_help_last(nullptr, nullptr, nullptr, nullptr), 0);
  control->help_texts[GF_HELP_FILE] = vm_mem_strdup(control->heap, u"orders.hlp", 0);
  control->help_texts[GF_HELP_TYPEID] = vm_mem_strdup(control->heap, u"7", 0);
  // Each row gives the control's help command, the topic passed and what the service must receive.
  // Command 1 turns the topic into a number, so "12" arrives as 12; command 2 passes it as the
  // keyword; command 0 opens the index and drops it. A null topic falls back to the type id text,
  // here "7".
  struct Case {
    int command;
    const char16_t* topic;
    UINT sent;
    uintptr_t number;
    const char* keyword;
  } cases[] = {
      {1, u"12", VM_HELP_CONTEXT, 12, ""},
      {1, nullptr, VM_HELP_CONTEXT, 7, ""},                /* the default topic */
      {2, u"totals", VM_HELP_KEY, 0, "totals"},
      {0, u"totals", VM_HELP_INDEX, 0, ""},
  };
  for (const Case& c : cases) {
    control->help_command = c.command;
    EXPECT_EQ(gfShowHelp(control, c.topic), 1);
    LPCWSTR file, keyword;
    UINT command;
    uintptr_t number;
    vm_win_help_last(&file, &command, &number, &keyword);
    EXPECT_EQ(narrow(file), "orders.hlp");
    EXPECT_EQ(command, c.sent) << c.command;
    EXPECT_EQ(number, c.number) << c.command;
    EXPECT_EQ(narrow(keyword), c.keyword) << c.command;
  }
  /* the keyword search without any topic searches an empty keyword */
  control->help_texts[GF_HELP_TYPEID] = nullptr;
  control->help_command = 2;
  EXPECT_EQ(gfShowHelp(control, nullptr), 1);
  LPCWSTR keyword;
  UINT command;
  vm_win_help_last(nullptr, &command, nullptr, &keyword);
  EXPECT_EQ(command, (UINT)VM_HELP_KEY);
  EXPECT_EQ(narrow(keyword), "");
}

}  // namespace
