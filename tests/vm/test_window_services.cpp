/* test_window_services.cpp - the virtual machine's window services: child enumeration that
 * survives a call destroying windows, properties under names and atoms, liveness, and
 * library availability from the in-process registrations. */
#include <gtest/gtest.h>

#include <vector>

#include "qxvm25_window.h"
#include "support/windows.h"

namespace {

LRESULT plain(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, msg, wp, lp); }

struct WindowServices : testing::Test {
  HWND top = nullptr;
  void SetUp() override {
    ASSERT_TRUE(test_window_class(u"QxVmWindow", plain));
    top = vm_create_window(u"QxVmWindow", u"top", 0, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(top, nullptr);
  }
  void TearDown() override { vm_destroy_window(top); }
  HWND child(HWND parent, int id) {
    return vm_create_window_ex(0, u"QxVmWindow", u"", WS_CHILD, 0, 0, 10, 10, parent,
                               (HMENU)(uintptr_t)id, nullptr, nullptr);
  }
};

TEST_F(WindowServices, EnumerationReachesGrandchildrenAndSkipsWhatACallDestroyed) {
  HWND a = child(top, 1), b = child(top, 2), inner = child(a, 3);
  std::vector<HWND> seen;
  struct Walk {
    std::vector<HWND>* seen;
    HWND destroy;
  } walk{&seen, inner};
  vm_enum_child_windows(top, [](HWND w, LPARAM data) -> BOOL {
    auto* walk = (Walk*)data;
    walk->seen->push_back(w);
    if (walk->destroy && w != walk->destroy) vm_destroy_window(walk->destroy);
    walk->destroy = nullptr;
    return TRUE;
  }, (LPARAM)&walk);
  EXPECT_EQ(seen.size(), 2u);             /* the grandchild died before its turn */
  EXPECT_FALSE(vm_is_window(inner));
  EXPECT_TRUE(vm_is_window(a) && vm_is_window(b));
  EXPECT_FALSE(vm_is_window(nullptr));
  EXPECT_FALSE(vm_destroy_window(inner));
}

TEST_F(WindowServices, PropertiesUnderNamesAndAtoms) {
  ATOM atom = vm_add_atom(u"gfprop_test");
  ASSERT_NE(atom, 0);
  EXPECT_EQ(vm_add_atom(u""), 0);
  EXPECT_TRUE(vm_set_prop(top, MAKEINTATOM(atom), (HANDLE)0x1234));
  EXPECT_EQ(vm_get_prop(top, u"GFPROP_TEST"), (HANDLE)0x1234);
  EXPECT_EQ(vm_remove_prop(top, u"gfprop_test"), (HANDLE)0x1234);
  EXPECT_EQ(vm_get_prop(top, MAKEINTATOM(atom)), nullptr);
  vm_delete_atom(atom);
  EXPECT_EQ(vm_char_upper(u'\u00e9'), u'\u00c9');
}

TEST_F(WindowServices, LibraryAvailability) {
  HINSTANCE probe = qx_module_register(u"qx_vm_window_probe.dll");
  qx_module_add_proc(probe, u"probe", [](void) -> intptr_t { return 1; });
  EXPECT_EQ(vm_library_available(u"qx_vm_window_probe.dll"), 1);
  EXPECT_EQ(vm_library_available(u"qx_no_such_library.dll"), 0);
  EXPECT_EQ(vm_library_available(nullptr), 0);
}

}  // namespace
