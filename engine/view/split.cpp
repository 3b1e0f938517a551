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

/* The outline of the split bar at x, mixed NOT-XOR with a grey brush: drawing it twice
 * leaves the screen as it was. */
static void split_outline(HDC dc, int32_t x, int32_t height) {
  Rectangle(dc, x - 1, 0, x + gfSplitBarWidth() - 1, height + 1);
}

void gfSplitDragLine(GFControl* control, int x, int erase_only) {
  GFWindowState* s = gfWindowState(control);
  if (!s) return;
  GFLayout* l = gfLayoutOf(control);
  HDC dc = GetDC(s->window);
  if (!dc) return;
  int mix = SetROP2(dc, R2_NOTXORPEN);
  HGDIOBJ brush = SelectObject(dc, GetStockObject(GRAY_BRUSH));
  HGDIOBJ pen = SelectObject(dc, GetStockObject(NULL_PEN));
  if (s->split_drag_x >= 0) split_outline(dc, s->split_drag_x, l->client_height);
  if (erase_only) {
    s->split_drag_x = -1;                 /* nothing is drawn any more */
  } else {
    s->split_drag_x = (int16_t)(x >= 0 && x < l->client_width ? x : 0);
    split_outline(dc, s->split_drag_x, l->client_height);
  }
  SelectObject(dc, pen);
  SelectObject(dc, brush);
  SetROP2(dc, mix);
  ReleaseDC(s->window, dc);
}

int gfSplitBoxHit(GFControl* control, int x, int y) {
  GFWindowState* s = gfWindowState(control);
  if (!s || !(s->style & GF_WS_SPLIT) || (control->state & GF_ST_PREVIEW)) return 0;
  HWND box = s->split_children[GF_CHILD_SPLIT_BAR];
  RECT r;
  if (!box || !IsWindowVisible(box) || !GetWindowRect(box, &r)) return 0;
  r.left++;
  r.right--;
  POINT corners[2] = {{r.left, r.top}, {r.right, r.bottom}};
  MapWindowPoints(nullptr, s->window, corners, 2);
  RECT client = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  POINT p = {x, y};
  return PtInRect(&client, p) ? 1 : 0;
}
