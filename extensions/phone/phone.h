/* phone.h - what the files of libqxphn25 share: the work of each binding row (bind.cpp
 * lists the rows), the end of a session object when it dies, the tables of handles kept in
 * script variables and what each file gives back as the library unloads. */
#ifndef QX_PHONE_PHONE_H
#define QX_PHONE_PHONE_H

#include <map>
#include <mutex>
#include <utility>

#include "qxdevice.h"
#include "qxphn25.h"
#include "qxvm25_bind.h"

namespace phonex {

/* Answers a script call with a 16-bit result, or null. */
inline void answer(VmBindRun& run, int16_t code, bool null = false) { vm_return_int(run.call, code, null ? 1 : 0); }

/* A function of a loaded library as its own type; NULL where the library has none. */
template <class F>
F bind(HMODULE module, const WCHAR* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddressW(module, name)));
}

intptr_t sms_create(VmBindRun& run);
intptr_t sms_destroy(VmBindRun& run);
intptr_t sms_open(VmBindRun& run);
intptr_t sms_close(VmBindRun& run);
intptr_t sms_send(VmBindRun& run);
intptr_t sms_get_status(VmBindRun& run);
void sms_end(VmObject* session);   /* what DestroyObject does, when the object dies first */

intptr_t call_create(VmBindRun& run);
intptr_t call_destroy(VmBindRun& run);
intptr_t call_make(VmBindRun& run);
intptr_t call_drop(VmBindRun& run);
intptr_t call_set_hold(VmBindRun& run);
intptr_t call_set_mute(VmBindRun& run);
intptr_t call_set_ringtone(VmBindRun& run);
intptr_t call_allow_receiving(VmBindRun& run);
intptr_t call_accept(VmBindRun& run);
intptr_t call_get_caller_id(VmBindRun& run);
void call_end(VmObject* call);     /* what DestroyObject does, when the object dies first */

/* Native records and libraries by the 32-bit value a script variable holds (a pointer does
 * not fit). Values are never reused, so a stale one finds nothing. Safe from any thread. */
struct HandleTable {
  std::mutex lock;
  std::map<int32_t, void*> live;
  int32_t next = 1;
  int32_t add(void* p) {
    std::lock_guard<std::mutex> hold(lock);
    int32_t h = next++;
    live[h] = p;
    return h;
  }
  void* find(int32_t h) {
    std::lock_guard<std::mutex> hold(lock);
    auto it = live.find(h);
    return it == live.end() ? nullptr : it->second;
  }
  void remove(int32_t h) {
    std::lock_guard<std::mutex> hold(lock);
    live.erase(h);
  }
  /* Every live entry, the table left empty (the library unloads). */
  std::map<int32_t, void*> take_all() {
    std::lock_guard<std::mutex> hold(lock);
    return std::exchange(live, {});
  }
};

/* A record of the library made on first use and freed as the library unloads (end), so that
 * an unload leaves nothing behind and a reload starts afresh. Safe from any thread. */
template <class T>
class LibraryOwned {
 public:
  T& get() {
    std::lock_guard<std::mutex> hold(lock_);
    if (!made_) made_ = new T;
    return *made_;
  }
  /* The record, or NULL when none was made. */
  T* made() {
    std::lock_guard<std::mutex> hold(lock_);
    return made_;
  }
  void end() {
    T* gone;
    {
      std::lock_guard<std::mutex> hold(lock_);
      gone = std::exchange(made_, nullptr);
    }
    delete gone;
  }

 private:
  std::mutex lock_;
  T* made_ = nullptr;
};

/* What each file gives back as the library unloads: the objects still open end (their
 * threads stopped and joined, their handles closed, their windows destroyed) and the
 * file's tables and records are freed. */
void call_unload();
void sms_unload();
void calllog_unload();
void dialdir_unload();

}  // namespace phonex

#endif
