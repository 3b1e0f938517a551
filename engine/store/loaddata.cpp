/* loaddata.cpp - a control's data and state read back from a storage: the data streams of
 * the three buffers and their originals with the rebuild of sort, filter, groups and display
 * that follows, one named stream on its own, the definitions of nested children from
 * "gfstg" through its look-up index, and a whole control from a full-state storage. What a
 * loaded control keeps open (the root, "gfstg", "neststg") is released when it is freed. */
#include <cstring>
#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "data/reports.h"
#include "model/model.h"
#include "store/image_io.h"
#include "store/store.h"
#include "syntax/syntax.h"
#include "view/layout.h"
#include "view/view.h"

namespace {

constexpr DWORD kOpenRoot = 0x20;         /* open a root for reading */
constexpr uint32_t kLookupEntry = 86;     /* one "gflookup" entry */
constexpr uint32_t kLookupMax = 0x7FFF;   /* ids are 16-bit */

template <typename T>
void release(T*& element) {
  if (element) element->lpVtbl->Release(element);
  element = nullptr;
}

/* Takes a reference to keep an element in the control's words. */
template <typename T>
T* keep(T* element) {
  if (element) element->lpVtbl->AddRef(element);
  return element;
}

/* The outermost control above a nested child (the control itself otherwise). */
GFControl* top_of(GFControl* control) {
  if ((control->flags_b & GF_FB_NESTED_CHILD) && control->nested && control->nested->top)
    return control->nested->top;
  return control;
}

/* Reads one named stream of a storage into a buffer, when the storage has it: the
 * reader's answer, 0 when it is missing. The full-state flag is set around the read. */
int read_buffer(IStorage* storage, GFControl* control, const WCHAR* name, int kind, int full_state,
                IStorage* children) {
  IStream* stream = nullptr;
  if (!gfOpenStream(storage, name, &stream)) return 0;
  GFStoreState* state = gfStoreStateOf(control);
  if (!state) {
    release(stream);
    return GF_STORAGE_FAILED;
  }
  if (full_state) state->flags |= GF_SS_FULL_STATE;
  int answer = gfReadDataStream(stream, control, children, children, kind);
  state->flags &= ~GF_SS_FULL_STATE;
  release(stream);
  return answer;
}

int read_originals(IStorage* storage, GFControl* control, const WCHAR* name, int kind) {
  IStream* stream = nullptr;
  if (!gfOpenStream(storage, name, &stream)) return 0;
  int answer = gfReadOriginalValues(stream, control, kind);
  release(stream);
  return answer;
}

/*
** Gives the rows of a buffer the status words a status stream keeps (new, modified, key
** changed; see gfWriteDataStreamsOf): 0, also when the stream is missing (an older file:
** its rows stay as retrieved); -8 when its count is not the buffer's or it ends early.
*/
int read_status(IStorage* storage, GFControl* control, const WCHAR* name, int kind) {
  IStream* stream = nullptr;
  if (!gfOpenStream(storage, name, &stream)) return 0;
  GFRowBuffer* buffer = &gfSavedRowsTable(control)->buffers[kind];
  uint8_t head[4];
  ULONG read = 0;
  int answer = GF_STORAGE_FAILED;
  if (stream->lpVtbl->Read(stream, head, 4, &read) >= 0 && read == 4) {
    uint32_t count = head[0] | head[1] << 8 | head[2] << 16 | (uint32_t)head[3] << 24;
    std::vector<uint8_t> words(2 * (size_t)buffer->count);
    if (count == (uint32_t)buffer->count &&
        (words.empty() || (stream->lpVtbl->Read(stream, words.data(), (ULONG)words.size(), &read) >= 0 &&
                           read == words.size()))) {
      constexpr uint16_t kept = GF_ROW_NEW | GF_ROW_MODIFIED | GF_ROW_KEY_CHANGED;
      for (int32_t r = 0; r < buffer->count; r++) {
        uint16_t status = (uint16_t)(words[2 * r] | words[2 * r + 1] << 8);
        GFRowHeader* header = &buffer->rows[r]->header;
        header->status = (uint16_t)((header->status & ~kept) | (status & kept));
      }
      answer = 0;
    }
  }
  release(stream);
  return answer;
}

/* The look-up index of a "gfstg" into the control's words: 1 when it held at least one
 * entry and was read whole, else 0 (nothing kept). Every name must end inside its field. */
int read_lookup(GFControl* control, IStorage* gfstg) {
  IStream* stream = nullptr;
  if (!gfOpenStream(gfstg, u"gflookup", &stream)) return 0;
  GFStoreState* state = gfStoreStateOf(control);
  STATSTG description;
  uint32_t count = 0;
  ULONG read = 0;
  int answer = 0;
  if (state && stream->lpVtbl->Stat(stream, &description, STATFLAG_NONAME) >= 0 &&
      stream->lpVtbl->Read(stream, &count, 4, &read) >= 0 && read == 4 && count > 0 &&
      count <= kLookupMax && !description.cbSize.HighPart &&
      (uint64_t)count * kLookupEntry <= description.cbSize.LowPart - 4) {
    size_t bytes = sizeof(GFLookupEntry) * count;
    auto* entries = static_cast<GFLookupEntry*>(vm_mem_alloc(control->heap, bytes, 0));
    uint8_t entry[kLookupEntry];
    uint32_t kept = 0;
    while (entries && kept < count && stream->lpVtbl->Read(stream, entry, kLookupEntry, &read) >= 0 &&
           read == kLookupEntry) {
      memcpy(entries[kept].name, entry, 84);
      memcpy(&entries[kept].id, entry + 84, 2);
      bool ended = false;
      for (int i = 0; i < 42 && !ended; i++) ended = entries[kept].name[i] == 0;
      if (!ended || entries[kept].id < 1) break;
      kept++;
    }
    if (entries && kept == count) {
      vm_mem_free(control->heap, state->lookup);
      state->lookup = entries;
      state->lookup_count = (int32_t)count;
      answer = 1;
    } else {
      vm_mem_free(control->heap, entries);
    }
  }
  release(stream);
  return answer;
}

/* The id the look-up index gives a child name, or 0. */
int16_t lookup_id(const GFStoreState* state, const WCHAR* name) {
  for (int32_t i = 0; i < state->lookup_count; i++)
    if (lstrcmpW(state->lookup[i].name, name) == 0) return state->lookup[i].id;
  return 0;
}

/* Releases what the control keeps open of its storages; installed as the free hook. */
void release_store(GFControl* control) {
  GFStoreState* state = control->store;
  if (!state) return;
  release(state->nest_storage);           /* elements before their roots */
  release(state->data_root);
  release(state->gfstg);
  release(state->root);
}

}  // namespace

void gfInstallStorageHooks(void) {
  gfSetControlFreeHook(release_store);
  gfSetStorageDefinitionLoader([](GFControl* parent, const WCHAR* name) {
    return gfLoadGF(top_of(parent), name);
  });
}

void gfRebuildAfterRows(GFControl* control) {
  GFTable* table = control->table;
  if (table->sort_criteria) gfSortRowsQuiet(control, 0);
  if (table->filter) gfFilterApply(control, 0, 0);  /* regroups, as every row-set change does */
  else gfGroupsRecompute(control);
  gfAggregatesChanged(control);
  if (table->buffers[GF_PRIMARY].count > 0 && table->current_row < 0) table->current_row = 0;
  if (table->sharers) gfShareRefreshAll(control);
  HWND window = gfControlState(control)->window;
  if (!window || control->processing == GF_STYLE_RICHTEXT) return;
  gfComputeVisibleRows(control);
  gfUpdateScrollBars(control);
  if (control->flags_b & GF_FB_NESTED_CHILD) return;   /* its parent paints it */
  gfInvalidate(control, nullptr, TRUE);
  UpdateWindow(window);
}

int gfLoadDataStorageOf(IStorage* storage, GFControl* control, int full_state) {
  if (!storage || !control || !control->table) return GF_BAD_ARGUMENT;
  GFStoreState* state = gfStoreStateOf(control);
  if (!state) return GF_STORAGE_FAILED;
  int answer = GF_STORAGE_FAILED;
  IStream* data = nullptr;
  IStorage* nest = nullptr;
  if (gfOpenStream(storage, u"data", &data)) {
    if (!(state->flags & GF_SS_LOADING) && gfResetRows(control) < 0) {
      release(data);                      /* an operation running holds the rows: none are read */
      return GF_FAILED;
    }
    (void)gfOpenSubStorage(storage, u"neststg", &nest);   /* none: the children keep no saved rows */
    IStream* rsm = nullptr;
    answer = 0;
    if (gfOpenStream(storage, u"RSM", &rsm)) {
      if (gfReadIdentityTable(control, rsm, nullptr, GF_IDENTITY_STORAGE, 0, 0) < 0) answer = GF_STORAGE_FAILED;
      release(rsm);
    }
    release(data);
    if (answer == 0) answer = read_buffer(storage, control, u"data", GF_PRIMARY, full_state, nest);
    if (answer == 0) answer = read_buffer(storage, control, u"data_deleted", GF_DELETE, full_state, nullptr);
    if (answer == 0) answer = read_buffer(storage, control, u"data_filtered", GF_FILTER, full_state, nullptr);
    if (answer == 0) answer = read_originals(storage, control, u"original_data", GF_PRIMARY);
    if (answer == 0) answer = read_originals(storage, control, u"original_data_filtered", GF_FILTER);
    if (answer == 0) answer = read_originals(storage, control, u"original_data_deleted", GF_DELETE);
    if (answer == 0) answer = read_status(storage, control, u"row_status", GF_PRIMARY);
    if (answer == 0) answer = read_status(storage, control, u"row_status_deleted", GF_DELETE);
    if (answer == 0) answer = read_status(storage, control, u"row_status_filtered", GF_FILTER);
  }
  if (state->flags & GF_SS_LOADING) {
    release(nest);
    return answer;
  }
  /* keep "neststg" for the nested instances bound during the rebuild */
  if (!(control->flags_b & GF_FB_NESTED_CHILD)) {
    release(state->nest_storage);
    release(state->data_root);
    state->nest_storage = nest;
    state->data_root = nest ? keep(storage) : nullptr;
    nest = nullptr;
  }
  release(nest);
  gfRebuildAfterRows(control);
  if (GFIdentityTable* identity = control->identity)
    for (int32_t i = 0; i < identity->count; i++) identity->entries[i].saved = identity->entries[i].counter;
  return answer;
}

int gfContinueSavedIdentity(IStorage* storage, GFControl* control) {
  IStream* rsm = nullptr;
  GFStoreState* state = gfStoreStateOf(control);
  if (!state || !gfOpenStream(storage, u"RSM", &rsm)) return 0;
  int32_t count = 0;
  GFIdentityEntry entries[GF_IDENTITY_MAX] = {};
  ULONG read = 0;
  bool ok = rsm->lpVtbl->Read(rsm, &count, 4, &read) >= 0 && read == 4 && count >= 1 && count <= GF_IDENTITY_MAX;
  for (int32_t i = 0; ok && i < count; i++) {
    int32_t words[3];
    ok = rsm->lpVtbl->Read(rsm, words, sizeof words, &read) >= 0 && read == sizeof words && words[0] &&
         (i == 0 || (uint32_t)words[0] != entries[0].owner);
    entries[i] = GFIdentityEntry{(uint32_t)words[0], (uint32_t)words[1], (uint32_t)words[1], 0};
  }
  release(rsm);
  GFIdentityTable* table = nullptr;
  if (ok) {
    gfFreeIdentityTable(control);
    control->identity_id = entries[0].owner;
    table = gfIdentityTableOf(control, GF_IDENTITY_MAX);
  }
  if (!table) return 0;
  table->count = count;
  for (int32_t i = 0; i < count; i++) table->entries[i] = entries[i];
  state->flags |= GF_SS_KEEP_OWNERS;
  return 1;
}

int gfLoadDataStorage(IStorage* storage, HWND window, int full_state) {
  GFControl* control = window && IsWindow(window) ? gfWindowControl(window) : nullptr;
  if (!control) return GF_BAD_ARGUMENT;
  return gfLoadDataStorageOf(storage, control, full_state);
}

int gfLoadData(const WCHAR* name, HWND window) {
  GFControl* control = window && IsWindow(window) ? gfWindowControl(window) : nullptr;
  if (!name || !control) return GF_BAD_ARGUMENT;
  IStorage* root = nullptr;
  if (SXStgOpenStorage(name, nullptr, kOpenRoot, nullptr, 0, &root) != S_OK) return GF_STORAGE_FAILED;
  int answer = gfLoadDataStorageOf(root, control, 0);
  if (GFStoreState* state = control->store) {
    release(state->nest_storage);
    release(state->data_root);
  }
  release(root);
  return answer;
}

int gfLoadDataStreamOf(const WCHAR* name, GFControl* control, const WCHAR* stream_name) {
  if (!name || !control || !control->table || !stream_name) return GF_BAD_ARGUMENT;
  IStorage* root = nullptr;
  if (SXStgOpenStorage(name, nullptr, kOpenRoot, nullptr, 0, &root) != S_OK) return GF_STORAGE_FAILED;
  IStream* stream = nullptr;
  (void)gfOpenSavedStream(root, stream_name, &stream);   /* read below only when it opened */
  int answer = GF_STORAGE_FAILED;
  GFStoreState* state = gfStoreStateOf(control);
  if (stream && state) {
    uint32_t full = state->flags & GF_SS_FULL_STATE;
    state->flags &= ~GF_SS_FULL_STATE;
    answer = gfReadDataStream(stream, control, nullptr, root, GF_PRIMARY);
    state->flags |= full;
  }
  release(stream);
  release(root);
  return answer;
}

int gfLoadDataStream(const WCHAR* name, HWND window, const WCHAR* stream_name) {
  GFControl* control = window && IsWindow(window) ? gfWindowControl(window) : nullptr;
  if (!control) return GF_BAD_ARGUMENT;
  return gfLoadDataStreamOf(name, control, stream_name);
}

int gfLoadDataOle(const WCHAR* name, GFControl* control) {
  (void)control;
  IStorage* root = nullptr;
  if (name && SXStgOpenStorage(name, nullptr, kOpenRoot, nullptr, 0, &root) == S_OK) release(root);
  return 0;                               /* OLE objects hold no data here: nothing to visit */
}

GFControl* gfLoadGF(GFControl* parent, const WCHAR* name) {
  GFStoreState* state = parent && name ? parent->store : nullptr;
  if (!state || !state->gfstg || !state->lookup) return nullptr;
  int16_t id = lookup_id(state, name);
  if (!id) return nullptr;
  GFControl* child = gfLoadStorageEntry(state->gfstg, parent->app, id);
  if (child && (parent->flags_b & GF_FB_QUIET)) child->flags_b |= GF_FB_QUIET;
  return child;
}

GFControl* gfLoadFromStorage(const void* blob, const VmAppContext* app, uint32_t size, IStorage* storage) {
  (void)blob;
  (void)size;
  if (!storage) return nullptr;
  GFControl* control = gfLoadStorageEntry(storage, app, -1);
  if (!control) return nullptr;
  IStorage* gfstg = nullptr;
  if (gfOpenSubStorage(storage, u"gfstg", &gfstg)) {
    GFStoreState* state = gfStoreStateOf(control);
    if (state && read_lookup(control, gfstg)) {
      state->gfstg = gfstg;
      state->root = keep(storage);
      gfstg = nullptr;
    }
    release(gfstg);
  }
  return control;
}
