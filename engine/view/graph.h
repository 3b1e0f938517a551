/* graph.h - the graph glue: loading the graph library, building its graphs from a graph
 * object and the rows it covers, destroying them when the rows change, the row comparator
 * of the graph sort, and drawing a graph object into a device context. */
#ifndef GF_VIEW_GRAPH_H
#define GF_VIEW_GRAPH_H

#include "expr/expr.h"
#include "model/objects.h"
#include "qxbgr25.h"

/* 1 when the graph library is loaded with every entry point, else 0. A library that lacks
 * any entry point is unloaded again and not used. */
int gfLoadGraphLibrary(void);
/* Clears the entry points and frees the library. */
void gfUnloadGraphLibrary(void);
/* The module name the library is loaded by (NULL: "qxbgr25.dll"); hosts and tests that
 * provide another unload first. The text must outlive its use. */
void gfSetGraphLibraryName(const WCHAR* name);

/* The library's graph for a graph object, built from the rows its range covers with row the
 * evaluation row (a range-0 graph is built once and reused), for a drawing of width x height
 * pixels on dc for target (a graph for paper is built as for the screen and copied). 0 for
 * another object type, or when the library cannot be loaded. */
HBGRAPH gfBuildGraph(GFControl* control, const GFOutputTarget* target, GFObject* object, int32_t row,
                     int32_t width, int32_t height, HDC dc);
/* Destroys the object's library graphs and frees its handle array, so that the next paint
 * builds it again; nothing while it is being drawn. The third argument is not read. */
void gfDestroyGraphObject(GFControl* control, GFObject* object, void* unused);
void gfDestroyAllGraphs(GFControl* control);
/* The graph handle of the built graph object of that name, else 0. */
HBGRAPH gfGetGraphByName(GFControl* control, const WCHAR* name);
/* The run-state words of a graph object. */
uint32_t gfGraphFlags(GFObject* object);
int32_t gfGraphHandleCount(GFObject* object);

/* Context of gfGraphSortCmp: rows are compared by the series expression of series_index
 * (when the graph has series), then by its category expression. */
struct GFGraphSortContext {
  GFGraphObject* graph;
  GFEvalContext eval;                     /* control and table; the row is set per key */
  uint32_t series_changed;                /* set when the series key decided */
  int16_t series_index;
  uint32_t no_grouping;                   /* every row is its own item */
};
/* Orders two rows of the table's primary buffer, given as row numbers; a strict weak
 * ordering (rows with equal keys compare 0). */
extern "C" int gfGraphSortCmp(void* context, const void* a, const void* b);

/* Draws a graph object in rect (window pixels) with row the evaluation row: its border
 * (none for a whole-window graph), then the graph the library built, shown on dc. A missing
 * library leaves the border alone. Skipped while the graph is being drawn. */
void gfDrawGraph(HDC dc, GFControl* control, GFObject* object, const RECT* rect, int32_t row);

/* Puts the graph painter into the paint pipeline's painter table. */
void gfInstallGraphPainter(void);

#endif
