/* bench_compile.cpp - throughput of the syntax compiler in MB/s of source text: a large
 * definition holding what real definitions hold (real_definition.h), with the process's
 * first (cold) compile apart; one where a quarter of the objects are group totals; rapidjson
 * parsing a JSON text of the same size as the reference; a definition of band statements
 * only; many objects of one name; distinct against shared aggregates at two sizes (linear
 * growth wanted). */
#include <benchmark/benchmark.h>
#ifdef QX_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#endif

#include <chrono>
#include <string>

#include "bench_support.h"
#include "real_definition.h"
#include "syntax/syntax.h"

/* About 1.5 MB (UTF-16) of band statements. */
static std::u16string band_definition() {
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

using Clock = std::chrono::steady_clock;

/* Compiles text once (with app, the application context; NULL: none, so the screen font is
 * measured); the seconds it took, or a negative number when it did not compile. */
static double compile_seconds(const std::u16string& text, const VmAppContext* app = nullptr) {
  WCHAR error[GF_ERROR_TEXT_SIZE];
  auto start = Clock::now();
  GFControl* control = gfCompile(text.c_str(), error, app);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!control) return -1;
  gfFreeControl(control);
  return seconds;
}

/* The UTF-8 size of a text: what the definition file holds. */
static size_t utf8_bytes(const std::u16string& text) {
  size_t n = 0;
  for (char16_t c : text) n += c < 0x80 ? 1 : c < 0x800 ? 2 : (c >= 0xD800 && c < 0xE000) ? 2 : 3;
  return n;
}

/* Compiles UTF-8 text read in place, as a host compiles a definition file: the seconds it
 * took, or a negative number when it did not compile. */
static double compile_seconds_utf8(const std::string& text) {
  WCHAR error[GF_ERROR_TEXT_SIZE];
  auto start = Clock::now();
  GFControl* control = gfCompileUtf8(text.c_str(), (int32_t)text.size(), error, nullptr);
  double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!control) return -1;
  gfFreeControl(control);
  return seconds;
}

/* Compiles the text in every iteration. Counters: MB_per_s of source text (UTF-8 bytes) and
 * the size; with first set, the process's first (cold) compile in ms and its MB/s; with
 * font_start set, the first compile that measures the screen font, less a later one: what
 * starting the font machinery costs a process once. */
template <typename Compile>
static void measure_with(benchmark::State& state, size_t bytes, Compile compile, double first = -1,
                         double font_first = -1) {
  double mb = (double)bytes / 1e6;
  double total = 0;
  for (auto _ : state) {
    double t = compile();
    if (t < 0) {
      state.SkipWithError("the definition did not compile");
      break;
    }
    total += t;
    state.SetIterationTime(t);
  }
  state.counters["source_MB"] = mb;
  if (total > 0) state.counters["MB_per_s"] = mb * (double)state.iterations() / total;
  if (first > 0) {
    state.counters["first_ms"] = first * 1000;
    state.counters["first_MB_per_s"] = mb / first;
  }
  if (font_first > 0 && total > 0)
    state.counters["font_start_ms"] = (font_first - total / (double)state.iterations()) * 1000;
}

static void measure(benchmark::State& state, const std::u16string& text, double first = -1,
                    double font_first = -1) {
  measure_with(state, utf8_bytes(text), [&] { return compile_seconds(text); }, first, font_first);
}

/* Registered first, so its first compile is the process's first. That one compiles as a
 * host that lays nothing out does (qxgf): the screen font is measured only for layout. The
 * next one measures the font for the first time. */
static void BM_CompileDefinition(benchmark::State& state) {
  static const std::u16string text = [] {
    std::string utf8 = real_definition(1536 * 1024);
    return std::u16string(utf8.begin(), utf8.end()); /* ASCII */
  }();
  static VmAppContext host{};
  static const double first = (host.no_layout = 1, compile_seconds(text, &host));
  static const double font_first = compile_seconds(text);
  measure(state, text, first, font_first);
}
BENCHMARK(BM_CompileDefinition)->Unit(benchmark::kMillisecond)->UseManualTime();

/* The same table where a quarter of the objects are computes of group totals. */
static void BM_CompileAggregateDefinition(benchmark::State& state) {
  static const std::u16string text = [] {
    std::string utf8 = aggregate_definition(1536 * 1024);
    return std::u16string(utf8.begin(), utf8.end()); /* ASCII */
  }();
  measure(state, text);
}
BENCHMARK(BM_CompileAggregateDefinition)->Unit(benchmark::kMillisecond)->UseManualTime();

/* The two definitions above compiled from their UTF-8 bytes, as a host reads a file. */
static void BM_CompileDefinitionUtf8(benchmark::State& state) {
  static const std::string text = real_definition(1536 * 1024);
  measure_with(state, text.size(), [&] { return compile_seconds_utf8(text); });
}
BENCHMARK(BM_CompileDefinitionUtf8)->Unit(benchmark::kMillisecond)->UseManualTime();

static void BM_CompileAggregateDefinitionUtf8(benchmark::State& state) {
  static const std::string text = aggregate_definition(1536 * 1024);
  measure_with(state, text.size(), [&] { return compile_seconds_utf8(text); });
}
BENCHMARK(BM_CompileAggregateDefinitionUtf8)->Unit(benchmark::kMillisecond)->UseManualTime();

#ifdef QX_BENCH_RAPIDJSON
/* The reference: rapidjson parses a JSON text of the definition's size into a document (an
 * array of objects with names, texts, numbers and a nested font, as commands.sh writes). */
static void BM_JsonReference(benchmark::State& state) {
  static const std::string text = [] {
    size_t size = real_definition(1536 * 1024).size();
    std::string json = "[";
    char item[200];
    for (int n = 1; json.size() < size - 200; n++) {
      std::snprintf(item, sizeof item,
                    "{\"name\":\"t%d\",\"text\":\"label %d\",\"x\":%d,\"y\":4,\"width\":200,"
                    "\"font\":{\"face\":\"Tahoma\",\"height\":-8}},",
                    n, n, n);
      json += item;
    }
    return json + "{}]";
  }();
  double mb = (double)text.size() / 1e6;
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    double t = std::chrono::duration<double>(Clock::now() - start).count();
    if (document.HasParseError()) {
      state.SkipWithError("the JSON text did not parse");
      break;
    }
    total += t;
    state.SetIterationTime(t);
  }
  state.counters["source_MB"] = mb;
  if (total > 0) state.counters["MB_per_s"] = mb * (double)state.iterations() / total;
}
BENCHMARK(BM_JsonReference)->Unit(benchmark::kMillisecond)->UseManualTime();
#endif

/* Band statements only: the scanner and the statement readers without objects. */
static void BM_CompileBandStatements(benchmark::State& state) {
  static const std::u16string text = band_definition();
  measure(state, text);
}
BENCHMARK(BM_CompileBandStatements)->Unit(benchmark::kMillisecond)->UseManualTime();


/* 20,000 objects of one name: each after the first gets the next free "name_n". */
static void BM_CompileSameNamedObjects(benchmark::State& state) {
  std::u16string text = u"release 9;\n";
  for (int i = 0; i < state.range(0); i++)
    text += u"text(band=detail name=t text=\"a\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")\n";
  bench_compile_runs(state, text, "the definition did not compile");
}
BENCHMARK(BM_CompileSameNamedObjects)->Arg(20000)->Unit(benchmark::kMillisecond);

/* Computes each summing its own expression over all rows: distinct aggregates, against the
 * same number of computes all summing one expression (shared). Compile time should grow
 * alike for both, in proportion to the count. */
static std::u16string aggregates(int count, bool distinct) {
  std::u16string text =
      u"release 9;\n"
      u"table(column=(type=number name=amount dbname=\"amount\")"
      u" retrieve=\"select amount from t\")\n";
  for (int i = 0; i < count; i++) {
    std::string n = std::to_string(i), k = distinct ? n : "1";
    std::string line = "compute(band=summary name=c" + n + " expression=\"sum(amount * " + k +
                       " for all)\" x=\"1\" y=\"1\" width=\"10\" height=\"10\")\n";
    text += std::u16string(line.begin(), line.end());
  }
  return text;
}

static void BM_CompileDistinctAggregates(benchmark::State& state) {
  measure(state, aggregates((int)state.range(0), true));
}
static void BM_CompileSharedAggregates(benchmark::State& state) {
  measure(state, aggregates((int)state.range(0), false));
}
BENCHMARK(BM_CompileDistinctAggregates)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)
    ->UseManualTime()->Iterations(1);
BENCHMARK(BM_CompileSharedAggregates)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)
    ->UseManualTime()->Iterations(1);
