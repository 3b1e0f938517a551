/* report_layout.h - what the view offers for nested reports: the child's window seam, the
 * instances the parent's layout makes, their heights and their place inside a parent row. */
#ifndef GF_VIEW_REPORT_LAYOUT_H
#define GF_VIEW_REPORT_LAYOUT_H

#include "view/view.h"

/* Installs the child-window seam of nested reports in the data layer (once is enough). */
void gfInstallReportSeams(void);
/* The height in pixels of the child of a report object for a parent row, laid out anew
 * when its instance is marked for it: made (and retrieved) when missing. 0 when the child
 * cannot be bound, -1 when the instance could not be made. Records x, y and height in the
 * instance. */
int32_t gfNestedInstanceHeight(GFControl* parent, GFObject* report, int32_t row, HDC dc);
/* Makes and lays out the instances of every report object for the rows in which its band
 * occurs. */
void gfNestedLayoutRows(GFControl* parent, HDC dc);
/* The window rectangle of a detail-band report's child in a parent row (its height the
 * instance's when the report autosizes) and its clip: inside the parent row and the
 * window. 1, or 0 when the row is not on display or has no child. */
int gfNestedPlace(GFControl* parent, GFObject* report, int32_t row, GFRect* rect, GFRect* clip);

/* After a nested child's rows changed: its instance in the parent (the one of the parent
 * row it is bound for) takes the child's buffers, and the top Gridform lays its rows and
 * every instance on the changed chain out again, recomputes its rows on display and scroll
 * bars, scrolls to its first row and repaints. The binds the chain holds are set aside for
 * the layout (it binds the child to every row in turn) and given back afterwards. 0, or -5
 * when the child cannot be kept in step: it, its parent or its top is no longer alive, or
 * the parent has no instance for it; a control that died is not touched. */
int gfNestedSyncToParent(GFControl* child);
/* The same for the instance of a given parent row (0-based): it takes the child's buffers
 * only when the child is bound to it. */
int gfNestedSyncRowToParent(GFControl* child, int32_t parent_row);
/* After a nested child's definition changed (Modify): as gfNestedSyncToParent, with every
 * instance of every level under the top measured anew, since each shows the changed
 * definition. */
int gfNestedSyncDefinitionToParent(GFControl* child);

/* The widest extent of a control that shows nested reports in its detail band: its objects'
 * own extent, or wider, the right edge of the widest child beside its report's x over every
 * instance (each child measured with the rows of its parent row, its own nested reports
 * counted the same way), in the control's units. The top's mark of a pending count is
 * cleared. Nothing for a control without report objects. */
void gfDetailMaxRight(GFControl* control);
/* Runs gfDetailMaxRight when a child was measured anew since the last count (the top's
 * GF_NC_WIDTH_PENDING); 1 when the extent changed then, so that the caller updates its
 * scroll bars or pages across. */
int gfDetailMaxRightPending(GFControl* control);

/* Callback of gfForEachObject over report objects (data: the int16_t zoom percentage, 0
 * none): the child of every instance of the report, in every parent row, takes the zoom and
 * is marked for a new layout, and so are the children nested in it, level by level. 0. */
int gfNestedSetZoomCallback(GFControl* parent, GFObject* report, void* zoom);

/* Callback of gfForEachObject over report objects, after the parent's page, print or preview
 * settings changed (data: an int, non-zero when the child is to be measured as on paper, as
 * a layout measures it; zero as a paint shows it): the child of every instance takes the
 * parent's device and resolution now, lets go of the drawing tools it made for the old
 * page, takes the instance's x as its offset and is marked for a new layout, and so are the
 * children nested in it. 0. */
int gfNestedSetPrinting(GFControl* parent, GFObject* report, void* flag);
/* The same for the preview's zoom (data: the int16_t zoom percentage): every child, level by
 * level, takes it and is marked for a new layout. 0. */
int gfNestedSetPreview(GFControl* parent, GFObject* report, void* zoom);

/* Registers the painter of report objects: each row's child painted inside its row. */
void gfInstallReportPainter(void);

#endif
