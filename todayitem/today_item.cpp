/* today_item.cpp - the Today item library: its entry points (ordinal 240 and the library
 * entry), the table of item contexts, building an item from the registry, saving its settings
 * and starting its applications. */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qxvm25.h"
#include "today_internal.h"

HINSTANCE todayInstance = nullptr;
HFONT todayItemFont = nullptr;

namespace {

const WCHAR kClassName[] = u"QSXTDYWnd";
const WCHAR kItemsKey[] = u"Software\\Microsoft\\today\\items\\";

TodayItemContext* itemTable[TODAY_MAX_ITEMS];   /* in the order the items were built */
int itemCount = 0;

size_t text_length(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) n++;
  return n;
}

/* Copies at most capacity - 1 characters of source (stopping at a zero) and terminates. */
void copy_text(WCHAR* destination, size_t capacity, const WCHAR* source, size_t available) {
  size_t n = 0;
  while (n + 1 < capacity && n < available && source[n]) destination[n] = source[n], n++;
  destination[n] = 0;
}

/* HKEY_LOCAL_MACHINE\Software\Microsoft\today\items\ + name, opened; 0 or the error. */
LONG open_item_key(const WCHAR* name, HKEY* key) {
  WCHAR path[sizeof kItemsKey / sizeof(WCHAR) + TODAY_TEXT_CHARS];
  size_t base = text_length(kItemsKey);
  std::memcpy(path, kItemsKey, base * sizeof(WCHAR));
  copy_text(path + base, TODAY_TEXT_CHARS, name, TODAY_TEXT_CHARS);
  return RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, 0, key);
}

/* Reads the value when it is of the registry type given, into a block of its whole size
 * (freed with std::free); the bytes read, or -1 when it is missing, of another type or
 * cannot be read. */
long read_value(const TODAYLISTITEM* item, LPCWSTR name, DWORD type, BYTE** data) {
  *data = nullptr;
  HKEY key = nullptr;
  if (open_item_key(item->szName, &key) != ERROR_SUCCESS) return -1;
  DWORD found = 0, size = 0;
  long result = -1;
  if (RegQueryValueExW(key, name, nullptr, &found, nullptr, &size) == ERROR_SUCCESS && found == type &&
      (*data = static_cast<BYTE*>(std::calloc(1, size + sizeof(WCHAR)))) &&
      RegQueryValueExW(key, name, nullptr, &found, *data, &size) == ERROR_SUCCESS && found == type)
    result = long(size);
  RegCloseKey(key);
  if (result < 0) {
    std::free(*data);
    *data = nullptr;
  }
  return result;
}

/* The small icon of a program, or NULL. */
HICON icon_of(const WCHAR* path) {
  HICON small = nullptr;
  return ExtractIconExW(path, 0, nullptr, &small, 1) ? small : nullptr;
}

void close_process(PROCESS_INFORMATION& info) {
  if (info.hProcess) CloseHandle(info.hProcess);
  if (info.hThread) CloseHandle(info.hThread);
  info = PROCESS_INFORMATION{};
}

/* Builds the item's context from the registry and adds it to the table. A full table makes
 * no context: nothing is read and nothing starts, and the window stays empty. */
void todayCreateItem(TODAYLISTITEM* item, HWND window) {
  if (itemCount >= TODAY_MAX_ITEMS) return;
  auto* context = static_cast<TodayItemContext*>(std::calloc(1, sizeof(TodayItemContext)));
  if (!context) return;
  context->window = window;
  todayReadString(context->displayText, TODAY_TEXT_CHARS, item, u"DisplayText");
  WCHAR path[TODAY_TEXT_CHARS];
  if (todayReadString(path, TODAY_TEXT_CHARS, item, u"RunningApp") == 0 && path[0]) {
    std::memcpy(context->runningApp, path, sizeof path);
    context->icon = icon_of(path);
  }
  if (todayReadString(path, TODAY_TEXT_CHARS, item, u"DisplayApp") == 0) {
    if (!context->icon) context->icon = icon_of(path);
    std::memcpy(context->displayApp, path, sizeof path);
    PostMessageW(window, WM_USER, 0, LPARAM(context));   /* starts once the screen dispatches */
  }
  todayReadString(context->name, TODAY_NAME_CHARS, item, u"Name");
  todayReadNumber(&context->textColor, item, u"TextColor");
  todayReadNumber(&context->backColor, item, u"BackColor");
  todayReadNumber(&context->order, item, u"Order");          /* so a save keeps it */
  itemTable[itemCount++] = context;
}

/* Frees every context: icons destroyed, process handles closed (the library is going, and
 * nothing could reach them afterwards). */
void free_contexts(void) {
  for (int i = 0; i < itemCount; i++) {
    TodayItemContext* context = itemTable[i];
    if (context->icon) DestroyIcon(context->icon);
    close_process(context->displayProcess);
    close_process(context->runningProcess);
    std::free(context);
    itemTable[i] = nullptr;
  }
  itemCount = 0;
}

/* The library entry: keeps the instance on attach; on detach frees the contexts, the font and
 * the window class. */
BOOL todayDllMain(HINSTANCE instance, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) {
    todayInstance = instance;
  } else if (reason == DLL_PROCESS_DETACH) {
    free_contexts();
    if (todayItemFont) DeleteObject(todayItemFont);
    todayItemFont = nullptr;
    UnregisterClassW(kClassName, todayInstance);
  }
  return TRUE;
}

}  // namespace

/* The library's entry points: by number only (no names), and the library entry. */
extern "C" {
QX_EXPORT extern const QxOrdinal qx_ordinals[];
QX_EXPORT extern const QxDllMain qx_dll_main;
const QxOrdinal qx_ordinals[] = {
    {TODAY_ORDINAL_INITIALIZE, reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&InitializeCustomItem))},
    {0, nullptr},
};
const QxDllMain qx_dll_main = todayDllMain;
}

TodayItemContext* todayFindContext(HWND window) {
  for (int i = 0; i < itemCount; i++)
    if (itemTable[i]->window == window) return itemTable[i];
  return nullptr;
}

bool todayIsContext(const void* context) {
  for (int i = 0; i < itemCount; i++)
    if (itemTable[i] == context) return true;
  return false;
}

HWND InitializeCustomItem(TODAYLISTITEM* item, HWND parent) {
  if (!item || !item->fEnabled) return nullptr;
  WNDCLASSW wc{};
  wc.style = CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = todayWndProc;
  wc.hInstance = todayInstance;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
  wc.lpszClassName = kClassName;
  RegisterClassW(&wc);                   /* a second registration fails: the class is there */
  /* As wide as the screen; the height is set when the screen asks (0x4F3). */
  HWND window = CreateWindowExW(0, kClassName, u"", WS_CHILD | WS_VISIBLE, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                0, parent, nullptr, todayInstance, nullptr);
  if (!window) return nullptr;
  todayCreateItem(item, window);
  return window;
}

/* A text is a REG_SZ value; a longer one than the field holds is cut to fit, as a text
 * given by WM_COPYDATA is. */
int todayReadString(WCHAR* destination, int capacity, const TODAYLISTITEM* item, LPCWSTR name) {
  BYTE* data = nullptr;
  long size = read_value(item, name, REG_SZ, &data);
  if (size < 0) return -1;
  WCHAR unit;
  size_t units = size_t(size) / sizeof(WCHAR);
  size_t n = 0;
  for (; n + 1 < size_t(capacity) && n < units; n++) {
    std::memcpy(&unit, data + n * sizeof unit, sizeof unit);
    if (!unit) break;
    destination[n] = unit;
  }
  destination[n] = 0;
  std::free(data);
  return 0;
}

/* A number is a 32-bit registry number (REG_DWORD) of 4 bytes. */
int todayReadNumber(DWORD* destination, const TODAYLISTITEM* item, LPCWSTR name) {
  BYTE* data = nullptr;
  long size = read_value(item, name, REG_DWORD, &data);
  if (size != long(sizeof(DWORD))) {
    std::free(data);
    return -1;
  }
  std::memcpy(destination, data, sizeof(DWORD));
  std::free(data);
  return 0;
}

void todayWriteSettings(const TodayItemContext* context, HKEY key) {
  struct Text {
    LPCWSTR name;
    const WCHAR* text;
  } const texts[] = {{u"RunningApp", context->runningApp}, {u"DisplayApp", context->displayApp},
                     {u"DisplayText", context->displayText}};
  for (const Text& t : texts)
    RegSetValueExW(key, t.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(t.text),
                   DWORD((text_length(t.text) + 1) * sizeof(WCHAR)));
  struct Number {
    LPCWSTR name;
    DWORD value;
  } const numbers[] = {{u"Order", context->order}, {u"BackColor", context->backColor},
                       {u"TextColor", context->textColor}};
  for (const Number& n : numbers)
    RegSetValueExW(key, n.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n.value), sizeof n.value);
}

/* 0x437: stores the settings under the item's own name. An item without a name answers -1
 * and writes nothing (its settings would land on the items key itself). */
LRESULT todayOnSave(HWND window) {
  TodayItemContext* context = todayFindContext(window);
  if (!context || !context->name[0]) return -1;
  HKEY key = nullptr;
  LONG result = open_item_key(context->name, &key);
  InvalidateRect(window, nullptr, TRUE);
  if (result == ERROR_SUCCESS) {
    todayWriteSettings(context, key);
    InvalidateRect(window, nullptr, TRUE);
    RegCloseKey(key);
  }
  return result;
}

void todayStartApp(HWND window, TodayItemContext* context, int which) {
  const WCHAR* path = which ? context->displayApp : context->runningApp;
  PROCESS_INFORMATION& info = which ? context->displayProcess : context->runningProcess;
  close_process(info);                   /* the handles of the earlier start */
  char line[TODAY_TEXT_CHARS];
  std::snprintf(line, sizeof line, "&&qxtdyhwnd:%ld:qxtdyhwnd&&", long(vm_hwnd_to_script(window)));
  WCHAR commandLine[TODAY_TEXT_CHARS];
  size_t n = 0;
  for (; line[n]; n++) commandLine[n] = WCHAR(line[n]);
  commandLine[n] = 0;
  /* A failure is not reported; CreateProcessW starts only an existing executable file. */
  CreateProcessW(path, commandLine, nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr, nullptr, nullptr,
                 &info);
}
