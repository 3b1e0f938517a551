/* bench_syngen.cpp - generating the definition of a 1000-column grid, from a SELECT over a
 * SQLite table of 1000 columns and from a result-set description of them, against its
 * reference: compiling the text that generation produces. The goal is generation no slower
 * than that compile. */
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "model/info.h"
#include "props/props.h"
#include "syntax/syntax.h"
#include "bench_support.h"

namespace {

constexpr int kColumns = 1000;
const char16_t* kStyle = u"style(type=grid)";

std::u16string wide(const std::string& s) { return std::u16string(s.begin(), s.end()); }

/* A SQLite database with a table t of 1000 columns, alternately text and number, a key on
 * the first; removed when the program ends. */
struct WideTable {
  std::string dir, file;
  VM_HEAP heap = vm_heap_create(0);
  VmTransaction* t = nullptr;
  std::u16string select = u"select ";
  WideTable() {
    char tmpl[] = "/tmp/qx_bench_syngen_XXXXXX";
    dir = mkdtemp(tmpl);
    file = dir + "/wide.db";
    vm_trans_create(heap, u"SQLite", u"", u"", u"", u"Create=yes", 0, &t);
    vm_trans_connect(t, wide(file).c_str(), u"", u"", 0);
    std::u16string create = u"create table t (";
    for (int i = 1; i <= kColumns; i++) {
      std::u16string n = wide(std::to_string(i));
      create += (i > 1 ? u", c" : u"c") + n + (i % 2 ? u" varchar(20)" : u" numeric(9,2)") + (i == 1 ? u" primary key" : u"");
      select += (i > 1 ? u", c" : u"c") + n;
    }
    select += u" from t";
    vm_sql_execute(t, 0, (create + u")").c_str());
    vm_sql_close(t);
    vm_trans_commit(t);
  }
  ~WideTable() {
    vm_trans_disconnect(t);
    vm_heap_destroy(heap);
    unlink(file.c_str());
    rmdir(dir.c_str());
  }
};

WideTable& table() {
  static WideTable w;
  return w;
}

/* The same 1000 columns described by the caller. */
struct WideDesc {
  std::vector<unsigned char> bytes;
  WideDesc() : bytes(sizeof(GFResultSetDesc) + kColumns * sizeof(GFResultSetColumn)) {
    auto* d = (GFResultSetDesc*)bytes.data();
    d->count = kColumns;
    for (int i = 0; i < kColumns; i++) {
      GFResultSetColumn& e = d->entries[i];
      wide("c" + std::to_string(i + 1)).copy((char16_t*)e.name, GF_DESC_NAME - 1);
      e.type = i % 2 ? GF_DESC_DECIMAL : 1;
      e.length = 20;
      e.decimals = 2;
    }
  }
  const GFResultSetDesc* get() const { return (const GFResultSetDesc*)bytes.data(); }
};

void BM_GenerateGridFromSelect(benchmark::State& state) {
  WideTable& w = table();
  WCHAR error[256];
  size_t length = 0;
  for (auto _ : state) {
    WCHAR* text = gfSyntaxFromSQL(w.heap, 0, w.t, w.select.c_str(), nullptr, kStyle, error);
    if (!text) {
      state.SkipWithError("generation failed");
      return;
    }
    length = std::char_traits<char16_t>::length(text);
    gfSyntaxFree(w.heap, text);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)length * 2);
}
BENCHMARK(BM_GenerateGridFromSelect)->Unit(benchmark::kMillisecond);

void BM_GenerateGridFromDesc(benchmark::State& state) {
  static WideDesc desc;
  VM_HEAP heap = vm_heap_create(0);
  WCHAR error[256];
  size_t length = 0;
  for (auto _ : state) {
    WCHAR* text = gfSyntaxFromDesc(heap, 0, desc.get(), u"select * from t", nullptr, kStyle, error);
    if (!text) {
      state.SkipWithError("generation failed");
      break;
    }
    length = std::char_traits<char16_t>::length(text);
    gfSyntaxFree(heap, text);
  }
  vm_heap_destroy(heap);
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)length * 2);
}
BENCHMARK(BM_GenerateGridFromDesc)->Unit(benchmark::kMillisecond);

/* The reference: compiling the text the SELECT generates. */
void BM_CompileGeneratedGrid(benchmark::State& state) {
  WideTable& w = table();
  WCHAR error[GF_ERROR_TEXT_SIZE];
  WCHAR* text = gfSyntaxFromSQL(w.heap, 0, w.t, w.select.c_str(), nullptr, kStyle, error);
  if (!text) {
    state.SkipWithError("generation failed");
    return;
  }
  std::u16string source = text;
  gfSyntaxFree(w.heap, text);
  bench_compile_runs(state, source, "the generated text does not compile");
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)source.size() * 2);
}
BENCHMARK(BM_CompileGeneratedGrid)->Unit(benchmark::kMillisecond);

}  // namespace
