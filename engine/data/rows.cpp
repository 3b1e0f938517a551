/* rows.cpp - making, filling, changing and freeing rows: stores without change tracking
 * (fetch, load, import), changes that keep each column's value from before its first
 * change, the columns' initial values, InsertRow and taking rows out of the primary buffer.
 * Every value goes in and out of a slot through the item store; the window side (layout,
 * repaint, events) is left to the callers. */
#include <float.h>
#include <math.h>
#include <string.h>
#include <sys/random.h>
#include <time.h>

#include <initializer_list>

#include "data/data.h"
#include "data/groups.h"
#include "data/query.h"
#include "data/reports.h"

/* ---- Row records ------------------------------------------------------------------------ */

/* The detail band's height in pixels: every new row is made this high. */
static int32_t detail_height(const GFControl* control) {
  return control->detail_band ? gfUnitsToPixelsY(control, gfTargetOf(control), control->detail_band->height) : 0;
}

/* A zeroed extension for one share-group member: one group-results word per group of the
 * control, the detail height and the given y. */
static GFRowExt* new_extension(const GFControl* control, int32_t y) {
  GFRowExt* ext = gfNewRowExt(control->heap, control->table, control->group_count,
                              detail_height(control));
  if (ext) ext->y = y;
  return ext;
}

GFRowExt* gfRowExtAt(const GFTable* table, GFRow* row, int index) {
  if (!row || index < 0 || index >= table->next_sharer_index) return nullptr;
  return row->header.extensions ? row->header.extensions[index] : nullptr;
}

void gfFreeRowRecord(GFControl* control, GFRow* row) {
  VM_HEAP heap = control->heap;
  GFTable* table = control->table;
  GFRowHeader* header = &row->header;
  gfFreeRowExtensions(heap, table, header);
  if (header->old_values) {
    for (int j = 1; j < table->column_count; j++)
      gfItemFree(heap, table, j, &header->old_values[j]);
    vm_mem_free(heap, header->old_values);
    header->old_values = nullptr;
  }
}

/* Frees a row completely: its values, what hangs from its header, the block. */
static void free_row(GFControl* control, GFRow* row) {
  if (!row) return;
  for (int j = 1; j < control->table->column_count; j++)
    gfItemFree(control->heap, control->table, j, &row->slots[j]);
  gfFreeRowRecord(control, row);
  vm_mem_free(control->heap, row);
}

void gfFreeRowRange(GFControl* control, GFRow** rows, int32_t first, int32_t last) {
  if (!rows || first < 0) return;
  for (int32_t i = first; i <= last; i++) {
    free_row(control, rows[i]);
    rows[i] = nullptr;
  }
}

GFRow* gfNewRowRecord(GFControl* control, GFRow** rows, int32_t index) {
  GFTable* table = control->table;
  GFRow* row = gfNewRow(control->heap, table);
  if (!row) return nullptr;
  /* one extension per member; a primary's sharers get theirs sized for their own groups */
  for (int i = 0; i < table->next_sharer_index; i++) {
    if (table->sharers && i != table->sharer_index) continue;
    row->header.extensions[i] = new_extension(control, 0);
    if (!row->header.extensions[i]) {
      free_row(control, row);
      return nullptr;
    }
  }
  if (table->sharers && gfShareFillExtensions(control, row)) {
    free_row(control, row);
    return nullptr;
  }
  rows[index] = row;
  return row;
}

/* The y of a new row at index of a buffer: below the row before it (a new detail line
 * every rows-per-detail rows), 0 for the first or after a row without an extension. */
static int32_t next_row_y(GFControl* control, const GFRowBuffer* buffer, int32_t index,
                          int32_t height) {
  if (index <= 0) return 0;
  GFTable* table = control->table;
  const GFRowExt* prev = gfRowExtAt(table, buffer->rows[index - 1], table->sharer_index);
  int32_t per_detail = control->rows_per_detail > 0 ? control->rows_per_detail : 1;
  int32_t y = prev ? prev->y : 0;
  if (index % per_detail == 0) y += height;
  return y;
}

/* Appends an empty row to the primary buffer: its extension at this control's index, in
 * the row's own block, carries the y below the previous row. value_bytes more bytes of the
 * block are for the row's values: *values_at gets their address (8-byte aligned). Unlaid,
 * the row gets no extensions (GFRow) and the table GF_TF_ROWS_UNLAID. The new row, or NULL
 * when out of memory (nothing changed). */
static GFRow* append_primary_row(GFControl* control, size_t value_bytes = 0,
                                 char** values_at = nullptr, bool unlaid = false) {
  GFTable* table = control->table;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  if (gfBufferReserve(control->heap, table, GF_PRIMARY, 1)) return nullptr;
  int32_t index = primary->count;
  int32_t height = unlaid ? 0 : detail_height(control);
  int32_t y = unlaid ? 0 : next_row_y(control, primary, index, height);
  size_t ext_bytes = unlaid ? 0 : gfRowExtBytes(control->group_count);
  void* tail;
  GFRow* row = gfNewRowWithTail(control->heap, table, ext_bytes + value_bytes, &tail, !unlaid);
  if (!row) return nullptr;
  if (values_at) *values_at = (char*)tail + ext_bytes;
  if (unlaid) {
    table->flags |= GF_TF_ROWS_UNLAID;
  } else {
    GFRowExt* ext = gfPlaceRowExt(tail, control->group_count, height);
    ext->flags |= GF_ROWEXT_IN_ROW;
    ext->y = y;
    int ext_index = table->sharer_index < table->next_sharer_index ? table->sharer_index : 0;
    row->header.extensions[ext_index] = ext;
    if (table->sharers && gfShareFillExtensions(control, row)) {
      free_row(control, row);
      return nullptr;
    }
  }
  primary->rows[index] = row;
  primary->count++;
  /* a data row of a nested child counts among the rows its top's instances were given */
  if ((control->flags_b & GF_FB_NESTED_CHILD) && control->nested && !(control->flags_a & GF_FA_QUERYMODE))
    if (GFControl* top = control->nested->top; top && top->table) top->table->nested_row_count++;
  gfShareSync(table);
  return row;
}

/* The extension array and this control's extension for a row that has none, y at y. */
static bool give_extensions(GFControl* control, GFRow* row, int32_t y, int32_t height) {
  GFTable* table = control->table;
  VM_HEAP heap = control->heap;
  int16_t sharers = table->next_sharer_index > 0 ? table->next_sharer_index : 1;
  size_t array_bytes = sizeof(GFRowExt*) * (size_t)sharers;
  auto** array = (GFRowExt**)vm_mem_alloc_packed(heap, array_bytes, 0);
  auto* ext = (GFRowExt*)vm_mem_alloc_packed(heap, gfRowExtBytes(control->group_count), 0);
  if (!array || !ext) {
    vm_mem_free(heap, array);
    vm_mem_free(heap, ext);
    return false;
  }
  memset(array, 0, array_bytes);
  gfPlaceRowExt(ext, control->group_count, height);
  ext->y = y;
  array[table->sharer_index < sharers ? table->sharer_index : 0] = ext;
  row->header.extensions = array;
  row->header.own_extensions = 1;
  return true;
}

int gfRowExtsMake(GFControl* control) {
  GFTable* table = control->table;
  if (!table || !(table->flags & GF_TF_ROWS_UNLAID)) return 0;
  if (table->share_link) {                /* the rows are the primary's, which made them */
    table->flags &= ~GF_TF_ROWS_UNLAID;
    return 0;
  }
  int32_t height = detail_height(control);
  auto give_all = [&](GFRowBuffer* buffer) {
    for (int32_t i = 0; i < buffer->count; i++) {
      GFRow* row = buffer->rows[i];
      if (!row || row->header.extensions) continue;
      if (!give_extensions(control, row, next_row_y(control, buffer, i, height), height)) return false;
    }
    return true;
  };
  for (GFRowBuffer& buffer : table->buffers)
    if (!give_all(&buffer)) return 1;
  if (GFQueryState* q = table->query_state) {   /* the data rows query mode keeps apart */
    GFRowBuffer kept{q->count, q->count, q->rows};
    if (!give_all(&kept)) return 1;
  }
  table->flags &= ~GF_TF_ROWS_UNLAID;
  return 0;
}

/* A sharer's row operations act on the rows of its primary: answers the primary, a value
 * (and an old value) made in the sharer's heap moved into the primary's. */
static GFControl* rows_owner(GFControl* control, int column, void** value, void** old_value) {
  if (!control->table || !control->table->share_link) return control;
  GFControl* primary = gfSharePrimary(control);
  if (!primary) return control;
  for (void** v : {value, old_value})
    if (v) *v = gfShareTakeValue(control, primary, column, *v);
  return primary;
}

/* ---- Stores -------------------------------------------------------------------------------- */

/* The row's store counter goes up with every store into it, and so does its owner's. */
void gfRowCountStores(GFControl* control, GFRow* row, int32_t stores) {
  row->header.change_count += (uint32_t)stores;
  GFIdentityTable* identity = control->identity;
  int32_t owner = row->header.owner;
  if (identity && owner >= 0 && owner < identity->count) identity->entries[owner].counter += (uint32_t)stores;
}

uint32_t gfControlIdentity(GFControl* control) {
  while (!control->identity_id) {
    uint32_t id = 0;
    if (getrandom(&id, sizeof id, 0) != (ssize_t)sizeof id)   /* no entropy: time and place */
      id = (uint32_t)time(nullptr) * 2654435761u ^ (uint32_t)(uintptr_t)control;
    control->identity_id = id;
  }
  return control->identity_id;
}

GFIdentityTable* gfIdentityTableOf(GFControl* control, int32_t capacity) {
  GFIdentityTable* table = control->identity;
  if (capacity < 1) capacity = 1;
  if (table && table->capacity >= capacity) return table;
  size_t bytes = offsetof(GFIdentityTable, entries) + sizeof(GFIdentityEntry) * (size_t)capacity;
  GFIdentityTable* grown = (GFIdentityTable*)vm_mem_realloc(control->heap, table, bytes, 0);
  if (!grown) return nullptr;
  int32_t from = table ? grown->capacity : 0;
  memset(&grown->entries[from], 0, sizeof(GFIdentityEntry) * (size_t)(capacity - from));
  if (!table) {
    grown->count = 1;
    grown->entries[0].owner = gfControlIdentity(control);
  }
  grown->capacity = capacity;
  control->identity = grown;
  return grown;
}

void gfFreeIdentityTable(GFControl* control) {
  vm_mem_free(control->heap, control->identity);
  control->identity = nullptr;
}

static int valid_column(const GFTable* table, int column) {
  return column >= 1 && column < table->column_count;
}

int gfRowStoreValue(GFControl* control, int32_t row, int column, void* value) {
  control = rows_owner(control, column, &value, nullptr);
  GFTable* table = control->table;
  VM_HEAP heap = control->heap;
  if (!table || !valid_column(table, column) || row < 0 ||
      row > table->buffers[GF_PRIMARY].count) {
    vm_mem_free(heap, value);
    return GF_FAILED;
  }
  GFRow* target = row < table->buffers[GF_PRIMARY].count ? table->buffers[GF_PRIMARY].rows[row]
                                                          : append_primary_row(control);
  if (!target) {
    vm_mem_free(heap, value);
    return 1;
  }
  gfItemFree(heap, table, column, &target->slots[column]);
  int failed = gfItemPut(heap, table, column, &target->slots[column], value);
  gfRowCountStore(control, target);
  return failed;
}

int gfRowStoreCopy(GFControl* control, int32_t row, int column, const void* value) {
  control = rows_owner(control, column, nullptr, nullptr);
  GFTable* table = control->table;
  if (!table || !valid_column(table, column) || row < 0 ||
      row > table->buffers[GF_PRIMARY].count)
    return GF_FAILED;
  GFRow* target = row < table->buffers[GF_PRIMARY].count ? table->buffers[GF_PRIMARY].rows[row]
                                                          : append_primary_row(control);
  if (!target) return 1;
  gfItemFree(control->heap, table, column, &target->slots[column]);
  int failed = gfItemPutCopy(control->heap, table, column, &target->slots[column], value);
  gfRowCountStore(control, target);
  return failed;
}

/* Where the values embedded in a row's block go: values of fixed size that are whole words
 * (decimals, which want 8-byte alignment) first, the other fixed sizes (12-byte dates and
 * times, 4-byte aligned) after them, then the texts. Counted value by value, then placed
 * in the same order from the start of the values. */
struct EmbeddedLayout {
  size_t wide = 0, narrow = 0, texts = 0;
  char* wide_at = nullptr;
  char* narrow_at = nullptr;
  char* text_at = nullptr;

  static bool is_wide(size_t bytes) { return bytes % 8 == 0; }
  static size_t quads(size_t bytes) { return (bytes + 3) & ~(size_t)3; }
  void count(size_t bytes, bool text) {
    if (text) texts += bytes;
    else if (is_wide(bytes)) wide += bytes;
    else narrow += quads(bytes);
  }
  size_t total() const { return wide + narrow + texts; }
  void start(char* at) {
    wide_at = at;
    narrow_at = at + wide;
    text_at = narrow_at + narrow;
  }
  /* The place of the next value of the kind, bytes long. */
  char* place(size_t bytes, bool text) {
    char*& at = text ? text_at : is_wide(bytes) ? wide_at : narrow_at;
    char* here = at;
    at += text || is_wide(bytes) ? bytes : quads(bytes);
    return here;
  }
};

/* Works out how each column's values go into a fetched row, and whether the rows get
 * their extensions now: once per fetch, since the columns, the table's store and the
 * window do not change while it runs. A control without a window and without sharers lays
 * out nothing while it fetches: its rows come without extensions (GFRow). */
static void plan_fetched_columns(GFControl* control, GFFetchedValue* values) {
  const GFTable* table = control->table;
  for (int c = 1; c < table->column_count; c++) {
    GFFetchedValue& v = values[c];
    v.size = 0;
    const GFColumn* column = &table->columns[c];
    if (!gfIsBoundColumn(column)) v.form = GF_FETCHED_UNBOUND;
    else if (!gfIsBlobColumn(column) && gfItemHeldType(column->type)) v.form = GF_FETCHED_HELD;
    else if ((v.size = gfItemEmbeddedSize(table, c)) != 0) v.form = GF_FETCHED_EMBEDDED;
    else v.form = GF_FETCHED_STORED;
  }
  bool unlaid = !table->sharers && !gfControlState(control)->window;
  values[0].form = unlaid ? GF_FETCHED_ROWS_UNLAID : GF_FETCHED_ROWS_LAID;
}

/* Bytes of an embedded value: its fixed size, or a text's units and the zero. */
static size_t embedded_bytes(const GFFetchedValue& v) {
  if (v.size != GF_EMBED_TEXT) return (size_t)v.size;
  return ((size_t)lstrlenW((const WCHAR*)v.value) + 1) * sizeof(WCHAR);
}

int gfAppendFetchedRow(GFControl* control, GFFetchedValue* values) {
  GFTable* table = control->table;
  int32_t index = table->buffers[GF_PRIMARY].count;
  if (table->share_link) {                /* the primary's rows: stored column by column */
    for (int c = 1; c < table->column_count; c++)
      if (gfIsBoundColumn(&table->columns[c]) &&
          gfRowStoreCopy(control, index, c, values[c].value))
        return 1;
    return 0;
  }
  if (table->column_count > 1 && values[1].form == GF_FETCHED_UNSET)
    plan_fetched_columns(control, values);
  EmbeddedLayout layout;
  bool bound = false;
  for (int c = 1; c < table->column_count; c++) {
    GFFetchedValue& v = values[c];
    v.bytes = 0;
    if (v.form == GF_FETCHED_UNBOUND) continue;
    bound = true;
    if (!v.value || v.form != GF_FETCHED_EMBEDDED) continue;
    v.bytes = embedded_bytes(v);
    layout.count(v.bytes, v.size == GF_EMBED_TEXT);
  }
  if (!bound) return 0;
  char* values_at;
  GFRow* row = append_primary_row(control, layout.total(), &values_at,
                                  values[0].form == GF_FETCHED_ROWS_UNLAID);
  if (!row) return 1;
  layout.start(values_at);
  int32_t stores = 0;
  for (int c = 1; c < table->column_count; c++) {
    const GFFetchedValue& v = values[c];
    if (v.form == GF_FETCHED_UNBOUND) continue;
    stores++;
    GFItemSlot* slot = &row->slots[c];
    if (!v.value) {
      slot->set_null();
    } else if (v.form == GF_FETCHED_HELD) {
      slot->set_held(table->columns[c].type, v.value);
    } else if (v.bytes == 0) {
      if (gfItemPutCopy(control->heap, table, c, slot, v.value)) {
        GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
        primary->rows[--primary->count] = nullptr;    /* no half-stored row stays */
        free_row(control, row);
        gfShareSync(table);
        return 1;
      }
    } else {
      gfItemPutEmbedded(slot, layout.place(v.bytes, v.size == GF_EMBED_TEXT), v.value, v.bytes);
    }
  }
  gfRowCountStores(control, row, stores);
  return 0;
}

/* Bytes the value in slot c of row takes when embedded (a text's units and its zero, else
 * the type's size); 0 when the slot holds no value of its own block or its column's values
 * are not embedded. */
static size_t packable_bytes(const GFTable* table, const GFRow* row, int c) {
  const GFItemSlot& slot = row->slots[c];
  if (slot.kind() != GF_SLOT_VALUE) return 0;
  int32_t size = gfItemEmbeddedSize(table, c);
  if (size == 0) return 0;
  if (size != GF_EMBED_TEXT) return (size_t)size;
  return ((size_t)lstrlenW((const WCHAR*)slot.value()) + 1) * sizeof(WCHAR);
}

void gfPackRow(GFControl* control, int32_t index) {
  GFTable* table = control->table;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  if (table->share_link || table->sharers || index < 0 || index >= primary->count) return;
  GFRow* old = primary->rows[index];
  if (!old || old->header.old_values || old->header.own_extensions) return;
  if (!old->header.extensions && !(table->flags & GF_TF_ROWS_UNLAID)) return;
  /* the layout of gfAppendFetchedRow */
  EmbeddedLayout layout;
  for (int c = 1; c < table->column_count; c++)
    layout.count(packable_bytes(table, old, c), gfItemEmbeddedSize(table, c) == GF_EMBED_TEXT);
  if (layout.total() == 0) return;
  int16_t sharers = table->next_sharer_index > 0 ? table->next_sharer_index : 1;
  size_t slot_bytes = offsetof(GFRow, slots) + sizeof(GFItemSlot) * (size_t)table->column_count;
  /* an unlaid row (no extensions) is its slots and values alone */
  size_t head_bytes = slot_bytes + (old->header.extensions ? sizeof(GFRowExt*) * (size_t)sharers : 0);
  GFRowExt* ext = nullptr;                /* the extension in the old block, which moves too */
  for (int i = 0; i < sharers && !ext && old->header.extensions; i++)
    if (old->header.extensions[i] && (old->header.extensions[i]->flags & GF_ROWEXT_IN_ROW))
      ext = old->header.extensions[i];
  size_t ext_bytes = ext ? gfRowExtBytes(ext->group_levels) : 0;
  auto* row = (GFRow*)vm_mem_alloc_packed(control->heap, head_bytes + ext_bytes + layout.total(), 0);
  if (!row) return;                       /* out of memory: the row stays as it is */
  memcpy(row, old, head_bytes);
  row->slots[0].set_header(&row->header);
  if (old->header.extensions) row->header.extensions = (GFRowExt**)((char*)row + slot_bytes);
  char* tail = (char*)row + head_bytes;
  if (ext) {
    memcpy(tail, ext, ext_bytes);
    for (int i = 0; i < sharers; i++)
      if (row->header.extensions[i] == ext) row->header.extensions[i] = (GFRowExt*)tail;
  }
  layout.start(tail + ext_bytes);
  for (int c = 1; c < table->column_count; c++) {
    size_t bytes = packable_bytes(table, old, c);
    if (bytes == 0) continue;
    void* value = old->slots[c].value();
    char* at = layout.place(bytes, gfItemEmbeddedSize(table, c) == GF_EMBED_TEXT);
    gfItemPutEmbedded(&row->slots[c], at, value, bytes);
    vm_mem_free(control->heap, value);
  }
  vm_mem_free(control->heap, old);
  primary->rows[index] = row;
}

int gfCopyRowValues(GFControl* control, GFRow* row, GFControl* source, GFRow* source_row) {
  GFTable* table = control->table;
  GFTable* from = source->table;
  int failed = 0;
  for (int j = 1; j < table->column_count; j++) {
    void* copy = nullptr;
    int type = table->columns[j].type;
    /* A column of another type in the source gives null: its bytes are no value here. */
    if (j < from->column_count && from->columns[j].type == type) {
      GFItemSlot* slot = &source_row->slots[j];
      void* value = gfItemGet(source->heap, from, j, slot);
      copy = gfItemCopyValue(control->heap, type, value);
      const GFItemTypeInfo* info = gfItemTypeInfo(type);
      if (value && !copy && info && info->value_size != 0) failed = 1;
      gfItemRelease(source->heap, from, j, slot, value);
    }
    gfItemFree(control->heap, table, j, &row->slots[j]);
    if (gfItemPut(control->heap, table, j, &row->slots[j], copy)) failed = 1;
  }
  gfRowCountStore(control, row);
  return failed;
}

/* How a change treats the value it replaces. */
enum OldValueRule {
  OLD_KEEP_SLOT,                          /* the slot's value becomes the old value */
  OLD_GIVEN,                              /* the caller's value becomes the old value */
  OLD_NONE                                /* the slot's value is freed, nothing kept */
};

/* A fresh old-value array: n + 1 words, every one unchanged. */
static GFItemSlot* new_old_values(VM_HEAP heap, const GFTable* table) {
  size_t n = (size_t)table->column_count;
  GFItemSlot* words = (GFItemSlot*)vm_mem_alloc(heap, sizeof(GFItemSlot) * n, 0);
  if (!words) return nullptr;
  for (size_t j = 0; j < n; j++) words[j].set_unchanged();
  return words;
}

/* A sharer's step on its primary's rows: the primary leaves query mode for the duration, so
 * that the step reaches the data rows the sharer shows, not the criteria rows. */
struct SharerStep {
  GFQueryModeOut data_rows;
  SharerStep(GFControl* asked, GFControl* owner) : data_rows(owner != asked ? owner : nullptr) {}
};

static int change_value(GFControl* control, int buffer, int32_t row, int column, void* value,
                        int rule, void* old_value) {
  GFControl* asked = control;
  control = rows_owner(control, column, &value, &old_value);
  SharerStep step(asked, control);
  GFTable* table = control->table;
  VM_HEAP heap = control->heap;
  int bad = 0;
  if (control->row_walks > 0) bad = GF_ERR_ROWS_IN_USE;
  else if (!table || buffer < 0 || buffer >= GF_BUFFER_COUNT) bad = -5;
  else if (row < 0 || row >= table->buffers[buffer].count) bad = -1;
  else if (!valid_column(table, column)) bad = -2;
  if (bad) {
    vm_mem_free(heap, value);
    vm_mem_free(heap, old_value);
    return bad;
  }
  GFRow* target = table->buffers[buffer].rows[row];
  GFRowHeader* header = &target->header;
  int is_new = (header->status & GF_ROW_NEW) != 0;
  if (!is_new && !header->old_values) {
    header->old_values = new_old_values(heap, table);
    if (!header->old_values) {
      vm_mem_free(heap, value);
      vm_mem_free(heap, old_value);
      return 1;
    }
  }
  GFItemSlot* slot = &target->slots[column];
  GFItemSlot* old = is_new ? nullptr : &header->old_values[column];
  int failed = 0;
  if (!old || (rule == OLD_KEEP_SLOT && old->kind() != GF_SLOT_UNCHANGED) || rule == OLD_NONE) {
    gfItemFree(heap, table, column, slot);
  } else if (rule == OLD_KEEP_SLOT) {
    *old = *slot;                         /* the value moves as it is stored */
  } else {
    gfItemFree(heap, table, column, slot);
    gfItemFree(heap, table, column, old);
    failed = gfItemPut(heap, table, column, old, old_value);
    old_value = nullptr;
  }
  vm_mem_free(heap, old_value);           /* a new row keeps no old value */
  int key = (table->columns[column].flags & GF_COL_KEY) != 0;
  header->status = gfRowStatusAfter(header->status, GF_EV_CHANGED, key);
  if (gfItemPut(heap, table, column, slot, value)) failed = 1;
  gfRowCountStore(control, target);
  return failed;
}

int gfRowChangeValue(GFControl* control, int32_t row, int column, void* value) {
  return change_value(control, GF_PRIMARY, row, column, value, OLD_KEEP_SLOT, nullptr);
}

int gfBufferChangeValue(GFControl* control, int buffer, int32_t row, int column, void* value,
                        int old_given, void* old_value) {
  return change_value(control, buffer, row, column, value, old_given ? OLD_GIVEN : OLD_NONE,
                      old_value);
}

/* ---- Status by hand ----------------------------------------------------------------------- */

/* Frees every kept value as retrieved of a row and the array. */
static void forget_old_values(GFControl* control, GFRowHeader* header) {
  if (!header->old_values) return;
  for (int j = 1; j < control->table->column_count; j++)
    gfItemFree(control->heap, control->table, j, &header->old_values[j]);
  vm_mem_free(control->heap, header->old_values);
  header->old_values = nullptr;
}

int gfRowSetStatus(GFControl* control, int buffer, int32_t row, int status) {
  GFRowHeader* header = &control->table->buffers[buffer].rows[row]->header;
  switch (status) {
    case 0:                               /* not modified: nothing kept; new stays new */
      header->status &= (uint16_t)~(GF_ROW_MODIFIED | GF_ROW_KEY_CHANGED);
      forget_old_values(control, header);
      return 0;
    case 1:                               /* data modified: an old row */
      header->status = (uint16_t)((header->status & ~GF_ROW_NEW) | GF_ROW_MODIFIED);
      return 0;
    case 2:                               /* new: modified stays as it was */
      header->status = (uint16_t)((header->status | GF_ROW_NEW) & ~GF_ROW_KEY_CHANGED);
      return 0;
    case 3:
      header->status = (uint16_t)((header->status | GF_ROW_NEW | GF_ROW_MODIFIED) & ~GF_ROW_KEY_CHANGED);
      return 0;
    default:
      return GF_BAD_ARGUMENT;
  }
}

int gfItemSetModified(GFControl* control, int buffer, int32_t row, int column, int modified) {
  GFTable* table = control->table;
  VM_HEAP heap = control->heap;
  GFRow* target = table->buffers[buffer].rows[row];
  GFRowHeader* header = &target->header;
  bool key = table->update_table && (table->columns[column].flags & GF_COL_KEY);
  if (modified) {
    if (header->old_values && header->old_values[column].kind() != GF_SLOT_UNCHANGED) return 0;
    if (!header->old_values && !(header->old_values = new_old_values(heap, table))) return 1;
    GFItemSlot* old = &header->old_values[column];
    void* current = gfItemGet(heap, table, column, &target->slots[column]);
    int failed = gfItemPutCopy(heap, table, column, old, current);
    gfItemRelease(heap, table, column, &target->slots[column], current);
    if (failed) {
      old->set_unchanged();
      return 1;
    }
    header->status |= GF_ROW_MODIFIED;
    if (key) header->status |= GF_ROW_KEY_CHANGED;
    return 0;
  }
  if (!header->old_values) return 0;
  GFItemSlot* old = &header->old_values[column];
  if (old->kind() != GF_SLOT_UNCHANGED) {
    gfItemFree(heap, table, column, old);
    old->set_unchanged();
  }
  if (key) header->status &= (uint16_t)~GF_ROW_KEY_CHANGED;
  for (int j = 1; j < table->column_count; j++)
    if (header->old_values[j].kind() != GF_SLOT_UNCHANGED) return 0;
  header->status &= (uint16_t)~GF_ROW_MODIFIED;   /* nothing left changed */
  forget_old_values(control, header);
  return 0;
}

/* ---- Initial values ------------------------------------------------------------------------ */

enum InitialKind : uint8_t { INIT_NULL, INIT_SPACES, INIT_EMPTY, INIT_TODAY };

/* The initial-value keywords, compared without regard to case. */
static const struct {
  const WCHAR* word;
  const WCHAR* phrase;
  uint8_t kind;                           /* InitialKind */
} initial_words[] = {
    {u"null", u"Set To Null", INIT_NULL},
    {u"spaces", u"Fill With Spaces", INIT_SPACES},
    {u"empty", u"Set To Empty String", INIT_EMPTY},
    {u"today", u"Set To Today", INIT_TODAY},
};

static int is_date_type(int type) {
  return type == GF_TYPE_DATETIME || type == GF_TYPE_DATE || type == GF_TYPE_TIME;
}

/* A new block holding count copies of c and a zero; NULL when out of memory. */
static WCHAR* new_filled_text(VM_HEAP heap, int32_t count, WCHAR c) {
  if (count < 0) count = 0;
  WCHAR* text = (WCHAR*)vm_mem_alloc(heap, sizeof(WCHAR) * ((size_t)count + 1), 0);
  if (!text) return nullptr;
  for (int32_t i = 0; i < count; i++) text[i] = c;
  text[count] = 0;
  return text;
}

static void* new_block(VM_HEAP heap, const void* bytes, size_t size) {
  void* block = vm_mem_alloc(heap, size, 0);
  if (block) memcpy(block, bytes, size);
  return block;
}

/* A block made for a value: *no_memory (when given) is set when it could not be made. */
static void* made(void* block, bool* no_memory) {
  if (!block && no_memory) *no_memory = true;
  return block;
}

/* Now, kept to the part the column type holds: a date loses its time, a time its date. */
static void* today_value(VM_HEAP heap, int type) {
  VmDateTime now;
  vm_get_now(&now);
  if (type == GF_TYPE_DATE) {
    now.hour = VM_NO_TIME;
    now.minute = now.second = 0;
    now.microseconds = 0;
  } else if (type == GF_TYPE_TIME) {
    now.year = VM_NO_DATE;
    now.month = 0;
    now.day = 0;
  }
  return new_block(heap, &now, sizeof now);
}

/* The separators number texts are read by while a GFNumberSeparatorsHold is in scope
 * (the innermost one of the thread); NULL: looked up for every text. */
static thread_local const GFNumberSeparators* held_separators;

GFNumberSeparatorsHold::GFNumberSeparatorsHold() : outer(held_separators) {
  vm_number_separators(&separators.point, &separators.group);
  held_separators = &separators;
}

GFNumberSeparatorsHold::~GFNumberSeparatorsHold() { held_separators = outer; }

/* The double of a text of the form [-]digits[point digits], read as strtod reads it but
 * without it, when the digits' value m is below 2^53 and there are at most 22 decimals:
 * m and 10^k are then exact doubles, so m / 10^k, one rounded division, is the correctly
 * rounded value. 0 for a text of another form, and for one longer than the general
 * reader's buffer (which reads only its start). With point 0 the text is to hold no
 * point. */
static int parse_short_decimal(const WCHAR* text, WCHAR point, double* out) {
  static const double powers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  const uint64_t most = 900719925474099u;  /* m * 10 + 9 stays below 2^53 up to here */
  const WCHAR* p = text;
  bool negative = *p == u'-';
  if (negative) p++;
  uint64_t m = 0;
  int digits = 0, decimals = -1;          /* -1: no point yet */
  for (;; p++) {
    unsigned digit = (unsigned)*p - u'0';
    if (digit <= 9) {
      if (m > most) return 0;
      m = m * 10 + digit;
      digits++;
      if (decimals >= 0 && ++decimals > 22) return 0;
    } else if (point && *p == point && decimals < 0) {
      decimals = 0;
    } else {
      break;
    }
  }
  if (*p || digits == 0 || decimals == 0) return 0;   /* "5." and "." go the long way */
  if (p - text >= GF_NUMBER_NEUTRAL_UNITS) return 0;
  double value = decimals > 0 ? (double)m / powers[decimals] : (double)m;
  *out = negative ? -value : value;
  return 1;
}

/* Whether texts may be read by the short way with these separators: the general way drops
 * blanks and the grouping character and reads the point as '.', so neither may be a
 * character the short way reads as itself. */
static bool short_way_fits(const GFNumberSeparators& s) {
  auto plain = [](WCHAR c) { return c == 0 || !((c >= u'0' && c <= u'9') || c == u'-' || c == u' '); };
  return s.point && plain(s.point) && plain(s.group);
}

/* The double a whole number text stands for: 1, or 0 when the text is no number. */
static int parse_double(const WCHAR* text, double* out) {
  /* digits alone hold no separator: their neutral form is themselves */
  if (parse_short_decimal(text, 0, out)) return 1;
  GFNumberSeparators separators;
  if (held_separators) separators = *held_separators;
  else vm_number_separators(&separators.point, &separators.group);
  if (short_way_fits(separators) && parse_short_decimal(text, separators.point, out)) return 1;
  WCHAR neutral[GF_NUMBER_NEUTRAL_UNITS];
  vm_number_text_normalise_with(text, neutral, GF_NUMBER_NEUTRAL_UNITS, separators.point, separators.group);
  if (!neutral[0]) return 0;
  if (parse_short_decimal(neutral, u'.', out)) return 1;
  const WCHAR* end = nullptr;
  double value = qx_wcstod(neutral, &end);
  if (!end || end == neutral || *end || !isfinite(value)) return 0;
  *out = value;
  return 1;
}

int gfColumnReadText(const GFColumn* column, const WCHAR* text, GFColumnText* out) {
  if (!column || !text) return 0;
  switch (column->type) {
    case GF_TYPE_DATETIME:
    case GF_TYPE_DATE:
    case GF_TYPE_TIME: {
      static const int kinds[] = {VM_DT_DATETIME, VM_DT_DATE, VM_DT_TIME};
      return vm_datetime_parse(&out->date, text, kinds[column->type - GF_TYPE_DATETIME]) == 0;
    }
    case GF_TYPE_NUMBER:
    case GF_TYPE_REAL:
    case GF_TYPE_LONG:
    case GF_TYPE_ULONG:
      return parse_double(text, &out->number);
    default:
      return GF_TEXT_OTHER_TYPE;
  }
}

void* gfColumnValueFromRead(VM_HEAP heap, const GFColumn* column, const GFColumnText* read, bool* no_memory) {
  double d = read->number;
  switch (column->type) {
    case GF_TYPE_DATETIME:
    case GF_TYPE_DATE:
    case GF_TYPE_TIME:
      return made(new_block(heap, &read->date, sizeof read->date), no_memory);
    case GF_TYPE_NUMBER:
      return made(new_block(heap, &d, sizeof d), no_memory);
    case GF_TYPE_REAL: {
      if (fabs(d) > FLT_MAX) return nullptr;
      float f = (float)d;
      return made(new_block(heap, &f, sizeof f), no_memory);
    }
    case GF_TYPE_LONG: {
      if (d < -2147483648.0 || d >= 2147483648.0) return nullptr;
      int32_t v = (int32_t)d;
      return made(new_block(heap, &v, sizeof v), no_memory);
    }
    case GF_TYPE_ULONG: {
      if (d <= -1.0 || d >= 4294967296.0) return nullptr;
      uint32_t v = (uint32_t)d;
      return made(new_block(heap, &v, sizeof v), no_memory);
    }
    default:
      return nullptr;
  }
}

/* The value a literal initial text gives a column of the type; NULL for null. Numbers
 * that the type cannot hold give null rather than a wrapped value. *no_memory (when given)
 * is set when the value could not be made. */
static void* literal_value(VM_HEAP heap, const GFColumn* column, const WCHAR* text, bool* no_memory) {
  switch (column->type) {
    case GF_TYPE_CHAR: {
      int32_t length = lstrlenW(text);
      if (column->length > 0 && length > column->length - 1) length = column->length - 1;
      WCHAR* copy = new_filled_text(heap, length, 0);
      if (copy) memcpy(copy, text, sizeof(WCHAR) * (size_t)length);
      return made(copy, no_memory);
    }
    case GF_TYPE_DECIMAL: {
      WCHAR neutral[GF_NUMBER_NEUTRAL_UNITS];
      vm_number_text_normalise(text, neutral, GF_NUMBER_NEUTRAL_UNITS);
      VmDecimal value;
      if (vm_decimal_parse(&value, neutral)) return nullptr;
      vm_decimal_round(&value, &value, column->decimals);
      return made(new_block(heap, &value, sizeof value), no_memory);
    }
    default: {
      GFColumnText read;
      if (gfColumnReadText(column, text, &read) != 1) return nullptr;
      return gfColumnValueFromRead(heap, column, &read, no_memory);
    }
  }
}

int gfNumberText(const WCHAR* text, double* out) { return text ? parse_double(text, out) : 0; }

void* gfColumnValueFromText(VM_HEAP heap, const GFColumn* column, const WCHAR* text, bool* no_memory) {
  return column && text ? literal_value(heap, column, text, no_memory) : nullptr;
}

void* gfInitialValue(GFControl* control, int column, bool* no_memory) {
  GFTable* table = control->table;
  if (!table || !valid_column(table, column)) return nullptr;
  const GFColumn* c = &table->columns[column];
  /* a row made in query mode is a criteria row: it starts empty */
  if (!c->initial || c->compute || (control->flags_a & GF_FA_QUERYMODE)) return nullptr;
  for (const auto& w : initial_words) {
    if (lstrcmpiW(c->initial, w.word) != 0 && lstrcmpiW(c->initial, w.phrase) != 0) continue;
    switch (w.kind) {
      case INIT_SPACES:
        return c->type == GF_TYPE_CHAR ? made(new_filled_text(control->heap, c->length - 1, u' '), no_memory)
                                       : nullptr;
      case INIT_EMPTY:
        return c->type == GF_TYPE_CHAR ? made(new_filled_text(control->heap, 0, u' '), no_memory) : nullptr;
      case INIT_TODAY:
        return is_date_type(c->type) ? made(today_value(control->heap, c->type), no_memory) : nullptr;
      default:
        return nullptr;
    }
  }
  return literal_value(control->heap, c, c->initial, no_memory);
}

int32_t gfRowInitialValues(GFControl* control, bool unlaid) {
  control = rows_owner(control, 0, nullptr, nullptr);
  GFTable* table = control->table;
  if (!table) return GF_FAILED;
  unlaid = unlaid && !table->sharers && !gfControlState(control)->window;
  GFRow* row = append_primary_row(control, 0, nullptr, unlaid);
  if (!row) return GF_FAILED;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  int32_t index = primary->count - 1;
  for (int j = 1; j < table->column_count; j++) {
    bool no_memory = false;
    void* value = gfInitialValue(control, j, &no_memory);
    if (no_memory || (value && gfRowStoreValue(control, index, j, value))) {
      free_row(control, row);             /* a row without all its initial values is no row */
      primary->rows[--primary->count] = nullptr;
      gfShareSync(table);
      return GF_FAILED;
    }
  }
  row->header.status = gfRowStatusAfter(row->header.status, GF_EV_INSERTED, 0);
  return index;
}

/* ---- InsertRow and removal ------------------------------------------------------------------ */

/* Moves the row just appended at index to before - 1 (1-based before; 0 or beyond the
 * rows keeps it last) and answers where it stands. */
static int32_t place_inserted_row(GFControl* control, int32_t index, int32_t before) {
  GFTable* table = control->table;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  int32_t count = primary->count;
  if (before <= 0 || before > count || count == 1) return index;
  int32_t target = before - 1;
  GFRow* row = primary->rows[index];
  int32_t height = detail_height(control);
  GFRowExt* displaced = gfRowExtAt(table, primary->rows[target], table->sharer_index);
  GFRowExt* own = gfRowExtAt(table, row, table->sharer_index);
  if (own) own->y = displaced ? displaced->y : 0;
  for (int32_t i = index; i > target; i--) {
    primary->rows[i] = primary->rows[i - 1];
    if (GFRowExt* ext = gfRowExtAt(table, primary->rows[i], table->sharer_index))
      ext->y += height;
  }
  primary->rows[target] = row;
  return target;
}

int32_t gfInsertRowAt(GFControl* control, int32_t before) {
  GFControl* asked = control;
  control = rows_owner(control, 0, nullptr, nullptr);
  SharerStep step(asked, control);
  GFTable* table = control->table;
  if (!table) return GF_FAILED;
  if (gfRowsHeld(control)) return GF_ERR_ROWS_IN_USE;
  gfAcceptPendingEdit(control);           /* a refusal keeps its text in the editor */
  if (!control->table) return GF_FAILED;
  int32_t index = gfRowInitialValues(control);
  if (index < 0) return GF_FAILED;
  int32_t placed = place_inserted_row(control, index, before);
  if (placed != index && table->current_column >= 0 && table->current_row >= placed)
    table->current_row++;                 /* the current cell's row moved down */
  /* criteria rows of query mode feed no totals */
  if (!(control->flags_a & GF_FA_QUERYMODE)) gfRowInserted(control, placed);
  return placed + 1;
}

int gfRemovePrimaryRow(GFControl* control, int32_t row, int keep_slot) {
  control = rows_owner(control, 0, nullptr, nullptr);
  GFTable* table = control->table;
  if (!table) return GF_BAD_ARGUMENT;
  if (control->row_walks > 0) return GF_ERR_ROWS_IN_USE;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  if (row < 0 || row >= primary->count) return GF_BAD_ROW;
  GFRow* record = primary->rows[row];
  /* a criteria row of query mode is no data row: freed, never deleted from the database */
  bool criteria = (control->flags_a & GF_FA_QUERYMODE) != 0;
  if (!criteria && !(record->header.status & GF_ROW_NEW) && table->update_table) {
    if (gfBufferAppend(control->heap, table, GF_DELETE, record)) return 1;
    gfNestedFreeRow(control, record);     /* a deleted row shows no nested report */
    for (int j = 1; table->blob_count > 0 && j < table->column_count; j++) {
      if (gfIsBlobColumn(&table->columns[j]))
        gfItemFree(control->heap, table, j, &record->slots[j]);
    }
  } else {
    free_row(control, record);
    if (keep_slot) primary->rows[row] = nullptr;    /* never leave a freed row behind */
  }
  if (keep_slot) return 0;
  memmove(primary->rows + row, primary->rows + row + 1,
          sizeof(GFRow*) * (size_t)(primary->count - row - 1));
  primary->rows[--primary->count] = nullptr;
  gfShareSync(table);
  return 0;
}
