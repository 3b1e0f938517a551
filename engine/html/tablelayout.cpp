/* tablelayout.cpp - the geometry of a Gridform laid out as one table: growable arrays, the
 * overlap sweep (an interval tree of the boxes the sweep line crosses), the column rules of
 * the HTML table and of the text export, and the cell matrix of a band. */
#include "html/tablelayout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "model/status.h"

/* ---- Growable arrays --------------------------------------------------------------------------- */

void gfGrowArrayInit(GFGrowArray* array, int32_t entry_size, VM_HEAP heap, VM_GROUP group) {
  *array = GFGrowArray{nullptr, 0, 0, GF_GROW_STEP, entry_size, heap, group};
}

/* Grows the capacity by whole steps until it exceeds n; false when memory cannot be had. */
static bool grow_past(GFGrowArray* array, int32_t n) {
  if (n < array->capacity) return true;
  int64_t capacity = array->capacity;
  while (capacity <= n) capacity += array->step > 0 ? array->step : GF_GROW_STEP;
  size_t bytes = (size_t)capacity * (size_t)array->size;
  void* block = array->heap ? vm_mem_realloc(array->heap, array->entries, bytes, array->group)
                            : std::realloc(array->entries, bytes);
  if (!block) return false;
  std::memset((char*)block + (size_t)array->capacity * array->size, 0,
              (size_t)(capacity - array->capacity) * array->size);
  array->entries = block;
  array->capacity = (int32_t)capacity;
  return true;
}

void* gfGrowArrayAt(GFGrowArray* array, int32_t n) {
  if (n < 0 || !grow_past(array, n)) return nullptr;
  if (n >= array->count) array->count = n + 1;
  return (char*)array->entries + (size_t)n * array->size;
}

void* gfGrowArrayInsert(GFGrowArray* array, int32_t i) {
  if (i < 0 || i > array->count || !grow_past(array, array->count)) return nullptr;
  char* at = (char*)array->entries + (size_t)i * array->size;
  std::memmove(at + array->size, at, (size_t)(array->count - i) * array->size);
  std::memset(at, 0, (size_t)array->size);
  array->count++;
  return at;
}

void gfGrowArrayFree(GFGrowArray* array) {
  if (array->entries) {
    if (array->heap) vm_mem_free(array->heap, array->entries);
    else std::free(array->entries);
  }
  array->entries = nullptr;
  array->count = array->capacity = 0;
  array->step = GF_GROW_STEP;
}

/* ---- Edges ---------------------------------------------------------------------------------------- */

/* An opening or closing edge of a box for a sweep from left to right. */
struct Edge {
  int32_t x;
  int32_t closing;                        /* 1 closing, 0 opening */
  GFHtmlLayoutEntry* entry;
  int32_t order;                          /* position in the list, the last tie-break */
};

/* By x; at equal x closing edges first (a box that ends where another starts does not meet
 * it); then by top, then by sequence number. */
static bool edge_before(const Edge& a, const Edge& b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.closing != b.closing) return a.closing > b.closing;
  if (a.entry->top != b.entry->top) return a.entry->top < b.entry->top;
  if (a.entry->sequence != b.entry->sequence) return a.entry->sequence < b.entry->sequence;
  return a.order < b.order;
}

static void make_edges(GFHtmlLayoutEntry** entries, int32_t n, std::vector<Edge>* edges) {
  edges->clear();
  for (int32_t i = 0; i < n; i++) {
    if (!entries[i]->active) continue;
    edges->push_back({entries[i]->left, 0, entries[i], i});
    edges->push_back({entries[i]->right, 1, entries[i], i});
  }
  std::sort(edges->begin(), edges->end(), edge_before);
}

/* ---- Interval tree -------------------------------------------------------------------------------- */

/* The vertical extents [top, bottom) of the boxes the sweep line crosses: a treap keyed by
 * (top, sequence), each node holding the largest bottom of its subtree, so that a box meeting
 * a given extent is found in log n steps. Nodes are the boxes' positions in the band. */
class IntervalTree {
 public:
  explicit IntervalTree(int32_t n) : nodes_((size_t)n) {}

  void Clear() { root_ = -1; }

  void Insert(int32_t id, const GFHtmlLayoutEntry* box) {
    Node& node = nodes_[(size_t)id];
    node = Node{box, -1, -1, box->bottom, NextPriority()};
    root_ = InsertAt(root_, id);
  }

  void Erase(int32_t id) { root_ = EraseAt(root_, id); }

  /* A box whose extent meets [top, bottom), or -1. */
  int32_t FindMeeting(int32_t top, int32_t bottom) const {
    int32_t at = root_;
    while (at >= 0) {
      const Node& node = nodes_[(size_t)at];
      if (node.box->top < bottom && top < node.box->bottom) return at;
      if (node.left >= 0 && nodes_[(size_t)node.left].max_bottom > top) at = node.left;
      else at = node.right;
    }
    return -1;
  }

 private:
  struct Node {
    const GFHtmlLayoutEntry* box;
    int32_t left, right;
    int32_t max_bottom;
    uint32_t priority;
  };

  bool KeyBefore(int32_t a, int32_t b) const {
    const GFHtmlLayoutEntry* x = nodes_[(size_t)a].box;
    const GFHtmlLayoutEntry* y = nodes_[(size_t)b].box;
    if (x->top != y->top) return x->top < y->top;
    if (x->sequence != y->sequence) return x->sequence < y->sequence;
    return a < b;
  }

  void Update(int32_t id) {
    Node& node = nodes_[(size_t)id];
    node.max_bottom = node.box->bottom;
    if (node.left >= 0) node.max_bottom = std::max(node.max_bottom, nodes_[(size_t)node.left].max_bottom);
    if (node.right >= 0) node.max_bottom = std::max(node.max_bottom, nodes_[(size_t)node.right].max_bottom);
  }

  int32_t RotateRight(int32_t id) {
    int32_t top = nodes_[(size_t)id].left;
    nodes_[(size_t)id].left = nodes_[(size_t)top].right;
    nodes_[(size_t)top].right = id;
    Update(id);
    Update(top);
    return top;
  }

  int32_t RotateLeft(int32_t id) {
    int32_t top = nodes_[(size_t)id].right;
    nodes_[(size_t)id].right = nodes_[(size_t)top].left;
    nodes_[(size_t)top].left = id;
    Update(id);
    Update(top);
    return top;
  }

  int32_t InsertAt(int32_t at, int32_t id) {
    if (at < 0) return id;
    if (KeyBefore(id, at)) {
      nodes_[(size_t)at].left = InsertAt(nodes_[(size_t)at].left, id);
      if (nodes_[(size_t)nodes_[(size_t)at].left].priority > nodes_[(size_t)at].priority) at = RotateRight(at);
    } else {
      nodes_[(size_t)at].right = InsertAt(nodes_[(size_t)at].right, id);
      if (nodes_[(size_t)nodes_[(size_t)at].right].priority > nodes_[(size_t)at].priority) at = RotateLeft(at);
    }
    Update(at);
    return at;
  }

  int32_t EraseAt(int32_t at, int32_t id) {
    if (at < 0) return -1;
    if (at == id) {
      Node& node = nodes_[(size_t)at];
      if (node.left < 0) return node.right;
      if (node.right < 0) return node.left;
      if (nodes_[(size_t)node.left].priority > nodes_[(size_t)node.right].priority) {
        at = RotateRight(at);
        nodes_[(size_t)at].right = EraseAt(nodes_[(size_t)at].right, id);
      } else {
        at = RotateLeft(at);
        nodes_[(size_t)at].left = EraseAt(nodes_[(size_t)at].left, id);
      }
    } else if (KeyBefore(id, at)) {
      nodes_[(size_t)at].left = EraseAt(nodes_[(size_t)at].left, id);
    } else {
      nodes_[(size_t)at].right = EraseAt(nodes_[(size_t)at].right, id);
    }
    Update(at);
    return at;
  }

  uint32_t NextPriority() {
    seed_ = seed_ * 1664525u + 1013904223u;   /* a fixed sequence: the same tree every run */
    return seed_;
  }

  std::vector<Node> nodes_;
  int32_t root_ = -1;
  uint32_t seed_ = 12345u;
};

/* ---- Overlap removal ---------------------------------------------------------------------------- */

/* What happens to the arriving box B against A, by where B starts (or ends) inside A: row
 * index times 4 plus column index. D moves a box down, R moves B right. */
static const char kStartsLower[] = "RRRRDRRRDDRRDDDR";   /* B's top at or below A's top */
static const char kStartsHigher[] = "DDDRDDRRRRRRRRRR";  /* B's top above A's, B ends inside A */

static bool inside(const GFHtmlLayoutEntry* in, const GFHtmlLayoutEntry* out) {
  return in->left >= out->left && in->right <= out->right && in->top >= out->top && in->bottom <= out->bottom;
}

static void move_right_of(GFHtmlLayoutEntry* b, const GFHtmlLayoutEntry* a) {
  int32_t width = b->right - b->left;
  b->left = a->right;
  b->right = a->right + width;
}

static void move_below(GFHtmlLayoutEntry* b, int32_t y) {
  int32_t height = b->bottom - b->top;
  b->top = y;
  b->bottom = y + height;
}

/* A quarter index 0..3 of where offset lies in span, with the one-unit ends pinned. */
static int32_t quarter(int64_t offset, int64_t span, int64_t rest) {
  if (offset == 1) return 0;
  if (rest == 1) return 3;
  int64_t q = span > 0 ? offset * 4 / span : 0;
  return (int32_t)std::clamp<int64_t>(q, 0, 3);
}

/* Resolves A (crossed by the sweep line) against B (arriving at its left edge). */
static void resolve(GFHtmlLayoutEntry* a, GFHtmlLayoutEntry* b) {
  if (inside(b, a)) {
    b->active = 0;
    return;
  }
  if (inside(a, b)) {
    if (a->left == b->left && a->right < b->right) a->active = 0;
    else b->active = 0;
    return;
  }
  int32_t column = a->right - b->left == 1
                       ? 3
                       : (int32_t)std::clamp<int64_t>((int64_t)(b->left - a->left) * 4 / (a->right - a->left), 0, 3);
  if (b->top >= a->top) {
    int32_t row = quarter(b->top - a->top, a->bottom - a->top, a->bottom - b->top);
    if (kStartsLower[row * 4 + column] == 'D') move_below(b, a->bottom);
    else move_right_of(b, a);
  } else if (b->bottom >= a->bottom) {
    move_right_of(b, a);
  } else {
    int32_t row = quarter(b->bottom - a->top, a->bottom - a->top, a->bottom - b->bottom);
    if (kStartsHigher[row * 4 + column] == 'D') move_below(a, b->bottom);
    else move_right_of(b, a);
  }
}

int32_t gfHtmlOverlapPassLimit(int32_t n) { return 8 * n + 1024; }

int gfHtmlRemoveOverlaps(GFHtmlLayoutEntry** band, int32_t n, int* stopped) {
  if (stopped) *stopped = 0;
  for (int32_t i = 0; i < n; i++) band[i]->sequence = i + 1;
  std::vector<Edge> edges;
  edges.reserve((size_t)n * 2);
  IntervalTree tree(n);
  int changed = 0;
  for (int32_t fixes = 0;; fixes++) {
    make_edges(band, n, &edges);
    tree.Clear();
    bool found = false;
    for (const Edge& edge : edges) {
      int32_t id = edge.order;
      if (edge.closing) {
        tree.Erase(id);
        continue;
      }
      GFHtmlLayoutEntry* b = band[id];
      if (!b->active) continue;
      int32_t meets = tree.FindMeeting(b->top, b->bottom);
      if (meets < 0) {
        tree.Insert(id, b);
        continue;
      }
      if (fixes >= gfHtmlOverlapPassLimit(n)) {   /* bounded: overlaps may remain */
        if (stopped) *stopped = 1;
        return changed;
      }
      resolve(band[meets], b);
      changed = 1;
      found = true;
      break;
    }
    if (!found) return changed;
  }
}

/* ---- Column rule of the table ------------------------------------------------------------------- */

int32_t gfHtmlColumnRule(GFHtmlLayoutEntry** entries, int32_t n, GFGrowArray* columns, int32_t* total_width) {
  std::vector<Edge> edges;
  make_edges(entries, n, &edges);
  int32_t boundary = 0, index = 0;
  auto close_column = [&](int32_t x) {
    auto* column = gfGrowArrayItem<GFHtmlColumn>(columns, index);
    if (!column) return false;
    *column = GFHtmlColumn{boundary, x, (x - boundary) * GF_HTML_PIXELS_PER_UNIT};
    index++;
    boundary = x;
    return true;
  };
  for (const Edge& edge : edges) {
    GFHtmlLayoutEntry* entry = edge.entry;
    bool at_boundary = edge.x == boundary || edge.x == boundary + 1;
    /* a box one unit wide that opened at this boundary would end in the column it starts
       in: it closes a column of its own */
    bool own_column = edge.closing && edge.x > boundary && entry->first_column == index;
    if (!at_boundary || own_column) {
      if (!close_column(edge.x)) return GF_FAILED;
    }
    if (edge.closing) entry->end_column = index;
    else entry->first_column = index;
  }
  *total_width = boundary * GF_HTML_PIXELS_PER_UNIT;
  return index;
}

/* ---- Text column rule --------------------------------------------------------------------------- */

struct TextColumn {
  int32_t start, end;
  int32_t id;                             /* the column's creation number */
};

static void sort_for_text(std::vector<GFHtmlLayoutEntry*>* list) {
  std::stable_sort(list->begin(), list->end(), [](const GFHtmlLayoutEntry* a, const GFHtmlLayoutEntry* b) {
    if (a->left != b->left) return a->left < b->left;
    if (a->right != b->right) return a->right < b->right;
    return a->top < b->top;
  });
}

/* Puts one box into its text column; the entry keeps the column's creation number. */
static void add_to_text_columns(std::vector<TextColumn>* columns, GFHtmlLayoutEntry* entry, bool detail) {
  const int64_t left = entry->left, width = entry->right - entry->left;
  const int64_t twice_middle = 2 * left + width;   /* the middle with its half unit kept */
  for (size_t k = 0; k < columns->size(); k++) {
    TextColumn& column = (*columns)[k];
    if (left >= column.start) {
      if (twice_middle <= 2 * (int64_t)column.end) {
        if (detail && width > column.end - column.start) column.end = column.start + (int32_t)width;
        entry->first_column = column.id;
        return;
      }
      if (left == column.start) {
        entry->first_column = column.id;
        return;
      }
      continue;
    }
    if (twice_middle >= 2 * (int64_t)column.start) {
      entry->first_column = column.id;
      return;
    }
    int32_t id = (int32_t)columns->size();
    columns->insert(columns->begin() + (ptrdiff_t)k, TextColumn{entry->left, column.start, id});
    entry->first_column = id;
    return;
  }
  int32_t id = (int32_t)columns->size();
  columns->push_back(TextColumn{entry->left, entry->right, id});
  entry->first_column = id;
}

int32_t gfTextColumnRule(GFHtmlLayoutEntry** detail, int32_t detail_count, GFHtmlLayoutEntry** others,
                         int32_t other_count) {
  std::vector<TextColumn> columns;
  std::vector<GFHtmlLayoutEntry*> list(detail, detail + detail_count);
  sort_for_text(&list);
  for (GFHtmlLayoutEntry* entry : list) add_to_text_columns(&columns, entry, true);
  list.assign(others, others + other_count);
  sort_for_text(&list);
  for (GFHtmlLayoutEntry* entry : list) add_to_text_columns(&columns, entry, false);

  std::vector<int32_t> index_of(columns.size());
  for (size_t k = 0; k < columns.size(); k++) index_of[(size_t)columns[k].id] = (int32_t)k;
  for (int32_t pass = 0; pass < 2; pass++) {
    GFHtmlLayoutEntry** set = pass ? others : detail;
    for (int32_t i = 0, n = pass ? other_count : detail_count; i < n; i++) {
      set[i]->first_column = index_of[(size_t)set[i]->first_column];
      set[i]->end_column = set[i]->first_column + 1;
    }
  }
  return (int32_t)columns.size();
}

/* ---- Cell matrix -------------------------------------------------------------------------------- */

int32_t gfHtmlComputeRows(GFHtmlLayoutEntry** band, int32_t n) {
  struct RowEdge {
    int32_t y;
    int32_t top;                          /* 1 top edge, 0 bottom edge */
    GFHtmlLayoutEntry* entry;
  };
  std::vector<RowEdge> edges;
  edges.reserve((size_t)n * 2);
  for (int32_t i = 0; i < n; i++) {
    if (!band[i]->active) continue;
    edges.push_back({band[i]->top, 1, band[i]});
    edges.push_back({band[i]->bottom, 0, band[i]});
  }
  std::stable_sort(edges.begin(), edges.end(), [](const RowEdge& a, const RowEdge& b) {
    if (a.y != b.y) return a.y < b.y;
    if (a.top != b.top) return a.top < b.top;   /* bottom edges first */
    if (a.entry->left != b.entry->left) return a.entry->left < b.entry->left;
    return a.entry->sequence < b.entry->sequence;
  });
  int32_t row = 0, previous = 0;
  for (const RowEdge& edge : edges) {
    if (edge.y != previous) {
      row++;
      previous = edge.y;
    }
    if (edge.top) edge.entry->first_row = row;
    else edge.entry->end_row = row;
  }
  return row;
}

static bool grid_alloc(GFHtmlCellGrid* grid, int32_t rows, int32_t columns) {
  grid->rows = rows;
  grid->columns = columns;
  grid->cells = nullptr;
  if (rows <= 0 || columns <= 0) return true;
  grid->cells = (int32_t*)std::calloc((size_t)rows * (size_t)columns, sizeof(int32_t));
  return grid->cells != nullptr;
}

void gfHtmlCellGridFree(GFHtmlCellGrid* grid) {
  std::free(grid->cells);
  grid->cells = nullptr;
  grid->rows = grid->columns = 0;
}

static int32_t& cell_at(GFHtmlCellGrid* grid, int32_t row, int32_t column) {
  return grid->cells[(int64_t)row * grid->columns + column];
}

/* Whether the entry's rectangle lies inside the grid (a box that was never given rows or
 * columns has none). */
static bool fits(const GFHtmlCellGrid* grid, const GFHtmlLayoutEntry* e) {
  return e->first_row >= 0 && e->first_row < e->end_row && e->end_row <= grid->rows && e->first_column >= 0 &&
         e->first_column < e->end_column && e->end_column <= grid->columns;
}

bool gfHtmlFillCells(GFHtmlCellGrid* grid, int32_t rows, int32_t columns, GFHtmlLayoutEntry** band, int32_t n) {
  if (!grid_alloc(grid, rows, columns)) return false;
  for (int32_t i = 0; i < n; i++) {
    GFHtmlLayoutEntry* e = band[i];
    if (!e->active || !fits(grid, e)) continue;
    for (int32_t r = e->first_row; r < e->end_row; r++)
      for (int32_t c = e->first_column; c < e->end_column; c++) {
        if (cell_at(grid, r, c) == GF_CELL_EMPTY) continue;
        /* the earlier owner loses all its cells: walk to its top-left cell */
        int32_t owner_row = r, owner_column = c;
        while (owner_row > 0 && cell_at(grid, owner_row, owner_column) == GF_CELL_SPAN_ABOVE) owner_row--;
        while (owner_column > 0 && cell_at(grid, owner_row, owner_column) == GF_CELL_SPAN_LEFT) owner_column--;
        int32_t owner = cell_at(grid, owner_row, owner_column);
        if (owner <= 0 || owner > n) continue;
        const GFHtmlLayoutEntry* lost = band[owner - 1];
        for (int32_t lr = lost->first_row; lr < lost->end_row; lr++)
          for (int32_t lc = lost->first_column; lc < lost->end_column; lc++) cell_at(grid, lr, lc) = GF_CELL_EMPTY;
      }
    for (int32_t r = e->first_row; r < e->end_row; r++)
      for (int32_t c = e->first_column; c < e->end_column; c++)
        cell_at(grid, r, c) = r > e->first_row ? GF_CELL_SPAN_ABOVE : c > e->first_column ? GF_CELL_SPAN_LEFT : i + 1;
  }
  return true;
}

bool gfTextFillCells(GFHtmlCellGrid* grid, int32_t rows, int32_t columns, GFHtmlLayoutEntry** band, int32_t n,
                     int32_t* highest) {
  *highest = -1;
  /* each entry can add at most one column */
  if (!grid_alloc(grid, rows, columns + n)) return false;
  int32_t used = columns;                 /* columns in use; the grid's stride holds them all */
  for (int32_t i = 0; i < n; i++) {
    GFHtmlLayoutEntry* e = band[i];
    if (!e->active || e->first_row < 0 || e->first_row >= rows || e->first_column < 0 || e->first_column >= used)
      continue;
    const int32_t r = e->first_row;
    int32_t c = e->first_column;
    if (cell_at(grid, r, c) == GF_CELL_EMPTY) {
      cell_at(grid, r, c) = i + 1;
      continue;
    }
    /* move left past the occupants this box starts left of */
    while (c >= 0) {
      int32_t occupant = cell_at(grid, r, c);
      if (occupant <= 0 || e->left >= band[occupant - 1]->left) break;
      c--;
    }
    const int32_t column = c + 1;
    for (int32_t row = 0; row < rows; row++) {
      int32_t* line = &cell_at(grid, row, 0);
      std::memmove(line + column + 1, line + column, (size_t)(used - column) * sizeof(int32_t));
      line[column] = GF_CELL_EMPTY;
    }
    for (int32_t j = 0; j < n; j++)
      if (j != i && band[j]->first_column >= column) {
        band[j]->first_column++;
        band[j]->end_column++;
      }
    e->first_column = column;
    e->end_column = column + 1;
    cell_at(grid, r, column) = i + 1;
    used++;
  }
  for (int32_t r = 0; r < rows; r++)
    for (int32_t c = used - 1; c > *highest; c--)
      if (cell_at(grid, r, c) != GF_CELL_EMPTY) *highest = c;
  return true;
}
