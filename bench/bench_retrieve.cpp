/* bench_retrieve.cpp - a retrieve of 10,000 to 1,000,000 rows of 10 mixed columns from a
 * SQLite file through the engine, beside a raw sqlite3_step loop that copies the same
 * values, in the same run. Reports time per run, the memory the rows hold per row, the first (cold)
 * retrieve and the ratio of the engine's time to the raw loop's. */
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "api/api.h"
#include "syntax/syntax.h"
#include "data/data.h"
#include "bench_support.h"

namespace {

/* The benchmark's database of the given number of rows, made once per process in /tmp. */
std::string database(int rows) {
  static std::map<int, std::string> made;
  auto found = made.find(rows);
  if (found != made.end()) return found->second;
  std::string p = "/tmp/qx_bench_retrieve_" + std::to_string(getpid()) + "_" + std::to_string(rows) + ".db";
  bench_make_sqlite(p,
                      "create table t (id integer, name varchar(30), city varchar(20), qty integer, "
                      "price real, amount decimal(12,2), ordered date, code varchar(8), "
                      "score real, flag integer)",
                      "insert into t values (?,?,?,?,?,?,?,?,?,?)", rows, [](sqlite3_stmt* ins, int i) {
                        char text[64];
                        sqlite3_bind_int(ins, 1, i);
                        std::snprintf(text, sizeof text, "Customer number %d", i);
                        sqlite3_bind_text(ins, 2, text, -1, SQLITE_TRANSIENT);
                        sqlite3_bind_text(ins, 3, i % 3 ? "Lisbon" : "Trondheim", -1, SQLITE_STATIC);
                        sqlite3_bind_int(ins, 4, i % 100);
                        sqlite3_bind_double(ins, 5, i * 0.25);
                        sqlite3_bind_double(ins, 6, (i % 100000) / 100.0);
                        std::snprintf(text, sizeof text, "20%02d-%02d-%02d", i % 30, i % 12 + 1, i % 28 + 1);
                        sqlite3_bind_text(ins, 7, text, -1, SQLITE_TRANSIENT);
                        std::snprintf(text, sizeof text, "C%06d", i % 999999);
                        sqlite3_bind_text(ins, 8, text, -1, SQLITE_TRANSIENT);
                        if (i % 10) sqlite3_bind_double(ins, 9, i / 7.0); else sqlite3_bind_null(ins, 9);
                        sqlite3_bind_int(ins, 10, i & 1);
                      });
  if (made.empty()) std::atexit([] {
    for (auto& [count, file] : made) std::remove(file.c_str());
  });
  made[rows] = p;
  return p;
}

const char16_t kDefinition[] =
    u"release 9;\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=char(30) name=name dbname=\"name\")\n"
    u" column=(type=char(20) name=city dbname=\"city\")\n"
    u" column=(type=long name=qty dbname=\"qty\")\n"
    u" column=(type=number name=price dbname=\"price\")\n"
    u" column=(type=decimal(2) name=amount dbname=\"amount\")\n"
    u" column=(type=date name=ordered dbname=\"ordered\")\n"
    u" column=(type=char(8) name=code dbname=\"code\")\n"
    u" column=(type=number name=score dbname=\"score\")\n"
    u" column=(type=long name=flag dbname=\"flag\")\n"
    u" retrieve=\"select id, name, city, qty, price, amount, ordered, code, score, flag from t\")";

/* Bytes in use from malloc, and for the engine also the huge regions and the large blocks'
 * mappings its heaps hold. */
size_t heap_in_use() { return mallinfo2().uordblks; }
size_t engine_in_use() { return heap_in_use() + vm_huge_region_bytes(nullptr) + vm_large_block_bytes(nullptr); }

/* One copied row of the raw loop: the values as the engine would keep them. */
struct RawRow {
  int32_t id, qty, flag;
  double price, amount, score;
  bool score_null;
  char* text[4];  /* name, city, ordered, code */
};

using Clock = std::chrono::steady_clock;

/* The raw loop: sqlite3_step over the rows, each copied into its own block with its texts.
 * Answers the seconds it took (-1 when rows are missing) and the bytes per row it held. */
double raw_loop(const std::string& file, int count, double* bytes_per_row) {
  auto start = Clock::now();
  size_t before = heap_in_use();
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "select id, name, city, qty, price, amount, ordered, code, score, flag from t",
                     -1, &st, nullptr);
  std::vector<RawRow*> rows;
  while (sqlite3_step(st) == SQLITE_ROW) {
    auto* r = (RawRow*)std::malloc(sizeof(RawRow));
    r->id = sqlite3_column_int(st, 0);
    r->qty = sqlite3_column_int(st, 3);
    r->price = sqlite3_column_double(st, 4);
    r->amount = sqlite3_column_double(st, 5);
    r->score_null = sqlite3_column_type(st, 8) == SQLITE_NULL;
    r->score = sqlite3_column_double(st, 8);
    r->flag = sqlite3_column_int(st, 9);
    const int text_columns[4] = {1, 2, 6, 7};
    for (int k = 0; k < 4; k++) {
      const char* t = (const char*)sqlite3_column_text(st, text_columns[k]);
      r->text[k] = t ? strdup(t) : nullptr;
    }
    rows.push_back(r);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  *bytes_per_row = (double)(heap_in_use() - before) / count;
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  bool whole = rows.size() == (size_t)count;
  for (RawRow* r : rows) {
    for (char* t : r->text) std::free(t);
    std::free(r);
  }
  return whole ? seconds : -1;
}

void BM_RawSqliteLoop(benchmark::State& state) {
  int count = (int)state.range(0);
  std::string file = database(count);
  double bytes_per_row = 0;
  for (auto _ : state) {
    double t = raw_loop(file, count, &bytes_per_row);
    if (t < 0) state.SkipWithError("the loop did not read every row");
    state.SetIterationTime(t);
  }
  state.counters["bytes_per_row"] = bytes_per_row;
  state.counters["rows_per_second"] =
      benchmark::Counter((double)count * state.iterations(), benchmark::Counter::kIsRate);
}

/* Each iteration: a compile and attach (untimed), the retrieve (timed), then the raw loop
 * over the same rows (timed apart). Counters: bytes per row the process holds more after
 * the retrieve (malloc's blocks and the heaps' 2 MB regions: the partly filled last chunk
 * and the database's page cache count too), the bytes per row the control's heap holds
 * more (its live blocks, headers and rounding included: the rows themselves), the first
 * (cold) retrieve in ms, and "ratio", the retrieves' time over the raw loops'. */
void BM_EngineRetrieve(benchmark::State& state) {
  int count = (int)state.range(0);
  std::string file = database(count);
  std::u16string wide(file.begin(), file.end());
  double bytes_per_row = 0, heap_bytes_per_row = 0, raw_bytes = 0, engine_time = 0, raw_time = 0,
         cold = -1;
  for (auto _ : state) {
    WCHAR error[GF_ERROR_TEXT_SIZE];
    GFControl* control = gfCompile(kDefinition, error, nullptr);
    bench_connect_sqlite(control, wide.c_str());
    gfAttachControl(control, nullptr);
    size_t before = engine_in_use();
    VmHeapStats heap_before{}, heap_after{};
    vm_heap_stats(control->heap, &heap_before);
    auto start = Clock::now();
    int32_t rows = gfRetrieveRows(control, 1, nullptr);
    double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (rows != count) state.SkipWithError("the retrieve did not bring every row");
    bytes_per_row = (double)(engine_in_use() - before) / count;
    vm_heap_stats(control->heap, &heap_after);
    heap_bytes_per_row = (double)(heap_after.total - heap_before.total) / count;
    gfDetachControl(control);
    gfFreeControl(control);
    state.SetIterationTime(t);
    if (cold < 0) cold = t;
    engine_time += t;
    double r = raw_loop(file, count, &raw_bytes);
    if (r < 0) state.SkipWithError("the raw loop did not read every row");
    raw_time += r;
  }
  state.counters["bytes_per_row"] = bytes_per_row;
  state.counters["heap_bytes_per_row"] = heap_bytes_per_row;
  state.counters["raw_bytes_per_row"] = raw_bytes;
  state.counters["cold_ms"] = cold * 1000;
  state.counters["ratio"] = raw_time > 0 ? engine_time / raw_time : 0;
  state.counters["rows_per_second"] =
      benchmark::Counter((double)count * state.iterations(), benchmark::Counter::kIsRate);
}

}  // namespace

/* 1,000,000 rows, and 10,000 and 100,000 to show the time and the bytes a row stay linear. */
BENCHMARK(BM_RawSqliteLoop)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3)
    ->Arg(1000000)->Arg(100000)->Arg(10000);
BENCHMARK(BM_EngineRetrieve)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5)
    ->Arg(1000000)->Arg(100000)->Arg(10000);
