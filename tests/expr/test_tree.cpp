/* test_tree.cpp - tree utilities: copy and free (each on its own, in either order),
 * aggregate detection, collection of external names, classes, and trees deep enough to
 * break any recursive walk. */
#include <gtest/gtest.h>

#include "expr_harness.h"
#include "syntax/syntax.h"

using exprtest::print_tree;
using exprtest::Schema;

namespace {

// Each text must compile against Schema as GF_ATTR_ANY, and it must come back unchanged as the
// root's source, since the test compares the copy's source with the literal itself.
const char* const copy_texts[] = {
    "x + 1 > y AND name LIKE 'a%' ESCAPE '!'",
    "sum(x for all distinct y, name) + percent(x for page distinct y)",
    "cumpct(x for 1) + large(name, x, 3 for 2)",
    "CASE(x WHEN 1, 2 THEN 'a' WHEN 3 TO 5 THEN 'b' WHEN IS > 9 THEN 'c' ELSE 'd')",
    "myfunc(x, name, birth) + total + arg_n + crosstabsum(1, 2, 'x') + getrow()",
    "if(x IN (1, 2, 3), mid(name, 1, 2), string(birth, 'yyyy'))",
    "stamp BETWEEN 2001-01-01 00:00 AND 2002-01-01 00:00 OR start = 12:00",
};

/* A copy prints like its original; freeing them one by one, in both orders, releases
 * every block and touches no freed one (ASan). */
TEST(ExprTree, CopyIsIndependentOfItsOriginal) {
  Schema schema;
  // The baseline is read after Schema exists, so blocks that the schema itself holds cancel out
  // and only what a round leaves behind shows.
  size_t before = schema.live_blocks();
  for (const char* text : copy_texts) {
    // Each order compiles anew because both trees are gone at the end of a round. Order 0 frees
    // the original first, order 1 the copy.
    for (int order = 0; order < 2; order++) {
      std::u16string error;
      GFAttrValue* root = schema.compile_root(text, GF_ATTR_ANY, 0, &error);
      ASSERT_NE(root, nullptr) << text << ": " << narrow(error.c_str());
      GFExprNode* copy = gfExprCopyIn(schema.heap, 0, root);
      ASSERT_NE(copy, nullptr);
      EXPECT_EQ(print_tree(static_cast<GFAttrValue*>(copy)->expression),
                print_tree(root->expression));
      EXPECT_EQ(narrow(static_cast<GFAttrValue*>(copy)->source), text);
      // Equal text is not enough: a copy that kept the original's source pointer would pass the
      // comparison above and then dangle once the original is freed.
      EXPECT_NE(static_cast<GFAttrValue*>(copy)->source, root->source);
      schema.free_root(order ? copy : root);
      // Printing the survivor walks its nodes after the other tree is gone, so a node shared by
      // both would be read here after its release.
      EXPECT_FALSE(
          print_tree(order ? root->expression : static_cast<GFAttrValue*>(copy)->expression)
              .empty());
      schema.free_root(order ? root : copy);
      EXPECT_EQ(schema.live_blocks(), before) << text;
    }
  }
}

// A pointer attribute and an empty attribute both make gfExprCopyIn return null, so only the
// originals are freed here.
TEST(ExprTree, KindsWithoutCopyRuleCopyToNothing) {
  Schema schema;
  GFAttrValue* pointer = schema.compile_root("'arrow!'", GF_ATTR_POINTER, 0, nullptr);
  ASSERT_NE(pointer, nullptr);
  EXPECT_EQ(gfExprCopyIn(schema.heap, 0, pointer), nullptr);
  schema.free_root(pointer);
  schema.symbols->text = u"later";
  GFAttrValue* any = gfNewEmptyAttr(schema.symbols, GF_ATTR_ANY);
  EXPECT_EQ(gfExprCopyIn(schema.heap, 0, any), nullptr);
  schema.free_root(any);
}

/* PERCENT's SUM owns its own argument, so equal SUM and PERCENT trees, copied and freed
 * in any order, never free a subtree twice. */
TEST(ExprTree, PercentRewriteSharesNoSubtree) {
  Schema schema;
  size_t before = schema.live_blocks();
  GFAttrValue* root = schema.compile_root("sum(x * 2 for page) + percent(x * 2 for page)",
                                          GF_ATTR_NUMBER, 0, nullptr);
  ASSERT_NE(root, nullptr);
  // The expected shape is add(sum(x * 2), divide(x * 2, sum(x * 2))): PERCENT becomes a division
  // with its argument on the left and a SUM on the right. The casts are unchecked, so the kind is
  // asserted before the division's right side is read as an aggregate.
  const GFExprBinary* add = static_cast<const GFExprBinary*>(root->expression);
  const GFExprBinary* division = static_cast<const GFExprBinary*>(add->right);
  ASSERT_EQ(division->kind, GF_EK_DIVIDE);
  const GFExprAggregate* sum = static_cast<const GFExprAggregate*>(division->right);
  // Different pointers with the same printout prove that x * 2 exists twice. With a single shared
  // node, freeing the division would reach it by both sides.
  EXPECT_NE(sum->argument, division->left);
  EXPECT_EQ(print_tree(sum->argument), print_tree(division->left));
  GFExprNode* copy = gfExprCopyIn(schema.heap, 0, root);
  schema.free_root(root);
  schema.free_root(copy);
  EXPECT_EQ(schema.live_blocks(), before);
}

struct NeedsCase {
  const char* text;
  int needs;
};

// The aggregates sit at the root, in a call argument, a comparison, an IF or CASE branch and an IN
// list, so a search that skips one kind of child fails. percent(x) counts through the SUM it is
// rewritten to, while page() and crosstabsum(1) give 0.
const NeedsCase needs_cases[] = {
    {"getrow()", 0},         {"page()", 0},           {"profilestring('a', 'b', 'c', 'd')", 0},
    {"x + 1", 0},            {"sum(x)", 1},           {"if(x > 1, count(x), 0)", 1},
    {"large(x, y, 1)", 1},   {"median(x)", 1},        {"stdev(x) > 1", 1},
    {"myfunc(max(x))", 1},   {"case(x when 1 then first(y) else 0)", 1},
    {"x IN (1, sum(y))", 1}, {"percent(x)", 1},       {"crosstabsum(1)", 0},
};

TEST(ExprTree, NeedsAllRowsFindsAggregatesAnywhere) {
  Schema schema;
  for (const NeedsCase& c : needs_cases) {
    GFAttrValue* root = schema.compile_root(c.text, GF_ATTR_ANY, 0, nullptr);
    ASSERT_NE(root, nullptr) << c.text;
    EXPECT_EQ(gfExprNeedsAllRows(root), c.needs) << c.text;
    schema.free_root(root);
  }
  EXPECT_EQ(gfExprNeedsAllRows(nullptr), 0);
}

TEST(ExprTree, CollectFunctionsListsEveryExternalCall) {
  Schema schema;
  GFAttrValue* root =
      schema.compile_root("myfunc(sfunc()) + if(bfunc(), myfunc(1), 0)", GF_ATTR_ANY, 0, nullptr);
  ASSERT_NE(root, nullptr);
  VmList* list = vm_list_create(schema.heap, 0);
  gfExprCollectFunctions(list, root);
  std::string names;
  for (WCHAR* name = (WCHAR*)vm_list_first(list); name; name = (WCHAR*)vm_list_next(list))
    names += narrow(name) + " ";
  // A call comes before the calls in its arguments, operands go left to right, and repeats stay:
  // myfunc, its argument sfunc, then bfunc and the second myfunc. The built-in IF is not listed.
  EXPECT_EQ(names, "myfunc.fun sfunc.fun bfunc.fun myfunc.fun ");
  vm_list_destroy_all(list);
  schema.free_root(root);
}

TEST(ExprTree, ResultClassesOfListsAndRelations) {
  Schema schema;
  GFAttrValue* list = schema.compile_root("start, x", GF_EK_STATEMENT_LIST, 0, nullptr);
  ASSERT_NE(list, nullptr);
  // The list takes the class of its first item, the time start, not that of the number x.
  EXPECT_EQ(gfExprResultClass(list), GF_CLASS_TIME);
  schema.free_root(list);
  GFAttrValue* c =
      schema.compile_root("case(name when is > 'a', 'b' to 'c' then 1)", GF_ATTR_ANY, 0, nullptr);
  ASSERT_NE(c, nullptr);
  GFExprCase* node = static_cast<GFExprCase*>(c->expression);
  // The first WHEN holds two items, IS > 'a' and 'b' TO 'c'. Both take the class of the strings
  // they compare, not that of a truth value or of the THEN result 1.
  GFExprValueList* values = static_cast<GFExprValueList*>(gfExprBranches(node)[0].values);
  EXPECT_EQ(gfExprResultClass(gfExprItems(values)[0]), GF_CLASS_STRING);  /* IS > */
  EXPECT_EQ(gfExprResultClass(gfExprItems(values)[1]), GF_CLASS_STRING);  /* TO */
  EXPECT_EQ(gfExprResultClass(values), GF_CLASS_STRING);
  schema.free_root(c);
}

/* Generated 10,000-term chains and lists compile and free without deep recursion. */
TEST(ExprTree, DeepAndWideTreesCompileAndFree) {
  Schema schema;
  size_t before = schema.live_blocks();
  std::string or_chain = "x = 0";
  std::string in_list = "x IN (0";
  std::string arithmetic = "x";
  std::string concatenation = "name";
  // Each text starts with one term and gains 9,999. The arithmetic one alternates, giving x + y *
  // 2 + y * 2 and so on, so products hang off a long chain of sums.
  for (int i = 1; i < 10000; i++) {
    or_chain += " OR x = " + std::to_string(i);
    in_list += ", " + std::to_string(i);
    arithmetic += i % 2 ? " + y" : " * 2";
    concatenation += " + s";
  }
  in_list += ")";
  for (const std::string* text : {&or_chain, &in_list, &arithmetic, &concatenation}) {
    std::u16string error;
    GFAttrValue* root = schema.compile_root(*text, GF_ATTR_ANY, 0, &error);
    ASSERT_NE(root, nullptr) << narrow(error.c_str());
    GFExprNode* copy = gfExprCopyIn(schema.heap, 0, root);
    EXPECT_NE(copy, nullptr);
    EXPECT_EQ(gfExprNeedsAllRows(root), 0);
    schema.free_root(copy);
    schema.free_root(root);
  }
  /* nesting is bounded: deep calls compile, deeper nesting is a refusal, not a crash */
  std::string calls;
  for (int i = 0; i < 390; i++) calls += "abs(";
  calls += "x" + std::string(390, ')');
  // Only the first ten characters are compared, enough to show the two outermost calls nested.
  EXPECT_EQ(schema.compile(calls).substr(0, 10), "(138 (138 ");
  std::string nested(5000, '(');
  nested += "1" + std::string(5000, ')');
  // The exact limit is not pinned: 390 nested calls must compile and 5,000 parentheses must give
  // message 14008.
  EXPECT_EQ(schema.compile(nested), exprtest::message_line(14008));
  // The count also covers the refused text, so a compile that fails midway must release what it
  // had built.
  EXPECT_EQ(schema.live_blocks(), before);
}

}  // namespace
