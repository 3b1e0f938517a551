/* qxvm25_file.h - the file and byte services of the script virtual machine QXVM25: file
 * records, the buffered block over a storage stream, memory streams and their readers, byte
 * swaps of stored scalars, and application libraries (named entries in one file). The
 * formats and rules are written down in docs/files.md. */
#ifndef QXVM25_FILE_H
#define QXVM25_FILE_H

#include "qxcom.h"
#include "qxvm25.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---- File records ------------------------------------------------------------------
 * The caller owns a zeroed 560-byte record and hands it to every call. Paths are UTF-16
 * and used as given (the caller decides which paths it may touch). */
#define VM_FILE_RECORD_SIZE 560
typedef struct VmFile {
  int32_t handle;                 /* the open file + 1; 0 while closed */
  int32_t writing;                /* 1: made by vm_file_create */
  int32_t failed;                 /* 1: a write fell short */
  int32_t reserved0;
  char path[544];                 /* UTF-8 path of the open file */
} VmFile;
#define VM_FILE_EXCLUSIVE 0x1u    /* vm_file_create: fail when the file exists (or is a link) */
#define VM_FILE_NEW_INODE 0x2u    /* vm_file_create: a regular file of that name is unlinked and
                                     a new one made, not emptied in place: whoever holds the old
                                     one open keeps reading its bytes */

/* vm_file_create makes the file empty (or new) and opens it for writing; vm_file_open opens
 * an existing file for reading. Both answer 1 when open, 0 otherwise (record left closed).
 * flags: VM_FILE_EXCLUSIVE or VM_FILE_NEW_INODE (create only), or 0. */
QX_EXPORT int vm_file_create(VM_HEAP heap, uint32_t flags, VmFile* file, const WCHAR* path, int reserved);
QX_EXPORT int vm_file_open(VM_HEAP heap, uint32_t flags, VmFile* file, const WCHAR* path, int reserved);
/* Takes a descriptor the caller opened read-only on a regular file (path, its name) into a
 * closed record, as vm_file_open would have opened it: 1; else 0, and the descriptor is
 * closed all the same (the record owns it either way). */
QX_EXPORT int vm_file_adopt(VmFile* file, int fd, const WCHAR* path);
QX_EXPORT uint32_t vm_file_write(VmFile* file, const void* data, uint32_t count);  /* bytes written */
QX_EXPORT uint32_t vm_file_read(VmFile* file, void* buffer, uint32_t count);      /* bytes read */
QX_EXPORT uint32_t vm_file_size(VmFile* file);            /* bytes in the file; 0 when closed */
/* Reads up to count bytes from offset of a file open for reading, without moving its reading
 * position: the bytes read (fewer only where the file ends or cannot be read). */
QX_EXPORT uint32_t vm_file_read_at(VmFile* file, uint32_t offset, void* buffer, uint32_t count);
/* The time of the open file's last change of content, in nanoseconds (0 when closed): a
 * reader that keeps a file open sees by it whether the bytes it found were written since. */
QX_EXPORT uint64_t vm_file_changed_at(VmFile* file);
QX_EXPORT int vm_file_begin_unicode(VmFile* file);        /* writes FF FE; 1 or 0 */
/* Closes the record. normal 1: a file written is flushed to the disk; answers 1 when every
 * write and the flush succeeded. normal 0 (an error close): a file made by vm_file_create
 * is removed; answers 0. */
QX_EXPORT int vm_file_close(VmFile* file, int normal);
/* Renames from over to (atomically, on one file system): 1 or 0. */
QX_EXPORT int vm_file_replace(const WCHAR* from, const WCHAR* to);
QX_EXPORT int vm_file_remove(const WCHAR* path);          /* 1 or 0 */

/* Saved stores: storage files the machine keeps for an application (a crosstab's saved
 * base data). vm_saved_store_keep takes a file name into its keeping: 1, or 0 for a NULL or
 * empty name or out of memory. vm_op6017 (name, name) releases one: a kept store's file is
 * removed and the name forgotten; a name the machine does not keep is left alone, so no
 * file it was not given is ever removed. vm_saved_store_held answers whether it keeps the
 * name (1 or 0). */
QX_EXPORT int vm_saved_store_keep(const WCHAR* name);
QX_EXPORT void vm_op6017(const WCHAR* name, const WCHAR* same);
QX_EXPORT int vm_saved_store_held(const WCHAR* name);

/* ---- The block over a storage stream -------------------------------------------------
 * A 64000-byte buffer between a caller that writes or reads in small pieces and a stream
 * (IStream) that is written or read in large ones. */
#define VM_STREAM_BLOCK_SIZE 64000
typedef struct VmStreamBlock {
  uint8_t* buffer;                /* capacity bytes (LocalAlloc) */
  IStream* stream;
  uint32_t used;                  /* writing: bytes held; reading: bytes taken of filled */
  uint32_t filled;                /* reading: bytes in the buffer */
  uint32_t capacity;              /* VM_STREAM_BLOCK_SIZE */
} VmStreamBlock;
/* Appends n bytes (the buffer goes to the stream whenever it is full) and answers the bytes
 * taken (n, or fewer when the stream refused a write). data NULL: flushes what the buffer
 * holds and answers nonzero when it all went to the stream. */
QX_EXPORT uint32_t vm_stream_write(VmStreamBlock* block, const void* data, uint32_t n);
/* Copies up to n bytes, refilling the buffer from the stream; answers the bytes copied. */
QX_EXPORT uint32_t vm_stream_read(VmStreamBlock* block, void* buffer, uint32_t n);

/* ---- Memory streams and readers --------------------------------------------------------
 * A memory stream is a growable byte array written at its end; a reader walks it from the
 * start. A reader sees what the stream holds when it is used (appends included). */
typedef struct VmSerStream VmSerStream;
typedef struct VmSerReader VmSerReader;
QX_EXPORT VmSerStream* vm_ser_create(const void* reserved);   /* empty; NULL out of memory */
QX_EXPORT void* vm_ser_reserve(VmSerStream* stream, uint32_t n);  /* n writable bytes at the end; NULL out of memory */
QX_EXPORT void vm_ser_commit(VmSerStream* stream, uint32_t n);    /* n reserved bytes now belong to the stream */
QX_EXPORT uint32_t vm_ser_size(const VmSerStream* stream);
QX_EXPORT const uint8_t* vm_ser_data(const VmSerStream* stream);  /* the bytes; NULL when empty */
/* Makes room for low (+ high << 32) bytes in all; the bytes held are not changed. 1 or 0. */
QX_EXPORT int vm_ser_set_size(VmSerStream* stream, uint32_t low, uint32_t high);
QX_EXPORT void vm_ser_rewind(VmSerStream* stream);                /* empties the stream */
QX_EXPORT void vm_ser_destroy(VmSerStream* stream);               /* NULL: nothing */
QX_EXPORT VmSerReader* vm_ser_reader_open(VmSerStream* stream);   /* at the start; NULL out of memory */
QX_EXPORT void vm_ser_reader_rewind(VmSerReader* reader);
QX_EXPORT uint32_t vm_ser_reader_tell(const VmSerReader* reader); /* offset from the start */
QX_EXPORT uint32_t vm_ser_reader_size(const VmSerReader* reader); /* bytes left from the position */
QX_EXPORT const uint8_t* vm_ser_reader_data(const VmSerReader* reader); /* the byte at the position */
QX_EXPORT int vm_ser_reader_skip(VmSerReader* reader, uint32_t n);    /* 1; 0 (not moved) when fewer than n are left */
QX_EXPORT void vm_ser_reader_close(VmSerReader* reader);          /* NULL: nothing */
/* Appends size bytes copied from data (a blob handed in) at the end; 1, or 0. */
QX_EXPORT int vm_ser_load(VmSerStream* stream, const void* data, uint32_t size);

/* ---- Typed items of a memory stream ------------------------------------------------------
 * Appends answer 1, or 0 out of memory. Reads answer 1 with the item taken, or 0 with the
 * reader not moved when the item's bytes are not all left (a text: also out of memory).
 * The encoding of each item is in docs/files.md. A text read is a new NUL-ended block of
 * heap and group (NULL on failure). */
QX_EXPORT int vm_ser_write_string(VmSerStream* stream, const WCHAR* text);  /* NULL: empty */
QX_EXPORT int vm_ser_write_int32(VmSerStream* stream, int32_t value);
QX_EXPORT int vm_ser_write_uint32(VmSerStream* stream, uint32_t value);
QX_EXPORT int vm_ser_write_int16(VmSerStream* stream, int16_t value);
QX_EXPORT int vm_ser_write_uint16(VmSerStream* stream, uint16_t value);
QX_EXPORT int vm_ser_write_byte(VmSerStream* stream, uint8_t value);
QX_EXPORT int vm_ser_write_double(VmSerStream* stream, double value);
QX_EXPORT int vm_ser_write_real(VmSerStream* stream, float value);
QX_EXPORT int vm_ser_write_datetime(VmSerStream* stream, const VmDateTime* value);
QX_EXPORT int vm_ser_write_decimal(VmSerStream* stream, const VmDecimal* value);
QX_EXPORT int vm_ser_read_string(VmSerReader* reader, VM_HEAP heap, VM_GROUP group, WCHAR** text);
QX_EXPORT int vm_ser_read_int32(VmSerReader* reader, int32_t* value);
QX_EXPORT int vm_ser_read_uint32(VmSerReader* reader, uint32_t* value);
QX_EXPORT int vm_ser_read_int16(VmSerReader* reader, int16_t* value);
QX_EXPORT int vm_ser_read_uint16(VmSerReader* reader, uint16_t* value);
QX_EXPORT int vm_ser_read_byte(VmSerReader* reader, uint8_t* value);
QX_EXPORT int vm_ser_read_double(VmSerReader* reader, double* value);
QX_EXPORT int vm_ser_read_real(VmSerReader* reader, float* value);
QX_EXPORT int vm_ser_read_datetime(VmSerReader* reader, VmDateTime* value);
QX_EXPORT int vm_ser_read_decimal(VmSerReader* reader, VmDecimal* value);

/* ---- Byte swaps of stored scalars (in place) ------------------------------------------ */
QX_EXPORT void vm_swap16(void* value);
QX_EXPORT void vm_swap32(void* value);
QX_EXPORT void vm_swap64(void* value);
/* The 12-byte date and time: microseconds (32 bits) and year (16 bits); the bytes after
 * are single bytes. */
QX_EXPORT void vm_swap_datetime(VmDateTime* value, int reserved);
/* The 16-byte decimal: reserved word, scale, sign, high 32 and low 64 bits. */
QX_EXPORT void vm_swap_decimal(VmDecimal* value);

/* ---- Application libraries ---------------------------------------------------------------
 * A library is one file of named entries (docs/files.md). Opened, it is held in memory;
 * vm_lib_close writes it back (a new file renamed over the old) when it was changed. One
 * entry is open at a time. Entry names compare without regard to case. */
typedef struct VmLibrary VmLibrary;
#define VM_LIB_READ 1             /* mode: open an existing library or entry for reading */
#define VM_LIB_WRITE 3            /* mode: open or make for writing; an entry opened so is emptied */
typedef struct VmLibEntryInfo {
  uint32_t kind;                  /* 1 */
  uint32_t size;                  /* bytes of the entry */
  uint32_t reserved[2];
} VmLibEntryInfo;
/* Answers the library or NULL (missing or not a library file, for reading; out of memory). */
QX_EXPORT VmLibrary* vm_lib_open(VM_HEAP heap, const WCHAR* path, int mode, int reserved);
/* Opens the entry for reading or writing: 0 when opened (or made), 1 when it is missing, -1
 * when another entry is open or the mode is refused. */
QX_EXPORT int vm_lib_entry_open(VmLibrary* library, const WCHAR* name, int mode, int reserved);
QX_EXPORT int vm_lib_entry_info(VmLibrary* library, const WCHAR* name, VmLibEntryInfo* info); /* 0 found, 1 not */
QX_EXPORT uint32_t vm_lib_entry_read(VmLibrary* library, void* buffer, uint32_t count);  /* bytes read */
QX_EXPORT uint32_t vm_lib_entry_write(VmLibrary* library, const void* data, uint32_t count); /* bytes written */
QX_EXPORT void vm_lib_entry_close(VmLibrary* library);
QX_EXPORT int vm_lib_close(VmLibrary* library);   /* 1; 0 when a changed library could not be written */
QX_EXPORT void vm_lib_abandon(VmLibrary* library); /* closes without writing anything back */
/* Application containers: the libraries a program carries at the end of its own file
 * (docs/files.md, "Application containers"). vm_lib_open opens such a file for reading as a
 * library of the container's entries, found from the trailer at the file's end; an entry's
 * data is read only when the entry is opened (vm_lib_entry_open answers -1 when its blocks
 * fail a check). A container is never opened for writing. vm_app_container_append appends a
 * container of the entries to an existing regular file (a copy of the program): 1, or 0 when
 * a name is empty, longer than 70 units or repeated (case aside), or the file could not be
 * written (it is then cut back to its old length). */
typedef struct VmAppEntry {
  const WCHAR* name;
  const void* data;
  uint32_t size;
} VmAppEntry;
QX_EXPORT int vm_app_container_append(const WCHAR* path, const VmAppEntry* entries, int32_t count);
/* The application's libraries: a bare file name (no folder, no "..", no ':'), allowed by the
 * context's library list when it has one, opened for reading in the context's library
 * directory. NULL when refused or missing. */
QX_EXPORT VmLibrary* vm_app_lib_open(const VmAppContext* app, VM_HEAP heap, const WCHAR* name);
/* Looks for the entry in the libraries named (the context's list when NULL) in order and
 * answers the first library holding it, with the entry open in mode; NULL when none does. */
QX_EXPORT VmLibrary* vm_app_find_entry(const VmAppContext* app, const WCHAR* const* libraries,
                                       const WCHAR* entry, int mode, int reserved);

#ifdef __cplusplus
}
#endif
#endif
