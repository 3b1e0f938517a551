/* test_invalidate.cpp - what a change repaints of one object, read from the window's log of
 * invalidated rectangles: the rows its band shows it in, its rectangle grown by its border
 * or a line's pen, the whole window for summary objects, nothing while drawing is off; and
 * the computed fields repainted when the selection that ISSELECTED reads changes. */
#include <vector>

#include "expr/expr.h"
#include "view/layout.h"
#include "window_fixture.h"

namespace {

/* Five rows of 20 pixels under a header of 20, in a window of 200 x 150. */
struct Invalidation : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(u"release 9;\ngridform(units=1)\nheader(height=20)\ndetail(height=20)\nsummary(height=20)\n"
            u"footer(height=20)\n"
            u"table(column=(type=long name=id dbname=\"id\"))\n"
            u"compute(band=detail name=plain expression=\"id * 2\" x=\"10\" y=\"2\" width=\"60\" height=\"14\")\n"
            u"compute(band=detail name=boxed expression=\"id\" border=\"2\" x=\"10\" y=\"2\" width=\"60\" "
            u"height=\"14\")\n"
            u"compute(band=detail name=marked expression=\"if(isselected(), 'x', 'y')\" x=\"120\" y=\"2\" "
            u"width=\"30\" height=\"14\")\n"
            u"line(band=detail name=slant x1=\"100\" y1=\"10\" x2=\"60\" y2=\"2\" pen.width=\"3\")\n"
            u"rectangle(band=detail name=frame x=\"150\" y=\"2\" width=\"20\" height=\"10\" pen.width=\"4\")\n"
            u"text(band=header name=head text=\"h\" x=\"10\" y=\"2\" width=\"50\" height=\"14\")\n"
            u"text(band=footer name=foot text=\"f\" x=\"10\" y=\"2\" width=\"50\" height=\"14\")\n"
            u"text(band=summary name=total text=\"t\" x=\"10\" y=\"2\" width=\"50\" height=\"14\")\n");
    insert_rows(5);
    ASSERT_NE(create(), nullptr);
    UpdateWindow(window);
    qx_window_log(window, TRUE);
  }
  void TearDown() override {
    if (window) qx_window_log(window, FALSE);
    WindowTest::TearDown();
  }
  GFObject* named(const char* name) {
    for (GFBand* b : {control->header_band, control->detail_band, control->footer_band, control->summary_band})
      for (GFObject* o = b ? b->first : nullptr; o; o = o->next)
        if (o->name && narrow(o->name) == name) return o;
    return nullptr;
  }
  std::vector<RECT> invalidated() {
    std::vector<RECT> out;
    for (int i = 0; i < qx_window_invalid_count(window); i++) {
      RECT r;
      if (qx_window_invalid(window, i, &r)) out.push_back(r);
    }
    qx_window_log_clear(window);
    return out;
  }
};

TEST_F(Invalidation, EachBandRepaintsItsObjectInItsRows) {
  /* the window top of a detail row: below the header, 20 pixels a row */
  const int detail_top = gfToWindowY(control, control->detail_band, 0, 1);
  auto row_top = [&](int row) { return detail_top + 20 * row; };
  const int foot = control->footer_band->top;
  struct Case {
    const char* object;
    int32_t row;
    std::vector<RECT> expected;
  } cases[] = {
      /* the rectangle and one pixel right and below */
      {"plain", 1, {{10, row_top(1) + 2, 71, row_top(1) + 17}}},
      {"plain", 9, {{10, row_top(4) + 2, 71, row_top(4) + 17}}},   /* past the rows: the last */
      /* a box border adds its pixel on every side */
      {"boxed", 0, {{9, row_top(0) + 1, 72, row_top(0) + 18}}},
      /* a line drawn right to left: its ends' box grown by the pen width and one pixel */
      {"slant", 0, {{56, row_top(0) - 2, 104, row_top(0) + 14}}},
      /* a shape grows by its pen width */
      {"frame", 0, {{146, row_top(0) - 2, 175, row_top(0) + 17}}},
      /* the rows on display, one rectangle each */
      {"plain", -1, {{10, row_top(0) + 2, 71, row_top(0) + 17}, {10, row_top(1) + 2, 71, row_top(1) + 17},
                     {10, row_top(2) + 2, 71, row_top(2) + 17}, {10, row_top(3) + 2, 71, row_top(3) + 17},
                     {10, row_top(4) + 2, 71, row_top(4) + 17}}},
      /* a header object once, in the first row on display; a footer object in the last */
      {"head", 3, {{10, 2, 61, 17}}},
      {"foot", -1, {{10, foot + 2, 61, foot + 17}}},
      /* the summary moves with the rows: the whole window */
      {"total", 2, {{0, 0, 200, 150}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.object) + " row " + std::to_string(c.row));
    GFObject* object = named(c.object);
    ASSERT_NE(object, nullptr);
    invalidated();
    gfInvalidateObjectRow(control, object, c.row, 1);
    std::vector<RECT> got = invalidated();
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_EQ(got[i].left, c.expected[i].left) << i;
      EXPECT_EQ(got[i].top, c.expected[i].top) << i;
      EXPECT_EQ(got[i].right, c.expected[i].right) << i;
      EXPECT_EQ(got[i].bottom, c.expected[i].bottom) << i;
    }
  }
  /* without the border, the rectangle alone; with drawing off, nothing */
  invalidated();
  gfInvalidateObjectRow(control, named("boxed"), 0, 0);
  std::vector<RECT> bare = invalidated();
  ASSERT_EQ(bare.size(), 1u);
  EXPECT_EQ(bare[0].left, 10);
  control->state |= GF_ST_REDRAW_OFF;
  gfInvalidateObjectRow(control, named("plain"), 0, 1);
  EXPECT_TRUE(invalidated().empty());
  control->state &= ~GF_ST_REDRAW_OFF;
}

/* Selecting a row when a field reads ISSELECTED repaints every computed field in the rows
 * on display, not the whole window. */
TEST_F(Invalidation, SelectionRepaintsTheComputedFieldsThatMayReadIt) {
  ASSERT_TRUE(control->table->flags & GF_TF_USES_ISSELECTED);
  invalidated();
  ASSERT_EQ(gfSelectRow(window, 3, 1, 0), 0);
  int marked = 0, whole = 0;
  for (const RECT& r : invalidated()) {
    marked += r.left == 120 && r.right == 151;
    whole += r.left == 0 && r.top == 0 && r.right == 200 && r.bottom == 150;
  }
  EXPECT_EQ(marked, 5);
  EXPECT_EQ(whole, 0);
}

}  // namespace
