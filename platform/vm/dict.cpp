/* dict.cpp - dictionaries of texts: a set of keys, each mapped to an empty value. */
#include <new>
#include <string>
#include <unordered_set>

#include "qxvm25.h"

// Keeps a set of distinct UTF-16 keys behind a pointer that the caller gets from vm_dict_create
// and ends with vm_dict_release.
struct VmDict {
  std::unordered_set<std::u16string> keys;
};

VmDict* vm_dict_create(void) { return new (std::nothrow) VmDict; }

int vm_dict_add(VmDict* dict, const WCHAR* key) {
  if (!dict || !key) return 0;
  try {
    // 1 for a new key, 2 for one already there; 0 is left for failure.
    return dict->keys.insert(std::u16string(key)).second ? 1 : 2;
  } catch (const std::bad_alloc&) {
    return 0;
  }
}

int vm_dict_lookup(const VmDict* dict, const WCHAR* key) {
  if (!dict || !key) return 0;
  return dict->keys.count(std::u16string(key)) ? 1 : 0;
}

int32_t vm_dict_count(const VmDict* dict) { return dict ? (int32_t)dict->keys.size() : 0; }

void vm_dict_release(VmDict* dict) { delete dict; }
