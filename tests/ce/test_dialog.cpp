/* test_dialog.cpp - dialogs from registered templates run headless by scripted actions, the
 * keys a dialog takes for itself, and message boxes whose handler acts while the box is up. */
#include "ce_fixture.h"

namespace {

const int idName = 100, idLabel = 101;
// The order of the items matters. The label has no WS_TABSTOP, so the edit is the first tab stop
// and gets the focus when the dialog opens, which the scripted typing and the selected initial
// text depend on.
const QxDialogItem items[] = {
    {u"static", u"&Name:", 0, 5, 5, 50, 15, idLabel},
    {u"edit", u"", WS_BORDER | WS_TABSTOP, 60, 5, 100, 18, idName},
    {u"button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 20, 40, 60, 20, IDOK},
    {u"button", u"Cancel", WS_TABSTOP, 90, 40, 60, 20, IDCANCEL},
};
// The last value is the number of entries in items and has to change with that array.
const QxDialogTemplate nameDialog = {u"Name", WS_CAPTION | DS_MODALFRAME, 20, 30, 170, 70, items, 4};

// The dialog procedure and the captureless lambda in the script have no test object to write to,
// so both report through these two variables.
std::u16string typed;
bool ownerEnabledInside = true;

// Expects l to point to a UTF-16 string at WM_INITDIALOG and puts it in the edit. OK and Cancel
// both end here: the text is read while the dialog still exists, then EndDialog makes the button's
// id the result of DialogBoxParamW.
INT_PTR CALLBACK_nameProc(HWND d, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_INITDIALOG:
      SetDlgItemTextW(d, idName, reinterpret_cast<LPCWSTR>(l));
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        WCHAR buf[32];
        GetDlgItemTextW(d, idName, buf, 32);
        typed = buf;
        EndDialog(d, LOWORD(w));
        return TRUE;
      }
  }
  return FALSE;
}

class CeDialog : public CeTest {
 protected:
  HINSTANCE module = nullptr;
  void SetUp() override {
    CeTest::SetUp();
    module = qx_module_register(u"dlgtest");
    qx_module_add_dialog(module, 7, &nameDialog);
    typed.clear();
  }
  // Script and handler are set without naming a window or module, so they are cleared here to keep
  // them from acting in the next test.
  void TearDown() override {
    qx_dialog_script(nullptr, 0);
    qx_set_message_box_handler(nullptr, nullptr);
    CeTest::TearDown();
  }
};

TEST_F(CeDialog, ScriptedDialogEndsWithTheClickedButton) {
  HWND owner = top();
  // The initial text is "x". Because typing replaces the selection, the result is "-abc" and not
  // "x-abc". The call action also yields true when the dialog's handle is dead, so the later
  // EXPECT_FALSE covers that as well.
  const QxDialogAction script[] = {
      {QX_ACT_CALL, 0, nullptr, [](HWND d, void* o) { ownerEnabledInside = IsWindowEnabled(static_cast<HWND>(o)) || !IsWindow(d); },
       owner},
      {QX_ACT_TYPE, idName, u"-abc", nullptr, nullptr},
      {QX_ACT_CLICK, IDOK, nullptr, nullptr, nullptr},
  };
  qx_dialog_script(script, 3);
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(7), owner, CALLBACK_nameProc, LPARAM(u"x")), IDOK);
  EXPECT_EQ(typed, u"-abc") << "the first tab stop gets the focus with its text selected";
  EXPECT_FALSE(ownerEnabledInside) << "the owner is disabled while the dialog runs";
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_EQ(qx_dialog_script_left(), 0);
  DestroyWindow(owner);
}

TEST_F(CeDialog, EnterEscapeAndAnExhaustedScript) {
  const QxDialogAction enter[] = {{QX_ACT_KEY, VK_RETURN, nullptr, nullptr, nullptr}};
  qx_dialog_script(enter, 1);
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(7), nullptr, CALLBACK_nameProc, LPARAM(u"")), IDOK)
      << "Enter presses the default button";
  const QxDialogAction escape[] = {{QX_ACT_KEY, VK_ESCAPE, nullptr, nullptr, nullptr}};
  qx_dialog_script(escape, 1);
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(7), nullptr, CALLBACK_nameProc, LPARAM(u"")), IDCANCEL);
  qx_dialog_script(nullptr, 0);
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(7), nullptr, CALLBACK_nameProc, LPARAM(u"")), IDCANCEL)
      << "no script left: cancelled as by Escape";
  // This procedure never calls EndDialog, so the -1 has to come from the dialog loop itself. The
  // repeating 100 ms timer keeps supplying messages, so waiting for an empty queue would not be
  // enough to detect it.
  auto stubborn = [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; };
  HWND ticking = top();
  SetTimer(ticking, 1, 100, nullptr);
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(7), nullptr, stubborn, 0), -1)
      << "a dialog that will not end is ended, even with a timer running";
  DestroyWindow(ticking);
  EXPECT_EQ(DialogBoxParamW(module, MAKEINTRESOURCEW(8), nullptr, CALLBACK_nameProc, 0), -1) << "no template";
}

TEST_F(CeDialog, MessageBoxHandlerMayDestroyTheWindowUnderTheBox) {
  static HWND victim = nullptr;
  qx_set_message_box_handler(
      [](HWND owner, LPCWSTR, LPCWSTR, UINT, void*) -> int {
        DestroyWindow(owner);
        return IDNO;
      },
      nullptr);
  // The hook puts both facts in one number: IDNO is 7, so a window that outlived the box would
  // give 107 instead of 7.
  hook = [](HWND h, UINT m, WPARAM, LPARAM, bool* handled) -> LRESULT {
    if (m != WM_USER) return 0;
    *handled = true;
    int answer = MessageBoxW(h, u"Sure?", u"Gridform", MB_YESNO);
    return answer + (IsWindow(h) ? 100 : 0);
  };
  victim = top();
  // Focus and capture go to the child, not to the window being destroyed, so the checks show that
  // destruction also releases what its children hold.
  HWND c = child(victim, 1, 0, 0, 10, 10);
  SetFocus(c);
  SetCapture(c);
  SetTimer(victim, 1, 100, nullptr);
  EXPECT_EQ(SendMessageW(victim, WM_USER, 0, 0), IDNO);
  EXPECT_FALSE(IsWindow(victim));
  EXPECT_EQ(GetFocus(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
  // A surviving 100 ms timer would be due within these 500 ms and give the pump something to
  // dispatch.
  qx_clock_advance(500);
  EXPECT_EQ(qx_pump(), 0) << "nothing of the window is left to dispatch";
  MessageBeep(MB_ICONHAND);
}

}  // namespace
