/* test_modules.cpp - the module loader's folder, errors and file names: shared objects load
 * from the one folder set (a program's own), a load fails with the thread's last error, a
 * test can make a load fail and watch every load, and a module answers only its own exports. */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qxce.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

void observe(LPCWSTR name, HMODULE module, void* data) {
  static_cast<std::vector<std::string>*>(data)->push_back(narrow(name) + (module ? "+" : "-"));
}

}  // namespace

TEST(CeModuleLoader, OneFolderFailuresObserverAndFileNames) {
  ScratchDirectory dir;
  std::filesystem::path file = dir.path / "libqxmodtest25.so";
  std::filesystem::create_symlink(QX_GRAPH_LIBRARY, file);
  std::vector<std::string> loads;
  qx_module_set_load_observer(observe, &loads);

  /* Not in this library's folder: not found, whatever other folder holds it. */
  EXPECT_EQ(LoadLibraryW(u"qxmodtest25.dll"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));
  qx_module_set_directory(widen(dir.path.string()).c_str());
  HMODULE module = LoadLibraryW(u"qxmodtest25.dll");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(GetLastError(), 0u);

  /* Its own export, not one of a library it depends on (the system library's). */
  EXPECT_NE(GetProcAddressW(module, u"BGR_CreateGraph"), nullptr);
  EXPECT_EQ(GetProcAddressW(module, u"LoadLibraryW"), nullptr);

  WCHAR name[4096];
  DWORD n = GetModuleFileNameW(module, name, 4096);
  EXPECT_EQ(narrow(std::u16string(name, n)), file.string());
  EXPECT_EQ(GetModuleFileNameW(module, name, 5), 5u) << "cut: the size";
  EXPECT_EQ(narrow(name), file.string().substr(0, 4));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
  char exe[4096];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe);
  ASSERT_GT(length, 0);
  n = GetModuleFileNameW(nullptr, name, 4096);
  EXPECT_EQ(narrow(std::u16string(name, n)), std::string(exe, size_t(length)));

  /* A failure set for a name, with or without ".dll" and in any case; the last error is the
   * thread's own. */
  qx_module_fail(u"QXMODTEST25", 0x80090006u);
  EXPECT_EQ(LoadLibraryW(u"qxmodtest25.dll"), nullptr);
  EXPECT_EQ(GetLastError(), 0x80090006u);
  DWORD other = 1;
  std::thread([&] { other = GetLastError(); SetLastError(7); }).join();
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(GetLastError(), 0x80090006u);
  qx_module_fail(u"qxmodtest25.dll", 0);
  EXPECT_EQ(LoadLibraryW(u"qxmodtest25.dll"), module);
  EXPECT_EQ(qx_module_load_count(module), 2);

  EXPECT_EQ(loads, (std::vector<std::string>{"qxmodtest25.dll-", "qxmodtest25.dll+", "qxmodtest25.dll-",
                                             "qxmodtest25.dll+"}));
  qx_module_set_load_observer(nullptr, nullptr);
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_EQ(GetModuleFileNameW(module, name, 4096), 0u) << "unloaded";
  qx_module_set_directory(nullptr);
  EXPECT_EQ(LoadLibraryW(u"qxmodtest25.dll"), nullptr) << "back to this library's folder";
}
