/* bench_support.h - what several benchmarks set up alike: a frame window class for the
 * Gridform windows they make, and a control's connection to a SQLite file. */
#ifndef QX_BENCH_SUPPORT_H
#define QX_BENCH_SUPPORT_H

#include "data/data.h"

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

/* Points the control's connection at the SQLite file `database`, with empty login texts. */
inline void bench_connect_sqlite(GFControl* control, const WCHAR* database) {
  GFTransInfo* c = &control->table->connection;
  c->dbms = vm_mem_strdup(control->heap, u"SQLite", 0);
  c->database = vm_mem_strdup(control->heap, database, 0);
  for (WCHAR** f : {&c->log_id, &c->log_pass, &c->server_name, &c->user_id, &c->db_pass})
    *f = vm_mem_strdup(control->heap, u"", 0);
}

#endif
