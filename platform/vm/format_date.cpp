/* format_date.cpp - date and time display formats: a format compiles to a run of 16-bit
 * field codes (the table below) that the engine may rewrite into edit form; the formatter
 * writes a date, time or datetime through them, with an optional null section and colour. */
#include <cstdio>
#include <string>
#include <vector>

#include "format_internal.h"

using namespace vmformat;

namespace {

/* Date/time codes (ORDER MATTERS: the engine's edit-form rewrite relies on the numbers). */
enum : WCHAR {
  D_MONTH = 1,        /* m     month 1..12 */
  D_MONTH2 = 2,       /* mm    month 01..12 */
  D_MONTH_ABBR = 3,   /* mmm   Jan */
  D_MONTH_NAME = 4,   /* mmmm  January */
  D_DAY = 5,          /* d     day 1..31 */
  D_DAY2 = 6,         /* dd    day 01..31 */
  D_WDAY_ABBR = 7,    /* ddd   Sun */
  D_WDAY_NAME = 8,    /* dddd  Sunday */
  D_YEAR2 = 9,        /* yy    two digits */
  D_YEAR4 = 10,       /* yyyy  four digits */
  D_HOUR = 11,        /* h     0..23 */
  D_HOUR2 = 12,       /* hh    00..23 */
  D_HOUR12 = 13,      /* h     1..12 (an AM/PM marker is in the format) */
  D_HOUR12_2 = 14,    /* hh    01..12 */
  D_MINUTE = 15,      /* n, or m after an hour / before seconds */
  D_MINUTE2 = 16,     /* nn, mm */
  D_SECOND = 17,      /* s */
  D_SECOND2 = 18,     /* ss */
  D_AMPM = 19,        /* AM/PM */
  D_AMPM_LOWER = 20,  /* am/pm */
  D_AP = 21,          /* A/P */
  D_AP_LOWER = 22,    /* a/p */
  D_LITERAL = 23,     /* opens a literal run */
  D_LITERAL_END = 24, /* closes it */
  D_GENERAL = 25,     /* [general]: the date, the time or both as they are present */
  D_FRACTION = 26,    /* followed by the digit count 1..6 */
  D_SECTION = 27,     /* the null section follows */
  D_COLOR = 28        /* followed by 0x100 + red, green, blue */
};
const WCHAR kColorByte = 0x100;       /* colour bytes are stored above the field codes */

/* ---- Dates and times -------------------------------------------------------------------- */

/* A token of a date/time format before the codes are written. */
struct DateToken {
  WCHAR code;            /* a field code, or 0 for literal text */
  Text literal;          /* the literal, or the colour bytes */
};

bool is_hour(WCHAR c) { return c >= D_HOUR && c <= D_HOUR12_2; }

/* Appends the tokens of one date/time section; false when invalid. */
bool tokenize_date(const Text& s, std::vector<DateToken>& out) {
  static const struct {
    const char16_t* text;
    WCHAR code;
  } markers[] = {{u"AM/PM", D_AMPM}, {u"am/pm", D_AMPM_LOWER}, {u"A/P", D_AP}, {u"a/p", D_AP_LOWER}};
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
        out.push_back({D_COLOR, bytes});
      } else if (same_word(word, u"general")) {
        out.push_back({D_GENERAL, {}});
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
      case 'd': code = run <= 4 ? (WCHAR)(D_DAY + run - 1) : 0; break;
      case 'm': code = run <= 4 ? (WCHAR)(D_MONTH + run - 1) : 0; break;
      case 'y': code = run == 2 ? D_YEAR2 : run == 4 ? D_YEAR4 : 0; break;
      case 'h': code = run <= 2 ? (WCHAR)(D_HOUR + run - 1) : 0; break;
      case 'n': code = run <= 2 ? (WCHAR)(D_MINUTE + run - 1) : 0; break;
      case 's': code = run <= 2 ? (WCHAR)(D_SECOND + run - 1) : 0; break;
      case 'f': code = run <= 6 ? D_FRACTION : 0; break;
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
  for (const DateToken& x : t) twelve |= x.code >= D_AMPM && x.code <= D_AP_LOWER;
  for (size_t i = 0; i < t.size(); i++) {
    WCHAR c = t[i].code;
    if (c == D_MONTH || c == D_MONTH2) {
      WCHAR before = 0, after = 0;
      for (size_t k = i; k-- > 0;)
        if (t[k].code && t[k].code != D_COLOR) { before = t[k].code; break; }
      for (size_t k = i + 1; k < t.size(); k++)
        if (t[k].code && t[k].code != D_COLOR) { after = t[k].code; break; }
      if (is_hour(before) || after == D_SECOND || after == D_SECOND2) t[i].code = c == D_MONTH ? D_MINUTE : D_MINUTE2;
    }
    if (twelve && is_hour(t[i].code)) t[i].code = t[i].code == D_HOUR ? D_HOUR12 : D_HOUR12_2;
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
    code += D_LITERAL;
    for (WCHAR c : t.literal)
      if (c != D_LITERAL_END && c != 0) code += c;
    code += D_LITERAL_END;
  }
}

void put_number(Out& out, int value, int width) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*d", width, value);
  out.ascii(buf);
}

void put_date_code(Out& out, WCHAR code, const WCHAR* arg, const VmDateTime& v);

/* [general]: the short date, the time, or both; a datetime at exact midnight shows its
 * date alone. */
void put_general(Out& out, const VmDateTime& v) {
  bool date = v.year != VM_NO_DATE, time = v.hour != VM_NO_TIME;
  if (date && time && v.hour == 0 && v.minute == 0 && v.second == 0 && v.microseconds == 0) time = false;
  static const WCHAR kDate[] = {D_MONTH2, '/', D_DAY2, '/', D_YEAR4, 0};
  static const WCHAR kTime[] = {D_HOUR2, ':', D_MINUTE2, ':', D_SECOND2, 0};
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
    case D_MONTH: if (date) put_number(out, v.month + 1, 1); break;
    case D_MONTH2: if (date) put_number(out, v.month + 1, 2); break;
    case D_MONTH_ABBR: if (date && vm_month_name(v.month)) out.put(Text(vm_month_name(v.month)).substr(0, 3)); break;
    case D_MONTH_NAME: if (date && vm_month_name(v.month)) out.put(Text(vm_month_name(v.month))); break;
    case D_DAY: if (date) put_number(out, v.day, 1); break;
    case D_DAY2: if (date) put_number(out, v.day, 2); break;
    case D_WDAY_ABBR: if (date) out.put(Text(vm_day_name(vm_day_of_week(&v))).substr(0, 3)); break;
    case D_WDAY_NAME: if (date) out.put(Text(vm_day_name(vm_day_of_week(&v)))); break;
    case D_YEAR2: if (date) put_number(out, (v.year + 1900) % 100, 2); break;
    case D_YEAR4: if (date) put_number(out, v.year + 1900, 4); break;
    case D_HOUR: if (time) put_number(out, v.hour, 1); break;
    case D_HOUR2: if (time) put_number(out, v.hour, 2); break;
    case D_HOUR12: if (time) put_number(out, hour12, 1); break;
    case D_HOUR12_2: if (time) put_number(out, hour12, 2); break;
    case D_MINUTE: if (time) put_number(out, v.minute, 1); break;
    case D_MINUTE2: if (time) put_number(out, v.minute, 2); break;
    case D_SECOND: if (time) put_number(out, v.second, 1); break;
    case D_SECOND2: if (time) put_number(out, v.second, 2); break;
    case D_AMPM: if (time) out.ascii(pm ? "PM" : "AM"); break;
    case D_AMPM_LOWER: if (time) out.ascii(pm ? "pm" : "am"); break;
    case D_AP: if (time) out.put(pm ? 'P' : 'A'); break;
    case D_AP_LOWER: if (time) out.put(pm ? 'p' : 'a'); break;
    case D_GENERAL: put_general(out, v); break;
    case D_FRACTION:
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
    if (i > 0) code += D_SECTION;
    emit_date_tokens(tokens, code);
  }
  if (code.empty()) return VM_FORMAT_INVALID;
  return deliver(out, code, maximum);
}

/* ---- Formatter ------------------------------------------------------------------------ */

uint32_t vm_format_datetime(WCHAR* out, int maximum, const WCHAR* format, const VmDateTime* value, int is_null) {
  if (!out || maximum < 1) return 0;
  Out o{out, maximum};
  static const WCHAR kGeneral[] = {D_GENERAL, 0};
  const WCHAR* c = format ? format : kGeneral;
  bool null = is_null || !value || (value->year == VM_NO_DATE && value->hour == VM_NO_TIME);
  if (null) {                                      /* skip to the null section, if any */
    while (*c && *c != D_SECTION) {
      if (*c == D_LITERAL)
        while (c[1] && c[1] != D_LITERAL_END) c++;
      if (*c == D_FRACTION && c[1]) c++;
      if (*c == D_COLOR) for (int k = 0; k < 3 && c[1]; k++) c++;
      if (*c) c++;
    }
    if (!*c) return o.finish(), 0;
    c++;
  }
  VmDateTime v{};
  if (value) v = *value;
  uint32_t color = 0;
  for (; *c && *c != D_SECTION; c++) {
    if (*c == D_LITERAL) {
      for (c++; *c && *c != D_LITERAL_END; c++) o.put(*c);
      if (!*c) break;
    } else if (*c == D_COLOR) {
      uint32_t rgb = 0;
      for (int k = 0; k < 3 && c[1]; k++) rgb |= (uint32_t)((*++c - kColorByte) & 0xFF) << (8 * k);
      color = VM_FORMAT_COLOR | rgb;
    } else if (*c == D_FRACTION) {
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
