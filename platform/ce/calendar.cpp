/* calendar.cpp - the civil calendar shared by the virtual machine's dates and COM's variant
 * times, the version the system reports (settable, as devices differ in it), and the one
 * ANSI code page the stand-in has: Windows-1252. */
#include <atomic>

#include "qxce.h"

// Counts days from 1970-01-01, which is day 0, in years that start on 1 March so that a leap day
// comes last. For that date y becomes 1969, era 4, yoe 369 and doy 306, and 584388 + 135080 -
// 719468 gives 0. m must be 1 to 12; d is simply added, so a day past the month's end runs on into
// the next.
int64_t qx_days_from_civil(int64_t y, int m, int d) {
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to round down: year -1
  // gives era -1 and yoe 399, keeping yoe within 0 to 399.
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void qx_civil_from_days(int64_t z, int* year, int* month, int* day) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term holds the era's final day,
  // 146096, in year 399: 145999 / 365.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, so day 306 gives 10, January, which belongs to the next civil
  // year.
  int64_t mp = (5 * doy + 2) / 153;
  *day = (int)(doy - (153 * mp + 2) / 5 + 1);
  *month = (int)(mp < 10 ? mp + 3 : mp - 9);
  *year = (int)(yoe + era * 400 + (*month <= 2));
}

BOOL qx_is_leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int qx_days_in_month(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && qx_is_leap_year(year) ? 29 : days[month - 1];
}

/* ---- Version ------------------------------------------------------------------------------ */

static std::atomic<DWORD> os_major{5}, os_minor{0};

void qx_set_os_version(DWORD major, DWORD minor) {
  os_major = major;
  os_minor = minor;
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  // The caller must fill in the size field beforehand; any other size leaves the record untouched.
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) return FALSE;
  info->dwMajorVersion = os_major;
  info->dwMinorVersion = os_minor;
  info->dwBuildNumber = 0;
  info->dwPlatformId = VER_PLATFORM_WIN32_CE;
  info->szCSDVersion[0] = 0;
  return TRUE;
}

/* ---- Windows-1252 ------------------------------------------------------------------------- */

/* Bytes 0x80..0x9F; 0 where the code page has no character (those bytes read as U+FFFD). */
static const WCHAR high_block[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

static bool known_page(UINT code_page) { return code_page == CP_ACP || code_page == 1252; }

/* The byte of unit c, or -1 when the code page has none. */
static int byte_of(WCHAR c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return c;
  for (int i = 0; i < 32; i++)
    if (high_block[i] && high_block[i] == c) return 0x80 + i;
  return -1;
}

int WideCharToMultiByte(UINT code_page, DWORD, LPCWSTR text, int length, char* out, int size,
                        const char* default_char, BOOL* used_default) {
  if (!known_page(code_page) || !text || size < 0) return 0;
  // A negative length includes the terminating zero; with an explicit length no zero is added.
  if (length < 0) length = lstrlenW(text) + 1;
  if (used_default) *used_default = FALSE;
  if (size == 0) return length;
  if (length > size) return 0;
  for (int i = 0; i < length; i++) {
    int b = byte_of(text[i]);
    if (b < 0) {
      // Only the first byte of default_char is used. Units convert singly, so a surrogate pair
      // yields two replacements.
      b = default_char ? (unsigned char)*default_char : '?';
      if (used_default) *used_default = TRUE;
    }
    out[i] = (char)b;
  }
  return length;
}

int MultiByteToWideChar(UINT code_page, DWORD, const char* text, int length, LPWSTR out, int size) {
  if (!known_page(code_page) || !text || size < 0) return 0;
  if (length < 0) {
    length = 0;
    while (text[length]) length++;
    length++;
  }
  if (size == 0) return length;
  // A short buffer fails before anything is written.
  if (length > size) return 0;
  for (int i = 0; i < length; i++) {
    unsigned char b = (unsigned char)text[i];
    WCHAR c = b;
    if (b >= 0x80 && b < 0xA0) c = high_block[b - 0x80] ? high_block[b - 0x80] : (WCHAR)0xFFFD;
    out[i] = c;
  }
  return length;
}
