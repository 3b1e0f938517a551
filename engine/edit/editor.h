/* editor.h - the cell editor inside the editing layer: the editor slots of a control, the
 * table of editor kinds (one row per edit style: its window, its list and how text goes in
 * and out), and what the editor's files share. Other subsystems use edit/edit.h. */
#ifndef GF_EDIT_EDITOR_H
#define GF_EDIT_EDITOR_H

#include <string>

#include "edit/edit.h"
#include "model/objects.h"
#include "syntax/attr_tables.h"
#include "view/view.h"

struct GFPaintContext;

#define GF_EDITOR_ID_BASE 10              /* child id of a slot's editor: slot index + 10 */
#define GF_CRITERIA_EDIT_ID 9             /* query mode: the criteria edit */
#define GF_SORT_DISPLAY_ID 7              /* query mode: the sort-row display */
/* a criteria cell edits as plain text, autohscroll */
#define GF_CRITERIA_STYLE (GF_EDIT_EDIT | GF_ES_EDIT_AUTOHSCROLL)
#define GF_CRITERIA_LIMIT 256             /* characters a criteria cell takes */
#define GF_EDIT_DISPLAY_ONLY GF_ES_EDIT_DISPLAYONLY  /* painting: a cell that only shows its value */

/* Editor window styles (the platform's edit styles). */
#define GF_EDITOR_BASE_STYLE 0x46000000u  /* WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN */

/* One editor, shared by every column object whose slot index names it. Records live in the
 * control's heap (GFWindowState.editor_slots, grown one slot at a time); the brush and the
 * windows are the slot's own and go with the control's window. */
struct GFEditorSlot {
  uint32_t window_style;                  /* style the editor was made with; sharing key */
  uint32_t exclusive;                     /* 0 for every slot made here */
  HWND editor;                            /* the window that takes the text; NULL none */
  HWND list;                              /* drop-down list or drop-down Gridform; NULL none */
  WNDPROC previous_proc;                  /* the editor's procedure before gfWinProcEdit */
  uint32_t edit_style;                    /* the column object's edit-style word */
  int16_t dropdown_width;                 /* drop-down Gridform: percent of the cell */
  HBRUSH brush;                           /* the editor's background; NULL none */
  uint32_t background;                    /* colour of the brush; sharing key */
  int32_t refs;                           /* column objects using it; 0 free for reuse */
};

/*
** One row per edit style (the low byte of the edit-style word). Adding an editor kind is
** adding a row: entries left NULL take the plain behaviour written beside them.
*/
struct GFEditorKind {
  uint32_t code;                          /* GF_EDIT_* */
  int shares;                             /* 1: columns with the same options share a slot */
  /* The editor's window class and style for the edit-style word; NULL: no editor window. */
  const WCHAR* (*editor_class)(GFControl* control, const GFColumnObject* object, uint32_t word,
                               DWORD* style);
  /* Makes the editor window; NULL: vm_create_window_ex of the class and style. */
  HWND (*create_editor)(GFControl* control, GFColumnObject* object, const WCHAR* window_class,
                        DWORD style, int16_t index, const WCHAR* text);
  /* Makes the slot's list window (after the editor is subclassed); NULL: none. */
  void (*create_list)(GFControl* control, GFColumnObject* object, GFEditorSlot* slot,
                      int16_t index);
  /* Puts an item's text (none: NULL) into the editor; NULL: the window text. */
  void (*set_text)(GFControl* control, GFEditorSlot* slot, const WCHAR* text);
  /* The editor's text as a data value, a new heap text or NULL; NULL: the window text. */
  WCHAR* (*get_text)(GFControl* control, GFEditorSlot* slot, const GFColumnObject* object);
  /* F4 or Alt+Up/Down on the cell: opens or closes the drop-down; 1 when it did. NULL: 0. */
  int (*drop_down)(GFControl* control, GFEditorSlot* slot, int open);
  /* The editor's text changed (typed): the list follows it. NULL: nothing. */
  void (*text_changed)(GFControl* control, GFEditorSlot* slot, const WCHAR* text);
  /* A notification of the slot's list window (selection change): its answer. NULL: 0. */
  LRESULT (*list_command)(GFControl* control, GFEditorSlot* slot, HWND list, int code);
  /* Up (-1) or Down (+1) steps through the drop-down: 1 when the list took the step. NULL:
   * the key is not the list's. */
  int (*list_step)(GFControl* control, GFEditorSlot* slot, int direction);
  /* Type-ahead in the display-only editor: selects the next item or row of buddy whose text
   * starts with text; 1 when one was found. NULL: nothing is found. */
  int (*find_prefix)(GFControl* control, HWND buddy, const WCHAR* text);
};

/* The row of an edit-style word; the edit row for a word without a known style. */
const GFEditorKind* gfEditorKindOf(uint32_t word);

/* The slot of an index when the index names one in use; NULL otherwise. */
GFEditorSlot* gfEditorSlotAt(GFControl* control, int16_t index);
/* The current slot (GFControl.active_editor); NULL none. */
GFEditorSlot* gfCurrentEditorSlot(GFControl* control);
/* Whether window is one of the control's editors (slot editors and the criteria editors). */
int gfIsEditorWindow(GFControl* control, HWND window);

/* Runs the body of an editing window's procedure so that an unwind of the engine (a script
 * that destroyed the control, a failure deep inside) ends at the procedure: -1, or 0 when
 * the control died. */
template <typename Body>
LRESULT gfEndUnwindHere(Body&& body) {
  try {
    return body();
  } catch (const GFUnwind& failure) {
    return failure.code == GF_UNWIND_DESTROYED ? 0 : GF_FAILED;
  }
}

/* The window procedure of every cell editor (editor_proc.cpp). */
LRESULT gfWinProcEdit(HWND window, UINT msg, WPARAM wp, LPARAM lp);
/* Subclasses an editor with gfWinProcEdit; answers its previous procedure. */
WNDPROC gfEditorSubclass(HWND editor);
/* 1 when Enter stays in the current editor (a tall character cell). */
int gfEditorAcceptsEnter(GFControl* control);
/* F4 or Alt+Up/Down opens or closes the current cell's drop-down: 1 when it did. */
int gfEditorDropDownKey(GFControl* control, int key);
/* Up or Down stepping through a drop-down: 0 when a list took the step, 1 otherwise. */
int gfEditorListStep(GFControl* control, int key);

/* WM_COMMAND of the Gridform window: the notifications of its editors and lists. */
LRESULT gfEditorCommand(GFControl* control, HWND child, int id, int code);

/* The window procedure of the display-only static window (static.cpp). */
LRESULT gfWinProcStatic(HWND window, UINT msg, WPARAM wp, LPARAM lp);

/* ---- The drop-down list window (listbox.cpp) ----------------------------------------------
 * Private messages of the class sxgflb25 (WM_USER + n). */
#define GFLBM_ADDSTRING 0x401             /* lParam text: appends a copy; its index */
#define GFLBM_FINDEXACT 0x402             /* wParam start, lParam text: first equal item; -1 */
#define GFLBM_GETCOUNT 0x403
#define GFLBM_GETCURSEL 0x404             /* the selection; -1 none */
#define GFLBM_GETCURTEXT 0x405            /* wParam buffer size, lParam buffer: the selection's
                                             text cut to the buffer; its length, -1 none */
#define GFLBM_RESETCONTENT 0x406
#define GFLBM_SETCURSEL 0x407             /* wParam index (-1 none), shown; 0, -1 past the end */
#define GFLBM_SORT 0x408                  /* a sorted list sorts its items; 0 */
#define GFLBM_FINDNEXTCHAR 0x409          /* wParam character: the next item it begins, wrapping */
#define GFLBM_SELECTPREFIX 0x40A          /* wParam start, lParam prefix: see listbox.cpp */
#define GFLBM_SHOWITEM 0x40B              /* wParam index: scrolled into view; 0, -1 past the end */
#define GFLBM_FINDNEXTPREFIX 0x40C        /* lParam prefix: the next item it begins; -1 */
#define GF_LIST_TEXT_MAX 256              /* an item text taken from the list */

/* Messages of the display-only static window (static.cpp). */
#define GFSTM_SETBUDDY 0x401               /* wParam buddy window, lParam buddy kind */
#define GFSTM_REDRAW 0x402                 /* repaint at once (the drop-down opened or closed) */

LRESULT gfWinProcListbox(HWND window, UINT msg, WPARAM wp, LPARAM lp);
/* The list's order: lstrcmpW of two item texts. */
int gfLBSortCmp(const WCHAR* a, const WCHAR* b);

/* ---- Choosing edit styles (dropdown.cpp) ---------------------------------------------------- */

/* Refills a list from a code table from entry first on (first 0 empties it first), each
 * display text once and each data text once; the list's answer to the sort. */
LRESULT gfListboxFillFromCodeTable(GFControl* control, const GFCodeTable* codes, HWND list, int32_t first);
/* Places the list under the cell (window coordinates), or above it when it would leave the
 * screen, at most as wide as the screen. */
void gfDropDownPlaceList(GFControl* control, HWND list, const RECT* cell, int32_t height);
/* Shows (64) or hides (128) the list for the editor; 1 when it did. A GFN_DROPDOWN script
 * answering non-zero keeps it closed. */
int gfDropDownShow(GFControl* control, HWND list, HWND editor, int how);
/* The drop-down list's editor kind. */
void gfDdlbCreateList(GFControl* control, GFColumnObject* object, GFEditorSlot* slot, int16_t index);
void gfDdlbSetText(GFControl* control, GFEditorSlot* slot, const WCHAR* text);
WCHAR* gfDdlbGetText(GFControl* control, GFEditorSlot* slot, const GFColumnObject* object);
int gfDdlbDropDown(GFControl* control, GFEditorSlot* slot, int open);
void gfDdlbTextChanged(GFControl* control, GFEditorSlot* slot, const WCHAR* text);
LRESULT gfDdlbListCommand(GFControl* control, GFEditorSlot* slot, HWND list, int code);
int gfDdlbListStep(GFControl* control, GFEditorSlot* slot, int direction);
int gfDdlbFindPrefix(GFControl* control, HWND list, const WCHAR* text);
/* ---- The edit-mask editor (mask_edit.cpp) ----------------------------------------------------
 * The kind's entries: the class SXEDIT25 with the column's alignment, the control made with
 * the mask, data kind, spin settings and values; the item put in as a typed value; the
 * value text read back (an empty date none, a date in its ISO display form). */
const WCHAR* gfMaskEditorClass(GFControl* control, const GFColumnObject* object, uint32_t word, DWORD* style);
HWND gfMaskEditorCreate(GFControl* control, GFColumnObject* object, const WCHAR* window_class, DWORD style,
                        int16_t index, const WCHAR* text);
void gfMaskEditorSetText(GFControl* control, GFEditorSlot* slot, const WCHAR* text);
WCHAR* gfMaskEditorGetText(GFControl* control, GFEditorSlot* slot, const GFColumnObject* object);
/* The text a re-created mask editor keeps into *kept (for date, time and datetime columns
 * only when something was typed); whether there is one. */
bool gfMaskEditorKeptText(GFControl* control, const GFEditorSlot* slot, const GFColumnObject* object,
                          std::u16string* kept);

/* ---- The drop-down Gridform (ddgf.cpp) ------------------------------------------------------
 * Rows of the child are 1-based. */

/* The drop-down Gridform's editor kind. */
void gfDdgfCreateList(GFControl* control, GFColumnObject* object, GFEditorSlot* slot, int16_t index);
void gfDdgfSetText(GFControl* control, GFEditorSlot* slot, const WCHAR* text);
WCHAR* gfDdgfGetText(GFControl* control, GFEditorSlot* slot, const GFColumnObject* object);
int gfDdgfDropDown(GFControl* control, GFEditorSlot* slot, int open);
void gfDdgfTextChanged(GFControl* control, GFEditorSlot* slot, const WCHAR* text);
LRESULT gfDdgfListCommand(GFControl* control, GFEditorSlot* slot, HWND list, int code);
int gfDdgfListStep(GFControl* control, GFEditorSlot* slot, int direction);
int gfDdgfFindPrefixKey(GFControl* control, HWND list, const WCHAR* text);
/* The row of the child whose display (display set) or data column equals text, read by the
 * column's type (numbers in the locale's form); 0 when none or the text is not such a
 * value. Stored columns are scanned, computed fields searched by expression. */
/* A drop-down Gridform child kept aside while its object's slot was made again: the new
 * child (when there is one) gets its transaction and, having no rows, its rows (sharing its
 * primary when it showed another's data); then the old child is destroyed. Nothing for
 * NULL. */
void gfDdgfTakeOver(GFControl* control, const GFColumnObject* object, HWND old_list);
int32_t gfDdgfFindRow(GFControl* control, const WCHAR* text, const GFColumnObject* object, int display);
/* The first row of the child list whose display value starts with prefix; 0 none. */
int32_t gfDdgfFindPrefix(HWND list, GFControl* control, const WCHAR* prefix);
/* Type-ahead: selects the next row whose display value starts with typed (from the row
 * after the current one when more than one character was typed or the current row is
 * selected, wrapping) and shows it in the editor; 1 found. */
int gfDdgfIncrementalSearch(HWND list, GFControl* control, const WCHAR* typed);
/* The height of a drop-down Gridform child's window: its lines (six when none are given)
 * of detail rows and the border. */
int32_t gfDdgfListHeight(GFControl* control, HWND list);
/* Chooses the child row whose display value is display, as a click in the child would: 1
 * when there is one. */
int gfDdgfPick(GFControl* control, GFEditorSlot* slot, const WCHAR* display);
/* GFM_NAMEINCHAIN: 1 when this drop-down child, or one up its chain, was loaded by name. */
int gfDdgfNameInChain(GFControl* control, const WCHAR* name);

/* The current list's count (closing it), and selecting its item equal to text: 1 found. */
int32_t gfDropDownListCount(GFControl* control);
int gfDropDownListSelect(GFControl* control, const WCHAR* text);
/* Picks the item (drop-down list) or the row (drop-down Gridform) showing display in the
 * current cell's drop-down, as a click would: 0 done, -1 no drop-down here (or the control
 * went), -2 no such item. */
int gfDropDownPick(GFControl* control, const WCHAR* display);
/* The current check box moves to its next value; the current radio buttons to a choice:
 * (-1, -1) previous, (-2, -2) next, (-3, k) entry k, else the button at the point. A click
 * point outside the cell does nothing. 0. */
int gfCheckboxToggle(GFControl* control, int32_t x, int32_t y);
int gfRadioSelect(GFControl* control, int32_t x, int32_t y);
/* A click on the current drop-down cell: the arrow (or, without typing, the whole cell)
 * opens or closes the list; a click outside closes it. 1 when the list was shown or hidden. */
int gfDropDownArrowClick(GFControl* control, int32_t x, int32_t y);

#endif
