/* test_library.cpp - the graph library stand-in: charts drawn through GDI probe at the
 * heights and angles of their data, every type draws its series, null items and bad
 * handles are refused, and the calls are recorded in order. */
#include <gtest/gtest.h>

#include <string>

#include "graph/chart_probe.h"

namespace {

std::string narrow(const WCHAR* s) {
  std::string out;
  for (; s && *s; s++) out += *s < 0x80 ? (char)*s : '?';
  return out;
}

struct LibraryTest : testing::Test {
  VM_HEAP heap = nullptr;
  HBGRAPH graph = nullptr;
  int graphs_before = 0;

  void SetUp() override {
    graphs_before = qx_bgr_live_graphs();
    heap = vm_heap_create(0);
    graph = BGR_CreateGraph(nullptr, heap, nullptr, 200, 300);
    ASSERT_NE(graph, nullptr);
    qx_bgr_calls_clear();
  }
  void TearDown() override {
    BGR_DestroyGraph(graph);
    EXPECT_EQ(qx_bgr_live_graphs(), graphs_before);
    EXPECT_EQ(vm_heap_live_blocks(heap), 0u);  /* the graph's blocks all went back */
    vm_heap_destroy(heap);
  }

  void add(short series, const WCHAR* category, double value) {
    BGR_ITEM item{{category, BGR_ITEM_FLAGS, BGR_DATA_TEXT}, {&value, BGR_ITEM_FLAGS, BGR_DATA_DOUBLE}};
    ASSERT_GE(BGR_InsertItemObData(graph, series, 0, &item, 2), 0);
  }
  /* The graph as stacked columns on a scale of 0 to 100, drawn on canvas: its plot and scale. */
  void show_stacked(ChartCanvas& canvas, RECT* plot, double* low, double* high) {
    BGR_SetGraphType(graph, BGR_COLUMNSTACKED);
    double lo = 0, hi = 100;
    BGR_SetAxisMinMaxVal(graph, BGR_AXIS_VALUES, &lo, &hi);
    BGR_ShowGraph(graph, canvas.dc, 0, 0, 300, 200);
    qx_bgr_last_plot(plot, low, high);
  }
  /* Two series over five categories: A 10 .. 50, B 5 .. 45. */
  void two_series() {
    const WCHAR* names[] = {u"c1", u"c2", u"c3", u"c4", u"c5"};
    short a = BGR_CreateSeries(graph, u"A", 0), b = BGR_CreateSeries(graph, u"B", 0);
    for (int c = 0; c < 5; c++) add(a, names[c], 10.0 * (c + 1));
    for (int c = 0; c < 5; c++) add(b, names[c], 10.0 * (c + 1) - 5);
  }
};

TEST_F(LibraryTest, ColumnsRiseToTheirValues) {
  two_series();
  BGR_SetGraphType(graph, BGR_COLUMN);
  ChartCanvas canvas(300, 200);
  ASSERT_EQ(BGR_ShowGraph(graph, canvas.dc, 0, 0, 300, 200), 1);
  RECT plot;
  double low, high;
  qx_bgr_last_plot(&plot, &low, &high);
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 50);  /* the largest value is already round */
  double slot = (plot.right - plot.left) / 5.0;
  for (int s = 0; s < 2; s++)
    for (int c = 0; c < 5; c++) {
      int x = (int)lround(plot.left + slot * (c + (1 + s) / 3.0));
      double v = 10.0 * (c + 1) - 5 * s;
      int top = column_top(canvas.dc, plot, x, qx_bgr_series_color(graph, s));
      EXPECT_NEAR(top, value_y(plot, low, high, v), 1) << "series " << s << " category " << c;
    }
}

TEST_F(LibraryTest, StackedColumnsPileTheSeries) {
  two_series();
  ChartCanvas canvas(300, 200);
  RECT plot;
  double low, high;
  show_stacked(canvas, &plot, &low, &high);
  ASSERT_EQ(high, 100);
  double slot = (plot.right - plot.left) / 5.0;
  for (int c = 0; c < 5; c++) {
    int x = (int)lround(plot.left + slot * (c + 0.5));
    double a = 10.0 * (c + 1), b = a - 5;
    int top_a = column_top(canvas.dc, plot, x, qx_bgr_series_color(graph, 0));
    EXPECT_NEAR(top_a, value_y(plot, low, high, a), 1) << c;
    /* series B sits on A: its colour runs from A's top up to A + B */
    int y = top_a - 1;
    while (y > plot.top && GetPixel(canvas.dc, x, y) == qx_bgr_series_color(graph, 1)) y--;
    EXPECT_NEAR(y, value_y(plot, low, high, a + b), 1) << c;
  }
}

/* Categories are gathered over every series in first-seen order, and each series shows its
 * first item of a category: B names c4 before A does (A never does), and B's second c1 is
 * not drawn. Stacked, c1 is 10 + 7, c2 20, c3 30 + 5 and c4 B's 40 alone. */
TEST_F(LibraryTest, EverySeriesFindsItsItemOfEachCategory) {
  short a = BGR_CreateSeries(graph, u"A", 0), b = BGR_CreateSeries(graph, u"B", 0);
  add(a, u"c1", 10), add(a, u"c2", 20), add(a, u"c3", 30);
  add(b, u"c3", 5), add(b, u"c4", 40), add(b, u"c1", 7), add(b, u"c1", 100);
  ChartCanvas canvas(300, 200);
  RECT plot;
  double low, high;
  show_stacked(canvas, &plot, &low, &high);
  const double bottom[] = {10, 20, 30, 0}, total[] = {17, 20, 35, 40};
  double slot = (plot.right - plot.left) / 4.0;
  for (int c = 0; c < 4; c++) {
    int x = (int)lround(plot.left + slot * (c + 0.5));
    int y = plot.bottom - 1;
    if (bottom[c] > 0) {
      y = column_top(canvas.dc, plot, x, qx_bgr_series_color(graph, 0));
      EXPECT_NEAR(y, value_y(plot, low, high, bottom[c]), 1) << c;
    }
    while (y > plot.top && GetPixel(canvas.dc, x, y - 1) == qx_bgr_series_color(graph, 1)) y--;
    EXPECT_NEAR(y, value_y(plot, low, high, total[c]), 1) << c;
  }
}

TEST_F(LibraryTest, PieSlicesSpanTheirShares) {
  short s = BGR_CreateSeries(graph, u"", 0);
  const WCHAR* names[] = {u"a", u"b", u"c", u"d"};
  const double values[] = {10, 20, 30, 40};  /* 36, 72, 108 and 144 degrees */
  for (int i = 0; i < 4; i++) add(s, names[i], values[i]);
  BGR_SetGraphType(graph, BGR_PIE);
  ChartCanvas canvas(300, 200);
  BGR_ShowGraph(graph, canvas.dc, 0, 0, 300, 200);
  RECT plot;
  qx_bgr_last_plot(&plot, nullptr, nullptr);
  ASSERT_GT(plot.right - plot.left, 100);
  double start = 0;
  for (int i = 0; i < 4; i++) {
    double sweep = values[i] * 3.6;
    COLORREF own = qx_bgr_series_color(graph, i);
    /* inside the slice near both edges and in its middle, the slice's colour */
    for (double at : {start + 4, start + sweep / 2, start + sweep - 4})
      EXPECT_EQ(pie_color_at(canvas.dc, plot, at, 0.7), own) << "slice " << i << " at " << at;
    start += sweep;
  }
  /* outside the circle the background */
  EXPECT_EQ(pie_color_at(canvas.dc, plot, 45, 1.15), RGB(255, 255, 255));
}

/* Every type draws the first series' colour inside its plot and frees what it made. */
TEST_F(LibraryTest, EveryTypeDrawsItsSeries) {
  two_series();
  for (int type = BGR_AREA; type <= BGR_LINE3D; type++) {
    BGR_SetGraphType(graph, type);
    ChartCanvas canvas(300, 200);
    int gdi = qx_live_gdi_count();
    BGR_ShowGraph(graph, canvas.dc, 0, 0, 300, 200);
    EXPECT_EQ(qx_live_gdi_count(), gdi) << "type " << type;
    RECT plot;
    qx_bgr_last_plot(&plot, nullptr, nullptr);
    int seen = 0;
    for (int y = plot.top; y < plot.bottom; y++)
      for (int x = plot.left; x < plot.right; x++)
        seen += GetPixel(canvas.dc, x, y) == qx_bgr_series_color(graph, 0);
    EXPECT_GT(seen, 10) << "type " << type;
  }
}

TEST_F(LibraryTest, NullItemsDrawNothing) {
  short s = BGR_CreateSeries(graph, u"A", 0);
  add(s, u"x", 40);
  add(s, u"y", 40);
  ASSERT_EQ(BGR_SetItemNull(graph, s, 1), 1);
  EXPECT_EQ(BGR_SetItemNull(graph, s, 2), 0);   /* no such item */
  EXPECT_EQ(BGR_SetItemNull(graph, 3, 0), 0);   /* no such series */
  BGR_SetGraphType(graph, BGR_COLUMN);
  ChartCanvas canvas(300, 200);
  BGR_ShowGraph(graph, canvas.dc, 0, 0, 300, 200);
  RECT plot;
  double low, high;
  qx_bgr_last_plot(&plot, &low, &high);
  double slot = (plot.right - plot.left) / 2.0;
  COLORREF color = qx_bgr_series_color(graph, 0);
  EXPECT_NEAR(column_top(canvas.dc, plot, (int)lround(plot.left + slot * 0.5), color),
              value_y(plot, low, high, 40), 1);
  EXPECT_EQ(column_top(canvas.dc, plot, (int)lround(plot.left + slot * 1.5), color), -1);
}

TEST_F(LibraryTest, CallsAreRecordedAndBadHandlesRefused) {
  BGR_SetGraphType(graph, BGR_LINE);
  double v = 7;
  BGR_ITEM item{{u"k", BGR_ITEM_FLAGS, BGR_DATA_TEXT}, {&v, BGR_ITEM_FLAGS, BGR_DATA_DOUBLE}};
  EXPECT_EQ(BGR_InsertItemObData(graph, 0, 0, &item, 2), -1);  /* no series yet */
  EXPECT_EQ(BGR_CreateSeries(graph, u"S", 0), 0);
  EXPECT_EQ(BGR_InsertItemObData(graph, 0, 0, &item, 2), 0);
  HBGRAPH bogus = (HBGRAPH)heap;                              /* not a graph record */
  EXPECT_EQ(BGR_SetGraphType(bogus, 1), 0);
  EXPECT_EQ(BGR_ShowGraph(nullptr, nullptr, 0, 0, 1, 1), 0);
  const char* expected[] = {"BGR_SetGraphType(11)", "BGR_InsertItemObData(0,k,7)",
                            "BGR_CreateSeries(S)", "BGR_InsertItemObData(0,k,7)",
                            "BGR_SetGraphType(1)", "BGR_ShowGraph(0,0,1,1)"};
  ASSERT_EQ(qx_bgr_call_count(), 6);
  for (int i = 0; i < 6; i++) EXPECT_EQ(narrow(qx_bgr_call(i)), expected[i]);
}

}  // namespace
