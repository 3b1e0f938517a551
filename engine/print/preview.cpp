/* preview.cpp - the print preview: the page geometry (the printer's page, or a letter page
 * at screen resolution without a printer, with its margins, rulers and fitting zoom), the
 * bands placed on the sheet, the sheet with its dashed margin box, rulers and margin
 * markers painted, and the margin markers hit and dragged, a drop changing the margin by
 * Modify. Every value here is in screen pixels of the preview unless it says otherwise. */
#include "print/print_internal.h"

#define RULER_QUARTERS 12                 /* ruler thickness: (dpi / 4) x 12 / 16 */
#define LETTER_WIDTH_TENTHS 85            /* a letter page without a printer: 8.5 x 11 in */
#define LETTER_HEIGHT_TENTHS 110
#define MARGIN_BOX_COLOR 0xFF0000u        /* blue (BGR) */
#define MARKER_COLOR 0x808080u            /* grey */
#define RULER_POINTS 7                    /* the ruler font's size */
#define LABEL_TOP 0x922u                  /* single line, no clip, no prefix, right; top */
#define LABEL_BOTTOM_RIGHT 0x92Au         /* ... right, bottom */
#define LABEL_BOTTOM_LEFT 0x928u          /* ... left, bottom */
#define DRAG_ROP R2_NOTXORPEN
#define MARGIN_TEXT_CHARS 64

/* ---- Conversions ------------------------------------------------------------------------ */

/* v x num / den, unchanged when den is not positive (a zero resolution leaves the preview
 * unscaled: nothing divides by 0). */
static int32_t ratio(int64_t v, int64_t num, int64_t den) {
  if (den <= 0) return (int32_t)v;
  int64_t r = v * num / den;
  return r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : (int32_t)r;
}

/* Device pixels of the working resolution to screen pixels, across and down. */
static int32_t screen_x(const GFControl* c, int64_t v) { return ratio(v, c->screen_xres, c->printer_xres); }
static int32_t screen_y(const GFControl* c, int64_t v) { return ratio(v, c->screen_yres, c->printer_yres); }

/* Scaled by the preview zoom (percent; 0 unscaled). */
static int32_t zoomed(const GFControl* c, int64_t v) { return c->preview_zoom > 0 ? ratio(v, c->preview_zoom, 100) : (int32_t)v; }
/* The inverse: a zoomed length back to the unzoomed page. */
static int32_t unzoomed(int64_t v, int16_t zoom) { return zoom > 0 ? ratio(v, 100, zoom) : (int32_t)v; }

static int16_t to_i16(int64_t v) { return (int16_t)(v < INT16_MIN ? INT16_MIN : v > INT16_MAX ? INT16_MAX : v); }

int gfPhysicalOffset(HDC dc, POINT* out) {
  out->x = vm_pdc_get_device_caps(dc, PHYSICALOFFSETX);
  out->y = vm_pdc_get_device_caps(dc, PHYSICALOFFSETY);
  return 1;
}

int gfPhysicalSize(HDC dc, POINT* out) {
  out->x = vm_pdc_get_device_caps(dc, PHYSICALWIDTH);
  out->y = vm_pdc_get_device_caps(dc, PHYSICALHEIGHT);
  return 1;
}

static bool no_margins(GFControl* control) {
  GFWindowState* window = gfWindowState(control);
  return window && (window->style & GF_WS_NO_MARGINS);
}

/* ---- Layout ----------------------------------------------------------------------------- */

/* What the layout reads of the device: device pixels of the printable page, the physical
 * page and its unprintable offsets. */
struct PreviewDevice {
  HDC dc;
  bool printer;                           /* false: the window's device context */
  int32_t printable_width, printable_height;
  POINT offset, physical;
};

/* The printer's device context, or the window's with a letter page at its resolution. */
static PreviewDevice open_device(GFControl* control) {
  PreviewDevice d{};
  d.dc = gfPrinterDC(control, 0);
  d.printer = d.dc != nullptr;
  if (!d.dc) d.dc = GetDC(gfControlState(control)->window);
  int xres = d.dc ? vm_get_device_caps(d.dc, LOGPIXELSX) : 0;
  int yres = d.dc ? vm_get_device_caps(d.dc, LOGPIXELSY) : 0;
  control->printer_xres = (int16_t)(xres > 0 ? xres : control->screen_xres);
  control->printer_yres = (int16_t)(yres > 0 ? yres : control->screen_yres);
  if (d.printer) {
    d.printable_width = vm_pdc_get_device_caps(d.dc, HORZRES);
    d.printable_height = vm_pdc_get_device_caps(d.dc, VERTRES);
    gfPhysicalOffset(d.dc, &d.offset);
    gfPhysicalSize(d.dc, &d.physical);
  } else {
    /* a letter page at the window's resolution, every edge printable */
    d.printable_width = control->printer_xres * LETTER_WIDTH_TENTHS / 10;
    d.printable_height = control->printer_yres * LETTER_HEIGHT_TENTHS / 10;
    d.physical = POINT{d.printable_width, d.printable_height};
  }
  return d;
}

static void close_device(GFControl* control, PreviewDevice& d) {
  if (!d.dc) return;
  if (d.printer) DeleteDC(d.dc);
  else ReleaseDC(gfControlState(control)->window, d.dc);
}

void gfPreviewFitZoom(GFControl* control) {
  if (!(control->state & GF_ST_PREVIEW_ZOOM_FIT)) return;
  GFLayout* l = gfLayoutOf(control);
  GFPreviewGeometry& p = l->preview;
  int64_t need_x = (int64_t)p.physical_width + 2 * p.ruler_x;
  int64_t need_y = (int64_t)p.physical_height + 2 * p.ruler_y;
  int64_t gx = l->client_width < need_x && need_x > 0 ? l->client_width * 100 / need_x : 0;
  int64_t gy = l->client_height < need_y && need_y > 0 ? l->client_height * 100 / need_y : 0;
  /* a page that fits on one axis is shown unscaled */
  control->preview_zoom = to_i16(gx < gy ? gx : gy);
}

void gfPreviewLayout(GFControl* control) {
  if (!gfWindowTarget(control)->sheet) return;   /* the preview page is the window's */
  GFLayout* l = gfLayoutOf(control);
  GFPreviewGeometry& p = l->preview;
  p.margin_left = p.margin_top = p.margin_right = p.margin_bottom = 0;
  l->split_position = 0;
  bool rulers = (control->state & GF_ST_PREVIEW_RULERS) && !no_margins(control);
  p.ruler_x = rulers ? (int16_t)(control->screen_xres / 4 * RULER_QUARTERS / 16) : 0;
  p.ruler_y = rulers ? (int16_t)(control->screen_yres / 4 * RULER_QUARTERS / 16) : 0;

  PreviewDevice d = open_device(control);
  struct DeviceEnd {
    GFControl* control;
    PreviewDevice& d;
    ~DeviceEnd() { close_device(control, d); }
  } device_end{control, d};
  int32_t ox = screen_x(control, d.offset.x), oy = screen_y(control, d.offset.y);
  int32_t printable_w = screen_x(control, d.printable_width);
  int32_t printable_h = screen_y(control, d.printable_height);

  /* margins and the rows of a page measured as the printer measures them */
  GFPrintMarginsPx m{0, 0, 0, 0};
  int32_t body = 0;
  if (d.dc) {
    GFOutput as_paper = gfWindowOutputAs(control, GF_TARGET_PAPER);
    GFOutputScope paper(control, &as_paper);
    m = gfPrintMargins(control, as_paper.target, d.printer ? d.dc : nullptr, d.printable_height, d.printable_width);
    body = d.printable_height - gfBandListHeight(control, as_paper.target, control->header_band) -
           gfBandHeight(control, as_paper.target, control->footer_band) - m.top - m.bottom;
  }
  p.body_height = body > 0 ? body : 0;

  int32_t ux = screen_x(control, d.physical.x) - ox - printable_w;
  int32_t uy = screen_y(control, d.physical.y) - oy - printable_h;
  if (ux < 0) ux = 0;
  if (uy < 0) uy = 0;
  p.physical_width = ox + ux + printable_w;
  p.physical_height = oy + uy + printable_h;

  int16_t zoom = control->preview_zoom;
  gfPreviewFitZoom(control);
  if (control->preview_zoom != zoom) {    /* fonts and pictures were made for another scale */
    gfFreeGdiCaches(control, 0);
    gfReleaseObjectResources(control);
  }
  p.sheet_width = zoomed(control, p.physical_width) + 2 * p.ruler_x;
  p.sheet_height = zoomed(control, p.physical_height) + 2 * p.ruler_y;
  p.margin_left = to_i16(p.ruler_x + zoomed(control, ox + screen_x(control, m.left)));
  p.margin_top = to_i16(p.ruler_y + zoomed(control, oy + screen_y(control, m.top)));
  p.margin_right = to_i16(p.ruler_x + zoomed(control, ux + screen_x(control, m.right)));
  p.margin_bottom = to_i16(p.ruler_y + zoomed(control, uy + screen_y(control, m.bottom)));

  /* the bands and rows are drawn from the margin box's corner; a page holds body pixels */
  l->page_origin_x = p.margin_left;
  l->page_origin_y = p.margin_top;
  l->printer_page_height = p.body_height;
  int32_t output = p.sheet_width - p.margin_left - p.margin_right;
  l->printer_page_width = output > 0 ? output : 0;
}

/* ---- Band clips --------------------------------------------------------------------------- */

/* Replaces a band's region of one pane. */
static void set_region(GFBand* band, int pane, HRGN region) {
  if (band->regions[pane]) DeleteObject(band->regions[pane]);
  band->regions[pane] = region;
}

void gfPreviewBandClip(GFControl* control, int kind, GFBand* band) {
  if (!band) return;
  const GFOutputTarget* target = gfTargetOf(control);   /* the preview page drawn for */
  GFLayout* l = gfLayoutOf(control);
  const GFPreviewGeometry& p = l->preview;
  int32_t h = l->left_pane_position, v = l->page_top_offset;
  int32_t top_margin = p.margin_top, bottom_margin = p.margin_bottom, sheet = p.sheet_height;
  /* with pages side by side the page painted now stands in its column: from its origin one
   * column wide */
  int32_t column = control->page_column >= 1 ? l->page_origin_x - p.margin_left : 0;
  int32_t step = gfPreviewColumnStep(control);
  int32_t left = p.margin_left + column - h, right = l->client_width, top, bottom;
  int32_t headers = gfBandListHeight(control, target, control->header_band);
  int32_t footer = gfBandHeight(control, target, control->footer_band);
  switch (kind) {
    case GF_PREVIEW_HEADER:
      top = gfBandListHeightBefore(control, target, control->header_band, band);
      left += 1;
      bottom = top + gfBandHeight(control, target, band);
      break;
    case GF_PREVIEW_FOOTER:
      bottom = sheet - top_margin - bottom_margin;
      top = bottom - footer;
      break;
    case GF_PREVIEW_DETAIL:
      top = headers;
      bottom = sheet - footer - bottom_margin - top_margin;
      break;
    default:                              /* foreground and background: the whole page */
      top = 0;
      bottom = sheet - bottom_margin;
      break;
  }
  band->left = left, band->top = top, band->right = right, band->bottom = bottom;
  int32_t limit = p.sheet_width - p.margin_right - h;
  int64_t column_end = (int64_t)p.margin_left + column + step - h;
  if (step > 0 && column_end < limit) limit = (int32_t)column_end;
  if (limit > l->client_width) limit = l->client_width;
  int32_t split = l->split_position;
  set_region(band, 0, CreateRectRgn(left, top + top_margin - v - 1, split ? split : limit, bottom + top_margin - v));
  set_region(band, 1, split ? CreateRectRgn(split + gfSplitBarWidth() - 1, top_margin + top - 1, limit, bottom + top_margin)
                            : nullptr);
}

/* ---- Rulers ------------------------------------------------------------------------------- */

int gfRulerTickLength(int thickness, int tick, int metric) {
  int whole = metric ? 10 : 16;
  if (tick % whole == 0) return thickness * 7 / 8;
  int k;
  if (metric) k = tick % 5 == 0 ? 12 : 6;
  else k = tick % 8 == 0 ? 15 : tick % 4 == 0 ? 12 : tick % 2 == 0 ? 9 : 6;
  return thickness * 3 / 4 * k / 16;
}

/* Whether the rulers count centimetres: units of 1/1000 cm, or units other than 1/1000 inch
 * where the regional measure is not the inch (1). */
static bool metric_rulers(const GFControl* control) {
  if (control->units == GF_UNITS_CM1000) return true;
  return control->units != GF_UNITS_INCH1000 && vm_get_profile_int(u"intl", u"iMeasure", 1) != 1;
}

/* The ruler font, made on first use and kept with the layout. */
static HFONT ruler_font(GFControl* control) {
  GFPreviewGeometry& p = gfLayoutOf(control)->preview;
  if (p.ruler_font) return p.ruler_font;
  LOGFONTW font{};
  font.lfHeight = -(control->screen_yres * RULER_POINTS) / 72;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = 0;
  font.lfQuality = 1;                     /* draft */
  font.lfPitchAndFamily = 34;             /* variable pitch, swiss */
  lstrcpyW(font.lfFaceName, u"Arial");
  p.ruler_font = CreateFontIndirectW(&font);
  return p.ruler_font;
}

/* Draws a one-pixel line from (x1, y1) towards (x2, y2), the end excluded. */
static void line(HDC dc, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  POINT points[2] = {{x1, y1}, {x2, y2}};
  Polyline(dc, points, 2);
}

/* The label of whole unit n in box, in format. */
static void label(HDC dc, int n, RECT box, UINT format) {
  WCHAR text[16];
  qx_snprintfW(text, 16, u"%d", n);
  DrawTextW(dc, text, -1, &box, format);
}

/* What the two pairs of rulers share: the sheet, the scroll positions, the tick count. */
struct RulerPass {
  HDC dc;
  const GFPreviewGeometry* p;
  int32_t h, v;
  bool metric;
  int step;                               /* 2 at zooms below 50 percent, else 1 */
  int whole;                              /* ticks of a whole unit: 10 mm or 16 sixteenths */
  RECT update;                            /* what the paint shows: ticks and labels outside it
                                             are left out (a scroll paints a strip) */
};

/* Whether the span from..to (a tick with its label box) meets the span low..high. */
static bool meets(int32_t from, int32_t to, LONG low, LONG high) { return to >= low && from <= high; }

/* Ticks of the physical length (unzoomed; zoomed the drawn length) at resolution dpi: the
 * count of millimetres or sixteenths; 0 without a resolution. */
static int32_t tick_count(int32_t physical, int dpi, bool metric) {
  if (dpi <= 0) return 0;
  return metric ? (int32_t)(((int64_t)physical * 10 / dpi) * 254 / 100) : (int32_t)((int64_t)physical * 16 / dpi);
}

/* The ticks and labels of the top and bottom rulers. */
static void ticks_across(RulerPass& r, int32_t n, int32_t length) {
  const GFPreviewGeometry& p = *r.p;
  int32_t rx = p.ruler_x, ry = p.ruler_y;
  int32_t top_edge = ry - r.v, bottom_edge = p.sheet_height - r.v - ry;
  if (!meets(-r.v, top_edge, r.update.top, r.update.bottom) &&
      !meets(bottom_edge, p.sheet_height - r.v, r.update.top, r.update.bottom))
    return;                               /* neither ruler is in the paint */
  for (int32_t i = 0; n > 0 && i <= n; i += r.step) {
    int32_t x = (int32_t)((int64_t)i * length / n) + rx - r.h;
    if (!meets(x - 1 - rx, x + 1, r.update.left, r.update.right)) continue;
    int tick = gfRulerTickLength(ry, i, r.metric);
    line(r.dc, x, top_edge - 1, x, top_edge - 1 - tick);
    line(r.dc, x, bottom_edge + 1, x, bottom_edge + 1 + tick);
    if (i == 0 || i % r.whole) continue;
    label(r.dc, i / r.whole, RECT{x - 1 - rx, -r.v, x - 1, top_edge}, LABEL_TOP);
    label(r.dc, i / r.whole, RECT{x - 1 - rx, bottom_edge + 1, x - 1, p.sheet_height - r.v}, LABEL_BOTTOM_RIGHT);
  }
}

/* The ticks and labels of the left and right rulers. */
static void ticks_down(RulerPass& r, int32_t n, int32_t length) {
  const GFPreviewGeometry& p = *r.p;
  int32_t rx = p.ruler_x, ry = p.ruler_y;
  int32_t left_edge = rx - r.h, right_edge = p.sheet_width - rx - r.h;
  if (!meets(-r.h, left_edge, r.update.left, r.update.right) &&
      !meets(right_edge, p.sheet_width - r.h, r.update.left, r.update.right))
    return;
  for (int32_t i = 0; n > 0 && i <= n; i += r.step) {
    int32_t y = (int32_t)((int64_t)i * length / n) + ry - r.v;
    if (!meets(y - 1 - ry, y + 1, r.update.top, r.update.bottom)) continue;
    int tick = gfRulerTickLength(rx, i, r.metric);
    line(r.dc, left_edge - 1, y, left_edge - 1 - tick, y);
    line(r.dc, right_edge + 1, y, right_edge + 1 + tick, y);
    if (i == 0 || i % r.whole) continue;
    label(r.dc, i / r.whole, RECT{-r.h, y - 1 - ry, left_edge, y - 1}, LABEL_BOTTOM_LEFT);
    label(r.dc, i / r.whole, RECT{right_edge + 1, y - 1 - ry, p.sheet_width - r.h, y - 1}, LABEL_BOTTOM_RIGHT);
  }
}

void gfDrawMarginMarker(GFControl* control, GFPaintContext* paint, int32_t position, int across, int32_t edge) {
  const GFPreviewGeometry& p = gfLayoutOf(control)->preview;
  HDC dc = paint->dc;
  SIZE size{};
  int fit = 0;
  GetTextExtentExPointW(dc, u"w", 1, 0, &fit, nullptr, &size);
  int32_t d = (size.cx + 1) / 2;
  if (d < 4) d = 4;
  int32_t e = edge, f = edge + (across ? p.ruler_y : p.ruler_x) - 2, q = position;
  /* two arrow heads joined by a stem two pixels wide, across; down with x and y exchanged */
  const int32_t along[15][2] = {{q, e},         {q - d, e + d},         {q - d, e + d + 1},
                                {q - 1, e + d + 1}, {q - 1, f - d - 1}, {q - d, f - d - 1},
                                {q - d, f - d}, {q, f},                 {q + d, f - d},
                                {q + d, f - d - 1}, {q + 1, f - d - 1}, {q + 1, e + d + 1},
                                {q + d, e + d + 1}, {q + d, e + d},     {q, e}};
  POINT points[15];
  for (int i = 0; i < 15; i++)
    points[i] = across ? POINT{along[i][0], along[i][1]} : POINT{along[i][1], along[i][0]};
  Polygon(dc, points, 15);
}

/* The DC's tools and background mode as they were, put back on every way out. */
struct DcState {
  HDC dc;
  HGDIOBJ pen, brush, font;
  int mode;
  explicit DcState(HDC d)
      : dc(d), pen(GetCurrentObject(d, OBJ_PEN)), brush(GetCurrentObject(d, OBJ_BRUSH)),
        font(GetCurrentObject(d, OBJ_FONT)), mode(GetBkMode(d)) {}
  ~DcState() {
    SelectObject(dc, pen);
    SelectObject(dc, brush);
    SelectObject(dc, font);
    SetBkMode(dc, mode);
  }
};

void gfPreviewRulers(GFControl* control, GFPaintContext* paint) {
  GFLayout* l = gfLayoutOf(control);
  const GFPreviewGeometry& p = l->preview;
  HDC dc = paint->dc;
  DcState kept(dc);
  paint->current_font = nullptr, paint->current_pen = nullptr, paint->current_brush = nullptr;
  RulerPass r{dc, &p, paint->right_pane ? l->right_pane_position : l->left_pane_position, l->page_top_offset,
              metric_rulers(control), 1, 0, paint->update};
  r.whole = r.metric ? 10 : 16;
  r.step = control->preview_zoom >= 1 && control->preview_zoom <= 49 ? 2 : 1;
  if (HFONT font = ruler_font(control)) SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);

  /* the sheet */
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  Rectangle(dc, p.ruler_x - r.h, p.ruler_y - r.v, p.sheet_width - p.ruler_x - r.h + 1,
            p.sheet_height - r.v - p.ruler_y + 1);
  /* the printable box */
  int32_t box_left = p.margin_left - r.h, box_top = p.margin_top - r.v;
  int32_t box_right = p.sheet_width - r.h - p.margin_right, box_bottom = p.sheet_height - r.v - p.margin_bottom;
  if (!no_margins(control)) {
    HPEN dashed = CreatePen(PS_DASH, 0, MARGIN_BOX_COLOR);
    SelectObject(dc, dashed);
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, box_left, box_top, box_right + 1, box_bottom + 1);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    DeleteObject(dashed);
  }
  if (p.ruler_x == 0 && p.ruler_y == 0) return;   /* rulers off: no ticks, no markers */

  ticks_across(r, tick_count(p.physical_width, control->screen_xres, r.metric), zoomed(control, p.physical_width));
  ticks_down(r, tick_count(p.physical_height, control->screen_yres, r.metric), zoomed(control, p.physical_height));

  /* the margin markers on every ruler */
  HBRUSH grey = CreateSolidBrush(MARKER_COLOR);
  SelectObject(dc, grey);
  SelectObject(dc, GetStockObject(WHITE_PEN));
  int32_t top_ruler = 1 - r.v, bottom_ruler = p.sheet_height - p.ruler_y - r.v + 1;
  int32_t left_ruler = 1 - r.h, right_ruler = p.sheet_width - p.ruler_x - r.h + 1;
  for (int32_t edge : {top_ruler, bottom_ruler}) {
    gfDrawMarginMarker(control, paint, box_left, 1, edge);
    gfDrawMarginMarker(control, paint, box_right, 1, edge);
  }
  for (int32_t edge : {left_ruler, right_ruler}) {
    gfDrawMarginMarker(control, paint, box_top, 0, edge);
    gfDrawMarginMarker(control, paint, box_bottom, 0, edge);
  }
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(grey);
}

/* ---- Margin hit test ---------------------------------------------------------------------- */

/* A marker cursor of the library, loaded on first use and kept with the layout. */
static HCURSOR marker_cursor(GFControl* control, int down) {
  HCURSOR& cursor = gfLayoutOf(control)->preview.cursors[down];
  if (!cursor)
    cursor = LoadCursorW(gfLibrary.module, MAKEINTRESOURCEW(down ? GF_MARGIN_CURSOR_DOWN : GF_MARGIN_CURSOR_ACROSS));
  return cursor;
}

/* Whether (x, y) lies in the strip four pixels wide centred on at, between from and to
 * (right and bottom edges excluded). */
static bool on_marker(int32_t across, int32_t along, int32_t at, int32_t from, int32_t to) {
  return across >= at - 2 && across < at + 2 && along >= from && along < to;
}

HCURSOR gfPreviewMarginHitTest(GFControl* control, int32_t x, int32_t y) {
  GFLayout* l = gfLayoutOf(control);
  const GFPreviewGeometry& p = l->preview;
  l->pointer_kind = 0;
  int32_t h = l->split_position && x > l->split_position ? l->right_pane_position : l->left_pane_position;
  int32_t v = l->page_top_offset, w = p.sheet_width, s = p.sheet_height;
  int32_t left = p.margin_left - h, top = p.margin_top - v;
  int32_t right = w - h - p.margin_right, bottom = s - v - p.margin_bottom;
  if (x >= left && x <= right && y >= top && y <= bottom) return nullptr;   /* edges count inside */
  int16_t kind = 0;
  if (p.ruler_x || p.ruler_y) {
    int32_t rx = p.ruler_x, ry = p.ruler_y;
    auto across = [&](int32_t at) {       /* on the top or the bottom ruler */
      return on_marker(x, y, at, -v, ry - v) || on_marker(x, y, at, s - ry - v, s - v);
    };
    auto down = [&](int32_t at) {         /* on the left or the right ruler */
      return on_marker(y, x, at, -h, rx - h) || on_marker(y, x, at, w - rx - h, w - h);
    };
    kind = across(left) ? 11 : across(right) ? 12 : down(top) ? 13 : down(bottom) ? 14 : 0;
  }
  l->pointer_kind = kind;
  if (kind) return marker_cursor(control, kind >= 13);
  HWND window = gfControlState(control)->window;
  return window ? (HCURSOR)GetClassLongPtrW(window, GCL_HCURSOR) : nullptr;
}

/* ---- Margin drag -------------------------------------------------------------------------- */

void gfPreviewDragBegin(GFControl* control, int32_t x, int32_t y) {
  GFLayout* l = gfLayoutOf(control);
  GFPreviewGeometry& p = l->preview;
  int16_t at = to_i16(l->pointer_kind <= 12 ? x : y);
  p.drag_start = p.drag_line = at;
  p.first_draw = 1;
}

void gfPreviewDragLine(GFControl* control, int32_t x, int32_t y) {
  GFLayout* l = gfLayoutOf(control);
  GFPreviewGeometry& p = l->preview;
  HWND window = gfControlState(control)->window;
  HDC dc = window ? GetDC(window) : nullptr;
  if (!dc) return;
  bool across = l->pointer_kind <= 12;
  int old = SetROP2(dc, DRAG_ROP);
  HGDIOBJ pen = SelectObject(dc, GetStockObject(BLACK_PEN));
  auto draw = [&](int32_t at) {
    if (across) line(dc, at, 0, at, l->client_height);
    else line(dc, 0, at, l->client_width, at);
  };
  if (p.first_draw) p.first_draw = 0;
  else draw(p.drag_line);                 /* the same line again takes the last one away */
  p.drag_line = to_i16(across ? x : y);
  draw(p.drag_line);
  SelectObject(dc, pen);
  SetROP2(dc, old);
  ReleaseDC(window, dc);
}

/* The Modify text that a drop at (x, y) of the marker kind asks for, into text; false for
 * another kind or a margin that stays as it is (the drop then only repaints). Lengths are
 * in screen pixels of the unzoomed page. */
static bool margin_text(GFControl* control, int kind, int32_t x, int32_t y, WCHAR* text) {
  GFLayout* l = gfLayoutOf(control);
  const GFPreviewGeometry& p = l->preview;
  int16_t z = control->preview_zoom;
  int32_t h = l->split_position && x > l->split_position ? l->right_pane_position : l->left_pane_position;
  int32_t v = l->page_top_offset;
  /* the printable page in screen pixels */
  int32_t page_w = 0, page_h = 0;
  if (HDC dc = gfPrinterDC(control, 0)) {
    page_w = screen_x(control, vm_pdc_get_device_caps(dc, HORZRES));
    page_h = screen_y(control, vm_pdc_get_device_caps(dc, VERTRES));
    DeleteDC(dc);
  } else {
    page_w = control->screen_xres * LETTER_WIDTH_TENTHS / 10;
    page_h = control->screen_yres * LETTER_HEIGHT_TENTHS / 10;
  }
  int16_t zoom = control->zoom;
  control->zoom = control->preview_zoom = 0;    /* margins are paper lengths */
  int32_t value;
  const WCHAR* format;
  bool done = true;
  switch (kind) {
    case 11: case 12: {
      value = kind == 11 ? h + x - p.ruler_x + 1 : p.sheet_width - p.ruler_x - (h + x);
      if (value < 0) value = 0;
      value = unzoomed(value, z);
      int32_t other = gfUnitsToPixelsX(control, gfWindowTarget(control),
                                       kind == 11 ? control->print_margin_right : control->print_margin_left);
      if (value + other > page_w) value = page_w - other - 1;
      if (value < 0) value = 0;
      format = kind == 11 ? u"gridform.print.margin.left=%ld" : u"gridform.print.margin.right=%ld";
      value = gfPixelsToUnitsX(control, gfWindowTarget(control), value);
      done = value != (kind == 11 ? control->print_margin_left : control->print_margin_right);
      break;
    }
    case 13: case 14: {
      value = kind == 13 ? y - p.ruler_y + v + 1 : p.sheet_height - p.ruler_y - (v + y);
      if (value < 0) value = 0;
      value = unzoomed(value, z);
      int32_t other = gfUnitsToPixelsY(control, gfWindowTarget(control),
                                       kind == 13 ? control->print_margin_bottom : control->print_margin_top);
      if (value + other > page_h) value = page_h - other - 1;
      if (value < 0) value = 0;
      format = kind == 13 ? u"gridform.print.margin.top=%ld" : u"gridform.print.margin.bottom=%ld";
      value = gfPixelsToUnitsY(control, gfWindowTarget(control), value);
      done = value != (kind == 13 ? control->print_margin_top : control->print_margin_bottom);
      break;
    }
    default: done = false; value = 0; format = nullptr;
  }
  control->zoom = zoom;
  control->preview_zoom = z;
  if (!done) return false;
  qx_snprintfW(text, MARGIN_TEXT_CHARS, format, value);
  return true;
}

void gfPreviewMarginDrag(GFControl* control, int32_t x, int32_t y) {
  GFLayout* l = gfLayoutOf(control);
  control->flags_b &= ~GF_FB_MARGIN_DRAG;
  HWND window = gfControlState(control)->window;
  WCHAR text[MARGIN_TEXT_CHARS];
  int kind = l->pointer_kind;
  if (!margin_text(control, kind, x, y, text)) {
    if (window) {
      InvalidateRect(window, nullptr, TRUE);
      UpdateWindow(window);
    }
    return;
  }
  if (WCHAR* error = gfModify(window, text)) gfStgFree(window, error);
  gfNotify(control, GFN_PRINTMARGINCHANGE);
}

/* The seam's drag entry: phase 0 begins, 1 follows, 2 drops. */
static void preview_drag(GFControl* control, int phase, int x, int y) {
  switch (phase) {
    case 0: gfPreviewDragBegin(control, x, y); break;
    case 1: gfPreviewDragLine(control, x, y); break;
    default: gfPreviewMarginDrag(control, x, y); break;
  }
}

void gfInstallPreviewSeams(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.preview_layout = gfPreviewLayout;
  seam.preview_band_clip = gfPreviewBandClip;
  seam.preview_rulers = gfPreviewRulers;
  seam.preview_hit_test = gfPreviewMarginHitTest;
  seam.preview_drag = preview_drag;
  gfSetWindowSeam(&seam);
}
