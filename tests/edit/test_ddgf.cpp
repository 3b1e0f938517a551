/* test_ddgf.cpp - the drop-down Gridform edit style against a SQLite file built here: the
 * child retrieves with the parent's transaction (or copies of its connection texts, whose
 * password reaches no message), rows are found by data and display value (numbers in the
 * locale's form, computed fields by expression), the cell shows the display value, typed
 * quotes and pattern characters find themselves, a choice in the child stores its data
 * value, and a Gridform that would drop down itself gets no child. */
#include <filesystem>
#include <map>
#include <string>

#include "../data/sql_script.h"
#include "data/data.h"
#include "data/query.h"
#include "data/reports.h"
#include "edit/editor.h"
#include "view/window_fixture.h"
#include "support/definitions.h"

namespace {

/* Parent: an employee's department, chosen through the "depts" child by its name. */
const char16_t* const parent_definition =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"detail(height=24)\n"
    u"table(column=(type=number name=dept dbname=\"dept\")\n"
    u" column=(type=char(20) name=code dbname=\"code\"))\n"
    u"column(band=detail id=1 name=dept x=\"2\" y=\"2\" width=\"100\" height=\"18\" tabsequence=10 "
    u"ddgf.name=depts ddgf.displaycolumn=name ddgf.datacolumn=id ddgf.allowedit=yes "
    u"font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=2 name=code x=\"110\" y=\"2\" width=\"100\" height=\"18\" tabsequence=20 "
    u"ddgf.name=depts ddgf.displaycolumn=name ddgf.datacolumn=tag font.face=\"Arial\" font.height=\"-8\")\n";

/* The departments, in the order a text or pattern read unescaped would find the wrong one. */
#define DEPARTMENTS                                                                  \
  u"release 9;\n"                                                                    \
  u"gridform(units=1)\n"                                                             \
  u"detail(height=16)\n"                                                             \
  u"table(column=(type=number name=id dbname=\"id\")\n"                              \
  u" column=(type=char(30) name=name dbname=\"name\")\n"                             \
  u" retrieve=\"select id, name from dept order by seq\")\n"

/* The child: the departments with a computed tag (the name in brackets). */
const char16_t* const depts_definition =
    DEPARTMENTS
    u"column(band=detail id=2 name=name x=\"1\" y=\"1\" width=\"100\" height=\"14\")\n"
    u"compute(band=detail name=tag expression=\"'[' + name + ']'\" x=\"110\" y=\"1\" width=\"60\" "
    u"height=\"14\")\n";

/* A definition whose column drops down the definition itself. */
const char16_t* const self_definition =
    DEPARTMENTS
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"60\" height=\"14\" tabsequence=10 "
    u"ddgf.name=self ddgf.displaycolumn=name ddgf.datacolumn=id)\n";

using test_definitions::definitions;
using test_definitions::loads;

struct DdgfTest : WindowTest, SqliteFile {
  VmTransaction* transaction = nullptr;
  DdgfTest() : SqliteFile("depts.db") {}

  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    control = nullptr;
    /* Rows that a text or pattern read unescaped would find first come first. */
    execute({u"create table dept (seq INTEGER, id REAL, name VARCHAR(30))",
                u"insert into dept values (1, 10, 'Sales')", u"insert into dept values (2, 1.5, 'aXbYc')",
                u"insert into dept values (3, 20, 'a.b*c')", u"insert into dept values (4, 30, 'O''Brien \"x\" ~1')",
                u"insert into dept values (5, 40, 'Support')", u"insert into dept values (6, NULL, 'Nobody')"});
    definitions = {{u"depts", depts_definition}, {u"self", self_definition}};
    loads = 0;
    gfSetNestedLoader(test_definitions::load);
    qx_message_box_reset();
  }
  void TearDown() override {
    WindowTest::TearDown();
    gfSetNestedLoader(nullptr);
    if (transaction) vm_trans_free(transaction);
  }

  /* The parent with one row (dept 20) in a window; the transaction attached unless the
   * connection texts are used. */
  void open(const char16_t* definition = parent_definition, bool attach = true) {
    compile(definition);
    if (attach) {
      ASSERT_EQ(vm_trans_create(nullptr, u"SQLite", u"", u"", u"", u"", 0, &transaction), 0);
      ASSERT_EQ(vm_trans_connect(transaction, file.c_str(), u"", u"", 0), 0);
      control->table->connection.transaction = transaction;
    }
    ASSERT_EQ(gfInsertRowAt(control, 0), 1);
    if (definition == parent_definition) set_dept(u"20");
    ASSERT_NE(create(WS_CHILD | WS_VISIBLE, 230, 100), nullptr);
    SetFocus(window);
    UpdateWindow(window);
  }
  /* The parent with one row (dept 20) and no window, the transaction attached. */
  void open_windowless(const char16_t* definition = parent_definition) {
    compile(definition);
    ASSERT_EQ(vm_trans_create(nullptr, u"SQLite", u"", u"", u"", u"", 0, &transaction), 0);
    ASSERT_EQ(vm_trans_connect(transaction, file.c_str(), u"", u"", 0), 0);
    control->table->connection.transaction = transaction;
    ASSERT_EQ(gfInsertRowAt(control, 0), 1);
    if (definition == parent_definition) set_dept(u"20");
  }
  /* The child a column has without a window; NULL none made. */
  GFControl* windowless(int column = 1) {
    GFDropDownChildren* made = control->dropdown_children;
    for (int32_t i = 0; made && i < made->count; i++)
      if (made->entries[i].column_id == column) return made->entries[i].child;
    return nullptr;
  }
  void set_dept(const char16_t* text) {
    void* value = gfColumnValueFromText(control->heap, &control->table->columns[1], text);
    ASSERT_EQ(gfRowStoreValue(control, 0, 1, value), 0);
  }
  GFColumnObject* object(int column) { return (GFColumnObject*)control->table->columns[column].object; }
  GFEditorSlot* slot(int column) { return gfEditorSlotAt(control, object(column)->editor_slot); }
  GFControl* child(int column = 1) { return gfWindowControl(slot(column)->list); }
  int32_t find(const char16_t* text, int display, int column = 1) {
    return gfDdgfFindRow(control, text, object(column), display);
  }
  std::string shown(int column = 1) {
    WCHAR text[64];
    gfDdgfDisplayText(control, text, 64, 0, object(column));
    return narrow(text);
  }
};

TEST_F(DdgfTest, ChildRetrievesWithTheParentsTransactionAndFindsRowsByValue) {
  open();
  ASSERT_NE(child(), nullptr);
  EXPECT_EQ(loads, 2) << "each column loads its own child";
  EXPECT_EQ(child()->table->buffers[GF_PRIMARY].count, 6);
  EXPECT_EQ(child()->table->connection.transaction, nullptr) << "the borrowed transaction goes back";
  EXPECT_EQ(find(u"20", 0), 3);
  EXPECT_EQ(find(u"Support", 1), 5);
  EXPECT_EQ(find(u"", 0), 6) << "an empty text finds the null data item";
  EXPECT_EQ(find(u"twenty", 0), 0) << "no number";
  EXPECT_EQ(find(u"[Sales]", 0, 2), 1) << "a computed data column is searched by expression";
  gfWindowState(control)->decimal = u',';
  EXPECT_EQ(find(u"1,5", 0), 2) << "numbers in the locale's form";
  EXPECT_EQ(shown(), "a.b*c");
  set_dept(u"99");
  EXPECT_EQ(shown(), "99") << "no row: the item's own text";
  /* A child with rows is not retrieved again. */
  SendMessageW(window, GFM_RETRIEVE, 0, 0);
  EXPECT_EQ(child()->table->buffers[GF_PRIMARY].count, 6);
}

TEST_F(DdgfTest, TypedQuotesAndPatternCharactersFindThemselves) {
  open();
  const char16_t* quoted = u"O'Brien \"x\" ~1";
  EXPECT_EQ(find(quoted, 1), 4);
  EXPECT_EQ(find(u"[O'Brien \"x\" ~1]", 0, 2), 4) << "and inside the find expression";
  ASSERT_EQ(gfMoveCursor(control, 12, 1), 0);
  EXPECT_EQ(gfDdgfFindPrefix(slot(1)->list, control, u"a.b*"), 3) << "not aXbYc";
  EXPECT_EQ(gfDdgfFindPrefix(slot(1)->list, control, u"o'brien \"x\" ~"), 4);
  EXPECT_EQ(gfDdgfFindPrefix(slot(1)->list, control, u"s"), 1);
  /* Type-ahead from the selected row 3: one character finds the next row with that initial,
   * wrapping to the top. */
  EXPECT_EQ(gfDdgfIncrementalSearch(slot(1)->list, control, u"s"), 1);
  int32_t first = child()->table->current_row;
  EXPECT_EQ(gfDdgfIncrementalSearch(slot(1)->list, control, u"s"), 1);
  int32_t second = child()->table->current_row;
  EXPECT_EQ(gfDdgfIncrementalSearch(slot(1)->list, control, u"s"), 1);
  EXPECT_EQ(std::vector<int32_t>({first, second, child()->table->current_row}), std::vector<int32_t>({4, 0, 4}));
  EXPECT_EQ(gfDdgfIncrementalSearch(slot(1)->list, control, u"a.b*"), 1);
  EXPECT_EQ(child()->table->current_row, 2);
  WCHAR text[32];
  GetWindowTextW(slot(1)->editor, text, 32);
  EXPECT_EQ(narrow(text), "a.b*c") << "the editor shows the row found";
}

TEST_F(DdgfTest, AChoiceInTheChildStoresItsDataValueAndTheCellShowsItsName) {
  open();
  ASSERT_EQ(gfMoveCursor(control, 12, 1), 0);
  GFEditorSlot* s = slot(1);
  WCHAR text[32];
  GetWindowTextW(s->editor, text, 32);
  EXPECT_EQ(narrow(text), "a.b*c") << "the editor shows the display value";
  EXPECT_EQ(gfEditorDropDownKey(control, VK_F4), 1);
  EXPECT_TRUE(IsWindowVisible(s->list));
  EXPECT_EQ(gfEditorListStep(control, VK_DOWN), 0);
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].rows[0]->slots[1].kind() != GF_SLOT_NULL, true);
  EXPECT_EQ(shown(), "O'Brien \"x\" ~1");
  EXPECT_EQ(of(GFN_ITEMCHANGED).size(), 1u);
  /* Typing a display value and moving on stores its data value. */
  SetWindowTextW(s->editor, u"Support");
  control->state |= GF_ST_EDIT_CHANGED;
  ASSERT_EQ(gfAcceptItemText(control, nullptr), 1);
  EXPECT_EQ(shown(), "Support");
  WCHAR* item = gfItemValueText(control, 0, object(1));
  EXPECT_EQ(narrow(item), "40");
  vm_mem_free(control->heap, item);
}

TEST_F(DdgfTest, ConnectionTextsAreCopiedAndTheirPasswordReachesNoMessage) {
  compile(parent_definition);
  GFTransInfo* c = &control->table->connection;
  std::u16string bad = widen((dir / "missing" / "x.db").string());
  const WCHAR* texts[] = {u"SQLite", u"", u"s3cr3t-pw", u"", bad.c_str(), u"", u"s3cr3t-db", u""};
  WCHAR** fields[] = {&c->dbms, &c->log_id, &c->log_pass, &c->server_name, &c->database, &c->user_id,
                      &c->db_pass, &c->db_parm};
  for (int i = 0; i < 8; i++) *fields[i] = vm_mem_strdup(control->heap, texts[i], 0);
  ASSERT_EQ(gfInsertRowAt(control, 0), 1);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE, 230, 100), nullptr);
  ASSERT_NE(child(), nullptr);
  EXPECT_EQ(narrow(child()->table->connection.log_pass), "s3cr3t-pw") << "copied for the child's own connect";
  EXPECT_GT(qx_message_box_count(), 0) << "the failed connect is reported";
  std::string message = narrow(qx_message_box_last_text());
  EXPECT_EQ(message.find("s3cr3t"), std::string::npos) << message;
}

TEST_F(DdgfTest, AGridformThatWouldDropDownItselfStopsAtItsOwnName) {
  open(self_definition);
  GFControl* first = gfWindowControl(slot(1)->list);
  ASSERT_NE(first, nullptr) << "the top Gridform is no drop-down child: it gets one";
  EXPECT_EQ(gfDdgfNameInChain(first, u"SELF"), 1);
  EXPECT_EQ(gfDdgfNameInChain(control, u"self"), 0);
  auto* inner = (GFColumnObject*)first->table->columns[1].object;
  GFEditorSlot* inner_slot = gfEditorSlotAt(first, inner->editor_slot);
  GFControl* second = inner_slot ? gfWindowControl(inner_slot->list) : nullptr;
  ASSERT_NE(second, nullptr);
  auto* last = (GFColumnObject*)second->table->columns[1].object;
  GFEditorSlot* last_slot = gfEditorSlotAt(second, last->editor_slot);
  ASSERT_NE(last_slot, nullptr);
  EXPECT_EQ(last_slot->list, nullptr) << "its parent bears the name";
  EXPECT_EQ(loads, 2);
}

TEST_F(DdgfTest, ANewChildTakesOverTheRowsOfTheOldOneOnReCreation) {
  open();
  GFControl* old = child();
  ASSERT_NE(old, nullptr);
  ASSERT_EQ(old->table->buffers[GF_PRIMARY].count, 6);
  gfEditorCreate(control, object(1), 1);
  ASSERT_NE(child(), nullptr);
  EXPECT_EQ(loads, 3) << "a new child was made";
  EXPECT_EQ(child()->table->buffers[GF_PRIMARY].count, 6) << "with the old child's rows, not retrieved";
  EXPECT_EQ(find(u"Support", 1), 5);
  const GFRowBuffer& rows = child()->table->buffers[GF_PRIMARY];
  for (int32_t r = 0; r < rows.count; r++)
    EXPECT_EQ(rows.rows[r]->header.status & (GF_ROW_NEW | GF_ROW_MODIFIED), 0) << "row " << r << " came unchanged";
}

/* A key out of the child's top or bottom moves the parent's current cell; out of the last
 * column with no move left the tab-out event fires when it is scripted. */
TEST_F(DdgfTest, AKeyOutOfTheChildMovesToTheNextOrPreviousColumn) {
  open();
  ASSERT_EQ(gfMoveCursor(control, 12, 1), 0);
  ASSERT_EQ(control->table->current_column, 0);
  HWND list = slot(1)->list;
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(10, GFN_DOWNOUT), (LPARAM)list);
  EXPECT_EQ(control->table->current_column, 1);
  HWND second = slot(2)->list;
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(10, GFN_UPOUT), (LPARAM)second);
  EXPECT_EQ(control->table->current_column, 0);
  gfControlState(control)->mask_b |= 0x8000000u;   /* GFN_TABOUT scripted */
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(10, GFN_DOWNOUT), (LPARAM)list);
  events.clear();
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(10, GFN_DOWNOUT), (LPARAM)second);
  EXPECT_EQ(control->table->current_column, 1);
  EXPECT_EQ(of(GFN_TABOUT).size(), 1u);
}

/* Entering query mode gives the children their lists for criteria; leaving it retrieves
 * them again, as the parent's rows come back. */
TEST_F(DdgfTest, ChildrenRetrieveAroundQueryMode) {
  std::u16string querying = parent_definition;   /* query mode needs a retrieve statement */
  querying.replace(querying.find(u"dbname=\"code\"))"), 16, u"dbname=\"code\") retrieve=\"select dept, code from emp\")");
  open(querying.c_str());
  auto emptied = [&] {
    /* an empty child refuses the empty range; the count that follows is what is checked */
    (void)gfRowsDiscardOf(child(), 1, child()->table->buffers[GF_PRIMARY].count, GF_PRIMARY);
    return child()->table->buffers[GF_PRIMARY].count;
  };
  ASSERT_EQ(emptied(), 0);
  ASSERT_EQ(gfToggleQueryMode(control, 1), 1);
  EXPECT_EQ(child()->table->buffers[GF_PRIMARY].count, 6) << "retrieved before entering";
  ASSERT_EQ(emptied(), 0);
  ASSERT_EQ(gfToggleQueryMode(control, 1), 1);
  EXPECT_EQ(child()->table->buffers[GF_PRIMARY].count, 6) << "retrieved after leaving";
}

/* Without a window (pages, forms, text exports) the cell shows the child's display value and
 * the list holds every child row: each column loads its child once, retrieved once with the
 * parent's transaction; a window made later takes those rows rather than retrieving again;
 * the children go with the parent (the leak check of the fixture). */
TEST_F(DdgfTest, WithoutAWindowEachColumnGetsOneChildThatAWindowTakesOver) {
  open_windowless();
  EXPECT_EQ(shown(), "a.b*c") << "the display value of the child row whose data value is 20";
  EXPECT_EQ(gfDdgfChildRowCount(control, object(1)), 6);
  std::u16string display, data;
  ASSERT_TRUE(gfDdgfRowTexts(control, object(1), 4, &display, &data));
  EXPECT_EQ(narrow(display.c_str()), "O'Brien \"x\" ~1");
  EXPECT_EQ(narrow(data.c_str()), "30");
  GFControl* first = windowless(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->table->connection.transaction, nullptr) << "the borrowed transaction goes back";
  EXPECT_EQ(gfDdgfChildRowCount(control, object(2)), 6);
  EXPECT_EQ(shown(), "a.b*c");
  EXPECT_EQ(loads, 2) << "one child per column, loaded once";
  EXPECT_EQ(windowless(1), first);
  /* The window's lists take the rows: a row taken out of the child stays out, where a
     retrieve would bring it back. */
  ASSERT_EQ(gfRowsDiscardOf(first, 1, 1, GF_PRIMARY), 0);
  ASSERT_NE(create(WS_CHILD | WS_VISIBLE, 230, 100), nullptr);
  ASSERT_NE(child(), nullptr);
  EXPECT_EQ(child()->table->buffers[GF_PRIMARY].count, 5);
  EXPECT_EQ(child(2)->table->buffers[GF_PRIMARY].count, 6);
  EXPECT_EQ(shown(), "a.b*c");
  EXPECT_EQ(child(2)->table->buffers[GF_PRIMARY].count, 6);
  EXPECT_EQ(windowless(1), nullptr) << "the child without a window went";
  EXPECT_EQ(windowless(2), nullptr);
  EXPECT_EQ(qx_message_box_count(), 0) << narrow(qx_message_box_last_text());
}

/* A child whose retrieve fails says so once; the cell shows its own value, as a window's does,
 * and nothing is retried or left behind. A definition dropping down itself stops at its name. */
TEST_F(DdgfTest, WithoutAWindowAFailedChildLeavesTheCellItsOwnValue) {
  execute({u"drop table dept"});
  open_windowless();
  EXPECT_EQ(shown(), "20");
  EXPECT_EQ(gfDdgfChildRowCount(control, object(1)), 0);
  EXPECT_EQ(qx_message_box_count(), 1) << "the failed retrieve is reported";
  EXPECT_NE(narrow(qx_message_box_last_text()).find("dept"), std::string::npos) << narrow(qx_message_box_last_text());
  EXPECT_EQ(shown(), "20");
  EXPECT_EQ(qx_message_box_count(), 1) << "not retried for every cell";
  gfFree(control);
  control = nullptr;
  vm_trans_free(transaction);
  transaction = nullptr;
  loads = 0;

  open_windowless(self_definition);
  GFControl* first = windowless(1);
  EXPECT_EQ(first, nullptr) << "made on first use only";
  WCHAR text[64];
  gfDdgfDisplayText(control, text, 64, 0, object(1));
  first = windowless(1);
  ASSERT_NE(first, nullptr) << "the top Gridform is no drop-down child: it gets one";
  auto* inner = (GFColumnObject*)first->table->columns[1].object;
  gfDdgfDisplayText(first, text, 64, 0, inner);
  EXPECT_EQ(first->dropdown_children->count, 0) << "its parent bears the name";
  EXPECT_EQ(loads, 1);
}

}  // namespace
