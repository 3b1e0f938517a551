/* fake_vm.cpp - a stand-in machine library for the launcher run as a process: its
 * VMCE_RunExecutable writes the command line it was handed (UTF-16 bytes) to the file that
 * QX_FAKE_VM_OUT names, so a test reads what an application receives. */
#include <cstdio>
#include <cstdlib>

#include "qxvm25_launch.h"

int VMCE_RunExecutable(HINSTANCE, int32_t, const WCHAR* command_line, LaunchRecord*, const WCHAR*, uint8_t) {
  const char* name = std::getenv("QX_FAKE_VM_OUT");
  FILE* out = name ? std::fopen(name, "wb") : nullptr;
  if (!out) return 1;
  size_t n = 0;
  while (command_line && command_line[n]) n++;
  std::fwrite(command_line, sizeof(WCHAR), n, out);
  std::fclose(out);
  return 0;
}
