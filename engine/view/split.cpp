/* split.cpp - the split pane: a control whose window style allows it shows the same rows in
 * a left and a right pane that scroll across on their own; the split is placed (opening it
 * keeps every pixel where it was), removed, and drawn as a grey bar between the panes. */
#include "view/view.h"

void gfSetSplitPosition(GFControl* control, int x) {
  GFWindowState* s = gfWindowState(control);
  if (!s) return;
  GFLayout* l = gfLayoutOf(control);
  int32_t split;
  if (x < 1) {
    l->right_pane_position = 0;
    control->state &= ~GF_ST_RIGHT_PANE;
    split = 0;
  } else {
    if (x >= l->client_width) x = 1;      /* at or past the right edge: the split goes */
    /* the right pane starts scrolled to what the left pane showed there */
    if (x > 1 && l->split_position == 0) l->right_pane_position = x + gfSplitBarWidth() - 1 + l->left_pane_position;
    split = x - 1;
    if (split == 0) {
      l->right_pane_position = 0;
      control->state &= ~GF_ST_RIGHT_PANE;
    }
  }
  s->split_position = l->split_position = (int16_t)split;
  gfUpdateScrollBars(control);
  gfLayoutBands(control, l->client_width, l->client_height);
  gfComputeVisibleRows(control);
  InvalidateRect(s->window, nullptr, TRUE);
}

void gfPaintSplitBar(GFControl* control, HDC dc) {
  GFLayout* l = gfLayoutOf(control);
  if (!l->split_position) return;
  HGDIOBJ brush = SelectObject(dc, GetStockObject(GRAY_BRUSH));
  HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, l->split_position, 0, l->split_position + gfSplitBarWidth(), l->client_height + 1);
  SelectObject(dc, pen);
  SelectObject(dc, brush);
}
