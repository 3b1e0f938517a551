/* script_handles.cpp - the table of window handles the virtual machine has handed to
 * scripts: a script's object variable holds 32 bits, a window handle may not, so each live
 * window handed out gets a 32-bit value of its own and bindings map such values back. */
#include <unordered_map>

#include "qxvm25.h"

namespace {

/* The live windows handed out, both ways. A value belongs to one window while that window
 * lives; the window manager never gives a dead window's handle to another window, so an
 * entry whose window is no longer live is one whose window died: it is dropped, and its
 * value may be handed out again. */
struct HandleTable {
  std::unordered_map<uint32_t, HWND> windows;   /* value -> window */
  std::unordered_map<HWND, uint32_t> values;    /* window -> value */
  uint32_t next = 1;                            /* the next value to try; 0 is never one */
  size_t sweep_at = 64;                         /* entries at which dead ones are swept */

  void drop(uint32_t value, HWND window) {
    windows.erase(value);
    values.erase(window);
  }
  /* Drops the entries of dead windows; the next sweep waits for twice the entries left. */
  void sweep() {
    for (auto it = windows.begin(); it != windows.end();) {
      if (IsWindow(it->second)) {
        ++it;
        continue;
      }
      values.erase(it->second);
      it = windows.erase(it);
    }
    sweep_at = windows.size() * 2 > 64 ? windows.size() * 2 : 64;
  }
  /* A value no live window holds: the counter goes on from the last one given, past 0 and
   * past the values of live windows (after a wrap of the counter). */
  uint32_t fresh_value() {
    for (;;) {
      uint32_t value = next++;
      if (value == 0) continue;
      auto it = windows.find(value);
      if (it == windows.end()) return value;
      if (!IsWindow(it->second)) {
        values.erase(it->second);
        windows.erase(it);
        return value;
      }
    }
  }
};

HandleTable& table() {
  static HandleTable t;
  return t;
}

}  // namespace

uint32_t vm_hwnd_to_script(HWND window) {
  if (!window || !IsWindow(window)) return 0;
  HandleTable& t = table();
  auto it = t.values.find(window);
  if (it != t.values.end()) return it->second;
  if (t.windows.size() >= t.sweep_at) t.sweep();
  uint32_t value = t.fresh_value();
  t.windows[value] = window;
  t.values[window] = value;
  return value;
}

HWND vm_hwnd_from_script(uint32_t value) {
  HandleTable& t = table();
  auto it = t.windows.find(value);
  if (it == t.windows.end()) return nullptr;
  HWND window = it->second;
  if (IsWindow(window)) return window;
  t.drop(value, window);                  /* its window died */
  return nullptr;
}
