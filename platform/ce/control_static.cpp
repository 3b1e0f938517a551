/* control_static.cpp - the standard control "static": aligned, word-wrapped text that can
 * tell its parent about clicks. */
#include "controls_internal.h"

/* ---- Static --------------------------------------------------------------------------- */

struct StaticState : CtlData {
  HFONT font = nullptr;
};

LRESULT CALLBACK_static(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  StaticState* s = state_of<StaticState>(h);
  if (!s) return 0;
  Win* w = win(h);
  switch (msg) {
    case WM_SETTEXT:
      // The text is stored first, since WM_PAINT draws from the window record.
      DefWindowProcW(h, msg, wp, lp);
      InvalidateRect(h, nullptr, TRUE);
      return TRUE;
    case WM_SETFONT:
      s->font = reinterpret_cast<HFONT>(wp);
      // lp is the sender's redraw flag; a dialog passes FALSE while it is still creating its
      // controls.
      if (lp) InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_GETFONT: return LRESULT(s->font);
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
      if (w->style & SS_NOTIFY) notify_parent(h, STN_CLICKED);
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(h, &ps);
      // Only the part to be repainted is filled. Asking for the brush also lets the parent set the
      // text colour on dc, so it comes before DrawTextW.
      FillRect(dc, &ps.rcPaint, control_colors(h, dc, WM_CTLCOLORSTATIC));
      RECT r;
      GetClientRect(h, &r);
      HGDIOBJ old = SelectObject(dc, s->font ? HGDIOBJ(s->font) : GetStockObject(SYSTEM_FONT));
      SetBkMode(dc, TRANSPARENT);
      // The low two bits hold the alignment as a number, not as separate flags, so they are
      // compared whole; other values fall back to left.
      UINT align = (w->style & 3) == SS_CENTER ? DT_CENTER : (w->style & 3) == SS_RIGHT ? DT_RIGHT : DT_LEFT;
      // Without SS_NOPREFIX an "&" underlines the next character instead of being shown.
      DrawTextW(dc, w->text.c_str(), -1, &r, align | DT_WORDBREAK | ((w->style & SS_NOPREFIX) ? DT_NOPREFIX : 0));
      SelectObject(dc, old);
      EndPaint(h, &ps);
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}
