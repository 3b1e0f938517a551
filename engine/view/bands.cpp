/* bands.cpp - band layout inside the client area (one function places every band, and
 * painting and hit tests read what it wrote), the clip regions of the bands, and the
 * geometry of drawing objects: positions by type, rectangles, borders, measured sizes and
 * the widest extent of the definition. */
#include <string.h>

#include "expr/expr.h"
#include "syntax/attr_tables.h"
#include "view/layout.h"
#include "view/paint.h"
#include "view/report_layout.h"
#include "view/view.h"

#define MEASURE_FORMAT 0xD10u             /* calculate, no prefix, no clip, word break */
#define HOTKEY_TEXT_MAX 255               /* longest text whose hot-key marks are removed */

int32_t gfBandHeight(GFControl* control, const GFOutputTarget* target, const GFBand* band) {
  return band ? gfUnitsToPixelsY(control, target, band->height) : 0;
}

int gfIsDetailBand(GFControl* control, const GFBand* band) {
  return band && band == control->detail_band;
}

/* ---- Band layout ------------------------------------------------------------------------ */

static void set_rect(GFBand* band, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  band->left = left;
  band->top = top;
  band->right = right;
  band->bottom = bottom;
}

/* Rows have one height when no group, autosize band or per-row height can change it. */
static bool uniform_rows(GFControl* control) {
  return control->group_count == 0 && control->detail_band &&
         !control->detail_band->height_autosize &&
         !(gfLayoutOf(control)->flags & GF_LF_ROW_HEIGHTS);
}

/* The pixel left below a header band: one between consecutive header bands, and below the
 * last one on the screen, where the grid draws its line under the headers. On a page
 * (paper and the preview's pages) the rows begin right below the last header band, so a
 * page body of whole rows holds every one of them and the pages counted are the pages
 * printed. */
static int32_t header_step(const GFOutputTarget* target, const GFBand* band) {
  return band->next || !target->paged ? 1 : 0;
}

/* Places every band: header bands stacked with one pixel between them, the footer at the
 * bottom but never over the headers, the detail band between them with the area left for
 * rows (whole rows only when every row has the detail height). Painting and hit tests
 * read these rectangles; no other code computes band tops. */
void gfLayoutBands(GFControl* control, int32_t width, int32_t height) {
  GFLayout* l = gfLayoutOf(control);
  l->client_height = height;
  l->client_width = (int16_t)width < 0 ? 0 : width;
  l->line_step = l->client_width / 8 > 10 ? l->client_width / 8 : 10;
  /* the preview page (its zoom may fit this client size) before any band is measured; a
   * nested child shows on its parent's page */
  const GFOutputTarget* target = gfTargetOf(control);   /* what the bands are placed for */
  if (target->sheet && !(control->flags_b & GF_FB_NESTED_CHILD) && gfGetWindowSeam()->preview_layout)
    gfGetWindowSeam()->preview_layout(control);
  int32_t x0 = target->device_pixels ? l->page_origin_x : 0, right = l->client_width;
  int32_t sum = 0;
  for (GFBand* b = control->header_band; b; b = b->next) {
    int32_t h = gfBandHeight(control, target, b);
    set_rect(b, x0, sum, right, sum + h);
    sum += h + header_step(target, b);
  }
  int32_t f = gfBandHeight(control, target, control->footer_band);
  if (control->footer_band) {
    int32_t top = height - f > sum ? height - f : sum;
    set_rect(control->footer_band, x0, top, right, top + f);
  }
  int32_t d = height;
  if (height > sum) d = height - sum;
  if (d > f) d -= f;
  int32_t r = gfBandHeight(control, target, control->detail_band);
  if (uniform_rows(control) && r > 0 && r < d) d = r * (d / r);
  l->detail_area_height = d;
  if (control->detail_band) set_rect(control->detail_band, x0, sum, right, sum + d);
  if (control->background_band) set_rect(control->background_band, x0, 0, right, height);
  if (control->foreground_band) set_rect(control->foreground_band, x0, 0, right, height);
}

/* Calls fn for the header bands, the footer, the detail, the background and the
 * foreground band, each once. */
template <class Fn>
static void each_placed_band(GFControl* control, Fn fn) {
  for (GFBand* b = control->header_band; b; b = b->next) fn(b);
  for (GFBand* b : {control->footer_band, control->detail_band, control->background_band,
                    control->foreground_band})
    if (b) fn(b);
}

void gfFreeBandRegions(GFControl* control) {
  each_placed_band(control, [](GFBand* b) {
    for (HRGN& r : b->regions) {
      if (r) DeleteObject(r);
      r = nullptr;
    }
  });
}

void gfBuildBandRegions(GFControl* control) {
  gfFreeBandRegions(control);
  GFLayout* l = gfLayoutOf(control);
  int32_t y0 = gfDevicePixels(control) ? l->page_origin_y : 0, w = gfSplitBarWidth();
  int32_t split = l->split_position;
  each_placed_band(control, [&](GFBand* b) {
    b->regions[0] = CreateRectRgn(b->left, b->top + y0 - 1, split ? split : l->client_width,
                                  b->bottom + y0);
    if (split) b->regions[1] = CreateRectRgn(split + w - 1, b->top + y0 - 1, l->client_width,
                                             b->bottom + y0);
  });
}

int32_t gfBandListHeightBefore(GFControl* control, const GFOutputTarget* target, GFBand* first, GFBand* stop) {
  int32_t sum = 0;
  for (GFBand* b = first; b && b != stop; b = b->next) sum += gfBandHeight(control, target, b) + header_step(target, b);
  return sum;
}

int32_t gfBandListHeight(GFControl* control, const GFOutputTarget* target, GFBand* first) {
  return gfBandListHeightBefore(control, target, first, nullptr);
}

int32_t gfBandListHeightAfter(GFControl* control, const GFOutputTarget* target, GFBand* first, GFBand* band) {
  for (GFBand* b = first; b; b = b->next)
    if (b == band) return gfBandListHeight(control, target, b->next);
  return 0;
}

int gfIsHeaderBand(GFControl* control, GFBand* band) {
  for (GFBand* b = control->header_band; b; b = b->next)
    if (b == band) return 1;
  return 0;
}

GFGroup* gfFindGroupByLevel(GFGroup* first, int level) {
  for (GFGroup* g = first; g; g = g->next)
    if (g->index + 1 == level) return g;
  return nullptr;
}

/* ---- Object positions ----------------------------------------------------------------------- */

static bool whole_window(const GFObject* o) { return (o->flags & GF_OF_NO_EXTENT) != 0; }
static bool autosize(const GFObject* o) { return (o->flags & GF_OF_HEIGHT_AUTOSIZE) != 0; }
static int32_t absolute(int32_t v) { return v < 0 ? -v : v; }

int32_t gfReplicaOffset(const GFObject* object) {
  if (object->type == GF_OBJ_COLUMN) return ((const GFColumnObject*)object)->row_in_detail;
  if (object->type == GF_OBJ_TABLEBLOB) return ((const GFTableBlobObject*)object)->row_in_detail;
  return 0;
}

int gfObjectVisible(GFControl* control, GFObject* object, int32_t row) {
  if (!object->visible) return 1;
  GFEvalContext ctx = gfEvalRow(control, row);
  return gfEvalIntAttr(&ctx, object->visible) != 0;
}

/* Whether row r is a row of the primary buffer. */
static bool row_exists(GFControl* control, int32_t row) {
  return row >= 0 && row < gfRowCount(control);
}

int32_t gfObjectX(GFControl* control, GFObject* object) {
  if (whole_window(object)) return 0;
  if (object->type == GF_OBJ_LINE) {
    GFLineObject* line = (GFLineObject*)object;
    int32_t a = gfIntAttrConstant(control, line->x1), b = gfIntAttrConstant(control, line->x2);
    return a < b ? a : b;
  }
  return gfIntAttrConstant(control, object->x);
}

int32_t gfObjectY(GFControl* control, GFObject* object, int32_t row) {
  if (whole_window(object)) return 0;
  GFEvalContext ctx = gfEvalRow(control, row);
  if (object->type == GF_OBJ_LINE) {
    GFLineObject* line = (GFLineObject*)object;
    int32_t a = gfEvalIntAttr(&ctx, line->y1), b = gfEvalIntAttr(&ctx, line->y2);
    return a < b ? a : b;
  }
  return gfEvalIntAttr(&ctx, object->y);
}

int32_t gfObjectWidth(GFControl* control, GFObject* object) {
  if (whole_window(object)) return 0;
  if (object->type == GF_OBJ_LINE) {
    GFLineObject* line = (GFLineObject*)object;
    return absolute(gfIntAttrConstant(control, line->x1) - gfIntAttrConstant(control, line->x2)) + 1;
  }
  if (object->type == GF_OBJ_CROSSTAB) return 0;
  return gfIntAttrConstant(control, object->width);
}

int32_t gfObjectXSlid(GFControl* control, GFObject* object, HDC dc, int32_t row) {
  if (whole_window(object)) return 0;
  if (object->type == GF_OBJ_LINE) return gfObjectX(control, object);
  if (!(object->flags & GF_OF_SLIDELEFT)) {
    GFEvalContext ctx = gfEvalRow(control, row);
    return gfEvalIntAttr(&ctx, object->x);
  }
  return gfSlideX(control, object, dc, object->x, row);
}

int32_t gfObjectYSlid(GFControl* control, GFObject* object, HDC dc, int32_t row) {
  if (whole_window(object)) return 0;
  if (object->type == GF_OBJ_LINE ||
      !(object->flags & (GF_OF_SLIDEUP_ALLABOVE | GF_OF_SLIDEUP_DIRECTLYABOVE)))
    return gfObjectY(control, object, row);
  return gfSlideY(control, object, dc, object->y, row);
}

int32_t gfObjectHeight(GFControl* control, GFObject* object, HDC dc, int32_t row, int measure) {
  if (whole_window(object)) return gfLayoutOf(control)->client_height;
  if (measure && autosize(object)) {
    int32_t r = row + (object->type == GF_OBJ_COLUMN ? gfReplicaOffset(object) : 0);
    return row_exists(control, r) ? gfObjectMeasuredHeight(control, object, dc, r) : 0;
  }
  GFEvalContext ctx = gfEvalRow(control, row);
  if (object->type == GF_OBJ_LINE) {
    GFLineObject* line = (GFLineObject*)object;
    return absolute(gfEvalIntAttr(&ctx, line->y1) - gfEvalIntAttr(&ctx, line->y2)) + 1;
  }
  if (object->type == GF_OBJ_CROSSTAB) return 0;
  return gfEvalIntAttr(&ctx, object->height);
}

void gfObjectRect(GFControl* control, GFObject* object, GFRect* out, int32_t y_offset, int32_t row) {
  GFLayout* l = gfLayoutOf(control);
  if (whole_window(object)) {
    *out = {0, 0, l->client_width, l->client_height};
    return;
  }
  int32_t height;
  GFEvalContext ctx = gfEvalRow(control, row);
  if (object->type == GF_OBJ_LINE) {
    GFLineObject* line = (GFLineObject*)object;
    int32_t x1 = gfEvalIntAttr(&ctx, line->x1), x2 = gfEvalIntAttr(&ctx, line->x2);
    int32_t y1 = gfEvalIntAttr(&ctx, line->y1), y2 = gfEvalIntAttr(&ctx, line->y2);
    out->left = x1 < x2 ? x1 : x2;
    out->right = x1 < x2 ? x2 : x1;
    out->top = y1 < y2 ? y1 : y2;
    height = absolute(y2 - y1);
  } else if (object->type == GF_OBJ_CROSSTAB) {
    *out = {-1, -1, -1, -1};
    height = -1;
  } else {
    out->left = gfEvalIntAttr(&ctx, object->x);
    out->right = out->left + gfEvalIntAttr(&ctx, object->width);
    out->top = gfEvalIntAttr(&ctx, object->y);
    height = gfEvalIntAttr(&ctx, object->height);
  }
  if (object->band == control->detail_band && row_exists(control, row))
    if (GFRowExt* ext = gfRowExtOf(control, row)) out->top += ext->y;
  out->top += y_offset;
  out->bottom = out->top + height;
}

/* The border attribute of the types whose rectangle grows by it; NULL for the others. */
static GFAttrValue* border_of(GFObject* o) {
  const GFObjectTypeDesc* t = gfObjectType(o->type);
  return t && t->border && (t->flags & GF_TF_BORDER_FRAME) ? *(GFAttrValue**)t->border(o)
                                                             : nullptr;
}

void gfBorderRect(GFControl* control, GFObject* object, GFRect* rect, int32_t row) {
  GFAttrValue* attr = border_of(object);
  GFEvalContext ctx = gfEvalRow(control, row);
  int border = attr ? gfEvalIntAttr(&ctx, attr) : 0;
  int cx = GetSystemMetrics(SM_CXDLGFRAME), cy = GetSystemMetrics(SM_CYDLGFRAME);
  struct Grow { int32_t left, top, right, bottom; };
  Grow g{0, 0, 0, 0};
  switch (border) {
    case 1: g = {1, 1, 4, 4}; break;            /* shadow box */
    case 2: g = {1, 1, 1, 1}; break;            /* box */
    case 3: g = {cx, cy, cx, cy}; break;        /* resize */
    case 4: g = {0, 0, 0, 2}; break;            /* underline */
    case 5: case 6: g = {2, 2, 2, 2}; break;    /* 3D lowered, raised */
    default: break;
  }
  rect->left -= g.left;
  rect->top -= g.top;
  rect->right += g.right;
  rect->bottom += g.bottom;
}

int gfRectsOverlap(const GFRect* a, const GFRect* b) {
  return a->left <= b->right && b->left <= a->right && a->top <= b->bottom && b->top <= a->bottom;
}

BOOL gfInvalidate(GFControl* control, const GFRect* rect, BOOL erase) {
  HWND window = gfControlState(control)->window;
  if (!window) return FALSE;
  RECT r;
  if (rect) r = {rect->left, rect->top, rect->right, rect->bottom};
  return InvalidateRect(window, rect ? &r : nullptr, erase);
}

/* ---- Texts and measuring ---------------------------------------------------------------- */

int gfTextIsBlank(const WCHAR* text) {
  if (!text) return 1;
  for (; *text; text++)
    if (*text != u' ') return 0;
  return 1;
}

/* The node kind reading a column of the type. */
static int column_kind(int type) {
  switch (type) {
    case GF_TYPE_CHAR: return GF_EK_COL_STRING;
    case GF_TYPE_DATE: return GF_EK_COL_DATE;
    case GF_TYPE_TIME: return GF_EK_COL_TIME;
    case GF_TYPE_DATETIME: case GF_TYPE_TIMESTAMP: return GF_EK_COL_DATETIME;
    case GF_TYPE_BLOB: case GF_TYPE_BLOB_RUNTIME: return -1;
    default: return GF_EK_COL_NUMBER;
  }
}

static WCHAR* copy_text(GFControl* control, const WCHAR* text, int32_t length) {
  WCHAR* out = (WCHAR*)vm_mem_alloc(control->heap, sizeof(WCHAR) * ((size_t)length + 1), 0);
  if (!out) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  memcpy(out, text, sizeof(WCHAR) * (size_t)length);
  out[length] = 0;
  return out;
}

WCHAR* gfObjectText(GFControl* control, GFObject* object, int32_t row) {
  GFTable* table = control->table;
  GFEvalContext ctx = gfEvalRow(control, row);
  switch (object->type) {
    case GF_OBJ_COLUMN: {
      int id = ((GFColumnObject*)object)->column_id;
      if (!table || id < 1 || id >= table->column_count || !row_exists(control, row)) return nullptr;
      int kind = column_kind(table->columns[id].type);
      if (kind < 0) return nullptr;
      GFExprColumn node{};
      node.kind = (int16_t)kind;
      node.column = (int16_t)id;
      GFRefString* text = gfEvalToText(&node, &ctx);
      if (!text) return nullptr;
      WCHAR* out = copy_text(control, text->text, text->length);
      gfRefStringRelease(control, text);
      return out;
    }
    case GF_OBJ_COMPUTE: {
      uint32_t status = 0;
      return gfComputeDisplayText(&ctx, (GFComputeObject*)object, &status);
    }
    case GF_OBJ_TEXT: {
      const WCHAR* text = gfEvalStringAttr(&ctx, ((GFTextObject*)object)->text);
      return text ? copy_text(control, text, lstrlenW(text)) : nullptr;
    }
    default:
      return nullptr;
  }
}

GFAttrValue* gfObjectAlignment(GFObject* o) {
  const GFObjectTypeDesc* t = gfObjectType(o->type);
  return t && t->alignment ? *(GFAttrValue**)t->alignment(o) : nullptr;
}

/* A device context to measure in: the caller's, else the screen's, released by the scope. */
struct MeasureDC {
  HDC dc;
  bool own;
  HFONT font = nullptr;
  HGDIOBJ old_font = nullptr;
  explicit MeasureDC(HDC given) : dc(given ? given : GetDC(nullptr)), own(!given) {}
  ~MeasureDC() {
    if (font) {
      SelectObject(dc, old_font);
      DeleteObject(font);
    }
    if (own) ReleaseDC(nullptr, dc);
  }
  /* Selects the object's font for the context's row: face, height (negative: points),
   * weight, italic. */
  void select(const GFEvalContext* ctx, GFFontRecord* record) {
    if (!record) return;
    LOGFONTW lf{};
    int32_t h = record->slots[GF_FONT_HEIGHT] ? gfEvalIntAttr(ctx, record->slots[GF_FONT_HEIGHT]) : 0;
    lf.lfHeight = h < 0 ? -(int32_t)((int64_t)-h * ctx->control->screen_yres / 72) : h;
    lf.lfWeight = record->slots[GF_FONT_WEIGHT] ? gfEvalIntAttr(ctx, record->slots[GF_FONT_WEIGHT]) : 400;
    lf.lfItalic = record->slots[GF_FONT_ITALIC] && gfEvalIntAttr(ctx, record->slots[GF_FONT_ITALIC]) ? 1 : 0;
    const WCHAR* face = record->slots[GF_FONT_FACE] ? gfEvalStringAttr(ctx, record->slots[GF_FONT_FACE]) : nullptr;
    if (face) lstrcpynW(lf.lfFaceName, face, LF_FACESIZE);
    font = CreateFontIndirectW(&lf);
    if (font) old_font = SelectObject(dc, font);
  }
};

static GFSlideCache* prepared_cache(GFObject* o) {
  return o->slide && (o->slide->flags & GF_SC_VALID) ? o->slide : nullptr;
}

/* The height the object's text needs for row, measured with DrawText on dc (the screen's
 * when NULL); 0 for a blank text or an object without text. */
static int32_t drawn_text_height(GFControl* control, GFObject* object, HDC dc, int32_t row) {
  if (object->type != GF_OBJ_COLUMN && object->type != GF_OBJ_COMPUTE && object->type != GF_OBJ_TEXT) return 0;
  int32_t measured = 0;
  GFEvalContext ctx = gfEvalRow(control, row);
  WCHAR* text = gfObjectText(control, object, row);
  if (!gfTextIsBlank(text)) {
    MeasureDC m(dc);
    m.select(&ctx, gfObjectFont(object));
    GFAttrValue* a = gfObjectAlignment(object);
    int align = a ? gfEvalIntAttr(&ctx, a) : 0;
    UINT format = MEASURE_FORMAT | (align == 1 ? 2u : align == 2 ? 1u : align == 3 ? 0x1000u : 0u);
    RECT r = {0, 0, gfEvalIntAttr(&ctx, object->width), gfEvalIntAttr(&ctx, object->height)};
    DrawTextW(m.dc, text, -1, &r, format);
    measured = r.bottom - r.top;
  }
  vm_mem_free(control->heap, text);
  return measured;
}

int32_t gfObjectMeasuredHeight(GFControl* control, GFObject* object, HDC dc, int32_t row) {
  if (!autosize(object)) return gfObjectHeight(control, object, dc, row, 0);
  if (object->type == GF_OBJ_REPORT) {    /* the child as laid out for the row */
    int32_t height = gfNestedInstanceHeight(control, object, row, dc);
    return height > 0 ? height : 0;
  }
  GFSlideCache* cache = prepared_cache(object);
  if (cache && (cache->flags & GF_SC_HEIGHT)) return cache->measured_height;
  /* on paper the engine breaks the lines itself, with the printer's fonts */
  const GFWindowSeam* seam = gfGetWindowSeam();
  int32_t measured = gfTargetOf(control)->device_text && seam->paper_text_height
                         ? seam->paper_text_height(control, object, dc, row)
                         : -1;
  if (measured < 0) measured = drawn_text_height(control, object, dc, row);
  if (cache) {
    cache->measured_height = measured;
    cache->flags |= GF_SC_HEIGHT;
  }
  return measured;
}

/* Copies text without its hot-key marks: a single "&" goes, "&&" becomes "&". */
static int32_t strip_hotkeys(const WCHAR* text, WCHAR* out) {
  int32_t n = 0;
  for (const WCHAR* p = text; *p; p++) {
    if (*p == u'&') {
      if (p[1] != u'&') continue;
      p++;
    }
    out[n++] = *p;
  }
  out[n] = 0;
  return n;
}

void gfTextExtentMultiline(GFControl*, HDC dc, const WCHAR* text, SIZE* out, int hotkey) {
  *out = {0, 0};
  if (!text) return;
  int32_t length = lstrlenW(text);
  SIZE s{0, 0};
  int fit = 0;
  bool has_cr = false;
  for (int32_t i = 0; i < length; i++) has_cr |= text[i] == u'\r';
  if (has_cr && length > 1) {
    int32_t pieces = 0, widest = 0, tallest = 0;
    for (int32_t start = 0;;) {
      int32_t end = start;
      while (end < length && text[end] != u'\r') end++;
      GetTextExtentExPointW(dc, text + start, end - start, 0, &fit, nullptr, &s);
      if (s.cx > widest) widest = s.cx;
      if (s.cy > tallest) tallest = s.cy;
      pieces++;
      if (end >= length) break;
      start = end + 1;
    }
    *out = {widest, tallest * pieces};
    return;
  }
  if (hotkey && length <= HOTKEY_TEXT_MAX) {
    bool marked = false;
    for (int32_t i = 0; i < length; i++) marked |= text[i] == u'&';
    if (marked) {
      WCHAR copy[HOTKEY_TEXT_MAX + 1];
      int32_t n = strip_hotkeys(text, copy);
      GetTextExtentExPointW(dc, copy, n, 0, &fit, nullptr, out);
      return;
    }
  }
  GetTextExtentExPointW(dc, text, length, 0, &fit, nullptr, out);
}

/* Widest line of a text measured in the object's font for the context's row. */
static int32_t text_width(const GFEvalContext* ctx, GFObject* object, HDC dc, const WCHAR* text, int hotkey) {
  if (!text) return 0;
  MeasureDC m(dc);
  m.select(ctx, gfObjectFont(object));
  SIZE s;
  gfTextExtentMultiline(ctx->control, m.dc, text, &s, hotkey);
  return s.cx;
}

int32_t gfObjectMeasuredWidth(GFControl* control, GFObject* object, HDC dc, int32_t row, int32_t) {
  if (whole_window(object)) return gfLayoutOf(control)->client_width;
  GFSlideCache* cache = prepared_cache(object);
  if (cache && (cache->flags & GF_SC_WIDTH)) return cache->measured_width;
  int32_t width;
  GFEvalContext ctx = gfEvalRow(control, row);
  GFAttrValue* a = gfObjectAlignment(object);
  int align = a ? gfEvalIntAttr(&ctx, a) : 0;
  switch (object->type) {
    case GF_OBJ_COLUMN: {
      GFColumnObject* column = (GFColumnObject*)object;
      uint32_t style = gfEditCode(column->edit_style);
      if ((align >= 1 && align <= 3) || !row_exists(control, row + column->row_in_detail) ||
          style == GF_EDIT_CHECKBOX || style == GF_EDIT_RADIO) {
        width = gfIntAttrConstant(control, object->width);
        break;
      }
      WCHAR* text = gfObjectText(control, object, row + column->row_in_detail);
      width = text_width(&ctx, object, dc, text, 0);
      vm_mem_free(control->heap, text);
      break;
    }
    case GF_OBJ_COMPUTE: case GF_OBJ_TEXT: {
      if (align >= 1 && align <= 3) {
        width = gfIntAttrConstant(control, object->width);
        break;
      }
      WCHAR* text = gfObjectText(control, object, row);
      width = text_width(&ctx, object, dc, text, object->type == GF_OBJ_TEXT);
      vm_mem_free(control->heap, text);
      break;
    }
    case GF_OBJ_LINE:
      width = gfObjectWidth(control, object);
      break;
    default:
      width = gfIntAttrConstant(control, object->width);
      break;
  }
  if (cache) {
    cache->measured_width = width;
    cache->flags |= GF_SC_WIDTH;
  }
  return width;
}

/* ---- Extent ------------------------------------------------------------------------------- */

static int extent_of(GFControl* control, GFObject* o, void* data) {
  int32_t* widest = (int32_t*)data;
  /* the extent is the definition's, seen from the cursor's row */
  const GFObjectTypeDesc* t = gfObjectType(o->type);
  if (whole_window(o) || !t || (t->flags & GF_TF_EDGE_NONE) ||
      !gfObjectVisible(control, o, gfEvalCursor(control).row))
    return 0;
  int32_t right;
  if (t->flags & GF_TF_EDGE_LINE) {
    GFLineObject* line = (GFLineObject*)o;
    int32_t a = line->x1 ? line->x1->int_constant : 0, b = line->x2 ? line->x2->int_constant : 0;
    right = a > b ? a : b;
  } else {
    right = (o->x ? o->x->int_constant : 0) + (o->width ? o->width->int_constant : 0);
  }
  if (right > *widest) *widest = right;
  return 0;
}

/* The widest extent is kept in control units. */
void gfComputeMaxExtent(GFControl* control) {
  int32_t widest = 0;
  gfForEachObject(control, &widest, extent_of, 0);
  control->widest_extent = widest;
}
