/* test_app_container.cpp - the application container at the end of a program's file: what
 * the writer appends reads back through the library services entry by entry, an entry's
 * blocks are read only when it is opened, and damage to any tag, link, chain, count, name or
 * length is refused. */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "qxvm25_file.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

// Unit of the container's layout. A data block keeps 16 bytes for its tag and three words, which
// leaves 496 for the entry, so 1000 bytes take blocks of 496, 496 and 8.
const size_t kBlock = 512;
// Not a multiple of 512, so blocks sit at unaligned file offsets: block 1 starts at 1000 + 512 =
// 1512.
const size_t kPrefix = 1000;                    /* the "program" before the container */
// Stands where a block number would: it ends a chain, and in an entry without data it replaces the
// first block.
const uint32_t kNone = 0xFFFFFFFFu;

// The i * 7 term repeats every 256 bytes. The i >> 9 term adds one more for each 512, so byte 512
// is seed + 1 and a block read from the wrong place does not compare equal.
std::vector<uint8_t> pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; i++) out[i] = (uint8_t)(seed + i * 7 + (i >> 9));
  return out;
}

/* The fixture's entries. Blocks: 0 HDR, 1-2 NOD (4 entries, 3 a node), 3 DAT of "app.main",
 * 4-6 DAT of "big" (1000 bytes), "empty" has none, 7 DAT of "d", 8 TRL. */
struct Fixture {
  std::vector<uint8_t> main_bytes = pattern(10, 1), big = pattern(1000, 2), d = pattern(5, 3);
  std::vector<std::u16string> names = {u"app.main", u"big", u"empty", u"d"};
  std::vector<VmAppEntry> entries() const {
    // The records borrow the names and bytes of this Fixture, so it must outlive them and its
    // vectors must not change meanwhile.
    return {{names[0].c_str(), main_bytes.data(), (uint32_t)main_bytes.size()},
            {names[1].c_str(), big.data(), (uint32_t)big.size()},
            {names[2].c_str(), nullptr, 0},
            {names[3].c_str(), d.data(), (uint32_t)d.size()}};
  }
};

// Each test gets a new instance, and with it its own scratch directory, so no test sees a file
// another one damaged.
class AppContainer : public ::testing::Test {
 protected:
  ScratchDirectory scratch;
  Fixture fixture;
  // Members initialize in declaration order: scratch must stand before file, and file before wide.
  std::string file = (scratch.path / "program").string();
  std::u16string wide = widen(file);

  std::vector<uint8_t> read_file() const {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write_file(const std::vector<uint8_t>& bytes) const {
    // Truncation matters when a shorter image replaces a longer one: leftover bytes would follow
    // the trailer and be a damage of their own. The stream closes on return, before a library
    // opens the file.
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write((const char*)bytes.data(), (std::streamsize)bytes.size());
  }
  /* The program bytes with the fixture's container appended. */
  std::vector<uint8_t> packed() {
    // Starting from the bare program keeps a second call from appending behind an earlier
    // container.
    write_file(pattern(kPrefix, 9));
    std::vector<VmAppEntry> e = fixture.entries();
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_EQ(vm_app_container_append(wide.c_str(), e.data(), (int32_t)e.size()), 1);
    return read_file();
  }
  /* The entry's bytes through the library services; *status is what opening answered. */
  static std::vector<uint8_t> entry_bytes(VmLibrary* library, const WCHAR* name, int* status) {
    std::vector<uint8_t> out;
    *status = vm_lib_entry_open(library, name, VM_LIB_READ, 0);
    // Nothing was opened, so there is nothing to close. The tests expect 1 for an unknown name and
    // -1 for a refused or damaged entry.
    if (*status != 0) return out;
    // Smaller than a block's 496 data bytes, so "big" needs at least four reads; a read of 0 ends
    // the loop.
    uint8_t buffer[300];
    while (uint32_t n = vm_lib_entry_read(library, buffer, sizeof buffer)) out.insert(out.end(), buffer, buffer + n);
    vm_lib_entry_close(library);
    return out;
  }
};

void set32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Low byte first: 0x01020304 is stored as 04 03 02 01. The caller keeps at + 3 inside the
  // vector, as the index is not checked.
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
/* Offset of byte `at` of block `block` of the container. */
size_t blk(size_t block, size_t at) { return kPrefix + block * kBlock + at; }
/* Offset of byte `at` of ENT* record `entry` (0-based over the nodes). */
size_t ent(size_t entry, size_t at) { return blk(1 + entry / 3, 16 + (entry % 3) * 160 + at); }

/* Puts a free block (index 8) before the trailer, counted in the header and the trailer. */
void add_free_block(std::vector<uint8_t>& b) {
  std::vector<uint8_t> free_block(kBlock, 0);
  memcpy(free_block.data(), "FRE*", 4);
  // The free chain has one block, so its link is the end mark.
  set32(free_block, 4, kNone);
  // The trailer moves from block 8 to block 9 here, which is why its count is written through
  // blk(9, 4) afterwards.
  b.insert(b.begin() + (long)blk(8, 0), free_block.begin(), free_block.end());
  // The header's words must agree: 10 blocks in all, first free block 8, one free block.
  set32(b, blk(0, 8), 10);
  set32(b, blk(0, 20), 8);
  set32(b, blk(0, 24), 1);
  set32(b, blk(9, 4), 10);
}

}  // namespace

TEST_F(AppContainer, EntriesReadBackAndTheProgramIsLeftAsItWas) {
  std::vector<uint8_t> before = packed();
  // One header, two nodes, five data blocks and the trailer: 1000 + 9 * 512 = 5608 bytes.
  ASSERT_EQ(before.size(), kPrefix + 9 * kBlock);
  EXPECT_EQ(std::vector<uint8_t>(before.begin(), before.begin() + kPrefix), pattern(kPrefix, 9));

  VmLibrary* library = vm_lib_open(nullptr, wide.c_str(), VM_LIB_READ, 0);
  ASSERT_NE(library, nullptr);
  struct Case {
    const WCHAR* name;
    const std::vector<uint8_t>* bytes;
  };
  std::vector<uint8_t> none;
  // "BIG" and "D" are stored in lower case, so these also show that lookup ignores case.
  for (const Case& c : {Case{u"app.main", &fixture.main_bytes}, Case{u"BIG", &fixture.big},
                        Case{u"empty", &none}, Case{u"D", &fixture.d}}) {
    SCOPED_TRACE(narrow(c.name));
    VmLibEntryInfo info{};
    ASSERT_EQ(vm_lib_entry_info(library, c.name, &info), 0);
    EXPECT_EQ(info.size, c.bytes->size());
    // A value that opening is not expected to answer, so a status left unset cannot pass for
    // success.
    int status = -2;
    EXPECT_EQ(entry_bytes(library, c.name, &status), *c.bytes);
    EXPECT_EQ(status, 0);
  }
  int status = 0;
  entry_bytes(library, u"missing", &status);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(vm_lib_entry_open(library, u"d", VM_LIB_WRITE, 0), -1);
  EXPECT_EQ(vm_lib_close(library), 1);
  EXPECT_EQ(read_file(), before);
  /* The program's own file is never opened for writing (it would be written over). */
  EXPECT_EQ(vm_lib_open(nullptr, wide.c_str(), VM_LIB_WRITE, 0), nullptr);
  EXPECT_EQ(read_file(), before);

  /* A free block counted in the header and the trailer is accepted. */
  std::vector<uint8_t> with_free = before;
  add_free_block(with_free);
  write_file(with_free);
  library = vm_lib_open(nullptr, wide.c_str(), VM_LIB_READ, 0);
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(entry_bytes(library, u"big", &status), fixture.big);
  vm_lib_close(library);
}

TEST_F(AppContainer, ManyEntriesAndLongestNamesSpanNodes) {
  // With an empty program the container starts at offset 0.
  write_file({});
  std::vector<std::u16string> names;
  std::vector<std::vector<uint8_t>> data;
  for (int i = 0; i < 10; i++) {
    // Lengths run from 70 down to 61. A name starts at byte 20 of its 160-byte record, so 70 units
    // of two bytes fill it exactly.
    names.push_back(std::u16string(70 - i, u'a' + i));
    data.push_back(pattern((size_t)i * 496, (uint8_t)i));   /* 0, exactly 1 block, 2, ... */
  }
  std::vector<VmAppEntry> entries;
  // Pointers are taken only after both vectors have stopped growing, since push_back may move
  // their elements.
  for (int i = 0; i < 10; i++) entries.push_back({names[i].c_str(), data[i].data(), (uint32_t)data[i].size()});
  // Ten entries at three a node need four nodes, the last holding a single entry.
  ASSERT_EQ(vm_app_container_append(wide.c_str(), entries.data(), 10), 1);
  VmLibrary* library = vm_lib_open(nullptr, wide.c_str(), VM_LIB_READ, 0);
  ASSERT_NE(library, nullptr);
  // Backwards, so that opening an entry cannot depend on having read the ones before it.
  for (int i = 9; i >= 0; i--) {
    int status = -2;
    EXPECT_EQ(entry_bytes(library, names[i].c_str(), &status), data[i]) << i;
  }
  vm_lib_close(library);
}

TEST_F(AppContainer, WriterRefusesBadNamesAndLeavesTheFile) {
  // One unit over the longest name that fits a record.
  std::u16string long_name(71, u'x');
  std::vector<uint8_t> one = {1};
  struct Case {
    const char* what;
    std::vector<VmAppEntry> entries;
  };
  const Case cases[] = {
      {"empty name", {{u"", one.data(), 1}}},
      {"name of 71 units", {{long_name.c_str(), one.data(), 1}}},
      {"repeated name", {{u"app.main", one.data(), 1}, {u"APP.MAIN", one.data(), 1}}},
      {"no data for a size", {{u"x", nullptr, 4}}},
  };
  write_file(pattern(100, 1));
  for (const Case& c : cases) {
    EXPECT_EQ(vm_app_container_append(wide.c_str(), c.entries.data(), (int32_t)c.entries.size()), 0) << c.what;
    // The file is not rewritten between cases, so the whole of it is compared after each refusal.
    EXPECT_EQ(read_file(), pattern(100, 1)) << c.what;
  }
  VmAppEntry entry{u"x", one.data(), 1};
  // The writer appends to an existing program; a path without a file is refused.
  EXPECT_EQ(vm_app_container_append(widen(file + ".missing").c_str(), &entry, 1), 0);
}

TEST_F(AppContainer, DamagedDataIsFoundWhenItsEntryIsOpened) {
  /* The library opens without reading data blocks; a damaged chain refuses its own entry
   * only, when that entry is opened. */
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // The chain of "big" is 4, 5, 6. In a data block the link is at byte 4, the bytes used at 8 and
  // the owner at 12. Blocks 4 and 5 must be full (496) and block 6 holds 8, so 495 and 9 are
  // wrong. Ending the chain at block 5 leaves 992 of the 1000 bytes.
  const Case cases[] = {
      {"data tag", [](auto& b) { memcpy(&b[blk(5, 0)], "DAT?", 4); }},
      {"bytes used", [](auto& b) { set32(b, blk(5, 8), 495); }},
      {"last block's bytes", [](auto& b) { set32(b, blk(6, 8), 9); }},
      {"owner", [](auto& b) { set32(b, blk(5, 12), 0); }},
      {"link past the end", [](auto& b) { set32(b, blk(4, 4), 9); }},
      {"link to the header", [](auto& b) { set32(b, blk(4, 4), 0); }},
      {"link to itself", [](auto& b) { set32(b, blk(5, 4), 5); }},
      {"link back", [](auto& b) { set32(b, blk(5, 4), 4); }},
      {"link into another entry", [](auto& b) { set32(b, blk(5, 4), 7); }},
      {"link to a node", [](auto& b) { set32(b, blk(5, 4), 2); }},
      {"last block links on", [](auto& b) { set32(b, blk(6, 4), 3); }},
      {"chain ends early", [](auto& b) { set32(b, blk(5, 4), kNone); }},
  };
  std::vector<uint8_t> good = packed();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    write_file(bad);
    VmLibrary* library = vm_lib_open(nullptr, wide.c_str(), VM_LIB_READ, 0);
    ASSERT_NE(library, nullptr);
    int status = 0;
    // Its neighbours are read before and after the damaged entry: the failure must stay with "big"
    // and leave the library usable.
    EXPECT_EQ(entry_bytes(library, u"app.main", &status), fixture.main_bytes);
    EXPECT_TRUE(entry_bytes(library, u"big", &status).empty());
    EXPECT_EQ(status, -1);
    EXPECT_EQ(entry_bytes(library, u"d", &status), fixture.d);
    vm_lib_close(library);
  }
}

TEST_F(AppContainer, DamageToTrailerHeaderNodesOrFreeChainRefusesTheFile) {
  struct Case {
    const char* what;
    // Edits a copy of the good image in place, and may change its length as well.
    std::function<void(std::vector<uint8_t>&)> damage;
  };
  // Header words: version at 4, blocks 8, entries 12, first node 16, first free 20, free count 24.
  // Entry words: first block at 4, size 8, block count 12, name units 16, name 20. "big" has three
  // blocks, which hold 993 to 1488 bytes, so 1489 and 992 both miss. For "d", 600 bytes do fit two
  // blocks, but the container has only one for it.
  const Case cases[] = {
      {"trailer tag", [](auto& b) { memcpy(&b[blk(8, 0)], "TRL?", 4); }},
      {"trailer magic", [](auto& b) { b[blk(8, 23)] ^= 1; }},
      {"trailer count past the file", [](auto& b) { set32(b, blk(8, 4), 100); }},
      {"trailer count short", [](auto& b) { set32(b, blk(8, 4), 8); }},
      {"trailer count of one", [](auto& b) { set32(b, blk(8, 4), 1); }},
      {"trailer start moved", [](auto& b) { set32(b, blk(8, 8), kPrefix + 1); }},
      {"trailer start past the file", [](auto& b) { set32(b, blk(8, 12), 1); }},
      {"a byte cut from the end", [](auto& b) { b.pop_back(); }},
      {"a byte after the trailer", [](auto& b) { b.push_back(0); }},
      {"a block cut before the trailer",
       [](auto& b) { b.erase(b.begin() + (long)blk(7, 0), b.begin() + (long)blk(8, 0)); }},
      {"header tag", [](auto& b) { memcpy(&b[blk(0, 0)], "HDR?", 4); }},
      {"header version", [](auto& b) { set32(b, blk(0, 4), 2); }},
      {"header block count", [](auto& b) { set32(b, blk(0, 8), 8); }},
      {"header entry count high", [](auto& b) { set32(b, blk(0, 12), 5); }},
      {"header entry count low", [](auto& b) { set32(b, blk(0, 12), 3); }},
      {"header entry count huge", [](auto& b) { set32(b, blk(0, 12), 0x7FFFFFFF); }},
      {"first node the header", [](auto& b) { set32(b, blk(0, 16), 0); }},
      {"first node the trailer", [](auto& b) { set32(b, blk(0, 16), 8); }},
      {"first node a data block", [](auto& b) { set32(b, blk(0, 16), 3); }},
      {"no first node", [](auto& b) { set32(b, blk(0, 16), kNone); }},
      {"free count without a chain", [](auto& b) { set32(b, blk(0, 24), 1); }},
      {"free chain to a node", [](auto& b) { set32(b, blk(0, 20), 2); set32(b, blk(0, 24), 1); }},
      {"node tag", [](auto& b) { memcpy(&b[blk(2, 0)], "NOD?", 4); }},
      {"node links to itself", [](auto& b) { set32(b, blk(2, 4), 2); }},
      {"node links back", [](auto& b) { set32(b, blk(2, 4), 1); }},
      {"node count 0", [](auto& b) { set32(b, blk(2, 8), 0); }},
      {"node count 4", [](auto& b) { set32(b, blk(1, 8), 4); }},
      {"node reserved word", [](auto& b) { set32(b, blk(1, 12), 1); }},
      {"entry tag", [](auto& b) { memcpy(&b[ent(1, 0)], "ENT?", 4); }},
      {"name of 0 units", [](auto& b) { b[ent(1, 16)] = 0; }},
      {"name of 71 units", [](auto& b) { b[ent(1, 16)] = 71; }},
      {"name longer than its units", [](auto& b) { b[ent(0, 16)] = 7; }},
      {"NUL inside a name", [](auto& b) { b[ent(0, 22)] = 0; }},
      {"name count's high bytes", [](auto& b) { b[ent(0, 18)] = 1; }},
      {"repeated name", [](auto& b) { memcpy(&b[ent(3, 20)], u"E", 2); b[ent(2, 16)] = 1; memcpy(&b[ent(2, 20)], u"e\0\0\0\0", 10); }},
      {"size past its blocks", [](auto& b) { set32(b, ent(1, 8), 1489); }},
      {"size short of its blocks", [](auto& b) { set32(b, ent(1, 8), 992); }},
      {"blocks without a first", [](auto& b) { set32(b, ent(0, 4), kNone); }},
      {"a first without blocks", [](auto& b) { set32(b, ent(2, 4), 3); }},
      {"first block shared", [](auto& b) { set32(b, ent(3, 4), 3); }},
      {"first block a node", [](auto& b) { set32(b, ent(3, 4), 2); }},
      {"first block the trailer", [](auto& b) { set32(b, ent(3, 4), 8); }},
      {"size grown with its blocks", [](auto& b) { set32(b, ent(3, 8), 600); set32(b, ent(3, 12), 2); }},
  };
  std::vector<uint8_t> good = packed();
  for (const Case& c : cases) {
    // Each case starts from the good image, so only one damage is judged at a time.
    std::vector<uint8_t> bad = good;
    c.damage(bad);
    write_file(bad);
    VmLibrary* library = vm_lib_open(nullptr, wide.c_str(), VM_LIB_READ, 0);
    EXPECT_EQ(library, nullptr) << c.what;
    // Closes a library that opened against expectation, so the next case can still rewrite the
    // file.
    if (library) vm_lib_close(library);
  }
  /* The free chain's own damage. */
  std::vector<uint8_t> with_free = good;
  add_free_block(with_free);
  // The free block is 8 and the trailer 9 here. In the last case the header still counts 10 blocks
  // while block 8 belongs to no entry, node or chain.
  const Case free_cases[] = {
      {"free tag", [](auto& b) { memcpy(&b[blk(8, 0)], "FRE?", 4); }},
      {"free block links to itself", [](auto& b) { set32(b, blk(8, 4), 8); }},
      {"free count high", [](auto& b) { set32(b, blk(0, 24), 2); }},
      {"free block not counted", [](auto& b) { set32(b, blk(0, 20), kNone); set32(b, blk(0, 24), 0); }},
  };
  for (const Case& c : free_cases) {
    std::vector<uint8_t> bad = with_free;
    c.damage(bad);
    write_file(bad);
    VmLibrary* library = vm_lib_open(nullptr, wide.c_str(), VM_LIB_READ, 0);
    EXPECT_EQ(library, nullptr) << c.what;
    if (library) vm_lib_close(library);
  }
}
