/* diskstore.cpp - the temporary value file of the disk row store: the file made in the
 * system's temporary folder, value records appended and read back field by field, the
 * file cut back when all rows go, and every value moved when a table switches modes. */
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "data/diskstore.h"

static const unsigned char magic[GF_DISK_MAGIC_SIZE] = {'G', 'F', 'T', 'M'};

#define TEMP_FOLDER_MAX 260               /* a longer temporary folder makes no file */

int gfDiskStoreOpen(VM_HEAP heap, GFTable* table) {
  if (table->storage_mode != GF_STORAGE_DISK) {
    table->storage_mode = GF_STORAGE_MEMORY;
    return table->storage_mode == GF_STORAGE_DISK;
  }
  if (table->disk_store) return 0;
  const char* folder = getenv("TMPDIR");
  if (!folder || !folder[0]) folder = "/tmp";
  size_t length = strlen(folder);
  auto* store = vm_mem_new<GFDiskStoreFile>(heap, 0);
  if (!store || length == 0 || length >= TEMP_FOLDER_MAX) {
    vm_mem_free(heap, store);
    table->storage_mode = GF_STORAGE_MEMORY;
    return 1;
  }
  snprintf(store->path, sizeof store->path, "%s/SXGFXXXXXX", folder);
  store->fd = mkstemp(store->path);
  if (store->fd < 0 || pwrite(store->fd, magic, sizeof magic, 0) != (ssize_t)sizeof magic) {
    if (store->fd >= 0) {
      close(store->fd);
      unlink(store->path);
    }
    vm_mem_free(heap, store);
    table->storage_mode = GF_STORAGE_MEMORY;
    return 1;
  }
  /* The name goes at once: the open descriptor keeps the file, and no way out of the
   * process (a crash, a control freed without its table) leaves the values on disk. */
  unlink(store->path);
  store->end = GF_DISK_MAGIC_SIZE;
  table->disk_store = store;
  return 0;
}

void gfDiskStoreClose(VM_HEAP heap, GFTable* table) {
  GFDiskStoreFile* store = table->disk_store;
  if (!store) return;
  close(store->fd);                       /* its name went when it was made */
  vm_mem_free(heap, store);
  table->disk_store = nullptr;
}

void gfDiskStoreTruncate(GFTable* table) {
  GFDiskStoreFile* store = table->disk_store;
  if (!store) return;
  if (ftruncate(store->fd, GF_DISK_MAGIC_SIZE) != 0) store->error = errno;
  store->end = GF_DISK_MAGIC_SIZE;
}

const WCHAR* gfDiskStoreErrorText(const GFTable* table) {
  if (!table->disk_store || !table->disk_store->error) return u"";
  return u"The temporary value file could not be written or read.";
}

/* ---- Records ------------------------------------------------------------------------------- */

/* Bytes of the fixed-size record of a type; 0 for texts and types without a record. */
static int32_t record_size(int type) {
  switch (type) {
    case GF_TYPE_NUMBER: return 8;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: return 12;
    case GF_TYPE_DECIMAL: return 16;
    case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG: return 4;
    default: return 0;
  }
}

static void put_le(unsigned char* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; i++) p[i] = (unsigned char)(v >> (8 * i));
}
static uint64_t get_le(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = 0; i < bytes; i++) v |= (uint64_t)p[i] << (8 * i);
  return v;
}

/* The record bytes of a fixed-size value, field by field. */
static void encode(int type, const void* value, unsigned char* out) {
  switch (type) {
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      const VmDateTime* d = (const VmDateTime*)value;
      put_le(out, (uint32_t)d->microseconds, 4);
      put_le(out + 4, (uint16_t)d->year, 2);
      out[6] = d->month; out[7] = d->day; out[8] = d->hour;
      out[9] = d->minute; out[10] = d->second; out[11] = d->reserved;
      break;
    }
    case GF_TYPE_DECIMAL: {
      const VmDecimal* d = (const VmDecimal*)value;
      put_le(out, d->reserved, 2);
      out[2] = d->scale; out[3] = d->sign;
      put_le(out + 4, d->hi, 4);
      put_le(out + 8, d->lo, 8);
      break;
    }
    default:                              /* number, real, long, ulong: their bytes */
      memcpy(out, value, (size_t)record_size(type));
  }
}

static void decode(int type, const unsigned char* in, void* value) {
  switch (type) {
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      VmDateTime* d = (VmDateTime*)value;
      d->microseconds = (int32_t)(uint32_t)get_le(in, 4);
      d->year = (int16_t)(uint16_t)get_le(in + 4, 2);
      d->month = in[6]; d->day = in[7]; d->hour = in[8];
      d->minute = in[9]; d->second = in[10]; d->reserved = in[11];
      break;
    }
    case GF_TYPE_DECIMAL: {
      VmDecimal* d = (VmDecimal*)value;
      d->reserved = (uint16_t)get_le(in, 2);
      d->scale = in[2]; d->sign = in[3];
      d->hi = (uint32_t)get_le(in + 4, 4);
      d->lo = get_le(in + 8, 8);
      break;
    }
    default:
      memcpy(value, in, (size_t)record_size(type));
  }
}

/* Writes all bytes at offset; false with the store's error set. */
static bool write_at(GFDiskStoreFile* store, const unsigned char* bytes, size_t size, int64_t at) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(store->fd, bytes + done, size - done, (off_t)(at + (int64_t)done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      store->error = n < 0 ? errno : EIO;
      return false;
    }
    done += (size_t)n;
  }
  return true;
}

static bool read_at(GFDiskStoreFile* store, unsigned char* bytes, size_t size, int64_t at) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(store->fd, bytes + done, size - done, (off_t)(at + (int64_t)done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {                         /* a short file is a failure, never a value */
      store->error = n < 0 ? errno : EIO;
      return false;
    }
    done += (size_t)n;
  }
  return true;
}

int64_t gfDiskStoreWriteValue(GFTable* table, int column, const void* value) {
  GFDiskStoreFile* store = table->disk_store;
  if (!store) return GF_FAILED;
  int type = table->columns[column].type;
  std::string record;
  if (type == GF_TYPE_CHAR || type == GF_TYPE_TIMESTAMP) {
    const WCHAR* text = (const WCHAR*)value;
    int32_t bytes = (int32_t)(sizeof(WCHAR) * (size_t)lstrlenW(text));
    record.resize(4 + (size_t)bytes);
    put_le((unsigned char*)&record[0], (uint32_t)bytes, 4);
    for (int32_t i = 0; i < bytes / 2; i++) put_le((unsigned char*)&record[4 + 2 * (size_t)i], text[i], 2);
  } else {
    int32_t size = record_size(type);
    if (!size) return GF_FAILED;
    record.resize((size_t)size);
    encode(type, value, (unsigned char*)&record[0]);
  }
  int64_t at = store->end;
  if (!write_at(store, (const unsigned char*)record.data(), record.size(), at)) return GF_FAILED;
  store->end += (int64_t)record.size();
  return at;
}

void* gfDiskStoreReadValue(VM_HEAP heap, GFTable* table, int column, int64_t offset) {
  GFDiskStoreFile* store = table->disk_store;
  if (!store || offset < GF_DISK_MAGIC_SIZE || offset >= store->end) {
    if (store) store->error = EINVAL;     /* never hand out the magic or bytes past the end */
    return nullptr;
  }
  int type = table->columns[column].type;
  if (type == GF_TYPE_CHAR || type == GF_TYPE_TIMESTAMP) {
    unsigned char head[4];
    if (!read_at(store, head, 4, offset)) return nullptr;
    uint32_t bytes = (uint32_t)get_le(head, 4);
    if ((bytes & 1) || (int64_t)bytes > store->end - offset - 4) {
      store->error = EINVAL;
      return nullptr;
    }
    std::string raw(bytes, '\0');
    if (bytes && !read_at(store, (unsigned char*)&raw[0], bytes, offset + 4)) return nullptr;
    WCHAR* text = (WCHAR*)vm_mem_alloc(heap, bytes + sizeof(WCHAR), 0);
    if (!text) return nullptr;
    for (uint32_t i = 0; i < bytes / 2; i++) text[i] = (WCHAR)get_le((const unsigned char*)&raw[2 * i], 2);
    text[bytes / 2] = 0;
    return text;
  }
  int32_t size = record_size(type);
  unsigned char bytes[16];
  if (!size || !read_at(store, bytes, (size_t)size, offset)) return nullptr;
  void* value = vm_mem_alloc(heap, type == GF_TYPE_DATETIME || type == GF_TYPE_DATE ||
                                           type == GF_TYPE_TIME ? sizeof(VmDateTime)
                                       : type == GF_TYPE_DECIMAL ? sizeof(VmDecimal) : (size_t)size, 0);
  if (value) decode(type, bytes, value);
  return value;
}

/* ---- Switching modes ---------------------------------------------------------------------- */

/* Every slot and old-value word of the three buffers that a switch moves: a memory value
 * of a non-blob column going to the file (values in blocks of their own and values
 * embedded in their row), or an offset coming back. */
template <class Visit>
static void each_movable(GFTable* table, uint8_t kind, Visit visit) {
  auto moves = [kind](const GFItemSlot& slot) {
    GFSlotKind k = slot.kind();
    return k == kind || (kind == GF_SLOT_VALUE && k == GF_SLOT_EMBEDDED);
  };
  for (GFRowBuffer& b : table->buffers)
    for (int32_t r = 0; r < b.count; r++) {
      GFRow* row = b.rows[r];
      for (int c = 1; c < table->column_count; c++) {
        if (gfIsBlobColumn(&table->columns[c])) continue;
        if (moves(row->slots[c])) visit(c, &row->slots[c]);
        if (row->header.old_values && moves(row->header.old_values[c]))
          visit(c, &row->header.old_values[c]);
      }
    }
}

int gfDiskStoreSwitch(VM_HEAP heap, GFTable* table, int mode) {
  if ((mode != GF_STORAGE_MEMORY && mode != GF_STORAGE_DISK) || mode == table->storage_mode)
    return 0;
  if (table->query_state) return 1;       /* criteria rows hold texts of any column */
  if (mode == GF_STORAGE_DISK) {
    table->storage_mode = GF_STORAGE_DISK;
    if (gfDiskStoreOpen(heap, table)) return 1;
    std::vector<int64_t> offsets;
    bool ok = true;
    each_movable(table, GF_SLOT_VALUE, [&](int c, GFItemSlot* slot) {
      int64_t at = ok ? gfDiskStoreWriteValue(table, c, slot->value()) : -1;
      ok = at >= 0;
      offsets.push_back(at);
    });
    if (!ok) {                            /* nothing moved: the values stay in memory */
      gfDiskStoreClose(heap, table);
      table->storage_mode = GF_STORAGE_MEMORY;
      return 1;
    }
    size_t i = 0;
    each_movable(table, GF_SLOT_VALUE, [&](int, GFItemSlot* slot) {
      if (slot->kind() == GF_SLOT_VALUE) vm_mem_free(heap, slot->value());
      slot->set_offset(offsets[i++]);
    });
    return 0;
  }
  std::vector<void*> values;
  bool ok = true;
  each_movable(table, GF_SLOT_OFFSET, [&](int c, GFItemSlot* slot) {
    void* value = ok ? gfDiskStoreReadValue(heap, table, c, slot->offset()) : nullptr;
    ok = value != nullptr;
    values.push_back(value);
  });
  if (!ok) {                              /* nothing moved: the values stay in the file */
    for (void* v : values) vm_mem_free(heap, v);
    return 1;
  }
  size_t i = 0;
  each_movable(table, GF_SLOT_OFFSET, [&](int, GFItemSlot* slot) {
    slot->set_value(values[i++]);
  });
  gfDiskStoreClose(heap, table);
  table->storage_mode = GF_STORAGE_MEMORY;
  return 0;
}
