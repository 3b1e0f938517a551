/* print_bands.cpp - one page of a Gridform on paper: the fixed bands in their order, the
 * rows of the page with their group headers (all of them again above the page's first
 * row), group trailers and the summary, the grid lines of the grid styles, and every
 * visible object handed to the painter of its type. No band fills, selection or row focus
 * reach the paper. */
#include "data/groups.h"
#include "print/print_internal.h"
#include "view/grid.h"

/* ---- Objects ---------------------------------------------------------------------------- */

void gfPrintBandObjects(GFControl* control, GFPaintContext* paint, GFBand* band) {
  GFLayout* l = gfLayoutOf(control);
  int32_t dy = l->page_origin_y - l->page_top_offset;
  GFRect rect = {band->left, band->top + dy, band->right, band->bottom + dy};
  if (control->processing != GF_STYLE_CROSSTAB && !gfPaintTouches(control, paint, &rect)) return;
  if (!band->first) return;
  gfDispatchObjects(control, paint, band->first, 0);
  gfSlideResetBand(control, band, 0);
}

void gfPrintRowObjects(GFControl* control, GFPaintContext* paint, int32_t row, GFObject* first) {
  paint->row = row;
  if (!first) return;
  gfSlideResetBand(control, first->band, 1);
  gfDispatchObjects(control, paint, first, 1);
  gfSlideResetBand(control, first->band, 0);
}

/* ---- Rows ------------------------------------------------------------------------------- */

/* What the rows of one page share: the region each row or group band is clipped to and
 * the detail band's region it is cut from. */
struct PrintRows {
  GFControl* control;
  GFPaintContext* paint;
  HRGN region;                            /* the band region of the row or band printed */
  HRGN pane;                              /* the detail band's (left) region; may be NULL */
};

/* Clips to {left, top, right, bottom} within the detail region and prints the objects from
 * first on for row, their y measured from layout y. */
static void print_strip(PrintRows& pass, GFRect strip, int32_t y, int32_t row, GFObject* first) {
  GFControl* control = pass.control;
  GFPaintContext* paint = pass.paint;
  if (strip.bottom <= strip.top || !gfPaintTouches(control, paint, &strip)) return;
  SetRectRgn(pass.region, strip.left, strip.top, strip.right, strip.bottom);
  if (pass.pane) CombineRgn(pass.region, pass.region, pass.pane, RGN_AND);
  paint->clip_region = pass.region;
  SelectClipRgn(paint->dc, pass.region);
  paint->y_offset = y;
  gfPrintRowObjects(control, paint, row, first);
}

/* Prints group band b (a header or trailer) at layout y for row; answers the y below it. */
static int32_t print_group_band(PrintRows& pass, GFBand* b, int32_t y, int32_t row) {
  GFControl* control = pass.control;
  GFBand* detail = control->detail_band;
  int32_t height = gfBandHeight(control, pass.paint->target, b);
  GFRect strip = {0, gfToWindowY(control, detail, y, 1), gfLayoutOf(control)->client_width,
                  gfToWindowY(control, detail, y + height, 1)};
  print_strip(pass, strip, y, row, b->first);
  return y + height;
}

/* The group headers above row: on the page's first row every group's header again (the
 * headers repeat on each page, also in the middle of a group), else those of the groups
 * that start at the row. */
static void print_headers(PrintRows& pass, int32_t row, bool first_on_page) {
  GFControl* control = pass.control;
  const GFBreakEntry* brk = gfRowBreakOf(control, row);
  int from = first_on_page ? 0 : brk ? brk->groups.header_first : -1;
  if (from < 0) return;
  int32_t y;
  if (first_on_page) {
    GFRowExt* ext = gfRowExtOf(control, row);
    y = (ext ? ext->y : 0) - gfGroupBandsHeight(control, pass.paint->target, 0, 1);
  } else {
    y = brk->header_y;
  }
  for (int i = from; i < control->group_count && !gfPaintCancelled(control); i++)
    if (GFGroup* g = gfFindGroupByLevel(control->groups, i + 1)) y = print_group_band(pass, &g->header, y, row);
}

/* The trailers of the groups that end at row, innermost first. */
static void print_trailers(PrintRows& pass, int32_t row) {
  GFControl* control = pass.control;
  const GFBreakEntry* brk = gfRowBreakOf(control, row);
  if (!brk || brk->groups.trailer_first < 0) return;
  int32_t y = brk->trailer_y;
  for (int i = control->group_count - 1; i >= brk->groups.trailer_first && !gfPaintCancelled(control); i--)
    if (GFGroup* g = gfFindGroupByLevel(control->groups, i + 1)) y = print_group_band(pass, &g->trailer, y, row);
}

/* Layout y below the rows and trailers up to row (the summary's top). */
static int32_t rows_bottom(GFControl* control, const GFOutputTarget* target, int32_t row) {
  if (control->groups) {
    const GFBreakEntry* brk = gfRowBreakOf(control, row);
    if (brk && brk->groups.trailer_first >= 0)
      return brk->trailer_y + gfGroupBandsHeight(control, target, brk->groups.trailer_first, 0);
  }
  GFRowExt* ext = gfRowExtOf(control, row);
  return ext ? ext->y + ext->height : 0;
}

void gfPrintRows(GFControl* control, GFPaintContext* paint) {
  GFTable* t = control->table;
  GFBand* detail = control->detail_band;
  int32_t n = gfRowCount(control);
  if (!t || !detail || n == 0 || t->first_row_on_display < 0 || t->last_row_on_display < 0) return;
  int32_t first = t->first_row_on_display;
  int32_t end = t->last_row_on_display < n - 1 ? t->last_row_on_display : n - 1;
  GFLayout* l = gfLayoutOf(control);
  int32_t dy = l->page_origin_y - l->page_top_offset;
  GFRect area = {detail->left, detail->top + dy, detail->right, detail->bottom + dy};
  if (!gfPaintTouches(control, paint, &area)) return;
  /* rows sharing the last row's display line print with it */
  GFRowExt* last_ext = gfRowExtOf(control, end);
  GFRowExt* next_ext = end + 1 < n ? gfRowExtOf(control, end + 1) : nullptr;
  if (last_ext && next_ext && next_ext->y == last_ext->y) end++;

  paint->band = detail;
  PrintRows pass{control, paint, CreateRectRgn(0, 0, 0, 0), detail->regions[0]};
  /* a detail band showing several rows (rows_per_detail, a label sheet) prints a line of
     rows a step, from the line's first row */
  const int32_t step = control->rows_per_detail > 1 ? control->rows_per_detail : 1;
  first -= first % step;
  int32_t r = first;
  for (; r <= end; r += step) {
    if (gfPaintCancelled(control)) break;
    paint->row = r;
    if (control->sparse_count > 0) gfSuppressRepeatCompare(control, r);
    print_headers(pass, r, r == first);
    GFRect rect;
    GFRowExt* ext = gfRowExtOf(control, r);
    if (gfRowRect(control, &rect, r) && !gfPaintCancelled(control)) {
      rect.top = rect.top == 0 ? 0 : rect.top - 1;
      print_strip(pass, rect, ext ? ext->y : 0, r, detail->first);
    }
    print_trailers(pass, r);
  }
  /* the summary after the last row of the buffer, when it lies on this page */
  GFBand* summary = control->summary_band;
  if (r + step - 1 >= n && summary && summary->first && !gfPaintCancelled(control)) {
    int32_t y = rows_bottom(control, paint->target, n - 1);
    GFRect strip = {0, gfToWindowY(control, detail, y, 1), l->client_width,
                    gfToWindowY(control, detail, y + gfBandHeight(control, paint->target, summary), 1)};
    if (strip.top > 0) strip.top--;
    print_strip(pass, strip, y, n - 1, summary->first);
  }
  paint->clip_region = nullptr;
  SelectClipRgn(paint->dc, nullptr);
  DeleteObject(pass.region);
}

/* ---- Grid lines ------------------------------------------------------------------------- */

int32_t gfGridColumnX(GFControl* control, int column) {
  GFGridColumnTable* t = control->grid_columns;
  return t && column >= 0 && column < t->column_count ? gfGridObjectX(control, t->entries[column].object) : 0;
}

int16_t gfGridColumnWidth(GFControl* control, int column) {
  GFGridColumnTable* t = control->grid_columns;
  return t && column >= 0 && column < t->column_count ? gfGridObjectWidth(control, t->entries[column].object)
                                                      : (int16_t)0;
}

void gfPrinterLine(GFControl*, HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old = vm_pdc_select_object(dc, pen);
  POINT ends[2] = {{x1, y1}, {x2, y2}};
  vm_pdc_polyline(dc, ends, 2);
  vm_pdc_select_object(dc, old);
  DeleteObject(pen);
}

void gfPrintGridLines(GFControl* control, GFPaintContext* paint) {
  if (control->processing != GF_STYLE_GRID && control->processing != GF_STYLE_CROSSTAB) return;
  GFGridColumnTable* t = control->grid_columns;
  if (!t || t->column_count < 1 || !gfGridLinesShown(control, paint->target)) return;
  gfGridPaint(control, paint);            /* black lines of one pixel on paper */
}

/* ---- The page --------------------------------------------------------------------------- */

/* Prints a fixed band with its objects evaluated for row, clipped to its left-pane region
 * (the page's own region without band regions). */
static void print_fixed_band(GFControl* control, GFPaintContext* paint, GFBand* band, int32_t row) {
  if (!band) return;
  paint->row = row;
  paint->band = band;
  paint->clip_region = band->regions[0];
  SelectClipRgn(paint->dc, paint->clip_region ? paint->clip_region : paint->update_region);
  paint->y_offset = 0;
  gfPrintBandObjects(control, paint, band);
}

void gfPrintBands(GFControl* control, GFPaintContext* paint) {
  bool nested = (control->flags_b & GF_FB_NESTED_CHILD) != 0;
  bool own_regions = !paint->target->sheet && !nested;
  if (!gfPaintCancelled(control) && !gfForegroundBusy(control)) {
    gfPaintCachesOf(control)->paint_serial++;
    paint->cursor_row = -1;               /* no row focus on paper */
    GFPaintEnd end(control, paint);
    if (own_regions) gfBuildBandRegions(control);
    int32_t length = gfMaxItemLength(control);
    paint->text_buffer = (WCHAR*)vm_mem_alloc(control->heap, sizeof(WCHAR) * (size_t)(length + 1), control->group);
    if (!paint->text_buffer) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    paint->text_buffer[0] = 0;
    paint->text_buffer_size = length + 1;
    GFTable* t = control->table;
    int32_t first = t ? t->first_row_on_display : -1, last = t ? t->last_row_on_display : -1;
    print_fixed_band(control, paint, control->background_band, last);
    for (GFBand* b = control->header_band; b && !gfPaintCancelled(control); b = b->next)
      print_fixed_band(control, paint, b, first);
    if (!gfPaintCancelled(control)) gfPrintRows(control, paint);
    if (!gfPaintCancelled(control)) print_fixed_band(control, paint, control->footer_band, last);
    if (!gfPaintCancelled(control)) gfPrintGridLines(control, paint);
    if (!gfPaintCancelled(control)) print_fixed_band(control, paint, control->foreground_band, last);
    paint->clip_region = nullptr;
    SelectClipRgn(paint->dc, nullptr);
    if (own_regions) gfFreeBandRegions(control);
  }
  gfRestartAnimationTimers(control);
}
