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
