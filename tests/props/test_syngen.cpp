/* test_syngen.cpp - definitions generated from a SELECT over a small SQLite database: the
 * table statement (keys, updatability, types, names, converted validation rules), the
 * messages of the error buffer, every presentation style compiling and writing back to
 * itself, and the same definition from the same tables on SQLite and on PostgreSQL. */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "data/data.h"
#include "data/sql_script.h"
#include "support/pg.h"
#include "syngen_support.h"

namespace {

/* A fresh SQLite database with two related tables and a validation rule in the catalog. */
class Syngen : public testing::Test, protected SqliteFile {
 protected:
  VM_HEAP heap = vm_heap_create(0);
  VmTransaction* t = nullptr;

  Syngen() : SqliteFile("gen.db") {}
  void SetUp() override {
    ASSERT_EQ(vm_trans_create(heap, u"SQLite", u"", u"", u"", u"Create=yes", 0, &t), 0);
    ASSERT_EQ(vm_trans_connect(t, file.c_str(), u"", u"", 0), 0) << narrow(t->error_text);
    const char16_t* setup[] = {
        u"create table dept (id integer primary key, name varchar(20) not null, budget numeric(10,2))",
        u"create table emp (emp_id integer primary key, dept_id integer, name varchar(10), "
        u"salary numeric(9,2), hired date)",
        u"insert into dept values (1, 'Sales', 1000.5), (2, 'Research', 2500)",
        u"insert into emp values (1, 1, 'Ann', 1200, '2020-01-02'), (2, 2, 'Bob', 900.25, '2021-05-06'), "
        u"(3, 1, 'Cy', 1500, '2019-11-30')",
        u"create table qx_catalog_validation (name varchar(64), expression varchar(254), message varchar(254))",
        u"insert into qx_catalog_validation values ('positive', '@salary > 0', 'Give a ''positive'' salary')",
        u"create table qx_catalog_columns (tbl varchar(64), col varchar(64), label varchar(254), "
        u"label_alignment varchar(10), heading varchar(254), heading_alignment varchar(10), alignment varchar(10), "
        u"format varchar(254), case_code varchar(10), display_height integer, display_width integer, "
        u"validation varchar(64), initial_value varchar(254), bitmap integer, edit_style varchar(64), tag varchar(254))",
        u"insert into qx_catalog_columns (tbl, col, validation) values ('emp', 'salary', 'positive')",
        u"create table doc (id integer primary key, body blob, note varchar(20))",
        u"create table blobkey (k blob primary key, v integer)",
    };
    for (const char16_t* sql : setup) {
      ASSERT_EQ(vm_sql_execute(t, 0, sql), 0) << narrow(sql) << ": " << narrow(t->error_text);
      vm_sql_close(t);
    }
    ASSERT_EQ(vm_trans_commit(t), 0);
  }
  void TearDown() override {
    if (t) vm_trans_disconnect(t);
    vm_heap_destroy(heap);
  }

  /* The generated text ("" for none) and the error buffer. */
  std::string generate(const char16_t* sql, const char16_t* style, std::string* error = nullptr) {
    WCHAR buffer[256];
    WCHAR* text = gfSyntaxFromSQL(heap, 0, t, sql, nullptr, style, buffer);
    if (error) *error = narrow(buffer);
    std::string out = text ? narrow(text) : "";
    if (text) vm_mem_free(heap, text);
    return out;
  }
};

TEST_F(Syngen, TableStatementCases) {
  struct Case {
    const char16_t* sql;
    const char16_t* style;
    std::vector<const char*> present, absent;
  } cases[] = {
      /* keys give key=yes and update=yes, and the table is the update table */
      {u"select emp_id, name from emp", nullptr,
       {"column=(type=long update=yes key=yes updatewhereclause = yes name=emp_id  dbname=\"emp_id\")",
        "column=(type=char(10) update=yes updatewhereclause = yes name=name  dbname=\"name\")",
        "update=\"emp\" updatewhere=1", "edit.limit=10 "},
       {}},
      /* a join of two tables is not updatable */
      {u"select e.name, d.name from emp e, dept d where e.dept_id = d.id", nullptr,
       {"name=emp_name ", "name=dept_name ", "text=\"emp~r~nName\""}, {"update=yes", "updatewhere="}},
      /* an expression column makes it not updatable; a group style never is */
      {u"select emp_id, salary * 2 from emp", nullptr, {"dbname=\"compute_0002\""}, {"update=yes"}},
      {u"select emp_id, name from emp", u"style(type=group) group(1)", {" sort=\"emp_id a \""}, {"update=yes"}},
      /* the same column twice: the second gets a unique name */
      {u"select name, name from emp", nullptr, {"name=name ", "name=name_1 "}, {}},
      /* in the crosstab style the second one gets no name */
      {u"select name, name from emp", u"style(type=crosstab)", {"name=name "}, {"name=name_1"}},
      /* bytes have no equality: neither written nor compared nor in the tab order; as a key
         they leave the table without updates */
      {u"select id, body, note from doc", nullptr,
       {"column=(type=char(32767) updatewhereclause = no name=body ",
        "column=(type=char(20) update=yes updatewhereclause = yes name=note ", "update=\"doc\" updatewhere=1",
        "tabsequence=10 ", "tabsequence=20 "},
       {"tabsequence=30 "}},
      {u"select k, v from blobkey", nullptr, {"updatewhereclause = no name=k "}, {"update=", "tabsequence="}},
      /* the catalog's validation rule, converted */
      {u"select emp_id, salary from emp", nullptr,
       {"type=decimal(2) validation=\" real(gettext())  > 0\" validationmsg=\"Give a ~'positive~' salary\""}, {}},
  };
  for (const Case& k : cases) {
    std::string error;
    std::string text = generate(k.sql, k.style, &error);
    ASSERT_FALSE(text.empty()) << narrow(k.sql) << ": " << error;
    for (const char* p : k.present) EXPECT_NE(text.find(p), std::string::npos) << p << "\nin\n" << text;
    for (const char* p : k.absent) EXPECT_EQ(text.find(p), std::string::npos) << p << "\nin\n" << text;
  }
}

TEST_F(Syngen, ErrorBufferTexts) {
  std::string error;
  /* a bad style string: the SQL road still answers, with the message */
  EXPECT_FALSE(generate(u"select name from emp", u"style(type=nosuch)", &error).empty());
  EXPECT_EQ(error, "Style string 'style(type=nosuch)' is not valid.");
  EXPECT_TRUE(generate(u"", nullptr, &error).empty());
  EXPECT_EQ(error, "Empty string is not a valid SQL Select.");
  EXPECT_TRUE(generate(u"select * from nope", nullptr, &error).empty());
  EXPECT_EQ(error, "no such table: nope\n\nselect * from nope");
  std::u16string wide = u"select ";
  for (int i = 0; i < 1001; i++) wide += (i ? u", " : u"") + widen(std::to_string(i)) + u" as c" + widen(std::to_string(i));
  EXPECT_TRUE(generate(wide.c_str(), nullptr, &error).empty());
  EXPECT_EQ(error, "Cannot generate Gridform with more than 1000 columns.");
  /* SQL line comments keep their line breaks */
  EXPECT_FALSE(generate(u"select name -- the name\r\nfrom emp", nullptr, &error).empty()) << error;
}

TEST_F(Syngen, UnsupportedTypeNamesTheColumn) {
  VmTransaction* r = nullptr;
  vm_record_reset();
  vm_record_add_column(u"picture", 10, 0);
  ASSERT_EQ(vm_trans_create(heap, u"Record", u"", u"", u"", u"", 0, &r), 0);
  ASSERT_EQ(vm_trans_connect(r, u"x", u"", u"", 0), 0);
  WCHAR buffer[256];
  EXPECT_EQ(gfSyntaxFromSQL(heap, 0, r, u"select picture from t", nullptr, nullptr, buffer), nullptr);
  EXPECT_EQ(narrow(buffer), "This column's data type (picture) requires the use of an embedded SQL statement.");
  vm_trans_disconnect(r);
  vm_record_reset();
}

/* A label without size settings is as large as its objects (0 would clip every one away);
 * sizes the style string gives stay. */
TEST_F(Syngen, LabelWithoutSizeTakesTheSizeOfItsObjects) {
  std::string text = generate(u"select emp_id, name from emp", u"style(type=label)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(text, m, std::regex("detail\\(height=(\\d+)\\)"))) << text;
  EXPECT_NE(text.find("label.height=" + m[1].str() + " "), std::string::npos) << text;
  int right = 0, left = 0;
  std::regex column("column\\(band=detail id=\\d x=\"(\\d+)\" y=\"\\d+\" height=\"\\d+\" width=\"(\\d+)\"");
  for (auto i = std::sregex_iterator(text.begin(), text.end(), column); i != std::sregex_iterator(); ++i) {
    left = std::stoi((*i)[1].str());
    right = std::max(right, left + std::stoi((*i)[2].str()));
  }
  ASSERT_GT(right, 0) << text;
  EXPECT_NE(text.find("label.width=" + std::to_string(right + left) + " "), std::string::npos) << text;
  text = generate(u"select emp_id, name from emp", u"style(type=label) gridform(label.width=900 label.height=500)");
  EXPECT_NE(text.find("label.height=500 "), std::string::npos) << text;
  EXPECT_NE(text.find("label.width=900 "), std::string::npos) << text;
}

TEST_F(Syngen, EveryStyleCompilesAndWritesBackToItself) {
  const char16_t* styles[] = {
      u"style(type=tabular)", u"style(type=grid)", u"style(type=query)", u"style(type=form)",
      u"style(type=group) group(2) title(\"Staff by department\")", u"style(type=label)",
      u"style(type=graph)", u"style(type=ole)", u"style(type=crosstab)", u"style(type=nested)",
      u"style(type=richtext)", u"gridform(rows_per_detail=2)"};
  for (const char16_t* style : styles) {
    std::string error;
    std::string text = generate(u"select e.emp_id, e.dept_id, e.name, e.salary, e.hired from emp e", style, &error);
    ASSERT_FALSE(text.empty()) << narrow(style) << ": " << error;
    EXPECT_EQ(error, "") << narrow(style);
    std::string once = compile_and_write(text);
    EXPECT_EQ(compile_and_write(once), once) << narrow(style);
  }
}

/* The same tables on SQLite and on PostgreSQL: the same SELECT gives the same definition
 * text on both (types, lengths, keys and names mapped alike). Each database writes its
 * date-and-time column in its own word (a SQLite TIMESTAMP is a row version); expression
 * columns are left out: SQLite gives them neither a type nor the name PostgreSQL gives. */
TEST(SyngenDatabases, SameDefinitionFromSqliteAndPostgreSQL) {
  QX_NEED_PG();
  const std::u16string server = pg_env16("QX_PG_HOST"), user = pg_env16("QX_PG_USER"),
                       password = pg_env16("QX_PG_PASSWORD"), database = pg_env16("QX_PG_DATABASE"),
                       port = u"Port=" + pg_env16("QX_PG_PORT");
  run_script(u"PostgreSQL", server, user, password, port, database,
             {u"drop schema if exists qx_syngen_same cascade", u"create schema qx_syngen_same"});
  const std::u16string dbparm = port + u",Schema=qx_syngen_same";
  auto tables = [](const char16_t* datetime) {
    return std::vector<std::u16string>{
        u"create table dept (id integer primary key, name varchar(20) not null)",
        u"create table emp (emp_id integer primary key, dept_id integer, name varchar(12), salary numeric(9,2), "
        u"hired date, born " + std::u16string(datetime) + u", note varchar(40))",
        u"insert into dept values (10, 'Sales')",
        u"insert into emp values (1, 10, 'Ann', 1200, '2020-01-02', '1990-02-03 04:05:06', 'first')"};
  };
  run_script(u"PostgreSQL", server, user, password, dbparm, database, tables(u"timestamp"));
  SqliteFile lite_file("same.db");
  lite_file.execute(tables(u"datetime"));

  VM_HEAP heap = vm_heap_create(0);
  VmTransaction *lite = lite_file.connect(heap), *pg = nullptr;
  ASSERT_NE(lite, nullptr);
  ASSERT_EQ(vm_trans_create(heap, u"PostgreSQL", server.c_str(), user.c_str(), password.c_str(), dbparm.c_str(), 0,
                            &pg), 0);
  ASSERT_EQ(vm_trans_connect(pg, database.c_str(), u"", u"", 0), 0) << narrow(pg->error_text);
  struct Case { const char16_t* sql; const char16_t* style; } cases[] = {
      {u"select emp_id, dept_id, name, salary, hired, born, note from emp", u"style(type=grid)"},
      {u"select emp_id, name, salary from emp", u"style(type=form)"},
      {u"select e.name, d.name, e.salary from emp e, dept d where e.dept_id = d.id", nullptr},
      {u"select dept_id, name, salary from emp", u"style(type=group) group(1)"}};
  for (const Case& k : cases) {
    WCHAR error[256];
    WCHAR* a = gfSyntaxFromSQL(heap, 0, lite, k.sql, nullptr, k.style, error);
    ASSERT_NE(a, nullptr) << narrow(k.sql) << ": " << narrow(error);
    WCHAR* b = gfSyntaxFromSQL(heap, 0, pg, k.sql, nullptr, k.style, error);
    ASSERT_NE(b, nullptr) << narrow(k.sql) << ": " << narrow(error);
    EXPECT_EQ(narrow(a), narrow(b)) << narrow(k.sql);
    gfSyntaxFree(heap, a);
    gfSyntaxFree(heap, b);
  }
  vm_trans_disconnect(lite);
  vm_trans_disconnect(pg);
  vm_heap_destroy(heap);
}

}  // namespace
