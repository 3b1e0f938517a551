/* bench_filter.cpp - Filter() of 1,000,000 rows by "amount > 100 and upper(name) like
 * 'A%'" through the engine, beside SQLite evaluating the same predicate over the same rows
 * in an in-memory table, in the same run. Each engine run starts with every row back in
 * the primary buffer. */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <random>
#include <string>

#include "data/data.h"
#include "expr/expr.h"
#include "syntax/syntax.h"

namespace {

constexpr int kRows = 1000000;
const char16_t* const kFilter = u"amount > 100 and upper(name) like 'A%'";

/* The same rows for both: an amount of 0 to 200 and a name of 6 to 12 letters. */
struct FilterData {
  GFControl* control = nullptr;
  sqlite3* db = nullptr;

  FilterData() {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(u"release 9;\ntable(column=(type=char(20) name=name dbname=\"name\")\n"
                        u" column=(type=number name=amount dbname=\"amount\"))\n",
                        error, nullptr);
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "create table t (name text, amount real)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?, ?)", -1, &ins, nullptr);
    std::mt19937 random(7);
    const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    for (int32_t i = 0; i < kRows; i++) {
      int length = 6 + (int)(random() % 7);
      std::string name;
      for (int k = 0; k < length; k++) name += letters[random() % 52];
      double amount = (double)(random() % 20000) / 100.0;
      WCHAR* text = (WCHAR*)vm_mem_alloc(control->heap, sizeof(WCHAR) * (length + 1), 0);
      for (int k = 0; k <= length; k++) text[k] = (WCHAR)(unsigned char)name.c_str()[k];
      gfRowStoreValue(control, i, 1, text);
      double* value = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
      *value = amount;
      gfRowStoreValue(control, i, 2, value);
      sqlite3_bind_text(ins, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_double(ins, 2, amount);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  }
};

FilterData& data() {
  static FilterData d;
  return d;
}

/* Filter() by a text: the predicate of the comparison, or (range arguments) one part. */
void run_filter(benchmark::State& state, const char16_t* filter) {
  FilterData& d = data();
  int32_t filtered = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (gfSetFilterExpression(d.control, u"") != 0 || gfFilterApply(d.control, 0, 0) < 0 ||
        gfSetFilterExpression(d.control, filter) != 0)
      state.SkipWithError("the filter did not apply");
    state.ResumeTiming();
    filtered = gfFilterApply(d.control, 0, 0);
  }
  state.counters["kept"] = (double)(kRows - filtered);
}

void BM_EngineFilter(benchmark::State& state) { run_filter(state, kFilter); }
/* the parts alone: the number test moves half the rows, the text test reads every text */
void BM_EngineFilterNumberPart(benchmark::State& state) { run_filter(state, u"amount > 100"); }
void BM_EngineFilterTextPart(benchmark::State& state) {
  run_filter(state, u"upper(name) like 'A%'");
}

void BM_SqliteFilter(benchmark::State& state) {
  FilterData& d = data();
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(d.db,
                     "select count(*) from t where amount > 100 and upper(name) like 'A%'",
                     -1, &query, nullptr);
  int kept = 0;
  for (auto _ : state) {
    sqlite3_reset(query);
    if (sqlite3_step(query) == SQLITE_ROW) kept = sqlite3_column_int(query, 0);
  }
  sqlite3_finalize(query);
  state.counters["kept"] = kept;
}

BENCHMARK(BM_EngineFilter)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EngineFilterNumberPart)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EngineFilterTextPart)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SqliteFilter)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
