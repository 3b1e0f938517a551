/* drawing_libs.cpp - opens the drawing and image libraries on their first use and fills
 * their function tables (see drawing_libs.h). */
#include "drawing_libs.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

/* Stops the process: drawing cannot go on without the library, and no call site has a
 * way to answer that it could not draw. */
[[noreturn]] void missing(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::fflush(stderr);
  std::abort();
}

/* Opens a library by its soname, or stops with dlerror's reason. */
void* open_library(const char* soname, const char* role) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    char message[512];
    std::snprintf(message, sizeof message, "The %s library could not be loaded: %s", role,
                  why ? why : soname);
    missing(message);
  }
  return lib;
}

/* Finds one function of an open library, or stops naming the function. */
void* find(void* lib, const char* soname, const char* name) {
  void* f = dlsym(lib, name);
  if (!f) {
    char message[512];
    std::snprintf(message, sizeof message, "The library %s lacks %s.", soname, name);
    missing(message);
  }
  return f;
}

}  // namespace

#define QX_LIB_FIND(name) loaded.fn_##name = reinterpret_cast<decltype(loaded.fn_##name)>(find(lib, soname, #name));

#define QX_LIB_LOADER(Type, LIST, accessor, soname_text, role)               \
  Type accessor##_table;                                                     \
  std::atomic<bool> accessor##_ready{false};                                 \
  void accessor##_load() {                                                   \
    static std::once_flag once;                                              \
    std::call_once(once, [] {                                                \
      const char* soname = soname_text;                                      \
      void* lib = open_library(soname, role);                                \
      Type loaded;                                                           \
      LIST(QX_LIB_FIND)                                                      \
      accessor##_table = loaded;                                             \
      accessor##_ready.store(true, std::memory_order_release);               \
    });                                                                      \
  }

QX_LIB_LOADER(QxCairoLib, QX_CAIRO_FUNCTIONS, qx_cairo, "libcairo.so.2", "drawing (cairo)")
QX_LIB_LOADER(QxFontconfigLib, QX_FONTCONFIG_FUNCTIONS, qx_fontconfig, "libfontconfig.so.1", "font (fontconfig)")
QX_LIB_LOADER(QxPngLib, QX_PNG_FUNCTIONS, qx_png, "libpng16.so.16", "PNG image (libpng)")
QX_LIB_LOADER(QxTurboJpegLib, QX_TURBOJPEG_FUNCTIONS, qx_turbojpeg, "libturbojpeg.so.0", "JPEG image (TurboJPEG)")
QX_LIB_LOADER(QxGifLib, QX_GIF_FUNCTIONS, qx_gif, "libgif.so.7", "GIF image (giflib)")
