/* bench_modify.cpp - Modify statements on a 1,000-row Gridform in a window: 10,000
 * statements of one attribute in one Modify text, against 10,000 direct calls of what the
 * setter does (the value compiled and put in place). Reports statements per second, the
 * ratio to the direct calls, and for a band height (which lays the rows out again, once for
 * the whole text, where the direct calls lay them out each time) the share of the run's time
 * that goes to the relayout. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "props/modify.h"
#include "view/view.h"
#include "bench_support.h"

namespace {

constexpr int kRows = 1000;
constexpr int kStatements = 10000;

/* A Gridform of kRows rows in a 240 x 320 window inside a frame. */
struct Window {
  HWND frame = nullptr, window = nullptr;
  GFControl* control = nullptr;
  Window() {
    const bool registered = bench_frame_class();
    const char16_t* text =
        u"release 9; gridform(units=1)\nheader(height=20) summary(height=0) footer(height=0)\n"
        u"detail(height=18)\n"
        u"table(column=(type=long name=id dbname=\"id\") column=(type=char(20) name=nm dbname=\"nm\"))\n"
        u"text(band=header name=t1 text=\"Id\" x=\"2\" y=\"2\" width=\"40\" height=\"14\")\n"
        u"column(band=detail name=id id=1 x=\"2\" y=\"2\" width=\"40\" height=\"14\")\n"
        u"column(band=detail name=nm id=2 x=\"50\" y=\"2\" width=\"60\" height=\"14\")\n";
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(text, error, nullptr);
    if (!control || !registered) return;
    gfAttachControl(control, nullptr);
    for (int i = 0; i < kRows; i++)
      if (gfInsertRowAt(control, 0) <= 0) std::abort();   /* no memory for the rows */
    frame = CreateWindowW(kBenchFrameClass, u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                          nullptr, nullptr);
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, 240, 320, frame,
                            (HMENU)(uintptr_t)1, nullptr, control);
    qx_pump();
  }
  ~Window() {
    if (window) DestroyWindow(window);
    if (frame) DestroyWindow(frame);
  }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/* Runs kStatements statements "prefix n" (n from 10 to 90) as one Modify text on the
 * window: the run's own steps (its scanner, the layout after the statements, the repaint)
 * once, the statements' reading and setting 10,000 times. */
double run_statements(Window* w, const char16_t* prefix) {
  std::u16string text;
  for (int i = 0; i < kStatements; i++)
    text += std::u16string(prefix) + (char16_t)(u'1' + i % 9) + u"0\n";
  auto start = std::chrono::steady_clock::now();
  WCHAR* error = gfModify(w->window, text.c_str());
  double seconds = seconds_since(start);
  if (error) gfStgFree(w->window, error);
  return seconds;
}

/* The direct form of "t1.x = n": the value compiled as a horizontal integer and put in place
 * with the replacement step, the extent grown. */
double run_direct_x(Window* w) {
  GFControl* c = w->control;
  GFModifyContext m{};
  m.heap = c->heap;
  m.definition = m.answer = c;
  m.symbols = c->symbols ? c->symbols : gfColumnSymbolTable(c);
  GFObject* t1 = (GFObject*)vm_hash_find(c->object_index, u"t1");
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kStatements; i++) {
    char16_t text[3] = {(char16_t)(u'1' + i % 9), u'0', 0};
    WCHAR message[GF_EXPR_ERROR_SIZE] = {0};
    m.symbols->text = text;
    GFAttrValue* v = gfCompileAttr(m.symbols, GF_ATTR_INT, 1, message);
    m.symbols->text = nullptr;
    v->unit = GF_UNIT_HORIZONTAL;
    gfModifyReplaceAttr(&m, t1, &t1->x, v);
    gfModifyExtendX(&m, t1->x, t1->width, nullptr);
  }
  return seconds_since(start);
}

/* The direct form of "gridform.detail.height = n": the height set, the bands and rows laid
 * out again and the window invalidated, as the statement's relayout does. */
double run_direct_height(Window* w, double* layout_seconds) {
  GFControl* c = w->control;
  GFWindowState* state = gfWindowState(c);
  double layout = 0;
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kStatements; i++) {
    c->detail_band->height = (i % 9 + 1) * 10;
    auto laid = std::chrono::steady_clock::now();
    gfLayoutBands(c, state->client_width, state->client_height);
    gfLayoutRows(c, nullptr);
    gfUpdateScrollBars(c);
    gfComputeVisibleRows(c);
    layout += seconds_since(laid);
    gfInvalidate(c, nullptr, TRUE);
  }
  *layout_seconds = layout;
  return seconds_since(start);
}

void report(benchmark::State& state, double modify, double direct, double layout) {
  state.counters["statements_per_second"] = kStatements / modify;
  state.counters["direct_per_second"] = kStatements / direct;
  state.counters["modify_to_direct"] = modify / direct;
  if (layout >= 0) state.counters["relayout_share"] = layout / modify;
}

/* An object's position: no relayout, the parse and the value dominate. */
void BM_ModifyObjectX(benchmark::State& state) {
  Window w;
  if (!w.window) return state.SkipWithError("the window could not be made");
  double modify = 0, direct = 0;
  for (auto _ : state) {
    modify = run_statements(&w, u"t1.x = ");
    direct = run_direct_x(&w);
  }
  report(state, modify, direct, -1);
}
BENCHMARK(BM_ModifyObjectX)->Unit(benchmark::kMillisecond)->Iterations(1);

/* A band height: the 1,000 rows are laid out again after the statements. */
void BM_ModifyDetailHeight(benchmark::State& state) {
  Window w;
  if (!w.window) return state.SkipWithError("the window could not be made");
  double modify = 0, direct = 0, layout = 0;
  for (auto _ : state) {
    modify = run_statements(&w, u"gridform.detail.height = ");
    direct = run_direct_height(&w, &layout);
  }
  /* the run lays the rows out once, after its statements: one layout of the direct loop */
  report(state, modify, direct, layout / kStatements);
}
BENCHMARK(BM_ModifyDetailHeight)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
