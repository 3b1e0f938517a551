/* bench_paint.cpp - a paint-sized workload on the drawing layer: 30 rows of 20 cells,
 * each filled and given a text, into an 800 x 600 memory device context. */
#include <benchmark/benchmark.h>

#include <string>

#include "qxce.h"

static void BM_PaintGrid(benchmark::State& state) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 800, 600);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HBRUSH brushes[2] = {CreateSolidBrush(0xFFFFFF), CreateSolidBrush(0xF0E0D0)};
  std::u16string texts[20];
  for (int c = 0; c < 20; c++) {
    std::string t = "Cell " + std::to_string(c * 37);
    texts[c] = std::u16string(t.begin(), t.end());
  }
  for (auto _ : state) {
    for (int r = 0; r < 30; r++) {
      for (int c = 0; c < 20; c++) {
        RECT cell = {c * 40, r * 20, c * 40 + 40, r * 20 + 20};
        FillRect(dc, &cell, brushes[(r + c) % 2]);
        DrawTextW(dc, texts[c].c_str(), -1, &cell, DT_LEFT | DT_SINGLELINE);
      }
    }
  }
  state.counters["frames_per_second"] =
      benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  for (HBRUSH b : brushes) DeleteObject(b);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}
BENCHMARK(BM_PaintGrid)->Unit(benchmark::kMillisecond);
