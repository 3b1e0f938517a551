/* main.cpp - qxlaunch: the launcher as a program. Its arguments joined by blanks are the
 * command line; its libraries load from its own folder only; message boxes go to standard
 * error. Exits 0 after a run, 1 when the virtual machine or its entry cannot be had. */
#include <cstdio>
#include <string>
#include <vector>

#include "launcher.h"

/* A message box as a line on standard error: "caption: text". */
static int box_to_stderr(HWND, LPCWSTR text, LPCWSTR title, UINT, void*) {
  std::vector<char> t(size_t(lstrlenW(text)) * 3 + 1), c(size_t(lstrlenW(title)) * 3 + 1);
  qx_utf16_to_utf8(text, t.data(), int(t.size()));
  qx_utf16_to_utf8(title, c.data(), int(c.size()));
  std::fprintf(stderr, "%s: %s\n", c.data(), t.data());
  return IDOK;
}

int main(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; i++) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  std::vector<WCHAR> command_line(line.size() + 1);
  qx_utf8_to_utf16(line.c_str(), command_line.data(), int(command_line.size()));
  qx_set_message_box_handler(box_to_stderr, nullptr);
  /* The program's libraries (the machine, the database client) lie beside it. */
  std::vector<WCHAR> path(4096);
  DWORD n = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
  if (n == 0 || n >= path.size()) {
    std::fprintf(stderr, "qxlaunch: the program's own path cannot be had\n");
    return 1;
  }
  std::u16string folder(path.data(), n);
  folder.resize(folder.find_last_of(u'/') + 1);
  qx_module_set_directory(folder.c_str());
  return launcherRun(launcherModule(), command_line.data());
}
