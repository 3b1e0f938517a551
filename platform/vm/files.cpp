/* files.cpp - file records, the 64000-byte block over a storage stream, memory streams
 * with their readers, and the byte swaps of stored scalars (qxvm25_file.h, docs/files.md). */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qxvm25_file.h"

static_assert(sizeof(VmFile) == VM_FILE_RECORD_SIZE, "the file record is 560 bytes");

/* ---- File records ------------------------------------------------------------------ */

static int open_record(VmFile* file, const WCHAR* path, int flags) {
  if (!file || !path || !*path || file->handle) return 0;
  if (qx_utf16_to_utf8(path, file->path, (int)sizeof file->path) <= 0) return 0;
  int fd;
  do fd = open(file->path, flags | O_CLOEXEC, 0644);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return 0;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {   /* never a device or a folder */
    close(fd);
    return 0;
  }
  file->handle = fd + 1;
  file->writing = (flags & O_WRONLY) != 0;
  file->failed = 0;
  return 1;
}

int vm_file_create(VM_HEAP, uint32_t flags, VmFile* file, const WCHAR* path, int) {
  int mode = O_WRONLY | O_CREAT | O_TRUNC;
  if (flags & VM_FILE_EXCLUSIVE) mode |= O_EXCL | O_NOFOLLOW;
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
};

struct VmSerReader {
  VmSerStream* stream;
  uint32_t position;
};

VmSerStream* vm_ser_create(const void*) {
  return static_cast<VmSerStream*>(calloc(1, sizeof(VmSerStream)));
}

/* Grows the capacity to at least want bytes; false when that cannot be had. */
static bool grow(VmSerStream* stream, uint64_t want) {
  if (want <= stream->capacity) return true;
  if (want > 0xFFFFFFFFull) return false;
  uint64_t capacity = stream->capacity ? stream->capacity : 256;
  while (capacity < want) capacity *= 2;
  if (capacity > 0xFFFFFFFFull) capacity = want;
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
  free(stream->bytes);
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
