/* driver_sqlite.cpp - the SQLite driver of the transaction interface, the embedded
 * default: declared column types mapped to the engine's type codes, dates as ISO texts,
 * tsequal() for timestamp updates, table names from the authorizer. */
#define QX_SQLITE_ACCESSOR qx_vm_sqlite
#include "sqlite_lib.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "trans_internal.h"

QX_LIB_LOADER(QxSqliteLib, QX_SQLITE_FUNCTIONS, QX_LIB_FIND, qx_vm_sqlite, QX_SQLITE_SONAME, "SQLite")

/* A closed statement kept for its text: an update run prepares the same few statements
 * once per row, and SQLite's own parse and plan are most of what a prepare costs. Only
 * statements without result columns are kept: SQLite re-prepares a statement whose schema
 * changed when it steps, but a kept SELECT would describe its old columns before that. */
struct CachedStmt {
  std::string sql;
  sqlite3_stmt* stmt;
};
constexpr size_t STATEMENT_CACHE = 16;   /* closed statements kept per connection */

struct SqliteConn {
  sqlite3* db = nullptr;
  std::vector<std::string>* collect = nullptr;  /* set while vm_sql_tables collects names */
  bool collect_failed = false;                  /* a name found no memory: the collection failed */
  std::vector<CachedStmt> cache;                /* most recently closed last */
};

struct SqliteStmt {
  SqliteConn* conn = nullptr;
  std::string sql;              /* the text it was prepared from, the cache's key */
  sqlite3_stmt* stmt = nullptr;
  int pending = 0;              /* SQLITE_ROW or SQLITE_DONE from the step in execute, 0 none */
  int64_t changes = 0;          /* rows changed by the last execute */
  bool done = false;            /* the rows ended: no step until the next execute */
};

static std::string db_error(sqlite3* db) {
  return db ? std::string(sqlite3_errmsg(db)) : std::string("SQLite: out of memory");
}

/* ---- Capabilities -------------------------------------------------------------- */

static intptr_t sqlite_info(const VmConnectSettings&, int request) {
  switch (request) {
    case VM_INFO_BIND_ARGUMENTS: return 1;     /* retrieve arguments bound as ":name" */
    case VM_INFO_BIND_UPDATES: return 2;       /* update values bound as "?" */
    case VM_INFO_OWN_DESCRIPTORS: return 1;    /* any column type can be fetched as any code */
    case VM_INFO_QUOTE_TIMESTAMP: return 1;    /* timestamps are texts */
    default: return 0;                         /* 194 221 232 250 290 292 295 249 */
  }
}

/* ---- Connection ---------------------------------------------------------------- */

/* tsequal(stored, expected): 1 when both are the same non-null text. */
static void tsequal_fn(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const unsigned char* a = sqlite3_value_text(argv[0]);
  const unsigned char* b = sqlite3_value_text(argv[1]);
  sqlite3_result_int(ctx, a && b && std::strcmp((const char*)a, (const char*)b) == 0);
}

/* Notes the tables a statement reads or writes while names are collected. SQLite calls it
 * from C: nothing may be thrown through it, so a name without memory fails the collection. */
static int authorize(void* data, int action, const char* a1, const char*, const char* db, const char*) {
  auto* c = (SqliteConn*)data;
  if (!c->collect || !a1) return SQLITE_OK;
  if (action != SQLITE_READ && action != SQLITE_INSERT && action != SQLITE_UPDATE && action != SQLITE_DELETE)
    return SQLITE_OK;
  if (std::strncmp(a1, "sqlite_", 7) == 0 || (db && std::strcmp(db, "temp") == 0 && action == SQLITE_READ && !*a1))
    return SQLITE_OK;
  for (const std::string& n : *c->collect)
    if (sqlite3_stricmp(n.c_str(), a1) == 0) return SQLITE_OK;
  try {
    c->collect->push_back(a1);
  } catch (const std::bad_alloc&) {
    c->collect_failed = true;
    return SQLITE_DENY;
  }
  return SQLITE_OK;
}

/* The Database field is a file path; SQLite URIs stay off: a name that reads as one
 * ("file:...") is taken as a relative path instead. */
static std::string file_name(const std::string& name) {
  if (name.size() >= 5 && sqlite3_strnicmp(name.c_str(), "file:", 5) == 0) return "./" + name;
  return name;
}

static int sqlite_connect(VmConnection* conn, const VmConnectSettings& s, std::string& error) {
  std::string name = s.database.empty() ? s.server : s.database;
  if (name.empty()) {
    error = "No database file given.";
    return -1;
  }
  if (!qx_vm_sqlite_open(&error)) return -1;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  std::string create = s.param("Create");
  if (create == "1" || vm_trans_same_name(create, "yes")) flags |= SQLITE_OPEN_CREATE;
  struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
  };
  std::unique_ptr<sqlite3, Closer> opened;   /* closed again unless the connect ends well */
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file_name(name).c_str(), &db, flags, nullptr);
  opened.reset(db);
  if (rc != SQLITE_OK) {
    error = "Cannot open database '" + name + "': " + db_error(db);
    return -1;
  }
  sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);              /* no other files through SQL */
  std::string timeout = s.param("Timeout");
  sqlite3_busy_timeout(db, timeout.empty() ? 5000 : std::atoi(timeout.c_str()));
  auto* c = new SqliteConn;
  c->db = opened.release();
  sqlite3_create_function(db, "tsequal", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, tsequal_fn, nullptr, nullptr);
  sqlite3_set_authorizer(db, authorize, c);
  conn->handle = c;
  return 0;
}

static void sqlite_disconnect(VmConnection* conn) {
  auto* c = (SqliteConn*)conn->handle;
  if (!c) return;
  for (CachedStmt& cached : c->cache) sqlite3_finalize(cached.stmt);
  sqlite3_close_v2(c->db);
  delete c;
  conn->handle = nullptr;
}

static int exec_plain(VmConnection* conn, const char* sql, std::string& error) {
  sqlite3* db = ((SqliteConn*)conn->handle)->db;
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
    error = db_error(db);
    return -1;
  }
  return 0;
}

static int sqlite_begin(VmConnection* conn, std::string& error) { return exec_plain(conn, "BEGIN", error); }
static int sqlite_commit(VmConnection* conn, std::string& error) { return exec_plain(conn, "COMMIT", error); }

/* A failed statement may have rolled the transaction back already: that is no error. */
static int sqlite_rollback(VmConnection* conn, std::string& error) {
  if (sqlite3_get_autocommit(((SqliteConn*)conn->handle)->db)) return 0;
  return exec_plain(conn, "ROLLBACK", error);
}

/* ---- Statements ----------------------------------------------------------------- */

/* A statement closed earlier with the same text, taken out of the cache; none: NULL. */
static sqlite3_stmt* take_cached(SqliteConn* c, const std::string& sql) {
  for (size_t i = c->cache.size(); i-- > 0;) {
    if (c->cache[i].sql != sql) continue;
    sqlite3_stmt* stmt = c->cache[i].stmt;
    c->cache.erase(c->cache.begin() + (long)i);
    return stmt;
  }
  return nullptr;
}

static int sqlite_prepare(VmConnection* conn, const std::string& sql, void** out, std::string& error) {
  auto* c = (SqliteConn*)conn->handle;
  auto st = std::make_unique<SqliteStmt>();   /* made first: a statement of SQLite's is never left unowned */
  st->conn = c;
  st->sql = sql;
  if (sqlite3_stmt* cached = take_cached(c, sql)) {
    st->stmt = cached;
    *out = st.release();
    return 0;
  }
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v3(c->db, sql.c_str(), (int)sql.size() + 1, 0, &stmt, &tail) != SQLITE_OK) {
    error = db_error(c->db);
    return -1;
  }
  while (tail && (*tail == ' ' || *tail == ';' || *tail == '\n' || *tail == '\r' || *tail == '\t')) tail++;
  if (!stmt || (tail && *tail)) {
    sqlite3_finalize(stmt);
    error = stmt ? "Only one statement can be prepared at a time." : "The statement is empty.";
    return -1;
  }
  st->stmt = stmt;
  *out = st.release();
  return 0;
}

/* The type code of a declared column type, by the first rule that matches (see
 * docs/database.md); length and decimals from "(n)" and "(p,s)". */
static void map_declared(const char* decl, VmSqlColumn& col) {
  std::string t;
  for (const char* p = decl; *p; p++) t += (char)std::toupper((unsigned char)*p);
  int n1 = 0, n2 = 0;
  size_t paren = t.find('(');
  if (paren != std::string::npos && std::sscanf(t.c_str() + paren, "(%d , %d", &n1, &n2) < 1) n1 = 0;
  struct Rule { const char* word; int type; };
  static const Rule rules[] = {                 /* ORDER MATTERS: first match wins */
      {"DATETIME", VM_DBT_DATETIME}, {"TIMESTAMP", VM_DBT_TIMESTAMP}, {"DATE", VM_DBT_DATE},
      {"TIME", VM_DBT_TIME},         {"BIGINT", VM_DBT_DOUBLE},       {"INT8", VM_DBT_DOUBLE},
      {"INT", VM_DBT_LONG},          {"BOOL", VM_DBT_LONG},           {"CHAR", VM_DBT_CHAR},
      {"CLOB", VM_DBT_TEXT},         {"TEXT", VM_DBT_TEXT},           {"REAL", VM_DBT_DOUBLE},
      {"FLOA", VM_DBT_DOUBLE},       {"DOUB", VM_DBT_DOUBLE},         {"DEC", VM_DBT_DECIMAL},
      {"NUMERIC", VM_DBT_DECIMAL},   {"BLOB", VM_DBT_CHAR_NOWHERE},   /* bytes: never compared */
  };
  col.db_type = VM_DBT_TEXT;
  for (const Rule& r : rules)
    if (t.find(r.word) != std::string::npos) {
      col.db_type = r.type;
      break;
    }
  if (col.db_type == VM_DBT_CHAR || col.db_type == VM_DBT_TEXT) col.length = n1 > 0 ? n1 + 1 : 0;
  if (col.db_type == VM_DBT_CHAR && n1 <= 0) col.db_type = VM_DBT_TEXT;
  if (col.db_type == VM_DBT_DECIMAL) col.decimals = n2;
}

static int sqlite_describe(void* handle, std::vector<VmSqlColumn>& cols, std::string&) {
  auto* s = (SqliteStmt*)handle;
  int n = sqlite3_column_count(s->stmt);
  for (int i = 0; i < n; i++) {
    VmSqlColumn col;
    const char* name = sqlite3_column_name(s->stmt, i);
    const char* origin = sqlite3_column_origin_name(s->stmt, i);
    const char* table = sqlite3_column_table_name(s->stmt, i);
    const char* decl = sqlite3_column_decltype(s->stmt, i);
    col.name = name ? name : "";
    col.table = table ? table : "";
    col.computed = origin ? 0 : 1;
    if (decl) map_declared(decl, col);                 /* expression columns stay text */
    if (origin && table) {
      int notnull = 0;
      if (sqlite3_table_column_metadata(s->conn->db, sqlite3_column_database_name(s->stmt, i), table, origin,
                                        nullptr, nullptr, &notnull, nullptr, nullptr) == SQLITE_OK)
        col.nullable = notnull ? 0 : 1;
    }
    cols.push_back(col);
  }
  return 0;
}

static int sqlite_bind(void* handle, const std::vector<VmSqlParam>& params, std::string& error) {
  auto* s = (SqliteStmt*)handle;
  sqlite3_reset(s->stmt);
  sqlite3_clear_bindings(s->stmt);
  s->pending = 0;
  int i = 1;
  for (const VmSqlParam& p : params) {
    const VmSqlValue& v = p.value;
    int rc = v.kind == VmSqlValue::Integer ? sqlite3_bind_int64(s->stmt, i, v.i)
           : v.kind == VmSqlValue::Real    ? sqlite3_bind_double(s->stmt, i, v.d)
           : v.kind == VmSqlValue::Text    ? sqlite3_bind_text(s->stmt, i, v.text.c_str(), (int)v.text.size(), SQLITE_TRANSIENT)
                                           : sqlite3_bind_null(s->stmt, i);
    if (rc != SQLITE_OK) {
      error = db_error(s->conn->db);
      return -1;
    }
    i++;
  }
  return 0;
}

/* Runs the statement up to its first row (or its end) and keeps that step's answer. */
static int sqlite_execute(void* handle, std::string& error) {
  auto* s = (SqliteStmt*)handle;
  sqlite3_reset(s->stmt);
  int rc = sqlite3_step(s->stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    error = db_error(s->conn->db);
    sqlite3_reset(s->stmt);
    s->pending = 0;
    return -1;
  }
  s->pending = rc;
  s->done = false;
  s->changes = sqlite3_stmt_readonly(s->stmt) ? 0 : sqlite3_changes64(s->conn->db);
  return 0;
}

/* Steps to the next row: 0 a row, 1 the end, -1 error. */
static int next_row(SqliteStmt* s, std::string& error) {
  if (s->done) return 1;
  int rc = s->pending ? s->pending : sqlite3_step(s->stmt);
  s->pending = 0;
  if (rc == SQLITE_DONE) {
    s->done = true;
    return 1;
  }
  if (rc != SQLITE_ROW) {
    s->done = true;
    error = db_error(s->conn->db);
    return -1;
  }
  return 0;
}

static int sqlite_fetch(void* handle, std::vector<VmSqlValue>& row, std::string& error) {
  auto* s = (SqliteStmt*)handle;
  if (int rc = next_row(s, error)) return rc;
  int n = sqlite3_column_count(s->stmt);
  row.resize(n);
  for (int i = 0; i < n; i++) {
    VmSqlValue& v = row[i];
    switch (sqlite3_column_type(s->stmt, i)) {
      case SQLITE_INTEGER: v.kind = VmSqlValue::Integer; v.i = sqlite3_column_int64(s->stmt, i); break;
      case SQLITE_FLOAT: v.kind = VmSqlValue::Real; v.d = sqlite3_column_double(s->stmt, i); break;
      case SQLITE_NULL: v.kind = VmSqlValue::Null; break;
      default: {
        const unsigned char* t = sqlite3_column_text(s->stmt, i);
        v.kind = VmSqlValue::Text;
        v.text.assign((const char*)t, (size_t)sqlite3_column_bytes(s->stmt, i));
      }
    }
  }
  return 0;
}

/* The row's values go from the statement's own memory into the buffers: texts converted
 * once, numbers as the storage class holds them. Each column is taken once as a value and
 * read through the value interfaces, which cost a fraction of the column ones (those check
 * the statement and its row on every call). The connection is opened without a mutex, so
 * the value needs none held to be read. */
static int sqlite_fetch_values(void* handle, VmColumnDescriptor* const* columns, int count, std::string& error) {
  auto* s = (SqliteStmt*)handle;
  if (int rc = next_row(s, error)) return rc;
  int n = sqlite3_column_count(s->stmt);
  for (int i = 0; i < count; i++) {
    VmColumnDescriptor* d = columns[i];
    if (!d) continue;
    bool ok = true;
    sqlite3_value* v = i < n ? sqlite3_column_value(s->stmt, i) : nullptr;
    switch (v ? sqlite3_value_type(v) : SQLITE_NULL) {
      case SQLITE_INTEGER: ok = store_integer(d, sqlite3_value_int64(v), i + 1, error); break;
      case SQLITE_FLOAT: ok = store_real(d, sqlite3_value_double(v), i + 1, error); break;
      case SQLITE_NULL: store_null(d); break;
      case SQLITE_BLOB: ok = store_binary(d, (size_t)sqlite3_value_bytes(v), i + 1, error); break;
      default: {
        const char* t = (const char*)sqlite3_value_text(v);
        ok = store_text(d, t ? t : "", (size_t)sqlite3_value_bytes(v), i + 1, error);
      }
    }
    if (!ok) return -1;
  }
  return 0;
}

static int sqlite_rows(void* handle, int64_t* count, std::string&) {
  *count = ((SqliteStmt*)handle)->changes;
  return 0;
}

/* Resets the statement (it holds no lock then), drops its bindings and keeps it for the
 * next prepare of its text; the oldest kept statement goes when the cache is full. */
static void sqlite_close(void* handle) {
  auto* s = (SqliteStmt*)handle;
  SqliteConn* c = s->conn;
  if (sqlite3_column_count(s->stmt) > 0) {
    sqlite3_finalize(s->stmt);
    delete s;
    return;
  }
  sqlite3_reset(s->stmt);
  sqlite3_clear_bindings(s->stmt);
  if (c->cache.size() == STATEMENT_CACHE) {
    sqlite3_finalize(c->cache.front().stmt);
    c->cache.erase(c->cache.begin());
  }
  try {                                  /* a close never fails: without room it is not kept */
    c->cache.push_back(CachedStmt{std::move(s->sql), s->stmt});
  } catch (const std::bad_alloc&) {
    sqlite3_finalize(s->stmt);
  }
  delete s;
}

static void sqlite_cancel(VmConnection* conn) {
  if (conn->handle) sqlite3_interrupt(((SqliteConn*)conn->handle)->db);
}

static int sqlite_procedure_query(const std::string&, std::string&, std::string& error) {
  error = "SQLite has no stored procedures.";
  return -1;
}

static int sqlite_exec_procedure(VmConnection*, const std::string&, std::vector<VmSqlProcArg>&, int64_t*, std::string& error) {
  error = "SQLite has no stored procedures.";
  return -1;
}

/* The rowid of the last insert on this connection. */
static int sqlite_identity(VmConnection* conn, const std::string&, const std::string&, VmSqlValue& v, std::string&) {
  sqlite3_int64 id = sqlite3_last_insert_rowid(((SqliteConn*)conn->handle)->db);
  if (id != 0) {
    v.kind = VmSqlValue::Integer;
    v.i = id;
  }
  return 0;
}

static int sqlite_tables(VmConnection* conn, const std::string& sql, std::vector<std::string>& names, std::string& error) {
  auto* c = (SqliteConn*)conn->handle;
  sqlite3_stmt* stmt = nullptr;
  c->collect = &names;
  c->collect_failed = false;
  int rc = sqlite3_prepare_v2(c->db, sql.c_str(), -1, &stmt, nullptr);
  c->collect = nullptr;
  sqlite3_finalize(stmt);
  if (c->collect_failed) throw std::bad_alloc();
  if (rc != SQLITE_OK) {
    error = db_error(c->db);
    return -1;
  }
  return 0;
}

/* Rows of a query with text parameters, every value as text ("" for NULL). */
static int sqlite_rows(sqlite3* db, const char* sql, const std::vector<std::string>& params,
                       std::vector<std::vector<std::string>>& rows, std::string& error) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    error = db_error(db);
    return -1;
  }
  struct Finalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
  };
  std::unique_ptr<sqlite3_stmt, Finalizer> held(stmt);
  for (size_t i = 0; i < params.size(); i++) sqlite3_bind_text(stmt, (int)i + 1, params[i].c_str(), -1, SQLITE_TRANSIENT);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(stmt); i++) {
      const unsigned char* t = sqlite3_column_text(stmt, i);
      row.push_back(t ? (const char*)t : "");
    }
    rows.push_back(row);
  }
  held.reset();
  if (rc != SQLITE_DONE) {
    error = db_error(db);
    return -1;
  }
  return 0;
}

/* The primary key from the table info, else the columns of the first unique index from
 * the index list (a rowid alias is a primary key that no index lists). */
static int sqlite_keys(VmConnection* conn, const std::string& table, std::vector<std::string>& names, std::string& error) {
  sqlite3* db = ((SqliteConn*)conn->handle)->db;
  std::vector<std::vector<std::string>> rows;
  if (sqlite_rows(db, "SELECT name FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk", {table}, rows, error) != 0)
    return -1;
  if (rows.empty() &&
      sqlite_rows(db, "SELECT ii.name FROM pragma_index_info((SELECT name FROM pragma_index_list(?1) "
                      "WHERE \"unique\" = 1 ORDER BY seq DESC LIMIT 1)) ii ORDER BY ii.seqno",
                  {table}, rows, error) != 0)
    return -1;
  for (const auto& row : rows) names.push_back(row[0]);
  return 0;
}

/* Origins by SQLite's column metadata; an autoincrement column is an identity column. */
static int sqlite_origins(VmConnection* conn, void* handle, std::vector<VmSqlOrigin>& out, std::string&) {
  auto* s = (SqliteStmt*)handle;
  sqlite3* db = ((SqliteConn*)conn->handle)->db;
  for (int i = 0; i < sqlite3_column_count(s->stmt); i++) {
    VmSqlOrigin o;
    const char* table = sqlite3_column_table_name(s->stmt, i);
    const char* column = sqlite3_column_origin_name(s->stmt, i);
    if (table && column) {
      o.table = table;
      o.column = column;
      int autoinc = 0;
      if (sqlite3_table_column_metadata(db, sqlite3_column_database_name(s->stmt, i), table, column, nullptr,
                                        nullptr, nullptr, nullptr, &autoinc) == SQLITE_OK)
        o.identity = autoinc != 0;
    }
    out.push_back(o);
  }
  return 0;
}

/* Dates travel as ISO texts: '2024-03-05', '12:30:00', '2024-03-05 12:30:00'. */
static int sqlite_datetime_literal(const VmDateTime& v, std::string& out) {
  std::string iso;
  vm_trans_iso_text(v, iso);
  out = "'" + iso + "'";
  return 0;
}

const VmDriver vm_driver_sqlite = {
    "SQLite", "SQ3", '?', sqlite_info, sqlite_connect, sqlite_disconnect, sqlite_begin, sqlite_commit,
    sqlite_rollback, sqlite_prepare, sqlite_describe, sqlite_bind, sqlite_execute, sqlite_fetch, sqlite_rows,
    sqlite_close, sqlite_cancel, sqlite_procedure_query, sqlite_identity, sqlite_exec_procedure, sqlite_tables,
    sqlite_datetime_literal, sqlite_fetch_values, sqlite_keys, sqlite_origins,
    "SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND name = ?",
};
