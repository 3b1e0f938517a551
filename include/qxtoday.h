/* qxtoday.h - the Today screen as its custom items see it (the item record, the messages
 * between the screen and its items) and the Today screen host of libqxdevice, which loads an
 * item library, builds its items and plays messages to them. */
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

/* ==== The Today screen host (libqxdevice) ===================================================
 * A top-level window as wide and high as the screen, of class "QxTodayScreen", that answers
 * TODAYM_GETCOLOR with its theme's text colour and draws its watermark (a fill of the
 * watermark colour, recorded in the item's paint log) for TODAYM_DRAWWATERMARK. Items are
 * read from HKEY_LOCAL_MACHINE\Software\Microsoft\today\items\NAME: "DLL" names the item
 * library (default "qxtdy25.dll"; loaded by LoadLibraryW), "Enabled" (default 1) becomes
 * fEnabled and "Order" dwOrder. The host carries no messages between processes: what another
 * program would send to an item, the host sends itself. */
typedef struct QxTodayScreen QxTodayScreen;
QX_EXPORT QxTodayScreen* qx_today_open(COLORREF textColor, COLORREF watermarkColor);
/* Destroys the item windows, then unloads the item libraries and the screen window. */
QX_EXPORT void qx_today_close(QxTodayScreen* screen);
QX_EXPORT HWND qx_today_window(QxTodayScreen* screen);
/* Builds the item: loads its library, calls ordinal 240, asks the height with
 * WM_TODAYCUSTOM_QUERYREFRESHCACHE (sizing the window when answered TRUE) and dispatches
 * what the item posted. Answers the item's window; NULL when no window was made, with why
 * in error (at least 256 bytes; "" for an item that made none, as a disabled one). */
QX_EXPORT HWND qx_today_add_item(QxTodayScreen* screen, LPCWSTR name, char* error, size_t errorSize);
QX_EXPORT TODAYLISTITEM* qx_today_item(QxTodayScreen* screen, HWND window); /* NULL: not one */
/* Asks the item's height again; answers what the item answered. */
QX_EXPORT LRESULT qx_today_refresh(QxTodayScreen* screen, HWND window);
/* How often the screen was asked for its colour and for its watermark. */
QX_EXPORT int qx_today_color_queries(QxTodayScreen* screen);
QX_EXPORT int qx_today_watermarks(QxTodayScreen* screen);

#ifdef __cplusplus
}
#endif
#endif
