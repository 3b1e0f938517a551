/* bench_paint.cpp - painting workloads: 30 rows of 20 cells filled and given a text on the
 * drawing layer alone; a whole Gridform frame through the paint pipeline beside a plain
 * cairo program drawing the same texts; and a 100,000-row retrieve scrolled row by row,
 * watching memory. */
#include <benchmark/benchmark.h>
#include <cairo.h>
#include <dlfcn.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "qxce.h"
#include "syntax/syntax.h"
#include "view/paint.h"
#include "view/view.h"
#include "bench_support.h"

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

/* ---- Whole Gridform frames -------------------------------------------------------------
 * BM_PaintFrame: one frame of a Gridform through gfPaintBands, 20 visible rows x 10 columns
 * with display formats, borders (box and 3D) and backgrounds as a designer writes them
 * (transparent, or a colour), column titles in the header, into a 240 x 320 memory DC.
 * Beside it in the same run, the reference: a plain cairo program that fills a 240 x 320
 * surface and draws the same text runs with the same font. Counters: frames per second,
 * text_share (the part of the frame spent inside the text drawing calls, DrawTextW),
 * cairo_ms and ratio (frame time over the reference's); instructions a frame beside the
 * reference's: bash bench/per_call.sh build/release/bench/bench_paint BM_PaintFrame
 * 'Surface::paint' 'CairoReference::paint'. BM_ScrollMemory: a 100,000-row
 * retrieve (SQLite) scrolled top to bottom row by row, one paint per row, with fonts and
 * colours that follow the row; reports the heap in use after the first screen and its peak
 * over the scroll, the cache sizes at the end and the peak resident set. */
namespace {

using Clock = std::chrono::steady_clock;

/* One text run as the frame drew it: what the reference draws again. */
struct TextRun {
  std::string utf8;
  RECT rect;
  UINT format;
  LOGFONTW font;
  COLORREF color;
};

double text_seconds = 0;          /* time spent inside DrawTextW this run */
bool capturing = false;           /* DrawTextW keeps the runs it draws in runs */
std::vector<TextRun> runs;

using DrawTextFunction = int (*)(HDC, LPCWSTR, int, RECT*, UINT);

DrawTextFunction platform_draw_text() {
  static auto real = (DrawTextFunction)dlsym(RTLD_NEXT, "DrawTextW");
  return real;
}

std::string utf8_of(const WCHAR* text, int count) {
  std::string out;
  for (int i = 0; i < count; i++) {
    char16_t c = text[i];
    if (c < 0x80) out += (char)c;
    else if (c < 0x800) out += (char)(0xC0 | (c >> 6)), out += (char)(0x80 | (c & 0x3F));
    else out += (char)(0xE0 | (c >> 12)), out += (char)(0x80 | ((c >> 6) & 0x3F)), out += (char)(0x80 | (c & 0x3F));
  }
  return out;
}

void capture_run(HDC dc, LPCWSTR text, int count, const RECT* rect, UINT format) {
  TextRun run;
  int n = count < 0 ? lstrlenW(text) : count;
  run.utf8 = utf8_of(text, n);
  run.rect = *rect;
  run.format = format;
  GetObjectW(GetCurrentObject(dc, OBJ_FONT), sizeof run.font, &run.font);
  run.color = GetTextColor(dc);
  runs.push_back(run);
}

}  // namespace

/* The engine's calls of DrawTextW land here (the engine's objects are linked into this
 * program, so this definition comes before the platform library's): the call is timed and,
 * while capturing, its run kept for the reference. */
extern "C" int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format) {
  if (capturing && text && rect && !(format & DT_CALCRECT)) capture_run(dc, text, count, rect, format);
  auto start = Clock::now();
  int answer = platform_draw_text()(dc, text, count, rect, format);
  text_seconds += std::chrono::duration<double>(Clock::now() - start).count();
  return answer;
}

namespace {

/* 10 columns of 24 pixels: number, long and text columns with formats, borders 2 and 5,
 * every other one on a coloured background, the rest transparent; a title above each. */
std::u16string frame_definition(const char16_t* font_height, const char16_t* color) {
  std::u16string text =
      u"release 9;\ngridform(units=1 processing=0 color=1073741824)\nheader(height=16)\ndetail(height=14)\n"
      u"table(column=(type=long name=id dbname=\"id\")\n"
      u" column=(type=number name=amount dbname=\"amount\")\n"
      u" column=(type=char(20) name=nm dbname=\"nm\")\n"
      u" retrieve=\"select id, amount, nm from t order by id\")\n";
  const char16_t* formats[] = {u"#,##0", u"#,##0.00", u"[general]"};
  const char16_t* titles[] = {u"Id", u"Amount", u"Name"};
  for (int i = 0; i < 10; i++) {
    int id = i % 3 + 1;
    std::u16string x = std::u16string(1, u'0' + (char16_t)((i * 24) / 100)) +
                       std::u16string(1, u'0' + (char16_t)((i * 24) / 10 % 10)) +
                       std::u16string(1, u'0' + (char16_t)((i * 24) % 10));
    std::u16string background = i % 2 ? u"background.mode=\"0\" background.color=\"15780518\""
                                       : u"background.mode=\"1\" background.color=\"536870912\"";
    text += u"text(band=header text=\"" + std::u16string(titles[id - 1]) + u"\" x=\"" + x +
            u"\" y=\"2\" width=\"22\" height=\"12\" alignment=\"2\" border=\"0\" color=\"0\""
            u" font.face=\"Arial\" font.height=\"-8\" font.weight=\"700\""
            u" background.mode=\"1\" background.color=\"536870912\")\n";
    text += u"column(band=detail id=" + std::u16string(1, u'0' + (char16_t)id) + u" x=\"" + x +
            u"\" y=\"1\" width=\"22\" height=\"12\" alignment=\"" + (id == 3 ? u"0" : u"1") +
            u"\" format=\"" + formats[id - 1] + u"\" border=\"" + (i % 2 ? u"5" : u"2") +
            u"\" font.face=\"Arial\" font.height=\"" + font_height + u"\" color=\"" + color + u"\" " +
            background + u")\n";
  }
  return text;
}

/* The reference: a plain cairo program drawing the captured runs (fonts made once, as a
 * program would keep them), each at its cell's left, right or centre, top-aligned. */
struct CairoReference {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 240, 320);
  std::vector<cairo_scaled_font_t*> fonts; /* per run */
  std::vector<cairo_font_extents_t> extents;

  explicit CairoReference(const std::vector<TextRun>& captured) {
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    std::vector<std::pair<LOGFONTW, cairo_scaled_font_t*>> made;
    for (const TextRun& run : captured) {
      cairo_scaled_font_t* font = nullptr;
      for (auto& m : made)
        if (m.first.lfHeight == run.font.lfHeight && m.first.lfWeight == run.font.lfWeight) font = m.second;
      if (!font) {
        cairo_font_face_t* face = cairo_toy_font_face_create(
            "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
            run.font.lfWeight >= 600 ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
        cairo_matrix_t size, ctm;
        double em = run.font.lfHeight < 0 ? -run.font.lfHeight : 11;
        cairo_matrix_init_scale(&size, em, em);
        cairo_matrix_init_identity(&ctm);
        font = cairo_scaled_font_create(face, &size, &ctm, options);
        cairo_font_face_destroy(face);
        made.push_back({run.font, font});
      }
      fonts.push_back(font);
      cairo_font_extents_t e;
      cairo_scaled_font_extents(font, &e);
      extents.push_back(e);
    }
    for (auto& m : made) cairo_scaled_font_reference(m.second);
    for (auto& m : made) cairo_scaled_font_destroy(m.second);
    cairo_font_options_destroy(options);
  }
  ~CairoReference() {
    std::vector<cairo_scaled_font_t*> distinct;
    for (cairo_scaled_font_t* f : fonts)
      if (std::find(distinct.begin(), distinct.end(), f) == distinct.end()) distinct.push_back(f);
    for (cairo_scaled_font_t* f : distinct) cairo_scaled_font_destroy(f);
    cairo_surface_destroy(surface);
  }
  __attribute__((noinline)) void paint(const std::vector<TextRun>& captured) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    for (size_t i = 0; i < captured.size(); i++) {
      const TextRun& run = captured[i];
      cairo_set_scaled_font(cr, fonts[i]);
      double x = run.rect.left;
      if (run.format & (DT_RIGHT | DT_CENTER)) {
        cairo_text_extents_t t;
        cairo_text_extents(cr, run.utf8.c_str(), &t);
        x = run.format & DT_RIGHT ? run.rect.right - t.x_advance
                                  : (run.rect.left + run.rect.right - t.x_advance) / 2;
      }
      cairo_set_source_rgb(cr, GetRValue(run.color) / 255.0, GetGValue(run.color) / 255.0,
                           GetBValue(run.color) / 255.0);
      cairo_move_to(cr, x, run.rect.top + std::ceil(extents[i].ascent));
      cairo_show_text(cr, run.utf8.c_str());
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
};

/* A SQLite file of n rows {id, amount, nm}, made once per size in /tmp. */
std::string frame_database(int n) {
  std::string path = "/tmp/qx_bench_paint_" + std::to_string(n) + ".db";
  bench_make_sqlite(path, "create table t (id integer, amount real, nm text)", "insert into t values (?,?,?)", n,
                    [](sqlite3_stmt* ins, int row) {
                      int i = row - 1;                        /* ids from 0 */
                      sqlite3_bind_int(ins, 1, i);
                      sqlite3_bind_double(ins, 2, i * 12.5);
                      std::string name = "Name " + std::to_string(i % 997);
                      sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
                    });
  return path;
}

/* Compiles, retrieves from the file and lays out for 240 x 320; NULL on failure. */
GFControl* open_frame(const std::u16string& definition, const std::string& file, int32_t rows) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(definition.c_str(), error, nullptr);
  if (!control) return nullptr;
  std::u16string wide(file.begin(), file.end());
  bench_connect_sqlite(control, wide.c_str());
  gfAttachControl(control, nullptr);
  if (gfRetrieveRows(control, 1, nullptr) != rows) {
    gfFree(control);
    return nullptr;
  }
  gfLayoutBands(control, 240, 320);
  gfLayoutRows(control, nullptr);
  gfComputeVisibleRows(control);
  return control;
}

struct Surface {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 240, 320);
  HGDIOBJ old = SelectObject(dc, bitmap);
  HRGN update = CreateRectRgn(0, 0, 240, 320);
  ~Surface() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteObject(update);
    DeleteDC(dc);
  }
  /* noinline and not folded into one: callgrind counts the timed frames (paint) apart from
   * the first (capture), which keeps the runs it draws */
  __attribute__((noinline, noipa)) void paint(GFControl* control) { draw(control); }
  __attribute__((noinline, noipa)) void capture(GFControl* control) {
    capturing = true;
    draw(control);
    capturing = false;
  }
  void draw(GFControl* control) {
    PatBlt(dc, 0, 0, 240, 320, WHITENESS);
    GFPaintContext p;
    gfPaintContextInit(&p, dc, gfTargetOf(control));
    p.update = {0, 0, 240, 320};
    p.update_region = update;
    gfPaintBands(control, &p);
  }
};

void BM_PaintFrame(benchmark::State& state) {
  static const std::string file = frame_database(40);
  GFControl* control = open_frame(frame_definition(u"-8", u"0"), file, 40);
  if (!control) {
    state.SkipWithError("the frame's Gridform did not open");
    return;
  }
  Surface surface;
  int32_t shown = control->table->last_row_on_display - control->table->first_row_on_display + 1;
  runs.clear();
  surface.capture(control);
  CairoReference reference(runs);
  text_seconds = 0;
  double total = 0, cairo_total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    surface.paint(control);
    total += std::chrono::duration<double>(Clock::now() - start).count();
    start = Clock::now();
    reference.paint(runs);
    cairo_total += std::chrono::duration<double>(Clock::now() - start).count();
  }
  double n = (double)state.iterations();
  state.counters["frames_per_second"] = total > 0 ? n / total : 0;
  state.counters["frame_ms"] = total / n * 1000;
  state.counters["rows_shown"] = shown;
  state.counters["text_runs"] = (double)runs.size();
  state.counters["text_share"] = total > 0 ? text_seconds / total : 0;
  state.counters["cairo_ms"] = cairo_total / n * 1000;
  state.counters["ratio"] = cairo_total > 0 ? total / cairo_total : 0;
  gfFree(control);
}

/* Bytes in use: from malloc and the huge regions the engine's heaps hold. */
size_t heap_in_use() { return mallinfo2().uordblks + vm_huge_region_bytes(nullptr) + vm_large_block_bytes(nullptr); }

void BM_ScrollMemory(benchmark::State& state) {
  constexpr int32_t kRows = 100000;
  static const std::string file = frame_database(kRows);
  for (auto _ : state) {
    GFControl* control =
        open_frame(frame_definition(u"-8~t-(7 + mod(getrow(), 5))", u"0~tmod(getrow(), 7) * 2236962"),
                   file, kRows);
    if (!control) {
      state.SkipWithError("the scrolled Gridform did not open");
      break;
    }
    Surface surface;
    GFLayout* layout = gfLayoutOf(control);
    size_t first_screen = 0, peak = 0;
    int32_t last_top = gfRowTop(control, kRows - 1, nullptr);
    auto start = Clock::now();
    for (int32_t row = 0; row < kRows; row++) {
      int32_t top = gfRowTop(control, row, nullptr);
      if (top > last_top) break;
      layout->first_row_position = top;
      gfComputeVisibleRows(control);
      surface.paint(control);
      size_t in_use = heap_in_use();
      if (row == 20) first_screen = in_use;
      if (in_use > peak) peak = in_use;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    GFPaintCaches* caches = gfPaintCachesOf(control);
    state.counters["heap_first_screen_mb"] = first_screen / 1048576.0;
    state.counters["heap_peak_mb"] = peak / 1048576.0;
    state.counters["heap_growth_kb"] = peak > first_screen ? (peak - first_screen) / 1024.0 : 0;
    state.counters["font_entries"] = caches->font_count;
    state.counters["pen_entries"] = caches->pen_count;
    state.counters["frames_per_second"] = kRows / seconds;
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = usage.ru_maxrss / 1024.0;
    gfFree(control);
  }
}

}  // namespace

BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollMemory)->Unit(benchmark::kSecond)->Iterations(1);
