/* units.cpp - conversions between a control's units (Gridform units, pixels, thousandths
 * of an inch or of a centimetre) and device pixels, and the border insets around an
 * object's rectangle. All are total: they never fail and change nothing. */
#include "model/output.h"

/* Gridform units on one axis: pixels = (units * dpi * mul +- div / 2) / div. */
struct GridformScale {
  int64_t mul, div;
};
static GridformScale gridform_scale(const GFUnitResolution& at) {
  return at.down ? GridformScale{1, 384} : GridformScale{7, 3072};
}

/* Clamps a 64-bit intermediate into the 32-bit result. */
static int32_t to_i32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

/* Units to pixels before the clamp; every division truncates toward zero. */
static int64_t units_to_pixels(int units, const GFUnitResolution& at, int64_t v) {
  bool scaled = at.target != at.screen && at.screen > 0;   /* screen pixels to the target's */
  switch (units) {
    case GF_UNITS_PIXELS:
      if (scaled) v = v * at.target / at.screen;
      break;
    case GF_UNITS_INCH1000:
      v = (v * at.target + 499) / 1000;
      break;
    case GF_UNITS_CM1000:
      v = (v * at.target + 1269) / 2540;
      break;
    default: {  /* Gridform units round half away from zero */
      GridformScale g = gridform_scale(at);
      int64_t half = g.div / 2;
      v = (v * at.screen * g.mul + (v >= 0 ? half : -half)) / g.div;
      if (scaled) v = v * at.target / at.screen;
      break;
    }
  }
  return v;
}

/* Pixels to units before the clamp: the inverse steps, Gridform units to the nearest
 * unit. */
static int64_t pixels_to_units(int units, const GFUnitResolution& at, int64_t v) {
  if (at.target <= 0) return 0;
  bool scaled = at.target != at.screen;   /* the target's pixels to the screen's */
  switch (units) {
    case GF_UNITS_PIXELS:
      if (scaled) v = v * at.screen / at.target;
      break;
    case GF_UNITS_INCH1000:
      v = v * 1000 / at.target;
      break;
    case GF_UNITS_CM1000:
      v = v * 2540 / at.target;
      break;
    default: {
      if (at.screen <= 0) return 0;
      GridformScale g = gridform_scale(at);
      int64_t t = v >= 0 ? at.screen : -at.screen;
      v = (v * 2 * g.div + t * g.mul) / (at.screen * 2 * g.mul);
      if (scaled) v = v * at.screen / at.target;
      break;
    }
  }
  return v;
}

int32_t gfUnitsToPixelsAt(int units, GFUnitResolution at, int64_t value) {
  return to_i32(units_to_pixels(units, at, value));
}
int32_t gfPixelsToUnitsAt(int units, GFUnitResolution at, int64_t pixels) {
  return to_i32(pixels_to_units(units, at, pixels));
}

/* The control's resolution on one axis for target: its output's while the target counts
 * the device's own pixels (when known). */
static GFUnitResolution control_axis(const GFControl* c, const GFOutputTarget* target, bool down, bool to_pixels) {
  int32_t screen = down ? c->screen_yres : c->screen_xres;
  int32_t printer = down ? gfOutputYres(c) : gfOutputXres(c);
  bool print = target->device_pixels && (to_pixels ? screen > 0 : printer > 0);
  return GFUnitResolution{screen, print ? printer : screen, (uint8_t)down};
}

/* The control's zoom and, on a sheet, the preview's on a converted value. */
static int32_t zoomed(const GFControl* c, const GFOutputTarget* target, int64_t v) {
  if (c->zoom) v = v * c->zoom / 100;
  if (target->sheet && c->preview_zoom) v = v * c->preview_zoom / 100;
  return to_i32(v);
}
static int32_t unzoomed(const GFControl* c, const GFOutputTarget* target, int64_t v) {
  if (c->zoom) v = v * 100 / c->zoom;
  if (target->sheet && c->preview_zoom) v = v * 100 / c->preview_zoom;
  return to_i32(v);
}

int32_t gfUnitsToPixelsX(const GFControl* c, const GFOutputTarget* target, int32_t v) {
  return zoomed(c, target, units_to_pixels(c->units, control_axis(c, target, false, true), v));
}
int32_t gfUnitsToPixelsY(const GFControl* c, const GFOutputTarget* target, int32_t v) {
  return zoomed(c, target, units_to_pixels(c->units, control_axis(c, target, true, true), v));
}
int32_t gfPixelsToUnitsX(const GFControl* c, const GFOutputTarget* target, int32_t v) {
  GFUnitResolution at = control_axis(c, target, false, false);
  return at.target <= 0 ? 0 : unzoomed(c, target, pixels_to_units(c->units, at, v));
}
int32_t gfPixelsToUnitsY(const GFControl* c, const GFOutputTarget* target, int32_t v) {
  GFUnitResolution at = control_axis(c, target, true, false);
  return at.target <= 0 ? 0 : unzoomed(c, target, pixels_to_units(c->units, at, v));
}

/* ---- Border insets ------------------------------------------------------------------- */

#define GF_FRAME_WIDTH 2  /* frame base width in pixels, across and down */

/* Printer-to-screen scale times zoom on one axis for target. */
static double scale_factor(const GFControl* c, const GFOutputTarget* target, int16_t screen, int16_t printer) {
  double f = target->device_pixels && screen > 0 ? (double)printer / screen : 1.0;
  if (c->zoom && c->zoom != 100) f *= c->zoom / 100.0;
  if (target->sheet && c->preview_zoom && c->preview_zoom != 100) f *= c->preview_zoom / 100.0;
  return f;
}

/* A width scaled by f: at least 1, else truncated. */
static int32_t scaled(int32_t v, double f) {
  double t = v * f;
  return t <= 1.0 ? 1 : (int32_t)t;
}

static int32_t min32(int32_t a, int32_t b) { return a < b ? a : b; }

/* Insets of a border style: 1 shadow box, 2 box, 3 resize, 4 underline, 5 to 8 3D. */
void gfBorderInsets(const GFControl* c, const GFOutputTarget* target, int border, GFRect* out) {
  double sx = scale_factor(c, target, c->screen_xres, gfOutputXres(c));
  double sy = scale_factor(c, target, c->screen_yres, gfOutputYres(c));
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
void gfRectInsideBorder(const GFControl* c, const GFOutputTarget* target, int border, const GFRect* in,
                        GFRect* out) {
  GFRect insets;
  gfBorderInsets(c, target, border, &insets);
  *out = {clamp16((int64_t)in->left - insets.left), clamp16((int64_t)in->top - insets.top),
          clamp16((int64_t)in->right + insets.right),
          clamp16((int64_t)in->bottom + insets.bottom)};
}
