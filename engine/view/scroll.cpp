/* scroll.cpp - scrolling a Gridform: the window's scroll-bar messages and the engine's own
 * scroll requests become a new vertical position (row mode: a y of the row layout on row
 * tops; pixel-scroll mode: an offset into the current row) or a new pane position, the
 * window's pixels are moved by that distance, only the strips the move uncovered are painted,
 * and the script hears of it through the scroll events. */
#include "data/data.h"
#include "data/query.h"
#include "expr/expr.h"
#include "view/grid.h"
#include "view/paint.h"
#include "view/scrolling.h"

namespace {

bool pixel_mode(const GFControl* c) { return (c->state & GF_ST_PIXEL_SCROLL) != 0; }
/* Row mode: not pixel-scroll mode, nor the preview's sheet, which scrolls as one picture. */
bool row_mode(const GFControl* c, const GFOutputTarget* shown) {
  return !pixel_mode(c) && !shown->sheet;
}
bool grid_style(const GFControl* c) {
  return c->processing == GF_STYLE_GRID || c->processing == GF_STYLE_CROSSTAB;
}

/* Rows may differ in height: the detail band autosizes or rows carry their own heights, in
 * row mode without groups. */
bool heights_vary(GFControl* c, const GFOutputTarget* shown) {
  return row_mode(c, shown) && !c->groups && !gfRowsFixedHeight(c);
}

int32_t clamp32(int64_t v, int64_t low, int64_t high) {
  if (v > high) v = high;
  if (v < low) v = low;
  return (int32_t)v;
}

int32_t top_of(GFControl* c, int32_t row) { return gfRowTop(c, row, nullptr); }

/* The top a thumb at y lands on: the top of the row there, with its group headers or page
 * reserve; a row taller than the detail area may be shown part way when heights vary. */
int32_t snapped_top(GFControl* c, const GFOutputTarget* shown, GFLayout* l, int32_t y) {
  int32_t row = gfRowAtLayoutY(c, y);
  if (row < 0) return 0;
  int32_t top = top_of(c, row);
  if (heights_vary(c, shown)) {
    GFRowExt* ext = gfRowExtOf(c, row);
    if (ext && ext->height > l->detail_area_height) {
      int64_t bottom_view = (int64_t)ext->y + ext->height - l->detail_area_height;
      top = (int32_t)(bottom_view < y ? bottom_view : y);
    }
  }
  return top;
}

/* Line up in row mode: the top of the display line above the first row on display. */
int32_t line_up(GFControl* c, const GFOutputTarget* shown, GFLayout* l, int32_t first) {
  if (first < 1) return -l->vertical_line_step;
  int32_t target;
  if (heights_vary(c, shown) || (l->flags & GF_LF_ROW_HEIGHTS)) {
    target = first - 1 == 0 ? top_of(c, 0) : top_of(c, 1);
    for (int32_t r = first - 1; r >= 1; r--)
      if (top_of(c, r) != top_of(c, r + 1)) {
        target = top_of(c, r);
        break;
      }
  } else {
    target = top_of(c, first - 1);
  }
  return target - l->first_row_position;
}

/* Line down in row mode: the top of the next display line. */
int32_t line_down(GFControl* c, const GFOutputTarget* shown, GFLayout* l, int32_t first, int32_t rows) {
  int32_t target;
  if (first < rows - 2 && (heights_vary(c, shown) || (l->flags & GF_LF_ROW_HEIGHTS))) {
    target = top_of(c, first + 1);
    for (int32_t r = first + 1; r <= rows - 3; r++) {
      target = top_of(c, r);
      if (target != top_of(c, r - 1)) break;
    }
  } else if (first < rows - 1) {
    int32_t nup = c->rows_per_detail > 1 ? c->rows_per_detail : 1;
    int64_t next = (int64_t)first + nup;
    target = top_of(c, next > rows - 1 ? rows - 1 : (int32_t)next);
  } else {
    return l->vertical_line_step;
  }
  return target - l->first_row_position;
}

/* Page up: back from the row above the first on display while the rows fit the detail area. */
int32_t page_up(GFControl* c, GFLayout* l, int32_t first) {
  int32_t target = first - 1;
  int64_t added = 0;
  for (int32_t r = first - 1; r >= 0; r--) {
    added += (int64_t)top_of(c, r + 1) - top_of(c, r);
    if (added > l->detail_area_height) break;
    target = r;
  }
  return top_of(c, target) - l->first_row_position;
}

/* Page down: the row after the last on display, then on while the view still reaches it. */
int32_t page_down(GFControl* c, GFLayout* l, int32_t last, int32_t rows) {
  int32_t r = last + 1 < rows - 1 ? last + 1 : rows - 1;
  while (r + 1 <= rows - 2 &&
         (int64_t)top_of(c, r + 1) - l->first_row_position <= l->detail_area_height)
    r++;
  return top_of(c, r) - l->first_row_position;
}

/* The delta of a vertical code in row mode; *thumb_y gets the mapped thumb position. */
int32_t row_mode_delta(GFControl* c, const GFOutputTarget* shown, GFWindowState* s, GFLayout* l, int code,
                       int position, UINT page) {
  GFTable* t = c->table;
  int32_t rows = gfRowCount(c);
  int32_t first = t ? t->first_row_on_display : -1, last = t ? t->last_row_on_display : -1;
  int32_t big = l->detail_area_height > l->vertical_line_step ? l->detail_area_height : l->vertical_line_step;
  switch (code) {
    case SB_LINEUP: return line_up(c, shown, l, first);
    case SB_LINEDOWN: return line_down(c, shown, l, first, rows);
    case SB_PAGEUP: return rows > 0 && first > 0 ? page_up(c, l, first) : -big;
    case SB_PAGEDOWN: return rows > 0 ? page_down(c, l, last, rows) : big;
    case SB_THUMBTRACK:
      if (!(s->style & GF_WS_LIVE_THUMB)) return 0;
      c->flags_b |= GF_FB_THUMB_DRAG;
      return snapped_top(c, shown, l, gfThumbPosition(position, l->vertical_range, page)) - l->first_row_position;
    case SB_THUMBPOSITION:
      c->flags_b &= ~GF_FB_THUMB_DRAG;
      return snapped_top(c, shown, l, gfThumbPosition(position, l->vertical_range, page)) - l->first_row_position;
    case SB_TOP: return -l->first_row_position;
    case SB_BOTTOM: return l->vertical_range - l->first_row_position;
    case GF_SCROLL_ABSOLUTE: {
      int32_t at = clamp32(position, 0, l->vertical_range);
      return snapped_top(c, shown, l, at) - l->first_row_position;
    }
  }
  return 0;
}

/* The delta of a vertical code in pixel-scroll mode. */
int32_t pixel_mode_delta(GFControl* c, GFWindowState* s, GFLayout* l, int code, int position, UINT page) {
  int32_t big = l->detail_area_height > l->vertical_line_step ? l->detail_area_height : l->vertical_line_step;
  switch (code) {
    case SB_LINEUP: return -l->vertical_line_step;
    case SB_LINEDOWN: return l->vertical_line_step;
    case SB_PAGEUP: return -big;
    case SB_PAGEDOWN: return big;
    case SB_THUMBTRACK:
      if (!(s->style & GF_WS_LIVE_THUMB)) return 0;
      c->flags_b |= GF_FB_THUMB_DRAG;
      return gfThumbPosition(position, l->vertical_range, page) - l->pixel_offset;
    case SB_THUMBPOSITION:
      c->flags_b &= ~GF_FB_THUMB_DRAG;
      return gfThumbPosition(position, l->vertical_range, page) - l->pixel_offset;
    case SB_TOP: return -l->pixel_offset;
    case SB_BOTTOM: return l->vertical_range - l->pixel_offset;
    case GF_SCROLL_ABSOLUTE: return position - l->pixel_offset;
  }
  return 0;
}

/* The scroll events: the pane's new position and the new vertical position, in control units. */
intptr_t fire_scroll_events(GFControl* c, int32_t horizontal, int32_t vertical, int dx, int dy, int right_pane) {
  HWND window = gfWindowState(c)->window;
  if (dx != 0) {
    gfFireEvent(c, GFN_SCROLLHORIZONTAL, gfPixelsToUnitsX(c, gfWindowTarget(c), horizontal), right_pane ? 2 : 1, 0, 0);
    if (!gfStillBound(c, window)) return 0;
  }
  if (dy != 0) return gfFireEvent(c, GFN_SCROLLVERTICAL, gfPixelsToUnitsY(c, gfWindowTarget(c), vertical), 0, 0, 0);
  return 0;
}

/* Invalidates a strip from 2 pixels above to 2 pixels below y across the client width. */
void invalidate_edge(GFControl* c, GFLayout* l, int32_t y) {
  GFRect strip = {0, y - 2, l->client_width, y + 2};
  gfInvalidate(c, &strip, TRUE);
}

void invalidate_row(GFControl* c, int32_t row) {
  GFRect rect;
  if (row >= 0 && gfRowRect(c, &rect, row)) gfInvalidate(c, &rect, TRUE);
}

/* The focus frame of the current cell lies a pixel outside the cell: for a cell at the top
 * of the first row on display that pixel is on the detail band's top edge, which the bands'
 * moves leave where it was. Invalidated before and after a move. */
void invalidate_focus_top(GFControl* c, GFLayout* l) {
  GFTable* t = c->table;
  GFBand* detail = c->detail_band;
  if (!t || !detail || t->current_row < 0 || t->current_row != t->first_row_on_display) return;
  GFObject* o = t->current_column >= 0 ? gfTabItemAt(c, t->current_column) : nullptr;
  if (!o || gfObjectY(c, o, t->current_row) >= 1) return;
  GFRect strip = {0, detail->top - 1, l->client_width, detail->top + 1};
  gfInvalidate(c, &strip, TRUE);
}

/* What a move leaves stale beyond the uncovered strips: selection and focus edges, the
 * objects that show page values, the rows next to the current one and, with varying heights,
 * the rows that came or went. The row focus frame spans the window, not the layout: moved
 * sideways with the band, its dotted edges would no longer meet the newly painted part. */
void invalidate_stale(GFControl* c, const GFOutputTarget* shown, GFWindowState* s, GFLayout* l, int dx, int dy,
                      int32_t old_first, int32_t old_last) {
  GFTable* t = c->table;
  GFBand* detail = c->detail_band;
  if (!t || !detail) return;
  int32_t first = t->first_row_on_display, last = t->last_row_on_display, current = t->current_row;
  if (grid_style(c) && c->sparse_count > 0) gfInvalidate(c, nullptr, TRUE);
  invalidate_focus_top(c, l);
  GFRect current_rect;
  if (dx != 0 && s->row_focus_mode == 1 && gfRowRect(c, &current_rect, current)) {
    invalidate_edge(c, l, current_rect.top);
    invalidate_edge(c, l, current_rect.bottom);
  }
  if (dy < 0 && ((s->row_focus_mode == 1 && (current == first || current == first + 1)) ||
                 (first >= 0 && gfPaintRowSelected(c, first))))
    invalidate_edge(c, l, detail->top);
  if (s->row_focus_mode == 1 && current == last && current != 0) {
    GFRect rect;
    if (gfRowRect(c, &rect, current - 1)) invalidate_edge(c, l, rect.bottom);
  } else if (dy > 0 && (last >= 0 && gfPaintRowSelected(c, last))) {
    invalidate_edge(c, l, detail->top + l->detail_area_height);
  }
  if (dy != 0 && c->page_dependents)
    for (int32_t r = first; r >= 0 && r <= last; r++) gfInvalidateDependents(c, c->page_dependents, r);
  if (first + 1 == current) invalidate_row(c, first + 1);
  else if (last - 1 == current) invalidate_row(c, last - 1);
  if (heights_vary(c, shown) && dy != 0) {
    for (int32_t r = first; r >= 0 && r <= last; r++)
      if (r < old_first || r > old_last) invalidate_row(c, r);
    for (int32_t r = old_first; r >= 0 && r <= old_last && r < gfRowCount(c); r++)
      if (r < first || r > last) {
        GFRect rect;
        GFRect area = {detail->left, detail->top, detail->right, detail->top + l->detail_area_height};
        if (gfRowRect(c, &rect, r) && gfRectsOverlap(&rect, &area)) gfInvalidate(c, &rect, TRUE);
      }
  }
}

/* Whether a scroll may repaint only the objects of the row on display: a detail area under
 * two rows high showing one row, in row mode, of fixed-height rows without the things that
 * draw across rows (row focus indicator, grid suppress-repeat columns, crosstab, query sort). */
bool current_row_only(GFControl* c, const GFOutputTarget* shown, GFWindowState* s, GFLayout* l, int dx) {
  GFTable* t = c->table;
  GFBand* detail = c->detail_band;
  if (!row_mode(c, shown) || (c->flags_b & GF_FB_QUERYSORT) || dx != 0 || !t || !detail) return false;
  int32_t rows = gfRowCount(c), height = gfBandHeight(c, shown, detail);
  if (rows == 0 || t->first_row_on_display < 0 || t->first_row_on_display != t->last_row_on_display) return false;
  if (l->detail_area_height >= 2 * height || detail->height_autosize || !gfRowsFixedHeight(c)) return false;
  if (c->processing == GF_STYLE_CROSSTAB || s->row_focus_mode != 0) return false;
  if (c->processing == GF_STYLE_GRID && c->sparse_count > 0) return false;
  return (int64_t)l->first_row_position < (int64_t)height * rows;
}

/* Objects whose place depends on their neighbours or on the whole window: the window repaints. */
constexpr uint16_t GF_OF_PLACED_BY_OTHERS = GF_OF_SIZETODISPLAY | GF_OF_HEIGHT_AUTOSIZE | GF_OF_SLIDELEFT |
                                            GF_OF_SLIDEUP_ALLABOVE | GF_OF_SLIDEUP_DIRECTLYABOVE;

/* Invalidates an object's value in the row on display, in each pane (grown by a pixel each
 * way); at the first object placed by others the whole window instead, and the walk stops. */
int invalidate_row_value(GFControl* c, GFObject* o, void*) {
  if (o->flags & GF_OF_PLACED_BY_OTHERS) {
    gfInvalidate(c, nullptr, TRUE);
    return 1;
  }
  if (o->type != GF_OBJ_COLUMN && o->type != GF_OBJ_COMPUTE && o->type != GF_OBJ_TABLEBLOB) return 0;
  int32_t row = c->table->last_row_on_display;
  GFRowExt* ext = gfRowExtOf(c, row);
  int32_t offset = o->band == c->detail_band && ext ? ext->y : 0;
  for (int pane = 0; pane <= (gfLayoutOf(c)->split_position ? 1 : 0); pane++) {
    GFRect r;
    gfObjectWindowRect(c, o, offset, pane, row, &r);
    r = {r.left - 1, r.top - 1, r.right + 1, r.bottom + 1};
    gfInvalidate(c, &r, TRUE);
  }
  return 0;
}

/* Preview: the whole client area moves; what it uncovers, grown by a pixel, is repainted. */
void scroll_whole_client(GFControl* c, HDC dc, GFLayout* l, int dx, int dy) {
  RECT r = {0, 0, l->client_width, l->client_height}, u = {0, 0, 0, 0};
  ScrollDC(dc, dx, dy, &r, &r, nullptr, &u);
  if (IsRectEmpty(&u)) return;
  GFRect grown = {u.left - 1, u.top - 1, u.right + 1, u.bottom + 1};
  gfInvalidate(c, &grown, TRUE);
}

intptr_t scroll_rows(GFControl* control, const GFOutputTarget* shown, int32_t horizontal, int32_t vertical, int dx,
                     int dy, int right_pane, int32_t old_first, int32_t old_last);

}  // namespace

/* ---- Vertical -------------------------------------------------------------------------------- */

LRESULT gfVScroll(GFControl* control, HWND, int position, int code) {
  GFWindowState* s = gfWindowState(control);
  if (!s) return 0;
  const GFOutputTarget* shown = gfWindowTarget(control);   /* a scroll message acts for the window */
  if (shown->sheet) {
    gfPreviewVScroll(control, position, code);
    return 0;
  }
  GFLayout* l = gfLayoutOf(control);
  GFTable* t = control->table;
  UINT page = gfReadBarPage(gfVerticalBar(s));
  int32_t old_first = t ? t->first_row_on_display : -1, old_last = t ? t->last_row_on_display : -1;
  /* pixel-scroll mode moves the offset into the current row, row mode the first-row position */
  bool pixels = pixel_mode(control);
  int32_t* at = pixels ? &l->pixel_offset : &l->first_row_position;
  int32_t delta = pixels ? pixel_mode_delta(control, s, l, code, position, page)
                         : row_mode_delta(control, shown, s, l, code, position, page);
  delta = clamp32(delta, -(int64_t)*at, (int64_t)l->vertical_range - *at);
  if (!pixels && t && (t->flags & GF_TF_CURSOR_OPEN) && (int64_t)*at + delta >= l->vertical_range) {
    /* the end of what was fetched: fetch more (all for the bottom), then clamp to the new range */
    HWND window = s->window;
    gfFetchMoreRows(control, code == SB_BOTTOM);
    if (!gfStillBound(control, window)) return 0;
    page = gfReadBarPage(gfVerticalBar(s));
    if (code == SB_BOTTOM) delta = l->vertical_range - *at;
    delta = clamp32(delta, -(int64_t)*at, (int64_t)l->vertical_range - *at);
  }
  if (delta == 0 && code != SB_THUMBPOSITION) return 0;
  UpdateWindow(s->window);
  *at += delta;
  if (code != SB_THUMBTRACK)
    gfSetBarPosition(gfVerticalBar(s), gfBarPosition(*at, l->vertical_range, page), 0);
  scroll_rows(control, shown, 0, *at, 0, -delta, 0, old_first, old_last);
  return 0;
}

/* ---- Horizontal ------------------------------------------------------------------------------ */

LRESULT gfHScroll(GFControl* control, HWND bar, int position, int code) {
  GFWindowState* s = gfWindowState(control);
  if (!s) return 0;
  GFLayout* l = gfLayoutOf(control);
  int right = bar && bar == s->split_children[GF_CHILD_RIGHT_BAR];
  int32_t* pane_position = right ? &l->right_pane_position : &l->left_pane_position;
  int32_t range = right ? l->right_pane_range : l->left_pane_range;
  int32_t width = right ? l->right_pane_width : l->left_pane_width;
  GFBarRef pane_bar = gfPaneBar(s, right);
  UINT page = gfReadBarPage(pane_bar);
  const GFOutputTarget* shown = gfWindowTarget(control);   /* a scroll message acts for the window */
  int live = (s->style & GF_WS_LIVE_THUMB) || shown->sheet;
  int64_t delta = 0;
  switch (code) {
    case SB_LINELEFT: delta = -l->line_step; break;
    case SB_LINERIGHT: delta = l->line_step; break;
    case SB_PAGELEFT: delta = -width; break;
    case SB_PAGERIGHT: delta = width; break;
    case SB_THUMBTRACK:
      if (!live) break;
      [[fallthrough]];
    case SB_THUMBPOSITION: delta = (int64_t)gfThumbPosition(position, range, page) - *pane_position; break;
    case GF_SCROLL_ABSOLUTE: delta = (int64_t)(range < position ? range : position) - *pane_position; break;
  }
  /* grid columns: steps, pages and ends land on column edges */
  if (grid_style(control) && !shown->sheet && code != SB_THUMBPOSITION && code != SB_THUMBTRACK &&
      code != GF_SCROLL_ABSOLUTE)
    delta = gfGridHScroll(control, code, right, (int32_t)delta);
  int32_t d = clamp32(delta, -(int64_t)*pane_position, (int64_t)range - *pane_position);
  if (d == 0) return 0;
  UpdateWindow(s->window);
  *pane_position += d;
  if (range != 0) gfSetBarPosition(pane_bar, gfBarPosition(*pane_position, range, page), 0);
  scroll_rows(control, shown, *pane_position, 0, -d, 0, right, 0, 0);
  return 0;
}

/* ---- Moving the contents --------------------------------------------------------------------- */

namespace {

/* Moves the window's contents for the target the window shows. */
intptr_t scroll_rows(GFControl* control, const GFOutputTarget* shown, int32_t horizontal, int32_t vertical, int dx,
                     int dy, int right_pane, int32_t old_first, int32_t old_last) {
  GFWindowState* s = gfWindowState(control);
  if (!s) return 0;
  if (control->state & GF_ST_REDRAW_OFF) {
    if (dy != 0) gfComputeVisibleRows(control);
    return 0;
  }
  GFLayout* l = gfLayoutOf(control);
  invalidate_focus_top(control, l);       /* where the frame was */
  if (dy != 0) gfComputeVisibleRows(control);
  if (current_row_only(control, shown, s, l, dx)) {   /* one row on display: only its values change */
    gfForEachObject(control, nullptr, invalidate_row_value, 0);
    GFTable* t = control->table;
    if (dy != 0 && control->page_dependents)
      gfInvalidateDependents(control, control->page_dependents, t->first_row_on_display);
    return fire_scroll_events(control, horizontal, vertical, dx, dy, right_pane);
  }
  HDC dc = GetDC(s->window);
  if (dc) {
    if (shown->sheet) {
      scroll_whole_client(control, dc, l, dx, dy);   /* the sheet moves as one picture */
    } else {
      for (GFBand* b = control->header_band; b; b = b->next) gfScrollBand(control, dc, b, dx, dy, right_pane);
      gfScrollBand(control, dc, control->detail_band, dx, dy, right_pane);
      gfScrollBand(control, dc, control->footer_band, dx, dy, right_pane);
    }
    invalidate_stale(control, shown, s, l, dx, dy, old_first, old_last);
    RECT pending;
    if (GetUpdateRect(s->window, &pending, FALSE)) gfPaint(control, dc, nullptr);
    ReleaseDC(s->window, dc);
  }
  return fire_scroll_events(control, horizontal, vertical, dx, dy, right_pane);
}

}  // namespace

intptr_t gfScrollRows(GFControl* control, int32_t horizontal, int32_t vertical, int dx, int dy,
                      int right_pane, int32_t old_first, int32_t old_last) {
  return scroll_rows(control, gfWindowTarget(control), horizontal, vertical, dx, dy, right_pane, old_first, old_last);
}

int32_t gfGetVScrollPosition(GFControl* control) {
  if (!control || !gfCurrentLayout(control)) return 0;
  GFLayout* l = gfCurrentLayout(control);
  const GFOutputTarget* shown = gfWindowTarget(control);   /* asked of the window's position */
  if (shown->sheet && !l->pages) return 0;
  return gfPixelsToUnitsY(control, shown, pixel_mode(control) ? l->pixel_offset : l->first_row_position);
}

/* ---- Bands and the layer clip ---------------------------------------------------------------- */

namespace {

/* Subtracts from region the window rectangle of each visible layer object that touches rect
 * (edges inclusive); whole_window_only: only the objects that cover the whole window, each
 * taking the whole client area. Answers whether anything was subtracted. */
int subtract_layer_objects(GFControl* c, HRGN region, int right_pane, const RECT* rect, int whole_window_only) {
  GFLayout* l = gfLayoutOf(c);
  int subtracted = 0;
  GFTable* t = c->table;
  int32_t row = t ? t->last_row_on_display : -1;
  for (GFBand* band : {c->foreground_band, c->background_band}) {
    for (GFObject* o = band ? band->first : nullptr; o; o = o->next) {
      bool whole = (o->flags & GF_OF_SIZETODISPLAY) != 0;
      if (whole_window_only && !whole) continue;
      if (!whole_window_only && !gfObjectVisible(c, o, row)) continue;
      GFRect r;
      if (whole) {
        r = {0, 0, l->client_width, l->client_height};
      } else {
        gfObjectWindowRect(c, o, 0, right_pane, row, &r);
        gfBorderRect(c, o, &r, row);
      }
      if (r.right < rect->left || r.left > rect->right || r.bottom < rect->top || r.top > rect->bottom) continue;
      HRGN cut = CreateRectRgn(r.left, r.top, r.right, r.bottom);
      CombineRgn(region, region, cut, RGN_DIFF);
      DeleteObject(cut);
      subtracted = 1;
    }
  }
  return subtracted;
}

int select_layer_clip(GFControl* c, HDC dc, int right_pane, const RECT* rect, int whole_window_only) {
  if (!(c->foreground_band && c->foreground_band->first) && !(c->background_band && c->background_band->first))
    return 0;
  HRGN region = CreateRectRgnIndirect(rect);
  int set = subtract_layer_objects(c, region, right_pane, rect, whole_window_only);
  if (set) SelectClipRgn(dc, region);
  DeleteObject(region);
  return set;
}

/* Pixels kept out of a move by the layer clip stay where they were, and pixels that moved
 * from under them are the layer's: the rectangle is repainted, with the distance moved. */
void repaint_clipped(GFControl* c, const RECT* rect, int dx, int dy) {
  GFRect r = {rect->left - (dx < 0 ? -dx : dx), rect->top - (dy < 0 ? -dy : dy),
              rect->right + (dx < 0 ? -dx : dx), rect->bottom + (dy < 0 ? -dy : dy)};
  gfInvalidate(c, &r, TRUE);
}

void invalidate_rect(GFControl* c, const RECT& r) {
  GFRect g = {r.left, r.top, r.right, r.bottom};
  gfInvalidate(c, &g, TRUE);
}

}  // namespace

int gfScrollClipRegion(GFControl* control, HDC dc, int right_pane, const RECT* rect) {
  return select_layer_clip(control, dc, right_pane, rect, 0);
}

int gfScrollClipWholeWindow(GFControl* control, HDC dc, const RECT* rect) {
  return select_layer_clip(control, dc, 0, rect, 1);
}

void gfScrollBand(GFControl* control, HDC dc, GFBand* band, int dx, int dy, int right_pane) {
  if (!band) return;
  GFLayout* l = gfLayoutOf(control);
  int32_t split = l->split_position, w = gfSplitBarWidth();
  RECT r = {band->left, band->top, band->right, band->bottom};
  if (split && dx != 0) {
    if (right_pane) r.left = split + w;
    else r.right = split;
  }
  bool rows = band->scrolls != 0;
  bool suppress = control->sparse_count > 0;
  RECT u = {0, 0, 0, 0};
  if (rows && dx != 0 && dy != 0) {
    int clipped = gfScrollClipRegion(control, dc, right_pane, &r);
    ScrollDC(dc, dx, dy, &r, &r, nullptr, &u);
    RECT top_edge = {r.left, r.top, r.right, r.top + 1};
    invalidate_rect(control, top_edge);
    if (split) {
      RECT grown = u;
      InflateRect(&grown, 1, 1);
      if (suppress && dy > 0) grown.bottom += l->vertical_line_step;
      invalidate_rect(control, grown);
      RECT other = r;
      if (right_pane) other.left = band->left, other.right = split;
      else other.left = split + w, other.right = band->right;
      RECT other_u;
      ScrollDC(dc, 0, dy, &other, &other, nullptr, &other_u);
      invalidate_rect(control, other_u);
    }
    if (clipped) {
      SelectClipRgn(dc, nullptr);
      repaint_clipped(control, &r, dx, dy);
    }
  } else if (rows && dy != 0) {
    int clipped = gfScrollClipRegion(control, dc, right_pane, &r);
    ScrollDC(dc, 0, dy, &r, &r, nullptr, &u);
    if (clipped) SelectClipRgn(dc, nullptr);
    if (clipped) repaint_clipped(control, &r, 0, dy);
  } else if (dx == 0) {
    if (control->processing == GF_STYLE_CROSSTAB) u = r;
  } else {
    if (band == control->detail_band) r.bottom = r.top + l->detail_area_height;
    int clipped = gfScrollClipWholeWindow(control, dc, &r);
    if (clipped) {
      /* a whole-window layer object keeps the band in place: it is painted again */
      SelectClipRgn(dc, nullptr);
      u = r;
    } else {
      ScrollDC(dc, dx, 0, &r, &r, nullptr, &u);
    }
    RECT top_edge = {r.left, r.top, r.right, r.top + 1};
    invalidate_rect(control, top_edge);
  }
  if (IsRectEmpty(&u)) return;
  InflateRect(&u, 2, 2);
  GFTable* t = control->table;
  if ((suppress && rows && dy > 0) ||
      (grid_style(control) && t && t->last_row_on_display == gfRowCount(control) - 1))
    u.bottom += l->vertical_line_step + 2;
  invalidate_rect(control, u);
  if (suppress && rows && dy < 0 && t) invalidate_row(control, t->first_row_on_display);
}
