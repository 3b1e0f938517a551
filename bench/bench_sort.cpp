/* bench_sort.cpp - Sort of 1,000,000 rows by a number key and by a text key through the
 * engine, beside std::stable_sort of the same keys extracted into a vector (for the texts:
 * collation keys of the same collation, qx_collation_key, computed once per row and
 * compared with memcmp, the code units breaking ties as lstrcmpW does), in the same run.
 * Each run starts from the same unsorted order. */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "syntax/syntax.h"

namespace {

constexpr int kRows = 1000000;

/* The rows, made once: a number and a name of 6 to 12 letters, some accented. */
struct SortTable {
  GFControl* control = nullptr;
  std::vector<GFRow*> unsorted;
  GFSortKeys* by_amount = nullptr;
  GFSortKeys* by_name = nullptr;

  SortTable() {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
                        u" column=(type=char(20) name=name dbname=\"name\")\n"
                        u" column=(type=number name=amount dbname=\"amount\"))\n",
                        error, nullptr);
    std::mt19937 random(42);
    const char16_t letters[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ\u00e9\u00c5\u00fc";
    const int letter_count = (int)(sizeof letters / sizeof letters[0]) - 1;
    for (int32_t i = 0; i < kRows; i++) {
      int32_t* id = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
      *id = i;
      gfRowStoreValue(control, i, 1, id);
      int length = 6 + (int)(random() % 7);
      WCHAR* name = (WCHAR*)vm_mem_alloc(control->heap, sizeof(WCHAR) * (length + 1), 0);
      for (int k = 0; k < length; k++) name[k] = letters[random() % letter_count];
      name[length] = 0;
      gfRowStoreValue(control, i, 2, name);
      double* amount = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
      *amount = (double)(random() % 1000000) / 100.0;
      gfRowStoreValue(control, i, 3, amount);
    }
    GFRowBuffer& primary = control->table->buffers[GF_PRIMARY];
    unsorted.assign(primary.rows, primary.rows + primary.count);
    GFExprSymbols* symbols = gfColumnSymbolTable(control);
    if (gfParseSortCriteria(control, symbols, u"amount A", &by_amount, 1) != 1 ||
        gfParseSortCriteria(control, symbols, u"name A", &by_name, 1) != 1)
      std::abort();                       /* the fixture's sort keys do not read */
  }
  void restore() {
    std::memcpy(control->table->buffers[GF_PRIMARY].rows, unsorted.data(),
                sizeof(GFRow*) * unsorted.size());
  }
};

SortTable& table() {
  static SortTable t;
  return t;
}

/* Puts the rows back in their unsorted order, outside the timing. */
void restore_untimed(benchmark::State& state, SortTable& t) {
  state.PauseTiming();
  t.restore();
  state.ResumeTiming();
}

/* The engine's sort of the rows by the table's keys. */
void engine_sort(benchmark::State& state, GFSortKeys* SortTable::*keys) {
  SortTable& t = table();
  for (auto _ : state) {
    restore_untimed(state, t);
    benchmark::DoNotOptimize(gfSortPrimaryBy(t.control, t.*keys));
  }
}

void BM_EngineSortNumber(benchmark::State& state) { engine_sort(state, &SortTable::by_amount); }

void BM_ReferenceSortNumber(benchmark::State& state) {
  SortTable& t = table();
  GFTable* tab = t.control->table;
  GFRowBuffer& primary = tab->buffers[GF_PRIMARY];
  for (auto _ : state) {
    restore_untimed(state, t);
    std::vector<std::pair<double, GFRow*>> keys((size_t)primary.count);
    for (int32_t i = 0; i < primary.count; i++) {
      GFRow* row = primary.rows[i];
      void* v = gfItemGet(t.control->heap, tab, 3, &row->slots[3]);
      keys[(size_t)i] = {*(double*)v, row};
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (int32_t i = 0; i < primary.count; i++) primary.rows[i] = keys[(size_t)i].second;
    benchmark::DoNotOptimize(primary.rows);
  }
}

void BM_EngineSortText(benchmark::State& state) { engine_sort(state, &SortTable::by_name); }

void BM_ReferenceSortText(benchmark::State& state) {
  SortTable& t = table();
  GFTable* tab = t.control->table;
  GFRowBuffer& primary = tab->buffers[GF_PRIMARY];
  for (auto _ : state) {
    restore_untimed(state, t);
    struct Key {
      uint32_t offset, length; /* of the collation key in bytes */
      const WCHAR* text;
      GFRow* row;
    };
    std::vector<Key> keys((size_t)primary.count);
    std::vector<BYTE> bytes;
    BYTE key[256];
    for (int32_t i = 0; i < primary.count; i++) {
      GFRow* row = primary.rows[i];
      auto* text = (const WCHAR*)gfItemGet(t.control->heap, tab, 2, &row->slots[2]);
      int32_t n = qx_collation_key(text, key, (int32_t)sizeof key);
      keys[(size_t)i] = {(uint32_t)bytes.size(), (uint32_t)n, text, row};
      bytes.insert(bytes.end(), key, key + n);
    }
    const BYTE* base = bytes.data();
    std::stable_sort(keys.begin(), keys.end(), [base](const Key& a, const Key& b) {
      int c = std::memcmp(base + a.offset, base + b.offset, std::min(a.length, b.length));
      if (c != 0) return c < 0;
      if (a.length != b.length) return a.length < b.length;
      return qx_strcmpW(a.text, b.text) < 0;
    });
    for (int32_t i = 0; i < primary.count; i++) primary.rows[i] = keys[(size_t)i].row;
    benchmark::DoNotOptimize(primary.rows);
  }
}

BENCHMARK(BM_EngineSortNumber)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ReferenceSortNumber)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_EngineSortText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReferenceSortText)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
