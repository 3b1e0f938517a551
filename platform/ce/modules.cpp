/* modules.cpp - LoadLibraryW, GetProcAddressW and FreeLibrary with reference counts: modules
 * registered in-process come first, then shared objects in one folder (the directory of this
 * library, or the program's folder it is told), never anywhere else. Also the thread's last
 * error, the module file names, and the failures and observer that tests set. */
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <link.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ce_internal.h"
#include "qxce_loader.h"

struct Loaded {
  int refs = 0;                       /* loads not yet freed */
  void* dl = nullptr;                 /* the shared object, when one was opened */
  std::map<std::u16string, FARPROC> procs; /* in-process entry points by lower-case name */
  std::map<WORD, FARPROC> ordinals;   /* in-process entry points by number */
  bool inProcess = false;             /* registered here with entry points */
  std::string file;                   /* the shared object's path, when one was opened */
};

/* What tests and programs set: the folder, the failures asked for, the observer. */
struct LoaderSettings {
  std::mutex lock;
  std::string folder;                               /* with a trailing "/"; empty: our own */
  std::map<std::u16string, DWORD> failures;         /* bare lower-case name -> error code */
  QxModuleLoadObserver observer = nullptr;
  void* observer_data = nullptr;
};

static LoaderSettings& settings() {
  static auto* s = new LoaderSettings;
  return *s;
}

static thread_local DWORD last_error = 0;
static thread_local std::u16string load_error;   /* why the last load found a file it could not load */

DWORD GetLastError(void) { return last_error; }
void SetLastError(DWORD code) { last_error = code; }

static std::map<HINSTANCE, Loaded>& loaded() {
  static auto* m = new std::map<HINSTANCE, Loaded>;
  return *m;
}

static std::u16string lower(LPCWSTR s) {
  std::u16string out(s ? s : u"");
  CharLowerBuffW(out.data(), DWORD(out.size()));
  return out;
}

/* A name below 0x10000 is an ordinal (MAKEINTRESOURCEW), not a text. */
static bool is_ordinal(LPCWSTR name) {
  return uintptr_t(name) < 0x10000;
}

void qx_module_add_proc(HINSTANCE module, LPCWSTR name, FARPROC proc) {
  if (!module || !name) return;
  Loaded& l = loaded()[module];
  l.inProcess = true;
  if (is_ordinal(name)) {
    l.ordinals[WORD(uintptr_t(name))] = proc;
    return;
  }
  l.procs[lower(name)] = proc;
}

void qx_module_remove_proc(HINSTANCE module, LPCWSTR name) {
  auto it = loaded().find(module);
  if (it == loaded().end()) return;
  Loaded& l = it->second;
  if (!name) {
    l.procs.clear();
    l.ordinals.clear();
    l.inProcess = false;
  } else if (is_ordinal(name)) {
    l.ordinals.erase(WORD(uintptr_t(name)));
  } else {
    l.procs.erase(lower(name));
  }
}

/* The directory this library was loaded from, with a trailing "/". */
static std::string own_directory() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void*>(&LoadLibraryW), &info) || !info.dli_fname) return "";
  std::string path = info.dli_fname;
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "./" : path.substr(0, slash + 1);
}

/* The lower-case name without its ".dll". */
static std::u16string bare_name(const std::u16string& name) {
  std::u16string bare = name;
  if (bare.size() > 4 && bare.compare(bare.size() - 4, 4, u".dll") == 0) bare.resize(bare.size() - 4);
  return bare;
}

/* The folder shared objects load from, with a trailing "/". */
static std::string load_folder() {
  LoaderSettings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.folder.empty() ? own_directory() : s.folder;
}

void qx_module_set_directory(LPCWSTR folder) {
  std::string utf8;
  if (folder && *folder) {
    std::vector<char> buf(size_t(lstrlenW(folder)) * 3 + 2);
    if (qx_utf16_to_utf8(folder, buf.data(), int(buf.size())) < 0) return;
    utf8 = buf.data();
    if (utf8.back() != '/') utf8 += '/';
  }
  LoaderSettings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  s.folder = utf8;
}

void qx_module_fail(LPCWSTR name, DWORD code) {
  LoaderSettings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  if (!name) {
    s.failures.clear();
    return;
  }
  std::u16string bare = bare_name(lower(name));
  if (code)
    s.failures[bare] = code;
  else
    s.failures.erase(bare);
}

void qx_module_set_load_observer(QxModuleLoadObserver observer, void* data) {
  LoaderSettings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  s.observer = observer;
  s.observer_data = data;
}

/* The error code a test set for the name, 0 when none. */
static DWORD failure_for(const std::u16string& name) {
  LoaderSettings& s = settings();
  std::lock_guard<std::mutex> hold(s.lock);
  auto it = s.failures.find(bare_name(name));
  return it == s.failures.end() ? 0 : it->second;
}

/* Tells the observer of a load and answers the module. */
static HMODULE observed(LPCWSTR name, HMODULE module) {
  QxModuleLoadObserver observer;
  void* data;
  {
    LoaderSettings& s = settings();
    std::lock_guard<std::mutex> hold(s.lock);
    observer = s.observer;
    data = s.observer_data;
  }
  if (observer) observer(name, module, data);
  return module;
}

/* Answers an in-process module of the name (with or without ".dll"), or NULL. */
static HINSTANCE in_process(const std::u16string& name) {
  std::u16string bare = bare_name(name);
  for (const std::u16string& n : {name, bare, bare + u".dll"}) {
    HINSTANCE h = qx_module_register(n.c_str());
    auto it = loaded().find(h);
    if (it != loaded().end() && it->second.inProcess) return h;
  }
  return nullptr;
}

/* The entry point numbered ordinal: in-process first, then the shared object's table. */
static FARPROC proc_by_ordinal(const Loaded& l, WORD ordinal) {
  auto p = l.ordinals.find(ordinal);
  if (p != l.ordinals.end()) return p->second;
  if (!l.dl || ordinal == 0) return nullptr;
  auto* table = static_cast<const QxOrdinal*>(dlsym(l.dl, "qx_ordinals"));
  for (; table && table->ordinal != 0; table++)
    if (table->ordinal == ordinal) return table->proc;
  return nullptr;
}

/* Calls the shared object's qx_dll_main, when it has one; TRUE without one. */
static BOOL call_dll_main(void* dl, HINSTANCE module, DWORD reason) {
  auto* entry = static_cast<const QxDllMain*>(dlsym(dl, "qx_dll_main"));
  return entry && *entry ? (*entry)(module, reason, nullptr) : TRUE;
}

/* Why a file that is there did not load: the thread's last error for it (ERROR_ACCESS_DENIED
 * when it cannot be read, ERROR_BAD_EXE_FORMAT when it is no shared object of this machine,
 * ERROR_DLL_INIT_FAILED when its entry refused, else ERROR_MOD_NOT_FOUND: a library it
 * needs is missing or does not fit) and "FILE: why" kept for qx_module_load_error. */
static DWORD load_failure(const std::string& file, const std::string& why_loader, bool entry_refused) {
  std::string why = why_loader;
  DWORD code = ERROR_MOD_NOT_FOUND;
  struct stat info;
  int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  unsigned char head[20] = {};
  ssize_t got = -1;
  if (fd < 0) {
    code = errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_MOD_NOT_FOUND;
    why = std::strerror(errno);
  } else if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    code = ERROR_BAD_EXE_FORMAT;
    why = "not a regular file";
  } else if ((got = read(fd, head, sizeof head)) < (ssize_t)sizeof head || memcmp(head, "\177ELF", 4) != 0) {
    code = ERROR_BAD_EXE_FORMAT;
    why = "not a shared object";
  } else if (head[4] != (sizeof(void*) == 8 ? 2 : 1) || head[16] != 3 /* ET_DYN */) {
    code = ERROR_BAD_EXE_FORMAT;
    why = "a shared object of another kind of machine";
  } else if (entry_refused) {
    code = ERROR_DLL_INIT_FAILED;
    why = "its qx_dll_main refused the load";
  } else {
    /* the loader's own words name the file first: keep what follows */
    if (why.compare(0, file.size() + 2, file + ": ") == 0) why.erase(0, file.size() + 2);
  }
  if (fd >= 0) close(fd);
  std::string text = file + ": " + why;
  std::vector<WCHAR> wide(text.size() + 1);
  if (qx_utf8_to_utf16(text.c_str(), wide.data(), int(wide.size())) >= 0) load_error = wide.data();
  return code;
}

/* The load itself: the module, or NULL with the thread's last error set. */
static HMODULE load_module(LPCWSTR name) {
  load_error.clear();
  if (!name || !*name) {
    last_error = ERROR_MOD_NOT_FOUND;
    return nullptr;
  }
  std::u16string n = lower(name);
  if (DWORD code = failure_for(n)) {
    last_error = code;
    return nullptr;
  }
  last_error = ERROR_MOD_NOT_FOUND;
  if (n.find(u'/') != std::u16string::npos || n.find(u'\\') != std::u16string::npos) return nullptr;
  if (HINSTANCE h = in_process(n)) {
    loaded()[h].refs++;
    last_error = 0;
    return h;
  }
  std::vector<char> utf8(n.size() * 3 + 1);
  if (qx_utf16_to_utf8(n.c_str(), utf8.data(), int(utf8.size())) < 0) return nullptr;
  std::string base = utf8.data();
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0) base.resize(base.size() - 4);
  std::string dir = load_folder();
  HINSTANCE h = qx_module_register(n.c_str());
  Loaded& l = loaded()[h];
  if (!l.dl) {
    for (const std::string& file : {dir + "lib" + base + ".so." QX_SOVERSION, dir + "lib" + base + ".so",
                                     dir + base + ".so"}) {
      if ((l.dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))) {
        l.file = file;
        break;
      }
      /* a file that is there but does not load is said, not taken for a missing one */
      if (access(file.c_str(), F_OK) == 0) {
        const char* why = dlerror();
        last_error = load_failure(file, why ? why : "cannot be loaded", false);
        return nullptr;
      }
    }
    if (l.dl && !call_dll_main(l.dl, h, DLL_PROCESS_ATTACH)) {
      dlclose(l.dl);
      l.dl = nullptr;
      last_error = load_failure(l.file, "", true);
      return nullptr;
    }
  }
  if (!l.dl) return nullptr;
  l.refs++;
  last_error = 0;
  return h;
}

HMODULE LoadLibraryW(LPCWSTR name) { return observed(name, load_module(name)); }

const WCHAR* qx_module_load_error(void) { return load_error.c_str(); }

/* Copies path into buf as GetModuleFileNameW answers it. */
static DWORD copy_path(const std::string& path, LPWSTR buf, DWORD size) {
  if (!buf || size == 0) {
    last_error = ERROR_INSUFFICIENT_BUFFER;
    return 0;
  }
  std::vector<WCHAR> wide(path.size() + 1);
  int units = qx_utf8_to_utf16(path.c_str(), wide.data(), int(wide.size()));
  if (units < 0) return 0;
  DWORD n = DWORD(lstrlenW(wide.data()));
  if (n >= size) {
    memcpy(buf, wide.data(), (size - 1) * sizeof(WCHAR));
    buf[size - 1] = 0;
    last_error = ERROR_INSUFFICIENT_BUFFER;
    return size;
  }
  memcpy(buf, wide.data(), (n + 1) * sizeof(WCHAR));
  last_error = 0;
  return n;
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buf, DWORD size) {
  if (!module) {
    std::vector<char> path(4096);
    for (;;) {
      ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
      if (n < 0) return 0;
      if (size_t(n) < path.size()) return copy_path(std::string(path.data(), size_t(n)), buf, size);
      path.resize(path.size() * 2);
    }
  }
  auto it = loaded().find(module);
  if (it == loaded().end() || it->second.refs <= 0 || !it->second.dl) return 0;
  return copy_path(it->second.file, buf, size);
}

/* The entry of that name defined in the shared object itself: dlsym also searches the
 * objects it depends on, and a module answers only its own exports. */
static void* own_symbol(void* dl, const char* name) {
  void* symbol = dlsym(dl, name);
  struct link_map* self = nullptr;
  struct link_map* owner = nullptr;
  Dl_info info{};
  if (!symbol || dlinfo(dl, RTLD_DI_LINKMAP, &self) != 0 ||
      !dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP))
    return nullptr;
  return owner == self ? symbol : nullptr;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR name) {
  auto it = loaded().find(module);
  if (it == loaded().end() || it->second.refs <= 0 || !name) return nullptr;
  Loaded& l = it->second;
  if (is_ordinal(name)) return proc_by_ordinal(l, WORD(uintptr_t(name)));
  auto p = l.procs.find(lower(name));
  if (p != l.procs.end()) return p->second;
  char utf8[256];
  if (!l.dl || qx_utf16_to_utf8(name, utf8, int(sizeof utf8)) < 0) return nullptr;
  return reinterpret_cast<FARPROC>(own_symbol(l.dl, utf8));
}

BOOL FreeLibrary(HMODULE module) {
  auto it = loaded().find(module);
  if (it == loaded().end() || it->second.refs <= 0) return FALSE;
  Loaded& l = it->second;
  if (--l.refs == 0 && l.dl) {
    call_dll_main(l.dl, module, DLL_PROCESS_DETACH);
    dlclose(l.dl);
    l.dl = nullptr;
  }
  return TRUE;
}

int qx_module_load_count(HMODULE module) {
  auto it = loaded().find(module);
  return it == loaded().end() ? 0 : it->second.refs;
}
