/* collate.cpp - the case-sensitive locale compare lstrcmpW over ICU's root collation, the
 * C library's 15-bit random numbers, and the fixed code page 1252 that CHAR() converts
 * through. The collation is the same on every machine whatever the process locale. */
#include <mutex>

#include "icu_libs.h"
#include "qxce.h"

namespace {

/* One root collator for the process, cloned per thread since a collator serves one
 * thread at a time. */
UCollator* root_collator() {
  static std::once_flag once;
  static UCollator* root = nullptr;
  std::call_once(once, [] {
    UErrorCode status = U_ZERO_ERROR;
    root = qx_icu_i18n().fn_ucol_open("", &status);
    if (U_FAILURE(status)) root = nullptr;
  });
  return root;
}

struct ThreadCollator {
  UCollator* collator = nullptr;
  ~ThreadCollator() {
    if (collator) qx_icu_i18n().fn_ucol_close(collator);
  }
};

UCollator* thread_collator() {
  thread_local ThreadCollator mine;
  if (!mine.collator && root_collator()) {
    UErrorCode status = U_ZERO_ERROR;
    mine.collator = qx_icu_i18n().fn_ucol_clone(root_collator(), &status);
    if (U_FAILURE(status)) mine.collator = nullptr;
  }
  return mine.collator;
}

int code_unit_order(LPCWSTR a, LPCWSTR b) {
  int r = qx_strcmpW(a, b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

unsigned int rand_state = 1;   /* the C library's start-up seed */

/* Code page 1252 bytes 0x80..0x9F; 0 where the code page defines no character. */
const WCHAR kHigh1252[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,   /* 80..87 */
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,        /* 88..8F */
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,   /* 90..97 */
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,   /* 98..9F */
};

}  // namespace

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return a == b ? 0 : a ? 1 : -1;
  UCollator* collator = thread_collator();
  if (!collator) return code_unit_order(a, b);
  UCollationResult r = qx_icu_i18n().fn_ucol_strcoll(collator, (const UChar*)a, -1, (const UChar*)b, -1);
  if (r == UCOL_LESS) return -1;
  if (r == UCOL_GREATER) return 1;
  return code_unit_order(a, b);   /* collate equal: only identical texts are equal */
}

int32_t qx_collation_key(LPCWSTR text, BYTE* out, int32_t size) {
  if (!text) text = u"";
  UCollator* collator = thread_collator();
  if (collator) {
    int32_t n = qx_icu_i18n().fn_ucol_getSortKey(collator, (const UChar*)text, -1, out, size);
    return n > 0 ? n - 1 : 0;             /* without the terminating zero byte */
  }
  /* no collator: lstrcmpW falls back to code-unit order, which big-endian units keep */
  int32_t n = 0;
  for (const WCHAR* p = text; *p; p++, n += 2) {
    if (n + 1 < size) {
      out[n] = (BYTE)(*p >> 8);
      out[n + 1] = (BYTE)(*p & 0xFF);
    }
  }
  return n;
}

/* The generator of the platform's C library: a linear congruence whose bits 16..30 are
 * answered. */
int qx_rand(void) {
  rand_state = rand_state * 214013u + 2531011u;
  return (int)((rand_state >> 16) & QX_RAND_MAX);
}

void qx_srand(unsigned int seed) { rand_state = seed; }

WCHAR qx_cp1252_to_utf16(BYTE byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHigh1252[byte - 0x80];
  return byte;   /* the rest is Latin-1 */
}

int qx_utf16_to_cp1252(WCHAR c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; i++)
    if (kHigh1252[i] && kHigh1252[i] == c) return 0x80 + i;
  return -1;
}
