/* escape.cpp - the escapes by destination: element text, attribute values, JavaScript string
 * literals, URL components and comments. Each turns data into text that the browser reads
 * back as exactly that data, and never as markup or code. */
#include "html/html.h"

static int32_t length_of(const WCHAR* text, int32_t n) {
  if (n >= 0) return n;
  int32_t length = 0;
  while (text[length]) length++;
  return length;
}

/* Appends the run [from, at) of text unchanged, then the replacement. */
static void flush_then(GFWideText* out, const WCHAR* text, int32_t* from, int32_t at, const char* replacement) {
  gfWideBufAppend(out, text + *from, at - *from);
  if (replacement) gfWideBufAppendAscii(out, replacement);
  *from = at + 1;
}

void gfHtmlEscape(GFWideText* out, const WCHAR* text, int32_t n, int keep_line_feeds) {
  if (!text) return;
  n = length_of(text, n);
  int32_t from = 0;
  for (int32_t i = 0; i < n; i++) {
    switch (text[i]) {
      case u'\r': flush_then(out, text, &from, i, nullptr); break;
      case u'\n': flush_then(out, text, &from, i, keep_line_feeds ? "\n" : "<BR>"); break;
      case u'"': flush_then(out, text, &from, i, "&quot;"); break;
      case u'&': flush_then(out, text, &from, i, "&amp;"); break;
      case u'<': flush_then(out, text, &from, i, "&lt;"); break;
      case u'>': flush_then(out, text, &from, i, "&gt;"); break;
      default: break;
    }
  }
  gfWideBufAppend(out, text + from, n - from);
}

void gfHtmlAttrEscape(GFWideText* out, const WCHAR* text, int32_t n) {
  if (!text) return;
  n = length_of(text, n);
  int32_t from = 0;
  for (int32_t i = 0; i < n; i++) {
    switch (text[i]) {
      case u'&': flush_then(out, text, &from, i, "&amp;"); break;
      case u'"': flush_then(out, text, &from, i, "&quot;"); break;
      case u'\'': flush_then(out, text, &from, i, "&#39;"); break;
      case u'<': flush_then(out, text, &from, i, "&lt;"); break;
      case u'>': flush_then(out, text, &from, i, "&gt;"); break;
      case u'\r': flush_then(out, text, &from, i, "&#13;"); break;
      case u'\n': flush_then(out, text, &from, i, "&#10;"); break;
      case u'\t': flush_then(out, text, &from, i, "&#9;"); break;
      default: break;
    }
  }
  gfWideBufAppend(out, text + from, n - from);
}

void gfHtmlJSEscape(GFWideText* out, const WCHAR* text, int32_t n) {
  if (!text) return;
  n = length_of(text, n);
  int32_t from = 0;
  for (int32_t i = 0; i < n; i++) {
    switch (text[i]) {
      case u'\n': flush_then(out, text, &from, i, "\\n"); break;
      case u'\r': flush_then(out, text, &from, i, "\\r"); break;
      case u'"': flush_then(out, text, &from, i, "\\\""); break;
      case u'\'': flush_then(out, text, &from, i, "\\'"); break;
      case u'\\': flush_then(out, text, &from, i, "\\\\"); break;
      case u'<': flush_then(out, text, &from, i, "\\x3C"); break;
      case 0x2028: flush_then(out, text, &from, i, "\\u2028"); break;
      case 0x2029: flush_then(out, text, &from, i, "\\u2029"); break;
      default: break;
    }
  }
  gfWideBufAppend(out, text + from, n - from);
}

static bool url_reserved(WCHAR c) {
  return c < 0x20 || c == 0x7F || c == u' ' || c == u'"' || c == u'#' || c == u'%' || c == u'&' ||
         c == u'+' || c == u'/' || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x5E) ||
         c == 0x60 || (c >= 0x7B && c <= 0x7E);
}

void gfHtmlUrlEncode(GFWideText* out, const WCHAR* text, int32_t n) {
  if (!text) return;
  n = length_of(text, n);
  static const char hex[] = "0123456789ABCDEF";
  int32_t from = 0;
  for (int32_t i = 0; i < n; i++) {
    if (!url_reserved(text[i])) continue;
    char code[4] = {'%', hex[(text[i] >> 4) & 15], hex[text[i] & 15], 0};
    flush_then(out, text, &from, i, code);
  }
  gfWideBufAppend(out, text + from, n - from);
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
