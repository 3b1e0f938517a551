/* trans.cpp - the database transaction interface of the virtual machine: transaction
 * records, the implicit-transaction model, placeholders, the conversion of values
 * between the engine's buffers and the drivers, and the SQL literal services. */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "trans_internal.h"

/* The drivers, in the order a DBMS name is looked up. */
static const VmDriver* const drivers[] = {&vm_driver_sqlite, &vm_driver_pg, &vm_driver_record};

#define ERROR_TEXT_MAX 255     /* characters of error_text without the zero */
#define DEFAULT_TEXT_LENGTH 32768 /* characters given to a text column without declared length */

/* The handle's statement: the driver's statement and what this layer knows of it. */
struct VmStatement {
  void* handle = nullptr;         /* the driver's, NULL for a procedure call */
  int32_t placeholders = 0;       /* placeholders in the text sent */
  bool bound = false;             /* values bound since prepare */
  bool has_rows = false;          /* executed: rows may be fetched */
  int64_t procedure_rows = -1;    /* procedure call: its row count */
  std::string text;               /* the text as the caller gave it */
  std::vector<VmSqlValue> row;    /* the fetched row, reused so texts keep their capacity */
};

/* ---- Text helpers -------------------------------------------------------------- */

std::string vm_trans_utf8(const WCHAR* text) {
  if (!text) return std::string();
  int n = qx_utf16_to_utf8(text, nullptr, 0);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) qx_utf16_to_utf8(text, out.data(), n + 1);
  return out;
}

std::u16string vm_trans_utf16(const std::string& text) {
  int n = qx_utf8_to_utf16(text.c_str(), nullptr, 0);
  std::u16string out(n > 0 ? n : 0, u'\0');
  if (n > 0) qx_utf8_to_utf16(text.c_str(), (LPWSTR)out.data(), n + 1);
  return out;
}

bool vm_trans_same_name(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; i++)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

/* Copies text into a UTF-16 buffer of size units, cut at a whole character. */
static void copy_utf16(WCHAR* out, int size, const std::u16string& text) {
  if (size <= 0) return;
  size_t n = std::min(text.size(), (size_t)size - 1);
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) n--;  /* no half pair */
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

/* ---- Status and errors ---------------------------------------------------------- */

static int succeed(VmTransaction* trans) {
  trans->status = 0;
  trans->error_text[0] = 0;
  trans->native_code = 0;
  return 0;
}

/* Stores an error: status -1 and the text, cut to 255 characters. */
static int fail(VmTransaction* trans, const std::string& text) {
  trans->status = -1;
  trans->native_code = -1;
  copy_utf16(trans->error_text, ERROR_TEXT_MAX + 1, vm_trans_utf16(text));
  return -1;
}

/* Removes every occurrence of secret from text (error texts of a connect). */
static std::string scrub(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  size_t at;
  while ((at = text.find(secret)) != std::string::npos) text.replace(at, secret.size(), "***");
  return text;
}

static bool live(VmTransaction* trans) {
  if (!trans) return false;
  if (trans->connection) return true;
  fail(trans, "Not connected to a database.");
  return false;
}

/* ---- Connection settings -------------------------------------------------------- */

std::string VmConnectSettings::param(const char* key) const {
  size_t i = 0, n = dbparm.size();
  while (i < n) {
    while (i < n && (dbparm[i] == ' ' || dbparm[i] == ',')) i++;
    size_t k = i;
    while (i < n && dbparm[i] != '=' && dbparm[i] != ',') i++;
    std::string name = dbparm.substr(k, i - k);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string value;
    if (i < n && dbparm[i] == '=') {
      i++;
      while (i < n && dbparm[i] == ' ') i++;
      if (i < n && (dbparm[i] == '\'' || dbparm[i] == '"')) {
        char q = dbparm[i++];
        while (i < n && dbparm[i] != q) value += dbparm[i++];
        if (i < n) i++;
      } else {
        while (i < n && dbparm[i] != ',') value += dbparm[i++];
        while (!value.empty() && value.back() == ' ') value.pop_back();
      }
    }
    if (vm_trans_same_name(name, key)) return value;
  }
  return std::string();
}

static const VmDriver* find_driver(const std::string& dbms) {
  for (const VmDriver* d : drivers)
    if (vm_trans_same_name(dbms, d->name) || (d->alias && vm_trans_same_name(dbms, d->alias))) return d;
  return nullptr;
}

static VmConnectSettings* settings_of(VmTransaction* trans) { return (VmConnectSettings*)trans->settings; }

/* Overwrites a secret before its memory goes back. */
static void wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

/* ---- Dates as ISO texts --------------------------------------------------------- */

void vm_trans_iso_text(const VmDateTime& v, std::string& out) {
  char buf[48];
  out.clear();
  if (v.year != VM_NO_DATE) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.year + 1900, v.month + 1, v.day);
    out = buf;
  }
  if (v.hour != VM_NO_TIME) {
    if (!out.empty()) out += ' ';
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", v.hour, v.minute, v.second);
    out += buf;
    if (v.microseconds > 0) {
      std::snprintf(buf, sizeof buf, ".%06d", (int)v.microseconds);
      out += buf;
    }
  }
}

/* Reads n digits at p; -1 when they are not all digits. */
static int read_digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; i++) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

/* "YYYY-MM-DD", "HH:MM[:SS[.f]]" or both separated by ' ' or 'T'; a zone suffix is
 * ignored. Answers 0 and the value, nonzero when the text is no such date. */
int vm_trans_iso_parse(const std::string& text, VmDateTime* out) {
  VmDateTime v{};
  v.year = VM_NO_DATE;
  v.hour = VM_NO_TIME;
  const char* p = text.c_str();
  while (*p == ' ') p++;
  if (std::strlen(p) >= 10 && p[4] == '-' && p[7] == '-') {
    int y = read_digits(p, 4), m = read_digits(p + 5, 2), d = read_digits(p + 8, 2);
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return 1;
    v.year = (int16_t)(y - 1900);
    v.month = (uint8_t)(m - 1);
    v.day = (uint8_t)d;
    p += 10;
    if (*p == ' ' || *p == 'T') p++;
  }
  if (std::strlen(p) >= 5 && p[2] == ':') {
    int h = read_digits(p, 2), mi = read_digits(p + 3, 2), s = 0;
    p += 5;
    if (p[0] == ':') {
      s = read_digits(p + 1, 2);
      p += 3;
    }
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return 1;
    v.hour = (uint8_t)h;
    v.minute = (uint8_t)mi;
    v.second = (uint8_t)s;
    if (*p == '.') {
      int us = 0, digits = 0;
      for (p++; *p >= '0' && *p <= '9'; p++)
        if (digits < 6) us = us * 10 + (*p - '0'), digits++;
      while (digits++ < 6) us *= 10;
      v.microseconds = us;
    }
  }
  if (v.year == VM_NO_DATE && v.hour == VM_NO_TIME) return 1;
  *out = v;
  return 0;
}

/* ---- Records ------------------------------------------------------------------- */

static void drop_descriptors(VmTransaction* trans) {
  if (trans->descriptors) vm_list_destroy_all(trans->descriptors);
  trans->descriptors = nullptr;
}

static void drop_statement(VmTransaction* trans) {
  VmStatement* st = trans->statement;
  if (!st) return;
  if (st->handle && trans->connection) trans->connection->driver->close(st->handle);
  delete st;
  trans->statement = nullptr;
  trans->has_params = 0;
  trans->executed = 0;
}

static void release_connection(VmConnection* conn) {
  if (!conn || --conn->refs > 0) return;
  if (conn->in_transaction) {
    std::string ignored;
    conn->driver->rollback(conn, ignored);   /* uncommitted work is never kept silently */
  }
  conn->driver->disconnect(conn);
  delete conn;
}

static void dispatch_request(VmTransaction* trans);

/* A new record on heap (its own heap when NULL): status 0 and the driver's settings, or
 * status -1 when the DBMS is unknown. */
int vm_trans_create(VM_HEAP heap, const WCHAR* dbms, const WCHAR* server, const WCHAR* log_id,
                    const WCHAR* log_pass, const WCHAR* dbparm, int, VmTransaction** out) {
  if (!out) return -1;
  *out = nullptr;
  int own = 0;
  if (!heap) {
    heap = vm_heap_create(0);
    own = 1;
  }
  if (!heap) return -1;
  VmTransaction* trans = vm_mem_new<VmTransaction>(heap, 0);
  if (!trans) {
    if (own) vm_heap_destroy(heap);
    return -1;
  }
  trans->heap = heap;
  trans->own_heap = own;
  trans->dispatch = dispatch_request;
  auto* s = new VmConnectSettings;
  s->dbms = vm_trans_utf8(dbms);
  s->server = vm_trans_utf8(server);
  s->log_id = vm_trans_utf8(log_id);
  s->password = vm_trans_utf8(log_pass);
  s->dbparm = vm_trans_utf8(dbparm);
  trans->settings = s;
  *out = trans;
  if (!find_driver(s->dbms)) {
    wipe(s->password);
    return fail(trans, "Unknown database interface '" + s->dbms + "'.");
  }
  return succeed(trans);
}

/* Connects with the settings given at create and these: the password is wiped after. */
int vm_trans_connect(VmTransaction* trans, const WCHAR* database, const WCHAR* user_id, const WCHAR* db_pass, int) {
  if (!trans) return -1;
  VmConnectSettings* s = settings_of(trans);
  if (!s) return fail(trans, "The transaction has no connection settings.");
  if (trans->connection) return fail(trans, "The transaction is already connected.");
  const VmDriver* driver = find_driver(s->dbms);
  if (!driver) return fail(trans, "Unknown database interface '" + s->dbms + "'.");
  s->database = vm_trans_utf8(database);
  s->user_id = vm_trans_utf8(user_id);
  if (s->password.empty()) s->password = vm_trans_utf8(db_pass);
  auto* conn = new VmConnection;
  conn->driver = driver;
  std::string error;
  int rc = driver->connect(conn, *s, error);
  std::string secret = s->password;
  wipe(s->password);
  if (rc != 0) {
    delete conn;
    fail(trans, scrub(error, secret));
    wipe(secret);
    return -1;
  }
  wipe(secret);
  conn->settings = *s;
  trans->connection = conn;
  trans->connected = 1;
  return succeed(trans);
}

static void free_record(VmTransaction* trans) {
  drop_statement(trans);
  drop_descriptors(trans);
  release_connection(trans->connection);
  trans->connection = nullptr;
  trans->connected = 0;
  if (settings_of(trans)) wipe(settings_of(trans)->password);
  delete settings_of(trans);
  trans->settings = nullptr;
  VM_HEAP heap = trans->heap;
  if (trans->literal) vm_mem_free(heap, trans->literal);
  int own = trans->own_heap;
  vm_mem_free(heap, trans);
  if (own) vm_heap_destroy(heap);
}

/* Rolls back what the connection has not committed (when this was its last handle),
 * closes it and frees the record. */
int vm_trans_disconnect(VmTransaction* trans) {
  if (!trans) return -1;
  free_record(trans);
  return 0;
}

void vm_trans_free(VmTransaction* trans) {
  if (trans) free_record(trans);
}

/* A second record on the same connection and heap, with no statement of its own yet. */
VmTransaction* vm_trans_clone(VmTransaction* trans) {
  if (!live(trans)) return nullptr;
  VmTransaction* copy = vm_mem_new<VmTransaction>(trans->heap, trans->group);
  if (!copy) {
    fail(trans, "Out of memory.");
    return nullptr;
  }
  copy->heap = trans->heap;
  copy->group = trans->group;
  copy->dispatch = trans->dispatch;
  copy->connected = 1;
  copy->names_as_is = trans->names_as_is;
  copy->bind_nulls = trans->bind_nulls;
  copy->decimal_char = trans->decimal_char;
  copy->connection = trans->connection;
  copy->connection->refs++;
  copy->settings = new VmConnectSettings(trans->connection->settings);
  succeed(trans);
  return copy;
}

/* ---- The implicit-transaction model --------------------------------------------
 * A transaction is begun before the first statement after connect, commit or
 * rollback; begin inside an open one changes nothing. */

static int open_transaction(VmTransaction* trans) {
  VmConnection* conn = trans->connection;
  if (conn->in_transaction) return 0;
  std::string error;
  if (conn->driver->begin(conn, error) != 0) return fail(trans, error);
  conn->in_transaction = 1;
  return 0;
}

int vm_trans_begin(VmTransaction* trans) {
  if (!live(trans)) return -1;
  if (open_transaction(trans) != 0) return -1;
  return succeed(trans);
}

static int end_transaction(VmTransaction* trans, bool commit) {
  if (!live(trans)) return -1;
  VmConnection* conn = trans->connection;
  if (!conn->in_transaction) return succeed(trans);
  std::string error;
  int rc = commit ? conn->driver->commit(conn, error) : conn->driver->rollback(conn, error);
  if (rc != 0) {
    if (commit) return fail(trans, error);   /* the transaction stays open for a rollback */
    conn->in_transaction = 0;
    return fail(trans, error);
  }
  conn->in_transaction = 0;
  return succeed(trans);
}

int vm_trans_commit(VmTransaction* trans) { return end_transaction(trans, true); }
int vm_trans_rollback(VmTransaction* trans) { return end_transaction(trans, false); }

/* Answers the capability request stored in the record; DBParm "DisableBind=1" turns
 * bound arguments and bound update values off for any driver. */
int vm_trans_get_info(VmTransaction* trans) {
  if (!trans) return -1;
  VmConnectSettings* s = trans->connection ? &trans->connection->settings : settings_of(trans);
  const VmDriver* driver = trans->connection ? trans->connection->driver : s ? find_driver(s->dbms) : nullptr;
  if (!driver) {
    trans->answer = 0;
    return fail(trans, "Unknown database interface.");
  }
  int req = trans->request;
  if ((req == VM_INFO_BIND_ARGUMENTS || req == VM_INFO_BIND_UPDATES) && std::atoi(s->param("DisableBind").c_str()) != 0)
    trans->answer = 0;
  else
    trans->answer = driver->info(*s, req);
  return succeed(trans);
}

/* ---- Placeholders ---------------------------------------------------------------
 * "?", ":name" and ":n" outside quotes and comments are placeholders, numbered in
 * order; "::" (a cast) is not one. The driver's form replaces them. */

static std::string translate_placeholders(const std::string& sql, char form, int32_t* count) {
  std::string out;
  int32_t n = 0;
  size_t i = 0, len = sql.size();
  auto is_name = [](char c) { return std::isalnum((unsigned char)c) || c == '_' || c == '$' || (unsigned char)c >= 0x80; };
  while (i < len) {
    char c = sql[i];
    if (c == '\'' || c == '"') {                     /* quoted: copied whole, doubled quotes inside */
      size_t j = i + 1;
      while (j < len) {
        if (sql[j] == c) {
          if (j + 1 < len && sql[j + 1] == c) { j += 2; continue; }
          break;
        }
        j++;
      }
      j = std::min(j + 1, len);
      out.append(sql, i, j - i);
      i = j;
    } else if (c == '-' && i + 1 < len && sql[i + 1] == '-') {
      size_t j = sql.find('\n', i);
      j = j == std::string::npos ? len : j;
      out.append(sql, i, j - i);
      i = j;
    } else if (c == '/' && i + 1 < len && sql[i + 1] == '*') {
      size_t j = sql.find("*/", i + 2);
      j = j == std::string::npos ? len : j + 2;
      out.append(sql, i, j - i);
      i = j;
    } else if (c == ':' && i + 1 < len && sql[i + 1] == ':') {
      out += "::";
      i += 2;
    } else if ((c == '?') || (c == ':' && i + 1 < len && is_name(sql[i + 1]))) {
      i++;
      if (c == ':')
        while (i < len && is_name(sql[i])) i++;
      n++;
      if (form == '$') out += "$" + std::to_string(n);
      else out += '?';
    } else {
      out += c;
      i++;
    }
  }
  *count = n;
  return out;
}

/* ---- Statements ---------------------------------------------------------------- */

static int prepare_text(VmTransaction* trans, const std::string& sql, bool params) {
  drop_statement(trans);
  if (open_transaction(trans) != 0) return -1;
  VmConnection* conn = trans->connection;
  auto* st = new VmStatement;
  std::string text = sql;
  if (params && conn->driver->placeholder) text = translate_placeholders(sql, conn->driver->placeholder, &st->placeholders);
  std::string error;
  if (conn->driver->prepare(conn, text, &st->handle, error) != 0) {
    delete st;
    return fail(trans, error);
  }
  st->text = sql;
  trans->statement = st;
  trans->has_params = params ? 1 : 0;
  return succeed(trans);
}

int vm_sql_prepare(VmTransaction* trans, const WCHAR* text, int) {
  if (!live(trans)) return -1;
  if (!text || !*text) return fail(trans, "No statement to prepare.");
  return prepare_text(trans, vm_trans_utf8(text), false);
}

/* The value of a bound parameter record as the drivers take it. */
static VmSqlParam param_of(const VmBindParam* p) {
  VmSqlParam out;
  out.db_type = p->db_type;
  out.name = vm_trans_utf8(p->name);
  VmSqlValue& v = out.value;
  if (p->indicator == -1 || !p->value) return out;
  switch (p->db_type) {
    case VM_DBT_CHAR: case VM_DBT_TEXT: case VM_DBT_CHAR_NOWHERE: case VM_DBT_TIMESTAMP: {
      std::u16string s((const char16_t*)p->value, (size_t)std::max(0, p->length));
      if (p->db_type == VM_DBT_TIMESTAMP) s = std::u16string((const char16_t*)p->value);
      v.kind = VmSqlValue::Text;
      v.text = vm_trans_utf8((const WCHAR*)s.c_str());
      break;
    }
    case VM_DBT_DOUBLE: v.kind = VmSqlValue::Real; std::memcpy(&v.d, p->value, 8); break;
    case VM_DBT_REAL: { float f; std::memcpy(&f, p->value, 4); v.kind = VmSqlValue::Real; v.d = f; break; }
    case VM_DBT_LONG: { int32_t x; std::memcpy(&x, p->value, 4); v.kind = VmSqlValue::Integer; v.i = x; break; }
    case VM_DBT_ULONG: { uint32_t x; std::memcpy(&x, p->value, 4); v.kind = VmSqlValue::Integer; v.i = x; break; }
    case VM_DBT_DECIMAL: {
      WCHAR buf[64];
      VmDecimal d;
      std::memcpy(&d, p->value, sizeof d);
      vm_decimal_to_string(buf, 64, &d);
      v.kind = VmSqlValue::Text;
      v.text = vm_trans_utf8(buf);
      break;
    }
    case VM_DBT_DATE: case VM_DBT_TIME: case VM_DBT_DATETIME: {
      VmDateTime dt;
      std::memcpy(&dt, p->value, sizeof dt);
      if (p->db_type == VM_DBT_DATE) dt.hour = VM_NO_TIME;
      if (p->db_type == VM_DBT_TIME) dt.year = VM_NO_DATE;
      vm_trans_iso_text(dt, v.text);
      v.kind = v.text.empty() ? VmSqlValue::Null : VmSqlValue::Text;
      break;
    }
    default: break;                                   /* unknown types travel as NULL */
  }
  return out;
}

static int bind_list(VmTransaction* trans, VmList* params) {
  VmStatement* st = trans->statement;
  if (!st || !st->handle) return fail(trans, "No statement is prepared.");
  std::vector<VmSqlParam> values;
  for (VmListNode* n = params ? params->head : nullptr; n; n = n->next) values.push_back(param_of((const VmBindParam*)n->item));
  if (trans->connection->driver->placeholder && (int32_t)values.size() != st->placeholders)
    return fail(trans, "The statement has " + std::to_string(st->placeholders) + " placeholders but " +
                           std::to_string(values.size()) + " values were given.");
  std::string error;
  if (trans->connection->driver->bind(st->handle, values, error) != 0) return fail(trans, error);
  st->bound = true;
  st->has_rows = false;
  return succeed(trans);
}

int vm_sql_prepare_params(VmTransaction* trans, const WCHAR* text, VmList* params, int) {
  if (!live(trans)) return -1;
  if (!text || !*text) return fail(trans, "No statement to prepare.");
  if (prepare_text(trans, vm_trans_utf8(text), true) != 0) return -1;
  return bind_list(trans, params);
}

/* Prepares a procedure call as a query of its result set (only the first one exists
 * for the drivers here). */
int vm_sql_prepare_procedure(VmTransaction* trans, const WCHAR* call, int result_set) {
  if (!live(trans)) return -1;
  if (result_set != 1) return fail(trans, "Only the first result set of a procedure can be retrieved.");
  std::string sql, error;
  if (trans->connection->driver->procedure_query(vm_trans_utf8(call), sql, error) != 0) return fail(trans, error);
  return prepare_text(trans, sql, false);
}

int vm_sql_describe_begin(VmTransaction* trans) {
  if (!trans) return -1;
  drop_descriptors(trans);
  return succeed(trans);
}

/* Fills the descriptor list with one zeroed descriptor per result column. */
int vm_sql_describe(VmTransaction* trans, int, int* error_word) {
  if (!live(trans)) return -1;
  drop_descriptors(trans);
  VmStatement* st = trans->statement;
  if (!st || !st->handle) {
    if (error_word) *error_word = 1;
    return fail(trans, "No statement is prepared.");
  }
  std::vector<VmSqlColumn> cols;
  std::string error;
  if (trans->connection->driver->describe(st->handle, cols, error) != 0) {
    if (error_word) *error_word = 1;
    return fail(trans, error);
  }
  VmList* list = vm_list_create(trans->heap, trans->group);
  if (!list) return fail(trans, "Out of memory.");
  trans->descriptors = list;
  for (const VmSqlColumn& c : cols) {
    auto* d = vm_mem_new<VmColumnDescriptor>(trans->heap, trans->group);
    if (!d || !vm_list_append(list, d)) {
      if (d) vm_mem_free(trans->heap, d);
      return fail(trans, "Out of memory.");
    }
    copy_utf16(d->name, 64, vm_trans_utf16(c.name));
    copy_utf16(d->table_name, 64, vm_trans_utf16(c.table));
    d->db_type = c.db_type;
    d->length = c.length > 0 ? c.length : (c.db_type == VM_DBT_CHAR || c.db_type == VM_DBT_TEXT ? DEFAULT_TEXT_LENGTH : 44);
    d->decimals = c.decimals;
    d->computed = c.computed;
    d->nullable = c.nullable;
    d->indicator_size = 4;
  }
  return succeed(trans);
}

/* Runs the prepared statement. A text that differs from the one prepared (or a text
 * with nothing prepared) is prepared first: a prepared statement never stands in for
 * another text. */
int vm_sql_execute(VmTransaction* trans, int, const WCHAR* text) {
  if (!live(trans)) return -1;
  std::string sql = text ? vm_trans_utf8(text) : std::string();
  if (!trans->statement || (!sql.empty() && trans->statement->handle && sql != trans->statement->text)) {
    if (sql.empty()) return fail(trans, "No statement is prepared.");
    if (prepare_text(trans, sql, false) != 0) return -1;
  }
  VmStatement* st = trans->statement;
  if (!st->handle) return succeed(trans);              /* a procedure call ran already */
  if (trans->has_params && !st->bound) return fail(trans, "The statement's values are not bound.");
  if (open_transaction(trans) != 0) return -1;
  std::string error;
  if (trans->connection->driver->execute(st->handle, error) != 0) return fail(trans, error);
  st->has_rows = true;
  trans->executed = 1;
  return succeed(trans);
}

int vm_sql_execute_empty(VmTransaction* trans) {
  if (!trans) return -1;
  drop_statement(trans);
  trans->statement = new VmStatement;                 /* no handle: fetch answers no rows */
  return succeed(trans);
}

/* ---- Fetching into the engine's buffers ---------------------------------------- */

/* The text of a number value: an integer in full, a real as printf's "%.15g" writes it
 * (std::to_chars gives the same text without the locale and formatting machinery). */
static std::string number_text(const VmSqlValue& v) {
  char buf[40];
  std::to_chars_result end = v.kind == VmSqlValue::Integer
                                 ? std::to_chars(buf, buf + sizeof buf, (long long)v.i)
                                 : std::to_chars(buf, buf + sizeof buf, v.d,
                                                 std::chars_format::general, 15);
  return std::string(buf, end.ptr);
}

static bool value_double(const VmSqlValue& v, double* out) {
  if (v.kind == VmSqlValue::Integer) *out = (double)v.i;
  else if (v.kind == VmSqlValue::Real) *out = v.d;
  else {
    const char* s = v.text.c_str();
    char* end;
    *out = std::strtod(s, &end);
    while (*end == ' ') end++;
    if (end == s || *end) return false;
  }
  return true;
}

/* Writes one value into a descriptor's buffer by its database type; false with error
 * when the value cannot have that type. */
static bool store_value(VmColumnDescriptor* d, const VmSqlValue& v, int column, std::string& error) {
  int32_t* indicator = (int32_t*)d->buffer;
  void* out = d->value ? d->value : (char*)d->buffer + 4;
  if (v.kind == VmSqlValue::Null) {
    *indicator = -1;
    return true;
  }
  *indicator = 0;
  auto bad = [&](const char* what) {
    error = "Column " + std::to_string(column) + ": the value is not " + what + ".";
    return false;
  };
  switch (d->db_type) {
    case VM_DBT_CHAR: case VM_DBT_TEXT: case VM_DBT_CHAR_NOWHERE: case VM_DBT_TIMESTAMP: {
      int size = d->db_type == VM_DBT_TIMESTAMP ? 32 : std::max(1, d->length);
      std::string number;
      const std::string& utf8 = v.kind == VmSqlValue::Text ? v.text : (number = number_text(v));
      int length = qx_utf8_to_utf16(utf8.c_str(), (WCHAR*)out, size);  /* fits: no copy */
      if (length < 0) {  /* longer than the buffer: cut at a whole character */
        std::u16string s = vm_trans_utf16(utf8);
        copy_utf16((WCHAR*)out, size, s);
        length = (int)std::min<size_t>(s.size(), (size_t)size - 1);
      }
      *indicator = length;
      return true;
    }
    case VM_DBT_DATE: case VM_DBT_TIME: case VM_DBT_DATETIME: {
      VmDateTime dt;
      if (v.kind != VmSqlValue::Text || vm_trans_iso_parse(v.text, &dt) != 0) return bad("a date or time");
      if (d->db_type == VM_DBT_DATE) dt.hour = VM_NO_TIME, dt.minute = dt.second = 0, dt.microseconds = 0;
      if (d->db_type == VM_DBT_TIME) dt.year = VM_NO_DATE, dt.month = 0, dt.day = 0;
      std::memcpy(out, &dt, sizeof dt);
      return true;
    }
    case VM_DBT_DECIMAL: {
      VmDecimal dec;
      std::string s = v.kind == VmSqlValue::Text ? v.text : number_text(v);
      if (vm_decimal_parse(&dec, (const WCHAR*)vm_trans_utf16(s).c_str()) != 0) return bad("a number");
      std::memcpy(out, &dec, sizeof dec);
      return true;
    }
    default: break;
  }
  double x;
  if (!value_double(v, &x)) return bad("a number");
  switch (d->db_type) {
    case VM_DBT_REAL: { float f = (float)x; std::memcpy(out, &f, 4); break; }
    case VM_DBT_LONG: {
      int32_t n = x >= 2147483647.0 ? INT32_MAX : x <= -2147483648.0 ? INT32_MIN : (int32_t)x;
      std::memcpy(out, &n, 4);
      break;
    }
    case VM_DBT_ULONG: {
      uint32_t n = x >= 4294967295.0 ? UINT32_MAX : x <= 0 ? 0 : (uint32_t)x;
      std::memcpy(out, &n, 4);
      break;
    }
    default: std::memcpy(out, &x, 8); break;          /* double and the other numeric codes */
  }
  return true;
}

/* Fetches the next row into the descriptors' buffers (descriptors without a buffer
 * are skipped). Status 0 a row, 1 no more rows. */
int vm_sql_fetch(VmTransaction* trans, VmList* descriptors) {
  if (!live(trans)) return -1;
  VmStatement* st = trans->statement;
  if (!st) return fail(trans, "No statement is prepared.");
  if (!st->handle) {
    trans->status = 1;
    return 1;
  }
  if (!st->has_rows) return fail(trans, "The statement was not executed.");
  std::vector<VmSqlValue>& row = st->row;
  std::string error;
  int rc = trans->connection->driver->fetch(st->handle, row, error);
  if (rc == 1) {
    trans->status = 1;
    return 1;
  }
  if (rc != 0) return fail(trans, error);
  int i = 0;
  for (VmListNode* n = descriptors ? descriptors->head : nullptr; n; n = n->next, i++) {
    auto* d = (VmColumnDescriptor*)n->item;
    if (!d || !d->buffer) continue;
    static const VmSqlValue null_value;
    if (!store_value(d, i < (int)row.size() ? row[i] : null_value, i + 1, error)) return fail(trans, error);
  }
  return succeed(trans);
}

int vm_sql_close(VmTransaction* trans) {
  if (!trans) return -1;
  drop_statement(trans);
  return succeed(trans);
}

/* Safe from another thread while a statement runs on this handle's connection. */
int vm_sql_cancel(VmTransaction* trans) {
  if (!trans || !trans->connection) return -1;
  trans->connection->driver->cancel(trans->connection);
  return 0;
}

int vm_sql_rows_affected(VmTransaction* trans, int32_t* count) {
  if (!live(trans) || !count) return -1;
  *count = 0;
  VmStatement* st = trans->statement;
  if (!st) return fail(trans, "No statement was executed.");
  int64_t rows = st->procedure_rows;
  if (st->handle) {
    std::string error;
    if (trans->connection->driver->rows_affected(st->handle, &rows, error) != 0) return fail(trans, error);
  }
  *count = rows > INT32_MAX ? INT32_MAX : (int32_t)rows;
  return succeed(trans);
}

/* ---- Requests of the dispatch function ------------------------------------------ */

static void dispatch_request(VmTransaction* trans) {
  trans->answer = 0;
  if (!live(trans)) return;
  switch (trans->request) {
    case VM_REQ_PREPARE:
      if (!trans->text_operand || !*trans->text_operand) fail(trans, "No statement to prepare.");
      else prepare_text(trans, vm_trans_utf8(trans->text_operand), true);
      break;
    case VM_REQ_BIND: bind_list(trans, trans->list_operand); break;
    case VM_REQ_EXECUTE: vm_sql_execute(trans, 0, nullptr); break;
    case VM_REQ_UNPREPARE: drop_statement(trans); succeed(trans); break;
    case VM_REQ_PROCEDURES:
      trans->answer = trans->connection->driver->info(trans->connection->settings, VM_REQ_PROCEDURES);
      succeed(trans);
      break;
    default: fail(trans, "Unknown request " + std::to_string(trans->request) + "."); break;
  }
}

/* ---- Identity, timestamps, procedures, tables ----------------------------------- */

/* "name", [name] or `name` without its quotes (doubled quotes made single). */
static std::string unquote(const std::string& name) {
  if (name.size() < 2) return name;
  char open = name.front(), close = open == '[' ? ']' : open;
  if ((open != '"' && open != '[' && open != '`') || name.back() != close) return name;
  std::string out;
  for (size_t i = 1; i + 1 < name.size(); i++) {
    out += name[i];
    if (name[i] == close && name[i + 1] == close) i++;
  }
  return out;
}

int vm_sql_identity_value(VmTransaction* trans, void* buffer, int32_t size, int db_type, const WCHAR* table,
                          const WCHAR* column, int decimals, int32_t* got) {
  if (!live(trans) || !got || !buffer) return -1;
  *got = 0;
  VmSqlValue v;
  std::string error;
  if (trans->connection->driver->identity(trans->connection, vm_trans_utf8(table), unquote(vm_trans_utf8(column)), v, error) != 0)
    return fail(trans, error);
  if (v.kind == VmSqlValue::Null) return succeed(trans);
  /* The value goes through a descriptor of its own over the caller's buffer. */
  std::vector<char> tmp((size_t)std::max(size, 0) + 8);
  VmColumnDescriptor d{};
  d.db_type = db_type;
  d.decimals = decimals;
  d.length = std::max(1, size / 2);
  d.buffer = tmp.data();
  d.value = tmp.data() + 4;
  if (!store_value(&d, v, 1, error)) return fail(trans, error);
  size_t bytes = db_type == VM_DBT_CHAR || db_type == VM_DBT_TEXT ? (size_t)size
               : db_type == VM_DBT_DOUBLE ? 8 : db_type == VM_DBT_DECIMAL ? 16
               : db_type == VM_DBT_TIMESTAMP ? 64 : (db_type >= VM_DBT_DATE && db_type <= VM_DBT_DATETIME) ? 12 : 4;
  if (bytes > (size_t)size) return fail(trans, "The identity buffer is too small.");
  std::memcpy(buffer, d.value, bytes);
  *got = 1;
  return succeed(trans);
}

/* No driver here makes timestamps itself: the caller re-selects the column. */
int vm_sql_new_timestamp(VmTransaction* trans, const WCHAR** text) {
  if (!trans || !text) return -1;
  *text = nullptr;
  trans->answer = 0;
  return succeed(trans);
}

/* The value of a procedure parameter record. */
static VmSqlProcArg proc_arg_of(const VmProcParam* p) {
  VmSqlProcArg a;
  VmBindParam b{};
  b.value = p->value;
  b.indicator = p->indicator;
  b.db_type = p->db_type;
  if (p->db_type == VM_DBT_TEXT || p->db_type == VM_DBT_CHAR) {
    b.length = p->value ? lstrlenW((const WCHAR*)p->value) : 0;
  }
  a.value = param_of(&b).value;
  a.db_type = p->db_type;
  a.output = p->output != 0;
  return a;
}

/* Writes an output value back into its record: data replaced on the record's heap to
 * fit, indicator -1 for NULL. */
static bool store_output(VmTransaction* trans, VmProcParam* p, const VmSqlValue& v, int index, std::string& error) {
  if (v.kind == VmSqlValue::Null) {
    p->indicator = -1;
    return true;
  }
  bool text = p->db_type == VM_DBT_TEXT || p->db_type == VM_DBT_CHAR || p->db_type == VM_DBT_TIMESTAMP;
  std::u16string s = text ? vm_trans_utf16(v.kind == VmSqlValue::Text ? v.text : number_text(v)) : std::u16string();
  size_t need = text ? std::max<size_t>((s.size() + 1) * 2, p->db_type == VM_DBT_TIMESTAMP ? 64 : 0) : 44;
  if (p->db_type == VM_DBT_DECIMAL && p->decimal_as_text) need = 88;
  if (!p->value || (size_t)p->length < need) {
    void* block = vm_mem_realloc(trans->heap, p->value, need, trans->group);
    if (!block) {
      error = "Out of memory.";
      return false;
    }
    p->value = block;
    p->length = (int32_t)need;
  }
  std::vector<char> tmp(need + 8);
  VmColumnDescriptor d{};
  d.db_type = p->decimal_as_text ? VM_DBT_TEXT : p->db_type;
  d.length = (int32_t)(need / 2);
  d.buffer = tmp.data();
  d.value = tmp.data() + 4;
  if (!store_value(&d, v, index, error)) return false;
  std::memcpy(p->value, d.value, need);
  p->indicator = 0;
  return true;
}

int vm_sql_exec_procedure(VmTransaction* trans, const WCHAR* name, VmList* params, int, int, int) {
  if (!live(trans)) return -1;
  drop_statement(trans);
  if (open_transaction(trans) != 0) return -1;
  std::vector<VmSqlProcArg> args;
  for (VmListNode* n = params ? params->head : nullptr; n; n = n->next) args.push_back(proc_arg_of((const VmProcParam*)n->item));
  int64_t rows = 1;
  std::string error;
  if (trans->connection->driver->exec_procedure(trans->connection, vm_trans_utf8(name), args, &rows, error) != 0)
    return fail(trans, error);
  size_t i = 0;
  for (VmListNode* n = params ? params->head : nullptr; n; n = n->next, i++) {
    auto* p = (VmProcParam*)n->item;
    if (p->output && !store_output(trans, p, args[i].result, (int)i + 1, error)) return fail(trans, error);
  }
  auto* st = new VmStatement;
  st->procedure_rows = rows;
  trans->statement = st;
  return succeed(trans);
}

int vm_sql_tables(VmTransaction* trans, const WCHAR* text, VmList** tables, int) {
  if (!tables) return -1;
  *tables = nullptr;
  if (!live(trans)) return -1;
  std::vector<std::string> names;
  std::string error;
  if (trans->connection->driver->tables(trans->connection, vm_trans_utf8(text), names, error) != 0) return fail(trans, error);
  VmList* list = vm_list_create(trans->heap, trans->group);
  if (!list) return fail(trans, "Out of memory.");
  for (const std::string& name : names) {
    WCHAR* copy = vm_mem_strdup(trans->heap, (const WCHAR*)vm_trans_utf16(name).c_str(), trans->group);
    if (copy) vm_list_append(list, copy);
  }
  *tables = list;
  return succeed(trans);
}

void vm_sql_free_tables(VmTransaction*, VmList* tables) {
  if (tables) vm_list_destroy_all(tables);
}

/* ---- SQL literals ---------------------------------------------------------------- */

static int write_out(const std::u16string& text, WCHAR* out, int size) {
  if (!out || size <= 0) return -1;
  if ((int)text.size() >= size) {
    out[0] = 0;
    return -1;
  }
  copy_utf16(out, size, text);
  return 0;
}

/* Double quotes around the name, inner quotes doubled; as it is when names_as_is. */
int vm_sql_quote_identifier(VmTransaction* trans, const WCHAR* name, WCHAR* out, int size) {
  if (!trans || !name) return -1;
  std::u16string s;
  if (trans->names_as_is) s = (const char16_t*)name;
  else {
    s = u"\"";
    for (const WCHAR* p = name; *p; p++) {
      if (*p == u'"') s += u'"';
      s += *p;
    }
    s += u'"';
  }
  return write_out(s, out, size);
}

int vm_sql_string_literal(VmTransaction* trans, const WCHAR* text, WCHAR* out, int size) {
  if (!trans) return -1;
  std::u16string s;
  for (const WCHAR* p = text; p && *p; p++) {
    if (*p == u'\'') s += u'\'';
    s += *p;
  }
  return write_out(s, out, size);
}

int vm_sql_datetime_literal(VmTransaction* trans, const VmDateTime* value, const WCHAR** text) {
  if (!trans || !value || !text) return -1;
  *text = nullptr;
  const VmDriver* driver = trans->connection ? trans->connection->driver : find_driver(settings_of(trans) ? settings_of(trans)->dbms : "");
  if (!driver) return fail(trans, "Unknown database interface.");
  std::string lit;
  if (value->year == VM_NO_DATE && value->hour == VM_NO_TIME) lit = "NULL";
  else if (driver->datetime_literal(*value, lit) != 0) return fail(trans, "The value is not a date or time.");
  if (trans->literal) vm_mem_free(trans->heap, trans->literal);
  trans->literal = vm_mem_strdup(trans->heap, (const WCHAR*)vm_trans_utf16(lit).c_str(), trans->group);
  if (!trans->literal) return fail(trans, "Out of memory.");
  *text = trans->literal;
  return succeed(trans);
}

/* Number texts reach SQL with '.' as the point and no grouping characters. */
int vm_sql_number_literal(VmTransaction* trans, WCHAR* text, int size, WCHAR locale_decimal, int, int) {
  if (!trans || !text || size <= 0) return -1;
  WCHAR* w = text;
  for (const WCHAR* r = text; *r && r - text < size; r++) {
    WCHAR c = *r;
    if (locale_decimal && c == locale_decimal) *w++ = u'.';
    else if (c == u'.' && locale_decimal && locale_decimal != u'.') continue;  /* a grouping point */
    else if ((c >= u'0' && c <= u'9') || c == u'-' || c == u'+' || c == u'.' || c == u'e' || c == u'E') *w++ = c;
  }
  *w = 0;
  return succeed(trans);
}

/* Decimal texts from vm_decimal_to_string are already what both databases read. */
int vm_sql_decimal_literal(VmTransaction* trans, WCHAR* text, int size) {
  if (!trans || !text || size <= 0) return -1;
  return vm_sql_number_literal(trans, text, size, 0, 0, 0);
}

/* ---- Keywords in SQL text ---------------------------------------------------------- */

static bool word_char(WCHAR c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$' || c >= 0x80;
}

static WCHAR lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? (WCHAR)(c + 32) : c; }

static bool blank(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

/* Past a quoted text or comment starting at p, or p itself when none starts there. */
static const WCHAR* skip_quoted(const WCHAR* p) {
  if (*p == u'\'' || *p == u'"' || *p == u'`' || *p == u'[') {
    WCHAR close = *p == u'[' ? u']' : *p;
    for (p++; *p; p++)
      if (*p == close) {
        if (p[1] == close && close != u']') { p++; continue; }
        return p + 1;
      }
    return p;
  }
  if (p[0] == u'-' && p[1] == u'-') {
    while (*p && *p != u'\n') p++;
    return p;
  }
  if (p[0] == u'/' && p[1] == u'*') {
    for (p += 2; *p && !(p[0] == u'*' && p[1] == u'/'); p++) {}
    return *p ? p + 2 : p;
  }
  return p;
}

/* The end of keyword when it stands at p as a whole word, else NULL. */
static const WCHAR* match_keyword(const WCHAR* p, const WCHAR* keyword) {
  const WCHAR* k = keyword;
  while (*k) {
    if (*k == u' ') {
      if (!blank(*p)) return nullptr;
      while (blank(*p)) p++;
      while (*k == u' ') k++;
    } else {
      if (lower(*p) != lower(*k)) return nullptr;
      p++;
      k++;
    }
  }
  return word_char(*p) ? nullptr : p;
}

/* Walks text outside quotes and comments; at each word start calls test with the
 * parenthesis depth. Answers the first position test accepts. */
template <class Test>
static const WCHAR* scan_words(const WCHAR* text, Test test) {
  int depth = 0;
  for (const WCHAR* p = text; p && *p;) {
    const WCHAR* q = skip_quoted(p);
    if (q != p) { p = q; continue; }
    if (*p == u'(') depth++;
    else if (*p == u')') depth--;
    if (word_char(*p) && (p == text || !word_char(p[-1]))) {
      if (test(p, depth)) return p;
      while (word_char(*p)) p++;
      continue;
    }
    p++;
  }
  return nullptr;
}

const WCHAR* vm_sql_find_keyword(VmTransaction*, const WCHAR* keyword, const WCHAR* text) {
  if (!keyword || !*keyword || !text) return nullptr;
  return scan_words(text, [&](const WCHAR* p, int) { return match_keyword(p, keyword) != nullptr; });
}

const WCHAR* vm_sql_where_position(VmTransaction*, const WCHAR* text) {
  static const WCHAR* const ends[] = {(const WCHAR*)u"group by", (const WCHAR*)u"having", (const WCHAR*)u"order by",
                                      (const WCHAR*)u"union", (const WCHAR*)u"limit", (const WCHAR*)u"window"};
  bool after_from = false;
  return scan_words(text, [&](const WCHAR* p, int depth) {
    if (depth != 0) return false;
    if (match_keyword(p, (const WCHAR*)u"from")) after_from = true;
    if (!after_from) return false;
    for (const WCHAR* e : ends)
      if (match_keyword(p, e)) return true;
    return false;
  });
}

/* ---- Result column expressions ---------------------------------------------------- */

/* Cuts "expr AS alias" and "expr alias" to expr: an alias is a last word that follows
 * blanks after something that ends an operand. */
static std::u16string strip_alias(std::u16string item) {
  while (!item.empty() && blank(item.back())) item.pop_back();
  size_t end = item.size(), start = end;
  bool quoted = end > 0 && item[end - 1] == u'"';
  if (quoted) {
    start = item.rfind(u'"', end - 2);
    if (start == std::u16string::npos) return item;
  } else {
    while (start > 0 && word_char(item[start - 1])) start--;
  }
  if (start == 0 || start == end || !blank(item[start - 1])) return item;
  size_t before = start;
  while (before > 0 && blank(item[before - 1])) before--;
  if (before == 0) return item;
  std::u16string head = item.substr(0, before);
  size_t w = before;
  while (w > 0 && word_char(head[w - 1])) w--;
  std::u16string last = head.substr(w);
  if (last.size() == 2 && lower(last[0]) == u'a' && lower(last[1]) == u's' && (w == 0 || !word_char(head[w - 1]))) {
    head.resize(w);
    while (!head.empty() && blank(head.back())) head.pop_back();
    return head;
  }
  static const char16_t* const reserved[] = {u"and", u"or", u"not", u"is", u"null", u"case", u"when", u"then",
                                             u"else", u"end", u"distinct", u"like", u"in", u"between", u"escape"};
  WCHAR c = head.back();
  if (!(word_char(c) || c == u')' || c == u'\'' || c == u'"')) return item;   /* "a + b": no alias */
  std::u16string alias = item.substr(start);
  for (const char16_t* word : reserved)
    if (lstrcmpiW((const WCHAR*)alias.c_str(), (const WCHAR*)word) == 0 ||
        lstrcmpiW((const WCHAR*)last.c_str(), (const WCHAR*)word) == 0)
      return item;
  return head;
}

int vm_sql_select_column_expr(VM_HEAP, VmTransaction* trans, const WCHAR* text, int column, WCHAR** out) {
  if (!trans || !out) return -1;
  *out = nullptr;
  trans->answer = 0;
  const WCHAR* select = vm_sql_find_keyword(trans, (const WCHAR*)u"select", text);
  if (!select || column < 1) return succeed(trans);
  const WCHAR* p = select + 6;
  while (blank(*p)) p++;
  if (const WCHAR* e = match_keyword(p, (const WCHAR*)u"distinct")) p = e;
  else if (const WCHAR* e2 = match_keyword(p, (const WCHAR*)u"all")) p = e2;
  std::vector<std::u16string> items(1);
  int depth = 0;
  for (; *p;) {
    const WCHAR* q = skip_quoted(p);
    if (q != p) {
      items.back().append((const char16_t*)p, q - p);
      p = q;
      continue;
    }
    if (depth == 0 && (p == text || !word_char(p[-1])) && match_keyword(p, (const WCHAR*)u"from")) break;
    if (*p == u'(') depth++;
    if (*p == u')') depth--;
    if (*p == u',' && depth == 0) items.emplace_back();
    else items.back() += (char16_t)*p;
    p++;
  }
  if (column > (int)items.size()) return succeed(trans);
  std::u16string item = items[column - 1];
  while (!item.empty() && blank(item.front())) item.erase(0, 1);
  item = strip_alias(item);
  if (item.empty() || item == u"*" || (item.size() > 2 && item.substr(item.size() - 2) == u".*")) return succeed(trans);
  *out = vm_mem_strdup(trans->heap, (const WCHAR*)item.c_str(), trans->group);
  if (!*out) return fail(trans, "Out of memory.");
  trans->answer = (intptr_t)*out;
  return succeed(trans);
}
