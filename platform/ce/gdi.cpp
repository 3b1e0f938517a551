/* gdi.cpp - GDI on cairo image surfaces: the handle table of device contexts and objects
 * (with the live counter that finds leaks), the recorded call lines, the stock objects, the
 * screen, window, memory and printer device contexts, their saved states and attributes, and
 * the device capabilities. Objects: gdi_objects.cpp; regions and clipping: gdi_clip.cpp;
 * shapes: gdi_draw.cpp; raster operations: gdi_raster.cpp; pictures: gdi_picture.cpp; fonts
 * and text: text.cpp. */
#include <algorithm>
#include <cstdio>

#include "gdi_internal.h"
#include "window_internal.h"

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

/* Handles found lately, so that a drawing call does not hash its handles each time: the last
 * device context, and objects in slots chosen by their handle's bits. Handles are never
 * reused and a record stays where it is while it lives, so an entry is right until its
 * object or device context is deleted, which clears it. */
struct HandleCache {
  uintptr_t dc = 0;
  Dc* dcRecord = nullptr;
  static const size_t slots = 256;
  uintptr_t objects[slots] = {};
  GdiObj* objectRecords[slots] = {};
  static size_t slot(uintptr_t h) { return (h >> 2) & (slots - 1); }
};

static HandleCache& handle_cache() {
  static HandleCache cache;
  return cache;
}

Dc* dc_of(HDC h) {
  HandleCache& cache = handle_cache();
  if (h && uintptr_t(h) == cache.dc) return cache.dcRecord;
  auto& t = gdi().dcs;
  auto it = t.find(uintptr_t(h));
  if (it == t.end()) return nullptr;
  cache.dc = uintptr_t(h);
  cache.dcRecord = it->second.get();
  return cache.dcRecord;
}

GdiObj* obj_of(HGDIOBJ h) {
  HandleCache& cache = handle_cache();
  size_t slot = HandleCache::slot(uintptr_t(h));
  if (h && cache.objects[slot] == uintptr_t(h)) return cache.objectRecords[slot];
  auto& t = gdi().objects;
  auto it = t.find(uintptr_t(h));
  if (it == t.end()) return nullptr;
  cache.objects[slot] = uintptr_t(h);
  cache.objectRecords[slot] = it->second.get();
  return cache.objectRecords[slot];
}

/* Forgets a device context or object that goes. */
static void forget_handle(uintptr_t h) {
  HandleCache& cache = handle_cache();
  if (cache.dc == h) cache.dc = 0, cache.dcRecord = nullptr;
  size_t slot = HandleCache::slot(h);
  if (cache.objects[slot] == h) cache.objects[slot] = 0, cache.objectRecords[slot] = nullptr;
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

/* A new record at the end of the DC's list; the oldest half goes when the list is full, and
 * the texts before the first one kept with it. */
static CallRecord& new_record(Dc* dc) {
  if (dc->calls.size() >= maxCalls) {
    dc->calls.erase(dc->calls.begin(), dc->calls.begin() + maxCalls / 2);
    uint32_t first = dc->calls.front().textStart;
    dc->callChars.erase(0, first);
    for (CallRecord& c : dc->calls) c.textStart = c.textStart >= first ? c.textStart - first : 0;
  }
  dc->calls.emplace_back();
  CallRecord& c = dc->calls.back();
  c.textStart = uint32_t(dc->callChars.size());
  return c;
}

/* Takes the integer arguments of format's conversions ("%%" converts none). */
static void take_args(CallRecord& c, const char* format, va_list args) {
  int n = 0;
  for (const char* p = format; *p && n < 8; p++)
    if (*p == '%' && *++p != '%') c.args[n++] = va_arg(args, int);
}

void record(Dc* dc, const char* format, ...) {
  CallRecord& c = new_record(dc);
  c.format = format;
  c.name = nullptr;
  va_list args;
  va_start(args, format);
  take_args(c, format, args);
  va_end(args);
}

void record_text(Dc* dc, const char* name, LPCWSTR text, int count, const char* format, ...) {
  CallRecord& c = new_record(dc);
  c.format = format;
  c.name = name;
  c.textLength = uint32_t(count);
  dc->callChars.append(text, size_t(count));
  va_list args;
  va_start(args, format);
  take_args(c, format, args);
  va_end(args);
}

/* format with the record's arguments in place of its %d and %X conversions. */
static std::u16string print_args(const CallRecord& c) {
  std::u16string out;
  int n = 0;
  for (const char* p = c.format; *p; p++) {
    if (*p != '%' || !p[1]) {
      out += char16_t(static_cast<unsigned char>(*p));
      continue;
    }
    char conversion = *++p;
    if (conversion == '%' || n >= 8) {
      out += u'%';
      continue;
    }
    char digits[16];
    if (conversion == 'X') std::snprintf(digits, sizeof digits, "%X", unsigned(c.args[n++]));
    else std::snprintf(digits, sizeof digits, "%d", c.args[n++]);
    out += ascii16(digits);
  }
  return out;
}

std::u16string dc_call_line(const Dc* dc, const CallRecord& c) {
  if (!c.name) return print_args(c);
  std::u16string line = ascii16(c.name);
  line += u"(\"";
  line.append(dc->callChars, c.textStart, c.textLength);
  line += u"\"";
  line += print_args(c);
  line += u")";
  return line;
}

/* ---- Stock objects ------------------------------------------------------------------- */

HGDIOBJ make_brush(int style, COLORREF color, int hatch, bool stock) {
  auto o = std::make_unique<GdiObj>();
  o->type = OBJ_BRUSH;
  o->brushStyle = style;
  o->color = color;
  o->hatch = hatch;
  o->stock = stock;
  return gdi_add_object(std::move(o));
}

HGDIOBJ make_pen(int style, int width, COLORREF color, bool stock) {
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
    if (!o->surface) return nullptr;
    g.defaultBitmap = gdi_add_object(std::move(o));
  }
  return g.defaultBitmap;
}

/* ---- Device contexts ----------------------------------------------------------------- */

void hold(HGDIOBJ h, int delta) {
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
  if (dc->kind == DC_WINDOW && wm_keeps_calls(dc->window)) {
    std::vector<std::u16string> lines;
    for (const CallRecord& c : dc->calls) lines.push_back(dc_call_line(dc, c));
    wm_keep_calls(dc->window, lines);
  }
  dc_drop_cairo(dc);
  cairo_surface_destroy(dc->surface);
  forget_handle(uintptr_t(h));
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
    if (!s) return nullptr;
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
  if (!none) return nullptr;
  HDC dc = new_dc(DC_PRINTER, nullptr, none, printer_caps(p, HORZRES), printer_caps(p, VERTRES));
  cairo_surface_destroy(none);
  dc_of(dc)->printer = p;
  return dc;
}

HDC CreateCompatibleDC(HDC) {
  HGDIOBJ bmp = default_bitmap();
  if (!bmp) return nullptr;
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

/* ---- Deleting objects ----------------------------------------------------------------- */

/* FALSE for stock objects, objects still selected in a device context, and non-objects. */
BOOL DeleteObject(HGDIOBJ object) {
  GdiObj* o = obj_of(object);
  if (!o || o->stock || o->selected > 0) return FALSE;
  if (o->pattern) cairo_surface_destroy(o->pattern);
  if (o->surface) cairo_surface_destroy(o->surface);
  if (o->type == OBJ_FONT) font_release(o);
  forget_handle(uintptr_t(object));
  gdi().objects.erase(uintptr_t(object));
  gdi().liveObjects--;
  return TRUE;
}

/* ---- Saved states -------------------------------------------------------------------- */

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
  dc_changed(d);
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

/* Sets one colour of the device context's state; answers the colour it replaces, or
 * CLR_INVALID for a dc that is not live. */
static COLORREF set_state_color(HDC dc, COLORREF DcState::*field, COLORREF color) {
  Dc* d = dc_of(dc);
  if (!d) return CLR_INVALID;
  COLORREF old = d->st.*field;
  d->st.*field = color;
  return old;
}

static COLORREF state_color(HDC dc, COLORREF DcState::*field) {
  Dc* d = dc_of(dc);
  return d ? d->st.*field : CLR_INVALID;
}

COLORREF SetTextColor(HDC dc, COLORREF color) { return set_state_color(dc, &DcState::text, color); }
COLORREF GetTextColor(HDC dc) { return state_color(dc, &DcState::text); }
COLORREF SetBkColor(HDC dc, COLORREF color) { return set_state_color(dc, &DcState::bk, color); }
COLORREF GetBkColor(HDC dc) { return state_color(dc, &DcState::bk); }

int SetBkMode(HDC dc, int mode) {
  Dc* d = dc_of(dc);
  if (!d || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  int old = d->st.bkMode;
  d->st.bkMode = mode;
  return old;
}

int SetROP2(HDC dc, int mode) {
  Dc* d = dc_of(dc);
  if (!d || mode < R2_BLACK || mode > R2_WHITE) return 0;
  int old = d->st.rop2;
  d->st.rop2 = mode;
  return old;
}

int GetROP2(HDC dc) {
  Dc* d = dc_of(dc);
  return d ? d->st.rop2 : 0;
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
  dc_changed(d);
  return TRUE;
}

BOOL GetViewportOrgEx(HDC dc, POINT* out) {
  Dc* d = dc_of(dc);
  if (!d || !out) return FALSE;
  *out = d->st.org;
  return TRUE;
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
  return qx_screen_device_caps(index);
}

int qx_screen_device_caps(int index) {
  for (const auto& cap : screenCaps)
    if (cap.index == index) return cap.value;
  return 0;
}
