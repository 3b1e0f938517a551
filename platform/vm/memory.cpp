/* memory.cpp - heaps and memory groups of the virtual machine. Every block carries a
 * header naming its heap, its group and its size, and is linked into its group's list,
 * so freeing a group or destroying a heap walks only the blocks concerned. Packed blocks
 * are carved one after another from chunks that belong to a group, with a short header:
 * many small blocks that are made together cost one system allocation per chunk. Small
 * blocks of their own come from the heap's pool: regions carved into blocks of 16-byte
 * size classes, freed blocks kept on a list per class for the next block of that class.
 * The first region is small; later ones are 2 MB each ("huge regions", the size of a huge
 * page), kept when handed back for the next heap that grows. */
#include "qxvm25.h"
#include "qxvm25_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

/* Built with the address sanitizer: GCC says so with a macro, clang through __has_feature. */
#if defined(__SANITIZE_ADDRESS__)
#define QX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef QX_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#define QX_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define QX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define QX_POISON(p, n) ((void)(p), (void)(n))
#define QX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr uint32_t HEAP_MAGIC = 0x48515856;  /* "VXQH": a live heap */
constexpr uint32_t SLOT_BITS = 20;           /* group id: slot index in the low bits ... */
constexpr uint32_t SLOT_MASK = (1u << SLOT_BITS) - 1;
constexpr uint32_t GENERATION_MASK = 0xFFFu; /* ... and the slot's generation above them */
constexpr uint32_t NO_SLOT = 0xFFFFFFFFu;    /* end of the free-slot chain */
constexpr uint32_t DEFAULT_BLOCK_SIZE = 4096;
constexpr uint32_t FORM_PACKED = 1;         /* low bit of a header's form word: packed */
constexpr size_t PACKED_ALIGN = 8;           /* packed payloads are 8-byte aligned */
constexpr size_t PACKED_MAX = 1024;          /* larger packed requests get a block of their own */
constexpr size_t CHUNK_FIRST = 16 * 1024;    /* payload bytes of a group's first chunk ... */
constexpr size_t HUGE_PAGE = 2 * 1024 * 1024; /* ... doubling up to one huge page */
constexpr uint32_t FORM_POOLED = 2;         /* bit 1 of a form word: a block of the pool ... */
constexpr uint32_t POOL_CLASS_SHIFT = 2;    /* ... its size class above the two form bits */
constexpr size_t POOL_STEP = 16;            /* pooled payloads come in 16-byte classes ... */
constexpr size_t POOL_MAX = 1024;           /* ... up to this many bytes; larger: malloc */
constexpr size_t POOL_CLASSES = POOL_MAX / POOL_STEP;
constexpr size_t POOL_FIRST = 64 * 1024;    /* bytes of a heap's first pool region */
constexpr size_t HUGE_KEPT = 256;           /* freed huge regions kept for reuse (512 MB) */
constexpr size_t EXPECT_MIN_REGIONS = 2;    /* a heap told it takes fewer grows as any other */
constexpr size_t SPARE_MAX = 64 * 1024;     /* a freed block of its own from the allocator up
                                               to this size is kept for the next of its size */
#ifdef QX_ADDRESS_SANITIZER
/* Pool regions come from malloc, where the leak checker looks for pointers, and every
   pooled block is followed by a poisoned red zone that catches an overrun. */
constexpr size_t POOL_REDZONE = 16;
#else
constexpr size_t POOL_REDZONE = 0;
#endif
#ifdef QX_TEST_BUILD
constexpr uint32_t BLOCK_LIVE = 0x424C4B31;  /* a block in use, test builds */
constexpr unsigned char FRESH_FILL = 0xA5;   /* fresh blocks, test builds */
constexpr unsigned char FREED_FILL = 0xDD;   /* blocks handed back, test builds */
constexpr uint32_t ROOM_LEFT = 0x524F4F4D;   /* room a packed run held and left behind another
                                                maker's blocks, its length in the next word
                                                (test builds walk a chunk's blocks) */
#endif

/* The header in front of every block; its size keeps the payload 16-byte aligned. Test
 * builds also record the owning heap, the size and a live mark, to stop on a block handed
 * to the wrong heap or freed twice and to poison what is freed; release builds take the
 * heap their caller names (32 bytes a block instead of 48). */
struct alignas(VM_MEM_ALIGN) BlockHeader {
  BlockHeader* prev;  /* neighbours in the group's block list */
  BlockHeader* next;
  size_t size;        /* payload bytes asked for */
#ifdef QX_TEST_BUILD
  VmHeap* heap;       /* owning heap */
  uint32_t magic;     /* BLOCK_LIVE while in use */
  uint32_t reserved;
#endif
  VM_GROUP group;     /* owning group id */
  uint32_t form;      /* 0: a block of its own (the word just before every payload) */
};
static_assert(sizeof(BlockHeader) % VM_MEM_ALIGN == 0, "payload must stay aligned");
static_assert(offsetof(BlockHeader, form) + sizeof(uint32_t) == sizeof(BlockHeader),
              "the form word lies just before the payload");
static_assert(alignof(std::max_align_t) >= VM_MEM_ALIGN, "malloc must give 16-byte blocks");

/* A chunk that packed blocks are carved from, in its group's chunk list. Its payload
 * follows the record; blocks are carved from the front and never reused one by one: the
 * chunk goes back to the system when its last block is freed (or starts over when it is
 * the chunk being carved from) and with its group. */
struct alignas(VM_MEM_ALIGN) Chunk {
  Chunk* prev;        /* neighbours in the group's chunk list */
  Chunk* next;
  VM_GROUP group;     /* owning group id */
  uint32_t live;      /* blocks carved and not yet freed */
  size_t size;        /* payload bytes */
  size_t used;        /* payload bytes carved so far */
  size_t clean;       /* payload bytes from here (and from used) on are zero, never written */
#ifdef QX_TEST_BUILD
  VmHeap* heap;       /* owning heap */
#endif
};

/* The header in front of a packed block. Release builds keep only the size and the form
 * word: the form's high bits give the distance back to the chunk in 8-byte units. */
struct PackedHeader {
#ifdef QX_TEST_BUILD
  uint32_t magic;     /* BLOCK_LIVE while in use */
  uint32_t reserved;
  VmHeap* heap;       /* owning heap */
#endif
  uint32_t size;      /* payload bytes asked for */
  uint32_t form;      /* FORM_PACKED | chunk distance / 8 << 1 */
};
static_assert(sizeof(PackedHeader) % PACKED_ALIGN == 0, "packed payloads stay aligned");
static_assert(sizeof(Chunk) % PACKED_ALIGN == 0, "a chunk's payload starts aligned");
constexpr size_t CHUNK_LAST = HUGE_PAGE - sizeof(Chunk);  /* payload of the largest chunk */

/* One memory group: a slot of the heap's group table, reused after the group is freed. */
struct GroupSlot {
  VM_GROUP id;           /* current id of the slot while live */
  bool live;             /* false: the slot is on the free chain */
  uint32_t generation;   /* bumped each time the slot is freed, so stale ids miss */
  uint32_t next_free;    /* next free slot when not live */
  BlockHeader* blocks;   /* head of the list of the group's pooled blocks ... */
  BlockHeader* own;      /* ... and of its other blocks of their own */
  size_t live_blocks;    /* blocks in the lists and packed blocks in use */
  size_t live_bytes;     /* payload bytes those blocks were asked for */
  size_t live_span;      /* bytes those blocks hold, headers and rounding included */
  Chunk* chunks;         /* head of the group's chunk list */
  Chunk* carving;        /* the chunk packed blocks are carved from; NULL none yet */
  size_t chunk_size;     /* payload bytes of the next chunk */
  WCHAR* name;           /* copy of the name given, or NULL */
};

}  // namespace

/* A region of the heap's pool: this record, then the blocks carved from it. */
struct alignas(VM_MEM_ALIGN) PoolRegion {
  PoolRegion* next;   /* the heap's regions, newest first */
  size_t size;        /* bytes of the region, this record included */
};

struct VmHeap {
  uint32_t magic;                /* HEAP_MAGIC while the heap lives */
  uint32_t block_size;           /* growth hint given at creation (0 chooses the default) */
  size_t pool_free_bytes;        /* bytes of the freed pooled blocks on the class lists */
  uint32_t free_slot;            /* head of the free-slot chain, NO_SLOT when none */
  uint32_t slot_count;           /* slots.size(), kept for the lookup of every block */
  std::vector<GroupSlot> slots;  /* slot 0 is group 0, live as long as the heap */
  PoolRegion* regions;           /* the pool's regions; NULL until the first small block */
  size_t huge_taken;             /* huge regions taken so far (pool and chunks) ... */
  size_t ready_want;             /* ... and how many it wants made ready ahead of it */
  size_t expect_regions;         /* huge regions it was told it will take (vm_heap_expect) */
  char* carve;                   /* the part of the newest region not carved yet ... */
  char* carve_end;               /* ... up to here: its pages are present ... */
  char* region_end;              /* ... and those up to here are made present as needed */
  BlockHeader* pool_free[POOL_CLASSES]; /* freed pooled blocks of each class, linked by next */
  BlockHeader* spare;            /* the last freed block of its own from the allocator (at
                                    most SPARE_MAX bytes), kept for the next block of ... */
  size_t spare_size;             /* ... this many bytes: a record made and freed again and
                                    again (a statement's draft) skips the allocator */
};

/* The steps of the allocation and free paths, inlined into them: each is a few instructions
 * and every block of every heap takes them. */
#define QX_MEM_INLINE static inline __attribute__((always_inline))

static std::atomic<size_t> live_heaps{0};

#ifdef QX_TEST_BUILD
static VmReleaseHook release_hook = nullptr;
static void* release_hook_data = nullptr;
static std::atomic<size_t> allocations{0};    /* heap allocations counted */
static std::atomic<size_t> fail_at{0};        /* the count that fails; 0: none armed */
static std::atomic<size_t> injected{0};       /* allocations refused by injection */
#endif

static std::atomic<size_t> refusals{0};      /* heap allocations that found no memory */

/* Answers NULL and counts an allocation that found no memory. */
static std::nullptr_t refused() {
  refusals++;
  return nullptr;
}

size_t vm_failed_allocations(void) { return refusals.load(); }

/* Counts one heap allocation; test builds answer false for the one that was armed to fail.
 * Release builds always answer true. */
QX_MEM_INLINE bool allocation_allowed() {
#ifdef QX_TEST_BUILD
  size_t n = ++allocations;
  size_t armed = fail_at.load();
  if (armed == 0 || n != armed) return true;
  fail_at = 0;
  injected++;
  refusals++;
  return false;
#else
  return true;
#endif
}

/* Stops the process on a caller fault that would otherwise corrupt the heaps. */
[[noreturn]] static void fail(const char* operation, const char* what) {
  std::fprintf(stderr, "qxvm25: %s: %s\n", operation, what);
  std::fflush(stderr);
  std::abort();
}

/* Answers heap when it can be used; NULL heaps answer NULL. A non-NULL heap that is not
 * live is a caller fault: test builds stop on it. */
QX_MEM_INLINE VmHeap* usable_heap(VM_HEAP heap, const char* operation) {
  if (!heap) return nullptr;
#ifdef QX_TEST_BUILD
  if (heap->magic != HEAP_MAGIC) fail(operation, "not a live heap");
#else
  (void)operation;
#endif
  return heap;
}

/* The slot of a live group, or NULL when the id names no live group of the heap. */
QX_MEM_INLINE GroupSlot* find_group(VmHeap* heap, VM_GROUP group) {
  uint32_t index = group & SLOT_MASK;
  if (index >= heap->slot_count) return nullptr;
  GroupSlot* slot = heap->slots.data() + index;
  return slot->live && slot->id == group ? slot : nullptr;
}

static BlockHeader* header_of(void* block) { return (BlockHeader*)block - 1; }
static void* payload_of(BlockHeader* header) { return header + 1; }

/* ---- The pool of small blocks ------------------------------------------------------ */

static size_t pool_class(size_t bytes) { return bytes ? (bytes - 1) / POOL_STEP : 0; }
static size_t pool_capacity(size_t cls) { return (cls + 1) * POOL_STEP; }

/* ---- Counting ---------------------------------------------------------------------- */

/* Counts a live block of bytes asked for that holds span bytes in slot's group (sign 1), or
 * uncounts it (sign -1). The heap's figures are the sums of its groups'. */
QX_MEM_INLINE void count_block(VmHeap*, GroupSlot* slot, size_t bytes, size_t span, int sign) {
  if (sign > 0) {
    slot->live_blocks++;
    slot->live_bytes += bytes;
    slot->live_span += span;
  } else {
    slot->live_blocks--;
    slot->live_bytes -= bytes;
    slot->live_span -= span;
  }
}

/* The sums of the figures of heap's live groups. */
static void heap_totals(const VmHeap* heap, size_t* blocks, size_t* bytes, size_t* span) {
  *blocks = *bytes = *span = 0;
  for (const GroupSlot& slot : heap->slots)
    if (slot.live) *blocks += slot.live_blocks, *bytes += slot.live_bytes, *span += slot.live_span;
}

/* Bytes a block of its own holds: its header and its payload (a pooled one: its class). */
QX_MEM_INLINE size_t block_span(const BlockHeader* header) {
  return sizeof(BlockHeader) + (header->form & FORM_POOLED ? pool_capacity(header->form >> POOL_CLASS_SHIFT)
                                                           : header->size);
}

/* The head of the list of slot's blocks that header (its form set) belongs in. */
QX_MEM_INLINE BlockHeader** list_of(GroupSlot* slot, const BlockHeader* header) {
  return header->form & FORM_POOLED ? &slot->blocks : &slot->own;
}

/* Links header (its size and form set) at the head of its list in slot and counts it. */
QX_MEM_INLINE void link_block(VmHeap* heap, GroupSlot* slot, BlockHeader* header) {
  BlockHeader** head = list_of(slot, header);
  header->prev = nullptr;
  header->next = *head;
  if (*head) (*head)->prev = header;
  *head = header;
  count_block(heap, slot, header->size, block_span(header), 1);
}

/* Unlinks header from its list in slot and uncounts it. */
QX_MEM_INLINE void unlink_block(VmHeap* heap, GroupSlot* slot, BlockHeader* header) {
  if (header->prev) header->prev->next = header->next;
  else *list_of(slot, header) = header->next;
  if (header->next) header->next->prev = header->prev;
  count_block(heap, slot, header->size, block_span(header), -1);
}

/* ---- Huge regions ---------------------------------------------------------------
 * Regions of one huge page, aligned on one: the pool's regions after its first and the
 * largest chunks. A region handed back is kept, up to HUGE_KEPT regions, for the next
 * one asked for in any heap: a heap made and destroyed again and again (a control per
 * retrieve, per compile) then finds its pages present instead of the kernel clearing 2 MB
 * of fresh memory per region. Release builds map regions directly and mark the kept ones
 * free for the kernel (MADV_FREE), which takes their pages back under memory pressure
 * without writing them anywhere; sanitizer builds take them from the allocator (where
 * the leak checker looks for pointers) and poison and clear the kept ones.
 * A heap maps its own regions unmarked for transparent huge pages: where the kernel
 * defragments on such a mark (the default), a fault in a busy machine's fragmented memory
 * waits for compaction, and a retrieve of a million rows spent three times its own work
 * there. Regions made ready ahead (below) are marked: their faults wait on a helper
 * thread, never on the heap. */

static std::mutex huge_lock;               /* guards the kept regions */
static void* huge_kept[HUGE_KEPT];         /* regions kept for reuse ... */
static size_t huge_kept_count = 0;         /* ... this many */
static std::atomic<size_t> huge_in_use{0};  /* regions the heaps hold */

#ifndef QX_ADDRESS_SANITIZER
/* A fresh region of HUGE_PAGE bytes aligned on a huge page, its pages not yet present;
 * NULL when out of memory. Twice the size is mapped, then the parts outside one aligned
 * huge page go back. */
static void* map_huge_region() {
  char* place = (char*)mmap(nullptr, 2 * HUGE_PAGE, PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (place == MAP_FAILED) return nullptr;
  char* aligned = (char*)(((uintptr_t)place + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1));
  if (aligned > place) munmap(place, (size_t)(aligned - place));
  munmap(aligned + HUGE_PAGE, (size_t)(place + HUGE_PAGE - aligned));
  return aligned;
}

/* ---- Regions made ready ahead ---------------------------------------------------------
 * A heap that grows by many regions (a retrieve of a million rows takes about a hundred)
 * spends much of its time in the page faults of first writing each page of a fresh region:
 * 512 faults a region, each costing microseconds, far more in a virtual machine. Once a
 * heap takes a huge region, a helper thread maps regions ahead, marks them for a
 * transparent huge page (one fault a region where the kernel has one free) and has their
 * pages made present (MADV_POPULATE_WRITE, else a write to each page); the growing heap
 * takes them while it works, its faults taken on another processor. How many are kept
 * ready follows the heap that asked last: one, or READY_MAX once the heap has found none
 * ready after its first region. A heap that the helper keeps up with (a compile, a few
 * regions) leaves one region made present for nothing; one that grows faster than a region
 * is made (a retrieve of a million rows, a loaded machine) has READY_MAX made ahead of it
 * from the first time it outruns the helper. A heap told how far it will grow (a loader that
 * knows the size of what it reads) has the regions it said it will take made ready from then
 * on, before it takes any: READY_MAX at most, fewer as it takes them. The helper ends after READY_IDLE without demand; regions
 * still ready stay for the next heap that grows (they are neither in use nor kept). No heap
 * waits for the helper: with nothing kept or ready a heap maps its own region. */
constexpr size_t READY_MAX = 4;                             /* regions kept ready at most */
constexpr std::chrono::milliseconds READY_IDLE{200};        /* the helper's wait for demand */
static void* huge_ready[READY_MAX];        /* regions made present ahead ... */
static size_t huge_ready_count = 0;        /* ... this many (guarded by huge_lock) */
static size_t ready_target = 0;            /* regions to keep ready (huge_lock) */
static bool helper_running = false;        /* the helper thread lives (huge_lock) */
/* never destroyed: the helper may still wait on it while the process exits */
static std::condition_variable& ready_wanted = *new std::condition_variable;

/* Makes every page of a fresh region present, as the heap's first writes would. The first
 * page is written first: where the kernel has a huge page free, that one fault makes the
 * whole region present (2 MB cleared) holding only the region's own lock, so the heap's
 * threads meanwhile map and unmap without waiting; asked of the kernel in one call
 * (MADV_POPULATE_WRITE), the clearing would hold the process's address space the whole time.
 * The call then finds every page present, or makes the rest present where no huge page was
 * had. */
static void populate_region(void* region) {
  *(volatile char*)region = 0;
#ifdef MADV_POPULATE_WRITE
  if (madvise(region, HUGE_PAGE, MADV_POPULATE_WRITE) == 0) return;
#endif
  for (size_t at = 0; at < HUGE_PAGE; at += 4096) ((volatile char*)region)[at] = 0;
}

/* The helper thread: fills the ready regions up to ready_target while they are taken, then
 * ends when none has been taken for READY_IDLE or when no memory is left. */
static void prepare_regions() {
  std::unique_lock<std::mutex> hold(huge_lock);
  for (;;) {
    while (huge_ready_count < ready_target) {
      hold.unlock();
      void* region = map_huge_region();
      if (region) {
        madvise(region, HUGE_PAGE, MADV_HUGEPAGE);   /* one page for the region, if free */
        populate_region(region);
      }
      hold.lock();
      if (!region) {
        helper_running = false;
        ready_target = 0;
        return;
      }
      huge_ready[huge_ready_count++] = region;   /* the count only fell meanwhile */
    }
    if (!ready_wanted.wait_for(hold, READY_IDLE, [] { return huge_ready_count < ready_target; })) {
      helper_running = false;
      ready_target = 0;
      return;
    }
  }
}

/* A process forked while the helper runs gets the lock in the state the parent left it,
 * and no helper: the lock is held across the fork, and the child starts its own helper
 * when it needs one. */
static void fork_prepare() { huge_lock.lock(); }
static void fork_parent() { huge_lock.unlock(); }
static void fork_child() {
  helper_running = false;
  huge_lock.unlock();
}

/* Starts the helper (huge_lock held) unless it runs; without a thread nothing is ready and
 * the heaps map their own regions as before. */
static void start_helper() {
  if (helper_running) return;
  static bool fork_handled = pthread_atfork(fork_prepare, fork_parent, fork_child) == 0;
  if (!fork_handled) return;              /* a fork could leave the lock held for good */
  try {
    std::thread(prepare_regions).detach();
    helper_running = true;
  } catch (const std::system_error&) {
  }
}
#endif

/* Where a region comes from: kept (written before), made ready ahead (zero, its pages
 * present) or mapped new (zero, no page present yet). */
enum class RegionFrom { KEPT, READY, NEW };

/* A region of HUGE_PAGE bytes aligned on a huge page for heap: a kept one, else one made
 * ready ahead, else a new one; *from tells which. NULL when out of memory. */
static void* take_huge_region(VmHeap* heap, RegionFrom* from) {
  *from = RegionFrom::KEPT;
#ifdef QX_ADDRESS_SANITIZER
  (void)heap;
  {
    std::lock_guard<std::mutex> hold(huge_lock);
    if (huge_kept_count > 0) {
      void* region = huge_kept[--huge_kept_count];
      QX_UNPOISON(region, HUGE_PAGE);
      huge_in_use++;
      return region;
    }
  }
  void* region = std::aligned_alloc(HUGE_PAGE, HUGE_PAGE);
  if (region) huge_in_use++;
  return region;
#else
  heap->huge_taken++;
  {
    std::lock_guard<std::mutex> hold(huge_lock);
    if (huge_kept_count > 0) {
      huge_in_use++;
      return huge_kept[--huge_kept_count];
    }
    /* a heap that said how far it grows has the rest of that made ready ahead (none once it
       took them all); one that grows past what is kept, or past what it said, and finds
       none ready outran the helper */
    if (heap->expect_regions && heap->huge_taken <= heap->expect_regions)
      heap->ready_want = std::min(heap->expect_regions - heap->huge_taken, READY_MAX);
    else if (huge_ready_count == 0 && heap->huge_taken > 1)
      heap->ready_want = READY_MAX;
    ready_target = heap->ready_want;
    if (helper_running) ready_wanted.notify_one();
    else start_helper();
    if (huge_ready_count > 0) {
      huge_in_use++;
      *from = RegionFrom::READY;
      return huge_ready[--huge_ready_count];
    }
  }
  void* region = map_huge_region();
  if (region) huge_in_use++;
  *from = RegionFrom::NEW;
  return region;
#endif
}

/* Hands a region of take_huge_region back: kept while there is room, else to the system. */
static void give_huge_region(void* region) {
  huge_in_use--;
#ifdef QX_ADDRESS_SANITIZER
  QX_UNPOISON(region, HUGE_PAGE);
  std::memset(region, 0, HUGE_PAGE);     /* no stale pointer keeps a leaked block reachable */
#else
  madvise(region, HUGE_PAGE, MADV_FREE);
#endif
  {
    std::lock_guard<std::mutex> hold(huge_lock);
    if (huge_kept_count < HUGE_KEPT) {
      QX_POISON(region, HUGE_PAGE);
      huge_kept[huge_kept_count++] = region;
      return;
    }
  }
#ifdef QX_ADDRESS_SANITIZER
  std::free(region);
#else
  munmap(region, HUGE_PAGE);
#endif
}

/* ---- Tables ------------------------------------------------------------------------
 * A table a pass fills whole (a loader's record table of megabytes) takes a mapping of its
 * own, made present in one call: written page by page, every 4 KB would cost a page fault,
 * each dear on a virtual machine. From TABLE_HUGE_MIN bytes on the mapping is whole huge
 * pages on a huge-page boundary, marked for the kernel's huge pages (a few faults for the
 * table, as for a memory stream read whole). Sanitizer builds take tables from the
 * allocator, which checks their bounds and looks in them for pointers. */
constexpr size_t TABLE_HUGE_MIN = 512 * 1024;

[[maybe_unused]] static size_t table_span(size_t bytes) {
  return bytes >= TABLE_HUGE_MIN ? (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1)
                                 : (bytes + 4095) & ~(size_t)4095;
}

void* vm_mem_table_alloc(size_t bytes) {
  if (bytes == 0 || bytes > SIZE_MAX / 4) return nullptr;
#ifdef QX_ADDRESS_SANITIZER
  return std::calloc(1, bytes);
#else
  size_t span = table_span(bytes);
  size_t extra = span >= HUGE_PAGE ? HUGE_PAGE : 0;   /* room to start on a boundary */
  char* place = (char*)mmap(nullptr, span + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (place == MAP_FAILED) return nullptr;
  char* table = place;
  if (extra) {
    table = (char*)(((uintptr_t)place + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1));
    if (table > place) munmap(place, (size_t)(table - place));
    if (place + span + extra > table + span) munmap(table + span, (size_t)(place + span + extra - (table + span)));
    madvise(table, span, MADV_HUGEPAGE);
  }
#ifdef MADV_POPULATE_WRITE
  /* else the pass's first writes fault; a huge page comes whole with its first page */
  madvise(table, (bytes + 4095) & ~(size_t)4095, MADV_POPULATE_WRITE);
#endif
  return table;
#endif
}

void vm_mem_table_free(void* table, size_t bytes) {
  if (!table) return;
#ifdef QX_ADDRESS_SANITIZER
  (void)bytes;
  std::free(table);
#else
  munmap(table, table_span(bytes));
#endif
}

/* ---- Large blocks ------------------------------------------------------------------
 * Blocks of their own from LARGE_MIN bytes on, and a group's chunks of that size, are
 * mappings of their own rounded to whole pages. A mapping handed back is kept, up to
 * LARGE_KEPT bytes for the whole process, for the next large block of any heap: a command
 * that frees and makes large blocks again (a page written into a text that grows, a
 * control per retrieve) then writes into pages already present instead of the kernel
 * clearing fresh ones (the C allocator gives such blocks back to the system when they
 * are freed, or trims its heap's top). What passes the bound goes back to the system at
 * once. Kept ranges are page runs: a block takes the front of the smallest one that holds
 * it, neighbouring ranges join, and a block that grows first takes the kept range just
 * after it, so a text growing step by step stays in place on the pages it had before.
 * Sanitizer builds poison what is kept, and have the leak checker look for pointers in
 * every live mapping. */
constexpr size_t LARGE_MIN = 128 * 1024;        /* mapped from this many bytes, header included */
constexpr size_t LARGE_KEPT = 16 * 1024 * 1024; /* bytes kept for reuse, process-wide */
constexpr size_t LARGE_RANGES = 64;              /* separate ranges kept at most */
constexpr uint32_t FORM_MAPPED = 4;              /* bit 2 of a form word: a mapping ... */
constexpr uint32_t MAPPED_PAGE_SHIFT = 3;        /* ... its pages above the three form bits */
constexpr size_t MAPPED_PAGES_MAX = (size_t)UINT32_MAX >> MAPPED_PAGE_SHIFT;

struct KeptRange {
  char* base;
  size_t bytes;
};

static std::mutex large_lock;                     /* guards the kept ranges */
static KeptRange large_kept[LARGE_RANGES];        /* ranges kept for reuse ... */
static size_t large_kept_count = 0;               /* ... this many ... */
static size_t large_kept_bytes = 0;               /* ... holding this many bytes */
static std::atomic<size_t> large_in_use{0};       /* bytes of the mappings blocks hold */

/* The system's page size (asked once, when first needed). */
static size_t page_size() {
  static const size_t bytes = (size_t)sysconf(_SC_PAGESIZE);
  return bytes;
}

static size_t page_round(size_t bytes) { return (bytes + page_size() - 1) / page_size() * page_size(); }

/* Bytes of the mapping of a block whose form word is form. */
static size_t mapped_bytes(uint32_t form) { return (size_t)(form >> MAPPED_PAGE_SHIFT) * page_size(); }

/* The leak checker scans a live mapping for pointers (sanitizer builds). */
static void watch_mapping(const void* base, size_t bytes) {
#ifdef QX_ADDRESS_SANITIZER
  __lsan_register_root_region(base, bytes);
#else
  (void)base, (void)bytes;
#endif
}

static void unwatch_mapping(const void* base, size_t bytes) {
#ifdef QX_ADDRESS_SANITIZER
  __lsan_unregister_root_region(base, bytes);
#else
  (void)base, (void)bytes;
#endif
}

/* A process forked while another thread holds the lock gets it held for good: the lock is
 * taken across the fork. */
static void large_fork_prepare() { large_lock.lock(); }
static void large_fork_done() { large_lock.unlock(); }

static void lock_large(std::unique_lock<std::mutex>& hold) {
  static bool fork_handled [[maybe_unused]] =
      pthread_atfork(large_fork_prepare, large_fork_done, large_fork_done) == 0;
  hold = std::unique_lock<std::mutex>(large_lock);
}

/* The front of the smallest kept range that holds bytes (a multiple of the page size),
 * taken and watched; NULL when none does. */
static char* take_kept(size_t bytes) {
  char* base = nullptr;
  {
    std::unique_lock<std::mutex> hold;
    lock_large(hold);
    size_t best = LARGE_RANGES;
    for (size_t i = 0; i < large_kept_count; i++)
      if (large_kept[i].bytes >= bytes && (best == LARGE_RANGES || large_kept[i].bytes < large_kept[best].bytes))
        best = i;
    if (best == LARGE_RANGES) return nullptr;
    KeptRange& range = large_kept[best];
    base = range.base;
    range.base += bytes;
    range.bytes -= bytes;
    large_kept_bytes -= bytes;
    if (range.bytes == 0) large_kept[best] = large_kept[--large_kept_count];
  }
  QX_UNPOISON(base, bytes);
  large_in_use += bytes;
  watch_mapping(base, bytes);
  return base;
}

/* A mapping of bytes (a multiple of the page size): kept memory, else a new mapping (then
 * *fresh is set: every byte is zero). NULL when out of memory. */
static char* large_take(size_t bytes, bool* fresh = nullptr) {
  if (char* base = take_kept(bytes)) return base;
  void* place = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (place == MAP_FAILED) return nullptr;
  if (fresh) *fresh = true;
  large_in_use += bytes;
  watch_mapping(place, bytes);
  return (char*)place;
}

/* Keeps the range of bytes at base (no longer watched) while there is room, joined to the
 * kept ranges next to it; what passes the bound goes back to the system. */
static void keep_range(char* base, size_t bytes) {
  size_t unkept = 0;
  {
    std::unique_lock<std::mutex> hold;
    lock_large(hold);
    size_t room = (LARGE_KEPT - large_kept_bytes) / page_size() * page_size();
    if (bytes > room) {
      unkept = bytes - room;
      bytes = room;
    }
    size_t before = LARGE_RANGES, after = LARGE_RANGES;  /* ranges ending at base, starting past it */
    for (size_t i = 0; i < large_kept_count; i++) {
      if (large_kept[i].base + large_kept[i].bytes == base) before = i;
      if (large_kept[i].base == base + bytes) after = i;
    }
    if (bytes == 0) {
    } else if (before != LARGE_RANGES) {
      large_kept[before].bytes += bytes;
      if (after != LARGE_RANGES) {
        large_kept[before].bytes += large_kept[after].bytes;
        large_kept[after] = large_kept[--large_kept_count];
      }
    } else if (after != LARGE_RANGES) {
      large_kept[after].base = base;
      large_kept[after].bytes += bytes;
    } else if (large_kept_count < LARGE_RANGES) {
      large_kept[large_kept_count++] = KeptRange{base, bytes};
    } else {
      unkept += bytes;                      /* no place to note it */
      bytes = 0;
    }
    large_kept_bytes += bytes;
    QX_POISON(base, bytes);
  }
  if (unkept) munmap(base + bytes, unkept);
}

/* Hands a mapping of large_take back. */
static void large_give(char* base, size_t bytes) {
  large_in_use -= bytes;
  unwatch_mapping(base, bytes);
  keep_range(base, bytes);
}

#ifndef QX_TEST_BUILD  /* test builds move every block that is resized */
/* Grows the mapping of bytes at base by more bytes in place, from the kept range that
 * starts where it ends; false when none holds that many. */
static bool large_extend(char* base, size_t bytes, size_t more) {
  {
    std::unique_lock<std::mutex> hold;
    lock_large(hold);
    size_t i = 0;
    while (i < large_kept_count && large_kept[i].base != base + bytes) i++;
    if (i == large_kept_count || large_kept[i].bytes < more) return false;
    large_kept[i].base += more;
    large_kept[i].bytes -= more;
    large_kept_bytes -= more;
    if (large_kept[i].bytes == 0) large_kept[i] = large_kept[--large_kept_count];
  }
  QX_UNPOISON(base + bytes, more);
  large_in_use += more;
  unwatch_mapping(base, bytes);
  watch_mapping(base, bytes + more);
  return true;
}

/* Shrinks the mapping of bytes at base to fewer bytes, keeping what it leaves. */
static void large_shrink(char* base, size_t bytes, size_t fewer) {
  large_in_use -= bytes - fewer;
  unwatch_mapping(base, bytes);
  watch_mapping(base, fewer);
  keep_range(base + fewer, bytes - fewer);
}

/* The mapping of bytes at base moved or grown to more bytes by the system, its contents
 * kept; NULL (the old one untouched) when the system cannot. */
static char* large_remap(char* base, size_t bytes, size_t more) {
  void* moved = mremap(base, bytes, bytes + more, MREMAP_MAYMOVE);
  if (moved == MAP_FAILED) return nullptr;
  large_in_use += more;
  unwatch_mapping(base, bytes);
  watch_mapping(moved, bytes + more);
  return (char*)moved;
}
#endif

/* A new pool region of size bytes for heap, or NULL when out of memory: a huge region, or
 * for the small first region of a heap a block of the allocator. *from: where it comes
 * from (an allocator block counts as kept). */
static PoolRegion* map_region(VmHeap* heap, size_t size, RegionFrom* from) {
  if (size == HUGE_PAGE) return (PoolRegion*)take_huge_region(heap, from);
  *from = RegionFrom::KEPT;
#ifdef QX_ADDRESS_SANITIZER
  return (PoolRegion*)std::aligned_alloc(VM_MEM_ALIGN, size);
#else
  return (PoolRegion*)std::malloc(size);
#endif
}

static void unmap_region(PoolRegion* region) {
  QX_UNPOISON(region, region->size);
  if (region->size == HUGE_PAGE) give_huge_region(region);
  else std::free(region);
}

/* A new region for the pool to carve from; false when out of memory. */
/* Makes the pages of a new region present ahead of the carving, this many bytes at a time:
 * one call to the system instead of a page fault for each page, and at most this much made
 * present for nothing when the heap stops growing. */
constexpr size_t PRESENT_PIECE = 256 * 1024;

/* Makes the pages of a fresh mapping present at once (release builds; sanitizer builds
 * take their memory from the allocator). */
static void make_present(void* base, size_t bytes) {
#if defined(MADV_POPULATE_WRITE) && !defined(QX_ADDRESS_SANITIZER)
  madvise(base, bytes, MADV_POPULATE_WRITE);
#else
  (void)base, (void)bytes;
#endif
}

/* Makes the next piece of the newest region present and carvable. */
static void pool_present_more(VmHeap* heap) {
  char* to = heap->region_end - heap->carve_end > (ptrdiff_t)PRESENT_PIECE ? heap->carve_end + PRESENT_PIECE
                                                                          : heap->region_end;
#if defined(MADV_POPULATE_WRITE) && !defined(QX_ADDRESS_SANITIZER)
  madvise(heap->carve_end, (size_t)(to - heap->carve_end), MADV_POPULATE_WRITE);  /* else faults */
#endif
  heap->carve_end = to;
}

/* Room for span more bytes to carve: the next piece of the newest region, else a new
 * region; false when out of memory. */
[[gnu::noinline]] static bool pool_grow(VmHeap* heap, size_t span) {
  if ((size_t)(heap->region_end - heap->carve) >= span) {
    pool_present_more(heap);
    return true;
  }
  size_t size = heap->regions || heap->expect_regions ? HUGE_PAGE : POOL_FIRST;
  RegionFrom from;
  PoolRegion* region = map_region(heap, size, &from);
  if (!region) return false;
  region->next = heap->regions;
  region->size = size;
  heap->regions = region;
  heap->carve = (char*)(region + 1);
  heap->region_end = (char*)region + size;
  QX_POISON(heap->carve, (size_t)(heap->region_end - heap->carve));  /* nothing carved yet */
  if (from == RegionFrom::NEW) {         /* its pages made present a piece at a time */
    heap->carve_end = (char*)region;     /* the record is written: its page comes anyway */
    pool_present_more(heap);
  } else {
    heap->carve_end = heap->region_end;
  }
  return true;
}

/* Room for a pooled block of class cls: a freed block of the class, or the next span of the
 * newest region, a new region when it has too little left. NULL when out of memory. */
QX_MEM_INLINE BlockHeader* pool_take(VmHeap* heap, size_t cls, bool may_grow) {
  if (BlockHeader* header = heap->pool_free[cls]) {
    QX_UNPOISON(header, sizeof(BlockHeader));
    heap->pool_free[cls] = header->next;
    heap->pool_free_bytes -= sizeof(BlockHeader) + pool_capacity(cls);
    return header;
  }
  size_t span = sizeof(BlockHeader) + pool_capacity(cls) + POOL_REDZONE;
  if ((size_t)(heap->carve_end - heap->carve) < span && (!may_grow || !pool_grow(heap, span))) return nullptr;
  auto* header = (BlockHeader*)heap->carve;
  heap->carve += span;
  QX_UNPOISON(header, sizeof(BlockHeader));
  return header;
}

/* Puts an unlinked pooled block on its class's list; its payload stays poisoned there. */
QX_MEM_INLINE void pool_give(VmHeap* heap, BlockHeader* header, size_t cls) {
  QX_POISON(header + 1, pool_capacity(cls));
  header->next = heap->pool_free[cls];
  heap->pool_free[cls] = header;
  heap->pool_free_bytes += sizeof(BlockHeader) + pool_capacity(cls);
}

/* Hands the pool's regions back to the system. */
static void pool_release(VmHeap* heap) {
  while (PoolRegion* region = heap->regions) {
    heap->regions = region->next;
    unmap_region(region);
  }
}

/* Hands a block of its own that is not pooled, of size bytes, back to the system, or keeps
 * it as the heap's spare in place of the one before (out of line: the pooled blocks' path
 * makes no call). */
[[gnu::noinline]] static void release_unpooled(VmHeap* heap, BlockHeader* header, uint32_t form,
                                               size_t size) {
  if (form & FORM_MAPPED) {
    large_give((char*)header, mapped_bytes(form));
  } else if (size <= SPARE_MAX) {
    if (heap->spare) QX_UNPOISON(heap->spare, sizeof(BlockHeader) + heap->spare_size);
    std::free(heap->spare);
    QX_POISON(header, sizeof(BlockHeader) + size);
    heap->spare = header;
    heap->spare_size = size;
  } else {
    std::free(header);
  }
}

/* The heap's spare block when it has bytes of payload (taken from the heap), else NULL. */
static BlockHeader* take_spare(VmHeap* heap, size_t bytes) {
  BlockHeader* spare = heap->spare;
  if (!spare || heap->spare_size != bytes) return nullptr;
  heap->spare = nullptr;
  QX_UNPOISON(spare, sizeof(BlockHeader) + bytes);
  return spare;
}

/* Hands an unlinked block back: to the pool or to the system; test builds poison it
 * first. */
QX_MEM_INLINE void release_block(VmHeap* heap, BlockHeader* header) {
  uint32_t form = header->form;
  size_t size = header->size;
#ifdef QX_TEST_BUILD
  size_t total = sizeof(BlockHeader) + header->size;
  std::memset(header, FREED_FILL, total);
  if (release_hook) release_hook(header, total, release_hook_data);
#endif
  if (form & FORM_POOLED) pool_give(heap, header, form >> POOL_CLASS_SHIFT);
  else release_unpooled(heap, header, form, size);
}

/* The header of a block handed to free or realloc; test builds stop when the block is
 * not a live block of heap. Release builds trust the caller's heap. */
static BlockHeader* checked_header(VmHeap* heap, void* block, const char* operation) {
  BlockHeader* header = header_of(block);
#ifdef QX_TEST_BUILD
  if (header->magic != BLOCK_LIVE) fail(operation, "not a live heap block (freed already?)");
  if (header->heap != heap) fail(operation, "block belongs to another heap");
#else
  (void)heap;
  (void)operation;
#endif
  return header;
}

/* Makes header, the room of a block of bytes and form, slot's block: its header written,
 * linked and counted (test builds fill its payload). */
QX_MEM_INLINE BlockHeader* make_block(VmHeap* heap, GroupSlot* slot, BlockHeader* header, size_t bytes,
                                      uint32_t form) {
  header->group = slot->id;
  header->form = form;
  header->size = bytes;
  link_block(heap, slot, header);
#ifdef QX_TEST_BUILD
  header->heap = heap;
  header->magic = BLOCK_LIVE;
  std::memset(payload_of(header), FRESH_FILL, bytes);
#else
  (void)heap;
#endif
  return header;
}

/* A pooled block of bytes (at most POOL_MAX) in slot's group from the room the pool has at
 * hand, else (may_grow) from a new part of the pool; NULL when there is none. */
QX_MEM_INLINE BlockHeader* new_pooled(VmHeap* heap, GroupSlot* slot, size_t bytes, bool may_grow) {
  size_t cls = pool_class(bytes);
  BlockHeader* header = pool_take(heap, cls, may_grow);
  if (!header) return nullptr;
#ifdef QX_TEST_BUILD
  QX_UNPOISON(header + 1, bytes);  /* what lies past the size asked for stays poisoned */
#else
  QX_UNPOISON(header + 1, pool_capacity(cls));
#endif
  return make_block(heap, slot, header, bytes, (uint32_t)cls << POOL_CLASS_SHIFT | FORM_POOLED);
}

/* A new block of bytes in slot's group, or NULL when out of memory: from the pool up to
 * POOL_MAX bytes, from the system above. */
[[gnu::noinline]] static BlockHeader* new_block(VmHeap* heap, GroupSlot* slot, size_t bytes) {
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  if (bytes <= POOL_MAX) return new_pooled(heap, slot, bytes, true);
  BlockHeader* header;
  uint32_t form = 0;
  if (sizeof(BlockHeader) + bytes >= LARGE_MIN &&
      page_round(sizeof(BlockHeader) + bytes) / page_size() <= MAPPED_PAGES_MAX) {
    size_t mapped = page_round(sizeof(BlockHeader) + bytes);
    bool fresh = false;
    header = (BlockHeader*)large_take(mapped, &fresh);
#if defined(MADV_POPULATE_WRITE) && !defined(QX_ADDRESS_SANITIZER)
    if (fresh) madvise(header, mapped, MADV_POPULATE_WRITE);
#endif
    form = (uint32_t)(mapped / page_size()) << MAPPED_PAGE_SHIFT | FORM_MAPPED;
  } else if (!(header = take_spare(heap, bytes))) {
    header = (BlockHeader*)std::malloc(sizeof(BlockHeader) + bytes);
  }
  return header ? make_block(heap, slot, header, bytes, form) : nullptr;
}

/* ---- Packed blocks ------------------------------------------------------------------ */

/* The form word just before a payload: 0 for a block of its own, FORM_PACKED set for a
 * packed block. */
static uint32_t form_of(const void* block) {
  uint32_t form;
  std::memcpy(&form, (const char*)block - sizeof form, sizeof form);
  return form;
}

static char* chunk_payload(Chunk* chunk) { return (char*)(chunk + 1); }
static PackedHeader* packed_header_of(void* block) { return (PackedHeader*)block - 1; }
static Chunk* chunk_of(PackedHeader* header) {
  return (Chunk*)((char*)header - (size_t)(header->form >> 1) * PACKED_ALIGN);
}
static size_t packed_span(size_t bytes) {  /* header and payload, rounded to the alignment */
  return sizeof(PackedHeader) + (bytes + PACKED_ALIGN - 1) / PACKED_ALIGN * PACKED_ALIGN;
}

/* Hands a chunk that holds no live block back to the system, out of its group's list. */
static void release_chunk(GroupSlot* slot, Chunk* chunk) {
  if (chunk->prev) chunk->prev->next = chunk->next;
  else slot->chunks = chunk->next;
  if (chunk->next) chunk->next->prev = chunk->prev;
  if (slot->carving == chunk) slot->carving = nullptr;
  QX_UNPOISON(chunk, sizeof(Chunk) + chunk->size);
  if (chunk->size == CHUNK_LAST) give_huge_region(chunk);
  else if (sizeof(Chunk) + chunk->size >= LARGE_MIN) large_give((char*)chunk, page_round(sizeof(Chunk) + chunk->size));
  else std::free(chunk);
}

/* A new chunk with room for at least need bytes, made the one to carve from; the chunk
 * carved so far is released when nothing in it is live any more. NULL when out of memory. */
static Chunk* new_chunk(VmHeap* heap, GroupSlot* slot, size_t need) {
  size_t size = slot->chunk_size ? slot->chunk_size : CHUNK_FIRST;
  /* a group of a heap that grows by many regions goes from its first chunk to huge ones:
     the sizes between are mappings of small pages, each page a dear fault or population */
  if (slot->chunk_size && heap->expect_regions) size = CHUNK_LAST;
  if (size < need) size = need;
  /* a chunk of a huge page's size is a huge region, so that filling it costs no page
     fault when the region was kept from before */
  bool fresh = false;
  RegionFrom from = RegionFrom::KEPT;
  Chunk* chunk = size == CHUNK_LAST                    ? (Chunk*)take_huge_region(heap, &from)
                 : sizeof(Chunk) + size >= LARGE_MIN ? (Chunk*)large_take(page_round(sizeof(Chunk) + size), &fresh)
                                                     : (Chunk*)std::malloc(sizeof(Chunk) + size);
  if (!chunk) return nullptr;
  /* a fresh chunk is carved front to back, most of it soon after: its pages are made
     present in one call, not by a page fault each (dear on a virtual machine); a region
     made ready ahead has them already */
  if (fresh || from == RegionFrom::NEW) make_present(chunk, sizeof(Chunk) + size);
  if (from != RegionFrom::KEPT) fresh = true;
  if (slot->chunk_size < CHUNK_LAST) slot->chunk_size = size * 2 < CHUNK_LAST ? size * 2 : CHUNK_LAST;
  chunk->prev = nullptr;
  chunk->next = slot->chunks;
  if (slot->chunks) slot->chunks->prev = chunk;
  slot->chunks = chunk;
  chunk->group = slot->id;
  chunk->live = 0;
  chunk->size = size;
  chunk->used = 0;
  chunk->clean = fresh ? 0 : size;
#ifdef QX_TEST_BUILD
  chunk->heap = heap;
#else
  (void)heap;
#endif
  QX_POISON(chunk_payload(chunk), size);  /* nothing carved yet */
  Chunk* old = slot->carving;
  slot->carving = chunk;
  if (old && old->live == 0) release_chunk(slot, old);
  return chunk;
}

/* Hands a packed block back: its chunk goes when nothing in it is live any more, or
 * starts over when it is the chunk being carved. */
static void release_packed(VmHeap* heap, GroupSlot* slot, PackedHeader* header) {
  Chunk* chunk = chunk_of(header);
  uint32_t size = header->size;
#ifdef QX_TEST_BUILD
  size_t total = sizeof(PackedHeader) + size;
  std::memset(header, FREED_FILL, total);
  if (release_hook) release_hook(header, total, release_hook_data);
  header->size = size;                    /* the chunk stays walkable; magic says freed */
#endif
  QX_POISON(header + 1, packed_span(size) - sizeof(PackedHeader));
  count_block(heap, slot, size, packed_span(size), -1);
  if (--chunk->live > 0) return;
  if (chunk == slot->carving) {
    if (chunk->clean < chunk->used) chunk->clean = chunk->used;   /* what lies past stays zero */
    chunk->used = 0;
    QX_POISON(chunk_payload(chunk), chunk->size);
  } else {
    release_chunk(slot, chunk);
  }
}

/* The header of a packed block handed to free or realloc; test builds stop when it is not
 * a live block of heap. */
static PackedHeader* checked_packed(VmHeap* heap, void* block, const char* operation) {
  PackedHeader* header = packed_header_of(block);
#ifdef QX_TEST_BUILD
  if (header->magic != BLOCK_LIVE) fail(operation, "not a live heap block (freed already?)");
  if (header->heap != heap || chunk_of(header)->heap != heap)
    fail(operation, "block belongs to another heap");
#else
  (void)heap;
  (void)operation;
#endif
  return header;
}

/* Frees every chunk of slot; test builds poison and report each block still live. */
static void free_group_chunks(GroupSlot* slot) {
  while (Chunk* chunk = slot->chunks) {
#ifdef QX_TEST_BUILD
    for (size_t at = 0; at < chunk->used;) {
      auto* header = (PackedHeader*)(chunk_payload(chunk) + at);
      QX_UNPOISON(header, sizeof(PackedHeader));
      if (header->magic == ROOM_LEFT) {            /* room a run left: its length next */
        at += header->reserved;
        continue;
      }
      size_t span = packed_span(header->size);
      if (header->magic == BLOCK_LIVE) {
        QX_UNPOISON(header, span);
        size_t total = sizeof(PackedHeader) + header->size;
        std::memset(header, FREED_FILL, total);
        if (release_hook) release_hook(header, total, release_hook_data);
      }
      at += span;
    }
#endif
    release_chunk(slot, chunk);
  }
  slot->carving = nullptr;
  slot->chunk_size = 0;
}

/* Hands back every block of a list of unlinked blocks. */
static void release_list(VmHeap* heap, BlockHeader* header) {
  while (header) {
    BlockHeader* next = header->next;
    release_block(heap, header);
    header = next;
  }
}

/* Frees every block of slot and leaves its lists empty. pool_goes: the heap's pool goes
 * next, so its blocks need not go back to it one by one (test builds still poison and
 * report each). */
static void free_group_blocks(VmHeap* heap, GroupSlot* slot, bool pool_goes) {
#ifdef QX_TEST_BUILD
  pool_goes = false;
#endif
  if (!pool_goes) release_list(heap, slot->blocks);
  release_list(heap, slot->own);
  free_group_chunks(slot);
  slot->blocks = slot->own = nullptr;
  slot->live_blocks = slot->live_bytes = slot->live_span = 0;
}

/*
** Makes an empty heap with its group 0. block_size is the growth hint of the platform
** (0 for the default); the pool takes its first region with the first small block.
** Answers NULL when out of memory.
*/
VM_HEAP vm_heap_create(uint32_t block_size) {
  if (!allocation_allowed()) return nullptr;
  VmHeap* heap = new (std::nothrow) VmHeap;
  if (!heap) return nullptr;
  try {
    heap->slots.reserve(8);
    heap->slots.push_back(GroupSlot{0, true, 0, NO_SLOT, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 0, nullptr});
  } catch (const std::bad_alloc&) {
    delete heap;
    return nullptr;
  }
  heap->slot_count = 1;
  heap->magic = HEAP_MAGIC;
  heap->block_size = block_size ? block_size : DEFAULT_BLOCK_SIZE;
  heap->pool_free_bytes = 0;
  heap->free_slot = NO_SLOT;
  heap->regions = nullptr;
  heap->huge_taken = 0;
  heap->ready_want = 1;
  heap->expect_regions = 0;
  heap->carve = heap->carve_end = heap->region_end = nullptr;
  for (BlockHeader*& head : heap->pool_free) head = nullptr;
  heap->spare = nullptr;
  heap->spare_size = 0;
  live_heaps++;
  return heap;
}

void vm_heap_expect(VM_HEAP heap, size_t bytes) {
  if (!usable_heap(heap, "vm_heap_expect")) return;
  size_t regions = bytes / HUGE_PAGE;
  if (regions < EXPECT_MIN_REGIONS || regions <= heap->huge_taken) return;
  heap->expect_regions = regions;
#ifndef QX_ADDRESS_SANITIZER
  /* the helper starts on them now, while the heap's maker still reads what it will hold */
  std::lock_guard<std::mutex> hold(huge_lock);
  heap->ready_want = std::min(regions - heap->huge_taken, READY_MAX);
  ready_target = heap->ready_want;
  if (helper_running) ready_wanted.notify_one();
  else start_helper();
#endif
}

/* Frees every block of every group, the group names and the heap. NULL: nothing. */
void vm_heap_destroy(VM_HEAP heap) {
  if (!usable_heap(heap, "vm_heap_destroy")) return;
  for (GroupSlot& slot : heap->slots) {
    if (!slot.live) continue;
    free_group_blocks(heap, &slot, true);
    std::free(slot.name);
  }
  pool_release(heap);
  if (heap->spare) QX_UNPOISON(heap->spare, sizeof(BlockHeader) + heap->spare_size);
  std::free(heap->spare);
  heap->magic = 0;
  delete heap;
  live_heaps--;
}

/* A block of bytes (not zeroed, 16-byte aligned) in group; NULL for a NULL heap, a group
 * that is not live or no memory. Zero bytes give a block of its own too. */
void* vm_mem_alloc(VM_HEAP heap, size_t bytes, VM_GROUP group) {
  if (!usable_heap(heap, "vm_mem_alloc")) return nullptr;
  GroupSlot* slot = find_group(heap, group);
  if (!slot || !allocation_allowed()) return nullptr;
  /* most blocks are small ones the pool has room for at hand: no call made for them */
  if (bytes <= POOL_MAX)
    if (BlockHeader* header = new_pooled(heap, slot, bytes, false)) return payload_of(header);
  BlockHeader* header = new_block(heap, slot, bytes);
  return header ? payload_of(header) : refused();
}

/* Carves a packed block of bytes (span with its header) at `at` of chunk, the chunk
 * being carved from in slot: its header written, counted. */
QX_MEM_INLINE void* carve_packed(VmHeap* heap, GroupSlot* slot, Chunk* chunk, char* at, size_t bytes, size_t span) {
  auto* header = (PackedHeader*)at;
  header->size = (uint32_t)bytes;
  header->form = (uint32_t)((size_t)(at - (char*)chunk) / PACKED_ALIGN) << 1 | FORM_PACKED;
  chunk->used += span;
  chunk->live++;
  count_block(heap, slot, bytes, span, 1);
#ifdef QX_TEST_BUILD
  header->magic = BLOCK_LIVE;
  header->reserved = 0;
  header->heap = heap;
#endif
  return header + 1;
}

/*
** A packed block of bytes (not zeroed, 8-byte aligned) in group: carved from the group's
** current chunk, 8 bytes of header in release builds. It is freed, resized and counted
** like any block; its memory goes back to the system with the last live block of its
** chunk or with the group. For many small blocks made together that live about as long
** as each other (the rows of a retrieve). Requests over 1024 bytes get a block of their
** own. NULL for a NULL heap, a group that is not live or no memory.
*/
void* vm_mem_alloc_packed(VM_HEAP heap, size_t bytes, VM_GROUP group) {
  if (bytes > PACKED_MAX) return vm_mem_alloc(heap, bytes, group);
  if (!usable_heap(heap, "vm_mem_alloc_packed")) return nullptr;
  GroupSlot* slot = find_group(heap, group);
  if (!slot || !allocation_allowed()) return nullptr;
  size_t span = packed_span(bytes);
  Chunk* chunk = slot->carving;
  if (!chunk || chunk->size - chunk->used < span) chunk = new_chunk(heap, slot, span);
  if (!chunk) return refused();
  char* at = chunk_payload(chunk) + chunk->used;
  QX_UNPOISON(at, span);
  void* block = carve_packed(heap, slot, chunk, at, bytes, span);
#ifdef QX_TEST_BUILD
  std::memset(block, FRESH_FILL, bytes);
#endif
  return block;
}

int vm_mem_packed_run_begin(VM_HEAP heap, VM_GROUP group, VmPackedRun* run) {
  *run = VmPackedRun{heap, group, 0, nullptr, nullptr, nullptr, 0, 0, 0};
  if (!usable_heap(heap, "vm_mem_packed_run_begin") || !find_group(heap, group)) return -1;
  run->slot = group & SLOT_MASK;
  return 0;
}

constexpr size_t ROOM_PIECE = 2048;            /* a run takes room in its chunk this much at a time
                                                  (memset clears up to this much without a
                                                  string instruction, slow to start) */

/* Counts the blocks a run carved in its group since last counted. */
static void count_run(VmPackedRun* run, GroupSlot* slot) {
  slot->live_blocks += run->blocks;
  slot->live_bytes += run->bytes;
  slot->live_span += run->span;
  run->blocks = run->bytes = run->span = 0;
}

/* Hands back the room a run holds: to the chunk when no one carved after it, else left
 * unused (marked for the walks of test builds). The chunk then goes when nothing in it is
 * live, or starts over when it is being carved. */
static void leave_room(VmPackedRun* run, GroupSlot* slot) {
  auto* chunk = (Chunk*)run->chunk;
  if (!chunk) return;
  char* base = chunk_payload(chunk);
  if (base + chunk->used == run->limit) {
    chunk->used = (size_t)(run->next - base);
  } else if (run->limit > run->next) {
#ifdef QX_TEST_BUILD
    uint32_t mark[2] = {ROOM_LEFT, (uint32_t)(run->limit - run->next)};
    QX_UNPOISON(run->next, sizeof mark);
    std::memcpy(run->next, mark, sizeof mark);
    QX_POISON(run->next, sizeof mark);
#endif
  }
  run->chunk = nullptr;
  run->next = run->limit = nullptr;
  if (--chunk->live > 0) return;                 /* the run's own hold on it */
  if (chunk == slot->carving) {
    if (chunk->clean < chunk->used) chunk->clean = chunk->used;
    chunk->used = 0;
    QX_POISON(base, chunk->size);
  } else {
    release_chunk(slot, chunk);
  }
}

/* Room for a block of span bytes at the run's next: the room held grown in place when the
 * run's chunk is still carved where the room ends, else room in the group's carving chunk
 * (or a new one). The room is zeroed (what the chunk knows zero is taken as it is) and
 * carved by no one else: the chunk's carving point moves past it, and the chunk counts one
 * more live block while the run holds it, so it neither goes nor starts over. */
static bool take_room(VmHeap* heap, GroupSlot* slot, VmPackedRun* run, size_t span) {
  count_run(run, slot);
  auto* chunk = (Chunk*)run->chunk;
  size_t held = (size_t)(run->limit - run->next);
  if (!chunk || chunk != slot->carving || chunk_payload(chunk) + chunk->used != run->limit ||
      chunk->size - chunk->used < span - held) {
    leave_room(run, slot);
    chunk = slot->carving;
    if (!chunk || chunk->size - chunk->used < span) chunk = new_chunk(heap, slot, span);
    if (!chunk) return false;
    chunk->live++;
    run->chunk = chunk;
    run->next = run->limit = chunk_payload(chunk) + chunk->used;
    held = 0;
  }
  size_t grow = span - held > ROOM_PIECE ? span - held : ROOM_PIECE;
  if (grow > chunk->size - chunk->used) grow = chunk->size - chunk->used;
  char* clean = chunk_payload(chunk) + chunk->clean;   /* zero from here on */
  if (run->limit < clean) {
    size_t dirty = (size_t)(clean - run->limit) < grow ? (size_t)(clean - run->limit) : grow;
    QX_UNPOISON(run->limit, dirty);
    std::memset(run->limit, 0, dirty);
    QX_POISON(run->limit, dirty);
  }
  run->limit += grow;
  chunk->used += grow;
  return true;
}

/* Carves the next block of a run from the room it holds (span bytes with its header). */
QX_MEM_INLINE void* carve_from_room(VmHeap* heap, VmPackedRun* run, size_t bytes, size_t span) {
  char* at = run->next;
  auto* chunk = (Chunk*)run->chunk;
  QX_UNPOISON(at, span);
  run->next = at + span;
  run->blocks++;
  run->bytes += bytes;
  run->span += span;
  chunk->live++;
  auto* header = (PackedHeader*)at;
  header->size = (uint32_t)bytes;
  header->form = (uint32_t)((size_t)(at - (char*)chunk) / PACKED_ALIGN) << 1 | FORM_PACKED;
#ifdef QX_TEST_BUILD
  header->magic = BLOCK_LIVE;
  header->reserved = 0;
  header->heap = heap;
#else
  (void)heap;
#endif
  return header + 1;
}

/* A run's block when the room it holds is short: a block of its own past the packed sizes,
 * else more room. */
[[gnu::noinline]] static void* run_alloc_slow(VmPackedRun* run, size_t bytes) {
  VmHeap* heap = run->heap;
  if (bytes > PACKED_MAX || !heap) {
    void* block = vm_mem_alloc(heap, bytes, run->group);
    if (block) std::memset(block, 0, bytes);
    return block;
  }
  if (!allocation_allowed()) return nullptr;
  size_t span = packed_span(bytes);
  if (!take_room(heap, &heap->slots[run->slot], run, span)) return refused();
  return carve_from_room(heap, run, bytes, span);
}

/*
** The next block of a run, zeroed: carved from the room the run holds, which is taken and
** zeroed ahead a piece at a time (one call to memset for many small blocks). The blocks are
** counted in the group when the run takes more room or ends.
*/
void* vm_mem_packed_run_alloc(VmPackedRun* run, size_t bytes) {
  size_t span = packed_span(bytes);
  if (bytes <= PACKED_MAX && (size_t)(run->limit - run->next) >= span) {
    if (!allocation_allowed()) return nullptr;
    return carve_from_room(run->heap, run, bytes, span);
  }
  return run_alloc_slow(run, bytes);
}

void vm_mem_packed_run_end(VmPackedRun* run) {
  VmHeap* heap = run->heap;
  if (!usable_heap(heap, "vm_mem_packed_run_end")) return;
  GroupSlot* slot = &heap->slots[run->slot];
  count_run(run, slot);
  leave_room(run, slot);
}

/* Moves a packed block into a block of its own of bytes in the same group, its contents
 * kept up to the smaller size; NULL when out of memory (the old block is untouched). */
static void* realloc_packed(VmHeap* heap, void* block, size_t bytes) {
  PackedHeader* header = checked_packed(heap, block, "vm_mem_realloc");
  Chunk* chunk = chunk_of(header);
  GroupSlot* slot = find_group(heap, chunk->group);
  if (!slot) fail("vm_mem_realloc", "block of a freed group");
  void* moved = vm_mem_alloc(heap, bytes, chunk->group);
  if (!moved) return nullptr;
  std::memcpy(moved, block, header->size < bytes ? header->size : bytes);
  release_packed(heap, slot, header);
  return moved;
}

#ifndef QX_TEST_BUILD
/* Resizes a mapped block of slot to bytes, which still make a mapping: it shrinks in place
 * keeping the pages it leaves; it grows over the kept range just after it, else moves into
 * kept memory (a copy of pages present costs less than the kernel clearing fresh ones),
 * else is remapped by the system. NULL (the block untouched) when the system cannot. */
static BlockHeader* resize_mapped(VmHeap* heap, GroupSlot* slot, BlockHeader* header, size_t bytes) {
  size_t have = mapped_bytes(header->form);
  size_t want = page_round(sizeof(BlockHeader) + bytes);
  char* base = (char*)header;
  char* copy = nullptr;
  if (want < have) large_shrink(base, have, want);
  else if (want > have && !large_extend(base, have, want - have)) base = nullptr;
  if (!base && (copy = take_kept(want)) != nullptr)
    std::memcpy(copy, header, sizeof(BlockHeader) + header->size);
  unlink_block(heap, slot, header);      /* relinked below, moved or not */
  if (copy) {
    large_give((char*)header, have);
    base = copy;
  } else if (!base) {
    base = large_remap((char*)header, have, want - have);
    if (!base) {
      link_block(heap, slot, header);
      return nullptr;
    }
  }
  auto* resized = (BlockHeader*)base;
  resized->size = bytes;
  resized->form = (uint32_t)(want / page_size()) << MAPPED_PAGE_SHIFT | FORM_MAPPED;
  link_block(heap, slot, resized);
  return resized;
}
#endif

/*
** Resizes block to bytes, keeping its contents (up to the smaller size) and its group;
** group is used only when block is NULL (a plain alloc). Answers the block, which may
** have moved, or NULL when out of memory (the old block is then untouched). Test builds
** always move the block, so that stale pointers meet poisoned memory.
*/
void* vm_mem_realloc(VM_HEAP heap, void* block, size_t bytes, VM_GROUP group) {
  if (!block) return vm_mem_alloc(heap, bytes, group);
  if (!usable_heap(heap, "vm_mem_realloc")) return nullptr;
  if (form_of(block) & FORM_PACKED) return realloc_packed(heap, block, bytes);
  BlockHeader* header = checked_header(heap, block, "vm_mem_realloc");
  VmHeap* owner = heap;
  GroupSlot* slot = find_group(owner, header->group);
  if (!slot) fail("vm_mem_realloc", "block of a freed group");
  if (bytes > SIZE_MAX - sizeof(BlockHeader) || !allocation_allowed()) return nullptr;
#ifdef QX_TEST_BUILD
  /* a new block, filled fresh, takes the contents; the old one is poisoned */
  size_t keep = header->size < bytes ? header->size : bytes;
#else
  bool mapped = header->form & FORM_MAPPED;
  bool stays_mapped = sizeof(BlockHeader) + bytes >= LARGE_MIN &&
                      page_round(sizeof(BlockHeader) + bytes) / page_size() <= MAPPED_PAGES_MAX;
  if (mapped && stays_mapped) {
    if (BlockHeader* resized = resize_mapped(owner, slot, header, bytes)) return payload_of(resized);
  } else if (!(header->form & (FORM_POOLED | FORM_MAPPED)) && bytes > POOL_MAX && !stays_mapped) {
    unlink_block(owner, slot, header);  /* relinked below, moved or not */
    BlockHeader* moved = (BlockHeader*)std::realloc(header, sizeof(BlockHeader) + bytes);
    if (!moved) {
      link_block(owner, slot, header);
      return refused();
    }
    moved->size = bytes;
    link_block(owner, slot, moved);
    return payload_of(moved);
  }
  /* a pooled block keeps its place while the new size is of its class; otherwise, and for
     a block that moves between the pool, the allocator and a mapping, the contents move */
  if ((header->form & FORM_POOLED) && bytes <= POOL_MAX &&
      pool_class(bytes) == header->form >> POOL_CLASS_SHIFT) {
    slot->live_bytes += bytes - header->size;   /* unsigned wrap-around cancels out */
    header->size = bytes;
    return block;
  }
  size_t old_capacity = header->form & FORM_POOLED ? pool_capacity(header->form >> POOL_CLASS_SHIFT) : header->size;
  size_t keep = old_capacity < bytes ? old_capacity : bytes;
#endif
  BlockHeader* moved = new_block(owner, slot, bytes);
  if (!moved) return refused();
  std::memcpy(payload_of(moved), block, keep);
  unlink_block(owner, slot, header);
  release_block(owner, header);
  return payload_of(moved);
}

/* A copy of the zero-terminated text in group; NULL text or no memory: NULL. */
WCHAR* vm_mem_strdup(VM_HEAP heap, const WCHAR* text, VM_GROUP group) {
  if (!text) return nullptr;
  size_t length = 0;
  while (text[length]) length++;
  WCHAR* copy = (WCHAR*)vm_mem_alloc(heap, (length + 1) * sizeof(WCHAR), group);
  if (copy) std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
  return copy;
}

WCHAR* vm_str_copy_long(VM_HEAP heap, const WCHAR* text, VM_GROUP group) {
  if (!text) return nullptr;
  size_t length = 0;
  while (text[length]) length++;
  if (length >= SIZE_MAX / sizeof(WCHAR)) return nullptr;   /* the byte size must fit */
  WCHAR* copy = (WCHAR*)vm_mem_alloc(heap, (length + 1) * sizeof(WCHAR), group);
  if (copy) std::memcpy(copy, text, (length + 1) * sizeof(WCHAR));
  return copy;
}

/* Hands block back. NULL block: nothing. Test builds stop when the block is not a live
 * block of heap. */
void vm_mem_free(VM_HEAP heap, void* block) {
  if (!block || !usable_heap(heap, "vm_mem_free")) return;
  if (form_of(block) & FORM_PACKED) {
    PackedHeader* packed = checked_packed(heap, block, "vm_mem_free");
    GroupSlot* slot = find_group(heap, chunk_of(packed)->group);
    if (!slot) fail("vm_mem_free", "block of a freed group");
    release_packed(heap, slot, packed);
    return;
  }
  BlockHeader* header = checked_header(heap, block, "vm_mem_free");
  VmHeap* owner = heap;
  GroupSlot* slot = find_group(owner, header->group);
  if (!slot) fail("vm_mem_free", "block of a freed group");
  unlink_block(owner, slot, header);
  release_block(owner, header);
}

/* A new empty group; its id is never 0. Answers 0 for a NULL heap or no memory. Freed
 * groups' slots are reused under a new generation, so an old id never names a new group. */
VM_GROUP vm_memgroup_new(VM_HEAP heap) {
  if (!usable_heap(heap, "vm_memgroup_new") || !allocation_allowed()) return 0;
  uint32_t index = heap->free_slot;
  if (index != NO_SLOT) {
    heap->free_slot = heap->slots[index].next_free;
  } else {
    if (heap->slots.size() > SLOT_MASK) return 0;
    try {
      heap->slots.push_back(GroupSlot{0, false, 0, NO_SLOT, nullptr, nullptr, 0, 0, 0, nullptr, nullptr, 0, nullptr});
    } catch (const std::bad_alloc&) {
      return 0;
    }
    index = heap->slot_count++;
  }
  GroupSlot& slot = heap->slots[index];
  slot.id = ((slot.generation & GENERATION_MASK) << SLOT_BITS) | index;
  slot.live = true;
  slot.next_free = NO_SLOT;
  return slot.id;
}

/* Names group with a copy of name (NULL clears it); unknown groups: nothing. */
void vm_memgroup_set_name(VM_HEAP heap, VM_GROUP group, const WCHAR* name) {
  if (!usable_heap(heap, "vm_memgroup_set_name")) return;
  GroupSlot* slot = find_group(heap, group);
  if (!slot) return;
  WCHAR* copy = nullptr;
  if (name) {
    size_t length = 0;
    while (name[length]) length++;
    copy = (WCHAR*)std::malloc((length + 1) * sizeof(WCHAR));
    if (!copy) return;
    std::memcpy(copy, name, (length + 1) * sizeof(WCHAR));
  }
  std::free(slot->name);
  slot->name = copy;
}

/* The group's name, NULL when it has none or is not a live group. */
int vm_storage_dump(VM_HEAP heap, uint32_t, const WCHAR* destination) {
  if (!usable_heap(heap, "vm_storage_dump") || !destination) return -1;
  std::string report;
  char line[160];
  size_t groups = 0;
  for (const GroupSlot& slot : heap->slots) groups += slot.live;
  size_t blocks, bytes, span;
  heap_totals(heap, &blocks, &bytes, &span);
  std::snprintf(line, sizeof line, "heap: %zu live blocks in %zu groups\n", blocks, groups);
  report += line;
  for (const GroupSlot& slot : heap->slots) {
    if (!slot.live) continue;
    std::snprintf(line, sizeof line, "group %u: %zu blocks", (unsigned)slot.id, slot.live_blocks);
    report += line;
    if (slot.name) {
      char name[96];
      int n = qx_utf16_to_utf8(slot.name, name, (int)sizeof name);
      report += " \"" + std::string(name, n > 0 ? (size_t)n : 0) + "\"";
    }
    report += "\n";
  }
  VmFile file{};
  if (!vm_file_create(heap, 0, &file, destination, 0)) return -1;
  bool written = vm_file_write(&file, report.data(), (uint32_t)report.size()) == report.size();
  return vm_file_close(&file, written ? 1 : 0) && written ? 0 : -1;
}

const WCHAR* vm_memgroup_name(VM_HEAP heap, VM_GROUP group) {
  if (!usable_heap(heap, "vm_memgroup_name")) return nullptr;
  GroupSlot* slot = find_group(heap, group);
  return slot ? slot->name : nullptr;
}

/* Frees every block of group and the group itself. Group 0 and ids that name no live
 * group: nothing. */
void vm_memgroup_free(VM_HEAP heap, VM_GROUP group) {
  if (group == 0 || !usable_heap(heap, "vm_memgroup_free")) return;
  GroupSlot* slot = find_group(heap, group);
  if (!slot) return;
  free_group_blocks(heap, slot, false);
  std::free(slot->name);
  slot->name = nullptr;
  slot->live = false;
  slot->generation = (slot->generation + 1) & GENERATION_MASK;
  slot->next_free = heap->free_slot;
  heap->free_slot = (uint32_t)(slot - heap->slots.data());
}

size_t vm_heap_live_blocks(VM_HEAP heap) {
  if (!usable_heap(heap, "vm_heap_live_blocks")) return 0;
  size_t blocks, bytes, span;
  heap_totals(heap, &blocks, &bytes, &span);
  return blocks;
}

/* Live blocks of group; 0 when the group is not live. */
size_t vm_memgroup_live_blocks(VM_HEAP heap, VM_GROUP group) {
  if (!usable_heap(heap, "vm_memgroup_live_blocks")) return 0;
  GroupSlot* slot = find_group(heap, group);
  return slot ? slot->live_blocks : 0;
}

/* The heap's figures: what its live blocks hold and were asked for, and the room it keeps
 * for reuse (freed small blocks, the spare block of its own, the uncarved rest of its pool
 * region and of each group's chunk being carved). Chunk room a freed packed block leaves is
 * not reusable one by one and counts nowhere until its chunk goes. */
int vm_heap_stats(VM_HEAP heap, VmHeapStats* stats) {
  if (!stats || !usable_heap(heap, "vm_heap_stats")) return -1;
  size_t room = heap->pool_free_bytes + (size_t)(heap->region_end - heap->carve);
  if (heap->spare) room += sizeof(BlockHeader) + heap->spare_size;
  for (const GroupSlot& slot : heap->slots)
    if (slot.live && slot.carving) room += slot.carving->size - slot.carving->used;
  heap_totals(heap, &stats->count, &stats->alloc, &stats->total);
  stats->free = room;
  return 0;
}

size_t vm_live_heaps(void) { return live_heaps.load(); }

size_t vm_large_block_bytes(size_t* kept) {
  if (kept) {
    std::lock_guard<std::mutex> hold(large_lock);
    *kept = large_kept_bytes;
  }
  return large_in_use.load();
}

size_t vm_huge_region_bytes(size_t* kept) {
  if (kept) {
    std::lock_guard<std::mutex> hold(huge_lock);
    *kept = huge_kept_count * HUGE_PAGE;
  }
  return huge_in_use.load() * HUGE_PAGE;
}

#ifdef QX_TEST_BUILD
void vm_mem_set_release_hook(VmReleaseHook hook, void* data) {
  release_hook = hook;
  release_hook_data = data;
}

void vm_test_fail_allocation(size_t n) { fail_at = n ? allocations.load() + n : 0; }
size_t vm_test_allocation_count(void) { return allocations.load(); }
size_t vm_test_failed_allocations(void) { return injected.load(); }

size_t vm_test_huge_ready_bytes(void) {
#ifdef QX_ADDRESS_SANITIZER
  return 0;
#else
  std::lock_guard<std::mutex> hold(huge_lock);
  return huge_ready_count * HUGE_PAGE;
#endif
}
#endif
