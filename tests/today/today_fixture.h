/* today_fixture.h - the Today item tests' fixture: a Today screen, an in-memory registry
 * holding items, a copy of the argument-writing child program with a red picture beside it
 * (its icon), and the checks that nothing is left behind. */
#ifndef TODAY_FIXTURE_H
#define TODAY_FIXTURE_H

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qxtoday_host.h"
#include "qxvm25.h"
#include "support/pictures.h"
#include "support/temp.h"
#include "support/text.h"

class TodayTest : public testing::Test {
 protected:
  QxTodayScreen* screen = nullptr;
  std::string dir, app, argsFile, holdFile;
  int handles0 = 0, icons0 = 0, keys0 = 0;

  static constexpr COLORREF kThemeText = RGB(10, 20, 200);
  static constexpr COLORREF kWatermark = RGB(250, 240, 200);

  void SetUp() override {
    handles0 = qx_live_process_handles();
    icons0 = qx_live_icon_count();
    keys0 = qx_registry_open_key_count();
    ASSERT_TRUE(qx_registry_use_file(nullptr));
    dir = test_own_dir();
    app = dir + "app";
    std::filesystem::copy_file(QX_ARGS_CHILD, app);
    chmod(app.c_str(), 0755);
    auto red = bmp24(16, 16, [](int, int) { return 0xFF0000u; });
    std::ofstream(dir + "app.png", std::ios::binary).write(reinterpret_cast<const char*>(red.data()), long(red.size()));
    argsFile = dir + "args", holdFile = dir + "hold";
    setenv("QX_CHILD_OUT", argsFile.c_str(), 1);
    setenv("QX_CHILD_HOLD", holdFile.c_str(), 1);
    screen = qx_today_open(kThemeText, kWatermark);
    ASSERT_NE(screen, nullptr);
  }

  void TearDown() override {
    release();
    qx_today_close(screen);
    qx_registry_set_observer(nullptr, nullptr);
    qx_registry_set_read_observer(nullptr, nullptr);
    qx_process_set_observer(nullptr, nullptr);
    qx_registry_use_file(nullptr);
    unsetenv("QX_CHILD_OUT");
    unsetenv("QX_CHILD_HOLD");
    EXPECT_EQ(qx_live_process_handles(), handles0) << "process handles left open";
    EXPECT_EQ(qx_live_icon_count(), icons0) << "icons left";
    EXPECT_EQ(qx_registry_open_key_count(), keys0) << "registry keys left open";
  }

  void release() { std::ofstream(holdFile) << "go"; }

  static std::u16string item_path(const std::string& name) {
    return u"Software\\Microsoft\\today\\items\\" + widen(name);
  }
  /* Makes the item's key and sets each of the values given (texts and numbers). */
  static void item(const std::string& name, const std::vector<std::pair<std::string, std::string>>& texts,
                   const std::vector<std::pair<std::string, DWORD>>& numbers) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, item_path(name).c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (auto& [value, text] : texts) {
      std::u16string w = widen(text);
      ASSERT_EQ(RegSetValueExW(key, widen(value).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(w.c_str()),
                               DWORD((w.size() + 1) * 2)), ERROR_SUCCESS);
    }
    for (auto& [value, number] : numbers)
      ASSERT_EQ(RegSetValueExW(key, widen(value).c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4),
                ERROR_SUCCESS);
    RegCloseKey(key);
  }

  HWND add(const std::string& name) {
    char error[256] = "";
    HWND window = qx_today_add_item(screen, widen(name).c_str(), error, sizeof error);
    EXPECT_STREQ(error, "");
    return window;
  }

  /* The window's drawing calls since the last look, after painting what is invalid. */
  static std::vector<std::string> paint(HWND window) {
    qx_window_log(window, TRUE);
    qx_pump();
    UpdateWindow(window);
    std::vector<std::string> lines;
    for (int i = 0; i < qx_window_call_count(window); i++) lines.push_back(narrow(qx_window_call(window, i)));
    qx_window_calls_clear(window);
    return lines;
  }

  /* The lines the child programs wrote, one a start. */
  std::vector<std::string> starts() {
    std::ifstream in(argsFile);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  /* Waits until n children have written their line (they write as soon as they start). */
  std::vector<std::string> starts_when(size_t n) {
    for (int i = 0; i < 2000 && starts().size() < n; i++) usleep(5000);
    return starts();
  }
  static std::string marker(HWND window) {
    return "&&qxtdyhwnd:" + std::to_string(vm_hwnd_to_script(window)) + ":qxtdyhwnd&&";
  }
};

#endif
