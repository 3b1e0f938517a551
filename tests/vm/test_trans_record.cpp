/* test_trans_record.cpp - the transaction interface through the recording driver:
 * capability answers from the profile, the log of statements and bound values, the
 * dispatch requests of bound updates, failures on demand, and passwords kept out. */
#include <gtest/gtest.h>

#include "test_trans.h"

namespace {

// Exercises the transaction interface against a driver that logs requests as text and answers from
// capabilities, rows and failures set beforehand. A test primes that driver through the vm_record_
// functions, opens a TestTrans handle, runs calls on it and compares status, error text and log
// with exact expectations. The primed state is reached without a handle and is shared by the
// handles of a test, so it must be set before the call it affects. The SqlKeywords tests at the
// end open no connection; they check how SQL text is scanned, by character offset or by extracted
// expression.
class RecordTrans : public testing::Test {
 protected:
  // The driver's log, rows and armed failures would otherwise carry over from one test to the
  // next, because no handle owns them.
  void SetUp() override { vm_record_reset(); }
  static std::string log() { return narrow(vm_record_log()); }
};

TEST_F(RecordTrans, CapabilitiesComeFromTheProfile) {
  vm_record_set_info(VM_INFO_BIND_UPDATES, 2);
  vm_record_set_info(VM_INFO_DATETIME_NOT_IN_WHERE, 1);
  TestTrans db(u"Record", u"srv", u"me", u"", u"", u"db");
  ASSERT_EQ(db.connect_status, 0);
  EXPECT_EQ(db.info(VM_INFO_BIND_UPDATES), 2);
  EXPECT_EQ(db.info(VM_INFO_DATETIME_NOT_IN_WHERE), 1);
  EXPECT_EQ(db.info(VM_INFO_OWN_DESCRIPTORS), 1);
  // Not set above, so this shows that an unset capability of the recording driver reads as 0.
  EXPECT_EQ(db.info(VM_INFO_TIME_NOT_IN_WHERE), 0);
  /* DisableBind turns both bind questions off whatever the driver says. */
  TestTrans off(u"Record", u"srv", u"me", u"", u"DisableBind=1", u"db");
  // The profile still says 2 here; the connection parameter wins over it. The datetime answer
  // below stays 1, so the override is limited to binding.
  EXPECT_EQ(off.info(VM_INFO_BIND_UPDATES), 0);
  EXPECT_EQ(off.info(VM_INFO_DATETIME_NOT_IN_WHERE), 1);
}

TEST_F(RecordTrans, CapabilityAnswersOfTheRealDrivers) {
  struct Case { const char16_t* dbms; int request; int answer; };
  const Case cases[] = {
      {u"SQLite", VM_INFO_BIND_ARGUMENTS, 1}, {u"SQLite", VM_INFO_BIND_UPDATES, 2},
      {u"SQLite", VM_INFO_OWN_DESCRIPTORS, 1}, {u"SQLite", VM_INFO_QUOTE_TIMESTAMP, 1},
      {u"SQLite", VM_INFO_NUMBERS_AS_TEXT, 0}, {u"SQ3", VM_INFO_DATETIME_NOT_IN_WHERE, 0},
      {u"PostgreSQL", VM_INFO_BIND_ARGUMENTS, 1}, {u"PG", VM_INFO_BIND_UPDATES, 1},
      {u"PostgreSQL", VM_INFO_OWN_DESCRIPTORS, 1}, {u"PostgreSQL", VM_INFO_EXPONENT_NUMBERS, 0},
  };
  for (const Case& c : cases) {
    VM_HEAP heap = vm_heap_create(0);
    VmTransaction* t = nullptr;
    // Only a handle is created and no connect follows, so these answers need no database. The
    // short names SQ3 and PG are accepted as well as the long ones.
    ASSERT_EQ(vm_trans_create(heap, (const WCHAR*)c.dbms, nullptr, nullptr, nullptr, nullptr, 0, &t), 0);
    // The question goes in through the request field and the result comes back in answer; the
    // return value only tells whether the question could be answered.
    t->request = c.request;
    EXPECT_EQ(vm_trans_get_info(t), 0);
    EXPECT_EQ(t->answer, c.answer) << narrow((const WCHAR*)c.dbms) << " " << c.request;
    vm_trans_free(t);
    vm_heap_destroy(heap);
  }
}

TEST_F(RecordTrans, UnknownDbmsFailsAtCreate) {
  VM_HEAP heap = vm_heap_create(0);
  VmTransaction* t = nullptr;
  EXPECT_EQ(vm_trans_create(heap, (const WCHAR*)u"Oracle", nullptr, nullptr, (const WCHAR*)u"pw", nullptr, 0, &t), -1);
  // A failed create still hands back a handle, because status and error text live in it. The
  // caller therefore has to free it even after -1.
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->status, -1);
  EXPECT_EQ(narrow(t->error_text), "Unknown database interface 'Oracle'.");
  vm_trans_free(t);
  vm_heap_destroy(heap);
}

TEST_F(RecordTrans, BoundUpdateRunsThroughTheDispatchRequests) {
  /* The update run's sequence: prepare (243), bind (244), execute (245), row count,
   * then the next row's values bound to the same prepared statement, end (246). */
  TestTrans db(u"Record", u"srv", u"me", u"", u"", u"db");
  // Drops the connect line, so the expected log starts with what the prepare causes. The first
  // entry is then "begin": the transaction is opened by the first statement, not by the connect.
  vm_record_clear_log();
  const char16_t* sql = u"UPDATE emp SET name = ? WHERE code = ? ";
  db.t->request = VM_REQ_PREPARE;
  db.t->text_operand = (const WCHAR*)sql;
  db.t->dispatch(db.t);
  ASSERT_EQ(db.t->status, 0);
  // Two passes over one prepared statement. The log must show a single prepare and a single close
  // around two bind and execute groups; a second prepare would mean the statement was not reused.
  for (int row = 0; row < 2; row++) {
    // The parameters live for one pass only, so bind and execute both have to happen before the
    // closing brace.
    TestParams p(db.t);
    p.text(u":1", row ? u"Smith" : u"O'Brien");
    // A null still carries its type: the log shows type 2 for it, the same as for the text value.
    p.null(u":2", VM_DBT_TEXT);
    db.t->request = VM_REQ_BIND;
    db.t->list_operand = p.list;
    db.t->dispatch(db.t);
    ASSERT_EQ(db.t->status, 0);
    db.t->request = VM_REQ_EXECUTE;
    db.t->dispatch(db.t);
    ASSERT_EQ(db.t->status, 0);
    int32_t rows = 0;
    // Asking for the count is itself a driver call and leaves the "rows" line in the log. The 1
    // expected below is the driver's count when none was set.
    vm_sql_rows_affected(db.t, &rows);
    EXPECT_EQ(rows, 1);
  }
  db.t->request = VM_REQ_UNPREPARE;
  db.t->dispatch(db.t);
  EXPECT_EQ(log(),
            "begin\n"
            "prepare UPDATE emp SET name = ? WHERE code = ? \n"
            "bind 1 :1 type 2 'O''Brien'\n"
            "bind 2 :2 type 2 NULL\n"
            "execute\n"
            "rows\n"
            "bind 1 :1 type 2 'Smith'\n"
            "bind 2 :2 type 2 NULL\n"
            "execute\n"
            "rows\n"
            "close\n");
}

TEST_F(RecordTrans, ExecuteWithoutBindingIsRefused) {
  TestTrans db(u"Record", u"srv", u"me", u"", u"", u"db");
  db.t->request = VM_REQ_PREPARE;
  db.t->text_operand = (const WCHAR*)u"DELETE FROM emp WHERE code = ? ";
  db.t->dispatch(db.t);
  // The bind request is left out on purpose. The statement has one placeholder, and the execute
  // must be refused with an error rather than run without a value.
  db.t->request = VM_REQ_EXECUTE;
  db.t->dispatch(db.t);
  EXPECT_EQ(db.t->status, -1);
  EXPECT_EQ(db.error(), "The statement's values are not bound.");
  // An unknown number replaces the earlier error text on the same handle and is named in the
  // message.
  db.t->request = 999;
  db.t->dispatch(db.t);
  EXPECT_EQ(db.error(), "Unknown request 999.");
}

TEST_F(RecordTrans, FetchConvertsGivenRowsByDescriptorType) {
  vm_record_add_column(u"emp.id", VM_DBT_LONG, 0);
  // The size 6 counts the terminator, so five characters fit: "Bartholomew" comes back as "Barth"
  // while "Ann" is unchanged.
  vm_record_add_column(u"emp.name", VM_DBT_CHAR, 6);
  vm_record_add_column(u"emp.hired", VM_DBT_DATE, 0);
  vm_record_add_column(u"emp.pay", VM_DBT_DECIMAL, 0);
  const WCHAR* row1[] = {(const WCHAR*)u"1", (const WCHAR*)u"Ann", (const WCHAR*)u"2020-02-29", (const WCHAR*)u"10.5"};
  // A null pointer in a row stands for a database NULL, whatever the column's type.
  const WCHAR* row2[] = {(const WCHAR*)u"2", (const WCHAR*)u"Bartholomew", nullptr, nullptr};
  vm_record_add_row(row1, 4);
  vm_record_add_row(row2, 4);
  TestTrans db(u"Record", u"srv", u"me", u"", u"", u"db");
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"select id, name, hired, pay from emp", 1), 0);
  EXPECT_EQ(fetch_all(db.t), (std::vector<std::string>{"1|Ann|2020-02-29|10.5", "2|Barth|NULL|NULL"}));
  // The recorded name "emp.id" is split at the dot, and the descriptor keeps the part before it as
  // the table name.
  VmColumnDescriptor* first = (VmColumnDescriptor*)db.t->descriptors->head->item;
  EXPECT_EQ(narrow(first->table_name), "emp");
  VmList* tables = nullptr;
  ASSERT_EQ(vm_sql_tables(db.t, (const WCHAR*)u"select 1", &tables, 0), 0);
  // Four entries come back although the text names no table, as many as there are recorded
  // columns. The list has to go back through vm_sql_free_tables.
  EXPECT_EQ(vm_list_count(tables), 4);
  vm_sql_free_tables(db.t, tables);
}

TEST_F(RecordTrans, FailuresOnDemandAtEachPoint) {
  vm_record_add_column(u"id", VM_DBT_LONG, 0);
  const WCHAR* row[] = {(const WCHAR*)u"1"};
  vm_record_add_row(row, 1);
  struct Case { int point; const char* name; };
  const Case cases[] = {
      {VM_RECORD_PREPARE, "prepare"}, {VM_RECORD_EXECUTE, "execute"}, {VM_RECORD_FETCH, "fetch"},
      {VM_RECORD_ROWCOUNT, "rows"},   {VM_RECORD_BEGIN, "begin"},     {VM_RECORD_COMMIT, "commit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestTrans db(u"Record", u"srv", u"me", u"", u"", u"db");
    // Armed after the connect, with count 1, so the next call that reaches this point fails. For
    // the begin case that is the prepare, since the first statement opens the transaction.
    vm_record_fail(c.point, 1, (const WCHAR*)u"disk full");
    int status = 0;
    int32_t rows = 0;
    bool ok = vm_sql_prepare(db.t, (const WCHAR*)u"select id from t", 1) == 0;
    if (ok) {
      // Covers both the execute and the fetch failure: either one must leave something other than
      // the single row "1".
      std::vector<std::string> got = fetch_all(db.t);
      ok = got == std::vector<std::string>{"1"};
    }
    // Each step runs only if the one before succeeded, so the status and error text read below are
    // still those of the failing call.
    if (ok) ok = vm_sql_rows_affected(db.t, &rows) == 0;
    if (ok) ok = vm_trans_commit(db.t) == 0;
    status = db.t->status;
    EXPECT_FALSE(ok);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(db.error(), "disk full");
    // Disarms the point, so that the following statement shows the handle itself has recovered.
    vm_record_fail(c.point, 0, nullptr);
    EXPECT_EQ(db.exec(u"select 1"), 0) << "one failure, then the handle works";
  }
  // The connect happens inside the TestTrans constructor, so this point must be armed first. With
  // a null message the driver supplies the text "Recorded failure".
  vm_record_fail(VM_RECORD_CONNECT, 1, nullptr);
  TestTrans db(u"Record", u"srv", u"me", u"", u"", u"db");
  EXPECT_EQ(db.connect_status, -1);
  EXPECT_EQ(db.t->connected, 0);
  EXPECT_EQ(db.error(), "Recorded failure");
}

TEST_F(RecordTrans, FailureCountsCallsFromNow) {
  TestTrans db(u"Record", u"srv", u"me", u"", u"", u"db");
  // The count starts here and includes the failing call: with 3, a and b succeed and c fails. The
  // failure is used up by then, so d succeeds again.
  vm_record_fail(VM_RECORD_EXECUTE, 3, nullptr);
  EXPECT_EQ(db.exec(u"delete from a"), 0);
  EXPECT_EQ(db.exec(u"delete from b"), 0);
  EXPECT_EQ(db.exec(u"delete from c"), -1);
  EXPECT_EQ(db.exec(u"delete from d"), 0);
}

TEST_F(RecordTrans, PasswordsAreNeverLoggedOrShown) {
  // The driver's own message contains the password, which tests that error text is masked before
  // it reaches the handle, not just the log.
  vm_record_fail(VM_RECORD_CONNECT, 1, (const WCHAR*)u"login for me with Hunter2 refused");
  TestTrans db(u"Record", u"srv", u"me", u"Hunter2", u"", u"db");
  EXPECT_EQ(db.connect_status, -1);
  EXPECT_EQ(db.error(), "login for me with *** refused");
  EXPECT_EQ(log().find("Hunter2"), std::string::npos) << log();
  EXPECT_NE(log().find("connect server=srv database=db logid=me"), std::string::npos) << log();
  /* The record keeps nothing of it after the connect either. */
  vm_record_reset();
  TestTrans ok(u"Record", u"srv", u"me", u"Hunter2", u"", u"db");
  ASSERT_EQ(ok.connect_status, 0);
  const char* raw = (const char*)ok.t;
  std::u16string secret = u"Hunter2";
  // Built with an explicit length, since the structure holds zero bytes that would end a plain C
  // string. The search uses two bytes per character, matching UTF-16, and covers the structure
  // itself, not memory it points to.
  std::string bytes(raw, sizeof(VmTransaction));
  EXPECT_EQ(bytes.find(std::string((const char*)secret.data(), secret.size() * 2)), std::string::npos);
}

TEST_F(RecordTrans, ProcedureOutputsComeBackWithNullIndicators) {
  vm_record_add_column(u"a", VM_DBT_TEXT, 0);
  // This row feeds the procedure's output parameters in order: "42.5" is converted to the double,
  // and the null pointer sets the second indicator to -1.
  const WCHAR* row[] = {(const WCHAR*)u"42.5", nullptr};
  vm_record_add_row(row, 2);
  // Differs from the driver's usual count of 1, and rows starts at -1 below, so reading 0 proves
  // that the value set here was delivered.
  vm_record_set_rows_affected(0);
  TestTrans db(u"Record", u"srv", u"me", u"", u"", u"db");
  VmList* params = vm_list_create(db.t->heap, 0);
  const int32_t seven = 7;
  db.add_param(params, VM_DBT_LONG, false, &seven, sizeof seven);
  VmProcParam* out1 = db.add_param(params, VM_DBT_DOUBLE, true);
  VmProcParam* out2 = db.add_param(params, VM_DBT_TEXT, true);
  ASSERT_EQ(vm_sql_exec_procedure(db.t, (const WCHAR*)u"raise_pay", params, 0, 0, 0), 0) << db.error();
  EXPECT_EQ(out1->indicator, 0);
  EXPECT_EQ(*(double*)out1->value, 42.5);
  EXPECT_EQ(out2->indicator, -1);
  int32_t rows = -1;
  ASSERT_EQ(vm_sql_rows_affected(db.t, &rows), 0);
  EXPECT_EQ(rows, 0);
  // Outputs are logged as they stood at the call, before the row filled them, hence NULL for both.
  EXPECT_NE(log().find("procedure raise_pay in 7 out NULL out NULL"), std::string::npos) << log();
  db.free_params(params);
}

TEST_F(RecordTrans, LiteralsOfTheInterface) {
  TestTrans db(u"Record", u"srv", u"me", u"", u"", u"db");
  WCHAR out[16];
  EXPECT_EQ(vm_sql_quote_identifier(db.t, (const WCHAR*)u"a\"b", out, 16), 0);
  EXPECT_EQ(narrow(out), "\"a\"\"b\"");
  // The name has 23 characters and needs 26 with two quotes and the terminator, so 16 is too
  // small. The call fails and leaves an empty string instead of a cut-off identifier.
  EXPECT_NE(vm_sql_quote_identifier(db.t, (const WCHAR*)u"a_very_long_column_name", out, 16), 0);
  EXPECT_EQ(narrow(out), "");
  // Inner quotes are doubled but no surrounding quotes are added, unlike the identifier call
  // above; the caller puts those on.
  EXPECT_EQ(vm_sql_string_literal(db.t, (const WCHAR*)u"a'b'c", out, 16), 0);
  EXPECT_EQ(narrow(out), "a''b''c");
  WCHAR number[32] = u"1.234,5";
  // Rewrites the buffer in place. With a comma as decimal sign, the dot is taken as grouping and
  // dropped, and the comma becomes a point: "1.234,5" gives "1234.5".
  vm_sql_number_literal(db.t, number, 32, u',', 0, 0);
  EXPECT_EQ(narrow(number), "1234.5");
  struct Case { const char* iso; int type; const char* literal; };
  const Case cases[] = {{"2024-03-05", VM_DBT_DATE, "'2024-03-05'"},
                        {"13:04:05", VM_DBT_TIME, "'13:04:05'"},
                        {"2024-03-05 13:04:05", VM_DBT_DATETIME, "'2024-03-05 13:04:05'"}};
  for (const Case& c : cases) {
    TestParams p(db.t);
    // The type passed here decides which parts appear in the literal: date only, time only, or
    // both separated by a space.
    p.date(u":d", c.type, c.iso);
    const WCHAR* text = nullptr;
    ASSERT_EQ(vm_sql_datetime_literal(db.t, (const VmDateTime*)((VmBindParam*)p.list->head->item)->value, &text), 0);
    EXPECT_EQ(narrow(text), c.literal);
  }
}

TEST_F(RecordTrans, CloneSharesTheConnection) {
  TestTrans db(u"Record", u"srv", u"me", u"", u"", u"db");
  VmTransaction* clone = vm_trans_clone(db.t);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->connected, 1);
  // Opens the transaction before the log is cleared, so the commit below has something to end and
  // is logged without a "begin".
  EXPECT_EQ(db.exec(u"delete from a"), 0);
  vm_record_clear_log();
  // Disconnecting the clone must not reach the driver, because the first handle still uses the
  // shared connection.
  vm_trans_disconnect(clone);
  EXPECT_EQ(log(), "") << "the connection lives on with the first handle";
  EXPECT_EQ(vm_trans_commit(db.t), 0);
  EXPECT_EQ(log(), "commit\n");
}

}  // namespace

namespace {

TEST_F(RecordTrans, ExecuteOfAnotherTextPreparesItFirst) {
  TestTrans db(u"Record", u"srv", u"me", u"", u"", u"db");
  ASSERT_EQ(vm_sql_prepare(db.t, (const WCHAR*)u"delete from a", 1), 0);
  vm_record_clear_log();
  // The text equals the prepared one, so only "execute" is logged. The next call brings a
  // different text, which closes the old statement and prepares the new one before executing.
  ASSERT_EQ(vm_sql_execute(db.t, 0, (const WCHAR*)u"delete from a"), 0);
  ASSERT_EQ(vm_sql_execute(db.t, 0, (const WCHAR*)u"delete from b"), 0);
  EXPECT_EQ(log(), "execute\nclose\nprepare delete from b\nexecute\n");
}

}  // namespace

namespace {

// Matching ignores case and accepts any whitespace between the words of a keyword, as "group\n
// by" shows. Text in single or double quotes, in comments and inside longer words such as
// "reunion" is passed over. Parentheses are not: the sixth case finds the nested select at 21.
TEST(SqlKeywords, FoundAsWholeWordsOutsideQuotesAndComments) {
  struct Case { const char16_t* keyword; const char16_t* text; int at; };
  const Case cases[] = {
      {u"union", u"select a from t union select b from u", 16},
      {u"union", u"select 'union' from reunion -- union\n", -1},
      {u"where", u"select a from t /* where */ WHERE a = 1", 28},
      {u"group by", u"select a from t group\n  by a", 16},
      {u"select", u"select a from t where b in (select c from u)", 0},
      {u"select", u"a from t where b in (select c from u)", 21},
      {u"order by", u"select \"order by\" from t", -1},
  };
  for (const Case& c : cases) {
    const WCHAR* found = vm_sql_find_keyword(nullptr, (const WCHAR*)c.keyword, (const WCHAR*)c.text);
    EXPECT_EQ(found ? (int)(found - (const WCHAR*)c.text) : -1, c.at) << narrow((const WCHAR*)c.text);
  }
}

// The result points at the first tail clause of the outer statement, so with both group by and
// having it is the group by at 26. An order by inside parentheses or quotes does not count, and
// null means there is no tail clause.
TEST(SqlKeywords, WherePositionIsBeforeTheTailClauses) {
  struct Case { const char16_t* text; int at; };
  const Case cases[] = {
      {u"select a from t order by a", 16},
      {u"select a, count(*) from t group by a having count(*) > 1", 26},
      {u"select a from (select a from u order by a) x", -1},
      {u"select a from t", -1},
      {u"select 'order by' from t limit 3", 25},
  };
  for (const Case& c : cases) {
    const WCHAR* at = vm_sql_where_position(nullptr, (const WCHAR*)c.text);
    EXPECT_EQ(at ? (int)(at - (const WCHAR*)c.text) : -1, c.at) << narrow((const WCHAR*)c.text);
  }
}

}  // namespace

namespace {

TEST(SqlKeywords, ResultColumnExpressionsWithoutAliases) {
  VM_HEAP heap = vm_heap_create(0);
  VmTransaction* t = nullptr;
  vm_trans_create(heap, (const WCHAR*)u"Record", nullptr, nullptr, nullptr, nullptr, 0, &t);
  // Mixes the alias forms (as, bare word, quoted name) with commas that must not split a column,
  // here inside the literal 'x, y'.
  const char16_t* sql = u"select distinct e.name, upper(e.city) as town, a + b total, 'x, y' \"q\", "
                        u"case when a > 1 then 2 else 3 end, count(*) from emp e, dept d where e.d = d.id";
  const char* expect[] = {"e.name", "upper(e.city)", "a + b", "'x, y'", "case when a > 1 then 2 else 3 end",
                          "count(*)", nullptr, nullptr};
  // Columns count from 1. The select list has six, so column 7 checks that going past the end
  // still returns 0 but leaves the expression null.
  for (int column = 1; column <= 7; column++) {
    WCHAR* expr = nullptr;
    ASSERT_EQ(vm_sql_select_column_expr(heap, t, (const WCHAR*)sql, column, &expr), 0);
    EXPECT_EQ(expr ? narrow(expr) : std::string("(none)"), expect[column - 1] ? expect[column - 1] : "(none)") << column;
    EXPECT_EQ((WCHAR*)t->answer, expr);
    // answer holds the same pointer as expr, so this one free releases the text and answer must
    // not be read as text afterwards.
    vm_mem_free(heap, expr);
  }
  vm_trans_free(t);
  vm_heap_destroy(heap);
}

}  // namespace
