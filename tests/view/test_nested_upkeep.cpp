/* test_nested_upkeep.cpp - keeping a nested tree right where it went wrong before: row
 * heights that must not depend on which row was measured first, a sharer of a primary that
 * keeps its rows on disk, two children of one top changed at once, a drop-down Gridform's
 * retrieve error, and the current cell after an update. */
#include "edit/edit.h"
#include "nested_tree.h"
#include "window_fixture.h"

namespace {

using NestedUpkeepTest = NestedTreeTest;

/* What a tree shows of its second department: the row's height, its employees' height,
 * and the height and total of its one employee's tasks. */
struct SecondDepartment {
  int32_t row, staff, work;
  double total;
  bool operator==(const SecondDepartment&) const = default;
};

SecondDepartment second_department(const Shape& s) {
  if (s.rows.size() < 4 || s.staff.size() < 2 || s.work.empty() || s.totals.empty()) return {-1, -1, -1, -1};
  return {s.rows[3], s.staff[1], s.work.back(), s.totals.back()};
}

/* The space an autosize band keeps below its lowest object belongs to the definition: the
 * second department (Cid, whose first task is long enough to show its mark) lays out the
 * same whichever row of the tasks was measured first, also when it is its own. */
TEST_F(NestedUpkeepTest, RowHeightsDoNotDependOnWhichRowWasMeasuredFirst) {
  Tree reference;
  ASSERT_NO_FATAL_FAILURE(open(reference));
  SecondDepartment expected = second_department(shape(reference));
  ASSERT_GT(expected.work, 0);
  struct Case {
    const char* name;
    std::vector<std::u16string> sql;      /* what changes the file before the tree opens */
  } cases[] = {
      {"the first department without employees",
       {u"delete from task where emp in (1, 2)", u"delete from emp where dept = 10"}},
      {"the first department's first task long", {u"update task set hours = 7 where id = 1"}},
      {"the first department's employees without tasks", {u"delete from task where emp in (1, 2)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    execute(c.sql);
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t));
    SecondDepartment got = second_department(shape(t));
    EXPECT_TRUE(got == expected) << "row " << got.row << ", staff " << got.staff << ", work " << got.work
                                 << " against " << expected.row << ", " << expected.staff << ", "
                                 << expected.work;
    fill();
  }
}

/* A Modify on a nested child that places its detail objects anew (a report lower in the
 * row, a taller detail band) lays the tree out as a tree loaded with the changed
 * definition: the space below the lowest object is measured again, on screen, in the
 * preview and on paper. */
TEST_F(NestedUpkeepTest, AModifyThatPlacesAChildsObjectsAnewLaysOutAsTheChangedDefinition) {
  struct Case {
    const char* name;
    const char16_t* modify;
    const char16_t *from, *to;            /* the same change in the definition's text */
  } cases[] = {
      {"the tasks lower in the employee's row", u"work.y=\"3\"",
       u"name=work dataobject=\"tasks\" x=\"44\" y=\"1\"", u"name=work dataobject=\"tasks\" x=\"44\" y=\"3\""},
      {"a taller employee's row", u"gridform.detail.height=24", u"detail(height=20 height.autosize=yes)",
       u"detail(height=24 height.autosize=yes)"},
  };
  for (bool preview : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(preview ? "in the preview" : "on the screen");
    test_definitions::definitions[u"employees"] = employees;
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t, preview));
    Shape before = shape(t);
    GFControl* staff = child_at(t, 2, 0, -1);
    ASSERT_NE(staff, nullptr);
    WCHAR* error = gfModify(t.window_of(staff), c.modify);
    EXPECT_EQ(error, nullptr) << narrow(error);
    std::u16string changed = employees;
    size_t at = changed.find(c.from);
    ASSERT_NE(at, std::u16string::npos);
    changed.replace(at, std::u16string(c.from).size(), c.to);
    test_definitions::definitions[u"employees"] = changed.c_str();
    t.paint();
    EXPECT_TRUE(shape(t) != before) << "the change shows";
    expect_as_fresh(t, {}, preview);
  }
  test_definitions::definitions[u"employees"] = employees;
}

/* ---- A sharer of a primary that keeps its rows on disk ------------------------------------ */

/* One operation on the shared rows, sent to a window as a script's row methods send it. */
enum Operation { SET_NAME, INSERT, DELETE, MOVE, FILTER, SORT, RESELECT, RESET, RETRIEVE, UPDATE };
struct Step {
  Operation operation;
  int32_t a, b, c;                        /* row a; RowsMove: into buffer b before row c;
                                             Update: a the answer it must give */
  const char16_t* text;                   /* the name set, or SetFilter's or SetSort's text */
};

intptr_t run_step(HWND window, const Step& s) {
  switch (s.operation) {
    case SET_NAME: return gfSetItemString(window, s.a, 2, s.text);
    case INSERT: return SendMessageW(window, GFM_INSERTROW, 0, s.a);
    case DELETE: return SendMessageW(window, GFM_DELETEROW, 0, s.a);
    case MOVE: return gfRowsMove(window, s.a, s.a, GF_PRIMARY, window, s.c, s.b, 1);
    case FILTER:
      if (SendMessageW(window, GFM_SETFILTER, 0, (LPARAM)s.text) != 0) return -100;
      return SendMessageW(window, GFM_FILTER, 0, 0);
    case SORT:
      if (SendMessageW(window, GFM_SETSORT, 0, (LPARAM)s.text) != 1) return -100;
      return SendMessageW(window, GFM_SORT, 0, 0);
    case RESELECT: return SendMessageW(window, GFM_RESELECTROW, 0, s.a);
    case RESET: return SendMessageW(window, GFM_RESET, 0, 0);
    case RETRIEVE: return SendMessageW(window, GFM_RETRIEVE, 0, 0);
    case UPDATE: return SendMessageW(window, GFM_UPDATE, 0, 0) == s.a ? 0 : -100;
  }
  return -100;
}

/* A stand-alone Gridform of the first department's employees in the tree's host window,
 * its values kept in a temporary value file (DATA.STORAGE=disk), retrieved through the
 * tree's transaction. */
struct FirstStaffOnDisk {
  HWND window = nullptr;
  GFControl* control = nullptr;
  explicit FirstStaffOnDisk(Tree& t) {
    std::u16string text = employees;
    const std::u16string argument = u"\n arguments=((\"d\", number)))";
    size_t at = text.find(argument);
    if (at == std::u16string::npos) return;
    text.replace(at, argument.size(), u" data.storage=disk)");
    text.replace(text.find(u"dept = :d"), 9, u"dept = 10");
    /* rows read again by their key */
    text.replace(text.find(u"dbname=\"id\")"), 12, u"dbname=\"id\" key=yes)");
    text.replace(text.find(u"dbname=\"name\")"), 14, u"dbname=\"name\" update=yes)");
    text.replace(text.find(u" data.storage=disk)"), 19, u" data.storage=disk update=\"emp\" updatewhere=0)");
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(text.c_str(), error, nullptr);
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
  ~FirstStaffOnDisk() {
    if (window && IsWindow(window)) DestroyWindow(window);
  }
};

/* Swapping two employees' places in the file (they are ordered by id): their ids and their
 * tasks' references. */
#define SWAP_ANN_AND_BOB u"update emp set id = 3 - id where id in (1, 2)", \
                         u"update task set emp = 3 - emp where emp in (1, 2)"

/* The first department's employees in the tree show the rows of a Gridform that keeps their
 * values on disk: the names the nested child reads are the primary's, from the primary's
 * file, and each operation sent to either side shows in the tree as a fresh retrieve of the
 * same change, the tasks and their totals included: row changes, a row read again, the
 * primary reset or retrieved again (its parent lays the row out anew), and an Update that
 * writes or that the file refuses (the rows keep their changes). */
TEST_F(NestedUpkeepTest, ANestedSharerOfAPrimaryOnDiskKeepsItsRowsAndTotalsRight) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::u16string> sql;
    std::vector<std::u16string> file = {};   /* the file changed so before the steps */
    bool primary_only = false;            /* the steps are sent to the primary alone */
    int boxes = 0;                        /* the message boxes the steps show */
  } cases[] = {
      {"nothing changed", {}, {}},
      {"a name set", {{SET_NAME, 2, 0, 0, u"Bo"}}, {u"update emp set name = 'Bo' where id = 2"}},
      {"an employee inserted first", {{INSERT, 1, 0, 0, nullptr}}, {u"insert into emp values (null, null, 10)"}},
      {"an employee appended with a name", {{INSERT, 0, 0, 0, nullptr}, {SET_NAME, 3, 0, 0, u"Dan"}},
       {u"insert into emp values (9, 'Dan', 10)"}},
      {"the first employee deleted", {{DELETE, 1, 0, 0, nullptr}}, {u"delete from emp where id = 1"}},
      {"the employees swapped by a move", {{MOVE, 2, GF_PRIMARY, 1, nullptr}}, {SWAP_ANN_AND_BOB}},
      {"an employee moved to the filter buffer", {{MOVE, 1, GF_FILTER, 1, nullptr}},
       {u"delete from emp where id = 1"}},
      {"an employee filtered out", {{FILTER, 0, 0, 0, u"name <> 'Ann'"}}, {u"delete from emp where id = 1"}},
      {"the employees sorted by name", {{SORT, 0, 0, 0, u"name D"}}, {SWAP_ANN_AND_BOB}},
      {"an employee read again", {{RESELECT, 2, 0, 0, nullptr}}, {u"update emp set name = 'Bo' where id = 2"},
       {u"update emp set name = 'Bo' where id = 2"}},
      {"the employees reset", {{RESET, 0, 0, 0, nullptr}}, {u"delete from emp where dept = 10"}, {}, true},
      {"the employees retrieved again", {{RETRIEVE, 0, 0, 0, nullptr}},
       {u"insert into emp values (7, 'Eve', 10)", u"insert into task values (9, 7, 8)"},
       {u"insert into emp values (7, 'Eve', 10)", u"insert into task values (9, 7, 8)"}, true},
      {"a name set and written", {{SET_NAME, 2, 0, 0, u"Bo"}, {UPDATE, 0, 0, 0, nullptr}},
       {u"update emp set name = 'Bo' where id = 2"}},
      /* the file refuses the row: it keeps its change, and the database error shows */
      {"a name the file refuses", {{SET_NAME, 1, 0, 0, u"Al"}, {SET_NAME, 2, 0, 0, u"Bad"}, {UPDATE, -1, 0, 0, nullptr}},
       {u"update emp set name = 'Al' where id = 1", u"update emp set name = 'Bad' where id = 2"},
       {u"create trigger refuse before update on emp when new.name = 'Bad' begin select raise(abort, 'refused'); end"},
       false, 1},
  };
  for (bool through_child : {false, true})
  for (bool preview : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(preview ? "in the preview" : "on the screen");
    SCOPED_TRACE(through_child ? "sent to the nested child" : "sent to the primary");
    if (through_child && c.primary_only) continue;
    qx_message_box_reset();
    Tree changed;
    ASSERT_NO_FATAL_FAILURE(open(changed, preview));
    FirstStaffOnDisk primary(changed);
    ASSERT_NE(primary.window, nullptr);
    ASSERT_NE(primary.control->table->disk_store, nullptr) << "the primary keeps its values on disk";
    GFControl* staff = child_at(changed, 2, 0, -1);
    ASSERT_NE(staff, nullptr);
    HWND child = changed.window_of(staff);
    ASSERT_EQ(gfShareData(primary.window, child), 0);
    vm_trans_commit(changed.transaction);  /* the file is free for its change */
    execute(c.file);
    for (const Step& step : c.steps)
      EXPECT_GE(run_step(through_child ? child : primary.window, step), 0) << "step " << step.operation;
    vm_trans_commit(changed.transaction);
    EXPECT_EQ(staff->nested->bind_count, 0);
    fill();                               /* the fresh tree's file changes by c.sql */
    expect_as_fresh(changed, c.sql, preview);
    EXPECT_EQ(qx_message_box_count(), c.boxes) << (qx_message_box_count() ? narrow(qx_message_box_last_text()) : "");
  }
}

/* ---- One RowsMove between two children of one top -------------------------------------- */

/* The departments with two reports side by side: their employees and their team (the
 * employees' definition on the lead table, with or without the tasks nested in it). */
const char16_t* const departments_and_teams =
    u"release 9;\n"
    u"detail(height=24 height.autosize=yes)\n"
    u"table(column=(type=long name=dept dbname=\"dept\")\n"
    u" retrieve=\"select dept from dept order by dept\")\n"
    u"column(band=detail id=1 name=dept x=\"2\" y=\"2\" width=\"30\" height=\"18\"" LOOK u")\n"
    u"report(band=detail name=staff dataobject=\"employees\" x=\"36\" y=\"2\" width=\"100\" "
    u"height=\"20\" height.autosize=yes nest_arguments=((\"dept\")))\n"
    u"report(band=detail name=team dataobject=\"team\" x=\"138\" y=\"2\" width=\"100\" "
    u"height=\"20\" height.autosize=yes nest_arguments=((\"dept\")))\n";

/* An employee moved by one RowsMove from the staff of the first department into the team
 * of the second changes two children of the top at once: both instances are laid out again
 * and the tree shows what a fresh retrieve of the same move in the file shows. */
TEST_F(NestedUpkeepTest, ARowsMoveBetweenTwoChildrenOfOneTopShowsAsAFreshRetrieve) {
  std::u16string with_tasks = employees;
  with_tasks.replace(with_tasks.find(u"from emp"), 8, u"from lead");
  std::u16string without_tasks = with_tasks;
  size_t report = without_tasks.find(u"report(");
  without_tasks.erase(report, without_tasks.find(u")))\n", report) + 4 - report);
  struct Case {
    const char* name;
    const char16_t* team;                 /* the team's definition */
  } cases[] = {{"into a team with its tasks", with_tasks.c_str()},
               {"into a team without tasks", without_tasks.c_str()}};
  top_definition = departments_and_teams;
  for (bool preview : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(preview ? "in the preview" : "on the screen");
    test_definitions::definitions[u"team"] = c.team;
    execute({u"drop table if exists lead", u"create table lead (id INTEGER, name VARCHAR(20), dept INTEGER)",
             u"insert into lead values (4, 'Dee', 20)"});
    Tree changed;
    ASSERT_NO_FATAL_FAILURE(open(changed, preview));
    GFControl* staff = child_at(changed, 2, 0, -1);
    ASSERT_NE(staff, nullptr);
    GFControl* team = gfBindNested(changed.top, 1, 1, GF_NB_DETAIL);
    ASSERT_NE(team, nullptr);
    gfUnbindNested(team);
    ASSERT_NE(team, staff);
    /* the staff of the first department and the team of the second */
    GFNestedInstance* from = gfNestedInstanceAt(changed.top, 0, 0, GF_NB_DETAIL);
    GFNestedInstance* to = gfNestedInstanceAt(changed.top, 1, 1, GF_NB_DETAIL);
    ASSERT_TRUE(from && to);
    int32_t from_height = from->height, to_height = to->height;
    EXPECT_EQ(gfRowsMove(changed.window_of(staff), 2, 2, GF_PRIMARY, changed.window_of(team), 1, GF_PRIMARY, 1), 0);
    vm_trans_commit(changed.transaction);
    EXPECT_EQ(staff->nested->bind_count, 0);
    EXPECT_EQ(team->nested->bind_count, 0);
    EXPECT_LT(from->height, from_height) << "the staff it left laid out again";
    EXPECT_GT(to->height, to_height) << "the team it joined laid out again";
    expect_as_fresh(changed, {u"delete from emp where id = 2", u"insert into lead values (2, 'Bob', 20)"}, preview);
    EXPECT_EQ(qx_message_box_count(), 0);
  }
}

/* ---- A drop-down Gridform's retrieve error --------------------------------------------------- */

/* A Gridform of one column whose values drop down from a list whose statement the database
 * refuses. */
const char16_t* const pick_from_missing =
    u"release 9;\n"
    u"detail(height=24)\n"
    u"table(column=(type=long name=dept dbname=\"dept\"))\n"
    u"column(band=detail id=1 name=dept x=\"2\" y=\"2\" width=\"100\" height=\"18\" tabsequence=10 "
    u"ddgf.name=missing ddgf.displaycolumn=name ddgf.datacolumn=id)\n";
const char16_t* const missing_list =
    u"release 9;\n"
    u"detail(height=16)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(20) name=name dbname=\"name\")\n"
    u" retrieve=\"select id, name from no_such_table\")\n"
    u"column(band=detail id=2 name=name x=\"1\" y=\"1\" width=\"100\" height=\"14\")\n";

struct ErrorWatch {
  GFControl* control = nullptr;           /* who received GFN_DBERROR */
  std::string text;
  int count = 0;
};
intptr_t watch_error(GFControl* control, int code, const GFEventArgs* args, void* data) {
  if (code != GFN_DBERROR) return 0;
  auto* watch = (ErrorWatch*)data;
  watch->control = control;
  watch->text = narrow((const WCHAR*)args->words[1]);
  watch->count++;
  return 1;                               /* handled: no message box */
}

/* The database error of a drop-down Gridform's retrieve reaches the Gridform that owns the
 * drop-down, which the script sees; handled there, no box shows. */
TEST_F(NestedUpkeepTest, ADropDownGridformsRetrieveErrorReachesItsOwner) {
  test_definitions::definitions[u"missing"] = missing_list;
  GFControl* owner = nullptr;
  {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    owner = gfCompile(pick_from_missing, error, nullptr);
    ASSERT_NE(owner, nullptr) << narrow(error);
  }
  gfAttachControl(owner, nullptr);
  ErrorWatch watch;
  gfSetNotifyHook(owner, watch_error, &watch);
  gfSetEventFlags(owner, 0x20000000u, 0);
  VmTransaction* transaction = connect();
  owner->table->connection.transaction = transaction;
  ASSERT_EQ(gfInsertRowAt(owner, 0), 1);
  HWND host = CreateWindowW(u"QxChainHost", u"", WS_VISIBLE, 0, 0, WIDTH, HEIGHT, nullptr, nullptr, nullptr, nullptr);
  HWND window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, WIDTH, HEIGHT, host,
                               nullptr, nullptr, owner);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(watch.count, 1);
  EXPECT_EQ(watch.control, owner);
  EXPECT_NE(watch.text.find("Select error"), std::string::npos) << watch.text;
  EXPECT_NE(watch.text.find("no_such_table"), std::string::npos) << watch.text;
  EXPECT_EQ(qx_message_box_count(), 0);
  DestroyWindow(window);
  DestroyWindow(host);
  vm_trans_free(transaction);
}

/* ---- The current cell after an update --------------------------------------------------- */

/* Named rows whose ids the database gives. */
const char16_t* const named_with_identity =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"emp.id\" key=yes identity=yes)\n"
    u" column=(type=char(20) name=name dbname=\"emp.name\" update=yes)\n"
    u" retrieve=\"select id, name from emp order by id\" update=\"emp\" updatewhere=0)\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"50\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=2 name=name x=\"60\" y=\"1\" width=\"90\" height=\"16\" tabsequence=20)\n";

struct CurrentCellTest : WindowTest, SqliteFile {
  VmTransaction* transaction = nullptr;
  CurrentCellTest() : SqliteFile("cell.db") {}
  void TearDown() override {
    WindowTest::TearDown();
    if (transaction) vm_trans_free(transaction);
  }
  /* A window on an empty table with one new row named Ann, the current cell at tab. */
  void open(int tab) {
    if (window) DestroyWindow(window);
    else if (control) gfFree(control);
    window = nullptr;
    if (transaction) vm_trans_commit(transaction);   /* the file is free for the next case */
    execute({u"drop table if exists emp", u"create table emp (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(20))"});
    compile(named_with_identity);
    ASSERT_NE(create(), nullptr);
    if (!transaction) transaction = connect();
    ASSERT_EQ(gfSetTrans(window, transaction), 0);
    ASSERT_EQ(gfInsertRowAt(control, 0), 1);
    ASSERT_EQ(gfSetItemString(window, 1, 2, u"Ann"), 0);
    gfMoveCurrentCell(control, 0, (int16_t)tab);
    ASSERT_NE(editor(), nullptr);
  }
  bool pending() const { return (control->state & GF_ST_EDIT_CHANGED) != 0; }
};

/* After an update the current cell is set again: it shows what the database wrote into it.
 * Text pending in its editor is neither accepted after the run nor thrown away: it stays,
 * pending, for the next accept. */
TEST_F(CurrentCellTest, AnUpdateSetsTheCurrentCellAgainAndKeepsWhatIsStillPending) {
  struct Case {
    const char* name;
    int tab;                              /* 0 the id, 1 the name */
    const char16_t* typed;                /* NULL: nothing typed */
    WPARAM no_accept;
    const char* shown;                    /* the editor's text afterwards */
    bool still_pending;
    LRESULT next_update;                  /* an accepting update after it */
  } cases[] = {
      {"nothing typed: the id the database gave", 0, nullptr, 0, "1", false, 0},
      {"typed and accepted first", 1, u"Bo", 0, "Bo", false, 0},
      {"typed, the run told not to accept", 1, u"Bo", 1, "Bo", true, 0},
      {"typed text that will not pass, the run told not to accept", 0, u"abc", 1, "abc", true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(open(c.tab));
    if (c.typed) {
      SetWindowTextW(editor(), c.typed);
      control->state |= GF_ST_EDIT_CHANGED;
    }
    qx_message_box_reset();
    EXPECT_EQ(send(GFM_UPDATE, c.no_accept), 0);
    EXPECT_EQ(qx_message_box_count(), 0);
    EXPECT_EQ(text_of(editor()), c.shown);
    EXPECT_EQ(pending(), c.still_pending);
    EXPECT_EQ(control->table->buffers[GF_PRIMARY].rows[0]->header.status & GF_ROW_MODIFIED, 0)
        << "the row was written";
    EXPECT_EQ(send(GFM_UPDATE), c.next_update);
    if (c.next_update == 0) {
      EXPECT_EQ(text_of(editor()), c.shown);
    }
  }
}

}  // namespace
