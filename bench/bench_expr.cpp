/* bench_expr.cpp - the expression compiler on large inputs: a 10,000-term IN list and a
 * deep arithmetic chain, compiled and freed. */
#include <benchmark/benchmark.h>

#include <string>

#include "expr/expr.h"

namespace {

/* A heap with a symbol table of two number columns, x and y. */
struct Schema {
  // Must stay declared before symbols: members are initialized in declaration order, and the
  // symbol table is created in this heap.
  VM_HEAP heap = vm_heap_create(0);
  GFExprSymbols* symbols = gfSymbolsCreate(heap, 0, 2);
  Schema() {
    // Columns are numbered from 1 in the order they are added; any other result ends the run.
    if (gfSymbolsAddColumn(symbols, u"x", 2, 10) != 1 || gfSymbolsAddColumn(symbols, u"y", 2, 10) != 2) abort();
  }
  // The symbols go first, as they live in the heap.
  ~Schema() {
    gfSymbolsFree(symbols);
    vm_heap_destroy(heap);
  }
};

std::u16string in_list(int terms) {
  std::string s = "x IN (";
  for (int i = 0; i < terms; i++) s += (i ? ", " : "") + std::to_string(i);
  s += ")";
  return std::u16string(s.begin(), s.end());
}

// For 4 terms the text is "x + y * 1 - x / 2 + y * 3"; divisors are the even numbers from 2, so
// none is zero.
std::u16string arithmetic_chain(int terms) {
  std::string s = "x";
  for (int i = 1; i < terms; i++) s += (i % 2 ? " + y * " : " - x / ") + std::to_string(i);
  return std::u16string(s.begin(), s.end());
}

void compile_loop(benchmark::State& state, const std::u16string& text) {
  Schema schema;
  WCHAR error[256];
  for (auto _ : state) {
    // Set before each compile, so each one starts at the beginning of the text.
    schema.symbols->text = text.c_str();
    GFAttrValue* root = gfCompileAttr(schema.symbols, GF_ATTR_ANY, 0, error);
    if (!root) {
      state.SkipWithError("the expression did not compile");
      break;
    }
    // Freed inside the timed loop, so the time covers compile and free, and trees do not pile up
    // over the iterations.
    gfExprFreeIn(schema.heap, (GFExprNode*)root);
  }
  state.SetBytesProcessed((int64_t)(text.size() * sizeof(char16_t) * state.iterations()));
}

void BM_CompileInList10000(benchmark::State& state) { compile_loop(state, in_list(10000)); }
void BM_CompileArithmeticChain(benchmark::State& state) {
  compile_loop(state, arithmetic_chain((int)state.range(0)));
}

}  // namespace

BENCHMARK(BM_CompileInList10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileArithmeticChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
