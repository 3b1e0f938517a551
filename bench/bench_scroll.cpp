/* bench_scroll.cpp - scrolling a Gridform window: a 100,000-row grid (240 x 320, six columns
 * with formats and borders) scrolled from the top to the bottom one row at a time through
 * the window's line-down message, each step moving the pixels and painting the uncovered
 * row; beside it the reference, a full repaint of the same window. Counters: rows per second
 * of the scroll, the time of one scroll step and of one full repaint (milliseconds), and
 * their ratio. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "data/data.h"
#include "syntax/syntax.h"
#include "view/view.h"
#include "bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kRows = 100000;

const char16_t* const grid_definition =
    u"release 9;\n"
    u"gridform(units=1 processing=1)\n"
    u"header(height=18)\n"
    u"detail(height=16)\n"
    u"table(column=(type=long name=id dbname=\"id\") column=(type=number name=amount dbname=\"amount\"))\n"
    u"text(band=header name=t1 text=\"Id\" x=\"2\" y=\"2\" width=\"36\" height=\"14\")\n"
    u"text(band=header name=t2 text=\"Amount\" x=\"40\" y=\"2\" width=\"56\" height=\"14\")\n"
    u"column(band=detail id=1 name=id x=\"2\" y=\"1\" width=\"36\" height=\"14\" format=\"#,##0\" border=\"2\")\n"
    u"column(band=detail id=2 name=amount x=\"40\" y=\"1\" width=\"56\" height=\"14\" format=\"#,##0.00\")\n"
    u"compute(band=detail name=twice expression=\"amount * 2\" x=\"98\" y=\"1\" width=\"56\" height=\"14\""
    u" format=\"#,##0.00\" border=\"5\")\n"
    u"compute(band=detail name=odd expression=\"if(mod(id, 2) = 1, 'odd', 'even')\" x=\"156\" y=\"1\""
    u" width=\"40\" height=\"14\")\n"
    u"line(band=detail x1=\"0\" y1=\"15\" x2=\"240\" y2=\"15\")\n";

/* The Gridform with its rows; NULL when it could not be made. */
GFControl* grid_control() {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(grid_definition, error, nullptr);
  if (!control) return nullptr;
  gfAttachControl(control, nullptr);
  for (int32_t id = 1; id <= kRows; id++) {
    int32_t row = gfInsertRowAt(control, 0) - 1;
    auto* value = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
    *value = id;
    auto* amount = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
    *amount = id * 1.25;
    if (gfRowChangeValue(control, row, 1, value) != 0 || gfRowChangeValue(control, row, 2, amount) != 0) {
      gfFree(control);
      return nullptr;
    }
  }
  return control;
}

void BM_ScrollRowByRow(benchmark::State& state) {
  HWND frame = nullptr;
  HWND window = bench_grid_window(state, grid_control(), &frame);
  if (!window) return;
  GFControl* control = gfWindowControl(window);
  GFLayout* layout = gfLayoutOf(control);
  double scroll_seconds = 0, repaint_seconds = 0;
  int64_t steps = 0, repaints = 0;
  for (auto _ : state) {
    SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    auto start = Clock::now();
    while (layout->first_row_position < layout->vertical_range) {
      SendMessageW(window, WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), 0);
      steps++;
    }
    scroll_seconds += std::chrono::duration<double>(Clock::now() - start).count();
    /* the reference: whole repaints of the window, at the bottom */
    start = Clock::now();
    for (int i = 0; i < 500; i++) {
      InvalidateRect(window, nullptr, TRUE);
      UpdateWindow(window);
      repaints++;
    }
    repaint_seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  double step_ms = steps ? scroll_seconds * 1000 / steps : 0;
  double repaint_ms = repaints ? repaint_seconds * 1000 / repaints : 0;
  state.counters["rows_per_second"] = scroll_seconds > 0 ? steps / scroll_seconds : 0;
  state.counters["scroll_step_ms"] = step_ms;
  state.counters["full_repaint_ms"] = repaint_ms;
  state.counters["step_over_repaint"] = repaint_ms > 0 ? step_ms / repaint_ms : 0;
  DestroyWindow(window);
  DestroyWindow(frame);
}

}  // namespace

BENCHMARK(BM_ScrollRowByRow)->Unit(benchmark::kSecond)->Iterations(1);
