/* msgbox.cpp - the engine's own message box (dialog template 11: a short text in a static,
 * a long one in a read-only edit that scrolls) through which every message box of a control
 * goes, and help through the virtual machine's help service. */
#include "edit/dialogs.h"
#include "view/paint.h"
#include "view/view.h"

#define GF_MSGBOX_EDIT 110                /* the edit that holds a long text */
#define GF_MSGBOX_STATIC 111              /* the static that holds a short one */
#define GF_MSGBOX_STATIC_MAX 100          /* characters a static shows */

/* What the message box shows. */
struct MessageBoxRecord {
  GFControl* control;
  const WCHAR* text;
  const WCHAR* title;                     /* the caption; NULL: the template's */
};

static const GFDialogItem message_box_items[] = {
    {u"button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 100, 65, 44, 16, IDOK},
    {u"edit", u"", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | WS_VSCROLL, 12, 12, 233, 45, GF_MSGBOX_EDIT},
    {u"static", u"", 0, 12, 12, 233, 45, GF_MSGBOX_STATIC},
};
static const GFDialogTemplate message_box_template = {
    GF_DIALOG_MESSAGE_BOX, u"Gridform Error", 257, 92, message_box_items,
    sizeof message_box_items / sizeof message_box_items[0]};

INT_PTR gfMessageBoxDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* record = (MessageBoxRecord*)lp;
      const WCHAR* text = record->text ? record->text : u"";
      int shows_static = lstrlenW(text) <= GF_MSGBOX_STATIC_MAX;
      SetDlgItemTextW(dialog, shows_static ? GF_MSGBOX_STATIC : GF_MSGBOX_EDIT, text);
      ShowWindow(GetDlgItem(dialog, shows_static ? GF_MSGBOX_EDIT : GF_MSGBOX_STATIC), SW_HIDE);
      if (record->title) SetWindowTextW(dialog, record->title);
      WCHAR caption[GF_MESSAGE_MAX + 1];
      GetWindowTextW(dialog, caption, GF_MESSAGE_MAX + 1);
      qx_message_box_shown(dialog, text, caption, MB_OK | MB_ICONEXCLAMATION);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK) EndDialog(dialog, 1);
      return 1;
  }
  return 0;
}

/* Runs a dialog of the engine modally for a control: the first popup window at or above
 * the Gridform window is disabled meanwhile, the dialog is owned by its topmost ancestor,
 * and the wait cursor shows while it is made. Answers what the dialog ended with (-1 when
 * it could not be made). */
INT_PTR gfRunControlDialog(GFControl* control, int id, DLGPROC procedure, LPARAM parameter, HWND owner) {
  GFWindowState* state = gfWindowState(control);
  HWND window = state ? state->window : nullptr;
  HWND popup = window ? gfTopLevelWindow(window, 1) : nullptr;
  if (!owner) owner = window ? gfTopLevelWindow(window, 0) : nullptr;
  HCURSOR old = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  bool reenable = popup && IsWindowEnabled(popup);
  if (reenable) EnableWindow(popup, FALSE);
  INT_PTR result = DialogBoxParamW(gfDialogModule(), MAKEINTRESOURCEW(id), owner, procedure, parameter);
  if (reenable && IsWindow(popup)) EnableWindow(popup, TRUE);
  SetCursor(old);
  return result;
}

/* Shows text in the message box under a caption (NULL: the control's message title, else
 * the template's); nothing for a quiet control. */
static void show_message(GFControl* control, const WCHAR* text, const WCHAR* title) {
  if (!control || gfControlQuiet(control)) return;
  MessageBoxRecord record{control, text, title ? title : control->message_title};
  gfRunControlDialog(control, GF_DIALOG_MESSAGE_BOX, gfMessageBoxDlgProc, (LPARAM)&record);
}

void gfMessageBox(GFControl* control, const WCHAR* text) { show_message(control, text, nullptr); }

/* Every error box of a control comes here. */
static void control_error_box(const GFControl* control, const WCHAR* text, const WCHAR* title) {
  show_message(const_cast<GFControl*>(control), text, title);
}

int gfShowHelp(GFControl* control, const WCHAR* topic) {
  const WCHAR* file = control->help_texts[GF_HELP_FILE];
  if (!file || !*file) return 0;
  if (!topic) topic = control->help_texts[GF_HELP_TYPEID];
  UINT command = VM_HELP_INDEX;
  uintptr_t data = 0;
  if (control->help_command == 1) {
    command = VM_HELP_CONTEXT;
    data = topic ? (uintptr_t)(intptr_t)qx_wtol(topic) : 0;
  } else if (control->help_command == 2) {
    command = VM_HELP_KEY;
    data = (uintptr_t)(topic ? topic : u"");
  }
  GFWindowState* state = gfWindowState(control);
  HWND owner = state ? gfTopLevelWindow(state->window, 0) : nullptr;
  return vm_win_help(owner, file, command, data);
}

void gfInstallMessageBox(void) {
  gfRegisterDialog(&message_box_template);
  gfSetMessageBoxHook(control_error_box);
}
