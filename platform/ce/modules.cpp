/* modules.cpp - LoadLibraryW, GetProcAddressW and FreeLibrary with reference counts: modules
 * registered in-process come first, then shared objects in the directory of this library,
 * never anywhere else. */
#include <dlfcn.h>

#include <map>
#include <string>

#include "ce_internal.h"

struct Loaded {
  int refs = 0;                       /* loads not yet freed */
  void* dl = nullptr;                 /* the shared object, when one was opened */
  std::map<std::u16string, FARPROC> procs; /* in-process entry points by lower-case name */
  std::map<WORD, FARPROC> ordinals;   /* in-process entry points by number */
  bool inProcess = false;             /* registered here with entry points */
};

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

/* Answers an in-process module of the name (with or without ".dll"), or NULL. */
static HINSTANCE in_process(const std::u16string& name) {
  std::u16string bare = name;
  if (bare.size() > 4 && bare.compare(bare.size() - 4, 4, u".dll") == 0) bare.resize(bare.size() - 4);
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

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name || !*name) return nullptr;
  std::u16string n = lower(name);
  if (n.find(u'/') != std::u16string::npos || n.find(u'\\') != std::u16string::npos) return nullptr;
  if (HINSTANCE h = in_process(n)) {
    loaded()[h].refs++;
    return h;
  }
  char utf8[512];
  if (qx_utf16_to_utf8(n.c_str(), utf8, int(sizeof utf8)) < 0) return nullptr;
  std::string base = utf8;
  if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0) base.resize(base.size() - 4);
  std::string dir = own_directory();
  HINSTANCE h = qx_module_register(n.c_str());
  Loaded& l = loaded()[h];
  if (!l.dl) {
    for (const std::string& file : {dir + "lib" + base + ".so." QX_SOVERSION, dir + "lib" + base + ".so",
                                     dir + base + ".so"}) {
      if ((l.dl = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL))) break;
    }
    if (l.dl && !call_dll_main(l.dl, h, DLL_PROCESS_ATTACH)) {
      dlclose(l.dl);
      l.dl = nullptr;
    }
  }
  if (!l.dl) return nullptr;
  l.refs++;
  return h;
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
  return reinterpret_cast<FARPROC>(dlsym(l.dl, utf8));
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
