/* data.h - what row storage and database access offer the other subsystems. The table
 * record, rows, buffers, retrieve, update, sort, filter and groups arrive with the data
 * subsystem: GFTable, GFColumn, GFRow, gfRetrieve, gfUpdateRows, gfParseSortCriteria,
 * gfCrosstabApplySourceNames, gfParseSuppressList. */
#ifndef GF_DATA_DATA_H
#define GF_DATA_DATA_H

#include "model/model.h"

#endif
