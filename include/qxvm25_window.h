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

/* ---- Property sheets -------------------------------------------------------------------------
 * The virtual machine's property sheet: a modal dialog holding pages (child dialogs made from a
 * module's templates, each with its own procedure) above the buttons OK, Cancel, Apply and
 * Help. One page is on show at a time. The sheet tells a page what happens through
 * WM_NOTIFY (an NMHDR whose code is a PSN_ code, hwndFrom the sheet); the page answers
 * through its message result. A page procedure finds its record with vm_page_lookup (NULL
 * until WM_INITDIALOG attaches it with vm_page_attach), hands its WM_COMMAND messages to
 * vm_page_command and ends every message with vm_page_after_message. Headless, the sheet is
 * answered like any dialog (qx_dialog_script); its pages' controls are reached through the
 * page on show (vm_sheet_page). */
#define PSN_SETACTIVE (-200)              /* the page comes on show */
#define PSN_KILLACTIVE (-201)             /* the page is left: result TRUE keeps it on show */
#define PSN_APPLY (-202)                  /* OK or Apply: result TRUE keeps the sheet open on it */
#define PSN_RESET (-203)                  /* Cancel */
#define PSN_HELP (-205)                   /* the Help button */
#define PSM_SETCURSEL (WM_USER + 101)     /* wParam: the index of the page to show */
#define PSM_CHANGED (WM_USER + 104)       /* wParam: the page, which now holds changes */
#define PSM_UNCHANGED (WM_USER + 109)     /* wParam: the page, which holds none */
#define VM_SHEET_APPLY 0x3021             /* control id of the sheet's Apply button */
#define VM_SHEET_HELP 9                   /* control id of its Help button */
/* Page record flags. */
#define VM_PAGE_BUILT 0x01u               /* the page procedure built the page's content */
#define VM_PAGE_REBUILD 0x02u             /* build it again when it next comes on show */
#define VM_PAGE_CHANGED 0x04u             /* the page holds changes not yet applied */
#define VM_PAGE_UNCHECKED 0x80u           /* a sheet that is not live leaves and applies the
                                             page without checking it */
/* Sheet flags. */
#define VM_SHEET_LIVE 0x1u                /* the sheet writes its pages to a live object: a
                                             page that applied calls its callback */
/* What a page hands the virtual machine after it applied (answer: the page's own result,
 * valid for the call). */
typedef void (*VmPageCallback)(HWND page, LPARAM data, const void* answer);
/* One page as the virtual machine describes it to the sheet. */
typedef struct VmPropertyPage {
  HINSTANCE module;                       /* the module holding the page's template */
  UINT template_id;
  DLGPROC procedure;                      /* the page's dialog procedure */
  LPARAM data;                            /* the page data its procedure reads */
  uint32_t flags;                         /* VM_PAGE_UNCHECKED or 0 */
  VmPageCallback callback;                /* NULL: none */
} VmPropertyPage;
/* The framework's record of a page while its sheet runs. */
typedef struct VmPageRecord {
  HWND sheet;
  HWND window;                            /* the page; NULL until it is made */
  HWND help_window;                       /* the window help is asked for: the sheet */
  LPARAM data;                            /* VmPropertyPage.data */
  uint32_t flags;                         /* VM_PAGE_... */
  uint32_t sheet_flags;                   /* VM_SHEET_... */
  VmPageCallback callback;
  LRESULT result;                         /* the result the page gives a notification */
} VmPageRecord;
/* Runs a property sheet of count pages modally, owned by owner, with the first page on
 * show: 1 after OK (the page on show left and every page made applied), 0 cancelled, -1
 * when the sheet or its first page could not be made. */
QX_EXPORT INT_PTR vm_property_sheet(HWND owner, LPCWSTR caption, const VmPropertyPage* pages, int count,
                                    uint32_t flags);
/* The page on show of a running sheet (NULL none). */
QX_EXPORT HWND vm_sheet_page(HWND sheet);
/* The record of a page window, NULL before vm_page_attach or for another window. */
QX_EXPORT VmPageRecord* vm_page_lookup(HWND page);
/* Binds a page window to its record, given as WM_INITDIALOG's parameter; the record. */
QX_EXPORT VmPageRecord* vm_page_attach(HWND page, LPARAM parameter);
/* The framework's part of a page's WM_COMMAND: a change notification of a standard control
 * (EN_CHANGE, BN_CLICKED, LBN_SELCHANGE) marks the page changed (PSM_CHANGED). Answers 0. */
QX_EXPORT LRESULT vm_page_command(VmPageRecord* record, HWND page, WPARAM wp, LPARAM lp);
/* Ends every message of a page procedure: a notification's result becomes the page's
 * message result, WM_DESTROY unbinds the record. Answers answer. */
QX_EXPORT INT_PTR vm_page_after_message(VmPageRecord* record, HWND page, UINT message, WPARAM wp, LPARAM lp,
                                        INT_PTR answer);
/* The framework's flag of a page: 1 when its sheet is live (VM_SHEET_LIVE), else 0. */
QX_EXPORT int vm_op6112(VmPageRecord* record);

/* The system library qxsys25, loaded by name: its SX_HelpForDialogEx (window, dialog) shows
 * the system's help for a dialog. The stand-in is registered in-process and records each
 * request; vm_dialog_help_last answers how many there were and the last one's words. */
typedef int (*VmHelpForDialogFn)(HWND window, int dialog);
QX_EXPORT int32_t vm_dialog_help_last(HWND* window, int* dialog);
QX_EXPORT void vm_dialog_help_reset(void);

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
