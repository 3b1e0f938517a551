/* huge_regions.h - what the tests of the heaps' 2 MB regions share: whether this build makes
 * regions ready ahead (builds with the address sanitizer have no helper thread), the
 * process-wide counts of regions held and made ready, and a wait that outlasts the helper. */
#ifndef QX_TEST_VM_HUGE_REGIONS_H
#define QX_TEST_VM_HUGE_REGIONS_H

#include <chrono>
#include <cstddef>
#include <thread>

#include "qxvm25.h"

#if defined(__SANITIZE_ADDRESS__)
#define QX_READY_AHEAD 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QX_READY_AHEAD 0
#endif
#endif
#ifndef QX_READY_AHEAD
#define QX_READY_AHEAD 1
#endif

constexpr size_t kRegion = 2 * 1024 * 1024;

/* Regions the heaps hold now. */
inline size_t regions_held() { return vm_huge_region_bytes(nullptr) / kRegion; }

#if QX_READY_AHEAD
/* Regions made ready ahead and not taken yet. */
inline size_t regions_ready() { return vm_test_huge_ready_bytes() / kRegion; }

/* Longer than the helper keeps running without demand: what it would still make is made. */
inline void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(500)); }
#endif

#endif
