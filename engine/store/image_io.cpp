/* image_io.cpp - moving compiled object images in and out: the writer's registry of blocks
 * (keyed by address, each block one record, numbered in the order met) and its two outputs
 * (a storage stream through the 64000-byte block, a library entry); the reader's three
 * sources (a storage stream, memory, the application's libraries with the companion entry),
 * each giving the image's bytes whole for the walk to check; and the library list a loaded
 * control keeps. */
#include <cstring>

#include "store/image_io.h"

/* ---- Writer ---------------------------------------------------------------------------------- */

GFImageWriter::GFImageWriter(VM_HEAP heap_in, const WCHAR* group_name) : heap(heap_in) {
  // A group of 0 means the heap gave none; it is then left unnamed, and the destructor tests for
  // the same 0.
  group = vm_memgroup_new(heap);
  if (group && group_name) vm_memgroup_set_name(heap, group, group_name);
}

GFImageWriter::~GFImageWriter() {
  // Nodes and record copies go with the group in one step, so a copy pointer handed out by
  // gfSerialRecord must not be used after this.
  if (group) vm_memgroup_free(heap, group);
}

void gfSerialRecord(GFImageWriter* writer, GFSerialOut* out, const void* block, uint32_t length,
                    int kind) {
  *out = GFSerialOut{0, nullptr, 1};
  // The answer set above stands for a null block: number 0 as the reference and registered 1, so
  // the caller fills nothing.
  if (!block) return;
  // The length is not part of the key: a block met again with another length still gets the
  // record, and the length, of its first registration.
  auto found = writer->blocks.find({block, kind});
  if (found != writer->blocks.end()) {
    *out = GFSerialOut{found->second->number, found->second->copy(), 1};
    return;
  }
  // Node and record share one allocation, since copy() points just behind the node.
  auto* node = static_cast<GFImageNode*>(vm_mem_alloc(writer->heap, sizeof(GFImageNode) + length, writer->group));
  if (!node) {
    // The answer is still the null one, so the caller has no copy to fill; the flag stays set and
    // makes both outputs return 0.
    writer->failed = true;
    return;
  }
  node->next = nullptr;
  // The number is taken after the allocation succeeded, which keeps the numbers dense from 1;
  // header_bytes derives the record count from that.
  node->number = writer->next_number++;
  node->length = length;
  memset(node->copy(), 0, length);                 /* no byte of the image is left unset */
  // The map has no order of its own, so this list is what lets the outputs write record n in nth
  // place.
  if (writer->last) writer->last->next = node;
  else writer->first = node;
  writer->last = node;
  writer->blocks.emplace(std::make_pair(block, kind), node);
  *out = GFSerialOut{node->number, node->copy(), 0};
}

static void header_bytes(const GFImageWriter* writer, uint8_t header[GF_IMAGE_HEADER]) {
  memcpy(header, GF_IMAGE_SIGNATURE, 7);
  header[7] = 0;                                   /* this machine's order: little endian */
  // Numbering starts at 1: after three records next_number is 4 and the count written is 3.
  uint32_t count = writer->next_number - 1;
  for (int i = 0; i < 4; i++) header[8 + i] = (uint8_t)(count >> (8 * i));
}

// The low byte goes first: a length of 300 (0x12C) becomes 2C 01 00 00.
static void length_bytes(uint32_t length, uint8_t out[4]) {
  for (int i = 0; i < 4; i++) out[i] = (uint8_t)(length >> (8 * i));
}

int gfWriteObjectStream(GFImageWriter* writer) {
  if (writer->failed || !writer->output) return 0;
  auto* buffer = static_cast<uint8_t*>(LocalAlloc(LMEM_ZEROINIT, VM_STREAM_BLOCK_SIZE));
  if (!buffer) return 0;
  VmStreamBlock block{buffer, writer->output, 0, 0, VM_STREAM_BLOCK_SIZE};
  uint8_t header[GF_IMAGE_HEADER];
  header_bytes(writer, header);
  bool ok = vm_stream_write(&block, header, GF_IMAGE_HEADER) == GF_IMAGE_HEADER;
  for (GFImageNode* node = writer->first; ok && node; node = node->next) {
    uint8_t length[4];
    length_bytes(node->length, length);
    ok = vm_stream_write(&block, length, 4) == 4 &&
         vm_stream_write(&block, node->copy(), node->length) == node->length;
  }
  // A write of no bytes flushes what the block still holds. It must precede LocalFree, or the tail
  // of the image would be lost with the buffer.
  ok = ok && vm_stream_write(&block, nullptr, 0) != 0;
  LocalFree(buffer);
  return ok ? 1 : 0;
}

int gfWriteLibraryEntry(GFImageWriter* writer, const WCHAR* library_name, const WCHAR* entry_name) {
  if (writer->failed) return 0;
  VmLibrary* library = vm_lib_open(writer->heap, library_name, VM_LIB_WRITE, 0);
  if (!library) return 0;
  // Unlike the write calls, opening an entry answers 0 for success.
  bool ok = vm_lib_entry_open(library, entry_name, VM_LIB_WRITE, 0) == 0;
  if (ok) {
    uint8_t header[GF_IMAGE_HEADER];
    header_bytes(writer, header);
    ok = vm_lib_entry_write(library, header, GF_IMAGE_HEADER) == GF_IMAGE_HEADER;
    for (GFImageNode* node = writer->first; ok && node; node = node->next) {
      uint8_t length[4];
      length_bytes(node->length, length);
      ok = vm_lib_entry_write(library, length, 4) == 4 &&
           vm_lib_entry_write(library, node->copy(), node->length) == node->length;
    }
    vm_lib_entry_close(library);
  }
  /* A library whose entry was not written whole is not written back at all. */
  if (!ok) {
    vm_lib_abandon(library);
    return 0;
  }
  // The library is saved on closing, so a failure here fails the whole call even though the entry
  // was written.
  return vm_lib_close(library) ? 1 : 0;
}

/* ---- Reader ------------------------------------------------------------------------------------ */

/* Takes size bytes of heap for the image; NULL when memory ran out. */
static uint8_t* image_block(GFImageReader* reader, uint32_t size) {
  // An empty request still takes one byte, so that NULL can mean failure and nothing else.
  return static_cast<uint8_t*>(vm_mem_alloc(reader->heap, size ? size : 1, reader->group));
}

int gfImageReadStream(GFImageReader* reader, IStream* stream) {
  STATSTG description;
  if (!stream || stream->lpVtbl->Stat(stream, &description, STATFLAG_NONAME) < 0) return 0;
  // The image size is kept in 32 bits, so a stream of 4 GB or more is refused, as is one too short
  // for the header.
  if (description.cbSize.HighPart || description.cbSize.LowPart < GF_IMAGE_HEADER) return 0;
  uint32_t size = description.cbSize.LowPart;
  auto* buffer = static_cast<uint8_t*>(LocalAlloc(LMEM_FIXED, VM_STREAM_BLOCK_SIZE));
  // The image is not allocated without the buffer, and the read below depends on image, so a null
  // buffer is never read through.
  uint8_t* image = buffer ? image_block(reader, size) : nullptr;
  VmStreamBlock block{buffer, stream, 0, 0, VM_STREAM_BLOCK_SIZE};
  bool ok = image && vm_stream_read(&block, image, size) == size;
  if (buffer) LocalFree(buffer);
  if (!ok) {
    vm_mem_free(reader->heap, image);
    return 0;
  }
  reader->image = image;
  reader->size = size;
  return 1;
}

int gfImageReadBytes(GFImageReader* reader, const uint8_t* bytes, size_t size) {
  // The upper bound keeps the casts to 32 bits exact.
  if (!bytes || size < GF_IMAGE_HEADER || size > 0xFFFFFFF0u) return 0;
  uint8_t* image = image_block(reader, (uint32_t)size);
  if (!image) return 0;
  // The reader gets a copy of its own, so the caller may release its bytes after the call.
  memcpy(image, bytes, size);
  reader->image = image;
  reader->size = (uint32_t)size;
  return 1;
}

// The caller must pass a complete image, because there is no size to bound the walk. Records of 20
// and 8 bytes add 24 and 12 to the header size.
size_t gfImageExtent(const uint8_t* bytes) {
  if (!bytes || memcmp(bytes, GF_IMAGE_SIGNATURE, 7) != 0) return 0;
  bool other = bytes[7] != 0;
  auto get32 = [other](const uint8_t* p) {
    uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    // The bytes are put together as little endian first and turned round for an image of the other
    // order: 00 00 01 2C reads as 0x2C010000 and becomes 300.
    return other ? __builtin_bswap32(v) : v;
  };
  uint32_t count = get32(bytes + 8);
  size_t at = GF_IMAGE_HEADER;
  for (uint32_t i = 0; i < count; i++) {
    at += 4 + (size_t)get32(bytes + at);
    if (at > 0xFFFFFFF0u) return 0;
  }
  return at;
}

/* The entry name of an object: the name, with ".gfo" appended when it has no ".". */
static void entry_name(const WCHAR* object, WCHAR* out, int size) {
  lstrcpynW(out, object, size);
  // The 5 is ".gfo" and its NUL: with 260 units a name of up to 255 gets the extension, and a
  // longer one stays without.
  if (!qx_strchrW(out, u'.') && lstrlenW(out) + 5 <= size) lstrcatW(out, u".gfo");
}

/* The companion entry of an object: its extension replaced by ".bin", or ".bin" appended. */
static void companion_name(const WCHAR* entry, WCHAR* out, int size) {
  // Four units are held back for ".bin", so even a name cut to 255 units still fits 260 with its
  // NUL.
  lstrcpynW(out, entry, size - 4);
  WCHAR* dot = nullptr;
  for (WCHAR* c = out; *c; c++)
    if (*c == u'.') dot = c;
  // The last dot counts: "a.b.gfo" gives "a.b.bin".
  if (dot) *dot = 0;
  lstrcatW(out, u".bin");
}

/* Reads the open entry's bytes whole into a block of heap; false when it cannot. */
static bool read_entry(GFImageReader* reader, VmLibrary* library, const WCHAR* name,
                       uint8_t** out, uint32_t* size) {
  VmLibEntryInfo info;
  if (vm_lib_entry_info(library, name, &info) != 0) return false;
  uint8_t* bytes = image_block(reader, info.size);
  if (!bytes || vm_lib_entry_read(library, bytes, info.size) != info.size) {
    vm_mem_free(reader->heap, bytes);
    return false;
  }
  *out = bytes;
  *size = info.size;
  return true;
}

int gfImageReadLibrary(GFImageReader* reader, const WCHAR* const* names, int count,
                       const WCHAR* object) {
  if (!object || !*object) return 0;
  WCHAR entry[GF_IMAGE_NAME_MAX], companion[GF_IMAGE_NAME_MAX];
  entry_name(object, entry, GF_IMAGE_NAME_MAX);
  VmLibrary* library = nullptr;
  // The names are not looked at in this branch. Both branches must leave the library with the
  // entry open, because read_entry reads from it directly.
  if (reader->app && count > 1) {
    library = vm_app_find_entry(reader->app, nullptr, entry, VM_LIB_READ, 0);  /* its own list */
  } else {
    for (int i = 0; i < count && names && names[i] && !library; i++) {
      library = reader->app ? vm_app_lib_open(reader->app, reader->heap, names[i])
                            : vm_lib_open(reader->heap, names[i], VM_LIB_READ, 0);
      // A library without the entry is closed and forgotten so that the loop tries the next name.
      if (library && vm_lib_entry_open(library, entry, VM_LIB_READ, 0) != 0) {
        vm_lib_close(library);
        library = nullptr;
      }
    }
  }
  if (!library) return 0;
  uint8_t* image = nullptr;
  uint32_t size = 0;
  bool ok = read_entry(reader, library, entry, &image, &size);
  vm_lib_entry_close(library);
  companion_name(entry, companion, GF_IMAGE_NAME_MAX);
  if (ok && vm_lib_entry_open(library, companion, VM_LIB_READ, 0) == 0) {   /* missing: no failure */
    // A companion that exists but cannot be read fails the whole load, unlike a missing one.
    ok = read_entry(reader, library, companion, &reader->companion, &reader->companion_size);
    vm_lib_entry_close(library);
  }
  vm_lib_close(library);
  if (!ok || size < GF_IMAGE_HEADER) {
    vm_mem_free(reader->heap, image);
    return 0;
  }
  reader->image = image;
  reader->size = size;
  return 1;
}

/* ---- The library list of a loaded control ------------------------------------------------------- */

static bool names_a_library_file(const WCHAR* lower) {
  // The search is case-sensitive, so the caller lowers the name first; the extension may stand
  // anywhere in it.
  return qx_strstrW(lower, u".exe") || qx_strstrW(lower, u".dll") || qx_strstrW(lower, u".sxd");
}

int gfCopyLibraryList(VM_HEAP heap, VM_GROUP group, const WCHAR* const* names, int count,
                      WCHAR*** children, WCHAR*** pictures) {
  *children = *pictures = nullptr;
  // Having no names counts as success, with both lists NULL.
  if (count <= 0 || !names) return 1;
  // The count is widened before 1 is added, so the largest int does not overflow.
  auto** list = static_cast<WCHAR**>(vm_mem_alloc(heap, sizeof(WCHAR*) * ((size_t)count + 1), group));
  if (!list) return 0;
  // One such name is enough. The picture list is then the same block as the children list, so the
  // two must not be freed separately.
  bool library_file = false;
  for (int i = 0; i < count; i++) {
    list[i] = names[i] ? vm_mem_strdup(heap, names[i], group) : nullptr;
    // The names copied so far are given back from the last to the first, then the list, so a
    // failure leaves nothing allocated.
    if (names[i] && !list[i]) {
      while (i-- > 0) vm_mem_free(heap, list[i]);
      vm_mem_free(heap, list);
      return 0;
    }
    // CharLowerW changes the copy in place and returns it, so the caller's names keep their case.
    if (list[i]) library_file |= names_a_library_file(CharLowerW(list[i]));
  }
  list[count] = nullptr;
  *children = list;
  *pictures = library_file ? list : nullptr;
  return 1;
}
