/* units.cpp - conversions between a control's units (Gridform units, pixels, thousandths
 * of an inch or of a centimetre) and device pixels, and the border insets around an
 * object's rectangle. All are total: they never fail and change nothing. */
#include "model/output.h"

/* The resolutions one conversion axis works with. */
struct Axis {
  int64_t screen;   /* screen dpi */
  int64_t printer;  /* dpi of the device drawn for */
  int64_t gf_mul;   /* Gridform units: pixels = (v * dpi * gf_mul + s) / gf_div */
  int64_t gf_div;
};

static Axis axis_x(const GFControl* c) { return {c->screen_xres, gfOutputXres(c), 7, 3072}; }
static Axis axis_y(const GFControl* c) { return {c->screen_yres, gfOutputYres(c), 1, 384}; }

/* Whether the output counts its own device pixels, and whether the preview zoom scales it. */
static bool printing(const GFControl* c) { return gfTargetOf(c)->device_pixels != 0; }
static bool previewing(const GFControl* c) { return gfTargetOf(c)->sheet != 0; }

/* Clamps a 64-bit intermediate into the 32-bit result. */
static int32_t to_i32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

/* Units to pixels on one axis; every division truncates toward zero. */
static int32_t units_to_pixels(const GFControl* c, const Axis& a, int64_t v) {
  bool print = printing(c) && a.screen > 0;
  int64_t dpi = print ? a.printer : a.screen;
  switch (c->units) {
    case GF_UNITS_PIXELS:
      if (print) v = v * a.printer / a.screen;
      break;
    case GF_UNITS_INCH1000:
      v = (v * dpi + 499) / 1000;
      break;
    case GF_UNITS_CM1000:
      v = (v * dpi + 1269) / 2540;
      break;
    default: {  /* Gridform units round half away from zero */
      int64_t half = a.gf_div / 2;
      v = (v * a.screen * a.gf_mul + (v >= 0 ? half : -half)) / a.gf_div;
      if (print) v = v * a.printer / a.screen;
      break;
    }
  }
  if (c->zoom) v = v * c->zoom / 100;
  if (previewing(c) && c->preview_zoom) v = v * c->preview_zoom / 100;
  return to_i32(v);
}

/* Pixels to units on one axis: the inverse steps, Gridform units to the nearest unit. */
static int32_t pixels_to_units(const GFControl* c, const Axis& a, int64_t v) {
  bool print = printing(c) && a.printer > 0;
  int64_t dpi = print ? a.printer : a.screen;
  if (dpi <= 0) return 0;
  switch (c->units) {
    case GF_UNITS_PIXELS:
      if (print) v = v * a.screen / a.printer;
      break;
    case GF_UNITS_INCH1000:
      v = v * 1000 / dpi;
      break;
    case GF_UNITS_CM1000:
      v = v * 2540 / dpi;
      break;
    default: {
      if (a.screen <= 0) return 0;
      int64_t t = v >= 0 ? a.screen : -a.screen;
      v = (v * 2 * a.gf_div + t * a.gf_mul) / (a.screen * 2 * a.gf_mul);
      if (print) v = v * a.screen / a.printer;
      break;
    }
  }
  if (c->zoom) v = v * 100 / c->zoom;
  if (previewing(c) && c->preview_zoom) v = v * 100 / c->preview_zoom;
  return to_i32(v);
}

int32_t gfUnitsToPixelsX(const GFControl* c, int32_t v) { return units_to_pixels(c, axis_x(c), v); }
int32_t gfUnitsToPixelsY(const GFControl* c, int32_t v) { return units_to_pixels(c, axis_y(c), v); }
int32_t gfPixelsToUnitsX(const GFControl* c, int32_t v) { return pixels_to_units(c, axis_x(c), v); }
int32_t gfPixelsToUnitsY(const GFControl* c, int32_t v) { return pixels_to_units(c, axis_y(c), v); }

/* ---- Border insets ------------------------------------------------------------------- */

#define GF_FRAME_WIDTH 2  /* frame base width in pixels, across and down */

/* Printer-to-screen scale times zoom on one axis. */
static double scale_factor(const GFControl* c, int16_t screen, int16_t printer) {
  double f = printing(c) && screen > 0 ? (double)printer / screen : 1.0;
  if (c->zoom && c->zoom != 100) f *= c->zoom / 100.0;
  if (previewing(c) && c->preview_zoom && c->preview_zoom != 100) f *= c->preview_zoom / 100.0;
  return f;
}

/* A width scaled by f: at least 1, else truncated. */
static int32_t scaled(int32_t v, double f) {
  double t = v * f;
  return t <= 1.0 ? 1 : (int32_t)t;
}

static int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }

/* Insets of a border style: 1 shadow box, 2 box, 3 resize, 4 underline, 5 to 8 3D. */
void gfBorderInsets(const GFControl* c, int border, GFRect* out) {
  double sx = scale_factor(c, c->screen_xres, gfOutputXres(c));
  double sy = scale_factor(c, c->screen_yres, gfOutputYres(c));
  int32_t m;
  switch (border) {
    case 1:
      *out = {1, 1, scaled(GF_FRAME_WIDTH + 2, sx), scaled(GF_FRAME_WIDTH + 2, sy)};
      break;
    case 2:
      *out = {1, 1, 1, 1};
      break;
    case 3:
      m = min32(scaled(GetSystemMetrics(SM_CYDLGFRAME), sy),
                scaled(GetSystemMetrics(SM_CXDLGFRAME), sx));
      *out = {m, m, m, m};
      break;
    case 4:
      *out = {0, 0, 0, 1};
      break;
    case 5: case 6: case 7: case 8:
      m = min32(scaled(GF_FRAME_WIDTH, sy), scaled(GF_FRAME_WIDTH, sx));
      *out = {m, m, m, m};
      break;
    default:
      *out = {0, 0, 0, 0};
      break;
  }
}

static int32_t clamp16(int64_t v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : (int32_t)v; }

/* The rectangle grown by the insets of the border style, each edge clamped to 16 bits. */
void gfRectInsideBorder(const GFControl* c, int border, const GFRect* in, GFRect* out) {
  GFRect insets;
  gfBorderInsets(c, border, &insets);
  *out = {clamp16((int64_t)in->left - insets.left), clamp16((int64_t)in->top - insets.top),
          clamp16((int64_t)in->right + insets.right),
          clamp16((int64_t)in->bottom + insets.bottom)};
}
