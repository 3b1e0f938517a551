/* test_number_text.cpp - number texts read into doubles: short decimals read without the
 * general reader give the very double strtod gives, and texts of every other form still go
 * the general way (separators dropped, exponents, signs, no number at all). */
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>

#include "data/data.h"

namespace {

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

/* The double strtod reads from the whole text; false when it does not read whole. */
bool strtod_whole(const std::string& text, double* out) {
  char* end = nullptr;
  *out = strtod(text.c_str(), &end);
  return !text.empty() && end && !*end && isfinite(*out);
}

}  // namespace

TEST(NumberText, ShortDecimalsReadAsStrtodReadsThem) {
  std::mt19937 random(57);
  for (int i = 0; i < 20000; i++) {
    int digits = 1 + (int)(random() % 17);             /* 16 and 17 go the general way */
    std::string text = random() % 4 == 0 ? "-" : "";
    int point = (int)(random() % (digits + 1));        /* digits: no point */
    for (int d = 0; d < digits; d++) {
      if (d == point && d > 0) text += '.';
      text += (char)('0' + random() % 10);
    }
    double want = 0, got = 0;
    ASSERT_TRUE(strtod_whole(text, &want)) << text;
    ASSERT_EQ(gfNumberText(wide(text).c_str(), &got), 1) << text;
    EXPECT_EQ(memcmp(&got, &want, sizeof got), 0) << text << " read " << got << ", strtod " << want;
  }
}

TEST(NumberText, OtherFormsGoTheGeneralWay) {
  struct Case {
    const char* text;
    int read;
    double value;
  };
  const Case cases[] = {
      {"-0", 1, -0.0},           {".5", 1, 0.5},        {"5.", 1, 5.0},
      {"1e3", 1, 1000.0},        {"+7", 1, 7.0},        {" 12", 1, 12.0},
      {"1,234.5", 1, 1234.5},    {"0.1", 1, 0.1},       {"123456789012345", 1, 123456789012345.0},
      {"9007199254740993", 1, 9007199254740992.0},      {"0.30000000000000004", 1, 0.30000000000000004},
      {"", 0, 0},                {"-", 0, 0},           {".", 0, 0},
      {"1.2.3", 0, 0},           {"12a", 0, 0},         {"1e999", 0, 0},
  };
  for (const Case& c : cases) {
    double got = 0;
    EXPECT_EQ(gfNumberText(wide(c.text).c_str(), &got), c.read) << c.text;
    if (c.read) {
      EXPECT_EQ(got, c.value) << c.text;
      EXPECT_EQ(signbit(got), signbit(c.value)) << c.text;
    }
  }
}
