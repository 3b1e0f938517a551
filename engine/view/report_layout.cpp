/* report_layout.cpp - where nested reports appear: the hidden window of a child, the
 * instances the parent's row layout makes for the rows in which a report's band occurs,
 * the height of an instance from the child's own layout, the rectangle and clip of a
 * child inside its parent row or band on screen, and the painter that paints the child of
 * the row there with the same pipeline as any Gridform. */
#include "data/reports.h"
#include "expr/expr.h"
#include "syntax/syntax.h"
#include "view/paint.h"
#include "view/report_layout.h"

/* ---- The child's window ---------------------------------------------------------------- */

/* The window of a nested report instance: a hidden pop-up with a border. */
static const DWORD GF_NESTED_WINDOW_STYLE = WS_POPUP | WS_BORDER | GF_WS_NESTED;

static int open_child(GFControl* child) {
  gfAttachControl(child, nullptr);
  HWND window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", GF_NESTED_WINDOW_STYLE, 0, 0, 0, 0,
                               nullptr, nullptr, gfLibrary.module, child);
  return window ? 0 : 1;                  /* a failed creation frees nothing it was handed */
}

/* Destroying the window frees the child; a child that never got one is freed here. */
static void close_child(GFControl* child) {
  GFWindowState* state = gfWindowState(child);
  if (state && state->window && IsWindow(state->window)) {
    DestroyWindow(state->window);
    return;
  }
  gfDetachControl(child);
  gfFreeControl(child);
}

void gfInstallReportSeams(void) {
  static const GFNestedWindowSeam seam = {open_child, close_child, gfNestedSyncToParent};
  gfSetNestedWindowSeam(&seam);
}

/* ---- Heights -------------------------------------------------------------------------- */

static GFReportObject* as_report(GFObject* object) {
  return object && object->type == GF_OBJ_REPORT ? (GFReportObject*)object : nullptr;
}

static bool on_paper(const GFControl* control) { return gfTargetOf(control)->device_pixels != 0; }

/* The preview shows pages at the screen's resolution and zoom, its rows laid out as the
 * printer lays them out (in the printer's pixels, then scaled). */
static bool in_preview(const GFControl* control) { return gfTargetOf(control)->sheet != 0; }

/* Whether the control's nested reports are measured in the printer's pixels: on paper and
 * in the preview, whose pages are the printer's. */
static bool paper_measure(const GFControl* control) { return on_paper(control) || in_preview(control); }

/* Printer pixels of a previewed control to the preview's pixels, and back (v unchanged
 * without a resolution: nothing divides by 0). */
static int64_t preview_scale(const GFControl* c, int64_t v, bool back) {
  int64_t num = (int64_t)c->screen_yres * (c->preview_zoom > 0 ? c->preview_zoom : 100);
  int64_t den = (int64_t)gfOutputYres(c) * 100;
  if (!in_preview(c) || num <= 0 || den <= 0) return v;
  return back ? (v * den + num - 1) / num : v * num / den;
}

/* The device a child lays out and paints for: 2 paper, 1 the preview, 0 the screen. */
static int device_of(const GFControl* c) { return on_paper(c) ? 2 : in_preview(c) ? 1 : 0; }

/* A child prints while its parent prints, at the parent's printer resolution, and shows in
 * the parent's preview at its zoom; it measures a preview's rows as the printer does
 * (measure). Switching lets go of the fonts, pens, brushes and pictures the child made for
 * the other device; its instances' heights are measured again (GF_NI_PAPER tells for
 * which). */
static void gfNestedCopyPrintState(GFControl* parent, GFControl* child, bool measure) {
  int device = device_of(parent);
  if (device == 1 && measure) device = 2;
  int16_t xres = gfOutputXres(parent), yres = gfOutputYres(parent);
  if (device == device_of(child) && child->zoom == parent->zoom &&
      (device == 0 || (gfOutputXres(child) == xres && gfOutputYres(child) == yres &&
                       (device == 2 || child->preview_zoom == parent->preview_zoom))))
    return;
  child->zoom = parent->zoom;             /* a child made after a zoom takes it here */
  GFNestedContext* ctx = gfNestedContextOf(child);
  if (!ctx) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  static const GFTargetKind kinds[] = {GF_TARGET_SCREEN, GF_TARGET_PREVIEW, GF_TARGET_PAPER};
  child->state &= ~GF_ST_PREVIEW;         /* the child shows only on its parent's page */
  child->printer_xres = xres;
  child->printer_yres = yres;
  ctx->device_output = gfWindowOutputAs(child, kinds[device]);
  child->output = device == 0 ? nullptr : &ctx->device_output;
  child->preview_zoom = parent->preview_zoom;
  gfFreeGdiCaches(child, 1);
  gfReleaseObjectResources(child);
}

/* The page body that pages a top control's rows and every report nested in it, in printer
 * pixels: the top's detail area on paper, the preview's page body in the preview. */
static int32_t page_body(GFControl* control) {
  GFNestedContext* ctx = control->nested;
  GFControl* top = (control->flags_b & GF_FB_NESTED_CHILD) && ctx && ctx->top ? ctx->top : control;
  GFLayout* l = gfLayoutOf(top);
  return on_paper(top) ? l->detail_area_height : in_preview(top) ? l->printer_page_height : 0;
}

/* On paper and in the preview, where the rows of a child bound to a row of its parent begin
 * within the top control's page: the top pages its rows by the page's body from layout y 0,
 * a paged child's rows begin at the phase its instance was measured for, and a child longer
 * than what is left of the page goes on over the next pages. -1 when the child is not paged
 * (on the screen, outside the detail band, under a child that is not paged). The header
 * height is in printer pixels. */
static int32_t paper_phase(GFControl* parent, GFObject* object, int32_t head, int32_t row) {
  if (!paper_measure(parent) || object->band != parent->detail_band) return -1;
  int64_t start = 0;                      /* the top page's y of the parent's layout y 0 */
  if (parent->flags_b & GF_FB_NESTED_CHILD) {
    GFNestedContext* ctx = parent->nested;
    if (!ctx || !ctx->bound || ctx->bound->top_state < 0) return -1;
    start = ctx->bound->top_state;
  }
  int32_t body = page_body(parent);
  GFRowExt* ext = gfRowExtOf(parent, row);
  if (body <= 0 || !ext) return -1;
  /* a previewed row's y is scaled (the layout pass runs in printer pixels) */
  int64_t y = start + preview_scale(parent, (int64_t)ext->y + gfObjectY(parent, object, row), true) + head;
  int64_t phase = y % body;
  return (int32_t)(phase < 0 ? phase + body : phase);
}

/* The child's header bands in printer pixels, also while it shows in the preview. */
static int32_t paper_head(GFControl* child) {
  GFOutput as_paper = gfWindowOutputAs(child, GF_TARGET_PAPER);
  GFOutputScope paper(child, in_preview(child) ? &as_paper : child->output);
  return gfBandListHeight(child, gfTargetOf(child), child->header_band);
}

/* The header bands that the paged reports around the child show again at the top of each
 * further page, above its own, in printer pixels. */
static int32_t heads_above(GFControl* child) {
  int64_t sum = 0;
  for (GFControl* p = child->nested ? child->nested->parent : nullptr;
       p && (p->flags_b & GF_FB_NESTED_CHILD) && p->nested && p->nested->bound && p->nested->bound->top_state >= 0;
       p = p->nested->parent)
    sum += paper_head(p);
  return sum > GF_COORD_LIMIT ? GF_COORD_LIMIT : (int32_t)sum;
}

/* Lays out the bound child's rows: all on one page, or on paper (phase >= 0) paged by the
 * parent's page body from that y within the first page, so that no row of the child is
 * cut by a page's edge. */
static void layout_child_rows(GFControl* child, HDC dc, int32_t phase, int32_t body) {
  GFLayout* l = gfLayoutOf(child);
  uint32_t saved = l->flags;
  int32_t area = l->detail_area_height, preview_page = l->printer_page_height;
  if (phase >= 0) {
    l->flags &= ~GF_LF_UNLIMITED_PAGE;
    l->detail_area_height = l->printer_page_height = body;   /* the preview pages by the latter */
    l->page_phase = phase;
    l->page_head = heads_above(child) + paper_head(child);   /* shown again on each page */
  } else {
    l->flags |= GF_LF_UNLIMITED_PAGE;     /* the whole child: no page breaks inside a row */
  }
  gfLayoutRows(child, dc);
  l->flags = saved;
  l->detail_area_height = area;
  l->printer_page_height = preview_page;
  l->page_phase = l->page_head = 0;
}

/* The child's height for its bound rows: its header chain, the rows as its own layout
 * places them, summary and footer. A paged child may be many pages long: only what one page
 * shows of it is drawn, so its height is not held to the drawing coordinates. */
static int32_t child_height(GFControl* child, HDC dc, int32_t phase, int32_t body) {
  GFLayout* l = gfLayoutOf(child);
  const GFOutputTarget* target = gfTargetOf(child);   /* the child's own output */
  layout_child_rows(child, dc, phase, body);
  gfNestedLayoutRows(child, dc);          /* the child's own nested reports, one level down */
  int64_t h = (int64_t)gfBandListHeight(child, target, child->header_band) + l->total_height +
              gfBandHeight(child, target, child->summary_band) + gfBandHeight(child, target, child->footer_band);
  int64_t limit = phase >= 0 ? INT32_MAX / 2 : GF_COORD_LIMIT;
  return h > limit ? (int32_t)limit : (int32_t)h;
}

int32_t gfNestedInstanceHeight(GFControl* parent, GFObject* object, int32_t row, HDC dc) {
  GFReportObject* report = as_report(object);
  if (!report || report->report_id < 1) return 0;
  int band = gfNestedBandCode(parent, object);
  GFNestedInstance* inst = gfNestedInstanceAt(parent, report->report_id - 1, row, band);
  uint16_t paper = paper_measure(parent) ? GF_NI_PAPER : 0;
  /* a preview's paint keeps the phase its layout pass measured (the rows' y are scaled) */
  if (inst && inst->child && !(inst->flags & GF_NI_RELAYOUT) && (inst->flags & GF_NI_PAPER) == paper &&
      (!paper || in_preview(parent) || inst->top_state == paper_phase(parent, object, paper_head(inst->child), row)))
    return inst->height;
  if (!inst || !inst->child) {
    if (!gfCreateNestedInstance(parent, report, row, 1)) return -1;
    inst = gfNestedInstanceAt(parent, report->report_id - 1, row, band);
  }
  GFControl* child = gfBindNested(parent, report->report_id - 1, row, band);
  if (!child || !inst) return 0;
  gfNestedCopyPrintState(parent, child, true);
  int32_t phase = paper_phase(parent, object, paper_head(child), row);
  inst->top_state = phase;                /* the child's own nested reports page from it */
  int32_t height = child_height(child, dc, phase, page_body(parent));
  inst->x = gfObjectX(parent, object);
  inst->y = gfObjectY(parent, object, row);
  inst->print_y = inst->y;
  inst->height = height;
  inst->parent_row = row;
  inst->flags = (uint16_t)((inst->flags & ~(GF_NI_RELAYOUT | GF_NI_PAPER)) | paper);
  child->nested->height = height;
  gfUnbindNested(child);
  /* the child measured anew may be wider or narrower: the top counts its extent again */
  if (GFNestedContext* top = gfNestedTopContext(parent)) top->flags |= GF_NC_WIDTH_PENDING;
  return height;
}

/* Binds the child of every instance of a report, in every parent row that has one, and
 * hands it to apply with the instance, unbinding it after (also by an unwind). apply walks
 * the child's own reports there: their instances live in the rows it holds only while it is
 * bound. */
template <typename Apply>
static void for_each_instance(GFControl* parent, GFObject* object, Apply apply) {
  GFReportObject* report = as_report(object);
  if (!report || report->report_id < 1 || !parent->table) return;
  int band = gfNestedBandCode(parent, object);
  for (int32_t row = 0; row < gfRowCount(parent); row++) {
    GFNestedInstance* inst = gfNestedInstanceAt(parent, report->report_id - 1, row, band);
    if (!inst || !inst->child) continue;
    GFControl* child = gfBindNested(parent, report->report_id - 1, row, band);
    if (!child) continue;
    struct Unbind {
      GFControl* child;
      ~Unbind() { gfUnbindNested(child); }
    } unbind{child};
    apply(child, inst);
  }
}

/* ---- Widest extent ----------------------------------------------------------------------- */

/* The extent of a control's own objects, counted anew; a grid's columns and a child that
 * its report's grid width placed keep the extent their placing gave. */
static void own_extent(GFControl* control) {
  if (control->grid_columns || (control->nested && (control->nested->flags & GF_NC_BORDER_WIDTH))) return;
  gfComputeMaxExtent(control);
}

struct ExtentPass {
  int64_t widest;                         /* pixels of the control */
};

/* A candidate for every instance of a detail-band report: the report's x in its row (slid
 * left when it slides) and the child's own widest extent beside it, the child measured for
 * the parent's device with its rows for that row bound. Graph and ole children fill their
 * report and add nothing. */
static int report_extent(GFControl* control, GFObject* object, void* data) {
  if (object->band != control->detail_band) return 0;
  ExtentPass* pass = (ExtentPass*)data;
  for_each_instance(control, object, [&](GFControl* child, GFNestedInstance* inst) {
    if (child->processing == GF_STYLE_GRAPH || child->processing == GF_STYLE_OLE) return;
    gfNestedCopyPrintState(control, child, false);
    int32_t x = gfObjectXSlid(control, object, nullptr, inst->parent_row);
    if (child->flags_b & GF_FB_HAS_REPORT) gfDetailMaxRight(child);
    else own_extent(child);
    int64_t right = (int64_t)x + gfUnitsToPixelsX(child, gfTargetOf(child), child->widest_extent);
    if (right > pass->widest) pass->widest = right;
  });
  return 0;
}

void gfDetailMaxRight(GFControl* control) {
  if (!(control->flags_b & GF_FB_HAS_REPORT) || !control->table || !control->detail_band) return;
  if (control->nested) control->nested->flags &= (uint16_t)~GF_NC_WIDTH_PENDING;
  own_extent(control);
  ExtentPass pass{0};
  gfForEachObject(control, &pass, report_extent, GF_OBJ_REPORT);
  if (pass.widest <= 0) return;
  int32_t units = gfPixelsToUnitsX(control, gfTargetOf(control), pass.widest > GF_COORD_LIMIT ? GF_COORD_LIMIT : (int32_t)pass.widest);
  if (units > control->widest_extent) control->widest_extent = units;
}

int gfDetailMaxRightPending(GFControl* control) {
  GFNestedContext* ctx = control->nested;
  if (!ctx || !(ctx->flags & GF_NC_WIDTH_PENDING)) return 0;
  int32_t before = control->widest_extent;
  gfDetailMaxRight(control);
  ctx->flags &= (uint16_t)~GF_NC_WIDTH_PENDING;
  return control->widest_extent != before;
}

int gfNestedSetZoomCallback(GFControl* parent, GFObject* object, void* zoom) {
  int16_t z = *(const int16_t*)zoom;
  for_each_instance(parent, object, [&](GFControl* child, GFNestedInstance* inst) {
    if (child->zoom != z) {               /* fonts and pictures were made for the old scale */
      child->zoom = z;
      gfFreeGdiCaches(child, 0);
      gfReleaseObjectResources(child);
    }
    inst->flags |= GF_NI_RELAYOUT;
    if (child->flags_b & GF_FB_HAS_REPORT)
      gfForEachObject(child, zoom, gfNestedSetZoomCallback, GF_OBJ_REPORT);
  });
  return 0;
}

int gfNestedSetPrinting(GFControl* parent, GFObject* object, void* flag) {
  bool measure = flag && *(const int*)flag;
  for_each_instance(parent, object, [&](GFControl* child, GFNestedInstance* inst) {
    gfNestedCopyPrintState(parent, child, measure);
    gfFreeGdiCaches(child, 1);            /* fonts, pens and brushes of the old page */
    gfReleaseObjectResources(child);
    inst->flags |= GF_NI_RELAYOUT;
    child->nested->x_offset = inst->x;
    if (child->flags_b & GF_FB_HAS_REPORT) gfForEachObject(child, flag, gfNestedSetPrinting, GF_OBJ_REPORT);
  });
  return 0;
}

int gfNestedSetPreview(GFControl* parent, GFObject* object, void* zoom) {
  int16_t z = *(const int16_t*)zoom;
  for_each_instance(parent, object, [&](GFControl* child, GFNestedInstance* inst) {
    if (child->preview_zoom != z) {       /* the preview's fonts were made for the old scale */
      child->preview_zoom = z;
      gfFreeGdiCaches(child, 1);
      gfReleaseObjectResources(child);
    }
    inst->flags |= GF_NI_RELAYOUT;
    if (child->flags_b & GF_FB_HAS_REPORT) gfForEachObject(child, zoom, gfNestedSetPreview, GF_OBJ_REPORT);
  });
  return 0;
}

/* Whether a page break of the parent's paper begins a page at the row: the first row of a
 * page entry after the first (pages exist on paper and in the preview only; the entries run
 * in row order). */
static bool page_starts_at(GFControl* parent, int32_t row) {
  if (!paper_measure(parent) || row <= 0) return false;
  GFLayout* l = gfLayoutOf(parent);
  int32_t lo = 1, hi = l->pages ? l->page_count - 1 : 0;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const GFPageEntry& e = l->pages[mid];
    if (e.first_row == row) return e.page_break != 0;
    if (e.first_row < row) lo = mid + 1;
    else hi = mid - 1;
  }
  return false;
}

/* Whether a report's band occurs at a parent row: every row for the detail band, the
 * first row for the headers, the last for footer and summary, the rows that begin or end
 * a group for the group bands. On paper and in the preview the headers and group headers
 * show again on every page, for the row that begins it, and the footer ends every page,
 * for the row before the next page's first. */
static bool band_occurs(GFControl* parent, GFObject* object, int32_t row) {
  int32_t last = gfRowCount(parent) - 1;
  switch (gfNestedBandCode(parent, object)) {
    case GF_NB_DETAIL: return true;
    case GF_NB_HEADER: return row == 0 || page_starts_at(parent, row);
    case GF_NB_FOOTER: return row == last || page_starts_at(parent, row + 1);
    case GF_NB_SUMMARY: return row == last;
    case GF_NB_GROUP_HEADER: case GF_NB_GROUP_TRAILER: {
      bool header = gfNestedBandCode(parent, object) == GF_NB_GROUP_HEADER;
      if (header && page_starts_at(parent, row)) return true;
      GFRowBreak brk{-1, -1};
      if (!gfGroupBreakByValues(parent, row, &brk)) return false;
      return header ? brk.header_first >= 0 : brk.trailer_first >= 0;
    }
    default: return false;
  }
}

struct LayoutPass {
  int32_t row;
  HDC dc;
};

static int layout_report(GFControl* parent, GFObject* object, void* data) {
  LayoutPass* pass = (LayoutPass*)data;
  if (object->band == parent->detail_band && parent->detail_band->height_autosize &&
      !(object->flags & GF_OF_HEIGHT_AUTOSIZE))
    return 0;                             /* measured by the row height already */
  if (band_occurs(parent, object, pass->row))
    gfNestedInstanceHeight(parent, object, pass->row, pass->dc);
  return 0;
}

void gfNestedLayoutRows(GFControl* parent, HDC dc) {
  if (!(parent->flags_b & GF_FB_HAS_REPORT) || !parent->table) return;
  GFNestedContext* ctx = gfNestedContextOf(parent);
  if (!ctx || (ctx->flags & GF_NC_LAYOUT)) return;   /* a layout of this control runs */
  ctx->flags |= GF_NC_LAYOUT;
  LayoutPass pass{0, dc};
  for (pass.row = 0; pass.row < gfRowCount(parent); pass.row++)
    gfForEachObject(parent, &pass, layout_report, GF_OBJ_REPORT);
  ctx->flags &= (uint16_t)~GF_NC_LAYOUT;
}

/* ---- Placement ------------------------------------------------------------------------ */

/* The instance's height as it shows: in the preview its printer pixels scaled. */
static int64_t shown_height(const GFControl* parent, const GFNestedInstance* inst) {
  return preview_scale(parent, inst->height, false);
}

static int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }
static int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }
static int32_t clamp_coord(int64_t v) {
  return v < -GF_COORD_LIMIT ? -GF_COORD_LIMIT : v > GF_COORD_LIMIT ? GF_COORD_LIMIT : (int32_t)v;
}

int gfNestedPlace(GFControl* parent, GFObject* object, int32_t row, GFRect* rect, GFRect* clip) {
  GFReportObject* report = as_report(object);
  if (!report || report->report_id < 1 || object->band != parent->detail_band) return 0;
  GFNestedInstance* inst =
      gfNestedInstanceAt(parent, report->report_id - 1, row, GF_NB_DETAIL);
  GFRect row_rect;
  GFRowExt* ext = gfRowExtOf(parent, row);
  if (!inst || !inst->child || !ext || !gfRowRect(parent, &row_rect, row)) return 0;
  gfObjectWindowRect(parent, object, ext->y, 0, row, rect);
  if (object->flags & GF_OF_HEIGHT_AUTOSIZE) rect->bottom = clamp_coord(rect->top + shown_height(parent, inst));
  if (rect->right < rect->left) rect->right = rect->left;   /* a negative width shows nothing */
  if (rect->bottom < rect->top) rect->bottom = rect->top;
  /* Horizontal extent: a report at least as wide as the window is clipped to the window's
   * edge, a narrower one to its own rectangle. Compared, never divided: a window of width
   * 0 (hidden, or not sized yet) takes the narrow form. */
  GFLayout* l = gfLayoutOf(parent);
  int32_t extent = gfUnitsToPixelsX(parent, gfTargetOf(parent), parent->widest_extent);
  bool wide = l->client_width > 0 && extent >= l->client_width;
  GFRect c = {rect->left, rect->top, wide ? l->client_width : rect->right, rect->bottom};
  /* Vertically the child never leaves its parent row nor the window; inside a parent that
   * is itself nested, not what shows of that parent (its clip, in the top's window; its own
   * window is never shown, and its client height is no edge of what is painted). */
  c.left = max32(c.left, row_rect.left);
  c.top = max32(c.top, row_rect.top);
  c.right = min32(c.right, row_rect.right);
  c.bottom = min32(c.bottom, row_rect.bottom);
  if ((parent->flags_b & GF_FB_NESTED_CHILD) && parent->nested) {
    const GFRect& shown = parent->nested->clip;
    c.left = max32(c.left, shown.left);
    c.top = max32(c.top, shown.top);
    c.right = min32(c.right, shown.right);
    c.bottom = min32(c.bottom, shown.bottom);
  } else {
    c.bottom = min32(c.bottom, l->client_height);
  }
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  *clip = c;
  if (GFNestedContext* ctx = inst->child->nested) ctx->clip = c;
  return 1;
}

/* ---- Painting ------------------------------------------------------------------------- */

/* The rectangle of a report's child in the band the paint is in, and its clip: the child's
 * area cut by what the paint may touch (the DC's clip box: the row or band region within
 * the update region). Detail-band reports are placed in their row as gfNestedPlace does.
 * 1, or 0 when nothing of the child can show. */
static int place_in_band(GFControl* parent, GFPaintContext* paint, GFObject* object,
                         GFNestedInstance* inst, int32_t row, GFRect* rect, GFRect* clip) {
  if (object->band == parent->detail_band) {
    if (!gfNestedPlace(parent, object, row, rect, clip)) return 0;
  } else {
    gfObjectWindowRect(parent, object, paint->y_offset, (int)paint->right_pane, row, rect);
    if (object->flags & GF_OF_HEIGHT_AUTOSIZE) rect->bottom = clamp_coord(rect->top + shown_height(parent, inst));
    if (rect->right < rect->left) rect->right = rect->left;
    if (rect->bottom < rect->top) rect->bottom = rect->top;
    *clip = *rect;
  }
  RECT box;
  if (GetClipBox(paint->dc, &box) == NULLREGION) return 0;
  clip->left = max32(clip->left, box.left);
  clip->top = max32(clip->top, box.top);
  clip->right = min32(clip->right, box.right);
  clip->bottom = min32(clip->bottom, box.bottom);
  if (clip->right <= clip->left || clip->bottom <= clip->top) return 0;
  if (GFNestedContext* ctx = inst->child->nested) ctx->clip = *clip;
  return 1;
}

/* The layout words of a child that a paint inside its parent changes, put back afterwards:
 * the child serves every row of its report, and its own layout must not keep one row's
 * placement. */
struct ChildView {
  GFControl* child;
  GFLayout saved;
  int32_t first_on_display, last_on_display;
  explicit ChildView(GFControl* c)
      : child(c), saved(*gfLayoutOf(c)), first_on_display(c->table->first_row_on_display),
        last_on_display(c->table->last_row_on_display) {}
  ~ChildView() {
    gfFreeBandRegions(child);
    GFLayout* l = gfLayoutOf(child);
    l->client_width = saved.client_width, l->client_height = saved.client_height;
    l->line_step = saved.line_step, l->detail_area_height = saved.detail_area_height;
    l->first_row_position = saved.first_row_position, l->pixel_offset = saved.pixel_offset;
    l->preview_row_offset = saved.preview_row_offset;
    l->preview_column_offset = saved.preview_column_offset;
    l->page_top_offset = saved.page_top_offset;
    l->page_origin_x = saved.page_origin_x, l->page_origin_y = saved.page_origin_y;
    l->split_position = saved.split_position;
    l->left_pane_position = saved.left_pane_position;
    child->table->first_row_on_display = first_on_display;
    child->table->last_row_on_display = last_on_display;
  }
};

/* A band region of the child: the band's rectangle moved to the child's place, cut by clip. */
static void set_band_region(GFBand* band, const GFRect* place, const GFRect* clip) {
  if (!band) return;
  int32_t top = max32(band->top + place->top - 1, clip->top);
  int32_t bottom = min32(band->bottom + place->top, clip->bottom);
  if (bottom < top) bottom = top;
  band->regions[0] = CreateRectRgn(clip->left, top, clip->right, bottom);
}

/* Restores the DC's clip, origin and tools when the child's paint ends, also by an unwind. */
struct SavedDC {
  HDC dc;
  int id;
  explicit SavedDC(HDC d) : dc(d), id(SaveDC(d)) {}
  ~SavedDC() {
    if (id) RestoreDC(dc, id);
  }
};

/* Runs the paint pass of the child's bands, their regions set, within clip. */
static void paint_child_bands(GFControl* child, GFPaintContext* paint, const GFRect* clip) {
  GFPaintContext inner;
  gfPaintContextInit(&inner, paint->dc, gfTargetOf(child));   /* the child's own output */
  inner.twin_dc = paint->twin_dc;
  inner.caller_dc = paint->caller_dc;
  inner.update = {clip->left, clip->top, clip->right, clip->bottom};
  inner.update_region = CreateRectRgn(clip->left, clip->top, clip->right, clip->bottom);
  if (paint->update_region)
    CombineRgn(inner.update_region, inner.update_region, paint->update_region, RGN_AND);
  try {
    SavedDC saved(paint->dc);
    gfPaintBands(child, &inner);          /* on paper without fills, selection or row focus */
  } catch (...) {
    DeleteObject(inner.update_region);
    throw;
  }
  DeleteObject(inner.update_region);
}

/* Page-mode placement of a paged child's header bands: a child that began on an earlier
 * page shows its header bands again at the top of this page's part, where its layout kept
 * them room: at the first page break at or below the top of what shows (two pixels of slack
 * for the row region's edge). Phase and body are printer pixels, which the preview scales.
 * Sets the header bands' regions there and every other band's region empty, and makes the
 * row that begins the page the first on display (the header shows its values and report
 * instances); 1 with what shows of them in *shown, 0 when nothing of them shows on this page
 * (regions untouched). */
static int gfNestedBandClipPaged(GFControl* child, const GFRect* place, const GFRect* clip, int32_t phase,
                                 int32_t body, GFRect* shown) {
  GFLayout* l = gfLayoutOf(child);
  int32_t head = gfBandListHeight(child, gfTargetOf(child), child->header_band);
  if (phase < 0 || head <= 0 || body <= 0 || place->top >= clip->top) return 0;
  int64_t detail_top = (int64_t)place->top + head;
  int64_t seen = preview_scale(child, clip->top - detail_top - 2, true);
  int64_t pages = seen + phase <= 0 ? 0 : (seen + phase + body - 1) / body;
  int64_t at = detail_top + preview_scale(child, pages * body - phase + heads_above(child), false);
  if (at + head > clip->bottom) return 0;
  GFRect again = {place->left, clamp_coord(at), place->right, clamp_coord(at + head)};
  *shown = {clip->left, max32(clip->top, again.top), clip->right, min32(clip->bottom, again.bottom)};
  if (shown->bottom <= shown->top) return 0;
  l->page_origin_y = (int16_t)again.top;
  l->page_top_offset = 0;
  /* the header shows the row that begins this page: the last page entry that starts at or
   * above the page's top (layout y, printer pixels) */
  int64_t page_top = pages * body - phase;
  for (int32_t i = l->pages ? l->page_count - 1 : -1; i >= 0 && child->table; i--)
    if (l->pages[i].start_y <= page_top) {
      child->table->first_row_on_display = l->pages[i].first_row;
      break;
    }
  gfFreeBandRegions(child);
  for (GFBand* b = child->header_band; b; b = b->next) set_band_region(b, &again, shown);
  for (GFBand* b : {child->footer_band, child->detail_band, child->background_band,
                    child->foreground_band})
    if (b) b->regions[0] = CreateRectRgn(0, 0, 0, 0);   /* the header bands alone */
  return 1;
}

/* Paints the bound child into place, in window coordinates: its bands are laid out over the
 * child's area (its top at place->top, its left edge at place->left) and every band region
 * is cut by clip, so nothing of the child lands outside its parent row or band. */
static void paint_child(GFControl* child, GFPaintContext* paint, const GFRect* place,
                        const GFRect* clip, int32_t height, HDC layout_dc, int32_t phase, int32_t body) {
  ChildView view(child);
  GFLayout* l = gfLayoutOf(child);
  l->split_position = 0;
  l->first_row_position = l->pixel_offset = 0;
  l->preview_row_offset = l->preview_column_offset = l->page_top_offset = 0;
  l->page_origin_x = 0;
  /* the rows of this parent row, laid out anew: the child's layout holds the last row's */
  layout_child_rows(child, layout_dc, phase, body);
  /* Bands from window x 0 to the edge of what may show of the child: its area, or further
   * right where the clip lets a child wider than its report show (its far columns on a sheet
   * across, or scrolled into the window). The pipeline tests and fills bands from x 0, and the
   * left edge enters as the pane position. A child wider than the drawing coordinates reach is
   * cut at their edge (a width past it would read as none). */
  int32_t right = max32(place->right, clip->right);
  gfLayoutBands(child, max32(min32(right, GF_COORD_LIMIT), 0), height);
  GFBand* detail = child->detail_band;
  if (phase >= 0 && detail && detail->top + l->total_height > detail->bottom) {
    detail->bottom = detail->top + l->total_height;   /* whole rows and the gaps pages leave */
    l->detail_area_height = l->total_height;
  }
  /* the child's top may lie pages above this one: the page offset carries it, which the
   * 16-bit origin could not */
  l->page_origin_y = 0;
  l->page_top_offset = -place->top;
  l->left_pane_position = -place->left;
  gfComputeVisibleRows(child);
  if (phase >= 0 && child->table) {       /* every row of a paged child: the clip keeps this page's */
    l->first_row_position = 0;
    child->table->first_row_on_display = 0;
    child->table->last_row_on_display = gfRowCount(child) - 1;
  }
  gfFreeBandRegions(child);
  for (GFBand* b = child->header_band; b; b = b->next) set_band_region(b, place, clip);
  for (GFBand* b : {child->footer_band, child->detail_band, child->background_band,
                    child->foreground_band})
    set_band_region(b, place, clip);

  paint_child_bands(child, paint, clip);
  GFRect shown;
  if (gfNestedBandClipPaged(child, place, clip, phase, body, &shown)) paint_child_bands(child, paint, &shown);
}

/* The painter of report objects: the child of the row painted (paint->row; its
 * instance made on first need), inside the report's rectangle and clipped to the row or
 * band, then the report's border around what shows. */
static void paint_report(GFControl* parent, GFPaintContext* paint, GFObject* object) {
  GFReportObject* report = as_report(object);
  if (!report || report->report_id < 1 || !parent->table || gfRowCount(parent) == 0) return;
  int32_t row = paint->row;
  if (row < 0 || row >= gfRowCount(parent)) return;
  int band = gfNestedBandCode(parent, object);
  if (band == GF_NB_NONE) return;
  int32_t height = gfNestedInstanceHeight(parent, object, row, nullptr);
  GFNestedInstance* inst = gfNestedInstanceAt(parent, report->report_id - 1, row, band);
  if (height < 0 || !inst || !inst->child) return;
  GFRect place, clip;
  if (!place_in_band(parent, paint, object, inst, row, &place, &clip)) return;
  if (place.left > GF_COORD_LIMIT) return;
  GFControl* child = gfBindNested(parent, report->report_id - 1, row, band);
  if (!child) return;
  struct Unbind {
    GFControl* child;
    ~Unbind() { gfUnbindNested(child); }
  } unbind{child};
  gfNestedCopyPrintState(parent, child, false);
  /* on paper the child's rows are measured with the printer's fonts; paged as measured */
  paint_child(child, paint, &place, &clip, max32(clamp_coord(shown_height(parent, inst)), place.bottom - place.top),
              on_paper(child) ? paint->dc : nullptr, paper_measure(parent) ? inst->top_state : -1,
              page_body(parent));
  int border = gfPaintInt(parent, paint, report->border);
  if (border != GF_BORDER_NONE) {
    GFRect outer;
    gfRectWithBorder(parent, paint->target, border, &clip, &outer);
    {
      SavedDC saved(paint->dc);
      IntersectClipRect(paint->dc, outer.left, outer.top, outer.right, outer.bottom);
      gfDrawBorder(parent, paint, object, &clip, border, nullptr);
    }
    /* the DC has its tools of before the border back: the context's notes of them are stale */
    paint->current_pen = nullptr, paint->current_brush = nullptr, paint->current_font = nullptr;
    paint->background_color = paint->text_color = 0xFFFFFFFFu;
    paint->background_mode = -1;
  }
}

void gfInstallReportPainter(void) { gfSetObjectPainter(GF_OBJ_REPORT, paint_report); }
