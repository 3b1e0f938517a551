/* bench_phone.cpp - a PhoneCall's events against the simulated line. Latency: from the peer
 * offering a call to event 23 firing on this thread (three hand-overs: the line's message
 * thread, the event thread, this thread's message queue), beside the same three hand-overs
 * between plain threads through condition variables in the same run. Idle: the wake-ups per
 * second of a PhoneCall's threads while nothing happens (the message thread looks every
 * 20 ms, the event thread every 100 ms: 60 a second). */
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "qxdevice.h"
#include "qxphn25.h"

namespace {

int fired = 0;
int32_t count_event(VmObject*, VmValue*, int32_t, void*) { return ++fired, 0; }

struct Phone {
  VM_HEAP heap = vm_heap_create(0);
  VmObject* self;
  Phone() {
    qx_line_sim_install(QX_LINE_FN_ALL);
    self = vm_object_create(heap, PHN_CLASS_PHONE_CALL);
    for (int i = 0; i <= PHN_EVENT_CALL_DISCONNECTED; i++)
      vm_event_register(self, (u"e" + std::u16string(1, u'a' + i)).c_str(), nullptr, 0, count_event, nullptr);
    call(fnPhoneCall_CreateObject);
    VmValue on{1, VM_VF_PLAIN, VM_T_BOOLEAN};
    call(fnPhoneCall_AllowReceivingCalls, &on, 1);
  }
  ~Phone() {
    call(fnPhoneCall_DestroyObject);
    vm_object_release(self);
    vm_heap_destroy(heap);
  }
  void call(int (*fn)(VmCall*, int32_t), VmValue* args = nullptr, int32_t n = 0) {
    VmCall c{};
    c.heap = heap;
    c.self = self;
    c.argc = n;
    c.args = args;
    fn(&c, n);
    vm_value_release(heap, &c.result);
  }
  void until(int events) {
    while (fired < events) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 1000, QS_ALLINPUT);
      qx_pump();
    }
  }
};

void BM_PeerStateToScriptEvent(benchmark::State& state) {
  Phone phone;
  for (auto _ : state) {
    fired = 0;
    auto start = std::chrono::steady_clock::now();
    qx_line_peer_offer(u"+4930123", u"Alice");
    phone.until(1);
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    qx_line_peer_disconnect();
    phone.until(2);
  }
  qx_calllog_clear();
}
BENCHMARK(BM_PeerStateToScriptEvent)->UseManualTime()->Unit(benchmark::kMicrosecond);

/* The reference: three threads in a row, each woken through a condition variable by the one
 * before, the last waking this thread. */
struct Stage {
  std::mutex lock;
  std::condition_variable wake;
  long count = 0;
};

void BM_ReferenceThreeHandOvers(benchmark::State& state) {
  Stage stages[4];
  bool stop = false;
  auto relay = [&](int from) {
    long seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> held(stages[from].lock);
        stages[from].wake.wait(held, [&] { return stages[from].count > seen || stop; });
        if (stop) return;
        seen = stages[from].count;
      }
      {
        std::lock_guard<std::mutex> hold(stages[from + 1].lock);
        stages[from + 1].count++;
      }
      stages[from + 1].wake.notify_all();
    }
  };
  std::thread a(relay, 0), b(relay, 1), c(relay, 2);
  long round = 0;
  for (auto _ : state) {
    round++;
    auto start = std::chrono::steady_clock::now();
    {
      std::lock_guard<std::mutex> hold(stages[0].lock);
      stages[0].count++;
    }
    stages[0].wake.notify_all();
    {
      std::unique_lock<std::mutex> held(stages[3].lock);
      stages[3].wake.wait(held, [&] { return stages[3].count >= round; });
    }
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  for (Stage& s : stages) {
    std::lock_guard<std::mutex> hold(s.lock);
    stop = true;
  }
  for (Stage& s : stages) s.wake.notify_all();
  a.join(), b.join(), c.join();
}
BENCHMARK(BM_ReferenceThreeHandOvers)->UseManualTime()->Unit(benchmark::kMicrosecond);

/* Voluntary context switches of the process while this thread sleeps a second: the idle
 * PhoneCall's threads waking to look (this thread's own sleep adds one). */
long voluntary_switches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_nvcsw;
}

void BM_IdleWakeUpsPerSecond(benchmark::State& state) {
  Phone phone;
  double total = 0;
  for (auto _ : state) {
    long before = voluntary_switches();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    total += double(voluntary_switches() - before - 1);
  }
  state.counters["wakeups_per_s"] = total / double(state.iterations());
}
BENCHMARK(BM_IdleWakeUpsPerSecond)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
