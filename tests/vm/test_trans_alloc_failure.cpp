/* test_trans_alloc_failure.cpp - the transaction interface with the n-th standard allocation
 * (C++ operator new) made to fail, for every n up to the count of a clean run, straight at
 * its entries: a statement prepared with a bound value (and, on PostgreSQL, one streamed as
 * COPY lines while a second handle on the connection runs a query meanwhile), described,
 * executed and fetched to its end. No exception leaves an entry; a failed call answers -1
 * with the out-of-memory text; the rows that came are the clean run's first rows, and a
 * statement that lost rows never ends as if it had given them all; the next run on the same
 * connection brings every row; no standard block is left. The keyword, clause and
 * WHERE-position searches of SQL text answer every text of their table with the next
 * allocation refused: they make none. A record's whole life on the recording driver (create,
 * connect, cancel, disconnect with holders to tell) under every failure ends as an answer,
 * never an exception, and leaves no block. */
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "qxvm25.h"
#include "sql_keyword_cases.h"
#include "support/fail_new.h"
#include "support/pg.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

/* Result buffers of the fixture's own (a buffer made during the walk would be one more
 * allocation that fails): columns of up to 1000 characters. */
constexpr int kColumns = 4;
constexpr int kBufferBytes = 8 + 2 * 1000 + 8;   /* a multiple of 8: each buffer aligned */

struct StatementRun {
  int failed_at = 0;                      /* the step that answered -1, 0 none */
  std::string error;                      /* its error text */
  std::string rows;                       /* every row fetched, values joined by "|", rows by "\n" */
  int ended = 0;                          /* the last fetch answered 1: the rows ended */
};

struct TransWalk : testing::Test {
  VmTransaction* trans = nullptr;
  VmTransaction* other = nullptr;         /* a second handle on trans's connection */
  alignas(8) char buffers[kColumns][kBufferBytes];

  void TearDown() override {
    fail_new_at(0);
    if (other) vm_trans_disconnect(other);
    if (trans) vm_trans_disconnect(trans);
  }

  /* Prepares and executes a statement without results through trans and commits. */
  bool exec(const char16_t* sql) {
    bool ok = vm_sql_prepare(trans, sql, 1) == 0 && vm_sql_execute(trans, 0, sql) == 0;
    vm_sql_close(trans);
    return vm_trans_commit(trans) == 0 && ok;
  }

  /* Appends the row the descriptors hold to out, which has room (no allocation). */
  static void append_row(std::string& out, VmList* descriptors) {
    for (VmListNode* n = descriptors->head; n; n = n->next) {
      auto* d = (VmColumnDescriptor*)n->item;
      if (n != descriptors->head) out += '|';
      if (*(const int32_t*)d->buffer < 0) {
        out += "null";
        continue;
      }
      char text[64];
      switch (d->db_type) {
        case VM_DBT_LONG: std::snprintf(text, sizeof text, "%d", *(const int32_t*)d->value); out += text; break;
        case VM_DBT_DOUBLE: std::snprintf(text, sizeof text, "%g", *(const double*)d->value); out += text; break;
        default:
          for (const WCHAR* w = (const WCHAR*)d->value; *w; w++) out += *w < 0x80 ? (char)*w : '?';
      }
    }
    out += '\n';
  }

  /* One statement through handle t from prepare to its end (fetched_before > 0: that many
   * rows first, then the second handle's query, then the rest). Nothing allocates here but
   * the interface. */
  void statement(StatementRun& r, VmTransaction* t, const char16_t* sql, double* bound, int fetched_before = 0) {
    r.failed_at = r.ended = 0;
    r.rows.clear();
    r.error.clear();
    VmList* params = nullptr;
    VmBindParam param{};
    if (bound) {
      params = vm_list_create(t->heap, 0);
      param.db_type = VM_DBT_DOUBLE;
      param.value = bound;
      std::memcpy(param.name, u":d", 6);
      vm_list_append(params, &param);
    }
    auto step = [&](int number, int answer) {
      if (answer < 0 && !r.failed_at) {
        r.failed_at = number;
        for (const WCHAR* w = t->error_text; *w; w++) r.error += *w < 0x80 ? (char)*w : '?';
      }
      return answer >= 0;
    };
    int error_word = 0;
    bool ok = step(1, params ? vm_sql_prepare_params(t, sql, params, 0) : vm_sql_prepare(t, sql, 1)) &&
              step(2, vm_sql_describe(t, 1, &error_word));
    if (ok) {
      int i = 0;
      for (VmListNode* n = t->descriptors->head; n && i < kColumns; n = n->next, i++) {
        auto* d = (VmColumnDescriptor*)n->item;
        d->length = std::min(d->length, 1000);
        d->buffer = buffers[i];
        d->value = buffers[i] + 8;
        d->indicator_size = 4;
      }
      ok = step(3, vm_sql_execute(t, 1, nullptr));
    }
    for (int row = 0; ok; row++) {
      if (fetched_before > 0 && row == fetched_before) {
        /* the connection is needed meanwhile: this statement's rows are kept for it */
        StatementRun& meanwhile = meanwhile_run;
        statement(meanwhile, other, u"select count(*) from emp", nullptr);
        if (meanwhile.failed_at) {
          r.failed_at = 4;
          r.error = meanwhile.error;
          break;
        }
        if (meanwhile.rows != "150\n") ADD_FAILURE() << "the query meanwhile answered " << meanwhile.rows;
      }
      int answer = vm_sql_fetch(t, t->descriptors);
      if (!step(5, answer)) break;
      if (answer == 1) {
        r.ended = 1;
        break;
      }
      append_row(r.rows, t->descriptors);
    }
    vm_sql_close(t);
    if (params) vm_list_destroy(params);
  }

  /* A run with room for every row and error text made ahead. */
  static StatementRun room() {
    StatementRun r;
    r.rows.reserve(1 << 16);
    r.error.reserve(512);
    return r;
  }
  StatementRun meanwhile_run = room();

  /* Every failure of the statement's standard allocations, each followed by a clean run;
   * the runs that answered a failure. */
  int walk(const char16_t* sql, double* bound, int fetched_before, size_t rows) {
    StatementRun clean = room(), r = room(), again = room();
    statement(clean, trans, sql, bound, fetched_before);   /* first use of the one-time records */
    size_t start = new_count();
    statement(clean, trans, sql, bound, fetched_before);
    size_t count = new_count() - start;
    EXPECT_EQ(clean.failed_at, 0) << clean.error;
    EXPECT_EQ(clean.ended, 1);
    size_t lines = 0;
    for (char c : clean.rows) lines += c == '\n';
    EXPECT_EQ(lines, rows);
    int failed = 0;
    for (size_t n = 1; n <= count && !HasFailure(); n++) {
      SCOPED_TRACE("standard allocation " + std::to_string(n) + " of " + std::to_string(count));
      size_t live = live_news();
      {
        size_t refused = failed_news();
        fail_new_at(n);
        statement(r, trans, sql, bound, fetched_before);
        fail_new_at(0);
        if (failed_news() == refused) continue;     /* the statement was over by then */
        if (r.failed_at) {
          failed++;
          std::string lower;
          for (char c : r.error) lower += (char)std::tolower((unsigned char)c);
          EXPECT_NE(lower.find("out of memory"), std::string::npos) << "step " << r.failed_at << ": " << r.error;
          EXPECT_EQ(r.ended, 0);
          EXPECT_EQ(clean.rows.compare(0, r.rows.size(), r.rows), 0) << "rows that are not the clean run's";
        } else {
          EXPECT_EQ(r.rows, clean.rows) << "a statement that lost rows and ended as if it had given them all";
        }
        statement(again, trans, sql, bound, fetched_before);
        EXPECT_EQ(again.failed_at, 0) << "the connection did not serve the next statement: " << again.error;
        EXPECT_EQ(again.rows, clean.rows);
      }
      if (live_news() != live) ADD_FAILURE() << (long)(live_news() - live) << " standard block(s) left";
    }
    printf("%zu standard allocations a statement; %d runs answered the failure\n", count, failed);
    return failed;
  }
};

TEST_F(TransWalk, EveryFailedStandardAllocationOfAPostgresStatementEndsCleanly) {
  QX_NEED_PG();
  std::u16string host = pg_env16("QX_PG_HOST"), user = pg_env16("QX_PG_USER");
  std::u16string password = pg_env16("QX_PG_PASSWORD"), database = pg_env16("QX_PG_DATABASE");
  std::u16string parm = u"Port=" + pg_env16("QX_PG_PORT");
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 1) parm += u",Schema=qx_trans_alloc_walk";
    ASSERT_EQ(vm_trans_create(nullptr, u"PostgreSQL", host.c_str(), user.c_str(), password.c_str(), parm.c_str(),
                              0, &trans), 0);
    ASSERT_EQ(vm_trans_connect(trans, database.c_str(), u"", u"", 0), 0) << narrow(trans->error_text);
    if (pass == 0) {
      ASSERT_TRUE(exec(u"drop schema if exists qx_trans_alloc_walk cascade"));
      ASSERT_TRUE(exec(u"create schema qx_trans_alloc_walk"));
      vm_trans_disconnect(trans);
      trans = nullptr;
    }
  }
  ASSERT_TRUE(exec(u"create table emp (id integer, dept integer, name varchar(400))"));
  ASSERT_TRUE(exec(u"insert into emp select x, 1 + x % 2, case when x % 7 = 0 then null else "
                   u"'n' || x || E'\\t\\\\' || repeat('ab', 150) end from generate_series(1, 150) x"));
  other = vm_trans_clone(trans);
  ASSERT_NE(other, nullptr);
  double dept = 2;
  struct Case {
    const char* name;
    const char16_t* sql;
    double* bound;
    int fetched_before;
    size_t rows;
  } const cases[] = {
      {"streamed as COPY lines", u"select id, name from emp order by id", nullptr, 0, 150},
      {"bound, in single-row mode", u"select id, name from emp where dept = :d order by id", &dept, 0, 75},
      {"COPY lines kept while the connection serves another query",
       u"select id, name from emp order by id", nullptr, 40, 150},
      {"single rows kept while the connection serves another query",
       u"select id, name from emp where dept = :d order by id", &dept, 20, 75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_GT(walk(c.sql, c.bound, c.fetched_before, c.rows), 0);
  }
}

TEST_F(TransWalk, EveryFailedStandardAllocationOfASqliteStatementEndsCleanly) {
  std::u16string file = widen(test_own_dir() + "walk.db");
  ASSERT_EQ(vm_trans_create(nullptr, u"SQLite", u"", u"", u"", u"Create=yes", 0, &trans), 0);
  ASSERT_EQ(vm_trans_connect(trans, file.c_str(), u"", u"", 0), 0) << narrow(trans->error_text);
  ASSERT_TRUE(exec(u"create table emp (id integer, dept integer, name varchar(400))"));
  ASSERT_TRUE(exec(u"with recursive s(x) as (select 1 union all select x + 1 from s where x < 150) "
                   u"insert into emp select x, 1 + x % 2, case when x % 7 = 0 then null else 'n' || x || "
                   u"replace(hex(zeroblob(150)), '00', 'ab') end from s"));
  other = vm_trans_clone(trans);
  ASSERT_NE(other, nullptr);
  double dept = 2;
  EXPECT_GT(walk(u"select id, name from emp where dept = :d order by id", &dept, 0, 75), 0);
  EXPECT_GT(walk(u"select id, name from emp where dept = :d order by id", &dept, 20, 75), 0);
}

/* The searches answer pointers into the caller's text with no record to take an error:
 * they must not allocate at all, so an allocation failure can never reach them. */
TEST_F(TransWalk, KeywordSearchesAnswerWithEveryAllocationRefused) {
  using namespace sql_keyword_cases;
  auto offset = [](const WCHAR* found, const char16_t* text) {
    return found ? (int)(found - (const WCHAR*)text) : -1;
  };
  for (const KeywordCase& c : keyword_cases) {
    size_t count = new_count(), refused = failed_news();
    fail_new_at(1);
    const WCHAR* at = vm_sql_find_keyword(nullptr, (const WCHAR*)c.keyword, (const WCHAR*)c.text);
    const WCHAR* clause_at = vm_sql_find_clause(nullptr, (const WCHAR*)c.keyword, (const WCHAR*)c.text);
    fail_new_at(0);
    size_t made = new_count() - count, refusals = failed_news() - refused;
    SCOPED_TRACE(narrow((const WCHAR*)(c.keyword ? c.keyword : u"(null)")) + " in " +
                 narrow((const WCHAR*)(c.text ? c.text : u"(null)")));
    EXPECT_EQ(made, 0u);
    EXPECT_EQ(refusals, 0u);
    EXPECT_EQ(offset(at, c.text), c.at);
    EXPECT_EQ(offset(clause_at, c.text), c.clause_at);
  }
  for (const WhereCase& c : where_cases) {
    size_t count = new_count();
    fail_new_at(1);
    const WCHAR* at = vm_sql_where_position(nullptr, (const WCHAR*)c.text);
    fail_new_at(0);
    size_t made = new_count() - count;
    EXPECT_EQ(made, 0u) << narrow((const WCHAR*)(c.text ? c.text : u"(null)"));
    EXPECT_EQ(offset(at, c.text), c.at) << narrow((const WCHAR*)(c.text ? c.text : u"(null)"));
  }
}

/* A holder of records that needs memory to be told one goes, as the engine's controls do. */
int holder_lets_go(VmTransaction*) {
  std::string told(64, 'x');
  return told.empty() ? 1 : 0;
}

/* One life of a record on the recording driver with the fail_at-th standard allocation
 * refused (0: none); what went wrong (a failure that was not for lack of memory, an
 * exception that left an entry), empty when nothing did. */
std::string record_life(size_t fail_at) {
  std::string wrong;
  /* error texts are kept in place while the failure is armed; they are read after */
  WCHAR create_error[256] = {0}, connect_error[256] = {0};
  auto keep = [](WCHAR* to, const VmTransaction* t) { std::memcpy(to, t->error_text, sizeof t->error_text); };
  auto out_of_memory = [&](const WCHAR* error, const char* step) {
    std::string text = narrow(error), lower;
    for (char c : text) lower += (char)std::tolower((unsigned char)c);
    if (lower.find("out of memory") == std::string::npos) wrong += std::string(step) + ": " + text + "; ";
  };
  VmTransaction* t = nullptr;
  try {
    fail_new_at(fail_at);
    int created = vm_trans_create(nullptr, u"Record", u"srv", u"me", u"pw", u"", 0, &t);
    if (t && created != 0) keep(create_error, t);
    int connected = t && created == 0 ? vm_trans_connect(t, u"db", u"", u"", 0) : 0;
    if (connected != 0) keep(connect_error, t);
    if (t) vm_sql_cancel(t);
    int disconnected = t ? vm_trans_disconnect(t) : 0;
    fail_new_at(0);
    if (t && created != 0) out_of_memory(create_error, "create");
    if (connected != 0) out_of_memory(connect_error, "connect");
    if (disconnected != 0) {             /* the holders were not all told: the record stays */
      out_of_memory(t->error_text, "disconnect");
      if (vm_trans_disconnect(t) != 0) wrong += "the record could not be let go after; ";
    }
  } catch (const std::exception& e) {
    fail_new_at(0);
    wrong += std::string("an exception left an entry: ") + e.what();
  }
  return wrong;
}

TEST_F(TransWalk, EveryFailedStandardAllocationOfARecordsLifeEndsCleanly) {
  VmTransReleaseHook previous = vm_trans_set_release_hook(holder_lets_go);
  /* the driver's log starts empty each time, so that its notes grow it as they go */
  vm_record_reset();
  size_t start = new_count();
  EXPECT_EQ(record_life(0), "");
  size_t count = new_count() - start;
  for (size_t n = 1; n <= count; n++) {
    vm_record_reset();
    size_t live = live_news();
    std::string wrong = record_life(n);
    vm_record_reset();
    EXPECT_EQ(wrong, "") << "standard allocation " << n << " of " << count;
    EXPECT_EQ(live_news(), live) << "standard allocation " << n << " of " << count;
  }

  /* a zeroed record has no settings to connect with: the refusal itself needs no memory */
  VmTransaction zeroed{};
  fail_new_at(1);
  int answer = vm_trans_connect(&zeroed, u"db", u"", u"", 0);
  fail_new_at(0);
  EXPECT_EQ(answer, -1);
  EXPECT_STRNE(narrow(zeroed.error_text).c_str(), "");
  vm_trans_set_release_hook(previous);
}

}  // namespace
