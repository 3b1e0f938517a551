/* bench_paint.cpp - painting workloads: 30 rows of 20 cells filled and given a text on the
 * drawing layer alone; a whole Gridform frame through the paint pipeline; and a 100,000-row
 * retrieve scrolled row by row, watching memory. */
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "data/data.h"
#include "expr/expr.h"
#include "qxce.h"
#include "syntax/syntax.h"
#include "view/paint.h"
#include "view/view.h"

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
 * with display formats and borders (box and 3D), into a 240 x 320 memory DC. Counters:
 * frames per second and text_share, the part of the frame spent in the painters of text
 * objects. BM_ScrollMemory: a 100,000-row retrieve (SQLite) scrolled top to bottom row by
 * row, one paint per row, with fonts and colours that follow the row; reports the heap in
 * use after the first screen and its peak over the scroll, the cache sizes at the end and
 * the peak resident set. Until the object painters are in the table, a bench painter
 * formats and draws the column values (painter = "bench"); else the engine's ("engine"). */
namespace {

using Clock = std::chrono::steady_clock;
double text_seconds = 0;                  /* time spent in text painters this run */
GFObjectPainter engine_painters[GF_OBJECT_TYPES];
bool bench_painter = false;

/* Formats a column's value with its display format and draws it; a box or 3D border. */
void draw_column(GFControl* c, GFPaintContext* p, GFObject* o) {
  auto* col = (GFColumnObject*)o;
  int32_t row = c->table->current_row;
  GFRect r;
  gfObjectWindowRect(c, o, p->y_offset, p->right_pane, row, &r);
  if (!gfPaintTouches(c, p, &r)) return;
  gfSelectFont(c, col->font, p, 0);
  gfApplyBkColor(c, &col->background, p);
  gfSetTextColor(c, col->color ? (uint32_t)gfEvalIntAttr(c, col->color) : 0, p);
  GFTable* t = c->table;
  GFItemSlot* slot = &t->buffers[GF_PRIMARY].rows[row]->slots[col->column_id];
  void* value = gfItemGet(c->heap, t, col->column_id, slot);
  const WCHAR* format = col->format ? gfEvalFormatAttr(c, col->format) : nullptr;
  uint8_t type = t->columns[col->column_id].type;
  if (type == GF_TYPE_CHAR)
    vm_format_string(p->text_buffer, p->text_buffer_size, format, (const WCHAR*)value, !value);
  else if (type == GF_TYPE_LONG)
    vm_format_number(p->text_buffer, p->text_buffer_size, format, value ? *(int32_t*)value : 0, !value);
  else
    vm_format_number(p->text_buffer, p->text_buffer_size, format, value ? *(double*)value : 0, !value);
  gfItemRelease(c->heap, t, col->column_id, slot, value);
  RECT rect = {r.left, r.top, r.right, r.bottom};
  int align = col->alignment ? gfEvalIntAttr(c, col->alignment) : 0;
  DrawTextW(p->dc, p->text_buffer, -1, &rect,
            DT_SINGLELINE | DT_NOPREFIX | (align == 1 ? DT_RIGHT : align == 2 ? DT_CENTER : 0));
  int border = col->border ? gfEvalIntAttr(c, col->border) : 0;
  gfDrawBorder(c, p, o, &r, border, nullptr);
}

void timed_text(GFControl* c, GFPaintContext* p, GFObject* o) {
  auto start = Clock::now();
  if (bench_painter) draw_column(c, p, o);
  else engine_painters[o->type](c, p, o);
  text_seconds += std::chrono::duration<double>(Clock::now() - start).count();
}

/* The text painters go through the timer; the engine's when installed, else the bench's. */
void install_painters() {
  gfInstallViewSeams();
  for (int i = 0; i < GF_OBJECT_TYPES; i++) engine_painters[i] = gfObjectPainters[i];
  bench_painter = !engine_painters[GF_OBJ_COLUMN];
  for (int type : {GF_OBJ_COLUMN, GF_OBJ_COMPUTE, GF_OBJ_TEXT})
    if (bench_painter ? type == GF_OBJ_COLUMN : engine_painters[type] != nullptr)
      gfSetObjectPainter(type, timed_text);
}

void restore_painters() {
  for (int i = 0; i < GF_OBJECT_TYPES; i++) gfSetObjectPainter(i, engine_painters[i]);
}

/* 10 columns of 24 pixels: number, long and text columns with formats, borders 2 and 5. */
std::u16string frame_definition(const char16_t* font_height, const char16_t* color) {
  std::u16string text =
      u"release 9;\ngridform(units=1 processing=0)\nheader(height=16)\ndetail(height=14)\n"
      u"table(column=(type=long name=id dbname=\"id\")\n"
      u" column=(type=number name=amount dbname=\"amount\")\n"
      u" column=(type=char(20) name=nm dbname=\"nm\")\n"
      u" retrieve=\"select id, amount, nm from t order by id\")\n";
  const char16_t* formats[] = {u"#,##0", u"#,##0.00", u"[general]"};
  for (int i = 0; i < 10; i++) {
    int id = i % 3 + 1;
    std::u16string x = std::u16string(1, u'0' + (char16_t)((i * 24) / 100)) +
                       std::u16string(1, u'0' + (char16_t)((i * 24) / 10 % 10)) +
                       std::u16string(1, u'0' + (char16_t)((i * 24) % 10));
    text += u"column(band=detail id=" + std::u16string(1, u'0' + (char16_t)id) + u" x=\"" + x +
            u"\" y=\"1\" width=\"22\" height=\"12\" alignment=\"" + (id == 3 ? u"0" : u"1") +
            u"\" format=\"" + formats[id - 1] + u"\" border=\"" + (i % 2 ? u"5" : u"2") +
            u"\" font.face=\"Arial\" font.height=\"" + font_height + u"\" color=\"" + color + u"\")\n";
  }
  return text;
}

/* A SQLite file of n rows {id, amount, nm}, made once per size in /tmp. */
std::string frame_database(int n) {
  std::string path = "/tmp/qx_bench_paint_" + std::to_string(n) + ".db";
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, "create table t (id integer, amount real, nm text); begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* ins = nullptr;
  sqlite3_prepare_v2(db, "insert into t values (?,?,?)", -1, &ins, nullptr);
  for (int i = 0; i < n; i++) {
    sqlite3_bind_int(ins, 1, i);
    sqlite3_bind_double(ins, 2, i * 12.5);
    std::string name = "Name " + std::to_string(i % 997);
    sqlite3_bind_text(ins, 3, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(ins);
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return path;
}

/* Compiles, retrieves from the file and lays out for 240 x 320; NULL on failure. */
GFControl* open_frame(const std::u16string& definition, const std::string& file, int32_t rows) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(definition.c_str(), error, nullptr);
  if (!control) return nullptr;
  std::u16string wide(file.begin(), file.end());
  GFTransInfo* c = &control->table->connection;
  c->dbms = vm_mem_strdup(control->heap, u"SQLite", 0);
  c->database = vm_mem_strdup(control->heap, wide.c_str(), 0);
  for (WCHAR** f : {&c->log_id, &c->log_pass, &c->server_name, &c->user_id, &c->db_pass})
    *f = vm_mem_strdup(control->heap, u"", 0);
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
  void paint(GFControl* control) {
    PatBlt(dc, 0, 0, 240, 320, WHITENESS);
    GFPaintContext p;
    gfPaintContextInit(&p, dc);
    p.update = {0, 0, 240, 320};
    p.update_region = update;
    gfPaintBands(control, &p);
  }
};

void BM_PaintFrame(benchmark::State& state) {
  static const std::string file = frame_database(40);
  install_painters();
  GFControl* control = open_frame(frame_definition(u"-8", u"0"), file, 40);
  if (!control) {
    restore_painters();
    state.SkipWithError("the frame's Gridform did not open");
    return;
  }
  Surface surface;
  int32_t shown = control->table->last_row_on_display - control->table->first_row_on_display + 1;
  text_seconds = 0;
  auto start = Clock::now();
  for (auto _ : state) surface.paint(control);
  double total = std::chrono::duration<double>(Clock::now() - start).count();
  state.counters["frames_per_second"] =
      benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
  state.counters["rows_shown"] = shown;
  state.counters["text_share"] = total > 0 ? text_seconds / total : 0;
  state.SetLabel(bench_painter ? "painter=bench" : "painter=engine");
  gfFree(control);
  restore_painters();
}

size_t heap_in_use() { return mallinfo2().uordblks; }

void BM_ScrollMemory(benchmark::State& state) {
  constexpr int32_t kRows = 100000;
  static const std::string file = frame_database(kRows);
  install_painters();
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
    state.SetLabel(bench_painter ? "painter=bench" : "painter=engine");
    gfFree(control);
  }
  restore_painters();
}

}  // namespace

BENCHMARK(BM_PaintFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollMemory)->Unit(benchmark::kSecond)->Iterations(1);
