/* driver_pg.cpp - the PostgreSQL driver of the transaction interface, through libpq:
 * connection settings passed as separate keywords (never a connection string), named
 * prepared statements with "$n" placeholders, values as texts, identity through the
 * column's sequence, functions and procedures with OUT parameters, and every session
 * held to standard strings so that a backslash never ends a literal. */
#include <dlfcn.h>
#include <libpq-fe.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "pg_copy.h"
#include "trans_internal.h"

/* The client library is loaded when the first connection is made, so that a run that
 * never uses PostgreSQL neither needs nor loads it. */
#define QX_PQ_FUNCTIONS(X) \
  X(PQcancel) \
  X(PQclear) \
  X(PQcmdTuples) \
  X(PQconnectdbParams) \
  X(PQdescribePrepared) \
  X(PQerrorMessage) \
  X(PQexec) \
  X(PQexecParams) \
  X(PQexecPrepared) \
  X(PQfinish) \
  X(PQfmod) \
  X(PQfname) \
  X(PQfreeCancel) \
  X(PQfreemem) \
  X(PQftable) \
  X(PQftablecol) \
  X(PQftype) \
  X(PQgetCancel) \
  X(PQgetCopyData) \
  X(PQgetisnull) \
  X(PQgetlength) \
  X(PQgetResult) \
  X(PQgetvalue) \
  X(PQnfields) \
  X(PQnparams) \
  X(PQntuples) \
  X(PQparameterStatus) \
  X(PQprepare) \
  X(PQresultErrorMessage) \
  X(PQresultStatus) \
  X(PQsendQueryParams) \
  X(PQsendQueryPrepared) \
  X(PQsetNoticeProcessor) \
  X(PQsetSingleRowMode) \
  X(PQstatus) \
  X(PQtransactionStatus)

static struct PqLibrary {
#define QX_PQ_MEMBER(name) decltype(&::name) name = nullptr;
  QX_PQ_FUNCTIONS(QX_PQ_MEMBER)
#undef QX_PQ_MEMBER
} pq;

/* Loads libpq once; false with the reason when it cannot be loaded. */
static bool load_pq(std::string& error) {
  static std::once_flag once;
  static std::string failure;
  std::call_once(once, [] {
    void* lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      failure = std::string("The PostgreSQL client library could not be loaded: ") + (why ? why : "libpq.so.5");
      return;
    }
    PqLibrary loaded;
#define QX_PQ_FIND(name)                                             \
    if (failure.empty() && !(loaded.name = (decltype(loaded.name))dlsym(lib, #name))) \
      failure = "The PostgreSQL client library lacks " #name ".";
    QX_PQ_FUNCTIONS(QX_PQ_FIND)
#undef QX_PQ_FIND
    if (failure.empty()) pq = loaded;
  });
  if (!failure.empty()) error = failure;
  return failure.empty();
}

/* A statement's rows come while the server sends them, so that only the rows the engine
 * keeps take memory. A query without parameters streams through COPY ... TO STDOUT: one
 * line a row, split and unescaped in place, with none of the per-row result objects of
 * libpq's single-row mode (which copies the column descriptions into every row's result).
 * Other statements take single-row mode, one result a row; a whole result stands for a
 * command. Rows the connection still had to give when another command needed it are read
 * ahead into the statement. */
struct PgStmt {
  PGconn* conn;
  std::string name;               /* server-side prepared statement */
  std::string copy_sql;           /* "COPY (query) TO STDOUT", empty when the text may not stream so */
  std::vector<std::string> values;
  std::vector<bool> nulls;
  bool described = false;         /* types and parameters below are the server's description */
  int parameters = 0;
  std::vector<Oid> types;         /* of the result columns */
  PGresult* result = nullptr;     /* the command's result, or the one holding the next rows */
  int next_row = 0;               /* of result */
  std::deque<PGresult*> ahead;    /* results read ahead, in order */
  bool streaming = false;         /* the server still sends this statement's results */
  bool copying = false;           /* the rows come as COPY lines */
  char* line = nullptr;           /* the current COPY line (libpq's memory), fields in place */
  std::deque<std::pair<char*, int>> lines;  /* COPY lines read ahead or waiting, in order */
  std::vector<const char*> field; /* the current row: values ended by a zero, NULL for null */
  std::vector<int> length;        /* their lengths in bytes */
  std::string copy_error;         /* the connection failed while the COPY lines came */
  bool lost = false;              /* rows it still had to give were dropped: no memory to keep them */
};

/* The statement whose results a connection still receives, by connection (one at most,
 * NULL none). Every connection has its entry from connect to disconnect, so that a
 * statement starts and stops receiving without an allocation that could fail between
 * sending a query and noting who receives it. */
static std::unordered_map<PGconn*, PgStmt*>& streams() {
  static std::unordered_map<PGconn*, PgStmt*> map;
  return map;
}
static PgStmt*& stream_of(PGconn* pg) { return streams().find(pg)->second; }

/* Frees a result when its scope ends (error texts are made while one is held). */
struct ResultClear {
  void operator()(PGresult* r) const { pq.PQclear(r); }
};
using PgResult = std::unique_ptr<PGresult, ResultClear>;

/* libpq's message without its trailing line break. */
static std::string pg_error(PGconn* conn) {
  std::string s = conn ? pq.PQerrorMessage(conn) : "PostgreSQL: out of memory";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

/* Frees the statement's results, its COPY lines and those read ahead. */
static void clear_results(PgStmt* st) {
  pq.PQclear(st->result);
  st->result = nullptr;
  st->next_row = 0;
  for (PGresult* r : st->ahead) pq.PQclear(r);
  st->ahead.clear();
  pq.PQfreemem(st->line);
  st->line = nullptr;
  for (auto& l : st->lines) pq.PQfreemem(l.first);
  st->lines.clear();
  st->copying = false;
  st->copy_error.clear();
  st->lost = false;
}

/* The end of a COPY, where PQgetCopyData answered status (-1 the lines ended, -2 the
 * connection failed): its closing result (kept in st->result, whether it tells the count or
 * an error) and anything after it read, so that the connection is free. */
static void finish_copy(PgStmt* st, int status) {
  if (status == -2) {
    try {
      st->copy_error = pg_error(st->conn);
    } catch (const std::bad_alloc&) {
      st->lost = true;                    /* the end still reports an error */
    }
  }
  while (PGresult* r = pq.PQgetResult(st->conn)) {
    if (!st->result) st->result = r;
    else pq.PQclear(r);
  }
  st->streaming = false;
}

/* Makes the connection free for another command: the results it still receives are read
 * into their statement's read-ahead lists (kept: with keep false, freed). Never throws:
 * when the lists find no memory, the rest is read and freed, and the statement answers an
 * error after the rows it kept instead of ending as if it had given them all. */
static void free_connection(PGconn* pg, bool keep = true) {
  PgStmt* st = stream_of(pg);
  if (!st) return;
  stream_of(pg) = nullptr;
  if (st->copying) {
    char* buf = nullptr;
    int n;
    while ((n = pq.PQgetCopyData(pg, &buf, 0)) >= 0) {
      if (keep) {
        try {
          st->lines.emplace_back(buf, n);
          buf = nullptr;
        } catch (const std::bad_alloc&) {
          keep = false;
          st->lost = true;
        }
      }
      pq.PQfreemem(buf);
      buf = nullptr;
    }
    finish_copy(st, n);
    return;
  }
  st->streaming = false;
  while (PGresult* r = pq.PQgetResult(pg)) {
    if (keep) {
      try {
        st->ahead.push_back(r);
        continue;
      } catch (const std::bad_alloc&) {
        keep = false;
        st->lost = true;
      }
    }
    pq.PQclear(r);
  }
}

static std::atomic<int> statement_counter{0};

static std::string result_error(PGresult* r, PGconn* conn) {
  const char* m = r ? pq.PQresultErrorMessage(r) : nullptr;
  if (!m || !*m) return pg_error(conn);
  std::string s = m;
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

static bool result_ok(PGresult* r) {
  ExecStatusType st = pq.PQresultStatus(r);
  return st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK;
}

/* ---- Capabilities --------------------------------------------------------------- */

static intptr_t pg_info(const VmConnectSettings&, int request) {
  switch (request) {
    case VM_INFO_BIND_ARGUMENTS: return 1;     /* ":name", sent as $n */
    case VM_INFO_BIND_UPDATES: return 1;       /* ":1", ":2", sent as $n */
    case VM_INFO_OWN_DESCRIPTORS: return 1;
    case VM_INFO_QUOTE_TIMESTAMP: return 1;
    case VM_REQ_PROCEDURES: return 1;          /* functions and procedures can be called */
    default: return 0;                         /* 194 221 232 250 290 292 295 */
  }
}

/* ---- Connection ----------------------------------------------------------------- */

static int exec_plain(PGconn* pg, const char* sql, std::string& error) {
  free_connection(pg);
  PgResult r(pq.PQexec(pg, sql));
  bool ok = result_ok(r.get());
  if (!ok) error = result_error(r.get(), pg);
  return ok ? 0 : -1;
}

/* String literals written here and by the engine are standard strings: a backslash is an
 * ordinary character, and only a doubled quote stays inside a literal. A session that reads
 * backslashes as escapes (standard_conforming_strings off, by the server's, the database's
 * or the role's setting, or by a SET of the session) would let a value ending in a
 * backslash end its literal early, so every session is held to standard strings: asked
 * for at connect, and set again before a statement whenever the session turned it off.
 * -1 when the server will not keep it. */
static int hold_standard_strings(PGconn* pg, std::string& error) {
  auto standard = [pg] {
    const char* value = pq.PQparameterStatus(pg, "standard_conforming_strings");
    return value && std::strcmp(value, "on") == 0;
  };
  if (standard()) return 0;
  if (exec_plain(pg, "SET standard_conforming_strings = on", error) != 0) return -1;
  if (standard()) return 0;
  error = "The server does not keep standard_conforming_strings on: no statement is sent.";
  return -1;
}

/* Server notices (NOTICE, WARNING) are not errors; libpq would print them. */
static void ignore_notice(void*, const char*) {}

/* ServerName is "host", "host:port" or a socket directory ("/path"); DBParm may add
 * Port, SSLMode, ConnectTimeout, ApplicationName and Schema (the search path). */
static int pg_connect(VmConnection* conn, const VmConnectSettings& s, std::string& error) {
  if (!load_pq(error)) return -1;
  std::string host = s.server, port = s.param("Port");
  size_t colon = host.rfind(':');
  if (!host.empty() && host[0] != '/' && colon != std::string::npos) {
    port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  std::string user = s.log_id.empty() ? s.user_id : s.log_id;
  std::string sslmode = s.param("SSLMode"), timeout = s.param("ConnectTimeout"), app = s.param("ApplicationName");
  std::vector<const char*> keys, values;
  std::deque<std::string> texts;                /* stable storage for the values */
  auto add = [&](const char* k, const std::string& v) {
    if (v.empty()) return;
    texts.push_back(v);
    keys.push_back(k);
    values.push_back(texts.back().c_str());
  };
  add("host", host);
  add("port", port);
  add("dbname", s.database);
  add("user", user);
  add("password", s.password);
  add("sslmode", sslmode);
  add("connect_timeout", timeout.empty() ? std::string("10") : timeout);
  add("application_name", app);
  std::string schema = s.param("Schema");
  std::string options = "-c standard_conforming_strings=on";
  if (!schema.empty()) {
    for (char c : schema)
      if (!std::isalnum((unsigned char)c) && c != '_') {
        error = "Schema must be a plain name.";
        return -1;
      }
    options += " -c search_path=" + schema;
  }
  add("options", options);
  add("client_encoding", "UTF8");
  keys.push_back(nullptr);
  values.push_back(nullptr);
  /* the session and its stream entry go again unless the connect ends well */
  struct Session {
    PGconn* pg = nullptr;
    bool noted = false;
    ~Session() {
      if (noted) streams().erase(pg);
      pq.PQfinish(pg);
    }
  } session;
  session.pg = pq.PQconnectdbParams(keys.data(), values.data(), 0);  /* 0: dbname is never a connection string */
  PGconn* pg = session.pg;
  if (!pg || pq.PQstatus(pg) != CONNECTION_OK) {
    error = pg_error(pg);
    return -1;
  }
  pq.PQsetNoticeProcessor(pg, ignore_notice, nullptr);
  streams()[pg] = nullptr;
  session.noted = true;
  if (hold_standard_strings(pg, error) != 0) return -1;
  conn->handle = pg;
  session.pg = nullptr;
  session.noted = false;
  return 0;
}

static void pg_disconnect(VmConnection* conn) {
  auto* pg = (PGconn*)conn->handle;
  if (auto it = streams().find(pg); it != streams().end()) {
    if (it->second) it->second->streaming = false;
    streams().erase(it);
  }
  pq.PQfinish(pg);
  conn->handle = nullptr;
}

static int pg_begin(VmConnection* conn, std::string& error) { return exec_plain((PGconn*)conn->handle, "BEGIN", error); }
static int pg_commit(VmConnection* conn, std::string& error) { return exec_plain((PGconn*)conn->handle, "COMMIT", error); }
static int pg_rollback(VmConnection* conn, std::string& error) { return exec_plain((PGconn*)conn->handle, "ROLLBACK", error); }

/* ---- Statements ----------------------------------------------------------------- */

/* The statement as "COPY (query) TO STDOUT" when it is one query that plainly answers rows:
 * it begins with SELECT, WITH, VALUES or TABLE and holds no ';' before its end (one the
 * server has already prepared alone, so its parentheses, quotes and comments are closed).
 * The query stands on lines of its own, so that a closing "--" comment ends before the
 * parenthesis. Empty for any other text, which streams in single-row mode. */
static bool is_word_char(char c) { return std::isalnum((unsigned char)c) || c == '_'; }

static std::string copy_form(const std::string& sql) {
  size_t begin = 0, end = sql.size();
  while (begin < end && std::isspace((unsigned char)sql[begin])) begin++;
  while (end > begin && (std::isspace((unsigned char)sql[end - 1]) || sql[end - 1] == ';')) end--;
  size_t word = begin;
  while (word < end && std::isalpha((unsigned char)sql[word])) word++;
  if (word == end || !(std::isspace((unsigned char)sql[word]) || sql[word] == '(' || sql[word] == '*'))
    return std::string();
  std::string first = sql.substr(begin, word - begin);
  if (!vm_trans_same_name(first, "select") && !vm_trans_same_name(first, "with") &&
      !vm_trans_same_name(first, "values") && !vm_trans_same_name(first, "table"))
    return std::string();
  if (std::memchr(sql.data() + begin, ';', end - begin)) return std::string();
  /* SELECT ... INTO makes a table and answers no rows, which COPY refuses; inside a
   * transaction the refusal would abort it, so any word "into" keeps the plain form. */
  for (size_t at = begin; at + 4 <= end; at++)
    if (vm_trans_same_name(sql.substr(at, 4), "into") && (at == begin || !is_word_char(sql[at - 1])) &&
        (at + 4 == end || !is_word_char(sql[at + 4])))
      return std::string();
  return "COPY (\n" + sql.substr(begin, end - begin) + "\n) TO STDOUT";
}

static int pg_prepare(VmConnection* conn, const std::string& sql, void** out, std::string& error) {
  PGconn* pg = (PGconn*)conn->handle;
  if (hold_standard_strings(pg, error) != 0) return -1;
  auto st = std::make_unique<PgStmt>();
  st->conn = pg;
  st->name = "qx_s" + std::to_string(++statement_counter);
  st->copy_sql = copy_form(sql);          /* before the server's statement, which nothing takes back */
  free_connection(pg);
  PgResult r(pq.PQprepare(pg, st->name.c_str(), sql.c_str(), 0, nullptr));
  if (!result_ok(r.get())) {
    error = result_error(r.get(), pg);
    return -1;
  }
  *out = st.release();
  return 0;
}

/* Type codes by type OID (pg_type), length and decimals from the type modifier. */
static void map_type(Oid oid, int mod, VmSqlColumn& col) {
  struct Rule { Oid oid; int type; };
  static const Rule rules[] = {
      {16, VM_DBT_LONG},      /* bool */
      {20, VM_DBT_DOUBLE},    /* int8 */
      {21, VM_DBT_LONG},      /* int2 */
      {23, VM_DBT_LONG},      /* int4 */
      {26, VM_DBT_ULONG},     /* oid */
      {700, VM_DBT_REAL},     /* float4 */
      {701, VM_DBT_DOUBLE},   /* float8 */
      {1700, VM_DBT_DECIMAL}, /* numeric */
      {1042, VM_DBT_CHAR},    /* bpchar */
      {1043, VM_DBT_CHAR},    /* varchar */
      {1082, VM_DBT_DATE},    /* date */
      {1083, VM_DBT_TIME},    /* time */
      {1114, VM_DBT_DATETIME},/* timestamp */
      {1184, VM_DBT_DATETIME},/* timestamptz */
      /* types without "=" (and arrays of them), and bytea, whose bytes arrive as their
         size: text that an update never compares */
      {17, VM_DBT_CHAR_NOWHERE},   /* bytea */
      {114, VM_DBT_CHAR_NOWHERE},  /* json */
      {199, VM_DBT_CHAR_NOWHERE},  /* json[] */
      {142, VM_DBT_CHAR_NOWHERE},  /* xml */
      {143, VM_DBT_CHAR_NOWHERE},  /* xml[] */
      {600, VM_DBT_CHAR_NOWHERE},  /* point */
      {1017, VM_DBT_CHAR_NOWHERE}, /* point[] */
      {604, VM_DBT_CHAR_NOWHERE},  /* polygon */
      {1027, VM_DBT_CHAR_NOWHERE}, /* polygon[] */
      {1790, VM_DBT_CHAR_NOWHERE}, /* refcursor */
      {2201, VM_DBT_CHAR_NOWHERE}, /* refcursor[] */
      {2970, VM_DBT_CHAR_NOWHERE}, /* txid_snapshot */
      {2949, VM_DBT_CHAR_NOWHERE}, /* txid_snapshot[] */
      {3642, VM_DBT_CHAR_NOWHERE}, /* gtsvector */
      {3644, VM_DBT_CHAR_NOWHERE}, /* gtsvector[] */
      {4072, VM_DBT_CHAR_NOWHERE}, /* jsonpath */
      {4073, VM_DBT_CHAR_NOWHERE}, /* jsonpath[] */
      {5038, VM_DBT_CHAR_NOWHERE}, /* pg_snapshot */
      {5039, VM_DBT_CHAR_NOWHERE}, /* pg_snapshot[] */
  };
  col.db_type = VM_DBT_TEXT;
  for (const Rule& r : rules)
    if (r.oid == oid) col.db_type = r.type;
  if (col.db_type == VM_DBT_CHAR) {
    if (mod > 4) col.length = mod - 4 + 1;
    else col.db_type = VM_DBT_TEXT;
  }
  if (col.db_type == VM_DBT_DECIMAL && mod > 4) col.decimals = (mod - 4) & 0xffff;
}

/* The server's description of the prepared statement: its result columns (into cols when
 * given) and, kept in the statement, their types and the number of its parameters. */
static int describe(PgStmt* st, std::vector<VmSqlColumn>* cols, std::string& error) {
  free_connection(st->conn);
  PgResult held(pq.PQdescribePrepared(st->conn, st->name.c_str()));
  PGresult* r = held.get();
  if (!result_ok(r)) {
    error = result_error(r, st->conn);
    return -1;
  }
  int n = pq.PQnfields(r);
  st->types.assign((size_t)n, 0);
  for (int i = 0; i < n; i++) {
    st->types[i] = pq.PQftype(r, i);
    if (!cols) continue;
    VmSqlColumn col;
    col.name = pq.PQfname(r, i);
    col.computed = pq.PQftable(r, i) == InvalidOid ? 1 : 0;
    map_type(st->types[i], pq.PQfmod(r, i), col);
    cols->push_back(col);
  }
  st->parameters = pq.PQnparams(r);
  st->described = true;
  return 0;
}

static int pg_describe(void* handle, std::vector<VmSqlColumn>& cols, std::string& error) {
  return describe((PgStmt*)handle, &cols, error);
}

static std::string param_text(const VmSqlValue& v) {
  char buf[40];
  if (v.kind == VmSqlValue::Integer) std::snprintf(buf, sizeof buf, "%lld", (long long)v.i);
  else if (v.kind == VmSqlValue::Real) std::snprintf(buf, sizeof buf, "%.17g", v.d);
  else return v.text;
  return buf;
}

/* The values are made apart and then taken whole: never more texts than null marks. */
static int pg_bind(void* handle, const std::vector<VmSqlParam>& params, std::string&) {
  auto* st = (PgStmt*)handle;
  std::vector<std::string> values;
  std::vector<bool> nulls;
  values.reserve(params.size());
  nulls.reserve(params.size());
  for (const VmSqlParam& p : params) {
    values.push_back(param_text(p.value));
    nulls.push_back(p.value.kind == VmSqlValue::Null);
  }
  st->values.swap(values);
  st->nulls.swap(nulls);
  return 0;
}

/* Splits a COPY line into the current row (pg_copy.h): false when the line has another
 * number of fields than the statement. */
static bool split_line(PgStmt* st, char* line, int size) {
  size_t columns = st->types.size();
  st->field.resize(columns);
  st->length.resize(columns);
  return vm_pg_split_copy_line(line, size, columns, st->field.data(), st->length.data());
}

/* After the COPY's end: 1 it ended well, -1 with the error of the server or connection. */
static int copy_end(PgStmt* st, std::string& error) {
  if (!st->lost && st->copy_error.empty() && (!st->result || result_ok(st->result))) return 1;
  if (st->lost) error = "PostgreSQL: out of memory: the statement's remaining rows were dropped.";
  else error = st->copy_error.empty() ? result_error(st->result, st->conn) : st->copy_error;
  clear_results(st);
  return -1;
}

/* The next COPY line of the statement into the current row: 0 a row, 1 the rows ended,
 * -1 the server reported an error (or sent a line that does not fit the columns). */
static int next_line(PgStmt* st, std::string& error) {
  pq.PQfreemem(st->line);
  st->line = nullptr;
  int size = -1;
  if (!st->lines.empty()) {
    st->line = st->lines.front().first;
    size = st->lines.front().second;
    st->lines.pop_front();
  } else if (st->streaming) {
    size = pq.PQgetCopyData(st->conn, &st->line, 0);
    if (size < 0) {
      stream_of(st->conn) = nullptr;
      finish_copy(st, size);
    }
  }
  if (size < 0) return copy_end(st, error);
  if (!split_line(st, st->line, size)) {
    error = "PostgreSQL sent a row of another number of columns than the statement's.";
    if (st->streaming) free_connection(st->conn, false);
    clear_results(st);
    return -1;
  }
  return 0;
}

/* Starts the statement through COPY and reads its first line, so that an error in the
 * first row comes from the execute as it does in single-row mode. 1 when the server
 * refused the COPY outside a transaction, where nothing was changed by it: the caller
 * then runs the statement the other way. */
static int execute_copy(PgStmt* st, std::string& error) {
  if (!pq.PQsendQueryParams(st->conn, st->copy_sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0)) {
    error = pg_error(st->conn);
    return -1;
  }
  PgResult r(pq.PQgetResult(st->conn));
  if (pq.PQresultStatus(r.get()) != PGRES_COPY_OUT) {
    while (PGresult* rest = pq.PQgetResult(st->conn)) pq.PQclear(rest);
    if (pq.PQtransactionStatus(st->conn) == PQTRANS_IDLE) {
      st->copy_sql.clear();                          /* not again for this statement */
      return 1;
    }
    error = result_error(r.get(), st->conn);
    return -1;
  }
  r.reset();
  st->copying = true;
  st->streaming = true;
  stream_of(st->conn) = st;
  char* first = nullptr;
  int size = pq.PQgetCopyData(st->conn, &first, 0);
  if (size >= 0) {
    try {
      st->lines.emplace_back(first, size);           /* the first fetch's */
    } catch (const std::bad_alloc&) {
      pq.PQfreemem(first);
      throw;                                         /* the caller closes the statement */
    }
    return 0;
  }
  stream_of(st->conn) = nullptr;
  finish_copy(st, size);
  return copy_end(st, error) < 0 ? -1 : 0;
}

/* The column types of the statement's current result. */
static void result_types(PgStmt* st) {
  int n = pq.PQnfields(st->result);
  st->types.resize((size_t)n);
  for (int i = 0; i < n; i++) st->types[i] = pq.PQftype(st->result, i);
}

/* Sends the statement and takes its first row: through COPY when it is a query without
 * parameters, else in single-row mode (a command's or an empty query's whole result). */
static int pg_execute(void* handle, std::string& error) {
  auto* st = (PgStmt*)handle;
  if (st->streaming) free_connection(st->conn, false);  /* its earlier rows are not wanted */
  free_connection(st->conn);
  clear_results(st);
  if (st->values.empty() && !st->copy_sql.empty()) {
    if (!st->described && describe(st, nullptr, error) != 0) return -1;
    if (st->parameters == 0 && !st->types.empty()) {
      int rc = execute_copy(st, error);
      if (rc <= 0) return rc;
    }
  }
  std::vector<const char*> vals;
  for (size_t i = 0; i < st->values.size(); i++) vals.push_back(st->nulls[i] ? nullptr : st->values[i].c_str());
  if (!pq.PQsendQueryPrepared(st->conn, st->name.c_str(), (int)vals.size(), vals.data(), nullptr, nullptr, 0)) {
    error = pg_error(st->conn);
    return -1;
  }
  pq.PQsetSingleRowMode(st->conn);                   /* refused: the whole result comes at once */
  PGresult* r = pq.PQgetResult(st->conn);
  if (pq.PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
    st->result = r;
    st->streaming = true;
    stream_of(st->conn) = st;
    result_types(st);
    return 0;
  }
  while (PGresult* rest = pq.PQgetResult(st->conn)) pq.PQclear(rest);
  st->result = r;                                    /* held: freed with the statement's results */
  if (!result_ok(r)) {
    error = result_error(r, st->conn);
    clear_results(st);
    return -1;
  }
  result_types(st);
  return 0;
}

/* Moves to the statement's next row and makes it the current row: 0 there is one, 1 the
 * rows ended, -1 the server reported an error while sending them. */
static int next_row(PgStmt* st, std::string& error) {
  if (st->copying) return next_line(st, error);
  while (!st->result || st->next_row >= pq.PQntuples(st->result)) {
    PGresult* r = nullptr;
    if (!st->ahead.empty()) {
      r = st->ahead.front();
      st->ahead.pop_front();
    } else if (st->streaming && !(r = pq.PQgetResult(st->conn))) {
      st->streaming = false;
      stream_of(st->conn) = nullptr;
    }
    if (!r) {
      if (!st->lost) return 1;
      error = "PostgreSQL: out of memory: the statement's remaining rows were dropped.";
      clear_results(st);
      return -1;
    }
    ExecStatusType status = pq.PQresultStatus(r);
    if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK) {
      PgResult failed(r);
      if (st->streaming) free_connection(st->conn, false);
      error = result_error(r, st->conn);
      clear_results(st);
      return -1;
    }
    pq.PQclear(st->result);                          /* the row before is stored already */
    st->result = r;
    st->next_row = 0;
    result_types(st);
  }
  PGresult* r = st->result;
  int row = st->next_row++;
  size_t n = st->types.size();
  st->field.resize(n);
  st->length.resize(n);
  for (size_t i = 0; i < n; i++) {
    bool null = pq.PQgetisnull(r, row, (int)i);
    st->field[i] = null ? nullptr : pq.PQgetvalue(r, row, (int)i);
    st->length[i] = null ? 0 : pq.PQgetlength(r, row, (int)i);
  }
  return 0;
}

/* One value of a text-format result: bool as 1 or 0, the rest as text. */
static VmSqlValue cell(PGresult* r, int row, int col) {
  VmSqlValue v;
  if (pq.PQgetisnull(r, row, col)) return v;
  const char* t = pq.PQgetvalue(r, row, col);
  if (pq.PQftype(r, col) == 16) {
    v.kind = VmSqlValue::Integer;
    v.i = t[0] == 't';
    return v;
  }
  v.kind = VmSqlValue::Text;
  v.text = t;
  return v;
}

static int pg_fetch(void* handle, std::vector<VmSqlValue>& row, std::string& error) {
  auto* st = (PgStmt*)handle;
  if (int rc = next_row(st, error)) return rc;
  size_t n = st->types.size();
  row.resize(n);
  for (size_t i = 0; i < n; i++) {
    VmSqlValue& v = row[i];
    v = VmSqlValue();
    if (!st->field[i]) continue;
    if (st->types[i] == 16) {
      v.kind = VmSqlValue::Integer;
      v.i = st->field[i][0] == 't';
    } else {
      v.kind = VmSqlValue::Text;
      v.text.assign(st->field[i], (size_t)st->length[i]);
    }
  }
  return 0;
}

/* The size in bytes of a bytea value's text: "\x" and two hexadecimal digits a byte, or
 * the escape form, where "\\" and "\ooo" (three octal digits) stand for one byte each. */
static size_t bytea_size(const char* t, size_t length) {
  if (length >= 2 && t[0] == '\\' && t[1] == 'x') return (length - 2) / 2;
  size_t bytes = 0;
  for (size_t i = 0; i < length; bytes++) i += t[i] == '\\' ? (i + 1 < length && t[i + 1] == '\\' ? 2 : 4) : 1;
  return bytes;
}

/* Whether a descriptor keeps a binary number (a double, an integer or a float). */
static bool binary_number(const VmColumnDescriptor* d) {
  switch (d->db_type) {
    case VM_DBT_CHAR: case VM_DBT_TEXT: case VM_DBT_CHAR_NOWHERE: case VM_DBT_TIMESTAMP:
    case VM_DBT_DECIMAL: case VM_DBT_DATE: case VM_DBT_TIME: case VM_DBT_DATETIME:
      return false;
    default:
      return true;
  }
}

/* The row's values go from the received row into the buffers: texts converted once,
 * numbers read by vm_trans_read_number, booleans as 1 or 0. */
static int pg_fetch_values(void* handle, VmColumnDescriptor* const* columns, int count, std::string& error) {
  auto* st = (PgStmt*)handle;
  if (int rc = next_row(st, error)) return rc;
  int n = (int)st->types.size();
  for (int i = 0; i < count; i++) {
    VmColumnDescriptor* d = columns[i];
    if (!d) continue;
    const char* t = i < n ? st->field[i] : nullptr;
    if (!t) {
      store_null(d);
      continue;
    }
    size_t length = (size_t)st->length[i];
    Oid type = st->types[i];
    double x;
    bool ok = type == 16   ? store_integer(d, t[0] == 't', i + 1, error)
              : type == 17 ? store_binary(d, bytea_size(t, length), i + 1, error)
              : binary_number(d) && vm_trans_read_number(t, length, &x) ? store_real(d, x, i + 1, error)
                                                                    : store_text(d, t, length, i + 1, error);
    if (!ok) return -1;
  }
  return 0;
}

static int pg_rows(void* handle, int64_t* count, std::string&) {
  auto* st = (PgStmt*)handle;
  const char* t = st->result ? pq.PQcmdTuples(st->result) : "";
  *count = *t ? std::atoll(t) : 0;
  return 0;
}

/* Frees the result and the server's statement (a failed DEALLOCATE inside an aborted
 * transaction leaves it to the end of the session). */
static void pg_close(void* handle) {
  auto* st = (PgStmt*)handle;
  if (st->streaming) free_connection(st->conn, false);
  clear_results(st);
  free_connection(st->conn);
  char sql[64];                                      /* a close never allocates: it never fails */
  std::snprintf(sql, sizeof sql, "DEALLOCATE %s", st->name.c_str());
  pq.PQclear(pq.PQexec(st->conn, sql));
  delete st;
}

static void pg_cancel_statement(VmConnection* conn) {
  PGcancel* c = pq.PQgetCancel((PGconn*)conn->handle);
  if (!c) return;
  char buf[256];
  pq.PQcancel(c, buf, sizeof buf);
  pq.PQfreeCancel(c);
}

/* ---- Procedures ----------------------------------------------------------------- */

/* A procedure name: identifiers, '.' between them, double-quoted parts allowed. */
static bool valid_name(const std::string& name) {
  if (name.empty()) return false;
  for (size_t i = 0; i < name.size(); i++) {
    char c = name[i];
    if (c == '"') {
      size_t j = name.find('"', i + 1);
      if (j == std::string::npos) return false;
      i = j;
    } else if (!(std::isalnum((unsigned char)c) || c == '_' || c == '$' || c == '.' || (unsigned char)c >= 0x80)) {
      return false;
    }
  }
  return true;
}

/* "exec name args", "execute name(args)" or "call name args" -> SELECT * FROM name(args). */
static int pg_procedure_query(const std::string& call, std::string& sql, std::string& error) {
  size_t i = 0;
  while (i < call.size() && call[i] == ' ') i++;
  size_t w = i;
  while (i < call.size() && std::isalpha((unsigned char)call[i])) i++;
  std::string word = call.substr(w, i - w);
  if (!vm_trans_same_name(word, "exec") && !vm_trans_same_name(word, "execute") && !vm_trans_same_name(word, "call")) i = w;
  while (i < call.size() && call[i] == ' ') i++;
  size_t n = i;
  while (i < call.size() && call[i] != ' ' && call[i] != '(') {
    if (call[i] == '"') i = std::min(call.find('"', i + 1), call.size() - 1);
    i++;
  }
  std::string name = call.substr(n, i - n);
  if (!valid_name(name)) {
    error = "Not a procedure call: " + call;
    return -1;
  }
  std::string rest = call.substr(i);
  while (!rest.empty() && rest.front() == ' ') rest.erase(0, 1);
  while (!rest.empty() && (rest.back() == ' ' || rest.back() == ';')) rest.pop_back();
  if (rest.empty() || rest.front() != '(') rest = "(" + rest + ")";
  sql = "SELECT * FROM " + name + rest;
  return 0;
}

static PGresult* run(PGconn* pg, const std::string& sql, const std::vector<const char*>& vals) {
  free_connection(pg);
  return pq.PQexecParams(pg, sql.c_str(), (int)vals.size(), nullptr, vals.data(), nullptr, nullptr, 0);
}

/* A procedure is CALLed with every argument (NULL for OUT); a function is selected from
 * with its IN and INOUT arguments. Result columns fill the outputs in order; a
 * function without outputs that answers one integer gives the row count. */
static int pg_exec_procedure(VmConnection* conn, const std::string& name, std::vector<VmSqlProcArg>& args,
                             int64_t* rows, std::string& error) {
  PGconn* pg = (PGconn*)conn->handle;
  if (!valid_name(name)) {
    error = "Not a procedure name: " + name;
    return -1;
  }
  PgResult kind(run(pg, "SELECT prokind FROM pg_proc WHERE oid = to_regproc($1)", {name.c_str()}));
  PGresult* r = kind.get();
  if (!result_ok(r) || pq.PQntuples(r) != 1) {
    error = result_ok(r) ? "Procedure " + name + " not found (or its name is overloaded)." : result_error(r, pg);
    return -1;
  }
  bool procedure = pq.PQgetvalue(r, 0, 0)[0] == 'p';
  kind.reset();
  std::vector<std::string> texts;
  std::vector<const char*> vals;
  texts.reserve(args.size());
  std::string list;
  for (const VmSqlProcArg& a : args) {
    bool in = !a.output || a.value.kind != VmSqlValue::Null;      /* INOUT carries its value */
    if (a.output && !procedure && a.value.kind == VmSqlValue::Null) continue;  /* function OUT: not passed */
    if (!list.empty()) list += ", ";
    if (!in || a.value.kind == VmSqlValue::Null) {
      list += "NULL";
      continue;
    }
    texts.push_back(param_text(a.value));
    vals.push_back(texts.back().c_str());
    list += "$" + std::to_string(vals.size());
  }
  std::string sql = procedure ? "CALL " + name + "(" + list + ")" : "SELECT * FROM " + name + "(" + list + ")";
  PgResult answer(run(pg, sql, vals));
  r = answer.get();
  if (!result_ok(r)) {
    error = result_error(r, pg);
    return -1;
  }
  int cols = pq.PQnfields(r), k = 0, outputs = 0;
  bool has_row = pq.PQntuples(r) > 0;
  for (VmSqlProcArg& a : args)
    if (a.output) {
      outputs++;
      if (has_row && k < cols) a.result = cell(r, 0, k++);
    }
  *rows = 1;
  if (outputs == 0 && cols == 1 && has_row && !pq.PQgetisnull(r, 0, 0)) {
    Oid t = pq.PQftype(r, 0);
    if (t == 20 || t == 21 || t == 23) *rows = std::atoll(pq.PQgetvalue(r, 0, 0));
  }
  return 0;
}

/* The value the column's sequence gave last in this session (serial and identity). */
static int pg_identity(VmConnection* conn, const std::string& table, const std::string& column, VmSqlValue& v,
                       std::string& error) {
  PGconn* pg = (PGconn*)conn->handle;
  PgResult held(run(pg, "SELECT currval(pg_get_serial_sequence($1, $2))", {table.c_str(), column.c_str()}));
  PGresult* r = held.get();
  if (!result_ok(r)) {
    error = result_error(r, pg);
    return -1;
  }
  if (pq.PQntuples(r) == 1) v = cell(r, 0, 0);
  return 0;
}

/* Tables of the result columns of a statement, by the server's description. */
static int pg_tables(VmConnection* conn, const std::string& sql, std::vector<std::string>& names, std::string& error) {
  PGconn* pg = (PGconn*)conn->handle;
  if (hold_standard_strings(pg, error) != 0) return -1;
  std::string name = "qx_t" + std::to_string(++statement_counter);
  std::string deallocate = "DEALLOCATE " + name;
  std::vector<Oid> oids;
  free_connection(pg);
  PgResult prepared(pq.PQprepare(pg, name.c_str(), sql.c_str(), 0, nullptr));
  if (!result_ok(prepared.get())) {
    error = result_error(prepared.get(), pg);
    return -1;
  }
  prepared.reset();
  {
    PgResult r(pq.PQdescribePrepared(pg, name.c_str()));
    try {
      for (int i = 0; result_ok(r.get()) && i < pq.PQnfields(r.get()); i++)
        if (Oid t = pq.PQftable(r.get(), i); t != InvalidOid && std::find(oids.begin(), oids.end(), t) == oids.end())
          oids.push_back(t);
    } catch (const std::bad_alloc&) {
      pq.PQclear(pq.PQexec(pg, deallocate.c_str()));
      throw;
    }
  }
  pq.PQclear(pq.PQexec(pg, deallocate.c_str()));
  for (Oid oid : oids) {
    std::string text = std::to_string(oid);
    PgResult r(run(pg, "SELECT relname FROM pg_class WHERE oid = $1::oid", {text.c_str()}));
    if (result_ok(r.get()) && pq.PQntuples(r.get()) == 1) names.push_back(pq.PQgetvalue(r.get(), 0, 0));
  }
  return 0;
}

/* The primary key, else the first unique index, from pg_index in key order. */
static int pg_keys(VmConnection* conn, const std::string& table, std::vector<std::string>& names, std::string& error) {
  PGconn* pg = (PGconn*)conn->handle;
  PGresult* r = run(pg,
                    "SELECT a.attname FROM pg_catalog.pg_index i "
                    "JOIN pg_catalog.pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = ANY (i.indkey) "
                    "WHERE i.indexrelid = (SELECT x.indexrelid FROM pg_catalog.pg_index x "
                    "WHERE x.indrelid = to_regclass(quote_ident($1)) AND x.indisunique "
                    "ORDER BY x.indisprimary DESC, x.indexrelid LIMIT 1) "
                    "ORDER BY array_position(i.indkey::int2[], a.attnum)",
                    {table.c_str()});
  PgResult held(r);
  bool ok = result_ok(r);
  if (!ok) error = result_error(r, pg);
  for (int i = 0; ok && i < pq.PQntuples(r); i++) names.push_back(pq.PQgetvalue(r, i, 0));
  return ok ? 0 : -1;
}

/* Origins from the server's description (table OID and column number), named through
 * pg_class and pg_attribute; identity and serial columns are identity columns. */
static int pg_origins(VmConnection* conn, void* handle, std::vector<VmSqlOrigin>& out, std::string& error) {
  PGconn* pg = (PGconn*)conn->handle;
  auto* st = (PgStmt*)handle;
  PgResult described(pq.PQdescribePrepared(st->conn, st->name.c_str()));
  PGresult* d = described.get();
  if (!result_ok(d)) {
    error = result_error(d, pg);
    return -1;
  }
  for (int i = 0; i < pq.PQnfields(d); i++) {
    VmSqlOrigin o;
    if (pq.PQftable(d, i) != InvalidOid) {
      std::string oid = std::to_string(pq.PQftable(d, i)), num = std::to_string(pq.PQftablecol(d, i));
      PgResult held(run(pg,
                        "SELECT c.relname, a.attname, a.attidentity <> '' OR "
                        "COALESCE(pg_catalog.pg_get_expr(f.adbin, f.adrelid) LIKE 'nextval(%', false) "
                        "FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
                        "LEFT JOIN pg_catalog.pg_attrdef f ON f.adrelid = a.attrelid AND f.adnum = a.attnum "
                        "WHERE a.attrelid = $1::oid AND a.attnum = $2::int2",
                        {oid.c_str(), num.c_str()}));
      PGresult* r = held.get();
      if (result_ok(r) && pq.PQntuples(r) == 1) {
        o.table = pq.PQgetvalue(r, 0, 0);
        o.column = pq.PQgetvalue(r, 0, 1);
        o.identity = pq.PQgetvalue(r, 0, 2)[0] == 't';
      }
    }
    out.push_back(o);
  }
  return 0;
}

static int pg_datetime_literal(const VmDateTime& v, std::string& out) {
  std::string iso;
  vm_trans_iso_text(v, iso);
  const char* kind = v.year == VM_NO_DATE ? "TIME" : v.hour == VM_NO_TIME ? "DATE" : "TIMESTAMP";
  out = std::string(kind) + " '" + iso + "'";
  return 0;
}

const VmDriver vm_driver_pg = {
    "PostgreSQL", "PG", '$', pg_info, pg_connect, pg_disconnect, pg_begin, pg_commit, pg_rollback, pg_prepare,
    pg_describe, pg_bind, pg_execute, pg_fetch, pg_rows, pg_close, pg_cancel_statement, pg_procedure_query, pg_identity,
    pg_exec_procedure, pg_tables, pg_datetime_literal, pg_fetch_values, pg_keys, pg_origins,
    "SELECT 1 FROM pg_catalog.pg_class WHERE relname = ? AND pg_catalog.pg_table_is_visible(oid)",
};
