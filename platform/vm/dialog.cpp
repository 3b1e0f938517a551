/* dialog.cpp - the virtual machine's dialog services: modal dialogs from a module's
 * templates, the device's dialog preparation, check buttons, and the Save As file dialog,
 * which has no user here: it answers the name (or the cancel) a host or test set before. */
#include <string>

#include "qxvm25_window.h"

INT_PTR vm_dialog_box_param(HINSTANCE module, LPCWSTR id, HWND owner, DLGPROC proc, LPARAM param) {
  return DialogBoxParamW(module, id, owner, proc, param);
}

/* What the stand-in keeps of the dialogs it prepared and the file dialogs it answered. */
namespace {
struct DialogState {
  int prepared = 0;                       /* vm_init_dialog calls */
  bool name_set = false;                  /* false: the next file dialog is cancelled */
  std::u16string name;                    /* the next file dialog's answer */
  int shown = 0;                          /* file dialogs answered */
  std::u16string title;                   /* the last file dialog's title */
};
DialogState& state() {
  static DialogState s;
  return s;
}
}  // namespace

/* The device sizes a dialog to its screen here; this screen shows it as its template says,
 * so only the call is counted. */
void vm_init_dialog(HWND) { state().prepared++; }
int vm_init_dialog_count(void) { return state().prepared; }

BOOL vm_check_dlg_button(HWND dialog, int id, UINT check) { return CheckDlgButton(dialog, id, check); }
UINT vm_is_dlg_button_checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id); }

void vm_file_dialog_answer(const WCHAR* name) {
  DialogState& s = state();
  s.name_set = name != nullptr;
  s.name = name ? name : u"";
}

int vm_file_dialog_shown(WCHAR* title, int size) {
  const DialogState& s = state();
  if (title && size > 0) lstrcpynW(title, s.title.c_str(), size);
  return s.shown;
}

int vm_get_save_file_name(VmOpenFileName* record) {
  DialogState& s = state();
  s.shown++;
  s.title = record->title ? record->title : u"";
  if (record->hook && (record->flags & VM_OFN_ENABLEHOOK)) record->hook(nullptr, WM_INITDIALOG, 0, (LPARAM)record);
  bool chosen = s.name_set;
  std::u16string name = s.name;
  s.name_set = false;                     /* one answer per dialog */
  s.name.clear();
  if (!chosen || name.empty() || !record->file || record->max_file == 0) return 0;
  if (name.size() + 1 > record->max_file) return 0;   /* the caller's buffer is too small */
  lstrcpynW(record->file, name.c_str(), (int)record->max_file);
  if (record->file_title && record->max_file_title > 0) {
    size_t slash = name.find_last_of(u"/\\");
    std::u16string base = slash == std::u16string::npos ? name : name.substr(slash + 1);
    lstrcpynW(record->file_title, base.c_str(), (int)record->max_file_title);
  }
  return 1;
}
