/* test_compile_attr.cpp - the attribute compiler: expected kinds, the constant-and-
 * expression form, statement lists, sort keys, placeholder and column roots, widths. */
#include <gtest/gtest.h>

#include <cstring>

#include "expr_harness.h"
#include "syntax/syntax.h"

using exprtest::message_line;
using exprtest::Schema;

namespace {

// Each row is compiled once by the first test. expected_root does two jobs: the test reads 14000
// and above as a message number and anything lower as the kind of the root, so root kinds have to
// stay below 14000.
struct KindCase {
  const char* text;
  int kind;
  int expected_root;  /* root kind built, or a message number */
};

// The same text is asked for under several kinds to show where the line is drawn. "birth" and
// "stamp" both pass as GF_ATTR_DATETIME, while "start" is refused there with 14024 and accepted as
// GF_ATTR_TIME. Under GF_ATTR_ANY the root takes the kind of the expression, so "x > 1" becomes
// GF_ATTR_BOOL.
const KindCase kind_cases[] = {
    {"x > 1", GF_ATTR_BOOL, GF_ATTR_BOOL},
    {"x", GF_ATTR_BOOL, 14023},
    {"x", GF_ATTR_NUMBER, GF_ATTR_NUMBER},
    {"name", GF_ATTR_NUMBER, 14025},
    {"x + 1", GF_ATTR_INT, GF_ATTR_INT},
    {"x > 1", GF_ATTR_INT, 14025},
    {"name", GF_ATTR_STRING, GF_ATTR_STRING},
    {"x", GF_ATTR_STRING, 14026},
    {"'[general]'", GF_ATTR_FORMAT, GF_ATTR_FORMAT},
    {"1", GF_ATTR_FORMAT, 14026},
    {"'arrow!'", GF_ATTR_POINTER, GF_ATTR_POINTER},
    {"1", GF_ATTR_POINTER, 14026},
    {"start", GF_ATTR_TIME, GF_ATTR_TIME},
    {"birth", GF_ATTR_TIME, 14027},
    {"birth", GF_ATTR_DATETIME, GF_ATTR_DATETIME},
    {"stamp", GF_ATTR_DATETIME, GF_ATTR_DATETIME},
    {"start", GF_ATTR_DATETIME, 14024},
    {"bitmap('a.bmp')", GF_ATTR_BITMAP, GF_ATTR_BITMAP},
    {"name", GF_ATTR_BITMAP, 14029},
    {"name", GF_ATTR_ANY, GF_ATTR_STRING},
    {"x", GF_ATTR_ANY, GF_ATTR_NUMBER},
    {"x > 1", GF_ATTR_ANY, GF_ATTR_BOOL},
    {"start", GF_ATTR_ANY, GF_ATTR_TIME},
    {"birth", GF_ATTR_ANY, GF_ATTR_DATETIME},
    {"bitmap('a')", GF_ATTR_ANY, GF_ATTR_BITMAP},
};

TEST(ExprCompileAttr, ExpectedKindsDecideRootAndMessage) {
  Schema schema;
  for (const KindCase& c : kind_cases) {
    std::u16string error;
    GFAttrValue* root = schema.compile_root(c.text, c.kind, 0, &error);
    if (c.expected_root >= 14000) {
      EXPECT_EQ(root, nullptr) << c.text;
      // message_line puts the number, a colon and a blank before the text, as in "14023: ", which
      // makes 7 characters. The error holds the text alone, so substr(7) cuts them off. The "x: "
      // stands on both sides and does not affect the result.
      EXPECT_EQ("x: " + narrow(error.c_str()), "x: " + message_line(c.expected_root).substr(7))
          << c.text;
    } else {
      // This has to be an ASSERT, because the checks below read through root.
      ASSERT_NE(root, nullptr) << c.text << ": " << narrow(error.c_str());
      EXPECT_EQ(root->kind, c.expected_root) << c.text;
      EXPECT_EQ(narrow(root->source), c.text);
      EXPECT_NE(root->expression, nullptr);
    }
    // After a refused row root is null here, so free_root has to accept null.
    schema.free_root(root);
  }
}

TEST(ExprCompileAttr, ConstantAndExpressionForm) {
  Schema schema;
  // Taken once the Schema is built, so its own blocks are in the baseline and the check at the end
  // sees what the compiles left.
  size_t before = schema.live_blocks();
  std::u16string error;

  // With 1 as the third argument the text is split at the tab: 12 becomes the constant and x + 1
  // the expression.
  GFAttrValue* both = schema.compile_root("12\tx + 1", GF_ATTR_INT, 1, &error);
  ASSERT_NE(both, nullptr);
  EXPECT_EQ(both->int_constant, 12);
  // print_tree writes an operator as its node kind and operands in parentheses, and a column as
  // its kind and number. Here 49 is the addition and 24:#7 is the number column x.
  EXPECT_EQ(exprtest::print_tree(both->expression), "(49 24:#7 1)");
  // The source keeps the whole text, constant and tab included, not just the expression.
  EXPECT_EQ(narrow(both->source), "12\tx + 1");
  EXPECT_EQ(both->needs_eval, 1);

  GFAttrValue* constant = schema.compile_root("12", GF_ATTR_INT, 1, &error);
  ASSERT_NE(constant, nullptr);
  EXPECT_EQ(constant->int_constant, 12);
  // With no tab there is nothing after the constant, so the root has no tree to evaluate.
  EXPECT_EQ(constant->expression, nullptr);
  // The symbols hold the data kind of the latest compile, so it has to be read before the next
  // one.
  EXPECT_EQ(schema.symbols->data_kind, 2);

  GFAttrValue* format =
      schema.compile_root("[general]\tif(x > 1, '0.00', '0')", GF_ATTR_FORMAT, 1, &error);
  ASSERT_NE(format, nullptr);
  EXPECT_EQ(narrow(format->text_constant), "[general]");
  // 144 is the node kind of the if() that follows the tab.
  EXPECT_EQ(format->expression->kind, 144);

  GFAttrValue* flag = schema.compile_root("Yes", GF_ATTR_BOOL, 1, &error);
  ASSERT_NE(flag, nullptr);
  EXPECT_EQ(flag->bool_constant, 1);
  EXPECT_EQ(flag->needs_eval, 0);  /* boolean roots are not re-read */

  GFAttrValue* when = schema.compile_root("2001-02-03\tbirth", GF_ATTR_DATETIME, 1, &error);
  ASSERT_NE(when, nullptr);
  // The year counts from 1900 and the month from 0, but the day from 1: 2001-02-03 is held as 101,
  // 1, 3.
  EXPECT_EQ(when->datetime_constant.year, 101);
  EXPECT_EQ(when->datetime_constant.month, 1);
  EXPECT_EQ(when->datetime_constant.day, 3);

  // Both halves are checked against the kind. Here the constant is no integer; in the next compile
  // the constant is good but the expression is a string. Either way the answer is 14025 and no
  // root.
  EXPECT_EQ(schema.compile_root("abc\tx", GF_ATTR_INT, 1, &error), nullptr);
  EXPECT_EQ(narrow(error.c_str()), message_line(14025).substr(7));
  EXPECT_EQ(schema.compile_root("12\tname", GF_ATTR_INT, 1, &error), nullptr);
  EXPECT_EQ(narrow(error.c_str()), message_line(14025).substr(7));

  /* without the form a tab is an ordinary blank inside the expression */
  GFAttrValue* whole = schema.compile_root("x\t+ 1", GF_ATTR_NUMBER, 0, &error);
  ASSERT_NE(whole, nullptr);
  // The text was not split, so the constant is the 0 a GF_ATTR_NUMBER root has by default. A
  // number item of a statement list holds the null number instead.
  EXPECT_EQ(whole->number_constant, 0.0);

  for (GFAttrValue* r : {both, constant, format, flag, when, whole}) schema.free_root(r);
  // The two refused compiles returned no root to free, so an equal count also shows that they gave
  // back their own blocks.
  EXPECT_EQ(schema.live_blocks(), before);
}

/* A constant made without the parser is the root the compiler makes of the same text, field
 * for field, with the same data kind and width left in the symbols; a text that is more than
 * a plain constant is left to the compiler. */
TEST(ExprCompileAttr, ConstantsMadeWithoutTheParserAreWhatTheCompilerMakes) {
  Schema schema;
  size_t before = schema.live_blocks();
  // A row with shortcut false pins only that gfConstantAttr answers null; the loop then moves on
  // without compiling the text. The texts are UTF-16 for gfConstantAttr and are narrowed for
  // compile_root.
  struct Case {
    const char16_t* text;
    int kind;
    bool shortcut;  /* gfConstantAttr makes it (else it answers none) */
  } cases[] = {
      {u"0", GF_ATTR_INT, true},
      {u"512", GF_ATTR_INT, true},
      {u"-10", GF_ATTR_INT, true},
      {u"-0", GF_ATTR_INT, true},
      {u"007", GF_ATTR_INT, true},
      {u"536870912", GF_ATTR_INT, true},       /* a colour */
      {u"2147483647", GF_ATTR_INT, true},
      {u"-2147483648", GF_ATTR_INT, true},
      {u"2147483648", GF_ATTR_INT, false},     /* beyond 32 bits: the compiler refuses it */
      {u"99999999999", GF_ATTR_INT, false},
      {u"12.5", GF_ATTR_INT, false},           /* numbers that are no plain digits */
      {u" 12", GF_ATTR_INT, false},
      {u"1e3", GF_ATTR_INT, false},
      {u"+5", GF_ATTR_INT, false},
      {u"-", GF_ATTR_INT, false},
      {u"rgb(1,2,3)", GF_ATTR_INT, false},     /* reads as a constant only to fail */
      {u"12\tx + 1", GF_ATTR_INT, false},      /* constant, tab, expression */
      {u"Label 3 of 7", GF_ATTR_STRING, true},
      {u"it's \"quoted\"", GF_ATTR_STRING, true},
      {u"~t~r~n ~~ tilde", GF_ATTR_STRING, true},
      {u"if(x > 1, 'a', 'b')", GF_ATTR_STRING, true},  /* no tab: the whole text is the constant */
      {u"a\tname", GF_ATTR_STRING, false},
      {u"Arrow!", GF_ATTR_POINTER, true},
      {u"[general]", GF_ATTR_FORMAT, true},
      {u"#,##0.00", GF_ATTR_FORMAT, true},
      {u"[general]\tif(x > 1, '0.00', '0')", GF_ATTR_FORMAT, false},
      {u"", GF_ATTR_STRING, false},
      {u"1", GF_ATTR_NUMBER, false},           /* other kinds always compile */
      {u"yes", GF_ATTR_BOOL, false},
      {u"name", GF_ATTR_ANY, false},
  };
  for (const Case& c : cases) {
    std::string label = narrow(c.text) + " as " + std::to_string(c.kind);
    GFAttrValue* fast = gfConstantAttr(schema.symbols, c.kind, c.text);
    ASSERT_EQ(fast != nullptr, c.shortcut) << label;
    if (!fast) continue;
    // compile_root writes the same two fields, so what the shortcut left in them is saved first.
    uint8_t data_kind = schema.symbols->data_kind;
    int16_t width = schema.symbols->result_width;
    // 99 and -1 overwrite what the shortcut left. If compile_root did not set the fields itself,
    // the comparisons below would fail instead of matching leftovers.
    schema.symbols->data_kind = 99;
    schema.symbols->result_width = -1;
    std::u16string error;
    GFAttrValue* compiled = schema.compile_root(narrow(c.text), c.kind, 1, &error);
    ASSERT_NE(compiled, nullptr) << label << ": " << narrow(error.c_str());
    EXPECT_EQ(data_kind, schema.symbols->data_kind) << label;
    EXPECT_EQ(width, schema.symbols->result_width) << label;
    /* the texts alike, then every other byte of the records */
    EXPECT_EQ(narrow(fast->source), narrow(compiled->source)) << label;
    // With a text on one side only, narrow would read through a null pointer, so a mismatch ends
    // the test here.
    ASSERT_EQ(fast->text_constant == nullptr, compiled->text_constant == nullptr) << label;
    if (fast->text_constant) {
      EXPECT_EQ(narrow(fast->text_constant), narrow(compiled->text_constant)) << label;
    }
    GFAttrValue a, b;
    // memcpy brings the padding bytes along, which a plain assignment need not do, and memcmp
    // compares them. Both makers therefore have to leave the same bytes even in the gaps between
    // fields.
    memcpy((void*)&a, fast, sizeof a);
    memcpy((void*)&b, compiled, sizeof b);
    // Each root has its own copy of the texts, so these pointers differ even when the roots agree.
    // They are cleared in the local copies only; the roots keep theirs for free_root. Other
    // pointers, such as expression, stay in the comparison.
    a.source = b.source = nullptr;
    a.text_constant = b.text_constant = nullptr;
    EXPECT_EQ(memcmp((const void*)&a, (const void*)&b, sizeof a), 0) << label;
    // memcmp covers this field already, but a failure here prints the two numbers.
    EXPECT_EQ(fast->int_constant, compiled->int_constant) << label;
    schema.free_root(fast);
    schema.free_root(compiled);
  }
  EXPECT_EQ(schema.live_blocks(), before);
}

TEST(ExprCompileAttr, EmptyTextGivesNoRootAndNoError) {
  Schema schema;
  // The error starts non-empty to show that the call clears it. A null root alone does not tell an
  // empty text from a refused one; the error has to be looked at as well.
  std::u16string error = u"unset";
  EXPECT_EQ(schema.compile_root("", GF_ATTR_STRING, 0, &error), nullptr);
  EXPECT_TRUE(error.empty());
}

/* The caller's buffer is always terminated, whatever it held. */
TEST(ExprCompileAttr, ErrorBufferIsTerminatedAndKeepsFirstError) {
  Schema schema;
  // The text is wrong in three places: len gets a number, abs gets a string, and the last + has no
  // right side. The loop adds 300 times 4 characters to these 21, so 1221 are compiled.
  std::string text = "len(x) + abs(name) + ";
  for (int i = 0; i < 300; i++) text += "x + ";
  std::u16string error;
  EXPECT_EQ(schema.compile_root(text, GF_ATTR_ANY, 0, &error), nullptr);
  // 14026 is the complaint about len(x), the same one kind_cases expects for "x" as a string. The
  // later errors must not replace it.
  EXPECT_EQ(narrow(error.c_str()), message_line(14026).substr(7));
}

TEST(ExprCompileAttr, StatementListKeepsEachItemText) {
  Schema schema;
  size_t before = schema.live_blocks();
  std::u16string error;
  // Commas separate the items. Blanks around an item are dropped and blanks inside it are kept, so
  // " name " is stored as "name" but "x + 1" stays as written.
  GFAttrValue* list =
      schema.compile_root("x + 1, name ,  birth,start", GF_EK_STATEMENT_LIST, 0, &error);
  ASSERT_NE(list, nullptr) << narrow(error.c_str());
  // The loop below indexes four items, so a wrong count has to stop the test.
  ASSERT_EQ(list->item_count, 4);
  const char* texts[] = {"x + 1", "name", "birth", "start"};
  const int kinds[] = {GF_ATTR_NUMBER, GF_ATTR_STRING, GF_ATTR_DATETIME, GF_ATTR_TIME};
  for (int i = 0; i < 4; i++) {
    EXPECT_EQ(narrow(list->items[i]->source), texts[i]);
    EXPECT_EQ(list->items[i]->kind, kinds[i]);
  }
  EXPECT_EQ(list->items[0]->number_constant, 1.7976931348623157e308);  /* the null number */
  // The list as a whole answers as a number with data kind 2, although three of its four items are
  // of other kinds.
  EXPECT_EQ(gfExprResultClass(list), GF_CLASS_NUMBER);
  EXPECT_EQ(schema.symbols->data_kind, 2);
  // Freeing the list has to free its items too; the block count at the end would show one left
  // behind.
  schema.free_root(list);

  // Schema::compile answers with a text: the message line for a refused input, or "none" when
  // there is neither a root nor an error, as for the empty list below.
  EXPECT_EQ(schema.compile("x, bitmap('a')", GF_EK_STATEMENT_LIST), message_line(14029));
  // An empty item and a missing comma are both reported as the general syntax error 14008.
  EXPECT_EQ(schema.compile("x,, y", GF_EK_STATEMENT_LIST), message_line(14008));
  EXPECT_EQ(schema.compile("x y", GF_EK_STATEMENT_LIST), message_line(14008));
  EXPECT_EQ(schema.compile("", GF_EK_STATEMENT_LIST), "none");
  EXPECT_EQ(schema.live_blocks(), before);
}

struct SortCase {
  const char* text;
  const char* keys;  /* "source:d|a ..." */
};

// Direction words are read in upper or lower case, and a key without one ascends. A single letter
// is cut from the key's source, so "a D" leaves "a", but a word written in full stays in it, as in
// "a Descending". A bitmap ends the list: x before it is kept, while the bitmap and the y after it
// are dropped.
const SortCase sort_cases[] = {
    {"a D, b", "a:d b:a"},
    {"a Descending, b d", "a Descending:d b:d"},
    {"name ascending,x A", "name ascending:a x:a"},
    {"x + 1 d , y", "x + 1:d y:a"},
    {"x + a, x - a d", "x + a:a x - a:d"},  /* a column the expression ends with stays */
    {"x, bitmap('a'), y", "x:a"},
    {"", ""},
};

TEST(ExprCompileAttr, SortKeysWithDirections) {
  Schema schema;
  size_t before = schema.live_blocks();
  for (const SortCase& c : sort_cases) {
    std::u16string text = widen(c.text);
    // gfCompileSortSpec reads its text from the symbols, not from an argument. The local string
    // has to live until both calls on it are done.
    schema.symbols->text = text.c_str();
    GFSortKeys* keys = gfCompileSortSpec(schema.symbols, 1);
    std::string out;
    // The test of keys lets a null result count as no keys, which leaves out empty as the last row
    // expects.
    for (int i = 0; keys && i < keys->count; i++) {
      GFSortKey& key = gfSortKeyItems(keys)[i];
      out += (i ? " " : "") + narrow(key.root->source) + (key.descending ? ":d" : ":a");
    }
    EXPECT_EQ(out, c.keys) << c.text;
    gfSortKeysFree(schema.heap, keys);
    EXPECT_EQ(gfCompileSortSpec(schema.symbols, 0), nullptr);  /* keep clear: checked, discarded */
    // Counting after each row ties a leak to the text that caused it.
    EXPECT_EQ(schema.live_blocks(), before) << c.text;
  }
  std::u16string bad = u"x, nosuch";
  schema.symbols->text = bad.c_str();
  // An unknown name is treated more strictly than a bitmap: the good key x before it is not kept,
  // and the answer is null.
  EXPECT_EQ(gfCompileSortSpec(schema.symbols, 1), nullptr);
  EXPECT_EQ(schema.live_blocks(), before);
}

TEST(ExprCompileAttr, PlaceholderRoots) {
  Schema schema;
  size_t before = schema.live_blocks();
  // No tree is built from this text; it is only taken over as the source of each placeholder.
  schema.symbols->text = u"later + 1";
  // The first two numbers are the kind asked for and the kind made, the last two the data kind and
  // width left in the symbols. Boolean, list, string and pointer give 1 and 10; integer, any and
  // datetime give 2 and 8. GF_ATTR_ANY does not stay as it is but becomes GF_EK_DEFERRED_ANY.
  struct { int kind, root_kind, data_kind, width; } cases[] = {
      {GF_ATTR_BOOL, GF_ATTR_BOOL, 1, 10},   {GF_EK_STATEMENT_LIST, 182, 1, 10},
      {GF_ATTR_INT, GF_ATTR_INT, 2, 8},      {GF_ATTR_STRING, GF_ATTR_STRING, 1, 10},
      {GF_ATTR_POINTER, GF_ATTR_POINTER, 1, 10}, {GF_ATTR_ANY, GF_EK_DEFERRED_ANY, 2, 8},
      {GF_ATTR_DATETIME, GF_ATTR_DATETIME, 2, 8},
  };
  for (auto& c : cases) {
    GFAttrValue* root = gfNewEmptyAttr(schema.symbols, c.kind);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, c.root_kind);
    EXPECT_EQ(narrow(root->source), "later + 1");
    EXPECT_EQ(root->expression, nullptr);
    EXPECT_EQ(schema.symbols->data_kind, c.data_kind);
    EXPECT_EQ(schema.symbols->result_width, c.width);
    if (c.kind == GF_ATTR_BOOL) {
      // A boolean placeholder counts as true until it has an expression.
      EXPECT_EQ(root->bool_constant, 1);
      root->shared = 0;  /* a shared root is left to its heap; this one is freed here */
    }
    if (c.kind == GF_ATTR_STRING) {
      EXPECT_EQ(root->needs_eval, 1);
    }
    schema.free_root(root);
  }
  EXPECT_EQ(gfExprResultClass(nullptr), GF_CLASS_NONE);
  EXPECT_EQ(schema.live_blocks(), before);
}

TEST(ExprCompileAttr, ColumnReferenceRoots) {
  Schema schema;
  size_t before = schema.live_blocks();
  // The root is made from a column number, with no text to parse, so its source is the column's
  // name or, for column 14, the number written as "#14". Date and datetime columns have different
  // leaf kinds, 26 and 28, but share the root kind GF_ATTR_DATETIME.
  struct { int column, root_kind; const char* tree; const char* source; } cases[] = {
      {1, GF_ATTR_NUMBER, "24:#1", "id"},      {2, GF_ATTR_STRING, "25:#2", "name"},
      {3, GF_ATTR_DATETIME, "26:#3", "birth"}, {4, GF_ATTR_TIME, "27:#4", "start"},
      {5, GF_ATTR_DATETIME, "28:#5", "stamp"}, {6, GF_ATTR_NUMBER, "24:#6", "amount"},
      {14, GF_ATTR_NUMBER, "24:#14", "#14"},
  };
  for (auto& c : cases) {
    GFAttrValue* root = gfColumnRefAttr(schema.symbols, c.column);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->kind, c.root_kind);
    EXPECT_EQ(exprtest::print_tree(root->expression), c.tree);
    EXPECT_EQ(narrow(root->source), c.source);
    schema.free_root(root);
  }
  EXPECT_EQ(gfColumnRefAttr(schema.symbols, 13), nullptr);  /* a blob has no class */
  EXPECT_EQ(gfColumnRefAttr(schema.symbols, 15), nullptr);
  EXPECT_EQ(schema.live_blocks(), before);
}

struct WidthCase {
  const char* text;
  int width;
};

// Widths are worked out from the parts where these are known. 'abc' + name + s is 3 + 20 + 10 =
// 33, if() takes the wider branch, and replace adds the new text to the old width, 20 + 2 = 22. A
// constant count sets the width, as in left(name, 4), but left(name, x) depends on the row and
// gets 255.
const WidthCase width_cases[] = {
    {"FILL('-', 10)", 10},   {"left(name, x)", 255},   {"left(name, 4)", 4},
    {"name", 20},            {"'abc' + name + s", 33}, {"x > 1", 6},
    {"x + 1", 8},            {"birth", 12},            {"dayname(birth)", 10},
    {"space(7)", 7},         {"upper(s)", 10},         {"if(x > 1, name, s)", 20},
    {"replace(name, 1, 2, 'ab')", 22}, {"string(x)", 255}, {"date('x')", 255},
    {"arg_n", 255},          {"myfunc()", 255},        {"max(name)", 20},
    {"mid(name, 2, 3)", 3},  {"mid(name, 2)", 20},     {"today()", 12},
    {"''", 0},               {"sum(x)", 8},
};

TEST(ExprCompileAttr, DisplayWidths) {
  Schema schema;
  for (const WidthCase& c : width_cases) {
    std::u16string error;
    GFAttrValue* root = schema.compile_root(c.text, GF_ATTR_ANY, 0, &error);
    ASSERT_NE(root, nullptr) << c.text << ": " << narrow(error.c_str());
    // result_width belongs to the latest compile, so it is read before the next row overwrites it.
    EXPECT_EQ(schema.symbols->result_width, c.width) << c.text;
    schema.free_root(root);
  }
  /* a long concatenation is capped */
  std::string text = "name";
  // name is 20 wide and stands in the text 2001 times, so the plain sum would be 40020.
  for (int i = 0; i < 2000; i++) text += " + name";
  // The error pointer may be null when the caller does not want the message.
  GFAttrValue* root = schema.compile_root(text, GF_ATTR_STRING, 0, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(schema.symbols->result_width, 32000);
  schema.free_root(root);
}

}  // namespace
