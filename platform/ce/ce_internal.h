/* ce_internal.h - what the files of libqxce share and nobody else sees: regions as lists
 * of rectangles, and the hooks between the window manager, the clock and GDI. */
#ifndef CE_INTERNAL_H
#define CE_INTERNAL_H

#include "drawing_libs.h"

#include <deque>
#include <string>
#include <vector>

#include "qxce.h"

/* A region: disjoint rectangles, none empty. */
struct Region {
  std::vector<RECT> rects;
};

bool rect_empty(const RECT& r);
RECT rect_make(LONG left, LONG top, LONG right, LONG bottom);
void region_set(Region& rgn, const RECT& r);          /* the region becomes r */
void region_add(Region& rgn, const RECT& r);          /* union with r */
void region_subtract(Region& rgn, const RECT& r);     /* rgn minus r */
void region_intersect_rect(Region& rgn, const RECT& r);
void region_combine(Region& out, const Region& a, const Region& b, int mode); /* RGN_ modes */
void region_offset(Region& rgn, int dx, int dy);
RECT region_box(const Region& rgn);                   /* empty rect for an empty region */
int region_kind(const Region& rgn);                   /* NULLREGION, SIMPLEREGION, COMPLEXREGION */
bool region_contains(const Region& rgn, int x, int y);

/* Window manager side, called by GDI. */
cairo_surface_t* wm_client_surface(HWND window, int* width, int* height); /* NULL: no window */
bool wm_keeps_calls(HWND window);   /* the window's log is on: released DCs give it their lines */
void wm_keep_calls(HWND window, std::vector<std::u16string>& calls);        /* moved in */
/* The background brush of the window's class (a brush or a system colour index + 1). */
HBRUSH wm_class_brush(HWND window);

/* GDI side, called by the window manager. */
HDC gdi_window_dc(HWND window, const Region* clip);  /* clip NULL: the whole client area */
void gdi_release_window_dc(HDC dc);

/* Clock side: called after the manual clock moved, so due timers fire. */
void wm_check_timers(void);
bool clock_is_manual(void);                          /* the reading moves only when told */

/* Waits: a handle that is no event or thread may be a process (process.cpp); WAIT_FAILED
 * when it is none. */
DWORD process_wait(HANDLE process, DWORD milliseconds);

/* Messages other threads post (sync.cpp): they wait in a queue of their own, under the
 * kernel's lock, until the window thread takes them into its queue. */
bool sync_on_window_thread(void);
void sync_post_across(const MSG& msg);
void sync_take_posted(std::deque<MSG>& queue);          /* window thread: appends them */
/* Window thread: waits until another thread posts (or_no_threads: or no thread made by
 * CreateThread runs any more); true when something was posted. */
bool sync_wait_posted(DWORD milliseconds, bool or_no_threads);
bool wm_has_posted(void);                             /* message.cpp: the queue holds any */

#endif
