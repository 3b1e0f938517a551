/* bench_print.cpp - printing a grouped sales report to PDF: n rows (id, grp, name, qty,
 * amount, day) in 100 groups, six formatted columns, a group header, a trailer with the
 * group's count and sum, a page number in the footer and the grand total in the summary,
 * printed through GFM_PRINT on the 300 dpi PDF printer. Beside it in the same run, the
 * reference: a plain cairo program writing a PDF of the same pages with the same text runs
 * (texts, positions, fonts and colours as the engine drew them, taken from a first, untimed
 * print). Counters: pages, ms per page, text_share (time inside the text calls, drawing and
 * measuring, over the job), measure_share (the measuring calls alone), cairo_seconds and
 * ratio (the job's time over the reference's), the heap in use after page 10, its peak over
 * the job and its growth over the heap before the job, and the peak resident set. The
 * retrieve is not timed. Instructions: bash bench/per_call.sh --once
 * build/release/bench/bench_print BM_PrintSalesReport/10000/ 'Job::print' 'reference_pdf' (the
 * closing "/": without it the filter also runs the 100,000 rows, for hours under callgrind). */
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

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

/* One text run as the engine drew it on a page: what the reference writes again. */
struct TextRun {
  int page;
  int font;           /* index in fonts */
  RECT rect;          /* printer pixels */
  UINT format;
  COLORREF color;
  std::string utf8;
};

bool capturing = false;                   /* DrawTextW keeps the runs it draws */
int capture_page = 0;                     /* the page being drawn, from the job's events */
std::vector<TextRun> runs;
std::vector<LOGFONTW> fonts;              /* the distinct fonts of the runs */

void capture_run(HDC dc, LPCWSTR text, int count, const RECT* rect, UINT format) {
  TextRun run;
  run.page = capture_page;
  int n = count < 0 ? lstrlenW(text) : count;
  for (int i = 0; i < n; i++) {
    char16_t c = text[i];
    if (c < 0x80) run.utf8 += (char)c;
    else if (c < 0x800) run.utf8 += (char)(0xC0 | (c >> 6)), run.utf8 += (char)(0x80 | (c & 0x3F));
    else run.utf8 += (char)(0xE0 | (c >> 12)), run.utf8 += (char)(0x80 | ((c >> 6) & 0x3F)), run.utf8 += (char)(0x80 | (c & 0x3F));
  }
  run.rect = *rect;
  run.format = format;
  run.color = GetTextColor(dc);
  LOGFONTW font;
  GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof font, &font);
  run.font = -1;
  for (size_t i = 0; i < fonts.size(); i++)
    if (fonts[i].lfHeight == font.lfHeight && fonts[i].lfWeight == font.lfWeight &&
        fonts[i].lfItalic == font.lfItalic)
      run.font = (int)i;
  if (run.font < 0) run.font = (int)fonts.size(), fonts.push_back(font);
  runs.push_back(std::move(run));
}

}  // namespace

/* The engine's text calls land here (its objects are linked into this program): timed, then
 * passed to the platform. */
extern "C" int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  static auto real = (DrawTextFunction)dlsym(RTLD_NEXT, "DrawTextW");
  if (capturing && !text_depth && text && rect && !(format & DT_CALCRECT) &&
      GetDeviceCaps(dc, TECHNOLOGY) == DT_RASPRINTER)   /* not the window's own paint */
    capture_run(dc, text, count, rect, format);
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
size_t heap_in_use() { return mallinfo2().uordblks + vm_huge_region_bytes(nullptr) + vm_large_block_bytes(nullptr); }

/* What the job's events tell: the pages, the heap after page 10 and its peak. */
struct Watch {
  intptr_t pages = 0, sheets = 0;
  size_t before = 0, after_ten = 0, peak = 0;
};

intptr_t watch(GFControl*, int code, const GFEventArgs* args, void* data) {
  auto* w = (Watch*)data;
  size_t in_use = heap_in_use();
  if (in_use > w->peak) w->peak = in_use;
  if (code == GFN_PRINTSTART) w->pages = args->words[0];
  if (code == GFN_PRINTPAGE) capture_page = (int)args->words[0];
  if (code == GFN_PRINTPAGE && args->words[0] == 11) w->after_ten = in_use;
  if (code == GFN_PRINTEND) w->sheets = args->words[0];
  return 0;
}

/* The page and its placement as the platform's printer sets them: Letter at 300 dpi, the
 * printable area a quarter inch in (printer pixels), drawn in points. */
constexpr double kDpi = 300, kOffset = 75, kPageWidth = 8.5 * 72, kPageHeight = 11 * 72;

/* The reference: a plain cairo program writing the captured runs to a PDF, page by page,
 * fonts made once as a program would keep them; each run at its cell's left, right or
 * centre, top-aligned, as the engine placed it. */
__attribute__((noinline)) void reference_pdf(const char* path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path, kPageWidth, kPageHeight);
  cairo_t* cr = cairo_create(surface);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  std::vector<cairo_scaled_font_t*> made;
  std::vector<double> ascents;
  for (const LOGFONTW& f : fonts) {
    cairo_font_face_t* face = cairo_toy_font_face_create(
        "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, f.lfWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t size, ctm;
    double em = f.lfHeight < 0 ? -f.lfHeight : 33;
    cairo_matrix_init_scale(&size, em, em);
    cairo_matrix_init_scale(&ctm, 72 / kDpi, 72 / kDpi);
    made.push_back(cairo_scaled_font_create(face, &size, &ctm, options));
    cairo_font_face_destroy(face);
    cairo_font_extents_t e;
    cairo_scaled_font_extents(made.back(), &e);
    ascents.push_back(std::ceil(e.ascent));
  }
  cairo_scale(cr, 72 / kDpi, 72 / kDpi);
  cairo_translate(cr, kOffset, kOffset);
  int page = runs.empty() ? 0 : runs.front().page;
  for (const TextRun& run : runs) {
    if (run.page != page) {
      cairo_show_page(cr);
      page = run.page;
    }
    cairo_set_scaled_font(cr, made[(size_t)run.font]);
    double x = run.rect.left;
    if (run.format & (DT_RIGHT | DT_CENTER)) {
      cairo_text_extents_t t;
      cairo_text_extents(cr, run.utf8.c_str(), &t);
      x = run.format & DT_RIGHT ? run.rect.right - t.x_advance : (run.rect.left + run.rect.right - t.x_advance) / 2;
    }
    cairo_set_source_rgb(cr, GetRValue(run.color) / 255.0, GetGValue(run.color) / 255.0, GetBValue(run.color) / 255.0);
    cairo_move_to(cr, x, run.rect.top + ascents[(size_t)run.font]);
    cairo_show_text(cr, run.utf8.c_str());
  }
  cairo_show_page(cr);
  cairo_destroy(cr);
  for (cairo_scaled_font_t* f : made) cairo_scaled_font_destroy(f);
  cairo_font_options_destroy(options);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

/* One print job of the report in a new window, which frees the control as it goes; false
 * when the print failed. noinline and not folded into one: callgrind counts the timed job
 * (print) apart from the capturing one. */
struct Job {
  static bool run(GFControl* control, Watch* w) {
    gfSetNotifyHook(control, watch, w);
    HWND frame = CreateWindowW(kBenchFrameClass, u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    HWND window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, 240, 320, frame,
                                 (HMENU)(uintptr_t)1, nullptr, control);
    w->before = heap_in_use();
    LRESULT result = SendMessageW(window, GFM_PRINT, 1, 0);
    DestroyWindow(window);
    DestroyWindow(frame);
    return result == 0;
  }
  __attribute__((noinline, noipa)) static bool print(GFControl* control, Watch* w) { return run(control, w); }
  __attribute__((noinline, noipa)) static bool capture(GFControl* control, Watch* w) {
    capturing = true;
    bool printed = run(control, w);
    capturing = false;
    return printed;
  }
};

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
    runs.clear();
    fonts.clear();
    bool printed = Job::capture(control, &w);
    /* the window took the control and freed it; the timed job prints a fresh one */
    control = sales_report_retrieved(state, file, rows);
    if (!control) break;
    w = Watch{};
    text_seconds = measure_seconds = 0;
    auto start = Clock::now();
    printed = Job::print(control, &w) && printed;
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!printed) state.SkipWithError("the print failed");
    start = Clock::now();
    reference_pdf("/tmp/qx_bench_print_reference.pdf");
    double cairo_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    state.counters["pages"] = (double)w.sheets;
    state.counters["ms_per_page"] = w.sheets > 0 ? seconds * 1000 / (double)w.sheets : 0;
    state.counters["seconds"] = seconds;
    state.counters["cairo_seconds"] = cairo_seconds;
    state.counters["ratio"] = cairo_seconds > 0 ? seconds / cairo_seconds : 0;
    state.counters["text_runs"] = (double)runs.size();
    state.counters["text_share"] = seconds > 0 ? text_seconds / seconds : 0;
    state.counters["measure_share"] = seconds > 0 ? measure_seconds / seconds : 0;
    state.counters["heap_after_page10_mb"] = w.after_ten / 1048576.0;
    state.counters["heap_peak_mb"] = w.peak / 1048576.0;
    state.counters["heap_growth_mb"] = w.peak > w.before ? (w.peak - w.before) / 1048576.0 : 0;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = usage.ru_maxrss / 1024.0;
  }
  runs.clear();
  runs.shrink_to_fit();
  vm_pdc_set_setup(nullptr);
  std::remove(file.c_str());
}

}  // namespace

BENCHMARK(BM_PrintSalesReport)->Arg(10000)->Arg(100000)->Unit(benchmark::kSecond)->Iterations(1)->UseManualTime();
