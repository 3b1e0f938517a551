/* fetch.cpp - the database half of a retrieve: the statement built and previewed, prepared,
 * described, given result buffers by the types the database reports, executed, and fetched
 * row by row into the primary buffer while pending window messages are dispatched; the
 * report of database errors; and ReselectRow. */
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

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

#define GF_ALL_ROWS 2147483647            /* row limit: every row */
#define GF_FETCH_RUNNING 3                /* fetch state while the loop runs */
#define GF_STATUS_NO_ROW (-3)             /* status of a reselect that found no row */

/* The handle a statement runs on: the as-needed clone when there is one. */
static VmTransaction* work_transaction(const GFTransHandle* handle) {
  return handle->cursor ? handle->cursor : handle->transaction;
}

static int ask_info(VmTransaction* t, int request) {
  t->request = request;
  vm_trans_get_info(t);
  return (int)t->answer;
}

/* ---- Result buffers ---------------------------------------------------------------------------- */

/* Families of reported database types. */
enum Family { FAMILY_NONE, FAMILY_CHAR, FAMILY_CHAR_NOWHERE, FAMILY_NUMERIC, FAMILY_DATE,
              FAMILY_TIME, FAMILY_DATETIME, FAMILY_TIMESTAMP };

static Family family_of(int db_type) {
  switch (db_type) {
    case VM_DBT_CHAR: case VM_DBT_TEXT: return FAMILY_CHAR;
    case VM_DBT_CHAR_NOWHERE: return FAMILY_CHAR_NOWHERE;
    case VM_DBT_DOUBLE: case VM_DBT_DECIMAL: case VM_DBT_LONG_5: case VM_DBT_LONG_6:
    case VM_DBT_LONG_11: case VM_DBT_DOUBLE_16: case VM_DBT_DECIMAL_17: case VM_DBT_ULONG_19:
    case VM_DBT_ULONG: case VM_DBT_REAL: case VM_DBT_LONG:
      return FAMILY_NUMERIC;
    case VM_DBT_DATE: return FAMILY_DATE;
    case VM_DBT_TIME: return FAMILY_TIME;
    case VM_DBT_DATETIME: return FAMILY_DATETIME;
    case VM_DBT_TIMESTAMP: return FAMILY_TIMESTAMP;
    default: return FAMILY_NONE;
  }
}

/* What a descriptor becomes for a column: the type written back, its data size in bytes
 * and where the data start in the buffer. */
struct BufferPlan {
  int32_t db_type;
  int32_t size;
  int32_t offset;                         /* 4 after the indicator; 8 for 8-byte numbers */
  bool no_where;                          /* the column gets GF_COL_NO_WHERE */
};

static int32_t numeric_size(int32_t length) { return length >= 45 ? length + 8 : 52; }
static int32_t date_size(int32_t length) { return length * 2 > 12 ? length * 2 : 12; }

/*
** The buffer of a descriptor that the database reported as db_type with length, for a
** column of type (0: a descriptor left over after the last column, fetched and dropped).
** False when the pair does not fit.
*/
static bool plan_buffer(int db_type, int32_t length, int type, BufferPlan* plan) {
  *plan = BufferPlan{db_type, 0, 4, false};
  switch (family_of(db_type)) {
    case FAMILY_CHAR_NOWHERE:
      plan->no_where = true;
      [[fallthrough]];
    case FAMILY_CHAR:
      if (type != 0 && type != GF_TYPE_CHAR) return false;
      plan->db_type = VM_DBT_CHAR;
      plan->size = 2 * (length > 0 ? length : 1);
      return true;
    case FAMILY_NUMERIC:
      plan->offset = 8;
      switch (type) {
        case 0: plan->db_type = VM_DBT_DOUBLE; plan->size = 52; return true;
        case GF_TYPE_NUMBER: plan->db_type = VM_DBT_DOUBLE; plan->size = numeric_size(length); return true;
        case GF_TYPE_DECIMAL: plan->db_type = VM_DBT_DECIMAL; plan->size = numeric_size(length); return true;
        case GF_TYPE_REAL: plan->db_type = VM_DBT_REAL; plan->size = 52; return true;
        case GF_TYPE_LONG: plan->db_type = VM_DBT_LONG; plan->size = 44; return true;
        case GF_TYPE_ULONG: plan->db_type = VM_DBT_ULONG; plan->size = 44; return true;
        default: return false;
      }
    case FAMILY_DATE:
    case FAMILY_TIME:
    case FAMILY_DATETIME: {
      Family f = family_of(db_type);
      bool fits = type == 0 || type == GF_TYPE_DATETIME ||
                  (type == GF_TYPE_DATE && f != FAMILY_TIME) ||
                  (type == GF_TYPE_TIME && f != FAMILY_DATE);
      plan->size = date_size(length);
      /* a DATE or TIME column asks for its own kind, so that it never holds the other part */
      if (type == GF_TYPE_DATE) plan->db_type = VM_DBT_DATE;
      if (type == GF_TYPE_TIME) plan->db_type = VM_DBT_TIME;
      return fits;
    }
    case FAMILY_TIMESTAMP:
      plan->size = GF_TIMESTAMP_FETCH_SIZE;
      return type == 0 || type == GF_TYPE_TIMESTAMP;
    default:
      return false;
  }
}

void gfFreeResultBuffers(GFControl* control, VmTransaction* t) {
  if (!t || !t->descriptors) return;
  for (VmListNode* n = t->descriptors->head; n; n = n->next) {
    auto* d = (VmColumnDescriptor*)n->item;
    vm_mem_free(control->heap, d->buffer);
    d->buffer = nullptr;
    d->value = nullptr;
  }
}

static bool give_buffer(GFControl* control, VmColumnDescriptor* d, const BufferPlan& plan) {
  d->db_type = plan.db_type;
  d->indicator_size = 4;
  d->buffer = vm_mem_alloc(control->heap, (size_t)(plan.offset + plan.size), 0);
  if (!d->buffer) return false;
  memset(d->buffer, 0, (size_t)(plan.offset + plan.size));
  d->value = (char*)d->buffer + plan.offset;
  return true;
}

/*
** Gives each result descriptor its buffer: the columns that take a result, in order, each
** take the next descriptor; descriptors beyond them get buffers by their reported type.
** 0, or the message number of the failure (14049 a mismatch, 14001 out of memory).
*/
static int give_buffers(GFControl* control, VmTransaction* t, bool reselected_only) {
  GFTable* table = control->table;
  VmListNode* n = t->descriptors ? t->descriptors->head : nullptr;
  for (int c = 1; c < table->column_count; c++) {
    GFColumn* column = &table->columns[c];
    /* a column destroyed at run time still has its result column in the SELECT: that one
       gets a buffer by its reported type, and the fetch passes over its value */
    if (!gfIsDataColumn(column)) continue;
    bool bound = gfIsBoundColumn(column);
    if (reselected_only && (!bound || (column->type != GF_TYPE_TIMESTAMP &&
                                       !(column->flags & GF_COL_UPDATE))))
      continue;
    if (!n) return GF_MSG_COLUMNS_MISMATCH;
    auto* d = (VmColumnDescriptor*)n->item;
    BufferPlan plan;
    if (!plan_buffer(d->db_type, d->length, bound ? column->type : 0, &plan))
      return GF_MSG_COLUMNS_MISMATCH;
    if (bound && column->type == GF_TYPE_DECIMAL) d->decimals = column->decimals;
    if (bound && plan.no_where) column->flags |= GF_COL_NO_WHERE;
    if (!give_buffer(control, d, plan)) return GF_MSG_OUT_OF_MEMORY;
    n = n->next;
  }
  for (; n; n = n->next) {
    auto* d = (VmColumnDescriptor*)n->item;
    BufferPlan plan;
    if (!plan_buffer(d->db_type, d->length, 0, &plan)) return GF_MSG_COLUMNS_MISMATCH;
    if (!give_buffer(control, d, plan)) return GF_MSG_OUT_OF_MEMORY;
  }
  return 0;
}

/* Bytes copied out of a buffer for each column type; -1 a text, 0 none. */
static int32_t fetched_size(int type) {
  switch (type) {
    case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP: return -1;
    case GF_TYPE_NUMBER: return 8;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: return 12;
    case GF_TYPE_DECIMAL: return 16;
    case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG: return 4;
    default: return 0;
  }
}

/* A new value (control's heap) of a column from its descriptor's buffer; NULL for null.
 * *failed is set when memory ran out. */
static void* value_from_buffer(GFControl* control, const GFColumn* column,
                               const VmColumnDescriptor* d, bool* failed) {
  if (!d->buffer || *(const int32_t*)d->buffer < 0) return nullptr;
  int32_t size = fetched_size(column->type);
  void* value = nullptr;
  if (size < 0) value = vm_mem_strdup(control->heap, (const WCHAR*)d->value, 0);
  else if (size > 0) {
    value = vm_mem_alloc(control->heap, (size_t)size, 0);
    if (value) memcpy(value, d->value, (size_t)size);
  } else return nullptr;
  if (!value) *failed = true;
  return value;
}

/* Ends a statement as failed with text as its error, status -1. */
static void fail_status(VmTransaction* t, const WCHAR* text) {
  lstrcpynW(t->error_text, text, 256);
  t->status = -1;
}

/* ---- Messages during a fetch -------------------------------------------------------------------- */

/* The control that pumps messages and takes cancels for a retrieve: a nested child's top
 * (the Gridform the user sees and cancels), else the control itself. */
static GFControl* pump_control(GFControl* control) {
  GFControl* owner = gfNestedOwner(control);
  return owner ? owner : control;
}

/* Whether a cancel was asked for the retrieve: on the control, or on the top that pumps
 * for a nested child. */
static bool cancel_asked(GFControl* control) {
  GFControl* pump = pump_control(control);
  return ((control->table->flags | pump->table->flags) & GF_TF_CANCEL) != 0;
}

/* Dispatches pending messages for the retrieve of control: 1 when WM_QUIT came or a cancel
 * was asked meanwhile. */
static bool pump_or_cancel(GFControl* control) {
  return gfRetrievePump(pump_control(control)) || cancel_asked(control);
}

int gfRetrievePump(GFControl* control) {
  HWND window = gfControlState(control)->window;
  MSG msg;
  int quit = 0;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      PostQuitMessage((int)msg.wParam);   /* the application's own loop must see it too */
      quit = 1;
      break;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  gfCheckWindowAlive(window);
  return quit;
}

/* Whether the control computes aggregates over all rows, a page or a group: each needs
 * every row, or its value would cover only the rows fetched so far. */
static bool has_row_aggregates(GFControl* control) {
  if ((control->table->report_list && control->table->report_list->count > 0) ||
      (control->page_aggregates && control->page_aggregates->count > 0))
    return true;
  for (GFGroup* g = control->groups; g; g = g->next)
    if (g->aggregates && g->aggregates->count > 0) return true;
  return false;
}

int32_t gfRetrieveRowLimit(GFControl* control) {
  GFTable* table = control->table;
  if (!(table->flags & GF_TF_ASNEEDED) || gfHasNestedContext(control)) return GF_ALL_ROWS;
  if ((control->flags_a & GF_FA_HAS_GRAPH) || table->sort_criteria || table->filter ||
      has_row_aggregates(control))
    return GF_ALL_ROWS;
  HWND window = gfControlState(control)->window;
  RECT client;
  if (!window || !GetClientRect(window, &client) || !control->detail_band) return GF_ALL_ROWS;
  int32_t detail = gfUnitsToPixelsY(control, gfTargetOf(control), control->detail_band->height);
  if (detail <= 0) return GF_ALL_ROWS;
  int32_t per_detail = control->rows_per_detail > 0 ? control->rows_per_detail : 1;
  return (client.bottom - client.top) / detail * per_detail + 1;
}

/* ---- The fetch loop -------------------------------------------------------------------------- */

/* Stores the fetched row from the descriptors as the next primary row; values has a word
 * per column. false when memory ran out (the transaction then fails). */
static bool store_fetched_row(GFControl* control, VmTransaction* t, GFFetchedValue* values) {
  GFTable* table = control->table;
  VmListNode* n = t->descriptors ? t->descriptors->head : nullptr;
  for (int c = 1; c < table->column_count; c++) {
    const GFColumn* column = &table->columns[c];
    values[c].value = nullptr;
    if (!gfIsDataColumn(column) || !n) continue;
    auto* d = (VmColumnDescriptor*)n->item;
    n = n->next;
    if (!gfIsBoundColumn(column)) continue;   /* a destroyed column's result: passed over */
    /* the value is copied once, from the result buffer into its slot or the row's block */
    if (d->buffer && *(const int32_t*)d->buffer >= 0 && fetched_size(column->type))
      values[c].value = d->value;
    /* a text cut to its buffer has the whole value's length as its indicator */
    if (column->type == GF_TYPE_CHAR && values[c].value && *(const int32_t*)d->buffer > d->length - 1) {
      if (table->cut_count == 0) table->first_cut_column = (int16_t)c;
      if (table->cut_count < INT32_MAX) table->cut_count++;
    }
  }
  return gfAppendFetchedRow(control, values) == 0;
}

/*
** Fetches until the limit is used up or the status is no longer 0. With dispatch, after
** each row pending messages are dispatched (unless an as-needed cursor stays open between
** blocks) and GFN_RETRIEVEROW fires: WM_QUIT, a cancel or a nonzero answer end the loop
** with status 1. A loop that ended on a status frees the result buffers.
*/
void gfFetchLoop(GFControl* control, GFTransHandle* handle, int32_t limit, int repaint,
                 int dispatch) {
  (void)repaint;                          /* rows are laid out by the window side when painted */
  GFTable* table = control->table;
  VmTransaction* t = work_transaction(handle);
  table->flags |= GF_TF_FETCHING;
  t->status = 0;
  t->fetch_state = GF_FETCH_RUNNING;
  std::vector<GFFetchedValue> values((size_t)table->column_count);
  for (int32_t fetched = 0; fetched < limit && t->status == 0; fetched++) {
    if (vm_sql_fetch(t, t->descriptors) != 0 || t->status != 0) break;
    if (!store_fetched_row(control, t, values.data())) {
      const WCHAR* disk = gfDiskStoreErrorText(table);
      fail_status(t, disk[0] ? disk : u"Out of memory.");
      break;
    }
    if (!dispatch) continue;
    if (!(table->flags & GF_TF_CURSOR_OPEN) && pump_or_cancel(control)) {
      t->status = 1;
      break;
    }
    /* a nested child's rows are reported to its top, which the script sees */
    intptr_t answer = gfNotifyWith(pump_control(control), GFN_RETRIEVEROW,
                                   table->buffers[GF_PRIMARY].count, 0, 0, 0, 0);
    if (answer != 0 || cancel_asked(control)) {
      vm_sql_close(t);
      t->status = 1;
    }
  }
  if (t->status != 0) {
    t->fetch_state = 0;
    gfFreeResultBuffers(control, t);
    if (table->data_source == GF_SOURCE_PROCEDURE && t->status == 1) {
      vm_sql_close(t);
      t->status = 1;                      /* the close succeeded; the fetch still ended */
    }
  }
  if (table->blob_count > 0 && t->blob_handle) {
    vm_trans_disconnect(t->blob_handle);
    t->blob_handle = nullptr;
  }
  table->flags &= ~GF_TF_FETCHING;
}

/* ---- Errors ------------------------------------------------------------------------------------ */

/* The Gridform that receives a retrieve's database error: the one a drop-down Gridform drops
 * down from (the "gfprop" window of its list), else a nested child's top, else the control. */
static GFControl* error_receiver(GFControl* control) {
  GFControlState* state = gfControlState(control);
  if ((state->style & GF_WS_DROPDOWN_CHILD) && state->window) {
    auto owner = (HWND)vm_get_prop(state->window, GF_PROP_NAME);
    GFControl* receiver = owner && IsWindow(owner) ? gfControlFromWindow(owner) : nullptr;
    if (receiver && receiver->table) return receiver;
  }
  return pump_control(control);
}

int gfRetrieveDbError(GFTransHandle* handle, int message) {
  GFControl* control = handle->control;
  GFTable* table = control->table;
  VmTransaction* t = work_transaction(handle);
  int32_t code = 0;
  WCHAR* text;
  if (message == GF_MSG_SELECT_ERROR) {
    code = t->status;
    text = gfLoadMessage(control->heap, 0, message, (const WCHAR*)t->error_text);
  } else {
    text = gfLoadMessage(control->heap, 0, message);
  }
  HWND window = gfControlState(control)->window;
  GFScopeExit free_text([&](bool unwinding) {
    if (unwinding && gfControlAlive(control)) vm_mem_free(control->heap, text);
  });
  gfReportDbErrorTo(control, error_receiver(control), code, text ? text : u"", handle->statement,
                    GF_MSG_GRIDFORM_ERROR, window);
  vm_mem_free(control->heap, text);
  t->fetch_state = 0;
  gfFreeResultBuffers(control, t);
  vm_sql_close(t);
  if (handle->cursor) {
    vm_trans_disconnect(handle->cursor);
    handle->cursor = nullptr;
    table->asneeded_cursor = nullptr;
  }
  return 0;
}

int gfExecProcedure(GFTransHandle* handle, const WCHAR* text) {
  int result_set = 0, digits = 0;
  const WCHAR* p = text;
  while (digits < 5 && *p >= u'0' && *p <= u'9') result_set = result_set * 10 + (*p++ - u'0'), digits++;
  if (digits == 0) result_set = 1;
  while (*p == u' ' || *p == u'\t') p++;
  return vm_sql_prepare_procedure(work_transaction(handle), p, result_set);
}

/* ---- The retrieve ------------------------------------------------------------------------------ */

/* What one retrieve holds while it runs; released on every way out. */
struct FetchRun {
  GFControl* control;
  GFTransHandle handle;
  VmList* params;                         /* bound arguments; NULL none */
  bool keep_open;                         /* an as-needed cursor stays open */
  GFCrosstabObject* crosstab;             /* the rows go to its source table; NULL none */
  GFTable* definition;                    /* the control's own table while switched */
};

/*
** Switches a crosstab retrieve to the crosstab's source table: the one of the last retrieve
** when it was built from the same retrieve text and has a column for every described result
** column, its rows freed and the source names applied again; else a new one built from the
** result columns (the old one freed), the table count that of the SELECT's FROM list (1
** for a procedure). The source table takes over the transaction in use and the clone.
** False when out of memory (the control keeps its table).
*/
static bool switch_to_crosstab(FetchRun* run, VmTransaction* t, bool procedure) {
  GFControl* control = run->control;
  GFTable* definition = control->table;
  GFTable* source = run->crosstab->source_table;
  int described = t->descriptors ? vm_list_count(t->descriptors) : 0;
  if (source && (source->column_count - 1 != described ||
                 lstrcmpW(source->retrieve ? source->retrieve : u"",
                          definition->retrieve ? definition->retrieve : u"") != 0)) {
    gfFreeTable(control->heap, source);
    source = run->crosstab->source_table = nullptr;
  }
  if (source) {
    gfTableFreeRows(control->heap, source);
    source->current_row = -1;
    control->table = source;
    bool named = gfCrosstabApplySourceNames(control) == 0;
    control->table = definition;
    if (!named) return false;
  } else {
    int32_t tables = 1;
    if (!procedure) {
      VmList* list = nullptr;
      tables = 0;
      if (vm_sql_tables(t, run->handle.statement, &list, 0) == 0 && list) tables = vm_list_count(list);
      if (list) vm_sql_free_tables(t, list);
    }
    source = gfCrosstabResultColumns(control, t, tables);
    if (!source) return false;
    run->crosstab->source_table = source;
  }
  source->connection.transaction = definition->connection.transaction;
  source->transaction_in_use = definition->transaction_in_use;
  source->asneeded_cursor = definition->asneeded_cursor;
  source->flags = (source->flags & ~(GF_TF_CANCEL | GF_TF_DISPATCHING)) |
                  (definition->flags & (GF_TF_CANCEL | GF_TF_DISPATCHING));
  run->definition = definition;
  control->table = source;
  return true;
}

/* Gives the control its own table back after a crosstab retrieve; the source table keeps
 * its rows and forgets the handles of the run. */
static void switch_back(FetchRun* run) {
  if (!run->definition) return;
  GFControl* control = run->control;
  GFTable* source = control->table;
  GFTable* definition = run->definition;
  run->definition = nullptr;
  control->table = definition;
  if (source == definition) return;
  source->transaction_in_use = nullptr;
  source->asneeded_cursor = nullptr;
  source->connection.transaction = nullptr;
  source->flags &= ~(GF_TF_CANCEL | GF_TF_CURSOR_OPEN | GF_TF_DISPATCHING | GF_TF_FETCHING);
  definition->flags &= ~(GF_TF_CANCEL | GF_TF_CURSOR_OPEN);
  definition->transaction_in_use = nullptr;
  definition->asneeded_cursor = nullptr;
}

/* Releases what the run holds. live: the control still exists, so its records may be
 * touched; otherwise only the database side is ended. */
static void end_run(FetchRun* run, bool live) {
  GFTransHandle* h = &run->handle;
  VmTransaction* t = work_transaction(h);
  if (run->params) gfFreeBindParams(run->params);
  run->params = nullptr;
  if (live) {
    GFControl* control = run->control;
    GFTable* table = control->table;
    if (t) t->dispatching_prepare = 0;
    if (!run->keep_open) {
      if (t) {
        t->fetch_state = 0;
        gfFreeResultBuffers(control, t);
      }
      table->flags &= ~(GF_TF_CANCEL | GF_TF_CURSOR_OPEN);
      table->transaction_in_use = nullptr;
      table->asneeded_cursor = nullptr;
    }
    vm_mem_free(control->heap, h->statement);
    h->statement = nullptr;
  }
  if (run->keep_open) return;
  if (t) vm_sql_close(t);
  gfTransRelease(h);
}

/* Lends the statement to the control while GFN_SQLPREVIEW (words function, 1 SELECT, text,
 * 0, row) runs; the receiver may replace the lent text with another one in the control's
 * heap (group 0). The preview's answer; 0 when the event is not scripted. */
static intptr_t preview_statement(GFControl* control, GFTransHandle* h, int function,
                                  int32_t row) {
  if (!gfEventScripted(control, GFN_SQLPREVIEW)) return 0;
  GFControlState* state = gfControlState(control);
  state->sql_loan = h->statement;
  state->sql_loan_length = h->statement_length;
  state->sql_loan_own = h->statement;
  state->sql_preview_row = 0;             /* a select writes no row */
  intptr_t answer = gfNotifyWith(control, GFN_SQLPREVIEW, function, 1, (intptr_t)h->statement,
                                 0, row);
  state = gfControlState(control);
  if (state->sql_loan != h->statement) {
    vm_mem_free(control->heap, h->statement);
    h->statement = state->sql_loan;
    h->statement_length = h->statement ? lstrlenW(h->statement) + 1 : 0;
  }
  state->sql_loan = nullptr;
  state->sql_loan_length = 0;
  state->sql_loan_own = nullptr;
  return answer;
}

GFCriteriaDialogFn gfCriteriaDialogHook = nullptr;

/*
** A fetch ended by a cancel (on the top for a nested child) stops the retrieval of nested
** reports under that top: the user asked the whole tree to stop, and each child made while
** the rows are laid out would retrieve again. The top's cancel is consumed by it.
*/
static void suppress_after_cancel(GFControl* control) {
  GFControl* top = pump_control(control);
  if (!(top->table->flags & GF_TF_CANCEL) && !(control->table->flags & GF_TF_CANCEL)) return;
  if (!gfHasNestedContext(control)) return;
  if (GFNestedContext* ctx = gfNestedContextOf(top)) ctx->flags |= GF_NC_NO_RETRIEVE;
  if (top != control) top->table->flags &= ~GF_TF_CANCEL;
}

/* Steps 3 to 17 of a retrieve on an open handle; answers as gfFetchRetrieve. */
static int run_statement(FetchRun* run, GFArgValueList* args, int repaint, int dispatch) {
  GFControl* control = run->control;
  GFTable* table = control->table;
  GFTransHandle* h = &run->handle;
  if (dispatch && pump_or_cancel(control)) return 0;
  if (table->data_source == GF_SOURCE_UNBOUND && control->processing == GF_STYLE_COMPOSITE) {
    /* a free-form entry form starts with one empty row */
    if (gfRowStoreValue(control, table->buffers[GF_PRIMARY].count, 1, nullptr) != 0) return 0;
    table->first_row_on_display = table->last_row_on_display = 0;
    return 1;
  }

  int bind = 0;
  bool procedure = table->data_source == GF_SOURCE_PROCEDURE;
  if (!procedure && !(table->columns[0].flags & GF_COL_CRITERIA_DIALOG))
    bind = ask_info(h->transaction, VM_INFO_BIND_ARGUMENTS);
  GFSqlTarget target;
  gfSqlTargetFromTransaction(h->transaction, &target);
  const WCHAR* retrieve = table->data_source == GF_SOURCE_UNBOUND ? u"" : table->retrieve;
  GFQueryText query{};
  if (table->query_state && table->data_source == GF_SOURCE_RETRIEVE &&
      gfBuildQueryText(control, h->transaction, &query) != 0) {
    fail_status(h->transaction, u"Out of memory.");
    return gfRetrieveDbError(h, GF_MSG_SELECT_ERROR);
  }
  int built;
  try {
    built = gfBuildQuerySelectText(control, retrieve ? retrieve : u"", args, &target, bind,
                                   &query, &h->statement, bind ? &run->params : nullptr);
  } catch (const std::bad_alloc&) {
    gfQueryTextFree(control, &query);     /* the criteria's texts and values are the control's */
    throw;
  }
  gfQueryTextFree(control, &query);
  if (built == 2) return 0;
  if (built != 0 || !h->statement) return gfRetrieveDbError(h, GF_MSG_BAD_ARGUMENTS);
  h->statement_length = lstrlenW(h->statement) + 1;
  if (table->data_source == GF_SOURCE_RETRIEVE && (table->columns[0].flags & GF_COL_CRITERIA_DIALOG) &&
      gfCriteriaDialogHook && !(control->flags_b & GF_FB_NESTED_CHILD)) {
    /* the user's criteria go into the statement, their values quoted by query mode */
    WCHAR* chosen = nullptr;
    HWND window = gfControlState(control)->window;
    int asked = gfCriteriaDialogHook(control, h->statement, &chosen);
    gfCheckWindowAlive(window);
    if (asked <= 0 || !chosen) return 0;
    vm_mem_free(control->heap, h->statement);
    h->statement = chosen;
    h->statement_length = lstrlenW(h->statement) + 1;
  }

  /* a nested child's statement is its report's business, not the script's */
  intptr_t preview = gfNestedOwner(control) ? 0 : preview_statement(control, h, 1, 0);
  if (preview != 0) return (int)preview;
  bool empty = !h->statement || !h->statement[0];
  /* a crosstab needs every source row at once: its retrieve never keeps a cursor open */
  bool as_needed = (table->flags & GF_TF_ASNEEDED) != 0 && !run->crosstab &&
                   !gfHasNestedContext(control);  /* nested reports need every row laid out */
  if (!empty && table->connection.transaction && as_needed) {
    h->cursor = vm_trans_clone(h->transaction);
    if (!h->cursor) {
      fail_status(h->transaction, u"Out of memory.");
      return gfRetrieveDbError(h, GF_MSG_SELECT_ERROR);
    }
    table->asneeded_cursor = h->cursor;
  }
  VmTransaction* t = work_transaction(h);
  t->status = 0;

  HWND window = gfControlState(control)->window;
  if (dispatch) t->dispatching_prepare = 1;
  if (!empty) {
    if (procedure) gfExecProcedure(h, h->statement);
    else if (run->params) vm_sql_prepare_params(t, h->statement, run->params, 0);
    else vm_sql_prepare(t, h->statement, 1);
  }
  gfCheckWindowAlive(window);
  t->dispatching_prepare = 0;
  if (t->status != 0) return gfRetrieveDbError(h, GF_MSG_SELECT_ERROR);
  if (!empty) {
    if (gfTransBindColumns(control, t, 1, table->column_count, 1) != 0)
      return gfRetrieveDbError(h, GF_MSG_SELECT_ERROR);
    if (table->flags & GF_TF_CANCEL) return 0;
    if (run->crosstab) {
      if (!switch_to_crosstab(run, t, procedure)) {
        fail_status(t, u"Out of memory.");
        return gfRetrieveDbError(h, GF_MSG_SELECT_ERROR);
      }
      table = control->table;
    }
  }
  int failed = give_buffers(control, t, false);
  if (failed == GF_MSG_OUT_OF_MEMORY) fail_status(t, u"Out of memory.");
  if (failed) return gfRetrieveDbError(h, failed == GF_MSG_OUT_OF_MEMORY ? GF_MSG_SELECT_ERROR : failed);
  table->cut_count = 0;
  table->first_cut_column = 0;
  if (empty) vm_sql_execute_empty(t);
  else vm_sql_execute(t, 1, nullptr);
  if (t->status != 0) return gfRetrieveDbError(h, GF_MSG_SELECT_ERROR);

  if (dispatch && pump_or_cancel(control)) t->status = 1;
  else gfFetchLoop(control, h, as_needed ? gfRetrieveRowLimit(control) : GF_ALL_ROWS, repaint,
                   dispatch);
  if (as_needed && t->status == 0) {
    table->flags |= GF_TF_CURSOR_OPEN;
    run->keep_open = true;
    return 1;
  }
  if (t->status == 1) {
    suppress_after_cancel(control);
    if (h->cursor) {
      vm_sql_close(h->cursor);
      vm_trans_disconnect(h->cursor);
      h->cursor = nullptr;
      table->asneeded_cursor = nullptr;
    }
    return 1;
  }
  return gfRetrieveDbError(h, GF_MSG_SELECT_ERROR);
}

/*
** The retrieve's database part. An error report or a receiver that destroys the window
** unwinds out of here; on the way the database side is always ended, the control's records
** only while the control is still registered.
*/
int gfFetchRetrieve(GFControl* control, GFArgValueList* args, int repaint, int dispatch,
                    int skip_crosstab) {
  GFTable* table = control->table;
  if (table->flags & GF_TF_CURSOR_OPEN) {
    gfRetrieveClose(control);
    if (dispatch) table->flags |= GF_TF_DISPATCHING;
  }
  table->flags &= ~GF_TF_CANCEL;
  if (GFControl* top = gfNestedOwner(control)) top->table->flags &= ~GF_TF_CANCEL;
  else if (control->nested) control->nested->flags &= ~GF_NC_NO_RETRIEVE;   /* a new tree */
  FetchRun run{control, GFTransHandle{}, nullptr, false, nullptr, nullptr};
  if (!skip_crosstab) run.crosstab = gfFindCrosstabObject(control);
  if (!gfTransConnect(control, &run.handle)) return 0;
  table->transaction_in_use = run.handle.transaction;
  GFScopeExit end([&](bool unwinding) {
    HWND window = unwinding ? gfControlState(control)->window : nullptr;
    bool live = !unwinding || (gfControlAlive(control) && (!window || IsWindow(window)));
    end_run(&run, live);
    if (live) switch_back(&run);
  });
  try {
    return run_statement(&run, args, repaint, dispatch);
  } catch (const std::bad_alloc&) {
    /* the engine's own work ran out of standard memory: reported as a database error is,
       and the statement closed, so that the connection serves the next retrieve */
    fail_status(work_transaction(&run.handle), u"Out of memory.");
    return gfRetrieveDbError(&run.handle, GF_MSG_SELECT_ERROR);
  }
}

/* ---- Reselect ---------------------------------------------------------------------------------- */

/* Appends a name for the reselect text as the database quotes it (the part after the
 * last '.' for a column); false when it cannot be quoted (the reason is in t). */
static bool append_name(GFControl* control, VmTransaction* t, const WCHAR* name, bool column,
                        WCHAR** text, int32_t* capacity, int32_t* length) {
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = name; *p && column; p++)
    if (*p == u'.') dot = p;
  WCHAR* quoted = gfQuoteIdentifier(control->heap, 0, t, dot ? dot + 1 : name);
  if (!quoted) return false;
  gfTextAppend(control->heap, 0, text, capacity, length, quoted);
  vm_mem_free(control->heap, quoted);
  return true;
}

/* Writes the literal of a key value into out (size units); false when it has none. */
static bool key_literal(VmTransaction* t, int type, const void* value,
                        WCHAR* out, int size) {
  double number = 0;
  switch (type) {
    case GF_TYPE_CHAR: {
      std::u16string body = u"'";
      for (const WCHAR* p = (const WCHAR*)value; *p; p++) {
        if (*p == u'\'') body += u'\'';
        body += *p;
      }
      body += u'\'';
      if ((int)body.size() >= size) return false;
      memcpy(out, body.c_str(), (body.size() + 1) * sizeof(WCHAR));
      return true;
    }
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      const WCHAR* literal = nullptr;
      if (vm_sql_datetime_literal(t, (const VmDateTime*)value, &literal) != 0 || !literal) return false;
      lstrcpynW(out, literal, size);
      return true;
    }
    case GF_TYPE_NUMBER: memcpy(&number, value, 8); break;
    case GF_TYPE_REAL: { float f; memcpy(&f, value, 4); number = f; break; }
    case GF_TYPE_LONG: { int32_t v; memcpy(&v, value, 4); number = v; break; }
    case GF_TYPE_ULONG: { uint32_t v; memcpy(&v, value, 4); number = v; break; }
    case GF_TYPE_DECIMAL:
      return vm_decimal_to_string(out, size, (const VmDecimal*)value) >= 0;
    default: return false;
  }
  char digits[64];
  snprintf(digits, sizeof digits, "%.17g", number);
  int i = 0;
  for (; digits[i] && i < size - 1; i++) out[i] = (WCHAR)digits[i];
  out[i] = 0;
  return true;
}

/*
** "SELECT ts, updatable columns FROM update-table WHERE key = literal AND ..." for a row:
** each key's old value when the key was changed, else its current value.
*/
WCHAR* gfReselectSelectText(GFControl* control, VmTransaction* t, int32_t row) {
  GFTable* table = control->table;
  if (!table->update_table || table->key_count <= 0 || row < 0 ||
      row >= table->buffers[GF_PRIMARY].count)
    return nullptr;
  GFRow* r = table->buffers[GF_PRIMARY].rows[row];
  WCHAR* text = nullptr;
  int32_t capacity = 0, length = 0;
  gfTextAppend(control->heap, 0, &text, &capacity, &length, u"SELECT ");
  int named = 0;
  bool ok = true;
  for (int c = 1; c < table->column_count && ok; c++) {
    const GFColumn* column = &table->columns[c];
    if (!gfIsBoundColumn(column)) continue;
    if (column->type != GF_TYPE_TIMESTAMP && !(column->flags & GF_COL_UPDATE)) continue;
    if (named++) gfTextAppend(control->heap, 0, &text, &capacity, &length, u", ");
    ok = append_name(control, t, column->dbname ? column->dbname : column->name, true, &text,
                     &capacity, &length);
  }
  gfTextAppend(control->heap, 0, &text, &capacity, &length, u" FROM ");
  ok = ok && append_name(control, t, table->update_table, false, &text, &capacity, &length);
  gfTextAppend(control->heap, 0, &text, &capacity, &length, u" WHERE ");
  ok = ok && named > 0;
  for (int k = 0; k < table->key_count && ok; k++) {
    int c = table->key_columns[k];
    const GFColumn* column = &table->columns[c];
    if (k) gfTextAppend(control->heap, 0, &text, &capacity, &length, u" AND ");
    if (!append_name(control, t, column->dbname ? column->dbname : column->name, true, &text,
                     &capacity, &length)) {
      ok = false;
      break;
    }
    GFItemSlot* old = r->header.old_values ? &r->header.old_values[c] : nullptr;
    const GFItemSlot* slot = old && old->kind() != GF_SLOT_UNCHANGED ? old : &r->slots[c];
    void* value = gfItemGet(control->heap, table, c, slot);
    WCHAR literal[300];
    if (!value) gfTextAppend(control->heap, 0, &text, &capacity, &length, u" IS NULL");
    else if (key_literal(t, column->type, value, literal, 300)) {
      gfTextAppend(control->heap, 0, &text, &capacity, &length, u" = ");
      gfTextAppend(control->heap, 0, &text, &capacity, &length, literal);
    } else ok = false;
    gfItemRelease(control->heap, table, c, slot, value);
  }
  if (!ok || !text || gfTextFailed(capacity)) {
    vm_mem_free(control->heap, text);
    return nullptr;
  }
  return text;
}

/* Reports a reselect error on the control itself (title "Database Error"): 14048 with the
 * transaction's error text, or another message alone; closes the statement; -1. */
static int reselect_error(GFTransHandle* h, int message = GF_MSG_SELECT_ERROR) {
  GFControl* control = h->control;
  VmTransaction* t = h->transaction;
  WCHAR* text = message == GF_MSG_SELECT_ERROR
                    ? gfLoadMessage(control->heap, 0, message, (const WCHAR*)t->error_text)
                    : gfLoadMessage(control->heap, 0, message);
  HWND window = gfControlState(control)->window;
  gfReportDbError(control, t->status, text ? text : u"", h->statement,
                  GF_MSG_DATABASE_ERROR, window);
  vm_mem_free(control->heap, text);
  vm_sql_close(t);
  return GF_FAILED;
}

/* Replaces the reselected columns of a row with the fetched values; status bits modified
 * and key changed are cleared (the row matches the database again). */
static void store_reselected(GFControl* control, GFRow* r, VmTransaction* t) {
  GFTable* table = control->table;
  VmListNode* n = t->descriptors ? t->descriptors->head : nullptr;
  for (int c = 1; c < table->column_count && n; c++) {
    const GFColumn* column = &table->columns[c];
    if (!gfIsBoundColumn(column)) continue;
    if (column->type != GF_TYPE_TIMESTAMP && !(column->flags & GF_COL_UPDATE)) continue;
    bool failed = false;
    void* value = value_from_buffer(control, column, (VmColumnDescriptor*)n->item, &failed);
    n = n->next;
    gfItemFree(control->heap, table, c, &r->slots[c]);
    gfItemPut(control->heap, table, c, &r->slots[c], value);
    r->header.change_count++;
  }
  if (r->header.old_values) {
    for (int c = 1; c < table->column_count; c++)
      gfItemFree(control->heap, table, c, &r->header.old_values[c]);
    vm_mem_free(control->heap, r->header.old_values);
    r->header.old_values = nullptr;
  }
  r->header.status = gfRowStatusAfter(r->header.status, GF_EV_RESELECTED, 0);
}

static int reselect(GFTransHandle* h, int32_t row) {
  GFControl* control = h->control;
  GFTable* table = control->table;
  VmTransaction* t = h->transaction;
  t->status = 0;
  h->statement = gfReselectSelectText(control, t, row - 1);
  if (!h->statement) {
    if (t->status == 0) fail_status(t, u"The row has no key value that can be written.");
    return reselect_error(h);
  }
  h->statement_length = lstrlenW(h->statement) + 1;
  preview_statement(control, h, 2, row);   /* its answer is not used */
  if (!h->statement) return GF_FAILED;
  if (vm_sql_prepare(t, h->statement, 1) != 0 || t->status) return reselect_error(h);
  /* the statement selects only the reselected columns: the database describes them */
  if (gfTransBindColumns(control, t, 1, table->column_count, 0) != 0) return reselect_error(h);
  int failed = give_buffers(control, t, true);
  if (failed == GF_MSG_OUT_OF_MEMORY) fail_status(t, u"Out of memory.");
  if (failed) {
    if (t->status == 0) t->status = -1;
    return reselect_error(h, failed == GF_MSG_OUT_OF_MEMORY ? GF_MSG_SELECT_ERROR : failed);
  }
  if (vm_sql_execute(t, 1, h->statement) != 0 || t->status) return reselect_error(h);
  vm_sql_fetch(t, t->descriptors);
  if (t->status == 1) {
    WCHAR* text = gfLoadMessage(control->heap, 0, GF_MSG_RESELECT_ROW_CHANGED);
    fail_status(t, text ? text : u"");
    t->status = GF_STATUS_NO_ROW;
    vm_mem_free(control->heap, text);
    return reselect_error(h);
  }
  if (t->status != 0) return reselect_error(h);
  store_reselected(control, table->buffers[GF_PRIMARY].rows[row - 1], t);
  gfItemChanged(control, row - 1, 0);     /* totals, groups and what shows the row */
  gfGetViewSeam()->invalidate(control);
  return 1;
}

int gfReselectRow(GFControl* control, int32_t row) {
  GFTable* table = control->table;
  if (!table || table->data_source != GF_SOURCE_RETRIEVE || !table->update_table || row < 1 ||
      row > table->buffers[GF_PRIMARY].count)
    return GF_FAILED;
  gfClearDbError(control);                /* a database call: the last error is forgotten */
  GFTransHandle h;
  if (!gfTransConnect(control, &h)) return GF_FAILED;
  int answer = -1;
  try {
    answer = reselect(&h, row);
  } catch (GFUnwind&) {
    if (gfControlAlive(control)) {
      gfFreeResultBuffers(control, h.transaction);
      vm_mem_free(control->heap, h.statement);
    }
    vm_sql_close(h.transaction);
    gfTransRelease(&h);
    return GF_FAILED;
  }
  gfFreeResultBuffers(control, h.transaction);
  vm_sql_close(h.transaction);
  vm_mem_free(control->heap, h.statement);
  gfTransRelease(&h);
  return answer;
}
