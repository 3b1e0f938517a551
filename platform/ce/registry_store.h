/* registry_store.h - the registry as a tree of keys and values, and its file format
 * (docs/registry.md): the reader checks every length and count against the bytes it is
 * given; the writer writes what the reader reads back. Plain C++, so the fuzz target
 * builds it alone. */
#ifndef REGISTRY_STORE_H
#define REGISTRY_STORE_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace registry {

constexpr size_t kMaxKeyName = 255;        /* characters of a key name */
constexpr size_t kMaxValueName = 16383;    /* characters of a value name */
constexpr size_t kMaxData = 1u << 20;      /* bytes of one value's data */
constexpr int kMaxDepth = 64;              /* keys below a root key */
constexpr uint32_t kRootCount = 4;         /* HKEY_CLASSES_ROOT .. HKEY_USERS */

/* Names compare without regard to the case of ASCII letters; the stored name keeps the case
 * it was made with. */
std::u16string fold(const std::u16string& name);

struct Value {
  std::u16string name;
  uint32_t type = 0;
  std::vector<uint8_t> data;
};

struct Key {
  std::u16string name;
  std::map<std::u16string, Value> values;  /* by folded name */
  std::map<std::u16string, Key> keys;      /* by folded name */
};

/* The four root keys, HKEY_CLASSES_ROOT (0x80000000) first. */
struct Tree {
  Key roots[kRootCount];
};

/* Reads a file's bytes into tree; false with why set when anything is out of bounds,
 * repeated, or left over. tree is then unspecified. */
bool read(const uint8_t* data, size_t size, Tree& tree, std::string& why);
std::vector<uint8_t> write(const Tree& tree);
/* A readable listing: one line per key path ("[HKLM\a\b]") and per value ("name"=type:hex),
 * keys and values in folded-name order. */
std::string dump(const Tree& tree);

}  // namespace registry

#endif
