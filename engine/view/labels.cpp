/* labels.cpp - label and n-up layout: the label presentation turns the designed detail
 * band (one label) into a sheet of replicas, each shifted to its cell and clipped to it;
 * the outlines of the labels; and the mapping between data rows and display positions
 * of an n-up layout, where several rows share one display line. */
#include <string.h>

#include "data/data.h"
#include "expr/expr.h"
#include "syntax/attr_tables.h"
#include "view/layout.h"

/* The most labels of a sheet (a replica's cell number + 1 is 16 bits, and the sheet then
 * stays inside 32-bit coordinates) and the most replicas a sheet makes (each a record with
 * its attributes, expressions and slide cache, about a kilobyte). */
#define LABEL_CELLS_MAX 32766
#define LABEL_REPLICAS_MAX 65536

/* Bytes of the record of an object type. */
static size_t record_size(int type) {
  const GFObjectTypeDesc* t = gfObjectType(type);
  return t ? t->size : 0;
}

void gfLabelCellPosition(const GFControl* control, int i, int* row, int* column) {
  int columns = control->label_columns > 0 ? control->label_columns : 1;
  int rows = control->label_rows > 0 ? control->label_rows : 1;
  if (control->label_topdown) {
    *column = i / rows;
    *row = i % rows;
  } else {
    *row = i / columns;
    *column = i % columns;
  }
}

/* The slot receives a constant copy of its attribute: kind, source text, cached pixels and
 * constant, no expression, and the unit kind of the axis. The original stays with its
 * designed object. */
static void attr_copy(GFControl* c, GFAttrValue** slot, bool horizontal) {
  GFAttrValue* old = *slot;
  if (!old) return;
  GFAttrValue* root = vm_mem_new<GFAttrValue>(c->heap, c->group);
  if (!root) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  root->kind = old->kind;
  root->source = old->source ? vm_mem_strdup(c->heap, old->source, c->group) : nullptr;
  root->int_cache = old->int_cache;
  root->int_constant = old->int_constant;
  root->unit = horizontal ? GF_UNIT_HORIZONTAL : GF_UNIT_VERTICAL;
  *slot = root;
}

/* Moves a constant by delta control units and caches its pixels. */
static void shift(GFControl* c, const GFOutputTarget* target, GFAttrValue* a, int32_t delta, bool horizontal) {
  if (!a) return;
  a->int_constant += delta;
  a->int_cache =
      horizontal ? gfUnitsToPixelsX(c, target, a->int_constant) : gfUnitsToPixelsY(c, target, a->int_constant);
}

static void set_constant(GFControl* c, const GFOutputTarget* target, GFAttrValue* a, int32_t v, bool horizontal) {
  shift(c, target, a, v - a->int_constant, horizontal);
}

static int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

/* Keeps a replica inside its cell: x and y move up to the cell's left and top, width and
 * height end at the cell's right and bottom + 1; nothing left makes it invisible. */
static void clip_replica(GFControl* c, const GFOutputTarget* target, GFObject* o, int32_t left, int32_t top,
                         GFAttrValue* never) {
  int32_t right = left + c->label_width + 1, bottom = top + c->label_height + 1;
  if (o->type == GF_OBJ_LINE) {
    GFLineObject* line = (GFLineObject*)o;
    for (GFAttrValue* x : {line->x1, line->x2})
      if (x) set_constant(c, target, x, clamp(x->int_constant, left, right), true);
    for (GFAttrValue* y : {line->y1, line->y2})
      if (y) set_constant(c, target, y, clamp(y->int_constant, top, bottom), false);
    return;
  }
  if (!o->x || !o->y || !o->width || !o->height) return;
  int32_t x = o->x->int_constant, y = o->y->int_constant;
  int32_t x_end = x + o->width->int_constant, y_end = y + o->height->int_constant;
  if (x < left) x = left;
  if (y < top) y = top;
  if (x_end > right) x_end = right;
  if (y_end > bottom) y_end = bottom;
  set_constant(c, target, o->x, x, true);
  set_constant(c, target, o->y, y, false);
  set_constant(c, target, o->width, x_end - x, true);
  set_constant(c, target, o->height, y_end - y, false);
  if (o->width->int_cache <= 0 || o->height->int_cache <= 0) o->visible = never;
}

/* Copies the visible expression and binds the copy to the replica's cell. */
static GFAttrValue* bound_copy(GFControl* c, GFAttrValue* root, int cell) {
  GFAttrValue* copy = (GFAttrValue*)gfExprCopy(c, root);
  if (!copy) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  copy->shared = 0;
  gfExprSetCellIndex(c, copy, (int16_t)cell);
  return copy;
}

static void clone_object(GFControl* c, const GFOutputTarget* target, GFObject* o, int cell, GFAttrValue* exists,
                         GFAttrValue* never) {
  size_t size = record_size(o->type);
  if (!size) return;
  GFObject* r = (GFObject*)vm_mem_alloc(c->heap, size, c->group);
  if (!r) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  memcpy((void*)r, (const void*)o, size);
  r->slide = nullptr;
  r->flags |= GF_OF_GENERATED;
  gfSlideCacheAlloc(c, r);
  r->slide->cell_group = (int16_t)(cell + 1);
  if (r->type != GF_OBJ_COLUMN && !r->visible) r->visible = exists;
  gfBandAppendObject(c->detail_band, r);
  if (r->type == GF_OBJ_COLUMN) gfTabOrderChanged(c);
  int row, column;
  gfLabelCellPosition(c, cell, &row, &column);
  int32_t dx = (c->label_width + c->label_columns_spacing) * column;
  int32_t dy = (c->label_height + c->label_rows_spacing) * row;
  if (r->type == GF_OBJ_LINE) {
    GFLineObject* line = (GFLineObject*)r;
    attr_copy(c, &line->x1, true);
    attr_copy(c, &line->y1, false);
    attr_copy(c, &line->x2, true);
    attr_copy(c, &line->y2, false);
    shift(c, target, line->x1, dx, true);
    shift(c, target, line->x2, dx, true);
    shift(c, target, line->y1, dy, false);
    shift(c, target, line->y2, dy, false);
  } else {
    attr_copy(c, &r->x, true);
    attr_copy(c, &r->y, false);
    attr_copy(c, &r->width, true);
    attr_copy(c, &r->height, false);
    shift(c, target, r->x, dx, true);
    shift(c, target, r->y, dy, false);
  }
  if (r->type == GF_OBJ_COLUMN) ((GFColumnObject*)r)->row_in_detail = cell;
  if (r->type == GF_OBJ_TABLEBLOB) ((GFTableBlobObject*)r)->row_in_detail = cell;
  if (r->type == GF_OBJ_COMPUTE && ((GFComputeObject*)r)->expression)
    ((GFComputeObject*)r)->expression = bound_copy(c, ((GFComputeObject*)r)->expression, cell);
  if (r->visible && r->visible != never) r->visible = bound_copy(c, r->visible, cell);
  clip_replica(c, target, r, dx, dy, never);
  gfDependRegister(c, r);                  /* a change of what it shows repaints the replica */
}

bool gfLabelSheetFits(const GFControl* control) {
  int64_t cells = (int64_t)control->label_columns * control->label_rows;
  if (!control->detail_band || control->label_columns <= 0 || control->label_rows <= 0) return true;
  if (cells > LABEL_CELLS_MAX) return false;
  int64_t designed = 0;
  for (const GFObject* o = control->detail_band->first; o; o = o->next)
    designed += (o->flags & GF_OF_GENERATED) == 0;
  return cells * designed <= LABEL_REPLICAS_MAX;
}

void gfLabelReplicate(GFControl* control) {
  if (!control->detail_band) return;
  if (!gfLabelSheetFits(control)) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};   /* nothing made */
  control->state |= GF_ST_PREVIEW;         /* labels are always shown as pages */
  for (GFBand* b = control->header_band; b; b = b->next) b->height = 0;
  for (GFBand* b : {control->summary_band, control->footer_band})
    if (b) b->height = 0;
  for (GFGroup* g = control->groups; g; g = g->next) g->header.height = g->trailer.height = 0;
  int32_t n = (int32_t)control->label_columns * control->label_rows;
  control->rows_per_detail = n > 0 ? n : 1;
  if (n <= 0) return;
  GFAttrValue* exists = gfCompileExpr(control, u"1\tif(getrow()>rowcount(),0,1)", GF_ATTR_INT);
  GFAttrValue* never = gfCompileExpr(control, u"0", GF_ATTR_INT);
  if (!exists || !never) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  exists->shared = never->shared = 1;      /* held by many replicas */
  const GFOutputTarget* target = gfTargetOf(control);   /* the replicas' pixels are cached for it */
  GFObject* end = nullptr;                 /* the first replica: designed objects stop there */
  for (GFObject* o = control->detail_band->first; o && o != end; o = o->next) {
    if (o->flags & GF_OF_GENERATED) break;
    o->visible = nullptr;
    for (int32_t i = 0; i < n; i++) {
      clone_object(control, target, o, i, exists, never);
      if (!end) end = control->detail_band->last;
    }
    o->visible = never;
  }
  control->detail_band->height = (control->label_height + control->label_rows_spacing) * control->label_rows;
  gfComputeMaxExtent(control);
}

void gfLabelEnsureReplicas(GFControl* control) {
  if (control->processing != GF_STYLE_LABEL || !control->detail_band) return;
  const GFObject* last = control->detail_band->last;
  if (!last || !(last->flags & GF_OF_GENERATED)) gfLabelReplicate(control);
}

void gfLabelFreeReplicas(GFControl* control) {
  GFBand* band = control->detail_band;
  if (!band) return;
  GFLayout* l = control->layout;
  gfTabOrderChanged(control);
  gfDependUnregisterGenerated(control);
  while (band->last && (band->last->flags & GF_OF_GENERATED)) {
    GFObject* r = band->last;
    band->last = r->prev;
    if (band->last) band->last->next = nullptr;
    else band->first = nullptr;
    if (r->type == GF_OBJ_LINE) {
      GFLineObject* line = (GFLineObject*)r;
      for (GFAttrValue* a : {line->x1, line->y1, line->x2, line->y2}) gfExprFree(control, a);
    } else {
      for (GFAttrValue* a : {r->x, r->y, r->width, r->height}) gfExprFree(control, a);
    }
    gfExprFree(control, r->visible);        /* its bound copy; the shared roots stay */
    if (r->type == GF_OBJ_COMPUTE) gfExprFree(control, ((GFComputeObject*)r)->expression);
    if (r->slide) {
      if (r->slide->left) vm_list_destroy(r->slide->left);
      if (r->slide->upper) vm_list_destroy(r->slide->upper);
      vm_mem_free(control->heap, r->slide);
    }
    if (l && l->object_under_pointer == r) l->object_under_pointer = nullptr;
    vm_mem_free(control->heap, r);
  }
}

void gfLabelDrawOutlines(GFControl* control, const GFOutputTarget* target, HDC dc, GFBand* band, int32_t y_offset,
                         int right_pane) {
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  int32_t w = gfUnitsToPixelsX(control, target, control->label_width);
  int32_t h = gfUnitsToPixelsY(control, target, control->label_height);
  int32_t ew = gfUnitsToPixelsX(control, target, control->label_ellipse_width);
  int32_t eh = gfUnitsToPixelsY(control, target, control->label_ellipse_height);
  for (int32_t i = 0; i < control->rows_per_detail; i++) {
    int row, column;
    gfLabelCellPosition(control, i, &row, &column);
    int32_t x = gfUnitsToPixelsX(control, target, (control->label_width + control->label_columns_spacing) * column);
    int32_t y = gfUnitsToPixelsY(control, target, (control->label_height + control->label_rows_spacing) * row);
    int32_t left = gfToWindowX(control, right_pane, x, 1), right = left + w + 1;
    int32_t top = gfToWindowY(control, band, y, 1) + y_offset;
    int32_t bottom = top + h + (row == control->label_rows - 1 ? 0 : 1);
    if (control->label_shape == GF_OBJ_ELLIPSE) Ellipse(dc, left, top, right, bottom);
    else if (control->label_shape == GF_OBJ_RECTANGLE) Rectangle(dc, left, top, right, bottom);
    else RoundRect(dc, left, top, right, bottom, ew, eh);
  }
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
}

static GFColumnObject* item_at(GFControl* c, int index) {
  return (GFColumnObject*)gfTabItemAt(c, index);
}

void gfNupCellToRowCol(GFControl* control, int32_t display_row, int item, int32_t* data_row,
                       int16_t* column) {
  *data_row = display_row;
  *column = (int16_t)item;
  if (item == -1 || control->rows_per_detail < 2) return;
  GFColumnObject* col = item_at(control, item);
  if (!col) return;
  *data_row = display_row + col->row_in_detail;
  *column = col->column_id;
}

int gfNupRowColToCell(GFControl* control, int32_t data_row, int column, int32_t* display_row,
                      int16_t* item) {
  int32_t m = control->rows_per_detail;
  if (column == -1 || m < 2) {
    *display_row = data_row;
    *item = (int16_t)column;
    return 1;
  }
  int32_t offset = data_row % m;
  *display_row = data_row - offset;
  for (int i = 0;; i++) {
    GFColumnObject* col = item_at(control, i);
    if (!col) return 0;
    if (col->row_in_detail == offset && col->column_id == column) {
      *item = (int16_t)i;
      return 1;
    }
  }
}
