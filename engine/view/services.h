/* services.h - what the window's private messages call of the script bindings and the C
 * interface, in the least form the window needs: row selection, the tab order and the
 * border style of a column, focusing a column, and accepting the editor's text. Columns
 * are table column numbers (1-based); rows are 1-based. */
#ifndef GF_VIEW_SERVICES_H
#define GF_VIEW_SERVICES_H

#include "view/view.h"

/* Selects (select non-zero) or deselects one row, or every row when row is 0 or less, in
 * the control of window, and repaints the rows on display that changed (now, when update
 * is set). 1; -5 for no Gridform window or a rich-text control; -1 for a row beyond the
 * row count. */
int gfSelectRow(HWND window, int32_t row, int select, int update);
/* 1 when the row is selected, 0 when not, -1 for a row outside 1 to the row count. */
int gfIsRowSelected(GFControl* control, int32_t row);
/* The first selected row after row start (start 0 or less: from the first row), 0 when
 * none is or start lies beyond the row count. */
int32_t gfGetSelectedRow(GFControl* control, int32_t start);

/* Gives the column's object (or object, when given) the tab value tab; 0 takes it out of
 * the tab order. The current column stays current where it is still in the order; when it
 * left, the first column of the order in the same row is current. Answers the previous
 * tab value, 0 when the column was outside the order or nothing could change (no object,
 * one outside the detail band); -5 for no Gridform window or a negative value; -2 for a
 * crosstab or a column outside the table. */
int gfSetTabOrder(HWND window, int column, int tab, GFObject* object);
/* The constant of the column object's border attribute (0 none); -5 for no Gridform
 * window, -2 for a column outside the table or without an object. */
int gfGetBorderStyle(HWND window, int column);
/* Gives the column object the border style 0 to 6 and repaints the column. 1; -5 for no
 * Gridform window or a style outside 0 to 6, -2 for a bad column, -7 when the style does
 * not compile (the old border stays). */
int gfSetBorderStyle(HWND window, int column, int style);


/* Accepts the text of the open cell editor: the editing layer installs it; it answers 1
 * when the text was taken (or there was nothing to take) and 0 when it was rejected. */
typedef int (*GFAcceptTextHook)(GFControl* control);
void gfSetAcceptTextHook(GFAcceptTextHook hook);
/* The accept-text message: the accept's answer, with a rejection (0) answered as -1. With
 * no editor open there is nothing to accept: 1. */
int gfOnAcceptText(GFControl* control);

/* Reloads the open cell editor with the current item's text (Escape): the editing layer
 * installs it; without it there is no editor to reload. */
typedef void (*GFRefreshEditHook)(GFControl* control);
void gfSetRefreshEditHook(GFRefreshEditHook hook);
/* The refresh-edit message: runs the hook; answers 0. */
int gfOnRefreshEdit(GFControl* control);

#endif
