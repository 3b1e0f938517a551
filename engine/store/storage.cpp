/* storage.cpp - the storage container: a tree of named storages and streams held in memory,
 * each an object whose first word is a table of operations in the slot order of the
 * platform's storage and stream interfaces, and its byte form (GFQrpContainer), written to a
 * file when a file-backed root commits and to a blob when a memory root is saved (a stream
 * of a root that defers may hold no bytes: its producer makes them as they are written),
 * and read back into a fresh tree: a blob whole; a file by its records, the bytes of each
 * large stream left in the file (kept open) until a read or write first needs them.
 * Container bytes come from outside: the reader checks every count, name and size against
 * the bytes left and bounds the nesting of storages; a stream whose file was written since
 * it was opened no longer reads. */
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "store/store.h"

/* The format's identification text: written after its byte count at the start of every
 * container, and required there by the reader. */
static const WCHAR kBanner[] = u"Gridform QRP storage container";
static const uint32_t kEndMarker = 0xE100F17E;   /* after the root's record */
static const uint32_t kStreamKind = 2;           /* kind field of a stream record */
static const int kMaxDepth = 64;                 /* storages nested deeper are refused */

static const char kStorageTag[] = "SX STORAGE";
static const char kStreamTag[] = "SX STREAM";

struct SXStream {
  const IStreamVtbl* methods;             /* first word: the stream operations */
  WCHAR* name;
  STATSTG description;                    /* type 2; name: a second copy of the name */
  const char* tag;                        /* "SX STREAM" */
  LONG references;
  SXStorage* parent;                      /* NULL once taken out of the parent's list */
  SXStream* next;                         /* next stream of the parent, in creation order */
  VmSerStream* data;
  VmSerReader* reader;                    /* over data; opened when first needed */
  uint32_t size;                          /* the logical size, the bound of every read */
  SXStorage* root;                        /* the tree's root (its heap) */
  SXStream* next_made;                    /* every stream of the tree alive, for the tree's end */
  SXStream* prev_made;
  /* a stream made when the container is written (gfStreamDefer): size is what produce
     writes; data stays empty until a read or write needs the bytes held */
  bool (*produce)(void* context, IStream* into);
  void (*dispose)(void* context);
  void* produce_context;
  /* a stream of a root opened from a file whose size bytes are still in that file from
     file_at on; data stays empty until they are read */
  bool in_file;
  uint32_t file_at;
};

struct SXStorage {
  const IStorageVtbl* methods;            /* first word: the storage operations */
  WCHAR* name;                            /* a file-backed root: the file's path */
  STATSTG description;                    /* type, class id, name (a second copy) */
  const char* tag;                        /* "SX STORAGE" */
  LONG references;
  SXStorage* parent;                      /* NULL for a root and for a storage taken out */
  SXStorage* first_child;
  SXStorage* next_sibling;
  SXStream* first_stream;
  int32_t child_count;
  int32_t stream_count;
  VmFile* file;                           /* file-backed root: its 560-byte file record */
  VmSerStream* memory;                    /* set for a memory root (saved to blobs), empty */
  VmSerReader* memory_reader;
  VM_HEAP heap;                           /* the tree's heap (every storage shares the root's) */
  SXStorage* root;                        /* the tree's root; itself for the root */
  SXStream* streams_made;                 /* root: every stream of the tree alive */
  bool defer_streams;                     /* memory root: streams may be made at the save */
  /* root opened from a file: the file, open while a stream's bytes are still in it
     (streams_in_file of them), with its size and last change when opened */
  VmFile* source;
  int32_t streams_in_file;
  uint32_t source_size;
  uint64_t source_changed_at;
};

static IStorageVtbl storage_methods_table();
static IStreamVtbl stream_methods_table();
static const IStorageVtbl kStorageMethods = storage_methods_table();
static const IStreamVtbl kStreamMethods = stream_methods_table();

static SXStorage* as_storage(IStorage* storage) { return reinterpret_cast<SXStorage*>(storage); }
static SXStream* as_stream(IStream* stream) { return reinterpret_cast<SXStream*>(stream); }
IStorage* gfStorageInterface(SXStorage* storage) { return reinterpret_cast<IStorage*>(storage); }
static IStream* stream_interface(SXStream* stream) { return reinterpret_cast<IStream*>(stream); }

/* ---- Making and freeing elements --------------------------------------------------------- */

/* A copy of name in heap, or NULL. */
static WCHAR* copy_name(VM_HEAP heap, const WCHAR* name) { return vm_mem_strdup(heap, name, 0); }

/* Fills an element description: type and a second copy of the name. */
static bool describe(VM_HEAP heap, STATSTG* description, DWORD type, const WCHAR* name) {
  memset(description, 0, sizeof *description);
  description->type = type;
  description->pwcsName = copy_name(heap, name);
  return description->pwcsName != nullptr;
}

HRESULT SXStgNew(SXStorage** out, const WCHAR* name, SXStorage* parent, int kind) {
  *out = nullptr;
  if (!name) return STG_E_INVALIDNAME;
  VM_HEAP heap = parent ? parent->heap : vm_heap_create(0);
  if (!heap) return E_FAIL;
  auto* storage = static_cast<SXStorage*>(vm_mem_alloc(heap, sizeof(SXStorage), 0));
  bool made = storage != nullptr;
  if (made) {
    memset(storage, 0, sizeof *storage);
    storage->methods = &kStorageMethods;
    storage->tag = kStorageTag;
    storage->heap = heap;
    storage->root = parent ? parent->root : storage;
    storage->name = copy_name(heap, name);
    made = storage->name && describe(heap, &storage->description, parent ? 1 : (DWORD)kind, name);
  }
  if (made && !parent && kind == 1) {
    storage->file = static_cast<VmFile*>(vm_mem_alloc(heap, sizeof(VmFile), 0));
    if ((made = storage->file != nullptr)) memset(storage->file, 0, sizeof(VmFile));
  } else if (made && !parent) {
    storage->memory = vm_ser_create(nullptr);
    made = storage->memory != nullptr;
  }
  if (!made) {
    if (parent) {
      if (storage) vm_mem_free(heap, storage->name), vm_mem_free(heap, storage);
    } else {
      vm_heap_destroy(heap);
    }
    return E_FAIL;
  }
  if (parent) {                                   /* appended to the parent's children */
    SXStorage** link = &parent->first_child;
    while (*link) link = &(*link)->next_sibling;
    *link = storage;
    storage->parent = parent;
    parent->child_count++;
  }
  storage->references = 1;
  *out = storage;
  return S_OK;
}

HRESULT SXStmNew(SXStream** out, const WCHAR* name, SXStorage* parent) {
  *out = nullptr;
  if (!name || !parent) return STG_E_INVALIDNAME;
  VM_HEAP heap = parent->heap;
  auto* stream = static_cast<SXStream*>(vm_mem_alloc(heap, sizeof(SXStream), 0));
  if (!stream) return E_FAIL;
  memset(stream, 0, sizeof *stream);
  stream->methods = &kStreamMethods;
  stream->tag = kStreamTag;
  stream->root = parent->root;
  stream->name = copy_name(heap, name);
  stream->data = vm_ser_create(nullptr);
  if (!stream->name || !stream->data || !describe(heap, &stream->description, STGTY_STREAM, name)) {
    vm_ser_destroy(stream->data);
    vm_mem_free(heap, stream->description.pwcsName);
    vm_mem_free(heap, stream->name);
    vm_mem_free(heap, stream);
    return E_FAIL;
  }
  SXStorage* root = parent->root;                 /* known to the tree until freed */
  stream->next_made = root->streams_made;
  if (root->streams_made) root->streams_made->prev_made = stream;
  root->streams_made = stream;
  SXStream** link = &parent->first_stream;        /* appended to the parent's streams */
  while (*link) link = &(*link)->next;
  *link = stream;
  stream->parent = parent;
  parent->stream_count++;
  stream->references = 1;
  *out = stream;
  return S_OK;
}

/* Takes a stream out of its parent's list (nothing when it is out already). */
static void unlink_stream(SXStream* stream) {
  SXStorage* parent = stream->parent;
  if (!parent) return;
  for (SXStream** link = &parent->first_stream; *link; link = &(*link)->next)
    if (*link == stream) {
      *link = stream->next;
      parent->stream_count--;
      break;
    }
  stream->parent = nullptr;
  stream->next = nullptr;
}

static void close_source(SXStorage* root) {
  if (root->source && root->source->handle) vm_file_close(root->source, 1);
}

/* One stream fewer has its bytes in the root's file: the file closes after the last. */
static void source_done_with(SXStream* stream) {
  stream->in_file = false;
  if (--stream->root->streams_in_file == 0) close_source(stream->root);
}

static void free_stream(SXStream* stream) {
  unlink_stream(stream);
  if (stream->produce) stream->dispose(stream->produce_context);
  if (stream->in_file) source_done_with(stream);
  SXStorage* root = stream->root;
  if (stream->prev_made) stream->prev_made->next_made = stream->next_made;
  else root->streams_made = stream->next_made;
  if (stream->next_made) stream->next_made->prev_made = stream->prev_made;
  vm_ser_reader_close(stream->reader);
  vm_ser_destroy(stream->data);
  vm_mem_free(root->heap, stream->description.pwcsName);
  vm_mem_free(root->heap, stream->name);
  vm_mem_free(root->heap, stream);
}

/* Takes a storage out of its parent's list (nothing when it is out already). */
static void unlink_storage(SXStorage* storage) {
  SXStorage* parent = storage->parent;
  if (!parent) return;
  for (SXStorage** link = &parent->first_child; *link; link = &(*link)->next_sibling)
    if (*link == storage) {
      *link = storage->next_sibling;
      parent->child_count--;
      break;
    }
  storage->parent = nullptr;
  storage->next_sibling = nullptr;
}

/* Frees a storage below a root with every stream and storage under it. */
static void free_subtree(SXStorage* storage) {
  unlink_storage(storage);
  while (storage->first_stream) free_stream(storage->first_stream);
  while (storage->first_child) free_subtree(storage->first_child);
  vm_mem_free(storage->heap, storage->description.pwcsName);
  vm_mem_free(storage->heap, storage->name);
  vm_mem_free(storage->heap, storage);
}

/* Frees a whole tree: the streams' data (also of streams taken out of the tree but still
 * held by a caller), the backing (the file is closed, not written), then the heap. */
static void free_tree(SXStorage* root) {
  while (root->streams_made) free_stream(root->streams_made);
  close_source(root);
  if (root->file && root->file->handle) vm_file_close(root->file, 1);
  vm_ser_reader_close(root->memory_reader);
  vm_ser_destroy(root->memory);
  vm_heap_destroy(root->heap);
}

/* ---- Stream operations -------------------------------------------------------------------- */

static HRESULT stream_query(IStream* self, const IID* iid, void** object) {
  if (!object) return E_NOTIMPL;
  if (IsEqualGUID(iid, &IID_IUnknown) || IsEqualGUID(iid, &IID_IStream)) {
    self->lpVtbl->AddRef(self);
    *object = self;
    return S_OK;
  }
  *object = nullptr;
  return E_NOTIMPL;
}

static ULONG stream_addref(IStream* self) {
  return (ULONG)InterlockedIncrement(&as_stream(self)->references);
}

static ULONG stream_release(IStream* self) {
  SXStream* stream = as_stream(self);
  if (stream->references <= 0) return 0;
  LONG left = InterlockedDecrement(&stream->references);
  if (left == 0) free_stream(stream);
  return (ULONG)left;
}

static bool hold_made_bytes(SXStream* stream);

/* The bytes a stream has left from its reading position (the reader opened when first
 * needed): false when the reader cannot be had. */
static bool unread_bytes(SXStream* stream, uint32_t* n) {
  if (!hold_made_bytes(stream)) return false;
  if (!stream->reader && !(stream->reader = vm_ser_reader_open(stream->data))) return false;
  uint32_t position = vm_ser_reader_tell(stream->reader);
  *n = position < stream->size ? stream->size - position : 0;
  return true;
}

static HRESULT stream_read(IStream* self, void* buffer, ULONG count, ULONG* read) {
  SXStream* stream = as_stream(self);
  if (!buffer) return STG_E_INVALIDPOINTER;
  uint32_t n;
  if (!unread_bytes(stream, &n)) return E_FAIL;
  if (n > count) n = count;
  if (n) {
    memcpy(buffer, vm_ser_reader_data(stream->reader), n);
    vm_ser_reader_skip(stream->reader, n);
  }
  if (read) *read = n;
  return S_OK;
}

const uint8_t* gfStreamReadInPlace(IStream* self, uint32_t* left) {
  *left = 0;
  if (!self || self->lpVtbl != &kStreamMethods) return nullptr;
  SXStream* stream = as_stream(self);
  uint32_t n;
  if (!unread_bytes(stream, &n)) return nullptr;
  const uint8_t* bytes = vm_ser_reader_data(stream->reader);
  if (!bytes || !n || !vm_ser_reader_skip(stream->reader, n)) return nullptr;
  *left = n;
  return bytes;
}

static HRESULT stream_write(IStream* self, const void* data, ULONG count, ULONG* written) {
  SXStream* stream = as_stream(self);
  if (!hold_made_bytes(stream)) return E_FAIL;
  if (count && (!data || stream->size + (uint64_t)count > 0xFFFFFFFFull)) return STG_E_INVALIDPOINTER;
  if (count) {
    void* room = vm_ser_reserve(stream->data, count);
    if (!room) return E_FAIL;
    memcpy(room, data, count);
    vm_ser_commit(stream->data, count);
    stream->size += count;
  }
  if (written) *written = count;
  return S_OK;
}

static HRESULT stream_set_size(IStream* self, ULARGE_INTEGER size) {
  if (!hold_made_bytes(as_stream(self))) return E_FAIL;
  vm_ser_set_size(as_stream(self)->data, size.LowPart, size.HighPart);
  return S_OK;
}

static HRESULT stream_copy_to(IStream* self, IStream* target, ULARGE_INTEGER count,
                              ULARGE_INTEGER* read, ULARGE_INTEGER* written) {
  SXStream* stream = as_stream(self);
  if (!target) return STG_E_INVALIDPOINTER;
  if (!hold_made_bytes(stream)) return E_FAIL;
  uint32_t n = count.HighPart || count.LowPart > stream->size ? stream->size : count.LowPart;
  const uint8_t* bytes = vm_ser_data(stream->data);
  uint32_t done = 0;
  while (done < n) {                              /* until the target has taken every byte */
    ULONG taken = 0;
    if (target->lpVtbl->Write(target, bytes + done, n - done, &taken) < 0 || taken == 0) break;
    done += taken;
  }
  if (read) *read = ULARGE_INTEGER{n, 0};
  if (written) *written = ULARGE_INTEGER{done, 0};
  return done == n ? S_OK : E_FAIL;
}

static HRESULT stream_stat(IStream* self, STATSTG* description, DWORD flags) {
  SXStream* stream = as_stream(self);
  if (!description) return STG_E_INVALIDPOINTER;
  *description = stream->description;
  description->type = STGTY_STREAM;
  description->cbSize = ULARGE_INTEGER{stream->size, 0};
  if (flags & STATFLAG_NONAME) description->pwcsName = nullptr;
  return S_OK;
}

static HRESULT stream_not_implemented() { return E_NOTIMPL; }

static IStreamVtbl stream_methods_table() {
  IStreamVtbl t{};
  t.QueryInterface = stream_query;
  t.AddRef = stream_addref;
  t.Release = stream_release;
  t.Read = stream_read;
  t.Write = stream_write;
  t.Seek = [](IStream*, LARGE_INTEGER, DWORD, ULARGE_INTEGER*) { return stream_not_implemented(); };
  t.SetSize = stream_set_size;
  t.CopyTo = stream_copy_to;
  t.Commit = [](IStream*, DWORD) { return stream_not_implemented(); };
  t.Revert = [](IStream*) { return stream_not_implemented(); };
  t.LockRegion = [](IStream*, ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; };
  t.UnlockRegion = [](IStream*, ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; };
  t.Stat = stream_stat;
  t.Clone = [](IStream*, IStream**) { return stream_not_implemented(); };
  return t;
}

/* ---- Storage operations ------------------------------------------------------------------- */

/* Whether two element names are the same: unit for unit, case counted. The collating
 * compare gives the same answer for equality but starts the collation library, which a
 * lookup of a name does not need. */
static bool same_name(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) a++, b++;
  return *a == *b;
}

static SXStream* find_stream(SXStorage* storage, const WCHAR* name) {
  for (SXStream* s = storage->first_stream; s; s = s->next)
    if (same_name(s->name, name)) return s;
  return nullptr;
}

static SXStorage* find_child(SXStorage* storage, const WCHAR* name) {
  for (SXStorage* c = storage->first_child; c; c = c->next_sibling)
    if (same_name(c->name, name)) return c;
  return nullptr;
}

static HRESULT storage_query(IStorage* self, const IID* iid, void** object) {
  if (!object) return E_NOTIMPL;
  if (IsEqualGUID(iid, &IID_IUnknown) || IsEqualGUID(iid, &IID_IStorage)) {
    self->lpVtbl->AddRef(self);
    *object = self;
    return S_OK;
  }
  *object = nullptr;
  return E_NOTIMPL;
}

static ULONG storage_addref(IStorage* self) {
  return (ULONG)InterlockedIncrement(&as_storage(self)->references);
}

static ULONG storage_release(IStorage* self) {
  SXStorage* storage = as_storage(self);
  if (storage->references <= 0) return 0;
  LONG left = InterlockedDecrement(&storage->references);
  if (left == 0) {
    if (storage->root == storage) free_tree(storage);
    else free_subtree(storage);
  }
  return (ULONG)left;
}

static HRESULT storage_create_stream(IStorage* self, LPCWSTR name, DWORD, DWORD reserved1,
                                     DWORD reserved2, IStream** out) {
  SXStorage* storage = as_storage(self);
  if (!name || reserved1 || reserved2 || !out) return STG_E_INVALIDPARAMETER;
  *out = nullptr;
  if (SXStream* old = find_stream(storage, name)) {
    unlink_stream(old);                           /* out of the list; lives on while held */
    stream_release(stream_interface(old));
  }
  SXStream* stream;
  HRESULT result = SXStmNew(&stream, name, storage);
  if (result != S_OK) return result;
  stream->references++;                           /* the caller's */
  *out = stream_interface(stream);
  return S_OK;
}

static HRESULT storage_open_stream(IStorage* self, LPCWSTR name, void* reserved1, DWORD,
                                   DWORD reserved2, IStream** out) {
  if (!name || reserved1 || reserved2 || !out) return STG_E_INVALIDPARAMETER;
  *out = nullptr;
  SXStream* stream = find_stream(as_storage(self), name);
  if (!stream) return STG_E_FILENOTFOUND;
  /* every opening reads from the start, however far an earlier one read */
  if (stream->reader) vm_ser_reader_rewind(stream->reader);
  stream_addref(stream_interface(stream));
  *out = stream_interface(stream);
  return S_OK;
}

static HRESULT storage_create_storage(IStorage* self, LPCWSTR name, DWORD, DWORD, DWORD,
                                      IStorage** out) {
  SXStorage* storage = as_storage(self);
  if (!out) return STG_E_INVALIDPARAMETER;
  *out = nullptr;
  if (!name) return STG_E_INVALIDNAME;
  if (SXStorage* old = find_child(storage, name)) {
    unlink_storage(old);                          /* out of the list; lives on while held */
    storage_release(gfStorageInterface(old));
  }
  SXStorage* child;
  HRESULT result = SXStgNew(&child, name, storage, 1);
  if (result != S_OK) return result;
  child->references++;                            /* the caller's */
  *out = gfStorageInterface(child);
  return S_OK;
}

static HRESULT storage_open_storage(IStorage* self, LPCWSTR name, IStorage* priority, DWORD,
                                    LPWSTR* exclude, DWORD reserved, IStorage** out) {
  if (priority || !name || exclude || reserved || !out) return STG_E_INVALIDPARAMETER;
  *out = nullptr;
  SXStorage* child = find_child(as_storage(self), name);
  if (!child) return STG_E_FILENOTFOUND;
  storage_addref(gfStorageInterface(child));
  *out = gfStorageInterface(child);
  return S_OK;
}

/* Whether storage is ancestor or lies below it. */
static bool lies_below(const SXStorage* storage, const SXStorage* ancestor) {
  for (; storage; storage = storage->parent)
    if (storage == ancestor) return true;
  return false;
}

static HRESULT storage_copy_to(IStorage* self, DWORD, const IID*, LPWSTR* exclude, IStorage* target) {
  SXStorage* storage = as_storage(self);
  if (!target) return STG_E_INVALIDPOINTER;
  /* A copy into itself, or into a storage below it, would copy what it is making. */
  if (target == self ||
      (target->lpVtbl == &kStorageMethods && lies_below(as_storage(target), storage)))
    return E_FAIL;
  if (exclude) return STG_E_INVALIDPARAMETER;
  storage_addref(self);                           /* the target's creations may not free it */
  HRESULT result = S_OK;
  for (SXStream* s = storage->first_stream; s && result == S_OK; s = s->next) {
    IStream* copy = nullptr;
    result = target->lpVtbl->CreateStream(target, s->name, 0x1011, 0, 0, &copy);
    if (result == S_OK)
      result = stream_copy_to(stream_interface(s), copy, ULARGE_INTEGER{s->size, 0}, nullptr, nullptr);
  }
  for (SXStorage* c = storage->first_child; c && result == S_OK; c = c->next_sibling) {
    IStorage* copy = nullptr;
    result = target->lpVtbl->CreateStorage(target, c->name, 0, 0, 0, &copy);
    if (result == S_OK) result = storage_copy_to(gfStorageInterface(c), 0, nullptr, nullptr, copy);
  }
  storage_release(self);
  return result;
}

static HRESULT storage_commit(IStorage* self, DWORD);

static HRESULT storage_set_class(IStorage* self, const CLSID* clsid) {
  if (!clsid) return STG_E_INVALIDPOINTER;
  as_storage(self)->description.clsid = *clsid;
  return S_OK;
}

static HRESULT storage_stat(IStorage* self, STATSTG* description, DWORD flags) {
  SXStorage* storage = as_storage(self);
  if (!description) return STG_E_INVALIDPOINTER;
  *description = storage->description;
  description->cbSize = ULARGE_INTEGER{0, 0};
  if (flags & STATFLAG_NONAME) description->pwcsName = nullptr;
  return S_OK;
}

/* Takes a stream or storage of that name out of the storage; an element still held by a
 * caller lives on (out of the tree) until released, as one replaced by a creation does. */
static HRESULT storage_destroy_element(IStorage* self, LPCWSTR name) {
  if (!name) return STG_E_INVALIDPARAMETER;
  SXStorage* storage = as_storage(self);
  if (SXStream* old = find_stream(storage, name)) {
    unlink_stream(old);
    stream_release(stream_interface(old));
    return S_OK;
  }
  if (SXStorage* old = find_child(storage, name)) {
    unlink_storage(old);
    storage_release(gfStorageInterface(old));
    return S_OK;
  }
  return STG_E_FILENOTFOUND;
}

static HRESULT storage_not_implemented() { return E_NOTIMPL; }

static IStorageVtbl storage_methods_table() {
  IStorageVtbl t{};
  t.QueryInterface = storage_query;
  t.AddRef = storage_addref;
  t.Release = storage_release;
  t.CreateStream = storage_create_stream;
  t.OpenStream = storage_open_stream;
  t.CreateStorage = storage_create_storage;
  t.OpenStorage = storage_open_storage;
  t.CopyTo = storage_copy_to;
  t.MoveElementTo = [](IStorage*, LPCWSTR, IStorage*, LPCWSTR, DWORD) { return storage_not_implemented(); };
  t.Commit = storage_commit;
  t.Revert = [](IStorage*) { return storage_not_implemented(); };
  t.EnumElements = [](IStorage*, DWORD, void*, DWORD, void**) { return storage_not_implemented(); };
  t.DestroyElement = storage_destroy_element;
  t.RenameElement = [](IStorage*, LPCWSTR, LPCWSTR) { return storage_not_implemented(); };
  t.SetElementTimes = [](IStorage*, LPCWSTR, const FILETIME*, const FILETIME*, const FILETIME*) {
    return storage_not_implemented();
  };
  t.SetClass = storage_set_class;
  t.SetStateBits = [](IStorage*, DWORD, DWORD) { return S_OK; };
  t.Stat = storage_stat;
  return t;
}

/* ---- Writing a tree ------------------------------------------------------------------------ */

/* Where the container's bytes go: the file record, a block of the size a counting pass
 * (none of them) found, or a writer that takes them as they come; size counts the bytes
 * put. unmade: a stream made at the save did not make the bytes it was sized for. */
struct Sink {
  VmFile* file;
  uint8_t* block;
  bool (*write)(void* context, const void* bytes, uint32_t count) = nullptr;
  void* context = nullptr;
  uint32_t size = 0;
  bool ok = true;
  bool unmade = false;
};

static void put_bytes(Sink* sink, const void* data, uint32_t n) {
  if (!sink->ok || n == 0) return;
  if (sink->file) sink->ok = vm_file_write(sink->file, data, n) == n;
  else if (sink->block) memcpy(sink->block + sink->size, data, n);
  else if (sink->write) sink->ok = sink->write(sink->context, data, n);
  if (sink->size > UINT32_MAX - n) sink->ok = false;   /* a container is at most 4 GB - 1 */
  sink->size += n;
}

static void put32(Sink* sink, uint32_t value) {
  uint8_t bytes[4] = {(uint8_t)value, (uint8_t)(value >> 8), (uint8_t)(value >> 16), (uint8_t)(value >> 24)};
  put_bytes(sink, bytes, 4);
}

/* A name as its byte count, then UTF-16 little endian with the NUL. */
static void put_name(Sink* sink, const WCHAR* name) {
  uint32_t units = (uint32_t)lstrlenW(name) + 1;
  put32(sink, units * 2);
  for (uint32_t i = 0; i < units; i++) {
    uint8_t bytes[2] = {(uint8_t)name[i], (uint8_t)(name[i] >> 8)};
    put_bytes(sink, bytes, 2);
  }
}

/* The stream a producer writes into at the save: its writes go to the sink, at most room
 * bytes in all (a producer making more than it was sized for is refused, not let past the
 * size written before its bytes). */
struct SinkStream {
  const IStreamVtbl* methods;             /* first word: the stream operations (Write only) */
  Sink* sink;
  uint32_t room;
};

static HRESULT sink_stream_write(IStream* self, const void* data, ULONG count, ULONG* written) {
  auto* into = reinterpret_cast<SinkStream*>(self);
  if (written) *written = 0;
  if (count > into->room || (count && !data)) return E_FAIL;
  put_bytes(into->sink, data, count);
  if (!into->sink->ok) return E_FAIL;
  into->room -= count;
  if (written) *written = count;
  return S_OK;
}

static IStreamVtbl sink_stream_methods_table() {
  IStreamVtbl t{};
  t.QueryInterface = [](IStream*, const IID*, void**) { return stream_not_implemented(); };
  t.AddRef = [](IStream*) -> ULONG { return 1; };
  t.Release = [](IStream*) -> ULONG { return 1; };
  t.Read = [](IStream*, void*, ULONG, ULONG*) { return stream_not_implemented(); };
  t.Write = sink_stream_write;
  t.Seek = [](IStream*, LARGE_INTEGER, DWORD, ULARGE_INTEGER*) { return stream_not_implemented(); };
  t.SetSize = [](IStream*, ULARGE_INTEGER) { return stream_not_implemented(); };
  t.CopyTo = [](IStream*, IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) {
    return stream_not_implemented();
  };
  t.Commit = [](IStream*, DWORD) { return stream_not_implemented(); };
  t.Revert = [](IStream*) { return stream_not_implemented(); };
  t.LockRegion = [](IStream*, ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; };
  t.UnlockRegion = [](IStream*, ULARGE_INTEGER, ULARGE_INTEGER, DWORD) { return STG_E_INVALIDFUNCTION; };
  t.Stat = [](IStream*, STATSTG*, DWORD) { return stream_not_implemented(); };
  t.Clone = [](IStream*, IStream**) { return stream_not_implemented(); };
  return t;
}
static const IStreamVtbl kSinkStreamMethods = sink_stream_methods_table();

/* Runs a producer into the sink with room for at most room bytes: whether it made exactly
 * room bytes. A failed write of the sink's own leaves sink->ok false; a producer that
 * failed, or made another count, sets sink->unmade. */
static bool put_produced(Sink* sink, bool (*produce)(void*, IStream*), void* context, uint32_t room) {
  SinkStream into{&kSinkStreamMethods, sink, room};
  bool made = produce(context, reinterpret_cast<IStream*>(&into));
  if (!sink->ok) return false;
  if (!made || into.room != 0) {
    sink->ok = false;
    sink->unmade = true;
  }
  return sink->ok;
}

static bool read_source(SXStorage* root, uint32_t at, void* out, uint32_t n);

/* The bytes of a stream still in the root's file, copied into the sink in pieces. */
static void put_file_bytes(Sink* sink, const SXStream* stream) {
  if (!sink->file && !sink->block && !sink->write) {   /* counting: nothing to read */
    put_bytes(sink, nullptr, stream->size);
    return;
  }
  uint8_t piece[16384];
  for (uint32_t done = 0; sink->ok && done < stream->size;) {
    uint32_t n = stream->size - done < sizeof piece ? stream->size - done : (uint32_t)sizeof piece;
    if (!read_source(stream->root, stream->file_at + done, piece, n)) {
      sink->ok = false;
      return;
    }
    put_bytes(sink, piece, n);
    done += n;
  }
}

static void write_storage(Sink* sink, const SXStorage* storage, uint32_t kind) {
  put32(sink, kind);
  put_name(sink, storage->name);
  put32(sink, (uint32_t)storage->child_count);
  for (const SXStream* s = storage->first_stream; s; s = s->next) {
    put32(sink, kStreamKind);
    put_name(sink, s->name);
    put32(sink, s->size);
    if (s->produce) {                     /* made now, straight into the sink */
      if (sink->ok) put_produced(sink, s->produce, s->produce_context, s->size);
    } else if (s->in_file) {
      put_file_bytes(sink, s);
    } else {
      put_bytes(sink, vm_ser_data(s->data), s->size);
    }
  }
  for (const SXStorage* c = storage->first_child; c; c = c->next_sibling) write_storage(sink, c, 1);
}

/* The whole container of a root: banner, the root's record, end marker. */
static bool write_tree(Sink* sink, const SXStorage* root) {
  uint32_t banner_units = (uint32_t)lstrlenW(kBanner);
  put32(sink, banner_units * 2);
  for (uint32_t i = 0; i < banner_units; i++) {
    uint8_t bytes[2] = {(uint8_t)kBanner[i], (uint8_t)(kBanner[i] >> 8)};
    put_bytes(sink, bytes, 2);
  }
  write_storage(sink, root, root->description.type);
  put32(sink, kEndMarker);
  return sink->ok;
}

/* Commit of a file-backed root: the container goes to a new file beside the old one, which
 * replaces it only when every byte was written. */
static HRESULT commit_file(SXStorage* root) {
  if (root->file->handle) vm_file_close(root->file, 1);   /* the empty file made at creation */
  int length = lstrlenW(root->name);
  int slash = length - 1;
  while (slash >= 0 && root->name[slash] != u'/') slash--;
  WCHAR folder[MAX_PATH];
  if (slash + 2 > MAX_PATH) return E_FAIL;
  if (slash < 0) lstrcpyW(folder, u".");
  else lstrcpynW(folder, root->name, slash + 2);
  WCHAR temporary[MAX_PATH];
  if (!GetTempFileNameW(folder, u"gfe", 0, temporary)) return E_FAIL;
  VmFile* file = root->file;
  memset(file, 0, sizeof *file);
  if (!vm_file_create(root->heap, 0, file, temporary, 0)) {
    vm_file_remove(temporary);
    return E_FAIL;
  }
  Sink sink{file, nullptr};
  bool written = write_tree(&sink, root);
  bool closed = vm_file_close(file, written ? 1 : 0);   /* the error close removes it */
  if (!written || !closed || !vm_file_replace(temporary, root->name)) {
    vm_file_remove(temporary);
    return E_FAIL;
  }
  return S_OK;
}

/* A stream made at the save gets its bytes now, into its own data, for a reader or writer
 * that needs them held: false when the producer failed or made another count than it was
 * sized for (the stream then stays empty and left to it, failing again at the next need).
 * So does a stream whose bytes are still in the root's file: false when the file cannot
 * give them as they were when opened. */
static bool hold_made_bytes(SXStream* stream) {
  if (stream->in_file) {                  /* read from the root's file now, once */
    uint32_t size = stream->size;
    void* room = vm_ser_reserve(stream->data, size);
    if (!room || !read_source(stream->root, stream->file_at, room, size)) return false;
    vm_ser_commit(stream->data, size);
    source_done_with(stream);
    return true;
  }
  if (!stream->produce) return true;
  bool (*produce)(void*, IStream*) = stream->produce;
  void* context = stream->produce_context;
  uint32_t size = stream->size;
  stream->produce = nullptr;              /* the writes below append to data */
  stream->size = 0;
  if (produce(context, stream_interface(stream)) && stream->size == size) {
    stream->dispose(context);
    return true;
  }
  vm_ser_rewind(stream->data);
  stream->size = size;
  stream->produce = produce;
  return false;
}

/* The stream of this tree behind an interface that may be left to be made at the save:
 * empty, of a root that defers its streams; NULL for any other. */
static SXStream* deferrable(IStream* self) {
  if (!self || self->lpVtbl != &kStreamMethods) return nullptr;
  SXStream* stream = as_stream(self);
  return stream->root->defer_streams && stream->size == 0 && !stream->produce ? stream : nullptr;
}

bool gfStreamDefers(IStream* stream) { return deferrable(stream) != nullptr; }

bool gfStreamDefer(IStream* self, uint32_t size, bool (*produce)(void* context, IStream* into),
                   void (*dispose)(void* context), void* context) {
  SXStream* stream = deferrable(self);
  if (!stream || !produce || !dispose) return false;
  stream->size = size;
  stream->produce = produce;
  stream->dispose = dispose;
  stream->produce_context = context;
  return true;
}

static HRESULT storage_commit(IStorage* self, DWORD) {
  SXStorage* storage = as_storage(self);
  if (storage->root != storage) return E_FAIL;
  if (!storage->file) return E_NOTIMPL;
  return commit_file(storage);
}

/* ---- Reading a tree ------------------------------------------------------------------------ */

/* The bytes of the root's file from at, as they were when it was opened: false when the
 * file was written since (its size or time of change differ) or reads short. */
static bool read_source(SXStorage* root, uint32_t at, void* out, uint32_t n) {
  VmFile* file = root->source;
  return file && file->handle && vm_file_size(file) == root->source_size &&
         vm_file_changed_at(file) == root->source_changed_at && vm_file_read_at(file, at, out, n) == n;
}

/* The container being read with the reading position: its bytes in memory, or a file read
 * through a window of bytes read ahead. A stream of the file larger than the window keeps
 * its bytes in the file (root->source), read when first needed. */
static const uint32_t kWindow = 4096;
struct Source {
  const uint8_t* bytes;                           /* NULL: read from file */
  SXStorage* root;                                /* file: the root whose source it is */
  uint32_t size;
  uint32_t at;
  uint8_t* window;                                /* file: window_size bytes from window_at */
  uint32_t window_at;
  uint32_t window_size;
};

/* Takes the next n bytes into out: false when fewer are left or the file reads short. */
static bool take(Source* source, void* out, uint32_t n) {
  if (source->size - source->at < n) return false;
  if (source->bytes) {
    memcpy(out, source->bytes + source->at, n);
  } else if (n > kWindow) {
    if (vm_file_read_at(source->root->source, source->at, out, n) != n) return false;
  } else if (n) {
    if (source->at < source->window_at || source->at - source->window_at > source->window_size ||
        source->window_size - (source->at - source->window_at) < n) {
      uint32_t want = source->size - source->at < kWindow ? source->size - source->at : kWindow;
      source->window_at = source->at;
      source->window_size = vm_file_read_at(source->root->source, source->at, source->window, want);
      if (source->window_size < n) return false;
    }
    memcpy(out, source->window + (source->at - source->window_at), n);
  }
  source->at += n;
  return true;
}

static bool take32(Source* source, uint32_t* value) {
  uint8_t p[4];
  if (!take(source, p, 4)) return false;
  *value = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
  return true;
}

/* A name: byte count (even, at least the NUL, within the bytes left), UTF-16 ending in its
 * NUL with none inside. Copied into name (a block of heap), or refused. */
static bool take_name(Source* source, VM_HEAP heap, WCHAR** name) {
  uint32_t bytes;
  if (!take32(source, &bytes) || bytes < 2 || bytes % 2 || bytes > source->size - source->at)
    return false;
  uint32_t units = bytes / 2;
  auto* text = static_cast<WCHAR*>(vm_mem_alloc(heap, bytes, 0));
  if (!text) return false;
  auto* p = reinterpret_cast<uint8_t*>(text);
  bool good = take(source, p, bytes);
  for (uint32_t i = 0; good && i < units; i++) text[i] = (WCHAR)(p[2 * i] | p[2 * i + 1] << 8);
  good = good && text[units - 1] == 0 && (uint32_t)lstrlenW(text) == units - 1;
  if (!good) vm_mem_free(heap, text);
  else *name = text;
  return good;
}

/* Outcome of reading a storage's contents. */
enum ReadStep { READ_FAILED, READ_ON, READ_DONE };

/* Reads a stream record after its kind: name, data byte count, data. */
static bool read_stream(Source* source, SXStorage* storage) {
  WCHAR* name = nullptr;
  if (!take_name(source, storage->heap, &name)) return false;
  SXStream* stream;
  HRESULT made = SXStmNew(&stream, name, storage);
  vm_mem_free(storage->heap, name);
  uint32_t size;
  if (made != S_OK || !take32(source, &size) || size > source->size - source->at) return false;
  if (!source->bytes && size > kWindow) {         /* left in the file until needed */
    stream->in_file = true;
    stream->file_at = source->at;
    stream->size = size;
    storage->root->streams_in_file++;
    source->at += size;
    return true;
  }
  void* room = size ? vm_ser_reserve(stream->data, size) : nullptr;
  if (size && (!room || !take(source, room, size))) return false;
  vm_ser_commit(stream->data, size);
  stream->size = size;
  return true;
}

/* The streams of a storage, then its children (expected of them): each tag 2 starts a
 * stream; the end marker ends the whole reading; any other tag is the kind of the next
 * storage record, consumed. */
static ReadStep read_contents(Source* source, SXStorage* storage, uint32_t children, int depth) {
  if (depth > kMaxDepth) return READ_FAILED;
  uint32_t tag;
  if (!take32(source, &tag)) return READ_FAILED;
  while (tag == kStreamKind) {
    if (!read_stream(source, storage) || !take32(source, &tag)) return READ_FAILED;
  }
  if (tag == kEndMarker) return READ_DONE;
  for (uint32_t i = 0; i < children; i++) {
    WCHAR* name = nullptr;
    uint32_t grandchildren;
    if (!take_name(source, storage->heap, &name)) return READ_FAILED;
    SXStorage* child;
    HRESULT made = SXStgNew(&child, name, storage, 1);
    vm_mem_free(storage->heap, name);
    if (made != S_OK || !take32(source, &grandchildren)) return READ_FAILED;
    ReadStep step = read_contents(source, child, grandchildren, depth + 1);
    if (step != READ_ON) return step;
  }
  return READ_ON;
}

/* The banner and the records of a container into an empty root. */
static HRESULT read_records(Source& source, SXStorage* root) {
  uint32_t banner_bytes = 0, kind, children;
  uint32_t banner_units = (uint32_t)lstrlenW(kBanner);
  uint8_t banner[64];
  if (!take32(&source, &banner_bytes) || banner_bytes != banner_units * 2 || banner_bytes > sizeof banner ||
      !take(&source, banner, banner_bytes))
    return E_FAIL;
  for (uint32_t i = 0; i < banner_units; i++)
    if ((WCHAR)(banner[2 * i] | banner[2 * i + 1] << 8) != kBanner[i]) return E_FAIL;
  WCHAR* name = nullptr;
  if (!take32(&source, &kind) || !take_name(&source, root->heap, &name)) return E_FAIL;
  vm_mem_free(root->heap, name);                  /* the root keeps its own name */
  if (!take32(&source, &children)) return E_FAIL;
  return read_contents(&source, root, children, 0) == READ_DONE ? S_OK : E_FAIL;
}

/* Reads a container (in memory, or the root's source file when bytes is NULL) into an empty
 * root: S_OK, or E_FAIL on a bad banner or short data. */
static HRESULT read_tree(SXStorage* root, const uint8_t* bytes, uint32_t size) {
  Source source{bytes, root, size, 0, nullptr, 0, 0};
  if (!bytes && !(source.window = static_cast<uint8_t*>(vm_mem_alloc(root->heap, kWindow, 0)))) return E_FAIL;
  HRESULT result = read_records(source, root);
  vm_mem_free(root->heap, source.window);
  return result;
}

/* ---- Roots ---------------------------------------------------------------------------------- */

HRESULT SXStgCreateDocfile(LPCWSTR name, DWORD, DWORD, IStorage** out) {
  if (!out) return STG_E_INVALIDPOINTER;
  *out = nullptr;
  WCHAR temporary[MAX_PATH];
  if (!name) {
    WCHAR folder[MAX_PATH];
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, u"gfe", 0, temporary))
      return E_FAIL;
    name = temporary;
  }
  SXStorage* root;
  if (SXStgNew(&root, name, nullptr, 1) != S_OK) return E_FAIL;
  /* a file of that name is replaced, not emptied in place: a root opened from it earlier
     still reads the bytes it left there */
  if (!vm_file_create(root->heap, VM_FILE_NEW_INODE, root->file, name, 0)) {
    free_tree(root);
    return E_FAIL;
  }
  *out = gfStorageInterface(root);
  return S_OK;
}

/* A root reading the container file of name: opened by its name (fd < 0), else from the
 * descriptor fd open on it, which the root owns from here on (closed on every failure). */
static HRESULT open_root(LPCWSTR name, int fd, IStorage** out) {
  if (!out) {
    if (fd >= 0) close(fd);
    return STG_E_INVALIDPOINTER;
  }
  *out = nullptr;
  SXStorage* root = nullptr;
  if (!name || SXStgNew(&root, name, nullptr, 1) != S_OK ||
      !(root->source = static_cast<VmFile*>(vm_mem_alloc(root->heap, sizeof(VmFile), 0)))) {
    if (fd >= 0) close(fd);
    if (root) free_tree(root);
    return name ? E_FAIL : STG_E_INVALIDNAME;
  }
  memset(root->source, 0, sizeof(VmFile));
  if (fd >= 0 ? !vm_file_adopt(root->source, fd, name) : !vm_file_open(root->heap, 0, root->source, name, 0)) {
    free_tree(root);
    return STG_E_FILENOTFOUND;
  }
  /* The records are read into the tree; the bytes of large streams stay in the file, which
   * stays open (apart from the root's own file record: a later Commit writes a new file)
   * until the last of them is read. */
  root->source_size = vm_file_size(root->source);
  root->source_changed_at = vm_file_changed_at(root->source);
  HRESULT result = read_tree(root, nullptr, root->source_size);
  if (root->streams_in_file == 0) close_source(root);
  if (result != S_OK) {
    free_tree(root);
    return result;
  }
  *out = gfStorageInterface(root);
  return S_OK;
}

HRESULT SXStgOpenStorage(LPCWSTR name, IStorage*, DWORD, LPWSTR*, DWORD, IStorage** out) {
  return open_root(name, -1, out);
}

HRESULT SXStgOpenStorageFile(int fd, LPCWSTR name, IStorage** out) {
  if (fd < 0) {                           /* no file given: never one opened by the name */
    if (out) *out = nullptr;
    return out ? STG_E_FILENOTFOUND : STG_E_INVALIDPOINTER;
  }
  return open_root(name, fd, out);
}

HRESULT SXStgCreateMemory(LPCWSTR name, DWORD, DWORD, IStorage** out) {
  *out = nullptr;
  SXStorage* root;
  HRESULT result = SXStgNew(&root, name ? name : u"Temp", nullptr, 3);
  if (result == S_OK) *out = gfStorageInterface(root);
  return result;
}

void SXStgDeferStreams(IStorage* storage) {
  SXStorage* root = storage ? as_storage(storage) : nullptr;
  if (root && root->root == root && root->memory) root->defer_streams = true;
}

HRESULT SXStgOpenFromBlob(const void* data, uint32_t size, LPCWSTR, DWORD, LPWSTR*, DWORD,
                          IStorage** out) {
  *out = nullptr;
  if (!data && size) return E_FAIL;
  SXStorage* root;
  if (SXStgNew(&root, u"Temp", nullptr, 3) != S_OK) return E_FAIL;
  /* the streams take copies of their bytes: the blob stays the caller's */
  HRESULT result = read_tree(root, static_cast<const uint8_t*>(data), size);
  if (result != S_OK) {
    free_tree(root);
    return result;
  }
  *out = gfStorageInterface(root);
  return S_OK;
}

void* SXStgSaveToBlob(IStorage* storage, VM_HEAP heap, VM_GROUP group, uint32_t* size) {
  *size = 0;
  SXStorage* root = storage ? as_storage(storage) : nullptr;
  if (!root || root->root != root || !root->memory) return nullptr;
  Sink count{nullptr, nullptr};           /* the size first, so the bytes are written once */
  if (!write_tree(&count, root)) return nullptr;
  auto* block = static_cast<uint8_t*>(vm_mem_alloc(heap, count.size ? count.size : 1, group));
  if (!block) return nullptr;
  Sink sink{nullptr, block};
  if (!write_tree(&sink, root) || sink.size != count.size) {
    vm_mem_free(heap, block);
    return nullptr;
  }
  *size = sink.size;
  return block;
}

bool SXStgSaveTo(IStorage* storage, bool (*write)(void* context, const void* bytes, uint32_t count),
                 void* context, uint32_t* size, bool* unmade) {
  *size = 0;
  if (unmade) *unmade = false;
  SXStorage* root = storage ? as_storage(storage) : nullptr;
  if (!root || root->root != root || !root->memory || !write) return false;
  Sink sink{nullptr, nullptr, write, context};
  if (!write_tree(&sink, root)) {
    if (unmade) *unmade = sink.unmade;
    return false;
  }
  *size = sink.size;
  return true;
}
