/* codetable.cpp - the code table of a column: its entries (display text, data text) read
 * from the column's values text, the two indexes over them, growing a table entry by
 * entry, and the translation of a picked display text into the data text that is stored. */
#include <string.h>

#include <string>

#include "data/data.h"
#include "expr/expr.h"
#include "model/objects.h"

#define CODE_TABLE_GROWTH 51              /* entry slots added beyond the index that needs one */
#define CODE_TABLE_MAX 0xFFFF             /* count and capacity are 16-bit */
#define DATE_TEXT_MAX 64                  /* a date formatted for a further entry */

const WCHAR* gfCodeTableDataKey(const void* entry) { return ((const GFCodeEntry*)entry)->data; }
const WCHAR* gfCodeTableDisplayKey(const void* entry) { return ((const GFCodeEntry*)entry)->display; }

void gfCodeTableFree(VM_HEAP heap, GFCodeTable* table) {
  if (!table) return;
  if (table->display_index) vm_hash_destroy(table->display_index);
  if (table->data_index) vm_hash_destroy(table->data_index);
  for (uint16_t i = 0; i < table->count; i++) {
    vm_mem_free(heap, table->entries[i].display);
    vm_mem_free(heap, table->entries[i].data);
  }
  vm_mem_free(heap, table->entries);
  vm_mem_free(heap, table);
}

/* A new empty table (no entries, no indexes); NULL when out of memory. */
static GFCodeTable* new_table(VM_HEAP heap) {
  GFCodeTable* table = (GFCodeTable*)vm_mem_alloc(heap, sizeof(GFCodeTable), 0);
  if (table) memset(table, 0, sizeof *table);
  return table;
}

/*
** Makes sure entry index exists (the slots grow to index + 51 or twice their number, new
** slots cleared) and stores a copy of text (NULL: none) as its display text (data 0) or
** data text (data 1), replacing what was there. Answers the table (made when table is NULL); NULL when out of
** memory or the index lies beyond what 16 bits count, the table given staying as it was.
** The indexes are not touched: gfCodeTableIndex rebuilds them.
*/
GFCodeTable* gfCodeTableGrow(GFControl* control, GFCodeTable* table, int32_t index,
                             const WCHAR* text, int data) {
  VM_HEAP heap = control->heap;
  if (index < 0 || index >= CODE_TABLE_MAX) return nullptr;
  GFCodeTable* made = table ? nullptr : new_table(heap);
  if (!table && !(table = made)) return nullptr;
  if (index >= table->capacity) {
    /* At least doubled, so that a table filled one entry at a time moves (and has its
     * indexes rebuilt) only a few times. */
    int32_t capacity = index + CODE_TABLE_GROWTH;
    if (capacity < 2 * (int32_t)table->capacity) capacity = 2 * (int32_t)table->capacity;
    if (capacity > CODE_TABLE_MAX) capacity = CODE_TABLE_MAX;
    GFCodeEntry* entries = (GFCodeEntry*)vm_mem_alloc(heap, sizeof(GFCodeEntry) * (size_t)capacity, 0);
    if (!entries) {
      vm_mem_free(heap, made);
      return nullptr;
    }
    memset(entries, 0, sizeof(GFCodeEntry) * (size_t)capacity);
    if (table->count) memcpy(entries, table->entries, sizeof(GFCodeEntry) * table->count);
    vm_mem_free(heap, table->entries);
    table->entries = entries;
    table->capacity = (uint16_t)capacity;
  }
  WCHAR* copy = nullptr;
  if (text && !(copy = vm_mem_strdup(heap, text, 0))) {
    gfCodeTableFree(heap, made);
    return nullptr;
  }
  WCHAR** slot = data ? &table->entries[index].data : &table->entries[index].display;
  vm_mem_free(heap, *slot);
  *slot = copy;
  if (index >= table->count) table->count = (uint16_t)(index + 1);
  return table;
}

/*
** Builds both indexes anew: an entry without a data text takes a copy of its display text
** (or ""), then one without a display text a copy of its data text (or ""); entries are
** inserted in order, so each index keeps the first entry of a key. 0, or 1 out of memory
** (the table then has no indexes).
*/
int gfCodeTableIndex(GFControl* control, GFCodeTable* table) {
  VM_HEAP heap = control->heap;
  if (table->display_index) vm_hash_destroy(table->display_index);
  if (table->data_index) vm_hash_destroy(table->data_index);
  uint32_t size = (uint32_t)gfHashSize(table->count + table->count / 4);
  table->data_index = vm_hash_create(size, gfCodeTableDataKey, 1, 0, heap, 0);
  table->display_index = vm_hash_create(size, gfCodeTableDisplayKey, 1, 0, heap, 0);
  bool ok = table->data_index && table->display_index;
  for (uint16_t i = 0; ok && i < table->count; i++) {
    GFCodeEntry* entry = &table->entries[i];
    if (!entry->data) ok = (entry->data = vm_mem_strdup(heap, entry->display ? entry->display : u"", 0));
    if (ok) ok = vm_hash_insert(table->data_index, entry) != 0;
    if (ok && !entry->display) ok = (entry->display = vm_mem_strdup(heap, entry->data, 0));
    if (ok) ok = vm_hash_insert(table->display_index, entry) != 0;
  }
  if (ok) return 0;
  if (table->display_index) vm_hash_destroy(table->display_index);
  if (table->data_index) vm_hash_destroy(table->data_index);
  table->display_index = table->data_index = nullptr;
  return 1;
}

/* A date-only datetime entry (hour, minute, second and microseconds 0) gets a further entry
 * with the same display text whose data text is the value as the default date format shows
 * it, or, when that is how it was written, as the default datetime format shows it; so an
 * item finds its display text in either form. NULL when out of memory. */
static GFCodeTable* add_date_forms(GFControl* control, GFCodeTable* table) {
  uint16_t written = table->count;
  for (uint16_t i = 0; i < written; i++) {
    const GFCodeEntry* entry = &table->entries[i];
    VmDateTime value;
    if (!entry->data || vm_datetime_parse(&value, entry->data, VM_DT_DATETIME) != 0) continue;
    if (value.hour || value.minute || value.second || value.microseconds) continue;
    WCHAR text[DATE_TEXT_MAX];
    text[0] = 0;
    vm_format_datetime(text, DATE_TEXT_MAX, gfDefaultDisplayFormat(GF_DEFAULT_DATE), &value, 0);
    if (lstrcmpW(text, entry->data) == 0)
      vm_format_datetime(text, DATE_TEXT_MAX, gfDefaultDisplayFormat(GF_DEFAULT_DATETIME), &value, 0);
    int32_t at = table->count;
    if (!gfCodeTableGrow(control, table, at, table->entries[i].display, 0) ||
        !gfCodeTableGrow(control, table, at, text, 1))
      return nullptr;
  }
  return table;
}

/* Whether the column's object edits through a plain edit or an edit mask. */
static bool edits_as_text(const GFColumn* column) {
  if (!column->object || column->object->type != GF_OBJ_COLUMN) return false;
  uint32_t style = gfEditCode(((const GFColumnObject*)column->object)->edit_style);
  return style == GF_EDIT_EDIT || style == GF_EDIT_MASK;
}

/* Stores the collected part as the entry's display or data text and empties it; on failure
 * frees the table and answers NULL. */
static GFCodeTable* store_part(GFControl* control, GFCodeTable* table, int32_t entry,
                               std::u16string& part, int data) {
  GFCodeTable* grown = gfCodeTableGrow(control, table, entry, part.c_str(), data);
  if (!grown) gfCodeTableFree(control->heap, table);
  part.clear();
  return grown;
}

/*
** Builds a new code table from the column's values text: entries apart by "/", each a
** display text, TAB and a data text, or a display text alone; "//" stands for "/" and one
** leading "/" is ignored. Without a values text, a column edited as plain text or through
** a mask gets none and any other an empty table. NULL also when out of memory.
*/
GFCodeTable* gfCodeTableParse(GFControl* control, GFColumn* column) {
  const WCHAR* p = column->values;
  if (!p) return edits_as_text(column) ? nullptr : new_table(control->heap);
  if (p[0] == u'/' && p[1] != u'/') p++;
  GFCodeTable* table = new_table(control->heap);
  std::u16string part;
  bool after_tab = false, any = false;
  int32_t entry = 0;
  for (; table; p++) {
    WCHAR c = *p;
    if (c == u'/' && p[1] == u'/') {
      part += u'/';
      p++;
      any = true;
    } else if (c == u'\t' && !after_tab) {
      table = store_part(control, table, entry, part, 0);
      after_tab = any = true;
    } else if (c == u'/' || c == 0) {
      if (any || c == u'/') {           /* the end of the text after a "/" ends no entry */
        table = store_part(control, table, entry, part, after_tab ? 1 : 0);
        entry++;
      }
      part.clear();
      after_tab = any = false;
      if (c == 0) break;
    } else {
      part += c;
      any = true;
    }
  }
  if (table && column->type == GF_TYPE_DATETIME && !add_date_forms(control, table)) {
    gfCodeTableFree(control->heap, table);
    table = nullptr;
  }
  if (table && gfCodeTableIndex(control, table)) {
    gfCodeTableFree(control->heap, table);
    table = nullptr;
  }
  return table;
}

int gfParseCodeTables(GFControl* control) {
  GFTable* table = control->table;
  if (!table) return 0;
  for (int16_t id = 1; id < table->column_count; id++) {
    GFColumn* column = &table->columns[id];
    gfCodeTableFree(control->heap, column->code_table);
    column->code_table = gfCodeTableParse(control, column);
    bool wanted = column->values || !edits_as_text(column);
    if (wanted && !column->code_table) return 1;
  }
  return 0;
}

const WCHAR* gfCodeTableNullDisplay(const GFCodeTable* table) {
  if (const GFCodeEntry* entry = gfCodeTableFindData(table, GF_NULL_KEYWORD)) return entry->display;
  for (uint16_t i = 0; table && i < table->count; i++)   /* "null!" is a keyword in any case */
    if (table->entries[i].data && lstrcmpiW(table->entries[i].data, GF_NULL_KEYWORD) == 0)
      return table->entries[i].display;
  return nullptr;
}

WCHAR* gfCodeTableDataValue(GFControl* control, WCHAR* text, const GFColumn* column) {
  const GFCodeEntry* entry = text ? gfCodeTableFindDisplay(column->code_table, text) : nullptr;
  if (!entry) return text;
  vm_mem_free(control->heap, text);
  if (!entry->data || lstrcmpiW(entry->data, GF_NULL_KEYWORD) == 0) return nullptr;
  WCHAR* copy = vm_mem_strdup(control->heap, entry->data, 0);
  if (!copy) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  return copy;
}
