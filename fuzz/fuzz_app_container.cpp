/* fuzz_app_container.cpp - a libFuzzer target for the application container reader. Each
 * input is a program file ending (or not) in a container: the library services must refuse
 * it or open it; every entry that opens reads exactly the size its information gives. The
 * bytes go to a memory file, opened through its /proc path. */
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qxvm25_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  int fd = memfd_create("container", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) != (ssize_t)size) {
    close(fd);
    return 0;
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  WCHAR wide[64];
  qx_utf8_to_utf16(path.c_str(), wide, 64);
  if (VmLibrary* library = vm_lib_open(nullptr, wide, VM_LIB_READ, 0)) {
    /* The seeds' entry names; any other name the fuzzer makes is missed, which is fine. */
    for (const WCHAR* name : {u"app.main", u"big", u"empty", u"d", u"staff.gfs"}) {
      VmLibEntryInfo info{};
      bool listed = vm_lib_entry_info(library, name, &info) == 0;
      int status = vm_lib_entry_open(library, name, VM_LIB_READ, 0);
      if (status == 0) {
        std::vector<uint8_t> bytes(info.size + 1);
        uint32_t n = vm_lib_entry_read(library, bytes.data(), (uint32_t)bytes.size());
        vm_lib_entry_close(library);
        if (!listed || n != info.size) {
          std::fprintf(stderr, "an entry read %u bytes of %u\n", n, info.size);
          std::abort();
        }
      } else if (status == 1 && listed) {
        std::fprintf(stderr, "a listed entry is missing\n");
        std::abort();
      }
    }
    vm_lib_close(library);
  }
  close(fd);
  return 0;
}
