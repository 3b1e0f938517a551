/* update.cpp - the update run: every pending change of a Gridform written to its update
 * table in one transaction (delete buffer, key-changed rows, then inserts and updates of the
 * primary and filter buffers), its events and error reports, updates through stored
 * procedures, and the forgetting of pending changes after success. */
#include <string.h>

#include "data/update.h"
#include "data/reports.h"
#include "expr/expr.h"
#include "model/events.h"
#include "model/objects.h"

/* ---- Messages -------------------------------------------------------------------------------- */

/* The Gridform that receives the database error and the procedure preview of a run: a nested
 * child's top, which the script sees, else the control itself. */
static GFControl* event_gridform(GFControl* control) {
  GFControl* owner = gfNestedOwner(control);
  return owner ? owner : control;
}

/* The Gridform that receives the update's start or end event: a nested child's top when it
 * handles the event, else the control. */
static GFControl* run_event_gridform(GFControl* control, int code) {
  GFControl* owner = gfNestedOwner(control);
  return owner && gfEventScripted(owner, code) ? owner : control;
}

/* Shows text in an exclamation box under the control's title, else the numbered one; unwinds
 * when the control's window died while the box was up. */
static void show_box(GFControl* control, const WCHAR* text, int title_message) {
  HWND window = gfControlState(control)->window;
  if (gfShowControlError(control, text, title_message)) gfCheckWindowAlive(window);
}

/*
** A failed statement: 14055 with the database's text and the statement. An own transaction
** is rolled back; an attached one only has its statement closed, the script decides. The
** table's error code and text are set before GFN_DBERROR (code, message, statement, buffer,
** row) runs and stay until the next database call; an unanswered event shows the message.
*/
static void report_statement_error(GFUpdateContext* cx) {
  GFControl* control = cx->control;
  VmTransaction* t = cx->handle->transaction;
  WCHAR error[256];
  lstrcpynW(error, t->error_text, 256);
  int32_t code = t->status;
  WCHAR* message = gfLoadMessage(cx->heap, 0, GF_MSG_NO_CHANGES, (const WCHAR*)error,
                                 (const WCHAR*)cx->statement.c_str());
  const WCHAR* text = message ? message : error;
  GFScopeExit free_message([&](bool unwinding) {
    if (!unwinding || gfControlAlive(control)) vm_mem_free(cx->heap, message);
  });
  intptr_t answer = 0;
  GFControl* receiver = event_gridform(control);
  gfSetDbError(receiver, code, text);
  if (cx->handle->own) (void)gfTransRollback(cx->handle);   /* the statement's error is the one reported */
  else vm_sql_close(t);
  GFControlState* state = gfControlState(receiver);
  WCHAR* statement = (WCHAR*)cx->statement.c_str();
  state->sql_loan = statement;
  state->sql_loan_length = (int32_t)cx->statement.size() + 1;
  {
    GFScopeExit end_loan([&](bool) {  /* the statement dies with the run: never left lent */
      if (!gfControlAlive(receiver)) return;
      GFControlState* lender = gfControlState(receiver);
      lender->sql_loan = nullptr;
      lender->sql_loan_length = 0;
    });
    answer = gfNotifyWith(receiver, GFN_DBERROR, code, (intptr_t)text, (intptr_t)statement,
                          cx->update_buffer, cx->update_row);
  }
  if (answer == 0) show_box(control, text, GF_MSG_DATABASE_ERROR);
}

/* A transaction that could not be begun: 14094 with the database's text. */
static void report_transaction_error(GFControl* control, VmTransaction* t) {
  WCHAR* message = gfLoadMessage(control->heap, 0, GF_MSG_TRANSACTION, (const WCHAR*)t->error_text);
  const WCHAR* text = message ? message : t->error_text;
  GFScopeExit free_message([&](bool unwinding) {
    if (!unwinding || gfControlAlive(control)) vm_mem_free(control->heap, message);
  });
  int32_t code = t->status;
  GFControl* receiver = event_gridform(control);
  gfSetDbError(receiver, code, text);
  intptr_t answer = gfNotifyWith(receiver, GFN_DBERROR, code, (intptr_t)text, 0, 0, 0);
  if (answer == 0) show_box(control, text, GF_MSG_DATABASE_ERROR);
}

/* ---- Stored procedures ------------------------------------------------------------------------ */

/* Fills one parameter from a column value of the row (NULL value: null). 0, or 1 when out
 * of memory. */
static int column_param(GFUpdateContext* cx, VmProcParam* p, const GFColumn* c, const void* value) {
  VmTransaction* t = cx->handle->transaction;
  size_t bytes = 0;
  const void* data = value;
  WCHAR text[256];
  switch (c->type) {
    case GF_TYPE_CHAR:
      p->db_type = VM_DBT_TEXT;
      if (!value) data = u"";
      bytes = sizeof(WCHAR) * ((size_t)lstrlenW((const WCHAR*)data) + 1);
      break;
    case GF_TYPE_NUMBER: p->db_type = VM_DBT_DOUBLE; bytes = 8; break;
    case GF_TYPE_DATETIME: p->db_type = VM_DBT_DATETIME; bytes = 12; p->length = 44; break;
    case GF_TYPE_DATE: p->db_type = VM_DBT_DATE; bytes = 12; p->length = 44; break;
    case GF_TYPE_TIME: p->db_type = VM_DBT_TIME; bytes = 12; p->length = 44; break;
    case GF_TYPE_TIMESTAMP: p->db_type = VM_DBT_TIMESTAMP; bytes = 64; break;
    case GF_TYPE_DECIMAL:
      p->db_type = VM_DBT_TEXT;
      p->decimal_as_text = 1;
      bytes = 88;
      text[0] = 0;
      if (value) {
        vm_decimal_to_string(text, 44, (const VmDecimal*)value);
        p->scale = ((const VmDecimal*)value)->scale;
      }
      data = text;
      break;
    case GF_TYPE_REAL: p->db_type = VM_DBT_REAL; bytes = 4; break;
    case GF_TYPE_LONG: p->db_type = VM_DBT_LONG; bytes = 4; break;
    case GF_TYPE_ULONG: p->db_type = VM_DBT_ULONG; bytes = 4; break;
    default: return 0;
  }
  if (!value) p->indicator = -1;
  if (!p->length) p->length = (int32_t)bytes;
  p->value = vm_mem_alloc(t->heap, bytes < 44 ? 44 : bytes, t->group);
  if (!p->value) return 1;
  memset(p->value, 0, bytes < 44 ? 44 : bytes);
  if (value || c->type == GF_TYPE_CHAR || c->type == GF_TYPE_DECIMAL) {
    size_t copy = bytes;
    if (c->type == GF_TYPE_TIMESTAMP)
      copy = sizeof(WCHAR) * ((size_t)lstrlenW((const WCHAR*)value) + 1);
    if (c->type == GF_TYPE_DECIMAL) copy = sizeof(WCHAR) * ((size_t)lstrlenW(text) + 1);
    memcpy(p->value, data, copy < bytes ? copy : bytes);
  }
  if (c->type == GF_TYPE_DECIMAL || c->type == GF_TYPE_CHAR) p->length = (int32_t)bytes;
  return 0;
}

static void free_proc_params(VmTransaction* t, VmList* params) {
  if (!params) return;
  for (void* item = vm_list_first(params); item; item = vm_list_next(params)) {
    auto* p = (VmProcParam*)item;
    vm_mem_free(t->heap, p->value);
    for (void* block : p->blocks) vm_mem_free(t->heap, block);
    vm_mem_free(t->heap, p);
  }
  vm_list_destroy(params);
}

/* While it lives, the control's evaluators reach a row of any buffer through ctx: a primary
 * row by its number, a row of the delete or filter buffer through a one-row view of the
 * primary buffer (a heap block, so that nothing can grow a borrowed array). The primary
 * buffer is put back when it ends, also when an evaluation unwinds, unless the control
 * died. The table's current row is never touched. */
struct RowInContext {
  GFControl* control;
  GFTable* table;
  GFRowBuffer saved;
  GFEvalContext ctx;
  GFRow** view = nullptr;
  bool ready = true;

  RowInContext(GFUpdateContext* cx, GFRow** rows, int32_t row)
      : control(cx->control), table(cx->table), saved(cx->table->buffers[GF_PRIMARY]),
        ctx(gfEvalRow(cx->control, row)) {
    if (rows == saved.rows) return;
    view = (GFRow**)vm_mem_alloc(control->heap, sizeof(GFRow*), 0);
    if (!view) {
      ready = false;
      return;
    }
    view[0] = rows[row];
    table->buffers[GF_PRIMARY] = GFRowBuffer{1, 1, view};
    ctx.row = 0;
  }
  ~RowInContext() {
    if (!gfControlAlive(control) || !view) return;
    vm_mem_free(control->heap, table->buffers[GF_PRIMARY].rows);
    table->buffers[GF_PRIMARY] = saved;
  }
};

static int find_compute(GFControl*, GFObject* object, void* data) {
  return object->name && lstrcmpiW(object->name, (const WCHAR*)data) == 0;
}

/* The text value of a COMPUTE or EXPRESSION argument for a row: the display text of the
 * first computed field of that name, or the expression's text; NULL for no text. 0, or 1
 * with the reason in the transaction. */
static int argument_text(GFUpdateContext* cx, const GFUpdateArg* a, GFRow** rows, int32_t row,
                         WCHAR** text) {
  VmTransaction* t = cx->handle->transaction;
  *text = nullptr;
  GFObject* compute = nullptr;
  if (a->source == GF_UARG_COMPUTE && a->column_name)
    compute = gfForEachObject(cx->control, a->column_name, find_compute, GF_OBJ_COMPUTE);
  if (a->source == GF_UARG_COMPUTE ? !compute : !a->expression) {
    WCHAR message[256];
    qx_snprintfW(message, 256,
                 a->source == GF_UARG_COMPUTE
                     ? u"Procedure argument %s names no computed field."
                     : u"Procedure argument %s has no expression that can be evaluated.",
                 a->name ? a->name : u"?");
    lstrcpynW(t->error_text, message, 256);
    t->status = -1;
    return 1;
  }
  RowInContext at(cx, rows, row);
  if (!at.ready) return 1;
  if (compute) {
    uint32_t status = 0;
    *text = gfComputeDisplayText(&at.ctx, (GFComputeObject*)compute, &status);
  } else {
    *text = gfEvalAttrText(&at.ctx, a->expression);
  }
  return 0;
}

/* Fills one text parameter (NULL: an empty text with indicator -1). 0, or 1 when out of
 * memory. */
static int text_param(GFUpdateContext* cx, VmProcParam* p, const WCHAR* text) {
  VmTransaction* t = cx->handle->transaction;
  size_t bytes = sizeof(WCHAR) * ((size_t)(text ? lstrlenW(text) : 0) + 1);
  p->db_type = VM_DBT_TEXT;
  p->length = (int32_t)bytes;
  if (!text) p->indicator = -1;
  p->value = vm_mem_alloc(t->heap, bytes, t->group);
  if (!p->value) return 1;
  memcpy(p->value, text ? text : u"", bytes);
  return 0;
}

/* Builds the parameters in argument order: 0, or 1 on failure (reason in the transaction). */
static int build_proc_params(GFUpdateContext* cx, const GFUpdateMethod* method, GFRow** rows,
                             int32_t row, VmList* params) {
  VmTransaction* t = cx->handle->transaction;
  const GFUpdateArgList* args = method->arguments;
  for (int i = 0; args && i < args->count; i++) {
    const GFUpdateArg* a = &args->items[i];
    auto* p = vm_mem_new<VmProcParam>(t->heap, t->group);
    if (!p || !vm_list_append(params, p)) {
      vm_mem_free(t->heap, p);
      return 1;
    }
    p->output = a->direction == GF_UARG_OUT || a->direction == GF_UARG_INOUT;
    if (a->source == GF_UARG_UNUSED) {
      p->db_type = VM_DBT_ULONG;
      p->indicator = -1;
      p->length = 8;
      p->value = vm_mem_alloc(t->heap, 8, t->group);
      if (!p->value) return 1;
      memset(p->value, 0, 8);
      continue;
    }
    if (a->source == GF_UARG_COMPUTE || a->source == GF_UARG_EXPRESSION) {
      WCHAR* text = nullptr;
      if (argument_text(cx, a, rows, row, &text)) return 1;
      int failed = text_param(cx, p, text);
      vm_mem_free(cx->heap, text);
      if (failed) return 1;
      continue;
    }
    if (a->source != GF_UARG_COLUMN || a->column <= 0 || a->column >= cx->table->column_count) {
      WCHAR text[256];
      qx_snprintfW(text, 256, u"Procedure argument %s has no column to take its value from.",
                   a->name ? a->name : u"?");
      lstrcpynW(t->error_text, text, 256);
      t->status = -1;
      return 1;
    }
    GFRow* r = rows[row];
    const GFItemSlot* slot = &r->slots[a->column];
    const GFItemSlot* old = r->header.old_values;
    if (a->version == GF_UARG_ORIG && old && old[a->column].kind() != GF_SLOT_UNCHANGED)
      slot = &old[a->column];
    void* value = gfItemGet(cx->heap, cx->table, a->column, slot);
    int failed = column_param(cx, p, &cx->table->columns[a->column], value);
    gfItemRelease(cx->heap, cx->table, a->column, slot, value);
    if (failed) return 1;
  }
  return 0;
}

/* Stores the output parameters into the row's columns; a null output makes a null item. */
static void copy_back_outputs(GFUpdateContext* cx, const GFUpdateMethod* method, GFRow* r,
                              VmList* params) {
  const GFUpdateArgList* args = method->arguments;
  VmListNode* node = params->head;
  for (int i = 0; args && i < args->count && node; i++, node = node->next) {
    const GFUpdateArg* a = &args->items[i];
    auto* p = (VmProcParam*)node->item;
    if (!p->output || a->source != GF_UARG_COLUMN || a->column <= 0) continue;
    const GFColumn* c = &cx->table->columns[a->column];
    void* value = nullptr;
    if (p->indicator >= 0 && p->value) {
      if (c->type == GF_TYPE_DECIMAL) {
        VmDecimal d;
        if (vm_decimal_parse(&d, (const WCHAR*)p->value) == 0)
          value = gfItemCopyValue(cx->heap, GF_TYPE_DECIMAL, &d);
      } else {
        value = gfItemCopyValue(cx->heap, c->type, p->value);
      }
    }
    gfItemFree(cx->heap, cx->table, a->column, &r->slots[a->column]);
    gfItemPut(cx->heap, cx->table, a->column, &r->slots[a->column], value);
    r->header.change_count++;
  }
}

/*
** Calls the method's procedure for a row: 1 done, 2 skipped by the preview, 0 failed. The
** preview sees "execute name "; the database must be able to call procedures (request 249).
*/
int gfSqlExecuteProcedure(GFUpdateContext* cx, const GFUpdateMethod* method, GFRow** rows,
                          int32_t row, int kind) {
  VmTransaction* t = cx->handle->transaction;
  t->request = VM_REQ_PROCEDURES;
  t->list_operand = nullptr;
  t->dispatch(t);
  if (t->status != 0) return 0;
  if (t->answer == 0) {
    lstrcpynW(t->error_text, u"The database cannot call stored procedures.", 256);
    t->status = -1;
    return 0;
  }
  t->answer = 0;
  cx->statement = u"execute ";
  cx->statement += (const char16_t*)method->name;
  cx->statement += u" ";
  GFControl* previewer = event_gridform(cx->control);
  if (gfEventScripted(previewer, GFN_SQLPREVIEW)) {
    GFControlState* state = gfControlState(previewer);
    WCHAR* own = (WCHAR*)cx->statement.c_str();
    state->sql_loan = own;
    state->sql_loan_length = (int32_t)cx->statement.size() + 1;
    state->sql_loan_own = own;
    state->sql_preview_row = cx->update_row;
    state->sql_preview_buffer = cx->update_buffer;
    intptr_t answer = gfNotifyWith(previewer, GFN_SQLPREVIEW, 3, kind == 'D' ? 3 : kind == 'I' ? 2 : 4,
                                   (intptr_t)cx->statement.c_str(), cx->update_buffer,
                                   cx->update_row);
    state = gfControlState(previewer);
    /* a procedure runs by its name: a replaced text is only shown, then dropped */
    if (state->sql_loan && state->sql_loan != own) vm_mem_free(previewer->heap, state->sql_loan);
    state->sql_loan = nullptr;
    state->sql_loan_length = 0;
    state->sql_loan_own = nullptr;
    state->sql_preview_row = 0;
    if (answer == 1) {
      cx->stopped = 1;
      return 0;
    }
  }
  VmList* params = vm_list_create(t->heap, t->group);
  if (!params) return 0;
  /* Freed on every way out: an expression argument may run script code that unwinds. */
  GFScopeExit free_params([&](bool) { free_proc_params(t, params); });
  int ok = 0;
  if (build_proc_params(cx, method, rows, row, params) == 0) {
    if (vm_sql_exec_procedure(t, method->name, params, 0, 0, 0) == 0 && t->status == 0) {
      copy_back_outputs(cx, method, rows[row], params);
      ok = 1;
    }
  } else if (t->status == 0) {
    lstrcpynW(t->error_text, u"Out of memory.", 256);
    t->status = -1;
  }
  return ok;
}

/* ---- The passes ----------------------------------------------------------------------------- */

struct RunCounts {
  int32_t inserted;
  int32_t updated;
  int32_t deleted;
};

/* Deletes the rows of a buffer that pass 1 writes: every row of the delete buffer that is
 * not new, or the key-changed rows of another buffer. 1, or 0 at the first failure. */
static int delete_pass(GFUpdateContext* cx, int buffer, RunCounts* counts, bool* any_deleted) {
  GFRowBuffer* b = &cx->table->buffers[buffer];
  cx->prepared = 0;
  cx->update_buffer = (int16_t)buffer;
  for (int32_t i = 0; i < b->count; i++) {
    GFRow* r = b->rows[i];
    uint16_t status = r->header.status;
    if (status & GF_ROW_NEW) continue;
    if (buffer != GF_DELETE && !(status & GF_ROW_KEY_CHANGED)) continue;
    cx->update_row = i + 1;
    int reusable = 0;
    if (!gfSqlDelete(cx, b->rows, i, &reusable)) return 0;
    if (buffer == GF_DELETE) counts->deleted++;
    *any_deleted = true;
    r->header.status |= GF_ROW_DONE;
    if (cx->bind_mode != GF_BIND_LITERALS && reusable) cx->prepared = 1;
  }
  return 1;
}

static int write_pass(GFUpdateContext* cx, int buffer, RunCounts* counts) {
  GFRowBuffer* b = &cx->table->buffers[buffer];
  cx->update_buffer = (int16_t)buffer;
  int previous = 0;                       /* kind of the previous statement: 'I', 'U' or 0 */
  int reusable = 0;                       /* the previous update's prepared text may serve again */
  for (int32_t i = 0; i < b->count; i++) {
    GFRow* r = b->rows[i];
    uint16_t status = r->header.status;
    if (!(status & GF_ROW_MODIFIED)) continue;
    cx->update_row = i + 1;
    bool is_new = (status & GF_ROW_NEW) != 0;
    if (is_new || ((status & GF_ROW_KEY_CHANGED) && !cx->key_in_place)) {
      if (previous == 'I' && cx->bind_mode != GF_BIND_LITERALS && !cx->timestamp_column)
        cx->prepared = 1;
      else if (cx->prepared)
        gfSqlUnprepare(cx);
      if (!gfSqlInsert(cx, b->rows, i)) return 0;
      if (is_new) counts->inserted++;
      else counts->updated++;
      previous = 'I';
    } else {
      /* consecutive updates in bind mode keep the prepared statement while its text stays
         the same (gfSqlExecute compares the texts) */
      if (previous == 'U' && reusable && cx->bind_mode != GF_BIND_LITERALS)
        cx->prepared = 1;
      else if (cx->prepared)
        gfSqlUnprepare(cx);
      int done = gfSqlUpdate(cx, b->rows, i, &reusable);
      if (!done) return 0;
      if (done == 2) continue;            /* no updatable column changed: nothing sent */
      counts->updated++;
      previous = 'U';
    }
    r->header.status |= GF_ROW_DONE;
  }
  if (cx->prepared) gfSqlUnprepare(cx);
  return 1;
}

/* Refuses, before anything is written, a key-changed row that would be deleted and could
 * not be inserted again whole. 1, or 0 with the reason in the transaction. */
static int check_reinserts(GFUpdateContext* cx) {
  if (cx->key_in_place) return 1;
  for (int buffer : {GF_PRIMARY, GF_FILTER}) {
    GFRowBuffer* b = &cx->table->buffers[buffer];
    cx->update_buffer = (int16_t)buffer;
    for (int32_t i = 0; i < b->count; i++) {
      uint16_t status = b->rows[i]->header.status;
      if ((status & GF_ROW_NEW) || !(status & GF_ROW_KEY_CHANGED)) continue;
      cx->update_row = i + 1;
      if (!gfSqlCheckReinsert(cx, b->rows, i)) return 0;
    }
  }
  return 1;
}

/* Pass 1 and pass 2; 1 when every statement succeeded. */
static int run_passes(GFUpdateContext* cx, RunCounts* counts) {
  GFTable* table = cx->table;
  if (!check_reinserts(cx)) return 0;
  bool deleted = false;
  if (!delete_pass(cx, GF_DELETE, counts, &deleted)) return 0;
  if (cx->bind_mode != GF_BIND_LITERALS && table->buffers[GF_DELETE].count > 0) gfSqlUnprepare(cx);
  if (!cx->key_in_place) {
    if (!delete_pass(cx, GF_PRIMARY, counts, &deleted)) return 0;
    if (cx->bind_mode != GF_BIND_LITERALS && table->buffers[GF_PRIMARY].count > 0)
      gfSqlUnprepare(cx);
    deleted = false;
    if (!delete_pass(cx, GF_FILTER, counts, &deleted)) return 0;
    if (cx->bind_mode != GF_BIND_LITERALS && deleted) gfSqlUnprepare(cx);
  }
  if (!write_pass(cx, GF_PRIMARY, counts)) return 0;
  if (table->buffers[GF_FILTER].count > 0 && !write_pass(cx, GF_FILTER, counts)) return 0;
  return 1;
}

static void clear_done_bits(GFTable* table) {
  for (int b = 0; b < GF_BUFFER_COUNT; b++)
    for (int32_t i = 0; i < table->buffers[b].count; i++)
      table->buffers[b].rows[i]->header.status &= (uint16_t)~GF_ROW_DONE;
}

/* The database part of the run, after UPDATESTART: -1 or 0, counts filled on success. */
static int update_database(GFControl* control, int keep_flags, RunCounts* counts) {
  GFTable* table = control->table;
  GFTransHandle handle;
  memset(&handle, 0, sizeof handle);
  if (table->connection.transaction) {
    handle.control = control;
    handle.transaction = table->connection.transaction;
  } else if (!gfTransConnect(control, &handle)) {
    return GF_FAILED;
  }
  VmTransaction* t = handle.transaction;
  int begun = handle.own ? gfTransBegin(&handle) : 1;
  table->transaction_in_use = t;
  GFUpdateContext cx{};
  int ok = 0;
  GFScopeExit end_run([&](bool unwinding) {
    if (!unwinding || gfControlAlive(control)) {
      gfUpdateContextFree(&cx);
      table->transaction_in_use = nullptr;
    }
    gfTransRelease(&handle);
  });
  if (begun) {
    ok = gfUpdateContextInit(&cx, control, &handle);  /* a failure leaves its reason in t */
    if (ok) ok = run_passes(&cx, counts);
    if (ok && handle.own) {
      cx.statement.clear();
      ok = gfTransCommit(&handle);
    }
    if (!ok) report_statement_error(&cx);
  } else {
    report_transaction_error(control, t);
  }
  if (ok) {
    if (!keep_flags) gfClearOriginalValuesOf(control);
  } else {
    clear_done_bits(table);
  }
  return ok ? 0 : -1;
}

/*
** In query mode (of the control or of its share primary) nothing is written and the run
** answers -1. Without update table and methods the run refuses with 14087. GFN_UPDATESTART may cancel
** (no GFN_UPDATEEND then); GFN_UPDATEEND reports (inserted, updated, deleted), zeros after a
** failure. The wait cursor is shown meanwhile and restored on every way out.
*/
int gfUpdateRows(GFControl* control, int keep_flags, int no_accept) {
  GFTable* table = control->table;
  /* in query mode the rows on show are criteria, and the data rows wait for its end */
  if (GFControl* primary = gfSharePrimary(control);
      (control->flags_a & GF_FA_QUERYMODE) || (primary && (primary->flags_a & GF_FA_QUERYMODE)))
    return GF_FAILED;
  gfClearDbError(control);                /* a database call: the last error is forgotten */
  if (!table || (!table->update_table && !table->update_methods)) {
    WCHAR* message = gfLoadMessage(control->heap, 0, GF_MSG_NO_UPDATE);
    GFScopeExit free_message([&](bool unwinding) {
      if (!unwinding || gfControlAlive(control)) vm_mem_free(control->heap, message);
    });
    show_box(control, message ? message : u"", GF_MSG_GRIDFORM_ERROR);
    return GF_FAILED;
  }
  if (!no_accept) {                       /* its own pending edit, then every sharer's */
    if (!gfAcceptPendingEdit(control)) return GF_FAILED;
    if (HWND window = gfControlState(control)->window) UpdateWindow(window);
    if (table->sharers && !gfShareAcceptText(control)) return GF_FAILED;
  }
  if (gfNotifyWith(run_event_gridform(control, GFN_UPDATESTART), GFN_UPDATESTART, 0, 0, 0, 0, 0) != 0)
    return GF_FAILED;
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  ShowCursor(TRUE);
  GFScopeExit restore_cursor([&](bool) {
    ShowCursor(FALSE);
    SetCursor(previous);
  });
  RunCounts counts{};
  int result;
  {
    GFRowsHold hold(control);             /* the preview and error events may call back */
    result = update_database(control, keep_flags, &counts);
  }
  if (result != 0) counts = RunCounts{};
  gfNotifyWith(run_event_gridform(control, GFN_UPDATEEND), GFN_UPDATEEND, counts.inserted,
               counts.updated, counts.deleted, 0, 0);
  /* the written rows may hold new values (identity, timestamp, procedure output): the
     current cell is set again to show its value, and what depends on a column paints anew */
  if (!gfControlAlive(control)) return result;
  if (control->processing != GF_STYLE_RICHTEXT) gfRowsChanged(control, GF_ROWS_WRITTEN);
  if (!gfControlAlive(control)) return result;
  table = control->table;
  for (int c = 1; c < table->column_count; c++)
    if (table->columns[c].dependents) gfInvalidateDependents(control, table->columns[c].dependents, -1);
  return result;
}

/* ---- Forgetting pending changes ---------------------------------------------------------------- */

static void free_old_values(GFControl* control, GFRow* row) {
  GFTable* table = control->table;
  GFItemSlot* old = row->header.old_values;
  if (!old) return;
  for (int j = 1; j < table->column_count; j++) gfItemFree(control->heap, table, j, &old[j]);
  vm_mem_free(control->heap, old);
  row->header.old_values = nullptr;
}

int gfClearOriginalValuesOf(GFControl* control) {
  GFTable* table = control ? control->table : nullptr;
  if (!table) return GF_BAD_ARGUMENT;
  GFRowBuffer* deleted = &table->buffers[GF_DELETE];
  gfFreeRowRange(control, deleted->rows, 0, deleted->count - 1);
  vm_mem_free(control->heap, deleted->rows);
  deleted->rows = nullptr;
  deleted->count = deleted->capacity = 0;
  gfShareSync(table);
  for (int b : {GF_PRIMARY, GF_FILTER}) {
    GFRowBuffer* buffer = &table->buffers[b];
    for (int32_t i = 0; i < buffer->count; i++) {
      GFRow* r = buffer->rows[i];
      free_old_values(control, r);
      if (r->header.status & GF_ROW_MODIFIED) r->header.status &= 0x2FFF;
    }
  }
  return 0;
}

int gfClearOriginalValues(HWND window) {
  try {
    GFControl* control = gfControlFromWindow(window);
    if (!control || gfRowsHeld(control)) return GF_BAD_ARGUMENT;   /* held: an update may be writing them */
    return gfClearOriginalValuesOf(control);
  } catch (...) {
    return GF_BAD_ARGUMENT;
  }
}
