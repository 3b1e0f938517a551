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
/* Text format bit of justified text: with DT_WORDBREAK every line that more words of its
 * paragraph follow is stretched to the rectangle's width; a paragraph's last line is not. */
#define VM_DT_JUSTIFY 0x1000u
/* DrawTextW with justified text (VM_DT_JUSTIFY); lines that do not meet clip (NULL: no
 * region) are left out. Answers the height of the text. */
QX_EXPORT int vm_draw_text(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format, HRGN clip);
/* 1 when a library of that name can be loaded from where LoadLibraryW looks, else 0. */
QX_EXPORT int vm_library_available(LPCWSTR name);
/* The object syntax of a Gridform object of the virtual machine's own library "typ" (the
 * lists of its dialogs: "crosstab", "sort_expr"), NULL for no such object. The library also
 * registers the class "sxgf80" that dialog templates give those lists: a Gridform window. */
QX_EXPORT const WCHAR* vm_typ_object_syntax(LPCWSTR object);

/* ---- Dialogs ----------------------------------------------------------------------------
 * Modal dialogs from a module's templates (DialogBoxParamW: headless, driven by
 * qx_dialog_script), the device's preparation of a dialog, check buttons, and the open-file
 * and save-file dialogs. No user answers a file dialog here: it takes the name (and the
 * filter entry) set beforehand by vm_file_dialog_answer and vm_file_dialog_entry, once, and
 * is cancelled without a name. */
QX_EXPORT INT_PTR vm_dialog_box_param(HINSTANCE module, LPCWSTR id, HWND owner, DLGPROC proc, LPARAM param);
QX_EXPORT void vm_init_dialog(HWND dialog);             /* fits a dialog to the device's screen */
QX_EXPORT int vm_init_dialog_count(void);               /* vm_init_dialog calls so far */
QX_EXPORT BOOL vm_check_dlg_button(HWND dialog, int id, UINT check);
QX_EXPORT UINT vm_is_dlg_button_checked(HWND dialog, int id);
typedef UINT_PTR (*VmFileDialogHook)(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
#define VM_OFN_OVERWRITEPROMPT 0x02       /* an existing file is confirmed (the answer confirms) */
#define VM_OFN_HIDEREADONLY 0x04          /* no read-only check box */
#define VM_OFN_SHOWHELP 0x10              /* a Help button, reported to the hook as VM_CDN_HELP */
#define VM_OFN_ENABLEHOOK 0x20            /* the record's hook is called */
#define VM_OFN_EXTENSIONDIFFERENT 0x400   /* out: the extension is not the default one */
#define VM_OFN_FILEMUSTEXIST 0x1000       /* a name that names no file is not taken */
#define VM_CDN_HELP (-605)                /* WM_NOTIFY code of the Help button */
/* The open-file record of the file dialogs (76 bytes on the device; named fields here). */
typedef struct VmOpenFileName {
  DWORD size;                             /* 76 */
  HWND owner;
  HINSTANCE instance;
  const WCHAR* filter;                    /* pairs of texts, each ending in a zero; a zero ends */
  WCHAR* custom_filter;
  DWORD max_custom_filter;
  DWORD filter_index;
  WCHAR* file;                            /* in: the initial name; out: the chosen one */
  DWORD max_file;                         /* characters of file */
  WCHAR* file_title;                      /* out: the chosen name without its directory */
  DWORD max_file_title;
  const WCHAR* initial_dir;
  const WCHAR* title;
  DWORD flags;
  WORD file_offset;
  WORD extension_offset;
  const WCHAR* default_extension;
  LPARAM custom_data;
  VmFileDialogHook hook;
  const WCHAR* template_name;
} VmOpenFileName;
/* The file dialogs, with the record's hook (VM_OFN_ENABLEHOOK) called on a hidden window
 * that stands for the dialog: WM_INITDIALOG (lParam the record), then WM_COMMAND IDOK or
 * IDCANCEL, then WM_DESTROY. 1 with the chosen name in record->file (its last part in
 * file_title, the offsets of that part and of its extension set) and the filter entry
 * picked in filter_index (the record's own unless vm_file_dialog_entry chose one); 0
 * cancelled, also when the name does not fit record->file or, with VM_OFN_FILEMUSTEXIST,
 * names no file (the open dialog would stay until the user cancels). */
QX_EXPORT int vm_get_open_file_name(VmOpenFileName* record);
QX_EXPORT int vm_get_save_file_name(VmOpenFileName* record);
/* The next file dialog's answer: a name (copied), or NULL to cancel it. */
QX_EXPORT void vm_file_dialog_answer(const WCHAR* name);
/* The filter entry (1-based) the next file dialog's answer picks; 0 keeps the record's. */
QX_EXPORT void vm_file_dialog_entry(DWORD entry);
/* File dialogs answered so far; the last one's title copied into title (size characters). */
QX_EXPORT int vm_file_dialog_shown(WCHAR* title, int size);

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

/* ---- Row-set notification --------------------------------------------------------------------
 * A Gridform that holds ole objects tells the virtual machine that its row set changed
 * (retrieved, freed, filtered), so that the objects bound to rows follow. The stand-in counts
 * the notifications per window for tests and hosts. */
QX_EXPORT void vm_op6106(HWND window, int32_t flags);
/* Notifications for window since the last reset (NULL: for every window). */
QX_EXPORT int32_t vm_op6106_count(HWND window);
QX_EXPORT void vm_op6106_reset(void);

#ifdef __cplusplus
}
#endif
#endif
