/* test_nested_paper.cpp - nested children on paper and in the preview: a child's own retrieve
 * while its top paints and changes rows from the retrieve's events, the widest extent a
 * parent takes from its children, and the header and footer instances of each page. */
#include "nested_tree.h"

namespace {

/* What the top's row event does while a child's retrieve fetches: repaint the whole tree
 * (which binds every child), then try to delete or reset the parent row the child fills. */
struct DuringRetrieve {
  Tree* tree;
  UINT message;                           /* GFM_DELETEROW, GFM_RESET; 0 none */
  int rows = 0;
  LRESULT answer = 0;
};
intptr_t while_fetching(GFControl*, int code, const GFEventArgs*, void* data) {
  if (code != GFN_RETRIEVEROW) return 0;
  auto* d = (DuringRetrieve*)data;
  d->tree->paint();
  if (d->message && d->rows == 0) d->answer = gfSendMessage(d->tree->window, d->message, 0, 1);
  d->rows++;
  return 0;
}

using NestedPaperTest = NestedTreeTest;

/* A child at the second level retrieves again (the file has one more employee now) while the
 * top repaints at each fetched row: the paint leaves the fetching child alone and its own
 * bind stands, and a delete or reset of the parent row it fills is refused until the
 * retrieve ends. The tree then shows what a fresh retrieve shows, on the screen, in the
 * preview and on paper. */
TEST_F(NestedPaperTest, AChildsRetrieveKeepsItsParentRowWhileItsEventsPaintAndChangeRows) {
  struct Case {
    const char* name;
    UINT message;
    LRESULT refused;                      /* the answer of the refused message */
  } cases[] = {
      {"a repaint at each row", 0, 0},
      {"the parent row deleted", GFM_DELETEROW, -1},
      {"the parent rows reset", GFM_RESET, -1},
  };
  for (bool preview : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(preview ? "in the preview" : "on the screen");
      Tree t;
      ASSERT_NO_FATAL_FAILURE(open(t, preview));
      GFControl* staff = child_at(t, 2, 0, -1);
      ASSERT_NE(staff, nullptr);
      execute({u"insert into emp values (4, 'Dee', 10)", u"insert into task values (6, 4, 7)"});
      DuringRetrieve during{&t, c.message};
      gfSetNotifyHook(t.top, while_fetching, &during);
      double dept = 10;
      GFArgValueList args{1, {{GF_ARG_NUMBER, -1, {(void*)&dept}}}};
      EXPECT_EQ(gfRetrieve(t.window_of(staff), &args, 0), 3);
      gfSetNotifyHook(t.top, nullptr, nullptr);
      EXPECT_EQ(during.rows, 3) << "the top saw every fetched row";
      EXPECT_EQ(during.answer, c.refused);
      EXPECT_EQ(staff->nested->bind_count, 0) << "the retrieve leaves no bind behind";
      EXPECT_EQ(gfRowCount(t.top), 2);
      vm_trans_commit(t.transaction);     /* the file is free for the fresh tree */
      /* the file as it is now (the statement changes nothing): the fresh tree sees the same */
      ASSERT_NO_FATAL_FAILURE(expect_as_fresh(t, {u"delete from task where id = 0"}, preview));
    }
}

/* A definition of the fixture with an id column far to the right of its detail band. */
std::u16string with_far_column(const char16_t* definition) {
  std::u16string text = definition;
  text += u"column(band=detail id=1 name=far x=\"900\" y=\"1\" width=\"40\" height=\"16\"" LOOK u")\n";
  return text;
}

/* Whether a printed page shows any ink. */
bool inked(const GrayPage& page) {
  for (unsigned char v : page.pixels)
    if (v < 128) return true;
  return false;
}

/* The top's widest extent counts its children: a child at the second or third level that is
 * wider than its report reaches past the top's own objects, on the screen and on paper, where
 * the rows then print on two sheets across. The far columns print on the sheets across and
 * show when the window is scrolled to them. */
TEST_F(NestedPaperTest, ATopIsAsWideAsItsWidestChildOnTheScreenAndOnPaper) {
  std::u16string wide_staff = with_far_column(employees), wide_work = with_far_column(tasks);
  struct Case {
    const char* name;
    const char16_t* staff;
    const char16_t* work;
    int32_t widest;                       /* pixels: the top's widest right edge */
    size_t sheets_across;
  } cases[] = {
      {"children inside their reports", employees, tasks, 36 + 200, 1},
      {"a wide employee", wide_staff.c_str(), tasks, 36 + 940, 2},
      {"a wide task", employees, wide_work.c_str(), 36 + 44 + 940, 2},
  };
  size_t narrow_pages = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test_definitions::definitions = {{u"employees", c.staff}, {u"tasks", c.work}};
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t));
    EXPECT_EQ(gfUnitsToPixelsX(t.top, gfTargetOf(t.top), t.top->widest_extent), c.widest) << "on the screen";
    Paper paper = print(t, "wide.pdf");
    if (c.sheets_across == 1) narrow_pages = paper.pages.size();
    ASSERT_GT(narrow_pages, 0u);
    EXPECT_EQ(paper.pages.size(), narrow_pages * c.sheets_across) << "the rows' sheets across";
    /* the far columns print on the sheets across (each page's sheets follow each other) */
    for (size_t p = 1; c.sheets_across == 2 && p < paper.pages.size(); p += 2)
      EXPECT_TRUE(inked(paper.pages[p])) << "sheet " << p + 1 << " shows nothing of the far column";
    t.paint();
    EXPECT_EQ(gfUnitsToPixelsX(t.top, gfTargetOf(t.top), t.top->widest_extent), c.widest) << "on the screen after printing";
    if (c.sheets_across == 1) continue;
    /* scrolled to the right end, the window shows the far column (and nothing of the top) */
    SendMessageW(t.window, WM_HSCROLL, SB_RIGHT, 0);
    t.paint();
    int ink = 0;
    for (COLORREF p : t.pixels) ink += GetRValue(p) < 128 && GetGValue(p) < 128 && GetBValue(p) < 128;
    EXPECT_GT(ink, 0) << "the far column shows when scrolled to";
  }
}

/* Forty departments of fixed height under a header and a footer that each show a
 * department's employees: pages enough on paper and in the preview. */
const char16_t* const paged_departments =
    u"release 9;\nheader(height=30)\nfooter(height=30)\ndetail(height=60)\n"
    u"table(column=(type=long name=dept dbname=\"dept\")\n retrieve=\"select dept from dept order by dept\")\n"
    u"column(band=detail id=1 name=dept x=\"2\" y=\"2\" width=\"30\" height=\"18\"" LOOK u")\n"
    u"report(band=header name=h dataobject=\"employees\" x=\"40\" y=\"1\" width=\"150\" height=\"28\" "
    u"nest_arguments=((\"dept\")))\n"
    u"report(band=footer name=f dataobject=\"employees\" x=\"40\" y=\"1\" width=\"150\" height=\"28\" "
    u"nest_arguments=((\"dept\")))\n";

/* On paper and in the preview the header's report has an instance in the first row and in
 * the row that begins each further page, the footer's in the row that ends each page and in
 * the last; the tree then shows, prints and pages as a fresh one after a department goes. */
TEST_F(NestedPaperTest, EachPageHasTheHeaderAndFooterInstancesOfItsOwnRows) {
  std::vector<std::u16string> more;
  for (int d = 30; d < 30 + 38; d++) more.push_back(u"insert into dept values (" + widen(std::to_string(d)) + u")");
  execute(more);
  /* the fixture's open, for forty rows in the preview */
  auto open_paged = [&](Tree& tree) {
    ASSERT_NO_FATAL_FAILURE(open_window(tree, paged_departments));
    int rows = gfRetrieve(tree.window, nullptr, 0);
    ASSERT_GT(rows, 0);
    ASSERT_EQ(rows, gfRowCount(tree.top));
    ASSERT_EQ(gfModify(tree.window, u"gridform.print.preview=yes"), nullptr);
    tree.paint();
    vm_trans_commit(tree.transaction);
  };
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open_paged(t));
  ASSERT_EQ(gfRowCount(t.top), 40);
  GFLayout* l = gfLayoutOf(t.top);
  ASSERT_GT(l->page_count, 1) << "the rows fill more than one page";
  std::vector<int32_t> header{0}, footer;
  for (int32_t i = 1; i < l->page_count; i++) {
    header.push_back(l->pages[i].first_row);
    footer.push_back(l->pages[i].first_row - 1);
  }
  footer.push_back(39);
  auto rows_with = [&](int band) {
    std::vector<int32_t> rows;
    for (int32_t r = 0; r < 40; r++) {
      GFNestedInstance* inst = gfNestedInstanceAt(t.top, 0, r, band);
      if (inst && inst->child) rows.push_back(r);
    }
    return rows;
  };
  EXPECT_EQ(rows_with(GF_NB_HEADER), header);
  EXPECT_EQ(rows_with(GF_NB_FOOTER), footer);
  /* the first department leaves: every page begins a row later */
  ASSERT_EQ(gfSendMessage(t.window, GFM_DELETEROW, 0, 1), 1);
  vm_trans_commit(t.transaction);
  t.paint();
  execute({u"delete from dept where dept = 10"});
  Tree fresh;
  ASSERT_NO_FATAL_FAILURE(open_paged(fresh));
  EXPECT_EQ(first_difference(t, fresh), "") << "the first pixel of the preview that differs";
  Paper on_paper = print(t, "changed.pdf"), fresh_paper = print(fresh, "fresh.pdf");
  EXPECT_EQ(on_paper.pages.size(), fresh_paper.pages.size()) << "the page count on paper";
  EXPECT_EQ(first_difference(on_paper, fresh_paper), "") << "the first printed pixel that differs";
}

}  // namespace
