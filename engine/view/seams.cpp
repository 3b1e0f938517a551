/* seams.cpp - what the view installs in the layers below it: page functions answered from
 * the row layout, repaints of objects and windows, the layout after the groups moved, the
 * grid columns of a compiled definition and a crosstab retrieve's snapshot. A
 * control without a window keeps the lower layers' own answers. */
#include "expr/expr.h"
#include "view/graph.h"
#include "view/grid.h"
#include "view/painters.h"
#include "view/report_layout.h"
#include "view/view.h"
#include "qxrtc25.h"

namespace {

GFViewSeam fallback;                      /* the seam as it was before the view installed it */

bool has_window(GFControl* control) {
  GFWindowState* state = control ? gfWindowState(control) : nullptr;
  return state && state->window;
}

/* PAGE and PAGECOUNT of a rich-text Gridform: its rich-text window counts its own pages. */
double rich_text_page(GFControl* control, int kind) {
  return (double)SendMessageW(gfWindowState(control)->window, kind == GF_EK_PAGE ? RTC_PAGE : RTC_PAGECOUNT,
                              0, 0);
}

/* PAGE, PAGECOUNT, PAGEACROSS and PAGECOUNTACROSS from the layout: a rich-text Gridform asks
 * its window; in the pixel-scroll layout on the screen every row is a page. PAGE stays
 * within 1 .. PAGECOUNT. */
double page_function(const GFEvalContext* ctx, int kind, const GFOutputTarget* target) {
  GFControl* control = ctx->control;
  bool across = kind == GF_EK_PAGEACROSS || kind == GF_EK_PAGECOUNTACROSS;
  if (!across && control && control->processing == GF_STYLE_RICHTEXT && has_window(control))
    return rich_text_page(control, kind);
  if (!control || !gfCurrentLayout(control)) return fallback.page_function(ctx, kind, target);
  if (across)
    return gfLayoutPageFunction(control, ctx->row, kind == GF_EK_PAGEACROSS ? GF_PAGE_ACROSS : GF_PAGE_COUNT_ACROSS);
  bool paged = target->paged != 0;
  double count = !paged && (control->state & GF_ST_PIXEL_SCROLL)
                     ? gfRowCount(control)
                     : gfLayoutPageFunction(control, ctx->row, GF_PAGE_COUNT);
  double page = gfLayoutPageFunction(control, ctx->row, GF_PAGE_NUMBER);
  if (kind == GF_EK_PAGECOUNT) return count;
  return page >= count ? count : page < 1 ? 1 : page;
}

void invalidate_object_row(GFControl* control, GFObject* object, int32_t row, int border) {
  if (!has_window(control)) {
    /* a graph shows every row it covers: it is built again from the rows when next painted */
    if (object && object->type == GF_OBJ_GRAPH) gfDestroyGraphObject(control, object, nullptr);
    return fallback.invalidate_object_row(control, object, row, border);
  }
  gfInvalidateObjectInRows(control, object, row, border);
}

void invalidate(GFControl* control) {
  if (!has_window(control)) return fallback.invalidate(control);
  gfInvalidate(control, nullptr, TRUE);
}

void rows_regrouped(GFControl* control) {
  if (!has_window(control)) return fallback.rows_regrouped(control);
  gfLayoutAfterRowsChanged(control);
}

/* The grid columns of a compiled grid definition: 1 when memory ran out building them. */
int objects_resolved(GFControl* control) {
  try {
    gfSpreadSheetLayout(control);
  } catch (const GFUnwind&) {
    return 1;
  }
  return 0;
}

/* The objects of the grid column table in its order; -1 without one. */
int grid_column_objects(GFControl* control, GFObject** objects, int max) {
  const GFGridColumnTable* grid = control ? control->grid_columns : nullptr;
  if (!grid) return -1;
  int n = 0;
  for (int16_t i = 0; i < grid->entry_count; i++)
    if (GFObject* object = grid->entries[i].object) {
      if (n < max) objects[n] = object;
      n++;
    }
  return n;
}

void crosstab_snapshot(GFControl* control, int take) {
  if (has_window(control)) gfCrosstabSnapshot(control, take);
}

}  // namespace

void gfLayoutAfterRowsChanged(GFControl* control) {
  gfLayoutRows(control, nullptr);
  if (control->state & GF_ST_LAYOUT_PENDING) return;   /* redraw is off: done when it comes on */
  gfNestedLayoutRows(control, nullptr);   /* instances of rows that came or moved */
  gfComputeVisibleRows(control);
  gfUpdateScrollBars(control);
  if (!gfControlAlive(control) || !has_window(control)) return;
  gfComputeVisibleRows(control);          /* the bars may have moved the first row */
  gfInvalidate(control, nullptr, TRUE);
}

void gfInstallViewSeams(void) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  fallback = *gfGetViewSeam();
  const GFViewSeam seam = {page_function, invalidate_object_row, invalidate, rows_regrouped,
                           objects_resolved, grid_column_objects, crosstab_snapshot,
                           gfDropDownChildChanged};
  gfSetViewSeam(&seam);
  gfInstallObjectPainters();
  gfInstallGraphPainter();
  gfInstallReportSeams();
  gfInstallReportPainter();
}
