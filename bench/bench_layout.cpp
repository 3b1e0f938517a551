/* bench_layout.cpp - the row layout pass over 1,000,000 rows with group headers and
 * trailers (a group of 25 rows inside one of 500), once with fixed row heights and once
 * with heights autosized to a wrapping text column. Reports rows laid out per second and
 * the bytes per row the layout keeps beyond the rows' own layout records. */
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "data/data.h"
#include "syntax/syntax.h"
#include "view/view.h"

namespace {

constexpr int kRows = 1000000;
constexpr int kInner = 25;                /* rows per inner group */
constexpr int kOuter = 500;               /* rows per outer group */

/* Group breaks by row number: the layout is measured, not the grouping. */
int breaks_by_row(GFControl* control, int32_t row, GFRowBreak* out) {
  int32_t last = control->table->buffers[GF_PRIMARY].count - 1;
  auto level = [](int32_t r) -> int16_t { return r % kOuter == 0 ? 0 : r % kInner == 0 ? 1 : -1; };
  out->header_first = level(row);
  out->trailer_first = row == last ? 0 : level(row + 1);
  return out->header_first >= 0 || out->trailer_first >= 0;
}

GFControl* make_control(bool autosize) {
  std::u16string text =
      std::u16string(u"release 9; gridform(units=1)\nheader(height=20) footer(height=10)\n") +
      (autosize ? u"detail(height=18 height.autosize=yes)\n" : u"detail(height=18)\n") +
      u"table(column=(type=long name=id dbname=\"id\") column=(type=char(40) name=nm dbname=\"nm\"))\n"
      u"group(level=1 by=(1) header.height=16 trailer.height=12)\n"
      u"group(level=2 by=(1) header.height=14 trailer.height=10 newpage=no)\n"
      u"column(band=detail name=id id=1 x=\"2\" y=\"2\" width=\"40\" height=\"14\")\n"
      u"column(band=detail name=nm id=2 x=\"50\" y=\"2\" width=\"60\" height=\"14\" height.autosize=yes)\n";
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(text.c_str(), error, nullptr);
  if (!control) return nullptr;
  gfAttachControl(control, nullptr);
  static const char16_t* texts[] = {u"short", u"a longer text that wraps", u"", u"two words"};
  for (int i = 0; i < kRows; i++) {
    int32_t row = gfInsertRowAt(control, 0);
    if (autosize) {
      const char16_t* t = texts[i % 4];
      size_t bytes = (std::char_traits<char16_t>::length(t) + 1) * sizeof(char16_t);
      auto* value = (WCHAR*)vm_mem_alloc(control->heap, bytes, 0);
      std::memcpy(value, t, bytes);
      gfRowStoreValue(control, row - 1, 2, value);
    }
  }
  gfLayoutBands(control, 240, 320);
  return control;
}

void run(benchmark::State& state, bool autosize) {
  GFControl* control = make_control(autosize);
  if (!control) {
    state.SkipWithError("definition did not compile");
    return;
  }
  gfSetGroupBreakSource(breaks_by_row);
  HDC dc = GetDC(nullptr);
  int32_t total = 0;
  for (auto _ : state) {
    total = gfLayoutRows(control, dc);
    benchmark::DoNotOptimize(total);
  }
  GFLayout* l = gfLayoutOf(control);
  double kept = (double)l->absolute_capacity * sizeof(int32_t) +
                (double)l->break_capacity * sizeof(GFBreakEntry) + (double)l->page_count * sizeof(GFPageEntry);
  state.counters["rows_per_second"] =
      benchmark::Counter((double)state.iterations() * kRows, benchmark::Counter::kIsRate);
  state.counters["layout_bytes_per_row"] = kept / kRows;
  state.counters["row_record_bytes"] = (double)(offsetof(GFRowExt, group_results) + 2 * sizeof(void*));
  state.counters["total_height"] = total;
  ReleaseDC(nullptr, dc);
  gfSetGroupBreakSource(nullptr);
  gfFree(control);
}

void BM_LayoutGroupedRows(benchmark::State& state) { run(state, false); }
void BM_LayoutGroupedAutosizedRows(benchmark::State& state) { run(state, true); }

}  // namespace

BENCHMARK(BM_LayoutGroupedRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutGroupedAutosizedRows)->Unit(benchmark::kMillisecond)->Iterations(1);
