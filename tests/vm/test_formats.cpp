/* test_formats.cpp - display formats: compiling with the callers' grow-and-retry loop,
 * number pictures and their sections, [general] round trips, decimals and reals, the
 * date/time code table through the engine's edit-form rewrite, and strings. */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "edit/edit.h"
#include "qxvm25.h"
#include "support/text.h"

namespace {

// The shape the number, date/time and string compilers share, so one retry loop serves all three:
// output buffer, source text, and the buffer's capacity in units, its closing zero included. The
// answer is VM_FORMAT_OK, VM_FORMAT_SMALL or VM_FORMAT_INVALID.
typedef int (*Compiler)(WCHAR*, const WCHAR*, int);

/* Compiles as the engine does: start at the text's length + 20, grow by 30 while the
 * compiler answers "too small". Empty result: invalid. */
std::u16string compile(Compiler compiler, const char* text) {
  std::u16string t = widen(text);
  // For "0.00" the sizes tried are 24, 54, 84 and so on. The bound ends the loop with an empty
  // result if a compiler keeps answering "too small", so a test fails instead of hanging.
  for (int size = (int)t.size() + 20; size < 4000; size += 30) {
    std::u16string buf(size, u'\0');
    int r = compiler(buf.data(), t.c_str(), size);
    // Going through c_str() ends the result at the first zero, which drops the unused tail of the
    // buffer. Callers can then take size() as the compiled length.
    if (r == VM_FORMAT_OK) return std::u16string(buf.c_str());
    // Growing the buffer helps only against "too small"; any other answer is final, so the loop
    // stops at once.
    if (r != VM_FORMAT_SMALL) return u"";
  }
  return u"";
}

struct NumberCase {
  const char* format;
  double value;
  const char* want;
};

// An empty format goes to the formatter as a null pointer, which means [general]. A failed compile
// is also empty and would quietly format as [general], which is why tests check the compiled
// format first. The returned colour word is 0 when the format sets no colour.
std::string number(const std::u16string& format, double value, int is_null = 0, uint32_t* color = nullptr) {
  WCHAR out[256];
  uint32_t c = vm_format_number(out, 256, format.empty() ? nullptr : format.c_str(), value, is_null);
  if (color) *color = c;
  return narrow(out);
}

TEST(VmFormatNumber, Pictures) {
  // With one section the writer puts the minus in front itself: "#,##0" makes "-1,234" of -1234.
  // With a second section a negative value is written there without its sign, so "(#,##0.00)"
  // gives "(1,234.50)" and the single minus of "0;-0" comes from the section's own text. A third
  // section takes zero.
  NumberCase cases[] = {
      {"0", 2.5, "3"},                        /* half away from zero */
      {"0", -2.5, "-3"},
      {"0.00", 2.675, "2.68"},                /* decimal, not binary, rounding */
      {"0.00", 1.005, "1.01"},
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0", 999.5, "1,000"},
      {"#,##0", -1234, "-1,234"},
      {"#.##", 0.5, ".5"},
      {".00", 12.5, "12.50"},                 /* digits before the point find their place */
      {"0.0#", 3, "3.0"},
      {"0.0#", 3.14159, "3.14"},
      {"000", 7, "007"},
      {"0", 123456, "123456"},                /* more digits than placeholders */
      {"0", -0.4, "0"},                       /* no minus before a zero */
      {"0%", 0.256, "26%"},
      {"0.0%", -0.1234, "-12.3%"},
      {"\"Total: \"0", 5, "Total: 5"},
      {"\\$0.00", 3.5, "$3.50"},
      {"(###) ###-####", 5551234567.0, "(555) 123-4567"},
      {"0.00e+00", 12345, "1.23e+04"},
      {"0.00E-00", 0.000123, "1.23E-04"},
      {"0.00e+00", 9.999e9, "1.00e+10"},      /* rounding carries into the exponent */
      {"0.0##############e+##0", 1.7976931348623157e308, "1.79769313486232e+308"},
      {"0.0##############e+##0", 0, "0.0e+0"},
      {".00e+00", 1.5, ".15e+01"},                /* no integer digit: all in the fraction */
      {".00e+00", 0.9999, ".10e+01"},                /* the carry moves the exponent */
      {"#,##0.00;(#,##0.00)", -1234.5, "(1,234.50)"},
      {"#,##0.00;(#,##0.00)", 1234.5, "1,234.50"},
      {"0;-0;\"zero\"", 0, "zero"},
      {"0;-0;\"zero\"", -3, "-3"},
      {"[currency]", 1234.5, "$1,234.50"},
      {"[CURRENCY]", -2, "($2.00)"},
      {"[general]", 0.1, "0.1"},
      {"#,##0", 999999999999999.0, "999,999,999,999,999"},     /* whole numbers up to 15 digits */
      {"#,##0", 1e15, "1,000,000,000,000,000"},
      {"#,##0", -1234, "-1,234"},
      {"#,##0", -0.4, "0"},
      {"0.0", 123456789012.0, "123456789012.0"},
  };
  for (const NumberCase& c : cases) {
    std::u16string f = compile(vm_format_compile_number, c.format);
    // ASSERT ends the test here, since an empty format would go on to be formatted as [general]
    // and give misleading failures; the EXPECT below lets the remaining cases run.
    ASSERT_FALSE(f.empty()) << c.format;
    EXPECT_EQ(number(f, c.value), c.want) << c.format << " with " << c.value;
  }
}

TEST(VmFormatNumber, NullSectionAndColours) {
  std::u16string f = compile(vm_format_compile_number, "[green]0;[red]-0;\"zero\";\"n/a\"");
  ASSERT_FALSE(f.empty());
  uint32_t color = 0;
  // The null flag wins over the value: the largest double goes in, and only the fourth section's
  // text comes out.
  EXPECT_EQ(number(f, 1.7976931348623157e308, 1, &color), "n/a");
  EXPECT_EQ(number(f, -4, 0, &color), "-4");
  // The low 24 bits hold blue, green, red from high to low, so red is 0x0000FF and blue, in the
  // date tests, is 0xFF0000. VM_FORMAT_COLOR is a separate flag on top.
  EXPECT_EQ(color, VM_FORMAT_COLOR | 0x0000FF);
  EXPECT_EQ(number(f, 4, 0, &color), "4");
  EXPECT_EQ(color, VM_FORMAT_COLOR | 0x008000);
  f = compile(vm_format_compile_number, "[black]0");
  number(f, 1, 0, &color);
  // Black has all colour bits zero, so only the flag tells it from a format without a colour,
  // which answers plain 0.
  EXPECT_EQ(color, VM_FORMAT_COLOR) << "black is a colour, not none";
  f = compile(vm_format_compile_number, "0.00");
  EXPECT_EQ(number(f, 5, 1, &color), "") << "no null section: empty";
  // The variable still held black's flag from the call before, so a 0 here shows that the
  // colourless format really answered 0.
  EXPECT_EQ(color, 0u);
}

TEST(VmFormatNumber, GeneralRoundTripsForSql) {
  std::u16string f = compile(vm_format_compile_number, "[GENERAL]");
  ASSERT_FALSE(f.empty());
  // The values include the smallest and largest doubles, a thin subnormal end of the range, and
  // 0.30000000000000004, which needs 17 digits to differ from 0.3. Text cut to fewer digits would
  // read back as another number.
  const double values[] = {0.1, -0.1, 1.0 / 3, 2.0 / 3 * 1e-300, 123456789012345678.0, 1e21, 1234567.0,
                           5e-324, 1.7976931348623157e308, -0.0, 100, 0.30000000000000004};
  for (double v : values) {
    std::string text = number(f, v);
    // A grouping comma would end the parse early: strtod reads "1,234" as 1.
    EXPECT_EQ(text.find(','), std::string::npos) << text;
    EXPECT_EQ(std::strtod(text.c_str(), nullptr), v) << text;
  }
  EXPECT_EQ(number(f, 1234567), "1234567");
  // The loop cannot pin this down, because -0.0 and 0.0 compare equal and either text would pass
  // there.
  EXPECT_EQ(number(f, -0.0), "0");
  EXPECT_EQ(number(u"", -2.5), "-2.5") << "no format is [general]";
  EXPECT_EQ(number(f, 1, 1), "") << "null";
}

TEST(VmFormatNumber, CompilerAnswers) {
  // In order: nothing at all, blanks only, a fifth section where four are the limit, an unknown
  // bracket name, an unclosed quote, an unclosed bracket, and a backslash with no character after
  // it to escape.
  const char* invalid[] = {"", "   ", "0;0;0;0;0", "[purple]0", "\"open", "[general", "0\\"};
  for (const char* text : invalid) {
    WCHAR out[64];
    EXPECT_EQ(vm_format_compile_number(out, widen(text).c_str(), 64), VM_FORMAT_INVALID) << text;
  }
  WCHAR small[4];
  // The picture alone is eight units, so four can't hold it. The answer must be SMALL and not
  // INVALID, or the retry loop would give up on a good format.
  EXPECT_EQ(vm_format_compile_number(small, u"#,##0.00", 4), VM_FORMAT_SMALL);
  std::u16string f = compile(vm_format_compile_number, "0.00");
  // Must have room for the compiled "0.00" and its zero, because the capacity passed below comes
  // from the measured length and not from this array's size.
  WCHAR exact[8];
  EXPECT_EQ(vm_format_compile_number(exact, u"0.00", (int)f.size() + 1), VM_FORMAT_OK) << "the zero counts";
  EXPECT_EQ(vm_format_compile_number(exact, u"0.00", (int)f.size()), VM_FORMAT_SMALL);
  WCHAR out[5];
  // Room for five units leaves four characters and the zero: "123456.50" is cut to "1234", with no
  // rounding and no error text.
  vm_format_number(out, 5, f.c_str(), 123456.5, 0);
  EXPECT_EQ(narrow(out), "1234") << "cut to maximum - 1 units";
}

/* Parsed pictures are kept by their text: one buffer rewritten with ever new formats, more
 * than are kept at once, formats each value by the text it holds at the time. */
TEST(VmFormatNumber, FormatsFollowTheTextInOneBuffer) {
  // The address stays the same while the text changes, so a lookup that went by the pointer would
  // return an earlier picture.
  WCHAR format[64];
  // The second pass asks again for pictures that the others may have pushed out in the meantime,
  // so parsing one anew is covered too.
  for (int pass = 0; pass < 2; pass++)
    for (int k = 0; k < 600; k++) {
      // The number in quotes makes each of the 600 texts different. For k = 3 the format is "3:"
      // followed by 0.0; for k = 4 it is "4:" followed by 0.00, with [general] as the negative
      // section.
      std::string text = "\"" + std::to_string(k) + ":\"" + (k % 2 ? "0.0" : "0.00;[general]");
      ASSERT_EQ(vm_format_compile_number(format, widen(text.c_str()).c_str(), 64), VM_FORMAT_OK) << text;
      std::string want = std::to_string(k) + ":" + (k % 2 ? "2.3" : "2.25");
      ASSERT_EQ(number(format, 2.25), want) << text;
      // With one section the minus goes before the whole picture, literal included: k = 3 gives
      // "-3:0.5". For an even k the negative section takes over, and it writes the value without
      // sign or prefix: "0.5".
      ASSERT_EQ(number(format, -0.5), k % 2 ? "-" + std::to_string(k) + ":0.5" : "0.5") << text;
    }
  EXPECT_EQ(number(u"", 0.5), "0.5");
  std::u16string general = compile(vm_format_compile_number, "[general]");
  EXPECT_EQ(number(general, 1e100), "1e+100");
  std::u16string coloured = compile(vm_format_compile_number, "[red][general]");
  uint32_t color = 0;
  // Here [general] is the only section, so the minus is kept, unlike [general] as a second section
  // in the loop above.
  EXPECT_EQ(number(coloured, -3.5, 0, &color), "-3.5");
  EXPECT_EQ(color, VM_FORMAT_COLOR | 0x0000FF) << "a coloured [general] keeps its colour";
  // Takes the leading unit of a compiled format and puts a picture behind it that the compiler
  // refuses. This reaches the formatter's own parse failure, which compile() can't produce.
  std::u16string bad = std::u16string(1, compile(vm_format_compile_number, "0")[0]) + u"[purple]0";
  EXPECT_EQ(number(bad, 1), "") << "a picture that does not parse writes nothing";
}

TEST(VmFormatNumber, DecimalsAndReals) {
  std::u16string money = compile(vm_format_compile_number, "#,##0.00");
  VmDecimal d;
  // Twenty whole digits and three decimals are more than a double can hold, so any detour through
  // double would change the last digits. The final .125 also rounds half away from zero, to .13.
  ASSERT_EQ(vm_decimal_parse(&d, u"-12345678901234567890.125"), 0);
  WCHAR out[64];
  vm_format_decimal(out, 64, money.c_str(), &d, 0);
  EXPECT_EQ(narrow(out), "-12,345,678,901,234,567,890.13") << "every digit of the decimal kept";
  vm_format_decimal(out, 64, nullptr, &d, 0);
  EXPECT_EQ(narrow(out), "-12345678901234567890.125");
  std::u16string zero = compile(vm_format_compile_number, "0;-0;\"none\";\"null\"");
  vm_decimal_zero(&d);
  vm_format_decimal(out, 64, zero.c_str(), &d, 0);
  EXPECT_EQ(narrow(out), "none");
  // The decimal is still zero; only the flag moves the choice from the third section to the
  // fourth.
  vm_format_decimal(out, 64, zero.c_str(), &d, 1);
  EXPECT_EQ(narrow(out), "null");

  // Infinity and NaN have no digits to place, so the picture is passed over and a plain word is
  // written.
  vm_format_real(out, 64, money.c_str(), -INFINITY, 0);
  EXPECT_EQ(narrow(out), "-inf");
  vm_format_number(out, 64, money.c_str(), NAN, 0);
  EXPECT_EQ(narrow(out), "nan");
  // Widened to double, 0.1f is 0.10000000149011612, so the shortest text must be worked out from
  // the float.
  vm_format_real(out, 64, nullptr, 0.1f, 0);
  EXPECT_EQ(narrow(out), "0.1") << "a real's shortest text, not the double's";
  // The nearest float is 1234.56494140625, which would round straight to 1,234.56. Taking seven
  // significant digits first gives 1234.565, and that rounds half away to 1,234.57.
  vm_format_real(out, 64, money.c_str(), 1234.565f, 0);
  EXPECT_EQ(narrow(out), "1,234.57") << "seven significant digits first";
}

/* Plain fixed pictures take a short path that writes the rounded digits directly; it must
 * give the general picture writer's text for every value, doubles and decimals alike. */
TEST(VmFormatNumber, FixedPicturesMatchTheGeneralWriter) {
  const char* formats[] = {"0", "#,##0", "#,##0.00", "0.00", "0.000", "#0", "00000", "#,##0.0", "0.",
                           "#,##0.000000", "[red]#,##0.00", "#"};
  // Chosen around the traps of rounding: ties such as 0.125, near ties in binary such as 1.005,
  // carries that lengthen the number such as 999.995, negatives that round to zero, and values
  // with more digits than a double keeps.
  const double values[] = {0.0, -0.0, 1, -1, 0.5, -0.5, 0.125, 1.005, 2.675, -0.004, -0.005, 9.995, 999.995,
                           99.5, -99.5, 0.045, 1e-10, -1e-10, 1234567.891, -1234567.891, 999999.9999,
                           1e15, 123456789012345678.0, 4.35, 1.0 / 3, 2147483647.0, -9007199254740993.0};
  /* the expected texts of the cases where rounding and the sign are easy to get wrong */
  struct Anchor {
    const char* format;
    double value;
    const char* want;
  } anchors[] = {{"#,##0.00", 1.005, "1.01"},  {"#,##0.00", 2.675, "2.68"},    {"0.00", -0.004, "0.00"},
                 {"0.00", -0.005, "-0.01"},    {"#,##0", 999.5, "1,000"},      {"0", -0.5, "-1"},
                 {"#,##0.00", 999.995, "1,000.00"}, {"00000", 42, "00042"}, {"#", 0, ""}};
  for (const char* f : formats) {
    std::u16string format = compile(vm_format_compile_number, f);
    ASSERT_FALSE(format.empty()) << f;
    for (double v : values) {
      for (int is_null = 0; is_null < 2; is_null++) {
        uint32_t fast_color = 0, general_color = 0;
        std::string fast = number(format, v, is_null, &fast_color);
        // The switch answers its former setting and stays as set between calls. It is put back
        // right after the one call, before any check, so the next value runs the short path again
        // and later tests are not affected.
        int was = vm_format_set_fast_path(0);
        std::string general = number(format, v, is_null, &general_color);
        vm_format_set_fast_path(was);
        EXPECT_EQ(fast, general) << f << " of " << v << (is_null ? " (null)" : "");
        EXPECT_EQ(fast_color, general_color) << f << " of " << v;
      }
      char text[64];
      // Gives the decimal parser plain digits without an exponent. Six places turn -1e-10 into
      // "-0.000000", so a negative sign on a zero is tried on the decimal side as well.
      std::snprintf(text, sizeof text, "%.6f", v);
      VmDecimal d;
      if (vm_decimal_parse(&d, widen(text).c_str()) != 0) continue;   /* past a decimal's digits */
      WCHAR fast[256], general[256];
      vm_format_decimal(fast, 256, format.c_str(), &d, 0);
      int was = vm_format_set_fast_path(0);
      vm_format_decimal(general, 256, format.c_str(), &d, 0);
      vm_format_set_fast_path(was);
      EXPECT_EQ(narrow(fast), narrow(general)) << f << " of the decimal " << text;
    }
  }
  // The comparison above would also pass if both writers made the same mistake, so these cases are
  // held against fixed texts.
  for (const Anchor& a : anchors) {
    EXPECT_EQ(number(compile(vm_format_compile_number, a.format), a.value), a.want) << a.format << " of " << a.value;
    VmDecimal d;
    char text[64];
    // Three places write each anchor value in full, so the decimal is exactly 1.005 where the
    // double lies slightly below it. Both must still give "1.01".
    std::snprintf(text, sizeof text, "%.3f", a.value);
    ASSERT_EQ(vm_decimal_parse(&d, widen(text).c_str()), 0);
    WCHAR out[64];
    // The compiled string is a temporary that lives until the end of this statement, so its
    // pointer is good for the call but must not be kept.
    vm_format_decimal(out, 64, compile(vm_format_compile_number, a.format).c_str(), &d, 0);
    EXPECT_EQ(narrow(out), a.want) << a.format << " of the decimal " << text;
  }
}

/* ---- Dates and times -------------------------------------------------------------- */

VmDateTime when(int y, int mo, int d, int h, int mi, int s, int us) {
  VmDateTime v{};
  // Years are stored as an offset from 1900, so 2024 becomes 124. A year argument of 0 marks a
  // value without a date.
  v.year = (int16_t)(y ? y - 1900 : VM_NO_DATE);
  // Months are stored from 0: March, passed as 3, becomes 2.
  v.month = (uint8_t)(mo - 1);
  v.day = (uint8_t)d;
  // Callers pass VM_NO_TIME as the hour to build a value that has a date but no time.
  v.hour = (uint8_t)h;
  v.minute = (uint8_t)mi;
  v.second = (uint8_t)s;
  v.microseconds = us;
  return v;
}

// As with number(), an empty format is passed as null and means [general], so compiled formats are
// checked for emptiness before they come here.
std::string dt(const std::u16string& format, const VmDateTime& v, int is_null = 0) {
  WCHAR out[256];
  vm_format_datetime(out, 256, format.empty() ? nullptr : format.c_str(), &v, is_null);
  return narrow(out);
}

TEST(VmFormatDatetime, Table) {
  VmDateTime v = when(2024, 3, 5, 14, 7, 9, 120);   /* a Tuesday */
  // An AM/PM or a/p code anywhere in the format turns its hour to the twelve-hour clock: 14:07
  // shows as "2:07 PM", while hh:mm alone shows "14:07".
  struct Case {
    const char* format;
    const char* want;
  } cases[] = {
      {"[shortdate]", "03/05/2024"},
      {"[longdate]", "Tuesday, March 5, 2024"},
      {"[time]", "14:07:09"},
      {"[SHORTDATE] [TIME]", "03/05/2024 14:07:09"},
      {"[general]", "03/05/2024 14:07:09"},
      {"yyyy-mm-dd hh:mm:ss", "2024-03-05 14:07:09"},        /* mm after hh is minutes */
      {"d/m/yy", "5/3/24"},
      {"ddd mmm d", "Tue Mar 5"},
      {"h:mm AM/PM", "2:07 PM"},
      {"hh:nn a/p", "02:07 p"},
      {"m:ss", "7:09"},                                      /* m before seconds is minutes */
      {"hh:mm:ss.ffffff", "14:07:09.000120"},
      {"ss.fff", "09.000"},
      {"\"Due \"dddd", "Due Tuesday"},
      {"\\d\\a\\y d", "day 5"},
      {"[red]yyyy", "2024"},
  };
  for (const Case& c : cases) {
    std::u16string f = compile(vm_format_compile_datetime, c.format);
    ASSERT_FALSE(f.empty()) << c.format;
    EXPECT_EQ(dt(f, v), c.want) << c.format;
  }
  EXPECT_EQ(dt(u"", v), "03/05/2024 14:07:09") << "no format is [general]";
  // Three values that [general] must tell apart: a date at exactly midnight, a date with no time,
  // and a time with no date. The first two show the date alone, the third the time alone.
  VmDateTime midnight = when(2024, 3, 5, 0, 0, 0, 0), date = when(2024, 3, 5, VM_NO_TIME, 0, 0, 0),
             time = when(0, 1, 1, 0, 5, 0, 0);
  std::u16string general = compile(vm_format_compile_datetime, "[general]");
  EXPECT_EQ(dt(general, midnight), "03/05/2024");
  EXPECT_EQ(dt(general, date), "03/05/2024");
  EXPECT_EQ(dt(general, time), "00:05:00");
  std::u16string both = compile(vm_format_compile_datetime, "yyyy-mm-dd hh:mm");
  EXPECT_EQ(dt(both, time), "-- 00:05") << "a missing part writes nothing, literals stay";
  std::u16string midday = compile(vm_format_compile_datetime, "h AM/PM");
  // Hours 12 and 0 both show as 12 on this clock, so only the marker separates noon from midnight.
  EXPECT_EQ(dt(midday, when(2024, 1, 1, 12, 0, 0, 0)), "12 PM");
  EXPECT_EQ(dt(midday, when(2024, 1, 1, 0, 0, 0, 0)), "12 AM");
}

/* A text typed as a format shows a value reads back as that value; what the format does not
 * show surely (a year from fewer digits, a day the month lacks, a weekday of another date,
 * text left over) reads as nothing. Two-digit years are 1950..2049. */
TEST(VmFormatDatetime, ReadsTextTypedInTheFormat) {
  // The kind decides which parts the text must supply. A date comes back with its time marked
  // missing, a time with its date marked missing, and a date with time takes midnight when the
  // format shows no hour.
  struct Case {
    const char* format;
    const char* text;
    int kind;
    const char* want;                     /* the value in yyyy-mm-dd hh:mm:ss.ffffff; "" refused */
  } cases[] = {
      {"dd.mm.yy", "01.09.26", VM_DT_DATE, "2026-09-01"},
      {"dd.mm.yy", "1.9.26", VM_DT_DATE, "2026-09-01"},
      {"dd.mm.yy", " 01.09.49 ", VM_DT_DATE, "2049-09-01"},
      {"dd.mm.yy", "01.09.50", VM_DT_DATE, "1950-09-01"},
      {"dd.mm.yy", "01.09.2026", VM_DT_DATE, ""},      /* four digits where two are shown */
      {"dd.mm.yy", "1/9/26", VM_DT_DATE, ""},
      {"dd.mm.yy", "31.02.26", VM_DT_DATE, ""},
      {"dd.mm.yy", "01.09.26x", VM_DT_DATE, ""},
      {"dd.mm.yyyy", "01.09.2026", VM_DT_DATE, "2026-09-01"},
      {"dd.mm.yyyy", "01.09.26", VM_DT_DATE, ""},
      {"m/d/yyyy", "9/1/2026", VM_DT_DATE, "2026-09-01"},
      {"[shortdate]", "09/01/2026", VM_DT_DATE, "2026-09-01"},
      {"[general]", "9/1/2026", VM_DT_DATE, "2026-09-01"},
      {"[general]", "9/1/2026 13:05:00", VM_DT_DATETIME, "2026-09-01 13:05:00"},
      {"d mmm yyyy", "1 sep 2026", VM_DT_DATE, "2026-09-01"},
      {"d mmmm yyyy", "1  September 2026", VM_DT_DATE, "2026-09-01"},
      {"d mmm yyyy", "1 Sept 2026", VM_DT_DATE, ""},
      {"dddd, mmmm d, yyyy", "Tuesday, September 1, 2026", VM_DT_DATE, "2026-09-01"},
      {"dddd, mmmm d, yyyy", "Monday, September 1, 2026", VM_DT_DATE, ""},
      {"mm/yyyy", "09/2026", VM_DT_DATE, ""},           /* no day: no date */
      {"dd.mm.yy", "01.09.26", VM_DT_DATETIME, "2026-09-01 00:00:00"},
      {"dd.mm.yy hh:mm", "01.09.26 13:05", VM_DT_DATETIME, "2026-09-01 13:05:00"},
      {"h:mm AM/PM", "1:05 pm", VM_DT_TIME, "13:05:00"},
      {"h:mm AM/PM", "12:05 AM", VM_DT_TIME, "00:05:00"},
      {"h:mm AM/PM", "13:05 PM", VM_DT_TIME, ""},
      {"hh:mm:ss.fff", "08:00:01.5", VM_DT_TIME, "08:00:01.500000"},
      {"hh:mm", "24:00", VM_DT_TIME, ""},
      {"dd.mm.yy", "01.09.26", VM_DT_TIME, ""},         /* no hour: no time */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " <- " + c.text);
    std::u16string f = compile(vm_format_compile_datetime, c.format);
    ASSERT_FALSE(f.empty());
    // Zero is a real hour, midnight, and not the missing mark. A reader that forgot to mark the
    // time missing would therefore show up as an extra " 00:00:00" in the text below.
    VmDateTime v{};
    int r = vm_datetime_read(&v, widen(c.text).c_str(), f.c_str(), c.kind);
    // An empty expected text means the reader must refuse; the value is not looked at then.
    if (!*c.want) {
      EXPECT_NE(r, 0);
      continue;
    }
    ASSERT_EQ(r, 0);
    char got[48] = "";
    int n = 0;
    if (v.year != VM_NO_DATE) n = std::snprintf(got, sizeof got, "%04d-%02d-%02d", v.year + 1900, v.month + 1, v.day);
    // n is the length written so far. It is 0 when there is no date, so a time alone starts
    // without a space.
    if (v.hour != VM_NO_TIME)
      n += std::snprintf(got + n, sizeof got - (size_t)n, "%s%02d:%02d:%02d", n ? " " : "", v.hour, v.minute,
                         v.second);
    // Written only when not zero, so most cases need no fraction in their expected text. A typed
    // ".5" means five tenths: 500000 microseconds, not 5.
    if (v.hour != VM_NO_TIME && v.microseconds)
      std::snprintf(got + n, sizeof got - (size_t)n, ".%06d", v.microseconds);
    EXPECT_EQ(std::string(got), c.want);
  }
}

TEST(VmFormatDatetime, NullSectionAndColour) {
  std::u16string f = compile(vm_format_compile_datetime, "[blue]yyyy;\"(no date)\"");
  ASSERT_FALSE(f.empty());
  // Neither date nor time is present. Such a value counts as null even when the flag is 0, so it
  // takes the second section.
  VmDateTime null = when(0, 1, 1, VM_NO_TIME, 0, 0, 0);
  EXPECT_EQ(dt(f, null), "(no date)");
  // The reverse case: the value is a full date, but the flag alone selects the null section.
  EXPECT_EQ(dt(f, when(2024, 1, 1, 0, 0, 0, 0), 1), "(no date)");
  WCHAR out[32];
  VmDateTime v = when(2024, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(vm_format_datetime(out, 32, f.c_str(), &v, 0), VM_FORMAT_COLOR | 0xFF0000);
  EXPECT_EQ(narrow(out), "2024");
  std::u16string plain = compile(vm_format_compile_datetime, "yyyy");
  EXPECT_EQ(dt(plain, null), "");
}

/* The engine's rewrite into edit form (gfFormatToEditForm) applied to a compiled format:
 * the compiled codes must give numeric fields after it. Answers whether a code changed. */
int to_edit_form(std::u16string& f) {
  // The rewrite works in place on a zero-ended array of 16-bit codes, so it gets a writable copy
  // with its own end mark.
  std::vector<int16_t> codes(f.begin(), f.end());
  codes.push_back(0);
  int changed = gfFormatToEditForm(codes.data());
  // Copies back everything but the added zero. The length stays the same, which relies on the
  // rewrite replacing codes one for one.
  f.assign(codes.begin(), codes.end() - 1);
  return changed;
}

TEST(VmFormatDatetime, CodesSuitTheEditFormRewrite) {
  // After the rewrite names become two-digit numbers, years get four digits, hours run to 24 and
  // the AM/PM marker leaves only a blank. In [longdate] the weekday also turns into the day of the
  // month, hence "05" twice.
  struct Case {
    const char* format;
    const char* edit;
  } cases[] = {
      {"d mmmm yy h:m:s AM/PM", "05 03 2024 14:07:09  "},
      {"[longdate]", "05, 03 05, 2024"},
      {"hh:mm:ss.f", "14:07:09.000120"},                 /* the fraction gets six digits */
      {"\"d\x01m\"d", "d\x01m" "05"},                    /* literals in a run stay as they are */
  };
  VmDateTime v = when(2024, 3, 5, 14, 7, 9, 120);
  for (const Case& c : cases) {
    std::u16string f = compile(vm_format_compile_datetime, c.format);
    ASSERT_FALSE(f.empty()) << c.format;
    to_edit_form(f);
    EXPECT_EQ(dt(f, v), c.edit) << c.format;
  }
  std::u16string numeric = compile(vm_format_compile_datetime, "yyyy-mm-dd");
  EXPECT_EQ(to_edit_form(numeric), 0) << "already numeric";
}

TEST(VmFormatDatetime, CompilerAnswers) {
  // Runs longer than any code (five d, seven f) or of a length that has none (three y), an unknown
  // bracket name, an unclosed quote, and a third section where dates allow two: value and null.
  const char* invalid[] = {"", "yyy", "ddddd", "[weekday]", "\"open", "y;m;d", "fffffff"};
  for (const char* text : invalid) {
    WCHAR out[64];
    EXPECT_EQ(vm_format_compile_datetime(out, widen(text).c_str(), 64), VM_FORMAT_INVALID) << text;
  }
  WCHAR out[10];   /* [longdate] takes 9 codes and the zero */
  // Nine units hold the codes but not the closing zero, so the answer is SMALL.
  EXPECT_EQ(vm_format_compile_datetime(out, u"[longdate]", 9), VM_FORMAT_SMALL);
  EXPECT_EQ(vm_format_compile_datetime(out, u"[longdate]", 10), VM_FORMAT_OK);
}

/* ---- Strings ------------------------------------------------------------------------ */

std::string str(const std::u16string& format, const WCHAR* value, int max = 256) {
  // A null value pointer also sets the null flag. max may be lowered to test cutting, but must not
  // exceed the 256 units of this buffer.
  WCHAR out[256];
  vm_format_string(out, max, format.empty() ? nullptr : format.c_str(), value, value == nullptr);
  return narrow(out);
}

TEST(VmFormatString, Pictures) {
  std::u16string phone = compile(vm_format_compile_string, "(@@@) @@@-@@@@;\"none\"");
  ASSERT_FALSE(phone.empty());
  EXPECT_EQ(str(phone, u"5551234567"), "(555) 123-4567");
  EXPECT_EQ(str(phone, u"555123456789"), "(555) 123-456789") << "the rest follows the last placeholder";
  EXPECT_EQ(str(phone, u"55"), "(55) -") << "missing characters leave the literals";
  EXPECT_EQ(str(phone, nullptr), "none");
  std::u16string general = compile(vm_format_compile_string, "[general]");
  EXPECT_EQ(str(general, u"as is"), "as is");
  EXPECT_EQ(str(general, nullptr), "");
  EXPECT_EQ(str(general, u"cut here", 4), "cut");
  std::u16string general_or_none = compile(vm_format_compile_string, "[GENERAL];\"none\"");
  EXPECT_EQ(str(general_or_none, u"kept"), "kept");
  EXPECT_EQ(str(general_or_none, nullptr), "none") << "a null value takes the second section";
  EXPECT_EQ(str(u"", u"no format"), "no format");
  EXPECT_EQ(str(u"", u"cut here", 4), "cut");
  std::u16string quoted = compile(vm_format_compile_string, "\"@\"@\\@");
  // Only the middle @ is a placeholder; the first is literal by its quotes and the last by its
  // backslash, so "x" comes out as "@x@".
  EXPECT_EQ(str(quoted, u"x"), "@x@");
  WCHAR out[8];
  EXPECT_EQ(vm_format_compile_string(out, u"\"open", 8), VM_FORMAT_INVALID);
  // Strings have two sections at most, value and null, because there is no sign or zero to choose
  // by.
  EXPECT_EQ(vm_format_compile_string(out, u"@;@;@", 8), VM_FORMAT_INVALID);
  EXPECT_EQ(vm_format_compile_string(out, u"[bold]@", 8), VM_FORMAT_INVALID);

  std::u16string red = compile(vm_format_compile_string, "[red]@");
  EXPECT_EQ(vm_format_string(out, 8, red.c_str(), u"a", 0), VM_FORMAT_COLOR | 0x0000FF);
}

}  // namespace
