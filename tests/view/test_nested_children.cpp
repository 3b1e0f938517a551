/* test_nested_children.cpp - the children a Gridform reaches through its window: the lookup
 * by name (GFM_GETCHILD) of each kind of child, and the row messages, Modify texts and
 * script reads sent to a nested child, which work on the rows of its parent row and leave
 * the top laid out and painted as a fresh retrieve of the same data. */
#include "nested_tree.h"
#include "view/services.h"

namespace {

using NestedChildrenTest = NestedTreeTest;

/* A composite holding the employees as a report, a plain column, a drop-down Gridform
 * column listing the departments, and a text. */
const char16_t* const folder =
    u"release 9;\n"
    u"gridform(processing=5)\n"
    u"detail(height=200)\n"
    u"table(column=(type=long name=k dbname=\"k\") retrieve=\"select dept from dept where dept = 10\")\n"
    u"column(band=detail id=1 name=k x=\"2\" y=\"2\" width=\"30\" height=\"18\")\n"
    u"column(band=detail id=1 name=pick x=\"40\" y=\"2\" width=\"60\" height=\"18\" "
    u"ddgf.name=depts ddgf.displaycolumn=dept ddgf.datacolumn=dept)\n"
    u"text(band=detail name=label text=\"x\" x=\"110\" y=\"2\" width=\"30\" height=\"18\")\n"
    u"report(band=detail name=staff dataobject=\"employees\" x=\"2\" y=\"30\" width=\"200\" "
    u"height=\"100\" nest_arguments=((\"k\")))\n";

const char16_t* const depts =
    u"release 9;\n"
    u"detail(height=18)\n"
    u"table(column=(type=long name=dept dbname=\"dept\") retrieve=\"select dept from dept\")\n"
    u"column(band=detail id=1 name=dept x=\"1\" y=\"1\" width=\"30\" height=\"16\")\n";

/* GFM_GETCHILD answers the window of a report object's nested instance (in a composite) and
 * of a column's drop-down Gridform, by name in any case; anything else answers none. A
 * composite without rows gets its one row and an instance that retrieved nothing. */
TEST_F(NestedChildrenTest, GetChildAnswersEachKindOfChild) {
  test_definitions::definitions[u"depts"] = depts;
  enum Kind { NONE, NESTED, DROPDOWN };
  struct Case {
    const char* name;
    const char16_t* definition;
    bool rows;                            /* the composite has a row before the lookup */
    const char16_t* object;
    Kind kind;
  } cases[] = {
      {"a report of a composite", folder, true, u"staff", NESTED},
      {"a report by its name in capitals", folder, true, u"STAFF", NESTED},
      {"a report of a composite without rows", folder, false, u"staff", NESTED},
      {"a drop-down Gridform column", folder, true, u"pick", DROPDOWN},
      {"a plain column", folder, true, u"k", NONE},
      {"a text", folder, true, u"label", NONE},
      {"no such object", folder, true, u"nothing", NONE},
      {"a report of a Gridform that is no composite", departments, true, u"staff", NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open_window(t, c.definition));
    if (c.rows) {                         /* retrieved and laid out: the instances hold rows */
      ASSERT_EQ(gfRetrieve(t.window, nullptr, 0), c.definition == folder ? 1 : 2);
      gfLayoutRows(t.top, nullptr);
      gfNestedLayoutRows(t.top, nullptr);
    }
    auto found = (HWND)gfSendMessage(t.window, GFM_GETCHILD, 0, (LPARAM)c.object);
    if (c.kind == NONE) {
      EXPECT_EQ(found, nullptr);
      vm_trans_commit(t.transaction);
      continue;
    }
    ASSERT_NE(found, nullptr);
    GFControl* child = gfWindowControl(found);
    ASSERT_NE(child, nullptr);
    if (c.kind == DROPDOWN) {
      EXPECT_EQ(gfSendMessage(found, GFM_ISDROPDOWNCHILD, 0, 0), 1);
      EXPECT_EQ(gfSendMessage(found, GFM_ROWCOUNT, 0, 0), 2) << "the departments it lists";
    } else {
      EXPECT_EQ(child, t.child(t.top));
      EXPECT_TRUE(child->flags_b & GF_FB_NESTED_CHILD);
      EXPECT_EQ(child->nested->bind_count, 0) << "the lookup leaves no bind behind";
      EXPECT_EQ(gfRowCount(t.top), 1);
      /* the child's rows are those of the composite's row: none retrieved without a row */
      EXPECT_EQ(gfSendMessage(found, GFM_ROWCOUNT, 0, 0), c.rows ? 2 : 0);
      EXPECT_EQ(gfSendMessage(t.window, GFM_GETCHILD, 0, (LPARAM)c.object), (LRESULT)found)
          << "a second lookup finds the same child";
    }
    vm_trans_commit(t.transaction);
  }
}

/* A report in the header band shows the first row's employees, one in the footer or the
 * summary the last row's: GFM_GETCHILD answers the child of the instance the window shows,
 * bound to those rows. */
TEST_F(NestedChildrenTest, GetChildOfAReportOutsideTheDetailIsTheInstanceShown) {
  struct Case {
    const char* band;
    int code;
    bool last;                            /* the instance hangs on the last row */
    LRESULT rows;                         /* of department 10 (first) or 20 (last) */
  } cases[] = {{"header", GF_NB_HEADER, false, 2}, {"footer", GF_NB_FOOTER, true, 1},
               {"summary", GF_NB_SUMMARY, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.band);
    std::u16string definition =
        u"release 9;\ngridform(processing=5)\nheader(height=110)\ndetail(height=24)\n"
        u"footer(height=110)\nsummary(height=110)\n"
        u"table(column=(type=long name=k dbname=\"k\") retrieve=\"select dept from dept order by dept\")\n"
        u"column(band=detail id=1 name=k x=\"2\" y=\"2\" width=\"30\" height=\"18\")\n"
        u"report(band=" + widen(c.band) + u" name=staff dataobject=\"employees\" x=\"2\" y=\"2\" "
        u"width=\"200\" height=\"100\" nest_arguments=((\"k\")))\n";
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open_window(t, definition.c_str()));
    ASSERT_EQ(gfRetrieve(t.window, nullptr, 0), 2);
    gfLayoutRows(t.top, nullptr);
    gfNestedLayoutRows(t.top, nullptr);
    GFNestedInstance* shown = gfNestedInstanceAt(t.top, 0, c.last ? 1 : 0, c.code);
    ASSERT_TRUE(shown && shown->child);
    auto found = (HWND)gfSendMessage(t.window, GFM_GETCHILD, 0, (LPARAM)u"staff");
    EXPECT_EQ(found, t.window_of(shown->child));
    EXPECT_EQ(gfSendMessage(found, GFM_ROWCOUNT, 0, 0), c.rows);
    EXPECT_EQ(gfNestedInstanceAt(t.top, 0, c.last ? 0 : 1, c.code), nullptr) << "no instance where the band is not";
    vm_trans_commit(t.transaction);
  }
}

/* A count asked of a nested child's window is the count of the parent row it was last bound
 * for; printing a nested child by itself is refused. */
TEST_F(NestedChildrenTest, MessagesToANestedChildCountTheRowsOfItsParentRow) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  GFControl* staff = t.child(t.top);
  ASSERT_EQ(gfBindNested(t.top, 0, 0, GF_NB_DETAIL), staff);
  GFControl* work = t.child(staff);
  gfUnbindNested(staff);
  struct Case {
    int32_t dept_row, emp_row;            /* emp_row -1: the employees are asked */
    LRESULT rows;
  } cases[] = {{0, -1, 2}, {1, -1, 1}, {0, 0, 2}, {0, 1, 1}, {1, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dept_row) + "/" + std::to_string(c.emp_row));
    point_at(t, c.dept_row, c.emp_row);
    GFControl* child = c.emp_row < 0 ? staff : work;
    EXPECT_EQ(gfSendMessage(t.window_of(child), GFM_ROWCOUNT, 0, 0), c.rows);
    EXPECT_EQ(staff->nested->bind_count, 0);
    EXPECT_EQ(work->nested->bind_count, 0);
  }
  EXPECT_EQ(gfSendMessage(t.window_of(work), GFM_PRINT, 0, 0), -1);
  EXPECT_EQ(gfSendMessage(t.window_of(work), GFM_PRINTDIALOG, 0, 0), -1);
}

/* Each case sends row messages to a child's window (after pointing it at a parent row) and
 * changes the file the same way: the top then lays out, totals and paints as a tree
 * retrieved afresh, on the screen and in the preview, and no bind is left behind. */
TEST_F(NestedChildrenTest, RowMessagesOnANestedChildShowAsAFreshRetrieve) {
  struct Step {
    UINT msg;
    WPARAM wp;
    const char16_t* text;                 /* lParam when given, else number */
    LPARAM number;
    LRESULT answer;
  };
  struct Case {
    const char* name;
    int level;                            /* 2 employees, 3 tasks */
    int32_t dept_row, emp_row;
    std::vector<Step> steps;
    double hours;                         /* set on the inserted row when not NaN */
    std::vector<std::u16string> sql;
  } cases[] = {
      {"a task deleted", 3, 0, 0, {{GFM_DELETEROW, 0, nullptr, 1, 1}}, NAN,
       {u"delete from task where id = 1"}},
      {"an employee deleted", 2, 0, -1, {{GFM_DELETEROW, 0, nullptr, 2, 1}}, NAN,
       {u"delete from emp where id = 2"}},
      {"the tasks of the second department filtered", 3, 1, 0,
       {{GFM_SETFILTER, 0, u"hours > 2", 0, 0}, {GFM_FILTER, 0, nullptr, 0, 1}}, NAN,
       {u"delete from task where id = 5"}},
      {"the tasks sorted by hours", 3, 1, 0,
       {{GFM_SETSORT, 0, u"hours A", 0, 1}, {GFM_SORT, 0, nullptr, 0, 1}}, NAN,
       {u"update task set id = 9 where id = 4", u"update task set id = 4 where id = 5",
        u"update task set id = 5 where id = 9"}},
      {"a task inserted and given hours", 3, 0, 1, {{GFM_INSERTROW, 0, nullptr, 0, 2}}, 7,
       {u"insert into task values (6, 2, 7)"}},
      {"the tasks reset", 3, 0, 0, {{GFM_RESET, 0, nullptr, 0, 1}}, NAN,
       {u"delete from task where emp = 1"}},
  };
  for (bool preview : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(preview ? "in the preview" : "on the screen");
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t, preview));
    point_at(t, c.dept_row, c.emp_row);
    GFControl* staff = t.child(t.top);
    GFControl* child = staff;
    if (c.level == 3) {
      ASSERT_EQ(gfBindNested(t.top, 0, c.dept_row, GF_NB_DETAIL), staff);
      child = t.child(staff);
      gfUnbindNested(staff);
    }
    ASSERT_NE(child, nullptr);
    HWND window = t.window_of(child);
    for (const Step& s : c.steps)
      EXPECT_EQ(gfSendMessage(window, s.msg, s.wp, s.text ? (LPARAM)s.text : s.number), s.answer);
    if (!isnan(c.hours)) {
      double hours = c.hours;
      int16_t column = (int16_t)gfGetColumnNumber(window, u"hours");
      EXPECT_EQ(gfSetItemDouble(window, (int32_t)gfSendMessage(window, GFM_ROWCOUNT, 0, 0), column, &hours), 0);
    }
    EXPECT_EQ(child->nested->bind_count, 0) << "the messages leave no bind behind";
    EXPECT_EQ(staff->nested->bind_count, 0);
    ASSERT_NO_FATAL_FAILURE(expect_as_fresh(t, c.sql, preview));
    EXPECT_EQ(qx_message_box_count(), 0);
  }
}

/* What the top's owner does when a child asks it for a transaction: lends one and counts. */
struct Lender {
  HWND window;
  VmTransaction* transaction;
  int asked = 0;
};
intptr_t lend_on_need(GFControl* control, int code, const GFEventArgs*, void* data) {
  Lender* lender = (Lender*)data;
  if (code != GFN_NEEDTRANSACTION || gfWindowControl(lender->window) != control) return 0;
  lender->asked++;
  gfSetTrans(lender->window, lender->transaction);
  return 0;
}

/* A retrieve sent to a nested child's window reads the rows of the parent row it points at,
 * through its top's transaction when it has none of its own (it keeps none afterwards); a top
 * without one asks its owner for one (GFN_NEEDTRANSACTION fired on the top). The top then
 * shows the rows as a fresh retrieve does. */
TEST_F(NestedChildrenTest, ARetrieveSentToANestedChildReadsThroughItsTopsTransaction) {
  for (bool top_has_one : {true, false}) {
    SCOPED_TRACE(top_has_one ? "the top holds a transaction" : "the top's owner lends one");
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t));
    point_at(t, 0, 0);
    GFControl* staff = t.child(t.top);
    ASSERT_EQ(gfBindNested(t.top, 0, 0, GF_NB_DETAIL), staff);
    GFControl* work = t.child(staff);
    gfUnbindNested(staff);
    ASSERT_EQ(work->table->connection.transaction, nullptr);
    Lender lender{t.window, t.transaction};
    if (!top_has_one) {
      ASSERT_EQ(gfResetTrans(t.window), 0);
      gfSetNotifyHook(t.top, lend_on_need, &lender);
    }
    std::vector<std::u16string> change = {u"update task set hours = 8 where id = 2"};
    execute(change);
    double ann = 1;
    GFArgValueList args{1, {{GF_ARG_NUMBER, -1, {&ann}}}};
    EXPECT_EQ(gfSendMessage(t.window_of(work), GFM_RETRIEVE, 0, (LPARAM)&args), 2);
    EXPECT_EQ(lender.asked, top_has_one ? 0 : 1);
    EXPECT_EQ(work->table->connection.transaction, nullptr) << "the top's transaction was only lent";
    EXPECT_EQ(work->nested->bind_count, 0);
    gfSetNotifyHook(t.top, nullptr, nullptr);
    vm_trans_commit(t.transaction);
    ASSERT_NO_FATAL_FAILURE(expect_as_fresh(t, change));
  }
}

/* The acceptance of pending text as the editing layer would answer it: the control asked and
 * the answer given (1 accepted, 0 refused). */
GFControl* asked_to_accept;
int accept_answer;
int accept_as_told(GFControl* control) {
  asked_to_accept = control;
  return accept_answer;
}

/* Before a row message on a nested child its top accepts the text pending in its cell: a
 * refusal stops the message (-1, the row stays), an acceptance lets it run. */
TEST_F(NestedChildrenTest, ARowMessageOnAChildFirstAcceptsTheTopsPendingText) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  KeptHook<GFAcceptTextHook> editing(gfGetAcceptTextHook, gfSetAcceptTextHook);
  gfSetAcceptTextHook(accept_as_told);
  HWND staff = t.window_of(t.child(t.top));
  struct Case {
    int accepted;
    LRESULT answer;
    LRESULT staff_rows;                   /* afterwards */
  } cases[] = {{0, -1, 2}, {1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accepted);
    point_at(t, 0, -1);
    asked_to_accept = nullptr;
    accept_answer = c.accepted;
    EXPECT_EQ(gfSendMessage(staff, GFM_DELETEROW, 0, 1), c.answer);
    EXPECT_EQ(asked_to_accept, t.top);
    point_at(t, 0, -1);
    EXPECT_EQ(gfSendMessage(staff, GFM_ROWCOUNT, 0, 0), c.staff_rows);
  }
}

/* A Modify text run on a nested child's window changes the child's definition for every
 * parent row, and the top is painted again with it: as a tree loaded with the changed
 * definition. */
TEST_F(NestedChildrenTest, AModifyOnANestedChildRepaintsTheTop) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  point_at(t, 1, 0);
  GFControl* staff = t.child(t.top);
  ASSERT_EQ(gfBindNested(t.top, 0, 1, GF_NB_DETAIL), staff);
  GFControl* work = t.child(staff);
  gfUnbindNested(staff);
  std::vector<COLORREF> before = t.pixels;
  WCHAR* error = gfModify(t.window_of(work), u"hours.color=\"255\"");
  EXPECT_EQ(error, nullptr) << narrow(error);
  EXPECT_EQ(work->nested->bind_count, 0);
  EXPECT_EQ(staff->nested->bind_count, 0);
  EXPECT_FALSE(gfNestedInstanceAt(t.top, 0, 1, GF_NB_DETAIL)->flags & GF_NI_RELAYOUT)
      << "the top was laid out again";
  std::u16string red = tasks;
  red.replace(red.find(u"name=hours x="), 10, u"color=\"255\" name=hours");
  test_definitions::definitions[u"tasks"] = red.c_str();
  t.paint();
  Tree fresh;
  ASSERT_NO_FATAL_FAILURE(open(fresh));
  EXPECT_NE(t.pixels, before) << "the change shows";
  EXPECT_TRUE(shape(t) == shape(fresh));
  EXPECT_EQ(first_difference(t, fresh), "");
}

/* A script reads a compute object of a nested child for a row of the parent row it was last
 * bound for: the employee's total of hours. */
TEST_F(NestedChildrenTest, AScriptReadsAComputeOfANestedChild) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  GFControl* staff = t.child(t.top);
  ASSERT_EQ(gfBindNested(t.top, 0, 0, GF_NB_DETAIL), staff);
  GFControl* work = t.child(staff);
  gfUnbindNested(staff);
  struct Case {
    int32_t dept_row, emp_row, row;
    const char* expected;
  } cases[] = {{0, 0, 1, "5"}, {0, 0, 2, "5"}, {0, 1, 1, "4"}, {1, 0, 2, "7"}, {0, 1, 2, "error 20560"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dept_row) + "/" + std::to_string(c.emp_row) + "/" + std::to_string(c.row));
    point_at(t, c.dept_row, c.emp_row);
    std::string read;
    int error = script_step(work, u"total", c.row, false, nullptr, 0, &read);
    EXPECT_EQ(error ? "error " + std::to_string(error) : read, c.expected);
    EXPECT_EQ(work->nested->bind_count, 0);
  }
}

/* A transaction that goes away is let go by the nested children that hold it as their own. */
TEST_F(NestedChildrenTest, ATransactionGoneIsLetGoByTheChildrenHoldingIt) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  GFControl* staff = t.child(t.top);
  ASSERT_EQ(gfBindNested(t.top, 0, 0, GF_NB_DETAIL), staff);
  GFControl* work = t.child(staff);
  gfUnbindNested(staff);
  VmTransaction* own = connect();
  staff->table->connection.transaction = own;
  work->table->connection.transaction = own;
  EXPECT_EQ(gfSendMessage(t.window, GFM_TRANSACTIONGONE, 0, (LPARAM)own), 0);
  EXPECT_EQ(staff->table->connection.transaction, nullptr);
  EXPECT_EQ(work->table->connection.transaction, nullptr);
  EXPECT_EQ(t.top->table->connection.transaction, t.transaction) << "the top's own one stays";
  vm_trans_free(own);
}

}  // namespace
