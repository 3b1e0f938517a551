/* test_eval.cpp - the four evaluators over a small table of rows: (expression, row) ->
 * value or null per function family, the three-state logic, LIKE and MATCH, CASE, the
 * frozen clock while printing and text ownership. */
#include "eval_fixture.h"
#include "expr/eval_internal.h"

using exprtest::EvalCase;
using exprtest::EvalTable;

namespace {

// Runs tables of expression, row and expected text over the fixture's three rows. Results are
// compared as texts: strings keep their quotes, so 'null' and null differ. Row 0 holds ordinary
// values such as amount 20 and name 'Alice ' with its trailing blank, row 1 has null in amount,
// name, d, t and dt, and row 2 has amount -8 and name 'bob'. check takes the array by reference to
// get its length, and a failed case does not stop the ones after it.
class Eval : public EvalTable {
 protected:
  template <size_t N>
  void check(const EvalCase (&cases)[N]) {
    for (const EvalCase& k : cases)
      EXPECT_EQ(eval(k.text, k.row), k.expected) << k.text << " on row " << k.row;
  }
};

// Halves round away from zero, truncate cuts towards zero, and int goes down, so int(-1.5) is -2.
// mod keeps the sign of its first operand. fact stops at 170, the last factorial a double can
// hold, and also refuses 0. rgb is red + 256 * green + 65536 * blue, so rgb(255, 1, 2) is 255 +
// 256 + 131072 = 131583; a channel keeps its low 8 bits, which turns 256 into 0.
TEST_F(Eval, Numbers) {
  const EvalCase cases[] = {
      {"amount * 10", 0, "200"}, {"amount * 10", 1, "null"}, {"amount + tax", 0, "25"},
      {"7 / 0", 0, "null"}, {"0 / 7", 0, "0"}, {"amount / tax", 2, "null"},
      {"-amount", 2, "8"}, {"price * 2", 0, "25"}, {"qty + 1", 0, "4"}, {"qty", 2, "-1"},
      {"(-8) ^ (1/3)", 0, "-2"}, {"(-8) ^ 0.5", 0, "null"}, {"(-8) ^ 2", 0, "64"},
      {"amount ^ (1/3)", 2, "-2"},
      {"round(2.5, 0)", 0, "3"}, {"round(-2.5, 0)", 0, "-3"}, {"round(2.675, 2)", 0, "2.68"},
      {"round(1.005, 2)", 0, "1.01"}, {"round(1234.5678, -2)", 0, "1200"},
      {"truncate(-1.99, 0)", 0, "-1"}, {"truncate(1.99, 1)", 0, "1.9"},
      {"fact(0)", 0, "null"}, {"fact(1)", 0, "1"}, {"fact(5)", 0, "120"}, {"fact(171)", 0, "null"},
      {"fact(3.5)", 0, "null"}, {"fact(170) > 7.25e306 and fact(170) < 7.26e306", 0, "true"},
      {"sqrt(0)", 0, "0"}, {"sqrt(-1)", 0, "null"}, {"sqrt(16)", 0, "4"}, {"sign(-0.0)", 0, "0"},
      {"sign(amount)", 2, "-1"}, {"abs(amount)", 2, "8"}, {"ceiling(1.2)", 0, "2"},
      {"int(-1.5)", 0, "-2"}, {"mod(7, 3)", 0, "1"}, {"mod(-7, 3)", 0, "-1"}, {"pi(2)", 0, "6.28318530717959"},
      {"exp(0)", 0, "1"}, {"logten(1000)", 0, "3"}, {"log(1)", 0, "0"}, {"cos(0)", 0, "1"},
      {"rgb(255, 1, 2)", 0, "131583"}, {"rgb(256, 0, 0)", 0, "0"}, {"rand(0)", 0, "null"},
      {"abs(amount)", 1, "null"}, {"round(amount, 0)", 1, "null"},
  };
  check(cases);
}

// Text that is no number gives 0, not null, and so does one outside the range, as 40000 is for the
// 16-bit integer. long('12.0') is the exception and gives null. Positions count from 1 and 0 means
// not found. The third argument of lastpos limits where a match may start: 'bc' stands at 2 and 5,
// so a limit of 4 finds 2.
TEST_F(Eval, TextToNumber) {
  const EvalCase cases[] = {
      {"long('12.0')", 0, "null"}, {"long('12')", 0, "12"}, {"long('99999999999')", 0, "0"},
      {"long('abc')", 0, "0"}, {"integer('40000')", 0, "0"}, {"integer('-32768')", 0, "-32768"},
      {"number('abc')", 0, "0"}, {"number('1.5e2')", 0, "150"}, {"number(name)", 1, "null"},
      {"real('x1')", 0, "0"}, {"real(' 2.5 ')", 0, "2.5"},
      {"asc('')", 0, "0"}, {"asc('A')", 0, "65"}, {"len('')", 0, "0"}, {"len(name)", 0, "6"},
      {"len(name)", 1, "null"},
      {"pos('abcabc', 'c', 4)", 0, "6"}, {"pos('abc', '', 1)", 0, "0"}, {"pos('abc', 'c', 10)", 0, "0"},
      {"pos('abc', 'b')", 0, "2"}, {"pos(name, 'x')", 1, "null"},
      {"lastpos('abcabc', 'bc')", 0, "5"}, {"lastpos('abcabc', 'bc', 4)", 0, "2"},
      {"lastpos('abc', 'x')", 0, "0"}, {"lastpos('abcabc', 'bc', 0)", 0, "0"},
  };
  check(cases);
}

// Day numbers run from Sunday = 1, so the Wednesday 2001-01-31 gives 4. A date has no time part,
// and hour(d) is null, not 0.
TEST_F(Eval, DateParts) {
  const EvalCase cases[] = {
      {"year(d)", 0, "2001"}, {"month(d)", 0, "1"}, {"day(d)", 0, "31"}, {"year(d)", 1, "null"},
      {"daynumber(d)", 2, "1"}, {"daynumber(d)", 0, "4"}, {"hour(t)", 0, "10"}, {"minute(t)", 0, "30"},
      {"second(t)", 2, "10"}, {"hour(t)", 1, "null"}, {"hour(d)", 0, "null"},
      {"daysafter(d, date('2001-02-02'))", 0, "2"}, {"daysafter(d, d)", 1, "null"},
      {"secondsafter(t, time('10:31:00'))", 0, "60"}, {"secondsafter(t, t)", 1, "null"},
  };
  check(cases);
}

// d[n] reads the column n rows away: from row 0, d[-1] is before the first row, d[1] is the null
// in row 1 and d[2] is row 2. Times do not wrap at midnight: 23:59:30 plus 29 seconds is 23:59:59,
// and one second more gives null. Dates that do not exist, such as February 30, are null too.
TEST_F(Eval, Dates) {
  const EvalCase cases[] = {
      {"d", 0, "2001-01-31"}, {"t", 0, "10:30:00"}, {"dt", 0, "2001-01-31 10:30:00"}, {"d", 1, "null"},
      {"d[-1]", 0, "null"}, {"d[1]", 0, "null"}, {"d[2]", 0, "2026-12-13"}, {"d[-2]", 2, "2001-01-31"},
      {"relativedate(d, 1)", 0, "2001-02-01"}, {"relativedate(d, -31)", 0, "2000-12-31"},
      {"relativedate(d, amount)", 1, "null"},
      {"relativetime(time('23:59:30'), 40)", 0, "null"}, {"relativetime(time('00:00:10'), -10)", 0, "00:00:00"},
      {"relativetime(time('00:00:10'), -11)", 0, "null"}, {"relativetime(t, 90)", 0, "10:31:30"},
      {"relativetime(time('23:59:30'), 29)", 0, "23:59:59"}, {"relativetime(time('23:59:30'), 30)", 0, "null"},
      {"date('2001-02-30')", 0, "null"}, {"date('x')", 0, "null"}, {"date(2001, 2, 28)", 0, "2001-02-28"},
      {"date(2001, 2, 30)", 0, "null"}, {"date(2001, 13, 1)", 0, "null"}, {"date(0, 1, 1)", 0, "null"},
      {"date(dt)", 0, "2001-01-31"}, {"date(dt)", 1, "null"}, {"time(dt)", 0, "10:30:00"},
      {"datetime(d)", 0, "2001-01-31 00:00:00"}, {"datetime(d, t)", 0, "2001-01-31 10:30:00"},
      {"datetime(d, t)", 1, "null"}, {"datetime('2001-01-31 01:02:03')", 0, "2001-01-31 01:02:03"},
      {"time('x')", 0, "null"}, {"time('12:00')", 0, "12:00:00"},
      {"if(amount > 0, d, date('1999-01-01'))", 2, "1999-01-01"},
      {"if(amount > 0, d, date('1999-01-01'))", 0, "2001-01-31"},
  };
  check(cases);
}

// A start below 1 counts as 1 and a length below 0 as 0. replace('abcdef', 2, 3, 'X') takes out
// bcd and gives 'aXef'; a start past the end appends. space(0) still gives one blank. The trim
// functions remove blanks but leave a tab, so len(trim('\ta')) is 2. A null condition counts as
// false, which is why if() takes its second value on row 1.
TEST_F(Eval, Texts) {
  const EvalCase cases[] = {
      {"name", 0, "'Alice '"}, {"name", 1, "null"}, {"'a' + name", 1, "null"}, {"name + 'x'", 2, "'bobx'"},
      {"fill('ab', 5)", 0, "'ababa'"}, {"fill('ab', 0)", 0, "''"}, {"fill('ab', 32001)", 0, "null"},
      {"fill('', 3)", 0, "''"},
      {"left('abc', 0)", 0, "''"}, {"left('abc', -1)", 0, "''"}, {"left('abc', 5)", 0, "'abc'"},
      {"right('abc', 2)", 0, "'bc'"}, {"right('abc', -2)", 0, "''"}, {"left(name, amount)", 1, "null"},
      {"mid('abcdef', 3)", 0, "'cdef'"}, {"mid('abcdef', 0, 2)", 0, "'ab'"}, {"mid('abc', 5)", 0, "''"},
      {"mid('abcdef', 2, 0)", 0, "''"}, {"mid('abcdef', 5, 10)", 0, "'ef'"},
      {"mid('abcdef', 6)", 0, "'f'"}, {"mid('abcdef', 7)", 0, "''"},
      {"replace('abcdef', 2, 3, 'X')", 0, "'aXef'"}, {"replace('abc', 10, 1, 'X')", 0, "'abcX'"},
      {"replace('abc', 0, -1, 'X')", 0, "'Xabc'"},
      {"space(0)", 0, "' '"}, {"space(3)", 0, "'   '"}, {"trim('   ')", 0, "''"},
      {"trim(' a b ')", 0, "'a b'"}, {"lefttrim(' a ')", 0, "'a '"}, {"righttrim(' a ')", 0, "' a'"},
      {"len(trim('\ta'))", 0, "2"},
      {"wordcap('hELLO wORLD')", 0, "'Hello World'"}, {"upper(name)", 0, "'ALICE '"}, {"lower('AbC')", 0, "'abc'"},
      {"upper('\u01a1\u01b0 \u01c6\u01c5 \u0180 \u0371\u03f3\u03fb')", 0,
       "'\u01a0\u01af \u01c4\u01c4 \u0243 \u0370\u037f\u03fa'"},
      {"lower('\u01a0\u01af \u01c4\u01c5 \u0243 \u0370\u037f\u03fa')", 0,
       "'\u01a1\u01b0 \u01c6\u01c6 \u0180 \u0371\u03f3\u03fb'"},
      {"char(65)", 0, "'A'"}, {"asc(char(128))", 0, "172"}, {"char(129)", 0, "''"}, {"char(amount)", 1, "null"},
      {"dayname(d)", 2, "'Sunday'"}, {"dayname(d)", 1, "null"},
      {"if(amount > 0, 'pos', 'neg')", 2, "'neg'"}, {"if(amount > 0, 'pos', 'neg')", 1, "'neg'"},
      {"bitmap('x.png')", 0, "'x.png'"},
  };
  check(cases);
}

// A number format can have four sections, split by semicolons, for positive, negative, zero and
// null. With the fourth present a null amount gives 'none'; without a format it stays null. A
// number, date or boolean added to a text is converted as string() does it without a format.
TEST_F(Eval, StringFunctionWithFormats) {
  const EvalCase cases[] = {
      {"string(amount)", 0, "'20'"}, {"string(amount)", 1, "null"}, {"string(0.1)", 0, "'0.1'"},
      {"string(amount, '0.00')", 0, "'20.00'"}, {"string(amount, '0.00;(0.00);zero;none')", 1, "'none'"},
      {"string(amount, name)", 1, "null"}, {"string(-3.5, '0.0;(0.0)')", 0, "'(3.5)'"},
      {"string(d)", 0, "'01/31/2001'"}, {"string(dt)", 0, "'01/31/2001 10:30:00'"},
      {"string(dt)", 2, "'12/13/2026'"}, {"string(d, 'yyyy')", 0, "'2001'"}, {"string(d)", 1, "null"},
      {"string(t)", 0, "'10:30:00'"}, {"string(t)", 1, "null"},
      {"string('abc')", 0, "'abc'"}, {"string(name)", 1, "null"}, {"string('abc', name)", 1, "null"},
      {"'n=' + amount", 0, "'n=20'"}, {"'d=' + d", 0, "'d=01/31/2001'"}, {"'b=' + (amount > 1)", 0, "'b=true'"},
  };
  check(cases);
}

TEST_F(Eval, ConcatenationLimit) {
  EXPECT_EQ(eval("len(fill('x', 16000) + fill('y', 16000))"), "32000");
  // One unit over 32000 gives null; the text is not cut to fit.
  EXPECT_EQ(eval("len(fill('x', 16000) + fill('y', 16001))"), "null");
}

// Trailing blanks do not count in an equality and leading ones do, while case matters. Ordering is
// looser about case: 'a' < 'B' holds although the code of 'a' is the higher one. Any comparison
// with null is false, even <>. A date compared with a datetime counts as midnight, so d < dt holds
// on row 0.
TEST_F(Eval, Comparisons) {
  const EvalCase cases[] = {
      {"'abc ' = 'abc'", 0, "true"}, {"'abc' = 'ABC'", 0, "false"}, {"' abc' = 'abc'", 0, "false"},
      {"name = 'Alice'", 0, "true"}, {"'Alice' = name", 0, "true"}, {"name = 'alice'", 0, "false"},
      {"name = 'Alice  '", 0, "true"}, {"name = 'Alic'", 0, "false"}, {"name = ''", 1, "false"},
      {"name = 'Alicex'", 0, "false"}, {"name = 'Alice x'", 0, "false"},
      {"name < 'b'", 0, "true"}, {"'a' < 'B'", 0, "true"}, {"name <> 'x'", 1, "false"},
      {"amount = amount", 1, "false"}, {"amount <> 1", 1, "false"}, {"amount >= 20", 0, "true"},
      {"amount < 20", 0, "false"}, {"d = d", 1, "false"}, {"t = t", 1, "false"},
      {"d = date('2001-01-31')", 0, "true"}, {"datetime(d) = d", 0, "true"}, {"d < dt", 0, "true"},
      {"dt > d", 0, "true"}, {"t > time('10:29:59')", 0, "true"}, {"t <= time('10:30')", 0, "true"},
      {"time('10:30:00.5') > t", 0, "true"}, {"d > date('2001-01-30')", 0, "true"},
  };
  check(cases);
}

/* NaN ((-2) ^ 1.5, LOG(-1)) is not null, and it equals nothing, itself included: only <>
 * holds, IN and BETWEEN fail, CASE takes no value clause and SIGN has no sign to give. */
TEST_F(Eval, NaNEqualsNothing) {
  // NaN is tried on each side, as a list item and as either bound. A test written as the negation
  // of its opposite, such as not greater for <=, works for ordinary numbers but would answer true
  // here.
  const EvalCase cases[] = {
      {"(-2) ^ 1.5 = 5", 0, "false"}, {"(-2) ^ 1.5 <> 0", 0, "true"}, {"(-2) ^ 1.5 < 1", 0, "false"},
      {"(-2) ^ 1.5 >= 0", 0, "false"}, {"(-2) ^ 1.5 <= 0", 0, "false"}, {"(-2) ^ 1.5 > 0", 0, "false"},
      {"(-2) ^ 1.5 = (-2) ^ 1.5", 0, "false"}, {"0 = log(-1)", 0, "false"}, {"log(-1) = 0", 0, "false"},
      {"isnull((-2) ^ 1.5)", 0, "false"}, {"(-2) ^ 1.5 in (0)", 0, "false"},
      {"0 in ((-2) ^ 1.5, 1)", 0, "false"}, {"(-2) ^ 1.5 between 0 and 1", 0, "false"},
      {"0 between log(-1) and 1", 0, "false"}, {"0 between 0 and log(-1)", 0, "false"},
      {"case((-2) ^ 1.5 when 0 then 'zero' else 'other')", 0, "'other'"},
      {"case((-2) ^ 1.5 when 0 to 10 then 1 when is >= 0 then 2 when is <= 0 then 3 else 4)", 0, "4"},
      {"case((-2) ^ 1.5 when is <> 0 then 'differs' else 'other')", 0, "'differs'"},
      {"case(0 when log(-1) then 1 when is > log(-1) then 2 else 3)", 0, "3"},
      {"sign((-2) ^ 1.5) = 0", 0, "false"}, {"sign(log(-1)) <> 0", 0, "true"},
      {"sign(log(-1)) in (-1, 0, 1)", 0, "false"}, {"isnull(sign(log(-1)))", 0, "false"},
      {"sign(-0.0)", 0, "0"}, {"sign(-3)", 0, "-1"},
  };
  check(cases);
}

/* Numbers that become counts, positions, rows, day offsets or channels: NaN gives what an
 * invalid argument gives (null, false), huge values clamp where the function clamps and
 * are refused where it has a range (the test build stops on any undefined cast). */
TEST_F(Eval, NaNAndHugeCountsBecomeNoInteger) {
  // Clamping functions still give a text: mid('abc', -1e300, 2) starts at 1 and gives 'ab', and
  // left('abc', 1e300) gives the whole text. fill, space and char refuse the huge value with null
  // instead. Within range char uses the low 8 bits, so char(321) is char(65), 'A'.
  const EvalCase cases[] = {
      {"relativetime(time('12:00'), (-2) ^ 1.5)", 0, "null"}, {"relativetime(t, 1e300)", 0, "null"},
      {"relativedate(d, (-2) ^ 1.5)", 0, "null"}, {"relativedate(d, 1e10)", 0, "null"},
      {"relativedate(d, -1e300)", 0, "null"}, {"date(2001, (-2) ^ 1.5, 1)", 0, "null"},
      {"mid('abc', (-2) ^ 1.5)", 0, "null"}, {"mid('abc', 1, (-2) ^ 1.5)", 0, "null"},
      {"mid('abc', 1e300)", 0, "''"}, {"mid('abc', -1e300, 2)", 0, "'ab'"}, {"mid('abc', 2, 1e300)", 0, "'bc'"},
      {"replace('abc', (-2) ^ 1.5, 1, 'X')", 0, "null"}, {"replace('abc', 1, (-2) ^ 1.5, 'X')", 0, "null"},
      {"replace('abc', 1e300, 1e300, 'X')", 0, "'abcX'"}, {"replace('abc', -1e300, 1e300, 'X')", 0, "'X'"},
      {"left('abc', (-2) ^ 1.5)", 0, "null"}, {"left('abc', 1e300)", 0, "'abc'"},
      {"right('abc', (-2) ^ 1.5)", 0, "null"}, {"right('abc', -1e300)", 0, "''"},
      {"fill('ab', (-2) ^ 1.5)", 0, "null"}, {"fill('ab', -1e300)", 0, "null"},
      {"space((-2) ^ 1.5)", 0, "null"}, {"space(1e300)", 0, "null"}, {"space(-1e300)", 0, "' '"},
      {"char((-2) ^ 1.5)", 0, "null"}, {"char(1e300)", 0, "null"}, {"char(321)", 0, "'A'"},
      {"pos('abc', 'c', (-2) ^ 1.5)", 0, "null"}, {"pos('abcabc', 'c', 1e300)", 0, "0"},
      {"pos('abcabc', 'c', -1e300)", 0, "3"},
      {"lastpos('abcabc', 'bc', (-2) ^ 1.5)", 0, "null"}, {"lastpos('abcabc', 'bc', 1e300)", 0, "5"},
      {"rgb((-2) ^ 1.5, 0, 0)", 0, "null"}, {"rgb(0, 0, 1e300)", 0, "null"}, {"rgb(-1, 0, 0)", 0, "255"},
      {"isselected((-2) ^ 1.5)", 0, "false"}, {"isrownew(1e300)", 0, "false"},
      {"isrowmodified(-1e300)", 0, "false"},
      {"profileint('none.ini', 's', 'k', (-2) ^ 1.5)", 0, "null"},
      {"profileint('none.ini', 's', 'k', 1e10)", 0, "null"},
  };
  check(cases);
}

/* first, then terms - 1 times separator and term: a chain as long as the text. */
std::string chain(const std::string& first, const std::string& separator, const std::string& term,
                  int terms) {
  std::string text = first;
  // Room for the whole text is taken at once, so that 100,000 appends do not keep moving it.
  text.reserve(text.size() + (size_t)terms * (separator.size() + term.size()));
  // The count starts at 1 because first is already a term: three terms of "amount" and "1" give
  // amount + 1 + 1.
  for (int i = 1; i < terms; i++) text += separator + term;
  return text;
}

/* Operator chains lean left as deep as they are long; 100,000 terms evaluate without
 * running out of stack, with the same nulls and short cuts as short ones. */
TEST_F(Eval, LongOperatorChains) {
  const int n = 100000, m = 1000;  /* m: the same shapes, shorter, for the null rules */
  // amount is 20 and 99,999 ones follow, which makes 100019.
  EXPECT_EQ(eval(chain("amount", " + ", "1", n), 0), "100019");
  EXPECT_EQ(eval(chain("amount = 0", " or ", "amount = 20", n), 0), "true");
  EXPECT_EQ(eval(chain("name", " + ", "''", n), 0), "'Alice '");
  EXPECT_EQ(eval(chain("amount", " + ", "1", m), 1), "null");
  // The division belongs to the last product alone, 2 * 1 / 0, and its null has to travel up the
  // whole chain.
  EXPECT_EQ(eval(chain("amount", " - 1 + 2 * ", "1", m) + " / 0", 0), "null");
  // ^ binds tighter than *, so only the last 1 is squared. The result stays -8; squaring the whole
  // chain would give 64.
  EXPECT_EQ(eval(chain("amount", " * ", "1", m) + " ^ 2", 2), "-8");
  // Each - 1 + 1 pair cancels out, so any step lost or taken in the wrong order shows in the
  // result.
  EXPECT_EQ(eval(chain("amount", " - 1 + ", "1", m), 2), "-8");
  EXPECT_EQ(eval(chain("amount = 0", " or ", "amount = 1", m), 0), "false");
  EXPECT_EQ(eval(chain("amount = 20", " and ", "amount > 1", m), 0), "true");
  EXPECT_EQ(eval(chain("amount = 20", " and ", "amount > 1", m) + " and amount < 0", 0), "false");
  // AND binds before OR, so the failing last comparison cannot undo the chain to its left.
  EXPECT_EQ(eval(chain("amount = 20", " and ", "amount > 1", m) + " or amount < 0", 0), "true");
  /* 'bob' and 'x's: 32000 units, then one more */
  EXPECT_EQ(eval("len(" + chain("name", " + ", "'x'", 31998) + ")", 2), "32000");
  // name adds 3 units and the 31,998 terms after it one each, 32001 in all.
  EXPECT_EQ(eval("len(" + chain("name", " + ", "'x'", 31999) + ")", 2), "null");
  EXPECT_EQ(eval(chain("name", " + ", "''", m), 1), "null");
  // Once the left side is a text, each + joins texts: 'n' + 20 + 20 gives 'n2020', not 'n40'.
  EXPECT_EQ(eval(chain("'n'", " + ", "amount", 3), 0), "'n2020'");
}

// A comparison with null is already false when it reaches the logic, so NOT turns it into true:
// not amount > 0 holds on row 1, where amount is null.
TEST_F(Eval, ThreeStateLogic) {
  /* true, false and null operands (a null comparison is false) */
  const EvalCase cases[] = {
      {"1 = 1 and 2 = 2", 0, "true"}, {"1 = 1 and 1 = 2", 0, "false"}, {"1 = 2 and 1 = 1", 0, "false"},
      {"amount > 0 and 1 = 1", 1, "false"}, {"1 = 1 or 1 = 2", 0, "true"}, {"1 = 2 or 1 = 1", 0, "true"},
      {"1 = 2 or 1 = 2", 0, "false"}, {"amount > 0 or 1 = 1", 1, "true"}, {"not 1 = 1", 0, "false"},
      {"not 1 = 2", 0, "true"}, {"not amount > 0", 1, "true"},
  };
  check(cases);
}

// IN compares texts exactly: 'a ' is not in ('a'), although = would ignore the blank. BETWEEN goes
// by case as well, so 'B' is not between 'a' and 'c', although 'a' < 'B' holds. A null item in a
// list is passed over and later items can still match; a null operand or bound makes the answer
// false.
TEST_F(Eval, InAndBetween) {
  const EvalCase cases[] = {
      {"amount in (1, 20)", 0, "true"}, {"amount in (1, 2)", 0, "false"}, {"amount in (1, 20)", 1, "false"},
      {"1 in (amount, 1)", 1, "true"}, {"'a' in ('A')", 0, "false"}, {"'a' in ('b', 'a')", 0, "true"},
      {"'a ' in ('a')", 0, "false"}, {"d in (date('2001-01-31'))", 0, "true"},
      {"t in (time('10:30:00'), t)", 0, "true"}, {"t in (t)", 1, "false"},
      {"amount between 1 and 20", 0, "true"}, {"amount between 21 and 30", 0, "false"},
      {"amount between 1 and 20", 1, "false"}, {"5 between amount and 10", 1, "false"},
      {"'b' between 'a' and 'c'", 0, "true"}, {"'B' between 'a' and 'c'", 0, "false"},
      {"d between date('2001-01-01') and date('2001-12-31')", 0, "true"},
      {"t between time('11:00') and time('12:00')", 0, "false"},
  };
  check(cases);
}

// After a % the matcher has to try later positions when the first one fails: in 'xaxabc' like
// '%a_c' the first a leads nowhere and the second fits. _ needs exactly one character, so 'ad'
// does not match 'a%_d'. An escape character at the end of the pattern makes it fail, and a
// doubled % does not act like a single one. A null text, pattern or escape gives false.
TEST_F(Eval, Like) {
  const EvalCase cases[] = {
      {"'abc' like 'a%'", 0, "true"}, {"'abc' like '%c'", 0, "true"}, {"'abc' like 'a_c'", 0, "true"},
      {"'abc' like 'ab'", 0, "false"}, {"'abcabc' like '%abc'", 0, "true"}, {"'abc' like '%'", 0, "true"},
      {"'' like '%'", 0, "true"}, {"'' like '_'", 0, "false"}, {"'abc' like '%b%'", 0, "true"},
      {"'abc' like '%x%'", 0, "false"}, {"'abc' like 'A%'", 0, "false"}, {"'abc' like '___'", 0, "true"},
      {"'abc' like '__'", 0, "false"}, {"'abcd' like 'a%_d'", 0, "true"}, {"'ad' like 'a%_d'", 0, "false"},
      {"'xaxabc' like '%a_c'", 0, "true"}, {"'xaxbyc' like '%a_b%c'", 0, "true"},
      {"'aXbXc' like 'a%b%c'", 0, "true"}, {"'abcbc' like '%bc'", 0, "true"},
      {"'a%' like 'a!%' escape '!'", 0, "true"}, {"'ab' like 'a!%' escape '!'", 0, "false"},
      {"'a_' like 'a!_' escape '!'", 0, "true"}, {"'abc' like 'a%%'", 0, "false"},
      {"'abc' like 'abc!' escape '!'", 0, "false"}, {"name like 'A%'", 1, "false"},
      {"'abc' like name", 1, "false"}, {"'a' like 'a' escape name", 1, "false"},
      {"upper(name) like 'A%'", 0, "true"},
  };
  check(cases);
}

TEST_F(Eval, LikeCompiledTokens) {
  GFEvalContext ctx = context(0);
  WCHAR* compiled = gfLikeCompile(&ctx, u"a%b_c%", nullptr);
  ASSERT_NE(compiled, nullptr);
  // The middle % becomes \x02 and the closing one \x04, while _ takes two units, \x03 and \x01.
  // The literal is split before b and c because a hex escape takes in any hex digits after it:
  // \x02b would be read as one character.
  EXPECT_EQ(std::u16string(compiled), std::u16string(u"a\x02" u"b\x03\x01" u"c\x04"));
  // The compiled pattern is a block of the control's heap that the caller has to free.
  vm_mem_free(control->heap, compiled);
  /* a control character of the text stays a literal */
  compiled = gfLikeCompile(&ctx, u"\x01%", nullptr);
  ASSERT_NE(compiled, nullptr);
  // The unit \x01 also occurs in compiled patterns, so taken from the text it has to match only
  // itself: it fits at the start here and fails below, where z comes first.
  EXPECT_EQ(gfLikeMatch(u"\x01zz", compiled), 1);
  EXPECT_EQ(gfLikeMatch(u"z\x01", compiled), 0);
  vm_mem_free(control->heap, compiled);
}

// A malformed pattern such as '[' gives false, not an error or null. The date and time checks go
// by the calendar and the clock: February 29 passes in 2000 and fails in 2001, and minute 61
// fails. isnull is tried on a number, a text, a date and a time, since each has its own form of
// null.
TEST_F(Eval, MatchAndIsFunctions) {
  const EvalCase cases[] = {
      {"match('abc', '^a')", 0, "true"}, {"match('abc', '^b')", 0, "false"}, {"match(name, 'A')", 1, "false"},
      {"match('abc', '[')", 0, "false"}, {"isnumber('1.5')", 0, "true"}, {"isnumber('x')", 0, "false"},
      {"isnumber(name)", 1, "false"}, {"isdate('2001-02-29')", 0, "false"}, {"isdate('2000-02-29')", 0, "true"},
      {"istime('10:61')", 0, "false"}, {"istime('10:59')", 0, "true"}, {"isnull(amount)", 1, "true"},
      {"isnull(amount)", 0, "false"}, {"isnull(name)", 1, "true"}, {"isnull(d)", 0, "false"},
      {"isnull(d)", 1, "true"}, {"isnull(t)", 1, "true"}, {"isrownew(0)", 0, "false"},
      {"isrowmodified()", 0, "false"}, {"isselected(1)", 0, "false"},
  };
  check(cases);
}

// Clauses are tried in order and the first that holds gives the value. Texts are compared exactly,
// so 'Alice ' passes over 'Alice' and takes the second clause, unlike =. A range whose start is
// above its end, 5 to 1, holds nothing. A null operand falls through to else, and without an else
// the result is null.
TEST_F(Eval, Case) {
  const EvalCase cases[] = {
      {"case(amount when 1, 20 then 'a' else 'b')", 0, "'a'"},
      {"case(amount when 1, 20 then 'a' else 'b')", 1, "'b'"},
      {"case(amount when 1 then 'a')", 0, "null"},
      {"case(amount when 5 to 1 then 'a' else 'b')", 0, "'b'"},
      {"case(amount when 1 to 25 then 'a' else 'b')", 0, "'a'"},
      {"case(amount when is > 10 then 1 when is < 0 then 2 else 3)", 2, "2"},
      {"case(amount when is <> 20 then 1 else 3)", 0, "3"},
      {"case(name when 'Alice' then 1 when 'Alice ' then 2 else 3)", 0, "2"},
      {"case(d when date('2001-01-31') then 'yes' else 'no')", 0, "'yes'"},
      {"case(t when time('10:30') then time('01:00') else time('02:00'))", 0, "01:00:00"},
      {"case(t when time('10:30') then time('01:00') else time('02:00'))", 1, "02:00:00"},
  };
  check(cases);
}

// Contexts count rows from 0 and the expression functions from 1, so row 2 answers getrow() with
// 3.
TEST_F(Eval, RowFunctions) {
  const EvalCase cases[] = {
      {"getrow()", 0, "1"}, {"getrow()", 2, "3"}, {"rowcount()", 0, "3"}, {"currentrow()", 0, "null"},
  };
  check(cases);
  // Until a current row is set currentrow() is null; index 1 is then shown as 2.
  control->table->current_row = 1;
  EXPECT_EQ(eval("currentrow()"), "2");
}

TEST_F(Eval, AsRetrievedValue) {
  double changed = 99;
  // The new value is a block of the control's heap, left to the row once the change succeeds.
  void* block = vm_mem_alloc(control->heap, sizeof changed, 0);
  memcpy(block, &changed, sizeof changed);
  ASSERT_EQ(gfRowChangeValue(control, 0, 1, block), 0);
  EXPECT_EQ(eval("amount", 0), "99");
  // The change keeps the retrieved value beside the new one, so both can be read from the same
  // row.
  EXPECT_EQ(eval("amount.original", 0), "20");
  EXPECT_EQ(eval("tax.original", 0), "5");  /* not changed: the current item */
}

TEST_F(Eval, TodayAndNowFrozenWhilePrinting) {
  VmDateTime start{}, later{};
  ASSERT_EQ(vm_datetime_parse(&start, u"2024-03-05 12:30:00", VM_DT_DATETIME), 0);
  ASSERT_EQ(vm_datetime_parse(&later, u"2024-03-06 08:00:00", VM_DT_DATETIME), 0);
  // Sets the clock the evaluators read, so the expected texts do not depend on when the test runs.
  vm_set_now(&start);
  EXPECT_EQ(eval("today()"), "2024-03-05 12:30:00");  /* TODAY keeps its time part */
  EXPECT_EQ(eval("now()"), "12:30:00");
  /* the print job captured the start; the clock moves on */
  VmDateTime captured = start;
  // The control only points to this local, so the pointer is cleared again before the test ends.
  control->print_now = &captured;
  control->state |= GF_ST_PRINTING;
  vm_set_now(&later);
  EXPECT_EQ(eval("today()"), "2024-03-05 12:30:00");
  EXPECT_EQ(eval("now()"), "12:30:00");
  // print_now is still set here, so this shows that the printing state decides which clock is
  // read.
  control->state &= ~GF_ST_PRINTING;
  EXPECT_EQ(eval("today()"), "2024-03-06 08:00:00");
  control->print_now = nullptr;
  // Gives the clock back, or later tests would run with the fixed time.
  vm_set_now(nullptr);
}

TEST_F(Eval, LiteralTextIsSharedAndGivenBack) {
  GFAttrValue* root = gfCompileExpr(control, u"'abc'", GF_ATTR_ANY);
  ASSERT_NE(root, nullptr);
  GFRefString* literal = static_cast<GFExprString*>(root->expression)->text;
  // Taken as the baseline, so the checks do not depend on how many references the node itself
  // holds.
  int32_t refs = literal->refs;
  GFEvalContext ctx = context(0);
  // The second round shows that the first release did not free or change the literal the tree
  // still uses.
  for (int i = 0; i < 2; i++) {
    GFRefString* s = gfEvalString(root->expression, &ctx);
    // The evaluator hands out the literal itself with one more reference, not a copy. The caller
    // has to release it just as it would a newly made text.
    EXPECT_EQ(s, literal);
    EXPECT_EQ(literal->refs, refs + 1);
    gfRefStringRelease(control, s);
    EXPECT_EQ(literal->refs, refs);
  }
  gfExprFree(control, root);
}

TEST_F(Eval, NamedComputeAndNodesWithoutValue) {
  const EvalCase cases[] = {
      {"crosstabsum(1)", 0, "null"}, {"gettext()", 0, "null"},
  };
  check(cases);
  GFEvalContext ctx = context(0);
  // A missing node is answered with each evaluator's own null: the null number, a null pointer,
  // and 0 for a boolean.
  EXPECT_EQ(gfEvalNumber(nullptr, &ctx), GF_NULL_NUMBER);
  EXPECT_EQ(gfEvalString(nullptr, &ctx), nullptr);
  EXPECT_EQ(gfEvalBool(nullptr, &ctx), 0);
}

}  // namespace

namespace {

// The release hook is a plain function, so its count has to live outside the test.
size_t releases = 0;
void count_release(const void*, size_t, void*) { releases++; }

/* Numeric expressions allocate nothing per row: no block is freed while they run, where a
 * text expression gives its work texts back. */
TEST_F(Eval, NumericExpressionsAllocateNothing) {
  GFAttrValue* number = gfCompileExpr(control, u"amount * 1.1 + tax > 100 or round(qty, 1) = 3", GF_ATTR_ANY);
  GFAttrValue* text = gfCompileExpr(control, u"upper(name) like 'A%'", GF_ATTR_ANY);
  ASSERT_TRUE(number && text);
  // The count starts after both compiles, whose own frees would otherwise be included.
  releases = 0;
  vm_mem_set_release_hook(count_release, nullptr);
  // Row 1 is included so that the path for a null amount is covered as well.
  for (int32_t row = 0; row < 3; row++) {
    GFEvalContext ctx = context(row);
    gfEvalBool(number->expression, &ctx);
  }
  // Noted before the text expression runs, as both share the one counter.
  size_t numeric = releases;
  GFEvalContext ctx = context(0);
  EXPECT_EQ(gfEvalBool(text->expression, &ctx), 1);
  // The hook comes off before the roots are freed, since those frees would add to the count.
  vm_mem_set_release_hook(nullptr, nullptr);
  EXPECT_EQ(numeric, 0u);
  // Proves that the hook was working; without it a count of zero for the numeric rows would mean
  // little.
  EXPECT_GT(releases, 0u);
  gfExprFree(control, number);
  gfExprFree(control, text);
}

}  // namespace

namespace {

/* Group results live in each row's extension; a result reference reads its slot there. */
TEST_F(Eval, GroupResultsAndRowLayout) {
  GFTable* table = control->table;
  // slot is the address of the pointer in the row, not of the extension, so the test can put its
  // own extension in its place. A row has one such pointer per table sharing it, and sharer_index
  // picks this table's.
  GFRowExt** slot = &gfRowHeader(table->buffers[GF_PRIMARY].rows[0])->extensions[table->sharer_index];
  ASSERT_NE(*slot, nullptr);
  /* The fixture has no groups, so its rows' extensions hold no group word: the row is given
   * one as a Gridform of one group level makes it. */
  VM_HEAP heap = control->heap;
  // The control has to agree with the extension made below, which has room for one level of
  // results.
  control->group_count = 1;
  auto* ext = (GFRowExt*)vm_mem_alloc(heap, gfRowExtBytes(1), 0);
  // Copies the fields before group_results; that word is filled in further down, before it is
  // read.
  memcpy(ext, *slot, offsetof(GFRowExt, group_results));
  ext->group_levels = 1;
  *slot = ext;
  // The slots follow the record directly, so the block is made larger by three pointers.
  GFAggregateResults* results = (GFAggregateResults*)vm_mem_alloc(heap, sizeof(GFAggregateResults) + 3 * sizeof(void*), 0);
  results->count = 3;
  double* sum = (double*)vm_mem_alloc(heap, sizeof(double), 0);
  *sum = 42;
  GFEvalContext ctx0 = context(0);
  GFRefString* first = gfRefStringFrom(&ctx0, u"first");
  // The slots are untyped pointers: one empty, one to a double and one to a text. The evaluator
  // called decides how a slot is read, so a reference has to be read with the matching one.
  gfAggregateSlots(results)[0] = nullptr;
  gfAggregateSlots(results)[1] = sum;
  gfAggregateSlots(results)[2] = first;
  ext->group_results[0] = results;

  GFExprResultRef ref{};
  ref.kind = GF_EK_AGGR_RESULT;
  EXPECT_EQ(value(&ref, 0), "no class");  /* a bare reference has no class: read it typed */
  GFEvalContext ctx = context(0);
  ref.slot = 1;
  EXPECT_EQ(gfEvalNumber(&ref, &ctx), 42.0);
  ref.slot = 0;
  EXPECT_EQ(gfEvalNumber(&ref, &ctx), GF_NULL_NUMBER);  /* empty slot */
  ref.slot = 3;
  EXPECT_EQ(gfEvalNumber(&ref, &ctx), GF_NULL_NUMBER);  /* beyond the count */
  ref.slot = 2;
  GFRefString* s = gfEvalString(&ref, &ctx);
  EXPECT_EQ(s, first);
  // One reference is held by the slot and one by the result just returned.
  EXPECT_EQ(first->refs, 2);
  gfRefStringRelease(control, s);
  ref.range = -1;  /* report results are not kept yet */
  EXPECT_EQ(gfEvalString(&ref, &ctx), nullptr);
  GFEvalContext other = context(2);  /* row 2 has no results */
  // The range goes back to group 0 and the slot to the number; otherwise the null could come from
  // either of them and not from the row.
  ref.range = 0, ref.slot = 1;
  EXPECT_EQ(gfEvalNumber(&ref, &other), GF_NULL_NUMBER);

  /* row layout: selection and explicit height */
  ext->flags |= GF_ROWEXT_SELECTED;
  EXPECT_EQ(eval("isselected()", 0), "true");
  // The argument is a row number counted from 1, so row 2 asks here about row 0. Without an
  // argument, as in the next check, the row asks about itself.
  EXPECT_EQ(eval("isselected(1)", 2), "true");
  EXPECT_EQ(eval("isselected()", 2), "false");
  // Without the flag for an explicit height a row is as high as the detail band.
  control->detail_band->height = 30;
  EXPECT_EQ(eval("rowheight()", 0), "30");
  ext->flags |= GF_ROWEXT_HEIGHT_SET;
  // The value alone has no effect; the flag set above is what makes it count.
  ext->explicit_height = 55;
  EXPECT_EQ(eval("rowheight()", 0), "55");
  // There are only three rows, so row 7 has no height to give.
  EXPECT_EQ(eval("rowheight()", 7), "null");

  // The results are taken off the row and the group count set back before the blocks are freed, so
  // nothing later finds them through the control.
  ext->group_results[0] = nullptr;
  control->group_count = 0;
  // Drops the last reference, the one the slot stood for.
  gfRefStringRelease(control, first);
  vm_mem_free(heap, sum);
  vm_mem_free(heap, results);
}

}  // namespace

namespace {

/* Named computed fields evaluate their own root; one that reaches itself gives null. */
TEST_F(Eval, NamedComputedFields) {
  GFExprSymbols* symbols = gfColumnSymbolTable(control);
  ASSERT_NE(symbols, nullptr);
  GFAttrValue* doubled = gfCompileExpr(control, u"amount * 2", GF_ATTR_NUMBER);
  GFAttrValue* greeting = gfCompileExpr(control, u"'hi ' + name", GF_ATTR_STRING);
  ASSERT_TRUE(doubled && greeting);
  // The table refers to the root but does not own it; the test frees the roots itself at the end.
  ASSERT_EQ(gfSymbolsAddCompute(symbols, u"doubled", doubled, 0), 0);
  ASSERT_EQ(gfSymbolsAddCompute(symbols, u"greeting", greeting, 0), 0);
  ASSERT_EQ(gfSymbolsAddCompute(symbols, u"loop", nullptr, 2), 0);
  EXPECT_EQ(eval("doubled + 1", 0), "41");
  EXPECT_EQ(eval("doubled + 1", 1), "1");  /* a null expression answers the root's constant 0 */
  EXPECT_EQ(eval("greeting + '!'", 2), "'hi bob!'");
  EXPECT_EQ(eval("loop + 1", 0), "null");  /* declared without a root */
  // This compiles only because loop has been declared already. That is why it is first added
  // without a root and given one afterwards.
  GFAttrValue* loop = gfCompileExpr(control, u"loop + 1", GF_ATTR_NUMBER);
  ASSERT_NE(loop, nullptr);
  GFSymbolCompute* entry = (GFSymbolCompute*)vm_hash_find(symbols->computes, u"loop");
  ASSERT_NE(entry, nullptr);
  entry->root = loop;  /* loop = loop + 1 */
  GFEvalContext ctx = context(0);
  /* the 64th nested read gives null, its root answers 0, and each level above adds 1 */
  EXPECT_EQ(gfEvalNumber(loop->expression, &ctx), 64.0);
  EXPECT_EQ(eval("doubled", 0), "40");  /* the depth is given back */
  // Breaks the cycle before the roots are freed.
  entry->root = nullptr;
  /* declared again, in another case: its one entry takes the later root */
  ASSERT_EQ(gfSymbolsAddCompute(symbols, u"DOUBLED", greeting, 0), 0);
  // doubled, greeting and loop; declaring the first again in capitals added no fourth entry.
  EXPECT_EQ(vm_hash_count(symbols->computes), 3);
  EXPECT_EQ(eval("doubled + '!'", 2), "'hi bob!'");
  // greeting now stands behind two names, but it is still one root and is freed once.
  for (GFAttrValue* r : {doubled, greeting, loop}) gfExprFree(control, r);
}

}  // namespace
