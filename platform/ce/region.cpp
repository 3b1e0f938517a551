/* region.cpp - regions as lists of disjoint rectangles (update regions of windows, clip
 * regions of device contexts, region objects), the rectangle helpers, and the combine
 * operations built on subtracting one rectangle from another. */
#include <algorithm>

#include "ce_internal.h"

bool rect_empty(const RECT& r) {
  return r.right <= r.left || r.bottom <= r.top;
}

RECT rect_make(LONG left, LONG top, LONG right, LONG bottom) {
  return RECT{left, top, right, bottom};
}

static RECT intersect(const RECT& a, const RECT& b) {
  return RECT{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
              std::min(a.bottom, b.bottom)};
}

/* Appends to out the parts of a outside b: at most four rectangles (above, below, left,
 * right of the overlap). */
static void cut(const RECT& a, const RECT& b, std::vector<RECT>& out) {
  RECT i = intersect(a, b);
  if (rect_empty(i)) {
    out.push_back(a);
    return;
  }
  if (a.top < i.top) out.push_back(RECT{a.left, a.top, a.right, i.top});
  if (i.bottom < a.bottom) out.push_back(RECT{a.left, i.bottom, a.right, a.bottom});
  if (a.left < i.left) out.push_back(RECT{a.left, i.top, i.left, i.bottom});
  if (i.right < a.right) out.push_back(RECT{i.right, i.top, a.right, i.bottom});
}

void region_set(Region& rgn, const RECT& r) {
  rgn.rects.clear();
  if (!rect_empty(r)) rgn.rects.push_back(r);
}

void region_subtract(Region& rgn, const RECT& r) {
  if (rect_empty(r)) return;
  std::vector<RECT> out;
  for (const RECT& a : rgn.rects) cut(a, r, out);
  rgn.rects.swap(out);
}

/* Union: the parts of r that no rectangle covers yet are added. */
void region_add(Region& rgn, const RECT& r) {
  if (rect_empty(r)) return;
  Region fresh;
  fresh.rects.push_back(r);
  for (const RECT& a : rgn.rects) region_subtract(fresh, a);
  rgn.rects.insert(rgn.rects.end(), fresh.rects.begin(), fresh.rects.end());
}

void region_intersect_rect(Region& rgn, const RECT& r) {
  std::vector<RECT> out;
  for (const RECT& a : rgn.rects) {
    RECT i = intersect(a, r);
    if (!rect_empty(i)) out.push_back(i);
  }
  rgn.rects.swap(out);
}

void region_combine(Region& out, const Region& a, const Region& b, int mode) {
  Region result;
  switch (mode) {
    case RGN_AND:
      for (const RECT& rb : b.rects) {
        Region part = a;
        region_intersect_rect(part, rb);
        result.rects.insert(result.rects.end(), part.rects.begin(), part.rects.end());
      }
      break;
    case RGN_OR:
      result = a;
      for (const RECT& rb : b.rects) region_add(result, rb);
      break;
    case RGN_DIFF:
      result = a;
      for (const RECT& rb : b.rects) region_subtract(result, rb);
      break;
    case RGN_XOR: {
      Region left = a, right = b;
      for (const RECT& rb : b.rects) region_subtract(left, rb);
      for (const RECT& ra : a.rects) region_subtract(right, ra);
      result = left;
      result.rects.insert(result.rects.end(), right.rects.begin(), right.rects.end());
      break;
    }
    default: /* RGN_COPY */
      result = a;
      break;
  }
  out.rects.swap(result.rects);
}

void region_offset(Region& rgn, int dx, int dy) {
  for (RECT& r : rgn.rects) OffsetRect(&r, dx, dy);
}

RECT region_box(const Region& rgn) {
  if (rgn.rects.empty()) return RECT{0, 0, 0, 0};
  RECT box = rgn.rects[0];
  for (const RECT& r : rgn.rects) UnionRect(&box, &box, &r);
  return box;
}

/* A region of several rectangles that together make one rectangle still counts as complex;
 * callers only tell empty from not empty. */
int region_kind(const Region& rgn) {
  if (rgn.rects.empty()) return NULLREGION;
  return rgn.rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool region_contains(const Region& rgn, int x, int y) {
  for (const RECT& r : rgn.rects)
    if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
  return false;
}

/* ---- Rectangle functions ---------------------------------------------------------- */

BOOL SetRect(RECT* r, int left, int top, int right, int bottom) {
  if (!r) return FALSE;
  *r = RECT{left, top, right, bottom};
  return TRUE;
}

BOOL SetRectEmpty(RECT* r) {
  return SetRect(r, 0, 0, 0, 0);
}

BOOL IsRectEmpty(const RECT* r) {
  return !r || rect_empty(*r);
}

BOOL PtInRect(const RECT* r, POINT pt) {
  return r && pt.x >= r->left && pt.x < r->right && pt.y >= r->top && pt.y < r->bottom;
}

BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}

BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}

/* An empty intersection sets out to all zeros and answers FALSE. */
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  RECT i = intersect(*a, *b);
  if (rect_empty(i)) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = i;
  return TRUE;
}

/* The smallest rectangle holding both; empty inputs are ignored. */
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  if (rect_empty(*a) && rect_empty(*b)) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  if (rect_empty(*a)) {
    *out = *b;
    return TRUE;
  }
  if (rect_empty(*b)) {
    *out = *a;
    return TRUE;
  }
  *out = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  return TRUE;
}

/* a minus b when the rest is a rectangle (b covers a whole side of a); otherwise a. */
BOOL SubtractRect(RECT* out, const RECT* a, const RECT* b) {
  if (!out || !a || !b) return FALSE;
  RECT r = *a;
  RECT i = intersect(*a, *b);
  if (!rect_empty(i)) {
    if (i.left <= r.left && i.right >= r.right) {
      if (i.top <= r.top) r.top = std::min(i.bottom, r.bottom);
      else if (i.bottom >= r.bottom) r.bottom = i.top;
    } else if (i.top <= r.top && i.bottom >= r.bottom) {
      if (i.left <= r.left) r.left = std::min(i.right, r.right);
      else if (i.right >= r.right) r.right = i.left;
    }
  }
  if (rect_empty(r)) {
    *out = RECT{0, 0, 0, 0};
    return FALSE;
  }
  *out = r;
  return TRUE;
}

BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right &&
         a->bottom == b->bottom;
}

BOOL CopyRect(RECT* out, const RECT* in) {
  if (!out || !in) return FALSE;
  *out = *in;
  return TRUE;
}
