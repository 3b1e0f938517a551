/* test_host_output.cpp - the host's own writing of numbers and rows: the general form written
 * without the display formatter must be the formatter's text for every kind of double (whole,
 * few decimals, exponent form, boundaries of the fast path, signs, zero, NaN and
 * infinities); a row's line holds each item's text (texts, whole numbers and dates written
 * without a formatter, the other types through it) and never runs past the room given. */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <initializer_list>
#include <vector>
#include <string>

#include "api/host_support.h"
#include "support/controls.h"
#include "support/random_doubles.h"
#include "support/text.h"

namespace {

/* The "[general]" text of the display formatter. */
std::string formatter_text(double value) {
  WCHAR format[64], out[256];
  EXPECT_EQ(vm_format_compile_number(format, u"[general]", 64), VM_FORMAT_OK);
  vm_format_number(out, 256, format, value, 0);
  return narrow(out);
}

std::string host_text(double value) {
  char text[40];
  return std::string(text, gfHostWriteGeneralNumber(text, value));
}

TEST(HostGeneralNumber, WritesWhatTheFormatterWrites) {
  const double inf = std::numeric_limits<double>::infinity();
  const double values[] = {0.0, -0.0, 1, -1, 7, 10, 100, 1000, 10000, 100000, 120000, 1e6, 1234567,
                           1e14, 999999999999999, 1e15, 1e16, 123456789012345678.0, 0.25, -0.25,
                           0.5, 0.1, 0.2, 0.3, 1.5, 12.75, 1234.5678, 0.001, 0.0001, 0.00012,
                           0.00001, 1e-7, 1.0 / 3, 2.0 / 3, 1e300, -1e-300, 3.14159, 99999.9999,
                           4503599627370497.0, 9007199254740993.0, 1e21, 1.5e22, 123000, 1.2e5,
                           inf, -inf, std::nan("")};
  for (double v : values) EXPECT_EQ(host_text(v), formatter_text(v)) << v;
}

TEST(HostGeneralNumber, AgreesOverManyValues) {
  expect_same_text_for_random_doubles(host_text, formatter_text);
}

/* A control of one column of each type the host writes, its rows set from texts. */
struct HostRowText : testing::Test {
  GFControl* control = nullptr;
  void SetUp() override {
    control = compile_checked(
        u"release 9;\n"
        u"table(column=(type=long name=n dbname=\"n\") column=(type=ulong name=u dbname=\"u\")\n"
        u" column=(type=number name=x dbname=\"x\") column=(type=char(40) name=s dbname=\"s\")\n"
        u" column=(type=date name=d dbname=\"d\") column=(type=real name=r dbname=\"r\")\n"
        u" column=(type=decimal(2) name=m dbname=\"m\") column=(type=time name=t dbname=\"t\")\n"
        u" column=(type=datetime name=dt dbname=\"dt\"))\n");
    ASSERT_NE(control, nullptr);
    gfHostAttach(control);
  }
  void TearDown() override { gfHostClose(control); }
  /* A new row with the given texts in the columns named (the others null). */
  void add_row(std::initializer_list<std::pair<const char16_t*, const char16_t*>> items) {
    int32_t row = gfHostInsertRow(control);
    ASSERT_GE(row, 0);
    for (auto& [column, text] : items) {
      std::u16string value = text;
      ASSERT_EQ(gfHostSetItem(control, row, gfHostFindColumn(control, column), &value), 0)
          << narrow(column) << " " << narrow(text);
    }
  }
  /* The line gfHostWriteRow writes for a row, given all the room it may want. */
  std::string line(int32_t row) {
    std::vector<char> room(1 << 12);
    char* end = gfHostWriteRow(control, row, room.data(), room.data() + room.size());
    return end ? std::string(room.data(), end) : "(no room)";
  }
};

TEST_F(HostRowText, EachItemIsItsText) {
  struct Case {
    const char16_t* column;
    const char16_t* text;
    const char* written;                  /* the item's text in the line */
  };
  const Case cases[] = {
      {u"n", u"0", "0"},          {u"n", u"-1", "-1"},        {u"n", u"9", "9"},
      {u"n", u"10", "10"},        {u"n", u"99", "99"},        {u"n", u"100", "100"},
      {u"n", u"9999", "9999"},    {u"n", u"10000", "10000"},  {u"n", u"-2147483648", "-2147483648"},
      {u"n", u"2147483647", "2147483647"},  {u"u", u"4294967295", "4294967295"},
      {u"u", u"0", "0"},          {u"x", u"0.25", "0.25"},    {u"x", u"-1e300", "-1e+300"},
      {u"s", u"", ""},            {u"s", u"a", "a"},          {u"s", u"abc", "abc"},
      {u"s", u"abcd", "abcd"},    {u"s", u"abcde", "abcde"},  {u"s", u"abcdefgh", "abcdefgh"},
      {u"s", u"\u0141\u00f3d\u017a", "\xc5\x81\xc3\xb3" "d\xc5\xba"},
      {u"s", u"abc\u00e9", "abc\xc3\xa9"},     {u"s", u"abcd\u00e9f", "abcd\xc3\xa9" "f"},
      {u"s", u"x\U0001F600y", "x\xf0\x9f\x98\x80y"},
      {u"d", u"2024-02-29", "2024-02-29"},  {u"d", u"0001-01-01", "0001-01-01"},
      {u"d", u"9999-12-31", "9999-12-31"},  {u"r", u"0.5", "0.5"},
      {u"m", u"12.75", "12.75"},  {u"t", u"13:45:10", "13:45:10"},
      /* a decimal(2) keeps two places, rounded, as SetItem keeps it */
      {u"m", u"1.23456", "1.23"}, {u"m", u"0.126", "0.13"},
      {u"dt", u"2024-02-29 13:45:10", "2024-02-29 13:45:10"}};
  const char* names[] = {"n", "u", "x", "s", "d", "r", "m", "t", "dt"};
  for (const Case& c : cases) {
    add_row({{c.column, c.text}});
    std::string expected;
    for (int j = 0; j < 9; j++) expected += std::string(j ? "\t" : "") + (narrow(c.column) == names[j] ? c.written : "");
    EXPECT_EQ(line(gfHostRowCount(control) - 1), expected + "\n") << narrow(c.column) << " " << narrow(c.text);
  }
  add_row({{u"n", u"-42"}, {u"s", u"mixed \u00e9 row"}, {u"x", u"1.5"}, {u"d", u"2020-01-02"}});
  EXPECT_EQ(line(gfHostRowCount(control) - 1), "-42\t\t1.5\tmixed \xc3\xa9 row\t2020-01-02\t\t\t\t\n");
}

/* Rows written into every room from none to enough: a row is written whole or not at all,
 * nothing lands past the room's end, and rows written in pieces join into the same text. */
TEST_F(HostRowText, RowsFitTheirRoomOrAreLeftWhole) {
  add_row({{u"n", u"7"}, {u"s", u"abcdefghij"}, {u"d", u"2024-02-29"}});
  add_row({{u"s", u"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"}, {u"u", u"12"}});
  add_row({{u"s", u"abc"}, {u"x", u"0.1"}, {u"r", u"2.5"}});
  add_row({});
  add_row({{u"s", u"abcdefghijklm"}});      /* a text with nothing before it to want room */
  add_row({{u"s", u"abcde\u00e9fg"}});
  const int32_t rows = 6;
  std::string whole;
  for (int32_t r = 0; r < rows; r++) whole += line(r);
  const char kGuard = '\x7f';
  for (size_t size = 0; size <= whole.size() + 600; size++) {
    std::vector<char> room(size + 16, kGuard);
    for (int32_t r = 0; r < rows; r++) {
      char* end = gfHostWriteRow(control, r, room.data(), room.data() + size);
      if (end) EXPECT_EQ(std::string(room.data(), end), line(r)) << size;
      else if (size >= line(r).size() + 512) ADD_FAILURE() << "row " << r << " refused " << size << " bytes";
    }
    std::string joined;
    int32_t row = 0;
    for (int pieces = 0; row < rows && pieces < 2 * rows; pieces++) {
      int32_t before = row;
      char* end = gfHostWriteRows(control, &row, rows, room.data(), room.data() + size);
      if (row == before) {
        EXPECT_EQ(end, room.data());
        break;
      }
      joined.append(room.data(), end);
    }
    if (row == rows) {
      EXPECT_EQ(joined, whole) << size;
    }
    for (size_t i = size; i < room.size(); i++) ASSERT_EQ(room[i], kGuard) << "written past " << size;
  }
}

}  // namespace
