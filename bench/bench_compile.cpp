/* bench_compile.cpp - throughput of the syntax compiler on a large synthetic definition
 * made of every statement the compiler reads. */
#include <benchmark/benchmark.h>

#include <string>

#include "syntax/syntax.h"

/* About 1.5 MB (UTF-16) of band statements. */
static std::u16string synthetic_definition() {
  std::u16string text = u"$SXExport generated for the benchmark\nrelease 9;\n";
  for (int i = 0; text.size() * sizeof(char16_t) < 1536 * 1024; i++) {
    std::string n = std::to_string(i);
    std::u16string num(n.begin(), n.end());
    text += u"header[2](height=" + num + u" color=\"" + num +
            u"\" pointer=\"Arrow!\")\n";
    text += u"detail(height=" + num + u" height.autosize=no color=\"16777215\")\n";
    text += u"footer(height=(-" + num + u")) summary(height=" + num + u") combine()\n";
  }
  return text;
}

static void BM_CompileDefinition(benchmark::State& state) {
  std::u16string text = synthetic_definition();
  size_t bytes = text.size() * sizeof(char16_t);
  WCHAR error[GF_ERROR_TEXT_SIZE];
  for (auto _ : state) {
    GFControl* control = gfCompile(text.c_str(), error, nullptr);
    if (!control) {
      state.SkipWithError("the synthetic definition did not compile");
      break;
    }
    gfFreeControl(control);
  }
  state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
  state.counters["definition_MB"] = (double)bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_CompileDefinition)->Unit(benchmark::kMillisecond);


/* 20,000 objects of one name: each after the first gets the next free "name_n". */
static void BM_CompileSameNamedObjects(benchmark::State& state) {
  std::u16string text = u"release 9;\n";
  for (int i = 0; i < state.range(0); i++)
    text += u"text(band=detail name=t text=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")\n";
  WCHAR error[GF_ERROR_TEXT_SIZE];
  for (auto _ : state) {
    GFControl* control = gfCompile(text.c_str(), error, nullptr);
    if (!control) {
      state.SkipWithError("the definition did not compile");
      break;
    }
    gfFreeControl(control);
  }
}
BENCHMARK(BM_CompileSameNamedObjects)->Arg(20000)->Unit(benchmark::kMillisecond);
