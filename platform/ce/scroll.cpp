/* scroll.cpp - scroll bars: a window's own vertical and horizontal bars (their room in the
 * frame, showing and hiding with WM_SIZE) and the "scrollbar" control; both answer clicks and
 * thumb drags with WM_VSCROLL / WM_HSCROLL and draw themselves in the system colours. */
#include <algorithm>

#include "window_internal.h"

/* ---- Geometry of a bar ----------------------------------------------------------------- */

struct BarGeom {
  int length;     /* along the bar, arrows included */
  int thickness;  /* across */
  int thumbStart; /* offset of the thumb from the start of the bar */
  int thumbSize;
};

/* The highest position the thumb can take: max - page + 1 with a page. */
static int top_pos(const ScrollBar& b) {
  int top = b.page ? b.max - int(b.page) + 1 : b.max;
  return std::max(top, b.min);
}

static BarGeom geometry(const ScrollBar& b, int length, int thickness) {
  BarGeom g{length, thickness, 0, 0};
  int track = std::max(length - 2 * thickness, 0);
  int range = b.max - b.min + 1;
  g.thumbSize = b.page ? int(int64_t(track) * b.page / std::max(range, 1)) : thickness;
  g.thumbSize = std::clamp(g.thumbSize, std::min(8, track), track);
  int free = track - g.thumbSize;
  int span = top_pos(b) - b.min;
  g.thumbStart = thickness + (span > 0 ? int(int64_t(free) * (b.pos - b.min) / span) : 0);
  return g;
}

/* The position for a thumb whose start is at offset (rounded to the nearest). */
static int pos_at(const ScrollBar& b, const BarGeom& g, int offset) {
  int free = g.length - 2 * g.thickness - g.thumbSize;
  int span = top_pos(b) - b.min;
  if (free <= 0 || span <= 0) return b.min;
  int along = std::clamp(offset - g.thickness, 0, free);
  return b.min + int((int64_t(along) * span + free / 2) / free);
}

/* The rectangle of a window's own bar in its client coordinates. */
static RECT own_bar_rect(Win* w, int bar) {
  SIZE s = client_size(w);
  if (bar == SB_VERT) return RECT{s.cx, 0, s.cx + GetSystemMetrics(SM_CXVSCROLL), s.cy};
  return RECT{0, s.cy, s.cx, s.cy + GetSystemMetrics(SM_CYHSCROLL)};
}

static bool is_control(Win* w) {
  return w->cls->key == u"scrollbar";
}

/* The bar record and its rectangle (client coordinates of the window) for a window's own
 * bar or a scroll bar control; NULL for a window that is gone or a bar it does not have. */
static ScrollBar* bar_of(HWND h, int bar, RECT* where, bool* vertical) {
  Win* w = win(h);
  if (!w) return nullptr;
  if (bar == SB_CTL) {
    if (!is_control(w)) return nullptr;
    SIZE s = client_size(w);
    *where = RECT{0, 0, s.cx, s.cy};
    *vertical = (w->style & SBS_VERT) != 0;
    return &w->bars[SB_VERT];
  }
  if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
  *where = own_bar_rect(w, bar);
  *vertical = bar == SB_VERT;
  return &w->bars[bar];
}

static BarGeom geometry_of(const ScrollBar& b, const RECT& r, bool vertical) {
  int len = vertical ? r.bottom - r.top : r.right - r.left;
  int thick = vertical ? r.right - r.left : r.bottom - r.top;
  return geometry(b, len, thick);
}

/* ---- Setting and getting ------------------------------------------------------------- */

/* Shows or hides a window's own bar; the client area changes and WM_SIZE follows. */
static void show_own(HWND h, int bar, bool show) {
  Win* w = win(h);
  DWORD bit = bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
  if (((w->style & bit) != 0) == show) return;
  if (show) w->style |= bit;
  else w->style &= ~bit;
  size_changed(h);
  if (win(h)) InvalidateRect(h, nullptr, TRUE);
}

static void redraw_bar(HWND h, int bar) {
  if (bar == SB_CTL) InvalidateRect(h, nullptr, TRUE);
}

int SetScrollInfo(HWND window, int bar, const SCROLLINFO* si, BOOL redraw) {
  RECT r;
  bool vertical;
  ScrollBar* b = si ? bar_of(window, bar, &r, &vertical) : nullptr;
  if (!b) return 0;
  if (si->fMask & SIF_RANGE) {
    b->min = si->nMin;
    b->max = std::max(si->nMax, si->nMin);
  }
  if (si->fMask & SIF_PAGE) b->page = std::min<UINT>(si->nPage, UINT(b->max - b->min + 1));
  if (si->fMask & SIF_POS) b->pos = si->nPos;
  b->pos = std::clamp(b->pos, b->min, top_pos(*b));
  int pos = b->pos;
  if (bar != SB_CTL && (si->fMask & (SIF_RANGE | SIF_PAGE))) {
    bool needed = b->page ? (b->max - b->min + 1) > int(b->page) : b->max > b->min;
    if (needed || !(si->fMask & SIF_DISABLENOSCROLL)) show_own(window, bar, needed);
  }
  if (redraw && win(window)) redraw_bar(window, bar);
  return pos;
}

BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* si) {
  RECT r;
  bool vertical;
  ScrollBar* b = si ? bar_of(window, bar, &r, &vertical) : nullptr;
  if (!b) return FALSE;
  if (si->fMask & SIF_RANGE) {
    si->nMin = b->min;
    si->nMax = b->max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = b->page;
  if (si->fMask & SIF_POS) si->nPos = b->pos;
  if (si->fMask & SIF_TRACKPOS) si->nTrackPos = b->track;
  return TRUE;
}

int SetScrollPos(HWND window, int bar, int pos, BOOL redraw) {
  int old = GetScrollPos(window, bar);
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, pos, 0};
  SetScrollInfo(window, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND window, int bar) {
  SCROLLINFO si{sizeof si, SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(window, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw) {
  SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
  if (!win(window)) return FALSE;
  SetScrollInfo(window, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND window, int bar, int* min, int* max) {
  SCROLLINFO si{sizeof si, SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(window, bar, &si)) return FALSE;
  if (min) *min = si.nMin;
  if (max) *max = si.nMax;
  return TRUE;
}

BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
  if (!win(window)) return FALSE;
  if (bar == SB_CTL) {
    ShowWindow(window, show ? SW_SHOW : SW_HIDE);
    return TRUE;
  }
  if (bar == SB_VERT || bar == SB_BOTH) show_own(window, SB_VERT, show != FALSE);
  if (win(window) && (bar == SB_HORZ || bar == SB_BOTH)) show_own(window, SB_HORZ, show != FALSE);
  return TRUE;
}

BOOL qx_scroll_thumb_rect(HWND window, int bar, RECT* out) {
  RECT r;
  bool vertical;
  ScrollBar* b = out ? bar_of(window, bar, &r, &vertical) : nullptr;
  if (!b) return FALSE;
  BarGeom g = geometry_of(*b, r, vertical);
  if (vertical) *out = RECT{r.left, r.top + g.thumbStart, r.right, r.top + g.thumbStart + g.thumbSize};
  else *out = RECT{r.left + g.thumbStart, r.top, r.left + g.thumbStart + g.thumbSize, r.bottom};
  return TRUE;
}

/* ---- Mouse on a bar ------------------------------------------------------------------ */

struct Tracking {
  HWND window = nullptr; /* whose bar follows the pointer */
  int bar = 0;
  int grab = 0;          /* pointer offset inside the thumb */
};

static Tracking tracking;

/* Sends the scroll message of a bar: to the window for its own bars, to the parent (handle in
 * lParam) for a control. */
static void notify(HWND h, int bar, int code, int pos) {
  Win* w = win(h);
  if (!w) return;
  bool vertical = bar == SB_VERT || (bar == SB_CTL && (w->style & SBS_VERT));
  UINT msg = vertical ? WM_VSCROLL : WM_HSCROLL;
  WPARAM wp = MAKEWPARAM(code, pos);
  if (bar == SB_CTL) deliver(w->parent, msg, wp, LPARAM(h));
  else deliver(h, msg, wp, 0);
}

/* Handles a button or move at client point pt of window h over bar; answers whether it was
 * the bar's. */
bool scroll_mouse(HWND h, int bar, UINT msg, POINT pt) {
  RECT r;
  bool vertical;
  ScrollBar* b = bar_of(h, bar, &r, &vertical);
  if (!b) return false;
  BarGeom g = geometry_of(*b, r, vertical);
  int along = vertical ? pt.y - r.top : pt.x - r.left;
  if (msg == WM_LBUTTONDOWN) {
    if (!PtInRect(&r, pt)) return false;
    if (along < g.thickness) notify(h, bar, SB_LINEUP, 0);
    else if (along >= g.length - g.thickness) notify(h, bar, SB_LINEDOWN, 0);
    else if (along < g.thumbStart) notify(h, bar, SB_PAGEUP, 0);
    else if (along >= g.thumbStart + g.thumbSize) notify(h, bar, SB_PAGEDOWN, 0);
    else {
      tracking = Tracking{h, bar, along - g.thumbStart};
      b->track = b->pos;
      return true;
    }
    if (win(h)) notify(h, bar, SB_ENDSCROLL, 0);
    return true;
  }
  if (tracking.window != h || tracking.bar != bar) return false;
  int pos = pos_at(*b, g, along - tracking.grab);
  if (msg == WM_MOUSEMOVE) {
    if (pos != b->track) {
      b->track = pos;
      notify(h, bar, SB_THUMBTRACK, pos);
    }
    return true;
  }
  if (msg == WM_LBUTTONUP) {
    tracking = Tracking{};
    b->track = pos;
    notify(h, bar, SB_THUMBPOSITION, pos);
    if (win(h)) notify(h, bar, SB_ENDSCROLL, 0);
    return true;
  }
  return false;
}

/* While a window's own thumb is dragged the bar's window gets the pointer. */
HWND scroll_tracking_window(int* bar) {
  if (tracking.window && !win(tracking.window)) tracking = Tracking{};
  if (bar) *bar = tracking.bar;
  return tracking.bar == SB_CTL ? nullptr : tracking.window;
}

/* ---- Painting ------------------------------------------------------------------------- */

/* Draws a bar into rectangle r of the cairo context: track, arrows, thumb. */
void scroll_paint(cairo_t* cr, const ScrollBar& b, const RECT& r, bool vertical) {
  BarGeom g = geometry_of(b, r, vertical);
  auto box = [&](int from, int size, COLORREF c) {
    if (vertical) cairo_rectangle(cr, r.left, r.top + from, r.right - r.left, size);
    else cairo_rectangle(cr, r.left + from, r.top, size, r.bottom - r.top);
    cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
    cairo_fill(cr);
  };
  box(0, g.length, GetSysColor(COLOR_SCROLLBAR));
  box(0, g.thickness, GetSysColor(COLOR_BTNFACE));
  box(g.length - g.thickness, g.thickness, GetSysColor(COLOR_BTNFACE));
  box(g.thumbStart, g.thumbSize, GetSysColor(COLOR_BTNSHADOW));
}

/* ---- The "scrollbar" control ------------------------------------------------------------ */

LRESULT CALLBACK_scrollbar(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  Win* w = win(h);
  if (!w) return 0;
  ScrollBar& b = w->bars[SB_VERT];
  switch (msg) {
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (msg == WM_LBUTTONDOWN) SetCapture(h);
      scroll_mouse(h, SB_CTL, msg, pt);
      if (msg == WM_LBUTTONUP && GetCapture() == h) ReleaseCapture();
      return 0;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      int width = 0, height = 0;
      if (cairo_surface_t* s = wm_client_surface(h, &width, &height)) {
        cairo_t* cr = cairo_create(s);
        scroll_paint(cr, b, RECT{0, 0, width, height}, (w->style & SBS_VERT) != 0);
        cairo_destroy(cr);
      }
      EndPaint(h, &ps);
      (void)dc;
      return 0;
    }
    case SBM_SETSCROLLINFO: return SetScrollInfo(h, SB_CTL, reinterpret_cast<SCROLLINFO*>(lp), BOOL(wp));
    case SBM_GETSCROLLINFO: return GetScrollInfo(h, SB_CTL, reinterpret_cast<SCROLLINFO*>(lp));
    case SBM_SETPOS: return SetScrollPos(h, SB_CTL, int(wp), BOOL(lp));
    case SBM_GETPOS: return b.pos;
    case SBM_SETRANGE: return SetScrollRange(h, SB_CTL, int(wp), int(lp), FALSE);
    case SBM_GETRANGE:
      if (wp) *reinterpret_cast<int*>(wp) = b.min;
      if (lp) *reinterpret_cast<int*>(lp) = b.max;
      return 0;
  }
  return DefWindowProcW(h, msg, wp, lp);
}
