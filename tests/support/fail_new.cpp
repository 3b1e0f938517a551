/* fail_new.cpp - the replaced operator new of support/fail_new.h. Every form allocates with
 * malloc and frees with free, so that blocks made and freed through different forms (the
 * standard library's own) agree. */
#include "support/fail_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<size_t> counted{0};
std::atomic<size_t> armed{0};      /* the count that fails; 0: none */
std::atomic<size_t> refused{0};
std::atomic<size_t> live{0};       /* blocks given and not freed */

/* A block of bytes, or NULL for the one armed to fail (and when memory ran out). */
void* allocate(size_t bytes) {
  size_t n = ++counted;
  size_t at = armed.load();
  if (at != 0 && n == at) {
    armed = 0;
    refused++;
    return nullptr;
  }
  void* p = std::malloc(bytes ? bytes : 1);
  if (p) live++;
  return p;
}

void release(void* p) {
  if (!p) return;
  live--;
  std::free(p);
}

void* allocate_or_throw(size_t bytes) {
  void* p = allocate(bytes);
  if (!p) throw std::bad_alloc();
  return p;
}

}  // namespace

void fail_new_at(size_t n) { armed = n ? counted.load() + n : 0; }
size_t new_count() { return counted.load(); }
size_t failed_news() { return refused.load(); }
size_t live_news() { return live.load(); }

void* operator new(size_t bytes) { return allocate_or_throw(bytes); }
void* operator new[](size_t bytes) { return allocate_or_throw(bytes); }
void* operator new(size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void* operator new[](size_t bytes, const std::nothrow_t&) noexcept { return allocate(bytes); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
