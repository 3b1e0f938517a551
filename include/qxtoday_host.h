/* qxtoday_host.h - the Today screen host of libqxdevice: it loads an item library, builds its
 * items through the entry at ordinal 240 and plays the screen's messages to them. What the
 * items themselves see is qxtoday.h. */
#ifndef QXTODAY_HOST_H
#define QXTODAY_HOST_H

#include "qxtoday.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A top-level window as wide and high as the screen, of class "QxTodayScreen", that answers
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
