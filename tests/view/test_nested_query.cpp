/* test_nested_query.cpp - query criteria in nested reports: a report's CRITERIA reaching its
 * child before the first retrieve (":name" values standing for the owner's row), the
 * children that cannot take criteria, query mode kept away from a child that serves many
 * parent rows, and the rows a child's definition carries put in order like retrieved ones. */
#include "nested_tree.h"

#include "data/query.h"
#include "props/props.h"

namespace {

/* A definition with an attribute put into the statement of the object named: `name=X `
 * becomes `name=X attribute `. */
std::u16string with(const char16_t* definition, const char16_t* object, const std::u16string& attribute) {
  std::u16string text = definition, mark = u"name=" + std::u16string(object) + u" ";
  size_t at = text.find(mark);
  EXPECT_NE(at, std::u16string::npos);
  return text.insert(at + mark.size(), attribute + u" ");
}

/* The employees without their tasks: a child that holds no report of its own. */
std::u16string staff_alone() {
  std::u16string text = employees;
  return text.substr(0, text.find(u"report("));
}

/* Message 14037. */
const std::u16string no_criteria =
    u"Cannot apply criteria to a select statement with a union or nested select or nested report.";

struct NestedQueryTest : NestedTreeTest {
  std::vector<std::u16string> texts;      /* the definitions the loader hands out */

  void use(const std::u16string& top, const std::u16string& staff, const char16_t* work = tasks) {
    texts = {top, staff};
    top_definition = texts[0].c_str();
    test_definitions::definitions = {{u"employees", texts[1].c_str()}, {u"tasks", work}};
  }
  void TearDown() override {
    top_definition = departments;
    NestedTreeTest::TearDown();
  }
  /* The employees' child and the tasks' child of a tree (NULL where none was made). */
  GFControl* staff(Tree& t) { return t.child(t.top); }
  GFControl* work(Tree& t) {
    GFControl* s = staff(t);
    if (!s || gfBindNested(t.top, 0, 0, GF_NB_DETAIL) != s) return nullptr;
    GFControl* w = t.child(s);
    gfUnbindNested(s);
    return w;
  }
};

/* A report's criteria go into its child's criteria rows when the child loads, and every
 * parent row's retrieve takes them: the tree shows what a tree without criteria shows once
 * the rows they leave out are gone from the file. A ":name" value reads the owner's column
 * in the row the child serves. */
TEST_F(NestedQueryTest, AReportsCriteriaShowAsAFreshRetrieveOfTheRowsTheyKeep) {
  struct Case {
    const char* name;
    int level;                            /* 2: criteria on the employees, 3: on the tasks */
    const char16_t* criteria;             /* the CRITERIA text: ~t between columns, ~r~n rows */
    const char16_t* sql;                  /* what leaves the file with the rows they keep */
    int boxes = 0;                        /* message boxes while the tree opens */
    bool holding_tasks = false;           /* level 2: the employees hold their tasks' report */
  } cases[] = {
      {"a comparison", 3, u"~t> 2", u"delete from task where hours <= 2"},
      {"rows joined by or", 3, u"~t< 2~r~n~t> 5", u"delete from task where hours >= 2 and hours <= 5"},
      {"a row joined by its own and", 3, u"~t>= 2~r~n~tand <= 4", u"delete from task where hours < 2 or hours > 4"},
      {"the owner's id in each row", 3, u"~t> :id", u"delete from task where hours <= emp"},
      {"a name left out", 2, u"~t<> Bob", u"delete from emp where name = 'Bob'"},
      {"a list of names", 2, u"~tin (Ann, Cid)", u"delete from emp where name not in ('Ann', 'Cid')"},
      /* a child holding reports itself takes its criteria before it is linked to its parent */
      {"a name left out of employees with tasks", 2, u"~t<> Bob", u"delete from emp where name = 'Bob'", 0, true},
      /* the report passes the employee's id only: the cell is refused and stays empty */
      {"an owner value the report does not pass", 3, u"~t> :name", nullptr, 1},
  };
  for (bool preview : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(preview ? "in the preview" : "on the screen");
      std::u16string criteria = u"criteria=\"" + std::u16string(c.criteria) + u"\"";
      std::u16string top = departments;
      std::u16string staff_text = c.level == 2 && !c.holding_tasks ? staff_alone() : std::u16string(employees);
      if (c.level == 2) use(with(departments, u"staff", criteria), staff_text);
      else use(top, with(employees, u"work", criteria));
      qx_message_box_reset();
      Tree changed;
      ASSERT_NO_FATAL_FAILURE(open(changed, preview));
      GFControl* child = c.level == 2 ? staff(changed) : work(changed);
      ASSERT_NE(child, nullptr);
      EXPECT_NE(child->table->query_state, nullptr) << "the criteria rows were made";
      EXPECT_FALSE(child->flags_a & GF_FA_QUERYMODE) << "the child left query mode";
      EXPECT_EQ(qx_message_box_count(), c.boxes);
      use(top, staff_text);
      expect_as_fresh(changed, c.sql ? std::vector<std::u16string>{c.sql} : std::vector<std::u16string>{}, preview);
    }
}

/* An owner value whose item is null selects the child's null items ("is NULL"), where a
 * comparison with null would select none. */
TEST_F(NestedQueryTest, AnOwnerValueThatIsNullSelectsTheNullItems) {
  const std::vector<std::u16string> heads = {
      u"alter table dept add column head VARCHAR(20)", u"update dept set head = 'Ann' where dept = 10",
      u"insert into emp values (4, null, 20)"};
  std::u16string top = departments;
  top.insert(top.find(u" retrieve="), u" column=(type=char(20) name=head dbname=\"head\")");
  top.replace(top.find(u"select dept from"), 16, u"select dept, head from");
  top.replace(top.find(u"nest_arguments=((\"dept\"))"), 25, u"nest_arguments=((\"dept\"), (\"head\"))");
  std::u16string staff = staff_alone();
  staff.replace(staff.find(u"((\"d\", number))"), 15, u"((\"d\", number), (\"h\", string))");
  execute(heads);
  use(with(top.c_str(), u"staff", u"criteria=\"~t= :head\""), staff);
  Tree changed;
  ASSERT_NO_FATAL_FAILURE(open(changed));
  EXPECT_EQ(qx_message_box_count(), 0);
  GFControl* child = gfBindNested(changed.top, 0, 1, GF_NB_DETAIL);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(gfRowCount(child), 1) << "the employee without a name";
  gfUnbindNested(child);
  use(top, staff);
  std::vector<std::u16string> sql = heads;
  sql.push_back(u"delete from emp where id <> 1 and id <> 4");
  fill();                                 /* the fresh tree's file: the same heads, fewer staff */
  expect_as_fresh(changed, sql);
}

/* A child that cannot take criteria says so once (14037) and retrieves nothing; the rows
 * after the first get no child. */
TEST_F(NestedQueryTest, AChildThatCannotTakeCriteriaShowsTheMessageOnce) {
  std::u16string leaf = staff_alone();
  std::u16string union_select = leaf;
  size_t order = union_select.find(u" order by id");
  union_select.replace(order, 12, u" union select id, name from emp where 1 = 0");
  struct Case {
    const char* name;
    std::u16string top, staff;
  } cases[] = {
      {"a union", with(departments, u"staff", u"criteria=\"~t<> Bob\""), union_select},
      {"the child asks for criteria itself", departments,
       with(leaf.c_str(), u"id", u"criteria.dialog=yes")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    use(c.top, c.staff);
    qx_message_box_reset();
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t));
    EXPECT_EQ(qx_message_box_count(), 1);
    EXPECT_EQ(std::u16string((const char16_t*)qx_message_box_last_text()), no_criteria);
    GFNestedInstance* first = gfNestedInstanceAt(t.top, 0, 0, GF_NB_DETAIL);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->flags & GF_NI_NO_CRITERIA);
    GFControl* child = gfBindNested(t.top, 0, 0, GF_NB_DETAIL);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(gfRowCount(child), 0) << "nothing retrieved";
    gfUnbindNested(child);
    GFNestedInstance* second = gfNestedInstanceAt(t.top, 0, 1, GF_NB_DETAIL);
    EXPECT_TRUE(!second || !second->child) << "no child for the next row";
  }
}

/* Query mode asked of a nested child, on or off, by Modify or the export, is refused: the
 * child shows the rows of every parent row through one table. Nor does the Gridform holding
 * the reports change query mode: its criteria rows would have no instances. The tree stays
 * as a fresh retrieve shows it, and no criteria rows are left. */
TEST_F(NestedQueryTest, QueryModeAskedOfANestedChildLeavesTheTreeAsRetrieved) {
  struct Case {
    const char* name;
    int level;
    const char16_t* modify;
  } cases[] = {
      {"query mode on the departments", 1, u"gridform.querymode=yes"},
      {"query clear on the departments", 1, u"gridform.queryclear=yes"},
      {"query mode on the employees", 2, u"gridform.querymode=yes"},
      {"query mode on the tasks", 3, u"gridform.querymode=yes"},
      {"query sort on the tasks", 3, u"gridform.querysort=yes"},
      {"query mode on and off again", 3, u"gridform.querymode=yes gridform.querymode=no"},
  };
  for (bool preview : {false, true})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE(preview ? "in the preview" : "on the screen");
      Tree changed;
      ASSERT_NO_FATAL_FAILURE(open(changed, preview));
      point_at(changed, 1, 0);
      GFControl* child = c.level == 1 ? changed.top : c.level == 2 ? staff(changed) : work(changed);
      ASSERT_NE(child, nullptr);
      HWND window = changed.window_of(child);
      EXPECT_EQ(gfCanChangeQryMode(window), 0);
      WCHAR* error = gfModify(window, c.modify);
      EXPECT_NE(error, nullptr) << "the Modify is refused";
      if (error) gfStgFree(window, error);
      EXPECT_FALSE(child->flags_a & GF_FA_QUERYMODE);
      EXPECT_EQ(child->table->query_state, nullptr);
      if (c.level == 1) {                 /* the criteria dialog is refused with 14037 */
        qx_message_box_reset();
        WCHAR* criteria = nullptr;
        EXPECT_EQ(gfQryDialog(child, child->table->retrieve, 0, nullptr, nullptr, &criteria), -1);
        EXPECT_EQ(criteria, nullptr);
        EXPECT_EQ(qx_message_box_count(), 1);
        EXPECT_EQ(std::u16string((const char16_t*)qx_message_box_last_text()), no_criteria);
      }
      expect_as_fresh(changed, {}, preview);
    }
}

/* The employees of one department list, in a Gridform of their own file. */
const char16_t* const roster_file =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"summary(height=18)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(20) name=name dbname=\"name\")\n"
    u" retrieve=\"select id, name from roster\" sort=\"name A\" filter=\"id <> 2\")\n";
const char16_t* const roster_objects =
    u"column(band=detail id=2 name=name x=\"1\" y=\"1\" width=\"40\" height=\"18\"" LOOK u")\n"
    u"compute(band=summary name=total expression=\"sum(id for all)\" x=\"1\" y=\"1\" "
    u"width=\"60\" height=\"16\"" LOOK u")\n";

/* Rows that come with a child's definition are sorted, filtered and totalled in every parent
 * row as the same rows retrieved would be: both trees lay out and paint alike. */
TEST_F(NestedQueryTest, RowsOfAChildsDefinitionAreOrderedAsRetrievedOnes) {
  execute({u"drop table if exists roster", u"create table roster (id INTEGER, name VARCHAR(20))",
           u"insert into roster values (1, 'Cid')", u"insert into roster values (2, 'Bob')",
           u"insert into roster values (3, 'Ann')", u"insert into roster values (4, 'Dee')"});
  std::u16string carried = std::u16string(roster_file) +
                           u"data(1, \"Cid\", 2, \"Bob\", 3, \"Ann\", 4, \"Dee\")\n" + roster_objects;
  std::u16string retrieved = std::u16string(roster_file) + roster_objects;
  for (bool preview : {false, true}) {
    SCOPED_TRACE(preview ? "in the preview" : "on the screen");
    use(departments, carried);
    Tree rows;
    ASSERT_NO_FATAL_FAILURE(open(rows, preview));
    GFNestedInstance* second = gfNestedInstanceAt(rows.top, 0, 1, GF_NB_DETAIL);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->flags & GF_NI_DEFINITION_ROWS);
    for (int32_t r = 0; r < 2; r++) {
      SCOPED_TRACE(r);
      GFControl* child = gfBindNested(rows.top, 0, r, GF_NB_DETAIL);
      ASSERT_NE(child, nullptr);
      std::string names;
      for (int32_t k = 0; k < gfRowCount(child); k++) {
        WCHAR name[21] = {0};
        gfGetItemString(rows.window_of(child), k + 1, 2, name, 20, GF_PRIMARY, 0);
        names += narrow(name) + " ";
      }
      gfUnbindNested(child);
      EXPECT_EQ(names, "Ann Cid Dee ");
    }
    rows.paint();
    use(departments, retrieved);
    Tree fetched;
    ASSERT_NO_FATAL_FAILURE(open(fetched, preview));
    EXPECT_TRUE(shape(rows) == shape(fetched)) << show(shape(rows)) << " against " << show(shape(fetched));
    EXPECT_EQ(first_difference(rows, fetched), "") << "the first pixel that differs";
  }
}

}  // namespace
