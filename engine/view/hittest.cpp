/* hittest.cpp - what lies under a window point (band, row, object, the row edge), the
 * pointer shape that follows from it, and where rows and items lie on the window. Every
 * test reads the band rectangles of the band layout and the rows of the row layout, and
 * object rectangles come from gfObjectWindowRect, the one place that also tells painting
 * where an object goes. */
#include <algorithm>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "view/grid.h"
#include "view/view.h"

// Takes 64-bit input so that a sum such as top plus height is limited before it is narrowed. A
// value past either end becomes the limit itself and does not wrap to the other side of the
// window.
static int32_t clamp_coord(int64_t v) {
  return v < -GF_COORD_LIMIT ? -GF_COORD_LIMIT : v > GF_COORD_LIMIT ? GF_COORD_LIMIT : (int32_t)v;
}

// Left and top belong to the rectangle, right and bottom do not, so of two rectangles that share
// an edge only one claims the point on it. A rectangle without width or height holds no point.
static bool in_rect(const GFRect& r, int32_t x, int32_t y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// Compares addresses, since the header and trailer bands are stored inside the group itself. A
// copy of a band would not be recognised.
static bool is_group_band(GFControl* c, const GFBand* band) {
  for (GFGroup* g = c->groups; g; g = g->next)
    if (band == &g->header || band == &g->trailer) return true;
  return false;
}

/* The band whose coordinates an object of band uses: group, summary and detail objects
 * are placed with the detail band's. */
static GFBand* coord_band(GFControl* c, GFBand* band) {
  if (band == c->summary_band || is_group_band(c, band)) return c->detail_band;
  return band;
}

// When this holds, one band height serves for each row and the row records are read only for their
// y. A layout flagged with row heights, or an autosize detail band, makes row_height read the
// record of the single row.
static bool uniform_rows(GFControl* c) {
  return !(gfLayoutOf(c)->flags & GF_LF_ROW_HEIGHTS) && c->detail_band &&
         !c->detail_band->height_autosize;
}

// A row without a record has height 0 here, so it ends where it starts and a y on it counts as
// below it.
static int32_t row_height(GFControl* c, int32_t row) {
  if (uniform_rows(c)) return gfBandHeight(c, gfTargetOf(c), c->detail_band);
  GFRowExt* ext = gfRowExtOf(c, row);
  return ext ? ext->height : 0;
}

// This is a layout y in the detail band's coordinates, not a window y. Callers add offsets inside
// the row to it first and then convert the sum with gfToWindowY.
static int32_t row_layout_y(GFControl* c, int32_t row) {
  GFRowExt* ext = gfRowExtOf(c, row);
  return ext ? ext->y : 0;
}

// y_offset is the layout y of the row or stacked band that holds the object, and is added before
// the conversion to window coordinates. Pass 0 for objects that do not move with the rows, as the
// foreground and background searches do. The row decides the attribute values, because position
// and size may be expressions.
void gfObjectWindowRect(GFControl* control, GFObject* object, int32_t y_offset, int right_pane,
                        int32_t row, GFRect* out) {
  GFLayout* l = gfLayoutOf(control);
  GFEvalContext ctx = gfEvalRow(control, row);
  if (object->flags & GF_OF_NO_EXTENT) {
    *out = {0, 0, l->client_width, l->client_height};
    return;
  }
  GFBand* band = coord_band(control, object->band);
  // The end points may be in either order, so they are sorted into a proper rectangle. A
  // horizontal line from y 40 to y 40 gives top and bottom 40, which in_rect can never hit; this
  // is why object_hit sends lines to line_hit instead.
  if (object->type == GF_OBJ_LINE) {
    GFLineObject* line = (GFLineObject*)object;
    int32_t x1 = gfToWindowX(control, right_pane, gfEvalIntAttr(&ctx, line->x1), 0);
    int32_t x2 = gfToWindowX(control, right_pane, gfEvalIntAttr(&ctx, line->x2), 0);
    int32_t y1 = gfToWindowY(control, band, y_offset + gfEvalIntAttr(&ctx, line->y1), 0);
    int32_t y2 = gfToWindowY(control, band, y_offset + gfEvalIntAttr(&ctx, line->y2), 0);
    *out = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return;
  }
  out->left = gfToWindowX(control, right_pane, gfObjectXSlid(control, object, nullptr, row), 0);
  // The right edge is the converted left edge plus the plain width, so only the position passes
  // through gfToWindowX. The bottom edge is made the same way from the top.
  out->right = out->left + gfEvalIntAttr(&ctx, object->width);
  out->top = gfToWindowY(control, band, y_offset + gfObjectYSlid(control, object, nullptr, row), 0);
  int32_t h = (object->flags & GF_OF_HEIGHT_AUTOSIZE)
                  ? gfObjectMeasuredHeight(control, object, nullptr, row)
                  : gfEvalIntAttr(&ctx, object->height);
  out->bottom = out->top + h;
}

/* ---- Objects under a point ------------------------------------------------------------ */

/* A point near a line: inside its box (widened for thin and short lines), and less than
 * 9 pixels across or at most 8 pixels down from the line. */
static bool line_hit(GFControl* c, GFLineObject* line, int32_t y_offset, int pane, int32_t row,
                     int32_t x, int32_t y) {
  GFEvalContext ctx = gfEvalRow(c, row);
  GFBand* band = coord_band(c, line->band);
  // The coordinates are 64-bit because the interpolation below multiplies two differences, and
  // that product can exceed 32 bits for long lines.
  int64_t x1 = gfToWindowX(c, pane, gfEvalIntAttr(&ctx, line->x1), 0);
  int64_t x2 = gfToWindowX(c, pane, gfEvalIntAttr(&ctx, line->x2), 0);
  int64_t y1 = gfToWindowY(c, band, y_offset + gfEvalIntAttr(&ctx, line->y1), 0);
  int64_t y2 = gfToWindowY(c, band, y_offset + gfEvalIntAttr(&ctx, line->y2), 0);
  int64_t left = std::min(x1, x2), right = std::max(x1, x2);
  int64_t top = std::min(y1, y2), bottom = std::max(y1, y2);
  // A horizontal line at y 100 from x 10 to 200 first gets the box 9..201 by 99..101. Its height
  // of 2 is under 8, so it grows to 95..105, and the line can be hit up to 5 pixels above or below
  // it.
  if (x1 == x2 || y1 == y2) {
    left--, top--, right++, bottom++;
  }
  if (right - left < 8) {
    left = std::max<int64_t>(left - 4, 0);
    right += 4;
  }
  if (bottom - top < 8) {
    top = std::max<int64_t>(top - 4, 0);
    bottom += 4;
  }
  if (x < left || x > right || y < top || y > bottom) return false;
  // The slanted line is tried in both directions, since a flat line is far away sideways but near
  // vertically. For a line from (0,0) to (100,50) and the point (30,10), the line's x at y 10 is
  // 20, which is 10 away and misses; its y at x 30 is 15, which is 5 away and hits. The two guards
  // also keep the divisors from being zero.
  if (y1 != y2) {
    int64_t at = x1 + (y - y1) * (x2 - x1) / (y2 - y1);
    if ((at > x ? at - x : x - at) < 9) return true;
  }
  if (x1 != x2) {
    int64_t at = y1 + (x - x1) * (y2 - y1) / (x2 - x1);
    if ((at > y ? at - y : y - at) <= 8) return true;
  } else if (y1 == y2) {
    return true;                            /* a single point */
  }
  return false;
}

/* Whether the point lies on the object; *stop is set when a report without a laid-out
 * child ends the search of the band. */
static bool object_hit(GFControl* c, GFObject* o, int32_t x, int32_t y, int pane, int32_t y_offset,
                       int32_t row, bool* stop) {
  if (o->type == GF_OBJ_LINE) return line_hit(c, (GFLineObject*)o, y_offset, pane, row, x, y);
  // Such an object has the whole client area as its rectangle, so any point that gets here is on
  // it and no rectangle is needed.
  if (o->flags & GF_OF_NO_EXTENT) return true;
  if (o->type == GF_OBJ_REPORT) {          /* nested children are not laid out in rows here */
    *stop = true;
    return false;
  }
  GFRect r;
  gfObjectWindowRect(c, o, y_offset, pane, row, &r);
  // The rectangle grows by the dialog frame on each side, so a point just outside a resizeable
  // object still finds it. gfPointerKind then compares that point with the rectangle that was not
  // widened and gets the edge from edge_kind.
  if (o->flags & GF_OF_RESIZEABLE) {
    int32_t cx = GetSystemMetrics(SM_CXDLGFRAME), cy = GetSystemMetrics(SM_CYDLGFRAME);
    r = {r.left - cx, r.top - cy, r.right + cx, r.bottom + cy};
  }
  return in_rect(r, x, y);
}

// Walks from the given last object back through prev, so where objects overlap the later one in
// the band wins. Visibility is evaluated for the given row, and an object hidden in that row lets
// the point through to the ones before it. Crosstab objects are never answered.
GFObject* gfHitTestObjects(GFControl* control, GFBand* band, GFObject* last, int32_t x, int32_t y,
                           int right_pane, int32_t y_offset, int32_t row) {
  (void)band;
  for (int pass = 0; pass < 2; pass++) {    /* groupboxes only where no other object is */
    for (GFObject* o = last; o; o = o->prev) {
      bool groupbox = o->type == GF_OBJ_GROUPBOX;
      if (o->type == GF_OBJ_CROSSTAB || groupbox != (pass == 1)) continue;
      if (!gfObjectVisible(control, o, row)) continue;
      bool stop = false;
      if (object_hit(control, o, x, y, right_pane, y_offset, row, &stop)) return o;
      // This leaves both passes at once: neither the objects before the report nor the groupboxes
      // are tried after it.
      if (stop) return nullptr;
    }
  }
  return nullptr;
}

/* ---- The hit test ---------------------------------------------------------------------- */

/* Group bands stacked from a block top: header bands outermost first, trailer bands
 * innermost first. Answers the band containing y (window) and its layout offset. */
static GFBand* stacked_group_band(GFControl* c, int first, bool header, int32_t block_y, int32_t y,
                                  int32_t* offset) {
  // A negative index means that no group starts or ends at this row, so there is nothing to stack.
  if (first < 0) return nullptr;
  std::vector<GFGroup*> groups;
  // A break at group index 1 also breaks the groups inside it: with groups 0, 1 and 2 the header
  // stack is 1, 2 and the reversed trailer stack is 2, 1. This relies on the list running from the
  // outermost group inwards.
  for (GFGroup* g = c->groups; g; g = g->next)
    if (g->index >= first) groups.push_back(g);
  if (!header) std::reverse(groups.begin(), groups.end());
  int32_t top = block_y;
  for (GFGroup* g : groups) {
    GFBand* b = header ? &g->header : &g->trailer;
    int32_t h = gfBandHeight(c, gfTargetOf(c), b);
    // The running top stays in layout coordinates and is converted anew for each band. With a
    // block at 200 that maps to window y 200 and band heights 20 and 30, y 225 passes the first
    // band (200..219) and hits the second, with offset 220. A band of height 0 is passed over.
    int32_t wtop = gfToWindowY(c, c->detail_band, top, 0);
    if (h > 0 && y >= wtop && y < wtop + h) {
      *offset = top;
      return b;
    }
    top += h;
  }
  return nullptr;
}

// Answers 1 when an object is hit, -1 on the lower edge of a resizeable row and 0 otherwise. All
// four outputs are written in each case: the object may be NULL, the row -1 and the band NULL. The
// band is found first from y alone, then the foreground, that band's objects and the background
// are searched in this order.
int gfHitTest(GFControl* control, int32_t x, int32_t y, GFObject** object, int32_t* row,
              GFBand** band, int16_t* band_top) {
  GFLayout* l = gfLayoutOf(control);
  GFTable* table = control->table;
  int pane = l->split_position && x > l->split_position;
  int32_t first = table ? table->first_row_on_display : -1;
  int32_t last = table ? table->last_row_on_display : -1;
  int32_t rows = gfRowCount(control);
  GFBand* hit = nullptr;
  int32_t hit_row = -1, offset = 0;
  bool edge = false;
  // The first band whose bottom is not above y wins, so the list has to run from top to bottom.
  // There is no lower limit and x is not looked at, so a y above the window also gives the first
  // header band. Header objects are evaluated with the first row on display.
  for (GFBand* b = control->header_band; b; b = b->next)
    if (y <= b->bottom) {                  /* band rectangles of the band layout */
      hit = b;
      hit_row = first;
      break;
    }
  GFBand* footer = control->footer_band;
  if (!hit && x >= 0 && x <= l->client_width && y >= 0 && y <= l->client_height) {
    // The footer comes before the rows because a row shown in part can reach down behind it. A
    // footer band without height is ignored.
    if (footer && footer->bottom > footer->top && y >= footer->top) {
      hit = footer;
      hit_row = last;
    } else if (rows > 0 && first >= 0) {
      int32_t r = -1;
      // Searching upwards from the last row gives the lowest row that starts at or above y, but
      // that row may also end above y. With rows of height 20 at 100 and 140, y 125 gives the
      // first one, and the space from 120 to 139 is then searched for group bands.
      for (int32_t i = last; i >= first; i--)
        if (gfToWindowY(control, control->detail_band, row_layout_y(control, i), 0) <= y) {
          r = i;
          break;
        }
      if (r < 0) {                         /* above the first row: its group headers */
        const GFBreakEntry* brk = gfRowBreakOf(control, first);
        if (brk) hit = stacked_group_band(control, brk->groups.header_first, true, brk->header_y, y, &offset);
        // A point above the first row that lies on none of its group headers still counts as the
        // detail band of that row.
        if (!hit) {
          hit = control->detail_band;
          offset = row_layout_y(control, first);
        }
        hit_row = first;
      } else {
        int32_t top = gfToWindowY(control, control->detail_band, row_layout_y(control, r), 0);
        int32_t bottom = top + row_height(control, r);
        // Below the row the bands are tried in the order in which they are laid out: the trailers
        // that close with this row, the headers that open with the next one, then the summary
        // after the last row. A trailer reports row r and a header r + 1, so each band's objects
        // are evaluated with a row of their own group.
        if (y >= bottom) {
          const GFBreakEntry* brk = gfRowBreakOf(control, r);
          if (brk) hit = stacked_group_band(control, brk->groups.trailer_first, false, brk->trailer_y, y, &offset);
          if (hit) {
            hit_row = r;
          } else if (r + 1 < rows && r + 1 <= last + 1) {
            const GFBreakEntry* next = gfRowBreakOf(control, r + 1);
            if (next) hit = stacked_group_band(control, next->groups.header_first, true, next->header_y, y, &offset);
            if (hit) hit_row = r + 1;
          }
          if (!hit && r == rows - 1 && control->summary_band) {
            // With a total height of 900 and a summary of 50 the block starts at layout y 850,
            // which becomes the offset of its objects.
            int32_t end = l->total_height, h = gfBandHeight(control, gfTargetOf(control), control->summary_band);
            int32_t block = end - h;        /* the summary closes the layout */
            int32_t wtop = gfToWindowY(control, control->detail_band, block, 0);
            if (y >= wtop && y <= wtop + h) {
              hit = control->summary_band;
              offset = block;
              hit_row = r;
            }
          }
        } else {
          hit = control->detail_band;
          hit_row = r;
          offset = row_layout_y(control, r);
          // The edge is a strip inside the row, as high as a dialog frame. With a frame of 3 and a
          // row bottom of 120, y 117 to 119 count as the edge.
          if (control->row_resize && y >= bottom - GetSystemMetrics(SM_CYDLGFRAME)) edge = true;
        }
      }
    } else {
      // Without rows on display the detail band is still reported, with row -1 and offset 0.
      hit = control->detail_band;
    }
  }
  GFObject* found = nullptr;
  GFBand* found_band = hit;
  // Detail, group and summary bands lie at an offset that differs from row to row, so their top is
  // computed from it. Header and footer bands have a fixed top of their own.
  int32_t top_out = hit ? (hit == control->detail_band || coord_band(control, hit) != hit
                               ? gfToWindowY(control, control->detail_band, offset, 1)
                               : hit->top)
                        : 0;
  // The foreground is searched even where no band was hit, and a hit there replaces the band and
  // sets the band top to 0, but keeps the row found above.
  if (control->foreground_band)
    found = gfHitTestObjects(control, control->foreground_band, control->foreground_band->last, x, y,
                             pane, 0, hit_row);
  if (found) {
    found_band = control->foreground_band;
    top_out = 0;
  } else if (hit) {
    // Only bands placed in the detail band's coordinates need the offset; header and footer
    // objects are already relative to their own band.
    int32_t y_offset = coord_band(control, hit) == control->detail_band ? offset : 0;
    found = gfHitTestObjects(control, hit, hit->last, x, y, pane, y_offset, hit_row);
  }
  if (!found && control->background_band) {
    found = gfHitTestObjects(control, control->background_band, control->background_band->last, x, y,
                             pane, 0, hit_row);
    if (found) {
      found_band = control->background_band;
      top_out = 0;
    }
  }
  int32_t nup = control->rows_per_detail;
  // With several rows side by side, the row found so far stands for the whole line, and the
  // column's replica tells which of its rows was meant. On a line that starts at row 6, a column
  // with replica offset 2 gives row 8.
  if (found && found->type == GF_OBJ_COLUMN && nup > 1 && hit_row >= 0) {
    GFRowLine line;
    gfRowTop(control, hit_row, &line);
    hit_row = line.first + gfReplicaOffset(found);
  }
  *object = found;
  *row = hit_row;
  *band = found_band;
  *band_top = (int16_t)clamp_coord(top_out);
  // An object takes precedence over the row edge, so -1 is answered only where the edge strip has
  // no object under the point.
  if (found) return 1;
  return edge ? -1 : 0;
}

/* ---- Rows and items on the window ------------------------------------------------------ */

/* Whether the row (the first row of its line with n-up) is on display. */
static bool row_on_display(GFControl* c, int32_t row) {
  GFTable* t = c->table;
  if (!t || row < 0 || row >= gfRowCount(c) || t->first_row_on_display < 0) return false;
  if (c->rows_per_detail > 1) {
    GFRowLine line;
    gfRowTop(c, row, &line);
    // The comparison uses the first row of the line, since the displayed range is kept by lines
    // here. The line that starts right after the last row on display is accepted too.
    return line.first >= t->first_row_on_display && line.first <= t->last_row_on_display + 1;
  }
  return row >= t->first_row_on_display && row <= t->last_row_on_display;
}

// Answers 0 and leaves the output alone when the row is not on display. The rectangle spans the
// full client width, whatever the columns cover.
int gfRowRect(GFControl* control, GFRect* out, int32_t row) {
  if (!row_on_display(control, row)) return 0;
  GFLayout* l = gfLayoutOf(control);
  int64_t top = gfToWindowY(control, control->detail_band, row_layout_y(control, row), 0);
  int64_t height = row_height(control, row);
  // A row of its own height must not reach into the following line. With the row at layout y 100,
  // a height of 60 and the next line at 140, the height is cut to 40. A next line that is not
  // below this row changes nothing.
  if (!uniform_rows(control)) {             /* cut at the next display line below */
    GFRowLine line;
    gfRowTop(control, row, &line);
    if (line.last + 1 < gfRowCount(control)) {
      int32_t next = gfRowTop(control, line.last + 1, nullptr);
      int32_t y = row_layout_y(control, row);
      if (next > y && next - y < height) height = next - y;
    }
  }
  *out = {0, clamp_coord(top), l->client_width, clamp_coord(top + height)};
  return 1;
}

/* The window rectangle of a column or table-blob object in a row, whether the row is on
 * display or not. */
static void object_rect_in_row(GFControl* control, GFRect* out, int32_t row, GFObject* object,
                               int right_pane) {
  GFEvalContext ctx = gfEvalRow(control, row);
  // Only detail objects move with the row; for objects of other bands the row merely supplies the
  // values their attributes are evaluated with.
  int32_t base = object->band == control->detail_band ? row_layout_y(control, row) : 0;
  GFBand* band = coord_band(control, object->band);
  int64_t top = gfToWindowY(control, band, base + gfObjectYSlid(control, object, nullptr, row), 0);
  int32_t height = gfEvalIntAttr(&ctx, object->height);
  // A measured height of 0 counts as not measured, and the height attribute stays in force.
  if (object->flags & GF_OF_HEIGHT_AUTOSIZE) {
    int32_t measured = gfObjectMeasuredHeight(control, object, nullptr, row);
    if (measured) height = measured;
  }
  int32_t left = gfToWindowX(control, right_pane, gfObjectXSlid(control, object, nullptr, row), 0);
  *out = {left, clamp_coord(top), left + gfEvalIntAttr(&ctx, object->width),
          clamp_coord(top + height)};
}

// Without an object this is the rectangle of the whole row. Only columns and table blobs are
// answered, and the output is written only when the result is 1.
int gfObjectRectInRow(GFControl* control, GFRect* out, int32_t row, GFObject* object, int right_pane) {
  if (!object) return gfRowRect(control, out, row);
  if (object->type != GF_OBJ_COLUMN && object->type != GF_OBJ_TABLEBLOB) return 0;
  if (!row_on_display(control, row)) return 0;
  object_rect_in_row(control, out, row, object, right_pane);
  return 1;
}

/* The row on display whose window rectangle holds y, or -1. */
static int32_t displayed_row_at(GFControl* c, int32_t y) {
  // Callers check that there is a table before they come here. The lower end of a row is included
  // and the search runs downwards, so at a shared border the upper row wins: with rows of height
  // 20 at 100 and 120, y 120 belongs to the first. A first row of -1 ends the loop at once.
  GFTable* t = c->table;
  for (int32_t r = t->first_row_on_display; r >= 0 && r <= t->last_row_on_display; r++) {
    int32_t top = gfToWindowY(c, c->detail_band, row_layout_y(c, r), 0);
    if (top <= y && y <= top + row_height(c, r)) return r;
  }
  return -1;
}

// The state of one search, passed as the untyped data pointer of gfForEachObjectReverse and cast
// back in contains_point.
struct CellSearch {
  int32_t row, x, y;
  bool columns_only;
  bool any_row;                           /* the row counts as on display */
};

// A nonzero answer makes this object the result of the search. any_row skips the display check in
// gfObjectRectInRow, which would reject the row that is only partly visible below the last one on
// display.
static int contains_point(GFControl* c, GFObject* o, void* data) {
  CellSearch* s = (CellSearch*)data;
  if (s->columns_only ? o->type != GF_OBJ_COLUMN : (o->type != GF_OBJ_COLUMN && o->type != GF_OBJ_TABLEBLOB))
    return 0;
  if (!gfObjectVisible(c, o, s->row)) return 0;
  GFRect r;
  GFLayout* l = gfLayoutOf(c);
  int pane = l->split_position && s->x > l->split_position;
  if (!s->any_row) return gfObjectRectInRow(c, &r, s->row, o, pane) && in_rect(r, s->x, s->y);
  object_rect_in_row(c, &r, s->row, o, pane);
  return in_rect(r, s->x, s->y);
}

/* The row just below the last row on display when y lies on it above the footer: the row
 * the bottom of the window shows in part. -1 otherwise, and always in preview, where that
 * row belongs to the next page. */
static int32_t row_below_display_at(GFControl* c, int32_t y) {
  // With no row on display the last row is -1 and the row below it would be 0, which the test on
  // zero turns away.
  GFTable* t = c->table;
  int32_t below = t->last_row_on_display + 1;
  if (below <= 0 || below >= gfRowCount(c) || (c->state & GF_ST_PREVIEW)) return -1;
  GFBand* footer = c->footer_band;
  if (footer && footer->bottom > footer->top && y >= footer->top) return -1;
  int32_t top = gfToWindowY(c, c->detail_band, row_layout_y(c, below), 0);
  return top <= y && y <= top + row_height(c, below) ? below : -1;
}

// Works for rows outside the display as well, so the result may lie far above or below the window,
// within the coordinate limit.
int32_t gfRowWindowTop(GFControl* control, int32_t row) {
  return clamp_coord(gfToWindowY(control, control->detail_band, row_layout_y(control, row), 0));
}

GFObject* gfHitTestLayers(GFControl* control, int32_t x, int32_t y, int32_t row) {
  GFLayout* l = gfLayoutOf(control);
  int pane = l->split_position && x > l->split_position;
  for (GFBand* band : {control->foreground_band, control->background_band})
    if (band)
      if (GFObject* o = gfHitTestObjects(control, band, band->last, x, y, pane, 0, row)) return o;
  return nullptr;
}

// Also records the click in the layout. Both fields are cleared first, so that each early return
// leaves "nothing clicked". clicked_row counts from 1 with 0 for none: row 4 is stored as 5, and
// as 7 when the object is a column with replica offset 2. It is set even where the row has no
// object under the point.
GFObject* gfHitTestDetail(GFControl* control, int32_t x, int32_t y) {
  GFLayout* l = gfLayoutOf(control);
  l->clicked_row = 0;
  l->clicked_object = nullptr;
  GFTable* t = control->table;
  if (!t || gfRowCount(control) == 0 || t->first_row_on_display < 0) return nullptr;
  if (x >= l->client_width || y >= l->client_height) return nullptr;
  int32_t row = displayed_row_at(control, y);
  if (row < 0) row = row_below_display_at(control, y);
  if (row < 0) return nullptr;
  l->clicked_row = row + 1;
  CellSearch s{row, x, y, false, true};
  GFObject* o = gfForEachObjectReverse(control, &s, contains_point, 0);
  l->clicked_object = o;
  if (o && o->type == GF_OBJ_COLUMN) l->clicked_row += gfReplicaOffset(o);
  return o;
}

/* ---- Tab order ------------------------------------------------------------------------------ */

int gfTabSortCmp(const GFColumnObject* a, const GFColumnObject* b) {
  // NULL entries sort behind real ones and equal each other, which keeps the closing NULL of the
  // item list at its end.
  if (!a || !b) return !a && !b ? 0 : !a ? 1 : -1;
  // The difference is narrowed to 16 bits, which keeps its sign for any two values from 0 to
  // 32766.
  return (int16_t)(a->tab_sequence - b->tab_sequence);
}

// The sort hands over the entries themselves, not pointers to the array slots, so they are cast
// directly.
static int tab_order(const void* a, const void* b) {
  return gfTabSortCmp((const GFColumnObject*)a, (const GFColumnObject*)b);
}

void gfSortTabOrder(GFControl* control) {
  GFTable* t = control ? control->table : nullptr;
  if (!t || !t->items) return;
  /* all entries and the NULL behind them: empty entries stay last */
  vm_sort_ptrs((void**)t->items, t->item_count + 1, tab_order);
  // After the sort the columns outside the tab order stand at the end, so counting stops at the
  // first of them. Sequences 10, GF_TAB_NONE and 20 become 10, 20, GF_TAB_NONE with a tab count of
  // 2.
  int16_t in_order = 0;
  while (in_order < t->item_count && ((GFColumnObject*)t->items[in_order])->tab_sequence != GF_TAB_NONE)
    in_order++;
  t->tab_count = in_order;
}

/*
** Makes the table's tab-order items again: every column object of the detail band (objects
** of other bands never take the focus) in band order, then sorted by tab sequence, so that
** those in the tab order come first by ascending value (ties in band order) and those of
** 32766 after them. False when out of memory (the control then has no tab order).
*/
static bool rebuild_tab_order(GFControl* control) {
  GFTable* t = control->table;
  gfTabOrderChanged(control);
  int32_t count = 0;
  if (control->detail_band)
    for (GFObject* o = control->detail_band->first; o; o = o->next)
      if (o->type == GF_OBJ_COLUMN) count++;
  // item_count is a 16-bit field, and the sort covers one more slot for the NULL. The cap leaves
  // room for both, and the fill loop below stops at the same count.
  if (count > INT16_MAX - 1) count = INT16_MAX - 1;
  auto** items = (GFObject**)vm_mem_alloc(control->heap, sizeof(GFObject*) * (size_t)(count + 1), 0);
  if (!items) return false;
  int32_t n = 0;
  for (GFObject* o = control->detail_band ? control->detail_band->first : nullptr; o && n < count; o = o->next)
    if (o->type == GF_OBJ_COLUMN) items[n++] = o;
  items[n] = nullptr;
  t->items = items;
  t->item_count = (int16_t)n;
  gfSortTabOrder(control);
  return true;
}

/* The table's tab-order items, made when there are none yet; NULL without any. */
static GFTable* tab_table(GFControl* control) {
  // The items are built at the first question after they were missing, so the tab functions below
  // need no setup call. Each of them has to cope with NULL.
  GFTable* t = control->table;
  if (!t || (!t->items && !rebuild_tab_order(control))) return nullptr;
  return t;
}

int gfTabCount(GFControl* control) {
  GFTable* t = tab_table(control);
  return t ? t->tab_count : 0;
}

// The limit is tab_count, not item_count, so a column outside the tab order cannot be reached by
// index.
GFObject* gfTabItemAt(GFControl* control, int index) {
  GFTable* t = tab_table(control);
  return t && index >= 0 && index < t->tab_count ? t->items[index] : nullptr;
}

int gfTabIndexOf(GFControl* control, const GFObject* object) {
  GFTable* t = tab_table(control);
  for (int i = 0; t && i < t->tab_count; i++)
    if (t->items[i] == object) return i;
  return -1;
}

// Finds a cell that can take the focus. Row and item are written only when the answer is 1, and
// the row is the one found at y, without the column's replica offset.
int gfCellAtPoint(GFControl* control, int32_t x, int32_t y, int32_t* row, int16_t* item) {
  GFTable* t = control->table;
  if (!t || t->first_row_on_display < 0 || !control->detail_band || y < control->detail_band->top) return 0;
  int32_t r = displayed_row_at(control, y);
  if (r < 0) return 0;
  CellSearch s{r, x, y, true, false};
  GFObject* o = gfForEachObjectReverse(control, &s, contains_point, GF_OBJ_COLUMN);
  if (!o && control->grid_columns) o = gfGridColumnFromX(control, r, x, y);   /* a grid cell's rest */
  if (!o || o->type != GF_OBJ_COLUMN) return 0;
  GFColumnObject* column = (GFColumnObject*)o;
  // The last line may have fewer rows than replicas. With 8 rows, three to a line, the line at row
  // 6 has data for replicas 0 and 1, while replica 2 would be row 8 and is refused.
  if (column->tab_sequence == GF_TAB_NONE || r + column->row_in_detail >= gfRowCount(control)) return 0;
  int index = gfTabIndexOf(control, o);
  if (index < 0) return 0;
  // A protected column is refused for the row in question, except when it is the current cell
  // already.
  if (column->protect) {
    GFEvalContext ctx = gfEvalRow(control, r);
    if (gfEvalIntAttr(&ctx, column->protect) && (r != t->current_row || index != t->current_column))
      return 0;
  }
  *row = r;
  *item = index;
  return 1;
}

// Maps any y to the nearest sensible row: above the rows to the first on display, on the footer or
// below the window to the last. x plays no part.
int32_t gfRowAtY(GFControl* control, int32_t, int32_t y) {
  GFTable* t = control->table;
  if (!t || gfRowCount(control) == 0) return -1;
  GFLayout* l = gfLayoutOf(control);
  int32_t first = t->first_row_on_display, last = t->last_row_on_display;
  GFBand* footer = control->footer_band;
  if (y < 0) return first;
  if (y > l->client_height || (footer && footer->bottom > footer->top && y >= footer->top)) return last;
  if (control->header_band && y < control->detail_band->top) return first;
  for (int32_t r = last; r >= first && r >= 0; r--) {
    int32_t top = gfToWindowY(control, control->detail_band, row_layout_y(control, r), 0);
    if (top <= y) {
      if (y < top + row_height(control, r)) return r;
      // Below the row itself, a trailer band belongs to the row that closes the group and a header
      // band to the row that opens the next one. Other free space counts as the last row on
      // display. The offset is required by the call but not used.
      const GFBreakEntry* brk = gfRowBreakOf(control, r);
      int32_t offset;
      if (brk && stacked_group_band(control, brk->groups.trailer_first, false, brk->trailer_y, y, &offset))
        return r;
      const GFBreakEntry* next = gfRowBreakOf(control, r + 1);
      if (next && stacked_group_band(control, next->groups.header_first, true, next->header_y, y, &offset))
        return r + 1;
      return last;
    }
  }
  // Reached when y is above the top of the rows examined. With groups that space is where the
  // first row's group headers stand, so the first row is answered.
  return control->groups ? first : last;
}

/* The tab item of an index and its data row (row + replica offset), when both exist; the
 * evaluation row becomes the data row. NULL otherwise. */
static GFObject* item_in_row(GFControl* control, int32_t row, int item, int32_t* data_row) {
  int32_t rows = gfRowCount(control);
  GFObject* o = gfTabItemAt(control, item);
  // Row 6 with a replica offset of 2 asks for data row 8, which does not exist among 8 rows, so
  // the result is NULL although data_row has been written. A non-NULL result also proves that the
  // control has a table.
  if (!control->table || rows == 0 || !o || row >= rows || row < 0) return nullptr;
  *data_row = row + gfReplicaOffset(o);
  return *data_row < rows ? o : nullptr;
}

// Gives the plain horizontal extent, without the display check and without the cuts at the split
// bar and foreground objects that gfItemRect makes. The pane comes from the control's state, not
// from a point.
int gfItemSpan(GFControl* control, int32_t row, int item, int32_t* left, int32_t* right) {
  int32_t data_row;
  GFObject* o = item_in_row(control, row, item, &data_row);
  if (!o) return 0;
  GFEvalContext ctx = gfEvalRow(control, data_row);
  int pane = (control->state & GF_ST_RIGHT_PANE) != 0;
  *left = gfToWindowX(control, pane, gfObjectXSlid(control, o, nullptr, data_row), 0);
  *right = *left + gfEvalIntAttr(&ctx, o->width);
  return 1;
}

int gfItemRect(GFControl* control, GFRect* out, int32_t row, int item, int on_display) {
  GFTable* t = control->table;
  int32_t data_row;
  GFObject* o = item_in_row(control, row, item, &data_row);
  if (!o) return 0;
  // The table needs no check of its own, because item_in_row answers NULL without one. The range
  // test uses the line's row, not the data row.
  if (on_display && (row < t->first_row_on_display || row > t->last_row_on_display)) return 0;
  GFEvalContext ctx = gfEvalRow(control, data_row);
  GFLayout* l = gfLayoutOf(control);
  int pane = (control->state & GF_ST_RIGHT_PANE) != 0;
  // The vertical place comes from the line's row, while sliding, height and width are evaluated
  // for the data row, since replicas on one line share its top but hold different data.
  int32_t top = gfToWindowY(control, control->detail_band,
                            gfObjectYSlid(control, o, nullptr, data_row) + row_layout_y(control, row), 0);
  int32_t h = (o->flags & GF_OF_HEIGHT_AUTOSIZE) ? gfObjectMeasuredHeight(control, o, nullptr, data_row)
                                                 : gfEvalIntAttr(&ctx, o->height);
  GFRect r;
  r.top = top;
  // An item without height still gets two pixels.
  r.bottom = h ? top + h : top + 2;
  r.left = gfToWindowX(control, pane, gfObjectXSlid(control, o, nullptr, data_row), 0);
  r.right = r.left + gfEvalIntAttr(&ctx, o->width);
  // Cuts the item to its pane. With the split at 200 and a bar 5 wide, an item in the right pane
  // starts at 205 or later, and one in the left pane ends at 200 or earlier.
  if (l->split_position) {
    if (pane) {
      r.right = std::min(r.right, l->client_width);
      int32_t split_right = l->split_position + gfSplitBarWidth();
      if (r.left < split_right) r.left = split_right;
    } else {
      r.right = std::min<int32_t>(r.right, l->split_position);
    }
  }
  if (control->foreground_band)
    for (GFObject* f = control->foreground_band->first; f; f = f->next) {
      if (!gfObjectVisible(control, f, data_row)) continue;
      GFRect fr;
      gfObjectWindowRect(control, f, 0, pane, data_row, &fr);
      if (!(f->flags & GF_OF_NO_EXTENT)) gfBorderRect(control, f, &fr, data_row);
      if (!gfRectsOverlap(&fr, &r)) continue;
      // Only the horizontal extent is trimmed, even if the overlap covers just part of the height.
      // For an item from 100 to 200, an object from 150 to 300 leaves 100..150 and one from 50 to
      // 120 leaves 120..200. One in the middle, 120 to 150, leaves only the left piece, and one
      // across the full width leaves nothing.
      if (fr.left <= r.left && fr.right >= r.right) r.right = r.left;
      else if (fr.left > r.left) r.right = std::min(r.right, fr.left);
      else r.left = std::max(r.left, fr.right);
    }
  // A fully covered item answers 0 but still writes its rectangle, with zero width, so the caller
  // has the position. The earlier returns of 0 write nothing.
  if (r.left >= r.right) {
    r.right = r.left;
    *out = r;
    return 0;
  }
  *out = r;
  return 1;
}

void gfInvalidateSummaryArea(GFControl* control) {
  GFTable* t = control->table;
  int32_t rows = gfRowCount(control);
  if (!t || rows == 0 || !control->summary_band || !control->summary_band->first) return;
  GFLayout* l = gfLayoutOf(control);
  int32_t last = rows - 1;
  // The area starts right below the last data row, so it includes the group trailers that stand
  // between that row and the summary.
  int32_t y = gfToWindowY(control, control->detail_band, row_layout_y(control, last) + row_height(control, last), 1);
  if (y >= l->client_height) return;
  GFRect r{0, y, l->client_width, l->client_height + 1};
  gfInvalidate(control, &r, TRUE);
}

/* ---- Pointer shapes ------------------------------------------------------------------------- */

/* System cursors of the pointer kinds 1..8. */
static const WCHAR* edge_cursor(int kind) {
  // Opposite sides and corners share a cursor. In the numbering of edge_kind, 1 is the top, 6 the
  // bottom, 4 and 5 the left and right sides, 2 and 3 the upper corners and 7 and 8 the lower
  // ones.
  switch (kind) {
    case 1: case 6: return IDC_SIZENS;
    case 2: case 8: return IDC_SIZENWSE;
    case 3: case 7: return IDC_SIZENESW;
    default: return IDC_SIZEWE;
  }
}

/* Edge or corner of a resizeable object's window rectangle the point lies on; 0 inside. */
static int edge_kind(const GFRect& r, int32_t x, int32_t y) {
  // Along each side, a stretch of the system's caption button size next to a corner counts as that
  // corner. For a rectangle from y 50 to 150 and a size of 20, a point left of it is the upper
  // corner at y 60, the side at y 100 and the lower corner at y 135.
  int32_t cx = GetSystemMetrics(SM_CXSIZE), cy = GetSystemMetrics(SM_CYSIZE);
  if (x < r.left) return y < r.top + cy ? 2 : y >= r.bottom - cy ? 7 : 4;
  if (x >= r.right) return y < r.top + cy ? 3 : y >= r.bottom - cy ? 8 : 5;
  if (y < r.top) return x < r.left + cx ? 2 : x >= r.right - cx ? 3 : 1;
  if (y >= r.bottom) return x < r.left + cx ? 7 : x >= r.right - cx ? 8 : 6;
  return 0;
}

// Each later source is asked only while no cursor has been found, so the order of the steps is
// their precedence. Besides setting the cursor it leaves pointer_kind and object_under_pointer in
// the layout.
void gfPointerKind(GFControl* control, int32_t x, int32_t y) {
  GFLayout* l = gfLayoutOf(control);
  HWND window = gfControlState(control)->window;
  // While the mouse is captured the kind found before is kept and nothing is tested again, so the
  // shape stays the same when a drag leaves the edge it began on.
  if ((control->state & GF_ST_CAPTURED) && l->pointer_kind >= 1 && l->pointer_kind <= 14) {
    SetCursor(LoadCursorW(nullptr, l->pointer_kind == 10 || l->pointer_kind >= 13 ? IDC_SIZENS
                                  : l->pointer_kind <= 8 ? edge_cursor(l->pointer_kind)
                                                         : IDC_SIZEWE));
    return;
  }
  // Both fields are cleared before the tests, because the steps below set them only on a hit and
  // an old value would otherwise remain.
  l->pointer_kind = 0;
  l->object_under_pointer = nullptr;
  HCURSOR cursor = gfGridColumnHitTest(control, x, y);   /* a grid column border */
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (!cursor && (control->state & GF_ST_PREVIEW) && seam->preview_hit_test)
    cursor = seam->preview_hit_test(control, x, y);       /* a margin marker, or off the box */
  bool inside = x >= 0 && x <= l->client_width && y >= 0 && y <= l->client_height;
  if (!cursor && inside && ((control->flags_a & GF_FA_POINTER_HANDLING) || control->row_resize)) {
    GFObject* o;
    int32_t row;
    GFBand* band;
    int16_t top;
    int hit = gfHitTest(control, x, y, &o, &row, &band, &top);
    GFEvalContext at = gfEvalRow(control, row);
    // The answer -1 arises only on the detail band, so that band exists here. With autosize
    // heights the edge gives no resize pointer.
    if (hit == -1 && !control->detail_band->height_autosize) {
      l->pointer_kind = 10;
      cursor = LoadCursorW(nullptr, IDC_SIZENS);
    } else if (!o) {
      if (band && band->pointer) cursor = gfEvalPointerAttr(&at, band->pointer);
    } else {
      l->object_under_pointer = o;
      if (o->flags & GF_OF_RESIZEABLE) {
        GFRect r;
        int pane = l->split_position && x > l->split_position;
        int32_t offset = o->band == control->detail_band ? row_layout_y(control, row) : 0;
        gfObjectWindowRect(control, o, offset, pane, row, &r);
        int kind = edge_kind(r, x, y);
        if (kind) {
          l->pointer_kind = (int16_t)kind;
          cursor = LoadCursorW(nullptr, edge_cursor(kind));
        }
      }
      // An edge of a resizeable object has set the cursor already, so the move kind and the
      // object's own pointer apply only away from its edges. An object without a pointer takes
      // that of its band.
      if (!cursor) {
        if (o->flags & GF_OF_MOVEABLE) l->pointer_kind = 9;
        if (o->pointer) cursor = gfEvalPointerAttr(&at, o->pointer);
        else if (band && band->pointer) cursor = gfEvalPointerAttr(&at, band->pointer);
      }
    }
  }
  GFWindowState* state = gfWindowState(control);
  if (!cursor && !inside && state && state->split_cursor &&
      ((state->split_position > 0 && x >= state->split_position && x < state->split_position + gfSplitBarWidth()) ||
       gfSplitBoxHit(control, x, y)))
    cursor = state->split_cursor;         /* the split bar or the split box */
  if (!cursor && control->pointer) {
    GFEvalContext cursor_row = gfEvalCursor(control);  /* the control's pointer follows the cursor */
    cursor = gfEvalPointerAttr(&cursor_row, control->pointer);
  }
  if (!cursor && window) cursor = (HCURSOR)GetClassLongPtrW(window, GCL_HCURSOR);
  SetCursor(cursor);
}
