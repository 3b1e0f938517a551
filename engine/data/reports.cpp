/* reports.cpp - nested report instances: the row slots and instance lists of parent rows,
 * creating an instance (loading the child once per report object, the recursion guard,
 * the retrieve with nest arguments), binding an instance's rows into the child and back,
 * and freeing instances with their parent rows or their parent control. */
#include <float.h>
#include <string.h>

#include "data/reports.h"
#include "data/data.h"
#include "data/groups.h"
#include "expr/expr.h"

static GFNestedLoader loader;
static GFNestedWindowSeam window_seam;

static GFLibraryLoader library_loader;
static GFNestedLoader storage_loader;
static GFSavedChildSeam saved_child;
static GFNestedCriteriaFn criteria_hook;

void gfSetNestedLoader(GFNestedLoader fn) { loader = fn; }
void gfSetStorageDefinitionLoader(GFNestedLoader fn) { storage_loader = fn; }
void gfSetLibraryLoader(GFLibraryLoader fn) { library_loader = fn; }
GFNestedLoader gfGetNestedLoader(void) { return loader; }
GFNestedLoader gfGetStorageDefinitionLoader(void) { return storage_loader; }
GFLibraryLoader gfGetLibraryLoader(void) { return library_loader; }
const GFSavedChildSeam* gfGetSavedChildSeam(void) { return &saved_child; }
const GFNestedWindowSeam* gfGetNestedWindowSeam(void) { return &window_seam; }
void gfSetSavedChildSeam(const GFSavedChildSeam* seam) { saved_child = seam ? *seam : GFSavedChildSeam{}; }
void gfSavedDropDownData(GFControl* control, GFControl* child, GFColumnObject* object) {
  if (saved_child.dropdown) saved_child.dropdown(control, child, object);
}
void gfSavedChildForget(GFControl* control) {
  if (saved_child.forget && !(control->flags_b & GF_FB_NESTED_CHILD)) saved_child.forget(control);
}
GFControl* gfNestedLoadDefinition(GFControl* parent, const WCHAR* name) {
  if (!name) return nullptr;
  if (storage_loader && parent)
    if (GFControl* child = storage_loader(parent, name)) return child;
  if (library_loader && parent && parent->libraries && parent->library_count > 0)
    return library_loader(parent->libraries, (unsigned)parent->library_count, name, parent->app);
  return loader ? loader(parent, name) : nullptr;
}
void gfSetNestedWindowSeam(const GFNestedWindowSeam* seam) {
  window_seam = seam ? *seam : GFNestedWindowSeam{};
}
void gfSetNestedCriteriaHook(GFNestedCriteriaFn hook) { criteria_hook = hook; }
GFNestedCriteriaFn gfGetNestedCriteriaHook(void) { return criteria_hook; }
int gfNestedSync(GFControl* child) {
  if (!child || !gfControlAlive(child)) return GF_BAD_ARGUMENT;
  if (!window_seam.sync) {
    gfNestedKeepBuffers(child);
    return 0;
  }
  if (child->nested && child->nested->bind_count > 0) return window_seam.sync(child);
  /* the parent holds the instances only while it is bound itself: the chain is bound for
     the sync, as it was last bound */
  GFNestedRows rows(child);
  if (rows.refused()) return GF_BAD_ARGUMENT;
  return rows.sync();
}

/* ---- Records ------------------------------------------------------------------------------ */

GFNestedContext* gfNestedContextOf(GFControl* control) {
  if (!control->nested) {
    control->nested = vm_mem_new<GFNestedContext>(control->heap, 0);
    if (control->nested) control->nested->bound_row = -1;
  }
  return control->nested;
}

static bool is_nested(const GFControl* control) {
  return (control->flags_b & GF_FB_NESTED_CHILD) && control->nested;
}

static GFControl* top_of(GFControl* control) {
  return is_nested(control) && control->nested->top ? control->nested->top : control;
}

GFControl* gfNestedOwner(GFControl* control) {
  if (!control || !is_nested(control)) return nullptr;
  GFControl* top = control->nested->top;
  return top && top != control && gfControlAlive(top) ? top : nullptr;
}

int gfHasNestedContext(const GFControl* control) {
  return is_nested(control) || (control->flags_b & GF_FB_HAS_REPORT) ? 1 : 0;
}

static int find_fetching(GFControl*, GFObject* object, void* data) {
  auto* state = (GFReportRunState*)((GFReportObject*)object)->run_state;
  GFControl* child = state ? state->child : nullptr;
  if (!child || !gfControlAlive(child) || !child->table) return 0;
  auto* found = (GFControl**)data;
  *found = (child->table->flags & GF_TF_FETCHING) ? child : gfNestedFetchingChild(child);
  return *found ? 1 : 0;
}

GFControl* gfNestedFetchingChild(GFControl* control) {
  GFControl* found = nullptr;
  if (control && (control->flags_b & GF_FB_HAS_REPORT))
    gfForEachObject(control, &found, find_fetching, GF_OBJ_REPORT);
  return found;
}

int gfNestedBandCode(GFControl* control, const GFObject* report) {
  const GFBand* band = report->band;
  if (!band) return GF_NB_NONE;
  if (band == control->detail_band) return GF_NB_DETAIL;
  for (const GFBand* b = control->header_band; b; b = b->next)
    if (b == band) return GF_NB_HEADER;
  if (band == control->footer_band) return GF_NB_FOOTER;
  if (band == control->background_band) return GF_NB_BACKGROUND;
  if (band == control->foreground_band) return GF_NB_FOREGROUND;
  if (band == control->summary_band) return GF_NB_SUMMARY;
  for (const GFGroup* g = control->groups; g; g = g->next) {
    if (band == &g->header) return GF_NB_GROUP_HEADER;
    if (band == &g->trailer) return GF_NB_GROUP_TRAILER;
  }
  return GF_NB_NONE;
}

/* The slot of GFNestedRowSlots that holds a band code's lists; -1 for no band. */
static int slot_of(int band_code) {
  static const int8_t slots[] = {-1,                 /* none */
                                 GF_NS_DETAIL,       GF_NS_HEADER,       GF_NS_FOOTER,
                                 GF_NS_SUMMARY,      GF_NS_GROUP_HEADER, GF_NS_GROUP_TRAILER,
                                 GF_NS_BACKGROUND,   GF_NS_FOREGROUND};
  return band_code >= 1 && band_code <= 8 ? slots[band_code] : -1;
}

/* The heap of the rows a control shows: its primary's while it shows another Gridform's
 * rows. The nested slots, lists and instance records of a row's extensions live there,
 * whichever member made them, so that whoever frees the row (the primary, or a sharer
 * leaving) frees them in the heap they came from. */
static VM_HEAP rows_heap(GFControl* control) {
  GFControl* primary = gfSharePrimary(control);
  return primary ? primary->heap : control->heap;
}

/* This control's layout record of a primary row, or NULL. */
static GFRowExt* ext_of(GFControl* control, int32_t row) {
  GFTable* table = control->table;
  if (!table || row < 0 || row >= table->buffers[GF_PRIMARY].count) return nullptr;
  if ((table->flags & GF_TF_ROWS_UNLAID) && gfRowExtsMake(control)) return nullptr;
  GFRow* r = table->buffers[GF_PRIMARY].rows[row];
  int index = table->sharer_index;
  if (!r || !r->header.extensions || index < 0 || index >= table->next_sharer_index)
    return nullptr;
  return r->header.extensions[index];
}

int gfNestedRowSlots(GFControl* control, int band_code, int32_t row, GFNestedList** list,
                     int create) {
  *list = nullptr;
  int slot = slot_of(band_code);
  GFRowExt* ext = ext_of(control, row);
  if (slot < 0 || !ext) return 0;
  if (!ext->nested && create) ext->nested = vm_mem_new<GFNestedRowSlots>(rows_heap(control), 0);
  if (!ext->nested) return create ? 0 : 1;
  *list = ext->nested->lists[slot];
  return 1;
}

/* Stores a list back into its row slot. */
static void store_list(GFControl* control, int band_code, int32_t row, GFNestedList* list) {
  GFRowExt* ext = ext_of(control, row);
  if (ext && ext->nested) ext->nested->lists[slot_of(band_code)] = list;
}

GFNestedInstance* gfNestedInstanceAt(GFControl* control, int index, int32_t row, int band_code) {
  GFNestedList* list;
  if (row < 0 || index < 0 || !gfNestedRowSlots(control, band_code, row, &list, 0) || !list ||
      index >= list->count)
    return nullptr;
  return list->items[index];
}

GFNestedContext* gfNestedTopContext(GFControl* control) {
  return gfNestedContextOf(top_of(control));
}

int gfNestedDepth(GFControl* control, int start) {
  for (GFControl* c = control; c && is_nested(c); c = c->nested->parent) start++;
  return start;
}

/* ---- Binding -------------------------------------------------------------------------------- */

/* Moves the child table's buffers into the instance (the instance takes ownership). */
static void take_buffers(GFNestedInstance* inst, GFTable* table, bool primary_only) {
  inst->primary = table->buffers[GF_PRIMARY];
  if (primary_only) return;
  inst->deleted = table->buffers[GF_DELETE];
  inst->filter = table->buffers[GF_FILTER];
  inst->nested_row_count = table->nested_row_count;
}

/* Leaves the child table without the bound instance's data. */
static void clear_buffers(GFTable* table, bool primary_only) {
  table->buffers[GF_PRIMARY] = GFRowBuffer{};
  if (primary_only) return;
  table->buffers[GF_DELETE] = GFRowBuffer{};
  table->buffers[GF_FILTER] = GFRowBuffer{};
  table->current_row = -1;
  table->arg_values = nullptr;
}

/* A child bound to the row that shares a primary's rows is that primary's sharer while
 * bound: the share link, its index among the sharers, the length of the rows' extension
 * arrays and the primary's value file are lent to its table (a primary that keeps its rows
 * on disk holds their values' offsets in its own file; the child's own file, if any, holds
 * those of its other rows). */
static void lend_share_link(GFNestedContext* ctx, GFTable* table, const GFNestedInstance* inst) {
  GFControl* primary = gfControlFromWindow(inst->share_link);
  if (!primary || !primary->table) return;
  table->share_link = inst->share_link;
  table->sharer_index = inst->sharer_index;
  table->next_sharer_index = primary->table->next_sharer_index;
  if (!ctx->disk_store_lent) ctx->own_disk_store = table->disk_store;
  ctx->disk_store_lent = 1;
  table->disk_store = primary->table->disk_store;
}

void gfNestedOwnDiskStoreBack(GFControl* child) {
  GFNestedContext* ctx = child ? child->nested : nullptr;
  if (!ctx || !ctx->disk_store_lent || !child->table) return;
  child->table->disk_store = ctx->own_disk_store;
  ctx->own_disk_store = nullptr;
  ctx->disk_store_lent = 0;
}

/* The child's table shows its own rows again. */
static void take_share_link_back(GFControl* child) {
  GFTable* table = child->table;
  table->share_link = nullptr;
  table->sharer_index = 0;
  table->next_sharer_index = 1;
  gfNestedOwnDiskStoreBack(child);
}

GFControl* gfBindNested(GFControl* parent, int index, int32_t row, int band_code) {
  if (!parent || row < 0) return nullptr;
  GFNestedInstance* inst = gfNestedInstanceAt(parent, index, row, band_code);
  if (!inst || !inst->child) return nullptr;
  GFControl* child = inst->child;
  GFTable* table = child->table;
  GFNestedContext* ctx = child->nested;
  if (!table || !ctx) return nullptr;
  /* Its own retrieve runs: the child is left as it is, but a bind it already holds is
   * counted, so that the caller's unbind does not end the retrieve's own bind. */
  if ((table->flags & GF_TF_FETCHING) || (ctx->flags & GF_NC_RETRIEVING)) {
    if (ctx->bind_count > 0) ctx->bind_count++;
    return child;
  }
  if (ctx->bind_count > 0) return ctx->bound == inst ? (ctx->bind_count++, child) : nullptr;
  bool primary_only = ctx->flags & GF_NC_PRIMARY_ONLY;
  table->buffers[GF_PRIMARY] = inst->primary;
  if (!primary_only) {
    table->buffers[GF_DELETE] = inst->deleted;
    table->buffers[GF_FILTER] = inst->filter;
    table->nested_row_count = inst->nested_row_count;
    table->arg_values = inst->arg_values;
  }
  if (inst->share_link) lend_share_link(ctx, table, inst);
  ctx->bound_row = row;
  ctx->bound = inst;
  ctx->height = inst->height;
  ctx->x_offset = inst->x;
  ctx->print_y_offset = inst->print_y;
  ctx->y_offset = inst->y;
  ctx->band_code = inst->band_code;
  ctx->bind_count = 1;
  /* the report totals the child holds are another row's: read them anew for these rows */
  child->state |= GF_ST_AGGR_PENDING;
  return child;
}

void gfUnbindNested(GFControl* child) {
  GFNestedContext* ctx = child ? child->nested : nullptr;
  if (!ctx || ctx->bind_count <= 0) return;
  if (--ctx->bind_count > 0) return;
  GFTable* table = child->table;
  bool primary_only = ctx->flags & GF_NC_PRIMARY_ONLY;
  /* The buffers may have been grown or replaced while bound: the instance keeps what the
   * table holds now, never an array that was freed meanwhile. */
  if (ctx->bound) {
    take_buffers(ctx->bound, table, primary_only);
    if (!primary_only) ctx->bound->arg_values = table->arg_values;
    if (ctx->bound->share_link) take_share_link_back(child);
  }
  clear_buffers(table, primary_only);
  ctx->bound = nullptr;
}

void gfNestedKeepBuffers(GFControl* child) {
  GFNestedContext* ctx = child ? child->nested : nullptr;
  if (!ctx || !ctx->bound || ctx->bind_count <= 0 || !child->table) return;
  bool primary_only = ctx->flags & GF_NC_PRIMARY_ONLY;
  take_buffers(ctx->bound, child->table, primary_only);
  if (!primary_only) ctx->bound->arg_values = child->table->arg_values;
}

/* The nested controls from child up to the outermost nested one, child first. */
static int chain_of(GFControl* child, GFControl** levels, int max) {
  int n = 0;
  for (GFControl* c = child; c && n < max && gfControlAlive(c) && is_nested(c); c = c->nested->parent)
    levels[n++] = c;
  return n;
}

/* The deepest nesting a chain is followed through; deeper levels are not bound. */
#define GF_NESTED_CHAIN_MAX 64

int gfNestedBindChain(GFControl* child) {
  GFControl* levels[GF_NESTED_CHAIN_MAX];
  int n = chain_of(child, levels, GF_NESTED_CHAIN_MAX);
  if (n == 0 || levels[0] != child) return GF_BAD_ARGUMENT;
  for (int i = n - 1; i >= 0; i--) {      /* outermost first: its rows hold the next instance */
    GFNestedContext* ctx = levels[i]->nested;
    GFControl* bound = ctx->parent && ctx->report && ctx->bound_row >= 0 && gfControlAlive(ctx->parent)
                           ? gfBindNested(ctx->parent, ctx->report->report_id - 1, ctx->bound_row, ctx->band_code)
                           : nullptr;
    if (bound != levels[i]) {
      for (int k = i + 1; k < n; k++) gfUnbindNested(levels[k]);   /* innermost of those first */
      return GF_BAD_ARGUMENT;
    }
  }
  return 0;
}

void gfNestedUnbindChain(GFControl* child) {
  GFControl* levels[GF_NESTED_CHAIN_MAX];
  int n = chain_of(child, levels, GF_NESTED_CHAIN_MAX);
  /* the child first: it hands its rows back into a row its parent still holds */
  for (int i = 0; i < n; i++)
    if (levels[i]->nested->bind_count > 0) gfUnbindNested(levels[i]);
}

/* ---- Scope of a change ---------------------------------------------------------------------- */

GFNestedRows::GFNestedRows(GFControl* control) : control_(control) {
  if (!control || !is_nested(control)) return;
  nested_ = true;
  parent_ = control->nested->parent;
  bound_ = gfNestedBindChain(control) == 0;
}

int GFNestedRows::sync() {
  if (!bound_) return 0;
  int result = gfNestedSync(control_);
  release();
  return result;
}

void GFNestedRows::set_aside() {
  if (!bound_) return;
  gfNestedKeepBuffers(control_);
  for (GFControl* c = control_; c && gfControlAlive(c) && is_nested(c); c = c->nested->parent)
    if (c->nested->bound) c->nested->bound->flags |= GF_NI_RELAYOUT;
  release();
}

void GFNestedRows::release() {
  if (!bound_) return;
  bound_ = false;
  /* a child that died is not touched: the binds above it are let go from its parent */
  gfNestedUnbindChain(gfControlAlive(control_) ? control_ : parent_);
}

GFNestedInstance* gfNestedResetInstance(GFControl* child) {
  GFNestedContext* ctx = child ? child->nested : nullptr;
  GFNestedInstance* inst = ctx && ctx->bind_count > 0 ? ctx->bound : nullptr;
  if (!inst) return nullptr;
  vm_mem_free(child->heap, inst->page_table);
  inst->page_table = nullptr;
  inst->page_count = inst->last_page = inst->height = 0;
  inst->flags |= GF_NI_RELAYOUT;
  return inst;
}

GFNestedRetrieve::GFNestedRetrieve(GFControl* child) {
  GFNestedContext* ctx = child && is_nested(child) ? child->nested : nullptr;
  GFNestedInstance* inst = gfNestedResetInstance(child);
  if (!ctx || !inst) return;
  child_ = child;
  inst->primary = GFRowBuffer{};          /* the table holds them while the retrieve runs */
  ctx->flags |= GF_NC_RETRIEVING;
  for (GFControl* p = ctx->parent; p && count_ < max_levels && gfControlAlive(p);
       p = is_nested(p) ? p->nested->parent : nullptr) {
    held_[count_++] = p;
    p->rows_held++;
  }
}

GFNestedRetrieve::~GFNestedRetrieve() {
  for (int i = 0; i < count_; i++)
    if (gfControlAlive(held_[i])) held_[i]->rows_held--;
  if (child_ && gfControlAlive(child_) && child_->nested) child_->nested->flags &= (uint16_t)~GF_NC_RETRIEVING;
}

/* ---- Freeing ---------------------------------------------------------------------------------- */

static void free_buffer(GFControl* child, GFRowBuffer* b) {
  for (int32_t i = 0; i < b->count; i++) gfFreeRow(child->heap, child->table, b->rows[i]);
  vm_mem_free(child->heap, b->rows);
  *b = GFRowBuffer{};
}

/* Frees an instance: its rows, arguments and pages in the child's heap, then the record;
 * the top counts one instance fewer. */
static void free_instance(VM_HEAP heap, GFNestedInstance* inst) {
  if (!inst) return;
  if (GFControl* child = inst->child) {
    GFNestedContext* ctx = child->nested;
    GFNestedContext* top = ctx && ctx->top ? ctx->top->nested : nullptr;
    if (top && top->instances > 0) top->instances--;
    if (ctx && ctx->bound == inst) {       /* the child holds these rows now: let go first */
      take_buffers(inst, child->table, false);   /* they may have been grown or replaced */
      inst->arg_values = child->table->arg_values;
      clear_buffers(child->table, false);
      if (inst->share_link) take_share_link_back(child);
      ctx->bound = nullptr;
      ctx->bind_count = 0;
    }
    if (inst->share_link) {               /* the rows are the primary's: it forgets the child */
      gfShareNestedInstanceGone(child, inst);
    } else {
      free_buffer(child, &inst->primary);
      free_buffer(child, &inst->deleted);
      free_buffer(child, &inst->filter);
    }
    gfFreeArgValues(child, inst->arg_values);
    vm_mem_free(child->heap, inst->page_table);
  }
  vm_mem_free(heap, inst);
}

void gfNestedFreeRowSlots(VM_HEAP heap, GFRowExt* ext) {
  if (!ext || !ext->nested) return;
  for (GFNestedList* list : ext->nested->lists) {
    if (!list) continue;
    for (int32_t k = 0; k < list->count; k++) free_instance(heap, list->items[k]);
    vm_mem_free(heap, list);
  }
  vm_mem_free(heap, ext->nested);
  ext->nested = nullptr;
}

void gfNestedFreeRow(GFControl* control, GFRow* row) {
  GFTable* table = control->table;
  if (!row || !row->header.extensions) return;
  for (int i = 0; i < table->next_sharer_index; i++)
    gfNestedFreeRowSlots(rows_heap(control), row->header.extensions[i]);
}

/* Frees the instances of every row of a row array. */
static void free_rows_instances(GFControl* control, GFRow** rows, int32_t count) {
  for (int32_t i = 0; rows && i < count; i++) gfNestedFreeRow(control, rows[i]);
}

static int close_child(GFControl*, GFObject* object, void*) {
  GFReportObject* report = (GFReportObject*)object;
  GFReportRunState* state = (GFReportRunState*)report->run_state;
  if (state && state->child) {
    GFControl* child = state->child;
    state->child = nullptr;
    if (window_seam.close) window_seam.close(child);
  }
  return 0;
}

void gfNestedFreeControl(GFControl* control) {
  if (!control || !(control->flags_b & GF_FB_HAS_REPORT)) return;
  if (GFTable* table = control->table) {
    for (GFRowBuffer& b : table->buffers) free_rows_instances(control, b.rows, b.count);
    free_rows_instances(control, table->syntax_rows, table->syntax_row_count);
  }
  gfForEachObject(control, nullptr, close_child, GF_OBJ_REPORT);
}

void gfNestedResetObject(GFControl* control, GFReportObject* report) {
  if (GFTable* table = control->table)
    for (GFRowBuffer& b : table->buffers) free_rows_instances(control, b.rows, b.count);
  close_child(control, report, nullptr);
}

void gfNestedMarkAllDirty(GFControl* control) {
  GFTable* table = control->table;
  if (!table) return;
  for (int32_t r = 0; r < table->buffers[GF_PRIMARY].count; r++) {
    GFRowExt* ext = ext_of(control, r);
    if (!ext || !ext->nested) continue;
    for (GFNestedList* list : ext->nested->lists)
      for (int32_t k = 0; list && k < list->count; k++)
        if (list->items[k] && list->items[k]->child) list->items[k]->flags |= GF_NI_RELAYOUT;
  }
}

/* ---- Nest arguments ------------------------------------------------------------------------- */

/* A copy of bytes in the child's heap; NULL when out of memory. */
static void* copy_block(GFControl* child, const void* bytes, size_t size) {
  void* block = vm_mem_alloc(child->heap, size, 0);
  if (block) memcpy(block, bytes, size);
  return block;
}

static bool datetime_null(const GFDateTime& v) {
  return v.year == GF_NO_DATE && v.hour == GF_NO_TIME;
}

/* One argument's value for a declared type from its root evaluated in the parent's context:
 * 1 with *out (NULL for null), 0 for a root of the wrong kind, -1 out of memory. */
static int arg_value(const GFEvalContext* parent, GFControl* child, int type, GFAttrValue* root,
                     void** out) {
  *out = nullptr;
  int kind = root ? root->kind : -1;
  switch (type) {
    case GF_ARG_STRING: {
      if (kind != GF_ATTR_STRING) return 0;
      const WCHAR* text = gfEvalStringAttr(parent, root);
      if (text && !(*out = vm_mem_strdup(child->heap, text, 0))) return GF_FAILED;
      return 1;
    }
    case GF_ARG_NUMBER: {
      if (kind != GF_ATTR_NUMBER && kind != GF_ATTR_INT) return 0;
      double v = kind == GF_ATTR_INT ? gfEvalIntAttr(parent, root) : gfEvalDoubleAttr(parent, root);
      if (v == DBL_MAX) return 1;          /* the null number */
      return (*out = copy_block(child, &v, sizeof v)) ? 1 : -1;
    }
    case GF_ARG_DATETIME: case GF_ARG_DATE: case GF_ARG_TIME: {
      bool fits = type == GF_ARG_DATETIME ? kind == GF_ATTR_DATETIME
                  : type == GF_ARG_DATE   ? kind == GF_ATTR_DATE || kind == GF_ATTR_DATETIME
                                          : kind == GF_ATTR_TIME;
      if (!fits) return 0;
      GFDateTime v = gfEvalDatetimeAttr(parent, root);
      if (datetime_null(v)) return 1;
      if (type == GF_ARG_DATE) v.hour = GF_NO_TIME, v.minute = v.second = 0, v.microseconds = 0;
      if (type == GF_ARG_TIME) v.year = GF_NO_DATE, v.month = 0, v.day = 0;
      return (*out = copy_block(child, &v, sizeof v)) ? 1 : -1;
    }
    default: return 0;
  }
}

static void show_message(GFControl* parent, int number, const WCHAR* name);

GFArgValueList* gfNestedArgValues(GFControl* parent, int32_t row, GFControl* child, GFReportObject* report) {
  const GFArgDeclList* decls = child->table ? child->table->arg_decls : nullptr;
  const GFNestArguments* nest = report->nest_arguments;
  int count = decls ? decls->count : 0;
  bool ok = nest && count > 0 && nest->count == count;
  GFArgValueList* list = nullptr;
  if (ok) {
    size_t bytes = sizeof(GFArgValueList) + sizeof(GFArgValue) * (size_t)count;
    list = (GFArgValueList*)vm_mem_alloc(child->heap, bytes, 0);
    if (!list) return nullptr;
    memset(list, 0, bytes);
    GFEvalContext at = gfEvalRow(parent, row);
    for (int i = 0; i < count && ok; i++) {
      GFArgValue* v = &list->items[i];
      v->type = (uint8_t)decls->items[i].type;
      v->elements = -1;
      int got = arg_value(&at, child, decls->items[i].type, nest->items[i], &v->single);
      list->count = (int16_t)(i + 1);
      if (got < 0) {
        gfFreeArgValues(child, list);
        return nullptr;                   /* out of memory: nothing to say but no retrieve */
      }
      ok = got == 1;
    }
  }
  if (ok) return list;
  gfFreeArgValues(child, list);
  show_message(parent, GF_MSG_NEST_ARGUMENTS, nullptr);
  return nullptr;
}

/* ---- Creation ----------------------------------------------------------------------------------- */

/* Shows a message of creation in a box (its %s the data object name) unless the parent
 * is quiet. */
static void show_message(GFControl* parent, int number, const WCHAR* name) {
  WCHAR* text = gfLoadMessage(parent->heap, 0, number, name ? name : u"");
  if (text) gfShowControlError(parent, text, GF_MSG_GRIDFORM_ERROR);
  vm_mem_free(parent->heap, text);
}

static GFReportRunState* run_state_of(GFControl* parent, GFReportObject* report) {
  if (!report->run_state) report->run_state = vm_mem_new<GFReportRunState>(parent->heap, 0);
  return (GFReportRunState*)report->run_state;
}

/* Whether the parent, or a nested control above it, shows the named definition: loading
 * it again would nest without end. */
static bool recursion(GFControl* parent, const WCHAR* name) {
  for (GFControl* c = parent; c && is_nested(c); c = c->nested->parent) {
    const GFReportObject* r = c->nested->report;
    if (r && r->data_object && lstrcmpiW(r->data_object, name) == 0) return true;
  }
  return false;
}

/* The instance of a report id in a row, made (with its list and row slots) when missing. */
static GFNestedInstance* instance_for(GFControl* parent, GFReportObject* report, int32_t row,
                                      int band_code) {
  GFNestedList* list;
  if (!gfNestedRowSlots(parent, band_code, row, &list, 1)) return nullptr;
  int32_t id = report->report_id;
  if (id < 1) return nullptr;
  if (!list || list->count < id) {
    size_t bytes = sizeof(GFNestedList) + sizeof(GFNestedInstance*) * (size_t)id;
    GFNestedList* grown = (GFNestedList*)vm_mem_realloc(rows_heap(parent), list, bytes, 0);
    if (!grown) return nullptr;
    int32_t old = list ? grown->count : 0;
    for (int32_t k = old; k < id; k++) grown->items[k] = nullptr;
    grown->count = id;
    list = grown;
    store_list(parent, band_code, row, list);
  }
  if (!list->items[id - 1]) {
    GFNestedInstance* inst = vm_mem_new<GFNestedInstance>(rows_heap(parent), 0);
    if (!inst) return nullptr;
    inst->parent_row = row;
    inst->report = report;
    inst->band_code = (int16_t)band_code;
    list->items[id - 1] = inst;
  }
  return list->items[id - 1];
}

/* Loads the child of a report object and makes it a nested child of parent: 0 done, else
 * the message number that says why not (with the instance flag in *flag). */
static int load_child(GFControl* parent, GFReportObject* report, int32_t row, GFControl** out,
                      uint16_t* flag) {
  *out = nullptr;
  GFControl* top = top_of(parent);
  const WCHAR* name = report->data_object;
  if (!name || recursion(parent, name)) {
    gfNestedContextOf(top)->flags |= GF_NC_STOPPED;   /* no more instances under the top */
    *flag = GF_NI_REFUSED;
    return GF_MSG_RECURSION;
  }
  GFControl* child = gfNestedLoadDefinition(parent, name);
  if (!child) {
    *flag = GF_NI_LOAD_FAILED;
    return GF_MSG_LOAD_FAILED;
  }
  GFNestedContext* ctx = nullptr;
  int refusal = 0;
  if (child->processing == GF_STYLE_RICHTEXT) refusal = GF_MSG_RICHTEXT_CHILD;
  else if (!child->table || !(ctx = gfNestedContextOf(child))) refusal = GF_MSG_LOAD_FAILED;
  if (refusal) {
    if (window_seam.close) window_seam.close(child);
    *flag = refusal == GF_MSG_RICHTEXT_CHILD ? GF_NI_REFUSED : GF_NI_LOAD_FAILED;
    return refusal;
  }
  child->flags_b |= GF_FB_NESTED_CHILD;
  if (parent->flags_b & GF_FB_QUIET) child->flags_b |= GF_FB_QUIET;
  ctx->bound_row = row;
  ctx->top = top;
  ctx->parent = parent;
  ctx->report = report;
  if (window_seam.open && window_seam.open(child)) {
    if (window_seam.close) window_seam.close(child);
    *flag = GF_NI_LOAD_FAILED;
    return GF_MSG_LOAD_FAILED;
  }
  *out = child;
  return 0;
}

/* Gives a child just loaded the report's criteria, before its first retrieve. A child
 * whose statement asks the user for criteria, or that refuses query mode (a UNION, a
 * nested SELECT, reports of its own), cannot take them: 0 applied or nothing to apply,
 * else message 14037 (the instance flag in *flag). The owner is withheld meanwhile: a
 * nested child with an owner keeps out of query mode, the criteria come before it has one. */
static int apply_criteria(GFControl* child, GFReportObject* report, uint16_t* flag) {
  GFTable* table = child->table;
  bool dialog = table->data_source == GF_SOURCE_RETRIEVE &&
                (table->columns[0].flags & GF_COL_CRITERIA_DIALOG);
  if (!dialog) {
    if (!report->criteria || !report->criteria[0] || table->buffers[GF_PRIMARY].count > 0 ||
        table->syntax_row_count > 0)
      return 0;
    GFNestedContext* ctx = child->nested;
    GFControl* owner = ctx->parent;
    ctx->parent = nullptr;
    int refused = criteria_hook ? criteria_hook(child, report->criteria) : 1;
    ctx->parent = owner;
    if (!refused) return 0;
  }
  *flag = GF_NI_NO_CRITERIA;
  return GF_MSG_NO_CRITERIA;
}

/* Fills the bound child's rows for the row: the copies of the definition's rows, or a
 * retrieve with the nest arguments through the parent's transaction. 0, or a message. */
static int fill_child(GFControl* parent, int32_t row, GFControl* child, GFReportObject* report,
                      GFReportRunState* state, GFNestedInstance* inst) {
  GFTable* table = child->table;
  if (table->syntax_row_count > 0) {       /* the definition carries its rows */
    inst->flags |= GF_NI_DEFINITION_ROWS;
    state->child_flags |= GF_NI_DEFINITION_ROWS;
    gfCopyDefinitionRows(child);
    return 0;
  }
  GFControl* top = top_of(parent);
  if (gfNestedContextOf(top)->flags & GF_NC_NO_RETRIEVE) return 0;
  if (child->processing == GF_STYLE_CROSSTAB && table->arg_decls && table->arg_decls->count > 0 &&
      parent->processing != GF_STYLE_COMPOSITE) {
    inst->flags |= GF_NI_REFUSED;
    state->refused |= GF_NI_REFUSED;
    return GF_MSG_CROSSTAB_ARGS;
  }
  /* rows saved with the top control stand in for the retrieve */
  if (saved_child.nested && saved_child.nested(parent, child, row, inst->band_code)) return 0;
  GFArgValueList* args = nullptr;
  if (table->arg_decls && table->arg_decls->count > 0) {
    args = gfNestedArgValues(parent, row, child, report);
    if (!args) return 0;                   /* shown already; the row shows no child rows */
  }
  VmTransaction* transaction = top->table ? top->table->connection.transaction : nullptr;
  if (parent->table && parent->table->connection.transaction)
    transaction = parent->table->connection.transaction;
  if (!transaction) {
    gfNotify(top, GFN_NEEDTRANSACTION);
    if (top->table) transaction = top->table->connection.transaction;
  }
  if (transaction) {
    VmTransaction* own = table->connection.transaction;
    table->connection.transaction = transaction;
    int dispatch = top->table && (top->table->flags & GF_TF_DISPATCHING) ? 1 : 0;
    /* a failed retrieve has reported itself (its database-error event); the row shows no
       child rows */
    (void)gfRetrieveRows(child, dispatch, args);
    table->connection.transaction = own;
  }
  gfFreeArgValues(child, args);
  return 0;
}

int gfCreateNestedInstance(GFControl* parent, GFReportObject* report, int32_t row, int retrieve) {
  if (!parent || !report || report->type != GF_OBJ_REPORT) return 0;
  GFTable* ptable = parent->table;
  if (!ptable || (ptable->flags & GF_TF_FETCHING) || row < 0 ||
      row >= ptable->buffers[GF_PRIMARY].count || !ptable->buffers[GF_PRIMARY].rows)
    return 0;
  GFNestedContext* top_ctx = gfNestedTopContext(parent);
  if (!top_ctx || (top_ctx->flags & GF_NC_STOPPED)) return 0;
  if (retrieve && (top_ctx->flags & GF_NC_NO_RETRIEVE)) return 0;
  int band_code = gfNestedBandCode(parent, report);
  GFNestedInstance* made = gfNestedInstanceAt(parent, report->report_id - 1, row, band_code);
  if (made && made->child) return 1;
  if (top_ctx->instances >= GF_NESTED_INSTANCES_MAX) {   /* before anything is made */
    top_ctx->flags |= GF_NC_STOPPED;
    show_message(parent, GF_MSG_LOAD_FAILED, report->data_object);
    return 0;
  }
  GFReportRunState* state = run_state_of(parent, report);
  GFNestedInstance* inst = state ? instance_for(parent, report, row, band_code) : nullptr;
  if (!inst) return 0;
  if (inst->child) return 1;
  if (state->refused) {                    /* the first load failed: never tried again */
    inst->flags |= state->refused;
    return 0;
  }
  GFControl* child = state->child;
  if (child && child->nested && child->nested->bind_count > 0) return 0;  /* in use elsewhere */
  int message = 0;
  bool loaded = false;
  uint16_t flag = 0;
  if (!child) {
    report->template_row = row;
    message = load_child(parent, report, row, &child, &flag);
    if (message) {
      inst->flags |= flag;
      state->refused |= flag;
    }
    state->child = child;
    loaded = child != nullptr;
  }
  if (child) {
    inst->child = child;
    top_ctx->instances++;
    if (!gfBindNested(parent, report->report_id - 1, row, band_code)) {
      inst->child = nullptr;               /* cannot happen for a child nobody holds */
      top_ctx->instances--;
      return 0;
    }
    /* the criteria once, when the child loads: its query state serves every row after */
    if (retrieve && loaded && (message = apply_criteria(child, report, &flag)) != 0) {
      inst->flags |= flag;                 /* no retrieve; no other row gets this child */
      state->refused |= flag;
    }
    if (retrieve && !message) message = fill_child(parent, row, child, report, state, inst);
    inst->flags |= GF_NI_RELAYOUT;
    gfUnbindNested(child);
  }
  if (message) show_message(parent, message, report->data_object);
  return message || !child ? 0 : 1;
}
