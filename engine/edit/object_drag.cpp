/* object_drag.cpp - moving and resizing objects and rows at run time: a moveable or
 * resizeable object dragged by a handle shows an XOR frame and on release gets its new
 * place written back as constants in the control's units; a row's bottom edge dragged
 * shows an XOR line and gives the row a height of its own. Reached through the window
 * seam's drag entry, which the mouse handlers call with the hit kind. */
#include "edit/edit.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "syntax/attr_tables.h"
#include "view/layout.h"
#include "view/painters.h"
#include "view/view.h"

#define GF_DRAG_FRAME_COLOR 0xC1C1C1      /* the XOR frame's pen */
#define GF_HANDLE_MOVE 9                  /* the whole object moves */
#define GF_HANDLE_ROW 10                  /* a row's bottom edge */

/* A drag of an object in progress (control heap, freed at its end). Each delta is how far
 * its edge moved, start minus current, subtracted from the edge. */
struct GFObjectDrag {
  GFObject* object;                       /* the grabbed object */
  int16_t handle;                         /* 1..8 edges and corners, 9 move */
  int32_t start_x, start_y;               /* the pointer at the press (window pixels) */
  int32_t row;                            /* the row the object was grabbed in */
  GFRect rect;                            /* the object at the press (window pixels) */
  GFRect frame;                           /* the frame drawn last */
  int16_t frame_drawn;
  int16_t left, top, right, bottom;       /* the edges' deltas */
};

/* The deltas each handle moves: left, top, right, bottom (1 dx or dy applies). */
static const struct {
  uint8_t left, top, right, bottom;
} handle_edges[] = {
    {0, 0, 0, 0},                         /* 0: none */
    {0, 1, 0, 0},                         /* 1 top edge */
    {1, 1, 0, 0},                         /* 2 top-left corner */
    {0, 1, 1, 0},                         /* 3 top-right corner */
    {1, 0, 0, 0},                         /* 4 left edge */
    {0, 0, 1, 0},                         /* 5 right edge */
    {0, 0, 0, 1},                         /* 6 bottom edge */
    {1, 0, 0, 1},                         /* 7 bottom-left corner */
    {0, 0, 1, 1},                         /* 8 bottom-right corner */
    {1, 1, 1, 1},                         /* 9 the whole object */
};

/* ---- The XOR frame ------------------------------------------------------------------------ */

/* Draws one frame around a rectangle on dc (drawing it again erases it). */
static void draw_frame(HDC dc, const GFRect& r) {
  int f = GetSystemMetrics(SM_CXDLGFRAME), g = GetSystemMetrics(SM_CYDLGFRAME);
  HPEN pen = CreatePen(PS_SOLID, f - GetSystemMetrics(SM_CXBORDER), GF_DRAG_FRAME_COLOR);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left - f, r.top - g, r.right + f, r.bottom + g);
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

/* ---- Objects ------------------------------------------------------------------------------- */

void gfObjectDragBegin(GFControl* control, int handle, int x, int y) {
  GFWindowState* state = gfWindowState(control);
  GFLayout* layout = gfLayoutOf(control);
  GFObject* object = layout->object_under_pointer;
  if (!state || !object || state->object_drag) return;
  GFObject* hit = nullptr;
  int32_t row = -1;
  GFBand* band = nullptr;
  int16_t top = 0;
  gfHitTest(control, x, y, &hit, &row, &band, &top);
  auto* drag = vm_mem_new<GFObjectDrag>(control->heap, 0);
  if (!drag) return;
  drag->object = object;
  drag->handle = (int16_t)handle;
  drag->start_x = x;
  drag->start_y = y;
  drag->row = row;
  int pane = layout->split_position && x > layout->split_position;
  GFRowExt* ext = object->band == control->detail_band ? gfRowExtOf(control, row) : nullptr;
  gfObjectWindowRect(control, object, ext ? ext->y : 0, pane, row, &drag->rect);
  state->object_drag = drag;
}

void gfObjectDragTrack(GFControl* control, int x, int y) {
  GFWindowState* state = gfWindowState(control);
  GFObjectDrag* drag = state ? state->object_drag : nullptr;
  if (!drag || drag->handle < 1 || drag->handle > GF_HANDLE_MOVE) return;
  int16_t dx = (int16_t)(drag->start_x - x), dy = (int16_t)(drag->start_y - y);
  const auto& edges = handle_edges[drag->handle];
  int16_t left = edges.left ? dx : 0, top = edges.top ? dy : 0;
  int16_t right = edges.right ? dx : 0, bottom = edges.bottom ? dy : 0;
  GFRect r{drag->rect.left - left, drag->rect.top - top, drag->rect.right - right, drag->rect.bottom - bottom};
  /* no frame turned inside out, and none pushed off the window's left or top edge */
  if (r.left >= r.right || r.top >= r.bottom) return;
  if ((r.left < 0 && r.left < drag->rect.left) || (r.top < 0 && r.top < drag->rect.top)) return;
  drag->left = left;
  drag->top = top;
  drag->right = right;
  drag->bottom = bottom;
  HDC dc = GetDC(state->window);
  if (!dc) return;
  int mix = SetROP2(dc, R2_NOTXORPEN);
  if (drag->frame_drawn) draw_frame(dc, drag->frame);
  draw_frame(dc, r);
  SetROP2(dc, mix);
  ReleaseDC(state->window, dc);
  drag->frame = r;
  drag->frame_drawn = 1;
}

/* Stores a pixel value into an integer position attribute as a constant in the control's
 * units, in a root of its own (an expression goes), its text following the value. */
static void store_position(GFControl* control, GFAttrValue** slot, int32_t pixels) {
  GFAttrValue* old = *slot;
  if (!old) return;
  gfIntAttrToConstant(control, slot, old->unit);   /* a root of its own: roots may be shared */
  GFAttrValue* root = *slot;
  if (root == old) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};     /* the replacement failed */
  gfIntAttrSetPixels(control, root, pixels);
}

/* Whether an object of this type has a place the user can change. */
static bool placeable(const GFObject* object) {
  const GFObjectTypeDesc* type = gfObjectType(object->type);
  return type && (type->flags & GF_TF_PLACEABLE);
}

/* Writes the dragged place back into the object's position attributes. */
static void place_object(GFControl* control, GFObjectDrag* drag) {
  GFObject* o = drag->object;
  if (o->type == GF_OBJ_BITMAP || o->type == GF_OBJ_BUTTON) gfDropObjectPicture(o);
  GFEvalContext at = gfEvalRow(control, drag->row);
  GFAttrValue **x = &o->x, **y = &o->y, **width = &o->width, **height = &o->height;
  if (o->type == GF_OBJ_LINE) {
    auto* line = (GFLineObject*)o;
    x = &line->x1;
    y = &line->y1;
    width = &line->x2;
    height = &line->y2;
  }
  int32_t ox = gfEvalIntAttr(&at, *x), oy = gfEvalIntAttr(&at, *y);
  int32_t ow = gfEvalIntAttr(&at, *width), oh = gfEvalIntAttr(&at, *height);
  bool report_autosize = o->type == GF_OBJ_REPORT && (o->flags & GF_OF_HEIGHT_AUTOSIZE);
  store_position(control, x, ox - drag->left);
  store_position(control, width, ow + drag->left - drag->right);
  if (!report_autosize) {
    int32_t ny = oy - drag->top;
    store_position(control, y, ny);
    store_position(control, height, (oy + oh - drag->bottom) - ny);
  }
  if (o->type == GF_OBJ_REPORT && !report_autosize) gfLayoutRows(control, nullptr);
}

intptr_t gfObjectDragEnd(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  GFObjectDrag* drag = state ? state->object_drag : nullptr;
  if (!drag) return 0;
  HWND window = state->window;
  state->object_drag = nullptr;
  bool moved = drag->left || drag->top || drag->right || drag->bottom;
  if (moved && placeable(drag->object)) {
    control->state |= GF_ST_SYNTAX_MODIFIED;
    place_object(control, drag);
  }
  vm_mem_free(control->heap, drag);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
  if (!gfStillBound(control, window)) return 0;
  return gfNotify(control, GFN_LAYOUTCHANGED);   /* whatever the event masks say */
}

/* ---- Rows ----------------------------------------------------------------------------------- */

/* Draws the XOR line of a row drag across the window at y. */
static void row_line(HDC dc, int32_t width, int32_t y) {
  MoveToEx(dc, 0, y, nullptr);
  LineTo(dc, width, y);
}

void gfRowResizeBegin(GFControl* control, int x, int y) {
  GFWindowState* state = gfWindowState(control);
  if (!state) return;
  GFObject* object = nullptr;
  int32_t row = -1;
  GFBand* band = nullptr;
  int16_t top = 0;
  gfHitTest(control, x, y, &object, &row, &band, &top);
  state->resize_row = row;
  state->resize_start_y = y;
  state->resize_last_y = y;
  state->resize_line_drawn = 0;
}

/* The pixel height of a row now. */
static int32_t row_pixels(GFControl* control, int32_t row) {
  GFRowExt* ext = gfRowExtOf(control, row);
  if (ext && (gfLayoutOf(control)->flags & GF_LF_ROW_HEIGHTS)) return ext->height;
  return gfBandHeight(control, gfWindowTarget(control), control->detail_band);
}

void gfRowResizeTrack(GFControl* control, int, int y) {
  GFWindowState* state = gfWindowState(control);
  if (!state || state->resize_row < 0) return;
  if (row_pixels(control, state->resize_row) - (state->resize_start_y - y) < 0) return;
  HDC dc = GetDC(state->window);
  if (!dc) return;
  int mix = SetROP2(dc, R2_NOTXORPEN);
  int32_t width = gfLayoutOf(control)->client_width;
  if (state->resize_line_drawn) row_line(dc, width, state->resize_last_y);
  row_line(dc, width, y);
  SetROP2(dc, mix);
  ReleaseDC(state->window, dc);
  state->resize_line_drawn = 1;
  state->resize_last_y = y;
}

/* Anchors the y of the detail band's computed fields and edit, checkbox and radio-button
 * columns to the bottom of the row, once per control: y becomes rowheight() minus the
 * object's distance from its top to the band's bottom, its current y kept as the constant. */
static void anchor_to_row_bottom(GFControl* control) {
  GFBand* detail = control->detail_band;
  int32_t band_height = detail->height;                 /* units */
  for (GFObject* o = detail->first; o; o = o->next) {
    bool anchored = o->type == GF_OBJ_COMPUTE;
    if (o->type == GF_OBJ_COLUMN) {
      uint32_t style = gfEditCode(((GFColumnObject*)o)->edit_style);
      anchored = style == GF_EDIT_EDIT || style == GF_EDIT_CHECKBOX || style == GF_EDIT_RADIO;
    }
    if (!anchored || !o->y) continue;
    int32_t y = o->y->expression || o->y->unit != GF_UNIT_VERTICAL
                    ? gfPixelsToUnitsY(control, gfWindowTarget(control), gfIntAttrConstant(control, o->y))
                    : o->y->int_constant;
    WCHAR text[64];
    qx_snprintfW(text, 64, u"%ld\trowheight()-(%ld)", (long)y, (long)(band_height - y));
    GFAttrValue* root = gfCompileExpr(control, text, GF_ATTR_INT);
    if (!root) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    root->unit = GF_UNIT_VERTICAL;
    gfExprFree(control, o->y);
    o->y = root;
    control->flags_a |= GF_FA_HAS_EXPRESSIONS;
  }
}

void gfRowResizeEnd(GFControl* control, int, int y) {
  GFWindowState* state = gfWindowState(control);
  if (!state) return;
  int32_t row = state->resize_row;
  state->resize_row = -1;
  GFTable* table = control->table;
  GFRowExt* ext = table && row >= 0 && row < table->buffers[GF_PRIMARY].count ? gfRowExtOf(control, row) : nullptr;
  if (ext && row_pixels(control, row) + (y - state->resize_start_y) < 0) y = state->resize_last_y;
  if (!ext || y == state->resize_start_y) {
    InvalidateRect(state->window, nullptr, FALSE);   /* the line goes */
    return;
  }
  GFLayout* layout = gfLayoutOf(control);
  if (!(ext->flags & GF_ROWEXT_HEIGHT_SET)) {
    ext->flags |= GF_ROWEXT_HEIGHT_SET;
    const GFOutputTarget* shown_on = gfWindowTarget(control);
    ext->explicit_height = gfPixelsToUnitsY(control, shown_on, gfBandHeight(control, shown_on, control->detail_band));
  }
  layout->flags |= GF_LF_ROW_HEIGHTS;
  if (!state->rows_anchored) {
    state->rows_anchored = 1;
    anchor_to_row_bottom(control);
  }
  int32_t height = ext->explicit_height + gfPixelsToUnitsY(control, gfWindowTarget(control), y - state->resize_start_y);
  ext->explicit_height = height;
  ext->height = gfUnitsToPixelsY(control, gfWindowTarget(control), height);
  gfLayoutRows(control, nullptr);
  gfUpdateScrollBars(control);
  gfComputeVisibleRows(control);
  InvalidateRect(state->window, nullptr, FALSE);
  UpdateWindow(state->window);
}

/* ---- The seam --------------------------------------------------------------------------- */

/* A drag step of the window's mouse handlers: the row edge (kind 10) resizes a row, the
 * handles 1 to 9 move or size the object under the pointer. */
static void drag_step(GFControl* control, int kind, int phase, int x, int y) {
  if (kind == GF_HANDLE_ROW) {
    if (phase == 0) gfRowResizeBegin(control, x, y);
    else if (phase == 1) gfRowResizeTrack(control, x, y);
    else gfRowResizeEnd(control, x, y);
  } else if (kind >= 1 && kind <= GF_HANDLE_MOVE) {
    if (phase == 0) gfObjectDragBegin(control, kind, x, y);
    else if (phase == 1) gfObjectDragTrack(control, x, y);
    else gfObjectDragEnd(control);
  }
}

void gfInstallDragSeam(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.drag = drag_step;
  gfSetWindowSeam(&seam);
}
