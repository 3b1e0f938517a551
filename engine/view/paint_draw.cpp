/* paint_draw.cpp - the drawing vocabulary every painter shares, on the screen and the
 * printer alike: stored colour values to RGB, the text colour (black on two-colour
 * printers), fonts from an object's font attributes, print and zoom scale factors, the
 * eight border styles with their 3D ramps, dotted and grid lines and the focus rectangle. */
#include <cmath>

#include "expr/expr.h"
#include "view/paint.h"
#include "view/view.h"

/* ---- Colours ---------------------------------------------------------------------------- */

/* The system colour of a bare index (0..127). */

static COLORREF system_color(uint32_t index) { return GetSysColor((int)(SYS_COLOR_INDEX_FLAG | index)); }

COLORREF gfResolveColor(uint32_t color) {
  if (color & GF_CV_WINDOW) return GetSysColor(COLOR_WINDOW);
  if (color & GF_CV_APPWORKSPACE) return GetSysColor(COLOR_APPWORKSPACE);
  if (color & GF_CV_TRANSPARENT) return GetSysColor(COLOR_WINDOW);
  if (color & GF_CV_BUTTONFACE) return GetSysColor(COLOR_BTNFACE);
  if (color & GF_CV_WINDOWTEXT) return GetSysColor(COLOR_WINDOWTEXT);
  if (!(color & GF_CV_SYSTEM)) return color & 0xFFFFFF;
  uint32_t index = color & 0xFFFF;
  if (index <= 127) return system_color(index);
  if (index == 128) return 0xFF0000;      /* blue */
  if (index == 129) return 0x0000FF;      /* red */
  if (index == 130 || index == 131) return 0x800080;  /* purple */
  return 0xFFFFFF;
}

/* Whether dc shows at most two colours (one plane of one bit and a palette of two). */
static bool two_color_device(HDC dc) {
  int planes = vm_get_device_caps(dc, PLANES), bits = vm_get_device_caps(dc, BITSPIXEL);
  return planes * bits <= 1 && vm_get_device_caps(dc, NUMCOLORS) <= 2;
}

void gfSetTextColor(GFControl* control, uint32_t value, GFPaintContext* paint) {
  if (value == paint->text_color) return;
  if (paint->target->two_color_black && !(control->flags_b & GF_FB_KEEP_PRINT_COLORS) &&
      two_color_device(paint->dc) && value != 0xFFFFFF)
    value = 0;                            /* coloured text prints black */
  SetTextColor(paint->dc, gfResolveColor(value));
  paint->text_color = value;
}

/* ---- Fonts ------------------------------------------------------------------------------ */

static int32_t font_int(const GFEvalContext* ctx, GFFontRecord* font, int slot) {
  GFAttrValue* a = font->slots[slot];
  return a ? gfEvalIntAttr(ctx, a) : 0;
}

/* The character height of the system font on the screen, in screen pixels: what a font of
 * height 0 realises there. Measured once; the fonts do not change while the process runs. */
static int32_t screen_default_em() {
  static int32_t em = 0;
  if (em > 0) return em;
  HDC screen = GetDC(nullptr);
  if (!screen) return 0;
  LOGFONTW lf{};
  HFONT font = CreateFontIndirectW(&lf);
  TEXTMETRICW tm{};
  if (font) {
    HGDIOBJ old = SelectObject(screen, font);
    if (GetTextMetricsW(screen, &tm)) em = tm.tmHeight - tm.tmInternalLeading;
    SelectObject(screen, old);
    DeleteObject(font);
  }
  ReleaseDC(nullptr, screen);
  return em;
}

/* The height of a font that gives none: 0 (the system font) on the screen at full size;
 * on another device, or zoomed, the system font's screen height scaled as a height given
 * in points is, so that such text keeps its size against the objects around it. */
static LONG default_height(GFControl* control, const GFOutputTarget* target, int dpi) {
  bool sheet = target->sheet && control->preview_zoom && control->preview_zoom != 100;
  bool zoomed = control->zoom && control->zoom != 100;
  if (dpi <= 0 || control->screen_yres <= 0 || (dpi == control->screen_yres && !zoomed && !sheet)) return 0;
  int32_t em = screen_default_em();
  if (em <= 0) return 0;
  double v = -(double)em * dpi / control->screen_yres;
  if (control->zoom) v = v * control->zoom / 100;
  if (sheet) v = v * control->preview_zoom / 100;
  return (LONG)std::lround(v);
}

int gfCreateFont(const GFEvalContext* ctx, GFFontRecord* font, LOGFONTW* out, HDC dc, const GFOutputTarget* target) {
  GFControl* control = ctx->control;
  *out = LOGFONTW{};
  if (!font) return 0;
  int expression = 0;
  for (GFAttrValue* a : font->slots) expression |= a && a->expression ? 1 : 0;
  int32_t h = font_int(ctx, font, GF_FONT_HEIGHT);
  int dpi = (control->flags_b & GF_FB_TWIN_DEVICE) ? control->screen_yres : vm_get_device_caps(dc, LOGPIXELSY);
  if (h < 0) {
    int64_t v = (int64_t)h * dpi / 72;
    if (control->zoom) v = v * control->zoom / 100;
    if (target->sheet && control->preview_zoom) v = v * control->preview_zoom / 100;
    out->lfHeight = (LONG)v;
  } else if (h == 0) {
    out->lfHeight = default_height(control, target, dpi);
  } else {
    /* A height in control units: the integer reader already answers pixels for a unit
     * kind; a plain number is converted here. */
    GFAttrValue* a = font->slots[GF_FONT_HEIGHT];
    out->lfHeight = a && a->unit ? h : gfUnitsToPixelsY(control, target, h);
  }
  out->lfWidth = font_int(ctx, font, GF_FONT_WIDTH);
  out->lfEscapement = font_int(ctx, font, GF_FONT_ESCAPEMENT);
  out->lfOrientation = font_int(ctx, font, GF_FONT_ORIENTATION);
  out->lfWeight = font_int(ctx, font, GF_FONT_WEIGHT);
  out->lfItalic = (BYTE)font_int(ctx, font, GF_FONT_ITALIC);
  out->lfUnderline = (BYTE)font_int(ctx, font, GF_FONT_UNDERLINE);
  out->lfStrikeOut = (BYTE)font_int(ctx, font, GF_FONT_STRIKETHROUGH);
  out->lfCharSet = (BYTE)font_int(ctx, font, GF_FONT_CHARSET);
  int32_t family = font_int(ctx, font, GF_FONT_FAMILY);
  int32_t pitch = font_int(ctx, font, GF_FONT_PITCH);
  out->lfPitchAndFamily = (BYTE)((family >= 1 && family <= 5 ? family << 4 : 0) |
                                 (pitch == 1 || pitch == 2 ? pitch : 0));
  const WCHAR* face = font->slots[GF_FONT_FACE] ? gfEvalStringAttr(ctx, font->slots[GF_FONT_FACE])
                                                : nullptr;
  if (face) lstrcpynW(out->lfFaceName, face, LF_FACESIZE);  /* at most 31 characters */
  return expression;
}

int16_t gfLineHeight(GFControl*, HDC dc) {
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  return (int16_t)(tm.tmHeight + tm.tmExternalLeading);
}

/* ---- Scale factors ---------------------------------------------------------------------- */

static double print_scale(const GFOutputTarget* target, int16_t printer, int16_t screen) {
  if (!target->device_pixels || screen <= 0 || printer <= 0) return 1.0;
  return (double)printer / screen;
}

double gfPrintScaleX(const GFControl* c, const GFOutputTarget* target) {
  return print_scale(target, gfOutputXres(c), c->screen_xres);
}
double gfPrintScaleY(const GFControl* c, const GFOutputTarget* target) {
  return print_scale(target, gfOutputYres(c), c->screen_yres);
}

double gfPrintScaleMin(const GFControl* control, const GFOutputTarget* target) {
  double x = gfPrintScaleX(control, target), y = gfPrintScaleY(control, target);
  return x < y ? x : y;
}

double gfZoomFactor(const GFControl* control, const GFOutputTarget* target) {
  double f = 1.0;
  if (control->zoom && control->zoom != 100) f = control->zoom / 100.0;
  if (target->sheet && control->preview_zoom && control->preview_zoom != 100) f *= control->preview_zoom / 100.0;
  return f;
}

int32_t gfScaleBorderWidth(int32_t v, double f) {
  double t = v * f;
  return t <= 1.0 ? 1 : (int32_t)t;
}

/* ---- Border insets ---------------------------------------------------------------------- */

void gfBorderInsets(const GFControl* control, const GFOutputTarget* target, int style, GFRect* insets,
                    int32_t* pair) {
  gfBorderInsets(control, target, style, insets);
  if (!pair) return;
  double zoom = gfZoomFactor(control, target);
  pair[0] = gfScaleBorderWidth(pair[0], gfPrintScaleX(control, target) * zoom);
  pair[1] = gfScaleBorderWidth(pair[1], gfPrintScaleY(control, target) * zoom);
}

void gfRectWithBorder(GFControl* control, const GFOutputTarget* target, int style, const GFRect* in, GFRect* out) {
  gfRectInsideBorder(control, target, style, in, out);
}

/* ---- Fills ------------------------------------------------------------------------------ */

/* A solid brush of one colour for a run of fills, each filled by FillRect (the pixels
 * Rectangle with a null pen fills, without a pen or brush selected into the DC); the brush
 * is the only object made, again only when the colour changes. */
struct FillTools {
  HDC dc;
  HBRUSH brush;
  COLORREF color;
  FillTools(HDC target, COLORREF c) : dc(target), brush(CreateSolidBrush(c)), color(c) {}
  /* The next fills in another colour. */
  void use(COLORREF c) {
    if (c == color && brush) return;
    HBRUSH next = CreateSolidBrush(c);
    DeleteObject(brush);
    brush = next;
    color = c;
  }
  ~FillTools() { DeleteObject(brush); }
  /* The pixels Rectangle(r) fills with a null pen: [left, right - 1) x [top, bottom - 1). */
  void rect(const GFRect& r) const {
    if (r.right > r.left && r.bottom > r.top) {
      RECT area = {r.left, r.top, r.right - 1, r.bottom - 1};
      FillRect(dc, &area, brush);
    }
  }
  /* Exactly the pixels [left, right) x [top, bottom). */
  void area(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    if (right > left && bottom > top) rect({left, top, right + 1, bottom + 1});
  }
  void fill(const GFRect& r, const GFRect* excluded);
};

void FillTools::fill(const GFRect& q, const GFRect* x) {
  /* The pixels Rectangle(Q) fills, less those Rectangle(X) would fill. */
  RECT inside = {q.left, q.top, q.right - 1, q.bottom - 1}, z{};
  RECT cut = x ? RECT{x->left, x->top, x->right - 1, x->bottom - 1} : RECT{};
  if (!x || !IntersectRect(&z, &inside, &cut)) {
    rect(q);
    return;
  }
  /* Q without Z as up to four pieces: the full-width bands above and below Z and the parts
   * left and right of it. (Cutting one piece off and subtracting it and Z from Q as one
   * rectangle leaves parts unfilled when Z lies inside Q.) */
  area(inside.left, inside.top, inside.right, z.top);
  area(inside.left, z.bottom, inside.right, inside.bottom);
  area(inside.left, z.top, z.left, z.bottom);
  area(z.right, z.top, inside.right, z.bottom);
}

void gfFillRectExcluding(HDC dc, const GFRect* rect, const GFRect* excluded, COLORREF color) {
  FillTools tools(dc, color);
  tools.fill(*rect, excluded);
}

static void fill_frame(FillTools& t, const GFRect& o, const GFRect& i, const GFRect* x) {
  const int wx = GF_FRAME_WX, wy = GF_FRAME_WY;
  t.fill({o.left, i.top + wy, i.left + wx, o.bottom + wy}, x);        /* left */
  t.fill({o.left, o.top, i.right + wx, i.top + wy}, x);               /* top */
  t.fill({i.right, o.top, o.right + wx, i.bottom + wy}, x);           /* right */
  t.fill({i.left + wx, i.bottom, o.right + wx, o.bottom + wy}, x);    /* bottom */
}

void gfFillFrame(HDC dc, const GFRect* outer, const GFRect* inner, const GFRect* excluded,
                 COLORREF color) {
  FillTools tools(dc, color);
  fill_frame(tools, *outer, *inner, excluded);
}

/* ---- 3D bevel --------------------------------------------------------------------------- */

/* One colour channel running from start toward end over the rings of a bevel. */
struct Ramp {
  int32_t value, step, remainder;
  void init(int32_t start, int32_t end, int32_t steps) {
    value = start;
    if (steps <= 0) {                     /* the whole difference after the first ring */
      step = end - start;
      remainder = 0;
      return;
    }
    step = (end - start) / steps;
    remainder = (end - start) % steps;
  }
  void advance() {
    value += step;
    if (remainder > 0) value++, remainder--;
    else if (remainder < 0) value--, remainder++;
  }
};

struct ColorRamp {
  Ramp r, g, b;
  void init(COLORREF from, COLORREF to, int32_t steps) {
    r.init(GetRValue(from), GetRValue(to), steps);
    g.init(GetGValue(from), GetGValue(to), steps);
    b.init(GetBValue(from), GetBValue(to), steps);
  }
  COLORREF color() const { return RGB(clamp(r.value), clamp(g.value), clamp(b.value)); }
  void advance() { r.advance(), g.advance(), b.advance(); }
  static int32_t clamp(int32_t v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
};

static COLORREF middle(COLORREF a, COLORREF b) {
  auto mid = [](int32_t s, int32_t e) { return s + (e - s) / 2; };
  return RGB(mid(GetRValue(a), GetRValue(b)), mid(GetGValue(a), GetGValue(b)),
             mid(GetBValue(a), GetBValue(b)));
}

void gfDraw3DBorder(HDC dc, int32_t s, const GFRect* outer, const GFRect* inner,
                    const GFRect* excluded, COLORREF c1, COLORREF c2, COLORREF c3, COLORREF c4) {
  if (s < 1) s = 1;
  int32_t n = inner->left - outer->left + 1;
  if (n < 1) return;
  ColorRamp top_left, bottom_right;
  if (n == 1) {
    top_left.init(middle(c1, c2), middle(c1, c2), 0);
    bottom_right.init(middle(c4, c3), middle(c4, c3), 0);
  } else {
    int32_t k = n / s;
    int32_t steps = k > 2 ? (n % s == 0 ? k - 1 : k) : 0;
    top_left.init(c1, c2, steps);
    bottom_right.init(c4, c3, steps);
  }
  GFRect o = *outer;
  FillTools tools(dc, bottom_right.color()); /* one set-up for every ring */
  while (n >= 1) {
    tools.use(bottom_right.color());
    tools.fill({o.left, o.bottom, o.right + s + 1, o.bottom + s + 1}, excluded);
    tools.fill({o.right, o.top, o.right + s + 1, o.bottom + 1}, excluded);
    tools.use(top_left.color());
    tools.fill({o.left, o.top, o.left + s + 1, o.bottom + 1}, excluded);
    tools.fill({o.left + s, o.top, o.right + 1, o.top + s + 1}, excluded);
    top_left.advance();
    bottom_right.advance();
    o = {o.left + s, o.top + s, o.right - s, o.bottom - s};
    n -= s;
  }
}

static GFRect shrunk(const GFRect& r, int32_t by) {
  return {r.left + by, r.top + by, r.right - by, r.bottom - by};
}

void gfDrawResizeBorder(HDC dc, int32_t s, const GFRect* outer, const GFRect* inner) {
  int32_t t = inner->left - outer->left + 1;
  double px = (double)t / GetSystemMetrics(SM_CXDLGFRAME);
  double py = (double)t / GetSystemMetrics(SM_CYDLGFRAME);
  double p = px < py ? px : py;
  int32_t l, m;
  if (p < 1.0) {
    m = 2;
    l = t == 2 ? 0 : 1;
  } else {
    l = (int32_t)p;
    m = (int32_t)(2 * p);
  }
  GFRect o = *outer;
  GFRect in = shrunk(o, m - 1);
  gfDraw3DBorder(dc, s, &o, &in, nullptr, GetSysColor(COLOR_3DLIGHT), GetSysColor(COLOR_BTNHIGHLIGHT),
                 GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DDKSHADOW));
  o = shrunk(o, m);
  int32_t middle_bars = t - l - m;
  if (middle_bars > 0) {
    GFRect i2 = shrunk(o, middle_bars - 1);
    gfFillFrame(dc, &o, &i2, nullptr, GetSysColor(COLOR_INACTIVEBORDER));
    o = shrunk(o, middle_bars);
  }
  if (l >= 1) {
    GFRect i3 = shrunk(o, l - 1);
    gfFillFrame(dc, &o, &i3, nullptr, GetSysColor(COLOR_3DLIGHT));
  }
}

/* ---- Borders ---------------------------------------------------------------------------- */

void gfDrawBorder(GFControl* control, GFPaintContext* paint, GFObject* object, const GFRect* rect,
                  int style, const GFRect* excluded) {
  if (!paint->target->draws_borders) return;   /* object borders stay off the paper */
  gfDrawBorderAlways(control, paint, object, rect, style, excluded);
}

void gfDrawBorderAlways(GFControl* control, GFPaintContext* paint, GFObject* object, const GFRect* rect,
                        int style, const GFRect* excluded) {
  if (style < GF_BORDER_SHADOWBOX || style > GF_BORDER_BUTTON_PRESSED) return;
  if (rect->bottom <= rect->top || rect->right <= rect->left) return;
  HDC dc = paint->dc;
  GFRect insets;
  gfBorderInsets(control, paint->target, style, &insets);
  GFRect r = {rect->left, rect->top, rect->right - 1, rect->bottom - 1};
  GFRect i = {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
  GFRect o = {r.left - insets.left, r.top - insets.top, r.right + insets.left, r.bottom + insets.top};
  COLORREF shadow = GetSysColor(COLOR_BTNSHADOW);
  COLORREF highlight = 0, light = 0, dark = 0;
  if (style >= GF_BORDER_LOWERED) {
    highlight = GetSysColor(COLOR_BTNHIGHLIGHT);
    light = GetSysColor(COLOR_3DLIGHT);
    if (light == highlight) light = 0xC0C0C0;
    dark = GetSysColor(COLOR_3DDKSHADOW);
  }
  double scale = gfPrintScaleMin(control, paint->target);
  int32_t s = scale > 3.0 ? ((int32_t)scale + 1) / 2 : 1;
  bool group_box = object && object->type == GF_OBJ_GROUPBOX;
  switch (style) {
    case GF_BORDER_SHADOWBOX: {
      gfFillFrame(dc, &o, &i, nullptr, 0);
      int32_t dx = insets.right - insets.left, dy = insets.bottom - insets.top;
      if (dx <= 0 && dy <= 0) break;
      o = {o.left + dx, o.top + dy, o.right + dx, o.bottom + dy};
      FillTools t(dc, shadow);
      t.fill({o.left, o.bottom - dy + 1, o.right + 2, o.bottom + 2}, nullptr);
      t.fill({o.right - dx + 1, o.top, o.right + 2, o.bottom - dy + 2}, nullptr);
      break;
    }
    case GF_BORDER_BOX:
      gfFillFrame(dc, &o, &i, excluded, 0);
      break;
    case GF_BORDER_RESIZE:
      gfDrawResizeBorder(dc, s, &o, &i);
      break;
    case GF_BORDER_UNDERLINE: {
      o.top -= insets.bottom;
      o.bottom += insets.bottom;
      FillTools t(dc, 0);
      t.fill({i.left + 1, i.bottom, i.right + 1, o.bottom + GF_FRAME_WY}, nullptr);
      break;
    }
    case GF_BORDER_LOWERED:
      if (group_box) {
        gfDraw3DBorder(dc, s, &o, &i, excluded, shadow, highlight, shadow, highlight);
      } else {
        o.left--, i.left--;
        gfDraw3DBorder(dc, s, &o, &i, excluded, shadow, dark, light, highlight);
      }
      break;
    case GF_BORDER_RAISED:
      if (group_box) {
        gfDraw3DBorder(dc, s, &o, &i, excluded, highlight, shadow, highlight, shadow);
      } else {
        o.left--, i.left--;
        gfDraw3DBorder(dc, s, &o, &i, excluded, light, highlight, shadow, dark);
      }
      break;
    case GF_BORDER_BUTTON_RAISED:
      gfDraw3DBorder(dc, s, &o, &i, excluded, highlight, light, shadow, dark);
      break;
    case GF_BORDER_BUTTON_PRESSED:
      gfDraw3DBorder(dc, s, &o, &i, excluded, shadow, light, light, shadow);
      break;
  }
}

/* ---- Lines and focus -------------------------------------------------------------------- */

/* An 8 x 8 one-bit pattern: every other column (vertical 0) or every other row (1) set. */
static HBITMAP dotted_pattern(int rows) {
  uint16_t bits[8];                       /* one bit per pixel, rows padded to 16 bits */
  for (int y = 0; y < 8; y++) bits[y] = rows ? (y % 2 == 0 ? 0xFFFF : 0) : 0xAAAA;
  return CreateBitmap(8, 8, 1, 1, bits);
}

void gfDrawDottedLine(GFControl*, const GFOutputTarget* target, HDC dc, int32_t x1, int32_t y1, int32_t x2,
                      int32_t y2) {
  COLORREF w = GetSysColor(COLOR_WINDOW);
  if (target->solid_dotted_lines) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(w == 0 ? WHITE_PEN : BLACK_PEN));
    POINT pts[2] = {{x1, y1}, {x2, y2}};
    Polyline(dc, pts, 2);
    SelectObject(dc, old);
    return;
  }
  COLORREF old_text = SetTextColor(dc, w == 0 ? 0xFFFFFF : 0);
  COLORREF old_back = SetBkColor(dc, w);
  HBITMAP bitmap = dotted_pattern(y1 == y2 ? 0 : 1);
  HBRUSH brush = bitmap ? CreatePatternBrush(bitmap) : nullptr;
  if (brush) {
    HGDIOBJ old = SelectObject(dc, brush);
    if (y1 == y2) PatBlt(dc, x1, y1, x2 - x1, 1, PATCOPY);
    else PatBlt(dc, x1, y1, 1, y2 - y1, PATCOPY);
    SelectObject(dc, old);
    DeleteObject(brush);
  }
  if (bitmap) DeleteObject(bitmap);
  SetTextColor(dc, old_text);
  SetBkColor(dc, old_back);
}

void gfDrawGridLine(GFControl* control, HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                    COLORREF color, int printer) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (printer && seam->printer_line) {
    seam->printer_line(control, dc, x1, y1, x2, y2, color);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HGDIOBJ old = SelectObject(dc, pen);
  POINT pts[2] = {{x1, y1}, {x2, y2}};
  Polyline(dc, pts, 2);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void gfDrawFocusRect(GFControl* control, const GFOutputTarget* target, HDC dc, const RECT* rect) {
  if (!target->shows_focus) return;
  if (control->state & GF_ST_READ_ONLY) return;
  if (control->flags_b & GF_FB_TWIN_DEVICE) return;
  int mode = SetBkMode(dc, OPAQUE);
  HGDIOBJ brush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
  HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  COLORREF back = SetBkColor(dc, 0xFFFFFF);
  COLORREF text = SetTextColor(dc, 0);
  DrawFocusRect(dc, rect);
  SetBkMode(dc, mode);
  SelectObject(dc, brush);
  SelectObject(dc, pen);
  SetBkColor(dc, back);
  SetTextColor(dc, text);
}

HWND gfTopLevelWindow(HWND window, int popup) {
  HWND w = window;
  while (w) {
    if (popup && (GetWindowLongW(w, GWL_STYLE) & WS_POPUP)) return w;
    HWND parent = GetParent(w);
    if (!parent) return w;
    w = parent;
  }
  return w;
}

GFControl* gfPrepareDC(GFControl* control, HDC) { return control; }
