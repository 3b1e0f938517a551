/* filter.cpp - SetFilter and Filter(): the filter expression moves the primary rows whose
 * value is not true into the filter buffer, and brings them back when it changes. The
 * expression is read through a row plan (rowplan.cpp). */
#include <string.h>

#include <utility>
#include <vector>

#include "data/data.h"
#include "data/query.h"
#include "data/rowplan.h"
#include "expr/expr.h"

/* ---- SetFilter ------------------------------------------------------------------------------ */

static bool blank_text(const WCHAR* text) {
  for (; *text; text++)
    if (*text != u' ' && *text != u'\t' && *text != u'\r' && *text != u'\n') return false;
  return true;
}

int gfSetFilterExpression(GFControl* control, const WCHAR* text) {
  GFControl* primary = control ? gfSharePrimary(control) : nullptr;
  if (!primary || !primary->table || !text) return GF_FAILED;
  GFTable* table = primary->table;
  GFAttrValue* root = nullptr;
  WCHAR* copy = nullptr;
  if (!blank_text(text)) {
    copy = vm_mem_strdup(primary->heap, text, 0);
    if (!copy) return GF_FAILED;
    root = gfCompileExpr(primary, text, GF_ATTR_BOOL);
    if (!root) {
      vm_mem_free(primary->heap, copy);
      return GF_FAILED;
    }
  }
  gfExprFree(primary, table->filter);
  vm_mem_free(primary->heap, table->filter_text);
  table->filter = root;
  table->filter_text = copy;
  table->filter_pending = 1;
  primary->state |= GF_ST_SYNTAX_MODIFIED;
  gfShareRefreshAll(primary);
  return 0;
}

/* ---- Filter() ---------------------------------------------------------------------------------- */

/* Appends the filter buffer's rows to the primary buffer in their order, the primary array
 * grown once to exactly the rows it will hold. 0, or 1 out of memory (nothing moved). */
static int return_filtered_rows(GFControl* control) {
  GFTable* table = control->table;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  GFRowBuffer* filtered = &table->buffers[GF_FILTER];
  int64_t needed = (int64_t)primary->count + filtered->count;
  if (needed > INT32_MAX / (int64_t)sizeof(GFRow*)) return 1;
  if (needed > primary->capacity) {
    GFRow** rows = (GFRow**)vm_mem_realloc(control->heap, primary->rows,
                                           sizeof(GFRow*) * (size_t)needed, 0);
    if (!rows) return 1;
    memset(rows + primary->capacity, 0,
           sizeof(GFRow*) * (size_t)(needed - primary->capacity));
    primary->rows = rows;
    primary->capacity = (int32_t)needed;
  }
  for (int32_t i = 0; i < filtered->count; i++) {
    GFRow* row = filtered->rows[i];
    row->header.change_count++;
    primary->rows[primary->count++] = row;
    filtered->rows[i] = nullptr;
  }
  filtered->count = 0;
  return 0;
}

/* Moves every primary row whose filter value is not true to the filter buffer. All values
 * are computed before any row moves, so expressions that read other rows see the whole
 * primary buffer. The filtered rows are appended from the last to the first, the kept rows
 * keep their order. 0, or 1 out of memory (nothing moved). */
static int filter_rows(GFControl* control) {
  GFTable* table = control->table;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  int32_t count = primary->count;
  std::vector<uint8_t> keep((size_t)count);
  int32_t failing = 0;
  {
    GFRowPlanHold hold(gfRowPlanMake(control, table, table->filter));
    GFRowPlan* plan = hold.plan;
    if (!plan) return 1;
    /* the columns the plan reads directly, asked for ahead, and the texts among them */
    std::vector<int16_t> columns, texts;
    gfRowPlanLeafColumns(plan, &columns, &texts);
    /* a row that moves counts the move now, while it is at hand */
    for (int32_t i = 0; i < count; i++) {
      if (i + GF_SCAN_AHEAD < count) {
        GFRow* ahead = primary->rows[i + GF_SCAN_AHEAD];
        __builtin_prefetch(&ahead->header, 1);   /* the move count is written there */
        gfPrefetchRowSlots(ahead, columns.data(), columns.size());
      }
      if (i + GF_SCAN_VALUES_AHEAD < count)
        gfPrefetchRowValues(primary->rows[i + GF_SCAN_VALUES_AHEAD], texts.data(), texts.size());
      GFRow* row = primary->rows[i];
      keep[(size_t)i] = gfRowPlanRun(plan, i, row) == 1;
      if (!keep[(size_t)i]) row->header.change_count++, failing++;
    }
  }
  if (failing == 0) return 0;
  GFRowBuffer* filtered = &table->buffers[GF_FILTER];
  if (!filtered->rows && table->filter_spare.rows) {
    filtered->rows = table->filter_spare.rows;   /* pages already touched: no fresh faults */
    filtered->capacity = table->filter_spare.capacity;
    table->filter_spare = GFRowBuffer{};
  }
  if (gfBufferReserve(control->heap, table, GF_FILTER, failing)) {
    for (int32_t i = 0; i < count; i++)
      if (!keep[(size_t)i]) primary->rows[i]->header.change_count--;
    return 1;
  }
  GFRow** out = filtered->rows + filtered->count;
  for (int32_t i = count - 1; i >= 0; i--)
    if (!keep[(size_t)i]) *out++ = primary->rows[i];
  filtered->count = (int32_t)(out - filtered->rows);
  int32_t kept = 0;
  for (int32_t i = 0; i < count; i++)
    if (keep[(size_t)i]) primary->rows[kept++] = primary->rows[i];
  memset(primary->rows + kept, 0, sizeof(GFRow*) * (size_t)(count - kept));
  primary->count = kept;
  return 0;
}

int32_t gfFilterApply(GFControl* control, int interactive, int relayout) {
  GFControl* primary = control ? gfSharePrimary(control) : nullptr;
  if (!primary || !primary->table) return GF_FAILED;
  GFTable* table = primary->table;
  (void)relayout;                         /* the layout follows GF_ROWS_FILTERED */
  GFQueryModeOut data_rows(primary);      /* the data rows are filtered, not the criteria */
  if (data_rows.left) interactive = 0;
  gfControlState(primary)->change_stamp++;
  if (interactive && !gfAcceptPendingEdit(primary)) return GF_FAILED;
  int failed = 0;
  bool resort = false;
  try {
    GFRowWalk walk(primary);              /* filter values may call script functions */
    if (table->filter_pending && table->buffers[GF_FILTER].count > 0) {
      if (return_filtered_rows(primary)) failed = 1;
      else resort = table->sort_criteria != nullptr;
    }
    if (!failed && table->filter) failed = filter_rows(primary);
  } catch (const std::bad_alloc&) {
    failed = 1;
  }
  /* an empty filter buffer gives its array up; the table keeps the larger of it and the
     spare (all NULL) for the next Filter(), and frees it with its rows */
  GFRowBuffer* filtered = &table->buffers[GF_FILTER];
  if (filtered->count == 0 && filtered->rows) {
    GFRowBuffer* spare = &table->filter_spare;
    if (filtered->capacity > spare->capacity) std::swap(*filtered, *spare);
    vm_mem_free(primary->heap, filtered->rows);
    filtered->rows = nullptr;
    filtered->capacity = 0;
  }
  /* rows given back go to their sort places; a sort that found no memory leaves them whole
     but out of order, which Filter() must not answer as done */
  if (resort && table->buffers[GF_PRIMARY].count > 0 && gfSortPrimaryBy(primary, table->sort_criteria) < 0)
    failed = 1;
  int32_t rows = table->buffers[GF_PRIMARY].count;
  if (interactive || table->current_row >= rows) table->current_row = rows > 0 ? 0 : -1;
  gfShareSync(table);
  gfRowsChanged(primary, GF_ROWS_FILTERED);
  gfShareRefreshAll(primary);
  gfNotifyRowSetChanged(primary);
  if (failed) return GF_FAILED;                  /* rows kept whole; the filter stays pending */
  table->filter_pending = 0;
  return filtered->count;
}
