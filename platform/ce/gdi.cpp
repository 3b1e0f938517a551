/* gdi.cpp - GDI on cairo image surfaces: the handle table of device contexts and objects
 * (with the live counter that finds leaks), the screen, window and memory device contexts,
 * pens, brushes, bitmaps, regions and clipping, shapes drawn by the platform's pixel rules,
 * raster operations, the recorded call lists and PNG output. Fonts and text: text.cpp. */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>

#include "gdi_internal.h"
#include "window_internal.h"

/* ---- Handle table -------------------------------------------------------------------- */

struct Gdi {
  std::unordered_map<uintptr_t, std::unique_ptr<GdiObj>> objects;
  std::unordered_map<uintptr_t, std::unique_ptr<Dc>> dcs;
  uintptr_t next = 0x100000;          /* handles are never reused */
  HGDIOBJ stock[20] = {};             /* by stock index, made on first use */
  HGDIOBJ defaultBitmap = nullptr;    /* the 1 x 1 bitmap of a fresh memory DC */
  cairo_surface_t* screen = nullptr;  /* pixels of the screen device context */
  int liveObjects = 0;                /* objects not stock and not deleted */
};

static Gdi& gdi() {
  static Gdi* g = new Gdi; /* never destroyed: late releases stay safe */
  return *g;
}

static uintptr_t next_handle() {
  uintptr_t h = gdi().next;
  gdi().next += 4;
  return h;
}

Dc* dc_of(HDC h) {
  auto& t = gdi().dcs;
  auto it = t.find(uintptr_t(h));
  return it == t.end() ? nullptr : it->second.get();
}

GdiObj* obj_of(HGDIOBJ h) {
  auto& t = gdi().objects;
  auto it = t.find(uintptr_t(h));
  return it == t.end() ? nullptr : it->second.get();
}

HGDIOBJ gdi_add_object(std::unique_ptr<GdiObj> o) {
  uintptr_t h = next_handle();
  if (!o->stock) gdi().liveObjects++;
  gdi().objects[h] = std::move(o);
  return reinterpret_cast<HGDIOBJ>(h);
}

int qx_live_gdi_count(void) {
  return gdi().liveObjects;
}

int qx_live_dc_count(void) {
  return int(gdi().dcs.size());
}

std::u16string ascii16(const char* s) {
  std::u16string out;
  for (; *s; s++) out += char16_t(static_cast<unsigned char>(*s));
  return out;
}

static const size_t maxCalls = 65536; /* lines a device context keeps; the oldest half goes */

void dc_record(Dc* dc, const std::u16string& line) {
  if (dc->calls.size() >= maxCalls) dc->calls.erase(dc->calls.begin(), dc->calls.begin() + maxCalls / 2);
  dc->calls.push_back(line);
}

/* Records name(args) with args printed by format. */
static void record(Dc* dc, const char* format, ...) __attribute__((format(printf, 2, 3)));
static void record(Dc* dc, const char* format, ...) {
  char buf[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  dc_record(dc, ascii16(buf));
}

/* ---- Stock objects ------------------------------------------------------------------- */

static HGDIOBJ make_brush(int style, COLORREF color, int hatch, bool stock) {
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_BRUSH;
  o->brushStyle = style;
  o->color = color;
  o->hatch = hatch;
  o->stock = stock;
  return gdi_add_object(std::move(o));
}

static HGDIOBJ make_pen(int style, int width, COLORREF color, bool stock) {
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_PEN;
  o->penStyle = style;
  o->penWidth = std::max(width, 1);
  o->color = color;
  o->stock = stock;
  return gdi_add_object(std::move(o));
}

/* The system font: 8 points (11 pixels of character height at 96 dpi) of the sans-serif
 * face; the same for SYSTEM_FONT and DEFAULT_GUI_FONT. */
static HGDIOBJ make_system_font() {
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_FONT;
  o->stock = true;
  o->font.lfHeight = -11;
  o->font.lfWeight = FW_NORMAL;
  lstrcpyW(o->font.lfFaceName, u"Tahoma");
  return gdi_add_object(std::move(o));
}

HGDIOBJ GetStockObject(int index) {
  Gdi& g = gdi();
  if (index < 0 || index >= 20) return nullptr;
  if (g.stock[index]) return g.stock[index];
  HGDIOBJ h = nullptr;
  switch (index) {
    case WHITE_BRUSH: h = make_brush(BS_SOLID, RGB(255, 255, 255), 0, true); break;
    case LTGRAY_BRUSH: h = make_brush(BS_SOLID, RGB(192, 192, 192), 0, true); break;
    case GRAY_BRUSH: h = make_brush(BS_SOLID, RGB(128, 128, 128), 0, true); break;
    case DKGRAY_BRUSH: h = make_brush(BS_SOLID, RGB(64, 64, 64), 0, true); break;
    case BLACK_BRUSH: h = make_brush(BS_SOLID, RGB(0, 0, 0), 0, true); break;
    case NULL_BRUSH: h = make_brush(BS_NULL, 0, 0, true); break;
    case WHITE_PEN: h = make_pen(PS_SOLID, 1, RGB(255, 255, 255), true); break;
    case BLACK_PEN: h = make_pen(PS_SOLID, 1, RGB(0, 0, 0), true); break;
    case NULL_PEN: h = make_pen(PS_NULL, 1, 0, true); break;
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT: h = make_system_font(); break;
    default: return nullptr;
  }
  g.stock[index] = h;
  return h;
}

HFONT default_font(void) {
  return static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
}

static HGDIOBJ default_bitmap() {
  Gdi& g = gdi();
  if (!g.defaultBitmap) {
    auto o = std::make_unique<GdiObj>();
    o->type = OBJ_BITMAP;
    o->stock = true;
    o->surface = new_surface(1, 1);
    g.defaultBitmap = gdi_add_object(std::move(o));
  }
  return g.defaultBitmap;
}

/* ---- Device contexts ----------------------------------------------------------------- */

static void hold(HGDIOBJ h, int delta) {
  if (GdiObj* o = obj_of(h)) o->selected += delta;
}

static HDC new_dc(DcKind kind, HWND window, cairo_surface_t* surface, int width, int height) {
  auto dc = std::make_unique<Dc>();
  dc->kind = kind;
  dc->window = window;
  dc->surface = cairo_surface_reference(surface);
  dc->width = width;
  dc->height = height;
  dc->st.pen = GetStockObject(BLACK_PEN);
  dc->st.brush = GetStockObject(WHITE_BRUSH);
  dc->st.font = default_font();
  dc->st.bitmap = kind == DC_MEMORY ? default_bitmap() : nullptr;
  dc->st.text = RGB(0, 0, 0);
  dc->st.bk = RGB(255, 255, 255);
  dc->st.bkMode = OPAQUE;
  hold(dc->st.pen, 1);
  hold(dc->st.brush, 1);
  hold(dc->st.font, 1);
  hold(dc->st.bitmap, 1);
  uintptr_t h = next_handle();
  gdi().dcs[h] = std::move(dc);
  return reinterpret_cast<HDC>(h);
}

static void free_dc(HDC h) {
  Dc* dc = dc_of(h);
  if (!dc) return;
  hold(dc->st.pen, -1);
  hold(dc->st.brush, -1);
  hold(dc->st.font, -1);
  hold(dc->st.bitmap, -1);
  for (DcState& s : dc->saved) {
    hold(s.pen, -1);
    hold(s.brush, -1);
    hold(s.font, -1);
    hold(s.bitmap, -1);
  }
  if (dc->kind == DC_WINDOW) wm_keep_calls(dc->window, dc->calls);
  cairo_surface_destroy(dc->surface);
  gdi().dcs.erase(uintptr_t(h));
}

/* The screen: 240 x 320 pixels that nothing shows; drawing on it is kept and recorded. */
static cairo_surface_t* screen_surface() {
  Gdi& g = gdi();
  if (!g.screen) g.screen = new_surface(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  return g.screen;
}

HDC gdi_window_dc(HWND window, const Region* clip) {
  int w = 0, h = 0;
  cairo_surface_t* s = wm_client_surface(window, &w, &h);
  if (!s) return nullptr;
  HDC dc = new_dc(DC_WINDOW, window, s, w, h);
  if (clip) {
    Dc* d = dc_of(dc);
    d->system = *clip;
    d->systemClip = true;
    d->fromPaint = true;
  }
  return dc;
}

void gdi_release_window_dc(HDC dc) {
  free_dc(dc);
}

/* A new device context each call: the screen's for NULL, else the window's client area;
 * NULL for a window that does not exist. Each must be released. */
HDC GetDC(HWND window) {
  if (!window) {
    cairo_surface_t* s = screen_surface();
    return new_dc(DC_SCREEN, nullptr, s, cairo_image_surface_get_width(s),
                  cairo_image_surface_get_height(s));
  }
  return gdi_window_dc(window, nullptr);
}

/* Answers 1, or 0 when dc is not live, was not got by GetDC, or was got for another window. */
int ReleaseDC(HWND window, HDC dc) {
  Dc* d = dc_of(dc);
  if (!d || d->fromPaint || (d->kind != DC_SCREEN && d->kind != DC_WINDOW) || d->window != window)
    return 0;
  free_dc(dc);
  return 1;
}

/* Before StartDocW a printer draws on nothing; its drawing area is its printable area. */
HDC gdi_printer_dc(const PrinterSetup& p) {
  cairo_surface_t* none = new_surface(1, 1);
  HDC dc = new_dc(DC_PRINTER, nullptr, none, printer_caps(p, HORZRES), printer_caps(p, VERTRES));
  cairo_surface_destroy(none);
  dc_of(dc)->printer = p;
  return dc;
}

HDC CreateCompatibleDC(HDC) {
  HGDIOBJ bmp = default_bitmap();
  return new_dc(DC_MEMORY, nullptr, obj_of(bmp)->surface, 1, 1);
}

/* Memory and printer device contexts only; the selected objects stay alive. A printer's
 * open document is finished as by EndDoc. */
BOOL DeleteDC(HDC dc) {
  Dc* d = dc_of(dc);
  if (!d || (d->kind != DC_MEMORY && d->kind != DC_PRINTER)) return FALSE;
  if (d->kind == DC_PRINTER && d->printer.open) EndDoc(dc);
  free_dc(dc);
  return TRUE;
}

/* ---- Objects ------------------------------------------------------------------------- */

HPEN CreatePen(int style, int width, COLORREF color) {
  if (style != PS_SOLID && style != PS_DASH && style != PS_DOT && style != PS_NULL) style = PS_SOLID;
  return static_cast<HPEN>(make_pen(style, width, color, false));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  return pen ? CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  return static_cast<HBRUSH>(make_brush(BS_SOLID, color, 0, false));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
  return static_cast<HBRUSH>(make_brush(BS_HATCHED, color, hatch, false));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  GdiObj* b = obj_of(bitmap);
  if (!b || b->type != OBJ_BITMAP) return nullptr;
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_BRUSH;
  o->brushStyle = BS_PATTERN;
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
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
  }
  return nullptr;
}

/* A white bitmap of the given size (at least 1 x 1). */
HBITMAP CreateCompatibleBitmap(HDC, int width, int height) {
  if (width < 0 || height < 0 || width > 16384 || height > 16384) return nullptr;
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_BITMAP;
  o->surface = new_surface(width, height);
  return static_cast<HBITMAP>(gdi_add_object(std::move(o)));
}

/* 1 bit per pixel (rows padded to 16 bits, 1 white) or 24/32 bits (blue, green, red). */
HBITMAP CreateBitmap(int width, int height, UINT, UINT bits, const void* data) {
  HBITMAP h = CreateCompatibleBitmap(nullptr, width, height);
  if (!h || !data) return h;
  cairo_surface_t* s = obj_of(h)->surface;
  cairo_surface_flush(s);
  unsigned char* px = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  auto* in = static_cast<const unsigned char*>(data);
  for (int y = 0; y < height; y++)
    for (int x = 0; x < width; x++) {
      uint32_t v = 0;
      if (bits == 1) {
        int rowBytes = ((width + 15) / 16) * 2;
        v = (in[y * rowBytes + x / 8] >> (7 - x % 8)) & 1 ? 0xFFFFFF : 0;
      } else if (bits == 24 || bits == 32) {
        int bpp = int(bits) / 8;
        int rowBytes = ((width * bpp + 3) / 4) * 4;
        const unsigned char* p = in + y * rowBytes + x * bpp;
        v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
      }
      reinterpret_cast<uint32_t*>(px + y * stride)[x] = v;
    }
  cairo_surface_mark_dirty(s);
  return h;
}

/* FALSE for stock objects, objects still selected in a device context, and non-objects. */
BOOL DeleteObject(HGDIOBJ object) {
  GdiObj* o = obj_of(object);
  if (!o || o->stock || o->selected > 0) return FALSE;
  if (o->pattern) cairo_surface_destroy(o->pattern);
  if (o->surface) cairo_surface_destroy(o->surface);
  if (o->type == OBJ_FONT) font_release(o);
  gdi().objects.erase(uintptr_t(object));
  gdi().liveObjects--;
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ object) {
  if (GdiObj* o = obj_of(object)) return o->type;
  if (Dc* d = dc_of(static_cast<HDC>(object))) return d->kind == DC_MEMORY ? OBJ_MEMDC : OBJ_DC;
  return 0;
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
  GdiObj* o = obj_of(object);
  if (!o) return 0;
  switch (o->type) {
    case OBJ_FONT:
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
    case OBJ_REGION: return reinterpret_cast<HGDIOBJ>(intptr_t(SelectClipRgn(dc, static_cast<HRGN>(object))));
    case OBJ_BITMAP:
      if (d->kind != DC_MEMORY) return nullptr;
      if (object != d->st.bitmap && o->selected > 0 && !o->stock) return nullptr;
      slot = &d->st.bitmap;
      cairo_surface_destroy(d->surface);
      d->surface = cairo_surface_reference(o->surface);
      d->width = cairo_image_surface_get_width(o->surface);
      d->height = cairo_image_surface_get_height(o->surface);
      break;
    default: return nullptr;
  }
  HGDIOBJ old = *slot;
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

/* Saves the selected objects, colours, modes, origin, position and clip; answers the level. */
int SaveDC(HDC dc) {
  Dc* d = dc_of(dc);
  if (!d) return 0;
  d->saved.push_back(d->st);
  hold(d->st.pen, 1);
  hold(d->st.brush, 1);
  hold(d->st.font, 1);
  hold(d->st.bitmap, 1);
  return int(d->saved.size());
}

BOOL RestoreDC(HDC dc, int level) {
  Dc* d = dc_of(dc);
  if (!d || d->saved.empty()) return FALSE;
  if (level < 0) level = int(d->saved.size()) + 1 + level;
  if (level < 1 || level > int(d->saved.size())) return FALSE;
  while (int(d->saved.size()) > level) {
    DcState& s = d->saved.back();
    hold(s.pen, -1), hold(s.brush, -1), hold(s.font, -1), hold(s.bitmap, -1);
    d->saved.pop_back();
  }
  DcState s = d->saved.back();
  d->saved.pop_back();
  hold(d->st.pen, -1), hold(d->st.brush, -1), hold(d->st.font, -1), hold(d->st.bitmap, -1);
  HGDIOBJ bitmap = d->st.bitmap;
  d->st = s; /* the saved holds pass to the current state */
  if (d->kind == DC_MEMORY && bitmap != s.bitmap) {
    GdiObj* b = obj_of(s.bitmap);
    cairo_surface_destroy(d->surface);
    d->surface = cairo_surface_reference(b->surface);
    d->width = cairo_image_surface_get_width(b->surface);
    d->height = cairo_image_surface_get_height(b->surface);
  }
  return TRUE;
}

/* ---- Attributes ---------------------------------------------------------------------- */

COLORREF SetTextColor(HDC dc, COLORREF color) {
  Dc* d = dc_of(dc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->st.text;
  d->st.text = color;
  return old;
}

COLORREF GetTextColor(HDC dc) {
  Dc* d = dc_of(dc);
  return d ? d->st.text : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  Dc* d = dc_of(dc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->st.bk;
  d->st.bk = color;
  return old;
}

COLORREF GetBkColor(HDC dc) {
  Dc* d = dc_of(dc);
  return d ? d->st.bk : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
  Dc* d = dc_of(dc);
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = d->st.bkMode;
  d->st.bkMode = mode;
  return old;
}

int GetBkMode(HDC dc) {
  Dc* d = dc_of(dc);
  return d ? d->st.bkMode : 0;
}

BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old) {
  Dc* d = dc_of(dc);
  if (!d) return FALSE;
  if (old) *old = d->st.org;
  d->st.org = POINT{x, y};
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* out) {
  Dc* d = dc_of(dc);
  if (!d || !out) return FALSE;
  *out = d->st.org;
  return TRUE;
}

/* ---- Regions ------------------------------------------------------------------------- */

static GdiObj* region_of(HRGN h) {
  GdiObj* o = obj_of(h);
  return o && o->type == OBJ_REGION ? o : nullptr;
}

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_REGION;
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
  Region part = r->rgn;
  region_intersect_rect(part, *rect);
  return !part.rects.empty();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  GdiObj *ra = region_of(a), *rb = region_of(b);
  if (!ra || !rb) return FALSE;
  Region x;
  region_combine(x, ra->rgn, rb->rgn, RGN_XOR);
  return x.rects.empty();
}

/* The clip is kept in device coordinates, as a copy of the region; NULL removes it. */
int SelectClipRgn(HDC dc, HRGN region) {
  Dc* d = dc_of(dc);
  if (!d) return ERROR;
  if (!region) {
    d->st.clipped = false;
    d->st.clip.rects.clear();
    return SIMPLEREGION;
  }
  GdiObj* r = region_of(region);
  if (!r) return ERROR;
  d->st.clipped = true;
  d->st.clip = r->rgn;
  record(d, "SelectClipRgn(%d,%d,%d,%d)", int(region_box(r->rgn).left), int(region_box(r->rgn).top),
         int(region_box(r->rgn).right), int(region_box(r->rgn).bottom));
  return region_kind(d->st.clip);
}

/* What can be drawn on, in device coordinates: surface, system clip and clip together. */
static Region drawable(Dc* d) {
  Region r;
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
  if (!r.rects.empty()) OffsetRect(out, -d->st.org.x, -d->st.org.y);
  return region_kind(r);
}

static RECT to_device(Dc* d, int l, int t, int r, int b) {
  return RECT{l + d->st.org.x, t + d->st.org.y, r + d->st.org.x, b + d->st.org.y};
}

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  Dc* d = dc_of(dc);
  if (!d) return ERROR;
  if (!d->st.clipped) region_set(d->st.clip, RECT{0, 0, d->width, d->height});
  d->st.clipped = true;
  region_intersect_rect(d->st.clip, to_device(d, left, top, right, bottom));
  record(d, "IntersectClipRect(%d,%d,%d,%d)", left, top, right, bottom);
  return region_kind(d->st.clip);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  Dc* d = dc_of(dc);
  if (!d) return ERROR;
  if (!d->st.clipped) region_set(d->st.clip, RECT{0, 0, d->width, d->height});
  d->st.clipped = true;
  region_subtract(d->st.clip, to_device(d, left, top, right, bottom));
  record(d, "ExcludeClipRect(%d,%d,%d,%d)", left, top, right, bottom);
  return region_kind(d->st.clip);
}

/* ---- Drawing with cairo -------------------------------------------------------------- */

static cairo_user_data_key_t monoKey; /* set on contexts of two-colour printers */

/* Two-colour printers draw white as white and every other colour black. */
void set_color(cairo_t* cr, COLORREF c) {
  if (cairo_get_user_data(cr, &monoKey) && (c & 0xFFFFFF) != 0xFFFFFF) c = 0;
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

cairo_t* dc_cairo(Dc* d) {
  Region r = drawable(d);
  if (r.rects.empty()) return nullptr;
  cairo_t* cr = cairo_create(d->surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  if (d->kind == DC_PRINTER) { /* device pixels of the printable area to points of the page */
    double off = printer_caps(d->printer, PHYSICALOFFSETX);
    cairo_scale(cr, 72.0 / d->printer.dpi, 72.0 / d->printer.dpi);
    cairo_translate(cr, off, off);
    if (d->printer.mono) cairo_set_user_data(cr, &monoKey, d, nullptr);
  }
  for (const RECT& c : r.rects)
    cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
  cairo_clip(cr);
  cairo_translate(cr, d->st.org.x, d->st.org.y);
  return cr;
}

/* Whether pixel (x, y) of the 8 x 8 cell is a line of the hatch. */
static bool hatch_on(int hatch, int x, int y) {
  x &= 7;
  y &= 7;
  switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x == 7 - y;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x == 7 - y;
  }
  return false;
}

/* 8 x 8 hatch pattern: the hatch pixels in the brush colour, the rest transparent. */
static cairo_surface_t* hatch_surface(int hatch, COLORREF color) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
  cairo_surface_flush(s);
  unsigned char* px = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  uint32_t ink = 0xFF000000u | uint32_t(GetRValue(color)) << 16 | uint32_t(GetGValue(color)) << 8 |
                 GetBValue(color);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) reinterpret_cast<uint32_t*>(px + y * stride)[x] = hatch_on(hatch, x, y) ? ink : 0;
  cairo_surface_mark_dirty(s);
  return s;
}

/* A system colour index + 1 in place of a brush stands for that colour's brush. */
static GdiObj* brush_of(HBRUSH h) {
  uintptr_t v = uintptr_t(h) & ~uintptr_t(SYS_COLOR_INDEX_FLAG);
  if (v >= 1 && v <= 31 && (v == uintptr_t(h) || (uintptr_t(h) & SYS_COLOR_INDEX_FLAG)))
    h = GetSysColorBrush(int(v) - 1);
  GdiObj* o = obj_of(h);
  return o && o->type == OBJ_BRUSH ? o : nullptr;
}

/* Fills the current path with the brush; patterns are aligned to device pixel (0,0). */
static void fill_path(cairo_t* cr, Dc* d, GdiObj* brush) {
  if (!brush || brush->brushStyle == BS_NULL) {
    cairo_new_path(cr);
    return;
  }
  if (brush->brushStyle == BS_SOLID) {
    set_color(cr, brush->color);
    cairo_fill(cr);
    return;
  }
  if (brush->brushStyle == BS_HATCHED && d->st.bkMode == OPAQUE) {
    set_color(cr, d->st.bk);
    cairo_fill_preserve(cr);
  }
  cairo_surface_t* s =
      brush->brushStyle == BS_HATCHED ? hatch_surface(brush->hatch, brush->color) : cairo_surface_reference(brush->pattern);
  cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
  cairo_pattern_set_extend(p, CAIRO_EXTEND_REPEAT);
  cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, d->st.org.x, d->st.org.y);
  cairo_pattern_set_matrix(p, &m);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
  cairo_surface_destroy(s);
}

static void fill_rect(cairo_t* cr, Dc* d, GdiObj* brush, int l, int t, int r, int b) {
  if (r <= l || b <= t) return;
  cairo_rectangle(cr, l, t, r - l, b - t);
  fill_path(cr, d, brush);
}

static GdiObj* pen_of(Dc* d) {
  GdiObj* p = obj_of(d->st.pen);
  return p && p->penStyle != PS_NULL ? p : nullptr;
}

/* Pixels of a thin line from (x0,y0) towards (x1,y1), the end point left out, added to the
 * path; dash patterns run on across calls through *phase. */
static void plot_line(cairo_t* cr, int style, int x0, int y0, int x1, int y1, int* phase) {
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  static const int dashOn = 18, dashAll = 24, dotOn = 3, dotAll = 6; /* pixels */
  while (x0 != x1 || y0 != y1) {
    bool on = true;
    if (style == PS_DASH) on = (*phase % dashAll) < dashOn;
    if (style == PS_DOT) on = (*phase % dotAll) < dotOn;
    (*phase)++;
    if (on) cairo_rectangle(cr, x0, y0, 1, 1);
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

/* Strokes the polyline pts with the pen: thin pens pixel by pixel (the last point left out),
 * wide pens with round ends along the pixel centres. */
static void stroke_points(cairo_t* cr, GdiObj* pen, const POINT* pts, int count, bool closed) {
  if (!pen || count < 2) return;
  if (pen->penWidth <= 1) {
    int phase = 0;
    for (int i = 0; i + 1 < count; i++) plot_line(cr, pen->penStyle, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y, &phase);
    if (closed) plot_line(cr, pen->penStyle, pts[count - 1].x, pts[count - 1].y, pts[0].x, pts[0].y, &phase);
    set_color(cr, pen->color);
    cairo_fill(cr);
    return;
  }
  cairo_move_to(cr, pts[0].x + 0.5, pts[0].y + 0.5);
  for (int i = 1; i < count; i++) cairo_line_to(cr, pts[i].x + 0.5, pts[i].y + 0.5);
  if (closed) cairo_close_path(cr);
  cairo_set_line_width(cr, pen->penWidth);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  set_color(cr, pen->color);
  cairo_stroke(cr);
}

BOOL MoveToEx(HDC dc, int x, int y, POINT* old) {
  Dc* d = dc_of(dc);
  if (!d) return FALSE;
  if (old) *old = d->st.pos;
  d->st.pos = POINT{x, y};
  return TRUE;
}

BOOL LineTo(HDC dc, int x, int y) {
  Dc* d = dc_of(dc);
  if (!d) return FALSE;
  record(d, "LineTo(%d,%d,%d,%d)", int(d->st.pos.x), int(d->st.pos.y), x, y);
  POINT pts[2] = {d->st.pos, POINT{x, y}};
  d->st.pos = pts[1];
  if (cairo_t* cr = dc_cairo(d)) {
    stroke_points(cr, pen_of(d), pts, 2, false);
    cairo_destroy(cr);
  }
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* pts, int count) {
  Dc* d = dc_of(dc);
  if (!d || !pts || count < 2) return FALSE;
  record(d, "Polyline(%d,%d,%d,%d,n=%d)", int(pts[0].x), int(pts[0].y), int(pts[count - 1].x),
         int(pts[count - 1].y), count);
  if (cairo_t* cr = dc_cairo(d)) {
    stroke_points(cr, pen_of(d), pts, count, false);
    cairo_destroy(cr);
  }
  return TRUE;
}

/* The brush fills the inside; the pen draws the outline on the rectangle's own outer pixels.
 * With the null pen the fill covers one pixel less to the right and at the bottom. */
BOOL Rectangle(HDC dc, int l, int t, int r, int b) {
  Dc* d = dc_of(dc);
  if (!d) return FALSE;
  record(d, "Rectangle(%d,%d,%d,%d)", l, t, r, b);
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  cairo_t* cr = dc_cairo(d);
  if (!cr) return TRUE;
  GdiObj* pen = pen_of(d);
  GdiObj* brush = obj_of(d->st.brush);
  if (!pen) {
    fill_rect(cr, d, brush, l, t, r - 1, b - 1);
  } else {
    fill_rect(cr, d, brush, l + 1, t + 1, r - 1, b - 1);
    POINT pts[4] = {{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}};
    if (pen->penWidth <= 1 && (r - l == 1 || b - t == 1)) {
      cairo_rectangle(cr, l, t, r - l, b - t);
      set_color(cr, pen->color);
      cairo_fill(cr);
    } else {
      stroke_points(cr, pen, pts, 4, true);
    }
  }
  cairo_destroy(cr);
  return TRUE;
}

/* An ellipse path inside (l,t,r,b) through the centres of its outer pixels. */
static void ellipse_path(cairo_t* cr, double cx, double cy, double rx, double ry) {
  if (rx <= 0 || ry <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, cx, cy);
  cairo_scale(cr, rx, ry);
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_restore(cr);
}

static void outline(cairo_t* cr, GdiObj* pen) {
  if (!pen) {
    cairo_new_path(cr);
    return;
  }
  cairo_set_line_width(cr, pen->penWidth);
  if (pen->penStyle == PS_DASH) {
    const double dash[] = {18, 6};
    cairo_set_dash(cr, dash, 2, 0);
  } else if (pen->penStyle == PS_DOT) {
    const double dot[] = {3, 3};
    cairo_set_dash(cr, dot, 2, 0);
  }
  set_color(cr, pen->color);
  cairo_stroke(cr);
}

BOOL Ellipse(HDC dc, int l, int t, int r, int b) {
  Dc* d = dc_of(dc);
  if (!d) return FALSE;
  record(d, "Ellipse(%d,%d,%d,%d)", l, t, r, b);
  cairo_t* cr = dc_cairo(d);
  if (!cr) return TRUE;
  double cx = (l + r) / 2.0, cy = (t + b) / 2.0, rx = (r - l - 1) / 2.0, ry = (b - t - 1) / 2.0;
  ellipse_path(cr, cx, cy, rx, ry);
  fill_path(cr, d, obj_of(d->st.brush));
  ellipse_path(cr, cx, cy, rx, ry);
  outline(cr, pen_of(d));
  cairo_destroy(cr);
  return TRUE;
}

static void round_rect_path(cairo_t* cr, double l, double t, double r, double b, double rx, double ry) {
  rx = std::min(rx, (r - l) / 2);
  ry = std::min(ry, (b - t) / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, l, t, r - l, b - t);
    return;
  }
  struct Corner {
    double x, y, from;
  } corners[] = {{r - rx, t + ry, -M_PI / 2}, {r - rx, b - ry, 0}, {l + rx, b - ry, M_PI / 2}, {l + rx, t + ry, M_PI}};
  cairo_new_sub_path(cr);
  for (const Corner& c : corners) {
    cairo_save(cr);
    cairo_translate(cr, c.x, c.y);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, c.from, c.from + M_PI / 2);
    cairo_restore(cr);
  }
  cairo_close_path(cr);
}

BOOL RoundRect(HDC dc, int l, int t, int r, int b, int w, int h) {
  Dc* d = dc_of(dc);
  if (!d) return FALSE;
  record(d, "RoundRect(%d,%d,%d,%d,%d,%d)", l, t, r, b, w, h);
  cairo_t* cr = dc_cairo(d);
  if (!cr) return TRUE;
  double L = l + 0.5, T = t + 0.5, R = r - 0.5, B = b - 0.5;
  round_rect_path(cr, L, T, R, B, w / 2.0, h / 2.0);
  fill_path(cr, d, obj_of(d->st.brush));
  round_rect_path(cr, L, T, R, B, w / 2.0, h / 2.0);
  outline(cr, pen_of(d));
  cairo_destroy(cr);
  return TRUE;
}

/* Answers 1; the pen and the viewport origin take part as in any drawing. */
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Dc* d = dc_of(dc);
  GdiObj* b = brush_of(brush);
  if (!d || !rect || !b) return 0;
  record(d, "FillRect(%d,%d,%d,%d)", int(rect->left), int(rect->top), int(rect->right), int(rect->bottom));
  if (cairo_t* cr = dc_cairo(d)) {
    fill_rect(cr, d, b, rect->left, rect->top, rect->right, rect->bottom);
    cairo_destroy(cr);
  }
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Dc* d = dc_of(dc);
  GdiObj* b = brush_of(brush);
  if (!d || !rect || !b) return 0;
  record(d, "FrameRect(%d,%d,%d,%d)", int(rect->left), int(rect->top), int(rect->right), int(rect->bottom));
  if (rect_empty(*rect)) return 1;
  if (cairo_t* cr = dc_cairo(d)) {
    LONG l = rect->left, t = rect->top, r = rect->right, bt = rect->bottom;
    cairo_rectangle(cr, l, t, r - l, 1);
    cairo_rectangle(cr, l, bt - 1, r - l, 1);
    cairo_rectangle(cr, l, t + 1, 1, bt - t - 2);
    cairo_rectangle(cr, r - 1, t + 1, 1, bt - t - 2);
    fill_path(cr, d, b);
    cairo_destroy(cr);
  }
  return 1;
}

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

static COLORREF colorref_of(uint32_t px) {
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

static uint32_t* pixel_at(cairo_surface_t* s, int x, int y) {
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s)) + x;
}

/* Applies rop on the device rectangle of dst (clip respected); the source pixel of device
 * point (x, y) is src's (x + sdx, y + sdy), scaled by sx/sy when stretching. */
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
  cairo_destroy(cr);
}

static void raster(Dc* d, RECT area, Dc* src, int srcX, int srcY, double scaleX, double scaleY, DWORD rop) {
  if (d->kind == DC_PRINTER) return raster_printer(d, area, src, srcX, srcY, scaleX, scaleY, rop);
  if (src && src->kind == DC_PRINTER) return;
  Region r = drawable(d);
  region_intersect_rect(r, area);
  if (r.rects.empty()) return;
  GdiObj* brush = obj_of(d->st.brush);
  cairo_surface_flush(d->surface);
  if (src) cairo_surface_flush(src->surface);
  uint32_t code = (rop >> 16) & 0xFF;
  bool pattern = ((code >> 4) ^ code) & 0x0F; /* the result depends on the pattern */
  for (const RECT& c : r.rects)
    for (int y = c.top; y < c.bottom; y++)
      for (int x = c.left; x < c.right; x++) {
        uint32_t s = 0;
        if (src) {
          int sx = srcX + int(std::floor((x - area.left) * scaleX));
          int sy = srcY + int(std::floor((y - area.top) * scaleY));
          if (sx < 0 || sy < 0 || sx >= src->width || sy >= src->height) continue;
          s = *pixel_at(src->surface, sx, sy) & 0xFFFFFF;
        }
        uint32_t p = pattern ? brush_pixel(d, brush, x, y) : 0;
        uint32_t* dst = pixel_at(d->surface, x, y);
        *dst = rop3(p, s, *dst & 0xFFFFFF, rop);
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

/* ---- Recorded calls and pictures ----------------------------------------------------- */

int qx_dc_call_count(HDC dc) {
  Dc* d = dc_of(dc);
  return d ? int(d->calls.size()) : 0;
}

LPCWSTR qx_dc_call(HDC dc, int index) {
  Dc* d = dc_of(dc);
  if (!d || index < 0 || size_t(index) >= d->calls.size()) return nullptr;
  d->callText = d->calls[size_t(index)];
  return d->callText.c_str();
}

void qx_dc_calls_clear(HDC dc) {
  if (Dc* d = dc_of(dc)) d->calls.clear();
}

BOOL qx_dc_save_png(HDC dc, const char* path) {
  Dc* d = dc_of(dc);
  if (!d || !path) return FALSE;
  cairo_surface_flush(d->surface);
  return cairo_surface_write_to_png(d->surface, path) == CAIRO_STATUS_SUCCESS;
}

/* Draws the frame and the scroll bars of a child around its client area at (x, y). */
static void paint_frame(cairo_t* cr, Win* w, double x, double y) {
  Insets in = insets_of(w);
  SIZE s = client_size(w);
  double ox = x - in.left, oy = y - in.top;
  double ww = w->rect.right - w->rect.left, wh = w->rect.bottom - w->rect.top;
  if (in.left > 0) {
    set_color(cr, GetSysColor(COLOR_WINDOWFRAME));
    cairo_rectangle(cr, ox, oy, ww, wh);
    cairo_rectangle(cr, x, y, s.cx + (in.right - in.left), s.cy + (in.bottom - in.top));
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    cairo_fill(cr);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  }
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL);
  LONG X = LONG(x), Y = LONG(y);
  if (w->style & WS_VSCROLL) scroll_paint(cr, w->bars[SB_VERT], RECT{X + s.cx, Y, X + s.cx + cx, Y + s.cy}, true);
  if (w->style & WS_HSCROLL) scroll_paint(cr, w->bars[SB_HORZ], RECT{X, Y + s.cy, X + s.cx, Y + s.cy + cy}, false);
}

/* Paints the window's client surface and its visible children, bottom of the z-order first. */
static void compose(cairo_t* cr, HWND h, double x, double y) {
  Win* w = win(h);
  wm_client_surface(h, nullptr, nullptr);
  SIZE s = client_size(w);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, s.cx, s.cy);
  cairo_clip(cr);
  cairo_set_source_surface(cr, w->surface, x, y);
  cairo_paint(cr);
  for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) {
    Win* k = win(*it);
    if (!(k->style & WS_VISIBLE)) continue;
    Insets in = insets_of(k);
    double kx = x + k->rect.left + in.left, ky = y + k->rect.top + in.top;
    paint_frame(cr, k, kx, ky);
    compose(cr, *it, kx, ky);
  }
  cairo_restore(cr);
}

static cairo_surface_t* composed(HWND window) {
  Win* w = win(window);
  if (!w) return nullptr;
  SIZE s = client_size(w);
  cairo_surface_t* out = new_surface(s.cx, s.cy);
  cairo_t* cr = cairo_create(out);
  compose(cr, window, 0, 0);
  cairo_destroy(cr);
  return out;
}

BOOL qx_window_save_png(HWND window, const char* path) {
  cairo_surface_t* s = composed(window);
  if (!s || !path) {
    if (s) cairo_surface_destroy(s);
    return FALSE;
  }
  BOOL ok = cairo_surface_write_to_png(s, path) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

COLORREF qx_window_pixel(HWND window, int x, int y) {
  cairo_surface_t* s = composed(window);
  if (!s) return CLR_INVALID;
  COLORREF c = CLR_INVALID;
  if (x >= 0 && y >= 0 && x < cairo_image_surface_get_width(s) && y < cairo_image_surface_get_height(s)) {
    cairo_surface_flush(s);
    c = colorref_of(*pixel_at(s, x, y));
  }
  cairo_surface_destroy(s);
  return c;
}

/* ---- Device capabilities ------------------------------------------------------------- */

/* The screen of the device: a 240 x 320 portrait display, 16 bits per pixel, 96 dpi.
 * Indexes not listed (the printer-only PHYSICAL* among them) answer 0. */
struct DeviceCap {
  int index;
  int value;
};
static const DeviceCap screenCaps[] = {
    {TECHNOLOGY, DT_RASDISPLAY}, /* a raster display */
    {HORZSIZE, 64},              /* millimetres: 240 / 96 x 25.4 */
    {VERTSIZE, 85},              /* millimetres: 320 / 96 x 25.4 */
    {HORZRES, 240},              /* pixels across */
    {VERTRES, 320},              /* pixels down */
    {BITSPIXEL, 16},             /* colour depth */
    {PLANES, 1},                 /* one plane */
    {NUMCOLORS, -1},             /* more than 256 colours: no palette */
    {LOGPIXELSX, 96},            /* pixels per logical inch across */
    {LOGPIXELSY, 96},            /* pixels per logical inch down */
};

/* Every display device context answers for the screen, a printer for itself; 0 for an unlisted index or a dc that
 * is not live. */
int GetDeviceCaps(HDC dc, int index) {
  Dc* d = dc_of(dc);
  if (!d) return 0;
  if (d->kind == DC_PRINTER) return printer_caps(d->printer, index);
  for (const auto& cap : screenCaps)
    if (cap.index == index) return cap.value;
  return 0;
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
    for (int y = r.top; y < r.bottom; y++)
      for (int x = r.left; x < r.right; x++) {
        int sx = x - dx, sy = y - dy;
        if (sx >= 0 && sy >= 0 && sx < w && sy < h) *pixel_at(d->surface, x, y) = copy[size_t(sy) * size_t(w) + size_t(sx)];
      }
  cairo_surface_mark_dirty(d->surface);
  Region uncovered;
  region_combine(uncovered, target, moved, RGN_DIFF);
  region_offset(uncovered, -d->st.org.x, -d->st.org.y);
  if (GdiObj* u = update ? obj_of(update) : nullptr; u && u->type == OBJ_REGION) u->rgn = uncovered;
  if (updateRect) *updateRect = region_box(uncovered);
  return TRUE;
}

/* ---- Escapes ---------------------------------------------------------------------------- */

int ExtEscape(HDC dc, int escape, int inSize, const char* in, int, char*) {
  Dc* d = dc_of(dc);
  if (!d) return 0;
  if (escape == QUERYESCSUPPORT) {
    int asked = 0;
    if (!in || inSize < int(sizeof asked)) return 0;
    std::memcpy(&asked, in, sizeof asked);
    return asked == QUERYESCSUPPORT || asked == DRAWPATTERNRECT;
  }
  if (escape == DRAWPATTERNRECT) {
    DRAWPATRECT p;
    if (!in || inSize < int(sizeof p)) return 0;
    std::memcpy(&p, in, sizeof p);
    record(d, "ExtEscape(DRAWPATTERNRECT,%d,%d,%d,%d,%d)", int(p.ptPosition.x), int(p.ptPosition.y), int(p.ptSize.x),
           int(p.ptSize.y), int(p.wStyle));
    COLORREF c = RGB(0, 0, 0);
    if (p.wStyle == 1) c = RGB(255, 255, 255);
    if (p.wStyle == 2) {
      int v = 255 - std::clamp<int>(p.wPattern, 0, 100) * 255 / 100;
      c = RGB(v, v, v);
    }
    if (cairo_t* cr = dc_cairo(d)) {
      cairo_rectangle(cr, p.ptPosition.x, p.ptPosition.y, p.ptSize.x, p.ptSize.y);
      set_color(cr, c);
      cairo_fill(cr);
      cairo_destroy(cr);
    }
    return 1;
  }
  return 0;
}

/* ---- Bitmap resources -------------------------------------------------------------------- */

struct BitmapResource {
  int width, height;
  UINT bits;
  std::vector<unsigned char> data;
};

static std::map<std::pair<HINSTANCE, UINT>, BitmapResource>& bitmap_resources() {
  static auto* m = new std::map<std::pair<HINSTANCE, UINT>, BitmapResource>;
  return *m;
}

/* Rows as CreateBitmap reads them: 1 bit padded to 16 bits, 24 and 32 bits padded to 32. */
static size_t bitmap_bytes(int width, int height, UINT bits) {
  size_t row = bits == 1 ? size_t((width + 15) / 16) * 2 : size_t((width * int(bits / 8) + 3) / 4) * 4;
  return row * size_t(height);
}

void qx_module_add_bitmap(HINSTANCE module, UINT id, int width, int height, UINT bits, const void* data) {
  if (!module || !data || width <= 0 || height <= 0 || (bits != 1 && bits != 24 && bits != 32)) return;
  auto* p = static_cast<const unsigned char*>(data);
  bitmap_resources()[{module, id}] = BitmapResource{width, height, bits, {p, p + bitmap_bytes(width, height, bits)}};
}

HBITMAP LoadBitmapW(HINSTANCE module, LPCWSTR id) {
  if (uintptr_t(id) >= 0x10000) return nullptr;
  auto it = bitmap_resources().find({module, UINT(uintptr_t(id))});
  if (it == bitmap_resources().end()) return nullptr;
  const BitmapResource& b = it->second;
  return CreateBitmap(b.width, b.height, 1, b.bits, b.data.data());
}
