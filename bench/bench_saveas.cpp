/* bench_saveas.cpp - Save As of the print benchmark's grouped sales report (n rows of six
 * columns in 100 groups) as CSV through gfSaveAs, to a file in /tmp. The retrieve is not
 * timed. Counters: seconds and the file's bytes per row. */
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench_sales.h"
#include "bench_support.h"
#include "store/store.h"
#include "syntax/syntax.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_SaveAsReportCsv(benchmark::State& state) {
  const int rows = (int)state.range(0);
  const std::string database = sales_database(rows);
  const char* out = "/tmp/qx_bench_saveas.csv";
  for (auto _ : state) {
    GFControl* control = sales_report_retrieved(state, database, rows);
    if (!control) break;
    auto start = Clock::now();
    int answer = gfSaveAs(control, u"/tmp/qx_bench_saveas.csv", GF_SAVEAS_CSV);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    gfFree(control);
    if (answer != rows) {
      state.SkipWithError("the save failed");
      break;
    }
    state.SetIterationTime(seconds);
    struct stat file {};
    stat(out, &file);
    state.counters["seconds"] = seconds;
    state.counters["file_bytes_per_row"] = (double)file.st_size / rows;
  }
  std::remove(out);
  std::remove(database.c_str());
}

}  // namespace

BENCHMARK(BM_SaveAsReportCsv)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
