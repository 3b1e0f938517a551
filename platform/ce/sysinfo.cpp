/* sysinfo.cpp - system colours (fixed values, so pictures are the same everywhere) with
 * their shared brushes, class words, and cursors: the standard ones, those of modules, those
 * made from a picture, the current cursor and the show counter. */
#include <map>
#include <utility>

#include "gdi_internal.h"
#include "window_internal.h"

/* ORDER: by colour index (the index flag taken off). */
static const COLORREF sysColors[] = {
    RGB(200, 200, 200), /* COLOR_SCROLLBAR */
    RGB(0, 128, 128),   /* COLOR_BACKGROUND */
    RGB(0, 0, 128),     /* COLOR_ACTIVECAPTION */
    RGB(128, 128, 128), /* COLOR_INACTIVECAPTION */
    RGB(192, 192, 192), /* COLOR_MENU */
    RGB(255, 255, 255), /* COLOR_WINDOW */
    RGB(0, 0, 0),       /* COLOR_WINDOWFRAME */
    RGB(0, 0, 0),       /* COLOR_MENUTEXT */
    RGB(0, 0, 0),       /* COLOR_WINDOWTEXT */
    RGB(255, 255, 255), /* COLOR_CAPTIONTEXT */
    RGB(192, 192, 192), /* COLOR_ACTIVEBORDER */
    RGB(192, 192, 192), /* COLOR_INACTIVEBORDER */
    RGB(128, 128, 128), /* COLOR_APPWORKSPACE */
    RGB(0, 0, 128),     /* COLOR_HIGHLIGHT */
    RGB(255, 255, 255), /* COLOR_HIGHLIGHTTEXT */
    RGB(192, 192, 192), /* COLOR_BTNFACE */
    RGB(128, 128, 128), /* COLOR_BTNSHADOW */
    RGB(128, 128, 128), /* COLOR_GRAYTEXT */
    RGB(0, 0, 0),       /* COLOR_BTNTEXT */
    RGB(192, 192, 192), /* COLOR_INACTIVECAPTIONTEXT */
    RGB(255, 255, 255), /* COLOR_BTNHIGHLIGHT */
    RGB(0, 0, 0),       /* COLOR_3DDKSHADOW */
    RGB(223, 223, 223), /* COLOR_3DLIGHT */
    RGB(0, 0, 0),       /* COLOR_INFOTEXT */
    RGB(255, 255, 225), /* COLOR_INFOBK */
};
static const int sysColorCount = int(sizeof sysColors / sizeof sysColors[0]);

COLORREF GetSysColor(int index) {
  index &= ~SYS_COLOR_INDEX_FLAG;
  return index >= 0 && index < sysColorCount ? sysColors[index] : 0;
}

/* One stock-like brush per colour, made on first use and never deleted. */
HBRUSH GetSysColorBrush(int index) {
  static HBRUSH brushes[sizeof sysColors / sizeof sysColors[0]] = {};
  index &= ~SYS_COLOR_INDEX_FLAG;
  if (index < 0 || index >= sysColorCount) return nullptr;
  if (!brushes[index]) {
    auto o = std::make_unique<GdiObj>();
    o->type = OBJ_BRUSH;
    o->color = sysColors[index];
    o->stock = true;
    brushes[index] = static_cast<HBRUSH>(gdi_add_object(std::move(o)));
  }
  return brushes[index];
}

/* ---- Class words ---------------------------------------------------------------------- */

LONG_PTR GetClassLongPtrW(HWND window, int index) {
  Win* w = win(window);
  if (!w) return 0;
  const WNDCLASSW& c = w->cls->info;
  switch (index) {
    case GCL_HBRBACKGROUND: return LONG_PTR(c.hbrBackground);
    case GCL_HCURSOR: return LONG_PTR(c.hCursor);
    case GCL_CBWNDEXTRA: return c.cbWndExtra;
    case GCL_WNDPROC: return LONG_PTR(c.lpfnWndProc);
    case GCL_STYLE: return LONG_PTR(c.style);
  }
  return 0;
}

/* Changes the class for every window of it; the extra byte count cannot change. */
LONG_PTR SetClassLongPtrW(HWND window, int index, LONG_PTR value) {
  Win* w = win(window);
  if (!w) return 0;
  LONG_PTR old = GetClassLongPtrW(window, index);
  WNDCLASSW& c = w->cls->info;
  switch (index) {
    case GCL_HBRBACKGROUND: c.hbrBackground = reinterpret_cast<HBRUSH>(value); break;
    case GCL_HCURSOR: c.hCursor = reinterpret_cast<HCURSOR>(value); break;
    case GCL_WNDPROC: if (value) c.lpfnWndProc = reinterpret_cast<WNDPROC>(value); break;
    case GCL_STYLE: c.style = UINT(value); break;
    default: return 0;
  }
  return old;
}

DWORD GetClassLongW(HWND window, int index) {
  return DWORD(GetClassLongPtrW(window, index));
}

/* ---- Cursors -------------------------------------------------------------------------- */

struct CursorRec {
  HINSTANCE module; /* NULL: a standard cursor or one made from a picture */
  UINT id;          /* 0: made from a picture, owned by its maker */
  int width = 0, height = 0;  /* a picture cursor's size */
};

struct Cursors {
  std::map<uintptr_t, CursorRec> live;                       /* by handle */
  std::map<std::pair<HINSTANCE, UINT>, bool> resources;      /* registered module cursors */
  uintptr_t next = 0x300000;
  HCURSOR current = nullptr;
  int shown = 0;                                             /* ShowCursor counter */
};

static Cursors& cursors() {
  static Cursors* c = new Cursors;
  return *c;
}

static const UINT standardIds[] = {32512, 32513, 32514, 32515, 32516, 32642, 32643,
                                   32644, 32645, 32646, 32648, 32650, 32651};

void qx_module_add_cursor(HINSTANCE module, UINT id) {
  if (module) cursors().resources[{module, id}] = true;
}

/* Standard cursors answer the same handle every time; module cursors answer a new handle
 * per load (the engine destroys what it loads). */
HCURSOR LoadCursorW(HINSTANCE module, LPCWSTR name) {
  Cursors& c = cursors();
  if (uintptr_t(name) >= 0x10000) return nullptr;
  UINT id = UINT(uintptr_t(name));
  if (!module) {
    for (UINT s : standardIds)
      if (s == id) {
        for (auto& [h, rec] : c.live)
          if (!rec.module && rec.id == id) return reinterpret_cast<HCURSOR>(h);
        uintptr_t h = c.next += 4;
        c.live[h] = CursorRec{nullptr, id};
        return reinterpret_cast<HCURSOR>(h);
      }
    return nullptr;
  }
  if (!c.resources.count({module, id})) return nullptr;
  uintptr_t h = c.next += 4;
  c.live[h] = CursorRec{module, id};
  return reinterpret_cast<HCURSOR>(h);
}

HCURSOR SetCursor(HCURSOR cursor) {
  Cursors& c = cursors();
  HCURSOR old = c.current;
  c.current = cursor;
  return old;
}

HCURSOR GetCursor(void) {
  return cursors().current;
}

/* The cursor shows while the counter is at 0 or above; it starts at 0. */
int ShowCursor(BOOL show) {
  return cursors().shown += show ? 1 : -1;
}

HCURSOR qx_cursor_from_image(HQXIMAGE image) {
  QXIMAGEINFO info;
  if (!image || !qx_image_info(image, &info) || info.width <= 0 || info.height <= 0) return nullptr;
  Cursors& c = cursors();
  uintptr_t h = c.next += 4;
  c.live[h] = CursorRec{nullptr, 0, info.width, info.height};
  return reinterpret_cast<HCURSOR>(h);
}

BOOL qx_cursor_size(HCURSOR cursor, SIZE* size) {
  auto it = cursors().live.find(uintptr_t(cursor));
  if (it == cursors().live.end() || it->second.id != 0 || !size) return FALSE;
  *size = SIZE{it->second.width, it->second.height};
  return TRUE;
}

BOOL DestroyCursor(HCURSOR cursor) {
  Cursors& c = cursors();
  auto it = c.live.find(uintptr_t(cursor));
  if (it == c.live.end() || (!it->second.module && it->second.id != 0)) return FALSE;   /* shared */
  if (c.current == cursor) c.current = nullptr;
  c.live.erase(it);
  return TRUE;
}

UINT qx_cursor_id(HCURSOR cursor) {
  auto it = cursors().live.find(uintptr_t(cursor));
  return it == cursors().live.end() ? 0 : it->second.id;
}
