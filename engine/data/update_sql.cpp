/* update_sql.cpp - the statements of an update run: quoted names, the WHERE clause in the
 * three update-where modes and the timestamp form, values as literals or bound parameters,
 * DELETE, INSERT and UPDATE with the SQL-preview event and the row-count check, and the
 * identity and timestamp values fetched back into the row. */
#include <string.h>

#include "data/reports.h"
#include "data/update.h"
#include "model/events.h"

#define GF_STATUS_ROW_COUNT (-3)          /* status the engine stores after a row-count failure */
#define GF_TEXT_MAX 256                   /* error text of a transaction with its zero */

typedef std::u16string Text;

static void fail_with(GFUpdateContext* cx, int32_t status, const WCHAR* text);

/* ---- Capabilities and names ------------------------------------------------------------- */

static int ask(VmTransaction* t, int request) {
  t->request = request;
  vm_trans_get_info(t);
  int answer = (int)t->answer;
  t->answer = 0;
  return answer;
}

/* The part of a name after its last '.', or the whole name. */
static const WCHAR* last_part(const WCHAR* name) {
  const WCHAR* part = name;
  for (const WCHAR* p = name; *p; p++)
    if (*p == u'.') part = p + 1;
  return part;
}

/* A heap copy of name as the database quotes it, never cut; NULL when out of memory or
 * the name cannot be quoted (the reason is in the transaction). */
static WCHAR* quoted_copy(GFUpdateContext* cx, const WCHAR* name) {
  return gfQuoteIdentifier(cx->heap, cx->group, cx->handle->transaction, name);
}

/* Whether the part of dbname before its '.' names the update table (case kept). */
static bool names_update_table(const GFTable* table, const WCHAR* dbname) {
  if (!table->update_table || !dbname) return false;
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = dbname; *p; p++)
    if (*p == u'.') dot = p;
  if (!dot) return false;
  size_t n = (size_t)(dot - dbname);
  return lstrlenW(table->update_table) == (int)n &&
         memcmp(table->update_table, dbname, n * sizeof(WCHAR)) == 0;
}

/* Identity column types: buffer bytes, database type, bytes copied (0 a text copy). */
struct IdentityForm {
  uint8_t type;
  int32_t size;                           /* 0: the column's length + 1 characters */
  int16_t db_type;
  int32_t copy;
};
static const IdentityForm identity_forms[] = {
    {GF_TYPE_CHAR, 0, VM_DBT_CHAR, 0},           {GF_TYPE_NUMBER, 44, VM_DBT_DOUBLE, 8},
    {GF_TYPE_DATETIME, 60, VM_DBT_DATETIME, 12}, {GF_TYPE_DATE, 60, VM_DBT_DATE, 12},
    {GF_TYPE_TIME, 60, VM_DBT_TIME, 12},         {GF_TYPE_TIMESTAMP, 64, VM_DBT_TIMESTAMP, 64},
    {GF_TYPE_DECIMAL, 44, VM_DBT_DECIMAL, 16},   {GF_TYPE_REAL, 44, VM_DBT_REAL, 4},
    {GF_TYPE_LONG, 44, VM_DBT_LONG, 4},          {GF_TYPE_ULONG, 44, VM_DBT_ULONG, 4},
};

static void setup_identity(GFUpdateContext* cx) {
  const GFColumn* c = &cx->table->columns[cx->identity_column];
  for (const IdentityForm& f : identity_forms) {
    if (f.type != c->type) continue;
    cx->identity_type = f.db_type;
    /* texts: room for the column's characters and the zero, in UTF-16 */
    cx->identity_size = f.size ? f.size : (int32_t)(sizeof(WCHAR) * ((size_t)c->length + 1));
    cx->identity_copy = f.copy;
    cx->identity_decimals = c->type == GF_TYPE_DECIMAL ? c->decimals : 0;
    return;
  }
  cx->identity_column = 0;
}

/* The name written into the tsequal comparison: the column's own name when it is
 * "timestamp" in any case, else "timestamp"; quoted when the database says so. */
static int setup_timestamp(GFUpdateContext* cx) {
  VmTransaction* t = cx->handle->transaction;
  const GFColumn* c = &cx->table->columns[cx->timestamp_column];
  int quote_name = ask(t, VM_INFO_QUOTE_TIMESTAMP_NAME);
  const WCHAR* own = last_part(c->dbname ? c->dbname : c->name ? c->name : u"");
  const WCHAR* name = lstrcmpiW(own, u"timestamp") == 0 ? own : u"timestamp";
  cx->timestamp_name = quote_name ? quoted_copy(cx, name) : vm_mem_strdup(cx->heap, name, cx->group);
  if (!cx->timestamp_name) {
    if (t->status == 0) fail_with(cx, -1, u"Out of memory.");
    return 0;
  }
  cx->quote_timestamp = ask(t, VM_INFO_QUOTE_TIMESTAMP);
  return 1;
}

/*
** The capabilities are asked in the order 194, 232, 221, 250, 292, 242 with the answer word
** cleared after each. A table with update methods but no update table writes through
** procedures under the table name "Procedure".
*/
int gfUpdateContextInit(GFUpdateContext* cx, GFControl* control, GFTransHandle* handle) {
  GFTable* table = control->table;
  VmTransaction* t = handle->transaction;
  cx->control = control;
  cx->heap = control->heap;
  cx->group = 0;
  cx->handle = handle;
  cx->table = table;
  cx->key_in_place = (table->flags & GF_TF_UPDATEKEYINPLACE) != 0;
  cx->update_where = table->update_where;
  cx->datetime_left_out = ask(t, VM_INFO_DATETIME_NOT_IN_WHERE);
  cx->time_left_out = ask(t, VM_INFO_TIME_NOT_IN_WHERE);
  gfSqlTargetFromTransaction(t, &cx->target);
  cx->target.exponent_numbers = 1;        /* large numbers always take the exponent form */
  cx->bind_mode = ask(t, VM_INFO_BIND_UPDATES);
  if (cx->bind_mode != GF_BIND_NUMBERED && cx->bind_mode != GF_BIND_QUESTION)
    cx->bind_mode = GF_BIND_LITERALS;
  cx->bind_counter = 1;
  if (!table->update_table && table->update_methods)
    table->update_table = vm_mem_strdup(cx->heap, u"Procedure", 0);
  cx->table_name = quoted_copy(cx, table->update_table ? table->update_table : u"");
  if (!cx->table_name) return 0;

  int n = table->column_count;
  cx->column_names = (WCHAR**)vm_mem_alloc(cx->heap, sizeof(WCHAR*) * (size_t)n, cx->group);
  if (!cx->column_names) {
    fail_with(cx, -1, u"Out of memory.");
    return 0;
  }
  memset(cx->column_names, 0, sizeof(WCHAR*) * (size_t)n);
  for (int j = 1; j < n; j++) {
    const GFColumn* c = &table->columns[j];
    if (!gfIsBoundColumn(c)) continue;
    if (c->type == GF_TYPE_TIMESTAMP &&
        (!cx->timestamp_column || names_update_table(table, c->dbname)))
      cx->timestamp_column = (int16_t)j;
    if (c->flags & GF_COL_IDENTITY) cx->identity_column = (int16_t)j;
    cx->column_names[j] = quoted_copy(cx, last_part(c->dbname ? c->dbname : c->name ? c->name : u""));
    if (!cx->column_names[j]) return 0;
  }
  if (cx->timestamp_column && !setup_timestamp(cx)) return 0;
  if (cx->identity_column) setup_identity(cx);
  return 1;
}

static void free_binds(GFUpdateContext* cx) {
  gfFreeBindParams(cx->binds);
  cx->binds = nullptr;
}

void gfUpdateContextFree(GFUpdateContext* cx) {
  free_binds(cx);
  if (cx->column_names) {
    for (int j = 0; j < cx->table->column_count; j++) vm_mem_free(cx->heap, cx->column_names[j]);
    vm_mem_free(cx->heap, cx->column_names);
    cx->column_names = nullptr;
  }
  vm_mem_free(cx->heap, cx->timestamp_name);
  cx->timestamp_name = nullptr;
  vm_mem_free(cx->heap, cx->table_name);
  cx->table_name = nullptr;
  vm_mem_free(cx->heap, cx->identity_buffer);
  cx->identity_buffer = nullptr;
  cx->statement.clear();
  cx->prepared_text.clear();
}

/* ---- Values ----------------------------------------------------------------------------------- */

int gfSqlColumnModified(GFUpdateContext*, GFRow** rows, int32_t row, int column) {
  const GFItemSlot* old = rows[row]->header.old_values;
  return old && old[column].kind() != GF_SLOT_UNCHANGED;
}

/* The slot holding a column's compared value: its old value when the row keeps one. */
static const GFItemSlot* value_slot(GFRow* r, int column, bool use_old) {
  const GFItemSlot* old = r->header.old_values;
  if (use_old && old && old[column].kind() != GF_SLOT_UNCHANGED) return &old[column];
  return &r->slots[column];
}

/* Leaves a failure of the engine's own in the transaction, as the database would. */
static void fail_with(GFUpdateContext* cx, int32_t status, const WCHAR* text) {
  VmTransaction* t = cx->handle->transaction;
  t->status = status;
  lstrcpynW(t->error_text, text, GF_TEXT_MAX);
}

static void fail_with_message(GFUpdateContext* cx, int32_t status, int message) {
  WCHAR text[GF_MESSAGE_MAX + 1];
  if (gfLoadString(message, text, GF_MESSAGE_MAX + 1) == 0) text[0] = 0;
  fail_with(cx, status, text);
}

/* Appends a placeholder for value and its parameter record; 0, or 1 on failure. */
static int bind_value(GFUpdateContext* cx, const GFColumn* c, const void* value) {
  VmTransaction* t = cx->handle->transaction;
  if (!cx->binds && !(cx->binds = vm_list_create(t->heap, t->group))) return 1;
  WCHAR number[16];
  qx_snprintfW(number, 16, u"%d", cx->bind_counter);
  VmBindParam* p = gfSqlNewBindParam(&cx->target, t->heap, t->group, c->type, value, number);
  if (!p) return 1;
  p->column_length = c->type == GF_TYPE_CHAR ? c->length - 1 : c->length;
  if (!vm_list_append(cx->binds, p)) {
    vm_mem_free(t->heap, p->value);
    vm_mem_free(t->heap, p);
    return 1;
  }
  if (cx->bind_mode == GF_BIND_QUESTION) {
    cx->statement += u'?';
  } else {
    cx->statement += u':';
    cx->statement += (const char16_t*)number;
  }
  cx->bind_counter++;
  return 0;
}

/*
** Appends a column's value of a row (its old value with use_old), as a placeholder in bind
** mode when allowed, else as a literal. Values never shape the statement: texts are quoted
** with their quotes doubled, numbers checked to be plain numbers. 0, or 1 when the value
** has no form (the transaction then says so).
*/
static int append_value(GFUpdateContext* cx, GFRow** rows, int32_t row, int column, bool use_old,
                        bool allow_bind) {
  GFTable* table = cx->table;
  const GFColumn* c = &table->columns[column];
  const GFItemSlot* slot = value_slot(rows[row], column, use_old);
  void* value = gfItemGet(cx->heap, table, column, slot);
  int failed;
  if (cx->bind_mode != GF_BIND_LITERALS && allow_bind) failed = bind_value(cx, c, value);
  else failed = gfSqlAppendLiteral(&cx->target, c->type, value, &cx->statement);
  gfItemRelease(cx->heap, table, column, slot, value);
  if (failed) {
    WCHAR text[GF_TEXT_MAX];
    qx_snprintfW(text, GF_TEXT_MAX, u"The value of column %s cannot be written.",
                 c->name ? c->name : u"?");
    fail_with(cx, -1, text);
  }
  return failed;
}

static bool value_is_null(GFUpdateContext* cx, GFRow** rows, int32_t row, int column, bool use_old) {
  const GFItemSlot* slot = value_slot(rows[row], column, use_old);
  void* value = gfItemGet(cx->heap, cx->table, column, slot);
  gfItemRelease(cx->heap, cx->table, column, slot, value);
  return value == nullptr;
}

static int where_comparisons(GFUpdateContext* cx, GFRow** rows, int32_t row);

/* ---- WHERE ------------------------------------------------------------------------------------- */

/* Whether the column form compares a column. */
static bool compared_in_column_form(GFUpdateContext* cx, GFRow** rows, int32_t row, int j) {
  const GFColumn* c = &cx->table->columns[j];
  if (!gfIsBoundColumn(c)) return false;
  if (c->flags & GF_COL_KEY) return true;
  if (c->flags & GF_COL_NO_WHERE) return false;
  if (c->type == GF_TYPE_DATETIME && cx->datetime_left_out) return false;
  if (c->type == GF_TYPE_TIME && cx->time_left_out) return false;
  if (cx->update_where == 1) return (c->flags & GF_COL_UPDATE) != 0;
  return gfSqlColumnModified(cx, rows, row, j) != 0;
}

/* Appends "name IS NULL " or "name = value " for one column; 1 when IS NULL, 0 for a
 * value, -1 on failure. use_old: the compared value is the old one. */
static int append_comparison(GFUpdateContext* cx, GFRow** rows, int32_t row, int j, bool use_old,
                             bool allow_bind) {
  cx->statement += (const char16_t*)(cx->column_names[j] ? cx->column_names[j] : u"");
  if (value_is_null(cx, rows, row, j, use_old)) {
    cx->statement += u" IS NULL ";
    return 1;
  }
  cx->statement += u" = ";
  if (append_value(cx, rows, row, j, use_old, allow_bind)) return GF_FAILED;
  cx->statement += u' ';
  return 0;
}

/* Appends the comparisons of the key-column list; IS NULL count or -1. */
static int append_key_comparisons(GFUpdateContext* cx, GFRow** rows, int32_t row, bool use_old,
                                  bool allow_bind) {
  int nulls = 0;
  for (int k = 0; k < cx->table->key_count; k++) {
    if (k > 0) cx->statement += u"AND ";
    int r = append_comparison(cx, rows, row, cx->table->key_columns[k], use_old, allow_bind);
    if (r < 0) return GF_FAILED;
    nulls += r;
  }
  return nulls;
}

/* A timestamp text as written into the comparison: quoted with its quotes doubled when the
 * database quotes timestamps, and also when it is no plain token, so that a stored text can
 * never change the statement. */
static void append_timestamp_value(GFUpdateContext* cx, const WCHAR* text) {
  bool plain = text[0] != 0;
  for (const WCHAR* p = text; *p && plain; p++)
    plain = (*p >= u'0' && *p <= u'9') || (*p >= u'a' && *p <= u'z') ||
            (*p >= u'A' && *p <= u'Z') || *p == u'.' || *p == u'-' || *p == u':';
  if (!cx->quote_timestamp && plain) {
    cx->statement += (const char16_t*)text;
    return;
  }
  gfSqlAppendLiteral(&cx->target, GF_TYPE_CHAR, text, &cx->statement);
}

/*
** A WHERE clause that would compare nothing (no key columns) is refused: it would write
** every row of the table.
*/
int gfSqlWhere(GFUpdateContext* cx, GFRow** rows, int32_t row) {
  cx->statement += u" WHERE ";
  size_t empty_length = cx->statement.size();
  int nulls = where_comparisons(cx, rows, row);
  if (nulls >= 0 && cx->statement.size() == empty_length) {
    fail_with(cx, -1, u"The update table has no key columns to find the row by.");
    return GF_FAILED;
  }
  return nulls;
}

/* The comparisons of the WHERE clause: the IS NULL count, or -1. */
static int where_comparisons(GFUpdateContext* cx, GFRow** rows, int32_t row) {
  if (cx->update_where == 0 || cx->timestamp_column) {
    int nulls = append_key_comparisons(cx, rows, row, true, true);
    if (nulls < 0 || !cx->timestamp_column) return nulls;
    int ts = cx->timestamp_column;
    cx->statement += u" AND tsequal(";
    cx->statement += (const char16_t*)cx->timestamp_name;
    cx->statement += u", ";
    const GFItemSlot* slot = &rows[row]->slots[ts];
    void* value = gfItemGet(cx->heap, cx->table, ts, slot);
    if (value) append_timestamp_value(cx, (const WCHAR*)value);
    else cx->statement += u"NULL";
    gfItemRelease(cx->heap, cx->table, ts, slot, value);
    cx->statement += u") ";
    return nulls;
  }
  int nulls = 0;
  bool first = true;
  for (int j = 1; j < cx->table->column_count; j++) {
    if (!compared_in_column_form(cx, rows, row, j)) continue;
    if (!first) cx->statement += u"AND ";
    first = false;
    int r = append_comparison(cx, rows, row, j, true, true);
    if (r < 0) return GF_FAILED;
    nulls += r;
  }
  return nulls;
}

/* ---- Running a statement ------------------------------------------------------------------------ */

static int preview_kind(int kind) {
  switch (kind) {
    case 'S': return 1;
    case 'I': return 2;
    case 'D': return 3;
    default: return 4;
  }
}

/* Fires GFN_SQLPREVIEW with the statement lent to the control (a nested child's top, which
 * the script sees, for a child); the script may replace the lent text (a block of that
 * control's heap), which then becomes the statement. *no_memory is set when the text could
 * not be lent: the event was not fired. */
static intptr_t fire_preview(GFUpdateContext* cx, int kind, bool* no_memory) {
  GFControl* control = gfNestedOwner(cx->control) ? gfNestedOwner(cx->control) : cx->control;
  VM_HEAP heap = control->heap;
  *no_memory = false;
  if (!gfEventScripted(control, GFN_SQLPREVIEW)) return 0;
  WCHAR* lent = vm_mem_strdup(heap, (const WCHAR*)cx->statement.c_str(), 0);
  if (!lent) {
    *no_memory = true;
    return 0;
  }
  GFControlState* state = gfControlState(control);
  WCHAR* saved = state->sql_loan;
  int32_t saved_length = state->sql_loan_length;
  state->sql_loan = lent;
  state->sql_loan_length = (int32_t)cx->statement.size() + 1;
  state->sql_loan_own = lent;
  state->sql_preview_row = kind == 'S' ? 0 : cx->update_row;
  state->sql_preview_buffer = cx->update_buffer;
  intptr_t answer = 0;
  {
    /* An unwind out of the event gives the control its earlier loan back and frees the
     * lent text and any text the script put in its place (nothing when the control died:
     * its heap went with it). */
    GFScopeExit end_loan([&](bool unwinding) {
      if (!unwinding || !gfControlAlive(control)) return;
      GFControlState* lender = gfControlState(control);
      if (lender->sql_loan && lender->sql_loan != lent) vm_mem_free(heap, lender->sql_loan);
      vm_mem_free(heap, lent);
      lender->sql_loan = saved;
      lender->sql_loan_length = saved_length;
      lender->sql_loan_own = nullptr;
      lender->sql_preview_row = 0;
    });
    answer = gfNotifyWith(control, GFN_SQLPREVIEW, 3, preview_kind(kind), (intptr_t)lent,
                          cx->update_buffer, cx->update_row);
  }
  state = gfControlState(control);
  WCHAR* back = state->sql_loan ? state->sql_loan : lent;
  cx->statement = (const char16_t*)back;
  if (back != lent) vm_mem_free(heap, back);
  vm_mem_free(heap, lent);
  state->sql_loan = saved;
  state->sql_loan_length = saved_length;
  state->sql_loan_own = nullptr;
  state->sql_preview_row = 0;
  return answer;
}

void gfSqlUnprepare(GFUpdateContext* cx) {
  VmTransaction* t = cx->handle->transaction;
  if (!cx->prepared_text.empty()) {
    t->request = VM_REQ_UNPREPARE;
    t->dispatch(t);
  }
  cx->prepared_text.clear();
  cx->prepared = 0;
}

/*
** In bind mode with parameters the text is prepared (request 243) unless the previous
** statement's text is being reused and is the same text: a text changed by the preview
** script or a different statement is always prepared again. Then the parameters are bound
** (244) and the statement executed (245).
*/
int gfSqlExecute(GFUpdateContext* cx, int kind) {
  VmTransaction* t = cx->handle->transaction;
  bool no_memory = false;
  intptr_t answer = fire_preview(cx, kind, &no_memory);
  if (no_memory) {                        /* a statement the preview did not see is not sent */
    lstrcpynW(t->error_text, u"Out of memory.", 256);
    t->status = -1;
    free_binds(cx);
    cx->bind_counter = 1;
    return 0;
  }
  if (answer == 1) {
    cx->stopped = 1;
    free_binds(cx);
    cx->bind_counter = 1;
    return 0;
  }
  if (answer != 0) {
    free_binds(cx);
    cx->bind_counter = 1;
    return 2;
  }
  int ok;
  if (cx->bind_mode != GF_BIND_LITERALS && cx->binds) {
    t->status = 0;
    bool reuse = cx->prepared && cx->prepared_text == cx->statement;
    if (!reuse) {
      t->request = VM_REQ_PREPARE;
      t->text_operand = (const WCHAR*)cx->statement.c_str();
      t->dispatch(t);
      t->text_operand = nullptr;
      cx->prepared_text = t->status == 0 ? cx->statement : Text();
    }
    if (t->status == 0) {
      t->request = VM_REQ_BIND;
      t->list_operand = cx->binds;
      t->dispatch(t);
      t->list_operand = nullptr;
    }
    if (t->status == 0) {
      t->request = VM_REQ_EXECUTE;
      t->dispatch(t);
    }
    ok = t->status == 0;
  } else {
    cx->prepared_text.clear();            /* a plain prepare replaces any prepared text */
    cx->prepared = 0;
    ok = gfTransExecute(cx->handle, (const WCHAR*)cx->statement.c_str());
  }
  free_binds(cx);
  cx->bind_counter = 1;
  return ok ? 1 : 0;
}

/* Checks that the statement just run touched exactly one row. A count of 0 means the row
 * changed or went since it was read; more than one (or a negative count) that the WHERE
 * clause does not pick a single row, which is refused so that an own transaction is
 * rolled back. */
static int check_row_count(GFUpdateContext* cx) {
  VmTransaction* t = cx->handle->transaction;
  int32_t count = 0;
  if (vm_sql_rows_affected(t, &count) != 0 || t->status != 0) return 0;
  if (count == 1) return 1;
  fail_with_message(cx, GF_STATUS_ROW_COUNT, count == 0 ? GF_MSG_UPDATE_ROW_CHANGED : GF_MSG_KEY_NOT_UNIQUE);
  return 0;
}

/* ---- Values fetched back ------------------------------------------------------------------------- */

/* Stores a new value (taken over) into a column of a row as fetched from the database. */
static int store_fetched(GFUpdateContext* cx, GFRow* r, int column, void* value) {
  gfItemFree(cx->heap, cx->table, column, &r->slots[column]);
  int failed = gfItemPut(cx->heap, cx->table, column, &r->slots[column], value);
  r->header.change_count++;
  return failed ? 0 : 1;
}

static int fetch_identity(GFUpdateContext* cx, GFRow** rows, int32_t row) {
  int column = cx->identity_column;
  GFRow* r = rows[row];
  if (r->slots[column].kind() != GF_SLOT_NULL) return 1;
  VmTransaction* t = cx->handle->transaction;
  if (!cx->identity_buffer &&
      !(cx->identity_buffer = vm_mem_alloc(cx->heap, (size_t)cx->identity_size, cx->group))) {
    fail_with(cx, -1, u"Out of memory.");
    return 0;
  }
  memset(cx->identity_buffer, 0, (size_t)cx->identity_size);
  int32_t got = 0;
  if (vm_sql_identity_value(t, cx->identity_buffer, cx->identity_size, cx->identity_type,
                            cx->table_name, cx->column_names[column], cx->identity_decimals,
                            &got) != 0 ||
      t->status != 0)
    return 0;
  if (!got) return 1;
  void* value;
  if (cx->identity_copy == 0) {
    ((WCHAR*)cx->identity_buffer)[cx->identity_size / (int)sizeof(WCHAR) - 1] = 0;
    value = vm_mem_strdup(cx->heap, (const WCHAR*)cx->identity_buffer, 0);
  } else {
    value = vm_mem_alloc(cx->heap, (size_t)cx->identity_copy, 0);
    if (value) memcpy(value, cx->identity_buffer, (size_t)cx->identity_copy);
  }
  if (!value) {
    fail_with(cx, -1, u"Out of memory.");
    return 0;
  }
  return store_fetched(cx, r, column, value);
}

/* Reads the row's timestamp again by its key (literals only) into the row. */
static int reselect_timestamp(GFUpdateContext* cx, GFRow** rows, int32_t row) {
  VmTransaction* t = cx->handle->transaction;
  int ts = cx->timestamp_column;
  int saved_mode = cx->bind_mode;
  cx->bind_mode = GF_BIND_LITERALS;
  cx->statement = u"select ";
  cx->statement += (const char16_t*)cx->timestamp_name;
  cx->statement += u" from ";
  cx->statement += (const char16_t*)cx->table_name;
  cx->statement += u" where ";
  int keys = append_key_comparisons(cx, rows, row, false, false);
  cx->bind_mode = saved_mode;
  if (keys < 0) return 0;
  cx->prepared_text.clear();
  cx->prepared = 0;
  const WCHAR* text = (const WCHAR*)cx->statement.c_str();
  if (vm_sql_prepare(t, text, 1) != 0 || t->status != 0) return 0;
  if (gfTransBindColumns(cx->control, t, ts, ts + 1, 1) != 0 || !t->descriptors ||
      vm_list_count(t->descriptors) != 1) {
    if (t->status == 0) fail_with(cx, -1, u"The timestamp column cannot be read.");
    vm_sql_close(t);
    return 0;
  }
  auto* d = (VmColumnDescriptor*)t->descriptors->head->item;
  char* block = (char*)vm_mem_alloc(cx->heap, 4 + GF_TIMESTAMP_FETCH_SIZE, 0);
  if (!block) {
    vm_sql_close(t);
    fail_with(cx, -1, u"Out of memory.");
    return 0;
  }
  memset(block, 0, 4 + GF_TIMESTAMP_FETCH_SIZE);
  d->buffer = block;
  d->value = block + 4;
  int ok = vm_sql_execute(t, 1, text) == 0 && t->status == 0 &&
           vm_sql_fetch(t, t->descriptors) == 0 && t->status == 0;
  d->buffer = d->value = nullptr;
  if (!ok) {
    if (t->status == 1) fail_with_message(cx, GF_STATUS_ROW_COUNT, GF_MSG_UPDATE_ROW_CHANGED);
    vm_mem_free(cx->heap, block);
    vm_sql_close(t);
    return 0;
  }
  int32_t indicator;
  memcpy(&indicator, block, 4);
  memmove(block, block + 4, GF_TIMESTAMP_FETCH_SIZE);
  ((WCHAR*)block)[GF_TIMESTAMP_FETCH_SIZE / sizeof(WCHAR) - 1] = 0;
  void* value = block;
  if (indicator < 0) {
    vm_mem_free(cx->heap, block);
    value = nullptr;
  }
  if (!store_fetched(cx, rows[row], ts, value)) {
    vm_sql_close(t);
    return 0;
  }
  vm_sql_close(t);
  return t->status == 0;
}

/* After an UPDATE of a table with a timestamp column: the database's new timestamp, or the
 * column read again. */
static int refresh_timestamp(GFUpdateContext* cx, GFRow** rows, int32_t row) {
  VmTransaction* t = cx->handle->transaction;
  const WCHAR* text = nullptr;
  if (vm_sql_new_timestamp(t, &text) != 0 || t->status != 0) return 0;
  if (!text) return reselect_timestamp(cx, rows, row);
  WCHAR* block = (WCHAR*)vm_mem_alloc(cx->heap, GF_TIMESTAMP_FETCH_SIZE, 0);
  if (!block) {
    fail_with(cx, -1, u"Out of memory.");
    return 0;
  }
  memset(block, 0, GF_TIMESTAMP_FETCH_SIZE);
  lstrcpynW(block, text, GF_TIMESTAMP_FETCH_SIZE / (int)sizeof(WCHAR));
  return store_fetched(cx, rows[row], cx->timestamp_column, block);
}

/* ---- Stored procedures ---------------------------------------------------------------------------- */

static const GFUpdateMethod* procedure_for(GFUpdateContext* cx, int method) {
  const GFUpdateMethods* m = cx->table->update_methods;
  if (!m || m->methods[method].type != GF_METHOD_SP || !m->methods[method].name) return nullptr;
  return &m->methods[method];
}

/* ---- The statements ------------------------------------------------------------------------------- */

int gfSqlDelete(GFUpdateContext* cx, GFRow** rows, int32_t row, int* reusable) {
  *reusable = 0;
  if (const GFUpdateMethod* m = procedure_for(cx, GF_METHOD_DELETE)) {
    int r = gfSqlExecuteProcedure(cx, m, rows, row, 'D');
    return r == 2 ? 1 : r ? check_row_count(cx) : 0;
  }
  cx->statement = u"DELETE FROM ";
  cx->statement += (const char16_t*)cx->table_name;
  int nulls = gfSqlWhere(cx, rows, row);
  if (nulls < 0) return 0;
  if (nulls) cx->prepared = 0;
  *reusable = !cx->timestamp_column && nulls == 0;
  int r = gfSqlExecute(cx, 'D');
  if (r == 2) return 1;
  return r ? check_row_count(cx) : 0;
}

/* Whether INSERT writes a column of a row. */
static bool inserted_column(GFUpdateContext* cx, GFRow** rows, int32_t row, int j) {
  const GFColumn* c = &cx->table->columns[j];
  if (!(c->flags & GF_COL_UPDATE) || !gfIsBoundColumn(c) || c->type == GF_TYPE_TIMESTAMP ||
      j == cx->identity_column)
    return false;
  return cx->bind_mode != GF_BIND_LITERALS || !value_is_null(cx, rows, row, j, false);
}

/* The part of a name before its last '.' and after the '.' before that, or empty. */
static Text table_part(const WCHAR* name) {
  Text text = name ? (const char16_t*)name : u"";
  size_t dot = text.rfind(u'.');
  if (dot == Text::npos) return Text();
  text.resize(dot);
  size_t before = text.rfind(u'.');
  return before == Text::npos ? text : text.substr(before + 1);
}

/* Whether a column belongs to the update table's row: its database name names no table,
 * or the update table (the last part of each compared, case ignored). */
static bool update_table_column(GFUpdateContext* cx, const GFColumn* c) {
  Text table = table_part(c->dbname);
  if (table.empty()) return true;
  const WCHAR* update = last_part(cx->table->update_table ? cx->table->update_table : u"");
  return lstrcmpiW((const WCHAR*)table.c_str(), update) == 0;
}

/*
** A row whose key changed is deleted and inserted again unless the key is updated in
** place. The INSERT writes only updatable columns (not the identity column): a column of
** the update table that is not written would lose its value, and an identity column would
** get a new one. Such a row is refused, naming the columns, before anything is written. A
** null value is not lost: the INSERT leaves a null column out in literal mode too.
*/
int gfSqlCheckReinsert(GFUpdateContext* cx, GFRow** rows, int32_t row) {
  if (procedure_for(cx, GF_METHOD_INSERT)) return 1;  /* the procedure writes the row */
  GFTable* table = cx->table;
  Text lost;
  for (int j = 1; j < table->column_count; j++) {
    const GFColumn* c = &table->columns[j];
    if (!gfIsBoundColumn(c) || c->type == GF_TYPE_TIMESTAMP || !update_table_column(cx, c))
      continue;
    if ((c->flags & GF_COL_UPDATE) && j != cx->identity_column) continue;
    if (value_is_null(cx, rows, row, j, false) && value_is_null(cx, rows, row, j, true)) continue;
    if (!lost.empty()) lost += u", ";
    lost += (const char16_t*)(c->name ? c->name : c->dbname ? c->dbname : u"?");
  }
  if (lost.empty()) return 1;
  WCHAR text[GF_TEXT_MAX];
  qx_snprintfW(text, GF_TEXT_MAX,
               u"Row %d changed its key, so it would be deleted and inserted again, but the "
               u"insert cannot write back %s. Nothing was written.",
               cx->update_row, (const WCHAR*)lost.c_str());
  fail_with(cx, -1, text);
  return 0;
}

/*
** A row for which no column qualifies is inserted with the database's default values, so
** that it reaches the table (or fails visibly) instead of silently losing its new status.
*/
int gfSqlInsert(GFUpdateContext* cx, GFRow** rows, int32_t row) {
  if (const GFUpdateMethod* m = procedure_for(cx, GF_METHOD_INSERT)) {
    int r = gfSqlExecuteProcedure(cx, m, rows, row, 'I');
    return r == 2 ? 1 : r ? check_row_count(cx) : 0;
  }
  cx->statement = u"INSERT INTO ";
  cx->statement += (const char16_t*)cx->table_name;
  bool any = false;
  for (int j = 1; j < cx->table->column_count; j++) {
    if (!inserted_column(cx, rows, row, j)) continue;
    cx->statement += any ? u", " : u" ( ";
    cx->statement += (const char16_t*)cx->column_names[j];
    any = true;
  }
  if (any) {
    cx->statement += u" ) VALUES ( ";
    bool first = true;
    for (int j = 1; j < cx->table->column_count; j++) {
      if (!inserted_column(cx, rows, row, j)) continue;
      if (!first) cx->statement += u", ";
      first = false;
      if (append_value(cx, rows, row, j, false, true)) return 0;
    }
    cx->statement += u" )";
  } else {
    cx->statement += u" DEFAULT VALUES";
  }
  int r = gfSqlExecute(cx, 'I');
  if (r != 1) return r == 2;
  if (cx->identity_column && !fetch_identity(cx, rows, row)) return 0;
  if (cx->timestamp_column && !reselect_timestamp(cx, rows, row)) return 0;
  return 1;
}

/* Whether UPDATE sets a column of a row. */
static bool updated_column(GFUpdateContext* cx, GFRow** rows, int32_t row, int j) {
  const GFColumn* c = &cx->table->columns[j];
  return (c->flags & GF_COL_UPDATE) && gfIsBoundColumn(c) && c->type != GF_TYPE_TIMESTAMP &&
         gfSqlColumnModified(cx, rows, row, j);
}

int gfSqlUpdate(GFUpdateContext* cx, GFRow** rows, int32_t row, int* reusable) {
  *reusable = 0;
  if (const GFUpdateMethod* m = procedure_for(cx, GF_METHOD_UPDATE)) {
    int r = gfSqlExecuteProcedure(cx, m, rows, row, 'U');
    return r == 2 ? 1 : r ? check_row_count(cx) : 0;
  }
  cx->statement = u"UPDATE ";
  cx->statement += (const char16_t*)cx->table_name;
  cx->statement += u" SET ";
  bool any = false;
  for (int j = 1; j < cx->table->column_count; j++) {
    if (!updated_column(cx, rows, row, j)) continue;
    if (any) cx->statement += u", ";
    any = true;
    cx->statement += (const char16_t*)cx->column_names[j];
    cx->statement += u" = ";
    if (append_value(cx, rows, row, j, false, true)) return 0;
  }
  if (!any) {                             /* only unwritten columns changed: nothing to do */
    free_binds(cx);
    cx->bind_counter = 1;
    return 2;
  }
  int nulls = gfSqlWhere(cx, rows, row);
  if (nulls < 0) return 0;
  if (nulls) cx->prepared = 0;
  *reusable = !cx->timestamp_column && nulls == 0;
  int r = gfSqlExecute(cx, 'U');
  if (r == 2) return 1;
  if (!r || !check_row_count(cx)) return 0;
  if (cx->timestamp_column && !refresh_timestamp(cx, rows, row)) return 0;
  return 1;
}
