/* sms.cpp - the SMSSession class: sends through "sms.dll" bound by name, asks the status of
 * sent messages, and receives messages through a hidden sink window that fires event 23.
 *
 * The session's variables are 32-bit: variable 2 holds a handle from a table of live
 * session records and variable 1 one of the loaded library, never a pointer. A value that
 * is no longer in the table (its session was destroyed) answers -8 and is never followed. */
#include <cstdint>
#include <cstring>

#include "phone.h"
#include "qxvm25_window.h"

namespace phonex {
namespace {

enum : int16_t { kOk = 1, kFailed = -1, kBadArg = -4, kSendFailed = -7, kBadRecord = -8, kNotOpen = -9,
                 kNoSession = -10, kNoLibrary = -11, kNoSink = -14 };

constexpr uint32_t kRecordMarker = 0x534D5352;   /* "RSMS" */
constexpr int kVarLibrary = 1, kVarRecord = 2;
/* SMSAddress, SMSMessage and the settings object count their variables from 0; the VM's
 * variables count from 1, so variable n of those classes is the VM's variable n + 1. */
constexpr int kAddressType = 1, kAddressText = 2, kMessageText = 1, kMessageId = 4, kMessageStatus = 5;
constexpr int kSettingsWord0 = 1, kSettingsWord1 = 2, kSettingsKind = 3;
constexpr const WCHAR* kSinkClass = u"QXSMSMessageSink";

using SmsOpenFn = HRESULT (*)(LPCWSTR, uint32_t, HANDLE*, HANDLE*);
using SmsCloseFn = HRESULT (*)(HANDLE);
using SmsSendFn = HRESULT (*)(HANDLE, const QxSmsAddress*, const QxSmsAddress*, const void*, const uint8_t*,
                              uint32_t, const uint8_t*, uint32_t, int32_t, uint32_t, int32_t*);
using SmsStatusFn = HRESULT (*)(HANDLE, int32_t, QxSmsStatusInfo*, uint32_t);

/* An entry point back as the function type it was bound as. */
template <class F>
F as_fn(FARPROC proc) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(proc));
}

struct SmsSessionRecord {
  uint32_t marker;
  HANDLE sms;
  int32_t kind;
  int32_t words[2];
  HWND sink;
  VM_HEAP heap;          /* where the received message's objects are made */
  VmObject* session;
  FARPROC open, close, send, read, set_smsc, get_smsc, status;
};

LibraryOwned<HandleTable> session_records, loaded_libraries;
HandleTable& records() { return session_records.get(); }
HandleTable& libraries() { return loaded_libraries.get(); }

/* The process-wide current sink record: the one whose sink window was created last. */
SmsSessionRecord* current_sink = nullptr;

int32_t map_address_type(int32_t type) { return type >= 1 && type <= 6 ? type : 0; }
int32_t map_settings_kind(int32_t kind) { return kind == 1 || kind == 2 ? kind : 0; }

/* The session's record: NULL with *code set when there is none (-10) or the value in
 * variable 2 names no live record (-8). */
SmsSessionRecord* check_session(VmObject* self, int16_t* code) {
  if (!self) {
    *code = kNoSession;
    return nullptr;
  }
  int32_t lib = vm_obj_get_long2(self, kVarLibrary), rec = vm_obj_get_long2(self, kVarRecord);
  if (!lib || !rec) {
    *code = kNoSession;
    return nullptr;
  }
  auto* r = static_cast<SmsSessionRecord*>(records().find(rec));
  if (!r || r->marker != kRecordMarker || !libraries().find(lib)) {
    *code = kBadRecord;
    return nullptr;
  }
  return r;
}

/* Copies the text of a field of at most chars code units, up to its first zero, into out
 * (room for chars + 1 units) and terminates it; answers its length. */
int field_text(const uint8_t* field, int chars, WCHAR* out) {
  int n = 0;
  for (; n < chars; n++) {
    memcpy(&out[n], field + 2 * n, 2);
    if (!out[n]) break;
  }
  out[n] = 0;
  return n;
}

/* Makes the SMSAddress and SMSMessage of a received message in heap: 1 with both objects in
 * args, or 0 when memory ran out (nothing is left made). */
int make_received(VM_HEAP heap, const WCHAR* address, int16_t type, const WCHAR* text, int32_t id,
                  VmValue args[2]) {
  VmObject* a = vm_object_create(heap, PHN_CLASS_SMS_ADDRESS);
  VmObject* m = vm_object_create(heap, PHN_CLASS_SMS_MESSAGE);
  bool made = a && m && vm_obj_set_string(a, kAddressText, address) == 0 && vm_obj_set_int(a, kAddressType, type) == 0 &&
              vm_obj_set_string(m, kMessageText, text) == 0 && vm_obj_set_long(m, kMessageId, id) == 0;
  if (!made) {
    if (a) vm_object_release(a);
    if (m) vm_object_release(m);
    return 0;
  }
  vm_object_value(a, &args[0]);   /* the values take the objects' references over */
  vm_object_value(m, &args[1]);
  return 1;
}

/* A received message: fires event 23 on the current sink's session. The event's script may
 * destroy or reopen the session, so nothing of the record is used once it has run. */
LRESULT receive(const COPYDATASTRUCT* data) {
  SmsSessionRecord* r = current_sink;
  if (!r || !data || !data->lpData || data->cbData < QX_SMS_SINK_RECORD_SIZE) return 0;
  const auto* bytes = static_cast<const uint8_t*>(data->lpData);
  uint32_t size, marker;
  int32_t type, id;
  memcpy(&size, bytes, 4);
  memcpy(&marker, bytes + 4, 4);
  memcpy(&type, bytes + 12, 4);
  memcpy(&id, bytes + 16, 4);
  if (size != QX_SMS_SINK_RECORD_SIZE || marker != QX_SMS_SENDER_MARKER) return 0;
  if (type < INT16_MIN || type > INT16_MAX) return 0;   /* the script's address type is 16 bits */
  WCHAR address[61 + 1], text[201 + 1];
  if (!field_text(bytes + 24, 61, address) || !field_text(bytes + 146, 201, text)) return 0;
  VM_HEAP heap = r->heap;
  VmValue args[2];
  if (!make_received(heap, address, (int16_t)type, text, id, args)) return QX_SMS_SINK_NO_MEMORY;
  int32_t code = 0;
  int fired = vm_trigger_event(r->session, PHN_EVENT_SMS_RECEIVED, args, 2, &code);
  vm_value_release(heap, &args[0]);
  vm_value_release(heap, &args[1]);
  return fired ? (int16_t)code : 0;
}

LRESULT sink_proc(HWND window, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_CREATE:
      current_sink = static_cast<SmsSessionRecord*>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams);
      break;
    case WM_DESTROY: {
      /* only this window's record stops being the sink: a later sink of another session stays */
      auto* r = reinterpret_cast<SmsSessionRecord*>(GetWindowLongPtrW(window, GWLP_USERDATA));
      if (r && r == current_sink) current_sink = nullptr;
      break;
    }
    case WM_COPYDATA:
      return receive(reinterpret_cast<const COPYDATASTRUCT*>(l));
  }
  return DefWindowProcW(window, msg, w, l);
}

int16_t create_sink(SmsSessionRecord* r) {
  if (!r->sink) {
    WNDCLASSW wc{};
    if (!GetClassInfoW(nullptr, kSinkClass, &wc)) {
      GetClassInfoW(nullptr, u"FNWND325", &wc);   /* the VM's window class, when registered */
      wc.lpszClassName = kSinkClass;
      wc.lpfnWndProc = sink_proc;
      wc.lpszMenuName = nullptr;
      RegisterClassW(&wc);
    }
    r->sink = CreateWindowExW(0, kSinkClass, u"", WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr, nullptr, r);
    if (r->sink) SetWindowLongPtrW(r->sink, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(r));
  }
  return r->sink ? kOk : kNoSink;
}

/* Closes a session record's handle and sink window and frees it (out of its table). */
void end_record(SmsSessionRecord* r) {
  if (r->sms) as_fn<SmsCloseFn>(r->close)(r->sms);
  if (r->sink) vm_destroy_window(r->sink);
  if (current_sink == r) current_sink = nullptr;
  memset(r, 0, sizeof *r);
  delete r;
}

}  // namespace

intptr_t sms_create(VmBindRun& run) {
  vm_return_int(run.call, 0, 0);
  return 0;
}

void sms_end(VmObject* self) {
  int32_t rec = vm_obj_get_long2(self, kVarRecord), lib = vm_obj_get_long2(self, kVarLibrary);
  if (auto* r = static_cast<SmsSessionRecord*>(records().find(rec))) {
    records().remove(rec);
    end_record(r);
  }
  vm_obj_set_long(self, kVarRecord, 0);
  if (auto* module = static_cast<HMODULE>(libraries().find(lib))) {
    FreeLibrary(module);
    libraries().remove(lib);
  }
  vm_obj_set_long(self, kVarLibrary, 0);
}

intptr_t sms_destroy(VmBindRun& run) {
  if (auto* self = static_cast<VmObject*>(run.target)) sms_end(self);
  vm_set_return_none(run.call);
  return 0;
}

intptr_t sms_open(VmBindRun& run) {
  auto* self = static_cast<VmObject*>(run.target);
  if (!self) return answer(run, kFailed, true), 0;
  auto* settings = run.arg<VmObject*>(0);
  if (!settings || run.null) return answer(run, kBadArg, true), 0;
  int flags = run.arg<int16_t>(1);
  auto* r = static_cast<SmsSessionRecord*>(records().find(vm_obj_get_long2(self, kVarRecord)));
  if (!r) {
    r = new (std::nothrow) SmsSessionRecord{};
    if (!r) return answer(run, kFailed), 0;
    r->marker = kRecordMarker;
    vm_obj_set_long(self, kVarRecord, records().add(r));
  }
  r->heap = vm_object_heap(self);
  r->session = self;
  int16_t code = kFailed;
  if (flags == 0 || (flags & 1)) {
    HMODULE module = static_cast<HMODULE>(libraries().find(vm_obj_get_long2(self, kVarLibrary)));
    if (!module && (module = LoadLibraryW(u"sms.dll")))
      vm_obj_set_long(self, kVarLibrary, libraries().add(module));
    if (!module) {
      code = kNoLibrary;
    } else {
      r->open = GetProcAddressW(module, u"SmsOpen");
      r->close = GetProcAddressW(module, u"SmsClose");
      r->send = GetProcAddressW(module, u"SmsSendMessage");
      r->read = GetProcAddressW(module, u"SmsReadMessage");
      r->set_smsc = GetProcAddressW(module, u"SmsSetSMSC");
      r->get_smsc = GetProcAddressW(module, u"SmsGetSMSC");   /* may be missing */
      r->status = GetProcAddressW(module, u"SmsGetMessageStatus");
      if (!r->open || !r->close || !r->send || !r->read || !r->set_smsc || !r->status) {
        code = kNoLibrary;
      } else {
        r->words[0] = vm_obj_get_long2(settings, kSettingsWord0);
        r->words[1] = vm_obj_get_long2(settings, kSettingsWord1);
        r->kind = map_settings_kind(vm_obj_get_long2(settings, kSettingsKind));
        if (r->sms) {   /* opened before: the handle is kept, not leaked */
          code = kOk;
        } else {
          HANDLE h = nullptr;
          HRESULT hr = as_fn<SmsOpenFn>(r->open)(u"Microsoft Text SMS Protocol", 2, &h, nullptr);
          if (FAILED(hr) || !h || h == reinterpret_cast<HANDLE>(~uintptr_t(0))) {
            code = kNotOpen;
          } else {
            r->sms = h;
            code = kOk;
          }
        }
      }
    }
  }
  if (flags & 2) code = create_sink(r);
  return answer(run, code), 0;
}

intptr_t sms_close(VmBindRun& run) {
  int16_t code;
  SmsSessionRecord* r = check_session(static_cast<VmObject*>(run.target), &code);
  if (!r) return answer(run, code, !run.target), 0;
  if (!r->sms) return answer(run, kOk), 0;
  HRESULT hr = as_fn<SmsCloseFn>(r->close)(r->sms);
  r->sms = nullptr;
  return answer(run, SUCCEEDED(hr) ? kOk : kFailed), 0;
}

intptr_t sms_send(VmBindRun& run) {
  int16_t code;
  SmsSessionRecord* r = check_session(static_cast<VmObject*>(run.target), &code);
  if (!r) return answer(run, code, !run.target), 0;
  if (!r->sms) return answer(run, kNotOpen), 0;
  auto* message = run.arg<VmObject*>(0);
  auto* address = run.arg<VmObject*>(1);
  if (!message || !address) return answer(run, kBadArg), 0;
  QxSmsAddress destination{};
  destination.type = map_address_type(vm_obj_get_int(address, kAddressType));
  if (const WCHAR* a = vm_obj_string_value(address, kAddressText)) {
    for (int i = 0; a[i] && i < QX_SMS_ADDRESS_CHARS - 1; i++) destination.address[i] = a[i];
  }
  const WCHAR* text = vm_obj_string_value(message, kMessageText);
  uint32_t bytes = text ? (uint32_t)(std::char_traits<char16_t>::length(text) * 2) : 0;
  uint8_t provider[12] = {};
  int32_t id = 0;
  HRESULT hr = as_fn<SmsSendFn>(r->send)(r->sms, nullptr, &destination, nullptr,
                                                    reinterpret_cast<const uint8_t*>(text), bytes, provider,
                                                    sizeof provider, 0, 0, &id);
  vm_obj_set_long(message, kMessageId, id);
  return answer(run, SUCCEEDED(hr) ? kOk : kSendFailed), 0;
}

intptr_t sms_get_status(VmBindRun& run) {
  int16_t code;
  SmsSessionRecord* r = check_session(static_cast<VmObject*>(run.target), &code);
  if (!r) return answer(run, code, !run.target), 0;
  auto* message = run.arg<VmObject*>(0);
  if (!message) return answer(run, kBadArg), 0;
  QxSmsStatusInfo info{};
  HRESULT hr = as_fn<SmsStatusFn>(r->status)(r->sms, vm_obj_get_long2(message, kMessageId), &info, 100);
  if (FAILED(hr)) return answer(run, kFailed), 0;
  vm_obj_set_long(message, kMessageStatus, phn_sms_map_status(info.first, info.second));
  return answer(run, kOk), 0;
}

/* The sessions still open are closed, their sink windows destroyed, "sms.dll" given back;
 * the sink class goes with its procedure. */
void sms_unload() {
  if (HandleTable* open = session_records.made())
    for (auto& [value, r] : open->take_all()) end_record(static_cast<SmsSessionRecord*>(r));
  if (HandleTable* loaded = loaded_libraries.made())
    for (auto& [value, module] : loaded->take_all()) FreeLibrary(static_cast<HMODULE>(module));
  UnregisterClassW(kSinkClass, nullptr);
  session_records.end();
  loaded_libraries.end();
}

}  // namespace phonex

int32_t phn_sms_map_status(uint32_t first, uint32_t second) {
  if (first == 0) return second == 1 ? 33 : 0;
  if (first & (first - 1)) return 0;
  return __builtin_ctz(first) + 1;
}
