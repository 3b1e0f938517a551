/* bench_poom.cpp - the Pocket Outlook classes against SQLite doing the same work in the same
 * run: ContactGetAll of 10,000 contacts (five texts each) against a prepared SELECT reading
 * the same rows into UTF-16 strings; ContactGetByCriteria (Find and FindNext) over 10,000
 * contacts against SQLite answering the same restriction over the same tables (texts
 * compared without case, each match's five texts read); and 10,000 Add calls against
 * prepared inserts of the same rows, one transaction an item as Save makes them. Both stores
 * are in memory. Instructions of one query (one iteration under callgrind), beside wall time:
 *   valgrind --tool=callgrind --toggle-collect='*find_contacts*' build/release/bench/bench_poom \
 *     --benchmark_filter='^BM_Find/0$' --benchmark_min_time=0.01
 * and likewise sqlite_find with BM_SqliteFind/0, get_all_contacts with BM_ContactGetAll,
 * sqlite_read_all with BM_SqliteReadsTheSameRows; callgrind_annotate's PROGRAM TOTALS. */
#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <string>
#include <vector>

#include "qxdevice.h"
#include "qxpoom25.h"

namespace {

constexpr int kContacts = 10000;
const char16_t* const kTexts[5] = {u"Ann", u"Lee", u"ann.lee@example.org", u"+44 20 7946 0000", u"Example Ltd"};

/* The contacts a query looks through: the first four texts as in the other benchmarks, the
 * fifth one of 100 company names, so that a company is named by 100 of 10,000 contacts. */
std::u16string spread_text(int k, int i) {
  std::u16string t = kTexts[k] + std::u16string(u" ") + (char16_t)(u'0' + i % 10);
  if (k == 4) t += (char16_t)(u'0' + i / 10 % 10);
  return t;
}

struct Session {
  VM_HEAP heap = vm_heap_create(0);
  VmObject* poom = vm_object_create(heap, POOM_CLASS_SESSION);
  VmValue result{};
  Session() {
    call(fnPOOM_CreateObject, {});
    call(fnPOOM_Login, {});
  }
  ~Session() {
    call(fnPOOM_DestroyObject, {});
    vm_object_release(poom);
    vm_heap_destroy(heap);
  }
  void call(int (*fn)(VmCall*, int32_t), std::vector<VmValue> args, VmObject* self = nullptr) {
    VmCall c{};
    c.heap = heap;
    c.self = self ? self : poom;
    c.argc = (int32_t)args.size();
    c.args = args.data();
    fn(&c, c.argc);
    vm_value_release(heap, &c.result);
  }
  VmObject* contact(int i, bool spread) {
    VmObject* o = vm_object_create(heap, POOM_CLASS_CONTACT);
    for (int k = 0; k < 5; k++) {
      std::u16string t = spread ? spread_text(k, i) : kTexts[k] + std::u16string(u" ") + (char16_t)(u'0' + i % 10);
      vm_obj_set_string(o, 6 + k, t.c_str());
    }
    return o;
  }
  void add(int i, bool spread = false) {
    VmObject* o = contact(i, spread);
    VmValue v;
    vm_object_value(o, &v);   /* the argument holds the reference */
    call(fnPOOM_Add, {v});
  }
};

/* One ContactGetAll: the contacts it gave. */
[[gnu::noinline]] uint32_t get_all_contacts(Session& s) {
  VmValue initial, ref;
  vm_null_value(VM_T_ANY, &initial);
  vm_event_arg_ref(s.heap, &initial, &ref);
  s.call(fnPOOM_ContactGetAll, {ref});
  VmArray* all = vm_value_array(vm_event_ref(&ref));
  uint32_t count = all ? all->count : 0;
  vm_event_arg_free(s.heap, &ref);
  return count;
}

void BM_ContactGetAll(benchmark::State& state) {
  qx_poom_store_open(nullptr);
  {
    Session s;
    for (int i = 0; i < kContacts; i++) s.add(i);
    for (auto _ : state)
      if (get_all_contacts(s) != kContacts) state.SkipWithError("not every contact");
  }
  qx_poom_store_close();
}

/* One read of every row into UTF-16 strings: the texts read. */
[[gnu::noinline]] size_t sqlite_read_all(sqlite3_stmt* read) {
  std::vector<std::u16string> texts;
  texts.reserve(kContacts * 5);
  while (sqlite3_step(read) == SQLITE_ROW) {
    const char16_t* t = (const char16_t*)sqlite3_column_text16(read, 2);
    texts.emplace_back(t, (size_t)sqlite3_column_bytes16(read, 2) / 2);
  }
  sqlite3_reset(read);
  benchmark::DoNotOptimize(texts.data());
  return texts.size();
}

/* The store's two tables in an in-memory SQLite database, holding the benchmark's contacts
 * (texts spread over the alphabet for the Find queries, else the plain ones). */
sqlite3* reference_store(bool spread) {
  sqlite3* db;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "CREATE TABLE items(oid INTEGER PRIMARY KEY AUTOINCREMENT, folder INTEGER NOT NULL, notes, ink BLOB);"
               "CREATE TABLE props(oid INTEGER NOT NULL, prop INTEGER NOT NULL, value, PRIMARY KEY(oid, prop));",
               nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt *item, *prop;
  sqlite3_prepare_v2(db, "INSERT INTO items(folder) VALUES(10)", -1, &item, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO props VALUES(?, ?, ?)", -1, &prop, nullptr);
  for (int i = 0; i < kContacts; i++) {
    sqlite3_step(item);
    sqlite3_reset(item);
    for (int k = 0; k < 5; k++) {
      std::u16string t = spread ? spread_text(k, i) : kTexts[k] + std::u16string(u" ") + (char16_t)(u'0' + i % 10);
      sqlite3_bind_int64(prop, 1, i + 1);
      sqlite3_bind_int(prop, 2, 9 + k);
      sqlite3_bind_text16(prop, 3, t.data(), (int)t.size() * 2, SQLITE_TRANSIENT);
      sqlite3_step(prop);
      sqlite3_reset(prop);
    }
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(item);
  sqlite3_finalize(prop);
  return db;
}

/* The reference: the same store, its rows read with a prepared SELECT into UTF-16 strings. */
void BM_SqliteReadsTheSameRows(benchmark::State& state) {
  sqlite3* db = reference_store(false);
  sqlite3_stmt* read;
  sqlite3_prepare_v2(db, "SELECT i.oid, p.prop, p.value FROM items i JOIN props p ON p.oid = i.oid "
                     "WHERE i.folder = 10 ORDER BY i.oid, p.prop", -1, &read, nullptr);
  for (auto _ : state)
    if (sqlite_read_all(read) != kContacts * 5) state.SkipWithError("not every row");
  sqlite3_finalize(read);
  sqlite3_close(db);
}

/* Queries: the restriction's text for our Find and the SQL answering it over the store's
 * tables, with the matches each finds among the 10,000 contacts. */
struct Query {
  const char16_t* restriction;
  const char* sql;
  int found;
};
const Query kQueries[] = {
    {u"[P13] = \"example ltd 42\"",
     "SELECT p.oid, p.prop, p.value FROM items i JOIN props q ON q.oid = i.oid AND q.prop = 13"
     " JOIN props p ON p.oid = i.oid WHERE i.folder = 10 AND q.value = 'example ltd 42' COLLATE NOCASE"
     " ORDER BY i.oid, p.prop",
     100},
    {u"[P13] = \"nobody\"",
     "SELECT p.oid, p.prop, p.value FROM items i JOIN props q ON q.oid = i.oid AND q.prop = 13"
     " JOIN props p ON p.oid = i.oid WHERE i.folder = 10 AND q.value = 'nobody' COLLATE NOCASE"
     " ORDER BY i.oid, p.prop",
     0},
    {u"[Oid] >= 9001",
     "SELECT p.oid, p.prop, p.value FROM items i JOIN props p ON p.oid = i.oid"
     " WHERE i.folder = 10 AND i.oid >= 9001 ORDER BY i.oid, p.prop",
     1000},
};

/* One ContactGetByCriteria: the contacts it found. */
[[gnu::noinline]] uint32_t find_contacts(Session& s, const char16_t* restriction) {
  VmValue text, initial, ref;
  vm_string_value(s.heap, restriction, &text);
  vm_null_value(VM_T_ANY, &initial);
  vm_event_arg_ref(s.heap, &initial, &ref);
  s.call(fnPOOM_ContactGetByCriteria, {text, ref});
  vm_value_release(s.heap, &text);
  VmArray* found = vm_value_array(vm_event_ref(&ref));
  uint32_t count = found ? found->count : 0;
  vm_event_arg_free(s.heap, &ref);
  return count;
}

void BM_Find(benchmark::State& state) {
  const Query& q = kQueries[state.range(0)];
  qx_poom_store_open(nullptr);
  {
    Session s;
    for (int i = 0; i < kContacts; i++) s.add(i, true);
    for (auto _ : state)
      if (find_contacts(s, q.restriction) != (uint32_t)q.found) state.SkipWithError("not the contacts expected");
  }
  qx_poom_store_close();
}

/* One answer of the query: its matches' texts as UTF-16 strings. */
[[gnu::noinline]] size_t sqlite_find(sqlite3_stmt* query, std::vector<std::u16string>& texts) {
  texts.clear();
  while (sqlite3_step(query) == SQLITE_ROW) {
    const char16_t* t = (const char16_t*)sqlite3_column_text16(query, 2);
    texts.emplace_back(t, (size_t)sqlite3_column_bytes16(query, 2) / 2);
  }
  sqlite3_reset(query);
  return texts.size() / 5;
}

/* The reference: the same rows in the store's tables, the query answered by SQLite. */
void BM_SqliteFind(benchmark::State& state) {
  const Query& q = kQueries[state.range(0)];
  sqlite3* db = reference_store(true);
  sqlite3_stmt* query;
  sqlite3_prepare_v2(db, q.sql, -1, &query, nullptr);
  std::vector<std::u16string> texts;
  for (auto _ : state)
    if (sqlite_find(query, texts) != (size_t)q.found) state.SkipWithError("not the rows expected");
  sqlite3_finalize(query);
  sqlite3_close(db);
}

void BM_Add(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    qx_poom_store_open(nullptr);
    {
      Session s;
      state.ResumeTiming();
      for (int i = 0; i < kContacts; i++) s.add(i);
      state.PauseTiming();
    }
    qx_poom_store_close();
    state.ResumeTiming();
  }
}

/* The reference: the same rows by prepared inserts, one transaction an item. */
void BM_PreparedInserts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    sqlite3* db;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "CREATE TABLE items(oid INTEGER PRIMARY KEY AUTOINCREMENT, folder INTEGER NOT NULL, notes, ink BLOB);"
                 "CREATE TABLE props(oid INTEGER NOT NULL, prop INTEGER NOT NULL, value, PRIMARY KEY(oid, prop));",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *begin, *commit, *item, *prop;
    sqlite3_prepare_v2(db, "BEGIN", -1, &begin, nullptr);
    sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO items(folder) VALUES(10)", -1, &item, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO props VALUES(?, ?, ?)", -1, &prop, nullptr);
    state.ResumeTiming();
    for (int i = 0; i < kContacts; i++) {
      sqlite3_step(begin);
      sqlite3_reset(begin);
      sqlite3_step(item);
      sqlite3_reset(item);
      sqlite3_int64 oid = sqlite3_last_insert_rowid(db);
      for (int k = 0; k < 5; k++) {
        std::u16string t = kTexts[k] + std::u16string(u" ") + (char16_t)(u'0' + i % 10);
        sqlite3_bind_int64(prop, 1, oid);
        sqlite3_bind_int(prop, 2, 9 + k);
        sqlite3_bind_text16(prop, 3, t.data(), (int)t.size() * 2, SQLITE_TRANSIENT);
        sqlite3_step(prop);
        sqlite3_reset(prop);
      }
      sqlite3_step(commit);
      sqlite3_reset(commit);
    }
    state.PauseTiming();
    for (sqlite3_stmt* st : {begin, commit, item, prop}) sqlite3_finalize(st);
    sqlite3_close(db);
    state.ResumeTiming();
  }
}

BENCHMARK(BM_ContactGetAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteReadsTheSameRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Find)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SqliteFind)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PreparedInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
