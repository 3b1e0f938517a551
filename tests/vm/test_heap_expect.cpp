/* test_heap_expect.cpp - a heap told how far it will grow (vm_heap_expect): from two 2 MB
 * regions' worth on, its pool and its groups' chunks past the first grow by whole regions and
 * the regions it will take are made ready ahead of it at once (at most four, fewer as it
 * takes them); told less, it grows as any heap. Blocks keep their bytes and every region
 * taken is kept when the heap goes. Builds with the address sanitizer make no region ready
 * ahead: they check the sizes and the blocks only. The counts are process-wide, so the test
 * needs a process of its own. */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "huge_regions.h"
#include "qxvm25.h"

namespace {

constexpr size_t kBlock = 1000;

#if QX_READY_AHEAD
/* Waits up to seconds for exactly n regions ready; whether they came. */
bool ready_within(size_t n, int seconds) {
  for (int i = 0; i < seconds * 100 && regions_ready() != n; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return regions_ready() == n;
}
#endif

/* n packed blocks of heap, block i filled with the byte i % 251 + fill. */
std::vector<unsigned char*> packed(VM_HEAP heap, size_t n, unsigned char fill) {
  std::vector<unsigned char*> blocks;
  for (size_t i = 0; i < n; i++) {
    auto* block = static_cast<unsigned char*>(vm_mem_alloc_packed(heap, kBlock, 0));
    if (!block) {
      ADD_FAILURE() << "no memory for block " << i;
      break;
    }
    std::memset(block, (unsigned char)(i % 251 + fill), kBlock);
    blocks.push_back(block);
  }
  return blocks;
}

bool intact(const std::vector<unsigned char*>& blocks, unsigned char fill) {
  for (size_t i = 0; i < blocks.size(); i++)
    for (size_t at = 0; at < kBlock; at++)
      if (blocks[i][at] != (unsigned char)(i % 251 + fill)) return false;
  return true;
}

TEST(HeapExpect, ToldItGrowsByRegionsItTakesThemWholeAndReadyAhead) {
  size_t kept = 0;
  ASSERT_EQ(vm_huge_region_bytes(&kept), 0u) << "the test needs a process of its own";
  ASSERT_EQ(kept, 0u) << "the test needs a process of its own";
#if QX_READY_AHEAD
  ASSERT_EQ(regions_ready(), 0u) << "the test needs a process of its own";
#endif

  /* told less than two regions' worth: a small pool region and small chunks, as ever */
  VM_HEAP small = vm_heap_create(0);
  vm_heap_expect(small, 2 * kRegion - 1);
  void* one = vm_mem_alloc(small, 100, 0);
  ASSERT_NE(one, nullptr);
  std::vector<unsigned char*> few = packed(small, 40, 3);   /* past the first chunk */
  EXPECT_EQ(regions_held(), 0u);
#if QX_READY_AHEAD
  settle();
  EXPECT_EQ(regions_ready(), 0u) << "a heap told little had regions made ready";
#endif

  /* told five regions' worth: four made ready before it takes any */
  VM_HEAP heap = vm_heap_create(0);
  vm_heap_expect(heap, 5 * kRegion + kBlock);
#if QX_READY_AHEAD
  EXPECT_TRUE(ready_within(4, 20)) << regions_ready() << " regions ready, not 4";
#endif
  /* its pool's first region is a whole one */
  void* small_block = vm_mem_alloc(heap, 100, 0);
  ASSERT_NE(small_block, nullptr);
  std::memset(small_block, 0x5A, 100);
  EXPECT_EQ(regions_held(), 1u);
#if QX_READY_AHEAD
  EXPECT_TRUE(ready_within(4, 20)) << "the region taken was not made again";
#endif
  /* a group's first chunk is small; the next one is a whole region, not a doubled chunk */
  std::vector<unsigned char*> blocks = packed(heap, 17, 7);
  EXPECT_EQ(regions_held(), 2u);
  std::vector<unsigned char*> more = packed(heap, kRegion / kBlock + 1, 9);   /* past that region */
  EXPECT_EQ(regions_held(), 3u);
#if QX_READY_AHEAD
  /* two of the five left to take: two kept ready, no more */
  settle();
  EXPECT_EQ(regions_ready(), 2u);
#endif

  EXPECT_TRUE(intact(few, 3));
  EXPECT_TRUE(intact(blocks, 7));
  EXPECT_TRUE(intact(more, 9));
  for (int i = 0; i < 100; i++) EXPECT_EQ(static_cast<unsigned char*>(small_block)[i], 0x5A);
  size_t held = regions_held();
  vm_heap_destroy(small);
  vm_heap_destroy(heap);
  EXPECT_EQ(vm_huge_region_bytes(&kept), 0u);
  EXPECT_EQ(kept, held * kRegion);         /* every region taken is kept, none lost */
}

}  // namespace
