/* test_filter_alloc_failure.cpp - Filter() bringing filtered rows back into a sorted Gridform,
 * run with the n-th standard allocation (C++ operator new) made to fail, for every n until a
 * run refuses nothing: it answers failure, or every row is back in the sort order. */
#include "data/rowset_fixture.h"
#include "support/fail_new.h"

namespace {

TEST(FilterUnderFailedAllocations, AnswersFailureOrLeavesTheRowsInTheirSortOrder) {
  /* ids: 1 Zoe 30, 2 null, 3 eve 10, 4 null-name 20, 5 Eve 10, 6 adam 40 */
  const std::vector<int32_t> sorted{2, 3, 5, 4, 1, 6};
  for (size_t n = 1;; n++) {
    Form form;
    form.compile(rowset_definition);
    form.add_all(sample_rows());
    GFControl* c = form.control;
    GFExprSymbols* symbols = c->symbols ? c->symbols : gfColumnSymbolTable(c);
    ASSERT_EQ(gfParseSortCriteria(c, symbols, u"amount A, id A", &form.table()->sort_criteria, 1), 1);
    ASSERT_EQ(gfSetFilterExpression(c, u"amount > 15"), 0);
    ASSERT_EQ(gfFilterApply(c, 1, 1), 3);
    ASSERT_EQ(gfSetFilterExpression(c, u""), 0);   /* the next Filter() brings every row back */
    size_t refused = failed_news();
    fail_new_at(n);
    int32_t answer = gfFilterApply(c, 1, 1);
    fail_new_at(0);
    bool failed = failed_news() != refused;
    if (answer >= 0) {
      EXPECT_EQ(form.ids(), sorted) << "allocation " << n << " failed, Filter() answered " << answer;
    }
    form.destroy();
    if (!failed) break;
    ASSERT_LT(n, 10000u);
  }
}

}  // namespace
