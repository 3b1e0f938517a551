/* richtext.cpp - the rich-text library stand-in: each window keeps the creation block it was
 * made with, its input fields and a count of every message; it paints its background and
 * the detail text from its top, and counts the pages that text fills. Loaded by name by
 * the engine, never linked to it. */
#include <map>
#include <string>
#include <vector>

#include "qxrtc25.h"

namespace {

struct RichTextWindow {
  QxRichTextCreateBlock block;
  std::u16string detail;                  /* the block's texts are the engine's: copied */
  std::vector<std::u16string> fields;
  std::map<UINT, int> received;
};

std::map<HWND, RichTextWindow>& windows() {
  static std::map<HWND, RichTextWindow> all;
  return all;
}

/* The pages the detail text fills: its height as the window wraps it over the client
 * height, rounded up; at least 1. */
int page_count(HWND window, const RichTextWindow& rt) {
  RECT client;
  GetClientRect(window, &client);
  int height = client.bottom - client.top;
  if (rt.detail.empty() || height <= 0) return 1;
  HDC dc = GetDC(window);
  if (!dc) return 1;
  RECT text = client;
  DrawTextW(dc, rt.detail.c_str(), -1, &text, DT_CALCRECT | (rt.block.word_wrap ? DT_WORDBREAK : 0));
  ReleaseDC(window, dc);
  int pages = (text.bottom - text.top + height - 1) / height;
  return pages > 0 ? pages : 1;
}

void paint(HWND window, RichTextWindow& rt) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!dc) return;
  RECT client;
  GetClientRect(window, &client);
  uint32_t color = rt.block.background;
  HBRUSH brush = CreateSolidBrush((color & 0xFF000000u) ? GetSysColor(COLOR_WINDOW) : color);
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  if (!rt.detail.empty()) {
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, rt.detail.c_str(), -1, &client, rt.block.word_wrap ? DT_WORDBREAK : 0);
  }
  EndPaint(window, &ps);
}

}  // namespace

LRESULT RTC_WndProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) {
    auto* create = (const CREATESTRUCTW*)lp;
    auto* block = create ? (const QxRichTextCreateBlock*)create->lpCreateParams : nullptr;
    if (!block) return -1;                /* a rich-text window needs its block */
    RichTextWindow& rt = windows()[window];
    rt.block = *block;
    rt.detail = block->detail_text ? block->detail_text : u"";
    rt.received[msg]++;
    return 0;
  }
  auto found = windows().find(window);
  if (found == windows().end()) return DefWindowProcW(window, msg, wp, lp);
  RichTextWindow& rt = found->second;
  rt.received[msg]++;
  switch (msg) {
    case RTC_DEFINE_FIELD: {
      auto* field = (const QxRichTextField*)lp;
      if (!field || !field->name) return 0;
      rt.fields.emplace_back(field->name);
      return 1;
    }
    case RTC_REFRESH:
      InvalidateRect(window, nullptr, TRUE);
      return 1;
    case RTC_PAGECOUNT: return page_count(window, rt);
    case RTC_PAGE: return 1;              /* the view always shows the text from its top */
    case RTC_VALUES_MOVED:
    case RTC_FIELDS_DONE: return 1;
    case WM_PAINT: paint(window, rt); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_NCDESTROY:
      windows().erase(found);
      return DefWindowProcW(window, msg, wp, lp);
  }
  return DefWindowProcW(window, msg, wp, lp);
}

int RTC_MessageCount(HWND window, UINT msg) {
  auto found = windows().find(window);
  if (found == windows().end()) return -1;
  auto count = found->second.received.find(msg);
  return count == found->second.received.end() ? 0 : count->second;
}

const WCHAR* RTC_FieldName(HWND window, int index) {
  auto found = windows().find(window);
  if (found == windows().end() || index < 0 || index >= (int)found->second.fields.size()) return nullptr;
  return found->second.fields[(size_t)index].c_str();
}

BOOL RTC_CreationBlock(HWND window, QxRichTextCreateBlock* out) {
  auto found = windows().find(window);
  if (found == windows().end() || !out) return FALSE;
  *out = found->second.block;
  return TRUE;
}
