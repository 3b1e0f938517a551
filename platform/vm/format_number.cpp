/* format_number.cpp - number display formats: pictures of '0', '#', ',', '.', exponents,
 * literals and colours in up to four sections (positive, negative, zero, null), applied to
 * doubles, reals and decimals with rounding half away from zero; [general] gives the
 * shortest text of the value and [currency] a fixed picture. Number formats compile to a
 * checked copy of their text behind a marker. */
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "format_internal.h"

using namespace vmformat;

namespace {

const char16_t kCurrency[] = u"$#,##0.00;($#,##0.00)";   /* what [currency] stands for */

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
  bool invalid = false; /* did not parse: nothing is written through it */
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

/* A compiled number format, parsed: its sections as pictures. */
struct ParsedFormat {
  std::vector<Picture> sections;
  bool plain_general = false;   /* one section holding "[general]" alone */
};

/* Parsed formats by their compiled text, so that a format is split and parsed once and
 * not for every value. Bounded: when full it starts again empty. One per thread, so the
 * formatters need no lock. */
struct TextHash {
  using is_transparent = void;
  size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};
const size_t kCachedFormats = 256;

const ParsedFormat* parsed_format(const WCHAR* format) {
  thread_local std::unordered_map<Text, ParsedFormat, TextHash, std::equal_to<>> cache;
  thread_local const ParsedFormat* general = nullptr;   /* NULL and "[general]" */
  thread_local std::pair<const Text, ParsedFormat>* last = nullptr;   /* the last one found */
  std::u16string_view key;
  if (format && format[0] == kNumberMarker) key = std::u16string_view(format + 1);
  else if (general) return general;
  else key = u"[general]";
  if (last && last->first == key) return &last->second;   /* a column of values, one format */
  auto found = cache.find(key);
  if (found != cache.end()) return &(last = &*found)->second;
  if (cache.size() >= kCachedFormats) cache.clear(), general = nullptr, last = nullptr;
  ParsedFormat parsed;
  std::vector<Text> texts = split_sections(Text(key));
  parsed.sections.resize(texts.size());
  for (size_t i = 0; i < texts.size(); i++)
    parsed.sections[i].invalid = !parse_picture(texts[i], &parsed.sections[i]);
  const Picture& first = parsed.sections[0];
  parsed.plain_general = texts.size() == 1 && first.general && first.items.empty() && !first.color;
  const ParsedFormat* entry = &cache.emplace(Text(key), std::move(parsed)).first->second;
  if (key == u"[general]") general = entry;
  return entry;
}

/* A value to be formatted: either the shortest text of a binary number (general) or
 * digits; negative and zero chosen by the caller's type. The digits are worked out only
 * when a picture needs them. */
struct NumberValue {
  bool negative, zero;
  Digits (*digits_of)(const void* value);   /* the magnitude as digits */
  const void* value;
  Text general;          /* the [general] text of the magnitude */
};

uint32_t format_value(Out& out, const WCHAR* format, const NumberValue& v, int is_null) {
  const ParsedFormat* parsed = parsed_format(format);
  size_t count = parsed->sections.size(), pick = 0;
  bool signed_section = false;     /* the section itself shows the sign */
  if (is_null) {
    if (count < 4) return 0;
    pick = 3;
  } else if (v.zero && count >= 3) {
    pick = 2;
  } else if (v.negative && count >= 2) {
    pick = 1, signed_section = true;
  }
  const Picture& pic = parsed->sections[pick];
  if (pic.invalid) return 0;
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
  Digits digits = v.digits_of(v.value);
  if (minus) {   /* a dry run learns whether a nonzero digit shows, for the sign before it */
    Text scratch(512, u'\0');
    Out probe{scratch.data(), (int)scratch.size()};
    if (apply_picture(probe, pic, digits)) out.put('-');
  }
  apply_picture(out, pic, digits);
  return pic.color;
}

/* Writes the shortest text of a finite binary number straight into out. */
template <typename T>
void put_shortest(Out& out, T v) {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  for (const char* p = buf; p < r.ptr; p++) out.put((WCHAR)*p);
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

}  // namespace

/* ---- Compiler ------------------------------------------------------------------------- */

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

namespace {

Digits digits_of_number(const void* v) { return digits_of_double(*(const double*)v); }

Digits digits_of_real(const void* v) {
  Digits d = digits_of_double(*(const float*)v);
  round_to(d, 7 - d.pp);                                   /* a float carries 7 digits */
  return d;
}

Digits digits_of_decimal(const void* v) {
  const WCHAR* p = (const WCHAR*)v;
  Digits d{{}, 0};
  bool point = false;
  for (; *p; p++) {
    if (*p == '.') point = true;
    else d.d += (char)*p, d.pp += !point;
  }
  return d;
}

/* A binary number: "[general]" alone writes its shortest text without going through the
 * digits; other pictures get the digits of 15 (double) or 7 (float) places. */
template <typename T>
uint32_t format_binary(WCHAR* out, int maximum, const WCHAR* format, T value, int is_null,
                       Digits (*digits_of)(const void*)) {
  if (!out || maximum < 1) return 0;
  Out o{out, maximum};
  if (!std::isfinite(value) && !is_null) {         /* no picture shows these */
    put_shortest(o, value);
    o.finish();
    return 0;
  }
  bool negative = std::signbit(value) && value != 0;
  if (!is_null && parsed_format(format)->plain_general) {
    if (negative) o.put('-');
    put_shortest(o, std::fabs(value));
    o.finish();
    return 0;
  }
  NumberValue v{negative, value == 0, digits_of, &value, shortest(std::fabs(value))};
  uint32_t color = format_value(o, format, v, is_null);
  o.finish();
  return color;
}

}  // namespace

/* ---- Formatters ------------------------------------------------------------------------- */

uint32_t vm_format_number(WCHAR* out, int maximum, const WCHAR* format, double value, int is_null) {
  return format_binary(out, maximum, format, value, is_null, digits_of_number);
}

uint32_t vm_format_real(WCHAR* out, int maximum, const WCHAR* format, float value, int is_null) {
  return format_binary(out, maximum, format, value, is_null, digits_of_real);
}

uint32_t vm_format_decimal(WCHAR* out, int maximum, const WCHAR* format, const VmDecimal* value, int is_null) {
  if (!out || maximum < 1) return 0;
  Out o{out, maximum};
  VmDecimal zero;
  vm_decimal_zero(&zero);
  if (!value) value = &zero;
  WCHAR text[64];
  vm_decimal_to_string(text, 64, value);
  bool negative = text[0] == '-';
  const WCHAR* magnitude = text + (negative ? 1 : 0);
  NumberValue v{negative, vm_decimal_compare(value, &zero) == 0, digits_of_decimal, magnitude, magnitude};
  uint32_t color = format_value(o, format, v, is_null);
  o.finish();
  return color;
}

/* ---- Neutral number texts ---------------------------------------------------------------- */

int vm_number_text_normalise(const WCHAR* text, WCHAR* out, int size) {
  if (!out || size < 1) return 0;
  WCHAR decimal[8], thousand[8];
  vm_get_profile_string(u"intl", u"sDecimal", u".", decimal, 8);
  vm_get_profile_string(u"intl", u"sThousand", u",", thousand, 8);
  WCHAR point = decimal[0] ? decimal[0] : u'.';
  WCHAR group = thousand[0] != point ? thousand[0] : 0;
  int n = 0;
  for (const WCHAR* p = text; p && *p && n < size - 1; p++) {
    if (*p == u' ' || (group && *p == group)) continue;
    out[n++] = *p == point ? u'.' : *p;
  }
  out[n] = 0;
  return n;
}
