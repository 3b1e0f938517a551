/* bench_bindings.cpp - the script bindings against the C interface they call: GetItemNumber
 * through the call frame over 100,000 rows x 10 columns (the column by number and by name)
 * beside gfGetItemDouble; and gfFind over 1,000,000 rows whose match is the last row beside
 * SQLite's "select rowid ... limit 1" with the same predicate over the same rows in memory. The counter
 * "heap_blocks" is the call heap's live blocks after the run (flat: nothing kept). */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string.h>
#include <string>
#include <vector>

#include "bench_support.h"
#include "view/view.h"

namespace {

const char16_t* const kNames[11] = {u"", u"c1", u"c2", u"c3", u"c4", u"c5", u"c6", u"c7", u"c8", u"c9", u"c10"};

/* A Gridform window of rows x 10 number columns c1 .. c10 (item = row + column), with its
 * script object. */
struct Grid {
  GFControl* control = nullptr;
  HWND frame = nullptr, window = nullptr;
  VM_HEAP heap = vm_heap_create(0);
  VmObject* self = nullptr;
  int32_t rows;

  explicit Grid(int32_t n) : rows(n) {
    std::u16string text = u"release 9;\ndetail(height=20)\ntable(";
    for (int c = 1; c <= 10; c++)
      text += u"column=(type=number name=" + std::u16string(kNames[c]) + u" dbname=\"" + kNames[c] + u"\")\n";
    text += u")\n";
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(text.c_str(), error, nullptr);
    for (int32_t r = 0; r < n; r++)
      for (int c = 1; c <= 10; c++) {
        double v = r + c;
        gfRowStoreCopy(control, r, c, &v);
      }
    bench_frame_class();
    frame = CreateWindowW(kBenchFrameClass, u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, 220, 300, frame,
                            (HMENU)7, nullptr, control);
    self = vm_object_new(heap, 0x407D, nullptr);
    vm_object_set_hwnd(self, window);
  }
  ~Grid() {
    vm_object_release(self);
    DestroyWindow(window);
    DestroyWindow(frame);
    vm_heap_destroy(heap);
  }
};

Grid& items() {
  static Grid g(100000);
  return g;
}

void BM_GetItemDouble(benchmark::State& state) {
  Grid& g = items();
  double sum = 0;
  for (auto _ : state)
    for (int32_t r = 1; r <= g.rows; r++)
      for (int16_t c = 1; c <= 10; c++) {
        double d;
        gfGetItemDouble(g.window, r, c, &d, 0, 0);
        sum += d;
      }
  benchmark::DoNotOptimize(sum);
}
BENCHMARK(BM_GetItemDouble)->Unit(benchmark::kMillisecond);

/* GetItemNumber(row, column) through the frame: one call record per item, as the VM makes. */
void get_item_number(benchmark::State& state, bool by_name) {
  Grid& g = items();
  std::vector<VmValue> names(11);
  for (int c = 1; c <= 10; c++) vm_string_value(g.heap, kNames[c], &names[c]);
  double sum = 0;
  for (auto _ : state)
    for (int32_t r = 1; r <= g.rows; r++)
      for (int16_t c = 1; c <= 10; c++) {
        VmValue args[2] = {{r, VM_VF_LONG, VM_T_LONG}, by_name ? names[c] : VmValue{c, VM_VF_PLAIN, VM_T_INT}};
        VmCall call{};
        call.heap = g.heap;
        call.self = g.self;
        call.argc = 2;
        call.args = args;
        GF_GetItemNumber(&call, 2);
        sum += vm_value_as_double(&call.result);
        vm_value_release(g.heap, &call.result);
      }
  benchmark::DoNotOptimize(sum);
  for (VmValue& v : names) vm_value_release(g.heap, &v);
  state.counters["heap_blocks"] = (double)vm_heap_live_blocks(g.heap);
}
void BM_GetItemNumberByNumber(benchmark::State& state) { get_item_number(state, false); }
void BM_GetItemNumberByName(benchmark::State& state) { get_item_number(state, true); }
BENCHMARK(BM_GetItemNumberByNumber)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetItemNumberByName)->Unit(benchmark::kMillisecond);

/* ---- gfFind over a million rows ---------------------------------------------------------- */

Grid& million() {
  static Grid g(1000000);
  return g;
}

void BM_Find(benchmark::State& state) {
  Grid& g = million();
  int32_t found = 0;
  for (auto _ : state) found = gfFind(g.window, u"c1 = 1000000 and c2 > 0", 1, g.rows);
  if (found != g.rows) state.SkipWithError("the match is not the last row");
}
BENCHMARK(BM_Find)->Unit(benchmark::kMillisecond);

void BM_FindSqlite(benchmark::State& state) {
  Grid& g = million();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sqlite3_exec(db, "create table t (c1 real, c2 real, c3 real, c4 real, c5 real, c6 real, c7 real,"
                   " c8 real, c9 real, c10 real); begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into t values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &ins, nullptr);
  for (int32_t r = 0; r < g.rows; r++) {   /* the Gridform's rows: item = row + column */
    for (int c = 1; c <= 10; c++) sqlite3_bind_double(ins, c, r + c);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(db, "select rowid from t where c1 = 1000000 and c2 > 0 limit 1", -1, &q, nullptr);
  int64_t found = 0;
  for (auto _ : state) {
    if (sqlite3_step(q) == SQLITE_ROW) found = sqlite3_column_int64(q, 0);
    sqlite3_reset(q);
  }
  if (found != g.rows) state.SkipWithError("the match is not the last row");
  sqlite3_finalize(q);
  sqlite3_close(db);
}
BENCHMARK(BM_FindSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
