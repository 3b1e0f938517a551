/* qxvm25_window.h - the window services of the script virtual machine QXVM25 that the
 * Gridform window calls: window creation and destruction, liveness, window properties and
 * atoms, child enumeration, update validation, cursors, character case and library
 * availability. They stand on the system library (qxce.h). */
#ifndef QXVM25_WINDOW_H
#define QXVM25_WINDOW_H

#include "qxce.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The platform's window creation, argument for argument; NULL when it fails. */
QX_EXPORT HWND vm_create_window(LPCWSTR class_name, LPCWSTR name, DWORD style, int x, int y,
                                int width, int height, HWND parent, HMENU id, HINSTANCE instance,
                                void* param);
QX_EXPORT HWND vm_create_window_ex(DWORD ex_style, LPCWSTR class_name, LPCWSTR name, DWORD style,
                                   int x, int y, int width, int height, HWND parent, HMENU id,
                                   HINSTANCE instance, void* param);
QX_EXPORT BOOL vm_destroy_window(HWND window);          /* FALSE for no live window */
QX_EXPORT BOOL vm_is_window(HWND window);               /* whether the handle is a live window */
/* One value under a name or an atom (MAKEINTATOM) on a window. */
QX_EXPORT HANDLE vm_get_prop(HWND window, LPCWSTR name);
QX_EXPORT BOOL vm_set_prop(HWND window, LPCWSTR name, HANDLE value);
QX_EXPORT HANDLE vm_remove_prop(HWND window, LPCWSTR name);  /* answers the value it held */
QX_EXPORT ATOM vm_add_atom(LPCWSTR name);               /* counted; 0 for no name */
QX_EXPORT ATOM vm_delete_atom(ATOM atom);               /* answers 0 */
/* Calls fn for every child window of window (children of children too, parents first);
 * fn answers TRUE to go on. Windows that a call destroys are skipped. */
typedef BOOL (*VmChildWindowFn)(HWND child, LPARAM data);
QX_EXPORT void vm_enum_child_windows(HWND window, VmChildWindowFn fn, LPARAM data);
/* Marks rect (NULL: the whole client area) of window as painted. */
QX_EXPORT BOOL vm_validate_rect(HWND window, const RECT* rect);
QX_EXPORT BOOL vm_destroy_cursor(HCURSOR cursor);       /* FALSE for shared or unknown cursors */
QX_EXPORT WCHAR vm_char_upper(WCHAR c);                 /* one UTF-16 unit upper-cased */
/* 1 when a library of that name can be loaded from where LoadLibraryW looks, else 0. */
QX_EXPORT int vm_library_available(LPCWSTR name);
/* The object syntax of a Gridform object of the virtual machine's own library "typ" (the
 * lists of its dialogs: "crosstab", "sort_expr"), NULL for no such object. The library also
 * registers the class "sxgf80" that dialog templates give those lists: a Gridform window. */
QX_EXPORT const WCHAR* vm_typ_object_syntax(LPCWSTR object);

/* ---- Input services: the check box glyph, the soft input panel and input modes ---------------
 * The device's soft input panel (the on-screen keyboard) is a stand-in here: it keeps
 * whether it is up and records every call, for tests and hosts to read. */

/* The side in pixels of the platform's check box and radio-button glyph. */
QX_EXPORT int32_t vm_checkbox_size(void);
/* Asks for the soft input panel: 0 up, 1 down. */
QX_EXPORT void vm_sip_preference(int preference);
/* Hands an edit window the input mode its column asks for (the device's keyboard layouts). */
QX_EXPORT void vm_edit_set_input_mode(HWND window, int mode);

/* One recorded call. */
#define VM_SIP_PREFERENCE 1               /* vm_sip_preference: value the preference */
#define VM_SIP_INPUT_MODE 2               /* vm_edit_set_input_mode: window and mode */
typedef struct VmSipCall {
  int kind;
  HWND window;
  int value;
} VmSipCall;
/* 1 while the panel is up. */
QX_EXPORT int vm_sip_is_up(void);
/* The calls since the last reset: copies up to max of them into out (may be NULL) and
 * answers how many there are. */
QX_EXPORT int32_t vm_sip_calls(VmSipCall* out, int32_t max);
/* Forgets the calls and puts the panel down. */
QX_EXPORT void vm_sip_reset(void);

/* ---- Help ------------------------------------------------------------------------------------
 * The application's help service. It loads nothing: the stand-in records each request (help
 * file, command and data) for tests and hosts, and answers 1 (0 for no help file). */
#define VM_HELP_CONTEXT 1                 /* data: a context number */
#define VM_HELP_INDEX 3                   /* no data */
#define VM_HELP_KEY 257                   /* data: a keyword text */
QX_EXPORT int vm_win_help(HWND owner, LPCWSTR file, UINT command, uintptr_t data);
/* The last request since the last reset: its file (empty none), command, the number for
 * VM_HELP_CONTEXT and the keyword for VM_HELP_KEY (empty otherwise); answers the number of
 * requests. Pointers stay valid until the next request or reset. */
QX_EXPORT int32_t vm_win_help_last(LPCWSTR* file, UINT* command, uintptr_t* number, LPCWSTR* keyword);
QX_EXPORT void vm_win_help_reset(void);

#ifdef __cplusplus
}
#endif
#endif
