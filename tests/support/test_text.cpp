/* test_text.cpp - the tests' own UTF-8 and UTF-16 conversions (support/text.h): characters
 * of every length, surrogate pairs, malformed input, and agreement with the platform's
 * converters on well-formed text. */
#include "text.h"

#include <gtest/gtest.h>

#include "qxce.h"

namespace {

/* One text in both forms: a, e acute (2 bytes), euro (3 bytes), U+1F600 (4 bytes, a pair). */
struct Pair {
  std::string utf8;
  std::u16string utf16;
} const pairs[] = {
    {"", u""},
    {"plain ASCII\x01", u"plain ASCII\x01"},
    {"a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"a\u00E9\u20AC\U0001F600"},
    {"\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\uFFFF\U0010FFFF"},        /* last of each plane */
    {"\xF0\x90\x80\x80", u"\U00010000"},                           /* first past the BMP */
};

TEST(TestText, ConvertsBothWaysWithSurrogatePairs) {
  for (const Pair& p : pairs) {
    EXPECT_EQ(widen(p.utf8), p.utf16) << p.utf8;
    EXPECT_EQ(narrow(p.utf16), p.utf8) << p.utf8;
    EXPECT_EQ(narrow(p.utf16.c_str()), p.utf8) << p.utf8;
  }
  EXPECT_EQ(widen("\xF0\x9F\x98\x80").size(), 2u) << "one character, two code units";
  EXPECT_EQ(narrow(static_cast<const char16_t*>(nullptr)), "(null)");
}

TEST(TestText, MalformedTextBecomesReplacementCharacters) {
  struct {
    std::string utf8;
    std::u16string utf16;
  } const cases[] = {
      {"a\x80z", u"a\uFFFDz"},                         /* stray continuation byte */
      {"\xC3", u"\uFFFD"},                             /* cut off at the end */
      {"\xE2\x82z", u"\uFFFD\uFFFDz"},                 /* cut off before z */
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                   /* overlong slash */
      {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},         /* overlong, three bytes */
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},         /* a surrogate written as UTF-8 */
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, /* past U+10FFFF */
  };
  for (const auto& c : cases) EXPECT_EQ(widen(c.utf8), c.utf16) << testing::PrintToString(c.utf8);

  const char16_t lone[][3] = {{0xD83D, u'x', 0}, {0xDE00, 0, 0}, {u'x', 0xD83D, 0}};
  const char* want[] = {"\xEF\xBF\xBDx", "\xEF\xBF\xBD", "x\xEF\xBF\xBD"};
  for (int i = 0; i < 3; i++) EXPECT_EQ(narrow(lone[i]), want[i]) << i;
  const char16_t swapped[] = {0xDE00, 0xD83D, 0};               /* low before high: no pair */
  EXPECT_EQ(narrow(swapped), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(TestText, AgreesWithThePlatformOnWellFormedText) {
  for (const Pair& p : pairs) {
    char bytes[64];
    WCHAR units[64];
    ASSERT_GE(qx_utf16_to_utf8(p.utf16.c_str(), bytes, sizeof bytes), 0);
    ASSERT_GE(qx_utf8_to_utf16(p.utf8.c_str(), units, 64), 0);
    EXPECT_EQ(narrow(p.utf16), bytes);
    EXPECT_EQ(widen(p.utf8), units);
  }
}

}  // namespace
