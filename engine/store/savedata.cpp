/* savedata.cpp - a control's data and state saved into a storage: the data streams of the
 * three buffers with their originals and row status ("data", "data_deleted",
 * "data_filtered", "original_data" ..., "row_status" ...), the full state (definition, identity table, child definitions with
 * their look-up index, data), the reset of a storage's data, and the copies of data between
 * storages. The bytes of each data stream are datastream.cpp's. */
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/reports.h"
#include "edit/editor.h"
#include "model/model.h"
#include "props/props.h"
#include "store/image_io.h"
#include "store/store.h"
#include "view/view.h"

namespace {

constexpr DWORD kCreate = 0x1012;         /* create, exclusive, read-write */
constexpr DWORD kOpenRead = 0x10;         /* open a sub-storage or stream for reading */
constexpr DWORD kOpenWrite = 0x12;        /* open a sub-storage or root for writing */
constexpr uint32_t kLookupEntry = 86;     /* one "gflookup" entry */
constexpr int kLookupNameUnits = 42;      /* its name field: 41 units and the NUL */

/* Releases an element when it is set. */
template <typename T>
void release(T*& element) {
  if (element) element->lpVtbl->Release(element);
  element = nullptr;
}

/* Writes bytes into a stream; false when it took fewer. */
bool write_all(IStream* stream, const void* bytes, ULONG size) {
  ULONG written = 0;
  return size == 0 || (stream->lpVtbl->Write(stream, bytes, size, &written) >= 0 && written == size);
}

/* The syntax text of a control as the syntax writer makes it, in heap; NULL when it
 * cannot be written. */
WCHAR* syntax_of(GFControl* control, VM_HEAP heap) {
  GFDescribeContext d{};
  d.scratch_heap = d.out_heap = heap;
  d.control = control;
  return gfGenerateSyntax(&d) == 0 ? d.text : nullptr;
}

/* Writes "source" (the syntax, 2 bytes a character, no terminator) and "object" (the image
 * of control) into the storage under the suffix ("" or "_id"): 1 when the image was
 * written, 0 when only the text (or nothing) was. */
int write_definition(IStorage* storage, const WCHAR* syntax, GFControl* control,
                     const WCHAR* suffix, const WCHAR* group_name) {
  std::u16string source = std::u16string(u"source") + suffix;
  std::u16string object = std::u16string(u"object") + suffix;
  GFImageWriter writer(control->heap, group_name);
  int serialized = writer.group ? gfSerializeRoot(&writer, control) : 0;
  IStream* stream = nullptr;
  if (!gfStgCreateStream(storage, source.c_str(), &stream)) return 0;
  bool ok = write_all(stream, syntax, (ULONG)lstrlenW(syntax) * 2);
  release(stream);
  if (!ok || !gfStgCreateStream(storage, object.c_str(), &stream)) return 0;
  writer.output = stream;
  int written = serialized ? gfWriteObjectStream(&writer) : 0;
  release(stream);
  return written;
}

/* The 132-byte full-state record: its size, 90, zeros. */
void write_fsinfo(IStorage* storage) {
  uint8_t record[132] = {};
  record[0] = 132;
  record[2] = 90;
  IStream* stream = nullptr;
  if (!gfStgCreateStream(storage, u"FSInfo", &stream)) return;
  write_all(stream, record, sizeof record);
  release(stream);
}

/* ---- Child definitions ------------------------------------------------------------------- */

/* One child-definition save: "gfstg" and the names met with their ids. */
struct ChildSave {
  IStorage* gfstg = nullptr;
  std::map<std::u16string, int16_t> ids;  /* definition name (as written) to its id */
  int16_t last_id = 0;
  int32_t row = 0;                        /* the current parent row */
};

void write_child_objects(GFControl* control, ChildSave* save, int depth);

/* Writes the definition of one child met under name: its syntax and image as "source_id" and
 * "object_id" when the name is new, then its own children. A child that cannot be written
 * keeps its index entry. */
void write_child(GFControl* child, const WCHAR* name, ChildSave* save, int depth) {
  std::u16string key = name;
  if (key.size() >= kLookupNameUnits) key.resize(kLookupNameUnits - 1);
  if (!save->ids.count(key)) {
    int16_t id = ++save->last_id;
    save->ids[key] = id;
    VM_HEAP heap = vm_heap_create(0);
    WCHAR* syntax = heap ? syntax_of(child, heap) : nullptr;
    if (syntax) {
      WCHAR suffix[16];
      qx_snprintfW(suffix, 16, u"_%d", id);
      write_definition(save->gfstg, syntax, child, suffix, u"gfSaveGF");
    }
    if (heap) vm_heap_destroy(heap);
  }
  int32_t row = save->row;
  if (depth < 16) write_child_objects(child, save, depth + 1);
  save->row = row;
}

struct WalkData {
  ChildSave* save;
  int depth;
};

/* The report objects of the current row: the instance bound for the row is the child. */
int write_report_child(GFControl* control, GFObject* object, void* data) {
  auto* walk = static_cast<WalkData*>(data);
  auto* report = static_cast<GFReportObject*>(object);
  if (!report->data_object) return 0;
  GFControl* child = gfBindNested(control, report->report_id - 1, walk->save->row,
                                  gfNestedBandCode(control, report));
  if (!child) return 0;
  write_child(child, report->data_object, walk->save, walk->depth);
  gfUnbindNested(child);
  return 0;
}

/* A column object's drop-down Gridform child, when it has one. */
int write_dropdown_child(GFControl* control, GFObject* object, void* data) {
  auto* walk = static_cast<WalkData*>(data);
  auto* column = static_cast<GFColumnObject*>(object);
  if (gfEditCode(column->edit_style) != GF_EDIT_DDGF || !column->edit_settings) return 0;
  const WCHAR* name = static_cast<const GFDdgfSettings*>(column->edit_settings)->name;
  GFEditorSlot* slot = name && name[0] ? gfEditorSlotAt(control, column->editor_slot) : nullptr;
  GFControl* child = slot && slot->list && IsWindow(slot->list) ? gfWindowControl(slot->list) : nullptr;
  if (child) write_child(child, name, walk->save, walk->depth);
  return 0;
}

void write_child_objects(GFControl* control, ChildSave* save, int depth) {
  WalkData walk{save, depth};
  save->row = 0;
  gfForEachObject(control, &walk, write_dropdown_child, GF_OBJ_COLUMN);
  /* nested reports hang from rows: without a report object no row has any */
  bool reports = gfForEachObject(control, nullptr, [](GFControl*, GFObject*, void*) { return 1; }, GF_OBJ_REPORT);
  int32_t rows = control->table && reports ? control->table->buffers[GF_PRIMARY].count : 0;
  for (int32_t r = 0; r < rows; r++) {
    save->row = r;
    gfMakeNestedInstances(control, r);
    gfForEachObject(control, &walk, write_report_child, GF_OBJ_REPORT);
  }
}

/* The look-up index: the entry count, then 86 bytes per entry. Nothing for no entries. */
bool write_lookup(IStorage* gfstg, const ChildSave& save) {
  if (save.ids.empty()) return true;
  IStream* stream = nullptr;
  if (!gfStgCreateStream(gfstg, u"gflookup", &stream)) return false;
  std::string bytes(4 + kLookupEntry * save.ids.size(), '\0');
  uint32_t count = (uint32_t)save.ids.size();
  memcpy(bytes.data(), &count, 4);
  size_t at = 4;
  for (const auto& [name, id] : save.ids) {
    memcpy(&bytes[at], name.data(), name.size() * 2);
    memcpy(&bytes[at + 84], &id, 2);
    at += kLookupEntry;
  }
  bool ok = write_all(stream, bytes.data(), (ULONG)bytes.size());
  release(stream);
  return ok;
}

/* Creates (or, with mode kOpenWrite, opens) a sub-storage; false when it cannot. */
bool sub_storage(IStorage* storage, const WCHAR* name, DWORD mode, IStorage** out) {
  *out = nullptr;
  HRESULT hr = mode == kCreate ? storage->lpVtbl->CreateStorage(storage, name, mode, 0, 0, out)
                               : storage->lpVtbl->OpenStorage(storage, name, nullptr, mode, nullptr, 0, out);
  return hr >= 0 && *out;
}

/* Opens a root container by name; NULL when it does not open. */
IStorage* open_root(const WCHAR* name, DWORD mode) {
  IStorage* root = nullptr;
  if (!name || SXStgOpenStorage(name, nullptr, mode, nullptr, 0, &root) != S_OK) return nullptr;
  return root;
}

/* Copies the stream "data" of source into target's new "data"; false on any failure. */
bool copy_data_stream(IStorage* target, IStorage* source, VM_HEAP heap, VM_GROUP group) {
  IStream* from = nullptr;
  IStream* to = nullptr;
  if (!gfOpenStream(source, u"data", &from)) return false;
  bool ok = false;
  STATSTG description;
  if (from->lpVtbl->Stat(from, &description, STATFLAG_NONAME) >= 0 && !description.cbSize.HighPart &&
      gfStgCreateStream(target, u"data", &to)) {
    ULONG size = description.cbSize.LowPart;
    void* bytes = vm_mem_alloc(heap, size ? size : 1, group);
    ULONG read = 0;
    ok = bytes && from->lpVtbl->Read(from, bytes, size, &read) >= 0 && read == size &&
         write_all(to, bytes, size);
    vm_mem_free(heap, bytes);
  }
  release(from);
  release(to);
  return ok;
}

/* Copies a sub-storage of source into target when source has it; false when it is there
 * but cannot be copied. */
bool copy_sub_storage(IStorage* target, IStorage* source, const WCHAR* name) {
  IStorage* from = nullptr;
  IStorage* to = nullptr;
  if (!gfOpenSubStorage(source, name, &from)) return true;
  bool ok = gfStgCreateStorage(target, name, &to) && from->lpVtbl->CopyTo(from, 0, nullptr, nullptr, to) >= 0;
  release(from);
  release(to);
  return ok;
}

/* The control behind a window, or NULL. */
GFControl* control_of(HWND window) { return window && IsWindow(window) ? gfWindowControl(window) : nullptr; }

}  // namespace

/* ---- Elements ------------------------------------------------------------------------------ */

int gfStgCreateStream(IStorage* storage, const WCHAR* name, IStream** stream) {
  *stream = nullptr;
  return storage && storage->lpVtbl->CreateStream(storage, name, kCreate, 0, 0, stream) >= 0 && *stream;
}
int gfStgCreateStorage(IStorage* storage, const WCHAR* name, IStorage** out) {
  return storage && sub_storage(storage, name, kCreate, out);
}
int gfOpenSubStorage(IStorage* storage, const WCHAR* name, IStorage** out) {
  *out = nullptr;
  return storage && sub_storage(storage, name, kOpenRead, out);
}
int gfOpenStream(IStorage* storage, const WCHAR* name, IStream** stream) {
  *stream = nullptr;
  return storage &&
         storage->lpVtbl->OpenStream(storage, name, nullptr, kOpenRead, 0, stream) >= 0 && *stream;
}

/* ---- Data streams -------------------------------------------------------------------------- */

/* Writes one buffer's stream and its children's sub-storage under the names given. */
static int write_buffer(IStorage* storage, GFControl* control, int kind, const WCHAR* name,
                        const WCHAR* children_name, int full_state) {
  IStream* stream = nullptr;
  IStorage* children = nullptr;
  if (!gfStgCreateStream(storage, name, &stream) || !gfStgCreateStorage(storage, children_name, &children)) {
    release(stream);
    return GF_STORAGE_FAILED;
  }
  GFStoreState* state = gfStoreStateOf(control);
  if (!state) {
    release(stream);
    release(children);
    return GF_STORAGE_FAILED;
  }
  if (full_state) state->flags |= GF_SS_FULL_STATE;
  GFRowBuffer* b = &gfSavedRowsTable(control)->buffers[kind];
  int answer = gfWriteDataStream(stream, children, control, b->rows, b->count, nullptr, kind, true);
  state->flags &= ~GF_SS_FULL_STATE;
  release(stream);
  release(children);
  return answer;
}

/* Writes the originals of a buffer into a new stream of that name. */
static int write_originals(IStorage* storage, GFControl* control, int kind, const WCHAR* name) {
  IStream* stream = nullptr;
  if (!gfStgCreateStream(storage, name, &stream)) return GF_STORAGE_FAILED;
  GFRowBuffer* b = &gfSavedRowsTable(control)->buffers[kind];
  int answer = gfWriteOriginalData(stream, control, b->rows, b->count, true);
  release(stream);
  return answer;
}

/* Writes the status word of every row of a buffer into a new stream of that name: the row
 * count, then one 16-bit status a row (both little-endian). */
static int write_status(IStorage* storage, GFControl* control, int kind, const WCHAR* name) {
  IStream* stream = nullptr;
  if (!gfStgCreateStream(storage, name, &stream)) return GF_STORAGE_FAILED;
  GFRowBuffer* b = &gfSavedRowsTable(control)->buffers[kind];
  std::vector<uint8_t> bytes(4 + 2 * (size_t)b->count);
  uint32_t count = (uint32_t)b->count;
  for (int i = 0; i < 4; i++) bytes[i] = (uint8_t)(count >> (8 * i));
  for (int32_t r = 0; r < b->count; r++) {
    uint16_t status = b->rows[r]->header.status;
    bytes[4 + 2 * r] = (uint8_t)status;
    bytes[5 + 2 * r] = (uint8_t)(status >> 8);
  }
  bool ok = write_all(stream, bytes.data(), (ULONG)bytes.size());
  release(stream);
  return ok ? 0 : GF_STORAGE_FAILED;
}

/* Removes an element a save over an older file may have left (a buffer that had rows then
 * and has none now would otherwise load its old rows back). */
static void remove_stale(IStorage* storage, const WCHAR* name) {
  storage->lpVtbl->DestroyElement(storage, name);   /* a missing element is no failure */
}

/* The elements of one buffer: rows, children, originals and status. */
struct BufferElements {
  int kind;
  const WCHAR* data;
  const WCHAR* children;
  const WCHAR* originals;
  const WCHAR* status;
};
static const BufferElements buffer_elements[] = {
    {GF_PRIMARY, u"data", u"neststg", u"original_data", u"row_status"},
    {GF_DELETE, u"data_deleted", u"nestdata_deleted", u"original_data_deleted", u"row_status_deleted"},
    {GF_FILTER, u"data_filtered", u"nestdata_filtered", u"original_data_filtered", u"row_status_filtered"},
};

/*
** The primary buffer is always written, the delete and filter buffers when they hold rows;
** the elements of an empty one are removed, so that a save over an older file leaves none
** of its rows behind. Every written buffer keeps each row's status (new, modified, key
** changed) in its status stream, so an update after loading sends what was pending.
*/
int gfWriteDataStreamsOf(IStorage* storage, GFControl* control, int full_state) {
  if (!control || !control->table) return GF_BAD_ARGUMENT;
  if (!storage) return GF_STORAGE_FAILED;
  GFTable* table = gfSavedRowsTable(control);
  if (!table) return GF_STORAGE_FAILED;                  /* a crosstab that never retrieved */
  int answer = 0;
  for (const BufferElements& e : buffer_elements) {
    if (e.kind != GF_PRIMARY && table->buffers[e.kind].count == 0) {
      for (const WCHAR* name : {e.data, e.children, e.originals, e.status}) remove_stale(storage, name);
      continue;
    }
    if (answer == 0) answer = write_buffer(storage, control, e.kind, e.data, e.children, full_state);
  }
  for (const BufferElements& e : {buffer_elements[0], buffer_elements[2], buffer_elements[1]}) {
    if (answer != 0 || (e.kind != GF_PRIMARY && table->buffers[e.kind].count == 0)) continue;
    answer = write_originals(storage, control, e.kind, e.originals);
    if (answer == 0) answer = write_status(storage, control, e.kind, e.status);
  }
  return answer;
}

int gfResetStorageData(IStorage* storage, int with_ole) {
  IStream* stream = nullptr;
  if (!gfStgCreateStream(storage, u"data", &stream)) return GF_STORAGE_FAILED;
  uint32_t none = 0;
  bool ok = write_all(stream, &none, 4);
  release(stream);
  if (!ok) return GF_STORAGE_FAILED;
  IStorage* sub = nullptr;
  /* a reset storage reads as empty without "neststg" too: a failure here is let pass */
  (void)gfStgCreateStorage(storage, u"neststg", &sub);
  release(sub);
  if (with_ole) {
    if (!gfStgCreateStorage(storage, u"olestg", &sub)) return GF_STORAGE_FAILED;
    release(sub);
  }
  return 0;
}

int gfSaveData(const WCHAR* name, HWND window) {
  IStorage* root = open_root(name, kOpenWrite);
  if (!root) return GF_STORAGE_FAILED;
  GFControl* control = window ? control_of(window) : nullptr;
  int answer = window ? (control ? gfWriteDataStreamsOf(root, control, 0) : -5) : gfResetStorageData(root, 1);
  if (root->lpVtbl->Commit(root, 0) < 0 && answer == 0) answer = GF_STORAGE_FAILED;
  release(root);
  return answer;
}

int gfSaveDataStorageOf(IStorage* storage, GFControl* control) {
  if (!storage) return GF_BAD_ARGUMENT;
  if (!control) return gfResetStorageData(storage, 0);
  if (!control->table) return GF_BAD_ARGUMENT;
  IStream* stream = nullptr;
  IStorage* nest = nullptr;
  if (!gfStgCreateStream(storage, u"data", &stream)) return GF_STORAGE_FAILED;
  if (!sub_storage(storage, u"neststg", kOpenWrite, &nest)) {
    release(stream);
    return GF_STORAGE_FAILED;
  }
  GFRowBuffer* b = &control->table->buffers[GF_PRIMARY];
  int answer = gfWriteDataStream(stream, nest, control, b->rows, b->count, nullptr, GF_PRIMARY);
  release(stream);
  release(nest);
  return answer;
}

int gfSaveDataStorage(IStorage* storage, HWND window) {
  GFControl* control = window ? control_of(window) : nullptr;
  if (window && !control) return GF_BAD_ARGUMENT;
  return gfSaveDataStorageOf(storage, control);
}

int gfSaveDataCopy(const WCHAR* target_name, const WCHAR* source_name, VM_HEAP heap, VM_GROUP group) {
  if (!target_name || !source_name) return GF_BAD_ARGUMENT;
  IStorage* target = open_root(target_name, kOpenWrite);
  if (!target) return GF_STORAGE_FAILED;
  IStorage* source = open_root(source_name, 0x20);
  bool ok = source && copy_data_stream(target, source, heap, group) &&
            copy_sub_storage(target, source, u"neststg");
  /* the copy answers its failure either way; the reset only keeps a half copy from reading */
  if (!ok) (void)gfResetStorageData(target, 1);
  if (target->lpVtbl->Commit(target, 0) < 0) ok = false;
  release(source);
  release(target);
  return ok ? 0 : GF_STORAGE_FAILED;
}

int gfSaveDataCopyStorage(IStorage* target, IStorage* source, VM_HEAP heap, VM_GROUP group) {
  if (!target || !source) return GF_BAD_ARGUMENT;
  bool ok = copy_data_stream(target, source, heap, group);
  for (const WCHAR* name : {u"neststg", u"gfstg", u"olestg"})
    ok = ok && copy_sub_storage(target, source, name);
  if (!ok) {
    (void)gfResetStorageData(target, 0);  /* the failure is answered; the reset keeps a half copy from reading */
    return GF_STORAGE_FAILED;
  }
  return 0;
}

int gfSaveOle(const WCHAR* name, HWND window) {
  if (!control_of(window)) return GF_BAD_ARGUMENT;
  IStorage* root = open_root(name, kOpenWrite);
  if (!root) return GF_STORAGE_FAILED;
  IStorage* ole = nullptr;
  /* OLE objects of this engine hold no data of their own: the sub-storage stays empty */
  int answer = sub_storage(root, u"olestg", kOpenWrite, &ole) || gfStgCreateStorage(root, u"olestg", &ole) ? 0 : GF_STORAGE_FAILED;
  release(ole);
  if (root->lpVtbl->Commit(root, 0) < 0 && answer == 0) answer = GF_STORAGE_FAILED;
  release(root);
  return answer;
}

int gfWriteChildStorageOf(IStorage* storage, GFControl* control) {
  if (!control) return GF_BAD_ARGUMENT;
  ChildSave save;
  if (!gfStgCreateStorage(storage, u"gfstg", &save.gfstg)) return GF_STORAGE_FAILED;
  write_child_objects(control, &save, 0);
  int answer = write_lookup(save.gfstg, save) ? 0 : GF_STORAGE_FAILED;
  release(save.gfstg);
  return answer;
}

int gfSaveObjects(const WCHAR* name, HWND window) {
  GFControl* control = control_of(window);
  if (!control) return GF_BAD_ARGUMENT;
  IStorage* root = open_root(name, kOpenWrite);
  if (!root) return GF_STORAGE_FAILED;
  int answer = gfWriteChildStorageOf(root, control);
  if (root->lpVtbl->Commit(root, 0) < 0 && answer == 0) answer = GF_STORAGE_FAILED;
  release(root);
  return answer;
}

/* ---- Full state --------------------------------------------------------------------------- */

int gfWriteObjectStorage(IStorage* storage, const WCHAR* syntax, GFControl* compiled, GFControl* owner) {
  IStorage* ole = nullptr;
  if (!gfStgCreateStorage(storage, u"olestg", &ole)) return GF_STORAGE_FAILED;
  release(ole);
  int written = write_definition(storage, syntax, compiled, u"", u"gfSaveStorageStg");
  /* The identity table is the saved control's own: the compiled copy names no control
     that change data could come back to. */
  IStream* stream = nullptr;
  if (written != 1) return written;
  if (!gfStgCreateStream(storage, u"RSM", &stream)) return GF_STORAGE_FAILED;
  int identity = gfWriteIdentityTable(owner, stream, GF_IDENTITY_STORAGE);
  release(stream);
  return identity ? written : GF_STORAGE_FAILED;         /* a state without its identity table is not whole */
}

int32_t gfWriteFullStateOf(GFControl* control, IStorage* storage, int full_state) {
  if (!control || !control->table) return GF_BAD_ARGUMENT;
  VM_HEAP heap = vm_heap_create(0);
  WCHAR* syntax = heap ? syntax_of(control, heap) : nullptr;
  GFControl* compiled = syntax ? gfCompile(syntax, nullptr, control->app) : nullptr;
  int32_t answer = GF_FAILED;
  if (compiled) {
    write_fsinfo(storage);
    int written = gfWriteObjectStorage(storage, syntax, compiled, control);
    if (written == 1 && gfWriteChildStorageOf(storage, control) == 0 &&
        gfWriteDataStreamsOf(storage, control, full_state) == 0)
      answer = gfSavedRowsTable(control)->buffers[GF_PRIMARY].count;
    else if (written == GF_STORAGE_FAILED)
      answer = GF_STORAGE_FAILED;
    gfFreeControl(compiled);
  }
  if (heap) vm_heap_destroy(heap);
  return answer;
}
