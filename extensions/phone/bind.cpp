/* bind.cpp - every export of libqxphn25 as a row of the binding table, played by the runner
 * of qxvm25_bind.h (`this` is the script object itself; the work reads the rest and sets
 * the result), and the one wiring list of what the library installs when it loads: its
 * classes. */
#include "directory.h"
#include "phone.h"

using namespace phonex;

namespace {

void* self_target(VmCall*, VmObject* self, void** record) {
  *record = nullptr;
  return self;
}
bool no_kinds(VmBindRun&, char, intptr_t*) { return false; }
intptr_t no_messages(VmBindRun&, uint32_t, uintptr_t, intptr_t) { return 0; }
constexpr VmBindLibrary kLibrary = {self_target, no_kinds, no_messages};

/* Every row runs without a target and on nulls: the work answers them as the methods say. */
constexpr uint8_t kFlags = VMB_RUNS_WITHOUT_TARGET | VMB_RUNS_ON_NULL;
constexpr VmBindWork work(VmBindEntry entry) { return VmBindWork{entry, 0, 0, 0, -1}; }
constexpr VmBindResult by_work(uint16_t type) { return VmBindResult{type, VMB_SET_BY_WORK, 0}; }

/* name, signature, work, result */
#define PHN_ROWS(R)                                                       \
  R(fnSMSSession_CreateObject, "", sms_create, by_work(VM_T_INT))         \
  R(fnSMSSession_DestroyObject, "", sms_destroy, by_work(VM_T_INT))       \
  R(fnSMSSession_Open, "oi", sms_open, by_work(VM_T_INT))                 \
  R(fnSMSSession_Close, "", sms_close, by_work(VM_T_INT))                 \
  R(fnSMSSession_Send, "oo", sms_send, by_work(VM_T_INT))                 \
  R(fnSMSSession_GetStatus, "o", sms_get_status, by_work(VM_T_INT))        \
  R(fnPhoneCall_CreateObject, "", call_create, by_work(VM_T_INT))          \
  R(fnPhoneCall_DestroyObject, "", call_destroy, by_work(VM_T_INT))        \
  R(fnPhoneCall_MakeCall, "", call_make, by_work(VM_T_INT))                \
  R(fnPhoneCall_DropCall, "", call_drop, by_work(VM_T_INT))                \
  R(fnPhoneCall_SetHold, "b", call_set_hold, by_work(VM_T_INT))            \
  R(fnPhoneCall_SetMute, "b", call_set_mute, by_work(VM_T_INT))            \
  R(fnPhoneCall_SetRingtone, "s", call_set_ringtone, by_work(VM_T_INT))    \
  R(fnPhoneCall_AllowReceivingCalls, "b", call_allow_receiving, by_work(VM_T_INT)) \
  R(fnPhoneCall_AcceptCall, "", call_accept, by_work(VM_T_INT))            \
  R(fnPhoneCall_GetCallerID, "", call_get_caller_id, by_work(VM_T_INT))

#define PHN_ROW(name, args, entry, result) constexpr VmBindRow row_##name(#name, args, work(entry), result, kFlags);
PHN_ROWS(PHN_ROW)
#undef PHN_ROW

/* The call log, the device and the dial directory. A by-reference array's null value (an
 * array not yet filled) does not make the result null: the work marks a null reference. */
constexpr uint8_t kRefFlags = kFlags | VMB_THIS_NULL_ONLY;
#define PHN_DIRECTORY_ROWS(R)                                                              \
  R(fnCallLog_CreateObject, "", calllog_create, by_work(VM_T_INT), kFlags)                 \
  R(fnCallLog_DestroyObject, "", calllog_destroy, by_work(VM_T_INT), kFlags)               \
  R(fnCallLog_GetEntry, "i", calllog_get_entry, by_work(PHN_CLASS_CALL_LOG_ENTRY), kFlags) \
  R(fnCallLog_GetEntries, "Ro", calllog_get_entries, by_work(VM_T_INT), kRefFlags)         \
  R(fnDeviceInfo_CreateObject, "", deviceinfo_create, by_work(VM_T_INT), kFlags)           \
  R(fnDeviceInfo_DestroyObject, "", deviceinfo_destroy, by_work(VM_T_INT), kFlags)         \
  R(fnDeviceInfo_ChangeLockPassword, "", deviceinfo_not_implemented, by_work(VM_T_INT), kFlags) \
  R(fnDeviceInfo_GetDevCaps, "", deviceinfo_not_implemented, by_work(VM_T_INT), kFlags)    \
  R(fnDialDir_CreateObject, "", dialdir_create, by_work(VM_T_INT), kFlags)                 \
  R(fnDialDir_DestroyObject, "", dialdir_destroy, by_work(VM_T_INT), kFlags)               \
  R(fnDialDir_GetEntries, "Ro", dialdir_get_entries, by_work(VM_T_INT), kRefFlags)         \
  R(fnDialDir_GetEntry, "aa", dialdir_get_entry, by_work(PHN_CLASS_DIAL_DIR_ENTRY), kFlags) \
  R(fnDialDir_AddEntry, "", dialdir_add_entry, by_work(VM_T_INT), kFlags)                  \
  R(fnDialDir_UpdateEntry, "o", dialdir_update_entry, by_work(VM_T_INT), kFlags)

#define PHN_FLAGGED_ROW(name, args, entry, result, flags) \
  constexpr VmBindRow row_##name(#name, args, work(entry), result, flags);
PHN_DIRECTORY_ROWS(PHN_FLAGGED_ROW)
#undef PHN_FLAGGED_ROW

template <const VmBindRow& Row>
int play(VmCall* call, int32_t count) {
  try {
    return vm_bind_call<kLibrary, Row>(call, count);
  } catch (...) {   /* nothing unwinds out of a C export */
    return 1;
  }
}

/* ---- Wiring: the classes this library installs ----------------------------------------------- */

void destroy_log(VmObject* object) { calllog_end(object); }
void destroy_directory(VmObject* object) { dialdir_end(object); }
void destroy_session(VmObject* object) { sms_end(object); }
void destroy_call(VmObject* object) { call_end(object); }

struct ClassRow {
  uint16_t id;
  const char* name;
  const char* vars;   /* one letter a variable from 1: s string, l long, i int, d datetime,
                         h held pointer, - unused */
  VmObjectDestroyFn destroy;
};
const ClassRow kClasses[] = {
    {PHN_CLASS_CALL_LOG, "CallLog", "l", destroy_log},
    {PHN_CLASS_CALL_LOG_ENTRY, "CallLogEntry", "isssiidd", nullptr},
    {PHN_CLASS_DIAL_DIR, "DialDir", "lh", destroy_directory},
    {PHN_CLASS_DIAL_DIR_ENTRY, "DialDirEntry", "ssiiil", nullptr},
    {PHN_CLASS_DEVICE_INFO, "DeviceInfo", "", nullptr},
    {PHN_CLASS_SMS_SESSION, "SMSSession", "ll", destroy_session},
    {PHN_CLASS_SMS_ADDRESS, "SMSAddress", "is", nullptr},
    {PHN_CLASS_SMS_MESSAGE, "SMSMessage", "s--ll", nullptr},
    {PHN_CLASS_PHONE_CALL, "PhoneCall", "l--s---------ss", destroy_call},
};

uint16_t type_of_letter(char c) {
  switch (c) {
    case 's': return VM_T_STRING;
    case 'l': return VM_T_LONG;
    case 'i': return VM_T_INT;
    case 'd': return VM_T_DATETIME;
    case 'h': return VM_T_HELD;
    default: return VM_T_ANY;
  }
}

struct Wiring {
  Wiring() {
    for (const ClassRow& c : kClasses) {
      uint16_t types[VM_CLASS_MAX_VARS];
      int32_t n = 0;
      for (const char* v = c.vars; *v; v++) types[n++] = type_of_letter(*v);
      vm_class_register(c.id, c.name, types, n, c.destroy);
    }
  }
  ~Wiring() {
    for (const ClassRow& c : kClasses) vm_class_unregister(c.id);
  }
} wiring;

}  // namespace

extern "C" {
#define PHN_EXPORT(name, args, entry, result) \
  int name(VmCall* call, int32_t count) { return play<row_##name>(call, count); }
PHN_ROWS(PHN_EXPORT)
#undef PHN_EXPORT
#define PHN_FLAGGED_EXPORT(name, args, entry, result, flags) \
  int name(VmCall* call, int32_t count) { return play<row_##name>(call, count); }
PHN_DIRECTORY_ROWS(PHN_FLAGGED_EXPORT)
#undef PHN_FLAGGED_EXPORT
}

const QxPhnExport* qxphn_exports(size_t* count) {
  static const QxPhnExport exports[] = {
#define PHN_LIST(name, args, entry, result) {#name, args, name},
      PHN_ROWS(PHN_LIST)
#undef PHN_LIST
#define PHN_FLAGGED_LIST(name, args, entry, result, flags) {#name, args, name},
      PHN_DIRECTORY_ROWS(PHN_FLAGGED_LIST)
#undef PHN_FLAGGED_LIST
  };
  if (count) *count = sizeof exports / sizeof exports[0];
  return exports;
}
