/* decimal.cpp - the 16-byte decimal: a 96-bit magnitude with a sign and a power-of-ten
 * scale of 0..28. Parsing, text, comparison, rounding to at most 18 places and the
 * conversions to and from the machine's number types. See docs/decimal.md. */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "qxvm25.h"

static_assert(sizeof(VmDecimal) == 16, "the decimal is 16 bytes");

namespace {

typedef unsigned __int128 u128;

const u128 kMaxMagnitude = ((u128)1 << 96) - 1;   /* 79228162514264337593543950335 */

u128 magnitude(const VmDecimal* d) { return ((u128)d->hi << 64) | d->lo; }

u128 pow10(int n) {
  u128 p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

/* Stores a magnitude (at most kMaxMagnitude), scale and sign. */
void store(VmDecimal* out, u128 mag, int scale, bool negative) {
  out->reserved = 0;
  out->scale = (uint8_t)scale;
  out->sign = negative && mag != 0 ? VM_DECIMAL_NEGATIVE : 0;
  out->hi = (uint32_t)(mag >> 64);
  out->lo = (uint64_t)mag;
}

/* mag / 10^drop rounded half away from zero. */
u128 shorten(u128 mag, int drop) {
  if (drop <= 0) return mag;
  if (drop > 38) return 0;                             /* 128 bits hold under 10^39 */
  u128 p = pow10(drop);
  u128 q = mag / p, r = mag % p;
  return r * 2 >= p ? q + 1 : q;
}

/* Parses ASCII digits with an optional point and exponent (sign and blanks already
 * taken off); false when malformed or too large. Rounding is half away from zero, which
 * needs only the first digit given up, so digits past what 128 bits hold are only
 * looked at when they are the first ones given up. */
bool parse_digits(const char* s, bool negative, VmDecimal* out) {
  u128 mag = 0;
  int scale = 0, digits = 0, first_dropped = -1;
  bool seen_point = false;
  for (;; s++) {
    if (*s == '.' && !seen_point) {
      seen_point = true;
      continue;
    }
    if (*s < '0' || *s > '9') break;
    digits++;
    int d = *s - '0';
    if (mag > (((u128)1 << 124)) / 10) {                 /* no room for another digit */
      if (!seen_point) return false;                     /* integer part far too large */
      if (first_dropped < 0) first_dropped = d;
      continue;
    }
    mag = mag * 10 + d;
    if (seen_point) scale++;
  }
  if (digits == 0) return false;
  int exponent = 0;
  if (*s == 'e' || *s == 'E') {
    s++;
    bool neg_exp = *s == '-';
    if (*s == '+' || *s == '-') s++;
    if (*s < '0' || *s > '9') return false;
    while (*s >= '0' && *s <= '9') {
      exponent = exponent * 10 + (*s++ - '0');
      if (exponent > 100) return false;
    }
    if (neg_exp) exponent = -exponent;
  }
  if (*s) return false;
  scale -= exponent;
  for (; scale < 0; scale++) {                           /* positive exponent: scale up */
    if (mag > kMaxMagnitude / 10) return false;
    mag *= 10;
  }
  int drop = scale > VM_DECIMAL_MAX_SCALE ? scale - VM_DECIMAL_MAX_SCALE : 0;
  while (drop <= scale && shorten(mag, drop) > kMaxMagnitude) drop++;   /* too many digits: give up places */
  if (drop > scale) return false;
  if (drop == 0 && first_dropped >= 5) mag += 1;
  mag = shorten(mag, drop);
  if (mag > kMaxMagnitude) return false;
  store(out, mag, scale - drop, negative);
  return true;
}

/* Digits of a magnitude, most significant first; answers the count. */
int magnitude_digits(u128 mag, char* out) {
  char tmp[48];
  int n = 0;
  if ((uint64_t)(mag >> 64) == 0) {   /* most values: 64-bit division, no library call */
    uint64_t small = (uint64_t)mag;
    do {
      tmp[n++] = (char)('0' + (int)(small % 10));
      small /= 10;
    } while (small);
  } else {
    do {
      tmp[n++] = (char)('0' + (int)(mag % 10));
      mag /= 10;
    } while (mag);
  }
  for (int i = 0; i < n; i++) out[i] = tmp[n - 1 - i];
  out[n] = 0;
  return n;
}

/* The value with at most 28 places. A record's scale byte can say up to 255, which no
 * reader takes; such a value is read as its magnitude rounded to 28 places, as a text with
 * more places is parsed, so that every operation stays inside its buffers and its powers
 * of ten. */
VmDecimal within_scale(const VmDecimal* d) {
  VmDecimal v = *d;
  if (v.scale > VM_DECIMAL_MAX_SCALE)
    store(&v, shorten(magnitude(d), d->scale - VM_DECIMAL_MAX_SCALE), VM_DECIMAL_MAX_SCALE,
          d->sign & VM_DECIMAL_NEGATIVE);
  return v;
}

/* The value as 8-bit text "-123.45" (scale places, at most 28: 31 characters and the
 * zero at most). */
int decimal_text(const VmDecimal* value, char* out) {
  VmDecimal v = within_scale(value);
  const VmDecimal* d = &v;
  char digits[48];
  int n = magnitude_digits(magnitude(d), digits);
  int scale = d->scale, len = 0;
  if (d->sign & VM_DECIMAL_NEGATIVE && magnitude(d) != 0) out[len++] = '-';
  if (n <= scale) {
    out[len++] = '0';
    out[len++] = '.';
    for (int i = n; i < scale; i++) out[len++] = '0';
    for (int i = 0; i < n; i++) out[len++] = digits[i];
  } else {
    for (int i = 0; i < n; i++) {
      if (i == n - scale) out[len++] = '.';
      out[len++] = digits[i];
    }
  }
  out[len] = 0;
  return len;
}

}  // namespace

void vm_decimal_zero(VmDecimal* out) { store(out, 0, 0, false); }

int vm_decimal_parse(VmDecimal* out, const WCHAR* text) {
  if (!out || !text) return 1;
  const WCHAR* p = text;
  while (*p == ' ' || *p == '\t') p++;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') p++;
  char buf[128];
  int n = 0;
  for (; *p && *p != ' ' && *p != '\t'; p++) {
    if (*p > 127 || n >= (int)sizeof buf - 1) return 1;
    buf[n++] = (char)*p;
  }
  buf[n] = 0;
  while (*p == ' ' || *p == '\t') p++;
  if (*p) return 1;
  VmDecimal v;
  if (!parse_digits(buf, negative, &v)) return 1;
  *out = v;
  return 0;
}

int vm_decimal_to_string(WCHAR* out, int size, const VmDecimal* value) {
  if (!out || size < 1) return -1;
  char text[64];
  int n = decimal_text(value, text);
  if (n >= size) {
    out[0] = 0;
    return -1;
  }
  for (int i = 0; i <= n; i++) out[i] = (WCHAR)text[i];
  return n;
}

int vm_decimal_compare(const VmDecimal* a_record, const VmDecimal* b_record) {
  VmDecimal a_value = within_scale(a_record), b_value = within_scale(b_record);
  const VmDecimal *a = &a_value, *b = &b_value;
  u128 ma = magnitude(a), mb = magnitude(b);
  bool na = (a->sign & VM_DECIMAL_NEGATIVE) && ma != 0, nb = (b->sign & VM_DECIMAL_NEGATIVE) && mb != 0;
  if (na != nb) return na ? -1 : 1;
  /* Same sign: bring both to the larger scale; 96-bit magnitudes times 10^28 fit in 192
   * bits, so compare by splitting: first the integer parts, then the fractions. */
  int sa = a->scale, sb = b->scale;
  u128 ia = ma / pow10(sa), ib = mb / pow10(sb);
  int order = 0;
  if (ia != ib) {
    order = ia < ib ? -1 : 1;
  } else {
    int s = sa > sb ? sa : sb;
    u128 fa = (ma % pow10(sa)) * pow10(s - sa), fb = (mb % pow10(sb)) * pow10(s - sb);
    order = fa == fb ? 0 : fa < fb ? -1 : 1;
  }
  return na ? -order : order;
}

void vm_decimal_round(VmDecimal* out, const VmDecimal* value, int places) {
  if (places < 0) places = 0;
  if (places > VM_DECIMAL_MAX_ROUND) places = VM_DECIMAL_MAX_ROUND;
  VmDecimal v = within_scale(value);
  if (v.scale > places) {
    u128 mag = shorten(magnitude(&v), v.scale - places);
    store(&v, mag, places, v.sign & VM_DECIMAL_NEGATIVE);
  }
  *out = v;
}

/* Parses the %.*e text of a finite value. */
/*
** A double that is the nearest one to a decimal of at most 15 digits with few places is
** that decimal: "%.15g" writes it back exactly (any decimal of 15 digits survives the trip
** through a double). Finds it without formatting: the smallest scale whose multiple rounds
** to an integer m that divides back to the very same double. False when there is none.
*/
static bool short_decimal(VmDecimal* out, double value) {
  static const double powers[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8};
  double size = std::fabs(value);
  for (int scale = 0; scale < (int)(sizeof powers / sizeof powers[0]); scale++) {
    double m = std::nearbyint(size * powers[scale]);
    if (!(m < 1e15)) return false;
    if (m / powers[scale] == size) {
      store(out, (u128)(uint64_t)m, scale, value < 0);
      return true;
    }
  }
  return false;
}

/* A value below 1e-30 rounds to 0 at 28 places whatever its digits: it becomes 0, where its
 * text (an exponent past -100) would not parse. Nonzero only for infinities, NaN and values
 * past 96 bits. */
static int from_binary(VmDecimal* out, double value, int significant) {
  if (!std::isfinite(value)) return 1;
  if (std::fabs(value) < 1e-30) {
    vm_decimal_zero(out);
    return 0;
  }
  if (significant == 15 && short_decimal(out, value)) return 0;
  char text[64];
  /* the digits printf's "%.*e" writes, without its locale and formatting machinery */
  std::to_chars_result end = std::to_chars(text, text + sizeof text - 1, std::fabs(value),
                                           std::chars_format::scientific, significant - 1);
  *end.ptr = 0;
  VmDecimal v;
  if (!parse_digits(text, value < 0, &v)) return 1;
  /* Trailing zeros of the fraction carry nothing: keep the shortest scale. */
  u128 mag = magnitude(&v);
  int scale = v.scale;
  while (scale > 0 && mag % 10 == 0) mag /= 10, scale--;
  store(out, mag, scale, value < 0);
  return 0;
}

int vm_decimal_from_double(VmDecimal* out, double value) { return from_binary(out, value, 15); }

int vm_decimal_from_real(VmDecimal* out, float value) { return from_binary(out, value, 7); }

void vm_decimal_from_long(VmDecimal* out, int32_t value) {
  store(out, (u128)(value < 0 ? -(int64_t)value : (int64_t)value), 0, value < 0);
}

void vm_decimal_from_ulong(VmDecimal* out, uint32_t value) { store(out, value, 0, false); }

double vm_decimal_to_double(const VmDecimal* value) {
  char text[64];
  decimal_text(value, text);
  return std::strtod(text, nullptr);
}

float vm_decimal_to_real(const VmDecimal* value) { return (float)vm_decimal_to_double(value); }

int32_t vm_decimal_to_long(const VmDecimal* record) {
  VmDecimal v = within_scale(record);
  const VmDecimal* value = &v;
  u128 whole = magnitude(value) / pow10(value->scale);
  bool negative = value->sign & VM_DECIMAL_NEGATIVE;
  if (negative) return whole > (u128)INT32_MAX + 1 ? INT32_MIN : (int32_t)-(int64_t)whole;
  return whole > (u128)INT32_MAX ? INT32_MAX : (int32_t)whole;
}

uint32_t vm_decimal_to_ulong(const VmDecimal* record) {
  if (record->sign & VM_DECIMAL_NEGATIVE) return 0;
  VmDecimal v = within_scale(record);
  u128 whole = magnitude(&v) / pow10(v.scale);
  return whole > UINT32_MAX ? UINT32_MAX : (uint32_t)whole;
}
