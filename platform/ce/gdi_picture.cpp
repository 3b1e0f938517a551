/* gdi_picture.cpp - what tests read back from GDI: the recorded call lines of a device
 * context, and the pictures (PNG files and pixels) of device contexts and of windows composed
 * with their children, frames and scroll bars. */
#include "gdi_internal.h"
#include "window_internal.h"

/* ---- Recorded calls and pictures ----------------------------------------------------- */

int qx_dc_call_count(HDC dc) {
  Dc* d = dc_of(dc);
  return d ? int(d->calls.size()) : 0;
}

LPCWSTR qx_dc_call(HDC dc, int index) {
  Dc* d = dc_of(dc);
  if (!d || index < 0 || size_t(index) >= d->calls.size()) return nullptr;
  d->callText = dc_call_line(d, d->calls[size_t(index)]);
  return d->callText.c_str();
}

void qx_dc_calls_clear(HDC dc) {
  if (Dc* d = dc_of(dc)) {
    d->calls.clear();
    d->callChars.clear();
    d->fontLogged = false;
  }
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
  cairo_surface_t* surface = wm_client_surface(h, nullptr, nullptr);
  SIZE s = client_size(w);
  cairo_save(cr);
  cairo_rectangle(cr, x, y, s.cx, s.cy);
  cairo_clip(cr);
  if (surface) {
    cairo_set_source_surface(cr, surface, x, y);
    cairo_paint(cr);
  }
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
  if (!out) return nullptr;
  cairo_t* cr = cairo_create(out);
  compose(cr, window, 0, 0);
  cairo_destroy(cr);
  return out;
}

static cairo_status_t write_png_bytes(void* file, const unsigned char* data, unsigned int length) {
  return qx_output_write((QxOutput*)file, data, length) ? CAIRO_STATUS_SUCCESS : CAIRO_STATUS_WRITE_ERROR;
}

/* The whole window (its frame and own scroll bars around the client area and children),
 * then every other visible top-level window (a pop-up such as an open drop-down list) drawn
 * over it where it lies on the screen, bottom of the z-order first. */
static cairo_surface_t* composed_on_screen(HWND window) {
  Win* w = win(window);
  if (!w) return nullptr;
  cairo_surface_t* out = new_surface(w->rect.right - w->rect.left, w->rect.bottom - w->rect.top);
  if (!out) return nullptr;
  HWND top = window;
  while (Win* t = win(top)) {
    if (!t->parent) break;
    top = t->parent;
  }
  Insets in = insets_of(w);
  POINT origin = client_origin(w);
  origin.x -= in.left, origin.y -= in.top;   /* the screen position of the window's corner */
  cairo_t* cr = cairo_create(out);
  paint_frame(cr, w, in.left, in.top);
  compose(cr, window, in.left, in.top);
  std::vector<HWND> order = wm().topLevel;
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    Win* k = win(*it);
    if (*it == top || !k || !(k->style & WS_VISIBLE)) continue;
    Insets kin = insets_of(k);
    double kx = k->rect.left + kin.left - origin.x, ky = k->rect.top + kin.top - origin.y;
    paint_frame(cr, k, kx, ky);
    compose(cr, *it, kx, ky);
  }
  cairo_destroy(cr);
  return out;
}

/* Writes the surface (then destroyed) as PNG, whole or not at all. */
static BOOL save_surface(cairo_surface_t* s, const char* path) {
  QxOutput* file = s && path ? qx_output_open(path, nullptr) : nullptr;
  if (!file) {
    if (s) cairo_surface_destroy(s);
    return FALSE;
  }
  cairo_status_t status = cairo_surface_write_to_png_stream(s, write_png_bytes, file);
  cairo_surface_destroy(s);
  if (status != CAIRO_STATUS_SUCCESS && qx_output_write(file, "", 0)) {   /* no write failed */
    qx_output_fail(file, "the picture could not be made");
    return FALSE;
  }
  return qx_output_commit(file);
}

BOOL qx_window_save_png(HWND window, const char* path) { return save_surface(composed(window), path); }

BOOL qx_screen_save_png(HWND window, const char* path) {
  return save_surface(composed_on_screen(window), path);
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
