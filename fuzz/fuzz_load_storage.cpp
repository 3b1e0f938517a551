/* fuzz_load_storage.cpp - a libFuzzer target for loading a control from a storage held in a
 * blob (gfLoadStorage of the container the input holds): its "object" image, else its
 * "source" text. The load must refuse or answer a control whose syntax writes; nothing may
 * be left behind. */
#include <cstdio>
#include <cstdlib>

#include "api/host_support.h"
#include "store/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  size_t heaps = vm_live_heaps();
  IStorage* root = nullptr;
  if (SXStgOpenFromBlob(data, (uint32_t)size, nullptr, 0, nullptr, 0, &root) == S_OK) {
    static VmAppContext app{};
    app.no_prompt = 1;                              /* a source that does not compile: no box */
    app.no_layout = 1;
    if (GFControl* control = gfLoadStorage(root, &app)) {
      VM_HEAP heap = vm_heap_create(0);
      WCHAR* text = nullptr;
      (void)gfHostSyntax(control, heap, &text);   /* any answer will do: the run must not fault */
      vm_heap_destroy(heap);
      gfFreeControl(control);
    }
    root->lpVtbl->Release(root);
  }
  if (vm_live_heaps() != heaps) {
    std::fprintf(stderr, "a load left a heap behind\n");
    std::abort();
  }
  return 0;
}
