/* bench_calllog.cpp - CallLog.GetEntries of a 1,000-entry simulated call log, cost per entry,
 * against a reference doing the same work directly in the same run: one handle reading the
 * same 1,000 entries in order from the simulated "phone.dll", each entry's three texts copied
 * into UTF-16 strings and both times converted to the 12-byte date records, kept in a vector
 * whose room is kept from one run to the next (no script objects, no array, no seek per
 * entry). Instructions of one run of each (callgrind's count of the function divided by
 * its calls):
 *   bash bench/per_call.sh build/release/bench/bench_calllog '^BM_CallLogGetEntries$' getentries_run
 *   bash bench/per_call.sh build/release/bench/bench_calllog '^BM_DirectReads$' direct_reads */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "qxdevice.h"
#include "qxphn25.h"

namespace {

constexpr int kEntries = 1000;

/* The log: a thousand ended calls of the four kinds, each with a number, a name and a name
 * type. */
void fill_log() {
  qx_calllog_clear();
  qx_calllog_sim_install(QX_CALLLOG_FN_ALL);
  static const struct {
    int32_t direction;
    DWORD flags;
  } kinds[] = {{QX_CALLLOG_MISSED, 0},
               {QX_CALLLOG_INCOMING, QX_CALLLOG_FLAG_CONNECTED},
               {QX_CALLLOG_OUTGOING, QX_CALLLOG_FLAG_OUTGOING | QX_CALLLOG_FLAG_CONNECTED},
               {QX_CALLLOG_OUTGOING, QX_CALLLOG_FLAG_OUTGOING}};
  for (int i = 0; i < kEntries; i++) {
    std::u16string number = u"+49301234" + std::u16string(1, u'0' + i % 10), name = u"Caller Name", type = u"m";
    CALLLOGENTRY e{};
    uint64_t start = 134000000000000000ull + (uint64_t)i * 600 * 10000000;
    e.start = FILETIME{(DWORD)start, (DWORD)(start >> 32)};
    e.end = FILETIME{(DWORD)(start + 900000000), (DWORD)((start + 900000000) >> 32)};
    e.direction = kinds[i % 4].direction;
    e.flags = kinds[i % 4].flags | QX_CALLLOG_FLAG_ENDED;
    e.number = number.data();
    e.name = name.data();
    e.name_type = type.data();
    qx_calllog_append(&e);
  }
}

/* One GetEntries with the release of what it gave: the entries it gave (-1 on failure). */
[[gnu::noinline]] int32_t getentries_run(VM_HEAP heap, VmObject* log) {
  VmValue initial, ref;
  vm_null_value(VM_T_ANY, &initial);
  vm_event_arg_ref(heap, &initial, &ref);
  VmCall c{};
  c.heap = heap;
  c.self = log;
  c.argc = 1;
  c.args = &ref;
  fnCallLog_GetEntries(&c, 1);
  int32_t count = c.result.type == VM_T_INT && c.result.value == 1 ? (int32_t)vm_value_array(vm_event_ref(&ref))->count : -1;
  vm_value_release(heap, &c.result);
  vm_event_arg_free(heap, &ref);
  return count;
}

void BM_CallLogGetEntries(benchmark::State& state) {
  fill_log();
  VM_HEAP heap = vm_heap_create(0);
  VmObject* log = vm_object_create(heap, PHN_CLASS_CALL_LOG);
  auto call = [&](int (*fn)(VmCall*, int32_t), VmValue* args, int32_t n) {
    VmCall c{};
    c.heap = heap;
    c.self = log;
    c.argc = n;
    c.args = args;
    fn(&c, n);
    int16_t answer = c.result.type == VM_T_INT ? (int16_t)c.result.value : 0;
    vm_value_release(heap, &c.result);
    return answer;
  };
  if (call(fnCallLog_CreateObject, nullptr, 0) != 1) state.SkipWithError("no call log");
  for (auto _ : state)
    if (getentries_run(heap, log) != kEntries) state.SkipWithError("not every entry");
  state.SetItemsProcessed(state.iterations() * kEntries);
  call(fnCallLog_DestroyObject, nullptr, 0);
  vm_object_release(log);
  vm_heap_destroy(heap);
  qx_calllog_sim_install(0);
  qx_calllog_clear();
}

struct Read {
  std::u16string number, name, name_type;
  VmDateTime start, end;
  int32_t direction;
  DWORD flags;
};

VmDateTime date_of(const FILETIME& t) {
  VmDateTime d{};
  d.year = VM_NO_DATE;
  d.hour = VM_NO_TIME;
  SYSTEMTIME st;
  if (FileTimeToSystemTime(&t, &st)) vm_datetime_from_systemtime(&st, &d);
  return d;
}

/* One read of the whole log into reads: the entries read. */
[[gnu::noinline]] size_t direct_reads(HANDLE log, QxPhoneSeekCallLog seek, QxPhoneGetCallLogEntry get, std::vector<Read>& reads) {
  reads.clear();
  DWORD at;
  seek(log, CALLLOGSEEK_BEGINNING, 0, &at);
  CALLLOGENTRY e{};
  e.size = sizeof e;
  while (SUCCEEDED(get(log, &e))) {
    reads.push_back(Read{e.number ? e.number : u"", e.name ? e.name : u"", e.name_type ? e.name_type : u"",
                         date_of(e.start), date_of(e.end), e.direction, e.flags});
    e = CALLLOGENTRY{};
    e.size = sizeof e;
  }
  benchmark::DoNotOptimize(reads.data());
  return reads.size();
}

/* The reference. */
void BM_DirectReads(benchmark::State& state) {
  fill_log();
  HMODULE module = LoadLibraryW(u"phone.dll");
  auto open = reinterpret_cast<QxPhoneOpenCallLog>(reinterpret_cast<void (*)()>(GetProcAddressW(module, u"PhoneOpenCallLog")));
  auto close = reinterpret_cast<QxPhoneCloseCallLog>(reinterpret_cast<void (*)()>(GetProcAddressW(module, u"PhoneCloseCallLog")));
  auto get = reinterpret_cast<QxPhoneGetCallLogEntry>(reinterpret_cast<void (*)()>(GetProcAddressW(module, u"PhoneGetCallLogEntry")));
  auto seek = reinterpret_cast<QxPhoneSeekCallLog>(reinterpret_cast<void (*)()>(GetProcAddressW(module, u"PhoneSeekCallLog")));
  HANDLE log = nullptr;
  open(&log);
  std::vector<Read> reads;
  reads.reserve(kEntries);   /* kept across iterations: a fresh 128 KB block each time costs page faults */
  for (auto _ : state)
    if (direct_reads(log, seek, get, reads) != kEntries) state.SkipWithError("not every entry");
  state.SetItemsProcessed(state.iterations() * kEntries);
  close(log);
  FreeLibrary(module);
  qx_calllog_sim_install(0);
  qx_calllog_clear();
}

}  // namespace

BENCHMARK(BM_CallLogGetEntries)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectReads)->Unit(benchmark::kMicrosecond);
