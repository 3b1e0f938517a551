/* bench_support.h - what several benchmarks set up alike: a frame window class for the
 * Gridform windows they make, a control shown in such a window, a control's connection to a
 * SQLite file, the making of such a file, and the runs that compile one text. */
#ifndef QX_BENCH_SUPPORT_H
#define QX_BENCH_SUPPORT_H

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <functional>
#include <string>

#include "data/data.h"
#include "syntax/syntax.h"
#include "view/view.h"

/* The class of the benchmarks' frame windows; false when it could not be registered. */
inline constexpr const WCHAR* kBenchFrameClass = u"QxBenchFrame";

inline LRESULT bench_frame_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return DefWindowProcW(w, msg, wp, lp);
}

inline bool bench_frame_class() {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = bench_frame_proc;
    wc.lpszClassName = kBenchFrameClass;
    return RegisterClassW(&wc) != 0;
  }();
  return registered;
}

/* Shows the control in a Gridform window of 240 x 320 with a vertical scroll bar, the child
 * of a new frame of 260 x 340 (*frame), painted once. NULL, with the run skipped, when there
 * is no control or its window could not be made (the control freed, the frame destroyed). */
inline HWND bench_grid_window(benchmark::State& state, GFControl* control, HWND* frame) {
  if (!control || !bench_frame_class()) {
    if (control) gfFree(control);
    state.SkipWithError("the grid did not open");
    return nullptr;
  }
  *frame = CreateWindowW(kBenchFrameClass, u"", WS_VISIBLE, 0, 0, 260, 340, nullptr, nullptr, nullptr, nullptr);
  HWND window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE | WS_VSCROLL, 0, 0, 240, 320,
                               *frame, (HMENU)(uintptr_t)1, nullptr, control);
  if (!window) {
    gfFree(control);
    DestroyWindow(*frame);
    state.SkipWithError("the grid did not open");
    return nullptr;
  }
  UpdateWindow(window);
  return window;
}

/* The runs of a compile benchmark: each compiles the text and frees the control. The runs end,
 * skipped with the refusal as the reason, at one that does not compile. */
inline void bench_compile_runs(benchmark::State& state, const std::u16string& text, const char* refusal) {
  WCHAR error[GF_ERROR_TEXT_SIZE];
  for (auto _ : state) {
    GFControl* control = gfCompile(text.c_str(), error, nullptr);
    if (!control) {
      state.SkipWithError(refusal);
      break;
    }
    gfFreeControl(control);
  }
}

/* Points the control's connection at the SQLite file `database`, with empty login texts. */
inline void bench_connect_sqlite(GFControl* control, const WCHAR* database) {
  GFTransInfo* c = &control->table->connection;
  c->dbms = vm_mem_strdup(control->heap, u"SQLite", 0);
  c->database = vm_mem_strdup(control->heap, database, 0);
  for (WCHAR** f : {&c->log_id, &c->log_pass, &c->server_name, &c->user_id, &c->db_pass})
    *f = vm_mem_strdup(control->heap, u"", 0);
}

/* Makes the SQLite file at path anew: the create statement, then rows rows put in by the
 * insert statement in one transaction, bind(statement, i) binding row i (1-based). */
inline void bench_make_sqlite(const std::string& path, const std::string& create, const std::string& insert,
                              int rows, const std::function<void(sqlite3_stmt*, int)>& bind) {
  std::remove(path.c_str());
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, create.c_str(), nullptr, nullptr, nullptr);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_stmt* statement = nullptr;
  sqlite3_prepare_v2(db, insert.c_str(), -1, &statement, nullptr);
  for (int i = 1; i <= rows; i++) {
    bind(statement, i);
    sqlite3_step(statement);
    sqlite3_reset(statement);
  }
  sqlite3_finalize(statement);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

/* The plain writers' numbers: "#,##0" of a whole number and "#,##0.00" of an amount. */
inline void append_grouped(std::u16string* out, long long whole) {
  char digits[32];
  int n = std::snprintf(digits, sizeof digits, "%lld", whole);
  for (int i = 0; i < n; i++) {
    if (i > 0 && (n - i) % 3 == 0) out->push_back(u',');
    out->push_back((char16_t)digits[i]);
  }
}
inline void append_money(std::u16string* out, double value) {
  long long cents = (long long)(value * 100 + 0.5);
  append_grouped(out, cents / 100);
  out->push_back(u'.');
  out->push_back((char16_t)(u'0' + cents / 10 % 10));
  out->push_back((char16_t)(u'0' + cents % 10));
}

#endif
