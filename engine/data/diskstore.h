/* diskstore.h - the disk row store: item values of a table in DATA.STORAGE=disk kept in a
 * temporary value file, each slot holding its value's offset. The item backend table
 * (itemstore.cpp) is its only user; a retrieve opens it, freeing all rows truncates it and
 * freeing the table closes it. */
#ifndef GF_DATA_DISKSTORE_H
#define GF_DATA_DISKSTORE_H

#include "data/data.h"

#define GF_DISK_MAGIC_SIZE 4              /* "GFTM" at offset 0 */
#define GF_DISK_PATH_MAX 272              /* temporary folder (< 260) and the file's name */
#define GF_UNWIND_VALUE_FILE 1537         /* a value could not be read back from the file */

/* The open value file of a table in disk mode. */
struct GFDiskStoreFile {
  int fd;                                 /* open for reading and writing */
  int64_t end;                            /* next write position */
  int32_t error;                          /* errno of the last failed write or read; 0 none */
  char path[GF_DISK_PATH_MAX];            /* its name, removed as soon as it is made */
};

/* Makes the value file of a table in disk mode when it has none: 0, or 1 when it cannot
 * be made (the table then keeps its values in memory: storage mode memory). A mode other
 * than memory or disk becomes memory. */
[[nodiscard]] int gfDiskStoreOpen(VM_HEAP heap, GFTable* table);
/* Closes and removes the file; the table forgets it. */
void gfDiskStoreClose(VM_HEAP heap, GFTable* table);
/* Cuts the file after its magic (all rows were freed): writing starts at 4 again. */
void gfDiskStoreTruncate(GFTable* table);
/* Appends the record of a value of the column's type: its offset, or -1 when it could not
 * be written (the reason in the store's error). */
int64_t gfDiskStoreWriteValue(GFTable* table, int column, const void* value);
/* A new block (heap, group 0) holding the value at offset, or NULL when it cannot be read
 * (the reason in the store's error). */
void* gfDiskStoreReadValue(VM_HEAP heap, GFTable* table, int column, int64_t offset);
/* Moves every value of the three buffers between memory and the file: 0, or 1 when the
 * file cannot be made or a value cannot be moved (the table then stays in its mode, every
 * value where it was). */
[[nodiscard]] int gfDiskStoreSwitch(VM_HEAP heap, GFTable* table, int mode);
/* The text of the store's last failure for a message ("" none). */
const WCHAR* gfDiskStoreErrorText(const GFTable* table);

#endif
