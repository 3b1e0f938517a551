/* html.h - what the HTML layer offers: the growable UTF-16 text the page writers and the text
 * export append to, the escapes by destination (element text, attribute values, JavaScript
 * strings, URLs, comments), the tag writers and the generation entries. */
#ifndef GF_HTML_HTML_H
#define GF_HTML_HTML_H

#include <cstddef>
#include <cstdint>

#include "qxvm25.h"

/* ---- Growable text ---------------------------------------------------------------------------
 * A UTF-16 text that only grows, always NUL-terminated once anything was appended. Its blocks
 * come from heap (NULL: the C library). A growth that finds no memory marks the text failed:
 * it keeps what it held, takes no more, and whoever hands it on checks the mark. */
struct GFWideText {
  WCHAR* text;          /* NULL until the first append */
  int32_t capacity;     /* in characters, the terminator's room included */
  int32_t length;       /* in characters, without the terminator */
  VM_HEAP heap;         /* where the blocks live; NULL: malloc */
  int32_t failed;       /* 1 after a growth found no memory */
};

/* An empty text whose blocks come from heap (NULL: the C library). */
void gfWideBufInit(GFWideText* buffer, VM_HEAP heap);
/* Frees the text and leaves it empty (not failed). */
void gfWideBufFree(GFWideText* buffer);
/* Appends n characters of text (NULL or n <= 0: nothing). When n is at least the free room the
 * capacity first grows to capacity + max(512, capacity * 25 / 100) + n. Answers 1, or 0 when the
 * text is (or now becomes) failed. */
int gfWideBufAppend(GFWideText* buffer, const WCHAR* text, int32_t n);
/* Appends a NUL-terminated text (NULL: nothing). */
int gfWideBufAppendText(GFWideText* buffer, const WCHAR* text);
/* Appends one character; grows by 501 when at most one character is free. */
int gfWideBufAppendChar(GFWideText* buffer, WCHAR c);
/* Appends an ASCII text (numbers, tag names formatted in char). */
int gfWideBufAppendAscii(GFWideText* buffer, const char* text);
/* The text, or u"" while nothing was appended. */
const WCHAR* gfWideBufText(const GFWideText* buffer);

/* ---- Escapes by destination -----------------------------------------------------------------
 * Each appends text (n characters; -1: up to its NUL; NULL: nothing) to out. */

/* Element text: shows the data exactly. Every "&" becomes "&amp;" (an "&amp;" in data shows as
 * typed), "<" "&lt;", ">" "&gt;", "\"" "&quot;"; a carriage return is dropped; a line feed
 * becomes "<BR>", or stays a line feed when keep_line_feeds is set. */
void gfHtmlEscape(GFWideText* out, const WCHAR* text, int32_t n, int keep_line_feeds);
/* An attribute value between double quotes: "&" "<" ">" "\"" "'" become their entities, and
 * carriage return, line feed and tab their numeric references, so a value can neither end its
 * attribute nor add one. */
void gfHtmlAttrEscape(GFWideText* out, const WCHAR* text, int32_t n);
/* A JavaScript string literal in double or single quotes inside a SCRIPT element or an event
 * attribute (the caller attribute-escapes the attribute as a whole): line feed "\n", carriage
 * return "\r", "\"" "\\\"", "'" "\\'", backslash doubled, "<" "\x3C" (no "</SCRIPT>" or "<!--"
 * can appear), U+2028 and U+2029 "\u2028" "\u2029". */
void gfHtmlJSEscape(GFWideText* out, const WCHAR* text, int32_t n);
/* A URL component: space, "\"", "#", "%", "&", "+", "/", ":" to "@", "[" to "^", "`", "{" to "~",
 * and every control character (below 0x20, and 0x7F) become "%" and two upper-case hex digits;
 * letters, digits, other punctuation and non-ASCII characters are copied. */
void gfHtmlUrlEncode(GFWideText* out, const WCHAR* text, int32_t n);
/* The text of a comment: no "--" survives (a space is put between the hyphens), so the comment
 * cannot end early, and a trailing "-" cannot join the closing "-->". */
void gfHtmlCommentEscape(GFWideText* out, const WCHAR* text, int32_t n);
/* Whether a link's URL may be written: not a javascript:, vbscript: or data: URL (leading
 * blanks and control characters, and tabs or line breaks inside the scheme, are ignored as a
 * browser ignores them; case does not count). NULL or empty: 1. */
int gfHtmlLinkAllowed(const WCHAR* url);

#endif
