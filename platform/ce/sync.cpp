/* sync.cpp - threads, events, timed waits, critical sections and Sleep; and the hand-over of
 * messages that other threads post to the window thread. Every kernel object lives under
 * one lock and one condition variable: a change of any of them wakes every waiter, which
 * then looks at what it waits for. */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "ce_internal.h"

namespace {

enum class Kind { Event, Thread };

struct Object {
  Kind kind;
  bool manual = false;          /* events: stays set until ResetEvent */
  bool signaled = false;        /* an event set, a thread ended */
  DWORD code = STILL_ACTIVE;    /* threads: the exit code once ended */
};

struct Kernel {
  std::mutex lock;
  std::condition_variable changed;     /* any object signaled, any message posted across */
  std::map<uintptr_t, std::shared_ptr<Object>> handles;
  uintptr_t next = 0x7000000;          /* handles are never reused; apart from processes' */
  std::atomic<int> running{0};         /* threads made by CreateThread that have not ended */
  std::deque<MSG> posted;              /* messages other threads posted to the window thread */
  std::atomic<bool> any_posted{false};
};

Kernel& kernel() {
  static auto* k = new Kernel;   /* never destroyed: threads may still end after exit starts */
  return *k;
}

/* The window thread is the one that loaded this library; it answers thread id 1, every
 * other thread an id of its own from 2 on, given when it first asks or when it is made. */
const std::thread::id window_thread = std::this_thread::get_id();
std::atomic<DWORD> next_thread_id{2};
thread_local DWORD own_thread_id = 0;

std::shared_ptr<Object> object_of(Kernel& k, HANDLE h) {
  auto it = k.handles.find(uintptr_t(h));
  return it == k.handles.end() ? nullptr : it->second;
}

HANDLE add_object(Kernel& k, std::shared_ptr<Object> o) {
  uintptr_t h = k.next += 4;
  k.handles[h] = std::move(o);
  return reinterpret_cast<HANDLE>(h);
}

BOOL close_sync_handle(HANDLE h, void*) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> hold(k.lock);
  return k.handles.erase(uintptr_t(h)) ? TRUE : FALSE;
}
const bool closer_added = qx_handle_add_closer(close_sync_handle, nullptr);

/* Takes the signal when it is there (an auto-reset event is reset by the wait it ends). */
bool take(Object& o) {
  if (!o.signaled) return false;
  if (o.kind == Kind::Event && !o.manual) o.signaled = false;
  return true;
}

using Clock = std::chrono::steady_clock;
Clock::time_point deadline(DWORD ms) {
  return ms == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
}

/* Waits under the held lock until ready() or the deadline; true when ready. */
template <class Ready>
bool wait_until(std::unique_lock<std::mutex>& held, Clock::time_point end, Ready ready) {
  Kernel& k = kernel();
  while (!ready()) {
    if (end == Clock::time_point::max()) {
      k.changed.wait(held);
    } else if (k.changed.wait_until(held, end) == std::cv_status::timeout) {
      return ready();
    }
  }
  return true;
}

struct Start {
  LPTHREAD_START_ROUTINE routine;
  void* param;
  DWORD id;
  std::shared_ptr<Object> self;
};

void run_thread(Start start) {
  own_thread_id = start.id;
  DWORD code = start.routine(start.param);
  Kernel& k = kernel();
  {
    std::lock_guard<std::mutex> hold(k.lock);
    start.self->code = code;
    start.self->signaled = true;
    k.running--;
  }
  k.changed.notify_all();
}

}  // namespace

/* ---- Threads ----------------------------------------------------------------------------- */

HANDLE CreateThread(void* security, size_t, LPTHREAD_START_ROUTINE start, void* param, DWORD flags, DWORD* id) {
  (void)closer_added;
  if (security || !start || flags) return nullptr;   /* no security, suspended starts */
  Kernel& k = kernel();
  auto self = std::make_shared<Object>();
  self->kind = Kind::Thread;
  DWORD tid = next_thread_id++;
  HANDLE h;
  {
    std::lock_guard<std::mutex> hold(k.lock);
    h = add_object(k, self);
    k.running++;
  }
  try {
    std::thread(run_thread, Start{start, param, tid, self}).detach();
  } catch (...) {   /* the system would not make a thread */
    std::lock_guard<std::mutex> hold(k.lock);
    k.handles.erase(uintptr_t(h));
    k.running--;
    return nullptr;
  }
  if (id) *id = tid;
  return h;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* code) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> hold(k.lock);
  std::shared_ptr<Object> o = object_of(k, thread);
  if (!o || o->kind != Kind::Thread || !code) return FALSE;
  *code = o->signaled ? o->code : DWORD(STILL_ACTIVE);
  return TRUE;
}

DWORD GetCurrentThreadId(void) {
  if (std::this_thread::get_id() == window_thread) return 1;
  if (!own_thread_id) own_thread_id = next_thread_id++;
  return own_thread_id;
}

void Sleep(DWORD ms) {
  if (ms == 0)
    std::this_thread::yield();
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int qx_live_sync_handles(void) {
  Kernel& k = kernel();
  std::lock_guard<std::mutex> hold(k.lock);
  return int(k.handles.size());
}

int qx_running_thread_count(void) {
  return kernel().running.load();
}

/* ---- Events ------------------------------------------------------------------------------ */

HANDLE CreateEventW(void* security, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (security || name) return nullptr;   /* unnamed events of this process only */
  auto o = std::make_shared<Object>();
  o->kind = Kind::Event;
  o->manual = manualReset != FALSE;
  o->signaled = initialState != FALSE;
  Kernel& k = kernel();
  std::lock_guard<std::mutex> hold(k.lock);
  return add_object(k, std::move(o));
}

static BOOL set_event(HANDLE event, bool on) {
  Kernel& k = kernel();
  {
    std::lock_guard<std::mutex> hold(k.lock);
    std::shared_ptr<Object> o = object_of(k, event);
    if (!o || o->kind != Kind::Event) return FALSE;
    o->signaled = on;
  }
  if (on) k.changed.notify_all();
  return TRUE;
}

BOOL SetEvent(HANDLE event) {
  return set_event(event, true);
}

BOOL ResetEvent(HANDLE event) {
  return set_event(event, false);
}

/* ---- Waits ------------------------------------------------------------------------------- */

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  Kernel& k = kernel();
  std::unique_lock<std::mutex> held(k.lock);
  std::shared_ptr<Object> o = object_of(k, handle);   /* kept while waiting, even if closed */
  if (!o) {
    held.unlock();
    return process_wait(handle, milliseconds);
  }
  return wait_until(held, deadline(milliseconds), [&] { return take(*o); }) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds) {
  return MsgWaitForMultipleObjects(count, handles, all, milliseconds, 0);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL all, DWORD milliseconds, DWORD wake) {
  Kernel& k = kernel();
  if (count > MAXIMUM_WAIT_OBJECTS || (count && !handles) || all) return WAIT_FAILED;
  if (wake && std::this_thread::get_id() != window_thread) return WAIT_FAILED;   /* no queue here */
  std::unique_lock<std::mutex> held(k.lock);
  std::vector<std::shared_ptr<Object>> objects;
  for (DWORD i = 0; i < count; i++) {
    objects.push_back(object_of(k, handles[i]));
    if (!objects.back()) return WAIT_FAILED;
  }
  DWORD which = WAIT_TIMEOUT;
  wait_until(held, deadline(milliseconds), [&] {
    for (DWORD i = 0; i < count; i++)
      if (take(*objects[i])) return which = WAIT_OBJECT_0 + i, true;
    if (wake && (!k.posted.empty() || wm_has_posted())) return which = WAIT_OBJECT_0 + count, true;
    return false;
  });
  return which;
}

/* ---- Critical sections ------------------------------------------------------------------- */

void InitializeCriticalSection(CRITICAL_SECTION* section) {
  if (section) section->lock = new std::recursive_mutex;
}

void DeleteCriticalSection(CRITICAL_SECTION* section) {
  if (!section) return;
  delete static_cast<std::recursive_mutex*>(section->lock);
  section->lock = nullptr;
}

void EnterCriticalSection(CRITICAL_SECTION* section) {
  static_cast<std::recursive_mutex*>(section->lock)->lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) {
  static_cast<std::recursive_mutex*>(section->lock)->unlock();
}

/* ---- Messages posted from other threads -------------------------------------------------- */

bool sync_on_window_thread(void) {
  return std::this_thread::get_id() == window_thread;
}

void sync_post_across(const MSG& msg) {
  Kernel& k = kernel();
  {
    std::lock_guard<std::mutex> hold(k.lock);
    k.posted.push_back(msg);
    k.any_posted = true;
  }
  k.changed.notify_all();
}

void sync_take_posted(std::deque<MSG>& queue) {
  Kernel& k = kernel();
  if (!k.any_posted.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(k.lock);
  for (MSG& m : k.posted) queue.push_back(m);
  k.posted.clear();
  k.any_posted = false;
}

bool sync_wait_posted(DWORD milliseconds, bool or_no_threads) {
  Kernel& k = kernel();
  std::unique_lock<std::mutex> held(k.lock);
  wait_until(held, deadline(milliseconds),
             [&] { return !k.posted.empty() || (or_no_threads && k.running.load() == 0); });
  return !k.posted.empty();
}
