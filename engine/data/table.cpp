/* model.cpp - the data model records: the item type table, making and freeing the table
 * record, rows and row buffers, the row status transitions and the row-id lookups. The
 * operations on rows (store, insert, move, fetch) build on these. */
#include <stdint.h>
#include <string.h>

#include <array>
#include <iterator>
#include <utility>
#include <vector>

#include "data/data.h"
#include "data/query.h"
#include "data/diskstore.h"
#include "data/reports.h"
#include "expr/expr.h"
#include "model/events.h"

/* ---- Item types -------------------------------------------------------------------------- */

/* ORDER: by type code. The value size is what a copy by type moves: -1 for texts, which are
 * copied up to their zero, 0 for blobs, which are never copied here. */
static constexpr GFItemTypeInfo item_types[] = {
    {GFKW_TYPE_CHAR, GF_TYPE_CHAR, 1, 0, -1},                  /* length n + 1 */
    {GFKW_TYPE_NUMBER, GF_TYPE_NUMBER, 0, 8, 8},
    {GFKW_TYPE_DATETIME, GF_TYPE_DATETIME, 0, 12, 12},
    {GFKW_TYPE_DATE, GF_TYPE_DATE, 0, 12, 12},
    {GFKW_TYPE_TIME, GF_TYPE_TIME, 0, 12, 12},
    {GFKW_TYPE_TIMESTAMP, GF_TYPE_TIMESTAMP, 0, 0, -1},        /* 64 bytes when fetched */
    {GFKW_TYPE_BLOB, GF_TYPE_BLOB, 0, 0, 0},
    {-1, GF_TYPE_BLOB_RUNTIME, 0, 0, 0},
    {GFKW_TYPE_DECIMAL, GF_TYPE_DECIMAL, 1, 16, 16},           /* decimals n, at most 18 */
    {GFKW_TYPE_REAL, GF_TYPE_REAL, 0, 4, 4},
    {GFKW_TYPE_LONG, GF_TYPE_LONG, 0, 4, 4},
    {GFKW_TYPE_ULONG, GF_TYPE_ULONG, 0, 4, 4},
    {-1, GF_TYPE_ROW_HEADER, 0, GF_ROW_HEADER_LENGTH, 0},
};

/* The entry of each type code, -1 for codes no column has: every item read asks. */
static constexpr auto type_entries = [] {
  std::array<int8_t, GF_TYPE_ROW_HEADER + 1> at{};
  for (int8_t& entry : at) entry = -1;
  for (size_t i = 0; i < std::size(item_types); i++) at[item_types[i].type] = (int8_t)i;
  return at;
}();

const GFItemTypeInfo* gfItemTypeInfo(int type) {
  if (type < 0 || type >= (int)type_entries.size() || type_entries[(size_t)type] < 0)
    return nullptr;
  return &item_types[type_entries[(size_t)type]];
}

const GFItemTypeInfo* gfItemTypeByKeyword(int keyword) {
  if (keyword < 0) return nullptr;
  for (const GFItemTypeInfo& info : item_types)
    if (info.keyword == keyword) return &info;
  return nullptr;
}

int32_t gfItemValueSize(int type, int32_t length, const void* value) {
  const GFItemTypeInfo* info = gfItemTypeInfo(type);
  if (!info) return 0;
  if (info->value_size >= 0) return info->value_size;
  if (value) return (lstrlenW((const WCHAR*)value) + 1) * (int32_t)sizeof(WCHAR);
  if (type == GF_TYPE_TIMESTAMP) return GF_TIMESTAMP_FETCH_SIZE;
  return length * (int32_t)sizeof(WCHAR);
}

/* ---- Table record ------------------------------------------------------------------------- */

GFTable* gfNewTable(VM_HEAP heap, int32_t entries) {
  if (entries < 1 || entries > GF_MAX_COLUMNS + 1) return nullptr;
  size_t bytes = offsetof(GFTable, columns) + sizeof(GFColumn) * (size_t)entries;
  GFTable* table = (GFTable*)vm_mem_alloc(heap, bytes, 0);
  if (!table) return nullptr;
  memset(table, 0, bytes);
  table->current_row = -1;
  table->first_row_on_display = -1;
  table->last_row_on_display = -1;
  table->current_column = -1;
  table->next_sharer_index = 1;
  table->column_count = (int16_t)entries;
  table->data_source = GF_SOURCE_NONE;
  table->columns[0].type = GF_TYPE_ROW_HEADER;
  table->columns[0].length = GF_ROW_HEADER_LENGTH;
  return table;
}

void gfFreeColumnTexts(VM_HEAP heap, GFColumn* column) {
  WCHAR* texts[] = {column->name, column->dbname, column->compute, column->initial,
                    column->values, column->validation_text, column->validation_msg_text};
  for (WCHAR* text : texts) vm_mem_free(heap, text);
  gfCodeTableFree(heap, column->code_table);
  column->code_table = nullptr;
}

static void free_arg_lists(VM_HEAP heap, GFTable* table) {
  if (GFArgDeclList* decls = table->arg_decls) {
    for (int i = 0; i < decls->count; i++) vm_mem_free(heap, decls->items[i].name);
    vm_mem_free(heap, decls);
  }
  if (GFArgRefList* refs = table->arg_refs) {
    for (int i = 0; i < refs->count; i++) vm_mem_free(heap, refs->items[i].name);
    vm_mem_free(heap, refs);
  }
}

/* Frees the argument copy of a retrieve: each value, each list element and the lists. */
static void free_arg_values(VM_HEAP heap, GFArgValueList* values) {
  if (!values) return;
  for (int i = 0; i < values->count; i++) {
    GFArgValue* v = &values->items[i];
    if (v->elements < 0) {
      vm_mem_free(heap, v->single);
      continue;
    }
    for (int16_t k = 0; v->list && k < v->elements; k++) vm_mem_free(heap, v->list[k]);
    vm_mem_free(heap, v->list);
  }
  vm_mem_free(heap, values);
}

static void free_update_methods(VM_HEAP heap, GFUpdateMethods* methods) {
  if (!methods) return;
  for (GFUpdateMethod& method : methods->methods) {
    vm_mem_free(heap, method.name);
    if (GFUpdateArgList* args = method.arguments) {
      for (int32_t i = 0; i < args->count; i++) {
        vm_mem_free(heap, args->items[i].column_name);
        vm_mem_free(heap, args->items[i].name);
        vm_mem_free(heap, args->items[i].expression_text);
      }
      vm_mem_free(heap, args);
    }
  }
  vm_mem_free(heap, methods);
}

static void free_tab_items(VM_HEAP heap, GFTable* table) {
  vm_mem_free(heap, table->items);
  table->items = nullptr;
  table->item_count = 0;
  table->tab_count = 0;
}

void gfTabOrderChanged(GFControl* control) {
  if (control && control->table) free_tab_items(control->heap, control->table);
}

void gfFreeTable(VM_HEAP heap, GFTable* table) {
  if (!table) return;
  free_tab_items(heap, table);
  gfQueryStateRelease(heap, table);
  gfTableFreeRows(heap, table);
  gfDiskStoreClose(heap, table);
  for (int i = 0; i < table->column_count; i++) gfFreeColumnTexts(heap, &table->columns[i]);
  free_arg_lists(heap, table);
  free_arg_values(heap, table->arg_values);
  gfFindCacheClear(heap, table);
  free_update_methods(heap, table->update_methods);
  if (GFTextList* list = table->crosstab_data) {
    for (int i = 0; i < list->count; i++) vm_mem_free(heap, list->items[i]);
    vm_mem_free(heap, list);
  }
  GFTransInfo* c = &table->connection;
  gfWipeConnectionSecrets(table);
  WCHAR* texts[] = {c->error_text, c->dbms, c->log_id, c->log_pass, c->server_name,
                    c->database, c->user_id, c->db_pass, c->db_parm, table->sort_text,
                    table->update_table, table->filter_text, table->retrieve, table->language,
                    table->sort_sequence, table->ole_client_class, table->ole_client_name};
  for (WCHAR* text : texts) vm_mem_free(heap, text);
  vm_mem_free(heap, table->key_columns);
  vm_mem_free(heap, table);
}

void gfFindCacheClear(VM_HEAP heap, GFTable* table) {
  gfExprFreeIn(heap, table->find_expression);
  vm_mem_free(heap, table->find_text);
  table->find_expression = nullptr;
  table->find_text = nullptr;
}

void gfWipeConnectionSecrets(GFTable* table) {
  if (!table) return;
  gfWipeText(table->connection.log_pass);
  gfWipeText(table->connection.db_pass);
}

int gfTableSetKeyColumns(VM_HEAP heap, GFTable* table, const int16_t* columns, int32_t count) {
  int32_t n = table->column_count - 1;
  if (count < 0 || count > n) return 1;
  for (int32_t i = 0; i < count; i++)
    if (columns[i] < 1 || columns[i] > n) return 1;
  int16_t* keys = nullptr;
  if (count > 0) {
    keys = (int16_t*)vm_mem_alloc(heap, sizeof(int16_t) * (size_t)count, 0);
    if (!keys) return 1;
    memcpy(keys, columns, sizeof(int16_t) * (size_t)count);
  }
  vm_mem_free(heap, table->key_columns);
  table->key_columns = keys;
  table->key_count = (int16_t)count;
  return 0;
}

/* ---- Rows ------------------------------------------------------------------------------------ */

GFRow* gfNewRow(VM_HEAP heap, GFTable* table) { return gfNewRowWithTail(heap, table, 0, nullptr); }

GFRow* gfNewRowWithTail(VM_HEAP heap, GFTable* table, size_t tail_bytes, void** tail,
                        bool extensions) {
  /* one block: header, slots, the extension pointers, then the tail (all keep 8-byte
     alignment: every part is made of 8-byte words) */
  if (table->last_row_id >= INT32_MAX) return nullptr;   /* no id is left to tell a new row by */
  size_t slot_bytes = offsetof(GFRow, slots) + sizeof(GFItemSlot) * (size_t)table->column_count;
  int16_t sharers = !extensions ? 0 : table->next_sharer_index > 0 ? table->next_sharer_index : 1;
  size_t head_bytes = slot_bytes + sizeof(GFRowExt*) * (size_t)sharers;
  size_t bytes = head_bytes + tail_bytes;
  /* the rows of a fetch take packed blocks: made together, they go together */
  GFRow* row = (GFRow*)(table->flags & GF_TF_FETCHING ? vm_mem_alloc_packed(heap, bytes, 0)
                                                      : vm_mem_alloc(heap, bytes, 0));
  if (!row) return nullptr;
  row->header = GFRowHeader{};
  row->slots[0].set_header(&row->header);
  for (int j = 1; j < table->column_count; j++) row->slots[j].set_null();
  if (sharers > 0) {
    row->header.extensions = (GFRowExt**)((char*)row + slot_bytes);
    memset(row->header.extensions, 0, sizeof(GFRowExt*) * (size_t)sharers);
  }
  if (tail) *tail = (char*)row + head_bytes;
  row->header.row_id = (uint32_t)++table->last_row_id;
  row->header.origin_row_id = row->header.row_id;
  return row;
}

GFRowExt* gfNewRowExt(VM_HEAP heap, const GFTable* table, int32_t groups, int32_t height) {
  size_t bytes = gfRowExtBytes(groups);
  void* block = table->flags & GF_TF_FETCHING ? vm_mem_alloc_packed(heap, bytes, 0)
                                              : vm_mem_alloc(heap, bytes, 0);
  return block ? gfPlaceRowExt(block, groups, height) : nullptr;
}

GFRowExt* gfPlaceRowExt(void* at, int32_t groups, int32_t height) {
  memset(at, 0, gfRowExtBytes(groups));
  GFRowExt* ext = (GFRowExt*)at;
  ext->group_levels = (int16_t)(groups > 0 ? groups : 0);
  ext->height = height;
  return ext;
}

/* The heap of an extension's group breaks and results: they are made by the member the
 * extension belongs to, in its own heap, which for a sharer is not the heap of the rows.
 * NULL when that member is gone: its heap went with it, and its blocks with the heap. */
static VM_HEAP group_heap(VM_HEAP rows_heap, const GFRowExt* ext) {
  if (!ext->window) return rows_heap;
  GFControl* member = gfControlFromWindow(ext->window);
  return member ? member->heap : nullptr;
}

void gfFreeRowExt(VM_HEAP heap, GFRowExt* ext) {
  if (!ext) return;
  gfNestedFreeRowSlots(heap, ext);        /* nested report instances go with the row */
  bool grouped = ext->group_break != nullptr;
  for (int level = 0; level < ext->group_levels && !grouped; level++)
    grouped = ext->group_results[level] != nullptr;
  if (VM_HEAP own = grouped ? group_heap(heap, ext) : nullptr) {
    vm_mem_free(own, ext->group_break);   /* group breaks and results go with the row */
    for (int level = 0; level < ext->group_levels; level++)
      gfAggregateResultsFree(own, ext->group_results[level]);
  }
  if (!(ext->flags & GF_ROWEXT_IN_ROW)) vm_mem_free(heap, ext);
}

void gfFreeRowExtensions(VM_HEAP heap, const GFTable* table, GFRowHeader* header) {
  if (!header->extensions) return;
  for (int i = 0; i < table->next_sharer_index; i++) gfFreeRowExt(heap, header->extensions[i]);
  if (header->own_extensions) vm_mem_free(heap, header->extensions);
  header->extensions = nullptr;
  header->own_extensions = 0;
}

/* Values, blobs included, go back through the item store, which knows their backend. */
void gfFreeRow(VM_HEAP heap, GFTable* table, GFRow* row) {
  if (!row) return;
  for (int j = 1; j < table->column_count; j++) {
    gfItemFree(heap, table, j, &row->slots[j]);
    if (row->header.old_values) gfItemFree(heap, table, j, &row->header.old_values[j]);
  }
  vm_mem_free(heap, row->header.old_values);
  gfFreeRowExtensions(heap, table, &row->header);
  vm_mem_free(heap, row);
}

/* ---- Widening rows ------------------------------------------------------------------------- */

/* One row being widened: the new block and the blocks made for it, so that a failure
 * anywhere gives them all back before any row changed. */
struct WidenedRow {
  explicit WidenedRow(GFRow* old) : old_row(old) {}
  GFRow* old_row;
  GFRow* row = nullptr;
  GFItemSlot* old_values = nullptr;       /* the new old-values array, or NULL */
  std::vector<void*> copies;              /* values that were embedded in the old block */
  std::vector<std::pair<int, GFRowExt*>> moved;   /* extensions that lay there, by index */
};

/* Copies slot into to: a value embedded in the old block gets a block of its own. False
 * out of memory. */
static bool carry_slot(VM_HEAP heap, const GFTable* table, int column, const GFItemSlot& slot,
                       GFItemSlot* to, WidenedRow* w) {
  *to = slot;
  if (slot.kind() != GF_SLOT_EMBEDDED) return true;
  void* copy = gfItemCopyValue(heap, table->columns[column].type, slot.value());
  if (!copy) return false;
  w->copies.push_back(copy);
  to->set_value(copy);
  return true;
}

static void give_back(VM_HEAP heap, WidenedRow* w) {
  for (void* block : w->copies) vm_mem_free(heap, block);
  for (auto& [index, ext] : w->moved) vm_mem_free(heap, ext);
  vm_mem_free(heap, w->old_values);
  vm_mem_free(heap, w->row);
}

/* Builds the wider copy of w->old_row without touching the old row. False out of memory
 * (what was made stays in w for give_back). */
static bool widen_row(VM_HEAP heap, const GFTable* table, int16_t columns, WidenedRow* w) {
  const GFRow* old = w->old_row;
  int16_t sharers = table->next_sharer_index > 0 ? table->next_sharer_index : 1;
  size_t slot_bytes = offsetof(GFRow, slots) + sizeof(GFItemSlot) * (size_t)columns;
  bool in_block = old->header.extensions && !old->header.own_extensions;
  size_t bytes = slot_bytes + (in_block ? sizeof(GFRowExt*) * (size_t)sharers : 0);
  GFRow* row = (GFRow*)vm_mem_alloc(heap, bytes, 0);
  if (!row) return false;
  w->row = row;
  row->header = old->header;
  row->slots[0].set_header(&row->header);
  for (int j = 1; j < columns; j++) {
    if (j >= table->column_count) row->slots[j].set_null();
    else if (!carry_slot(heap, table, j, old->slots[j], &row->slots[j], w)) return false;
  }
  if (old->header.old_values) {
    w->old_values = (GFItemSlot*)vm_mem_alloc(heap, sizeof(GFItemSlot) * (size_t)columns, 0);
    if (!w->old_values) return false;
    w->old_values[0] = old->header.old_values[0];
    for (int j = 1; j < columns; j++) {
      if (j >= table->column_count) w->old_values[j].set_unchanged();
      else if (!carry_slot(heap, table, j, old->header.old_values[j], &w->old_values[j], w)) return false;
    }
    row->header.old_values = w->old_values;
  }
  if (!old->header.extensions) return true;
  if (in_block) {
    row->header.extensions = (GFRowExt**)((char*)row + slot_bytes);
    memcpy(row->header.extensions, old->header.extensions, sizeof(GFRowExt*) * (size_t)sharers);
  }
  for (int i = 0; i < sharers; i++) {
    GFRowExt* ext = old->header.extensions[i];
    if (!ext || !(ext->flags & GF_ROWEXT_IN_ROW)) continue;
    size_t ext_bytes = gfRowExtBytes(ext->group_levels);
    auto* moved = (GFRowExt*)vm_mem_alloc(heap, ext_bytes, 0);
    if (!moved) return false;
    memcpy(moved, ext, ext_bytes);
    moved->flags &= (uint16_t)~GF_ROWEXT_IN_ROW;
    w->moved.emplace_back(i, moved);
  }
  return true;
}

/* Puts the wider row in place of the old one: the extension array (the new block's, or the
 * row's own array, which both share) takes the moved extensions, and the old block goes
 * with what lay in it. */
static GFRow* commit_row(VM_HEAP heap, WidenedRow* w) {
  GFRow* row = w->row;
  for (auto& [index, ext] : w->moved) row->header.extensions[index] = ext;
  if (w->old_values) vm_mem_free(heap, w->old_row->header.old_values);
  vm_mem_free(heap, w->old_row);
  return row;
}

int gfTableWidenRows(VM_HEAP heap, GFTable* table, int16_t columns) {
  if (columns <= table->column_count) return 0;
  std::vector<GFRow**> places;            /* every array slot that holds a row */
  for (GFRowBuffer& b : table->buffers)
    for (int32_t i = 0; i < b.count; i++) places.push_back(&b.rows[i]);
  for (int32_t i = 0; i < table->syntax_row_count; i++) places.push_back(&table->syntax_rows[i]);
  if (GFQueryState* q = table->query_state)
    for (int32_t i = 0; i < q->count; i++)
      if (q->rows[i]) places.push_back(&q->rows[i]);
  /* the query state keeps a cell list per column entry: it grows with them */
  GFQueryState* state = table->query_state;
  GFQueryState* wider = nullptr;
  if (state && state->columns < columns) {
    size_t old_bytes = sizeof(GFQueryState) + sizeof(GFCriteriaCell**) * (size_t)state->columns;
    size_t bytes = sizeof(GFQueryState) + sizeof(GFCriteriaCell**) * (size_t)columns;
    wider = (GFQueryState*)vm_mem_alloc(heap, bytes, 0);
    if (!wider) return 1;
    memset(wider, 0, bytes);
    memcpy(wider, state, old_bytes);
    wider->columns = columns;
  }
  std::vector<WidenedRow> rows;
  rows.reserve(places.size());
  for (GFRow** place : places) {
    rows.emplace_back(*place);
    if (!widen_row(heap, table, columns, &rows.back())) {
      for (WidenedRow& w : rows) give_back(heap, &w);
      vm_mem_free(heap, wider);
      return 1;
    }
  }
  for (size_t i = 0; i < places.size(); i++) *places[i] = commit_row(heap, &rows[i]);
  if (wider) {
    vm_mem_free(heap, state);
    table->query_state = wider;
  }
  gfShareSync(table);
  return 0;
}

/* ---- Row buffers ----------------------------------------------------------------------------- */

/* The number of slots a buffer grows by to take extra more rows. */
static int32_t growth(const GFRowBuffer* b, int buffer, int32_t extra) {
  if (extra > 1) return (extra > GF_BUFFER_GROW_MIN ? extra : GF_BUFFER_GROW_MIN) + 1;
  if (buffer == GF_DELETE) return GF_DELETE_BUFFER_GROW;
  int32_t step = b->capacity / 10;
  return step > GF_BUFFER_GROW_MIN ? step : GF_BUFFER_GROW_MIN;
}

int gfBufferReserve(VM_HEAP heap, GFTable* table, int buffer, int32_t extra) {
  if (buffer < 0 || buffer >= GF_BUFFER_COUNT || extra < 0) return 1;
  GFRowBuffer* b = &table->buffers[buffer];
  if (b->capacity - b->count >= extra) return 0;
  int64_t capacity = (int64_t)b->capacity + growth(b, buffer, extra);
  while (capacity - b->count < extra) capacity += growth(b, buffer, 1);
  if (capacity > INT32_MAX / (int64_t)sizeof(GFRow*)) return 1;
  GFRow** rows =
      (GFRow**)vm_mem_realloc(heap, b->rows, sizeof(GFRow*) * (size_t)capacity, 0);
  if (!rows) return 1;
  memset(rows + b->capacity, 0, sizeof(GFRow*) * (size_t)(capacity - b->capacity));
  b->rows = rows;
  b->capacity = (int32_t)capacity;
  gfShareSync(table);                     /* sharers never keep the old array */
  return 0;
}

int gfBufferAppend(VM_HEAP heap, GFTable* table, int buffer, GFRow* row) {
  if (gfBufferReserve(heap, table, buffer, 1)) return 1;
  GFRowBuffer* b = &table->buffers[buffer];
  b->rows[b->count++] = row;
  gfShareSync(table);
  return 0;
}

void gfTableFreeRows(VM_HEAP heap, GFTable* table) {
  for (GFRowBuffer& b : table->buffers) {
    for (int32_t i = 0; i < b.count; i++) gfFreeRow(heap, table, b.rows[i]);
    vm_mem_free(heap, b.rows);
    b = GFRowBuffer{};
  }
  vm_mem_free(heap, table->filter_spare.rows);
  table->filter_spare = GFRowBuffer{};
  for (int32_t i = 0; i < table->syntax_row_count; i++)
    gfFreeRow(heap, table, table->syntax_rows[i]);
  vm_mem_free(heap, table->syntax_rows);
  table->syntax_rows = nullptr;
  table->syntax_row_count = 0;
  table->last_row_id = 0;
  table->nested_row_count = 0;
  gfShareSync(table);
  gfDiskStoreTruncate(table);             /* no value is left in the file */
}

/* ---- Row status ------------------------------------------------------------------------------ */

/* How each event changes the status: keep the bits of keep, then add set. ORDER: GFRowEvent. */
static const struct {
  uint16_t keep;
  uint16_t set;
} status_rules[] = {
    {0, GF_ROW_NEW},                                               /* inserted */
    {0, 0},                                                        /* retrieved */
    {0xFFFF, GF_ROW_MODIFIED},                                     /* changed (key: below) */
    {0xFFFF, GF_ROW_DELETED},                                      /* deleted */
    {0xFFFF, GF_ROW_DELETED},                                      /* moved to delete */
    {(uint16_t)~GF_ROW_DELETED, 0},                                /* moved from delete */
    {0, GF_ROW_NEW | GF_ROW_MODIFIED},                             /* copied */
    {0, GF_ROW_NEW | GF_ROW_MODIFIED | GF_ROW_DELETED},            /* copied to delete */
    {(uint16_t)~(GF_ROW_MODIFIED | GF_ROW_KEY_CHANGED), 0},        /* reselected */
    {0xFFFF, GF_ROW_DONE},                                         /* written */
    {0, 0},                                                        /* updated */
};

uint16_t gfRowStatusAfter(uint16_t status, int event, int key_column) {
  if (event < 0 || event >= (int)(sizeof status_rules / sizeof status_rules[0])) return status;
  uint16_t after = (uint16_t)((status & status_rules[event].keep) | status_rules[event].set);
  if (event == GF_EV_CHANGED && key_column && !(status & GF_ROW_NEW))
    after |= GF_ROW_KEY_CHANGED;
  return after;
}

/* ---- Row ids --------------------------------------------------------------------------------- */

int32_t gfTableRowIdFromRow(GFTable* table, int32_t row, int buffer) {
  if (!table || buffer < 0 || buffer >= GF_BUFFER_COUNT) return GF_BAD_ARGUMENT;
  const GFRowBuffer* b = &table->buffers[buffer];
  if (row < 1 || row > b->count) return GF_BAD_ROW;
  return (int32_t)b->rows[row - 1]->header.row_id;
}

int32_t gfTableRowFromRowId(GFTable* table, int32_t row_id, int buffer) {
  if (!table || buffer < 0 || buffer >= GF_BUFFER_COUNT) return GF_BAD_ARGUMENT;
  if (row_id <= 0 || row_id > table->last_row_id) return GF_BAD_ROW;
  const GFRowBuffer* b = &table->buffers[buffer];
  if (row_id > table->last_row_id / 2) {
    for (int32_t i = b->count - 1; i >= 0; i--)
      if (b->rows[i]->header.row_id == (uint32_t)row_id) return i + 1;
  } else {
    for (int32_t i = 0; i < b->count; i++)
      if (b->rows[i]->header.row_id == (uint32_t)row_id) return i + 1;
  }
  return 0;
}

/* A sharer's table copies the primary's buffer descriptors but not its id counter, so the
 * window-level lookups go to the primary's table. */
static GFTable* row_id_table(HWND window) {
  GFControl* primary = gfSharePrimary(gfControlFromWindow(window));
  return primary ? primary->table : nullptr;
}

int32_t gfRowIdFromRow(HWND window, int32_t row, int buffer) {
  return gfTableRowIdFromRow(row_id_table(window), row, buffer);
}

int32_t gfRowFromRowId(HWND window, int32_t row_id, int buffer) {
  return gfTableRowFromRowId(row_id_table(window), row_id, buffer);
}
