/* edit.h - what editing controls and dialogs offer the other subsystems: the texts of item
 * values (display and edit forms), the accept gate that validates typed text and stores it
 * in the row, and the edit form of compiled date and time formats. */
#ifndef GF_EDIT_EDIT_H
#define GF_EDIT_EDIT_H

#include <string>

#include "model/events.h"
#include "model/model.h"

struct GFColumnObject;

/* Rewrites the codes of a compiled date and time display format into the numeric form used
 * while a value is edited (names of months and days become numbers). Answers true when a
 * code changed. */
int gfFormatToEditForm(int16_t* format);

/* Runs cleanup() when the scope ends, unless an unwind passes after the control was
 * destroyed meanwhile (its records went with it). */
template <class Cleanup>
auto gfControlCleanup(GFControl* control, Cleanup cleanup) {
  return GFScopeExit([control, cleanup](bool unwinding) {
    if (!unwinding || gfControlAlive(control)) cleanup();
  });
}

/* ---- Item texts (item_text.cpp) ----------------------------------------------------------
 * Every text answered is a new block in the control's heap (group 0) that the caller frees;
 * running out of memory unwinds (GFUnwind with the out-of-memory message). */

/* What follows a set of the item of (row 0-based, column) from outside the editor: the item
 * and what depends on it repainted (unless redraw is off), the editor reloaded when the item
 * is the current cell, the sharers told. Nothing in callback mode without sharers. */
void gfAfterItemSet(GFControl* control, int32_t row, int column);
/* A copy of text ("" for NULL). */
WCHAR* gfEditCopyText(GFControl* control, const WCHAR* text);
/* The display text of a value of a column type: the object's edit format (edit style),
 * else the control's default format of the type; ISO forms for dates and times under an
 * edit mask. "" for a NULL value; NULL for blobs and types without text. */
WCHAR* gfValueToDisplayText(GFControl* control, const void* value, int type,
                            const GFColumnObject* object);
/* Reads a text typed for a date, datetime or time column (type) shown by object: by the
 * object's display format, then its edit format (else the control's default format of the
 * type), then the neutral form with a year of four or five digits (docs/datetime.md). 1
 * with *out written, or 0 when it reads by none of them. */
int gfReadTypedDate(GFControl* control, int type, const GFColumnObject* object, const WCHAR* text,
                    VmDateTime* out);
/* The forms gfReadTypedDate reads, as a user types them ("dd.mm.yy or yyyy-mm-dd"): a new
 * text in the control's heap. */
WCHAR* gfTypedDateForms(GFControl* control, int type, const GFColumnObject* object);
/* The edit text of a value: texts as they are, numbers in the default number format, dates
 * and times in their ISO forms ("2024-03-05", "13:05:00:000000"); "" for NULL and types
 * without text. In query mode the value is a criteria text and is copied. */
WCHAR* gfValueToEditText(GFControl* control, const void* value, int type);
/* The display text of the object's item on a 0-based row; "" for a null item or a row
 * outside the primary buffer; the criteria text in query mode. */
WCHAR* gfItemValueText(GFControl* control, int32_t row, const GFColumnObject* object);
/* Appends what gfItemValueText answers to out without a block of its own (nothing for a
 * null item or a row outside the primary buffer): the reader of many cells. */
void gfAppendItemValueText(GFControl* control, int32_t row, const GFColumnObject* object, std::u16string* out);
/* The values of the selected cells (view.h, cell selection) as one text: TAB between the
 * values of a row, CR LF before every row but the first; a column object gives its display
 * text, a computed field its value text. "" when nothing is selected. */
WCHAR* gfSelectedDataText(GFControl* control);
/* The window the script's edit-control methods drive (GFM_GETEDITWINDOW): NULL for a nested
 * child, a table without rows, no current column or item; the cell editor while it is
 * placed; else the editor of the current column's slot when its style takes typed text
 * (edit, edit mask, drop-downs that allow editing). */
HWND gfGetEditWindow(GFControl* control);
/* The column object of the current item (the tab-order item at the current column), NULL. */
GFColumnObject* gfCurrentItemObject(GFControl* control);
/* The row (0-based) of the current item: the current row plus the row offset of an n-up
 * replica; -1 without a current item or when that row does not exist. */
int32_t gfCurrentItemRow(GFControl* control);
/* Of the current item's column object: its edit limit (0 none), its font and its column's
 * code table (NULL none). */
int16_t gfCurrentEditLimit(GFControl* control);
struct GFFontRecord* gfCurrentItemFont(GFControl* control);
const struct GFCodeTable* gfCurrentCodeTable(GFControl* control);
/* The text the editor of the current item is loaded with (the edit text for a drop-down
 * Gridform); NULL without rows, current row or current item. */
WCHAR* gfCurrentItemText(GFControl* control);

/* ---- The cell editor (editor.cpp) ----------------------------------------------------------
 * A column object edits through the editor of its slot (GFColumnObject.editor_slot): one
 * child window of the control's window, shared by columns with the same options, laid over
 * the current cell while it is edited. Rows are 0-based, tab indexes positions in the tab
 * order. */

/* Makes the editor slot of a column object by its edit style, sharing a slot of the same
 * options; with recreate, the object first leaves its slot and the text being typed stays. */
void gfEditorCreate(GFControl* control, GFColumnObject* object, int recreate);
/* The editor's background for a column object: its background colour, or the control's
 * when it is transparent. */
uint32_t gfEditorBackColor(GFControl* control, const GFColumnObject* object);
HBRUSH gfEditorCreateBrush(GFControl* control, const GFColumnObject* object);
/* Brings the current slot and editor window in line with the current column. */
void gfEditorSyncSlot(GFControl* control);
/* The edit-style word the current row of a column object edits with (query mode: the
 * criteria or sort-row styles); 0 without a slot. */
uint32_t gfColumnEditFlags(GFControl* control, const GFColumnObject* object);
/* Whether an edit-style word asks for a value: the required option of an edit, a drop-down
 * list or Gridform, or an edit mask. */
int gfEditStyleRequired(uint32_t style);
/* The edit-style word a cell paints with (query mode aware). */
uint32_t gfPaintEditFlags(GFControl* control, int32_t row, int column, const GFColumnObject* object);
/* Whether the current cell edits query criteria as plain text or is the query-sort row. */
int gfIsCriteriaEdit(GFControl* control, const GFColumnObject* object);
/* The slot index of the current column object; 0 when there is none. */
int16_t gfCurrentEditorIndex(GFControl* control);
/* Moves the current cell to (row, tab), -1 taking the editor off, loads the editor with the
 * cell's text and, with events, fires the row-focus and item-focus events of a change (a
 * refused row keeps the old cell). The item-focus event's answer, else 0. */
LRESULT gfEditorPlace(GFControl* control, int32_t row, int tab, int events);
/* Groups the rows again after they changed (GroupCalc): report and group results computed
 * again, the group breaks made again, the rows laid out, the editor placed on the current
 * cell, the window scrolled to the top and repainted. Nothing without groups. A nested
 * child is bound to its parent row by the caller. */
void gfRegroupRows(GFControl* control);
/* Accepts the pending text, moves the current cell with its events and invalidates both
 * focus frames. A text the accept refuses keeps the cell where it is and the text in the
 * editor, as the navigation keys do (a click moves through here). */
void gfMoveCurrentCell(GFControl* control, int32_t row, int16_t tab);
/* Lays the editor exactly over the current cell for a paint, shows it, or hides it when the
 * cell is out of view or may not be edited now. */
void gfEditorShow(GFControl* control, struct GFPaintContext* paint);
/* Hides the current editor (and its drop-down) and moves it out of sight. */
void gfEditorHide(GFControl* control);
void gfEditorSetRedraw(GFControl* control, int redraw);
/* Puts an item's text into the current editor by its edit style; change events held. */
void gfEditorSetText(GFControl* control, const WCHAR* text);
/* The text of the open cell editor as a data value, a new heap text; NULL when there is no
 * current column, or for an empty text where the style takes empty for null. */
WCHAR* gfEditorGetText(GFControl* control);
int32_t gfEditorTextLength(GFControl* control);
void gfEditorLimitText(GFControl* control, int limit);
void gfEditorInitSelection(GFControl* control);
/* After Modify changed an edit-mask object's mask (mask set) or its spin settings: the
 * object's mask editor, when it has one, takes them at once, keeping its text. 0, or 1
 * when the editor refuses the mask (it then shows under the kind's default mask). */
int gfMaskEditorRestyle(GFControl* control, GFColumnObject* object, int mask);
/* Raises the soft input panel for an edit or edit-mask current column whose style asks for
 * it on focus (the column's input mode handed to the editor first), else lowers it; other
 * styles leave it as it is. Answers 0. */
int gfEditorShowSip(GFControl* control, struct GFTable* table);
/* The focus frame of a cell: erased by invalidating the strips around it (nothing without
 * such a cell), drawn around the current cell when the control has the focus, for a target
 * that shows the focus (not paper, not the preview; an edit only with its focus rectangle
 * on). (focus.cpp) */
void gfInvalidateCellFocus(GFControl* control, int32_t row, int tab);
void gfDrawCellFocus(GFControl* control, HDC dc, const struct GFOutputTarget* target);
/* Escape in the editor: reloads it with the current item's text and clears edit changed;
 * nothing when there is no current item. */
void gfEditorRefresh(GFControl* control);

/* ---- The drop-down Gridform (ddgf.cpp) ---------------------------------------------------- */

/* The text a drop-down Gridform cell of a 0-based row shows (at most size - 1 characters):
 * the child's display value of the row whose data value is the item, else the item's edit
 * text; "" outside the primary buffer or for another edit style. */
void gfDdgfDisplayText(GFControl* control, WCHAR* buffer, int32_t size, int32_t row,
                       const GFColumnObject* object);
/* The rows of a drop-down Gridform column's child, for lists written outside the window
 * (an HTML SELECT): the child's row count (0 without a child), and the display and data texts
 * of its row (1-based); false when the row or its columns cannot be read. */
int32_t gfDdgfChildRowCount(GFControl* control, const GFColumnObject* object);
bool gfDdgfRowTexts(GFControl* control, const GFColumnObject* object, int32_t row, std::u16string* display,
                    std::u16string* data);
/* After the control retrieved or got a row: its drop-down Gridform children (of one column
 * object, NULL every one) with autoretrieve and no rows yet retrieve, through the
 * control's transaction or with copies of its connection texts. */
void gfDdgfRetrieveChildren(GFControl* control, const GFColumnObject* object);

/* ---- Accepting typed text (accept.cpp) ------------------------------------------------------
 * Texts handed in are taken over. Rows are 0-based, columns the table's 1-based numbers. */

/* Accepts text (NULL: the editor's text) for the current item: checked, offered to the
 * item-changed script and stored as a change of the row. 1 accepted, nothing to accept, or
 * the script let the focus move; 0 rejected (the editor keeps its text). */
int gfAcceptItemText(GFControl* control, WCHAR* text);
/* Accepts a posted value's text (taken; NULL for null) for the item (row 0-based, column) as
 * a typed text is accepted, without an editor: the column type (the text read as a value's
 * neutral form), the edit style of the column's object, the validation rule and the
 * item-error and item-changed scripts; then stored as a change of the row and shown. 1
 * stored or nothing to change (a deleted row, the same value), 0 refused (the message or the
 * item-error script has answered), -1 out of memory. */
int gfAcceptPostedText(GFControl* control, int32_t row, int column, WCHAR* text);
/* The query-mode form: the text becomes the criteria of the cell (column, row). */
int gfAcceptCriteriaText(GFControl* control, WCHAR* text, int column, int32_t row);
/* What GETTEXT reads in a context that judges no text: the text this control is accepting
 * while its events run, else the open editor's text, but nothing while an accept of this
 * control runs whose text is no longer answered. A new heap text or NULL. */
WCHAR* gfGettextEditorText(GFControl* control);
/* Whether an accept of control runs whose text is still answered (its item events run and
 * the editor has not been loaded since): then *text is that text, NULL for a null text. */
bool gfAcceptingText(const GFControl* control, const WCHAR** text);
/* The accept of control running now answers its text no longer (the editor was loaded anew). */
void gfAcceptingTextDrop(const GFControl* control);
/* Checks text against the column type, the edit style of the editor slot slot_index (-1:
 * no edit-style checks, as import does) and the validation rule. Answers the new value when the text is
 * valid (or the item-error script took it) and differs from the stored item; NULL when the
 * text is null, unchanged or rejected. *accepted is 0 only when it was rejected, -1 when
 * memory ran out converting it (NULL then, nothing stored). */
void* gfValidateItemText(GFControl* control, WCHAR* text, int32_t row, int column, int16_t slot_index,
                         int* accepted);
/* Why an item failed, beside its validation rule: required is 0, or one of these. */
enum { GF_ITEM_REQUIRED = 1, GF_ITEM_NOT_A_DATE = 2 };
/* An item failed: the item-error script's answer (0 show the message, 1 reject silently,
 * 2 take the value, 3 drop it and move on); for 0 the validation message (14034 when
 * required, 14276 naming the forms a date is read by when it is no date, else 14062 with
 * the text cut to 80 characters) is shown. The text is freed
 * except for answer 2. A control destroyed while the box is up unwinds (1536). */
int16_t gfItemError(GFControl* control, WCHAR* text, GFColumnObject* object, int32_t row,
                    int column, int required);

/* ---- Message box and help (msgbox.cpp) ---------------------------------------------------- */

/* Shows text in the engine's message box (a static for up to 100 characters, a scrolling
 * edit beyond), modal, titled with the control's message title; nothing for a quiet control. */
void gfMessageBox(GFControl* control, const WCHAR* text);
/* Opens help through the virtual machine's help service for a topic (NULL: the default
 * topic) by the control's help command; the service's answer, 0 without a help file. */
int gfShowHelp(GFControl* control, const WCHAR* topic);

/* ---- Moving and resizing at run time (object_drag.cpp) ------------------------------------ */

/* A drag of the object under the pointer by handle (1 top, 2 top-left, 3 top-right, 4 left,
 * 5 right, 6 bottom, 7 bottom-left, 8 bottom-right, 9 the whole object) from window point
 * x, y: track moves the XOR frame (a step that would turn it inside out, or push its left or
 * top edge further off the window, is refused); end writes the new place into the object's
 * position attributes as constants in the control's units, marks the definition modified,
 * repaints and fires GFN_LAYOUTCHANGED, answering its code (0 without a drag). */
void gfObjectDragBegin(GFControl* control, int handle, int x, int y);
void gfObjectDragTrack(GFControl* control, int x, int y);
intptr_t gfObjectDragEnd(GFControl* control);
/* A drag of the bottom edge of the row at x, y: track moves the XOR line (never to a
 * negative row height); end gives the row its own height, changed by the distance dragged
 * (a drop that would leave none takes the last line shown), and on the first resize of the
 * window anchors the detail band's computed fields and edit, checkbox and radio-button
 * columns to the row's bottom. */
void gfRowResizeBegin(GFControl* control, int x, int y);
void gfRowResizeTrack(GFControl* control, int x, int y);
void gfRowResizeEnd(GFControl* control, int x, int y);

/* ---- Wiring (called once from the library's entry, engine/api/wiring.cpp) ---------------- */

/* Window seam entries and hooks of the editors (editor.cpp), the choice styles and drop-down
 * lists (dropdown.cpp), the mask editor (mask_edit.cpp), the drop-down Gridform (ddgf.cpp),
 * object drags (object_drag.cpp), the accept gate (accept.cpp), the control's message box
 * (msgbox.cpp); the Modify Expression dialog's template (expr_dialog.cpp). */
void gfInstallEditorSeams(void);
void gfInstallChoiceSeams(void);
void gfInstallMaskEditSeam(void);
void gfInstallDdgfSeams(void);
void gfInstallEditWindowSeam(void);      /* edit_window (edit_window.cpp) */
void gfInstallDragSeam(void);
void gfInstallAcceptHooks(void);
void gfInstallMessageBox(void);
void gfRegisterExpressionDialog(void);

#endif
