/* trans_drivers.cpp - the database drivers behind the transaction interface, in the order
 * a DBMS name is looked up, and what the interface and its drivers share: UTF-8 and UTF-16
 * texts, DBParm settings and dates as ISO texts. */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "trans_record.h"

/* The drivers, in the order a DBMS name is looked up. */
static const VmDriver* const drivers[] = {&vm_driver_sqlite, &vm_driver_pg, &vm_driver_record};

/* ---- Text helpers -------------------------------------------------------------- */

std::string vm_trans_utf8(const WCHAR* text) {
  if (!text) return std::string();
  int n = qx_utf16_to_utf8(text, nullptr, 0);
  std::string out(n > 0 ? n : 0, '\0');
  if (n > 0) qx_utf16_to_utf8(text, out.data(), n + 1);
  return out;
}

std::u16string vm_trans_utf16(const std::string& text) {
  int n = qx_utf8_to_utf16(text.c_str(), nullptr, 0);
  std::u16string out(n > 0 ? n : 0, u'\0');
  if (n > 0) qx_utf8_to_utf16(text.c_str(), (LPWSTR)out.data(), n + 1);
  return out;
}

bool vm_trans_same_name(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; i++)
    if (std::tolower((unsigned char)a[i]) != std::tolower((unsigned char)b[i])) return false;
  return true;
}

/* Copies text into a UTF-16 buffer of size units, cut at a whole character. */
void copy_utf16(WCHAR* out, int size, const std::u16string& text) {
  if (size <= 0) return;
  size_t n = std::min(text.size(), (size_t)size - 1);
  if (n > 0 && n < text.size() && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) n--;  /* no half pair */
  std::memcpy(out, text.data(), n * sizeof(WCHAR));
  out[n] = 0;
}

/* ---- Connection settings -------------------------------------------------------- */

std::string VmConnectSettings::param(const char* key) const {
  size_t i = 0, n = dbparm.size();
  while (i < n) {
    while (i < n && (dbparm[i] == ' ' || dbparm[i] == ',')) i++;
    size_t k = i;
    while (i < n && dbparm[i] != '=' && dbparm[i] != ',') i++;
    std::string name = dbparm.substr(k, i - k);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string value;
    if (i < n && dbparm[i] == '=') {
      i++;
      while (i < n && dbparm[i] == ' ') i++;
      if (i < n && (dbparm[i] == '\'' || dbparm[i] == '"')) {
        char q = dbparm[i++];
        while (i < n && dbparm[i] != q) value += dbparm[i++];
        if (i < n) i++;
      } else {
        while (i < n && dbparm[i] != ',') value += dbparm[i++];
        while (!value.empty() && value.back() == ' ') value.pop_back();
      }
    }
    if (vm_trans_same_name(name, key)) return value;
  }
  return std::string();
}

const VmDriver* find_driver(const std::string& dbms) {
  for (const VmDriver* d : drivers)
    if (vm_trans_same_name(dbms, d->name) || (d->alias && vm_trans_same_name(dbms, d->alias))) return d;
  return nullptr;
}

/* ---- Dates as ISO texts --------------------------------------------------------- */

void vm_trans_iso_text(const VmDateTime& v, std::string& out) {
  char buf[48];
  out.clear();
  if (v.year != VM_NO_DATE) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.year + 1900, v.month + 1, v.day);
    out = buf;
  }
  if (v.hour != VM_NO_TIME) {
    if (!out.empty()) out += ' ';
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", v.hour, v.minute, v.second);
    out += buf;
    if (v.microseconds > 0) {
      std::snprintf(buf, sizeof buf, ".%06d", (int)v.microseconds);
      out += buf;
    }
  }
}

/* A number's text as a database writes it ("-12.5", "3e-05", "1e+20", "NaN", "-Infinity")
 * into the double strtod would give, without strtod's locale and general parsing: up to 19
 * digits with a power of ten the double holds exactly are one multiplication or division,
 * correctly rounded since both operands are exact (mantissa at most 2^53, power at most
 * 10^22); any other number goes to from_chars, which rounds correctly too. false for a text
 * that is not wholly one number, or out of the double's range (strtod's reading then
 * stands). */
bool vm_trans_read_number(const char* text, size_t length, double* out) {
  static const double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const char* p = text;                 /* the zero at text[length] ends every scan below */
  const char* end = text + length;
  bool negative = *p == '-';
  p += negative;
  const char* first = p;
  uint64_t digits = 0;
  for (unsigned d; (d = (unsigned char)*p - '0') < 10; p++) digits = digits * 10 + d;
  int count = (int)(p - first), exponent = 0;
  if (*p == '.') {
    const char* fraction = ++p;
    for (unsigned d; (d = (unsigned char)*p - '0') < 10; p++) digits = digits * 10 + d;
    exponent = -(int)(p - fraction);
    count -= exponent;
  }
  if (count > 0 && count <= 19 && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    bool minus = *q == '-';
    q += *q == '-' || *q == '+';
    int e = 0, n = 0;
    for (unsigned d; n < 5 && (d = (unsigned char)*q - '0') < 10; q++, n++) e = e * 10 + (int)d;
    if (n > 0 && n < 5) {
      exponent += minus ? -e : e;
      p = q;
    }
  }
  if (p == end && count > 0 && count <= 19 && digits <= (uint64_t(1) << 53) && exponent >= -22 &&
      exponent <= 22) {
    double x = (double)(int64_t)digits;
    x = exponent < 0 ? x / tens[-exponent] : x * tens[exponent];
    *out = negative ? -x : x;
    return true;
  }
  double x;
  std::from_chars_result r = std::from_chars(text, end, x);
  if (length == 0 || r.ec != std::errc() || r.ptr != end) return false;
  *out = x;
  return true;
}

/* Reads n digits at p; -1 when they are not all digits. */
static int read_digits(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n; i++) {
    if (p[i] < '0' || p[i] > '9') return -1;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}

/* "YYYY-MM-DD", "HH:MM[:SS[.f]]" or both separated by ' ' or 'T'; a zone suffix is
 * ignored. Answers 0 and the value, nonzero when the text is no such date. */
int vm_trans_iso_parse(const char* text, VmDateTime* out) {
  VmDateTime v{};
  v.year = VM_NO_DATE;
  v.hour = VM_NO_TIME;
  const char* p = text;
  while (*p == ' ') p++;
  if (strnlen(p, 10) == 10 && p[4] == '-' && p[7] == '-') {
    int y = read_digits(p, 4), m = read_digits(p + 5, 2), d = read_digits(p + 8, 2);
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > 31) return 1;
    v.year = (int16_t)(y - 1900);
    v.month = (uint8_t)(m - 1);
    v.day = (uint8_t)d;
    p += 10;
    if (*p == ' ' || *p == 'T') p++;
  }
  if (strnlen(p, 5) == 5 && p[2] == ':') {
    int h = read_digits(p, 2), mi = read_digits(p + 3, 2), s = 0;
    p += 5;
    if (p[0] == ':') {
      s = read_digits(p + 1, 2);
      p += 3;
    }
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 59) return 1;
    v.hour = (uint8_t)h;
    v.minute = (uint8_t)mi;
    v.second = (uint8_t)s;
    if (*p == '.') {
      int us = 0, digits = 0;
      for (p++; *p >= '0' && *p <= '9'; p++)
        if (digits < 6) us = us * 10 + (*p - '0'), digits++;
      while (digits++ < 6) us *= 10;
      v.microseconds = us;
    }
  }
  if (v.year == VM_NO_DATE && v.hour == VM_NO_TIME) return 1;
  *out = v;
  return 0;
}
