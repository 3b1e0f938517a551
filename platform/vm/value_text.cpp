/* value_text.cpp - plain ASCII texts of values, written straight into a byte buffer without
 * a display format: whole numbers, numbers (the shortest text that reads back), dates and
 * times. Writers of many values (the host's row output, the separated-text export) share
 * them so that each value is written the same way everywhere. */
#include <charconv>
#include <cmath>
#include <cstring>

#include "qxvm25.h"

/* The two digits of every number below 100. */
static const char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

/* How many decimal digits n has (1 for 0). */
static inline int digit_count(uint64_t n) {
  int count = 1;
  for (;;) {                              /* four digits a step: few steps for most numbers */
    if (n < 10) return count;
    if (n < 100) return count + 1;
    if (n < 1000) return count + 2;
    if (n < 10000) return count + 3;
    n /= 10000;
    count += 4;
  }
}

/* The digits are put in place from the last, two a step. */
static inline char* put_digits(char* at, uint64_t n, int width) {
  int count = digit_count(n);
  if (count < width) {
    memset(at, '0', (size_t)(width - count));
    at += width - count;
  }
  char* end = at + count;
  char* p = end;
  for (; n >= 100; n /= 100) {
    p -= 2;
    memcpy(p, kDigitPairs + 2 * (n % 100), 2);
  }
  if (n >= 10) memcpy(p - 2, kDigitPairs + 2 * n, 2);
  else p[-1] = (char)('0' + n);
  return end;
}

char* vm_text_digits(char* at, uint64_t n, int width) { return put_digits(at, n, width); }

/*
** The shortest text of a number with few decimals, as std::to_chars writes it: the digits
** of value = m / 10^k, where m < 10^15 is a whole number and k <= 4 the fewest decimals that
** give back value exactly. A decimal of at most 15 significant digits is the only one of
** that many digits that reads as its double, so these digits are the shortest ones. Of the
** fixed form and the exponent form the shorter is taken, the fixed one on a tie. NULL when
** value is not of that kind (the caller then asks std::to_chars).
*/
static char* put_few_decimals(char* at, double value) {
  static const double powers[] = {1, 10, 100, 1000, 10000};
  double magnitude = std::fabs(value);
  if (!(magnitude >= 1e-4 && magnitude < 1e15)) return nullptr;   /* NaN too */
  for (int k = 0; k < 5; k++) {
    double scaled = magnitude * powers[k];
    if (scaled >= 1e15) return nullptr;
    if (scaled != (double)(uint64_t)scaled) continue;
    if (scaled / powers[k] != magnitude) return nullptr;   /* m / 10^k reads as another double */
    uint64_t m = (uint64_t)scaled;
    int q = -k;                           /* value = digits x 10^q, no zero at the digits' end */
    while (m % 10 == 0) m /= 10, q++;
    int s = digit_count(m);
    int exponent = q + s - 1;
    int exponent_digits = exponent <= -100 || exponent >= 100 ? 3 : 2;
    int scientific = s + (s > 1) + 2 + exponent_digits;
    int fixed = q >= 0 ? s + q : s + q > 0 ? s + 1 : 2 - q;
    if (value < 0) *at++ = '-';
    if (scientific < fixed) {             /* d[.ddd]e+XX */
      char digits[20];
      char* end = put_digits(digits, m, 1);
      *at++ = digits[0];
      if (s > 1) {
        *at++ = '.';
        for (char* d = digits + 1; d < end; d++) *at++ = *d;
      }
      *at++ = 'e';
      *at++ = exponent < 0 ? '-' : '+';
      return put_digits(at, (uint64_t)(exponent < 0 ? -exponent : exponent), 2);
    }
    if (q >= 0) {                         /* whole: the digits and q zeros */
      at = put_digits(at, m, 1);
      for (int z = 0; z < q; z++) *at++ = '0';
      return at;
    }
    char digits[20];
    char* end = put_digits(digits, m, 1);
    int whole = s + q;                    /* digits before the point */
    if (whole <= 0) {
      *at++ = '0';
      *at++ = '.';
      for (int z = 0; z < -whole; z++) *at++ = '0';
      whole = 0;
    }
    for (char* d = digits; d < end; d++) {
      if (d - digits == whole && whole > 0) *at++ = '.';
      *at++ = *d;
    }
    return at;
  }
  return nullptr;
}

char* vm_text_number(char* at, double value) {
  if (char* end = put_few_decimals(at, value)) return end;
  return std::to_chars(at, at + 32, value).ptr;
}

char* vm_text_date(char* at, const VmDateTime* v) {
  int year = v->year + 1900;
  if (v->year == VM_NO_DATE || year < 0 || year > 9999 || v->month > 11 || v->day > 99) return nullptr;
  memcpy(at, kDigitPairs + 2 * (year / 100), 2);
  memcpy(at + 2, kDigitPairs + 2 * (year % 100), 2);
  at[4] = '-';
  memcpy(at + 5, kDigitPairs + 2 * (v->month + 1), 2);
  at[7] = '-';
  memcpy(at + 8, kDigitPairs + 2 * v->day, 2);
  return at + 10;
}

char* vm_text_time(char* at, const VmDateTime* v) {
  if (v->hour == VM_NO_TIME || v->hour > 99 || v->minute > 99 || v->second > 99) return nullptr;
  memcpy(at, kDigitPairs + 2 * v->hour, 2);
  at[2] = ':';
  memcpy(at + 3, kDigitPairs + 2 * v->minute, 2);
  at[5] = ':';
  memcpy(at + 6, kDigitPairs + 2 * v->second, 2);
  at += 8;
  if (v->microseconds > 0 && v->microseconds < 1000000) {
    *at++ = '.';
    at = put_digits(at, (uint64_t)v->microseconds, 6);
  }
  return at;
}
