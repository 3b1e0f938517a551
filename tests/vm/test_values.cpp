/* test_values.cpp - the virtual machine's value services: date and time parsing and
 * arithmetic, the settable clock, the 16-byte decimal, match patterns and profile strings
 * confined to their directory. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "qxvm25.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

/* "yyyy-mm-dd hh:mm:ss.ffffff" with "-" for a missing part. */
std::string show(const VmDateTime& v) {
  char date[32] = "-", time[32] = "-";
  // A VmDateTime counts years from 1900 and months from 0, so both are shifted back to calendar
  // numbers. Date and time are tested apart because either can be missing.
  if (v.year != VM_NO_DATE) std::snprintf(date, sizeof date, "%04d-%02d-%02d", v.year + 1900, v.month + 1, v.day);
  if (v.hour != VM_NO_TIME)
    std::snprintf(time, sizeof time, "%02d:%02d:%02d.%06d", v.hour, v.minute, v.second, v.microseconds);
  return std::string(date) + " " + time;
}

// For inputs the test knows to be good: a refusal is recorded with its text, and the caller still
// gets a value to go on with.
VmDateTime parsed(const char* text, int kind) {
  VmDateTime v{};
  EXPECT_EQ(vm_datetime_parse(&v, widen(text).c_str(), kind), 0) << text;
  return v;
}

/* ---- Dates and times ------------------------------------------------------------ */

TEST(VmDatetime, ParseTable) {
  // Beside the calendar rules the rows fix the limits of the forms. An hour may have one digit but
  // minutes need two, so 9:05:07 passes and 12:5 does not. A fraction is filled up on the right,
  // so .5 is 500000 microseconds, and seven digits are refused. 12 AM is hour 0, 12 pm stays 12,
  // and 13 takes no PM.
  struct Case {
    const char* text;
    int kind;
    const char* want;   /* NULL: rejected */
  } cases[] = {
      {"2024-03-05", VM_DT_DATE, "2024-03-05 -"},
      {" 2024/3/5 ", VM_DT_DATE, "2024-03-05 -"},
      {"2024-02-29", VM_DT_DATE, "2024-02-29 -"},
      {"2023-02-29", VM_DT_DATE, nullptr},          /* not a leap year */
      {"1900-02-29", VM_DT_DATE, nullptr},          /* century rule */
      {"2000-02-29", VM_DT_DATE, "2000-02-29 -"},   /* 400-year rule */
      {"2024-13-01", VM_DT_DATE, nullptr},
      {"0000-01-01", VM_DT_DATE, nullptr},
      {"32000-12-31", VM_DT_DATE, "32000-12-31 -"},
      {"32001-01-01", VM_DT_DATE, nullptr},
      {"2024-03-05 10:00", VM_DT_DATE, nullptr},    /* a date has no time */
      {"2024-03-05x", VM_DT_DATE, nullptr},
      {"", VM_DT_DATE, nullptr},
      {"12:30", VM_DT_TIME, "- 12:30:00.000000"},
      {"9:05:07", VM_DT_TIME, "- 09:05:07.000000"},
      {"23:59:59.5", VM_DT_TIME, "- 23:59:59.500000"},
      {"12:30:00:000120", VM_DT_TIME, "- 12:30:00.000120"},   /* the data writer's form */
      {"12:00 AM", VM_DT_TIME, "- 00:00:00.000000"},
      {"12:15 pm", VM_DT_TIME, "- 12:15:00.000000"},
      {"1:15 PM", VM_DT_TIME, "- 13:15:00.000000"},
      {"13:15 PM", VM_DT_TIME, nullptr},
      {"24:00", VM_DT_TIME, nullptr},
      {"12:60", VM_DT_TIME, nullptr},
      {"12:5", VM_DT_TIME, nullptr},
      {"12:30:00.1234567", VM_DT_TIME, nullptr},
      {"2024-03-05 12:30:00:000120", VM_DT_DATETIME, "2024-03-05 12:30:00.000120"},
      {"2024-03-05T08:01", VM_DT_DATETIME, "2024-03-05 08:01:00.000000"},
      {"2024-03-05", VM_DT_DATETIME, "2024-03-05 00:00:00.000000"},   /* midnight */
      {"12:30", VM_DT_DATETIME, nullptr},
      {"2024-03-05 25:00", VM_DT_DATETIME, nullptr},
  };
  for (const Case& c : cases) {
    VmDateTime v{};
    // The marker shows whether a refused text has touched the value.
    v.reserved = 77;
    int r = vm_datetime_parse(&v, widen(c.text).c_str(), c.kind);
    if (!c.want) {
      EXPECT_NE(r, 0) << c.text;
      EXPECT_EQ(v.reserved, 77) << c.text << ": a rejected text leaves the value alone";
    } else {
      ASSERT_EQ(r, 0) << c.text;
      EXPECT_EQ(show(v), c.want) << c.text;
    }
  }
  VmDateTime v;
  // A kind that is none of the known ones and a null text are both refused.
  EXPECT_NE(vm_datetime_parse(&v, u"2024-03-05", 4), 0);
  EXPECT_NE(vm_datetime_parse(&v, nullptr, VM_DT_DATE), 0);
}

TEST(VmDatetime, MakeAndAddDays) {
  VmDateTime v;
  ASSERT_EQ(vm_date_make(&v, 2001, 2, 28), 0);
  EXPECT_EQ(show(v), "2001-02-28 -");
  // Unlike the parser, which leaves its target alone, a failed make overwrites it: the date of the
  // call before is gone and both parts are missing.
  EXPECT_NE(vm_date_make(&v, 2001, 2, 30), 0);
  EXPECT_EQ(show(v), "- -") << "a day the month lacks gives the null value";
  EXPECT_NE(vm_date_make(&v, 0, 1, 1), 0);
  EXPECT_NE(vm_date_make(&v, 2001, 13, 1), 0);

  // The year 2000 is a leap year, so 366 days lead from 1999-12-31 to the last day of 2000. From
  // 2024-02-28 one day leads to the 29th and two to 1 March. A step of 0 days shows that the first
  // date allowed is itself valid.
  struct Case {
    const char* from;
    int days;
    const char* want;
  } cases[] = {
      {"2024-02-28 10:20", 1, "2024-02-29 10:20:00.000000"},   /* time part kept */
      {"2024-02-28 10:20", 2, "2024-03-01 10:20:00.000000"},
      {"2024-01-01", -1, "2023-12-31 00:00:00.000000"},
      {"1999-12-31", 366, "2000-12-31 00:00:00.000000"},
      {"0001-01-01", 0, "0001-01-01 00:00:00.000000"},
  };
  for (const Case& c : cases) {
    VmDateTime d = parsed(c.from, VM_DT_DATETIME);
    // Source and target are the same object here, so the function must have read all it needs
    // before it writes its result.
    ASSERT_EQ(vm_date_add_days(&d, &d, c.days), 0) << c.from;
    EXPECT_EQ(show(d), c.want) << c.from << " + " << c.days;
  }
  VmDateTime first = parsed("0001-01-01", VM_DT_DATE), out;
  EXPECT_NE(vm_date_add_days(&out, &first, -1), 0) << "before year 1";
  EXPECT_EQ(show(out), "- -");
  VmDateTime time = parsed("10:00", VM_DT_TIME);
  EXPECT_NE(vm_date_add_days(&out, &time, 1), 0) << "a time has no date to move";
}

TEST(VmDatetime, WeekdaysAndDistances) {
  struct Case {
    // Weekdays count from Sunday as 0, so Thursday 1970-01-01 is 4. The Gregorian calendar is
    // carried back to year 1, whose first day is a Monday.
    const char* date;
    int weekday;
  } days[] = {{"1970-01-01", 4}, {"2024-03-03", 0}, {"2024-03-09", 6}, {"1900-01-01", 1},
              {"0001-01-01", 1}, {"2000-02-29", 2}};
  for (const Case& c : days) {
    VmDateTime d = parsed(c.date, VM_DT_DATE);
    EXPECT_EQ(vm_day_of_week(&d), c.weekday) << c.date;
  }
  VmDateTime time = parsed("10:00", VM_DT_TIME);
  // Without a date there is no weekday; -1 lies outside 0 to 6, and the name lookup below answers
  // it with null.
  EXPECT_EQ(vm_day_of_week(&time), -1);
  EXPECT_EQ(narrow(vm_day_name(0)), "Sunday");
  EXPECT_EQ(narrow(vm_day_name(6)), "Saturday");
  EXPECT_EQ(vm_day_name(7), nullptr);
  EXPECT_EQ(vm_day_name(-1), nullptr);

  VmDateTime a = parsed("2023-12-31 23:59:59", VM_DT_DATETIME), b = parsed("2024-03-01 00:00:01", VM_DT_DATETIME);
  // The days are counted by date alone: 31 to the end of January, 29 for February 2024 and 1 for
  // March make 61, although little more than 60 times 24 hours lie between the two moments.
  EXPECT_EQ(vm_date_days_between(&a, &b), 61);
  EXPECT_EQ(vm_date_days_between(&b, &a), -61);
  // The first time is 86399 seconds after midnight and the second is 1, so the result is negative
  // even though the second value is the later day.
  EXPECT_EQ(vm_datetime_seconds_between(&a, &b), 1 - 86399) << "time of day only";
  VmDateTime t1 = parsed("08:00:00", VM_DT_TIME), t2 = parsed("09:30:15", VM_DT_TIME);
  // From 08:00:00 to 09:30:15 is 5400 + 15 seconds.
  EXPECT_EQ(vm_datetime_seconds_between(&t1, &t2), 5415);
  VmDateTime d = parsed("2024-03-01", VM_DT_DATE);
  EXPECT_EQ(vm_datetime_seconds_between(&d, &t1), 8 * 3600) << "no time counts as midnight";
  EXPECT_EQ(vm_date_days_between(&d, &t1), 0) << "no date";
}

TEST(VmDatetime, SettableClock) {
  VmDateTime fixed = parsed("2024-03-05 12:30:00.25", VM_DT_DATETIME), now;
  vm_set_now(&fixed);
  vm_get_now(&now);
  EXPECT_EQ(show(now), "2024-03-05 12:30:00.250000");
  // The fixed time is set through a call without any handle, so it would last beyond this test;
  // null gives the clock back to the system.
  vm_set_now(nullptr);
  vm_get_now(&now);
  EXPECT_NE(now.year, VM_NO_DATE);
  EXPECT_LT(now.hour, 24);
  EXPECT_GT(now.year + 1900, 2020) << "the system clock again";
}

/* ---- Decimals ----------------------------------------------------------------------- */

std::string dec_text(const VmDecimal& d) {
  // The longest text has 29 digits, a minus sign and a point, with at most a zero before the
  // point, so 64 units hold it with its closing zero.
  WCHAR buf[64];
  EXPECT_GE(vm_decimal_to_string(buf, 64, &d), 0);
  return narrow(buf);
}

VmDecimal dec(const char* text) {
  VmDecimal d{};
  EXPECT_EQ(vm_decimal_parse(&d, widen(text).c_str()), 0) << text;
  return d;
}

TEST(VmDecimal, ParseAndText) {
  // A decimal is a magnitude of up to 96 bits and a count of places up to 28. The value ending in
  // 33.46 would need 30 digits, more than 96 bits hold, so it gives up one place and rounds to
  // 33.5, whose digits are just 2^96 - 1. A whole number past that limit has no place to give up
  // and is refused. An exponent only moves the point: 1234e-2 is 12.34.
  struct Case {
    const char* text;
    const char* want;   /* NULL: rejected */
  } cases[] = {
      {"0", "0"},
      {"-0.00", "0.00"},                                           /* no minus for zero */
      {" +12.50 ", "12.50"},                                       /* places kept */
      {"-123.4500", "-123.4500"},
      {".5", "0.5"},
      {"5.", "5"},
      {"1.5e3", "1500"},
      {"1234e-2", "12.34"},
      {"79228162514264337593543950335", "79228162514264337593543950335"},   /* 2^96 - 1 */
      {"79228162514264337593543950336", nullptr},
      {"0.00000000000000000000000000015", "0.0000000000000000000000000002"},  /* 28 places, rounded */
      {"0.00000000000000000000000000014999", "0.0000000000000000000000000001"},
      {"7922816251426433759354395033.46", "7922816251426433759354395033.5"},  /* places give way to digits */
      {"1.00000000000000000000000000000000000000000000001", "1.0000000000000000000000000000"},
      {"1e-100", "0.0000000000000000000000000000"},
      {"", nullptr},
      {"-", nullptr},
      {"1.2.3", nullptr},
      {"12a", nullptr},
      {"1e", nullptr},
      {"1 2", nullptr},
  };
  for (const Case& c : cases) {
    VmDecimal d{};
    int r = vm_decimal_parse(&d, widen(c.text).c_str());
    if (!c.want) {
      EXPECT_NE(r, 0) << c.text;
    } else {
      ASSERT_EQ(r, 0) << c.text;
      EXPECT_EQ(dec_text(d), c.want) << c.text;
    }
  }
  VmDecimal d = dec("-12.345");
  WCHAR small[7];
  // The text has seven characters and needs an eighth unit for its zero. A buffer too small gives
  // -1 and an empty text, not a cut number that could be taken for another value; with 8 units the
  // result is 7, the length without the zero.
  EXPECT_EQ(vm_decimal_to_string(small, 7, &d), -1) << "7 units cannot hold -12.345 and its zero";
  EXPECT_EQ(small[0], 0);
  WCHAR fits[8];
  EXPECT_EQ(vm_decimal_to_string(fits, 8, &d), 7);
}

/* A record can say a scale up to 255 though no reader takes one past 28: every operation
 * reads it as its magnitude rounded to 28 places and stays inside its buffers. */
TEST(VmDecimal, ScalesPast28ReadAsTheValueAt28Places) {
  struct Case {
    uint8_t scale;
    uint64_t magnitude;
    bool negative;
    const char* text;
  } cases[] = {
      {255, 12345, true, "0.0000000000000000000000000000"},
      {29, 15, false, "0.0000000000000000000000000002"},      /* 1.5 in the 28th place rounds up */
      {30, 999, true, "-0.0000000000000000000000000010"},
  };
  for (const Case& c : cases) {
    // The record is filled directly because the parser gives no scale past 28.
    VmDecimal d{0, c.scale, (uint8_t)(c.negative ? VM_DECIMAL_NEGATIVE : 0), 0, c.magnitude};
    SCOPED_TRACE((int)c.scale);
    EXPECT_EQ(dec_text(d), c.text);
    // The same value read from its text has an ordinary scale; comparing against it checks that
    // the operations agree with the text and with each other.
    VmDecimal at28 = dec(c.text), rounded;
    EXPECT_EQ(vm_decimal_compare(&d, &at28), 0);
    EXPECT_EQ(vm_decimal_to_double(&d), vm_decimal_to_double(&at28));
    EXPECT_EQ(vm_decimal_to_long(&d), 0);
    EXPECT_EQ(vm_decimal_to_ulong(&d), 0u);
    vm_decimal_round(&rounded, &d, 2);
    EXPECT_EQ(dec_text(rounded), "0.00");
  }
}

// Gives -1, 0 or 1 as a is less than, equal to or greater than b.
int cmp(const char* a, const char* b) {
  VmDecimal x = dec(a), y = dec(b);
  return vm_decimal_compare(&x, &y);
}

TEST(VmDecimal, CompareAndRound) {
  // Equal values with different counts of places are equal, so a comparison of the stored digits
  // alone would be wrong: 150 and 15 stand for the same number here.
  EXPECT_EQ(cmp("1.50", "1.5"), 0);
  EXPECT_EQ(cmp("-0", "0.000"), 0);
  EXPECT_EQ(cmp("1.05", "1.5"), -1);
  EXPECT_EQ(cmp("-2", "-10"), 1);
  EXPECT_EQ(cmp("-0.1", "0.01"), -1);
  // Both numbers have the same 96-bit magnitude, at 0 and at 28 places. Bringing them to one scale
  // multiplies the first by 10^28, far past 96 bits, so the comparison needs more room than a
  // decimal has.
  EXPECT_EQ(cmp("79228162514264337593543950335", "7.9228162514264337593543950335"),
            1);

  // Rounding never adds places, so 1.2 to 4 places stays 1.2, but a carry may add a digit in
  // front: 9.999 becomes 10.00. A request for 25 places is held to 18, and a negative one counts
  // as 0, so 5.5 becomes 6.
  struct Case {
    const char* value;
    int places;
    const char* want;
  } cases[] = {
      {"1.235", 2, "1.24"},   {"1.245", 2, "1.25"},   {"-1.235", 2, "-1.24"}, /* half away from zero */
      {"2.5", 0, "3"},        {"-2.5", 0, "-3"},      {"0.4", 0, "0"},
      {"9.999", 2, "10.00"},  {"1.2", 4, "1.2"},      /* fewer places: unchanged */
      {"-0.004", 2, "0.00"},                          /* rounds to zero: no minus */
      {"0.1234567890123456789012345678", 25, "0.123456789012345679"},   /* at most 18 places */
      {"5.5", -3, "6"},
  };
  for (const Case& c : cases) {
    VmDecimal d = dec(c.value), r;
    vm_decimal_round(&r, &d, c.places);
    EXPECT_EQ(dec_text(r), c.want) << c.value << " to " << c.places;
  }
}

TEST(VmDecimal, Conversions) {
  // dd gives the temporaries further down a place to live: the address of a function's result
  // cannot be taken, but that of the variable it was assigned to can.
  VmDecimal d, dd;
  ASSERT_EQ(vm_decimal_from_double(&d, 1.1), 0);
  EXPECT_EQ(dec_text(d), "1.1") << "15 significant digits, no binary noise";
  ASSERT_EQ(vm_decimal_from_double(&d, -1234567.125), 0);
  EXPECT_EQ(dec_text(d), "-1234567.125");
  ASSERT_EQ(vm_decimal_from_double(&d, 1e20), 0);
  EXPECT_EQ(dec_text(d), "100000000000000000000");
  EXPECT_NE(vm_decimal_from_double(&d, 1e30), 0) << "beyond 96 bits";
  // The largest double serves as the null number and must not become a decimal; it is also far
  // beyond the range.
  EXPECT_NE(vm_decimal_from_double(&d, 1.7976931348623157e308), 0) << "the null number";
  EXPECT_NE(vm_decimal_from_double(&d, std::nan("")), 0);
  /* Below half the 28th place a value is 0, however small, never a failure; just above it
   * rounds up to the least place. */
  const struct {
    double value;
    const char* text;
  } tiny[] = {{1e-101, "0"}, {-1e-101, "0"}, {5e-324, "0"}, {-2.2250738585072014e-308, "0"},
              {1e-300, "0"}, {9e-31, "0"}, {-4e-29, "0"}, {-6e-29, "-0.0000000000000000000000000001"}};
  // In units of the 28th place -4e-29 is 0.4 and drops to 0, without a minus, while -6e-29 is 0.6
  // and rounds to the least decimal. The zeros read "0" and carry no row of places.
  for (const auto& t : tiny) {
    ASSERT_EQ(vm_decimal_from_double(&d, t.value), 0) << t.value;
    EXPECT_EQ(dec_text(d), t.text) << t.value;
  }
  // Widened to a double, 0.1f is about 0.100000001490116, and fifteen digits would show that tail.
  // A real therefore has to be converted with fewer digits than a double.
  ASSERT_EQ(vm_decimal_from_real(&d, 0.1f), 0);
  EXPECT_EQ(dec_text(d), "0.1");
  /* a real read as a decimal equals its "%.15g" text read as one */
  for (double x : {0.1 + 0.2, 123456.789, 1e-7, 1e-9, -0.5, 99999.99, 2.0 / 3.0, 1e15 + 0.5,
                   123456789012345.6, 1e14 + 0.25, 0.0, -0.0, 4503599627370497.0, -7.125e-3}) {
    char text[40];
    // Fifteen digits hide the binary remainder: 0.1 + 0.2 prints as 0.3. Large values print with
    // an exponent, such as 1e+15, so this also checks that the parser reads such texts.
    std::snprintf(text, sizeof text, "%.15g", x);
    ASSERT_EQ(vm_decimal_from_double(&d, x), 0);
    EXPECT_EQ(dec_text(d), dec_text(dec(text))) << text;
  }

  // The magnitude 2147483648 does not fit a positive int32_t, so the conversion cannot simply
  // negate the value in 32 bits, in either direction.
  vm_decimal_from_long(&d, INT32_MIN);
  EXPECT_EQ(dec_text(d), "-2147483648");
  EXPECT_EQ(vm_decimal_to_long(&d), INT32_MIN);
  vm_decimal_from_ulong(&d, UINT32_MAX);
  EXPECT_EQ(vm_decimal_to_ulong(&d), UINT32_MAX);

  EXPECT_EQ(vm_decimal_to_double(&(dd = dec("-12.75"))), -12.75);
  EXPECT_EQ(vm_decimal_to_real(&(dd = dec("0.1"))), 0.1f);
  EXPECT_EQ(vm_decimal_to_long(&(dd = dec("-7.9"))), -7) << "fraction dropped";
  // Values out of range stop at the nearest limit and do not wrap round: 1e15 gives the largest
  // number of each type, and -3 gives 0 as an unsigned one.
  EXPECT_EQ(vm_decimal_to_long(&(dd = dec("1e15"))), INT32_MAX) << "saturated";
  EXPECT_EQ(vm_decimal_to_ulong(&(dd = dec("-3"))), 0u);
  EXPECT_EQ(vm_decimal_to_ulong(&(dd = dec("1e15"))), UINT32_MAX);
  vm_decimal_zero(&d);
  EXPECT_EQ(dec_text(d), "0");
}

/* ---- Match patterns ------------------------------------------------------------------ */

/* 1 match, 0 no match, -2 pattern invalid. */
int match(const char* text, const char* pattern) {
  WCHAR code[256];
  // A pattern that does not compile gets a result of its own, so that the table can tell it from a
  // valid pattern that finds nothing.
  if (vm_pattern_compile(code, widen(pattern).c_str(), 256) != VM_FORMAT_OK) return -2;
  return vm_pattern_match(widen(text).c_str(), code);
}

TEST(VmPattern, MatchTable) {
  // A pattern may match anywhere in the text unless ^ or $ ties it to an end, so an empty one
  // matches everything. Both signs are special only at their end of the pattern and plain
  // characters inside it. In a class a closing bracket that comes first and a dash that comes last
  // are plain members, so [] has no end and is refused. So are a repetition with nothing before it
  // and one upon another.
  struct Case {
    const char* text;
    const char* pattern;
    int want;
  } cases[] = {
      {"hello", "ell", 1},          {"hello", "^ell", 0},         {"hello", "^he", 1},
      {"hello", "lo$", 1},          {"hello", "l$", 0},           {"hello", "^hello$", 1},
      {"", "", 1},                  {"abc", "", 1},               {"", "^$", 1},
      {"x", "^$", 0},               {"abc", "a.c", 1},            {"ac", "a.c", 0},
      {"abbbc", "ab*c", 1},         {"ac", "ab*c", 1},            {"ac", "ab+c", 0},
      {"abc", "ab+c", 1},           {"ac", "ab?c", 1},            {"abbc", "^ab?c$", 0},
      {"aaa", "^a*a$", 1},          /* the star leaves one for the last atom */
      {"A123", "^[A-Z][0-9]+$", 1}, {"a123", "^[A-Z][0-9]+$", 0}, {"x-y", "[a-]", 1},
      {"b", "[^abc]", 0},           {"d", "[^abc]", 1},           {"]", "[]]", 1},
      {"a.b", "a\\.b", 1},          {"axb", "a\\.b", 0},          {"1+1", "1\\+1", 1},
      {"price $5", "\\$5", 1},      {"a$b", "a$b", 1},            /* '$' inside is a character */
      {"a^b", "a^b", 1},            {"ab", "[ab]*$", 1},          {"hello world", "o w", 1},
      {"x", "*x", -2},              {"x", "a**", -2},             {"x", "[ab", -2},
      {"x", "a\\", -2},             {"x", "[z-a]", -2},           {"x", "[]", -2},
  };
  for (const Case& c : cases) EXPECT_EQ(match(c.text, c.pattern), c.want) << "'" << c.text << "' ~ '" << c.pattern << "'";
}

/* Stars that could share the text in more ways than there are atoms in the universe: a
 * matcher that tried them one by one would never end; the states go over the text once. */
TEST(VmPattern, ManyStarsOverALongTextEnd) {
  std::string stars;
  for (int i = 0; i < 20; i++) stars += "a*";
  std::string text(40, 'a');
  // The text has no b, so each way to share it among the stars fails, and a matcher can answer 0
  // only after ruling them all out.
  EXPECT_EQ(match(text.c_str(), (stars + "b").c_str()), 0);
  EXPECT_EQ(match((text + "b").c_str(), ("^" + stars + "b$").c_str()), 1);
  // Here the stars could take the whole text, but the last atom needs one a, which they have to
  // leave.
  EXPECT_EQ(match(text.c_str(), ("^" + stars + "a$").c_str()), 1);
}

TEST(VmPattern, CompileGrowsLikeTheCaller) {
  std::u16string pattern = u"^[0-9][0-9]-[a-z_]+$";
  // The first try offers only as many units as the pattern has characters, 20 here, which is too
  // few; each further round adds 30.
  int size = (int)pattern.size(), rounds = 0, r;
  std::u16string buf;
  do {
    buf.assign(size, u'\0');
    r = vm_pattern_compile(buf.data(), pattern.c_str(), size);
    size += 30;
    rounds++;
  } while (r == VM_FORMAT_SMALL && rounds < 10);
  ASSERT_EQ(r, VM_FORMAT_OK);
  EXPECT_GT(rounds, 1) << "classes take more room than their text";
  EXPECT_EQ(vm_pattern_match(u"42-item_no", buf.data()), 1);
  EXPECT_EQ(vm_pattern_match(u"4-item", buf.data()), 0);
  WCHAR two[2];
  EXPECT_EQ(vm_pattern_compile(two, u"", 2), VM_FORMAT_OK) << "an empty pattern fits the caller's 2 units";
  // A null code matches nothing, not even the empty text that an empty pattern would match.
  EXPECT_EQ(vm_pattern_match(u"", nullptr), 0);
}

/* ---- Profile strings ------------------------------------------------------------------- */

class VmProfile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir);
    // From here on file names are looked up in this directory. The call gives 1 when it accepts
    // the directory, and without that no test of this class would mean anything.
    ASSERT_EQ(vm_profile_set_directory(dir.c_str()), 1);
    write(dir + "/app.ini",
          "; settings\r\n[Main]\r\nName = Gridform \r\nCount=42\r\nQuoted=\" padded \"\r\nBad=x1\r\n\r\n[Other]\r\nName=other\r\n");
  }
  // The directory is set for the whole program and not for an object. It is cleared before the
  // scratch directory is removed, so no later test finds a path that is gone.
  void TearDown() override { vm_profile_set_directory(nullptr); }
  static void write(const std::string& path, const char* text) {
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before anything reads it.
    std::ofstream(path, std::ios::binary) << text;
  }
  // Reads the bytes straight from the disk, past the profile functions, so that the tests can see
  // what is really in a file.
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The buffer has 64 units, so size must not be larger. The default is a text that no test file
  // holds, which makes a refused or missing entry plain to see.
  std::string get(const char16_t* section, const char16_t* key, const char16_t* file, int size = 64) {
    WCHAR buf[64];
    vm_profile_get_string(section, key, u"(default)", buf, size, file);
    return narrow(buf);
  }
  ScratchDirectory scratch;
  // Members are initialised in the order of their declaration, so scratch has to stand before root
  // and root before dir. The profile directory lies one level below root, which leaves room
  // outside it, but still in the scratch area, for files that must not be reached.
  const std::string root = scratch.path.string(), dir = root + "/app";
};

TEST_F(VmProfile, ReadsSectionsAndKeysIgnoringCase) {
  // The file has blanks on both sides of this value and its equals sign, and they are trimmed.
  // Quotes keep them: the value in quotes below loses the quotes but not its inner blanks.
  EXPECT_EQ(get(u"main", u"NAME", u"app.ini"), "Gridform");
  EXPECT_EQ(get(u"Other", u"name", u"app.ini"), "other");
  EXPECT_EQ(get(u"Main", u"Quoted", u"app.ini"), " padded ");
  EXPECT_EQ(get(u"Main", u"Missing", u"app.ini"), "(default)");
  EXPECT_EQ(get(u"None", u"Name", u"app.ini"), "(default)");
  EXPECT_EQ(get(u"Main", u"Name", u"absent.ini"), "(default)");
  // The 5 units include the closing zero, so four characters remain.
  EXPECT_EQ(get(u"Main", u"Name", u"app.ini", 5), "Grid") << "cut to the buffer";
  EXPECT_EQ(vm_profile_get_int(u"Main", u"Count", -1, u"app.ini"), 42);
  // The text x1 does not begin with a number and gives the default, just as a missing key would,
  // and not 0.
  EXPECT_EQ(vm_profile_get_int(u"Main", u"Bad", -1, u"app.ini"), -1);
  EXPECT_EQ(vm_profile_get_int(u"Main", u"Name", 7, u"app.ini"), 7);
}

TEST_F(VmProfile, WritesKeepTheRestOfTheFile) {
  ASSERT_EQ(vm_profile_write_string(u"Main", u"Count", u"43", u"app.ini"), 1);
  ASSERT_EQ(vm_profile_write_string(u"Main", u"New", u"yes", u"app.ini"), 1);
  ASSERT_EQ(vm_profile_write_string(u"Fresh", u"Key", u"v", u"app.ini"), 1);
  // A null value removes the key, and a null key in the next call removes the whole section.
  ASSERT_EQ(vm_profile_write_string(u"Main", u"Bad", nullptr, u"app.ini"), 1);
  ASSERT_EQ(vm_profile_write_string(u"Other", nullptr, nullptr, u"app.ini"), 1);
  EXPECT_EQ(vm_profile_get_int(u"Main", u"Count", 0, u"app.ini"), 43);
  EXPECT_EQ(get(u"Main", u"New", u"app.ini"), "yes");
  EXPECT_EQ(get(u"Fresh", u"Key", u"app.ini"), "v");
  EXPECT_EQ(get(u"Main", u"Bad", u"app.ini"), "(default)");
  EXPECT_EQ(get(u"Other", u"Name", u"app.ini"), "(default)");
  std::string text = read(dir + "/app.ini");
  EXPECT_NE(text.find("; settings"), std::string::npos) << text;
  // Main is not the last section when the file is read back, since Fresh was added after it. A key
  // merely put at the end of the file would by now belong to another section.
  EXPECT_LT(text.find("New=yes"), text.find("[Fresh]")) << "a new key joins its own section\n" << text;
  EXPECT_EQ(vm_profile_write_string(nullptr, nullptr, nullptr, nullptr), 1) << "flush";
  // A line break would let one key write a second line into the file, which would be read back as
  // an entry of its own.
  EXPECT_EQ(vm_profile_write_string(u"Main", u"a\nb", u"x", u"app.ini"), 0) << "no line break in a key";
  ASSERT_EQ(vm_profile_write_string(u"S", u"K", u"1", u"sub.ini"), 1) << "a new file";
  EXPECT_EQ(vm_profile_get_int(u"S", u"K", 0, u"sub.ini"), 1);
}

TEST_F(VmProfile, NamesCannotLeaveTheDirectory) {
  write(root + "/secret.ini", "[Main]\nName=secret\n");
  // Two ways out that a look at the name alone cannot find: link.ini is a link to the file
  // outside, and up is a link to the directory above, so up/secret.ini has no dots in it.
  std::filesystem::create_symlink(root + "/secret.ini", dir + "/link.ini");
  std::filesystem::create_symlink(root, dir + "/up");
  std::filesystem::create_directory(dir + "/sub");
  write(dir + "/sub/in.ini", "[Main]\nName=inside\n");
  // The names climb at once or after a step down, with either kind of slash, go through the links,
  // or are absolute, with a root or a drive letter. Empty and null names are refused in the same
  // way.
  const char16_t* refused[] = {u"../secret.ini", u"..\\secret.ini", u"sub/../../secret.ini", u"link.ini",
                               u"up/secret.ini", u"/etc/passwd",     u"C:\\secret.ini",        u"",
                               nullptr};
  for (const char16_t* name : refused) {
    // Had the name been followed to the file outside, the answer would be "secret"; the default
    // shows that it was not read. The write must report 0 as well.
    EXPECT_EQ(get(u"Main", u"Name", name), "(default)") << narrow(name);
    EXPECT_EQ(vm_profile_write_string(u"Main", u"Name", u"x", name), 0) << narrow(name);
  }
  // The contents are read directly, since a result of 0 does not prove by itself that nothing was
  // written.
  EXPECT_EQ(read(root + "/secret.ini"), "[Main]\nName=secret\n") << "untouched";
  EXPECT_EQ(get(u"Main", u"Name", u"sub/in.ini"), "inside");
  EXPECT_EQ(get(u"Main", u"Name", u"sub\\in.ini"), "inside");
  std::string absolute = dir + "/sub/in.ini";
  EXPECT_EQ(get(u"Main", u"Name", widen(absolute.c_str()).c_str()), "inside") << "an absolute name inside";
  std::string outside = root + "/secret.ini";
  EXPECT_EQ(get(u"Main", u"Name", widen(outside.c_str()).c_str()), "(default)") << "an absolute name outside";
  // This name begins with the very text of the directory, so comparing the beginnings would let it
  // in; the dots have to be resolved first.
  std::string climbing = dir + "/../secret.ini";
  EXPECT_EQ(get(u"Main", u"Name", widen(climbing.c_str()).c_str()), "(default)");

  vm_profile_set_directory(nullptr);
  EXPECT_EQ(get(u"Main", u"Name", u"app.ini"), "(default)") << "no directory: nothing is read";
  // A directory that does not exist is refused when it is set, not at the first read.
  EXPECT_EQ(vm_profile_set_directory((root + "/missing").c_str()), 0);
}

TEST_F(VmProfile, SystemSettingsComeFromWinIni) {
  WCHAR buf[10];
  vm_get_profile_string(u"intl", u"sDecimal", u".", buf, 10);
  EXPECT_EQ(narrow(buf), ".") << "the default without a win.ini";
  // The file appears after a read that did not find it, so its absence must not be remembered.
  write(dir + "/win.ini", "[intl]\nsDecimal=,\niMeasure=0\n");
  vm_get_profile_string(u"intl", u"sDecimal", u".", buf, 10);
  EXPECT_EQ(narrow(buf), ",");
  // The stored 0 has to win over the default 1: a value of zero is not the same as no value.
  EXPECT_EQ(vm_get_profile_int(u"intl", u"iMeasure", 1), 0);
  EXPECT_EQ(vm_get_profile_int(u"intl", u"iDate", 5), 5);
}

/* Number texts become neutral by the regional separators: the decimal one a point, the
 * grouping one and blanks gone; a grouping character equal to the decimal one stays the
 * decimal; the default settings leave a neutral text as it is; a short buffer cuts. */
TEST_F(VmProfile, NumberTextsNormaliseByTheRegionalSeparators) {
  struct Case {
    const char* ini;                      /* NULL: no win.ini */
    const char16_t* text;
    const char* want;
  } cases[] = {
      {nullptr, u"1,234.5", "1234.5"},
      {nullptr, u"-1e+20", "-1e+20"},
      {"[intl]\nsDecimal=,\nsThousand=.\n", u"1.234,5", "1234.5"},
      {"[intl]\nsDecimal=,\nsThousand=.\n", u" 12 345,75 ", "12345.75"},
      {"[intl]\nsDecimal=,\nsThousand=,\n", u"3,5", "3.5"},
  };
  for (const Case& c : cases) {
    // The file of the round before is removed first, so that a row without one really runs with
    // the default separators. In the first round there is nothing to remove, and the failure does
    // not matter.
    std::remove((dir + "/win.ini").c_str());
    if (c.ini) write(dir + "/win.ini", c.ini);
    WCHAR out[32];
    int n = vm_number_text_normalise(c.text, out, 32);
    EXPECT_EQ(narrow(out), c.want) << narrow(c.text);
    // The result is the length of the text without its closing zero.
    EXPECT_EQ(n, (int)strlen(c.want));
  }
  WCHAR small[4];
  // Four units hold three digits and the zero, and the result counts what was written, not what
  // was needed.
  EXPECT_EQ(vm_number_text_normalise(u"12345", small, 4), 3);
  EXPECT_EQ(narrow(small), "123");
  EXPECT_EQ(vm_number_text_normalise(u"1", nullptr, 4), 0);
}

}  // namespace
