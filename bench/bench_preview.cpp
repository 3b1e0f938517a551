/* bench_preview.cpp - the print preview: one frame of a 12-page report's preview with its
 * rulers (sheet, margin box, ticks and labels, markers and the page's rows) painted into a
 * memory DC, in frames per second; one step of a margin drag's NOTXOR line beside the full
 * repaint it spares; and one line step of the scroll bar within a page in a small window
 * (the window's pixels moved, the strip they leave painted). */
#include <benchmark/benchmark.h>

#include "data/data.h"
#include "print/print.h"
#include "syntax/syntax.h"
#include "view/view.h"
#include "bench_support.h"

namespace {

/* Twelve pages of three rows, a header and a page number in the footer. */
const char16_t* const report =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"header(height=20)\n"
    u"footer(height=20)\n"
    u"detail(height=300)\n"
    u"table(column=(type=long name=id dbname=\"id\"))\n"
    u"text(band=header text=\"Report\" x=\"1\" y=\"1\" width=\"200\" height=\"16\")\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"80\" height=\"16\")\n"
    u"compute(band=footer name=pages expression=\"'Page ' + string(page()) + ' of ' + "
    u"string(pagecount())\" x=\"1\" y=\"1\" width=\"200\" height=\"16\")\n";

const int kWidth = 900, kHeight = 1100;   /* the whole sheet with its rulers */

/* A preview window of the report with its 36 rows, and a memory DC to paint into. */
struct PreviewWindow {
  GFControl* control = nullptr;
  HWND frame = nullptr, window = nullptr;
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;

  int width = kWidth, height = kHeight;

  bool open(int w = kWidth, int h = kHeight) {
    width = w, height = h;
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(report, error, nullptr);
    if (!control || !bench_frame_class()) return false;
    gfAttachControl(control, nullptr);
    for (int32_t id = 1; id <= 36; id++) {
      int32_t row = gfInsertRowAt(control, 0) - 1;
      auto* value = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
      *value = id;
      gfRowChangeValue(control, row, 1, value);
    }
    frame = CreateWindowW(kBenchFrameClass, u"", WS_VISIBLE, 0, 0, width, height, nullptr, nullptr, nullptr,
                          nullptr);
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, width, height, frame,
                            (HMENU)1, nullptr, control);
    if (!window) return false;
    WCHAR* answer = gfModify(window, u"gridform.print.preview=yes gridform.print.preview.rulers=yes");
    if (answer) gfStgFree(window, answer);
    HDC screen = GetDC(window);
    dc = CreateCompatibleDC(screen);
    bitmap = CreateCompatibleBitmap(screen, width, height);
    old = SelectObject(dc, bitmap);
    ReleaseDC(window, screen);
    return true;
  }
  void paint() {
    RECT all{0, 0, width, height};
    gfPaintDC(window, dc, &all);
  }
  ~PreviewWindow() {
    if (dc) {
      SelectObject(dc, old);
      DeleteObject(bitmap);
      DeleteDC(dc);
    }
    if (window) DestroyWindow(window);
    else if (control) gfFree(control);
    if (frame) DestroyWindow(frame);
  }
};

}  // namespace

/* Opens the preview window of the size, or marks the benchmark skipped. */
static bool opened(PreviewWindow& p, benchmark::State& state, int width = kWidth, int height = kHeight) {
  if (p.open(width, height)) return true;
  state.SkipWithError("the preview window could not be made");
  return false;
}

/* The rate of the loop's iterations under name. */
static void count_rate(benchmark::State& state, const char* name) {
  state.counters[name] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}

/* Whole frames of the sheet, at its full size or in a 240 x 320 window. */
static void BM_PreviewFrame(benchmark::State& state) {
  PreviewWindow p;
  if (!opened(p, state)) return;
  for (auto _ : state) p.paint();
  count_rate(state, "frames_per_second");
}
BENCHMARK(BM_PreviewFrame)->Unit(benchmark::kMillisecond);

static void BM_PreviewSmallFrame(benchmark::State& state) {
  PreviewWindow p;
  if (!opened(p, state, 240, 320)) return;
  for (auto _ : state) p.paint();
  count_rate(state, "frames_per_second");
}
BENCHMARK(BM_PreviewSmallFrame)->Unit(benchmark::kMicrosecond);

/* One move of the left margin's drag line (the last line taken away, the next drawn). */
static void BM_PreviewDragLine(benchmark::State& state) {
  PreviewWindow p;
  if (!opened(p, state)) return;
  gfLayoutOf(p.control)->pointer_kind = 11;
  gfPreviewDragBegin(p.control, 42, 5);
  int x = 42;
  for (auto _ : state) gfPreviewDragLine(p.control, x = x == 42 ? 43 : 42, 5);
  count_rate(state, "steps_per_second");
}
BENCHMARK(BM_PreviewDragLine)->Unit(benchmark::kMicrosecond);

/* One line step of the vertical bar within a page of a 240 x 320 window, down and up in
 * turn (beside the small window's whole frame). */
static void BM_PreviewLineStep(benchmark::State& state) {
  PreviewWindow p;
  if (!opened(p, state, 240, 320)) return;
  UpdateWindow(p.window);
  int code = SB_LINEDOWN;
  for (auto _ : state) {
    SendMessageW(p.window, WM_VSCROLL, code, 0);
    code = code == SB_LINEDOWN ? SB_LINEUP : SB_LINEDOWN;
  }
  count_rate(state, "steps_per_second");
}
BENCHMARK(BM_PreviewLineStep)->Unit(benchmark::kMicrosecond);
