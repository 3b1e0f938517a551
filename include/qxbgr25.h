/* qxbgr25.h - the graph library QXBGR25: charts made of series of (category, value) items,
 * set up through BGR_ calls and drawn through GDI into a device context. Its records live in
 * the heap the caller hands to BGR_CreateGraph. It also records every BGR_ call for tests. */
#ifndef QXBGR25_H
#define QXBGR25_H

#include "qxvm25.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BgrGraph* HBGRAPH;

/* Graph type codes (BGR_SetGraphType). */
enum {
  BGR_AREA = 0, BGR_BAR = 1, BGR_BAR3D = 2, BGR_BAR3DOBJ = 3, BGR_BARSTACKED = 4,
  BGR_BARSTACKED3DOBJ = 5, BGR_COLUMN = 6, BGR_COLUMN3D = 7, BGR_COLUMN3DOBJ = 8,
  BGR_COLUMNSTACKED = 9, BGR_COLUMNSTACKED3DOBJ = 10, BGR_LINE = 11, BGR_PIE = 12,
  BGR_SCATTER = 13, BGR_PIE3D = 14, BGR_AREA3D = 15, BGR_LINE3D = 16
};

/* Axes and text parts. */
enum { BGR_AXIS_SERIES = 0, BGR_AXIS_CATEGORY = 1, BGR_AXIS_VALUES = 2 };
enum {
  BGR_TEXT_TITLE = 1, BGR_TEXT_SERIES_LABEL = 2, BGR_TEXT_CATEGORY_LABEL = 3,
  BGR_TEXT_VALUES_LABEL = 4, BGR_TEXT_SERIES_AXIS = 5, BGR_TEXT_CATEGORY_AXIS = 6,
  BGR_TEXT_VALUES_AXIS = 7, BGR_TEXT_LEGEND = 8, BGR_TEXT_PIE = 9, BGR_TEXT_PARTS = 10
};
/* Legend places (BGR_SetLegend). */
enum { BGR_LEGEND_NONE = 0, BGR_LEGEND_LEFT = 1, BGR_LEGEND_RIGHT = 2, BGR_LEGEND_TOP = 3,
       BGR_LEGEND_BOTTOM = 4 };

/* Data types of an item part (BGR_ITEMPART.type). */
#define BGR_DATA_DOUBLE 4
#define BGR_DATA_TEXT 6
#define BGR_DATA_TIME 13     /* VmDateTime */
#define BGR_DATA_DATETIME 14 /* VmDateTime */
#define BGR_ITEM_FLAGS 0xD00 /* flags of every part; plus BGR_ITEM_NULL for a null value */
#define BGR_ITEM_NULL 0x1

/* One half of an item: the category or the value. The data is copied by the library. */
typedef struct BGR_ITEMPART {
  const void* data;    /* double, VmDateTime or text, by type; NULL for null */
  uint16_t flags;
  uint16_t type;
} BGR_ITEMPART;
typedef struct BGR_ITEM {
  BGR_ITEMPART category;
  BGR_ITEMPART value;
} BGR_ITEM;

/* Display attributes of a text part (BGR_SetDisplayAttributes). */
#define BGR_TRANSPARENT 0x20000000u /* back_color bit: no background */
typedef struct BGR_DISPATTR {
  int32_t reserved0, reserved1;
  COLORREF text_color;
  COLORREF back_color;  /* RGB, or a value with BGR_TRANSPARENT */
  int32_t reserved2;
  int32_t autosize;
  uint8_t alignment;    /* 0 left, 1 right, 2 centre */
  LOGFONTW font;
  const WCHAR* format;              /* not copied: the caller keeps it while the graph lives */
  const WCHAR* display_expression;
} BGR_DISPATTR;

/* Every entry point answers 0 for a null graph unless it says otherwise. */
QX_EXPORT HBGRAPH BGR_CreateGraph(const VmAppContext* app, VM_HEAP heap, HWND window, int height,
                                  int width);   /* NULL when the heap has no room */
QX_EXPORT int BGR_ReCreateGraph(HBGRAPH graph, int height, int width); /* items dropped */
QX_EXPORT int BGR_DestroyGraph(HBGRAPH graph);
QX_EXPORT int BGR_ShowGraph(HBGRAPH graph, HDC dc, int x, int y, int width, int height);
QX_EXPORT int BGR_ShowGraphDirect(HBGRAPH graph, HDC measure, HDC dc, int x, int y, int width,
                                  int height);
QX_EXPORT int BGR_SetGraphType(HBGRAPH graph, int type);
QX_EXPORT int BGR_SetBorder(HBGRAPH graph, int border);
QX_EXPORT int BGR_SetAllColors(HBGRAPH graph, COLORREF color);   /* first series colour */
QX_EXPORT int BGR_SetAllBkColors(HBGRAPH graph, COLORREF color); /* BGR_TRANSPARENT bit: none */
QX_EXPORT int BGR_SetShadeColor(HBGRAPH graph, COLORREF color);  /* sides of the 3D forms */
QX_EXPORT int BGR_SetColor(HBGRAPH graph, int series, COLORREF color);
QX_EXPORT int BGR_SetBkColor(HBGRAPH graph, COLORREF color);     /* the plot area */
QX_EXPORT int BGR_SetPerspective(HBGRAPH graph, int value);
QX_EXPORT int BGR_SetRotation(HBGRAPH graph, int value);
QX_EXPORT int BGR_SetDepth(HBGRAPH graph, int value);            /* percent of the bar width */
QX_EXPORT int BGR_SetElevation(HBGRAPH graph, int value);
QX_EXPORT int BGR_SetGap(HBGRAPH graph, int value);               /* percent of the bar width */
QX_EXPORT int BGR_SetOverlap(HBGRAPH graph, int value);           /* percent of the bar width */
QX_EXPORT int BGR_SetTitle(HBGRAPH graph, const WCHAR* title);    /* copied */
QX_EXPORT int BGR_SetLegend(HBGRAPH graph, int place);
QX_EXPORT int BGR_SetDisplayAttributes(HBGRAPH graph, int which, const BGR_DISPATTR* attrs);
QX_EXPORT int BGR_SetFontHeight(HBGRAPH graph, int which, int pixels);
QX_EXPORT int BGR_GetFontHeight(HBGRAPH graph, int which);
QX_EXPORT int BGR_SetSeriesSort(HBGRAPH graph, int sort);         /* 0 none, 1 up, 2 down */
QX_EXPORT int BGR_SetCategorySort(HBGRAPH graph, int sort);
QX_EXPORT int BGR_SetSeriesDataType(HBGRAPH graph, int type);
QX_EXPORT int BGR_SetCategoryDataType(HBGRAPH graph, int type);
QX_EXPORT int BGR_SetValueDataType(HBGRAPH graph, int type);
QX_EXPORT int BGR_SetAxisAutoScale(HBGRAPH graph, int axis, int value);
QX_EXPORT int BGR_SetAxisMajorDivs(HBGRAPH graph, int axis, int value);
QX_EXPORT int BGR_SetAxisMinorDivs(HBGRAPH graph, int axis, int value);
QX_EXPORT int BGR_SetAxisLabelEveryN(HBGRAPH graph, int axis, int value);
QX_EXPORT int BGR_SetAxisShadeBackEdge(HBGRAPH graph, int axis, int value);
QX_EXPORT int BGR_SetAxisLabel(HBGRAPH graph, int axis, const WCHAR* label);
QX_EXPORT int BGR_SetAxisFrame(HBGRAPH graph, int axis, int line);
QX_EXPORT int BGR_SetAxisPrimaryLine(HBGRAPH graph, int axis, int line);
QX_EXPORT int BGR_SetAxisSecondaryLine(HBGRAPH graph, int axis, int line);
QX_EXPORT int BGR_SetAxisMajorGridLine(HBGRAPH graph, int axis, int line);
QX_EXPORT int BGR_SetAxisMinorGridLine(HBGRAPH graph, int axis, int line);
QX_EXPORT int BGR_SetAxisOriginLine(HBGRAPH graph, int axis, int line);
QX_EXPORT int BGR_SetAxisDropLines(HBGRAPH graph, int axis, int line);
QX_EXPORT int BGR_SetAxisMajorTic(HBGRAPH graph, int axis, int tic);
QX_EXPORT int BGR_SetAxisMinorTic(HBGRAPH graph, int axis, int tic);
QX_EXPORT int BGR_SetAxisMinVal(HBGRAPH graph, int axis, const double* value);
QX_EXPORT int BGR_SetAxisMaxVal(HBGRAPH graph, int axis, const double* value);
QX_EXPORT int BGR_SetAxisMinMaxVal(HBGRAPH graph, int axis, const double* minimum,
                                   const double* maximum);
QX_EXPORT int BGR_SetAxisMinValDateTime(HBGRAPH graph, int axis, const VmDateTime* value);
QX_EXPORT int BGR_SetAxisMaxValDateTime(HBGRAPH graph, int axis, const VmDateTime* value);
QX_EXPORT int BGR_SetAxisMinMaxValDateTime(HBGRAPH graph, int axis, const VmDateTime* minimum,
                                           const VmDateTime* maximum);
QX_EXPORT int BGR_SetAxisMinMaxValString(HBGRAPH graph, int axis, const WCHAR* minimum,
                                         const WCHAR* maximum);
QX_EXPORT int BGR_SetAxisRoundTo(HBGRAPH graph, int axis, double value);
QX_EXPORT int BGR_SetAxisRoundToUnit(HBGRAPH graph, int axis, int unit);
QX_EXPORT int BGR_SetAxisScaleType(HBGRAPH graph, int axis, int type);
QX_EXPORT int BGR_SetAxisValueType(HBGRAPH graph, int axis, int type);
QX_EXPORT int BGR_SetAxisValues(HBGRAPH graph, int axis, const WCHAR* values);
/* Answers the new series' number (0-based), -1 when the heap has no room. */
QX_EXPORT short BGR_CreateSeries(HBGRAPH graph, const WCHAR* name, int reserved);
QX_EXPORT int BGR_DestroySeries(HBGRAPH graph, int series);
/* Answers the item's number in the series (0-based), -1 for a bad series or no room. */
QX_EXPORT int BGR_InsertItemObData(HBGRAPH graph, int series, int reserved, const BGR_ITEM* item,
                                   int parts);
QX_EXPORT int BGR_SetItemNull(HBGRAPH graph, int series, int item);

/* ---- For tests: the calls made, one text each ("BGR_SetGraphType(6)"), and the geometry
 * of the last drawing. */
QX_EXPORT int qx_bgr_call_count(void);
QX_EXPORT const WCHAR* qx_bgr_call(int index);  /* valid until the next BGR_ call */
QX_EXPORT void qx_bgr_calls_clear(void);
QX_EXPORT int qx_bgr_live_graphs(void);         /* created and not destroyed */
/* The plot rectangle and value range of the last drawing (for probing a chart). */
QX_EXPORT void qx_bgr_last_plot(RECT* plot, double* minimum, double* maximum);
/* The colour the library gives series (or pie slice) n when none was set. */
QX_EXPORT COLORREF qx_bgr_series_color(HBGRAPH graph, int n);

#ifdef __cplusplus
}
#endif

#endif
