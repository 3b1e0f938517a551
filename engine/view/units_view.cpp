/* units_view.cpp - the layout words of a control (made on first need, freed with the
 * window) and the two conversions from layout pixels to window pixels: panes, scrolling,
 * preview and printing offsets, with the optional clamp to the drawing range. */
#include "view/layout.h"
#include "view/paint.h"
#include "view/view.h"

#include "model/output.h"

#include "model/events.h"

GFLayout* gfLayoutNew(GFControl* control) {
  GFLayout* layout = vm_mem_new<GFLayout>(control->heap, control->group);
  if (!layout) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  return layout;
}

GFLayout* gfWindowLayoutOf(GFControl* control) {
  if (!control->layout) control->layout = gfLayoutNew(control);
  return control->layout;
}

GFLayout* gfLayoutOf(GFControl* control) {
  if (const GFOutput* output = control->output; output && output->layout) return output->layout;
  return gfWindowLayoutOf(control);
}

GFLayout* gfCurrentLayout(const GFControl* control) {
  if (const GFOutput* output = control->output; output && output->layout) return output->layout;
  return control->layout;
}

void gfLayoutRecordFree(GFControl* control, GFLayout* layout) {
  if (!layout) return;
  if (layout->preview.ruler_font) DeleteObject(layout->preview.ruler_font);
  for (HCURSOR cursor : layout->preview.cursors)
    if (cursor) vm_destroy_cursor(cursor);
  vm_mem_free(control->heap, layout->pages);
  vm_mem_free(control->heap, layout->absolute_pages);
  vm_mem_free(control->heap, layout->breaks);
  vm_mem_free(control->heap, layout);
}

void gfLayoutFree(GFControl* control) {
  /* a control that goes while a job lays it out: the job's own layout goes with it */
  if (GFOutput* output = control->output) {
    if (output->layout && output->layout != control->layout) gfLayoutRecordFree(control, output->layout);
    control->output = nullptr;
  }
  GFLayout* layout = control->layout;
  gfFreeBandRegions(control);
  gfSlideFreeLists(control);
  if (!layout) return;
  gfSelectionFree(control);
  gfPaintCachesFree(control);             /* deletes the cached fonts, pens and brushes */
  gfLayoutRecordFree(control, layout);
  control->layout = nullptr;
}

static int32_t clamp_coord(int64_t v) {
  return v < -GF_COORD_LIMIT ? -GF_COORD_LIMIT : v > GF_COORD_LIMIT ? GF_COORD_LIMIT : (int32_t)v;
}

static int32_t to_i32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

int32_t gfSplitBarWidth(void) { return GetSystemMetrics(SM_CXDLGFRAME) * 5 / 4; }

/* Nested children are placed by their parent: their offsets enter through the page and
 * pane words the parent sets, so a nested context adds nothing here. */
int32_t gfToWindowX(GFControl* control, int right_pane, int32_t x, int clamp) {
  const GFLayout* l = gfLayoutOf(control);
  int64_t v = x;
  if (right_pane)
    v = (int64_t)l->split_position + gfSplitBarWidth() + v - l->right_pane_position;
  else
    v -= l->left_pane_position;
  v = v - l->preview_column_offset + l->page_origin_x;
  return clamp ? clamp_coord(v) : to_i32(v);
}

int32_t gfToWindowY(GFControl* control, GFBand* band, int32_t y, int clamp) {
  const GFLayout* l = gfLayoutOf(control);
  int64_t v = (int64_t)y + (band ? band->top : 0);
  if (band && band->scrolls)
    v -= (int64_t)l->first_row_position + l->pixel_offset + l->preview_row_offset;
  v = v - l->page_top_offset + l->page_origin_y;
  return clamp ? clamp_coord(v) : to_i32(v);
}
