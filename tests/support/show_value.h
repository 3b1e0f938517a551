/* show_value.h - evaluated values as the expression tests and the pages' examples print
 * them: numbers as the shortest of 15 significant digits, dates yyyy-mm-dd and times
 * hh:mm:ss (with microseconds when there are any), "null" for the null of each. */
#ifndef TESTS_SUPPORT_SHOW_VALUE_H
#define TESTS_SUPPORT_SHOW_VALUE_H

#include <stdio.h>

#include <string>

#include "expr/expr.h"

inline std::string show_number(double v) {
  if (v == GF_NULL_NUMBER) return "null";
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.15g", v == 0 ? 0.0 : v);   /* -0 shows as 0 */
  return buffer;
}

inline std::string show_datetime(const GFDateTime& v) {
  if (v.year == GF_NO_DATE && v.hour == GF_NO_TIME) return "null";
  char buffer[64] = "";
  std::string out;
  if (v.year != GF_NO_DATE) {
    snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", v.year + 1900, v.month + 1, v.day);
    out = buffer;
  }
  if (v.hour != GF_NO_TIME) {
    snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", v.hour, v.minute, v.second);
    out += (out.empty() ? "" : " ") + std::string(buffer);
    if (v.microseconds) out += "." + std::to_string(v.microseconds);
  }
  return out;
}

#endif
