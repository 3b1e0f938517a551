/* scroll_window.cpp - a window's invalid region as a GDI region (GetUpdateRgn, InvalidateRgn)
 * and ScrollWindowEx, which moves the client pixels through the window's DC and marks what the
 * move uncovered as invalid. The invalidation log of the window records what it marks. */
#include "gdi_internal.h"
#include "window_internal.h"

int GetUpdateRgn(HWND window, HRGN region, BOOL) {
  Win* w = win(window);
  GdiObj* o = obj_of(region);
  if (!w || !o || o->type != OBJ_REGION) return ERROR;
  o->rgn = w->update;
  return region_kind(o->rgn);
}

BOOL InvalidateRgn(HWND window, HRGN region, BOOL erase) {
  if (!win(window)) return FALSE;
  if (!region) return InvalidateRect(window, nullptr, erase);
  GdiObj* o = obj_of(region);
  if (!o || o->type != OBJ_REGION) return FALSE;
  for (const RECT& r : std::vector<RECT>(o->rgn.rects)) InvalidateRect(window, &r, erase);
  return TRUE;
}

int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                   RECT* updateRect, UINT flags) {
  Win* w = win(window);
  if (!w) return ERROR;
  RECT client{0, 0, 0, 0};
  GetClientRect(window, &client);
  RECT area = scroll ? *scroll : client;
  IntersectRect(&area, &area, &client);
  /* invalid parts inside the area travel with their pixels */
  Region inside = w->update, outside = w->update;
  region_intersect_rect(inside, area);
  region_subtract(outside, area);
  region_offset(inside, dx, dy);
  region_intersect_rect(inside, clip ? *clip : area);
  region_combine(w->update, outside, inside, RGN_OR);
  HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
  HDC dc = GetDC(window);
  ScrollDC(dc, dx, dy, &area, clip, uncovered, updateRect);
  ReleaseDC(window, dc);
  if (flags & SW_INVALIDATE) InvalidateRgn(window, uncovered, (flags & SW_ERASE) != 0);
  GdiObj* u = obj_of(uncovered);
  int kind = region_kind(u->rgn);
  if (GdiObj* out = update ? obj_of(update) : nullptr; out && out->type == OBJ_REGION) out->rgn = u->rgn;
  DeleteObject(uncovered);
  return kind;
}
