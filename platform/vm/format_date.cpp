/* format_date.cpp - date and time display formats: a format compiles to a run of 16-bit
 * field codes (the table below) that the engine may rewrite into edit form; the formatter
 * writes a date, time or datetime through them, with an optional null section and colour. */
#include <cstdio>
#include <string>
#include <vector>

#include "format_internal.h"

using namespace vmformat;

namespace {

const WCHAR kColorByte = 0x100;       /* colour bytes are stored above the field codes */

/* ---- Dates and times -------------------------------------------------------------------- */

/* A token of a date/time format before the codes are written. */
struct DateToken {
  WCHAR code;            /* a field code, or 0 for literal text */
  Text literal;          /* the literal, or the colour bytes */
};

bool is_hour(WCHAR c) { return c >= VM_DF_HOUR && c <= VM_DF_HOUR12_2; }

/* Appends the tokens of one date/time section; false when invalid. */
bool tokenize_date(const Text& s, std::vector<DateToken>& out) {
  static const struct {
    const char16_t* text;
    WCHAR code;
  } markers[] = {{u"AM/PM", VM_DF_AMPM}, {u"am/pm", VM_DF_AMPM_LOWER}, {u"A/P", VM_DF_AP}, {u"a/p", VM_DF_AP_LOWER}};
  for (size_t i = 0; i < s.size();) {
    WCHAR c = s[i];
    bool matched = false;
    for (const auto& m : markers) {
      Text t(m.text);
      if (s.compare(i, t.size(), t) == 0) {
        out.push_back({m.code, {}});
        i += t.size();
        matched = true;
        break;
      }
    }
    if (matched) continue;
    if (c == '[') {
      Text word;
      if (!read_keyword(s, i, &word)) return false;
      int64_t rgb = color_of(word);
      if (rgb >= 0) {
        Text bytes{(WCHAR)(kColorByte + (rgb & 0xFF)), (WCHAR)(kColorByte + ((rgb >> 8) & 0xFF)),
                   (WCHAR)(kColorByte + ((rgb >> 16) & 0xFF))};
        out.push_back({VM_DF_COLOR, bytes});
      } else if (same_word(word, u"general")) {
        out.push_back({VM_DF_GENERAL, {}});
      } else if (same_word(word, u"shortdate")) {
        tokenize_date(u"mm/dd/yyyy", out);
      } else if (same_word(word, u"longdate")) {
        tokenize_date(u"dddd, mmmm d, yyyy", out);
      } else if (same_word(word, u"time")) {
        tokenize_date(u"hh:mm:ss", out);
      } else {
        return false;
      }
      continue;
    }
    if (c == '"') {
      size_t close = s.find(u'"', i + 1);
      if (close == Text::npos) return false;
      out.push_back({0, s.substr(i + 1, close - i - 1)});
      i = close + 1;
      continue;
    }
    if (c == '\\') {
      if (i + 1 >= s.size()) return false;
      out.push_back({0, Text(1, s[i + 1])});
      i += 2;
      continue;
    }
    WCHAR lower = qx_tolowerW(c);
    size_t run = 1;
    while (i + run < s.size() && qx_tolowerW(s[i + run]) == lower) run++;
    WCHAR code = 0;
    switch (lower) {
      case 'd': code = run <= 4 ? (WCHAR)(VM_DF_DAY + run - 1) : 0; break;
      case 'm': code = run <= 4 ? (WCHAR)(VM_DF_MONTH + run - 1) : 0; break;
      case 'y': code = run == 2 ? VM_DF_YEAR2 : run == 4 ? VM_DF_YEAR4 : 0; break;
      case 'h': code = run <= 2 ? (WCHAR)(VM_DF_HOUR + run - 1) : 0; break;
      case 'n': code = run <= 2 ? (WCHAR)(VM_DF_MINUTE + run - 1) : 0; break;
      case 's': code = run <= 2 ? (WCHAR)(VM_DF_SECOND + run - 1) : 0; break;
      case 'f': code = run <= 6 ? VM_DF_FRACTION : 0; break;
      default:
        out.push_back({0, Text(1, c)});
        i++;
        continue;
    }
    if (!code) return false;                  /* yyy, ddddd and the like */
    out.push_back({code, lower == 'f' ? Text(1, (WCHAR)run) : Text()});
    i += run;
  }
  return true;
}

/* m or mm after an hour or before seconds means minutes; hours go 12-hour when the
 * section holds an AM/PM marker. */
void resolve_date_tokens(std::vector<DateToken>& t) {
  bool twelve = false;
  for (const DateToken& x : t) twelve |= x.code >= VM_DF_AMPM && x.code <= VM_DF_AP_LOWER;
  for (size_t i = 0; i < t.size(); i++) {
    WCHAR c = t[i].code;
    if (c == VM_DF_MONTH || c == VM_DF_MONTH2) {
      WCHAR before = 0, after = 0;
      for (size_t k = i; k-- > 0;)
        if (t[k].code && t[k].code != VM_DF_COLOR) { before = t[k].code; break; }
      for (size_t k = i + 1; k < t.size(); k++)
        if (t[k].code && t[k].code != VM_DF_COLOR) { after = t[k].code; break; }
      if (is_hour(before) || after == VM_DF_SECOND || after == VM_DF_SECOND2) t[i].code = c == VM_DF_MONTH ? VM_DF_MINUTE : VM_DF_MINUTE2;
    }
    if (twelve && is_hour(t[i].code)) t[i].code = t[i].code == VM_DF_HOUR ? VM_DF_HOUR12 : VM_DF_HOUR12_2;
  }
}

/* Writes tokens as codes: literal characters from 32 up stand for themselves, others
 * go into a literal run. */
void emit_date_tokens(const std::vector<DateToken>& tokens, Text& code) {
  for (const DateToken& t : tokens) {
    if (t.code) {
      code += t.code;
      code += t.literal;          /* fraction count or colour bytes */
      continue;
    }
    bool plain = true;
    for (WCHAR c : t.literal) plain &= c >= 32;
    if (plain) {
      code += t.literal;
      continue;
    }
    code += VM_DF_LITERAL;
    for (WCHAR c : t.literal)
      if (c != VM_DF_LITERAL_END && c != 0) code += c;
    code += VM_DF_LITERAL_END;
  }
}

/* Writes a value in decimal digits, zero-padded to width (the fields of a date are
 * written for every row of a listing, so without a printf). */
void put_number(Out& out, int value, int width) {
  char buf[16];
  int n = 0;
  bool negative = value < 0;
  unsigned magnitude = negative ? 0u - (unsigned)value : (unsigned)value;
  do {
    buf[n++] = (char)('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude);
  if (negative) width--;
  if (negative) out.put('-');
  for (int i = n; i < width; i++) out.put('0');
  while (n > 0) out.put((WCHAR)buf[--n]);
}

/* Writes at most count units of a name. */
void put_name(Out& out, const WCHAR* name, int count) {
  for (int i = 0; name && name[i] && i < count; i++) out.put(name[i]);
}

void put_date_code(Out& out, WCHAR code, const WCHAR* arg, const VmDateTime& v);

/* [general]: the short date, the time, or both; a datetime at exact midnight shows its
 * date alone. */
void put_general(Out& out, const VmDateTime& v) {
  bool date = v.year != VM_NO_DATE, time = v.hour != VM_NO_TIME;
  if (date && time && v.hour == 0 && v.minute == 0 && v.second == 0 && v.microseconds == 0) time = false;
  static const WCHAR kDate[] = {VM_DF_MONTH2, '/', VM_DF_DAY2, '/', VM_DF_YEAR4, 0};
  static const WCHAR kTime[] = {VM_DF_HOUR2, ':', VM_DF_MINUTE2, ':', VM_DF_SECOND2, 0};
  if (date)
    for (const WCHAR* c = kDate; *c; c++) put_date_code(out, *c, c + 1, v);
  if (date && time) out.put(' ');
  if (time)
    for (const WCHAR* c = kTime; *c; c++) put_date_code(out, *c, c + 1, v);
}

/* Writes one field code; arg points at the unit after it. */
void put_date_code(Out& out, WCHAR code, const WCHAR* arg, const VmDateTime& v) {
  bool date = v.year != VM_NO_DATE, time = v.hour != VM_NO_TIME;
  int hour12 = time ? (v.hour % 12 == 0 ? 12 : v.hour % 12) : 0;
  bool pm = time && v.hour >= 12;
  switch (code) {
    case VM_DF_MONTH: if (date) put_number(out, v.month + 1, 1); break;
    case VM_DF_MONTH2: if (date) put_number(out, v.month + 1, 2); break;
    case VM_DF_MONTH_ABBR: if (date) put_name(out, vm_month_name(v.month), 3); break;
    case VM_DF_MONTH_NAME: if (date) put_name(out, vm_month_name(v.month), INT32_MAX); break;
    case VM_DF_DAY: if (date) put_number(out, v.day, 1); break;
    case VM_DF_DAY2: if (date) put_number(out, v.day, 2); break;
    case VM_DF_WDAY_ABBR: if (date) put_name(out, vm_day_name(vm_day_of_week(&v)), 3); break;
    case VM_DF_WDAY_NAME: if (date) put_name(out, vm_day_name(vm_day_of_week(&v)), INT32_MAX); break;
    case VM_DF_YEAR2: if (date) put_number(out, (v.year + 1900) % 100, 2); break;
    case VM_DF_YEAR4: if (date) put_number(out, v.year + 1900, 4); break;
    case VM_DF_HOUR: if (time) put_number(out, v.hour, 1); break;
    case VM_DF_HOUR2: if (time) put_number(out, v.hour, 2); break;
    case VM_DF_HOUR12: if (time) put_number(out, hour12, 1); break;
    case VM_DF_HOUR12_2: if (time) put_number(out, hour12, 2); break;
    case VM_DF_MINUTE: if (time) put_number(out, v.minute, 1); break;
    case VM_DF_MINUTE2: if (time) put_number(out, v.minute, 2); break;
    case VM_DF_SECOND: if (time) put_number(out, v.second, 1); break;
    case VM_DF_SECOND2: if (time) put_number(out, v.second, 2); break;
    case VM_DF_AMPM: if (time) out.ascii(pm ? "PM" : "AM"); break;
    case VM_DF_AMPM_LOWER: if (time) out.ascii(pm ? "pm" : "am"); break;
    case VM_DF_AP: if (time) out.put(pm ? 'P' : 'A'); break;
    case VM_DF_AP_LOWER: if (time) out.put(pm ? 'p' : 'a'); break;
    case VM_DF_GENERAL: put_general(out, v); break;
    case VM_DF_FRACTION:
      if (time) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%06d", v.microseconds);
        int n = *arg >= 1 && *arg <= 6 ? *arg : 6;
        buf[n] = 0;
        out.ascii(buf);
      }
      break;
    default: out.put(code); break;   /* a literal character */
  }
}

}  // namespace

/* ---- Compiler ------------------------------------------------------------------------- */

int vm_format_compile_datetime(WCHAR* out, const WCHAR* text, int maximum) {
  if (!out || !text || !*text) return VM_FORMAT_INVALID;
  std::vector<Text> sections = split_sections(text);
  if (sections.size() > 2) return VM_FORMAT_INVALID;
  Text code;
  for (size_t i = 0; i < sections.size(); i++) {
    std::vector<DateToken> tokens;
    if (!tokenize_date(sections[i], tokens)) return VM_FORMAT_INVALID;
    resolve_date_tokens(tokens);
    if (i > 0) code += VM_DF_SECTION;
    emit_date_tokens(tokens, code);
  }
  if (code.empty()) return VM_FORMAT_INVALID;
  return deliver(out, code, maximum);
}

/* ---- Formatter ------------------------------------------------------------------------ */

uint32_t vm_format_datetime(WCHAR* out, int maximum, const WCHAR* format, const VmDateTime* value, int is_null) {
  if (!out || maximum < 1) return 0;
  Out o{out, maximum};
  static const WCHAR kGeneral[] = {VM_DF_GENERAL, 0};
  const WCHAR* c = format ? format : kGeneral;
  bool null = is_null || !value || (value->year == VM_NO_DATE && value->hour == VM_NO_TIME);
  if (null) {                                      /* skip to the null section, if any */
    while (*c && *c != VM_DF_SECTION) {
      if (*c == VM_DF_LITERAL)
        while (c[1] && c[1] != VM_DF_LITERAL_END) c++;
      if (*c == VM_DF_FRACTION && c[1]) c++;
      if (*c == VM_DF_COLOR) for (int k = 0; k < 3 && c[1]; k++) c++;
      if (*c) c++;
    }
    if (!*c) return o.finish(), 0;
    c++;
  }
  VmDateTime v{};
  if (value) v = *value;
  uint32_t color = 0;
  for (; *c && *c != VM_DF_SECTION; c++) {
    if (*c == VM_DF_LITERAL) {
      for (c++; *c && *c != VM_DF_LITERAL_END; c++) o.put(*c);
      if (!*c) break;
    } else if (*c == VM_DF_COLOR) {
      uint32_t rgb = 0;
      for (int k = 0; k < 3 && c[1]; k++) rgb |= (uint32_t)((*++c - kColorByte) & 0xFF) << (8 * k);
      color = VM_FORMAT_COLOR | rgb;
    } else if (*c == VM_DF_FRACTION) {
      if (!null) put_date_code(o, *c, c + 1, v);
      if (c[1]) c++;
    } else if (!null) {
      put_date_code(o, *c, c + 1, v);
    } else if (*c >= 32) {
      o.put(*c);                                   /* the null section holds literals only */
    }
  }
  o.finish();
  return color;
}

/* ---- Reader: a text typed in a format ---------------------------------------------------- */

namespace {

/* What a format reads: the fields seen and their values, as they are written. */
struct Fields {
  int year = -1, month = -1, day = -1, weekday = -1;
  int hour = -1, minute = -1, second = -1, fraction = 0;
  int half = -1;                          /* 0 AM, 1 PM, -1 no marker */
};

struct TextReader {
  const WCHAR* p;
  bool blank() const { return *p == ' ' || *p == '\t'; }
  void skip_blanks() {
    while (blank()) p++;
  }
  /* Reads from least to most digits; false when fewer than least stand here. */
  bool digits(int least, int most, int* out, int* count = nullptr) {
    int n = 0, v = 0;
    while (n < most && *p >= '0' && *p <= '9') v = v * 10 + (*p++ - '0'), n++;
    if (count) *count = n;
    *out = v;
    return n >= least;
  }
  /* Reads a name or its first three letters (any case): its index, or -1. */
  int name(const WCHAR* (*of)(int), int count) {
    for (int i = 0; i < count; i++) {
      const WCHAR* n = of(i);
      int length = 0;
      while (p[length] && n[length] && lower(p[length]) == lower(n[length])) length++;
      bool letter_follows = (p[length] | 0x20) >= 'a' && (p[length] | 0x20) <= 'z';
      if ((!n[length] || length == 3) && !letter_follows) {
        p += length;
        return i;
      }
    }
    return -1;
  }
  static WCHAR lower(WCHAR c) { return c >= 'A' && c <= 'Z' ? (WCHAR)(c + 32) : c; }
  /* The literal character c: a blank stands for one or more blanks. */
  bool literal(WCHAR c) {
    if (c == ' ' || c == '\t') {
      if (!blank()) return false;
      skip_blanks();
      return true;
    }
    if (lower(*p) != lower(c)) return false;
    p++;
    return true;
  }
};

bool read_code(TextReader& r, const WCHAR* c, Fields& f);

/* [general]: m/d/yyyy, h:mm:ss, or both with a blank between. */
bool read_general(TextReader& r, Fields& f) {
  static const WCHAR kDate[] = {VM_DF_MONTH, '/', VM_DF_DAY, '/', VM_DF_YEAR4, 0};
  static const WCHAR kTime[] = {VM_DF_HOUR, ':', VM_DF_MINUTE2, ':', VM_DF_SECOND2, 0};
  TextReader start = r;
  bool date = true;
  for (const WCHAR* c = kDate; *c && date; c++) date = read_code(r, c, f);
  if (!date) {
    r = start;
    f.year = f.month = f.day = -1;
  }
  if (date && !r.blank()) return true;
  TextReader before_time = r;
  if (date) r.skip_blanks();
  bool time = true;
  for (const WCHAR* c = kTime; *c && time; c++) time = read_code(r, c, f);
  if (!time) {
    r = before_time;
    f.hour = f.minute = f.second = -1;
  }
  return date || time;
}

/* Reads one unit of a compiled format; c points at it (its argument follows). */
bool read_code(TextReader& r, const WCHAR* c, Fields& f) {
  int v = 0, n = 0;
  switch (*c) {
    case VM_DF_MONTH: case VM_DF_MONTH2: return r.digits(1, 2, &f.month);
    case VM_DF_MONTH_ABBR: case VM_DF_MONTH_NAME: return (f.month = r.name(vm_month_name, 12) + 1) > 0;
    case VM_DF_DAY: case VM_DF_DAY2: return r.digits(1, 2, &f.day);
    case VM_DF_WDAY_ABBR: case VM_DF_WDAY_NAME: return (f.weekday = r.name(vm_day_name, 7)) >= 0;
    case VM_DF_YEAR2:
      if (!r.digits(2, 2, &v)) return false;
      f.year = v < 50 ? 2000 + v : 1900 + v;   /* the one year inferred: two digits shown */
      return true;
    case VM_DF_YEAR4: return r.digits(4, 4, &f.year);
    case VM_DF_HOUR: case VM_DF_HOUR2: case VM_DF_HOUR12: case VM_DF_HOUR12_2: return r.digits(1, 2, &f.hour);
    case VM_DF_MINUTE: case VM_DF_MINUTE2: return r.digits(1, 2, &f.minute);
    case VM_DF_SECOND: case VM_DF_SECOND2: return r.digits(1, 2, &f.second);
    case VM_DF_AMPM: case VM_DF_AMPM_LOWER: case VM_DF_AP: case VM_DF_AP_LOWER: {
      WCHAR a = TextReader::lower(*r.p);
      if (a != 'a' && a != 'p') return false;
      r.p++;
      if (TextReader::lower(*r.p) == 'm') r.p++;
      f.half = a == 'p';
      return true;
    }
    case VM_DF_GENERAL: return read_general(r, f);
    case VM_DF_FRACTION:
      if (!r.digits(1, 6, &v, &n)) return false;
      for (; n < 6; n++) v *= 10;
      f.fraction = v;
      return true;
    default: return r.literal(*c);
  }
}

/* Reads the text by one section of a compiled format into f; false when a unit does not
 * read or text is left over. */
bool read_section(const WCHAR* text, const WCHAR* c, Fields& f) {
  TextReader r{text};
  r.skip_blanks();
  for (; *c && *c != VM_DF_SECTION; c++) {
    if (*c == VM_DF_LITERAL) {
      for (c++; *c && *c != VM_DF_LITERAL_END; c++)
        if (!r.literal(*c)) return false;
      if (!*c) break;
    } else if (*c == VM_DF_COLOR) {
      for (int k = 0; k < 3 && c[1]; k++) c++;
    } else if (*c == VM_DF_BLANK && (c[1] == 0 || c[1] == VM_DF_SECTION)) {
      continue;                                   /* a trailing blank (an edit-form marker) */
    } else {
      if (!read_code(r, c, f)) return false;
      if (*c == VM_DF_FRACTION && c[1]) c++;
    }
  }
  r.skip_blanks();
  return *r.p == 0;
}

}  // namespace

int vm_datetime_read(VmDateTime* out, const WCHAR* text, const WCHAR* format, int kind) {
  if (!out || !text || !format || !*format) return 1;
  Fields f;
  if (!read_section(text, format, f)) return 1;
  bool date = f.year >= 0 && f.month >= 0 && f.day >= 0;
  bool time = f.hour >= 0 && f.minute >= 0;
  if (f.half >= 0 && time) {
    if (f.hour < 1 || f.hour > 12) return 1;
    f.hour = f.hour % 12 + (f.half ? 12 : 0);
  }
  VmDateTime v{};
  v.year = VM_NO_DATE;
  v.hour = VM_NO_TIME;
  if (kind == VM_DT_DATE || kind == VM_DT_DATETIME) {
    if (!date || vm_date_make(&v, f.year, f.month, f.day) != 0) return 1;
    if (f.weekday >= 0 && vm_day_of_week(&v) != f.weekday) return 1;
  }
  if (kind == VM_DT_TIME && !time) return 1;
  if (kind != VM_DT_DATE) {
    if (!time) f.hour = f.minute = 0;             /* a datetime's date alone is at midnight */
    if (f.second < 0) f.second = 0;
    if (f.hour > 23 || f.minute > 59 || f.second > 59) return 1;
    v.hour = (uint8_t)f.hour;
    v.minute = (uint8_t)f.minute;
    v.second = (uint8_t)f.second;
    v.microseconds = f.fraction;
  }
  *out = v;
  return 0;
}
