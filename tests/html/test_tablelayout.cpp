/* test_tablelayout.cpp - the table geometry on boxes alone: growable arrays, overlap removal
 * (containment, the move tables, touching boxes, stacks of 500), the column rule (shared
 * boundaries, one-unit boxes), the cell matrix (rows, spans, two boxes claiming one cell),
 * and the text export's column rule and fill. */
#include <gtest/gtest.h>

#include <vector>

#include "html/tablelayout.h"

namespace {

struct Box {
  int32_t left, top, right, bottom;
};

/* The entries of one band, in object order. */
struct Band {
  std::vector<GFHtmlLayoutEntry> entries;
  std::vector<GFHtmlLayoutEntry*> list;
  explicit Band(const std::vector<Box>& boxes) : entries(boxes.size()) {
    for (size_t i = 0; i < boxes.size(); i++) {
      entries[i] = GFHtmlLayoutEntry{boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom, 0, 0, 0, 0, 0, 1,
                                     nullptr};
      list.push_back(&entries[i]);
    }
  }
  int32_t n() const { return (int32_t)list.size(); }
  Box box(size_t i) const { return {entries[i].left, entries[i].top, entries[i].right, entries[i].bottom}; }
};

bool operator==(const Box& a, const Box& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool overlap(const GFHtmlLayoutEntry& a, const GFHtmlLayoutEntry& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TEST(GrowArray, GrowsByStepsZeroedAndInserts) {
  GFGrowArray array;
  gfGrowArrayInit(&array, sizeof(int32_t), nullptr, 0);
  int32_t* e = gfGrowArrayItem<int32_t>(&array, 20);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(array.capacity, 30);            /* whole steps of 15 until it exceeds 20 */
  EXPECT_EQ(array.count, 21);
  for (int32_t i = 0; i < 21; i++) EXPECT_EQ(*gfGrowArrayGet<int32_t>(&array, i), 0);
  *e = 7;
  *gfGrowArrayItem<int32_t>(&array, 3) = 5;
  EXPECT_EQ(array.count, 21);               /* an entry below the count leaves it */
  ASSERT_NE(gfGrowArrayInsert(&array, 3), nullptr);
  EXPECT_EQ(array.count, 22);
  EXPECT_EQ(*gfGrowArrayGet<int32_t>(&array, 3), 0);
  EXPECT_EQ(*gfGrowArrayGet<int32_t>(&array, 4), 5);
  EXPECT_EQ(*gfGrowArrayGet<int32_t>(&array, 21), 7);
  EXPECT_EQ(gfGrowArrayInsert(&array, 23), nullptr);   /* past the end */
  gfGrowArrayFree(&array);
  EXPECT_EQ(array.entries, nullptr);
  EXPECT_EQ(array.count, 0);
  EXPECT_EQ(array.step, 15);
}

TEST(GrowArray, FromAHeap) {
  VM_HEAP heap = vm_heap_create(0);
  GFGrowArray array;
  gfGrowArrayInit(&array, sizeof(GFHtmlColumn), heap, 0);
  for (int32_t i = 0; i < 40; i++) gfGrowArrayItem<GFHtmlColumn>(&array, i)->width = i;
  EXPECT_EQ(gfGrowArrayGet<GFHtmlColumn>(&array, 39)->width, 39);
  EXPECT_EQ(gfGrowArrayGet<GFHtmlColumn>(&array, 0)->width, 0);
  gfGrowArrayFree(&array);
  vm_heap_destroy(heap);
}

/* One overlap resolved: A is in the tree when B arrives; what each becomes. */
struct OverlapCase {
  const char* name;
  Box a, b;
  Box a_after, b_after;
  int a_active, b_active;
};

TEST(OverlapRemoval, ResolvesEachKindOfOverlap) {
  const OverlapCase cases[] = {
      /* B wholly inside A, edges included: B leaves */
      {"inside", {0, 0, 20, 20}, {5, 5, 20, 10}, {0, 0, 20, 20}, {5, 5, 20, 10}, 1, 0},
      {"same box", {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}, 1, 0},
      /* A (first in the list) inside B with the same left: A leaves when it ends further
         left, else B leaves */
      {"A inside B, ends left", {0, 0, 10, 8}, {0, 0, 20, 10}, {0, 0, 10, 8}, {0, 0, 20, 10}, 0, 1},
      {"A inside B, same right", {0, 0, 20, 8}, {0, 0, 20, 10}, {0, 0, 20, 8}, {0, 0, 20, 10}, 1, 0},
      /* B starts lower, one quarter into A's width, near A's top: row 0 -> R */
      {"lower, first row", {0, 0, 40, 40}, {10, 1, 50, 20}, {0, 0, 40, 40}, {40, 1, 80, 20}, 1, 1},
      /* B starts lower, at A's left, half way down: row 2, column 0 -> D */
      {"lower, middle row", {0, 0, 40, 40}, {0, 20, 50, 60}, {0, 0, 40, 40}, {0, 40, 50, 80}, 1, 1},
      /* B starts in the last unit of A's height: row 3, column 0 -> D */
      {"lower, last unit", {0, 0, 40, 40}, {0, 39, 50, 60}, {0, 0, 40, 40}, {0, 40, 50, 61}, 1, 1},
      /* B starts in the last unit of A's width: column 3, row 3 -> R */
      {"lower, last column", {0, 0, 40, 40}, {39, 30, 60, 60}, {0, 0, 40, 40}, {40, 30, 61, 60}, 1, 1},
      /* B starts above A and ends below it: B moves right */
      {"higher, covering", {0, 10, 40, 20}, {10, 0, 50, 30}, {0, 10, 40, 20}, {40, 0, 80, 30}, 1, 1},
      /* B starts above A and ends in A's first quarter, at A's left quarter: D moves A */
      {"higher, ending early", {0, 10, 40, 50}, {5, 0, 60, 15}, {0, 15, 40, 55}, {5, 0, 60, 15}, 1, 1},
      /* ... ending in A's third quarter: R moves B */
      {"higher, ending late", {0, 10, 40, 50}, {5, 0, 60, 35}, {0, 10, 40, 50}, {40, 0, 95, 35}, 1, 1},
  };
  for (const OverlapCase& c : cases) {
    SCOPED_TRACE(c.name);
    Band band({c.a, c.b});
    int stopped = -1;
    EXPECT_EQ(gfHtmlRemoveOverlaps(band.list.data(), band.n(), &stopped), 1);
    EXPECT_EQ(stopped, 0);
    EXPECT_EQ(band.box(0), c.a_after);
    EXPECT_EQ(band.box(1), c.b_after);
    EXPECT_EQ(band.entries[0].active, c.a_active);
    EXPECT_EQ(band.entries[1].active, c.b_active);
  }
}

TEST(OverlapRemoval, TouchingBoxesAndSeparateOnesStay) {
  Band band({{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 10, 10, 20}, {30, 30, 31, 31}});
  EXPECT_EQ(gfHtmlRemoveOverlaps(band.list.data(), band.n(), nullptr), 0);
  for (const auto& e : band.entries) EXPECT_EQ(e.active, 1);
  EXPECT_EQ(band.box(1), (Box{10, 0, 20, 10}));
}

TEST(OverlapRemoval, StacksOf500Finish) {
  /* 500 boxes on the same spot: one stays */
  Band same(std::vector<Box>(500, Box{2, 2, 30, 12}));
  int stopped = -1;
  EXPECT_EQ(gfHtmlRemoveOverlaps(same.list.data(), same.n(), &stopped), 1);
  EXPECT_EQ(stopped, 0);
  int active = 0;
  for (const auto& e : same.entries) active += e.active;
  EXPECT_EQ(active, 1);

  /* 500 boxes each half a box below the last, and a staircase going right and down: both
     settle within the pass limit and no overlap remains among the boxes left */
  for (int shape = 0; shape < 2; shape++) {
    std::vector<Box> boxes;
    for (int32_t i = 0; i < 500; i++)
      boxes.push_back(shape ? Box{i * 3, i * 3, i * 3 + 10, i * 3 + 10} : Box{0, i * 5, 40, i * 5 + 10});
    Band band(boxes);
    stopped = -1;
    gfHtmlRemoveOverlaps(band.list.data(), band.n(), &stopped);
    EXPECT_EQ(stopped, 0) << shape;
    for (size_t i = 0; i < band.entries.size(); i++)
      for (size_t j = i + 1; j < band.entries.size(); j++)
        if (band.entries[i].active && band.entries[j].active) {
          ASSERT_FALSE(overlap(band.entries[i], band.entries[j])) << shape << ": " << i << " and " << j;
        }
  }
}

TEST(ColumnRule, SharedBoundariesAndWidths) {
  /* lefts 1 apart share a boundary; 2 apart make a column of 22 pixels */
  Band band({{10, 0, 30, 5}, {11, 6, 30, 9}, {32, 0, 40, 5}, {34, 6, 40, 9}});
  GFGrowArray columns;
  gfGrowArrayInit(&columns, sizeof(GFHtmlColumn), nullptr, 0);
  int32_t total = 0;
  int32_t count = gfHtmlColumnRule(band.list.data(), band.n(), &columns, &total);
  ASSERT_EQ(count, 5);
  const GFHtmlColumn expected[] = {{0, 10, 110}, {10, 30, 220}, {30, 32, 22}, {32, 34, 22}, {34, 40, 66}};
  for (int32_t i = 0; i < count; i++) {
    const GFHtmlColumn* c = gfGrowArrayGet<GFHtmlColumn>(&columns, i);
    EXPECT_EQ(c->start, expected[i].start);
    EXPECT_EQ(c->end, expected[i].end);
    EXPECT_EQ(c->width, expected[i].width);
  }
  EXPECT_EQ(total, 440);
  /* lefts 10 and 11 share column 1; lefts 32 and 34 start columns 3 and 4 */
  const int32_t spans[][2] = {{1, 2}, {1, 2}, {3, 5}, {4, 5}};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(band.entries[i].first_column, spans[i][0]) << i;
    EXPECT_EQ(band.entries[i].end_column, spans[i][1]) << i;
  }
  gfGrowArrayFree(&columns);
}

TEST(ColumnRule, OneUnitWideBoxGetsItsOwnColumn) {
  Band band({{0, 0, 8, 4}, {8, 0, 9, 4}, {9, 0, 20, 4}});
  GFGrowArray columns;
  gfGrowArrayInit(&columns, sizeof(GFHtmlColumn), nullptr, 0);
  int32_t total = 0;
  ASSERT_EQ(gfHtmlColumnRule(band.list.data(), band.n(), &columns, &total), 3);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(band.entries[i].first_column, (int32_t)i);
    EXPECT_EQ(band.entries[i].end_column, (int32_t)i + 1) << i;
  }
  EXPECT_EQ(gfGrowArrayGet<GFHtmlColumn>(&columns, 1)->width, 11);
  gfGrowArrayFree(&columns);
}

/* Lays a band out as the table target does: columns over the band, rows, cells. */
struct Matrix {
  GFHtmlCellGrid grid{};
  GFGrowArray columns;
  explicit Matrix(Band* band) {
    gfGrowArrayInit(&columns, sizeof(GFHtmlColumn), nullptr, 0);
    int32_t total = 0;
    int32_t count = gfHtmlColumnRule(band->list.data(), band->n(), &columns, &total);
    int32_t rows = gfHtmlComputeRows(band->list.data(), band->n());
    EXPECT_TRUE(gfHtmlFillCells(&grid, rows, count, band->list.data(), band->n()));
  }
  ~Matrix() {
    gfHtmlCellGridFree(&grid);
    gfGrowArrayFree(&columns);
  }
  std::vector<std::vector<int32_t>> cells() const {
    std::vector<std::vector<int32_t>> out((size_t)grid.rows);
    for (int32_t r = 0; r < grid.rows; r++)
      for (int32_t c = 0; c < grid.columns; c++) out[(size_t)r].push_back(gfHtmlCell(&grid, r, c));
    return out;
  }
};

const int32_t L = GF_CELL_SPAN_LEFT, A = GF_CELL_SPAN_ABOVE;

TEST(CellMatrix, RowsColumnsAndSpans) {
  /* a heading across two columns above two values, and a tall box beside them */
  Band band({{0, 0, 20, 4}, {0, 4, 10, 8}, {10, 4, 20, 8}, {20, 0, 30, 8}});
  Matrix m(&band);
  std::vector<std::vector<int32_t>> expected = {{1, L, 4}, {2, 3, A}};
  EXPECT_EQ(m.cells(), expected);
  EXPECT_EQ(band.entries[3].end_row - band.entries[3].first_row, 2);
  /* a band that starts lower gets a spacer row first */
  Band low({{0, 3, 10, 6}});
  Matrix spaced(&low);
  EXPECT_EQ(spaced.cells(), (std::vector<std::vector<int32_t>>{{0}, {1}}));
}

TEST(CellMatrix, LaterClaimOfACellWins) {
  /* the first box spans two rows; the second (later in the list) claims its lower cell and
     is left with every cell of its own while the first loses all of its */
  Band band({{0, 0, 10, 8}, {0, 4, 10, 8}});
  /* (overlap removal would take the second out; the matrix sees both) */
  Matrix m(&band);
  EXPECT_EQ(m.cells(), (std::vector<std::vector<int32_t>>{{0}, {2}}));
}

TEST(CellMatrix, EmptyBandHasNoRows) {
  Band band({});
  EXPECT_EQ(gfHtmlComputeRows(band.list.data(), 0), 0);
  GFHtmlCellGrid grid{};
  EXPECT_TRUE(gfHtmlFillCells(&grid, 0, 3, band.list.data(), 0));
  EXPECT_EQ(grid.cells, nullptr);
  gfHtmlCellGridFree(&grid);
}

TEST(TextColumns, JoinWidenAndInsert) {
  /* detail: two at the same left make one column; a wider detail box widens it; others: one
     whose middle lies left of a column's start gets a new column before it, one whose
     middle lies inside joins */
  Band detail({{10, 0, 20, 2}, {10, 2, 24, 4}, {40, 0, 50, 2}});
  Band others({{0, 0, 12, 2}, {35, 0, 47, 2}, {60, 0, 70, 2}});
  int32_t n = gfTextColumnRule(detail.list.data(), detail.n(), others.list.data(), others.n());
  EXPECT_EQ(n, 4);   /* [0,10) [10,24) [40,50) [60,70) */
  EXPECT_EQ(detail.entries[0].first_column, 1);
  EXPECT_EQ(detail.entries[1].first_column, 1);
  EXPECT_EQ(detail.entries[2].first_column, 2);
  EXPECT_EQ(others.entries[0].first_column, 0);   /* middle 6 left of 10: a column before */
  EXPECT_EQ(others.entries[1].first_column, 2);   /* left of 40 but middle 41 inside */
  EXPECT_EQ(others.entries[2].first_column, 3);
  for (const auto& e : detail.entries) EXPECT_EQ(e.end_column, e.first_column + 1);
}

TEST(TextColumns, FillInsertsAColumnBesideTheOccupant) {
  /* three boxes of one line in one text column: each later one finds the cell taken */
  Band band({{20, 0, 30, 2}, {25, 0, 35, 2}, {10, 0, 18, 2}});
  for (auto& e : band.entries) {
    e.first_column = 0;
    e.end_column = 1;
  }
  int32_t rows = gfHtmlComputeRows(band.list.data(), band.n());
  ASSERT_EQ(rows, 1);
  GFHtmlCellGrid grid{};
  int32_t highest = -1;
  ASSERT_TRUE(gfTextFillCells(&grid, rows, 1, band.list.data(), band.n(), &highest));
  /* the second lies right of the first: a column after it; the third lies left of the
     first: the walk passes it and inserts before */
  EXPECT_EQ(highest, 2);
  EXPECT_EQ(gfHtmlCell(&grid, 0, 0), 3);
  EXPECT_EQ(gfHtmlCell(&grid, 0, 1), 1);
  EXPECT_EQ(gfHtmlCell(&grid, 0, 2), 2);
  EXPECT_EQ(band.entries[1].first_column, 2);
  gfHtmlCellGridFree(&grid);
}

}  // namespace
