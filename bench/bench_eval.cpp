/* bench_eval.cpp - the evaluators over 1,000,000 in-memory rows: a numeric filter and a
 * text LIKE, each beside a hand-written C++ loop over the same values; the counter
 * "ratio" is the evaluator's time over the loop's. */
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <string.h>
#include <string>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "syntax/syntax.h"

namespace {

const int32_t kRows = 1000000;

/* A control with amount, tax and name for every row, and the same values in vectors. */
struct Rows {
  GFControl* control = nullptr;
  std::vector<double> amount, tax;
  std::vector<std::u16string> name;

  Rows() {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(
        u"release 9;\n"
        u"table(column=(type=number name=amount dbname=\"amount\")\n"
        u" column=(type=number name=tax dbname=\"tax\")\n"
        u" column=(type=char(20) name=name dbname=\"name\"))\n",
        error, nullptr);
    static const char16_t* const names[4] = {u"alice", u"Bob", u"anna", u"carl"};
    for (int32_t r = 0; r < kRows; r++) {
      amount.push_back(r % 200);
      tax.push_back(r % 7);
      name.push_back(names[r % 4]);
      store(r, 1, amount.back());
      store(r, 2, tax.back());
      gfRowStoreValue(control, r, 3, vm_mem_strdup(control->heap, name.back().c_str(), 0));
    }
  }
  ~Rows() {
    gfFreeControl(control);
    sqlite3_close(db);
  }

  /* The same rows in an in-memory SQLite table t(amount, tax, name). */
  sqlite3* db = nullptr;
  sqlite3* database() {
    if (db) return db;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db, "create table t (amount real, tax real, name text); begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* ins = nullptr;
    sqlite3_prepare_v2(db, "insert into t values (?, ?, ?)", -1, &ins, nullptr);
    for (int32_t r = 0; r < kRows; r++) {
      sqlite3_bind_double(ins, 1, amount[r]);
      sqlite3_bind_double(ins, 2, tax[r]);
      sqlite3_bind_text16(ins, 3, name[r].c_str(), -1, SQLITE_STATIC);
      sqlite3_step(ins);
      sqlite3_reset(ins);
    }
    sqlite3_finalize(ins);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    return db;
  }
  void store(int32_t row, int column, double v) {
    void* block = vm_mem_alloc(control->heap, sizeof v, 0);
    memcpy(block, &v, sizeof v);
    gfRowStoreValue(control, row, column, block);
  }
};

Rows& rows() {
  static Rows r;
  return r;
}

using Clock = std::chrono::steady_clock;

template <class Fn>
double seconds(Fn fn) {
  auto start = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/* Runs the expression over every row and the hand loop beside it; both must count the
 * same rows. */
/* The rows of t that pass a WHERE clause, counted by SQLite; -1 on an error. */
int64_t sqlite_count(sqlite3* db, const char* where) {
  std::string sql = std::string("select count(*) from t where ") + where;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) return -1;
  int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  return n;
}

template <class Hand>
void compare(benchmark::State& state, const char16_t* text, const char* where, Hand hand) {
  Rows& r = rows();
  sqlite3* db = r.database();
  GFAttrValue* root = gfCompileExpr(r.control, text, GF_ATTR_ANY);
  if (!root) {
    state.SkipWithError("the expression did not compile");
    return;
  }
  double eval_time = 0, hand_time = 0, sqlite_time = 0;
  for (auto _ : state) {
    int64_t by_eval = 0, by_hand = 0, by_sqlite = 0;
    eval_time += seconds([&] {
      GFEvalContext ctx{r.control, 0, r.control->table};
      for (ctx.row = 0; ctx.row < kRows; ctx.row++) by_eval += gfEvalBool(root->expression, &ctx);
    });
    hand_time += seconds([&] { by_hand = hand(r); });
    sqlite_time += seconds([&] { by_sqlite = sqlite_count(db, where); });
    if (by_eval != by_hand) state.SkipWithError("the evaluator and the loop disagree");
    if (by_eval != by_sqlite) state.SkipWithError("the evaluator and SQLite disagree");
    benchmark::DoNotOptimize(by_eval);
  }
  state.counters["ratio"] = hand_time > 0 ? eval_time / hand_time : 0;
  state.counters["sqlite_ratio"] = sqlite_time > 0 ? eval_time / sqlite_time : 0;
  state.SetItemsProcessed(state.iterations() * kRows);
  gfExprFree(r.control, root);
}

void BM_NumericFilter(benchmark::State& state) {
  compare(state, u"amount * 1.1 + tax > 100", "amount * 1.1 + tax > 100", [](Rows& r) {
    int64_t n = 0;
    for (int32_t i = 0; i < kRows; i++) n += r.amount[i] * 1.1 + r.tax[i] > 100;
    return n;
  });
}

void BM_UpperLike(benchmark::State& state) {
  compare(state, u"upper(name) LIKE 'A%'", "upper(name) like 'A%'", [](Rows& r) {
    int64_t n = 0;
    for (int32_t i = 0; i < kRows; i++) {
      std::u16string up = r.name[i];
      for (char16_t& c : up)
        if (c >= u'a' && c <= u'z') c = (char16_t)(c - 32);
      n += !up.empty() && up[0] == u'A';
    }
    return n;
  });
}

BENCHMARK(BM_NumericFilter)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_UpperLike)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
