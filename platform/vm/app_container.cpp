/* app_container.cpp - reading and writing the application container that a program carries
 * at the end of its own file: 512-byte blocks "HDR*", "NOD*" (with "ENT*" entries), "DAT*",
 * "FRE*" and "TRL*" (docs/files.md). The reader finds the container from its trailer alone
 * and checks every tag, link, chain, count, name and length against the file; data blocks are
 * read only when their entry is opened. */
#include "app_container.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "qxvm25_file.h"

namespace {

const uint32_t kBlock = 512;                  /* every block */
const uint32_t kNone = 0xFFFFFFFFu;           /* a link to nothing */
const uint32_t kVersion = 1;                  /* HDR* word 1 */
const uint32_t kPayload = kBlock - 16;        /* data bytes of a DAT* block */
const uint32_t kNodeEntries = 3;              /* ENT* records of a NOD* block */
const uint32_t kEntryBytes = 160;             /* one ENT* record */
const uint32_t kNameUnits = 70;               /* UTF-16 units of the longest entry name */
const char kTrailerMagic[8] = {'Q', 'X', 'A', 'P', 'P', 'C', 'T', '1'};

uint32_t get32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}
uint64_t get64(const uint8_t* p) { return get32(p) | (uint64_t)get32(p + 4) << 32; }
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}
void put64(uint8_t* p, uint64_t v) {
  put32(p, (uint32_t)v);
  put32(p + 4, (uint32_t)(v >> 32));
}
bool tagged(const uint8_t* block, const char* tag) { return memcmp(block, tag, 4) == 0; }

/* Reads the whole block index of the container; false when the file falls short. */
bool read_block(const AppContainer& c, uint32_t index, uint8_t* block) {
  uint64_t at = c.start + (uint64_t)index * kBlock;
  size_t got = 0;
  while (got < kBlock) {
    ssize_t n = pread(c.fd, block + got, kBlock - got, (off_t)(at + got));
    if (n <= 0) return false;
    got += (size_t)n;
  }
  return true;
}

/* Whether index names a block between the header and the trailer. */
bool inner(const AppContainer& c, uint32_t index) { return index >= 1 && index < c.blocks - 1; }

/* Blocks an entry of size bytes takes. */
uint32_t blocks_for(uint32_t size) { return size / kPayload + (size % kPayload ? 1 : 0); }

/* Case-insensitive equality of entry names, as the libraries compare them. */
bool same_name(const std::u16string& a, const std::u16string& b) {
  return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

/* Reads one ENT* record of a node into entry; false when a tag, name or count is wrong. */
bool read_entry_record(const uint8_t* record, AppContainerEntry* entry) {
  if (!tagged(record, "ENT*")) return false;
  entry->first = get32(record + 4);
  entry->size = get32(record + 8);
  entry->blocks = get32(record + 12);
  uint32_t units = (uint32_t)record[16] | (uint32_t)record[17] << 8;
  if (units == 0 || units > kNameUnits || record[18] || record[19]) return false;
  entry->name.clear();
  for (uint32_t k = 0; k < kNameUnits; k++) {
    char16_t unit = (char16_t)(record[20 + 2 * k] | record[21 + 2 * k] << 8);
    if (k < units && unit == 0) return false;        /* a NUL inside the name */
    if (k >= units && unit != 0) return false;       /* the room after it is zero */
    if (k < units) entry->name.push_back(unit);
  }
  if (entry->blocks != blocks_for(entry->size)) return false;
  return (entry->blocks == 0) == (entry->first == kNone);
}

}  // namespace

bool app_container_present(int fd, uint64_t file_size) {
  if (file_size < 2 * kBlock) return false;
  uint8_t tail[24];
  if (pread(fd, tail, sizeof tail, (off_t)(file_size - kBlock)) != (ssize_t)sizeof tail) return false;
  return tagged(tail, "TRL*") && memcmp(tail + 16, kTrailerMagic, 8) == 0;
}

bool app_container_open(int fd, uint64_t file_size, AppContainer* out) {
  AppContainer c;
  c.fd = fd;
  uint8_t block[kBlock];
  if (!app_container_present(fd, file_size)) return false;
  if (pread(fd, block, kBlock, (off_t)(file_size - kBlock)) != (ssize_t)kBlock) return false;
  c.blocks = get32(block + 4);
  c.start = get64(block + 8);
  /* The trailer's count and start must put the header where the trailer says and end the
   * container exactly at the end of the file. */
  if (c.blocks < 2 || c.start > file_size || (file_size - c.start) % kBlock != 0 ||
      (file_size - c.start) / kBlock != c.blocks)
    return false;
  if (!read_block(c, 0, block) || !tagged(block, "HDR*") || get32(block + 4) != kVersion ||
      get32(block + 8) != c.blocks)
    return false;
  uint32_t entry_count = get32(block + 12), node = get32(block + 16);
  uint32_t free_block = get32(block + 20), free_count = get32(block + 24);
  uint32_t inner_blocks = c.blocks - 2;
  if (entry_count > inner_blocks * kNodeEntries || free_count > inner_blocks) return false;
  std::vector<uint8_t> seen;                       /* 1: a node or free block already walked */
  try {
    seen.assign(c.blocks, 0);
    c.entries.reserve(entry_count);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint32_t node_blocks = 0;
  while (node != kNone) {
    if (!inner(c, node) || seen[node] || !read_block(c, node, block) || !tagged(block, "NOD*"))
      return false;
    seen[node] = 1;
    node_blocks++;
    uint32_t count = get32(block + 8);
    if (count == 0 || count > kNodeEntries || get32(block + 12) != 0 ||
        c.entries.size() + count > entry_count)
      return false;
    for (uint32_t i = 0; i < count; i++) {
      AppContainerEntry entry;
      if (!read_entry_record(block + 16 + i * kEntryBytes, &entry)) return false;
      if (entry.first != kNone && !inner(c, entry.first)) return false;
      for (const AppContainerEntry& other : c.entries)
        if (same_name(other.name, entry.name) || (entry.first != kNone && other.first == entry.first))
          return false;
      c.entries.push_back(std::move(entry));
    }
    node = get32(block + 4);
  }
  if (c.entries.size() != entry_count) return false;
  uint32_t freed = 0;
  while (free_block != kNone) {
    if (!inner(c, free_block) || seen[free_block] || !read_block(c, free_block, block) ||
        !tagged(block, "FRE*"))
      return false;
    seen[free_block] = 1;
    freed++;
    free_block = get32(block + 4);
  }
  if (freed != free_count) return false;
  /* Every block between header and trailer belongs to exactly one chain: the data blocks
   * are what the nodes and the free chain leave, and no entry starts on a walked block. */
  uint64_t data_blocks = 0;
  for (const AppContainerEntry& entry : c.entries) {
    data_blocks += entry.blocks;
    if (entry.first != kNone && seen[entry.first]) return false;
  }
  if ((uint64_t)node_blocks + freed + data_blocks != inner_blocks) return false;
  *out = std::move(c);
  return true;
}

bool app_container_read_entry(const AppContainer& c, size_t index, std::vector<uint8_t>* data) {
  if (index >= c.entries.size()) return false;
  const AppContainerEntry& entry = c.entries[index];
  std::vector<uint8_t> seen;
  try {
    data->clear();
    data->reserve(entry.size);
    seen.assign(c.blocks, 0);
  } catch (const std::bad_alloc&) {
    return false;
  }
  uint8_t block[kBlock];
  uint32_t at = entry.first;
  for (uint32_t i = 0; i < entry.blocks; i++) {
    bool last = i + 1 == entry.blocks;
    uint32_t want = last ? entry.size - i * kPayload : kPayload;
    if (!inner(c, at) || seen[at] || !read_block(c, at, block) || !tagged(block, "DAT*") ||
        get32(block + 8) != want || get32(block + 12) != (uint32_t)index)
      return false;
    seen[at] = 1;
    data->insert(data->end(), block + 16, block + 16 + want);
    at = get32(block + 4);
    if (last && at != kNone) return false;
  }
  return true;
}

/* ---- Writing --------------------------------------------------------------------------- */

int vm_app_container_append(const WCHAR* path, const VmAppEntry* entries, int32_t count) {
  if (!path || count < 0 || (count > 0 && !entries)) return 0;
  /* Names: 1 to 70 units, no repeat; sizes: every entry's blocks fit the 32-bit count. */
  uint64_t data_blocks = 0;
  for (int32_t i = 0; i < count; i++) {
    int units = entries[i].name ? lstrlenW(entries[i].name) : 0;
    if (units < 1 || (uint32_t)units > kNameUnits || (!entries[i].data && entries[i].size)) return 0;
    for (int32_t k = 0; k < i; k++)
      if (lstrcmpiW(entries[k].name, entries[i].name) == 0) return 0;
    data_blocks += blocks_for(entries[i].size);
  }
  uint64_t node_blocks = ((uint64_t)count + kNodeEntries - 1) / kNodeEntries;
  uint64_t total = 2 + node_blocks + data_blocks;
  if (total > 0xFFFFFFF0u) return 0;
  char narrow[4096];
  if (qx_utf16_to_utf8(path, narrow, sizeof narrow) <= 0) return 0;
  int fd = open(narrow, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  struct stat info;
  if (fd < 0) return 0;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return 0;
  }
  uint64_t start = (uint64_t)info.st_size;
  std::vector<uint8_t> out;
  bool ok = true;
  auto flush = [&](bool always) {
    if (!ok || (!always && out.size() < (1u << 20))) return;
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = write(fd, out.data() + done, out.size() - done);
      if (n <= 0) {
        ok = false;
        return;
      }
      done += (size_t)n;
    }
    out.clear();
  };
  auto add_block = [&]() -> uint8_t* {
    out.resize(out.size() + kBlock, 0);
    return out.data() + out.size() - kBlock;
  };
  /* Layout: header, the nodes, each entry's data blocks in order, the trailer. */
  uint8_t* header = add_block();
  memcpy(header, "HDR*", 4);
  put32(header + 4, kVersion);
  put32(header + 8, (uint32_t)total);
  put32(header + 12, (uint32_t)count);
  put32(header + 16, count ? 1 : kNone);
  put32(header + 20, kNone);
  put32(header + 24, 0);
  uint32_t next_data = (uint32_t)(1 + node_blocks);
  for (uint64_t n = 0; n < node_blocks; n++) {
    uint8_t* node = add_block();
    memcpy(node, "NOD*", 4);
    put32(node + 4, n + 1 < node_blocks ? (uint32_t)(n + 2) : kNone);
    uint32_t here = (uint32_t)std::min<uint64_t>(kNodeEntries, (uint64_t)count - n * kNodeEntries);
    put32(node + 8, here);
    for (uint32_t i = 0; i < here; i++) {
      const VmAppEntry& e = entries[n * kNodeEntries + i];
      uint8_t* record = node + 16 + i * kEntryBytes;
      uint32_t blocks = blocks_for(e.size);
      memcpy(record, "ENT*", 4);
      put32(record + 4, blocks ? next_data : kNone);
      put32(record + 8, e.size);
      put32(record + 12, blocks);
      int units = lstrlenW(e.name);
      record[16] = (uint8_t)units;
      for (int k = 0; k < units; k++) {
        record[20 + 2 * k] = (uint8_t)e.name[k];
        record[21 + 2 * k] = (uint8_t)(e.name[k] >> 8);
      }
      next_data += blocks;
    }
  }
  uint32_t at = (uint32_t)(1 + node_blocks);
  for (int32_t i = 0; i < count && ok; i++) {
    uint32_t blocks = blocks_for(entries[i].size);
    const uint8_t* bytes = (const uint8_t*)entries[i].data;
    for (uint32_t b = 0; b < blocks && ok; b++, at++) {
      uint32_t used = b + 1 < blocks ? kPayload : entries[i].size - b * kPayload;
      uint8_t* block = add_block();
      memcpy(block, "DAT*", 4);
      put32(block + 4, b + 1 < blocks ? at + 1 : kNone);
      put32(block + 8, used);
      put32(block + 12, (uint32_t)i);
      memcpy(block + 16, bytes + (size_t)b * kPayload, used);
      flush(false);
    }
  }
  uint8_t* trailer = add_block();
  memcpy(trailer, "TRL*", 4);
  put32(trailer + 4, (uint32_t)total);
  put64(trailer + 8, start);
  memcpy(trailer + 16, kTrailerMagic, 8);
  flush(true);
  if (ok && fsync(fd) != 0) ok = false;
  if (!ok && ftruncate(fd, (off_t)start) != 0) { /* the program is left as it was, if it can be */ }
  close(fd);
  return ok ? 1 : 0;
}
