/* fuzz_container.cpp - a libFuzzer target for the storage container reader. Each input is
 * read as a container blob: the reader must refuse it or read it; a tree read is written
 * again, and those bytes must read back and write to the same bytes. The input is also read
 * as a container file, which leaves large streams in the file until they are needed: it
 * must be refused or read as the blob is, and its tree committed must hold the same bytes.
 * Nothing may leak. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "store/store.h"

static void* save(IStorage* root, VM_HEAP heap, uint32_t* size) {
  return SXStgSaveToBlob(root, heap, 0, size);
}

/* The input as a file of this process's own; its name as UTF-16. */
static std::u16string as_file(const uint8_t* data, size_t size) {
  static const std::string path = std::string(getenv("TMPDIR") ? getenv("TMPDIR") : "/tmp") +
                                  "/fuzz_container." + std::to_string(getpid());
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(data, 1, size, file) != size || std::fclose(file) != 0) {
    std::fprintf(stderr, "cannot write %s\n", path.c_str());
    std::abort();
  }
  return std::u16string(path.begin(), path.end());
}

/* What the file reader makes of the input: NULL when it refuses, else its tree committed
 * (the streams left in the file are copied from it into the new one) and that container
 * read and written again as a blob. */
static void* read_as_file(const uint8_t* data, size_t size, VM_HEAP heap, uint32_t* saved) {
  std::u16string name = as_file(data, size);
  IStorage* root = nullptr;
  if (SXStgOpenStorage(name.c_str(), nullptr, 0x20, nullptr, 0, &root) != S_OK) {
    if (root) {
      std::fprintf(stderr, "a refused container file left a storage\n");
      std::abort();
    }
    return nullptr;
  }
  if (root->lpVtbl->Commit(root, 0) != S_OK) {
    std::fprintf(stderr, "a container file read does not commit\n");
    std::abort();
  }
  root->lpVtbl->Release(root);
  std::string path(name.begin(), name.end());
  std::string written;
  if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
    char piece[65536];
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, file)) > 0;) written.append(piece, n);
    std::fclose(file);
  }
  IStorage* again = nullptr;
  void* bytes = nullptr;
  if (SXStgOpenFromBlob(written.data(), (uint32_t)written.size(), nullptr, 0, nullptr, 0, &again) != S_OK ||
      !(bytes = save(again, heap, saved))) {
    std::fprintf(stderr, "a container file committed does not read back\n");
    std::abort();
  }
  again->lpVtbl->Release(again);
  return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  size_t heaps = vm_live_heaps();
  VM_HEAP file_heap = vm_heap_create(0);
  uint32_t file_size = 0;
  void* from_file = read_as_file(data, size, file_heap, &file_size);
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
    if (!from_file || file_size != first_size || memcmp(first, from_file, first_size) != 0) {
      std::fprintf(stderr, "the container read as a file holds other bytes than as a blob\n");
      std::abort();
    }
    again->lpVtbl->Release(again);
    root->lpVtbl->Release(root);
    vm_heap_destroy(heap);
  } else if (root) {
    std::fprintf(stderr, "a refused container left a storage\n");
    std::abort();
  } else if (from_file) {
    std::fprintf(stderr, "a container refused as a blob reads as a file\n");
    std::abort();
  }
  vm_heap_destroy(file_heap);
  if (vm_live_heaps() != heaps) {
    std::fprintf(stderr, "the container reader leaked a heap\n");
    std::abort();
  }
  return 0;
}
