/* test_childdata.cpp - the rows of children saved with their parent's and loaded on demand:
 * nested-report instances (two levels, so that a grandchild's name carries its parent's
 * row) saved with the full state come back without a database, their definition written
 * once with one look-up entry; a drop-down Gridform child's rows come back when its editor
 * is made, and replace (not join) the rows of a child that is there already. */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../data/sql_script.h"
#include "data/crosstab_source.h"
#include "data/data.h"
#include "data/reports.h"
#include "edit/editor.h"
#include "store/store.h"
#include "view/window_fixture.h"
#include "support/controls.h"
#include "support/definitions.h"
#include "support/rows.h"

namespace {

/* Departments, each showing its employees (test_definitions::staff). */
const char16_t* const kDepartments =
    u"release 9;\n"
    u"detail(height=50)\n"
    u"table(column=(type=long name=dept dbname=\"dept\")\n"
    u" retrieve=\"select distinct dept from emp order by dept\")\n"
    u"report(band=detail name=staff dataobject=\"staff\" x=\"10\" y=\"5\" width=\"150\" "
    u"height=\"40\" nest_arguments=((\"dept\")))\n";
/* Two levels: each department's one row shows the staff of that department again. */
const char16_t* const kLevels =
    u"release 9;\n"
    u"detail(height=50)\n"
    u"table(column=(type=long name=dept dbname=\"dept\"))\n"
    u"report(band=detail name=mid dataobject=\"mid\" x=\"10\" y=\"5\" width=\"150\" "
    u"height=\"40\" nest_arguments=((\"dept\")))\n";
const char16_t* const kMid =
    u"release 9;\n"
    u"detail(height=40)\n"
    u"table(column=(type=long name=dept dbname=\"dept\")\n"
    u" retrieve=\"select distinct dept from emp where dept = :d\" arguments=((\"d\", number)))\n"
    u"report(band=detail name=staff dataobject=\"staff\" x=\"0\" y=\"0\" width=\"150\" "
    u"height=\"40\" nest_arguments=((\"dept\")))\n";

using test_definitions::definitions;
using test_definitions::loads;

/* A SQLite file of employees in departments 10 and 20, and a transaction on it. */
struct Database : SqliteFile {
  VmTransaction* transaction = nullptr;
  Database() : SqliteFile("emp.db") {
    execute({u"create table emp (id INTEGER, name VARCHAR(20), dept INTEGER)",
             u"insert into emp values (1, 'Ann', 10)", u"insert into emp values (2, 'Bob', 10)",
             u"insert into emp values (3, 'Cid', 20)",
             u"create table dept (id REAL, name VARCHAR(30))",
             u"insert into dept values (10, 'Sales')", u"insert into dept values (20, 'Support')"});
    transaction = connect();
  }
  ~Database() { vm_trans_free(transaction); }
};

struct Memory {
  IStorage* root = nullptr;
  Memory() { EXPECT_EQ(SXStgCreateMemory(nullptr, 0, 0, &root), S_OK); }
  ~Memory() { root->lpVtbl->Release(root); }
};

/* The size of a stream of a storage; -1 when it is not there. */
int64_t stream_size(IStorage* storage, const char16_t* name) {
  IStream* s = nullptr;
  if (!gfOpenStream(storage, name, &s)) return -1;
  STATSTG d;
  s->lpVtbl->Stat(s, &d, STATFLAG_NONAME);
  s->lpVtbl->Release(s);
  return d.cbSize.LowPart;
}

/* The texts of column 2 of a control's primary rows. */
std::vector<std::string> names(GFControl* child) {
  std::vector<std::string> out;
  GFRowBuffer& b = child->table->buffers[GF_PRIMARY];
  for (int32_t i = 0; i < b.count; i++) {
    void* v = gfItemGet(child->heap, child->table, 2, &b.rows[i]->slots[2]);
    out.push_back(narrow((const WCHAR*)v));
    gfItemRelease(child->heap, child->table, 2, &b.rows[i]->slots[2], v);
  }
  return out;
}

struct NestedData : testing::Test {
  Database db;
  void SetUp() override {
    definitions = {{u"staff", test_definitions::staff}, {u"mid", kMid}};
    loads = 0;
    gfSetNestedLoader(test_definitions::load);
  }
  void TearDown() override { gfSetNestedLoader(nullptr); }

  /* A parent of the definition with one row per department, on the database. */
  GFControl* parent(const char16_t* definition, std::vector<int32_t> depts) {
    GFControl* control = compile_checked(definition);
    for (size_t i = 0; i < depts.size(); i++)
      EXPECT_EQ(gfRowStoreCopy(control, (int32_t)i, 1, &depts[i]), 0);
    control->table->connection.transaction = db.transaction;
    return control;
  }
  /* The control a full-state storage holds, its rows loaded; definitions and child rows
   * come from the storage alone from here on. */
  GFControl* reload(IStorage* root) {
    gfSetNestedLoader(nullptr);
    loads = 0;
    GFControl* control = gfLoadFromStorage(nullptr, nullptr, 0, root);
    EXPECT_NE(control, nullptr);
    EXPECT_EQ(gfLoadDataStorageOf(root, control, 1), 0);
    return control;
  }
  /* A parent of departments saved whole into m and loaded back from it. */
  GFControl* saved_and_loaded(const std::vector<int32_t>& depts, Memory& m) {
    GFControl* control = parent(kDepartments, depts);
    EXPECT_EQ(gfWriteFullStateOf(control, m.root, 1), (int32_t)depts.size());
    gfFreeControl(control);
    return reload(m.root);
  }
  /* The names the child of a parent row shows, its instance made as a layout makes it. */
  std::vector<std::string> shown(GFControl* control, int32_t row) {
    auto* report = (GFReportObject*)control->detail_band->first;
    if (!gfCreateNestedInstance(control, report, row, 1)) return {"no instance"};
    GFControl* child = gfBindNested(control, 0, row, GF_NB_DETAIL);
    if (!child) return {"unbound"};
    std::vector<std::string> out = names(child);
    gfUnbindNested(child);
    return out;
  }
};

/* A child shown for three rows (departments 10, 20, 10) is one definition, written once under
 * one 86-byte look-up entry; each row's rows are a stream of their own and come back in
 * place of the retrieve, with no database and no other definition loader. */
TEST_F(NestedData, InstancesSavedWithTheFullStateComeBackWithoutTheDatabase) {
  GFControl* control = parent(kDepartments, {10, 20, 10});
  Memory m;
  ASSERT_EQ(gfWriteFullStateOf(control, m.root, 1), 3);
  EXPECT_EQ(loads, 1);
  IStorage* gfstg = nullptr;
  IStorage* nest = nullptr;
  ASSERT_TRUE(gfOpenSubStorage(m.root, u"gfstg", &gfstg));
  ASSERT_TRUE(gfOpenSubStorage(m.root, u"neststg", &nest));
  EXPECT_EQ(stream_size(gfstg, u"gflookup"), 4 + 86);
  EXPECT_GT(stream_size(gfstg, u"object_1"), 0);
  EXPECT_EQ(stream_size(gfstg, u"object_2"), -1) << "a child met again is not written again";
  for (const char16_t* name : {u"datanest_1_1_1", u"datanest_2_1_1", u"datanest_3_1_1"})
    EXPECT_GT(stream_size(nest, name), 0) << narrow(name);
  gfstg->lpVtbl->Release(gfstg);
  nest->lpVtbl->Release(nest);
  gfFreeControl(control);

  GFControl* loaded = reload(m.root);
  const std::vector<std::vector<std::string>> expected = {{"Ann", "Bob"}, {"Cid"}, {"Ann", "Bob"}};
  for (int32_t r = 0; r < 3; r++) EXPECT_EQ(shown(loaded, r), expected[r]) << "row " << r;
  EXPECT_EQ(loads, 0);

  /* retrieved afresh, the children retrieve too: the saved rows are forgotten */
  const char16_t* insert = u"insert into emp values (4, 'Zed', 20)";
  ASSERT_EQ(vm_sql_prepare(db.transaction, insert, 1), 0);
  ASSERT_EQ(vm_sql_execute(db.transaction, 0, insert), 0);
  vm_sql_close(db.transaction);
  ASSERT_EQ(vm_trans_commit(db.transaction), 0);
  loaded->table->connection.transaction = db.transaction;
  ASSERT_EQ(gfRetrieveRows(loaded, 0, nullptr), 2);
  EXPECT_EQ(shown(loaded, 1), (std::vector<std::string>{"Cid", "Zed"}));
  gfFreeControl(loaded);
}

/* A grandchild's stream names its parent's row too: without it the streams of the two
 * departments would clash and the second could not be written. */
TEST_F(NestedData, GrandchildrenOfEachRowComeBackUnderTheirOwnNames) {
  GFControl* control = parent(kLevels, {10, 20});
  Memory m;
  ASSERT_EQ(gfWriteFullStateOf(control, m.root, 1), 2);
  IStorage* nest = nullptr;
  ASSERT_TRUE(gfOpenSubStorage(m.root, u"neststg", &nest));
  for (const char16_t* name : {u"datanest_1_1_1", u"datanest_1_1_1_1_1", u"datanest_2_1_1", u"datanest_1_1_1_1_2"})
    EXPECT_GT(stream_size(nest, name), 0) << narrow(name);
  nest->lpVtbl->Release(nest);
  gfFreeControl(control);

  GFControl* loaded = reload(m.root);
  const std::vector<std::vector<std::string>> expected = {{"Ann", "Bob"}, {"Cid"}};
  for (int32_t r = 0; r < 2; r++) {
    auto* report = (GFReportObject*)loaded->detail_band->first;
    ASSERT_EQ(gfCreateNestedInstance(loaded, report, r, 1), 1);
    GFControl* mid = gfBindNested(loaded, 0, r, GF_NB_DETAIL);
    ASSERT_NE(mid, nullptr);
    ASSERT_EQ(mid->table->buffers[GF_PRIMARY].count, 1);
    EXPECT_EQ(shown(mid, 0), expected[r]) << "row " << r;
    gfUnbindNested(mid);
  }
  gfFreeControl(loaded);
}

/* A row whose instance has no stream (a row added after the save) keeps no rows and the
 * loader says so; the other rows are unaffected. */
TEST_F(NestedData, AnInstanceWithoutAStreamKeepsNoRows) {
  Memory m;
  GFControl* loaded = saved_and_loaded({10}, m);
  int32_t dept = 20;
  ASSERT_EQ(gfRowStoreCopy(loaded, 1, 1, &dept), 0);
  EXPECT_EQ(shown(loaded, 1), std::vector<std::string>{});
  EXPECT_EQ(shown(loaded, 0), (std::vector<std::string>{"Ann", "Bob"}));
  GFControl* child = gfBindNested(loaded, 0, 1, GF_NB_DETAIL);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(gfLoadNestedData(loaded->store->nest_storage, loaded, child, 1, GF_NB_DETAIL), -8);
  gfUnbindNested(child);
  gfFreeControl(loaded);
}

/* An operation that holds the child's rows (a retrieve whose event loads the saved rows
 * again) refuses the load: the loader answers failure and the child keeps the rows it held,
 * rather than the saved rows read on top of them. */
TEST_F(NestedData, ALoadIntoAChildWhoseRowsAreHeldAnswersFailureAndKeepsThem) {
  Memory m;
  GFControl* loaded = saved_and_loaded({10}, m);
  ASSERT_EQ(shown(loaded, 0), (std::vector<std::string>{"Ann", "Bob"}));
  GFControl* child = gfBindNested(loaded, 0, 0, GF_NB_DETAIL);
  ASSERT_NE(child, nullptr);
  {
    GFRowsHold hold(child);
    EXPECT_EQ(gfLoadNestedData(loaded->store->nest_storage, loaded, child, 0, GF_NB_DETAIL), GF_FAILED);
    EXPECT_EQ(names(child), (std::vector<std::string>{"Ann", "Bob"}));
  }
  gfUnbindNested(child);
  gfFreeControl(loaded);
}

/* A crosstab child saves the source rows of its retrieve in each instance's stream and gets
 * them back as its source table, its own table left without rows. */
TEST_F(NestedData, CrosstabChildKeepsItsSourceRows) {
  definitions[u"xt"] =
      u"release 9;\ngridform(processing=4)\ndetail(height=20)\n"
      u"table(column=(type=long name=dept dbname=\"dept\") retrieve=\"select dept, name from emp order by id\")\n"
      u"crosstab(band=foreground columns=\"dept\" rows=\"dept\" values=\"count(dept for crosstab)\" "
      u"sourcenames=\"dept, who\")\n";
  const char16_t* kCrosstabParent =
      u"release 9;\ndetail(height=50)\ntable(column=(type=long name=dept dbname=\"dept\"))\n"
      u"report(band=detail name=xt dataobject=\"xt\" x=\"10\" y=\"5\" width=\"150\" height=\"40\")\n";
  GFControl* control = parent(kCrosstabParent, {10, 20});
  Memory m;
  ASSERT_EQ(gfWriteFullStateOf(control, m.root, 1), 2);
  gfFreeControl(control);

  GFControl* loaded = reload(m.root);
  auto* report = (GFReportObject*)loaded->detail_band->first;
  for (int32_t r = 0; r < 2; r++) {
    ASSERT_EQ(gfCreateNestedInstance(loaded, report, r, 1), 1);
    GFControl* child = gfBindNested(loaded, 0, r, GF_NB_DETAIL);
    ASSERT_NE(child, nullptr);
    GFCrosstabObject* crosstab = gfFindCrosstabObject(child);
    ASSERT_TRUE(crosstab && crosstab->source_table) << "row " << r;
    EXPECT_EQ(narrow(crosstab->source_table->columns[2].name), "who");
    EXPECT_EQ(rows_text(child, crosstab->source_table), "10 Ann | 10 Bob | 20 Cid | ") << "row " << r;
    EXPECT_EQ(child->table->column_count, 2);
    EXPECT_EQ(child->table->buffers[GF_PRIMARY].count, 0);
    gfUnbindNested(child);
  }
  gfFreeControl(loaded);
}

/* ---- Drop-down Gridform children ---------------------------------------------------------- */

const char16_t* const kChooser =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"detail(height=24)\n"
    u"table(column=(type=number name=dept dbname=\"dept\"))\n"
    u"column(band=detail id=1 name=dept x=\"2\" y=\"2\" width=\"100\" height=\"18\" tabsequence=10 "
    u"ddgf.name=depts ddgf.displaycolumn=name ddgf.datacolumn=id)\n";
const char16_t* const kDepts =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"detail(height=16)\n"
    u"table(column=(type=number name=id dbname=\"id\")\n"
    u" column=(type=char(30) name=name dbname=\"name\")\n"
    u" retrieve=\"select id, name from dept order by id\")\n"
    u"column(band=detail id=2 name=name x=\"1\" y=\"1\" width=\"100\" height=\"14\")\n";

struct DropDownData : WindowTest {
  Database db;
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    control = nullptr;
    definitions = {{u"depts", kDepts}};
    gfSetNestedLoader(test_definitions::load);
  }
  void TearDown() override {
    WindowTest::TearDown();
    gfSetNestedLoader(nullptr);
  }
  /* The chooser with one row in a window; its child retrieves through the transaction when
   * one is given. */
  void open(VmTransaction* transaction, IStorage* saved = nullptr) {
    compile(kChooser);
    control->table->connection.transaction = transaction;
    if (saved) ASSERT_EQ(gfLoadDataStorageOf(saved, control, 0), 0);
    else ASSERT_EQ(gfInsertRowAt(control, 0), 1);
    ASSERT_NE(create(WS_CHILD | WS_VISIBLE, 230, 100), nullptr);
  }
  GFControl* child() {
    auto* object = (GFColumnObject*)control->table->columns[1].object;
    GFEditorSlot* slot = gfEditorSlotAt(control, object->editor_slot);
    return slot && slot->list ? gfWindowControl(slot->list) : nullptr;
  }
};

TEST_F(DropDownData, ChildRowsComeBackWhenItsEditorIsMadeAndReplaceRowsHeld) {
  open(db.transaction);
  ASSERT_NE(child(), nullptr);
  ASSERT_EQ(names(child()), (std::vector<std::string>{"Sales", "Support"}));
  Memory m;
  ASSERT_EQ(gfWriteDataStreamsOf(m.root, control, 0), 0);
  IStorage* nest = nullptr;
  ASSERT_TRUE(gfOpenSubStorage(m.root, u"neststg", &nest));
  EXPECT_GT(stream_size(nest, u"dataddgf_0_1_0"), 0) << "depth 0, column 1, first row of the band";
  nest->lpVtbl->Release(nest);

  /* loaded again into the same window: the child's two rows are replaced, not doubled */
  ASSERT_EQ(gfLoadDataStorageOf(m.root, control, 0), 0);
  EXPECT_EQ(names(child()), (std::vector<std::string>{"Sales", "Support"}));
  /* an operation holds the child's rows: its saved rows are not read over them */
  {
    GFRowsHold hold(child());
    EXPECT_EQ(gfLoadDataStorageOf(m.root, control, 0), -8);
    EXPECT_EQ(names(child()), (std::vector<std::string>{"Sales", "Support"}));
  }
  DestroyWindow(window);
  window = nullptr;
  control = nullptr;

  /* a new chooser without a database: the child made with its window reads the saved rows */
  open(nullptr, m.root);
  ASSERT_NE(child(), nullptr);
  EXPECT_EQ(names(child()), (std::vector<std::string>{"Sales", "Support"}));
}

}  // namespace
