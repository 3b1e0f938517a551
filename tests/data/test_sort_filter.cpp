/* test_sort_filter.cpp - sort criteria in both forms and Sort over one fixture (one and two
 * keys, both directions, nulls first, collation order, expression keys, stability, every
 * key kind), and Filter: nulls, returning rows, the fast plan against the evaluator. */
#include <algorithm>

#include "data/rowset_fixture.h"

namespace {

struct SortFilter : testing::Test {
  Form form;
  void SetUp() override {
    form.compile(rowset_definition);
    form.add_all(sample_rows());
  }
  void TearDown() override { form.destroy(); }

  GFExprSymbols* symbols() {
    GFControl* c = form.control;
    return c->symbols ? c->symbols : gfColumnSymbolTable(c);
  }
  int set_sort(const char16_t* text) {
    return gfParseSortCriteria(form.control, symbols(), text, &form.table()->sort_criteria, 1);
  }
  int32_t set_filter_and_apply(const char16_t* text) {
    EXPECT_EQ(gfSetFilterExpression(form.control, text), 0) << narrow(text);
    return gfFilterApply(form.control, 1, 1);
  }
};

struct SortCase {
  const char16_t* criteria;
  std::vector<int32_t> order;
};

/* ids: 1 Zoe 30, 2 Emile(accent) null, 3 eve 10, 4 null-name 20, 5 Eve 10, 6 adam 40 */
TEST_F(SortFilter, SortsByEveryKindOfKey) {
  const SortCase cases[] = {
      {u"amount A", {2, 3, 5, 4, 1, 6}},             /* null first, ties keep their order */
      {u"amount D", {2, 6, 1, 4, 3, 5}},             /* null still first */
      {u"name A", {4, 6, 2, 3, 5, 1}},               /* collation: accents and case */
      {u"name D", {4, 1, 5, 3, 2, 6}},
      {u"2a", {4, 6, 2, 3, 5, 1}},                   /* column number */
      {u"amount A, name D", {2, 5, 3, 4, 1, 6}},     /* second key breaks the tie */
      {u"lower(name) A, code A", {4, 6, 2, 5, 3, 1}}, /* a number second key: eve 7 after 1 */
      {u"fill('x', 80) + name A", {4, 6, 2, 3, 5, 1}}, /* collation keys past 64 bytes, whole */
      {u"amount * -1", {2, 6, 1, 4, 3, 5}},          /* expression key, null stays null */
      {u"upper(name) d", {4, 1, 3, 5, 2, 6}},        /* EVE and EVE tie, keep order */
      {u"code A", {4, 5, 1, 3, 2, 6}},               /* ulong above 2^31 after 5 */
      {u"day A", {4, 6, 2, 3, 1, 5}},                /* time-only before every date */
      {u"day D", {4, 2, 6, 5, 1, 3}},                /* in both directions */
      {u"amount > 15", {2, 3, 5, 1, 4, 6}},          /* boolean by value, false first */
      {u"amount[1] A", {1, 6, 2, 4, 3, 5}},          /* reads the next row's value */
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(narrow(c.criteria));
    form.destroy();
    SetUp();
    ASSERT_EQ(set_sort(c.criteria), 1);
    EXPECT_EQ(gfSortRows(form.control), 1);
    EXPECT_EQ(form.ids(), c.order);
    EXPECT_EQ(form.table()->current_row, 0);
  }
}

/* The fast form reads only complete column items; anything else is an expression list. */
TEST_F(SortFilter, CriteriaTextPicksItsForm) {
  ASSERT_EQ(set_sort(u"name A, 3D"), 1);
  GFSortKeys* keys = form.table()->sort_criteria;
  ASSERT_NE(keys, nullptr);
  ASSERT_EQ(keys->count, 2);
  GFSortKey* k = gfSortKeyItems(keys);
  EXPECT_EQ(k[0].descending, 0);
  EXPECT_EQ(k[1].descending, 1);
  ASSERT_EQ(k[1].root->expression->kind, GF_EK_COL_NUMBER);
  EXPECT_EQ(static_cast<GFExprColumn*>(k[1].root->expression)->column, 3);
  EXPECT_NE(form.control->state & GF_ST_SYNTAX_MODIFIED, 0u);

  /* "3 D": the number is a constant expression key, not column 3 */
  ASSERT_EQ(set_sort(u"3 D"), 1);
  keys = form.table()->sort_criteria;
  ASSERT_EQ(keys->count, 1);
  EXPECT_EQ(gfSortKeyItems(keys)[0].root->expression->kind, GF_EK_NUMBER);
  EXPECT_EQ(gfSortRows(form.control), 1);
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));

  /* a text that neither form reads keeps the old list; NULL too */
  EXPECT_EQ(set_sort(u"amount +"), -1);
  EXPECT_EQ(form.table()->sort_criteria, keys);
  EXPECT_EQ(set_sort(nullptr), -1);
  EXPECT_EQ(form.table()->sort_criteria, keys);

  /* an empty text removes the list; Sort() then has nothing to do */
  EXPECT_EQ(set_sort(u""), 1);
  EXPECT_EQ(form.table()->sort_criteria, nullptr);
  EXPECT_EQ(gfSortRows(form.control), 0);
}

TEST_F(SortFilter, ComparatorAgreesWithTheSort) {
  ASSERT_EQ(set_sort(u"amount D, name A"), 1);
  GFEvalContext ctx{form.control, 0, form.table()};
  GFRow** rows = form.buffer().rows;
  /* ids 2 (null amount) before 6 (40); 3 and 5 tie on amount, eve before Eve */
  EXPECT_LT(gfTableSortCmp(&ctx, rows[1], rows[5]), 0);
  EXPECT_GT(gfTableSortCmp(&ctx, rows[5], rows[1]), 0);
  EXPECT_LT(gfTableSortCmp(&ctx, rows[2], rows[4]), 0);
  EXPECT_EQ(gfTableSortCmp(&ctx, rows[0], rows[0]), 0);
  /* an expression key is evaluated at the rows' own places */
  ASSERT_EQ(set_sort(u"amount * 2 A"), 1);
  EXPECT_LT(gfTableSortCmp(&ctx, rows[2], rows[0]), 0);
}

TEST_F(SortFilter, FilterMovesRowsThatAreNotTrue) {
  HookLog hooks;
  /* the null amount (id 2) gives no true value and is filtered out too */
  EXPECT_EQ(set_filter_and_apply(u"amount > 15"), 3);
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{1, 4, 6}));
  EXPECT_EQ(form.ids(GF_FILTER), (std::vector<int32_t>{5, 3, 2}));   /* visited from the last */
  EXPECT_TRUE(hooks.saw(form.control, GF_ROWS_FILTERED));
  EXPECT_EQ(form.table()->filter_pending, 0);

  /* without a change of expression, Filter() tests only the primary rows */
  double* big = form.block(99.0);
  ASSERT_EQ(gfBufferChangeValue(form.control, GF_FILTER, 0, 3, big, 0, nullptr), 0);
  EXPECT_EQ(gfFilterApply(form.control, 1, 1), 3);
  EXPECT_EQ(form.ids(GF_FILTER), (std::vector<int32_t>{5, 3, 2}));

  /* a new expression brings every row back first: then id 5 (now 99) passes */
  EXPECT_EQ(set_filter_and_apply(u"amount > 15"), 2);
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{1, 4, 6, 5}));

  /* an empty filter brings everything back, at the end, in the filter buffer's order */
  EXPECT_EQ(set_filter_and_apply(u""), 0);
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{1, 4, 6, 5, 2, 3}));
  EXPECT_EQ(form.buffer(GF_FILTER).rows, nullptr);

  /* an expression that does not compile keeps the old filter */
  EXPECT_EQ(gfSetFilterExpression(form.control, u"amount >"), -1);
  EXPECT_EQ(gfSetFilterExpression(form.control, nullptr), -1);
  EXPECT_EQ(form.table()->filter, nullptr);
}

TEST_F(SortFilter, FilterThenSortThenUnfilter) {
  EXPECT_EQ(set_filter_and_apply(u"amount >= 10 and amount < 40"), 2);
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{1, 3, 4, 5}));
  ASSERT_EQ(set_sort(u"name A"), 1);
  EXPECT_EQ(gfSortRows(form.control), 1);
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{4, 3, 5, 1}));
  /* the returned rows are sorted in with the rest */
  EXPECT_EQ(set_filter_and_apply(u""), 0);
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{4, 6, 2, 3, 5, 1}));
}

/* The filter's fast plan reads stored items for some shapes; each shape must keep exactly
 * the rows the evaluator keeps for the same condition written so that it is evaluated. */
TEST_F(SortFilter, FastFilterKeepsWhatTheEvaluatorKeeps) {
  struct Pair {
    const char16_t* fast;
    const char16_t* evaluated;
  };
  const Pair pairs[] = {
      {u"amount > 15", u"amount + 0 > 15"},
      {u"15 >= amount", u"15 >= amount + 0"},
      {u"amount <> 10", u"amount + 0 <> 10"},
      {u"not (amount = 10)", u"not (amount + 0 = 10)"},
      {u"upper(name) like 'E%'", u"upper(left(name, 50)) like 'E%'"},
      {u"lower(name) like '%e'", u"lower(left(name, 50)) like '%e'"},
      {u"name like '_ve'", u"left(name, 50) like '_ve'"},
      {u"name like 'a!%' escape '!'", u"left(name, 50) like 'a!%' escape '!'"},
      {u"amount > 15 and upper(name) like 'A%'", u"amount + 0 > 15 and upper(left(name, 50)) like 'A%'"},
      {u"amount < 15 or name like 'Z%'", u"amount + 0 < 15 or left(name, 50) like 'Z%'"},
      {u"not (amount > 15 or name like 'Z%')", u"not (amount + 0 > 15 or left(name, 50) like 'Z%')"},
  };
  for (const Pair& p : pairs) {
    SCOPED_TRACE(narrow(p.fast));
    form.destroy();
    SetUp();
    set_filter_and_apply(p.fast);
    std::vector<int32_t> fast = form.ids();
    set_filter_and_apply(p.evaluated);
    EXPECT_EQ(form.ids(), fast) << narrow(p.evaluated);
    EXPECT_EQ(form.ids().size() + form.ids(GF_FILTER).size(), 6u);
  }
}

/* A LIKE on a text column, its UPPER or its LOWER with a pattern "literal%" compares only
 * the first units; every pattern and text here must give what the evaluator gives. The
 * expected rows are those of the UPPER form. */
TEST_F(SortFilter, PrefixLikeAgreesWithTheEvaluatorOnTrickyTexts) {
  const std::vector<RowSpec> texts = {
      {1, u"", 1.0},               {2, nullptr, 1.0},           {3, u"abc", 1.0},
      {4, u"\u00E1bc", 1.0},       /* a acute: upper is A acute */
      {5, u"\u017Fun", 1.0},       /* long s: upper is S */
      {6, u"100%", 1.0},           {7, u"a_b", 1.0},            {8, u"a%b", 1.0},
      {9, u"\u00FFx", 1.0},        /* y diaeresis: upper lies outside Latin-1 */
      {10, u"\u00DF", 1.0},        {11, u"A", 1.0},
      {12, u"\u0001a", 1.0},       /* a unit below every pattern token */
      {13, u"\U0001D400", 1.0},    /* a surrogate pair, never recased */
  };
  struct PrefixCase {
    const char16_t* pattern;     /* with its ESCAPE clause, if any */
    std::vector<int32_t> upper;
  };
  const PrefixCase cases[] = {
      {u"'A%'", {3, 7, 8, 11}},
      {u"'%'", {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {u"''", {1}},
      {u"'A'", {11}},
      {u"'ab%'", {}},
      {u"'\u00C1%'", {4}},
      {u"'S%'", {5}},
      {u"'\u0178%'", {9}},
      {u"'\u0001A%'", {12}},
      {u"'\U0001D400%'", {13}},
      {u"'100!%%' escape '!'", {6}},
      {u"'A!_%' escape '!'", {7}},
      {u"'A!%' escape '!'", {}},          /* an escaped "%" is no wildcard */
      {u"'A_%'", {3, 7, 8}},
      {u"'A%%'", {}},                      /* refused pattern: matches nothing */
      {u"'A%B'", {7, 8}},
      {u"'%B%'", {3, 4, 7, 8}},
  };
  const char16_t* forms[][2] = {{u"upper(name)", u"upper(left(name, 50))"},
                                {u"lower(name)", u"lower(left(name, 50))"},
                                {u"name", u"left(name, 50)"}};
  for (const PrefixCase& c : cases)
    for (const auto& form_pair : forms) {
      std::u16string fast = std::u16string(form_pair[0]) + u" like " + c.pattern;
      std::u16string evaluated = std::u16string(form_pair[1]) + u" like " + c.pattern;
      SCOPED_TRACE(narrow(fast.c_str()));
      form.destroy();
      form.compile(rowset_definition);
      form.add_all(texts);
      set_filter_and_apply(fast.c_str());
      std::vector<int32_t> kept = form.ids(), left_out = form.ids(GF_FILTER);
      if (&form_pair == &forms[0]) {
        EXPECT_EQ(kept, c.upper);
      }
      form.destroy();
      form.compile(rowset_definition);
      form.add_all(texts);
      set_filter_and_apply(evaluated.c_str());
      EXPECT_EQ(form.ids(), kept);
      EXPECT_EQ(form.ids(GF_FILTER), left_out);
    }
}

/* Unfiltering gives the filter buffer's array up; the next Filter() takes the same rows out
 * again, repeatedly, and the table's rows are freed cleanly after it (sanitizer build). */
TEST_F(SortFilter, RepeatedFilterAndUnfilterMovesTheSameRows) {
  for (int round = 0; round < 3; round++) {
    SCOPED_TRACE(round);
    EXPECT_EQ(set_filter_and_apply(u"amount > 15"), 3);
    std::vector<int32_t> left_out = form.ids(GF_FILTER);
    std::sort(left_out.begin(), left_out.end());
    EXPECT_EQ(left_out, (std::vector<int32_t>{2, 3, 5}));
    EXPECT_EQ(set_filter_and_apply(u""), 0);
    EXPECT_EQ(form.buffer(GF_FILTER).rows, nullptr);
    EXPECT_EQ(form.buffer(GF_FILTER).capacity, 0);
    EXPECT_EQ(form.ids().size(), 6u);
  }
  EXPECT_EQ(set_filter_and_apply(u"name like 'Z%'"), 5);
  EXPECT_EQ(form.ids(), (std::vector<int32_t>{1}));
  EXPECT_EQ(set_filter_and_apply(u""), 0);
  gfTableFreeRows(form.control->heap, form.table());
  EXPECT_EQ(form.table()->filter_spare.rows, nullptr);
  EXPECT_EQ(form.buffer(GF_FILTER).rows, nullptr);
  EXPECT_EQ(form.buffer().count, 0);
}

}  // namespace
