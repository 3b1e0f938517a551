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

/* ---- Print preview (preview_move.cpp, preview_scroll.cpp) ----------------------------------
 * The preview stacks its screens as one tall strip for the vertical bar: each sheet (the
 * pages printed on one sheet of paper) is as many sheet heights as the page has screens
 * across, each screen one sheet height. */

/* Physical pages of the page table (0 without one), and sheets of them. */
int32_t gfPreviewPages(GFControl* control);
int32_t gfPreviewSheets(GFControl* control);
/* The physical page shown, 0-based: the entry's first page plus its panel. */
int32_t gfPreviewPageNow(GFControl* control);
/* The view's place in the strip: the page top offset, plus a sheet height for every screen
 * of the sheets before and the screens before it in this sheet. */
int64_t gfPreviewPosition(GFControl* control);
/* Shows physical page page (limited to the pages there are): the entry holding it, on the
 * panel of that page; the page's aggregates follow its rows. */
void gfPreviewShowPage(GFControl* control, int32_t page);
/* A retrieve-as-needed table fetches until its rows run on past physical page page (every
 * page up to it then holds all its rows) or the cursor has no more; 0 when the control went
 * away meanwhile. */
int gfPreviewFetchThrough(GFControl* control, int32_t page);
/* The vertical bar at the view's place (not while its thumb is dragged). */
void gfPreviewSetBarPosition(GFControl* control);
/* The vertical scroll of the preview (gfVScroll in preview). */
void gfPreviewVScroll(GFControl* control, int position, int code);
/* The vertical bar of the preview: line step, range, page; 1 when the bar was newly shown. */
int gfUpdateVScrollPreview(GFControl* control);

#endif
