/* control_button.cpp - the standard control "button": push buttons, check boxes and radio
 * buttons (auto ones keep their own check), clicked by mouse, space or BM_CLICK. */
#include <algorithm>

#include "controls_internal.h"

/* ---- Button --------------------------------------------------------------------------- */

struct ButtonState : CtlData {
  // Kept exactly as BM_SETCHECK passes it. Only the auto types change it on a click; for the
  // others the parent must set it.
  int check = BST_UNCHECKED;
  bool pushed = false;
  HFONT font = nullptr;
};

// The type is a number in the low style bits, not a set of flags, so it has to be masked out and
// compared whole.
static int button_type(Win* w) {
  return int(w->style & BS_TYPEMASK);
}

/* A click: auto buttons change their check, then BN_CLICKED goes to the parent. An auto
 * radio button unchecks the auto radio buttons next to it among its siblings. A disabled
 * button takes no click, by mouse, key or BM_CLICK alike. */
static void button_click(HWND h) {
  if (!IsWindowEnabled(h)) return;
  Win* w = win(h);
  ButtonState* b = state_of<ButtonState>(h);
  int type = button_type(w);
  if (type == BS_AUTOCHECKBOX) b->check = b->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
  if (type == BS_AUTORADIOBUTTON) {
    // The class is compared before the type because the same style bits mean something else in
    // other controls. Siblings are told by message, so each one redraws itself.
    if (w->parent)
      for (HWND k : win(w->parent)->children)
        if (k != h && win(k)->cls == w->cls && button_type(win(k)) == BS_AUTORADIOBUTTON)
          SendMessageW(k, BM_SETCHECK, BST_UNCHECKED, 0);
    b->check = BST_CHECKED;
  }
  InvalidateRect(h, nullptr, TRUE);
  // Sent last, so a parent that answers with BM_GETCHECK already reads the new check.
  notify_parent(h, BN_CLICKED);
}

LRESULT CALLBACK_button(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  ButtonState* b = state_of<ButtonState>(h);
  if (!b) return 0;
  Win* w = win(h);
  switch (msg) {
    case BM_GETCHECK: return b->check;
    case BM_SETCHECK:
      b->check = int(wp);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case BM_GETSTATE: return b->check | (b->pushed ? BST_PUSHED : 0);
    case BM_SETSTATE:
      b->pushed = wp != 0;
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case BM_CLICK: button_click(h); return 0;
    case WM_SETFONT:
      b->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT: return LRESULT(b->font);
    case WM_GETDLGCODE:
      return DLGC_BUTTON | (button_type(w) == BS_DEFPUSHBUTTON ? DLGC_DEFPUSHBUTTON
                                                              : button_type(w) == BS_PUSHBUTTON ? DLGC_UNDEFPUSHBUTTON : 0);
    case WM_LBUTTONDOWN:
      b->pushed = true;
      // With the capture held, the release arrives here even when the mouse has left the button.
      SetCapture(h);
      InvalidateRect(h, nullptr, TRUE);
      return 0;
    case WM_LBUTTONUP: {
      bool was = b->pushed;
      // Both the pushed state and the capture are given up before the click is reported, so the
      // parent's handler finds the button at rest.
      b->pushed = false;
      if (GetCapture() == h) ReleaseCapture();
      RECT r;
      GetClientRect(h, &r);
      POINT pt{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // A click needs the press to have begun here and the release to fall inside; dragging off
      // the button before letting go cancels it.
      if (was && PtInRect(&r, pt)) button_click(h);
      return 0;
    }
    case WM_KEYUP:
      if (wp == VK_SPACE) button_click(h);
      return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
      ControlPaint paint(h, WM_CTLCOLORBTN, b->font);
      HDC dc = paint.dc;
      RECT r = paint.client;
      SetBkMode(dc, TRANSPARENT);
      int type = button_type(w);
      if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON) {
        FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        DrawTextW(dc, w->text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
      } else {
        // The box shrinks with a low button and is centred vertically. With a height of 20 it is
        // 13 wide and runs from y 3 to 16; the mark, inset by 3, covers 7 by 7 pixels, and the
        // text starts at x 17.
        int box = std::min<LONG>(13, r.bottom);
        RECT check{0, (r.bottom - box) / 2, box, (r.bottom - box) / 2 + box};
        FrameRect(dc, &check, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        if (b->check == BST_CHECKED) {
          InflateRect(&check, -3, -3);
          FillRect(dc, &check, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        RECT text{box + 4, 0, r.right, r.bottom};
        DrawTextW(dc, w->text.c_str(), -1, &text, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
      }
      return 0;
    }
  }
  return DefWindowProcW(h, msg, wp, lp);
}
