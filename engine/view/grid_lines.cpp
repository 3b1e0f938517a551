/* grid_lines.cpp - the grid lines of a grid-style Gridform: a horizontal line under every
 * row, group band and the summary, a vertical line at the right edge of every column, a
 * line under the header bands and line pieces between them; drawn after the rows and the
 * footer in the button-face colour (the button-shadow colour on a button-face background),
 * as GRID.LINES allows on the screen or on paper. */
#include "data/crosstab_source.h"
#include "data/groups.h"
#include "expr/expr.h"
#include "view/grid.h"
#include "view/view.h"

int gfGridLinesShown(const GFControl* control, const GFOutputTarget* target) {
  if (!control->grid_columns) return 0;
  bool paper = target->paged != 0;
  switch (control->grid_lines) {
    case 0: return 1;                     /* always */
    case 2: return !paper;                /* on the screen only */
    case 3: return paper;                 /* printing and preview only */
  }
  return 0;                               /* 1 never, and any other value */
}

namespace {

/* What one grid paint shares: the DC, the colour, the ends of the horizontal lines. */
struct GridPass {
  GFControl* c;
  GFPaintContext* paint;
  GFGridColumnTable* t;
  COLORREF color;
  int printer;
  int32_t x0, right;                      /* window x of the horizontal lines' ends */
  int row_columns;                        /* crosstab: columns before its data columns */
};

void line(GridPass& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  gfDrawGridLine(g.c, g.paint->dc, x1, y1, x2, y2, g.color, g.printer);
}

/* A horizontal line across the columns at window y, when its strip is to be painted. */
void row_line(GridPass& g, int32_t y) {
  GFRect strip = {g.x0, y - 1, g.right, y + 1};
  if (gfPaintTouches(g.c, g.paint, &strip)) line(g, g.x0, y, g.right, y);
}

int32_t window_x(GridPass& g, int32_t x) { return gfToWindowX(g.c, g.paint->right_pane ? 1 : 0, x, 1); }

/* Whether a column's value is suppressed in the row last compared (it repeats there). */
bool column_repeats(GFGridColumn* entry) {
  for (auto* o = (GFObject*)vm_list_first(entry->objects); o; o = (GFObject*)vm_list_next(entry->objects))
    if (o->flags & GF_OF_REPEATS) return true;
  return false;
}

/* Whether a column holds an object of the band. */
bool column_in_band(GFGridColumn* entry, const GFBand* band) {
  for (auto* o = (GFObject*)vm_list_first(entry->objects); o; o = (GFObject*)vm_list_next(entry->objects))
    if (o->band == band) return true;
  return false;
}

/* A horizontal piece at window y over one column, from inset left of its x (not left of the
 * lines' left end) to its right edge. */
void column_piece(GridPass& g, GFGridColumn* entry, int32_t y) {
  int32_t x = gfGridObjectX(g.c, entry->object), w = gfGridObjectWidth(g.c, entry->object);
  int32_t left = window_x(g, x - g.paint->target->grid_line_inset), right = window_x(g, x + w);
  if (left < g.x0) left = g.x0;
  line(g, left, y, right, y);
}

GFGroup* group_at(GFControl* c, int index) {
  for (GFGroup* grp = c->groups; grp; grp = grp->next)
    if (grp->index == index) return grp;
  return nullptr;
}

/* Crosstab style: a group boundary does not end a suppressed cell, so the line under a row
 * that group trailer bands follow leaves open the columns whose value repeats in the next
 * row. Pieces at y close those of them that hold an object of one of these bands (taller
 * than a pixel: the innermost trailer up to the outermost one that ends at the row), so a
 * merged cell ends where its column's totals begin. */
void group_line_pieces(GridPass& g, int32_t row, int32_t y) {
  const GFBreakEntry* brk = gfRowBreakOf(g.c, row);
  int first = brk ? brk->groups.trailer_first : -1;
  if (first < 0) return;
  int n = g.c->group_count;
  for (int i = 0; i < g.t->column_count; i++) {
    GFGridColumn* entry = &g.t->entries[i];
    if (!column_repeats(entry)) continue;
    for (int k = 0; k < n - first; k++) {
      GFGroup* grp = group_at(g.c, n - 1 - k);
      if (!grp || gfBandHeight(g.c, g.paint->target, &grp->trailer) <= 1 || !column_in_band(entry, &grp->trailer)) continue;
      column_piece(g, entry, y);
      break;
    }
  }
}

/* The line under a row drawn column by column, leaving out the columns whose value repeats
 * in the next row (suppressed cells merge downwards). */
void row_line_segments(GridPass& g, int32_t row, int32_t y) {
  gfSuppressRepeatCompare(g.c, row + 1);
  for (int i = 0; i < g.t->column_count; i++)
    if (!column_repeats(&g.t->entries[i])) column_piece(g, &g.t->entries[i], y);
  if (g.c->processing == GF_STYLE_CROSSTAB) group_line_pieces(g, row, y);
  gfSuppressRepeatCompare(g.c, row);
}

/* Lines under the group bands of a row's break (header bands from the first header group,
 * trailer bands innermost first); answers the layout y below the last trailer, or -1. */
int32_t group_lines(GridPass& g, int32_t row, bool header) {
  const GFBreakEntry* brk = gfRowBreakOf(g.c, row);
  int first = brk ? (header ? brk->groups.header_first : brk->groups.trailer_first) : -1;
  if (first < 0) return -1;
  int32_t y = header ? brk->header_y : brk->trailer_y;
  int n = g.c->group_count;
  for (int k = 0; k < n - first; k++) {
    GFGroup* grp = group_at(g.c, header ? first + k : n - 1 - k);
    if (!grp) continue;
    GFBand* band = header ? &grp->header : &grp->trailer;
    int32_t h = gfBandHeight(g.c, g.paint->target, band);
    y += h;
    if (h > 1) row_line(g, gfToWindowY(g.c, g.c->detail_band, y, 1) - 1);
  }
  return y;
}

/* The column's header text in a band (a new text, NULL none): equal neighbours merge. */
WCHAR* header_text(GFControl* c, GFGridColumn* entry, GFBand* band) {
  for (auto* o = (GFObject*)vm_list_first(entry->objects); o; o = (GFObject*)vm_list_next(entry->objects))
    if (o->band == band && o->type == GF_OBJ_TEXT) return gfObjectText(c, o, 0);
  return nullptr;
}

/* The columns that stand before a crosstab's data columns: one for each expression of its
 * ROWS list (the crosstab's result columns begin with the row values); 0 without one. */
int crosstab_row_columns(GFControl* c) {
  GFCrosstabObject* crosstab = gfFindCrosstabObject(c);
  GFAttrValue* rows = crosstab ? crosstab->rows : nullptr;
  return rows && rows->kind == GF_EK_STATEMENT_LIST ? rows->item_count : 0;
}

/* Whether the column line between entries i and i + 1 runs through a header band: always
 * after the last column and, in crosstab style, after the row columns; elsewhere where the
 * two header texts differ (case counts), so equal headers form one merged cell. */
bool header_line_between(GridPass& g, int i, GFBand* band) {
  if (i + 1 >= g.t->column_count || i < g.row_columns) return true;
  WCHAR* a = header_text(g.c, &g.t->entries[i], band);
  WCHAR* b = header_text(g.c, &g.t->entries[i + 1], band);
  bool differ = !a || !b || lstrcmpW(a, b) != 0;
  vm_mem_free(g.c->heap, a);
  vm_mem_free(g.c->heap, b);
  return differ;
}

}  // namespace

void gfGridPaint(GFControl* control, GFPaintContext* paint) {
  GFGridColumnTable* t = control->grid_columns;
  GFBand* detail = control->detail_band;
  const GFOutputTarget* target = paint->target;
  if (!t || t->column_count <= 0 || !detail || !gfGridLinesShown(control, target)) return;
  GFLayout* l = gfLayoutOf(control);
  bool printing = target->device_pixels != 0;

  /* colour: black on paper; button face, or button shadow on a button-face background */
  uint32_t background = detail->color ? (uint32_t)gfPaintInt(control, paint, detail->color)
                                      : (uint32_t)control->background_color;
  if (detail->color && (background & GF_CV_TRANSPARENT)) background = (uint32_t)control->background_color;
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  COLORREF color = printing ? 0 : gfResolveColor(background) == face ? GetSysColor(COLOR_BTNSHADOW) : face;

  GridPass g{control, paint, t, color, printing ? 1 : 0, 0, 0, crosstab_row_columns(control)};
  g.x0 = window_x(g, 0);
  GFGridColumn* last_column = &t->entries[t->column_count - 1];
  g.right = window_x(g, gfGridObjectX(control, last_column->object) + gfGridObjectWidth(control, last_column->object));
  if (g.right > l->client_width) g.right = l->client_width;

  HRGN saved_clip = paint->clip_region;
  GFBand* saved_band = paint->band;
  bool twin = (control->flags_b & GF_FB_TWIN_DEVICE) != 0;
  HRGN pane = detail->regions[paint->right_pane ? 1 : 0];
  if (pane && !twin) SelectClipRgn(paint->dc, pane);

  /* rows, their group bands and the summary */
  GFTable* table = control->table;
  int32_t n = gfRowCount(control);
  int32_t first = table ? table->first_row_on_display : -1, last = table ? table->last_row_on_display : -1;
  /* window y of a layout y outside the rows (band edges): a nested child and a page are
     drawn away from the window's top */
  auto wy = [&](int32_t y) { return gfToWindowY(control, nullptr, y, 1); };
  int32_t rows_bottom = wy(detail->top);  /* window y below the last row line */
  if (n > 0 && first >= 0 && last >= 0) {
    if (last + 1 < n && (control->groups || !gfRowsFixedHeight(control))) last++;
    int32_t below = -1;
    for (int32_t r = first; r <= last && r < n; r++) {
      group_lines(g, r, true);
      GFRect rect;
      if (!gfRowRect(control, &rect, r)) continue;
      int32_t y = rect.bottom - 1;
      if (control->sparse_count > 0 && r < n - 1) row_line_segments(g, r, y);
      else row_line(g, y);
      rows_bottom = rect.bottom;
      GFRowExt* ext = gfRowExtOf(control, r);
      below = ext ? ext->y + ext->height : below;
      int32_t after = group_lines(g, r, false);
      if (after >= 0) below = after;
      if (after >= 0) rows_bottom = gfToWindowY(control, detail, after, 1);
    }
    GFBand* summary = control->summary_band;
    if (last >= n - 1 && summary && summary->first && below >= 0) {
      int32_t bottom = gfToWindowY(control, detail, below + gfBandHeight(control, paint->target, summary), 1);
      row_line(g, bottom - 1);
    }
  }
  if (rows_bottom > wy(detail->bottom)) rows_bottom = wy(detail->bottom);

  /* column lines and the header lines, over the whole pane */
  if (!twin) {
    HRGN area = CreateRectRgn(paint->right_pane ? l->split_position + gfSplitBarWidth() - 1 : 0, 0,
                              l->split_position && !paint->right_pane ? l->split_position : l->client_width,
                              wy(detail->bottom));
    if (paint->update_region) CombineRgn(area, area, paint->update_region, RGN_AND);
    SelectClipRgn(paint->dc, area);
    DeleteObject(area);
  }
  int32_t header_height = gfBandListHeight(control, paint->target, control->header_band);
  /* on paper, in preview and inside a parent a grid closes its left side and its top */
  bool own_border = target->paged || (control->flags_b & GF_FB_NESTED_CHILD);
  if (own_border) line(g, g.x0, wy(0), g.x0, rows_bottom);
  int32_t inset = target->grid_line_inset;
  for (int i = 0; i < t->column_count; i++) {
    GFObject* d = t->entries[i].object;
    int32_t w = gfGridObjectWidth(control, d);
    if (w <= 0) continue;
    int32_t x = window_x(g, gfGridObjectX(control, d) + w);
    line(g, x, wy(detail->top), x, rows_bottom);
    for (GFBand* b = control->header_band; b; b = b->next)
      if (header_line_between(g, i, b)) line(g, x, wy(b->top), x, wy(b->bottom + 1));
  }
  if (control->header_band) {
    line(g, g.x0, wy(header_height - 1), g.right, wy(header_height - 1));
    if (control->header_band->next || own_border) line(g, g.x0, wy(0), g.right, wy(0));
    for (GFBand* b = control->header_band->next; b; b = b->next)
      for (int i = 0; i < t->column_count; i++) {
        GFObject* d = t->entries[i].object;
        if (d->type == GF_OBJ_COMPUTE && b->level != 1) continue;   /* computes: the first band below only */
        int32_t x = gfGridObjectX(control, d), w = gfGridObjectWidth(control, d);
        int32_t left = window_x(g, x - inset), right = window_x(g, x + w);
        if (left < g.x0) left = g.x0;
        if (right > g.right) right = g.right;
        line(g, left, wy(b->top - 1), right, wy(b->top - 1));
      }
  }
  /* the row focus indicator goes over the lines, inside the detail band of this pane */
  GFWindowState* state = gfWindowState(control);
  int32_t current = table ? table->current_row : -1;
  if (state && state->row_focus_mode && (control->state & GF_ST_HAS_FOCUS) && target->shows_focus &&
      current >= 0 && current >= first && current <= last) {
    if (!twin) SelectClipRgn(paint->dc, pane ? pane : paint->update_region);
    gfDrawRowFocusIndicator(control, paint, current);
  }
  paint->band = saved_band;
  paint->clip_region = saved_clip;
  if (!twin) SelectClipRgn(paint->dc, saved_clip ? saved_clip : paint->update_region);
}
