/* help.cpp - the virtual machine's help service as a stand-in: nothing is loaded or run; each
 * request is recorded (file, command, context number or keyword) for tests and hosts. */
#include <string>

#include "qxvm25_window.h"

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
