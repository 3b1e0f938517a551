/* bench_print.cpp - printing a grouped sales report to PDF: n rows (id, grp, name, qty,
 * amount, day) in 100 groups, six formatted columns, a group header, a trailer with the
 * group's count and sum, a page number in the footer and the grand total in the summary,
 * printed through GFM_PRINT on the 300 dpi PDF printer. Counters: pages, ms per page,
 * text_share (time inside the text calls, drawing and measuring, over the job),
 * measure_share (the measuring calls alone), the heap in use after page 10 and its peak
 * over the job, and the peak resident set. The retrieve is not timed. */
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "data/data.h"
#include "qxvm25_print.h"
#include "syntax/syntax.h"
#include "view/view.h"
#include "bench_sales.h"
#include "bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;

double text_seconds = 0;                  /* inside DrawTextW and GetTextExtentPoint32W */
double measure_seconds = 0;               /* of those, the measuring calls */
int text_depth = 0;                       /* a measuring call inside DrawTextW counts once */

using DrawTextFunction = int (*)(HDC, LPCWSTR, int, RECT*, UINT);
using ExtentFunction = BOOL (*)(HDC, LPCWSTR, int, SIZE*);

}  // namespace

/* The engine's text calls land here (its objects are linked into this program): timed, then
 * passed to the platform. */
extern "C" int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  static auto real = (DrawTextFunction)dlsym(RTLD_NEXT, "DrawTextW");
  if (text_depth++) {
    int answer = real(dc, text, count, rect, format);
    text_depth--;
    return answer;
  }
  auto start = Clock::now();
  int answer = real(dc, text, count, rect, format);
  double spent = std::chrono::duration<double>(Clock::now() - start).count();
  text_seconds += spent;
  if (format & DT_CALCRECT) measure_seconds += spent;
  text_depth--;
  return answer;
}

extern "C" BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size) {
  static auto real = (ExtentFunction)dlsym(RTLD_NEXT, "GetTextExtentPoint32W");
  if (text_depth) return real(dc, text, count, size);
  auto start = Clock::now();
  BOOL answer = real(dc, text, count, size);
  double spent = std::chrono::duration<double>(Clock::now() - start).count();
  text_seconds += spent;
  measure_seconds += spent;
  return answer;
}

namespace {

/* Bytes in use: from malloc and the huge regions the engine's heaps hold. */
size_t heap_in_use() { return mallinfo2().uordblks + vm_huge_region_bytes(nullptr); }

/* What the job's events tell: the pages, the heap after page 10 and its peak. */
struct Watch {
  intptr_t pages = 0, sheets = 0;
  size_t after_ten = 0, peak = 0;
};

intptr_t watch(GFControl*, int code, const GFEventArgs* args, void* data) {
  auto* w = (Watch*)data;
  size_t in_use = heap_in_use();
  if (in_use > w->peak) w->peak = in_use;
  if (code == GFN_PRINTSTART) w->pages = args->words[0];
  if (code == GFN_PRINTPAGE && args->words[0] == 11) w->after_ten = in_use;
  if (code == GFN_PRINTEND) w->sheets = args->words[0];
  return 0;
}

void BM_PrintSalesReport(benchmark::State& state) {
  const int rows = (int)state.range(0);
  const std::string file = sales_database(rows);
  const bool registered = bench_frame_class();
  VmPrintSetup setup{};
  setup.available = 1;
  lstrcpyW(setup.devmode.dmDeviceName, u"PDF");
  setup.output = "/tmp/qx_bench_print.pdf";
  vm_pdc_set_setup(&setup);
  for (auto _ : state) {
    if (!registered) {
      state.SkipWithError("the frame class was not registered");
      break;
    }
    GFControl* control = sales_report_retrieved(state, file, rows);
    if (!control) break;
    Watch w;
    gfSetNotifyHook(control, watch, &w);
    HWND frame = CreateWindowW(kBenchFrameClass, u"", WS_VISIBLE, 0, 0, 240, 320, nullptr,
                               nullptr, nullptr, nullptr);
    HWND window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, 240, 320,
                                 frame, (HMENU)(uintptr_t)1, nullptr, control);
    text_seconds = measure_seconds = 0;
    auto start = Clock::now();
    LRESULT result = SendMessageW(window, GFM_PRINT, 1, 0);
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result != 0) state.SkipWithError("the print failed");
    state.SetIterationTime(seconds);
    state.counters["pages"] = (double)w.sheets;
    state.counters["ms_per_page"] = w.sheets > 0 ? seconds * 1000 / (double)w.sheets : 0;
    state.counters["seconds"] = seconds;
    state.counters["text_share"] = seconds > 0 ? text_seconds / seconds : 0;
    state.counters["measure_share"] = seconds > 0 ? measure_seconds / seconds : 0;
    state.counters["heap_after_page10_mb"] = w.after_ten / 1048576.0;
    state.counters["heap_peak_mb"] = w.peak / 1048576.0;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = usage.ru_maxrss / 1024.0;
    DestroyWindow(window);
    DestroyWindow(frame);
  }
  vm_pdc_set_setup(nullptr);
  std::remove(file.c_str());
}

}  // namespace

BENCHMARK(BM_PrintSalesReport)->Arg(10000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
