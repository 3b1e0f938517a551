/* printer_text.cpp - text on paper broken into lines by the engine (word wrap with left,
 * centre, right and justified alignment, drawn one line, or for justified lines one word,
 * at a time) and the height an object of automatic height needs for a row, measured with
 * its printer font on the printer. */
#include "print/print_internal.h"

/* ---- Word wrap -------------------------------------------------------------------------- */

static bool line_break(WCHAR c) { return c == u'\r' || c == u'\n'; }

/* Width and height of count characters on dc (0 x 0 for none). */
static SIZE extent(HDC dc, const WCHAR* text, int32_t count) {
  SIZE s{0, 0};
  if (count > 0) vm_pdc_get_text_extent_point(dc, text, count, &s);
  return s;
}

/* Whether the line that stopped at p is its paragraph's last: only blanks lie between p
 * and a line break or the end of the text. */
static bool paragraph_ends(const WCHAR* text, int32_t p, int32_t length) {
  while (p < length && text[p] == u' ') p++;
  return p >= length || line_break(text[p]);
}

/* Draws the count characters of a justified line at y, each word on its own, the spare
 * pixels shared out among the gaps between words; the last word ends on the box's right
 * edge. A line of one word stays at the left. */
static void draw_justified(HDC dc, const WCHAR* line, int32_t count, const RECT* box, int32_t y, int32_t spare,
                           UINT flags) {
  int32_t gaps = -1;
  for (int32_t i = 0; i < count; i++) gaps += line[i] != u' ' && (i == 0 || line[i - 1] == u' ');
  for (int32_t start = 0, gap = 0; start < count; gap++) {
    while (start < count && line[start] == u' ') start++;
    int32_t end = start;
    while (end < count && line[end] != u' ') end++;
    int32_t x = gap == gaps && gaps > 0 ? box->right - extent(dc, line + start, end - start).cx
                                        : box->left + extent(dc, line, start).cx + (gaps > 0 ? gap * spare / gaps : 0);
    RECT r{x, y, box->right, box->bottom};
    vm_pdc_draw_text(dc, line + start, end - start, &r, flags);
    start = end;
  }
}

int32_t gfWrapText(HDC dc, const WCHAR* text, int32_t length, const RECT* box, UINT flags) {
  if (!text || !box) return 0;
  if (length < 0) length = lstrlenW(text);
  const int32_t width = box->right - box->left;
  const bool draw = !(flags & DT_CALCRECT);
  const bool unlimited = !draw || (flags & DT_NOCLIP) || box->bottom < 0;
  /* each line is drawn as it stands: no second wrap, no justification bit for the device */
  const UINT line_flags = (flags & ~(UINT)(DT_WORDBREAK | DT_CALCRECT | DT_VCENTER | DT_BOTTOM | GF_DT_JUSTIFY)) |
                          DT_SINGLELINE;
  int32_t y = box->top, at = 0;
  bool after_break = false;
  for (;;) {
    if (after_break && at < length) at += text[at] == u'\r' && at + 1 < length && text[at + 1] == u'\n' ? 2 : 1;
    after_break = false;
    while (at < length && text[at] == u' ') at++;
    if (at >= length) break;
    /* words (blanks then a run up to the next blank) while the line still fits; the width
     * grows by each word's own extent, so a line costs one measure per word */
    int32_t p = at, end = at, line_width = 0;
    while (p < length && !line_break(text[p])) {
      int32_t q = p;
      while (q < length && text[q] == u' ') q++;
      while (q < length && text[q] != u' ' && !line_break(text[q])) q++;
      int32_t grown = line_width + extent(dc, text + p, q - p).cx;
      if (grown > width && end > at) break;    /* the line ends before this word */
      line_width = grown;
      end = p = q;
      if (grown > width) break;                /* a word wider than the box: a line of its own */
    }
    if (end == at) {                           /* a break at the line's start: an empty line */
      y += extent(dc, u" ", 1).cy;
      at = p;
      after_break = true;
      if (!unlimited && y >= box->bottom) break;
      continue;
    }
    while (end > at && text[end - 1] == u' ') end--;   /* trailing blanks are dropped */
    SIZE line = extent(dc, text + at, end - at);
    int32_t x = flags & DT_RIGHT ? box->right - line.cx
                : flags & DT_CENTER ? box->left + (width - line.cx) / 2
                                    : box->left;
    if (x < box->left) x = box->left;          /* a line wider than the box starts at its left */
    if (draw && (flags & GF_DT_JUSTIFY) && line.cx <= width && !paragraph_ends(text, p, length)) {
      draw_justified(dc, text + at, end - at, box, y, width - line.cx, line_flags & ~(UINT)(DT_RIGHT | DT_CENTER));
    } else if (draw) {
      RECT r{x, y, box->right > x + line.cx ? box->right : x + line.cx, box->bottom};
      vm_pdc_draw_text(dc, text + at, end - at, &r, line_flags & ~(UINT)(DT_RIGHT | DT_CENTER));
    }
    y += line.cy;
    at = p;
    after_break = p < length && line_break(text[p]);
    if (!unlimited && y >= box->bottom) break;
  }
  return y - box->top;
}

/* ---- Measuring an object of automatic height -------------------------------------------- */

int32_t gfPrinterTextHeight(GFControl* control, GFObject* object, GFPaintContext* paint, int32_t row) {
  if (!(object->flags & GF_OF_HEIGHT_AUTOSIZE)) return gfObjectHeight(control, object, paint->dc, row, 0);
  if (object->type != GF_OBJ_COLUMN && object->type != GF_OBJ_COMPUTE && object->type != GF_OBJ_TEXT) return 0;
  GFEvalContext ctx = gfEvalRow(control, row);
  RECT box{0, 0, gfEvalIntAttr(&ctx, object->width), gfEvalIntAttr(&ctx, object->height)};
  gfSelectFont(control, gfObjectFont(object), paint, 0);
  GFAttrValue* alignment = gfObjectAlignment(object);
  int32_t align = alignment ? gfEvalIntAttr(&ctx, alignment) : 0;
  UINT flags = align == 1 ? 0xD12u : align == 2 ? 0xD11u : align == 3 ? 0x1D10u : 0xD10u;
  WCHAR* text = gfObjectText(control, object, row);
  int32_t height = gfWrapText(paint->dc, text ? text : u"", -1, &box, flags);
  vm_mem_free(control->heap, text);
  return height;
}

/* The layout's measure on paper: on dc, else on the running job's printer; the device
 * context gets its font back. -1 without a printer. */
static int32_t paper_text_height(GFControl* control, GFObject* object, HDC dc, int32_t row) {
  if (!dc) dc = gfPrintJobDC();
  if (!dc) return -1;
  GFPaintContext paint;
  gfPaintContextInit(&paint, dc, &gfOutputTargets[GF_TARGET_PAPER]);   /* asked only for paper */
  HGDIOBJ font = GetCurrentObject(dc, OBJ_FONT);
  int32_t height = gfPrinterTextHeight(control, object, &paint, row);
  SelectObject(dc, font);
  return height;
}

void gfInstallPaperText(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.paper_text = gfWrapText;
  seam.paper_text_height = paper_text_height;
  gfSetWindowSeam(&seam);
}
