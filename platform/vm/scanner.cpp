/* scanner.cpp - the virtual machine's text scanner: the lexer that the object syntax, the
 * expression language and query criteria cells all read through. A character-class table
 * drives it; the token rules it implements are written down in docs/scanner.md. */
#include "qxvm25.h"

#include <cstddef>
#include <cstring>

namespace {

/* Character classes of the code units below 128. Every unit from 128 up is a letter, so
 * names in any script stay one identifier. The low bits are the class, F_IDENT marks the
 * units that continue an identifier. */
enum : uint8_t {
  CC_END = 0,      /* the terminating zero */
  CC_BLANK,        /* space, tab */
  CC_NEWLINE,      /* CR, LF */
  CC_DIGIT,        /* 0-9 */
  CC_LETTER,       /* A-Z, a-z, "_": start an identifier */
  CC_DOLLAR,       /* "$": inside an identifier only, punctuation elsewhere */
  CC_DOT,          /* "." */
  CC_QUOTE,        /* '"' and "'" */
  CC_HASH,         /* "#" */
  CC_LPAREN,       /* "(" */
  CC_RPAREN,       /* ")" */
  CC_LESS,         /* "<": "<", "<=", "<>" */
  CC_GREATER,      /* ">": ">", ">=" */
  CC_PUNCT,        /* any other unit: a one-unit punctuation token */
  CC_MASK = 0x0F,
  F_IDENT = 0x10   /* continues an identifier */
};

constexpr uint8_t class_of_ascii(int c) {
  if (c == 0) return CC_END;
  if (c == ' ' || c == '\t') return CC_BLANK;
  if (c == '\r' || c == '\n') return CC_NEWLINE;
  if (c >= '0' && c <= '9') return CC_DIGIT | F_IDENT;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_') return CC_LETTER | F_IDENT;
  switch (c) {
    case '$': return CC_DOLLAR | F_IDENT;
    case '.': return CC_DOT;
    case '"': case '\'': return CC_QUOTE;
    case '#': return CC_HASH;
    case '(': return CC_LPAREN;
    case ')': return CC_RPAREN;
    case '<': return CC_LESS;
    case '>': return CC_GREATER;
    default: return CC_PUNCT;
  }
}

struct ClassTable {
  uint8_t entry[128];
  constexpr ClassTable() : entry() {
    for (int c = 0; c < 128; c++) entry[c] = class_of_ascii(c);
  }
};
constexpr ClassTable kClasses;

inline int char_class(WCHAR c) { return c < 128 ? (kClasses.entry[c] & CC_MASK) : CC_LETTER; }
inline bool is_ident_char(WCHAR c) { return c >= 128 || (kClasses.entry[c] & F_IDENT); }
inline bool is_digit(WCHAR c) { return c >= '0' && c <= '9'; }
inline bool is_blank_or_newline(WCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

constexpr int PENDING_INLINE = 8;   /* given-back tokens held without a heap block */
constexpr int HISTORY = 16;         /* consumed tokens remembered for vm_scan_unget; power of 2 */

/* A token waiting in front of the text: looked at but not consumed, or given back. A token
 * looked at is only its span until it is taken: readers that compare or copy its text in
 * place (vm_scan_accept_text, vm_scan_peek_text) never make a block for it. */
struct Pending {
  VmToken* token;   /* owns one reference; NULL: not made yet, the span holds the text */
  int32_t start;    /* text offset of its first unit */
  int32_t end;      /* text offset after it (start == end: the token came from elsewhere) */
  int16_t kind;     /* kind it is taken as */
  bool escaped;     /* a string holding a "~": its text is not the span as written */
};

/* A consumed token, so that giving it back can restore where it stood. */
struct Consumed {
  const VmToken* token;  /* NULL: slot unused */
  int32_t start, end;
  int32_t before;        /* vm_scan_offset before it was consumed */
};

}  // namespace

struct VmScanner {
  VM_HEAP heap;
  VM_GROUP group;
  const WCHAR* text;      /* zero-terminated; owned by the caller, must outlive the scanner */
  int32_t length;         /* counted text: its units; a zero unit before it is an error */
  int32_t pos;            /* offset of the next unit the lexer reads */
  int32_t line;           /* line of pos, from 1 */
  int32_t line_start;     /* offset of the first unit of that line */
  int32_t consumed;       /* offset after the last token consumed (vm_scan_offset) */
  WCHAR decimal;          /* decimal separator accepted besides '.' ('.' when none) */
  int32_t pending_count;  /* tokens on the given-back stack; top at pending_count - 1 */
  int32_t pending_capacity;
  Pending* pending;       /* inline_pending or a heap block */
  Pending inline_pending[PENDING_INLINE];
  uint32_t history_next;  /* next slot of the ring below */
  Consumed history[HISTORY];
};

namespace {

const WCHAR kEmptyText[1] = {0};

/* Moves the lexer from s->pos to `to`, counting the line breaks passed: LF, CR LF (one
 * break) and a lone CR. */
void advance_to(VmScanner* s, int32_t to) {
  const WCHAR* t = s->text;
  for (int32_t i = s->pos; i < to; i++) {
    WCHAR c = t[i];
    if (c == '\n' || (c == '\r' && t[i + 1] != '\n')) {
      s->line++;
      s->line_start = i + 1;
    }
  }
  s->pos = to;
}

#if defined(__GNUC__)
#define QX_SCAN_INLINE inline __attribute__((always_inline))
#else
#define QX_SCAN_INLINE inline
#endif

/* Skips blanks and line breaks in front of the next token. */
QX_SCAN_INLINE void skip_blanks(VmScanner* s) {
  const WCHAR* t = s->text;
  int32_t i = s->pos;
  if (t[i] > ' ') return;   /* most tokens follow no blank, or just one */
  for (;;) {
    WCHAR c = t[i];
    if (c == ' ' || c == '\t') {
      i++;
    } else if (c == '\n' || c == '\r') {
      i++;
      if (c == '\r' && t[i] == '\n') i++;  /* CR LF is one break */
      s->line++;
      s->line_start = i;
    } else {
      break;
    }
  }
  s->pos = i;
}

/* A new token with one reference and room for len units and the zero (the text is left to
 * the caller), or NULL when the heap is out of memory. */
VmToken* alloc_token(VmScanner* s, int kind, int32_t len) {
  size_t bytes = offsetof(VmToken, text) + (static_cast<size_t>(len) + 1) * sizeof(WCHAR);
  VmToken* token = static_cast<VmToken*>(vm_mem_alloc(s->heap, bytes, s->group));
  if (!token) return nullptr;
  token->refs = 1;
  token->kind = static_cast<int16_t>(kind);
  token->reserved = 0;
  token->length = len;
  return token;
}

/* A new token whose text is a copy of len units at src, or NULL when out of memory. */
VmToken* new_token(VmScanner* s, int kind, const WCHAR* src, int32_t len) {
  VmToken* token = alloc_token(s, kind, len);
  if (!token) return nullptr;
  WCHAR* out = token->text;
  if (len) memcpy(out, src, static_cast<size_t>(len) * sizeof(WCHAR));
  out[len] = 0;
  return token;
}

/* Length of "dd" at p (exactly two digits), else 0. */
inline int two_digits(const WCHAR* p) { return is_digit(p[0]) && is_digit(p[1]) ? 2 : 0; }

/* Length of a date "yyyy-mm-dd" at p (4, 2 and 2 digits) not followed by an identifier
 * character, else 0. */
int match_date(const WCHAR* p) {
  if (!(is_digit(p[0]) && is_digit(p[1]) && is_digit(p[2]) && is_digit(p[3]))) return 0;
  if (p[4] != '-' || !two_digits(p + 5) || p[7] != '-' || !two_digits(p + 8)) return 0;
  return is_ident_char(p[10]) ? 0 : 10;
}

/* Length of a time at p: h or hh, ":mm", optionally ":ss" and then optionally ":" or "."
 * with one or more fraction digits; not followed by an identifier character. Else 0. */
int match_time(const WCHAR* p) {
  int n = 0;
  if (!is_digit(p[0])) return 0;
  n = is_digit(p[1]) ? 2 : 1;
  if (p[n] != ':' || !two_digits(p + n + 1)) return 0;
  n += 3;
  if (p[n] == ':' && two_digits(p + n + 1)) {
    n += 3;
    if ((p[n] == ':' || p[n] == '.') && is_digit(p[n + 1])) {
      n += 2;
      while (is_digit(p[n])) n++;
    }
  }
  return is_ident_char(p[n]) ? 0 : n;
}

/* Reads a number at s->pos (a digit, or "." before a digit): a date, time or datetime when
 * the text has that shape, else an integer or another number. Sets *kind and answers the
 * token's length. */
int32_t read_numeral(const VmScanner* s, int* kind) {
  const WCHAR* p = s->text + s->pos;
  int32_t n = match_date(p);
  if (n) {
    int32_t gap = n;
    while (p[gap] == ' ' || p[gap] == '\t') gap++;
    int32_t time = gap > n ? match_time(p + gap) : 0;
    *kind = time ? VM_TOK_DATETIME : VM_TOK_DATE;
    return time ? gap + time : n;
  }
  n = match_time(p);
  if (n) {
    *kind = VM_TOK_TIME;
    return n;
  }
  *kind = VM_TOK_INT;
  while (is_digit(p[n])) n++;
  if ((p[n] == '.' || p[n] == s->decimal) && is_digit(p[n + 1])) {
    *kind = VM_TOK_NUMBER;
    n += 2;
    while (is_digit(p[n])) n++;
  }
  if ((p[n] == 'e' || p[n] == 'E') &&
      (is_digit(p[n + 1]) || ((p[n + 1] == '+' || p[n + 1] == '-') && is_digit(p[n + 2])))) {
    *kind = VM_TOK_NUMBER;
    n += 2;
    while (is_digit(p[n])) n++;
  }
  return n;
}

/* Length of the identifier at s->pos: identifier characters, and every "." that is
 * followed by one. */
QX_SCAN_INLINE int32_t read_identifier(const VmScanner* s) {
  const WCHAR* p = s->text + s->pos;
  int32_t n = 1;
  for (;;) {
    while (p[n] < 128 && (kClasses.entry[p[n]] & F_IDENT)) n++;   /* the ASCII run */
    if (is_ident_char(p[n])) {
      n++;
    } else if (p[n] == '.' && is_ident_char(p[n + 1])) {
      n += 2;
    } else {
      return n;
    }
  }
}

/* The units below 128 that end the quick run through a string's body: the quotes, "~",
 * the terminating zero and the line breaks, which the scan counts as it passes them. */
struct StringStopTable {
  bool entry[128];
  constexpr StringStopTable() : entry() {
    entry['"'] = entry['\''] = entry['~'] = entry[0] = entry['\n'] = entry['\r'] = true;
  }
};
constexpr StringStopTable kStringStops;

inline bool ends_string_run(WCHAR c) { return c < 128 && kStringStops.entry[c]; }

/* Finds the end of the quoted string at s->pos and moves past it in one pass, counting the
 * line breaks it holds: its kind, and its span ends at *end. A "~" takes the next unit.
 * Without its closing quote the token is an error token spanning the rest of the text as
 * written. */
int scan_string(VmScanner* s, int32_t* end, bool* escaped) {
  const WCHAR* t = s->text;
  const WCHAR quote = t[s->pos];
  int32_t i = s->pos + 1;
  for (;;) {
    while (!ends_string_run(t[i])) i++;
    WCHAR c = t[i];
    if (c == quote) break;
    if (c == 0 || (c == '~' && t[i + 1] == 0)) {  /* runs into the end */
      if (c == '~') *escaped = true;
      s->pos = i;                      /* the breaks up to here are counted */
      while (t[i]) i++;
      *end = i;
      advance_to(s, i);
      return VM_TOK_ERROR;
    }
    if (c == '~') {
      *escaped = true;
      i++;                             /* the unit it takes is counted below when a break */
      c = t[i];
      if (c != '\n' && c != '\r') {
        i++;
        continue;
      }
    }
    if (c == '\n' || (c == '\r' && t[i + 1] != '\n')) {  /* LF, CR LF (one break), lone CR */
      s->line++;
      s->line_start = i + 1;
    }
    i++;
  }
  *end = i + 1;
  s->pos = i + 1;
  return VM_TOK_STRING;
}

/* Where the text of a token of the kind spanning [start, end) lies in the text, and
 * whether it stands there as written (a string with a "~" does not: it is unescaped). */
struct TextSpan {
  int32_t start, length;
  bool as_written;
};

inline TextSpan text_span(const VmScanner* s, const Pending& p) {
  switch (p.kind) {
    case VM_TOK_STRING: return TextSpan{p.start + 1, p.end - p.start - 2, !p.escaped};  /* no quotes */
    case VM_TOK_COLNUM: return TextSpan{p.start + 1, p.end - p.start - 1, true};  /* the digits */
    case VM_TOK_ERROR:  /* a zero unit has no text; a string without its quote is as written */
      return TextSpan{p.start, s->text[p.start] == 0 ? 0 : p.end - p.start, true};
    default: return TextSpan{p.start, p.end - p.start, true};
  }
}

/* Copies units; short texts (names, most values) without a call. */
QX_SCAN_INLINE void copy_units(WCHAR* out, const WCHAR* src, int32_t units) {
  if (units > 6) {
    memcpy(out, src, static_cast<size_t>(units) * sizeof(WCHAR));
    return;
  }
  for (int32_t i = 0; i < units; i++) out[i] = src[i];
}

/* Copies the text of a string spanning length units at src into out, unescaped: "~n" LF,
 * "~r" CR, "~t" TAB, "~" and any other unit that unit. Answers the units written. */
int32_t unescape(const WCHAR* src, int32_t length, WCHAR* out) {
  WCHAR* o = out;
  for (int32_t j = 0; j < length; j++) {
    WCHAR c = src[j];
    if (c == '~') {
      c = src[++j];
      if (c == 'n') c = '\n';
      else if (c == 'r') c = '\r';
      else if (c == 't') c = '\t';
    }
    *o++ = c;
  }
  return (int32_t)(o - out);
}

/* The units of text a token spanning `span` has (a string's after unescaping). */
int32_t text_units(const VmScanner* s, const TextSpan& span) {
  if (span.as_written) return span.length;
  const WCHAR* t = s->text + span.start;
  int32_t units = 0;
  for (int32_t j = 0; j < span.length; j++, units++)
    if (t[j] == '~') j++;
  return units;
}

/* Makes the token of a pending span; NULL when the heap is out of memory. */
VmToken* make_token(VmScanner* s, const Pending& p) {
  TextSpan span = text_span(s, p);
  if (span.as_written) return new_token(s, p.kind, s->text + span.start, span.length);
  VmToken* token = alloc_token(s, p.kind, text_units(s, span));
  if (!token) return nullptr;
  token->text[unescape(s->text + span.start, span.length, token->text)] = 0;
  return token;
}

/* Reads the next token's kind and span from the text (blanks skipped) and moves past it;
 * *escaped tells whether a string holds a "~". */
QX_SCAN_INLINE int lex(VmScanner* s, int32_t* start, int32_t* end, bool* escaped) {
  skip_blanks(s);
  const WCHAR* t = s->text;
  const int32_t at = s->pos;
  const WCHAR c = t[at];
  *start = at;
  int kind = VM_TOK_PUNCT;
  int32_t len = 1;
  switch (char_class(c)) {
    case CC_END:
      if (at < s->length) {  /* a zero inside a counted text: an error token of no text */
        kind = VM_TOK_ERROR;
        break;
      }
      kind = VM_TOK_END;
      len = 0;
      break;
    case CC_QUOTE:
      return scan_string(s, end, escaped);
    case CC_DIGIT:
      len = read_numeral(s, &kind);
      break;
    case CC_LETTER:
      kind = VM_TOK_IDENT;
      len = read_identifier(s);
      break;
    case CC_DOT:
      if (is_digit(t[at + 1])) len = read_numeral(s, &kind);
      else kind = VM_TOK_DOT;
      break;
    case CC_HASH:
      if (is_digit(t[at + 1])) {  /* "#" and the digits; the text is the digits only */
        kind = VM_TOK_COLNUM;
        len = 2;
        while (is_digit(t[at + len])) len++;
      }
      break;
    case CC_LPAREN:
      kind = VM_TOK_LPAREN;
      break;
    case CC_RPAREN:
      kind = VM_TOK_RPAREN;
      break;
    case CC_LESS:
      if (t[at + 1] == '=' || t[at + 1] == '>') len = 2;
      break;
    case CC_GREATER:
      if (t[at + 1] == '=') len = 2;
      break;
    default:  /* CC_DOLLAR, CC_PUNCT: one unit */
      break;
  }
  s->pos = at + len;
  *end = at + len;
  return kind;
}

/* Pushes a token on the given-back stack, growing it when full. Answers 0 when the heap is
 * out of memory; the caller still owns the token then. */
QX_SCAN_INLINE int push_pending(VmScanner* s, VmToken* token, int kind, int32_t start,
                                int32_t end, bool escaped = false) {
  if (s->pending_count == s->pending_capacity) [[unlikely]] {
    int32_t capacity = s->pending_capacity * 2;
    Pending* grown = static_cast<Pending*>(
        vm_mem_alloc(s->heap, sizeof(Pending) * static_cast<size_t>(capacity), s->group));
    if (!grown) return 0;
    memcpy(grown, s->pending, sizeof(Pending) * static_cast<size_t>(s->pending_count));
    if (s->pending != s->inline_pending) vm_mem_free(s->heap, s->pending);
    s->pending = grown;
    s->pending_capacity = capacity;
  }
  s->pending[s->pending_count++] = Pending{token, start, end, static_cast<int16_t>(kind), escaped};
  return 1;
}

/* Marks a token as consumed: remembers its span for a later give-back and moves the
 * consumed offset past it. */
void note_consumed(VmScanner* s, const VmToken* token, int32_t start, int32_t end) {
  Consumed& slot = s->history[s->history_next++ & (HISTORY - 1)];
  slot = Consumed{token, start, end, s->consumed};
  s->consumed = end;
}

/* Makes sure a token waits on the stack (its span only, when read from the text); answers
 * its kind, VM_TOK_ERROR when the heap is out of memory. */
int fill_pending(VmScanner* s) {
  if (s->pending_count) return s->pending[s->pending_count - 1].kind;
  int32_t start = 0, end = 0;
  bool escaped = false;
  int kind = lex(s, &start, &end, &escaped);
  if (!push_pending(s, nullptr, kind, start, end, escaped)) return VM_TOK_ERROR;
  return kind;
}

/* Consumes the token on top of the stack, which is there, without making it. */
void drop_pending(VmScanner* s) {
  Pending p = s->pending[--s->pending_count];
  note_consumed(s, p.token, p.start, p.end);
  if (p.token) vm_token_release(s->heap, p.token);
}

}  // namespace

/* Opens a scanner over a zero-terminated text (NULL reads as empty) in the heap and group;
 * the text is not copied and must outlive the scanner. NULL when the heap is out of memory
 * or the group is not live. */
VmScanner* vm_scan_open(VM_HEAP heap, VM_GROUP group, const WCHAR* text) {
  VmScanner* s = static_cast<VmScanner*>(vm_mem_alloc(heap, sizeof(VmScanner), group));
  if (!s) return nullptr;
  memset(static_cast<void*>(s), 0, sizeof(VmScanner));
  s->heap = heap;
  s->group = group;
  s->text = text ? text : kEmptyText;
  s->line = 1;
  s->decimal = '.';
  s->pending = s->inline_pending;
  s->pending_capacity = PENDING_INLINE;
  return s;
}

/* Opens a scanner over length units of text, which must be followed by a zero. The text ends
 * after them; a zero unit among them reads as an error token (kind 2, no text, one unit
 * wide), so that a text cut by a stray zero fails where the zero stands instead of ending
 * there unnoticed. A length of 0 or less, or a NULL text, reads as empty. */
VmScanner* vm_scan_open_counted(VM_HEAP heap, VM_GROUP group, const WCHAR* text, int32_t length) {
  VmScanner* s = vm_scan_open(heap, group, length > 0 ? text : nullptr);
  if (s && text && length > 0) s->length = length;
  return s;
}

/* Sets the decimal separator accepted besides '.' between the digits of a number. Only a
 * punctuation unit other than "-", "+" and ":", or a unit from 128 up, can be one; anything
 * else (zero included) keeps '.' alone. */
void vm_scan_set_decimal(VmScanner* scanner, WCHAR separator) {
  if (!scanner) return;
  bool usable = separator >= 128 || (char_class(separator) == CC_PUNCT && separator != '-' &&
                                     separator != '+' && separator != ':');
  scanner->decimal = usable ? separator : '.';
}

/* Answers the next token when it is of that kind (VM_TOK_ANY: any kind) and consumes it; the
 * caller owns its reference. Otherwise NULL and nothing is consumed; the token looked at
 * waits for the next call, and the position already stands after it. */
VmToken* vm_scan_take(VmScanner* scanner, int kind) {
  if (!scanner) return nullptr;
  int next = fill_pending(scanner);
  if (next == VM_TOK_ERROR && scanner->pending_count == 0) return nullptr;  /* out of memory */
  if (kind != VM_TOK_ANY && next != kind) return nullptr;
  Pending& top = scanner->pending[scanner->pending_count - 1];
  if (!top.token && !(top.token = make_token(scanner, top))) return nullptr;  /* out of memory */
  Pending p = scanner->pending[--scanner->pending_count];
  note_consumed(scanner, p.token, p.start, p.end);
  return p.token;
}

/* Consumes the next token when it is of that kind and answers 1; else 0. Meant for ".",
 * "(", ")" and the end of the text, but any kind works. */
int vm_scan_accept(VmScanner* scanner, int kind) {
  if (!scanner) return 0;
  if (scanner->pending_count) {   /* mostly a token just looked at, made of its span only */
    Pending& top = scanner->pending[scanner->pending_count - 1];
    if (kind != VM_TOK_ANY && top.kind != kind) return 0;
    if (!top.token) {
      scanner->pending_count--;
      note_consumed(scanner, nullptr, top.start, top.end);
      return 1;
    }
  }
  int next = fill_pending(scanner);
  if (scanner->pending_count == 0 || (kind != VM_TOK_ANY && next != kind)) return 0;
  drop_pending(scanner);
  return 1;
}

/* Consumes the next token when it is of that kind and its text is text (compared unit by
 * unit) and answers 1; else 0 and nothing is consumed. */
int vm_scan_accept_text(VmScanner* scanner, int kind, const WCHAR* text) {
  if (!scanner || !text) return 0;
  if (scanner->pending_count == 0 && kind == VM_TOK_PUNCT && text[0] && !text[1]) {
    /* one punctuation unit ("=", ","), read straight from the text: a unit of the plain
       punctuation class is always a token of its own */
    skip_blanks(scanner);
    int32_t at = scanner->pos;
    WCHAR c = scanner->text[at];
    if (c == text[0] && char_class(c) == CC_PUNCT) {
      scanner->pos = at + 1;
      note_consumed(scanner, nullptr, at, at + 1);
      return 1;
    }
  }
  int next = fill_pending(scanner);
  if (scanner->pending_count == 0 || (kind != VM_TOK_ANY && next != kind)) return 0;
  Pending& top = scanner->pending[scanner->pending_count - 1];
  TextSpan span = text_span(scanner, top);
  if (!top.token && !span.as_written && !(top.token = make_token(scanner, top)))
    return 0;  /* an escaped string is compared unescaped; out of memory */
  const WCHAR* t = top.token ? top.token->text : scanner->text + span.start;
  int32_t length = top.token ? top.token->length : span.length;
  int32_t i = 0;
  while (i < length && text[i] == t[i]) i++;
  if (i < length || text[i] != 0) return 0;
  drop_pending(scanner);
  return 1;
}

/* Kind of the next token without consuming it, its text copied into buffer (size units,
 * the zero included) and its units into *length; when the text does not fit, buffer is
 * empty and *length -1. No block is made for the token: a take of it may still find the
 * heap out of memory. VM_TOK_ERROR, buffer empty, for a NULL scanner or no memory. */
int vm_scan_peek_text(VmScanner* scanner, WCHAR* buffer, int32_t size, int32_t* length) {
  *length = -1;
  if (size > 0) buffer[0] = 0;
  if (!scanner) return VM_TOK_ERROR;
  int kind = fill_pending(scanner);
  if (scanner->pending_count == 0) return VM_TOK_ERROR;
  const Pending& top = scanner->pending[scanner->pending_count - 1];
  if (top.token) {
    if (top.token->length < size) {
      memcpy(buffer, top.token->text, (static_cast<size_t>(top.token->length) + 1) * sizeof(WCHAR));
      *length = top.token->length;
    }
    return kind;
  }
  TextSpan span = text_span(scanner, top);
  int32_t units = text_units(scanner, span);
  if (units >= size) return kind;
  const WCHAR* t = scanner->text + span.start;
  if (span.as_written) copy_units(buffer, t, units);
  else unescape(t, span.length, buffer);
  buffer[units] = 0;
  *length = units;
  return kind;
}

/* Kind of the next token without consuming it; VM_TOK_ERROR also when the heap is out of
 * memory (and for a NULL scanner). The token is made, so a take of that kind that follows
 * answers it. */
int vm_scan_peek(VmScanner* scanner) {
  if (!scanner) return VM_TOK_ERROR;
  int kind = fill_pending(scanner);
  if (scanner->pending_count == 0) return VM_TOK_ERROR;
  Pending& top = scanner->pending[scanner->pending_count - 1];
  if (!top.token && !(top.token = make_token(scanner, top))) return VM_TOK_ERROR;
  return kind;
}

/* Gives a token back: the next take answers it, as `kind`. The scanner takes over the
 * caller's reference. A token consumed recently from this scanner also gives back its place
 * in the text (vm_scan_offset, vm_scan_take_rest); another token stands at the consumed
 * offset. The line and column do not move back. */
void vm_scan_unget(VmScanner* scanner, VmToken* token, int kind) {
  if (!scanner || !token) return;
  int32_t start = scanner->consumed, end = scanner->consumed;
  for (uint32_t k = 1; k <= HISTORY; k++) {
    Consumed& slot = scanner->history[(scanner->history_next - k) & (HISTORY - 1)];
    if (slot.token == token) {
      start = slot.start;
      end = slot.end;
      if (slot.before < scanner->consumed) scanner->consumed = slot.before;
      slot.token = nullptr;
      break;
    }
  }
  if (!push_pending(scanner, token, kind, start, end)) {
    vm_token_release(scanner->heap, token);  /* out of memory: the token is lost */
  }
}

/* Consumes the rest of the text, from the next token on (a given-back token included) to
 * the end, and answers it as one token of kind VM_TOK_ANY with trailing blanks and line
 * breaks cut. NULL, and nothing consumed, when only blanks remain. */
VmToken* vm_scan_take_rest(VmScanner* scanner) {
  if (!scanner) return nullptr;
  int32_t start;
  if (scanner->pending_count) {
    start = scanner->pending[scanner->pending_count - 1].start;
  } else {
    skip_blanks(scanner);
    start = scanner->pos;
  }
  const WCHAR* t = scanner->text;
  while (is_blank_or_newline(t[start])) start++;  /* a token given back from elsewhere */
  int32_t end = scanner->pos;
  while (t[end]) end++;
  int32_t cut = end;
  while (cut > start && is_blank_or_newline(t[cut - 1])) cut--;
  if (cut <= start) return nullptr;
  VmToken* token = new_token(scanner, VM_TOK_ANY, t + start, cut - start);
  if (!token) return nullptr;
  while (scanner->pending_count) {
    vm_token_release(scanner->heap, scanner->pending[--scanner->pending_count].token);
  }
  advance_to(scanner, end);
  note_consumed(scanner, token, start, cut);
  return token;
}

/* Offset in the text just after the last token consumed; tokens looked at or given back do
 * not count. 0 before the first. */
int32_t vm_scan_offset(VmScanner* scanner) { return scanner ? scanner->consumed : 0; }

/* Line (from 1) of the place where reading stopped: just after the last token read from the
 * text, one looked at by a take of another kind or a peek included. */
int vm_scan_line(VmScanner* scanner) { return scanner ? scanner->line : 0; }

/* Column (from 1, in UTF-16 units) of the same place. */
int vm_scan_column(VmScanner* scanner) {
  return scanner ? scanner->pos - scanner->line_start + 1 : 0;
}

/* Releases the tokens waiting on the stack and frees the scanner. */
void vm_scan_close(VmScanner* scanner) {
  if (!scanner) return;
  while (scanner->pending_count) {
    vm_token_release(scanner->heap, scanner->pending[--scanner->pending_count].token);
  }
  if (scanner->pending != scanner->inline_pending) vm_mem_free(scanner->heap, scanner->pending);
  vm_mem_free(scanner->heap, scanner);
}

void vm_token_addref(VmToken* token) {
  if (token) token->refs++;
}

/* Drops one reference; frees the token (from the heap it was allocated in) at 0. */
void vm_token_release(VM_HEAP heap, VmToken* token) {
  if (token && --token->refs <= 0) vm_mem_free(heap, token);
}
