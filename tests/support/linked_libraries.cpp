/* linked_libraries.cpp - for a program linked straight against extension libraries (a test, a
 * benchmark): loads each library named in QX_LINKED_LIBRARIES through the system library's
 * loader as the program starts, as a virtual machine loads the libraries it calls, so that
 * each library's entry installs what it installs (its classes); frees them at the end. */
#include "qxce.h"

namespace {

struct LinkedLibraries {
  static constexpr const WCHAR* names[] = {QX_LINKED_LIBRARIES};
  HMODULE modules[sizeof names / sizeof names[0]] = {};
  LinkedLibraries() {
    for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) modules[i] = LoadLibraryW(names[i]);
  }
  ~LinkedLibraries() {
    for (HMODULE module : modules)
      if (module) FreeLibrary(module);
  }
} linked_libraries;

}  // namespace
