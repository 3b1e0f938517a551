/* grid.cpp - the grid column table of a grid-style Gridform: built from the column and
 * compute objects of the detail band (sorted by x, hidden ones last), every other object
 * assigned to the column under its centre, the columns placed side by side with a 2-pixel
 * gap and their positions written back into the definition, the tab order renumbered in
 * column order, column moves, and horizontal scroll steps snapped to column edges. */
#include <string.h>

#include <vector>

#include "data/reports.h"
#include "expr/expr.h"
#include "view/grid.h"
#include "view/view.h"

namespace {

bool grid_style(const GFControl* c) {
  return c->processing == GF_STYLE_GRID || c->processing == GF_STYLE_CROSSTAB;
}

/* The attribute an object's horizontal position is read from, and its extent: a line's x1
 * and x2, a crosstab's none, every other type's x and width. */
GFAttrValue** position_slot(GFObject* o) {
  if (o->type == GF_OBJ_CROSSTAB) return nullptr;
  return o->type == GF_OBJ_LINE ? &((GFLineObject*)o)->x1 : &o->x;
}
GFAttrValue** extent_slot(GFObject* o) {
  if (o->type == GF_OBJ_CROSSTAB) return nullptr;
  return o->type == GF_OBJ_LINE ? &((GFLineObject*)o)->x2 : &o->width;
}

int32_t attr_value(GFControl* c, GFAttrValue* a, int32_t row) {
  if (!a) return 0;
  GFEvalContext ctx = gfEvalRow(c, row);
  return gfEvalIntAttr(&ctx, a);
}

/* Hidden by a constant visible attribute of 0 (an expression never hides a column here). */
bool constant_hidden(GFControl* c, GFObject* o) {
  return o->visible && !o->visible->expression && attr_value(c, o->visible, 0) == 0;
}

/* A shared attribute gets a private copy before this object's value is written. */
GFAttrValue* own_attr(GFControl* c, GFAttrValue** slot) {
  GFAttrValue* a = *slot;
  if (!a || !a->shared) return a;
  GFAttrValue* copy = vm_mem_new<GFAttrValue>(c->heap, c->group);
  if (!copy) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  copy->kind = a->kind;
  copy->source = vm_mem_strdup(c->heap, a->source, c->group);
  if (a->source && !copy->source) {
    vm_mem_free(c->heap, copy);
    throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  }
  copy->int_cache = a->int_cache;
  copy->int_constant = a->int_constant;
  copy->unit = a->unit;
  *slot = copy;
  return copy;
}

/* Writes pixels into an integer attribute: the cached pixels, the constant in control units
 * and the text "%ld" of the units followed by keep (the tab and expression kept from the old
 * text; NULL none). A constant that already gives these pixels stays as written, so that
 * converting to units and back does not make a definition's widths drift each time the
 * columns are placed. */
void write_pixels(GFControl* c, const GFOutputTarget* target, GFAttrValue* a, int32_t pixels, const WCHAR* keep) {
  if (!a) return;
  if (gfUnitsToPixelsX(c, target, a->int_constant) == pixels && a->source) {
    a->int_cache = pixels;
    return;
  }
  int32_t units = gfPixelsToUnitsX(c, target, pixels);
  a->int_cache = pixels;
  a->int_constant = units;
  WCHAR number[16];
  qx_snprintfW(number, 16, u"%ld", (long)units);
  int32_t n = lstrlenW(number), k = keep ? lstrlenW(keep) : 0;
  int32_t old = a->source ? lstrlenW(a->source) : -1;
  WCHAR* text = a->source;
  if (old < n + k) {                      /* the text buffer grows only when too short */
    text = (WCHAR*)vm_mem_alloc(c->heap, sizeof(WCHAR) * (size_t)(n + k + 1), c->group);
    if (!text) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  }
  if (keep && keep != text + n) memmove(text + n, keep, sizeof(WCHAR) * (size_t)(k + 1));
  else if (!keep) text[n] = 0;
  memcpy(text, number, sizeof(WCHAR) * (size_t)n);
  if (text != a->source) {
    vm_mem_free(c->heap, a->source);
    a->source = text;
  }
}

/* The part of an attribute's text from its first tab on (the expression of the TAB form). */
const WCHAR* tab_part(const GFAttrValue* a) {
  if (!a || !a->source) return nullptr;
  for (const WCHAR* p = a->source; *p; p++)
    if (*p == u'\t') return p;
  return nullptr;
}

/* The header band whose objects compare control units (a header chain exists). */
bool in_header(GFControl* c, GFObject* o) { return c->header_band && gfIsHeaderBand(c, o->band); }

/* Walks the objects of a band into their columns. */
void assign_band(GFGridColumnTable* t, GFBand* band) {
  GFControl* c = t->control;
  CGF_BandObjectIterator walk(band);
  if (walk.at_end || !walk.NotAtLast()) return;
  int16_t n = t->entry_count;
  if (n == 0) return;                     /* no column objects: no column to hold them */
  while (gfIterNext(&walk)) {
    GFObject* o = walk.current;
    if (o->type == GF_OBJ_CROSSTAB) continue;
    GFAttrValue* p = own_attr(c, position_slot(o));
    GFAttrValue* e = own_attr(c, extent_slot(o));
    int32_t half;
    int i = 0;
    if ((o->type == GF_OBJ_COLUMN || o->type == GF_OBJ_COMPUTE) && band == c->detail_band) {
      for (i = n - 1; i >= 1 && t->entries[i].object != o; i--) {}
      if (i < 1) i = 0;
    } else if (in_header(c, o)) {
      /* in 64 bits: positions and widths may be any 32-bit value */
      half = e ? e->int_constant / 2 : 0;
      int64_t centre = (int64_t)(p ? p->int_constant : 0) + (half > 0 ? half : 0);
      for (i = 0; i <= n - 2; i++) {
        GFObject* d = t->entries[i].object;
        int64_t x = d->x ? d->x->int_constant : 0, w = d->width ? d->width->int_constant : 0;
        if (x < centre && centre < x + w) break;
      }
      if (i > n - 2) i = n - 1;
    } else {
      half = attr_value(c, e, 0) / 2;
      int64_t centre = (int64_t)attr_value(c, p, 0) + (half > 0 ? half : 0);
      for (i = n - 1; i >= 1; i--) {
        GFObject* d = t->entries[i].object;
        int64_t x = gfGridObjectX(c, d), w = gfGridObjectWidth(c, d);
        bool fits = half >= 1 ? w > 0 : w <= 0;
        if (fits && x < centre && centre < x + w) break;
      }
      if (i < 1) i = 0;
    }
    if (!vm_list_append(t->entries[i].objects, o)) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  }
}

/* Columns in use: all entries less the trailing ones hidden by a constant 0. */
void count_columns(GFGridColumnTable* t) {
  t->column_count = t->entry_count;
  while (t->column_count > 0 && constant_hidden(t->control, t->entries[t->column_count - 1].object))
    t->column_count--;
}

/* Renumbers the tab order in column order (10, 20, ...) unless a defining column object is
 * marked right to left; objects outside the tab order keep 32766. The current column
 * follows its object to its new index. */
void renumber_tab_order(GFGridColumnTable* t) {
  GFControl* c = t->control;
  for (int i = 0; i < t->entry_count; i++) {
    GFObject* o = t->entries[i].object;
    if (o->type == GF_OBJ_COLUMN && (o->flags & GF_OF_RIGHTTOLEFT)) return;
  }
  GFTable* table = c->table;
  GFObject* current = table && table->current_column >= 0 ? gfTabItemAt(c, table->current_column) : nullptr;
  int16_t tab = 10;
  for (int i = 0; i < t->entry_count; i++) {
    GFObject* o = t->entries[i].object;
    if (o->type != GF_OBJ_COLUMN) continue;
    auto* column = (GFColumnObject*)o;
    if (column->tab_sequence == 0 || column->tab_sequence == GF_TAB_NONE) continue;
    column->tab_sequence = tab;
    tab = (int16_t)(tab + 10);
  }
  gfSortTabOrder(c);
  if (current) table->current_column = (int16_t)gfTabIndexOf(c, current);
}

GFGridColumnTable* new_table(GFControl* c, int16_t count) {
  auto* t = vm_mem_new<GFGridColumnTable>(c->heap, c->group);
  if (!t) return nullptr;
  t->control = c;
  t->hit_column = t->insertion_index = t->drag_line_x = -1;
  t->entry_count = t->column_count = count;
  if (count > 0) {
    t->entries = (GFGridColumn*)vm_mem_alloc(c->heap, sizeof(GFGridColumn) * (size_t)count, c->group);
    if (!t->entries) {
      vm_mem_free(c->heap, t);
      return nullptr;
    }
    memset(t->entries, 0, sizeof(GFGridColumn) * (size_t)count);
  }
  return t;
}

int compare_objects(void* context, const void* a, const void* b) {
  return gfSpreadSheetInitSort((GFControl*)context, (GFObject*)a, (GFObject*)b);
}
int compare_entries(void* context, const void* a, const void* b) {
  return gfSpreadSheetModifyXSort((GFControl*)context, (GFGridColumn*)a, (GFGridColumn*)b);
}

/* Builds the table; out of memory unwinds (the caller drops what was made). */
GFGridColumnTable* build(GFControl* c) {
  std::vector<GFObject*> defining;
  for (GFObject* o = c->detail_band ? c->detail_band->first : nullptr; o; o = o->next)
    if (o->type == GF_OBJ_COLUMN || o->type == GF_OBJ_COMPUTE) defining.push_back(o);
  if (defining.size() > 16000) return nullptr;
  vm_sort_ptrs_ctx(c, (void**)defining.data(), (int32_t)defining.size(), compare_objects);
  GFGridColumnTable* t = new_table(c, (int16_t)defining.size());
  if (!t) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  c->grid_columns = t;
  for (int i = 0; i < t->entry_count; i++) {
    t->entries[i].object = defining[(size_t)i];
    t->entries[i].objects = vm_list_create(c->heap, c->group);
    if (!t->entries[i].objects) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  }
  for (GFBand* b = gfFirstHeaderBand(c); b; b = b->next) assign_band(t, b);
  assign_band(t, c->detail_band);
  assign_band(t, c->footer_band);
  assign_band(t, c->summary_band);
  for (GFGroup* g = c->groups; g; g = g->next) {
    assign_band(t, &g->header);
    assign_band(t, &g->trailer);
  }
  gfSpreadSheetPlaceColumns(t);
  count_columns(t);
  return t;
}

/* The margin right of the printable area while printing (page origin x and right margin). */
int32_t print_margins(GFControl* c, const GFOutputTarget* target) {
  return gfLayoutOf(c)->page_origin_x + gfUnitsToPixelsX(c, target, c->print_margin_right);
}

/* The output width placement breaks pages by on target: the client width on the screen. */
int32_t output_width(GFControl* c, const GFOutputTarget* target) {
  GFLayout* l = gfLayoutOf(c);
  if (target->device_pixels) return l->client_width - l->page_origin_x;
  return l->client_width;
}

}  // namespace

/* ---- Ordering -------------------------------------------------------------------------------- */

int gfSpreadSheetInitSort(GFControl* control, GFObject* a, GFObject* b) {
  int hidden = (int)constant_hidden(control, a) - (int)constant_hidden(control, b);
  if (hidden) return hidden;
  int32_t xa = gfGridObjectX(control, a), xb = gfGridObjectX(control, b);
  return xa < xb ? -1 : xa > xb ? 1 : 0;
}

int gfSpreadSheetModifyXSort(GFControl* control, GFGridColumn* a, GFGridColumn* b) {
  return gfSpreadSheetInitSort(control, a->object, b->object);
}

int32_t gfGridObjectX(GFControl* control, GFObject* object) {
  GFAttrValue** slot = position_slot(object);
  return slot ? attr_value(control, *slot, 0) : 0;
}

int16_t gfGridObjectWidth(GFControl* control, GFObject* object) {
  GFAttrValue** slot = extent_slot(object);
  return slot ? (int16_t)attr_value(control, *slot, 0) : 0;
}

/* ---- Building and freeing ------------------------------------------------------------------- */

void gfSpreadSheetLayout(GFControl* control) {
  if (!control || !grid_style(control) || control->grid_columns) return;
  try {
    build(control);
  } catch (const GFUnwind&) {
    /* Out of memory part way: objects may be placed already, so the operation fails rather
       than go on with a half-placed definition; the control keeps no table. */
    gfGridColumnsDrop(control);
    throw;
  }
}

void gfGridColumnsFreeLists(GFGridColumnTable* table) {
  if (!table) return;
  for (int i = 0; i < table->entry_count; i++) {
    if (table->entries[i].objects) vm_list_destroy(table->entries[i].objects);
    table->entries[i].objects = nullptr;
  }
}

void gfGridColumnsFree(GFGridColumnTable* table) {
  if (!table) return;
  VM_HEAP heap = table->control->heap;
  vm_mem_free(heap, table->entries);
  vm_mem_free(heap, table);
}

void gfGridColumnsDrop(GFControl* control) {
  GFGridColumnTable* t = control->grid_columns;
  control->grid_columns = nullptr;
  gfGridColumnsFreeLists(t);
  gfGridColumnsFree(t);
}

void gfSpreadSheetRebuild(GFControl* control) {
  if (!control || !grid_style(control)) return;
  gfGridColumnsDrop(control);
  gfSpreadSheetLayout(control);
  if (!(control->flags_b & GF_FB_DEFER_REPAINT)) gfInvalidate(control, nullptr, TRUE);
}

void gfSpreadSheetResortColumns(GFControl* control) {
  GFGridColumnTable* old = control ? control->grid_columns : nullptr;
  if (!old || !grid_style(control)) return;
  std::vector<GFGridColumn*> order;
  for (int i = 0; i < old->entry_count; i++) order.push_back(&old->entries[i]);
  vm_sort_ptrs_ctx(control, (void**)order.data(), (int32_t)order.size(), compare_entries);
  GFGridColumnTable* t = new_table(control, old->entry_count);
  if (!t) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};   /* the old table stays as it was */
  for (size_t i = 0; i < order.size(); i++) t->entries[i] = *order[i];   /* lists move along */
  gfGridColumnsFree(old);
  control->grid_columns = t;
  gfSpreadSheetPlaceColumns(t);
  count_columns(t);
}

/* ---- Placing ----------------------------------------------------------------------------------- */

namespace {

/* Lays the columns out as gfSpreadSheetPlaceColumns says, measured from origin (window
 * pixels of the paging control, whose output width and margins break the pages): a column
 * that would cross that control's page edge starts on its next page. The positions written
 * stay relative to origin. */
void place_columns(GFGridColumnTable* table, const GFOutputTarget* measured_for, int32_t origin, GFControl* pager,
                   const GFOutputTarget* target) {
  GFControl* c = table->control;
  bool printing = target->device_pixels != 0, paged = target->paged != 0;
  int32_t W = output_width(pager, target), x = origin + GF_GRID_GAP, page_right = W, page_breaks = 0;
  int32_t margins = printing ? print_margins(pager, target) : 0;
  int32_t report_width = 0;
  for (int i = 0; i < table->entry_count; i++) {
    GFGridColumn* entry = &table->entries[i];
    GFObject* d = entry->object;
    int32_t w = gfGridObjectWidth(c, d);
    GFAttrValue* hides = constant_hidden(c, d) ? d->visible : nullptr;
    if (hides) hides->shared = 1;
    bool first_object = true;
    for (auto* o = (GFObject*)vm_list_first(entry->objects); o; o = (GFObject*)vm_list_next(entry->objects)) {
      if (hides && o->visible != hides) {
        if (o != d) gfExprFree(c, o->visible);
        o->visible = hides;
      }
      if (o->type != GF_OBJ_COLUMN && o->type != GF_OBJ_COMPUTE && o->type != GF_OBJ_TEXT &&
          o->type != GF_OBJ_TABLEBLOB)
        continue;
      if (paged && first_object && i > 0 && (int64_t)w + x > page_right) {
        if (printing) {
          page_right += margins;
          page_breaks += W > 0 ? (w + W - 1) / W : 0;
        }
        x = page_right + GF_GRID_GAP;
        page_right += W;
      }
      first_object = false;
      write_pixels(c, measured_for, o->x, x - origin, nullptr);
      bool stacked_header = gfIsHeaderBand(c, o->band) && o->band->next;
      if (stacked_header) continue;
      write_pixels(c, measured_for, o->width, w, o == d ? tab_part(o->width) : nullptr);
      if (gfObjectVisible(c, o, 0)) {
        int32_t right = gfPixelsToUnitsX(c, measured_for, x - origin) + gfPixelsToUnitsX(c, measured_for, w) -
                        page_breaks * gfPixelsToUnitsX(c, measured_for, margins);
        if (right > report_width) report_width = right;
      }
    }
    if (w > 0) {
      if (W <= 0) {
        x += w + GF_GRID_GAP;
      } else {
        int32_t piece_limit = printing ? W + margins : W;
        bool first_piece = true;
        for (int32_t left = w; left > 0;) {
          int32_t piece = left < piece_limit ? left : piece_limit;
          if (piece == piece_limit && paged) page_right += piece;
          x += piece + (first_piece ? GF_GRID_GAP : 0);
          first_piece = false;
          left -= piece;
        }
      }
    }
  }
  c->widest_extent = report_width;
  renumber_tab_order(table);
}

}  // namespace

void gfSpreadSheetPlaceColumns(GFGridColumnTable* table) {
  if (!table) return;
  const GFOutputTarget* target = gfTargetOf(table->control);   /* the output the columns are placed for now */
  place_columns(table, target, 0, table->control, target);
}

/* ---- Nested grids ---------------------------------------------------------------------------- */

namespace {

/* Room for the report's border around a nested child: 8 for a shadow box, 4 lowered or
 * raised, else 2 pixels. */
int32_t border_allowance(GFControl* parent, GFReportObject* report, int32_t row) {
  GFEvalContext ctx = gfEvalRow(parent, row);
  switch (report->border ? gfEvalIntAttr(&ctx, report->border) : GF_BORDER_NONE) {
    case GF_BORDER_SHADOWBOX: return 8;
    case GF_BORDER_LOWERED: case GF_BORDER_RAISED: return 4;
  }
  return 2;
}

/* The x of a nested control in the top control: its own x in its parent and those of the
 * parents above it (a bound child knows its x in its parent). */
int32_t x_in_top(GFControl* control) {
  int64_t x = 0;
  for (GFControl* c = control; c && c->nested && c->nested->parent; c = c->nested->parent) x += c->nested->x_offset;
  return x > GF_COORD_LIMIT ? GF_COORD_LIMIT : (int32_t)x;
}

GFControl* top_of(GFControl* control) {
  while (control->nested && control->nested->parent) control = control->nested->parent;
  return control;
}

/* Every composite above the child takes at least the child's width beside its x there. */
void widen_composites(GFControl* child, const GFOutputTarget* target, int32_t x) {
  int64_t right = (int64_t)x + gfUnitsToPixelsX(child, target, child->widest_extent);
  for (GFControl* p = child->nested->parent; p; p = p->nested ? p->nested->parent : nullptr) {
    int32_t units = gfPixelsToUnitsX(p, gfTargetOf(p), right > GF_COORD_LIMIT ? GF_COORD_LIMIT : (int32_t)right);
    if (p->processing == GF_STYLE_COMPOSITE && units > p->widest_extent) p->widest_extent = units;
    if (!p->nested || !p->nested->parent) break;
    right += p->nested->x_offset;
  }
}

}  // namespace

int32_t gfNestedGridWidth(GFControl* parent, GFObject* object, int32_t minimum_x, int32_t row) {
  if (!parent || !object || object->type != GF_OBJ_REPORT) return 0;
  auto* report = (GFReportObject*)object;
  auto* run = (GFReportRunState*)report->run_state;
  GFControl* child = run ? run->child : nullptr;
  bool bound_here = false;
  if (!child || !child->nested || child->nested->bind_count <= 0) {
    if (report->report_id < 1) return 0;
    child = gfBindNested(parent, report->report_id - 1, row, gfNestedBandCode(parent, object));
    if (!child) return 0;
    bound_here = true;
  }
  struct Unbind {
    GFControl* child;
    ~Unbind() {
      if (child) gfUnbindNested(child);
    }
  } unbind{bound_here ? child : nullptr};
  GFEvalContext ctx = gfEvalRow(parent, row);
  int32_t x = object->x ? gfEvalIntAttr(&ctx, object->x) : 0;
  if (x < minimum_x) x = minimum_x;
  GFNestedContext* nested = child->nested;
  nested->x_offset = x;
  int32_t d = border_allowance(parent, report, row);
  const GFOutputTarget* target = gfTargetOf(child);   /* the child's own output (paper in a preview) */
  int32_t allowance = gfPixelsToUnitsX(child, target, d);
  if (grid_style(child) && child->grid_columns) {
    /* pages break where the top control's pages do: the columns are measured from the
       child's place in the top control */
    GFControl* top = top_of(child);
    place_columns(child->grid_columns, target, x_in_top(child), top, gfTargetOf(top));
    child->widest_extent += allowance;
    nested->flags |= GF_NC_BORDER_WIDTH;
  } else if (!(nested->flags & GF_NC_BORDER_WIDTH)) {
    child->widest_extent += allowance;    /* once: the child serves every row of its report */
    nested->flags |= GF_NC_BORDER_WIDTH;
  }
  if (child->processing != GF_STYLE_GRAPH && child->processing != GF_STYLE_OLE) widen_composites(child, target, x);
  return x;
}

/* ---- Moving ------------------------------------------------------------------------------------ */

int gfGridMoveColumn(GFControl* control) {
  GFGridColumnTable* t = control->grid_columns;
  if (!t) return 0;
  int h = t->hit_column, k = t->insertion_index;
  if (h < 0 || h >= t->entry_count || k < 0 || k == h || k == h + 1) return 0;
  if (k >= t->entry_count && h == t->entry_count - 1) return 0;
  if (k > t->entry_count) k = t->entry_count;
  GFGridColumn moved = t->entries[h];
  if (k > h) {
    memmove(&t->entries[h], &t->entries[h + 1], sizeof(GFGridColumn) * (size_t)(k - h - 1));
    t->entries[k - 1] = moved;
  } else {
    memmove(&t->entries[k + 1], &t->entries[k], sizeof(GFGridColumn) * (size_t)(h - k));
    t->entries[k] = moved;
  }
  gfSpreadSheetPlaceColumns(t);
  count_columns(t);
  if (GFWindowState* s = gfWindowState(control)) {
    InvalidateRect(s->window, nullptr, FALSE);
    UpdateWindow(s->window);
  }
  return 1;
}

/* ---- Horizontal snapping ----------------------------------------------------------------------- */

namespace {

struct Snap {
  GFControl* c;
  GFGridColumnTable* t;
  int32_t P, Wp, L;

  int32_t x(int i) { return gfGridObjectX(c, t->entries[i].object); }
  int32_t w(int i) { return gfGridObjectWidth(c, t->entries[i].object); }
  /* The delta that brings column i to the left edge (the first column to 0). */
  int32_t target(int i) { return i == 0 ? -P : x(i) - P - GF_GRID_GAP; }
};

}  // namespace

int32_t gfGridHScroll(GFControl* control, int code, int right_pane, int32_t default_delta) {
  GFGridColumnTable* t = control->grid_columns;
  if (!t || t->column_count <= 0) return default_delta;
  GFLayout* l = gfLayoutOf(control);
  Snap s{control, t, right_pane ? l->right_pane_position : l->left_pane_position,
         right_pane ? l->right_pane_width : l->left_pane_width, l->line_step};
  int n = t->column_count, D = default_delta;
  switch (code) {
    case SB_LINELEFT: {
      if (s.P == 0) return 0;
      int i = n - 1;
      while (i >= 0 && (s.w(i) <= 0 || s.x(i) >= s.P)) i--;
      if (i < 0) i = 0;
      return s.x(i) - GF_GRID_GAP < s.P - 2 * s.L ? D : s.target(i);
    }
    case SB_LINERIGHT: {
      int i = 0, last = -1;
      for (; i < n; i++) {
        if (s.w(i) <= 0) continue;
        last = i;
        if (s.x(i) - GF_GRID_GAP > s.P) break;
      }
      if (i >= n) {
        if (last < 0) return 0;
        int32_t end = s.x(last) + s.w(last);
        if (end <= s.P + s.Wp) return 0;
        int32_t rest = end - s.P - s.Wp + GF_GRID_GAP;
        return D < rest ? D : rest;
      }
      return s.x(i) - GF_GRID_GAP <= s.P + 2 * s.L ? s.target(i) : D;
    }
    case SB_PAGELEFT: {
      if (s.P == 0) return 0;
      int32_t from = s.P - s.Wp > 0 ? s.P - s.Wp : 0;
      int i = 0;
      while (i < n && (s.w(i) <= 0 || s.x(i) + s.w(i) <= from)) i++;
      if (i >= n) return D;
      if (s.x(i) + s.w(i) + GF_GRID_GAP >= s.P) return D;   /* one column covers the page */
      if (s.x(i) - GF_GRID_GAP == from || i + 1 >= n) return s.target(i);
      return s.target(i + 1);
    }
    case SB_PAGERIGHT: {
      int e = n - 1;
      while (e >= 0 && (s.w(e) <= 0 || s.x(e) - GF_GRID_GAP >= s.P + s.Wp - GF_GRID_GAP)) e--;
      if (e < 0) return D;
      int32_t right = s.x(e) + s.w(e);
      bool cut = right > s.P + s.Wp;
      if (e == n - 1 && !cut) return 0;
      if (s.x(e) - GF_GRID_GAP <= s.P) {  /* one column fills the view */
        if (right + GF_GRID_GAP >= s.P + 2 * s.Wp) return D;
        if (cut || right + GF_GRID_GAP < s.P + s.Wp) return right - s.P - s.Wp + GF_GRID_GAP;
        return e + 1 < n ? s.target(e + 1) : D;
      }
      if (cut || e + 1 >= n) return s.target(e);
      return s.target(e + 1);
    }
    case SB_LEFT: {
      for (int i = 0; i < n; i++)
        if (s.w(i) > 0) return s.target(i);
      return 0;
    }
    case SB_RIGHT: {
      for (int i = n - 1; i >= 0; i--)
        if (s.w(i) > 0) return s.x(i) + s.w(i) - s.P - s.Wp + GF_GRID_GAP;
      return 0;
    }
  }
  return 0;
}

/* ---- Columns in a rectangle -------------------------------------------------------------------- */

void gfGridColumnsInRect(GFControl* control, const GFRect* rect, VmList** list, int32_t first,
                         int32_t last) {
  GFGridColumnTable* t = control->grid_columns;
  if (!t || first < 0 || last < 0) return;
  for (int i = 0; i < t->column_count; i++) {
    GFObject* d = t->entries[i].object;
    int32_t x = gfGridObjectX(control, d), w = gfGridObjectWidth(control, d);
    if (w <= 0 && i > 0) continue;
    for (int32_t row = first; row <= last; row++) {
      GFRowExt* ext = gfRowExtOf(control, row);
      if (!ext) continue;
      GFRect cell = {x, ext->y, x + w, ext->y + ext->height};
      if (!gfRectsOverlap(&cell, rect)) continue;
      if (!*list && !(*list = vm_list_create(control->heap, control->group))) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
      if (!vm_list_append(*list, d)) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
      break;
    }
  }
}
