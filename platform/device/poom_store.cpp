/* poom_store.cpp - the Pocket Outlook store in SQLite (docs/poom-store.md): items with their
 * folder, notes and ink; properties one row each; meeting recipients; recurrence patterns;
 * the actions Display, Send, Cancel and Skip; the infrared list. Every value is bound, never
 * put into SQL text. */
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <mutex>

#include "poom_internal.h"

QX_LIB_LOADER(QxSqliteLib, QX_SQLITE_FUNCTIONS, QX_LIB_FIND, qx_device_sqlite, QX_SQLITE_SONAME, "SQLite")

namespace poom {

namespace {

const char* kSchema =
    "PRAGMA foreign_keys = ON;"
    "CREATE TABLE IF NOT EXISTS items(oid INTEGER PRIMARY KEY AUTOINCREMENT, folder INTEGER NOT NULL,"
    " notes, ink BLOB);"
    "CREATE TABLE IF NOT EXISTS props(oid INTEGER NOT NULL REFERENCES items ON DELETE CASCADE,"
    " prop INTEGER NOT NULL, value, PRIMARY KEY(oid, prop));"
    "CREATE TABLE IF NOT EXISTS recipients(oid INTEGER NOT NULL REFERENCES items ON DELETE CASCADE,"
    " seq INTEGER NOT NULL, name TEXT, address TEXT, PRIMARY KEY(oid, seq));"
    "CREATE TABLE IF NOT EXISTS pattern(oid INTEGER NOT NULL REFERENCES items ON DELETE CASCADE,"
    " prop INTEGER NOT NULL, value, PRIMARY KEY(oid, prop));"
    "CREATE TABLE IF NOT EXISTS actions(seq INTEGER PRIMARY KEY, oid INTEGER NOT NULL, action TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS infrared(oid INTEGER PRIMARY KEY REFERENCES items ON DELETE CASCADE,"
    " type INTEGER NOT NULL);";

/* UTF-8 as SQLite stores it to UTF-16 as SQLite converts it (a sequence that is not a
 * character, or one naming a surrogate or U+FFFE/U+FFFF, becomes U+FFFD), written at to,
 * which has room for n units (the most n bytes make); answers the end of what was written. */
char16_t* write_utf16(char16_t* to, const unsigned char* s, size_t n) {
  const unsigned char* end = s + n;
  while (s < end && *s < 0x80) *to++ = *s++;   /* ASCII, unit for byte */
  while (s < end) {
    uint32_t c = *s++;
    if (c >= 0xC0) {
      c = c < 0xE0 ? c & 0x1F : c < 0xF0 ? c & 0x0F : c < 0xF8 ? c & 0x07 : c < 0xFC ? c & 0x03 : c < 0xFE ? c & 0x01 : 0;
      while (s < end && (*s & 0xC0) == 0x80) c = (c << 6) + (0x3F & *s++);
      if (c < 0x80 || (c & 0xFFFFF800) == 0xD800 || (c & 0xFFFFFFFE) == 0xFFFE) c = 0xFFFD;
    }
    if (c <= 0xFFFF) {
      *to++ = (char16_t)c;
    } else {                              /* four bytes or more: two units */
      *to++ = (char16_t)(0xD800 + (((c - 0x10000) >> 10) & 0x3FF));
      *to++ = (char16_t)(0xDC00 + (c & 0x3FF));
    }
  }
  return to;
}

/* The UTF-16 of n stored bytes, appended to out. */
void append_utf16(std::u16string& out, const unsigned char* s, size_t n) {
  size_t at = out.size();
  out.resize(at + n);
  out.resize((size_t)(write_utf16(out.data() + at, s, n) - out.data()));
}

/* The UTF-16 of n stored bytes, made in one block. */
std::u16string utf16_of(const unsigned char* s, size_t n) {
  std::u16string out(n, u'\0');
  size_t made = (size_t)(write_utf16(out.data(), s, n) - out.data());
  if (made != n) out.resize(made);
  return out;
}

/* One use of a statement the store keeps prepared: reset and unbound when the use ends. */
struct Stmt {
  sqlite3_stmt* s = nullptr;
  Stmt(Store* store, const char* sql) : s(store->prepared(sql)) {}
  ~Stmt() {
    if (s) {
      sqlite3_reset(s);
      sqlite3_clear_bindings(s);
    }
  }
  explicit operator bool() const { return s != nullptr; }
  Stmt& bind(int i, int64_t v) {
    sqlite3_bind_int64(s, i, v);
    return *this;
  }
  Stmt& text(int i, const std::u16string& t) {
    sqlite3_bind_text16(s, i, t.data(), (int)(t.size() * 2), SQLITE_TRANSIENT);
    return *this;
  }
  Stmt& blob(int i, const std::string& b) {
    sqlite3_bind_blob(s, i, b.data(), (int)b.size(), SQLITE_TRANSIENT);
    return *this;
  }
  bool step_done() { return s && sqlite3_step(s) == SQLITE_DONE; }
  bool row() { return s && sqlite3_step(s) == SQLITE_ROW; }
  int64_t col_int(int i) { return sqlite3_column_int64(s, i); }
  /* A text converted once, from the stored bytes straight into the string (a blob is taken
   * as UTF-16, as SQLite takes it) */
  std::u16string col_text(int i) {
    if (sqlite3_column_type(s, i) == SQLITE_BLOB) {
      const void* t = sqlite3_column_text16(s, i);
      int bytes = sqlite3_column_bytes16(s, i);
      return t ? std::u16string((const char16_t*)t, (size_t)bytes / 2) : std::u16string();
    }
    const unsigned char* t = sqlite3_column_text(s, i);
    return t ? utf16_of(t, (size_t)sqlite3_column_bytes(s, i)) : std::u16string();
  }
  std::string col_blob(int i) {
    const void* b = sqlite3_column_blob(s, i);
    int n = sqlite3_column_bytes(s, i);
    return b ? std::string((const char*)b, (size_t)n) : std::string();
  }
  int col_type(int i) { return sqlite3_column_type(s, i); }
};

/* Dates are kept as "YYYY-MM-DD HH:MM:SS" text; a value outside the years 100 to 9999 as
 * the variant time itself. */
void bind_value(Stmt& st, int i, const Value& v) {
  switch (v.type) {
    case kStr: st.text(i, v.text); break;
    case kDate: {
      SYSTEMTIME t;
      if (VariantTimeToSystemTime(v.date, &t)) {
        char buffer[64];
        snprintf(buffer, sizeof buffer, "%04u-%02u-%02u %02u:%02u:%02u", t.wYear, t.wMonth, t.wDay, t.wHour,
                 t.wMinute, t.wSecond);
        sqlite3_bind_text(st.s, i, buffer, -1, SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_double(st.s, i, v.date);
      }
      break;
    }
    case kLong: case kBool: st.bind(i, v.number); break;
    case kNone: sqlite3_bind_null(st.s, i); break;
  }
}

Value read_value(Stmt& st, int i, Type type) {
  Value v;
  v.type = type;
  switch (type) {
    case kStr: v.text = st.col_text(i); break;
    case kDate:
      if (st.col_type(i) == SQLITE_TEXT) {
        const char* t = (const char*)sqlite3_column_text(st.s, i);
        SYSTEMTIME s{};
        unsigned y, mo, d, h = 0, mi = 0, se = 0;
        if (t && sscanf(t, "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &se) >= 3) {
          s.wYear = (WORD)y, s.wMonth = (WORD)mo, s.wDay = (WORD)d, s.wHour = (WORD)h, s.wMinute = (WORD)mi,
          s.wSecond = (WORD)se;
          if (!SystemTimeToVariantTime(&s, &v.date)) v.date = 0;
        }
      } else {
        v.date = sqlite3_column_double(st.s, i);
      }
      break;
    case kLong: case kBool: v.number = (int32_t)st.col_int(i); break;
    case kNone: break;
  }
  return v;
}

std::mutex stores_lock;
Store* the_device = nullptr;
Store* the_peer = nullptr;

}  // namespace

Store* Store::open(const char* path) {
  const char* name = path && *path ? path : ":memory:";
  std::string why;
  if (!qx_device_sqlite_open(&why)) {
    fprintf(stderr, "poom store: cannot open %s: %s\n", name, why.c_str());
    return nullptr;
  }
  Store* store = new Store;
  if (sqlite3_open_v2(name, &store->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                      nullptr) != SQLITE_OK ||
      !store->exec(kSchema)) {
    fprintf(stderr, "poom store: cannot open %s: %s\n", name, store->db_ ? sqlite3_errmsg(store->db_) : "no memory");
    delete store;
    return nullptr;
  }
  return store;
}

Store::~Store() {
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    take_pending();                       /* collections outliving the store keep what it held */
  }
  for (auto& [sql, statement] : cache_) sqlite3_finalize(statement);
  sqlite3_close(db_);
}

sqlite3_stmt* Store::prepared(const char* sql) {
  auto it = cache_.find(sql);
  if (it != cache_.end()) return it->second;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
    fprintf(stderr, "poom store: %s\n", sqlite3_errmsg(db_));
    return nullptr;
  }
  cache_[sql] = statement;
  return statement;
}

bool Store::exec(const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) == SQLITE_OK) return true;
  fprintf(stderr, "poom store: %s\n", error ? error : "error");
  sqlite3_free(error);
  return false;
}

std::vector<int64_t> Store::oids(int folder) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::vector<int64_t> out;
  Stmt st(this, "SELECT oid FROM items WHERE folder = ? ORDER BY oid");
  if (!st) return out;
  st.bind(1, folder);
  while (st.row()) out.push_back(st.col_int(0));
  return out;
}

std::shared_ptr<Store::Snapshot> Store::snapshot(int folder) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->folder = folder;
  snapshot->store = this;
  Stmt st(this, "SELECT max(oid) FROM items");
  if (st && st.row()) snapshot->top = st.col_int(0);
  /* forget the snapshots taken or dropped since, so that the list stays as long as the
     collections waiting */
  std::erase_if(pending_, [](const std::weak_ptr<Snapshot>& w) {
    auto p = w.lock();
    return !p || p->taken;
  });
  pending_.push_back(snapshot);
  return snapshot;
}

void Store::take(Snapshot& snapshot) {
  if (snapshot.taken) return;
  snapshot.oids.clear();
  Stmt st(this, "SELECT oid FROM items WHERE folder = ? AND oid <= ? ORDER BY oid");
  if (st) {
    st.bind(1, snapshot.folder).bind(2, snapshot.top);
    while (st.row()) snapshot.oids.push_back(st.col_int(0));
  }
  snapshot.taken = true;
  snapshot.store = nullptr;
}

void Store::take_pending() {
  for (auto& w : pending_)
    if (auto p = w.lock()) take(*p);
  pending_.clear();
}

const std::vector<int64_t>& Store::oids_of(Snapshot& snapshot) {
  if (!snapshot.taken && snapshot.store) {
    std::lock_guard<std::recursive_mutex> hold(snapshot.store->lock_);
    snapshot.store->take(snapshot);
  }
  return snapshot.oids;
}

bool Store::load(int64_t oid, ItemData* out) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  Stmt st(this, "SELECT folder, notes, ink FROM items WHERE oid = ?");
  if (!st) return false;
  st.bind(1, oid);
  if (!st.row()) return false;
  *out = ItemData{};
  out->oid = oid;
  out->kind = kind_of_folder((int)st.col_int(0));
  if (st.col_type(1) == SQLITE_BLOB) out->notes = Notes{true, {}, st.col_blob(1)};
  else if (st.col_type(1) != SQLITE_NULL) out->notes = Notes{false, st.col_text(1), {}};
  if (st.col_type(2) != SQLITE_NULL) out->ink = st.col_blob(2);
  Stmt props(this, "SELECT prop, value FROM props WHERE oid = ?");
  props.bind(1, oid);
  while (props.row())
    if (const Prop* p = prop_of(out->kind, (int)props.col_int(0))) out->props[p->key] = read_value(props, 1, p->type);
  return load_extras(out);
}

bool Store::load_extras(ItemData* out) {
  int64_t oid = out->oid;
  if (out->kind == olContactItem) return true;   /* contacts have no recipients and no pattern */
  if (out->kind == olAppointmentItem) {
    Stmt recips(this, "SELECT name, address FROM recipients WHERE oid = ? ORDER BY seq");
    recips.bind(1, oid);
    while (recips.row())
      out->recipients.push_back(std::make_shared<Recipient>(Recipient{recips.col_text(0), recips.col_text(1)}));
  }
  Stmt pattern(this, "SELECT prop, value FROM pattern WHERE oid = ?");
  pattern.bind(1, oid);
  while (pattern.row()) {
    out->has_pattern = true;
    if (const Prop* p = prop_of(0, (int)pattern.col_int(0))) out->pattern[p->key] = read_value(pattern, 1, p->type);
  }
  return true;
}

namespace {

/* A text of a candidate kept as the store's bytes until the candidate matches. */
struct Deferred {
  int key;
  size_t at, size;
};

}  // namespace

void Store::scan_items(const Scan& s) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  int kind = kind_of_folder(s.folder);
  /* the properties the restriction compares */
  std::vector<int> named;
  for (const Prop& p : props_of(kind))
    if (s.r && names_key(*s.r, p.key)) named.push_back(p.key);
  /* Comparing one property, the candidates are read with that property alone and a match
   * is then read whole; otherwise every property is read (one row an item without
   * properties, one a property otherwise), notes and ink from an item's first row. */
  bool one = named.size() == 1;
  /* Comparing none, whether an item matches follows from its Oid: it is decided at the
   * item's first row and the rows of one that does not match are passed over. Comparing
   * several, the texts compared are converted at once and the others kept as the store's
   * bytes until the item matches. */
  bool by_oid = s.r && named.empty();
  bool defer = named.size() > 1;
  Stmt st(this, one ? "SELECT i.oid, NULL, NULL, p.prop, p.value FROM items i LEFT JOIN props p"
                      " ON p.oid = i.oid AND p.prop = ? WHERE i.folder = ? AND i.oid >= ? AND i.oid <= ? ORDER BY i.oid"
                    : "SELECT i.oid, i.notes, i.ink, p.prop, p.value FROM items i LEFT JOIN props p ON p.oid = i.oid"
                      " WHERE ? = 0 AND i.folder = ? AND i.oid >= ? AND i.oid <= ? ORDER BY i.oid");
  if (!st) return;
  st.bind(1, one ? named[0] : 0).bind(2, s.folder).bind(3, s.first).bind(4, s.last);
  ItemData item;
  std::string raw;
  std::vector<Deferred> deferred;
  bool have = false;                      /* an item is being read */
  /* the candidate read so far, matched; false when the walk ends */
  auto done = [&]() {
    if (s.r && !by_oid && !matches(*s.r, item)) return true;
    if (one) {
      ItemData whole;
      return !load(item.oid, &whole) || s.call(s.visit, whole);
    }
    for (const Deferred& d : deferred) {
      Value& v = item.props[d.key];
      v.type = kStr;
      append_utf16(v.text, (const unsigned char*)raw.data() + d.at, d.size);
    }
    return load_extras(&item) && s.call(s.visit, item);
  };
  int64_t passed = 0;                     /* the Oid whose rows are passed over; 0 none */
  while (st.row()) {
    int64_t oid = st.col_int(0);
    if (oid == passed) continue;
    if (!have || oid != item.oid) {
      if (have && !done()) return;
      item = ItemData{};                  /* the one before may have been handed on */
      raw.clear();
      deferred.clear();
      item.oid = oid;
      item.kind = kind;
      have = !by_oid || matches(*s.r, item);
      if (!have) {
        passed = oid;
        continue;
      }
      if (st.col_type(1) == SQLITE_BLOB) item.notes = Notes{true, {}, st.col_blob(1)};
      else if (st.col_type(1) != SQLITE_NULL) item.notes = Notes{false, st.col_text(1), {}};
      if (st.col_type(2) != SQLITE_NULL) item.ink = st.col_blob(2);
    }
    int key = (int)st.col_int(3);   /* 0: an item without properties */
    const Prop* p = key ? prop_of(kind, key) : nullptr;
    if (!p) continue;
    if (defer && p->type == kStr && std::find(named.begin(), named.end(), key) == named.end() &&
        st.col_type(4) == SQLITE_TEXT) {
      const unsigned char* t = sqlite3_column_text(st.s, 4);
      size_t n = (size_t)sqlite3_column_bytes(st.s, 4);
      deferred.push_back({key, raw.size(), n});
      raw.append((const char*)t, n);
    } else {
      /* the rows come in key order: each property goes after the last */
      item.props.emplace_hint(item.props.end(), key, read_value(st, 4, p->type));
    }
  }
  if (have) done();
}

bool Store::save(ItemData* item) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  writes_++;
  if (!Stmt(this, "BEGIN").step_done()) return false;
  bool ok = true;
  bool is_new = !item->oid;
  if (is_new) {
    Stmt st(this, "INSERT INTO items(folder) VALUES(?)");
    ok = st && st.bind(1, folder_of_kind(item->kind)).step_done();
    if (ok) item->oid = sqlite3_last_insert_rowid(db_);
  }
  {
    Stmt st(this, "UPDATE items SET notes = ?, ink = ? WHERE oid = ?");
    ok = ok && st;
    if (ok) {
      if (!item->notes) sqlite3_bind_null(st.s, 1);
      else if (item->notes->is_bytes) st.blob(1, item->notes->bytes);
      else st.text(1, item->notes->text);
      if (item->ink) st.blob(2, *item->ink);
      else sqlite3_bind_null(st.s, 2);
      ok = st.bind(3, item->oid).step_done();
    }
  }
  for (auto& [key, value] : item->props) {
    Stmt st(this, "INSERT OR REPLACE INTO props(oid, prop, value) VALUES(?, ?, ?)");
    if (!ok || !st) break;
    st.bind(1, item->oid).bind(2, key);
    bind_value(st, 3, value);
    ok = st.step_done();
  }
  if (item->kind == olAppointmentItem) {   /* only appointments have recipients */
    Stmt st(this, "DELETE FROM recipients WHERE oid = ?");
    ok = ok && st && st.bind(1, item->oid).step_done();
    int seq = 1;
    for (auto& r : item->recipients) {
      Stmt in(this, "INSERT INTO recipients(oid, seq, name, address) VALUES(?, ?, ?, ?)");
      ok = ok && in && in.bind(1, item->oid).bind(2, seq++).text(3, r->name).text(4, r->address).step_done();
    }
  }
  if (item->has_pattern) {
    Stmt st(this, "DELETE FROM pattern WHERE oid = ?");
    ok = ok && st && st.bind(1, item->oid).step_done();
    for (auto& [key, value] : item->pattern) {
      Stmt in(this, "INSERT INTO pattern(oid, prop, value) VALUES(?, ?, ?)");
      if (!ok || !in) break;
      in.bind(1, item->oid).bind(2, key);
      bind_value(in, 3, value);
      ok = in.step_done();
    }
  }
  if (ok && Stmt(this, "COMMIT").step_done()) return true;
  exec("ROLLBACK");
  if (is_new) item->oid = 0;   /* the row it was given is gone with the transaction */
  return false;
}

bool Store::remove(int64_t oid) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  writes_++;
  take_pending();                         /* collections made before keep the item */
  Stmt st(this, "DELETE FROM items WHERE oid = ?");
  return st && st.bind(1, oid).step_done() && sqlite3_changes(db_) == 1;
}

bool Store::record_action(int64_t oid, const char* action) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  writes_++;
  Stmt st(this, "INSERT INTO actions(oid, action) VALUES(?, ?)");
  if (!st) return false;
  sqlite3_bind_text(st.s, 2, action, -1, SQLITE_STATIC);
  return st.bind(1, oid).step_done();
}

bool Store::clear_pattern(int64_t oid) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  writes_++;
  Stmt st(this, "DELETE FROM pattern WHERE oid = ?");
  return st && st.bind(1, oid).step_done();
}

bool Store::put_notes_bytes(int64_t oid, const std::string& bytes) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  writes_++;
  Stmt st(this, "UPDATE items SET notes = ? WHERE oid = ?");
  return st && st.blob(1, bytes).bind(2, oid).step_done() && sqlite3_changes(db_) == 1;
}

bool Store::ir_add(int64_t oid, int type) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  writes_++;
  Stmt st(this, "INSERT OR REPLACE INTO infrared(oid, type) VALUES(?, ?)");
  return st && st.bind(1, oid).bind(2, type).step_done();
}

std::vector<int64_t> Store::ir_list() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  std::vector<int64_t> out;
  Stmt st(this, "SELECT oid FROM infrared ORDER BY oid");
  while (st.row()) out.push_back(st.col_int(0));
  return out;
}

bool Store::ir_clear() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  writes_++;
  return exec("DELETE FROM infrared");
}

bool Store::import_item(const ItemData& item) {
  ItemData copy = item;
  copy.oid = 0;
  copy.has_pattern = item.has_pattern;
  for (auto& r : copy.recipients) r = std::make_shared<Recipient>(*r);
  return save(&copy);
}

Store* device_store() {
  std::lock_guard<std::mutex> hold(stores_lock);
  return the_device;
}
Store* peer_store() {
  std::lock_guard<std::mutex> hold(stores_lock);
  return the_peer;
}

}  // namespace poom

using namespace poom;

static int open_into(Store** slot, const char* path) {
  Store* store = Store::open(path);
  if (!store) return -1;
  std::lock_guard<std::mutex> hold(stores_lock);
  delete *slot;
  *slot = store;
  return 0;
}

static void close_slot(Store** slot) {
  std::lock_guard<std::mutex> hold(stores_lock);
  delete *slot;
  *slot = nullptr;
}

int qx_poom_store_open(const char* path) { return open_into(&the_device, path); }
void qx_poom_store_close(void) { close_slot(&the_device); }
int qx_poom_peer_open(const char* path) { return open_into(&the_peer, path); }
void qx_poom_peer_close(void) { close_slot(&the_peer); }
