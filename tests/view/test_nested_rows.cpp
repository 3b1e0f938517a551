/* test_nested_rows.cpp - row operations on a nested child of the three-level fixture
 * (InsertRow, DeleteRow, RowsMove inside a buffer and between buffers, Filter, Sort): each
 * works on the rows of the parent row the child was last bound for, and the tree changed
 * shows what a fresh retrieve of the same changed data shows. */
#include <memory>

#include "nested_tree.h"

namespace {

using NestedRowsTest = NestedTreeTest;

enum Operation { INSERT, DELETE, MOVE, FILTER, SORT };

/* One operation sent to a child's window, as a script's row methods send it: InsertRow
 * before row a, DeleteRow a, RowsMove a .. a into buffer b before row c, SetFilter or
 * SetSort text then Filter() or Sort(). The answer of the operation. */
struct Step {
  Operation operation;
  int32_t a, b, c;
  const char16_t* text;
};

intptr_t run_step(HWND window, const Step& s) {
  switch (s.operation) {
    case INSERT: return SendMessageW(window, GFM_INSERTROW, 0, s.a);
    case DELETE: return SendMessageW(window, GFM_DELETEROW, 0, s.a);
    case MOVE: return gfRowsMove(window, s.a, s.a, GF_PRIMARY, window, s.c, s.b, 1);
    case FILTER:
      if (SendMessageW(window, GFM_SETFILTER, 0, (LPARAM)s.text) != 0) return -100;
      return SendMessageW(window, GFM_FILTER, 0, 0);
    case SORT:
      if (SendMessageW(window, GFM_SETSORT, 0, (LPARAM)s.text) != 1) return -100;
      return SendMessageW(window, GFM_SORT, 0, 0);
  }
  return -100;
}

/* Swapping two employees' places in the file (they are ordered by id): their ids and their
 * tasks' references. */
#define SWAP_ANN_AND_BOB u"update emp set id = 3 - id where id in (1, 2)", \
                         u"update task set emp = 3 - emp where emp in (1, 2)"

TEST_F(NestedRowsTest, ARowOperationOnAChildShowsAsAFreshRetrieveOfTheSameData) {
  struct Case {
    const char* name;
    int level;                            /* 2 employees, 3 tasks */
    int32_t dept_row, emp_row;            /* 0-based rows the child is bound for */
    Step step;
    intptr_t answer;
    std::vector<std::u16string> sql;      /* the same change made to the file */
  } cases[] = {
      {"a task inserted first", 3, 0, 0, {INSERT, 1, 0, 0, nullptr}, 1,
       {u"insert into task values (null, 1, null)"}},
      {"a task appended in the second department", 3, 1, 0, {INSERT, 0, 0, 0, nullptr}, 3,
       {u"insert into task values (9, 3, null)"}},
      {"an employee inserted first", 2, 0, -1, {INSERT, 1, 0, 0, nullptr}, 1,
       {u"insert into emp values (null, null, 10)"}},
      {"the long task deleted", 3, 1, 0, {DELETE, 1, 0, 0, nullptr}, 1,
       {u"delete from task where id = 4"}},
      {"an employee deleted with her tasks", 2, 0, -1, {DELETE, 1, 0, 0, nullptr}, 1,
       {u"delete from emp where id = 1"}},
      {"a task moved before the one above it", 3, 0, 0, {MOVE, 2, GF_PRIMARY, 1, nullptr}, 0,
       {u"update task set id = 3 - id where id in (1, 2)"}},
      {"an employee moved before the one above him", 2, 0, -1, {MOVE, 2, GF_PRIMARY, 1, nullptr}, 0,
       {SWAP_ANN_AND_BOB}},
      {"the long task moved to the filter buffer", 3, 1, 0, {MOVE, 1, GF_FILTER, 1, nullptr}, 0,
       {u"delete from task where id = 4"}},
      {"an employee moved to the delete buffer", 2, 0, -1, {MOVE, 2, GF_DELETE, 1, nullptr}, 0,
       {u"delete from emp where id = 2"}},
      {"the long task filtered out", 3, 1, 0, {FILTER, 0, 0, 0, u"hours < 5"}, 1,
       {u"delete from task where id = 4"}},
      {"an employee filtered out", 2, 0, -1, {FILTER, 0, 0, 0, u"name <> 'Ann'"}, 1,
       {u"delete from emp where id = 1"}},
      {"tasks sorted by hours descending", 3, 0, 0, {SORT, 0, 0, 0, u"hours D"}, 1,
       {u"update task set id = 3 - id where id in (1, 2)"}},
      {"employees sorted by name descending", 2, 0, -1, {SORT, 0, 0, 0, u"name D"}, 1,
       {SWAP_ANN_AND_BOB}},
  };
  for (bool preview : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(preview ? "in the preview" : "on the screen");
    Tree changed;
    ASSERT_NO_FATAL_FAILURE(open(changed, preview));
    Shape before = shape(changed);
    std::vector<COLORREF> painted_before = changed.pixels;
    GFControl* child = child_at(changed, c.level, c.dept_row, c.emp_row);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(run_step(changed.window_of(child), c.step), c.answer);
    vm_trans_commit(changed.transaction);   /* a new row's child retrieved through it */
    GFControl* staff = changed.child(changed.top);
    EXPECT_EQ(child->nested->bind_count, 0) << "the operation leaves no bind behind";
    EXPECT_EQ(staff->nested->bind_count, 0);
    changed.paint();
    EXPECT_TRUE(shape(changed) != before || changed.pixels != painted_before)
        << "the parent shows nothing of the change";
    expect_as_fresh(changed, c.sql, preview);
    EXPECT_EQ(qx_message_box_count(), 0);
  }
}

/* Every data row a nested child is given counts among the top's rows of nested instances:
 * the rows its children retrieved, and each row inserted into a child at any level. */
TEST_F(NestedRowsTest, RowsInsertedIntoAChildCountInTheTopsNestedRows) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  EXPECT_EQ(SendMessageW(t.window, GFM_NESTEDROWCOUNT, 0, 0), 3 + 5) << "three employees, five tasks";
  struct Case {
    int level;
    int32_t dept_row, emp_row;
    intptr_t count;
  } cases[] = {{3, 1, 0, 9}, {2, 0, -1, 10}, {3, 0, 1, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    GFControl* child = child_at(t, c.level, c.dept_row, c.emp_row);
    ASSERT_NE(child, nullptr);
    EXPECT_GT(SendMessageW(t.window_of(child), GFM_INSERTROW, 0, 0), 0);
    EXPECT_EQ(SendMessageW(t.window, GFM_NESTEDROWCOUNT, 0, 0), c.count);
  }
  vm_trans_commit(t.transaction);
}

/* What the top's scroll event does: destroys the top's window. */
intptr_t destroy_on_scroll(GFControl*, int code, const GFEventArgs*, void* data) {
  if (code == GFN_SCROLLVERTICAL) DestroyWindow(*(HWND*)data);
  return 0;
}

/* The top dies while it is laid out again after an operation on a child (its scroll event
 * destroys it, and every child with it): the operation answers its failure and nothing of
 * the freed controls is touched afterwards (the sanitizer build sees any such touch). */
TEST_F(NestedRowsTest, AnOperationWhoseTopDiesMeanwhileAnswersItsFailure) {
  struct Case {
    const char* name;
    Step step;
    intptr_t failure;
  } cases[] = {
      {"InsertRow", {INSERT, 1, 0, 0, nullptr}, -1},
      {"DeleteRow", {DELETE, 1, 0, 0, nullptr}, -1},
      {"RowsMove", {MOVE, 2, GF_PRIMARY, 1, nullptr}, -5},
      {"Filter", {FILTER, 0, 0, 0, u"hours < 3"}, -1},
      {"Sort", {SORT, 0, 0, 0, u"hours D"}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t));
    GFControl* work = child_at(t, 3, 0, 0);
    ASSERT_NE(work, nullptr);
    HWND child = t.window_of(work);
    SetWindowPos(t.window, nullptr, 0, 0, WIDTH, 90, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(t.window, WM_VSCROLL, SB_BOTTOM, 0);   /* the layout scrolls back to the top */
    ASSERT_GT(t.top->table->first_row_on_display, 0);
    gfSetNotifyHook(t.top, destroy_on_scroll, &t.window);
    gfSetEventFlags(t.top, 0, 0x800000u);
    EXPECT_EQ(run_step(child, c.step), c.failure);
    EXPECT_FALSE(IsWindow(t.window));
    EXPECT_FALSE(gfControlAlive(work));
    t.window = nullptr;
  }
}

/* A stand-alone Gridform of Ann's tasks (the tasks definition without its argument) in the
 * tree's host window, retrieved through the tree's transaction. */
struct AnnsTasks {
  HWND window = nullptr;
  AnnsTasks(Tree& t) {
    std::u16string text = tasks;
    auto replace = [&](const std::u16string& from, const std::u16string& to) {
      size_t at = text.find(from);
      if (at != std::u16string::npos) text.replace(at, from.size(), to);
    };
    replace(u"emp = :e", u"emp = 1");
    replace(u"\n arguments=((\"e\", number))", u"");
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompile(text.c_str(), error, nullptr);
    if (!control) return;
    control->units = GF_UNITS_PIXELS;
    gfAttachControl(control, nullptr);
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD, 0, 0, WIDTH, HEIGHT, t.host, nullptr,
                            nullptr, control);
    if (window && (gfSetTrans(window, t.transaction) != 0 || gfRetrieve(window, nullptr, 0) != 2)) {
      DestroyWindow(window);
      window = nullptr;
    }
    vm_trans_commit(t.transaction);
  }
  ~AnnsTasks() {
    if (window && IsWindow(window)) DestroyWindow(window);
  }
};

/* Ann's tasks in the tree show the rows of a Gridform they share: each operation on the
 * shared rows, sent to the primary or to the nested child, shows in the tree as a fresh
 * retrieve of the same change to Ann's tasks, totals included. */
TEST_F(NestedRowsTest, ANestedChildAsSharerKeepsItsRowsAndTotalsRight) {
  struct Case {
    const char* name;
    Step step;
    intptr_t answer;
    std::vector<std::u16string> sql;
  } cases[] = {
      {"a task inserted first", {INSERT, 1, 0, 0, nullptr}, 1, {u"insert into task values (null, 1, null)"}},
      {"a task appended", {INSERT, 0, 0, 0, nullptr}, 3, {u"insert into task values (9, 1, 8)"}},
      {"the first task deleted", {DELETE, 1, 0, 0, nullptr}, 1, {u"delete from task where id = 1"}},
      {"the tasks swapped by a move", {MOVE, 2, GF_PRIMARY, 1, nullptr}, 0,
       {u"update task set id = 3 - id where id in (1, 2)"}},
      {"a task moved to the filter buffer", {MOVE, 1, GF_FILTER, 1, nullptr}, 0, {u"delete from task where id = 1"}},
      {"a task filtered out", {FILTER, 0, 0, 0, u"hours > 2"}, 1, {u"delete from task where id = 1"}},
      {"the tasks sorted", {SORT, 0, 0, 0, u"hours D"}, 1, {u"update task set id = 3 - id where id in (1, 2)"}},
  };
  for (bool through_child : {false, true})
  for (bool preview : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(preview ? "in the preview" : "on the screen");
    SCOPED_TRACE(through_child ? "sent to the nested child" : "sent to the primary");
    Tree changed;
    ASSERT_NO_FATAL_FAILURE(open(changed, preview));
    AnnsTasks primary(changed);
    ASSERT_NE(primary.window, nullptr);
    GFControl* work = child_at(changed, 3, 0, 0);
    ASSERT_NE(work, nullptr);
    HWND child = changed.window_of(work);
    ASSERT_EQ(gfShareData(primary.window, child), 0);
    if (c.step.operation == INSERT && c.step.a == 0) {   /* the appended task has hours */
      ASSERT_EQ(run_step(through_child ? child : primary.window, c.step), c.answer);
      double hours = 8;
      ASSERT_EQ(gfSetItemDouble(primary.window, 3, 2, &hours), 0);
    } else {
      EXPECT_EQ(run_step(through_child ? child : primary.window, c.step), c.answer);
    }
    vm_trans_commit(changed.transaction);
    EXPECT_EQ(work->nested->bind_count, 0);
    expect_as_fresh(changed, c.sql, preview);
    EXPECT_EQ(qx_message_box_count(), 0);
  }
}

/* Joining takes nothing from what the tree shows while the shared rows are the ones the
 * child had; either side may be destroyed first, and the other is left with nothing that
 * points into it. */
TEST_F(NestedRowsTest, ANestedSharerJoinsAndLeavesCleanly) {
  for (bool primary_first : {true, false}) {
    SCOPED_TRACE(primary_first ? "the primary destroyed first" : "the tree destroyed first");
    Tree changed;
    ASSERT_NO_FATAL_FAILURE(open(changed));
    auto primary = std::make_unique<AnnsTasks>(changed);
    ASSERT_NE(primary->window, nullptr);
    GFControl* work = child_at(changed, 3, 0, 0);
    ASSERT_EQ(gfShareData(primary->window, changed.window_of(work)), 0);
    expect_as_fresh(changed, {});
    if (primary_first) {
      primary.reset();
      changed.paint();
      ASSERT_NO_FATAL_FAILURE(expect_as_fresh(changed, {u"delete from task where emp = 1"}));
    } else {
      DestroyWindow(changed.window);
      changed.window = nullptr;
      double hours = 4;
      EXPECT_EQ(gfSetItemDouble(primary->window, 1, 2, &hours), 0) << "the primary goes on alone";
    }
  }
}

/* A nested child that shares another Gridform's rows joins a second one: it leaves the first
 * sharing (through the row it shares, or through another row it was bound for since) and
 * the top is laid out again, when the top's scroll event destroys the top and the child with
 * it. The join answers its failure; the second Gridform is given no sharer and goes on
 * alone, and nothing of the freed controls is touched (the sanitizer build sees any touch). */
TEST_F(NestedRowsTest, AJoinWhoseTopDiesWhileTheChildLeavesItsSharingAnswersFailure) {
  for (int32_t emp_row : {0, 1}) {
    SCOPED_TRACE(emp_row == 0 ? "bound for the row it shares through" : "bound for another row");
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t));
    AnnsTasks first(t), second(t);
    ASSERT_NE(first.window, nullptr);
    ASSERT_NE(second.window, nullptr);
    GFControl* work = child_at(t, 3, 0, 0);
    ASSERT_NE(work, nullptr);
    HWND child = t.window_of(work);
    ASSERT_EQ(gfShareData(first.window, child), 0);
    ASSERT_EQ(child_at(t, 3, 0, emp_row), work);
    SetWindowPos(t.window, nullptr, 0, 0, WIDTH, 90, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(t.window, WM_VSCROLL, SB_BOTTOM, 0);   /* the layout scrolls back to the top */
    ASSERT_GT(t.top->table->first_row_on_display, 0);
    gfSetNotifyHook(t.top, destroy_on_scroll, &t.window);
    gfSetEventFlags(t.top, 0, 0x800000u);
    EXPECT_EQ(gfShareData(second.window, child), GF_BAD_ARGUMENT);
    EXPECT_FALSE(IsWindow(t.window));
    EXPECT_FALSE(gfControlAlive(work));
    t.window = nullptr;
    for (HWND primary : {first.window, second.window}) {
      GFControl* control = gfWindowControl(primary);
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(control->table->sharers, nullptr) << "a sharer left behind";
      double hours = 4;
      EXPECT_EQ(gfSetItemDouble(primary, 1, 2, &hours), 0) << "the primary goes on alone";
    }
  }
}

}  // namespace
