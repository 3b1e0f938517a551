/* bench_syntax.cpp - throughput of the syntax compiler and of the syntax writer on a large
 * generated definition (1000 columns, 10,000 objects) and on ones of half and a quarter of its
 * size: equal MB/s at every size means the work grows linearly. */
#include <benchmark/benchmark.h>

#include <string>

#include "syntax/syntax.h"
#include "props/props.h"
#include "bench_support.h"

static std::u16string wide(int value) {
  std::string s = std::to_string(value);
  return std::u16string(s.begin(), s.end());
}

/* A grouped definition: a table of `columns` columns, one column object for each, then texts,
 * computes, lines and rectangles in turn up to `objects` objects in all. */
static std::u16string generated_definition(int columns, int objects) {
  std::u16string text = u"release 9;\ngridform(processing=0 units=1)\n"
                        u"header(height=40) summary(height=30) footer(height=30) "
                        u"detail(height=80)\n"
                        u"table(";
  for (int i = 1; i <= columns; i++) {
    std::u16string n = wide(i);
    text += i % 2 ? u"column=(type=char(20) name=c" + n + u" dbname=\"t.c" + n + u"\")\n"
                  : u"column=(type=number name=c" + n + u" dbname=\"t.c" + n + u"\")\n";
  }
  text += u"retrieve=\"SELECT * FROM t\" update=\"t\" updatewhere=1)\n"
          u"group(level=1 header.height=20 trailer.height=20 by=(\"c1\"))\n";
  for (int i = 1; i <= columns && i <= objects; i++) {
    std::u16string n = wide(i);
    text += u"column(band=detail id=" + n + u" name=c" + n + u" x=\"" + wide(i * 10) +
            u"\" y=\"4\" width=\"90\" height=\"16\" tabsequence=" + n +
            u" alignment=\"1\" border=\"0\" color=\"0\" font.face=\"Tahoma\" font.height=\"-8\" "
            u"background.mode=\"1\" edit.limit=20 edit.autoselect=yes)\n";
  }
  for (int i = columns + 1; i <= objects; i++) {
    std::u16string n = wide(i);
    std::u16string place = u" x=\"" + wide(i % 5000) + u"\" y=\"2\" width=\"80\" height=\"14\"";
    int column = 2 * (i % (columns / 2)) + 2; /* a number column */
    switch (i % 4) {
      case 0:
        text += u"text(band=header name=t" + n + u" text=\"Label ~\"" + n + u"~\"\"" + place +
                u" alignment=\"2\" font.face=\"Arial\" font.weight=\"700\")\n";
        break;
      case 1:
        text += u"compute(band=trailer.1 name=k" + n + u" expression=\"sum(c" + wide(column) +
                u" for group 1) * 2\" format=\"#,##0.00\"" + place + u")\n";
        break;
      case 2:
        text += u"line(band=footer name=l" + n + u" x1=\"" + wide(i % 5000) +
                u"\" y1=\"1\" x2=\"" + wide(i % 5000 + 50) +
                u"\" y2=\"1\" pen.style=\"0\" pen.width=\"2\" pen.color=\"0\")\n";
        break;
      default:
        text += u"rectangle(band=summary name=r" + n + place +
                u" brush.hatch=\"6\" brush.color=\"255\" pen.color=\"0\" visible=\"1\tc" +
                wide(column) + u" > 0\")\n";
        break;
    }
  }
  return text;
}

/* Compiles the definition of state.range(0) columns and state.range(1) objects. */
static void BM_CompileSyntax(benchmark::State& state) {
  std::u16string text = generated_definition((int)state.range(0), (int)state.range(1));
  /* bytes per second are those of the source text as a file holds it: UTF-8 */
  size_t bytes = (size_t)qx_utf16_to_utf8(text.c_str(), nullptr, 0);
  bench_compile_runs(state, text, "the generated definition did not compile");
  state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
  state.counters["definition_MB"] = (double)bytes / 1e6;
}

/* Writes the compiled definition back as syntax text (the bytes counted are those written,
 * as UTF-8). */
static void BM_WriteSyntax(benchmark::State& state) {
  std::u16string text = generated_definition((int)state.range(0), (int)state.range(1));
  WCHAR error[GF_ERROR_TEXT_SIZE];
  GFControl* control = gfCompile(text.c_str(), error, nullptr);
  if (!control) {
    state.SkipWithError("the generated definition did not compile");
    return;
  }
  size_t bytes = 0;
  for (auto _ : state) {
    VM_HEAP out = vm_heap_create(0);
    GFDescribeContext d{};
    d.scratch_heap = d.out_heap = out;
    d.control = control;
    bytes = gfGenerateSyntax(&d) == 0 && d.text ? (size_t)qx_utf16_to_utf8(d.text, nullptr, 0) : 0;
    vm_heap_destroy(out);
    if (bytes == 0) {
      state.SkipWithError("the writer produced no text");
      break;
    }
  }
  gfFreeControl(control);
  state.SetBytesProcessed((int64_t)(bytes * state.iterations()));
  state.counters["written_MB"] = (double)bytes / 1e6;
}

BENCHMARK(BM_CompileSyntax)
    ->Args({250, 2500})
    ->Args({500, 5000})
    ->Args({1000, 10000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteSyntax)
    ->Args({250, 2500})
    ->Args({500, 5000})
    ->Args({1000, 10000})
    ->Unit(benchmark::kMillisecond);
