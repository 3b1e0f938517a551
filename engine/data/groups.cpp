/* groups.cpp - group breaks and group results (one array per group, held by its rows), the
 * group sort that reorders whole groups, and the upkeep that recomputes report, page and
 * group aggregates after rows are inserted, deleted, changed, sorted or filtered (deferred
 * while the control's redraw is off, unless it prints); and the sparse list with the
 * per-row marks of values that repeat the previous row's. */
#include <string.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "model/output.h"

/* ---- Rows and their group words ------------------------------------------------------------- */

static GFRowExt* row_ext(GFControl* control, int32_t row) {
  GFTable* table = control->table;
  const GFRowBuffer& primary = table->buffers[GF_PRIMARY];
  if (row < 0 || row >= primary.count || !primary.rows[row]) return nullptr;
  if ((table->flags & GF_TF_ROWS_UNLAID) && gfRowExtsMake(control)) return nullptr;
  GFRowExt** ext = gfRowHeader(primary.rows[row])->extensions;
  return ext && table->sharer_index < table->next_sharer_index ? ext[table->sharer_index] : nullptr;
}

/* The break record of a row, made (no level starting or ending) when missing. */
static GFGroupBreakRecord* break_record(GFControl* control, int32_t row) {
  GFRowExt* ext = row_ext(control, row);
  if (!ext) return nullptr;
  if (!ext->group_break) {
    ext->group_break = (GFGroupBreakRecord*)vm_mem_alloc(control->heap, sizeof(GFGroupBreakRecord), 0);
    if (!ext->group_break) return nullptr;
    *ext->group_break = GFGroupBreakRecord{-1, 0, -1, 0};
  }
  return ext->group_break;
}

static void drop_break_record(GFControl* control, int32_t row) {
  GFRowExt* ext = row_ext(control, row);
  if (!ext) return;
  vm_mem_free(control->heap, ext->group_break);
  ext->group_break = nullptr;
}

static GFGroup* group_at(GFControl* control, int level) {
  GFGroup* g = control->groups;
  for (int i = 0; g && i < level; i++) g = g->next;
  return g;
}

/* ---- Comparing group-by values ------------------------------------------------------------- */

/* The tree a root's value comes from: its expression when it has one, since the root
 * itself answers its constant in place of a null. */
static const GFExprNode* value_tree(const GFAttrValue* root) {
  return root->expression ? root->expression : root;
}

/* Orders two evaluated date-times (<0, 0, >0): a null date comes before a date and, where
 * neither has a date, a null time before a time; then by value. *null_decided is set when a
 * null made the order. */
static int compare_datetimes(const GFDateTime* x, const GFDateTime* y, bool* null_decided) {
  bool xd = x->year != GF_NO_DATE, yd = y->year != GF_NO_DATE;
  bool xt = x->hour != GF_NO_TIME, yt = y->hour != GF_NO_TIME;
  *null_decided = xd != yd || (!xd && xt != yt);
  if (xd != yd) return xd ? 1 : -1;
  if (!xd && xt != yt) return xt ? 1 : -1;
  if (!xd) return xt ? gfCompareTime(x, y) : 0;
  return !xt && !yt ? gfCompareDate(x, y) : gfCompareDatetime(x, y);
}

int gfGroupBreakCompare(const GFEvalContext* base, int32_t i, int32_t j, GFAttrValue* root) {
  if (!root) return 1;
  GFEvalContext a = *base, b = *base;
  a.row = i, b.row = j;
  switch (root->kind) {
    case GF_ATTR_NUMBER: case GF_ATTR_INT: {
      /* integers compare their values too: a group by an integer expression breaks
       * where the value changes */
      double x = gfEvalNumber(value_tree(root), &a), y = gfEvalNumber(value_tree(root), &b);
      return x == y ? 0 : 1;  /* two nulls are the same null number */
    }
    case GF_ATTR_BOOL:  /* booleans compare their values as well */
      return gfEvalBool(value_tree(root), &a) != gfEvalBool(value_tree(root), &b);
    case GF_ATTR_STRING: case GF_ATTR_FORMAT: {
      GFRefString* x = gfEvalString(value_tree(root), &a);
      GFRefString* y = gfEvalString(value_tree(root), &b);
      int differ = !x || !y ? x != y : lstrcmpW(x->text, y->text) != 0;
      gfRefStringRelease(base->control, x);
      gfRefStringRelease(base->control, y);
      return differ;
    }
    case GF_ATTR_DATE: case GF_ATTR_TIME: case GF_ATTR_DATETIME: {
      GFDateTime x, y;
      gfEvalDatetime(&x, value_tree(root), &a);
      gfEvalDatetime(&y, value_tree(root), &b);
      bool null_decided;
      return compare_datetimes(&x, &y, &null_decided) != 0;
    }
    default: return 1;
  }
}

/* The number group-by values of one row, level by level: each row's numbers are evaluated
 * once, and compared with the row before's. */
struct ByNumbers {
  std::vector<double> previous, current;  /* by group, then by its by roots */
  bool any = false;                       /* some root is a number root */
};

static bool number_root(const GFAttrValue* root) {
  return root && (root->kind == GF_ATTR_NUMBER || root->kind == GF_ATTR_INT);
}

/* Evaluates the number roots of every level for row i into numbers.current. */
static void eval_by_numbers(GFControl* control, const GFEvalContext* base, int32_t i, ByNumbers* numbers) {
  GFEvalContext at = *base;
  at.row = i;
  size_t n = 0;
  for (GFGroup* g = control->groups; g; g = g->next)
    for (int16_t k = 0; k < g->by_count; k++, n++)
      if (number_root(g->by[k])) {
        const GFExprNode* tree = g->by[k]->expression ? g->by[k]->expression : g->by[k];
        numbers->current[n] = gfEvalNumber(tree, &at);
      }
}

/* The first level at which rows i and i - 1 differ, or -1 when they share every group;
 * numbers holds both rows' number values (two nulls are the same null number). */
static int break_level(GFControl* control, const GFEvalContext* ctx, int32_t i, const ByNumbers& numbers) {
  int level = 0;
  size_t n = 0;
  for (GFGroup* g = control->groups; g; g = g->next, level++)
    for (int16_t k = 0; k < g->by_count; k++, n++) {
      bool differ = number_root(g->by[k]) ? numbers.current[n] != numbers.previous[n]
                                          : gfGroupBreakCompare(ctx, i, i - 1, g->by[k]) != 0;
      if (differ) return level;
    }
  return -1;
}

/* ---- Group results ----------------------------------------------------------------------------- */

/* Makes every row of first + 1 .. end - 1 hold row first's array at the level: one array
 * per group, shared by its rows. */
static void share_group_values(GFControl* control, int level, int32_t first, int32_t end) {
  GFRowExt* head = row_ext(control, first);
  GFAggregateResults* source = head && level < head->group_levels ? head->group_results[level] : nullptr;
  for (int32_t row = first + 1; row < end; row++) {
    GFRowExt* ext = row_ext(control, row);
    if (!ext || level >= ext->group_levels) continue;
    GFAggregateResults*& target = ext->group_results[level];
    if (target == source) continue;
    gfAggregateResultsFree(control->heap, target);
    target = gfAggregateResultsHold(source);
  }
}

/* Computes one level's group first .. end - 1 into row first's array and shares it. */
static void compute_group(GFControl* control, GFGroup* g, int level, int32_t first, int32_t end) {
  GFRowExt* head = row_ext(control, first);
  if (!g->aggregates || !head || level >= head->group_levels) return;
  GFEvalContext ctx{control, first, control->table};
  head->group_results[level] =
      gfAggregateRangeResults(&ctx, g->aggregates, head->group_results[level], first, end);
  share_group_values(control, level, first, end);
}

void gfGroupValuesCopy(GFControl* control, int level, int32_t end) {
  GFGroup* g = group_at(control, level);
  for (int l = level; g; g = g->next, l++) compute_group(control, g, l, g->running_start, end);
}

/* ---- Breaks ------------------------------------------------------------------------------------ */

void gfGroupBreaks(GFControl* control, int sort) {
  GFTable* table = control ? control->table : nullptr;
  if (!table || !control->groups || table->buffers[GF_PRIMARY].count == 0) return;
  if (!control->symbols) gfColumnSymbolTable(control);
  int32_t count = table->buffers[GF_PRIMARY].count;
  GFEvalContext ctx{control, 0, table};
  {
    GFRowWalk walk(control);
    if (GFGroupBreakRecord* first = break_record(control, 0)) *first = GFGroupBreakRecord{0, 0, -1, 0};
    for (GFGroup* g = control->groups; g; g = g->next) g->running_start = 0;
    ByNumbers numbers;
    size_t roots = 0;
    for (GFGroup* g = control->groups; g; g = g->next) roots += (size_t)g->by_count;
    numbers.previous.assign(roots, 0);
    numbers.current.assign(roots, 0);
    eval_by_numbers(control, &ctx, 0, &numbers);
    for (int32_t i = 1; i < count; i++) {
      drop_break_record(control, i);
      numbers.previous.swap(numbers.current);
      eval_by_numbers(control, &ctx, i, &numbers);
      int level = break_level(control, &ctx, i, numbers);
      if (level < 0) continue;
      if (GFGroupBreakRecord* ending = break_record(control, i - 1)) ending->end_level = level;
      gfGroupValuesCopy(control, level, i);
      if (GFGroupBreakRecord* starting = break_record(control, i)) starting->start_level = level;
      for (GFGroup* g = group_at(control, level); g; g = g->next) g->running_start = i;
    }
    if (GFGroupBreakRecord* last = break_record(control, count - 1)) last->end_level = 0;
    gfGroupValuesCopy(control, 0, count);
  }
  if (!sort) return;
  for (GFGroup* g = control->groups; g; g = g->next)
    if (g->sort && g->sort->count > 0) {
      gfGroupSort(control);
      return;
    }
}

void gfGroupRebuild(GFControl* control) { gfGroupBreaks(control, 1); }

/* ---- Group sort -------------------------------------------------------------------------------- */

/* One row during a group sort: its position before the sort and the start row of its
 * group at each level, outermost first. */
struct GFGroupSortKey {
  int32_t position;
  GFRow* row;
  int32_t starts[1];
};

struct GroupSortContext {
  GFEvalContext ctx;
  int levels;
};

/* Compares one sort key at two rows: numbers, texts and date-times with nulls first in
 * either direction; integer keys do not take part. */
static int compare_key(const GFEvalContext* base, const GFSortKey* key, int32_t i, int32_t j) {
  GFEvalContext a = *base, b = *base;
  a.row = i, b.row = j;
  GFAttrValue* root = key->root;
  int order = 0;
  bool null_decided = false;
  switch (root ? root->kind : -1) {
    case GF_ATTR_NUMBER: {
      double x = gfEvalNumber(value_tree(root), &a), y = gfEvalNumber(value_tree(root), &b);
      bool xn = x == GF_NULL_NUMBER, yn = y == GF_NULL_NUMBER;
      if (xn || yn) order = xn == yn ? 0 : xn ? -1 : 1, null_decided = true;
      else order = x < y ? -1 : x > y ? 1 : 0;
      break;
    }
    case GF_ATTR_BOOL: case GF_ATTR_STRING: case GF_ATTR_FORMAT: {
      GFRefString* x = root->kind == GF_ATTR_BOOL ? gfEvalToText(value_tree(root), &a) : gfEvalString(value_tree(root), &a);
      GFRefString* y = root->kind == GF_ATTR_BOOL ? gfEvalToText(value_tree(root), &b) : gfEvalString(value_tree(root), &b);
      if (!x || !y) order = x == y ? 0 : !x ? -1 : 1, null_decided = true;
      else order = lstrcmpW(x->text, y->text);
      gfRefStringRelease(base->control, x);
      gfRefStringRelease(base->control, y);
      break;
    }
    case GF_ATTR_DATE: case GF_ATTR_TIME: case GF_ATTR_DATETIME: {
      GFDateTime x, y;
      gfEvalDatetime(&x, value_tree(root), &a);
      gfEvalDatetime(&y, value_tree(root), &b);
      order = compare_datetimes(&x, &y, &null_decided);
      break;
    }
    case GF_ATTR_INT: return 0;
    default: return -1;
  }
  order = (order > 0) - (order < 0);
  return key->descending && !null_decided ? -order : order;
}

extern "C" int gfTableGroupSortCmp(void* context, const void* a, const void* b) {
  const GroupSortContext* c = (const GroupSortContext*)context;
  const GFGroupSortKey* x = (const GFGroupSortKey*)a;
  const GFGroupSortKey* y = (const GFGroupSortKey*)b;
  GFGroup* g = c->ctx.control->groups;
  for (int level = 0; level < c->levels && g; level++, g = g->next) {
    if (x->starts[level] == y->starts[level]) continue;
    if (g->sort && g->sort->count > 0)
      for (int16_t k = 0; k < g->sort->count; k++)
        if (int order = compare_key(&c->ctx, &gfSortKeyItems(g->sort)[k], x->position, y->position))
          return order;
    return x->starts[level] < y->starts[level] ? -1 : 1;  /* the earlier group first */
  }
  return x->position < y->position ? -1 : x->position > y->position ? 1 : 0;
}

void gfGroupSort(GFControl* control) {
  GFTable* table = control ? control->table : nullptr;
  if (!table || !control->groups) return;
  int32_t count = table->buffers[GF_PRIMARY].count;
  int levels = 0;
  for (GFGroup* g = control->groups; g; g = g->next) levels++;
  VM_GROUP work = vm_memgroup_new(control->heap);
  if (!work) return;
  vm_memgroup_set_name(control->heap, work, u"tblGroupSort");
  size_t key_bytes = offsetof(GFGroupSortKey, starts) + sizeof(int32_t) * (size_t)levels;
  key_bytes = (key_bytes + alignof(GFGroupSortKey) - 1) / alignof(GFGroupSortKey) * alignof(GFGroupSortKey);
  char* block = (char*)vm_mem_alloc(control->heap, key_bytes * (size_t)(count ? count : 1), work);
  void** order = (void**)vm_mem_alloc(control->heap, sizeof(void*) * (size_t)(count ? count : 1), work);
  if (!block || !order) {
    vm_memgroup_free(control->heap, work);
    return;
  }
  std::vector<int32_t> running((size_t)levels, 0);
  for (int32_t i = 0; i < count; i++) {
    GFGroupSortKey* key = (GFGroupSortKey*)(block + key_bytes * (size_t)i);
    key->position = i;
    key->row = table->buffers[GF_PRIMARY].rows[i];
    GFRowExt* ext = row_ext(control, i);
    if (ext && ext->group_break && ext->group_break->start_level >= 0)
      for (int l = ext->group_break->start_level; l < levels; l++) running[(size_t)l] = i;
    for (int l = 0; l < levels; l++) key->starts[l] = running[(size_t)l];
    order[i] = key;
  }
  GroupSortContext context{{control, 0, table}, levels};
  {
    GFRowWalk walk(control);
    if (count <= 16000) vm_sort_ptrs_ctx(&context, order, count, gfTableGroupSortCmp);
    else vm_sort_ptrs_ctx_large(&context, order, count, gfTableGroupSortCmp);
  }
  for (int32_t i = 0; i < count; i++) table->buffers[GF_PRIMARY].rows[i] = ((GFGroupSortKey*)order[i])->row;
  vm_memgroup_free(control->heap, work);
  gfGroupBreaks(control, 0);
}

/* ---- Upkeep ------------------------------------------------------------------------------------ */

bool gfHasReportOrPageAggregates(GFControl* control) {
  return control && ((control->table && control->table->report_list) || control->page_aggregates);
}

/* Whether work must wait: redraw is off (or the window hidden, when asked) and the control
 * does not print. The pending bit then marks the report results out of date. */
static bool defer(GFControl* control, bool hidden) {
  bool off = (control->state & GF_ST_REDRAW_OFF) || hidden;
  if (!off || gfTargetOf(control)->device_pixels) {
    control->state &= ~GF_ST_AGGR_PENDING;
    return false;
  }
  control->state |= GF_ST_AGGR_PENDING;
  return true;
}

void gfAggregatesChanged(GFControl* control) {
  if (!gfHasReportOrPageAggregates(control) || defer(control, false)) return;
  gfReportAggregateResults(control);
}

void gfRecalcReportAggregates(GFControl* control) {
  control->state &= ~GF_ST_AGGR_PENDING;
  if (gfHasReportOrPageAggregates(control)) gfReportAggregateResults(control);
}

void gfRecalcPageAggregates(GFControl* control) {
  if (!control->page_aggregates || defer(control, false)) return;
  gfPageAggregateResults(control);
}

void gfRecalcAllAggregates(GFControl* control) {
  if (!gfHasReportOrPageAggregates(control) || defer(control, false)) return;
  gfReportAggregateResults(control);
  gfPageAggregateResults(control);
}

void gfRecalcAggregatesOnDelete(GFControl* control) { gfRecalcAllAggregates(control); }

void gfRecalcAfterModify(GFControl* control) {
  if (defer(control, false)) return;
  if (gfHasReportOrPageAggregates(control)) {
    gfReportAggregateResults(control);
    gfPageAggregateResults(control);
  }
  if (control->groups) {
    gfGroupRebuild(control);
    gfGetViewSeam()->rows_regrouped(control);
  }
}

/* Every row-set change of this layer regroups and recomputes what depends on the rows, and
 * the rows are laid out again where they now stand (the regroup does that with groups); an
 * update run's rows keep their groups and places (what it wrote back repaints through the
 * columns' dependents). */
static void regroup_after_rows_changed(GFControl* control, int what) {
  if (what == GF_ROWS_WRITTEN) return;
  gfGroupsRecompute(control);
  if (!control->groups) gfGetViewSeam()->rows_regrouped(control);
}
GFRowsChangedFn gfRowsChangedHook = regroup_after_rows_changed;

void gfGroupsRecompute(GFControl* control) {
  if (!control || !control->table) return;
  gfRecalcAfterModify(control);
  gfInvalidateDependents(control, control->table->row_dependents, -1);
  gfInvalidateDependents(control, control->page_dependents, -1);
}

/* The dependents of one column (0: of every column) invalidated in a row (-1: the rows on
 * display). */
static void invalidate_columns(GFControl* control, int32_t row, int column) {
  GFTable* table = control->table;
  if (column >= 1 && column < table->column_count) {
    gfInvalidateDependents(control, table->columns[column].dependents, row);
    return;
  }
  for (int c = 1; c < table->column_count; c++)
    gfInvalidateDependents(control, table->columns[c].dependents, row);
}

struct ChangedItem {
  int32_t row;
  int column;
};

static void item_changed_in(GFControl* member, void* data) {
  const ChangedItem* item = (const ChangedItem*)data;
  if (!member->table) return;
  gfItemChangedRecalc(member, item->row, item->column);
  invalidate_columns(member, item->row, item->column);
}

void gfItemChanged(GFControl* control, int32_t row, int column) {
  if (!control || !control->table || column < 0 || column >= control->table->column_count) return;
  ChangedItem item{row, column};
  gfShareForEachMember(control, item_changed_in, &item);
  gfShareSyncNested(control);             /* nested sharers show it in their parent rows */
}

static void row_inserted_in(GFControl* member, void* data) {
  if (!member->table) return;
  gfGroupsRecompute(member);              /* totals, breaks, row and page dependents */
  invalidate_columns(member, *(const int32_t*)data, 0);
}

void gfRowInserted(GFControl* control, int32_t row) {
  if (!control || !control->table) return;
  gfShareForEachMember(control, row_inserted_in, &row);
  gfShareSyncNested(control);
}

/* Whether a tree may read column c: a reference to it, or a node whose reads cannot be
 * told from the tree (computed fields, script calls). */
static bool reads_column(const GFExprNode* tree, int column) {
  std::vector<const GFExprNode*> pending;  /* no recursion: chains may be very deep */
  if (tree) pending.push_back(tree);
  while (!pending.empty()) {
    const GFExprNode* node = pending.back();
    pending.pop_back();
    int kind = node->kind;
    if (kind >= GF_EK_COL_NUMBER && kind <= GF_EK_COL_DATETIME) {
      if (static_cast<const GFExprColumn*>(node)->column == column) return true;
      continue;
    }
    if ((kind >= GF_EK_COMPUTE_NUMBER && kind <= GF_EK_COMPUTE_TIME) ||
        (kind >= GF_EK_EXTERNAL_STRING && kind <= GF_EK_EXTERNAL_TIME) ||
        kind == GF_EK_AGGR_RESULT || kind == GF_EK_CUMSUM_RESULT)
      return true;
    for (int i = 0, n = gfExprChildCount(node); i < n; i++)
      if (const GFExprNode* child = gfExprChildAt(node, i)) pending.push_back(child);
  }
  return false;
}

static bool breaks_read_column(GFControl* control, int column) {
  GFTable* table = control->table;
  bool computed = column >= 1 && column < table->column_count && table->columns[column].compute_root;
  for (GFGroup* g = control->groups; g; g = g->next)
    for (int16_t k = 0; k < g->by_count; k++)
      if (computed || reads_column(g->by[k], column)) return true;
  return false;
}

/* The rows first .. end - 1 of the group at the level that holds row, from the breaks. */
static void group_bounds(GFControl* control, int level, int32_t row, int32_t* first, int32_t* end) {
  int32_t count = control->table->buffers[GF_PRIMARY].count;
  int32_t r = row;
  for (; r > 0; r--) {
    GFRowExt* ext = row_ext(control, r);
    if (ext && ext->group_break && ext->group_break->start_level >= 0 && ext->group_break->start_level <= level)
      break;
  }
  *first = r;
  for (r = row; r < count - 1; r++) {
    GFRowExt* ext = row_ext(control, r);
    if (ext && ext->group_break && ext->group_break->end_level >= 0 && ext->group_break->end_level <= level)
      break;
  }
  *end = r + 1;
}

void gfItemChangedRecalc(GFControl* control, int32_t row, int column) {
  if (!control || !control->table) return;
  bool groups_aggregate = false;
  for (GFGroup* g = control->groups; g; g = g->next) groups_aggregate |= g->aggregates != nullptr;
  if (!gfHasReportOrPageAggregates(control) && !control->groups) return;
  if (defer(control, false)) return;
  if (gfHasReportOrPageAggregates(control)) {
    gfReportAggregateResults(control);
    gfPageAggregateResults(control);
  }
  if (!control->groups) return;
  const GFViewSeam* seam = gfGetViewSeam();
  if (column < 1 || breaks_read_column(control, column) || row < 0 ||
      row >= control->table->buffers[GF_PRIMARY].count) {
    gfGroupRebuild(control);  /* the breaks themselves may move */
    seam->rows_regrouped(control);
    seam->invalidate(control);
    return;
  }
  if (!groups_aggregate) return;
  /* the breaks stay: only the groups holding the row are computed again */
  int level = 0;
  for (GFGroup* g = control->groups; g; g = g->next, level++) {
    if (!g->aggregates) continue;
    int32_t first, end;
    group_bounds(control, level, row, &first, &end);
    compute_group(control, g, level, first, end);
  }
  seam->invalidate(control);
}

/* ---- Sparse repeats ---------------------------------------------------------------------------- */

/* Appends an object to the sparse list, growing it by ten entries. false when out of memory. */
static bool sparse_append(GFControl* control, GFObject* object) {
  if (control->sparse_count >= control->sparse_capacity) {
    int capacity = control->sparse_capacity + 10;
    if (capacity > INT16_MAX) return false;
    GFObject** grown = (GFObject**)vm_mem_realloc(control->heap, control->sparse_objects,
                                                  sizeof(GFObject*) * (size_t)capacity, control->group);
    if (!grown) return false;
    control->sparse_objects = grown;
    control->sparse_capacity = (int16_t)capacity;
  }
  control->sparse_objects[control->sparse_count++] = object;
  return true;
}

static int has_name(GFControl*, GFObject* object, void* name) {
  return object->name && lstrcmpiW(object->name, (const WCHAR*)name) == 0;
}

/* The object one sparse item stands for: a column number's column object, else the object
 * of that name (the index when it is built); NULL when it names nothing. */
static GFObject* sparse_item_object(GFControl* control, WCHAR* item) {
  if (item[0] >= u'0' && item[0] <= u'9') {
    GFTable* table = control->table;
    int32_t id = 0;
    for (const WCHAR* p = item; *p >= u'0' && *p <= u'9' && id <= GF_MAX_COLUMNS; p++) id = id * 10 + (*p - u'0');
    if (!table || id < 1 || id >= table->column_count) return nullptr;
    return table->columns[id].object;
  }
  CharLowerW(item);
  if (control->object_index) return (GFObject*)vm_hash_find(control->object_index, item);
  return gfForEachObject(control, item, has_name, 0);
}

void gfParseSuppressList(GFControl* control) {
  if (!control) return;
  vm_mem_free(control->heap, control->sparse_objects);
  control->sparse_objects = nullptr;
  control->sparse_count = control->sparse_capacity = 0;
  const WCHAR* names = control->sparse_names;
  if (!names) return;
  std::u16string item;
  for (const WCHAR* p = names;; p++) {
    if (*p && *p != u'\t') {
      item.push_back(*p);
      continue;
    }
    if (!item.empty())
      if (GFObject* object = sparse_item_object(control, item.data()))
        if (!sparse_append(control, object)) return;  /* out of memory: the list stays shorter */
    item.clear();
    if (!*p) return;
  }
}

/* Whether a stored value of the column type equals another (both present). */
static bool same_item(int type, const void* a, const void* b) {
  switch (type) {
    case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP: return lstrcmpW((const WCHAR*)a, (const WCHAR*)b) == 0;
    case GF_TYPE_NUMBER: return *(const double*)a == *(const double*)b;
    case GF_TYPE_DATETIME: return gfCompareDatetime((const GFDateTime*)a, (const GFDateTime*)b) == 0;
    case GF_TYPE_DATE: return gfCompareDate((const GFDateTime*)a, (const GFDateTime*)b) == 0;
    case GF_TYPE_TIME: return gfCompareTime((const GFDateTime*)a, (const GFDateTime*)b) == 0;
    case GF_TYPE_DECIMAL: return vm_decimal_compare((const VmDecimal*)a, (const VmDecimal*)b) == 0;
    case GF_TYPE_REAL: return *(const float*)a == *(const float*)b;
    case GF_TYPE_LONG: case GF_TYPE_ULONG: return *(const uint32_t*)a == *(const uint32_t*)b;
    default: return true;  /* blobs are not compared */
  }
}

/* Whether a column object shows the same stored value in rows i and j. */
static bool same_column_value(GFControl* control, const GFColumnObject* object, int32_t i, int32_t j) {
  GFTable* table = control->table;
  int id = object->column_id;
  if (id < 1 || id >= table->column_count) return true;
  const GFRowBuffer& primary = table->buffers[GF_PRIMARY];
  const GFItemSlot* sa = &primary.rows[i]->slots[id];
  const GFItemSlot* sb = &primary.rows[j]->slots[id];
  void* a = gfItemGet(control->heap, table, id, sa);
  void* b = gfItemGet(control->heap, table, id, sb);
  bool same = a && b ? same_item(table->columns[id].type, a, b) : !a && !b;
  gfItemRelease(control->heap, table, id, sb, b);
  gfItemRelease(control->heap, table, id, sa, a);
  return same;
}

static WCHAR* compute_text(GFControl* control, GFObject* object, int32_t row) {
  GFEvalContext ctx = gfEvalRow(control, row);
  uint32_t status = 0;
  return gfComputeDisplayText(&ctx, (GFComputeObject*)object, &status);
}

/* Whether a computed field shows the same display text in rows i and j. */
static bool same_compute_text(GFControl* control, GFObject* object, int32_t i, int32_t j) {
  WCHAR* a = compute_text(control, object, i);
  WCHAR* b = nullptr;
  try {
    b = compute_text(control, object, j);
  } catch (...) {
    vm_mem_free(control->heap, a);
    throw;
  }
  bool same = a && b ? lstrcmpW(a, b) == 0 : !a && !b;
  vm_mem_free(control->heap, a);
  vm_mem_free(control->heap, b);
  return same;
}

/* Whether the row starts afresh: nothing of the previous row is suppressed in it. */
static bool sparse_fresh_start(GFControl* control, int32_t row) {
  GFTable* table = control->table;
  if (row <= 0 || row >= table->buffers[GF_PRIMARY].count || row == table->first_row_on_display)
    return true;
  GFRowExt* ext = row_ext(control, row);
  GFRowExt* prev = row_ext(control, row - 1);
  if (!ext || !prev) return true;
  if (ext->group_break && ext->group_break->start_level >= 0 && control->processing != GF_STYLE_CROSSTAB)
    return true;
  if (control->page_column > 1 && ext->page != prev->page) return true;
  return control->groups && ext->display_line != prev->display_line;
}

void gfSuppressRepeatCompare(GFControl* control, int32_t row) {
  if (!control || control->sparse_count == 0) return;
  GFRowWalk walk(control);  /* computed fields may call script functions */
  bool repeats = control->table && !sparse_fresh_start(control, row);
  for (int i = 0; i < control->sparse_count; i++) {
    GFObject* object = control->sparse_objects[i];
    if (repeats) {
      if (object->type == GF_OBJ_COLUMN)
        repeats = same_column_value(control, (const GFColumnObject*)object, row, row - 1);
      else if (object->type == GF_OBJ_COMPUTE)
        repeats = same_compute_text(control, object, row, row - 1);
    }
    if (repeats) object->flags |= GF_OF_REPEATS;
    else object->flags &= (uint16_t)~GF_OF_REPEATS;
  }
}
