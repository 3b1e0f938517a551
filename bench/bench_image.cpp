/* bench_image.cpp - compiled images against syntax text, on bench_compile's large definition
 * (real_definition.h): loading a control from its image against compiling its text (goal:
 * ten times faster) and against only reading the image's bytes into a heap; writing the
 * image against writing the syntax text. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "api/host_support.h"
#include "real_definition.h"
#include "store/image_io.h"
#include "store/store.h"

using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/* The large definition, compiled once (as a host that lays nothing out), and its text. */
struct Large {
  std::u16string text;
  VmAppContext host{};
  GFControl* control = nullptr;
  std::vector<uint8_t> image;
  Large() {
    std::string utf8 = real_definition(1536 * 1024);
    text.assign(utf8.begin(), utf8.end());          /* ASCII */
    host.no_layout = 1;
    WCHAR error[GF_ERROR_TEXT_SIZE];
    control = gfCompile(text.c_str(), error, &host);
    image = write_image();
  }
  /* The control's image through a storage stream in memory, read back whole. */
  std::vector<uint8_t> write_image() const {
    std::vector<uint8_t> out;
    IStorage* root = nullptr;
    if (!control || SXStgCreateMemory(nullptr, 0, 0, &root) != S_OK) return out;
    IStream* stream = nullptr;
    root->lpVtbl->CreateStream(root, u"object", 0x1012, 0, 0, &stream);
    {
      GFImageWriter writer(control->heap, u"bench");
      writer.output = stream;
      if (gfSerializeRoot(&writer, control) && gfWriteObjectStream(&writer)) {
        STATSTG description;
        stream->lpVtbl->Stat(stream, &description, STATFLAG_NONAME);
        out.resize(description.cbSize.LowPart);
        LARGE_INTEGER zero{};
        stream->lpVtbl->Seek(stream, zero, 0, nullptr);
        ULONG read = 0;
        stream->lpVtbl->Read(stream, out.data(), (ULONG)out.size(), &read);
      }
    }
    stream->lpVtbl->Release(stream);
    root->lpVtbl->Release(root);
    return out;
  }
};

static Large& large() {
  static Large instance;
  return instance;
}

/* The mean seconds of n compiles of the text. */
static double compile_seconds(int n) {
  double total = 0;
  for (int i = 0; i < n; i++) {
    WCHAR error[GF_ERROR_TEXT_SIZE];
    auto start = Clock::now();
    GFControl* control = gfCompile(large().text.c_str(), error, &large().host);
    total += seconds_since(start);
    gfFreeControl(control);
  }
  return total / n;
}

/* The mean seconds of n reads of the image's bytes into a heap (what any load must do). */
static double read_seconds(int n) {
  double total = 0;
  for (int i = 0; i < n; i++) {
    VM_HEAP heap = vm_heap_create(8192);
    auto start = Clock::now();
    auto* bytes = static_cast<uint8_t*>(vm_mem_alloc(heap, large().image.size(), 0));
    memcpy(bytes, large().image.data(), large().image.size());
    benchmark::DoNotOptimize(bytes);
    total += seconds_since(start);
    vm_heap_destroy(heap);
  }
  return total / n;
}

/* Loads the control from its image in every iteration. Counters: the image's size, how many
 * times faster than compiling the text (compile_x) and how many times slower than reading
 * the image's bytes (read_x). */
static void BM_LoadImage(benchmark::State& state) {
  const std::vector<uint8_t>& image = large().image;
  if (image.empty()) {
    state.SkipWithError("the definition has no image");
    return;
  }
  double total = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    GFControl* control = gfLoadMemorySized(image.data(), image.size());
    double t = seconds_since(start);
    if (!control) {
      state.SkipWithError("the image did not load");
      break;
    }
    gfFreeControl(control);
    total += t;
    state.SetIterationTime(t);
  }
  if (total <= 0) return;
  double load = total / (double)state.iterations();
  state.counters["image_MB"] = (double)image.size() / 1e6;
  state.counters["compile_ms"] = compile_seconds(3) * 1000;
  state.counters["compile_x"] = state.counters["compile_ms"] / (load * 1000);
  state.counters["read_x"] = load / read_seconds(20);
}
BENCHMARK(BM_LoadImage)->Unit(benchmark::kMillisecond)->UseManualTime();

/* Writes the control's image (into memory) in every iteration. */
static void BM_WriteImage(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(large().write_image());
  state.counters["image_MB"] = (double)large().image.size() / 1e6;
}
BENCHMARK(BM_WriteImage)->Unit(benchmark::kMillisecond);

/* Writes the control's syntax text in every iteration: what the image writer stands beside. */
static void BM_WriteSyntax(benchmark::State& state) {
  for (auto _ : state) {
    VM_HEAP heap = vm_heap_create(0);
    WCHAR* text = nullptr;
    if (gfHostSyntax(large().control, heap, &text) != 0) state.SkipWithError("no syntax");
    benchmark::DoNotOptimize(text);
    vm_heap_destroy(heap);
  }
}
BENCHMARK(BM_WriteSyntax)->Unit(benchmark::kMillisecond);
