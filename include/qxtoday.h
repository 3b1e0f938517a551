/* qxtoday.h - the Today screen as its custom items see it: the item record, the entry an item
 * library exports at ordinal 240, and the messages between the screen and its items. What a
 * Today item library builds on; the screen that hosts items is qxtoday_host.h. */
#ifndef QXTODAY_H
#define QXTODAY_H

#include "qxce.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== Items and messages ==================================================================== */
#define MAX_ITEMNAME 32
#define QX_MAX_PATH 260
typedef struct TODAYLISTITEM {
  WCHAR szName[MAX_ITEMNAME];      /* the item's key name under the items key */
  int type;                        /* 4: a custom item */
  DWORD dwOrder;                   /* place on the screen */
  DWORD cyp;                       /* height in pixels; 0 until the item sets it */
  BOOL fEnabled;
  BOOL fOptions;                   /* the item has an options dialog (ordinal 241) */
  DWORD grfFlags;
  WCHAR szDLLPath[QX_MAX_PATH];
  HINSTANCE hinstDLL;
  HWND hwndCustom;                 /* the item's window */
  BOOL fSizeOnDraw;
} TODAYLISTITEM;
#define TODAY_TYPE_CUSTOM 4

/* The entry at ordinal 240 of an item library: the item's window, or NULL. */
typedef HWND (*QxInitializeCustomItem)(TODAYLISTITEM* item, HWND parent);
#define TODAY_ORDINAL_INITIALIZE 240
#define TODAY_ORDINAL_OPTIONS 241

/* Sent by the screen to an item. */
#define WM_TODAYCUSTOM_CLEARCACHE 0x04F2
#define WM_TODAYCUSTOM_QUERYREFRESHCACHE 0x04F3   /* wParam: the TODAYLISTITEM; TRUE: cyp set */
/* Sent by an item to the screen (its parent). */
#define TODAYM_GETCOLOR 0x0464          /* wParam: what colour; answers a COLORREF */
#define TODAYM_DRAWWATERMARK 0x0465     /* lParam: a TODAYDRAWWATERMARKINFO */
#define TODAYCOLOR_TEXT 0x10000004
typedef struct TODAYDRAWWATERMARKINFO {
  HDC hdc;
  RECT rc;
  HWND hwnd;
} TODAYDRAWWATERMARKINFO;

#ifdef __cplusplus
}
#endif
#endif
