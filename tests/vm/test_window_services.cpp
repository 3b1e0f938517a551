/* test_window_services.cpp - the virtual machine's window services: child enumeration that
 * survives a call destroying windows, properties under names and atoms, liveness, library
 * availability from the in-process registrations, and the table of window handles handed
 * to scripts as 32-bit values. */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "qxvm25.h"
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
    auto* state = (Walk*)data;
    state->seen->push_back(w);
    if (state->destroy && w != state->destroy) vm_destroy_window(state->destroy);
    state->destroy = nullptr;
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

/* Each live window handed to a script gets a 32-bit value of its own, never 0, the same each
 * time; it maps back to its window while that window lives and to nothing after. However many
 * windows come and go meanwhile, no other window gets the value of one that lives. An
 * object's window word is such a value. */
TEST_F(WindowServices, HandlesHandedToScriptsMapBackWhileTheirWindowLives) {
  HWND a = child(top, 1), b = child(top, 2);
  uint32_t va = vm_hwnd_to_script(a), vb = vm_hwnd_to_script(b);
  EXPECT_NE(va, 0u);
  EXPECT_NE(vb, 0u);
  EXPECT_NE(va, vb);
  EXPECT_EQ(vm_hwnd_to_script(a), va);
  EXPECT_EQ(vm_hwnd_from_script(va), a);
  EXPECT_EQ(vm_hwnd_from_script(vb), b);
  EXPECT_EQ(vm_hwnd_to_script(nullptr), 0u);
  EXPECT_EQ(vm_hwnd_to_script((HWND)(uintptr_t)0x7FFFFFFF0ull), 0u) << "no live window";
  EXPECT_EQ(vm_hwnd_from_script(0), nullptr);
  EXPECT_EQ(vm_hwnd_from_script(0xFFFFFFFFu), nullptr) << "never handed out";

  VM_HEAP heap = vm_heap_create(0);
  VmObject* o = vm_object_new(heap, 0x4001, nullptr);
  vm_object_set_hwnd(o, b);
  EXPECT_EQ((uint32_t)vm_obj_get_long(o, 0), vb);
  VmCall call{};
  call.heap = heap;
  EXPECT_EQ(vm_object_hwnd(&call, o), b);
  EXPECT_EQ(vm_obj_set_long(o, 0, (int32_t)va), 0);
  EXPECT_EQ(vm_object_hwnd(&call, o), a);
  EXPECT_EQ(vm_obj_set_long(o, 2, 7), 0);       /* another variable holds a long */
  EXPECT_EQ(vm_obj_get_long(o, 2), 7);
  EXPECT_EQ(vm_obj_set_long(o, -1, 7), -1);
  EXPECT_EQ(vm_object_attach_window(o, b), a) << "answers the window it stood for";
  EXPECT_EQ(vm_object_hwnd(&call, o), b);
  EXPECT_EQ(vm_object_attach_window(nullptr, a), nullptr);

  vm_destroy_window(b);
  EXPECT_EQ(vm_hwnd_from_script(vb), nullptr);
  vm_object_set_hwnd(o, b);
  EXPECT_EQ(vm_obj_get_long(o, 0), 0) << "a dead window gets no value";

  std::set<uint32_t> live{va};            /* windows made and handed out; half destroyed */
  for (int i = 0; i < 300; i++) {
    HWND w = child(top, 100 + i);
    uint32_t v = vm_hwnd_to_script(w);
    EXPECT_NE(v, 0u);
    if (i % 2) {
      vm_destroy_window(w);
      continue;
    }
    EXPECT_TRUE(live.insert(v).second) << "the value of a live window was handed out again";
  }
  for (uint32_t v : live) EXPECT_NE(vm_hwnd_from_script(v), nullptr);
  EXPECT_EQ(vm_hwnd_from_script(va), a);
  vm_object_release(o);
  vm_heap_destroy(heap);
}

}  // namespace
