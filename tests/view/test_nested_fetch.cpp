/* test_nested_fetch.cpp - ReselectRow, Reset, Retrieve and Update sent to a nested child of
 * the three-level fixture: the child works on the rows of its parent row, the tree shows
 * afterwards what a fresh retrieve of the same data shows, and the events of the child's
 * database work reach the Gridform that the script sees. */
#include "nested_tree.h"

namespace {

/* The fixture's children, updatable: an employee's name and a task's hours, by id. */
std::u16string updatable(const char16_t* definition, const char16_t* table, const char16_t* argument,
                         const char16_t* column) {
  std::u16string text = definition;
  auto replace = [&](const std::u16string& from, const std::u16string& to) {
    size_t at = text.find(from);
    if (at == std::u16string::npos) return ADD_FAILURE() << "the fixture has no " << narrow(from.c_str()), void();
    text.replace(at, from.size(), to);
  };
  replace(u"name=id dbname=\"id\")", u"name=id dbname=\"id\" key=yes)");
  replace(std::u16string(u"name=") + column + u" dbname=\"" + column + u"\")",
          std::u16string(u"name=") + column + u" dbname=\"" + column + u"\" update=yes)");
  replace(std::u16string(u"arguments=((\"") + argument + u"\", number)))",
          std::u16string(u"arguments=((\"") + argument + u"\", number)) update=\"" + table +
              u"\" updatewhere=0)");
  return text;
}

/* The events of the database work, as "who EVENT words" in the order they came. */
struct EventLog {
  std::vector<std::string> seen;
  std::string error_text;                 /* the text of the last GFN_DBERROR */
};
struct Watched {
  EventLog* log;
  const char* who;
};
intptr_t record_event(GFControl*, int code, const GFEventArgs* args, void* data) {
  auto* w = (Watched*)data;
  std::string words;
  int shown = 0;
  switch (code) {
    case GFN_RETRIEVEROW: case GFN_RETRIEVEEND: case GFN_SQLPREVIEW: shown = 1; break;
    case GFN_UPDATEEND: shown = 3; break;
    case GFN_RETRIEVESTART: case GFN_UPDATESTART: case GFN_DBERROR: case GFN_NEEDTRANSACTION: break;
    default: return 0;
  }
  for (int i = 0; i < shown; i++) words += " " + std::to_string(args->words[i]);
  w->log->seen.push_back(std::string(w->who) + " " + gfEventName(code) + words);
  if (code == GFN_DBERROR) {
    w->log->error_text = narrow((const WCHAR*)args->words[1]);
    return 1;                             /* handled: no message box */
  }
  return 0;
}

/* The events a watched control handles: the retrieve's, the update's and the errors. */
const uint32_t WATCH_A = 0x1u | 0x2u | 0x4u | 0x20000000u;
const uint32_t WATCH_B = 0x1000000u | 0x2000000u | 0x20000000u;

struct NestedFetchTest : NestedTreeTest {
  std::u16string staff_text, work_text;

  void SetUp() override {
    NestedTreeTest::SetUp();
    staff_text = updatable(employees, u"emp", u"d", u"name");
    work_text = updatable(tasks, u"task", u"e", u"hours");
    test_definitions::definitions = {{u"employees", staff_text.c_str()}, {u"tasks", work_text.c_str()}};
  }
};

/* Each case sends one row message to a child at level 2 or 3, after the file was changed
 * by another writer where the case says; the tree must then lay out, total and paint as a
 * tree retrieved afresh from the file as the changed tree shows it, and the events must
 * reach the Gridform named: the retrieve's rows, every event of the update and its
 * database error go to the top; the retrieve's start and end and the reselect's preview
 * stay on the child. */
TEST_F(NestedFetchTest, ARowMessageOnAChildShowsAsAFreshRetrieveAndReportsToTheTop) {
  enum Op { RESELECT, RESET, RETRIEVE, UPDATE };
  struct Case {
    const char* name;
    Op op;
    int level;
    int32_t dept_row, emp_row;            /* the child's parent rows, 0-based */
    int32_t row;                          /* RESELECT: the child's row (1-based); UPDATE: the
                                             row whose value is set first (1-based) */
    double value;                         /* RETRIEVE: the argument; UPDATE: the value set */
    std::vector<std::u16string> before;   /* another writer's change before the message */
    std::vector<std::u16string> shown;    /* makes the file what the tree shows afterwards */
    std::vector<std::string> events;
  } cases[] = {
      {"reselect an employee", RESELECT, 2, 0, -1, 2, 0, {u"update emp set name = 'Bo' where id = 2"},
       {}, {"staff GFN_SQLPREVIEW 2"}},
      {"reselect a task that grows", RESELECT, 3, 0, 0, 2, 0, {u"update task set hours = 8 where id = 2"},
       {}, {"work GFN_SQLPREVIEW 2"}},
      {"reset a department's employees", RESET, 2, 1, -1, 0, 0, {}, {u"delete from emp where dept = 20"}, {}},
      {"reset an employee's tasks", RESET, 3, 1, 0, 0, 0, {}, {u"delete from task where emp = 3"}, {}},
      {"retrieve a department's employees", RETRIEVE, 2, 0, -1, 0, 10,
       {u"insert into emp values (4, 'Dan', 10)", u"insert into task values (6, 4, 9)"}, {},
       {"staff GFN_RETRIEVESTART", "top GFN_RETRIEVEROW 1", "top GFN_RETRIEVEROW 2",
        "top GFN_RETRIEVEROW 3", "staff GFN_RETRIEVEEND 3",
        /* the tasks of the department's employees come anew as the top lays them out */
        "work GFN_RETRIEVESTART", "work GFN_RETRIEVEEND 2", "work GFN_RETRIEVESTART",
        "work GFN_RETRIEVEEND 1", "work GFN_RETRIEVESTART", "work GFN_RETRIEVEEND 1"}},
      {"retrieve an employee's tasks", RETRIEVE, 3, 1, 0, 0, 3, {u"insert into task values (6, 3, 7)"}, {},
       {"work GFN_RETRIEVESTART", "top GFN_RETRIEVEROW 1", "top GFN_RETRIEVEROW 2",
        "top GFN_RETRIEVEROW 3", "work GFN_RETRIEVEEND 3"}},
      {"retrieve tasks the database cannot select", RETRIEVE, 3, 1, 0, 0, 3,
       {u"alter table task rename column hours to spent"},
       {u"alter table task rename column spent to hours", u"delete from task where emp = 3"},
       {"work GFN_RETRIEVESTART", "top GFN_DBERROR", "work GFN_RETRIEVEEND 0"}},
      {"update an employee", UPDATE, 2, 0, -1, 2, 0, {}, {},
       {"top GFN_UPDATESTART", "top GFN_SQLPREVIEW 3", "top GFN_UPDATEEND 0 1 0"}},
      {"update a task the database refuses", UPDATE, 3, 1, 0, 1, 13,
       {u"create trigger refuse before update on task when new.hours = 13 "
        u"begin select raise(abort, 'no thirteen'); end"},
       {u"drop trigger refuse", u"update task set hours = 13 where id = 4"},
       {"top GFN_UPDATESTART", "top GFN_SQLPREVIEW 3", "top GFN_DBERROR", "top GFN_UPDATEEND 0 0 0"}},
  };
  for (bool preview : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(preview ? "in the preview" : "on the screen");
    Tree changed;
    ASSERT_NO_FATAL_FAILURE(open(changed, preview));
    GFControl* child = child_at(changed, c.level, c.dept_row, c.emp_row);
    ASSERT_NE(child, nullptr);
    GFControl* staff = changed.child(changed.top);
    GFControl* work = c.level == 3 ? child : nullptr;
    if (!work) {
      ASSERT_EQ(gfBindNested(changed.top, 0, c.dept_row, GF_NB_DETAIL), staff);
      work = changed.child(staff);
      gfUnbindNested(staff);
    }
    HWND window = changed.window_of(child);
    ASSERT_EQ(gfSetTrans(window, changed.transaction), 0);
    if (c.op == UPDATE) {
      int16_t column = (int16_t)gfGetColumnNumber(window, c.level == 2 ? u"name" : u"hours");
      int set = c.level == 2 ? gfSetItemString(window, c.row, column, u"Bo")
                             : gfSetItemDouble(window, c.row, column, &c.value);
      ASSERT_EQ(set, 0);
    }
    execute(c.before);
    EventLog log;
    Watched watched[] = {{&log, "top"}, {&log, "staff"}, {&log, "work"}};
    GFControl* controls[] = {changed.top, staff, work};
    for (int i = 0; i < 3; i++) {
      gfSetNotifyHook(controls[i], record_event, &watched[i]);
      gfSetEventFlags(controls[i], WATCH_A, WATCH_B);
    }
    LRESULT answer = 0;
    switch (c.op) {
      case RESELECT: answer = gfSendMessage(window, GFM_RESELECTROW, 0, c.row); break;
      case RESET: answer = gfSendMessage(window, GFM_RESET, 0, 0); break;
      case UPDATE: answer = gfSendMessage(window, GFM_UPDATE, 0, 0); break;
      case RETRIEVE: {
        GFArgValueList args{1, {{GF_ARG_NUMBER, -1, {(void*)&c.value}}}};
        answer = gfRetrieve(window, &args, 0);
        break;
      }
    }
    bool refused = !c.shown.empty() && (c.op == UPDATE || c.op == RETRIEVE);
    EXPECT_EQ(answer, refused ? -1 : c.op == RETRIEVE ? 3 : c.op == UPDATE ? 0 : 1);
    EXPECT_EQ(log.seen, c.events);
    if (refused) {
      EXPECT_NE(log.error_text.find(c.op == UPDATE ? "no thirteen" : "Select error"), std::string::npos)
          << log.error_text;
    }
    EXPECT_EQ(staff->nested->bind_count, 0) << "the message leaves no bind behind";
    EXPECT_EQ(work->nested->bind_count, 0);
    for (GFControl* control : controls) gfSetNotifyHook(control, nullptr, nullptr);
    if (refused && c.op == UPDATE) vm_trans_rollback(changed.transaction);   /* the script decides */
    else vm_trans_commit(changed.transaction);
    EXPECT_EQ(qx_message_box_count(), 0);
    expect_as_fresh(changed, c.shown, preview);
  }
}

}  // namespace

namespace {

/* A child without a transaction of its own retrieves through its parent's (as its instances
 * do when they are made) but writes only through one set on it: an update asks for one and
 * does nothing, still reporting its start and end to the top. */
TEST_F(NestedFetchTest, AChildRetrievesThroughItsParentsTransactionAndUpdatesOnlyThroughItsOwn) {
  struct Case {
    const char* name;
    UINT message;
    LRESULT answer;
    std::vector<std::string> events;
  } cases[] = {
      {"retrieve", GFM_RETRIEVE, 2,
       {"staff GFN_RETRIEVESTART", "top GFN_RETRIEVEROW 1", "top GFN_RETRIEVEROW 2",
        "staff GFN_RETRIEVEEND 2"}},
      {"update", GFM_UPDATE, -1,
       {"top GFN_UPDATESTART", "staff GFN_NEEDTRANSACTION", "staff GFN_DBERROR",
        "top GFN_UPDATEEND 0 0 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t));
    GFControl* staff = child_at(t, 2, 0, -1);
    HWND window = t.window_of(staff);
    ASSERT_EQ(gfSetItemString(window, 1, (int16_t)gfGetColumnNumber(window, u"name"), u"Al"), 0);
    EventLog log;
    Watched watched[] = {{&log, "top"}, {&log, "staff"}};
    gfSetNotifyHook(t.top, record_event, &watched[0]);
    gfSetNotifyHook(staff, record_event, &watched[1]);
    gfSetEventFlags(t.top, WATCH_A, WATCH_B);
    gfSetEventFlags(staff, WATCH_A, WATCH_B);
    double dept = 10;
    GFArgValueList args{1, {{GF_ARG_NUMBER, -1, {(void*)&dept}}}};
    LRESULT answer = c.message == GFM_RETRIEVE ? gfRetrieve(window, &args, 0)
                                               : gfSendMessage(window, GFM_UPDATE, 0, 0);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(log.seen, c.events);
    gfSetNotifyHook(t.top, nullptr, nullptr);
    gfSetNotifyHook(staff, nullptr, nullptr);
  }
  /* nothing was written: the file still has Ann */
  Tree fresh;
  ASSERT_NO_FATAL_FAILURE(open(fresh));
  std::string name;
  point_at(fresh, 0, -1);
  ASSERT_EQ(script_step(fresh.child(fresh.top), u"name", 1, false, nullptr, 0, &name), 0);
  EXPECT_EQ(name, "Ann");
}

/* A transaction being destroyed is let go by every child of the tree that holds it, at each
 * level; a child holding another one keeps it. */
TEST_F(NestedFetchTest, ATransactionThatGoesIsLetGoByTheChildrenHoldingIt) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  GFControl* staff = child_at(t, 2, 0, -1);
  GFControl* work = child_at(t, 3, 0, 0);
  VmTransaction* other = connect();
  for (bool same : {false, true}) {
    SCOPED_TRACE(same ? "the transaction they hold" : "another transaction");
    ASSERT_EQ(gfSetTrans(t.window_of(staff), t.transaction), 0);
    ASSERT_EQ(gfSetTrans(t.window_of(work), t.transaction), 0);
    gfSendMessage(t.window, GFM_TRANSACTIONGONE, 0, (LPARAM)(same ? t.transaction : other));
    VmTransaction* kept = same ? nullptr : t.transaction;
    EXPECT_EQ(staff->table->connection.transaction, kept);
    EXPECT_EQ(work->table->connection.transaction, kept);
  }
  vm_trans_free(other);
}

/* What the top's hook does on the rows of a child's retrieve: cancel the tree's retrieve
 * through the top's window after the first row. */
struct CancelWatch {
  HWND top_window = nullptr;
  int cancelled = -100;                   /* the answer of the cancel */
  int child_retrieves = 0;                /* retrieves started by the tasks child */
  GFControl* work = nullptr;
};
intptr_t cancel_on_first_row(GFControl* control, int code, const GFEventArgs* args, void* data) {
  auto* watch = (CancelWatch*)data;
  if (code == GFN_RETRIEVEROW && args->words[0] == 1) watch->cancelled = gfDBCancel(watch->top_window);
  if (code == GFN_RETRIEVESTART && control == watch->work) watch->child_retrieves++;
  return 0;
}

/* A cancel asked of the top while a child retrieves ends the child's fetch and stops the
 * retrieval of nested reports under the top: the employee fetched before the cancel gets
 * no tasks. The top's next retrieve starts the tree afresh. */
TEST_F(NestedFetchTest, ACancelOnTheTopStopsTheChildsRetrieveAndTheNestedRetrievalsUnderIt) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  GFControl* staff = child_at(t, 2, 0, -1);
  HWND window = t.window_of(staff);
  ASSERT_EQ(gfSetTrans(window, t.transaction), 0);
  CancelWatch watch;
  watch.top_window = t.window;
  ASSERT_EQ(gfBindNested(t.top, 0, 0, GF_NB_DETAIL), staff);
  watch.work = t.child(staff);
  gfUnbindNested(staff);
  gfSetNotifyHook(t.top, cancel_on_first_row, &watch);
  gfSetNotifyHook(watch.work, cancel_on_first_row, &watch);
  gfSetEventFlags(t.top, WATCH_A, WATCH_B);
  gfSetEventFlags(watch.work, WATCH_A, WATCH_B);
  double dept = 10;
  GFArgValueList args{1, {{GF_ARG_NUMBER, -1, {(void*)&dept}}}};
  EXPECT_EQ(gfRetrieve(window, &args, 0), 1) << "the row fetched before the cancel stays";
  EXPECT_EQ(watch.cancelled, 1);
  EXPECT_TRUE(t.top->nested->flags & GF_NC_NO_RETRIEVE);
  EXPECT_EQ(watch.child_retrieves, 0);
  ASSERT_EQ(gfBindNested(t.top, 0, 0, GF_NB_DETAIL), staff);
  GFNestedInstance* ann = gfNestedInstanceAt(staff, 0, 0, GF_NB_DETAIL);
  EXPECT_TRUE(!ann || !ann->child || ann->primary.count == 0) << "Ann's tasks were retrieved";
  gfUnbindNested(staff);

  gfSetNotifyHook(t.top, nullptr, nullptr);
  gfSetNotifyHook(watch.work, nullptr, nullptr);
  ASSERT_EQ(gfRetrieve(t.window, nullptr, 0), 2);
  EXPECT_FALSE(t.top->nested->flags & GF_NC_NO_RETRIEVE);
  gfLayoutRows(t.top, nullptr);
  gfNestedLayoutRows(t.top, nullptr);
  gfComputeVisibleRows(t.top);
  vm_trans_commit(t.transaction);
  expect_as_fresh(t, {});
}

}  // namespace
