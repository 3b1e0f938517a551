/* escape.cpp - the escapes by destination: element text, attribute values, JavaScript string
 * literals, URL components and comments. Each turns data into text that the browser reads
 * back as exactly that data, and never as markup or code. */
#include <initializer_list>
#include <string>

#include "html/html.h"

static int32_t length_of(const WCHAR* text, int32_t n) {
  if (n >= 0) return n;
  int32_t length = 0;
  while (text[length]) length++;
  return length;
}

/* The characters below 64 that a mask names (bit c for character c). */
constexpr uint64_t mask_of(std::initializer_list<char> characters) {
  uint64_t mask = 0;
  for (char c : characters) mask |= uint64_t{1} << c;
  return mask;
}

/* The one loop of the escapes: pick answers a character's replacement (NULL: the character
 * stays; "": it is dropped), using scratch (8 chars) when it makes one; runs of characters
 * that stay are appended whole. With a mask, only the characters below 64 it names can be
 * replaced and no other is put to pick (0: every character is asked). */
template <uint64_t only, typename Pick>
static void escape_by(GFWideText* out, const WCHAR* text, int32_t n, Pick pick) {
  if (!text) return;
  int32_t from = 0, i = 0;
  char scratch[8];
  for (; n < 0 ? text[i] != 0 : i < n; i++) {   /* n < 0: up to the NUL, in the same pass */
    if constexpr (only != 0)
      if (text[i] >= 64 || !((only >> text[i]) & 1)) continue;
    const char* replacement = pick(text[i], scratch);
    if (!replacement) continue;
    gfWideBufPut(out, text + from, i - from);
    gfWideBufPutAscii(out, replacement, __builtin_strlen(replacement));
    from = i + 1;
  }
  gfWideBufPut(out, text + from, i - from);
}

/* A masked escape whose text mostly needs nothing: the characters are copied straight into
 * room made for all of them up to the first one to replace; from there the general loop. */
template <uint64_t only, typename Pick>
static void escape_masked(GFWideText* out, const WCHAR* text, int32_t n, Pick pick) {
  if (!text) return;
  n = length_of(text, n);
  if (n <= 0) return;
  if (!gfWideBufReserve(out, n)) {
    escape_by<only>(out, text, n, pick);
    return;
  }
  WCHAR* to = out->text + out->length;
  int32_t i = 0;
  for (; i < n; i++) {
    WCHAR c = text[i];
    if (c < 64 && ((only >> c) & 1)) break;
    to[i] = c;
  }
  out->length += i;
  out->text[out->length] = 0;
  if (i < n) escape_by<only>(out, text + i, n - i, pick);
}

constexpr uint64_t kTextSpecial = mask_of({'\r', '\n', '"', '&', '<', '>'});
static_assert(kTextSpecial == kGfHtmlTextSpecial, "the element-text escape's characters");
constexpr uint64_t kAttrSpecial = mask_of({'&', '"', '\'', '<', '>', '\r', '\n', '\t'});

void gfHtmlEscape(GFWideText* out, const WCHAR* text, int32_t n, int keep_line_feeds) {
  escape_masked<kTextSpecial>(out, text, n, [keep_line_feeds](WCHAR c, char*) -> const char* {
    switch (c) {
      case u'\r': return "";
      case u'\n': return keep_line_feeds ? "\n" : "<BR>";
      case u'"': return "&quot;";
      case u'&': return "&amp;";
      case u'<': return "&lt;";
      case u'>': return "&gt;";
      default: return nullptr;
    }
  });
}

void gfHtmlEscapeTail(GFWideText* out, int32_t start, int keep_line_feeds) {
  if (out->failed || !out->text || start < 0) return;
  int32_t i = start;
  for (; i < out->length; i++) {
    WCHAR c = out->text[i];
    if (c < 64 && ((kTextSpecial >> c) & 1)) break;
  }
  if (i >= out->length) return;           /* nothing to replace: the text stays */
  std::u16string tail(out->text + i, (size_t)(out->length - i));
  out->length = i;
  out->text[i] = 0;
  gfHtmlEscape(out, tail.data(), (int32_t)tail.size(), keep_line_feeds);
}

void gfHtmlAttrEscape(GFWideText* out, const WCHAR* text, int32_t n) {
  escape_masked<kAttrSpecial>(out, text, n, [](WCHAR c, char*) -> const char* {
    switch (c) {
      case u'&': return "&amp;";
      case u'"': return "&quot;";
      case u'\'': return "&#39;";
      case u'<': return "&lt;";
      case u'>': return "&gt;";
      case u'\r': return "&#13;";
      case u'\n': return "&#10;";
      case u'\t': return "&#9;";
      default: return nullptr;
    }
  });
}

void gfHtmlJSEscape(GFWideText* out, const WCHAR* text, int32_t n) {
  escape_by<0>(out, text, n, [](WCHAR c, char*) -> const char* {
    switch (c) {
      case u'\n': return "\\n";
      case u'\r': return "\\r";
      case u'"': return "\\\"";
      case u'\'': return "\\'";
      case u'\\': return "\\\\";
      case u'<': return "\\x3C";
      case 0x2028: return "\\u2028";
      case 0x2029: return "\\u2029";
      default: return nullptr;
    }
  });
}

static bool url_reserved(WCHAR c) {
  return c < 0x20 || c == 0x7F || c == u' ' || c == u'"' || c == u'#' || c == u'%' || c == u'&' ||
         c == u'+' || c == u'/' || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5E) ||
         c == 0x60 || (c >= 0x7B && c <= 0x7E);
}

void gfHtmlUrlEncode(GFWideText* out, const WCHAR* text, int32_t n) {
  escape_by<0>(out, text, n, [](WCHAR c, char* code) -> const char* {
    static const char hex[] = "0123456789ABCDEF";
    if (!url_reserved(c)) return nullptr;
    code[0] = '%', code[1] = hex[(c >> 4) & 15], code[2] = hex[c & 15], code[3] = 0;
    return code;
  });
}

void gfHtmlCommentEscape(GFWideText* out, const WCHAR* text, int32_t n) {
  if (!text) return;
  n = length_of(text, n);
  for (int32_t i = 0; i < n; i++) {
    gfWideBufAppendChar(out, text[i]);
    if (text[i] == u'-' && (i + 1 == n || text[i + 1] == u'-')) gfWideBufAppendChar(out, u' ');
  }
}

int gfHtmlLinkAllowed(const WCHAR* url) {
  if (!url) return 1;
  /* The scheme as a browser reads it: leading blanks and controls skipped, tabs and line
   * breaks inside dropped, letters folded. */
  const WCHAR* p = url;
  while (*p && *p <= 0x20) p++;
  char scheme[16];
  int32_t k = 0;
  for (; *p && k < 15; p++) {
    WCHAR c = *p;
    if (c == u'\t' || c == u'\n' || c == u'\r') continue;
    if (c == u':') break;
    if (c >= u'A' && c <= u'Z') c = (WCHAR)(c - u'A' + u'a');
    if (c > 0x7F) return 1;
    scheme[k++] = (char)c;
  }
  if (*p != u':') return 1;
  scheme[k] = 0;
  static const char* const refused[] = {"javascript", "vbscript", "data"};
  for (const char* name : refused) {
    const char* a = name;
    const char* b = scheme;
    while (*a && *a == *b) a++, b++;
    if (!*a && !*b) return 0;
  }
  return 1;
}
