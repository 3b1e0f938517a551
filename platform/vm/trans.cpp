/* trans.cpp - the database transaction interface of the virtual machine: transaction
 * records (create, connect, clone, disconnect, free), their status and error texts, the
 * implicit-transaction model, capability requests and the dispatch function. Drivers and
 * what they share: trans_drivers.cpp; statements, binding and fetching: trans_statement.cpp;
 * identity, procedures and tables: trans_procedures.cpp; SQL text services:
 * trans_sql_text.cpp. */
#include <algorithm>
#include <cstdlib>
#include <memory>

#include "trans_record.h"

/* ---- Status and errors ---------------------------------------------------------- */

int succeed(VmTransaction* trans) {
  trans->status = 0;
  trans->error_text[0] = 0;
  trans->native_code = 0;
  return 0;
}

/* Stores an error: status -1 and the text, cut to 255 characters. */
int fail(VmTransaction* trans, const std::string& text) {
  trans->status = -1;
  trans->native_code = -1;
  copy_utf16(trans->error_text, ERROR_TEXT_MAX + 1, vm_trans_utf16(text));
  return -1;
}

int fail_out_of_memory(VmTransaction* trans) {
  trans->status = -1;
  trans->native_code = -1;
  const char* parts[2] = {"Out of memory.", ""};
  if (trans->connection && trans->connection->driver) parts[0] = trans->connection->driver->name, parts[1] = ": out of memory";
  int n = 0;
  for (const char* part : parts)
    for (const char* c = part; *c && n < ERROR_TEXT_MAX; c++) trans->error_text[n++] = (WCHAR)(unsigned char)*c;
  trans->error_text[n] = 0;
  return -1;
}

/* Removes every occurrence of secret from text (error texts of a connect). */
static std::string scrub(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  size_t at;
  while ((at = text.find(secret)) != std::string::npos) text.replace(at, secret.size(), "***");
  return text;
}

bool live(VmTransaction* trans) {
  if (!trans) return false;
  if (trans->connection) return true;
  fail(trans, "Not connected to a database.");
  return false;
}

VmConnectSettings* settings_of(VmTransaction* trans) { return (VmConnectSettings*)trans->settings; }

/* Overwrites a secret before its memory goes back. */
static void wipe(std::string& secret) {
  std::fill(secret.begin(), secret.end(), '\0');
  secret.clear();
}

/* ---- Records ------------------------------------------------------------------- */

void drop_descriptors(VmTransaction* trans) {
  drop_catalog(trans);
  if (trans->descriptors) vm_list_destroy_all(trans->descriptors);
  trans->descriptors = nullptr;
}

void drop_statement(VmTransaction* trans) {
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
    /* uncommitted work is never kept silently; a rollback whose error text found no memory
       has run all the same, and the disconnect below ends the session either way */
    try {
      conn->driver->rollback(conn, ignored);
    } catch (const std::bad_alloc&) {
    }
  }
  conn->driver->disconnect(conn);
  delete conn;
}

static void dispatch_request(VmTransaction* trans);
static void run_request(VmTransaction* trans);

/* A new record on heap (its own heap when NULL): status 0 and the driver's settings, or
 * status -1 when the DBMS is unknown. */
int vm_trans_create(VM_HEAP heap, const WCHAR* dbms, const WCHAR* server, const WCHAR* log_id,
                    const WCHAR* log_pass, const WCHAR* dbparm, int, VmTransaction** out) {
  if (!out) return -1;
  *out = nullptr;
  /* the settings are made before the record, so that running out of memory leaves nothing */
  std::unique_ptr<VmConnectSettings> s;
  int made = guarded(nullptr, [&] {
    s = std::make_unique<VmConnectSettings>();
    s->dbms = vm_trans_utf8(dbms);
    s->server = vm_trans_utf8(server);
    s->log_id = vm_trans_utf8(log_id);
    s->dbparm = vm_trans_utf8(dbparm);
    s->password = vm_trans_utf8(log_pass);
    return 0;
  });
  if (made != 0) {
    if (s) wipe(s->password);
    return -1;
  }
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
  trans->settings = s.release();
  *out = trans;
  return guarded(trans, [&] {
    VmConnectSettings* settings = settings_of(trans);
    if (!find_driver(settings->dbms)) {
      wipe(settings->password);
      return fail(trans, "Unknown database interface '" + settings->dbms + "'.");
    }
    return succeed(trans);
  });
}

/* Connects with the settings given at create and these: the password is wiped after. */
/* Wipes a secret when the scope ends, however it ends. */
struct WipeOnExit {
  std::string& secret;
  ~WipeOnExit() { wipe(secret); }
};

int vm_trans_connect(VmTransaction* trans, const WCHAR* database, const WCHAR* user_id, const WCHAR* db_pass, int) {
  if (!trans) return -1;
  VmConnectSettings* s = settings_of(trans);
  if (!s) return guarded(trans, [&] { return fail(trans, "The transaction has no connection settings."); });
  WipeOnExit wipe_password{s->password};
  return guarded(trans, [&] {
    if (trans->connection) return fail(trans, "The transaction is already connected.");
    const VmDriver* driver = find_driver(s->dbms);
    if (!driver) return fail(trans, "Unknown database interface '" + s->dbms + "'.");
    s->database = vm_trans_utf8(database);
    s->user_id = vm_trans_utf8(user_id);
    if (s->password.empty()) s->password = vm_trans_utf8(db_pass);
    auto conn = std::make_unique<VmConnection>();
    conn->driver = driver;
    conn->settings = *s;                  /* made before the session, which nothing undoes after */
    wipe(conn->settings.password);
    std::string error, secret;
    WipeOnExit wipe_secret{secret};
    secret = s->password;
    if (driver->connect(conn.get(), *s, error) != 0) return fail(trans, scrub(error, secret));
    trans->connection = conn.release();
    trans->connected = 1;
    return succeed(trans);
  });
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
static VmTransReleaseHook release_hook;

VmTransReleaseHook vm_trans_set_release_hook(VmTransReleaseHook hook) {
  VmTransReleaseHook previous = release_hook;
  release_hook = hook;
  return previous;
}

/* Whether the holders of a record let it go (no hook: nobody holds it). Holders that could
 * not all be told for lack of memory have not let it go: the record stays, with the
 * out-of-memory error, rather than being freed under one that still uses it. */
static bool released(VmTransaction* trans) {
  if (!release_hook) return true;
  return guarded(trans, [&] { return release_hook(trans) == 0; }, false);
}

int vm_trans_disconnect(VmTransaction* trans) {
  if (!trans || !released(trans)) return -1;
  free_record(trans);
  return 0;
}

void vm_trans_free(VmTransaction* trans) {
  if (trans && released(trans)) free_record(trans);
}

/* A second record on the same connection and heap, with no statement of its own yet. */
VmTransaction* vm_trans_clone(VmTransaction* trans) {
  return guarded(trans, [&]() -> VmTransaction* {
    if (!live(trans)) return nullptr;
    auto settings = std::make_unique<VmConnectSettings>(trans->connection->settings);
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
    copy->settings = settings.release();
    succeed(trans);
    return copy;
  }, (VmTransaction*)nullptr);
}

/* ---- The implicit-transaction model --------------------------------------------
 * A transaction is begun before the first statement after connect, commit or
 * rollback; begin inside an open one changes nothing. */

int open_transaction(VmTransaction* trans) {
  VmConnection* conn = trans->connection;
  if (conn->in_transaction) return 0;
  std::string error;
  if (conn->driver->begin(conn, error) != 0) return fail(trans, error);
  conn->in_transaction = 1;
  return 0;
}

int vm_trans_begin(VmTransaction* trans) {
  return guarded(trans, [&] {
    if (!live(trans)) return -1;
    if (open_transaction(trans) != 0) return -1;
    return succeed(trans);
  });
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

int vm_trans_commit(VmTransaction* trans) {
  return guarded(trans, [&] { return end_transaction(trans, true); });
}
int vm_trans_rollback(VmTransaction* trans) {
  return guarded(trans, [&] { return end_transaction(trans, false); });
}

/* Answers the capability request stored in the record; DBParm "DisableBind=1" turns
 * bound arguments and bound update values off for any driver. */
int vm_trans_get_info(VmTransaction* trans) {
  if (!trans) return -1;
  return guarded(trans, [&] {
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
  });
}

/* ---- Requests of the dispatch function ------------------------------------------ */

static void dispatch_request(VmTransaction* trans) {
  guarded_statement(trans, [&] {
    run_request(trans);
    return 0;
  });
}

static void run_request(VmTransaction* trans) {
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
