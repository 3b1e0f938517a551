/* bench_html_action.cpp - the posted context of an interactive page.
 *
 * Replay: 1,000 changed rows (ModifyRow records, each found by its key) posted back to a
 * Gridform of 100,000 rows in a window, through gfSetHTMLAction, beside the same work done
 * with a hash table of the keys: the keys indexed, each record's key looked up and its value
 * set with the same setter (reference_replay). The two run one after the other in each
 * iteration; counters "engine_ms" and "reference_ms" are their medians, "ratio" the one over
 * the other.
 *
 * Parse: a context of 10 MB (ModifyRow records of three values) read by the context reader
 * (engine_parse), beside a plain reader of the same grammar into standard containers
 * (plain_parse). Counters: bytes per second, "peak_bytes" (the reader's heap at its largest,
 * block headers included: the records it keeps) and "reference_peak_bytes" (what the
 * containers hold, without malloc's own headers), the medians "engine_ms" and
 * "reference_ms" and their "ratio". */
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench_support.h"
#include "html/context.h"
#include "qxgfe25.h"

namespace {

const int32_t kRows = 100000;
const int kChanges = 1000;

const char16_t* const kDefinition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes update=yes)\n"
    u" column=(type=char(20) name=name dbname=\"name\" update=yes)\n"
    u" column=(type=number name=amount dbname=\"amount\" update=yes)\n"
    u" update=\"t\")\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=2 name=name x=\"50\" y=\"1\" width=\"80\" height=\"16\" tabsequence=20)\n";

using Clock = std::chrono::steady_clock;
double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

std::u16string number(long n) {
  std::string s = std::to_string(n);
  return std::u16string(s.begin(), s.end());
}

/* The Gridform of kRows rows (id i + 1, name "row i", amount i) in a window. */
GFControl* make_rows(benchmark::State& state, HWND* frame, HWND* window) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(kDefinition, error, nullptr);
  if (!control) return nullptr;
  for (int32_t r = 0; r < kRows; r++) {
    int32_t id = r + 1;
    double amount = r;
    std::u16string name = u"row " + number(r);
    gfRowStoreCopy(control, r, 1, &id);
    gfRowStoreCopy(control, r, 2, name.c_str());
    gfRowStoreCopy(control, r, 3, &amount);
  }
  *window = bench_grid_window(state, control, frame);
  return *window ? control : nullptr;
}

/* 1,000 changes spread over the rows: ids 97, 197, ... each given a new amount. */
struct Change {
  int32_t id;
  std::u16string amount;
};
std::vector<Change> changes() {
  std::vector<Change> out;
  for (int k = 0; k < kChanges; k++) out.push_back({(int32_t)(k * (kRows / kChanges) + 97), number(k) + u".5"});
  return out;
}

/* The replay's reference: a hash table of the ids made over the rows, each change's row
 * looked up there, its amount read from its text and set. */
[[gnu::noinline]] bool reference_replay(HWND window, GFControl* control, const std::vector<Change>& list) {
  GFTable* table = control->table;
  std::unordered_map<int32_t, int32_t> rows;
  rows.reserve(kRows);
  for (int32_t r = 0; r < table->buffers[GF_PRIMARY].count; r++) {
    GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[r]->slots[1];
    void* v = gfItemGet(control->heap, table, 1, slot);
    if (v) rows.emplace(*(int32_t*)v, r);
    gfItemRelease(control->heap, table, 1, slot, v);
  }
  for (const Change& c : list) {
    auto found = rows.find(c.id);
    double value = std::stod(std::string(c.amount.begin(), c.amount.end()));
    if (found == rows.end() || gfSetItemDouble(window, found->second + 1, 3, &value) != 0) return false;
  }
  return true;
}

void BM_ReplayChangedRowsFoundByKeys(benchmark::State& state) {
  HWND frame = nullptr, window = nullptr;
  GFControl* control = make_rows(state, &frame, &window);
  if (!control) return;
  std::vector<Change> list = changes();
  std::u16string context = u"(htmlgf 0)(1 )(";
  for (const Change& c : list)
    context += u"(ModifyRow -1 ((1 0 '" + number(c.id) + u"')) ((3 0 '" + c.amount + u"')))";
  context += u")";
  std::vector<double> engine, reference;   /* one of each an iteration, alternating */
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    int32_t answer = gfSetHTMLAction(window, nullptr, context.c_str());
    engine.push_back(seconds_since(start));
    if (answer != 0) state.SkipWithError("the replay failed");
    /* the reference: the keys hashed, each change's row looked up, its value read and set */
    start = Clock::now();
    if (!reference_replay(window, control, list)) state.SkipWithError("the reference failed");
    reference.push_back(seconds_since(start));
  }
  double e = median(engine), r = median(reference);
  state.counters["engine_ms"] = e * 1e3;
  state.counters["reference_ms"] = r * 1e3;
  state.counters["ratio"] = r > 0 ? e / r : 0;
  state.counters["changes"] = kChanges;
  state.counters["rows"] = kRows;
  DestroyWindow(window);
  DestroyWindow(frame);
}
BENCHMARK(BM_ReplayChangedRowsFoundByKeys)->Unit(benchmark::kMillisecond)->Iterations(15)->UseRealTime();

/* A context of at least `bytes` characters: ModifyRow records of a key and three values. */
std::u16string big_context(size_t bytes) {
  std::u16string text = u"(htmlgf 0)(123456 ";
  for (long i = 0; text.size() < bytes; i++)
    text += u"(ModifyRow " + number(i) + u" ((1 0 '" + number(i + 1) + u"')) ((2 0 'name ~'" + number(i) +
            u"~' here')(3 0 '" + number(i) + u".25')(4 1 )))";
  text += u")";
  return text;
}

/* The reference reader: the same grammar, records into standard containers. */
struct PlainValue {
  int column;
  bool null;
  std::u16string text;
};
struct PlainRecord {
  std::u16string kind;
  long row = -1;
  std::vector<PlainValue> keys, values;
};

struct PlainReader {
  const char16_t* p;
  void blanks() {
    while (*p == u' ' || *p == u'\r' || *p == u'\n' || *p == u'\t') p++;
  }
  bool take(char16_t c) {
    blanks();
    if (*p != c) return false;
    p++;
    return true;
  }
  bool integer(long* out) {
    blanks();
    bool minus = *p == u'-';
    if (minus) p++;
    if (*p < u'0' || *p > u'9') return false;
    long n = 0;
    while (*p >= u'0' && *p <= u'9') n = n * 10 + (*p++ - u'0');
    *out = minus ? -n : n;
    return true;
  }
  bool word(std::u16string* out) {
    blanks();
    out->clear();
    while ((*p >= u'a' && *p <= u'z') || (*p >= u'A' && *p <= u'Z')) *out += *p++;
    return !out->empty();
  }
  bool string(std::u16string* out) {
    blanks();
    if (*p != u'\'') return false;
    out->clear();
    for (p++; *p && *p != u'\''; p++) {
      if (*p == u'~' && p[1]) p++;
      *out += *p;
    }
    return *p++ == u'\'';
  }
  bool values(std::vector<PlainValue>* out) {
    if (!take(u'(')) return false;
    while (take(u'(')) {
      long column = 0, flag = 0;
      PlainValue v;
      if (!integer(&column) || !integer(&flag)) return false;
      v.column = (int)column;
      v.null = flag == 1;
      if (!v.null && !string(&v.text)) return false;
      if (!take(u')')) return false;
      out->push_back(std::move(v));
    }
    return take(u')');
  }
  bool read(std::vector<PlainRecord>* records) {
    std::u16string name;
    long number = 0;
    if (!take(u'(') || !word(&name) || !integer(&number) || !take(u')') || !take(u'(') || !integer(&number)) return false;
    while (take(u'(')) {
      PlainRecord r;
      if (!word(&r.kind) || !integer(&r.row) || !values(&r.keys) || !values(&r.values) || !take(u')')) return false;
      records->push_back(std::move(r));
    }
    return take(u')');
  }
};

size_t plain_bytes(const std::vector<PlainRecord>& records) {
  size_t bytes = records.capacity() * sizeof(PlainRecord);
  for (const PlainRecord& r : records) {
    bytes += (r.keys.capacity() + r.values.capacity()) * sizeof(PlainValue);
    for (const auto* list : {&r.keys, &r.values})
      for (const PlainValue& v : *list) bytes += v.text.capacity() > 7 ? (v.text.capacity() + 1) * 2 : 0;
  }
  return bytes;
}

/* The engine's reader over text: the records read (0 when it does not read), *peak the
 * bytes its heap grew by while they were held. */
[[gnu::noinline]] size_t engine_parse(GFControl* control, const std::u16string& text, size_t* peak) {
  GFHtmlContext parser;
  if (!gfHtmlContextInit(&parser, control)) return 0;   /* no memory for its records */
  VmHeapStats before{}, after{};
  vm_heap_stats(control->heap, &before);
  bool read = gfHtmlContextParse(&parser, text.c_str());
  vm_heap_stats(control->heap, &after);
  size_t records = read ? (size_t)parser.stamped.count : 0;
  gfHtmlContextFree(&parser);
  *peak = after.total > before.total ? after.total - before.total : 0;
  return records;
}

/* The plain reader over text, the same way. */
[[gnu::noinline]] size_t plain_parse(const std::u16string& text, size_t* peak) {
  std::vector<PlainRecord> records;
  PlainReader reader{text.c_str()};
  if (!reader.read(&records)) return 0;
  *peak = plain_bytes(records);
  benchmark::DoNotOptimize(records.data());
  return records.size();
}

void BM_ParseContext10MB(benchmark::State& state) {
  std::u16string text = big_context(10u << 20);
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(kDefinition, error, nullptr);
  if (!control) {
    state.SkipWithError("no control");
    return;
  }
  std::vector<double> engine, reference;   /* one of each an iteration, alternating */
  size_t peak = 0, reference_peak = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    size_t records = engine_parse(control, text, &peak);
    engine.push_back(seconds_since(start));
    if (records == 0) state.SkipWithError("no parse");
    start = Clock::now();
    if (plain_parse(text, &reference_peak) != records) state.SkipWithError("no plain parse");
    reference.push_back(seconds_since(start));
  }
  /* the posted body: one byte a character (the text is ASCII) */
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)text.size());
  double e = median(engine), r = median(reference);
  state.counters["text_bytes"] = (double)text.size();
  state.counters["peak_bytes"] = (double)peak;
  state.counters["reference_peak_bytes"] = (double)reference_peak;
  state.counters["engine_ms"] = e * 1e3;
  state.counters["reference_ms"] = r * 1e3;
  state.counters["ratio"] = r > 0 ? e / r : 0;
  gfFreeControl(control);
}
BENCHMARK(BM_ParseContext10MB)->Unit(benchmark::kMillisecond)->Iterations(7)->UseRealTime();

}  // namespace
