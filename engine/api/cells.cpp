/* cells.cpp - the current cell through the C interface: reading and moving it (label
 * presentation counts the rows across), the cell editor's text, and what lies under a
 * point or under the last mouse position. Row selection and the row focus indicator are
 * window services (view/services.cpp), since the window's own messages answer with them. */
#include "api/frame.h"
#include "edit/edit.h"
#include "view/view.h"

/* Messages a rich-text Gridform answers in place of the table's current cell. */
#define GF_RTC_CURRENT_TEXT 3100          /* answers a pointer to the current text, or 0 */
#define GF_RTC_CURRENT_TEXT_LENGTH 3101   /* answers its length (16-bit; negative: none) */
#define GF_RTC_SET_CURRENT_TEXT 3004      /* lParam the text; answers the result (16-bit) */
#define GF_RTC_ROW_UNDER_MOUSE 3096       /* answers the row under the last mouse position */
#define GF_RTC_NAME_UNDER_MOUSE 3098      /* answers the input field's name there, or 0 */
#define GF_RTC_BAND_UNDER_MOUSE 3113      /* answers 1 detail, 2 header, 3 footer */
#define GF_RTC_SET_CURRENT_CELL 3122      /* wParam the column (minus the count: keep it),
                                             lParam the row; negative answer: refused */

#define GF_POINTER_TEXT_SIZE 256          /* characters the pointer-query buffers hold */

static int32_t primary_count(const GFTable* table) {
  return table ? table->buffers[GF_PRIMARY].count : 0;
}

/* Whether the control has a current cell the entries below can read: not a nested child,
 * rows, a current tab position and items in the tab order. */
static bool has_current_cell(GFControl* control) {
  GFTable* table = control->table;
  return !(control->flags_b & GF_FB_NESTED_CHILD) && primary_count(table) > 0 && table->current_column >= 0 &&
         table->current_row >= 0 && gfTabItemAt(control, 0);
}

int gfGetCurrentRowCol(HWND window, int32_t* row, int16_t* column) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE);
    if (frame.status || !row || !column) return GF_BAD_ARGUMENT;
    GFControl* control = frame.control;
    GFTable* table = frame.table;
    if ((control->flags_b & GF_FB_NESTED_CHILD) || primary_count(table) == 0 || table->current_row < 0 ||
        !gfTabItemAt(control, 0))
      return GF_NOT_CURRENT;
    auto* item = table->current_column >= 0 ? (GFColumnObject*)gfTabItemAt(control, table->current_column)
                                            : nullptr;
    *row = table->current_row + (item ? item->row_in_detail : 0) + 1;
    *column = item ? (int16_t)item->column_id : 0;
    return 0;
  });
}

/* The rich-text form of the move: the library moves its own cursor. */
static int set_richtext_cell(GFApiFrame& frame, int32_t row, int16_t column) {
  int32_t count = frame.table->column_count - 1;
  if (column < 0 || column > count) return GF_BAD_COLUMN;
  WPARAM wp = (WPARAM)(intptr_t)(column ? column : -count);
  return SendMessageW(frame.window, GF_RTC_SET_CURRENT_CELL, wp, row) >= 0 ? 0 : GF_BAD_COLUMN;
}

/* The index of the tab-order item showing column, in the line position of row when labels
 * lay rows across; -1 when none in the tab order does. */
static int cell_item(GFControl* control, int32_t row, int16_t column) {
  int32_t across = control->rows_per_detail;
  for (int i = 0; GFObject* object = gfTabItemAt(control, i); i++) {
    auto* item = (GFColumnObject*)object;
    if (item->column_id != column) continue;
    if (across >= 2 && item->row_in_detail != (row - 1) % across) continue;
    return i;
  }
  return -1;
}

int gfSetCurrentRowCol(HWND window, int32_t row, int16_t column) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE);
    if (frame.status) return frame.status;
    GFControl* control = frame.control;
    if ((control->flags_b & GF_FB_NESTED_CHILD) || control->processing == GF_STYLE_CROSSTAB) return GF_NOT_CURRENT;
    if (row <= 0 || row > primary_count(frame.table)) return GF_BAD_ROW;
    if (control->processing == GF_STYLE_RICHTEXT) return set_richtext_cell(frame, row, column);
    GFTable* table = frame.table;
    if (gfTabItemAt(control, 0) && column != 0) {
      if (column < 1 || column >= table->column_count) return GF_BAD_COLUMN;
      int item = cell_item(control, row, column);
      if (item < 0) return GF_BAD_COLUMN;
      int32_t across = control->rows_per_detail;
      if (across >= 2) row = across * ((row - 1) / across) + 1;   /* the first row of its line */
      gfMoveCurrentCell(control, row - 1, (int16_t)item);
      if (gfStillBound(control, frame.window)) UpdateWindow(frame.window);
      return 0;
    }
    int32_t old_row = table->current_row;  /* only the row moves, refusably */
    if (row - 1 != old_row && gfNotifyItemFocus(control, old_row, row - 1) == 0 &&
        gfStillBound(control, frame.window))
      gfSetRowFocus(control, row - 1, old_row);
    return 0;
  });
}

/* The current cell's text: the text accepted and not yet stored, else the editor's (a new
 * heap text in *owned, freed by the caller). GF_NOT_CURRENT without a current cell,
 * GF_NULL_VALUE without a text. */
static int current_text(GFControl* control, const WCHAR** text, WCHAR** owned) {
  *owned = nullptr;
  if (!has_current_cell(control)) return GF_NOT_CURRENT;
  if (gfAcceptingText(control, text) && *text) return 0;
  *owned = gfEditorGetText(control);
  *text = *owned;
  return *owned ? 0 : GF_NULL_VALUE;
}

int gfGetCurrentText(HWND window, WCHAR* buffer, int16_t max) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE);
    if (frame.status || !buffer || max < 1) return GF_BAD_ARGUMENT;
    GFControl* control = frame.control;
    if (control->processing == GF_STYLE_RICHTEXT) {
      auto* text = (const WCHAR*)SendMessageW(frame.window, GF_RTC_CURRENT_TEXT, 0, 0);
      return text ? gfApiCopyText(text, buffer, max) : GF_NOT_CURRENT;
    }
    const WCHAR* text;
    WCHAR* owned;
    int status = current_text(control, &text, &owned);
    if (status == 0) gfApiCopyText(text, buffer, max);
    if (owned) vm_mem_free(control->heap, owned);
    return status;
  });
}

int gfGetCurrentTextLength(HWND window) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE);
    if (frame.status) return frame.status;
    GFControl* control = frame.control;
    if (control->processing == GF_STYLE_RICHTEXT) {
      auto length = (int16_t)SendMessageW(frame.window, GF_RTC_CURRENT_TEXT_LENGTH, 0, 0);
      return length < 0 ? GF_NOT_CURRENT : (int)length;
    }
    const WCHAR* text;
    WCHAR* owned;
    int status = current_text(control, &text, &owned);
    int32_t length = status == 0 ? gfApiTextLength(text) : status;
    if (owned) vm_mem_free(control->heap, owned);
    return (int)length;
  });
}

int gfSetCurrentText(HWND window, const WCHAR* text) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE);
    if (frame.status || !text) return GF_BAD_ARGUMENT;
    GFControl* control = frame.control;
    if (control->processing == GF_STYLE_RICHTEXT)
      return (int)(int16_t)SendMessageW(frame.window, GF_RTC_SET_CURRENT_TEXT, 0, (LPARAM)text);
    if (control->processing == GF_STYLE_CROSSTAB || !has_current_cell(control)) return GF_NOT_CURRENT;
    gfEditorSetText(control, text);
    /* Changed as if typed: the text is checked and stored when the editor is next accepted. */
    if (gfControlAlive(control)) control->state |= GF_ST_EDIT_CHANGED;
    return 0;
  });
}

/* ---- Pointer queries ----------------------------------------------------------------------- */

int gfGetRowColUnderPoint(HWND window, int x, int y, int32_t* row, int16_t* column) {
  return gfApiGuard([&] {
    GFResolved resolved;
    if (!gfApiResolve(window, &resolved) || !resolved.table) return 0;
    GFControl* control = resolved.control;
    GFObject* object = gfHitTestDetail(control, x, y);
    GFLayout* layout = gfLayoutOf(control);
    int32_t hit_row = layout->clicked_row;
    if (row) *row = hit_row > 0 ? hit_row : 0;
    if (column) *column = object && object->type == GF_OBJ_COLUMN ? (int16_t)((GFColumnObject*)object)->column_id : 0;
    layout->clicked_row = -1;             /* the hit test's words are not a click */
    layout->clicked_object = nullptr;
    return hit_row > 0 ? 1 : 0;
  });
}

int gfIsPointOutsideEditCol(HWND window, int x, int y) {
  return gfApiGuard([&] {
    GFResolved resolved;
    if (!gfApiResolve(window, &resolved) || !resolved.table) return 1;
    int32_t row;
    int16_t item;
    return gfCellAtPoint(resolved.control, x, y, &row, &item) ? 0 : 1;
  });
}

/* Writes "%s\t%ld" of a name and a row into a pointer-query buffer. */
static void write_name_and_row(WCHAR* text, const WCHAR* name, int32_t row) {
  WCHAR number[16];
  wsprintfW(number, u"\t%ld", (long)row);
  int32_t room = GF_POINTER_TEXT_SIZE - 1 - gfApiTextLength(number);
  lstrcpynW(text, name, room + 1);
  lstrcatW(text, number);
}

/* The rich-text form of the two queries: the row the library reports and, for the band,
 * its kind; for the object, the input field's name. */
static void richtext_under_mouse(HWND window, WCHAR* text, bool band) {
  auto row = (int32_t)SendMessageW(window, GF_RTC_ROW_UNDER_MOUSE, 0, 0);
  if (band) {
    static const WCHAR* const kinds[] = {u"detail", u"header", u"footer"};
    LRESULT kind = SendMessageW(window, GF_RTC_BAND_UNDER_MOUSE, 0, 0);
    if (kind >= 1 && kind <= 3) write_name_and_row(text, kinds[kind - 1], row);
    return;
  }
  auto* name = (const WCHAR*)SendMessageW(window, GF_RTC_NAME_UNDER_MOUSE, 0, 0);
  if (name) write_name_and_row(text, name, row);
}

/*
** The pointer queries: the control's hit test at the last mouse position (a nested child's
** rows bound), written by write() into text (256 characters; empty when nothing is named).
** A rich-text control asks its library. 1; -5 no Gridform or a NULL buffer.
*/
template <class Write>
static int under_mouse(HWND window, WCHAR* text, bool band_query, Write write) {
  return gfApiGuard([&] {
    if (!text) return GF_BAD_ARGUMENT;
    GFApiFrame frame(window, GF_FRAME_BIND);
    if (frame.status) return frame.status;
    text[0] = 0;
    GFControl* control = frame.control;
    if (control->processing == GF_STYLE_RICHTEXT) {
      richtext_under_mouse(frame.window, text, band_query);
      return 1;
    }
    GFObject* object = nullptr;
    GFBand* band = nullptr;
    int32_t row = -1;
    int16_t top = 0;
    gfHitTest(control, gfLibrary.mouse_x, gfLibrary.mouse_y, &object, &row, &band, &top);
    write(control, object, band, row + 1);
    return 1;
  });
}

int gfGetBandUnderMouse(HWND window, WCHAR* text) {
  return under_mouse(window, text, true, [&](GFControl* control, GFObject*, GFBand* band, int32_t row) {
    WCHAR buffer[32];
    const WCHAR* name = gfBandName(control, band, buffer, 32);
    write_name_and_row(text, name ? name : u"background", row);
  });
}

int gfGetObjectUnderMouse(HWND window, WCHAR* text) {
  return under_mouse(window, text, false, [&](GFControl*, GFObject* object, GFBand*, int32_t row) {
    if (object && object->name && object->name[0]) write_name_and_row(text, object->name, row);
  });
}
