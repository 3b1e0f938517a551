/* bench_blobtext.cpp - the blob text of a Gridform's full state of about 10 MB (60,000 rows of
 * a number and a text of 80 characters): written (gfBlobTextWrite) and read (gfBlobTextRead)
 * beside a table-driven hex codec (a 256-entry table of digit pairs to write, a 256-entry
 * table of nibbles to read) on the same bytes in the same run; and GetFullState into a
 * string variable through the call frame, whose peak memory is set beside the blob plus its
 * text. Counters: "bytes" the state's size; "peak_over_blob_text" the peak bytes the VM
 * heaps and malloc held above the start during the call, divided by blob + text bytes
 * (at most 1.1 when the text goes into the variable without a second copy). */
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "api/blobtext.h"
#include "bench_support.h"

namespace {

/* A Gridform window of 60,000 rows (id, an 80-character name) and its full-state blob. */
struct State {
  GFControl* control = nullptr;
  HWND frame = nullptr, window = nullptr;
  VM_HEAP heap = vm_heap_create(0);
  VmObject* self = nullptr;
  std::vector<uint8_t> bytes;

  State() {
    const char16_t* text =
        u"release 9;\ndetail(height=20)\ntable(column=(type=long name=id dbname=\"id\")\n"
        u" column=(type=char(80) name=name dbname=\"name\"))\n"
        u"column(band=detail id=2 name=name x=\"1\" y=\"1\" width=\"200\" height=\"16\")\n";
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(text, error, nullptr);
    std::u16string name(80, u'a');
    for (int32_t r = 0; r < 60000; r++) {
      int32_t id = r + 1;
      for (int k = 0; k < 80; k++) name[k] = (char16_t)(u'a' + (r * 7 + k) % 26);
      gfRowStoreCopy(control, r, 1, &id);
      gfRowStoreCopy(control, r, 2, name.c_str());
    }
    bench_frame_class();
    frame = CreateWindowW(kBenchFrameClass, u"", 0, 0, 0, 240, 320, nullptr, nullptr, nullptr, nullptr);
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD, 0, 0, 220, 300, frame, (HMENU)7, nullptr, control);
    self = vm_object_new(heap, 0x407D, nullptr);
    vm_object_set_hwnd(self, window);
    void* data = nullptr;
    int32_t rows = 0;
    int32_t size = gfFullStateBlob(window, &data, &rows);
    if (size > 0) bytes.assign((uint8_t*)data, (uint8_t*)data + size);
    gfFreeBlob(window, data);
  }
  ~State() {
    vm_object_release(self);
    DestroyWindow(window);
    DestroyWindow(frame);
    vm_heap_destroy(heap);
  }
};

State& state_of() {
  static State s;
  return s;
}

/* ---- The reference codec ------------------------------------------------------------------ */

struct Tables {
  char16_t pairs[256][2];                 /* byte -> its two upper-case digits */
  int8_t nibbles[256];                    /* character -> its value, -1 for a non-digit */
  Tables() {
    static const char digits[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; b++) pairs[b][0] = (char16_t)digits[b >> 4], pairs[b][1] = (char16_t)digits[b & 15];
    std::memset(nibbles, -1, sizeof nibbles);
    for (int d = 0; d < 16; d++) {
      nibbles[(unsigned char)digits[d]] = (int8_t)d;
      nibbles[(unsigned char)"0123456789abcdef"[d]] = (int8_t)d;
    }
  }
};
const Tables tables;

void reference_write(const uint8_t* bytes, size_t n, std::u16string* out) {
  out->resize(6 + 2 * n);
  char16_t* at = out->data();
  std::memcpy(at, u"SXBLOB", 12);
  at += 6;
  for (size_t i = 0; i < n; i++, at += 2) std::memcpy(at, tables.pairs[bytes[i]], 4);
}

bool reference_read(const std::u16string& text, std::vector<uint8_t>* out) {
  size_t n = (text.size() - 6) / 2;
  out->resize(n);
  const char16_t* p = text.data() + 6;
  for (size_t i = 0; i < n; i++, p += 2) {
    if (p[0] > 255 || p[1] > 255) return false;
    int hi = tables.nibbles[p[0]], lo = tables.nibbles[p[1]];
    if ((hi | lo) < 0) return false;
    (*out)[i] = (uint8_t)(hi << 4 | lo);
  }
  return true;
}

/* ---- Runs --------------------------------------------------------------------------------- */

void BM_BlobTextWrite(benchmark::State& st) {
  State& s = state_of();
  for (auto _ : st) {
    WCHAR* text = gfBlobTextWrite(s.heap, 0, s.bytes.data(), (uint32_t)s.bytes.size());
    benchmark::DoNotOptimize(text);
    vm_mem_free(s.heap, text);
  }
  st.counters["bytes"] = (double)s.bytes.size();
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s.bytes.size());
}
BENCHMARK(BM_BlobTextWrite)->Unit(benchmark::kMillisecond);

void BM_ReferenceWrite(benchmark::State& st) {
  State& s = state_of();
  std::u16string text;
  for (auto _ : st) {
    reference_write(s.bytes.data(), s.bytes.size(), &text);
    benchmark::DoNotOptimize(text.data());
    std::u16string().swap(text);          /* a new text each time, as the codec makes */
  }
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s.bytes.size());
}
BENCHMARK(BM_ReferenceWrite)->Unit(benchmark::kMillisecond);

void BM_BlobTextRead(benchmark::State& st) {
  State& s = state_of();
  WCHAR* text = gfBlobTextWrite(s.heap, 0, s.bytes.data(), (uint32_t)s.bytes.size());
  for (auto _ : st) {
    void* blob = nullptr;
    if (gfBlobTextRead(s.heap, text, &blob)) st.SkipWithError("the text did not read");
    benchmark::DoNotOptimize(blob);
    vm_mem_free(s.heap, blob);
  }
  vm_mem_free(s.heap, text);
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s.bytes.size());
}
BENCHMARK(BM_BlobTextRead)->Unit(benchmark::kMillisecond);

void BM_ReferenceRead(benchmark::State& st) {
  State& s = state_of();
  std::u16string text;
  reference_write(s.bytes.data(), s.bytes.size(), &text);
  std::vector<uint8_t> out;
  for (auto _ : st) {
    if (!reference_read(text, &out)) st.SkipWithError("the text did not read");
    benchmark::DoNotOptimize(out.data());
    std::vector<uint8_t>().swap(out);
  }
  st.SetBytesProcessed((int64_t)st.iterations() * (int64_t)s.bytes.size());
}
BENCHMARK(BM_ReferenceRead)->Unit(benchmark::kMillisecond);

/* Bytes the process holds for data now: malloc's (arenas and mapped blocks) and the VM's
 * huge regions. */
size_t held_bytes() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd + vm_huge_region_bytes(nullptr) + vm_large_block_bytes(nullptr);
}

/* GetFullState into a string variable: the peak the call holds above its start (sampled by
 * a second thread) against the blob plus its text. */
void BM_GetFullStateAsText(benchmark::State& st) {
  State& s = state_of();
  double worst = 0;
  for (auto _ : st) {
    VmValue initial, ref;
    vm_string_value(s.heap, u"", &initial);
    vm_event_arg_ref(s.heap, &initial, &ref);
    VmCall c{};
    c.heap = s.heap;
    c.self = s.self;
    c.argc = 1;
    c.args = &ref;
    vm_null_value(VM_T_ANY, &c.result);
    malloc_trim(0);
    size_t start = held_bytes();
    std::atomic<bool> running{true};
    std::atomic<size_t> peak{start};
    std::thread sampler([&] {
      while (running.load(std::memory_order_relaxed)) {
        size_t now = held_bytes();
        if (now > peak.load()) peak.store(now);
        std::this_thread::yield();
      }
    });
    GF_GetFullState(&c, 1);
    running = false;
    sampler.join();
    size_t blob = s.bytes.size(), text = 4 * blob + 14;
    double ratio = (double)(peak.load() - start) / (double)(blob + text);
    if (ratio > worst) worst = ratio;
    vm_value_release(s.heap, &c.result);
    vm_event_arg_free(s.heap, &ref);
  }
  st.counters["bytes"] = (double)s.bytes.size();
  st.counters["peak_over_blob_text"] = worst;
}
BENCHMARK(BM_GetFullStateAsText)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
