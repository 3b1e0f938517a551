/* test_utf16.cpp - the UTF-16 string runtime: formatter, compare order, case mapping,
 * copies, number conversion and UTF-8 conversion. */

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qxce.h"
#include "support/text.h"

namespace {

/* Formats into a 64-unit buffer of max units and answers the text; checks the answered
 * length against the text. */
template <typename... Args>
std::u16string format(int max, const char16_t* fmt, Args... args) {
  WCHAR buf[64];
  std::fill(std::begin(buf), std::end(buf), u'#');
  int n = qx_snprintfW(buf, max, fmt, args...);
  std::u16string text(buf);
  EXPECT_EQ(n, int(text.size())) << "answered length";
  return text;
}

struct IntCase {
  const char16_t* fmt;
  int32_t value;
  const char16_t* expected;
};

TEST(CeFormatter, IntegerDirectives) {
  static const IntCase cases[] = {
      {u"%d", 0, u"0"},
      {u"%d", -42, u"-42"},
      {u"%i", 17, u"17"},
      {u"%ld", -5, u"-5"},
      {u"%ld", INT32_MIN, u"-2147483648"},
      {u"%ld", INT32_MAX, u"2147483647"},
      {u"%lu", -1, u"4294967295"},
      {u"%u", -2, u"4294967294"},
      {u"%x", 255, u"ff"},
      {u"%X", 0xBEEF, u"BEEF"},
      {u"%lX", -1, u"FFFFFFFF"},
      {u"%02lx", 10, u"0a"},
      {u"%#x", 26, u"0x1a"},
      {u"%#x", 0, u"0"},
      {u"%hd", 0x12345, u"9029"}, /* 16 bits: 0x2345 */
      {u"%hd", 0xFFFF, u"-1"},
      {u"%5d", 42, u"   42"},
      {u"%-5d|", 42, u"42   |"},
      {u"%05d", 42, u"00042"},
      {u"%05d", -42, u"-0042"},   /* zeros go after the sign */
      {u"%-05d|", 42, u"42   |"}, /* '-' wins over '0' */
      {u"%4.4d", 7, u"0007"},
      {u"%6.6ld", 1234, u"001234"},
      {u"%2.2d", 123, u"123"}, /* never cut */
      {u"%.3d", -7, u"-007"},
      {u"%8.3d", 7, u"     007"},
      {u"%08.3d", 7, u"     007"}, /* a precision disables zero padding */
      {u"%04ld", 25, u"0025"},
      {u"%.0d", 0, u""},
      {u"%1d", 12345, u"12345"},
      {u"%c", u'Z', u"Z"},
      {u"%c", 0x20AC, u"\u20AC"},
      {u"%3c", u'a', u"  a"},
      {u"[%c]", 0, u"[]"},
  };
  for (const IntCase& c : cases) EXPECT_EQ(format(64, c.fmt, c.value), c.expected) << narrow(c.fmt);
}

TEST(CeFormatter, TextDirectives) {
  struct Case {
    const char16_t* fmt;
    const char16_t* text;
    const char16_t* expected;
  };
  static const Case cases[] = {
      {u"%s", u"abc", u"abc"},
      {u"<%s>", u"", u"<>"},
      {u"%s", nullptr, u"(null)"},
      {u"%6s|", u"abc", u"   abc|"},
      {u"%-6s|", u"abc", u"abc   |"},
      {u"%.2s", u"abc", u"ab"},
      {u"%5.1s|", u"abc", u"    a|"},
      {u"%ls", u"\u00e9t\u00e9", u"\u00e9t\u00e9"},
      {u"%s", u"\U0001F600", u"\U0001F600"},
  };
  for (const Case& c : cases) EXPECT_EQ(format(64, c.fmt, c.text), c.expected) << narrow(c.fmt);
}

TEST(CeFormatter, LiteralsAndUnknownDirectives) {
  EXPECT_EQ(format(64, u"100%%"), u"100%");
  EXPECT_EQ(format(64, u"%%%2X", 0x3A), u"%3A");
  EXPECT_EQ(format(64, u"a%yb"), u"a%yb"); /* unknown: copied, no argument used */
  EXPECT_EQ(format(64, u"%5q|%d", 3), u"%5q|3");
  EXPECT_EQ(format(64, u"%hs|%d", 3), u"%hs|3"); /* 8-bit text is not ours */
  EXPECT_EQ(format(64, u"end%"), u"end%");
  EXPECT_EQ(format(64, u"end%-5"), u"end%-5");
}

/* long is 32 bits: a %ld argument passed as int32_t must not swallow its neighbour. */
TEST(CeFormatter, LongArgumentsAre32Bits) {
  EXPECT_EQ(format(64, u"%ld|%d|%lu|%s", int32_t(-1), 7, uint32_t(0x80000000u), u"x"),
            u"-1|7|2147483648|x");
  EXPECT_EQ(
      format(64, u"%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d:%6.6ld", 2024, 3, 9, 7, 5, 0, int32_t(4200)),
      u"2024-03-09 07:05:00:004200");
  EXPECT_EQ(format(64, u"#%02lx%02lx%02lx", uint32_t(255), uint32_t(0), uint32_t(16)), u"#ff0010");
}

TEST(CeFormatter, TruncatesAtMax) {
  EXPECT_EQ(format(5, u"abcdefgh"), u"abcd");
  EXPECT_EQ(format(4, u"%d", 123456), u"123");
  EXPECT_EQ(format(6, u"%-8s|", u"ab"), u"ab   ");
  EXPECT_EQ(format(1, u"abc"), u"");
  EXPECT_EQ(format(3, u"a\U0001F600"), u"a"); /* no lone half of a pair at the cut */
  EXPECT_EQ(format(4, u"a\U0001F600"), u"a\U0001F600");

  WCHAR buf[4] = {u'x', u'y', u'z', 0};
  EXPECT_EQ(qx_snprintfW(buf, 0, u"abc"), 0);
  EXPECT_EQ(std::u16string(buf), u"xyz"); /* max 0 writes nothing */
  EXPECT_EQ(qx_snprintfW(nullptr, 10, u"abc"), 0);
}

TEST(CeFormatter, WsprintfIsUnbounded) {
  std::u16string big(3000, u'q');
  std::vector<WCHAR> buf(4000, u'#');
  EXPECT_EQ(wsprintfW(buf.data(), u"<%s>%d", big.c_str(), 9), 3003);
  EXPECT_EQ(std::u16string(buf.data()), u"<" + big + u">9");
}

/* ---- compare and case ------------------------------------------------------------------------ */

int sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(CeCompare, FoldsToLowerThenComparesUnits) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int expected;
  };
  static const Case cases[] = {
      {u"abc", u"ABC", 0},
      {u"A_", u"AB", -1}, /* '_' 0x5F < 'b' 0x62; upper-case folding would say the reverse */
      {u"_", u"a", -1},
      {u"[", u"a", -1},
      {u"^", u"AND", -1},
      {u">=", u"^", -1},
      {u"ABC", u"abd", -1},
      {u"abc", u"ab", 1},
      {u"", u"a", -1},
      {nullptr, u"", 0},
      {nullptr, u"a", -1},
      {u"\u00c4RGER", u"\u00e4rger", 0},
      {u"\u00e9", u"F", 1},                              /* 0xE9 > 'f' */
      {u"\u042f\u0411", u"\u044f\u0431", 0},             /* Cyrillic */
      {u"\u03a3\u039f\u03a6", u"\u03c3\u03bf\u03c6", 0}, /* Greek */
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(lstrcmpiW(c.a, c.b)), c.expected);
    EXPECT_EQ(sign(lstrcmpiW(c.b, c.a)), -c.expected);
  }
}

TEST(CeCompare, SortsKeywordTablesInTheExpectedOrder) {
  std::vector<std::u16string> words = {
      u"HEADERS",     u"HEADER_TOP_MARGIN", u"HEADER_BOTTOM_MARGIN", u"HEADER",
      u"CHECKBOX.3D", u"CHECKBOX.LEFTTEXT", u"CHECKBOX.OFF"};
  std::sort(words.begin(), words.end(), [](const std::u16string& a, const std::u16string& b) {
    return lstrcmpiW(a.c_str(), b.c_str()) < 0;
  });
  const std::vector<std::u16string> expected = {
      u"CHECKBOX.3D",          u"CHECKBOX.LEFTTEXT", u"CHECKBOX.OFF", u"HEADER",
      u"HEADER_BOTTOM_MARGIN", u"HEADER_TOP_MARGIN", u"HEADERS"};
  EXPECT_EQ(words, expected);
}

TEST(CeCompare, BoundedAndBinary) {
  EXPECT_EQ(qx_strncmpiW(u"HEADERx", u"headery", 6), 0);
  EXPECT_LT(qx_strncmpiW(u"HEADERx", u"headery", 7), 0);
  EXPECT_EQ(qx_strncmpiW(u"a", u"b", 0), 0);
  EXPECT_EQ(qx_strncmpiW(u"ab", u"AB", 100), 0); /* stops at the zero */
  EXPECT_GT(qx_strcmpW(u"a", u"B"), 0);          /* binary: 'a' 0x61 > 'B' 0x42 */
  EXPECT_LT(qx_strcmpW(u"B", u"a"), 0);
  EXPECT_EQ(qx_strcmpW(u"same", u"same"), 0);
  EXPECT_LT(qx_strcmpW(u"ab", u"abc"), 0);
  EXPECT_EQ(qx_strncmpW(u"abcX", u"abcY", 3), 0);
  EXPECT_LT(qx_strcmpW(u"\U0001F600", u"\uFFFF"), 0); /* by code unit: 0xD83D < 0xFFFF */
}

TEST(CeCaseMapping, Pairs) {
  static const char16_t pairs[][2] = {
      {u'A', u'a'},     {u'Z', u'z'},     {0x00C0, 0x00E0}, {0x00DE, 0x00FE}, {0x0178, 0x00FF},
      {0x0100, 0x0101}, {0x0141, 0x0142}, {0x017D, 0x017E}, {0x01CD, 0x01CE}, {0x0386, 0x03AC},
      {0x038F, 0x03CE}, {0x0391, 0x03B1}, {0x03A9, 0x03C9}, {0x0401, 0x0451}, {0x0410, 0x0430},
      {0x042F, 0x044F}, {0x0462, 0x0463}, {0x04C1, 0x04C2}, {0x0531, 0x0561}, {0x1EA0, 0x1EA1},
      {0xFF21, 0xFF41},
      /* Latin Extended-B: o and u horn, the DZ/LJ/NJ/DZ digraphs' capitals, U+0180-01BF and
       * U+0220-024F, whose partners lie outside the block */
      {0x01A0, 0x01A1}, {0x01AF, 0x01B0}, {0x01C4, 0x01C6}, {0x01C7, 0x01C9}, {0x01CA, 0x01CC},
      {0x01F1, 0x01F3}, {0x0181, 0x0253}, {0x0186, 0x0254}, {0x0187, 0x0188}, {0x018F, 0x0259},
      {0x01B7, 0x0292}, {0x0243, 0x0180}, {0x01BC, 0x01BD}, {0x0220, 0x019E}, {0x023A, 0x2C65},
      {0x0241, 0x0242}, {0x0246, 0x0247}, {0x024E, 0x024F},
      /* Greek U+0370-037F and U+03CF-03FF */
      {0x0370, 0x0371}, {0x0376, 0x0377}, {0x03FD, 0x037B}, {0x03FF, 0x037D}, {0x037F, 0x03F3},
      {0x03CF, 0x03D7}, {0x03F7, 0x03F8}, {0x03F9, 0x03F2}, {0x03FA, 0x03FB},
  };
  for (const auto& p : pairs) {
    EXPECT_EQ(qx_tolowerW(p[0]), p[1]) << std::hex << int(p[0]);
    EXPECT_EQ(qx_toupperW(p[1]), p[0]) << std::hex << int(p[1]);
    EXPECT_EQ(qx_tolowerW(p[1]), p[1]);
    EXPECT_EQ(qx_toupperW(p[0]), p[0]);
  }
}

TEST(CeCaseMapping, NonLettersAndOneWayMappings) {
  static const char16_t unchanged[] = {u'1',   u'@',   u'[',   u'_',   0x00D7, 0x00F7,
                                       0x00DF, 0x0138, 0x03A2, 0x4E2D, 0xD83D};
  for (char16_t c : unchanged) {
    EXPECT_EQ(qx_tolowerW(c), c) << std::hex << int(c);
    EXPECT_EQ(qx_toupperW(c), c) << std::hex << int(c);
  }
  EXPECT_EQ(qx_tolowerW(0x0130), u'i'); /* I with dot */
  EXPECT_EQ(qx_toupperW(u'i'), u'I');
  EXPECT_EQ(qx_toupperW(0x0131), u'I');   /* dotless i */
  EXPECT_EQ(qx_toupperW(0x03C2), 0x03A3); /* final sigma */
  EXPECT_EQ(qx_tolowerW(0x03A3), 0x03C3);
  EXPECT_EQ(qx_toupperW(0x00B5), 0x039C); /* micro sign */
  EXPECT_EQ(qx_tolowerW(0x212A), u'k');   /* Kelvin sign */
  EXPECT_EQ(qx_toupperW(u'k'), u'K');
  /* the title-case digraphs: upper- and lower-case partners of their own */
  for (char16_t title : {0x01C5, 0x01C8, 0x01CB, 0x01F2}) {
    EXPECT_EQ(qx_toupperW(title), title - 1) << std::hex << int(title);
    EXPECT_EQ(qx_tolowerW(title), title + 1) << std::hex << int(title);
  }
}

/* Upper and lower case are each other's inverse over all 65536 units, except for the few
 * letters whose mapping is one-way by nature. A mapping that reaches a letter without
 * coming back shows here. */
TEST(CeCaseMapping, InverseOverEveryUnit) {
  const std::u16string titles = u"\u01c5\u01c8\u01cb\u01f2"; /* Dz, Lj, Nj, Dz digraphs */
  /* micro, dotless i, long s, ypogegrammeni, final sigma; the Greek symbol forms of beta ..
   * epsilon; the old Cyrillic variants; long s with dot, prosgegrammeni */
  const std::u16string upperOnly = titles + u"\u00b5\u0131\u017f\u0345\u03c2"
                                            u"\u03d0\u03d1\u03d5\u03d6\u03f0\u03f1\u03f5"
                                            u"\u1c80\u1c81\u1c82\u1c83\u1c84\u1c85\u1c86\u1c87\u1c88"
                                            u"\u1e9b\u1fbe";
  /* I with dot, theta symbol, capital sharp s, Ohm, Kelvin, Angstrom */
  const std::u16string lowerOnly = titles + u"\u0130\u03f4\u1e9e\u2126\u212a\u212b";
  int faults = 0;
  for (uint32_t u = 0; u <= 0xFFFF && faults < 5; u++) {
    char16_t c = char16_t(u), up = qx_toupperW(c), low = qx_tolowerW(c);
    bool bad = (up != c && qx_tolowerW(up) != c && upperOnly.find(c) == std::u16string::npos) ||
               (low != c && qx_toupperW(low) != c && lowerOnly.find(c) == std::u16string::npos) ||
               qx_tolowerW(low) != low;
    if (bad) {
      ADD_FAILURE() << "case mapping not inverse at " << std::hex << u;
      faults++;
    }
  }
}

TEST(CeCaseMapping, InPlaceConversions) {
  WCHAR text[] = u"Gr\u00fc\u00dfe, \u041c\u0438\u0440! \u03b1\u03b2\u03c2";
  EXPECT_EQ(CharUpperW(text), text);
  EXPECT_EQ(std::u16string(text), u"GR\u00dc\u00dfE, \u041c\u0418\u0420! \u0391\u0392\u03a3");
  EXPECT_EQ(CharLowerW(text), text);
  EXPECT_EQ(std::u16string(text), u"gr\u00fc\u00dfe, \u043c\u0438\u0440! \u03b1\u03b2\u03c3");
  EXPECT_EQ(CharLowerW(nullptr), nullptr);

  WCHAR buf[] = {u'a', u'b', 0, u'c', u'd', 0};
  EXPECT_EQ(CharUpperBuffW(buf, 4), 4u); /* runs over the zero, stops at the length */
  EXPECT_EQ(std::u16string(buf, 5), std::u16string(u"AB\0Cd", 5));
  EXPECT_EQ(CharLowerBuffW(buf, 2), 2u);
  EXPECT_EQ(std::u16string(buf, 5), std::u16string(u"ab\0Cd", 5));
}

/* ---- lengths and copies ---------------------------------------------------------------------- */

/* The length is read a block at a time: every place a text can start in a block, every
 * length across several blocks, and units with one zero byte (0x0100, 0x00FF) that must
 * not read as the end. */
TEST(CeCopy, LengthFromEveryPlaceOfABlock) {
  alignas(32) char16_t block[96];
  for (int start = 0; start < 16; start++)
    for (int length = 0; length < 64; length++) {
      std::fill(std::begin(block), std::end(block), u'\xFFFF');
      for (int i = 0; i < length; i++) block[start + i] = i % 3 == 0 ? u'\x0100' : i % 3 == 1 ? u'\x00FF' : u'x';
      block[start + length] = 0;
      ASSERT_EQ(lstrlenW(block + start), length) << "start " << start;
    }
}

TEST(CeCopy, LengthsAndCopies) {
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(u""), 0);
  EXPECT_EQ(lstrlenW(u"a\U0001F600"), 3); /* code units */
  /* every start alignment and every length near the block steps: the zero is found in the
     unit it stands in, whatever the units after it hold */
  alignas(64) WCHAR units[160];
  for (int start = 0; start < 16; start++) {
    for (int length = 0; length < 100; length++) {
      for (WCHAR& u : units) u = u'x';
      units[start + length] = 0;
      EXPECT_EQ(lstrlenW(units + start), length) << "start " << start << " length " << length;
    }
  }

  WCHAR buf[16];
  EXPECT_EQ(lstrcpyW(buf, u"abc"), buf);
  EXPECT_EQ(lstrcatW(buf, u"de"), buf);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  lstrcatW(buf, nullptr);
  EXPECT_EQ(std::u16string(buf), u"abcde");
  lstrcpyW(buf, nullptr);
  EXPECT_EQ(std::u16string(buf), u"");
}

TEST(CeCopy, BoundedCopyCountsTheZero) {
  struct Case {
    const char16_t* src;
    int max;
    const char16_t* expected;
  };
  static const Case cases[] = {
      {u"abcdef", 4, u"abc"}, {u"abc", 4, u"abc"},        {u"abc", 1, u""},
      {nullptr, 4, u""},      {u"a\U0001F600b", 3, u"a"}, {u"a\U0001F600b", 4, u"a\U0001F600"},
  };
  for (const Case& c : cases) {
    WCHAR buf[8];
    std::fill(std::begin(buf), std::end(buf), u'#');
    EXPECT_EQ(lstrcpynW(buf, c.src, c.max), buf);
    EXPECT_EQ(std::u16string(buf), c.expected);
  }
  WCHAR untouched[2] = {u'x', 0};
  lstrcpynW(untouched, u"abc", 0);
  EXPECT_EQ(untouched[0], u'x');
}

TEST(CeSearch, CharAndText) {
  LPCWSTR s = u"key=value=x";
  EXPECT_EQ(qx_strchrW(s, u'='), s + 3);
  EXPECT_EQ(qx_strchrW(s, u'#'), nullptr);
  EXPECT_EQ(qx_strchrW(s, 0), s + 11);
  EXPECT_EQ(qx_strstrW(s, u"value"), s + 4);
  EXPECT_EQ(qx_strstrW(s, u"=x"), s + 9);
  EXPECT_EQ(qx_strstrW(s, u"valuex"), nullptr);
  EXPECT_EQ(qx_strstrW(s, u""), s);
  LPCWSTR t = u"aaab";
  EXPECT_EQ(qx_strstrW(t, u"aab"), t + 1);
}

/* ---- numbers ----------------------------------------------------------------------------------
 */

TEST(CeNumbers, Wtol) {
  struct Case {
    const char16_t* text;
    long expected;
  };
  static const Case cases[] = {
      {u"123", 123},
      {u"  -42x", -42},
      {u"+7", 7},
      {u"\t\n 9", 9},
      {u"abc", 0},
      {u"", 0},
      {u"12 34", 12},
      {u"- 5", 0},
      {u"2147483647", INT32_MAX},
      {u"2147483648", INT32_MAX},
      {u"-2147483648", INT32_MIN},
      {u"-99999999999999999999", INT32_MIN},
      {u"\uff11", 0}, /* fullwidth digits are not digits */
  };
  for (const Case& c : cases) EXPECT_EQ(qx_wtol(c.text), c.expected);
  EXPECT_EQ(qx_wtol(nullptr), 0);
}

TEST(CeNumbers, Wcstod) {
  struct Case {
    const char16_t* text;
    double expected;
    int consumed;
  };
  static const Case cases[] = {
      {u"3.25", 3.25, 4}, {u"  -1.5e3xyz", -1500.0, 8},
      {u"1e", 1.0, 1},    {u"1e+", 1.0, 1},
      {u"2E-2", 0.02, 4}, {u".5", 0.5, 2},
      {u"5.", 5.0, 2},    {u"+0", 0.0, 2},
      {u".", 0.0, 0},     {u"abc", 0.0, 0},
      {u"  ", 0.0, 0},    {u"-", 0.0, 0},
      {u"0x1A", 0.0, 1},  {u"inf", 0.0, 0},
      {u"1,5", 1.0, 1},   {u"1e-400", 0.0, 6},
  };
  for (const Case& c : cases) {
    LPCWSTR end = nullptr;
    EXPECT_DOUBLE_EQ(qx_wcstod(c.text, &end), c.expected) << narrow(c.text);
    EXPECT_EQ(end - c.text, c.consumed);
  }
  LPCWSTR end = nullptr;
  EXPECT_EQ(qx_wcstod(u"1e400", &end), HUGE_VAL);
  EXPECT_EQ(qx_wcstod(u"-1e400", nullptr), -HUGE_VAL);
  EXPECT_EQ(qx_wcstod(u"0.1", nullptr), 0.1); /* correctly rounded */
  EXPECT_EQ(qx_wcstod(nullptr, &end), 0.0);
  EXPECT_EQ(end, nullptr);
}

/* ---- UTF-8 ------------------------------------------------------------------------------------
 */

TEST(CeUtf8, RoundTripWithSurrogatePair) {
  const char* utf8 = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"; /* a, e acute, euro, U+1F600 */
  WCHAR wide[8];
  ASSERT_EQ(qx_utf8_to_utf16(utf8, wide, 8), 5);
  EXPECT_EQ(std::u16string(wide), (std::u16string{u'a', 0x00E9, 0x20AC, 0xD83D, 0xDE00}));
  char back[16];
  ASSERT_EQ(qx_utf16_to_utf8(wide, back, 16), 10);
  EXPECT_STREQ(back, utf8);
}

TEST(CeUtf8, TooSmallAndMeasuring) {
  const char* utf8 = "a\xF0\x9F\x98\x80";
  EXPECT_EQ(qx_utf8_to_utf16(utf8, nullptr, 0), 3);
  WCHAR wide[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(qx_utf8_to_utf16(utf8, wide, 3), -1); /* three units and the zero need four */
  EXPECT_EQ(wide[0], 0);
  EXPECT_EQ(qx_utf8_to_utf16(utf8, wide, 4), 3);
  EXPECT_EQ(qx_utf8_to_utf16(utf8, wide, 0), -1);

  EXPECT_EQ(qx_utf16_to_utf8(u"\u20AC", nullptr, 0), 3);
  char narrow[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(qx_utf16_to_utf8(u"\u20AC", narrow, 3), -1);
  EXPECT_EQ(narrow[0], 0);
  EXPECT_EQ(qx_utf16_to_utf8(u"\u20AC", narrow, 4), 3);
  EXPECT_EQ(qx_utf16_to_utf8(nullptr, narrow, 4), 0);
  EXPECT_STREQ(narrow, "");
}

/* ASCII runs are copied several bytes at a time: runs shorter than, equal to and longer than
 * such a step, a sequence right after one, a sequence cut by the end, and an output that
 * runs out of room inside a run. */
TEST(CeUtf8, AsciiRunsBesideSequences) {
  const char16_t R = 0xFFFD;
  for (size_t n : {1, 7, 8, 9, 15, 16, 17, 40}) {
    std::string in = std::string(n, 'a') + "\xC3\xA9" + std::string(n, 'b') + "\xE2\x82";
    std::u16string expected = std::u16string(n, u'a') + u'\u00E9' + std::u16string(n, u'b') + R;
    std::vector<WCHAR> out(expected.size() + 1);
    EXPECT_EQ(qx_utf8_to_utf16(in.c_str(), nullptr, 0), (int)expected.size()) << n;
    ASSERT_EQ(qx_utf8_to_utf16(in.c_str(), out.data(), (int)out.size()), (int)expected.size()) << n;
    EXPECT_EQ(std::u16string(out.data()), expected) << n;

    std::string run(n + 3, 'x');
    EXPECT_EQ(qx_utf8_to_utf16(run.c_str(), out.data(), (int)n + 1), -1) << n;  /* room for n */
    EXPECT_EQ(out[0], 0) << n;
    std::vector<WCHAR> fits(n + 4);
    EXPECT_EQ(qx_utf8_to_utf16(run.c_str(), fits.data(), (int)n + 4), (int)n + 3) << n;
    EXPECT_EQ(std::u16string(fits.data()), std::u16string(n + 3, u'x')) << n;
  }
}

TEST(CeUtf8, MalformedInputBecomesReplacement) {
  struct Case {
    const char* in;
    std::u16string expected;
  };
  const char16_t R = 0xFFFD;
  const Case cases[] = {
      {"\xC0\xAF", {R, R}},               /* overlong '/' */
      {"\xE0\x80\xAF", {R, R, R}},        /* overlong, three bytes */
      {"\xED\xA0\x80", {R, R, R}},        /* an encoded surrogate */
      {"\xF4\x90\x80\x80", {R, R, R, R}}, /* past U+10FFFF */
      {"a\x80"
       "b",
       {u'a', R, u'b'}}, /* stray continuation */
      {"\xE2\x82"
       "x",
       {R, u'x'}},       /* cut sequence: one replacement */
      {"\xE2\x82", {R}}, /* cut by the end */
      {"\xFF"
       "a",
       {R, u'a'}},
  };
  for (const Case& c : cases) {
    WCHAR out[16];
    int n = qx_utf8_to_utf16(c.in, out, 16);
    EXPECT_EQ(std::u16string(out, n > 0 ? n : 0), c.expected);
  }
  const WCHAR lone[] = {0xD800, u'x', u'y', 0xDC00, 0};
  char narrow[16];
  EXPECT_EQ(qx_utf16_to_utf8(lone, narrow, 16), 8);
  EXPECT_STREQ(narrow, "\xEF\xBF\xBDxy\xEF\xBF\xBD");
}

}  // namespace
