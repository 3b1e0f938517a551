/* view.h - what window, layout and painting offer the other subsystems. Now: the unit
 * conversions between control units and pixels and the border rectangle; the window
 * procedure, layout and painting seams are declared as they are built. */
#ifndef GF_VIEW_VIEW_H
#define GF_VIEW_VIEW_H

#include "model/model.h"

struct GFRect {
  int32_t left, top, right, bottom;
};

int32_t gfUnitsToPixelsX(const GFControl* control, int32_t value);
int32_t gfUnitsToPixelsY(const GFControl* control, int32_t value);
int32_t gfPixelsToUnitsX(const GFControl* control, int32_t pixels);
int32_t gfPixelsToUnitsY(const GFControl* control, int32_t pixels);
/* Insets of a border style in pixels (0 outside 1..8). */
void gfBorderInsets(const GFControl* control, int border, GFRect* out);
void gfRectInsideBorder(const GFControl* control, int border, const GFRect* in, GFRect* out);

/* Seams filled by window, layout and painting: gfCreateWindow, gfWinProc, gfInvalidate,
 * gfLayoutRows, gfComputeVisibleRows, gfUpdateScrollBars, gfVScroll, gfRowRect, gfRowTop,
 * gfToWindowX/Y, gfSpreadSheetLayout, gfRebuildTabOrder, gfFindGroupByLevel, gfIsHeaderBand,
 * gfPaintBands, gfSendMessage, the nested-report placement and the graph glue. */

#endif
