/* test_number_text.cpp - number texts read into doubles: short decimals read without the
 * general reader give the very double strtod gives, and texts of every other form still go
 * the general way (separators dropped, exponents, signs, no number at all); under every
 * regional setting, held or looked up per text, a text reads as the neutral form the
 * regional separators give it. */
#include <gtest/gtest.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "data/data.h"
#include "qxce.h"
#include "support/temp.h"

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

/* Leading zeros, sixteen digits below 2^53 and up to 22 decimals are read the short way:
 * each must be strtod's double. */
TEST(NumberText, LongDecimalsReadAsStrtodReadsThem) {
  std::mt19937_64 random(5757);
  for (int i = 0; i < 20000; i++) {
    std::string digits = std::string((size_t)(random() % 4), '0');
    uint64_t m = i % 3 == 0 ? (1ull << 53) - 1 - random() % 1000 : random() % (1ull << 53);
    digits += std::to_string(m);
    if (i % 7 == 0) digits += '1';         /* past 2^53: the general way */
    size_t decimals = (size_t)(random() % 26);
    if (decimals > 0) {
      if (decimals >= digits.size()) digits.insert(0, decimals - digits.size() + 1, '0');
      digits.insert(digits.size() - decimals, ".");
    }
    std::string text = (random() % 3 == 0 ? "-" : "") + digits;
    double want = 0, got = 0;
    ASSERT_TRUE(strtod_whole(text, &want)) << text;
    ASSERT_EQ(gfNumberText(wide(text).c_str(), &got), 1) << text;
    EXPECT_EQ(memcmp(&got, &want, sizeof got), 0) << text << " read " << got << ", strtod " << want;
  }
}

namespace {

/* A profile directory of the test's own, reset when the test ends. */
class RegionalNumbers : public ::testing::Test {
 protected:
  ScratchDirectory dir;
  void SetUp() override { ASSERT_EQ(vm_profile_set_directory(dir.path.string().c_str()), 1); }
  void TearDown() override { vm_profile_set_directory(nullptr); }
  void settings(const char* ini) {
    std::filesystem::remove(dir.path / "win.ini");
    if (ini) std::ofstream((dir.path / "win.ini").string()) << ini;
  }
};

/* What a text read as before numbers had a short way: its neutral form read whole by the
 * general reader. */
bool general_reader(const std::u16string& text, double* out) {
  WCHAR neutral[GF_NUMBER_NEUTRAL_UNITS];
  vm_number_text_normalise(text.c_str(), neutral, GF_NUMBER_NEUTRAL_UNITS);
  if (!neutral[0]) return false;
  const WCHAR* end = nullptr;
  double value = qx_wcstod(neutral, &end);
  if (!end || end == neutral || *end || !isfinite(value)) return false;
  *out = value;
  return true;
}

}  // namespace

TEST_F(RegionalNumbers, EveryTextReadsAsItsNeutralForm) {
  const char* const settings_list[] = {nullptr, "[intl]\nsDecimal=,\nsThousand=.\n",
                                       "[intl]\nsDecimal=,\nsThousand=,\n",
                                       "[intl]\nsDecimal=.\nsThousand='\n"};
  const std::u16string texts[] = {
      u"0.25", u"0,25", u"-0.5", u"-0", u"+7", u" 12", u"12 ", u"1 234", u"1,234.5", u"1.234,5",
      u"1'234.5", u"1e3", u"1E-3", u"-1e+20", u"1,5e2", u"1e999", u"-1e999", u"", u"-", u".",
      u",", u"5.", u"5,", u".5", u",5", u"-.5", u"1.2.3", u"1,2,3", u"12a", u"0x10", u"inf",
      u"0.333333333333333", u"00000000000000000000.1", u"9007199254740993", u"9007199254740991",
      u"123456789.0123456789012", u"0.0000000000000000000001", u"0,0000000000000000000001",
      u"12345678901234567890", u"2147483648", u"-2147483649",
      std::u16string(130, u'0') + u"5", std::u16string(126, u'0') + u"5",
      std::u16string(125, u'0') + u"5", u"0," + std::u16string(124, u'1')};
  for (const char* ini : settings_list) {
    settings(ini);
    for (int held = 0; held < 2; held++) {
      std::unique_ptr<GFNumberSeparatorsHold> hold(held ? new GFNumberSeparatorsHold : nullptr);
      for (const std::u16string& text : texts) {
        SCOPED_TRACE(std::string(ini ? ini : "no settings") + (held ? ", held: " : ": ") +
                     std::string(text.begin(), text.end()));
        double want = 0, got = 0;
        bool reads = general_reader(text, &want);
        ASSERT_EQ(gfNumberText(text.c_str(), &got), reads ? 1 : 0);
        if (reads) {
          EXPECT_EQ(memcmp(&got, &want, sizeof got), 0) << got << " against " << want;
        }
      }
    }
  }
}

/* A hold reads every text by the setting at its start; texts read after it by the setting
 * of their own time. */
TEST_F(RegionalNumbers, AHoldReadsByTheSettingsAtItsStart) {
  double got = 0;
  {
    GFNumberSeparatorsHold hold;
    settings("[intl]\nsDecimal=,\nsThousand=.\n");
    ASSERT_EQ(gfNumberText(u"1,5", &got), 1);
    EXPECT_EQ(got, 15.0);                 /* ',' still groups */
    {
      GFNumberSeparatorsHold inner;
      ASSERT_EQ(gfNumberText(u"1,5", &got), 1);
      EXPECT_EQ(got, 1.5);
    }
    ASSERT_EQ(gfNumberText(u"1.5", &got), 1);
    EXPECT_EQ(got, 1.5);                  /* the outer hold again */
  }
  ASSERT_EQ(gfNumberText(u"1,5", &got), 1);
  EXPECT_EQ(got, 1.5);
  ASSERT_EQ(gfNumberText(u"1.5", &got), 1);
  EXPECT_EQ(got, 15.0);
}
