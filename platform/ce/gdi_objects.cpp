/* gdi_objects.cpp - the GDI objects: pens, brushes and bitmaps made, described and
 * selected into device contexts, and the bitmap resources of modules. Regions are in
 * gdi_clip.cpp, fonts in text.cpp. */
#include <algorithm>
#include <map>
#include <vector>

#include "gdi_internal.h"
#include "window_internal.h"

/* ---- Objects ------------------------------------------------------------------------- */

HPEN CreatePen(int style, int width, COLORREF color) {
  // A style outside these four is taken as solid, so an odd style still gives a pen;
  // CreateHatchBrush, by contrast, refuses a hatch it does not know.
  if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) style = PS_SOLID;
  return static_cast<HPEN>(make_pen(style, width, color, false));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  // The width of a LOGPEN is a POINT of which only x counts; y is ignored.
  return pen ? CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return static_cast<HBRUSH>(make_brush(BS_SOLID, color, 0, false));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  // hatch_on has a case for each value in this range and answers false for others, so a brush
  // outside it would show no lines.
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  return static_cast<HBRUSH>(make_brush(BS_HATCHED, color, hatch, false));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  GdiObj* b = obj_of(bitmap);
  if (!b || b->type != OBJ_BITMAP) return nullptr;
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_BRUSH;
  o->brushStyle = BS_PATTERN;
  // The brush gets its own 8 x 8 copy, so later drawing into the bitmap does not reach it. A
  // larger bitmap gives its top left 8 x 8 pixels; a smaller one leaves the rest white.
  o->pattern = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 8, 8);
  cairo_t* cr = cairo_create(o->pattern);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, b->surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  return static_cast<HBRUSH>(gdi_add_object(std::move(o)));
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_NULL: return static_cast<HBRUSH>(make_brush(BS_NULL, 0, 0, false));
    case BS_HATCHED: return CreateHatchBrush(int(brush->lbHatch), brush->lbColor);
    // For this style lbHatch carries a bitmap handle, not a hatch number.
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
  }
  return nullptr;
}

/* A white bitmap of the given size (at least 1 x 1). */
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width < 0 || height < 0) return nullptr;
  cairo_surface_t* surface = new_surface(width, height);
  if (!surface) return nullptr;             /* too large, or out of memory */
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_BITMAP;
  o->surface = surface;
  return static_cast<HBITMAP>(gdi_add_object(std::move(o)));
}

/* 1 bit per pixel (rows padded to 16 bits, 1 white) or 24/32 bits (blue, green, red). */
HBITMAP CreateBitmap(int width, int height, UINT, UINT bits, const void* data) {
  HBITMAP h = CreateCompatibleBitmap(nullptr, width, height);
  // Without data the new bitmap stays white; a failed creation passes its null on.
  if (!h || !data) return h;
  cairo_surface_t* s = obj_of(h)->surface;
  // Cairo must finish pending drawing before the pixels are written directly, and be told
  // afterwards through mark_dirty.
  cairo_surface_flush(s);
  unsigned char* px = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  auto* in = static_cast<const unsigned char*>(data);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      // With data of a depth other than 1, 24 or 32, v stays 0 and the pixels come out black.
      uint32_t v = 0;
      if (bits == 1) {
        // A width of 20 gives 35 / 16 = 2 words, so 4 bytes a row.
        int rowBytes = ((width + 15) / 16) * 2;
        // The leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5.
        v = (in[y * rowBytes + x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
      } else if (bits == 24 || bits == 32) {
        int bpp = int(bits) / 8;
        // Five pixels of 24 bits take 15 bytes, padded to 16.
        int rowBytes = ((width * bpp + 3) / 4) * 4;
        const unsigned char* p = in + y * rowBytes + x * bpp;
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      }
      reinterpret_cast<uint32_t*>(px + ptrdiff_t(y) * stride)[x] = v;
    }
  cairo_surface_mark_dirty(s);
  return h;
}

DWORD GetObjectType(HGDIOBJ object) {
  if (GdiObj* o = obj_of(object)) return o->type;
  // Objects are tried first; window, screen and printer contexts all answer OBJ_DC.
  if (Dc* d = dc_of(static_cast<HDC>(object))) return d->kind == DC_MEMORY ? OBJ_MEMDC : OBJ_DC;
  return 0;
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
  GdiObj* o = obj_of(object);
  if (!o) return 0;
  switch (o->type) {
    case OBJ_FONT:
      // The size is answered even when nothing is copied, so a null out can be used to ask for it.
      if (out && size >= int(sizeof(LOGFONTW))) *static_cast<LOGFONTW*>(out) = o->font;
      return int(sizeof(LOGFONTW));
    case OBJ_PEN:
      if (out && size >= int(sizeof(LOGPEN)))
        *static_cast<LOGPEN*>(out) = LOGPEN{UINT(o->penStyle), {o->penWidth, 0}, o->color};
      return int(sizeof(LOGPEN));
    case OBJ_BRUSH:
      if (out && size >= int(sizeof(LOGBRUSH)))
        *static_cast<LOGBRUSH*>(out) = LOGBRUSH{UINT(o->brushStyle), o->color, o->hatch};
      return int(sizeof(LOGBRUSH));
    case OBJ_BITMAP:
      if (out && size >= int(sizeof(BITMAP))) {
        // The description is of the surface as kept, whatever depth it was made from: a 1-bit
        // bitmap 20 wide reports 32 bits and 80 bytes a row, with no pointer to its pixels.
        int w = cairo_image_surface_get_width(o->surface);
        int h = cairo_image_surface_get_height(o->surface);
        *static_cast<BITMAP*>(out) = BITMAP{0, w, h, w * 4, 1, 32, nullptr};
      }
      return int(sizeof(BITMAP));
  }
  return 0;
}

/* Pens, brushes, fonts and (in memory DCs) bitmaps answer the object they replace; a region
 * is selected as the clip (a copy) and answers the region kind. A bitmap selected in another
 * device context cannot be selected. */
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  Dc* d = dc_of(dc);
  GdiObj* o = obj_of(object);
  if (!d || !o) return nullptr;
  HGDIOBJ* slot = nullptr;
  switch (o->type) {
    case OBJ_PEN: slot = &d->st.pen; break;
    case OBJ_BRUSH: slot = &d->st.brush; break;
    case OBJ_FONT: slot = &d->st.font; break;
    // A region has no slot and is not counted as selected; the int result of SelectClipRgn is
    // returned in the handle.
    case OBJ_REGION: return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipRgn(dc, static_cast<HRGN>(object))));
    case OBJ_BITMAP:
      if (d->kind != DC_MEMORY) return nullptr;
      // Selecting the bitmap this context already holds is allowed, and stock bitmaps may be
      // shared between contexts.
      if (object != d->st.bitmap && o->selected > 0 && !o->stock) return nullptr;
      slot = &d->st.bitmap;
      // The context holds its own reference to the surface. Dropping it first works even when the
      // same bitmap is selected again, as the object keeps a reference too.
      cairo_surface_destroy(d->surface);
      d->surface = cairo_surface_reference(o->surface);
      d->width = cairo_image_surface_get_width(o->surface);
      d->height = cairo_image_surface_get_height(o->surface);
      // The kept cairo context still draws on the former surface; marking it stale makes the next
      // drawing call set up a new one.
      dc_changed(d);
      break;
    default: return nullptr;
  }
  HGDIOBJ old = *slot;
  // These counts are what the bitmap check above reads, so each change of a slot must move both;
  // reselecting the same object leaves its count as it was.
  hold(old, -1);
  hold(object, 1);
  *slot = object;
  return old;
}

HGDIOBJ GetCurrentObject(HDC dc, UINT type) {
  Dc* d = dc_of(dc);
  if (!d) return nullptr;
  switch (type) {
    case OBJ_PEN: return d->st.pen;
    case OBJ_BRUSH: return d->st.brush;
    case OBJ_FONT: return d->st.font;
    case OBJ_BITMAP: return d->st.bitmap;
  }
  return nullptr;
}

/* ---- Bitmap resources -------------------------------------------------------------------- */

struct BitmapResource {
  int width, height;
  UINT bits;
  std::vector<unsigned char> data;
};

static std::map<std::pair<HINSTANCE, UINT>, BitmapResource>& bitmap_resources() {
  // Made on first use and never freed, so it does not depend on the order in which static objects
  // are set up or destroyed.
  static auto* m = new std::map<std::pair<HINSTANCE, UINT>, BitmapResource>;
  return *m;
}

/* Rows as CreateBitmap reads them: 1 bit padded to 16 bits, 24 and 32 bits padded to 32. */
static size_t bitmap_bytes(int width, int height, UINT bits) {
  // This must agree with the row sizes in CreateBitmap, or loading would read past the stored
  // data. A 1-bit bitmap of 20 x 10 takes 4 * 10 = 40 bytes.
  size_t row = bits == 1 ? size_t((width + 15) / 16) * 2 : size_t((width * int(bits / 8) + 3) / 4) * 4;
  return row * size_t(height);
}

void qx_module_add_bitmap(HINSTANCE module, UINT id, int width, int height, UINT bits, const void* data) {
  if (!module || !data || width <= 0 || height <= 0 || (bits != 1 && bits != 24 && bits != 32)) return;
  auto* p = static_cast<const unsigned char*>(data);
  // The bytes are copied, so the caller's buffer need not last, but it must hold the full padded
  // rows. Adding the same module and id again replaces the earlier bitmap.
  bitmap_resources()[{module, id}] = BitmapResource{width, height, bits, {p, p + bitmap_bytes(width, height, bits)}};
}

HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR id) {
  // Resources are kept by number only; a value of 0x10000 or more is a pointer to a name.
  if (uintptr_t(id) >= 0x10000) return nullptr;
  auto it = bitmap_resources().find({module, UINT(uintptr_t(id))});
  if (it == bitmap_resources().end()) return nullptr;
  const BitmapResource& b = it->second;
  // Each call makes a new bitmap, so drawing into one leaves the resource unchanged.
  return CreateBitmap(b.width, b.height, 1, b.bits, b.data.data());
}
