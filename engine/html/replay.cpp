/* replay.cpp - a posted page brought back onto a Gridform: the row changes of its context
 * replayed (new rows inserted, changed rows found by their keys and set whole or not at
 * all, deleted rows found and deleted), the posted row, sort text and first row taken, and
 * the check of a posted sort text. The context comes from a browser: its values reach the
 * rows only through the accept path a typed value meets, its keys only as values of their
 * columns' types compared with the rows' values, and a sort text only as column names with
 * A or D. gfSetHTMLAction (the C interface) runs the page's action afterwards. */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "html/context.h"
#include "html/html.h"
#include "model/codes.h"
#include "model/htmlattrs.h"
#include "view/report_layout.h"
#include "view/view.h"

namespace {

/* ---- Posted texts -------------------------------------------------------------------------- */

/* The column entry of a posted column number, or NULL when the table has no such column. */
const GFColumn* posted_column(GFControl* control, int column) {
  GFTable* table = control->table;
  return table && column >= 1 && column < table->column_count ? &table->columns[column] : nullptr;
}

/* Whether a posted text reads as a value of column by the rule every text becomes a value
 * of its column (gfColumnReadText, gfColumnValueFromText): 0, GF_BAD_ARGUMENT when it does
 * not, GF_BAD_ROW when memory ran out. A number of a long, unsigned long or real column may
 * still lie outside the type's range: the accept gate refuses it with the engine's message,
 * as it refuses a typed one. Texts of the types whose values come from no text read. */
int posted_text_reads(GFControl* control, const GFColumn* column, const WCHAR* text) {
  GFColumnText read;
  int got = gfColumnReadText(column, text, &read);
  if (got >= 0) return got == 1 ? 0 : GF_BAD_ARGUMENT;
  if (column->type != GF_TYPE_DECIMAL) return 0;
  bool no_memory = false;
  void* value = gfColumnValueFromText(control->heap, column, text, &no_memory);
  vm_mem_free(control->heap, value);
  return value ? 0 : no_memory ? GF_BAD_ROW : GF_BAD_ARGUMENT;
}

/* Whether every value of a list names a column and reads as a value of it: 0, or the
 * answer of the first that does not. */
int values_read(GFControl* control, const GFHtmlGrowArray& list) {
  for (int32_t i = 0; i < list.count; i++) {
    auto* v = (const GFHtmlContextValue*)list.items[i];
    const GFColumn* column = posted_column(control, v->column);
    if (!column) return GF_BAD_ARGUMENT;
    if (int bad = v->text ? posted_text_reads(control, column, v->text) : 0) return bad;
  }
  return 0;
}

/* ---- Keys ------------------------------------------------------------------------------------ */

/* A key value as the engine's comparisons compare it. Texts: their units without trailing
 * blanks (two texts are equal when they differ only by blanks at the end).
 * Numbers of every type: the double (-0 as 0). Dates and date-times: the day, the second of
 * the day and the microseconds, a missing time counting as midnight. Times: the second of
 * the day and the microseconds. PART_NULL is what IsNull() holds for; PART_NONE equals
 * nothing: a NaN, a date-time without its date, a posted number that is the null number. */
enum PartKind : uint8_t { PART_NULL, PART_NUMBER, PART_TEXT, PART_DATE, PART_TIME, PART_NONE };

struct KeyPart {
  uint8_t kind = PART_NONE;
  double number = 0;
  const WCHAR* text = nullptr;
  size_t length = 0;
  int64_t day = 0;
  int32_t second = 0, micro = 0;
};

/* The kind of comparison a column's type gets; PART_NONE for the types whose values are not
 * compared (blobs, timestamps). */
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

/* The part of a posted key text of column: the text read as a value of the column by the
 * rule every text becomes one (gfColumnReadText, gfColumnValueFromRead; a decimal by
 * gfColumnValueFromText), compared as an item holding that value. A number that stands for
 * the null number equals nothing; a date column's key compares its day alone, a time
 * column's its time of day. 0, GF_BAD_ARGUMENT for a text that is no value of the column (a
 * whole-number column's key with a fraction included), GF_BAD_ROW when memory ran out. */
int key_part(GFControl* control, const GFColumn* column, const WCHAR* text, KeyPart* part) {
  int cls = part_class(column->type);
  if (cls == PART_TEXT) {                 /* the text itself, however long */
    part->kind = PART_TEXT, part->text = text, part->length = trimmed_length(text);
    return 0;
  }
  if (cls == PART_NONE) return GF_BAD_ARGUMENT;
  GFColumnText read{};
  if (column->type != GF_TYPE_DECIMAL && gfColumnReadText(column, text, &read) != 1) return GF_BAD_ARGUMENT;
  bool no_memory = false;
  void* value = column->type == GF_TYPE_DECIMAL ? gfColumnValueFromText(control->heap, column, text, &no_memory)
                                                : gfColumnValueFromRead(control->heap, column, &read, &no_memory);
  if (!value) return no_memory ? GF_BAD_ROW : GF_BAD_ARGUMENT;
  int answer = 0;
  if (cls == PART_NUMBER) {
    double d = gfItemToNumber(value, column->type);
    bool integral = column->type == GF_TYPE_LONG || column->type == GF_TYPE_ULONG;
    if (integral && d != read.number) answer = GF_BAD_ARGUMENT;
    else *part = d == GF_NULL_NUMBER ? KeyPart{} : number_part(d);
  } else {
    VmDateTime t = *(const VmDateTime*)value;
    if (column->type == GF_TYPE_DATE) t.hour = VM_NO_TIME;
    else if (t.hour == VM_NO_TIME) t.hour = 0;   /* a date-time given a date alone: midnight */
    *part = datetime_part(t, cls);
  }
  vm_mem_free(control->heap, value);
  return answer;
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

/* Reads the record's keys as parts in their order: a null key as null, a text as a value of
 * its column's type. 0, GF_BAD_ARGUMENT for a key of no column, or whose text is no value of
 * its column's type, or GF_BAD_ROW when memory ran out. */
int key_parts(GFControl* control, const GFHtmlContextAction* record, std::vector<KeyPart>* parts) {
  for (int32_t i = 0; i < record->keys.count; i++) {
    auto* key = (const GFHtmlContextValue*)record->keys.items[i];
    const GFColumn* column = posted_column(control, key->column);
    if (!column) return GF_BAD_ARGUMENT;
    if (!key->text) {
      parts->push_back(KeyPart{PART_NULL});
      continue;
    }
    KeyPart part;
    if (int bad = key_part(control, column, key->text, &part)) return bad;
    parts->push_back(part);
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

/* The control whose rows the control shows: a sharer's primary, else the control. */
GFControl* rows_owner(GFControl* control) {
  GFControl* primary = control->table->share_link ? gfSharePrimary(control) : nullptr;
  return primary ? primary : control;
}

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

/* Whether a posted text sets the column's items: the types whose values are read from texts
 * and compared (timestamps and blobs are neither). */
static bool takes_text(int type) { return part_class(type) != PART_NONE; }

/* A posted value meets the checks a typed one meets: it goes through the accept gate (type and
 * length, edit style, validation rule, item-error and item-changed scripts) and is stored
 * there as the row's change. */
int gfHtmlSetItemFromText(GFControl* control, int column, int32_t row, const WCHAR* text) {
  const GFColumn* entry = posted_column(control, column);
  if (!entry) return GF_BAD_COLUMN;
  if (!takes_text(entry->type)) return 0;   /* timestamps, blobs: no value comes as text */
  if (row < 1 || row > control->table->buffers[GF_PRIMARY].count) return GF_BAD_ROW;
  try {
    WCHAR* copy = text ? gfEditCopyText(control, text) : nullptr;
    int answer = gfAcceptPostedText(control, row - 1, column, copy);
    return answer == 1 ? 0 : answer == 0 ? GF_BAD_ARGUMENT : GF_BAD_ROW;
  } catch (const GFUnwind&) {             /* out of memory or the control gone */
    return GF_BAD_ROW;
  }
}

/* ---- The key index of a replay ------------------------------------------------------------- */

/* The primary rows by the values of one list of key columns: a hash table of the rows'
 * parts, rows of one hash chained in row order, so that a record's keys find the first row
 * whose values equal them. Rows are numbered as they were when the index was made; the
 * rows the replay deleted since then are listed (their numbers at the time) and rows after
 * them counted down. A row the replay changed is indexed again. Anything else that moves
 * rows (a sort, a filter, a retrieve, an insert, a delete the replay did not make, query
 * mode switched) shows in the change stamp of the control that owns the rows, the row count
 * or the query mode, and makes the next lookup build the index again. */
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
  bool query_mode = false;                /* as the index was made */
  bool valid = false;

  GFTable* table() const { return control->table; }
  /* The change stamp of the rows: a sharer's rows are its primary's, whose stamp moves. */
  uint32_t change_stamp() const { return gfControlState(rows_owner(control))->change_stamp; }
  int32_t rows() const { return table()->buffers[GF_PRIMARY].count; }
  bool in_query_mode() const { return (control->flags_a & GF_FA_QUERYMODE) != 0; }
  bool in_step() const {
    return valid && stamp == change_stamp() && count == rows() && query_mode == in_query_mode();
  }

  /* The part of column c of row (a current index). The criteria rows of query mode hold no
   * values: each of their items is null, as expressions read them. */
  KeyPart row_part(int32_t row, int16_t c) const {
    if (query_mode) return KeyPart{PART_NULL};
    GFTable* t = table();
    GFItemSlot* slot = &t->buffers[GF_PRIMARY].rows[row]->slots[c];
    void* v = gfItemGet(control->heap, t, c, slot);
    KeyPart part = item_part(v, t->columns[c].type);
    gfItemRelease(control->heap, t, c, slot, v);
    return part;
  }

  /* The parts of row (a current index) in the key columns, hashed; false when the row
   * equals no key (a NaN, a date-time without its date). */
  bool row_key(int32_t row, uint32_t* hash) const {
    uint64_t h = 0;
    for (int16_t c : columns) {
      KeyPart part = row_part(row, c);
      if (part.kind == PART_NONE) return false;
      h = part_hash(h, part);
    }
    *hash = finish(h);
    return true;
  }

  bool row_equals(int32_t row, const std::vector<KeyPart>& parts) const {
    for (size_t i = 0; i < columns.size(); i++)
      if (!parts_equal(row_part(row, columns[i]), parts[i])) return false;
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
    query_mode = in_query_mode();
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

int32_t gfHtmlFindRowByKeys(GFControl* control, const GFHtmlContextAction* record, GFHtmlKeyIndex* index) {
  if (!control->table) return GF_BAD_ARGUMENT;
  GFHtmlKeyIndex one;                     /* for this lookup alone when none is given */
  if (!index) {
    one.control = control;
    index = &one;
  }
  std::vector<KeyPart> parts;
  try {
    if (int bad = key_parts(control, record, &parts)) return bad;
    if (index->rows() <= 0) return 0;
    std::vector<int16_t> columns;
    for (int32_t i = 0; i < record->keys.count; i++)
      columns.push_back(((const GFHtmlContextValue*)record->keys.items[i])->column);
    if (!index->in_step() || index->columns != columns) index->build(columns);
  } catch (const std::bad_alloc&) {
    index->valid = false;                 /* the next lookup builds it again */
    return GF_BAD_ROW;
  }
  return index->find(parts);
}

/* The row a modify or delete record works on (1-based), or a negative answer. */
static int32_t record_row(GFControl* control, const GFHtmlContextAction* record, bool by_keys,
                          GFHtmlKeyIndex* index) {
  int32_t rows = control->table->buffers[GF_PRIMARY].count;
  if (record->keys.count == 0) {          /* no keys to look for: the record's row, if there is one */
    return record->row >= 0 && record->row < rows ? record->row + 1 : GF_BAD_ARGUMENT;
  }
  if (!by_keys) return record->row + 1;
  int32_t found = gfHtmlFindRowByKeys(control, record, index);
  return found > 0 ? found : found == 0 ? GF_BAD_ARGUMENT : found;
}

/* Sets the record's values in order; the answer of the first that fails (its index in
 * *failed), else 0. */
static int set_values(GFControl* control, const GFHtmlContextAction* record, int32_t row,
                      int32_t* failed = nullptr) {
  for (int32_t i = 0; i < record->values.count; i++) {
    auto* v = (const GFHtmlContextValue*)record->values.items[i];
    int answer = gfHtmlSetItemFromText(control, v->column, row, v->text);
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
  before->owner = rows_owner(control);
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

/* Stores value (made in owner's heap, taken; NULL for null) into an item of owner's rows
 * (row 0-based) as a change, and does the work after a set where the accept path set it:
 * the row's computed fields and groups recalculated, the cells showing it and an editor on
 * it brought up to date, a drop-down's owner and a nested child's parent told. */
static void put_item(GFControl* owner, int32_t row, int column, void* value) {
  if (gfRowChangeValue(owner, row, column, value) != 0) return;   /* the value freed */
  gfItemChangedRecalc(owner, row, column);
  gfAfterItemSet(owner, row, column);
  gfDropDownChildChanged(owner);
  if (owner->flags_b & GF_FB_NESTED_CHILD) gfNestedSyncToParent(owner);
}

/* Whether owner is still alive and holds row (1-based): the rows may go while scripts run. */
static bool holds_row(GFControl* owner, int32_t row) {
  return gfControlAlive(owner) && owner->table && row <= owner->table->buffers[GF_PRIMARY].count;
}

/* Puts back what the values up to and including index last changed (the one that failed
 * may have changed its item before failing): the items in reverse order through the
 * control's own set path, then the changed marks and the row's status as they were. */
static void put_back_row(GFControl* control, RowBefore* before, int32_t row, int32_t last) {
  GFControl* owner = before->owner;
  if (!gfControlAlive(control) || !holds_row(owner, row)) return;   /* nothing to put back into */
  for (int32_t i = std::min(last, before->count - 1); i >= 0; i--) {
    ItemBefore* item = &before->items[i];
    if (!item->column) continue;
    put_item(owner, row - 1, item->column, item->value);   /* takes the value */
    item->value = nullptr;
    if (!holds_row(owner, row)) return;
  }
  for (int32_t i = 0; i < before->count; i++)
    if (before->items[i].column && !before->items[i].changed)
      (void)gfItemSetModified(owner, GF_PRIMARY, row - 1, before->items[i].column, 0);   /* a clear asks no memory */
  owner->table->buffers[GF_PRIMARY].rows[row - 1]->header.status = before->status;
}

/* Sets a modify record's values in row: all of them, or, when one fails, none (those set
 * before it are put back). The answer of the value that failed, else 0. */
static int modify_row(GFControl* control, const GFHtmlContextAction* record, int32_t row) {
  if (row < 1 || row > rows_owner(control)->table->buffers[GF_PRIMARY].count)
    return set_values(control, record, row);   /* no such row: nothing is set */
  RowBefore before{};
  if (!keep_row(control, record, row, &before)) return GF_BAD_ROW;   /* out of memory: nothing set */
  int32_t failed = -1;
  int answer = set_values(control, record, row, &failed);
  if (answer != 0) put_back_row(control, &before, row, failed);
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
      answer = set_values(control, record, row);
      /* a row whose values could not all be set is taken back (a new row leaves no trace) */
      if (answer < 0 && gfControlAlive(control) && control->table) send(window, GFM_DELETEROW, 0, row);
      break;
    }
    case GF_HTML_RECORD_MODIFY: {
      auto* first = record->keys.count > 0 ? (const GFHtmlContextValue*)record->keys.items[0] : nullptr;
      int32_t row = record_row(control, record, (first && first->text) || record->row == -1, index);
      if (row < 0) return row;
      answer = modify_row(control, record, row);
      if (index && gfControlAlive(control) && control->table) index->changed_row(row - 1);
      break;
    }
    case GF_HTML_RECORD_DELETE: {
      int32_t row = record_row(control, record, true, index);
      if (row < 0) return row;
      uint32_t stamp = index ? index->change_stamp() : 0;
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
      answer = values_read(control, record->keys);
      if (answer == 0) answer = values_read(control, record->values);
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

