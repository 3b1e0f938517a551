/* chart_probe.h - reading a drawn chart back from its pixels: a memory device context to
 * draw on, the top of a column found by walking up from the axis, and the colour of a pie
 * at an angle and a radius. */
#ifndef GRAPH_CHART_PROBE_H
#define GRAPH_CHART_PROBE_H

#include <math.h>

#include "qxbgr25.h"

/* A white memory device context of width x height; frees itself. */
struct ChartCanvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  ChartCanvas(int width, int height) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, width, height);
    old = SelectObject(dc, bitmap);
  }
  ~ChartCanvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  ChartCanvas(const ChartCanvas&) = delete;
  ChartCanvas& operator=(const ChartCanvas&) = delete;
};

/* The y of the first pixel above the run of colour that starts just above the plot's
 * bottom at x: where a column of that colour ends. -1 when x does not start in it. */
inline int column_top(HDC dc, const RECT& plot, int x, COLORREF color) {
  int y = plot.bottom - 2;
  if (GetPixel(dc, x, y) != color) return -1;
  while (y > plot.top - 2 && GetPixel(dc, x, y) == color) y--;
  return y;
}

/* The pixel of the value v on a plot scaled from low to high. */
inline int value_y(const RECT& plot, double low, double high, double v) {
  return (int)lround(plot.bottom - (v - low) / (high - low) * (plot.bottom - plot.top));
}

/* The colour at degrees clockwise from 12 o'clock, at fraction f of the radius of the pie
 * drawn in plot. */
inline COLORREF pie_color_at(HDC dc, const RECT& plot, double degrees, double f) {
  double cx = (plot.left + plot.right) / 2.0, cy = (plot.top + plot.bottom) / 2.0;
  double r = (plot.right - plot.left) / 2.0 * f;
  double a = (90 - degrees) * M_PI / 180;
  return GetPixel(dc, (int)lround(cx + r * cos(a)), (int)lround(cy - r * sin(a)));
}

#endif
