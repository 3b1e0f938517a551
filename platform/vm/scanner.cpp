/* scanner.cpp - the virtual machine's text scanner: the lexer that the object syntax, the
 * expression language and query criteria cells all read through. A character-class table
 * drives it; the token rules it implements are written down in docs/scanner.md.
 *
 * It reads UTF-16 texts, or UTF-8 bytes as they stand in a file. Every byte from 0x80 up is
 * part of a character from U+0080 up (a malformed sequence reads as U+FFFD), which is a
 * letter; so the byte classes give the same tokens as the units of the converted text would,
 * and a token's bytes are decoded only when it holds such a byte. */
#include "qxvm25.h"

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

/* The scanner reads code units of one of two widths: WCHAR (UTF-16) or Byte (UTF-8). */
using Byte = uint8_t;

/* Runs of identifier characters and of string bodies are measured a block at a time where
 * the text is counted, so that the block lies inside it: 16 bytes, or 8 UTF-16 units packed
 * to bytes (a unit from 0x100 up packs to 0xFF or 0, which ends no run early wrongly: the
 * unit-by-unit loop after the block goes on from where the block stopped). The one-pass
 * attribute read measures sixteen units at a time: in UTF-16 two blocks packed together. */
#if defined(__SSE2__)
template <typename U> constexpr int32_t kBlock = 16 / static_cast<int32_t>(sizeof(U));

/* The block's units as bytes: UTF-8 bytes as they stand, UTF-16 units packed (twice over). */
template <typename U>
inline __m128i block_bytes(const U* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (sizeof(U) == 2) v = _mm_packus_epi16(v, v);
  return v;
}

/* Bytes of v in [lo, lo + count): their lanes all ones. */
inline __m128i bytes_in(__m128i v, int lo, int count) {
  __m128i shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(0x80 - lo)));
  return _mm_cmplt_epi8(shifted, _mm_set1_epi8(static_cast<char>(-128 + count)));
}

/* The bytes of v that are identifier characters: letters, digits, "_" and "$". */
inline __m128i identifier_bytes(__m128i v) {
  __m128i ident = _mm_or_si128(bytes_in(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 26),
                               bytes_in(v, '0', 10));
  ident = _mm_or_si128(ident, _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
  ident = _mm_or_si128(ident, _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
  return ident;
}

/* The bytes of v that end a string's plain run: a quote, "~", zero or line break. */
inline __m128i string_stop_bytes(__m128i v) {
  __m128i stop = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\'')));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('~')));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_setzero_si128()));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('\n')));
  stop = _mm_or_si128(stop, _mm_cmpeq_epi8(v, _mm_set1_epi8('\r')));
  return stop;
}

/* How many of the block's first units are ASCII identifier characters (0 to kBlock). */
template <typename U>
inline int32_t ident_run_in_block(const U* p) {
  __m128i v = block_bytes(p);
  __m128i ident = identifier_bytes(v);
  uint32_t stop = ~static_cast<uint32_t>(_mm_movemask_epi8(ident)) | (1u << kBlock<U>);
  return __builtin_ctz(stop);
}

/* How many of the block's first units go on a string's body without a look: no quote, "~",
 * zero or line break (and in UTF-8 no byte from 0x80 up). */
template <typename U>
inline int32_t string_run_in_block(const U* p) {
  __m128i v = block_bytes(p);
  __m128i stop = string_stop_bytes(v);
  uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(stop));
  if constexpr (sizeof(U) == 1) mask |= static_cast<uint32_t>(_mm_movemask_epi8(v));
  return __builtin_ctz(mask | (1u << kBlock<U>));
}

/* Sixteen units from p as bytes: UTF-8 bytes as they stand, UTF-16 units of two blocks packed
 * together. A unit from 0x80 up packs to a byte with its high bit set (from 0x100 up 0xFF),
 * or to 0 from 0x8000 up; ASCII units pack to themselves. */
template <typename U>
inline __m128i block16_bytes(const U* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (sizeof(U) == 2)
    v = _mm_packus_epi16(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
  return v;
}

/* How many of the sixteen units at p (the first a letter) continue a name of ASCII units as
 * identifier_at reads it: identifier characters, and each "." followed by one. 16 when the
 * name may go on past them. A run that stops short of 16 stops at a unit the name does not
 * hold only when that unit is ASCII (a unit from 0x80 up, or a "." at the last place, stops
 * it too): callers take the run only when an ASCII unit they look for ends it. */
template <typename U>
inline int32_t name_in_block16(const U* p) {
  __m128i v = block16_bytes(p);
  __m128i ident = identifier_bytes(v);
  uint32_t in = static_cast<uint32_t>(_mm_movemask_epi8(ident));
  uint32_t dot = static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('.'))));
  return __builtin_ctz(~(in | (dot & (in >> 1))));   /* 16 at most: the bits above 15 are clear */
}

/* How many of the sixteen units at p go on a quoted string's body as plain ASCII: no quote,
 * "~", zero, line break or unit from 0x80 up. 16 when all of them do. */
template <typename U>
inline int32_t plain_string_in_block16(const U* p) {
  __m128i v = block16_bytes(p);
  __m128i stop = string_stop_bytes(v);
  stop = _mm_or_si128(stop, v);   /* the high bit: a unit from 0x80 up */
  return __builtin_ctz(static_cast<uint32_t>(_mm_movemask_epi8(stop)) | (1u << 16));
}

/* Copies the sixteen units at p to out as UTF-16 units (ASCII bytes widened). */
template <typename U>
inline void copy_block16(WCHAR* out, const U* p) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if constexpr (sizeof(U) == 1) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
  } else {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8)));
  }
}
#endif

template <typename U>
inline int char_class(U c) { return c < 128 ? (kClasses.entry[c] & CC_MASK) : CC_LETTER; }
template <typename U>
inline bool is_ident_char(U c) { return c >= 128 || (kClasses.entry[c] & F_IDENT); }
template <typename U>
inline bool is_digit(U c) { return c >= '0' && c <= '9'; }
template <typename U>
inline bool is_blank_or_newline(U c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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
  bool wide;        /* UTF-8 text: the span holds a byte from 0x80 up, so its units are decoded */
};

/* A consumed token, so that giving it back can restore where it stood. Only tokens handed
 * out as blocks can be given back, so only they are written; seq tells whether the slot is
 * still among the last HISTORY consumed (a consume without a block passes its slot by). */
struct Consumed {
  const VmToken* token;  /* NULL: slot unused */
  int32_t start, end;
  int32_t before;        /* vm_scan_offset before it was consumed */
  uint32_t seq;          /* the consume's number (history_next before it) */
};

/* Where a scanner stood just after a keyword's "=", before the value read with it. */
struct ValueMark {
  int32_t pos, line, line_start, consumed, pending_count;
  uint32_t history_next;
  /* where it stood after reading the value: the mark holds only while nothing moved since */
  int32_t after_pos, after_pending;
  uint32_t after_history;
  uint8_t set;           /* the last vm_scan_take_keyword_value read on after an "=": MARK_* */
};

/* How a value mark was set. A plain one (a value read with its keyword in one pass, on the
 * keyword's line, nothing waiting) holds pos, after_pos and after_history only: the rest
 * follows from them while nothing moved. */
enum : uint8_t { MARK_NONE, MARK_FULL, MARK_PLAIN };

}  // namespace

struct VmScanner {
  VM_HEAP heap;
  VM_GROUP group;
  const WCHAR* text;      /* zero-terminated; owned by the caller, must outlive the scanner */
  const Byte* bytes;      /* instead of text: UTF-8 bytes, followed by a zero; offsets count bytes */
  int32_t length;         /* counted text: its units; a zero unit before it is an error */
  int32_t block_end;      /* counted text: length + 1 (the zero after it is readable), so the
                             units [i, i + n) may be read as a block while i + n <= block_end;
                             0 for a text read to its zero */
  int32_t pos;            /* offset of the next unit the lexer reads */
  int32_t line;           /* line of pos, from 1 */
  int32_t line_start;     /* offset of the first unit of that line */
  int32_t consumed;       /* offset after the last token consumed (vm_scan_offset) */
  WCHAR decimal;          /* decimal separator accepted besides '.' ('.' when none) */
  int32_t decimal_bytes;  /* UTF-8 text: the separator's bytes, and below their count */
  int32_t decimal_length; /* 0: only '.' */
  int32_t pending_count;  /* tokens on the given-back stack; top at pending_count - 1 */
  int32_t pending_capacity;
  Pending* pending;       /* inline_pending or a heap block */
  Pending inline_pending[PENDING_INLINE];
  uint32_t history_next;  /* number of the next consume; its slot in the ring below */
  Consumed history[HISTORY];
  ValueMark value_mark;   /* for vm_scan_untake_value */
};

namespace {

const WCHAR kEmptyText[1] = {0};

/* The text in units of U. */
template <typename U> const U* units_of(const VmScanner* s);
template <> inline const WCHAR* units_of<WCHAR>(const VmScanner* s) { return s->text; }
template <> inline const Byte* units_of<Byte>(const VmScanner* s) { return s->bytes; }
template <typename U> constexpr bool kBytes = sizeof(U) == 1;

/* Moves the lexer from s->pos to `to`, counting the line breaks passed: LF, CR LF (one
 * break) and a lone CR. */
template <typename U>
void advance_to(VmScanner* s, int32_t to) {
  const U* t = units_of<U>(s);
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
template <typename U>
QX_SCAN_INLINE void skip_blanks(VmScanner* s) {
  const U* t = units_of<U>(s);
  int32_t i = s->pos;
  if (t[i] > ' ') return;   /* most tokens follow no blank, or just one */
  for (;;) {
    U c = t[i];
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

/* Copies units; short texts (names, most values) without a call. ASCII bytes widen to
 * their units. */
template <typename U>
QX_SCAN_INLINE void copy_units(WCHAR* out, const U* src, int32_t units) {
  int32_t i = 0;
  if constexpr (!kBytes<U>) {
    if (units > 6) {
      memcpy(out, src, static_cast<size_t>(units) * sizeof(WCHAR));
      return;
    }
  } else {
    for (; i + 8 <= units; i += 8) {   /* eight bytes a step, written out */
      out[i] = src[i], out[i + 1] = src[i + 1], out[i + 2] = src[i + 2], out[i + 3] = src[i + 3];
      out[i + 4] = src[i + 4], out[i + 5] = src[i + 5], out[i + 6] = src[i + 6], out[i + 7] = src[i + 7];
    }
  }
  for (; i < units; i++) out[i] = src[i];
}

/* A new token whose text is a copy of len units at src (ASCII when bytes), or NULL when out
 * of memory. */
template <typename U>
VmToken* new_token(VmScanner* s, int kind, const U* src, int32_t len) {
  VmToken* token = alloc_token(s, kind, len);
  if (!token) return nullptr;
  WCHAR* out = token->text;
  copy_units(out, src, len);
  out[len] = 0;
  return token;
}

/* Length of "dd" at p (exactly two digits), else 0. */
template <typename U>
inline int two_digits(const U* p) { return is_digit(p[0]) && is_digit(p[1]) ? 2 : 0; }

/* Length of a date "yyyy-mm-dd" at p (4, 2 and 2 digits) not followed by an identifier
 * character, else 0. */
template <typename U>
int match_date(const U* p) {
  if (!(is_digit(p[0]) && is_digit(p[1]) && is_digit(p[2]) && is_digit(p[3]))) return 0;
  if (p[4] != '-' || !two_digits(p + 5) || p[7] != '-' || !two_digits(p + 8)) return 0;
  return is_ident_char(p[10]) ? 0 : 10;
}

/* Length of a time at p: h or hh, ":mm", optionally ":ss" and then optionally ":" or "."
 * with one or more fraction digits; not followed by an identifier character. Else 0. */
template <typename U>
int match_time(const U* p) {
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

/* Units of the decimal separator at p ("." or the one set), else 0. */
template <typename U>
inline int decimal_at(const VmScanner* s, const U* p) {
  if (p[0] == '.') return 1;
  if constexpr (kBytes<U>) {
    for (int32_t i = 0; i < s->decimal_length; i++)
      if (p[i] != ((s->decimal_bytes >> (8 * i)) & 0xFF)) return 0;
    return s->decimal_length;
  } else {
    return p[0] == s->decimal ? 1 : 0;
  }
}

/* Reads a number at s->pos (a digit, or "." before a digit): a date, time or datetime when
 * the text has that shape, else an integer or another number. Sets *kind and answers the
 * token's length; *wide when it holds a separator of several bytes. */
template <typename U>
int32_t read_numeral(const VmScanner* s, int* kind, bool* wide) {
  const U* p = units_of<U>(s) + s->pos;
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
  if (int d = decimal_at(s, p + n); d && is_digit(p[n + d])) {
    *kind = VM_TOK_NUMBER;
    if (d > 1) *wide = true;
    n += d + 1;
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

/* Length of the identifier at `at`: identifier characters, and every "." that is followed
 * by one. */
template <typename U>
QX_SCAN_INLINE int32_t identifier_at(const VmScanner* s, int32_t at, bool* wide) {
  const U* p = units_of<U>(s) + at;
  int32_t n = 1;
  if (p[0] >= 128 && kBytes<U>) *wide = true;
  for (;;) {
#if defined(__SSE2__)
    for (int32_t r; at + n + kBlock<U> <= s->block_end; n += r)
      if ((r = ident_run_in_block(p + n)) < kBlock<U>) {
        n += r;
        break;
      }
#endif
    while (p[n] < 128 && (kClasses.entry[p[n]] & F_IDENT)) n++;   /* the ASCII run */
    if (p[n] >= 128) {
      if (kBytes<U>) *wide = true;
      n++;
    } else if (p[n] == '.' && is_ident_char(p[n + 1])) {
      n += 2;
    } else {
      return n;
    }
  }
}

/* Length of the identifier at s->pos. */
template <typename U>
QX_SCAN_INLINE int32_t read_identifier(const VmScanner* s, bool* wide) {
  return identifier_at<U>(s, s->pos, wide);
}

/* The units below 128 that end the quick run through a string's body: the quotes, "~",
 * the terminating zero and the line breaks, which the scan counts as it passes them. */
struct StringStopTable {
  bool entry[128];
  constexpr StringStopTable() : entry() {
    for (char c : "\"'~\n\r") entry[(unsigned char)c] = true;   /* the text's own zero marks 0 too */
  }
};
constexpr StringStopTable kStringStops;

/* In UTF-8 the bytes from 0x80 up end the run too: the string is then decoded. */
template <typename U>
inline bool ends_string_run(U c) { return c < 128 ? kStringStops.entry[c] : kBytes<U>; }

/* Moves i over the units of a string's body that need no look (string_run_in_block), a block
 * at a time while the blocks lie inside the text; the unit it stops at is looked at by the
 * caller. */
template <typename U>
QX_SCAN_INLINE int32_t skip_string_blocks(const U* t, int32_t i, int32_t block_end) {
#if defined(__SSE2__)
  for (int32_t r; i + kBlock<U> <= block_end; i += r)
    if ((r = string_run_in_block(t + i)) < kBlock<U>) return i + r;
#else
  (void)t, (void)block_end;
#endif
  return i;
}

/* Finds the end of the quoted string at s->pos and moves past it in one pass, counting the
 * line breaks it holds: its kind, and its span ends at *end. A "~" takes the next unit.
 * Without its closing quote the token is an error token spanning the rest of the text as
 * written. */
template <typename U>
int scan_string(VmScanner* s, int32_t* end, bool* escaped, bool* wide) {
  const U* t = units_of<U>(s);
  const U quote = t[s->pos];
  int32_t i = s->pos + 1;
  for (;;) {
    i = skip_string_blocks(t, i, s->block_end);
    while (!ends_string_run(t[i])) i++;
    U c = t[i];
    if (c == quote) break;
    if (c >= 128) {                    /* UTF-8 only */
      *wide = true;
      i++;
      continue;
    }
    if (c == 0 || (c == '~' && t[i + 1] == 0)) {  /* runs into the end */
      if (c == '~') *escaped = true;
      s->pos = i;                      /* the breaks up to here are counted */
      while (t[i]) {
        if (t[i] >= 128 && kBytes<U>) *wide = true;
        i++;
      }
      *end = i;
      advance_to<U>(s, i);
      return VM_TOK_ERROR;
    }
    if (c == '~') {
      *escaped = true;
      i++;                             /* the unit it takes is counted below when a break */
      c = t[i];
      if (c != '\n' && c != '\r') {
        if (c >= 128 && kBytes<U>) *wide = true;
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
  bool as_written;  /* a copy of the units (widened ASCII bytes) is the text */
  bool escaped;     /* holds "~" escapes */
  bool wide;        /* UTF-8 bytes to decode first */
};

template <typename U>
inline TextSpan text_span(const VmScanner* s, const Pending& p) {
  bool plain = !p.wide;
  switch (p.kind) {
    case VM_TOK_STRING:  /* no quotes */
      return TextSpan{p.start + 1, p.end - p.start - 2, plain && !p.escaped, p.escaped, p.wide};
    case VM_TOK_COLNUM: return TextSpan{p.start + 1, p.end - p.start - 1, true, false, false};  /* the digits */
    case VM_TOK_ERROR:  /* a zero unit has no text; a string without its quote is as written */
      return TextSpan{p.start, units_of<U>(s)[p.start] == 0 ? 0 : p.end - p.start, plain, false,
                      p.wide};
    default: return TextSpan{p.start, p.end - p.start, plain, false, p.wide};
  }
}

/* Copies the text of a string spanning length units at src into out, unescaped: "~n" LF,
 * "~r" CR, "~t" TAB, "~" and any other unit that unit. Answers the units written. */
template <typename U>
int32_t unescape(const U* src, int32_t length, WCHAR* out) {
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

/* The units of text that length units at t have, unescaped when escaped. */
template <typename U>
int32_t text_units(const U* t, int32_t length, bool escaped) {
  if (!escaped) return length;
  int32_t units = 0;
  for (int32_t j = 0; j < length; j++, units++)
    if (t[j] == '~') j++;
  return units;
}

/* The UTF-16 units of a span of UTF-8 bytes, decoded into a block of its own when long.
 * units is NULL when the heap is out of memory. */
struct Decoded {
  VmScanner* s;
  WCHAR* units = nullptr;
  int32_t length = 0;
  WCHAR local[128];

  Decoded(VmScanner* scanner, const Byte* bytes, int32_t count) : s(scanner) {
    const char* in = reinterpret_cast<const char*>(bytes);
    length = qx_utf8n_to_utf16(in, count, nullptr, 0);
    units = length < 128 ? local
                         : static_cast<WCHAR*>(vm_mem_alloc(s->heap, (static_cast<size_t>(length) + 1) *
                                                                     sizeof(WCHAR), s->group));
    if (units) qx_utf8n_to_utf16(in, count, units, length + 1);
  }
  ~Decoded() {
    if (units && units != local) vm_mem_free(s->heap, units);
  }
  Decoded(const Decoded&) = delete;
  Decoded& operator=(const Decoded&) = delete;
};

/* A token of kind holding length units at t, unescaped when escaped; NULL when out of
 * memory. */
template <typename U>
VmToken* token_of_units(VmScanner* s, int kind, const U* t, int32_t length, bool escaped) {
  if (!escaped) return new_token(s, kind, t, length);
  VmToken* token = alloc_token(s, kind, text_units(t, length, escaped));
  if (!token) return nullptr;
  token->text[unescape(t, length, token->text)] = 0;
  return token;
}

/* Makes the token of a pending span; NULL when the heap is out of memory. */
template <typename U>
VmToken* make_token(VmScanner* s, const Pending& p) {
  TextSpan span = text_span<U>(s, p);
  const U* t = units_of<U>(s) + span.start;
  if constexpr (kBytes<U>) {
    if (span.wide) {
      Decoded d(s, t, span.length);
      return d.units ? token_of_units(s, p.kind, d.units, d.length, span.escaped) : nullptr;
    }
  }
  return token_of_units(s, p.kind, t, span.length, span.escaped);
}

/* Reads the next token's kind and span from the text (blanks skipped) and moves past it;
 * *escaped tells whether a string holds a "~". */
template <typename U>
QX_SCAN_INLINE int lex(VmScanner* s, int32_t* start, int32_t* end, bool* escaped, bool* wide) {
  skip_blanks<U>(s);
  const U* t = units_of<U>(s);
  const int32_t at = s->pos;
  const U c = t[at];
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
      return scan_string<U>(s, end, escaped, wide);
    case CC_DIGIT:
      len = read_numeral<U>(s, &kind, wide);
      break;
    case CC_LETTER:
      kind = VM_TOK_IDENT;
      len = read_identifier<U>(s, wide);
      break;
    case CC_DOT:
      if (is_digit(t[at + 1])) len = read_numeral<U>(s, &kind, wide);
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
                                int32_t end, bool escaped = false, bool wide = false) {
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
  s->pending[s->pending_count++] =
      Pending{token, start, end, static_cast<int16_t>(kind), escaped, wide};
  return 1;
}

/* Marks a token as consumed: remembers its span for a later give-back and moves the
 * consumed offset past it. */
QX_SCAN_INLINE void note_consumed(VmScanner* s, const VmToken* token, int32_t start, int32_t end) {
  uint32_t seq = s->history_next++;
  if (token) s->history[seq & (HISTORY - 1)] = Consumed{token, start, end, s->consumed, seq};
  s->consumed = end;
}

/* Makes sure a token waits on the stack (its span only, when read from the text); answers
 * its kind, VM_TOK_ERROR when the heap is out of memory. */
template <typename U>
QX_SCAN_INLINE int fill_pending_in(VmScanner* s) {
  if (s->pending_count) return s->pending[s->pending_count - 1].kind;
  int32_t start = 0, end = 0;
  bool escaped = false, wide = false;
  int kind = lex<U>(s, &start, &end, &escaped, &wide);
  if (!push_pending(s, nullptr, kind, start, end, escaped, wide)) return VM_TOK_ERROR;
  return kind;
}

int fill_pending(VmScanner* s) {
  return s->bytes ? fill_pending_in<Byte>(s) : fill_pending_in<WCHAR>(s);
}

VmToken* make_token(VmScanner* s, const Pending& p) {
  return s->bytes ? make_token<Byte>(s, p) : make_token<WCHAR>(s, p);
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
  if (s && text && length > 0) s->length = length, s->block_end = length + 1;
  return s;
}

/* Opens a scanner over length bytes of UTF-8 text, which must be followed by a zero byte; it
 * reads them as vm_scan_open_counted reads their UTF-16 conversion (a malformed sequence is
 * U+FFFD), converting only the tokens that hold bytes from 0x80 up. Offsets count bytes;
 * columns count UTF-16 units. */
VmScanner* vm_scan_open_utf8(VM_HEAP heap, VM_GROUP group, const char* text, int32_t length) {
  VmScanner* s = vm_scan_open(heap, group, nullptr);
  if (!s) return nullptr;
  static const Byte kNoBytes[1] = {0};
  s->bytes = text && length > 0 ? reinterpret_cast<const Byte*>(text) : kNoBytes;
  if (text && length > 0) s->length = length, s->block_end = length + 1;
  s->decimal_bytes = '.';
  s->decimal_length = 1;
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
  /* its UTF-8 bytes; a half of a surrogate pair is never a character of a UTF-8 text */
  WCHAR d = scanner->decimal;
  uint32_t v = d;
  int32_t n = 1;
  if (d >= 0xD800 && d <= 0xDFFF) n = 0, v = 0;
  else if (d >= 0x800) n = 3, v = (0xE0u | (d >> 12)) | ((0x80u | ((d >> 6) & 0x3F)) << 8) | ((0x80u | (d & 0x3F)) << 16);
  else if (d >= 0x80) n = 2, v = (0xC0u | (d >> 6)) | ((0x80u | (d & 0x3F)) << 8);
  scanner->decimal_bytes = static_cast<int32_t>(v);
  scanner->decimal_length = n;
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

namespace {

template <typename U>
int accept_text(VmScanner* scanner, int kind, const WCHAR* text) {
  if (scanner->pending_count == 0 && kind == VM_TOK_PUNCT && text[0] && !text[1]) {
    /* one punctuation unit ("=", ","), read straight from the text: a unit of the plain
       punctuation class is always a token of its own */
    skip_blanks<U>(scanner);
    int32_t at = scanner->pos;
    U c = units_of<U>(scanner)[at];
    if (c == text[0] && char_class(c) == CC_PUNCT) {
      scanner->pos = at + 1;
      note_consumed(scanner, nullptr, at, at + 1);
      return 1;
    }
  }
  int next = fill_pending_in<U>(scanner);
  if (scanner->pending_count == 0 || (kind != VM_TOK_ANY && next != kind)) return 0;
  Pending& top = scanner->pending[scanner->pending_count - 1];
  TextSpan span = text_span<U>(scanner, top);
  if (!top.token && !span.as_written && !(top.token = make_token<U>(scanner, top)))
    return 0;  /* an escaped or decoded text is compared as made; out of memory */
  int32_t i = 0;
  if (top.token) {
    const WCHAR* t = top.token->text;
    int32_t length = top.token->length;
    while (i < length && text[i] == t[i]) i++;
    if (i < length || text[i] != 0) return 0;
  } else {
    const U* t = units_of<U>(scanner) + span.start;
    int32_t length = span.length;
    while (i < length && text[i] == t[i]) i++;
    if (i < length || text[i] != 0) return 0;
  }
  drop_pending(scanner);
  return 1;
}

/* Consumes the "=" after a keyword. A "=" standing next in the text (after blanks) is
 * taken in place: it is always a punctuation token of its own. */
template <typename U>
QX_SCAN_INLINE bool take_equals(VmScanner* scanner) {
  if (scanner->pending_count == 0) {
    skip_blanks<U>(scanner);
    int32_t at = scanner->pos;
    if (units_of<U>(scanner)[at] == '=') {
      scanner->pos = at + 1;
      note_consumed(scanner, nullptr, at, at + 1);
      return true;
    }
  }
  return accept_text<U>(scanner, VM_TOK_PUNCT, u"=") != 0;
}

/* take_keyword's match of an identifier of UTF-8 bytes holding non-ASCII: decoded first. No
 * match when the heap is out of memory for a long one. */
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int32_t match_decoded(VmScanner* scanner, VmKeywordMatch match, const void* set, const Byte* t,
                      int32_t count) {
  Decoded d(scanner, t, count);
  return d.units ? match(set, d.units, d.length, 1) : -1;
}

/* The code of the identifier spanning [start, end) in the text: matched in place, or decoded
 * first when its UTF-8 bytes hold non-ASCII. */
template <typename U>
QX_SCAN_INLINE int32_t match_span(VmScanner* scanner, VmKeywordMatch match, const void* set,
                                  int32_t start, int32_t end, bool wide) {
  const U* t = units_of<U>(scanner) + start;
  if constexpr (kBytes<U>) {
    if (wide) return match_decoded(scanner, match, set, t, end - start);
  }
  return match(set, t, end - start, kBytes<U> ? 0 : 1);
}

/* The identifier is matched where it stands in the text: no token, no copy. One that is no
 * keyword waits as a looked-at token, as a peek would have left it. */
template <typename U>
int32_t take_keyword(VmScanner* scanner, VmKeywordMatch match, const void* set, int equals) {
  int32_t code;
  if (scanner->pending_count) {
    Pending& top = scanner->pending[scanner->pending_count - 1];
    if (top.kind != VM_TOK_IDENT) return -1;
    code = top.token ? match(set, top.token->text, top.token->length, 1)
                     : match_span<U>(scanner, match, set, top.start, top.end, top.wide);
    if (code < 0) return -1;
    drop_pending(scanner);
  } else {
    skip_blanks<U>(scanner);
    const int32_t at = scanner->pos;
    if (char_class(units_of<U>(scanner)[at]) != CC_LETTER) {
      fill_pending_in<U>(scanner);   /* looked at, as by a peek */
      return -1;
    }
    bool wide = false;
    int32_t end = at + read_identifier<U>(scanner, &wide);
    code = match_span<U>(scanner, match, set, at, end, wide);
    scanner->pos = end;
    if (code < 0) {
      push_pending(scanner, nullptr, VM_TOK_IDENT, at, end, false, wide);
      return -1;
    }
    note_consumed(scanner, nullptr, at, end);
  }
  if (equals && !take_equals<U>(scanner)) return -2;
  return code;
}

/* Copies units units of the text from start into buffer (size units) a block at a time, when
 * the blocks lie inside the text and the buffer; false, nothing copied, when they do not.
 * ASCII bytes widen to their units. The units past units that a block writes are left for
 * the caller to overwrite or ignore. */
template <typename U>
QX_SCAN_INLINE bool copy_blocks(const VmScanner* s, int32_t start, WCHAR* buffer, int32_t size,
                                int32_t units) {
#if defined(__SSE2__)
  if (start + units + kBlock<U> > s->block_end || units + kBlock<U> >= size) return false;
  const U* src = units_of<U>(s) + start;
  for (int32_t i = 0; i < units; i += kBlock<U>) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    if constexpr (kBytes<U>) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + i), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + i + 8), _mm_unpackhi_epi8(v, _mm_setzero_si128()));
    } else {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(buffer + i), v);
    }
  }
  return true;
#else
  (void)s, (void)start, (void)buffer, (void)size, (void)units;
  return false;
#endif
}

/* copy_text's part for a span of UTF-8 bytes holding non-ASCII: decoded first. False when
 * the heap is out of memory. */
#if defined(__GNUC__)
__attribute__((noinline))
#endif
bool copy_decoded(VmScanner* scanner, const TextSpan& span, const Byte* t, WCHAR* buffer,
                  int32_t size, int32_t* length) {
  Decoded d(scanner, t, span.length);
  if (!d.units) return false;
  int32_t units = text_units(d.units, d.length, span.escaped);
  if (units >= size) return true;
  if (span.escaped) unescape(d.units, d.length, buffer);
  else copy_units(buffer, d.units, units);
  buffer[units] = 0;
  *length = units;
  return true;
}

/* Copies the text of a waiting token into buffer (size units with the zero) and its units
 * into *length, leaving both as they are when it does not fit. False when the heap is out of
 * memory for decoding it. */
template <typename U>
QX_SCAN_INLINE bool copy_text(VmScanner* scanner, const Pending& top, WCHAR* buffer, int32_t size,
                              int32_t* length) {
  if (top.token) {
    if (top.token->length < size) {
      memcpy(buffer, top.token->text, (static_cast<size_t>(top.token->length) + 1) * sizeof(WCHAR));
      *length = top.token->length;
    }
    return true;
  }
  TextSpan span = text_span<U>(scanner, top);
  const U* t = units_of<U>(scanner) + span.start;
  if constexpr (kBytes<U>) {
    if (span.wide) return copy_decoded(scanner, span, t, buffer, size, length);
  }
  int32_t units = text_units(t, span.length, span.escaped);
  if (units >= size) return true;
  if (span.escaped) unescape(t, span.length, buffer);
  else if (!copy_blocks<U>(scanner, span.start, buffer, size, units)) copy_units(buffer, t, units);
  buffer[units] = 0;
  *length = units;
  return true;
}

template <typename U>
int peek_text(VmScanner* scanner, WCHAR* buffer, int32_t size, int32_t* length) {
  int kind = fill_pending_in<U>(scanner);
  if (scanner->pending_count == 0) return VM_TOK_ERROR;
  if (!copy_text<U>(scanner, scanner->pending[scanner->pending_count - 1], buffer, size, length))
    return VM_TOK_ERROR;
  return kind;
}

/* peek_text and the token taken when of the kind and its text fits; a token read from the
 * text then never waits on the stack. The text is copied only for a token of the kind. */
template <typename U>
int take_text(VmScanner* scanner, int kind, WCHAR* buffer, int32_t size, int32_t* length) {
  if (scanner->pending_count) {
    Pending& top = scanner->pending[scanner->pending_count - 1];
    if (top.kind != kind) return top.kind;
    if (!copy_text<U>(scanner, top, buffer, size, length)) return VM_TOK_ERROR;
    if (*length >= 0) drop_pending(scanner);
    return kind;
  }
  int32_t start = 0, end = 0;
  bool escaped = false, wide = false;
  int next = lex<U>(scanner, &start, &end, &escaped, &wide);
  Pending p{nullptr, start, end, static_cast<int16_t>(next), escaped, wide};
  bool copied = next == kind && copy_text<U>(scanner, p, buffer, size, length);
  if (copied && *length >= 0) {
    note_consumed(scanner, nullptr, start, end);
    return next;
  }
  if (!push_pending(scanner, nullptr, next, start, end, escaped, wide)) return VM_TOK_ERROR;
  return next == kind && !copied ? VM_TOK_ERROR : next;
}

/* Skips spaces from i on. */
template <typename U>
QX_SCAN_INLINE int32_t skip_spaces(const U* t, int32_t i) {
  while (t[i] == ' ') i++;
  return i;
}

/* The length of the ASCII name at at (its first unit a letter) as identifier_at finds it
 * when the unit after it is ASCII and neither "." nor an identifier character (the only
 * units a plain attribute's name or value may be followed by: the caller looks at that unit),
 * or -1 when the name holds a unit from 0x80 up. Sixteen units at a time where the text is
 * counted. */
template <typename U>
QX_SCAN_INLINE int32_t plain_name_at(const VmScanner* s, int32_t at) {
#if defined(__SSE2__)
  if (at + 16 <= s->block_end) {
    int32_t run = name_in_block16(units_of<U>(s) + at);
    if (run < 16) return run;
  }
#endif
  bool wide = false;
  int32_t n = identifier_at<U>(s, at, &wide);
  return wide ? -1 : n;
}

/* The usual attribute, `name = value` on one line with a plain value, read in one pass
 * without tokens: spaces, an ASCII keyword that match finds, "=", and a value of the kind
 * the code asks for: a string of ASCII units with no "~" or line break in it, or an integer
 * or a name followed by a space or ")". Answers the code with the value in *value and the
 * scanner past it, as the general way leaves it; -3 with nothing changed when spaces and a ")"
 * come first (the end of the list); -1 with nothing changed for anything else
 * (the general way then reads it, reporting what is wrong where it always did). */
template <typename U>
QX_SCAN_INLINE int32_t plain_keyword_value(VmScanner* s, VmKeywordMatch match, const void* set,
                                           VmKeywordValue* value) {
  const U* t = units_of<U>(s);
  int32_t at = s->pos;
  if (t[at] == ' ' && t[++at] == ' ') at = skip_spaces(t, at);   /* mostly one space */
  if (t[at] == ')') return -3;   /* the end of the list: nothing to match */
  if (t[at] >= 128 || char_class(t[at]) != CC_LETTER) return -1;
  int32_t name_length = plain_name_at<U>(s, at);
  if (name_length < 0) return -1;
  int32_t eq = skip_spaces(t, at + name_length);
  if (t[eq] != '=') return -1;
  int32_t v = skip_spaces(t, eq + 1);
  int32_t code = match(set, t + at, name_length, kBytes<U> ? 0 : 1);
  if (code < 0) return -1;
  int wanted = ((code >> 24) & 0x1F) - 1;
  if (wanted < 0) return -1;
  U c = t[v];
  int32_t start, end;   /* the value's text */
  if (wanted == VM_TOK_STRING) {
    if (c != '"' && c != '\'') return -1;
    start = v + 1;
#if defined(__SSE2__)
    /* most strings are short: one block finds the closing quote and copies them */
    if (start + 16 <= s->block_end) {
      int32_t run = plain_string_in_block16(t + start);
      if (run < 16) {
        if (t[start + run] != c) return -1;   /* the other quote, "~", a break, the end, non-ASCII */
        end = start + run;
        copy_block16(value->text, t + start);
        s->pos = end + 1;
        goto taken;
      }
    }
#endif
    int32_t i = skip_string_blocks(t, start, s->block_end);
    while (t[i] < 128 && !kStringStops.entry[t[i]]) i++;
    if (t[i] != c) return -1;   /* "~", a line break, non-ASCII, the end, the other quote */
    end = i;
    if (end - start >= VM_KEYWORD_VALUE_SIZE) return -1;
    if (!copy_blocks<U>(s, start, value->text, VM_KEYWORD_VALUE_SIZE, end - start))
      copy_units(value->text, t + start, end - start);
    s->pos = end + 1;
  } else {
    start = v;
    if (wanted == VM_TOK_INT) {
      if (!is_digit(c)) return -1;
      end = v + 1;
      while (is_digit(t[end])) end++;
    } else if (wanted == VM_TOK_IDENT) {
      if (c >= 128 || char_class(c) != CC_LETTER) return -1;
      int32_t n = plain_name_at<U>(s, v);
      if (n < 0) return -1;
      end = v + n;
    } else {
      return -1;
    }
    /* a space or ")" ends the token as the lexer would end it: no number, date or time goes
       on over one, nor is either a decimal separator */
    if ((t[end] != ' ' && t[end] != ')') || end - start >= VM_KEYWORD_VALUE_SIZE) return -1;
#if defined(__SSE2__)
    if (end - start < 16 && start + 16 <= s->block_end) copy_block16(value->text, t + start);
    else
#endif
      copy_units(value->text, t + start, end - start);
    s->pos = end;
  }
taken:
  value->text[end - start] = 0;
  value->length = end - start;
  value->kind = wanted;
  ValueMark& mark = s->value_mark;
  mark.pos = eq + 1;
  mark.after_pos = s->pos;
  mark.after_history = s->history_next + 3;
  mark.set = MARK_PLAIN;
  s->history_next += 3;   /* the name, the "=" and the value, consumed without blocks */
  s->consumed = s->pos;
  return code & 0xFFFFFF;
}

/* take_keyword with its "=", and the value after it when the code asks for one of a kind
 * and it is of that kind and fits: the one step that reads most attributes of a statement. A
 * value not taken is looked at, as a take_text of it would have left it. This is the general
 * way, kept apart from the one-pass read so that that one has few registers to save. */
template <typename U>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
int32_t take_keyword_value_general(VmScanner* scanner, VmKeywordMatch match, const void* set,
                                   VmKeywordValue* value) {
  scanner->value_mark.set = MARK_NONE;
  value->kind = -1;
  value->length = -1;
  value->text[0] = 0;
  int32_t code = take_keyword<U>(scanner, match, set, 1);
  if (code < 0) return code;
  int wanted = ((code >> 24) & 0x1F) - 1;
  code &= 0xFFFFFF;
  if (wanted < 0 || scanner->pending_count) return code;   /* a given-back token comes first */
  ValueMark& mark = scanner->value_mark;
  mark = ValueMark{scanner->pos, scanner->line, scanner->line_start, scanner->consumed,
                   scanner->pending_count, scanner->history_next, 0, 0, 0, MARK_NONE};
  int32_t start = 0, end = 0;
  bool escaped = false, wide = false;
  int next = lex<U>(scanner, &start, &end, &escaped, &wide);
  Pending p{nullptr, start, end, static_cast<int16_t>(next), escaped, wide};
  if (next == wanted && copy_text<U>(scanner, p, value->text, VM_KEYWORD_VALUE_SIZE, &value->length) &&
      value->length >= 0) {
    note_consumed(scanner, nullptr, start, end);
    value->kind = next;
  } else {
    value->length = -1;
    value->text[0] = 0;
    push_pending(scanner, nullptr, next, start, end, escaped, wide);  /* out of memory: lexed again */
  }
  mark.after_pos = scanner->pos;
  mark.after_pending = scanner->pending_count;
  mark.after_history = scanner->history_next;
  mark.set = MARK_FULL;
  return code;
}

template <typename U>
QX_SCAN_INLINE int32_t take_keyword_value(VmScanner* scanner, VmKeywordMatch match, const void* set,
                                          VmKeywordValue* value) {
  if (scanner->pending_count == 0) {
    int32_t code = plain_keyword_value<U>(scanner, match, set, value);
    if (code >= 0) return code;
    if (code == -3) {   /* ")" after spaces: looked at as the general way leaves it, told apart */
      scanner->value_mark.set = MARK_NONE;
      value->kind = -1;
      value->length = -1;
      value->text[0] = 0;
      skip_blanks<U>(scanner);
      fill_pending_in<U>(scanner);
      return -3;
    }
  }
  return take_keyword_value_general<U>(scanner, match, set, value);
}

template <typename U>
VmToken* take_rest(VmScanner* scanner) {
  int32_t start;
  if (scanner->pending_count) {
    start = scanner->pending[scanner->pending_count - 1].start;
  } else {
    skip_blanks<U>(scanner);
    start = scanner->pos;
  }
  const U* t = units_of<U>(scanner);
  while (is_blank_or_newline(t[start])) start++;  /* a token given back from elsewhere */
  int32_t end = scanner->pos;
  while (t[end]) end++;
  int32_t cut = end;
  while (cut > start && is_blank_or_newline(t[cut - 1])) cut--;
  if (cut <= start) return nullptr;
  VmToken* token;
  if constexpr (kBytes<U>) {
    Decoded d(scanner, t + start, cut - start);
    token = d.units ? new_token(scanner, VM_TOK_ANY, d.units, d.length) : nullptr;
  } else {
    token = new_token(scanner, VM_TOK_ANY, t + start, cut - start);
  }
  if (!token) return nullptr;
  while (scanner->pending_count) {
    vm_token_release(scanner->heap, scanner->pending[--scanner->pending_count].token);
  }
  advance_to<U>(scanner, end);
  note_consumed(scanner, token, start, cut);
  return token;
}

}  // namespace

/* Consumes the next token when it is of that kind and its text is text (compared unit by
 * unit) and answers 1; else 0 and nothing is consumed. */
int vm_scan_accept_text(VmScanner* scanner, int kind, const WCHAR* text) {
  if (!scanner || !text) return 0;
  return scanner->bytes ? accept_text<Byte>(scanner, kind, text) : accept_text<WCHAR>(scanner, kind, text);
}

/* Consumes the next token when it is an identifier that match finds in set (matched on the
 * text in place: ASCII bytes or UTF-16 units, decoded units when UTF-8 holds non-ASCII) and
 * answers its code; with equals the "=" that must follow is taken too, and -2 answered when
 * another token follows (the name stays consumed, the token after it is looked at). Else -1,
 * and the next token waits looked at, nothing consumed. */
int32_t vm_scan_take_keyword(VmScanner* scanner, VmKeywordMatch match, const void* set, int equals) {
  if (!scanner || !match) return -1;
  return scanner->bytes ? take_keyword<Byte>(scanner, match, set, equals)
                        : take_keyword<WCHAR>(scanner, match, set, equals);
}

/* vm_scan_take_keyword with equals, and the value after the "=" when the code asks for it
 * (VM_KEYWORD_VALUE(kind) added to it): that value is taken when it is a token of the kind
 * whose text fits value->text, so that a statement reads "name = value" in one call. Anything
 * else after the "=" is left looked at, as a take of another kind leaves it. Answers the code
 * without its value bits, or -1 / -2 as vm_scan_take_keyword; -3 in place of -1 when the next
 * token is a ")" after nothing but spaces (the end of an attribute list: looked at, as for -1),
 * so that the caller need not look at it again. */
int32_t vm_scan_take_keyword_value(VmScanner* scanner, VmKeywordMatch match, const void* set,
                                   VmKeywordValue* value) {
  if (!scanner || !match) {
    value->kind = -1;
    value->length = -1;
    value->text[0] = 0;
    return -1;
  }
  return scanner->bytes ? take_keyword_value<Byte>(scanner, match, set, value)
                        : take_keyword_value<WCHAR>(scanner, match, set, value);
}

/* Right after vm_scan_take_keyword_value answered a code: gives back what it read after the
 * "=", so that the scanner stands (position, line, consumed offset) just after the "=", as
 * vm_scan_take_keyword would have left it. Does nothing once the scanner read on. */
void vm_scan_untake_value(VmScanner* scanner) {
  if (!scanner || !scanner->value_mark.set) return;
  const ValueMark& m = scanner->value_mark;
  if (m.set == MARK_PLAIN) {
    if (m.after_pos != scanner->pos || scanner->pending_count != 0 ||
        m.after_history != scanner->history_next)
      return;   /* read on since */
    scanner->pos = m.pos;   /* on the same line: the value held no line break */
    scanner->consumed = m.pos;
    scanner->history_next = m.after_history - 1;
    scanner->value_mark.set = MARK_NONE;
    return;
  }
  if (m.after_pos != scanner->pos || m.after_pending != scanner->pending_count ||
      m.after_history != scanner->history_next)
    return;   /* read on since */
  while (scanner->pending_count > m.pending_count)
    vm_token_release(scanner->heap, scanner->pending[--scanner->pending_count].token);
  scanner->pos = m.pos;
  scanner->line = m.line;
  scanner->line_start = m.line_start;
  scanner->consumed = m.consumed;
  scanner->history_next = m.history_next;
  scanner->value_mark.set = MARK_NONE;
}

/* Kind of the next token without consuming it, its text copied into buffer (size units,
 * the zero included) and its units into *length; when the text does not fit, buffer is
 * empty and *length -1. No block is made for the token: a take of it may still find the
 * heap out of memory. VM_TOK_ERROR, buffer empty, for a NULL scanner or no memory. */
int vm_scan_peek_text(VmScanner* scanner, WCHAR* buffer, int32_t size, int32_t* length) {
  *length = -1;
  if (size > 0) buffer[0] = 0;
  if (!scanner) return VM_TOK_ERROR;
  return scanner->bytes ? peek_text<Byte>(scanner, buffer, size, length)
                        : peek_text<WCHAR>(scanner, buffer, size, length);
}

/* The kind of the next token, which is consumed when it is of the kind asked and its text,
 * copied into buffer (size units with the zero) and its units into *length, fits. Otherwise
 * nothing is consumed: for a token of another kind the buffer stays empty, for one too long
 * *length is -1. VM_TOK_ERROR, nothing consumed, also when the heap is out of memory. */
int vm_scan_take_text(VmScanner* scanner, int kind, WCHAR* buffer, int32_t size, int32_t* length) {
  *length = -1;
  if (size > 0) buffer[0] = 0;
  if (!scanner) return VM_TOK_ERROR;
  return scanner->bytes ? take_text<Byte>(scanner, kind, buffer, size, length)
                        : take_text<WCHAR>(scanner, kind, buffer, size, length);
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

/* Whether the next token may be a punctuation token: 0 when its first unit shows it is of
 * another kind (a name, number, string, parenthesis, dot, the end or an error), so that a reader that
 * only wants a punctuation mark there need not read it. A token waiting answers by its kind. */
int vm_scan_punct_next(VmScanner* scanner) {
  if (!scanner) return 0;
  if (scanner->pending_count) return scanner->pending[scanner->pending_count - 1].kind == VM_TOK_PUNCT;
  int c;
  if (scanner->bytes) {
    skip_blanks<Byte>(scanner);
    c = scanner->bytes[scanner->pos];
  } else {
    skip_blanks<WCHAR>(scanner);
    c = scanner->text[scanner->pos];
  }
  switch (char_class(c)) {
    case CC_END:   /* the end, or an error token */
    case CC_LETTER: case CC_DIGIT: case CC_QUOTE: case CC_LPAREN: case CC_RPAREN: case CC_DOT:
      return 0;
    default:
      return 1;
  }
}

/* Whether the next token is the end of the text: blanks and line breaks before it are
 * skipped, as a peek skips them, but no token is looked at, so that a reader that only asks
 * whether another statement follows does not read the name that starts it twice. A token
 * waiting answers by its kind; a zero inside a counted text is no end (it reads as an
 * error). 0 for a NULL scanner. */
int vm_scan_at_end(VmScanner* scanner) {
  if (!scanner) return 0;
  if (scanner->pending_count) return scanner->pending[scanner->pending_count - 1].kind == VM_TOK_END;
  int c;
  if (scanner->bytes) {
    skip_blanks<Byte>(scanner);
    c = scanner->bytes[scanner->pos];
  } else {
    skip_blanks<WCHAR>(scanner);
    c = scanner->text[scanner->pos];
  }
  return c == 0 && scanner->pos >= scanner->length;
}

/* Gives a token back: the next take answers it, as `kind`. The scanner takes over the
 * caller's reference. A token consumed recently from this scanner also gives back its place
 * in the text (vm_scan_offset, vm_scan_take_rest); another token stands at the consumed
 * offset. The line and column do not move back. */
void vm_scan_unget(VmScanner* scanner, VmToken* token, int kind) {
  if (!scanner || !token) return;
  int32_t start = scanner->consumed, end = scanner->consumed;
  for (uint32_t k = 1; k <= HISTORY; k++) {
    uint32_t seq = scanner->history_next - k;
    Consumed& slot = scanner->history[seq & (HISTORY - 1)];
    if (slot.token == token && slot.seq == seq) {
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
  return scanner->bytes ? take_rest<Byte>(scanner) : take_rest<WCHAR>(scanner);
}

/* Offset in the text just after the last token consumed; tokens looked at or given back do
 * not count. 0 before the first. */
int32_t vm_scan_offset(VmScanner* scanner) { return scanner ? scanner->consumed : 0; }

/* Line (from 1) of the place where reading stopped: just after the last token read from the
 * text, one looked at by a take of another kind or a peek included. */
int vm_scan_line(VmScanner* scanner) { return scanner ? scanner->line : 0; }

/* Column (from 1, in UTF-16 units) of the same place. */
int vm_scan_column(VmScanner* scanner) {
  if (!scanner) return 0;
  if (!scanner->bytes) return scanner->pos - scanner->line_start + 1;
  const char* line = reinterpret_cast<const char*>(scanner->bytes) + scanner->line_start;
  return qx_utf8n_to_utf16(line, scanner->pos - scanner->line_start, nullptr, 0) + 1;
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
