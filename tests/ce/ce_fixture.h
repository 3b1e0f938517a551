/* ce_fixture.h - the fixture of the window and drawing tests: a recording window class, and
 * the check that a test leaves no window, GDI object, device context, timer or class behind. */
#ifndef CE_FIXTURE_H
#define CE_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qxce.h"
#include "support/text.h"

/* One message as a window procedure saw it. */
struct Seen {
  HWND window;
  UINT msg;
  WPARAM w;
  LPARAM l;
};

class CeTest : public testing::Test {
 protected:
  static std::vector<Seen>* seen;   /* every message of the recording class, in order */
  static LRESULT (*hook)(HWND, UINT, WPARAM, LPARAM, bool* handled); /* per-test behaviour */
  int windows0 = 0, objects0 = 0, dcs0 = 0, timers0 = 0, classes0 = 0;
  std::vector<Seen> log;

  static LRESULT CALLBACK_proc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (seen) seen->push_back(Seen{h, m, w, l});
    if (hook) {
      bool handled = false;
      LRESULT r = hook(h, m, w, l, &handled);
      if (handled) return r;
    }
    return DefWindowProcW(h, m, w, l);
  }

  void SetUp() override {
    windows0 = qx_live_window_count();
    objects0 = qx_live_gdi_count();
    dcs0 = qx_live_dc_count();
    timers0 = qx_timer_count();
    classes0 = qx_class_count();
    seen = &log;
    hook = nullptr;
    qx_clock_set_manual(TRUE);
    WNDCLASSW wc{};
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = CALLBACK_proc;
    wc.cbWndExtra = 8;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = u"rec";
    ASSERT_NE(RegisterClassW(&wc), 0);
  }

  void TearDown() override {
    EXPECT_TRUE(UnregisterClassW(u"rec", nullptr));
    qx_clock_set_manual(FALSE);
    seen = nullptr;
    hook = nullptr;
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(qx_live_window_count(), windows0) << "windows left alive";
    EXPECT_EQ(qx_live_gdi_count(), objects0) << "GDI objects left alive";
    EXPECT_EQ(qx_live_dc_count(), dcs0) << "device contexts left alive";
    EXPECT_EQ(qx_timer_count(), timers0) << "timers left alive";
    EXPECT_EQ(qx_class_count(), classes0) << "classes left registered";
  }

  /* Messages of one kind seen by one window (NULL: any window). */
  std::vector<Seen> of(UINT msg, HWND window = nullptr) const {
    std::vector<Seen> out;
    for (const Seen& s : log)
      if (s.msg == msg && (!window || s.window == window)) out.push_back(s);
    return out;
  }

  HWND top(DWORD style = WS_VISIBLE, int w = 200, int h = 150) {
    return CreateWindowExW(0, u"rec", u"top", style, 10, 20, w, h, nullptr, nullptr, nullptr, nullptr);
  }
  HWND child(HWND parent, int id, int x, int y, int w, int h, DWORD style = WS_CHILD | WS_VISIBLE) {
    return CreateWindowExW(0, u"rec", u"child", style, x, y, w, h, parent,
                           reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
  }
};

inline std::vector<Seen>* CeTest::seen = nullptr;
inline LRESULT (*CeTest::hook)(HWND, UINT, WPARAM, LPARAM, bool*) = nullptr;

inline std::u16string u16(LPCWSTR s) {
  return s ? std::u16string(s) : std::u16string(u"(null)");
}

#endif
