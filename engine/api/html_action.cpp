/* html_action.cpp - gfSetHTMLAction: a posted page brought back onto a Gridform (its row
 * changes replayed, its current row, sort text and first row restored), the script's veto,
 * the action run through the control's messages, and the transaction committed or rolled
 * back. The context comes from a browser: its values reach the rows only as values of their
 * columns' types, a key enters the find expression only as a literal of its column's type,
 * and a sort text only as column names with A or D. */
#include "api/html_action.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "api/frame.h"
#include "data/data.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "model/codes.h"
#include "model/htmlattrs.h"
#include "model/output.h"
#include "props/props.h"
#include "qxgfe25.h"
#include "view/view.h"

namespace {

/* ---- Typed values from posted texts ---------------------------------------------------------- */

/* A value read from a posted text by its column's type. */
struct Typed {
  int type;
  const WCHAR* text;                      /* GF_TYPE_CHAR */
  double number;                          /* GF_TYPE_NUMBER */
  float real;
  int32_t long_value;
  uint32_t ulong_value;
  VmDecimal decimal;
  VmDateTime datetime;
};

enum ReadResult { READ_OK = 0, READ_BAD = -5, READ_NO_TEXT = 1 };

bool blank(WCHAR c) { return c == u' ' || c == u'\t'; }

/* The text with the blanks around it cut, as an ASCII string; false when anything but
 * digits, a sign, a point or an exponent mark is left (no "inf", "nan" or hex forms). */
bool number_chars(const WCHAR* text, std::string* out) {
  const WCHAR* p = text;
  while (blank(*p)) p++;
  const WCHAR* end = p + std::char_traits<char16_t>::length(p);
  while (end > p && blank(end[-1])) end--;
  if (end == p || end - p > 400) return false;
  out->clear();
  for (; p < end; p++) {
    WCHAR c = *p;
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'e' || c == u'E' || c == u'+' || c == u'-')) return false;
    *out += (char)c;
  }
  return true;
}

bool read_double(const WCHAR* text, double* out) {
  std::string s;
  if (!number_chars(text, &s)) return false;
  const char* first = s.c_str();
  if (*first == '+') first++;
  auto [end, error] = std::from_chars(first, s.c_str() + s.size(), *out);
  return error == std::errc() && end == s.c_str() + s.size() && std::isfinite(*out);
}

bool read_integer(const WCHAR* text, int64_t low, int64_t high, int64_t* out) {
  std::string s;
  if (!number_chars(text, &s)) return false;
  const char* first = s.c_str();
  if (*first == '+') first++;
  auto [end, error] = std::from_chars(first, s.c_str() + s.size(), *out);
  return error == std::errc() && end == s.c_str() + s.size() && *out >= low && *out <= high;
}

/* Reads text as a value of column: READ_OK, READ_BAD for a text that is no such value, or
 * READ_NO_TEXT for the types whose values are not taken from texts. */
int read_typed(const GFColumn* column, const WCHAR* text, Typed* v) {
  std::memset(v, 0, sizeof *v);
  v->type = column->type;
  int64_t integer = 0;
  switch (column->type) {
    case GF_TYPE_CHAR: v->text = text; return READ_OK;
    case GF_TYPE_NUMBER: return read_double(text, &v->number) ? READ_OK : READ_BAD;
    case GF_TYPE_REAL: {
      double d = 0;
      if (!read_double(text, &d) || std::fabs(d) > 3.4028234663852886e38) return READ_BAD;
      v->real = (float)d;
      return READ_OK;
    }
    case GF_TYPE_LONG:
      if (!read_integer(text, INT32_MIN, INT32_MAX, &integer)) return READ_BAD;
      v->long_value = (int32_t)integer;
      return READ_OK;
    case GF_TYPE_ULONG:
      if (!read_integer(text, 0, UINT32_MAX, &integer)) return READ_BAD;
      v->ulong_value = (uint32_t)integer;
      return READ_OK;
    case GF_TYPE_DECIMAL: return vm_decimal_parse(&v->decimal, text) == 0 ? READ_OK : READ_BAD;
    case GF_TYPE_DATETIME: return vm_datetime_parse(&v->datetime, text, VM_DT_DATETIME) == 0 ? READ_OK : READ_BAD;
    case GF_TYPE_DATE: return vm_datetime_parse(&v->datetime, text, VM_DT_DATE) == 0 ? READ_OK : READ_BAD;
    case GF_TYPE_TIME: return vm_datetime_parse(&v->datetime, text, VM_DT_TIME) == 0 ? READ_OK : READ_BAD;
    default: return READ_NO_TEXT;
  }
}

/* The column entry of a posted column number, or NULL when the table has no such column. */
const GFColumn* posted_column(GFControl* control, int column) {
  GFTable* table = control->table;
  return table && column >= 1 && column < table->column_count ? &table->columns[column] : nullptr;
}

/* Whether every value of a list names a column and has the form of its type's values (a
 * number of a long, unsigned long or real column may still lie outside the type's range:
 * the accept gate refuses it with the engine's message, as it refuses a typed one). */
bool values_read(GFControl* control, const GFHtmlGrowArray& list) {
  for (int32_t i = 0; i < list.count; i++) {
    auto* v = (const GFHtmlContextValue*)list.items[i];
    const GFColumn* column = posted_column(control, v->column);
    if (!column) return false;
    if (!v->text) continue;
    double number = 0;
    Typed typed;
    bool ranged = column->type == GF_TYPE_LONG || column->type == GF_TYPE_ULONG || column->type == GF_TYPE_REAL;
    if (ranged ? !read_double(v->text, &number) : read_typed(column, v->text, &typed) == READ_BAD) return false;
  }
  return true;
}

/* ---- Key literals ---------------------------------------------------------------------------- */

/* Appends value as a literal of the expression language; false when it has none (a date
 * whose year has more than four digits, a type without literals). */
bool append_literal(std::u16string* out, const Typed& v) {
  char buffer[80];
  switch (v.type) {
    case GF_TYPE_CHAR:
      *out += u'\'';
      for (const WCHAR* p = v.text; *p; p++) {
        WCHAR c = *p;
        if (c == u'\'' || c == u'"' || c == u'~') *out += u'~', *out += c;
        else if (c == u'\n') *out += u"~n";
        else if (c == u'\r') *out += u"~r";
        else *out += c;
      }
      *out += u'\'';
      return true;
    case GF_TYPE_NUMBER: case GF_TYPE_REAL: case GF_TYPE_DECIMAL: {
      double d = v.type == GF_TYPE_NUMBER ? v.number : v.type == GF_TYPE_REAL ? (double)v.real
                                                                             : vm_decimal_to_double(&v.decimal);
      if (!std::isfinite(d)) return false;
      /* a literal has no sign: a negative value is the negation of its magnitude */
      auto end = std::to_chars(buffer, buffer + sizeof buffer - 1, std::fabs(d)).ptr;
      *end = 0;
      if (std::signbit(d)) *out += u"(-";
      for (const char* p = buffer; *p; p++) *out += (WCHAR)*p;
      if (std::signbit(d)) *out += u')';
      return true;
    }
    case GF_TYPE_LONG: case GF_TYPE_ULONG: {
      long long n = v.type == GF_TYPE_LONG ? (long long)v.long_value : (long long)v.ulong_value;
      std::snprintf(buffer, sizeof buffer, n < 0 ? "(-%lld)" : "%lld", n < 0 ? -n : n);
      break;
    }
    case GF_TYPE_DATE: case GF_TYPE_DATETIME: case GF_TYPE_TIME: {
      const VmDateTime& t = v.datetime;
      int year = t.year + 1900;
      bool date = v.type != GF_TYPE_TIME, time = v.type != GF_TYPE_DATE;
      if (date && (year < 1 || year > 9999)) return false;
      int n = 0;
      if (date) n = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, t.month + 1, t.day);
      if (time)
        std::snprintf(buffer + n, sizeof buffer - (size_t)n, "%s%02d:%02d:%02d.%06ld", date ? " " : "",
                      t.hour == VM_NO_TIME ? 0 : t.hour, t.minute, t.second, (long)t.microseconds);
      break;
    }
    default: return false;
  }
  for (const char* p = buffer; *p; p++) *out += (WCHAR)*p;
  return true;
}

/* ---- Keys ------------------------------------------------------------------------------------ */

/* A key value as the find expression compares it. Texts: their units without trailing
 * blanks (the column's text equals a literal when they differ only by blanks at the end).
 * Numbers of every type: the double (-0 as 0). Dates and date-times: the day, the second of
 * the day and the microseconds, a missing time counting as midnight. Times: the second of
 * the day and the microseconds. PART_NULL is what IsNull() holds for; PART_NONE equals
 * nothing: a NaN, a date-time without its date, the null number as a literal. */
enum PartKind : uint8_t { PART_NULL, PART_NUMBER, PART_TEXT, PART_DATE, PART_TIME, PART_NONE };

struct KeyPart {
  uint8_t kind = PART_NONE;
  double number = 0;
  const WCHAR* text = nullptr;
  size_t length = 0;
  int64_t day = 0;
  int32_t second = 0, micro = 0;
};

/* The kind of comparison a column's type gets in the find expression; PART_NONE for the
 * types that have no literal. */
int part_class(int type) {
  switch (type) {
    case GF_TYPE_CHAR: return PART_TEXT;
    case GF_TYPE_NUMBER: case GF_TYPE_REAL: case GF_TYPE_DECIMAL: case GF_TYPE_LONG: case GF_TYPE_ULONG:
      return PART_NUMBER;
    case GF_TYPE_DATE: case GF_TYPE_DATETIME: return PART_DATE;
    case GF_TYPE_TIME: return PART_TIME;
    default: return PART_NONE;
  }
}

size_t trimmed_length(const WCHAR* text) {
  size_t n = std::char_traits<char16_t>::length(text);
  while (n > 0 && text[n - 1] == u' ') n--;
  return n;
}

KeyPart number_part(double v) {
  KeyPart p;
  if (v == GF_NULL_NUMBER) p.kind = PART_NULL;
  else if (!std::isnan(v)) p.kind = PART_NUMBER, p.number = v + 0.0;
  return p;
}

/* Date and time parts of a present value (hour VM_NO_TIME: no time, which counts as
 * midnight). */
KeyPart datetime_part(const VmDateTime& v, int cls) {
  static const VmDateTime epoch = {0, 70, 0, 1, VM_NO_TIME, 0, 0, 0};
  bool date = v.year != VM_NO_DATE, time = v.hour != VM_NO_TIME;
  KeyPart p;
  if (!date && !time) p.kind = PART_NULL;
  else if (cls == PART_TIME ? time : date) {
    p.kind = (uint8_t)cls;
    if (cls == PART_DATE) p.day = vm_date_days_between(&epoch, &v);
    if (time) p.second = v.hour * 3600 + v.minute * 60 + v.second, p.micro = v.microseconds;
  }
  return p;
}

/* The part of a stored item of a column type (value NULL: null). */
KeyPart item_part(const void* value, int type) {
  int cls = part_class(type);
  if (cls == PART_NUMBER) return number_part(value ? gfItemToNumber(value, type) : GF_NULL_NUMBER);
  KeyPart p;
  if (!value) p.kind = PART_NULL;
  else if (cls == PART_TEXT) p.kind = PART_TEXT, p.text = (const WCHAR*)value, p.length = trimmed_length(p.text);
  else if (cls == PART_DATE || cls == PART_TIME) p = datetime_part(*(const VmDateTime*)value, cls);
  return p;
}

/* The part of a posted key value, as the literal the find expression is given for it. */
KeyPart posted_part(const Typed& v) {
  switch (v.type) {
    case GF_TYPE_NUMBER: return v.number == GF_NULL_NUMBER ? KeyPart{} : number_part(v.number);
    case GF_TYPE_REAL: return number_part((double)v.real);
    case GF_TYPE_DECIMAL: {
      double d = vm_decimal_to_double(&v.decimal);
      return d == GF_NULL_NUMBER ? KeyPart{} : number_part(d);
    }
    case GF_TYPE_LONG: return number_part(v.long_value);
    case GF_TYPE_ULONG: return number_part(v.ulong_value);
    case GF_TYPE_DATE: case GF_TYPE_DATETIME: case GF_TYPE_TIME: {
      VmDateTime t = v.datetime;          /* the literal: a date alone, or with its time */
      if (v.type == GF_TYPE_DATE) t.hour = VM_NO_TIME;
      else if (t.hour == VM_NO_TIME) t.hour = 0;
      if (v.type == GF_TYPE_TIME) t.year = VM_NO_DATE;
      return datetime_part(t, part_class(v.type));
    }
    default: {
      KeyPart p;
      p.kind = PART_TEXT, p.text = v.text, p.length = trimmed_length(v.text);
      return p;
    }
  }
}

bool parts_equal(const KeyPart& a, const KeyPart& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case PART_NULL: return true;
    case PART_NUMBER: return a.number == b.number;
    case PART_TEXT: return a.length == b.length && std::memcmp(a.text, b.text, a.length * sizeof(WCHAR)) == 0;
    case PART_DATE: return a.day == b.day && a.second == b.second && a.micro == b.micro;
    case PART_TIME: return a.second == b.second && a.micro == b.micro;
    default: return false;
  }
}

uint64_t mix(uint64_t h, uint64_t x) {
  h ^= x + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  return h;
}

uint64_t part_hash(uint64_t h, const KeyPart& p) {
  h = mix(h, p.kind);
  switch (p.kind) {
    case PART_NUMBER: {
      uint64_t bits;
      std::memcpy(&bits, &p.number, sizeof bits);
      return mix(h, bits);
    }
    case PART_TEXT:
      for (size_t i = 0; i < p.length; i++) h = (h ^ p.text[i]) * 0x100000001B3ull;
      return mix(h, p.length);
    case PART_DATE: return mix(mix(mix(h, (uint64_t)p.day), (uint64_t)p.second), (uint64_t)p.micro);
    case PART_TIME: return mix(mix(h, (uint64_t)p.second), (uint64_t)p.micro);
    default: return h;
  }
}

uint32_t finish(uint64_t h) {
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return (uint32_t)h;
}

/* Reads the record's keys as literals of their columns' types into the find expression
 * ("#c = literal" or "IsNull(#c)" joined by AND) and, when parts is given, as parts in the
 * same order. 0, or GF_BAD_ARGUMENT for a key of no column, or whose text is no value of its
 * column's type or has no literal. */
int key_expression(GFControl* control, const GFHtmlContextAction* record, std::u16string* expression,
                   std::vector<KeyPart>* parts) {
  for (int32_t i = 0; i < record->keys.count; i++) {
    auto* key = (const GFHtmlContextValue*)record->keys.items[i];
    const GFColumn* column = posted_column(control, key->column);
    if (!column) return GF_BAD_ARGUMENT;
    if (i > 0) *expression += u" AND ";
    std::string number = std::to_string(key->column);
    std::u16string name = u"#" + std::u16string(number.begin(), number.end());
    if (!key->text) {
      *expression += u"IsNull(" + name + u")";
      if (parts) parts->push_back(KeyPart{PART_NULL});
      continue;
    }
    Typed v;
    if (read_typed(column, key->text, &v) != READ_OK) return GF_BAD_ARGUMENT;
    *expression += name + u" = ";
    if (!append_literal(expression, v)) return GF_BAD_ARGUMENT;
    if (parts) parts->push_back(posted_part(v));
  }
  return 0;
}

/* ---- Sort texts ------------------------------------------------------------------------------ */

bool sort_column_named(GFTable* table, const WCHAR* name) {
  for (int c = 1; c < table->column_count; c++)
    if (table->columns[c].name && lstrcmpiW(table->columns[c].name, name) == 0) return true;
  return false;
}

/* ---- Messages -------------------------------------------------------------------------------- */

LRESULT send(HWND window, UINT message, WPARAM wp = 0, LPARAM lp = 0) { return gfSendMessage(window, message, wp, lp); }

}  // namespace

int gfHtmlSortTextAllowed(GFControl* control, const WCHAR* text) {
  GFTable* table = control->table;
  if (!table || !text) return 0;
  VM_GROUP group = vm_memgroup_new(control->heap);
  if (!group) return 0;
  VmScanner* s = vm_scan_open(control->heap, group, text);
  bool allowed = s != nullptr;
  WCHAR word[256];
  while (allowed && vm_scan_peek(s) != VM_TOK_END) {
    int32_t length = 0;
    int kind = vm_scan_peek_text(s, word, 256, &length);
    if (length < 0) {
      allowed = false;
    } else if (kind == VM_TOK_IDENT) {
      allowed = sort_column_named(table, word);
    } else if (kind == VM_TOK_COLNUM) {
      int64_t n = 0;
      for (int32_t i = 0; i < length && n < 100000; i++) n = n * 10 + (word[i] - u'0');
      allowed = n >= 1 && n < table->column_count;
    } else {
      allowed = false;
    }
    if (!allowed) break;
    vm_scan_accept(s, kind);
    allowed = vm_scan_peek_text(s, word, 256, &length) == VM_TOK_IDENT &&
              (lstrcmpiW(word, u"A") == 0 || lstrcmpiW(word, u"D") == 0);
    if (!allowed) break;
    vm_scan_accept(s, VM_TOK_IDENT);
    vm_scan_accept_text(s, VM_TOK_PUNCT, u",");
  }
  if (s) vm_scan_close(s);
  vm_memgroup_free(control->heap, group);
  return allowed ? 1 : 0;
}

/* Whether a posted text sets the column's items: the types whose values are read from texts. */
static bool takes_text(int type) {
  switch (type) {
    case GF_TYPE_CHAR: case GF_TYPE_NUMBER: case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME:
    case GF_TYPE_DECIMAL: case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG:
      return true;
    default:
      return false;
  }
}

/* A posted value meets the checks a typed one meets: it goes through the accept gate (type and
 * length, edit style, validation rule, item-error and item-changed scripts) and is stored
 * there as the row's change. */
int gfHtmlSetItemFromText(HWND, GFControl* control, int column, int32_t row, const WCHAR* text) {
  const GFColumn* entry = posted_column(control, column);
  if (!entry) return GF_BAD_COLUMN;
  if (!takes_text(entry->type)) return 0;   /* timestamps, blobs: no value comes as text */
  if (row < 1 || row > control->table->buffers[GF_PRIMARY].count) return GF_BAD_ROW;
  return gfApiGuard([&] {                 /* out of memory or the control gone: -1 */
    WCHAR* copy = text ? gfEditCopyText(control, text) : nullptr;
    int answer = gfAcceptPostedText(control, row - 1, column, copy);
    return answer == 1 ? 0 : answer == 0 ? GF_BAD_ARGUMENT : GF_BAD_ROW;
  });
}

int32_t gfHtmlFindRowByKeys(HWND window, GFControl* control, const GFHtmlContextAction* record) {
  std::u16string expression;
  if (key_expression(control, record, &expression, nullptr) != 0) return GF_BAD_ARGUMENT;
  int32_t rows = control->table ? control->table->buffers[GF_PRIMARY].count : 0;
  if (rows <= 0) return 0;
  int32_t found = gfFind(window, expression.c_str(), 1, rows);
  return found > 0 ? found : found == 0 ? 0 : GF_BAD_ARGUMENT;
}

/* ---- The key index of a replay ------------------------------------------------------------- */

/* The primary rows by the values of one list of key columns: a hash table of the rows'
 * parts, rows of one hash chained in row order, so that the first row whose values equal a
 * record's keys is the one the linear find answers. Rows are numbered as they were when
 * the index was made; the rows the replay deleted since then are listed (their numbers at
 * the time) and rows after them counted down. A row the replay changed is indexed again.
 * Anything else that moves rows (a sort, a filter, a retrieve, an insert, a delete the
 * replay did not make) shows in the control's change stamp or the row count and makes the
 * next lookup build the index again. */
struct GFHtmlKeyIndex {
  static constexpr int32_t kEmpty = -2;      /* a slot never used; -1 ends a chain */
  static constexpr size_t kMaxDeleted = 4096; /* deletions counted through before a rebuild */

  GFControl* control = nullptr;
  std::vector<int16_t> columns;
  /* One slot of the table: a hash and the first row of its chain (-1 none left, kEmpty
   * unused). Rows of different values may share a hash: each row found is compared. */
  struct Slot {
    uint32_t hash;
    int32_t head;
  };
  std::vector<Slot> slots;
  std::vector<int32_t> next;              /* by row: the next row of its chain, -1 none */
  std::vector<uint32_t> row_hash;
  std::vector<uint8_t> indexed;           /* by row: 1 when in a chain */
  std::vector<int32_t> deleted;
  size_t used = 0;                        /* slots ever used */
  uint32_t stamp = 0;
  int32_t count = 0;
  bool valid = false;

  GFTable* table() const { return control->table; }
  uint32_t change_stamp() const { return gfControlState(control)->change_stamp; }
  int32_t rows() const { return table()->buffers[GF_PRIMARY].count; }
  bool in_step() const { return valid && stamp == change_stamp() && count == rows(); }

  /* Whether the rows may be indexed at all: the linear find reads the rows of a query
   * mode, a sharer or a nested report through the evaluator's own rules. */
  bool usable() const {
    return !(control->flags_a & GF_FA_QUERYMODE) && !(control->flags_b & GF_FB_NESTED_CHILD) &&
           !table()->share_link;
  }

  /* The parts of row (a current index) in the key columns, hashed; false when the row
   * equals no key (a NaN, a date-time without its date). */
  bool row_key(int32_t row, uint32_t* hash) const {
    GFTable* t = table();
    GFRow* r = t->buffers[GF_PRIMARY].rows[row];
    uint64_t h = 0;
    bool matchable = true;
    for (int16_t c : columns) {
      GFItemSlot* slot = &r->slots[c];
      void* v = gfItemGet(control->heap, t, c, slot);
      KeyPart part = item_part(v, t->columns[c].type);
      if (part.kind == PART_NONE) matchable = false;
      else h = part_hash(h, part);
      gfItemRelease(control->heap, t, c, slot, v);
      if (!matchable) return false;
    }
    *hash = finish(h);
    return true;
  }

  bool row_equals(int32_t row, const std::vector<KeyPart>& parts) const {
    GFTable* t = table();
    GFRow* r = t->buffers[GF_PRIMARY].rows[row];
    for (size_t i = 0; i < columns.size(); i++) {
      int16_t c = columns[i];
      GFItemSlot* slot = &r->slots[c];
      void* v = gfItemGet(control->heap, t, c, slot);
      bool equal = parts_equal(item_part(v, t->columns[c].type), parts[i]);
      gfItemRelease(control->heap, t, c, slot, v);
      if (!equal) return false;
    }
    return true;
  }

  /* The slot of hash: its own, else the unused one where it would go. */
  size_t slot_of(uint32_t hash) const {
    size_t mask = slots.size() - 1;
    size_t i = (size_t)hash & mask;
    while (slots[i].head != kEmpty && slots[i].hash != hash) i = (i + 1) & mask;
    return i;
  }

  void build(const std::vector<int16_t>& key_columns) {
    valid = false;
    columns = key_columns;
    int32_t n = rows();
    size_t capacity = 16;
    while (capacity < (size_t)n * 2) capacity *= 2;
    slots.assign(capacity, Slot{0, kEmpty});
    next.assign((size_t)n, -1);
    row_hash.assign((size_t)n, 0);
    indexed.assign((size_t)n, 0);
    deleted.clear();
    used = 0;
    for (int32_t r = n - 1; r >= 0; r--) {  /* each row goes before the later ones */
      uint32_t h;
      if (!row_key(r, &h)) continue;
      Slot& slot = slots[slot_of(h)];
      if (slot.head == kEmpty) slot = Slot{h, -1}, used++;
      next[(size_t)r] = slot.head;
      slot.head = r;
      row_hash[(size_t)r] = h;
      indexed[(size_t)r] = 1;
    }
    stamp = change_stamp();
    count = n;
    valid = true;
  }

  /* The current index of row number r of the index, -1 when the replay deleted it. */
  int32_t current(int32_t r) const {
    for (int32_t d : deleted) {
      if (r == d) return -1;
      if (r > d) r--;
    }
    return r;
  }
  /* The index's number of the row now at index r. */
  int32_t numbered(int32_t r) const {
    for (size_t k = deleted.size(); k-- > 0;)
      if (r >= deleted[k]) r++;
    return r;
  }

  /* The first row (1-based) whose key columns hold the parts, 0 when none. */
  int32_t find(const std::vector<KeyPart>& parts) const {
    uint64_t h = 0;
    for (const KeyPart& p : parts) {
      if (p.kind == PART_NONE) return 0;
      h = part_hash(h, p);
    }
    const Slot& slot = slots[slot_of(finish(h))];
    if (slot.head == kEmpty) return 0;
    for (int32_t r = slot.head; r >= 0; r = next[(size_t)r]) {
      int32_t now = current(r);
      if (now >= 0 && row_equals(now, parts)) return now + 1;
    }
    return 0;
  }

  /* The replay deleted the row at index row: the index follows when nothing else moved. */
  void deleted_row(int32_t row, uint32_t stamp_before, int32_t rows_before) {
    bool followed = valid && stamp == stamp_before && count == rows_before && change_stamp() == stamp_before + 1 &&
                    rows() == rows_before - 1 && deleted.size() < kMaxDeleted;
    if (!followed) {
      valid = false;
      return;
    }
    try {
      deleted.push_back(row);
    } catch (const std::bad_alloc&) {
      valid = false;                      /* the next lookup builds the index again */
      return;
    }
    stamp = change_stamp();
    count = rows();
  }

  /* The replay set values of the row at index row: the row goes to the chain of its values. */
  void changed_row(int32_t row) {
    if (!in_step()) {
      valid = false;
      return;
    }
    if (row < 0 || row >= rows()) return;   /* no such row: nothing was set */
    int32_t r = numbered(row);
    if (r < 0 || r >= (int32_t)next.size()) {
      valid = false;
      return;
    }
    uint32_t h = 0;
    bool matchable = row_key(row, &h);
    if (indexed[(size_t)r] && matchable && row_hash[(size_t)r] == h) return;
    if (indexed[(size_t)r]) {               /* out of its old chain */
      int32_t* link = &slots[slot_of(row_hash[(size_t)r])].head;
      while (*link != r) link = &next[(size_t)*link];
      *link = next[(size_t)r];
      indexed[(size_t)r] = 0;
    }
    if (!matchable) return;
    Slot& slot = slots[slot_of(h)];
    if (slot.head == kEmpty) {
      if ((used + 1) * 2 > slots.size()) {
        valid = false;                      /* full: the next lookup builds a larger one */
        return;
      }
      slot = Slot{h, -1}, used++;
    }
    int32_t* link = &slot.head;             /* into its chain in row order */
    while (*link >= 0 && *link < r) link = &next[(size_t)*link];
    next[(size_t)r] = *link;
    *link = r;
    row_hash[(size_t)r] = h;
    indexed[(size_t)r] = 1;
  }
};

GFHtmlKeyIndex* gfHtmlKeyIndexNew(GFControl* control) {
  GFHtmlKeyIndex* index = new (std::nothrow) GFHtmlKeyIndex;
  if (index) index->control = control;
  return index;
}

void gfHtmlKeyIndexFree(GFHtmlKeyIndex* index) { delete index; }

int32_t gfHtmlFindRowByKeysIndexed(HWND window, GFControl* control, const GFHtmlContextAction* record,
                                   GFHtmlKeyIndex* index) {
  if (!index || !control->table || !index->usable()) return gfHtmlFindRowByKeys(window, control, record);
  std::u16string expression;             /* written only to hold the keys to the linear find's rules */
  std::vector<KeyPart> parts;
  try {
    if (key_expression(control, record, &expression, &parts) != 0) return GF_BAD_ARGUMENT;
    if (index->rows() <= 0) return 0;
    std::vector<int16_t> columns;
    for (int32_t i = 0; i < record->keys.count; i++)
      columns.push_back(((const GFHtmlContextValue*)record->keys.items[i])->column);
    if (!index->in_step() || index->columns != columns) index->build(columns);
  } catch (const std::bad_alloc&) {
    index->valid = false;
    return gfHtmlFindRowByKeys(window, control, record);
  }
  return index->find(parts);
}

/* The row a modify or delete record works on (1-based), or a negative answer. */
static int32_t record_row(HWND window, GFControl* control, const GFHtmlContextAction* record, bool by_keys,
                          GFHtmlKeyIndex* index) {
  int32_t rows = control->table->buffers[GF_PRIMARY].count;
  if (record->keys.count == 0) {          /* no keys to look for: the record's row, if there is one */
    return record->row >= 0 && record->row < rows ? record->row + 1 : GF_BAD_ARGUMENT;
  }
  if (!by_keys) return record->row + 1;
  int32_t found = index ? gfHtmlFindRowByKeysIndexed(window, control, record, index)
                        : gfHtmlFindRowByKeys(window, control, record);
  return found > 0 ? found : GF_BAD_ARGUMENT;
}

/* Sets the record's values in order; the answer of the first that fails (its index in
 * *failed), else 0. */
static int set_values(HWND window, GFControl* control, const GFHtmlContextAction* record, int32_t row,
                      int32_t* failed = nullptr) {
  for (int32_t i = 0; i < record->values.count; i++) {
    auto* v = (const GFHtmlContextValue*)record->values.items[i];
    int answer = gfHtmlSetItemFromText(window, control, v->column, row, v->text);
    if (answer != 0) {
      if (failed) *failed = i;
      return answer;
    }
  }
  return 0;
}

/* ---- A modify record, whole or not at all ---------------------------------------------------- */

/* What a modify record's values change in their row, kept before the first is set: each
 * column's value (a copy in the heap of the control that owns the rows), whether it was
 * changed since the retrieve, and the row's status. */
struct ItemBefore {
  int16_t column;                         /* 0: a value that sets nothing (no such column,
                                             a type that takes no text) */
  bool changed;
  void* value;                            /* NULL for null; given back by the put-back */
};
struct RowBefore {
  GFControl* owner;                       /* the control whose rows these are */
  ItemBefore* items;                      /* one per value of the record, in its heap */
  int32_t count;
  uint16_t status;
};

static void forget_row(RowBefore* before) {
  for (int32_t i = 0; i < before->count; i++) vm_mem_free(before->owner->heap, before->items[i].value);
  vm_mem_free(before->owner->heap, before->items);
  before->items = nullptr;
}

/* Keeps what the record's values will change in row (1-based); false when memory ran out
 * (nothing is kept then). */
static bool keep_row(GFControl* control, const GFHtmlContextAction* record, int32_t row, RowBefore* before) {
  GFControl* owner = control->table->share_link ? gfSharePrimary(control) : nullptr;
  before->owner = owner ? owner : control;
  GFTable* table = before->owner->table;
  VM_HEAP heap = before->owner->heap;
  GFRow* target = table->buffers[GF_PRIMARY].rows[row - 1];
  before->count = record->values.count;
  before->status = target->header.status;
  before->items = (ItemBefore*)vm_mem_alloc(heap, sizeof(ItemBefore) * (size_t)std::max(1, before->count), 0);
  if (!before->items) return false;
  for (int32_t i = 0; i < before->count; i++) before->items[i] = ItemBefore{0, false, nullptr};
  for (int32_t i = 0; i < before->count; i++) {
    auto* v = (const GFHtmlContextValue*)record->values.items[i];
    int c = v->column;
    if (c < 1 || c >= table->column_count || !takes_text(table->columns[c].type)) continue;
    ItemBefore* item = &before->items[i];
    item->column = (int16_t)c;
    item->changed = target->header.old_values && target->header.old_values[c].kind() != GF_SLOT_UNCHANGED;
    void* value = gfItemGet(heap, table, c, &target->slots[c]);
    item->value = value ? gfItemCopyValue(heap, table->columns[c].type, value) : nullptr;
    gfItemRelease(heap, table, c, &target->slots[c], value);
    if (value && !item->value) {
      forget_row(before);
      return false;
    }
  }
  return true;
}

/* Puts back what the values up to and including index last changed (the one that failed
 * may have changed its item before failing): the items in reverse order through the
 * setters' path, then the changed marks and the row's status as they were. */
static void put_back_row(HWND window, GFControl* control, RowBefore* before, int32_t row, int32_t last) {
  GFControl* owner = before->owner;
  if (!gfControlAlive(control) || !gfControlAlive(owner) || !owner->table ||
      row > owner->table->buffers[GF_PRIMARY].count)
    return;                               /* the rows went meanwhile: nothing to put back into */
  for (int32_t i = std::min(last, before->count - 1); i >= 0; i--) {
    ItemBefore* item = &before->items[i];
    if (!item->column) continue;
    gfSetItemMade(window, owner, row, item->column, item->value);   /* takes the value */
    item->value = nullptr;
    if (!gfControlAlive(owner) || !owner->table || row > owner->table->buffers[GF_PRIMARY].count) return;
  }
  for (int32_t i = 0; i < before->count; i++)
    if (before->items[i].column && !before->items[i].changed)
      gfItemSetModified(owner, GF_PRIMARY, row - 1, before->items[i].column, 0);
  owner->table->buffers[GF_PRIMARY].rows[row - 1]->header.status = before->status;
}

/* Sets a modify record's values in row: all of them, or, when one fails, none (those set
 * before it are put back). The answer of the value that failed, else 0. */
static int modify_row(HWND window, GFControl* control, const GFHtmlContextAction* record, int32_t row) {
  GFControl* owner = control->table->share_link ? gfSharePrimary(control) : nullptr;
  if (row < 1 || row > (owner ? owner : control)->table->buffers[GF_PRIMARY].count)
    return set_values(window, control, record, row);   /* no such row: nothing is set */
  RowBefore before{};
  if (!keep_row(control, record, row, &before)) return GF_BAD_ROW;   /* out of memory: nothing set */
  int32_t failed = -1;
  int answer = set_values(window, control, record, row, &failed);
  if (answer != 0) put_back_row(window, control, &before, row, failed);
  if (gfControlAlive(before.owner)) forget_row(&before);
  return answer;
}

int gfHtmlApplyRowAction(HWND window, GFControl* control, const GFHtmlContextAction* record,
                         GFHtmlKeyIndex* index) {
  if (!control->table) return GF_BAD_ARGUMENT;
  int answer = 0;
  switch (record->kind) {
    case GF_HTML_RECORD_INSERT: {
      if (record->row < 0) return GF_BAD_ARGUMENT;
      if (index) index->valid = false;  /* rows after it move down: built again when asked */
      int32_t rows = control->table->buffers[GF_PRIMARY].count;
      /* a row past the end (the rows differ from the page's) is appended */
      LPARAM before = record->row < rows ? record->row + 1 : 0;
      int32_t row = (int32_t)send(window, GFM_INSERTROW, 0, before);
      if (row <= 0) return row < 0 ? row : GF_BAD_ARGUMENT;
      answer = set_values(window, control, record, row);
      /* a row whose values could not all be set is taken back (a new row leaves no trace) */
      if (answer < 0 && gfControlAlive(control) && control->table) send(window, GFM_DELETEROW, 0, row);
      break;
    }
    case GF_HTML_RECORD_MODIFY: {
      auto* first = record->keys.count > 0 ? (const GFHtmlContextValue*)record->keys.items[0] : nullptr;
      int32_t row = record_row(window, control, record, (first && first->text) || record->row == -1, index);
      if (row < 0) return row;
      answer = modify_row(window, control, record, row);
      if (index && gfControlAlive(control) && control->table) index->changed_row(row - 1);
      break;
    }
    case GF_HTML_RECORD_DELETE: {
      int32_t row = record_row(window, control, record, true, index);
      if (row < 0) return row;
      uint32_t stamp = gfControlState(control)->change_stamp;
      int32_t rows = control->table->buffers[GF_PRIMARY].count;
      answer = (int)send(window, GFM_DELETEROW, 0, row);
      if (index && gfControlAlive(control) && control->table) index->deleted_row(row - 1, stamp, rows);
      break;
    }
    default: return GF_BAD_ARGUMENT;
  }
  return answer > 0 ? 0 : answer;
}

int gfHtmlApplyContext(HWND window, GFControl* control, const WCHAR* text, int32_t* current_row, WCHAR** sort) {
  *current_row = -1;
  *sort = nullptr;
  GFHtmlContext parser;
  if (!gfHtmlContextInit(&parser, control)) return GF_BAD_ARGUMENT;
  int answer = gfHtmlContextParse(&parser, text) ? 0 : GF_BAD_ARGUMENT;
  /* the changes of a page this instance made are its own already, however old the page */
  bool replay_stamped = parser.has_stamp && !gfHtmlStampIssued(control, parser.stamp);
  /* every value is read before any is set, so that a text that does not fit changes nothing */
  const GFHtmlGrowArray* lists[2] = {replay_stamped ? &parser.stamped : nullptr, &parser.client};
  for (const GFHtmlGrowArray* list : lists)
    for (int32_t i = 0; answer == 0 && list && i < list->count; i++) {
      auto* record = (const GFHtmlContextAction*)list->items[i];
      if (!values_read(control, record->keys) || !values_read(control, record->values)) answer = GF_BAD_ARGUMENT;
    }
  /* keyed records find their rows through an index of the key values, made at the first */
  GFHtmlKeyIndex* index = answer == 0 ? gfHtmlKeyIndexNew(control) : nullptr;
  for (const GFHtmlGrowArray* list : lists)
    for (int32_t i = 0; answer == 0 && list && i < list->count; i++)
      answer = gfHtmlApplyRowAction(window, control, (const GFHtmlContextAction*)list->items[i], index);
  gfHtmlKeyIndexFree(index);
  if (answer == 0) {
    if (parser.first_row != -1 && control->html_gen) ((GFHtmlGenAttrs*)control->html_gen)->page.first_row = parser.first_row;
    *current_row = parser.current_row;
    *sort = parser.sort_string;           /* handed over */
    parser.sort_string = nullptr;
  }
  gfHtmlContextFree(&parser);
  return answer;
}

namespace {

/* The page state of the control, or one for this call when it has no htmlgen settings. */
GFHtmlPageState* page_state(GFControl* control, GFHtmlPageState* local) {
  auto* gen = (GFHtmlGenAttrs*)control->html_gen;
  return gen ? &gen->page : local;
}

/* Applies an HTML action to the control's rows as the HTML page shows them (Page() counts
 * pages of the page size) for as long as it lives. */
struct ApplyingScope {
  GFOutput html;
  GFOutputScope applying;
  explicit ApplyingScope(GFControl* c) : html(gfOutputAs(c, GF_TARGET_HTML_FLOW)), applying(c, &html) {}
};

/* Retrieves again with the arguments of the control's last retrieve (a page of a Gridform
 * with retrieval arguments shows the same rows after a save): the answer of GFM_RETRIEVE. */
int32_t retrieve_again(HWND window, GFControl* control) {
  GFTable* table = control->table;
  GFArgValueList* args = table && table->arg_decls && table->arg_decls->count > 0 && table->arg_values
                             ? gfCopyArgValues(control, table->arg_values)
                             : nullptr;
  int32_t rows = (int32_t)send(window, GFM_RETRIEVE, 0, (LPARAM)args);
  if (args && gfControlAlive(control)) gfFreeArgValues(control, args);   /* else gone with its heap */
  return rows;
}

void free_sort(GFHtmlPageState* page) {
  std::free(page->sort_text);
  page->sort_text = nullptr;
}

int32_t run_action(HWND window, GFControl* control, GFHtmlPageState* page, int action) {
  int32_t n = (int32_t)send(window, GFM_ROWCOUNT);
  int32_t& f = page->first_row;
  int32_t s = page->page_size > 0 ? page->page_size : 0;
  int32_t r = page->current_row;
  bool query_mode = (control->flags_a & GF_FA_QUERYMODE) != 0;
  VmTransaction* transaction = control->table ? control->table->connection.transaction : nullptr;
  auto tab_columns = [&] { return send(window, GFM_TABCOLUMNCOUNT) >= 1; };
  switch (action) {
    case GF_HTML_APPENDROW: {
      if (!tab_columns()) return GF_BAD_COLUMN;
      int32_t row = (int32_t)send(window, GFM_INSERTROW, 0, 0);
      if (row > 0) {
        gfGroupCalc(window);
        f = (int64_t)n - s + 1 > 0 ? n - s + 1 : 0;
      }
      return row;
    }
    case GF_HTML_DELETEROW:
      if (!tab_columns()) return GF_BAD_COLUMN;
      if (r < 0) return GF_BAD_ARGUMENT;  /* no posted row: never "the current row" */
      return (int32_t)send(window, GFM_DELETEROW, 0, r + 1);
    case GF_HTML_INSERTROW: {
      if (!tab_columns()) return GF_BAD_COLUMN;
      int32_t row = (int32_t)send(window, GFM_INSERTROW, 0, r + 1 > 0 ? r + 1 : 0);
      if (row > 0) gfGroupCalc(window);
      return row;
    }
    /* page arithmetic in 64 bits: a posted first row and a page size may each be near 2^31 */
    case GF_HTML_PAGEFIRST: f = 0; return 0;
    case GF_HTML_PAGELAST: f = n - s > 0 ? n - s : 0; return 0;
    case GF_HTML_PAGENEXT:
      if ((int64_t)f + s < n) f = f + s;
      return 0;
    case GF_HTML_PAGEPRIOR: f = (int64_t)f - s > 0 ? f - s : 0; return 0;
    case GF_HTML_RETRIEVE: {
      if (f == -1 || query_mode) return 0;
      int32_t rows = retrieve_again(window, control);
      if (transaction && send(window, GFM_ROWCOUNT) != 0) vm_trans_commit(transaction);
      return rows;
    }
    case GF_HTML_SORT: {
      if (!page->sort_text || !gfHtmlSortTextAllowed(control, page->sort_text)) return GF_BAD_ARGUMENT;
      if (send(window, GFM_SETSORT, 0, (LPARAM)page->sort_text) < 0) return 0;
      send(window, WM_SETREDRAW, 0);
      int32_t result = (int32_t)send(window, GFM_SORT);
      gfGroupCalc(window);
      send(window, WM_SETREDRAW, 1);
      return result;
    }
    case GF_HTML_UPDATE: {
      if (!tab_columns()) return GF_BAD_COLUMN;
      if (query_mode) return 0;
      WCHAR* table = gfDescribeRun(control, u"gridform.table.updatetable");
      bool updatable = table && table[0] != u'?';
      vm_mem_free(control->heap, table);
      if (!updatable) return GF_BAD_COLUMN;
      send(window, GFM_ACCEPTTEXT);
      int32_t answer = (int32_t)send(window, GFM_UPDATE, 0, 0);
      if (answer < 0) {
        /* the rows and their changes stay as they are, for the user to put right */
        if (transaction) vm_trans_rollback(transaction);
        return answer;
      }
      if (transaction) vm_trans_commit(transaction);
      retrieve_again(window, control);
      if (gfControlAlive(control) && transaction && send(window, GFM_ROWCOUNT) != 0) vm_trans_commit(transaction);
      return 1;
    }
    default: return GF_BAD_ARGUMENT;      /* MODIFYROW, ROW, SORTSTRING, unknown */
  }
}

}  // namespace

int32_t gfSetHTMLAction(HWND window, const WCHAR* action, const WCHAR* context) {
  GFControl* control = window ? gfWindowControl(window) : nullptr;
  if (!control || !control->table) return GF_BAD_ARGUMENT;
  return gfApiGuard([&]() -> int32_t {
    ApplyingScope applying(control);
    GFHtmlPageState local = GF_HTML_PAGE_RESET;
    GFHtmlPageState* page = page_state(control, &local);
    auto* gen = (GFHtmlGenAttrs*)control->html_gen;
    if (page->page_size == -1 && gen) {
      GFEvalContext ctx = gfEvalCursor(control);
      page->page_size = gen->page_size ? gfEvalIntAttr(&ctx, gen->page_size) : 0;
    }
    int id = action && action[0] ? gfHtmlActionLookup(action) : -1;
    int32_t result = 0;
    if (id != GF_HTML_RETRIEVE && context && context[0]) {
      int32_t current = -1;
      WCHAR* sort = nullptr;
      result = gfHtmlApplyContext(window, control, context, &current, &sort);
      if (!gfControlAlive(control)) return GF_BAD_ROW;
      if (result == 0) {
        page->current_row = current;
        free_sort(page);
        page->sort_text = sort;
      }
    }
    if (!action || !action[0]) {
      free_sort(page);                    /* kept only for the action of this call */
      return result;
    }
    if (result == 0 && gfEventScripted(control, GFN_HTMLACTION) &&
        gfNotifyWith(control, GFN_HTMLACTION, (intptr_t)action, 0, 0, 0, 0) == 1)
      result = -4;
    if (!gfControlAlive(control)) return GF_BAD_ROW;
    if (result == 0) result = run_action(window, control, page, id);
    if (gfControlAlive(control)) free_sort(page);
    return result;
  });
}
