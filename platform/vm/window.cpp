/* window.cpp - the virtual machine's window services: creation, destruction and liveness
 * of windows, properties and atoms, child enumeration, validation, cursors, character case
 * and library availability, each on the system library. */
#include <vector>

#include "mask_internal.h"
#include "qxvm25_window.h"
#include "wiring.h"

/* The class of the virtual machine's own windows: the class information that helpers of
 * the extension libraries copy for their hidden windows. */
void vm_register_window_class(void) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(uintptr_t)(COLOR_WINDOW + 1);
  wc.lpszClassName = u"FNWND325";
  RegisterClassW(&wc);
}

/* The virtual machine's own classes are registered when the first window of one is made. */
static void register_own_class(LPCWSTR class_name) {
  if (class_name && (uintptr_t)class_name > 0xFFFF && lstrcmpiW(class_name, VM_MASK_CLASS) == 0)
    vm_mask_register_class();
}

HWND vm_create_window(LPCWSTR class_name, LPCWSTR name, DWORD style, int x, int y, int width,
                      int height, HWND parent, HMENU id, HINSTANCE instance, void* param) {
  register_own_class(class_name);
  return CreateWindowW(class_name, name, style, x, y, width, height, parent, id, instance, param);
}

HWND vm_create_window_ex(DWORD ex_style, LPCWSTR class_name, LPCWSTR name, DWORD style, int x,
                         int y, int width, int height, HWND parent, HMENU id, HINSTANCE instance,
                         void* param) {
  register_own_class(class_name);
  return CreateWindowExW(ex_style, class_name, name, style, x, y, width, height, parent, id,
                         instance, param);
}

BOOL vm_destroy_window(HWND window) { return IsWindow(window) ? DestroyWindow(window) : FALSE; }

BOOL vm_is_window(HWND window) { return window && IsWindow(window); }

HANDLE vm_get_prop(HWND window, LPCWSTR name) { return GetPropW(window, name); }

BOOL vm_set_prop(HWND window, LPCWSTR name, HANDLE value) { return SetPropW(window, name, value); }

HANDLE vm_remove_prop(HWND window, LPCWSTR name) { return RemovePropW(window, name); }

ATOM vm_add_atom(LPCWSTR name) { return name && *name ? GlobalAddAtomW(name) : 0; }

ATOM vm_delete_atom(ATOM atom) { return GlobalDeleteAtom(atom); }

/* The children are listed before any call, so that a call may destroy windows: a listed
 * window that is gone by its turn is skipped. */
static void collect_children(HWND window, std::vector<HWND>* out) {
  for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    out->push_back(child);
    collect_children(child, out);
  }
}

void vm_enum_child_windows(HWND window, VmChildWindowFn fn, LPARAM data) {
  if (!fn || !IsWindow(window)) return;
  std::vector<HWND> children;
  collect_children(window, &children);
  for (HWND child : children)
    if (IsWindow(child) && !fn(child, data)) return;
}

BOOL vm_validate_rect(HWND window, const RECT* rect) { return ValidateRect(window, rect); }

BOOL vm_destroy_cursor(HCURSOR cursor) { return cursor ? DestroyCursor(cursor) : FALSE; }

WCHAR vm_char_upper(WCHAR c) { return qx_toupperW(c); }

int vm_library_available(LPCWSTR name) {
  HMODULE module = name ? LoadLibraryW(name) : nullptr;
  if (!module) return 0;
  FreeLibrary(module);
  return 1;
}

/* ---- Row-set notification ------------------------------------------------------------------- */

static std::vector<HWND> rowset_notices;  /* the window of every notification since the reset */

void vm_op6106(HWND window, int32_t) { rowset_notices.push_back(window); }

int32_t vm_op6106_count(HWND window) {
  int32_t n = 0;
  for (HWND w : rowset_notices) n += !window || w == window;
  return n;
}

void vm_op6106_reset(void) { rowset_notices.clear(); }
