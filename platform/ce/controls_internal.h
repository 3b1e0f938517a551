/* controls_internal.h - what the files of the standard controls (controls.cpp and
 * control_*.cpp) share: the control record of a window, notifications and colours asked of
 * the parent, and the clipboard text. */
#ifndef CONTROLS_INTERNAL_H
#define CONTROLS_INTERNAL_H

#include <memory>
#include <string>

#include "window_internal.h"

/* The control's state record of type T, made on first use; NULL for a window that is gone. */
template <class T>
inline T* state_of(HWND h) {
  Win* w = win(h);
  if (!w) return nullptr;
  if (!w->ctl) w->ctl = std::make_unique<T>();
  return static_cast<T*>(w->ctl.get());
}

/* WM_COMMAND to the parent with the control's id and code. */
void notify_parent(HWND h, int code);
/* Asks the parent for colours (WM_CTLCOLOR...) and answers the brush for the background. */
HBRUSH control_colors(HWND h, HDC dc, UINT msg);

/* A control's WM_PAINT: begins painting, fills the client rectangle with the brush the
 * parent answers to color_msg (WM_CTLCOLOR...) and selects font (the system font when NULL);
 * the destructor selects the previous font back and ends the paint. */
class ControlPaint {
 public:
  ControlPaint(HWND h, UINT color_msg, HFONT font);
  ~ControlPaint();
  ControlPaint(const ControlPaint&) = delete;
  ControlPaint& operator=(const ControlPaint&) = delete;
  HDC dc;
  RECT client;

 private:
  HWND window_;
  PAINTSTRUCT ps_;
  HGDIOBJ old_font_;
};

/* The clipboard's text (CF_UNICODETEXT): replaced by text, or read ("" when none). */
void clipboard_put(HWND owner, const std::u16string& text);
std::u16string clipboard_get(HWND owner);

#endif
