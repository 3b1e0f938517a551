/* controls.cpp - what the standard controls share: the in-process clipboard (with the
 * text put and taken by the edit control), the WM_COMMAND notifications to the parent and the
 * colours asked of it. The controls are control_edit.cpp, control_static.cpp,
 * control_button.cpp and control_listbox.cpp; each keeps its state in the window's control
 * record. */
#include <cstdlib>
#include <cstring>

#include "controls_internal.h"

/* ---- Clipboard ------------------------------------------------------------------------ */

struct Clipboard {
  bool open = false;
  HWND owner = nullptr;
  std::map<UINT, HANDLE> data; /* LocalAlloc blocks by format */
};

static Clipboard& clip() {
  static Clipboard* c = new Clipboard;
  return *c;
}

HLOCAL LocalAlloc(UINT flags, size_t bytes) {
  void* p = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1) : std::malloc(bytes ? bytes : 1);
  return p;
}

HLOCAL LocalFree(HLOCAL mem) {
  std::free(mem);
  return nullptr;
}

BOOL OpenClipboard(HWND owner) {
  if (clip().open) return FALSE;
  clip().open = true;
  clip().owner = owner;
  return TRUE;
}

BOOL CloseClipboard(void) {
  if (!clip().open) return FALSE;
  clip().open = false;
  return TRUE;
}

BOOL EmptyClipboard(void) {
  if (!clip().open) return FALSE;
  for (auto& [format, h] : clip().data) LocalFree(h);
  clip().data.clear();
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (!clip().open || !data) return nullptr;
  auto& slot = clip().data[format];
  if (slot && slot != data) LocalFree(slot);
  slot = data;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  if (!clip().open) return nullptr;
  auto it = clip().data.find(format);
  return it == clip().data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  return clip().data.count(format) != 0;
}

void clipboard_put(HWND owner, const std::u16string& text) {
  if (!OpenClipboard(owner)) return;
  EmptyClipboard();
  auto* block = static_cast<WCHAR*>(LocalAlloc(LMEM_FIXED, (text.size() + 1) * sizeof(WCHAR)));
  if (block) {
    std::memcpy(block, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    SetClipboardData(CF_UNICODETEXT, block);
  }
  CloseClipboard();
}

std::u16string clipboard_get(HWND owner) {
  std::u16string out;
  if (!OpenClipboard(owner)) return out;
  if (auto* p = static_cast<LPCWSTR>(GetClipboardData(CF_UNICODETEXT))) out = p;
  CloseClipboard();
  return out;
}

/* ---- Shared helpers ------------------------------------------------------------------- */

/* WM_COMMAND to the parent with the control's id and code. */
void notify_parent(HWND h, int code) {
  Win* w = win(h);
  if (!w || !w->parent) return;
  deliver(w->parent, WM_COMMAND, MAKEWPARAM(w->id, code), LPARAM(h));
}

/* Asks the parent for colours (WM_CTLCOLOR...) and answers the brush for the background. */
HBRUSH control_colors(HWND h, HDC dc, UINT msg) {
  Win* w = win(h);
  HWND parent = w && w->parent ? w->parent : h;
  auto brush = reinterpret_cast<HBRUSH>(deliver(parent, msg, WPARAM(dc), LPARAM(h)));
  if (!brush) brush = reinterpret_cast<HBRUSH>(DefWindowProcW(parent, msg, WPARAM(dc), LPARAM(h)));
  return brush;
}

ControlPaint::ControlPaint(HWND h, UINT color_msg, HFONT font) : window_(h) {
  dc = BeginPaint(h, &ps_);
  HBRUSH background = control_colors(h, dc, color_msg);
  GetClientRect(h, &client);
  FillRect(dc, &client, background);
  old_font_ = SelectObject(dc, font ? HGDIOBJ(font) : GetStockObject(SYSTEM_FONT));
}

ControlPaint::~ControlPaint() {
  SelectObject(dc, old_font_);
  EndPaint(window_, &ps_);
}
