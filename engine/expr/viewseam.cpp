/* viewseam.cpp - the seam through which the expression and data layers reach the window
 * and its layout, with the defaults that serve until the view layer installs its own:
 * page numbers from what the rows recorded, and invalidations kept as repaint marks. */
#include <new>
#include <vector>

#include "expr/eval_internal.h"

static std::vector<GFRepaintMark> marks;  /* invalidations of the default seam, in order */

/* A mark that finds no memory is left out: it records a repaint, never data, and the data
 * change that asked for it must not fail for it. */
static void add_mark(const GFRepaintMark& mark) {
  try {
    marks.push_back(mark);
  } catch (const std::bad_alloc&) {
  }
}

static void mark_object_row(GFControl* control, GFObject* object, int32_t row, int) {
  add_mark({control, object, row});
}

static void mark_window(GFControl* control) { add_mark({control, nullptr, -1}); }

static void no_relayout(GFControl*) {}
static int nothing_derived(GFControl*) { return 0; }
static int no_grid_columns(GFControl*, GFObject**, int) { return -1; }
static void no_snapshot(GFControl*, int) {}
static void no_owner(GFControl*) {}

static const GFViewSeam default_seam = {gfPageFunctionFromRows, mark_object_row, mark_window,
                                        no_relayout, nothing_derived, no_grid_columns,
                                        no_snapshot, no_owner};
static GFViewSeam seam = default_seam;

void gfSetViewSeam(const GFViewSeam* installed) {
  seam = installed ? *installed : default_seam;
  if (!seam.page_function) seam.page_function = default_seam.page_function;
  if (!seam.invalidate_object_row) seam.invalidate_object_row = default_seam.invalidate_object_row;
  if (!seam.invalidate) seam.invalidate = default_seam.invalidate;
  if (!seam.rows_regrouped) seam.rows_regrouped = default_seam.rows_regrouped;
  if (!seam.objects_resolved) seam.objects_resolved = default_seam.objects_resolved;
  if (!seam.grid_column_objects) seam.grid_column_objects = default_seam.grid_column_objects;
  if (!seam.crosstab_snapshot) seam.crosstab_snapshot = default_seam.crosstab_snapshot;
}

const GFViewSeam* gfGetViewSeam(void) { return &seam; }

const GFRepaintMark* gfRepaintMarks(int32_t* count) {
  *count = (int32_t)marks.size();
  return marks.data();
}

void gfRepaintMarksClear(void) { marks.clear(); }

/* ---- Pages from the rows ---------------------------------------------------------------------- */

static GFRowExt* row_extension(const GFTable* table, int32_t row) {
  const GFRowBuffer& primary = table->buffers[GF_PRIMARY];
  if (row < 0 || row >= primary.count || !primary.rows[row]) return nullptr;
  GFRowExt** ext = gfRowHeader(primary.rows[row])->extensions;
  return ext && table->sharer_index < table->next_sharer_index ? ext[table->sharer_index] : nullptr;
}

/* The last row of the reset section holding row: with resetpagecount on the first group,
 * the row before the next row that starts an outermost group; else the buffer's last row. */
static int32_t section_end(const GFControl* control, const GFTable* table, int32_t row) {
  int32_t last = table->buffers[GF_PRIMARY].count - 1;
  if (!control->groups || !control->groups->resetpagecount) return last;
  for (int32_t r = row + 1; r <= last; r++) {
    GFRowExt* ext = row_extension(table, r);
    if (ext && ext->group_break && ext->group_break->start_level == 0) return r - 1;
  }
  return last;
}

/* Screen layout as far as the rows know it: the page a row's layout recorded, else one
 * page. PAGE is kept within 1 .. PAGECOUNT; the across values are 1 off the printer. */
double gfPageFunctionFromRows(const GFEvalContext* ctx, int kind, const GFOutputTarget*) {
  GFTable* table = gfEvalTable(ctx);
  if (kind == GF_EK_PAGEACROSS || kind == GF_EK_PAGECOUNTACROSS) return 1;
  if (!table || table->buffers[GF_PRIMARY].count == 0 || ctx->row < 0 ||
      ctx->row >= table->buffers[GF_PRIMARY].count)
    return 1;
  GFRowExt* last = row_extension(table, section_end(ctx->control, table, ctx->row));
  double count = last && last->page > 0 ? last->page : 1;
  if (kind == GF_EK_PAGECOUNT) return count;
  GFRowExt* mine = row_extension(table, ctx->row);
  double page = mine && mine->page > 0 ? mine->page : 1;
  return page >= count ? count : page < 1 ? 1 : page;
}
