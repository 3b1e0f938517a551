/* dialog.cpp - the virtual machine's dialog services: modal dialogs from a module's
 * templates, the device's dialog preparation, check buttons, and the open-file and save-file
 * dialogs, which have no user here: they answer the name (or the cancel) and the filter
 * entry that a host or test set before. */
#include <sys/stat.h>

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
  DWORD entry = 0;                        /* the filter entry it picks; 0 the record's */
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

void vm_file_dialog_entry(DWORD entry) { state().entry = entry; }

static bool file_exists(const std::u16string& name) {
  char path[1024];
  struct stat st;
  return qx_utf16_to_utf8(name.c_str(), path, (int)sizeof path) > 0 && stat(path, &st) == 0 &&
         S_ISREG(st.st_mode);
}

/* Calls the record's hook, when it has one that is enabled. */
static void tell_hook(VmOpenFileName* record, HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  if (record->hook && (record->flags & VM_OFN_ENABLEHOOK)) record->hook(dialog, message, wp, lp);
}

/* Takes the answer set before into the record: 1 when a name was chosen and fits. */
static int take_answer(VmOpenFileName* record, bool must_exist) {
  DialogState& s = state();
  bool chosen = s.name_set;
  std::u16string name = s.name;
  DWORD entry = s.entry;
  s.name_set = false;                     /* one answer per dialog */
  s.name.clear();
  s.entry = 0;
  if (!chosen || name.empty() || !record->file || record->max_file == 0) return 0;
  if (name.size() + 1 > record->max_file) return 0;   /* the caller's buffer is too small */
  if (must_exist && !file_exists(name)) return 0;      /* the user could only cancel then */
  lstrcpynW(record->file, name.c_str(), (int)record->max_file);
  size_t slash = name.find_last_of(u"/\\");
  size_t base = slash == std::u16string::npos ? 0 : slash + 1;
  size_t dot = name.find_last_of(u'.');
  record->file_offset = (WORD)base;
  record->extension_offset = (WORD)(dot == std::u16string::npos || dot < base ? 0 : dot + 1);
  if (record->file_title && record->max_file_title > 0)
    lstrcpynW(record->file_title, name.c_str() + base, (int)record->max_file_title);
  if (entry) record->filter_index = entry;
  return 1;
}

/* One file dialog: the hook sees a hidden window standing for the dialog from
 * WM_INITDIALOG to WM_DESTROY, and OK or Cancel by the answer. */
static int run_file_dialog(VmOpenFileName* record) {
  if (!record) return 0;
  DialogState& s = state();
  s.shown++;
  s.title = record->title ? record->title : u"";
  HWND dialog = nullptr;
  if (record->hook && (record->flags & VM_OFN_ENABLEHOOK))
    dialog = CreateWindowExW(0, u"static", s.title.c_str(), WS_POPUP, 0, 0, 240, 160, record->owner, nullptr,
                             nullptr, nullptr);
  tell_hook(record, dialog, WM_INITDIALOG, 0, (LPARAM)record);
  int chosen = take_answer(record, (record->flags & VM_OFN_FILEMUSTEXIST) != 0);
  tell_hook(record, dialog, WM_COMMAND, chosen ? IDOK : IDCANCEL, 0);
  tell_hook(record, dialog, WM_DESTROY, 0, 0);
  if (dialog) DestroyWindow(dialog);
  return chosen;
}

int vm_get_open_file_name(VmOpenFileName* record) { return run_file_dialog(record); }
int vm_get_save_file_name(VmOpenFileName* record) { return run_file_dialog(record); }
