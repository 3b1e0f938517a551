/* datetime.cpp - the virtual machine's date and time services: parsing the date, time and
 * datetime texts, making dates, day arithmetic on the proleptic Gregorian calendar, day
 * names, and the clock behind vm_get_now (settable for tests). See docs/datetime.md. */
#include <ctime>
#include <mutex>
#include <sys/time.h>

#include "qxvm25.h"

// Turns texts, numbers and the clock into VmDateTime values and does day arithmetic on them. A
// value holds the year less 1900, the month from 0 and the day from 1; VM_NO_DATE in the year or
// VM_NO_TIME in the hour marks that half as missing. Parsing passes one Reader through the date
// and time readers, which fill a local value that reaches the caller only once the whole text has
// proved valid. Arithmetic goes through day numbers, so callers must rule out a missing date
// first. The fixed clock is shared between calls under a mutex.
static_assert(sizeof(VmDateTime) == 12, "the date and time value is 12 bytes");

namespace {

const int kMinYear = 1;       /* years a date may hold */
// The stored year is 16 bits: 32000 - 1900 = 30100 still fits.
const int kMaxYear = 32000;

const WCHAR* const kDayNames[7] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday",
                                   u"Thursday", u"Friday", u"Saturday"};
const WCHAR* const kMonthNames[12] = {u"January", u"February", u"March",     u"April",
                                      u"May",     u"June",     u"July",      u"August",
                                      u"September", u"October", u"November", u"December"};

std::mutex clock_lock;        /* guards the fixed clock */
bool clock_fixed = false;
VmDateTime clock_value;

int days_in_month(int year, int month) { return qx_days_in_month(year, month); } /* month 1..12 */
int64_t days_from_civil(int64_t y, int m, int d) { return qx_days_from_civil(y, m, d); }
void civil_from_days(int64_t z, int* year, int* month, int* day) { qx_civil_from_days(z, year, month, day); }

// Undoes the storage offsets: year 70, month 0, day 1 is 1970-01-01, day number 0.
int64_t day_number(const VmDateTime* v) { return days_from_civil(v->year + 1900, v->month + 1, v->day); }

void set_null(VmDateTime* out) {
  *out = VmDateTime{};
  out->year = VM_NO_DATE;
  out->hour = VM_NO_TIME;
}

/* ---- Parsing ----------------------------------------------------------------------- */

/* A cursor over the text being parsed. */
struct Reader {
  const WCHAR* p;
  void skip_blanks() {
    while (*p == ' ' || *p == '\t') p++;
  }
  /* Reads 1..max_digits digits into *value; false when there is none. */
  bool number(int max_digits, int* value, int* count = nullptr) {
    int n = 0, v = 0;
    while (n < max_digits && *p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0'), n++;
    if (count) *count = n;
    *value = v;
    // A digit still waiting means the number is too long: "123" with max_digits 2 fails instead of
    // being split into 12 and 3.
    return n > 0 && !(*p >= '0' && *p <= '9');
  }
  bool take(WCHAR c) { return *p == c ? (p++, true) : false; }
};

/* yyyy-mm-dd or yyyy/mm/dd (year 1..5 digits, month and day 1..2), checked against the
 * calendar. */
bool read_date(Reader& r, VmDateTime* v) {
  int year, month, day;
  if (!r.number(5, &year)) return false;
  // The first separator must come again after the month, so 2024-05/01 is refused.
  WCHAR sep = *r.p;
  if (sep != '-' && sep != '/') return false;
  r.p++;
  if (!r.number(2, &month) || !r.take(sep) || !r.number(2, &day)) return false;
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12) return false;
  if (day < 1 || day > days_in_month(year, month)) return false;
  v->year = (int16_t)(year - 1900);
  v->month = (uint8_t)(month - 1);
  v->day = (uint8_t)day;
  return true;
}

/* h:mm[:ss[(:|.)f]] with up to six fraction digits, then an optional AM or PM after
 * blanks (12-hour clock: the hour must then be 1..12). */
bool read_time(Reader& r, VmDateTime* v) {
  int hour, minute, second = 0, fraction = 0, digits = 0;
  if (!r.number(2, &hour) || !r.take(':') || !r.number(2, &minute, &digits) || digits != 2) return false;
  if (r.take(':')) {
    if (!r.number(2, &second, &digits) || digits != 2) return false;
    if (*r.p == ':' || *r.p == '.') {
      r.p++;
      if (!r.number(6, &fraction, &digits)) return false;
      // Scales the fraction to microseconds by the digits read: ".5" has one digit, so 5 is
      // multiplied by ten five times, giving 500000.
      for (; digits < 6; digits++) fraction *= 10;
    }
  }
  const WCHAR* mark = r.p;
  r.skip_blanks();
  WCHAR c = *r.p;
  if ((c == 'A' || c == 'a' || c == 'P' || c == 'p') && (r.p[1] == 'M' || r.p[1] == 'm')) {
    if (hour < 1 || hour > 12) return false;
    // The remainder turns 12 into 0 before the PM half is added: 12 AM is 0, 12 PM is 12 and 1 PM
    // is 13.
    hour = hour % 12 + (c == 'P' || c == 'p' ? 12 : 0);
    r.p += 2;
  } else {
    // Without a mark the blanks are given back, leaving the cursor right behind the time.
    r.p = mark;
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  v->hour = (uint8_t)hour;
  v->minute = (uint8_t)minute;
  v->second = (uint8_t)second;
  v->microseconds = fraction;
  return true;
}

bool at_end(Reader& r) {
  r.skip_blanks();
  return *r.p == 0;
}

}  // namespace

/* ---- Interface ------------------------------------------------------------------------ */

int vm_datetime_parse(VmDateTime* out, const WCHAR* text, int kind) {
  if (!out || !text) return 1;
  // Filled apart from *out, so a failed parse leaves the caller's value untouched.
  VmDateTime v{};
  v.year = VM_NO_DATE;
  v.hour = VM_NO_TIME;
  Reader r{text};
  r.skip_blanks();
  switch (kind) {
    case VM_DT_DATE:
      if (!read_date(r, &v)) return 1;
      break;
    case VM_DT_TIME:
      if (!read_time(r, &v)) return 1;
      break;
    case VM_DT_DATETIME:
      if (!read_date(r, &v)) return 1;
      v.hour = v.minute = v.second = 0;           /* a date alone is at midnight */
      if (*r.p == 'T') {
        r.p++;
        if (!read_time(r, &v)) return 1;
      } else if (*r.p == ' ' || *r.p == '\t') {
        r.skip_blanks();
        // Blanks after the date may simply end the text, whereas a 'T' must be followed by a time.
        if (*r.p && !read_time(r, &v)) return 1;
      }
      break;
    default:
      return 1;
  }
  if (!at_end(r)) return 1;
  *out = v;
  return 0;
}

int vm_date_make(VmDateTime* out, int year, int month, int day) {
  // Set first, so a refused date leaves a null value; a valid one keeps its time missing.
  set_null(out);
  if (year < kMinYear || year > kMaxYear || month < 1 || month > 12) return 1;
  if (day < 1 || day > days_in_month(year, month)) return 1;
  out->year = (int16_t)(year - 1900);
  out->month = (uint8_t)(month - 1);
  out->day = (uint8_t)day;
  return 0;
}

int vm_date_add_days(VmDateTime* out, const VmDateTime* date, int32_t days) {
  // Copied before *out is written, so both pointers may name the same value; the copy also carries
  // the time of day over unchanged.
  VmDateTime v = *date;
  if (v.year == VM_NO_DATE) return set_null(out), 1;
  int year, month, day;
  civil_from_days(day_number(&v) + days, &year, &month, &day);
  if (year < kMinYear || year > kMaxYear) return set_null(out), 1;
  v.year = (int16_t)(year - 1900);
  v.month = (uint8_t)(month - 1);
  v.day = (uint8_t)day;
  *out = v;
  return 0;
}

int vm_day_of_week(const VmDateTime* date) {
  if (!date || date->year == VM_NO_DATE) return -1;
  int64_t w = (day_number(date) + 4) % 7;   /* 1970-01-01 was a Thursday */
  // The remainder is negative for early dates: 1969-12-27 is day -5, giving -1, which becomes 6,
  // Saturday.
  return (int)(w < 0 ? w + 7 : w);
}

const WCHAR* vm_day_name(int day) { return day >= 0 && day < 7 ? kDayNames[day] : nullptr; }

const WCHAR* vm_month_name(int month) { return month >= 0 && month < 12 ? kMonthNames[month] : nullptr; }

int32_t vm_date_days_between(const VmDateTime* from, const VmDateTime* to) {
  if (from->year == VM_NO_DATE || to->year == VM_NO_DATE) return 0;
  return (int32_t)(day_number(to) - day_number(from));
}

/* Seconds since midnight; a missing time is midnight. */
static int32_t second_of_day(const VmDateTime* v) {
  if (v->hour == VM_NO_TIME) return 0;
  return v->hour * 3600 + v->minute * 60 + v->second;
}

// Compares times of day alone, leaving the dates out: from 23:00 to 01:00 is 3600 - 82800 =
// -79200.
int32_t vm_datetime_seconds_between(const VmDateTime* from, const VmDateTime* to) {
  return second_of_day(to) - second_of_day(from);
}

void vm_get_now(VmDateTime* out) {
  {
    std::lock_guard<std::mutex> hold(clock_lock);
    if (clock_fixed) {
      *out = clock_value;
      return;
    }
  }
  struct timeval now;
  gettimeofday(&now, nullptr);
  struct tm local;
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  *out = VmDateTime{};
  out->microseconds = (int32_t)now.tv_usec;
  // struct tm also counts years from 1900 and months from 0, so both are stored as they come.
  out->year = (int16_t)local.tm_year;
  out->month = (uint8_t)local.tm_mon;
  out->day = (uint8_t)local.tm_mday;
  out->hour = (uint8_t)local.tm_hour;
  out->minute = (uint8_t)local.tm_min;
  out->second = (uint8_t)(local.tm_sec > 59 ? 59 : local.tm_sec);   /* leap second */
}

// NULL returns to the system clock. Flag and value change under one lock, so vm_get_now cannot
// copy a half-written time.
void vm_set_now(const VmDateTime* fixed) {
  std::lock_guard<std::mutex> hold(clock_lock);
  clock_fixed = fixed != nullptr;
  if (fixed) clock_value = *fixed;
}
