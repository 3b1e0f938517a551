/* test_nested_print.cpp - zoom, print preview and paper of a Gridform with nested reports:
 * what the top is told reaches every child below it, so that a child shows inside its
 * parent as it shows alone at that scale, and the printed pages of a tree are those of a
 * fresh retrieve. */
#include <algorithm>
#include <cstdlib>

#include "nested_tree.h"

namespace {

/* Ann's tasks as a Gridform of their own: the tasks definition with the employee fixed. */
std::u16string tasks_of_ann() {
  std::u16string d = tasks;
  size_t at = d.find(u":e");
  d.replace(at, 2, u"1");
  at = d.find(u"\n arguments=((\"e\", number)))");
  d.replace(at, std::u16string(u"\n arguments=((\"e\", number)))").size(), u")");
  return d;
}

struct NestedPrintTest : NestedTreeTest {
  /* A Gridform of the definition alone in a window of its own host, retrieved from the file,
   * after the Modify text (if any), painted. */
  void open_alone(Tree& t, const std::u16string& definition, const char16_t* modify) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    t.top = gfCompile(definition.c_str(), error, nullptr);
    ASSERT_NE(t.top, nullptr) << narrow(error);
    t.top->units = GF_UNITS_PIXELS;
    t.host = CreateWindowW(u"QxChainHost", u"", WS_VISIBLE, 0, 0, WIDTH, HEIGHT, nullptr, nullptr,
                           nullptr, nullptr);
    gfAttachControl(t.top, nullptr);
    t.window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, WIDTH, HEIGHT,
                              t.host, nullptr, nullptr, t.top);
    ASSERT_NE(t.window, nullptr);
    t.transaction = connect();
    ASSERT_EQ(gfSetTrans(t.window, t.transaction), 0);
    ASSERT_GE(gfRetrieve(t.window, nullptr, 0), 1);
    gfLayoutRows(t.top, nullptr);
    gfComputeVisibleRows(t.top);
    if (modify) {
      ASSERT_EQ(gfModify(t.window, modify), nullptr);
    }
    t.paint();
    vm_trans_commit(t.transaction);
  }
};

/* Zoom and preview reach the third level: Ann's tasks inside the tree show, pixel for
 * pixel, as Ann's tasks shown alone at the same scale. Inside the tree they begin at the
 * reports' x and y (36 + 44, 2 + 1), scaled, below the rows' top of each level above them:
 * one pixel under the header band on the screen (where a grid draws its line), none on a
 * page. */
TEST_F(NestedPrintTest, ZoomAndPreviewShowEveryChildAsItShowsAloneAtThatScale) {
  struct Case {
    const char* name;
    const char16_t* modify;
    int scale;                            /* percent */
    int step;                             /* pixels between a header band and the rows */
  } cases[] = {
      {"zoom 200 on the screen", u"gridform.zoom=200", 200, 1},
      {"the preview at 100", u"gridform.print.preview=yes", 100, 0},
      {"the preview zoomed to 200", u"gridform.print.preview=yes gridform.print.preview.zoom=200", 200, 0},
      {"zoom 200 in the preview", u"gridform.zoom=200 gridform.print.preview=yes", 200, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree tree, alone;
    ASSERT_NO_FATAL_FAILURE(open(tree));
    ASSERT_EQ(gfModify(tree.window, c.modify), nullptr);
    tree.paint();
    ASSERT_NO_FATAL_FAILURE(open_alone(alone, tasks_of_ann(), c.modify));
    GFLayout* l = gfLayoutOf(alone.top);  /* the page's printable corner in the preview */
    ASSERT_EQ(gfLayoutOf(tree.top)->page_origin_x, l->page_origin_x);
    ASSERT_EQ(gfLayoutOf(tree.top)->page_origin_y, l->page_origin_y);
    /* past the dashed edge of the printable box the preview draws there */
    int edge = l->page_origin_x > 0 ? 1 : 0;
    int ox = l->page_origin_x + edge, oy = l->page_origin_y + edge;
    int dx = (36 + 44) * c.scale / 100, dy = 2 * c.step + (2 + 1) * c.scale / 100;
    int width = std::min(150 * c.scale / 100, WIDTH - ox - dx);
    int height = 3 * 18 * c.scale / 100 - 2;   /* two tasks and the total */
    ASSERT_GT(width, 20);
    std::string differs;
    int ink = 0;
    for (int y = oy; y < oy + height && differs.empty(); y++)
      for (int x = ox; x < ox + width; x++) {
        COLORREF own = alone.pixels[(size_t)y * WIDTH + x];
        ink += (own & 0xFFFFFF) != 0xFFFFFF;
        if (tree.pixels[(size_t)(y + dy) * WIDTH + x + dx] != own) {
          differs = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
          break;
        }
      }
    EXPECT_EQ(differs, "") << "the first pixel of the tasks alone that shows otherwise in the tree";
    EXPECT_GT(ink, 0) << "nothing painted where the tasks are";
  }
}

}  // namespace
