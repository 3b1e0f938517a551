/* grid.h - grid-style columns of a Gridform in the grid and crosstab styles: the grid column
 * table built from the detail band's column and compute objects, the placement that lays
 * them side by side and writes the positions back into the definition, the tab order in
 * column order, column snapping for horizontal scrolling, the grid lines, and resizing
 * and moving columns with the mouse in the header area. */
#ifndef GF_VIEW_GRID_H
#define GF_VIEW_GRID_H

#include "view/paint.h"

/* One grid column: the object that defines it and every object of every band that belongs
 * to it (the defining object included). */
struct GFGridColumn {
  GFObject* object;                       /* a column (1) or compute (2) object of the detail band */
  VmList* objects;
};

/* The grid column table of a grid-style control (GFControl.grid_columns), in its heap. */
struct GFGridColumnTable {
  GFControl* control;
  int16_t hit_column;                     /* column under the pointer for a resize or move; -1 */
  int16_t insertion_index;                /* move: index before which the column would drop; -1 */
  int16_t drag_line_x;                    /* window x of the drag line drawn now; -1 none */
  int16_t drag_active;                    /* 1 while a resize or move drag runs */
  int16_t drag_mode;                      /* 1 move, 0 resize */
  int16_t drag_pane;                      /* 1: the drag line is in the right pane */
  int16_t column_count;                   /* entries in use: up to the last one not hidden by a
                                             constant visible attribute of 0 */
  int16_t entry_count;
  GFGridColumn* entries;                  /* entry_count, left to right */
};

#define GF_GRID_GAP 2                     /* pixels between two grid columns */
#define GF_GRID_MOVE_COLOR 0xC1C1C1       /* the XOR line of a column move */

/* ---- The table ---------------------------------------------------------------------------- */

/* Builds the table of a grid or crosstab control that has none; nothing otherwise. Out of
 * memory unwinds (GFUnwind) and leaves the control without a table. */
void gfSpreadSheetLayout(GFControl* control);
/* Frees the table and builds it again; repaints unless repaints are deferred. */
void gfSpreadSheetRebuild(GFControl* control);
/* Sorts the entries by x again (hidden columns last), places and counts them. */
void gfSpreadSheetResortColumns(GFControl* control);
/* Lays the columns out side by side from x = 2, writes x and width back into the objects'
 * attributes (values and texts), recomputes the report width and renumbers the tab order. */
void gfSpreadSheetPlaceColumns(GFGridColumnTable* table);
/* Orders two objects: shown before hidden (constant visible 0), then by x. */
int gfSpreadSheetInitSort(GFControl* control, GFObject* a, GFObject* b);
int gfSpreadSheetModifyXSort(GFControl* control, GFGridColumn* a, GFGridColumn* b);
/* Frees the table record (not the lists), and the object lists of every entry. */
void gfGridColumnsFree(GFGridColumnTable* table);
void gfGridColumnsFreeLists(GFGridColumnTable* table);
/* Frees lists and record and leaves the control without a table. */
void gfGridColumnsDrop(GFControl* control);
/* The x (for a line x1) and the width (for a line x2) of an object for row 0, pixels. */
int32_t gfGridObjectX(GFControl* control, GFObject* object);
int16_t gfGridObjectWidth(GFControl* control, GFObject* object);
/* The horizontal delta of scroll code (SB_LINELEFT .. SB_RIGHT) snapped to column edges; the
 * default delta where no column edge is near. */
int32_t gfGridHScroll(GFControl* control, int code, int right_pane, int32_t default_delta);
/* Appends (to *list, made on first use) the defining object of every column with a cell in
 * rows first .. last that meets rect. */
void gfGridColumnsInRect(GFControl* control, const GFRect* rect, VmList** list, int32_t first,
                         int32_t last);
/* Places the child of a report object (type 11) for a parent row (the child bound now, or
 * the row's instance): its x in the parent is the report's x, at least minimum_x; a grid
 * child's columns are placed again, their pages breaking where the top control's do; the
 * child's report width gains the room of the report's border, and every composite above it
 * widens to hold it. Answers that x, or 0 when there is no child. */
int32_t gfNestedGridWidth(GFControl* parent, GFObject* report, int32_t minimum_x, int32_t row);
/* Moves entry hit_column before entry insertion_index, places again and repaints; 1 when
 * it moved, 0 for a drop on its own place. */
int gfGridMoveColumn(GFControl* control);

/* ---- Grid lines ----------------------------------------------------------------------------- */

/* Whether grid lines are drawn on target: a table and GRID.LINES 0, or 2 on the screen, or 3
 * on paper and in preview. Column-wise line pieces start the target's grid_line_inset left of
 * the column. */
int gfGridLinesShown(const GFControl* control, const GFOutputTarget* target);
/* Draws the grid lines of the visible area on the paint's DC. */
void gfGridPaint(GFControl* control, GFPaintContext* paint);

/* ---- Resizing and moving columns ---------------------------------------------------------- */

/* The column-resize pointer when (x, y) is on a column border in the header area, else
 * NULL; sets the hit column, the insertion index and the drag mode. */
HCURSOR gfGridColumnHitTest(GFControl* control, int32_t x, int32_t y);
/* The defining object of the column under the point in row (0-based), or NULL. */
GFObject* gfGridColumnFromX(GFControl* control, int32_t row, int32_t x, int32_t y);
/* The index of the grid column under (x, y) in a row (0-based) on display, -1 none. */
int gfGridColumnIndexAt(GFControl* control, int32_t row, int32_t x, int32_t y);
/* Moves the drag line to x (the first call of a move selects the whole column); erase_only
 * only removes the line. */
void gfGridHeaderClick(GFControl* control, int32_t x, int erase_only);
/* The index before which a column dropped at window x would land; sets the drag pane
 * unless keep_pane. */
int16_t gfGridInsertIndex(GFControl* control, int32_t x, int keep_pane);
/* The window x of the drop position before entry index (0 for index <= 0). */
int32_t gfGridInsertX(GFControl* control, int index);
/* Applies the finished drag: a move or a resize of the hit column, with their events. */
void gfGridColumnApply(GFControl* control);
/* Moves every object of entries first .. count - 1 by delta pixels. */
void gfGridShiftColumns(GFControl* control, int32_t delta, int first, int count);

/* What a grid column drag does on the mouse: begin at a button down (1 when one started),
 * track a move, end at the button up (apply) or abandon when the button came up elsewhere. */
int gfGridDragBegin(GFControl* control, int32_t x, int32_t y);
void gfGridDragTrack(GFControl* control, int32_t x);
void gfGridDragEnd(GFControl* control, int32_t x, int erase);

#endif
