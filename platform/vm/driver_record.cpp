/* driver_record.cpp - the recording driver (DBMS "Record") for tests: it answers each
 * capability request from a profile the test sets, writes every call, statement and
 * bound value to a log, fails on demand, and fetches the rows the test gave. */
#include <cstdio>
#include <map>
#include <new>
#include <string>

#include "trans_internal.h"

namespace {

// Plays the part of a database behind the VmDriver table without running any SQL. The callbacks
// answer from one static RecordState, which the vm_record_ functions at the end fill and clear,
// and most of them append a line to its log. A statement handle holds its own row position, while
// columns and rows are shared, so each statement sees the same result whatever its text. Callbacks
// that can be told to fail write their own line first and then ask failing(), so "failed" follows
// the call it belongs to.
struct Failure {
  int nth = 0;                    /* 0: none; else calls left until the failing one */
  std::string text;
};

struct RecordState {
  std::map<int, intptr_t> profile{{VM_INFO_OWN_DESCRIPTORS, 1}};  /* default profile */
  // Indexed directly by failure point, so VM_RECORD_COMMIT has to stay the highest of the
  // VM_RECORD_ points; vm_record_fail checks against the same bound.
  Failure failures[VM_RECORD_COMMIT + 1];
  std::vector<VmSqlColumn> columns;
  std::vector<std::vector<VmSqlValue>> rows;
  int32_t rows_affected = 1;
  std::string log;
  std::u16string log16;           /* answered by vm_record_log */
};

// Built on the first call, so it is ready even when another file's static initialiser gets here
// first.
RecordState& state() {
  static RecordState s;
  return s;
}

struct RecordStmt {
  std::string sql;
  size_t next_row = 0;
  bool executed = false;
};

void note(const std::string& line) { state().log += line + "\n"; }

/* True (and the error set) when this call at point is the one to fail. */
bool failing(int point, std::string& error) {
  Failure& f = state().failures[point];
  if (f.nth == 0) return false;
  // With nth 3, the first two calls count down to 2 and 1 and pass; the third reaches 0 and fails.
  // Zero also means none, so later calls pass until the failure is set again.
  if (--f.nth > 0) return false;
  error = f.text;
  note("failed");
  return true;
}

std::string value_text(const VmSqlValue& v) {
  char buf[40];
  switch (v.kind) {
    case VmSqlValue::Null: return "NULL";
    case VmSqlValue::Integer: std::snprintf(buf, sizeof buf, "%lld", (long long)v.i); return buf;
    // Fifteen digits log 0.1 as 0.1, and a whole number such as 2.0 as 2, just like an integer.
    case VmSqlValue::Real: std::snprintf(buf, sizeof buf, "%.15g", v.d); return buf;
    default: break;
  }
  std::string out = "'";
  for (char c : v.text) {
    // Quotes are doubled as in SQL: O'Brien is logged as 'O''Brien'.
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

intptr_t record_info(const VmConnectSettings&, int request) {
  auto it = state().profile.find(request);
  // A request missing from the profile is answered 0.
  return it == state().profile.end() ? 0 : it->second;
}

/* The log names what a connect used; the password is never in it. */
int record_connect(VmConnection*, const VmConnectSettings& s, std::string& error) {
  note("connect server=" + s.server + " database=" + s.database + " logid=" + s.log_id + " dbparm=" + s.dbparm);
  return failing(VM_RECORD_CONNECT, error) ? -1 : 0;
}

/* A disconnect and a cancel never fail: a note without memory is left out. */
void record_disconnect(VmConnection*) {
  try {
    note("disconnect");
  } catch (const std::bad_alloc&) {
  }
}

int record_begin(VmConnection*, std::string& error) {
  note("begin");
  return failing(VM_RECORD_BEGIN, error) ? -1 : 0;
}

int record_commit(VmConnection*, std::string& error) {
  note("commit");
  return failing(VM_RECORD_COMMIT, error) ? -1 : 0;
}

int record_rollback(VmConnection*, std::string&) {
  note("rollback");
  return 0;
}

int record_prepare(VmConnection*, const std::string& sql, void** out, std::string& error) {
  note("prepare " + sql);
  // Checked before the allocation, so a failed prepare leaves no statement to close and *out
  // untouched.
  if (failing(VM_RECORD_PREPARE, error)) return -1;
  // The caller owns the handle until record_close deletes it.
  auto* st = new RecordStmt;
  st->sql = sql;
  *out = st;
  return 0;
}

int record_describe(void*, std::vector<VmSqlColumn>& columns, std::string&) {
  note("describe");
  columns = state().columns;
  return 0;
}

int record_bind(void*, const std::vector<VmSqlParam>& params, std::string&) {
  // Positions in the log count from 1; the values are only logged, not kept in the statement.
  int i = 1;
  for (const VmSqlParam& p : params)
    note("bind " + std::to_string(i++) + " " + p.name + " type " + std::to_string(p.db_type) + " " + value_text(p.value));
  return 0;
}

int record_execute(void* handle, std::string& error) {
  note("execute");
  if (failing(VM_RECORD_EXECUTE, error)) return -1;
  auto* st = (RecordStmt*)handle;
  // Executing again rewinds, so the rows are fetched from the first one once more.
  st->next_row = 0;
  st->executed = true;
  return 0;
}

int record_fetch(void* handle, std::vector<VmSqlValue>& row, std::string& error) {
  auto* st = (RecordStmt*)handle;
  note("fetch");
  if (failing(VM_RECORD_FETCH, error)) return -1;
  // With two rows, the first two fetches return 0 and the third returns 1, as do further ones
  // while no row is added.
  if (st->next_row >= state().rows.size()) return 1;
  row = state().rows[st->next_row++];
  return 0;
}

int record_rows(void*, int64_t* count, std::string& error) {
  note("rows");
  if (failing(VM_RECORD_ROWCOUNT, error)) return -1;
  *count = state().rows_affected;
  return 0;
}

/* A close never fails: the statement goes first, and a note without memory is left out. */
void record_close(void* handle) {
  delete (RecordStmt*)handle;
  try {
    note("close");
  } catch (const std::bad_alloc&) {
  }
}

void record_cancel(VmConnection*) {
  try {
    note("cancel");
  } catch (const std::bad_alloc&) {
  }
}

int record_procedure_query(const std::string& call, std::string& sql, std::string&) {
  sql = call;
  return 0;
}

int record_identity(VmConnection*, const std::string& table, const std::string& column, VmSqlValue& v, std::string&) {
  note("identity " + table + " " + column);
  // The identity is the first value of the first row; without one, v stays as the caller passed
  // it.
  if (!state().rows.empty() && !state().rows[0].empty()) v = state().rows[0][0];
  return 0;
}

/* Outputs take the first row's values in order. */
int record_exec_procedure(VmConnection*, const std::string& name, std::vector<VmSqlProcArg>& args, int64_t* rows,
                          std::string& error) {
  std::string line = "procedure " + name;
  for (const VmSqlProcArg& a : args) line += std::string(a.output ? " out " : " in ") + value_text(a.value);
  note(line);
  if (failing(VM_RECORD_EXECUTE, error)) return -1;
  // Counts outputs only: for in, out, out and a first row of 7, 8, the outputs get 7 and 8.
  // Outputs beyond the row's end keep their result.
  size_t k = 0;
  for (VmSqlProcArg& a : args)
    if (a.output && !state().rows.empty() && k < state().rows[0].size()) a.result = state().rows[0][k++];
  *rows = state().rows_affected;
  return 0;
}

int record_tables(VmConnection*, const std::string& sql, std::vector<std::string>& names, std::string&) {
  note("tables " + sql);
  // Names come from the columns, not from sql, and a table is added once for each column that
  // names it.
  for (const VmSqlColumn& c : state().columns)
    if (!c.table.empty()) names.push_back(c.table);
  return 0;
}

int record_datetime_literal(const VmDateTime& v, std::string& out) {
  std::string iso;
  vm_trans_iso_text(v, iso);
  out = "'" + iso + "'";
  return 0;
}

}  // namespace

// Filled by position, so the order must follow VmDriver's members. The four nulls at the end stand
// where the SQLite driver gives its value fetch, keys, origins and catalogue query.
const VmDriver vm_driver_record = {
    "Record", nullptr, 0, record_info, record_connect, record_disconnect, record_begin, record_commit,
    record_rollback, record_prepare, record_describe, record_bind, record_execute, record_fetch, record_rows,
    record_close, record_cancel, record_procedure_query, record_identity, record_exec_procedure, record_tables,
    record_datetime_literal, nullptr, nullptr, nullptr, nullptr,
};

/* ---- The test's controls ------------------------------------------------------- */

void vm_record_reset(void) {
  // Also drops log16, so a pointer from vm_record_log must not be used afterwards.
  state() = RecordState();
}

void vm_record_set_info(int request, intptr_t answer) { state().profile[request] = answer; }

void vm_record_fail(int point, int nth, const WCHAR* text) {
  if (point < 0 || point > VM_RECORD_COMMIT) return;
  // Zero or a negative nth switches the failure off.
  state().failures[point].nth = nth > 0 ? nth : 0;
  state().failures[point].text = text ? vm_trans_utf8(text) : "Recorded failure";
}

void vm_record_add_column(const WCHAR* name, int db_type, int length) {
  VmSqlColumn c;
  c.name = vm_trans_utf8(name);
  // Splits at the first dot: "a.b.c" gives table "a" and column "b.c".
  size_t dot = c.name.find('.');
  if (dot != std::string::npos) {            /* "table.column" names the table too */
    c.table = c.name.substr(0, dot);
    c.name = c.name.substr(dot + 1);
  }
  c.db_type = db_type;
  c.length = length;
  state().columns.push_back(c);
}

void vm_record_add_row(const WCHAR* const* values, int count) {
  // A negative count gives an empty row; converted to a size, it would be huge.
  std::vector<VmSqlValue> row(count > 0 ? count : 0);
  for (int i = 0; i < count; i++)
    if (values[i]) {
      // Values are stored as text, so "5" is fetched as text, not as an integer.
      row[i].kind = VmSqlValue::Text;
      row[i].text = vm_trans_utf8(values[i]);
    }
  state().rows.push_back(row);
}

void vm_record_set_rows_affected(int32_t count) { state().rows_affected = count; }

const WCHAR* vm_record_log(void) {
  // Kept in the state so that the returned pointer outlives this call; the next call overwrites
  // it.
  state().log16 = vm_trans_utf16(state().log);
  return (const WCHAR*)state().log16.c_str();
}

void vm_record_clear_log(void) { state().log.clear(); }
