/* definitions.cpp - compiled definitions in and out: a control record loaded from the
 * application's libraries, from an image in memory, or from a storage (its image, else its
 * syntax text), each in a heap of its own that a failed load destroys whole; and a control's
 * image saved into a storage (beside its syntax text) or a library entry. */
#include <cstring>

#include "model/events.h"
#include "data/reports.h"
#include "model/model.h"
#include "view/view.h"
#include "store/image_io.h"
#include "store/store.h"

namespace {

#define GF_LOAD_HEAP_BLOCK 8192                 /* block size of a loaded control's heap */
#define GF_STGM_OPEN_READ 0x10                  /* open a stream or sub-storage for reading */
#define GF_STGM_CREATE 0x1012                   /* create, exclusive, read-write */

/* Fixes up the image the reader holds; the control in the reader's heap, or NULL with the
 * heap left to the caller. Unwinds of the rebuild (memory) end here. */
GFControl* fix_up(GFImageReader* reader) {
  try {
    return gfImageFixupRoot(reader, 1);
  } catch (const GFUnwind&) {
    return nullptr;
  }
}

/* A loaded control holds about two and a half times its image's bytes (its records, and
 * what a compile derives, rebuilt): its heap is told so before the walk, which then takes
 * regions made ready ahead instead of growing a piece at a time. */
void expect_control(VM_HEAP heap, size_t image_bytes) {
  if (image_bytes <= 0xFFFFFFF0u) vm_heap_expect(heap, image_bytes / 2 * 5);   /* larger: no image */
}

/* What every loaded control takes from the loader: the application context and its quiet
 * flag; no library list. It is marked made in the record registry. */
void take_context(GFControl* control, const VmAppContext* app) {
  gfRecordMade(control);                        /* handed out from here on */
  control->app = app;
  if (app && app->no_prompt) control->flags_b |= GF_FB_QUIET;
  control->libraries = control->library_search = nullptr;
  control->library_count = 0;
}

/* Writes the whole text into a new stream of the storage; false when it cannot. */
bool write_stream(IStorage* storage, const WCHAR* name, const void* bytes, ULONG size) {
  IStream* stream = nullptr;
  if (storage->lpVtbl->CreateStream(storage, name, GF_STGM_CREATE, 0, 0, &stream) < 0 || !stream) return false;
  ULONG written = 0;
  bool ok = size == 0 || (stream->lpVtbl->Write(stream, bytes, size, &written) >= 0 && written == size);
  stream->lpVtbl->Release(stream);
  return ok;
}

}  // namespace

GFControl* gfCompileSourceStream(IStorage* storage, const VmAppContext* app, VM_HEAP heap,
                                 VM_GROUP group, int id) {
  if (!storage) return nullptr;
  WCHAR name[32];
  if (id < 0) lstrcpyW(name, u"source");
  else qx_snprintfW(name, 32, u"source_%d", id);
  IStream* stream = nullptr;
  if (storage->lpVtbl->OpenStream(storage, name, nullptr, GF_STGM_OPEN_READ, 0, &stream) < 0 || !stream)
    return nullptr;
  GFControl* control = nullptr;
  STATSTG description;
  if (stream->lpVtbl->Stat(stream, &description, STATFLAG_NONAME) >= 0 && !description.cbSize.HighPart &&
      description.cbSize.LowPart < 0x7FFFFFF0u) {
    ULONG size = description.cbSize.LowPart;
    auto* text = static_cast<WCHAR*>(vm_mem_alloc(heap, size + 2, group));
    ULONG read = 0;
    if (text && stream->lpVtbl->Read(stream, text, size, &read) >= 0) {
      text[read / 2] = 0;
      control = gfCompile(text, nullptr, app);
    }
    vm_mem_free(heap, text);
  }
  stream->lpVtbl->Release(stream);
  return control;
}

GFControl* gfLoadLibrary(const WCHAR* const* names, unsigned count, const WCHAR* object,
                         const VmAppContext* app) {
  if (!names || count == 0 || count > 0x7FFF || !object) return nullptr;
  VM_HEAP heap = vm_heap_create(GF_LOAD_HEAP_BLOCK);
  if (!heap) return nullptr;
  GFImageReader reader{heap, 0, app, nullptr, 0, nullptr, 0};
  bool read = gfImageReadLibrary(&reader, names, (int)count, object) != 0;
  if (read) expect_control(heap, reader.size);
  GFControl* control = read ? fix_up(&reader) : nullptr;
  WCHAR** children = nullptr;
  WCHAR** pictures = nullptr;
  if (control && !gfCopyLibraryList(heap, 0, names, (int)count, &children, &pictures)) control = nullptr;
  if (!control) {
    vm_heap_destroy(heap);
    return nullptr;
  }
  vm_mem_free(heap, reader.image);
  take_context(control, app);
  control->libraries = children;
  control->library_search = pictures;
  control->library_count = (int16_t)count;
  return control;
}

GFControl* gfLoadMemorySized(const void* image, size_t size) {
  VM_HEAP heap = vm_heap_create(GF_LOAD_HEAP_BLOCK);
  if (!heap) return nullptr;
  GFImageReader reader{heap, 0, nullptr, nullptr, 0, nullptr, 0};
  /* An image in this machine's order is only read, so the caller's bytes serve; one of the
   * other order is swapped in place, in a copy. */
  const auto* bytes = static_cast<const uint8_t*>(image);
  bool borrowed = bytes && size >= GF_IMAGE_HEADER && size <= 0xFFFFFFF0u && bytes[7] == 0;
  if (bytes) expect_control(heap, size);
  if (borrowed) {
    reader.image = const_cast<uint8_t*>(bytes);
    reader.size = (uint32_t)size;
  }
  GFControl* control = borrowed || gfImageReadBytes(&reader, bytes, size) ? fix_up(&reader) : nullptr;
  if (!control) {
    vm_heap_destroy(heap);
    return nullptr;
  }
  if (!borrowed) vm_mem_free(heap, reader.image);
  take_context(control, nullptr);
  return control;
}

GFControl* gfLoadMemory(const void* image) {
  size_t size = gfImageExtent(static_cast<const uint8_t*>(image));
  return size ? gfLoadMemorySized(image, size) : nullptr;
}

GFControl* gfLoadStorageEntry(IStorage* storage, const VmAppContext* app, int id) {
  if (!storage) return nullptr;
  WCHAR name[32];
  if (id < 0) lstrcpyW(name, u"object");
  else qx_snprintfW(name, 32, u"object_%d", id);
  IStream* stream = nullptr;
  if (storage->lpVtbl->OpenStream(storage, name, nullptr, GF_STGM_OPEN_READ, 0, &stream) < 0 || !stream)
    return nullptr;
  VM_HEAP heap = vm_heap_create(GF_LOAD_HEAP_BLOCK);
  GFControl* control = nullptr;
  if (heap) {
    GFImageReader reader{heap, 0, app, nullptr, 0, nullptr, 0};
    STATSTG description;
    if (stream->lpVtbl->Stat(stream, &description, STATFLAG_NONAME) >= 0 && !description.cbSize.HighPart)
      expect_control(heap, description.cbSize.LowPart);   /* before its bytes are read */
    /* An image in this machine's order is only read: a stream of our storages lends its
     * bytes, which stay while the stream is held. Others are read into a copy. */
    uint32_t left = 0;
    const uint8_t* in_place = gfStreamReadInPlace(stream, &left);
    bool borrowed = in_place && left >= GF_IMAGE_HEADER && left <= 0xFFFFFFF0u && in_place[7] == 0;
    if (borrowed) {
      reader.image = const_cast<uint8_t*>(in_place);
      reader.size = left;
    }
    bool read = borrowed || (in_place ? gfImageReadBytes(&reader, in_place, left) != 0
                                      : gfImageReadStream(&reader, stream) != 0);
    if (read && (control = fix_up(&reader))) {
      if (!borrowed) vm_mem_free(heap, reader.image);
    } else {
      /* No image that loads: the syntax text beside it, compiled into a heap of its own. */
      vm_heap_destroy(heap);
      heap = vm_heap_create(0);
      control = heap ? gfCompileSourceStream(storage, app, heap, 0, id) : nullptr;
      if (heap) vm_heap_destroy(heap);
      heap = nullptr;
    }
  }
  stream->lpVtbl->Release(stream);
  if (!control) {
    if (heap) vm_heap_destroy(heap);
    return nullptr;
  }
  take_context(control, app);
  return control;
}

GFControl* gfLoadStorage(IStorage* storage, const VmAppContext* app) {
  return gfLoadStorageEntry(storage, app, -1);
}

GFControl* gfLoadFile(void) { return nullptr; }

/* The definition a window name library(object) names: the object's entry of that library. */
static GFControl* load_by_window_name(const WCHAR* library, const WCHAR* object, const VmAppContext* app) {
  if (lstrcmpiW(library, u"qxvm25.dll") == 0) {    /* "typ": the virtual machine's own objects */
    const WCHAR* syntax = vm_typ_object_syntax(object);
    WCHAR error[GF_ERROR_TEXT_SIZE];
    return syntax ? gfCompile(syntax, error, app) : nullptr;
  }
  const WCHAR* names[] = {library};
  return gfLoadLibrary(names, 1, object, app);
}

/* Children of a control loaded from libraries, and windows named library(object), load from
 * libraries. */
void gfInstallDefinitionLoaders(void) {
  gfSetLibraryLoader(gfLoadLibrary);
  gfSetDefinitionLoader(load_by_window_name);
}

int gfSaveStorage(IStorage* storage, const WCHAR* syntax, GFControl* control) {
  if (!storage || !syntax || !control) return GF_BAD_ARGUMENT;
  GFImageWriter writer(control->heap, u"gfSaveStorage");
  int serialized = writer.group ? gfSerializeRoot(&writer, control) : 0;
  if (!write_stream(storage, u"source", syntax, (ULONG)lstrlenW(syntax) * 2)) return 0;
  IStream* stream = nullptr;
  if (storage->lpVtbl->CreateStream(storage, u"object", GF_STGM_CREATE, 0, 0, &stream) < 0 || !stream) return 0;
  /* A control the image cannot hold leaves "object" empty: a load compiles "source". */
  writer.output = stream;
  int written = serialized ? gfWriteObjectStream(&writer) : 0;
  stream->lpVtbl->Release(stream);
  return written;
}

int gfSaveLibrary(GFControl* control, const WCHAR* library, const WCHAR* entry) {
  if (!control || !library || !entry || !*library || !*entry) return GF_BAD_ARGUMENT;
  GFImageWriter writer(control->heap, u"gfSaveLibrary");
  if (!writer.group || !gfSerializeRoot(&writer, control)) return 0;
  return gfWriteLibraryEntry(&writer, library, entry);
}

int gfSaveFile(void) { return 0; }
