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

/* The digits of |v| into d (room for 32) and their count; *pp as in Digits. */
int double_digits(double v, char* d, int* pp) {
  /* A whole number below 10^15 has these digits exactly: they need no scientific text. */
  double magnitude = std::fabs(v);
  if (magnitude < 1e15 && magnitude == std::floor(magnitude)) {
    auto r = std::to_chars(d, d + 24, (long long)magnitude);
    int n = (int)(r.ptr - d);
    *pp = magnitude == 0 ? 1 : n;
    return n;
  }
  char buf[40];
  /* 15 significant digits, as "%.14e" writes them (to_chars gives the same text, faster) */
  auto r = std::to_chars(buf, buf + sizeof buf - 1, magnitude, std::chars_format::scientific, 14);
  *r.ptr = 0;
  int n = 0;
  const char* p = buf;
  for (; *p && *p != 'e'; p++)
    if (*p != '.') d[n++] = *p;
  *pp = std::atoi(p + 1) + 1;
  return n;
}

Digits digits_of_double(double v) {
  char d[32];
  int pp = 0;
  int n = double_digits(v, d, &pp);
  return Digits{std::string(d, (size_t)n), pp};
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
  /* Grouped, every integer digit goes to the first slot (written in place below). */
  const bool grouped = pic.group && first_int >= 0;
  std::vector<Text> region((size_t)(last_int >= 0 && !grouped ? last_int - first_int + 1 : 0));
  if (!grouped && first_int >= 0) {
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
    if (first_int >= 0 && i >= first_int && i <= last_int) {
      if (!grouped) out.put(region[i - first_int]);
      else if (i == first_int)
        for (size_t k = 0; k < whole.size(); k++) {
          if (k > 0 && (whole.size() - k) % 3 == 0) out.put(u',');
          out.put((WCHAR)whole[k]);
        }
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

/* The fast path switch: on, but for tests that compare it with the general path. */
#ifdef QX_TEST_BUILD
bool fast_path = true;
#else
const bool fast_path = true;
#endif

/* A plain fixed picture ("0", "#,##0", "0.00", "#,##0.000"): one section of integer
 * placeholders ('#' before '0', grouped or not), then maybe a point and '0's, nothing else
 * but a colour. Such a picture writes the rounded digits straight, with no work list. */
struct FixedPicture {
  bool valid = false;
  bool group = false;
  bool point = false;
  int int_zeros = 0;            /* the whole part shows at least this many digits */
  int frac = 0;                 /* digits after the point, all shown */
  uint32_t color = 0;
};

FixedPicture fixed_picture(const std::vector<Picture>& sections) {
  FixedPicture f;
  if (sections.size() != 1) return f;
  const Picture& pic = sections[0];
  if (pic.invalid || pic.general || pic.percent || pic.exponent) return f;
  size_t i = 0;
  const std::vector<Item>& items = pic.items;
  while (i < items.size() && items[i].kind == I_HASH) i++;
  while (i < items.size() && items[i].kind == I_ZERO) i++, f.int_zeros++;
  if (i == 0) return f;                     /* no whole part: the general path */
  if (i < items.size() && items[i].kind == I_POINT) {
    f.point = true;
    for (i++; i < items.size() && items[i].kind == I_ZERO; i++) f.frac++;
  }
  if (i != items.size() || f.frac > 30) return f;
  f.group = pic.group;
  f.color = pic.color;
  f.valid = true;
  return f;
}

/* Writes len digits d (the point after pp of them; room for len + 2) through a fixed
 * picture, rounded half away from zero as round_to does and shown as apply_picture shows
 * them, the minus sign first when negative and a nonzero digit shows. */
void put_fixed(Out& out, const FixedPicture& f, char* d, int len, int pp, bool negative) {
  int keep = pp + f.frac;
  if (keep < len) {
    if (keep < 0) {
      d[0] = '0', len = 1, pp = 1;
    } else {
      bool up = d[keep] >= '5';
      len = keep;
      if (up) {
        int i = keep - 1;
        while (i >= 0 && d[i] == '9') d[i--] = '0';
        if (i < 0) {
          for (int k = len; k > 0; k--) d[k] = d[k - 1];
          d[0] = '1', len++, pp++;
        } else {
          d[i]++;
        }
      }
      if (len == 0) d[0] = '0', len = 1, pp = 1;
    }
  }
  auto digit = [&](int index) { return index >= 0 && index < len ? d[index] : '0'; };
  /* the whole part without leading zeros, then padded to int_zeros */
  int first = 0;
  while (first < pp && digit(first) == '0') first++;
  int shown = pp - first;
  int pad = f.int_zeros > shown ? f.int_zeros - shown : 0;
  bool nonzero = shown > 0;
  for (int i = 0; i < f.frac && !nonzero; i++) nonzero = digit(pp + i) != '0';
  if (negative && nonzero) out.put(u'-');
  int total = pad + shown;
  for (int k = 0; k < total; k++) {
    if (f.group && k > 0 && (total - k) % 3 == 0) out.put(u',');
    out.put(k < pad ? u'0' : (WCHAR)digit(first + k - pad));
  }
  if (f.point) out.put(u'.');
  for (int i = 0; i < f.frac; i++) out.put((WCHAR)digit(pp + i));
}

/* A compiled number format, parsed: its sections as pictures. */
struct ParsedFormat {
  std::vector<Picture> sections;
  bool plain_general = false;   /* one section holding "[general]" alone */
  FixedPicture fixed;           /* valid: the format is a plain fixed picture */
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
  constexpr int kRecent = 6;
  using Entry = std::pair<const Text, ParsedFormat>;
  struct Formats {
    std::unordered_map<Text, ParsedFormat, TextHash, std::equal_to<>> cache;
    const ParsedFormat* general = nullptr;   /* NULL and "[general]" */
    Entry* last[kRecent] = {};               /* the last ones found */
  };
  thread_local Formats formats;
  auto& cache = formats.cache;
  auto& general = formats.general;
  auto& last = formats.last;
  if (!(format && format[0] == kNumberMarker) && general) return general;
  const WCHAR* text = format && format[0] == kNumberMarker ? format + 1 : u"[general]";
  /* The few formats of the columns being written, most recent first: a row of values takes
   * turns among them. Compared in one pass, the format's length not worked out first. */
  for (int i = 0; i < kRecent && last[i]; i++) {
    const Text& known = last[i]->first;
    size_t k = 0;
    while (k < known.size() && text[k] == known[k]) k++;
    if (k != known.size() || text[k] != 0) continue;
    Entry* hit = last[i];
    for (int m = i; m > 0; m--) last[m] = last[m - 1];
    last[0] = hit;
    return &hit->second;
  }
  std::u16string_view key(text);
  auto remember = [&](Entry* entry) {
    for (int k = kRecent - 1; k > 0; k--) last[k] = last[k - 1];
    last[0] = entry;
    return &entry->second;
  };
  auto found = cache.find(key);
  if (found != cache.end()) return remember(&*found);
  if (cache.size() >= kCachedFormats) {
    cache.clear(), general = nullptr;
    for (auto*& entry : last) entry = nullptr;
  }
  ParsedFormat parsed;
  std::vector<Text> texts = split_sections(Text(key));
  parsed.sections.resize(texts.size());
  for (size_t i = 0; i < texts.size(); i++)
    parsed.sections[i].invalid = !parse_picture(texts[i], &parsed.sections[i]);
  const Picture& first = parsed.sections[0];
  parsed.plain_general = texts.size() == 1 && first.general && first.items.empty() && !first.color;
  parsed.fixed = fixed_picture(parsed.sections);
  auto* made = &*cache.emplace(Text(key), std::move(parsed)).first;
  if (key == u"[general]") general = &made->second;
  return remember(made);
}

/* A value to be formatted: either the shortest text of a binary number (general) or
 * digits; negative and zero chosen by the caller's type. The digits are worked out only
 * when a picture needs them. */
struct NumberValue {
  bool negative, zero;
  Digits (*digits_of)(const void* value);   /* the magnitude as digits */
  const void* value;
  Text (*general_of)(const void* value);     /* the [general] text of the magnitude */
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
    out.put(v.general_of(v.value));
    return pic.color;
  }
  Digits digits = v.digits_of(v.value);
  if (minus) {                               /* a dry run learns whether a nonzero digit shows */
    WCHAR scratch[512];
    Out probe{scratch, (int)(sizeof scratch / sizeof scratch[0])};
    if (apply_picture(probe, pic, digits)) out.put('-');
  }
  apply_picture(out, pic, std::move(digits));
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
  const ParsedFormat* parsed = is_null ? nullptr : parsed_format(format);
  if (parsed && parsed->plain_general) {
    if (negative) o.put('-');
    put_shortest(o, std::fabs(value));
    o.finish();
    return 0;
  }
  if (parsed && fast_path && digits_of == digits_of_number) {
    if (parsed->fixed.valid) {
      char d[40];
      int pp = 0;
      int len = double_digits((double)value, d, &pp);
      put_fixed(o, parsed->fixed, d, len, pp, negative);
      o.finish();
      return parsed->fixed.color;
    }
  }
  NumberValue v{negative, value == 0, digits_of, &value, [](const void* p) { return shortest(std::fabs(*(const T*)p)); }};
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
  if (!is_null && fast_path) {
    const ParsedFormat* parsed = parsed_format(format);
    if (parsed->fixed.valid) {
      char d[72];
      int len = 0, pp = 0;
      bool point = false;
      for (const WCHAR* p = magnitude; *p && len < 64; p++) {
        if (*p == '.') point = true;
        else d[len++] = (char)*p, pp += !point;
      }
      put_fixed(o, parsed->fixed, d, len, pp, negative);
      o.finish();
      return parsed->fixed.color;
    }
  }
  NumberValue v{negative, vm_decimal_compare(value, &zero) == 0, digits_of_decimal, magnitude,
                [](const void* p) { return Text((const WCHAR*)p); }};
  uint32_t color = format_value(o, format, v, is_null);
  o.finish();
  return color;
}

#ifdef QX_TEST_BUILD
int vm_format_set_fast_path(int enabled) {
  int was = fast_path ? 1 : 0;
  fast_path = enabled != 0;
  return was;
}
#endif

/* ---- Neutral number texts ---------------------------------------------------------------- */

void vm_number_separators(WCHAR* point, WCHAR* group) {
  WCHAR decimal[8], thousand[8];
  vm_get_profile_string(u"intl", u"sDecimal", u".", decimal, 8);
  vm_get_profile_string(u"intl", u"sThousand", u",", thousand, 8);
  *point = decimal[0] ? decimal[0] : u'.';
  *group = thousand[0] != *point ? thousand[0] : 0;
}

int vm_number_text_normalise_with(const WCHAR* text, WCHAR* out, int size, WCHAR point, WCHAR group) {
  if (!out || size < 1) return 0;
  int n = 0;
  for (const WCHAR* p = text; p && *p && n < size - 1; p++) {
    if (*p == u' ' || (group && *p == group)) continue;
    out[n++] = *p == point ? u'.' : *p;
  }
  out[n] = 0;
  return n;
}

int vm_number_text_normalise(const WCHAR* text, WCHAR* out, int size) {
  if (!out || size < 1) return 0;
  WCHAR point, group;
  vm_number_separators(&point, &group);
  return vm_number_text_normalise_with(text, out, size, point, group);
}
