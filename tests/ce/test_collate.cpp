/* test_collate.cpp - the locale compare lstrcmpW (root collation, the same whatever the
 * process locale, equal only for identical texts), the 15-bit random numbers and the
 * fixed code page 1252. */
#include <gtest/gtest.h>

#include <clocale>
#include <set>

#include "qxce.h"

namespace {

TEST(CeCollate, RootOrderTable) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int want;
  } cases[] = {
      {u"apple", u"apple", 0},
      {u"a", u"A", -1},              /* lower case first on a tie of letters */
      {u"A", u"b", -1},              /* letters before case: not code-unit order */
      {u"B", u"a", 1},
      {u"resume", u"r\u00e9sum\u00e9", -1},   /* accents count after the letters */
      {u"r\u00e9sum\u00e9", u"resumes", -1},
      {u"1", u"a", -1},
      {u"10", u"9", -1},             /* no numeric ordering */
      {u"co-op", u"coop", -1},
      {u"", u"a", -1},
      {u"abc", u"ab", 1},
      {u"\u00e4", u"a\u0308", 1},    /* canonically equal, told apart by code unit */
      {u"a\u0001b", u"ab", -1},      /* an ignorable control still makes the texts differ */
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lstrcmpW(c.a, c.b), c.want) << (int)c.a[0] << " vs " << (int)c.b[0];
    EXPECT_EQ(lstrcmpW(c.b, c.a), -c.want) << "antisymmetric";
  }
  EXPECT_EQ(lstrcmpW(nullptr, nullptr), 0);
  EXPECT_EQ(lstrcmpW(nullptr, u""), -1);
  EXPECT_EQ(lstrcmpW(u"", nullptr), 1);
  EXPECT_EQ(lstrcmpiW(u"ABC", u"abc"), 0) << "the case-insensitive compare stays apart";
}

TEST(CeCollate, IndependentOfTheProcessLocale) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  std::string keep = saved ? saved : "C";
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(lstrcmpW(u"B", u"a"), 1) << "the C locale would put B first";
  std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(lstrcmpW(u"B", u"a"), 1);
  std::setlocale(LC_ALL, keep.c_str());
}

TEST(CeRand, PlatformSequenceAndRange) {
  qx_srand(1);
  const int first[] = {41, 18467, 6334, 26500, 19169};
  for (int want : first) EXPECT_EQ(qx_rand(), want);
  qx_srand(12345);
  int a = qx_rand(), b = qx_rand();
  qx_srand(12345);
  EXPECT_EQ(qx_rand(), a) << "a seed repeats its sequence";
  EXPECT_EQ(qx_rand(), b);
  std::set<int> seen;
  int low = QX_RAND_MAX, high = 0;
  for (int i = 0; i < 200000; i++) {
    int r = qx_rand();
    ASSERT_GE(r, 0);
    ASSERT_LE(r, QX_RAND_MAX);
    low = std::min(low, r), high = std::max(high, r);
    seen.insert(r);
  }
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, QX_RAND_MAX) << "the whole 15-bit range";
  EXPECT_GT(seen.size(), 30000u);
}

TEST(CeCodePage, Cp1252BothWays) {
  EXPECT_EQ(qx_cp1252_to_utf16('A'), u'A');
  EXPECT_EQ(qx_cp1252_to_utf16(0x80), u'\u20AC');
  EXPECT_EQ(qx_cp1252_to_utf16(0x9F), u'\u0178');
  EXPECT_EQ(qx_cp1252_to_utf16(0xE9), u'\u00E9');
  EXPECT_EQ(qx_cp1252_to_utf16(0x00), u'\0');
  int undefined = 0;
  for (int byte = 0; byte < 256; byte++) {
    WCHAR c = qx_cp1252_to_utf16((BYTE)byte);
    if (byte && !c) {
      undefined++;
      continue;
    }
    EXPECT_EQ(qx_utf16_to_cp1252(c), byte) << "round trip of " << byte;
  }
  EXPECT_EQ(undefined, 5) << "0x81, 0x8D, 0x8F, 0x90 and 0x9D";
  EXPECT_EQ(qx_utf16_to_cp1252(u'\u0081'), -1) << "a C1 control is not in the code page";
  EXPECT_EQ(qx_utf16_to_cp1252(u'\u0100'), -1);
  EXPECT_EQ(qx_utf16_to_cp1252(u'\u2122'), 0x99);
}

}  // namespace
