/* today_internal.h - what the files of the Today item share: the item context, the table of
 * contexts, and the functions that read the registry and start applications. */
#ifndef TODAY_INTERNAL_H
#define TODAY_INTERNAL_H

#include "qxtoday.h"

#define TODAY_TEXT_CHARS 256              /* texts: 255 characters and the zero */
#define TODAY_NAME_CHARS 50               /* the name: 49 characters and the zero */
#define TODAY_MAX_ITEMS 33                /* contexts the table holds */
#define TODAY_TEXT_THEME 0x02000000u      /* text colour: the Today screen's own */
#define TODAY_BACK_WATERMARK 0x40000000u  /* back colour: the Today screen's watermark */
#define WM_TODAY_SAVE (WM_USER + 55)      /* 0x437: store the settings in the registry */

/* One per item window. */
typedef struct TodayItemContext {
  HWND window;
  WCHAR displayText[TODAY_TEXT_CHARS];
  WCHAR displayApp[TODAY_TEXT_CHARS];     /* started when the item is built */
  WCHAR runningApp[TODAY_TEXT_CHARS];     /* started on a tap */
  HICON icon;                             /* NULL: none */
  WCHAR name[TODAY_NAME_CHARS];           /* key name used when saving ("Name") */
  DWORD order;
  PROCESS_INFORMATION displayProcess;
  PROCESS_INFORMATION runningProcess;
  COLORREF textColor;
  COLORREF backColor;
} TodayItemContext;

/* Process-wide state of the library. */
extern HINSTANCE todayInstance;
extern HFONT todayItemFont;

TodayItemContext* todayFindContext(HWND window);       /* first match in the table, or NULL */
bool todayIsContext(const void* context);              /* one of the table's contexts */
HWND InitializeCustomItem(TODAYLISTITEM* item, HWND parent);
LRESULT todayWndProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam);
int todayReadString(WCHAR* destination, int capacity, const TODAYLISTITEM* item, LPCWSTR name);
int todayReadNumber(DWORD* destination, const TODAYLISTITEM* item, LPCWSTR name);
void todayWriteSettings(const TodayItemContext* context, HKEY key);
void todayStartApp(HWND window, TodayItemContext* context, int which);   /* 1 display, 0 running */
LRESULT todayOnSave(HWND window);

#endif
