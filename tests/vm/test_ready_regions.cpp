/* test_ready_regions.cpp - the heaps' 2 MB regions made ready ahead of them on a helper
 * thread: one at first, four once a heap takes a region and finds none ready, and the next
 * heap that grows takes them. Every block keeps its bytes and every region a heap took is
 * kept when the heaps go. Builds with the address sanitizer make no region ready ahead (no
 * helper thread there): they check the blocks and the counts only. The test reads the
 * process-wide counts from nothing kept or ready, so it needs a process of its own. */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "huge_regions.h"
#include "qxvm25.h"

namespace {

constexpr size_t kBlock = 1000;

/* A heap of packed blocks, each filled with a byte of its own. */
class Filled {
 public:
  explicit Filled(unsigned char fill) : fill_(fill) {}
  ~Filled() { close(); }
  void close() {
    if (heap_) vm_heap_destroy(heap_);
    heap_ = nullptr;
  }
  /* n more blocks; answers how many regions the heap took meanwhile */
  size_t add(size_t n) {
    size_t before = regions_held();
    for (size_t i = 0; i < n; i++) {
      auto* block = (unsigned char*)vm_mem_alloc_packed(heap_, kBlock, 0);
      if (!block) {
        ADD_FAILURE() << "no memory for block " << blocks_.size();
        break;
      }
      std::memset(block, byte(blocks_.size()), kBlock);
      blocks_.push_back(block);
    }
    return regions_held() - before;
  }
  /* blocks until the heap has taken one more region; answers how many */
  size_t add_until_a_region_is_taken() {
    size_t before = regions_held(), n = 0;
    while (regions_held() == before && n < 100000 && add(1) == 0) n++;
    EXPECT_EQ(regions_held(), before + 1);
    return n + 1;
  }
  bool intact() const {
    for (size_t i = 0; i < blocks_.size(); i++)
      for (size_t at = 0; at < kBlock; at++)
        if (blocks_[i][at] != byte(i)) return false;
    return true;
  }

 private:
  unsigned char byte(size_t i) const { return (unsigned char)(fill_ + i % 7); }
  VM_HEAP heap_ = vm_heap_create(0);
  unsigned char fill_;
  std::vector<unsigned char*> blocks_;
};

#if QX_READY_AHEAD
constexpr size_t kReadyAtMost = 4;

/* Waits up to seconds for at least n regions ready; whether they came. */
bool ready_within(size_t n, int seconds) {
  for (int i = 0; i < seconds * 100 && regions_ready() < n; i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return regions_ready() >= n;
}

#endif

TEST(HugeRegions, MadeReadyAheadOneAtFirstFourOnceOutrunAndTakenByTheNextHeap) {
  size_t kept = 0;
  ASSERT_EQ(vm_huge_region_bytes(&kept), 0u) << "the test needs a process of its own";
  ASSERT_EQ(kept, 0u) << "the test needs a process of its own";
#if QX_READY_AHEAD
  ASSERT_EQ(regions_ready(), 0u) << "the test needs a process of its own";
#endif
  Filled a(0x10), b(0x40), c(0x70);

  /* a's first region (a new one): one region is made ready ahead of it, no more */
  a.add_until_a_region_is_taken();
#if QX_READY_AHEAD
  EXPECT_TRUE(ready_within(1, 20)) << "no region was made ready ahead";
  settle();
  EXPECT_EQ(regions_ready(), 1u);
#endif
  /* a's second region (the ready one): the blocks a region holds; b's first */
  size_t period = a.add_until_a_region_is_taken();
  b.add_until_a_region_is_taken();

  /* a takes the region ready and b, on its second region, right after it finds none: four
     are made ready ahead from then on. Should the helper make one between the two, b takes
     it (and asks for one only): then the pair runs again. */
  for (int attempt = 1;; attempt++) {
    ASSERT_EQ(a.add(period - 1), 0u);    /* both one block short of their next region */
    ASSERT_EQ(b.add(period - 1), 0u);
#if QX_READY_AHEAD
    ASSERT_TRUE(ready_within(1, 20)) << "the region taken was not made again";
#endif
    ASSERT_EQ(a.add(1), 1u);
    ASSERT_EQ(b.add(1), 1u);
#if QX_READY_AHEAD
    if (ready_within(kReadyAtMost, 10)) break;
    ASSERT_LT(attempt, 3) << "a heap that found no region ready left " << regions_ready() << " ready, not "
                          << kReadyAtMost;
#else
    break;
#endif
  }
#if QX_READY_AHEAD
  settle();
  EXPECT_EQ(regions_ready(), kReadyAtMost);
#endif

  /* c grows: its first region is one of those ready, and it asks for no more */
  c.add_until_a_region_is_taken();
#if QX_READY_AHEAD
  EXPECT_EQ(regions_ready(), kReadyAtMost - 1);
  settle();
  EXPECT_EQ(regions_ready(), kReadyAtMost - 1);
#endif

  EXPECT_TRUE(a.intact());
  EXPECT_TRUE(b.intact());
  EXPECT_TRUE(c.intact());
  size_t held = regions_held();
  a.close();
  b.close();
  c.close();
  EXPECT_EQ(vm_huge_region_bytes(&kept), 0u);
  EXPECT_EQ(kept, held * kRegion);         /* every region taken is kept, none lost */
#if QX_READY_AHEAD
  EXPECT_EQ(regions_ready(), kReadyAtMost - 1);   /* the ready ones are neither held nor kept */
#endif
}

}  // namespace
