/* report_layout.cpp - where nested reports appear: the hidden window of a child, the
 * instances the parent's row layout makes for the rows in which a report's band occurs,
 * the height of an instance from the child's own layout, and the rectangle and clip of a
 * child inside its parent row on screen. */
#include "data/reports.h"
#include "expr/expr.h"
#include "syntax/syntax.h"
#include "view/report_layout.h"

/* ---- The child's window ---------------------------------------------------------------- */

#define GF_NESTED_WINDOW_STYLE 0x80800040u /* hidden pop-up, border, nested-child bit */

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
  static const GFNestedWindowSeam seam = {open_child, close_child};
  gfSetNestedWindowSeam(&seam);
}

/* ---- Heights -------------------------------------------------------------------------- */

static GFReportObject* as_report(GFObject* object) {
  return object && object->type == GF_OBJ_REPORT ? (GFReportObject*)object : nullptr;
}

/* The child's height for its bound rows: its header chain, the rows as its own layout
 * places them, summary and footer. */
static int32_t child_height(GFControl* child, HDC dc) {
  GFLayout* l = gfLayoutOf(child);
  uint32_t saved = l->flags;
  l->flags |= GF_LF_UNLIMITED_PAGE;       /* the whole child: no page breaks inside a row */
  gfLayoutRows(child, dc);
  l->flags = saved;
  gfNestedLayoutRows(child, dc);          /* the child's own nested reports, one level down */
  int64_t h = (int64_t)gfBandListHeight(child, child->header_band) + l->total_height +
              gfBandHeight(child, child->summary_band) + gfBandHeight(child, child->footer_band);
  return h > GF_COORD_LIMIT ? GF_COORD_LIMIT : (int32_t)h;
}

int32_t gfNestedInstanceHeight(GFControl* parent, GFObject* object, int32_t row, HDC dc) {
  GFReportObject* report = as_report(object);
  if (!report || report->report_id < 1) return 0;
  int band = gfNestedBandCode(parent, object);
  GFNestedInstance* inst = gfNestedInstanceAt(parent, report->report_id - 1, row, band);
  if (inst && inst->child && !(inst->flags & GF_NI_RELAYOUT)) return inst->height;
  if (!inst || !inst->child) {
    if (!gfCreateNestedInstance(parent, report, row, 1)) return -1;
    inst = gfNestedInstanceAt(parent, report->report_id - 1, row, band);
  }
  GFControl* child = gfBindNested(parent, report->report_id - 1, row, band);
  if (!child || !inst) return 0;
  int32_t height = child_height(child, dc);
  {
    GFEvalRowScope scope(parent, row);
    inst->x = gfObjectX(parent, object);
    inst->y = gfObjectY(parent, object);
  }
  inst->print_y = inst->y;
  inst->height = height;
  inst->parent_row = row;
  inst->flags &= (uint16_t)~GF_NI_RELAYOUT;
  child->nested->height = height;
  gfUnbindNested(child);
  return height;
}

/* Whether a report's band occurs at a parent row: every row for the detail band, the
 * first row for the headers, the last for footer and summary, the rows that begin or end
 * a group for the group bands. */
static bool band_occurs(GFControl* parent, GFObject* object, int32_t row) {
  int32_t last = gfRowCount(parent) - 1;
  switch (gfNestedBandCode(parent, object)) {
    case GF_NB_DETAIL: return true;
    case GF_NB_HEADER: return row == 0;
    case GF_NB_FOOTER: case GF_NB_SUMMARY: return row == last;
    case GF_NB_GROUP_HEADER: case GF_NB_GROUP_TRAILER: {
      GFRowBreak brk{-1, -1};
      if (!gfGroupBreakByValues(parent, row, &brk)) return false;
      return gfNestedBandCode(parent, object) == GF_NB_GROUP_HEADER ? brk.header_first >= 0
                                                                  : brk.trailer_first >= 0;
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

static int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }
static int32_t max32(int32_t a, int32_t b) { return a > b ? a : b; }

int gfNestedPlace(GFControl* parent, GFObject* object, int32_t row, GFRect* rect, GFRect* clip) {
  GFReportObject* report = as_report(object);
  if (!report || report->report_id < 1 || object->band != parent->detail_band) return 0;
  GFNestedInstance* inst =
      gfNestedInstanceAt(parent, report->report_id - 1, row, GF_NB_DETAIL);
  GFRect row_rect;
  GFRowExt* ext = gfRowExtOf(parent, row);
  if (!inst || !inst->child || !ext || !gfRowRect(parent, &row_rect, row)) return 0;
  gfObjectWindowRect(parent, object, ext->y, 0, row, rect);
  if (object->flags & GF_OF_HEIGHT_AUTOSIZE) rect->bottom = rect->top + inst->height;
  if (rect->right < rect->left) rect->right = rect->left;   /* a negative width shows nothing */
  if (rect->bottom < rect->top) rect->bottom = rect->top;
  /* Horizontal extent: a report at least as wide as the window is clipped to the window's
   * edge, a narrower one to its own rectangle. Compared, never divided: a window of width
   * 0 (hidden, or not sized yet) takes the narrow form. */
  GFLayout* l = gfLayoutOf(parent);
  int32_t extent = gfUnitsToPixelsX(parent, parent->widest_extent);
  bool wide = l->client_width > 0 && extent >= l->client_width;
  GFRect c = {rect->left, rect->top, wide ? l->client_width : rect->right, rect->bottom};
  /* Vertically the child never leaves its parent row nor the window. */
  c.left = max32(c.left, row_rect.left);
  c.top = max32(c.top, row_rect.top);
  c.right = min32(c.right, row_rect.right);
  c.bottom = min32(c.bottom, row_rect.bottom);
  c.bottom = min32(c.bottom, l->client_height);
  if (c.right < c.left) c.right = c.left;
  if (c.bottom < c.top) c.bottom = c.top;
  *clip = c;
  if (GFNestedContext* ctx = inst->child->nested) ctx->clip = c;
  return 1;
}
