/* lazy_lib.h - a system library opened when it is first used, shared by the platform
 * libraries: a run that never needs the library does not map or relocate it. The library
 * is opened by its soname and each function the caller lists is looked up once into a
 * table; the accessor opens it on first use and stops the process with a message naming
 * the library or the missing function when it cannot. A caller that can answer an error
 * instead asks `accessor_open(&why)` first.
 *
 * A table is declared in a header with QX_LIB_TABLE and defined in one source file with
 * QX_LIB_LOADER. LIST is an X-macro naming the functions; FIND is QX_LIB_FIND, or
 * QX_LIB_FIND_RENAMED for a library whose header renames its functions by macros (the
 * name looked up is then the renamed one). */
#ifndef QX_PLATFORM_LAZY_LIB_H
#define QX_PLATFORM_LAZY_LIB_H

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace qx_lazy {

/* Stops the process: the call site has no way to go on without the library. */
[[noreturn]] inline void stop(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::fflush(stderr);
  std::abort();
}

/* Opens a library by its soname; null with the reason in failure when it cannot. */
inline void* open(const char* soname, const char* role, std::string& failure) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    failure = std::string("The ") + role + " library could not be loaded: " + (why ? why : soname);
  }
  return lib;
}

/* One function of an open library; null with the reason in failure (the first one kept)
 * when the library lacks it. */
inline void* find(void* lib, const char* soname, const char* name, std::string& failure) {
  void* f = dlsym(lib, name);
  if (!f && failure.empty()) failure = std::string("The library ") + soname + " lacks " + name + ".";
  return f;
}

}  // namespace qx_lazy

#define QX_LIB_STRING_(x) #x
#define QX_LIB_STRING(x) QX_LIB_STRING_(x)

#define QX_LIB_MEMBER(name) decltype(&::name) fn_##name;

#define QX_LIB_FIND(name) \
  loaded.fn_##name = reinterpret_cast<decltype(loaded.fn_##name)>(qx_lazy::find(lib, soname, #name, failure));
#define QX_LIB_FIND_RENAMED(name) \
  loaded.fn_##name =              \
      reinterpret_cast<decltype(loaded.fn_##name)>(qx_lazy::find(lib, soname, QX_LIB_STRING(name), failure));

/* One library's function table, filled by its loader before ready is set. */
#define QX_LIB_TABLE(Type, LIST, accessor)                                  \
  struct Type {                                                            \
    LIST(QX_LIB_MEMBER)                                                    \
  };                                                                       \
  extern Type accessor##_table;                                            \
  extern std::atomic<bool> accessor##_ready;                               \
  bool accessor##_open(std::string* why);                                  \
  void accessor##_load();                                                  \
  inline const Type& accessor() {                                          \
    if (!accessor##_ready.load(std::memory_order_acquire)) [[unlikely]]    \
      accessor##_load();                                                   \
    return accessor##_table;                                               \
  }

/* The loader of a table: the library is opened once per process, whatever the thread. */
#define QX_LIB_LOADER(Type, LIST, FIND, accessor, soname_text, role)        \
  Type accessor##_table;                                                    \
  std::atomic<bool> accessor##_ready{false};                                \
  namespace {                                                               \
  std::string accessor##_failure;                                           \
  }                                                                         \
  bool accessor##_open(std::string* why) {                                  \
    static std::once_flag once;                                             \
    std::call_once(once, [] {                                               \
      const char* soname = soname_text;                                     \
      std::string failure;                                                  \
      void* lib = qx_lazy::open(soname, role, failure);                     \
      if (lib) {                                                            \
        Type loaded;                                                        \
        LIST(FIND)                                                          \
        if (failure.empty()) {                                              \
          accessor##_table = loaded;                                        \
          accessor##_ready.store(true, std::memory_order_release);          \
          return;                                                           \
        }                                                                   \
      }                                                                     \
      accessor##_failure = failure;                                         \
    });                                                                     \
    if (accessor##_ready.load(std::memory_order_acquire)) return true;      \
    if (why) *why = accessor##_failure;                                     \
    return false;                                                           \
  }                                                                         \
  void accessor##_load() {                                                  \
    std::string why;                                                        \
    if (!accessor##_open(&why)) qx_lazy::stop(why);                         \
  }

#endif
