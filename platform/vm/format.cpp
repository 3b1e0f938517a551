/* format.cpp - display formats: what the number, date/time and string format languages
 * share (sections split at ';', bracketed keywords, colour names, the output buffer and the
 * compiled text handed back), and the string format language with its compiler and
 * formatter. Number formats: format_number.cpp; date/time formats: format_date.cpp. See
 * docs/formats.md for the languages and the code table. */
#include <string>
#include <vector>

#include "format_internal.h"

namespace vmformat {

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

/* Copies a compiled text into out when it fits (maximum counts the zero). */
int deliver(WCHAR* out, const Text& code, int maximum) {
  if ((int)code.size() + 1 > maximum) return VM_FORMAT_SMALL;
  for (size_t i = 0; i < code.size(); i++) out[i] = code[i];
  out[code.size()] = 0;
  return VM_FORMAT_OK;
}

}  // namespace vmformat

using namespace vmformat;

namespace {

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

}  // namespace

/* ---- Compiler ------------------------------------------------------------------------- */

int vm_format_compile_string(WCHAR* out, const WCHAR* text, int maximum) {
  if (!out || !text || !*text) return VM_FORMAT_INVALID;
  std::vector<Text> sections = split_sections(text);
  if (sections.size() > 2) return VM_FORMAT_INVALID;
  for (const Text& s : sections)
    if (!check_string_section(s)) return VM_FORMAT_INVALID;
  return deliver(out, Text(1, kStringMarker) + text, maximum);
}

/* ---- Formatter ------------------------------------------------------------------------ */

/* Whether a string format is "[general]" alone (any case): the text shows as it stands. */
static bool general_alone(const WCHAR* text) {
  const char* word = "[general]";
  for (; *word; word++, text++) {
    WCHAR c = *text >= u'A' && *text <= u'Z' ? (WCHAR)(*text + 32) : *text;
    if (c != (WCHAR)*word) return false;
  }
  return *text == 0;
}

uint32_t vm_format_string(WCHAR* out, int maximum, const WCHAR* format, const WCHAR* value, int is_null) {
  if (!out || maximum < 1) return 0;
  Out o{out, maximum};
  bool null = is_null || !value;
  uint32_t color = 0;
  if (!format || format[0] != kStringMarker || general_alone(format + 1)) {
    if (!null) o.put(value);                 /* "[general]" alone: the text as it stands */
  } else {
    std::vector<Text> sections = split_sections(Text(format + 1));
    if (!null) color = apply_string(o, sections[0], value);
    else if (sections.size() > 1) color = apply_string(o, sections[1], nullptr);
  }
  o.finish();
  return color;
}
