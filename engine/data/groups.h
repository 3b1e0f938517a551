/* groups.h - what group upkeep offers the layers above: group breaks and group results in
 * every row, the group sort, and the entries that keep report, page and group aggregates
 * current after the rows change. */
#ifndef GF_DATA_GROUPS_H
#define GF_DATA_GROUPS_H

#include "data/records.h"

struct GFEvalContext;

/* Recomputes everything that depends on the order and set of rows: report and page
 * aggregates, group breaks and group results, then the group sort when a level has one,
 * and asks the view to lay the rows out again. Sort, filter, row moves and imports call it
 * after they changed the rows; it waits (pending bit) while redraw is off unless printing. */
void gfGroupsRecompute(GFControl* control);

/* Computes all group breaks and group results; with sort set and a level that has a sort
 * list the groups are then sorted (gfGroupSort). Nothing without rows or group levels. */
void gfGroupBreaks(GFControl* control, int sort);
void gfGroupRebuild(GFControl* control);  /* gfGroupBreaks(control, 1) */
/* Reorders the primary rows by the group sort criteria, whole groups at a time; the rows of
 * a group keep their order. Then computes the breaks again. */
void gfGroupSort(GFControl* control);
/* 0 when rows i and j give the same value for the group-by root, else non-zero. */
int gfGroupBreakCompare(const GFEvalContext* ctx, int32_t i, int32_t j, GFAttrValue* root);
/* Computes the group results of the level and every inner level for their groups ending
 * before end (they start at each level's running start); the rows of a group hold its one
 * array. */
void gfGroupValuesCopy(GFControl* control, int level, int32_t end);
/* Comparator of the group sort, handed to the virtual machine's sort. */
extern "C" int gfTableGroupSortCmp(void* context, const void* a, const void* b);

bool gfHasReportOrPageAggregates(GFControl* control);
/* Upkeep entries: each recomputes what it names, or sets the pending bit while redraw is off
 * and the control does not print (the report results are then computed on first read). */
void gfAggregatesChanged(GFControl* control);        /* report results */
void gfRecalcReportAggregates(GFControl* control);   /* report results, never deferred */
void gfRecalcPageAggregates(GFControl* control);     /* page results */
void gfRecalcAllAggregates(GFControl* control);      /* report and page results */
void gfRecalcAggregatesOnDelete(GFControl* control);
void gfRecalcAfterModify(GFControl* control);        /* report, page, groups, layout */
/* After an item of column in row changed: report and page results; when the column feeds a
 * group break (or is 0, any column, or row is -1) everything regrouped, else only the
 * groups holding the row computed again. */
void gfItemChangedRecalc(GFControl* control, int32_t row, int column);
/* After an item changed: the recomputation above, then the column's dependents invalidated
 * in the row, for every member of the share group. row -1 stands for several rows, column
 * 0 for every column (a row replaced, as by ReselectRow). Every entry that stores items for
 * the user (editing, the C interface, the script object, reselect) calls it. */
void gfItemChanged(GFControl* control, int32_t row, int column);
/* After a row was added (row -1: several): totals, breaks and group results recomputed,
 * the row and page dependents invalidated and the new row's column dependents, for every
 * member of the share group. InsertRow and the script object's assignments call it. */
void gfRowInserted(GFControl* control, int32_t row);

/* Rebuilds the control's sparse list from its sparse names: tab-separated items, each a
 * column number (its column object) or an object name (any case); items that name nothing
 * are skipped. Run whenever the object index is rebuilt. */
void gfParseSuppressList(GFControl* control);
/* Marks which sparse-list objects repeat the previous row's value in row (GF_OF_REPEATS),
 * so that painting leaves them out. A row that starts afresh (the first on display, the
 * first of a group, another page or display line) clears every mark; otherwise the objects
 * are compared in list order and the marks stop at the first that differs. */
void gfSuppressRepeatCompare(GFControl* control, int32_t row);

#endif
