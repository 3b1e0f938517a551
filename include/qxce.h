/* qxce.h - the Windows CE system library as the Gridform runtime sees it on Linux.
 * Types, the UTF-16 string runtime, string resources, message boxes and the screen
 * device context. Names and numbers are the platform's; the code behind them is ours. */
#ifndef QXCE_H
#define QXCE_H

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QX_EXPORT __attribute__((visibility("default")))

typedef char16_t WCHAR;
typedef const WCHAR* LPCWSTR;
typedef WCHAR* LPWSTR;
typedef int32_t BOOL;
typedef int32_t LONG;             /* 32 bits, as on the device */
typedef uint32_t DWORD;
typedef uint32_t UINT;
typedef uint16_t WORD;
typedef uint8_t BYTE;
typedef uintptr_t WPARAM;         /* pointer-sized words */
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef void* HANDLE;
typedef struct QxWindow* HWND;
typedef struct QxDC* HDC;
typedef struct QxModule* HINSTANCE;
typedef HINSTANCE HMODULE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

/* ---- UTF-16 string runtime (never wchar_t) ---------------------------------- */
QX_EXPORT int lstrlenW(LPCWSTR s);                            /* NULL -> 0 */
QX_EXPORT LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src);
QX_EXPORT LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max); /* max counts the zero */
QX_EXPORT LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src);
QX_EXPORT int lstrcmpiW(LPCWSTR a, LPCWSTR b);                /* fold to lower case, compare code units */
QX_EXPORT int qx_strncmpiW(LPCWSTR a, LPCWSTR b, int n);
QX_EXPORT int qx_strcmpW(LPCWSTR a, LPCWSTR b);               /* binary, by code unit */
QX_EXPORT int qx_strncmpW(LPCWSTR a, LPCWSTR b, int n);
QX_EXPORT WCHAR qx_tolowerW(WCHAR c);
QX_EXPORT WCHAR qx_toupperW(WCHAR c);
QX_EXPORT LPWSTR CharLowerW(LPWSTR s);                        /* in place, answers s */
QX_EXPORT LPWSTR CharUpperW(LPWSTR s);
QX_EXPORT DWORD CharLowerBuffW(LPWSTR s, DWORD length);        /* length units in place, answers length */
QX_EXPORT DWORD CharUpperBuffW(LPWSTR s, DWORD length);
QX_EXPORT LPCWSTR qx_strchrW(LPCWSTR s, WCHAR c);
QX_EXPORT LPCWSTR qx_strstrW(LPCWSTR s, LPCWSTR find);
QX_EXPORT long qx_wtol(LPCWSTR s);                            /* decimal, optional sign, stops at first non-digit; 32-bit */
QX_EXPORT double qx_wcstod(LPCWSTR s, LPCWSTR* end);         /* '.' decimal point, C locale */
/* Formatter: %s (UTF-16 text), %d, %ld, %u, %lu, %c, %x, %%; flags '-', '0', width. "long" is 32 bits.
 * Writes at most max units including the zero; answers the length written. */
QX_EXPORT int qx_snprintfW(LPWSTR out, int max, LPCWSTR format, ...);
QX_EXPORT int wsprintfW(LPWSTR out, LPCWSTR format, ...);    /* unbounded, as on the platform */
QX_EXPORT int qx_vsnprintfW(LPWSTR out, int max, LPCWSTR format, va_list args);
QX_EXPORT int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args);
/* UTF-8 at the edges: answer the length written (excluding the zero), -1 when out is too small;
 * out NULL measures. Malformed input becomes U+FFFD. */
QX_EXPORT int qx_utf8_to_utf16(const char* in, LPWSTR out, int max);
QX_EXPORT int qx_utf16_to_utf8(LPCWSTR in, char* out, int max);

/* ---- Modules and string resources --------------------------------------------- */
typedef struct QxStringResource { UINT id; LPCWSTR text; } QxStringResource;
/* A module registered in-process by name (UTF-16, case-insensitive); answers its handle. */
QX_EXPORT HINSTANCE qx_module_register(LPCWSTR name);
/* Attaches a string table (entries sorted by id or not) to a module. */
QX_EXPORT void qx_module_set_strings(HINSTANCE module, const QxStringResource* table, int count);
/* Copies string id of the module into buf (at most max - 1 units and a zero); answers the
 * length copied, 0 when the module has no such string or max is < 1. */
QX_EXPORT int LoadStringW(HINSTANCE module, UINT id, LPWSTR buf, int max);

/* ---- Message boxes ----------------------------------------------------------- */
#define MB_OK 0x0
#define MB_OKCANCEL 0x1
#define MB_ABORTRETRYIGNORE 0x2
#define MB_YESNOCANCEL 0x3
#define MB_YESNO 0x4
#define MB_RETRYCANCEL 0x5
#define MB_TYPEMASK 0xF
#define MB_DEFBUTTON1 0x000
#define MB_DEFBUTTON2 0x100
#define MB_DEFBUTTON3 0x200
#define MB_DEFMASK 0xF00
#define MB_ICONHAND 0x10
#define MB_ICONQUESTION 0x20
#define MB_ICONEXCLAMATION 0x30
#define MB_ICONASTERISK 0x40
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7
typedef int (*QxMessageBoxHandler)(HWND owner, LPCWSTR text, LPCWSTR title, UINT type, void* data);
/* Every box is recorded (see qx_message_box_count/last) whatever the handler. The headless
 * default (handler NULL) answers the default button: IDOK for MB_OK and MB_OKCANCEL. */
QX_EXPORT void qx_set_message_box_handler(QxMessageBoxHandler handler, void* data);
QX_EXPORT int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR title, UINT type);
QX_EXPORT int qx_message_box_count(void);                     /* boxes shown since the last reset */
QX_EXPORT LPCWSTR qx_message_box_last_text(void);
QX_EXPORT LPCWSTR qx_message_box_last_title(void);
QX_EXPORT UINT qx_message_box_last_type(void);
QX_EXPORT void qx_message_box_reset(void);

/* ---- Screen device context ----------------------------------------------------- */
#define TECHNOLOGY 2
#define HORZSIZE 4                /* millimetres */
#define VERTSIZE 6
#define HORZRES 8                 /* pixels */
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMCOLORS 24
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define PHYSICALWIDTH 110         /* printers only; 0 on the screen */
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define DT_RASDISPLAY 1           /* TECHNOLOGY of the screen */
typedef struct TEXTMETRICW {
  LONG tmHeight, tmAscent, tmDescent, tmInternalLeading, tmExternalLeading;
  LONG tmAveCharWidth, tmMaxCharWidth, tmWeight, tmOverhang;
  LONG tmDigitizedAspectX, tmDigitizedAspectY;
  WCHAR tmFirstChar, tmLastChar, tmDefaultChar, tmBreakChar;
  BYTE tmItalic, tmUnderlined, tmStruckOut, tmPitchAndFamily, tmCharSet;
} TEXTMETRICW;
QX_EXPORT HDC GetDC(HWND window);                 /* NULL window: the screen */
QX_EXPORT int ReleaseDC(HWND window, HDC dc);
QX_EXPORT BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
QX_EXPORT int GetDeviceCaps(HDC dc, int index);
QX_EXPORT int qx_live_dc_count(void);             /* device contexts not yet released */

/* ---- System metrics (fixed values, documented in docs/platform-ce.md) ---------- */
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
QX_EXPORT int GetSystemMetrics(int index);        /* 0 for an unknown index */

/* ---- Clock ------------------------------------------------------------------ */
QX_EXPORT DWORD GetTickCount(void);               /* milliseconds; tests may set the clock */
QX_EXPORT void qx_clock_set_manual(BOOL manual);  /* manual: GetTickCount answers the set value */
QX_EXPORT void qx_clock_advance(DWORD ms);
QX_EXPORT void qx_clock_set(DWORD ms);            /* the reading from now on, in either mode */

#ifdef __cplusplus
}
#endif
#endif
