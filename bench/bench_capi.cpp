/* bench_capi.cpp - the C interface's item and code-table entries against references doing
 * the same work on the same data in the same run:
 *  - gfGetItemDouble and gfGetItemStringLong over every row of a 1,000,000-row Gridform,
 *    beside SQLite stepping the same column of an in-memory table (sqlite3_column_double,
 *    and sqlite3_column_text16 copied into a buffer of the same size);
 *  - gfSetItemDouble on 10,000 and on 100,000 rows of a shown Gridform that shares its rows
 *    with a second shown Gridform: the counter "ns_per_set" should stay flat (linear);
 *  - 10,000 code-table appends through gfSetColumnValue ("display TAB data") beside two
 *    std::unordered_map inserts of the same texts each (the two indexes of a code table),
 *    on a Gridform without rows, so that the column's repaint after each append paints
 *    nothing and the appends alone are measured.
 * Each runs five times; the medians are what to compare. Where wall time swings, count
 * instructions with callgrind in a Release build with -g, e.g. the appends alone:
 *   valgrind --tool=callgrind --toggle-collect='gfSetColumnValue*' bench_capi
 *     --benchmark_filter=^BM_CodeTableAppend --benchmark_min_time=0
 * beside --toggle-collect='*_Hashtable*_M_emplace*' for ^BM_TwoUnorderedMapInserts. */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "view/view.h"

namespace {

constexpr int32_t kTextMax = 32;          /* the caller's buffer for a text item */

/* The text of row r's char column: "name " and the row's number. */
std::u16string row_text(int32_t r) {
  std::u16string text = u"name ";
  for (char c : std::to_string(r)) text += (char16_t)c;
  return text;
}

/* A shown Gridform of n rows: column 1 a number (row + 0.5), column 2 a text (row_text),
 * inside a frame window; a second Gridform of the same table shares its rows on request. */
struct Grid {
  GFControl* control = nullptr;
  HWND frame = nullptr, window = nullptr, sharer = nullptr;
  int32_t rows;

  static GFControl* compile() {
    static const WCHAR* const text =
        u"release 9;\ndetail(height=20)\n"
        u"table(column=(type=number name=amount dbname=\"amount\")\n"
        u"column=(type=char(40) name=label dbname=\"label\"))\n"
        u"column(band=detail id=1 name=amount x=\"0\" y=\"0\" width=\"80\" height=\"18\")\n"
        u"column(band=detail id=2 name=label x=\"90\" y=\"0\" width=\"120\" height=\"18\")\n";
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* made = gfCompile(text, error, nullptr);
    if (!made) {                          /* nothing to measure: say why and stop */
      std::string said;
      for (const WCHAR* c = error; *c; c++) said += (char)*c;
      fprintf(stderr, "the definition does not compile: %s\n", said.c_str());
      abort();
    }
    return made;
  }

  Grid(int32_t n, bool shared) : rows(n) {
    control = compile();
    for (int32_t r = 0; r < n; r++) {
      double v = r + 0.5;
      std::u16string t = row_text(r + 1);
      gfRowStoreCopy(control, r, 1, &v);
      gfRowStoreCopy(control, r, 2, t.c_str());
    }
    bench_frame_class();
    frame = CreateWindowW(kBenchFrameClass, u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, 220, 150, frame,
                            (HMENU)7, nullptr, control);
    if (shared) {
      sharer = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 160, 220, 150, frame,
                              (HMENU)8, nullptr, compile());
      if (gfShareData(window, sharer) != 0) {
        fprintf(stderr, "the second Gridform does not share the rows\n");
        abort();
      }
    }
    UpdateWindow(frame);
  }
  ~Grid() {
    if (sharer) {
      gfShareDataOff(sharer);
      DestroyWindow(sharer);
    }
    DestroyWindow(window);
    DestroyWindow(frame);
  }
};

constexpr int32_t kMillion = 1000000;

Grid& million() {
  static Grid g(kMillion, false);
  return g;
}

/* The same rows in an in-memory SQLite table t(amount real, label text), in row order. */
sqlite3* million_sqlite() {
  static sqlite3* db = [] {
    sqlite3* made = nullptr;
    sqlite3_open(":memory:", &made);
    /* texts kept in UTF-16 as the engine keeps them: reading one converts nothing */
    sqlite3_exec(made, "pragma encoding = 'UTF-16le'", nullptr, nullptr, nullptr);
    sqlite3_exec(made, "create table t (amount real, label text); begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(made, "insert into t values (?, ?)", -1, &ins, nullptr);
    for (int32_t r = 0; r < kMillion; r++) {
      std::u16string t = row_text(r + 1);
      sqlite3_bind_double(ins, 1, r + 0.5);
      sqlite3_bind_text16(ins, 2, t.data(), (int)(t.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(made, "commit", nullptr, nullptr, nullptr);
    return made;
  }();
  return db;
}

/* ---- Reading every row ---------------------------------------------------------------- */

void BM_GetItemDouble(benchmark::State& state) {
  Grid& g = million();
  double sum = 0;
  for (auto _ : state)
    for (int32_t r = 1; r <= g.rows; r++) {
      double d = 0;
      if (gfGetItemDouble(g.window, r, 1, &d, 0, 0) != 0) state.SkipWithError("a read failed");
      sum += d;
    }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * g.rows);
}
BENCHMARK(BM_GetItemDouble)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_SqliteColumnDouble(benchmark::State& state) {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(million_sqlite(), "select amount from t", -1, &q, nullptr);
  double sum = 0;
  int64_t rows = 0;
  for (auto _ : state) {
    while (sqlite3_step(q) == SQLITE_ROW) {
      sum += sqlite3_column_double(q, 0);
      rows++;
    }
    sqlite3_reset(q);
  }
  sqlite3_finalize(q);
  benchmark::DoNotOptimize(sum);
  if (rows != state.iterations() * kMillion) state.SkipWithError("not every row was read");
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_SqliteColumnDouble)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

void BM_GetItemStringLong(benchmark::State& state) {
  Grid& g = million();
  WCHAR text[kTextMax];
  int64_t characters = 0;
  for (auto _ : state)
    for (int32_t r = 1; r <= g.rows; r++) {
      if (gfGetItemStringLong(g.window, r, 2, text, kTextMax, 0, 0) != 0) state.SkipWithError("a read failed");
      characters += text[5];
    }
  benchmark::DoNotOptimize(characters);
  state.SetItemsProcessed(state.iterations() * g.rows);
}
BENCHMARK(BM_GetItemStringLong)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

/* The reference copies each text into a caller's buffer as the entry does (zero-filled). */
void BM_SqliteColumnText(benchmark::State& state) {
  sqlite3_stmt* q = nullptr;
  sqlite3_prepare_v2(million_sqlite(), "select label from t", -1, &q, nullptr);
  WCHAR text[kTextMax];
  int64_t characters = 0, rows = 0;
  for (auto _ : state) {
    while (sqlite3_step(q) == SQLITE_ROW) {
      auto* got = (const WCHAR*)sqlite3_column_text16(q, 0);
      int32_t length = sqlite3_column_bytes16(q, 0) / 2;
      int32_t copied = length < kTextMax ? length : kTextMax;
      memcpy(text, got, sizeof(WCHAR) * (size_t)copied);
      for (int32_t i = copied; i < kTextMax; i++) text[i] = 0;
      characters += text[5];
      rows++;
    }
    sqlite3_reset(q);
  }
  sqlite3_finalize(q);
  benchmark::DoNotOptimize(characters);
  if (rows != state.iterations() * kMillion) state.SkipWithError("not every row was read");
  state.SetItemsProcessed(rows);
}
BENCHMARK(BM_SqliteColumnText)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly();

/* ---- Setting items on a shown, shared Gridform --------------------------------------- */

/* range(0) sets, one per row 1 .. range(0), on a Gridform of that many rows; each
 * iteration stores new values. "ns_per_set" is the time of one set. */
void BM_SetItemDoubleShared(benchmark::State& state) {
  const auto n = (int32_t)state.range(0);
  Grid g(n, true);
  double value = 0;
  for (auto _ : state) {
    value += 1;
    for (int32_t r = 1; r <= n; r++) {
      double v = value + r;
      if (gfSetItemDouble(g.window, r, 1, &v) != 0) state.SkipWithError("a set failed");
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.counters["ns_per_set"] = benchmark::Counter(
      (double)(state.iterations() * n), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SetItemDoubleShared)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->Repetitions(5)->ReportAggregatesOnly();

/* ---- Code-table appends ---------------------------------------------------------------- */

constexpr int kAppends = 10000;

/* The texts appended: "display n TAB data n", and their two halves for the reference. */
struct CodeTexts {
  std::vector<std::u16string> whole, display, data;
  CodeTexts() {
    for (int i = 0; i < kAppends; i++) {
      std::u16string n;
      for (char c : std::to_string(i)) n += (char16_t)c;
      display.push_back(u"display " + n);
      data.push_back(u"data " + n);
      whole.push_back(display.back() + u"\t" + data.back());
    }
  }
};

const CodeTexts& code_texts() {
  static CodeTexts texts;
  return texts;
}

void BM_CodeTableAppend(benchmark::State& state) {
  const CodeTexts& texts = code_texts();
  Grid g(0, false);
  for (auto _ : state) {
    for (int i = 0; i < kAppends; i++)
      if (gfSetColumnValue(g.window, 2, texts.whole[(size_t)i].c_str(), i + 1) != 0)
        state.SkipWithError("an append failed");
    state.PauseTiming();
    gfResetColumnValues(g.window, 2);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_CodeTableAppend)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

/* Two hash inserts per entry, keyed by copies of the display and the data text, the
 * entry's number as value (a code table keeps the first entry of a repeated key too). */
void BM_TwoUnorderedMapInserts(benchmark::State& state) {
  const CodeTexts& texts = code_texts();
  for (auto _ : state) {
    std::unordered_map<std::u16string, int> by_display, by_data;
    for (int i = 0; i < kAppends; i++) {
      by_display.emplace(texts.display[(size_t)i], i);
      by_data.emplace(texts.data[(size_t)i], i);
    }
    benchmark::DoNotOptimize(by_display.size() + by_data.size());
    state.PauseTiming();
    by_display.clear();
    by_data.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kAppends);
}
BENCHMARK(BM_TwoUnorderedMapInserts)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly();

}  // namespace
