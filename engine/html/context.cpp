/* context.cpp - the context string of an interactive page: its writer (the generator's
 * WriteContext and the operations under it) and its reader, which takes a posted text apart
 * into row-change records. The posted text is outside input: every token is checked for its
 * kind and range, numbers that do not fit are refused, and what the reader keeps grows with
 * the text only. */
#include "html/context.h"

#include <sys/random.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "data/data.h"
#include "data/records.h"
#include "model/htmlattrs.h"

/* ---- Action keywords ------------------------------------------------------------------------- */

const GFKeywordEntry gfHtmlActionKeywords[] = {
    {u"APPENDROW", GF_HTML_APPENDROW, 1}, {u"DELETEROW", GF_HTML_DELETEROW, 1},
    {u"INSERTROW", GF_HTML_INSERTROW, 1}, {u"MODIFYROW", GF_HTML_MODIFYROW, 1},
    {u"PAGEFIRST", GF_HTML_PAGEFIRST, 1}, {u"PAGELAST", GF_HTML_PAGELAST, 1},
    {u"PAGENEXT", GF_HTML_PAGENEXT, 1},   {u"PAGEPRIOR", GF_HTML_PAGEPRIOR, 1},
    {u"RETRIEVE", GF_HTML_RETRIEVE, 1},   {u"ROW", GF_HTML_ROW, 1},
    {u"SORT", GF_HTML_SORT, 1},           {u"SORTSTRING", GF_HTML_SORTSTRING, 1},
    {u"UPDATE", GF_HTML_UPDATE, 1},
};
const int16_t gfHtmlActionKeywordCount = (int16_t)(sizeof gfHtmlActionKeywords / sizeof gfHtmlActionKeywords[0]);

int gfHtmlActionLookup(const WCHAR* name) {
  return name ? gfKeywordLookup(name, gfHtmlActionKeywords, gfHtmlActionKeywordCount) : -1;
}

/* ---- Stamps ---------------------------------------------------------------------------------- */

namespace {

std::atomic<uint32_t> last_stamp{0};

/* The first stamp of a process: a random number, so that two processes (a page made by one
 * and posted to the next) do not count up from the same place. */
uint32_t random_start() {
  uint32_t r = 0;
  if (getrandom(&r, sizeof r, 0) != (ssize_t)sizeof r) r = (uint32_t)std::random_device{}();
  return r;
}

}  // namespace

uint32_t gfHtmlNewStamp(uint32_t avoid) {
  static std::once_flag seeded;
  std::call_once(seeded, [] { last_stamp = random_start(); });
  for (;;) {
    uint32_t stamp = (last_stamp.fetch_add(1) + 1) & 0x7FFFFFFFu;
    if (stamp != 0 && stamp != avoid) return stamp;
  }
}

/* Adds stamp to the stamps the control issued. Without memory for it the stamp is not
 * kept: a page of it posted again after a later one is then taken as another instance's. */
static void remember_stamp(GFControl* control, uint32_t stamp) {
  if (control->html_stamp_count == control->html_stamp_capacity) {
    int32_t capacity = control->html_stamp_capacity < 8 ? 8 : control->html_stamp_capacity * 2;
    auto* grown = (uint32_t*)vm_mem_realloc(control->heap, control->html_stamps, sizeof(uint32_t) * (size_t)capacity,
                                            0);
    if (!grown) return;
    control->html_stamps = grown;
    control->html_stamp_capacity = capacity;
  }
  control->html_stamps[control->html_stamp_count++] = stamp;
}

uint32_t gfHtmlContextStamp(GFHtmlSettings* settings) {
  if (settings->generationStamp == 0) {
    settings->generationStamp = gfHtmlNewStamp(settings->control->html_stamp);
    settings->control->html_stamp = settings->generationStamp;
    remember_stamp(settings->control, settings->generationStamp);
  }
  return settings->generationStamp;
}

bool gfHtmlStampIssued(const GFControl* control, uint32_t stamp) {
  if (stamp == 0) return false;
  if (stamp == control->html_stamp) return true;
  for (int32_t i = control->html_stamp_count; i-- > 0;)   /* the latest pages first */
    if (control->html_stamps[i] == stamp) return true;
  return false;
}

/* ---- Writer ---------------------------------------------------------------------------------- */

void gfHtmlContextEscape(GFWideText* out, const WCHAR* text) {
  if (!text) return;
  const WCHAR* run = text;
  for (const WCHAR* p = text; *p; p++) {
    const char* escape = *p == u'\n' ? "~n" : *p == u'\r' ? "~r" : *p == u'"' ? "~\"" : *p == u'\'' ? "~'"
                         : *p == u'~' ? "~~" : nullptr;
    if (!escape) continue;
    gfWideBufAppend(out, run, (int32_t)(p - run));
    gfWideBufAppendAscii(out, escape);
    run = p + 1;
  }
  gfWideBufAppendText(out, run);
}

namespace {

/* The text of a value of the column's type, without quotes; false for the types that have
 * none (timestamps, blobs, anything else). */
bool value_text(const GFColumn* column, const void* value, GFWideText* out) {
  char buffer[64];
  switch (column->type) {
    case GF_TYPE_CHAR:
      gfHtmlContextEscape(out, (const WCHAR*)value);
      return true;
    case GF_TYPE_NUMBER: {
      /* the shortest text that reads back as the same double */
      auto end = std::to_chars(buffer, buffer + sizeof buffer - 1, *(const double*)value).ptr;
      *end = 0;
      break;
    }
    case GF_TYPE_REAL: {
      auto end = std::to_chars(buffer, buffer + sizeof buffer - 1, *(const float*)value).ptr;
      *end = 0;
      break;
    }
    case GF_TYPE_LONG: std::snprintf(buffer, sizeof buffer, "%d", (int)*(const int32_t*)value); break;
    case GF_TYPE_ULONG: std::snprintf(buffer, sizeof buffer, "%u", (unsigned)*(const uint32_t*)value); break;
    case GF_TYPE_DECIMAL: {
      WCHAR text[80];
      if (vm_decimal_to_string(text, 80, (const VmDecimal*)value) < 0) return false;
      gfWideBufAppendText(out, text);
      return true;
    }
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      const auto* v = (const VmDateTime*)value;
      int year = v->year + 1900, month = v->month + 1;
      if (column->type == GF_TYPE_DATE)
        std::snprintf(buffer, sizeof buffer, "%4.4d-%2.2d-%2.2d", year, month, v->day);
      else if (column->type == GF_TYPE_TIME)
        std::snprintf(buffer, sizeof buffer, "%2.2d:%2.2d:%2.2d:%6.6ld", v->hour, v->minute, v->second,
                      (long)v->microseconds);
      else
        std::snprintf(buffer, sizeof buffer, "%4.4d-%2.2d-%2.2d %2.2d:%2.2d:%2.2d:%6.6ld", year, month, v->day,
                      v->hour == VM_NO_TIME ? 0 : v->hour, v->minute, v->second, (long)v->microseconds);
      break;
    }
    default: return false;
  }
  gfWideBufAppendAscii(out, buffer);
  return true;
}

/* Whether values of the column travel in a context: not timestamps and blobs, whose values
 * have no text that reads back (and would break the record). */
bool travels(const GFColumn* column) {
  switch (column->type) {
    case GF_TYPE_CHAR: case GF_TYPE_NUMBER: case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME:
    case GF_TYPE_DECIMAL: case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG:
      return true;
    default:
      return false;
  }
}

void append_number(GFWideText* out, long value) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "%ld", value);
  gfWideBufAppendAscii(out, buffer);
}

/* The element of a slot of a row (read and given back at once: a disk-mode value lives only
 * meanwhile). */
void slot_value(GFWideText* out, GFControl* control, int column, const GFItemSlot* slot) {
  GFTable* table = control->table;
  void* value = gfItemGet(control->heap, table, column, slot);
  gfHtmlContextValue(out, control, column, value);
  gfItemRelease(control->heap, table, column, slot, value);
}

}  // namespace

void gfHtmlContextValue(GFWideText* out, GFControl* control, int column, const void* value) {
  const GFColumn* entry = &control->table->columns[column];
  if (!travels(entry)) return;
  gfWideBufAppendChar(out, u'(');
  append_number(out, column);
  if (!value) {
    gfWideBufAppendAscii(out, " 1 )");
    return;
  }
  gfWideBufAppendAscii(out, " 0 '");
  value_text(entry, value, out);
  gfWideBufAppendAscii(out, "')");
}

void gfHtmlContextRowKeys(GFWideText* out, GFControl* control, GFRow* row) {
  GFTable* table = control->table;
  GFRowHeader* header = gfRowHeader(row);
  gfWideBufAppendChar(out, u'(');
  for (int16_t k = 0; k < table->key_count; k++) {
    int c = table->key_columns[k];
    if (c < 1 || c >= table->column_count) continue;
    const GFItemSlot* old = header->old_values ? &header->old_values[c] : nullptr;
    slot_value(out, control, c, old && old->kind() != GF_SLOT_UNCHANGED ? old : &row->slots[c]);
  }
  gfWideBufAppendChar(out, u')');
}

/* Whether the table names a key column. */
static bool has_keys(const GFTable* table) {
  for (int16_t k = 0; k < table->key_count; k++)
    if (table->key_columns[k] >= 1 && table->key_columns[k] < table->column_count) return true;
  return false;
}

/* The value list of every column of a row as it was retrieved: what finds a deleted row of a
 * table without keys among the rows of a fresh retrieve (the first of equal rows, which is
 * as good as any). */
static void retrieved_values(GFWideText* out, GFControl* control, GFRow* row) {
  GFTable* table = control->table;
  GFRowHeader* header = gfRowHeader(row);
  gfWideBufAppendChar(out, u'(');
  for (int c = 1; c < table->column_count; c++) {
    const GFItemSlot* old = header->old_values ? &header->old_values[c] : nullptr;
    slot_value(out, control, c, old && old->kind() != GF_SLOT_UNCHANGED ? old : &row->slots[c]);
  }
  gfWideBufAppendChar(out, u')');
}

void gfHtmlContextRowChanges(GFWideText* out, GFControl* control, uint32_t stamp) {
  gfWideBufAppendChar(out, u'(');
  append_number(out, (long)stamp);
  gfWideBufAppendChar(out, u' ');
  GFTable* table = control->table;
  if (!table) {
    gfWideBufAppendChar(out, u')');
    return;
  }
  const GFRowBuffer& deleted = table->buffers[GF_DELETE];
  for (int32_t i = 0; i < deleted.count; i++) {
    GFRow* row = deleted.rows[i];
    if (!row || !(gfRowHeader(row)->status & GF_ROW_DELETED)) continue;
    gfWideBufAppendAscii(out, "(DeleteRow ");
    if (has_keys(table)) gfHtmlContextRowKeys(out, control, row);
    else retrieved_values(out, control, row);
    gfWideBufAppendChar(out, u')');
  }
  const GFRowBuffer& primary = table->buffers[GF_PRIMARY];
  for (int32_t i = 0; i < primary.count; i++) {
    GFRow* row = primary.rows[i];
    if (!row) continue;
    GFRowHeader* header = gfRowHeader(row);
    uint16_t status = header->status;
    if (status == 0 || (status & GF_ROW_DONE)) continue;
    if (status & GF_ROW_NEW) {
      gfWideBufAppendAscii(out, "(InsertRow ");
      append_number(out, i);
      gfWideBufAppendAscii(out, " (");
      for (int c = 1; c < table->column_count; c++) slot_value(out, control, c, &row->slots[c]);
      gfWideBufAppendAscii(out, "))");
    } else if (status & (GF_ROW_MODIFIED | GF_ROW_KEY_CHANGED)) {
      gfWideBufAppendAscii(out, "(ModifyRow ");
      append_number(out, i);
      gfWideBufAppendChar(out, u' ');
      gfHtmlContextRowKeys(out, control, row);
      gfWideBufAppendAscii(out, " (");
      for (int c = 1; c < table->column_count && header->old_values; c++)
        if (header->old_values[c].kind() != GF_SLOT_UNCHANGED) slot_value(out, control, c, &row->slots[c]);
      gfWideBufAppendAscii(out, "))");
    }
  }
  gfWideBufAppendChar(out, u')');
}

/* ---- The generator's writer operations ------------------------------------------------------- */

void CGF_HtmlGenerator::WriteContext(GFWideText* output) {
  gfWideBufAppendChar(output, u'(');
  gfWideBufAppendText(output, settings->objectName.c_str());
  gfWideBufAppendChar(output, u' ');
  append_number(output, settings->firstRow);
  gfWideBufAppendChar(output, u')');
  WriteRowChanges(output);
}

void CGF_HtmlGenerator::WriteRowChanges(GFWideText* output) {
  gfHtmlContextRowChanges(output, control, gfHtmlContextStamp(settings));
}

void CGF_HtmlGenerator::WriteRowKeys(GFWideText* output, GFTable* table, int32_t row, int buffer) {
  if (!table || table != control->table || buffer < 0 || buffer >= GF_BUFFER_COUNT || row < 0 ||
      row >= table->buffers[buffer].count || !table->buffers[buffer].rows[row]) {
    gfWideBufAppendAscii(output, "()");
    return;
  }
  gfHtmlContextRowKeys(output, control, table->buffers[buffer].rows[row]);
}

void CGF_HtmlGenerator::WriteContextValue(GFWideText* output, GFTable* table, int column, const void* value) {
  if (table && table == control->table && column >= 1 && column < table->column_count)
    gfHtmlContextValue(output, control, column, value);
}

void CGF_HtmlGenerator::WriteEscapedText(GFWideText* output, const WCHAR* text) { gfHtmlContextEscape(output, text); }

/* ---- Reader ---------------------------------------------------------------------------------- */

namespace {

/* Appends item to a growable array of the parser's group: 1, or 0 out of memory (marked in
 * the parser). The array
 * starts at 4 items (a record's keys and values are a few) and grows by half its size, so a
 * long list costs no more than its length. Small arrays are packed blocks. */
int grow_push(GFHtmlContext* p, GFHtmlGrowArray* array, void* item) {
  if (array->count == array->capacity) {
    int32_t more = array->capacity / 2 > 4 ? array->capacity / 2 : 4;
    void* grown = nullptr;
    int32_t capacity = array->capacity + more;
    if (array->capacity <= INT32_MAX / 2 - more) {
      size_t bytes = (size_t)capacity * sizeof(void*);
      grown = array->items ? vm_mem_realloc(p->heap, array->items, bytes, p->group)
                           : vm_mem_alloc_packed(p->heap, bytes, p->group);
    }
    if (!grown) {
      p->out_of_memory = 1;
      return 0;
    }
    array->items = (void**)grown;
    array->capacity = capacity;
  }
  array->items[array->count++] = item;
  return 1;
}

/* The largest row number a context may carry: one less than the largest 32-bit number, so
 * that the 1-based row the replay works with still fits. */
constexpr int64_t kLastRow = INT32_MAX - 1;

/* An integer (an optional "-" before its digits) that fits 32 bits: limits are inclusive. */
bool read_integer(GFHtmlContext* p, int64_t low, int64_t high, int64_t* out) {
  VmScanner* s = p->scanner;
  bool negative = vm_scan_accept_text(s, VM_TOK_PUNCT, u"-") == 1;
  WCHAR digits[24];
  int32_t length = 0;
  if (vm_scan_peek_text(s, digits, 24, &length) != VM_TOK_INT || length < 0) return false;
  int64_t value = 0;
  for (int32_t i = 0; i < length; i++) {
    value = value * 10 + (digits[i] - u'0');
    if (value > ((int64_t)1 << 33)) return false;   /* far out of range already */
  }
  if (negative) value = -value;
  if (value < low || value > high) return false;
  vm_scan_accept(s, VM_TOK_INT);
  *out = value;
  return true;
}

/* A quoted string's text in the parser's group; NULL when none follows. A short one is
 * copied into a packed block without a token being made; a long one keeps its token. */
WCHAR* read_string(GFHtmlContext* p) {
  WCHAR buffer[256];
  int32_t length = 0;
  if (vm_scan_peek_text(p->scanner, buffer, 256, &length) != VM_TOK_STRING) return nullptr;
  if (length < 0) {
    VmToken* token = vm_scan_take(p->scanner, VM_TOK_STRING);   /* a string is there: NULL is no memory */
    if (!token) p->out_of_memory = 1;
    return token ? token->text : nullptr;
  }
  size_t bytes = ((size_t)length + 1) * sizeof(WCHAR);
  auto* text = (WCHAR*)vm_mem_alloc_packed(p->heap, bytes, p->group);
  if (!text) {
    p->out_of_memory = 1;
    return nullptr;
  }
  std::memcpy(text, buffer, bytes);
  vm_scan_accept(p->scanner, VM_TOK_STRING);
  return text;
}

/* "(" { "(" column flag [ 'text' ] ")" } ")" into list: false when it does not read. */
bool read_values(GFHtmlContext* p, GFHtmlGrowArray* list) {
  VmScanner* s = p->scanner;
  if (!vm_scan_accept(s, VM_TOK_LPAREN)) return false;
  while (vm_scan_peek(s) == VM_TOK_LPAREN) {
    vm_scan_accept(s, VM_TOK_LPAREN);
    int64_t column = 0, null_flag = 0;
    if (!read_integer(p, INT16_MIN, INT16_MAX, &column) || !read_integer(p, 0, 1, &null_flag)) return false;
    WCHAR* text = nullptr;
    if (null_flag == 0 && !(text = read_string(p))) return false;
    if (!vm_scan_accept(s, VM_TOK_RPAREN)) return false;
    auto* value = (GFHtmlContextValue*)vm_mem_alloc_packed(p->heap, sizeof(GFHtmlContextValue), p->group);
    if (!value) {
      p->out_of_memory = 1;
      return false;
    }
    value->column = (int16_t)column;
    value->text = text;
    if (!grow_push(p, list, value)) return false;
  }
  return vm_scan_accept(s, VM_TOK_RPAREN) == 1;
}

GFHtmlContextAction* new_record(GFHtmlContext* p, int kind) {
  auto* record = (GFHtmlContextAction*)vm_mem_alloc_packed(p->heap, sizeof(GFHtmlContextAction), p->group);
  if (record) {
    std::memset(record, 0, sizeof *record);
    record->kind = kind;
    record->row = -1;
  } else {
    p->out_of_memory = 1;
  }
  return record;
}

/* One action: "(" keyword arguments ")". False only when its closing ")" is missing (the
 * whole text then does not read); a record whose parts do not read is dropped. */
bool read_action(GFHtmlContext* p, GFHtmlGrowArray* list) {
  VmScanner* s = p->scanner;
  if (!vm_scan_accept(s, VM_TOK_LPAREN)) return false;
  int id = -1;
  WCHAR keyword[32];                      /* longer than any action's name */
  int32_t length = 0;
  if (vm_scan_peek_text(s, keyword, 32, &length) == VM_TOK_IDENT) {
    id = length >= 0 ? gfHtmlActionLookup(keyword) : -1;
    vm_scan_accept(s, VM_TOK_IDENT);
  }
  GFHtmlContextAction* record = nullptr;
  bool read = false;
  int64_t number = 0;
  switch (id) {
    case GF_HTML_DELETEROW:
      record = new_record(p, GF_HTML_RECORD_DELETE);
      read = record && read_values(p, &record->keys);
      break;
    case GF_HTML_INSERTROW:
      record = new_record(p, GF_HTML_RECORD_INSERT);
      read = record && read_integer(p, -1, kLastRow, &number) && read_values(p, &record->values);
      if (record) record->row = (int32_t)number;
      break;
    case GF_HTML_MODIFYROW:
      record = new_record(p, GF_HTML_RECORD_MODIFY);
      read = record && read_integer(p, -1, kLastRow, &number) && read_values(p, &record->keys) &&
             read_values(p, &record->values);
      if (record) record->row = (int32_t)number;
      break;
    case GF_HTML_ROW:
      if (read_integer(p, -1, kLastRow, &number)) p->current_row = (int32_t)number;
      break;
    case GF_HTML_SORTSTRING:
      if (WCHAR* text = read_string(p)) {
        size_t bytes = (std::char_traits<char16_t>::length(text) + 1) * sizeof(WCHAR);
        if (auto* copy = (WCHAR*)std::malloc(bytes)) {
          std::memcpy(copy, text, bytes);
          std::free(p->sort_string);
          p->sort_string = copy;
        } else {
          p->out_of_memory = 1;
        }
      }
      break;
    default: break;                       /* no arguments, nothing kept */
  }
  if (record && read && !grow_push(p, list, record)) read = false;
  return vm_scan_accept(s, VM_TOK_RPAREN) == 1;
}

/* "(" [stamp] { action } ")": the group's actions into list. */
bool read_group(GFHtmlContext* p, GFHtmlGrowArray* list, bool stamped) {
  VmScanner* s = p->scanner;
  if (!vm_scan_accept(s, VM_TOK_LPAREN)) return false;
  if (stamped) {
    int64_t stamp = 0;
    if (!read_integer(p, 0, UINT32_MAX, &stamp)) return false;
    p->stamp = (uint32_t)stamp;
    p->has_stamp = 1;
  }
  while (vm_scan_peek(s) == VM_TOK_LPAREN)
    if (!read_action(p, list)) return false;
  return vm_scan_accept(s, VM_TOK_RPAREN) == 1;
}

bool read_context(GFHtmlContext* p) {
  VmScanner* s = p->scanner;
  int64_t first = 0;
  if (!vm_scan_accept(s, VM_TOK_LPAREN)) return false;
  VmToken* name = vm_scan_take(s, VM_TOK_IDENT);
  if (!name) return false;
  vm_token_release(p->heap, name);
  if (!read_integer(p, -1, kLastRow, &first) || !vm_scan_accept(s, VM_TOK_RPAREN)) return false;
  p->first_row = (int32_t)first;
  if (vm_scan_peek(s) == VM_TOK_LPAREN) {
    if (!read_group(p, &p->stamped, true)) return false;
    if (vm_scan_peek(s) == VM_TOK_LPAREN && !read_group(p, &p->client, false)) return false;
  }
  return vm_scan_accept(s, VM_TOK_END) == 1;
}

}  // namespace

int gfHtmlContextInit(GFHtmlContext* parser, GFControl* control) {
  std::memset(parser, 0, sizeof *parser);
  parser->heap = control->heap;
  parser->first_row = -1;
  parser->current_row = -1;
  parser->group = vm_memgroup_new(control->heap);
  if (!parser->group) return 0;
  vm_memgroup_set_name(control->heap, parser->group, u"CgfHTMLGFContext");
  return 1;
}

int gfHtmlContextParse(GFHtmlContext* parser, const WCHAR* text) {
  if (!parser->group) return 0;
  parser->text = text;
  parser->scanner = vm_scan_open(parser->heap, parser->group, text);
  if (!parser->scanner) return 0;
  bool read = read_context(parser);
  vm_scan_close(parser->scanner);
  parser->scanner = nullptr;
  return read && !parser->out_of_memory ? 1 : 0;
}

void gfHtmlContextFree(GFHtmlContext* parser) {
  std::free(parser->sort_string);
  parser->sort_string = nullptr;
  if (parser->group) vm_memgroup_free(parser->heap, parser->group);
  parser->group = 0;
  parser->stamped = GFHtmlGrowArray{};
  parser->client = GFHtmlGrowArray{};
}
