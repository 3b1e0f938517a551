/* test_trans_sqlite.cpp - the SQLite driver through the transaction interface: type
 * mapping, values in and out, the implicit-transaction model, tsequal(), the tables of
 * a statement, cancel, and the safety settings of a connection. */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "test_trans.h"

namespace {

/* A fresh database file in a temporary directory, removed afterwards. */
class SqliteTrans : public testing::Test {
 protected:
  // Each test gets its own directory, so no table, lock or leftover row of one test can be seen by
  // another. The two members are set in SetUp and hold for the whole test body, which lets open()
  // hand out a pointer into file.
  std::filesystem::path dir;
  std::u16string file;

  void SetUp() override {
    // mkdtemp writes the final name over the six X characters, so the template has to be a
    // writable local array and not a pointer to a literal.
    char tmpl[] = "/tmp/qx_trans_XXXXXX";
    dir = mkdtemp(tmpl);
    file = widen((dir / "test.db").string());
  }
  // The whole directory goes, not just test.db, because SQLite may put journal files beside the
  // database. It runs after the locals of the test body, connections included, have been
  // destroyed.
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Every call makes a separate connection to the same file, which is how the transaction test
  // gets two parties. The default Create=yes lets the first call make the file; without it a
  // missing file is an error.
  TestTrans open(const char16_t* dbparm = u"Create=yes") {
    return TestTrans(u"SQLite", u"", u"", u"", dbparm, file.c_str());
  }
};

TEST_F(SqliteTrans, DeclaredTypesMapToTypeCodes) {
  TestTrans db = open();
  ASSERT_EQ(db.connect_status, 0) << db.error();
  // One column for each declared type that is mapped. CHAR stands without a length and o without
  // any type, since both have to fall back to the long text type.
  ASSERT_EQ(db.exec(u"create table t (i INTEGER, n VARCHAR(20), c CHAR, p DECIMAL(10,2), r REAL, d DATE, "
                    u"dt DATETIME, tm TIME, ts TIMESTAMP, x TEXT, b BIGINT, f BOOLEAN, o, bl BLOB)"), 0) << db.error();
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select i, n, c, p, r, d, dt, tm, ts, x, b, f, o, bl, i + 1 from t", 1), 0);
  int error = 0;
  ASSERT_EQ(vm_sql_describe(db.t, 1, &error), 0) << db.error();
  struct Expect { const char* name; int type; int length; int decimals; int computed; };
  // The rows follow the order of the select list, because the loop below walks both in step.
  // VARCHAR(20) gives length 21, twenty characters and the closing zero, while a text of no
  // declared length gets 32768. Of DECIMAL(10,2) only the 2 shows up, as decimals. BIGINT is
  // described as a double and not as a long like INTEGER.
  const Expect expect[] = {
      {"i", VM_DBT_LONG, 44, 0, 0},     {"n", VM_DBT_CHAR, 21, 0, 0},     {"c", VM_DBT_TEXT, 32768, 0, 0},
      {"p", VM_DBT_DECIMAL, 44, 2, 0},  {"r", VM_DBT_DOUBLE, 44, 0, 0},   {"d", VM_DBT_DATE, 44, 0, 0},
      {"dt", VM_DBT_DATETIME, 44, 0, 0}, {"tm", VM_DBT_TIME, 44, 0, 0},   {"ts", VM_DBT_TIMESTAMP, 44, 0, 0},
      {"x", VM_DBT_TEXT, 32768, 0, 0},  {"b", VM_DBT_DOUBLE, 44, 0, 0},   {"f", VM_DBT_LONG, 44, 0, 0},
      {"o", VM_DBT_TEXT, 32768, 0, 0},  {"bl", VM_DBT_CHAR_NOWHERE, 32768, 0, 0},
      {"i + 1", VM_DBT_TEXT, 32768, 0, 1},
  };
  // This has to stop the test when it fails: the loop indexes expect by the number of descriptors,
  // so a longer list would read past the fifteen rows.
  ASSERT_EQ(vm_list_count(db.t->descriptors), 15);
  int k = 0;
  for (VmListNode* n = db.t->descriptors->head; n; n = n->next, k++) {
    auto* d = (VmColumnDescriptor*)n->item;
    SCOPED_TRACE(expect[k].name);
    EXPECT_EQ(narrow(d->name), expect[k].name);
    EXPECT_EQ(d->db_type, expect[k].type);
    EXPECT_EQ(d->length, expect[k].length);
    EXPECT_EQ(d->decimals, expect[k].decimals);
    EXPECT_EQ(d->computed, expect[k].computed);
    // An expression such as i + 1 belongs to no table, so its table name is empty and only
    // computed tells it from a plain column.
    EXPECT_EQ(narrow(d->table_name), expect[k].computed ? "" : "t");
  }
}

TEST_F(SqliteTrans, BoundValuesComeBackAndDatesAreIsoTexts) {
  TestTrans db = open();
  ASSERT_EQ(db.exec(u"create table emp (id INTEGER, name VARCHAR(30), pay DECIMAL(8,2), hired DATE, seen DATETIME, at TIME)"), 0);
  {
    TestParams p(db.t);
    p.number(u":id", 7);
    // The quote and the accented letter would break or change if the value were pasted into the
    // SQL text or passed in a wrong encoding; as a bound value they come back unchanged.
    p.text(u":name", u"O'Brien \u00e9");
    VmDecimal pay;
    vm_decimal_parse(&pay, (const WCHAR*)u"1234.50");
    p.add(VM_DBT_DECIMAL, u":pay", &pay, sizeof pay);
    p.date(u":hired", VM_DBT_DATE, "2024-03-05");
    p.date(u":seen", VM_DBT_DATETIME, "2024-03-05 13:04:59");
    // The null is bound with a type of its own and must come back as NULL, not as midnight or an
    // empty text.
    p.null(u":at", VM_DBT_TIME);
    ASSERT_EQ(vm_sql_prepare_params(db.t, (const WCHAR*)u"insert into emp values (:id, :name, :pay, :hired, :seen, :at)", p.list, 0), 0) << db.error();
    ASSERT_EQ(vm_sql_execute(db.t, 0, nullptr), 0) << db.error();
    int32_t rows = 0;
    ASSERT_EQ(vm_sql_rows_affected(db.t, &rows), 0);
    EXPECT_EQ(rows, 1);
  }
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select id, name, pay, hired, seen, at from emp", 1), 0);
  /* DECIMAL has numeric affinity: 1234.50 is stored as the number 1234.5. */
  EXPECT_EQ(fetch_all(db.t), std::vector<std::string>{"7|O'Brien \u00e9|1234.5|2024-03-05|2024-03-05 13:04:59|NULL"});
  // typeof() shows what is really stored. A DATE column has numeric affinity in SQLite, but
  // 2024-03-05 is no number, so the value stays a text and sorts and compares as ISO text.
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select typeof(hired) || ':' || hired, seen from emp", 1), 0);
  EXPECT_EQ(fetch_all(db.t), std::vector<std::string>{"text:2024-03-05|2024-03-05 13:04:59"});
}

/* Closed statements are kept for their text: the next prepare of the same text gets fresh
 * bindings, a changed schema is seen (by a kept insert and by a select, which describes
 * the new columns), and two open statements of one text stay apart. */
TEST_F(SqliteTrans, StatementsPreparedAgainStartAfresh) {
  TestTrans db = open();
  ASSERT_EQ(db.exec(u"create table t (n INTEGER)"), 0);
  const char16_t* insert = u"insert into t (n) values (:n)";
  // The second round prepares the very same text with another value. Were the binding of the first
  // round still in place, the table would hold 1 and 1 and not 1 and 2.
  for (double n : {1.0, 2.0}) {
    TestParams p(db.t);
    p.number(u":n", n);
    ASSERT_EQ(vm_sql_prepare_params(db.t, (const WCHAR*)insert, p.list, 0), 0) << db.error();
    ASSERT_EQ(vm_sql_execute(db.t, 0, nullptr), 0) << db.error();
  }
  const char16_t* select = u"select * from t order by 1";
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)select, 1), 0);
  EXPECT_EQ(fetch_all(db.t), (std::vector<std::string>{"1", "2"}));
  // The table is replaced while the insert and the select of the old one may still be kept for
  // their texts. The new column s has a default, so the unchanged insert of n = 3 must give the
  // row 3|x.
  ASSERT_EQ(db.exec(u"drop table t"), 0);
  ASSERT_EQ(db.exec(u"create table t (n INTEGER, s TEXT default 'x')"), 0);
  {
    TestParams p(db.t);
    p.number(u":n", 3);
    ASSERT_EQ(vm_sql_prepare_params(db.t, (const WCHAR*)insert, p.list, 0), 0) << db.error();
    ASSERT_EQ(vm_sql_execute(db.t, 0, nullptr), 0) << db.error();
  }
  // The star now stands for two columns. Descriptors left from the old table would give 3 alone.
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)select, 1), 0);
  EXPECT_EQ(fetch_all(db.t), (std::vector<std::string>{"3|x"}));
  /* a clone on the same connection runs the same text while the first is open */
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)select, 1), 0);
  int error = 0;
  ASSERT_EQ(vm_sql_describe(db.t, 1, &error), 0);
  TestBuffers buffers(db.t->descriptors);
  ASSERT_EQ(vm_sql_execute(db.t, 1, nullptr), 0);
  // The clone runs the same text to its end and is freed before the first statement has fetched
  // anything. If both shared one statement, the fetch below would find it already at its end and
  // not at row 3.
  VmTransaction* other = vm_trans_clone(db.t);
  ASSERT_NE(other, nullptr);
  ASSERT_EQ(vm_sql_prepare(other, (const WCHAR*)select, 1), 0);
  EXPECT_EQ(fetch_all(other), (std::vector<std::string>{"3|x"}));
  vm_trans_free(other);
  ASSERT_EQ(vm_sql_fetch(db.t, db.t->descriptors), 0);
  EXPECT_EQ(descriptor_text((VmColumnDescriptor*)db.t->descriptors->head->item), "3");
  // buffers was declared after db and is destroyed before it, so the descriptors let go of its
  // memory here and no pointer outlives what it points to.
  for (VmListNode* n = db.t->descriptors->head; n; n = n->next)
    ((VmColumnDescriptor*)n->item)->buffer = ((VmColumnDescriptor*)n->item)->value = nullptr;
}

TEST_F(SqliteTrans, EngineDescriptorsConvertAnyColumn) {
  /* The engine may build its own descriptors: an expression column read as a number,
   * a number column read as text. */
  TestTrans db = open();
  ASSERT_EQ(db.exec(u"create table t (n INTEGER, s TEXT)"), 0);
  // The rows come back ordered by n, 41 first. In the second row the text x cannot become a
  // number, which is what makes that fetch fail.
  ASSERT_EQ(db.exec(u"insert into t values (41, '2.5'), (3000000000, 'x')"), 0);
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select n + 1, n, n, s from t order by n", 1), 0);
  // These steps take the place of vm_sql_describe: begin the description, then put a list of our
  // own on the transaction's heap. Descriptors match the select list by position, so there must be
  // one for each column, in the same order.
  vm_sql_describe_begin(db.t);
  db.t->descriptors = vm_list_create(db.t->heap, 0);
  const int types[] = {VM_DBT_DOUBLE, VM_DBT_CHAR, VM_DBT_LONG, VM_DBT_DOUBLE};
  for (int type : types) {
    auto* d = vm_mem_new<VmColumnDescriptor>(db.t->heap, 0);
    d->db_type = type;
    // The length counts the closing zero, so 3 leaves room for the two characters of 41.
    d->length = type == VM_DBT_CHAR ? 3 : 44;
    vm_list_append(db.t->descriptors, d);
  }
  // The first row reads 41 + 1 as 42, then 41 as a text and as a long, and the text 2.5 as a
  // double. The second row's error names column 4, although in column 2 the ten digits of
  // 3000000000 do not fit either: a text too long is cut, and only a failed conversion is an
  // error.
  EXPECT_EQ(fetch_all(db.t, false), (std::vector<std::string>{"42|41|41|2.5", "fetch: Column 4: the value is not a number."}));
  // A failed fetch must not spoil the statement: it can be executed again without a new prepare.
  ASSERT_EQ(vm_sql_execute(db.t, 1, nullptr), 0);
}

TEST_F(SqliteTrans, TextsLongerThanTheirBufferAreCutAtAWholeCharacter) {
  TestTrans db = open();
  ASSERT_EQ(db.exec(u"create table t (s TEXT)"), 0);
  // In UTF-16 the first text has 5 units and the second 7, as the emoji takes a surrogate pair.
  // The number 12.5 is turned into a text by the column's TEXT affinity.
  ASSERT_EQ(db.exec(u"insert into t values ('h\u00e9llo'), ('h\u00e9llo\U0001F600'), ('abcdefgh'), (12.5)"), 0);
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select s from t order by rowid", 1), 0);
  vm_sql_describe_begin(db.t);
  db.t->descriptors = vm_list_create(db.t->heap, 0);
  auto* d = vm_mem_new<VmColumnDescriptor>(db.t->heap, 0);
  d->db_type = VM_DBT_CHAR;
  d->length = 7;  /* six units and the zero */
  vm_list_append(db.t->descriptors, d);
  // Six units would take the five of the second text and the first half of its emoji, so the cut
  // moves back to five and drops the pair whole. The third text has no pairs and keeps exactly six
  // characters.
  EXPECT_EQ(fetch_all(db.t, false),
            (std::vector<std::string>{"h\u00e9llo", "h\u00e9llo", "abcdef", "12.5"}));
}

/* A value cut to its buffer says so: its indicator is the whole value's length in UTF-16
 * units, more than the six the buffer holds; a value that fits gives its own length. */
TEST_F(SqliteTrans, ACutTextsIndicatorIsItsWholeLength) {
  TestTrans db = open();
  ASSERT_EQ(db.exec(u"create table t (s)"), 0);   /* no affinity: the number stays a number */
  ASSERT_EQ(db.exec(u"insert into t values ('h\u00e9llo'), ('h\u00e9llo\U0001F600'), ('abcdefgh'), (1234567.5)"), 0);
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select s from t order by rowid", 1), 0);
  vm_sql_describe_begin(db.t);
  db.t->descriptors = vm_list_create(db.t->heap, 0);
  auto* d = vm_mem_new<VmColumnDescriptor>(db.t->heap, 0);
  d->db_type = VM_DBT_CHAR;
  d->length = 7;
  vm_list_append(db.t->descriptors, d);
  TestBuffers buffers(db.t->descriptors);
  ASSERT_EQ(vm_sql_execute(db.t, 1, nullptr), 0) << db.error();
  // The indicator is the int32_t at the start of a descriptor's buffer, read here beside the text
  // after each fetch. The loop ends on any status but 0, so an early error shows up as missing
  // rows in the comparison.
  std::vector<std::pair<std::string, int32_t>> rows;
  while (vm_sql_fetch(db.t, db.t->descriptors) == 0) rows.push_back({descriptor_text(d), *(const int32_t*)d->buffer});
  // The second row gives 5 units of text but the indicator 7, since the pair that was dropped
  // still counts. The number 1234567.5 has nine characters, so it is cut to 123456 and reports 9.
  const std::vector<std::pair<std::string, int32_t>> expected = {
      {"h\u00e9llo", 5}, {"h\u00e9llo", 7}, {"abcdef", 8}, {"123456", 9}};
  EXPECT_EQ(rows, expected);
  d->buffer = d->value = nullptr;
}

/* A BLOB is bytes, which no text holds: read into a text it is its size; a number or a
 * date cannot take it. A text stored in a BLOB column stays a text. */
TEST_F(SqliteTrans, BlobsReadAsTheirSize) {
  TestTrans db = open();
  ASSERT_EQ(db.exec(u"create table t (b BLOB)"), 0);
  // The empty blob x'' and the null are different values: the first has a size of 0 bytes, the
  // second is NULL. The text stays a text because a BLOB column converts nothing.
  ASSERT_EQ(db.exec(u"insert into t values (x'00ff8001'), (x''), ('plain'), (null)"), 0);
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select b from t order by rowid", 1), 0);
  EXPECT_EQ(fetch_all(db.t), (std::vector<std::string>{"(blob, 4 bytes)", "(blob, 0 bytes)", "plain", "NULL"}));
  // The first row is already a blob, so the fetch fails at once and the error is the only entry.
  // Each type needs a new prepare because its descriptors replace those of the round before.
  for (int type : {VM_DBT_DOUBLE, VM_DBT_DATE}) {
    ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select b from t order by rowid", 1), 0);
    vm_sql_describe_begin(db.t);
    db.t->descriptors = vm_list_create(db.t->heap, 0);
    auto* d = vm_mem_new<VmColumnDescriptor>(db.t->heap, 0);
    d->db_type = type;
    d->length = 44;
    vm_list_append(db.t->descriptors, d);
    EXPECT_EQ(fetch_all(db.t, false),
              std::vector<std::string>{type == VM_DBT_DATE ? "fetch: Column 1: the value is not a date or time."
                                                           : "fetch: Column 1: the value is not a number."});
  }
}

TEST_F(SqliteTrans, ImplicitTransactionsBeginCommitAndRollBack) {
  TestTrans a = open(), b = open();
  ASSERT_EQ(a.exec(u"create table t (v INTEGER)"), 0);
  // The create table has itself begun a transaction; until it is committed the other connection
  // cannot see the table.
  ASSERT_EQ(vm_trans_commit(a.t), 0);
  // Counts the rows as one connection sees them and leaves it with no open statement or
  // transaction. A read transaction left open could hold that connection to its old view or stand
  // in the way of the other one's commit. A query without a row gives "none", which no count
  // equals.
  auto count = [&](TestTrans& db) {
    vm_sql_prepare(db.t, (const WCHAR*)u"select count(*) from t", 1);
    std::vector<std::string> rows = fetch_all(db.t);
    vm_sql_close(db.t);
    vm_trans_commit(db.t);               /* ends b's read transaction */
    return rows.empty() ? std::string("none") : rows[0];
  };
  ASSERT_EQ(a.exec(u"insert into t values (1)"), 0);    /* begins a transaction */
  // The insert is not committed, so only a can see it, and b still reads 0.
  EXPECT_EQ(count(b), "0");
  ASSERT_EQ(vm_trans_rollback(a.t), 0);
  EXPECT_EQ(count(a), "0");
  ASSERT_EQ(vm_trans_begin(a.t), 0);
  ASSERT_EQ(vm_trans_begin(a.t), 0) << "begin inside an open transaction is a no-op";
  ASSERT_EQ(a.exec(u"insert into t values (2)"), 0);
  EXPECT_EQ(count(b), "0");
  ASSERT_EQ(vm_trans_commit(a.t), 0) << a.error();
  EXPECT_EQ(count(b), "1");
  ASSERT_EQ(a.exec(u"insert into t values (3)"), 0);    /* a new transaction after commit */
  ASSERT_EQ(vm_trans_disconnect(a.t), 0);                 /* uncommitted work is rolled back */
  // The handle has been disconnected, so it is cleared here and nothing can use it through a any
  // more.
  a.t = nullptr;
  EXPECT_EQ(count(b), "1");
}

TEST_F(SqliteTrans, StatementErrorsCarryTheDatabaseText) {
  TestTrans db = open();
  struct Case { const char16_t* sql; const char* text; };
  const Case cases[] = {
      {u"select * from missing", "no such table: missing"},
      {u"create table a (x); create table b (y)", "Only one statement can be prepared at a time."},
      {u"select load_extension('/tmp/none')", "not authorized"},
      {u"attach database '/tmp/other.db' as other", "too many attached databases"},
  };
  // The text is searched for and not compared whole, since a message may hold more: SQLite ends
  // the one about attached databases with the limit.
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow((const WCHAR*)c.sql));
    int status = db.exec(c.sql);
    EXPECT_NE(status, 0);
    EXPECT_NE(db.error().find(c.text), std::string::npos) << "[" << db.error() << "]";
  }
  EXPECT_EQ(db.exec(u"select 1"), 0) << "the handle stays usable";
}

TEST_F(SqliteTrans, TsequalGuardsTimestampUpdates) {
  TestTrans db = open();
  ASSERT_EQ(db.exec(u"create table t (id INTEGER, v TEXT, ts TIMESTAMP)"), 0);
  ASSERT_EQ(db.exec(u"insert into t values (1, 'a', '2024-01-01 00:00:00.000001')"), 0);
  struct Case { const char16_t* sql; int rows; };
  // The first stamp differs from the stored one in the last microsecond digit and must change no
  // row. The second is equal and changes one. It leaves ts alone, so the NULL case still runs
  // against an unchanged stamp and shows that NULL equals nothing.
  const Case cases[] = {
      {u"UPDATE t SET v = 'b' WHERE id = 1  AND tsequal(ts, '2024-01-01 00:00:00.000002') ", 0},
      {u"UPDATE t SET v = 'b' WHERE id = 1  AND tsequal(ts, '2024-01-01 00:00:00.000001') ", 1},
      {u"UPDATE t SET v = 'c' WHERE id = 1  AND tsequal(ts, NULL) ", 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)c.sql, 1), 0) << db.error();
    ASSERT_EQ(vm_sql_execute(db.t, 0, nullptr), 0) << db.error();
    // Starting at -1 makes a count that was never written fail against the expected 0.
    int32_t rows = -1;
    ASSERT_EQ(vm_sql_rows_affected(db.t, &rows), 0);
    EXPECT_EQ(rows, c.rows) << narrow((const WCHAR*)c.sql);
  }
}

TEST_F(SqliteTrans, TablesOfAStatementComeFromTheAuthorizer) {
  TestTrans db = open();
  ASSERT_EQ(db.exec(u"create table emp (id, dept)"), 0);
  ASSERT_EQ(db.exec(u"create table dept (id, name)"), 0);
  ASSERT_EQ(db.exec(u"create table pay (id)"), 0);
  struct Case { const char16_t* sql; std::vector<std::string> tables; };
  // A table is listed once, in the order of first use, however many of its columns the statement
  // reads; a table used only in a subquery counts as well. A statement without tables still gives
  // a list, an empty one, as the loop below reads its head.
  const Case cases[] = {
      {u"select e.id, d.name from emp e join dept d on d.id = e.dept", {"emp", "dept"}},
      {u"select id from emp where id in (select id from pay)", {"emp", "pay"}},
      {u"select 1", {}},
  };
  for (const Case& c : cases) {
    VmList* list = nullptr;
    ASSERT_EQ(vm_sql_tables(db.t, (const WCHAR*)c.sql, &list, 0), 0) << db.error();
    std::vector<std::string> names;
    // The names are copied into strings first, because the list is given back right after the
    // loop.
    for (VmListNode* n = list->head; n; n = n->next) names.push_back(narrow((const WCHAR*)n->item));
    vm_sql_free_tables(db.t, list);
    EXPECT_EQ(names, c.tables);
  }
  EXPECT_EQ(db.exec(u"select * from emp"), 0) << "collecting ends with the call";
}

TEST_F(SqliteTrans, IdentityIsTheRowidOfTheInsert) {
  TestTrans db = open();
  ASSERT_EQ(db.exec(u"create table t (id INTEGER PRIMARY KEY, v TEXT)"), 0);
  // One statement inserts two rows, which get the ids 1 and 2; the identity asked for afterwards
  // is that of the last row, 2.
  ASSERT_EQ(db.exec(u"insert into t (v) values ('a'), ('b')"), 0);
  double id = 0;
  int32_t got = 0;
  ASSERT_EQ(vm_sql_identity_value(db.t, &id, 44, VM_DBT_DOUBLE, (const WCHAR*)u"\"t\"", (const WCHAR*)u"\"id\"", 0, &got), 0);
  EXPECT_EQ(got, 1);
  EXPECT_EQ(id, 2.0);
}

TEST_F(SqliteTrans, CancelInterruptsARunningStatement) {
  TestTrans db = open();
  // The recursion has no end, and count(*) gives no row before it has read them all, so this
  // statement can only finish by being interrupted.
  const char16_t* slow = u"with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) from c";
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)slow, 1), 0);
  std::thread canceller([&] {
    // The wait gives the main thread time to enter the execute below, so that the cancel meets a
    // running statement.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    vm_sql_cancel(db.t);
  });
  int status = vm_sql_execute(db.t, 1, nullptr);
  // The thread uses db, so it has to end before the error is read and before db is destroyed; a
  // std::thread destroyed while still joinable would also end the program.
  canceller.join();
  EXPECT_NE(status, 0);
  EXPECT_EQ(db.error(), "interrupted");
}

TEST_F(SqliteTrans, DatabaseNamesArePathsNeverUris) {
  /* Without Create a missing file is an error; a URI-looking name is a file name, so an
   * in-memory URI does not open either. */
  struct Case { const char16_t* name; const char16_t* dbparm; bool opens; };
  // The cases hold only pointers, so this string must live as long as the loop that uses them.
  std::u16string missing = widen((dir / "missing.db").string());
  const Case cases[] = {
      {missing.c_str(), u"", false},
      {u"file::memory:", u"", false},
      {u"file:test.db?mode=memory", u"", false},
      {u"", u"Create=yes", false},
      {file.c_str(), u"Create=yes", true},
  };
  for (const Case& c : cases) {
    TestTrans db(u"SQLite", u"", u"", u"", c.dbparm, c.name);
    EXPECT_EQ(db.connect_status == 0, c.opens) << narrow((const WCHAR*)c.name) << ": " << db.error();
    EXPECT_EQ(db.t->connected != 0, c.opens);
  }
}

TEST_F(SqliteTrans, PasswordsStayOutOfErrorTexts) {
  // The password is made part of the file name on purpose: an error that names the missing file
  // would then repeat it. Finding *** shows that the name was reported with the password masked,
  // not that the text was merely left out.
  std::u16string missing = widen((dir / "S3cret-pw.db").string());
  TestTrans db(u"SQLite", u"", u"admin", u"S3cret-pw", u"", missing.c_str());
  EXPECT_NE(db.connect_status, 0);
  EXPECT_EQ(db.error().find("S3cret-pw"), std::string::npos) << db.error();
  EXPECT_NE(db.error().find("***"), std::string::npos) << db.error();
}

TEST_F(SqliteTrans, KeysOriginsAndCatalog) {
  TestTrans db = open();
  ASSERT_EQ(db.connect_status, 0) << db.error();
  // This check comes first, while the new database file still has no tables.
  check_empty_catalog(db);
  check_catalog(db);
}

}  // namespace
