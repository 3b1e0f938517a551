/* test_escape.cpp - the escapes by destination, as tables: what each turns data into, and
 * that hostile values (quotes, entities, tags, script ends, line breaks) come out inert. */
#include <gtest/gtest.h>

#include <string>

#include "html/html.h"
#include "support/text.h"

namespace {

using Escape = void (*)(GFWideText*, const WCHAR*, int32_t);

// Runs one escape on a fresh buffer. The input goes in with its exact count, and the result is
// read back by out.length rather than up to a NUL, so a stray NUL in the output would show. The
// text is copied into result before the buffer is freed.
std::string run(Escape escape, std::u16string_view in) {
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  escape(&out, in.data(), (int32_t)in.size());
  std::string result = narrow(std::u16string_view(gfWideBufText(&out), out.length));
  gfWideBufFree(&out);
  return result;
}

// gfHtmlEscape takes a fourth argument, so these wrappers fit it to Escape: 0 turns a line break
// into <BR>, 1 keeps it as a bare LF.
void text_br(GFWideText* o, const WCHAR* t, int32_t n) { gfHtmlEscape(o, t, n, 0); }
void text_lf(GFWideText* o, const WCHAR* t, int32_t n) { gfHtmlEscape(o, t, n, 1); }

struct Case {
  const char* name;
  Escape escape;
  std::u16string in;
  std::string out;
};

TEST(HtmlEscapes, ByDestination) {
  // Each row feeds raw data, so text that is already escaped is escaped again: "100%25" becomes
  // "100%2525". In a comment a space follows any hyphen that precedes another hyphen or ends the
  // text, so "a-->b" gives "a- ->b" and "--" cannot form.
  const Case cases[] = {
      {"text lone ampersand", text_br, u"a & b", "a &amp; b"},
      {"text data entity shows as typed", text_br, u"&amp;&nbsp;", "&amp;amp;&amp;nbsp;"},
      {"text CR LF one BR", text_br, u"one\r\ntwo", "one<BR>two"},
      {"text CR LF kept LF", text_lf, u"one\r\ntwo", "one\ntwo"},
      {"text tags", text_br, u"<b>\"x\"</b>", "&lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
      {"text script end", text_br, u"</SCRIPT>", "&lt;/SCRIPT&gt;"},
      {"text non-ASCII", text_br, u"\u00e9\u4e2d", "\u00e9\u4e2d"},
      {"attr breaks out", gfHtmlAttrEscape, u"x\" onfocus='y'",
       "x&quot; onfocus=&#39;y&#39;"},
      {"attr img", gfHtmlAttrEscape, u"\"><img src=x onerror=alert(1)>",
       "&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"},
      {"attr line breaks", gfHtmlAttrEscape, u"a\r\n\tb&amp;", "a&#13;&#10;&#9;b&amp;amp;"},
      {"js quotes and breaks", gfHtmlJSEscape, u"a\"b'c\\d\r\n", "a\\\"b\\'c\\\\d\\r\\n"},
      {"js script end", gfHtmlJSEscape, u"</SCRIPT><!--", "\\x3C/SCRIPT>\\x3C!--"},
      {"js line separators", gfHtmlJSEscape, u"a\u2028b\u2029", "a\\u2028b\\u2029"},
      {"url reserved", gfHtmlUrlEncode, u"a b/c?d=e", "a%20b%2Fc%3Fd%3De"},
      {"url plus and controls", gfHtmlUrlEncode, u"1+1\r\n\x7f", "1%2B1%0D%0A%7F"},
      {"url kept", gfHtmlUrlEncode, u"A-z_0.9!$'()*,~\u00e9", "A-z_0.9!$'()*,%7E\u00e9"},
      {"url brackets", gfHtmlUrlEncode, u"[\\]^`{|}", "%5B%5C%5D%5E%60%7B%7C%7D"},
      {"url percent and quote", gfHtmlUrlEncode, u"100%25\"&#", "100%2525%22%26%23"},
      {"comment cannot end", gfHtmlCommentEscape, u"a-->b--!>c", "a- ->b- -!>c"},
      {"comment trailing hyphen", gfHtmlCommentEscape, u"x-", "x- "},
  };
  for (const Case& c : cases) EXPECT_EQ(run(c.escape, c.in), c.out) << c.name;
}

TEST(HtmlEscapes, NullAndCountedTexts) {
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  // All three calls append to one buffer: the null text must add nothing, and the counted one must
  // stop before the ampersand, or "&amp;" would appear between "ab" and the escaped quote.
  gfHtmlEscape(&out, nullptr, -1, 0);
  gfHtmlAttrEscape(&out, u"ab&", 2);                   /* only the first two characters */
  gfHtmlJSEscape(&out, u"'", -1);                      /* -1: up to the NUL */
  EXPECT_EQ(narrow(gfWideBufText(&out)), "ab\\'");
  gfWideBufFree(&out);
}

TEST(HtmlEscapes, LinksWithScriptSchemesAreRefused) {
  // Case, leading blanks or control characters and a tab inside the word do not hide a scheme.
  // "./javascript:x" passes because a slash comes before the colon, making it a relative path.
  const struct {
    const char16_t* url;
    int allowed;
  } cases[] = {
      {u"http://example.org/a?b=1", 1}, {u"orders.html#top", 1}, {u"", 1}, {nullptr, 1},
      {u"mailto:a@b.c", 1},             {u"javascript:alert(1)", 0}, {u" \x01JavaScript:x", 0},
      {u"java\tscript:x", 0},           {u"VBSCRIPT:x", 0},         {u"data:text/html,<b>", 0},
      {u"datum:x", 1},                  {u"./javascript:x", 1},
  };
  // The answer must be exactly 0 or 1. The message is built only on a failure, so narrow is not
  // called for the null row while it passes.
  for (const auto& c : cases) EXPECT_EQ(gfHtmlLinkAllowed(c.url), c.allowed) << narrow(c.url);
}

}  // namespace
