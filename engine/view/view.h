/* view.h - what window, layout and painting offer the layers above them; the window
 * procedure, layout and painting seams are declared as they are built. The unit
 * conversions and border insets they build on are in model/model.h. */
#ifndef GF_VIEW_VIEW_H
#define GF_VIEW_VIEW_H

#include "model/model.h"

/* Seams filled by window, layout and painting: gfCreateWindow, gfWinProc, gfInvalidate,
 * gfLayoutRows, gfComputeVisibleRows, gfUpdateScrollBars, gfVScroll, gfRowRect, gfRowTop,
 * gfToWindowX/Y, gfSpreadSheetLayout, gfRebuildTabOrder, gfFindGroupByLevel, gfIsHeaderBand,
 * gfPaintBands, gfSendMessage, the nested-report placement and the graph glue. */

#endif
