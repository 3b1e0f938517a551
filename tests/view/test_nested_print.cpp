/* test_nested_print.cpp - zoom, print preview and paper of a Gridform with nested reports:
 * what the top is told reaches every child below it, so that a child shows inside its
 * parent as it shows alone at that scale, and the printed pages of a tree are those of a
 * fresh retrieve. */
#include <algorithm>
#include <cstdlib>

#include "nested_tree.h"
#include "store/store.h"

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
    ASSERT_NO_FATAL_FAILURE(open_window(t, definition.c_str()));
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

/* Enough tasks for the tree to go on over four pages: Ann's run over more than a page. */
std::vector<std::u16string> many_tasks() {
  std::vector<std::u16string> sql;
  for (int k = 0; k < 120; k++) {
    int emp = k < 90 ? 1 : 3;
    sql.push_back(u"insert into task values (" + widen(std::to_string(100 + k)) + u", " +
                  widen(std::to_string(emp)) + u", " + widen(std::to_string(k % 9)) + u")");
  }
  return sql;
}

/* What the screen shows, scrolled, zoomed or previewed, and where the children were last
 * bound, leaves the paper as it is: each case prints a tree after those steps and one
 * freshly retrieved with the same settings, and both give the same pages, pixel for pixel. */
TEST_F(NestedPrintTest, PaperIsThatOfAFreshRetrieveWhateverTheScreenShowed) {
  execute(many_tasks());
  struct Case {
    const char* name;
    const char16_t* modify;               /* given to both trees (NULL none) */
    const char16_t* steps;                /* given to the one printed after steps (NULL none) */
    int scroll_lines;
    bool point;                           /* the children bound to the last rows */
    bool print_first;
  } cases[] = {
      {"printed twice", nullptr, nullptr, 0, false, true},
      {"scrolled down", nullptr, nullptr, 6, false, false},
      {"children bound to the last rows", nullptr, nullptr, 0, true, false},
      {"zoomed and back", nullptr, u"gridform.zoom=200", 0, false, false},
      {"zoom 200 on paper", u"gridform.zoom=200", nullptr, 0, false, false},
      {"from the preview", u"gridform.print.preview=yes", nullptr, 0, false, false},
      {"from the preview zoomed to 200", u"gridform.print.preview=yes",
       u"gridform.print.preview.zoom=200", 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree changed, fresh;
    ASSERT_NO_FATAL_FAILURE(open(changed));
    if (c.modify) {
      ASSERT_EQ(gfModify(changed.window, c.modify), nullptr);
    }
    if (c.steps) {
      ASSERT_EQ(gfModify(changed.window, c.steps), nullptr);
      changed.paint();
      if (std::u16string(c.steps).find(u"gridform.zoom") != std::u16string::npos) {
        ASSERT_EQ(gfModify(changed.window, u"gridform.zoom=100"), nullptr);
      }
    }
    for (int k = 0; k < c.scroll_lines; k++) SendMessageW(changed.window, WM_VSCROLL, SB_LINEDOWN, 0);
    if (c.point) {
      ASSERT_NO_FATAL_FAILURE(point_at(changed, 1, 0));
    }
    changed.paint();
    if (c.print_first) print(changed, "first.pdf");
    Paper got = print(changed, "changed.pdf");
    ASSERT_NO_FATAL_FAILURE(open(fresh));
    if (c.modify) {
      ASSERT_EQ(gfModify(fresh.window, c.modify), nullptr);
    }
    fresh.paint();
    Paper expected = print(fresh, "fresh.pdf");
    EXPECT_EQ(got.pages.size(), expected.pages.size()) << "the page count";
    EXPECT_EQ(first_difference(got, expected), "") << "the first printed pixel that differs";
    EXPECT_GE(expected.pages.size(), 3u) << "the tree runs over three pages at least";
  }
}

/* A print or preview setting changed while the tree shows in the preview lays every level
 * out again for the new page: the tree then shows, totals and prints as one opened with that
 * setting from the start. */
TEST_F(NestedPrintTest, APageSettingChangedInThePreviewReachesEveryLevel) {
  execute(many_tasks());
  struct Case {
    const char* name;
    const char16_t* setting;
  } cases[] = {
      {"a taller top margin", u"gridform.print.margin.top=300"},
      {"a shorter bottom margin", u"gridform.print.margin.bottom=100"},
      {"the preview zoomed", u"gridform.print.preview.zoom=150"},
      {"landscape", u"gridform.print.orientation=2"},
      {"a smaller paper", u"gridform.print.paper.size=11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree changed, fresh;
    ASSERT_NO_FATAL_FAILURE(open(changed, true));
    ASSERT_EQ(gfModify(changed.window, c.setting), nullptr);
    changed.paint();
    ASSERT_NO_FATAL_FAILURE(open(fresh));
    ASSERT_EQ(gfModify(fresh.window, c.setting), nullptr);
    ASSERT_EQ(gfModify(fresh.window, u"gridform.print.preview=yes"), nullptr);
    fresh.paint();
    Shape expected = shape(fresh), got = shape(changed);
    EXPECT_TRUE(got == expected) << show(got) << " against " << show(expected);
    EXPECT_EQ(first_difference(changed, fresh), "") << "the first pixel that differs";
    Paper on_paper = print(changed, "changed.pdf"), fresh_paper = print(fresh, "fresh.pdf");
    EXPECT_EQ(on_paper.pages.size(), fresh_paper.pages.size()) << "the page count on paper";
    EXPECT_EQ(first_difference(on_paper, fresh_paper), "") << "the first printed pixel that differs";
  }
}

/* The rows in which each band's report has an instance after the layout: the header's and
 * a group header's where the band shows (the first row, each group's first), a group
 * trailer's at each group's last row, summary and footer at the last row. Departments 10,
 * 10, 20 and 30 make three groups. */
TEST_F(NestedPrintTest, ABandsReportHasInstancesInTheRowsWhereTheBandShows) {
  execute({u"insert into dept values (10)", u"insert into dept values (30)"});
  const std::u16string report = u" dataobject=\"employees\" x=\"40\" y=\"1\" width=\"150\" height=\"12\" "
                                u"nest_arguments=((\"dept\")))\n";
  std::u16string definition =
      u"release 9;\nheader(height=20)\nsummary(height=15)\nfooter(height=15)\ndetail(height=16)\n"
      u"table(column=(type=long name=dept dbname=\"dept\")\n retrieve=\"select dept from dept order by dept\")\n"
      u"group(level=1 by=(1) header.height=15 trailer.height=15)\n"
      u"column(band=detail id=1 name=dept x=\"2\" y=\"1\" width=\"30\" height=\"14\"" LOOK u")\n"
      u"report(band=header name=h" + report + u"report(band=header.1 name=gh" + report +
      u"report(band=trailer.1 name=gt" + report + u"report(band=summary name=s" + report +
      u"report(band=footer name=f" + report;
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open_alone(t, definition, nullptr));
  ASSERT_EQ(gfRowCount(t.top), 4);
  gfNestedLayoutRows(t.top, nullptr);
  struct Case {
    int band;
    std::vector<int32_t> rows;
  } cases[] = {
      {GF_NB_HEADER, {0}},          {GF_NB_GROUP_HEADER, {0, 2, 3}}, {GF_NB_GROUP_TRAILER, {1, 2, 3}},
      {GF_NB_SUMMARY, {3}},         {GF_NB_FOOTER, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.band);
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < 4; r++) {
      GFNestedInstance* inst = gfNestedInstanceAt(t.top, 0, r, c.band);
      if (inst && inst->child) rows.push_back(r);
    }
    EXPECT_EQ(rows, c.rows);
  }
}

/* A report far wider than the drawing coordinates reach still shows its child from its left
 * edge; one that begins beyond them shows nothing, and nothing overflows. */
TEST_F(NestedPrintTest, AReportBeyondTheDrawingCoordinatesIsCutToThem) {
  struct Case {
    const char* name;
    const char16_t* place;                /* the report's x and width */
    bool shows;
  } cases[] = {
      {"40000 pixels wide", u"x=\"36\" width=\"40000\"", true},
      {"just within", u"x=\"36\" width=\"32731\"", true},
      {"beginning at 40000", u"x=\"40000\" width=\"200\"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::u16string definition = departments;
    size_t at = definition.find(u"x=\"36\" y=\"2\" width=\"200\"");
    ASSERT_NE(at, std::u16string::npos);
    definition.replace(at, std::u16string(u"x=\"36\" y=\"2\" width=\"200\"").size(),
                       std::u16string(c.place) + u" y=\"2\"");
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open_alone(t, definition, nullptr));
    int ink = 0;                          /* the employees' names, where a child shows them */
    for (int y = 0; y < HEIGHT; y++)
      for (int x = 36; x < 36 + 42; x++) ink += (t.pixels[(size_t)y * WIDTH + x] & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_EQ(ink > 0, c.shows);
  }
}

/* The names a grandchild's saved rows go by: the report ids from the grandchild up ("2_1":
 * the second report of the employees, inside the departments' first) and the 1-based parent
 * rows it is bound for ("5_1": the fifth employee of the first department). */
TEST_F(NestedPrintTest, AGrandchildIsNamedByItsReportsAndRowsFromItUp) {
  execute({u"insert into emp values (4, 'Dee', 10)", u"insert into emp values (5, 'Eve', 10)",
           u"insert into emp values (6, 'Fay', 10)"});
  std::u16string two_reports = employees;
  two_reports += u"report(band=detail name=again dataobject=\"tasks\" x=\"200\" y=\"1\" width=\"40\" "
                 u"height=\"18\" nest_arguments=((\"id\")))\n";
  test_definitions::definitions[u"employees"] = two_reports.c_str();
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  GFControl* staff = gfBindNested(t.top, 0, 0, GF_NB_DETAIL);
  ASSERT_NE(staff, nullptr);
  ASSERT_EQ(gfRowCount(staff), 5);
  GFReportObject* second = nullptr;
  for (GFObject* o = staff->detail_band->first; o; o = o->next)
    if (o->type == GF_OBJ_REPORT && ((GFReportObject*)o)->report_id == 2) second = (GFReportObject*)o;
  ASSERT_NE(second, nullptr);
  ASSERT_EQ(gfCreateNestedInstance(staff, second, 4, 1), 1);
  GFControl* again = gfBindNested(staff, 1, 4, GF_NB_DETAIL);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(narrow(gfNestedObjectPath(again).c_str()), "2_1");
  EXPECT_EQ(narrow(gfNestedRowPath(again).c_str()), "5_1");
  EXPECT_EQ(narrow(gfStripUnderscores(gfNestedRowPath(again)).c_str()), "51");
  gfUnbindNested(again);
  gfUnbindNested(staff);
}

}  // namespace
