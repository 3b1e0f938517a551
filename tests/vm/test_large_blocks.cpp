/* test_large_blocks.cpp - large blocks: mappings of their own, kept for the next large block
 * of any heap up to a bound when freed, resized in place over kept memory. Built into the
 * test programs and, on its own, under ThreadSanitizer (where resizing keeps blocks in
 * place instead of moving every one). */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "qxvm25.h"

namespace {

constexpr size_t kMB = 1024 * 1024;
constexpr size_t kKeptBound = 16 * kMB;   /* what the heaps keep at most, process-wide */
constexpr size_t kHeader = 64;            /* more than a block's header in any build */

size_t held() { return vm_large_block_bytes(nullptr); }
size_t kept() {
  size_t bytes = 0;
  vm_large_block_bytes(&bytes);
  return bytes;
}

/* Byte i of a block filled with seed. */
unsigned char pattern(size_t i, unsigned seed) { return (unsigned char)(i * 7 + seed + (i >> 12)); }

void fill(void* block, size_t bytes, unsigned seed) {
  auto* p = (unsigned char*)block;
  for (size_t i = 0; i < bytes; i++) p[i] = pattern(i, seed);
}

/* The first byte that is not the pattern's, or bytes when all are. */
size_t first_wrong(const void* block, size_t bytes, unsigned seed) {
  auto* p = (const unsigned char*)block;
  for (size_t i = 0; i < bytes; i++)
    if (p[i] != pattern(i, seed)) return i;
  return bytes;
}

/* Starts each test with no kept range a large block could take (a heap holds them while
 * the test runs), and checks that the test gave back every mapping its heaps held. */
class LargeBlocks : public ::testing::Test {
 protected:
  void SetUp() override {
    heaps_at_start = vm_live_heaps();
    drain = vm_heap_create(0);
    ASSERT_NE(drain, nullptr);
    for (size_t before = kept(); before > 0; before = kept()) {
      ASSERT_NE(vm_mem_alloc(drain, 128 * 1024, 0), nullptr);
      if (kept() == before) break;            /* what is left is too small for any */
    }
    held_at_start = held();
    kept_at_start = kept();
    ASSERT_LE(kept_at_start, 4 * kMB);
  }
  void TearDown() override {
    EXPECT_EQ(held(), held_at_start);
    vm_heap_destroy(drain);
    EXPECT_LE(kept(), kKeptBound);
    EXPECT_EQ(vm_live_heaps(), heaps_at_start);
  }
  VM_HEAP drain = nullptr;
  size_t heaps_at_start = 0, held_at_start = 0, kept_at_start = 0;
};

/* Blocks freed with their heap are kept whole; the same blocks made again in another heap
 * come from what was kept, and hold what is written into them. */
TEST_F(LargeBlocks, FreedBlocksAreKeptForTheNextHeap) {
  const size_t sizes[] = {kMB, 600 * 1024, 2 * kMB + 5, 128 * 1024};
  auto make_all = [&](VM_HEAP heap, unsigned seed) {
    std::vector<void*> blocks;
    for (size_t i = 0; i < 4; i++) {
      blocks.push_back(vm_mem_alloc(heap, sizes[i], 0));
      EXPECT_NE(blocks.back(), nullptr);
      if (blocks.back()) fill(blocks.back(), sizes[i], seed + (unsigned)i);
    }
    for (size_t i = 0; i < 4; i++) {
      if (!blocks[i]) continue;
      EXPECT_EQ(first_wrong(blocks[i], sizes[i], seed + (unsigned)i), sizes[i]) << i;
    }
    return blocks;
  };
  VM_HEAP first = vm_heap_create(0);
  make_all(first, 1);
  size_t mapped = held() - held_at_start;
  EXPECT_GE(mapped, kMB + 600 * 1024 + 2 * kMB + 128 * 1024);
  EXPECT_LE(kept(), kept_at_start);
  vm_heap_destroy(first);
  EXPECT_EQ(held(), held_at_start);
  size_t kept_after_first = kept();
  EXPECT_GE(kept_after_first, mapped);

  VM_HEAP second = vm_heap_create(0);
  std::vector<void*> again = make_all(second, 9);
  EXPECT_EQ(held() - held_at_start, mapped);
  EXPECT_EQ(kept(), kept_after_first - mapped);   /* no new mapping was made */
  vm_mem_free(second, again[2]);
  EXPECT_EQ(kept(), kept_after_first - mapped + (held_at_start + mapped - held()));
  vm_heap_destroy(second);
  EXPECT_EQ(kept(), kept_after_first);
}

/* A run's blocks come zeroed from a group's larger chunks too, which are mappings: fresh
 * ones are taken as they are where never written, a chunk written and started over is
 * zeroed again where it was written, and one made from kept memory is zeroed throughout. */
TEST_F(LargeBlocks, RunBlocksComeZeroedFromMappedChunks) {
  struct Made {
    unsigned char* block;
    size_t bytes;
  };
  /* a run of blocks totalling bytes, each checked zero and then filled */
  auto carve = [](VM_HEAP heap, VM_GROUP group, size_t total, unsigned char fill, std::vector<Made>* made) {
    VmPackedRun run;
    ASSERT_EQ(vm_mem_packed_run_begin(heap, group, &run), 0);
    for (size_t sum = 0, i = 0; sum < total; i++) {
      size_t bytes = i * 53 % 900 + 1;
      auto* block = (unsigned char*)vm_mem_packed_run_alloc(&run, bytes);
      ASSERT_NE(block, nullptr);
      for (size_t k = 0; k < bytes; k++) ASSERT_EQ(block[k], 0) << "block " << i << " byte " << k;
      std::memset(block, fill, bytes);
      made->push_back({block, bytes});
      sum += bytes;
    }
    vm_mem_packed_run_end(&run);
  };
  const size_t into_mapped = 112 * 1024 + 60 * 1024;   /* the small chunks, then a mapped one */
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP group = vm_memgroup_new(heap);
  std::vector<Made> made;
  carve(heap, group, into_mapped, 0xEE, &made);
  EXPECT_GT(held(), held_at_start);                    /* the chunk is a mapping */
  for (const Made& m : made) vm_mem_free(heap, m.block);  /* the chunk carved starts over */
  made.clear();
  carve(heap, group, 100 * 1024, 0x11, &made);         /* over what was written and past it */
  vm_heap_destroy(heap);                               /* its mapping is kept, written */

  VM_HEAP again = vm_heap_create(0);
  VM_GROUP rows = vm_memgroup_new(again);
  made.clear();
  carve(again, rows, into_mapped, 0x22, &made);
  for (const Made& m : made)
    for (size_t k = 0; k < m.bytes; k++) ASSERT_EQ(m.block[k], 0x22);
  vm_heap_destroy(again);
}

/* Freeing more than the bound keeps the bound's worth and gives the rest back; a group's
 * larger chunks go the same way. */
TEST_F(LargeBlocks, WhatIsKeptStaysWithinItsBound) {
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP rows = vm_memgroup_new(heap);
  std::vector<void*> blocks;
  for (int i = 0; i < 40; i++) {
    blocks.push_back(vm_mem_alloc(heap, kMB - kHeader, 0));
    ASSERT_NE(blocks.back(), nullptr);
    std::memset(blocks.back(), i, kMB - kHeader);
  }
  for (int i = 0; i < 3000; i++) ASSERT_NE(vm_mem_alloc_packed(heap, 1000, rows), nullptr);
  EXPECT_GE(held() - held_at_start, 40 * kMB);
  for (size_t i = 0; i < blocks.size(); i += 2) vm_mem_free(heap, blocks[i]);
  EXPECT_EQ(kept(), kKeptBound);
  vm_memgroup_free(heap, rows);
  vm_heap_destroy(heap);
  EXPECT_EQ(kept(), kKeptBound);
  EXPECT_EQ(held(), held_at_start);
}

/* A block resized through every kind of block there is keeps its contents, its count and
 * its group; large steps go through mappings grown, shrunk and moved. */
TEST_F(LargeBlocks, ResizedBlocksKeepTheirContents) {
  VM_HEAP heap = vm_heap_create(0);
  VM_GROUP group = vm_memgroup_new(heap);
  const size_t steps[] = {100,    5000,         200 * 1024, 250 * 1024, 4 * kMB, 300 * 1024,
                          140000, 127 * 1024,   2000,       40,         3 * kMB, 3 * kMB + 1,
                          3 * kMB - 5000};
  void* block = vm_mem_alloc(heap, 10, group);
  ASSERT_NE(block, nullptr);
  fill(block, 10, 0);
  size_t size = 10;
  void* neighbour = nullptr;        /* a large block made after each step sits in the way */
  unsigned seed = 0;
  for (size_t step : steps) {
    void* moved = vm_mem_realloc(heap, block, step, 0);
    ASSERT_NE(moved, nullptr) << step;
    size_t kept_part = size < step ? size : step;
    EXPECT_EQ(first_wrong(moved, kept_part, seed), kept_part) << size << " to " << step;
    fill(moved, step, ++seed);
    block = moved;
    size = step;
    EXPECT_EQ(vm_memgroup_live_blocks(heap, group), 1u);
    VmHeapStats stats{};
    ASSERT_EQ(vm_heap_stats(heap, &stats), 0);
    EXPECT_EQ(stats.alloc, size + (neighbour ? 300 * 1024 : 0));
    if (neighbour) vm_mem_free(heap, neighbour);
    neighbour = vm_mem_alloc(heap, 300 * 1024, 0);
    ASSERT_NE(neighbour, nullptr);
    std::memset(neighbour, 0x3C, 300 * 1024);
  }
  EXPECT_EQ(first_wrong(block, size, seed), size);
  vm_memgroup_free(heap, group);
  EXPECT_EQ(vm_heap_live_blocks(heap), 1u);
  vm_heap_destroy(heap);
}

#ifndef QX_TEST_BUILD
/* A text grown step by step, a quarter at a time, freed and grown again from the start:
 * the second time and later it takes no new memory from the system. (Test builds move a
 * block at every resize, the old one still held while the new one is made: they reach no
 * such steady state.) */
TEST_F(LargeBlocks, ATextGrownAgainTakesNoNewMemory) {
  auto grow = [](VM_HEAP heap) {
    size_t capacity = 512;
    void* text = vm_mem_alloc(heap, capacity, 0);
    while (text && capacity < 5 * kMB) {
      size_t grown = capacity + capacity / 4 + 512;
      void* moved = vm_mem_realloc(heap, text, grown, 0);
      if (!moved) break;
      std::memset((char*)moved + capacity, 0x61, grown - capacity);
      text = moved;
      capacity = grown;
    }
    return text;
  };
  VM_HEAP first = vm_heap_create(0);
  ASSERT_NE(grow(first), nullptr);
  vm_heap_destroy(first);
  size_t system = held() + kept();
  for (int round = 0; round < 3; round++) {
    VM_HEAP heap = vm_heap_create(0);
    ASSERT_NE(grow(heap), nullptr);
    EXPECT_EQ(held() + kept(), system) << "round " << round;
    vm_heap_destroy(heap);
  }
}
#endif

/* A block grows over the kept memory just after it and shrinks giving its tail back, in
 * place where resizing does not move every block (builds without the test fills); either
 * way no new memory is asked of the system and the contents stay. */
TEST_F(LargeBlocks, ABlockResizesOverTheKeptMemoryNextToIt) {
  VM_HEAP heap = vm_heap_create(0);
  vm_mem_free(heap, vm_mem_alloc(heap, 2 * kMB, 0));   /* the one kept range of that size */
  size_t system = held() + kept();
  void* text = vm_mem_alloc(heap, 200 * 1024, 0);
  ASSERT_NE(text, nullptr);
  fill(text, 200 * 1024, 5);
  void* grown = vm_mem_realloc(heap, text, 1500 * 1024, 0);
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(first_wrong(grown, 200 * 1024, 5), 200 * 1024u);
  EXPECT_EQ(held() + kept(), system);
  fill(grown, 1500 * 1024, 6);
  size_t held_grown = held();
  void* shrunk = vm_mem_realloc(heap, grown, 300 * 1024, 0);
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(first_wrong(shrunk, 300 * 1024, 6), 300 * 1024u);
  EXPECT_EQ(held() + kept(), system);
  EXPECT_EQ(held_grown - held(), 1200 * 1024u);
#ifndef QX_TEST_BUILD
  EXPECT_EQ(grown, text);
  EXPECT_EQ(shrunk, text);
#endif
  vm_heap_destroy(heap);
}

/* Heaps on four threads make, grow and free large blocks at once: each block keeps its own
 * bytes while the kept memory passes between the threads. */
TEST_F(LargeBlocks, HeapsOnSeveralThreadsShareWhatIsKept) {
  auto work = [](unsigned seed, size_t* wrong) {
    VM_HEAP heap = vm_heap_create(0);
    for (int round = 0; round < 20; round++) {
      size_t size = (size_t)(150 + (round * 37 + seed * 53) % 900) * 1024;
      void* a = vm_mem_alloc(heap, size, 0);
      void* b = vm_mem_alloc(heap, size / 2, 0);
      if (!a || !b) {
        ++*wrong;
        break;
      }
      fill(a, size, seed + round);
      fill(b, size / 2, seed + round + 1);
      a = vm_mem_realloc(heap, a, size * 2, 0);
      if (!a) {
        ++*wrong;
        break;
      }
      *wrong += first_wrong(a, size, seed + round) != size;
      *wrong += first_wrong(b, size / 2, seed + round + 1) != size / 2;
      vm_mem_free(heap, a);
      vm_mem_free(heap, b);
    }
    vm_heap_destroy(heap);
  };
  size_t wrong[4] = {0, 0, 0, 0};
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < 4; t++) threads.emplace_back(work, t * 11, &wrong[t]);
  for (std::thread& t : threads) t.join();
  for (size_t w : wrong) EXPECT_EQ(w, 0u);
}

#if defined(__SANITIZE_ADDRESS__)
/* A freed large block is kept poisoned: using it stops the program. */
TEST_F(LargeBlocks, UsingAFreedLargeBlockStops) {
  VM_HEAP heap = vm_heap_create(0);
  void* keep = vm_mem_alloc(heap, kMB, 0);
  void* gone = vm_mem_alloc(heap, kMB, 0);
  vm_mem_free(heap, gone);
  EXPECT_DEATH(std::memset(gone, 0, 16), "use-after-poison");
  vm_mem_free(heap, keep);
  vm_heap_destroy(heap);
}
#endif

}  // namespace
