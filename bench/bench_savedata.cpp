/* bench_savedata.cpp - saved rows: 100,000 rows of 20 mixed columns written as data streams
 * into a storage file and loaded back, beside an fwrite and an fread of the same number of
 * bytes and beside retrieving the same rows from a SQLite file, in the same run; change
 * blobs applied (10,000 changes into 100,000 rows, and twice both), whose times must grow
 * linearly; and the memory a full-state blob takes at its peak against its size. */
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/data.h"
#include "store/store.h"
#include "syntax/syntax.h"

namespace {

constexpr int kRows = 100000;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

/* Twenty columns: four each of long, text, number, decimal and date. */
std::u16string definition() {
  std::u16string columns, names;
  const char16_t* types[] = {u"long", u"char(24)", u"number", u"decimal(2)", u"date"};
  for (int j = 0; j < 20; j++) {
    std::u16string name = u"c" + std::u16string(1, (char16_t)(u'a' + j));
    columns += u" column=(type=" + std::u16string(types[j % 5]) + u" name=" + name + u" dbname=\"" + name +
               u"\"" + (j == 0 ? u" key=yes" : u"") + u")\n";
    names += (j ? u", " : u"") + name;
  }
  return u"release 9;\ntable(" + columns + u" retrieve=\"select " + names + u" from t\" update=\"t\")\n";
}

/* The benchmark's database of kRows rows, made once per process in /tmp. */
const std::string& database() {
  static const std::string path = [] {
    std::string p = "/tmp/qx_bench_savedata_" + std::to_string(getpid()) + ".db";
    std::string create = "create table t (", insert = "insert into t values (";
    const char* types[] = {"integer", "varchar(24)", "real", "decimal(12,2)", "date"};
    for (int j = 0; j < 20; j++) {
      create += std::string(j ? ", " : "") + "c" + (char)('a' + j) + " " + types[j % 5];
      insert += j ? ", ?" : "?";
    }
    bench_make_sqlite(p, create + ")", insert + ")", kRows, [](sqlite3_stmt* ins, int i) {
      char text[64];
      for (int j = 0; j < 20; j++) {
        switch (j % 5) {
          case 0: sqlite3_bind_int(ins, j + 1, j ? i % 1000 : i); break;
          case 1:
            std::snprintf(text, sizeof text, "Customer %d/%d", i, j);
            sqlite3_bind_text(ins, j + 1, text, -1, SQLITE_TRANSIENT);
            break;
          case 2: sqlite3_bind_double(ins, j + 1, i * 0.25 + j); break;
          case 3: sqlite3_bind_double(ins, j + 1, (i % 100000) / 100.0); break;
          default:
            std::snprintf(text, sizeof text, "20%02d-%02d-%02d", i % 30, i % 12 + 1, i % 28 + 1);
            sqlite3_bind_text(ins, j + 1, text, -1, SQLITE_TRANSIENT);
        }
      }
    });
    std::atexit([] { std::remove(database().c_str()); });
    return p;
  }();
  return path;
}

/* A control of the definition retrieved from the database: NULL when rows are missing. */
GFControl* retrieved(double* seconds) {
  static const std::u16string text = definition();
  WCHAR error[GF_ERROR_TEXT_SIZE];
  GFControl* control = gfCompile(text.c_str(), error, nullptr);
  const std::string& file = database();
  std::u16string wide(file.begin(), file.end());
  bench_connect_sqlite(control, wide.c_str());
  gfAttachControl(control, nullptr);
  auto start = Clock::now();
  int32_t rows = gfRetrieveRows(control, 1, nullptr);
  *seconds = seconds_since(start);
  gfDetachControl(control);
  if (rows != kRows) {
    gfFreeControl(control);
    return nullptr;
  }
  return control;
}

std::string file_name(const char* what) { return "/tmp/qx_bench_" + std::string(what) + "_" + std::to_string(getpid()); }

/* Writes the control's data streams into a new storage file: its bytes, or 0 on failure. */
long save_file(GFControl* control, const std::u16string& name) {
  IStorage* root = nullptr;
  if (SXStgCreateDocfile(name.c_str(), 0x1012, 0, &root) != S_OK) return 0;
  bool ok = gfWriteDataStreamsOf(root, control, 0) == 0 && root->lpVtbl->Commit(root, 0) >= 0;
  root->lpVtbl->Release(root);
  std::FILE* f = std::fopen(std::string(name.begin(), name.end()).c_str(), "rb");
  long size = 0;
  if (f && std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
  if (f) std::fclose(f);
  return ok ? size : 0;
}

/* fwrite of size bytes into a new file, and fread of them into a new block, as the save
 * and the load do: the seconds of each. */
void file_reference(long size, double* write_seconds, double* read_seconds) {
  std::string name = file_name("reference");
  std::vector<char> bytes((size_t)size, 'x');
  auto start = Clock::now();
  std::FILE* f = std::fopen(name.c_str(), "wb");
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  *write_seconds = seconds_since(start);
  start = Clock::now();
  char* back = static_cast<char*>(std::malloc((size_t)size));
  f = std::fopen(name.c_str(), "rb");
  size_t n = std::fread(back, 1, (size_t)size, f);
  std::fclose(f);
  *read_seconds = seconds_since(start);
  std::free(back);
  std::remove(name.c_str());
  if (n != (size_t)size) *read_seconds = -1;
}

/* Each iteration: retrieve the rows, save them into a storage file and load them into a
 * fresh control (each timed; the load's opening of the file apart too), then an fwrite and
 * an fread of the file's bytes. Counters: the retrieve's time over the load's, the load's
 * over fread's, the save's over fwrite's. */
void BM_SaveAndLoad(benchmark::State& state) {
  std::string narrow = file_name("savedata");
  std::u16string name(narrow.begin(), narrow.end());
  double retrieve = 0, save = 0, load = 0, open = 0, fwrite_s = 0, fread_s = 0;
  long bytes = 0;
  for (auto _ : state) {
    double retrieve_seconds = 0;
    GFControl* source = retrieved(&retrieve_seconds);
    if (!source) {
      state.SkipWithError("the retrieve did not bring every row");
      break;
    }
    retrieve += retrieve_seconds;
    auto start = Clock::now();
    bytes = save_file(source, name);
    double s = seconds_since(start);
    WCHAR error[GF_ERROR_TEXT_SIZE];
    static const std::u16string text = definition();
    GFControl* target = gfCompile(text.c_str(), error, nullptr);
    start = Clock::now();
    IStorage* root = nullptr;
    bool opened = SXStgOpenStorage(name.c_str(), nullptr, 0x20, nullptr, 0, &root) == S_OK;
    open += seconds_since(start);
    int answer = opened ? gfLoadDataStorageOf(root, target, 0) : -8;
    if (root) root->lpVtbl->Release(root);
    double l = seconds_since(start);
    if (!bytes || answer || target->table->buffers[GF_PRIMARY].count != kRows)
      state.SkipWithError("the rows did not save and load whole");
    gfFreeControl(target);
    gfFreeControl(source);
    double w = 0, r = 0;
    file_reference(bytes, &w, &r);
    save += s, load += l, fwrite_s += w, fread_s += r;
    state.SetIterationTime(l);
  }
  std::remove(narrow.c_str());
  state.counters["file_bytes"] = (double)bytes;
  state.counters["save_ms"] = save * 1000 / state.iterations();
  state.counters["load_ms"] = load * 1000 / state.iterations();
  state.counters["open_ms"] = open * 1000 / state.iterations();
  state.counters["fwrite_ms"] = fwrite_s * 1000 / state.iterations();
  state.counters["fread_ms"] = fread_s * 1000 / state.iterations();
  state.counters["retrieve_ms"] = retrieve * 1000 / state.iterations();
  state.counters["retrieve_over_load"] = load > 0 ? retrieve / load : 0;
  state.counters["load_over_fread"] = fread_s > 0 ? load / fread_s : 0;
  state.counters["save_over_fwrite"] = fwrite_s > 0 ? save / fwrite_s : 0;
}

/* A control of rows rows of the definition's first two columns, ids 1 .. rows. */
const char16_t kSmall[] =
    u"release 9;\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes)\n"
    u" column=(type=char(20) name=name dbname=\"name\" update=yes)\n"
    u" retrieve=\"select id, name from t\" update=\"t\")\n";

GFControl* filled(int32_t rows) {
  WCHAR error[GF_ERROR_TEXT_SIZE];
  GFControl* control = gfCompile(kSmall, error, nullptr);
  if (gfBufferReserve(control->heap, control->table, GF_PRIMARY, rows) != 0) std::abort();   /* no memory for the rows */
  for (int32_t r = 0; r < rows; r++) {
    int32_t id = r + 1;
    gfRowStoreCopy(control, r, 1, &id);
    gfRowStoreCopy(control, r, 2, u"unchanged");
  }
  return control;
}

/* A copy of a control through its full-state blob, its rows loaded: another owner, or with
 * same_owner the control itself going on (as a container's control does). */
GFControl* copy_of(GFControl* a, bool same_owner) {
  void* blob = nullptr;
  int32_t rows = 0;
  int32_t size = gfFullStateBlobOf(a, &blob, &rows);
  IStorage* storage = nullptr;
  GFControl* b = nullptr;
  if (size > 0 && gfApplyFullStateOf(nullptr, blob, nullptr, (uint32_t)size, &storage, &b) > 0) {
    if ((same_owner && !gfContinueSavedIdentity(storage, b)) || gfLoadDataStorageOf(storage, b, 1) != 0)
      std::abort();                       /* the copy did not load whole */
  }
  if (storage) storage->lpVtbl->Release(storage);
  vm_mem_free(a->heap, blob);
  return b;
}

/* range(0) changes (every other one a new row) made in B, a copy of A holding range(1) rows;
 * each iteration applies B's change blob to A restored afresh from its state, timed alone. */
void BM_ApplyChanges(benchmark::State& state) {
  int32_t changes = (int32_t)state.range(0), rows = (int32_t)state.range(1);
  GFControl* a = filled(rows);
  GFControl* b = copy_of(a, false);
  for (int32_t k = 0; k < changes; k++) {
    if (k % 2) {
      int32_t row = gfRowInitialValues(b);
      gfRowChangeValue(b, row, 2, vm_mem_strdup(b->heap, u"inserted", 0));
    } else {
      gfRowChangeValue(b, (int32_t)((int64_t)k * rows / changes), 2, vm_mem_strdup(b->heap, u"edited", 0));
    }
  }
  void* blob = nullptr;
  int32_t count = 0;
  int32_t size = gfChangesBlobOf(b, &blob, &count);
  for (auto _ : state) {
    GFControl* target = copy_of(a, true);
    auto start = Clock::now();
    int answer = gfApplyChangesOf(target, blob, (uint32_t)size);
    state.SetIterationTime(seconds_since(start));
    if (answer != 0 || target->table->buffers[GF_PRIMARY].count != rows + changes / 2) {
      std::fprintf(stderr, "answer %d, rows %d\n", answer, target->table->buffers[GF_PRIMARY].count);
      state.SkipWithError("the changes did not apply");
    }
    gfFreeControl(target);
  }
  state.counters["blob_bytes"] = size;
  state.counters["changes"] = count;
  vm_mem_free(b->heap, blob);
  gfFreeControl(a);
  gfFreeControl(b);
}

/* Bytes in use from malloc (its heap and its mapped blocks) and the engine's huge regions. */
size_t in_use() {
  struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd + vm_huge_region_bytes(nullptr) + vm_large_block_bytes(nullptr);
}

/* The steps of a full-state blob with the memory in use after each: the storage written in
 * memory, then its bytes copied out as the blob while the storage still lives (the peak).
 * Counters: the blob's size and the peak over it. */
void BM_FullStateBlobPeak(benchmark::State& state) {
  double seconds = 0;
  GFControl* control = retrieved(&seconds);
  if (!control) {
    state.SkipWithError("the retrieve did not bring every row");
    return;
  }
  double peak = 0;
  uint32_t size = 0;
  for (auto _ : state) {
    size_t base = in_use();
    auto start = Clock::now();
    IStorage* storage = nullptr;
    if (SXStgCreateMemory(nullptr, 0x1012, 0, &storage) != S_OK) std::abort();
    if (gfWriteFullStateOf(control, storage, 1) < 0) state.SkipWithError("the state did not write");
    void* blob = SXStgSaveToBlob(storage, control->heap, control->group, &size);
    peak = (double)(in_use() - base);
    storage->lpVtbl->Release(storage);
    state.SetIterationTime(seconds_since(start));
    if (!blob) state.SkipWithError("no blob");
    vm_mem_free(control->heap, blob);
  }
  gfFreeControl(control);
  state.counters["blob_bytes"] = size;
  state.counters["peak_bytes"] = peak;
  state.counters["peak_over_size"] = size ? peak / size : 0;
}

}  // namespace

BENCHMARK(BM_SaveAndLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);
BENCHMARK(BM_ApplyChanges)->Args({10000, 100000})->Args({20000, 200000})->Unit(benchmark::kMillisecond)
    ->UseManualTime()->Iterations(5);
BENCHMARK(BM_FullStateBlobPeak)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
