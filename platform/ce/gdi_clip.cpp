/* gdi_clip.cpp - region objects and the clip of a device context: what a device context
 * may draw on, in device coordinates. */
#include <algorithm>

#include "gdi_internal.h"

/* ---- Regions ------------------------------------------------------------------------- */

static GdiObj* region_of(HRGN h) {
  GdiObj* o = obj_of(h);
  // The type check keeps the handle of a pen, brush or other object from being used as a region.
  return o && o->type == OBJ_REGION ? o : nullptr;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_REGION;
  // Corners may come in either order: (50,40,10,20) is stored as (10,20,50,40).
  region_set(o->rgn, RECT{std::min(left, right), std::min(top, bottom), std::max(left, right),
                          std::max(top, bottom)});
  return static_cast<HRGN>(gdi_add_object(std::move(o)));
}

HRGN CreateRectRgnIndirect(const RECT* r) {
  return r ? CreateRectRgn(r->left, r->top, r->right, r->bottom) : nullptr;
}

/* dst may be a or b. Answers the kind of the result, ERROR for a missing region. */
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  GdiObj *d = region_of(dst), *ra = region_of(a), *rb = region_of(b);
  // Only RGN_COPY can do without b; an empty region then takes its place in the call below.
  if (!d || !ra || (mode != RGN_COPY && !rb) || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  region_combine(d->rgn, ra->rgn, rb ? rb->rgn : Region{}, mode);
  return region_kind(d->rgn);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
  GdiObj* r = region_of(region);
  if (!r) return FALSE;
  region_set(r->rgn, RECT{left, top, right, bottom});
  return TRUE;
}

int OffsetRgn(HRGN region, int dx, int dy) {
  GdiObj* r = region_of(region);
  if (!r) return ERROR;
  region_offset(r->rgn, dx, dy);
  return region_kind(r->rgn);
}

int GetRgnBox(HRGN region, RECT* out) {
  GdiObj* r = region_of(region);
  if (!r || !out) return ERROR;
  *out = region_box(r->rgn);
  return region_kind(r->rgn);
}

BOOL PtInRegion(HRGN region, int x, int y) {
  GdiObj* r = region_of(region);
  return r && region_contains(r->rgn, x, y);
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
  GdiObj* r = region_of(region);
  if (!r || !rect) return FALSE;
  // The intersection is done on a copy, so asking the question does not trim the caller's region.
  Region part = r->rgn;
  region_intersect_rect(part, *rect);
  return !part.rects.empty();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  GdiObj *ra = region_of(a), *rb = region_of(b);
  if (!ra || !rb) return FALSE;
  Region x;
  // XOR keeps the points that lie in exactly one of the two regions, so an empty result means that
  // they cover the same area.
  region_combine(x, ra->rgn, rb->rgn, RGN_XOR);
  return x.rects.empty();
}

/* The clip is kept in device coordinates, as a copy of the region; NULL removes it. */
int SelectClipRgn(HDC dc, HRGN region) {
  Dc* d = dc_of(dc);
  if (!d) return ERROR;
  dc_changed(d);
  if (!region) {
    // Only the selected clip goes; the system clip of a paint device context still limits
    // drawing().
    d->st.clipped = false;
    d->st.clip.rects.clear();
    return SIMPLEREGION;
  }
  GdiObj* r = region_of(region);
  // A handle that is not a region leaves the previous clip in force.
  if (!r) return ERROR;
  d->st.clipped = true;
  d->st.clip = r->rgn;
  // The call line holds only the bounding box, even when the region has several rectangles.
  record(d, "SelectClipRgn(%d,%d,%d,%d)", int(region_box(r->rgn).left), int(region_box(r->rgn).top),
         int(region_box(r->rgn).right), int(region_box(r->rgn).bottom));
  return region_kind(d->st.clip);
}

/* What can be drawn on, in device coordinates: surface, system clip and clip together. */
Region drawable(Dc* d) {
  Region r;
  // Starts from the whole surface, and each AND can only shrink it, so a clip that reaches past
  // the edges never widens the result.
  region_set(r, RECT{0, 0, d->width, d->height});
  if (d->systemClip) region_combine(r, r, d->system, RGN_AND);
  if (d->st.clipped) region_combine(r, r, d->st.clip, RGN_AND);
  return r;
}

/* In logical coordinates (the viewport origin taken off). */
int GetClipBox(HDC dc, RECT* out) {
  Dc* d = dc_of(dc);
  if (!d || !out) return ERROR;
  Region r = drawable(d);
  *out = region_box(r);
  // With the origin at (10,20), a device box of (10,20,110,70) is answered as (0,0,100,50). An
  // empty box is not shifted.
  if (!r.rects.empty()) OffsetRect(out, -d->st.org.x, -d->st.org.y);
  return region_kind(r);
}

RECT to_device(Dc* d, int l, int t, int r, int b) {
  // The inverse of the shift in GetClipBox: with the origin at (10,20), (0,0,50,50) becomes
  // (10,20,60,70).
  return RECT{l + d->st.org.x, t + d->st.org.y, r + d->st.org.x, b + d->st.org.y};
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  Dc* d = dc_of(dc);
  if (!d) return ERROR;
  // No clip means no limit, but the stored region may be empty; it must first become the whole
  // surface, or the intersection would leave nothing. The test has to come before clipped is set.
  if (!d->st.clipped) region_set(d->st.clip, RECT{0, 0, d->width, d->height});
  d->st.clipped = true;
  region_intersect_rect(d->st.clip, to_device(d, left, top, right, bottom));
  dc_changed(d);
  // The line keeps the caller's logical coordinates, whereas SelectClipRgn records device ones.
  record(d, "IntersectClipRect(%d,%d,%d,%d)", left, top, right, bottom);
  return region_kind(d->st.clip);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  Dc* d = dc_of(dc);
  if (!d) return ERROR;
  // Gives the subtraction something to cut from: on an unclipped 240 x 320 surface with the origin
  // at zero, excluding (0,0,240,20) leaves (0,20,240,320).
  if (!d->st.clipped) region_set(d->st.clip, RECT{0, 0, d->width, d->height});
  d->st.clipped = true;
  region_subtract(d->st.clip, to_device(d, left, top, right, bottom));
  dc_changed(d);
  record(d, "ExcludeClipRect(%d,%d,%d,%d)", left, top, right, bottom);
  // Describes the selected clip alone; the surface edges and system clip count only in drawable().
  return region_kind(d->st.clip);
}
