/* grid_drag.cpp - resizing and moving grid columns with the mouse: the hit test of the
 * header area (a border resizes, the inside of a header moves the column when moves are
 * allowed), the XOR line that follows the mouse, and the apply step that rewrites the
 * widths and positions in the definition and fires the layout events. */
#include <string>

#include "expr/expr.h"
#include "syntax/syntax.h"
#include "view/grid.h"
#include "view/view.h"

namespace {

#define RESIZE_ZONE 4                     /* pixels either side of a border that resize */
#define MOVE_MIN_WIDTH 8                  /* narrower columns cannot be moved by their header */
#define MARKER_HALF 2                     /* half-width of the move line's end markers */

bool split_right(GFLayout* l, int32_t x) { return l->split_position && x > l->split_position; }

int32_t column_x(GFControl* c, GFGridColumnTable* t, int i) { return gfGridObjectX(c, t->entries[i].object); }
int32_t column_w(GFControl* c, GFGridColumnTable* t, int i) { return gfGridObjectWidth(c, t->entries[i].object); }

/* Whether (x, y) lies in {left, top, right, bottom}, right and bottom left out. */
bool inside(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

HCURSOR resize_cursor(GFControl* c) {
  GFWindowState* s = gfWindowState(c);
  if (!s || (c->flags_b & GF_FB_NESTED_CHILD)) return nullptr;
  if (!s->grid_cursor) s->grid_cursor = LoadCursorW(gfLibrary.module, MAKEINTRESOURCEW(GF_GRID_RESIZE_CURSOR));
  return s->grid_cursor;
}

/* Moves an integer attribute by delta pixels: value, units and the text "%ld". */
void shift_attr(GFControl* c, GFAttrValue* a, int32_t delta) {
  if (!a) return;
  GFEvalContext ctx = gfEvalRow(c, 0);
  gfIntAttrSetPixels(c, a, gfEvalIntAttr(&ctx, a) + delta);
}

/* Sets an integer attribute to pixels (at least 0). */
void set_width(GFControl* c, GFAttrValue* a, int32_t pixels) {
  if (!a) return;
  GFEvalContext ctx = gfEvalRow(c, 0);
  shift_attr(c, a, (pixels < 0 ? 0 : pixels) - gfEvalIntAttr(&ctx, a));
}

bool has_tab(const GFAttrValue* a) {
  for (const WCHAR* p = a && a->source ? a->source : u""; *p; p++)
    if (*p == u'\t') return true;
  return false;
}

/* The XOR pen of a drag line: a move draws a light grey 2-pixel pen that NOTXOR mixes, a
 * resize inverts the screen with the DC's pen. */
struct DragPen {
  HDC dc;
  HWND window;
  HPEN pen = nullptr;
  HGDIOBJ old = nullptr;
  int mix;
  DragPen(HWND w, bool move) : dc(GetDC(w)), window(w) {
    mix = SetROP2(dc, move ? R2_NOTXORPEN : R2_NOT);
    if (move) {
      pen = CreatePen(PS_SOLID, 2, GF_GRID_MOVE_COLOR);
      old = SelectObject(dc, pen);
    }
  }
  ~DragPen() {
    SetROP2(dc, mix);
    if (pen) {
      SelectObject(dc, old);
      DeleteObject(pen);
    }
    ReleaseDC(window, dc);
  }
  void vertical(int32_t x, int32_t height) {
    MoveToEx(dc, x, 0, nullptr);
    LineTo(dc, x, height);
  }
  void markers(int32_t x, int32_t height) {
    for (int32_t y : {1, height - 1}) {
      MoveToEx(dc, x - MARKER_HALF, y, nullptr);
      LineTo(dc, x + MARKER_HALF, y);
    }
  }
};

}  // namespace

/* ---- Hit tests ---------------------------------------------------------------------------- */

HCURSOR gfGridColumnHitTest(GFControl* control, int32_t x, int32_t y) {
  GFGridColumnTable* t = control->grid_columns;
  const GFOutputTarget* target = gfWindowTarget(control);   /* a mouse message acts for the window */
  if (!t || !gfGridLinesShown(control, target)) return nullptr;
  if (t->drag_active) return t->drag_mode == 1 ? nullptr : resize_cursor(control);
  GFLayout* l = gfLayoutOf(control);
  int32_t top = 0;
  if (target->sheet) top = l->page_origin_y - l->page_top_offset;
  int32_t bottom = top + gfBandListHeight(control, target, control->header_band);
  if (y < top || y >= bottom) {
    t->hit_column = -1;
    return nullptr;
  }
  int pane = split_right(l, x) ? 1 : 0;
  t->drag_mode = 0;
  int hit = -1;
  int32_t right = 0;
  for (int i = 0; i < t->column_count; i++) {
    int32_t w = column_w(control, t, i);
    if (w <= 0 && i > 0) continue;
    int32_t left = gfToWindowX(control, pane, column_x(control, t, i), 1);
    right = left + w;
    if (w > MOVE_MIN_WIDTH && inside(x, y, left, top, right - RESIZE_ZONE, bottom)) {
      bool movable = (control->flags_b & GF_FB_GRID_COLUMNMOVE) != 0;
      t->hit_column = movable ? (int16_t)i : (int16_t)-1;
      t->insertion_index = t->hit_column;
      if (movable) t->drag_mode = 1;
      return nullptr;
    }
    if (inside(x, y, right - RESIZE_ZONE, top, right + RESIZE_ZONE, bottom)) {
      hit = i;
      break;
    }
  }
  if (hit < 0) {
    t->hit_column = -1;
    return nullptr;
  }
  /* right of the border: a collapsed column after it can be pulled open again */
  if (x >= right)
    while (hit + 1 < t->column_count && column_w(control, t, hit + 1) <= 0) hit++;
  t->hit_column = (int16_t)hit;
  return resize_cursor(control);
}

/* The index of the grid column under (x, y) in a row (0-based) on display, the point kept
 * d pixels inside the row and the column; -1 none. */
static int column_at(GFControl* control, int32_t row, int32_t x, int32_t y, int32_t d) {
  GFGridColumnTable* t = control->grid_columns;
  if (!t || row < 0 || row >= gfRowCount(control)) return -1;
  GFRect rect;
  if (!gfRowRect(control, &rect, row)) return -1;
  if (y < rect.top + d || y > rect.bottom - d) return -1;
  int pane = split_right(gfLayoutOf(control), x) ? 1 : 0;
  for (int i = 0; i < t->column_count; i++) {
    int32_t w = column_w(control, t, i);
    int32_t left = gfToWindowX(control, pane, column_x(control, t, i), 1);
    if ((w - 2 * d > 0 || i == 0) && left + d <= x && x <= left + w - d) return i;
  }
  return -1;
}

int gfGridColumnIndexAt(GFControl* control, int32_t row, int32_t x, int32_t y) {
  return column_at(control, row, x, y, 0);
}

GFObject* gfGridColumnFromX(GFControl* control, int32_t row, int32_t x, int32_t y) {
  int32_t d = (control->state & GF_ST_CELL_SELECTION) ? 3 : 0;
  int i = column_at(control, row, x, y, d);
  if (i < 0) return nullptr;
  GFObject* o = control->grid_columns->entries[i].object;
  GFObject* clicked = gfLayoutOf(control)->clicked_object;
  bool modified = (control->state & GF_ST_SYNTAX_MODIFIED) != 0;
  if ((clicked && (clicked->type != GF_OBJ_COLUMN || ((GFColumnObject*)clicked)->tab_sequence != GF_TAB_NONE)) ||
      modified || (!clicked && o->type == GF_OBJ_COMPUTE))
    return o;
  return nullptr;
}

/* ---- The drag line ------------------------------------------------------------------------- */

int16_t gfGridInsertIndex(GFControl* control, int32_t x, int keep_pane) {
  GFGridColumnTable* t = control->grid_columns;
  if (!t) return -1;
  GFLayout* l = gfLayoutOf(control);
  int pane = split_right(l, x) ? 1 : 0;
  if (!keep_pane) t->drag_pane = (int16_t)pane;
  for (int i = 0; i < t->column_count; i++) {
    int32_t w = column_w(control, t, i);
    if (w <= 0) continue;
    int32_t left = gfToWindowX(control, pane, column_x(control, t, i), 1);
    if (left + w >= x) return (int16_t)(x >= left + w / 2 ? i + 1 : i);
  }
  return t->column_count;
}

int32_t gfGridInsertX(GFControl* control, int index) {
  GFGridColumnTable* t = control->grid_columns;
  if (!t || index <= 0) return 0;
  if (index > t->entry_count) index = t->entry_count;
  int i = index - 1;
  return gfToWindowX(control, t->drag_pane, column_x(control, t, i), 1) + column_w(control, t, i);
}

/* ---- Whole-column selection -------------------------------------------------------------------- */

namespace {

/* A column's name in a selection text: its name (one is given to an unnamed column or
 * compute that has to be named), or "#" and the column number of an unnamed column object
 * beside the hit column. */
void append_column(GFControl* c, GFObject* o, bool name_it, std::u16string* text) {
  if (!o->name && (name_it || o->type != GF_OBJ_COLUMN) && !gfAssignObjectName(c, o, nullptr))
    throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  if (o->name) {
    text->append(o->name);
    return;
  }
  WCHAR number[16];
  qx_snprintfW(number, 16, u"#%d", (int)((GFColumnObject*)o)->column_id);
  text->append(number);
}

/* The index of the entry a range's first column defines; -1 none. */
int anchor_entry(GFGridColumnTable* t, GFSelectionRange* range) {
  GFObject* first = range && range->columns ? (GFObject*)vm_list_first(range->columns) : nullptr;
  for (int i = 0; first && i < t->entry_count; i++)
    if (t->entries[i].object == first) return i;
  return -1;
}

/* The press on a header that starts a column move selects the whole column: alone, added to
 * the selection with Ctrl, or with Shift every column from the first range's anchor column
 * to this one, the first range then taking every row. */
void select_whole_column(GFControl* c, GFGridColumnTable* t, GFWindowState* s) {
  int32_t rows = gfRowCount(c);
  int hit = t->hit_column;
  if (hit < 0 || hit >= t->entry_count) return;
  VmList* selection = gfLayoutOf(c)->selection;
  bool shift = (GetKeyState(VK_SHIFT) & 0x8000) && selection && rows > 0;
  bool ctrl = !shift && (GetKeyState(VK_CONTROL) & 0x8000) && selection && rows > 0;
  int anchor = hit;
  if (shift) {
    if (auto* first = (GFSelectionRange*)vm_list_first(selection)) {
      first->first_row = 0;
      first->last_row = rows - 1;
      if (int a = anchor_entry(t, first); a >= 0) anchor = a;
    }
  }
  std::u16string text;
  if (shift || ctrl) {
    WCHAR* current = gfSelectionText(c);
    text = current;
    vm_mem_free(c->heap, current);
    if (!text.empty()) text += u';';
  }
  WCHAR head[32];
  qx_snprintfW(head, 32, u"1/%ld/", (long)rows);
  text += head;
  append_column(c, t->entries[hit].object, true, &text);
  if (shift && anchor != hit) {
    for (int i = anchor < hit ? anchor : hit, end = anchor < hit ? hit : anchor; i <= end; i++) {
      text += u'/';
      append_column(c, t->entries[i].object, false, &text);
    }
  }
  gfSelectionParse(c, (const WCHAR*)text.c_str());
  UpdateWindow(s->window);
}

}  // namespace

void gfGridHeaderClick(GFControl* control, int32_t x, int erase_only) {
  GFGridColumnTable* t = control->grid_columns;
  GFWindowState* s = gfWindowState(control);
  if (x < 0 || !t || !s) return;
  bool move = t->drag_mode == 1;
  if (move && !erase_only && t->drag_line_x < 0) {
    select_whole_column(control, t, s);
    if (!gfStillBound(control, s->window) || control->grid_columns != t) return;
  }
  int16_t index = move && !erase_only ? gfGridInsertIndex(control, x, 1) : t->insertion_index;
  if (move && !erase_only && t->drag_line_x >= 0 && index == t->insertion_index) return;
  int32_t height = gfLayoutOf(control)->client_height;
  DragPen pen(s->window, move);
  if (t->drag_line_x >= 0) {
    int32_t old = move ? gfGridInsertX(control, t->insertion_index) : t->drag_line_x;
    pen.vertical(old, height);
    if (move) pen.markers(old, height);
  }
  if (erase_only) return;                 /* the apply step still reads where the line was */
  int32_t at = x;
  if (move) {
    t->insertion_index = gfGridInsertIndex(control, x, 0);
    at = gfGridInsertX(control, t->insertion_index);
  }
  pen.vertical(at, height);
  if (move) pen.markers(at, height);
  t->drag_line_x = (int16_t)x;
}

/* ---- Applying a drag ------------------------------------------------------------------------- */

void gfGridShiftColumns(GFControl* control, int32_t delta, int first, int count) {
  GFGridColumnTable* t = control->grid_columns;
  if (!t || delta == 0) return;
  for (int i = first < 0 ? 0 : first; i < count && i < t->entry_count; i++) {
    VmList* objects = t->entries[i].objects;
    for (auto* o = (GFObject*)vm_list_first(objects); o; o = (GFObject*)vm_list_next(objects)) {
      if (o->type == GF_OBJ_CROSSTAB) continue;
      if (o->type == GF_OBJ_LINE) {
        shift_attr(control, ((GFLineObject*)o)->x1, delta);
        shift_attr(control, ((GFLineObject*)o)->x2, delta);
      } else {
        shift_attr(control, o->x, delta);
      }
    }
  }
}

/* A resize: the hit column takes the drag line's layout x as its right edge (left of its
 * own x it collapses to 0), the header texts over it follow, the later columns shift. */
static bool apply_resize(GFControl* c, const GFOutputTarget* shown, GFGridColumnTable* t) {
  GFLayout* l = gfLayoutOf(c);
  GFObject* s = t->entries[t->hit_column].object;
  int32_t x = gfGridObjectX(c, s), w = gfGridObjectWidth(c, s);
  int32_t line = t->drag_line_x;
  int32_t layout_x;
  if (split_right(l, line))
    layout_x = line + l->preview_column_offset - gfSplitBarWidth() - l->split_position - l->page_origin_x +
               l->right_pane_position;
  else
    layout_x = line + l->preview_column_offset - l->page_origin_x + l->left_pane_position;
  int32_t e;
  if (layout_x < x) {
    int32_t previous_right = t->hit_column > 0 ? column_x(c, t, t->hit_column - 1) + column_w(c, t, t->hit_column - 1) : 0;
    e = previous_right - (x + w);
  } else {
    e = layout_x - (x + w);
  }
  if (e < 0 && w < 1) return false;       /* a collapsed column cannot shrink */
  c->state |= GF_ST_SYNTAX_MODIFIED;
  VmList* objects = t->entries[t->hit_column].objects;
  bool pictures = false;                  /* pictures are made again at their new size */
  for (auto* o = (GFObject*)vm_list_first(objects); o; o = (GFObject*)vm_list_next(objects)) {
    pictures = pictures || o->type == GF_OBJ_BITMAP || o->type == GF_OBJ_BUTTON;
    if (o->type == GF_OBJ_CROSSTAB || (o->type == GF_OBJ_TEXT && c->header_band && gfIsHeaderBand(c, o->band)))
      continue;
    GFAttrValue** slot = o->type == GF_OBJ_LINE ? &((GFLineObject*)o)->x2 : &o->width;
    bool plain = o == s && has_tab(*slot);  /* a user's width replaces the expression */
    GFEvalContext ctx = gfEvalRow(c, 0);
    set_width(c, *slot, gfEvalIntAttr(&ctx, *slot) + e);
    if (plain) gfIntAttrToConstant(c, slot, GF_UNIT_HORIZONTAL);
  }
  for (GFBand* b = c->header_band; b; b = b->next)
    for (GFObject* o = b->first; o; o = o->next) {
      if (o->type != GF_OBJ_TEXT) continue;
      int32_t ox = gfGridObjectX(c, o), ow = gfGridObjectWidth(c, o);
      if (ox <= x + w && ox + ow >= x) shift_attr(c, o->width, e);
    }
  if (pictures) gfReleaseObjectResources(c);
  gfGridShiftColumns(c, e, t->hit_column + 1, t->entry_count);
  if (shown->sheet) gfSpreadSheetPlaceColumns(t);
  c->widest_extent += gfPixelsToUnitsX(c, shown, e);
  gfLayoutBands(c, l->client_width, l->client_height);
  if (c->detail_band && c->detail_band->height_autosize && (s->flags & GF_OF_HEIGHT_AUTOSIZE)) {
    /* the rows take new heights: the view stays on the row it showed first */
    int32_t first = c->table ? c->table->first_row_on_display : -1;
    gfLayoutRows(c, nullptr);
    if (GFRowExt* ext = first >= 0 ? gfRowExtOf(c, first) : nullptr) {
      int32_t y = ext->y - (c->groups ? gfUnitsToPixelsY(c, gfWindowTarget(c), c->group_header_height) : 0);
      l->first_row_position = y > 0 ? y : 0;
    }
    gfComputeVisibleRows(c);
  }
  return true;
}

void gfGridColumnApply(GFControl* control) {
  GFGridColumnTable* t = control->grid_columns;
  if (!t || t->hit_column < 0 || t->hit_column >= t->entry_count) return;
  GFWindowState* s = gfWindowState(control);
  if (t->drag_mode == 1) {
    if (gfGridMoveColumn(control)) {
      control->state |= GF_ST_SYNTAX_MODIFIED;
      gfFireEvent(control, GFN_LAYOUTCHANGED, 0, 0, 0, 0);
    }
    return;
  }
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ShowCursor(TRUE);
  if (!apply_resize(control, gfWindowTarget(control), t)) {   /* the drag's end acts for the window */
    ShowCursor(FALSE);
    SetCursor(previous);
    return;
  }
  gfUpdateScrollBars(control);
  HWND window = s ? s->window : nullptr;
  gfFireEvent(control, GFN_LAYOUTCHANGED, 0, 0, 0, 0);
  if (window && gfStillBound(control, window)) gfFireEvent(control, GFN_COLUMNSMOVED, 0, 0, 0, 0);
  if (window && gfStillBound(control, window)) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
  }
  ShowCursor(FALSE);
  SetCursor(previous);
}

/* ---- The drag on the mouse -------------------------------------------------------------------- */

int gfGridDragBegin(GFControl* control, int32_t x, int32_t) {
  GFGridColumnTable* t = control->grid_columns;
  if (!t || t->hit_column < 0 || !gfGridLinesShown(control, gfWindowTarget(control))) return 0;   /* a mouse message */
  t->drag_active = 1;
  t->drag_line_x = -1;
  gfGridHeaderClick(control, x, 0);
  return 1;
}

void gfGridDragTrack(GFControl* control, int32_t x) {
  GFGridColumnTable* t = control->grid_columns;
  if (t && t->drag_active) gfGridHeaderClick(control, x, 0);
}

void gfGridDragEnd(GFControl* control, int32_t x, int erase) {
  GFGridColumnTable* t = control->grid_columns;
  if (!t || !t->drag_active) return;
  t->drag_active = 0;
  if (erase) gfGridHeaderClick(control, x < 0 ? 0 : x, 1);
  gfGridColumnApply(control);
  if ((t = control->grid_columns)) {      /* the events may have rebuilt the table */
    t->hit_column = -1;
    t->drag_line_x = -1;
  }
}
