/* test_memory.cpp - heaps and memory groups: live-block counters, group and heap
 * freeing, realloc, alignment, group names and ids, and the test-build poison fills. */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "qxvm25.h"

namespace {

/* Every test starts and ends with the same number of live heaps. */
class VmMemory : public ::testing::Test {
 protected:
  void SetUp() override { heaps_at_start = vm_live_heaps(); }
  void TearDown() override { EXPECT_EQ(vm_live_heaps(), heaps_at_start); }
  size_t heaps_at_start = 0;
};

bool all_bytes(const void* block, size_t bytes, unsigned char value) {
  const unsigned char* p = (const unsigned char*)block;
  for (size_t i = 0; i < bytes; i++)
    if (p[i] != value) return false;
  return true;
}

TEST_F(VmMemory, CountsBlocksPerHeapAndGroup) {
  VM_HEAP a = vm_heap_create(0);
  VM_HEAP b = vm_heap_create(8192);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(vm_live_heaps(), heaps_at_start + 2);
  VM_GROUP g1 = vm_memgroup_new(a);
  VM_GROUP g2 = vm_memgroup_new(a);
  EXPECT_NE(g1, 0u);
  EXPECT_NE(g2, 0u);
  EXPECT_NE(g1, g2);

  void* in0 = vm_mem_alloc(a, 10, 0);
  void* in1[3];
  for (void*& p : in1) p = vm_mem_alloc(a, 20, g1);
  void* in2 = vm_mem_alloc(a, 30, g2);
  void* other = vm_mem_alloc(b, 40, 0);
  ASSERT_TRUE(in0 && in1[0] && in1[1] && in1[2] && in2 && other);

  EXPECT_EQ(vm_heap_live_blocks(a), 5u);
  EXPECT_EQ(vm_memgroup_live_blocks(a, 0), 1u);
  EXPECT_EQ(vm_memgroup_live_blocks(a, g1), 3u);
  EXPECT_EQ(vm_memgroup_live_blocks(a, g2), 1u);
  EXPECT_EQ(vm_heap_live_blocks(b), 1u);

  vm_mem_free(a, in1[1]);
  vm_mem_free(a, nullptr);
  EXPECT_EQ(vm_memgroup_live_blocks(a, g1), 2u);
  EXPECT_EQ(vm_heap_live_blocks(a), 4u);
  EXPECT_EQ(vm_heap_live_blocks(b), 1u);

  vm_heap_destroy(a);
  EXPECT_EQ(vm_live_heaps(), heaps_at_start + 1);
  EXPECT_EQ(vm_heap_live_blocks(b), 1u);
  vm_heap_destroy(b);
}

TEST_F(VmMemory, GroupFreeLeavesOtherGroups) {
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP g1 = vm_memgroup_new(heap);
  VM_GROUP g2 = vm_memgroup_new(heap);
  std::vector<unsigned char*> kept;
  for (int i = 0; i < 50; i++) {
    VM_GROUP group = i % 3 == 0 ? 0 : i % 3 == 1 ? g1 : g2;
    unsigned char* p = (unsigned char*)vm_mem_alloc(heap, 64, group);
    ASSERT_NE(p, nullptr);
    std::memset(p, i, 64);
    if (group != g1) kept.push_back(p);
  }
  size_t in_g1 = vm_memgroup_live_blocks(heap, g1);
  EXPECT_EQ(in_g1, 17u);

  vm_memgroup_free(heap, g1);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, g1), 0u);
  EXPECT_EQ(vm_heap_live_blocks(heap), 50u - in_g1);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, 0), 17u);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, g2), 16u);
  for (unsigned char* p : kept) {  // the others' blocks are untouched and still usable
    EXPECT_TRUE(all_bytes(p, 64, p[0]));
    vm_mem_free(heap, p);
  }
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);

  // A freed group takes no more blocks and freeing it again does nothing; a new group
  // never answers to the old id even when it reuses its place.
  EXPECT_EQ(vm_mem_alloc(heap, 8, g1), nullptr);
  vm_memgroup_free(heap, g1);
  VM_GROUP g3 = vm_memgroup_new(heap);
  EXPECT_NE(g3, g1);
  EXPECT_EQ(vm_mem_alloc(heap, 8, g1), nullptr);
  EXPECT_NE(vm_mem_alloc(heap, 8, g3), nullptr);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, g3), 1u);
  vm_heap_destroy(heap);
}

TEST_F(VmMemory, GroupZeroCannotBeFreed) {
  VM_HEAP heap = vm_heap_create(0);
  void* p = vm_mem_alloc(heap, 16, 0);
  ASSERT_NE(p, nullptr);
  vm_memgroup_free(heap, 0);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, 0), 1u);
  std::memset(p, 1, 16);  // still ours
  EXPECT_NE(vm_mem_alloc(heap, 16, 0), nullptr);
  EXPECT_EQ(vm_heap_live_blocks(heap), 2u);
  vm_heap_destroy(heap);
}

TEST_F(VmMemory, RefusesUnknownGroupsAndNullHeaps) {
  VM_HEAP heap = vm_heap_create(0);
  EXPECT_EQ(vm_mem_alloc(heap, 8, 12345), nullptr);
  EXPECT_EQ(vm_mem_realloc(heap, nullptr, 8, 777), nullptr);
  EXPECT_EQ(vm_mem_alloc(nullptr, 8, 0), nullptr);
  EXPECT_EQ(vm_memgroup_new(nullptr), 0u);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, 12345), 0u);
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  vm_heap_destroy(nullptr);
  vm_heap_destroy(heap);
}

TEST_F(VmMemory, ManyGroupsComeAndGo) {
  VM_HEAP heap = vm_heap_create(0);
  std::vector<VM_GROUP> groups;
  for (int round = 0; round < 3; round++) {
    std::vector<VM_GROUP> made;
    for (int i = 0; i < 500; i++) {
      VM_GROUP g = vm_memgroup_new(heap);
      ASSERT_NE(g, 0u);
      for (VM_GROUP old : groups) ASSERT_NE(g, old) << "an id was given twice";
      ASSERT_NE(vm_mem_alloc(heap, (size_t)i, g), nullptr);
      made.push_back(g);
    }
    EXPECT_EQ(vm_heap_live_blocks(heap), 500u);
    for (VM_GROUP g : made) vm_memgroup_free(heap, g);
    EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
    groups.insert(groups.end(), made.begin(), made.end());
  }
  vm_heap_destroy(heap);
}

TEST_F(VmMemory, ReallocKeepsContentsAndGroup) {
  struct Case {
    size_t from, to;
  };
  const Case cases[] = {{16, 4000}, {4000, 16}, {1, 1}, {0, 33}, {33, 0}};
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP group = vm_memgroup_new(heap);
  for (const Case& c : cases) {
    unsigned char* p = (unsigned char*)vm_mem_alloc(heap, c.from, group);
    ASSERT_NE(p, nullptr);
    for (size_t i = 0; i < c.from; i++) p[i] = (unsigned char)(i * 7 + 1);
    // the group argument of a realloc does not move the block to another group
    unsigned char* q = (unsigned char*)vm_mem_realloc(heap, p, c.to, 0);
    ASSERT_NE(q, nullptr);
    size_t kept = c.from < c.to ? c.from : c.to;
    for (size_t i = 0; i < kept; i++) ASSERT_EQ(q[i], (unsigned char)(i * 7 + 1)) << i;
    EXPECT_EQ(vm_memgroup_live_blocks(heap, group), 1u) << c.from << "->" << c.to;
    EXPECT_EQ(vm_memgroup_live_blocks(heap, 0), 0u);
    vm_mem_free(heap, q);
  }
  void* fresh = vm_mem_realloc(heap, nullptr, 10, group);  // NULL block: an alloc
  ASSERT_NE(fresh, nullptr);
  fresh = vm_mem_realloc(heap, fresh, 100, group);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), 1u);
  vm_memgroup_free(heap, group);  // the moved block went with its group
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  vm_heap_destroy(heap);
}

TEST_F(VmMemory, ReallocatedBlocksStayLinkedInTheirGroup) {
  // grow the middle blocks of a group, then free around them one by one and as a group
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP group = vm_memgroup_new(heap);
  void* blocks[6];
  for (void*& p : blocks) p = vm_mem_alloc(heap, 8, group);
  for (int round = 1; round <= 3; round++)
    for (int i = 1; i < 5; i++) blocks[i] = vm_mem_realloc(heap, blocks[i], 8 << (4 * round), 0);
  vm_mem_free(heap, blocks[0]);
  vm_mem_free(heap, blocks[5]);
  vm_mem_free(heap, blocks[2]);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), 3u);
  vm_memgroup_free(heap, group);
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  vm_heap_destroy(heap);
}

TEST_F(VmMemory, BlocksAreAlignedForAnyType) {
  VM_HEAP heap = vm_heap_create(0);
  for (size_t bytes = 0; bytes < 80; bytes++) {
    void* p = vm_mem_alloc(heap, bytes, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ((uintptr_t)p % VM_MEM_ALIGN, 0u) << bytes;
    p = vm_mem_realloc(heap, p, bytes * 3 + 1, 0);
    EXPECT_EQ((uintptr_t)p % VM_MEM_ALIGN, 0u) << bytes;
  }
  struct Record {
    long double wide;
    int32_t count;
    WCHAR* text;
  };
  Record* r = vm_mem_new<Record>(heap, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->count, 0);
  EXPECT_EQ(r->text, nullptr);
  EXPECT_EQ(r->wide, 0.0L);
  EXPECT_EQ(vm_mem_new<Record>(heap, 999), nullptr);
  vm_heap_destroy(heap);
}

TEST_F(VmMemory, StrdupCopiesText) {
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP group = vm_memgroup_new(heap);
  WCHAR source[] = u"Zeile \u00e9\u4e2d";
  WCHAR* copy = vm_mem_strdup(heap, source, group);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, source);
  source[0] = u'X';
  EXPECT_EQ(std::u16string(copy), u"Zeile \u00e9\u4e2d");
  WCHAR* empty = vm_mem_strdup(heap, u"", group);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(vm_mem_strdup(heap, nullptr, group), nullptr);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), 2u);
  vm_heap_destroy(heap);
}

TEST_F(VmMemory, GroupNamesAreCopies) {
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP group = vm_memgroup_new(heap);
  EXPECT_EQ(vm_memgroup_name(heap, group), nullptr);
  WCHAR name[] = u"gfCompile";
  vm_memgroup_set_name(heap, group, name);
  name[0] = u'X';
  ASSERT_NE(vm_memgroup_name(heap, group), nullptr);
  EXPECT_EQ(std::u16string(vm_memgroup_name(heap, group)), u"gfCompile");
  vm_memgroup_set_name(heap, group, u"tblGroupSort");
  EXPECT_EQ(std::u16string(vm_memgroup_name(heap, group)), u"tblGroupSort");
  vm_memgroup_free(heap, group);
  EXPECT_EQ(vm_memgroup_name(heap, group), nullptr);
  VM_GROUP reused = vm_memgroup_new(heap);
  EXPECT_EQ(vm_memgroup_name(heap, reused), nullptr);  // a new group starts unnamed
  vm_memgroup_set_name(heap, reused, u"named");        // and its name goes with the heap
  vm_heap_destroy(heap);
}

/* Packed blocks across several chunks: each keeps its bytes, is aligned, counts as a block
 * of its group, and goes by free, by realloc (into a block of its own) and with its group;
 * a group slot that is reused carves afresh. */
TEST_F(VmMemory, PackedBlocksLiveAndGoLikeOthers) {
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP group = vm_memgroup_new(heap);
  ASSERT_TRUE(heap && group);
  constexpr int kCount = 3000;            // about 200 KB: several chunks
  std::vector<unsigned char*> blocks(kCount);
  auto size_of = [](int i) { return (size_t)(i % 97 + 1); };
  for (int i = 0; i < kCount; i++) {
    blocks[i] = (unsigned char*)vm_mem_alloc_packed(heap, size_of(i), group);
    ASSERT_NE(blocks[i], nullptr);
    EXPECT_EQ((uintptr_t)blocks[i] % 8, 0u);
    std::memset(blocks[i], i & 0xFF, size_of(i));
  }
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), (size_t)kCount);
  for (int i = 0; i < kCount; i += 2) vm_mem_free(heap, blocks[i]);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), (size_t)kCount / 2);
  for (int i = 1; i < kCount; i += 2) ASSERT_TRUE(all_bytes(blocks[i], size_of(i), i & 0xFF)) << i;

  unsigned char* grown = (unsigned char*)vm_mem_realloc(heap, blocks[1], 5000, 0);
  ASSERT_NE(grown, nullptr);
  EXPECT_TRUE(all_bytes(grown, size_of(1), 1));
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), (size_t)kCount / 2);  // moved, same group
  void* large = vm_mem_alloc_packed(heap, 4000, group);                 // a block of its own
  ASSERT_NE(large, nullptr);
  std::memset(large, 0x7E, 4000);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), (size_t)kCount / 2 + 1);

  void* outside = vm_mem_alloc_packed(heap, 16, 0);
  vm_memgroup_free(heap, group);
  EXPECT_EQ(vm_heap_live_blocks(heap), 1u);
  EXPECT_EQ(vm_mem_alloc_packed(heap, 8, group), nullptr);  // the group is gone
  VM_GROUP again = vm_memgroup_new(heap);
  void* fresh = vm_mem_alloc_packed(heap, 8, again);
  ASSERT_NE(fresh, nullptr);
  std::memset(fresh, 0x3C, 8);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, again), 1u);
  vm_mem_free(heap, outside);
  vm_heap_destroy(heap);                  // the packed block of the new group goes with it
}

/* A run's blocks come zeroed whatever the chunk held before: bytes of blocks freed (a chunk
 * that started over), blocks another maker carved between two of the run's, blocks past the
 * packed sizes, several chunks. Every block keeps its own bytes (none overlaps another), is
 * counted, frees on its own, and an injected failure refuses just the one block. */
TEST_F(VmMemory, PackedRunBlocksComeZeroedWhateverWasCarvedBefore) {
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP group = vm_memgroup_new(heap);
  ASSERT_TRUE(heap && group);
  for (int round = 0; round < 2; round++) {        /* dirty the chunk, which then starts over */
    void* old = vm_mem_alloc_packed(heap, 600, group);
    ASSERT_NE(old, nullptr);
    std::memset(old, 0xEE, 600);
    vm_mem_free(heap, old);
  }
  VmPackedRun run;
  ASSERT_EQ(vm_mem_packed_run_begin(heap, group, &run), 0);
  struct Made {
    unsigned char* block;
    size_t bytes;
  };
  std::vector<Made> made;
  auto size_of = [](int i) { return i % 50 == 7 ? (size_t)3000 : (size_t)(i * 37 % 300 + 1); };
  for (int i = 0; i < 2000; i++) {                 /* about 300 KB: several chunks */
    size_t bytes = size_of(i);
    auto* block = (unsigned char*)vm_mem_packed_run_alloc(&run, bytes);
    ASSERT_NE(block, nullptr) << i;
    ASSERT_TRUE(all_bytes(block, bytes, 0)) << i;
    std::memset(block, i % 251 + 1, bytes);
    made.push_back({block, bytes});
    if (i % 100 == 3) {                            /* another maker carves in between */
      auto* other = (unsigned char*)vm_mem_alloc_packed(heap, 40, group);
      ASSERT_NE(other, nullptr);
      std::memset(other, 0xEE, 40);
      made.push_back({other, 40});
    }
    if (i == 500) {                                /* the one just made goes on its own */
      vm_mem_free(heap, made.back().block);
      made.pop_back();
    }
  }
  vm_mem_packed_run_end(&run);                     /* its blocks counted */
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), made.size());
  for (size_t k = 0; k < made.size(); k++)         /* nothing written later overlapped */
    ASSERT_TRUE(all_bytes(made[k].block, made[k].bytes, made[k].block[0])) << k;

  size_t refused = vm_test_failed_allocations();
  vm_test_fail_allocation(1);
  EXPECT_EQ(vm_mem_packed_run_alloc(&run, 16), nullptr);
  EXPECT_EQ(vm_test_failed_allocations(), refused + 1);
  void* after = vm_mem_packed_run_alloc(&run, 16);
  ASSERT_NE(after, nullptr);
  EXPECT_TRUE(all_bytes(after, 16, 0));
  vm_mem_packed_run_end(&run);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), made.size() + 1);

  VmPackedRun none;
  EXPECT_EQ(vm_mem_packed_run_begin(heap, group + 1, &none), -1);   /* no such group */
  vm_memgroup_free(heap, group);
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  vm_heap_destroy(heap);
}

/* A heap that grows by megabytes holds huge regions; destroyed, it hands them back to be
 * kept, and the next heap that grows takes the kept ones instead of new memory. Regions kept
 * by earlier tests of the program may serve the first heap too, so what is kept is measured
 * while it lives rather than assumed from before. */
/* The heap's figures follow every way a block comes and goes: a pooled block, one of its
 * own, a packed one, a realloc across the pool's limit, a group freed. A freed small block
 * leaves its room as free room; a group freed takes its blocks out of every figure. */
TEST_F(VmMemory, StatsFollowBlocksEveryWay) {
  VM_HEAP heap = vm_heap_create(0);
  auto stats = [&] {
    VmHeapStats s{};
    EXPECT_EQ(vm_heap_stats(heap, &s), 0);
    return s;
  };
  VmHeapStats empty = stats();
  EXPECT_EQ(empty.count, 0u);
  EXPECT_EQ(empty.alloc, 0u);
  EXPECT_EQ(empty.total, 0u);

  VM_GROUP group = vm_memgroup_new(heap);
  struct Step {
    const char* what;
    size_t bytes;
    int kind;                              /* 0 vm_mem_alloc, 1 packed */
  } steps[] = {{"pooled", 40, 0}, {"of its own", 5000, 0}, {"packed", 24, 1}, {"empty", 0, 0}};
  std::vector<void*> blocks;
  size_t asked = 0;
  for (const Step& step : steps) {
    VmHeapStats before = stats();
    void* b = step.kind ? vm_mem_alloc_packed(heap, step.bytes, group) : vm_mem_alloc(heap, step.bytes, group);
    ASSERT_NE(b, nullptr) << step.what;
    blocks.push_back(b);
    asked += step.bytes;
    VmHeapStats after = stats();
    EXPECT_EQ(after.count, before.count + 1) << step.what;
    EXPECT_EQ(after.alloc, before.alloc + step.bytes) << step.what;
    EXPECT_GT(after.total, before.total + step.bytes) << step.what;   /* its header too */
  }
  EXPECT_EQ(stats().alloc, asked);

  VmHeapStats before = stats();
  void* grown = vm_mem_realloc(heap, blocks[0], 3000, 0);   /* out of the pool */
  ASSERT_NE(grown, nullptr);
  blocks[0] = grown;
  VmHeapStats after = stats();
  EXPECT_EQ(after.count, before.count);
  EXPECT_EQ(after.alloc, before.alloc - 40 + 3000);
  EXPECT_GE(after.free, before.free + 40);  /* the pooled block's room is kept */

  void* small = vm_mem_alloc(heap, 100, 0);
  before = stats();
  vm_mem_free(heap, small);
  after = stats();
  EXPECT_EQ(after.count, before.count - 1);
  EXPECT_EQ(after.alloc, before.alloc - 100);
  EXPECT_LT(after.total, before.total);
  EXPECT_EQ(after.free, before.free + (before.total - after.total));   /* room for the next */

  vm_memgroup_free(heap, group);
  after = stats();
  EXPECT_EQ(after.count, 0u);
  EXPECT_EQ(after.alloc, 0u);
  EXPECT_EQ(after.total, 0u);
  vm_heap_destroy(heap);
  VmHeapStats s{};
  EXPECT_EQ(vm_heap_stats(nullptr, &s), -1);
}

TEST_F(VmMemory, HugeRegionsAreKeptAndTakenAgain) {
  constexpr size_t kRegion = 2 * 1024 * 1024;
  size_t kept_before = 0, kept_during = 0, kept = 0;
  size_t held_before = vm_huge_region_bytes(&kept_before);
  /* 5 MB of packed 1000-byte blocks and of small pooled blocks: past the small chunks and
     the pool's first region, into huge regions of both kinds */
  auto fill = [](VM_HEAP heap) {
    for (int i = 0; i < 5000; i++)
      for (void* block : {vm_mem_alloc_packed(heap, 1000, 0), vm_mem_alloc(heap, 48, 0)}) {
        ASSERT_NE(block, nullptr);
        std::memset(block, 0x5A, 48);
      }
  };
  VM_HEAP first = vm_heap_create(0);
  fill(first);
  size_t held = vm_huge_region_bytes(&kept_during) - held_before;
  EXPECT_GE(held, 3 * kRegion);
  EXPECT_EQ(kept_during, kept_before > held ? kept_before - held : 0);  /* kept ones first */
  vm_heap_destroy(first);
  EXPECT_EQ(vm_huge_region_bytes(&kept), held_before);
  EXPECT_EQ(kept, kept_during + held);
  size_t kept_after_first = kept;
  VM_HEAP second = vm_heap_create(0);
  fill(second);
  EXPECT_EQ(vm_huge_region_bytes(&kept), held_before + held);
  EXPECT_EQ(kept, kept_after_first - held);  // every region came from those kept
  vm_heap_destroy(second);
  EXPECT_EQ(vm_huge_region_bytes(&kept), held_before);
  EXPECT_EQ(kept, kept_after_first);
}

/* Thousands of blocks of every small size and some larger ones, in two groups, run through
 * several of the heap's regions: each keeps its own bytes while its neighbours are written,
 * freed, made again in their place and resized across sizes. */
TEST_F(VmMemory, ManyBlocksOfMixedSizesKeepTheirContents) {
  struct Block {
    unsigned char* p;
    size_t size;
    unsigned char fill;
  };
  VM_HEAP heap = vm_heap_create(0);
  ASSERT_NE(heap, nullptr);
  VM_GROUP groups[2] = {vm_memgroup_new(heap), vm_memgroup_new(heap)};
  std::vector<Block> kept, gone;
  size_t alignment_misses = 0;
  auto make = [&](size_t i, VM_GROUP group) {
    size_t size = i % 7 == 6 ? 1025 + i % 3000 : i % 1025;  /* 0 .. 1024, then larger */
    auto* p = (unsigned char*)vm_mem_alloc(heap, size, group);
    EXPECT_NE(p, nullptr);
    if ((uintptr_t)p % VM_MEM_ALIGN) alignment_misses++;
    unsigned char fill = (unsigned char)(i * 31 + 7);
    std::memset(p, fill, size);
    return Block{p, size, fill};
  };
  auto intact = [&](const std::vector<Block>& blocks) {
    size_t bad = 0;
    for (const Block& b : blocks) bad += !all_bytes(b.p, b.size, b.fill);
    return bad;
  };
  for (size_t i = 0; i < 12000; i++) (i % 2 ? gone : kept).push_back(make(i, groups[i % 2]));
  EXPECT_EQ(intact(kept), 0u);
  EXPECT_EQ(intact(gone), 0u);

  vm_memgroup_free(heap, groups[1]);  /* every other block goes; their places are reused */
  VM_GROUP again = vm_memgroup_new(heap);
  std::vector<Block> fresh;
  for (size_t i = 0; i < 6000; i++) fresh.push_back(make(i * 5 + 3, again));
  EXPECT_EQ(intact(kept), 0u);
  EXPECT_EQ(intact(fresh), 0u);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, groups[0]), kept.size());

  /* Resized: smaller, within the same size, larger, from large to small and back. */
  const size_t sizes[] = {1, 15, 16, 17, 200, 1024, 1025, 5000, 8};
  for (size_t i = 0; i < kept.size(); i += 3) {
    Block& b = kept[i];
    size_t size = sizes[i / 3 % (sizeof sizes / sizeof *sizes)];
    auto* p = (unsigned char*)vm_mem_realloc(heap, b.p, size, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(all_bytes(p, size < b.size ? size : b.size, b.fill)) << b.size << " to " << size;
    std::memset(p, b.fill, size);
    b = Block{p, size, b.fill};
  }
  EXPECT_EQ(intact(kept), 0u);
  EXPECT_EQ(intact(fresh), 0u);
  EXPECT_EQ(vm_memgroup_live_blocks(heap, groups[0]), kept.size());
  EXPECT_EQ(alignment_misses, 0u);

  for (size_t i = 0; i < fresh.size(); i += 2) vm_mem_free(heap, fresh[i].p);
  EXPECT_EQ(vm_heap_live_blocks(heap), kept.size() + fresh.size() / 2);
  vm_heap_destroy(heap);
}

#ifdef QX_TEST_BUILD

/* Collects what the heap hands back to the system. */
struct Released {
  size_t blocks = 0;
  size_t bytes = 0;
  bool all_poisoned = true;
};

void note_release(const void* block, size_t bytes, void* data) {
  Released* r = (Released*)data;
  r->blocks++;
  r->bytes += bytes;
  if (!all_bytes(block, bytes, 0xDD)) r->all_poisoned = false;
}

class VmPoison : public VmMemory {
 protected:
  void SetUp() override {
    VmMemory::SetUp();
    vm_mem_set_release_hook(note_release, &released);
  }
  void TearDown() override {
    vm_mem_set_release_hook(nullptr, nullptr);
    VmMemory::TearDown();
  }
  Released released;
};

/* A run holds room in its chunk while it lasts: every block of the chunk freed before the run
 * goes on (the chunk neither goes nor starts over under it), others carving behind the room
 * it holds. Ended, it counts its blocks in the group and the heap's figures, hands back the
 * room no one carved after, and a group freed after room was left behind another maker's
 * blocks hands every live block back once (test builds walk the chunk). */
TEST_F(VmPoison, PackedRunHoldsItsRoomUntilItEnds) {
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP group = vm_memgroup_new(heap);
  ASSERT_TRUE(heap && group);
  VmPackedRun run;
  ASSERT_EQ(vm_mem_packed_run_begin(heap, group, &run), 0);
  std::vector<void*> first;
  for (int i = 0; i < 10; i++) first.push_back(vm_mem_packed_run_alloc(&run, 24));
  for (void* block : first) vm_mem_free(heap, block);        /* nothing of the chunk is live */
  auto* other = (unsigned char*)vm_mem_alloc_packed(heap, 64, group);   /* carved past the room */
  ASSERT_NE(other, nullptr);
  std::memset(other, 0x5A, 64);
  std::vector<unsigned char*> made;
  for (int i = 0; i < 300; i++) {                   /* past the room: more is taken elsewhere */
    auto* block = (unsigned char*)vm_mem_packed_run_alloc(&run, 40);
    ASSERT_NE(block, nullptr);
    ASSERT_TRUE(all_bytes(block, 40, 0)) << i;
    std::memset(block, 0x11, 40);
    made.push_back(block);
  }
  EXPECT_TRUE(all_bytes(other, 64, 0x5A));
  vm_mem_packed_run_end(&run);
  vm_mem_packed_run_end(&run);                      /* again: nothing more */
  EXPECT_EQ(vm_memgroup_live_blocks(heap, group), made.size() + 1);
  VmHeapStats stats;
  ASSERT_EQ(vm_heap_stats(heap, &stats), 0);
  EXPECT_EQ(stats.count, made.size() + 1);
  EXPECT_EQ(stats.alloc, made.size() * 40 + 64);

  /* a run that carved a few blocks gives back the room after them */
  ASSERT_EQ(vm_mem_packed_run_begin(heap, group, &run), 0);
  auto* a = (unsigned char*)vm_mem_packed_run_alloc(&run, 16);
  vm_mem_packed_run_end(&run);
  auto* b = (unsigned char*)vm_mem_alloc_packed(heap, 16, group);
  ASSERT_TRUE(a && b);
  EXPECT_GT(b, a);
  EXPECT_LT(b - a, 64);                             /* right after it, not past the room */
  size_t before = released.blocks;
  vm_memgroup_free(heap, group);
  EXPECT_EQ(released.blocks - before, made.size() + 3);
  EXPECT_TRUE(released.all_poisoned);
  vm_heap_destroy(heap);
}

TEST_F(VmPoison, FreshBlocksAreFilled) {
  VM_HEAP heap = vm_heap_create(0);
  void* p = vm_mem_alloc(heap, 100, 0);
  EXPECT_TRUE(all_bytes(p, 100, 0xA5));
  std::memset(p, 0, 100);
  unsigned char* q = (unsigned char*)vm_mem_realloc(heap, p, 300, 0);
  EXPECT_TRUE(all_bytes(q, 100, 0));
  EXPECT_TRUE(all_bytes(q + 100, 200, 0xA5));  // the grown part is fresh
  vm_heap_destroy(heap);
}

TEST_F(VmPoison, EveryWayOfFreeingPoisons) {
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP group = vm_memgroup_new(heap);
  void* p = vm_mem_alloc(heap, 40, 0);
  std::memset(p, 0x11, 40);
  vm_mem_free(heap, p);
  EXPECT_EQ(released.blocks, 1u);
  EXPECT_GE(released.bytes, 40u);

  void* r = vm_mem_alloc(heap, 40, 0);
  std::memset(r, 0x22, 40);
  r = vm_mem_realloc(heap, r, 80, 0);  // the old place is handed back poisoned
  EXPECT_EQ(released.blocks, 2u);

  for (int i = 0; i < 5; i++) std::memset(vm_mem_alloc(heap, 24, group), 0x33, 24);
  vm_memgroup_free(heap, group);
  EXPECT_EQ(released.blocks, 7u);

  for (int i = 0; i < 3; i++) std::memset(vm_mem_alloc(heap, 8, 0), 0x44, 8);
  std::memset(r, 0x55, 80);
  vm_heap_destroy(heap);  // the three blocks and r
  EXPECT_EQ(released.blocks, 11u);
  EXPECT_TRUE(released.all_poisoned);
}

/* A freed block of its own (above the pool, below 64 KB) is kept for the next block of
 * exactly its size: taken again it comes filled fresh and counted as any new block; a block
 * of another size, or a larger one freed, leaves it alone. The room it keeps counts as free
 * room; what is kept when the heap goes is handed back (the sanitizer's leak check). */
TEST_F(VmPoison, AFreedBlockOfItsOwnServesTheNextOfItsSize) {
  struct Case {
    size_t freed, asked;
    bool kept, taken;
  } cases[] = {{3000, 3000, true, true},   {3000, 2999, true, false}, {3000, 3001, true, false},
               {1025, 1025, true, true},   {65536, 65536, true, true}, {65537, 65537, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.freed << " freed, " << c.asked << " asked");
    VM_HEAP heap = vm_heap_create(0);
    VM_GROUP group = vm_memgroup_new(heap);
    ASSERT_TRUE(heap && group);
    auto stats = [&] {
      VmHeapStats s{};
      EXPECT_EQ(vm_heap_stats(heap, &s), 0);
      return s;
    };
    size_t before = stats().free;
    auto* p = (unsigned char*)vm_mem_alloc(heap, c.freed, group);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x11, c.freed);
    vm_mem_free(heap, p);
    size_t freed = stats().free;
    EXPECT_EQ(freed > before, c.kept);
    auto* q = (unsigned char*)vm_mem_alloc(heap, c.asked, group);
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(all_bytes(q, c.asked, 0xA5));   /* fresh, not the freed block's poison */
    std::memset(q, 0x22, c.asked);              /* all of it is the block's */
    VmHeapStats now = stats();
    EXPECT_EQ(now.count, 1u);
    EXPECT_EQ(now.alloc, c.asked);
    EXPECT_EQ(now.free < freed, c.taken);
    /* blocks of their own freed with their group; the one kept last goes with the heap */
    for (int i = 0; i < 3; i++) std::memset(vm_mem_alloc(heap, 2000 + i, group), 0x33, 2000 + i);
    vm_memgroup_free(heap, group);
    EXPECT_EQ(stats().count, 0u);
    vm_heap_destroy(heap);
  }
  EXPECT_TRUE(released.all_poisoned);
}

TEST_F(VmPoison, PackedBlocksArePoisonedEveryWay) {
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP group = vm_memgroup_new(heap);
  void* p = vm_mem_alloc_packed(heap, 30, 0);
  EXPECT_TRUE(all_bytes(p, 30, 0xA5));
  std::memset(p, 0x11, 30);
  vm_mem_free(heap, p);
  void* r = vm_mem_alloc_packed(heap, 20, 0);
  std::memset(r, 0x22, 20);
  r = vm_mem_realloc(heap, r, 80, 0);     // the packed place is handed back poisoned
  EXPECT_EQ(released.blocks, 2u);
  for (int i = 0; i < 4; i++) std::memset(vm_mem_alloc_packed(heap, 24, group), 0x33, 24);
  vm_memgroup_free(heap, group);          // each live packed block is reported
  EXPECT_EQ(released.blocks, 6u);
  std::memset(vm_mem_alloc_packed(heap, 8, 0), 0x44, 8);
  vm_mem_free(heap, r);
  vm_heap_destroy(heap);
  EXPECT_EQ(released.blocks, 8u);
  EXPECT_TRUE(released.all_poisoned);
}

/* The armed allocation fails once, whichever kind it is, and leaves what it was given
 * untouched; the ones before and after it succeed. */
TEST_F(VmMemory, InjectedFailureHitsTheNthAllocationOnce) {
  VM_HEAP heap = vm_heap_create(0);
  ASSERT_NE(heap, nullptr);
  vm_test_fail_allocation(2);
  size_t before = vm_test_allocation_count(), refused = vm_test_failed_allocations();
  void* a = vm_mem_alloc(heap, 8, 0);
  ASSERT_NE(a, nullptr);
  std::memset(a, 0x11, 8);
  EXPECT_EQ(vm_mem_realloc(heap, a, 64, 0), nullptr);  // the second: refused
  EXPECT_TRUE(all_bytes(a, 8, 0x11));                  // the old block stays whole
  EXPECT_EQ(vm_heap_live_blocks(heap), 1u);
  EXPECT_EQ(vm_test_failed_allocations(), refused + 1);
  void* b = vm_mem_realloc(heap, a, 64, 0);             // disarmed after one failure
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(vm_test_allocation_count(), before + 3);

  struct Case {
    const char* what;
    std::function<bool()> fails;                        // true when the call answered "no memory"
  } cases[] = {
      {"alloc", [&] { return vm_mem_alloc(heap, 4, 0) == nullptr; }},
      {"packed", [&] { return vm_mem_alloc_packed(heap, 4, 0) == nullptr; }},
      {"strdup", [&] { return vm_mem_strdup(heap, u"x", 0) == nullptr; }},
      {"group", [&] { return vm_memgroup_new(heap) == 0; }},
      {"heap", [&] { return vm_heap_create(0) == nullptr; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vm_test_fail_allocation(1);
    size_t live = vm_heap_live_blocks(heap), heaps = vm_live_heaps();
    EXPECT_TRUE(c.fails());
    EXPECT_EQ(vm_heap_live_blocks(heap), live);
    EXPECT_EQ(vm_live_heaps(), heaps);
  }
  vm_test_fail_allocation(5);
  vm_test_fail_allocation(0);                           // disarmed: nothing fails
  for (int i = 0; i < 8; i++) EXPECT_NE(vm_mem_alloc(heap, 4, 0), nullptr);
  vm_heap_destroy(heap);
}

using VmMemoryDeathTest = VmMemory;

TEST_F(VmMemoryDeathTest, BlockOfAnotherHeapStops) {
  VM_HEAP a = vm_heap_create(0);
  VM_HEAP b = vm_heap_create(0);
  void* p = vm_mem_alloc(a, 16, 0);
  EXPECT_DEATH(vm_mem_free(b, p), "vm_mem_free: block belongs to another heap");
  EXPECT_DEATH(vm_mem_realloc(b, p, 32, 0), "vm_mem_realloc: block belongs to another heap");
  EXPECT_EQ(vm_heap_live_blocks(a), 1u);
  vm_heap_destroy(a);
  vm_heap_destroy(b);
}

TEST_F(VmMemoryDeathTest, PackedBlockMisuseStops) {
  VM_HEAP a = vm_heap_create(0);
  VM_HEAP b = vm_heap_create(0);
  void* keep = vm_mem_alloc_packed(a, 16, 0);  // holds the chunk
  void* p = vm_mem_alloc_packed(a, 16, 0);
  EXPECT_DEATH(vm_mem_free(b, p), "vm_mem_free: block belongs to another heap");
  EXPECT_DEATH(vm_mem_realloc(b, p, 32, 0), "vm_mem_realloc: block belongs to another heap");
  vm_mem_free(a, p);
  EXPECT_DEATH(vm_mem_free(a, p), "vm_mem_free: not a live heap block");
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_DEATH(std::memset(p, 0, 16), "use-after-poison");
#endif
  EXPECT_EQ(vm_heap_live_blocks(a), 1u);
  vm_mem_free(a, keep);
  vm_heap_destroy(a);
  vm_heap_destroy(b);
}

#endif

}  // namespace
