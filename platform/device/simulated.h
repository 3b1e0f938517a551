/* simulated.h - how the simulated services of the device library enter the module registry:
 * a table of functions, each under its module's name, of which the chosen ones are added.
 * A service removes only its own names, so that another's functions in the same module
 * stay. */
#pragma once

#include <cstddef>

#include "qxdevice.h"

namespace qxdev {

/* A function of its own type as an entry point of the module registry (through the generic
 * function type, which any function pointer may be cast to and back). */
template <class F>
FARPROC as_proc(F* f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));
}

struct SimulatedFn {
  unsigned bit;          /* the service's bit that chooses it */
  const WCHAR* module;
  const WCHAR* name;
  FARPROC proc;
};

/* Puts the functions whose bits are in functions into their modules and takes the others
 * out. */
template <size_t N>
void install_simulated(const SimulatedFn (&table)[N], unsigned functions) {
  for (const SimulatedFn& f : table) {
    HINSTANCE module = qx_module_register(f.module);
    qx_module_remove_proc(module, f.name);
    if (functions & f.bit) qx_module_add_proc(module, f.name, f.proc);
  }
}

}  // namespace qxdev
