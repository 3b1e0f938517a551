/* blobs.cpp - the state of a control carried between controls, processes and devices: the
 * identity table of the owners of its rows, the full-state blob (a memory storage of the
 * whole state), the change blob (the rows whose status is not 0 with their current and
 * original values, applied to a control holding the same rows) and the state-status blob.
 * Blobs handed in are untrusted: every count is checked against the bytes left. */
#include <cstring>
#include <vector>

#include "data/data.h"
#include "data/update.h"
#include "model/model.h"
#include "store/store.h"
#include "view/view.h"

namespace {

/* The 32-bit words of an identity table, through a memory stream or a storage stream. */
struct Words {
  int mode;
  void* at;
  bool put(int32_t v) {
    if (mode == GF_IDENTITY_MEMORY) return vm_ser_write_int32(static_cast<VmSerStream*>(at), v);
    ULONG written = 0;
    auto* s = static_cast<IStream*>(at);
    return s->lpVtbl->Write(s, &v, 4, &written) >= 0 && written == 4;
  }
  bool get(int32_t* v) {
    if (mode == GF_IDENTITY_MEMORY) return vm_ser_read_int32(static_cast<VmSerReader*>(at), v);
    ULONG read = 0;
    auto* s = static_cast<IStream*>(at);
    return s->lpVtbl->Read(s, v, 4, &read) >= 0 && read == 4;
  }
};

}  // namespace

int gfWriteIdentityTable(GFControl* control, void* target, int mode) {
  if (mode != GF_IDENTITY_MEMORY && mode != GF_IDENTITY_STORAGE) return 0;
  GFIdentityTable* table = gfIdentityTableOf(control, 1);
  if (!table || !target) return 0;
  Words out{mode, target};
  bool ok = out.put(table->count);
  table->entries[0].saved = table->entries[0].counter;
  for (int32_t i = 0; i < table->count && ok; i++) {
    const GFIdentityEntry& e = table->entries[i];
    ok = out.put((int32_t)e.owner) && out.put((int32_t)e.counter) && out.put((int32_t)e.saved);
  }
  for (int32_t i = 0; i < table->count; i++) table->entries[i].saved = table->entries[i].counter;
  return ok ? 1 : 0;
}

int gfReadIdentityTable(GFControl* control, void* source, int32_t** map, int mode, int, int empty) {
  if (map) *map = nullptr;
  Words in{mode, source};
  int32_t count;
  if (!source || !in.get(&count) || count < 0) return GF_FAILED;
  if (count > GF_IDENTITY_MAX) return GF_IDENTITY_REFUSED;
  int32_t map_size = count + (empty ? 0 : 1);
  auto* owners = static_cast<int32_t*>(vm_mem_alloc(control->heap, sizeof(int32_t) * (size_t)(map_size ? map_size : 1), 0));
  if (!owners) return GF_IDENTITY_REFUSED;
  memset(owners, 0, sizeof(int32_t) * (size_t)(map_size ? map_size : 1));
  bool made = control->identity == nullptr;
  GFIdentityTable* table = gfIdentityTableOf(control, map_size > GF_IDENTITY_MAX ? map_size : GF_IDENTITY_MAX);
  int answer = table ? 1 : GF_IDENTITY_REFUSED;
  if (table) {
    if (made && empty) table->entries[0].owner = 0;   /* an empty control owns no rows yet */
    for (int32_t i = table->count; i < count; i++) table->entries[i] = GFIdentityEntry{};
    if (table->count < count) table->count = count;
    /* unsaved local changes refuse the blob */
    for (int32_t i = 0; i < table->count && answer == 1; i++)
      if (table->entries[i].counter != table->entries[i].saved) answer = GF_IDENTITY_REFUSED;
  }
  for (int32_t k = 0; k < count && answer == 1; k++) {
    int32_t owner, counter, saved;
    if (!in.get(&owner) || !in.get(&counter) || !in.get(&saved)) {
      answer = GF_FAILED;
      break;
    }
    int32_t local = -1;
    for (int32_t i = 0; i < table->count && local < 0; i++)
      if (owner && table->entries[i].owner == (uint32_t)owner) local = i;
    for (int32_t i = 0; i < table->count && local < 0; i++)
      if (!table->entries[i].owner) {
        local = i;
        table->entries[i] = GFIdentityEntry{(uint32_t)owner, (uint32_t)counter, (uint32_t)saved, 0};
      }
    if (local < 0 && table->count >= GF_IDENTITY_MAX) answer = GF_IDENTITY_REFUSED;   /* a third owner */
    else if (local < 0) {
      local = table->count++;
      table->entries[local] = GFIdentityEntry{(uint32_t)owner, (uint32_t)counter, (uint32_t)saved, 0};
    }
    if (answer == 1) owners[k] = local;
  }
  if (answer == 1 && map) *map = owners;
  else vm_mem_free(control->heap, owners);
  return answer;
}

/* ---- Change blobs ----------------------------------------------------------------------- */

namespace {

const WCHAR kBlobTitle[] = u"Vortelbranch ChangeBlob";
const uint8_t kDoneByte = 5;
const WCHAR* const kSections[GF_BUFFER_COUNT] = {u"DATA", u"DELETE", u"FILTER"};

/* Whether a column type travels in change blobs with its markers (the timestamp does not). */
bool travels(int type) {
  switch (type) {
    case GF_TYPE_CHAR: case GF_TYPE_NUMBER: case GF_TYPE_DATETIME: case GF_TYPE_DATE:
    case GF_TYPE_TIME: case GF_TYPE_DECIMAL: case GF_TYPE_REAL: case GF_TYPE_LONG:
    case GF_TYPE_ULONG: case GF_TYPE_BLOB: case GF_TYPE_BLOB_RUNTIME:
      return true;
    default:
      return false;
  }
}

/* Appends one value by its column type: a text, a double, a date and time, a decimal, a
 * real, a long, an unsigned long, or a blob's counted buffer (signed 32-bit size, bytes). */
bool put_value(VmSerStream* out, int type, const void* v) {
  switch (type) {
    case GF_TYPE_CHAR: return vm_ser_write_string(out, static_cast<const WCHAR*>(v));
    case GF_TYPE_NUMBER: return vm_ser_write_double(out, *static_cast<const double*>(v));
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME:
      return vm_ser_write_datetime(out, static_cast<const VmDateTime*>(v));
    case GF_TYPE_DECIMAL: return vm_ser_write_decimal(out, static_cast<const VmDecimal*>(v));
    case GF_TYPE_REAL: return vm_ser_write_real(out, *static_cast<const float*>(v));
    case GF_TYPE_LONG: return vm_ser_write_int32(out, *static_cast<const int32_t*>(v));
    case GF_TYPE_ULONG: return vm_ser_write_uint32(out, *static_cast<const uint32_t*>(v));
    default: {                            /* blobs: the counted buffer */
      uint32_t count;
      memcpy(&count, v, 4);
      if (count > 0x7FFFFFF0u) return false;
      if (!vm_ser_write_int32(out, (int32_t)count + 4)) return false;
      void* at = vm_ser_reserve(out, count + 4);
      if (!at) return false;
      memcpy(at, v, count + 4);
      vm_ser_commit(out, count + 4);
      return true;
    }
  }
}

/* Reads one value of a column type into a new block of the control's heap; NULL when the
 * blob is short or malformed, or out of memory. */
void* get_value(VmSerReader* in, GFControl* control, int type) {
  VM_HEAP heap = control->heap;
  auto fixed = [&](size_t bytes, auto read) -> void* {
    void* v = vm_mem_alloc(heap, bytes, 0);
    if (v && !read(v)) {
      vm_mem_free(heap, v);
      v = nullptr;
    }
    return v;
  };
  switch (type) {
    case GF_TYPE_CHAR: {
      WCHAR* text = nullptr;
      return vm_ser_read_string(in, heap, 0, &text) ? text : nullptr;
    }
    case GF_TYPE_NUMBER: return fixed(8, [&](void* v) { return vm_ser_read_double(in, (double*)v); });
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME:
      return fixed(12, [&](void* v) { return vm_ser_read_datetime(in, (VmDateTime*)v); });
    case GF_TYPE_DECIMAL: return fixed(16, [&](void* v) { return vm_ser_read_decimal(in, (VmDecimal*)v); });
    case GF_TYPE_REAL: return fixed(4, [&](void* v) { return vm_ser_read_real(in, (float*)v); });
    case GF_TYPE_LONG: return fixed(4, [&](void* v) { return vm_ser_read_int32(in, (int32_t*)v); });
    case GF_TYPE_ULONG: return fixed(4, [&](void* v) { return vm_ser_read_uint32(in, (uint32_t*)v); });
    default: {                            /* blobs: size, then a counted buffer of that size */
      int32_t size;
      uint32_t count;
      if (!vm_ser_read_int32(in, &size) || size < 4 || (uint32_t)size > vm_ser_reader_size(in)) return nullptr;
      memcpy(&count, vm_ser_reader_data(in), 4);
      if (count != (uint32_t)size - 4) return nullptr;
      void* v = vm_mem_alloc(heap, (size_t)size, 0);
      if (v) {
        memcpy(v, vm_ser_reader_data(in), (size_t)size);
        vm_ser_reader_skip(in, (uint32_t)size);
      }
      return v;
    }
  }
}

/* Appends the rows of a buffer whose status is not 0; the done bit ends a row with the byte
 * 5. Rows of the primary and filter buffers lose the done bit once written. */
bool write_rows(GFControl* control, int kind, VmSerStream* out) {
  GFTable* table = control->table;
  GFRowBuffer* b = &table->buffers[kind];
  for (int32_t r = 0; r < b->count; r++) {
    GFRow* row = b->rows[r];
    GFRowHeader* h = &row->header;
    if (!h->status) continue;
    if (h->owner == 0) h->origin_row_id = h->row_id;
    bool ok = vm_ser_write_uint16(out, h->status) && vm_ser_write_int32(out, (int32_t)h->row_id) &&
              vm_ser_write_int32(out, (int32_t)h->origin_row_id) &&
              vm_ser_write_uint32(out, (uint32_t)h->change_count) && vm_ser_write_int32(out, h->owner);
    if (ok && (h->status & GF_ROW_DONE)) {
      ok = vm_ser_write_byte(out, (uint8_t)kDoneByte);
      if (kind != GF_DELETE) h->status &= (uint16_t)~GF_ROW_DONE;
      if (!ok) return false;
      continue;
    }
    for (int j = 1; ok && j < table->column_count; j++) {
      int type = table->columns[j].type;
      if (!travels(type)) continue;
      void* v = gfItemGet(control->heap, table, j, &row->slots[j]);
      ok = vm_ser_write_byte(out, v ? 0 : 1) && (!v || put_value(out, type, v));
      gfItemRelease(control->heap, table, j, &row->slots[j], v);
      const GFItemSlot* old = h->old_values ? &h->old_values[j] : nullptr;
      if (!ok) break;
      if (!old || old->kind() == GF_SLOT_UNCHANGED) {
        ok = vm_ser_write_byte(out, 4);
      } else {
        void* o = gfItemGet(control->heap, table, j, old);
        ok = vm_ser_write_byte(out, o ? 2 : 3) && (!o || put_value(out, type, o));
        gfItemRelease(control->heap, table, j, old, o);
      }
    }
    if (!ok) return false;
  }
  return true;
}

int32_t changed_rows(const GFRowBuffer& b) {
  int32_t n = 0;
  for (int32_t r = 0; r < b.count; r++) n += b.rows[r]->header.status != 0;
  return n;
}

/* Copies a memory stream's bytes into a new block of the control's heap and group. */
void* hand_out(GFControl* control, VmSerStream* stream, int32_t* size) {
  uint32_t n = vm_ser_size(stream);
  void* data = vm_mem_alloc(control->heap, n ? n : 1, control->group);
  if (data && n) memcpy(data, vm_ser_data(stream), n);
  *size = data ? (int32_t)n : GF_STORAGE_FAILED;
  return data;
}

/* ---- Applying ---------------------------------------------------------------------------- */

/* A hash table from 64-bit keys to values: open addressing with linear probing over one
 * array, so that an entry costs no block of its own and a look-up walks adjacent slots. It
 * doubles when half full; keys are only added (or all cleared). */
template <typename V>
class FlatTable {
 public:
  void reserve(size_t n) {
    size_t want = 16;
    while (want < 2 * n) want *= 2;
    if (want > slots_.size()) rehash(want);
  }
  V* find(uint64_t key) {
    if (count_ == 0) return nullptr;
    for (size_t i = home(key);; i = (i + 1) & mask_) {
      Slot& s = slots_[i];
      if (!s.used) return nullptr;
      if (s.key == key) return &s.value;
    }
  }
  /* The value of key, added value-initialised when missing (added then says so). */
  V& at(uint64_t key, bool* added = nullptr) {
    if (2 * (count_ + 1) > slots_.size()) rehash(slots_.empty() ? 16 : 2 * slots_.size());
    size_t i = home(key);
    while (slots_[i].used && slots_[i].key != key) i = (i + 1) & mask_;
    Slot& s = slots_[i];
    if (added) *added = !s.used;
    if (!s.used) {
      s = Slot{key, V{}, true};
      count_++;
    }
    return s.value;
  }
  bool empty() const { return count_ == 0; }
  void clear() {
    for (Slot& s : slots_) s.used = false;
    count_ = 0;
  }

 private:
  struct Slot {
    uint64_t key;
    V value;
    bool used;
  };
  std::vector<Slot> slots_;
  size_t count_ = 0;
  size_t mask_ = 0;
  int shift_ = 64;

  /* Fibonacci hashing: the top bits of the key times 2^64 over the golden ratio, which
   * spreads row addresses (their low bits all zero) and consecutive ids alike. */
  size_t home(uint64_t key) const { return (size_t)((key * 0x9E3779B97F4A7C15ull) >> shift_); }
  void rehash(size_t capacity) {
    std::vector<Slot> old(capacity, Slot{0, V{}, false});
    old.swap(slots_);
    mask_ = capacity - 1;
    shift_ = 64 - __builtin_ctzll(capacity);
    count_ = 0;
    for (const Slot& s : old)
      if (s.used) at(s.key) = s.value;
  }
};

/* Where the rows of a control are while a change blob is applied: the buffer of each row,
 * and the rows by the two keys of the match rule, so that every record finds its row in
 * constant time. Rows that move between buffers leave a gap that is closed per section. */
struct RowIndex {
  FlatTable<int> buffer_of;                                    /* by the row's address */
  FlatTable<GFRow*> by_id;                                     /* row id */
  FlatTable<GFRow*> by_origin;                                 /* owner << 32 | origin id */
  FlatTable<bool> moved;                                       /* left their buffer */

  static uint64_t address(const GFRow* row) { return (uint64_t)(uintptr_t)row; }
  static uint64_t key(int32_t owner, uint32_t origin) { return (uint64_t)(uint32_t)owner << 32 | origin; }
  /* The first row of a key keeps it. */
  static void keep_first(FlatTable<GFRow*>* table, uint64_t key, GFRow* row) {
    bool added;
    GFRow*& slot = table->at(key, &added);
    if (added) slot = row;
  }
  void add(GFRow* row, int buffer) {
    buffer_of.at(address(row)) = buffer;
    keep_first(&by_id, row->header.row_id, row);
    if (row->header.owner) keep_first(&by_origin, key(row->header.owner, row->header.origin_row_id), row);
  }
  int buffer(const GFRow* row) { return buffer_of.at(address(row)); }
  void build(GFTable* table) {
    size_t rows = 0;
    for (const GFRowBuffer& b : table->buffers) rows += (size_t)b.count;
    buffer_of.reserve(rows);
    by_id.reserve(rows);
    for (int k = 0; k < GF_BUFFER_COUNT; k++)
      for (int32_t r = 0; r < table->buffers[k].count; r++) add(table->buffers[k].rows[r], k);
  }
  /* The row a record names: with a local owner other than 0, the row of that owner whose
   * original row id is the record's row id; with owner 0, the row whose row id is the
   * record's original row id. With the done bit only buffer k counts. */
  GFRow* find(uint32_t row_id, uint32_t origin, int32_t local, int k, bool done) {
    GFRow* const* at = local ? by_origin.find(key(local, row_id)) : by_id.find(origin);
    GFRow* row = at ? *at : nullptr;
    if (row && done && buffer(row) != k) return nullptr;
    return row;
  }
};

/* Closes the gaps rows left in their buffers. */
void compact(GFControl* control, RowIndex* index) {
  if (index->moved.empty()) return;
  for (GFRowBuffer& b : control->table->buffers) {
    int k = (int)(&b - control->table->buffers);
    int32_t kept = 0;
    for (int32_t r = 0; r < b.count; r++)
      if (!index->moved.find(RowIndex::address(b.rows[r])) || index->buffer(b.rows[r]) == k)
        b.rows[kept++] = b.rows[r];
    for (int32_t r = kept; r < b.count; r++) b.rows[r] = nullptr;
    b.count = kept;
  }
  index->moved.clear();
  gfShareSync(control->table);
}

/* The items of one column read from a row record, held until the whole record has read. */
struct ReadItem {
  void* current = nullptr;                /* NULL: null */
  void* original = nullptr;
  bool original_given = false;            /* an original (or null) to keep */
};

/* Frees the values of items that were read and not stored. */
void free_items(VM_HEAP heap, std::vector<ReadItem>* items) {
  for (ReadItem& item : *items) {
    vm_mem_free(heap, item.current);
    vm_mem_free(heap, item.original);
    item = ReadItem{};
  }
}

/* Reads the items of columns 1 .. n-1 of a row record into items (indexed by column): 0,
 * or -1 for a short or malformed record or when memory ran out (what was read is freed). */
int read_items(GFControl* control, VmSerReader* in, bool v70, std::vector<ReadItem>* items) {
  GFTable* table = control->table;
  for (int j = 1; j < table->column_count; j++) {
    int type = table->columns[j].type;
    uint8_t byte, current_marker, original_marker;
    ReadItem& item = (*items)[j];
    bool ok;
    if (!travels(type)) {
      ok = !v70 || vm_ser_read_byte(in, &byte);   /* its null flag alone */
    } else {
      ok = vm_ser_read_byte(in, &current_marker) && current_marker <= 1 &&
           (current_marker == 1 || (item.current = get_value(in, control, type))) &&
           vm_ser_read_byte(in, &original_marker) &&
           (v70 ? original_marker <= 1 : original_marker >= 2 && original_marker <= 4);
      if (ok) {
        item.original_given = v70 ? original_marker == 0 : original_marker != 4;
        bool follows = v70 ? original_marker == 0 : original_marker == 2;
        ok = !follows || (item.original = get_value(in, control, type));
      }
    }
    if (!ok) {
      free_items(control->heap, items);
      return GF_FAILED;
    }
  }
  return 0;
}

/* Gives a row its originals array (every entry unchanged) when it has none: false when out
 * of memory. */
bool give_originals(GFControl* control, GFRow* row) {
  GFRowHeader* h = &row->header;
  if (h->old_values) return true;
  size_t n = (size_t)control->table->column_count;
  h->old_values = static_cast<GFItemSlot*>(vm_mem_alloc(control->heap, sizeof(GFItemSlot) * n, 0));
  if (!h->old_values) return false;
  for (size_t k = 0; k < n; k++) h->old_values[k].set_unchanged();
  return true;
}

/* Stores the items read for a row that holds its originals array when any item gives an
 * original: the current values, and the originals given. False when a store failed (the
 * value file could not be written). */
bool store_items(GFControl* control, GFRow* row, std::vector<ReadItem>* items) {
  GFTable* table = control->table;
  VM_HEAP heap = control->heap;
  GFRowHeader* h = &row->header;
  bool ok = true;
  for (int j = 1; j < table->column_count; j++) {
    ReadItem& item = (*items)[j];
    if (!travels(table->columns[j].type)) continue;
    if (item.original_given) {
      gfItemFree(heap, table, j, &h->old_values[j]);
      ok = gfItemPut(heap, table, j, &h->old_values[j], item.original) == 0 && ok;
    }
    gfItemFree(heap, table, j, &row->slots[j]);
    ok = gfItemPut(heap, table, j, &row->slots[j], item.current) == 0 && ok;
    gfRowCountStore(control, row);
    item = ReadItem{};
  }
  return ok;
}

/* Takes the row appended last to buffer k out again and frees it. */
void drop_appended_row(GFControl* control, int k, GFRow* row) {
  GFRowBuffer* b = &control->table->buffers[k];
  b->rows[--b->count] = nullptr;
  gfFreeRow(control->heap, control->table, row);
  gfShareSync(control->table);
}

/* Reads the rows of one section into buffer k: -1 for a short or malformed section, -2
 * when out of memory; 0. Each row record is read whole before its row changes, so a
 * failure leaves every row as it was or as the record made it; rows applied before a
 * failure stay. */
int read_change_rows(GFControl* control, int k, VmSerReader* in, const int32_t* map, int32_t map_size,
                     bool empty, RowIndex* index, bool* done_seen, bool v70) {
  GFTable* table = control->table;
  int32_t count;
  if (!vm_ser_read_int32(in, &count) || count < 0 || (uint64_t)count * 18 > vm_ser_reader_size(in)) return GF_FAILED;
  std::vector<ReadItem> items((size_t)table->column_count);
  int answer = 0;
  for (int32_t i = 0; i < count && answer == 0; i++) {
    uint16_t status;
    int32_t row_id, origin, owner;
    uint32_t changes;
    if (!vm_ser_read_uint16(in, &status) || !vm_ser_read_int32(in, &row_id) ||
        !vm_ser_read_int32(in, &origin) || !vm_ser_read_uint32(in, &changes) ||
        !vm_ser_read_int32(in, &owner) || owner < 0 || owner >= map_size) {
      answer = GF_FAILED;
      break;
    }
    bool done = (status & GF_ROW_DONE) != 0;
    uint8_t byte;
    if (done) {
      *done_seen = true;
      if (!vm_ser_read_byte(in, &byte)) {
        answer = GF_FAILED;
        break;
      }
    }
    int32_t local = map[owner];
    GFRow* row = empty && !v70 ? nullptr : index->find((uint32_t)row_id, (uint32_t)origin, local, k, done);
    bool fresh = !row;
    bool elsewhere = !fresh && index->buffer(row) != k;   /* a row of another buffer keeps its values */
    if (!done && (answer = read_items(control, in, v70, &items)) != 0) break;
    if (elsewhere) free_items(control->heap, &items);
    bool originals = false;
    for (const ReadItem& item : items) originals = originals || item.original_given;
    /* everything the row needs is made before it changes */
    if (fresh) {
      row = gfAppendLoadedRow(control, k);
      if (row) {
        row->header.owner = local;
        row->header.origin_row_id = (uint32_t)origin;
      }
    }
    bool ready = row && (!originals || give_originals(control, row)) &&
                 (!elsewhere || gfBufferReserve(control->heap, table, k, 1) == 0);
    if (!ready) {
      if (fresh && row) drop_appended_row(control, k, row);
      free_items(control->heap, &items);
      answer = GF_IDENTITY_REFUSED;
      break;
    }
    if (fresh) index->add(row, k);
    if (!elsewhere && !store_items(control, row, &items)) answer = GF_IDENTITY_REFUSED;
    if (elsewhere) {
      /* the row moves into buffer k, after the rows the section found there */
      (void)gfBufferAppend(control->heap, table, k, row);   /* room was reserved: it cannot fail */
      index->moved.at(RowIndex::address(row)) = true;
      index->buffer_of.at(RowIndex::address(row)) = k;
    }
    row->header.status = (uint16_t)(status & ~GF_ROW_DONE);
  }
  compact(control, index);
  return answer;
}

/* Whether the rest of a change blob reads whole, from its identity table on (where in
 * stands): every section and every row record, each item read and let go again. Nothing of
 * the control changes, so that a blob that fails to read changes no row. */
bool changes_blob_reads(GFControl* control, VmSerReader* in, bool v70) {
  int32_t owners = 0, word;
  if (!vm_ser_read_int32(in, &owners) || owners < 0 || (uint64_t)owners * 12 > vm_ser_reader_size(in)) return false;
  for (int32_t i = 0; i < 3 * owners; i++)
    if (!vm_ser_read_int32(in, &word)) return false;
  int32_t map_size = owners;              /* the owners a record may name: those of the table */
  std::vector<ReadItem> items((size_t)control->table->column_count);
  for (int k = 0; k < GF_BUFFER_COUNT; k++) {
    WCHAR* section = nullptr;
    bool named = vm_ser_read_string(in, control->heap, 0, &section) && lstrcmpW(section, kSections[k]) == 0;
    vm_mem_free(control->heap, section);
    int32_t count;
    if (!named || !vm_ser_read_int32(in, &count) || count < 0 || (uint64_t)count * 18 > vm_ser_reader_size(in))
      return false;
    for (int32_t i = 0; i < count; i++) {
      uint16_t status;
      int32_t row_id, origin, owner;
      uint32_t changes;
      uint8_t byte;
      if (!vm_ser_read_uint16(in, &status) || !vm_ser_read_int32(in, &row_id) || !vm_ser_read_int32(in, &origin) ||
          !vm_ser_read_uint32(in, &changes) || !vm_ser_read_int32(in, &owner) || owner < 0 || owner >= map_size)
        return false;
      if (status & GF_ROW_DONE) {
        if (!vm_ser_read_byte(in, &byte)) return false;
        continue;
      }
      if (read_items(control, in, v70, &items)) return false;
      free_items(control->heap, &items);
    }
  }
  return true;
}

/* The control behind a window, or NULL. */
GFControl* control_of(HWND window) { return window && IsWindow(window) ? gfWindowControl(window) : nullptr; }

}  // namespace

int32_t gfChangesBlobOf(GFControl* control, void** data, int32_t* count) {
  *data = nullptr;
  *count = 0;
  if (!control || !control->table) return GF_BAD_ARGUMENT;
  GFTable* table = control->table;
  int32_t counts[GF_BUFFER_COUNT];
  int32_t total = 0;
  for (int k = 0; k < GF_BUFFER_COUNT; k++) total += counts[k] = changed_rows(table->buffers[k]);
  if (!total) return -1;
  VmSerStream* out = vm_ser_create(nullptr);
  if (!out) return GF_STORAGE_FAILED;
  bool ok = vm_ser_write_string(out, kBlobTitle) && vm_ser_write_string(out, u"Version 9.0") &&
            vm_ser_write_int32(out, table->column_count) && vm_ser_write_int32(out, GF_TYPE_ROW_HEADER) &&
            vm_ser_write_int32(out, 4);
  for (int j = 1; ok && j < table->column_count; j++) ok = vm_ser_write_int32(out, table->columns[j].type);
  ok = ok && gfWriteIdentityTable(control, out, GF_IDENTITY_MEMORY);
  bool done_deleted = false;
  for (int32_t r = 0; r < table->buffers[GF_DELETE].count; r++)
    done_deleted |= (table->buffers[GF_DELETE].rows[r]->header.status & GF_ROW_DONE) != 0;
  for (int k = 0; ok && k < GF_BUFFER_COUNT; k++)
    ok = vm_ser_write_string(out, kSections[k]) && vm_ser_write_int32(out, counts[k]) &&
         write_rows(control, k, out);
  int32_t size = GF_STORAGE_FAILED;
  if (ok) *data = hand_out(control, out, &size);
  vm_ser_destroy(out);
  if (!ok || !*data) return GF_STORAGE_FAILED;
  *count = total;
  if (done_deleted) {
    for (int32_t r = 0; r < table->buffers[GF_DELETE].count; r++)
      table->buffers[GF_DELETE].rows[r]->header.status &= (uint16_t)~GF_ROW_DONE;
    gfClearOriginalValuesOf(control);
  }
  return size;
}

int gfApplyChangesOf(GFControl* control, const void* bytes, uint32_t size) {
  if (!control || !control->table || !bytes) return GF_BAD_ARGUMENT;
  if (size == 0) return GF_FAILED;
  GFTable* table = control->table;
  VmSerStream* stream = vm_ser_create(nullptr);
  VmSerReader* in = stream && vm_ser_load(stream, bytes, size) ? vm_ser_reader_open(stream) : nullptr;
  VM_HEAP heap = control->heap;
  WCHAR* title = nullptr;
  WCHAR* version = nullptr;
  int answer = in ? 0 : GF_FAILED;
  bool v70 = false;
  if (answer == 0 && (!vm_ser_read_string(in, heap, 0, &title) || lstrcmpW(title, kBlobTitle) != 0 ||
                      !vm_ser_read_string(in, heap, 0, &version)))
    answer = GF_FAILED;
  if (answer == 0) {
    v70 = lstrcmpW(version, u"Vantor 7.0") == 0;
    if (!v70 && lstrcmpW(version, u"Version 7.5") && lstrcmpW(version, u"Version 8.0") &&
        lstrcmpW(version, u"Version 9.0"))
      answer = GF_FAILED;
  }
  int32_t columns = 0, word = 0;
  if (answer == 0 && !vm_ser_read_int32(in, &columns)) answer = GF_FAILED;
  if (answer == 0 && columns != table->column_count) answer = GF_OTHER_LAYOUT;
  for (int32_t want : {(int32_t)GF_TYPE_ROW_HEADER, 4})   /* column 0: the row header */
    if (answer == 0) answer = !vm_ser_read_int32(in, &word) ? GF_FAILED : word != want ? GF_OTHER_LAYOUT : 0;
  for (int j = 1; answer == 0 && j < columns; j++) {
    int own = table->columns[j].type;
    bool date_kind = own == GF_TYPE_DATETIME || own == GF_TYPE_DATE;
    if (!vm_ser_read_int32(in, &word)) answer = GF_FAILED;
    else if (word != own && !(date_kind && (word == GF_TYPE_DATETIME || word == GF_TYPE_DATE))) answer = GF_OTHER_LAYOUT;
  }
  bool empty = true;
  for (const GFRowBuffer& b : table->buffers) empty = empty && b.count == 0;
  int32_t* map = nullptr;
  int32_t map_size = 0;
  if (answer == 0) {
    uint32_t at = vm_ser_reader_tell(in);
    if (!changes_blob_reads(control, in, v70)) answer = GF_FAILED;   /* read whole before a row changes */
    vm_ser_reader_rewind(in);
    vm_ser_reader_skip(in, at);
  }
  if (answer == 0) {
    uint32_t at = vm_ser_reader_tell(in);
    int32_t entries = 0;
    if (vm_ser_read_int32(in, &entries)) map_size = entries;
    vm_ser_reader_rewind(in);
    vm_ser_reader_skip(in, at);
    int read = gfReadIdentityTable(control, in, &map, GF_IDENTITY_MEMORY, 0, empty);
    if (read < 0) answer = read;
  }
  bool done_seen = false;
  if (answer == 0) {
    RowIndex index;
    if (!empty || v70) index.build(table);
    for (int k = 0; k < GF_BUFFER_COUNT && answer == 0; k++) {
      WCHAR* section = nullptr;
      if (!vm_ser_read_string(in, heap, 0, &section) || lstrcmpW(section, kSections[k]) != 0) answer = GF_FAILED;
      vm_mem_free(heap, section);
      if (answer == 0) {
        int read = read_change_rows(control, k, in, map, map_size, empty, &index, &done_seen, v70);
        if (read) answer = GF_FAILED;
      }
    }
    if (done_seen) gfClearOriginalValuesOf(control);
    /* what arrived is no local change: the next blob is not refused for it */
    if (GFIdentityTable* identity = control->identity)
      for (int32_t i = 0; i < identity->count; i++) identity->entries[i].saved = identity->entries[i].counter;
    gfShareSync(table);
    gfRebuildAfterRows(control);
  }
  vm_mem_free(heap, map);
  vm_mem_free(heap, title);
  vm_mem_free(heap, version);
  vm_ser_reader_close(in);
  vm_ser_destroy(stream);
  return answer;
}

int32_t gfStateStatusBlobOf(GFControl* control, void** data) {
  *data = nullptr;
  if (!control || !control->table) return GF_BAD_ARGUMENT;
  VmSerStream* out = vm_ser_create(nullptr);
  int32_t size = GF_STORAGE_FAILED;
  if (out && vm_ser_write_string(out, kBlobTitle) && vm_ser_write_string(out, u"Vantor 7.0") &&
      vm_ser_write_string(out, u"RSM") && gfWriteIdentityTable(control, out, GF_IDENTITY_MEMORY))
    *data = hand_out(control, out, &size);
  vm_ser_destroy(out);
  return *data ? size : GF_STORAGE_FAILED;
}

int32_t gfFullStateBlobOf(GFControl* control, void** data, int32_t* rows) {
  *data = nullptr;
  *rows = -1;
  if (!control || !control->table) return GF_BAD_ARGUMENT;
  IStorage* storage = nullptr;
  if (SXStgCreateMemory(nullptr, 0x1012, 0, &storage) != S_OK) return GF_STORAGE_FAILED;
  *rows = gfWriteFullStateOf(control, storage, 1);
  uint32_t size = 0;
  *data = *rows >= 0 ? SXStgSaveToBlob(storage, control->heap, control->group, &size) : nullptr;
  storage->lpVtbl->Release(storage);
  if (!*data) *rows = -1;
  return *data ? (int32_t)size : GF_STORAGE_FAILED;
}

int32_t gfFullStateBlobTo(GFControl* control, bool (*write)(void* context, const void* bytes, uint32_t count),
                          void* context, int32_t* rows) {
  *rows = -1;
  if (!control || !control->table) return GF_BAD_ARGUMENT;
  IStorage* storage = nullptr;
  if (SXStgCreateMemory(nullptr, 0x1012, 0, &storage) != S_OK) return GF_STORAGE_FAILED;
  SXStgDeferStreams(storage);             /* the rows are written straight to write */
  *rows = gfWriteFullStateOf(control, storage, 1);
  uint32_t size = 0;
  bool unmade = false;
  int32_t answer = GF_STORAGE_FAILED;     /* the state was not made; GF_WRITE_REFUSED: write refused */
  if (*rows >= 0)
    answer = SXStgSaveTo(storage, write, context, &size, &unmade) ? (int32_t)size
             : unmade                                             ? GF_STORAGE_FAILED
                                                                  : GF_WRITE_REFUSED;
  storage->lpVtbl->Release(storage);
  if (answer < 0) *rows = -1;
  return answer;
}

int gfApplyFullStateOf(GFControl* existing, const void* blob, const VmAppContext* app, uint32_t size,
                       IStorage** storage, GFControl** out) {
  *storage = nullptr;
  *out = nullptr;
  IStorage* root = nullptr;
  if (!blob || SXStgOpenFromBlob(blob, size, nullptr, 0x20, nullptr, 0, &root) != S_OK) return GF_FAILED;
  GFControl* control = gfLoadFromStorage(blob, app, size, root);
  if (!control) {
    root->lpVtbl->Release(root);
    return GF_FAILED;
  }
  int answer = 3;
  if (existing && existing->table && control->table) {
    answer = existing->table->column_count == control->table->column_count ? 1 : 2;
    for (int j = 1; answer == 1 && j < control->table->column_count; j++) {
      int a = existing->table->columns[j].type, b = control->table->columns[j].type;
      bool dates = (a == GF_TYPE_DATETIME || a == GF_TYPE_DATE) && (b == GF_TYPE_DATETIME || b == GF_TYPE_DATE);
      if (a != b && !dates) answer = 2;
    }
    if (existing->processing != control->processing) answer = control->processing == GF_STYLE_COMPOSITE ? 3 : 2;
  }
  if (answer != 1) gfFreeIdentityTable(control);
  if (answer == 1 && existing) control->flags_b |= existing->flags_b & GF_FB_QUIET;
  *storage = root;
  *out = control;
  return answer;
}

/* ---- The exports ------------------------------------------------------------------------- */

int32_t gfFullStateBlob(HWND window, void** data, int32_t* rows) {
  if (!data || !rows) return GF_BAD_ARGUMENT;
  *data = nullptr;
  *rows = -1;
  GFControl* control = control_of(window);
  return control ? gfFullStateBlobOf(control, data, rows) : GF_BAD_ARGUMENT;
}
int gfApplyFullState(HWND window, const void* blob, const VmAppContext* app, uint32_t size,
                     IStorage** storage, GFControl** control) {
  if (!storage || !control) return GF_BAD_ARGUMENT;
  *storage = nullptr;
  *control = nullptr;
  if (window && !IsWindow(window)) return GF_FAILED;
  return gfApplyFullStateOf(window ? gfWindowControl(window) : nullptr, blob, app, size, storage, control);
}
int32_t gfChangesBlob(HWND window, void** data, int ignored, int32_t* count) {
  (void)ignored;
  if (!data || !count) return GF_BAD_ARGUMENT;
  *data = nullptr;
  *count = 0;
  GFControl* control = control_of(window);
  return control ? gfChangesBlobOf(control, data, count) : GF_BAD_ARGUMENT;
}
int gfApplyChanges(HWND window, const void* blob, int ignored) {
  (void)ignored;
  GFControl* control = control_of(window);
  if (!control || !blob) return GF_BAD_ARGUMENT;
  uint32_t size;
  memcpy(&size, blob, 4);                  /* the counted blob: byte count, bytes */
  return gfApplyChangesOf(control, static_cast<const uint8_t*>(blob) + 4, size);
}
int32_t gfStateStatusBlob(HWND window, void** data) {
  if (!data) return GF_BAD_ARGUMENT;
  *data = nullptr;
  GFControl* control = control_of(window);
  return control ? gfStateStatusBlobOf(control, data) : GF_BAD_ARGUMENT;
}
int gfFreeBlob(HWND window, void* data) {
  GFControl* control = control_of(window);
  if (!control) return GF_BAD_ARGUMENT;
  vm_mem_free(control->heap, data);
  return 0;
}
