/* test_graph.cpp - the graph glue: a graph object fed from rows (two series, five
 * categories) gives its library calls in order and draws columns and pie slices at the
 * heights and angles of the data; a missing or incomplete library leaves only the border;
 * a changed value rebuilds the graph; the row comparator is a strict weak ordering. */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "graph/chart_probe.h"
#include "syntax/syntax.h"
#include "view/graph.h"
#include "window_fixture.h"

namespace {

/* A graph of the sum of amount by region (series) and category. */
std::u16string sales_definition(int graphtype, int border = 0, const char16_t* values = u"sum(amount for graph)") {
  // Writes the graph type as two digits, 7 as "07" and 13 as "13", and the border as one, so the
  // arguments must stay within 0 to 99 and 0 to 9. The colours are decimal: 16777215 comes back as
  // 0xFFFFFF and 8421504 as 0x808080 in the recorded calls.
  return std::u16string(
             u"release 9;\n"
             u"detail(height=20)\n"
             u"table(column=(type=char(10) name=region dbname=\"region\")\n"
             u" column=(type=char(10) name=cat dbname=\"cat\")\n"
             u" column=(type=long name=amount dbname=\"amount\"))\n"
             u"graph(band=detail name=g x=\"0\" y=\"0\" width=\"300\" height=\"200\" graphtype=\"") +
         (char16_t)(u'0' + graphtype / 10) + (char16_t)(u'0' + graphtype % 10) +
         u"\" border=\"" + (char16_t)(u'0' + border) +
         u"\" series=\"region\" category=\"cat\" values=\"" + values +
         u"\" title=\"Sales\" legend=\"2\" color=\"0\" backcolor=\"16777215\" shadecolor=\"8421504\")\n";
}

// One table row as text; compile converts each field to the type of its column.
struct Sale {
  const char16_t* region;
  const char16_t* category;
  const char16_t* amount;
};
/* East 10 .. 50 (c2 in two rows), West 5 .. 45, in no particular order. */
const Sale sales[] = {{u"West", u"c3", u"25"}, {u"East", u"c2", u"12"}, {u"East", u"c5", u"50"},
                      {u"West", u"c1", u"5"},  {u"East", u"c1", u"10"}, {u"West", u"c5", u"45"},
                      {u"East", u"c4", u"40"}, {u"West", u"c2", u"15"}, {u"East", u"c3", u"30"},
                      {u"West", u"c4", u"35"}, {u"East", u"c2", u"8"}};

// Copies the library's call log, oldest first. The log keeps growing until qx_bgr_calls_clear, so
// a test clears it before the step it wants to look at.
std::vector<std::string> recorded_calls() {
  std::vector<std::string> out;
  for (int i = 0; i < qx_bgr_call_count(); i++) out.push_back(narrow(qx_bgr_call(i)));
  return out;
}

// Owns one control per test and checks that no graph outlives it. The number of live graphs is
// taken before the test and compared after the control is freed. A test that frees its control
// early must set the pointer to null, or TearDown frees it again.
struct GraphTest : testing::Test {
  GFControl* control = nullptr;
  int graphs_before = 0;

  void SetUp() override { graphs_before = qx_bgr_live_graphs(); }
  void TearDown() override {
    if (control) gfFree(control);
    EXPECT_EQ(qx_bgr_live_graphs(), graphs_before);  /* freeing the control destroyed them */
    // The library and its name are shared by the whole process, so both are reset here; otherwise
    // the module chosen by one test would carry over into the next.
    gfUnloadGraphLibrary();
    gfSetGraphLibraryName(nullptr);
  }

  // Compiles a definition and loads the sales into it. The ASSERT macros leave only this helper,
  // not the calling test.
  void compile(const std::u16string& text) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(text.c_str(), error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    gfAttachControl(control, nullptr);
    for (const Sale& s : sales) {
      // Inserting before row 0 appends, so the rows keep the order of the sales array. The answer
      // counts from 1, hence the row - 1 below.
      int32_t row = gfInsertRowAt(control, 0);
      ASSERT_GT(row, 0);
      const WCHAR* texts[] = {s.region, s.category, s.amount};
      // Table columns count from 1 and the texts from 0.
      for (int c = 1; c <= 3; c++)
        ASSERT_EQ(gfRowStoreValue(control, row - 1, c,
                                  gfColumnValueFromText(control->heap, &control->table->columns[c], texts[c - 1])),
                  0);
    }
    // Forgets whatever was recorded while the rows were loaded, so the tests see just their own
    // calls.
    qx_bgr_calls_clear();
  }
  // The graph is the one object in the detail band, so the first is the right one.
  GFObject* graph() { return control->detail_band->first; }
  void draw(ChartCanvas& canvas, const RECT& rect) { gfDrawGraph(canvas.dc, control, graph(), &rect, 0); }
};

// Fixes the whole conversation with the library, setup calls first and then data. The vectors are
// compared whole, so a missing, additional or reordered call fails.
TEST_F(GraphTest, RowsBecomeTheLibraryCallsInOrder) {
  compile(sales_definition(7));
  ChartCanvas canvas(300, 200);
  HBGRAPH handle = gfBuildGraph(control, gfTargetOf(control), graph(), 0, 300, 200, canvas.dc);
  ASSERT_NE(handle, nullptr);
  // The create call records the height before the width, and graphtype 7 reaches the library as 6.
  // The series number in each item call counts from 0 in the order the series were created.
  std::vector<std::string> expected = {
      "BGR_CreateGraph(200,300)", "BGR_SetGraphType(6)", "BGR_SetBorder(0)",
      "BGR_SetAllColors(0x000000)", "BGR_SetAllBkColors(0xFFFFFF)", "BGR_SetShadeColor(0x808080)",
      "BGR_SetTitle(Sales)",
      /* each axis: its data type, then its values' and its label's text parts */
      "BGR_SetSeriesDataType(1)", "BGR_SetDisplayAttributes(5,,0x000000)",
      "BGR_SetDisplayAttributes(2,,0x000000)", "BGR_SetCategoryDataType(1)",
      "BGR_SetDisplayAttributes(6,,0x000000)", "BGR_SetDisplayAttributes(3,,0x000000)",
      "BGR_SetValueDataType(2)", "BGR_SetDisplayAttributes(7,,0x000000)",
      "BGR_SetDisplayAttributes(4,,0x000000)", "BGR_SetLegend(2)",
      "BGR_SetDisplayAttributes(1,,0x000000)", "BGR_SetDisplayAttributes(8,,0x000000)",
      "BGR_SetDisplayAttributes(9,,0x000000)",
      /* sorted by series, then category; c2 of East sums its two rows */
      "BGR_CreateSeries(East)", "BGR_InsertItemObData(0,c1,10)", "BGR_InsertItemObData(0,c2,20)",
      "BGR_InsertItemObData(0,c3,30)", "BGR_InsertItemObData(0,c4,40)",
      "BGR_InsertItemObData(0,c5,50)", "BGR_CreateSeries(West)", "BGR_InsertItemObData(1,c1,5)",
      "BGR_InsertItemObData(1,c2,15)", "BGR_InsertItemObData(1,c3,25)",
      "BGR_InsertItemObData(1,c4,35)", "BGR_InsertItemObData(1,c5,45)"};
  EXPECT_EQ(recorded_calls(), expected);
  /* a range-0 graph is built once: the next build answers the same graph without calls */
  qx_bgr_calls_clear();
  // A different row is passed on purpose: the answer must still be the first handle.
  EXPECT_EQ(gfBuildGraph(control, gfTargetOf(control), graph(), 3, 300, 200, canvas.dc), handle);
  EXPECT_EQ(qx_bgr_call_count(), 0);
  // The object is named g; the lookup ignores case.
  EXPECT_EQ(gfGetGraphByName(control, u"G"), handle);
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, 11);  /* the table has its rows back */
  // The counter of row walks must be back at zero once the build has finished.
  EXPECT_EQ(control->row_walks, 0);
}

TEST_F(GraphTest, ColumnChartProbesAtTheSums) {
  compile(sales_definition(7));
  ChartCanvas canvas(320, 220);
  draw(canvas, RECT{10, 10, 310, 210});
  RECT plot;
  double low, high;
  qx_bgr_last_plot(&plot, &low, &high);
  // The largest sum, East c5 with 50, is the top of the scale; the expected heights below depend
  // on it.
  ASSERT_EQ(high, 50);
  HBGRAPH handle = gfGetGraphByName(control, u"g");
  // The five categories share the plot's width equally.
  double slot = (plot.right - plot.left) / 5.0;
  for (int s = 0; s < 2; s++)
    for (int c = 0; c < 5; c++) {
      // Within a slot the probe for series 0 lies at one third and for series 1 at two thirds: in
      // a slot 60 pixels wide, at 20 and 40.
      int x = (int)lround(plot.left + slot * (c + (1 + s) / 3.0));
      // East is 10, 20 .. 50 and West 5 less in each category, so c = 4 and s = 1 give 45.
      double v = 10.0 * (c + 1) - 5 * s;
      // The top of the column in the series' colour may be one pixel off, which allows for
      // rounding.
      EXPECT_NEAR(column_top(canvas.dc, plot, x, qx_bgr_series_color(handle, s)),
                  value_y(plot, low, high, v), 1)
          << "series " << s << " category " << c;
    }
  // The drawing mark must not stay set after the draw has returned.
  EXPECT_EQ(gfGraphFlags(graph()) & GF_GRAPH_DRAWING, 0u);
}

// A pie shows one series, so West's 125 must not enter the total.
TEST_F(GraphTest, PieChartSlicesFollowTheFirstSeries) {
  compile(sales_definition(13));
  ChartCanvas canvas(300, 200);
  draw(canvas, RECT{0, 0, 300, 200});
  RECT plot;
  double total;
  // For a pie the third output carries the total of the slices instead of the top of a scale.
  qx_bgr_last_plot(&plot, nullptr, &total);
  ASSERT_EQ(total, 150);  /* East: 10 + 20 + 30 + 40 + 50 */
  HBGRAPH handle = gfGetGraphByName(control, u"g");
  double start = 0;
  for (int c = 0; c < 5; c++) {
    // Each slice takes its share of the circle: 10 of 150 is 24 degrees, then 48, 72, 96 and 120,
    // together 360.
    double sweep = 10.0 * (c + 1) / 150 * 360;
    // Probes lie 3 degrees inside both edges and in the middle, so a slice that starts or ends in
    // the wrong place shows another colour. Even the narrowest slice, 24 degrees, has room for
    // them. Colours go by slice here, not by series.
    for (double at : {start + 3, start + sweep / 2, start + sweep - 3})
      EXPECT_EQ(pie_color_at(canvas.dc, plot, at, 0.7), qx_bgr_series_color(handle, c))
          << "slice " << c << " at " << at;
    start += sweep;
  }
}

/* The entry points the engine resolves, in no particular order. */
const char16_t* const entry_points[] = {
    u"BGR_CreateGraph", u"BGR_ReCreateGraph", u"BGR_DestroyGraph", u"BGR_ShowGraph",
    u"BGR_ShowGraphDirect", u"BGR_SetGraphType", u"BGR_SetBorder", u"BGR_SetAllColors",
    u"BGR_SetAllBkColors", u"BGR_SetShadeColor", u"BGR_SetColor", u"BGR_SetBkColor",
    u"BGR_SetPerspective", u"BGR_SetRotation", u"BGR_SetDepth", u"BGR_SetElevation",
    u"BGR_SetGap", u"BGR_SetOverlap", u"BGR_SetTitle", u"BGR_SetLegend",
    u"BGR_SetDisplayAttributes", u"BGR_SetFontHeight", u"BGR_GetFontHeight",
    u"BGR_SetSeriesSort", u"BGR_SetCategorySort", u"BGR_SetSeriesDataType",
    u"BGR_SetCategoryDataType", u"BGR_SetValueDataType", u"BGR_SetAxisAutoScale",
    u"BGR_SetAxisMajorDivs", u"BGR_SetAxisMinorDivs", u"BGR_SetAxisLabelEveryN",
    u"BGR_SetAxisShadeBackEdge", u"BGR_SetAxisLabel", u"BGR_SetAxisFrame",
    u"BGR_SetAxisPrimaryLine", u"BGR_SetAxisSecondaryLine", u"BGR_SetAxisMajorGridLine",
    u"BGR_SetAxisMinorGridLine", u"BGR_SetAxisOriginLine", u"BGR_SetAxisDropLines",
    u"BGR_SetAxisMajorTic", u"BGR_SetAxisMinorTic", u"BGR_SetAxisMinVal", u"BGR_SetAxisMaxVal",
    u"BGR_SetAxisMinMaxVal", u"BGR_SetAxisMinValDateTime", u"BGR_SetAxisMaxValDateTime",
    u"BGR_SetAxisMinMaxValDateTime", u"BGR_SetAxisMinMaxValString", u"BGR_SetAxisRoundTo",
    u"BGR_SetAxisRoundToUnit", u"BGR_SetAxisScaleType", u"BGR_SetAxisValueType",
    u"BGR_SetAxisValues", u"BGR_CreateSeries", u"BGR_DestroySeries", u"BGR_InsertItemObData",
    u"BGR_SetItemNull"};

/* Registers an in-process module with the real library's entry points, less one. */
void register_module(const char16_t* name, const char16_t* left_out) {
  HMODULE real = LoadLibraryW(u"qxbgr25.dll");
  ASSERT_NE(real, nullptr);
  HINSTANCE module = qx_module_register(name);
  // Passing null for left_out copies every entry; otherwise the one with that exact name is
  // skipped.
  for (const char16_t* entry : entry_points)
    if (!left_out || lstrcmpW(entry, left_out) != 0) qx_module_add_proc(module, entry, GetProcAddressW(real, entry));
  FreeLibrary(real);
}

TEST_F(GraphTest, WithoutACompleteLibraryOnlyTheBorderIsDrawn) {
  register_module(u"qxbgrfull.dll", nullptr);
  // A single absent entry point must be enough for the load to be refused.
  register_module(u"qxbgrpartial.dll", u"BGR_SetItemNull");
  const struct {
    const char16_t* library;
    bool loads;
  } cases[] = {{u"qxbgrfull.dll", true}, {u"qxbgrpartial.dll", false}, {u"qxbgrnone.dll", false}};
  for (const auto& k : cases) {
    SCOPED_TRACE(narrow(k.library));
    compile(sales_definition(7, 1));
    // A library that is already loaded has to go before the name is changed, so that the load
    // below goes by the new name.
    gfUnloadGraphLibrary();
    gfSetGraphLibraryName(k.library);
    EXPECT_EQ(gfLoadGraphLibrary(), k.loads ? 1 : 0);
    // Unloaded again, so the draw has to find the library by itself.
    gfUnloadGraphLibrary();
    ChartCanvas canvas(120, 100);
    RECT rect{10, 10, 110, 90};
    draw(canvas, rect);
    // The border lies outside the rectangle: left 10 puts it at x 9, and the exclusive bottom 90
    // is itself a border row.
    EXPECT_NE(GetPixel(canvas.dc, 9, 50), RGB(255, 255, 255));   /* the border, left */
    EXPECT_NE(GetPixel(canvas.dc, 60, 90), RGB(255, 255, 255));  /* and below */
    // Counts the pixels inside the rectangle, 100 by 80, where no border falls. A refused library
    // must leave every one of them white.
    int inked = 0;
    for (int y = rect.top; y < rect.bottom; y++)
      for (int x = rect.left; x < rect.right; x++) inked += GetPixel(canvas.dc, x, y) != RGB(255, 255, 255);
    if (k.loads) EXPECT_GT(inked, 500);
    else EXPECT_EQ(inked, 0);
    EXPECT_EQ(gfGetGraphByName(control, u"g") != nullptr, k.loads);
    // Each case compiles its own control; the null keeps TearDown from freeing this one twice.
    gfFree(control);
    control = nullptr;
  }
}

TEST_F(GraphTest, AChangedValueRebuildsTheGraph) {
  compile(sales_definition(7));
  ChartCanvas canvas(300, 200);
  draw(canvas, RECT{0, 0, 300, 200});
  ASSERT_EQ(gfGraphHandleCount(graph()), 1);
  // Counted from 0, this is the third entry of sales.
  int32_t row = 2;  /* East c5: 50 */
  int32_t* amount = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
  *amount = 70;
  ASSERT_EQ(gfRowChangeValue(control, row, 3, amount), 0);
  // Cleared after the value was stored, so the log holds just what the notification causes.
  qx_bgr_calls_clear();
  gfItemChanged(control, row, 3);
  // The old graph is destroyed at the notification itself, not at the next draw, which then builds
  // a new one.
  EXPECT_EQ(gfGraphHandleCount(graph()), 0);
  EXPECT_EQ(recorded_calls(), std::vector<std::string>{"BGR_DestroyGraph()"});
  draw(canvas, RECT{0, 0, 300, 200});
  std::vector<std::string> calls = recorded_calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "BGR_InsertItemObData(0,c5,70)"), calls.end());
  double high;
  qx_bgr_last_plot(nullptr, nullptr, &high);
  EXPECT_EQ(high, 100);  /* 70 rounds the scale up */
}

TEST_F(GraphTest, RowsWithEqualKeysCompareEqual) {
  for (int graphtype : {7, 14}) {
    SCOPED_TRACE(graphtype);
    compile(sales_definition(graphtype));
    // A fresh context for each graph type; the comparator reads the rows through it and records in
    // it what decided.
    GFGraphSortContext context{(GFGraphObject*)graph(), GFEvalContext{control, 0, control->table}, 0, 0, 0};
    // The items being sorted are row numbers carried in pointers, not addresses.
    auto cmp = [&](int a, int b) { return gfGraphSortCmp(&context, (void*)(intptr_t)a, (void*)(intptr_t)b); };
    EXPECT_EQ(cmp(1, 10), 0);  /* East c2 twice */
    // Equality must hold in both directions; a comparator that put either row first would give the
    // sort contradictory answers.
    EXPECT_EQ(cmp(10, 1), 0);
    EXPECT_EQ(cmp(4, 4), 0);
    EXPECT_LT(cmp(4, 1), 0);   /* East c1 before East c2 */
    EXPECT_GT(cmp(1, 4), 0);
    // Reset so that the flag checked below can only come from the next comparison, East c5 against
    // West c3.
    context.series_changed = 0;
    EXPECT_LT(cmp(2, 0), 0);   /* East before West, decided by the series */
    EXPECT_EQ(context.series_changed, 1u);
    gfFree(control);
    control = nullptr;
  }
}

/* Without aggregates and series every row is its own item, in row order. */
TEST_F(GraphTest, PlainValuesGiveOneItemPerRow) {
  std::u16string text = sales_definition(12, 0, u"amount");
  size_t at = text.find(u"series=\"region\" ");
  // 16 is the length of the text searched for, with its trailing space; the two must change
  // together. If the text were not found, erase would throw.
  text.erase(at, 16);
  compile(text);
  ChartCanvas canvas(300, 200);
  ASSERT_NE(gfBuildGraph(control, gfTargetOf(control), graph(), 0, 300, 200, canvas.dc), nullptr);
  std::vector<std::string> items;
  // Keeps the calls that begin with the item call's name and drops the setup calls.
  for (const std::string& call : recorded_calls())
    if (call.rfind("BGR_InsertItemObData", 0) == 0) items.push_back(call);
  // Eleven rows give eleven items; the count must hold before items[10] is read.
  ASSERT_EQ(items.size(), std::size(sales));
  EXPECT_EQ(items[0], "BGR_InsertItemObData(0,c3,25)");
  // The two East c2 rows stay separate items, 12 here and 8 at the end, where the sum in the other
  // tests makes one item of 20.
  EXPECT_EQ(items[1], "BGR_InsertItemObData(0,c2,12)");
  EXPECT_EQ(items[10], "BGR_InsertItemObData(0,c2,8)");
}

}  // namespace
