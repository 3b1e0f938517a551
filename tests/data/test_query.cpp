/* test_query.cpp - query mode through the engine on a SQLite file: criteria cells parsed
 * by their column's type, the WHERE and ORDER they add to a retrieve (seen in the SQL
 * preview) with values as literals or bound, injection attempts refused or bound; the
 * retrieve statement read and replaced at run time; painter syntax retrieved. */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "api/api.h"
#include "data/data.h"
#include "data/query.h"
#include "data/reports.h"
#include "data/update.h"
#include "expr/expr.h"
#include "props/modify.h"
#include "props/props.h"
#include "view/painters.h"
#include "syntax/syntax.h"
#include "sql_script.h"
#include "support/controls.h"
#include "support/text.h"

namespace {

const char16_t* const objects =
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"20\" height=\"10\")\n"
    u"column(band=detail id=2 name=name x=\"30\" y=\"1\" width=\"50\" height=\"10\")\n"
    u"column(band=detail id=3 name=hired x=\"90\" y=\"1\" width=\"50\" height=\"10\")\n";

std::u16string definition(const std::u16string& retrieve, const std::u16string& extra = u" update=\"emp\"") {
  return u"release 9;\ndetail(height=20)\n"
         u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
         u" column=(type=char(20) name=name dbname=\"name\" update=yes)\n"
         u" column=(type=date name=hired dbname=\"hired\")\n"
         u" retrieve=\"" + retrieve + u"\"" + extra + u")\n" + objects;
}

struct QueryFixture : testing::Test, SqliteFile {
  GFControl* control = nullptr;
  std::vector<std::string> previews, errors;

  QueryFixture() : SqliteFile("emp.db") {}
  void SetUp() override {
    std::vector<std::u16string> script = {
        u"create table emp (id INTEGER, name VARCHAR(20), hired DATE, dept INTEGER)",
        u"create table dept (id INTEGER, title VARCHAR(20))",
        u"create table old_emp (id INTEGER, name VARCHAR(20), hired DATE)",
        u"insert into dept values (10, 'Sales')",
        u"insert into dept values (20, 'Stock')",
        u"insert into emp values (1, 'Ann', '2020-01-15', 10)",
        u"insert into emp values (2, 'O''Brien', NULL, 10)",
        u"insert into emp values (3, 'Eve', '2019-12-31', 20)",
        u"insert into emp values (4, 'Ed', '2021-06-01', 20)",
        u"insert into emp values (5, 'Bob', '2021-06-02', 10)",
        u"insert into old_emp values (7, 'Old', NULL)"};
    execute(script);
    qx_message_box_reset();
  }
  void TearDown() override { free_attached(control); }
  void compile(const std::u16string& text, const char16_t* dbparm = u"") {
    free_attached(control);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(text.c_str(), error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    control->units = GF_UNITS_PIXELS;
    gfAttachControl(control, nullptr);
    gfSetNotifyHook(control, &QueryFixture::receive, this);
    set_connection(control, {u"SQLite", file.c_str(), dbparm});
  }
  static intptr_t receive(GFControl*, int code, const GFEventArgs* args, void* data) {
    auto* self = (QueryFixture*)data;
    if (code == GFN_SQLPREVIEW) self->previews.push_back(narrow((const WCHAR*)args->words[2]));
    if (code == GFN_DBERROR) self->errors.push_back(narrow((const WCHAR*)args->words[1]));
    return 0;
  }
  bool query_mode() const { return (control->flags_a & GF_FA_QUERYMODE) != 0; }
  int set(int column, int32_t row, const char16_t* text) {
    return gfQuerySetCriteriaText(control, text, column, row);
  }
  /* The ids of the primary rows in order. */
  std::string ids() {
    std::string out;
    GFTable* t = control->table;
    for (int32_t r = 0; r < t->buffers[GF_PRIMARY].count; r++) {
      GFItemSlot* slot = &t->buffers[GF_PRIMARY].rows[r]->slots[1];
      void* v = gfItemGet(control->heap, t, 1, slot);
      out += (v ? std::to_string(*(int32_t*)v) : std::string("null")) + " ";
      gfItemRelease(control->heap, t, 1, slot, v);
    }
    return out;
  }
  /* The tokens of a cell as "kind:text" words, implicit ones marked with "*". */
  std::string cell(int column, int32_t row) {
    const GFCriteriaCell* c = gfQueryCell(control, column, row);
    std::string out;
    for (int i = 0; c && i < c->count; i++)
      out += std::to_string(c->tokens[i].kind) + (c->tokens[i].implicit ? "*" : "") + ":" +
             narrow(c->tokens[i].text) + " ";
    return out;
  }
};

TEST_F(QueryFixture, CellsParseByTheirColumnsType) {
  compile(definition(u"select id, name, hired from emp"));
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, GF_QUERY_ROWS);
  ASSERT_EQ(set(3, 0, u"2020-01-15"), 0);   /* right of the cells below: stands before row 1 only */
  struct Case { int column; int32_t row; const char16_t* text; int result; const char* tokens; };
  const Case cases[] = {
      {1, 0, u"or 5", 1, ""},                         /* nothing stands before it */
      {1, 1, u"or 5", 0, "2:or 1*:= 3:5 "},
      {1, 0, u"abc", 1, ""},
      {1, 0, u"> abc", 1, ""},                        /* a number column takes numbers only */
      {1, 0, u"> 0 or 1=1", 1, ""},
      {1, 0, u"> 1e999", 1, ""},                      /* past a double's range */
      {1, 0, u"in (1, -2e400)", 1, ""},
      {1, 0, u"-5", 0, "1*:= 3:-5 "},
      {1, 0, u"in (1, 2,3)", 0, "1:in 3:(1,2,3) "},
      {1, 0, u"in (1, 2", 1, ""},
      {2, 0, u"in (a, 'O~'Brien')", 0, "1:in 3:('a','O''Brien') "},
      {2, 0, u"not like 'x%'", 0, "1:not like 3:x% "},
      {2, 0, u"not x", 0, "1*:= 3:not x "},
      {2, 0, u"Ann' or '1'='1", 0, "1*:= 3:Ann' or '1'='1 "},
      {2, 0, u"<> 'a' b", 0, "1:<> 3:'a' b "},
      {2, 0, u"! x", 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set(c.column, c.row, (const WCHAR*)c.text), c.result) << narrow((const WCHAR*)c.text);
    EXPECT_EQ(cell(c.column, c.row), c.tokens) << narrow((const WCHAR*)c.text);
    set(c.column, c.row, u"");
  }
}

/* The search for a required criteria column judges each column from the start row on, and
 * the criteria rows in use end at the last row holding a criterion in a visible column. */
TEST_F(QueryFixture, RequiredSearchAndTheCriteriaRowsInUse) {
  compile(definition(u"SELECT id, name, hired FROM emp"));
  ((GFColumnObject*)control->table->columns[2].object)->column_flags |= GF_CF_CRITERIA_REQUIRED;
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  auto find = [&](int32_t start_row) {
    int32_t row = -1;
    int16_t column = -1;
    WCHAR name[GF_FIND_REQUIRED_NAME_MAX + 1] = u"#";
    int found = gfQueryFindRequired(control, &row, &column, name, start_row, 1);
    return std::to_string(found) + " " + std::to_string(row) + " " + std::to_string(column) + " " + narrow(name);
  };
  EXPECT_EQ(find(1), "1 1 2 name");                    /* no cell at all */
  EXPECT_EQ(gfQueryCriteriaRowCount(control), 1);
  ASSERT_EQ(set(2, 0, u"Ann"), 0);
  ASSERT_EQ(set(1, 3, u"> 2"), 0);
  EXPECT_EQ(find(1), "0 0 0 ");
  EXPECT_EQ(find(2), "1 2 2 name");                    /* judged from row 2: nothing there */
  EXPECT_EQ(gfQueryCriteriaRowCount(control), 4);
  WCHAR* error = gfModifyRun(control, u"id.visible=0");   /* a hidden column's criteria are not in use */
  ASSERT_EQ(error, nullptr);
  EXPECT_EQ(gfQueryCriteriaRowCount(control), 1);
}

TEST_F(QueryFixture, CriteriaAndSortBecomeWhereAndOrderLiteralAndBound) {
  struct Mode { const char16_t* dbparm; const char* sql; };
  const Mode modes[] = {
      {u"DisableBind=1",
       "select id, name, hired from emp where (((id >  2) and (name like 'E%')) or ((id =  1))) "
       "order by  1 desc "},
      {u"",
       "select id, name, hired from emp where (((id >  :q1) and (name like :q2)) or ((id =  :q3))) "
       "order by  1 desc "},
  };
  for (const Mode& m : modes) {
    compile(definition(u"select id, name, hired from emp"), m.dbparm);
    previews.clear();
    ASSERT_EQ(gfToggleQuerySort(control), 1);
    EXPECT_EQ(cell(1, 0), "3:(not sorted) ");
    ASSERT_EQ(set(1, 1, u"> 2"), 0);
    ASSERT_EQ(set(2, 1, u"like 'E%'"), 0);
    ASSERT_EQ(set(1, 2, u"1"), 0);
    ASSERT_EQ(set(1, 0, u"Descending"), 0);
    /* the control stays in query mode: the answer is the criteria rows on show */
    EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), GF_QUERY_ROWS + 1);
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0], m.sql);
    EXPECT_NE(control->flags_a & GF_FA_QUERYMODE, 0u);
    ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
    EXPECT_EQ(ids(), "4 3 1 ");
  }
}

TEST_F(QueryFixture, InjectionInACriteriaCellIsRefusedOrBound) {
  for (const char16_t* dbparm : {u"DisableBind=1", u""}) {
    compile(definition(u"select id, name, hired from emp"), dbparm);
    ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
    EXPECT_NE(set(1, 0, u"= 1; delete from emp"), 0);
    ASSERT_EQ(set(2, 0, u"x'; delete from emp; --"), 0);
    ASSERT_EQ(set(2, 1, u"in (a, 'b~') or 1=1 --')"), 0);
    EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), GF_QUERY_ROWS);
    EXPECT_EQ(control->table->query_state->count, 0) << (previews.empty() ? "" : previews.back());
    gfQueryStateFree(control);
    EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), 5);   /* the table is whole */
  }
}

TEST_F(QueryFixture, DateCriteriaAndPainterSyntaxRetrieve) {
  const char16_t* painter =
      u"SXSELECT( TABLE(NAME=~\"emp~\") TABLE(NAME=~\"dept~\") COLUMN(NAME=~\"emp.id~\") "
      u"COLUMN(NAME=~\"emp.name~\") COLUMN(NAME=~\"emp.hired~\") "
      u"JOIN(LEFT=~\"emp.dept~\" OP=~\"=~\" RIGHT=~\"dept.id~\") "
      u"WHERE(EXP1=~\"dept.title~\" OP=~\"=~\" EXP2=~\"'Stock'~\")) "
      u"ORDER(NAME=~\"emp.id~\" ASC=no)";
  compile(definition(painter, u""));
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), 2);
  EXPECT_EQ(ids(), "4 3 ");
  compile(definition(u"select emp.id, emp.name, emp.hired from emp, dept where emp.dept = dept.id "
                     u"and dept.title = 'Stock' order by emp.id desc", u""));
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), 2);
  EXPECT_EQ(ids(), "4 3 ");

  compile(definition(painter, u""));
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  ASSERT_EQ(set(3, 0, u">= 2021-06-02"), 0);
  ASSERT_EQ(set(2, 1, u"Eve"), 0);
  previews.clear();
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), GF_QUERY_ROWS);
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  EXPECT_EQ(ids(), "3 ") << (previews.empty() ? "" : previews[0]);
}

TEST_F(QueryFixture, SetSQLSelectChecksColumnsAndRetargetsTheUpdateTable) {
  compile(definition(u"select id, name, hired from emp"));
  EXPECT_EQ(gfSetSQLSelect(control, u"select id, name, hired from emp where id > 3"), 1);
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), 2);
  EXPECT_EQ(narrow(control->table->update_table), "emp");

  EXPECT_EQ(gfSetSQLSelect(control, u"select id, name from emp"), -1);
  EXPECT_EQ(gfSetSQLSelect(control, u"select name, id, hired from emp"), -1);
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], "Select error: Column lists do not match.");
  EXPECT_EQ(narrow(control->table->retrieve), "select id, name, hired from emp where id > 3");
  EXPECT_EQ(gfSetSQLSelect(control, u"select id, nam, hired from emp"), -1);
  EXPECT_EQ(errors.back().rfind("Select error: ", 0), 0u);

  EXPECT_EQ(gfSetSQLSelect(control, u"select id, name, hired from old_emp"), 1);
  EXPECT_EQ(narrow(control->table->update_table), "old_emp");
  EXPECT_EQ(gfSetSQLSelect(control, u"select emp.id, dept.title, emp.hired from emp, dept "
                                    u"where emp.dept = dept.id"), 1);
  EXPECT_EQ(control->table->update_table, nullptr);
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), 5);

  /* without an update table nothing is checked */
  EXPECT_EQ(gfSetSQLSelect(control, u"not even sql"), 1);
  WCHAR* text = nullptr;
  EXPECT_EQ(gfGetSQLSelect(control, &text), 0);
  EXPECT_EQ(narrow(text), "not even sql");
  vm_mem_free(control->heap, text);
  EXPECT_EQ(gfMsgNotSupported(), -1);
}

TEST_F(QueryFixture, GetSQLSelectWritesReferencesBackAndRefusesReplacement) {
  compile(u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
          u" retrieve=\"select id from emp where dept = :d\" update=\"emp\" "
          u"arguments=((\"d\", number)))\n");
  WCHAR* text = nullptr;
  ASSERT_EQ(gfGetSQLSelect(control, &text), 0);
  EXPECT_EQ(narrow(text), "select id from emp where dept = :d");
  vm_mem_free(control->heap, text);
  EXPECT_EQ(gfSetSQLSelect(control, u"select id from emp"), -1);
  EXPECT_EQ(gfGetSQLSelect(control, nullptr), -1);

  /* a mark character inside quoted text is part of the literal, not a reference */
  compile(u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
          u" retrieve=\"select id from emp where name = '\u0100''s' and dept = :d and id > :n\" "
          u"update=\"emp\" arguments=((\"d\", number), (\"n\", number)))\n");
  ASSERT_EQ(gfGetSQLSelect(control, &text), 0);
  EXPECT_EQ(text, std::u16string(u"select id from emp where name = '\u0100''s' and dept = :d and id > :n"));
  vm_mem_free(control->heap, text);
  /* a mark without its reference gives no statement rather than a broken one */
  control->table->arg_refs->count = 1;
  EXPECT_EQ(gfGetSQLSelect(control, &text), -1);
  EXPECT_EQ(text, nullptr);
  control->table->arg_refs->count = 2;
}

/* GetSQLSelect names a criteria column as the running retrieve does: by the select list's
 * expression (a table alias here), not the column's database name, with or without an
 * attached transaction; the statement it answers runs. */
TEST_F(QueryFixture, GetSQLSelectWithCriteriaNamesColumnsAsTheRetrieveDoes) {
  compile(u"release 9;\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"emp.id\" key=yes)\n"
          u" column=(type=char(20) name=name dbname=\"emp.name\" update=yes)\n"
          u" retrieve=\"select e.id, e.name from emp e\" update=\"emp\")\n"
          u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"20\" height=\"10\")\n"
          u"column(band=detail id=2 name=name x=\"30\" y=\"1\" width=\"50\" height=\"10\")\n",
          u"DisableBind=1");
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  ASSERT_EQ(set(1, 0, u"> 3"), 0);
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), GF_QUERY_ROWS);
  ASSERT_EQ(previews.size(), 1u);
  VmTransaction* attached = connect();
  ASSERT_NE(attached, nullptr);
  for (VmTransaction* t : {(VmTransaction*)nullptr, attached}) {
    SCOPED_TRACE(t ? "attached" : "no transaction");
    control->table->connection.transaction = t;
    WCHAR* text = nullptr;
    ASSERT_EQ(gfGetSQLSelect(control, &text), 0);
    EXPECT_EQ(narrow(text), previews[0]);
    EXPECT_EQ(vm_sql_prepare(attached, text, 1), 0) << narrow(attached->error_text);
    vm_sql_close(attached);
    vm_mem_free(control->heap, text);
  }
  control->table->connection.transaction = nullptr;
  vm_trans_disconnect(attached);
}

/* In query mode the rows on show are criteria: DeleteRow frees one (the delete buffer never
 * gets it) and Update writes nothing and fails; out of it nothing is left to write. */
TEST_F(QueryFixture, UpdateInQueryModeWritesNothing) {
  compile(definition(u"select id, name, hired from emp"));
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 5);
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  ASSERT_EQ(set(2, 1, u"Ann"), 0);
  EXPECT_EQ(gfDeleteRowMsg(control, 2), 1);
  EXPECT_EQ(control->table->buffers[GF_DELETE].count, 0);
  previews.clear();
  EXPECT_EQ(gfUpdateRows(control, 0, 1), -1);
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  EXPECT_EQ(gfUpdateRows(control, 0, 1), 0);
  EXPECT_TRUE(previews.empty()) << previews[0];
  gfQueryStateFree(control);              /* no criteria: every row of the table */
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), 5);
}

TEST_F(QueryFixture, QueryModeKeepsItsCriteriaWhileTheDataRowsAreWorkedOn) {
  compile(u"release 9;\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
          u" column=(type=number name=dept dbname=\"dept\" initial=\"7\")\n"
          u" retrieve=\"select id, dept from emp\" update=\"emp\")\n"
          u"column(band=detail id=2 name=dept x=\"1\" y=\"1\" width=\"20\" height=\"10\")\n");
  GFTable* t = control->table;
  auto data_rows = [&] { return query_mode() ? t->query_state->count : t->buffers[GF_PRIMARY].count; };
  auto describe = [&](const char16_t* request) {
    WCHAR* answer = gfDescribeRun(control, request);
    std::string out = narrow(answer);
    vm_mem_free(control->heap, answer);
    return out;
  };
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 5);
  EXPECT_EQ(describe(u"gridform.querymode"), "no");
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  EXPECT_EQ(describe(u"gridform.querymode"), "yes");
  ASSERT_EQ(set(2, 0, u"5"), 0);          /* a 4-byte text in a number column */

  /* a criteria cell is never read as a value of its column's type */
  GFAttrValue* root = gfCompileExpr(control, u"dept * 2", GF_ATTR_NUMBER);
  ASSERT_NE(root, nullptr);
  GFEvalContext ctx{control, 0, t};
  EXPECT_EQ(gfEvalNumber(root->expression, &ctx), GF_NULL_NUMBER);
  gfExprFree(control, root);
  WCHAR shown[32];
  gfColumnDisplayText(control, (GFColumnObject*)control->detail_band->first, 0, shown, 32);
  EXPECT_EQ(narrow(shown), "5");

  /* Filter and Sort work on the data rows and come back to query mode */
  ASSERT_EQ(gfSetFilterExpression(control, u"dept = 10"), 0);
  EXPECT_EQ(gfFilterApply(control, 1, 1), 2);
  EXPECT_TRUE(query_mode());
  EXPECT_EQ(data_rows(), 3);
  ASSERT_EQ(gfParseSortCriteria(control, gfColumnSymbolTable(control), u"id D", &t->sort_criteria, 1), 1);
  EXPECT_EQ(gfSortRows(control), 1);
  EXPECT_TRUE(query_mode());
  EXPECT_EQ(cell(2, 0), "1*:= 3:5 ");

  /* Retrieve keeps the criteria, fetches by them and returns to query mode */
  ASSERT_EQ(set(2, 0, u"10"), 0);
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), GF_QUERY_ROWS);
  EXPECT_TRUE(query_mode());
  EXPECT_EQ(data_rows(), 3);
  EXPECT_EQ(narrow(gfQueryRowText(control, 0, 2)), "10");

  /* Reset frees the data rows only */
  EXPECT_EQ(gfResetRows(control), 1);
  EXPECT_TRUE(query_mode());
  EXPECT_EQ(data_rows(), 0);
  EXPECT_EQ(cell(2, 0), "1*:= 3:10 ");

  /* a row inserted after query mode was left gets its initial values */
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  EXPECT_EQ(describe(u"gridform.querymode"), "no");
  ASSERT_EQ(gfInsertRowAt(control, 0), 1);
  void* dept = gfItemGet(control->heap, t, 2, &t->buffers[GF_PRIMARY].rows[0]->slots[2]);
  ASSERT_NE(dept, nullptr);
  EXPECT_EQ(*(double*)dept, 7);
  gfItemRelease(control->heap, t, 2, &t->buffers[GF_PRIMARY].rows[0]->slots[2], dept);
  EXPECT_EQ(describe(u"gridform.querysort"), "no");
  ASSERT_EQ(gfToggleQuerySort(control), 1);
  EXPECT_EQ(describe(u"gridform.querymode\tgridform.querysort"), "yes\nyes");
}

/* TABLE in query mode keeps what was typed under the columns that stay, under their new
 * numbers, and drops the criteria of a column that goes; Describe's select shows the
 * criteria as GetSQLSelect does, and the retrieve adds them. */
TEST_F(QueryFixture, TableStatementInQueryModeKeepsTheCriteriaOfColumnsThatStay) {
  compile(definition(u"select id, name, hired from emp"), u"DisableBind=1");
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  ASSERT_EQ(set(1, 0, u">2"), 0);
  ASSERT_EQ(set(2, 1, u"like 'E%'"), 0);
  ASSERT_EQ(set(3, 2, u"2020-01-15"), 0);
  WCHAR* error = gfModifyRun(control, u"table(column=(type=char(20) name=name dbname=\"name\" update=yes) "
                                      u"column=(type=long name=id dbname=\"id\" key=yes) "
                                      u"retrieve=\"select name, id from emp\" update=\"emp\")");
  ASSERT_EQ(error, nullptr) << narrow(error);
  ASSERT_TRUE(query_mode());
  struct Cell {
    int column;
    int32_t row;
    const char* tokens;
    const char* shown;                    /* the criteria row's text; nullptr none */
  } cells[] = {
      {2, 0, "1:> 3:2 ", "> 2 "},           /* id, now column 2: rebuilt from its tokens */
      {1, 1, "1:like 3:E% ", "like E% "},
      {1, 0, "", nullptr},
      {2, 2, "", nullptr},                  /* hired's criterion went with it */
  };
  for (const Cell& c : cells) {
    EXPECT_EQ(cell(c.column, c.row), c.tokens) << c.column << "," << c.row;
    const WCHAR* shown = gfQueryRowText(control, c.row, c.column);
    EXPECT_EQ(shown ? narrow(shown) : "null", c.shown ? c.shown : "null") << c.column << "," << c.row;
  }
  const char* merged = "select name, id from emp where (((id >  2)) or ((name like 'E%')))";
  WCHAR* text = nullptr;
  ASSERT_EQ(gfGetSQLSelect(control, &text), 0);
  EXPECT_EQ(narrow(text), merged);
  vm_mem_free(control->heap, text);
  WCHAR* described = gfDescribeRun(control, u"gridform.table.select");
  EXPECT_EQ(narrow(described), merged);
  vm_mem_free(control->heap, described);
  previews.clear();
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), GF_QUERY_ROWS);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0], merged);
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, 3);   /* Eve, Ed, Bob */
}

/* A table column made while the criteria rows are on show: the data rows and the criteria
 * rows both grow, and the new column takes criteria of its own. */
TEST_F(QueryFixture, TableColumnMadeInQueryModeTakesCriteria) {
  compile(definition(u"select id, name, hired from emp"), u"DisableBind=1");
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 5);
  WCHAR* error = gfModifyRun(control, u"create tablecolumn((type=long name=dept dbname=\"dept\")) "
                                      u"create column(band=detail id=4 name=dept x='150' y='1' "
                                      u"width='20' height='10')");
  ASSERT_EQ(error, nullptr) << narrow(error);
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  ASSERT_EQ(set(1, 0, u"> 1"), 0);
  error = gfModifyRun(control, u"create tablecolumn((type=char(10) name=note dbname=\"note\"))");
  ASSERT_EQ(error, nullptr) << narrow(error);
  ASSERT_TRUE(query_mode());
  EXPECT_EQ(cell(1, 0), "1:> 3:1 ");
  EXPECT_EQ(narrow(gfQueryRowText(control, 0, 1)), "> 1");
  ASSERT_EQ(set(5, 0, u"x"), 0);            /* the new column has cells of its own */
  EXPECT_EQ(cell(5, 0), "1*:= 3:x ");
  ASSERT_EQ(set(5, 0, u""), 0);
  ASSERT_EQ(set(4, 0, u"20"), 0);
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  GFTable* t = control->table;
  ASSERT_EQ(t->buffers[GF_PRIMARY].count, 5);
  for (int32_t r = 0; r < 5; r++)
    for (int c : {4, 5}) EXPECT_EQ(t->buffers[GF_PRIMARY].rows[r]->slots[c].kind(), GF_SLOT_NULL) << r << "," << c;
  EXPECT_EQ(ids(), "1 2 3 4 5 ");
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  previews.clear();
  (void)gfRetrieveRows(control, 0, nullptr);   /* only its statement is looked at: it still selects three columns */
  ASSERT_FALSE(previews.empty());
  EXPECT_NE(previews[0].find(">  1) and ("), std::string::npos) << previews[0];
  EXPECT_NE(previews[0].find("=  20)"), std::string::npos) << previews[0];
}

/* The order text visits the columns in the grid's order, not their numbers, and neither
 * text takes criteria of a column whose object is hidden. */
TEST_F(QueryFixture, OrderFollowsTheGridAndHiddenColumnsTakeNoPart) {
  compile(u"release 9;\ngridform(processing=1)\nheader(height=20)\ndetail(height=20)\n"
          u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
          u" column=(type=char(20) name=name dbname=\"name\" update=yes)\n"
          u" column=(type=date name=hired dbname=\"hired\")\n"
          u" retrieve=\"select id, name, hired from emp\" update=\"emp\")\n"
          u"column(band=detail id=1 name=id x=\"150\" y=\"1\" width=\"20\" height=\"10\")\n"
          u"column(band=detail id=2 name=name x=\"1\" y=\"1\" width=\"50\" height=\"10\")\n"
          u"column(band=detail id=3 name=hired x=\"60\" y=\"1\" width=\"50\" height=\"10\")\n",
          u"DisableBind=1");
  ASSERT_NE(control->grid_columns, nullptr);
  ASSERT_EQ(gfToggleQuerySort(control), 1);
  ASSERT_EQ(set(1, 0, u"Descending"), 0);
  ASSERT_EQ(set(2, 0, u"Ascending"), 0);
  ASSERT_EQ(set(3, 0, u"Ascending"), 0);
  ASSERT_EQ(set(3, 1, u"2020-01-15"), 0);
  ASSERT_EQ(set(1, 1, u"< 9"), 0);
  WCHAR* error = gfModifyRun(control, u"hired.visible=0");
  ASSERT_EQ(error, nullptr) << narrow(error);
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), GF_QUERY_ROWS + 1);
  ASSERT_EQ(previews.size(), 1u);
  EXPECT_EQ(previews[0], "select id, name, hired from emp where (((id <  9))) order by  2 asc , 1 desc ");
}

/* A report's criteria given to a child (the criteria hook: lines are criteria rows, TABs
 * part the cells) with the n-th allocation made to fail, for every n of a clean run: each
 * run either applies every cell, so that the child retrieves what a statement with the same
 * condition written out brings, or refuses and leaves no criteria, so that it retrieves every
 * row. A cell that ran out of memory while it was parsed is never taken for one that does
 * not parse (left out while the others apply). */
TEST_F(QueryFixture, ReportCriteriaUnderEveryFailedAllocationApplyWholeOrNotAtAll) {
  GFNestedCriteriaFn hook = gfGetNestedCriteriaHook();
  ASSERT_NE(hook, nullptr);
  const char16_t* criteria = u"> 2\t<> 'Ed'\r\n\tAnn";
  compile(definition(u"select id, name, hired from emp where (id > 2 and name <> 'Ed') or name = 'Ann' "
                     u"order by id"));
  ASSERT_EQ(gfRetrieveRows(control, 0, nullptr), 3);
  const std::string applied = ids(), all = "1 2 3 4 5 ";
  ASSERT_EQ(applied, "1 3 5 ");
  auto run = [&](size_t fail_at) {
    compile(definition(u"select id, name, hired from emp order by id"));
    vm_test_fail_allocation(fail_at);
    int refused = hook(control, criteria);
    vm_test_fail_allocation(0);
    return refused;
  };
  ASSERT_EQ(run(0), 0);
  size_t start = vm_test_allocation_count();
  ASSERT_EQ(run(0), 0);
  size_t count = vm_test_allocation_count() - start;
  ASSERT_GE(gfRetrieveRows(control, 0, nullptr), 0);
  ASSERT_EQ(ids(), applied);
  int refusals = 0;
  for (size_t n = 1; n <= count; n++) {
    size_t failed_before = vm_test_failed_allocations();
    int refused = run(n);
    if (vm_test_failed_allocations() == failed_before) continue;   /* over before the n-th */
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count) +
                 (refused ? ", refused" : ", applied"));
    EXPECT_FALSE(query_mode());
    EXPECT_GE(gfRetrieveRows(control, 0, nullptr), 0) << (errors.empty() ? "" : errors.back());
    EXPECT_EQ(ids(), refused ? all : applied);
    refusals += refused != 0;
    if (HasFailure()) return;             /* the first fault is the one to read */
  }
  EXPECT_GT(refusals, 0);
}

}  // namespace
