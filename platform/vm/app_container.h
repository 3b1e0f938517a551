/* app_container.h - the application container appended to a program's file (format in
 * docs/files.md): found from its trailer, its header, node and free chains checked when it is
 * opened, an entry's data chain checked and read only when that entry is opened. */
#ifndef VM_APP_CONTAINER_H
#define VM_APP_CONTAINER_H

#include <cstdint>
#include <string>
#include <vector>

struct AppContainerEntry {
  std::u16string name;
  uint32_t first = 0;             /* first data block (index in the container) */
  uint32_t size = 0;              /* bytes of the entry */
  uint32_t blocks = 0;            /* data blocks of the entry */
};

struct AppContainer {
  int fd = -1;                    /* the file, open for reading; the container owns it */
  uint64_t start = 0;             /* file offset of the header block */
  uint32_t blocks = 0;            /* blocks from the header to the trailer, both counted */
  std::vector<AppContainerEntry> entries;
};

/* Whether the file ends in a container's trailer (the file's position is not used). */
bool app_container_present(int fd, uint64_t file_size);
/* Reads and checks the trailer, header, nodes and free chain; false (nothing kept, the fd
 * left open) when anything fails a check or memory runs out. */
bool app_container_open(int fd, uint64_t file_size, AppContainer* out);
/* Reads entry index's data chain into data, checking each block; false when a block fails a
 * check, the file cannot be read or memory runs out. */
bool app_container_read_entry(const AppContainer& container, size_t index, std::vector<uint8_t>* data);

#endif
