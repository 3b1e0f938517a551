/* blobs.cpp - the state of a control carried between controls, processes and devices: the
 * identity table of the owners of its rows, the full-state blob (a memory storage of the
 * whole state), the change blob (the rows whose status is not 0 with their current and
 * original values, applied to a control holding the same rows) and the state-status blob.
 * Blobs handed in are untrusted: every count is checked against the bytes left. */
#include <cstring>

#include "data/data.h"
#include "data/groups.h"
#include "model/model.h"
#include "store/store.h"
#include "view/layout.h"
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
    ok = out.put((int32_t)e.owner) && out.put(e.counter) && out.put(e.saved);
  }
  for (int32_t i = 0; i < table->count; i++) table->entries[i].saved = table->entries[i].counter;
  return ok ? 1 : 0;
}

int gfReadIdentityTable(GFControl* control, void* source, int32_t** map, int mode, int, int empty) {
  if (map) *map = nullptr;
  Words in{mode, source};
  int32_t count;
  if (!source || !in.get(&count) || count < 0) return -1;
  if (count > GF_IDENTITY_MAX) return -2;
  int32_t map_size = count + (empty ? 0 : 1);
  auto* owners = static_cast<int32_t*>(vm_mem_alloc(control->heap, sizeof(int32_t) * (size_t)(map_size ? map_size : 1), 0));
  if (!owners) return -2;
  memset(owners, 0, sizeof(int32_t) * (size_t)(map_size ? map_size : 1));
  bool made = control->identity == nullptr;
  GFIdentityTable* table = gfIdentityTableOf(control, map_size > GF_IDENTITY_MAX ? map_size : GF_IDENTITY_MAX);
  int answer = table ? 1 : -2;
  if (table) {
    if (made && empty) table->entries[0].owner = 0;   /* an empty control owns no rows yet */
    for (int32_t i = table->count; i < count; i++) table->entries[i] = GFIdentityEntry{};
    if (table->count < count) table->count = count;
    /* unsaved local changes refuse the blob */
    for (int32_t i = 0; i < table->count && answer == 1; i++)
      if (table->entries[i].counter != table->entries[i].saved) answer = -2;
  }
  for (int32_t k = 0; k < count && answer == 1; k++) {
    int32_t owner, counter, saved;
    if (!in.get(&owner) || !in.get(&counter) || !in.get(&saved)) {
      answer = -1;
      break;
    }
    int32_t local = -1;
    for (int32_t i = 0; i < table->count && local < 0; i++)
      if (owner && table->entries[i].owner == (uint32_t)owner) local = i;
    for (int32_t i = 0; i < table->count && local < 0; i++)
      if (!table->entries[i].owner) {
        local = i;
        table->entries[i] = GFIdentityEntry{(uint32_t)owner, counter, saved, 0};
      }
    if (local < 0 && table->count >= GF_IDENTITY_MAX) answer = -2;   /* a third owner */
    else if (local < 0) {
      local = table->count++;
      table->entries[local] = GFIdentityEntry{(uint32_t)owner, counter, saved, 0};
    }
    if (answer == 1) owners[k] = local;
  }
  if (answer == 1 && map) *map = owners;
  else vm_mem_free(control->heap, owners);
  return answer;
}
