/* test_sql_alloc_failure.cpp - whole retrieves from PostgreSQL (rows streamed as COPY lines,
 * and bound in single-row mode) and from SQLite, and retrieves that query-mode criteria
 * narrow (their WHERE placed into the statement's text), run with the n-th standard
 * allocation (C++ operator new) made to fail, for every n up to the count of a clean
 * retrieve, on one connection that the rounds share. No exception leaves the retrieve; it
 * either answers -1 or brings every row whole; it leaves no standard block and no block in
 * the control's heap or the transaction's; and the next retrieve on the same connection
 * brings every row again. */
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/query.h"
#include "expr/expr.h"
#include "model/events.h"
#include "support/fail_new.h"
#include "support/pg.h"
#include "support/rows.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

/* The rows of a retrieve with the argument dept, or of every row when the text has none;
 * id on show as well when query criteria are to be typed under it. */
std::u16string definition(const char16_t* retrieve, bool argument, bool id_shown) {
  return std::u16string(
             u"release 9;\n"
             u"detail(height=20)\n"
             u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
             u" column=(type=char(400) name=name dbname=\"name\")\n"
             u" column=(type=date name=hired dbname=\"hired\")\n"
             u" column=(type=decimal(2) name=salary dbname=\"salary\")\n"
             u" retrieve=\"") +
         retrieve + u"\"" + (argument ? u" arguments=((\"d\", number))" : u"") +
         u")\n"
         u"column(band=detail id=2 name=name x=\"1\" y=\"2\" width=\"80\" height=\"10\")\n" +
         (id_shown ? u"column(band=detail id=1 name=id x=\"90\" y=\"2\" width=\"20\" height=\"10\")\n" : u"");
}

/* The text of the last database error the control reported, kept without allocating (the
 * failure may still be armed): the error is answered, so that no box shows. */
struct ErrorSeen {
  char text[300] = {0};
};
intptr_t catch_db_error(GFControl*, int code, const GFEventArgs* args, void* data) {
  if (code != GFN_DBERROR) return 0;
  auto* seen = (ErrorSeen*)data;
  const auto* text = (const WCHAR*)args->words[1];
  size_t n = 0;
  for (; text && text[n] && n + 1 < sizeof seen->text; n++) seen->text[n] = text[n] < 0x80 ? (char)text[n] : '?';
  seen->text[n] = 0;
  return 1;
}

struct Retrieved {
  int32_t answer = -2;
  std::vector<std::string> rows;
  std::string error;                      /* the database error reported after a failure */
  size_t allocations = 0;                 /* standard allocations of the retrieve itself */
};

struct SqlAllocWalk : testing::Test {
  VmTransaction* trans = nullptr;
  ErrorSeen seen;

  void TearDown() override {
    fail_new_at(0);
    if (trans) vm_trans_disconnect(trans);
  }

  /* A PostgreSQL connection with table emp of 150 rows in a schema of the test's own:
   * texts with the characters COPY escapes, nulls in every column, dept 1 or 2. */
  void connect_pg() {
    std::string error;
    trans = pg_connect_in_new_schema(u"qx_sql_alloc_walk", pg_emp_table(), &error);
    ASSERT_NE(trans, nullptr) << error;
  }

  /* A SQLite file of the test's own with the same rows (no COPY escapes needed). */
  void connect_sqlite() {
    std::u16string file = widen(test_own_dir() + "walk.db");
    ASSERT_EQ(vm_trans_create(nullptr, u"SQLite", u"", u"", u"", u"Create=yes", 0, &trans), 0);
    ASSERT_EQ(vm_trans_connect(trans, file.c_str(), u"", u"", 0), 0) << narrow(trans->error_text);
    ASSERT_TRUE(transaction_script(trans, {
        u"create table emp (id integer, dept integer, name varchar(400), hired date, salary decimal(10,2))",
        u"with recursive s(x) as (select 1 union all select x + 1 from s where x < 150) "
        u"insert into emp select x, 1 + x % 2, case when x % 7 = 0 then null else 'n' || x || "
        u"char(9) || 'é' || replace(hex(zeroblob(150)), '00', 'ab') end, case when x % 5 = 0 then null "
        u"else date('2020-01-01', '+' || x || ' days') end, case when x % 3 = 0 then null else x * 1.25 end "
        u"from s"}))
        << narrow(trans->error_text);
  }

  /* One retrieve on the shared connection (dept 2 when the definition takes an argument),
   * fail_at > 0 arming the failure of that standard allocation; the rows it brought, and
   * then none left in the control's heap. */
  Retrieved retrieve(GFControl* control, bool argument, size_t fail_at) {
    Retrieved r;
    GFTable* table = control->table;
    size_t blocks = vm_heap_live_blocks(control->heap);
    GFArgValueList* args = nullptr;
    if (argument) {
      args = (GFArgValueList*)vm_mem_alloc(control->heap, sizeof(GFArgValueList), 0);
      auto* dept = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
      *dept = 2;
      args->count = 1;
      args->items[0] = GFArgValue{};
      args->items[0].type = GF_ARG_NUMBER;
      args->items[0].elements = -1;
      args->items[0].single = dept;
    }
    gfRepaintMarksClear();                /* a control without a window keeps its repaints as marks */
    size_t start = new_count();
    fail_new_at(fail_at);
    try {
      r.answer = gfRetrieveRows(control, 0, args);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "an exception left the retrieve: " << e.what();
    }
    fail_new_at(0);
    r.allocations = new_count() - start;
    if (r.answer < 0) r.error = seen.text;
    seen.text[0] = 0;
    for (int32_t i = 0; r.answer >= 0 && i < table->buffers[GF_PRIMARY].count; i++) {
      std::string text;
      for (int j = 1; j < table->column_count; j++)
        text += (j > 1 ? "|" : "") + item_text(control, table->buffers[GF_PRIMARY].rows[i], j);
      r.rows.push_back(text);
    }
    gfFreeAllRows(control, 0);
    gfFreeArgValues(control, args);
    gfFreeArgValues(control, table->arg_values);
    table->arg_values = nullptr;
    vm_mem_free(control->heap, table->connection.error_text);
    table->connection.error_text = nullptr;
    if (vm_heap_live_blocks(control->heap) != blocks)
      ADD_FAILURE() << "the retrieve left " << vm_heap_live_blocks(control->heap) - blocks
                    << " block(s) in the control's heap";
    return r;
  }

  /* Walks every failure of a retrieve of retrieve_text, narrowed by criteria on column 1
   * when given (set in query mode, which is left again: the criteria stay and apply to
   * every retrieve); the retrieves that answered -1. */
  int walk(const char16_t* retrieve_text, bool argument, int32_t rows, const char16_t* criteria = nullptr) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompile(definition(retrieve_text, argument, criteria != nullptr).c_str(), error, nullptr);
    EXPECT_NE(control, nullptr) << narrow(error);
    if (!control) return 0;
    gfAttachControl(control, nullptr);
    gfSetNotifyHook(control, catch_db_error, &seen);
    control->table->connection.transaction = trans;
    if (criteria) {
      EXPECT_EQ(gfToggleQueryMode(control, 0), 1);
      EXPECT_EQ(gfQuerySetCriteriaText(control, (const WCHAR*)criteria, 1, 0), 0);
      EXPECT_EQ(gfToggleQueryMode(control, 0), 1);
    }
    /* first use of the one-time records: the engine's message table (made when a failure's
       first message is loaded) and the retrieve's own */
    WCHAR message[GF_MESSAGE_MAX + 1];
    gfLoadString(1, message, GF_MESSAGE_MAX + 1);
    retrieve(control, argument, 0);
    Retrieved clean = retrieve(control, argument, 0);
    size_t count = clean.allocations;
    EXPECT_EQ(clean.answer, rows);
    EXPECT_EQ(clean.rows.size(), (size_t)rows);
    EXPECT_GT(count, 0u);
    int failed = 0, hit = 0;
    for (size_t n = 1; n <= count && !HasFailure(); n++) {
      SCOPED_TRACE("standard allocation " + std::to_string(n) + " of " + std::to_string(count));
      size_t live = live_news();
      size_t refused = failed_news();
      size_t trans_blocks = vm_heap_live_blocks(trans->heap);   /* bound values live there */
      {
        Retrieved r = retrieve(control, argument, n);
        if (failed_news() == refused) continue;   /* the retrieve was over by then */
        hit++;
        if (r.answer < 0) {
          failed++;
          EXPECT_EQ(r.answer, -1);
          EXPECT_NE(r.error, "") << "a failure without a word";
        } else {
          EXPECT_EQ(r.answer, clean.answer) << "a retrieve that lost rows";
          EXPECT_EQ(r.rows, clean.rows) << "a retrieve that lost values";
        }
        Retrieved again = retrieve(control, argument, 0);
        EXPECT_EQ(again.answer, clean.answer) << "the connection did not serve the next retrieve: " << again.error;
        EXPECT_EQ(again.rows, clean.rows);
      }
      /* the rows read back are gone again: what is left, the retrieves left */
      if (live_news() != live) ADD_FAILURE() << (long)(live_news() - live) << " standard block(s) left";
      if (vm_heap_live_blocks(trans->heap) != trans_blocks)
        ADD_FAILURE() << (long)(vm_heap_live_blocks(trans->heap) - trans_blocks)
                      << " block(s) left in the transaction's heap";
    }
    printf("%zu standard allocations a retrieve; %d met a failure, %d of them failed\n", count, hit, failed);
    control->table->connection.transaction = nullptr;
    gfDetachControl(control);
    gfFreeControl(control);
    return failed;
  }
};

TEST_F(SqlAllocWalk, EveryFailedStandardAllocationOfAPostgresRetrieveEndsCleanly) {
  QX_NEED_PG();
  connect_pg();
  ASSERT_FALSE(HasFailure());
  struct Case {
    const char* name;
    const char16_t* retrieve;
    bool argument;
    int32_t rows;
  } const cases[] = {
      {"streamed as COPY lines", u"select id, name, hired, salary from emp order by id", false, 150},
      {"bound, in single-row mode", u"select id, name, hired, salary from emp where dept = :d order by id", true, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GT(walk(c.retrieve, c.argument, c.rows), 0);
  }
  SCOPED_TRACE("narrowed by criteria");
  EXPECT_GT(walk(u"select id, name, hired, salary from emp order by id", false, 50, u"> 100"), 0);
}

TEST_F(SqlAllocWalk, EveryFailedStandardAllocationOfASqliteRetrieveEndsCleanly) {
  connect_sqlite();
  ASSERT_FALSE(HasFailure());
  EXPECT_GT(walk(u"select id, name, hired, salary from emp where dept = :d order by id", true, 75), 0);
  EXPECT_GT(walk(u"select id, name, hired, salary from emp /* where */ order by id", false, 50, u"> 100"), 0);
}

/* The statement as GetSQLSelect gives it, with query criteria merged, while the n-th
 * standard allocation fails: the table's own retrieve text is put back however the merge
 * ends (it points at a text of the merge's own meanwhile), the answer is the clean text or
 * -1, and nothing is left in the control's heap. */
TEST_F(SqlAllocWalk, TheMergedStatementUnderEveryFailureLeavesTheTableItsText) {
  connect_sqlite();
  ASSERT_FALSE(HasFailure());
  /* a table alias: the criteria name the column by its select-list expression */
  const char16_t* const retrieves[] = {
      u"select id, name, hired, salary from emp order by id",
      u"select e.id, e.name, e.hired, e.salary from emp e where e.dept = 2 order by e.id",
  };
  for (const char16_t* retrieve_text : retrieves) {
    SCOPED_TRACE(narrow(retrieve_text));
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompile(definition(retrieve_text, false, true).c_str(), error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    gfAttachControl(control, nullptr);
    control->table->connection.transaction = trans;
    ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
    ASSERT_EQ(gfQuerySetCriteriaText(control, u"> 100", 1, 0), 0);
    ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
    const WCHAR* own = control->table->retrieve;
    std::string own_text = narrow(own);
    WCHAR* out = nullptr;
    size_t start = new_count();
    ASSERT_EQ(gfGetSQLSelect(control, &out), 0);
    size_t count = new_count() - start;
    std::string clean = narrow(out);
    vm_mem_free(control->heap, out);
    EXPECT_NE(clean.find("100"), std::string::npos) << clean;
    int failed = 0;
    for (size_t n = 1; n <= count && !HasFailure(); n++) {
      SCOPED_TRACE("standard allocation " + std::to_string(n) + " of " + std::to_string(count));
      size_t blocks = vm_heap_live_blocks(control->heap), live = live_news();
      int answer = -2;
      fail_new_at(n);
      try {
        answer = gfGetSQLSelect(control, &out);
      } catch (const std::exception& e) {
        fail_new_at(0);
        ADD_FAILURE() << "an exception left GetSQLSelect: " << e.what();
      }
      fail_new_at(0);
      EXPECT_EQ(control->table->retrieve, own);
      EXPECT_EQ(narrow(control->table->retrieve), own_text);
      if (answer == 0) {
        EXPECT_EQ(narrow(out), clean);
        vm_mem_free(control->heap, out);
      } else {
        EXPECT_EQ(answer, -1);
        failed++;
      }
      EXPECT_EQ(vm_heap_live_blocks(control->heap), blocks);
      EXPECT_EQ(live_news(), live);
    }
    EXPECT_GT(failed, 0);
    control->table->connection.transaction = nullptr;
    gfDetachControl(control);
    gfFreeControl(control);
  }
}

}  // namespace
