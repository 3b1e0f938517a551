/* gdi_draw.cpp - lines and shapes drawn with cairo by the platform's pixel rules: the cairo
 * context of a device context, brushes and hatches, pens, rectangles, ellipses, rounded
 * rectangles, and the pattern-rectangle escape. */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gdi_internal.h"

/* ---- Drawing with cairo -------------------------------------------------------------- */

static cairo_user_data_key_t monoKey; /* set on contexts of two-colour printers */

/* Two-colour printers draw white as white and every other colour black. */
void set_color(cairo_t* cr, COLORREF c) {
  if (cairo_get_user_data(cr, &monoKey) && (c & 0xFFFFFF) != 0xFFFFFF) c = 0;
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

/* Makes the kept context of the DC anew: clip and origin of the current state. */
static void setup_cairo(Dc* d) {
  dc_drop_cairo(d);
  d->crStale = false;
  d->crRegion = drawable(d);
  const Region& r = d->crRegion;
  d->crEmpty = r.rects.empty();
  if (d->crEmpty) return;
  cairo_t* cr = d->cr = cairo_create(d->surface);
  /* Pixels follow the platform's edge rules. A page is vectors in points: there the pixel
   * rule would round every clip and shape to whole points (4 printer pixels at 300 dpi). */
  if (d->kind != DC_PRINTER) cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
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
}

cairo_t* dc_cairo(Dc* d) {
  if (d->crStale || (d->cr && cairo_status(d->cr) != CAIRO_STATUS_SUCCESS)) setup_cairo(d);
  if (d->crEmpty) return nullptr;
  cairo_save(d->cr);
  return d->cr;
}

void dc_cairo_done(Dc*, cairo_t* cr) {
  cairo_new_path(cr);
  cairo_restore(cr);
}

bool dc_cairo_font(Dc* d, cairo_scaled_font_t* font, const cairo_font_options_t* page) {
  if (d->crStale || (d->cr && cairo_status(d->cr) != CAIRO_STATUS_SUCCESS)) setup_cairo(d);
  if (d->crEmpty) return false;
  if (d->crFont != font) {
    cairo_set_scaled_font(d->cr, font);
    if (page) cairo_set_font_options(d->cr, page);
    cairo_get_scaled_font(d->cr);   /* made now, on the state that lasts */
    /* held, so that no other font takes its address while it is the one set */
    if (d->crFont) cairo_scaled_font_destroy(d->crFont);
    d->crFont = cairo_scaled_font_reference(font);
  }
  return true;
}

cairo_t* dc_cairo_bare(Dc* d) {
  if (d->crStale || (d->cr && cairo_status(d->cr) != CAIRO_STATUS_SUCCESS)) setup_cairo(d);
  return d->crEmpty ? nullptr : d->cr;
}

void dc_cairo_bare_done(Dc*, cairo_t* cr) {
  cairo_new_path(cr);
}

bool fill_pixels(Dc* d, RECT area, COLORREF color) {
  if (d->kind == DC_PRINTER) return false;
  if (d->crStale || (d->cr && cairo_status(d->cr) != CAIRO_STATUS_SUCCESS)) setup_cairo(d);
  if (d->crEmpty || rect_empty(area)) return true;
  uint32_t pixel = 0xFF000000u | uint32_t(GetRValue(color)) << 16 | uint32_t(GetGValue(color)) << 8 |
                   GetBValue(color);
  cairo_surface_flush(d->surface);
  unsigned char* base = cairo_image_surface_get_data(d->surface);
  size_t stride = size_t(cairo_image_surface_get_stride(d->surface));
  for (const RECT& c : d->crRegion.rects) {
    RECT part;
    if (!IntersectRect(&part, &c, &area)) continue;
    /* the first row pixel by pixel, the others copied from it */
    auto* first = reinterpret_cast<uint32_t*>(base + size_t(part.top) * stride) + part.left;
    size_t width = size_t(part.right - part.left);
    std::fill(first, first + width, pixel);
    for (LONG y = part.top + 1; y < part.bottom; y++)
      std::memcpy(reinterpret_cast<uint32_t*>(base + size_t(y) * stride) + part.left, first, width * 4);
  }
  cairo_surface_mark_dirty(d->surface);
  return true;
}

RopScope::RopScope(Dc* d) : dc(d) { begin(nullptr); }
RopScope::RopScope(Dc* d, const RECT& reach) : dc(d) { begin(&reach); }

void RopScope::begin(const RECT* reach) {
  Dc* d = dc;
  if (d->st.rop2 == R2_COPYPEN || d->kind == DC_PRINTER || !d->surface) return;  /* printers copy */
  int w = cairo_image_surface_get_width(d->surface), h = cairo_image_surface_get_height(d->surface);
  RECT surface{0, 0, w, h};
  area = surface;
  if (reach) {
    RECT device = to_device(d, reach->left, reach->top, reach->right, reach->bottom);
    if (!IntersectRect(&area, &surface, &device)) area = RECT{0, 0, 0, 0};
  }
  /* the scratch covers only the area; its device offset keeps drawing coordinates as they are */
  scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max<LONG>(1, area.right - area.left),
                                       std::max<LONG>(1, area.bottom - area.top));
  cairo_surface_set_device_offset(scratch, -area.left, -area.top);
  saved = d->surface;
  d->surface = scratch;
  dc_drop_cairo(d);
}

/* The logical rectangle a pen can reach drawing through the points: their box grown by the
 * pen's width (and one pixel for the end points). */
static RECT pen_reach(Dc* d, const POINT* pts, int count) {
  RECT r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (int i = 1; i < count; i++) {
    r.left = std::min(r.left, pts[i].x), r.right = std::max(r.right, pts[i].x);
    r.top = std::min(r.top, pts[i].y), r.bottom = std::max(r.bottom, pts[i].y);
  }
  GdiObj* pen = obj_of(d->st.pen);
  LONG grow = (pen && pen->penWidth > 1 ? pen->penWidth : 1) + 1;
  return RECT{r.left - grow, r.top - grow, r.right + grow + 1, r.bottom + grow + 1};
}

/* One channel word of the mix: bit by bit, entry (pen << 1 | screen) of the truth table
 * (mode - 1). */
static uint32_t mix_bits(int mode, uint32_t pen, uint32_t screen) {
  unsigned table = unsigned(mode - 1);
  uint32_t out = 0;
  if (table & 1) out |= ~pen & ~screen;
  if (table & 2) out |= ~pen & screen;
  if (table & 4) out |= pen & ~screen;
  if (table & 8) out |= pen & screen;
  return out & 0xFFFFFFu;
}

RopScope::~RopScope() {
  if (!scratch) return;
  dc_drop_cairo(dc);
  dc->surface = saved;
  cairo_surface_flush(scratch);
  cairo_surface_flush(saved);
  for (int y = area.top; y < area.bottom; y++)
    for (int x = area.left; x < area.right; x++) {
      uint32_t drawn = *pixel_at(scratch, x - area.left, y - area.top);
      if ((drawn >> 24) == 0) continue;   /* the call left this pixel alone */
      uint32_t* px = pixel_at(saved, x, y);
      *px = (*px & 0xFF000000u) | mix_bits(dc->st.rop2, drawn, *px);
    }
  cairo_surface_mark_dirty(saved);
  cairo_surface_destroy(scratch);
}

void dc_changed(Dc* d) {
  d->crStale = true;
}

void dc_drop_cairo(Dc* d) {
  if (d->cr) cairo_destroy(d->cr);
  d->cr = nullptr;
  if (d->crFont) cairo_scaled_font_destroy(d->crFont);
  d->crFont = nullptr;
  d->crStale = true;
}

/* Whether pixel (x, y) of the 8 x 8 cell is a line of the hatch. */
bool hatch_on(int hatch, int x, int y) {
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
void fill_path(cairo_t* cr, Dc* d, GdiObj* brush) {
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
  auto lit = [style](int at) {
    if (style == PS_DASH) return at % dashAll < dashOn;
    if (style == PS_DOT) return at % dotAll < dotOn;
    return true;
  };
  if (dx == 0 || dy == 0) {
    /* across or down: each run of lit pixels is one rectangle, the same pixels as one each */
    int n = dx - dy, run = -1, step = dy == 0 ? sx : sy;
    for (int k = 0; k <= n; k++) {
      bool on = k < n && lit(*phase + k);
      if (on && run < 0) run = k;
      if (on || run < 0) continue;
      /* pixels run .. k - 1 along the line; from is the one nearest its start point */
      int from = step > 0 ? run : k - 1, len = k - run;
      if (dy == 0) cairo_rectangle(cr, x0 + step * from, y0, len, 1);
      else cairo_rectangle(cr, x0, y0 + step * from, 1, len);
      run = -1;
    }
    *phase += n;
    return;
  }
  while (x0 != x1 || y0 != y1) {
    bool on = lit(*phase);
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
  POINT pts[2] = {d->st.pos, POINT{x, y}};
  RopScope mix(d, pen_reach(d, pts, 2));
  record(d, "LineTo(%d,%d,%d,%d)", int(d->st.pos.x), int(d->st.pos.y), x, y);
  d->st.pos = pts[1];
  if (cairo_t* cr = dc_cairo(d)) {
    stroke_points(cr, pen_of(d), pts, 2, false);
    dc_cairo_done(d, cr);
  }
  return TRUE;
}

BOOL Polyline(HDC dc, const POINT* pts, int count) {
  Dc* d = dc_of(dc);
  if (!d || !pts || count < 2) return FALSE;
  RopScope mix(d, pen_reach(d, pts, count));
  record(d, "Polyline(%d,%d,%d,%d,n=%d)", int(pts[0].x), int(pts[0].y), int(pts[count - 1].x),
         int(pts[count - 1].y), count);
  if (cairo_t* cr = dc_cairo(d)) {
    stroke_points(cr, pen_of(d), pts, count, false);
    dc_cairo_done(d, cr);
  }
  return TRUE;
}

/* The brush fills the inside (alternate filling: pixels whose centres lie inside, the right
 * and bottom edges left out); the pen then draws the closed outline through the points. */
BOOL Polygon(HDC dc, const POINT* pts, int count) {
  Dc* d = dc_of(dc);
  if (!d || !pts || count < 2) return FALSE;
  record(d, "Polygon(%d,%d,%d,%d,n=%d)", int(pts[0].x), int(pts[0].y), int(pts[count - 1].x),
         int(pts[count - 1].y), count);
  cairo_t* cr = dc_cairo(d);
  if (!cr) return TRUE;
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_move_to(cr, pts[0].x, pts[0].y);
  for (int i = 1; i < count; i++) cairo_line_to(cr, pts[i].x, pts[i].y);
  cairo_close_path(cr);
  fill_path(cr, d, obj_of(d->st.brush));
  stroke_points(cr, pen_of(d), pts, count, true);
  dc_cairo_done(d, cr);
  return TRUE;
}

/* The brush fills the inside; the pen draws the outline on the rectangle's own outer pixels.
 * With the null pen the fill covers one pixel less to the right and at the bottom. */
BOOL Rectangle(HDC dc, int l, int t, int r, int b) {
  Dc* d = dc_of(dc);
  if (!d) return FALSE;
  RopScope mix(d);
  record(d, "Rectangle(%d,%d,%d,%d)", l, t, r, b);
  if (r < l) std::swap(l, r);
  if (b < t) std::swap(t, b);
  GdiObj* pen = pen_of(d);
  GdiObj* brush = obj_of(d->st.brush);
  if (!pen && brush && brush->brushStyle == BS_SOLID && fill_pixels(d, to_device(d, l, t, r - 1, b - 1), brush->color))
    return TRUE;
  cairo_t* cr = dc_cairo(d);
  if (!cr) return TRUE;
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
  dc_cairo_done(d, cr);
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
  dc_cairo_done(d, cr);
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
  dc_cairo_done(d, cr);
  return TRUE;
}

/* Answers 1; the pen and the viewport origin take part as in any drawing. */
int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Dc* d = dc_of(dc);
  GdiObj* b = brush_of(brush);
  if (!d || !rect || !b) return 0;
  record(d, "FillRect(%d,%d,%d,%d)", int(rect->left), int(rect->top), int(rect->right), int(rect->bottom));
  if (b->brushStyle == BS_SOLID &&
      fill_pixels(d, to_device(d, rect->left, rect->top, rect->right, rect->bottom), b->color))
    return 1;
  if (cairo_t* cr = dc_cairo(d)) {
    fill_rect(cr, d, b, rect->left, rect->top, rect->right, rect->bottom);
    dc_cairo_done(d, cr);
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
    dc_cairo_done(d, cr);
  }
  return 1;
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
      dc_cairo_done(d, cr);
    }
    return 1;
  }
  return 0;
}
