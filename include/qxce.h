/* qxce.h - the Windows CE system library as the Gridform runtime sees it on Linux.
 * Types, the UTF-16 string runtime, string resources, message boxes, the window manager,
 * GDI, controls, dialogs, printers and modules. Names and numbers are the platform's; the
 * code behind them is ours. */
#ifndef QXCE_H
#define QXCE_H

/* Language levels: the public headers compile as C99 or later and as C++11 or later. Their
 * text constants (window class names) are u"" literals from C11 and C++11 on; a C99
 * program gets the same texts as arrays of WCHAR (QX_U_LITERALS is 0 there). */
#if defined(__cplusplus) && __cplusplus < 201103L
#error "the Gridform headers need C++11 or later"
#endif
#if !defined(__cplusplus) && (!defined(__STDC_VERSION__) || __STDC_VERSION__ < 199901L)
#error "the Gridform headers need C99 or later"
#endif
#if defined(__cplusplus) || __STDC_VERSION__ >= 201112L
#define QX_U_LITERALS 1
#else
#define QX_U_LITERALS 0
#endif

#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>

#ifndef __cplusplus
#include <uchar.h>                        /* char16_t for C programs */
#endif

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
/* The same for length bytes (a zero byte among them a zero unit; a sequence cut by the end
 * reads as if a zero followed). */
QX_EXPORT int qx_utf8n_to_utf16(const char* in, int length, LPWSTR out, int max);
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
/* A program that shows a message in a dialog of its own reports it here as it appears: it is
 * recorded like a box and handed to the handler (whose answer is returned), so that tests and
 * hosts see every message; the dialog itself runs as usual. */
QX_EXPORT int qx_message_box_shown(HWND owner, LPCWSTR text, LPCWSTR title, UINT type);
/* The box's default button, which the headless default presses; handlers may answer it. */
QX_EXPORT int qx_message_box_default_answer(UINT type);
QX_EXPORT int qx_message_box_count(void);                     /* boxes shown since the last reset */
QX_EXPORT LPCWSTR qx_message_box_last_text(void);
QX_EXPORT LPCWSTR qx_message_box_last_title(void);
QX_EXPORT UINT qx_message_box_last_type(void);
QX_EXPORT void qx_message_box_reset(void);

/* ---- Screen device context (the rest of GDI follows the window manager) ------------ */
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
/* What GetDeviceCaps answers for a screen device context, without taking one (which
   starts the drawing library). */
QX_EXPORT int qx_screen_device_caps(int index);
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

/* ---- Collation, random numbers and the code page (collate.cpp) ------------------
 * lstrcmpW is the case-sensitive locale compare: the root collation of ICU, the same on
 * every machine whatever the process locale; texts that collate equal but differ are
 * ordered by code unit, so only identical texts answer 0. NULL sorts before any text. */
QX_EXPORT int lstrcmpW(LPCWSTR a, LPCWSTR b);                 /* -1, 0, 1 */
/* The collation key of a text for lstrcmpW's order: byte keys compared with memcmp (the
 * shorter first when one is the start of the other) order texts as lstrcmpW does before
 * its code-unit tie-break. Writes at most size bytes; answers the key's full length. */
QX_EXPORT int32_t qx_collation_key(LPCWSTR text, BYTE* out, int32_t size);
#define QX_RAND_MAX 0x7FFF
QX_EXPORT int qx_rand(void);                                  /* 0..QX_RAND_MAX */
QX_EXPORT void qx_srand(unsigned int seed);                   /* the sequence restarts; seed 1 is the start-up state */
QX_EXPORT WCHAR qx_cp1252_to_utf16(BYTE byte);                /* 0 for a byte the code page leaves undefined */
QX_EXPORT int qx_utf16_to_cp1252(WCHAR c);                    /* the byte, or -1 when the code page has none */


/* ==== Window manager ========================================================================
 * One thread owns every window, device context and GDI object; nothing here locks. Handles
 * are numbers that are never used twice in a process, so a stale handle is simply not a
 * window any more. */
typedef intptr_t LONG_PTR;
typedef uintptr_t UINT_PTR;
typedef uintptr_t DWORD_PTR;
typedef int16_t SHORT;
typedef uint16_t ATOM;
typedef struct QxMenu* HMENU;
typedef struct QxCursor* HCURSOR;
typedef struct QxIcon* HICON;
typedef struct QxBrush* HBRUSH;
typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);

typedef struct POINT { LONG x, y; } POINT;
typedef struct SIZE { LONG cx, cy; } SIZE;
typedef struct RECT { LONG left, top, right, bottom; } RECT;
typedef struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
} MSG;
typedef struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;                 /* bytes; every 4 bytes hold one pointer-sized word */
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;           /* a brush, or a system colour index + 1 */
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;          /* a name, or an atom made with MAKEINTATOM */
} WNDCLASSW;
typedef struct CREATESTRUCTW {
  void* lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy, cx, y, x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
} CREATESTRUCTW;

#define MAKEINTATOM(a) ((LPCWSTR)(uintptr_t)(WORD)(a))
#define MAKELONG(lo, hi) ((LONG)(((WORD)(lo)) | ((DWORD)((WORD)(hi))) << 16))
#define MAKEWPARAM(lo, hi) ((WPARAM)(DWORD)MAKELONG(lo, hi))
#define MAKELPARAM(lo, hi) ((LPARAM)(DWORD)MAKELONG(lo, hi))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xFFFF))
#define GET_X_LPARAM(l) ((int)(SHORT)LOWORD(l))
#define GET_Y_LPARAM(l) ((int)(SHORT)HIWORD(l))

/* Messages */
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_GETDLGCODE 0x0087
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_NOTIFY 0x004E          /* lParam: an NMHDR that heads the notification */
typedef struct NMHDR {
  HWND hwndFrom;                  /* the window that notifies */
  UINT_PTR idFrom;                /* its control id */
  UINT code;                      /* what happened */
} NMHDR;
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_CAPTURECHANGED 0x0215
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTECHANGED 0x0311
#define WM_USER 0x0400

/* Class styles */
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_DBLCLKS 0x0008
#define CS_PARENTDC 0x0080
#define CS_GLOBALCLASS 0x4000

/* Window styles (the low 16 bits belong to the class and are kept uninterpreted) */
#define WS_OVERLAPPED 0x00000000
#define WS_TABSTOP 0x00010000
#define WS_GROUP 0x00020000
#define WS_THICKFRAME 0x00040000
#define WS_SYSMENU 0x00080000
#define WS_HSCROLL 0x00100000
#define WS_VSCROLL 0x00200000
#define WS_DLGFRAME 0x00400000
#define WS_BORDER 0x00800000
#define WS_CAPTION 0x00C00000
#define WS_MAXIMIZE 0x01000000
#define WS_CLIPCHILDREN 0x02000000
#define WS_CLIPSIBLINGS 0x04000000
#define WS_DISABLED 0x08000000
#define WS_VISIBLE 0x10000000
#define WS_MINIMIZE 0x20000000
#define WS_CHILD 0x40000000
#define WS_POPUP 0x80000000
#define WS_EX_DLGMODALFRAME 0x00000001
#define WS_EX_TOPMOST 0x00000008
#define WS_EX_WINDOWEDGE 0x00000100
#define WS_EX_CLIENTEDGE 0x00000200
#define WS_EX_STATICEDGE 0x00020000
#define CW_USEDEFAULT ((int)0x80000000)

/* Window words */
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_ID (-12)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWLP_USERDATA (-21)
#define GWL_WNDPROC GWLP_WNDPROC
#define GWL_ID GWLP_ID
#define GWL_USERDATA GWLP_USERDATA

/* GetWindow */
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

/* ShowWindow */
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_SHOWNA 8

/* SetWindowPos */
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)-1)
#define HWND_NOTOPMOST ((HWND)-2)
#define SWP_NOSIZE 0x0001
#define SWP_NOMOVE 0x0002
#define SWP_NOZORDER 0x0004
#define SWP_NOREDRAW 0x0008
#define SWP_NOACTIVATE 0x0010
#define SWP_FRAMECHANGED 0x0020
#define SWP_SHOWWINDOW 0x0040
#define SWP_HIDEWINDOW 0x0080

/* WM_SIZE kinds */
#define SIZE_RESTORED 0

/* PeekMessage */
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

/* Mouse key flags in wParam of mouse messages */
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010

/* Virtual keys */
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_DECIMAL 0x6E
#define VK_F1 0x70
#define VK_F4 0x73
#define VK_PACKET 0xE7            /* a typed character: lParam bits 16..31 hold the UTF-16 unit */

typedef struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore, fIncUpdate;
  BYTE rgbReserved[32];
} PAINTSTRUCT;

QX_EXPORT ATOM RegisterClassW(const WNDCLASSW* wc);          /* 0 when the name is taken */
QX_EXPORT BOOL UnregisterClassW(LPCWSTR name, HINSTANCE instance); /* FALSE while windows of it live */
QX_EXPORT BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR name, WNDCLASSW* wc);
QX_EXPORT int GetClassNameW(HWND window, LPWSTR buf, int max);
QX_EXPORT HWND FindWindowW(LPCWSTR className, LPCWSTR title);   /* top-level only; NULL: any */
QX_EXPORT HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR name, DWORD style, int x,
                               int y, int width, int height, HWND parent, HMENU menuOrId,
                               HINSTANCE instance, void* param);
QX_EXPORT HWND CreateWindowW(LPCWSTR className, LPCWSTR name, DWORD style, int x, int y,
                             int width, int height, HWND parent, HMENU menuOrId,
                             HINSTANCE instance, void* param);
QX_EXPORT BOOL DestroyWindow(HWND window);
QX_EXPORT BOOL IsWindow(HWND window);
QX_EXPORT LONG_PTR GetWindowLongPtrW(HWND window, int index);
QX_EXPORT LONG_PTR SetWindowLongPtrW(HWND window, int index, LONG_PTR value); /* answers the old value */
QX_EXPORT LONG GetWindowLongW(HWND window, int index);
QX_EXPORT LONG SetWindowLongW(HWND window, int index, LONG value);
QX_EXPORT LRESULT CallWindowProcW(WNDPROC proc, HWND window, UINT msg, WPARAM w, LPARAM l);
QX_EXPORT LRESULT DefWindowProcW(HWND window, UINT msg, WPARAM w, LPARAM l);
QX_EXPORT BOOL SetPropW(HWND window, LPCWSTR name, HANDLE value);      /* name or MAKEINTATOM */
QX_EXPORT HANDLE GetPropW(HWND window, LPCWSTR name);
QX_EXPORT HANDLE RemovePropW(HWND window, LPCWSTR name);
QX_EXPORT ATOM GlobalAddAtomW(LPCWSTR name);                  /* case-insensitive, counted */
QX_EXPORT ATOM GlobalFindAtomW(LPCWSTR name);
QX_EXPORT ATOM GlobalDeleteAtom(ATOM atom);                   /* answers 0 */
QX_EXPORT UINT GlobalGetAtomNameW(ATOM atom, LPWSTR buf, int max);
QX_EXPORT HWND GetParent(HWND window);                        /* a child's parent, a pop-up's owner */
QX_EXPORT HWND SetParent(HWND window, HWND parent);           /* answers the old parent */
QX_EXPORT HWND GetWindow(HWND window, UINT relation);
QX_EXPORT BOOL IsChild(HWND parent, HWND window);
QX_EXPORT HWND GetDlgItem(HWND parent, int id);
QX_EXPORT int GetDlgCtrlID(HWND window);
QX_EXPORT BOOL GetClientRect(HWND window, RECT* rect);
QX_EXPORT BOOL GetWindowRect(HWND window, RECT* rect);        /* screen coordinates */
QX_EXPORT BOOL ClientToScreen(HWND window, POINT* pt);
QX_EXPORT BOOL ScreenToClient(HWND window, POINT* pt);
QX_EXPORT int MapWindowPoints(HWND from, HWND to, POINT* pts, UINT count);
QX_EXPORT HWND WindowFromPoint(POINT screen);
QX_EXPORT HWND ChildWindowFromPoint(HWND parent, POINT client);
QX_EXPORT BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
QX_EXPORT BOOL SetWindowPos(HWND window, HWND after, int x, int y, int cx, int cy, UINT flags);
QX_EXPORT BOOL ShowWindow(HWND window, int command);         /* answers whether it was visible */
QX_EXPORT BOOL IsWindowVisible(HWND window);                  /* it and every ancestor visible */
QX_EXPORT BOOL EnableWindow(HWND window, BOOL enable);        /* answers whether it was disabled */
QX_EXPORT BOOL IsWindowEnabled(HWND window);
QX_EXPORT BOOL SetWindowTextW(HWND window, LPCWSTR text);
QX_EXPORT int GetWindowTextW(HWND window, LPWSTR buf, int max);
QX_EXPORT int GetWindowTextLengthW(HWND window);
QX_EXPORT HWND SetFocus(HWND window);                         /* answers the previous focus */
QX_EXPORT HWND GetFocus(void);
QX_EXPORT HWND GetActiveWindow(void);
QX_EXPORT HWND SetActiveWindow(HWND window);
QX_EXPORT HWND SetCapture(HWND window);
QX_EXPORT BOOL ReleaseCapture(void);
QX_EXPORT HWND GetCapture(void);
QX_EXPORT LRESULT SendMessageW(HWND window, UINT msg, WPARAM w, LPARAM l);
QX_EXPORT BOOL PostMessageW(HWND window, UINT msg, WPARAM w, LPARAM l); /* NULL window: the thread */
QX_EXPORT BOOL PostThreadMessageW(DWORD thread, UINT msg, WPARAM w, LPARAM l);
QX_EXPORT void PostQuitMessage(int code);
QX_EXPORT BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove);
/* Answers 1 for a message, 0 for WM_QUIT and -1 when nothing can ever arrive: no posted
 * message, no painting, no timer, no thread made by CreateThread running, and the idle
 * handler (qx_set_idle_handler) brought nothing.
 * On the manual clock it moves the clock on to the next timer instead of waiting. */
QX_EXPORT BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last);
QX_EXPORT BOOL TranslateMessage(const MSG* msg);              /* WM_KEYDOWN -> WM_CHAR */
QX_EXPORT LRESULT DispatchMessageW(const MSG* msg);
QX_EXPORT DWORD GetMessageTime(void);
QX_EXPORT DWORD GetCurrentThreadId(void);
QX_EXPORT BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase); /* NULL rect: client */
QX_EXPORT BOOL ValidateRect(HWND window, const RECT* rect);
QX_EXPORT BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);        /* FALSE when empty */
QX_EXPORT HDC BeginPaint(HWND window, PAINTSTRUCT* ps);
QX_EXPORT BOOL EndPaint(HWND window, const PAINTSTRUCT* ps);
QX_EXPORT BOOL UpdateWindow(HWND window);                     /* paints now when invalid */
QX_EXPORT UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
QX_EXPORT BOOL KillTimer(HWND window, UINT_PTR id);
QX_EXPORT SHORT GetKeyState(int vk);                          /* 0x8000 down, 1 toggled */
QX_EXPORT SHORT GetAsyncKeyState(int vk);
QX_EXPORT BOOL GetCursorPos(POINT* pt);
QX_EXPORT BOOL SetCursorPos(int x, int y);
QX_EXPORT void MessageBeep(UINT type);

/* Rectangles */
QX_EXPORT BOOL SetRect(RECT* r, int left, int top, int right, int bottom);
QX_EXPORT BOOL SetRectEmpty(RECT* r);
QX_EXPORT BOOL IsRectEmpty(const RECT* r);
QX_EXPORT BOOL PtInRect(const RECT* r, POINT pt);
QX_EXPORT BOOL OffsetRect(RECT* r, int dx, int dy);
QX_EXPORT BOOL InflateRect(RECT* r, int dx, int dy);
QX_EXPORT BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
QX_EXPORT BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
QX_EXPORT BOOL SubtractRect(RECT* out, const RECT* a, const RECT* b);
QX_EXPORT BOOL EqualRect(const RECT* a, const RECT* b);
QX_EXPORT BOOL CopyRect(RECT* out, const RECT* in);

/* ---- Test and host support of the window manager ---- */
QX_EXPORT int qx_live_window_count(void);
QX_EXPORT int qx_class_count(void);                           /* registered classes */
QX_EXPORT void qx_set_key_state(int vk, BOOL down, BOOL toggled);
/* Presses and releases one key on the focus window: posts WM_KEYDOWN, pumps (TranslateMessage
 * adds WM_CHAR for keys that make characters), then WM_KEYUP and pumps again. */
QX_EXPORT void qx_key_press(int vk);
/* Types each unit of text as a key press (letters and digits by their keys with the shift key
 * as needed, other units as VK_PACKET). */
QX_EXPORT void qx_type_text(LPCWSTR text);
/* A mouse message at a screen point: goes to the capture window or the window under the
 * point, in its client coordinates; the cursor position follows. Pumps the queue. */
QX_EXPORT void qx_mouse(UINT msg, int screenX, int screenY, WPARAM keys);
/* Dispatches every posted message, painting and due timer; answers how many ran. */
QX_EXPORT int qx_pump(void);
typedef BOOL (*QxIdleHandler)(void* data);                    /* TRUE: it did something */
QX_EXPORT void qx_set_idle_handler(QxIdleHandler handler, void* data);
/* Logs per window: messages sent to it (SendMessageW and the system's own sends) and the
 * rectangles invalidated in it, from the moment logging was switched on. */
QX_EXPORT void qx_window_log(HWND window, BOOL on);
QX_EXPORT int qx_window_sent_count(HWND window, UINT msg);    /* msg 0: all */
QX_EXPORT BOOL qx_window_sent(HWND window, int index, MSG* out);
QX_EXPORT int qx_window_invalid_count(HWND window);
QX_EXPORT BOOL qx_window_invalid(HWND window, int index, RECT* out);
QX_EXPORT void qx_window_log_clear(HWND window);
QX_EXPORT int qx_timer_count(void);                           /* live timers */
QX_EXPORT int qx_beep_count(void);

/* ==== GDI on image surfaces =================================================================
 * Device contexts of the screen, of windows, of memory (with a selected bitmap) and of a
 * printer (a PDF file). Pixel rules are the platform's: right and bottom edges excluded. */
typedef void* HGDIOBJ;
typedef struct QxPen* HPEN;
typedef struct QxFont* HFONT;
typedef struct QxBitmap* HBITMAP;
typedef struct QxRegion* HRGN;
typedef DWORD COLORREF;
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))
#define CLR_INVALID 0xFFFFFFFF

#define LF_FACESIZE 32
typedef struct LOGFONTW {
  LONG lfHeight;                  /* < 0: character height (em); > 0: cell height; 0: default */
  LONG lfWidth;
  LONG lfEscapement;              /* tenths of a degree, counter-clockwise */
  LONG lfOrientation;
  LONG lfWeight;                  /* 400 normal, 700 bold */
  BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet;
  BYTE lfOutPrecision, lfClipPrecision, lfQuality, lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW;
typedef struct LOGBRUSH { UINT lbStyle; COLORREF lbColor; LONG_PTR lbHatch; } LOGBRUSH;
typedef struct LOGPEN { UINT lopnStyle; POINT lopnWidth; COLORREF lopnColor; } LOGPEN;
typedef struct BITMAP {
  LONG bmType, bmWidth, bmHeight, bmWidthBytes;
  WORD bmPlanes, bmBitsPixel;
  void* bmBits;
} BITMAP;

#define FW_NORMAL 400
#define FW_BOLD 700
#define SYMBOL_CHARSET 2                  /* lfCharSet of a symbol font */
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_NULL 5
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define SYSTEM_FONT 13
#define DEFAULT_GUI_FONT 17
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_MEMDC 10
#define TRANSPARENT 1
#define OPAQUE 2
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define ERROR 0
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
#define RGN_COPY 5
#define SRCCOPY 0x00CC0020
#define SRCPAINT 0x00EE0086
#define SRCAND 0x008800C6
#define SRCINVERT 0x00660046
#define PATCOPY 0x00F00021
#define PATINVERT 0x005A0049
#define DSTINVERT 0x00550009
#define BLACKNESS 0x00000042
#define WHITENESS 0x00FF0062
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004
#define DT_TOP 0x0000
#define DT_LEFT 0x0000
#define DT_CENTER 0x0001
#define DT_RIGHT 0x0002
#define DT_VCENTER 0x0004
#define DT_BOTTOM 0x0008
#define DT_WORDBREAK 0x0010
#define DT_SINGLELINE 0x0020
#define DT_EXPANDTABS 0x0040
#define DT_NOCLIP 0x0100
#define DT_CALCRECT 0x0400
#define DT_NOPREFIX 0x0800
#define DT_RASPRINTER 2           /* TECHNOLOGY of a printer */

/* Device contexts */
QX_EXPORT HDC CreateCompatibleDC(HDC dc);                     /* a memory DC holding a 1 x 1 bitmap */
QX_EXPORT BOOL DeleteDC(HDC dc);
QX_EXPORT HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height); /* white */
QX_EXPORT HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits, const void* data);
QX_EXPORT HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);       /* answers the previous object */
QX_EXPORT int SelectClipRgn(HDC dc, HRGN region);             /* copies region; NULL removes the clip */
QX_EXPORT HGDIOBJ GetCurrentObject(HDC dc, UINT type);
QX_EXPORT BOOL DeleteObject(HGDIOBJ object);                  /* FALSE while selected, or for stock objects */
QX_EXPORT HGDIOBJ GetStockObject(int index);
QX_EXPORT DWORD GetObjectType(HGDIOBJ object);
QX_EXPORT int GetObjectW(HGDIOBJ object, int size, void* out);
QX_EXPORT int SaveDC(HDC dc);
QX_EXPORT BOOL RestoreDC(HDC dc, int saved);                  /* -1: the last saved */
/* Pens, brushes, fonts */
QX_EXPORT HPEN CreatePen(int style, int width, COLORREF color);
QX_EXPORT HPEN CreatePenIndirect(const LOGPEN* pen);
QX_EXPORT HBRUSH CreateSolidBrush(COLORREF color);
QX_EXPORT HBRUSH CreateHatchBrush(int hatch, COLORREF color);
QX_EXPORT HBRUSH CreatePatternBrush(HBITMAP bitmap);          /* copies the top-left 8 x 8 pixels */
QX_EXPORT HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);
QX_EXPORT HFONT CreateFontIndirectW(const LOGFONTW* font);
/* Attributes */
QX_EXPORT COLORREF SetTextColor(HDC dc, COLORREF color);      /* answers the previous value */
QX_EXPORT COLORREF GetTextColor(HDC dc);
QX_EXPORT COLORREF SetBkColor(HDC dc, COLORREF color);
QX_EXPORT COLORREF GetBkColor(HDC dc);
QX_EXPORT int SetBkMode(HDC dc, int mode);
/* Mix modes of pens and brushes: each is a truth table over the pen bit and the screen bit
 * (R2_NOT inverts the screen, R2_NOTXORPEN keeps it where the pen is white). Lines and
 * rectangles honour them on pixel surfaces; printers always copy. */
#define R2_BLACK 1
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_COPYPEN 13
#define R2_WHITE 16
QX_EXPORT int SetROP2(HDC dc, int mode);                  /* the previous mode; 0 for a bad mode */
QX_EXPORT int GetROP2(HDC dc);
QX_EXPORT int GetBkMode(HDC dc);
QX_EXPORT BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
QX_EXPORT BOOL GetViewportOrgEx(HDC dc, POINT* out);
/* Drawing */
QX_EXPORT BOOL MoveToEx(HDC dc, int x, int y, POINT* old);
QX_EXPORT BOOL LineTo(HDC dc, int x, int y);                  /* the end point is not drawn */
QX_EXPORT BOOL Polyline(HDC dc, const POINT* pts, int count);
QX_EXPORT BOOL Polygon(HDC dc, const POINT* pts, int count);  /* filled, outlined, closed */
QX_EXPORT BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
QX_EXPORT BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int w, int h);
QX_EXPORT BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
QX_EXPORT int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
QX_EXPORT int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
QX_EXPORT BOOL DrawFocusRect(HDC dc, const RECT* rect);
QX_EXPORT BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);
QX_EXPORT BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
QX_EXPORT BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw,
                          int sh, DWORD rop);
QX_EXPORT COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
QX_EXPORT COLORREF GetPixel(HDC dc, int x, int y);            /* CLR_INVALID outside */
/* Regions */
QX_EXPORT HRGN CreateRectRgn(int left, int top, int right, int bottom);
QX_EXPORT HRGN CreateRectRgnIndirect(const RECT* rect);
QX_EXPORT int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
QX_EXPORT BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
QX_EXPORT int OffsetRgn(HRGN region, int dx, int dy);
QX_EXPORT int GetRgnBox(HRGN region, RECT* out);
QX_EXPORT BOOL PtInRegion(HRGN region, int x, int y);
QX_EXPORT BOOL RectInRegion(HRGN region, const RECT* rect);
QX_EXPORT BOOL EqualRgn(HRGN a, HRGN b);
QX_EXPORT int GetClipBox(HDC dc, RECT* out);
QX_EXPORT int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
QX_EXPORT int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
/* Text */
QX_EXPORT BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
/* fit: how many units fit in maxExtent (when fit is not NULL); dx: the extent after each unit. */
QX_EXPORT BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit,
                                     int* dx, SIZE* size);
QX_EXPORT BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text,
                           UINT count, const int* dx);
QX_EXPORT BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
/* Answers the height of the text drawn (or measured with DT_CALCRECT); count -1: up to the zero. */
QX_EXPORT int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
QX_EXPORT int GetTextFaceW(HDC dc, int max, LPWSTR out);

/* ---- Test support of GDI ---- */
/* GDI objects not yet deleted (pens, brushes, fonts, bitmaps, regions; stock objects excluded). */
QX_EXPORT int qx_live_gdi_count(void);
/* Makes face a face of fixed sizes, as a raster face is: a font of it asked smaller than
 * height pixels (character height) is realized at height; 0 gives the face every size again.
 * Fonts made before keep their size. */
QX_EXPORT void qx_font_set_smallest_height(LPCWSTR face, int height);
/* Every device context records its drawing calls, one line each such as "Rectangle(10,10,20,20)"
 * or "DrawTextW(\"abc\",0,0,30,13,0x20)", a text call after the font it uses when that font is new
 * to the log: face, height and weight asked, "Font(\"Tahoma\",-11,400)" (the latest 65536 lines at
 * most); a window whose log is on (qx_window_log) keeps the lines of the device contexts it handed out. */
QX_EXPORT int qx_dc_call_count(HDC dc);
QX_EXPORT LPCWSTR qx_dc_call(HDC dc, int index);              /* valid until the next call */
QX_EXPORT void qx_dc_calls_clear(HDC dc);
QX_EXPORT int qx_window_call_count(HWND window);
QX_EXPORT LPCWSTR qx_window_call(HWND window, int index);
QX_EXPORT void qx_window_calls_clear(HWND window);
/* Writes the DC's surface (a memory DC: its bitmap) as PNG; a window: its client area with
 * its visible children composed on top, written whole or not at all (qx_output_open; the
 * reason of a failure in qx_output_error). */
QX_EXPORT BOOL qx_dc_save_png(HDC dc, const char* path);
QX_EXPORT BOOL qx_window_save_png(HWND window, const char* path);
/* The whole window as the screen shows it: its frame and own scroll bars around the picture
 * of qx_window_save_png, and every other visible top-level window (an open drop-down list, a
 * dialog) drawn over it where it lies on the screen. */
QX_EXPORT BOOL qx_screen_save_png(HWND window, const char* path);
QX_EXPORT COLORREF qx_window_pixel(HWND window, int x, int y); /* composed, client coordinates */

/* ==== System colours, class words and cursors ============================================= */
#define SYS_COLOR_INDEX_FLAG 0x40000000 /* the device marks its colour indexes with this bit */
#define COLOR_SCROLLBAR (0 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BACKGROUND (1 | SYS_COLOR_INDEX_FLAG)
#define COLOR_ACTIVECAPTION (2 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVECAPTION (3 | SYS_COLOR_INDEX_FLAG)
#define COLOR_MENU (4 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOW (5 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOWFRAME (6 | SYS_COLOR_INDEX_FLAG)
#define COLOR_MENUTEXT (7 | SYS_COLOR_INDEX_FLAG)
#define COLOR_WINDOWTEXT (8 | SYS_COLOR_INDEX_FLAG)
#define COLOR_CAPTIONTEXT (9 | SYS_COLOR_INDEX_FLAG)
#define COLOR_ACTIVEBORDER (10 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVEBORDER (11 | SYS_COLOR_INDEX_FLAG)
#define COLOR_APPWORKSPACE (12 | SYS_COLOR_INDEX_FLAG)
#define COLOR_HIGHLIGHT (13 | SYS_COLOR_INDEX_FLAG)
#define COLOR_HIGHLIGHTTEXT (14 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNFACE (15 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNSHADOW (16 | SYS_COLOR_INDEX_FLAG)
#define COLOR_GRAYTEXT (17 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNTEXT (18 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INACTIVECAPTIONTEXT (19 | SYS_COLOR_INDEX_FLAG)
#define COLOR_BTNHIGHLIGHT (20 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DDKSHADOW (21 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DLIGHT (22 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INFOTEXT (23 | SYS_COLOR_INDEX_FLAG)
#define COLOR_INFOBK (24 | SYS_COLOR_INDEX_FLAG)
#define COLOR_3DFACE COLOR_BTNFACE
#define COLOR_3DSHADOW COLOR_BTNSHADOW
#define COLOR_3DHIGHLIGHT COLOR_BTNHIGHLIGHT
/* Fixed values, documented in docs/platform-ce.md; the index flag may be left off. */
QX_EXPORT COLORREF GetSysColor(int index);                    /* 0 for an unknown index */
QX_EXPORT HBRUSH GetSysColorBrush(int index);                 /* shared: never deleted */

#define SM_CYCAPTION 4
#define SM_CXEDGE 45
#define SM_CYEDGE 46

#define GCL_HBRBACKGROUND (-10)
#define GCL_HCURSOR (-12)
#define GCL_CBWNDEXTRA (-18)
#define GCL_WNDPROC (-24)
#define GCL_STYLE (-26)
QX_EXPORT LONG_PTR GetClassLongPtrW(HWND window, int index);
QX_EXPORT LONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value); /* answers the old value */
QX_EXPORT DWORD GetClassLongW(HWND window, int index);

#define MAKEINTRESOURCEW(i) ((LPCWSTR)(uintptr_t)(WORD)(i))
#define IDC_ARROW MAKEINTRESOURCEW(32512)
#define IDC_IBEAM MAKEINTRESOURCEW(32513)
#define IDC_WAIT MAKEINTRESOURCEW(32514)
#define IDC_CROSS MAKEINTRESOURCEW(32515)
#define IDC_UPARROW MAKEINTRESOURCEW(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEW(32642)
#define IDC_SIZENESW MAKEINTRESOURCEW(32643)
#define IDC_SIZEWE MAKEINTRESOURCEW(32644)
#define IDC_SIZENS MAKEINTRESOURCEW(32645)
#define IDC_SIZEALL MAKEINTRESOURCEW(32646)
#define IDC_NO MAKEINTRESOURCEW(32648)
#define IDC_APPSTARTING MAKEINTRESOURCEW(32650)
#define IDC_HELP MAKEINTRESOURCEW(32651)
/* Standard cursors (NULL module) are shared; a module's cursors are those registered with
 * qx_module_add_cursor. NULL for anything else. */
QX_EXPORT HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR id);
QX_EXPORT HCURSOR SetCursor(HCURSOR cursor);                 /* answers the previous cursor */
QX_EXPORT HCURSOR GetCursor(void);
QX_EXPORT int ShowCursor(BOOL show);                          /* answers the new show count */
QX_EXPORT BOOL DestroyCursor(HCURSOR cursor);                 /* FALSE for shared cursors */
QX_EXPORT void qx_module_add_cursor(HINSTANCE module, UINT id);
QX_EXPORT UINT qx_cursor_id(HCURSOR cursor);                  /* the resource id, 0 for none */


/* ==== Scroll bars ===========================================================================
 * A window's own bars (WS_VSCROLL, WS_HSCROLL) sit inside its frame and take room from the
 * client area; showing or hiding one sends WM_SIZE. The "scrollbar" control is the same bar
 * as a child window that tells its parent with its handle in lParam. */
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)
#define SBS_HORZ 0x0000
#define SBS_VERT 0x0001
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA
typedef struct SCROLLINFO {
  UINT cbSize, fMask;
  int nMin, nMax;
  UINT nPage;
  int nPos, nTrackPos;
} SCROLLINFO;
/* Answers the new position. A window's own bar shows when its range exceeds its page (any
 * range without a page) and hides otherwise, unless SIF_DISABLENOSCROLL. */
QX_EXPORT int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw);
QX_EXPORT BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info);
QX_EXPORT int SetScrollPos(HWND window, int bar, int pos, BOOL redraw); /* answers the old one */
QX_EXPORT int GetScrollPos(HWND window, int bar);
QX_EXPORT BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
QX_EXPORT BOOL GetScrollRange(HWND window, int bar, int* min, int* max);
QX_EXPORT BOOL ShowScrollBar(HWND window, int bar, BOOL show);
/* Where a bar's parts are, in the window's client coordinates for its own bars (the bar lies
 * just outside the client area) or the control's: for tests that click on them. */
QX_EXPORT BOOL qx_scroll_thumb_rect(HWND window, int bar, RECT* out);

/* ==== Standard controls: "edit", "static", "button", "listbox" (and "scrollbar" above) ====
 * Registered by the library; they tell their parent through WM_COMMAND with the control id
 * and the notification code in wParam and the control's handle in lParam. */
#define ES_LEFT 0x0000
#define ES_CENTER 0x0001
#define ES_RIGHT 0x0002
#define ES_MULTILINE 0x0004
#define ES_UPPERCASE 0x0008
#define ES_LOWERCASE 0x0010
#define ES_PASSWORD 0x0020
#define ES_AUTOVSCROLL 0x0040
#define ES_AUTOHSCROLL 0x0080
#define ES_NOHIDESEL 0x0100
#define ES_READONLY 0x0800
#define ES_WANTRETURN 0x1000
#define ES_NUMBER 0x2000
#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_SETPASSWORDCHAR 0x00CC
#define EM_EMPTYUNDOBUFFER 0x00CD
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_SETMARGINS 0x00D3
#define EM_GETMARGINS 0x00D4
#define EM_GETLIMITTEXT 0x00D5
#define EM_POSFROMCHAR 0x00D6
#define EM_CHARFROMPOS 0x00D7
#define EC_LEFTMARGIN 0x0001
#define EC_RIGHTMARGIN 0x0002
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000
#define SS_LEFT 0x0000
#define SS_CENTER 0x0001
#define SS_RIGHT 0x0002
#define SS_NOPREFIX 0x0080
#define SS_NOTIFY 0x0100
#define STN_CLICKED 0
#define BS_PUSHBUTTON 0x0000
#define BS_DEFPUSHBUTTON 0x0001
#define BS_CHECKBOX 0x0002
#define BS_AUTOCHECKBOX 0x0003
#define BS_RADIOBUTTON 0x0004
#define BS_AUTORADIOBUTTON 0x0009
#define BS_TYPEMASK 0x000F
#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_CLICK 0x00F5
#define BST_UNCHECKED 0
#define BST_CHECKED 1
#define BST_PUSHED 4
#define BN_CLICKED 0
#define LBS_NOTIFY 0x0001
#define LBS_SORT 0x0002
#define LBS_HASSTRINGS 0x0040
#define LBS_NOINTEGRALHEIGHT 0x0100
#define LB_ERR (-1)
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_SETITEMHEIGHT 0x01A0
#define LB_GETITEMHEIGHT 0x01A1
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_ITEMFROMPOINT 0x01A9
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2

/* ---- Clipboard (in-process) ---- */
#define CF_TEXT 1
#define CF_UNICODETEXT 13
#define LMEM_FIXED 0x0000
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)
typedef HANDLE HLOCAL;
QX_EXPORT HLOCAL LocalAlloc(UINT flags, size_t bytes);        /* fixed memory: the handle is the pointer */
QX_EXPORT HLOCAL LocalFree(HLOCAL mem);                       /* answers NULL */
QX_EXPORT BOOL OpenClipboard(HWND owner);                     /* FALSE while open already */
QX_EXPORT BOOL CloseClipboard(void);
QX_EXPORT BOOL EmptyClipboard(void);                          /* frees the data held */
/* The clipboard takes the LocalAlloc block over (it frees it when emptied). */
QX_EXPORT HANDLE SetClipboardData(UINT format, HANDLE data);
QX_EXPORT HANDLE GetClipboardData(UINT format);
QX_EXPORT BOOL IsClipboardFormatAvailable(UINT format);


/* ==== Dialogs from templates in our own resource tables ====================================
 * A template lists its controls in pixels of the dialog's client area. The modal loop runs
 * the thread's queue; without a user it is driven by a script of actions (qx_dialog_script)
 * that run one at a time whenever the loop has nothing else to do. */
typedef intptr_t INT_PTR;
typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef struct QxDialogItem {
  LPCWSTR className;              /* "button", "edit", "static", "listbox", "scrollbar" or registered */
  LPCWSTR text;
  DWORD style;                    /* WS_CHILD and WS_VISIBLE are added */
  int x, y, cx, cy;
  int id;
} QxDialogItem;
typedef struct QxDialogTemplate {
  LPCWSTR title;
  DWORD style;                    /* of the dialog window; WS_POPUP is added */
  int x, y, cx, cy;               /* client size cx x cy, placed at (x, y) on the screen */
  const QxDialogItem* items;
  int count;
} QxDialogTemplate;
#define DS_MODALFRAME 0x80
#define DWLP_MSGRESULT 0          /* extra words of a dialog: the message result, */
#define DWLP_DLGPROC 4            /* the dialog procedure, */
#define DWLP_USER 8               /* and a word for the procedure's own use */
/* Registers template id of a module (copied, texts included); a later call replaces it. */
QX_EXPORT void qx_module_add_dialog(HINSTANCE module, UINT id, const QxDialogTemplate* t);
/* Answers what EndDialog was given; -1 when the template is missing or the dialog cannot be
 * made. The owner is disabled while the dialog runs. */
QX_EXPORT INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR id, HWND owner, DLGPROC proc, LPARAM param);
QX_EXPORT HWND CreateDialogParamW(HINSTANCE module, LPCWSTR id, HWND owner, DLGPROC proc, LPARAM param);
QX_EXPORT BOOL EndDialog(HWND dialog, INT_PTR result);
QX_EXPORT LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM w, LPARAM l);
/* Enter presses the default button (IDOK), Escape IDCANCEL, Tab moves among WS_TABSTOP
 * controls; answers whether msg was the dialog's and has been handled. */
QX_EXPORT BOOL IsDialogMessageW(HWND dialog, MSG* msg);
QX_EXPORT LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM w, LPARAM l);
QX_EXPORT BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
QX_EXPORT UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buf, int max);
QX_EXPORT BOOL CheckDlgButton(HWND dialog, int id, UINT check);
QX_EXPORT UINT IsDlgButtonChecked(HWND dialog, int id);

/* Scripted actions for headless modal loops: each runs on the innermost running dialog. */
#define QX_ACT_CLICK 1            /* BM_CLICK on control id */
#define QX_ACT_TYPE 2             /* focus control id, type text */
#define QX_ACT_KEY 3              /* press key vk on the focus */
#define QX_ACT_SETTEXT 4          /* WM_SETTEXT text on control id */
#define QX_ACT_CALL 5             /* call fn(dialog, data) */
typedef struct QxDialogAction {
  int kind;
  int id;                         /* control id, or vk for QX_ACT_KEY */
  LPCWSTR text;
  void (*fn)(HWND dialog, void* data);
  void* data;
} QxDialogAction;
/* Sets the actions (copied; texts must outlive them). When a modal loop finds no action
 * left, it sends IDCANCEL as Escape would; if the dialog still runs, it ends with -1. */
QX_EXPORT void qx_dialog_script(const QxDialogAction* actions, int count);
QX_EXPORT int qx_dialog_script_left(void);


/* ==== Printer device contexts on PDF ========================================================
 * A printer draws in its own device pixels (LOGPIXELSX/Y per inch) on pages of its paper
 * size; StartDocW opens the PDF file, each StartPage/EndPage pair makes one page. */
#define DMORIENT_PORTRAIT 1
#define DMORIENT_LANDSCAPE 2
#define DMPAPER_LETTER 1
#define DMPAPER_A4 9
#define DMCOLOR_MONOCHROME 1
#define DMCOLOR_COLOR 2
#define DM_ORIENTATION 0x00000001
#define DM_PAPERSIZE 0x00000002
#define DM_COPIES 0x00000100
#define DM_PRINTQUALITY 0x00000400
#define DM_COLOR 0x00000800
#define CCHDEVICENAME 32
typedef struct DEVMODEW {
  DWORD dmFields;                 /* which of the fields below are set */
  short dmOrientation;            /* DMORIENT_ */
  short dmPaperSize;              /* DMPAPER_ */
  short dmPrintQuality;           /* dots per inch */
  short dmColor;                  /* DMCOLOR_; monochrome draws every colour but white black */
  short dmCopies;                 /* copies of every page the device makes (1 to 999) */
  WCHAR dmDeviceName[CCHDEVICENAME]; /* the printer's name, at most 31 characters */
} DEVMODEW;
typedef struct DOCINFOW {
  int cbSize;
  LPCWSTR lpszDocName;
  LPCWSTR lpszOutput;             /* the PDF file: a relative name lies inside qx_print_directory()
                                     (see qx_output_open); NULL: <document>.pdf there */
  LPCWSTR lpszDatatype;
  DWORD fwType;
} DOCINFOW;
/* A printer device context; devmode may be NULL (Letter, portrait, 300 dpi, colour). */
QX_EXPORT HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR port, const DEVMODEW* devmode);
/* Changes the copy count of a printer between pages (the other fields are fixed when the
 * device context is made); answers dc, or NULL when dc is no printer or a page is open. */
QX_EXPORT HDC ResetDCW(HDC dc, const DEVMODEW* devmode);
/* Opens the document; its name becomes the PDF's title. Answers a job id > 0, or <= 0. The
 * document is written through qx_output_open: its file takes the target's place only when
 * EndDoc has written it whole; a failed, aborted or empty (no page) document leaves the
 * target as it was. A call that fails keeps its reason for qx_output_error. */
QX_EXPORT int StartDocW(HDC dc, const DOCINFOW* info);
QX_EXPORT int EndDoc(HDC dc);                                 /* <= 0 when the file failed */
QX_EXPORT int AbortDoc(HDC dc);                               /* nothing is written */
QX_EXPORT int StartPage(HDC dc);
QX_EXPORT int EndPage(HDC dc);                                /* emits the page dmCopies times */
QX_EXPORT void qx_set_print_directory(const char* path);     /* default: the temporary directory */
QX_EXPORT const char* qx_print_directory(void);
/* The file the last document ended by EndDoc went to; "" when it wrote none. */
QX_EXPORT const char* qx_print_last_file(void);


/* ==== Output files ==========================================================================
 * A file written whole or not at all. qx_output_open makes a fresh file beside the target,
 * created exclusively without following a link; qx_output_commit renames it over the target
 * once every byte is written and on the disk (a link at the target's name is replaced, never
 * written through); qx_output_discard, or a commit that fails, removes it and leaves the
 * target as it was. With inside NULL, path is the caller's own choice: relative to the
 * working folder, its folders followed as they are, and a device or pipe (such as
 * /dev/stdout, or through a link the user or the system owns) written in place. With inside
 * a folder, path is a relative name inside it: a ".." part is refused, and a folder part
 * that is a link only when it leads to a folder inside. Each failing call keeps
 * "PATH: reason" for qx_output_error. */
typedef struct QxOutput QxOutput;
QX_EXPORT QxOutput* qx_output_open(const char* path, const char* inside); /* NULL on failure */
/* FALSE when this write or an earlier one failed: nothing more is written, and the commit
 * fails with the write's reason. */
QX_EXPORT BOOL qx_output_write(QxOutput* out, const void* data, size_t size);
QX_EXPORT BOOL qx_output_commit(QxOutput* out);   /* closes out; TRUE when the target holds it */
QX_EXPORT void qx_output_discard(QxOutput* out);  /* closes out; the target as it was */
QX_EXPORT void qx_output_fail(QxOutput* out, const char* reason);  /* discards, keeping why */
QX_EXPORT const char* qx_output_path(const QxOutput* out);  /* the target, for messages */
QX_EXPORT const char* qx_output_error(void);      /* "PATH: reason" of the last failure, or "" */


/* ==== Loadable modules =======================================================================
 * LoadLibraryW finds a module registered in-process first (qx_module_register; tests install
 * fakes with qx_module_add_proc), then a shared object in one folder only (the directory of
 * this library, or the one qx_module_set_directory names) ("name.dll" is looked for as "libname.so", then as "name.so"); never a search path.
 * Every load counts; FreeLibrary undoes one and unloads a shared object at zero. */
typedef intptr_t (*FARPROC)(void);
QX_EXPORT void qx_module_add_proc(HINSTANCE module, LPCWSTR name, FARPROC proc);
/* Takes an entry point back out of an in-process module (name NULL: all of them, and the
 * module is no longer in-process: a later LoadLibraryW does not find it). */
QX_EXPORT void qx_module_remove_proc(HINSTANCE module, LPCWSTR name);
QX_EXPORT HMODULE LoadLibraryW(LPCWSTR name);             /* NULL when nothing is found */
QX_EXPORT FARPROC GetProcAddressW(HMODULE module, LPCWSTR name); /* needs a loaded module */
QX_EXPORT BOOL FreeLibrary(HMODULE module);               /* FALSE when not loaded */
QX_EXPORT int qx_module_load_count(HMODULE module);
/* The calling thread's last error: LoadLibraryW sets ERROR_MOD_NOT_FOUND when nothing of the
 * name is found, or the code qx_module_fail names. */
QX_EXPORT DWORD GetLastError(void);
QX_EXPORT void SetLastError(DWORD code);
#define ERROR_SUCCESS 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_MOD_NOT_FOUND 126L
/* The one folder shared objects load from (a program's libraries lie beside it); NULL or
 * empty: back to the folder of this library. A copy is kept. */
QX_EXPORT void qx_module_set_directory(LPCWSTR folder);
/* Tests: every later LoadLibraryW of the name (compared as LoadLibraryW compares, with or
 * without ".dll") fails with error code; code 0 lifts it; a NULL name lifts all. */
QX_EXPORT void qx_module_fail(LPCWSTR name, DWORD code);
/* Tests: called after every LoadLibraryW with the name asked for and the module answered
 * (NULL when the load failed); NULL stops it. One observer at a time. */
typedef void (*QxModuleLoadObserver)(LPCWSTR name, HMODULE module, void* data);
QX_EXPORT void qx_module_set_load_observer(QxModuleLoadObserver observer, void* data);
/* The full path of a loaded shared object, or of the program for NULL, into buf (at most
 * size - 1 units and a NUL). Answers the units copied; size when the path was cut (the
 * last error is then ERROR_INSUFFICIENT_BUFFER); 0 for a module without a file. */
QX_EXPORT DWORD GetModuleFileNameW(HMODULE module, LPWSTR buf, DWORD size);
/* Entry points by number: GetProcAddressW(module, MAKEINTRESOURCEW(ordinal)). A shared
 * object that exports by number carries the table qx_ordinals, ended by ordinal 0; a number
 * not in it answers NULL. qx_module_add_proc takes MAKEINTRESOURCEW(ordinal) as a name too.
 * A shared object may carry qx_dll_main: the loader calls it with DLL_PROCESS_ATTACH after
 * loading (FALSE: the load fails) and with DLL_PROCESS_DETACH before unloading. */
typedef struct QxOrdinal {
  WORD ordinal;
  FARPROC proc;
} QxOrdinal;
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
typedef BOOL (*QxDllMain)(HINSTANCE instance, DWORD reason, void* reserved);


/* ==== Kernel handles ========================================================================
 * One CloseHandle for every kind of handle (processes, databases, ...). The library that
 * makes a kind adds a closer for it; CloseHandle offers the handle to each closer in the
 * order they were added until one answers TRUE (it owned the handle and closed it). A closer
 * answers FALSE for a handle that is not of its kind, and must not block. */
typedef BOOL (*QxHandleCloser)(HANDLE handle, void* data);
QX_EXPORT BOOL CloseHandle(HANDLE handle);             /* FALSE for NULL or a handle no closer owns */
QX_EXPORT BOOL qx_handle_add_closer(QxHandleCloser closer, void* data); /* FALSE: already there */
QX_EXPORT BOOL qx_handle_remove_closer(QxHandleCloser closer, void* data); /* FALSE: not there */


/* ==== Scrolling pixels, escapes, bitmap resources =========================================== */
/* Moves the pixels of scroll (NULL: the whole surface) by (dx, dy), inside clip (NULL: no
 * further limit) and the DC's clip; the uncovered part goes to update (a region, or NULL) and
 * its bounding box to updateRect. */
QX_EXPORT BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                        RECT* updateRect);
/* Moves the pixels of a window's client area (scroll NULL: all of it) by (dx, dy) within clip;
 * the uncovered part goes to update and updateRect, and with SW_INVALIDATE into the window's
 * invalid region (SW_ERASE: to be erased). The invalid region already there moves with the
 * pixels. Answers the kind of the uncovered region, ERROR for no window. */
/* The invalid part of the client area into region (made a copy); its kind (NULLREGION, ...). */
QX_EXPORT int GetUpdateRgn(HWND window, HRGN region, BOOL erase);
QX_EXPORT BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase);         /* NULL: client */
#define SW_SCROLLCHILDREN 0x0001
#define SW_INVALIDATE 0x0002
#define SW_ERASE 0x0004
QX_EXPORT int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip,
                             HRGN update, RECT* updateRect, UINT flags);
#define QUERYESCSUPPORT 8
#define DRAWPATTERNRECT 25
typedef struct DRAWPATRECT {
  POINT ptPosition;
  POINT ptSize;
  WORD wStyle;                    /* 0 black, 1 white, 2 grey of wPattern percent */
  WORD wPattern;
} DRAWPATRECT;
/* QUERYESCSUPPORT (in: the escape as a 32-bit int) and DRAWPATTERNRECT; others answer 0. */
QX_EXPORT int ExtEscape(HDC dc, int escape, int inSize, const char* in, int outSize, char* out);
/* A bitmap resource: 1, 24 or 32 bits per pixel as for CreateBitmap; the data is copied. */
QX_EXPORT void qx_module_add_bitmap(HINSTANCE module, UINT id, int width, int height, UINT bits,
                                    const void* data);
QX_EXPORT HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR id); /* a new bitmap each call, or NULL */
#define SM_CXSIZE 30
#define SM_CYSIZE 31

/* ==== Picture files =========================================================================
 * BMP, PNG, JPEG and GIF files decoded into pictures of one or more frames (an animated GIF:
 * every frame composed onto the whole canvas as it is shown, with its delay). The format is
 * told by the file's first bytes, not by its name. Reading never trusts a length or a count:
 * a truncated or malformed file answers NULL with QX_IMAGE_E_CORRUPT, and sides or a pixel
 * total above the limits are refused before any pixel memory is taken. */
typedef struct QxImage* HQXIMAGE;
#define QX_IMAGE_BMP 1
#define QX_IMAGE_PNG 2
#define QX_IMAGE_JPEG 3
#define QX_IMAGE_GIF 4
#define QX_IMAGE_OK 0
#define QX_IMAGE_E_OPEN 1         /* the file cannot be read */
#define QX_IMAGE_E_FORMAT 2       /* not one of the formats, or a variant not read (RLE bitmaps) */
#define QX_IMAGE_E_CORRUPT 3      /* truncated or malformed */
#define QX_IMAGE_E_TOO_LARGE 4    /* a side above QX_IMAGE_MAX_SIDE, too many pixels or frames */
#define QX_IMAGE_MAX_SIDE 16384   /* pixels, as CreateCompatibleBitmap */
#define QX_IMAGE_MAX_PIXELS (1 << 25) /* all frames together */
#define QX_IMAGE_MAX_FRAMES 4096
typedef struct QXIMAGEINFO {
  int format;                     /* QX_IMAGE_BMP .. QX_IMAGE_GIF */
  int width, height;              /* pixels of every frame */
  int frames;                     /* 1 for a still picture */
} QXIMAGEINFO;
/* error (may be NULL) receives QX_IMAGE_OK or the reason of a NULL answer. */
QX_EXPORT HQXIMAGE qx_image_load(LPCWSTR path, int* error);
QX_EXPORT HQXIMAGE qx_image_load_memory(const void* data, size_t size, int* error);
QX_EXPORT BOOL qx_image_info(HQXIMAGE image, QXIMAGEINFO* out);
/* Milliseconds the frame stays shown (a GIF delay under 20 ms counts as 100 ms, as browsers
 * show it); 0 for a still picture or a frame that does not exist. */
QX_EXPORT int qx_image_frame_delay(HQXIMAGE image, int frame);
/* A new bitmap of the frame, its transparent and translucent pixels laid over background. */
QX_EXPORT HBITMAP qx_image_bitmap(HQXIMAGE image, int frame, COLORREF background);
/* Draws the frame stretched into (x, y, w, h) (w or h <= 0: the picture's own size), blending
 * translucent pixels with what is there; pixels of the colour transparent are left out
 * (CLR_INVALID: none). Recorded as "qx_image_draw(x,y,w,h,frame)". */
QX_EXPORT BOOL qx_image_draw(HDC dc, HQXIMAGE image, int frame, int x, int y, int w, int h,
                             COLORREF transparent);
/* A new picture: every frame of image turned clockwise by quarter_turns right angles (taken
 * modulo 4, negative turns counter-clockwise), delays kept; NULL for a bad handle. */
QX_EXPORT HQXIMAGE qx_image_rotate(HQXIMAGE image, int quarter_turns);
QX_EXPORT void qx_image_free(HQXIMAGE image);
/* A cursor showing the first frame of a picture, owned by the caller (DestroyCursor frees
 * it); NULL for no picture. Its size answers qx_cursor_size (FALSE for other cursors). */
QX_EXPORT HCURSOR qx_cursor_from_image(HQXIMAGE image);
QX_EXPORT BOOL qx_cursor_size(HCURSOR cursor, SIZE* size);
QX_EXPORT int qx_live_image_count(void);                   /* pictures not yet freed */
/* The first frame of a picture file as a bitmap (transparent pixels white), or NULL. */
QX_EXPORT HBITMAP SHLoadImageFile(LPCWSTR path);

/* ==== Error codes of the registry and of processes ========================================= */
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2
#endif
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5
#endif
#ifndef ERROR_INVALID_HANDLE
#define ERROR_INVALID_HANDLE 6
#endif
#ifndef ERROR_OUTOFMEMORY
#define ERROR_OUTOFMEMORY 14
#endif
#ifndef ERROR_WRITE_FAULT
#define ERROR_WRITE_FAULT 29
#endif
#ifndef ERROR_INVALID_PARAMETER
#define ERROR_INVALID_PARAMETER 87
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259
#endif

/* ==== Registry ==============================================================================
 * A registry kept in one file (docs/registry.md). qx_registry_use_file reads the file (a
 * missing file is an empty registry, made on the first write); every change is written
 * back whole, beside the file and renamed over it, before the call answers: a change that
 * cannot be written is undone and answers ERROR_WRITE_FAULT. Without a file the registry
 * lives in memory only. Names compare without regard to the case of ASCII letters. */
typedef struct QxKey* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(uintptr_t)0x80000002u)
#define HKEY_USERS ((HKEY)(uintptr_t)0x80000003u)
#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7
#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_ALL_ACCESS 0xF003F
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2
struct FILETIME;                  /* qxcom.h; RegEnumKeyExW leaves it unwritten when given */
/* FALSE when the file cannot be read or is not a sound registry file: the registry is then
 * empty, in memory, and the file is left alone (qx_registry_error says why). path NULL: back
 * to an empty registry in memory. Open keys stay open and find their path in the new one. */
QX_EXPORT BOOL qx_registry_use_file(const char* path);
QX_EXPORT const char* qx_registry_error(void);           /* why the last use_file failed */
/* The registry as text, one line per key and per value (docs/registry.md); the caller frees
 * it with free(). */
QX_EXPORT char* qx_registry_dump(void);
/* Called after each value written, with the key's full path ("HKLM\\Software\\..."). */
typedef void (*QxRegistryObserver)(LPCWSTR key, LPCWSTR value, DWORD type, const BYTE* data,
                                   DWORD size, void* context);
QX_EXPORT void qx_registry_set_observer(QxRegistryObserver observer, void* context);
/* Called after each RegQueryValueExW that found its key, with the key's full path, the value
 * name and the answer. */
typedef void (*QxRegistryReadObserver)(LPCWSTR key, LPCWSTR value, LONG result, void* context);
QX_EXPORT void qx_registry_set_read_observer(QxRegistryReadObserver observer, void* context);
QX_EXPORT int qx_registry_open_key_count(void);          /* handles not yet closed */
/* subKey NULL or "" opens key itself again. ERROR_FILE_NOT_FOUND for a missing key. */
QX_EXPORT LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
QX_EXPORT LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR className,
                               DWORD options, REGSAM sam, void* security, PHKEY result,
                               DWORD* disposition);
/* data NULL: only the size. A buffer smaller than the data: ERROR_MORE_DATA, *size the
 * size needed, nothing copied. */
QX_EXPORT LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD* reserved, DWORD* type, BYTE* data,
                                DWORD* size);
QX_EXPORT LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD reserved, DWORD type,
                              const BYTE* data, DWORD size);
QX_EXPORT LONG RegDeleteValueW(HKEY key, LPCWSTR name);
/* Subkeys in the order of their lower-case names. *nameLength: the buffer's characters in,
 * the name's (without the zero) out; too small: ERROR_MORE_DATA. */
QX_EXPORT LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* nameLength,
                             DWORD* reserved, LPWSTR className, DWORD* classLength,
                             struct FILETIME* lastWrite);
QX_EXPORT LONG RegCloseKey(HKEY key);

/* ==== Processes =============================================================================
 * CreateProcessW starts an existing executable file (application: a full path) directly,
 * never through a shell: its arguments are the command line cut at blanks (a part in double
 * quotes is one argument), after the program's path as argument 0. No inheritance, no
 * environment block, no directory and no startup information are taken (each must be
 * NULL/FALSE). The handles of PROCESS_INFORMATION are closed with CloseHandle. */
typedef struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION;
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;
#define CREATE_NEW_CONSOLE 0x00000010
#define STILL_ACTIVE 259
QX_EXPORT BOOL CreateProcessW(LPCWSTR application, LPWSTR commandLine, void* processSecurity,
                              void* threadSecurity, BOOL inherit, DWORD flags, void* environment,
                              LPCWSTR directory, void* startup, LPPROCESS_INFORMATION info);
/* STILL_ACTIVE while it runs; else its exit status (a process ended by signal N: 128 + N). */
QX_EXPORT BOOL GetExitCodeProcess(HANDLE process, DWORD* code);
QX_EXPORT BOOL TerminateProcess(HANDLE process, UINT exitCode);
/* Waits up to milliseconds (INFINITE: no limit) for a process or a thread to end or an
 * event to be set (an auto-reset event is reset by the wait it ends): WAIT_OBJECT_0 when it
 * did, WAIT_TIMEOUT when not, WAIT_FAILED for a bad handle. */
#define WAIT_OBJECT_0 0
#define WAIT_TIMEOUT 0x102
#define WAIT_FAILED 0xFFFFFFFFu
#define INFINITE 0xFFFFFFFFu
QX_EXPORT DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
QX_EXPORT int qx_live_process_handles(void);           /* process and thread handles open */
/* Every process started, for hosts and tests: called after a successful start with the
 * program's path and the command line as given. */
typedef void (*QxProcessObserver)(LPCWSTR application, LPCWSTR commandLine, void* context);
QX_EXPORT void qx_process_set_observer(QxProcessObserver observer, void* context);

/* ==== Icons =================================================================================
 * Icons are pictures (docs/today.md): ExtractIconExW takes the picture of a program from
 * the picture file beside it. An icon is drawn with DrawIconEx, recorded as
 * "DrawIconEx(x,y,w,h)". */
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define DI_NORMAL 0x0003
/* Index 0 only: one icon at most. Answers the number of icons made (0 or 1) into large and
 * small (each may be NULL); each is the caller's to free with DestroyIcon. */
QX_EXPORT UINT ExtractIconExW(LPCWSTR file, int index, HICON* large, HICON* small, UINT icons);
/* w or h 0: the icon's own size (16 x 16 for a small one). */
QX_EXPORT BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int w, int h, UINT step,
                          HBRUSH flicker, UINT flags);
QX_EXPORT BOOL DestroyIcon(HICON icon);
QX_EXPORT int qx_live_icon_count(void);

/* ==== Copy data between windows ============================================================ */
#define WM_COPYDATA 0x004A
typedef struct COPYDATASTRUCT {
  UINT_PTR dwData;                 /* what the data is: the receiver's identifier */
  DWORD cbData;                    /* bytes at lpData */
  void* lpData;
} COPYDATASTRUCT;

/* ==== Threads, events, waits and critical sections (sync.cpp) ===============================
 * Threads run at once (no suspended start); their handles and the events' are closed with
 * CloseHandle, a thread going on to its end when its handle is closed. Events are unnamed.
 * The window manager stays the window thread's (the thread that loaded this library, id 1):
 * another thread may only post to it (PostMessageW), which the window thread's next fetch
 * takes in; GetMessageW waits for such posts while a thread made here runs. */
typedef DWORD (*LPTHREAD_START_ROUTINE)(void* param);
QX_EXPORT HANDLE CreateThread(void* security, size_t stack, LPTHREAD_START_ROUTINE start, void* param,
                              DWORD flags, DWORD* id);              /* flags must be 0 */
QX_EXPORT BOOL GetExitCodeThread(HANDLE thread, DWORD* code);       /* STILL_ACTIVE while it runs */
QX_EXPORT void Sleep(DWORD milliseconds);                          /* 0: gives way to other threads */
QX_EXPORT HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name);
QX_EXPORT BOOL SetEvent(HANDLE event);
QX_EXPORT BOOL ResetEvent(HANDLE event);
/* Any one of the handles (all must be FALSE): WAIT_OBJECT_0 + its index. MsgWait... with a
 * wake mask also ends, on the window thread, when a message is posted or waits in its queue:
 * WAIT_OBJECT_0 + count. */
#define MAXIMUM_WAIT_OBJECTS 64
#define QS_ALLINPUT 0x04FF
QX_EXPORT DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds);
QX_EXPORT DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds,
                                          DWORD wakeMask);
QX_EXPORT int qx_live_sync_handles(void);        /* thread and event handles not yet closed */
QX_EXPORT int qx_running_thread_count(void);     /* threads made by CreateThread not yet ended */
/* A critical section may be entered again by the thread that holds it. */
typedef struct CRITICAL_SECTION {
  void* lock;
} CRITICAL_SECTION;
QX_EXPORT void InitializeCriticalSection(CRITICAL_SECTION* section);
QX_EXPORT void DeleteCriticalSection(CRITICAL_SECTION* section);
QX_EXPORT void EnterCriticalSection(CRITICAL_SECTION* section);
QX_EXPORT void LeaveCriticalSection(CRITICAL_SECTION* section);

/* ==== File attributes (files.cpp) and the sound player (sound.cpp) ========================= */
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
#define FILE_ATTRIBUTE_READONLY 0x01
#define FILE_ATTRIBUTE_DIRECTORY 0x10
#define FILE_ATTRIBUTE_NORMAL 0x80
/* The attributes of an existing file or directory (links followed); INVALID_FILE_ATTRIBUTES
 * with ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when there is none. */
QX_EXPORT DWORD GetFileAttributesW(LPCWSTR path);
#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
/* Plays nothing aloud: records each sound file it starts (FALSE and nothing recorded for a
 * missing file or a sound in memory). Any sound started, and a NULL sound, stops the one
 * that plays; an asynchronous looping sound plays until then. */
QX_EXPORT BOOL sndPlaySoundW(LPCWSTR sound, UINT flags);
QX_EXPORT int qx_sound_played_count(void);
QX_EXPORT BOOL qx_sound_played(int index, LPWSTR path, int max, UINT* flags);
QX_EXPORT int qx_sound_looping(LPWSTR path, int max);   /* 1 while a looping sound plays */
QX_EXPORT int qx_sound_stop_count(void);                /* looping sounds stopped so far */
QX_EXPORT void qx_sound_reset(void);

/* ---- Calendar, system version and the ANSI code page (calendar.cpp) ------------------
 * The proleptic Gregorian calendar shared by the virtual machine's dates and COM's
 * variant times: day numbers count from 1970-01-01 (negative before), months are 1..12. */
QX_EXPORT int64_t qx_days_from_civil(int64_t year, int month, int day);
QX_EXPORT void qx_civil_from_days(int64_t days, int* year, int* month, int* day);
QX_EXPORT BOOL qx_is_leap_year(int year);
QX_EXPORT int qx_days_in_month(int year, int month);
typedef struct SYSTEMTIME {
  WORD wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
} SYSTEMTIME;
/* The platform's version record; dwOSVersionInfoSize must hold its size before the call. */
#define VER_PLATFORM_WIN32_CE 3
typedef struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize, dwMajorVersion, dwMinorVersion, dwBuildNumber, dwPlatformId;
  WCHAR szCSDVersion[128];
} OSVERSIONINFOW;
/* Fills the record (platform 3, the set version; 5.0 until set); FALSE when the size field
 * does not hold the record's size. */
QX_EXPORT BOOL GetVersionExW(OSVERSIONINFOW* info);
/* Tests and the host: the version GetVersionExW reports from now on. */
QX_EXPORT void qx_set_os_version(DWORD major, DWORD minor);
/* The system ANSI code page is Windows-1252, the only one there is (CP_ACP). Text a code
 * page cannot show becomes '?'. The forms of the platform: a size of 0 answers the units
 * needed; -1 as the source length counts the terminating zero; 0 when the buffer is too
 * small or the code page is not CP_ACP/1252. */
#define CP_ACP 0
QX_EXPORT int WideCharToMultiByte(UINT code_page, DWORD flags, LPCWSTR text, int length,
                                  char* out, int size, const char* default_char, BOOL* used_default);
QX_EXPORT int MultiByteToWideChar(UINT code_page, DWORD flags, const char* text, int length,
                                  LPWSTR out, int size);

#ifdef __cplusplus
}
#endif
#endif
