/* bench_selection.cpp - selecting cells and reading them: a 100,000-row grid of ten number
 * columns; a press on the first cell, End to the last row (the window scrolls there), a
 * Shift press on the last row's last cell (the selection reaches it) and the selected values
 * read as text (SELECTED.DATA); beside it the reference, the same rows written as
 * tab-separated text as `qxgf retrieve` writes them. Counters: the milliseconds of each and
 * their ratio (the goal: within 2). */
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "api/host_support.h"
#include "data/data.h"
#include "edit/edit.h"
#include "syntax/syntax.h"
#include "view/view.h"
#include "bench_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int32_t kRows = 100000;
constexpr int kColumns = 10;

std::u16string grid_definition() {
  std::u16string table = u"table(", columns;
  for (int i = 1; i <= kColumns; i++) {
    std::u16string n(1, char16_t(u'a' + i - 1));
    std::u16string x = std::u16string(u"") + char16_t(u'0' + (i - 1) * 22 / 100) +
                       char16_t(u'0' + (i - 1) * 22 / 10 % 10) + char16_t(u'0' + (i - 1) * 22 % 10);
    table += u"column=(type=long name=" + n + u" dbname=\"" + n + u"\") ";
    columns += u"column(band=detail id=" + std::u16string(i == 10 ? u"10" : std::u16string(1, char16_t(u'0' + i))) +
               u" name=" + n + u" x=\"" + x + u"\" y=\"1\" width=\"20\" height=\"14\")\n";
  }
  return u"release 9;\ngridform(units=1 processing=1 selected.mouse=yes)\nheader(height=18)\n"
         u"detail(height=16)\n" + table + u")\n" + columns;
}

/* The grid with its rows; NULL when it could not be made. */
GFControl* grid_control() {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(grid_definition().c_str(), error, nullptr);
  if (!control) return nullptr;
  gfAttachControl(control, nullptr);
  for (int32_t id = 1; id <= kRows; id++) {
    int32_t row = gfInsertRowAt(control, 0) - 1;
    for (int c = 1; c <= kColumns; c++) {
      auto* value = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
      *value = id * 10 + c;
      if (gfRowChangeValue(control, row, c, value) != 0) {
        gfFree(control);
        return nullptr;
      }
    }
  }
  return control;
}

/* A press and release of the left button at (x, y), with Shift held when asked. */
void press(HWND window, int x, int y, bool shift) {
  qx_set_key_state(VK_SHIFT, shift, FALSE);
  SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON | (shift ? MK_SHIFT : 0), MAKELPARAM(x, y));
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  qx_set_key_state(VK_SHIFT, FALSE, FALSE);
}

void BM_SelectAllRowsAndReadThem(benchmark::State& state) {
  HWND frame = nullptr;
  HWND window = bench_grid_window(state, grid_control(), &frame);
  if (!window) return;
  GFControl* control = gfWindowControl(window);
  double select_seconds = 0, reference_seconds = 0, read_seconds = 0;
  size_t selected_bytes = 0, reference_bytes = 0;
  for (auto _ : state) {
    SendMessageW(window, GFM_SCROLLTOROW, 0, 1);
    auto start = Clock::now();
    press(window, 5, 18 + 8, false);                       /* the first cell */
    SendMessageW(window, GFM_SCROLLTOROW, 0, kRows);       /* End */
    GFRect last;
    gfRowRect(control, &last, kRows - 1);
    press(window, 9 * 22 + 10, (last.top + last.bottom) / 2, true);
    auto read = Clock::now();
    WCHAR* text = gfSelectedDataText(control);
    read_seconds += std::chrono::duration<double>(Clock::now() - read).count();
    selected_bytes = (size_t)lstrlenW(text);
    vm_mem_free(control->heap, text);
    select_seconds += std::chrono::duration<double>(Clock::now() - start).count();

    start = Clock::now();                                  /* the reference */
    std::string rows;
    for (int32_t r = 0; r < kRows; r++) {
      for (int c = 1; c <= kColumns; c++) {
        if (c > 1) rows += '\t';
        gfHostAppendItem(&rows, control, r, c);
      }
      rows += "\r\n";
    }
    reference_bytes = rows.size();
    reference_seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  double n = (double)state.iterations();
  state.counters["select_and_read_ms"] = select_seconds * 1000 / n;
  state.counters["read_ms"] = read_seconds * 1000 / n;
  state.counters["reference_ms"] = reference_seconds * 1000 / n;
  state.counters["ratio"] = reference_seconds > 0 ? select_seconds / reference_seconds : 0;
  state.counters["selected_chars"] = (double)selected_bytes;
  state.counters["reference_chars"] = (double)reference_bytes;
  DestroyWindow(window);
  DestroyWindow(frame);
}

}  // namespace

BENCHMARK(BM_SelectAllRowsAndReadThem)->Unit(benchmark::kMillisecond)->Iterations(3);
