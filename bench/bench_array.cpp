/* bench_array.cpp - an array that native code fills one element at a time (vm_array_slot at
 * the next index, as the extension libraries fill the arrays they hand scripts), 100,000
 * long values, against a reference doing the same appends to a std::vector of the same value
 * records that starts empty each run. Instructions of one run of each (callgrind's count of
 * the function divided by its calls):
 *   bash bench/per_call.sh build/release/bench/bench_array '^BM_AppendOneByOne$' append_run
 *   bash bench/per_call.sh build/release/bench/bench_array '^BM_VectorPushBack$' push_back_run */
#include <benchmark/benchmark.h>

#include <vector>

#include "qxvm25.h"

namespace {

constexpr int32_t kElements = 100000;

[[gnu::noinline]] int32_t append_run(VM_HEAP heap) {
  VmArray* a = vm_array_new(heap, VM_T_LONG, 0);
  for (int32_t i = 0; i < kElements; i++) {
    VmValue* slot = vm_array_slot(a, i);
    if (!slot) break;
    *slot = VmValue{i, VM_VF_LONG, VM_T_LONG};
  }
  int32_t count = a->count;
  vm_array_free(a);
  return count;
}

[[gnu::noinline]] size_t push_back_run() {
  std::vector<VmValue> values;
  for (int32_t i = 0; i < kElements; i++) values.push_back(VmValue{i, VM_VF_LONG, VM_T_LONG});
  return values.size();
}

void BM_AppendOneByOne(benchmark::State& state) {
  VM_HEAP heap = vm_heap_create(0);
  for (auto _ : state) benchmark::DoNotOptimize(append_run(heap));
  vm_heap_destroy(heap);
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_AppendOneByOne);

void BM_VectorPushBack(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(push_back_run());
  state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_VectorPushBack);

}  // namespace
