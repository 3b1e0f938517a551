/* bench_update.cpp - gfUpdateRows writing 10,000 modified rows back to a SQLite table, in
 * literal mode and in bind mode, each beside a hand-written loop in one transaction through
 * the virtual machine's transaction interface: in literal mode the same literal texts, each
 * prepared and run; in bind mode one prepared UPDATE bound for every row. The counter
 * "ratio" is the engine's time over the loop's. The table is filled afresh before every timing. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "api/api.h"
#include "syntax/syntax.h"
#include "data/update.h"
#include "bench_support.h"

namespace {

const int32_t kRows = 10000;

const char16_t* const kDefinition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"t.id\" key=yes)\n"
    u" column=(type=number name=pay dbname=\"t.pay\" update=yes)\n"
    u" retrieve=\"select id, pay from t order by id\"\n"
    u" update=\"t\" updatewhere=0)\n";

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/* The value every benchmark writes into row id. */
double new_pay(int32_t id) { return id + 0.5; }

/* A SQLite file in a directory of its own, removed at the end. */
struct Database {
  std::filesystem::path dir;
  std::u16string file;

  Database() {
    char tmpl[] = "/tmp/qx_bench_update_XXXXXX";
    dir = mkdtemp(tmpl);
    std::string path = (dir / "bench.db").string();
    file.assign(path.begin(), path.end());
  }
  ~Database() { std::filesystem::remove_all(dir); }

  /* A connected transaction on the file; NULL when it failed. */
  VmTransaction* open() const {
    VmTransaction* t = nullptr;
    if (vm_trans_create(nullptr, u"SQLite", u"", u"", u"", u"Create=yes", 0, &t) != 0 ||
        vm_trans_connect(t, file.c_str(), u"", u"", 0) != 0) {
      if (t) vm_trans_disconnect(t);
      return nullptr;
    }
    return t;
  }

  /* Makes the table t anew with ids 1 .. kRows, pay equal to the id. */
  bool refill() const {
    VmTransaction* t = open();
    if (!t) return false;
    static const char16_t* const script[] = {
        u"drop table if exists t",
        u"create table t (id integer primary key, pay float8)",
        u"with recursive n(x) as (select 1 union all select x + 1 from n where x < 10000) "
        u"insert into t select x, x from n"};
    bool ok = true;
    for (const char16_t* sql : script) {
      ok = ok && vm_sql_prepare(t, sql, 0) == 0 && vm_sql_execute(t, 0, sql) == 0;
      vm_sql_close(t);
    }
    ok = ok && vm_trans_commit(t) == 0;
    vm_trans_disconnect(t);
    return ok;
  }
};

/* A compiled control on the database, counting the rows each update run reports. */
struct Control {
  GFControl* control = nullptr;
  intptr_t updated = -1;                  /* GFN_UPDATEEND's updated count */
  bool db_error = false;

  Control(const Database& db, const char16_t* dbparm) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(kDefinition, error, nullptr);
    if (!control) return;
    gfAttachControl(control, nullptr);
    gfSetNotifyHook(control, &Control::receive, this);
    bench_connect_sqlite(control, db.file.c_str());
    control->table->connection.db_parm = vm_mem_strdup(control->heap, dbparm, 0);
  }
  ~Control() {
    if (!control) return;
    gfDetachControl(control);
    gfFreeControl(control);
  }

  static intptr_t receive(GFControl*, int code, const GFEventArgs* args, void* data) {
    auto* self = (Control*)data;
    if (code == GFN_UPDATEEND) self->updated = args->words[1];
    if (code == GFN_DBERROR) self->db_error = true;
    return code == GFN_DBERROR ? 1 : 0;   /* handled: no message box */
  }

  /* Retrieves every row and gives each a new pay. */
  bool modify_all() {
    if (gfRetrieveRows(control, 0, nullptr) != kRows) return false;
    GFTable* table = control->table;
    for (int32_t r = 0; r < kRows; r++) {
      GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[r]->slots[1];
      void* v = gfItemGet(control->heap, table, 1, slot);
      if (!v) return false;
      int32_t id = *(int32_t*)v;
      gfItemRelease(control->heap, table, 1, slot, v);
      auto* pay = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
      *pay = new_pay(id);
      if (gfRowChangeValue(control, r, 2, pay) != 0) return false;
    }
    return true;
  }
};

/* A bound value record on the transaction's heap with room for 8 bytes of data. */
VmBindParam* new_param(VmTransaction* t, VmList* list, int db_type, const char16_t* name) {
  auto* p = vm_mem_new<VmBindParam>(t->heap, 0);
  p->db_type = db_type;
  p->value = vm_mem_alloc(t->heap, 8, 0);
  lstrcpynW(p->name, name, 48);
  vm_list_append(list, p);
  return p;
}

/* The hand-written loop: one prepared UPDATE, bound and run for every row, one commit.
 * Answers the rows it updated, -1 on a database error. */
int32_t hand_loop(VmTransaction* t) {
  vm_trans_begin(t);
  t->request = VM_REQ_PREPARE;
  t->text_operand = u"UPDATE t SET pay = ? WHERE id = ?";
  t->dispatch(t);
  t->text_operand = nullptr;
  if (t->status != 0) return -1;
  VmList* list = vm_list_create(t->heap, 0);
  VmBindParam* pay = new_param(t, list, VM_DBT_DOUBLE, u":1");
  VmBindParam* id = new_param(t, list, VM_DBT_LONG, u":2");
  int32_t total = 0;
  for (int32_t r = 1; r <= kRows && total >= 0; r++) {
    *(double*)pay->value = new_pay(r);
    *(int32_t*)id->value = r;
    t->request = VM_REQ_BIND;
    t->list_operand = list;
    t->dispatch(t);
    t->list_operand = nullptr;
    if (t->status == 0) {
      t->request = VM_REQ_EXECUTE;
      t->dispatch(t);
    }
    int32_t count = 0;
    if (t->status != 0 || vm_sql_rows_affected(t, &count) != 0) total = -1;
    else total += count;
  }
  t->request = VM_REQ_UNPREPARE;
  t->dispatch(t);
  if (total >= 0 && vm_trans_commit(t) != 0) total = -1;
  for (VmListNode* n = list->head; n; n = n->next) vm_mem_free(t->heap, ((VmBindParam*)n->item)->value);
  vm_list_destroy_all(list);
  return total;
}

/* The literal reference: for every row the same literal text the engine sends in literal
 * mode ("UPDATE t SET pay = 1.5 WHERE id = 1 "), formatted and run as the engine runs a
 * literal statement (prepare, execute), in one transaction. Answers the rows it updated,
 * -1 on a database error. */
int32_t literal_loop(VmTransaction* t) {
  vm_trans_begin(t);
  int32_t total = 0;
  WCHAR pay[64], text[160];
  for (int32_t r = 1; r <= kRows && total >= 0; r++) {
    vm_format_number(pay, 64, nullptr, new_pay(r), 0);   /* the shortest text, as [general] */
    qx_snprintfW(text, 160, u"UPDATE t SET pay = %s WHERE id = %ld ", pay, (long)r);
    vm_sql_prepare(t, text, 1);
    if (t->status == 0) vm_sql_execute(t, 0, text);
    int32_t count = 0;
    if (t->status != 0 || vm_sql_rows_affected(t, &count) != 0) total = -1;
    else total += count;
  }
  if (total >= 0 && vm_trans_commit(t) != 0) total = -1;
  return total;
}

/* Each iteration: fill, retrieve and modify (untimed), update through the engine (timed);
 * fill again (untimed), run the reference loop (timed). */
void compare(benchmark::State& state, const char16_t* dbparm, int32_t (*reference)(VmTransaction*)) {
  Database db;
  Control c(db, dbparm);
  if (!c.control) {
    state.SkipWithError("the definition did not compile");
    return;
  }
  double engine_time = 0, hand_time = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!db.refill() || !c.modify_all()) {
      state.SkipWithError("setting up the rows failed");
      break;
    }
    c.updated = -1;
    state.ResumeTiming();
    auto start = Clock::now();
    int result = gfUpdateRows(c.control, 0, 0);
    engine_time += seconds_since(start);
    state.PauseTiming();
    if (result != 0 || c.db_error || c.updated != kRows) {
      state.SkipWithError("gfUpdateRows did not update every row");
      break;
    }
    VmTransaction* t = db.refill() ? db.open() : nullptr;
    if (!t) {
      state.SkipWithError("setting up the hand loop failed");
      break;
    }
    state.ResumeTiming();
    start = Clock::now();
    int32_t updated = reference(t);
    hand_time += seconds_since(start);
    state.PauseTiming();
    vm_trans_disconnect(t);
    if (updated != kRows) {
      state.SkipWithError("the hand loop did not update every row");
      break;
    }
    state.ResumeTiming();
  }
  double n = state.iterations() ? (double)state.iterations() : 1;
  state.counters["engine_ms"] = engine_time * 1000 / n;
  state.counters["hand_ms"] = hand_time * 1000 / n;
  state.counters["ratio"] = hand_time > 0 ? engine_time / hand_time : 0;
  state.SetItemsProcessed(state.iterations() * kRows);
}

void BM_UpdateLiterals(benchmark::State& state) { compare(state, u"DisableBind=1", literal_loop); }
void BM_UpdateBound(benchmark::State& state) { compare(state, u"", hand_loop); }

BENCHMARK(BM_UpdateLiterals)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_UpdateBound)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
