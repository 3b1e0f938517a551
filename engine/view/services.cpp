/* services.cpp - row selection, the tab order and border style of a column, and the
 * accept-text message: the services of the script bindings and the C interface that the
 * window's private messages call, built on the control record and its rows. */
#include <stdint.h>

#include "data/data.h"
#include "data/groups.h"
#include "expr/expr.h"
#include "view/services.h"
#include "view/view.h"

#define GF_BORDER_STYLE_MAX 6             /* border styles are 0 to 6 */

/* The table column's object of a 1-based column number, through *object; answers false
 * for a column outside the table. */
static bool column_object(GFControl* control, int column, GFColumnObject** object) {
  GFTable* table = control->table;
  if (!table || column < 1 || column >= table->column_count) return false;
  *object = (GFColumnObject*)table->columns[column].object;
  return true;
}

/* ---- Row selection ------------------------------------------------------------------------- */

static int32_t primary_count(GFControl* control) {
  return control->table ? control->table->buffers[GF_PRIMARY].count : 0;
}

int gfSelectRow(HWND window, int32_t row, int select, int update) {
  GFControl* control = gfWindowControl(window);
  if (!control || control->processing == GF_STYLE_RICHTEXT || (control->flags_b & GF_FB_NESTED_CHILD))
    return -5;
  int32_t count = primary_count(control);
  if (row > count) return -1;
  int32_t first = row > 0 ? row - 1 : 0, last = row > 0 ? row - 1 : count - 1;
  bool changed = false;
  for (int32_t r = first; r <= last; r++) {
    GFRowExt* ext = gfRowExtOf(control, r);
    if (!ext || ((ext->flags & GF_ROWEXT_SELECTED) != 0) == (select != 0)) continue;
    if (select) ext->flags |= GF_ROWEXT_SELECTED;
    else ext->flags &= ~GF_ROWEXT_SELECTED;
    changed = true;
    GFRect rect;                          /* rows off display have no rectangle */
    if (gfRowRect(control, &rect, r)) {
      if (rect.top > 0) rect.top--;       /* the focus line above the row */
      gfInvalidate(control, &rect, TRUE);
    }
  }
  if (changed && (control->table->flags & GF_TF_USES_ISSELECTED)) {
    gfRecalcAllAggregates(control);       /* aggregates and fields that read ISSELECTED */
    gfInvalidateAllComputes(control);
  }
  if (update) UpdateWindow(window);
  return 0;
}

static bool row_selected(GFControl* control, int32_t row) {
  GFRowExt* ext = gfRowExtOf(control, row);
  return ext && (ext->flags & GF_ROWEXT_SELECTED);
}

int gfIsRowSelected(GFControl* control, int32_t row) {
  if (!gfControlAlive(control)) return -5;
  if (row < 1 || row > primary_count(control)) return -1;
  if (control->flags_b & GF_FB_NESTED_CHILD) return 0;   /* its rows are bound on demand only */
  return row_selected(control, row - 1) ? 1 : 0;
}

int32_t gfGetSelectedRow(GFControl* control, int32_t start) {
  int32_t count = primary_count(control);
  if (start > count) return 0;
  for (int32_t r = start > 0 ? start : 0; r < count; r++)
    if (row_selected(control, r)) return r + 1;
  return 0;
}

/* ---- Tab order --------------------------------------------------------------------------- */

/* Moves the row focus to the first row (refusable by the row-focus-changing event) and
 * makes the first item of the tab order current there. */
static void focus_first_cell(GFControl* control) {
  GFTable* table = control->table;
  int32_t old_row = table->current_row;
  if (old_row != 0 && gfNotifyItemFocus(control, old_row, 0) == 0)
    gfSetRowFocus(control, 0, old_row);
  if (table->current_row == 0) table->current_column = 0;
}

/* Moves the current cell to tab-order item (-1: no column, the editor taken off) in the
 * current row, through the editing layer when it is there. */
static void place_current_cell(GFControl* control, int16_t item) {
  GFTable* table = control->table;
  table->current_column = -1;             /* the old index may name another item now */
  if (const GFWindowSeam* seam = gfGetWindowSeam(); seam->move_current_cell && table->current_row >= 0)
    seam->move_current_cell(control, table->current_row, item);
  else
    table->current_column = item;
}

/* The tab-order change itself, once the value and the object are known: the object takes
 * the value and the current cell follows. May unwind (the editor's events). */
static void change_tab_order(GFControl* control, GFColumnObject* target, int16_t value) {
  GFTable* table = control->table;
  GFObject* current =
      table->current_column >= 0 ? gfTabItemAt(control, table->current_column) : nullptr;
  target->tab_sequence = value;
  gfSortTabOrder(control);
  if (!gfTabItemAt(control, 0)) {
    if (current || table->current_column >= 0) place_current_cell(control, -1);   /* none left */
  } else if (current == target && value == GF_TAB_NONE) {
    place_current_cell(control, 0);       /* the first column of the order, same row */
  } else if (current) {
    table->current_column = (int16_t)gfTabIndexOf(control, current);
  } else if (primary_count(control) > 0) {
    focus_first_cell(control);
  }
  if (gfControlAlive(control)) gfInvalidateObjectRow(control, target, -1, 1);   /* its focus frame */
}

int gfSetTabOrder(HWND window, int column, int tab, GFObject* object) {
  GFControl* control = gfWindowControl(window);
  if (!control || tab < 0 || tab > INT16_MAX || (control->flags_b & GF_FB_NESTED_CHILD)) return -5;
  GFColumnObject* own = nullptr;
  if (control->processing == GF_STYLE_CROSSTAB || !column_object(control, column, &own)) return -2;
  int16_t value = tab == 0 ? GF_TAB_NONE : (int16_t)tab;
  auto* target = (GFColumnObject*)object;
  if (!target) {
    if (!own) return 0;
    if (control->processing == GF_STYLE_RICHTEXT) {   /* input fields keep their value as is */
      int16_t previous = own->tab_sequence;
      own->tab_sequence = value;
      return previous;
    }
    if (own->band != control->detail_band) return 0;
    target = own;
  }
  int16_t previous = target->tab_sequence == 0 ? GF_TAB_NONE : target->tab_sequence;
  if (value == previous) return previous == GF_TAB_NONE ? 0 : previous;
  try {
    change_tab_order(control, target, value);
  } catch (const GFUnwind&) {
    return -1;                            /* what was done before the error stays done */
  }
  return previous == GF_TAB_NONE ? 0 : previous;
}

/* ---- Border style ------------------------------------------------------------------------ */

int gfGetBorderStyle(HWND window, int column) {
  GFControl* control = gfWindowControl(window);
  if (!control) return -5;
  GFColumnObject* object = nullptr;
  if (!column_object(control, column, &object) || !object) return -2;
  return object->border ? object->border->int_constant : 0;
}

int gfSetBorderStyle(HWND window, int column, int style) {
  GFControl* control = gfWindowControl(window);
  if (!control || style < 0 || style > GF_BORDER_STYLE_MAX) return -5;
  GFColumnObject* object = nullptr;
  if (!column_object(control, column, &object) || !object) return -2;
  WCHAR text[4] = {(WCHAR)(u'0' + style), 0};
  GFAttrValue* border = gfCompileExpr(control, text, GF_ATTR_INT);
  if (!border) return -7;
  gfInvalidateObjectRow(control, object, -1, 1);   /* where the old border was drawn */
  gfExprFree(control, object->border);              /* a shared border is left alone */
  object->border = border;
  gfInvalidateObjectRow(control, object, -1, 1);
  UpdateWindow(window);
  return 0;
}

/* ---- Row focus indicator ----------------------------------------------------------------- */

/* The built-in indicator: an arrow pointing right, black on white; the white turns into the
 * control's background when a control takes it. Rows of 8 pixels, 32 bits each. */
static const char* const row_focus_arrow[] = {
    "        ", " x      ", " xx     ", " xxx    ", " xxxx   ",
    " xxx    ", " xx     ", " x      ", "        ",
};

void gfRegisterRowFocusBitmap(HINSTANCE module) {
  const int width = 8, height = (int)(sizeof row_focus_arrow / sizeof row_focus_arrow[0]);
  uint32_t pixels[8 * 9];
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) pixels[y * width + x] = row_focus_arrow[y][x] == 'x' ? 0 : 0xFFFFFFu;
  qx_module_add_bitmap(module, GF_ROWFOCUS_BITMAP_ID, width, height, 32, pixels);
}

/* Paints the white pixels of bitmap in colour. */
static void recolor_bitmap(HBITMAP bitmap, int width, int height, COLORREF colour) {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return;
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++)
      if (GetPixel(dc, x, y) == RGB(255, 255, 255)) SetPixel(dc, x, y, colour);
  SelectObject(dc, old);
  DeleteDC(dc);
}

int gfSetRowFocusIndicator(GFControl* control, int32_t offset, intptr_t kind) {
  if (!gfControlAlive(control) || (control->flags_b & GF_FB_NESTED_CHILD)) return -5;
  GFWindowState* state = gfWindowState(control);
  if (!state) return -5;
  HBITMAP bitmap = nullptr;
  int16_t mode = (int16_t)kind;
  if (kind == GF_ROWFOCUS_BUILTIN) {
    bitmap = LoadBitmapW(gfLibrary.module, MAKEINTRESOURCEW(GF_ROWFOCUS_BITMAP_ID));
  } else if (kind != GF_ROWFOCUS_NONE && kind != GF_ROWFOCUS_RECTANGLE) {
    bitmap = (HBITMAP)kind;               /* the caller's, which it keeps */
    if (GetObjectType(bitmap) != OBJ_BITMAP) return -5;
    mode = GF_ROWFOCUS_CALLER;
  }
  if (state->row_focus_mode == GF_ROWFOCUS_BUILTIN && state->row_focus_bitmap)
    DeleteObject(state->row_focus_bitmap);
  state->row_focus_mode = mode;
  state->row_focus_offset = offset == -1 ? 0 : offset;
  state->row_focus_bitmap = bitmap;
  state->row_focus_height = state->row_focus_width = 0;
  BITMAP info{};
  if (bitmap && GetObjectW(bitmap, (int)sizeof info, &info)) {
    state->row_focus_height = (int16_t)info.bmHeight;
    state->row_focus_width = (int16_t)info.bmWidth;
    if (kind == GF_ROWFOCUS_BUILTIN)
      recolor_bitmap(bitmap, info.bmWidth, info.bmHeight, gfBackgroundColor(control));
  }
  InvalidateRect(state->window, nullptr, TRUE);
  return 1;
}

/* ---- Accepting the editor's text ----------------------------------------------------------- */

static GFAcceptTextHook accept_text_hook;

void gfSetAcceptTextHook(GFAcceptTextHook hook) { accept_text_hook = hook; }
GFAcceptTextHook gfGetAcceptTextHook(void) { return accept_text_hook; }

int gfOnAcceptText(GFControl* control) {
  int accepted;
  if (accept_text_hook) {
    accepted = accept_text_hook(control);
  } else {
    /* Without the editing layer no editor is open and nothing waits to be accepted; an
     * editor that is open with no one to accept its text keeps it (rejected). */
    GFWindowState* state = gfWindowState(control);
    accepted = state && state->editor_window ? 0 : 1;
  }
  return accepted == 0 ? -1 : accepted;
}

/* ---- Reloading the editor ---------------------------------------------------------------------- */

static GFRefreshEditHook refresh_edit_hook;

void gfSetRefreshEditHook(GFRefreshEditHook hook) { refresh_edit_hook = hook; }
GFRefreshEditHook gfGetRefreshEditHook(void) { return refresh_edit_hook; }

int gfOnRefreshEdit(GFControl* control) {
  if (refresh_edit_hook) refresh_edit_hook(control);
  return 0;
}
