/* utf16.cpp - the UTF-16 string runtime: lengths, copies, compares, case mapping, number
 * conversion, the wsprintf-style formatter and the UTF-8 conversions used at the edges.
 * Text is char16_t throughout; nothing here touches wchar_t or the C library's wide functions. */

#include "qxce.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <locale.h>
#include <string>

#include "icu_libs.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

/* ---- Case mapping -------------------------------------------------------------------------- */

/* One unit to one unit by the simple case mappings of the Unicode character database, as
 * ICU holds them: every cased letter of the Basic Multilingual Plane that has a one-unit
 * partner. A unit without one (sharp s U+00DF, a lone surrogate) stays as it is. ASCII, the
 * common case, is answered here without loading ICU. */
static char16_t lower_of(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  UChar32 low = qx_icu_uc().fn_u_tolower(c);
  return low <= 0xFFFF ? char16_t(low) : c;
}

static char16_t upper_of(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  UChar32 up = qx_icu_uc().fn_u_toupper(c);
  return up <= 0xFFFF ? char16_t(up) : c;
}

WCHAR qx_tolowerW(WCHAR c) {
  return lower_of(c);
}
WCHAR qx_toupperW(WCHAR c) {
  return upper_of(c);
}

LPWSTR CharLowerW(LPWSTR s) {
  if (s)
    for (LPWSTR p = s; *p; p++) *p = lower_of(*p);
  return s;
}

LPWSTR CharUpperW(LPWSTR s) {
  if (s)
    for (LPWSTR p = s; *p; p++) *p = upper_of(*p);
  return s;
}

/* Maps exactly length units (zeros included); answers length, 0 for a NULL buffer. */
DWORD CharLowerBuffW(LPWSTR s, DWORD length) {
  if (!s) return 0;
  for (DWORD i = 0; i < length; i++) s[i] = lower_of(s[i]);
  return length;
}

DWORD CharUpperBuffW(LPWSTR s, DWORD length) {
  if (!s) return 0;
  for (DWORD i = 0; i < length; i++) s[i] = upper_of(s[i]);
  return length;
}

/* ---- Lengths, copies, compares -------------------------------------------------------------- */

static const WCHAR emptyText[] = u"";

/* Reads eight units a vector (SSE2; else four units a word once p is aligned to 8 bytes)
 * from the aligned block the text starts in, and stops at the block that holds its zero: an
 * aligned block never crosses into another page, so reading the units before the text or
 * after its zero within those blocks is safe (though outside the text as the sanitizers see
 * it, hence the attribute; valgrind takes such partial loads as they are). A whole definition is
 * measured at under a step a unit. */
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address"), no_sanitize("thread")))
#endif
int lstrlenW(LPCWSTR s) {
  if (!s) return 0;
  LPCWSTR p = s;
#if defined(__SSE2__)
  if ((uintptr_t)s & 1) {                 /* units off their alignment: one at a time */
    while (*p) p++;
    return int(p - s);
  }
  const __m128i zero = _mm_setzero_si128();
  uintptr_t skip = (uintptr_t)s & 15;     /* bytes of the first block before the text */
  const __m128i* block = reinterpret_cast<const __m128i*>((uintptr_t)s - skip);
  unsigned mask = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero)) >> skip;
  if (mask) return int(__builtin_ctz(mask) / 2);
  /* a block a step: no read goes past the aligned block that holds the text's zero */
  do {
    block++;
    mask = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128(block), zero));
  } while (!mask);
  return int((reinterpret_cast<const char*>(block) - reinterpret_cast<const char*>(s) +
              __builtin_ctz(mask)) / 2);
#else
  while (((uintptr_t)p & 7) != 0) {
    if (!*p) return int(p - s);
    p++;
  }
  const uint64_t ones = 0x0001000100010001ull, highs = 0x8000800080008000ull;
  for (;;) {
    uint64_t word;
    memcpy(&word, p, sizeof word);
    if ((word - ones) & ~word & highs) break;   /* a zero unit is among the four */
    p += 4;
  }
  while (*p) p++;
  return int(p - s);
#endif
}

/* A NULL source copies as the empty text; a NULL destination answers NULL. */
LPWSTR lstrcpyW(LPWSTR dst, LPCWSTR src) {
  if (!dst) return nullptr;
  if (!src) src = emptyText;
  LPWSTR d = dst;
  while ((*d++ = *src++) != 0) continue;
  return dst;
}

/* Copies at most max - 1 units and a zero; max < 1 writes nothing. A cut never leaves the
 * first half of a surrogate pair at the end. */
LPWSTR lstrcpynW(LPWSTR dst, LPCWSTR src, int max) {
  if (!dst || max < 1) return dst;
  if (!src) src = emptyText;
  int n = 0;
  while (n < max - 1 && src[n]) {
    dst[n] = src[n];
    n++;
  }
  if (src[n] && n > 0 && dst[n - 1] >= 0xD800 && dst[n - 1] <= 0xDBFF) n--; /* cut inside a pair */
  dst[n] = 0;
  return dst;
}

LPWSTR lstrcatW(LPWSTR dst, LPCWSTR src) {
  if (!dst) return nullptr;
  lstrcpyW(dst + lstrlenW(dst), src);
  return dst;
}

/* Compares at most n units, each folded to lower case when fold is set, by code unit.
 * NULL compares as the empty text. Answers -1, 0 or 1. */
static int compare_units(LPCWSTR a, LPCWSTR b, size_t n, bool fold) {
  if (!a) a = emptyText;
  if (!b) b = emptyText;
  for (size_t i = 0; i < n; i++) {
    char16_t x = fold ? lower_of(a[i]) : a[i];
    char16_t y = fold ? lower_of(b[i]) : b[i];
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) break;
  }
  return 0;
}

/* The keyword tables are sorted in exactly this order: fold, then compare code units
 * (so "_" (0x5F) sorts before every letter, which folds to 0x61..0x7A). */
int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  return compare_units(a, b, SIZE_MAX, true);
}
int qx_strncmpiW(LPCWSTR a, LPCWSTR b, int n) {
  return n <= 0 ? 0 : compare_units(a, b, size_t(n), true);
}
int qx_strcmpW(LPCWSTR a, LPCWSTR b) {
  return compare_units(a, b, SIZE_MAX, false);
}
int qx_strncmpW(LPCWSTR a, LPCWSTR b, int n) {
  return n <= 0 ? 0 : compare_units(a, b, size_t(n), false);
}

/* Answers the first c in s; c == 0 answers the terminating zero; NULL s answers NULL. */
LPCWSTR qx_strchrW(LPCWSTR s, WCHAR c) {
  if (!s) return nullptr;
  for (;; s++) {
    if (*s == c) return s;
    if (*s == 0) return nullptr;
  }
}

/* Answers the first occurrence of find in s; an empty find answers s. */
LPCWSTR qx_strstrW(LPCWSTR s, LPCWSTR find) {
  if (!s) return nullptr;
  if (!find || !*find) return s;
  for (; *s; s++) {
    int i = 0;
    while (find[i] && s[i] == find[i]) i++;
    if (!find[i]) return s;
  }
  return nullptr;
}

/* ---- Numbers -------------------------------------------------------------------------------- */

static bool is_blank(char16_t c) {
  return c == u' ' || (c >= 0x09 && c <= 0x0D);
} /* C isspace */
static bool is_digit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

/* Skips blanks, reads an optional sign and decimal digits and stops at the first other unit.
 * The value saturates at the 32-bit limits instead of wrapping. */
long qx_wtol(LPCWSTR s) {
  if (!s) return 0;
  while (is_blank(*s)) s++;
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = *s++ == u'-';
  int64_t value = 0;
  for (; is_digit(*s); s++) {
    value = value * 10 + (*s - u'0');
    if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1; /* saturate, keep reading */
  }
  if (negative) return long(-value);
  return long(value > INT32_MAX ? INT32_MAX : value);
}

/* The "C" locale for strtod_l, made once; the decimal point is always '.'. */
static locale_t c_locale() {
  static locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

/* Copies the decimal number at s ([sign] digits [. digits] [e [sign] digits], at least one
 * mantissa digit) into ascii; answers the unit after it, or NULL when s holds no number. */
static LPCWSTR take_decimal(LPCWSTR s, std::string& ascii) {
  LPCWSTR p = s;
  if (*p == u'+' || *p == u'-') ascii += char(*p++);
  int digits = 0;
  for (; is_digit(*p); p++, digits++) ascii += char(*p);
  if (*p == u'.') {
    ascii += '.';
    for (p++; is_digit(*p); p++, digits++) ascii += char(*p);
  }
  if (digits == 0) return nullptr;
  if (*p == u'e' || *p == u'E') { /* an exponent counts only with a digit */
    LPCWSTR q = p + 1;
    if (*q == u'+' || *q == u'-') q++;
    if (is_digit(*q)) {
      for (; p < q; p++) ascii += char(*p);
      for (; is_digit(*p); p++) ascii += char(*p);
    }
  }
  return p;
}

/* Reads a decimal number after optional blanks, '.' as the decimal point whatever the
 * process locale; hexadecimal, "inf" and "nan" are not numbers here. Overflow answers
 * +-HUGE_VAL as strtod does. *end is set after the number, or to s when there is none. */
double qx_wcstod(LPCWSTR s, LPCWSTR* end) {
  if (end) *end = s;
  if (!s) return 0.0;
  try {
    LPCWSTR p = s;
    while (is_blank(*p)) p++;
    std::string ascii;
    LPCWSTR after = take_decimal(p, ascii);
    if (!after) return 0.0;
    locale_t locale = c_locale();
    double value =
        locale ? strtod_l(ascii.c_str(), nullptr, locale) : strtod(ascii.c_str(), nullptr);
    if (end) *end = after;
    return value;
  } catch (...) {
    return 0.0;
  }
}

/* ---- Formatter ------------------------------------------------------------------------------ */

/* Where formatted units go: out while room remains (room leaves space for the zero). */
struct Sink {
  LPWSTR out;
  size_t room; /* units that may be stored before the zero */
  size_t len;  /* units stored */
  bool cut;    /* something did not fit */
};

static void put_unit(Sink* sink, char16_t c) {
  if (sink->len < sink->room)
    sink->out[sink->len++] = c;
  else
    sink->cut = true;
}

static void put_repeat(Sink* sink, char16_t c, int count) {
  for (int i = 0; i < count; i++) put_unit(sink, c);
}

static void put_units(Sink* sink, LPCWSTR s, int count) {
  for (int i = 0; i < count; i++) put_unit(sink, s[i]);
}

/* One directive: %[flags][width][.precision][size]conversion. */
struct Directive {
  bool left;      /* '-': pad on the right */
  bool zero;      /* '0': pad numbers with zeros */
  bool alternate; /* '#': 0x / 0X before a nonzero hexadecimal number */
  int width;      /* minimum units, 0 when absent */
  int precision;  /* integers: minimum digits; %s: maximum units; -1 when absent */
  char16_t size;  /* 0, 'l' (32 bits, as on the device) or 'h' (16 bits) */
  char16_t conversion;
};

static const int fieldLimit = 1 << 16; /* widths and precisions beyond this are clamped */

/* Reads decimal digits as a field size, clamped to fieldLimit. */
static LPCWSTR read_field(LPCWSTR p, int* value) {
  *value = 0;
  for (; is_digit(*p); p++) {
    *value = *value * 10 + (*p - u'0');
    if (*value > fieldLimit) *value = fieldLimit;
  }
  return p;
}

/* Parses the directive after a '%' into d; answers where its conversion unit stands. */
static LPCWSTR read_directive(LPCWSTR p, Directive* d) {
  *d = Directive{false, false, false, 0, -1, 0, 0};
  for (;; p++) {
    if (*p == u'-')
      d->left = true;
    else if (*p == u'0')
      d->zero = true;
    else if (*p == u'#')
      d->alternate = true;
    else
      break;
  }
  p = read_field(p, &d->width);
  if (*p == u'.') p = read_field(p + 1, &d->precision);
  if (*p == u'l' || *p == u'h') d->size = *p++;
  d->conversion = *p;
  return p;
}

/* Answers whether this formatter knows the directive; others are copied as written. */
static bool is_known(const Directive* d) {
  switch (d->conversion) {
    case u'd':
    case u'i':
    case u'u':
    case u'x':
    case u'X':
      return true;
    case u's':
    case u'c':
      return d->size != u'h'; /* %hs would be 8-bit text */
    default:
      return false;
  }
}

/* Writes text padded to the directive's width, cut to its precision. */
static void put_text(Sink* sink, const Directive* d, LPCWSTR text, int length) {
  if (d->precision >= 0 && length > d->precision) length = d->precision;
  int pad = d->width > length ? d->width - length : 0;
  if (!d->left) put_repeat(sink, u' ', pad);
  put_units(sink, text, length);
  if (d->left) put_repeat(sink, u' ', pad);
}

/* Writes a 32-bit integer given as its magnitude and sign: [sign or 0x][zeros][digits],
 * padded to the width with blanks, or with zeros after the sign for '0' without precision. */
static void put_integer(Sink* sink, const Directive* d, uint32_t magnitude, bool negative) {
  unsigned base = (d->conversion == u'x' || d->conversion == u'X') ? 16 : 10;
  const char* digitSet = d->conversion == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  char16_t digits[12];
  int count = 0;
  for (uint32_t v = magnitude; v != 0; v /= base) digits[count++] = char16_t(digitSet[v % base]);
  if (magnitude == 0 && d->precision != 0) digits[count++] = u'0'; /* %.0d of 0 writes no digit */
  char16_t prefix[2];
  int prefixLength = 0;
  if (negative)
    prefix[prefixLength++] = u'-';
  else if (d->alternate && base == 16 && magnitude != 0) {
    prefix[prefixLength++] = u'0';
    prefix[prefixLength++] = d->conversion;
  }
  int zeros = d->precision > count ? d->precision - count : 0;
  int body = prefixLength + zeros + count;
  if (d->zero && !d->left && d->precision < 0 && d->width > body) {
    zeros += d->width - body;
    body = d->width;
  }
  int pad = d->width > body ? d->width - body : 0;
  if (!d->left) put_repeat(sink, u' ', pad);
  put_units(sink, prefix, prefixLength);
  put_repeat(sink, u'0', zeros);
  while (count > 0) put_unit(sink, digits[--count]);
  if (d->left) put_repeat(sink, u' ', pad);
}

/* Formats into sink. Arguments: %d %i int (%hd as 16 bits, %ld as int32_t); %u %x %X
 * unsigned (%lu %lx as uint32_t); %c an int holding one UTF-16 unit (0 writes nothing);
 * %s a UTF-16 text, NULL written as "(null)". An unknown directive is copied as written. */
static void format_into(Sink* sink, LPCWSTR format, va_list args) {
  for (LPCWSTR p = format; *p;) {
    if (*p != u'%') {
      put_unit(sink, *p++);
      continue;
    }
    if (p[1] == u'%') {
      put_unit(sink, u'%');
      p += 2;
      continue;
    }
    Directive d;
    LPCWSTR at = read_directive(p + 1, &d);
    if (!is_known(&d)) { /* copy '%' up to and including the unit that is no conversion */
      LPCWSTR stop = *at ? at + 1 : at;
      put_units(sink, p, int(stop - p));
      p = stop;
      continue;
    }
    p = at + 1;
    switch (d.conversion) {
      case u'd':
      case u'i': {
        int32_t v = va_arg(args, int32_t);
        if (d.size == u'h') v = int16_t(v);
        uint32_t magnitude = v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v);
        put_integer(sink, &d, magnitude, v < 0);
        break;
      }
      case u'u':
      case u'x':
      case u'X': {
        uint32_t v = va_arg(args, uint32_t);
        if (d.size == u'h') v = uint16_t(v);
        put_integer(sink, &d, v, false);
        break;
      }
      case u'c': {
        char16_t c = char16_t(va_arg(args, int));
        put_text(sink, &d, &c, c ? 1 : 0);
        break;
      }
      case u's': {
        LPCWSTR text = va_arg(args, LPCWSTR);
        if (!text) text = u"(null)";
        put_text(sink, &d, text, lstrlenW(text));
        break;
      }
    }
  }
}

/* Runs the formatter into out with room for max units including the zero; a cut never
 * leaves the first half of a surrogate pair at the end. Answers the units written. */
static int format_bounded(LPWSTR out, size_t max, LPCWSTR format, va_list args) {
  if (!out || max < 1) return 0;
  Sink sink{out, max - 1, 0, false};
  if (format) format_into(&sink, format, args);
  if (sink.cut && sink.len > 0 && out[sink.len - 1] >= 0xD800 && out[sink.len - 1] <= 0xDBFF)
    sink.len--;
  out[sink.len] = 0;
  return int(sink.len);
}

int qx_vsnprintfW(LPWSTR out, int max, LPCWSTR format, va_list args) {
  return max < 1 ? 0 : format_bounded(out, size_t(max), format, args);
}

/* The caller promises room, as on the platform; the answer stays within int. */
int wvsprintfW(LPWSTR out, LPCWSTR format, va_list args) {
  return format_bounded(out, size_t(INT_MAX), format, args);
}

int qx_snprintfW(LPWSTR out, int max, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = qx_vsnprintfW(out, max, format, args);
  va_end(args);
  return n;
}

int wsprintfW(LPWSTR out, LPCWSTR format, ...) {
  va_list args;
  va_start(args, format);
  int n = wvsprintfW(out, format, args);
  va_end(args);
  return n;
}

/* ---- UTF-8 at the edges --------------------------------------------------------------------- */

static const uint32_t replacement = 0xFFFD; /* stands for every malformed sequence */

/* Decodes one scalar value at *p (not at the terminating zero) and advances *p. A malformed
 * or cut sequence yields U+FFFD and consumes its longest valid beginning (at least a byte),
 * so overlong forms, encoded surrogates and values past U+10FFFF never get through. */
static uint32_t decode_utf8(const unsigned char** p) {
  const unsigned char* s = *p;
  unsigned char lead = *s++;
  int more;
  uint32_t value;
  unsigned char low = 0x80, high = 0xBF; /* allowed range of the second byte */
  if (lead < 0x80) {
    *p = s;
    return lead;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    value = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0; /* no overlong forms */
    else if (lead == 0xED)
      high = 0x9F; /* no surrogates */
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    value = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90; /* no overlong forms */
    else if (lead == 0xF4)
      high = 0x8F; /* nothing past U+10FFFF */
  } else {
    *p = s;
    return replacement;
  }
  for (int i = 0; i < more; i++, low = 0x80, high = 0xBF) {
    if (*s < low || *s > high) {
      *p = s;
      return replacement;
    }
    value = (value << 6) | (*s++ & 0x3F);
  }
  *p = s;
  return value;
}

/* Where converted units go: out while they fit in max - 1, always counted. */
template <typename Unit>
struct Output {
  Unit* out;
  size_t room;   /* units that fit before the zero */
  size_t length; /* units produced */
  void put(Unit u) {
    if (out && length < room) out[length] = u;
    length++;
  }
  /* Ends the text: answers its length, or -1 after writing the empty text when it did not
   * fit. Without out the length is answered whatever max was. */
  int finish(int max) {
    if (!out) return length > size_t(INT_MAX) ? -1 : int(length);
    if (max < 1) return -1;
    if (length > room) {
      out[0] = 0;
      return -1;
    }
    out[length] = 0;
    return int(length);
  }
};

/* Widens eight ASCII bytes into out, written out so that no loop is kept around them. */
static inline void widen_eight(const unsigned char* b, WCHAR* out) {
  out[0] = b[0], out[1] = b[1], out[2] = b[2], out[3] = b[3];
  out[4] = b[4], out[5] = b[5], out[6] = b[6], out[7] = b[7];
}

/* Converts the length bytes at in (a zero byte among them a zero unit) as qx_utf8_to_utf16
 * does; runs of ASCII go eight bytes at a time. */
static int utf8_to_utf16_counted(const char* in, size_t length, LPWSTR out, int max) {
  Output<WCHAR> o{out, max > 0 ? size_t(max - 1) : 0, 0};
  const unsigned char* p = reinterpret_cast<const unsigned char*>(in ? in : "");
  const unsigned char* end = in ? p + length : p;
  while (p < end) {
    /* ASCII eight bytes at a time while they fit: nothing to decode */
    if (out && end - p >= 8 && o.room - std::min(o.room, o.length) >= 8) {
      uint64_t word;
      memcpy(&word, p, 8);
      if ((word & 0x8080808080808080ull) == 0) {
        widen_eight(p, out + o.length);
        o.length += 8;
        p += 8;
        continue;
      }
    }
    if (*p < 0x80) {
      o.put(char16_t(*p++));
      continue;
    }
    uint32_t v;
    if (end - p >= 4) {
      v = decode_utf8(&p);
    } else {  /* a sequence at the end is decoded from a copy ended by a zero */
      unsigned char tail[5] = {0, 0, 0, 0, 0};
      memcpy(tail, p, (size_t)(end - p));
      const unsigned char* t = tail;
      v = decode_utf8(&t);
      p += t - tail;
    }
    if (v >= 0x10000) {
      v -= 0x10000;
      o.put(char16_t(0xD800 + (v >> 10)));
      o.put(char16_t(0xDC00 + (v & 0x3FF)));
    } else
      o.put(char16_t(v));
  }
  return o.finish(max);
}

int qx_utf8_to_utf16(const char* in, LPWSTR out, int max) {
  return utf8_to_utf16_counted(in, in ? strlen(in) : 0, out, max);
}

int qx_utf8n_to_utf16(const char* in, int length, LPWSTR out, int max) {
  return utf8_to_utf16_counted(in, length > 0 ? size_t(length) : 0, out, max);
}

int qx_utf16_to_utf8(LPCWSTR in, char* out, int max) {
  Output<char> o{out, max > 0 ? size_t(max - 1) : 0, 0};
  if (!in) in = emptyText;
  for (LPCWSTR p = in; *p;) {
    uint32_t v = *p++;
    if (v >= 0xD800 && v <= 0xDBFF && *p >= 0xDC00 && *p <= 0xDFFF)
      v = 0x10000 + ((v - 0xD800) << 10) + (*p++ - 0xDC00);
    else if (v >= 0xD800 && v <= 0xDFFF)
      v = replacement; /* a lone half of a pair */
    if (v < 0x80)
      o.put(char(v));
    else if (v < 0x800) {
      o.put(char(0xC0 | (v >> 6)));
      o.put(char(0x80 | (v & 0x3F)));
    } else if (v < 0x10000) {
      o.put(char(0xE0 | (v >> 12)));
      o.put(char(0x80 | ((v >> 6) & 0x3F)));
      o.put(char(0x80 | (v & 0x3F)));
    } else {
      o.put(char(0xF0 | (v >> 18)));
      o.put(char(0x80 | ((v >> 12) & 0x3F)));
      o.put(char(0x80 | ((v >> 6) & 0x3F)));
      o.put(char(0x80 | (v & 0x3F)));
    }
  }
  return o.finish(max);
}
