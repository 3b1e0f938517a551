/* preview_move.cpp - moving between the pages of the print preview: the first, last, prior
 * and next page (by the pages printed on one sheet), the page that holds a row, the screens
 * of a page wider than the window, the line steps that scroll within a page, and the
 * preview's place on the vertical scroll bar. The preview counts physical pages: a page-table
 * entry holding a row taller than a page spans several, each shown as a panel of the entry.
 * A move to a page shows its rows and recomputes the page's aggregates. */
#include "data/data.h"
#include "data/groups.h"
#include "view/scrolling.h"

/* Pages printed side by side on one sheet: the step of a page move. */
static int32_t sheet_pages(const GFControl* control) {
  return control->print_columns > 1 ? control->print_columns : 1;
}

int32_t gfPageEntryOfRow(GFControl* control, int32_t row) {
  GFLayout* l = gfLayoutOf(control);
  if (!l->pages || l->page_count < 1) return -1;
  int32_t found = l->page_count - 1;      /* a row beyond the table: the last group */
  for (int32_t i = 0; i < l->page_count; i++)
    if (l->pages[i].first_row <= row && row <= l->pages[i].last_row) {
      found = i;
      break;
    }
  return found - found % sheet_pages(control);
}

int32_t gfPreviewPages(GFControl* control) {
  GFLayout* l = gfLayoutOf(control);
  return l->pages && l->page_count > 0 ? l->page_breaks + 1 : 0;
}

int32_t gfPreviewSheets(GFControl* control) {
  int32_t step = sheet_pages(control);
  return (gfPreviewPages(control) + step - 1) / step;
}

int32_t gfPreviewPageNow(GFControl* control) {
  GFLayout* l = gfLayoutOf(control);
  return l->preview_base + l->preview_panel;
}

int64_t gfPreviewPosition(GFControl* control) {
  GFLayout* l = gfLayoutOf(control);
  int32_t total, width;
  int16_t screens;
  gfPageColumns(control, gfWindowTarget(control), &total, &width, &screens);
  int64_t page = l->preview.sheet_height;
  int64_t screen = width > 0 ? l->preview_column_offset / width : 0;
  int64_t sheet = gfPreviewPageNow(control) / sheet_pages(control);
  return l->page_top_offset + page * screens * sheet + page * screen;
}

void gfPreviewSetBarPosition(GFControl* control) {
  GFWindowState* s = gfWindowState(control);
  if (!s || (control->flags_b & GF_FB_THUMB_DRAG)) return;
  GFLayout* l = gfLayoutOf(control);
  GFBarRef bar = gfVerticalBar(s);
  UINT page = gfReadBarPage(bar);
  int64_t at = gfPreviewPosition(control);
  int32_t range = l->vertical_range > 0 ? l->vertical_range : 1;
  gfSetBarPosition(bar, gfBarPosition((int32_t)(at > range ? range : at), range, page), 0);
}

void gfPreviewShowPage(GFControl* control, int32_t page) {
  GFLayout* l = gfLayoutOf(control);
  GFTable* t = control->table;
  int32_t last = gfPreviewPages(control) - 1;
  if (page > last) page = last;
  if (page < 0) page = 0;
  int32_t first_shown = t->first_row_on_display, last_shown = t->last_row_on_display;
  l->preview_base = page;                 /* the page finder finds its entry and panel */
  l->preview_panel = 0;
  gfFindPageOfRow(control, control->state);
  if (t->first_row_on_display != first_shown || t->last_row_on_display != last_shown)
    gfRecalcPageAggregates(control);
}

int gfPreviewFetchThrough(GFControl* control, int32_t page) {
  GFTable* t = control->table;
  HWND window = gfWindowState(control)->window;
  while ((t->flags & GF_TF_CURSOR_OPEN) && gfPreviewPages(control) - 1 <= page) {
    int came = gfFetchMoreRows(control, 0);
    if (!gfStillBound(control, window)) return 0;
    if (!came) break;
  }
  return 1;
}

void gfPreviewScrollReset(GFControl* control) {
  GFLayout* l = gfLayoutOf(control);
  l->first_row_position = l->pixel_offset = l->page_top_offset = 0;
  l->preview_row_offset = l->preview_column_offset = 0;
  l->preview_base = l->preview_panel = l->page_shown = 0;
  if (GFTable* t = control->table) t->first_row_on_display = t->last_row_on_display = -1;
}

void gfPreviewRetrieved(GFControl* control) {
  gfPreviewScrollReset(control);
  gfLayoutRows(control, nullptr);
  gfComputeVisibleRows(control);
  gfUpdateScrollBars(control);
}

/* A line step: the vertical scroll within the page (it changes page at the page's edge).
 * 0 when the view moved, 1 at the edge. */
static int line_step(GFControl* control, int code) {
  GFWindowState* s = gfWindowState(control);
  if (!s) return 1;
  int64_t before = gfPreviewPosition(control);
  int32_t shown = gfPreviewPageNow(control);
  SendMessageW(s->window, WM_VSCROLL, MAKEWPARAM(code, 0), 0);
  if (!gfControlAlive(control)) return 0;
  return gfPreviewPosition(control) == before && gfPreviewPageNow(control) == shown ? 1 : 0;
}

int gfPreviewMove(GFControl* control, int code, int32_t value) {
  GFLayout* l = gfLayoutOf(control);
  GFTable* t = control->table;
  if (!t || !l->pages || l->page_count < 1) return 1;
  int32_t total, width;
  int16_t screens;
  gfPageColumns(control, gfWindowTarget(control), &total, &width, &screens);
  int32_t rightmost = width > 0 ? (screens - 1) * width : 0;
  int32_t step = sheet_pages(control);
  int32_t sheet = gfPreviewPageNow(control) / step * step;   /* first page of the sheet shown */
  /* a retrieve-as-needed table first fetches the rows of the sheet a move may show: the next
   * one, or the one holding the row asked for */
  if (code == 10 && !gfPreviewFetchThrough(control, sheet + 2 * step - 1)) return 0;
  int32_t row = value > 0 ? value - 1 : 0;
  if (code == 11) {
    HWND window = gfWindowState(control)->window;
    while (row >= gfRowCount(control) && (t->flags & GF_TF_CURSOR_OPEN) && gfFetchMoreRows(control, 0))
      if (!gfStillBound(control, window)) return 0;
    if (!gfStillBound(control, window)) return 0;
    int32_t page = row < gfRowCount(control) ? gfLayoutAbsolutePageOfRow(control, row) - 1 : INT32_MAX - step;
    if (!gfPreviewFetchThrough(control, page / step * step + step - 1)) return 0;
  }
  int32_t last_sheet = (gfPreviewPages(control) - 1) / step * step;
  switch (code) {
    case 1: return line_step(control, SB_LINEUP);
    case 2: return line_step(control, SB_LINEDOWN);
    case 5:                                         /* the sheet's left end, the first screen */
      gfHScroll(control, nullptr, 0, GF_SCROLL_ABSOLUTE);
      l->preview_column_offset = 0;
      break;
    case 7:                                         /* the sheet's right end, the last screen */
      gfHScroll(control, nullptr, l->left_pane_range, GF_SCROLL_ABSOLUTE);
      l->preview_column_offset = rightmost;
      break;
    case 6:
      l->page_top_offset = l->preview_column_offset = 0;
      gfPreviewShowPage(control, 0);
      break;
    case 8:
      l->preview_column_offset = 0;
      gfPreviewShowPage(control, last_sheet);
      break;
    case 9:
      if (width > 0 && l->preview_column_offset >= width) {
        l->preview_column_offset -= width;          /* the screen to the left within the page */
      } else if (sheet > 0) {
        gfPreviewShowPage(control, sheet - step);
        l->preview_column_offset = rightmost;
      } else {
        return 1;                                   /* the first page's leftmost screen */
      }
      break;
    case 10:
      if (width > 0 && l->preview_column_offset + width <= rightmost) {
        l->preview_column_offset += width;          /* the screen to the right within the page */
      } else if (sheet + step <= last_sheet) {
        gfPreviewShowPage(control, sheet + step);
        l->preview_column_offset = 0;
      } else {
        return 1;                                   /* the last page's rightmost screen */
      }
      break;
    case 11: {
      /* the page where the row starts; a row past the end: the last page */
      int32_t page = row < gfRowCount(control) ? gfLayoutAbsolutePageOfRow(control, row) - 1 : last_sheet;
      l->page_top_offset = 0;
      gfPreviewShowPage(control, page / step * step);
      break;
    }
    default: return 1;                              /* rows and cells do not move in preview */
  }
  gfInvalidate(control, nullptr, TRUE);
  gfPreviewSetBarPosition(control);
  return 0;
}

/* ---- The vertical scroll ------------------------------------------------------------------ */

#define PAGE_TIP_STYLE 0x50800800u        /* child, visible, border, read-only edit */
#define PAGE_TIP_WIDTH 80
#define PAGE_TIP_HEIGHT 25

/* While the thumb is dragged: "Page: n" beside the bar, the window made on first need. */
static void show_page_tip(GFControl* control, GFWindowState* s, GFLayout* l) {
  if (!s->page_tip)
    s->page_tip = CreateWindowExW(0, u"edit", u"", PAGE_TIP_STYLE, l->client_width - 100, l->client_height / 2,
                                  PAGE_TIP_WIDTH, PAGE_TIP_HEIGHT, s->window, nullptr, nullptr, nullptr);
  if (!s->page_tip) return;
  const GFPageEntry& e = l->pages[l->page_shown];
  int32_t number = (e.page_number_base + l->preview_panel) / sheet_pages(control) + 1;
  WCHAR word[GF_MESSAGE_MAX], text[GF_MESSAGE_MAX + 16];
  if (!gfLoadString(GF_MSG_PAGE, word, GF_MESSAGE_MAX)) word[0] = 0;
  qx_snprintfW(text, GF_MESSAGE_MAX + 16, u"%s: %ld", word, number);
  SetWindowTextW(s->page_tip, text);
}

/* The thumb let go: the tip goes, the bar stays where it was let go. */
static void end_thumb_drag(GFControl* control, GFWindowState* s) {
  control->flags_b &= ~GF_FB_THUMB_DRAG;
  if (s->page_tip) DestroyWindow(s->page_tip);
  s->page_tip = nullptr;
}

/* Shows the screen at strip position at: its sheet, the screen across and the offset in the
 * page (never past the page's last full view). */
static void show_strip_position(GFControl* control, GFLayout* l, int64_t at) {
  int32_t total, width;
  int16_t screens;
  gfPageColumns(control, gfWindowTarget(control), &total, &width, &screens);
  int64_t page = l->preview.sheet_height;
  int64_t index = at / page, bottom = page - l->client_height;
  int64_t offset = at % page;
  if (offset > bottom) offset = bottom;
  l->page_top_offset = (int32_t)(offset < 0 ? 0 : offset);
  l->preview_column_offset = (int32_t)(index % screens) * (width > 0 ? width : 0);
  int32_t sheet = (int32_t)(index / screens) * sheet_pages(control);
  if (sheet != gfPreviewPageNow(control) / sheet_pages(control) * sheet_pages(control))
    gfPreviewShowPage(control, sheet);
}

void gfPreviewVScroll(GFControl* control, int position, int code) {
  GFWindowState* s = gfWindowState(control);
  GFLayout* l = gfLayoutOf(control);
  GFTable* t = control->table;
  if (!s || !t || !l->pages || l->page_count < 1 || l->preview.sheet_height <= 0) return;
  HWND window = s->window;
  GFBarRef bar = gfVerticalBar(s);
  UINT bar_page = gfReadBarPage(bar);
  int32_t page = l->preview.sheet_height, client = l->client_height, step = l->vertical_line_step;
  int32_t bottom = page > client ? page - client : 0;
  int32_t range = l->vertical_range;
  int64_t v = gfPreviewPosition(control), d = 0;
  int32_t big = client > step ? client : step;
  switch (code) {
    case SB_LINEUP: d = -step; break;
    case SB_LINEDOWN: d = step; break;
    case SB_PAGEUP: d = -big; break;
    case SB_PAGEDOWN: d = big; break;
    case SB_THUMBTRACK: control->flags_b |= GF_FB_THUMB_DRAG; [[fallthrough]];
    case SB_THUMBPOSITION: d = gfThumbPosition(position, range, bar_page) - v; break;
    case SB_TOP: d = -v; break;
    case SB_BOTTOM: d = range - v; break;
    case GF_SCROLL_ABSOLUTE: d = (int64_t)position - l->page_top_offset; break;
    default: return;
  }
  if (v + d >= range && (t->flags & GF_TF_CURSOR_OPEN)) {
    /* the end of what was fetched: the rows of the next sheet first (all for the bottom) */
    int32_t step_pages = sheet_pages(control);
    int32_t next_end = gfPreviewPageNow(control) / step_pages * step_pages + 2 * step_pages - 1;
    if (code == SB_BOTTOM) gfFetchMoreRows(control, 1);
    else gfPreviewFetchThrough(control, next_end);
    if (!gfStillBound(control, window)) return;
    range = l->vertical_range;
    bar_page = gfReadBarPage(bar);
    if (code == SB_BOTTOM) d = range - v;
  }
  if (d < -v) d = -v;
  if (d > range - v) d = range - v;
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    /* the thumb: straight to the screen under it, with the page's number beside the bar */
    if (d != 0) show_strip_position(control, l, v + d);
    if (code == SB_THUMBTRACK) show_page_tip(control, s, l);
    else end_thumb_drag(control, s);
    gfInvalidate(control, nullptr, TRUE);
    UpdateWindow(window);
    if (code == SB_THUMBPOSITION) gfSetBarPosition(bar, position, 0);
    if (d != 0)
      gfFireEvent(control, GFN_SCROLLVERTICAL, gfPixelsToUnitsY(control, gfWindowTarget(control), (int32_t)(v + d)), 0,
                  0, 0);
    return;
  }
  if (d == 0) return;
  /* within the page, up to its top and down to its last full view; past them another page */
  int64_t offset = l->page_top_offset + d;
  UINT move = 0;
  switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
      if (offset < 0 && l->page_top_offset > 0) offset = 0;
      else if (offset < 0) offset = bottom, move = GFM_SCROLLPRIORPAGE;
      break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
      if (offset > bottom && l->page_top_offset >= bottom) offset = 0, move = GFM_SCROLLNEXTPAGE;
      else if (offset > bottom) offset = bottom;
      break;
    case SB_TOP: offset = 0, move = GFM_SCROLLHOME; break;
    case SB_BOTTOM: {
      int32_t total, width;
      int16_t screens;
      gfPageColumns(control, gfWindowTarget(control), &total, &width, &screens);
      l->preview_column_offset = width > 0 ? (screens - 1) * width : 0;
      offset = bottom, move = GFM_SCROLLEND;
      break;
    }
    default:
      if (offset > bottom) offset = bottom;
      if (offset < 0) offset = 0;
  }
  if (move) {
    l->page_top_offset = (int32_t)offset;
    SendMessageW(window, move, 0, 0);
    if (!gfStillBound(control, window)) return;
    gfPreviewSetBarPosition(control);
    gfFireEvent(control, GFN_SCROLLVERTICAL, gfPixelsToUnitsY(control, gfWindowTarget(control), (int32_t)gfPreviewPosition(control)), 0, 0, 0);
    return;
  }
  int32_t dy = (int32_t)(offset - l->page_top_offset);
  if (dy == 0) return;
  UpdateWindow(window);
  int32_t old_first = t->first_row_on_display, old_last = t->last_row_on_display;
  l->page_top_offset = (int32_t)offset;
  gfPreviewSetBarPosition(control);
  gfScrollRows(control, 0, (int32_t)gfPreviewPosition(control), 0, -dy, 0, old_first, old_last);
}
