/* cursor.cpp - moving the current cell of a Gridform by move code (from the navigation keys,
 * the private scroll messages and the editors): the target row and tab-order column, the
 * cells passed over because they cannot take focus, fetching at the end of a
 * retrieve-as-needed table, and scrolling the new cell into view; then the keys' own answers
 * with the tab-out and up/down-out events. */
#include <algorithm>

#include "data/data.h"
#include "data/reports.h"
#include "expr/expr.h"
#include "view/scrolling.h"
#include "view/services.h"

namespace {

bool pixel_mode(const GFControl* c) { return (c->state & GF_ST_PIXEL_SCROLL) != 0; }
bool grid_style(const GFControl* c) {
  return c->processing == GF_STYLE_GRID || c->processing == GF_STYLE_CROSSTAB;
}

int tab_count(GFControl* c) { return gfTabCount(c); }

/* Rows per display line: the n-up count. */
int32_t across_of(const GFControl* c) { return c->rows_per_detail > 1 ? c->rows_per_detail : 1; }

int32_t eval_int(GFControl* c, GFAttrValue* attr, int32_t row, int32_t absent) {
  if (!attr) return absent;
  GFEvalContext ctx = gfEvalRow(c, row);
  return gfEvalIntAttr(&ctx, attr);
}

/* Whether the cell of tab item k in row y can take focus: a width above 0, not protected,
 * visible, and (with individual row heights) a row of some height. */
bool cell_takes_focus(GFControl* c, int k, int32_t y) {
  GFObject* o = gfTabItemAt(c, k);
  if (!o) return false;
  int32_t row = y + ((GFColumnObject*)o)->row_in_detail;
  if (row >= gfRowCount(c)) return false;
  if (eval_int(c, o->width, row, 1) <= 0) return false;
  if (eval_int(c, ((GFColumnObject*)o)->protect, row, 0) != 0) return false;
  if (o->visible && eval_int(c, o->visible, row, 1) == 0) return false;
  if (gfLayoutOf(c)->flags & GF_LF_ROW_HEIGHTS) {
    GFRowExt* ext = gfRowExtOf(c, y);
    if (ext && ext->height == 0) return false;
  }
  return true;
}

/* Whether the skip check runs for this move. */
bool skip_check(GFControl* c, int code, int k, int32_t y) {
  if ((code == 3 || code == 4) && grid_style(c)) return true;
  GFObject* o = gfTabItemAt(c, k);
  if (!o) return false;
  int32_t row = y + ((GFColumnObject*)o)->row_in_detail;
  return (o->visible && eval_int(c, o->visible, row, 1) == 0) ||
         eval_int(c, ((GFColumnObject*)o)->protect, row, 0) != 0 ||
         (gfLayoutOf(c)->flags & GF_LF_ROW_HEIGHTS);
}

/* Passes over the cells that cannot take focus in the move's direction. Each step is one
 * cell, and the walk stops at the table's edges, so it ends after at most every cell once.
 * Answers 0 with *y, *k on a cell that takes focus, else the move's result at the edge. */
int skip_cells(GFControl* c, int code, int32_t* y, int* k, int ntab) {
  int32_t rows = gfRowCount(c), across = across_of(c);
  int64_t budget = (int64_t)rows * ntab + 1;   /* every cell once */
  while (!cell_takes_focus(c, *k, *y)) {
    if (--budget < 0) return code == 4 || code == 2 ? 1 : 0;
    if (code == 4) {
      if (++*k >= ntab) {
        *k = 0;
        *y += across;
        if (*y >= rows) return 1;
      }
    } else if (code == 2) {
      *y += across;
      if (*y >= rows) return 1;
    } else if (code == 1) {
      *y -= across;
      if (*y < 0) return 0;
    } else {
      if (--*k < 0) {
        *k = ntab - 1;
        *y -= across;
        if (*y < 0) return 1;
      }
    }
  }
  return 0;
}

/* The vertical delta that brings row y into view (step 11 of a move). */
int32_t vertical_into_view(GFControl* c, GFLayout* l, int code, int32_t y) {
  GFTable* t = c->table;
  int32_t first = t->first_row_on_display, last = t->last_row_on_display;
  if (code == 6) return -l->first_row_position;
  if (l->vertical_range == 0) return 0;
  bool fixed = gfRowsFixedHeight(c) != 0;
  if (!c->groups && (code == 2 || code == 11) && y == last + 1) {
    if (fixed) return pixel_mode(c) ? gfBandHeight(c, gfWindowTarget(c), c->detail_band) : l->vertical_line_step;
    GFRowExt* target = gfRowExtOf(c, y);
    int64_t need = target ? (int64_t)target->y + target->height - l->first_row_position - l->detail_area_height : 0;
    int64_t delta = 0;
    for (int32_t r = first; r <= last && delta < need; r++) {
      GFRowExt* ext = gfRowExtOf(c, r);
      delta += ext ? ext->height : 0;
    }
    return (int32_t)delta;
  }
  if (!c->groups && (code == 1 || code == 11) && y == first - 1) {
    if (fixed) return -l->vertical_line_step;
    GFRowExt* ext = gfRowExtOf(c, y);
    return ext ? -ext->height : 0;
  }
  if (y >= first && y <= last) return 0;
  if (c->groups) {
    int32_t top = gfRowTop(c, y, nullptr);
    if (pixel_mode(c) || l->detail_area_height <= 0) return top - l->first_row_position;
    return top / l->detail_area_height * l->detail_area_height - l->first_row_position;
  }
  GFRowExt* ext = gfRowExtOf(c, y);
  int32_t delta = (ext ? ext->y : 0) - l->first_row_position;
  if (fixed && !pixel_mode(c) && l->vertical_line_step > 0) delta -= delta % l->vertical_line_step;
  return delta;
}

/* The horizontal delta that brings the cell into the active pane; 0 when the pane cannot
 * scroll or there is no cell. The cell's whole span counts, not its rectangle cut to the
 * pane: a cell beyond a split pane's edge has an empty rectangle there, yet must come in. */
int32_t horizontal_into_view(GFControl* c, GFWindowState* s, GFLayout* l, int32_t y, int k) {
  int right = (c->state & GF_ST_RIGHT_PANE) != 0;
  int32_t range = right ? l->right_pane_range : l->left_pane_range;
  if (range == 0 || k < 0 || (s->style & GF_WS_NO_HSCROLL_INTO_VIEW)) return 0;
  int32_t cell_left, cell_right;
  if (!gfItemSpan(c, y, k, &cell_left, &cell_right)) return 0;
  if (grid_style(c)) cell_left--, cell_right++;
  int32_t pane_left = right ? l->split_position + gfSplitBarWidth() : 0;
  int32_t width = right ? l->right_pane_width : l->left_pane_width;
  int32_t left = cell_left - pane_left, right_edge = cell_right - pane_left;
  if (left < 0) return left;
  if (right_edge > width) return left < right_edge - width ? left : right_edge - width;
  return 0;
}

/* Moves the current cell to row y, tab item k: through the editing layer's move when it
 * is there (the editor follows the cell), else a changed row goes through the refusable
 * row focus. Answers whether the control is still there. */
bool set_current_cell(GFControl* c, GFWindowState* s, int32_t y, int k) {
  if (const GFWindowSeam* seam = gfGetWindowSeam(); seam->move_current_cell) {
    seam->move_current_cell(c, y, (int16_t)k);
    return gfStillBound(c, s->window);
  }
  GFTable* t = c->table;
  if (y != t->current_row) {
    int32_t old_row = t->current_row;
    intptr_t refused = gfNotifyItemFocus(c, old_row, y);
    if (!gfStillBound(c, s->window)) return false;
    if (refused != 0) return false;
    gfSetRowFocus(c, y, old_row);
    if (!gfStillBound(c, s->window)) return false;
  }
  if (t->current_column != k) {
    GFRect rect;
    if (gfRowRect(c, &rect, y)) gfInvalidate(c, &rect, TRUE);
    t->current_column = (int16_t)k;
  }
  return true;
}

/* Steps 4 to 13 of a move; restarted (bounded) when accepting the edit took the target
 * column out of the tab order. */
int move_once(GFControl* c, GFWindowState* s, int code, int32_t a, bool* restart) {
  GFTable* t = c->table;
  GFLayout* l = gfLayoutOf(c);
  HWND window = s->window;
  int32_t rows = gfRowCount(c), across = across_of(c);
  int ntab = tab_count(c);
  int32_t y = t->current_row < 0 ? 0 : t->current_row;
  int k = ntab == 0 ? -1 : t->current_column;
  int32_t start_row = t->current_row;
  int start_k = t->current_column;
  int result = 0;
  int32_t pixel_delta = 0;                /* pixel-scroll mode: change of the pixel offset */
  bool pixel_reset = false;
  auto fetch = [&]() {
    if (gfFetchMoreRows(c, 0)) rows = gfRowCount(c);
  };
  switch (code) {
    case 1:
      if (y - across < 0) return 1;
      y -= across;
      pixel_reset = true;
      break;
    case 2:
      if (y + across >= rows) fetch();
      if (!gfStillBound(c, window)) return 0;
      if (y + across >= rows) return 1;
      y += across;
      pixel_reset = true;
      break;
    case 3:
      if (k < 0) return 1;
      if (k - 1 >= 0) {
        k--;
      } else if (pixel_mode(c) || y - across < 0) {
        return 1;
      } else {
        y -= across;
        k = ntab - 1;
      }
      break;
    case 4:
      if (k < 0) return 1;
      if (k + 1 < ntab) {
        int32_t columns = t->column_count > 1 ? t->column_count - 1 : 1;
        if (across > 1 && (k + 1) % columns == 0 && y + (k + 1) / columns >= rows) return 1;
        k++;
      } else if (pixel_mode(c)) {
        return 1;
      } else {
        if (y + across >= rows) fetch();
        if (!gfStillBound(c, window)) return 0;
        if (y + across >= rows) return 1;
        y += across;
        k = 0;
      }
      break;
    case 5: k = ntab ? 0 : -1; break;
    case 6: k = ntab ? 0 : -1; y = 0; pixel_reset = true; break;
    case 7: k = ntab - 1; break;
    case 8: y = rows - 1; k = ntab - 1; pixel_reset = true; break;
    case 9:
    case 10: {
      int32_t step = pixel_mode(c) ? gfBandHeight(c, gfWindowTarget(c), c->detail_band) : l->detail_area_height;
      if (code == 10 && (t->flags & GF_TF_CURSOR_OPEN)) {
        int32_t row_height = gfBandHeight(c, gfWindowTarget(c), c->detail_band);
        int64_t per_step = row_height > 0 ? (int64_t)step / row_height * across + 1 : 1;
        if (y + 2 * per_step >= rows) fetch();
        if (y + 2 * per_step >= rows && (t->flags & GF_TF_CURSOR_OPEN)) fetch();
        if (!gfStillBound(c, window)) return 0;
      }
      int32_t target;
      if (gfRowsFixedHeight(c) || c->groups) {
        int64_t at = (int64_t)l->first_row_position + (code == 9 ? -step : step);
        target = at < 0 ? 0 : gfRowAtLayoutY(c, (int32_t)(at > INT32_MAX ? INT32_MAX : at));
        if (code == 10 && at >= l->total_height) target = rows;   /* past the end */
      } else if (code == 9) {
        target = t->first_row_on_display - 1;
        int64_t added = 0;
        for (int32_t r = target; r >= 0; r--) {
          GFRowExt* ext = gfRowExtOf(c, r);
          added += ext ? ext->height : 0;
          if (added > l->detail_area_height) break;
          target = r;
        }
      } else {
        target = t->last_row_on_display + 1;
      }
      if (target >= rows) {
        fetch();
        if (!gfStillBound(c, window)) return 0;
      }
      if (target >= rows) target = rows - 1;
      if (target < 0) target = 0;
      y = target;
      pixel_reset = true;
      break;
    }
    case 11: {
      y = a - 1 > 0 ? a - 1 : 0;
      while (y >= rows && (t->flags & GF_TF_CURSOR_OPEN)) {   /* each fetch brings rows or closes */
        int32_t before = rows;
        fetch();
        if (!gfStillBound(c, window)) return 0;
        if (rows == before) break;
      }
      if (y >= rows) y = rows - 1;
      if (across > 1 && k >= 0) {
        auto* current = (GFColumnObject*)gfTabItemAt(c, k);
        int slot = (int)(y % across);
        for (int i = 0; current && i < ntab; i++) {
          auto* o = (GFColumnObject*)gfTabItemAt(c, i);
          if (o->column_id == current->column_id && o->row_in_detail == slot) {
            k = i;
            break;
          }
        }
        y -= y % across;
      }
      break;
    }
    case 12: {
      int found = -1;
      for (int i = 0; i < ntab; i++)
        if (((GFColumnObject*)gfTabItemAt(c, i))->column_id == a) {
          found = i;
          break;
        }
      if (found < 0) return 0;
      k = found;
      break;
    }
    default: break;                       /* 13..18 and others: only into view */
  }
  if (k >= ntab) k = -1;
  bool changed = y != start_row || k != start_k;
  if (changed && t->current_row >= 0) {
    GFObject* target = k >= 0 ? gfTabItemAt(c, k) : nullptr;
    if (gfOnAcceptText(c) < 0) {
      if (gfStillBound(c, window)) SetFocus(s->editor_window ? s->editor_window : window);
      return 0;
    }
    if (!gfStillBound(c, window)) return 0;
    if (target && gfTabItemAt(c, k) != target) {
      ntab = tab_count(c);
      k = -1;
      for (int i = 0; i < ntab; i++)
        if (gfTabItemAt(c, i) == target) k = i;
      if (k < 0) {
        *restart = true;
        return 0;
      }
    }
  }
  GFObject* target_object = k >= 0 ? gfTabItemAt(c, k) : nullptr;
  int32_t slot = target_object ? ((GFColumnObject*)target_object)->row_in_detail : 0;
  if (y < 0 || y + slot >= gfRowCount(c)) return result;
  UpdateWindow(window);
  if (!gfStillBound(c, window)) return 0;
  if (ntab > 0 && k >= 0 && skip_check(c, code, k, y)) {
    int edge = skip_cells(c, code, &y, &k, ntab);
    if (edge || y < 0 || y >= gfRowCount(c)) return edge;
  }
  int32_t first = t->first_row_on_display, last = t->last_row_on_display;
  if (y != t->current_row || k != t->current_column) {
    int32_t wanted = y;
    if (!set_current_cell(c, s, y, k)) return gfStillBound(c, window) ? result : 0;
    if (t->current_row != wanted) return result;
  }
  /* scroll into view */
  int32_t vdelta = 0;
  if (pixel_mode(c)) {
    if (pixel_reset) pixel_delta = -l->pixel_offset;
    GFRowExt* ext = gfRowExtOf(c, y);
    if (y != start_row && ext) vdelta = ext->y - l->first_row_position;   /* the row itself moves up */
  } else {
    vdelta = vertical_into_view(c, l, code, y);
    vdelta = (int32_t)std::max<int64_t>(-(int64_t)l->first_row_position,
                                        std::min<int64_t>(vdelta, (int64_t)l->vertical_range - l->first_row_position));
  }
  int right = (c->state & GF_ST_RIGHT_PANE) != 0;
  int32_t* pane_position = right ? &l->right_pane_position : &l->left_pane_position;
  int32_t range = right ? l->right_pane_range : l->left_pane_range;
  int32_t hdelta = horizontal_into_view(c, s, l, y, k);
  if (hdelta < -*pane_position) hdelta = -*pane_position;
  if (hdelta > range - *pane_position) hdelta = range - *pane_position;
  if (vdelta == 0 && hdelta == 0 && pixel_delta == 0) return result;
  if (vdelta != 0 || pixel_delta != 0) {
    l->first_row_position += vdelta;
    l->pixel_offset += pixel_delta;
    GFBarRef bar = gfVerticalBar(s);
    UINT page = gfReadBarPage(bar);
    int32_t at = pixel_mode(c) ? l->pixel_offset : l->first_row_position;
    gfSetBarPosition(bar, gfBarPosition(at, l->vertical_range, page), 0);
  }
  if (hdelta != 0) {
    *pane_position += hdelta;
    GFBarRef bar = gfPaneBar(s, right);
    gfSetBarPosition(bar, gfBarPosition(*pane_position, range, gfReadBarPage(bar)), 0);
  }
  if (k >= 0 && s->editor_window) {
    GFRect old = {s->editor_rect.left, s->editor_rect.top, s->editor_rect.right, s->editor_rect.bottom};
    if (old.left >= 0) gfInvalidate(c, &old, TRUE);
  }
  gfScrollRows(c, *pane_position, l->first_row_position, -hdelta, -(pixel_delta + vdelta), right, first, last);
  if (pixel_mode(c) && gfStillBound(c, window)) gfUpdateScrollBars(c);
  return result;
}

}  // namespace

int gfFetchMoreRows(GFControl* control, int all) {
  GFTable* t = control->table;
  if (!t || !(t->flags & GF_TF_CURSOR_OPEN)) return 0;
  HWND window = gfWindowState(control)->window;
  int32_t before = gfRowCount(control);
  gfRetrieveMore(control, all);
  if (!gfStillBound(control, window)) return 0;
  gfLayoutRows(control, nullptr);
  gfComputeVisibleRows(control);
  gfUpdateScrollBars(control);
  return gfRowCount(control) != before;
}

int gfMoveCursor(GFControl* control, int code, int32_t value) {
  GFWindowState* s = gfWindowState(control);
  GFTable* t = control->table;
  if (!s || !t) return 1;
  if (control->state & GF_ST_PREVIEW) return gfPreviewMove(control, code, value);
  if (gfRowCount(control) == 0) return 1;
  if ((control->state & GF_ST_REDRAW_OFF) && (control->state & GF_ST_LAYOUT_PENDING)) {
    control->state &= ~GF_ST_REDRAW_OFF;
    gfLayoutRows(control, nullptr);
    gfComputeVisibleRows(control);
    gfUpdateScrollBars(control);
    control->state |= GF_ST_REDRAW_OFF;
  }
  /* a move starts again when accepting the edit took its column away; each restart follows
   * a column leaving the tab order, so there are at most as many as there are columns */
  for (int tries = tab_count(control) + 1; tries > 0; tries--) {
    bool restart = false;
    int result = move_once(control, s, code, value, &restart);
    if (!restart || !gfStillBound(control, s->window)) return result;
  }
  return 0;
}

LRESULT gfScrollMessage(GFControl* control, UINT message, LPARAM value) {
  static const struct {
    UINT message;
    int code;
  } codes[] = {
      {GFM_SCROLLTOROW, 11},     {GFM_SCROLLNEXTROW, 2}, {GFM_SCROLLPRIORROW, 1},
      {GFM_SCROLLNEXTPAGE, 10},  {GFM_SCROLLPRIORPAGE, 9}, {GFM_SCROLLHOME, 6},
      {GFM_SCROLLROWHOME, 5},    {GFM_SCROLLEND, 8},     {GFM_SCROLLROWEND, 7},
      {GFM_FOCUSCOLUMN, 12},
  };
  /* a nested report moves the rows of the Gridform it stands in */
  if (GFNestedContext* nested = control->nested; nested && nested->parent && nested->top && nested->top != control)
    return gfScrollMessage(nested->top, message, value);
  GFWindowState* s = gfWindowState(control);
  for (const auto& entry : codes)
    if (entry.message == message) {
      gfMoveCursor(control, entry.code, (int32_t)value);
      break;
    }
  if (!s || !gfStillBound(control, s->window) || !control->table) return 0;
  return control->table->first_row_on_display + 1;
}

/* ---- Navigation keys ----------------------------------------------------------------------- */

int gfKeyNavigate(GFControl* control, WPARAM key, LPARAM, int shift, int ctrl, int alt) {
  GFWindowState* s = gfWindowState(control);
  if (!s) return 0;
  HWND window = s->window;
  GFTable* t = control->table;
  bool only_shift = shift && !ctrl && !alt, only_ctrl = ctrl && !shift && !alt;
  bool only_alt = alt && !shift && !ctrl;
  bool follows = (s->style & GF_WS_SELECT_FOLLOWS) != 0;
  int32_t before = t ? t->current_row : -1;
  auto out_event = [&](int moved, int event) {
    if (moved != 0 && gfStillBound(control, window)) gfFireEvent(control, event, 0, 0, 0, 0);
  };
  auto selection_changed = [&](bool always) {
    if (follows && gfStillBound(control, window) && (always || (t && t->current_row != before)))
      gfFireEvent(control, GFN_SELCHANGED, 0, 0, 0, 0);
  };
  switch (key) {
    case VK_TAB: {
      int moved = gfMoveCursor(control, only_shift ? 3 : 4, 0);
      if (moved != 0 || gfRowCount(control) == 0) out_event(1, only_shift ? GFN_BACKTABOUT : GFN_TABOUT);
      return 1;                           /* the key table's answer: Tab is always used */
    }
    case VK_RETURN:
      out_event(gfMoveCursor(control, only_shift ? 1 : 2, 0), only_shift ? GFN_UPOUT : GFN_DOWNOUT);
      return 0;
    case VK_PRIOR: gfMoveCursor(control, only_ctrl ? 17 : 9, 0); return 0;
    case VK_NEXT: gfMoveCursor(control, only_ctrl ? 18 : 10, 0); return 0;
    case VK_HOME:
    case VK_END: {
      bool home = key == VK_HOME;
      int code = only_ctrl || follows ? (home ? 6 : 8) : (home ? 5 : 7);
      gfMoveCursor(control, code, 0);
      if (!only_ctrl) selection_changed(false);
      return 0;
    }
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN: {
      bool back = key == VK_LEFT || key == VK_UP;
      if (only_alt) {
        gfMoveCursor(control, key == VK_UP ? 13 : key == VK_DOWN ? 14 : key == VK_LEFT ? 15 : 16, 0);
        return 0;
      }
      out_event(gfMoveCursor(control, back ? 1 : 2, 0), back ? GFN_UPOUT : GFN_DOWNOUT);
      selection_changed(true);
      return 0;
    }
  }
  return 0;
}
