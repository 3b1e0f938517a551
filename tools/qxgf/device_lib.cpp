/* device_lib.cpp - the loader of libqxdevice's table (device_lib.h). The library is opened
 * by its path beside libqxce, as LoadLibraryW opens the extension libraries: a loader that
 * stands between the host and dlopen (a sanitizer's) would not search the host's run path. */
#include "device_lib.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

/* libqxdevice's soname in libqxce's folder; the soname alone when that folder is unknown. */
std::string device_library() {
  Dl_info info;
  std::string file =
      dladdr(reinterpret_cast<void*>(&qx_module_register), &info) && info.dli_fname ? info.dli_fname : "";
  size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string(QX_DEVICE_SONAME) : file.substr(0, slash + 1) + QX_DEVICE_SONAME;
}

/* Stops the command: the step that called has no way to go on without the library. */
[[noreturn]] void stop(const std::string& why) {
  std::fprintf(stderr, "%s\n", why.c_str());
  std::fflush(stderr);
  std::abort();
}

const QxDeviceLib* open_device() {
  std::string path = device_library();
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    stop("The device services library (libqxdevice) could not be loaded: " + std::string(why ? why : path));
  }
  QxDeviceLib* table = new QxDeviceLib;   /* kept to the end, as the library is */
#define QX_DEVICE_FIND(name)                                                      \
  table->fn_##name = reinterpret_cast<decltype(table->fn_##name)>(dlsym(lib, #name)); \
  if (!table->fn_##name) stop("The library " + path + " lacks " #name ".");
  QX_DEVICE_FUNCTIONS(QX_DEVICE_FIND)
#undef QX_DEVICE_FIND
  return table;
}

}  // namespace

const QxDeviceLib& qx_device() {
  static const QxDeviceLib* table = open_device();   /* once, whatever the thread */
  return *table;
}
