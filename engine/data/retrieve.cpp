/* retrieve.cpp - the frame of a retrieve: the argument check, the retrieve-start and
 * retrieve-end events, freeing the old rows, a crosstab's snapshot, the database part, and
 * what follows it; Reset; and the continuation and closing of a retrieve-as-needed cursor. */
#include <string.h>

#include <new>

#include "data/crosstab_source.h"
#include "data/data.h"
#include "data/groups.h"
#include "data/query.h"
#include "data/reports.h"
#include "data/diskstore.h"
#include "expr/expr.h"
#include "model/events.h"
#include "model/objects.h"
#include "qxvm25_window.h"

#define GF_ALL_ROWS 2147483647

/* ---- Arguments ---------------------------------------------------------------------------- */

/* Bytes of one argument value by type; -1 a text. */
static int32_t arg_value_size(int type) {
  switch (type) {
    case GF_ARG_STRING: return -1;
    case GF_ARG_NUMBER: return 8;
    case GF_ARG_DATETIME: case GF_ARG_DATE: case GF_ARG_TIME: return 12;
    default: return 0;
  }
}

static void* copy_arg_value(VM_HEAP heap, int type, const void* value) {
  if (!value) return nullptr;
  int32_t size = arg_value_size(type);
  if (size < 0) return vm_mem_strdup(heap, (const WCHAR*)value, 0);
  if (size == 0) return nullptr;
  void* copy = vm_mem_alloc(heap, (size_t)size, 0);
  if (copy) memcpy(copy, value, (size_t)size);
  return copy;
}

void gfFreeArgValues(GFControl* control, GFArgValueList* args) {
  if (!args) return;
  for (int i = 0; i < args->count; i++) {
    GFArgValue* v = &args->items[i];
    if (v->elements < 0) {
      vm_mem_free(control->heap, v->single);
      continue;
    }
    if (!v->list) continue;
    for (int k = 0; k < v->elements; k++) vm_mem_free(control->heap, v->list[k]);
    vm_mem_free(control->heap, v->list);
  }
  vm_mem_free(control->heap, args);
}

/* A copy kept by the table: single values and list elements by type, so that the same
 * retrieve can be run again. NULL when memory ran out for any part: a copy that lost a
 * value is never kept. */
static GFArgValueList* keep_copy(GFControl* control, const GFArgValueList* args) {
  int16_t count = args->count;
  size_t bytes = sizeof(GFArgValueList) + (count > 1 ? count - 1 : 0) * sizeof(GFArgValue);
  auto* copy = (GFArgValueList*)vm_mem_alloc(control->heap, bytes, 0);
  if (!copy) return nullptr;
  memset(copy, 0, bytes);
  for (int i = 0; i < count; i++) {
    const GFArgValue* from = &args->items[i];
    GFArgValue* to = &copy->items[i];
    to->type = from->type;
    to->elements = from->elements;
    copy->count = (int16_t)(i + 1);
    bool lost = false;
    if (from->elements < 0) {
      to->single = copy_arg_value(control->heap, from->type, from->single);
      lost = from->single && arg_value_size(from->type) != 0 && !to->single;
    } else if (from->list && from->elements > 0) {
      to->list = (void**)vm_mem_alloc(control->heap, sizeof(void*) * (size_t)from->elements, 0);
      if (to->list) memset(to->list, 0, sizeof(void*) * (size_t)from->elements);
      lost = !to->list;
      for (int k = 0; !lost && k < from->elements; k++) {
        to->list[k] = copy_arg_value(control->heap, from->type, from->list[k]);
        lost = from->list[k] && arg_value_size(from->type) != 0 && !to->list[k];
      }
    }
    if (lost) {
      gfFreeArgValues(control, copy);
      return nullptr;
    }
  }
  return copy;
}

GFArgValueList* gfCopyArgValues(GFControl* control, const GFArgValueList* args) {
  return args ? keep_copy(control, args) : nullptr;
}

/* An argument error becomes the table's last database error (code -1) and shows in a box
 * unless the control is quiet. */
static void report_argument_error(GFControl* control, WCHAR* text) {
  gfSetDbError(control, -1, text);
  if (text) gfShowControlError(control, text, GF_MSG_GRIDFORM_ERROR);
  vm_mem_free(control->heap, text);
}

int gfCheckRetrieveArgs(GFControl* control, GFArgValueList* args) {
  GFTable* table = control->table;
  const GFArgDeclList* decls = table->arg_decls;
  if (!decls || decls->count == 0) return 1;
  if (args->count < decls->count) {
    report_argument_error(control, gfLoadMessage(control->heap, 0, GF_MSG_ARG_COUNT,
                                                 (int)decls->count, (int)args->count));
    return 0;
  }
  if (args->count > decls->count) args->count = decls->count;
  for (int i = 0; i < decls->count; i++) {
    const GFArgValue* v = &args->items[i];
    const GFArgDecl* d = &decls->items[i];
    bool is_list = v->elements >= 0;
    if (v->type != d->type || is_list != (d->list != 0)) {
      report_argument_error(control, gfLoadMessage(control->heap, 0, GF_MSG_ARG_TYPE, i + 1));
      return 0;
    }
  }
  GFArgValueList* copy = keep_copy(control, args);
  if (!copy) return 0;                    /* out of memory: 14001 shows no box */
  gfFreeArgValues(control, table->arg_values);
  table->arg_values = copy;
  return 1;
}

/* ---- Rows ------------------------------------------------------------------------------------ */

static void free_buffer_rows(GFControl* control, int buffer) {
  GFRowBuffer* b = &control->table->buffers[buffer];
  gfFreeRowRange(control, b->rows, 0, b->count - 1);
  vm_mem_free(control->heap, b->rows);
  *b = GFRowBuffer{};
}

/* Asks the window for a repaint through the view seam (the data layer has no window). */
static void invalidate(GFControl* control) { gfGetViewSeam()->invalidate(control); }

void gfFreeAllRows(GFControl* control, int repaint) {
  /* a sharer never frees the rows it shows: they are its primary's */
  if (GFControl* primary = gfSharePrimary(control); primary && primary != control)
    control = primary;
  GFTable* table = control->table;
  free_buffer_rows(control, GF_DELETE);
  free_buffer_rows(control, GF_FILTER);
  free_buffer_rows(control, GF_PRIMARY);
  table->nested_row_count = 0;
  table->last_row_id = 0;
  table->current_row = -1;
  table->first_row_on_display = table->last_row_on_display = 0;
  gfShareSync(table);
  gfDiskStoreTruncate(table);             /* no row holds a value of the file any more */
  gfFreeIdentityTable(control);           /* no row names an owner any more */
  /* The report and page results described rows that are gone: they are given back and
   * computed again when next read. */
  gfAggregateResultsFree(control->heap, table->report_results);
  table->report_results = nullptr;
  gfAggregateResultsFree(control->heap, control->page_results);
  control->page_results = nullptr;
  control->state |= GF_ST_AGGR_PENDING;
  gfNotifyRowSetChanged(control);
  if (repaint) invalidate(control);
}

int gfResetRows(GFControl* control) {
  if (!control->table) return 1;
  if (gfRowsHeld(control)) return GF_FAILED;     /* a running operation still holds the rows */
  GFQueryModeOut data_rows(control);      /* the data rows go, the criteria stay */
  gfControlState(control)->change_stamp++;
  gfFreeAllRows(control, 1);
  /* the sharers show no rows now: a nested sharer's parent lays its row out again */
  if (control->table->sharers) gfShareRefreshAll(control);
  return 1;
}

void gfNotifyRowSetChanged(GFControl* control) {
  if (control && (control->flags_b & GF_FB_HAS_OLE))
    vm_op6106(gfControlState(control)->window, 0);
}

/* Fires GFN_RETRIEVEEND with the rows of the primary and filter buffers. */
static void retrieve_end(GFControl* control) {
  GFTable* table = control->table;
  gfNotifyWith(control, GFN_RETRIEVEEND,
               table->buffers[GF_PRIMARY].count + table->buffers[GF_FILTER].count, 0, 0, 0, 0);
}

/* ---- Retrieve -------------------------------------------------------------------------------- */

int gfRetrieveDriver(GFControl* control, GFArgValueList* args, int repaint, int dispatch,
                     int skip_crosstab) {
  GFTable* table = control->table;
  if (table->data_source < GF_SOURCE_RETRIEVE || table->data_source > GF_SOURCE_UNBOUND) return 0;
  int result = gfFetchRetrieve(control, args, repaint, dispatch, skip_crosstab);
  if (!gfControlAlive(control)) return result;
  /* The rows as fetched are sorted (without redraw), filtered, and regrouped with their
   * aggregates; each step changes nothing when the table has nothing for it. */
  if (table->sort_criteria) gfSortRowsQuiet(control, 0);
  if (table->filter) gfFilterApply(control, 0, 0);  /* regroups, as every row-set change does */
  else gfGroupsRecompute(control);
  return result;
}

/*
** A crosstab Gridform that is not a nested child shows a picture of its window in place of
** its rows while they come (its table is the source table meanwhile, whose columns its
** objects do not read), and the base data saved for its last rows is released, since the
** retrieve brings new ones. Answers the crosstab object, or NULL when none of this applies.
*/
static GFCrosstabObject* crosstab_snapshot(GFControl* control) {
  if (control->flags_b & GF_FB_NESTED_CHILD) return nullptr;
  GFCrosstabObject* crosstab = gfFindCrosstabObject(control);
  if (!crosstab) return nullptr;
  gfGetViewSeam()->crosstab_snapshot(control, 1);
  if (WCHAR* saved = crosstab->saved_storage) {
    crosstab->saved_storage = nullptr;    /* the rows are the retrieve's from now on */
    gfReleaseSavedStore(control, saved);
    vm_mem_free(control->heap, saved);
  }
  return crosstab;
}

/* The retrieve proper; may unwind. */
static int32_t retrieve_rows(GFControl* control, int dispatch, GFArgValueList* args) {
  GFTable* table = control->table;
  if (table->storage_mode == GF_STORAGE_DISK && !table->disk_store)
    (void)gfDiskStoreOpen(control->heap, table);  /* the value file; memory mode when it fails */
  if (args && !gfCheckRetrieveArgs(control, args)) return GF_FAILED;
  gfControlState(control)->change_stamp++;
  if (gfEventScripted(control, GFN_RETRIEVESTART)) {
    intptr_t answer = gfNotify(control, GFN_RETRIEVESTART);
    if (answer == 1) return GF_FAILED;
    table = control->table;               /* the event may have replaced it (Modify TABLE) */
    if (answer == 0) gfFreeAllRows(control, 1);
  } else {
    gfFreeAllRows(control, 1);
  }
  if (!args && table->arg_decls && table->arg_decls->count > 0) {
    gfPromptRetrievalArgs(control);       /* supplies none */
    report_argument_error(control, gfLoadMessage(control->heap, 0, GF_MSG_ARG_COUNT,
                                                 (int)table->arg_decls->count, 0));
    retrieve_end(control);
    return GF_FAILED;
  }
  int fetched;
  {
    GFRowsHold hold(control);             /* the preview, row and error events may call back */
    GFCrosstabObject* crosstab = crosstab_snapshot(control);
    if (dispatch) table->flags |= GF_TF_DISPATCHING;
    else table->flags &= ~GF_TF_DISPATCHING;
    {
      GFScopeExit picture([&](bool) {     /* the rows paint again, also after a failure */
        if (crosstab && gfControlAlive(control)) gfGetViewSeam()->crosstab_snapshot(control, 0);
      });
      fetched = gfRetrieveDriver(control, args, crosstab ? 0 : 1, dispatch, 0);
    }
    if (table->buffers[GF_PRIMARY].count > 0 && table->current_row < 0) table->current_row = 0;
    gfNotifyRowSetChanged(control);
    invalidate(control);
  }
  if (!(table->flags & GF_TF_CURSOR_OPEN)) {
    retrieve_end(control);                /* unwinds when the control died meanwhile */
    table = control->table;               /* the event may have replaced it */
    table->flags &= ~GF_TF_DISPATCHING;
  }
  return fetched ? table->buffers[GF_PRIMARY].count : -1;
}

/*
** Retrieve, as the window procedure runs it for GFM_RETRIEVE. The caller keeps args; the
** count that the check lowered is restored. A control destroyed meanwhile answers -1 and
** touches nothing (its arguments lived in its heap).
*/
int32_t gfRetrieveRows(GFControl* control, int dispatch, GFArgValueList* args) {
  if (!control->table) return GF_FAILED;
  if (gfRowsHeld(control)) return GF_FAILED;     /* called back from an operation on the rows */
  gfClearDbError(control);                /* a database call: the last error is forgotten */
  int16_t given = args ? args->count : 0;
  int32_t answer = -1;
  bool query = (control->flags_a & GF_FA_QUERYMODE) != 0;
  try {
    GFQueryModeOut data_rows(control);    /* the criteria stay; query mode comes back */
    answer = retrieve_rows(control, dispatch, args);
  } catch (GFUnwind&) {
    if (!gfControlAlive(control)) return GF_FAILED;
    answer = -1;
  } catch (const std::bad_alloc&) {
    answer = -1;                          /* the rows as far as they came, the retrieve failed */
  }
  if (args) args->count = given;
  /* rows of the database now: children retrieve theirs, not rows saved with the old ones */
  if (answer >= 0) gfSavedChildForget(control);
  /* the sharers show the new rows: a nested sharer's parent lays its row out again */
  if (answer >= 0 && gfControlAlive(control) && control->table->sharers) gfShareRefreshAll(control);
  /* in query mode the answer is the criteria rows on show */
  if (query && answer >= 0 && gfControlAlive(control)) answer = control->table->buffers[GF_PRIMARY].count;
  return answer;
}

/* ---- Retrieve as needed ---------------------------------------------------------------------- */

/* The handle of an open as-needed cursor as the table keeps it. */
static GFTransHandle cursor_handle(GFControl* control) {
  GFTable* table = control->table;
  GFTransHandle h{};
  h.control = control;
  h.transaction = table->transaction_in_use;
  h.cursor = table->asneeded_cursor;
  h.own = table->transaction_in_use && table->transaction_in_use != table->connection.transaction;
  return h;
}

/* Ends the cursor: the clone closed and disconnected, an own connection disconnected, the
 * table's handles forgotten and the cursor flag cleared. */
static void drop_cursor(GFControl* control, GFTransHandle* h) {
  GFTable* table = control->table;
  VmTransaction* t = h->cursor ? h->cursor : h->transaction;
  if (t) {
    t->fetch_state = 0;
    gfFreeResultBuffers(control, t);
    vm_sql_close(t);
  }
  gfTransRelease(h);
  table->transaction_in_use = nullptr;
  table->asneeded_cursor = nullptr;
  table->flags &= ~(GF_TF_CURSOR_OPEN | GF_TF_CANCEL);
}

static int retrieve_more(GFControl* control, GFTransHandle* h, int all) {
  GFTable* table = control->table;
  VmTransaction* t = h->cursor ? h->cursor : h->transaction;
  gfFetchLoop(control, h, all ? GF_ALL_ROWS : gfRetrieveRowLimit(control), 1,
              (table->flags & GF_TF_DISPATCHING) != 0);
  /* the block joins the rows as a retrieve's rows do: filtered and regrouped (the filter
     does both, and refreshes the sharers) */
  if (table->filter) {
    gfFilterApply(control, 0, 0);
  } else {
    gfRowsChanged(control, GF_ROWS_LOADED);
    if (table->sharers) gfShareRefreshAll(control);
  }
  invalidate(control);
  if (t->status == 0) return 1;
  int answer = 1;
  if (t->status != 1) answer = gfRetrieveDbError(h, GF_MSG_SELECT_ERROR);
  drop_cursor(control, h);
  retrieve_end(control);
  table->flags &= ~GF_TF_DISPATCHING;
  return answer;
}

int gfRetrieveMore(GFControl* control, int all) {
  GFTable* table = control->table;
  if (!table || !(table->flags & GF_TF_CURSOR_OPEN) || (table->flags & GF_TF_FETCHING)) return 0;
  GFTransHandle h = cursor_handle(control);
  if (!h.transaction) return 0;
  GFRowsHold hold(control);
  try {
    return retrieve_more(control, &h, all);
  } catch (GFUnwind&) {
    VmTransaction* t = h.cursor ? h.cursor : h.transaction;
    if (t) vm_sql_close(t);
    gfTransRelease(&h);
    if (gfControlAlive(control)) {
      table->transaction_in_use = nullptr;
      table->asneeded_cursor = nullptr;
      table->flags &= ~(GF_TF_CURSOR_OPEN | GF_TF_FETCHING | GF_TF_DISPATCHING);
    }
    return 0;
  }
}

void gfRetrieveClose(GFControl* control) {
  GFTable* table = control->table;
  if (!table) return;
  bool was_open = (table->flags & GF_TF_CURSOR_OPEN) != 0;
  table->flags &= ~GF_TF_CURSOR_OPEN;
  if (!was_open || !table->transaction_in_use) return;
  GFRowsHold hold(control);               /* the retrieve-end event may call back */
  GFTransHandle h = cursor_handle(control);
  drop_cursor(control, &h);
  if (!(table->flags & GF_TF_FETCHING)) {
    retrieve_end(control);
    table->flags &= ~GF_TF_DISPATCHING;
  }
}
