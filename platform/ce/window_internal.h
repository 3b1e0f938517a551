/* window_internal.h - the records of the window manager shared by window.cpp, message.cpp,
 * defproc.cpp and the standard controls: classes, windows, timers and the manager itself. */
#ifndef WINDOW_INTERNAL_H
#define WINDOW_INTERNAL_H

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "ce_internal.h"

struct Cls {
  WNDCLASSW info;         /* as registered; the names are kept below */
  std::u16string name;    /* as registered ("#n" for an integer atom) */
  std::u16string key;     /* lower-case name, for lookups */
  ATOM atom = 0;          /* the class atom */
  int windows = 0;        /* live windows of the class: unregistering waits for none */
  bool system = false;    /* a standard control class, registered by the library */
};

struct ScrollBar {
  int min = 0, max = 0;   /* range */
  UINT page = 0;          /* page size, 0: none */
  int pos = 0;            /* thumb position */
  int track = 0;          /* position while the thumb is dragged */
};

/* State of a standard control, kept by its window. */
struct CtlData {
  virtual ~CtlData() = default;
};

struct Win {
  HWND handle = nullptr;
  Cls* cls = nullptr;
  WNDPROC proc = nullptr;     /* current procedure (subclassing replaces it) */
  DWORD style = 0, exStyle = 0;
  HINSTANCE instance = nullptr;
  HWND parent = nullptr;      /* children only */
  HWND owner = nullptr;       /* pop-ups and other top-level windows */
  UINT id = 0;                /* child id */
  LONG_PTR userData = 0;      /* GWLP_USERDATA */
  std::vector<LONG_PTR> extra;      /* extra window words */
  std::vector<HWND> children;       /* z-order, top first */
  RECT rect{};                /* window rectangle: parent client coordinates, or screen */
  std::u16string text;        /* window text */
  std::map<std::u16string, HANDLE> props; /* by lower-case name */
  Region update;              /* invalid part of the client area */
  unsigned begin_paints = 0;  /* BeginPaint calls: a WM_PAINT that made one painted itself */
  bool erase = false;         /* the update region wants WM_ERASEBKGND */
  bool redraw = true;         /* WM_SETREDRAW */
  bool destroying = false;    /* DestroyWindow has begun */
  ScrollBar bars[2];          /* window-own scroll bars: SB_HORZ, SB_VERT */
  cairo_surface_t* surface = nullptr; /* client area pixels, made on first drawing */
  bool logging = false;       /* keep the logs below */
  std::vector<MSG> sent;      /* messages delivered to the procedure */
  std::vector<RECT> invalid;  /* rectangles invalidated */
  std::vector<std::u16string> calls; /* drawing calls of released device contexts */
  std::unique_ptr<CtlData> ctl;      /* a standard control's state */
};

struct AtomEntry {
  std::u16string name, key; /* as added, lower case */
  int refs = 0;             /* additions not yet deleted */
};

struct Timer {
  HWND window;     /* NULL: a thread timer */
  UINT_PTR id;
  UINT elapse;     /* milliseconds */
  DWORD due;       /* tick count of the next firing */
  TIMERPROC proc;  /* called by DispatchMessageW in place of the window procedure */
  bool pending;    /* due: WM_TIMER waits to be fetched */
};

struct WM {
  std::unordered_map<uintptr_t, std::unique_ptr<Win>> windows;
  std::vector<std::unique_ptr<Cls>> classes;
  std::map<ATOM, AtomEntry> atoms;
  std::vector<HWND> topLevel;     /* z-order of top-level windows, top first */
  uintptr_t nextHandle = 0x10000; /* handles are never reused */
  HWND focus = nullptr, capture = nullptr, active = nullptr;
  std::deque<MSG> queue;          /* posted messages */
  bool quit = false;              /* PostQuitMessage called */
  int quitCode = 0;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimer = 1;   /* ids of timers without a window */
  SHORT keys[256] = {};           /* GetKeyState */
  POINT cursor{0, 0};             /* screen position of the pointer */
  DWORD messageTime = 0;          /* time of the last fetched message */
  QxIdleHandler idle = nullptr;
  void* idleData = nullptr;
  int beeps = 0;
};

struct Insets {
  int left, top, right, bottom;
};

WM& wm();
Win* win(HWND h);                 /* NULL when h is no live window */
LRESULT deliver(HWND window, UINT msg, WPARAM wp, LPARAM lp);
Insets insets_of(const Win* w);
SIZE client_size(const Win* w);
POINT client_origin(const Win* w); /* screen position of the client area */
std::vector<HWND>& siblings_of(Win* w);
void size_changed(HWND h);        /* client size changed: surface, WM_SIZE */
/* A white RGB24 surface of cx x cy pixels (at least 1 x 1); NULL when it is larger than
 * surface_fits allows or cairo could not make it. Every caller checks. */
cairo_surface_t* new_surface(LONG cx, LONG cy);
/* Whether a surface of cx x cy pixels may be made: at most 16384 pixels a side and 64 Mi
 * pixels (256 MB) in all. A window beyond it has no surface and draws nothing. */
bool surface_fits(LONG cx, LONG cy);
void paint_now(HWND h);           /* WM_PAINT when there is something to paint */
/* Delivers WM_PAINT; a procedure that did not call BeginPaint is taken to have painted it
 * all, and one that did keeps what it invalidated again meanwhile. */
LRESULT deliver_paint(HWND h, WPARAM wp, LPARAM lp);
void wm_forget_window(HWND h);    /* message.cpp: timers and posted messages of a dead window */

/* scroll.cpp */
bool scroll_mouse(HWND h, int bar, UINT msg, POINT client); /* TRUE: the bar took it */
HWND scroll_tracking_window(int* bar);  /* a window whose own thumb is being dragged */
void scroll_paint(cairo_t* cr, const ScrollBar& b, const RECT& r, bool vertical);
LRESULT CALLBACK_scrollbar(HWND h, UINT msg, WPARAM wp, LPARAM lp);
/* control_edit.cpp, control_static.cpp, control_button.cpp, control_listbox.cpp */
LRESULT CALLBACK_edit(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK_static(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK_button(HWND h, UINT msg, WPARAM wp, LPARAM lp);
LRESULT CALLBACK_listbox(HWND h, UINT msg, WPARAM wp, LPARAM lp);
/* The WM_CTLCOLOR... messages (WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC, numbered in a row):
 * a control asks its parent for the colours it paints with. */
inline bool is_ctlcolor_message(UINT msg) { return msg >= WM_CTLCOLORMSGBOX && msg <= WM_CTLCOLORSTATIC; }
/* dialog.cpp: the dialog class "#32770" */
LRESULT CALLBACK_dialog(HWND h, UINT msg, WPARAM wp, LPARAM lp);
bool dialog_filter(MSG* msg);     /* TRUE: a running modal dialog handled it */

#endif
