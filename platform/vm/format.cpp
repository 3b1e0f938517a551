/* format.cpp - display formats: the number, date/time and string format languages, their
 * compilers and the formatters that apply them. Number and string formats compile to a
 * checked, normalised copy of their text behind a marker; date/time formats compile to a
 * run of 16-bit field codes that the engine may rewrite into edit form. See
 * docs/formats.md for the languages and the code table. */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qxvm25.h"

namespace {

typedef std::u16string Text;

const WCHAR kNumberMarker = 0xF001;   /* first unit of a compiled number format */
const WCHAR kStringMarker = 0xF003;   /* first unit of a compiled string format */

const char16_t kCurrency[] = u"$#,##0.00;($#,##0.00)";   /* what [currency] stands for */

const WCHAR kColorByte = 0x100;       /* colour bytes are stored above the field codes */

/* Colour keywords and their values (0x00bbggrr). */
struct ColorName {
  const char16_t* name;
  uint32_t rgb;
};
const ColorName kColors[] = {
    {u"black", 0x000000}, {u"white", 0xFFFFFF},  {u"red", 0x0000FF},     {u"green", 0x008000},
    {u"blue", 0xFF0000},  {u"yellow", 0x00FFFF}, {u"magenta", 0xFF00FF}, {u"cyan", 0xFFFF00},
};

bool same_word(const Text& a, const char16_t* b) { return lstrcmpiW(a.c_str(), b) == 0; }

/* The colour a keyword names, or -1. */
int64_t color_of(const Text& word) {
  for (const ColorName& c : kColors)
    if (same_word(word, c.name)) return c.rgb;
  return -1;
}

/* Output into the caller's buffer: at most maximum - 1 units, then the zero. */
struct Out {
  WCHAR* p;
  int max;
  int n = 0;
  void put(WCHAR c) {
    if (n < max - 1) p[n++] = c;
  }
  void put(const Text& s) {
    for (WCHAR c : s) put(c);
  }
  void ascii(const char* s) {
    while (*s) put((WCHAR)*s++);
  }
  void finish() {
    if (max > 0) p[n] = 0;
  }
};

/* Splits a format text at ';' outside quotes, escapes and brackets. */
std::vector<Text> split_sections(const Text& text) {
  std::vector<Text> out(1);
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < text.size(); i++) {
    WCHAR c = text[i];
    if (!quoted && !bracket && c == '\\' && i + 1 < text.size()) {
      out.back() += c;
      out.back() += text[++i];
      continue;
    }
    if (c == '"' && !bracket) quoted = !quoted;
    if (c == '[' && !quoted) bracket = true;
    if (c == ']' && !quoted) bracket = false;
    if (c == ';' && !quoted && !bracket) {
      out.emplace_back();
      continue;
    }
    out.back() += c;
  }
  return out;
}

/* Reads "[word]" at text[i]; i ends after the ']'. False when unterminated. */
bool read_keyword(const Text& text, size_t& i, Text* word) {
  size_t close = text.find(u']', i);
  if (close == Text::npos) return false;
  *word = text.substr(i + 1, close - i - 1);
  i = close + 1;
  return true;
}

/* ---- Numbers ------------------------------------------------------------------------ */

enum ItemKind { I_LITERAL, I_ZERO, I_HASH, I_POINT, I_EXPONENT };

struct Item {
  ItemKind kind;
  WCHAR c;              /* the literal, or the 'e'/'E' of an exponent */
  bool plus;            /* exponent: '+' always shows the sign */
  int min_digits;       /* exponent: digits at least */
};

/* A number section, parsed. */
struct Picture {
  std::vector<Item> items;
  uint32_t color = 0;   /* VM_FORMAT_COLOR | rgb, or 0 */
  bool general = false; /* [general] */
  bool group = false;   /* ',' between integer placeholders */
  bool percent = false; /* '%': the value times 100 */
  bool exponent = false;
  int digits = 0;       /* placeholders in all */
};

bool is_placeholder(WCHAR c) { return c == '0' || c == '#'; }

/* Parses one number section; false when invalid. */
bool parse_picture(const Text& s, Picture* pic) {
  bool point = false;
  for (size_t i = 0; i < s.size();) {
    WCHAR c = s[i];
    if (c == '[') {
      Text word;
      if (!read_keyword(s, i, &word)) return false;
      int64_t rgb = color_of(word);
      if (rgb >= 0) pic->color = VM_FORMAT_COLOR | (uint32_t)rgb;
      else if (same_word(word, u"general")) pic->general = true;
      else return false;
      continue;
    }
    i++;
    if (c == '"') {
      size_t close = s.find(u'"', i);
      if (close == Text::npos) return false;
      for (; i < close; i++) pic->items.push_back({I_LITERAL, s[i], false, 0});
      i++;
    } else if (c == '\\') {
      if (i >= s.size()) return false;
      pic->items.push_back({I_LITERAL, s[i++], false, 0});
    } else if (is_placeholder(c)) {
      if (pic->exponent) return false;
      pic->items.push_back({c == '0' ? I_ZERO : I_HASH, c, false, 0});
      pic->digits++;
    } else if (c == '.' && !point && !pic->exponent) {
      point = true;
      pic->items.push_back({I_POINT, c, false, 0});
    } else if (c == ',' && !point && pic->digits > 0 && i < s.size() && is_placeholder(s[i])) {
      pic->group = true;
    } else if ((c == 'e' || c == 'E') && i + 1 < s.size() && (s[i] == '+' || s[i] == '-') &&
               is_placeholder(s[i + 1])) {
      if (pic->exponent || pic->digits == 0) return false;
      Item e{I_EXPONENT, c, s[i] == '+', 0};
      for (i++; i < s.size() && is_placeholder(s[i]); i++) e.min_digits += s[i] == '0';
      pic->items.push_back(e);
      pic->exponent = true;
    } else {
      if (c == '%') pic->percent = true;
      pic->items.push_back({I_LITERAL, c, false, 0});
    }
  }
  return true;
}

/* A non-negative decimal value: the digits with the point after the first pp of them
 * (pp may be 0, negative or past the end). */
struct Digits {
  std::string d;
  int pp;
};

Digits digits_of_double(double v) {
  char buf[40];
  /* 15 significant digits, as "%.14e" writes them (to_chars gives the same text, faster) */
  auto r = std::to_chars(buf, buf + sizeof buf - 1, std::fabs(v), std::chars_format::scientific,
                         14);
  *r.ptr = 0;
  Digits n;
  const char* p = buf;
  for (; *p && *p != 'e'; p++)
    if (*p != '.') n.d += *p;
  n.pp = std::atoi(p + 1) + 1;
  return n;
}

/* Rounds half away from zero to frac places after the point. */
void round_to(Digits& n, int frac) {
  int keep = n.pp + frac;
  if (keep >= (int)n.d.size()) return;
  if (keep < 0) {
    n.d = "0";
    n.pp = 1;
    return;
  }
  bool up = n.d[keep] >= '5';
  n.d.resize(keep);
  if (up) {
    int i = keep - 1;
    while (i >= 0 && n.d[i] == '9') n.d[i--] = '0';
    if (i < 0) n.d.insert(0, "1"), n.pp++;
    else n.d[i]++;
  }
  if (n.d.empty()) n.d = "0", n.pp = 1;
}

char digit_at(const Digits& n, int index) { return index >= 0 && index < (int)n.d.size() ? n.d[index] : '0'; }

/* Writes a non-negative value through a picture; answers whether any nonzero digit was
 * written (for the minus sign). */
bool apply_picture(Out& out, const Picture& pic, Digits n) {
  int int_slots = 0, frac_slots = 0, frac_zeros = 0, int_zeros = 0;
  bool after_point = false;
  const Item* exp = nullptr;
  for (const Item& it : pic.items) {
    if (it.kind == I_POINT) after_point = true;
    if (it.kind == I_EXPONENT) exp = &it;
    if (it.kind != I_ZERO && it.kind != I_HASH) continue;
    if (after_point) frac_slots++, frac_zeros += it.kind == I_ZERO;
    else int_slots++, int_zeros += it.kind == I_ZERO;
  }
  if (pic.percent) n.pp += 2;
  int exponent = 0;
  if (exp) {
    size_t first = n.d.find_first_not_of('0');
    if (first == std::string::npos) {
      n.d = "0", n.pp = 1;
    } else {
      n.d.erase(0, first);
      n.pp -= (int)first;
      int lead = int_slots;                                   /* digits before the point */
      exponent = n.pp - lead;
      n.pp = lead;
      round_to(n, frac_slots);
      if (n.pp > lead) exponent += n.pp - lead, n.pp = lead;   /* 9.99 became 10.0 */
    }
  } else {
    round_to(n, frac_slots);
  }
  /* Integer digits without leading zeros, at least int_zeros of them. */
  std::string whole;
  for (int i = 0; i < n.pp; i++) whole += digit_at(n, i);
  whole.erase(0, whole.find_first_not_of('0') == std::string::npos ? whole.size() : whole.find_first_not_of('0'));
  while ((int)whole.size() < int_zeros) whole.insert(0, "0");
  /* Fraction digits, trailing zeros cut down to frac_zeros. */
  std::string fraction;
  for (int i = 0; i < frac_slots; i++) fraction += digit_at(n, n.pp + i);
  while ((int)fraction.size() > frac_zeros && fraction.back() == '0') fraction.pop_back();
  bool nonzero = whole.find_first_not_of('0') != std::string::npos || fraction.find_first_not_of('0') != std::string::npos;

  /* The integer region runs from the first to the last integer placeholder; its digits
   * are dealt right to left, the leftmost placeholder taking all that remain. */
  int first_int = -1, last_int = -1;
  for (int i = 0; i < (int)pic.items.size(); i++) {
    const Item& it = pic.items[i];
    if (it.kind == I_POINT || it.kind == I_EXPONENT) break;
    if (it.kind != I_ZERO && it.kind != I_HASH) continue;
    if (first_int < 0) first_int = i;
    last_int = i;
  }
  std::vector<Text> region((size_t)(last_int >= 0 ? last_int - first_int + 1 : 0));
  if (pic.group && first_int >= 0) {
    Text grouped;
    for (size_t i = 0; i < whole.size(); i++) {
      if (i > 0 && (whole.size() - i) % 3 == 0) grouped += u',';
      grouped += (WCHAR)whole[i];
    }
    region[0] = grouped;
  } else if (first_int >= 0) {
    int left = (int)whole.size();
    for (int i = last_int; i >= first_int; i--) {
      const Item& it = pic.items[i];
      Text& slot = region[i - first_int];
      if (it.kind == I_LITERAL) {
        slot = Text(1, it.c);
      } else if (i == first_int) {
        for (int k = 0; k < left; k++) slot += (WCHAR)whole[k];
        left = 0;
      } else if (left > 0) {
        slot = Text(1, (WCHAR)whole[--left]);
      }
    }
  }
  int frac_index = 0;
  for (int i = 0; i < (int)pic.items.size(); i++) {
    const Item& it = pic.items[i];
    if (first_int >= 0 && i >= first_int && i <= last_int) {   /* grouped: all in the first slot */
      out.put(region[i - first_int]);
      continue;
    }
    switch (it.kind) {
      case I_LITERAL: out.put(it.c); break;
      case I_POINT:
        if (first_int < 0)                             /* no integer placeholder: digits go before the point */
          for (char c : whole) out.put((WCHAR)c);
        out.put('.');
        break;
      case I_ZERO:
      case I_HASH:
        if (frac_index < (int)fraction.size()) out.put((WCHAR)fraction[frac_index]);
        frac_index++;
        break;
      case I_EXPONENT: {
        out.put(it.c);
        if (exponent < 0) out.put('-');
        else if (it.plus) out.put('+');
        std::string e = std::to_string(exponent < 0 ? -exponent : exponent);
        while ((int)e.size() < it.min_digits) e.insert(0, "0");
        out.ascii(e.c_str());
        break;
      }
    }
  }
  return nonzero;
}

/* The sections of a compiled number format (NULL: "[general]"). */
std::vector<Text> number_sections(const WCHAR* format) {
  if (!format || format[0] != kNumberMarker) return {u"[general]"};
  return split_sections(Text(format + 1));
}

/* A value to be formatted: either the shortest text of a binary number (general) or
 * digits; negative and zero chosen by the caller's type. */
struct NumberValue {
  bool negative, zero;
  Digits digits;         /* the magnitude */
  Text general;          /* the [general] text of the magnitude */
};

uint32_t format_value(Out& out, const WCHAR* format, const NumberValue& v, int is_null) {
  std::vector<Text> sections = number_sections(format);
  size_t pick = 0;
  bool signed_section = false;     /* the section itself shows the sign */
  if (is_null) {
    if (sections.size() < 4) return 0;
    pick = 3;
  } else if (v.zero && sections.size() >= 3) {
    pick = 2;
  } else if (v.negative && sections.size() >= 2) {
    pick = 1, signed_section = true;
  }
  Picture pic;
  if (!parse_picture(sections[pick], &pic)) return 0;
  if (is_null) {
    apply_picture(out, pic, Digits{"0", 1});
    return pic.color;
  }
  bool minus = v.negative && !signed_section;
  if (pic.general) {
    if (minus) out.put('-');
    out.put(v.general);
    return pic.color;
  }
  Text scratch(512, u'\0');                  /* a dry run learns whether a nonzero digit shows */
  Out probe{scratch.data(), (int)scratch.size()};
  bool nonzero = apply_picture(probe, pic, v.digits);
  if (minus && nonzero) out.put('-');
  apply_picture(out, pic, v.digits);
  return pic.color;
}

Text shortest(double v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Text(buf, r.ptr);
}

Text shortest(float v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return Text(buf, r.ptr);
}

/* ---- Strings ------------------------------------------------------------------------ */

/* Applies one string section: '@' takes the next character of the text, the rest of the
 * text follows the last placeholder. Answers the colour. */
uint32_t apply_string(Out& out, const Text& s, const WCHAR* value) {
  uint32_t color = 0;
  const WCHAR* v = value ? value : u"";
  int placeholders = 0;                      /* '@' outside quotes and escapes */
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == '\\') i++;
    else if (s[i] == '"') i = s.find(u'"', i + 1) == Text::npos ? s.size() : s.find(u'"', i + 1);
    else if (s[i] == '[') i = s.find(u']', i) == Text::npos ? s.size() : s.find(u']', i);
    else placeholders += s[i] == '@';
  }
  for (size_t i = 0; i < s.size();) {
    WCHAR c = s[i];
    if (c == '[') {
      Text word;
      read_keyword(s, i, &word);
      int64_t rgb = color_of(word);
      if (rgb >= 0) color = VM_FORMAT_COLOR | (uint32_t)rgb;
      else out.put(v), v += lstrlenW(v);   /* [general] */
      continue;
    }
    i++;
    if (c == '"') {
      for (; i < s.size() && s[i] != '"'; i++) out.put(s[i]);
      i++;
    } else if (c == '\\') {
      out.put(s[i++]);
    } else if (c == '@') {
      if (*v) out.put(*v++);
      if (--placeholders == 0) out.put(v), v += lstrlenW(v);
    } else {
      out.put(c);
    }
  }
  return color;
}

bool check_string_section(const Text& s) {
  for (size_t i = 0; i < s.size();) {
    WCHAR c = s[i];
    if (c == '[') {
      Text word;
      if (!read_keyword(s, i, &word)) return false;
      if (color_of(word) < 0 && !same_word(word, u"general")) return false;
      continue;
    }
    i++;
    if (c == '"') {
      size_t close = s.find(u'"', i);
      if (close == Text::npos) return false;
      i = close + 1;
    } else if (c == '\\') {
      if (i >= s.size()) return false;
      i++;
    }
  }
  return true;
}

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
    case VM_DF_MONTH_ABBR: if (date && vm_month_name(v.month)) out.put(Text(vm_month_name(v.month)).substr(0, 3)); break;
    case VM_DF_MONTH_NAME: if (date && vm_month_name(v.month)) out.put(Text(vm_month_name(v.month))); break;
    case VM_DF_DAY: if (date) put_number(out, v.day, 1); break;
    case VM_DF_DAY2: if (date) put_number(out, v.day, 2); break;
    case VM_DF_WDAY_ABBR: if (date) out.put(Text(vm_day_name(vm_day_of_week(&v))).substr(0, 3)); break;
    case VM_DF_WDAY_NAME: if (date) out.put(Text(vm_day_name(vm_day_of_week(&v)))); break;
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

/* Copies a compiled text into out when it fits (maximum counts the zero). */
int deliver(WCHAR* out, const Text& code, int maximum) {
  if ((int)code.size() + 1 > maximum) return VM_FORMAT_SMALL;
  for (size_t i = 0; i < code.size(); i++) out[i] = code[i];
  out[code.size()] = 0;
  return VM_FORMAT_OK;
}

}  // namespace

/* ---- Compilers ------------------------------------------------------------------------ */

int vm_format_compile_number(WCHAR* out, const WCHAR* text, int maximum) {
  if (!out || !text) return VM_FORMAT_INVALID;
  Text t(text);
  size_t a = t.find_first_not_of(u' '), b = t.find_last_not_of(u' ');
  if (a == Text::npos) return VM_FORMAT_INVALID;
  if (same_word(t.substr(a, b - a + 1), u"[currency]")) t = kCurrency;
  std::vector<Text> sections = split_sections(t);
  if (sections.size() > 4) return VM_FORMAT_INVALID;
  for (const Text& s : sections) {
    Picture pic;
    if (!parse_picture(s, &pic)) return VM_FORMAT_INVALID;
  }
  return deliver(out, Text(1, kNumberMarker) + t, maximum);
}

int vm_format_compile_string(WCHAR* out, const WCHAR* text, int maximum) {
  if (!out || !text || !*text) return VM_FORMAT_INVALID;
  std::vector<Text> sections = split_sections(text);
  if (sections.size() > 2) return VM_FORMAT_INVALID;
  for (const Text& s : sections)
    if (!check_string_section(s)) return VM_FORMAT_INVALID;
  return deliver(out, Text(1, kStringMarker) + text, maximum);
}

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

/* ---- Formatters ------------------------------------------------------------------------- */

uint32_t vm_format_number(WCHAR* out, int maximum, const WCHAR* format, double value, int is_null) {
  if (!out || maximum < 1) return 0;
  Out o{out, maximum};
  if (!std::isfinite(value) && !is_null) {         /* no picture shows these */
    o.put(shortest(value));
    o.finish();
    return 0;
  }
  NumberValue v{std::signbit(value) && value != 0, value == 0, digits_of_double(value), shortest(std::fabs(value))};
  uint32_t color = format_value(o, format, v, is_null);
  o.finish();
  return color;
}

uint32_t vm_format_real(WCHAR* out, int maximum, const WCHAR* format, float value, int is_null) {
  if (!out || maximum < 1) return 0;
  Out o{out, maximum};
  if (!std::isfinite(value) && !is_null) {
    o.put(shortest(value));
    o.finish();
    return 0;
  }
  Digits d = digits_of_double(value);
  round_to(d, 7 - d.pp);                                   /* a float carries 7 digits */
  NumberValue v{std::signbit(value) && value != 0, value == 0, d, shortest(std::fabs(value))};
  uint32_t color = format_value(o, format, v, is_null);
  o.finish();
  return color;
}

uint32_t vm_format_decimal(WCHAR* out, int maximum, const WCHAR* format, const VmDecimal* value, int is_null) {
  if (!out || maximum < 1) return 0;
  Out o{out, maximum};
  VmDecimal zero;
  vm_decimal_zero(&zero);
  if (!value) value = &zero;
  WCHAR text[64];
  vm_decimal_to_string(text, 64, value);
  NumberValue v{text[0] == '-', vm_decimal_compare(value, &zero) == 0, {}, {}};
  const WCHAR* p = text + (v.negative ? 1 : 0);
  v.general = p;
  v.digits.pp = 0;
  bool point = false;
  for (; *p; p++) {
    if (*p == '.') point = true;
    else v.digits.d += (char)*p, v.digits.pp += !point;
  }
  uint32_t color = format_value(o, format, v, is_null);
  o.finish();
  return color;
}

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

uint32_t vm_format_string(WCHAR* out, int maximum, const WCHAR* format, const WCHAR* value, int is_null) {
  if (!out || maximum < 1) return 0;
  Out o{out, maximum};
  bool null = is_null || !value;
  uint32_t color = 0;
  if (!format || format[0] != kStringMarker) {
    if (!null) o.put(value);
  } else {
    std::vector<Text> sections = split_sections(Text(format + 1));
    if (!null) color = apply_string(o, sections[0], value);
    else if (sections.size() > 1) color = apply_string(o, sections[1], nullptr);
  }
  o.finish();
  return color;
}
