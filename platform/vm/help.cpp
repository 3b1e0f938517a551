/* help.cpp - the virtual machine's help service as a stand-in: nothing is loaded or run; each
 * request is recorded (file, command, context number or keyword) for tests and hosts. The
 * system library's dialog help (qxsys25) is registered in-process and recorded the same way. */
#include <string>

#include "qxvm25_window.h"
#include "wiring.h"

namespace {

struct HelpRecord {
  int32_t count = 0;
  std::u16string file, keyword;
  UINT command = 0;
  uintptr_t number = 0;
};

HelpRecord& record() {
  static HelpRecord* r = new HelpRecord;
  return *r;
}

}  // namespace

int vm_win_help(HWND, LPCWSTR file, UINT command, uintptr_t data) {
  if (!file || !*file) return 0;
  HelpRecord& r = record();
  r.count++;
  r.file = file;
  r.command = command;
  r.number = command == VM_HELP_CONTEXT ? data : 0;
  r.keyword = command == VM_HELP_KEY && data ? (LPCWSTR)data : u"";
  return 1;
}

int32_t vm_win_help_last(LPCWSTR* file, UINT* command, uintptr_t* number, LPCWSTR* keyword) {
  HelpRecord& r = record();
  if (file) *file = r.file.c_str();
  if (command) *command = r.command;
  if (number) *number = r.number;
  if (keyword) *keyword = r.keyword.c_str();
  return r.count;
}

void vm_win_help_reset(void) { record() = HelpRecord{}; }

/* ---- The system library's dialog help ------------------------------------------------------ */

namespace {

struct DialogHelpRecord {
  int32_t count = 0;
  HWND window = nullptr;
  int dialog = 0;
};

DialogHelpRecord& dialog_help() {
  static DialogHelpRecord r;
  return r;
}

/* SX_HelpForDialogEx of the stand-in for qxsys25: the request is recorded. */
int help_for_dialog(HWND window, int dialog) {
  DialogHelpRecord& r = dialog_help();
  r.count++;
  r.window = window;
  r.dialog = dialog;
  return 1;
}

}  // namespace

void vm_register_system_library(void) {
  HINSTANCE module = qx_module_register(u"qxsys25");
  qx_module_add_proc(module, u"SX_HelpForDialogEx", reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&help_for_dialog)));
}

int32_t vm_dialog_help_last(HWND* window, int* dialog) {
  const DialogHelpRecord& r = dialog_help();
  if (window) *window = r.window;
  if (dialog) *dialog = r.dialog;
  return r.count;
}

void vm_dialog_help_reset(void) { dialog_help() = DialogHelpRecord{}; }
