/* trans.cpp - one operation's hold on a database transaction: the attached one or an own
 * one opened from the table's connection texts, the thin begin/commit/rollback/execute
 * wrappers, the result column descriptors the engine makes itself, and the report of a
 * database error through GFN_DBERROR and a message box. */
#include <string.h>

#include <vector>

#include "data/data.h"
#include "data/reports.h"
#include "model/events.h"

void gfSetDbError(GFControl* control, int32_t code, const WCHAR* text) {
  if (!control || !control->table) return;
  GFTransInfo* info = &control->table->connection;
  WCHAR* copy = text ? vm_mem_strdup(control->heap, text, 0) : nullptr;
  vm_mem_free(control->heap, info->error_text);
  info->error_text = copy;
  info->error_code = code;
}

void gfClearDbError(GFControl* control) { gfSetDbError(control, 0, nullptr); }

/*
** The receiver's error code and text are set while GFN_DBERROR runs on it with the statement
** lent to it, and stay until its next database call. A receiver or box that
** destroyed the control's window makes this throw GFUnwind before the control is touched.
*/
void gfReportDbErrorTo(GFControl* control, GFControl* receiver, int32_t code, const WCHAR* text,
                       const WCHAR* statement, int title_message, HWND window) {
  gfSetDbError(receiver, code, text);
  GFControlState* state = gfControlState(receiver);
  WCHAR* saved_loan = state->sql_loan;
  int32_t saved_length = state->sql_loan_length;
  WCHAR* saved_own = state->sql_loan_own;
  state->sql_loan = (WCHAR*)statement;
  state->sql_loan_length = statement ? (int32_t)lstrlenW(statement) + 1 : 0;
  state->sql_loan_own = nullptr;          /* the failed statement is only read */
  {
    GFScopeExit end_loan([&](bool) {  /* the earlier loan comes back on every way out */
      if (!gfControlAlive(receiver)) return;
      GFControlState* lender = gfControlState(receiver);
      lender->sql_loan = saved_loan;
      lender->sql_loan_length = saved_length;
      lender->sql_loan_own = saved_own;
    });
    intptr_t answer = gfNotifyWith(receiver, GFN_DBERROR, code, (intptr_t)text,
                                   (intptr_t)statement, 0, 0);
    if (receiver != control) gfCheckWindowAlive(window);   /* the receiver's script closed it */
    if (answer == 0 && gfShowControlError(control, text, title_message))
      gfCheckWindowAlive(window);
  }
}

void gfReportDbError(GFControl* control, int32_t code, const WCHAR* text,
                     const WCHAR* statement, int title_message, HWND window) {
  gfReportDbErrorTo(control, control, code, text, statement, title_message, window);
}

/* Whether every connection text that an own transaction needs is set (DBParm may not be). */
static bool has_connection_texts(const GFTransInfo* info) {
  return info->dbms && info->log_id && info->log_pass && info->server_name && info->database &&
         info->user_id && info->db_pass;
}

/* Creates and connects an own transaction into the handle; on failure the handle holds none
 * and error (256 units) the database's text, *code its status. */
static void open_own_transaction(GFControl* control, GFTransHandle* handle, WCHAR* error,
                                 int32_t* code) {
  GFTransInfo* info = &control->table->connection;
  handle->control = control;
  VmTransaction* t = nullptr;
  int status = vm_trans_create(nullptr, info->dbms, info->server_name, info->log_id,
                               info->log_pass, info->db_parm, 0, &t);
  if (!t) {
    *code = status ? status : -1;
    lstrcpyW(error, u"Out of memory.");
    return;
  }
  if (t->status != 0) {
    *code = t->status;
    lstrcpynW(error, t->error_text, 256);
    vm_trans_free(t);
    return;
  }
  if (vm_trans_connect(t, info->database, info->user_id, info->db_pass, 0) != 0 || t->status) {
    *code = t->status;
    lstrcpynW(error, t->error_text, 256);
    if (t->connected) vm_trans_disconnect(t);
    else vm_trans_free(t);
    return;
  }
  handle->transaction = t;
  handle->own = 1;
}

GFTransHandle* gfTransConnect(GFControl* control, GFTransHandle* handle) {
  memset(handle, 0, sizeof *handle);
  GFTable* table = control->table;
  if (!table || table->data_source < GF_SOURCE_RETRIEVE || table->data_source > GF_SOURCE_UNBOUND)
    return nullptr;
  HWND window = gfControlState(control)->window;
  if (table->connection.transaction) {
    handle->control = control;
    handle->transaction = table->connection.transaction;
    return handle;
  }
  WCHAR* message = nullptr;
  int32_t code = -1;
  if (!has_connection_texts(&table->connection)) {
    gfNotify(control, GFN_NEEDTRANSACTION);
    if (table->connection.transaction) {
      handle->control = control;
      handle->transaction = table->connection.transaction;
      return handle;
    }
    message = gfLoadMessage(control->heap, 0, GF_MSG_NO_TRANSACTION);
  } else {
    WCHAR error[256] = {0};
    open_own_transaction(control, handle, error, &code);
    if (handle->transaction) return handle;
    message = gfLoadMessage(control->heap, 0, GF_MSG_CANNOT_CONNECT, (const WCHAR*)error);
  }
  handle->control = nullptr;
  gfReportDbError(control, code, message ? message : u"", nullptr, GF_MSG_GRIDFORM_ERROR,
                  window);
  vm_mem_free(control->heap, message);
  return nullptr;
}

int gfTransBegin(GFTransHandle* handle) {
  vm_trans_begin(handle->transaction);
  return handle->transaction->status == 0;
}

int gfTransCommit(GFTransHandle* handle) {
  vm_trans_commit(handle->transaction);
  return handle->transaction->status == 0;
}

int gfTransRollback(GFTransHandle* handle) {
  vm_trans_rollback(handle->transaction);
  return handle->transaction->status == 0;
}

int gfTransExecute(GFTransHandle* handle, const WCHAR* text) {
  VmTransaction* t = handle->transaction;
  vm_sql_prepare(t, text, 1);
  if (t->status != 0) return 0;
  vm_sql_execute(t, 0, text);
  return t->status == 0;
}

int gfTransDisconnect(GFTransHandle* handle) {
  if (handle->cursor) {
    vm_sql_close(handle->cursor);
    vm_trans_disconnect(handle->cursor);
    handle->cursor = nullptr;
  }
  if (handle->transaction) vm_trans_disconnect(handle->transaction);
  handle->transaction = nullptr;
  handle->own = 0;
  return 1;
}

void gfTransRelease(GFTransHandle* handle) {
  if (handle->own) {
    gfTransDisconnect(handle);
    return;
  }
  if (handle->cursor) {
    vm_sql_close(handle->cursor);
    vm_trans_disconnect(handle->cursor);
    handle->cursor = nullptr;
  }
  handle->transaction = nullptr;
}

/* The quoting is asked for with room for every character doubled, two quotes and the
 * zero, and with more room while the interface still finds it short. An interface that
 * answers an empty text wants the name as it is. */
WCHAR* gfQuoteIdentifier(VM_HEAP heap, VM_GROUP group, VmTransaction* t, const WCHAR* name) {
  size_t length = (size_t)lstrlenW(name);
  WCHAR text[256];
  lstrcpynW(text, u"Out of memory.", 256);
  for (size_t size = 2 * length + 3;; size *= 2) {
    if (size > 8 * length + 64) {
      qx_snprintfW(text, 256, u"The name %s cannot be quoted for the database.", name);
      break;
    }
    WCHAR* out = (WCHAR*)vm_mem_alloc(heap, sizeof(WCHAR) * size, group);
    if (!out) break;
    out[0] = 0;
    if (vm_sql_quote_identifier(t, name, out, (int)size) != 0) {
      vm_mem_free(heap, out);
      continue;
    }
    if (!out[0]) {
      vm_mem_free(heap, out);
      out = vm_mem_strdup(heap, name, group);
    }
    if (out) return out;
    break;
  }
  t->status = -1;
  lstrcpynW(t->error_text, text, 256);
  return nullptr;
}

/* ---- Result column descriptors -------------------------------------------------------------- */

/* Buffer length and database type of a descriptor the engine makes for a column type. */
struct OwnDescriptor {
  uint8_t type;                           /* GFItemType */
  int32_t length;                         /* 0: the column's length (texts) */
  int32_t db_type;
};
static const OwnDescriptor own_descriptors[] = {
    {GF_TYPE_CHAR, 0, VM_DBT_CHAR},          {GF_TYPE_NUMBER, 44, VM_DBT_DOUBLE},
    {GF_TYPE_DATETIME, 60, VM_DBT_DATETIME}, {GF_TYPE_DATE, 60, VM_DBT_DATE},
    {GF_TYPE_TIME, 60, VM_DBT_TIME},         {GF_TYPE_TIMESTAMP, 64, VM_DBT_TIMESTAMP},
    {GF_TYPE_DECIMAL, 88, VM_DBT_DECIMAL},   {GF_TYPE_REAL, 44, VM_DBT_REAL},
    {GF_TYPE_LONG, 44, VM_DBT_LONG},         {GF_TYPE_ULONG, 44, VM_DBT_ULONG},
};

static const OwnDescriptor* own_descriptor_of(int type) {
  for (const OwnDescriptor& d : own_descriptors)
    if (d.type == type) return &d;
  return nullptr;
}

static int ask_info(VmTransaction* t, int request) {
  t->request = request;
  vm_trans_get_info(t);
  return (int)t->answer;
}

/*
** With own set, outside the crosstab presentation and when the database allows it, the
** engine makes one descriptor per result column from its column types (text columns get
** their length in characters with the zero). A column type with no descriptor ends the
** walk and leaves the description to the database, as does a walk that made none.
*/
int gfTransBindColumns(GFControl* control, VmTransaction* t, int first, int end, int own) {
  int error = 0;
  if (control->processing == GF_STYLE_CROSSTAB || !own ||
      ask_info(t, VM_INFO_OWN_DESCRIPTORS) == 0) {
    vm_sql_describe(t, 1, &error);
    return t->status;
  }
  vm_sql_describe_begin(t);
  VmList* list = vm_list_create(t->heap, t->group);
  t->descriptors = list;
  GFTable* table = control->table;
  for (int c = first; list && c < end && c < table->column_count; c++) {
    const GFColumn* column = &table->columns[c];
    if (!gfIsDataColumn(column)) continue;   /* a destroyed column has no type: the database
                                                describes the results */
    auto* d = vm_mem_new<VmColumnDescriptor>(t->heap, t->group);
    if (!d || !vm_list_append(list, d)) {
      vm_mem_free(t->heap, d);
      error = 1;
      break;
    }
    d->indicator_size = 4;
    const OwnDescriptor* own_d = own_descriptor_of(column->type);
    if (!own_d) {
      error = 1;
      break;
    }
    d->length = own_d->length ? own_d->length : column->length;
    d->db_type = own_d->db_type;
    if (column->type == GF_TYPE_DECIMAL) d->decimals = column->decimals;
  }
  if (list && !error && vm_list_count(list) > 0) {
    t->status = 0;
    return 0;
  }
  vm_sql_describe(t, 1, &error);
  return t->status;
}

int gfDBCancel(HWND window) {
  GFControl* control = gfControlFromWindow(window);
  if (!control || !control->table) return GF_BAD_ARGUMENT;
  GFTable* table = control->table;
  if (table->flags & GF_TF_CURSOR_OPEN) {
    gfRetrieveClose(control);
  } else {
    /* a top control cancels the retrieve of a nested child under it: the child pumps its
       messages through the top and watches the top's cancel flag */
    GFControl* fetching = control;
    if (!(table->flags & GF_TF_FETCHING) && !(control->flags_b & GF_FB_NESTED_CHILD))
      if (GFControl* child = gfNestedFetchingChild(control)) fetching = child;
    GFTable* running = fetching->table;
    if (!(running->flags & GF_TF_FETCHING) || !running->transaction_in_use) return GF_NOT_CURRENT;
    VmTransaction* t = running->asneeded_cursor ? running->asneeded_cursor : running->transaction_in_use;
    gfFreeResultBuffers(fetching, t);      /* the descriptors go with the statement */
    if (vm_sql_close(t) != 0) return GF_CLOSE_FAILED;
  }
  table->flags |= GF_TF_CANCEL;
  return 1;
}

/* A detached control's open cursor ends with it, silently. The registry of live controls
 * lies below this layer, so the closing is handed to it as its detach hook. */
static void close_on_detach(GFControl* control) {
  if (!control->table) return;
  gfRetrieveClose(control);
  gfShareForget(control);                 /* no sharer keeps pointers into freed rows */
}
void gfInstallDetachHook(void) { gfSetDetachHook(close_on_detach); }

namespace {
/* What the release walk gathers: the controls whose table holds the transaction. */
struct Holders {
  VmTransaction* transaction;
  std::vector<GFControl*> controls;
  bool running = false;                   /* one of them runs an operation on it */
};
}  // namespace

static void gather_holder(GFControl* control, void* data) {
  auto* holders = (Holders*)data;
  if (!control->table || control->table->connection.transaction != holders->transaction) return;
  holders->controls.push_back(control);
  if (gfRowsHeld(control)) holders->running = true;
}

static int release_transaction(VmTransaction* transaction) {
  Holders holders{transaction, {}};
  gfForEachLiveControl(gather_holder, &holders);
  if (holders.running) return 1;          /* freed from an event of a running operation */
  for (GFControl* control : holders.controls) {
    if (!gfControlAlive(control) || !control->table ||
        control->table->connection.transaction != transaction)
      continue;                           /* gone, or let go while another one was told */
    HWND window = gfControlState(control)->window;
    if (window && IsWindow(window)) {
      SendMessageW(window, GFM_TRANSACTIONGONE, 0, (LPARAM)transaction);
    } else {
      gfRetrieveClose(control);           /* an open cursor runs on that transaction */
      control->table->connection.transaction = nullptr;
    }
  }
  return 0;
}

void gfInstallTransReleaseHook(void) { vm_trans_set_release_hook(release_transaction); }
