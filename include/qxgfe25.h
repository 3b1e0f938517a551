/* qxgfe25.h - the exports of the Gridform engine (libqxgfe25.so) with C linkage: compiling
 * a definition into a control record and destroying it, the entries that act on a Gridform
 * window, Describe and Modify, and the dot notation of script objects. This header lists
 * every export of the library and nothing else (a test compares it with the library's
 * symbols). The records are opaque here; the engine's own headers describe them.
 *
 * Threads: the platform is one thread. Windows, their messages and every entry that takes a
 * window run on the thread that made the window. gfCompile, gfFreeControl and the loaders
 * may run on any thread for records no other thread touches (pass a VmAppContext with
 * no_layout set off the window thread: the screen font is then measured when the window is
 * made); the tables they build on first use are made once and safely.
 *
 * Ownership: a record from gfCompile or a loader is the caller's until it is handed to
 * gfCreateWindow; from then on the window owns it and frees it when destroyed (gfFree and
 * gfFreeControl refuse it, and a record whose window died is gone). A transaction attached
 * with gfSetTrans stays the caller's: the engine neither connects, commits nor frees it;
 * disconnecting or freeing it makes every window holding it let it go (GFM_TRANSACTIONGONE),
 * except from an event of an operation running on it (vm_trans_disconnect answers -1). The
 * script object passed to a binding is the virtual machine's and only lent for the call.
 * Texts an entry hands out in the caller's buffer are copies; pointers it answers (the SQL
 * being previewed, event words) are valid only while that entry or event runs. */
#ifndef QXGFE25_H
#define QXGFE25_H

#include "qxce.h"
#include "qxcom.h"
#include "qxvm25.h"
#include "qxrtc25.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GFControl GFControl;
struct GFObject;                          /* records named by pointer only */
struct GFArgDescriptorList;
struct GFResultSetDesc;
struct GFTable;
struct GFAttrValue;
typedef struct GFObjectStorage GFObjectStorage;   /* native record of a Gridform script object */

/* The window classes the engine registers when the library loads. */
#if QX_U_LITERALS
#define GF_CLASS_GRIDFORM u"sxgf25"       /* the Gridform control */
#define GF_CLASS_LISTBOX u"sxgflb25"      /* its drop-down list box */
#define GF_CLASS_STATIC u"sxgfst25"       /* its display-only static child */
#define GF_CLASS_RICHTEXT u"SXRTC80GF"    /* the rich-text presentation */
#else
#define GF_CLASS_GRIDFORM ((const WCHAR[]){'s', 'x', 'g', 'f', '2', '5', 0})
#define GF_CLASS_LISTBOX ((const WCHAR[]){'s', 'x', 'g', 'f', 'l', 'b', '2', '5', 0})
#define GF_CLASS_STATIC ((const WCHAR[]){'s', 'x', 'g', 'f', 's', 't', '2', '5', 0})
#define GF_CLASS_RICHTEXT ((const WCHAR[]){'S', 'X', 'R', 'T', 'C', '8', '0', 'G', 'F', 0})
#endif

#define GF_ERROR_TEXT_SIZE 256            /* characters of gfCompile's error text */

/* Compiles object syntax text into a new control record, or answers NULL with the first
 * error's text in error (at least GF_ERROR_TEXT_SIZE characters). app may be NULL. */
QX_EXPORT GFControl* gfCompile(const WCHAR* text, WCHAR* error, const VmAppContext* app);
/* Destroys a control record made by gfCompile or a loader (its heap and every record in it):
 * 1, or 0 for NULL. Refused with -5, nothing of the record read, for a record never made or
 * freed already, one a live window owns (it goes with its window), and while a sort, filter,
 * group or aggregate walk runs over the control's rows (a script function the walk calls
 * cannot free the record under it). */
QX_EXPORT int gfFreeControl(GFControl* control);

/* Cancels the running retrieve of a Gridform window: closes an open as-needed cursor, or the
 * statement of a running fetch, and sets the table's cancel flag, which the fetch loop reads
 * after the current row. 1; -3 when nothing runs; -7 when closing failed; -5 bad window. */
QX_EXPORT int gfDBCancel(HWND window);
/* Forgets all pending changes of the Gridform of a window: the delete buffer is emptied,
 * old values freed, new, modified and key-changed bits cleared. 0, or -5 when the window
 * has no Gridform or a retrieve, update, print or import of it runs. */
QX_EXPORT int gfClearOriginalValues(HWND window);

/* The Gridform window. gfCreateWindow and gfCreateWindowEx take the platform's creation
 * arguments with the control record appended (the class is always "sxgf25", the instance
 * the engine's own); the window owns the record from then on and frees it when destroyed
 * (a record already freed is refused: NULL). gfFree frees a record that has no window: 1;
 * 0 for NULL; -5, nothing read of it, for a record never made or freed already, one a live
 * window owns, or one whose rows a walk is reading. gfWinProc is the class's window
 * procedure, gfSendMessage the way in for private messages, gfPaintDC paints a Gridform into
 * the caller's device context. */
QX_EXPORT HWND gfCreateWindow(LPCWSTR class_name, LPCWSTR name, DWORD style, int x, int y,
                              int width, int height, HWND parent, HMENU id, HINSTANCE instance,
                              GFControl* control);
QX_EXPORT HWND gfCreateWindowEx(DWORD ex_style, LPCWSTR class_name, LPCWSTR name, DWORD style,
                                int x, int y, int width, int height, HWND parent, HMENU id,
                                HINSTANCE instance, GFControl* control);
QX_EXPORT int gfFree(GFControl* control);
QX_EXPORT LRESULT gfWinProc(HWND window, UINT msg, WPARAM wp, LPARAM lp);
QX_EXPORT LRESULT gfSendMessage(HWND window, UINT msg, WPARAM wp, LPARAM lp);
QX_EXPORT int gfPaintDC(HWND window, HDC dc, const RECT* rect);
/* Picks from the drop-down of the Gridform's current cell the entry showing display (an
 * item of a drop-down list, a row of a drop-down Gridform by its display column), as a
 * click on it would: the entry's data value is accepted as typed text. 0 done; -1 when the
 * current cell has no drop-down (or the control went meanwhile); -2 when no entry shows
 * that text; -5 when the window has no Gridform. */
QX_EXPORT int gfPickDropDown(HWND window, LPCWSTR display);
/* A plain HTML form of the Gridform that posts to action (NULL: no FORM element): rows
 * first_row to last_row (1-based; below 1: from the first, to the last) and the columns at
 * positions first_column to last_column (below 1: 0 and 1000). Each input is named
 * "object_row" (the row 0-based) in the detail band, "object" elsewhere. On success *page
 * and *style are new texts in the control's heap and group (vm_mem_free); *style is "  ".
 * 0, or -5: no live window with a Gridform, a graph or nested, OLE or rich-text style, no
 * named objects, an htmlgen object name that is not an identifier, no memory. The ninth
 * argument is the script binding's and is not used. */
QX_EXPORT int gfGenerateHTMLForm(HWND window, WCHAR** page, WCHAR** style, const WCHAR* action, int32_t first_row,
                                 int32_t last_row, int16_t first_column, int16_t last_column, int32_t unused);
/* Answers 0 and does nothing. */
QX_EXPORT int gfGenJSFile(void);
/* Applies a page posted back from an interactive page (HTMLGF): the context text (the
 * hidden field objectName + "_context") is replayed (row changes, current row, sort text,
 * first row; the changes the Gridform already holds from that very page are not applied
 * again), GFN_HTMLACTION may refuse the action, and the action (APPENDROW, DELETEROW,
 * INSERTROW, PAGEFIRST, PAGELAST, PAGENEXT, PAGEPRIOR, RETRIEVE, SORT, UPDATE; any case)
 * runs, committing or rolling back the transaction set with SetTransObject. A NULL or empty
 * action only replays. 0 or a row or row count on success; -2 not allowed (no tab columns,
 * no update table); -4 refused by the script; -5 no Gridform window, an unknown action, a
 * context that does not read, a value that is no value of its column's type, keys that find
 * no row, a sort text that is not column names with A or D; or the failing message's
 * answer (a failed update rolls back and keeps the rows and their changes). */
QX_EXPORT int32_t gfSetHTMLAction(HWND window, const WCHAR* action, const WCHAR* context);
/* The dialog procedure of the engine's Modify Expression dialog (its template 18). */
QX_EXPORT INT_PTR gfModifyExprDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
/* The dialog procedure of the engine's Sort dialog (its template 14); WM_INITDIALOG's
 * parameter is the sort record the virtual machine hands over. */
QX_EXPORT INT_PTR GF_SortDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
/* The dialog procedure of the engine's query criteria dialog (its template 16); WM_INITDIALOG's
 * parameter is the criteria record. */
QX_EXPORT INT_PTR gfQryDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
/* The criteria page of the virtual machine's property sheet (qxvm25_window.h): its template
 * in the engine's module "qxgfe25" and its procedure, whose page data (VmPropertyPage.data)
 * is a GFCriteriaPageData. The page holds the criteria form of the data Gridform; when it is
 * left or applied it checks the criteria and keeps them as the Gridform's criteria (those its
 * criteria dialog starts with next), and a live sheet's apply hands the page's callback the
 * SELECT with the criteria, or with return_criteria the criteria text ("" for none). */
#define GF_CRITERIA_PAGE_TEMPLATE 17
typedef struct GFCriteriaPageData {
  GFControl* control;                     /* the data Gridform */
  const WCHAR* text;                      /* the SELECT the criteria go into */
  int return_criteria;                    /* the criteria text is wanted; every column offered */
  const struct GFArgDescriptorList* option;   /* retrieval arguments of the form, or NULL */
  const WCHAR* criteria;                  /* criteria to start with (a data text), NULL: those
                                             the Gridform kept */
} GFCriteriaPageData;
QX_EXPORT INT_PTR GF_PSXcritDlgProc(HWND page, UINT message, WPARAM wp, LPARAM lp);
/* The retrieval-argument dialog (template 15 in the engine's module, "Specify Retrieval
 * Arguments": list 101 of the arguments, edit 102 for a value). The runtime prompts for no
 * arguments (a script passes them): its procedure answers 0 to every message, leaving each to
 * the dialog's default handling, and so does the procedure for the value field. */
#define GF_SELECT_ARG_TEMPLATE 15
QX_EXPORT INT_PTR gfSelectArgDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
QX_EXPORT LRESULT GF_SubClassArgEditProc(HWND edit, UINT message, WPARAM wp, LPARAM lp);
/* The custom-control interface that dialog editors ask of a control library: the library
 * offers no control to place (info NULL, style and flags 0); the style dialog's procedure
 * answers 1. */
QX_EXPORT void* gfControlInfo(void);
QX_EXPORT BOOL gfControlStyle(HWND owner, void* style, void* string_to_id, void* id_to_string);
QX_EXPORT UINT gfControlFlags(UINT flags, WCHAR* buffer, UINT size);
QX_EXPORT INT_PTR gfControlStyleDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

/* ---- Rich-text glue ------------------------------------------------------------------------
 * gfrte_WndProc is the procedure of the class "SXRTC80GF" (GF_CLASS_RICHTEXT): on WM_CREATE
 * it loads the rich-text library "qxrtc25.dll", hands the creation block the callbacks
 * below and passes the message to the library's "RTC_WndProc"; the library stays loaded
 * while the window lives. Every later message goes to the procedure of the library's
 * instance (window property "RTC"), or to DefWindowProcW when it has none; WM_DESTROY then
 * ends the Gridform. The callbacks are the library's way into the engine (qxrtc25.h gives
 * their records); each takes the rich-text window first (its word 0 is the control) unless
 * said. Rows count from 1, columns are table columns. A window that carries no live control
 * gets 0 or nothing. An engine error inside a callback ends that callback with its failure
 * answer and marks the save area of the innermost gfrte_terminate_check of the window, so
 * that the next check on that area answers 1; gfrte_terminate_save gives the outer area
 * back. */
QX_EXPORT LRESULT gfrte_WndProc(HWND window, UINT message, WPARAM wp, LPARAM lp);
QX_EXPORT void gfrte_column(HWND window, void* column, QxRichTextColumn* out);
QX_EXPORT void gfrte_compute(HWND window, void* compute, QxRichTextCompute* out);
/* The next field of a rich-text Gridform's column fields or computed fields; NULL after the last. */
QX_EXPORT void* gfrte_next_column(void* object);
QX_EXPORT void* gfrte_next_compute(void* object);
/* From the first column field on: the name of the field of that column (NULL none), whether
 * it is in the tab order (1 or 0). */
QX_EXPORT const WCHAR* gfrte_column_name(void* first, int column);
QX_EXPORT int gfrte_column_updateable(void* first, int column);
QX_EXPORT int gfrte_check_gobcol_update(void* column);
/* 1 when the table column is computed; its initial value text (NULL none). */
QX_EXPORT int gfrte_check_tblcol_compute(HWND window, int column);
QX_EXPORT const WCHAR* gfrte_get_initial_value(HWND window, int column);
/* The item of the primary buffer formatted by the column's type with format (a compiled
 * display format; NULL: the type's default), *out the formatter's second answer (a colour);
 * NULL for a row or column outside the table. The computed field's display text for a row. */
QX_EXPORT const WCHAR* gfrte_format_column(HWND window, const WCHAR* format, int column, int32_t row,
                                           uint32_t* out);
QX_EXPORT const WCHAR* gfrte_expr_compute(HWND window, void* compute, int32_t row);
/* Rows: a new row before row (0 appends; the sharing primary makes it when the data are
 * another window's): its number or negative; a row removed: 1. */
QX_EXPORT int32_t gfrte_insert_row(HWND window, int32_t row);
QX_EXPORT int gfrte_delete_row(HWND window, int32_t row);
/* Stores text typed into the field of column in row: reset empties the item first; the text
 * is validated and converted; with fire, the item-changed event (0x100) may refuse it (its
 * answer 1 gives 0, another non-zero answer 1; nothing stored). Else the value is stored:
 * 1 accepted, 0 rejected, -1 out of memory. */
QX_EXPORT int gfrte_update_inputfield(HWND window, int32_t row, int column, const WCHAR* text, void* first,
                                      int fire, int reset);
/* Events: fires code (its answer, 0 without a control); sets an argument word (1, 0 without
 * a control); puts a script object of the field of column in a word and the pending slot
 * (1; 0 without a control). */
QX_EXPORT intptr_t gfrte_notify(HWND window, int code);
QX_EXPORT int gfrte_set_notifyarg(HWND window, int index, intptr_t value);
QX_EXPORT int gfrte_set_notifyarg_gfo(HWND window, int index, void* first, int column);
/* 1 when the table retrieves as needed; 1 when an open retrieve was continued. */
QX_EXPORT int gfrte_retrieve_as_required(HWND window);
QX_EXPORT int gfrte_retrieve_pending(HWND window);
/* The control's units: thousandths of an inch for 1000, else of a centimetre. */
QX_EXPORT void gfrte_set_units(HWND window, int units);
/* Print settings: read (answers the to-file flag), written back (orientation, paper source
 * and size, prompt, a copy of the document name), the margins, the preview flag, the
 * printing-more flag cleared, the printer caches and texts freed. */
QX_EXPORT int32_t gfrte_print_info(HWND window, QxRichTextPrintInfo* out);
QX_EXPORT void gfrte_print_info_set(HWND window, const QxRichTextPrintInfo* record);
QX_EXPORT void gfrte_print_info_set_margins(HWND window, const QxRichTextMargins* margins);
QX_EXPORT void gfrte_print_preview_set(HWND window, int flag);
QX_EXPORT void gfrte_printingmore_off(HWND window);
QX_EXPORT void gfrte_print_cleanup(HWND window);
/* The error guard across the library: check makes save_area (QX_RTC_SAVE_AREA bytes) the
 * window's innermost guard and answers 0; asked again on the same area it answers 1 when
 * an engine error ended a callback since. save makes the outer guard innermost again. */
QX_EXPORT int gfrte_terminate_check(HWND window, void* save_area);
QX_EXPORT void gfrte_terminate_save(HWND window, const void* save_area);

/* Row ranges: gfRowsDiscard frees rows first .. last (1-based, last clipped) of buffer 0
 * primary, 1 delete or 2 filter; gfRowsMove moves (mode 1 or 0) or copies (mode 2) them
 * before row `before` of a buffer of the target window. 0; -2 the column counts differ; -5
 * a bad window or buffer, mismatched column types, an empty range, or rows a running
 * retrieve, update, print or import holds; -1 out of memory. */
QX_EXPORT int gfRowsDiscard(HWND window, int32_t first, int32_t last, int buffer);
QX_EXPORT int gfRowsMove(HWND window, int32_t first, int32_t last, int buffer, HWND target,
                         int32_t before, int target_buffer, int mode);
/* Row ids: gfRowIdFromRow answers the id of 1-based row of buffer 0, 1 or 2 (-1 when the row
 * is out of range); gfRowFromRowId the 1-based row of the buffer that holds the id (0 when
 * none does, -1 when the id is 0 or less or above the last id given). -5 for a bad window, a
 * control without table or another buffer. A control that shows another's data answers for
 * that control's rows. */
QX_EXPORT int32_t gfRowIdFromRow(HWND window, int32_t row, int buffer);
QX_EXPORT int32_t gfRowFromRowId(HWND window, int32_t row_id, int buffer);
/* Shared data: the secondary shows and changes the primary's rows. 0; -2 the column counts
 * differ; -5 a bad window, the same window twice or mismatched column types, or a nested
 * report's child that could not leave what it shared before (an event of the layout that
 * followed destroyed its top): it joins nothing then. gfShareDataOff
 * ends sharing of a sharer, or of every sharer of a primary: 0, or -5 for no Gridform. */
QX_EXPORT int gfShareData(HWND primary, HWND secondary);
QX_EXPORT int gfShareDataOff(HWND window);
/* The row comparator of the table's sort criteria: negative when a sorts first, 0 equal,
 * positive when b does; context is the GFEvalContext {control, 0, table}, a and b rows. */
QX_EXPORT int gfTableSortCmp(const void* context, const void* a, const void* b);

/* Describe: the answer to a request text about the Gridform of a window, a new text in the
 * control's heap that the caller frees with gfStgFree: "?" for an attribute without value,
 * "!" after the first failing item; NULL when the window has no Gridform or memory ran out. */
QX_EXPORT WCHAR* gfDescribe(HWND window, const WCHAR* request);
/* Modify: runs a Modify text against the Gridform of a window. NULL on success (or for a
 * window without a Gridform), else an error text in the control's heap (freed with
 * gfStgFree); statements before a failing one stay applied. */
QX_EXPORT WCHAR* gfModify(HWND window, const WCHAR* text);
/* Frees a text that gfDescribe, gfModify or the SQL-select message handed out in the
 * control's heap; nothing when the window has no Gridform. */
QX_EXPORT void gfStgFree(HWND window, WCHAR* text);
/* A new definition for the SELECT (or procedure call) sql through trans, shaped by the
 * style string: the syntax text in heap and group (freed with gfSyntaxFree), or NULL with
 * the message in error (256 characters; an invalid style string leaves its message there
 * and still answers the default definition). args may be NULL. */
QX_EXPORT WCHAR* gfSyntaxFromSQL(VM_HEAP heap, VM_GROUP group, VmTransaction* trans, const WCHAR* sql,
                                 const struct GFArgDescriptorList* args, const WCHAR* style, WCHAR* error);
/* The same from a result-set description (the columns, their labels and widths, computed
 * fields and optionally the look of an existing Gridform) in place of a SELECT; sql, when
 * given, becomes the retrieve (or procedure) text. An invalid style string answers NULL. */
QX_EXPORT WCHAR* gfSyntaxFromDesc(VM_HEAP heap, VM_GROUP group, const struct GFResultSetDesc* desc,
                                  const WCHAR* sql, const struct GFArgDescriptorList* args,
                                  const WCHAR* style, WCHAR* error);
/* Frees a text of the syntax generators, in the heap it was made in. */
QX_EXPORT void gfSyntaxFree(VM_HEAP heap, WCHAR* text);

/* The dot notation of scripts (control.Object.column1.Width). gfCreateObjectStorage makes the
 * native record of the Gridform object of a window (NULL when the window has no Gridform) and
 * binds script_object to it; gfNewControlObject makes the Gridform object of a control that has
 * no window. gfDestroyObjectStorage frees an object's record. The four steps of a chain each
 * release call->self once and answer 1 with call->result set, or 0 with call->error set.
 * Arguments: name, [index array,] final flag (reads); name, [index array,] value (assignments). */
QX_EXPORT GFObjectStorage* gfCreateObjectStorage(HWND window, VmObject* script_object,
                                                 VM_HEAP heap);
QX_EXPORT VmObject* gfNewControlObject(VM_HEAP heap, GFControl* control);
QX_EXPORT int gfDestroyObjectStorage(VmCall* call);
QX_EXPORT int gfGetProperty(VmCall* call);
QX_EXPORT int gfGetPropertyItem(VmCall* call);
QX_EXPORT int gfSetProperty(VmCall* call);
QX_EXPORT int gfSetPropertyItem(VmCall* call);
/* A method called through the dot notation: the engine has none, so a message box "OLE
 * Functions" titled "Not Supported" says so; answers 0. */
QX_EXPORT int gfInvokeMethod(VmCall* call);

/* Storage containers (the byte form is the engine's own). SXStgCreateDocfile makes a new
 * container file (temporary name when name is NULL; mode, reserved not looked at), empty until
 * its root commits (a file of the name is replaced, not emptied in place); SXStgOpenStorage
 * reads a container file's records, large streams' bytes when first needed, from the file kept
 * open and only as it was when opened (priority, mode, exclusions not looked at). Both answer
 * S_OK with the root in storage, else NULL there: E_FAIL (cannot create, not a container),
 * STG_E_FILENOTFOUND (cannot open). Commit writes a new file, put in place when all written. */
QX_EXPORT HRESULT SXStgCreateDocfile(LPCWSTR name, DWORD mode, DWORD reserved, IStorage** storage);
QX_EXPORT HRESULT SXStgOpenStorage(LPCWSTR name, IStorage* priority, DWORD mode, LPWSTR* exclude,
                                   DWORD reserved, IStorage** storage);
/* SXStgOpenStorage of a container file the caller has open already: fd, a descriptor open
 * for reading on the regular file of that name, which the root owns from the call on (it is
 * closed on every failure too); name is the root's name, as SXStgOpenStorage's. */
QX_EXPORT HRESULT SXStgOpenStorageFile(int fd, LPCWSTR name, IStorage** storage);

/* ---- The C interface ---------------------------------------------------------------------
 * Almost every entry below takes the window of a Gridform control and answers a result code
 * (signed 32-bit): 0 success, or a count, length, row or number where an entry says so, or
 * one of the failures that follow. Rows are 1-based, columns 1 to the column count (numbers
 * from 1001 up address computed fields where an entry accepts them), buffers 0 primary,
 * 1 delete, 2 filter. An entry whose work is ended by an engine error answers -1. */
#define GF_BAD_ROW (-1)                   /* row outside the buffer; or the work was unwound */
#define GF_BAD_COLUMN (-2)                /* column outside the table, unknown computed field,
                                             or a column without what the entry needs */
#define GF_NOT_CURRENT (-3)               /* no current row or column, nothing running */
#define GF_WRONG_TYPE (-4)                /* the column's type does not suit the entry */
#define GF_BAD_ARGUMENT (-5)              /* no Gridform window, a bad pointer, count, buffer,
                                             or presentation style */
#define GF_NULL_VALUE (-6)                /* null item, or a named object that does not exist */
#define GF_BAD_EXPRESSION (-7)            /* an expression or format that does not compile */
#define GF_CANCELLED (-9)                 /* a dialog was cancelled */

/* Texts handed out: an entry copies at most max characters into the caller's buffer, fills
 * the rest with zero characters when the text is shorter, and writes no terminator when
 * the text has max characters or more. Its twin named ...Length answers the length in
 * characters without the terminator (0 for no text), so a buffer of length + 1 holds it. */

/* The control record of a Gridform window, or NULL when the window is none. */
QX_EXPORT GFControl* gfControlFromWindow(HWND window);
/* 1 when record is a live control record (the registry of live controls knows it), else 0;
 * a destroyed control's record answers 0. */
QX_EXPORT int gfIsControlRecord(const void* record);
/* The control record of a Gridform window; NULL for no Gridform or a nested report child. */
QX_EXPORT GFControl* gfGetProgram(HWND window);
/* Replaces the control's library list with lower-cased copies of count names. 0; -5 for a
 * record that is no live control, a nested child, a negative count or a NULL list. */
QX_EXPORT int gfSetLibrary(GFControl* control, const WCHAR* const* names, int count);
/* Keeps the word the control hands to image loading as its web-load callback. 0; -5. */
QX_EXPORT int gfSetWebLoadCallback(HWND window, void* callback);
/* When the last printing layout found the bands taller than a page: a copy in heap and
 * group of the message "Height of bands exceeds page, increase paper size" (the caller
 * frees it); else NULL, also for no Gridform window or no heap. */
QX_EXPORT WCHAR* gfGetExceedPageMessage(HWND window, VM_HEAP heap, VM_GROUP group);
/* The items of a list kept in the second word of record (struct {void* any; VmList* list;}):
 * gfListFirst moves the list's cursor to the head and answers its item, gfListNext moves it
 * on; NULL for an empty or absent list and at the tail. */
QX_EXPORT void* gfListFirst(void* record);
QX_EXPORT void* gfListNext(void* record);
/* 0: the answer of a message the window ignores. */
QX_EXPORT LRESULT gfWinProcNoop(void);
/* Ends a pending one-shot message timer of a control (repainting it) and clears the timer
 * record; nothing else for a control without one. */
QX_EXPORT void gfClearPendingTimer(GFControl* control);

/* Compiled definitions. gfLoadLibrary loads the compiled image of object (".gfo" appended
 * when the name has no ".") from the first of the count libraries that holds it (through the
 * application's own list when app is given and there is more than one name); the control
 * keeps the names, lower-cased, for its child definitions. gfLoadMemory loads the image that
 * starts at image (its extent read from its own record count and lengths). gfLoadStorage
 * loads the storage's stream "object", or compiles its stream "source" when that holds no
 * image that loads; no stream "object" answers NULL. Each answers a control record in a heap
 * of its own (gfFreeControl frees it) or NULL, nothing left behind. gfLoadFile answers NULL:
 * plain files are not loaded. */
QX_EXPORT GFControl* gfLoadLibrary(const WCHAR* const* names, unsigned count, const WCHAR* object,
                                   const VmAppContext* app);
QX_EXPORT GFControl* gfLoadMemory(const void* image);
QX_EXPORT GFControl* gfLoadStorage(IStorage* storage, const VmAppContext* app);
QX_EXPORT GFControl* gfLoadFile(void);
/* gfSaveStorage writes syntax (UTF-16, no terminator) into the storage's new stream "source"
 * and the control's image into its new stream "object" (left empty when the image cannot
 * hold the control): 1 when the image was written, 0 when not, -5 for a missing argument.
 * gfSaveLibrary writes the image as the entry of a library file (made when missing): 1, 0 on
 * a failed write (the library is left as it was), -5 for a missing argument. gfSaveFile
 * answers 0: plain files are not written. The control is not changed. */
QX_EXPORT int gfSaveStorage(IStorage* storage, const WCHAR* syntax, GFControl* control);
QX_EXPORT int gfSaveLibrary(GFControl* control, const WCHAR* library, const WCHAR* entry);
QX_EXPORT int gfSaveFile(void);

/* Saved data. The storages are containers named by file (SXStgOpenStorage) or open ones.
 * gfSaveData writes the data streams of the control behind window (with NULL: resets the
 * storage's data) into an existing container file (SXStgCreateDocfile makes an empty one;
 * a missing file is -8) and commits the file; gfSaveDataStorage writes the primary buffer into
 * "data" and "neststg" of an open storage; gfSaveDataCopy and gfSaveDataCopyStorage copy
 * "data" and "neststg" (and, between open storages, "gfstg" and "olestg"), resetting the
 * target's data on a failure; gfSaveOle keeps "olestg"; gfSaveObjects writes the nested
 * children's definitions into "gfstg". Each answers 0, -5 (no name, window or control) or
 * -8 (the storage does not open, or an element cannot be made or written). */
QX_EXPORT int gfSaveData(const WCHAR* storage, HWND window);
QX_EXPORT int gfSaveDataStorage(IStorage* storage, HWND window);
QX_EXPORT int gfSaveDataCopy(const WCHAR* target, const WCHAR* source, VM_HEAP heap, VM_GROUP group);
QX_EXPORT int gfSaveDataCopyStorage(IStorage* target, IStorage* source, VM_HEAP heap, VM_GROUP group);
QX_EXPORT int gfSaveOle(const WCHAR* storage, HWND window);
QX_EXPORT int gfSaveObjects(const WCHAR* storage, HWND window);
/* gfSaveAsAscii writes what the Gridform behind window shows, band by band and row by row,
 * into the file name as UTF-16 text without a byte-order mark: one line per line of objects,
 * each cell between quote texts and followed by separator, every line ended by line_end (a
 * carriage return or line feed inside a value becomes a blank). Header, summary and footer
 * lines keep their empty cells; data lines hold only their objects' cells. The file takes
 * the name's place only when written whole (a failure leaves an existing file as it was); a
 * name that is a folder, device, pipe or link is refused. 1 written; -1 the file could not
 * be made or a write failed; -5 window carries no Gridform or an argument is NULL. */
QX_EXPORT int gfSaveAsAscii(HWND window, const WCHAR* name, const WCHAR* separator, const WCHAR* quote,
                            const WCHAR* line_end);
/* gfLoadData reads the data streams of the storage file into the control behind window,
 * then sorts, filters, regroups and repaints; gfLoadDataStorage does so from an open
 * storage (full_state: the rows carry their headers); gfLoadDataStream reads one named
 * stream into the primary buffer. 0, -5, -8 or the failing read's code (the rows read
 * stay); -1 while an operation of the control (a retrieve, update, print or import whose
 * event called back) holds its rows, nothing read. gfLoadDataOle answers 0 (OLE objects
 * keep no data here). */
QX_EXPORT int gfLoadData(const WCHAR* storage, HWND window);
QX_EXPORT int gfLoadDataStorage(IStorage* storage, HWND window, int full_state);
QX_EXPORT int gfLoadDataStream(const WCHAR* storage, HWND window, const WCHAR* stream);
QX_EXPORT int gfLoadDataOle(const WCHAR* storage, GFControl* control);
/* State blobs of the control behind window. gfFullStateBlob: the whole state as the bytes of
 * a memory storage (*rows the primary row count); gfApplyFullState builds a new control from
 * such a blob and compares it with the window's (1 same layout, 2 other, 3 none, -1
 * failure), handing out the opened storage for the data load; gfChangesBlob: the changed
 * rows (-1 none); gfApplyChanges applies a counted change blob {byte count; bytes} (0, -1
 * bad blob, -2 identity conflict, -3 other columns, -5); gfStateStatusBlob: the identity
 * table; gfFreeBlob frees a blob handed out (0, -5). Sizes, or -5 bad window or a NULL
 * out-pointer, -8 failure. */
QX_EXPORT int32_t gfFullStateBlob(HWND window, void** data, int32_t* rows);
QX_EXPORT int gfApplyFullState(HWND window, const void* blob, const VmAppContext* app, uint32_t size,
                               IStorage** storage, GFControl** control);
QX_EXPORT int32_t gfChangesBlob(HWND window, void** data, int ignored, int32_t* count);
QX_EXPORT int gfApplyChanges(HWND window, const void* blob, int ignored);
QX_EXPORT int32_t gfStateStatusBlob(HWND window, void** data);
QX_EXPORT int gfFreeBlob(HWND window, void* data);

/* The hook of the import and Save As file dialogs: keeps the control and a brush of the
 * button-face colour on the dialog ("PIMPORTDLG") from WM_INITDIALOG until OK, Cancel or
 * WM_DESTROY, answers the brush for the dialog's colour messages and shows the control's
 * help for the dialog on its Help button. */
QX_EXPORT UINT_PTR GF_ImportDlgProc(HWND window, UINT message, WPARAM wp, LPARAM lp);

/* Printing. gfPrtAbortProc is the abort procedure of a print job: it dispatches the pending
 * messages and answers 0 once the job is to stop, else 1. gfPrtAbortDlg is the procedure of
 * the job's abort dialog: its Cancel button stops the job. */
QX_EXPORT BOOL gfPrtAbortProc(HDC dc, int code);
QX_EXPORT INT_PTR gfPrtAbortDlg(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
/* The hook of the print dialog's file prompt: prepares the file dialog for the device
 * (vm_init_dialog) when it opens; answers 0, leaving every message to the dialog. */
QX_EXPORT UINT_PTR GF_Print_Filename_Proc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);
/* Bitmaps on paper. gfPDC_ImagePrint stretches bitmap onto the printer at (x, y) in printer
 * pixels, width x height in thousandths of an inch, or (both 0) its own size at resolution
 * dots per inch (0 or less: the job's screen resolution); it answers 1 once drawn, or
 * without a bitmap (drawing nothing) the job's screen resolution when none was given, else 0. gfPDC_ImagePrintPos takes x and y in
 * thousandths of an inch. gfPDC_ImageCreateWindow copies the window (NULL: the screen) into
 * a new bitmap one pixel wider and taller than its rectangle; the caller deletes it. */
QX_EXPORT intptr_t gfPDC_ImagePrint(HBITMAP bitmap, HDC dc, int x, int y, int width, int height,
                                    int resolution);
QX_EXPORT intptr_t gfPDC_ImagePrintPos(HBITMAP bitmap, HDC dc, int x, int y, int width, int height,
                                       int resolution);
QX_EXPORT HBITMAP gfPDC_ImageCreateWindow(HWND window, int unused1, int unused2, int unused3);

/* ---- Events --------------------------------------------------------------------------------
 * Every event a Gridform fires: E(name, code, mask word, bit). The owner says with
 * gfSetEventFlags which events it handles: an event with a mask word (A the first, B the
 * second) is fired only when its bit is set there; NONE: always fired. The owner receives
 * WM_COMMAND with wParam (code << 16) | id and lParam the Gridform window, reads the
 * argument words with gfGetNotifyArgs and answers with gfSetRC. A row in the words is
 * 1-based (the first row is 1), 0 for none. */
#define GF_EVENTS(E) \
  E(GFN_RETRIEVESTART, 0x300, A, 0x1u)   /* answer 1 cancel, 0 clear, else append */ \
  E(GFN_RETRIEVEROW, 0x302, A, 0x2u)     /* word 0 row; nonzero stops */ \
  E(GFN_RETRIEVEEND, 0x301, A, 0x4u)     /* word 0 primary + filter rows */ \
  E(GFN_RESIZE, 0x910, A, 0x8u) \
  E(GFN_RBUTTONUP, 0x90B, A, 0x10u) \
  E(GFN_RBUTTONDOWN, 0x90A, A, 0x20u) \
  E(GFN_RBUTTONDBLCLK, 0x502, A, 0x40u) \
  E(GFN_ENTERKEY, 0x904, A, 0x80u) \
  E(GFN_MOUSEMOVE, 0x907, A, 0x1000u) \
  E(GFN_LBUTTONUP, 0x909, A, 0x4000u) \
  E(GFN_DOUBLECLICKED, 0x500, A, 0x8000u) \
  E(GFN_CLICKED, 0x501, A, 0x10000u) \
  E(GFN_LOSEFOCUS, 0x905, A, 0x20000u) \
  E(GFN_KEYDOWN, 0x916, A, 0x40000u) \
  E(GFN_DROPDOWN, 0x917, A, 0x1000000u)  /* a drop-down is about to open; nonzero keeps it closed */ \
  E(GFN_ITEMCHANGED, 0x100, A, 0x200000u) /* row, column object, text; 0 store, 1 reject, \
                                             2 drop */ \
  E(GFN_ITEMFOCUSCHANGED, 0x700, A, 0x100000u) /* row, column object */ \
  E(GFN_ITEMERROR, 0x200, A, 0x80000u)   /* row, column object, text; 0 message, 1 reject, \
                                             2 take, 3 drop */ \
  E(GFN_GRAPHCREATE, 0x918, A, 0x800000u) /* a graph was built from the rows */ \
  E(GFN_DBERROR, 0x600, A, 0x20000000u)  /* code, text, statement, buffer, row */ \
  E(GFN_SCROLLHORIZONTAL, 0x90D, A, 0x400000u) /* pane position (control units), pane 1 or 2 */ \
  E(GFN_EDITCHANGED, 0x90C, A, 0x40000000u) \
  E(GFN_BACKTABOUT, 0x901, A, 0x80000000u) \
  E(GFN_ROWFOCUSCHANGING, 0x802, B, 0x400000u) /* old row, new row; nonzero refuses */ \
  E(GFN_SCROLLVERTICAL, 0x90E, B, 0x800000u) /* vertical position (control units) */ \
  E(GFN_UPDATESTART, 0x400, B, 0x1000000u) /* nonzero answer cancels */ \
  E(GFN_UPDATEEND, 0x401, B, 0x2000000u) /* inserted, updated, deleted */ \
  E(GFN_TABOUT, 0x900, B, 0x8000000u) \
  E(GFN_SQLPREVIEW, 0x90F, B, 0x20000000u) /* function, kind, text, buffer, row */ \
  E(GFN_GETFOCUS, 0x906, B, 0x40000000u) \
  E(GFN_ROWFOCUSCHANGED, 0x800, B, 0x80000000u) \
  E(GFN_SELCHANGED, 0x801, NONE, 0) \
  E(GFN_UPOUT, 0x902, B, 0x4000000u) \
  E(GFN_DOWNOUT, 0x903, B, 0x10000000u) \
  E(GFN_MOVED, 0x911, NONE, 0) \
  E(GFN_SYSKEY, 0x912, NONE, 0) \
  E(GFN_NEEDTRANSACTION, 0x925, NONE, 0) \
  E(GFN_LAYOUTCHANGED, 0x935, NONE, 0)   /* the user resized or moved a grid column */ \
  E(GFN_COLUMNSMOVED, 0x936, NONE, 0)    /* the user resized grid columns: later ones moved */ \
  E(GFN_PRINTSTART, 0x913, A, 0x100u)    /* word 0 the page count */ \
  E(GFN_PRINTPAGE, 0x914, A, 0x200u)     /* page, copy; nonzero skips the page */ \
  E(GFN_PRINTMARGINCHANGE, 0x919, A, 0x400u) /* margins dragged in the preview */ \
  E(GFN_PRINTEND, 0x915, A, 0x800u)      /* word 0 the sheets printed */ \
  E(GFN_MESSAGETEXT, 0x922, A, 0x2000u)  /* the status text */ \
  E(GFN_HTMLACTION, 0xC00, B, 0x200000u) /* action text; 1 refuses it */ \
  E(GFN_BUTTONCLICKING, 0x933, NONE, 0)  /* clicked row; nonzero cancels the action */ \
  E(GFN_BUTTONCLICKED, 0x934, NONE, 0)   /* clicked row, the action's result, 0, and 1 \
                                            committed or 2 rolled back the transaction */

#define GF_EVENT_CODE(name, code, word, bit) name = code,
enum GFEventCode { GF_EVENTS(GF_EVENT_CODE) };
#undef GF_EVENT_CODE

/* Replaces both event masks of a Gridform: 0; -5 for no Gridform window. */
QX_EXPORT int gfSetEventFlags(HWND window, DWORD mask_a, DWORD mask_b);
/* The six argument words of the event being delivered by a Gridform (numbers, or pointers
 * to texts and script objects), valid while it is delivered and 0 after; NULL for no
 * Gridform window. */
QX_EXPORT intptr_t* gfGetNotifyArgs(HWND window);
/* The owner's answer to the event being delivered: 0; -5 for no Gridform window, or a
 * nested report child whose rows cannot be bound. */
QX_EXPORT int gfSetRC(HWND window, int rc);
/* The text of the message-text event being delivered; outside one a new empty text in the
 * control's heap; NULL for no Gridform window. */
QX_EXPORT WCHAR* gfGetMessageText(HWND window);

/* ---- Private messages ----------------------------------------------------------------------
 * The messages of a Gridform window, sent with gfSendMessage (or SendMessageW) and answered
 * by its window procedure: P(name, number). Each line gives wParam, lParam and the answer;
 * "-" is a word the message does not read. Rows count from 1; row 0 means the current row
 * where a line says so. A message that changes rows goes to the Gridform whose rows it
 * shares (gfShareData), and a nested report's child works on its current parent row.
 * Texts handed out (GFM_GETSQLSELECT) are freed with gfStgFree. Failures answer -1 unless
 * a line says otherwise. */
#define GF_PRIVATE_MESSAGES(P) \
  P(GFM_REBUILDINDEX, 0x401)     /* -, -: the object index, tab order and scroll bars; 0 */ \
  P(GFM_REFRESHEDIT, 0x516)      /* -, -: the cell editor shows the current item again; 0 */ \
  P(GFM_PRINT, 0x517)            /* nonzero: no abort dialog; a printer device context or 0 \
                                    (vm_pdc_set_setup chooses the printer and the PDF file); \
                                    0 the job ran, -1 it did not start or was stopped */ \
  P(GFM_UPDATE, 0x518)           /* 1: no AcceptText first; 1: keep the rows' change flags; \
                                    0 written (or nothing to write), -1 failed or cancelled: \
                                    an attached transaction is left open to commit or roll \
                                    back (docs/database.md) */ \
  P(GFM_SAVEAS, 0x519)           /* GF_SAVEAS_* type (negative: a first row of column \
                                    names); the file name (WCHAR*); the row count, -1, -2 no \
                                    file name given */ \
  P(GFM_RETRIEVE, 0x51A)         /* 1: a retrieve-row event per row; GFArgValueList* or 0; \
                                    the row count, -1 */ \
  P(GFM_DELETEROW, 0x51B)        /* -; the row (0 current); 1 deleted, -1 */ \
  P(GFM_SORT, 0x51C)             /* -, -: sorts by the sort criteria; 1, 0 nothing to \
                                    sort, -1 */ \
  P(GFM_SETSORT, 0x51D)          /* -; the sort text (WCHAR*, as "name A, name D"); 1, -1 */ \
  P(GFM_FILTER, 0x51E)           /* -, -: applies the filter; the filtered count, -1 */ \
  P(GFM_SETFILTER, 0x51F)        /* -; the filter expression (WCHAR*; empty: none); 0, -1 */ \
  P(GFM_INSERTROW, 0x520)        /* -; the row before which to insert (0: append); the new \
                                    row, -1 */ \
  P(GFM_GETROW, 0x521)           /* -, -: the current row, 0 none */ \
  P(GFM_GETCOLUMN, 0x522)        /* 0: the current column's number (-1 none), 1: its name \
                                    (WCHAR*, the control's; 0 none) */ \
  P(GFM_SCROLLTOROW, 0x523)      /* -; the row: scrolls to it and makes it current; \
                                    this and the moves below answer the first row on display */ \
  P(GFM_SCROLLNEXTROW, 0x524) \
  P(GFM_SCROLLPRIORROW, 0x525) \
  P(GFM_SCROLLNEXTPAGE, 0x526) \
  P(GFM_SCROLLPRIORPAGE, 0x527) \
  P(GFM_ROWCOUNT, 0x528)         /* -, -: the rows of the primary buffer */ \
  P(GFM_DELETEDCOUNT, 0x529)     /* -, -: the rows deleted and not yet updated */ \
  P(GFM_FILTEREDCOUNT, 0x52A)    /* -, -: the rows the filter holds back */ \
  P(GFM_MODIFIEDCOUNT, 0x52B)    /* -, -: the new and modified rows */ \
  P(GFM_SCROLLHOME, 0x52C) \
  P(GFM_SCROLLROWHOME, 0x52D) \
  P(GFM_SCROLLEND, 0x52E) \
  P(GFM_SCROLLROWEND, 0x52F) \
  P(GFM_IMPORT, 0x530)           /* -; const GFImportRequest*; the rows imported, negative \
                                    codes as the import's */ \
  P(GFM_RESET, 0x531)            /* -, -: every buffer emptied; 1, -1 */ \
  P(GFM_SETTABORDER, 0x532)      /* the column; its tab value: the previous value, negative \
                                    as gfSetTabOrder */ \
  P(GFM_SELECTROW, 0x535)        /* 1 select, 0 deselect; the row (0 every row); 0, negative \
                                    as gfSelectRow */ \
  P(GFM_GETSELECTEDROW, 0x536)   /* -; the row after which to look: the next selected \
                                    row, 0 none */ \
  P(GFM_GETCLICKEDCOLUMN, 0x537) /* -, -: the clicked column's number, 0 none */ \
  P(GFM_GETCLICKEDROW, 0x538)    /* -, -: the clicked row, 0 none */ \
  P(GFM_ISSELECTED, 0x539)       /* -; the row: 1 selected, 0 not */ \
  P(GFM_ACCEPTTEXT, 0x53A)       /* -, -: the cell editor's text stored as typed; 1, -1 \
                                    refused */ \
  P(GFM_GETSQLSELECT, 0x53B)     /* -; WCHAR** receiving the SELECT (freed with \
                                    gfStgFree); 0, -1 */ \
  P(GFM_NOTSUPPORTED, 0x53C)     /* -, -: -1 */ \
  P(GFM_SETSQLSELECT, 0x53D)     /* -; the new SELECT (WCHAR*); 1, -1 */ \
  P(GFM_RESELECTROW, 0x53E)      /* -; the row: read again from the database; 1, -1 */ \
  P(GFM_GETBORDERSTYLE, 0x53F)   /* the column; -: as gfGetBorderStyle */ \
  P(GFM_SETBORDERSTYLE, 0x540)   /* the style; the column: as gfSetBorderStyle */ \
  P(GFM_SETROWFOCUSINDICATOR, 0x541) /* as gfSetRowFocusIndicator's indicator, its picture */ \
  P(GFM_CLOSEDROPDOWN, 0x542)    /* -, -: the open drop-down closes */ \
  P(GFM_GETLASTSYSCHAR, 0x543)   /* -, -: the character of the system-key event running */ \
  P(GFM_FOCUSCOLUMN, 0x544)      /* the column; -: it becomes current */ \
  P(GFM_REPLAYSYSCHAR, 0x545)    /* the character; -: handled as a mnemonic */ \
  P(GFM_TRANSACTIONGONE, 0x546)  /* -; the VmTransaction being destroyed: every window \
                                    using it lets it go; 0 */ \
  P(GFM_PRINTCANCEL, 0x547)      /* -, -: the running print stops; 1, -1 none runs */ \
  P(GFM_GETEDITWINDOW, 0x549)    /* -, -: the cell editor's window (HWND), 0 */ \
  P(GFM_GETGRAPH, 0x54A)         /* -; a graph object's name: its graph window, 0 */ \
  P(GFM_GETCHILD, 0x54B)         /* -; a nested report's or drop-down Gridform column's \
                                    name: the child's window, 0 */ \
  P(GFM_NAMEINCHAIN, 0x54C)      /* -; a name: 1 when a drop-down chain holds it, else 0 */ \
  P(GFM_TABCOLUMNCOUNT, 0x54D)   /* -, -: the columns in the tab order */ \
  P(GFM_NESTEDROWCOUNT, 0x54E)   /* -, -: the rows added to nested reports' instances */ \
  P(GFM_SETROWMATRIX, 0x54F)     /* -; the virtual machine's value matrix: rows loaded from \
                                    it when the application allows it, else 0 */ \
  P(GFM_SETMETRICSFONT, 0x551)   /* -; an HFONT: the character metrics follow it; 0 */ \
  P(GFM_AUTOMATION, 0x552)       /* the automation command number: 0, or negative (docs/window-script.md) */ \
  P(GFM_SETEVENTCALLBACK, 0x553) /* -; the host's event receiver (programs take events as \
                                    WM_COMMAND, above); 0 */ \
  P(GFM_GETCLICKEDBUTTON, 0x554) /* buffer size in characters; WCHAR buffer for the clicked \
                                    button's name: the clicked button's row, 0 none */ \
  P(GFM_ISDROPDOWNCHILD, 0x555)  /* -, -: 1 for a drop-down Gridform's list window, else 0 */ \
  P(GFM_PRINTDIALOG, 0x556)      /* as GFM_PRINT, after the print dialog: 0 (the dialog \
                                    cancelled or the job ran), -1 the job failed */

#define GF_PRIVATE_MESSAGE_CODE(name, number) name = number,
enum GFPrivateMessage { GF_PRIVATE_MESSAGES(GF_PRIVATE_MESSAGE_CODE) };
#undef GF_PRIVATE_MESSAGE_CODE

/* Save As types (GFM_SAVEAS's wParam); a negative type writes a first row of column names. */
#define GF_SAVEAS_EXCEL 1                 /* also any code not listed */
#define GF_SAVEAS_TEXT 2                  /* TAB-separated */
#define GF_SAVEAS_CSV 3
#define GF_SAVEAS_DIF 7
#define GF_SAVEAS_SQL 10                  /* INSERT statements */
#define GF_SAVEAS_CLIPBOARD 11            /* needs no file name */
#define GF_SAVEAS_HTML_TABLE 14
#define GF_SAVEAS_EXCEL5 15
#define GF_SAVEAS_HTML_PAGE 16

/* An import (GFM_IMPORT's lParam): where the rows come from (GF_IMPORT_* flags) and which
 * rows and columns are taken; rows and columns count from 1. */
#define GF_IMPORT_CLIPBOARD 0x1u          /* the clipboard's Unicode text */
#define GF_IMPORT_STRING 0x2u             /* the request's text */
#define GF_IMPORT_FILE_BY_NAME 0x4u       /* the file named by the text; ".csv": commas */
#define GF_IMPORT_FILE 0x8u               /* the file named by the text */
#define GF_IMPORT_COMMA 0x800u            /* comma separator (else TAB) */
typedef struct GFImportRequest {
  const WCHAR* text;                      /* file name or text to import */
  uint32_t flags;                         /* GF_IMPORT_* */
  int32_t first_row;
  int32_t last_row;                       /* 0 or less: to the end */
  int16_t first_source;                   /* first source column */
  int16_t last_source;                    /* 0 or less: as many as the control takes */
  int32_t first_target;                   /* first column of the control filled */
} GFImportRequest;

/* The arguments of a retrieve (gfRetrieve, GFM_RETRIEVE's lParam), in the order the
 * definition declares them: count, then each argument's type, its element count (-1 a
 * single value, else a list's length) and its value. A single value points to a WCHAR text,
 * a double or a VmDateTime, or is NULL for null; a list points to that many such pointers.
 * The caller owns the record and its values (the retrieve keeps a copy); a list longer
 * than the declarations has its count lowered to theirs. C99 has no unnamed unions: there
 * the value is the member "value". */
enum GFArgType { GF_ARG_STRING = 1, GF_ARG_NUMBER = 2, GF_ARG_DATETIME = 3, GF_ARG_DATE = 4,
                 GF_ARG_TIME = 5 };
typedef struct GFArgValue {
  uint8_t type;                           /* GFArgType */
  int16_t elements;                       /* -1 a single value, else the list's length */
#if QX_U_LITERALS
  union {
#else
  union GFArgValueUnion {
#endif
    void* single;                         /* elements -1: a value, NULL for null */
    void** list;                          /* elements >= 0: element values, NULL for null */
#if QX_U_LITERALS
  };
#else
  } value;
#endif
} GFArgValue;
typedef struct GFArgValueList {
  int16_t count;
  GFArgValue items[1];                    /* count of them: allocate room for the rest */
} GFArgValueList;

/* ---- Items ---------------------------------------------------------------------------------
 * One item: a column (1 to the column count, or a computed field from 1001 once
 * gfGetColumnNumber named it, where a reader accepts one) of a 1-based row of a buffer. A
 * flag as_retrieved reads the value as retrieved when the row keeps one. Failures: -5 no
 * Gridform, a bad pointer or buffer code; -1 row; -2 column; -4 type; -6 null. */
/* The item as text: numbers, dates and times in the default form of their type, a computed
 * field in its display format. A text copied into the caller's buffer of max characters is
 * always terminated: at most max - 1 characters; 0 when it fit, else the text's length (a
 * buffer of length + 1 takes it whole). gfGetItemStringEx with max 0 and a heap
 * makes a buffer of length + 1 characters there (*text, *length its size); -6 sets *text to
 * NULL. gfGetItemStringLong takes the buffer itself (max 1 or more) and empties it on -6. */
QX_EXPORT int gfGetItemStringEx(HWND window, int32_t row, int16_t column, WCHAR** text,
                                int32_t max, int16_t buffer, int as_retrieved, int32_t* length,
                                VM_HEAP heap, VM_GROUP group);
QX_EXPORT int gfGetItemStringLong(HWND window, int32_t row, int16_t column, WCHAR* text,
                                  int32_t max, int16_t buffer, int as_retrieved);
QX_EXPORT int gfGetItemString(HWND window, int32_t row, int16_t column, WCHAR* text, int16_t max,
                              int16_t buffer, int as_retrieved);
/* Characters of a text item (-6 for null); bytes of the other types, null or not (8 number,
 * 12 date and time, 16 decimal, 4 real, long, ulong); a computed field's display width.
 * gfGetItemLength answers it cut to 16 bits. */
QX_EXPORT int32_t gfGetItemLengthLong(HWND window, int32_t row, int16_t column, int16_t buffer,
                                      int as_retrieved);
QX_EXPORT int gfGetItemLength(HWND window, int32_t row, int16_t column, int16_t buffer,
                              int as_retrieved);
/* Date, time and datetime items (a computed field evaluated as a date and time). */
QX_EXPORT int gfGetItemDateTime(HWND window, int32_t row, int16_t column, VmDateTime* out,
                                int16_t buffer, int as_retrieved);
/* Number, decimal, real, long and ulong items (and computed fields) converted. */
QX_EXPORT int gfGetItemDecimal(HWND window, int32_t row, int16_t column, VmDecimal* out,
                               int16_t buffer, int as_retrieved);
QX_EXPORT int gfGetItemDouble(HWND window, int32_t row, int16_t column, double* out,
                              int16_t buffer, int as_retrieved);
/* The column's type code (1 char ... 13 ulong); a computed field 2 number, 3 datetime,
 * 5 time, else 1. -2 for a column outside the table or an unnamed computed field. */
QX_EXPORT int gfGetItemType(HWND window, int16_t column);
/* 0 not modified, 1 data modified, 2 new, 3 new and modified; column 0 is the row. */
QX_EXPORT int gfGetItemStatus(HWND window, int32_t row, int16_t column, int16_t buffer);
/* The first row after start (0: from the first) with changed data; 0 when none; -5 also in
 * query mode or for a negative start. */
QX_EXPORT int32_t gfGetNextModifiedRow(HWND window, int32_t start, int16_t buffer);

/* The setters store an item of a primary row from the caller's value (NULL stores null),
 * converted to the column's type: text into char and timestamp columns; a date and time
 * fitted to date, time or datetime columns; the number setters into number, decimal, real,
 * long and ulong columns (a double held at the ends of a 32-bit range, NaN refused with -5;
 * only gfSetItemDecimal rounds to the column's decimals). A Gridform showing another's rows
 * sets the owner's. 0; -5, -2, -4, -1. */
QX_EXPORT int gfSetItemString(HWND window, int32_t row, int16_t column, const WCHAR* text);
QX_EXPORT int gfSetItemDateTime(HWND window, int32_t row, int16_t column, const VmDateTime* value);
QX_EXPORT int gfSetItemDouble(HWND window, int32_t row, int16_t column, const double* value);
QX_EXPORT int gfSetItemDecimal(HWND window, int32_t row, int16_t column, const VmDecimal* value);
QX_EXPORT int gfSetItemLong(HWND window, int32_t row, int16_t column, const int32_t* value);
QX_EXPORT int gfSetItemReal(HWND window, int32_t row, int16_t column, const float* value);
QX_EXPORT int gfSetItemULong(HWND window, int32_t row, int16_t column, const uint32_t* value);
/* Sets a row's status (column 0: 0 to 3 as gfGetItemStatus reads them) or an item's (0 not
 * modified, 1 modified) in a buffer. 0; -5 (also another status), -1, -2. */
QX_EXPORT int gfSetItemStatus(HWND window, int32_t row, int16_t column, int16_t buffer, int status);

/* The number of a column by name (any case, cut at 49 characters or a TAB), of a column
 * object by its name, or of a computed field (1001 on, readable by number from then on);
 * 0 when unknown; -5 for no Gridform or a NULL name. */
QX_EXPORT int gfGetColumnNumber(HWND window, const WCHAR* name);
/* The type of a column as the item readers take it: 1 char (also timestamp), 2 number,
 * 3 datetime, 4 date, 5 time, 10 decimal, 11 real, 12 long, 13 ulong; a computed field as
 * gfGetItemType answers. -5 (also a blob column); -2 a column outside the table. */
QX_EXPORT int gfGetColumnType(HWND window, int16_t column);
/* The display format of a column's object as written (empty when it has none). 0; -5;
 * -2 a column outside the table or without an object. gfSetColumnFormat compiles a new one
 * ("initial value TAB expression" allowed) and repaints the column: 0; -5; -2; -7 when it
 * does not compile (the old format stays). */
QX_EXPORT int gfGetColumnFormat(HWND window, int16_t column, WCHAR* text, int16_t max);
QX_EXPORT int gfGetColumnFormatLength(HWND window, int16_t column);
QX_EXPORT int gfSetColumnFormat(HWND window, int16_t column, const WCHAR* format);
/* The validation rule of a column as written (empty when none). gfSetColumnValidation
 * compiles a new boolean rule (an empty text removes it): 0; -5 (also a nested child); -2
 * (also a crosstab); -7 when it does not compile (the old rule stays). */
QX_EXPORT int gfGetColumnValidation(HWND window, int16_t column, WCHAR* text, int16_t max);
QX_EXPORT int gfGetColumnValidationLength(HWND window, int16_t column);
QX_EXPORT int gfSetColumnValidation(HWND window, int16_t column, const WCHAR* rule);
/* Entry n (1-based) of a column's code table: its display text, a TAB and its data text
 * (the display text alone without one), cut to 256 characters; empty when there is no entry
 * n. max 1 to 256. 0; -5 (also a rich-text control); -2. gfSetColumnValue stores "display
 * TAB data" (or one text for both) as entry n, appending when n lies beyond the entries,
 * and refills the column's drop-down list: 0; -5 (also rich text or a nested child); -2
 * (also a crosstab). gfResetColumnValues empties the code table: 0; -5 (also rich text, a
 * crosstab or a nested child); -2 (also no code table); -1 ended by an engine error. */
QX_EXPORT int gfGetColumnValue(HWND window, int16_t column, WCHAR* text, int16_t max, int n);
QX_EXPORT int gfGetColumnValueLength(HWND window, int16_t column, int n);
QX_EXPORT int gfSetColumnValue(HWND window, int16_t column, const WCHAR* text, int n);
QX_EXPORT int gfResetColumnValues(HWND window, int16_t column);
/* The border style 0 to 6 of a column's object (0 when it has none). -5; -2 a column
 * outside the table or without an object. */
QX_EXPORT int gfGetBorderStyle(HWND window, int column);
/* Gives a column's object the border style 0 to 6 and repaints the column. 0; -5 (also a
 * style outside 0 to 6); -2; -7 when the style does not compile (the old one stays). */
QX_EXPORT int gfSetBorderStyle(HWND window, int column, int style);
/* Gives a column's object (or object, when not NULL) the tab value tab; 0 takes it out of
 * the tab order. The current cell stays where it is still in the order; when its column
 * left, the first column of the order in the same row becomes current. The previous tab
 * value, 0 when it was outside the order or nothing could change (no object, one outside
 * the detail band); -5 (also a negative value or a nested child); -2 a crosstab or a
 * column outside the table; -1 ended by an engine error. */
QX_EXPORT int gfSetTabOrder(HWND window, int column, int tab, struct GFObject* object);

/* ---- Current cell, selection and pointer queries ------------------------------------------
 * The current cell is a row and a column in the tab order; in label presentation the row
 * is the data row the current column shows. A nested report child has none (-3). */
/* The current row and column (0 when no column is current). 0; -5 no Gridform or a NULL
 * pointer; -3 a nested child, no rows or no column in the tab order. */
QX_EXPORT int gfGetCurrentRowCol(HWND window, int32_t* row, int16_t* column);
/* Moves the current cell to a row and column (0 keeps the column: only the row moves, and
 * only when the row-focus-changing event lets it). 0; -5; -3 a nested child or crosstab;
 * -1 a bad row, or the move was ended by an engine error; -2 a column not in the tab order
 * (in label presentation: not on that row's position in its line). */
QX_EXPORT int gfSetCurrentRowCol(HWND window, int32_t row, int16_t column);
/* The text of the current cell as being edited (a text accepted and not yet stored, else
 * the editor's). 0; -5 (also max below 1); -3 no current cell; -6 no text. The Length twin
 * answers its length or the same failures. */
QX_EXPORT int gfGetCurrentText(HWND window, WCHAR* text, int16_t max);
QX_EXPORT int gfGetCurrentTextLength(HWND window);
/* Puts text into the current cell's editor as if typed: it is checked and stored when the
 * editor is next accepted. 0; -5 (also a NULL text); -3 a nested child, crosstab or no
 * current cell. */
QX_EXPORT int gfSetCurrentText(HWND window, const WCHAR* text);
/* Selects (select non-zero) or deselects a row, or every row for row 0 or less, repainting
 * the rows on display that changed (at once with update). 0; -5 no Gridform, a rich-text
 * control or a nested child; -1 a row beyond the row count. */
QX_EXPORT int gfSelectRow(HWND window, int32_t row, int select, int update);
/* 1 when the row is selected, 0 when not (always for a nested child); -1 a row outside 1 to
 * the row count; -5 a record that is no live control. */
QX_EXPORT int gfIsRowSelected(GFControl* control, int32_t row);
/* The mark of the current row: kind 0 none, 1 a focus rectangle, 2 the engine's arrow in
 * the control's background, or a bitmap the caller keeps (and deletes after the control,
 * or after setting another kind); offset (-1: 0) moves a bitmap by x in the low and y in
 * the high half. 1; -5 a nested child, no window, or a handle that is no bitmap. */
QX_EXPORT int gfSetRowFocusIndicator(GFControl* control, int32_t offset, intptr_t kind);
/* 1 with the row (and the column of a column object there, else 0) under a client point,
 * 0 with row 0 when no row lies there or the window is no Gridform. */
QX_EXPORT int gfGetRowColUnderPoint(HWND window, int x, int y, int32_t* row, int16_t* column);
/* 0 when the client point lies in a cell that can be edited, else 1 (also no Gridform). */
QX_EXPORT int gfIsPointOutsideEditCol(HWND window, int x, int y);
/* The band ("detail", "header", "header[n]", "header.n", "trailer.n", "footer", "summary",
 * "foreground", "background"), a TAB and the row, or the named object and its row, under
 * the last mouse position, into a buffer of 256 characters (the object's text stays empty
 * without a named object there). 1; -5 no Gridform or a NULL buffer. */
QX_EXPORT int gfGetBandUnderMouse(HWND window, WCHAR* text);
QX_EXPORT int gfGetObjectUnderMouse(HWND window, WCHAR* text);

/* ---- The database side -------------------------------------------------------------------
 * The connection texts of a Gridform whose data come from a SQL select or a stored procedure
 * (else -5): each reader copies into a buffer of max characters (max 1 or more; an unset
 * text reads as empty), its Length twin answers the length, its setter keeps a copy (the
 * old text wiped). Passwords (logpass, databasepass) are given only to these readers. */
QX_EXPORT int gfGetDBvendor(HWND window, WCHAR* buffer, int32_t max);
QX_EXPORT int gfGetDBvendorLength(HWND window);
QX_EXPORT int gfSetDBvendor(HWND window, const WCHAR* text);
QX_EXPORT int gfGetDBlogid(HWND window, WCHAR* buffer, int32_t max);
QX_EXPORT int gfGetDBlogidLength(HWND window);
QX_EXPORT int gfSetDBlogid(HWND window, const WCHAR* text);
QX_EXPORT int gfGetDBlogpass(HWND window, WCHAR* buffer, int32_t max);
QX_EXPORT int gfGetDBlogpassLength(HWND window);
QX_EXPORT int gfSetDBlogpass(HWND window, const WCHAR* text);
QX_EXPORT int gfGetDBserver(HWND window, WCHAR* buffer, int32_t max);
QX_EXPORT int gfGetDBserverLength(HWND window);
QX_EXPORT int gfSetDBserver(HWND window, const WCHAR* text);
QX_EXPORT int gfGetDBdatabase(HWND window, WCHAR* buffer, int32_t max);
QX_EXPORT int gfGetDBdatabaseLength(HWND window);
QX_EXPORT int gfSetDBdatabase(HWND window, const WCHAR* text);
QX_EXPORT int gfGetDBuserid(HWND window, WCHAR* buffer, int32_t max);
QX_EXPORT int gfGetDBuseridLength(HWND window);
QX_EXPORT int gfSetDBuserid(HWND window, const WCHAR* text);
QX_EXPORT int gfGetDBdatabasepass(HWND window, WCHAR* buffer, int32_t max);
QX_EXPORT int gfGetDBdatabasepassLength(HWND window);
QX_EXPORT int gfSetDBdatabasepass(HWND window, const WCHAR* text);
QX_EXPORT int gfGetDBparm(HWND window, WCHAR* buffer, int32_t max);
QX_EXPORT int gfGetDBparmLength(HWND window);
QX_EXPORT int gfSetDBparm(HWND window, const WCHAR* text);
/* The last database error's code, its text copied (empty when none): set by a failed
 * retrieve (also one refused for its arguments or an unconnected transaction, code -1),
 * update or reselect, and kept until the next of those calls on the Gridform. */
QX_EXPORT int gfGetDBError(HWND window, WCHAR* buffer, int32_t max);
QX_EXPORT int gfGetDBErrorLength(HWND window);
/* Attaches a transaction for the next retrieve and update (not connected nor checked), or
 * detaches it (a running retrieve is cancelled first). 0; -5. */
QX_EXPORT int gfSetTrans(HWND window, VmTransaction* transaction);
QX_EXPORT int gfResetTrans(HWND window);
/* Retrieves through the window: args the retrieval arguments (NULL none), event_script 1
 * when a per-row retrieve script runs. The row count, or -1. */
typedef struct GFArgValueList GFRetrieveArgs;
QX_EXPORT int gfRetrieve(HWND window, GFRetrieveArgs* args, int event_script);
/* The statement lent while the SQL-preview or database-error event runs (NULL at other
 * times); gfSQLSetSyntax replaces a previewed one, which then runs (-5 outside a preview).
 * During the preview of an update statement, the row it writes and its buffer (-5 when
 * none). */
QX_EXPORT WCHAR* gfSQLGetSyntax(HWND window);
QX_EXPORT int gfSQLSetSyntax(HWND window, const WCHAR* text);
QX_EXPORT int gfUpdateSQLGetQ(HWND window);
QX_EXPORT int gfUpdateSQLGetRow(HWND window);

/* ---- Searches ------------------------------------------------------------------------------
 * gfFind: the first row from start to end (both included; start after end searches
 * backwards; each held within the rows) for which the boolean expression holds; 0 none; -5
 * for a null text or one that does not compile. The compiled expression is kept for the
 * next call with the same text. gfFindGroupChange: the first row from start on where a
 * group of level (1-based) or an outer one breaks; 0 none. gfGroupCalc recomputes groups
 * and their results after rows changed (only when there are groups). gfFindRequired: from
 * (*row, *column) on, the first item left null whose column object requires a value (rows
 * without changes skipped and only updatable columns looked at with updatable_only): its
 * row, column and the object's name, at most GF_FIND_REQUIRED_NAME_MAX characters and a
 * terminator; row 0, column 0 and an empty name when none. */
/* Geometry: gfSetDetailHeight gives rows first .. last (held at the row count) a height of
 * their own in the control's units (-5 for a detail band that sizes itself, first beyond
 * the rows, below 1, or after last, a row taller than 32767 pixels, or rows together taller
 * than half the 32-bit range); gfPosition moves a named object (at most 127
 * characters) into the band named ("detail", "header", "header[n]", "header.k",
 * "trailer.k", "footer", "summary", "foreground" and "background", these two made when
 * missing; another name leaves it in its band), drawn last with to_front, else first (-5
 * for an unknown object or a nested child). 0 when done. */
QX_EXPORT int gfSetDetailHeight(HWND window, int32_t first, int32_t last, int32_t height);
QX_EXPORT int gfPosition(HWND window, const WCHAR* name, const WCHAR* band, int to_front);
/* gfClientToObject turns a client point into one relative to the top-left corner of the
 * object named (at most 49 characters, any case) as it stands in row (below 1 as in row 1,
 * beyond the last as in the last); the right pane's when the control is split and the point
 * lies at or right of the split: 0; -5 (also NULL name or point); -6 no such object.
 * gfDragObjectCreate hit-tests (x, y) in the detail rows: *row the row hit (0 none),
 * *object a new script object for the object hit (its column's when it shows one; the
 * Gridform's when none; NULL when no script object serves the control), released with
 * gfDragObjectDestroy (NULL: nothing). 0; -5 (also NULL out pointers).
 * gfFitColumn sets the width of a column's object to its widest item text among the first
 * rows (measured on the printer with printer set, else on the screen; at least 4 pixels),
 * for a grid also to its header texts, and adds the width of extra (NULL none): 0; -5; -2 a
 * column outside the table or without object; -5 when Modify refuses the width.
 * gfStyleChange takes a new creation style (split scrolling 0x1, WS_HSCROLL, WS_VSCROLL
 * make or remove the split children and bars) and updates the scroll bars: 0; -5.
 * gfStorageDump writes a report of the control's storage (vm_storage_dump) to the file
 * destination: 0; -5; -1 when the file could not be written. gfOleActivateItem: there are
 * no OLE items here; always 0. */
QX_EXPORT int gfClientToObject(HWND window, const WCHAR* name, POINT* point, int32_t row);
QX_EXPORT int gfDragObjectCreate(HWND window, int x, int y, VmObject** object, int32_t* row);
QX_EXPORT int gfDragObjectDestroy(HWND window, VmObject* object);
QX_EXPORT int gfFitColumn(HWND window, int16_t column, int32_t rows, int printer, const WCHAR* extra);
QX_EXPORT int gfStyleChange(HWND window, DWORD style);
QX_EXPORT int gfStorageDump(HWND window, const WCHAR* destination);
QX_EXPORT int gfOleActivateItem(HWND window, int32_t row, int16_t column, int verb);
/* Expressions: gfExprDialog runs the Modify Expression dialog on *text (the plain form; the
 * third argument is not read), gfValidationExprDialog its validation-rule form (a boolean);
 * 0 when it ended with OK, *text then a new block of the control's heap the caller frees
 * (NULL for an empty text that allow_empty let pass), -9 cancelled or not shown (a quiet
 * control shows none), -5 bad window or NULL text slot. gfExprValidate: 0 when text compiles
 * as an expression of any type, -7 when not (said in a message box unless the control is
 * quiet), -5 bad window or NULL text. */
QX_EXPORT int gfExprDialog(HWND window, HWND owner, void* unused, WCHAR** text, int allow_empty);
QX_EXPORT int gfValidationExprDialog(HWND window, HWND owner, void* unused, WCHAR** text, int allow_empty);
QX_EXPORT int gfExprValidate(HWND window, const WCHAR* text);
/* The expression-function prototypes an expression painter offers (107, alphabetical): into
 * a list box (LB_ADDSTRING) with the aggregate range filled in where "%s" stands ("group n"
 * for a range n of 1 or more, "crosstab" for -3, "page" for -2, "all" otherwise), else as
 * written, each a copy in heap (group 0) appended to list. 107 with *count set (count may
 * be NULL); 0 when neither a list box nor a list is given, or memory ran out for a copy (the
 * copies made stay in the list). */
QX_EXPORT int gfInfoFunctions(VM_HEAP heap, HWND list_box, int range, int* count, VmList* list);

/* ---- Design-tool information (gfInfo) ------------------------------------------------------
 * A design tool reads a loaded definition without a window: gfInfoBegin fills a context for
 * a control record (as the loaders and gfCompile answer it), the walks hand out its bands in
 * display order, the objects of each band and the table's columns, and one record per
 * object kind, per Gridform and per table is filled into memory of the caller. A field that
 * is a text points at the attribute's source text as written in the definition (NULL when
 * absent) or into a block of the context; texts stay valid while the control lives, blocks
 * of the context until gfInfoEnd. Fields a record does not set are zero. */
typedef struct GFInfoContext {
  GFControl* control;                     /* the control described */
  VM_HEAP heap;                           /* the control's heap and group, where the */
  VM_GROUP group;                         /* context's blocks are made */
  VmList* blocks;                         /* blocks freed by gfInfoEnd */
  VmList* regions;                        /* GFInfoRegion records in display order */
  struct GFObject* object;                /* the object cursor */
  int16_t column;                         /* the column cursor; -1 after gfInfoBegin */
  int16_t zero;
} GFInfoContext;

/* A sort list: count entries {expression text, 'a' ascending or 'd' descending}. */
typedef struct GFInfoSortEntry {
  const WCHAR* expression;
  uint8_t order;
  uint8_t zero[3];
} GFInfoSortEntry;
typedef struct GFInfoSort {
  int16_t count;
  int16_t zero;
  GFInfoSortEntry entries[1];             /* count entries */
} GFInfoSort;

/* Region kinds (GFInfoRegion.kind). */
#define GF_REGION_HEADER 1
#define GF_REGION_DETAIL 2
#define GF_REGION_SUMMARY 3
#define GF_REGION_FOOTER 4
#define GF_REGION_GROUP_HEADER 5
#define GF_REGION_GROUP_TRAILER 6
#define GF_REGION_BACKGROUND 7
#define GF_REGION_FOREGROUND 8

/* One band. number: a header band's level; a group header's position (1 the outermost); a
 * group trailer's position after the detail band (1 the innermost group's). */
typedef struct GFInfoRegion {
  struct GFObject* first;                 /* the band's first object */
  int32_t height;                         /* display units */
  int16_t kind;                           /* GF_REGION_* */
  int16_t number;
  int16_t by_count;                       /* group regions */
  int16_t zero;
  const WCHAR* const* by;                 /* by_count group-by texts; group regions */
  const WCHAR* pointer;
  const WCHAR* color;
  const GFInfoSort* sort;                 /* group headers; NULL without a sort */
  int32_t newpage;                        /* group headers, 0 or 1 */
  int32_t resetpagecount;                 /* group headers, 0 or 1 */
  int32_t autosize;                       /* the band's height.autosize */
} GFInfoRegion;

/* One column of the table. */
typedef struct GFInfoTableColumn {
  const WCHAR* name;
  const WCHAR* dbname;
  const WCHAR* validation;
  const WCHAR* validation_message;
  const WCHAR* values;                    /* the code table as written */
  const WCHAR* compute;
  const WCHAR* initial;
  int32_t length;                         /* char columns: without the terminator */
  int16_t number;                         /* 1-based */
  int16_t type;                           /* 1 char ... 13 ulong */
  int32_t key, updatable, criteria_dialog, identity, update_where;   /* 0 or 1 each */
  uint8_t decimals;
  uint8_t zero[3];
} GFInfoTableColumn;

/* Shared blocks of the object records. */
typedef struct GFDescFont {               /* font texts, each NULL when absent */
  const WCHAR* height;                    /* below 0 points, above 0 units */
  const WCHAR* width;
  const WCHAR* weight;
  const WCHAR* italic;                    /* present and not starting "0": italic */
  const WCHAR* underline;
  const WCHAR* strikethrough;
  const WCHAR* charset;
  const WCHAR* pitch;                     /* 1 fixed, 2 variable */
  const WCHAR* family;                    /* 1 to 5 */
  const WCHAR* face;
} GFDescFont;
typedef struct GFInfoFont {
  GFDescFont font;
  const WCHAR* orientation;
  const WCHAR* escapement;
} GFInfoFont;
typedef struct GFInfoBackground {
  const WCHAR* mode;
  const WCHAR* color;
} GFInfoBackground;
typedef struct GFInfoPen {
  const WCHAR* style;
  const WCHAR* width;
  const WCHAR* color;
} GFInfoPen;
typedef struct GFInfoBrush {
  const WCHAR* color;
  const WCHAR* hatch;
} GFInfoBrush;
typedef struct GFInfoLink {
  const WCHAR* link;                      /* html.link */
  const WCHAR* target;                    /* html.linkTarget */
  const WCHAR* args;                      /* html.linkArgs as written */
} GFInfoLink;
/* A graph's text part: its font, then backcolor, textcolor, alignment, format, autosize and
 * displayexpression. */
typedef struct GFInfoDispAttr {
  GFInfoFont font;
  const WCHAR* backcolor;
  const WCHAR* textcolor;
  const WCHAR* alignment;
  const WCHAR* format;
  const WCHAR* autosize;
  const WCHAR* displayexpression;
} GFInfoDispAttr;
typedef struct GFInfoAxis {
  const WCHAR *autoscale, *displayeverynlabels, *droplines, *frame, *label, *majordivisions,
      *majorgridline, *majortic, *maximumvalue, *minimumvalue, *maxvaldatetime, *minvaldatetime,
      *minordivisions, *minorgridline, *minortic, *originline, *primaryline, *roundto,
      *roundtounit, *scaletype, *scalevalue, *secondaryline, *shadebackedge;
  GFInfoDispAttr dispattr;
  GFInfoDispAttr labeldispattr;
} GFInfoAxis;
/* The flag words, each 0 or 1 from the object's flags: the seven most records carry, and the
 * six of the shapes. */
typedef struct GFInfoFlags {
  int32_t resizeable, moveable, height_autosize, slideleft, slideup_allabove,
      slideup_directlyabove, hidesnaked;
} GFInfoFlags;
typedef struct GFInfoShapeFlags {
  int32_t resizeable, moveable, slideleft, slideup_allabove, slideup_directlyabove, hidesnaked;
} GFInfoShapeFlags;

/* gfInfoColumn. The edit-style fields are set only for the styles that have them (drop-down
 * Gridform: name, columns, percent width, lines, input mode; edit: edit.format, focus
 * rectangle, SIP on focus, input mode; edit mask: the mask, spin range, focus rectangle, SIP
 * on focus, input mode); limit for every style. */
typedef struct GFInfoColumn {
  const WCHAR* visible;
  const WCHAR* name;
  const WCHAR* format;
  GFInfoFont font;
  GFInfoBackground background;
  const WCHAR *color, *width, *height, *x, *y, *alignment, *border, *tag, *pointer;
  GFInfoLink link;
  const WCHAR* value_is_html;
  const WCHAR* appended_html;
  uint32_t edit_flags;                    /* the edit-style word: kind bits 0x1 edit, 0x2
                                             drop-down list, 0x4 checkbox, 0x8 radio buttons,
                                             0x10 drop-down Gridform, 0x20 edit mask; options
                                             in the high bits */
  const WCHAR* edit_name;
  const WCHAR* ddgf_name;                 /* drop-down Gridform: definition name */
  const WCHAR* display_column;            /* drop-down Gridform; edit mask: spin range */
  const WCHAR* data_column;               /* drop-down Gridform */
  const WCHAR* edit_format;               /* edit: edit.format; edit mask: the mask */
  const WCHAR* protect;
  int32_t row_in_detail;                  /* 1-based */
  int16_t percent_width;                  /* drop-down Gridform */
  int16_t limit;                          /* radio buttons: columns */
  int16_t column_number;
  int16_t tab_value;                      /* a stored 0 gives the column number x 10 */
  int16_t lines;                          /* drop-down Gridform */
  int16_t zero1;
  int32_t bitmap_name;
  int32_t focus_rectangle;                /* edit and edit mask */
  WCHAR accelerator;
  int16_t zero2;
  GFInfoFlags flags;
  int32_t sip_on_focus;                   /* edit and edit mask */
  uint8_t flag_byte;                      /* 0x80 criteria.required, 0x40 criteria.override_edit,
                                             0x20 crosstab.repeat, 0x10 righttoleft */
  uint8_t zero3;
  int16_t input_mode;                     /* edit, edit mask, drop-down Gridform */
} GFInfoColumn;

/* gfInfoCompute. result_type: 2 number, 3 datetime, 5 time, 1 any other. */
typedef struct GFInfoCompute {
  const WCHAR* visible;
  const WCHAR* name;
  GFInfoFont font;
  GFInfoBackground background;
  const WCHAR *color, *x, *y, *width, *height, *format, *expression, *alignment, *border, *tag,
      *pointer;
  GFInfoLink link;
  const WCHAR* value_is_html;
  const WCHAR* appended_html;
  int16_t result_type;
  int16_t zero;
  GFInfoFlags flags;
  int32_t crosstab_repeat;
} GFInfoCompute;

typedef struct GFInfoText {
  const WCHAR* visible;
  const WCHAR* name;
  GFInfoFont font;
  GFInfoBackground background;
  const WCHAR *color, *alignment, *x, *y, *width, *height, *text, *border, *tag, *pointer;
  GFInfoLink link;
  const WCHAR* value_is_html;
  const WCHAR* appended_html;
  GFInfoFlags flags;
} GFInfoText;

typedef struct GFInfoButton {
  const WCHAR* visible;
  const WCHAR* name;
  GFInfoFont font;
  GFInfoBackground background;
  const WCHAR *color, *x, *y, *width, *height, *text;
  const WCHAR* zero;
  const WCHAR *tag, *pointer, *filename, *action, *vtextalign, *htextalign;
  GFInfoFlags flags;
  int32_t defaultpicture;
  int32_t suppresseventprocessing;
} GFInfoButton;

typedef struct GFInfoGroupBox {
  const WCHAR* visible;
  const WCHAR* name;
  GFInfoFont font;
  GFInfoBackground background;
  const WCHAR *color, *x, *y, *width, *height, *text, *border, *tag, *pointer;
  GFInfoFlags flags;
  int32_t righttoleft;
} GFInfoGroupBox;

typedef struct GFInfoBitmap {
  const WCHAR *visible, *name, *filename, *x, *y, *width, *height, *invert, *tag, *pointer,
      *border;
  GFInfoLink link;
  const WCHAR* appended_html;
  GFInfoShapeFlags flags;
} GFInfoBitmap;

/* A table blob; dbname is the database name of the blob column. */
typedef struct GFInfoBlob {
  const WCHAR *visible, *name, *x, *y, *width, *height, *table, *key_clause, *dbname,
      *template_name, *oleclass, *clientname, *tag, *pointer, *border;
  GFInfoShapeFlags flags;
} GFInfoBlob;

typedef struct GFInfoLine {
  const WCHAR *visible, *name;
  GFInfoPen pen;
  GFInfoBackground background;
  const WCHAR *x1, *y1, *x2, *y2, *tag, *pointer;
  GFInfoShapeFlags flags;
} GFInfoLine;

/* gfInfoOval and gfInfoRect. */
typedef struct GFInfoRect {
  const WCHAR *visible, *name;
  GFInfoPen pen;
  GFInfoBrush brush;
  GFInfoBackground background;
  const WCHAR *x, *y, *width, *height, *tag, *pointer;
  GFInfoShapeFlags flags;
} GFInfoRect;

typedef struct GFInfoRoundRect {
  const WCHAR *visible, *name;
  GFInfoPen pen;
  GFInfoBrush brush;
  GFInfoBackground background;
  const WCHAR *x, *y, *width, *height, *ellipsewidth, *ellipseheight, *tag, *pointer;
  int32_t resizeable, moveable, slideleft, slideup_allabove, slideup_directlyabove;
  int32_t zero;
  int32_t hidesnaked;
} GFInfoRoundRect;

typedef struct GFInfoOle {
  const WCHAR *visible, *name, *x, *y, *width, *height, *tag, *pointer, *border, *target,
      *groupby;
  void* run_word;                         /* zero after compiling */
  const WCHAR* client_name;
  void* run_word2;                        /* zero after compiling */
  int16_t ole_type;
  int16_t zero1;
  int32_t activation, displaytype, contentsallowed, linkupdateoptions;
  int32_t range;
  int32_t zero2;
  int32_t binary_index;                   /* 1 when a binary index is set */
  int32_t resizeable, moveable, slideleft, slideup_allabove, slideup_directlyabove, hidesnaked,
      sizetodisplay;
} GFInfoOle;

/* A nested report's argument expressions. */
typedef struct GFInfoNestArguments {
  int16_t count;
  int16_t zero;
  const WCHAR* items[1];                  /* count texts */
} GFInfoNestArguments;
typedef struct GFInfoReport {
  const WCHAR *visible, *name, *x, *y, *width, *height, *criteria, *dataobject, *tag, *pointer,
      *border;
  const GFInfoNestArguments* nest_arguments;   /* a block of the context; NULL none */
  int32_t resizeable, moveable, slideleft, slideup_allabove, slideup_directlyabove,
      height_autosize, hidesnaked;
  int32_t newpage;
  int32_t trail_footer;
} GFInfoReport;

typedef struct GFInfoGraph {
  const WCHAR *visible, *name, *x, *y, *width, *height, *tag, *pointer, *graphtype, *color,
      *backcolor, *shadecolor, *perspective, *rotation, *title;
  GFInfoDispAttr title_dispattr;
  GFInfoDispAttr pie_dispattr;
  GFInfoAxis series_axis;
  GFInfoAxis category_axis;
  GFInfoAxis values_axis;
  const WCHAR *series, *series_sort, *category, *category_sort, *values, *spacing, *depth,
      *elevation, *overlappercent, *border, *legend;
  GFInfoDispAttr legend_dispattr;
  int32_t range;
  int32_t resizeable, moveable, sizetodisplay, slideleft, slideup_allabove,
      slideup_directlyabove, hidesnaked;
  int16_t series_type, category_type, values_type;   /* result types as for computed fields */
  int16_t zero;
} GFInfoGraph;

/* gfInfoCrosstab fills only the expressions, the source list when the crosstab names source
 * columns, and bits 0x80 (crosstabonly) and 0x40 (dynamic) of the flag byte; the caller
 * clears the record. */
typedef struct GFInfoCrosstab {
  const WCHAR* columns;
  const WCHAR* rows;
  const WCHAR* values;
  VmList* sources;                        /* source column names (texts in the control's
                                             heap); left as it was when none */
  void* reserved;                         /* left as it was */
  uint8_t flags;
} GFInfoCrosstab;

/* A rich-text input field of a computed field or a column. flags: 0x20 always, 0x40
 * lineremove, 0x80 not width-autosized, 0x100 multiline, 0x1 alignment 1. */
typedef struct GFInfoRichCompute {
  struct GFInfoRichCompute* next;
  const WCHAR* name;
  const WCHAR* expression;
  const WCHAR* format;
  int16_t flags;
  int16_t width;                          /* evaluated */
  int16_t result_type;
  int16_t zero;
} GFInfoRichCompute;
typedef struct GFInfoRichColumn {
  struct GFInfoRichColumn* next;
  const WCHAR* name;
  const WCHAR* format;
  int16_t flags;
  int16_t width;
} GFInfoRichColumn;

typedef struct GFInfoGridform {
  int32_t timer_interval;
  int32_t color;
  int32_t rows_per_detail;                /* 1 for labels */
  const WCHAR* pointer;
  int16_t units;
  int16_t processing;
  WCHAR document_name[32];                /* print.documentname, at most 31 characters */
  int32_t print_orientation;
  int32_t print_margin_left, print_margin_right, print_margin_top, print_margin_bottom;
  int32_t print_columns_width;
  int16_t print_columns, print_paper_size, print_paper_source, zero1;
  int32_t print_prompt, print_buttons, print_preview_buttons;
  int32_t table_words[2];                 /* not filled */
  const WCHAR* label_name;                /* label fields: label presentation only */
  int16_t label_width, label_height, label_rows, label_rows_spacing, label_columns,
      label_columns_spacing;
  int32_t label_topdown, label_sheet;
  int32_t label_shape;                    /* 3 oval, 5 rectangle, 6 round rectangle */
  int16_t label_ellipse_height, label_ellipse_width;
  int16_t grid_lines, row_resize;
  int32_t grid_columnmove, selected_mouse, htmlgf;
  const WCHAR *generate_css, *nowrap, *table_border, *cell_spacing, *cell_padding,
      *style_sheet, *table_width;         /* htmltable settings */
  const WCHAR *generate_javascript, *client_events, *client_validation,
      *client_computed_fields, *client_formatting, *client_scriptable, *first_on_page,
      *page_size, *self_link, *self_link_args, *object_name, *browser, *html_version,
      *resource_base, *common_js_file, *date_js_file, *number_js_file, *string_js_file,
      *user_js_file, *netscape_layers, *tab_index_base;   /* htmlgen settings */
  void* rich_run[3];                      /* zero after compiling */
  GFInfoRichCompute* rich_computes;       /* rich text: input fields */
  GFInfoRichColumn* rich_columns;
  int32_t headerfooter, wordwrap, returnsvisible, spacesvisible, tabsvisible,
      inputfieldsvisible, pictureframe, inputfieldnamesvisible, popmenu, toolbar, tabbar,
      rulerbar, readonly;
  int32_t unit_scale;                     /* 1000 for units 2, else 2540 */
  int32_t inputfieldbackcolor;
  int32_t backcolor;
  const WCHAR* initialfile;
} GFInfoGridform;

/* Retrieval-argument types of GFInfoArgument.type. */
#define GF_INFO_ARG_NUMBER 1
#define GF_INFO_ARG_STRING 3
#define GF_INFO_ARG_DATETIME 5
#define GF_INFO_ARG_DATE 7
#define GF_INFO_ARG_TIME 9                /* each list type is one more */
typedef struct GFInfoArgument {
  WCHAR name[41];                         /* at most 40 characters */
  uint8_t type;
  uint8_t zero;
} GFInfoArgument;
typedef struct GFInfoArguments {
  int16_t count;
  int16_t count_again;
  GFInfoArgument items[1];                /* count entries */
} GFInfoArguments;

/* An update method and its arguments; an entry of zeros follows the last. */
typedef struct GFInfoMethodArgument {
  const WCHAR* name;
  const WCHAR* column;                    /* the column or computed field passed */
  const WCHAR* expression;                /* an expression argument's text */
  int16_t reserved;
  int16_t zero1;
  int16_t direction;                      /* 1 in, 2 out, 3 inout */
  int16_t zero2;
  int32_t original;                       /* 1: the value as retrieved (ORIG) */
} GFInfoMethodArgument;
typedef struct GFInfoMethod {
  const WCHAR* name;
  int16_t count;
  int16_t zero;
  GFInfoMethodArgument arguments[1];      /* count entries and one of zeros */
} GFInfoMethod;

/* A list of texts: count, then the texts. */
typedef struct GFInfoTextList {
  int16_t count;
  const WCHAR* items[1];
} GFInfoTextList;

typedef struct GFInfoTable {
  const GFInfoSort* sort;                 /* NULL without a sort */
  const GFInfoArguments* arguments;       /* NULL without retrieval arguments */
  const WCHAR* update_table;
  const WCHAR* filter;
  const WCHAR* retrieve;                  /* references written back as ":name"; data sources
                                             other than 1 */
  const WCHAR* language;
  const WCHAR* data;                      /* the initial rows as a "data(" text; NULL none */
  int16_t column_count;
  int16_t data_source;                    /* 2, 3 and 4 as stored, else 1 */
  int16_t update_where;
  int16_t zero;
  int32_t update_key_in_place;
  int32_t updatable;                      /* an update table with its update columns */
  int32_t retrieve_as_needed;
  int32_t in_memory;                      /* 1 unless data.storage=disk */
  const GFInfoTextList* crosstab_data;    /* a static crosstab's data; NULL none */
  const GFInfoMethod* insert_method;      /* NULL none */
  const GFInfoMethod* delete_method;
  const GFInfoMethod* update_method;
} GFInfoTable;

/* The context and the walks. gfInfoBegin fills the context for control (the list of blocks
 * and the regions in the control's heap and group); gfInfoEnd frees every block of the
 * context and its regions. gfInfoRegionFirst and Next copy the first (next) region into
 * region and make its first object the cursor: 1, or 0 when there is none. gfInfoGetFirst
 * and NextObject answer the objects of the current region, label replicas skipped, NULL at
 * the end. gfInfoGetObjectType answers the object's type 0 to 14, -1 for any other. The
 * column walk describes columns 1 on (blob columns skipped): 1, or 0 at the end. */
QX_EXPORT void gfInfoBegin(GFControl* control, GFInfoContext* context);
QX_EXPORT void gfInfoEnd(GFInfoContext* context);
QX_EXPORT int gfInfoRegionFirst(GFInfoContext* context, GFInfoRegion* region);
QX_EXPORT int gfInfoRegionNext(GFInfoContext* context, GFInfoRegion* region);
QX_EXPORT struct GFObject* gfInfoGetFirstObject(GFInfoContext* context);
QX_EXPORT struct GFObject* gfInfoGetNextObject(GFInfoContext* context);
QX_EXPORT int gfInfoGetObjectType(GFInfoContext* context, const struct GFObject* object);
QX_EXPORT int gfInfoGetFirstColumn(GFInfoContext* context, GFInfoTableColumn* column);
QX_EXPORT int gfInfoGetNextColumn(GFInfoContext* context, GFInfoTableColumn* column);
/* The presentation style of a control (0 for NULL); the text of its sparse setting (NULL
 * none); its table record; the width in pixels of the Gridform of a window (0 for a window
 * without one); gfInfoSetQRPFileName keeps a copy of the first file name it is given. */
QX_EXPORT int gfInfoProcessType(GFControl* control);
QX_EXPORT const WCHAR* gfInfoSparse(GFInfoContext* context);
QX_EXPORT struct GFTable* gfInfoTableExtract(GFControl* control);
QX_EXPORT int gfInfoGetGFWidth(HWND window);
QX_EXPORT void gfInfoSetQRPFileName(GFControl* control, const WCHAR* file_name);
/* The object records: each fills record for an object of its kind (every one but
 * gfInfoCrosstab clears it first). */
QX_EXPORT void gfInfoBitmap(GFInfoContext* context, struct GFObject* object, GFInfoBitmap* record);
QX_EXPORT void gfInfoColumn(GFInfoContext* context, struct GFObject* object, GFInfoColumn* record);
QX_EXPORT void gfInfoCompute(GFInfoContext* context, struct GFObject* object, GFInfoCompute* record);
QX_EXPORT void gfInfoOval(GFInfoContext* context, struct GFObject* object, GFInfoRect* record);
QX_EXPORT void gfInfoLine(GFInfoContext* context, struct GFObject* object, GFInfoLine* record);
QX_EXPORT void gfInfoRect(GFInfoContext* context, struct GFObject* object, GFInfoRect* record);
QX_EXPORT void gfInfoRoundRect(GFInfoContext* context, struct GFObject* object, GFInfoRoundRect* record);
QX_EXPORT void gfInfoText(GFInfoContext* context, struct GFObject* object, GFInfoText* record);
QX_EXPORT void gfInfoBlob(GFInfoContext* context, struct GFObject* object, GFInfoBlob* record);
QX_EXPORT void gfInfoGraph(GFInfoContext* context, struct GFObject* object, GFInfoGraph* record);
QX_EXPORT void gfInfoCrosstab(GFInfoContext* context, struct GFObject* object, GFInfoCrosstab* record);
QX_EXPORT void gfInfoReport(GFInfoContext* context, struct GFObject* object, GFInfoReport* record);
QX_EXPORT void gfInfoOle(GFInfoContext* context, struct GFObject* object, GFInfoOle* record);
QX_EXPORT void gfInfoButton(GFInfoContext* context, struct GFObject* object, GFInfoButton* record);
QX_EXPORT void gfInfoGroupBox(GFInfoContext* context, struct GFObject* object, GFInfoGroupBox* record);
/* The Gridform record (a rich-text Gridform without settings gets the default settings,
 * kept in the control) and the table record (its blocks are the context's). */
QX_EXPORT void gfInfoGridform(GFInfoContext* context, GFInfoGridform* record);
QX_EXPORT void gfInfoTable(GFInfoContext* context, GFInfoTable* record);

/* The names of the resources the definition object of library needs: bitmap files (cut at
 * the first TAB), drop-down Gridform and nested definitions (".gfo" added) and external
 * functions (".fun" added), repeats kept. Opens only the library named. A new list of texts
 * in heap and group; empty (never NULL unless memory ran out) when the object does not load. */
QX_EXPORT VmList* gfInfoResourceNames(VM_HEAP heap, VM_GROUP group, const WCHAR* library,
                                      const WCHAR* object);

/* What the verification entries check a text against: the columns (symbols 1 to
 * column_count - 1, each found by its name and its number) and the text. error receives the
 * reason of a failure, at most 255 characters and terminated. */
typedef struct GFInfoSymbol {
  int16_t type;                           /* column type code */
  const WCHAR* name;                      /* NULL: reached by number only */
  int16_t number;
  int16_t width;                          /* display width in characters */
} GFInfoSymbol;
typedef struct GFInfoSymbols {
  VM_HEAP heap;
  VM_GROUP group;                         /* where the answers are made */
  const WCHAR* text;
  int16_t column_count;                   /* columns + 1 */
  const GFInfoSymbol* symbols;            /* column_count - 1 entries */
  WCHAR error[256];
} GFInfoSymbols;
/* gfInfoVerifyCompute: 1 when the text compiles as an expression, else 0 (14008 when the
 * compiler said nothing). gfInfoVerifyFilter: 1 for a boolean expression without an
 * aggregate over all rows; else 0 with 14008, 14096 (not boolean) or 14009 (aggregate).
 * gfInfoVerifyStmt: a new list (heap and group of the record) of copies of the statement's
 * parts, NULL when it does not compile. gfInfoParseStmt: the compiled statement in the
 * record's group, NULL when it does not compile. */
QX_EXPORT int gfInfoVerifyCompute(GFInfoSymbols* symbols);
QX_EXPORT int gfInfoVerifyFilter(GFInfoSymbols* symbols);
QX_EXPORT VmList* gfInfoVerifyStmt(GFInfoSymbols* symbols);
QX_EXPORT struct GFAttrValue* gfInfoParseStmt(GFInfoSymbols* symbols);

#define GF_FIND_REQUIRED_NAME_MAX 41
QX_EXPORT int32_t gfFind(HWND window, const WCHAR* text, int32_t start, int32_t end);
QX_EXPORT int32_t gfFindGroupChange(HWND window, int32_t start, int16_t level);
QX_EXPORT int gfGroupCalc(HWND window);
QX_EXPORT int gfFindRequired(HWND window, int16_t buffer, int32_t* row, int16_t* column, WCHAR* name,
                             int updatable_only);

/* ---- Script bindings -----------------------------------------------------------------------
 * The methods of a Gridform's script object, called by the virtual machine with the call
 * record and the argument count (`this` not counted); docs/script-call.md gives the frame.
 * Each reads `this` and its arguments in order, sets one result whose null bit is the OR of
 * the null flags read, and answers 1 (0 when the application refuses the method). A column
 * argument is a name or a number. */
/* Items: GetItemString, Number, Decimal, Date, Time, DateTime (long row, col, [buffer],
 * [original]); SetItem (long row, col, any value); item status and the next modified row. */
QX_EXPORT int GF_GetItemString(VmCall* call, int32_t count);
QX_EXPORT int GF_GetItemNumber(VmCall* call, int32_t count);
QX_EXPORT int GF_GetItemDecimal(VmCall* call, int32_t count);
QX_EXPORT int GF_GetItemDate(VmCall* call, int32_t count);
QX_EXPORT int GF_GetItemTime(VmCall* call, int32_t count);
QX_EXPORT int GF_GetItemDateTime(VmCall* call, int32_t count);
QX_EXPORT int GF_SetItem(VmCall* call, int32_t count);
QX_EXPORT int GF_GetItemStatus(VmCall* call, int32_t count);
QX_EXPORT int GF_SetItemStatus(VmCall* call, int32_t count);
QX_EXPORT int GF_GetNextModified(VmCall* call, int32_t count);
/* The current cell: GetRow, GetColumn, GetColumnName, AcceptText (no arguments). */
QX_EXPORT int GF_GetRow(VmCall* call, int32_t count);
QX_EXPORT int GF_GetColumn(VmCall* call, int32_t count);
QX_EXPORT int GF_GetColumnName(VmCall* call, int32_t count);
QX_EXPORT int GF_AcceptText(VmCall* call, int32_t count);
/* The cell editor as an edit control (ReplaceText takes a string, Scroll integer lines,
 * SelectText integer start from 1 and integer length; the others nothing): Clear, Copy, Cut
 * (the length of the selection they acted on), Paste (the length pasted), ReplaceText (the
 * text's length), Scroll (the first visible line, 0-based; -1 for a single-line editor),
 * SelectText (the length selected), Undo (1, -1 nothing to undo), CanUndo (boolean),
 * LineCount (0 for an empty text), Position and SelectedStart (from 1), SelectedLength,
 * SelectedLine (from 1), SelectedText and TextLine (the caret's line; the selection is left
 * empty at its start). Without an editor: -1, false or an empty text. */
QX_EXPORT int GF_Clear(VmCall* call, int32_t count);
QX_EXPORT int GF_Copy(VmCall* call, int32_t count);
QX_EXPORT int GF_Cut(VmCall* call, int32_t count);
QX_EXPORT int GF_Paste(VmCall* call, int32_t count);
QX_EXPORT int GF_ReplaceText(VmCall* call, int32_t count);
QX_EXPORT int GF_Scroll(VmCall* call, int32_t count);
QX_EXPORT int GF_SelectText(VmCall* call, int32_t count);
QX_EXPORT int GF_Undo(VmCall* call, int32_t count);
QX_EXPORT int GF_CanUndo(VmCall* call, int32_t count);
QX_EXPORT int GF_LineCount(VmCall* call, int32_t count);
QX_EXPORT int GF_Position(VmCall* call, int32_t count);
QX_EXPORT int GF_SelectedStart(VmCall* call, int32_t count);
QX_EXPORT int GF_SelectedLength(VmCall* call, int32_t count);
QX_EXPORT int GF_SelectedLine(VmCall* call, int32_t count);
QX_EXPORT int GF_SelectedText(VmCall* call, int32_t count);
QX_EXPORT int GF_TextLine(VmCall* call, int32_t count);
/* Column properties (col first): GetFormat, SetFormat (string), GetValidate, SetValidate
 * (string), GetValue (integer index: "display TAB data" of a code-table entry, empty when
 * none), SetValue (integer index, string), ClearValues. Setters answer 1, or -1 refused. */
QX_EXPORT int GF_GetFormat(VmCall* call, int32_t count);
QX_EXPORT int GF_SetFormat(VmCall* call, int32_t count);
QX_EXPORT int GF_GetValidate(VmCall* call, int32_t count);
QX_EXPORT int GF_SetValidate(VmCall* call, int32_t count);
QX_EXPORT int GF_GetValue(VmCall* call, int32_t count);
QX_EXPORT int GF_SetValue(VmCall* call, int32_t count);
QX_EXPORT int GF_ClearValues(VmCall* call, int32_t count);

/* Retrieve, update and transactions: Retrieve ([Gridform], any arguments...: scalars and
 * arrays; a leading Gridform object retrieves that one), Update ([accept], [reset]),
 * SetTrans and GetTrans (the connection texts from and to a transaction object's variables),
 * SetTransObject (a live transaction object's handle), ResetTransObject, DBCancel, the
 * database error, the SQL select and preview texts, GetUpdateStatus (ref row, ref buffer),
 * ResetUpdate, ReselectRow and Reset. Update through an attached transaction leaves it open:
 * the script commits or rolls back (docs/database.md). */
QX_EXPORT int GF_Retrieve(VmCall* call, int32_t count);
QX_EXPORT int GF_Update(VmCall* call, int32_t count);
QX_EXPORT int GF_SetTrans(VmCall* call, int32_t count);
QX_EXPORT int GF_GetTrans(VmCall* call, int32_t count);
QX_EXPORT int GF_SetTransObject(VmCall* call, int32_t count);
QX_EXPORT int GF_ResetTransObject(VmCall* call, int32_t count);
QX_EXPORT int GF_DBCancel(VmCall* call, int32_t count);
QX_EXPORT int GF_DBErrorCode(VmCall* call, int32_t count);
QX_EXPORT int GF_DBErrorMessage(VmCall* call, int32_t count);
QX_EXPORT int GF_GetSQLSelect(VmCall* call, int32_t count);
QX_EXPORT int GF_SetSQLSelect(VmCall* call, int32_t count);
QX_EXPORT int GF_GetSQLPreview(VmCall* call, int32_t count);
QX_EXPORT int GF_SetSQLPreview(VmCall* call, int32_t count);
QX_EXPORT int GF_GetUpdateStatus(VmCall* call, int32_t count);
QX_EXPORT int GF_ResetUpdate(VmCall* call, int32_t count);
QX_EXPORT int GF_ReselectRow(VmCall* call, int32_t count);
QX_EXPORT int GF_Reset(VmCall* call, int32_t count);

/* Rows: InsertRow (long before), DeleteRow (long row), RowsCopy and RowsMove (long start,
 * long end, buffer, object target, long before, buffer), RowsDiscard (long start, long end,
 * buffer), the counts per buffer, GetRowId (long row, [buffer]) and GetRowFromId (long id,
 * [buffer]), whose result is null only for a null `this`, Find (string, long start, long
 * end), FindGroupChange (long row, integer level), FindRequired (buffer, ref long row, ref
 * integer column, ref string name, boolean updatable only), GroupCalc, Sort, SetSort (string), Filter, SetFilter
 * (string), SelectRow (long row, boolean), IsSelected and GetSelectedRow (long), the clicked
 * row and column, ScrollToRow (long) and the scroll steps, SetTabOrder (col, integer),
 * GetBorderStyle (col), SetBorderStyle (col, border style), SetRow (long), SetColumn (col),
 * GetText, SetText (string), GetBandAtPointer and GetObjectAtPointer. A Filter or ScrollToRow
 * whose message fails answers -1. */
QX_EXPORT int GF_InsertRow(VmCall* call, int32_t count);
QX_EXPORT int GF_DeleteRow(VmCall* call, int32_t count);
QX_EXPORT int GF_RowsCopy(VmCall* call, int32_t count);
QX_EXPORT int GF_RowsMove(VmCall* call, int32_t count);
QX_EXPORT int GF_RowsDiscard(VmCall* call, int32_t count);
QX_EXPORT int GF_RowCount(VmCall* call, int32_t count);
QX_EXPORT int GF_DeletedCount(VmCall* call, int32_t count);
QX_EXPORT int GF_FilteredCount(VmCall* call, int32_t count);
QX_EXPORT int GF_ModifiedCount(VmCall* call, int32_t count);
QX_EXPORT int GF_GetRowId(VmCall* call, int32_t count);
QX_EXPORT int GF_GetRowFromId(VmCall* call, int32_t count);
QX_EXPORT int GF_Find(VmCall* call, int32_t count);
QX_EXPORT int GF_FindGroupChange(VmCall* call, int32_t count);
QX_EXPORT int GF_FindRequired(VmCall* call, int32_t count);
QX_EXPORT int GF_GroupCalc(VmCall* call, int32_t count);
QX_EXPORT int GF_Sort(VmCall* call, int32_t count);
QX_EXPORT int GF_SetSort(VmCall* call, int32_t count);
QX_EXPORT int GF_Filter(VmCall* call, int32_t count);
QX_EXPORT int GF_SetFilter(VmCall* call, int32_t count);
QX_EXPORT int GF_SelectRow(VmCall* call, int32_t count);
QX_EXPORT int GF_IsSelected(VmCall* call, int32_t count);
QX_EXPORT int GF_GetSelectedRow(VmCall* call, int32_t count);
QX_EXPORT int GF_GetClickedRow(VmCall* call, int32_t count);
QX_EXPORT int GF_GetClickedColumn(VmCall* call, int32_t count);
QX_EXPORT int GF_ScrollToRow(VmCall* call, int32_t count);
QX_EXPORT int GF_ScrollNextRow(VmCall* call, int32_t count);
QX_EXPORT int GF_ScrollPriorRow(VmCall* call, int32_t count);
QX_EXPORT int GF_ScrollNextPage(VmCall* call, int32_t count);
QX_EXPORT int GF_ScrollPriorPage(VmCall* call, int32_t count);
QX_EXPORT int GF_SetTabOrder(VmCall* call, int32_t count);
QX_EXPORT int GF_GetBorderStyle(VmCall* call, int32_t count);
QX_EXPORT int GF_SetBorderStyle(VmCall* call, int32_t count);
QX_EXPORT int GF_SetRow(VmCall* call, int32_t count);
QX_EXPORT int GF_SetColumn(VmCall* call, int32_t count);
QX_EXPORT int GF_GetText(VmCall* call, int32_t count);
QX_EXPORT int GF_SetText(VmCall* call, int32_t count);
QX_EXPORT int GF_GetBandAtPointer(VmCall* call, int32_t count);
QX_EXPORT int GF_GetObjectAtPointer(VmCall* call, int32_t count);
/* The definition: Describe (string request: the answer, empty for none), Modify (string:
 * empty on success, else the error text), SyntaxFromSQL called on a transaction object
 * (string SQL, string style, ref string error: the syntax, empty with the error written when
 * there is none, "Transaction not connected" without a connection), ShareData (object
 * target) and ShareDataOff (1, or -1), OleActivate (long row, col, integer verb),
 * GenerateHTMLForm (ref string page, ref string style, string action, [long first row, long
 * last row, integer first column, integer last column: read when all four are given],
 * [enumerated]: 1 with both references written, -1 with both kept) and GetMessageText. */
QX_EXPORT int GF_Describe(VmCall* call, int32_t count);
QX_EXPORT int GF_Modify(VmCall* call, int32_t count);
QX_EXPORT int GF_SyntaxFromSQL(VmCall* call, int32_t count);
QX_EXPORT int GF_ShareData(VmCall* call, int32_t count);
QX_EXPORT int GF_ShareDataOff(VmCall* call, int32_t count);
QX_EXPORT int GF_OleActivate(VmCall* call, int32_t count);
QX_EXPORT int GF_GenerateHTMLForm(VmCall* call, int32_t count);
QX_EXPORT int GF_GetMessageText(VmCall* call, int32_t count);
/* SetHTMLAction (string action, string context): gfSetHTMLAction's answer as it comes. */
QX_EXPORT int GF_SetHTMLAction(VmCall* call, int32_t count);
/* Print ([boolean cancel dialog]; without it no dialog), PrintCancel, SaveAs ([string file,
 * save-as type, boolean headings], each read by the count; without arguments text with
 * headings, the file asked for), SaveAsAscii ([string file, [separator, [quote, [line
 * end]]]]: TAB, double quote and CR LF by default), ImportClipboard ([import type], [long
 * first row, long last row, col first column, integer last column, integer first target
 * column]), ImportString and ImportFile ([import type], string, [the range]; an empty file
 * name asks for the file): the rows imported, -3 for a null import type, -1. Print is refused
 * with restriction bit 0x4, PrintCancel with 0x40, SaveAs, SaveAsAscii and ImportFile with
 * any bit (error 20569). */
QX_EXPORT int GF_Print(VmCall* call, int32_t count);
QX_EXPORT int GF_PrintCancel(VmCall* call, int32_t count);
QX_EXPORT int GF_SaveAs(VmCall* call, int32_t count);
QX_EXPORT int GF_SaveAsAscii(VmCall* call, int32_t count);
QX_EXPORT int GF_ImportClipboard(VmCall* call, int32_t count);
QX_EXPORT int GF_ImportString(VmCall* call, int32_t count);
QX_EXPORT int GF_ImportFile(VmCall* call, int32_t count);
/* State blobs. GetChanges (ref blob or string, [string]) and GetFullState (ref blob or
 * string): the variable gets the blob, or in a string its blob text ("SXBLOB" and two hex
 * digits a byte); they answer the count of changed rows, or of rows, -1 when not made (a
 * variable of another type included); with nothing changed GetChanges leaves the variable
 * and answers 0. SetChanges (blob or blob text, [enumerated]): 1, -5 for a blob that does not
 * read, -1, or the applier's code; it applies on the Gridform that owns shared rows.
 * SetFullState (blob or blob text): 1 the same layout (the rows taken in place), 2 or 3
 * another (a new window of the state in the old one's place, which the script object then
 * stands for), -5 for a blob that does not read, -1. GetStateStatus (ref blob): 1 or -1. */
QX_EXPORT int GF_GetChanges(VmCall* call, int32_t count);
QX_EXPORT int GF_SetChanges(VmCall* call, int32_t count);
QX_EXPORT int GF_GetFullState(VmCall* call, int32_t count);
QX_EXPORT int GF_SetFullState(VmCall* call, int32_t count);
QX_EXPORT int GF_GetStateStatus(VmCall* call, int32_t count);
/* Moves every drawing object that carries a rectangle for the view (its stored rectangle
 * list: view id, left, top, right, bottom in pixels) to it, as constant position
 * attributes; objects without one, crosstabs and OLE objects stay. No repaint, no event;
 * nothing for a window without a Gridform. */
QX_EXPORT void MyMopChangeGFView(int32_t view, HWND window);
/* SetDetailHeight (long first, long last, long height), SetPosition (string object, string
 * band, boolean to the front): 1, or -1 when the entry refuses. */
QX_EXPORT int GF_SetDetailHeight(VmCall* call, int32_t count);
QX_EXPORT int GF_SetPosition(VmCall* call, int32_t count);
/* GetChild (string name, ref object child): the window of the child the name gives (a
 * column's drop-down Gridform, a report's nested instance in a composite) becomes the
 * window word of the object the reference holds, as its value in the VM's table of handles
 * handed to scripts; 1, or -1 when there is no such child or the reference holds none. */
QX_EXPORT int GF_GetChild(VmCall* call, int32_t count);

/* ---- XML export templates ----------------------------------------------------------------
 * The export.xml statement's templates as other programs reach them: C objects whose first
 * word is their dispatch table (lpVtbl), called as object->lpVtbl->Operation(object, ...).
 * gfDataTemplateList answers the head of the control's chain of lists (NULL: the definition
 * has no export.xml statement); the lists and their templates belong to the control and go
 * with it. The factory makes an empty template that owns its memory until Remove destroys
 * it (a template linked into a control's list is not freed with the control). Nothing in the
 * engine applies templates to data. */
typedef struct IGF_ExportDataXMLTemplate IGF_ExportDataXMLTemplate;
typedef struct IGF_DataTemplateList IGF_DataTemplateList;
typedef struct IGF_ExportDataXMLTemplateVtbl {   /* ORDER: the slots of the interface */
  /* From this template along next, the first whose name equals name ignoring case. */
  IGF_ExportDataXMLTemplate* (*FindTemplate)(IGF_ExportDataXMLTemplate* self, const WCHAR* name);
  IGF_ExportDataXMLTemplate* (*GetNext)(IGF_ExportDataXMLTemplate* self);
  IGF_ExportDataXMLTemplate* (*GetPrevious)(IGF_ExportDataXMLTemplate* self);
  /* Link other after (before) this template, keeping both neighbours' links. */
  void (*InsertAfter)(IGF_ExportDataXMLTemplate* self, IGF_ExportDataXMLTemplate* other);
  void (*InsertBefore)(IGF_ExportDataXMLTemplate* self, IGF_ExportDataXMLTemplate* other);
  /* Unlinks this template from its neighbours and destroys it (a list's first template is
   * the list's to change: SetFirstTemplate). */
  void (*Remove)(IGF_ExportDataXMLTemplate* self);
  const WCHAR* (*GetName)(IGF_ExportDataXMLTemplate* self);
  int (*SetName)(IGF_ExportDataXMLTemplate* self, const WCHAR* text);   /* a copy; 0 out of memory */
  const WCHAR* (*GetXml)(IGF_ExportDataXMLTemplate* self);
  int (*SetXml)(IGF_ExportDataXMLTemplate* self, const WCHAR* text);    /* a copy; 0 out of memory */
  void (*SetNext)(IGF_ExportDataXMLTemplate* self, IGF_ExportDataXMLTemplate* other);      /* the link only */
  void (*SetPrevious)(IGF_ExportDataXMLTemplate* self, IGF_ExportDataXMLTemplate* other);  /* the link only */
} IGF_ExportDataXMLTemplateVtbl;
struct IGF_ExportDataXMLTemplate {
  const IGF_ExportDataXMLTemplateVtbl* lpVtbl;
};
typedef struct IGF_DataTemplateListVtbl {   /* ORDER: the slots of the interface */
  int32_t (*GetId)(IGF_DataTemplateList* self);           /* 0 for every list the engine makes */
  IGF_DataTemplateList* (*FindList)(IGF_DataTemplateList* self, int32_t id);   /* along next */
  IGF_ExportDataXMLTemplate* (*GetFirstTemplate)(IGF_DataTemplateList* self);
  void (*SetFirstTemplate)(IGF_DataTemplateList* self, IGF_ExportDataXMLTemplate* first);
  /* The template to use: the usetemplate value up to its first TAB, and what follows it
   * (NULL: no TAB). Setting them keeps a copy (0 out of memory) and leaves the value the
   * syntax writer writes as it was. */
  const WCHAR* (*GetUseTemplate)(IGF_DataTemplateList* self);
  const WCHAR* (*GetUseTemplateTail)(IGF_DataTemplateList* self);
  int (*SetUseTemplate)(IGF_DataTemplateList* self, const WCHAR* text);
  int (*SetUseTemplateTail)(IGF_DataTemplateList* self, const WCHAR* text);
  IGF_DataTemplateList* (*GetNextList)(IGF_DataTemplateList* self);
  IGF_DataTemplateList* (*GetHeadList)(IGF_DataTemplateList* self);
} IGF_DataTemplateListVtbl;
struct IGF_DataTemplateList {
  const IGF_DataTemplateListVtbl* lpVtbl;
};
QX_EXPORT IGF_DataTemplateList* gfDataTemplateList(GFControl* control);
/* A new empty template (no name, xml or links); NULL when out of memory. */
QX_EXPORT IGF_ExportDataXMLTemplate* CGF_ExportDataXMLTemplate_Factory_CreateTemplate(void);

/* The engine's version. The build reads these three numbers (the libraries' version and
 * SONAME come from them); gfGetVersion answers the numbers of the library actually loaded,
 * each pointer may be NULL, and its text ("1.0.0") is static. */
#define QXGFE25_VERSION_MAJOR 1
#define QXGFE25_VERSION_MINOR 0
#define QXGFE25_VERSION_PATCH 0
QX_EXPORT const char* gfGetVersion(int* major, int* minor, int* patch);

/* The library's entry: process attach (reason 1) registers the window classes, detach
 * (reason 0) unregisters them; answers 1. WEP unregisters them too and answers 1. */
QX_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, void* reserved);
QX_EXPORT int WEP(void);

#ifdef __cplusplus
}
#endif

#endif
