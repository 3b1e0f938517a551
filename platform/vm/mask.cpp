/* mask.cpp - the edit-mask language: reading a mask for a data kind, showing values under
 * it, reading what the control holds back as a value text, and checking typed characters.
 * The control that uses it is mask_window.cpp; the language is docs/masks.md. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "mask_internal.h"

#define NUMBER_FORMAT_ROOM 64             /* first room of a compiled number mask */
#define SHOWN_MAX 256                     /* a value shown under a number mask */

/* ---- Reading masks ----------------------------------------------------------------------- */

static bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }
static char16_t lower(char16_t c) { return qx_tolowerW(c); }

/* The placeholder classes of a string mask. */
static bool string_placeholder(char16_t c) {
  return c == u'#' || c == u'a' || c == u'x' || c == u'!' || c == u'^';
}

/* A string mask: placeholders and literals, "\c" a literal c. */
static bool read_string_mask(const std::u16string& text, MaskShape* shape) {
  for (size_t i = 0; i < text.size(); i++) {
    char16_t c = text[i];
    if (c == u'\\' && i + 1 < text.size()) {
      shape->picture += text[++i];
      shape->classes += u'\0';
    } else if (string_placeholder(c)) {
      shape->picture += u' ';
      shape->classes += c;
    } else {
      shape->picture += c;
      shape->classes += u'\0';
    }
  }
  return shape->classes.find_first_not_of(u'\0') != std::u16string::npos;
}

/* The field a run of a date letter makes: its code (y m d h n s f) or 0 when the run's
 * length does not fit the letter. previous is the code of the field before it. */
static char16_t date_field(char16_t letter, size_t length, char16_t previous, const std::u16string& rest) {
  switch (letter) {
    case u'y': return length == 2 || length == 4 ? u'y' : 0;
    case u'd': return length == 2 ? u'd' : 0;
    case u'h': return length == 2 ? u'h' : 0;
    case u'n': return length == 2 ? u'n' : 0;
    case u's': return length == 2 ? u's' : 0;
    case u'f': return length >= 1 && length <= 6 ? u'f' : 0;
    case u'm': {
      if (length != 2) return 0;
      /* minutes after an hour or before seconds, else the month */
      size_t next = rest.find_first_of(u"ymdhnsfYMDHNSF");
      bool seconds_next = next != std::u16string::npos && lower(rest[next]) == u's';
      return previous == u'h' || seconds_next ? u'n' : u'm';
    }
    default: return 0;
  }
}

/* Which fields each date kind may hold. */
static bool field_allowed(int kind, char16_t field) {
  bool date_part = field == u'y' || field == u'm' || field == u'd';
  if (kind == VM_MASK_DATE) return date_part;
  if (kind == VM_MASK_TIME) return !date_part;
  return true;
}

/* A date, time or datetime mask: fields of digits and literals; each field at most once. */
static bool read_date_mask(const std::u16string& text, int kind, MaskShape* shape) {
  char16_t previous = 0;
  std::u16string seen;
  for (size_t i = 0; i < text.size();) {
    char16_t c = text[i];
    char16_t letter = lower(c);
    if (c == u'\\' && i + 1 < text.size()) {
      shape->picture += text[i + 1];
      shape->classes += u'\0';
      i += 2;
      continue;
    }
    if (std::u16string(u"ymdhnsf").find(letter) == std::u16string::npos) {
      shape->picture += c;
      shape->classes += u'\0';
      i++;
      continue;
    }
    size_t length = 1;
    while (i + length < text.size() && lower(text[i + length]) == letter) length++;
    char16_t field = date_field(letter, length, previous, text.substr(i + length));
    if (!field || !field_allowed(kind, field) || seen.find(field) != std::u16string::npos) return false;
    seen += field;
    shape->fields.push_back(MaskField{field, shape->picture.size(), length});
    shape->picture.append(length, u' ');
    shape->classes.append(length, field);
    previous = field;
    i += length;
  }
  return !shape->fields.empty();
}

/* A number mask: one section of a number display format whose digits are read back, so
 * no exponent, percent or further sections; it must have a digit place. */
static bool read_number_mask(const std::u16string& text, MaskShape* shape) {
  bool point = false, quoted = false;
  int whole = 0, fraction = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char16_t c = text[i];
    if (quoted) {
      if (c == u'"') quoted = false;
      else if (is_digit(c) || c == u'-' || c == u'.') return false;   /* would be read back */
      continue;
    }
    if (c == u'"') quoted = true;
    else if (c == u'\\') i++;
    else if (c == u';' || c == u'%' || c == u'e' || c == u'E' || c == u'[') return false;
    else if (c == u'.' && point) return false;          /* a second point would be read back */
    else if (c == u'.') point = true;
    else if (c == u'0' || c == u'#') (point ? fraction : whole)++;
    else if (is_digit(c) || c == u'-') return false;
  }
  if (quoted || whole + fraction == 0) return false;
  std::u16string compiled(NUMBER_FORMAT_ROOM + text.size(), u'\0');
  int answer;
  while ((answer = vm_format_compile_number(compiled.data(), text.c_str(), (int)compiled.size())) ==
         VM_FORMAT_SMALL)
    compiled.resize(compiled.size() + 30);
  if (answer != VM_FORMAT_OK) return false;
  compiled.resize(std::char_traits<char16_t>::length(compiled.c_str()));
  shape->number_format = compiled;
  shape->whole_places = whole;
  shape->fraction_places = point ? fraction : 0;
  return true;
}

/* The mask a kind uses without one (or instead of an invalid one). */
static const char16_t* default_mask(int kind) {
  switch (kind) {
    case VM_MASK_DATE: return u"yyyy-mm-dd";
    case VM_MASK_TIME: return u"hh:mm:ss";
    case VM_MASK_DATETIME: return u"yyyy-mm-dd hh:mm:ss";
    default: return u"";                  /* strings and numbers: free text, free numbers */
  }
}

static bool read_mask(const std::u16string& text, int kind, MaskShape* shape) {
  *shape = MaskShape{};
  shape->kind = kind;
  if (text.empty()) {
    shape->free = kind == VM_MASK_STRING || kind == VM_MASK_NUMBER || kind == VM_MASK_DECIMAL;
    return shape->free || read_date_mask(default_mask(kind), kind, shape);
  }
  shape->free = false;
  switch (kind) {
    case VM_MASK_STRING: return read_string_mask(text, shape);
    case VM_MASK_NUMBER: case VM_MASK_DECIMAL: return read_number_mask(text, shape);
    default: return read_date_mask(text, kind, shape);
  }
}

int vm_mask_read(const WCHAR* text, int kind, MaskShape* shape) {
  if (kind < VM_MASK_STRING || kind > VM_MASK_DECIMAL) kind = VM_MASK_STRING;
  if (read_mask(text ? text : u"", kind, shape)) return VM_FORMAT_OK;
  read_mask(default_mask(kind), kind, shape);
  return VM_FORMAT_INVALID;
}

/* ---- Values shown under a mask -------------------------------------------------------- */

bool vm_mask_positional(const MaskShape& shape) { return !shape.free && !shape.number_kind(); }

/* The character a string placeholder shows for a typed one. */
static char16_t shown_char(char16_t placeholder, char16_t c) {
  if (placeholder == u'!') return qx_toupperW(c);
  if (placeholder == u'^') return qx_tolowerW(c);
  return c;
}

/* The digits of a field's part of a date value; -1 when the value lacks that part. */
static int32_t field_part(const MaskField& field, const VmDateTime& value) {
  bool date_part = field.code == u'y' || field.code == u'm' || field.code == u'd';
  if (date_part ? value.year == VM_NO_DATE : value.hour == VM_NO_TIME) return -1;
  switch (field.code) {
    case u'y': return field.length == 2 ? (value.year + 1900) % 100 : value.year + 1900;
    case u'm': return value.month + 1;
    case u'd': return value.day;
    case u'h': return value.hour;
    case u'n': return value.minute;
    case u's': return value.second;
    default: {                            /* the first digits of the six-digit fraction */
      int32_t part = value.microseconds;
      for (size_t i = field.length; i < 6; i++) part /= 10;
      return part;
    }
  }
}

std::u16string vm_mask_show(const MaskShape& shape, const void* value) {
  if (!value) return shape.free || shape.number_kind() ? u"" : shape.picture;
  if (shape.kind == VM_MASK_STRING) {
    const auto* text = (const char16_t*)value;
    if (shape.free) return text;
    std::u16string shown = shape.picture;
    for (size_t i = 0; i < shown.size() && *text; i++)
      if (shape.classes[i]) shown[i] = shown_char(shape.classes[i], *text++);
    return shown;
  }
  if (shape.number_kind()) {
    WCHAR out[SHOWN_MAX];
    const WCHAR* format = shape.free ? nullptr : shape.number_format.c_str();
    if (shape.kind == VM_MASK_DECIMAL) vm_format_decimal(out, SHOWN_MAX, format, (const VmDecimal*)value, 0);
    else vm_format_number(out, SHOWN_MAX, format, *(const double*)value, 0);
    return out;
  }
  const auto& date = *(const VmDateTime*)value;
  std::u16string shown = shape.picture;
  for (const MaskField& field : shape.fields) {
    int32_t part = field_part(field, date);
    if (part < 0) continue;
    for (size_t i = field.length; i-- > 0; part /= 10) shown[field.start + i] = (char16_t)(u'0' + part % 10);
  }
  return shown;
}

/* ---- Reading back ------------------------------------------------------------------------- */

/* The digits of a field as a number; -1 when any place is blank or no digit. */
static int32_t field_number(const MaskField& field, const std::u16string& shown) {
  int32_t part = 0;
  for (size_t i = 0; i < field.length; i++) {
    char16_t c = field.start + i < shown.size() ? shown[field.start + i] : u' ';
    if (!is_digit(c)) return -1;
    part = part * 10 + (c - u'0');
  }
  return part;
}

/* Whether every place of a positional mask is blank. */
static bool all_blank(const MaskShape& shape, const std::u16string& shown) {
  for (size_t i = 0; i < shape.classes.size(); i++)
    if (shape.classes[i] && i < shown.size() && shown[i] != u' ') return false;
  return true;
}

/* The date a positional text holds, when every field is filled and the parts make one. */
static bool read_date(const MaskShape& shape, const std::u16string& shown, VmDateTime* out) {
  VmDateTime now;
  vm_get_now(&now);
  int32_t year = now.year + 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0, micro = 0;
  for (const MaskField& field : shape.fields) {
    int32_t part = field_number(field, shown);
    if (part < 0) return false;
    switch (field.code) {
      case u'y': year = field.length == 2 ? (part < 50 ? 2000 + part : 1900 + part) : part; break;
      case u'm': month = part; break;
      case u'd': day = part; break;
      case u'h': hour = part; break;
      case u'n': minute = part; break;
      case u's': second = part; break;
      default:
        micro = part;
        for (size_t i = field.length; i < 6; i++) micro *= 10;
        break;
    }
  }
  if (hour > 23 || minute > 59 || second > 59) return false;
  VmDateTime value;
  if (shape.kind != VM_MASK_TIME && vm_date_make(&value, year, month, day) != 0) return false;
  if (shape.kind == VM_MASK_TIME) value.year = VM_NO_DATE, value.month = 0, value.day = 0;
  if (shape.kind != VM_MASK_DATE) {
    value.hour = (uint8_t)hour;
    value.minute = (uint8_t)minute;
    value.second = (uint8_t)second;
    value.microseconds = micro;
  } else {
    value.microseconds = 0;
  }
  value.reserved = 0;
  *out = value;
  return true;
}

std::u16string vm_mask_iso_text(const VmDateTime& value, int kind) {
  char text[48];
  if (kind == VM_MASK_DATE)
    snprintf(text, sizeof text, "%04d-%02d-%02d", value.year + 1900, value.month + 1, value.day);
  else if (kind == VM_MASK_TIME)
    snprintf(text, sizeof text, "%02d:%02d:%02d:%06d", value.hour, value.minute, value.second,
             (int)value.microseconds);
  else
    snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d:%06d", value.year + 1900, value.month + 1,
             value.day, value.hour, value.minute, value.second, (int)value.microseconds);
  return std::u16string(text, text + strlen(text));
}

/* The characters of a number text that are read: digits, the sign and the point. */
static std::u16string number_chars(const std::u16string& shown) {
  std::u16string out;
  for (char16_t c : shown)
    if (is_digit(c) || c == u'-' || c == u'.') out += c;
  return out;
}

/* Whether a text of number characters is a whole number text: an optional leading sign,
 * digits with at most one point, at least one digit. */
static bool number_text(const std::u16string& text) {
  size_t i = text.size() && text[0] == u'-' ? 1 : 0;
  bool digit = false, point = false;
  for (; i < text.size(); i++) {
    if (is_digit(text[i])) digit = true;
    else if (text[i] == u'.' && !point) point = true;
    else return false;
  }
  return digit;
}

std::u16string vm_mask_value_text(const MaskShape& shape, const std::u16string& shown) {
  if (shape.free && shape.kind == VM_MASK_STRING) return shown;
  if (shape.number_kind()) {
    std::u16string digits = number_chars(shown);
    if (digits.empty()) return u"";
    return number_text(digits) ? digits : shown;
  }
  if (all_blank(shape, shown)) return u"";
  if (shape.kind == VM_MASK_STRING) {
    std::u16string typed;
    for (size_t i = 0; i < shape.classes.size() && i < shown.size(); i++)
      if (shape.classes[i]) typed += shown[i];
    return typed.substr(0, typed.find_last_not_of(u' ') + 1);
  }
  VmDateTime value;
  return read_date(shape, shown, &value) ? vm_mask_iso_text(value, shape.kind) : shown;
}

bool vm_mask_read_number(const std::u16string& text, double* out) {
  std::u16string digits = number_chars(text);
  if (!number_text(digits)) return false;
  std::string narrow(digits.begin(), digits.end());
  *out = strtod(narrow.c_str(), nullptr);
  return true;
}

/* Whether a text is laid out as the picture: its length, and every literal in its place. */
static bool picture_shaped(const MaskShape& shape, const std::u16string& text) {
  if (text.size() != shape.picture.size()) return false;
  for (size_t i = 0; i < text.size(); i++)
    if (!shape.classes[i] && text[i] != shape.picture[i]) return false;
  return true;
}

/* A value text (as vm_mask_value_text gives it) shown under the mask; false when the text
 * is no value of the kind. A date text laid out as the picture is a text shown (a date
 * half-typed or impossible, which the date reader might take in another order: "30/02/21"
 * as the year 30), never a value text. */
bool vm_mask_show_value_text(const MaskShape& shape, const std::u16string& text, std::u16string* shown) {
  if (text.empty()) {
    *shown = vm_mask_show(shape, nullptr);
    return true;
  }
  switch (shape.kind) {
    case VM_MASK_STRING:
      *shown = vm_mask_show(shape, text.c_str());
      return true;
    case VM_MASK_NUMBER: {
      double number;
      if (!number_text(text) || !vm_mask_read_number(text, &number)) return false;
      *shown = vm_mask_show(shape, &number);
      return true;
    }
    case VM_MASK_DECIMAL: {
      VmDecimal number;
      if (!number_text(text) || vm_decimal_parse(&number, text.c_str()) != 0) return false;
      *shown = vm_mask_show(shape, &number);
      return true;
    }
    default: {
      static const int parse_kinds[] = {0, 0, 0, VM_DT_DATE, VM_DT_TIME, VM_DT_DATETIME};
      VmDateTime value;
      if (picture_shaped(shape, text)) return false;
      if (vm_datetime_parse(&value, text.c_str(), parse_kinds[shape.kind]) != 0) return false;
      *shown = vm_mask_show(shape, &value);
      return true;
    }
  }
}

/* ---- Typing ---------------------------------------------------------------------------- */

bool vm_mask_fits_place(char16_t placeholder, char16_t c) {
  switch (placeholder) {
    case u'#': return is_digit(c);
    case u'a': return is_digit(c) || qx_toupperW(c) != qx_tolowerW(c);
    case u'x': case u'!': case u'^': return c >= 0x20;
    default: return is_digit(c);          /* date and time fields */
  }
}

bool vm_mask_number_typed(const MaskShape& shape, const std::u16string& candidate) {
  std::u16string digits;
  for (char16_t c : candidate) {
    if (is_digit(c) || c == u'-' || c == u'.') digits += c;
  }
  size_t sign = digits.rfind(u'-');
  if (sign != std::u16string::npos && sign != 0) return false;
  size_t point = digits.find(u'.');
  if (point != std::u16string::npos && digits.find(u'.', point + 1) != std::u16string::npos) return false;
  if (shape.free) return true;
  if (point != std::u16string::npos && shape.fraction_places == 0) return false;
  int whole = 0, fraction = 0;
  for (size_t i = 0; i < digits.size(); i++)
    if (is_digit(digits[i])) (point != std::u16string::npos && i > point ? fraction : whole)++;
  /* a lone leading zero does not count against the whole places ("0.5" under ".00") */
  if (whole == 1 && digits[sign == 0 ? 1 : 0] == u'0') whole = 0;
  return whole <= shape.whole_places && fraction <= shape.fraction_places;
}
