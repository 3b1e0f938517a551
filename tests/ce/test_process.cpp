/* test_process.cpp - processes started from a file, never a shell: the child gets the
 * command line's arguments, the exit code reads STILL_ACTIVE while it runs, termination
 * sets the code, and handles close through CloseHandle. Also icons taken from pictures and
 * entry points by ordinal. */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "qxce.h"
#include "support/pictures.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

// Each test runs in its own folder and steers the child through environment variables: one names
// the file it writes its arguments to, one the file it is held on until release() makes it.
// TearDown then checks that the test closed every process handle it got.
class ProcessTest : public testing::Test {
 protected:
  int handles0 = 0;
  std::string dir, out, hold;
  void SetUp() override {
    handles0 = qx_live_process_handles();
    dir = test_own_dir();
    // The names are joined without a separator, so the folder string must already end in a slash.
    out = dir + "args", hold = dir + "hold";
    // Set before any CreateProcessW: the tests pass no environment block, so the child inherits
    // these.
    setenv("QX_CHILD_OUT", out.c_str(), 1);
    setenv("QX_CHILD_HOLD", hold.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QX_CHILD_OUT");
    unsetenv("QX_CHILD_HOLD");
    // Only one test sets this; clearing it here keeps its exit code out of later tests even when
    // an ASSERT ends that test early.
    unsetenv("QX_CHILD_EXIT");
    EXPECT_EQ(qx_live_process_handles(), handles0);
  }
  // A file that was never made reads as an empty string, which the refusal test relies on.
  std::string written() {
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The temporary stream is closed at the end of the statement, so the file is complete on return.
  void release() { std::ofstream(hold) << "go"; }
  static void closed(PROCESS_INFORMATION& pi) {
    EXPECT_TRUE(CloseHandle(pi.hProcess));
    EXPECT_TRUE(CloseHandle(pi.hThread));
  }
};

std::u16string seen;
// Builds strings from both pointers, so neither may be null; the observer is therefore set only
// around a call that passes an application and a line.
void observe(LPCWSTR application, LPCWSTR line, void*) {
  seen = std::u16string(application) + u" <" + line + u">";
}

}  // namespace

TEST_F(ProcessTest, TheChildGetsTheArgumentsAndItsExitCodeReads) {
  std::u16string child = widen(QX_ARGS_CHILD);
  // Splits into three arguments: the quotes join "two words" and are dropped, while & and ; stay
  // plain characters because no shell reads them.
  std::u16string line = u"&&qxtdyhwnd:42:qxtdyhwnd&& \"two words\" ;rm";
  setenv("QX_CHILD_EXIT", "3", 1);
  qx_process_set_observer(observe, nullptr);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(child.c_str(), line.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                             nullptr, nullptr, &pi));
  qx_process_set_observer(nullptr, nullptr);
  EXPECT_EQ(seen, child + u" <" + line + u">");
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, DWORD(STILL_ACTIVE));                      // held until released
  // A zero timeout only polls, so the test does not block on the held child.
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), DWORD(WAIT_TIMEOUT));
  release();
  // release() has to come first, or this endless wait would never return. Waiting on the thread
  // handle is enough for the process handle to give the final code.
  ASSERT_EQ(WaitForSingleObject(pi.hThread, INFINITE), DWORD(WAIT_OBJECT_0));
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 3u);
  // Read only after the wait, when the child has finished writing. It puts | between arguments and
  // ends with a newline.
  EXPECT_EQ(written(), "&&qxtdyhwnd:42:qxtdyhwnd&&|two words|;rm\n");
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));            // already ended
  closed(pi);
  // pi still holds the old values after closed(); a closed handle must be refused, not answered
  // from a remembered process.
  EXPECT_FALSE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_FALSE(CloseHandle(pi.hThread));
}

// Nothing releases the first child, so it is still held when it is terminated.
TEST_F(ProcessTest, TerminateEndsTheChildWithTheCodeGiven) {
  std::u16string child = widen(QX_ARGS_CHILD);
  PROCESS_INFORMATION pi{};
  ASSERT_TRUE(CreateProcessW(child.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_TRUE(TerminateProcess(pi.hProcess, 0));
  // Starts at 1 so that the 0 expected below must have been stored by the query.
  DWORD code = 1;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 0u);
  closed(pi);
  // Closing the handles of a running child leaves no zombie behind the handles' back.
  ASSERT_TRUE(CreateProcessW(child.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
  closed(pi);
  // The second child was still held when its handles were closed; this lets it end by itself.
  release();
}

TEST_F(ProcessTest, OnlyAnExistingExecutableFileStarts) {
  std::string plain = dir + "plain", script = dir + "script";
  std::ofstream(plain) << "not a program";
  std::ofstream(script) << "#!/bin/sh\ntouch " << dir << "ran\n";
  chmod(script.c_str(), 0755);
  // The last entry must be taken whole as one file name. If a shell ran it, touch would make the
  // file "ran", which the end of the test looks for.
  const std::string refused[] = {
      "",                                               // nothing named
      "args_child",                                     // not a full path
      dir + "missing",
      dir,                                              // a folder
      plain,                                            // not executable
      std::string(QX_ARGS_CHILD) + " ; touch " + dir + "ran",   // a shell command
  };
  for (const std::string& path : refused) {
    std::u16string app = widen(path);
    PROCESS_INFORMATION pi{};
    EXPECT_FALSE(CreateProcessW(app.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi))
        << path;
    EXPECT_EQ(pi.hProcess, nullptr);
  }
  // This program does start in the other tests, so the two refusals below come from their
  // arguments: inherited handles in the first, an environment block in the second.
  std::u16string child = widen(QX_ARGS_CHILD);
  PROCESS_INFORMATION pi{};
  int environment = 0;
  EXPECT_FALSE(CreateProcessW(child.c_str(), nullptr, nullptr, nullptr, TRUE, 0, nullptr, nullptr, nullptr, &pi));
  EXPECT_FALSE(CreateProcessW(child.c_str(), nullptr, nullptr, nullptr, FALSE, 0, &environment, nullptr, nullptr, &pi));
  EXPECT_TRUE(written().empty());
  struct stat st;
  EXPECT_NE(stat((dir + "ran").c_str(), &st), 0);
}

TEST(IconTest, AProgramsIconIsThePictureBesideIt) {
  std::string dir = test_own_dir();
  // One solid colour, so scaling from 4 x 4 to 16 x 16 cannot change the pixels checked below.
  auto red = bmp24(4, 4, [](int, int) { return 0xFF0000u; });
  std::ofstream(dir + "app.png", std::ios::binary).write(reinterpret_cast<const char*>(red.data()), long(red.size()));
  // The content is no program, so the icon can only come from app.png beside it.
  std::ofstream(dir + "app.exe") << "x";
  std::ofstream(dir + "bare") << "x";
  int icons0 = qx_live_icon_count();
  struct Case {
    std::string file;
    UINT made;
  } cases[] = {{dir + "app.exe", 1}, {dir + "app", 1}, {dir + "app.png", 1}, {dir + "bare", 0}, {dir + "none.exe", 0}};
  for (const Case& c : cases) {
    // Starts non-null so that a failed call is seen to set it to null.
    HICON small = reinterpret_cast<HICON>(1);
    std::u16string file = widen(c.file);
    EXPECT_EQ(ExtractIconExW(file.c_str(), 0, nullptr, &small, 1), c.made) << c.file;
    EXPECT_EQ(small != nullptr, c.made == 1) << c.file;
    if (small) {
      EXPECT_TRUE(DestroyIcon(small));
    }
  }
  HICON small = nullptr;
  std::u16string app = widen(dir + "app.exe");
  EXPECT_EQ(ExtractIconExW(app.c_str(), 1, nullptr, &small, 1), 0u);     // one icon a file
  ASSERT_EQ(ExtractIconExW(app.c_str(), 0, nullptr, &small, 1), 1u);

  // Drawn at its own size, 16 x 16, and recorded.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 20, 20);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PatBlt(dc, 0, 0, 20, 20, WHITENESS);
  // Drops what was recorded so far, so that DrawIconEx is call 0 and the only one.
  qx_dc_calls_clear(dc);
  EXPECT_TRUE(DrawIconEx(dc, 2, 0, small, 0, 0, 0, nullptr, DI_NORMAL));
  ASSERT_EQ(qx_dc_call_count(dc), 1);
  EXPECT_EQ(narrow(qx_dc_call(dc, 0)), "DrawIconEx(2,0,16,16)");
  EXPECT_EQ(GetPixel(dc, 2, 0), RGB(255, 0, 0));
  // The icon covers columns 2 to 17 (2 + 16 - 1) and rows 0 to 15: this is its last corner, and
  // columns 1 and 18 stay white.
  EXPECT_EQ(GetPixel(dc, 17, 15), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 18, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 1, 0), RGB(255, 255, 255));
  // The bitmap must be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  EXPECT_TRUE(DestroyIcon(small));
  EXPECT_FALSE(DestroyIcon(small));
  EXPECT_EQ(qx_live_icon_count(), icons0);
}

namespace {
intptr_t answer_five() { return 5; }
}  // namespace

// MAKEINTRESOURCEW carries the number in the pointer value itself, so the text "240" is a
// different key: a name, which this module does not have.
TEST(OrdinalTest, AnEntryIsFoundByItsNumberOnly) {
  HINSTANCE module = qx_module_register(u"ordinals_test");
  qx_module_add_proc(module, MAKEINTRESOURCEW(240), answer_five);
  HMODULE loaded = LoadLibraryW(u"ordinals_test");
  ASSERT_EQ(loaded, module);
  FARPROC entry = GetProcAddressW(loaded, MAKEINTRESOURCEW(240));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry(), 5);
  EXPECT_EQ(GetProcAddressW(loaded, MAKEINTRESOURCEW(241)), nullptr);
  EXPECT_EQ(GetProcAddressW(loaded, u"240"), nullptr);
  FreeLibrary(loaded);
}
