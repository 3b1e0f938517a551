/* library.cpp - application libraries: files of named entries (the format is in
 * docs/files.md), read whole and checked when opened, written back whole through a new
 * file renamed over the old one when closed after a change; and the application container
 * at the end of a program's file, opened read-only with its entries read when opened. The
 * application's libraries are opened by bare name in its library folder only. */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app_container.h"
#include "qxvm25_file.h"

namespace {

const char kMagic[8] = {'Q', 'X', 'V', 'M', 'L', 'I', 'B', '1'};   /* first bytes of a library */
const uint32_t kMaxName = 2 * 260;        /* bytes of the longest entry name with its NUL */

struct Entry {
  std::u16string name;
  std::vector<uint8_t> data;
  bool on_disk = false;                   /* a library opened for reading: its bytes stay in
                                             the file, read from there into the caller's
                                             buffer (no copy of them is held) */
  uint64_t at = 0;                        /* where they start in the file, */
  uint32_t size = 0;                      /* and how many */
};

}  // namespace

struct VmLibrary {
  std::u16string path;
  int mode = VM_LIB_READ;
  bool changed = false;
  std::vector<Entry> entries;
  int open = -1;                          /* index of the open entry; -1 none */
  bool open_writing = false;
  size_t position = 0;                    /* read position in the open entry */
  bool container = false;                 /* an application container: read-only, entries
                                             read when opened and dropped when closed */
  AppContainer blocks;                    /* the container's index and file */
  VmFile file{};                          /* a library opened for reading: its file */
  ~VmLibrary() {
    if (blocks.fd >= 0) close(blocks.fd);
    if (file.handle) vm_file_close(&file, 1);
  }
};

namespace {

uint32_t take32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void put32(std::vector<uint8_t>* out, uint32_t v) {
  for (int i = 0; i < 4; i++) out->push_back((uint8_t)(v >> (8 * i)));
}

int find(const VmLibrary* library, const WCHAR* name) {
  for (size_t i = 0; i < library->entries.size(); i++)
    if (lstrcmpiW(library->entries[i].name.c_str(), name) == 0) return (int)i;
  return -1;
}

/* Whether an entry name may be kept: 1 to 259 units. */
bool good_name(const WCHAR* name) {
  return name && *name && (uint32_t)(lstrlenW(name) + 1) * 2 <= kMaxName;
}

/* Reads a library file's entries from the open file: each entry's bytes straight into its
 * own block, or with `on_disk` only where they lie (no copy of the whole file is held);
 * false when any count, name or size does not fit in the bytes that are left, a name
 * repeats or a read falls short. */
bool parse(VmFile* file, VmLibrary* library, bool on_disk) {
  uint64_t end = vm_file_size(file), at = 0;
  auto take = [&](void* to, uint32_t n) {
    if (end - at < n || vm_file_read(file, to, n) != n) return false;
    at += n;
    return true;
  };
  uint8_t head[12];
  if (!take(head, 12) || memcmp(head, kMagic, 8) != 0) return false;
  uint32_t count = take32(head + 8);
  if (count > (end - at) / 10) return false;   /* each entry takes 10 bytes at least */
  for (uint32_t i = 0; i < count; i++) {
    uint8_t word[4], name[kMaxName];
    if (!take(word, 4)) return false;
    uint32_t name_bytes = take32(word);
    if (name_bytes < 4 || name_bytes > kMaxName || name_bytes % 2 || !take(name, name_bytes)) return false;
    Entry entry;
    for (uint32_t k = 0; k < name_bytes; k += 2) entry.name.push_back((char16_t)(name[k] | name[k + 1] << 8));
    if (entry.name.back() != 0) return false;
    entry.name.pop_back();
    if (entry.name.find(u'\0') != std::u16string::npos || find(library, entry.name.c_str()) >= 0)
      return false;
    if (!take(word, 4)) return false;
    uint32_t size = take32(word);
    if (size > end - at) return false;
    if (on_disk) {
      entry.on_disk = true;
      entry.at = at;
      entry.size = size;
      if (lseek(file->handle - 1, (off_t)size, SEEK_CUR) < 0) return false;
      at += size;
    } else {
      entry.data.resize(size);
      if (!take(entry.data.data(), size)) return false;
    }
    library->entries.push_back(std::move(entry));
  }
  return at == end;
}

/* The library's bytes written to a new file beside it, then renamed over it. */
bool write_back(const VmLibrary* library) {
  std::vector<uint8_t> out(kMagic, kMagic + 8);
  put32(&out, (uint32_t)library->entries.size());
  for (const Entry& entry : library->entries) {
    put32(&out, (uint32_t)(entry.name.size() + 1) * 2);
    for (char16_t c : entry.name) {
      out.push_back((uint8_t)c);
      out.push_back((uint8_t)(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
    put32(&out, (uint32_t)entry.data.size());
    out.insert(out.end(), entry.data.begin(), entry.data.end());
  }
  std::u16string folder = library->path;
  size_t slash = folder.find_last_of(u'/');
  folder = slash == std::u16string::npos ? u"." : folder.substr(0, slash + 1);
  WCHAR temporary[MAX_PATH];
  if (!GetTempFileNameW(folder.c_str(), u"lib", 0, temporary)) return false;
  VmFile file{};
  bool ok = vm_file_create(nullptr, 0, &file, temporary, 0) &&
            vm_file_write(&file, out.data(), (uint32_t)out.size()) == out.size();
  ok = vm_file_close(&file, ok ? 1 : 0) && ok;
  if (ok) ok = vm_file_replace(temporary, library->path.c_str()) != 0;
  if (!ok) vm_file_remove(temporary);
  return ok;
}

}  // namespace

/* Opens path as an application container when the file ends in one's trailer: true when
 * that was tried (library->container tells whether it opened), false when the file holds no
 * container or cannot be opened. */
static bool open_container(const WCHAR* path, VmLibrary* library) {
  char narrow[4096];
  if (qx_utf16_to_utf8(path, narrow, sizeof narrow) <= 0) return false;
  int fd = open(narrow, O_RDONLY | O_CLOEXEC);
  struct stat info;
  if (fd < 0) return false;
  uint8_t head[8] = {0};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) ||
      (pread(fd, head, 8, 0) == 8 && memcmp(head, kMagic, 8) == 0) ||
      !app_container_present(fd, (uint64_t)info.st_size)) {
    close(fd);
    return false;
  }
  bool opened = false;
  try {
    opened = app_container_open(fd, (uint64_t)info.st_size, &library->blocks);
  } catch (const std::bad_alloc&) {                  /* its index does not fit in memory */
  }
  if (!opened) {
    close(fd);
    return true;
  }
  try {
    for (const AppContainerEntry& entry : library->blocks.entries)
      library->entries.push_back(Entry{entry.name, {}});
  } catch (const std::bad_alloc&) {
    return true;                                     /* the fd is the library's: closed with it */
  }
  library->container = true;
  return true;
}

VmLibrary* vm_lib_open(VM_HEAP, const WCHAR* path, int mode, int) {
  if (!path || !*path || (mode != VM_LIB_READ && mode != VM_LIB_WRITE)) return nullptr;
  auto* library = new (std::nothrow) VmLibrary;
  if (!library) return nullptr;
  library->path = path;
  library->mode = mode;
  if (open_container(path, library)) {
    /* A container is the program's own file: it opens for reading only, and a damaged one
     * does not open at all. */
    if (!library->container || mode != VM_LIB_READ) {
      delete library;
      return nullptr;
    }
    return library;
  }
  VmFile& file = library->file;
  bool present = vm_file_open(nullptr, 0, &file, path, 0) != 0;
  bool parsed = present && parse(&file, library, mode == VM_LIB_READ);
  if (present && mode != VM_LIB_READ) vm_file_close(&file, 1);   /* every entry is read */
  if (present ? !parsed : mode == VM_LIB_READ) {
    delete library;                                  /* missing, or not a library file */
    return nullptr;
  }
  library->changed = !present;                       /* a new library is written at close */
  return library;
}

int vm_lib_entry_open(VmLibrary* library, const WCHAR* name, int mode, int) {
  if (!library || library->open >= 0 || !good_name(name)) return -1;
  if (mode == VM_LIB_WRITE && library->mode != VM_LIB_WRITE) return -1;
  int index = find(library, name);
  if (mode == VM_LIB_READ) {
    if (index < 0) return 1;
    std::vector<uint8_t>& data = library->entries[(size_t)index].data;
    if (library->container && !app_container_read_entry(library->blocks, (size_t)index, &data)) {
      std::vector<uint8_t>().swap(data);
      return -1;                                     /* its blocks fail a check */
    }
  } else if (mode == VM_LIB_WRITE) {
    if (index < 0) {
      library->entries.push_back(Entry{name, {}});
      index = (int)library->entries.size() - 1;
    }
    library->entries[(size_t)index].data.clear();
    library->changed = true;
  } else {
    return -1;
  }
  library->open = index;
  library->open_writing = mode == VM_LIB_WRITE;
  library->position = 0;
  return 0;
}

int vm_lib_entry_info(VmLibrary* library, const WCHAR* name, VmLibEntryInfo* info) {
  if (!library || !name || !info) return 1;
  int index = find(library, name);
  if (index < 0) return 1;
  info->kind = 1;
  const Entry& entry = library->entries[(size_t)index];
  info->size = library->container ? library->blocks.entries[(size_t)index].size
               : entry.on_disk    ? entry.size
                                  : (uint32_t)entry.data.size();
  info->reserved[0] = info->reserved[1] = 0;
  return 0;
}

uint32_t vm_lib_entry_read(VmLibrary* library, void* buffer, uint32_t count) {
  if (!library || library->open < 0 || library->open_writing || (!buffer && count)) return 0;
  const Entry& entry = library->entries[(size_t)library->open];
  if (entry.on_disk) {
    size_t n = entry.size - library->position, done = 0;
    if (n > count) n = count;
    while (done < n) {
      ssize_t got = pread(library->file.handle - 1, (uint8_t*)buffer + done, n - done,
                          (off_t)(entry.at + library->position + done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += (size_t)got;
    }
    library->position += done;
    return (uint32_t)done;
  }
  const std::vector<uint8_t>& data = entry.data;
  size_t n = data.size() - library->position;
  if (n > count) n = count;
  if (n) memcpy(buffer, data.data() + library->position, n);
  library->position += n;
  return (uint32_t)n;
}

uint32_t vm_lib_entry_write(VmLibrary* library, const void* data, uint32_t count) {
  if (!library || library->open < 0 || !library->open_writing || (!data && count)) return 0;
  std::vector<uint8_t>& bytes = library->entries[(size_t)library->open].data;
  if (bytes.size() + count > 0xFFFFFFFFull) return 0;
  bytes.insert(bytes.end(), (const uint8_t*)data, (const uint8_t*)data + count);
  return count;
}

void vm_lib_entry_close(VmLibrary* library) {
  if (!library) return;
  if (library->container && library->open >= 0)      /* a container's entry is read again */
    std::vector<uint8_t>().swap(library->entries[(size_t)library->open].data);
  library->open = -1;
}

int vm_lib_close(VmLibrary* library) {
  if (!library) return 0;
  int ok = library->changed ? write_back(library) : 1;
  delete library;
  return ok;
}

void vm_lib_abandon(VmLibrary* library) { delete library; }

/* Whether name is a bare file name the application may open. */
static bool allowed(const VmAppContext* app, const WCHAR* name) {
  if (!app || !app->library_directory || !*app->library_directory || !name || !*name) return false;
  if (lstrcmpW(name, u".") == 0 || lstrcmpW(name, u"..") == 0) return false;
  for (const WCHAR* c = name; *c; c++)
    if (*c == u'/' || *c == u'\\' || *c == u':') return false;
  if (app->library_count <= 0 || !app->libraries) return true;
  for (int32_t i = 0; i < app->library_count; i++)
    if (app->libraries[i] && lstrcmpiW(app->libraries[i], name) == 0) return true;
  return false;
}

/* The name of the folder's file that is name in any case (the device's file names do not
 * tell case apart, and the engine keeps library names in lower case): the file of exactly
 * that name when there is one, else the first other match; empty when none. */
static std::u16string file_in_any_case(const std::u16string& folder, const WCHAR* name) {
  char narrow_folder[4096];
  if (qx_utf16_to_utf8(folder.c_str(), narrow_folder, sizeof narrow_folder) <= 0) return u"";
  DIR* listing = opendir(narrow_folder);
  if (!listing) return u"";
  std::u16string found;
  while (struct dirent* item = readdir(listing)) {
    WCHAR wide[512];
    if (qx_utf8_to_utf16(item->d_name, wide, 512) <= 0 || lstrcmpiW(wide, name) != 0) continue;
    found = wide;
    if (lstrcmpW(wide, name) == 0) break;
  }
  closedir(listing);
  return found;
}

VmLibrary* vm_app_lib_open(const VmAppContext* app, VM_HEAP heap, const WCHAR* name) {
  if (!allowed(app, name)) return nullptr;
  std::u16string path = app->library_directory;
  if (path.back() != u'/') path += u'/';
  std::u16string file = file_in_any_case(path, name);
  if (file.empty()) return nullptr;
  return vm_lib_open(heap, (path + file).c_str(), VM_LIB_READ, 0);
}

VmLibrary* vm_app_find_entry(const VmAppContext* app, const WCHAR* const* libraries,
                             const WCHAR* entry, int mode, int) {
  if (!app) return nullptr;
  int32_t count = libraries ? INT_MAX : app->library_count;
  if (!libraries) libraries = app->libraries;
  if (!libraries) return nullptr;
  for (int32_t i = 0; i < count && libraries[i]; i++) {
    VmLibrary* library = vm_app_lib_open(app, nullptr, libraries[i]);
    if (library && vm_lib_entry_open(library, entry, mode, 0) == 0) return library;
    if (library) vm_lib_close(library);
  }
  return nullptr;
}
