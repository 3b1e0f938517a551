/* filetime.cpp - file times (100-nanosecond ticks since 1 January 1601) to and from the
 * broken-down SYSTEMTIME, on the proleptic Gregorian calendar of calendar.cpp. */
#include "qxcom.h"

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kTicksPerDay = kTicksPerSecond * 86400;

// The value is negative, -134774: adding it turns a day count from 1601 into one from 1970, and
// subtracting it goes back.
int64_t epoch_day() { return qx_days_from_civil(1601, 1, 1); }   /* 1 January 1601, from 1970 */

}  // namespace

BOOL FileTimeToSystemTime(const FILETIME* in, SYSTEMTIME* out) {
  if (!in || !out) return FALSE;
  // The high half is widened before the shift, since a 32-bit value cannot be shifted by 32.
  uint64_t ticks = (uint64_t)in->dwHighDateTime << 32 | in->dwLowDateTime;
  if (ticks >> 63) return FALSE;   /* the platform's file times stop below bit 63 */
  uint64_t days = ticks / kTicksPerDay, rest = ticks % kTicksPerDay;
  int year, month, day;
  qx_civil_from_days(epoch_day() + (int64_t)days, &year, &month, &day);
  // Ticks below bit 63 still reach into the year 30828, which SystemTimeToFileTime refuses; out is
  // untouched on every failure.
  if (year > 30827) return FALSE;
  out->wYear = (WORD)year;
  out->wMonth = (WORD)month;
  out->wDay = (WORD)day;
  out->wDayOfWeek = (WORD)((days + 1) % 7);   /* 1 January 1601 was a Monday */
  uint64_t seconds = rest / kTicksPerSecond;
  out->wHour = (WORD)(seconds / 3600);
  out->wMinute = (WORD)(seconds / 60 % 60);
  out->wSecond = (WORD)(seconds % 60);
  // A millisecond is 10000 ticks and the remainder is dropped: 2345678 ticks past the second give
  // 234.
  out->wMilliseconds = (WORD)(rest % kTicksPerSecond / 10000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* in, FILETIME* out) {
  if (!in || !out) return FALSE;
  // The month is checked before it reaches qx_days_in_month; wDayOfWeek is ignored.
  if (in->wYear < 1601 || in->wYear > 30827 || in->wMonth < 1 || in->wMonth > 12 || in->wDay < 1 ||
      in->wDay > qx_days_in_month(in->wYear, in->wMonth) || in->wHour > 23 || in->wMinute > 59 ||
      in->wSecond > 59 || in->wMilliseconds > 999)
    return FALSE;
  // Years before 1601 are already refused, so the difference is never negative and the cast keeps
  // its value.
  uint64_t days = (uint64_t)(qx_days_from_civil(in->wYear, in->wMonth, in->wDay) - epoch_day());
  uint64_t ticks = days * kTicksPerDay +
                   ((uint64_t)in->wHour * 3600 + in->wMinute * 60 + in->wSecond) * kTicksPerSecond +
                   (uint64_t)in->wMilliseconds * 10000;
  out->dwLowDateTime = (DWORD)ticks;
  out->dwHighDateTime = (DWORD)(ticks >> 32);
  return TRUE;
}
