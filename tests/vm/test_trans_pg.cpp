/* test_trans_pg.cpp - the PostgreSQL driver against a throwaway local server (./dev test
 * starts one; support/pg.h says how the tests find it and when they skip). */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <cstdlib>
#include <thread>

#include "support/pg.h"
#include "test_trans.h"

namespace {

// Runs the transaction interface against a real PostgreSQL server, from connecting and typed
// fetches to procedures, cancelling and the shared catalog checks. SetUp gives the running test a
// schema named after it, made through a first handle, and then adds that schema to dbparm, so that
// handles opened later work inside it. Tests get their handles from open() and read rows through
// fetch_all, or through buffers of their own where they must stop midway or compare exact values.
// What one handle does reaches another connection only after a commit, which is why the
// preparation commits at each stage.
class PgTrans : public testing::Test {
 protected:
  std::u16string server, user, password, database, dbparm;

  void SetUp() override {
    // Stands first, so that the settings below are read once the need for a server has been
    // checked.
    QX_NEED_PG();
    server = pg_env16("QX_PG_HOST");
    user = pg_env16("QX_PG_USER");
    password = pg_env16("QX_PG_PASSWORD");
    database = pg_env16("QX_PG_DATABASE");
    /* Each test works in a schema of its own: ctest runs them in parallel. */
    std::string schema = "qx_";
    // Lower case matches how PostgreSQL folds the unquoted name in the statements below. Two tests
    // whose names differ only in case would share a schema, and PostgreSQL by default cuts names
    // beyond 63 bytes, "qx_" included.
    for (const char* p = testing::UnitTest::GetInstance()->current_test_info()->name(); *p; p++)
      schema += (char)std::tolower((unsigned char)*p);
    // No schema is named yet: the first handle has to connect before that schema exists.
    dbparm = u"Port=" + pg_env16("QX_PG_PORT");
    {
      // The block ends this handle before the next one is opened.
      TestTrans admin = open();
      ASSERT_EQ(admin.connect_status, 0) << admin.error();
      // Removes what an earlier run left, which is why there is no TearDown to drop it.
      ASSERT_EQ(admin.exec((u"drop schema if exists " + widen(schema) + u" cascade").c_str()), 0) << admin.error();
      ASSERT_EQ(admin.exec((u"create schema " + widen(schema)).c_str()), 0) << admin.error();
      // Creating a schema is transactional in PostgreSQL: without the commit the next connection
      // would not find it.
      ASSERT_EQ(vm_trans_commit(admin.t), 0) << admin.error();
    }
    // open() reads dbparm when it is called, so handles from here on carry the schema.
    dbparm += u",Schema=" + widen(schema);
    TestTrans db = open();
    ASSERT_EQ(db.connect_status, 0) << db.error();
    // The tests rely on this shape: id counts from 1 in the fresh table, pay has two decimals, and
    // name alone can be inserted because the other columns take null.
    ASSERT_EQ(db.exec(u"create table emp (id serial primary key, name varchar(20), pay numeric(8,2), "
                      u"hired date, seen timestamp, note text)"), 0) << db.error();
    ASSERT_EQ(vm_trans_commit(db.t), 0) << db.error();
  }

  // Returns a temporary that C++17 builds directly in the caller's variable; TestTrans must not be
  // copied. pass replaces the password for a login that should fail.
  TestTrans open(const char16_t* pass = nullptr) {
    return TestTrans(u"PostgreSQL", server.c_str(), user.c_str(), pass ? pass : password.c_str(), dbparm.c_str(),
                     database.c_str());
  }
};

/* Rows come one by one as the server sends them: a statement run on the same connection
 * meanwhile leaves the rest to be fetched; plain number texts read exactly as strtod reads
 * them; an error while the rows come ends the fetch with the server's text. */
TEST_F(PgTrans, RowsStreamWhileTheConnectionServesAnotherStatement) {
  TestTrans db = open();
  // The casts keep the products in double arithmetic; a bare 0.1 would make them numeric and the
  // columns decimals.
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select x, x * 0.1::float8, -x * 2.5::float8 from generate_series(1, 40) x", 1), 0)
      << db.error();
  int error = 0;
  ASSERT_EQ(vm_sql_describe(db.t, 1, &error), 0) << db.error();
  // Buffers of the test's own, as fetch_all would read to the end and leave nothing to fetch after
  // the other statement.
  TestBuffers buffers(db.t->descriptors);
  ASSERT_EQ(vm_sql_execute(db.t, 1, nullptr), 0) << db.error();
  int fetched = 0;
  auto value = [&](int k) { /* the k-th column's value */
    VmListNode* n = db.t->descriptors->head;
    while (k-- > 0) n = n->next;
    return ((VmColumnDescriptor*)n->item)->value;
  };
  // Compares doubles for equality on purpose: server and test compute the same product, so a
  // difference would come from reading the text.
  auto check_row = [&] {
    int x = *(int32_t*)value(0);
    EXPECT_EQ(x, fetched + 1);
    EXPECT_EQ(*(double*)value(1), x * 0.1) << x;   /* "0.30000000000000004" as well as "0.1" */
    EXPECT_EQ(*(double*)value(2), -x * 2.5) << x;
    fetched++;
  };
  while (fetched < 10 && vm_sql_fetch(db.t, db.t->descriptors) == 0) check_row();
  // The loop looks at the count before it fetches, so no eleventh row is taken and lost: thirty
  // are still to come.
  ASSERT_EQ(fetched, 10);
  // The clone works on the connection of db.t, whose select is still open, so the insert has to be
  // served between two of its rows.
  VmTransaction* other = vm_trans_clone(db.t);
  ASSERT_NE(other, nullptr);
  const char16_t* insert = u"insert into emp (name) values ('between')";
  ASSERT_EQ(vm_sql_prepare(other, (const WCHAR*)insert, 0), 0) << narrow(other->error_text);
  ASSERT_EQ(vm_sql_execute(other, 0, (const WCHAR*)insert), 0) << narrow(other->error_text);
  vm_sql_close(other);
  // Freed, not disconnected: db.t goes on fetching over the same connection.
  vm_trans_free(other);
  while (vm_sql_fetch(db.t, db.t->descriptors) == 0) check_row();
  // 1 is the end of the rows; an error would also have ended the loop, with another status.
  EXPECT_EQ(db.t->status, 1) << db.error();
  EXPECT_EQ(fetched, 40);
  for (VmListNode* n = db.t->descriptors->head; n; n = n->next)
    ((VmColumnDescriptor*)n->item)->buffer = ((VmColumnDescriptor*)n->item)->value = nullptr;

  // For x = 1 this is 10 / 2 = 5, for x = 2 it is 10 / 1 = 10, and x = 3 divides by zero.
  // fetch_all therefore gives two rows and then the error as a third element.
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select 10 / (3 - x) from generate_series(1, 5) x", 1), 0) << db.error();
  std::vector<std::string> rows = fetch_all(db.t);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], "5");
  EXPECT_EQ(rows[1], "10");
  EXPECT_NE(rows[2].find("division by zero"), std::string::npos) << rows[2];
}

/* Numbers of every form the server writes reach a double exactly as strtod reads their
 * text: exponents, 16 and 17 digits, past 2^53, subnormal, the largest, NaN and the
 * infinities; integers of int4 and int8 alike. The same query read with a parameter (rows
 * in single-row mode) and without (rows through COPY) gives the same values. */
TEST_F(PgTrans, NumbersReadExactlyAsStrtodReadsTheirText) {
  TestTrans db = open();
  // Sent as quoted texts and cast by the server. The expected value is taken from the server's own
  // text of the double, not from these spellings: 9007199254740993 is 2^53 + 1 and has no double
  // of its own.
  const char* texts[] = {"0", "-0", "1.5", "-2.25", "0.1", "0.30000000000000004", "0.3333333333333333",
                         "33333.333333333336", "4.35", "1e-05", "-1.25e-10", "1e+22", "1e+23", "9007199254740993",
                         "123456789012345678901234", "1.2345678901234567e+300", "2.2250738585072014e-308",
                         "5e-324", "1.7976931348623157e+308", "0.000001234", "NaN", "Infinity", "-Infinity"};
  std::u16string values;
  for (const char* t : texts) values += std::u16string(values.empty() ? u"" : u", ") + u"('" + widen(t) + u"')";
  for (bool streamed : {true, false}) {
    SCOPED_TRACE(streamed ? "copy" : "single rows");
    // The second pair of columns is the same number as an int8. The limit of 9e18 stays below the
    // int8 maximum of about 9.22e18, so the cast cannot overflow; larger values, the infinities
    // and NaN, which PostgreSQL sorts above every number, are null there.
    std::u16string sql = u"select v::float8, v::float8::text, w, w::text from (values " + values +
                         u") s(v), lateral (select case when abs(v::float8) < 9e18 then v::float8::int8 end) i(w)" +
                         (streamed ? u"" : u" where v <> :skip");
    if (streamed) {
      ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)sql.c_str(), 1), 0) << db.error();
    } else {
      TestParams args(db.t);
      // No text equals "none", so the condition drops no row and just makes the statement one with
      // a parameter. args is freed at the end of this block, before the execute.
      args.text(u":skip", u"none");
      ASSERT_EQ(vm_sql_prepare_params(db.t, (const WCHAR*)sql.c_str(), args.list, 0), 0) << db.error();
    }
    int error = 0;
    ASSERT_EQ(vm_sql_describe(db.t, 1, &error), 0) << db.error();
    TestBuffers buffers(db.t->descriptors);
    ASSERT_EQ(vm_sql_execute(db.t, 1, nullptr), 0) << db.error();
    auto* x = (VmColumnDescriptor*)db.t->descriptors->head->item;
    auto* text = (VmColumnDescriptor*)db.t->descriptors->head->next->item;
    auto* whole = (VmColumnDescriptor*)db.t->descriptors->head->next->next->item;
    auto* whole_text = (VmColumnDescriptor*)db.t->descriptors->head->next->next->next->item;
    ASSERT_EQ(x->db_type, VM_DBT_DOUBLE);
    // An int8 column arrives as a double.
    ASSERT_EQ(whole->db_type, VM_DBT_DOUBLE);
    size_t rows = 0;
    while (vm_sql_fetch(db.t, db.t->descriptors) == 0) {
      std::string t = narrow((const WCHAR*)text->value);
      SCOPED_TRACE(t);
      double want = std::strtod(t.c_str(), nullptr), got = *(double*)x->value;
      // NaN is unequal to itself, so it needs a check of its own.
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(got));
      } else {
        // Compares the bits, because == takes -0 and 0 for equal.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << got << " " << want;  /* -0 too */
      }
      // Null where the number was outside the int8 limit.
      if (*(int32_t*)whole->buffer >= 0) {
        EXPECT_EQ(*(double*)whole->value, std::strtod(narrow((const WCHAR*)whole_text->value).c_str(), nullptr));
      }
      rows++;
    }
    EXPECT_EQ(db.t->status, 1) << db.error();
    // The loop also ends on an error, so the count shows that no row was missed.
    EXPECT_EQ(rows, std::size(texts));
    for (VmListNode* n = db.t->descriptors->head; n; n = n->next)
      ((VmColumnDescriptor*)n->item)->buffer = ((VmColumnDescriptor*)n->item)->value = nullptr;
  }
}

/* Texts come whole whichever way the rows travel: tabs, line ends, backslashes, a text
 * that reads "\N" beside a real null, empty texts and non-ASCII letters; booleans and bytea
 * as well. Statements that may not stream through COPY (a ';' in a literal, a leading
 * parenthesis) and one with a parameter give the same rows. */
TEST_F(PgTrans, TextsComeWholeInEveryFormOfTheRows) {
  TestTrans db = open();
  // The E'' texts pass through two rounds of escapes, C++ and then SQL: row 4 ends up as a
  // backslash and N, which is how COPY writes a null, while row 7 is the real null.
  const std::u16string from =
      u" from (values (1, E'a\\tb', true, '\\x00ff'::bytea), (2, E'line\\nnext\\r', false, null), "
      u"(3, E'back\\\\slash\\\\', null, ''::bytea), (4, E'\\\\N', true, null), (5, 'N', true, null), "
      u"(6, '', true, null), (7, null, true, null), (8, 'ünï 字', true, null)) s(k, t, b, y)";
  const std::vector<std::string> want = {"1|a\tb|1|(blob, 2 bytes)", "2|line\nnext\r|0|NULL",
                                         "3|back\\slash\\|NULL|(blob, 0 bytes)", "4|\\N|1|NULL",
                                         "5|N|1|NULL", "6||1|NULL", "7|NULL|1|NULL", "8|ünï 字|1|NULL"};
  // The third form uses "is distinct from" since <> gives null for a null text and would drop row
  // 7. Its literal holds the ';' and its condition is true for all eight rows.
  const std::u16string forms[] = {u"select k, t, b, y" + from + u" order by k",
                                  u"(select k, t, b, y" + from + u") order by k",
                                  u"select k, t, b, y" + from + u" where t is distinct from ';' order by k"};
  for (const std::u16string& sql : forms) {
    SCOPED_TRACE(narrow((const WCHAR*)sql.c_str()));
    ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)sql.c_str(), 1), 0) << db.error();
    EXPECT_EQ(fetch_all(db.t), want);
  }
  TestParams args(db.t);
  // Above all eight keys, so the parameter changes how the rows travel and not which ones come.
  args.number(u":top", 100);
  const std::u16string bound = u"select k, t, b, y" + from + u" where k < :top order by k";
  ASSERT_EQ(vm_sql_prepare_params(db.t, (const WCHAR*)bound.c_str(), args.list, 0), 0) << db.error();
  EXPECT_EQ(fetch_all(db.t), want);
}

/* A SELECT ... INTO inside the connection's transaction makes its table and answers no
 * rows; the transaction goes on (COPY refuses such a query, and a refusal would abort it). */
TEST_F(PgTrans, SelectIntoKeepsTheTransaction) {
  TestTrans db = open();
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select k into temp made_here from (values (1), (2)) s(k)", 1), 0)
      << db.error();
  // An empty list also means no error, as fetch_all would have returned that as a row.
  EXPECT_EQ(fetch_all(db.t), std::vector<std::string>{});
  // PostgreSQL refuses further statements in an aborted transaction, so the count of 2 shows both
  // that the table was filled and that the transaction is alive.
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select count(*) from made_here", 1), 0) << db.error();
  EXPECT_EQ(fetch_all(db.t), std::vector<std::string>{"2"});
}

// Drives the record by its request words, as opposed to the vm_sql calls used elsewhere: prepare
// once, then bind and execute for two rows, then unprepare. The rows are read back through named
// arguments, and the descriptors left by that fetch are checked for type, length, decimals and
// whether the column is computed.
TEST_F(PgTrans, BoundInsertIdentityAndTypedFetch) {
  TestTrans db = open();
  /* The update run's form: ":1", ":2" placeholders sent as $1, $2. */
  db.t->request = VM_REQ_PREPARE;
  db.t->text_operand = (const WCHAR*)u"INSERT INTO emp ( name, pay, hired, seen ) VALUES ( :1, :2, :3, :4 )";
  // dispatch takes the request and its operand from the record and leaves the outcome in status,
  // so both must be set before the call.
  db.t->dispatch(db.t);
  ASSERT_EQ(db.t->status, 0) << db.error();
  const char16_t* names[] = {u"O'Brien", u"Smith"};
  for (int row = 0; row < 2; row++) {
    // New parameters for the statement already prepared; they have to live until the execute below
    // is done.
    TestParams p(db.t);
    // The quote in O'Brien needs no doubling, because the value is bound and not written into the
    // SQL.
    p.text(u":1", names[row]);
    p.number(u":2", 1234.5 + row);
    p.date(u":3", VM_DBT_DATE, "2024-02-29");
    // The second row has a null timestamp, bound with its type.
    if (row) p.null(u":4", VM_DBT_DATETIME);
    else p.date(u":4", VM_DBT_DATETIME, "2024-02-29 23:59:58");
    db.t->request = VM_REQ_BIND;
    db.t->list_operand = p.list;
    db.t->dispatch(db.t);
    ASSERT_EQ(db.t->status, 0) << db.error();
    db.t->request = VM_REQ_EXECUTE;
    db.t->dispatch(db.t);
    ASSERT_EQ(db.t->status, 0) << db.error();
    int32_t rows = 0;
    ASSERT_EQ(vm_sql_rows_affected(db.t, &rows), 0);
    EXPECT_EQ(rows, 1);
    int32_t id = 0, got = 0;
    // Asks for the id that the insert has just drawn; the table is new, so the rows get 1 and 2.
    ASSERT_EQ(vm_sql_identity_value(db.t, &id, 44, VM_DBT_LONG, (const WCHAR*)u"\"emp\"", (const WCHAR*)u"\"id\"", 0, &got), 0)
        << db.error();
    EXPECT_EQ(got, 1);
    EXPECT_EQ(id, row + 1);
  }
  db.t->request = VM_REQ_UNPREPARE;
  db.t->dispatch(db.t);
  ASSERT_EQ(vm_trans_commit(db.t), 0) << db.error();

  /* Retrieve arguments in ":name" form, the same name twice. */
  TestParams args(db.t);
  // Arguments of the same name are matched by position: the first :n takes O'Brien and the second
  // Smith. If both took the first value, one row would come instead of two.
  args.text(u":n", u"O'Brien");
  args.text(u":n", u"Smith");
  ASSERT_EQ(vm_sql_prepare_params(db.t, (const WCHAR*)u"select id, name, pay, hired, seen, note, id::text as t from emp "
                                                       u"where name = :n or name = :n order by id", args.list, 0), 0)
      << db.error();
  EXPECT_EQ(fetch_all(db.t), (std::vector<std::string>{"1|O'Brien|1234.50|2024-02-29|2024-02-29 23:59:58|NULL|1",
                                                        "2|Smith|1235.50|2024-02-29|NULL|NULL|2"}));
  struct Expect { int type, length, decimals, computed; };
  // A varchar(20) is described with 21, an unlimited text with 32768. The two decimals come from
  // numeric(8,2), and the cast id::text, alone among the columns, is computed.
  const Expect expect[] = {{VM_DBT_LONG, 44, 0, 0},   {VM_DBT_CHAR, 21, 0, 0},     {VM_DBT_DECIMAL, 44, 2, 0},
                           {VM_DBT_DATE, 44, 0, 0},   {VM_DBT_DATETIME, 44, 0, 0}, {VM_DBT_TEXT, 32768, 0, 0},
                           {VM_DBT_TEXT, 32768, 0, 1}};
  int k = 0;
  // fetch_all cleared the buffers but left the descriptors, so they can be read after the rows.
  for (VmListNode* n = db.t->descriptors->head; n; n = n->next, k++) {
    auto* d = (VmColumnDescriptor*)n->item;
    SCOPED_TRACE(k);
    EXPECT_EQ(d->db_type, expect[k].type);
    EXPECT_EQ(d->length, expect[k].length);
    EXPECT_EQ(d->decimals, expect[k].decimals);
    EXPECT_EQ(d->computed, expect[k].computed);
  }
  VmList* tables = nullptr;
  // emp stands in the text twice under two aliases and is listed once.
  ASSERT_EQ(vm_sql_tables(db.t, (const WCHAR*)u"select e.name, f.pay from emp e, emp f", &tables, 0), 0) << db.error();
  ASSERT_EQ(vm_list_count(tables), 1);
  EXPECT_EQ(narrow((const WCHAR*)tables->head->item), "emp");
  vm_sql_free_tables(db.t, tables);
}

/* Types without "=" and bytea are texts an update never compares (14, of the text length):
 * json, xml and point come as their text; bytea as its size, in either output form of the
 * server; jsonb, which compares, stays text. */
TEST_F(PgTrans, TypesWithoutEqualityAndBytesAreNeverCompared) {
  TestTrans db = open();
  ASSERT_EQ(db.connect_status, 0) << db.error();
  // js is an array of json: its elements have no "=", so the array is not to be compared either.
  ASSERT_EQ(db.exec(u"create table doc (j json, x xml, p point, b bytea, jb jsonb, js json[])"), 0) << db.error();
  ASSERT_EQ(db.exec(u"insert into doc values ('{\"a\": 1}', '<a/>', '(1,2)', '\\x00ff8001', '{\"a\": 1}', "
                    u"array['[1]'::json])"), 0) << db.error();
  const char16_t* select = u"select j, x, p, b, jb, js from doc";
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)select, 1), 0) << db.error();
  EXPECT_EQ(fetch_all(db.t),
            (std::vector<std::string>{"{\"a\": 1}|<a/>|(1,2)|(blob, 4 bytes)|{\"a\": 1}|{[1]}"}));
  // In the order of the select: jb is the one column that stays VM_DBT_TEXT.
  const int types[] = {VM_DBT_CHAR_NOWHERE, VM_DBT_CHAR_NOWHERE, VM_DBT_CHAR_NOWHERE, VM_DBT_CHAR_NOWHERE,
                       VM_DBT_TEXT, VM_DBT_CHAR_NOWHERE};
  int k = 0;
  for (VmListNode* n = db.t->descriptors->head; n; n = n->next, k++) {
    auto* d = (VmColumnDescriptor*)n->item;
    SCOPED_TRACE(k);
    EXPECT_EQ(d->db_type, types[k]);
    EXPECT_EQ(d->length, 32768);
  }
  // In this form a backslash is written as two characters and a zero byte as an octal escape, so
  // the size cannot be taken from the length of the text.
  ASSERT_EQ(db.exec(u"set bytea_output = escape"), 0) << db.error();
  // The first value is three bytes and starts with a backslash, the second is empty. Together with
  // the four bytes already stored, sorted by length, they give 4, 3, 0.
  ASSERT_EQ(db.exec(u"insert into doc (b) values ('\\x5c410a'), ('\\x')"), 0) << db.error();
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select b from doc order by length(b) desc", 1), 0);
  EXPECT_EQ(fetch_all(db.t), (std::vector<std::string>{"(blob, 4 bytes)", "(blob, 3 bytes)", "(blob, 0 bytes)"}));
}

// Two connections show what a commit makes visible: a changes rows and b counts them. No begin is
// needed before the first insert, and an explicit one, even repeated, is accepted.
TEST_F(PgTrans, RollbackAndCommitFollowTheImplicitModel) {
  TestTrans a = open(), b = open();
  // Commits after the select, so that b keeps no transaction open between counts. An error comes
  // back as its text and so fails the comparison.
  auto count = [&]() {
    vm_sql_prepare(b.t, (const WCHAR*)u"select count(*) from emp", 1);
    std::vector<std::string> rows = fetch_all(b.t);
    vm_trans_commit(b.t);
    return rows.empty() ? std::string("none") : rows[0];
  };
  ASSERT_EQ(a.exec(u"insert into emp (name) values ('x')"), 0) << a.error();
  // The insert of 'x' is not committed, so b does not see it.
  EXPECT_EQ(count(), "0");
  ASSERT_EQ(vm_trans_rollback(a.t), 0);
  ASSERT_EQ(vm_trans_begin(a.t), 0);
  // A second begin within the open transaction answers 0 as well.
  ASSERT_EQ(vm_trans_begin(a.t), 0);
  ASSERT_EQ(a.exec(u"insert into emp (name) values ('y')"), 0) << a.error();
  ASSERT_EQ(vm_trans_commit(a.t), 0);
  // One row, 'y': the rollback took 'x' away.
  EXPECT_EQ(count(), "1");
  /* A failed statement leaves the transaction for the caller to roll back. */
  EXPECT_NE(a.exec(u"insert into missing values (1)"), 0);
  EXPECT_NE(a.error().find("missing"), std::string::npos) << a.error();
  // After an error PostgreSQL refuses further statements until the rollback, so the update below
  // depends on it.
  ASSERT_EQ(vm_trans_rollback(a.t), 0);
  ASSERT_EQ(vm_sql_prepare(a.t, (const WCHAR*)u"update emp set note = 'z'", 1), 0) << a.error();
  // Executes with no text: the statement prepared above is what runs.
  ASSERT_EQ(vm_sql_execute(a.t, 0, nullptr), 0) << a.error();
  int32_t rows = 0;
  ASSERT_EQ(vm_sql_rows_affected(a.t, &rows), 0);
  EXPECT_EQ(rows, 1);
}

// Covers three ways of calling: a procedure that writes its outputs into the parameters, a
// function whose integer result becomes the row count, and a procedure text prepared like a select
// and fetched.
TEST_F(PgTrans, ProceduresAndFunctionsWithOutParameters) {
  TestTrans db = open();
  // Doubles pay in place, 10 to 20, and leaves note null when who is 0, so the two cases below see
  // an output with a text and one without.
  ASSERT_EQ(db.exec(u"create procedure raise_pay(in who int, inout pay numeric, out note text) language plpgsql as "
                    u"$$ begin pay := pay * 2; note := case when who = 0 then null else 'raised' end; end $$"), 0)
      << db.error();
  ASSERT_EQ(db.exec(u"create function pay_of(who int, out pay numeric) language sql as $$ select who * 1.5 $$"), 0)
      << db.error();
  // Answers how many rows it deleted, the number looked for as the row count below.
  ASSERT_EQ(db.exec(u"create function delete_emp(who int) returns int language sql as "
                    u"$$ with d as (delete from emp where id = who returning 1) select count(*)::int from d $$"), 0)
      << db.error();
  struct Case { int who; const char* pay; const char* note; };
  const Case cases[] = {{1, "20", "raised"}, {0, "20", nullptr}};
  for (const Case& c : cases) {
    VmList* params = vm_list_create(db.t->heap, 0);
    const int32_t who = c.who;
    const double ten = 10;
    db.add_param(params, VM_DBT_LONG, false, &who, sizeof who);
    // An inout parameter: it goes in with the value 10, and as an output its value is overwritten
    // by the result.
    VmProcParam* pay = db.add_param(params, VM_DBT_DOUBLE, true, &ten, sizeof ten);
    VmProcParam* note = db.add_param(params, VM_DBT_TEXT, true);
    // Starts as null with no value. The call sets the indicator to 0 when a text comes back, and a
    // null one leaves -1.
    note->indicator = -1;
    ASSERT_EQ(vm_sql_exec_procedure(db.t, (const WCHAR*)u"raise_pay", params, 0, 0, 0), 0) << db.error();
    EXPECT_EQ(*(double*)pay->value, 20.0);
    if (c.note) {
      EXPECT_EQ(note->indicator, 0);
      EXPECT_EQ(narrow((const WCHAR*)note->value), c.note);
    } else {
      EXPECT_EQ(note->indicator, -1);
    }
    db.free_params(params);
  }
  /* A function answering an integer and no outputs gives the row count. */
  ASSERT_EQ(db.exec(u"insert into emp (name) values ('a')"), 0);
  VmList* params = vm_list_create(db.t->heap, 0);
  // No employee has this id, so the function answers 0. rows starts at -1 to show that the 0 was
  // really written.
  const int32_t nobody = 999;
  db.add_param(params, VM_DBT_LONG, false, &nobody, sizeof nobody);
  ASSERT_EQ(vm_sql_exec_procedure(db.t, (const WCHAR*)u"delete_emp", params, 0, 0, 0), 0) << db.error();
  int32_t rows = -1;
  ASSERT_EQ(vm_sql_rows_affected(db.t, &rows), 0);
  EXPECT_EQ(rows, 0);
  db.free_params(params);
  /* Retrieving from a procedure: its first result set. */
  ASSERT_EQ(vm_sql_prepare_procedure(db.t, (const WCHAR*)u"exec pay_of 4", 1), 0) << db.error();
  // 4 * 1.5 in numeric arithmetic keeps one decimal, hence "6.0".
  EXPECT_EQ(fetch_all(db.t), std::vector<std::string>{"6.0"});
  // A name that is more than a procedure's name must be answered with an error.
  EXPECT_NE(vm_sql_exec_procedure(db.t, (const WCHAR*)u"x; drop table emp", nullptr, 0, 0, 0), 0);
}

TEST_F(PgTrans, WrongPasswordStaysOutOfTheErrorText) {
  // The wrong password contains the right one, so the last check also catches an error text that
  // repeats just a part. The server has to ask for passwords, or this login would succeed.
  std::u16string wrong = u"Wr0ng-" + password;
  TestTrans db = open(wrong.c_str());
  EXPECT_NE(db.connect_status, 0);
  // The record exists although the connect failed, which is what lets its error text be read.
  EXPECT_EQ(db.t->connected, 0);
  EXPECT_NE(db.error().find("password authentication failed"), std::string::npos) << db.error();
  EXPECT_EQ(db.error().find(narrow((const WCHAR*)wrong.c_str())), std::string::npos) << db.error();
  EXPECT_EQ(db.error().find(narrow((const WCHAR*)password.c_str())), std::string::npos) << db.error();
}

// Cancels from a second thread, since the first is held inside the execute. The 30 seconds of
// sleep bound the test if the cancel has no effect.
TEST_F(PgTrans, CancelInterruptsARunningStatement) {
  TestTrans db = open();
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select pg_sleep(30)", 1), 0);
  std::thread canceller([&] {
    // Gives the execute time to reach the server; a cancel sent before that would find no
    // statement running.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    vm_sql_cancel(db.t);
  });
  int status = vm_sql_execute(db.t, 1, nullptr);
  // Joined before error() is read, because the other thread uses the same record, and before the
  // test ends, as destroying an unjoined std::thread terminates the program.
  canceller.join();
  EXPECT_NE(status, 0);
  EXPECT_NE(db.error().find("cancel"), std::string::npos) << db.error();
}

// The order is fixed: the empty check needs a schema without catalog tables, and check_catalog
// creates them.
TEST_F(PgTrans, KeysOriginsAndCatalog) {
  TestTrans db = open();
  ASSERT_EQ(db.connect_status, 0) << db.error();
  check_empty_catalog(db);
  check_catalog(db);
}

}  // namespace
