/* seams.cpp - what the view installs in the layers below it: page functions answered from
 * the row layout, repaints of objects and windows, the layout after the groups moved, and
 * the grid columns of a compiled definition. A
 * control without a window keeps the lower layers' own answers. */
#include "expr/expr.h"
#include "view/graph.h"
#include "view/grid.h"
#include "view/painters.h"
#include "view/report_layout.h"
#include "view/view.h"

namespace {

GFViewSeam fallback;                      /* the seam as it was before the view installed it */

bool has_window(GFControl* control) {
  GFWindowState* state = control ? gfWindowState(control) : nullptr;
  return state && state->window;
}

double page_function(const GFEvalContext* ctx, int kind) {
  if (!ctx->control || !gfCurrentLayout(ctx->control)) return fallback.page_function(ctx, kind);
  int which = kind == GF_EK_PAGECOUNT        ? GF_PAGE_COUNT
              : kind == GF_EK_PAGEACROSS      ? GF_PAGE_ACROSS
              : kind == GF_EK_PAGECOUNTACROSS ? GF_PAGE_COUNT_ACROSS
                                              : GF_PAGE_NUMBER;
  return gfLayoutPageFunction(ctx->control, ctx->row, which);
}

void invalidate_object_row(GFControl* control, GFObject* object, int32_t row, int border) {
  /* a graph shows every row it covers: it is built again from the rows when next painted */
  if (object && object->type == GF_OBJ_GRAPH) gfDestroyGraphObject(control, object, nullptr);
  if (!has_window(control)) return fallback.invalidate_object_row(control, object, row, border);
  if (row < 0) {
    gfInvalidate(control, nullptr, TRUE);
    return;
  }
  GFRect rect;
  if (gfObjectRectInRow(control, &rect, row, object, 0)) gfInvalidate(control, &rect, TRUE);
}

void invalidate(GFControl* control) {
  if (!has_window(control)) return fallback.invalidate(control);
  gfInvalidate(control, nullptr, TRUE);
}

void rows_regrouped(GFControl* control) {
  if (!has_window(control)) return fallback.rows_regrouped(control);
  gfLayoutRows(control, nullptr);
  gfNestedLayoutRows(control, nullptr);   /* instances of rows that came or moved */
  gfComputeVisibleRows(control);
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

}  // namespace

void gfInstallViewSeams(void) {
  static bool installed = false;
  if (installed) return;
  installed = true;
  fallback = *gfGetViewSeam();
  const GFViewSeam seam = {page_function, invalidate_object_row, invalidate, rows_regrouped,
                           objects_resolved, grid_column_objects};
  gfSetViewSeam(&seam);
  gfInstallObjectPainters();
  gfInstallGraphPainter();
  gfInstallReportSeams();
  gfInstallReportPainter();
}
