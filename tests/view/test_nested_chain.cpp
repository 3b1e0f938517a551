/* test_nested_chain.cpp - three levels of nested reports (departments, their employees,
 * each employee's tasks) from a SQLite file made here: a change made through a child's
 * window reaches every level above it, so that the top's layout, the children's totals and
 * the painted pixels are what a fresh retrieve of the changed data gives. */
#include "nested_tree.h"

namespace {

using NestedChainTest = NestedTreeTest;

/* The tasks of every employee paint inside their department's row, the second
 * department's too: a child nested in a child is cut by what shows of its parent, not by
 * its parent's own (hidden) window. */
TEST_F(NestedChainTest, TheThirdLevelPaintsInEveryRowOfTheTop) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  const int tasks_left = 36 + 44 + 1, tasks_right = tasks_left + 40;   /* the hours column */
  for (int32_t r = 0; r < 2; r++) {
    SCOPED_TRACE(r);
    GFRect row;
    ASSERT_TRUE(gfRowRect(t.top, &row, r));
    int ink = 0;
    for (int y = row.top; y < row.bottom && y < HEIGHT; y++)
      for (int x = tasks_left; x < tasks_right; x++) ink += (t.pixels[(size_t)y * WIDTH + x] & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(ink, 0) << "no hours painted in the department's row";
  }
}

/* A script reads a nested child's items from the rows of the parent row it was last bound
 * for, at any level, as a stand-alone Gridform's; the read binds the chain above it and
 * leaves every bind as it found it. */
TEST_F(NestedChainTest, AScriptReadsANestedChildsRowsOfItsParentRow) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  struct Case {
    int32_t dept_row, emp_row;            /* emp_row -1: the employees are read */
    const char16_t* column;
    int32_t row;                          /* 1-based */
    const char* expected;
  } cases[] = {
      {1, 0, u"hours", 1, "6"}, {1, 0, u"hours", 2, "1"}, {0, 1, u"hours", 1, "4"},
      {0, 0, u"hours", 2, "3"}, {1, -1, u"name", 1, "Cid"}, {0, -1, u"name", 2, "Bob"},
      {0, 1, u"hours", 2, "error 20560"},  /* Bob has one task */
  };
  GFControl* staff = t.child(t.top);
  ASSERT_EQ(gfBindNested(t.top, 0, 0, GF_NB_DETAIL), staff);
  GFControl* work = t.child(staff);
  gfUnbindNested(staff);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dept_row) + "/" + std::to_string(c.emp_row) + "/" + std::to_string(c.row));
    point_at(t, c.dept_row, c.emp_row);
    std::string read;
    int error = script_step(c.emp_row < 0 ? staff : work, c.column, c.row, false, nullptr, 0, &read);
    EXPECT_EQ(error ? "error " + std::to_string(error) : read, c.expected);
    EXPECT_EQ(staff->nested->bind_count, 0);
    EXPECT_EQ(work->nested->bind_count, 0);
  }
}

/* Each case changes one item through a child's window and the same item in the file; the
 * tree that was changed must then lay out, total and paint as a tree retrieved afresh. */
TEST_F(NestedChainTest, AnItemSetOnAChildShowsAsAFreshRetrieveOfTheSameData) {
  enum Route { C_INTERFACE, SCRIPT };
  struct Case {
    const char* name;
    Route route;                          /* the child's window, or its script object */
    int level;                            /* 2 employees, 3 tasks */
    int32_t dept_row, emp_row, row;       /* rows 0-based; row: the child's row changed */
    const char16_t* column;
    double number;                        /* a task's hours (NaN: null) */
    const char16_t* text;                 /* an employee's name */
    const char16_t* sql;
  } cases[] = {
      {"a name at the second level", C_INTERFACE, 2, 0, -1, 1, u"name", 0, u"Bo",
       u"update emp set name = 'Bo' where id = 2"},
      {"hours that grow a task's row", C_INTERFACE, 3, 0, 0, 1, u"hours", 8, nullptr,
       u"update task set hours = 8 where id = 2"},
      {"hours in the second department", C_INTERFACE, 3, 1, 0, 0, u"hours", 9, nullptr,
       u"update task set hours = 9 where id = 4"},
      {"hours that shrink it again", C_INTERFACE, 3, 1, 0, 0, u"hours", 5, nullptr,
       u"update task set hours = 5 where id = 4"},
      {"hours made null", C_INTERFACE, 3, 0, 1, 0, u"hours", NAN, nullptr,
       u"update task set hours = null where id = 3"},
      {"a name by script", SCRIPT, 2, 1, -1, 0, u"name", 0, u"Cy", u"update emp set name = 'Cy' where id = 3"},
      {"hours by script", SCRIPT, 3, 0, 1, 0, u"hours", 7, nullptr, u"update task set hours = 7 where id = 3"},
  };
  for (bool preview : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(preview ? "in the preview" : "on the screen");
    Tree changed;
    ASSERT_NO_FATAL_FAILURE(open(changed, preview));
    Shape before = shape(changed);
    std::vector<COLORREF> painted_before = changed.pixels;
    point_at(changed, c.dept_row, c.emp_row);
    GFControl* staff = changed.child(changed.top);
    GFControl* child = c.level == 2 ? staff : nullptr;
    if (c.level == 3) {
      ASSERT_EQ(gfBindNested(changed.top, 0, c.dept_row, GF_NB_DETAIL), staff);
      child = changed.child(staff);
      gfUnbindNested(staff);
    }
    ASSERT_NE(child, nullptr);
    if (c.route == SCRIPT) {
      ASSERT_EQ(script_step(child, c.column, c.row + 1, true, c.text, c.number), 0);
    } else {
      HWND window = changed.window_of(child);
      int16_t column = (int16_t)gfGetColumnNumber(window, c.column);
      ASSERT_GT(column, 0);
      int set = c.text ? gfSetItemString(window, c.row + 1, column, c.text)
                       : gfSetItemDouble(window, c.row + 1, column, isnan(c.number) ? nullptr : &c.number);
      ASSERT_EQ(set, 0);
    }
    EXPECT_EQ(child->nested->bind_count, 0) << "the entry leaves no bind behind";
    EXPECT_EQ(staff->nested->bind_count, 0);
    changed.paint();

    execute({c.sql});
    Tree fresh;
    ASSERT_NO_FATAL_FAILURE(open(fresh, preview));
    Shape expected = shape(fresh);
    ASSERT_TRUE(expected != before || fresh.pixels != painted_before) << "the case changes nothing that shows";
    Shape got = shape(changed);
    EXPECT_TRUE(got == expected) << show(got) << " against " << show(expected);
    EXPECT_EQ(first_difference(changed, fresh), "") << "the first pixel that differs";
    EXPECT_EQ(qx_message_box_count(), 0);
    fill();
  }
}

/* What the top's scroll event does: with destroy set, it destroys the top's window. */
struct ScrollWatch {
  HWND window;
  bool destroy;
  int events = 0;
};
intptr_t on_scroll(GFControl*, int code, const GFEventArgs*, void* data) {
  ScrollWatch* watch = (ScrollWatch*)data;
  if (code != GFN_SCROLLVERTICAL) return 0;
  watch->events++;
  if (watch->destroy) DestroyWindow(watch->window);
  return 0;
}

/* After a change on a child the top shows its first row again; when the scroll's event
 * destroys the top (and with it every child), the change answers -5 and nothing of the
 * freed controls is read or written afterwards (the sanitizer build sees any such touch). */
TEST_F(NestedChainTest, AChangeScrollsTheTopToItsFirstRowAndFailsWhenItDiesThere) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "alive");
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t));
    SetWindowPos(t.window, nullptr, 0, 0, WIDTH, 90, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(t.window, WM_VSCROLL, SB_BOTTOM, 0);
    ASSERT_GT(t.top->table->first_row_on_display, 0) << "the second department is shown";
    ScrollWatch watch{t.window, destroy};
    gfSetNotifyHook(t.top, on_scroll, &watch);
    gfSetEventFlags(t.top, 0, 0x800000u);
    point_at(t, 1, 0);
    ASSERT_EQ(gfBindNested(t.top, 0, 1, GF_NB_DETAIL), t.child(t.top));
    GFControl* staff = t.child(t.top);
    GFControl* work = t.child(staff);
    gfUnbindNested(staff);
    HWND window = t.window_of(work);
    double hours = 9;
    EXPECT_EQ(gfSetItemDouble(window, 1, (int16_t)gfGetColumnNumber(window, u"hours"), &hours),
              destroy ? GF_BAD_ARGUMENT : 0);
    EXPECT_EQ(watch.events, 1);
    if (destroy) {
      EXPECT_FALSE(IsWindow(t.window));
      EXPECT_FALSE(gfControlAlive(work));
      EXPECT_FALSE(gfControlAlive(staff));
      t.window = nullptr;
      continue;
    }
    EXPECT_EQ(t.top->table->first_row_on_display, 0);
    EXPECT_EQ(work->nested->bind_count, 0);
    EXPECT_EQ(staff->nested->bind_count, 0);
  }
}

}  // namespace
