/* scrollbars.cpp - the scroll bars of a Gridform. After every change of size, layout, rows,
 * groups, zoom, split or definition the ranges and pages of both directions are computed from
 * the layout, the vertical direction chooses row or pixel-scroll mode, the bars are shown or
 * hidden on the 0..10000 scale and the child bars of a split control are placed. */
#include "view/scrolling.h"

/* ---- Bars and their scale ------------------------------------------------------------------ */

GFBarRef gfVerticalBar(GFWindowState* state) {
  HWND child = state->split_children[GF_CHILD_VERT_BAR];
  return child ? GFBarRef{child, SB_CTL} : GFBarRef{state->window, SB_VERT};
}

GFBarRef gfPaneBar(GFWindowState* state, int right_pane) {
  HWND child = state->split_children[right_pane ? GF_CHILD_RIGHT_BAR : GF_CHILD_LEFT_BAR];
  if (child) return GFBarRef{child, SB_CTL};
  return GFBarRef{right_pane ? nullptr : state->window, SB_HORZ};
}

UINT gfReadBarPage(GFBarRef bar) {
  SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, 0, 0, 0};
  return bar.window && GetScrollInfo(bar.window, bar.bar, &si) ? si.nPage : 0;
}

void gfSetBarPage(GFBarRef bar, UINT page, BOOL redraw) {
  if (!bar.window) return;
  SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, page, 0, 0};
  SetScrollInfo(bar.window, bar.bar, &si, redraw);
}

void gfSetBarPosition(GFBarRef bar, int position, int force) {
  if (!bar.window) return;
  if (force || GetScrollPos(bar.window, bar.bar) != position) SetScrollPos(bar.window, bar.bar, position, TRUE);
}

/* A page plus range of 0 has no page. */
UINT gfBarPage(int32_t page, int32_t range) {
  if (page < 0) page = 0;
  if (range < 0) range = 0;
  if ((int64_t)page + range <= 0) return 0;
  double scaled = (double)page * GF_BAR_SCALE / ((double)page + range);
  return (uint16_t)scaled;
}

/* A range of 0 (nothing to scroll) leaves the bar at 0. */
int gfBarPosition(int32_t position, int32_t range, UINT page) {
  if (range <= 0) return 0;
  int64_t top = GF_BAR_SCALE - (int64_t)page;
  if (top < 0) top = 0;
  int64_t at = (int64_t)position * top / range;
  return (int)(at < 0 ? 0 : at > top ? top : at);
}

/* A page that fills the whole bar leaves no travel for the thumb: position 0. */
int32_t gfThumbPosition(int thumb, int32_t range, UINT page) {
  double travel = GF_BAR_SCALE - (double)page;
  if (travel <= 0 || range <= 0) return 0;
  double at = thumb * (double)range / travel + 0.99999;
  return at < 0 ? 0 : at > range ? range : (int32_t)at;
}

void gfSetScrollRange(HWND window, int bar, int min, int max, BOOL redraw) {
  if (!window) return;
  if (bar == SB_BOTH) {
    gfSetScrollRange(window, SB_HORZ, min, max, redraw);
    gfSetScrollRange(window, SB_VERT, min, max, redraw);
    return;
  }
  int old_min = 0, old_max = 0;
  GetScrollRange(window, bar, &old_min, &old_max);
  if (old_min != min || old_max != max) {
    SCROLLINFO si{sizeof si, SIF_RANGE, min, max, 0, 0, 0};
    SetScrollInfo(window, bar, &si, redraw);
  }
  if (IsWindow(window)) ShowScrollBar(window, bar, min != max);
}

int gfRowsFixedHeight(GFControl* control) {
  return control->detail_band && !control->detail_band->height_autosize &&
         !(gfLayoutOf(control)->flags & GF_LF_ROW_HEIGHTS);
}

namespace {

bool grid_style(const GFControl* c) {
  return c->processing == GF_STYLE_GRID || c->processing == GF_STYLE_CROSSTAB;
}
int32_t at_least_zero(int64_t v) { return v < 0 ? 0 : v > INT32_MAX ? INT32_MAX : (int32_t)v; }

/* Whether the control has no size yet: a drop-down child keeps its bars regardless. */
bool sizeless(GFWindowState* s, GFLayout* l) {
  return !(s->style & GF_WS_DROPDOWN_CHILD) && l->client_height < 1;
}

/* Hides the vertical bar and forgets it was shown. */
void drop_vertical_bar(GFControl* c, GFWindowState* s) {
  c->flags_b &= ~GF_FB_VSCROLL_SHOWN;
  if (s->style & WS_VSCROLL) {
    GFBarRef bar = gfVerticalBar(s);
    gfSetScrollRange(bar.window, bar.bar, 0, 0, TRUE);
  }
}

/* The first appearance of the vertical bar: the range 0..10000 and a full repaint. 1 when it
 * was newly shown. */
int show_vertical_bar(GFControl* c, GFWindowState* s) {
  int newly = 0;
  if (!(c->flags_b & GF_FB_VSCROLL_SHOWN)) {
    c->flags_b |= GF_FB_VSCROLL_SHOWN;
    InvalidateRect(s->window, nullptr, TRUE);
    newly = 1;
  }
  GFBarRef bar = gfVerticalBar(s);
  gfSetScrollRange(bar.window, bar.bar, 0, GF_BAR_SCALE, TRUE);
  return newly;
}

/* The detail area left by the client height: less the header bands, then less the footer,
 * each only while something stays; whole rows when every row has the detail height. */
int32_t trimmed_detail_area(GFControl* c, GFLayout* l, int fixed, int32_t row_height) {
  int32_t area = l->client_height;
  int32_t headers = c->detail_band ? c->detail_band->top : gfBandListHeight(c, gfWindowTarget(c), c->header_band);
  if (area - headers > 0) area -= headers;
  int32_t footer = gfBandHeight(c, gfWindowTarget(c), c->footer_band);
  if (area - footer > 0) area -= footer;
  if (fixed && c->group_count == 0 && row_height > 0 && row_height < area)
    area = row_height * (area / row_height);
  return area;
}

/* The horizontal update: pane widths, ranges, the bar's page and position. 1 when, outside
 * preview, the client height or the detail area changed. */
int update_horizontal(GFControl* c, const GFOutputTarget* shown, GFWindowState* s, GFLayout* l, int fixed,
                      int32_t row_height, int32_t layout_width) {
  int32_t old_height = l->client_height, old_area = l->detail_area_height;
  HWND left_child = s->split_children[GF_CHILD_LEFT_BAR];
  HWND right_child = s->split_children[GF_CHILD_RIGHT_BAR];
  if (left_child) {
    /* the panes' bars lie inside the client area: the height they leave is taken from the
       window each time, never from what an earlier update left */
    RECT rc;
    GetClientRect(s->window, &rc);
    l->client_height = at_least_zero(rc.bottom);
  }
  l->detail_area_height = trimmed_detail_area(c, l, fixed, row_height);
  int32_t split = l->split_position, w = gfSplitBarWidth();
  l->left_pane_width = split ? split : l->client_width;
  if (((s->style & GF_WS_DROPDOWN_CHILD) || l->client_width >= 1) &&
      (layout_width > l->client_width || left_child)) {
    if (s->style & WS_HSCROLL) {
      l->left_pane_range = at_least_zero((int64_t)layout_width - l->left_pane_width);
      if (l->left_pane_position > l->left_pane_range) l->left_pane_position = l->left_pane_range;
      GFBarRef bar = gfPaneBar(s, 0);
      int newly = 0;
      if (!(c->flags_b & GF_FB_HSCROLL_SHOWN)) {
        gfSetScrollRange(bar.window, bar.bar, 0, GF_BAR_SCALE, FALSE);
        c->flags_b |= GF_FB_HSCROLL_SHOWN;
        newly = 1;
      }
      UINT page = l->left_pane_range ? gfBarPage(l->left_pane_width, l->left_pane_range) : 0;
      gfSetBarPage(bar, page, TRUE);
      gfSetBarPosition(bar, gfBarPosition(l->left_pane_position, l->left_pane_range, page), newly);
      int cy = GetSystemMetrics(SM_CYHSCROLL);
      if (left_child && l->left_pane_range >= 1 && l->detail_area_height > cy) {
        l->detail_area_height -= cy;
        l->client_height -= cy;
      }
      if (right_child && l->left_pane_range >= 1) {
        if (split) {
          l->right_pane_width = at_least_zero((int64_t)l->client_width - w - split);
          l->right_pane_range = at_least_zero((int64_t)layout_width - l->right_pane_width);
          if (l->right_pane_position > l->right_pane_range) l->right_pane_position = l->right_pane_range;
          if (l->right_pane_position < 0) l->right_pane_position = 0;
        } else {
          l->right_pane_width = l->client_width;
          l->right_pane_range = l->right_pane_position = 0;
        }
        GFBarRef right = gfPaneBar(s, 1);
        if (newly) gfSetScrollRange(right.window, right.bar, 0, GF_BAR_SCALE, FALSE);
        UINT right_page = l->right_pane_range ? gfBarPage(l->right_pane_width, l->right_pane_range) : 0;
        gfSetBarPage(right, right_page, TRUE);
        gfSetBarPosition(right, gfBarPosition(l->right_pane_position, l->right_pane_range, right_page),
                         newly);
      }
    } else {
      l->left_pane_range = at_least_zero((int64_t)layout_width - l->client_width);
      c->flags_b &= ~GF_FB_HSCROLL_SHOWN;
    }
  } else {
    l->left_pane_position = l->left_pane_range = 0;
    if (s->style & WS_HSCROLL) gfSetScrollRange(s->window, SB_HORZ, 0, 0, TRUE);
    c->flags_b &= ~GF_FB_HSCROLL_SHOWN;
  }
  if (!split) l->right_pane_width = l->client_width;
  return !shown->sheet && (l->client_height != old_height || l->detail_area_height != old_area);
}

/* Height of the layout below its rows that the last row does not hold: the summary band,
 * which the row layout adds to its total only at a group break. */
int32_t layout_total(GFControl* c, GFLayout* l, int32_t rows) {
  GFRowExt* last = gfRowExtOf(c, rows - 1);
  int64_t total = last ? (int64_t)last->y + last->height : 0;
  if (!c->groups && c->summary_band && c->summary_band->first)
    total += gfBandHeight(c, gfWindowTarget(c), c->summary_band);
  return at_least_zero(total > l->total_height ? total : l->total_height);
}

/* The vertical range of row mode: the last position shows whole rows down to the end of the
 * layout; with groups a whole number of detail areas less one; a last row taller than the
 * area lets the view scroll through it. */
int32_t row_mode_range(GFControl* c, GFLayout* l, int32_t rows) {
  int32_t area = l->detail_area_height;
  int32_t total = layout_total(c, l, rows);
  if (total <= area) return 0;
  GFRowLine line;
  int32_t last_top = gfRowTop(c, rows - 1, &line);
  if ((int64_t)total - last_top >= area) return total - area;
  if (c->groups) return at_least_zero(((int64_t)total + area - 1) / area * area - area);
  int32_t lo = 0, hi = rows - 1, found = rows - 1;   /* the lowest row whose top shows the end */
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if ((int64_t)total - gfRowTop(c, mid, nullptr) <= area) {
      found = mid;
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return at_least_zero(gfRowTop(c, found, nullptr));
}

/* Row mode: the vertical position is a y of the row layout. 1 when the bar was newly shown. */
int update_vertical_rows(GFControl* c, GFWindowState* s, GFLayout* l, int32_t row_height) {
  l->pixel_offset = 0;
  c->state &= ~GF_ST_PIXEL_SCROLL;
  l->vertical_line_step = c->groups ? l->detail_area_height : row_height;
  if (l->vertical_line_step <= 0) l->vertical_line_step = 10;
  int32_t rows = gfRowCount(c);
  l->vertical_range = rows == 0 || l->detail_area_height <= 0 ? 0 : row_mode_range(c, l, rows);
  if (sizeless(s, l) || l->vertical_range < 1) {
    l->vertical_range = 0;
    l->first_row_position = 0;
    drop_vertical_bar(c, s);
    return 0;
  }
  if (!(s->style & WS_VSCROLL)) {
    if (l->first_row_position > l->vertical_range) {
      l->first_row_position = l->vertical_range;
      gfComputeVisibleRows(c);
    }
    return 0;
  }
  int newly = show_vertical_bar(c, s);
  if (s->split_children[GF_CHILD_VERT_BAR]) {
    RECT rc;
    GetClientRect(s->window, &rc);
    l->client_width = at_least_zero((int64_t)rc.right - GetSystemMetrics(SM_CXVSCROLL));
  }
  GFBarRef bar = gfVerticalBar(s);
  UINT page = gfBarPage(l->detail_area_height, l->vertical_range);
  gfSetBarPage(bar, page, TRUE);
  if (l->first_row_position > l->vertical_range) {
    l->first_row_position = l->vertical_range;
    gfComputeVisibleRows(c);
  }
  gfSetBarPosition(bar, gfBarPosition(l->first_row_position, l->vertical_range, page), newly);
  return newly;
}

/* Pixel-scroll mode: one fixed-height row does not fit, so the bar scrolls pixels through the
 * current row and its group bands. 1 when the bar was newly shown. */
int update_vertical_pixels(GFControl* c, GFWindowState* s, GFLayout* l, int32_t row_height) {
  c->state |= GF_ST_PIXEL_SCROLL;
  l->vertical_line_step = l->detail_area_height / 5 > 1 ? l->detail_area_height / 5 : 1;
  int32_t rows = gfRowCount(c);
  if (sizeless(s, l) || rows == 0) {
    l->pixel_offset = l->first_row_position = l->vertical_range = 0;
    drop_vertical_bar(c, s);
    return 0;
  }
  GFTable* t = c->table;
  if (t->current_row < 0) t->current_row = 0;
  int64_t total = l->row_height > row_height ? l->row_height : row_height;
  if (c->groups) {
    total += gfGroupBandsHeight(c, gfWindowTarget(c), 0, 1);
    if (const GFBreakEntry* brk = gfRowBreakOf(c, t->current_row); brk && brk->groups.trailer_first >= 0)
      total += gfGroupBandsHeight(c, gfWindowTarget(c), brk->groups.trailer_first, 0);
  }
  if (t->current_row == rows - 1 && c->summary_band && c->summary_band->first)
    total += gfBandHeight(c, gfWindowTarget(c), c->summary_band);
  l->vertical_range = at_least_zero(total - l->detail_area_height);
  if (l->pixel_offset > l->vertical_range) l->pixel_offset = l->vertical_range;
  if (!(s->style & WS_VSCROLL)) return 0;
  int newly = 0;
  if (!(c->flags_b & GF_FB_VSCROLL_SHOWN)) newly = show_vertical_bar(c, s);
  GFBarRef bar = gfVerticalBar(s);
  if (l->vertical_range != 0) {
    UINT page = gfBarPage(l->detail_area_height, l->vertical_range);
    gfSetBarPage(bar, page, TRUE);
    gfSetBarPosition(bar, gfBarPosition(l->pixel_offset, l->vertical_range, page), newly);
  }
  GFRowExt* last = gfRowExtOf(c, rows - 1);
  if (last && (int64_t)last->y + l->vertical_range - 1 < l->first_row_position)
    l->first_row_position = last->y;
  return newly;
}

}  // namespace

/* Preview: the bar moves through the strip of screens of every sheet (scrolling.h); a window
 * that holds the whole strip has no bar. */
int gfUpdateVScrollPreview(GFControl* c) {
  GFWindowState* s = gfWindowState(c);
  GFLayout* l = gfLayoutOf(c);
  int32_t page = l->preview.sheet_height;
  l->detail_area_height = page;
  l->vertical_line_step = page > l->client_height ? l->client_height / 5 : page;
  if (l->vertical_line_step < 1) l->vertical_line_step = 1;
  int32_t total, width;
  int16_t screens;
  gfPageColumns(c, gfWindowTarget(c), &total, &width, &screens);
  int32_t sheets = gfPreviewSheets(c);
  int64_t strip = (int64_t)screens * (sheets > 0 ? sheets : 1);   /* without rows one empty sheet shows */
  int32_t shown = l->client_height < page ? l->client_height : page;
  l->vertical_range = at_least_zero((int64_t)page * strip - shown);
  int32_t bottom = at_least_zero((int64_t)page - l->client_height);
  if (l->page_top_offset > bottom) l->page_top_offset = bottom;   /* the page grew shorter */
  if (sizeless(s, l) || (l->client_height >= page && strip < 2)) {
    l->page_top_offset = l->preview_row_offset = l->preview_column_offset = 0;
    l->first_row_position = l->vertical_range = 0;
    drop_vertical_bar(c, s);
    return 0;
  }
  if (!(s->style & WS_VSCROLL)) return 0;
  int newly = show_vertical_bar(c, s);
  GFBarRef bar = gfVerticalBar(s);
  if (l->vertical_range != 0) {
    UINT bar_page = gfBarPage(shown, l->vertical_range);
    gfSetBarPage(bar, bar_page, TRUE);
    int64_t at = gfPreviewPosition(c);
    if (at > l->vertical_range) at = l->vertical_range;
    gfSetBarPosition(bar, gfBarPosition((int32_t)at, l->vertical_range, bar_page), newly);
  }
  return newly;
}

namespace {

/* The child bars of a split control, placed below and beside the client area. */
void place_child_bars(GFControl* c, GFWindowState* s, GFLayout* l, int32_t layout_width) {
  GFBarRef vertical = gfVerticalBar(s);
  int vmin = 0, vmax = 0;
  GetScrollRange(vertical.window, vertical.bar == SB_CTL ? SB_CTL : SB_VERT, &vmin, &vmax);
  RECT rc;
  GetClientRect(s->window, &rc);
  int cx = GetSystemMetrics(SM_CXVSCROLL), cy = GetSystemMetrics(SM_CYHSCROLL), w = gfSplitBarWidth();
  l->client_width = at_least_zero((c->flags_b & GF_FB_VSCROLL_SHOWN) ? (int64_t)rc.right - cx : rc.right);
  int32_t split = l->split_position, width = l->client_width, height = l->client_height;
  l->left_pane_range = at_least_zero((int64_t)layout_width - (split ? split : width));
  int shown = l->left_pane_range >= 1;
  auto place = [](HWND child, int x, int y, int cw, int ch, int show) {
    if (!child) return;
    MoveWindow(child, x, y, cw < 0 ? 0 : cw, ch, TRUE);
    ShowWindow(child, show ? SW_SHOW : SW_HIDE);
  };
  place(s->split_children[GF_CHILD_SPLIT_BAR], split, height, w, cy, shown);
  if (!split) {
    place(s->split_children[GF_CHILD_LEFT_BAR], w, height, width - w, cy, shown);
    place(s->split_children[GF_CHILD_RIGHT_BAR], 0, 0, 0, 0, 0);
  } else {
    place(s->split_children[GF_CHILD_LEFT_BAR], 0, height, split, cy, 1);
    place(s->split_children[GF_CHILD_RIGHT_BAR], split + w, height, width - w - split, cy, 1);
  }
  int vertical_shown = vmax != 0;
  place(s->split_children[GF_CHILD_VERT_BAR], width, 0, cx, height, vertical_shown);
  place(s->split_children[GF_CHILD_CORNER], width, height, cx, cy, vertical_shown && shown);
}

/* Clears the busy bit however the update ends. */
struct BusyScope {
  GFControl* control;
  explicit BusyScope(GFControl* c) : control(c) { control->flags_c |= GF_FC_BARS_BUSY; }
  ~BusyScope() {
    if (gfControlAlive(control)) control->flags_c &= ~GF_FC_BARS_BUSY;
  }
};

}  // namespace

void gfUpdateScrollBars(GFControl* control) {
  GFWindowState* s = gfWindowState(control);
  if (!s || (s->style & (GF_WS_CALLBACK | GF_WS_NESTED)) || (control->flags_c & GF_FC_BARS_BUSY)) return;
  BusyScope busy(control);
  const GFOutputTarget* shown = gfWindowTarget(control);   /* the bars are the window's */
  GFLayout* l = gfLayoutOf(control);
  int32_t row_height = gfBandHeight(control, gfWindowTarget(control), control->detail_band);
  int fixed = gfRowsFixedHeight(control);
  int want_v = (s->style & WS_VSCROLL) && s->split_children[GF_CHILD_VERT_BAR];
  int want_h = (s->style & WS_HSCROLL) && s->split_children[GF_CHILD_LEFT_BAR];
  if (want_v || want_h) gfSetScrollRange(s->window, want_v && want_h ? SB_BOTH : want_v ? SB_VERT : SB_HORZ, 0, 0, TRUE);
  int size_changed = 0;
  int32_t layout_width = 0;
  for (int pass = 0; pass < 2; pass++) {    /* a second pass only after the vertical bar came */
    /* the preview scrolls across its sheet; the screen across the report */
    if (shown->sheet) {
      layout_width = l->preview.sheet_width + (grid_style(control) ? 1 : 0);
    } else {
      layout_width = gfUnitsToPixelsX(control, gfWindowTarget(control), control->widest_extent) + (grid_style(control) ? 1 : 0);
      l->page_top_offset = l->preview_row_offset = l->preview_column_offset = 0;
    }
    l->left_pane_range = l->right_pane_range = layout_width;
    if (update_horizontal(control, shown, s, l, fixed, row_height, layout_width)) {
      gfLayoutBands(control, l->client_width, l->client_height);
      size_changed = 1;
    }
    if (!gfStillBound(control, s->window)) return;
    int pixel_mode = fixed && (l->detail_area_height < row_height || l->detail_area_height < l->row_height);
    int newly = shown->sheet ? gfUpdateVScrollPreview(control)
                : pixel_mode            ? update_vertical_pixels(control, s, l, row_height)
                                        : update_vertical_rows(control, s, l, row_height);
    if (!gfStillBound(control, s->window)) return;
    if (!newly) break;
  }
  if (s->split_children[GF_CHILD_LEFT_BAR]) {
    if (size_changed) {
      gfLayoutRows(control, nullptr);
      gfComputeVisibleRows(control);
    }
    place_child_bars(control, s, l, layout_width);
  }
}
