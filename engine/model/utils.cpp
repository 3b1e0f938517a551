/* utils.cpp - small services shared by every subsystem: the bucket counts of name
 * indexes, date comparisons, the edit form of compiled date formats and band indexes. */
#include "expr/expr.h"
#include "model/model.h"

/* Bucket counts of every name index: the first prime above n. */
static const int32_t hash_sizes[] = {7,    13,   23,   31,   47,   61,   89,   127,
                                     191,  251,  383,  509,  761,  1021, 1531, 2039,
                                     3067, 4093, 6143, 8191, 12281, 16381};

int32_t gfHashSize(int32_t n) {
  for (int32_t size : hash_sizes)
    if (size > n) return size;
  return 16381;
}

static int compare_date_fields(const GFDateTime* a, const GFDateTime* b) {
  if (a->year != b->year) return a->year - b->year;
  if (a->month != b->month) return a->month - b->month;
  return a->day - b->day;
}

/* Hour, minute and second as a difference, then microseconds as -1, 0 or 1. */
static int compare_time_fields(const GFDateTime* a, const GFDateTime* b) {
  if (a->hour != b->hour) return a->hour - b->hour;
  if (a->minute != b->minute) return a->minute - b->minute;
  if (a->second != b->second) return a->second - b->second;
  return (a->microseconds > b->microseconds) - (a->microseconds < b->microseconds);
}

int gfCompareDate(const GFDateTime* a, const GFDateTime* b) { return compare_date_fields(a, b); }

int gfCompareDatetime(const GFDateTime* a, const GFDateTime* b) {
  int c = compare_date_fields(a, b);
  return c ? c : compare_time_fields(a, b);
}

int gfCompareTime(const GFDateTime* a, const GFDateTime* b) { return compare_time_fields(a, b); }

/*
** Rewrites the codes of a compiled date and time display format into the numeric form
** used while a value is edited (names of months and days become numbers). The format is a
** zero-terminated run of 16-bit codes; code 23 opens a literal run that ends at code 24.
** Answers true when a code changed.
*/
int gfFormatToEditForm(int16_t* format) {
  if (!format) return 0;
  int changed = 0;
  for (int16_t* p = format; *p; p++) {
    int16_t code = *p, to = code;
    switch (code) {
      case 1: case 3: case 4: to = 2; break;
      case 5: case 7: case 8: to = 6; break;
      case 9: to = 10; break;
      case 11: case 13: case 14: to = 12; break;
      case 15: to = 16; break;
      case 17: to = 18; break;
      case 19: case 20: case 21: case 22: to = 32; break;
      case 23:                                          /* literal run: passed over */
        while (p[1] && p[1] != 24) p++;
        continue;
      case 26:                                          /* the code after 26 becomes 6 */
        if (p[1]) *++p = 6;
        continue;
      default: break;
    }
    if (to != code) {
      *p = to;
      changed = 1;
    }
  }
  return changed;
}

/* n from a name that ends in "[n]" (header[2] gives 2): 1 with n, or 0 with n = 0. */
int gfBandNameIndex(const WCHAR* name, int32_t* n) {
  if (!name || !*name) return 0;
  const WCHAR* open = qx_strchrW(name, u'[');
  const WCHAR* close = qx_strchrW(name, u']');
  if (!open || !close) {
    *n = 0;
    return 0;
  }
  *n = (int32_t)qx_wtol(open + 1);
  return 1;
}
