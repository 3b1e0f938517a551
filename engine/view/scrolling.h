/* scrolling.h - what the scrolling files share: the bar each direction is driven through (a
 * child bar of a split control, else the window's own bar) and the bar operations on it. */
#ifndef GF_VIEW_SCROLLING_H
#define GF_VIEW_SCROLLING_H

#include "view/view.h"

/* A bar: a scroll-bar child (bar SB_CTL) or a window's own bar (SB_HORZ, SB_VERT). */
struct GFBarRef {
  HWND window;
  int bar;
};

/* The vertical bar, the left pane's and the right pane's horizontal bar (the right pane has
 * no own bar: window NULL without its child). */
GFBarRef gfVerticalBar(GFWindowState* state);
GFBarRef gfPaneBar(GFWindowState* state, int right_pane);
UINT gfReadBarPage(GFBarRef bar);
void gfSetBarPage(GFBarRef bar, UINT page, BOOL redraw);
/* Sets the bar's position when it differs from the one it shows, or always with force. */
void gfSetBarPosition(GFBarRef bar, int position, int force);

#endif
