/* paint.cpp - the paint pipeline: the bands of a Gridform painted in their fixed order, each
 * clipped to its band region and pane; the rows on display with their group header and
 * trailer bands and the summary; band fills; and the per-type dispatch of every visible
 * object through the painter table. Drawing tools come from the caches (paint_caches.cpp). */
#include "data/groups.h"
#include "expr/expr.h"
#include "view/graph.h"
#include "view/grid.h"
#include "view/paint.h"
#include "view/view.h"

/* ---- Painter table and seams ------------------------------------------------------------ */

GFObjectPainter gfObjectPainters[GF_OBJECT_TYPES];

void gfSetObjectPainter(int type, GFObjectPainter painter) {
  if (type >= 0 && type < GF_OBJECT_TYPES) gfObjectPainters[type] = painter;
}

static GFPrintPump print_pump;

void gfSetPrintPump(GFPrintPump pump) { print_pump = pump; }
GFPrintPump gfGetPrintPump(void) { return print_pump; }

int gfPaintCancelled(GFControl* control) {
  return (control->state & GF_ST_PRINTING) && print_pump ? print_pump(control) : 0;   /* a job runs */
}

/* ---- Paint context ---------------------------------------------------------------------- */

void gfPaintContextInit(GFPaintContext* paint, HDC dc, const GFOutputTarget* target) {
  *paint = GFPaintContext{};
  paint->target = target;
  paint->background_color = 0xFFFFFFFFu;
  paint->text_color = 0xFFFFFFFFu;
  paint->background_mode = -1;
  paint->dc = dc;
  paint->cursor_row = -1;
  paint->row = -1;
}

GFEvalContext gfPaintEval(GFControl* control, const GFPaintContext* paint) {
  return GFEvalContext{control, paint->row, control->table};
}

int32_t gfPaintInt(GFControl* control, const GFPaintContext* paint, GFAttrValue* attr) {
  if (!attr) return 0;
  GFEvalContext ctx = gfPaintEval(control, paint);
  return gfEvalIntAttr(&ctx, attr);
}

const WCHAR* gfPaintString(GFControl* control, const GFPaintContext* paint, GFAttrValue* attr) {
  if (!attr) return nullptr;
  GFEvalContext ctx = gfPaintEval(control, paint);
  return gfEvalStringAttr(&ctx, attr);
}

static bool twin_device(const GFControl* control) { return (control->flags_b & GF_FB_TWIN_DEVICE) != 0; }
static bool nested_child(const GFControl* control) { return (control->flags_b & GF_FB_NESTED_CHILD) != 0; }


int gfPaintTouches(GFControl* control, GFPaintContext* paint, const GFRect* rect) {
  if (twin_device(control) || !paint->update_region) return 1;
  RECT r = {rect->left, rect->top, rect->right, rect->bottom};
  return RectInRegion(paint->update_region, &r) ? 1 : 0;
}

int gfPaintRowSelected(GFControl* control, int32_t row) {
  GFRowExt* ext = gfRowExtOf(control, row);
  return ext && (ext->flags & GF_ROWEXT_SELECTED) ? 1 : 0;
}

/* ---- Band fills ------------------------------------------------------------------------- */

/* Paints the region now selected as clip (its bounding box, cut by the clip) in colour. */
static void paint_region(HDC dc, HRGN region, COLORREF color) {
  RECT box;
  if (!region || GetRgnBox(region, &box) == NULLREGION) return;
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATCOPY);
  SelectObject(dc, old);
  DeleteObject(brush);
}

void gfFillBandBackground(GFControl* control, GFPaintContext* paint, GFBand* band, int selected) {
  if (!paint->target->fills_bands) return;
  uint32_t color;
  if (selected) {
    color = GetSysColor(COLOR_HIGHLIGHT);
  } else {
    if (!band || !band->color) return;
    color = (uint32_t)gfPaintInt(control, paint, band->color);
    if (color & GF_CV_TRANSPARENT) return;
    color = gfResolveColor(color);
  }
  paint_region(paint->dc, paint->clip_region, color);
}

/* The pane edges of a row or group band: the right pane starts after the split bar, the left
 * pane ends at the split (the whole client width without a split). */
static void pane_edges(GFControl* control, GFPaintContext* paint, int32_t* left, int32_t* right) {
  GFLayout* l = gfLayoutOf(control);
  int32_t split = l->split_position;
  *left = paint->right_pane ? split + gfSplitBarWidth() - 1 : 0;
  *right = paint->right_pane || !split ? l->client_width : split;
}

void gfFillSummaryBackground(GFControl* control, GFPaintContext* paint) {
  if (!paint->target->fills_bands) return;
  GFBand* summary = control->summary_band;
  if (!summary || !summary->color) return;
  uint32_t color = (uint32_t)gfPaintInt(control, paint, summary->color);
  if (color & GF_CV_TRANSPARENT) return;
  int32_t left, right;
  pane_edges(control, paint, &left, &right);
  int32_t top = gfToWindowY(control, paint->band, paint->y_offset, 1);
  HRGN region = CreateRectRgn(left, top - 1, right, top + gfBandHeight(control, paint->target, summary) + 1);
  HBRUSH brush = CreateSolidBrush(gfResolveColor(color));
  HGDIOBJ old = SelectObject(paint->dc, brush);
  RECT box;
  GetRgnBox(region, &box);
  PatBlt(paint->dc, box.left, box.top, box.right - box.left, box.bottom - box.top, PATCOPY);
  SelectObject(paint->dc, old);
  DeleteObject(brush);
  DeleteObject(region);
}

/* ---- Object dispatch -------------------------------------------------------------------- */

void gfDispatchObjects(GFControl* control, GFPaintContext* paint, GFObject* first, int row_band) {
  for (GFObject* o = first; o; o = o->next) {
    if (row_band && (o->flags & GF_OF_REPEATS) && !(control->flags_a & GF_FA_QUERYMODE)) continue;
    if ((o->flags & GF_OF_HIDESNAKED) && control->page_column > 1) continue;   /* first n-up column only */
    if (!gfObjectVisible(control, o, paint->row)) continue;
    if (gfPaintCancelled(control)) return;
    if (o->type < 0 || o->type >= GF_OBJECT_TYPES) continue;
    if (GFObjectPainter painter = gfObjectPainters[o->type]) painter(control, paint, o);
  }
}

void gfPaintBandObjects(GFControl* control, GFPaintContext* paint, GFBand* band) {
  GFLayout* l = gfLayoutOf(control);
  int32_t dy = l->page_origin_y - l->page_top_offset;
  GFRect rect = {band->left, band->top + dy, band->right, band->bottom + dy};
  if (control->processing != GF_STYLE_CROSSTAB && !gfPaintTouches(control, paint, &rect)) return;
  if (band->color) gfFillBandBackground(control, paint, band, 0);
  if (!band->first) return;
  gfSlideResetBand(control, band, 1);
  gfDispatchObjects(control, paint, band->first, 0);
  gfSlideResetBand(control, band, 0);
}

void gfPaintRowObjects(GFControl* control, GFPaintContext* paint, int32_t row, GFObject* first) {
  paint->row = row;
  if (!first) return;
  GFBand* band = first->band;
  gfSlideResetBand(control, band, 1);
  gfDispatchObjects(control, paint, first, 1);
  gfSlideResetBand(control, band, 0);
}

/* ---- Rows ------------------------------------------------------------------------------- */

/* What one row pass shares: the row region, the detail pane region and the limits. */
struct RowPass {
  GFControl* control;
  GFPaintContext* paint;
  HRGN row_region;                        /* reused for every row and group band */
  HRGN pane_region;                       /* the detail band's region of this pane; may be NULL */
  int32_t limit_y;                        /* bottom of the detail band on the screen */
  COLORREF detail_color;                  /* resolved detail band colour */
  int32_t left, right;                    /* pane edges */
};

/* Makes the row region {left, top, right, bottom} within the pane and selects it as clip. */
static void select_row_region(RowPass& pass, int32_t top, int32_t bottom) {
  GFPaintContext* paint = pass.paint;
  SetRectRgn(pass.row_region, pass.left, top, pass.right, bottom);
  if (pass.pane_region) CombineRgn(pass.row_region, pass.row_region, pass.pane_region, RGN_AND);
  paint->clip_region = pass.row_region;
  if (!twin_device(pass.control)) SelectClipRgn(paint->dc, pass.row_region);
}

/* A 1-pixel line across the pane at y in colour. */
static void separator_line(GFPaintContext* paint, int32_t right, int32_t y, COLORREF color) {
  HPEN pen = CreatePen(PS_SOLID, 0, color);
  HGDIOBJ old = SelectObject(paint->dc, pen);
  POINT pts[2] = {{0, y}, {right, y}};
  Polyline(paint->dc, pts, 2);
  SelectObject(paint->dc, old);
  DeleteObject(pen);
  paint->current_pen = nullptr;           /* the cached pen is no longer selected */
}

/* Paints one group header or trailer band B at layout y for row r; answers y below it. */
static int32_t paint_group_band(RowPass& pass, GFBand* b, int32_t y, int32_t row, bool header,
                                bool first_of_page) {
  GFControl* control = pass.control;
  GFPaintContext* paint = pass.paint;
  int32_t height = gfBandHeight(control, pass.paint->target, b);
  GFBand* detail = control->detail_band;
  int32_t top = gfToWindowY(control, detail, y, 1);
  int32_t bottom = gfToWindowY(control, detail, y + height, 1);
  GFRect test = {pass.left, header ? top - 2 : top, pass.right, bottom};
  if (gfPaintTouches(control, paint, &test)) {
    int32_t region_top = top;
    int32_t region_bottom = bottom;
    if (header) {
      region_bottom = bottom - 1;
      if (first_of_page && top < pass.limit_y) region_top = top - 2;
    } else {
      region_top = top == 0 ? 0 : top - 1;
    }
    select_row_region(pass, region_top, region_bottom);
    paint->y_offset = y;
    if (b->color) gfFillBandBackground(control, paint, b, 0);
    gfPaintRowObjects(control, paint, row, b->first);
    if (header && first_of_page) {
      COLORREF light = GetSysColor(COLOR_3DLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW);
      separator_line(paint, pass.right, top - 2,
                     pass.detail_color == light ? GetSysColor(COLOR_3DHIGHLIGHT) : light);
      separator_line(paint, pass.right, top - 1,
                     pass.detail_color == shadow ? GetSysColor(COLOR_3DDKSHADOW) : shadow);
    }
  }
  return y + height;
}

static GFGroup* group_at(GFControl* control, int index) {
  for (GFGroup* g = control->groups; g; g = g->next)
    if (g->index == index) return g;
  return nullptr;
}

void gfDrawRowFocusIndicator(GFControl* control, GFPaintContext* paint, int32_t row) {
  GFWindowState* state = gfWindowState(control);
  if (!state || !state->row_focus_mode || !paint->target->shows_focus) return;
  GFRect r;
  if (!gfRowRect(control, &r, row)) return;
  if (state->row_focus_bitmap) {
    int32_t dx = (int16_t)LOWORD(state->row_focus_offset), dy = (int16_t)HIWORD(state->row_focus_offset);
    GFRect at = {r.left + dx - gfLayoutOf(control)->left_pane_position, r.top + dy, 0, 0};
    at.right = at.left + state->row_focus_width;
    at.bottom = at.top + state->row_focus_height;
    if (!gfPaintTouches(control, paint, &at)) return;
    HDC memory = CreateCompatibleDC(paint->dc);
    HGDIOBJ old = SelectObject(memory, state->row_focus_bitmap);
    BitBlt(paint->dc, at.left, at.top, state->row_focus_width, state->row_focus_height, memory, 0, 0,
           SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
    return;
  }
  if (!(control->state & GF_ST_HAS_FOCUS) || !gfPaintTouches(control, paint, &r)) return;
  RECT focus = {r.left, r.top - 1, r.right, r.bottom};
  gfDrawFocusRect(control, paint->target, paint->dc, &focus);
}

void gfPaintRows(GFControl* control, GFPaintContext* paint) {
  GFTable* t = control->table;
  GFBand* detail = control->detail_band;
  int32_t n = gfRowCount(control);
  if (!t || !detail || n == 0) return;
  int32_t first = t->first_row_on_display, last = t->last_row_on_display;
  if (first < 0 || last < 0) return;
  int32_t end = last < n - 1 ? last : n - 1;
  if (end < 0) end = 0;
  GFLayout* l = gfLayoutOf(control);
  const GFOutputTarget* target = paint->target;
  bool printing = target->device_pixels, previewing = target->sheet;

  paint->band = detail;
  RowPass pass{control, paint, nullptr, detail->regions[paint->right_pane ? 1 : 0], 0, 0, 0, 0};
  if (!previewing) {
    int32_t dy = l->page_origin_y - l->page_top_offset;
    GFRect rect = {detail->left, detail->top + dy, detail->right, detail->bottom + dy};
    if (!gfPaintTouches(control, paint, &rect)) return;
    pass.limit_y = rect.bottom;
  }
  pass.row_region = CreateRectRgn(0, 0, 0, 0);
  uint32_t detail_value = detail->color ? (uint32_t)gfPaintInt(control, paint, detail->color) : 0;
  if (!detail->color || (detail_value & GF_CV_TRANSPARENT)) detail_value = (uint32_t)control->background_color;
  pass.detail_color = gfResolveColor(detail_value);
  pane_edges(control, paint, &pass.left, &pass.right);

  /* One row more: the partly visible row below the last one on display. */
  if (end < n - 1) {
    int32_t next = end + 1;
    if (gfLayoutAbsolutePageOfRow(control, next) == gfLayoutAbsolutePageOfRow(control, end) ||
        (!previewing && !printing && !(control->state & GF_ST_PIXEL_SCROLL) &&
         gfRowTop(control, next, nullptr) < l->client_height + l->first_row_position))
      end = next;
  }

  /* Rows painted per step: a detail band showing several rows (rows_per_detail, a label
   * sheet of replicas) shows row r + k in its objects of row_in_detail k, so one step paints
   * a whole line of rows, starting at the line's first row. */
  const int32_t across = control->rows_per_detail > 1 ? control->rows_per_detail : 1;
  first -= first % across;
  int32_t y = 0, r = first, previous_page = 0;
  bool rows_owned = !nested_child(control) && !(control->flags_b & GF_FB_HAS_REPORT);
  for (; r <= end; r += across) {
    if (printing && gfPaintCancelled(control)) break;
    paint->row = r;
    if (control->sparse_count > 0) gfSuppressRepeatCompare(control, r);
    int32_t page = gfLayoutAbsolutePageOfRow(control, r);
    bool new_page = !previewing && !printing && r != first && page != previous_page;
    previous_page = page;
    GFRowExt* ext = gfRowExtOf(control, r);
    int32_t row_y = ext ? ext->y : 0;

    /* group headers */
    const GFBreakEntry* brk = gfRowBreakOf(control, r);
    if (r == first || new_page) {
      y = row_y - gfGroupBandsHeight(control, paint->target, 0, 1);
      bool first_band = true;
      for (GFGroup* g = control->groups; g; g = g->next) {
        y = paint_group_band(pass, &g->header, y, r, true, new_page && first_band);
        first_band = false;
        if (gfPaintCancelled(control)) break;
      }
    } else if (brk && brk->groups.header_first >= 0) {
      y = brk->header_y;
      for (int i = brk->groups.header_first; i < control->group_count; i++)
        if (GFGroup* g = group_at(control, i)) y = paint_group_band(pass, &g->header, y, r, true, false);
    }

    /* detail */
    GFRect rect;
    if (gfRowRect(control, &rect, r) && rect.bottom > rect.top && gfPaintTouches(control, paint, &rect) &&
        !gfPaintCancelled(control)) {
      if (paint->right_pane) rect.left = l->split_position + gfSplitBarWidth() - 1;
      else if (!printing && l->split_position) rect.right = l->split_position;
      int32_t saved_left = pass.left, saved_right = pass.right;
      pass.left = rect.left, pass.right = rect.right;
      select_row_region(pass, rect.top == 0 ? 0 : rect.top - 1, rect.bottom);
      pass.left = saved_left, pass.right = saved_right;
      paint->y_offset = row_y;
      paint->row = r;
      if (rows_owned && !printing && across == 1)
        gfFillBandBackground(control, paint, detail, gfPaintRowSelected(control, r));
      gfPaintRowObjects(control, paint, r, detail->first);
      paint->clip_region = nullptr;
      /* over grid lines the focus rectangle is drawn after them (gfGridPaint) */
      GFWindowState* state = gfWindowState(control);
      bool after_lines = state && state->row_focus_mode == 1 && gfGridLinesShown(control, target);
      if (rows_owned && r == paint->cursor_row && !after_lines) gfDrawRowFocusIndicator(control, paint, r);
    }

    /* group trailers, innermost first */
    if (brk && brk->groups.trailer_first >= 0 && !gfPaintCancelled(control)) {
      y = brk->trailer_y;
      for (int i = control->group_count - 1; i >= brk->groups.trailer_first; i--)
        if (GFGroup* g = group_at(control, i)) y = paint_group_band(pass, &g->trailer, y, r, false, false);
    }
  }

  /* summary, after the pass that reached the last row */
  GFBand* summary = control->summary_band;
  if (r + across - 1 >= n && summary && summary->first && !gfPaintCancelled(control)) {
    if (!control->groups) {
      GFRowExt* ext = gfRowExtOf(control, n - 1);
      y = ext ? ext->y + ext->height : 0;
    }
    int32_t top = gfToWindowY(control, detail, y, 1);
    int32_t bottom = gfToWindowY(control, detail, y + gfBandHeight(control, paint->target, summary), 1);
    GFRect test = {pass.left, top, pass.right, bottom};
    if (gfPaintTouches(control, paint, &test)) {
      select_row_region(pass, top == 0 ? 0 : top - 1, bottom);
      paint->y_offset = y;
      if (!printing) gfFillSummaryBackground(control, paint);
      gfPaintRowObjects(control, paint, n - 1, summary->first);
    }
  }
  paint->clip_region = nullptr;
  if (!twin_device(control)) SelectClipRgn(paint->dc, nullptr);
  DeleteObject(pass.row_region);
  if (printing) return;
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (seam->cell_focus_draw && !twin_device(control)) {
    HRGN focus_clip = CreateRectRgn(pass.left, detail->top - 1, pass.right, detail->bottom + 1);
    SelectClipRgn(paint->dc, focus_clip);
    seam->cell_focus_draw(control, paint->dc, paint->target);
    SelectClipRgn(paint->dc, nullptr);
    DeleteObject(focus_clip);
  }
  if (pass.pane_region) {
    if (!twin_device(control)) SelectClipRgn(paint->dc, pass.pane_region);
    paint->clip_region = pass.pane_region;
  }
}

/* ---- Bands ------------------------------------------------------------------------------ */

/* Paints a fixed band with its objects evaluated for row, clipped to its pane region. */
static void paint_fixed_band(GFControl* control, GFPaintContext* paint, GFBand* band, int32_t row) {
  if (!band) return;
  paint->row = row;
  paint->band = band;
  paint->clip_region = band->regions[paint->right_pane ? 1 : 0];
  /* without band regions (a nested child) the paint's own update region stays the clip */
  if (!twin_device(control))
    SelectClipRgn(paint->dc, paint->clip_region ? paint->clip_region : paint->update_region);
  paint->y_offset = 0;
  gfPaintBandObjects(control, paint, band);
}

/* Whether the foreground band holds an object of the type. */
static bool foreground_holds(GFControl* control, int type) {
  for (GFObject* o = control->foreground_band ? control->foreground_band->first : nullptr; o; o = o->next)
    if (o->type == type) return true;
  return false;
}

int gfForegroundBusy(GFControl* control) {
  for (GFObject* o = control->foreground_band ? control->foreground_band->first : nullptr; o; o = o->next) {
    if (!(o->flags & GF_OF_SIZETODISPLAY)) continue;
    if (o->type == GF_OBJ_GRAPH && (gfGraphFlags(o) & GF_GRAPH_DRAWING)) return 1;
    if (o->type == GF_OBJ_OLE && (((GFOleObject*)o)->ole_flags & GF_OLEF_BUSY)) return 1;
  }
  return 0;
}

/* The largest item length of the table's columns: the size of the paint's text buffer. */
int32_t gfMaxItemLength(GFControl* control) {
  int32_t longest = 256;
  GFTable* t = control->table;
  for (int i = 1; t && i < t->column_count; i++)
    if (t->columns[i].length > longest) longest = t->columns[i].length;
  return longest;
}

GFPaintEnd::GFPaintEnd(GFControl* c, GFPaintContext* p)
    : control(c), paint(p), font(GetCurrentObject(p->dc, OBJ_FONT)), pen(GetCurrentObject(p->dc, OBJ_PEN)),
      brush(GetCurrentObject(p->dc, OBJ_BRUSH)),
      twin_font(p->twin_dc ? GetCurrentObject(p->twin_dc, OBJ_FONT) : nullptr) {}

GFPaintEnd::~GFPaintEnd() {
  if (twin_font) SelectObject(paint->twin_dc, twin_font);
  if (paint->text_buffer) vm_mem_free(control->heap, paint->text_buffer);
  paint->text_buffer = nullptr;
  SelectObject(paint->dc, font);
  SelectObject(paint->dc, pen);
  SelectObject(paint->dc, brush);
  paint->current_font = nullptr, paint->current_pen = nullptr, paint->current_brush = nullptr;
  gfPaintCachesSweep(control, nullptr);
}

/* The preview's sheet: every band's rectangle and regions placed on the page, then the
 * sheet, its margin box and rulers drawn under the bands. */
static void preview_page(GFControl* control, GFPaintContext* paint) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (seam->preview_band_clip) {
    for (GFBand* b = control->header_band; b; b = b->next) seam->preview_band_clip(control, GF_PREVIEW_HEADER, b);
    seam->preview_band_clip(control, GF_PREVIEW_FOOTER, control->footer_band);
    seam->preview_band_clip(control, GF_PREVIEW_DETAIL, control->detail_band);
    seam->preview_band_clip(control, GF_PREVIEW_FOREGROUND, control->foreground_band);
    seam->preview_band_clip(control, GF_PREVIEW_BACKGROUND, control->background_band);
  }
  /* the sheet and rulers lie under every page of it: drawn with its first page only */
  if (seam->preview_rulers && control->page_column <= 1) seam->preview_rulers(control, paint);
}

void gfPaintBands(GFControl* control, GFPaintContext* paint) {
  GFPaintCaches* caches = gfPaintCachesOf(control);
  caches->paint_serial++;
  GFTable* t = control->table;
  paint->cursor_row = t ? t->current_row : -1;
  bool own_regions = !paint->target->sheet && !nested_child(control);
  if (!gfPaintCancelled(control) &&
      !(control->processing == GF_STYLE_CROSSTAB && gfRowCount(control) == 0 &&
        !foreground_holds(control, GF_OBJ_CROSSTAB)) &&
      !(!nested_child(control) && gfForegroundBusy(control))) {   /* a nested child paints on */
    GFPaintEnd end(control, paint);
    if (own_regions) gfBuildBandRegions(control);
    if (paint->paint) paint->update = paint->paint->rcPaint;
    int32_t length = gfMaxItemLength(control);
    paint->text_buffer = (WCHAR*)vm_mem_alloc(control->heap, sizeof(WCHAR) * (size_t)(length + 1), control->group);
    if (!paint->text_buffer) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    paint->text_buffer[0] = 0;
    paint->text_buffer_size = length + 1;
    int32_t first = t ? t->first_row_on_display : -1, last = t ? t->last_row_on_display : -1;
    if (paint->target->sheet && !nested_child(control)) preview_page(control, paint);
    paint_fixed_band(control, paint, control->background_band, last);
    for (GFBand* b = control->header_band; b && !gfPaintCancelled(control); b = b->next)
      paint_fixed_band(control, paint, b, first);
    if (!gfPaintCancelled(control)) gfPaintRows(control, paint);
    if (!gfPaintCancelled(control)) paint_fixed_band(control, paint, control->footer_band, last);
    if (!gfPaintCancelled(control)) gfGridPaint(control, paint);   /* grid styles with a table */
    if (!gfPaintCancelled(control)) paint_fixed_band(control, paint, control->foreground_band, last);
    paint->clip_region = nullptr;
    if (!twin_device(control)) SelectClipRgn(paint->dc, paint->update_region);
    if (own_regions) gfFreeBandRegions(control);
  }
  gfRestartAnimationTimers(control);
}
