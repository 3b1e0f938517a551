/* test_hittest.cpp - hit tests from window points to band, row and object (headers,
 * rows, the row edge, footer, outside), agreement with the rectangles that painting and
 * the editor use, lines, overlapping objects and groupboxes, n-up replicas, cells, item
 * and row rectangles, and the pointer shape. */
#include "layout_fixture.h"

namespace {

// The tests take their points from this geometry. A header of height 10 takes 11 pixels, so the
// three headers end at y 33, where row 0 starts, and row n starts at 33 + 20 * n. Column id spans
// x 10 to 70 and nm 80 to 180, which leaves x 200 free of objects.
const char16_t* const hit_def =
    u"release 9; gridform(units=1 row.resize=1)\n"
    u"header(height=10) header[2](height=10) header[3](height=10) footer(height=20) detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\") column=(type=char(40) name=nm dbname=\"nm\"))\n"
    u"text(band=header[2] name=h2 text=\"h\" x=\"10\" y=\"2\" width=\"50\" height=\"6\")\n"
    u"column(band=detail name=id id=1 x=\"10\" y=\"2\" width=\"60\" height=\"14\" tabsequence=10)\n"
    u"column(band=detail name=nm id=2 x=\"80\" y=\"2\" width=\"100\" height=\"14\" tabsequence=32766)\n";

struct HitTest : LayoutTest {
  GFObject* object_hit = nullptr;
  // Starts at -2 because -1 is a real answer, the one reported when no row lies under the point.
  int32_t row = -2;
  GFBand* band = nullptr;
  int16_t top = 0;

  // Nothing is reset between calls. A case that expects a null object or band right after one that
  // found something therefore also checks that gfHitTest clears its outputs.
  int hit(int32_t x, int32_t y) { return gfHitTest(control, x, y, &object_hit, &row, &band, &top); }
};

TEST_F(HitTest, PointsInEachBandOnARowEdgeOnAnObjectAndOutside) {
  compile(hit_def);
  add_rows(10);
  lay_out(240, 320);
  GFBand* h1 = control->header_band;
  GFBand* h2 = h1->next;
  struct Case {
    const char* name;
    int32_t x, y;
    int result;
    GFBand* band;
    const char* object;
    int32_t row;
  };
  // Headers report row 0 and the footer the last row, here 9 of ten rows. Row 2 covers y 73 to 92,
  // so y 78 lies 5 pixels into it, within the column's 2 to 16, and y 92 is its last pixel, which
  // answers -1 instead of 0.
  Case cases[] = {
      {"first header", 200, 5, 0, h1, nullptr, 0},
      {"first header, its last pixel", 200, 10, 0, h1, nullptr, 0},
      {"second header", 200, 11, 0, h2, nullptr, 0},
      {"object in the second header", 20, 15, 1, h2, "h2", 0},
      {"column in row 2", 20, 33 + 40 + 5, 1, control->detail_band, "id", 2},
      {"empty part of row 2", 200, 33 + 40 + 5, 0, control->detail_band, nullptr, 2},
      {"bottom edge of row 2", 200, 33 + 60 - 1, -1, control->detail_band, nullptr, 2},
      {"footer", 100, 305, 0, control->footer_band, nullptr, 9},
      {"below the last row", 100, 250, 0, nullptr, nullptr, -1},
      {"outside the window", 300, 100, 0, nullptr, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hit(c.x, c.y), c.result);
    EXPECT_EQ(band, c.band);
    EXPECT_EQ(object_hit, c.object ? object(c.object) : nullptr);
    EXPECT_EQ(row, c.row);
  }
  /* the row edge sets pointer kind 10 */
  gfPointerKind(control, 200, 33 + 60 - 1);
  EXPECT_EQ(layout()->pointer_kind, 10);
  // Same x and same row, 14 pixels higher: the pointer kind must fall back to 0 once the point
  // leaves the edge.
  gfPointerKind(control, 200, 33 + 40 + 5);
  EXPECT_EQ(layout()->pointer_kind, 0);
}

TEST_F(HitTest, HitsAgreeWithTheRectanglesPaintingAndTheEditorUse) {
  compile(hit_def);
  add_rows(10);
  lay_out(240, 320);
  layout()->first_row_position = 20;       /* scrolled by one row */
  // The scroll position was written straight into the layout, so the visible rows are worked out
  // again before row 4's y is read from ext(4).
  gfComputeVisibleRows(control);
  GFObject* id = object("id");
  GFRect painted, item, window;
  ASSERT_TRUE(gfObjectRectInRow(control, &painted, 4, id, 0));
  ASSERT_TRUE(gfItemRect(control, &item, 4, 0, 1));
  gfObjectWindowRect(control, id, ext(4)->y, 0, 4, &window);
  // Row 4 starts at 33 + 80 - 20 = 93 after the scroll, and the column sits 2 pixels lower, at 95.
  EXPECT_EQ(painted.top, 33 + 80 - 20 + 2);
  for (const GFRect& r : {item, window}) {
    EXPECT_EQ(r.left, painted.left);
    EXPECT_EQ(r.top, painted.top);
    EXPECT_EQ(r.right, painted.right);
    EXPECT_EQ(r.bottom, painted.bottom);
  }
  struct Point {
    int32_t x, y;
    bool inside;
  };
  // Right and bottom are exclusive: the pixel just before them hits, the pixel on them misses. The
  // missing points still lie in row 4, so the row is expected for all four.
  for (const Point& p : {Point{painted.left, painted.top, true}, Point{painted.right - 1, painted.bottom - 1, true},
                         Point{painted.right, painted.top, false}, Point{painted.left, painted.bottom, false}}) {
    SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
    hit(p.x, p.y);
    EXPECT_EQ(object_hit == id, p.inside);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(gfHitTestDetail(control, p.x, p.y) == id, p.inside);
    int32_t cell_row = -1;
    int16_t cell = -1;
    EXPECT_EQ(gfCellAtPoint(control, p.x, p.y, &cell_row, &cell), p.inside ? 1 : 0);
    if (p.inside) {
      EXPECT_EQ(cell, 0);
    }
    EXPECT_EQ(gfRowAtY(control, p.x, p.y), 4);
  }
  // The row is counted from 1 here, so row 4 of the hits above is stored as 5.
  EXPECT_EQ(layout()->clicked_row, 5);
  /* a column outside the tab order is no cell */
  int32_t cell_row;
  int16_t cell;
  GFRect nm;
  ASSERT_TRUE(gfObjectRectInRow(control, &nm, 4, object("nm"), 0));
  EXPECT_EQ(gfCellAtPoint(control, nm.left + 1, nm.top + 1, &cell_row, &cell), 0);
  GFRect r;
  ASSERT_TRUE(gfRowRect(control, &r, 4));
  EXPECT_EQ(r.top, 33 + 80 - 20);
  EXPECT_EQ(r.bottom, r.top + 20);
  // Row 0 would now span y 13 to 33, entirely above the place where rows begin.
  EXPECT_FALSE(gfRowRect(control, &r, 0));  /* scrolled away */
}

TEST_F(HitTest, LinesOverlapsAndGroupboxes) {
  compile(u"release 9; gridform(units=1)\nheader(height=120) detail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\"))\n"
          u"groupbox(band=header name=g text=\"g\" x=\"0\" y=\"0\" width=\"230\" height=\"9\")\n"
          u"text(band=header name=a text=\"a\" x=\"0\" y=\"0\" width=\"50\" height=\"9\")\n"
          u"text(band=header name=b text=\"b\" x=\"20\" y=\"0\" width=\"50\" height=\"9\")\n"
          u"line(band=header name=ln x1=\"10\" y1=\"20\" x2=\"100\" y2=\"110\")\n");
  lay_out(240, 320);
  struct Case {
    int32_t x, y;
    const char* object;
  };
  // At (30,4) a, b and the groupbox overlap and b, defined last, wins; at (10,4) a wins over the
  // groupbox, which is hit only where nothing else lies. The line runs along y = x + 10: at x 50
  // it is at 60, 8 from the point, and hits; at x 59 it is at 69, 9 away, and misses.
  for (const Case& c : {Case{30, 4, "b"}, Case{10, 4, "a"}, Case{150, 4, "g"},
                        Case{50, 52, "ln"},   /* 8 pixels below the line */
                        Case{59, 60, nullptr}, /* 9 pixels across and down */
                        Case{55, 60, "ln"}}) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    hit(c.x, c.y);
    EXPECT_EQ(object_hit, c.object ? object(c.object) : nullptr);
  }
}

TEST_F(HitTest, NupReplicasReportTheirDataRow) {
  compile(u"release 9; gridform(units=1)\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\"))\n"
          u"column(band=detail name=c0 id=1 x=\"0\" y=\"0\" width=\"60\" height=\"16\" tabsequence=10)\n"
          u"column(band=detail name=c1 id=1 x=\"70\" y=\"0\" width=\"60\" height=\"16\" tabsequence=20)\n"
          u"column(band=detail name=c2 id=1 x=\"140\" y=\"0\" width=\"60\" height=\"16\" tabsequence=30)\n");
  // Three data rows share one detail line. The definition text does not say so, so the count and
  // each replica's row offset are set by hand before the layout runs.
  control->rows_per_detail = 3;
  ((GFColumnObject*)object("c1"))->row_in_detail = 1;
  ((GFColumnObject*)object("c2"))->row_in_detail = 2;
  add_rows(8);
  lay_out(240, 320);
  hit(150, 1 + 20 + 5);                     /* third position of line 2 */
  EXPECT_EQ(object_hit, object("c2"));
  EXPECT_EQ(row, 5);
  int32_t display;
  int16_t item;
  // Data row 7 is 6 + 1: the line's first row is 6, and the replica of column 1 with offset 1 is
  // item 1.
  EXPECT_EQ(gfNupRowColToCell(control, 7, 1, &display, &item), 1);
  EXPECT_EQ(display, 6);
  EXPECT_EQ(item, 1);                       /* the replica with row offset 1 */
  int32_t data;
  int16_t column;
  // The way back is plain arithmetic, 6 + 2 = 8, with no check against the eight rows added, which
  // end at 7.
  gfNupCellToRowCol(control, 6, 2, &data, &column);
  EXPECT_EQ(data, 8);
  EXPECT_EQ(column, 1);
  // No object shows column 2, so there is no cell to return.
  EXPECT_EQ(gfNupRowColToCell(control, 7, 2, &display, &item), 0);
}

TEST_F(HitTest, ItemRectanglesAreCutByForegroundObjectsAndRowsClamped) {
  compile(std::u16string(hit_def) +
          u"rectangle(band=foreground name=cover x=\"0\" y=\"33\" width=\"240\" height=\"40\")\n");
  add_rows(1700);
  lay_out(240, 320);
  GFRect r;
  // The cover spans y 33 to 73, all of rows 0 and 1. Row 0's item is cut down to an empty
  // rectangle and the call returns 0, while row 3 starts at 93 and keeps its item.
  EXPECT_EQ(gfItemRect(control, &r, 0, 0, 1), 0);   /* wholly covered */
  EXPECT_EQ(r.left, r.right);
  EXPECT_EQ(gfItemRect(control, &r, 3, 0, 1), 1);   /* below the cover */
  // Row 1699 lies far below the 320 pixel window, so it is marked as displayed by hand before its
  // rectangle is asked for.
  control->table->last_row_on_display = 1699;
  // Unclamped, the top would be 33 + 1699 * 20 = 34013, beyond the signed 16-bit maximum of 32767,
  // so both edges stop there.
  ASSERT_TRUE(gfRowRect(control, &r, 1699));
  EXPECT_EQ(r.top, 32767);
  EXPECT_EQ(r.bottom, 32767);
}

}  // namespace
