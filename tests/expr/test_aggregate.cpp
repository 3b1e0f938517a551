/* test_aggregate.cpp - aggregates over all rows, groups, pages and DISTINCT forms on a
 * grouped fixture with nulls, a deleted and a filtered row; group breaks and results as
 * rows are changed, inserted, deleted and sorted; sharing of equal aggregates. */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "eval_fixture.h"
#include "expr/expr.h"
#include "expr/parser.h"
#include "expr_harness.h"

namespace exprtest {
namespace {

/* Columns: 1 region, 2 city, 3 amount, 4 name, 5 qty, 6 d. Groups: level 1 by region,
 * level 2 by city. */
const char16_t* kGrouped =
    u"release 9;\n"
    u"table(column=(type=char(10) name=region dbname=\"region\")\n"
    u" column=(type=char(10) name=city dbname=\"city\")\n"
    u" column=(type=number name=amount dbname=\"amount\")\n"
    u" column=(type=char(10) name=name dbname=\"name\")\n"
    u" column=(type=number name=qty dbname=\"qty\")\n"
    u" column=(type=date name=d dbname=\"d\"))\n"
    u"group(level=1 header.height=10 trailer.height=10 by=(\"region\"))\n"
    u"group(level=2 header.height=10 trailer.height=10 by=(\"city\"))\n";

struct Row {
  const char16_t* region;
  const char16_t* city;
  double amount;
  const char16_t* name;
  double qty;
  const char16_t* d;
};

constexpr double N = GF_NULL_NUMBER;

/* Rows 0..8 stay in the primary buffer (row 4 marked deleted); the last goes to the filter
 * buffer. Groups: E/a rows 0-2, E/b rows 3-4, W/c rows 5-7, W/d row 8. */
const Row kRows[] = {
    {u"E", u"a", 10, u"x", 2, u"2020-05-01"},
    {u"E", u"a", N, u"y", 3, nullptr},
    {u"E", u"a", 20, u"x", 2, nullptr},
    {u"E", u"b", 5, u"z", 3, u"2019-01-01"},
    {u"E", u"b", 100, u"w", 9, u"2030-01-01"},  /* deleted */
    {u"W", u"c", 1e9 + 1, u"x", 1, u"2021-03-03"},
    {u"W", u"c", 1e9 + 2, u"y", 1, u"2021-03-03"},   /* the date of the row above */
    {u"W", u"c", 1e9 + 3, u"z", 1, u"2021-03-02"},   /* its month, another day */
    {u"W", u"d", N, nullptr, 4, nullptr},
    {u"W", u"d", 500, u"q", 7, nullptr},  /* filtered */
};

class Grouped : public testing::Test, protected ControlValues {
 protected:
  GFTable* table = nullptr;

  void SetUp() override {
    control = compile_quiet(kGrouped);
    ASSERT_NE(control, nullptr);
    table = control->table;
    for (const Row& r : kRows) add(r);
    /* the filtered row leaves the primary buffer for the filter buffer */
    GFRowBuffer& primary = table->buffers[GF_PRIMARY];
    ASSERT_EQ(gfBufferAppend(control->heap, table, GF_FILTER, primary.rows[primary.count - 1]), 0);
    primary.rows[--primary.count] = nullptr;
    gfRowHeader(primary.rows[4])->status |= GF_ROW_DELETED;
    table->first_row_on_display = 2;  /* the page: rows 2..5 */
    table->last_row_on_display = 5;
  }
  void TearDown() override { gfFreeControl(control); }

  void add(const Row& r) {
    int32_t row = table->buffers[GF_PRIMARY].count;
    void* values[] = {text(r.region), text(r.city), number(r.amount), text(r.name), number(r.qty), date(r.d)};
    for (int c = 0; c < 6; c++) ASSERT_EQ(gfRowStoreValue(control, row, c + 1, values[c]), 0);
  }

  /* Compiles an expression, binds its aggregates, recomputes every range and answers the
   * value at the row as the evaluators print it. */
  std::string value(const std::string& expression, int32_t row) {
    std::u16string wide = widen(expression);
    GFAttrValue* root = gfCompileExpr(control, wide.c_str(), GF_ATTR_ANY);
    if (!root) return "compile failed";
    root->expression = gfExprBindAggregates(control, root->expression);
    recompute();
    GFEvalContext ctx{control, row, table};
    std::string out;
    const GFExprNode* tree = root->expression;  /* the root would answer its constant for null */
    switch (gfExprResultClass(root)) {
      case GF_CLASS_NUMBER: out = show_number(gfEvalNumber(tree, &ctx)); break;
      case GF_CLASS_STRING: {
        GFRefString* s = gfEvalString(tree, &ctx);
        out = s ? "'" + narrow(s->text) + "'" : "null";
        gfRefStringRelease(control, s);
        break;
      }
      default: {
        GFDateTime d;
        out = show_datetime(*gfEvalDatetime(&d, tree, &ctx));
      }
    }
    gfExprFree(control, root);
    return out;
  }
  void recompute() {
    gfReportAggregateResults(control);
    gfPageAggregateResults(control);
    gfGroupRebuild(control);
  }
  int start_level(int32_t row) {
    GFRowExt* ext = gfRowHeader(table->buffers[GF_PRIMARY].rows[row])->extensions[table->sharer_index];
    return ext->group_break ? ext->group_break->start_level : -1;
  }
  /* Makes the expression, its aggregates bound, the one sort key of the outer groups; the
   * key, to give its direction. NULL when it does not compile. */
  GFSortKey* group_sort_key(const char16_t* expression, int kind) {
    GFAttrValue* root = gfCompileExpr(control, expression, kind);
    EXPECT_NE(root, nullptr) << narrow(expression);
    if (!root) return nullptr;
    root->expression = gfExprBindAggregates(control, root->expression);
    GFSortKeys* keys = (GFSortKeys*)vm_mem_alloc(control->heap, sizeof(GFSortKeys) + sizeof(GFSortKey), 0);
    keys->count = 1;
    gfSortKeyItems(keys)[0] = GFSortKey{root, 0};
    control->groups->sort = keys;
    return gfSortKeyItems(keys);
  }
  std::string starts() {  /* the rows that start a group, with the level: "0:0 3:1 ..." */
    std::string out;
    for (int32_t r = 0; r < table->buffers[GF_PRIMARY].count; r++)
      if (start_level(r) >= 0) out += (out.empty() ? "" : " ") + std::to_string(r) + ":" + std::to_string(start_level(r));
    return out;
  }
};

TEST_F(Grouped, EveryMemberOverEachRange) {
  const EvalCase cases[] = {
      /* all rows: the deleted row and the filtered row do not count, nulls are skipped */
      {"sum(amount for all)", 0, "3000000041"},
      {"count(amount for all)", 0, "6"},
      {"avg(amount for all)", 0, "500000006.833333"},
      {"min(amount for all)", 0, "5"},
      {"max(amount for all)", 0, "1000000003"},
      {"first(amount for all)", 0, "10"},
      {"last(amount for all)", 0, "1000000003"},
      {"median(amount for all)", 0, "500000010.5"},  /* even count: mean of the middle two */
      {"mode(qty for all)", 0, "1"},
      {"large(name, amount, 1)", 0, "'z'"},
      {"small(name, amount, 1)", 0, "'z'"},
      {"small(amount, amount, 2 for all)", 0, "10"},
      {"large(amount, amount, 10)", 0, "null"},  /* k beyond the range */
      {"large(amount, amount, 9)", 0, "null"},   /* the ninth counts into the nulls */
      {"count(name for all)", 0, "7"},
      {"max(name for all)", 0, "'z'"},
      {"min(name for all)", 0, "'x'"},
      {"min(d for all)", 0, "2019-01-01"},
      {"max(d for all)", 0, "2021-03-03"},
      {"count(d for all)", 0, "5"},
      {"percent(amount for all)", 3, "1.66666664388889e-09"},
      /* group 1 (region): E is rows 0-4, W rows 5-8 */
      {"sum(amount for group 1)", 1, "35"},
      {"count(amount for group 1)", 4, "3"},
      {"median(amount for group 1)", 0, "10"},
      {"var(amount for group 1)", 2, "58.3333333333333"},
      {"mode(qty for group 1)", 0, "2"},  /* 2 and 3 twice each: the smaller wins */
      {"mode(qty for group 1)", 8, "1"},
      {"last(name for group 1)", 5, "'z'"},
      {"sum(amount for group 1)", 8, "3000000006"},
      /* group 2 (city) */
      {"sum(amount for group 2)", 0, "30"},
      {"avg(amount for group 2)", 1, "15"},
      {"median(amount for group 2)", 2, "15"},
      {"var(amount for group 2)", 0, "50"},
      {"varp(amount for group 2)", 0, "25"},
      {"stdev(amount for group 2)", 0, "7.07106781186548"},
      {"stdevp(amount for group 2)", 0, "5"},
      {"var(amount for group 2)", 6, "1"},  /* 1e9+1, 1e9+2, 1e9+3 */
      {"stdev(amount for group 2)", 7, "1"},
      {"sum(amount for group 2)", 3, "5"},  /* the deleted 100 does not count */
      {"var(amount for group 2)", 3, "0"},  /* one value */
      {"sum(amount for group 2)", 8, "0"},  /* only nulls */
      {"count(amount for group 2)", 8, "0"},
      {"avg(amount for group 2)", 8, "null"},
      {"median(amount for group 2)", 8, "null"},
      {"var(amount for group 2)", 8, "null"},
      {"first(name for group 2)", 1, "'x'"},
      {"mode(qty for group 2)", 6, "1"},
      {"mode(amount for group 2)", 0, "null"},  /* no value twice */
      /* page: rows 2..5 */
      {"sum(amount for page)", 0, "1000000026"},
      {"count(amount for page)", 7, "3"},
      {"first(name for page)", 0, "'x'"},
      /* DISTINCT: the first row of each name counts, a null key always */
      {"sum(amount for all distinct name)", 0, "15"},
      {"count(amount for all distinct name)", 0, "2"},
      {"count(qty for all distinct name)", 0, "4"},
      {"sum(qty for group 1 distinct name)", 0, "8"},
      {"sum(amount for all distinct region, city)", 0, "1000000016"},
      {"count(qty for all distinct d)", 0, "7"},              /* by the whole date */
      {"sum(amount for group 2 distinct d)", 6, "2000000004"},
      /* cumulative sum: entries after the deleted row stand as the rows will stand */
      {"cumulativesum(amount for all)", 1, "10"},
      {"cumulativesum(amount for all)", 3, "35"},
      {"cumulativesum(amount for all)", 4, "1000000036"},
  };
  for (const EvalCase& c : cases) EXPECT_EQ(value(c.text, c.row), c.expected) << c.text << " at row " << c.row;
}

TEST_F(Grouped, BreaksFollowChangedInsertedDeletedAndSortedRows) {
  recompute();
  EXPECT_EQ(starts(), "0:0 3:1 5:0 8:1");
  /* an item of the summed column: only the group's results and the totals move */
  EXPECT_EQ(value("sum(amount for group 2)", 0), "30");
  ASSERT_EQ(gfRowChangeValue(control, 1, 3, number(7)), 0);
  gfItemChangedRecalc(control, 1, 3);
  GFEvalContext ctx{control, 2, table};
  GFAttrValue* root = gfCompileExpr(control, u"sum(amount for group 2) + sum(amount for all) * 0", GF_ATTR_ANY);
  root->expression = gfExprBindAggregates(control, root->expression);
  gfItemChangedRecalc(control, 1, 3);
  EXPECT_EQ(show_number(gfEvalNumber(root, &ctx)), "37");
  ctx.row = 3;
  EXPECT_EQ(show_number(gfEvalNumber(root, &ctx)), "5");  /* the next group keeps its value */
  gfExprFree(control, root);
  /* a group-by value changes: row 2 moves into a group of its own */
  ASSERT_EQ(gfRowChangeValue(control, 2, 2, text(u"z")), 0);
  gfItemChangedRecalc(control, 2, 2);
  EXPECT_EQ(starts(), "0:0 2:1 3:1 5:0 8:1");
  EXPECT_EQ(value("sum(amount for group 2)", 0), "17");
  EXPECT_EQ(value("sum(amount for group 2)", 1), "17");
  EXPECT_EQ(value("sum(amount for group 2)", 2), "20");  /* no longer the old group's */
  /* an inserted row at the top starts a new outer group */
  ASSERT_GT(gfInsertRowAt(control, 1), 0);
  ASSERT_EQ(gfRowStoreValue(control, 0, 1, text(u"A")), 0);
  gfGroupsRecompute(control);
  EXPECT_EQ(starts(), "0:0 1:0 3:1 4:1 6:0 9:1");
  /* a deleted row closes the gap */
  ASSERT_EQ(gfRemovePrimaryRow(control, 0, 0), 0);
  gfGroupsRecompute(control);
  EXPECT_EQ(starts(), "0:0 2:1 3:1 5:0 8:1");
  EXPECT_EQ(value("sum(amount for group 1)", 0), "42");
}

TEST_F(Grouped, RowsOfAGroupHoldItsOneArray) {
  GFAttrValue* root = gfCompileExpr(control, u"sum(amount for group 2)", GF_ATTR_ANY);
  root->expression = gfExprBindAggregates(control, root->expression);
  auto results = [&](int32_t row) {
    return gfRowHeader(table->buffers[GF_PRIMARY].rows[row])->extensions[table->sharer_index]->group_results[1];
  };
  auto sum_at = [&](int32_t row) {
    GFEvalContext ctx{control, row, table};
    return show_number(gfEvalNumber(root->expression, &ctx));
  };
  recompute();
  ASSERT_NE(results(0), nullptr);
  EXPECT_EQ(results(1), results(0));
  EXPECT_EQ(results(2), results(0));
  EXPECT_EQ(results(0)->holders, 3);
  EXPECT_NE(results(3), results(0));
  /* rebuilt over the same rows twice: each row still reads its own group's sum */
  recompute();
  recompute();
  EXPECT_EQ(sum_at(2), "30");
  EXPECT_EQ(sum_at(3), "5");
  /* the first row of E/a leaves its group: each part gets an array of its own, and the rows
   * that stay read their group's new sum, not the array they held */
  ASSERT_EQ(gfRowChangeValue(control, 0, 2, text(u"m")), 0);
  gfItemChangedRecalc(control, 0, 2);
  EXPECT_EQ(starts(), "0:0 1:1 3:1 5:0 8:1");
  EXPECT_EQ(sum_at(0), "10");
  EXPECT_EQ(sum_at(1), "20");
  EXPECT_EQ(sum_at(2), "20");
  EXPECT_EQ(results(2), results(1));
  EXPECT_EQ(results(0)->holders, 1);
  EXPECT_EQ(results(1)->holders, 2);
  gfExprFree(control, root);
}

TEST_F(Grouped, OuterBreakEndsInnerGroupsAndNullsStayTogether) {
  /* W/d and a following row with a null city: the outer change between rows 7 and 8
   * already ends both levels; two null cities share one group */
  ASSERT_EQ(gfRowStoreValue(control, 8, 2, nullptr), 0);
  add({u"W", nullptr, 3, u"n", 1, nullptr});
  recompute();
  EXPECT_EQ(starts(), "0:0 3:1 5:0 8:1");
  EXPECT_EQ(value("sum(amount for group 2)", 9), "3");
  GFRowExt* ext = gfRowHeader(table->buffers[GF_PRIMARY].rows[4])->extensions[table->sharer_index];
  ASSERT_NE(ext->group_break, nullptr);
  EXPECT_EQ(ext->group_break->end_level, 0);  /* row 4 ends both levels */
}

TEST_F(Grouped, GroupSortMovesWholeGroupsNullsFirst) {
  /* sort the regions by their average, descending: W (1e9+2) before E (11.67) */
  GFSortKey* key = group_sort_key(u"avg(amount for group 1)", GF_ATTR_NUMBER);
  ASSERT_NE(key, nullptr);
  key->descending = 1;
  std::vector<GFRow*> before(table->buffers[GF_PRIMARY].rows, table->buffers[GF_PRIMARY].rows + 9);
  gfGroupRebuild(control);
  GFRow** rows = table->buffers[GF_PRIMARY].rows;
  for (int i = 0; i < 4; i++) EXPECT_EQ(rows[i], before[(size_t)i + 5]) << i;  /* W rows, in order */
  for (int i = 0; i < 5; i++) EXPECT_EQ(rows[i + 4], before[(size_t)i]) << i;  /* then E */
  EXPECT_EQ(starts(), "0:0 3:1 4:0 7:1");
  /* E's average becomes null: it comes first in either direction */
  for (int32_t r = 4; r < 9; r++) ASSERT_EQ(gfRowStoreValue(control, r, 3, nullptr), 0);
  gfGroupRebuild(control);
  EXPECT_EQ(rows[0], before[0]);
  EXPECT_EQ(starts(), "0:0 3:1 5:0 8:1");
}

/* Group-by values that are dates or times: equal values (two nulls among them) make no
 * break, a null against a value does, and so does another value. */
TEST_F(Grouped, DateAndTimeValuesBreakOnNullsAndChanges) {
  struct Case {
    const char16_t* expression;
    int kind;
    int32_t i, j;
    bool breaks;
  } const cases[] = {
      {u"d", GF_ATTR_DATE, 5, 6, false},                  /* 2021-03-03 twice */
      {u"d", GF_ATTR_DATE, 6, 7, true},                   /* another day of the month */
      {u"d", GF_ATTR_DATE, 1, 2, false},                  /* both null */
      {u"d", GF_ATTR_DATE, 0, 1, true},                   /* a date, then null */
      {u"d", GF_ATTR_DATE, 1, 0, true},
      {u"datetime(string(d, 'yyyy-mm-dd') + ' 10:00')", GF_ATTR_DATETIME, 5, 6, false},
      {u"datetime(string(d, 'yyyy-mm-dd') + ' 10:00')", GF_ATTR_DATETIME, 6, 7, true},
      {u"time(if(isnull(d), '10:00', '11:00'))", GF_ATTR_TIME, 1, 2, false},
      {u"time(if(isnull(d), '10:00', '11:00'))", GF_ATTR_TIME, 0, 1, true},
      {u"time(if(isnull(d), 'none', '11:00'))", GF_ATTR_TIME, 1, 2, false},   /* null times */
      {u"time(if(isnull(d), 'none', '11:00'))", GF_ATTR_TIME, 0, 1, true},    /* a time, then null */
      {u"time(if(isnull(d), 'none', '11:00'))", GF_ATTR_TIME, 0, 3, false},
  };
  GFEvalContext ctx{control, 0, table};
  for (const Case& c : cases) {
    GFAttrValue* root = gfCompileExpr(control, c.expression, c.kind);
    ASSERT_NE(root, nullptr) << narrow(c.expression);
    EXPECT_EQ(gfGroupBreakCompare(&ctx, c.i, c.j, root) != 0, c.breaks)
        << narrow(c.expression) << " rows " << c.i << " and " << c.j;
    gfExprFree(control, root);
  }
}

/* Groups sorted by a date: by value in either direction, a group whose date is null first
 * in both. */
TEST_F(Grouped, GroupSortByADateNullsFirst) {
  GFSortKey* key = group_sort_key(u"max(d for group 1)", GF_ATTR_DATE);
  ASSERT_NE(key, nullptr);
  std::vector<GFRow*> before(table->buffers[GF_PRIMARY].rows, table->buffers[GF_PRIMARY].rows + 9);
  GFRow** rows = table->buffers[GF_PRIMARY].rows;
  /* the latest day of E (2020-05-01, its deleted row aside) is before W's (2021-03-03) */
  for (uint8_t descending : {0, 1}) {
    key->descending = descending;
    gfGroupRebuild(control);
    EXPECT_EQ(rows[0], before[descending ? 5 : 0]) << (descending ? "descending" : "ascending");
    EXPECT_EQ(starts(), descending ? "0:0 3:1 4:0 7:1" : "0:0 3:1 5:0 8:1");
  }
  /* W's dates become null: W comes first in either direction */
  for (int32_t r = 0; r < 9; r++) {
    if (rows[r] != before[5] && rows[r] != before[6] && rows[r] != before[7]) continue;
    ASSERT_EQ(gfRowStoreValue(control, r, 6, nullptr), 0);
  }
  for (uint8_t descending : {0, 1}) {
    key->descending = descending;
    gfGroupRebuild(control);
    EXPECT_EQ(rows[0], before[5]) << (descending ? "descending" : "ascending");
  }
}

TEST(AggregateSharing, EqualAggregatesShareOneSlot) {
  GFControl* control = compile_quiet(
      u"release 9;\n"
      u"table(column=(type=number name=a dbname=\"a\") column=(type=number name=b dbname=\"b\")\n"
      u" column=(type=char(10) name=s dbname=\"s\"))\n"
      u"group(level=1 header.height=10 trailer.height=10 by=(\"s\"))\n");
  ASSERT_NE(control, nullptr);
  struct Case { const char16_t* first; const char16_t* second; bool shared; } cases[] = {
      {u"sum(a for all)", u"sum(a for all)", true},
      {u"sum(a for all)", u"sum(a for group 1)", false},
      {u"sum(a + b for all)", u"sum(b + a for all)", false},
      {u"sum(a for all distinct s)", u"sum(a for all distinct s)", true},
      {u"sum(a for all distinct s)", u"sum(a for all)", false},
      {u"large(a, b, 2 for all)", u"large(a, b, 2 for all)", false},
      {u"sum(a for graph)", u"sum(a for graph)", false},
      /* calls that differ only in their fourth argument */
      {u"sum(profileint(s, s, s, 1) for all)", u"sum(profileint(s, s, s, 2) for all)", false},
      {u"sum(profileint(s, s, s, 1) for all)", u"sum(profileint(s, s, s, 1) for all)", true},
  };
  for (const Case& c : cases) {
    GFAttrValue* x = gfCompileExpr(control, c.first, GF_ATTR_NUMBER);
    GFAttrValue* y = gfCompileExpr(control, c.second, GF_ATTR_NUMBER);
    ASSERT_TRUE(x && y) << narrow(c.first) << " / " << narrow(c.second);
    x->expression = gfExprBindAggregates(control, x->expression);
    y->expression = gfExprBindAggregates(control, y->expression);
    auto* rx = static_cast<GFExprResultRef*>(x->expression);
    auto* ry = static_cast<GFExprResultRef*>(y->expression);
    EXPECT_EQ(rx->range == ry->range && rx->slot == ry->slot, c.shared) << narrow(c.first) << " / " << narrow(c.second);
    gfExprFree(control, x);
    gfExprFree(control, y);
  }
  /* once a cumulative sum is in a list, nothing more of it shares */
  GFAttrValue* c = gfCompileExpr(control, u"cumulativesum(b for all)", GF_ATTR_NUMBER);
  c->expression = gfExprBindAggregates(control, c->expression);
  GFAttrValue* x = gfCompileExpr(control, u"sum(a for all)", GF_ATTR_NUMBER);
  x->expression = gfExprBindAggregates(control, x->expression);
  EXPECT_EQ(static_cast<GFExprResultRef*>(x->expression)->slot, control->table->report_list->count - 1);
  gfExprFree(control, c);
  gfExprFree(control, x);
  gfFreeControl(control);
}

}  // namespace
}  // namespace exprtest

namespace exprtest {
namespace {

/* Dependency lists: which objects a change marks for repaint, and in which rows. */
class Dependents : public testing::Test {
 protected:
  GFControl* control = nullptr;
  void SetUp() override {
    control = compile_quiet(
        u"release 9;\n"
        u"table(column=(type=char(10) name=region dbname=\"region\")\n"
        u" column=(type=number name=amount dbname=\"amount\") column=(type=number name=qty dbname=\"qty\"))\n"
        u"group(level=1 header.height=10 trailer.height=10 by=(\"region\"))\n"
        u"compute(band=detail name=twice expression=\"amount * 2\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
        u"compute(band=detail name=prev expression=\"amount[-1]\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
        u"compute(band=detail name=other expression=\"qty + 1\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
        u"compute(band=summary name=total expression=\"sum(amount for all)\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
        u"compute(band=trailer.1 name=grp expression=\"sum(amount for group 1)\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
        u"compute(band=header name=clock expression=\"today()\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
        u"compute(band=detail name=cur expression=\"currentrow()\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n");
    ASSERT_NE(control, nullptr);
    const char16_t* regions[] = {u"E", u"E", u"W", u"W"};
    for (int r = 0; r < 4; r++) {
      double* amount = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
      *amount = 10.0 * (r + 1);
      ASSERT_EQ(gfRowStoreValue(control, r, 1, vm_mem_strdup(control->heap, regions[r], 0)), 0);
      ASSERT_EQ(gfRowStoreValue(control, r, 2, amount), 0);
    }
    gfGroupsRecompute(control);
    gfRepaintMarksClear();
  }
  void TearDown() override {
    gfRepaintMarksClear();
    gfFreeControl(control);
  }
  GFObject* object(const char* name) {
    std::string wanted = name;
    return gfForEachObject(control, &wanted, [](GFControl*, GFObject* o, void* data) {
      return o->name && narrow(o->name) == *(std::string*)data ? 1 : 0;
    }, 0);
  }
  /* The marks recorded, in order: "name@row", "window" for the whole window. */
  std::string marks() {
    int32_t count = 0;
    const GFRepaintMark* m = gfRepaintMarks(&count);
    std::string out;
    for (int32_t i = 0; i < count; i++) {
      std::string one = m[i].object ? narrow(m[i].object->name) + "@" + std::to_string(m[i].row) : "window";
      out += (out.empty() ? "" : " ") + one;
    }
    gfRepaintMarksClear();
    return out;
  }
  double value_of(const char* name, int32_t row) {
    GFEvalContext ctx{control, row, control->table};
    return gfEvalNumber(((GFComputeObject*)object(name))->expression->expression, &ctx);
  }
};

TEST_F(Dependents, ItemChangeMarksExactlyItsDependentsAndUpdatesTotals) {
  EXPECT_EQ(value_of("total", 0), 100);
  EXPECT_EQ(value_of("grp", 2), 70);
  double* amount = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
  *amount = 35;
  ASSERT_EQ(gfRowChangeValue(control, 2, 2, amount), 0);
  gfItemChanged(control, 2, 2);
  EXPECT_EQ(value_of("total", 0), 105);
  EXPECT_EQ(value_of("grp", 3), 75);  /* every row of the group holds its result */
  EXPECT_EQ(value_of("grp", 0), 30);  /* the other group is untouched */
  /* the group result changed: the window; then the amount dependents in row 2, the
   * object reading the row above after a window mark of its own */
  EXPECT_EQ(marks(), "window grp@2 total@2 window prev@2 twice@2");
  /* a column nobody aggregates marks only its reader */
  double* qty = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
  *qty = 1;
  ASSERT_EQ(gfRowChangeValue(control, 1, 3, qty), 0);
  gfItemChanged(control, 1, 3);
  EXPECT_EQ(marks(), "window other@1");
}

TEST_F(Dependents, ListsByWhatObjectsRead) {
  auto names = [](GFDependNode* list) {
    std::string out;
    for (GFDependNode* n = list; n; n = n->next) out += (out.empty() ? "" : " ") + narrow(n->object->name);
    return out;
  };
  EXPECT_EQ(names(control->table->row_dependents), "grp total");
  EXPECT_EQ(names(control->timer_dependents), "clock");
  EXPECT_EQ(names(control->current_row_dependents), "cur");
  EXPECT_EQ(control->table->columns[2].dependents->flags & GF_DEPEND_OTHER_ROW, 0);
  bool other_row = false;
  for (GFDependNode* n = control->table->columns[2].dependents; n; n = n->next)
    if (narrow(n->object->name) == "prev") other_row = n->flags & GF_DEPEND_OTHER_ROW;
  EXPECT_TRUE(other_row);
  /* registering again adds nothing; unregistering leaves no node naming the object */
  gfDependRegister(control, object("cur"));
  EXPECT_EQ(names(control->current_row_dependents), "cur");
  gfDependUnregister(control, object("cur"));
  EXPECT_EQ(control->current_row_dependents, nullptr);
  /* rows inserted or moved: the row dependents in the rows on display */
  gfGroupsRecompute(control);
  EXPECT_EQ(marks(), "grp@-1 total@-1");
  /* with redraw off nothing is marked and the recomputation waits */
  control->state |= GF_ST_REDRAW_OFF;
  gfGroupsRecompute(control);
  EXPECT_EQ(marks(), "");
  EXPECT_TRUE(control->state & GF_ST_AGGR_PENDING);
}

/* Objects each depend on what their font's slots read, also where they share the font record;
 * a font that reads nothing adds nothing, whichever objects came before. */
TEST(DependentFonts, EveryObjectOfAFontThatReadsIsListed) {
  GFControl* control = compile_quiet(
      u"release 9;\n"
      u"table(column=(type=number name=amount dbname=\"amount\") column=(type=number name=qty dbname=\"qty\"))\n"
      u"text(band=detail name=plain1 text=\"p\" font.weight=\"400\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
      u"text(band=detail name=bold1 text=\"a\" font.weight=\"400\tif(amount > 1, 700, 400)\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
      u"text(band=detail name=bold2 text=\"b\" font.weight=\"400\tif(amount > 1, 700, 400)\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
      u"text(band=detail name=plain2 text=\"q\" font.weight=\"400\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
      u"text(band=detail name=tall text=\"c\" font.height=\"-9\tif(qty > 1, -12, -9)\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n");
  ASSERT_NE(control, nullptr);
  auto names = [](GFDependNode* list) {
    std::string out;
    for (GFDependNode* n = list; n; n = n->next) out = narrow(n->object->name) + (out.empty() ? "" : " ") + out;
    return out;
  };
  EXPECT_EQ(names(control->table->columns[1].dependents), "bold1 bold2");
  EXPECT_EQ(names(control->table->columns[2].dependents), "tall");
  /* The same with one font record that reads, shared by both (as an image may share it). */
  auto text = [control](const char* name) {
    std::string wanted = name;
    return (GFTextObject*)gfForEachObject(control, &wanted, [](GFControl*, GFObject* o, void* data) {
      return o->name && narrow(o->name) == *(std::string*)data ? 1 : 0;
    }, 0);
  };
  GFTextObject* bold1 = text("bold1");
  GFTextObject* bold2 = text("bold2");
  ASSERT_TRUE(bold1 && bold2);
  gfForEachObject(control, nullptr, [](GFControl* c, GFObject* o, void*) {
    gfDependUnregister(c, o);
    return 0;
  }, 0);
  GFFontRecord* own = bold2->font;
  bold2->font = bold1->font;
  gfDependRegisterAll(control);
  bold2->font = own;
  EXPECT_EQ(names(control->table->columns[1].dependents), "bold1 bold2");
  EXPECT_EQ(names(control->table->columns[2].dependents), "tall");
  gfFreeControl(control);
}

/* A loaded image may make an aggregate's argument name that aggregate's own result: the
 * registration walks each aggregate once and ends. */
TEST_F(Dependents, AnAggregateReadingItsOwnResultIsWalkedOnce) {
  auto* ref = static_cast<GFExprResultRef*>(((GFComputeObject*)object("total"))->expression->expression);
  ASSERT_EQ(ref->kind, GF_EK_AGGR_RESULT);
  auto* aggregate = static_cast<GFExprAggregate*>(gfAggregateOfResult(control, ref));
  ASSERT_NE(aggregate, nullptr);
  size_t size = gfExprKindSize(GF_EK_AGGR_RESULT, 0);
  auto* ring = (GFExprResultRef*)vm_mem_alloc(control->heap, size, 0);
  memcpy((void*)ring, ref, size);
  GFExprNode* argument = aggregate->argument;
  aggregate->argument = ring;
  gfDependUnregister(control, object("total"));
  gfDependRegister(control, object("total"));
  aggregate->argument = argument;
  vm_mem_free(control->heap, ring);
  bool listed = false;
  for (GFDependNode* n = control->table->row_dependents; n; n = n->next) listed |= n->object == object("total");
  EXPECT_TRUE(listed);
}

TEST(DependentsOfOtherTypes, ButtonsReportsBlobsAndGraphsRepaintWithTheirColumn) {
  GFControl* control = compile_quiet(
      u"release 9;\n"
      u"table(column=(type=char(10) name=region dbname=\"region\")\n"
      u" column=(type=number name=amount dbname=\"amount\") column=(type=number name=qty dbname=\"qty\")\n"
      u" column=(type=blob name=doc dbname=\"doc\"))\n"
      u"button(band=detail name=b text=\"OK~tstring(qty)\" action=\"1\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
      u"report(band=detail name=r dataobject=\"d_child\" x=\"1\" y=\"1\" width=\"9\" height=\"9\" "
      u"nest_arguments=((\"qty * 2\")))\n"
      u"tableblob(band=detail name=tb id=4 table=\"t\" keyclause=\"id = 1\" template=\"t~tstring(qty)\" "
      u"oleclass=\"Word\" clientname=\"region\" border=\"0\" x=\"1\" y=\"1\" width=\"5\" height=\"5\")\n"
      u"graph(band=summary name=g x=\"0\" y=\"0\" width=\"30\" height=\"20\" graphtype=\"7\" "
      u"series=\"region\" category=\"region\" values=\"sum(amount for graph)\" title=\"t~tstring(qty)\" "
      u"values.label=\"v~tstring(qty)\")\n");
  ASSERT_NE(control, nullptr);
  auto names = [](const GFDependNode* list) {
    std::string out;
    for (const GFDependNode* n = list; n; n = n->next) out += (out.empty() ? "" : " ") + narrow(n->object->name);
    return out;
  };
  EXPECT_EQ(names(control->table->columns[3].dependents), "g tb r b");
  /* the graph by SERIES and CATEGORY, the blob by CLIENTNAME */
  EXPECT_EQ(names(control->table->columns[1].dependents), "g tb");
  EXPECT_EQ(names(control->table->row_dependents), "g");
  /* a change of qty repaints each of them in the row */
  double* qty = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
  *qty = 3;
  ASSERT_EQ(gfRowStoreValue(control, 0, 3, qty), 0);
  gfRepaintMarksClear();
  gfItemChanged(control, 0, 3);
  int32_t count = 0;
  const GFRepaintMark* marks = gfRepaintMarks(&count);
  std::string repainted;
  for (int32_t i = 0; i < count; i++)
    if (marks[i].object) repainted += narrow(marks[i].object->name) + "@" + std::to_string(marks[i].row) + " ";
  EXPECT_EQ(repainted, "g@0 tb@0 r@0 b@0 ");
  gfRepaintMarksClear();
  gfFreeControl(control);
}

}  // namespace
}  // namespace exprtest
