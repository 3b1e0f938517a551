/* today_host.cpp - a Today screen for its custom items: the screen window that answers the
 * items' colour and watermark messages, and the building of items from the registry (their
 * library loaded by name, the entry at ordinal 240 called, the height asked). */
#include <cstdio>
#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "qxtoday_host.h"

namespace {

const WCHAR kScreenClass[] = u"QxTodayScreen";
// The window property that leads screen_proc from a window back to its QxTodayScreen.
const WCHAR kScreenProp[] = u"QxTodayScreen";
// Ends in a backslash because the item's name is appended directly.
const WCHAR kItemsKey[] = u"Software\\Microsoft\\today\\items\\";
const WCHAR kDefaultLibrary[] = u"qxtdy25.dll";

// An item on the screen: the record shared with its library, and the library reference that must
// be released once the item's window is gone.
struct Item {
  TODAYLISTITEM record{};
  HMODULE library = nullptr;
};

// Counts the open screens: the first registers the window class and the last unregisters it. It is
// a plain int, so screens must be opened and closed on one thread.
int screenClassUsers = 0;

}  // namespace

// One open screen. qx_today_add_item appends an item and lets its library build a window under
// this one; the item then sends its colour and watermark messages to screen_proc, which answers
// from the colours here and counts them. qx_today_close releases it all.
struct QxTodayScreen {
  HWND window = nullptr;
  COLORREF textColor, watermarkColor;
  std::list<Item> items;                   /* stable: items hold their records' addresses */
  int colorQueries = 0, watermarks = 0;
};

namespace {

/* The screen window: the theme's text colour, and its watermark as a fill of one colour. */
LRESULT screen_proc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Null until qx_today_open sets the property, so messages sent while the window is being created
  // go to the default procedure.
  auto* screen = static_cast<QxTodayScreen*>(GetPropW(window, kScreenProp));
  if (screen && msg == TODAYM_GETCOLOR) {
    // Every colour query counts, including those for other colours, which are answered with 0.
    screen->colorQueries++;
    return wParam == TODAYCOLOR_TEXT ? LRESULT(screen->textColor) : 0;
  }
  if (screen && msg == TODAYM_DRAWWATERMARK) {
    auto* info = reinterpret_cast<const TODAYDRAWWATERMARKINFO*>(lParam);
    // A request with nothing to draw on is answered with 0 and not counted.
    if (!info || !info->hdc) return 0;
    screen->watermarks++;
    HBRUSH brush = CreateSolidBrush(screen->watermarkColor);
    FillRect(info->hdc, &info->rc, brush);
    DeleteObject(brush);
    return 1;
  }
  return DefWindowProcW(window, msg, wParam, lParam);
}

/* The value of the item's key: a text (into out) or a number; false when missing. */
bool read_text(HKEY key, LPCWSTR name, std::u16string& out) {
  WCHAR buffer[QX_MAX_PATH] = {};
  // One unit of the buffer is held back, so a stored text without its terminator still ends at a
  // zero.
  DWORD size = sizeof buffer - sizeof(WCHAR), type = 0;
  // On failure out is left as it was, which lets callers put the default in it first. A text too
  // long for the buffer counts as a failure.
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  out = buffer;
  return true;
}

bool read_number(HKEY key, LPCWSTR name, DWORD& out) {
  DWORD size = sizeof out, type = 0, value = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD || size != sizeof value)
    return false;
  out = value;
  return true;
}

std::string narrow(const std::u16string& s) {
  // Three bytes per unit are enough: a single unit needs at most 3 in UTF-8, and a surrogate pair
  // needs 4 for its two units. The extra byte is for the terminator.
  std::string out(s.size() * 3 + 1, '\0');
  int n = qx_utf16_to_utf8(s.c_str(), out.data(), int(out.size()));
  out.resize(size_t(n > 0 ? n : 0));
  return out;
}

/* Places the item windows one under the other, each as high as its record says. */
void lay_out(QxTodayScreen* screen) {
  int y = 0;
  for (Item& item : screen->items) {
    // Items without a live window take up no height, so those below move up.
    if (!item.record.hwndCustom || !IsWindow(item.record.hwndCustom)) continue;
    RECT r;
    GetWindowRect(item.record.hwndCustom, &r);
    // The width is kept and only place and height change. Items 20 and 35 high go to y 0 and 20,
    // and the next one to 55.
    MoveWindow(item.record.hwndCustom, 0, y, r.right - r.left, int(item.record.cyp), TRUE);
    y += int(item.record.cyp);
  }
}

// A null window finds nothing, although an item still being built has a null hwndCustom too.
Item* item_of(QxTodayScreen* screen, HWND window) {
  for (Item& item : screen->items)
    if (window && item.record.hwndCustom == window) return &item;
  return nullptr;
}

}  // namespace

QxTodayScreen* qx_today_open(COLORREF textColor, COLORREF watermarkColor) {
  if (screenClassUsers++ == 0) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = screen_proc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
    wc.lpszClassName = kScreenClass;
    RegisterClassW(&wc);
  }
  auto* screen = new QxTodayScreen;
  screen->textColor = textColor;
  screen->watermarkColor = watermarkColor;
  screen->window = CreateWindowExW(0, kScreenClass, u"Today", WS_POPUP | WS_VISIBLE, 0, 0,
                                   GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                   nullptr, nullptr, nullptr);
  if (!screen->window) {
    // Closing copes with a screen that has no window and no items, and it also takes back the
    // count added above.
    qx_today_close(screen);
    return nullptr;
  }
  SetPropW(screen->window, kScreenProp, screen);
  return screen;
}

void qx_today_close(QxTodayScreen* screen) {
  if (!screen) return;
  // All item windows go before any library is freed, because their window procedures are code in
  // those libraries.
  for (Item& item : screen->items)
    if (item.record.hwndCustom && IsWindow(item.record.hwndCustom)) DestroyWindow(item.record.hwndCustom);
  for (Item& item : screen->items)
    if (item.library) FreeLibrary(item.library);
  if (screen->window) {
    // Removed first, so messages sent during destruction no longer reach the screen's data.
    RemovePropW(screen->window, kScreenProp);
    DestroyWindow(screen->window);
  }
  delete screen;
  if (--screenClassUsers == 0) UnregisterClassW(kScreenClass, nullptr);
}

HWND qx_today_window(QxTodayScreen* screen) {
  return screen ? screen->window : nullptr;
}

// Answers the item's window, or null with the reason in error. An empty reason means that the
// library loaded and was called but gave no window.
HWND qx_today_add_item(QxTodayScreen* screen, LPCWSTR name, char* error, size_t errorSize) {
  auto fail = [&](const std::string& why) -> HWND {
    if (error && errorSize) std::snprintf(error, errorSize, "%s", why.c_str());
    return nullptr;
  };
  if (!screen || !name || !*name) return fail("no item named");
  std::u16string itemName(name);
  // The record's name field must also hold the terminator, so a name of exactly MAX_ITEMNAME units
  // is already too long.
  if (itemName.size() >= MAX_ITEMNAME) return fail("the item name is longer than 31 characters");
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (kItemsKey + itemName).c_str(), 0, 0, &key) != ERROR_SUCCESS)
    return fail("no item " + narrow(itemName) + " under HKLM\\Software\\Microsoft\\today\\items");
  std::u16string library = kDefaultLibrary;
  read_text(key, u"DLL", library);
  // These stand when the key lacks the values: an item is enabled and has order 0.
  DWORD enabled = 1, order = 0;
  read_number(key, u"Enabled", enabled);
  read_number(key, u"Order", order);
  RegCloseKey(key);

  // Put in the list before the library sees it, so that the record's address is final. Each
  // failure below must therefore take it out again, and as the newest item it is the one pop_back
  // removes.
  Item& item = screen->items.emplace_back();
  std::memcpy(item.record.szName, itemName.c_str(), (itemName.size() + 1) * sizeof(WCHAR));
  item.record.type = TODAY_TYPE_CUSTOM;
  item.record.dwOrder = order;
  // A disabled item is still loaded and called; its library finds the flag in the record.
  item.record.fEnabled = enabled != 0;
  // The record starts zeroed, so leaving the last unit unwritten keeps the path terminated.
  size_t pathLength = std::min(library.size(), size_t(QX_MAX_PATH - 1));
  std::memcpy(item.record.szDLLPath, library.c_str(), pathLength * sizeof(WCHAR));
  item.library = LoadLibraryW(library.c_str());
  if (!item.library) {
    screen->items.pop_back();
    return fail("the item library " + narrow(library) + " cannot be loaded");
  }
  item.record.hinstDLL = item.library;
  auto initialize = reinterpret_cast<QxInitializeCustomItem>(
      reinterpret_cast<void*>(GetProcAddressW(item.library, MAKEINTRESOURCEW(TODAY_ORDINAL_INITIALIZE))));
  if (!initialize) {
    // The library is freed before pop_back, since item refers into the list and is gone
    // afterwards.
    FreeLibrary(item.library);
    screen->items.pop_back();
    return fail("the item library " + narrow(library) + " has no entry at ordinal 240");
  }
  HWND window = initialize(&item.record, screen->window);
  if (!window) {                            /* a disabled item, or one that made no window */
    FreeLibrary(item.library);
    screen->items.pop_back();
    return fail("");
  }
  // Must be set before the refresh, which finds the item by its window.
  item.record.hwndCustom = window;
  qx_today_refresh(screen, window);
  qx_pump();                                /* what the item posted while it was built */
  return window;
}

// The record belongs to the screen, and the pointer stays good until the screen is closed.
TODAYLISTITEM* qx_today_item(QxTodayScreen* screen, HWND window) {
  Item* item = screen ? item_of(screen, window) : nullptr;
  return item ? &item->record : nullptr;
}

LRESULT qx_today_refresh(QxTodayScreen* screen, HWND window) {
  Item* item = screen ? item_of(screen, window) : nullptr;
  if (!item) return 0;
  // The item gets its own record to bring up to date. A nonzero answer means that its height may
  // have changed, so all items are placed again.
  LRESULT answer = SendMessageW(window, WM_TODAYCUSTOM_QUERYREFRESHCACHE, WPARAM(&item->record), 0);
  if (answer) lay_out(screen);
  return answer;
}

int qx_today_color_queries(QxTodayScreen* screen) {
  return screen ? screen->colorQueries : 0;
}

int qx_today_watermarks(QxTodayScreen* screen) {
  return screen ? screen->watermarks : 0;
}
