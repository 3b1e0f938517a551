/* trans_statement.cpp - statements on a transaction: placeholders translated to the
 * driver's form, prepare, binding of parameter records, describe, execute, and fetching
 * values into the engine's buffers by database type. */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "trans_record.h"

/* ---- Placeholders ---------------------------------------------------------------
 * "?", ":name" and ":n" outside quotes and comments are placeholders, numbered in
 * order; "::" (a cast) is not one. The driver's form replaces them. */

std::string translate_placeholders(const std::string& sql, char form, int32_t* count) {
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

int prepare_text(VmTransaction* trans, const std::string& sql, bool params) {
  drop_statement(trans);
  if (open_transaction(trans) != 0) return -1;
  VmConnection* conn = trans->connection;
  auto st = std::make_unique<VmStatement>();
  st->text = sql;                         /* all that may run out of memory comes before the driver's statement */
  std::string text = sql;
  if (params && conn->driver->placeholder) text = translate_placeholders(sql, conn->driver->placeholder, &st->placeholders);
  std::string error;
  if (conn->driver->prepare(conn, text, &st->handle, error) != 0) return fail(trans, error);
  trans->statement = st.release();
  trans->has_params = params ? 1 : 0;
  return succeed(trans);
}

int vm_sql_prepare(VmTransaction* trans, const WCHAR* text, int) {
  return guarded_statement(trans, [&] {
    if (!live(trans)) return -1;
    if (!text || !*text) return fail(trans, "No statement to prepare.");
    return prepare_text(trans, vm_trans_utf8(text), false);
  });
}

/* The value of a bound parameter record as the drivers take it. */
VmSqlParam param_of(const VmBindParam* p) {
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

int bind_list(VmTransaction* trans, VmList* params) {
  VmStatement* st = trans->statement;
  if (!st || !st->handle) return fail(trans, "No statement is prepared.");
  std::vector<VmSqlParam> values;
  for (VmListNode* n = params ? params->head : nullptr; n; n = n->next) values.push_back(param_of((const VmBindParam*)n->item));
  if (trans->connection->driver->placeholder && (int32_t)values.size() != st->placeholders)
    return fail(trans, "The statement has " + std::to_string(st->placeholders) + " placeholders but " +
                           std::to_string(values.size()) + " values were given.");
  std::string error;
  st->bound = false;                      /* values half bound are no binding */
  if (trans->connection->driver->bind(st->handle, values, error) != 0) return fail(trans, error);
  st->bound = true;
  st->has_rows = false;
  return succeed(trans);
}

int vm_sql_prepare_params(VmTransaction* trans, const WCHAR* text, VmList* params, int) {
  return guarded_statement(trans, [&] {
    if (!live(trans)) return -1;
    if (!text || !*text) return fail(trans, "No statement to prepare.");
    if (prepare_text(trans, vm_trans_utf8(text), true) != 0) return -1;
    return bind_list(trans, params);
  });
}

/* Prepares a procedure call as a query of its result set (only the first one exists
 * for the drivers here). */
int vm_sql_prepare_procedure(VmTransaction* trans, const WCHAR* call, int result_set) {
  return guarded_statement(trans, [&] {
    if (!live(trans)) return -1;
    if (result_set != 1) return fail(trans, "Only the first result set of a procedure can be retrieved.");
    std::string sql, error;
    if (trans->connection->driver->procedure_query(vm_trans_utf8(call), sql, error) != 0) return fail(trans, error);
    return prepare_text(trans, sql, false);
  });
}

int vm_sql_describe_begin(VmTransaction* trans) {
  if (!trans) return -1;
  drop_descriptors(trans);
  return succeed(trans);
}

/* Fills the descriptor list with one zeroed descriptor per result column. */
int vm_sql_describe(VmTransaction* trans, int, int* error_word) {
  return guarded_statement(trans, [&] {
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
      bool text = c.db_type == VM_DBT_CHAR || c.db_type == VM_DBT_TEXT || c.db_type == VM_DBT_CHAR_NOWHERE;
      d->length = c.length > 0 ? c.length : (text ? DEFAULT_TEXT_LENGTH : 44);
      d->decimals = c.decimals;
      d->computed = c.computed;
      d->nullable = c.nullable;
      d->indicator_size = 4;
    }
    return succeed(trans);
  });
}

/* Runs the prepared statement. A text that differs from the one prepared (or a text
 * with nothing prepared) is prepared first: a prepared statement never stands in for
 * another text. */
int vm_sql_execute(VmTransaction* trans, int, const WCHAR* text) {
  return guarded_statement(trans, [&] {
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
  });
}

int vm_sql_execute_empty(VmTransaction* trans) {
  return guarded_statement(trans, [&] {
    if (!trans) return -1;
    drop_statement(trans);
    trans->statement = new VmStatement;                 /* no handle: fetch answers no rows */
    return succeed(trans);
  });
}

/* ---- Fetching into the engine's buffers ---------------------------------------- */

/* A number's text into buf (40 bytes at least): an integer in full, a real as printf's
 * "%.15g" writes it (std::to_chars gives the same text without the locale and formatting
 * machinery). Answers its length. */
static int integer_chars(char* buf, int64_t v) {
  return (int)(std::to_chars(buf, buf + 40, (long long)v).ptr - buf);
}

static int real_chars(char* buf, double v) {
  return (int)(std::to_chars(buf, buf + 40, v, std::chars_format::general, 15).ptr - buf);
}

std::string number_text(const VmSqlValue& v) {
  char buf[40];
  int n = v.kind == VmSqlValue::Integer ? integer_chars(buf, v.i) : real_chars(buf, v.d);
  return std::string(buf, (size_t)n);
}

/* Where a value goes in a descriptor's buffer; the indicator says "not null" (for now). */
static void* value_slot(VmColumnDescriptor* d) {
  *(int32_t*)d->buffer = 0;
  return d->value ? d->value : (char*)d->buffer + 4;
}

static bool is_text_type(int db_type) {
  return db_type == VM_DBT_CHAR || db_type == VM_DBT_TEXT || db_type == VM_DBT_CHAR_NOWHERE ||
         db_type == VM_DBT_TIMESTAMP;
}

static bool is_datetime_type(int db_type) {
  return db_type == VM_DBT_DATE || db_type == VM_DBT_TIME || db_type == VM_DBT_DATETIME;
}

static bool bad_value(int column, const char* what, std::string& error) {
  error = "Column " + std::to_string(column) + ": the value is not " + what + ".";
  return false;
}

/* A number into a numeric buffer by its database type. */
static void store_double(VmColumnDescriptor* d, void* out, double x) {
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
}

/* A number's text (ASCII) into a text or decimal buffer. */
static bool store_number_chars(VmColumnDescriptor* d, void* out, const char* chars, int n, int column,
                               std::string& error) {
  WCHAR wide[40];
  for (int k = 0; k < n; k++) wide[k] = (WCHAR)chars[k];
  wide[n] = 0;
  if (d->db_type == VM_DBT_DECIMAL) {
    VmDecimal dec;
    if (vm_decimal_parse(&dec, wide) != 0) return bad_value(column, "a number", error);
    std::memcpy(out, &dec, sizeof dec);
    return true;
  }
  int size = d->db_type == VM_DBT_TIMESTAMP ? 32 : std::max(1, d->length);
  int length = std::min(n, size - 1);                  /* ASCII: any cut is whole */
  std::memcpy(out, wide, sizeof(WCHAR) * (size_t)length);
  ((WCHAR*)out)[length] = 0;
  *(int32_t*)d->buffer = n;                            /* more than it holds when cut */
  return true;
}

bool store_null(VmColumnDescriptor* d) {
  *(int32_t*)d->buffer = -1;
  return true;
}

bool store_integer(VmColumnDescriptor* d, int64_t v, int column, std::string& error) {
  void* out = value_slot(d);
  if (is_datetime_type(d->db_type)) return bad_value(column, "a date or time", error);
  if (is_text_type(d->db_type) || d->db_type == VM_DBT_DECIMAL) {
    char buf[40];
    return store_number_chars(d, out, buf, integer_chars(buf, v), column, error);
  }
  store_double(d, out, (double)v);
  return true;
}

bool store_real(VmColumnDescriptor* d, double v, int column, std::string& error) {
  void* out = value_slot(d);
  if (is_datetime_type(d->db_type)) return bad_value(column, "a date or time", error);
  if (d->db_type == VM_DBT_DECIMAL) {   /* the same 15 digits as its text, read at once */
    VmDecimal dec;
    if (vm_decimal_from_double(&dec, v) != 0) return bad_value(column, "a number", error);
    if (vm_decimal_to_double(&dec) != v) {
      /* 15 digits do not give the number stored back (a REAL that arithmetic made, such as
         123.45 * 1.1): the shortest digits that do, when a decimal holds them, so that the
         value written back, in a WHERE clause above all, is the stored number */
      char chars[40];
      std::to_chars_result end = std::to_chars(chars, chars + sizeof chars - 1, v, std::chars_format::scientific);
      WCHAR wide[40];
      int n = (int)(end.ptr - chars);
      for (int k = 0; k < n; k++) wide[k] = (WCHAR)chars[k];
      wide[n] = 0;
      VmDecimal exact;
      if (end.ec == std::errc() && vm_decimal_parse(&exact, wide) == 0 && vm_decimal_to_double(&exact) == v)
        dec = exact;
    }
    std::memcpy(out, &dec, sizeof dec);
    return true;
  }
  if (is_text_type(d->db_type)) {
    char buf[40];
    return store_number_chars(d, out, buf, real_chars(buf, v), column, error);
  }
  store_double(d, out, v);
  return true;
}

bool store_text(VmColumnDescriptor* d, const char* utf8, size_t bytes, int column, std::string& error) {
  void* out = value_slot(d);
  if (is_text_type(d->db_type)) {
    int size = d->db_type == VM_DBT_TIMESTAMP ? 32 : std::max(1, d->length);
    int length = -1;
    if (bytes < (size_t)size) {    /* ASCII that fits, widened as it stands; else converted */
      WCHAR* o = (WCHAR*)out;
      size_t i = 0;
      while (i < bytes && (unsigned char)(utf8[i] - 1) < 0x7F) o[i] = (WCHAR)utf8[i], i++;
      if (i == bytes) {
        o[i] = 0;
        length = (int)i;
      }
    }
    if (length < 0) length = qx_utf8_to_utf16(utf8, (WCHAR*)out, size);  /* fits: converted once, in place */
    if (length < 0) {  /* longer than the buffer: cut at a whole character */
      std::u16string s = vm_trans_utf16(std::string(utf8, bytes));
      copy_utf16((WCHAR*)out, size, s);
      length = (int)std::min<size_t>(s.size(), (size_t)INT32_MAX);  /* the whole value's */
    }
    *(int32_t*)d->buffer = length;
    return true;
  }
  if (is_datetime_type(d->db_type)) {
    VmDateTime dt;
    if (vm_trans_iso_parse(utf8, &dt) != 0) return bad_value(column, "a date or time", error);
    if (d->db_type == VM_DBT_DATE) dt.hour = VM_NO_TIME, dt.minute = dt.second = 0, dt.microseconds = 0;
    if (d->db_type == VM_DBT_TIME) dt.year = VM_NO_DATE, dt.month = 0, dt.day = 0;
    std::memcpy(out, &dt, sizeof dt);
    return true;
  }
  if (d->db_type == VM_DBT_DECIMAL) {
    VmDecimal dec;
    WCHAR wide[64];                     /* a number's text fits; a longer one is converted apart */
    std::u16string longer;
    const WCHAR* text = wide;
    if (qx_utf8_to_utf16(utf8, wide, 64) < 0) text = (longer = vm_trans_utf16(std::string(utf8, bytes))).c_str();
    if (vm_decimal_parse(&dec, text) != 0) return bad_value(column, "a number", error);
    std::memcpy(out, &dec, sizeof dec);
    return true;
  }
  char* end;
  double x = std::strtod(utf8, &end);
  while (*end == ' ') end++;
  if (end == utf8 || *end) return bad_value(column, "a number", error);
  store_double(d, out, x);
  return true;
}

bool store_binary(VmColumnDescriptor* d, size_t bytes, int column, std::string& error) {
  if (!is_text_type(d->db_type))
    return bad_value(column, is_datetime_type(d->db_type) ? "a date or time" : "a number", error);
  std::string text = "(blob, " + std::to_string(bytes) + " bytes)";
  return store_text(d, text.c_str(), text.size(), column, error);
}

bool store_value(VmColumnDescriptor* d, const VmSqlValue& v, int column, std::string& error) {
  switch (v.kind) {
    case VmSqlValue::Null: return store_null(d);
    case VmSqlValue::Integer: return store_integer(d, v.i, column, error);
    case VmSqlValue::Real: return store_real(d, v.d, column, error);
    case VmSqlValue::Text: return store_text(d, v.text.c_str(), v.text.size(), column, error);
  }
  return store_null(d);
}

/* Fetches the next row into the descriptors' buffers (descriptors without a buffer
 * are skipped). Status 0 a row, 1 no more rows. A driver with fetch_values stores the
 * values itself, straight from its own memory; another hands a row of values over. */
int vm_sql_fetch(VmTransaction* trans, VmList* descriptors) {
  return guarded_statement(trans, [&] {
    if (!live(trans)) return -1;
    VmStatement* st = trans->statement;
    if (!st) return fail(trans, "No statement is prepared.");
    if (!st->handle) {
      trans->status = 1;
      return 1;
    }
    if (!st->has_rows) return fail(trans, "The statement was not executed.");
    const VmDriver* driver = trans->connection->driver;
    std::string error;
    if (driver->fetch_values) {
      std::vector<VmColumnDescriptor*>& targets = st->targets;
      targets.clear();
      for (VmListNode* n = descriptors ? descriptors->head : nullptr; n; n = n->next) {
        auto* d = (VmColumnDescriptor*)n->item;
        targets.push_back(d && d->buffer ? d : nullptr);
      }
      int rc = driver->fetch_values(st->handle, targets.data(), (int)targets.size(), error);
      if (rc == 1) {
        trans->status = 1;
        return 1;
      }
      return rc == 0 ? succeed(trans) : fail(trans, error);
    }
    std::vector<VmSqlValue>& row = st->row;
    int rc = driver->fetch(st->handle, row, error);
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
  });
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
  return guarded(trans, [&] {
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
  });
}
