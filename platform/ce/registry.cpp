/* registry.cpp - the registry calls over one tree of keys (registry_store.h), kept in a file
 * that every change writes back whole before the call answers. Key handles name a path, not
 * a node, so a handle stays sound when the tree is read again. */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "ce_internal.h"
#include "registry_store.h"

namespace {

// Serves registry calls from one tree in memory, guarded by one mutex. A call turns its handle
// into an OpenKey, a root number with a path, and find walks the tree along that path anew. Calls
// that change the tree save it before they answer and undo the change in memory when the save
// fails, so that memory and file agree. Observers are copied under the lock and called after its
// release. Loading another file replaces the tree but leaves the open handles, which then name the
// same paths in the new tree.
struct OpenKey {
  uint32_t root;                          /* 0 .. 3: HKEY_CLASSES_ROOT .. HKEY_USERS */
  std::vector<std::u16string> path;       /* key names below the root, as first given */
};

struct Registry {
  std::mutex lock;
  registry::Tree tree;
  std::string file;                       /* empty: in memory only */
  std::string error;
  // Only handles given out by hand_out are here; the root keys are recognised by their value in
  // key_of.
  std::map<uintptr_t, OpenKey> open;
  uintptr_t next = 0x1000;
  QxRegistryObserver observer = nullptr;
  void* observerContext = nullptr;
  QxRegistryReadObserver readObserver = nullptr;
  void* readObserverContext = nullptr;
};

Registry& reg() {
  static auto* r = new Registry;
  return *r;
}

const char* const kRootNames[registry::kRootCount] = {"HKCR", "HKCU", "HKLM", "HKU"};

/* The open key a handle names (a root key or one handed out), or false. */
bool key_of(Registry& r, HKEY key, OpenKey& out) {
  uintptr_t h = uintptr_t(key);
  // Root handles are computed, not looked up: 0x80000002 gives root 2, HKLM, with an empty path.
  if (h >= 0x80000000u && h < 0x80000000u + registry::kRootCount) {
    out = OpenKey{uint32_t(h - 0x80000000u), {}};
    return true;
  }
  auto it = r.open.find(h);
  if (it == r.open.end()) return false;
  out = it->second;
  return true;
}

/* Adds the names of sub ("a\b\c"; empty parts skipped) to path; false for a name too long. */
bool add_path(std::vector<std::u16string>& path, LPCWSTR sub) {
  // No subkey means the key itself, so the path stays as it is.
  if (!sub) return true;
  std::u16string part;
  for (const char16_t* p = sub;; p++) {
    if (*p == u'\\' || *p == 0) {
      // A name ends at a backslash or at the final zero, so the last one is checked and added here
      // too. "a\\b\" with a doubled and a trailing backslash adds just a and b. On failure path
      // may already hold some of the names, so callers must drop it.
      if (part.size() > registry::kMaxKeyName) return false;
      if (!part.empty()) path.push_back(part);
      part.clear();
      if (*p == 0) break;
    } else {
      part += *p;
    }
  }
  // The limit applies to the whole path below the root, including the names the handle already
  // had.
  return path.size() <= size_t(registry::kMaxDepth);
}

// Compares folded names; an empty path gives the root itself. The pointer is good only while the
// lock is held and the tree is not replaced.
registry::Key* find(Registry& r, const OpenKey& k) {
  registry::Key* key = &r.tree.roots[k.root];
  for (const std::u16string& name : k.path) {
    auto it = key->keys.find(registry::fold(name));
    if (it == key->keys.end()) return nullptr;
    key = &it->second;
  }
  return key;
}

// Gives a new handle on every call, even for a path that is already open, so each one needs its
// own RegCloseKey. The first is 0x1004. The caller holds the lock and has made sure that the key
// exists.
HKEY hand_out(Registry& r, OpenKey k) {
  uintptr_t h = r.next += 4;
  r.open.emplace(h, std::move(k));
  return reinterpret_cast<HKEY>(h);
}

/* Writes the tree to its file, when it has one. */
bool save(Registry& r) {
  // A registry without a file counts as saved, so changes to it succeed in memory.
  if (r.file.empty()) return true;
  std::vector<uint8_t> bytes = registry::write(r.tree);
  QxOutput* out = qx_output_open(r.file.c_str(), nullptr);
  if (!out) return false;
  // Output that could not be written in full is discarded, never committed.
  if (!qx_output_write(out, bytes.data(), bytes.size())) {
    qx_output_discard(out);
    return false;
  }
  return qx_output_commit(out);
}

/* The key's full path as a caller sees it, "HKLM\Software\...", with the stored names. */
std::u16string display_path(Registry& r, const OpenKey& k) {
  std::u16string out;
  for (const char* c = kRootNames[k.root]; *c; c++) out += char16_t(*c);
  const registry::Key* key = &r.tree.roots[k.root];
  for (const std::u16string& name : k.path) {
    // at throws when a name is missing, so this may be called only after find succeeded for the
    // same key under the same lock.
    key = &key->keys.at(registry::fold(name));
    out += u'\\';
    out += key->name;
  }
  return out;
}

size_t length(LPCWSTR s) {
  size_t n = 0;
  while (s && s[n]) n++;
  return n;
}

}  // namespace

BOOL qx_registry_use_file(const char* path) {
  Registry& r = reg();
  std::lock_guard<std::mutex> guard(r.lock);
  // Everything is reset first, so each failure below leaves an empty registry that is kept in
  // memory only.
  r.tree = registry::Tree{};
  r.file.clear();
  r.error.clear();
  if (!path) return TRUE;
  FILE* in = std::fopen(path, "rb");
  if (!in) {
    if (errno == ENOENT) {                  /* made on the first write */
      r.file = path;
      return TRUE;
    }
    r.error = std::string(path) + ": " + std::strerror(errno);
    return FALSE;
  }
  std::string data;
  char block[4096];
  for (size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) data.append(block, got);
  std::fclose(in);
  // Read into a local tree, so a file that fails to parse leaves nothing half loaded. r.file also
  // stays empty then, which keeps later changes from overwriting that file.
  registry::Tree tree;
  std::string why;
  if (!registry::read(reinterpret_cast<const uint8_t*>(data.data()), data.size(), tree, why)) {
    r.error = std::string(path) + ": " + why;
    return FALSE;
  }
  r.tree = std::move(tree);
  r.file = path;
  return TRUE;
}

// The text belongs to the registry and may change with the next qx_registry_use_file; it is empty
// after a successful load.
const char* qx_registry_error(void) {
  return reg().error.c_str();
}

char* qx_registry_dump(void) {
  Registry& r = reg();
  std::lock_guard<std::mutex> guard(r.lock);
  std::string text = registry::dump(r.tree);
  // The caller owns the copy and releases it with free. The result is null when there is no
  // memory.
  char* out = static_cast<char*>(std::malloc(text.size() + 1));
  if (out) std::memcpy(out, text.c_str(), text.size() + 1);
  return out;
}

void qx_registry_set_observer(QxRegistryObserver observer, void* context) {
  Registry& r = reg();
  // Function and context change together under the lock, so a call never pairs one observer with
  // the context of another.
  std::lock_guard<std::mutex> guard(r.lock);
  r.observer = observer;
  r.observerContext = context;
}

void qx_registry_set_read_observer(QxRegistryReadObserver observer, void* context) {
  Registry& r = reg();
  std::lock_guard<std::mutex> guard(r.lock);
  r.readObserver = observer;
  r.readObserverContext = context;
}

// Counts handles, not distinct keys: a key opened twice counts as two, and root keys do not count.
int qx_registry_open_key_count(void) {
  Registry& r = reg();
  std::lock_guard<std::mutex> guard(r.lock);
  return int(r.open.size());
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Registry& r = reg();
  std::lock_guard<std::mutex> guard(r.lock);
  OpenKey k;
  if (!key_of(r, key, k)) return ERROR_INVALID_HANDLE;
  if (!add_path(k.path, subKey)) return ERROR_INVALID_PARAMETER;
  // Opening never creates a key; a path with any missing part fails and no handle is given out.
  if (!find(r, k)) return ERROR_FILE_NOT_FOUND;
  *result = hand_out(r, std::move(k));
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM, void*, PHKEY result,
                     DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Registry& r = reg();
  std::lock_guard<std::mutex> guard(r.lock);
  OpenKey k;
  if (!key_of(r, key, k)) return ERROR_INVALID_HANDLE;
  // Splits the path into the handle's own names, which must exist already, and those from subKey,
  // which may be created. With a handle on A and subKey "B\C", known is 1 and the loop below makes
  // B and C where they are missing.
  size_t known = k.path.size();
  if (!add_path(k.path, subKey)) return ERROR_INVALID_PARAMETER;
  OpenKey parent{k.root, {k.path.begin(), k.path.begin() + long(known)}};
  registry::Key* at = find(r, parent);
  if (!at) return ERROR_FILE_NOT_FOUND;      /* the handle's own key is gone */
  // A copy of the whole tree lets a failed save take back all new levels at once.
  registry::Tree before = r.tree;
  at = find(r, parent);
  bool made = false;
  for (size_t i = known; i < k.path.size(); i++) {
    // try_emplace leaves an existing key untouched, with its stored spelling. Only a new key takes
    // its name from the caller.
    auto [it, fresh] = at->keys.try_emplace(registry::fold(k.path[i]));
    if (fresh) it->second.name = k.path[i], made = true;
    at = &it->second;
  }
  // All new levels are saved in one write, and a call that only found existing keys writes
  // nothing. Restoring the tree makes at stale, so it must not be used after that.
  if (made && !save(r)) {
    r.tree = std::move(before);
    return ERROR_WRITE_FAULT;
  }
  if (disposition) *disposition = made ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = hand_out(r, std::move(k));
  return ERROR_SUCCESS;
}

/* Answers the query of one value of an existing key (the lock held). */
static LONG query_value(registry::Key* at, LPCWSTR name, DWORD* type, BYTE* data, DWORD* size) {
  auto it = at->values.find(registry::fold(name ? name : u""));
  if (it == at->values.end()) return ERROR_FILE_NOT_FOUND;
  const registry::Value& v = it->second;
  if (type) *type = v.type;
  // Without data only the type and the size are reported. A buffer that is too small gets no
  // bytes: for a value of 10 bytes and *size of 4, *size becomes 10 and the answer is
  // ERROR_MORE_DATA. type is filled in even then.
  DWORD needed = DWORD(v.data.size());
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data && needed) std::memcpy(data, v.data.data(), needed);
  if (size) *size = needed;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD*, DWORD* type, BYTE* data, DWORD* size) {
  // query_value reads *size whenever data is given and relies on this check.
  if (data && !size) return ERROR_INVALID_PARAMETER;
  Registry& r = reg();
  std::unique_lock<std::mutex> guard(r.lock);
  OpenKey k;
  if (!key_of(r, key, k)) return ERROR_INVALID_HANDLE;
  registry::Key* at = find(r, k);
  if (!at) return ERROR_FILE_NOT_FOUND;
  LONG result = query_value(at, name, type, data, size);
  QxRegistryReadObserver observer = r.readObserver;
  void* context = r.readObserverContext;
  // The path is built only when somebody listens. The observer also hears of values that were not
  // found, through result, but not of bad handles or missing keys.
  if (!observer) return result;
  std::u16string path = display_path(r, k);
  // Released first so that the observer can make registry calls itself; path is a copy and stays
  // good without the lock.
  guard.unlock();
  observer(path.c_str(), name ? name : u"", result, context);
  return result;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  if ((!data && size) || size > registry::kMaxData || length(name) > registry::kMaxValueName)
    return ERROR_INVALID_PARAMETER;
  Registry& r = reg();
  std::unique_lock<std::mutex> guard(r.lock);
  OpenKey k;
  if (!key_of(r, key, k)) return ERROR_INVALID_HANDLE;
  registry::Key* at = find(r, k);
  if (!at) return ERROR_FILE_NOT_FOUND;
  std::u16string valueName(name ? name : u"");
  std::u16string folded = registry::fold(valueName);
  auto old = at->values.find(folded);
  bool had = old != at->values.end();
  // Kept for a failed save: an old value gets its name, type and data back, while a new one is
  // erased and leaves no empty entry.
  registry::Value before = had ? old->second : registry::Value{};
  registry::Value& v = at->values[folded];
  // Writing to an existing value keeps the spelling of its name from when it was first set.
  if (!had) v.name = valueName;
  v.type = type;
  v.data.assign(data, data + size);
  if (!save(r)) {
    if (had) at->values[folded] = std::move(before);
    else at->values.erase(folded);
    return ERROR_WRITE_FAULT;
  }
  QxRegistryObserver observer = r.observer;
  void* context = r.observerContext;
  // v refers into the tree, which another thread may change once the lock is released, so the
  // observer is given copies. It is told only after a successful save.
  std::u16string path = display_path(r, k);
  std::u16string shown = v.name;
  std::vector<uint8_t> copy = v.data;
  guard.unlock();
  if (observer) observer(path.c_str(), shown.c_str(), type, copy.data(), DWORD(copy.size()), context);
  return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, LPCWSTR name) {
  Registry& r = reg();
  std::lock_guard<std::mutex> guard(r.lock);
  OpenKey k;
  if (!key_of(r, key, k)) return ERROR_INVALID_HANDLE;
  registry::Key* at = find(r, k);
  if (!at) return ERROR_FILE_NOT_FOUND;
  std::u16string folded = registry::fold(name ? name : u"");
  auto it = at->values.find(folded);
  if (it == at->values.end()) return ERROR_FILE_NOT_FOUND;
  // Moved out before the erase so that a failed save can put the value back under the same folded
  // name. Deleting does not notify the observer.
  registry::Value before = std::move(it->second);
  at->values.erase(it);
  if (!save(r)) {
    at->values.emplace(folded, std::move(before));
    return ERROR_WRITE_FAULT;
  }
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength, DWORD*, LPWSTR,
                   DWORD* classLength, struct FILETIME*) {
  if (!name || !nameLength) return ERROR_INVALID_PARAMETER;
  Registry& r = reg();
  std::lock_guard<std::mutex> guard(r.lock);
  OpenKey k;
  if (!key_of(r, key, k)) return ERROR_INVALID_HANDLE;
  registry::Key* at = find(r, k);
  if (!at) return ERROR_FILE_NOT_FOUND;
  // index counts along the key container, so creating a key between two calls can shift the keys
  // that later indexes give.
  if (index >= at->keys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = at->keys.begin();
  std::advance(it, long(index));
  const std::u16string& found = it->second.name;
  // On entry the length is in characters and must leave room for the final zero; on return it
  // leaves the zero out. "Fonts" needs at least 6 and reports 5. After ERROR_MORE_DATA the caller
  // must therefore add one to the reported length before trying again.
  if (*nameLength <= found.size()) {
    *nameLength = DWORD(found.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(name, found.c_str(), (found.size() + 1) * sizeof(WCHAR));
  *nameLength = DWORD(found.size());
  if (classLength) *classLength = 0;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  uintptr_t h = uintptr_t(key);
  // Root keys have no entry in the table, so closing one succeeds and changes nothing. Closing a
  // handed-out key twice answers ERROR_INVALID_HANDLE the second time, as handle values are not
  // reused.
  if (h >= 0x80000000u && h < 0x80000000u + registry::kRootCount) return ERROR_SUCCESS;
  Registry& r = reg();
  std::lock_guard<std::mutex> guard(r.lock);
  return r.open.erase(h) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
