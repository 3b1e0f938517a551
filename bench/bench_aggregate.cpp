/* bench_aggregate.cpp - group aggregates of 1,000,000 rows in 1,000 groups: (a) SUM and
 * COUNT per group computed by the group breaks, beside a hand-written loop over the same
 * values (counter "ratio" = engine time over loop time) and SQLite's GROUP BY over the same
 * values in an in-memory table whose index hands it the rows in group order (counter
 * "sqlite_ratio" = engine time over SQLite's); (b) one item change: the groups holding the
 * row computed again, beside a full recomputation (counters "rows_visited"). */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "expr/expr.h"
#include "syntax/syntax.h"

namespace {

const int32_t kRows = 1000000;
const int32_t kGroupSize = 1000;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/* A control of kRows rows, group g = row / kGroupSize, amount = row % 7 (every 10th null),
 * with SUM and COUNT of amount per group; built once. */
GFControl* grouped_control() {
  static GFControl* control = [] {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* c = gfCompile(
        u"release 9;\n"
        u"table(column=(type=number name=g dbname=\"g\") column=(type=number name=amount dbname=\"amount\"))\n"
        u"group(level=1 header.height=10 trailer.height=10 by=(\"g\"))\n"
        u"compute(band=trailer.1 name=s expression=\"sum(amount for group 1)\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
        u"compute(band=trailer.1 name=n expression=\"count(amount for group 1)\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n",
        error, nullptr);
    for (int32_t r = 0; c && r < kRows; r++) {
      double* g = (double*)vm_mem_alloc(c->heap, sizeof(double), 0);
      *g = r / kGroupSize;
      double* a = nullptr;
      if (r % 10) {
        a = (double*)vm_mem_alloc(c->heap, sizeof(double), 0);
        *a = r % 7;
      }
      gfRowStoreValue(c, r, 1, g);
      gfRowStoreValue(c, r, 2, a);
    }
    return c;
  }();
  return control;
}

/* The same values as plain arrays, for the hand-written loop. */
struct Plain {
  std::vector<double> group, amount;
  std::vector<bool> present;
  Plain() {
    for (int32_t r = 0; r < kRows; r++) {
      group.push_back(r / kGroupSize);
      amount.push_back(r % 7);
      present.push_back(r % 10 != 0);
    }
  }
};

/* The same values in an in-memory SQLite table v(g, amount), indexed on (g, amount) so that
 * GROUP BY g reads the rows in group order from the index; the query prepared once. */
struct SqliteGroups {
  sqlite3* db = nullptr;
  sqlite3_stmt* query = nullptr;
  SqliteGroups() {
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "create table v (g real, amount real); begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "insert into v values (?, ?)", -1, &insert, nullptr);
    for (int32_t r = 0; r < kRows; r++) {
      sqlite3_bind_double(insert, 1, r / kGroupSize);
      if (r % 10) sqlite3_bind_double(insert, 2, r % 7);
      else sqlite3_bind_null(insert, 2);
      sqlite3_step(insert);
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    sqlite3_exec(db, "commit; create index v_g on v (g, amount); analyze", nullptr, nullptr, nullptr);
    sqlite3_prepare_v2(db, "select g, sum(amount), count(amount) from v group by g", -1, &query, nullptr);
  }
  /* Runs the query, keeping the totals as the loop does; answers the groups seen. */
  size_t run(std::vector<double>& sums, std::vector<double>& counts) {
    while (sqlite3_step(query) == SQLITE_ROW) {
      sums.push_back(sqlite3_column_double(query, 1));
      counts.push_back(sqlite3_column_double(query, 2));
    }
    sqlite3_reset(query);
    return sums.size();
  }
};

void BM_GroupSumCount(benchmark::State& state) {
  GFControl* control = grouped_control();
  static Plain plain;
  static SqliteGroups sqlite;
  double engine = 0, loop = 0, sql = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    gfGroupBreaks(control, 0);
    engine += seconds_since(start);
    start = Clock::now();
    std::vector<double> sums, counts;
    double sum = 0, count = 0;
    for (int32_t r = 0; r < kRows; r++) {
      if (r > 0 && plain.group[r] != plain.group[r - 1]) {
        sums.push_back(sum), counts.push_back(count);
        sum = 0, count = 0;
      }
      if (plain.present[r]) sum += plain.amount[r], count++;
    }
    sums.push_back(sum), counts.push_back(count);
    benchmark::DoNotOptimize(sums.data());
    loop += seconds_since(start);
    start = Clock::now();
    std::vector<double> sql_sums, sql_counts;
    if (sqlite.run(sql_sums, sql_counts) != (size_t)(kRows / kGroupSize))
      state.SkipWithError("SQLite's GROUP BY did not give every group");
    sql += seconds_since(start);
  }
  state.counters["engine_s"] = engine / state.iterations();
  state.counters["loop_s"] = loop / state.iterations();
  state.counters["sqlite_s"] = sql / state.iterations();
  state.counters["ratio"] = engine / loop;
  state.counters["sqlite_ratio"] = engine / sql;
}
BENCHMARK(BM_GroupSumCount)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ItemChange(benchmark::State& state) {
  GFControl* control = grouped_control();
  gfGroupBreaks(control, 0);
  double incremental = 0, full = 0;
  int64_t visited_incremental = 0, visited_full = 0;
  int32_t row = kRows / 2 + 17;
  for (auto _ : state) {
    double* a = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
    *a = 1000;
    gfRowChangeValue(control, row, 2, a);
    int64_t before = gfAggregateRowsVisited();
    Clock::time_point start = Clock::now();
    gfItemChangedRecalc(control, row, 2);
    incremental += seconds_since(start);
    visited_incremental += gfAggregateRowsVisited() - before;
    before = gfAggregateRowsVisited();
    start = Clock::now();
    gfGroupBreaks(control, 0);
    full += seconds_since(start);
    visited_full += gfAggregateRowsVisited() - before;
  }
  double n = (double)state.iterations();
  state.counters["incremental_s"] = incremental / n;
  state.counters["full_s"] = full / n;
  state.counters["ratio"] = incremental / full;
  state.counters["rows_visited"] = visited_incremental / n;
  state.counters["rows_visited_full"] = visited_full / n;
}
BENCHMARK(BM_ItemChange)->Unit(benchmark::kMillisecond)->Iterations(3);

/* Compiling state.range(0) computes that each hold a distinct aggregate of the report list
 * ("sum(amount * k for all)"): the list finds equal aggregates through its hash index, so
 * the time grows linearly with the count. */
void BM_CompileDistinctAggregates(benchmark::State& state) {
  int count = (int)state.range(0);
  std::u16string text = u"release 9;\n"
                        u"table(column=(type=number name=amount dbname=\"amount\"))\n";
  for (int i = 1; i <= count; i++) {
    std::string k = std::to_string(i);
    std::u16string n(k.begin(), k.end());
    text += u"compute(band=summary name=k" + n + u" expression=\"sum(amount * " + n +
            u" for all)\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n";
  }
  WCHAR error[GF_ERROR_TEXT_SIZE];
  for (auto _ : state) {
    GFControl* control = gfCompile(text.c_str(), error, nullptr);
    if (!control || !control->table->report_list || control->table->report_list->count != count) {
      state.SkipWithError("the aggregates did not compile into distinct slots");
      break;
    }
    gfFreeControl(control);
  }
}
BENCHMARK(BM_CompileDistinctAggregates)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
