/* leak_check.cpp - linked into every test program: after each test, every heap the test
 * created must be destroyed, and every device context, GDI object and window it made must
 * be gone. A test that leaves one behind ends its program with a failure naming it. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "qxvm25.h"

namespace {

class LeakCheck : public testing::EmptyTestEventListener {
  size_t heaps_ = 0;
  int dcs_ = 0, gdi_ = 0, windows_ = 0;

  void OnTestStart(const testing::TestInfo&) override {
    heaps_ = vm_live_heaps();
    dcs_ = qx_live_dc_count();
    gdi_ = qx_live_gdi_count();
    windows_ = qx_live_window_count();
  }

  void OnTestEnd(const testing::TestInfo& info) override {
    size_t heaps = vm_live_heaps();
    int dcs = qx_live_dc_count(), gdi = qx_live_gdi_count(), windows = qx_live_window_count();
    if (heaps == heaps_ && dcs == dcs_ && gdi == gdi_ && windows == windows_) return;
    std::fprintf(stderr,
                 "LEAK in %s.%s: %zu heap(s), %d device context(s), %d GDI object(s) and "
                 "%d window(s) left alive\n",
                 info.test_suite_name(), info.name(), heaps - heaps_, dcs - dcs_, gdi - gdi_,
                 windows - windows_);
    std::fflush(stderr);
    std::_Exit(1);
  }
};

const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new LeakCheck);
  return true;
}();

}  // namespace
