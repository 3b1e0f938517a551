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

const char16_t* const sales_report =
    u"release 9;\n"
    u"gridform(units=1 processing=0 print.documentname=\"Sales\")\n"
    u"header(height=18)\nsummary(height=20)\nfooter(height=16)\ndetail(height=14)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=long name=grp dbname=\"grp\")\n"
    u" column=(type=char(30) name=name dbname=\"name\")\n"
    u" column=(type=long name=qty dbname=\"qty\")\n"
    u" column=(type=decimal(2) name=amount dbname=\"amount\")\n"
    u" column=(type=date name=day dbname=\"day\")\n"
    u" retrieve=\"select id, grp, name, qty, amount, day from sales order by grp, id\")\n"
    u"group(level=1 header.height=18 trailer.height=18 by=(\"grp\") header.color=\"15780518\")\n"
    u"text(band=header text=\"Id\" x=\"4\" y=\"2\" width=\"50\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\")\n"
    u"text(band=header text=\"Name\" x=\"120\" y=\"2\" width=\"150\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\")\n"
    u"text(band=header text=\"Amount\" x=\"340\" y=\"2\" width=\"80\" height=\"14\" alignment=\"1\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\")\n"
    u"compute(band=header.1 expression=\"'Group ' + string(grp)\" x=\"4\" y=\"2\" width=\"200\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\")\n"
    u"column(band=detail id=1 x=\"4\" y=\"1\" width=\"50\" height=\"12\" format=\"#,##0\" alignment=\"1\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=2 x=\"60\" y=\"1\" width=\"50\" height=\"12\" format=\"000\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=3 x=\"120\" y=\"1\" width=\"150\" height=\"12\" format=\"[general]\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=4 x=\"275\" y=\"1\" width=\"60\" height=\"12\" format=\"#,##0\" alignment=\"1\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=5 x=\"340\" y=\"1\" width=\"80\" height=\"12\" format=\"#,##0.00\" alignment=\"1\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=6 x=\"425\" y=\"1\" width=\"80\" height=\"12\" format=\"yyyy-mm-dd\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"compute(band=trailer.1 expression=\"count(id for group 1)\" format=\"#,##0\" x=\"4\" y=\"2\" width=\"100\" height=\"14\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"compute(band=trailer.1 expression=\"sum(amount for group 1)\" format=\"#,##0.00\" alignment=\"1\" x=\"340\" y=\"2\" width=\"80\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\")\n"
    u"compute(band=footer expression=\"'Page ' + string(page()) + ' of ' + string(pagecount())\" x=\"4\" y=\"1\" width=\"200\" height=\"14\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"compute(band=summary expression=\"sum(amount for all)\" format=\"#,##0.00\" alignment=\"1\" x=\"340\" y=\"2\" width=\"80\" height=\"14\" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\")\n";

/* A SQLite file of n sales rows in 100 groups, made once per size in /tmp. */
std::string sales_database(int n) {
  std::string path = "/tmp/qx_bench_print_" + std::to_string(n) + ".db";
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db,
               "create table sales (id integer, grp integer, name text, qty integer, amount real,"
               " day text); begin",
               nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into sales values (?,?,?,?,?,?)", -1, &ins, nullptr);
  int per_group = n / 100 > 0 ? n / 100 : 1;
  for (int i = 0; i < n; i++) {
    sqlite3_bind_int(ins, 1, i + 1);
    sqlite3_bind_int(ins, 2, i / per_group + 1);
    std::string name = "Customer " + std::to_string(i % 997);
    sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(ins, 4, i % 50 + 1);
    sqlite3_bind_double(ins, 5, (i % 1000) * 1.25);
    char day[16];
    std::snprintf(day, sizeof day, "2026-%02d-%02d", i % 12 + 1, i % 28 + 1);
    sqlite3_bind_text(ins, 6, day, -1, SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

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
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompile(sales_report, error, nullptr);
    if (!control || !registered) {
      state.SkipWithError("the report did not compile");
      break;
    }
    std::u16string wide(file.begin(), file.end());
    bench_connect_sqlite(control, wide.c_str());
    gfAttachControl(control, nullptr);
    if (gfRetrieveRows(control, 1, nullptr) != rows) {
      gfFree(control);
      state.SkipWithError("the retrieve failed");
      break;
    }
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
