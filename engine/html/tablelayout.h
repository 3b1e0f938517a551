/* tablelayout.h - the geometry of a Gridform written as one table: growable arrays, one
 * layout entry per exported object (its box on a coarse grid, its columns and rows), the
 * removal of overlapping boxes, the column rules of the HTML table and of the text export,
 * and the cell matrix of one band with its row and column spans. Nothing here reads a
 * control: the targets measure the objects and hand the boxes over. */
#ifndef GF_HTML_TABLELAYOUT_H
#define GF_HTML_TABLELAYOUT_H

#include <cstdint>

#include "qxvm25.h"

struct GFObject;

/* ---- Growable arrays --------------------------------------------------------------------------- */

/* A growable array of fixed-size entries. Getting entry n grows the capacity by whole steps
 * until it exceeds n (new entries zeroed), raises the count to n + 1 when n is at or past it
 * and answers the entry; NULL when memory cannot be had (the array is unchanged). Blocks come
 * from heap (group) when one is given, else from the process heap. */
struct GFGrowArray {
  void* entries;
  int32_t count;
  int32_t capacity;
  int32_t step;                           /* entries added per growth; 15 */
  int32_t size;                           /* bytes per entry */
  VM_HEAP heap;                           /* NULL: the process heap */
  VM_GROUP group;
};

#define GF_GROW_STEP 15

void gfGrowArrayInit(GFGrowArray* array, int32_t entry_size, VM_HEAP heap, VM_GROUP group);
void* gfGrowArrayAt(GFGrowArray* array, int32_t n);
/* Inserts a zeroed entry at index i (0 <= i <= count), moving i and later up by one;
 * answers it, NULL when memory cannot be had. */
void* gfGrowArrayInsert(GFGrowArray* array, int32_t i);
/* Releases the entries and resets the array to empty with step 15. */
void gfGrowArrayFree(GFGrowArray* array);

template <class T>
inline T* gfGrowArrayItem(GFGrowArray* array, int32_t n) {
  return static_cast<T*>(gfGrowArrayAt(array, n));
}
/* Entry n of an array known to hold it (no growth). */
template <class T>
inline T* gfGrowArrayGet(const GFGrowArray* array, int32_t n) {
  return static_cast<T*>(array->entries) + n;
}

/* ---- Layout entries and columns --------------------------------------------------------------- */

/* One exported object: its box in grid units (right and bottom exclusive) and the columns and
 * rows it covers in the table (end exclusive). */
struct GFHtmlLayoutEntry {
  int32_t left, top, right, bottom;
  int32_t first_column, end_column;
  int32_t first_row, end_row;
  int32_t sequence;                       /* 1, 2 ... within its band, for the sweep's order */
  int32_t active;                         /* 0: taken out of the layout by overlap removal */
  GFObject* object;
};

/* A column of the table: its start and end in grid units and its width in pixels. */
struct GFHtmlColumn {
  int32_t start, end, width;
};

#define GF_HTML_PIXELS_PER_UNIT 11        /* a column's width in pixels per grid unit */

/* Removes the overlaps among the entries of one band (given in the band's object order):
 * each found overlap moves one box right or down, or takes one box out of the layout, and
 * the band is swept again. Answers whether anything changed. The sweeps stop after
 * gfHtmlOverlapPassLimit(n) fixes; *stopped (when given) then becomes 1 and overlaps may
 * remain. */
int gfHtmlRemoveOverlaps(GFHtmlLayoutEntry** band, int32_t n, int* stopped);
int32_t gfHtmlOverlapPassLimit(int32_t n);

/* The column rule of the table targets over the active entries of every band: edges one
 * grid unit apart share a boundary, every other edge starts a column; an object one unit
 * wide gets a column of its own. Sets every active entry's first and end column, fills
 * columns (widths 11 pixels a unit) and *total_width. Answers the column count, -1 when
 * memory for the columns cannot be had. */
int32_t gfHtmlColumnRule(GFHtmlLayoutEntry** entries, int32_t n, GFGrowArray* columns,
                         int32_t* total_width);

/* The text column rule: detail holds the detail band's exported objects, others those of
 * every other band; the caller leaves out those invisible for the current row or without
 * width. Every entry gets first column k and end column k + 1 for its text column k.
 * Answers the column count, -1 when memory cannot be had. */
int32_t gfTextColumnRule(GFHtmlLayoutEntry** detail, int32_t detail_count,
                         GFHtmlLayoutEntry** others, int32_t other_count);

/* ---- Cell matrix -------------------------------------------------------------------------------- */

/* Cell values: 0 empty, n > 0 the top-left cell of the band's n-th entry (1-based in the
 * list the matrix was made from), or one of the span markers. */
#define GF_CELL_EMPTY 0
#define GF_CELL_SPAN_LEFT 0x7FFFFFFF      /* covered by the object to the left (column span) */
#define GF_CELL_SPAN_ABOVE 0x7FFFFFFD     /* covered by the object above (row span) */

struct GFHtmlCellGrid {
  int32_t rows, columns;
  int32_t* cells;                         /* rows x columns, row by row; process heap */
};

/* Numbers the rows of a band's active entries from their tops and bottoms (a new row at
 * every y that differs from the previous one, starting from y 0) and sets each entry's first
 * and end row. Answers the row count. */
int32_t gfHtmlComputeRows(GFHtmlLayoutEntry** band, int32_t n);
/* Fills grid (rows x columns cells, made here) with the band's active entries in order: an
 * entry claiming a cell already taken makes the earlier owner lose all its cells. false when
 * memory cannot be had. */
[[nodiscard]] bool gfHtmlFillCells(GFHtmlCellGrid* grid, int32_t rows, int32_t columns, GFHtmlLayoutEntry** band,
                     int32_t n);
/* The text export's fill: every entry takes the one cell at its first row and first column;
 * an entry that finds the cell taken gets a new column inserted beside the occupants it
 * lies right of. *highest is the highest column that received an entry (-1 none). false
 * when memory cannot be had. */
[[nodiscard]] bool gfTextFillCells(GFHtmlCellGrid* grid, int32_t rows, int32_t columns, GFHtmlLayoutEntry** band,
                     int32_t n, int32_t* highest);
void gfHtmlCellGridFree(GFHtmlCellGrid* grid);
inline int32_t gfHtmlCell(const GFHtmlCellGrid* grid, int32_t row, int32_t column) {
  return grid->cells[(int64_t)row * grid->columns + column];
}

#endif
