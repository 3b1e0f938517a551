/* phone.h - what the files of libqxphn25 share: the work of each binding row (bind.cpp
 * lists the rows) and the end of a session object when it dies. */
#ifndef QX_PHONE_PHONE_H
#define QX_PHONE_PHONE_H

#include <map>
#include <mutex>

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
};

}  // namespace phonex

#endif
