/* bench_graph.cpp - drawing a column chart of 1,000 to 40,000 categories in two series on a
 * 300 x 200 bitmap through the graph library: the categories are gathered once, so the
 * time grows with the items. */
#include <benchmark/benchmark.h>

#include <string>

#include "qxbgr25.h"
#include "qxce.h"

namespace {

void BM_ColumnChart(benchmark::State& state) {
  int32_t categories = (int32_t)state.range(0);
  VM_HEAP heap = vm_heap_create(0);
  HBGRAPH graph = BGR_CreateGraph(nullptr, heap, nullptr, 200, 300);
  short series[2] = {BGR_CreateSeries(graph, u"A", 0), BGR_CreateSeries(graph, u"B", 0)};
  for (short s : series)
    for (int32_t c = 0; c < categories; c++) {
      std::u16string name = u"c";
      for (char d : std::to_string(c)) name += (char16_t)d;
      double value = (double)(c % 97 + s);
      BGR_ITEM item{{name.c_str(), BGR_ITEM_FLAGS, BGR_DATA_TEXT},
                    {&value, BGR_ITEM_FLAGS, BGR_DATA_DOUBLE}};
      BGR_InsertItemObData(graph, s, 0, &item, 2);
    }
  BGR_SetGraphType(graph, BGR_COLUMN);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 300, 200);
  HGDIOBJ old = SelectObject(dc, bitmap);
  for (auto _ : state) BGR_ShowGraph(graph, dc, 0, 0, 300, 200);
  state.SetItemsProcessed(state.iterations() * categories * 2);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  BGR_DestroyGraph(graph);
  vm_heap_destroy(heap);
}
BENCHMARK(BM_ColumnChart)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace
