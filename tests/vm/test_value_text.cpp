/* test_value_text.cpp - the plain texts of values (numbers as std::to_chars writes them,
 * whole numbers, dates and times) and the CSV and TAB-separated writers that write cells
 * with them: each cell's bytes, quoted only where a reader needs it. */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <variant>

#include "qxvm25.h"
#include "qxvm25_export.h"
#include "support/random_doubles.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

// The writer returns the end of the text, and the string is built from that range, so no closing
// zero is needed. Forty characters hold any double in its shortest form.
std::string number(double value) {
  char text[40];
  return std::string(text, vm_text_number(text, value));
}

// The reference: without a format argument std::to_chars gives the shortest text that reads back
// as the same double, in fixed or scientific form, whichever is shorter.
std::string to_chars(double value) {
  char text[40];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

TEST(PlainValueText, NumbersAreWhatToCharsWrites) {
  const double inf = std::numeric_limits<double>::infinity();
  // Many values stand where the form changes: 100000 becomes 1e+05, which is shorter, but 120000
  // stays as it is because 1.2e+05 is longer. Others stand at limits: 9007199254740993 is no
  // double and is rounded to its neighbour, and 5e-324 is the least one above zero.
  const double values[] = {0.0, -0.0, 1, -1, 10, 100000, 120000, 1e6, -3e5, 1e14, 999999999999999, 1e15,
                           1e16, 0.25, -0.25, 0.1, 0.3, 1234.5678, 0.001, 0.0001, 0.00012, 0.00001,
                           1e-7, 1.0 / 3, 2.0 / 3, 1e300, -1e-300, 99999.9999, 9007199254740993.0,
                           1e21, 2147483647, -2147483648.0, 4294967295.0, 5e-324, inf, -inf,
                           std::nan(""), -std::nan("")};
  for (double v : values) EXPECT_EQ(number(v), to_chars(v)) << v;
  expect_same_text_for_random_doubles(number, to_chars);
}

TEST(PlainValueText, DigitsDatesAndTimes) {
  char text[40];
  EXPECT_EQ(std::string(text, vm_text_digits(text, 0, 1)), "0");
  // The last argument is a least width: 42 is filled up to six digits, while 1234567 with a width
  // of 3 is not cut.
  EXPECT_EQ(std::string(text, vm_text_digits(text, 42, 6)), "000042");
  EXPECT_EQ(std::string(text, vm_text_digits(text, 1234567, 3)), "1234567");
  EXPECT_EQ(std::string(text, vm_text_digits(text, UINT64_MAX, 1)), "18446744073709551615");
  struct Case {
    VmDateTime value;
    const char* date;                     /* NULL: none written */
    const char* time;
  };
  // The fields are microseconds, year less 1900, month from 0, day, hour, minute and second, so
  // 120, 1, 29 is 2020-02-29. Date and time are judged apart: the year 10000 has no date text but
  // still a time. There the 1000000 microseconds do not fit six digits and the time has no
  // fraction.
  const Case cases[] = {
      {{0, 120, 1, 29, 13, 5, 9, 0}, "2020-02-29", "13:05:09"},
      {{1, -1900, 0, 1, 0, 0, 0, 0}, "0000-01-01", "00:00:00.000001"},
      {{999999, 8099, 11, 31, 23, 59, 59, 0}, "9999-12-31", "23:59:59.999999"},
      {{1000000, 8100, 0, 1, 7, 0, 0, 0}, nullptr, "07:00:00"},              /* year 10000 */
      {{-5, -1901, 0, 1, 100, 0, 0, 0}, nullptr, nullptr},                     /* year -1, hour 100 */
      {{0, VM_NO_DATE, 0, 1, VM_NO_TIME, 0, 0, 0}, nullptr, nullptr},
      {{0, 100, 12, 1, 1, 2, 100, 0}, nullptr, nullptr},                       /* month 13, second 100 */
  };
  for (const Case& c : cases) {
    char* end = vm_text_date(text, &c.value);
    // A null end means that nothing was written; it must be tested first, as a string cannot be
    // built from text to null.
    EXPECT_EQ(end ? std::string(text, end) : "(none)", c.date ? c.date : "(none)");
    end = vm_text_time(text, &c.value);
    EXPECT_EQ(end ? std::string(text, end) : "(none)", c.time ? c.time : "(none)");
  }
}

/* One cell of each case written alone, after a first column of "x": the cell's text in the
 * file (UTF-16 after FF FE, read back as UTF-8 here). */
struct SeparatedCell {
  int kind;
  // std::monostate stands for a null cell, which is passed to the writer as a null pointer; an
  // empty string is a separate case, though both give an empty cell.
  std::variant<std::monostate, std::u16string, double, VmDateTime> value;
  const char* csv;
  const char* txt;
};

std::string written_cell(bool csv, const SeparatedCell& c) {
  std::string path = test_own_dir() + (csv ? "cell.csv" : "cell.txt");
  std::u16string name = widen(path);
  // Both writers have the same four calls, so one sequence serves both: open, add the columns, add
  // the values row by row, close.
  auto open = csv ? vm_export_csv_open : vm_export_txt_open;
  auto add_column = csv ? vm_export_csv_add_column : vm_export_txt_add_column;
  auto add_value = csv ? vm_export_csv_add_value : vm_export_txt_add_value;
  auto close = csv ? vm_export_csv_close : vm_export_txt_close;
  VmExportWriter* w = open(nullptr, 0, name.c_str(), 1, 2, 0);
  EXPECT_NE(w, nullptr);
  if (!w) return "";
  EXPECT_TRUE(add_column(w, u"first", 8, VM_EXPORT_TEXT));
  EXPECT_TRUE(add_column(w, u"second", 8, c.kind));
  // The x in the first column makes the separator visible, so that an empty second cell can be
  // told from a missing one. The expected texts begin with this x, which shows that the column
  // names are not written.
  EXPECT_TRUE(add_value(w, u"x"));
  // The writer takes an untyped pointer and reads it by the column's kind. It points into the case
  // itself, which lives longer than the call.
  const void* value = nullptr;
  if (auto* text = std::get_if<std::u16string>(&c.value)) value = text->c_str();
  if (auto* d = std::get_if<double>(&c.value)) value = d;
  if (auto* t = std::get_if<VmDateTime>(&c.value)) value = t;
  EXPECT_TRUE(add_value(w, value));
  EXPECT_TRUE(close(w));
  // The file is read only after close has succeeded, when all of it is written, and in binary so
  // that the CR LF pairs arrive unchanged.
  std::ifstream in(path, std::ios::binary);
  std::string bytes(std::istreambuf_iterator<char>(in), {});
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // The two bytes of the mark are skipped and the rest is counted in units of two bytes.
  std::u16string text((const char16_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  return narrow(text.c_str());
}

TEST(SeparatedText, EachCellIsItsPlainTextQuotedOnlyWhereItMustBe) {
  VmDateTime stamp{250, 99, 11, 31, 23, 59, 58, 0};
  VmDateTime far = stamp;
  far.year = 12000;                       /* year 13900: past the plain date text */
  far.microseconds = 0;
  // Each separator forces quotes only in its own format: a,b is quoted in the CSV and plain in the
  // TAB file, and a TAB the other way round. Quotes and line breaks force them in both, and a
  // quote inside is doubled. The fraction of a time is written only when it is not zero, as
  // .000250 against none for the year 13900.
  const SeparatedCell cases[] = {
      {VM_EXPORT_TEXT, u"plain", "x,plain\r\n", "x\tplain\r\n"},
      {VM_EXPORT_TEXT, u"", "x,\r\n", "x\t\r\n"},
      {VM_EXPORT_TEXT, std::monostate{}, "x,\r\n", "x\t\r\n"},
      {VM_EXPORT_TEXT, u"a,b", "x,\"a,b\"\r\n", "x\ta,b\r\n"},
      {VM_EXPORT_TEXT, u"a\tb", "x,a\tb\r\n", "x\t\"a\tb\"\r\n"},
      {VM_EXPORT_TEXT, u"say \"hi\"", "x,\"say \"\"hi\"\"\"\r\n", "x\t\"say \"\"hi\"\"\"\r\n"},
      {VM_EXPORT_TEXT, u"two\r\nlines", "x,\"two\r\nlines\"\r\n", "x\t\"two\r\nlines\"\r\n"},
      {VM_EXPORT_TEXT, u"lf\n", "x,\"lf\n\"\r\n", "x\t\"lf\n\"\r\n"},
      {VM_EXPORT_TEXT, u"! # caf\u00e9 \U0001F600", "x,! # caf\xc3\xa9 \xf0\x9f\x98\x80\r\n",
       "x\t! # caf\xc3\xa9 \xf0\x9f\x98\x80\r\n"},
      {VM_EXPORT_NUMBER, 100000.0, "x,1e+05\r\n", "x\t1e+05\r\n"},
      {VM_EXPORT_NUMBER, -0.0, "x,-0\r\n", "x\t-0\r\n"},
      {VM_EXPORT_NUMBER, 1.0 / 3, "x,0.3333333333333333\r\n", "x\t0.3333333333333333\r\n"},
      {VM_EXPORT_NUMBER, -12.75, "x,-12.75\r\n", "x\t-12.75\r\n"},
      {VM_EXPORT_NUMBER, std::numeric_limits<double>::infinity(), "x,inf\r\n", "x\tinf\r\n"},
      {VM_EXPORT_NUMBER, std::monostate{}, "x,\r\n", "x\t\r\n"},
      {VM_EXPORT_DATETIME, stamp, "x,1999-12-31 23:59:58.000250\r\n", "x\t1999-12-31 23:59:58.000250\r\n"},
      {VM_EXPORT_DATE, stamp, "x,1999-12-31\r\n", "x\t1999-12-31\r\n"},
      {VM_EXPORT_TIME, stamp, "x,23:59:58.000250\r\n", "x\t23:59:58.000250\r\n"},
      {VM_EXPORT_DATETIME, far, "x,13900-12-31 23:59:58\r\n", "x\t13900-12-31 23:59:58\r\n"},
      {VM_EXPORT_DATE, std::monostate{}, "x,\r\n", "x\t\r\n"},
  };
  for (const SeparatedCell& c : cases) {
    EXPECT_EQ(written_cell(true, c), c.csv);
    EXPECT_EQ(written_cell(false, c), c.txt);
  }
}

}  // namespace
