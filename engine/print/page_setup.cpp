/* page_setup.cpp - what a print job decides before its first sheet: the page ranges of
 * print.page.range, the margins in printer pixels (the user's settings less the
 * printer's unprintable edges) and the number of pages the rows fill. */
#include "data/data.h"
#include "print/print.h"
#include "print/print_internal.h"

/* ---- Page ranges ------------------------------------------------------------------------ */

/* Whether the next token is the one-character punctuation mark; taken when it is, put back
 * when it is another one. */
static bool take_mark(VM_HEAP heap, VmScanner* scanner, WCHAR mark) {
  VmToken* token = vm_scan_take(scanner, VM_TOK_PUNCT);
  if (!token) return false;
  if (token->length == 1 && token->text[0] == mark) {
    vm_token_release(heap, token);
    return true;
  }
  vm_scan_unget(scanner, token, VM_TOK_PUNCT);
  return false;
}

/* The next token as a page number; false (nothing consumed) when it is no integer. */
static bool take_page(VM_HEAP heap, VmScanner* scanner, int32_t* page) {
  VmToken* token = vm_scan_take(scanner, VM_TOK_INT);
  if (!token) return false;
  int64_t value = 0;
  for (int32_t i = 0; i < token->length; i++) {
    value = value * 10 + (token->text[i] - u'0');
    if (value > INT32_MAX) value = INT32_MAX;   /* a page beyond every job */
  }
  vm_token_release(heap, token);
  *page = (int32_t)value;
  return true;
}

int gfParsePageRange(GFControl* control, GFPageRanges* out) {
  *out = GFPageRanges{0, nullptr};
  const WCHAR* text = control->print_page_range;
  if (!text || !text[0]) return 1;
  int32_t room = lstrlenW(text);               /* an item takes at least one character */
  if (room > INT16_MAX) room = INT16_MAX;
  out->pairs = (GFPageRange*)vm_mem_alloc(control->heap, sizeof(GFPageRange) * (size_t)room, control->group);
  if (!out->pairs) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  VmScanner* scanner = vm_scan_open(control->heap, control->group, text);
  if (!scanner) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  bool parsed = true;
  while (!vm_scan_accept(scanner, VM_TOK_END)) {
    GFPageRange pair;
    if (!take_page(control->heap, scanner, &pair.first)) {
      parsed = false;                          /* no number where an item starts */
      break;
    }
    pair.last = pair.first;
    bool range = take_mark(control->heap, scanner, u'-');
    if (range && !take_page(control->heap, scanner, &pair.last)) {
      parsed = false;                          /* "-" without its last page */
      break;
    }
    if (out->count < room) out->pairs[out->count++] = pair;
    if (take_mark(control->heap, scanner, u',')) continue;
    /* after a range only "," or the end; two single pages may follow each other */
    if (range && vm_scan_peek(scanner) != VM_TOK_END) {
      parsed = false;
      break;
    }
  }
  vm_scan_close(scanner);
  return parsed ? 1 : 0;
}

int gfPageInRanges(const GFPageRanges* ranges, int32_t page) {
  if (ranges->count == 0) return 1;
  for (int i = 0; i < ranges->count; i++)
    if (ranges->pairs[i].first <= page && page <= ranges->pairs[i].last) return 1;
  return 0;
}

/* ---- Margins ---------------------------------------------------------------------------- */

static int16_t to_i16(int64_t v) { return (int16_t)(v < 0 ? 0 : v > INT16_MAX ? INT16_MAX : v); }

GFPrintMarginsPx gfPrintMargins(GFControl* control, const GFOutputTarget* target, HDC dc, int32_t page_height,
                                int32_t page_width) {
  GFPrintMarginsPx m{0, 0, 0, 0};
  GFWindowState* window = gfWindowState(control);
  if (window && (window->style & GF_WS_NO_MARGINS)) return m;
  int16_t zoom = control->zoom;
  control->zoom = 0;                           /* margins are paper lengths, never zoomed */
  int64_t left = control->print_margin_left ? gfUnitsToPixelsX(control, target, control->print_margin_left) : 0;
  int64_t top = control->print_margin_top ? gfUnitsToPixelsY(control, target, control->print_margin_top) : 0;
  /* A negative right or bottom margin is the width or height to print from the left or top
   * margin; both margins are measured on the paper, so the rest is taken from the paper's
   * size (the page's printable size would shorten it by the unprintable edges). */
  int64_t paper_width = dc ? vm_pdc_get_device_caps(dc, PHYSICALWIDTH) : page_width;
  int64_t paper_height = dc ? vm_pdc_get_device_caps(dc, PHYSICALHEIGHT) : page_height;
  if (paper_width <= 0) paper_width = page_width;
  if (paper_height <= 0) paper_height = page_height;
  int64_t right = control->print_margin_right >= 0
                      ? gfUnitsToPixelsX(control, target, control->print_margin_right)
                      : paper_width - (int64_t)gfUnitsToPixelsX(control, target, -control->print_margin_right) - left;
  int64_t bottom = control->print_margin_bottom >= 0
                       ? gfUnitsToPixelsY(control, target, control->print_margin_bottom)
                       : paper_height - (int64_t)gfUnitsToPixelsY(control, target, -control->print_margin_bottom) - top;
  control->zoom = zoom;
  if (right < 0) right = 0;
  if (bottom < 0) bottom = 0;
  /* the printer's unprintable edges are already off the page */
  int64_t offset_x = dc ? vm_pdc_get_device_caps(dc, PHYSICALOFFSETX) : 0;
  int64_t offset_y = dc ? vm_pdc_get_device_caps(dc, PHYSICALOFFSETY) : 0;
  int64_t edge_right = dc ? paper_width - vm_pdc_get_device_caps(dc, HORZRES) - offset_x : 0;
  int64_t edge_bottom = dc ? paper_height - vm_pdc_get_device_caps(dc, VERTRES) - offset_y : 0;
  if (edge_right < 0) edge_right = offset_x;
  if (edge_bottom < 0) edge_bottom = offset_y;
  m.left = to_i16(left - offset_x);
  m.top = to_i16(top - offset_y);
  m.right = to_i16(right - edge_right);
  m.bottom = to_i16(bottom - edge_bottom);
  if (m.left + m.right >= page_width) m.left = m.right = 0;
  if (m.top + m.bottom >= page_height) m.top = m.bottom = 0;
  return m;
}

/* ---- Page count ------------------------------------------------------------------------- */

static int64_t ceil_div(int64_t a, int64_t b) { return b > 0 ? (a + b - 1) / b : 0; }

int32_t gfPrintPageCount(GFControl* control, const GFOutputTarget* target, int32_t body, int32_t* rows_height) {
  GFLayout* l = gfLayoutOf(control);
  int32_t rows = gfRowCount(control);
  int64_t detail = gfBandHeight(control, target, control->detail_band);
  bool report = (control->flags_b & GF_FB_HAS_REPORT) != 0;
  GFBand* summary = control->summary_band;
  int64_t h = 0, pages = 0;
  if (rows > 0 && body > 0) {
    GFRowExt* last = gfRowExtOf(control, rows - 1);
    h = last ? (int64_t)last->y + last->height : 0;
  }
  if (report) {
    pages = l->page_breaks + 1;
    h = (int64_t)body * pages - (control->groups ? 0 : detail);
  } else if (summary && summary->first) {
    h += gfBandHeight(control, target, summary);
  }
  if (control->groups) {
    if (!report) h += gfGroupBandsHeight(control, target, 0, 0);
    if (detail <= body && !report) pages = ceil_div(h, body);
  } else if (detail > 0 && body > 0) {
    h = ceil_div(h, body) * body;
  }
  if (pages == 0) {
    if (detail > body) {
      if (control->processing == GF_STYLE_LABEL) pages = l->page_count;
      else pages = rows + (summary && summary->first && gfBandHeight(control, target, summary) > 0 ? 1 : 0);
    } else {
      pages = body > 0 ? ceil_div(h, body) : 1;
    }
  }
  if (pages < 1) pages = 1;
  if (pages > INT32_MAX) pages = INT32_MAX;
  *rows_height = h > INT32_MAX ? INT32_MAX : (int32_t)h;
  return (int32_t)pages;
}
