/* graph_internal.h - the records of the graph library: a graph with its settings, axes, text
 * parts and series of items, all blocks of the heap the graph was created in. */
#ifndef QXBGR25_GRAPH_INTERNAL_H
#define QXBGR25_GRAPH_INTERNAL_H

#include "qxbgr25.h"

#define BGR_MAGIC 0x52474251u             /* "QBGR": a live graph record */

struct BgrItem {
  uint16_t category_type;                 /* BGR_DATA_* */
  uint8_t category_null;
  uint8_t value_null;                     /* set by the item or by BGR_SetItemNull */
  double category_number;
  VmDateTime category_datetime;
  WCHAR* category_text;                   /* own block; NULL for none */
  double value;                           /* a text value is read as a number */
};

struct BgrSeries {
  WCHAR* name;                            /* own block */
  int32_t count, capacity;
  BgrItem* items;                         /* own block */
  COLORREF color;
  uint8_t color_set;                      /* BGR_SetColor was called for it */
};

struct BgrAxis {
  WCHAR* label;                           /* own block; NULL none */
  int32_t autoscale, major_divs, minor_divs, label_every_n, shade_back_edge;
  int32_t frame, primary_line, secondary_line, major_grid, minor_grid, origin_line, drop_lines;
  int32_t major_tic, minor_tic, round_unit, scale_type, value_type, data_type;
  double minimum, maximum, round_to;
  uint8_t has_minimum, has_maximum;
};

struct BgrGraph {
  uint32_t magic;                         /* BGR_MAGIC while alive */
  VM_HEAP heap;
  HWND window;
  int32_t width, height;                  /* size given at creation */
  int32_t type;                           /* BGR_* type code */
  int32_t border;
  COLORREF color;                         /* text, axes and outlines */
  COLORREF back_color;                    /* BGR_TRANSPARENT bit: no background */
  COLORREF plot_color;                    /* BGR_TRANSPARENT bit: the background shows */
  COLORREF shade_color;                   /* sides of the 3D forms */
  int32_t perspective, rotation, depth, elevation, gap, overlap;
  int32_t legend;                         /* BGR_LEGEND_* */
  int32_t series_sort, category_sort;
  WCHAR* title;                           /* own block; NULL none */
  BGR_DISPATTR text[BGR_TEXT_PARTS];      /* by which; format texts are the caller's */
  uint8_t text_set[BGR_TEXT_PARTS];
  int32_t font_height[BGR_TEXT_PARTS];    /* pixels; 0: from the display attributes */
  BgrAxis axes[3];                        /* BGR_AXIS_* */
  int32_t series_count, series_capacity;
  BgrSeries* series;                      /* own block */
};

/* The live graph a handle names, or NULL. */
BgrGraph* bgr_graph(HBGRAPH handle);
/* Draws the graph into dc at (x, y) sized width x height. */
void bgr_draw(BgrGraph* graph, HDC dc, int x, int y, int width, int height);
/* Default colour of series n. */
COLORREF bgr_palette(int n);
/* Notes the plot rectangle and value range of a drawing for qx_bgr_last_plot. */
void bgr_note_plot(const RECT* plot, double minimum, double maximum);

#endif
