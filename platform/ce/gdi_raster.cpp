/* gdi_raster.cpp - raster operations on the pixels of device contexts: the ternary raster
 * codes of PatBlt, BitBlt and StretchBlt, the focus rectangle, single pixels and ScrollDC. */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gdi_internal.h"

/* ---- Raster operations --------------------------------------------------------------- */

/* The ternary raster operation code (bits 16..23 of rop) applied bit by bit to pattern,
 * source and destination. */
static uint32_t rop3(uint32_t p, uint32_t s, uint32_t dst, DWORD rop) {
  uint32_t code = (rop >> 16) & 0xFF, out = 0;
  for (int i = 0; i < 8; i++)
    if (code & (1u << i)) out |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? dst : ~dst);
  return out & 0xFFFFFF;
}

static uint32_t pixel_of(COLORREF c) {
  return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

COLORREF colorref_of(uint32_t px) {
  return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

/* The brush's pixel at device (x, y). */
static uint32_t brush_pixel(Dc* d, GdiObj* b, int x, int y) {
  if (!b || b->brushStyle == BS_NULL) return 0xFFFFFF;
  if (b->brushStyle == BS_SOLID) return pixel_of(b->color);
  if (b->brushStyle == BS_HATCHED) return pixel_of(hatch_on(b->hatch, x, y) ? b->color : d->st.bk);
  cairo_surface_flush(b->pattern);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b->pattern) + (y & 7) * cairo_image_surface_get_stride(b->pattern))[x & 7] & 0xFFFFFF;
}

uint32_t* pixel_at(cairo_surface_t* s, int x, int y) {
  ptrdiff_t row = ptrdiff_t(y) * cairo_image_surface_get_stride(s);   /* past 2 GB in large surfaces */
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + row) + x;
}

/* A printer has no pixels to combine: it fills with the brush, black or white, and copies
 * source pixels; other operations draw nothing there. */
static void raster_printer(Dc* d, RECT area, Dc* src, int srcX, int srcY, double scaleX, double scaleY, DWORD rop) {
  cairo_t* cr = dc_cairo(d);
  if (!cr) return;
  cairo_translate(cr, -d->st.org.x, -d->st.org.y); /* area is in device pixels */
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  if (rop == PATCOPY) {
    fill_path(cr, d, obj_of(d->st.brush));
  } else if (rop == BLACKNESS || rop == WHITENESS) {
    set_color(cr, rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255));
    cairo_fill(cr);
  } else if (rop == SRCCOPY && src && src->kind != DC_PRINTER) {
    cairo_clip(cr);
    cairo_translate(cr, area.left, area.top);
    cairo_scale(cr, 1 / scaleX, 1 / scaleY);
    cairo_set_source_surface(cr, src->surface, -srcX, -srcY);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_paint(cr);
  }
  dc_cairo_done(d, cr);
}

/* The colour a fill-only raster code gives every pixel: BLACKNESS, WHITENESS, and PATCOPY
 * with a solid or null brush; false for codes that read the source or the destination, or
 * brushes with a pattern. */
static bool fill_color(Dc* d, DWORD rop, COLORREF* color) {
  if (rop == BLACKNESS || rop == WHITENESS) {
    *color = rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255);
    return true;
  }
  if (rop != PATCOPY) return false;
  GdiObj* b = obj_of(d->st.brush);
  if (b && b->brushStyle != BS_NULL && b->brushStyle != BS_SOLID) return false;
  *color = !b || b->brushStyle == BS_NULL ? RGB(255, 255, 255) : b->color;
  return true;
}

/* What cairo does alone: fills of one colour, and unscaled SRCCOPY from an RGB24 surface
 * (the pixels outside the source stay as they were). The area is in device pixels; false
 * when the operation must go pixel by pixel. */
static bool raster_cairo(Dc* d, RECT area, Dc* src, int srcX, int srcY, double scaleX, double scaleY, DWORD rop) {
  COLORREF color = 0;
  bool fill = !src && fill_color(d, rop, &color);
  bool copy = src && rop == SRCCOPY && scaleX == 1 && scaleY == 1 &&
              cairo_image_surface_get_format(src->surface) == CAIRO_FORMAT_RGB24;
  if (!fill && !copy) return false;
  if (fill && fill_pixels(d, area, color)) return true;
  cairo_t* cr = dc_cairo(d);
  if (!cr) return true;
  cairo_translate(cr, -d->st.org.x, -d->st.org.y);
  cairo_rectangle(cr, area.left, area.top, area.right - area.left, area.bottom - area.top);
  if (fill) {
    set_color(cr, color);
    cairo_fill(cr);
  } else {
    int dx = area.left - srcX, dy = area.top - srcY; /* device position of the source's (0,0) */
    cairo_clip(cr);
    cairo_rectangle(cr, dx, dy, src->width, src->height);
    cairo_clip(cr);
    cairo_set_source_surface(cr, src->surface, dx, dy);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
  }
  dc_cairo_done(d, cr);
  return true;
}

/* Applies rop on the device rectangle of dst (clip respected), pixel by pixel a row at a
 * time; the source pixel of device point (x, y) is src's (x + sdx, y + sdy), scaled by
 * sx/sy when stretching. */
static void raster(Dc* d, RECT area, Dc* src, int srcX, int srcY, double scaleX, double scaleY, DWORD rop) {
  if (d->kind == DC_PRINTER) return raster_printer(d, area, src, srcX, srcY, scaleX, scaleY, rop);
  if (src && src->kind == DC_PRINTER) return;
  if (raster_cairo(d, area, src, srcX, srcY, scaleX, scaleY, rop)) return;
  Region r = drawable(d);
  region_intersect_rect(r, area);
  if (r.rects.empty()) return;
  GdiObj* brush = obj_of(d->st.brush);
  cairo_surface_flush(d->surface);
  if (src) cairo_surface_flush(src->surface);
  uint32_t code = (rop >> 16) & 0xFF;
  bool pattern = ((code >> 4) ^ code) & 0x0F; /* the result depends on the pattern */
  bool solid = !brush || brush->brushStyle == BS_NULL || brush->brushStyle == BS_SOLID;
  uint32_t solidPixel = pattern && solid ? brush_pixel(d, brush, 0, 0) : 0;
  unsigned char* dstBase = cairo_image_surface_get_data(d->surface);
  int dstStride = cairo_image_surface_get_stride(d->surface);
  unsigned char* srcBase = src ? cairo_image_surface_get_data(src->surface) : nullptr;
  int srcStride = src ? cairo_image_surface_get_stride(src->surface) : 0;
  for (const RECT& c : r.rects)
    for (int y = c.top; y < c.bottom; y++) {
      auto* row = reinterpret_cast<uint32_t*>(dstBase + size_t(y) * size_t(dstStride));
      const uint32_t* srcRow = nullptr;
      if (src) {
        int sy = srcY + int(std::floor((y - area.top) * scaleY));
        if (sy < 0 || sy >= src->height) continue;
        srcRow = reinterpret_cast<const uint32_t*>(srcBase + size_t(sy) * size_t(srcStride));
      }
      for (int x = c.left; x < c.right; x++) {
        uint32_t s = 0;
        if (src) {
          int sx = srcX + int(std::floor((x - area.left) * scaleX));
          if (sx < 0 || sx >= src->width) continue;
          s = srcRow[sx] & 0xFFFFFF;
        }
        uint32_t p = !pattern ? 0 : solid ? solidPixel : brush_pixel(d, brush, x, y);
        row[x] = rop3(p, s, row[x] & 0xFFFFFF, rop);
      }
    }
  cairo_surface_mark_dirty(d->surface);
}

BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop) {
  Dc* d = dc_of(dc);
  if (!d) return FALSE;
  record(d, "PatBlt(%d,%d,%d,%d,0x%X)", x, y, w, h, unsigned(rop));
  if (w < 0) x += w, w = -w;
  if (h < 0) y += h, h = -h;
  raster(d, to_device(d, x, y, x + w, y + h), nullptr, 0, 0, 1, 1, rop);
  return TRUE;
}

BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh, DWORD rop) {
  Dc* d = dc_of(dst);
  Dc* s = dc_of(src);
  if (!d || !s || w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return FALSE;
  record(d, "BitBlt(%d,%d,%d,%d,%d,%d,0x%X)", x, y, w, h, sx, sy, unsigned(rop));
  if (s == d) { /* overlapping copy: read from a snapshot */
    HDC copy = CreateCompatibleDC(nullptr);
    HBITMAP bmp = CreateCompatibleBitmap(nullptr, d->width, d->height);
    HGDIOBJ old = SelectObject(copy, bmp);
    Dc* c = dc_of(copy);
    cairo_t* cr = cairo_create(c->surface);
    cairo_set_source_surface(cr, d->surface, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    raster(d, to_device(d, x, y, x + w, y + h), c, sx + s->st.org.x, sy + s->st.org.y, double(sw) / w, double(sh) / h, rop);
    SelectObject(copy, old);
    DeleteObject(bmp);
    DeleteDC(copy);
    return TRUE;
  }
  raster(d, to_device(d, x, y, x + w, y + h), s, sx + s->st.org.x, sy + s->st.org.y, double(sw) / w, double(sh) / h, rop);
  return TRUE;
}

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop) {
  if (!src) {
    Dc* d = dc_of(dst);
    if (!d) return FALSE;
    if (w < 0) x += w, w = -w;
    if (h < 0) y += h, h = -h;
    record(d, "BitBlt(%d,%d,%d,%d,0x%X)", x, y, w, h, unsigned(rop));
    raster(d, to_device(d, x, y, x + w, y + h), nullptr, 0, 0, 1, 1, rop);
    return TRUE;
  }
  return StretchBlt(dst, x, y, w, h, src, sx, sy, w, h, rop);
}

/* A dotted frame drawn by inverting every other pixel, so drawing it twice removes it. */
BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  Dc* d = dc_of(dc);
  if (!d || !rect) return FALSE;
  record(d, "DrawFocusRect(%d,%d,%d,%d)", int(rect->left), int(rect->top), int(rect->right), int(rect->bottom));
  RECT dev = to_device(d, rect->left, rect->top, rect->right, rect->bottom);
  if (rect_empty(dev) || d->kind == DC_PRINTER) return TRUE;
  Region r = drawable(d);
  cairo_surface_flush(d->surface);
  auto flip = [&](int x, int y) {
    if (((x + y) & 1) == 0 && region_contains(r, x, y)) *pixel_at(d->surface, x, y) ^= 0xFFFFFF;
  };
  for (int x = dev.left; x < dev.right; x++) {
    flip(x, dev.top);
    if (dev.bottom - 1 > dev.top) flip(x, dev.bottom - 1);
  }
  for (int y = dev.top + 1; y < dev.bottom - 1; y++) {
    flip(dev.left, y);
    if (dev.right - 1 > dev.left) flip(dev.right - 1, y);
  }
  cairo_surface_mark_dirty(d->surface);
  return TRUE;
}

COLORREF SetPixel(HDC dc, int x, int y, COLORREF color) {
  Dc* d = dc_of(dc);
  if (!d) return CLR_INVALID;
  RECT dev = to_device(d, x, y, x + 1, y + 1);
  if (d->kind == DC_PRINTER || !region_contains(drawable(d), dev.left, dev.top)) return CLR_INVALID;
  cairo_surface_flush(d->surface);
  *pixel_at(d->surface, dev.left, dev.top) = pixel_of(color);
  cairo_surface_mark_dirty(d->surface);
  return color;
}

COLORREF GetPixel(HDC dc, int x, int y) {
  Dc* d = dc_of(dc);
  if (!d || d->kind == DC_PRINTER) return CLR_INVALID;
  x += d->st.org.x;
  y += d->st.org.y;
  if (x < 0 || y < 0 || x >= d->width || y >= d->height) return CLR_INVALID;
  cairo_surface_flush(d->surface);
  return colorref_of(*pixel_at(d->surface, x, y));
}

/* ---- Scrolling pixels ------------------------------------------------------------------ */

BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect) {
  Dc* d = dc_of(dc);
  if (!d || d->kind == DC_PRINTER) return FALSE;
  record(d, "ScrollDC(%d,%d)", dx, dy);
  RECT area = scroll ? to_device(d, scroll->left, scroll->top, scroll->right, scroll->bottom)
                     : RECT{0, 0, d->width, d->height};
  Region limit = drawable(d);
  if (clip) region_intersect_rect(limit, to_device(d, clip->left, clip->top, clip->right, clip->bottom));
  Region target = limit;
  region_intersect_rect(target, area);
  /* pixels land where their source lies inside the scrolled area */
  Region moved = target;
  RECT shifted = area;
  OffsetRect(&shifted, dx, dy);
  region_intersect_rect(moved, shifted);
  cairo_surface_flush(d->surface);
  int w = d->width, h = d->height;
  std::vector<uint32_t> copy(size_t(w) * size_t(h));
  for (int y = 0; y < h; y++) std::memcpy(&copy[size_t(y) * size_t(w)], pixel_at(d->surface, 0, y), size_t(w) * 4);
  for (const RECT& r : moved.rects)
    for (int y = r.top; y < r.bottom; y++) {
      /* the run of the row whose source lies on the surface, copied at once */
      int sy = y - dy, from = std::max<int>(r.left, dx), to = std::min<int>(r.right, w + dx);
      if (sy < 0 || sy >= h || y < 0 || y >= h || from >= to) continue;
      std::memcpy(pixel_at(d->surface, from, y), &copy[size_t(sy) * size_t(w) + size_t(from - dx)],
                  size_t(to - from) * 4);
    }
  cairo_surface_mark_dirty(d->surface);
  Region uncovered;
  region_combine(uncovered, target, moved, RGN_DIFF);
  region_offset(uncovered, -d->st.org.x, -d->st.org.y);
  if (GdiObj* u = update ? obj_of(update) : nullptr; u && u->type == OBJ_REGION) u->rgn = uncovered;
  if (updateRect) *updateRect = region_box(uncovered);
  return TRUE;
}
