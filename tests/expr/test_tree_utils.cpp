/* test_tree_utils.cpp - label replica offsets (gfExprSetCellIndex), the structural tree
 * comparison, the columns a tree reads in its row, the sharing rules of aggregate lists and
 * the integer arguments of repaint requests. */
#include <functional>
#include <vector>

#include "eval_fixture.h"

namespace {

class TreeUtils : public exprtest::EvalTable {
 protected:
  GFAttrValue* compile(const char16_t* text) {
    GFAttrValue* root = gfCompileExpr(control, text, GF_ATTR_ANY);
    EXPECT_NE(root, nullptr) << narrow(text);
    return root;
  }
  bool same(const char16_t* a, const char16_t* b) {
    GFAttrValue* x = compile(a);
    GFAttrValue* y = compile(b);
    bool r = x && y && gfExprSameTree(x->expression, y->expression);
    gfExprFree(control, x);
    gfExprFree(control, y);
    return r;
  }
};

TEST_F(TreeUtils, CellIndexMovesRowReferencesOfAReplica) {
  GFAttrValue* root = compile(u"string(amount) + name + string(getrow())");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(value(root->expression, 0), "'20Alice 1'");
  gfExprSetCellIndex(control, root, 2);
  EXPECT_EQ(value(root->expression, 0), "'-8bob3'");  /* row 0 of a replica two rows on */
  EXPECT_EQ(value(root->expression, 1), "null");      /* beyond the last row */
  gfExprFree(control, root);
}

/* Every crosstab function and cell reference of a tree carries the replica's offset in its
 * cell field; the stamped tree is no longer the same as one of another replica. */
TEST_F(TreeUtils, CellIndexStampsTheCrosstabCells) {
  GFAttrValue* root = compile(u"crosstabsum(1) + crosstabcount(2, 3, 'count(name for crosstab)') + "
                              u"if(amount > crosstabmax(4), crosstabavg(1, 1, 'x'), amount)");
  ASSERT_NE(root, nullptr);
  GFExprNode* other = gfExprCopy(control, root->expression);
  std::vector<const GFExprNode*> nodes;
  std::function<void(const GFExprNode*)> walk = [&](const GFExprNode* n) {
    if (!n) return;
    if (gfExprKindShape(n->kind) == GF_SHAPE_CROSSTAB) nodes.push_back(n);
    for (int i = 0; i < gfExprChildCount(n); i++) walk(gfExprChildAt(n, i));
  };
  walk(root->expression);
  ASSERT_EQ(nodes.size(), 4u);
  EXPECT_TRUE(gfExprSameTree(root->expression, other));
  for (int16_t index : {3, 0}) {
    gfExprSetCellIndex(control, root, index);
    for (const GFExprNode* n : nodes) EXPECT_EQ(static_cast<const GFExprCrosstab*>(n)->cell, index) << n->kind;
    EXPECT_EQ(gfExprSameTree(root->expression, other), index == 0);
  }
  gfExprFree(control, other);
  gfExprFree(control, root);
}

TEST_F(TreeUtils, SameTree) {
  struct {
    const char16_t* a;
    const char16_t* b;
    bool same;
  } cases[] = {
      {u"sum(amount for all)", u"sum(amount for all)", true},
      {u"sum(amount + tax)", u"sum(tax + amount)", false},  /* operand order matters */
      {u"amount + 1", u"amount + 1", true},
      {u"amount + 1", u"amount + 1.5", false},
      {u"amount[1]", u"amount", false},
      {u"amount.original", u"amount", false},
      {u"'ab' + name", u"'ab' + name", true},
      {u"'ab' + name", u"'aB' + name", false},
      {u"d > date('2001-01-01')", u"d > date('2001-01-01')", true},
      {u"today()", u"today()", true},
      {u"case(amount when 1 then 'a' else 'b')", u"case(amount when 1 then 'a' else 'b')", true},
      {u"case(amount when 1 then 'a' else 'b')", u"case(amount when 1 then 'a')", false},
      {u"amount in (1, 2)", u"amount in (1, 2, 3)", false},
      {u"count(name for all distinct d)", u"count(name for all distinct d)", true},
      {u"count(name for all distinct d)", u"count(name for all distinct t)", false},
      {u"count(name for all distinct d)", u"count(name for all)", false},
      {u"crosstabsum(1)", u"crosstabsum(1)", true},
      {u"crosstabsum(1)", u"crosstabsum(2)", false},
      {u"crosstabsum(1)", u"crosstabavg(1)", false},
      {u"crosstabsum(1, 2, 'a')", u"crosstabsum(1, 2, 'a')", true},
      {u"crosstabsum(1, 2, 'a')", u"crosstabsum(1, 3, 'a')", false},
      {u"crosstabsum(1, 2, 'a')", u"crosstabsum(1, 2, 'b')", false},
  };
  for (auto& k : cases) EXPECT_EQ(same(k.a, k.b), k.same) << narrow(k.a) << " / " << narrow(k.b);
  EXPECT_TRUE(gfExprSameTree(nullptr, nullptr));
  GFAttrValue* x = compile(u"1");
  EXPECT_FALSE(gfExprSameTree(x->expression, nullptr));
  gfExprFree(control, x);
}

/* The columns a tree reads in its own row (columns: amount 1, name 2, d 3, price 6, qty 7,
 * tax 8): each once, in the order met; not at a row offset, as retrieved, or inside an
 * aggregate; at most as many as asked for. */
TEST_F(TreeUtils, RowColumnsNamesEachColumnOfTheRowOnce) {
  struct {
    const char16_t* text;
    int max;
    const char* columns;
  } cases[] = {
      {u"amount > 1 and name = 'x' or amount < 0", 8, "1 2"},
      {u"if(qty > 1, price, amount) > tax", 8, "7 6 1 8"},
      {u"amount[1] + amount[-1] > tax", 8, "8"},
      {u"amount.original > 0", 8, ""},
      {u"sum(amount for all) > tax", 8, "8"},
      {u"case(qty when 1 then tax else 0) > 1", 8, "7 8"},
      {u"1 < 2", 8, ""},
      {u"amount + tax + qty > 0", 2, "1 8"},
  };
  for (auto& k : cases) {
    GFAttrValue* root = compile(k.text);
    ASSERT_NE(root, nullptr);
    int16_t columns[8] = {0};
    int n = gfExprRowColumns(root, columns, k.max);
    std::string got;
    for (int i = 0; i < n; i++) got += (i ? " " : "") + std::to_string(columns[i]);
    EXPECT_EQ(got, k.columns) << narrow(k.text);
    gfExprFree(control, root);
  }
  EXPECT_EQ(gfExprRowColumns(nullptr, nullptr, 8), 0);
}

/* The aggregate node of a compiled "sum(...)" taken out of its root. */
class AggregateLists : public TreeUtils {
 protected:
  GFExprNode* aggregate(const char16_t* text) {
    GFAttrValue* root = compile(text);
    if (!root) return nullptr;
    GFExprNode* node = root->expression;
    root->expression = nullptr;
    gfExprFree(control, root);
    return node;
  }
  void free_list(GFAggregateList* list) {
    for (int i = 0; list && i < list->count; i++) gfExprFree(control, gfAggregateItems(list)[i]);
    vm_mem_free(control->heap, list);
  }
};

TEST_F(AggregateLists, EqualAggregatesShareASlot) {
  int16_t slot = -2;
  GFAggregateList* list = gfAggregateListAdd(control, nullptr, aggregate(u"sum(amount for all)"), &slot, 0);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(slot, 0);
  list = gfAggregateListAdd(control, list, aggregate(u"sum(tax for all)"), &slot, 0);
  EXPECT_EQ(slot, 1);
  list = gfAggregateListAdd(control, list, aggregate(u"sum(amount for all)"), &slot, 0);
  EXPECT_EQ(slot, 0);  /* shared; the new node was freed (leak check) */
  EXPECT_EQ(list->count, 2);
  list = gfAggregateListAdd(control, list, aggregate(u"sum(amount for all)"), &slot, 1);
  EXPECT_EQ(slot, 2);  /* no sharing asked (graph ranges, LARGE and SMALL) */
  free_list(list);
}

/* Past the first index size the index is rebuilt several times: every aggregate added again
 * still finds its own slot, and ones that differ only in a constant never share. */
TEST_F(AggregateLists, ManyAggregatesEachFindTheirSlotAgain) {
  const int count = 40;
  auto text = [](int k, const char* column) {
    std::string s = std::string("sum(") + column + " * " + std::to_string(k) + " for all)";
    return std::u16string(s.begin(), s.end());
  };
  GFAggregateList* list = nullptr;
  int16_t slot = -2;
  for (int k = 0; k < count; k++) {
    list = gfAggregateListAdd(control, list, aggregate(text(k, "amount").c_str()), &slot, 0);
    ASSERT_EQ(slot, k);
  }
  for (int k = count; k-- > 0;) {
    list = gfAggregateListAdd(control, list, aggregate(text(k, "amount").c_str()), &slot, 0);
    EXPECT_EQ(slot, k);
    list = gfAggregateListAdd(control, list, aggregate(text(k, "tax").c_str()), &slot, 0);
    EXPECT_EQ(slot, 2 * count - 1 - k);
  }
  EXPECT_EQ(list->count, 2 * count);
  free_list(list);
}

TEST_F(AggregateLists, CumulativeSumStopsSharing) {
  int16_t slot = -2;
  GFAggregateList* list = gfAggregateListAdd(control, nullptr, aggregate(u"sum(amount for all)"), &slot, 0);
  list = gfAggregateListAdd(control, list, aggregate(u"cumulativesum(amount for all)"), &slot, 0);
  EXPECT_EQ(slot, 1);
  EXPECT_EQ(list->cumulative, 1);
  list = gfAggregateListAdd(control, list, aggregate(u"sum(amount for all)"), &slot, 0);
  EXPECT_EQ(slot, 2);
  list = gfAggregateListAdd(control, list, aggregate(u"cumulativesum(amount for all)"), &slot, 0);
  EXPECT_EQ(slot, 3);
  free_list(list);
}

}  // namespace

namespace {

double variance_of(std::initializer_list<double> values, int kind) {
  GFVariance v{};
  for (double x : values) gfVarianceAdd(&v, x);
  return gfVarianceResult(&v, kind);
}

/* An integer request of kind INT, LONG or INTEGER with no extra word gives its integer;
 * another kind, an extra word or no value is refused, with kind and flags copied. */
TEST(ExprIntArg, TakesPlainIntegerRequestsOnly) {
  const int32_t number = -70000;
  struct Case {
    int16_t kind, extra;
    const int32_t* value;
    int answer;
  } cases[] = {
      {GF_EK_INT, 0, &number, 0},      {GF_EK_LONG, 0, &number, 0},   {GF_EK_INTEGER, 0, &number, 0},
      {GF_EK_INT, 1, &number, -1},     {GF_EK_PAGE, 0, &number, -1},  {GF_EK_INTEGER, 0, nullptr, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " extra " + std::to_string(c.extra));
    GFExprIntRequest request{c.kind, 0x8001, c.extra, c.value};
    GFExprIntValue out{0, 0, 7, 7};
    EXPECT_EQ(gfExprIntArg(&out, &request), c.answer);
    EXPECT_EQ(out.kind, c.kind);
    EXPECT_EQ(out.flags, 0x8001);
    EXPECT_EQ(out.value, c.answer == 0 ? number : 7);
    EXPECT_EQ(out.extra, c.answer == 0 ? 0 : 7);
  }
}

TEST(AggregateMath, VarianceIsStableForLargeCloseValues) {
  EXPECT_EQ(variance_of({1e9 + 1, 1e9 + 2, 1e9 + 3}, 173), 1.0);           /* VAR */
  EXPECT_DOUBLE_EQ(variance_of({1e9 + 1, 1e9 + 2, 1e9 + 3}, 174), 2.0 / 3); /* VARP */
  EXPECT_EQ(variance_of({1e9 + 1, 1e9 + 2, 1e9 + 3}, 171), 1.0);           /* STDEV */
  EXPECT_DOUBLE_EQ(variance_of({2, 4, 4, 4, 5, 5, 7, 9}, 172), 2.0);       /* STDEVP */
  EXPECT_EQ(variance_of({}, 173), GF_NULL_NUMBER);
  EXPECT_EQ(variance_of({5}, 171), 0.0);
  EXPECT_EQ(variance_of({3, 3, 3}, 171), 0.0);
}

TEST(AggregateMath, DistinctKeysKeepTheirParts) {
  VM_HEAP heap = vm_heap_create(0);
  auto key = [&](std::initializer_list<const char16_t*> parts) {
    WCHAR* k = nullptr;
    for (const char16_t* p : parts) k = gfDistinctKeyAppend(heap, 0, k, p);
    std::u16string out = k ? k : u"(none)";
    vm_mem_free(heap, k);
    return out;
  };
  EXPECT_NE(key({u"ab", u"c"}), key({u"a", u"bc"}));
  EXPECT_NE(key({u"1:", u"x"}), key({u"1", u":x"}));
  EXPECT_NE(key({u"", u"a"}), key({u"a", u""}));
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  vm_heap_destroy(heap);
}

}  // namespace

namespace {

/* A control with two group levels, for aggregate binding. */
class Binding : public testing::Test {
 protected:
  GFControl* control = nullptr;
  void SetUp() override {
    control = exprtest::compile_quiet(
        u"release 9;\n"
        u"table(column=(type=number name=amount dbname=\"amount\")\n"
        u" column=(type=number name=tax dbname=\"tax\"))\n"
        u"group(level=1 by=(1)) group(level=2 by=(2))\n");
    ASSERT_NE(control, nullptr);
  }
  void TearDown() override { gfFreeControl(control); }
  /* Compiles and binds; the bound tree printed as kind:range:slot of its references. */
  GFAttrValue* bind(const char16_t* text) {
    GFAttrValue* root = gfCompileExpr(control, text, GF_ATTR_ANY);
    EXPECT_NE(root, nullptr) << narrow(text);
    if (root) {
      EXPECT_EQ(gfExprBindAggregates(control, root), root);
    }
    return root;
  }
  static std::string ref(const GFExprNode* node) {
    if (!node || (node->kind != GF_EK_AGGR_RESULT && node->kind != GF_EK_CUMSUM_RESULT)) return "not bound";
    const GFExprResultRef* r = static_cast<const GFExprResultRef*>(node);
    return std::to_string(r->kind) + ":" + std::to_string(r->range) + ":" + std::to_string(r->slot);
  }
};

TEST_F(Binding, EqualAggregatesOfARangeShareOneSlot) {
  GFAttrValue* a = bind(u"sum(amount for all)");
  GFAttrValue* b = bind(u"sum(amount for all) / 2");
  GFAttrValue* c = bind(u"sum(amount for group 1)");
  GFAttrValue* d = bind(u"sum(amount + tax) + sum(tax + amount)");
  ASSERT_TRUE(a && b && c && d);
  EXPECT_EQ(ref(a->expression), "91:-1:0");
  EXPECT_EQ(ref(static_cast<GFExprBinary*>(b->expression)->left), "91:-1:0");
  EXPECT_EQ(ref(c->expression), "91:0:0");  /* the group's own list */
  GFExprBinary* sum = static_cast<GFExprBinary*>(d->expression);
  EXPECT_EQ(ref(sum->left), "91:-1:1");
  EXPECT_EQ(ref(sum->right), "91:-1:2");  /* operand order matters */
  EXPECT_EQ(control->table->report_list->count, 3);
  EXPECT_EQ(control->groups->aggregates->count, 1);
  EXPECT_EQ(control->groups->next->aggregates, nullptr);
  for (GFAttrValue* r : {a, b, c, d}) gfExprFree(control, r);
}

TEST_F(Binding, GraphRangesAndCumulativeSumsDoNotShare) {
  GFAttrValue* a = bind(u"sum(amount for graph)");
  GFAttrValue* b = bind(u"sum(amount for graph)");
  GFAttrValue* c = bind(u"cumulativesum(amount for page)");
  GFAttrValue* d = bind(u"max(amount for page)");
  GFAttrValue* e = bind(u"max(amount for page)");
  ASSERT_TRUE(a && b && c && d && e);
  EXPECT_EQ(ref(a->expression), "91:-3:0");
  EXPECT_EQ(ref(b->expression), "91:-3:1");
  EXPECT_EQ(ref(c->expression), "170:-2:0");
  EXPECT_EQ(ref(d->expression), "91:-2:1");
  EXPECT_EQ(ref(e->expression), "91:-2:2");  /* after a cumulative sum nothing shares */
  EXPECT_EQ(control->page_aggregates->cumulative, 1);
  for (GFAttrValue* r : {a, b, c, d, e}) gfExprFree(control, r);
}

}  // namespace

namespace {

/* A bound reference reads the row's group results; as text it takes its aggregate's class. */
TEST_F(Binding, BoundReferencesReadTheRowsGroupResults) {
  double v = 7;
  void* block = vm_mem_alloc(control->heap, sizeof v, 0);
  memcpy(block, &v, sizeof v);
  ASSERT_EQ(gfRowStoreValue(control, 0, 1, block), 0);
  GFAttrValue* root = bind(u"'total ' + sum(amount for group 1)");
  ASSERT_NE(root, nullptr);
  GFEvalContext ctx{control, 0, control->table};
  GFRefString* s = gfEvalString(root->expression, &ctx);
  EXPECT_EQ(s, nullptr);  /* no results computed yet */
  GFTable* table = control->table;
  GFRowExt* ext = gfRowHeader(table->buffers[GF_PRIMARY].rows[0])->extensions[table->sharer_index];
  ASSERT_NE(ext, nullptr);
  GFAggregateResults* results =
      (GFAggregateResults*)vm_mem_alloc(control->heap, sizeof(GFAggregateResults) + sizeof(void*), 0);
  results->count = 1;
  double* sum = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
  *sum = 12.5;
  gfAggregateSlots(results)[0] = sum;
  ext->group_results[0] = results;
  s = gfEvalString(root->expression, &ctx);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(narrow(s->text), "total 12.5");
  gfRefStringRelease(control, s);
  ext->group_results[0] = nullptr;
  vm_mem_free(control->heap, sum);
  vm_mem_free(control->heap, results);
  gfExprFree(control, root);
}

}  // namespace
