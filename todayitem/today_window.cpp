/* today_window.cpp - the item window: its procedure looks each message up in one table of
 * handlers; painting, taps, the Today screen's cache and watermark messages, new settings by
 * WM_COPYDATA, and the start and end of the display application. */
#include <cstring>

#include "today_internal.h"

namespace {

/* WM_CREATE: the item font, 8 points at the screen's vertical resolution (shared by all
 * items: made by the first). */
LRESULT todayOnCreate(HWND window, WPARAM, LPARAM) {
  if (todayItemFont) return 0;
  HDC dc = GetDC(window);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  LOGFONTW font{};
  font.lfHeight = -LONG(GetDeviceCaps(dc, LOGPIXELSY) * (1.0 / 9) + 0.5);
  font.lfWeight = metrics.tmWeight;
  font.lfPitchAndFamily = metrics.tmPitchAndFamily;
  std::memcpy(font.lfFaceName, u"Tahoma", sizeof u"Tahoma");
  todayItemFont = CreateFontIndirectW(&font);
  ReleaseDC(window, dc);
  return 0;
}

LRESULT todayOnPaint(HWND window, WPARAM, LPARAM) {
  TodayItemContext* context = todayFindContext(window);
  if (!context) {
    ValidateRect(window, nullptr);
    return 0;
  }
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  if (context->backColor == TODAY_BACK_WATERMARK) {
    SetBkColor(dc, context->backColor);   /* the watermark was drawn on erase */
  } else {
    HBRUSH brush = CreateSolidBrush(context->backColor);
    FillRect(dc, &client, brush);
    DeleteObject(brush);
    SetBkColor(dc, context->backColor);
  }
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ oldFont = SelectObject(dc, todayItemFont);
  COLORREF text = context->textColor;
  if (text == TODAY_TEXT_THEME) text = COLORREF(SendMessageW(GetParent(window), TODAYM_GETCOLOR, TODAYCOLOR_TEXT, 0));
  SetTextColor(dc, text);
  RECT textRect = client;
  textRect.left += 30;
  DrawTextW(dc, context->displayText, -1, &textRect, 0);
  SelectObject(dc, oldFont);
  if (context->icon) DrawIconEx(dc, 2, 0, context->icon, 0, 0, 0, nullptr, DI_NORMAL);
  EndPaint(window, &ps);
  return 0;
}

/* A tap starts the running application unless its last start still runs. */
LRESULT todayOnLButtonUp(HWND window, WPARAM, LPARAM) {
  TodayItemContext* context = todayFindContext(window);
  if (!context) return 0;
  DWORD code = 0;
  if (!context->runningProcess.hProcess || !GetExitCodeProcess(context->runningProcess.hProcess, &code) ||
      code != STILL_ACTIVE)
    todayStartApp(window, context, 0);
  return 0;
}

LRESULT todayOnClearCache(HWND, WPARAM, LPARAM) {
  return 0;
}

/* The screen asks for the height: set once, to 20 pixels. */
LRESULT todayOnQueryRefreshCache(HWND, WPARAM wParam, LPARAM) {
  auto* item = reinterpret_cast<TODAYLISTITEM*>(wParam);
  if (!item || item->cyp != 0) return FALSE;
  item->cyp = 20;
  return TRUE;
}

LRESULT todayOnEraseBkgnd(HWND window, WPARAM wParam, LPARAM) {
  TodayItemContext* context = todayFindContext(window);
  if (!context || context->backColor != TODAY_BACK_WATERMARK) return 0;
  TODAYDRAWWATERMARKINFO info{};
  info.hdc = reinterpret_cast<HDC>(wParam);
  GetClientRect(window, &info.rc);
  info.hwnd = window;
  SendMessageW(GetParent(window), TODAYM_DRAWWATERMARK, 0, LPARAM(&info));
  return 1;
}

/* New settings from an application: a text (identifiers 0 to 2, cut to the field and to the
 * data) or a number (4 to 6, its first 32 bits). The window is repainted whatever came. */
LRESULT todayOnCopyData(HWND window, WPARAM, LPARAM lParam) {
  TodayItemContext* context = todayFindContext(window);
  auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
  if (context && data && data->lpData) {
    WCHAR* texts[] = {context->displayText, context->displayApp, context->runningApp};
    DWORD* numbers[] = {nullptr, &context->order, &context->textColor, &context->backColor};
    if (data->dwData <= 2) {
      WCHAR* field = texts[data->dwData];
      size_t available = data->cbData / sizeof(WCHAR), n = 0;
      const auto* source = static_cast<const BYTE*>(data->lpData);
      for (; n + 1 < TODAY_TEXT_CHARS && n < available; n++) {
        WCHAR c = WCHAR(source[2 * n] | source[2 * n + 1] << 8);
        if (!c) break;
        field[n] = c;
      }
      field[n] = 0;
    } else if (data->dwData >= 4 && data->dwData <= 6 && data->cbData >= 4) {
      std::memcpy(numbers[data->dwData - 3], data->lpData, 4);
    }
  }
  InvalidateRect(window, nullptr, TRUE);
  return 0;
}

/* Starts the display application of the context in lParam: only a context of the table (any
 * window could send this message with any number). */
LRESULT todayOnUser(HWND window, WPARAM, LPARAM lParam) {
  auto* context = reinterpret_cast<TodayItemContext*>(lParam);
  if (todayIsContext(context)) todayStartApp(window, context, 1);
  return 0;
}

LRESULT todayOnDestroy(HWND window, WPARAM, LPARAM) {
  TodayItemContext* context = todayFindContext(window);
  if (context && context->displayProcess.hProcess) TerminateProcess(context->displayProcess.hProcess, 0);
  return 0;
}

LRESULT todayOnSaveMessage(HWND window, WPARAM, LPARAM) {
  return todayOnSave(window);
}

/* The messages of the item window, looked up in this order. */
const struct {
  UINT msg;
  LRESULT (*handler)(HWND, WPARAM, LPARAM);
} kHandlers[] = {
    {WM_CREATE, todayOnCreate},
    {WM_PAINT, todayOnPaint},
    {WM_LBUTTONUP, todayOnLButtonUp},
    {WM_TODAYCUSTOM_CLEARCACHE, todayOnClearCache},
    {WM_TODAYCUSTOM_QUERYREFRESHCACHE, todayOnQueryRefreshCache},
    {WM_ERASEBKGND, todayOnEraseBkgnd},
    {WM_COPYDATA, todayOnCopyData},
    {WM_USER, todayOnUser},
    {WM_DESTROY, todayOnDestroy},
    {WM_TODAY_SAVE, todayOnSaveMessage},
};

}  // namespace

LRESULT todayWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  for (const auto& h : kHandlers)
    if (h.msg == msg) return h.handler(window, wParam, lParam);
  return DefWindowProcW(window, msg, wParam, lParam);
}
