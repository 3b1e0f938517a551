/* files.cpp - file records, the saved stores kept for an application, the 64000-byte block
 * over a storage stream, memory streams with their readers, and the byte swaps of stored
 * scalars (qxvm25_file.h, docs/files.md). */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <string>

#include "qxvm25_file.h"

static_assert(sizeof(VmFile) == VM_FILE_RECORD_SIZE, "the file record is 560 bytes");
static_assert(sizeof(VmDateTime) == 12 && sizeof(VmDecimal) == 16, "typed items keep their sizes");

/* ---- File records ------------------------------------------------------------------ */

static int open_record(VmFile* file, const WCHAR* path, int flags) {
  if (!file || !path || !*path || file->handle) return 0;
  if (qx_utf16_to_utf8(path, file->path, (int)sizeof file->path) <= 0) return 0;
  /* opened without waiting (a FIFO with no peer would block for ever), then taken only when
     it is a regular file: never a FIFO, a device or a folder */
  int fd;
  do fd = open(file->path, flags | O_NONBLOCK | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;
  struct stat st;
  int status = fcntl(fd, F_GETFL);
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    close(fd);
    return 0;
  }
  file->handle = fd + 1;
  file->writing = (flags & O_WRONLY) != 0;
  file->failed = 0;
  return 1;
}

int vm_file_adopt(VmFile* file, int fd, const WCHAR* path) {
  struct stat st;
  if (!file || file->handle || fd < 0 || !path || !*path ||
      qx_utf16_to_utf8(path, file->path, (int)sizeof file->path) <= 0 || fstat(fd, &st) != 0 ||
      !S_ISREG(st.st_mode) || (fcntl(fd, F_GETFL) & O_ACCMODE) != O_RDONLY) {
    if (fd >= 0) close(fd);
    return 0;
  }
  file->handle = fd + 1;
  file->writing = 0;
  file->failed = 0;
  return 1;
}

int vm_file_create(VM_HEAP, uint32_t flags, VmFile* file, const WCHAR* path, int) {
  int mode = O_WRONLY | O_CREAT | O_TRUNC;
  if (flags & VM_FILE_EXCLUSIVE) mode |= O_EXCL | O_NOFOLLOW;
  char name[sizeof file->path];
  struct stat st;
  /* only a regular file goes: a link, a folder or a device stays and is met by the open */
  if ((flags & VM_FILE_NEW_INODE) && file && !file->handle && path && *path &&
      qx_utf16_to_utf8(path, name, (int)sizeof name) > 0 && lstat(name, &st) == 0 && S_ISREG(st.st_mode))
    unlink(name);
  return open_record(file, path, mode);
}

int vm_file_open(VM_HEAP, uint32_t, VmFile* file, const WCHAR* path, int) {
  return open_record(file, path, O_RDONLY);
}

uint32_t vm_file_write(VmFile* file, const void* data, uint32_t count) {
  if (!file || !file->handle || !file->writing || (!data && count)) return 0;
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = write(file->handle - 1, (const uint8_t*)data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (uint32_t)n;
  }
  if (done < count) file->failed = 1;
  return done;
}

uint32_t vm_file_read(VmFile* file, void* buffer, uint32_t count) {
  if (!file || !file->handle || file->writing || (!buffer && count)) return 0;
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = read(file->handle - 1, (uint8_t*)buffer + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (uint32_t)n;
  }
  return done;
}

uint32_t vm_file_read_at(VmFile* file, uint32_t offset, void* buffer, uint32_t count) {
  if (!file || !file->handle || file->writing || (!buffer && count)) return 0;
  uint32_t done = 0;
  while (done < count) {
    ssize_t n = pread(file->handle - 1, (uint8_t*)buffer + done, count - done, (off_t)offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (uint32_t)n;
  }
  return done;
}

uint64_t vm_file_changed_at(VmFile* file) {
  struct stat st;
  if (!file || !file->handle || fstat(file->handle - 1, &st) != 0) return 0;
  return (uint64_t)st.st_mtim.tv_sec * 1000000000u + (uint64_t)st.st_mtim.tv_nsec;
}

uint32_t vm_file_size(VmFile* file) {
  struct stat st;
  if (!file || !file->handle || fstat(file->handle - 1, &st) != 0) return 0;
  return st.st_size > 0xFFFFFFFFll ? 0xFFFFFFFFu : (uint32_t)st.st_size;
}

int vm_file_begin_unicode(VmFile* file) {
  static const uint8_t mark[2] = {0xFF, 0xFE};
  return vm_file_write(file, mark, 2) == 2;
}

int vm_file_close(VmFile* file, int normal) {
  if (!file || !file->handle) return 0;
  int fd = file->handle - 1;
  int ok = normal && !file->failed;
  if (ok && file->writing && fsync(fd) != 0) ok = 0;
  if (close(fd) != 0) ok = 0;
  if (!normal && file->writing) unlink(file->path);
  file->handle = 0;
  return ok;
}

static bool narrow(const WCHAR* path, char* out, int size) {
  return path && *path && qx_utf16_to_utf8(path, out, size) > 0;
}

int vm_file_replace(const WCHAR* from, const WCHAR* to) {
  char a[4096], b[4096];
  return narrow(from, a, sizeof a) && narrow(to, b, sizeof b) && rename(a, b) == 0;
}

int vm_file_remove(const WCHAR* path) {
  char p[4096];
  return narrow(path, p, sizeof p) && unlink(p) == 0;
}

/* ---- Saved stores ------------------------------------------------------------------- */

/* The names of the stores kept, as given. */
static std::set<std::u16string>& saved_stores() {
  static std::set<std::u16string> names;
  return names;
}

int vm_saved_store_keep(const WCHAR* name) {
  if (!name || !*name) return 0;
  try {
    saved_stores().insert(std::u16string(name));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

void vm_op6017(const WCHAR* name, const WCHAR*) {
  if (!name) return;
  auto kept = saved_stores().find(std::u16string(name));
  if (kept == saved_stores().end()) return;
  vm_file_remove(name);
  saved_stores().erase(kept);
}

int vm_saved_store_held(const WCHAR* name) {
  return name && saved_stores().count(std::u16string(name)) ? 1 : 0;
}

/* ---- The block over a storage stream ------------------------------------------------ */

/* Hands the buffer's bytes to the stream; true when the stream took them all. */
static bool flush_block(VmStreamBlock* block) {
  uint32_t done = 0;
  while (done < block->used) {
    ULONG written = 0;
    if (block->stream->lpVtbl->Write(block->stream, block->buffer + done, block->used - done,
                                     &written) < 0 || written == 0)
      break;
    done += written;
  }
  bool all = done == block->used;
  block->used = 0;
  return all;
}

uint32_t vm_stream_write(VmStreamBlock* block, const void* data, uint32_t n) {
  if (!block || !block->buffer || !block->stream || block->capacity == 0) return 0;
  if (!data) return flush_block(block) ? 1 : 0;
  uint32_t taken = 0;
  while (taken < n) {
    if (block->used == block->capacity && !flush_block(block)) break;
    uint32_t part = block->capacity - block->used;
    if (part > n - taken) part = n - taken;
    memcpy(block->buffer + block->used, (const uint8_t*)data + taken, part);
    block->used += part;
    taken += part;
  }
  return taken;
}

uint32_t vm_stream_read(VmStreamBlock* block, void* buffer, uint32_t n) {
  if (!block || !block->buffer || !block->stream || block->capacity == 0 || (!buffer && n)) return 0;
  uint32_t copied = 0;
  while (copied < n) {
    if (block->used >= block->filled) {
      ULONG got = 0;
      if (block->stream->lpVtbl->Read(block->stream, block->buffer, block->capacity, &got) < 0 ||
          got == 0 || got > block->capacity)
        break;
      block->filled = got;
      block->used = 0;
    }
    uint32_t part = block->filled - block->used;
    if (part > n - copied) part = n - copied;
    memcpy((uint8_t*)buffer + copied, block->buffer + block->used, part);
    block->used += part;
    copied += part;
  }
  return copied;
}

/* ---- Memory streams and readers ------------------------------------------------------- */

struct VmSerStream {
  uint8_t* bytes;
  uint32_t size;
  uint32_t capacity;
  uint64_t mapped;                        /* bytes is a mapping of this length; 0: malloc */
};

struct VmSerReader {
  VmSerStream* stream;
  uint32_t position;
};

VmSerStream* vm_ser_create(const void*) {
  return static_cast<VmSerStream*>(calloc(1, sizeof(VmSerStream)));
}

/* A stream of this capacity or more holds its bytes in a mapping of its own on huge-page
 * boundaries, which the system backs with huge pages where it can: a buffer of megabytes
 * filled at once (a file's stream read into it) then costs a few page faults, not one for
 * every 4 KB (each of which is dear on a virtual machine). */
static const uint64_t kHugePage = 2u << 20;

static void release_bytes(VmSerStream* stream) {
  if (stream->mapped) munmap(stream->bytes, stream->mapped);
  else free(stream->bytes);
}

/* Moves the bytes into a mapping of length bytes (a multiple of kHugePage); false when none
 * can be had (the stream left as it was). */
static bool move_to_mapping(VmSerStream* stream, uint64_t length) {
  uint64_t span = length + kHugePage;     /* room to start on a boundary */
  void* mapping = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapping == MAP_FAILED) return false;
  uintptr_t start = (uintptr_t)mapping;
  uintptr_t aligned = (start + kHugePage - 1) & ~(uintptr_t)(kHugePage - 1);
  if (aligned > start) munmap(mapping, aligned - start);
  if (start + span > aligned + length) munmap((void*)(aligned + length), start + span - (aligned + length));
  madvise((void*)aligned, length, MADV_HUGEPAGE);
  auto* bytes = reinterpret_cast<uint8_t*>(aligned);
  if (stream->size) memcpy(bytes, stream->bytes, stream->size);
  release_bytes(stream);
  stream->bytes = bytes;
  stream->mapped = length;
  return true;
}

/* Grows the capacity to at least want bytes; false when that cannot be had. */
static bool grow(VmSerStream* stream, uint64_t want) {
  if (want <= stream->capacity) return true;
  if (want > 0xFFFFFFFFull) return false;
  uint64_t capacity = stream->capacity ? stream->capacity : 256;
  while (capacity < want) capacity *= 2;
  if (capacity > 0xFFFFFFFFull) capacity = want;
  if (capacity >= kHugePage) {            /* half as much again, in whole huge pages */
    uint64_t grown = stream->capacity + stream->capacity / 2;
    uint64_t length = ((want > grown ? want : grown) + kHugePage - 1) & ~(kHugePage - 1);
    if (move_to_mapping(stream, length)) {
      stream->capacity = (uint32_t)(length > 0xFFFFFFFFull ? 0xFFFFFFFFull : length);
      return true;
    }
    if (stream->mapped) return false;
  }
  auto* bytes = static_cast<uint8_t*>(realloc(stream->bytes, capacity));
  if (!bytes) return false;
  stream->bytes = bytes;
  stream->capacity = (uint32_t)capacity;
  return true;
}

void* vm_ser_reserve(VmSerStream* stream, uint32_t n) {
  if (!stream || !grow(stream, (uint64_t)stream->size + n) || !stream->bytes) return nullptr;
  return stream->bytes + stream->size;
}

void vm_ser_commit(VmSerStream* stream, uint32_t n) {
  if (stream && (uint64_t)stream->size + n <= stream->capacity) stream->size += n;
}

uint32_t vm_ser_size(const VmSerStream* stream) { return stream ? stream->size : 0; }

const uint8_t* vm_ser_data(const VmSerStream* stream) {
  return stream && stream->size ? stream->bytes : nullptr;
}

int vm_ser_set_size(VmSerStream* stream, uint32_t low, uint32_t high) {
  return stream && high == 0 && grow(stream, low);
}

void vm_ser_rewind(VmSerStream* stream) {
  if (stream) stream->size = 0;
}

void vm_ser_destroy(VmSerStream* stream) {
  if (!stream) return;
  release_bytes(stream);
  free(stream);
}

VmSerReader* vm_ser_reader_open(VmSerStream* stream) {
  if (!stream) return nullptr;
  auto* reader = static_cast<VmSerReader*>(calloc(1, sizeof(VmSerReader)));
  if (reader) reader->stream = stream;
  return reader;
}

void vm_ser_reader_rewind(VmSerReader* reader) {
  if (reader) reader->position = 0;
}

uint32_t vm_ser_reader_tell(const VmSerReader* reader) { return reader ? reader->position : 0; }

uint32_t vm_ser_reader_size(const VmSerReader* reader) {
  if (!reader || reader->position >= reader->stream->size) return 0;
  return reader->stream->size - reader->position;
}

const uint8_t* vm_ser_reader_data(const VmSerReader* reader) {
  if (!reader || !reader->stream->bytes) return nullptr;
  return reader->stream->bytes + reader->position;
}

int vm_ser_reader_skip(VmSerReader* reader, uint32_t n) {
  if (!reader || vm_ser_reader_size(reader) < n) return 0;
  reader->position += n;
  return 1;
}

void vm_ser_reader_close(VmSerReader* reader) { free(reader); }

/* ---- Typed items -------------------------------------------------------------------------
 * Each item is its bytes in the machine's order (little endian), no tag and no padding; a
 * text is its unit count (unsigned 32-bit) and the units without a terminator. A read takes
 * an item only when all of its bytes are left, so a short stream stops at its end. */

/* Appends n bytes; 1, or 0 out of memory. */
static int put_bytes(VmSerStream* stream, const void* data, uint32_t n) {
  void* at = vm_ser_reserve(stream, n);
  if (!at) return 0;
  if (n) memcpy(at, data, n);
  vm_ser_commit(stream, n);
  return 1;
}

/* Copies n bytes from the position and moves past them; 0 (nothing moved) when fewer are
 * left. */
static int take_bytes(VmSerReader* reader, void* out, uint32_t n) {
  if (!reader || vm_ser_reader_size(reader) < n) return 0;
  if (n) memcpy(out, vm_ser_reader_data(reader), n);
  reader->position += n;
  return 1;
}

int vm_ser_write_string(VmSerStream* stream, const WCHAR* text) {
  uint32_t units = 0;
  if (text) while (text[units]) units++;
  if (units > 0x7FFFFFFFu) return 0;
  return put_bytes(stream, &units, 4) && put_bytes(stream, text, units * 2);
}
int vm_ser_write_int32(VmSerStream* stream, int32_t value) { return put_bytes(stream, &value, 4); }
int vm_ser_write_uint32(VmSerStream* stream, uint32_t value) { return put_bytes(stream, &value, 4); }
int vm_ser_write_int16(VmSerStream* stream, int16_t value) { return put_bytes(stream, &value, 2); }
int vm_ser_write_uint16(VmSerStream* stream, uint16_t value) { return put_bytes(stream, &value, 2); }
int vm_ser_write_byte(VmSerStream* stream, uint8_t value) { return put_bytes(stream, &value, 1); }
int vm_ser_write_double(VmSerStream* stream, double value) { return put_bytes(stream, &value, 8); }
int vm_ser_write_real(VmSerStream* stream, float value) { return put_bytes(stream, &value, 4); }
int vm_ser_write_datetime(VmSerStream* stream, const VmDateTime* value) {
  return put_bytes(stream, value, sizeof *value);
}
int vm_ser_write_decimal(VmSerStream* stream, const VmDecimal* value) {
  return put_bytes(stream, value, sizeof *value);
}

int vm_ser_read_string(VmSerReader* reader, VM_HEAP heap, VM_GROUP group, WCHAR** text) {
  *text = nullptr;
  uint32_t units;
  if (!reader || vm_ser_reader_size(reader) < 4) return 0;
  memcpy(&units, vm_ser_reader_data(reader), 4);
  if (units > (vm_ser_reader_size(reader) - 4) / 2) return 0;   /* more than is left */
  auto* copy = static_cast<WCHAR*>(vm_mem_alloc(heap, ((size_t)units + 1) * 2, group));
  if (!copy) return 0;
  memcpy(copy, vm_ser_reader_data(reader) + 4, (size_t)units * 2);
  copy[units] = 0;
  reader->position += 4 + units * 2;
  *text = copy;
  return 1;
}
int vm_ser_read_int32(VmSerReader* reader, int32_t* value) { return take_bytes(reader, value, 4); }
int vm_ser_read_uint32(VmSerReader* reader, uint32_t* value) { return take_bytes(reader, value, 4); }
int vm_ser_read_int16(VmSerReader* reader, int16_t* value) { return take_bytes(reader, value, 2); }
int vm_ser_read_uint16(VmSerReader* reader, uint16_t* value) { return take_bytes(reader, value, 2); }
int vm_ser_read_byte(VmSerReader* reader, uint8_t* value) { return take_bytes(reader, value, 1); }
int vm_ser_read_double(VmSerReader* reader, double* value) { return take_bytes(reader, value, 8); }
int vm_ser_read_real(VmSerReader* reader, float* value) { return take_bytes(reader, value, 4); }
int vm_ser_read_datetime(VmSerReader* reader, VmDateTime* value) {
  return take_bytes(reader, value, sizeof *value);
}
/* A decimal whose scale byte passes 28 is no decimal: it is not taken. */
int vm_ser_read_decimal(VmSerReader* reader, VmDecimal* value) {
  if (!reader || vm_ser_reader_size(reader) < sizeof *value ||
      vm_ser_reader_data(reader)[offsetof(VmDecimal, scale)] > VM_DECIMAL_MAX_SCALE)
    return 0;
  return take_bytes(reader, value, sizeof *value);
}

int vm_ser_load(VmSerStream* stream, const void* data, uint32_t size) {
  return stream && (size == 0 || data) && put_bytes(stream, data, size);
}

/* ---- Byte swaps ------------------------------------------------------------------------ */

static void reverse(void* value, int width) {
  auto* b = static_cast<uint8_t*>(value);
  for (int i = 0; i < width / 2; i++) {
    uint8_t t = b[i];
    b[i] = b[width - 1 - i];
    b[width - 1 - i] = t;
  }
}

void vm_swap16(void* value) { reverse(value, 2); }
void vm_swap32(void* value) { reverse(value, 4); }
void vm_swap64(void* value) { reverse(value, 8); }

void vm_swap_datetime(VmDateTime* value, int) {
  reverse(&value->microseconds, 4);
  reverse(&value->year, 2);
}

void vm_swap_decimal(VmDecimal* value) {
  reverse(&value->reserved, 2);
  reverse(&value->hi, 4);
  reverse(&value->lo, 8);
}
