/* test_parser.cpp - the expression parser and its calls: one table of expressions compiled
 * against the declared schema with the typed tree or the first error each must give. */
#include <gtest/gtest.h>

#include "expr/parser.h"
#include "expr_harness.h"
#include "syntax/syntax.h"

using exprtest::message_line;
using exprtest::Schema;

namespace {

// Cases are plain literals, so a new row needs no code: the tests take the row count with
// std::size. Rows of one table are compiled in order against one shared schema.
struct Case {
  const char* text;
  // A tree prints as the node id followed by its operands in parentheses, and a column as its
  // kind, a colon and its number, so 24:#7 is column 7 of kind 24. The word none stands for text
  // that compiles to no tree.
  const char* expected;  /* the printed tree, or a message number */
};

// Turns the expected field into the string that compile returns, so trees and errors go through
// the same comparison.
std::string expected_of(const char* expected) {
  // atoi stops at the first character that is not a digit: "(49 1 2)" and "none" give 0, and
  // "24:#7" gives 24. None of these falls in the message range below.
  int number = std::atoi(expected);
  // A tree whose text starts with a number from 14000 to 14999 would be taken for a message, so a
  // row can't expect such a literal at its start. Messages are compared by text, so two numbers
  // with the same text can't be told apart here.
  return number >= 14000 && number < 15000 ? message_line(number) : std::string(expected);
}

// Compiles each row and compares the printed result. Passing false for with_app builds the schema
// without an application context, which changes how names of external functions resolve.
void run_table(const Case* cases, size_t count, bool with_app = true) {
  // Built once for the whole table, so anything an expression left behind in the schema would be
  // seen by the rows after it.
  Schema schema(with_app);
  // EXPECT_EQ doesn't stop the loop, so one run reports each failing row, and the streamed text
  // tells which expression it was.
  for (size_t i = 0; i < count; i++)
    EXPECT_EQ(schema.compile(cases[i].text), expected_of(cases[i].expected))
        << "text: " << cases[i].text;
}

// Equal levels group to the left, even for powers: 2 ^ 3 ^ 2 is (2 ^ 3) ^ 2, or 64 and not 512.
// Unary minus binds tighter than ^, so -2 ^ 2 squares the negated 2. NOT before a plain comparison
// picks the opposite operator (NOT < gives 5), while NOT LIKE, NOT BETWEEN and NOT IN wrap the
// test in node 46. A string on either side of + selects 94, and 'a' = name puts the column first.
// An impossible date such as 2001-02-30 still compiles, as a null literal.
const Case precedence_cases[] = {
    {"2 ^ 3 ^ 2", "(159 (159 2 3) 2)"},
    {"1 + 2 * 3", "(49 1 (48 2 3))"},
    {"1 * 2 + 3", "(49 (48 1 2) 3)"},
    {"1 - 2 - 3", "(50 (50 1 2) 3)"},
    {"2 * 3 ^ 2", "(48 2 (159 3 2))"},
    {"-2 ^ 2", "(159 (47 2) 2)"},
    {"(1 + 2) * 3", "(48 (49 1 2) 3)"},
    {"x NOT = y", "(2 24:#7 24:#8)"},
    {"x NOT < y", "(5 24:#7 24:#8)"},
    {"x NOT >= y", "(0 24:#7 24:#8)"},
    {"name NOT LIKE 'x%'", "(46 (248 25:#2 'x%' -))"},
    {"NOT a = 1 AND b = 2", "(46 (44 (3 24:#9 1) (3 24:#10 2)))"},
    {"a = 1 OR b = 2 AND x = 3", "(44 (45 (3 24:#9 1) (3 24:#10 2)) (3 24:#7 3))"},  /* one level */
    {"x BETWEEN 1 AND 5 AND y = 2", "(44 (254 24:#7 1 5) (3 24:#8 2))"},
    {"x NOT BETWEEN 1 AND 5", "(46 (254 24:#7 1 5))"},
    {"name BETWEEN 'a' AND 'c'", "(255 25:#2 'a' 'c')"},
    {"x BETWEEN 'a' AND 'c'", "14008"},
    {"x BETWEEN 1 5", "14008"},
    {"'abc' + 5", "(94 'abc' 5)"},
    {"5 + 'abc'", "(94 5 'abc')"},
    {"5 + (1 = 1)", "14025"},
    {"name + s + 'x'", "(94 (94 25:#2 25:#11) 'x')"},
    {"name LIKE 'A%' AND x > 1", "14023"},
    {"(name LIKE 'A%') AND x > 1", "(44 (248 25:#2 'A%' -) (4 24:#7 1))"},
    {"name LIKE 'a!%' ESCAPE '!'", "(248 25:#2 'a!%' '!')"},
    {"name LIKE 'a' ESCAPE", "14008"},
    {"x LIKE 'a'", "14026"},
    {"x IN (1, 2, 3)", "(249 24:#7 [1: 1 2 3])"},
    {"name IN ('a', 'b')", "(251 25:#2 [0: 'a' 'b'])"},
    {"birth IN (2001-01-31)", "(252 26:#3 [6: 31:2001-01-31])"},
    {"start IN (12:30)", "(253 27:#4 [5: 32:12:30:00])"},
    {"x NOT IN (1)", "(46 (249 24:#7 [1: 1]))"},
    {"x IN ()", "14008"},
    {"x IN (1, 'a')", "14008"},
    {"name IN (1)", "14008"},
    {"x IN 1", "14008"},
    {"x IN (1, )", "14008"},
    {"x IN (1, 2", "14008"},
    {"x NOT y", "14008"},
    {"x = name", "14109"},
    {"name = 'a'", "(271 25:#2 'a')"},
    {"'a' = name", "(271 25:#2 'a')"},
    {"name <> 'a'", "(8 25:#2 'a')"},
    {"name < 'a'", "(6 25:#2 'a')"},
    {"birth = birth", "(21 26:#3 26:#3)"},
    {"stamp > 2001-01-31 12:30:00", "(22 28:#5 33:2001-01-31 12:30:00)"},
    {"start < 12:30", "(12 27:#4 32:12:30:00)"},
    {"birth >= 2001-02-30", "(23 26:#3 31:null)"},
    {"(1 = 1) = (1 = 1)", "14025"},
    {"x > 1 y", "14008"},
    {"x +", "14008"},  /* 14017: the same text as 14008 */
    {"(x + 1", "14018"},
    {"not x", "14023"},
    {"not x > 1", "(46 (4 24:#7 1))"},
    {"-name", "14025"},
    {"-x * 2", "(48 (47 24:#7) 2)"},
    {"x and y", "14023"},
    {"x * 'a'", "14025"},
    {")", "14008"},
    {"", "none"},
    {"   ", "none"},
    {"1.5e3 + .5", "(49 1500 0.5)"},
    {"len(x) + abs(name)", "14026"},
    {"x = 'a' + abs(name)", "14025"},
};

TEST(ExprParser, PrecedenceOperatorsAndTyping) {
  run_table(precedence_cases, std::size(precedence_cases));
}

// Numbers run from #1 to #14 here, so #0 and #15 fail just as a huge number does. A column may
// carry .original and a bracketed row offset, which must be a literal: x[-2] works and x[a] does
// not. The name sum is a column unless a parenthesis follows, which is why sum(sum) holds both
// meanings. A compute ignores what follows its dot, and arguments print as zero-based positions,
// so arg_n is @0.
const Case column_cases[] = {
    {"#1", "24:#1"},
    {"#2", "25:#2"},
    {"#3.original", "26:#3.original"},
    {"#3.ORIGINAL[-1]", "26:#3.original[-1]"},
    {"#14", "24:#14"},
    {"#0", "14031"},
    {"#15", "14031"},
    {"#99999999", "14031"},
    {"#2.foo", "14031"},
    {"#13", "14031"},
    {"NAME", "25:#2"},
    {"name.original", "25:#2.original"},
    {"t.name", "25:#2"},
    {"t.name.Original", "25:#2.original"},
    {"t.name.other", "14008"},
    {"a.b.c.d", "14008"},
    {"x[1]", "24:#7[1]"},
    {"x[-2] + x", "(49 24:#7[-2] 24:#7)"},
    {"x[", "14031"},
    {"x[1", "14031"},
    {"x[a]", "14031"},
    {"stamp", "28:#5"},
    {"start", "27:#4"},
    {"birth", "26:#3"},
    {"amount", "24:#6"},
    {"photo", "14031"},
    {"sum + 1", "(49 24:#12 1)"},
    {"sum(sum)", "(53 24:#12 for -1)"},
    {"unknown", "14008"},
    {"total", "(204 total)"},
    {"TOTAL.whatever", "(204 total)"},
    {"label", "(205 label)"},
    {"arg_n", "(239 @0)"},
    {"ARG_S", "(240 @1)"},
    {"arg_d", "(241 @2)"},
    {"arg_t", "(242 @3)"},
    {"arg_list", "14008"},
};

TEST(ExprParser, ColumnReferencesComputesAndArguments) {
  run_table(column_cases, std::size(column_cases));
}

// One name can yield several node ids, chosen by argument type or count: isnull gives 151, 152 or
// 153 for x, name and birth, and crosstabsum gives 191 for one argument and 228 for three, with
// two refused. For if, the id follows the two results, which must agree in type, though a date may
// be paired with a datetime (202). The message depends on the place of the fault: abs without a
// parenthesis is 14011, an extra argument 14013 and an empty list 14025.
const Case function_cases[] = {
    {"len(name)", "(97 25:#2)"},
    {"len(x)", "14026"},
    {"upper(name)", "(107 25:#2)"},
    {"abs(x)", "(138 24:#7)"},
    {"abs", "14011"},
    {"abs(x", "14013"},
    {"abs(x, 1)", "14013"},
    {"abs()", "14025"},
    {"char(65)", "(93 65)"},
    {"isnumber(name)", "(149 25:#2)"},
    {"bitmap('a.bmp')", "(166 'a.bmp')"},
    {"year(birth)", "(131 26:#3)"},
    {"year(start)", "14024"},
    {"dayname(stamp)", "(127 28:#5)"},
    {"mid(name, 2)", "(100 25:#2 2)"},
    {"mid(name, 2, 3)", "(100 25:#2 2 3)"},
    {"mid(name 2)", "14022"},
    {"left(name, 2", "14013"},
    {"pos(name, 'a')", "(101 25:#2 'a')"},
    {"lastpos(name, 'a', 3)", "(272 25:#2 'a' 3)"},
    {"replace(name, 1, 2, 'x')", "(102 25:#2 1 2 'x')"},
    {"replace(name, 1, 2)", "14022"},
    {"profilestring('f', 's', 'k', 'd')", "(157 'f' 's' 'k' 'd')"},
    {"profileint('f', 's', 'k', 1)", "(158 'f' 's' 'k' 1)"},
    {"relativedate(birth, 1)", "(129 26:#3 1)"},
    {"relativetime(start, 1)", "(135 27:#4 1)"},
    {"secondsafter(start, start)", "(137 27:#4 27:#4)"},
    {"daysafter(birth, stamp)", "(126 26:#3 28:#5)"},
    {"hour(start)", "(132 27:#4)"},
    {"minute(birth)", "(133 26:#3)"},
    {"second(x)", "14027"},
    {"today()", "(130)"},
    {"now()", "(134)"},
    {"today(1)", "14013"},
    {"getrow()", "(148 0)"},
    {"page() + pagecount() + rowcount() + currentrow()", "(49 (49 (49 (168) (169)) (190)) (270))"},
    {"isselected()", "(156)"},
    {"isselected(1)", "(156 1)"},
    {"isrownew('a')", "14025"},
    {"isnull(name)", "(152 25:#2)"},
    {"isnull(birth)", "(153 26:#3)"},
    {"isnull(x)", "(151 24:#7)"},
    {"string(x)", "(139 24:#7)"},
    {"string(birth, 'yyyy')", "(140 26:#3 'yyyy')"},
    {"string(name)", "(180 25:#2)"},
    {"string(start)", "(141 27:#4)"},
    {"string(x, 1)", "14026"},
    {"if(x > 1, 'a', 'b')", "(144 (4 24:#7 1) 'a' 'b')"},
    {"IF(a > 1, 'x', 2)", "14012"},
    {"if(x, 1, 2)", "14023"},
    {"if(x > 1, birth, stamp)", "(202 (4 24:#7 1) 26:#3 28:#5)"},
    {"if(x > 1, start, start)", "(203 (4 24:#7 1) 27:#4 27:#4)"},
    {"if(x > 1, 1, 2)", "(143 (4 24:#7 1) 1 2)"},
    {"if(x > 1, bitmap('a'), bitmap('b'))", "(145 (4 24:#7 1) (166 'a') (166 'b'))"},
    {"date('2001-01-31')", "(160 '2001-01-31')"},
    {"date(birth)", "(176 26:#3)"},
    {"date(2001, 1, 31)", "(177 2001 1 31)"},
    {"date(2001, 1)", "14022"},
    {"date(now())", "14014"},
    {"datetime('x')", "(161 'x')"},
    {"datetime(birth)", "(179 26:#3)"},
    {"datetime(birth, start)", "(179 26:#3 27:#4)"},
    {"datetime(birth, x)", "14027"},
    {"time('12:00')", "(162 '12:00')"},
    {"time(stamp)", "(178 28:#5)"},
    {"time(x)", "14014"},
    {"lookupdisplay(name)", "(189 25:#2)"},
    {"lookupdisplay('a')", "14014"},
    {"crosstabsum(1)", "(191 1)"},
    {"crosstabsum(1, 2, 'x')", "(228 1 2 'x')"},
    {"crosstabmax(1, 2, 'x')", "(235 1 2 'x')"},
    {"crosstabcount(3)", "(193 3)"},
    {"crosstabsum('a')", "14014"},
    {"crosstabsum(1, 2)", "14014"},
    {"cumcount(x)", "14014"},
    {"cumulativeavg(x)", "14014"},
    {"previous(x)", "14014"},
    {"rgb(1, 2, 3)", "(269 1 2 3)"},
    {"match(name, '^a')", "(146 25:#2 '^a')"},
    {"wordcap(name) + describe('x')", "(94 (188 25:#2) (181 'x'))"},
};

TEST(ExprParser, BuiltinFunctionsAndArgumentChecks) {
  run_table(function_cases, std::size(function_cases));
}

// A group range is stored as its number less one, so "for group 2" and "for 2" both print 1, and
// with two groups 0 and 3 are refused. No range means all rows, -1; page is -2, and graph, object
// and crosstab share -3, crosstab being marked with x. DISTINCT is accepted only after an explicit
// range. Percent has no node of its own: it expands to 51 over the operand and its sum for the
// same range, and cumpct puts the running sum 59 in the first place. An aggregate inside another
// gives 14035.
const Case aggregate_cases[] = {
    {"sum(x)", "(53 24:#7 for -1)"},
    {"sum(x for 2)", "(53 24:#7 for 1)"},
    {"sum(x for group 2)", "(53 24:#7 for 1)"},
    {"sum(x for group 1)", "(53 24:#7 for 0)"},
    {"sum(x for group 0)", "14003"},
    {"sum(x for group 3)", "14003"},
    {"sum(x for 3)", "14003"},
    {"sum(x for group)", "14003"},
    {"sum(x for all)", "(53 24:#7 for -1)"},
    {"sum(x for page)", "(53 24:#7 for -2)"},
    {"sum(x for graph)", "(53 24:#7 for -3)"},
    {"sum(x for object)", "(53 24:#7 for -3)"},
    {"sum(x for crosstab)", "(53 24:#7 for -3x)"},
    {"sum(x for rows)", "14008"},
    {"sum(x for)", "14008"},
    {"sum(x distinct y)", "14008"},
    {"sum(x for all distinct y)", "(53 24:#7 for -1 distinct 24:#8)"},
    {"sum(x for all distinct y, name)", "(53 24:#7 for -1 distinct 24:#8 25:#2)"},
    {"sum(x for all distinct y > 1)", "14014"},
    {"sum(x for all unique y)", "14014"},
    {"sum(x for all distinct)", "14014"},
    {"sum(x for all", "14013"},
    {"sum(sum(x))", "14035"},
    {"sum(x + avg(y))", "14035"},
    {"sum(name)", "14025"},
    {"avg(x) + stdev(x) + varp(x)",
     "(49 (49 (54 24:#7 for -1) (171 24:#7 for -1)) (174 24:#7 for -1))"},
    {"median(x) + mode(x)", "(49 (217 24:#7 for -1) (218 24:#7 for -1))"},
    {"cumsum(x for 1)", "(59 24:#7 for 0)"},
    {"count(x)", "(55 24:#7 for -1)"},
    {"count(name)", "(56 25:#2 for -1)"},
    {"count(birth)", "(57 26:#3 for -1)"},
    {"count(start)", "(58 27:#4 for -1)"},
    {"first(name for page)", "(72 25:#2 for -2)"},
    {"last(stamp)", "(77 28:#5 for -1)"},
    {"max(start)", "(86 27:#4 for -1)"},
    {"min(x > 1)", "(87 (4 24:#7 1) for -1)"},
    {"large(name, x, 3)", "(210 25:#2 24:#7 3 for -1)"},
    {"small(x, y, 1 for 2)", "(213 24:#7 24:#8 1 for 1)"},
    {"large(x, y 3)", "14022"},
    {"small(x, sum(y), 1)", "14035"},
    {"large(x, y, 'a')", "14025"},
    {"percent(x)", "(51 24:#7 (53 24:#7 for -1))"},
    {"percent(x for crosstab)", "14036"},
    {"percent(x for page distinct y)", "(51 24:#7 (53 24:#7 for -2 distinct 24:#8))"},
    {"percent(name)", "14025"},
    {"cumpct(x for 1)", "(51 (59 24:#7 for 0) (53 24:#7 for 0))"},
    {"cumulativepercent(x)", "(51 (59 24:#7 for -1) (53 24:#7 for -1))"},
    {"sum(x) + percent(x)", "(49 (53 24:#7 for -1) (51 24:#7 (53 24:#7 for -1)))"},
    {"percent(x * 'a')", "14025"},
};

TEST(ExprParser, AggregatesRangesDistinctAndPercent) {
  run_table(aggregate_cases, std::size(aggregate_cases));
}

// The node id follows the type of the results and not that of the tested value: name tested
// against 'a' with a date result is 260. Results must share one type, and a boolean result is
// refused. A value list holds plain values, ranges (3 TO 5 is node 262) and IS comparisons, each
// of which keeps only its right operand because the left is the tested value. A missing ELSE
// prints as a dash.
const Case case_cases[] = {
    {"CASE(x WHEN 1, 2 THEN 'a' WHEN 3 TO 5 THEN 'b' ELSE 'c')",
     "(259 24:#7 when [1: 1 2] then 'a' when [1: (262 3 5)] then 'b' else 'c')"},
    {"case(x when is > 5 then 1 else 0)", "(258 24:#7 when [1: (265 5)] then 1 else 0)"},
    {"case(x when is <> 5, is = 6 then 1)", "(258 24:#7 when [1: (268 5) (263 6)] then 1 else -)"},
    {"case(name when 'a' then birth)", "(260 25:#2 when [0: 'a'] then 26:#3 else -)"},
    {"case(x when 1 then start else start)", "(261 24:#7 when [1: 1] then 27:#4 else 27:#4)"},
    {"case(x when 1 then 'a' when 2 then 3)", "14014"},
    {"case(x when 1 then 'a' else 3)", "14014"},
    {"case(x when 'a' then 1)", "14014"},
    {"case(x when 1, 'a' then 1)", "14008"},
    {"case(x when 1 to 'a' then 1)", "14008"},
    {"case(x when is ! 1 then 1)", "14008"},
    {"case(x then 1)", "14014"},
    {"case(x when 1 1)", "14014"},
    {"case(x when 1 then x > 1)", "14014"},
    {"case(x when 1 then 2", "14013"},
};

TEST(ExprParser, CaseValueListsAndResults) {
  run_table(case_cases, std::size(case_cases));
}

// The node id carries the return type, which lets a call take part in typed operators: dfunc
// compares as a date, and bfunc is accepted by AND. Names print in lower case, so SFUNC becomes
// sfunc. A call to skip yields no tree when it is the whole text, but fails as an operand.
const Case external_cases[] = {
    {"myfunc(1, 'a')", "(185 myfunc 1 'a')"},
    {"SFUNC()", "(183 sfunc)"},
    {"dfunc(birth) > birth", "(22 (184 dfunc 26:#3) 26:#3)"},
    {"tfunc() = start", "(15 (187 tfunc) 27:#4)"},
    {"bfunc(x > 1) and x > 1", "(44 (186 bfunc (4 24:#7 1)) (4 24:#7 1))"},
    {"skip(1)", "none"},
    {"skip(1) + 1", "14008"},
    {"refused(1)", "14014"},
    {"weird()", "14014"},
    {"typed(1)", "(185 typed 1)"},
    {"typed('a')", "14014"},
    {"unknown(1)", "14014"},
    {"myfunc(1", "14013"},
    {"myfunc(1 2)", "14013"},
};

TEST(ExprParser, ExternalCallsResolveThroughRegisteredFunctions) {
  run_table(external_cases, std::size(external_cases));
}

// An unknown call gives 14008 here and not the 14014 that external_cases expects with a context.
// Built-in functions need no context, as the len row shows.
const Case no_app_cases[] = {
    {"myfunc(1)", "14008"},
    {"x + myfunc(1)", "14008"},  /* 14017, the same text */
    {"len(name)", "(97 25:#2)"},
};

TEST(ExprParser, WithoutApplicationContextExternalNamesAreUnknown) {
  run_table(no_app_cases, std::size(no_app_cases), false);
}

/* Tables the parser searches must be in the order of the case-insensitive search. */
TEST(ExprParser, OperatorAndFunctionTablesAreSearchable) {
  // The exact count makes a row added or lost by accident show up; change it together with the
  // table.
  EXPECT_EQ(gfExprFunctionCount, 118);
  for (int i = 0; i < gfExprFunctionCount; i++) {
    if (i > 0) {
      // The strict comparison also catches duplicates, including two keywords that differ only in
      // case. The order is that of lstrcmpiW, which is not plain character code order.
      EXPECT_LT(lstrcmpiW(gfExprFunctionTable[i - 1].keyword, gfExprFunctionTable[i].keyword), 0)
          << narrow(gfExprFunctionTable[i].keyword);
    }
    // Looks up each keyword by its own spelling, so an entry the search can't reach fails even if
    // the neighbours look sorted.
    EXPECT_EQ(
        gfKeywordLookup(gfExprFunctionTable[i].keyword, gfExprFunctionTable, gfExprFunctionCount),
        gfExprFunctionTable[i].id);
  }
  // The operator table is held to the same order because it goes through the same lookup.
  EXPECT_EQ(gfExprOperatorCount, 17);
  for (int i = 1; i < gfExprOperatorCount; i++)
    EXPECT_LT(lstrcmpiW(gfExprOperatorTable[i - 1].keyword, gfExprOperatorTable[i].keyword), 0);
  // One symbol and one word in lower case are tried, as the table mixes both kinds of keyword and
  // the search must ignore case.
  EXPECT_EQ(gfKeywordLookup(u"^", gfExprOperatorTable, gfExprOperatorCount), 159);
  EXPECT_EQ(gfKeywordLookup(u"between", gfExprOperatorTable, gfExprOperatorCount), 254);
}

}  // namespace
