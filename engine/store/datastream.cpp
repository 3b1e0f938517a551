/* datastream.cpp - saved data streams ("DAT090"): the rows of one buffer of a control with
 * their column descriptors and retrieval arguments, and the originals of changed items,
 * written through a 64000-byte block into a storage stream (or, for a full state written
 * straight to text, sized now and made as the container is written) and read back into the
 * control's buffers. A crosstab Gridform's streams hold the source rows of its last
 * retrieve, and reading one builds the source table from its descriptors. Streams are
 * untrusted: every size and count is checked against its column and the bytes left before
 * anything is allocated or grows. */
#include <cstring>
#include <vector>

#include "data/crosstab_source.h"
#include "data/data.h"
#include "model/model.h"
#include "store/store.h"

namespace {

constexpr char kSignature[6] = {'D', 'A', 'T', '0', '9', '0'};
constexpr uint32_t kHeaderBytes = 12;
constexpr uint32_t kDescriptorBytes = 536;  /* one column descriptor */
constexpr uint32_t kNameBytes = 528;        /* its name field: 264 units, NUL-ended */
constexpr uint32_t kRowHeaderBytes = 18;    /* status, row id, original id, changes, owner */
constexpr uint32_t kNullSize = 0xFFFFFFFFu; /* a null item; in originals: unchanged */
constexpr uint32_t kWasNull = 0xFFFFFFFEu;  /* originals: the original value was null */
constexpr uint32_t kTimestampBytes = 64;

/* The writing side: a block over the stream; the first failed write sticks. */
/* Copies n bytes: the few bytes of most items without a call (up to 16 as two words,
 * overlapping when fewer). */
inline void copy_bytes(uint8_t* to, const uint8_t* from, uint32_t n) {
  if (n > 16) {
    memcpy(to, from, n);
  } else if (n >= 8) {                    /* two words, overlapping when n < 16 */
    uint64_t head, tail;
    memcpy(&head, from, 8);
    memcpy(&tail, from + n - 8, 8);
    memcpy(to, &head, 8);
    memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    memcpy(&head, from, 4);
    memcpy(&tail, from + n - 4, 4);
    memcpy(to, &head, 4);
    memcpy(to + n - 4, &tail, 4);
  } else {
    for (uint32_t i = 0; i < n; i++) to[i] = from[i];
  }
}

struct Out {
  VmStreamBlock block{};
  bool ok = false;

  explicit Out(IStream* stream) {
    block.buffer = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, VM_STREAM_BLOCK_SIZE));
    block.stream = stream;
    block.capacity = VM_STREAM_BLOCK_SIZE;
    ok = block.buffer && stream;
  }
  ~Out() { LocalFree(block.buffer); }
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void bytes(const void* data, uint32_t n) {
    if (!ok || !n) return;
    if (block.capacity - block.used >= n) {  /* room in the block: no call across */
      memcpy(block.buffer + block.used, data, n);
      block.used += n;
    } else if (vm_stream_write(&block, data, n) != n) {
      ok = false;
    }
  }
  void u32(uint32_t v) { bytes(&v, 4); }
  void u16(uint16_t v) { bytes(&v, 2); }
  void u8(uint8_t v) { bytes(&v, 1); }
  /* An item: its size n, then its n bytes (one room check for both while they fit). */
  void item(const void* data, uint32_t n) {
    if (ok && block.capacity - block.used >= n + 4) {
      uint8_t* at = block.buffer + block.used;
      memcpy(at, &n, 4);
      copy_bytes(at + 4, static_cast<const uint8_t*>(data), n);
      block.used += n + 4;
    } else {
      u32(n);
      bytes(data, n);
    }
  }
  /* Flushes; whether everything reached the stream. */
  bool finish() { return ok && vm_stream_write(&block, nullptr, 0) != 0; }
};

/* A writing side that only counts: the writers below run over it to size a stream whose
 * bytes are made later (the same code, so the count is the bytes that will be written). */
struct CountOut {
  uint64_t size = 0;
  bool ok = true;

  void bytes(const void*, uint32_t n) { size += n; }
  void u32(uint32_t) { size += 4; }
  void u16(uint16_t) { size += 2; }
  void u8(uint8_t) { size += 1; }
  void item(const void*, uint32_t n) { size += 4 + (uint64_t)n; }
  bool finish() { return ok; }
};

/* The reading side: a window of bytes read in place (the rest of a stream of this engine's
 * storages) or a block refilled from the stream, and the bytes the stream has left, against
 * which every count is checked. In swap mode every scalar is turned around as it is read. */
struct In {
  const uint8_t* at = nullptr;            /* the window: the bytes at hand */
  const uint8_t* end = nullptr;
  VmStreamBlock block{};                  /* for other streams: at and end lie in its buffer */
  uint64_t left = 0;
  bool in_place = false;                  /* the window holds every byte left */
  bool swap = false;
  bool ok = false;

  explicit In(IStream* stream) {
    if (!stream) return;
    uint32_t rest = 0;
    if (const uint8_t* bytes = gfStreamReadInPlace(stream, &rest)) {
      at = bytes, end = bytes + rest, left = rest;
      in_place = ok = true;
      return;
    }
    STATSTG description;
    if (stream->lpVtbl->Stat(stream, &description, STATFLAG_NONAME) < 0) return;
    left = ((uint64_t)description.cbSize.HighPart << 32) | description.cbSize.LowPart;
    block.buffer = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, VM_STREAM_BLOCK_SIZE));
    block.stream = stream;
    block.capacity = VM_STREAM_BLOCK_SIZE;
    at = end = block.buffer;
    ok = block.buffer != nullptr;
  }
  ~In() { LocalFree(block.buffer); }
  In(const In&) = delete;
  In& operator=(const In&) = delete;

  bool bytes(void* out, uint32_t n) {
    if (n > left) return false;
    if ((size_t)(end - at) >= n) {         /* at hand: no call across */
      if (n) memcpy(out, at, n);
      at += n;
      left -= n;
      return true;
    }
    return refill(out, n);
  }
  /* n bytes read where they lie, valid until the next read: NULL when they are not at hand
   * in one piece (then nothing is read). */
  const uint8_t* take(uint32_t n) {
    if (n > left || (size_t)(end - at) < n) return nullptr;
    const uint8_t* bytes = at;
    at += n;
    left -= n;
    return bytes;
  }
  /* Passes over the next n bytes when they are at hand and the same as pattern's. */
  bool skip_equal(const uint8_t* pattern, uint32_t n) {
    if (n > left || (size_t)(end - at) < n || memcmp(at, pattern, n) != 0) return false;
    at += n;
    left -= n;
    return true;
  }
  /* Whether every item can be read where it lies for as long as the stream is read: in
   * place and in this machine's order, so that nothing turns the bytes around. */
  bool stable() const { return in_place && !swap; }
  bool u32(uint32_t* v) {
    if (!bytes(v, 4)) return false;
    if (swap) vm_swap32(v);
    return true;
  }
  bool u16(uint16_t* v) {
    if (!bytes(v, 2)) return false;
    if (swap) vm_swap16(v);
    return true;
  }
  bool u8(uint8_t* v) { return bytes(v, 1); }

 private:
  /* The slow path of bytes(): what the window holds, then the block refilled. */
  bool refill(void* out, uint32_t n) {
    if (in_place) return false;
    block.used = (uint32_t)(at - block.buffer);
    uint32_t got = vm_stream_read(&block, out, n);
    at = block.buffer + block.used;
    end = block.buffer + block.filled;
    if (got != n) return false;
    left -= n;
    return true;
  }
};

/* Bytes of a value of a fixed-size column type; 0 for the other types. */
uint32_t fixed_bytes(int type) {
  switch (type) {
    case GF_TYPE_NUMBER: return 8;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: return 12;
    case GF_TYPE_TIMESTAMP: return kTimestampBytes;
    case GF_TYPE_DECIMAL: return 16;
    case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG: return 4;
    default: return 0;
  }
}

/* Bytes a non-null value of a column type takes in a stream; 0 for a type written as null.
 * Texts count their units and the NUL, a blob its counted buffer. */
uint32_t value_bytes(int type, const void* value) {
  if (type == GF_TYPE_CHAR) {
    const WCHAR* text = static_cast<const WCHAR*>(value);
    const WCHAR* end = text;
    while (*end) end++;
    return ((uint32_t)(end - text) + 1) * 2;
  }
  if (type == GF_TYPE_BLOB || type == GF_TYPE_BLOB_RUNTIME) {
    uint32_t count;
    memcpy(&count, value, 4);
    return count <= 0xFFFFFFFBu - 4 ? count + 4 : 0;
  }
  return fixed_bytes(type);
}

/* The size of a value read for a column of the type is right: fixed sizes exact, texts an
 * even number of bytes ending in a NUL unit, a timestamp's text ending inside its 64 bytes,
 * a blob's inner count equal to its size less 4; a decimal's scale byte (the same in
 * either byte order) at most 28. */
inline bool value_fits(int type, const uint8_t* bytes, uint32_t size) {
  switch (type) {
    case GF_TYPE_DECIMAL:
      return size == sizeof(VmDecimal) && bytes[offsetof(VmDecimal, scale)] <= VM_DECIMAL_MAX_SCALE;
    case GF_TYPE_CHAR:
      return size >= 2 && size % 2 == 0 && bytes[size - 2] == 0 && bytes[size - 1] == 0;
    case GF_TYPE_TIMESTAMP:
      for (uint32_t i = 0; size == kTimestampBytes && i < size; i += 2)
        if (bytes[i] == 0 && bytes[i + 1] == 0) return true;
      return false;
    case GF_TYPE_BLOB: case GF_TYPE_BLOB_RUNTIME: {
      uint32_t count;
      if (size < 4) return false;
      memcpy(&count, bytes, 4);
      return count == size - 4;
    }
    default:
      return fixed_bytes(type) != 0 && size == fixed_bytes(type);
  }
}

/* Writes one item: the size and the value's bytes, or the null size. A timestamp's text
 * goes into its 64 bytes, cut to fit with its NUL. */
template <class O>
void write_value(O& out, int type, const void* value) {
  uint32_t size = value ? value_bytes(type, value) : 0;
  if (!size) {
    out.u32(kNullSize);
    return;
  }
  if (type == GF_TYPE_TIMESTAMP) {
    WCHAR text[kTimestampBytes / 2] = {};
    lstrcpynW(text, static_cast<const WCHAR*>(value), (int)(kTimestampBytes / 2));
    out.item(text, kTimestampBytes);
    return;
  }
  out.item(value, size);
}

/* Reads the bytes of one item of size size (not the null size) into at (size bytes),
 * checks them against the column type and turns them around in swap mode: false for a
 * short stream or a size that does not fit the type. */
bool read_item(In& in, GFControl* control, int column, uint32_t size, uint8_t* at) {
  if (!in.bytes(at, size)) return false;
  bool blob = gfIsBlobColumn(&control->table->columns[column]);
  if (in.swap && blob && size >= 4) vm_swap32(at);   /* the count, before it is checked */
  if (!value_fits(control->table->columns[column].type, at, size)) return false;
  if (in.swap && !blob) gfSwapItemValue(control, column, at);   /* only a value of its size */
  return true;
}

/* Reads one item of size size (not the null size) into a new block of the control's heap;
 * NULL for a short stream, a size that does not fit the type, or out of memory. */
void* read_value(In& in, GFControl* control, int column, uint32_t size) {
  if (size > in.left) return nullptr;
  auto* bytes = static_cast<uint8_t*>(vm_mem_alloc(control->heap, size ? size : 1, 0));
  if (bytes && !read_item(in, control, column, size, bytes)) {
    vm_mem_free(control->heap, bytes);
    bytes = nullptr;
  }
  return bytes;
}

/* Where the items of a row are read before they are stored: the value is copied out of it
 * by the row store, so that a number needs no block of its own. Blobs, whose counted
 * buffers the store takes over, are read into blocks. */
struct Scratch {
  std::vector<uint8_t> bytes;
  uint8_t* at(uint32_t size) {
    if (bytes.size() < size) bytes.resize(size);
    return bytes.data();
  }
};

/* Whether the rows of the table's primary buffer can go in as a fetch puts them (each row
 * one block with its values): every column bound and none a blob, whose counted buffer the
 * row store must take over. */
bool rows_as_fetched(const GFTable* table) {
  for (int j = 1; j < table->column_count; j++)
    if (!gfIsBoundColumn(&table->columns[j]) || gfIsBlobColumn(&table->columns[j])) return false;
  return table->column_count > 1;
}

/* Reads the items of a row (after its header) and appends the row to the primary buffer as
 * a fetched row: 0, or -8. Items are read where they lie when the stream allows it, else
 * into the scratch. values has a word per column, kept from row to row; offsets a word per
 * column. */
int load_fetched_row(In& in, GFControl* control, Scratch* scratch, GFFetchedValue* values, uint32_t* offsets) {
  GFTable* table = control->table;
  bool in_place = in.stable();
  uint32_t used = 0;
  for (int j = 1; j < table->column_count; j++) {
    uint32_t size;
    if (!in.u32(&size)) return GF_STORAGE_FAILED;
    offsets[j] = kNullSize;
    values[j].value = nullptr;
    if (size == kNullSize) continue;
    if (size > in.left) return GF_STORAGE_FAILED;
    if (in_place) {                          /* the row store copies it from the stream */
      const uint8_t* bytes = in.take(size);
      if (!value_fits(table->columns[j].type, bytes, size)) return GF_STORAGE_FAILED;
      values[j].value = bytes;
      continue;
    }
    uint32_t at = (used + 7) & ~7u;          /* each value starts on a word */
    if (!read_item(in, control, j, size, scratch->at(at + size) + at)) return GF_STORAGE_FAILED;
    offsets[j] = at;
    used = at + size;
  }
  for (int j = 1; !in_place && j < table->column_count; j++)
    if (offsets[j] != kNullSize) values[j].value = scratch->bytes.data() + offsets[j];
  return gfAppendFetchedRow(control, values) ? GF_STORAGE_FAILED : 0;
}

/* Reads item j of a row and stores it into row at of the buffer kind: 0, or -8. */
int load_item(In& in, GFControl* control, int kind, int32_t at, int j, uint32_t size, Scratch* scratch) {
  GFTable* table = control->table;
  if (size == kNullSize) return gfStoreLoadedItem(control, kind, at, j, nullptr) ? GF_STORAGE_FAILED : 0;
  if (gfIsBlobColumn(&table->columns[j])) {
    void* value = read_value(in, control, j, size);
    return value && gfStoreLoadedItem(control, kind, at, j, value) == 0 ? 0 : GF_STORAGE_FAILED;
  }
  if (size > in.left) return GF_STORAGE_FAILED;
  uint8_t* bytes = scratch->at(size);
  if (!read_item(in, control, j, size, bytes)) return GF_STORAGE_FAILED;
  return gfStoreLoadedCopy(control, kind, at, j, bytes) ? GF_STORAGE_FAILED : 0;
}

/* The twelve header bytes. */
template <class O>
void write_header(O& out, int arguments, int16_t columns) {
  out.bytes(kSignature, 6);
  out.u8(0);                              /* our own byte order */
  out.u8((uint8_t)arguments);
  out.u32((uint32_t)columns);
}

/* Reads the header (the signature is not tested): the column count, or -1 when short. The
 * byte-order byte sets swap mode; *arguments gets byte 7. */
int64_t read_header(In& in, int* arguments) {
  uint8_t header[kHeaderBytes];
  if (!in.bytes(header, kHeaderBytes)) return -1;
  in.swap = header[6] != 0;
  *arguments = header[7];
  uint32_t columns;
  memcpy(&columns, header + 8, 4);
  if (in.swap) vm_swap32(&columns);
  return columns;
}

/* The first byte of the descriptor's name field past the name's NUL; 0 when the name does
 * not end inside its field. */
uint32_t name_end(const uint8_t* d) {
  for (uint32_t i = 0; i < kNameBytes; i += 2)
    if (d[i] == 0 && d[i + 1] == 0) return i + 2;
  return 0;
}

/* One 536-byte descriptor per column entry; column 0 is the row header. */
template <class O>
void write_descriptors(O& out, const GFTable* table) {
  for (int j = 0; j < table->column_count; j++) {
    const GFColumn* c = &table->columns[j];
    uint8_t d[kDescriptorBytes] = {};
    if (j > 0 && c->name) {
      int units = lstrlenW(c->name);
      if (units > (int)kNameBytes / 2 - 1) units = kNameBytes / 2 - 1;
      memcpy(d, c->name, (size_t)units * 2);
    }
    uint32_t length = j == 0 ? GF_ROW_HEADER_LENGTH : (uint32_t)c->length;
    memcpy(d + kNameBytes, &length, 4);
    d[532] = j == 0 ? (uint8_t)GF_TYPE_ROW_HEADER : c->type;
    d[533] = d[534] = j == 0 ? 0 : c->decimals;
    out.bytes(d, kDescriptorBytes);
  }
}

/* Reads the descriptors and checks each but column 0 against the table: type, length and
 * decimals must match (names are not compared, but must end inside their field). */
bool read_descriptors(In& in, const GFTable* table) {
  for (int j = 0; j < table->column_count; j++) {
    uint8_t d[kDescriptorBytes];
    if (!in.bytes(d, kDescriptorBytes) || !name_end(d)) return false;
    if (j == 0) continue;
    uint32_t length;
    memcpy(&length, d + kNameBytes, 4);
    if (in.swap) vm_swap32(&length);
    const GFColumn* c = &table->columns[j];
    if (d[532] != c->type || length != (uint32_t)c->length || d[533] != c->decimals) return false;
  }
  return true;
}

/* Whether a column of the type can hold rows read from a stream. */
bool stream_type(uint8_t type) {
  return (type >= GF_TYPE_CHAR && type <= GF_TYPE_BLOB_RUNTIME) ||
         (type >= GF_TYPE_DECIMAL && type <= GF_TYPE_ULONG);
}

/* A new crosstab source table (gfCrosstabNewSourceTable: the control's connection texts and
 * retrieve text) whose columns the descriptors of a stream of `columns` entries describe:
 * each takes its name (copied; none when empty), length, type and decimals, and no column
 * is updatable. NULL for fewer than two entries or more than a table holds, descriptors
 * past the end of the stream, a name not ended inside its field, a type no column holds,
 * more than 18 decimals or a length beyond 32 bits signed, or out of memory. */
GFTable* read_source_table(In& in, GFControl* control, int64_t columns) {
  if (columns < 2 || columns > GF_MAX_COLUMNS || (uint64_t)columns * kDescriptorBytes > in.left) return nullptr;
  GFTable* table = gfCrosstabNewSourceTable(control, (int)columns - 1);
  if (!table) return nullptr;
  table->connection.transaction = nullptr;  /* as a retrieve leaves it */
  for (int j = 0; j < columns; j++) {
    alignas(4) uint8_t d[kDescriptorBytes] = {};  /* its name is read as UTF-16 */
    uint32_t end = in.bytes(d, kDescriptorBytes) ? name_end(d) : 0;
    uint32_t length;
    memcpy(&length, d + kNameBytes, 4);
    if (in.swap) vm_swap32(&length);
    bool good = end && (j == 0 || (stream_type(d[532]) && d[533] <= 18 && length <= INT32_MAX));
    GFColumn* c = &table->columns[j];
    if (good && j > 0) {
      c->id = j;
      c->length = (int32_t)length;
      c->type = d[532];
      c->decimals = d[533];
      if (gfIsBlobColumn(c)) table->blob_count++;
      if (end > 2) {
        c->name = vm_mem_strdup(control->heap, reinterpret_cast<const WCHAR*>(d), 0);
        good = c->name != nullptr;
      }
    }
    if (!good) {
      gfFreeTable(control->heap, table);
      return nullptr;
    }
  }
  return table;
}

/* The crosstab object whose source table holds the control's saved rows; NULL for a control
 * of another style or a crosstab Gridform without one (its rows are its table's). */
GFCrosstabObject* crosstab_of(GFControl* control) {
  return control->processing == GF_STYLE_CROSSTAB ? gfFindCrosstabObject(control) : nullptr;
}

/* Puts a table in the control's place while it lives, as a crosstab retrieve does while it
 * fetches into the source table, and gives the control its own table back. */
struct TableInPlace {
  GFControl* control;
  GFTable* own;
  TableInPlace(GFControl* c, GFTable* table) : control(c), own(c->table) { c->table = table; }
  ~TableInPlace() { control->table = own; }
  TableInPlace(const TableInPlace&) = delete;
  TableInPlace& operator=(const TableInPlace&) = delete;
};

/* The bytes of a retrieval argument that carries a value: a single value of a text, number
 * or date type; 0 for every other. */
uint32_t argument_bytes(const GFArgValue* a) {
  if (a->elements != -1 || !a->single) return 0;
  switch (a->type) {
    case GF_ARG_STRING: return ((uint32_t)lstrlenW(static_cast<const WCHAR*>(a->single)) + 1) * 2;
    case GF_ARG_NUMBER: return 8;
    case GF_ARG_DATETIME: case GF_ARG_DATE: case GF_ARG_TIME: return 12;
    default: return 0;
  }
}

template <class O>
void write_arguments(O& out, const GFArgValueList* args) {
  out.u16((uint16_t)args->count);
  for (int i = 0; i < args->count; i++) {
    const GFArgValue* a = &args->items[i];
    uint32_t size = argument_bytes(a);
    out.u8(a->type);
    out.u16((uint16_t)a->elements);
    out.u32(size ? size : kNullSize);
    out.bytes(a->single, size);
  }
}

/* Reads the value of one single argument of size bytes into a->single; false when the
 * size does not fit the type, the stream is short or memory ran out. */
bool read_argument_value(In& in, GFControl* control, GFArgValue* a, uint32_t size) {
  uint32_t want = 0;
  if (a->type == GF_ARG_STRING) want = size;
  else if (a->type == GF_ARG_NUMBER) want = 8;
  else if (a->type >= GF_ARG_DATETIME && a->type <= GF_ARG_TIME) want = 12;
  if (a->elements != -1 || !want || size != want || size > in.left) return false;
  auto* value = static_cast<uint8_t*>(vm_mem_alloc(control->heap, size, 0));
  if (!value) return false;
  a->single = value;                      /* the list frees it from here on */
  if (!in.bytes(value, size)) return false;
  if (a->type == GF_ARG_STRING) return size >= 2 && size % 2 == 0 && !value[size - 1] && !value[size - 2];
  if (in.swap) {
    if (a->type == GF_ARG_NUMBER) vm_swap64(value);
    else vm_swap_datetime(reinterpret_cast<VmDateTime*>(value), 0);
  }
  return true;
}

/* Reads the argument list into a new list of the control's heap; NULL when short,
 * malformed or out of memory. A list argument comes back with its count and no values, as
 * the table keeps it after a retrieve. */
GFArgValueList* read_arguments(In& in, GFControl* control) {
  uint16_t count;
  if (!in.u16(&count) || count > 0x7FFF || (uint64_t)count * 7 > in.left) return nullptr;
  size_t bytes = offsetof(GFArgValueList, items) + sizeof(GFArgValue) * (count ? count : 1);
  auto* list = static_cast<GFArgValueList*>(vm_mem_alloc(control->heap, bytes, 0));
  if (!list) return nullptr;
  memset(list, 0, bytes);
  bool good = true;
  for (int i = 0; i < count && good; i++) {
    GFArgValue* a = &list->items[i];
    uint16_t marker;
    uint32_t size;
    if (!in.u8(&a->type) || !in.u16(&marker) || !in.u32(&size)) {
      good = false;
      break;
    }
    a->elements = (int16_t)marker;
    a->single = nullptr;
    list->count = (int16_t)(i + 1);
    if (size != kNullSize) good = read_argument_value(in, control, a, size);
  }
  if (good) return list;
  gfFreeArgValues(control, list);
  return nullptr;
}

}  // namespace

GFRow* gfAppendLoadedRow(GFControl* control, int kind) {
  GFTable* table = control->table;
  GFRowBuffer* buffer = &table->buffers[kind];
  if (gfBufferReserve(control->heap, table, kind, 1)) return nullptr;
  int32_t index = buffer->count;
  GFRow* row = gfNewRowRecord(control, buffer->rows, index);
  if (!row) return nullptr;
  GFRowExt* ext = gfRowExtAt(table, row, table->sharer_index);
  if (ext && index > 0) {
    const GFRowExt* prev = gfRowExtAt(table, buffer->rows[index - 1], table->sharer_index);
    int32_t per_detail = control->rows_per_detail > 0 ? control->rows_per_detail : 1;
    ext->y = prev ? prev->y : 0;
    if (index % per_detail == 0) ext->y += ext->height;
  }
  buffer->count++;
  gfShareSync(table);
  return row;
}

GFStoreState* gfStoreStateOf(GFControl* control) {
  if (!control->store) {
    auto* state = static_cast<GFStoreState*>(vm_mem_alloc(control->heap, sizeof(GFStoreState), 0));
    if (!state) return nullptr;
    memset(state, 0, sizeof *state);
    control->store = state;
  }
  return control->store;
}

int gfStoreFlag(const GFControl* control, uint32_t flag) {
  return control->store && (control->store->flags & flag) ? 1 : 0;
}

void* gfReadFileBlob(GFControl* control, const WCHAR* name) {
  VmFile file{};
  if (!name || !vm_file_open(control->heap, 0, &file, name, 0)) return nullptr;
  uint32_t size = vm_file_size(&file);
  auto* blob = size && size <= 0xFFFFFFFBu ? static_cast<uint8_t*>(vm_mem_alloc(control->heap, (size_t)size + 4, control->group))
                                           : nullptr;
  if (!blob) {
    vm_file_close(&file, 1);
    return nullptr;
  }
  memcpy(blob, &size, 4);
  if (vm_file_read(&file, blob + 4, size) != size) {
    vm_mem_free(control->heap, blob);
    vm_file_close(&file, 0);
    return nullptr;
  }
  vm_file_close(&file, 1);
  return blob;
}

void gfSwapItemValue(GFControl* control, int column, void* value) {
  switch (control->table->columns[column].type) {
    case GF_TYPE_NUMBER: vm_swap64(value); break;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME:
      vm_swap_datetime(static_cast<VmDateTime*>(value), 0);
      break;
    case GF_TYPE_DECIMAL: vm_swap_decimal(static_cast<VmDecimal*>(value)); break;
    case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG: vm_swap32(value); break;
    default: break;                       /* texts and the rest stay as stored */
  }
}

/* The row of the buffer kind a loaded value goes into: row `row`, made when it equals the
 * count; NULL for a bad row or column, or out of memory (*bad tells which). */
static GFRow* loaded_row(GFControl* control, int kind, int32_t row, int column, bool* bad) {
  GFTable* table = control->table;
  GFRowBuffer* buffer = &table->buffers[kind];
  *bad = row < 0 || row > buffer->count || column < 1 || column >= table->column_count;
  if (*bad) return nullptr;
  return row < buffer->count ? buffer->rows[row] : gfAppendLoadedRow(control, kind);
}

int gfStoreLoadedCopy(GFControl* control, int kind, int32_t row, int column, const void* value) {
  bool bad;
  GFRow* target = loaded_row(control, kind, row, column, &bad);
  if (!target) return bad ? GF_FAILED : 1;
  GFTable* table = control->table;
  gfItemFree(control->heap, table, column, &target->slots[column]);
  int failed = gfItemPutCopy(control->heap, table, column, &target->slots[column], value);
  gfRowCountStore(control, target);
  return failed;
}

int gfStoreLoadedItem(GFControl* control, int kind, int32_t row, int column, void* value) {
  GFTable* table = control->table;
  bool bad;
  GFRow* target = loaded_row(control, kind, row, column, &bad);
  if (!target) {
    vm_mem_free(control->heap, value);
    return bad ? GF_FAILED : 1;
  }
  gfItemFree(control->heap, table, column, &target->slots[column]);
  int failed = gfItemPut(control->heap, table, column, &target->slots[column], value);
  gfRowCountStore(control, target);
  return failed;
}

/* What a rows stream or an originals stream is written from: count rows of the table (the
 * control's own, or a crosstab's source table put in its place while they are written),
 * the arguments after a primary buffer's rows, the row headers of a full-state save. */
struct RowsSource {
  GFControl* control;
  GFTable* table;
  GFRow** rows;
  int32_t count;
  int kind;
  const GFArgValueList* args;
  bool full_state;
};

/* Writes the rows stream of source into out; with nested (out a stream's writer), the
 * nested instances of the rows into the children storage as each row is written. 0, or
 * the nested data's code. */
template <class O>
static int put_rows(O& out, IStorage* children, const RowsSource& source, bool nested) {
  GFControl* control = source.control;
  GFTable* table = control->table;
  GFRow** rows = source.rows;
  int32_t count = source.count;
  write_header(out, source.args != nullptr, table->column_count);
  if (source.kind == GF_PRIMARY) write_descriptors(out, table);
  int children_answer = 0;
  out.u32((uint32_t)count);
  for (int32_t r = 0; r < count && out.ok; r++) {
    GFRow* row = rows[r];
    GFRowHeader* header = &row->header;
    if (header->owner == 0) header->origin_row_id = header->row_id;
    if (source.full_state) {
      out.u16(header->status);
      out.u32(header->row_id);
      out.u32(header->origin_row_id);
      out.u32((uint32_t)header->change_count);
      out.u32((uint32_t)header->owner);
    }
    if (nested && children_answer == 0) {
      gfMakeNestedInstances(control, r);
      children_answer = gfWriteNestedData(children, control, r);
    }
    out.u32(kNullSize);
    for (int j = 1; j < table->column_count; j++) {
      void* value = gfItemGet(control->heap, table, j, &row->slots[j]);
      write_value(out, table->columns[j].type, value);
      gfItemRelease(control->heap, table, j, &row->slots[j], value);
    }
  }
  if (source.kind == GF_PRIMARY && source.args) write_arguments(out, source.args);
  return children_answer;
}

/* Writes the originals stream of source into out. */
template <class O>
static void put_originals(O& out, const RowsSource& source) {
  GFControl* control = source.control;
  GFTable* table = control->table;
  GFRow** rows = source.rows;
  int32_t count = source.count;
  write_header(out, 0, table->column_count);
  out.u32((uint32_t)count);
  std::vector<uint8_t> unchanged(4 * (size_t)table->column_count, 0xFF);   /* a null size each */
  for (int32_t r = 0; r < count && out.ok; r++) {
    const GFItemSlot* old = rows[r]->header.old_values;
    if (!old) {
      out.bytes(unchanged.data(), (uint32_t)unchanged.size());
      continue;
    }
    out.u32(kNullSize);                   /* column 0 keeps no original */
    for (int j = 1; j < table->column_count; j++) {
      GFSlotKind kind = old[j].kind();
      if (kind == GF_SLOT_UNCHANGED || gfIsBlobColumn(&table->columns[j])) {
        out.u32(kNullSize);
      } else if (kind == GF_SLOT_NULL) {
        out.u32(kWasNull);
      } else {
        void* value = gfItemGet(control->heap, table, j, &old[j]);
        if (value) write_value(out, table->columns[j].type, value);
        else out.u32(kWasNull);
        gfItemRelease(control->heap, table, j, &old[j], value);
      }
    }
  }
}

/* The rows stream and the originals stream of source written into a stream now: whether
 * every byte reached it (and, for the rows, the nested data's code). */
static int put_rows_into(IStream* stream, IStorage* children, const RowsSource& source, bool nested) {
  Out out(stream);
  if (!out.ok) return GF_STORAGE_FAILED;
  int answer = put_rows(out, children, source, nested);
  return out.finish() ? answer : GF_STORAGE_FAILED;
}
static bool put_originals_into(IStream* stream, const RowsSource& source) {
  Out out(stream);
  if (!out.ok) return false;
  put_originals(out, source);
  return out.finish();
}

/* A copy of source in the control's heap, for a stream made when its container is written;
 * NULL when out of memory. */
static RowsSource* keep_source(const RowsSource& source) {
  auto* kept = static_cast<RowsSource*>(vm_mem_alloc(source.control->heap, sizeof(RowsSource), 0));
  if (kept) *kept = source;
  return kept;
}
static void drop_source(void* context) {
  auto* source = static_cast<RowsSource*>(context);
  vm_mem_free(source->control->heap, source);
}
static bool produce_rows(void* context, IStream* into) {
  const RowsSource& source = *static_cast<RowsSource*>(context);
  TableInPlace in_place(source.control, source.table);
  return put_rows_into(into, nullptr, source, false) == 0;
}
static bool produce_originals(void* context, IStream* into) {
  const RowsSource& source = *static_cast<RowsSource*>(context);
  TableInPlace in_place(source.control, source.table);
  return put_originals_into(into, source);
}

/* Leaves a stream's bytes (counted: size) to be made when its container is written
 * (gfStreamDefer): true when they will be, false when the caller writes them now. */
static bool defer_stream(IStream* stream, const RowsSource& source, uint64_t size,
                         bool (*produce)(void*, IStream*)) {
  if (size > UINT32_MAX) return false;
  RowsSource* kept = keep_source(source);
  if (!kept) return false;
  if (gfStreamDefer(stream, (uint32_t)size, produce, drop_source, kept)) return true;
  drop_source(kept);
  return false;
}

/* Writes the stream of count rows of the control's table (its columns and row headers) with
 * the arguments args after a primary buffer's rows; with nested, the nested instances of the
 * primary rows into the children storage. With at_save, a stream without nested instances
 * may be left to be made when its container is written. 0 or -8. */
static int write_rows(IStream* stream, IStorage* children, GFControl* control, GFRow** rows,
                      int32_t count, int kind, const GFArgValueList* args, bool nested, bool at_save) {
  GFTable* table = control->table;
  if (count < 0 || (count > 0 && !rows)) return GF_STORAGE_FAILED;
  RowsSource source{control, table, rows, count, kind, args, gfStoreFlag(control, GF_SS_FULL_STATE) != 0};
  /* nested instances hang from the rows of the primary buffer only */
  nested = nested && children && kind == GF_PRIMARY && rows == table->buffers[GF_PRIMARY].rows &&
           gfForEachObject(control, nullptr, [](GFControl*, GFObject*, void*) { return 1; }, GF_OBJ_REPORT);
  if (at_save && !nested && gfStreamDefers(stream)) {
    CountOut count_out;
    put_rows(count_out, nullptr, source, false);
    if (defer_stream(stream, source, count_out.size, produce_rows)) return 0;
  }
  return put_rows_into(stream, children, source, nested);
}

/*
** Reads the source rows that the virtual machine keeps in the crosstab's saved storage back
** into its source table: the stream the caller names (a nested crosstab must name one) or
** "data". Meanwhile the control's page and object aggregate lists and its groups are set
** aside, so that nothing is computed over rows of other columns, and the control carries
** the loading mark, which it gets back as it was. 0, or the load's code.
*/
static int load_saved_source(GFControl* control, GFCrosstabObject* crosstab, const WCHAR* child_name) {
  if ((control->flags_b & GF_FB_NESTED_CHILD) && !child_name) return GF_STORAGE_FAILED;
  GFStoreState* state = gfStoreStateOf(control);
  if (!state) return GF_STORAGE_FAILED;
  uint32_t loading = state->flags & GF_SS_LOADING;
  GFAggregateList* page = control->page_aggregates;
  GFAggregateList* objects = control->object_aggregates;
  GFGroup* groups = control->groups;
  control->page_aggregates = control->object_aggregates = nullptr;
  control->groups = nullptr;
  state->flags |= GF_SS_LOADING;
  int answer = gfLoadDataStreamOf(crosstab->saved_storage, control, child_name ? child_name : u"data");
  state->flags = (state->flags & ~GF_SS_LOADING) | loading;
  control->page_aggregates = page;
  control->object_aggregates = objects;
  control->groups = groups;
  return answer;
}

int gfWriteDataStream(IStream* stream, IStorage* children, GFControl* control, GFRow** rows,
                      int32_t count, const WCHAR* child_name, int kind, bool at_save) {
  GFTable* table = control ? control->table : nullptr;
  if (!table || kind < GF_PRIMARY || kind > GF_FILTER) return GF_STORAGE_FAILED;
  int answer;
  if (GFCrosstabObject* crosstab = crosstab_of(control)) {
    /* The source rows of the last retrieve, not the rows handed in (the control's own, of
       other columns); the retrieve's arguments are kept in the control's table. Rows that
       the virtual machine keeps in a saved storage are read back first. */
    GFTable* source = crosstab->source_table;
    if (crosstab->saved_storage && (!source || !source->buffers[GF_PRIMARY].rows)) {
      if (int loaded = load_saved_source(control, crosstab, child_name)) return loaded;
      source = crosstab->source_table;
    }
    if (!source) return GF_STORAGE_FAILED;               /* never retrieved: no source rows to save */
    TableInPlace in_place(control, source);
    GFRowBuffer* b = &source->buffers[kind];
    answer = write_rows(stream, children, control, b->rows, b->count, kind, table->arg_values, false, at_save);
  } else {
    answer = write_rows(stream, children, control, rows, count, kind, table->arg_values, true, at_save);
  }
  return answer ? answer : gfWriteDropdownData(control, children);
}

/* Writes the originals of count rows of the control's table: now, or with at_save perhaps
 * when the container is written. 0 or -8. */
static int write_originals(IStream* stream, GFControl* control, GFRow** rows, int32_t count, bool at_save) {
  RowsSource source{control, control->table, rows, count, GF_PRIMARY, nullptr, false};
  if (at_save && gfStreamDefers(stream)) {
    CountOut count_out;
    put_originals(count_out, source);
    if (defer_stream(stream, source, count_out.size, produce_originals)) return 0;
  }
  return put_originals_into(stream, source) ? 0 : GF_STORAGE_FAILED;
}

int gfWriteOriginalData(IStream* stream, GFControl* control, GFRow** rows, int32_t count, bool at_save) {
  GFTable* table = control ? control->table : nullptr;
  if (!table) return 0;
  if (GFCrosstabObject* crosstab = crosstab_of(control)) {
    GFTable* source = crosstab->source_table;
    if (!source) return 0;
    /* rows of the source table only: the control's own rows have other columns */
    bool of_source = false;
    for (const GFRowBuffer& b : source->buffers) of_source = of_source || (rows == b.rows && count <= b.count);
    TableInPlace in_place(control, source);
    return write_originals(stream, control, rows, of_source ? count : 0, at_save);
  }
  return write_originals(stream, control, rows, count, at_save);
}

/* Reads the rows of a stream (after its header and descriptors) into the buffer kind of the
 * control's table: 0, or -8 with the rows read so far kept. */
static int read_rows(In& in, GFControl* control, int kind) {
  GFTable* table = control->table;
  bool full_state = gfStoreFlag(control, GF_SS_FULL_STATE);
  bool keep_owners = full_state && control->identity && gfStoreFlag(control, GF_SS_KEEP_OWNERS);
  uint32_t count;
  /* every row holds at least its columns' sizes (and its header in full state) */
  uint64_t least = 4ull * (uint64_t)table->column_count + (full_state ? kRowHeaderBytes : 0);
  if (!in.u32(&count) || (uint64_t)count > in.left / least) return GF_STORAGE_FAILED;
  if (gfBufferReserve(control->heap, table, kind, (int32_t)count)) return GF_STORAGE_FAILED;
  Scratch scratch;
  bool fetched = kind == GF_PRIMARY && rows_as_fetched(table);
  std::vector<GFFetchedValue> values(fetched ? (size_t)table->column_count : 0);
  std::vector<uint32_t> offsets(values.size());
  for (uint32_t r = 0; r < count; r++) {
    int32_t at = table->buffers[kind].count;
    uint16_t status = 0;
    uint32_t row_id = 0, origin = 0, changes = 0, owner = 0, size;
    if (full_state && !(in.u16(&status) && in.u32(&row_id) && in.u32(&origin) &&
                        in.u32(&changes) && in.u32(&owner)))
      return GF_STORAGE_FAILED;
    if (!in.u32(&size) || size != kNullSize) return GF_STORAGE_FAILED;   /* the row header has no value */
    if (keep_owners && owner >= (uint32_t)control->identity->count) return GF_STORAGE_FAILED;
    if (row_id > (uint32_t)INT32_MAX) return GF_STORAGE_FAILED;          /* past the id counter new rows count on */
    if (fetched && load_fetched_row(in, control, &scratch, values.data(), offsets.data())) return GF_STORAGE_FAILED;
    for (int j = 1; !fetched && j < table->column_count; j++)
      if (!in.u32(&size) || load_item(in, control, kind, at, j, size, &scratch)) return GF_STORAGE_FAILED;
    if (at >= table->buffers[kind].count) return GF_STORAGE_FAILED;      /* a table of the row header alone */
    GFRowHeader* header = &table->buffers[kind].rows[at]->header;
    header->status = status;
    header->row_id = row_id;
    header->origin_row_id = origin;
    header->change_count = changes;
    header->owner = keep_owners ? (int32_t)owner : 1;
    if (row_id > (uint32_t)table->last_row_id) table->last_row_id = (int32_t)row_id;
  }
  return 0;
}

/* The table a crosstab stream of `columns` entries reads into: for the primary buffer a new
 * source table built from the descriptors, which takes the old one's place (the old one
 * stays when the descriptors do not read); for the delete and filter buffers the source
 * table in place, of as many columns. NULL when there is none to read into. */
static GFTable* crosstab_target(In& in, GFControl* control, GFCrosstabObject* crosstab, int64_t columns,
                                int kind) {
  if (kind != GF_PRIMARY) {
    GFTable* source = crosstab->source_table;
    return source && columns == source->column_count ? source : nullptr;
  }
  GFTable* source = read_source_table(in, control, columns);
  if (!source) return nullptr;
  gfFreeTable(control->heap, crosstab->source_table);
  crosstab->source_table = source;
  return source;
}

int gfReadDataStream(IStream* stream, GFControl* control, IStorage* top_children,
                     IStorage* nested_children, int kind) {
  GFTable* table = control ? control->table : nullptr;
  if (!table || kind < GF_PRIMARY || kind > GF_FILTER) return GF_STORAGE_FAILED;
  In in(stream);
  int arguments = 0;
  int64_t columns = in.ok ? read_header(in, &arguments) : GF_FAILED;
  if (columns < 0) return GF_STORAGE_FAILED;
  int answer;
  if (GFCrosstabObject* crosstab = crosstab_of(control)) {
    /* The rows go where a crosstab retrieve puts them: into the source table. */
    GFTable* source = crosstab_target(in, control, crosstab, columns, kind);
    if (!source) return GF_STORAGE_FAILED;
    TableInPlace in_place(control, source);
    answer = read_rows(in, control, kind);
  } else {
    if (columns != table->column_count || (kind == GF_PRIMARY && !read_descriptors(in, table))) return GF_STORAGE_FAILED;
    answer = read_rows(in, control, kind);
  }
  if (answer) return answer;
  if (kind == GF_PRIMARY && arguments) {
    GFArgValueList* list = read_arguments(in, control);
    if (!list) return GF_STORAGE_FAILED;
    gfFreeArgValues(control, table->arg_values);
    table->arg_values = list;
  }
  bool nested = (control->flags_b & GF_FB_NESTED_CHILD) && control->nested;
  return gfReadDropdownData(control, nested ? nested_children : top_children);
}

/* Reads an originals stream into the rows of the buffer kind of the control's table. */
static int read_originals(IStream* stream, GFControl* control, int kind) {
  GFTable* table = control->table;
  In in(stream);
  int arguments = 0;
  if (!in.ok || read_header(in, &arguments) != table->column_count) return GF_STORAGE_FAILED;
  uint32_t count;
  GFRowBuffer* buffer = &table->buffers[kind];
  if (!in.u32(&count) || count > (uint32_t)buffer->count) return GF_STORAGE_FAILED;
  /* a row with nothing changed: a null size for each column (alike in either order) */
  std::vector<uint8_t> unchanged(4 * (size_t)table->column_count, 0xFF);
  for (uint32_t r = 0; r < count; r++) {
    if (in.skip_equal(unchanged.data(), (uint32_t)unchanged.size())) continue;
    GFRowHeader* header = &buffer->rows[r]->header;
    for (int j = 0; j < table->column_count; j++) {
      uint32_t size;
      if (!in.u32(&size)) return GF_STORAGE_FAILED;
      if (size == kNullSize) continue;
      if (j == 0 || gfIsBlobColumn(&table->columns[j])) return GF_STORAGE_FAILED;   /* never written */
      if (!header->old_values) {
        size_t n = (size_t)table->column_count;
        auto* words = static_cast<GFItemSlot*>(vm_mem_alloc(control->heap, sizeof(GFItemSlot) * n, 0));
        if (!words) return GF_STORAGE_FAILED;
        for (size_t k = 0; k < n; k++) words[k].set_unchanged();
        header->old_values = words;
      }
      void* value = nullptr;
      if (size != kWasNull && !(value = read_value(in, control, j, size))) return GF_STORAGE_FAILED;
      GFItemSlot* old = &header->old_values[j];
      gfItemFree(control->heap, table, j, old);
      if (gfItemPut(control->heap, table, j, old, value)) return GF_STORAGE_FAILED;
    }
  }
  return 0;
}

int gfReadOriginalValues(IStream* stream, GFControl* control, int kind) {
  if (!control || !control->table || kind < GF_PRIMARY || kind > GF_FILTER) return GF_STORAGE_FAILED;
  if (GFCrosstabObject* crosstab = crosstab_of(control)) {
    if (!crosstab->source_table) return GF_STORAGE_FAILED;
    TableInPlace in_place(control, crosstab->source_table);
    return read_originals(stream, control, kind);
  }
  return read_originals(stream, control, kind);
}

GFTable* gfSavedRowsTable(GFControl* control) {
  GFCrosstabObject* crosstab = control ? crosstab_of(control) : nullptr;
  if (crosstab) return crosstab->source_table;
  return control ? control->table : nullptr;
}
