/* test_syntax_attrs.cpp - attribute values read from object syntax: compiled on reading,
 * deferred when they name what is declared later and compiled by the resolution pass,
 * equal constants shared. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "expr_harness.h"
#include "syntax/syntax.h"

using exprtest::print_tree;

namespace {

/* A control from gfCompile and a parse context over attribute values, as a statement
 * reader sees them. */
struct SyntaxFixture {
  GFControl* control = nullptr;
  GFParseContext context;
  std::u16string text;

  explicit SyntaxFixture(const char16_t* values) : text(values) {
    WCHAR error[GF_ERROR_TEXT_SIZE];
    control = gfCompile(u"release 9;", error, nullptr);
    memset(&context, 0, sizeof context);
    if (!control) return;
    context.control = control;
    context.heap = control->heap;
    context.group = vm_memgroup_new(control->heap);
    context.scanner = vm_scan_open(context.heap, context.group, text.c_str());
    context.constants = gfConstantIndexCreate(context.heap, context.group);
    context.deferred = vm_list_create(context.heap, context.group);
    GFExprSymbols* symbols = gfColumnSymbolTable(control);
    EXPECT_EQ(gfSymbolsAddColumn(symbols, u"x", 2, 8), 1);
    EXPECT_EQ(gfSymbolsAddColumn(symbols, u"name", 1, 10), 2);
  }
  ~SyntaxFixture() {
    if (!control) return;
    vm_scan_close(context.scanner);
    vm_memgroup_free(context.heap, context.group);
    gfFreeControl(control);
  }
};

TEST(ExprSyntaxAttrs, ReadCompilesAndMarksExpressions) {
  SyntaxFixture f(u"\"10\tx * 2\" \"0\" 5");
  ASSERT_NE(f.control, nullptr);
  int error = 0;
  GFAttrValue* both = gfSyntaxReadAttr(&f.context, &error, GF_ATTR_INT);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(error, 0);
  EXPECT_EQ(both->int_constant, 10);
  EXPECT_EQ(print_tree(both->expression), "(48 24:#1 2)");
  EXPECT_TRUE(f.control->flags_a & GF_FA_HAS_EXPRESSIONS);

  f.control->flags_a = 0;
  GFAttrValue* constant = gfSyntaxReadAttr(&f.context, &error, GF_ATTR_INT);
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->expression, nullptr);
  EXPECT_FALSE(f.control->flags_a & GF_FA_HAS_EXPRESSIONS);

  EXPECT_EQ(gfSyntaxReadAttr(&f.context, &error, GF_ATTR_INT), nullptr);  /* 5 is no string */
  EXPECT_EQ(error, 1);
}

/* A text naming a column declared later stays a placeholder until the resolution pass;
 * holders of the placeholder then see the compiled attribute, with its unit kept. */
TEST(ExprSyntaxAttrs, DeferredAttributesCompileInTheResolutionPass) {
  SyntaxFixture f(u"\"5\tlater + 1\" \"1\tlater > 1\" \"nosuch\" \"?\tother\" \"later\"");
  ASSERT_NE(f.control, nullptr);
  int error = 0;
  GFAttrValue* width = gfSyntaxReadAttr(&f.context, &error, GF_ATTR_INT);
  GFAttrValue* visible = gfSyntaxReadAttr(&f.context, &error, GF_ATTR_BOOL);
  GFAttrValue* never = gfSyntaxReadAttr(&f.context, &error, GF_ATTR_ANY);
  GFAttrValue* chained = gfSyntaxReadAttr(&f.context, &error, GF_ATTR_STRING);
  GFAttrValue* constant =
      gfSyntaxReadAttr(&f.context, &error, GF_ATTR_STRING); /* no tab: a constant */
  ASSERT_TRUE(width && visible && never && chained && constant);
  EXPECT_EQ(constant->expression, nullptr);
  EXPECT_EQ(narrow(constant->text_constant), "later");
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(width->flags & GF_ATTR_DEFERRED);
  EXPECT_EQ(narrow(width->source), "5\tlater + 1");
  EXPECT_EQ(never->kind, GF_EK_DEFERRED_ANY);
  EXPECT_EQ(vm_list_count(f.context.deferred), 4);
  width->unit = GF_UNIT_HORIZONTAL;

  /* the table statement builds the symbol table again with every column */
  GFExprSymbols* rebuilt = gfColumnSymbolTable(f.control);
  for (const char16_t* name : {u"x", u"name", u"later"}) EXPECT_GE(gfSymbolsAddColumn(rebuilt, name, 2, 8), 1);
  EXPECT_EQ(gfSymbolsAddCompute(rebuilt, u"other", nullptr, 1), 0);
  gfResolveDeferredAttrs(&f.context);

  EXPECT_EQ(width->kind, GF_ATTR_INT);
  EXPECT_FALSE(width->flags & GF_ATTR_DEFERRED);
  EXPECT_EQ(width->int_constant, 5);
  EXPECT_EQ(width->unit, GF_UNIT_HORIZONTAL);
  EXPECT_EQ(print_tree(width->expression), "(49 24:#3 1)");
  EXPECT_EQ(print_tree(visible->expression), "(4 24:#3 1)");
  EXPECT_EQ(visible->bool_constant, 1);
  EXPECT_EQ(print_tree(chained->expression), "(205 other)");
  EXPECT_EQ(narrow(chained->text_constant), "?");
  EXPECT_TRUE(never->flags & GF_ATTR_DEFERRED);  /* never compiles: stays a placeholder */
  EXPECT_EQ(narrow(never->source), "nosuch");
  EXPECT_EQ(vm_list_count(f.context.deferred), 1);
}

TEST(ExprSyntaxAttrs, EqualConstantsAreShared) {
  SyntaxFixture f(u"\"0\" \"0\" \"0\" \"x\" \"x\"");
  ASSERT_NE(f.control, nullptr);
  int error = 0;
  GFAttrValue* first =
      gfSyntaxShareAttr(&f.context, gfSyntaxReadAttr(&f.context, &error, GF_ATTR_INT));
  GFAttrValue* second =
      gfSyntaxShareAttr(&f.context, gfSyntaxReadAttr(&f.context, &error, GF_ATTR_INT));
  GFAttrValue* other_unit = gfSyntaxReadAttr(&f.context, &error, GF_ATTR_INT);
  other_unit->unit = GF_UNIT_VERTICAL;
  other_unit = gfSyntaxShareAttr(&f.context, other_unit);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->shared, 1);
  EXPECT_NE(other_unit, first);
  GFAttrValue* text1 =
      gfSyntaxShareAttr(&f.context, gfSyntaxReadAttr(&f.context, &error, GF_ATTR_NUMBER));
  GFAttrValue* text2 =
      gfSyntaxShareAttr(&f.context, gfSyntaxReadAttr(&f.context, &error, GF_ATTR_NUMBER));
  EXPECT_NE(text1, text2);  /* only integer, format, string and pointer kinds are matched */
  /* a shared root is left alone by its holders' frees */
  gfExprFree(f.control, first);
  EXPECT_EQ(first->kind, GF_ATTR_INT);
}

/* Texts alike in their first units (the index compares the first four without reading the
 * record's text), of lengths on either side of four, and the same texts as another kind:
 * each text and kind is one record, found again, also when kept by the key of its read. */
TEST(ExprSyntaxAttrs, TextsAlikeInTheirFirstUnitsAreApart) {
  const std::vector<std::u16string> texts = {u"Lab",     u"Labe",     u"Label",    u"Labelx",
                                             u"Label 1", u"Label 2",  u"Label 10", u"Label 20",
                                             u"abcd",    u"abcdabcd", u"abce",     u""};
  std::u16string values;
  for (int round = 0; round < 3; round++)
    for (const std::u16string& t : texts) values += u"\"" + t + u"\" ";
  SyntaxFixture f(values.c_str());
  ASSERT_NE(f.control, nullptr);
  auto read = [&f](int kind) {
    int error = 0;
    bool shared = false;
    GFTextKey key;
    GFAttrValue* a = gfSyntaxReadSharedAttr(&f.context, &error, kind, 0, &shared, &key);
    EXPECT_EQ(error, 0);
    return a && !shared ? gfSyntaxShareAttrKeyed(&f.context, a, &key) : a;
  };
  std::vector<GFAttrValue*> strings, pointers;
  for (size_t i = 0; i < texts.size(); i++) strings.push_back(read(GF_ATTR_STRING));
  for (size_t i = 0; i < texts.size(); i++) {
    if (texts[i].empty()) continue;  /* an empty text makes no record */
    ASSERT_NE(strings[i], nullptr);
    EXPECT_EQ(widen(narrow(strings[i]->text_constant)), texts[i]);
    for (size_t j = 0; j < i; j++) EXPECT_NE(strings[i], strings[j]) << i << " " << j;
  }
  for (size_t i = 0; i < texts.size(); i++) EXPECT_EQ(read(GF_ATTR_STRING), strings[i]) << i;
  for (size_t i = 0; i < texts.size(); i++) pointers.push_back(read(GF_ATTR_POINTER));
  for (size_t i = 0; i < texts.size(); i++) {
    if (texts[i].empty()) continue;
    ASSERT_NE(pointers[i], nullptr);
    EXPECT_EQ(pointers[i]->kind, GF_ATTR_POINTER) << i;
    EXPECT_NE(pointers[i], strings[i]) << i;
    EXPECT_EQ(gfSyntaxIsShared(&f.context, pointers[i]), true) << i;
  }
}

/* Thousands of constants (the index grows many times over): each text and kind, and for
 * integers each unit, is one record, found again however many were added after it. */
TEST(ExprSyntaxAttrs, ManyConstantsEachFoundAgain) {
  const int count = 3000;
  std::u16string values;
  for (int round = 0; round < 2; round++)
    for (int i = 0; i < count; i++) values += u"\"" + widen(std::to_string(i * 7 - 50)) + u"\" ";
  for (int i = 0; i < count; i++) values += u"\"" + widen(std::to_string(i * 7 - 50)) + u"\" ";
  for (int i = 0; i < count; i++) values += u"\"" + widen(std::to_string(i * 7 - 50)) + u"\" ";
  SyntaxFixture f(values.c_str());
  ASSERT_NE(f.control, nullptr);
  auto read = [&f](int kind, int unit) {
    int error = 0;
    bool shared = false;
    GFAttrValue* a = gfSyntaxReadSharedAttr(&f.context, &error, kind, unit, &shared);
    EXPECT_EQ(error, 0);
    if (a && !shared) {
      a->unit = (int16_t)unit;
      a = gfSyntaxShareAttr(&f.context, a);
    }
    return a;
  };
  std::vector<GFAttrValue*> first;
  for (int i = 0; i < count; i++) first.push_back(read(GF_ATTR_INT, 0));
  for (int i = 0; i < count; i++) {
    GFAttrValue* again = read(GF_ATTR_INT, 0);
    ASSERT_EQ(again, first[i]) << i;
    EXPECT_EQ(again->int_constant, i * 7 - 50);
    EXPECT_EQ(again->shared, 1);
  }
  for (int i = 0; i < count; i++) {
    GFAttrValue* across = read(GF_ATTR_INT, GF_UNIT_HORIZONTAL);
    ASSERT_NE(across, first[i]) << i;
    EXPECT_EQ(across->unit, GF_UNIT_HORIZONTAL);
  }
  for (int i = 0; i < count; i++) {
    GFAttrValue* text = read(GF_ATTR_STRING, 0);
    ASSERT_EQ(text->kind, GF_ATTR_STRING) << i;
    EXPECT_EQ(narrow(text->text_constant), std::to_string(i * 7 - 50));
  }
}

}  // namespace
