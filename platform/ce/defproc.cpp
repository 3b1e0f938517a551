/* defproc.cpp - DefWindowProcW: what a window does with the messages its procedure leaves
 * to the system (text, erasing, painting, redraw switch, closing, control colours). */
#include <algorithm>

#include "window_internal.h"

/* Copies the window text into buf (at most max - 1 units and a zero); answers the units. */
static LRESULT get_text(Win* w, WPARAM max, LPWSTR buf) {
  if (!buf || max < 1) return 0;
  // The cap keeps a huge WPARAM from turning negative as an int. With max 5, "listing" is copied
  // as "list" and the answer is 4.
  lstrcpynW(buf, w->text.c_str(), int(std::min<WPARAM>(max, 0x7FFFFFFF)));
  return lstrlenW(buf);
}

LRESULT DefWindowProcW(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  Win* w = win(window);
  if (!w) return 0;
  if (is_ctlcolor_message(msg)) {
    HDC dc = reinterpret_cast<HDC>(wp);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // Edit and list boxes get the window colours, other controls the button face. The text and
    // background colours are left set on the caller's DC.
    bool plain = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
    SetBkColor(dc, GetSysColor(plain ? COLOR_WINDOW : COLOR_BTNFACE));
    return LRESULT(GetSysColorBrush(plain ? COLOR_WINDOW : COLOR_BTNFACE));
  }
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
      if (cs && cs->lpszName) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_SETTEXT:
      w->text = lp ? reinterpret_cast<LPCWSTR>(lp) : u"";
      return TRUE;
    case WM_GETTEXT: return get_text(w, wp, reinterpret_cast<LPWSTR>(lp));
    case WM_GETTEXTLENGTH: return LRESULT(w->text.size());
    case WM_ERASEBKGND: {
      HBRUSH brush = wm_class_brush(window);
      // 0 tells the sender that the background was not erased.
      if (!brush) return 0;
      RECT r;
      GetClientRect(window, &r);
      FillRect(reinterpret_cast<HDC>(wp), &r, brush);
      return 1;
    }
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Nothing is drawn, but the pair marks the window as painted; without it WM_PAINT would keep
      // coming.
      if (BeginPaint(window, &ps)) EndPaint(window, &ps);
      return 0;
    }
    case WM_SETREDRAW:
      w->redraw = wp != 0;
      // Switching off drops the pending updates, and switching on adds none, so the caller must
      // invalidate the window afterwards.
      if (!w->redraw) w->update.rects.clear();
      return 0;
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SETCURSOR: {
      HWND parent = (w->style & WS_CHILD) ? w->parent : nullptr;
      // A parent that answers nonzero has chosen the cursor, and the child's class cursor is not
      // used.
      if (parent && deliver(parent, WM_SETCURSOR, wp, lp)) return TRUE;
      // The parent's handler may have destroyed this window, hence the new lookup.
      if (Win* self = win(window); self && self->cls->info.hCursor) SetCursor(self->cls->info.hCursor);
      return FALSE;
    }
    case WM_GETDLGCODE: return 0;
  }
  return 0;
}
