/* call.cpp - the PhoneCall class: places and controls voice calls through the line functions
 * bound by name, and reports call progress to the script as events 23 (offered), 24 (caller
 * information), 25 (connected) and 26 (disconnected).
 *
 * Three threads touch a call's record. The message thread reads the line's messages and
 * passes each state change on, in order, to the event thread, which plays the ringtone and
 * hands the change to the script's thread: a hidden window of that thread takes it when the
 * script dispatches messages, writes the caller into variables 14 and 15 and fires the
 * event there. The words the threads share are atomics; the queues between them are locked.
 * Variable 1 holds a handle from a table of live records (a stale value answers -10). */
#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "phone.h"
#include "qxvm25_window.h"

namespace phonex {
namespace {

enum : int16_t { kOk = 1, kBadRecord = -8, kNoRecord = -10, kNoRingtone = -12, kNotImplemented = -100 };

constexpr uint32_t kRecordMarker = 0x4C4C4143;   /* "CALL"; the SMS record's differs */
constexpr int kVarRecord = 1, kVarNumber = 4, kVarCallerNumber = 14, kVarCallerName = 15;
constexpr DWORD kStateOffering = 2, kStateCallerInfo = 64, kStateConnected = 256, kStateDisconnected = 0x4000;
constexpr UINT kDeliverMessage = WM_USER + 0x306;   /* to the script thread's window: changes wait */
constexpr const WCHAR* kWindowClass = u"QXPhoneCallEvents";

template <class F>
F as_fn(FARPROC proc) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}

/* The functions bound by name: module, name, whether the line cannot do without it. */
enum Fn {
  F_INITIALIZE, F_INITIALIZE_EX, F_OPEN, F_CLOSE, F_HOLD, F_UNHOLD, F_DROP, F_MAKE_CALL, F_ANSWER,
  F_SET_STATUS_MESSAGES, F_SET_CALL_PRIVILEGE, F_NEGOTIATE, F_GET_DEV_CAPS, F_SHUTDOWN, F_GET_MESSAGE,
  F_GET_CALL_INFO, F_GET_CALL_STATUS, F_SET_MUTE_STATE, F_PHONE_OPEN, F_PHONE_CLOSE, F_REQUEST_MAKE_CALL,
  F_PHONE_MAKE_CALL, F_TRANSLATE_ADDRESS, F_TRANSLATE_DIALOG, F_EXIT_PROCESS, F_COUNT
};
enum Module { M_CORE, M_CELLCORE, M_PHONE };
struct Binding {
  Module module;
  const WCHAR* name;
  bool required;
};
const Binding kBindings[F_COUNT] = {
    {M_CORE, u"lineInitialize", true},        {M_CORE, u"lineInitializeEx", true},
    {M_CORE, u"lineOpen", true},              {M_CORE, u"lineClose", true},
    {M_CORE, u"lineHold", true},              {M_CORE, u"lineUnhold", true},
    {M_CORE, u"lineDrop", true},              {M_CORE, u"lineMakeCall", true},
    {M_CORE, u"lineAnswer", true},            {M_CORE, u"lineSetStatusMessages", true},
    {M_CORE, u"lineSetCallPrivilege", false}, {M_CORE, u"lineNegotiateAPIVersion", true},
    {M_CORE, u"lineGetDevCaps", true},        {M_CORE, u"lineShutdown", true},
    {M_CORE, u"lineGetMessage", true},        {M_CORE, u"lineGetCallInfo", true},
    {M_CORE, u"lineGetCallStatus", true},     {M_CORE, u"lineSetMuteState", false},
    {M_CORE, u"phoneOpen", true},             {M_CORE, u"phoneClose", true},
    {M_CELLCORE, u"tapiRequestMakeCallW", true}, {M_PHONE, u"PhoneMakeCall", false},
    {M_CORE, u"lineTranslateAddress", true},  {M_CORE, u"lineTranslateDialog", true},
    {M_CORE, u"ExitProcess", false},
};
const WCHAR* const kModules[] = {u"coredll.dll", u"cellcore.dll", u"phone.dll"};

using InitializeExFn = LONG (*)(HLINEAPP*, HINSTANCE, void*, LPCWSTR, DWORD*, DWORD*, LINEINITIALIZEEXPARAMS*);
using ShutdownFn = LONG (*)(HLINEAPP);
using NegotiateFn = LONG (*)(HLINEAPP, DWORD, DWORD, DWORD, DWORD*, LINEEXTENSIONID*);
using DevCapsFn = LONG (*)(HLINEAPP, DWORD, DWORD, DWORD, LINEDEVCAPS*);
using OpenFn = LONG (*)(HLINEAPP, DWORD, HLINE*, DWORD, DWORD, uintptr_t, DWORD, DWORD, void*);
using LineFn = LONG (*)(HLINE);
using StatusMessagesFn = LONG (*)(HLINE, DWORD, DWORD);
using MakeCallFn = LONG (*)(HLINE, HCALL*, LPCWSTR, DWORD, void*);
using UserInfoFn = LONG (*)(HCALL, const char*, DWORD);   /* lineDrop, lineAnswer */
using CallFn = LONG (*)(HCALL);                           /* lineHold, lineUnhold */
using PrivilegeFn = LONG (*)(HCALL, DWORD);
using MuteFn = LONG (*)(HLINE, DWORD);
using GetMessageFn = LONG (*)(HLINEAPP, LINEMESSAGE*, DWORD);
using CallInfoFn = LONG (*)(HCALL, LINECALLINFO*);
using CallStatusFn = LONG (*)(HCALL, LINECALLSTATUS*);

/* A state change on its way to the script: the caller travels with state 64. */
struct Change {
  DWORD state = 0;
  bool fire = true;
  std::u16string number, name;
  Change() = default;
  explicit Change(DWORD s) : state(s) {}
};

struct PhoneCallRecord {
  std::atomic<uint32_t> marker{0};
  std::atomic<bool> receiving{false};
  DWORD media = LINEMEDIAMODE_INTERACTIVEVOICE;
  std::atomic<bool> stop{false};
  DWORD device = 0;
  HANDLE tapi_event = nullptr;           /* set before the threads start, read by them */
  HANDLE own_event = nullptr;            /* auto-reset: the message thread wakes the event thread */
  std::atomic<HLINE> line{0};
  std::atomic<HCALL> call{0};            /* the current call */
  HLINEAPP app = 0;
  std::atomic<DWORD> last_state{0};
  DWORD devices = 0, api = 0x20000, device_api = 0;
  HANDLE message_thread = nullptr, event_thread = nullptr;
  VmObject* object = nullptr;
  int32_t handle = 0;                    /* its value in variable 1 */
  std::atomic<bool> ringtone{false};
  std::atomic<bool> ringing{false};      /* the looping ringtone was started and not stopped */
  HMODULE modules[3] = {};
  FARPROC fn[F_COUNT] = {};
  HWND window = nullptr;                 /* the script thread's: takes the changes */
  std::mutex lock;                       /* guards what follows */
  std::u16string ringtone_path;
  std::deque<Change> changes;            /* message thread -> event thread */
  std::deque<Change> ready;              /* event thread -> script thread */
};

LibraryOwned<HandleTable> call_records;
HandleTable& records() { return call_records.get(); }

/* The record that owns the line (its handle), 0 when the line is free for a new PhoneCall. */
std::atomic<int32_t> line_owner{0};
std::mutex init_lock;                    /* one initialisation at a time */

/* The process-wide event lock: events fire one at a time (a handler may fire another). */
std::recursive_mutex event_lock;

/* The record of this, or NULL with the result set: -10 for a null this (marked null), no
 * record or a stale value; -8 for a wrong marker. */
PhoneCallRecord* check_record(VmBindRun& run) {
  auto* self = static_cast<VmObject*>(run.target);
  auto* r = self ? static_cast<PhoneCallRecord*>(records().find(vm_obj_get_long2(self, kVarRecord))) : nullptr;
  if (!r) {
    answer(run, kNoRecord, !self);
    return nullptr;
  }
  if (r->marker.load() != kRecordMarker) {
    answer(run, kBadRecord);
    return nullptr;
  }
  return r;
}

/* Stops the looping ringtone when this call started it. */
void stop_ringtone(PhoneCallRecord* r) {
  if (r->ringing.exchange(false)) sndPlaySoundW(nullptr, 0);
}

std::u16string text_at(const LINECALLINFO* info, DWORD offset, DWORD size) {
  if (!offset || !size || offset + size > info->dwUsedSize) return u"";
  std::u16string s(size / 2, u'\0');
  memcpy(s.data(), reinterpret_cast<const uint8_t*>(info) + offset, s.size() * 2);
  return s.substr(0, s.find(u'\0'));
}

/* The caller of the current call: number and name from the call information, grown once to
 * the size needed + 10 when 828 bytes do not hold it. */
void read_caller(PhoneCallRecord* r, Change* change) {
  DWORD size = 828;
  std::vector<uint64_t> buffer;   /* aligned for the record */
  for (int attempt = 0; attempt < 2; attempt++) {
    buffer.assign((size + 7) / 8, 0);
    auto* info = reinterpret_cast<LINECALLINFO*>(buffer.data());
    info->dwTotalSize = size;
    if (as_fn<CallInfoFn>(r->fn[F_GET_CALL_INFO])(r->call.load(), info) != 0) return;
    if (info->dwNeededSize <= info->dwTotalSize) {
      change->number = text_at(info, info->dwCallerIDOffset, info->dwCallerIDSize);
      change->name = text_at(info, info->dwCallerIDNameOffset, info->dwCallerIDNameSize);
      return;
    }
    size = info->dwNeededSize + 10;
  }
}

/* Passes a state change on to the event thread. */
void pass_on(PhoneCallRecord* r, Change change) {
  r->last_state = change.state;
  {
    std::lock_guard<std::mutex> hold(r->lock);
    r->changes.push_back(std::move(change));
  }
  SetEvent(r->own_event);
}

DWORD message_thread(void* param) {
  auto* r = static_cast<PhoneCallRecord*>(param);
  for (;;) {
    DWORD wait = WaitForSingleObject(r->tapi_event, 20);
    if (wait == WAIT_TIMEOUT) continue;
    if (wait != WAIT_OBJECT_0) return GetLastError();
    if (r->marker.load() != kRecordMarker) continue;
    LINEMESSAGE m{};
    LONG got = as_fn<GetMessageFn>(r->fn[F_GET_MESSAGE])(r->app, &m, 0);
    if (got != 0) return (DWORD)got;
    switch (m.dwMessageID) {
      case LINE_APPNEWCALL:
        r->call = (HCALL)m.dwParam2;
        if (r->fn[F_SET_CALL_PRIVILEGE])
          as_fn<PrivilegeFn>(r->fn[F_SET_CALL_PRIVILEGE])((HCALL)m.dwParam2, LINECALLPRIVILEGE_OWNER);
        break;
      case LINE_CALLSTATE:
        switch (m.dwParam1) {
          case LINECALLSTATE_IDLE:
            as_fn<UserInfoFn>(r->fn[F_DROP])(r->call.exchange(0), nullptr, 0);
            break;
          case LINECALLSTATE_OFFERING:
            r->call = (HCALL)m.hDevice;
            pass_on(r, Change(kStateOffering));
            break;
          case LINECALLSTATE_CONNECTED:
            pass_on(r, Change(kStateConnected));
            break;
          case LINECALLSTATE_DISCONNECTED:
            as_fn<UserInfoFn>(r->fn[F_DROP])((HCALL)m.hDevice, nullptr, 0);
            r->call = 0;
            pass_on(r, Change(kStateDisconnected));
            break;
        }
        break;
      case LINE_CALLINFO:
        if (m.dwParam1 == LINECALLINFOSTATE_CALLID || m.dwParam1 == LINECALLINFOSTATE_CALLERID) {
          Change change(kStateCallerInfo);
          read_caller(r, &change);
          pass_on(r, std::move(change));
        }
        break;
    }
    if (r->stop.load()) return 0;
  }
}

/* Drops a current call, closes the line and shuts the application down. */
void shutdown_line(PhoneCallRecord* r) {
  if (HCALL call = r->call.load()) {
    LINECALLSTATUS status{};
    status.dwTotalSize = sizeof status;
    if (as_fn<CallStatusFn>(r->fn[F_GET_CALL_STATUS])(call, &status) == 0)
      as_fn<UserInfoFn>(r->fn[F_DROP])(call, nullptr, 0);
  }
  as_fn<LineFn>(r->fn[F_CLOSE])(r->line.load());
  r->stop = true;
  as_fn<ShutdownFn>(r->fn[F_SHUTDOWN])(r->app);
}

/* What a change does on the event thread: the ringtone, and whether its event fires. */
void play_change(PhoneCallRecord* r, Change& change) {
  switch (change.state) {
    case kStateOffering:
      change.fire = r->receiving.load();
      if (change.fire && r->ringtone.load()) {
        std::u16string path;
        {
          std::lock_guard<std::mutex> hold(r->lock);
          path = r->ringtone_path;
        }
        if (!path.empty() && sndPlaySoundW(path.c_str(), SND_ASYNC | SND_LOOP)) r->ringing = true;
      }
      break;
    case kStateCallerInfo:
      change.fire = r->receiving.load();   /* the caller is still written */
      break;
    case kStateConnected:
    case kStateDisconnected:
      stop_ringtone(r);
      break;
  }
}

DWORD event_thread(void* param) {
  auto* r = static_cast<PhoneCallRecord*>(param);
  for (;;) {
    DWORD wait = WaitForSingleObject(r->own_event, 100);
    if (r->marker.load() != kRecordMarker) continue;
    if (r->stop.load() || (wait != WAIT_OBJECT_0 && wait != WAIT_TIMEOUT)) break;
    if (wait == WAIT_TIMEOUT) {
      bool waiting;
      {
        std::lock_guard<std::mutex> hold(r->lock);
        waiting = !r->ready.empty();
      }
      if (waiting) PostMessageW(r->window, kDeliverMessage, 0, 0);   /* a delivery to try again */
      continue;
    }
    std::deque<Change> taken;
    {
      std::lock_guard<std::mutex> hold(r->lock);
      taken.swap(r->changes);
    }
    for (Change& change : taken) play_change(r, change);
    {
      std::lock_guard<std::mutex> hold(r->lock);
      for (Change& change : taken) r->ready.push_back(std::move(change));
    }
    PostMessageW(r->window, kDeliverMessage, 0, 0);
  }
  SetEvent(r->tapi_event);   /* wakes the message thread */
  Sleep(0);
  shutdown_line(r);
  return 0;
}

int16_t event_of(DWORD state) {
  switch (state) {
    case kStateOffering: return 23;
    case kStateCallerInfo: return 24;
    case kStateConnected: return 25;
    default: return 26;
  }
}

/* Writes the caller into variables 14 and 15; false when memory ran out for either. */
bool write_caller(PhoneCallRecord* r, const Change& change) {
  return vm_obj_set_string(r->object, kVarCallerNumber, change.number.c_str()) == 0 &&
         vm_obj_set_string(r->object, kVarCallerName, change.name.c_str()) == 0;
}

/* On the script's thread: the changes that wait, in order; the handler of one may destroy
 * the object, which ends the rest. A caller that cannot be written for lack of memory stays
 * first in the queue, its event not fired, and the event thread asks for the delivery again
 * a moment later: event 24 never fires with a caller missing, and nothing is lost. */
void deliver(int32_t handle) {
  for (;;) {
    auto* r = static_cast<PhoneCallRecord*>(records().find(handle));
    if (!r) return;
    Change change;
    {
      std::lock_guard<std::mutex> hold(r->lock);
      if (r->ready.empty()) return;
      change = r->ready.front();
    }
    if (change.state == kStateCallerInfo && !write_caller(r, change)) return;
    {
      std::lock_guard<std::mutex> hold(r->lock);
      r->ready.pop_front();   /* only this thread takes from the queue */
    }
    if (!change.fire) continue;
    std::lock_guard<std::recursive_mutex> hold(event_lock);
    try {
      vm_trigger_event(r->object, (uint16_t)event_of(change.state), nullptr, 0, nullptr);
    } catch (...) {
    }
  }
}

LRESULT window_proc(HWND window, UINT msg, WPARAM w, LPARAM l) {
  if (msg == kDeliverMessage) {
    deliver((int32_t)GetWindowLongPtrW(window, GWLP_USERDATA));
    return 0;
  }
  return DefWindowProcW(window, msg, w, l);
}

HWND create_window(int32_t handle) {
  WNDCLASSW wc{};
  if (!GetClassInfoW(nullptr, kWindowClass, &wc)) {
    wc = WNDCLASSW{};
    wc.lpfnWndProc = window_proc;
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);
  }
  HWND h = CreateWindowExW(0, kWindowClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  if (h) SetWindowLongPtrW(h, GWLP_USERDATA, handle);
  return h;
}

/* The last device that does interactive voice, its capabilities read into a buffer that
 * starts at 1292 bytes and grows to the size needed; -1 when none does. */
int find_voice_line(PhoneCallRecord* r) {
  int chosen = -1;
  for (DWORD d = 0; d < r->devices; d++) {
    DWORD version = 0;
    LINEEXTENSIONID ext{};
    if (as_fn<NegotiateFn>(r->fn[F_NEGOTIATE])(r->app, d, r->api, r->api, &version, &ext) != 0) continue;
    DWORD size = 1292;
    std::vector<uint64_t> buffer;
    bool read = false;
    for (int attempt = 0; attempt < 8; attempt++) {
      buffer.assign((size + 7) / 8, 0);
      auto* caps = reinterpret_cast<LINEDEVCAPS*>(buffer.data());
      caps->dwTotalSize = size;
      if (as_fn<DevCapsFn>(r->fn[F_GET_DEV_CAPS])(r->app, d, version, 0, caps) != 0) break;
      if (caps->dwNeededSize > caps->dwTotalSize) {
        size = caps->dwNeededSize;
        continue;
      }
      read = true;
      break;
    }
    if (!read) continue;
    if (reinterpret_cast<LINEDEVCAPS*>(buffer.data())->dwMediaModes & LINEMEDIAMODE_INTERACTIVEVOICE) {
      chosen = (int)d;
      r->device_api = version;
    }
  }
  return chosen;
}

/* Stops the threads started so far after a failed step: the message thread is given 200 ms. */
void stop_after_failure(PhoneCallRecord* r, bool shutdown) {
  r->stop = true;
  SetEvent(r->own_event);
  WaitForSingleObject(r->message_thread, 200);
  if (shutdown) as_fn<ShutdownFn>(r->fn[F_SHUTDOWN])(r->app);
}

void free_modules(HMODULE* modules) {
  for (int i = 0; i < 3; i++)
    if (modules[i]) FreeLibrary(modules[i]), modules[i] = nullptr;
}

/* Binds the line, starts the threads and opens the voice line; true when it all worked. The
 * record stays attached to the object once its marker is set, also when a later step fails. */
bool init_line(VmObject* self) {
  HMODULE modules[3] = {};
  for (int i = 0; i < 3; i++)
    if (!(modules[i] = LoadLibraryW(kModules[i]))) return free_modules(modules), false;
  auto* r = new (std::nothrow) PhoneCallRecord;
  if (!r) return free_modules(modules), false;
  for (int i = 0; i < F_COUNT; i++) {
    r->fn[i] = GetProcAddressW(modules[kBindings[i].module], kBindings[i].name);
    if (!r->fn[i] && kBindings[i].required) {
      delete r;
      return free_modules(modules), false;
    }
  }
  memcpy(r->modules, modules, sizeof modules);
  r->marker = kRecordMarker;
  r->handle = records().add(r);
  r->object = self;
  vm_obj_set_long(self, kVarRecord, r->handle);
  r->own_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  r->window = create_window(r->handle);
  if (!r->own_event || !r->window) return false;

  LINEINITIALIZEEXPARAMS params{};
  params.dwTotalSize = sizeof params;
  params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
  if (as_fn<InitializeExFn>(r->fn[F_INITIALIZE_EX])(&r->app, nullptr, nullptr, u"qxvm25.dll", &r->devices, &r->api,
                                                    &params) != 0)
    return false;
  r->tapi_event = params.hEvent;

  if (!(r->message_thread = CreateThread(nullptr, 0, message_thread, r, 0, nullptr))) {
    r->stop = true;
    as_fn<ShutdownFn>(r->fn[F_SHUTDOWN])(r->app);
    return false;
  }
  if (!(r->event_thread = CreateThread(nullptr, 0, event_thread, r, 0, nullptr))) {
    stop_after_failure(r, true);
    return false;
  }
  int device = find_voice_line(r);
  if (device < 0) {
    stop_after_failure(r, true);
    return false;
  }
  r->device = (DWORD)device;
  HLINE line = 0;
  if (as_fn<OpenFn>(r->fn[F_OPEN])(r->app, r->device, &line, 0x20000, 0, 1, LINECALLPRIVILEGE_OWNER, r->media,
                                   nullptr) != 0) {
    stop_after_failure(r, false);
    return false;
  }
  r->line = line;
  as_fn<StatusMessagesFn>(r->fn[F_SET_STATUS_MESSAGES])(line, LINEDEVSTATE_ALL, 0);
  line_owner = r->handle;
  return true;
}

/* Ends a record taken out of the table: its threads stopped and joined, the ringtone
 * stopped, the line shut down, its window destroyed, its modules freed and the line free
 * for a later PhoneCall. */
void end_record(PhoneCallRecord* r) {
  stop_ringtone(r);
  r->ringtone = false;
  r->receiving = false;
  r->stop = true;
  if (r->fn[F_SHUTDOWN]) as_fn<ShutdownFn>(r->fn[F_SHUTDOWN])(r->app);
  SetEvent(r->own_event);
  SetEvent(r->tapi_event);
  WaitForSingleObject(r->message_thread, INFINITE);
  WaitForSingleObject(r->event_thread, INFINITE);
  CloseHandle(r->message_thread);
  CloseHandle(r->event_thread);
  CloseHandle(r->own_event);
  stop_ringtone(r);   /* the event thread may have started it meanwhile */
  if (r->window) vm_destroy_window(r->window);
  free_modules(r->modules);
  r->marker = 0;
  int32_t owner = r->handle;
  line_owner.compare_exchange_strong(owner, 0);   /* the line is free for a later PhoneCall */
  delete r;
}

}  // namespace

intptr_t call_create(VmBindRun& run) {
  auto* self = static_cast<VmObject*>(run.target);
  if (self) {
    std::lock_guard<std::mutex> hold(init_lock);
    if (line_owner.load() == 0) init_line(self);
  }
  vm_return_int(run.call, 0, 0);
  return 0;
}

void call_end(VmObject* self) {
  int32_t handle = vm_obj_get_long2(self, kVarRecord);
  auto* r = static_cast<PhoneCallRecord*>(records().find(handle));
  if (!r || r->marker.load() != kRecordMarker) return;
  records().remove(handle);
  end_record(r);
  vm_obj_set_long(self, kVarRecord, 0);
}

/* The calls still going end before the code of their threads goes; the window class goes
 * with its procedure. */
void call_unload() {
  std::lock_guard<std::mutex> hold(init_lock);
  if (HandleTable* live = call_records.made())
    for (auto& [handle, r] : live->take_all()) end_record(static_cast<PhoneCallRecord*>(r));
  UnregisterClassW(kWindowClass, nullptr);
  call_records.end();
}

intptr_t call_destroy(VmBindRun& run) {
  Sleep(20);
  if (check_record(run)) call_end(static_cast<VmObject*>(run.target));
  vm_set_return_none(run.call);
  return 0;
}

intptr_t call_make(VmBindRun& run) {
  PhoneCallRecord* r = check_record(run);
  if (!r) return 0;
  const WCHAR* number = vm_obj_string_value(static_cast<VmObject*>(run.target), kVarNumber);
  HCALL call = 0;
  as_fn<MakeCallFn>(r->fn[F_MAKE_CALL])(r->line.load(), &call, number ? number : u"", 0, nullptr);
  r->call = call;
  return answer(run, kOk), 0;
}

intptr_t call_drop(VmBindRun& run) {
  PhoneCallRecord* r = check_record(run);
  if (!r) return 0;
  as_fn<UserInfoFn>(r->fn[F_DROP])(r->call.exchange(0), nullptr, 0);
  stop_ringtone(r);
  return answer(run, kOk), 0;
}

intptr_t call_set_hold(VmBindRun& run) {
  PhoneCallRecord* r = check_record(run);
  if (!r) return 0;
  HCALL call = r->call.load();
  if (!run.null && call) as_fn<CallFn>(r->fn[run.arg<int16_t>(0) ? F_HOLD : F_UNHOLD])(call);
  return answer(run, kOk, run.null), 0;
}

intptr_t call_set_mute(VmBindRun& run) {
  PhoneCallRecord* r = check_record(run);
  if (!r) return 0;
  if (!run.null && r->call.load() && r->fn[F_SET_MUTE_STATE])
    as_fn<MuteFn>(r->fn[F_SET_MUTE_STATE])(r->line.load(), run.arg<int16_t>(0) ? 1 : 2);
  return answer(run, kOk, run.null), 0;
}

intptr_t call_set_ringtone(VmBindRun& run) {
  PhoneCallRecord* r = check_record(run);
  if (!r) return 0;
  const WCHAR* path = run.arg<const WCHAR*>(0);
  std::lock_guard<std::mutex> hold(r->lock);
  r->ringtone_path.clear();
  r->ringtone = false;
  if (!path || !*path) return answer(run, kOk, run.null), 0;
  if (GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) return answer(run, kNoRingtone), 0;
  r->ringtone_path = path;
  r->ringtone = true;
  return answer(run, kOk), 0;
}

intptr_t call_allow_receiving(VmBindRun& run) {
  PhoneCallRecord* r = check_record(run);
  if (!r) return 0;
  if (!run.null) r->receiving = run.arg<int16_t>(0) != 0;
  return answer(run, kOk, run.null), 0;
}

intptr_t call_accept(VmBindRun& run) {
  PhoneCallRecord* r = check_record(run);
  if (!r) return 0;
  if (r->receiving.load()) {
    as_fn<UserInfoFn>(r->fn[F_ANSWER])(r->call.load(), nullptr, 0);
    stop_ringtone(r);
  }
  return answer(run, kOk), 0;
}

intptr_t call_get_caller_id(VmBindRun& run) {
  if (check_record(run)) answer(run, kNotImplemented);
  return 0;
}

}  // namespace phonex
