/* fuzz_container.cpp - a libFuzzer target for the storage container reader. Each input is
 * read as a container blob: the reader must refuse it or read it; a tree read is written
 * again, and those bytes must read back and write to the same bytes. Nothing may leak. */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/store.h"

static void* save(IStorage* root, VM_HEAP heap, uint32_t* size) {
  return SXStgSaveToBlob(root, heap, 0, size);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  size_t heaps = vm_live_heaps();
  IStorage* root = nullptr;
  if (SXStgOpenFromBlob(data, (uint32_t)size, nullptr, 0, nullptr, 0, &root) == S_OK) {
    VM_HEAP heap = vm_heap_create(0);
    uint32_t first_size = 0, second_size = 0;
    void* first = save(root, heap, &first_size);
    IStorage* again = nullptr;
    if (!first || SXStgOpenFromBlob(first, first_size, nullptr, 0, nullptr, 0, &again) != S_OK) {
      std::fprintf(stderr, "a container written from a tree read does not read back\n");
      std::abort();
    }
    void* second = save(again, heap, &second_size);
    if (!second || second_size != first_size || memcmp(first, second, first_size) != 0) {
      std::fprintf(stderr, "a container read back writes other bytes\n");
      std::abort();
    }
    again->lpVtbl->Release(again);
    root->lpVtbl->Release(root);
    vm_heap_destroy(heap);
  } else if (root) {
    std::fprintf(stderr, "a refused container left a storage\n");
    std::abort();
  }
  if (vm_live_heaps() != heaps) {
    std::fprintf(stderr, "the container reader leaked a heap\n");
    std::abort();
  }
  return 0;
}
