/* bench_disk_store.cpp - a retrieve of 1,000,000 rows (texts, a date, a decimal, numbers)
 * from a SQLite file with DATA.STORAGE=memory and =disk: time per run and the memory the
 * rows hold per row in each mode. */
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "api/api.h"
#include "data/data.h"
#include "syntax/syntax.h"
#include "bench_support.h"

namespace {

constexpr int kRows = 1000000;

// The table is built once, on the first call, by the initializer of the static path; later calls
// return the same file. The process id in the name keeps runs at the same time apart.
const std::string& database() {
  static const std::string path = [] {
    std::string p = "/tmp/qx_bench_disk_" + std::to_string(getpid()) + ".db";
    bench_make_sqlite(p,
                      "create table t (id integer, name varchar(30), city varchar(20), "
                      "amount decimal(12,2), ordered date, code varchar(8))",
                      "insert into t values (?,?,?,?,?,?)", kRows, [](sqlite3_stmt* ins, int i) {
                        char text[64];
                        sqlite3_bind_int(ins, 1, i);
                        std::snprintf(text, sizeof text, "Customer number %d", i);
                        sqlite3_bind_text(ins, 2, text, -1, SQLITE_TRANSIENT);
                        sqlite3_bind_text(ins, 3, i % 3 ? "Lisbon" : "Trondheim", -1, SQLITE_STATIC);
                        sqlite3_bind_double(ins, 4, (i % 100000) / 100.0);
                        // Days stop at 28, so each date exists in its month: row 31 gives
                        // 2001-08-04.
                        std::snprintf(text, sizeof text, "20%02d-%02d-%02d", i % 30, i % 12 + 1, i % 28 + 1);
                        sqlite3_bind_text(ins, 5, text, -1, SQLITE_TRANSIENT);
                        // The modulus keeps the number at six digits, so the code has 7 characters
                        // and fits varchar(8); row 999999 starts again at C000000.
                        std::snprintf(text, sizeof text, "C%06d", i % 999999);
                        sqlite3_bind_text(ins, 6, text, -1, SQLITE_TRANSIENT);
                      });
    std::atexit([] { std::remove(database().c_str()); });
    return p;
  }();
  return path;
}

// The select list names its fields in the order of the table columns; keep the two in step. The
// two modes differ only in the last word.
std::u16string definition(bool disk) {
  return std::u16string(
             u"release 9;\n"
             u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
             u" column=(type=char(30) name=name dbname=\"name\")\n"
             u" column=(type=char(20) name=city dbname=\"city\")\n"
             u" column=(type=decimal(2) name=amount dbname=\"amount\")\n"
             u" column=(type=date name=ordered dbname=\"ordered\")\n"
             u" column=(type=char(8) name=code dbname=\"code\")\n"
             u" retrieve=\"select id, name, city, amount, ordered, code from t\" data.storage=") +
         (disk ? u"disk" : u"memory") + u")";
}

void BM_Retrieve(benchmark::State& state) {
  bool disk = state.range(0) != 0;
  // Fetched before the loop, so filling the table is not timed.
  std::string file = database();
  std::u16string wide(file.begin(), file.end());
  double bytes_per_row = 0;
  for (auto _ : state) {
    state.PauseTiming();
    WCHAR error[GF_ERROR_TEXT_SIZE];
    GFControl* control = gfCompile(definition(disk).c_str(), error, nullptr);
    bench_connect_sqlite(control, wide.c_str());
    gfAttachControl(control, nullptr);
    // The baseline is taken after compiling and connecting, so that only what the retrieve adds is
    // counted. It sums malloc's bytes in use and the two vm counters.
    size_t before = mallinfo2().uordblks + vm_huge_region_bytes(nullptr) + vm_large_block_bytes(nullptr);
    state.ResumeTiming();
    int32_t rows = gfRetrieveRows(control, 1, nullptr);
    state.PauseTiming();
    if (rows != kRows) state.SkipWithError("the retrieve did not bring every row");
    // Read while the control still holds its rows, before it is freed. Each iteration overwrites
    // the figure, so the counter reports the last one.
    bytes_per_row = (double)(mallinfo2().uordblks + vm_huge_region_bytes(nullptr) + vm_large_block_bytes(nullptr) - before) / kRows;
    gfDetachControl(control);
    gfFreeControl(control);
    state.ResumeTiming();
  }
  state.counters["bytes_per_row"] = bytes_per_row;
}

}  // namespace

BENCHMARK(BM_Retrieve)->Arg(0)->Arg(1)->ArgNames({"disk"})->Unit(benchmark::kMillisecond)->Iterations(2);
