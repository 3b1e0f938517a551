/* itemstore.cpp - the one way into and out of an item slot or an old-value word: put a
 * value, get it to read, release what get answered, free a value that leaves its slot.
 * A backend per storage mode does the work: the memory backend holds values in blocks, the
 * disk backend in the temporary value file; values of the number types live in the slot
 * itself in both modes. */
#include <string.h>

#include "data/data.h"
#include "data/diskstore.h"

/* ---- Memory backend ------------------------------------------------------------------------ */

static int memory_put(VM_HEAP, GFTable*, int, GFItemSlot* slot, void* value) {
  slot->set_value(value);
  return 0;
}

/* The slot's own value: nothing is copied, so nothing needs releasing. */
static void* memory_get(VM_HEAP, GFTable*, int, const GFItemSlot* slot) { return slot->value(); }

static void memory_release(VM_HEAP, GFTable*, int, void*) {}

static void memory_free(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot) {
  if (gfIsBlobColumn(&table->columns[column])) gfBlobRelease(heap, slot->value());
  else vm_mem_free(heap, slot->value());
}

/* What a storage mode does with values. put takes over the value (a backend that copies it
 * away frees the block); get answers a block to read that release gives back. */
struct ItemBackend {
  uint8_t slot_kind;                      /* the GFSlotKind its slots carry */
  int (*put)(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot, void* value);
  void* (*get)(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot);
  void (*release)(VM_HEAP heap, GFTable* table, int column, void* value);
  void (*free)(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot);
};

/* ---- Held values ------------------------------------------------------------------------------ */

/* Copies the value into the slot and frees its block. */
static int held_put(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot, void* value) {
  slot->set_held(table->columns[column].type, value);
  vm_mem_free(heap, value);
  return 0;
}

static void* held_get(VM_HEAP, GFTable* table, int column, const GFItemSlot* slot) {
  return gfHeldValue(slot, table->columns[column].type);
}

static void held_release(VM_HEAP, GFTable*, int, void*) {}

static void held_free(VM_HEAP, GFTable*, int, GFItemSlot*) {}

static const ItemBackend held_backend_entry = {GF_SLOT_HELD, held_put, held_get, held_release,
                                               held_free};

/* ---- Embedded values ------------------------------------------------------------------------ */

/* A value copied into its row's own block when the row was fetched: read in place; it
 * goes with the block, so freeing the slot frees nothing. Only gfItemPutEmbedded makes one:
 * no store chooses this backend, and one that did would fail. */
static int embedded_put(VM_HEAP, GFTable*, int, GFItemSlot*, void*) { return 1; }

static void embedded_free(VM_HEAP, GFTable*, int, GFItemSlot*) {}

static const ItemBackend embedded_backend_entry = {GF_SLOT_EMBEDDED, embedded_put, memory_get,
                                                   memory_release, embedded_free};

/* ---- Disk backend ------------------------------------------------------------------------------ */

/* Writes the value to the table's value file and frees its block. Until the file exists
 * (a retrieve makes it; a table whose file cannot be made is in memory mode) values stay
 * in memory. 1 when the write failed: the caller is told, the value is gone from memory
 * and never stands in the slot. */
static int disk_put(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot, void* value) {
  if (!table->disk_store) return memory_put(heap, table, column, slot, value);
  int64_t at = gfDiskStoreWriteValue(table, column, value);
  vm_mem_free(heap, value);
  if (at < 0) return 1;
  slot->set_offset(at);
  return 0;
}

/* A value read back into a new block. A value that cannot be read is no null: the
 * operation unwinds to its entry, which fails. */
static void* disk_get(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot) {
  if (!table->disk_store) return nullptr;  /* no file: an offset is never this table's value */
  void* value = gfDiskStoreReadValue(heap, table, column, slot->offset());
  if (!value) throw GFUnwind{GF_UNWIND_VALUE_FILE};
  return value;
}

static void disk_release(VM_HEAP heap, GFTable*, int, void* value) { vm_mem_free(heap, value); }

/* File space is reclaimed only when all rows go. */
static void disk_free(VM_HEAP, GFTable*, int, GFItemSlot*) {}

/* ---- Backend table ---------------------------------------------------------------------------- */

/* ORDER: GFStorageMode. */
static const ItemBackend backends[] = {
    {GF_SLOT_VALUE, memory_put, memory_get, memory_release, memory_free},   /* memory */
    {GF_SLOT_OFFSET, disk_put, disk_get, disk_release, disk_free},          /* disk */
};

static const ItemBackend* memory_backend() { return &backends[GF_STORAGE_MEMORY]; }

/* The backend that reads a slot: chosen by what the slot holds, never by the table's mode,
 * so an offset is never taken for a pointer. NULL for null, header and unchanged slots. */
static const ItemBackend* backend_of_slot(const GFItemSlot* slot) {
  GFSlotKind kind = slot->kind();
  if (kind == GF_SLOT_HELD) return &held_backend_entry;
  if (kind == GF_SLOT_EMBEDDED) return &embedded_backend_entry;
  for (const ItemBackend& b : backends)
    if (b.put && b.slot_kind == kind) return &b;
  return nullptr;
}

/* The backend that stores a value of a column: the table's mode for ordinary columns;
 * blobs and the row header always stay in memory. */
static const ItemBackend* backend_for_put(const GFTable* table, int column) {
  if (column < 1 || gfIsBlobColumn(&table->columns[column])) return memory_backend();
  if (gfItemHeldType(table->columns[column].type)) return &held_backend_entry;
  int mode = table->storage_mode;
  if (mode < 0 || mode >= (int)(sizeof backends / sizeof backends[0]) || !backends[mode].put)
    return memory_backend();
  return &backends[mode];
}

/* ---- The seam ---------------------------------------------------------------------------------- */

void gfBlobRelease(VM_HEAP heap, void* value) {
  /* A blob implementation frees what the value holds here before the block goes. */
  vm_mem_free(heap, value);
}

int gfItemPut(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot, void* value) {
  if (!value) {
    slot->set_null();
    return 0;
  }
  const ItemBackend* backend = backend_for_put(table, column);
  if (backend->put(heap, table, column, slot, value) == 0) return 0;
  slot->set_null();    /* a value that could not be stored reads as null */
  return 1;
}

int gfItemPutCopy(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot,
                  const void* value) {
  slot->set_null();
  if (!value) return 0;
  const ItemBackend* backend = backend_for_put(table, column);
  int type = table->columns[column].type;
  if (backend == &held_backend_entry) {
    slot->set_held(type, value);
    return 0;
  }
  if (backend->slot_kind == GF_SLOT_OFFSET && table->disk_store) {
    int64_t at = gfDiskStoreWriteValue(table, column, value);
    if (at < 0) return 1;
    slot->set_offset(at);
    return 0;
  }
  const GFItemTypeInfo* info = gfItemTypeInfo(type);
  if (!info || info->value_size == 0) return 0;   /* blobs and the header take no copy */
  size_t bytes = (size_t)gfItemValueSize(type, 0, value);
  void* copy = table->flags & GF_TF_FETCHING ? vm_mem_alloc_packed(heap, bytes, 0)
                                             : vm_mem_alloc(heap, bytes, 0);
  if (!copy) return 1;
  memcpy(copy, value, bytes);
  slot->set_value(copy);
  return 0;
}

int32_t gfItemEmbeddedSize(const GFTable* table, int column) {
  if (backend_for_put(table, column) != memory_backend() ||
      gfIsBlobColumn(&table->columns[column]))
    return 0;
  const GFItemTypeInfo* info = gfItemTypeInfo(table->columns[column].type);
  if (!info || info->value_size == 0) return 0;
  return info->value_size > 0 ? info->value_size : GF_EMBED_TEXT;
}

void gfItemPutEmbedded(GFItemSlot* slot, void* at, const void* value, size_t bytes) {
  memcpy(at, value, bytes);
  slot->set_embedded(at);
}

void* gfItemGetStored(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot) {
  const ItemBackend* backend = backend_of_slot(slot);
  return backend ? backend->get(heap, table, column, slot) : nullptr;
}

void gfItemReleaseStored(VM_HEAP heap, GFTable* table, int column, const GFItemSlot* slot,
                         void* value) {
  if (!value) return;
  if (const ItemBackend* backend = backend_of_slot(slot))
    backend->release(heap, table, column, value);
}

void gfBlobFreeHook(int, const void*) {}  /* a blob holds nothing outside its value here */

void gfItemFree(VM_HEAP heap, GFTable* table, int column, GFItemSlot* slot) {
  const ItemBackend* backend = backend_of_slot(slot);
  if (!backend) return;    /* null, header and unchanged words own nothing */
  int type = table->columns[column].type;
  if (type == 7 || type == 8) gfBlobFreeHook(type, slot->kind() == GF_SLOT_VALUE ? slot->value() : nullptr);
  backend->free(heap, table, column, slot);
  slot->set_null();
}

void* gfItemCopyValue(VM_HEAP heap, int type, const void* value) {
  if (!value) return nullptr;
  const GFItemTypeInfo* info = gfItemTypeInfo(type);
  if (!info || info->value_size == 0) return nullptr;   /* blobs and the header */
  int32_t bytes = gfItemValueSize(type, 0, value);
  void* copy = vm_mem_alloc(heap, (size_t)bytes, 0);
  if (copy) memcpy(copy, value, (size_t)bytes);
  return copy;
}
