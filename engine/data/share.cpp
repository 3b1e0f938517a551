/* share.cpp - shared data: a secondary Gridform (a sharer) shows and changes the rows of a
 * primary. The primary owns the rows and their arrays; each sharer's buffers are copies of
 * the primary's descriptors, brought up to date by every path that grows, replaces or
 * shrinks a primary buffer, and every row carries one layout extension per member. */
#include <string.h>

#include <vector>

#include "data/data.h"
#include "data/query.h"
#include "data/reports.h"

/* ---- Members -------------------------------------------------------------------------------- */

static HWND window_of(GFControl* control) { return gfControlState(control)->window; }

/* The sharer windows of a primary table in list order (sharer index = position + 1). */
static std::vector<HWND> sharer_windows(GFTable* table) {
  std::vector<HWND> windows;
  if (!table || !table->sharers) return windows;
  for (void* w = vm_list_first(table->sharers); w; w = vm_list_next(table->sharers))
    windows.push_back((HWND)w);
  return windows;
}

/* The live sharer control of a window of the list, or NULL. */
static GFControl* sharer_control(HWND window, const GFTable* primary) {
  GFControl* control = gfControlFromWindow(window);
  if (!control || !control->table || control->table == primary) return nullptr;
  return control;
}

/* A nested child shares through one instance, the parent row it was bound for when it
 * joined: that instance keeps the share link and the primary's descriptors, and lends them
 * to the child while the child is bound to it. NULL for any other control. */
static GFNestedInstance* sharing_instance(const GFControl* control) {
  return (control->flags_b & GF_FB_NESTED_CHILD) && control->nested ? control->nested->sharing : nullptr;
}

/* Whether a sharer's table holds the shared rows now: always, but for a nested child only
 * while it is bound to its sharing instance (else it holds another row's rows, or none). */
static bool shows_shared_rows(const GFControl* control) {
  GFNestedInstance* inst = sharing_instance(control);
  return !inst || (control->nested->bound == inst && control->nested->bind_count > 0);
}

GFControl* gfSharePrimary(GFControl* control) {
  if (!control || !control->table || !control->table->share_link) return control;
  GFControl* primary = gfControlFromWindow(control->table->share_link);
  return primary && primary != control && primary->table ? primary : nullptr;
}

void gfShareForEachMember(GFControl* control, void (*visit)(GFControl* member, void* data),
                          void* data) {
  GFControl* primary = gfSharePrimary(control);
  if (!primary) return;
  visit(primary, data);
  for (HWND window : sharer_windows(primary->table))
    if (GFControl* sharer = sharer_control(window, primary->table); sharer && shows_shared_rows(sharer))
      visit(sharer, data);
}

bool gfRowsHeld(GFControl* control) {
  if (!control) return false;
  bool held = control->rows_held > 0 || control->row_walks > 0;
  gfShareForEachMember(control, [](GFControl* member, void* data) {
    if (member->rows_held > 0 || member->row_walks > 0) *(bool*)data = true;
  }, &held);
  return held;
}

void* gfShareTakeValue(GFControl* from, GFControl* to, int column, void* value) {
  if (!value || from->heap == to->heap) return value;
  void* copy = nullptr;
  if (column >= 1 && column < to->table->column_count)
    copy = gfItemCopyValue(to->heap, to->table->columns[column].type, value);
  vm_mem_free(from->heap, value);
  return copy;
}

/* ---- Buffers and extensions -------------------------------------------------------------- */

/* The primary buffer of a primary's data rows: in query mode the criteria rows are on show
 * in its table and the data rows wait in its query state. */
static GFRowBuffer data_rows(GFTable* primary, GFControl* owner) {
  GFQueryState* q = primary->query_state;
  if (!owner || !q || !(owner->flags_a & GF_FA_QUERYMODE)) return primary->buffers[GF_PRIMARY];
  return GFRowBuffer{q->count, q->capacity, q->rows};
}

void gfShareSyncBuffers(GFTable* primary) {
  std::vector<HWND> windows = sharer_windows(primary);
  GFControl* owner = nullptr;             /* the primary's control, found through a sharer */
  for (size_t i = 0; i < windows.size(); i++) {
    GFControl* sharer = sharer_control(windows[i], primary);
    if (!sharer) continue;                /* a window on its way out */
    GFNestedInstance* inst = sharing_instance(sharer);
    if (!owner) owner = gfControlFromWindow(inst ? inst->share_link : sharer->table->share_link);
    if (inst) {                           /* the descriptors its row lends it when bound */
      inst->primary = data_rows(primary, owner);
      inst->filter = primary->buffers[GF_FILTER];
      inst->deleted = primary->buffers[GF_DELETE];
      inst->sharer_index = (int16_t)(i + 1);
      inst->flags |= GF_NI_RELAYOUT;
      if (!shows_shared_rows(sharer)) continue;
    }
    GFTable* table = sharer->table;
    /* a sharer shows the data rows, also while its primary is in query mode */
    for (int b = 0; b < GF_BUFFER_COUNT; b++) table->buffers[b] = primary->buffers[b];
    table->buffers[GF_PRIMARY] = data_rows(primary, owner);
    table->next_sharer_index = primary->next_sharer_index;
    table->sharer_index = (int16_t)(i + 1);
    /* a nested child reads the primary's value file only while bound to the shared rows */
    if (!inst || sharer->nested->disk_store_lent) table->disk_store = primary->disk_store;
    int32_t count = table->buffers[GF_PRIMARY].count;
    if (table->current_row >= count) table->current_row = count - 1;
  }
}

/* A zeroed extension for a member (its group count, its detail height, its window), in
 * the heap of the rows. */
static GFRowExt* member_extension(const GFTable* table, VM_HEAP heap, GFControl* member,
                                   HWND window) {
  int32_t height = member && member->detail_band
                       ? gfUnitsToPixelsY(member, gfTargetOf(member), member->detail_band->height) : 0;
  GFRowExt* ext = gfNewRowExt(heap, table, member ? member->group_count : 0, height);
  if (ext) ext->window = window;
  return ext;
}

int gfShareFillExtensions(GFControl* primary, GFRow* row) {
  GFTable* table = primary->table;
  std::vector<HWND> windows = sharer_windows(table);
  for (size_t i = 0; i < windows.size(); i++) {
    int index = (int)i + 1;
    if (index >= table->next_sharer_index || row->header.extensions[index]) continue;
    GFControl* sharer = sharer_control(windows[i], table);
    row->header.extensions[index] = member_extension(table, primary->heap, sharer, windows[i]);
    if (!row->header.extensions[index]) return 1;
  }
  return 0;
}

/* Every row of the three buffers of a table and of the set its query state keeps apart (the
 * data rows in query mode, the criteria rows out of it): each carries an extension per
 * member. */
template <class Visit>
static bool each_row(GFTable* table, Visit visit) {
  for (GFRowBuffer& b : table->buffers)
    for (int32_t i = 0; i < b.count; i++)
      if (b.rows[i] && !visit(b.rows[i])) return false;
  if (GFQueryState* q = table->query_state)
    for (int32_t i = 0; i < q->count; i++)
      if (q->rows[i] && !visit(q->rows[i])) return false;
  return true;
}

/* Gives every row an extension array one entry longer, the new entry a zeroed extension of
 * the secondary. false when out of memory (the rows done so far lose the new entry again). */
static bool add_extensions(GFControl* primary, GFControl* secondary, HWND window) {
  if (gfRowExtsMake(primary)) return false;  /* rows fetched without them get theirs first */
  GFTable* table = primary->table;
  int16_t index = table->next_sharer_index;
  VM_HEAP heap = primary->heap;
  std::vector<GFRow*> done;
  bool ok = each_row(table, [&](GFRow* row) {
    GFRowHeader* header = &row->header;
    GFRowExt** grown = (GFRowExt**)vm_mem_alloc(heap, sizeof(GFRowExt*) * ((size_t)index + 1), 0);
    GFRowExt* ext = grown ? member_extension(table, heap, secondary, window) : nullptr;
    if (!ext) {
      vm_mem_free(heap, grown);
      return false;
    }
    for (int i = 0; i < index; i++) grown[i] = header->extensions ? header->extensions[i] : nullptr;
    grown[index] = ext;
    if (header->own_extensions) vm_mem_free(heap, header->extensions);
    header->extensions = grown;
    header->own_extensions = 1;
    done.push_back(row);
    return true;
  });
  if (ok) return true;
  for (GFRow* row : done) {
    vm_mem_free(heap, row->header.extensions[index]);
    row->header.extensions[index] = nullptr;
  }
  return false;
}

/* Every row loses the extension at index; the later entries move down one place. */
static void compact_extensions(GFControl* primary, int index) {
  GFTable* table = primary->table;
  int16_t count = table->next_sharer_index;
  each_row(table, [&](GFRow* row) {
    GFRowExt** ext = row->header.extensions;
    if (!ext) return true;
    gfFreeRowExt(primary->heap, ext[index]);
    for (int i = index; i + 1 < count; i++) ext[i] = ext[i + 1];
    ext[count - 1] = nullptr;
    return true;
  });
}

/* ---- Joining and leaving ------------------------------------------------------------------- */

/* A table that no longer shows another's rows: empty buffers, no link, no current row. */
static void leave_empty(GFControl* sharer) {
  GFTable* table = sharer->table;
  for (GFRowBuffer& b : table->buffers) b = GFRowBuffer{};
  table->share_link = nullptr;
  table->sharer_index = 0;
  table->next_sharer_index = 1;
  table->current_row = -1;
  table->current_column = -1;
  table->disk_store = nullptr;
}

/* Removes the sharer at index (its control when still reachable) from a primary. */
static void detach_index(GFControl* primary, int index, GFControl* sharer) {
  GFTable* table = primary->table;
  if (!table->sharers || index < 1 || index >= table->next_sharer_index) return;
  int position = 1;
  for (void* w = vm_list_first(table->sharers); w; w = vm_list_next(table->sharers), position++) {
    if (position == index) {
      vm_list_remove_current(table->sharers);
      break;
    }
  }
  compact_extensions(primary, index);
  table->next_sharer_index--;
  GFNestedInstance* inst = sharer ? sharing_instance(sharer) : nullptr;
  bool shown = sharer && shows_shared_rows(sharer);
  if (inst) {                             /* its row shows rows of its own again: none */
    inst->primary = inst->filter = inst->deleted = GFRowBuffer{};
    inst->share_link = nullptr;
    inst->sharer_index = 0;
    inst->flags |= GF_NI_RELAYOUT;
    sharer->nested->sharing = nullptr;
  }
  if (shown) {
    if (inst) {
      gfNestedOwnDiskStoreBack(sharer);
      GFDiskStoreFile* own = sharer->table->disk_store;
      leave_empty(sharer);
      sharer->table->disk_store = own;
    } else {
      leave_empty(sharer);
    }
    gfRowsChanged(sharer, GF_ROWS_ADOPTED);
  }
  if (vm_list_count(table->sharers) == 0) {
    vm_list_destroy(table->sharers);
    table->sharers = nullptr;
  }
  gfShareSyncBuffers(table);              /* renumbers the sharers that remain */
}

void gfShareDataDetach(GFControl* primary, GFControl* sharer) {
  GFTable* table = primary ? primary->table : nullptr;
  if (!table || !table->sharers) return;
  if (!sharer || sharer == primary) {
    while (table->sharers) {
      HWND first = (HWND)vm_list_first(table->sharers);
      detach_index(primary, 1, sharer_control(first, table));
    }
    return;
  }
  if (GFNestedInstance* inst = sharing_instance(sharer)) {
    if (inst->share_link == window_of(primary)) detach_index(primary, inst->sharer_index, sharer);
    return;
  }
  if (sharer->table && sharer->table->share_link == window_of(primary))
    detach_index(primary, sharer->table->sharer_index, sharer);
}

void gfShareNestedInstanceGone(GFControl* child, GFNestedInstance* instance) {
  GFNestedContext* ctx = child->nested;
  GFControl* primary = gfControlFromWindow(instance->share_link);
  if (ctx && ctx->sharing == instance && primary && primary->table) {
    gfShareDataDetach(primary, child);
    return;
  }
  if (ctx && ctx->sharing == instance) ctx->sharing = nullptr;
  instance->primary = instance->filter = instance->deleted = GFRowBuffer{};
  instance->share_link = nullptr;
}

void gfShareSyncNested(GFControl* control) {
  GFControl* primary = gfSharePrimary(control);
  GFTable* table = primary ? primary->table : nullptr;
  if (!table || !table->sharers) return;
  gfShareSyncBuffers(table);
  for (HWND window : sharer_windows(table)) {
    GFControl* sharer = sharer_control(window, table);
    if (sharer && sharing_instance(sharer)) gfNestedSync(sharer);
  }
}

void gfShareForget(GFControl* control) {
  GFTable* table = control->table;
  if (!table) return;
  if (GFNestedInstance* inst = sharing_instance(control)) {
    GFControl* primary = gfControlFromWindow(inst->share_link);
    if (primary && primary != control && primary->table) gfShareDataDetach(primary, control);
  }
  if (table->share_link) {
    /* the control is no longer registered: its primary finds it by its index */
    GFControl* primary = gfControlFromWindow(table->share_link);
    if (primary && primary->table && primary != control)
      detach_index(primary, table->sharer_index, control);
    else
      leave_empty(control);
  }
  if (!table->sharers) return;
  std::vector<HWND> nested;               /* their parents show their rows gone afterwards */
  for (HWND window : sharer_windows(table))
    if (GFControl* sharer = sharer_control(window, table); sharer && sharing_instance(sharer))
      nested.push_back(window);
  gfShareDataDetach(control, nullptr);
  for (HWND window : nested)
    if (GFControl* sharer = gfControlFromWindow(window)) gfNestedSync(sharer);
}

static bool types_match(int a, int b) {
  auto dated = [](int t) { return t == GF_TYPE_DATETIME || t == GF_TYPE_DATE; };
  return a == b || (dated(a) && dated(b));
}

/* Joins secondary (bound, when a nested child) to primary's sharers. */
static int join(GFControl* primary, GFControl* secondary) {
  GFTable* table = primary->table;
  GFTable* other = secondary->table;
  if (table->column_count != other->column_count) return GF_BAD_COLUMN;
  for (int j = 1; j < table->column_count; j++)
    if (!types_match(table->columns[j].type, other->columns[j].type)) return GF_BAD_ARGUMENT;
  HWND primary_window = window_of(primary);
  HWND window = window_of(secondary);
  if (!primary_window || !window) return GF_BAD_ARGUMENT;
  if (other->share_link == primary_window) return 0;
  /* a control showing another's rows is never in query mode: the joining one leaves it */
  if ((secondary->flags_a & GF_FA_QUERYMODE) && !gfToggleQueryMode(secondary, 0)) return GF_BAD_ARGUMENT;
  /* a control that could not leave what it shares (its top died in an event of the layout
     that followed) joins nothing: neither side is touched further */
  if (other->share_link || other->sharers)
    if (int left = gfShareDataOffOf(secondary); left != 0) return left;
  for (const GFRowBuffer& b : other->buffers)
    if (b.count || b.rows) {
      gfFreeAllRows(secondary, 1);          /* a joining control gives up its own rows */
      break;
    }
  if (!add_extensions(primary, secondary, window)) return GF_FAILED;
  int16_t index = table->next_sharer_index;
  if (!table->sharers) table->sharers = vm_list_create(primary->heap, primary->group);
  if (!table->sharers || !vm_list_append(table->sharers, window)) {
    each_row(table, [&](GFRow* row) {     /* what add_extensions gave every row */
      vm_mem_free(primary->heap, row->header.extensions[index]);
      row->header.extensions[index] = nullptr;
      return true;
    });
    if (table->sharers && vm_list_count(table->sharers) == 0) {
      vm_list_destroy(table->sharers);
      table->sharers = nullptr;
    }
    return GF_FAILED;
  }
  table->next_sharer_index++;
  other->share_link = primary_window;
  other->sharer_index = index;
  other->current_row = -1;
  other->current_column = -1;
  if (GFNestedContext* ctx = (secondary->flags_b & GF_FB_NESTED_CHILD) ? secondary->nested : nullptr) {
    ctx->sharing = ctx->bound;            /* the row it is bound for keeps the link */
    ctx->sharing->share_link = primary_window;
    ctx->sharing->sharer_index = index;
  }
  gfShareSyncBuffers(table);
  gfRowsChanged(secondary, GF_ROWS_ADOPTED);
  return 0;
}

int gfShareDataOf(GFControl* primary, GFControl* secondary) {
  if (!primary || !secondary || primary == secondary) return GF_BAD_ARGUMENT;
  if (primary->table && primary->table->share_link) primary = gfSharePrimary(primary);
  if (!primary || primary == secondary || !primary->table || !secondary->table) return GF_BAD_ARGUMENT;
  /* a nested child's rows are another's only for the parent row it shares through */
  if (primary->flags_b & GF_FB_NESTED_CHILD) return GF_BAD_ARGUMENT;
  /* a nested child joins through the parent row it was last bound for; the parent shows
     the shared rows afterwards */
  GFNestedRows nested(secondary);
  if (nested.refused()) return GF_BAD_ARGUMENT;
  if (nested.nested() && secondary->nested->sharing && secondary->nested->sharing != secondary->nested->bound)
    if (int left = gfShareDataOffOf(secondary); left != 0) return left;   /* one row of a child shares at a time */
  int result = join(primary, secondary);
  if (result != 0) return result;
  return nested.sync() ? GF_BAD_ARGUMENT : 0;
}

int gfShareDataOffOf(GFControl* control) {
  if (!control || !control->table) return GF_BAD_ARGUMENT;
  GFTable* table = control->table;
  if (GFNestedInstance* inst = sharing_instance(control)) {
    GFControl* primary = gfControlFromWindow(inst->share_link);
    if (primary && primary->table) gfShareDataDetach(primary, control);
    else gfShareNestedInstanceGone(control, inst);
    return gfNestedSync(control) ? GF_BAD_ARGUMENT : 0;   /* its parent row shows no rows now */
  }
  if (table->share_link) {
    GFControl* primary = gfSharePrimary(control);
    if (primary) gfShareDataDetach(primary, control);
    else leave_empty(control);
  } else if (table->sharers) {
    gfShareDataDetach(control, nullptr);
  }
  return 0;
}

void gfShareRefreshAll(GFControl* primary) {
  GFTable* table = primary ? primary->table : nullptr;
  if (!table || !table->sharers) return;
  gfShareSyncBuffers(table);
  bool nested = false;
  for (HWND window : sharer_windows(table)) {
    GFControl* sharer = sharer_control(window, table);
    if (!sharer) continue;
    nested = nested || sharing_instance(sharer);
    if (!shows_shared_rows(sharer)) continue;   /* laid out with its parent below */
    sharer->table->current_row = -1;
    sharer->table->current_column = -1;
    gfRowsChanged(sharer, GF_ROWS_ADOPTED);
  }
  if (nested) gfShareSyncNested(primary);
}

/* ---- The pending edits ------------------------------------------------------------------------- */

static GFAcceptEditHook accept_edit_hook;

void gfSetAcceptEditHook(GFAcceptEditHook hook) { accept_edit_hook = hook; }
GFAcceptEditHook gfGetAcceptEditHook(void) { return accept_edit_hook; }

int gfAcceptPendingEdit(GFControl* control) {
  if (!control || control->processing == GF_STYLE_RICHTEXT || !accept_edit_hook) return 1;
  return accept_edit_hook(control) ? 1 : 0;
}

int gfShareAcceptText(GFControl* primary) {
  GFTable* table = primary ? primary->table : nullptr;
  if (!table || !table->sharers) return 1;
  for (HWND window : sharer_windows(table)) {
    GFControl* sharer = sharer_control(window, table);
    if (!sharer) continue;
    if (!gfAcceptPendingEdit(sharer)) return 0;
    if (gfControlFromWindow(window) == sharer) UpdateWindow(window);
  }
  return 1;
}

/* ---- Exports ----------------------------------------------------------------------------------- */

int gfShareData(HWND primary, HWND secondary) {
  try {
    if (!primary || primary == secondary) return GF_BAD_ARGUMENT;
    return gfShareDataOf(gfControlFromWindow(primary), gfControlFromWindow(secondary));
  } catch (...) {
    return GF_BAD_ARGUMENT;
  }
}

int gfShareDataOff(HWND window) {
  try {
    GFControl* control = gfControlFromWindow(window);
    return control ? gfShareDataOffOf(control) : -5;
  } catch (...) {
    return GF_BAD_ARGUMENT;
  }
}
