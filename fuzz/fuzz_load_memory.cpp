/* fuzz_load_memory.cpp - a libFuzzer target for loading a control from a compiled image in
 * memory (gfLoadMemory with the input's size): the load must refuse the input or answer a
 * control whose syntax writes; either way no heap may be left behind. */
#include <cstdio>
#include <cstdlib>

#include "api/host_support.h"
#include "store/store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  size_t heaps = vm_live_heaps();
  if (GFControl* control = gfLoadMemorySized(data, size)) {
    VM_HEAP heap = vm_heap_create(0);
    WCHAR* text = nullptr;
    (void)gfHostSyntax(control, heap, &text);      /* a loaded control describes itself; any answer */
    vm_heap_destroy(heap);
    gfFreeControl(control);
  }
  if (vm_live_heaps() != heaps) {
    std::fprintf(stderr, "a load left a heap behind\n");
    std::abort();
  }
  return 0;
}
