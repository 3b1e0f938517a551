/* sort.cpp - stable sorts of pointer arrays by a caller's comparator: insertion sort of
 * short runs, then bottom-up merges between the array and a scratch copy. Every index
 * stays inside the array whatever the comparator answers, even when it is inconsistent. */
#include "qxvm25.h"

#include <cstdlib>
#include <cstring>

constexpr int32_t RUN_LENGTH = 24;    /* runs sorted by insertion before merging */
constexpr int32_t SMALL_LIMIT = 16000; /* most entries vm_sort_ptrs_ctx takes itself */

namespace {

/* Comparators adapted to one shape: after(a, b) is true when a must follow b. */
struct PlainOrder {
  VmCompareFn compare;
  bool after(const void* a, const void* b) const { return compare(a, b) > 0; }
};
struct ContextOrder {
  void* context;
  VmCompareCtxFn compare;
  bool after(const void* a, const void* b) const { return compare(context, a, b) > 0; }
};

}  // namespace

/* Sorts array[lo, hi) by insertion; equal entries keep their order. */
template <class Order>
static void insertion_sort(void** array, int32_t lo, int32_t hi, const Order& order) {
  for (int32_t i = lo + 1; i < hi; i++) {
    void* entry = array[i];
    int32_t j = i;
    for (; j > lo && order.after(array[j - 1], entry); j--) array[j] = array[j - 1];
    array[j] = entry;
  }
}

/* Merges the sorted src[lo, mid) and src[mid, hi) into dst[lo, hi); on ties the left
 * entry comes first. An ordered pair of halves is copied without comparing each entry. */
template <class Order>
static void merge(void** src, void** dst, int32_t lo, int32_t mid, int32_t hi,
                  const Order& order) {
  if (mid >= hi || !order.after(src[mid - 1], src[mid])) {
    std::memcpy(dst + lo, src + lo, (size_t)(hi - lo) * sizeof(void*));
    return;
  }
  int32_t left = lo, right = mid, out = lo;
  while (left < mid && right < hi)
    dst[out++] = order.after(src[left], src[right]) ? src[right++] : src[left++];
  while (left < mid) dst[out++] = src[left++];
  while (right < hi) dst[out++] = src[right++];
}

/* Stable sort of array[0, count). Without memory for the scratch copy the whole array is
 * sorted by insertion, slower but still stable. */
template <class Order>
static void stable_sort(void** array, int32_t count, const Order& order) {
  if (!array || count < 2) return;
  for (int32_t lo = 0; lo < count; lo += RUN_LENGTH)
    insertion_sort(array, lo, count - lo < RUN_LENGTH ? count : lo + RUN_LENGTH, order);
  if (count <= RUN_LENGTH) return;
  void** scratch = (void**)std::malloc((size_t)count * sizeof(void*));
  if (!scratch) {
    insertion_sort(array, 0, count, order);
    return;
  }
  void** src = array;
  void** dst = scratch;
  for (int64_t width = RUN_LENGTH; width < count; width *= 2) {
    for (int64_t lo = 0; lo < count; lo += 2 * width) {
      int64_t mid = lo + width < count ? lo + width : count;
      int64_t hi = lo + 2 * width < count ? lo + 2 * width : count;
      merge(src, dst, (int32_t)lo, (int32_t)mid, (int32_t)hi, order);
    }
    void** swap = src;
    src = dst;
    dst = swap;
  }
  if (src != array) std::memcpy(array, src, (size_t)count * sizeof(void*));
  std::free(scratch);
}

/* Sorts count pointers ascending by compare(a, b) (<0, 0, >0); stable. */
void vm_sort_ptrs(void** array, int32_t count, VmCompareFn compare) {
  if (compare) stable_sort(array, count, PlainOrder{compare});
}

/* Sorts count pointers ascending by compare(context, a, b); stable. Meant for at most
 * 16000 entries; larger counts are passed on to vm_sort_ptrs_ctx_large. */
void vm_sort_ptrs_ctx(void* context, void** array, int32_t count, VmCompareCtxFn compare) {
  if (count > SMALL_LIMIT) {
    vm_sort_ptrs_ctx_large(context, array, count, compare);
    return;
  }
  if (compare) stable_sort(array, count, ContextOrder{context, compare});
}

/* As vm_sort_ptrs_ctx, for any count. */
void vm_sort_ptrs_ctx_large(void* context, void** array, int32_t count,
                            VmCompareCtxFn compare) {
  if (compare) stable_sort(array, count, ContextOrder{context, compare});
}
