/* crosstab_source.h - the source table of a crosstab retrieve: the names its columns take
 * from the crosstab object's SOURCENAMES, or names generated from the result set; the
 * release of the base data saved for it. */
#ifndef GF_DATA_CROSSTAB_SOURCE_H
#define GF_DATA_CROSSTAB_SOURCE_H

#include "data/data.h"

struct GFCrosstabObject;

/* The first crosstab object of the foreground band; NULL when the presentation style is
 * not crosstab or there is none. */
GFCrosstabObject* gfFindCrosstabObject(GFControl* control);
/* The SOURCENAMES as a list of heap texts in the case written, or NULL: no crosstab
 * object or text, no names, or any invalid name (empty, "column", "gridform" or "data",
 * not a letter first, more than 41 characters, other than letters, digits, "_" and "$",
 * a case-insensitive duplicate). A trailing comma is allowed. */
VmList* gfCrosstabSourceList(GFControl* control);
/* Frees the list and its names; NULL: nothing. */
void gfDeleteCrosstabSourceList(GFControl* control, VmList* list);
/* A new source table (control heap) of n columns, zeroed but for its row header, with the
 * connection texts, data source and retrieve text of the control's table copied; NULL when
 * n is not 1 to 999 or out of memory. The retrieve and the loader of saved source rows fill
 * its columns. */
GFTable* gfCrosstabNewSourceTable(GFControl* control, int n);
/* A new table (control heap) with one column per result column described in the
 * transaction's descriptors, named by the source names when there are exactly as many,
 * else by generated names made unique with "_n"; not updatable, typed by the database
 * type; the connection settings and retrieve text copied from the control's table. NULL
 * when out of memory or nothing is described. */
GFTable* gfCrosstabResultColumns(GFControl* control, VmTransaction* statement, int32_t table_count);
/* Renames columns 1 .. n of the control's table with the source names when there are
 * exactly n; 0, or 1 when out of memory (the names are then as before). */
[[nodiscard]] int gfCrosstabApplySourceNames(GFControl* control);
/* Releases the saved crosstab base data before a crosstab retrieve: the storage name goes
 * to the virtual machine (vm_op6017), which frees what it kept under it. NULL: nothing. */
void gfReleaseSavedStore(GFControl* control, const WCHAR* name);

#endif
