/* resources.cpp - the in-process module registry: modules registered by name, each with
 * its own string table, and LoadStringW over those tables. Modules live as long as the
 * process, so a handle once answered stays valid. */

#include "qxce.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct StringEntry {
  UINT id;
  std::u16string text;
};

struct QxModule {
  std::u16string name;              /* as first registered; matched case-insensitively */
  std::vector<StringEntry> strings; /* sorted by id, one entry per id */
};

struct Registry {
  std::mutex lock;
  std::vector<std::unique_ptr<QxModule>> modules;
};

/* The registry, made on first use so that other libraries' static constructors may call in. */
static Registry& registry() {
  static Registry* r = new Registry; /* never destroyed: handles outlive static destructors */
  return *r;
}

/* Answers the module behind handle when this registry made it, else NULL. Lock held. */
static QxModule* find_module(Registry& r, HINSTANCE handle) {
  for (auto& m : r.modules)
    if (m.get() == handle) return m.get();
  return nullptr;
}

/* Answers the module of the name (case-insensitive), making it on first use; NULL for a
 * NULL or empty name or when memory runs out. */
HINSTANCE qx_module_register(LPCWSTR name) {
  if (!name || !*name) return nullptr;
  try {
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    for (auto& m : r.modules)
      if (lstrcmpiW(m->name.c_str(), name) == 0) return m.get();
    auto module = std::make_unique<QxModule>();
    module->name = name;
    r.modules.push_back(std::move(module));
    return r.modules.back().get();
  } catch (...) {
    return nullptr;
  }
}

/* Replaces the module's strings with a copy of the table (which the caller keeps owning).
 * Entries may come in any order; of equal ids the first in the table wins; an entry with a
 * NULL text is no string. A NULL table or count < 1 leaves the module without strings. An
 * unknown module, or running out of memory, leaves everything as it was. */
void qx_module_set_strings(HINSTANCE module, const QxStringResource* table, int count) {
  try {
    std::vector<StringEntry> strings;
    for (int i = 0; table && i < count; i++)
      if (table[i].text) strings.push_back(StringEntry{table[i].id, table[i].text});
    std::stable_sort(strings.begin(), strings.end(),
                     [](const StringEntry& a, const StringEntry& b) { return a.id < b.id; });
    strings.erase(
        std::unique(strings.begin(), strings.end(),
                    [](const StringEntry& a, const StringEntry& b) { return a.id == b.id; }),
        strings.end());
    Registry& r = registry();
    std::lock_guard<std::mutex> hold(r.lock);
    if (QxModule* m = find_module(r, module)) m->strings.swap(strings);
  } catch (...) {
  }
}

/* Copies string id of the module into buf: at most max - 1 units and a zero (a cut never
 * splits a surrogate pair). Answers the units copied; 0 for an unknown module or id, an
 * empty string, or max < 1. Whenever max >= 1, buf holds a terminated text afterwards
 * (the empty text when nothing was found). */
int LoadStringW(HINSTANCE module, UINT id, LPWSTR buf, int max) {
  if (!buf || max < 1) return 0;
  buf[0] = 0;
  Registry& r = registry();
  std::lock_guard<std::mutex> hold(r.lock);
  QxModule* m = find_module(r, module);
  if (!m) return 0;
  auto it = std::lower_bound(m->strings.begin(), m->strings.end(), id,
                             [](const StringEntry& e, UINT key) { return e.id < key; });
  if (it == m->strings.end() || it->id != id) return 0;
  lstrcpynW(buf, it->text.c_str(), max);
  return lstrlenW(buf);
}
