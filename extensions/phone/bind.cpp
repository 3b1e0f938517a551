/* bind.cpp - every export of libqxphn25 as a row of the binding table, played by the runner
 * of qxvm25_bind.h (`this` is the script object itself; the work reads the rest and sets
 * the result), and the library's entry with the one list of what it installs when it loads
 * (its classes) and what it gives back when it unloads. */
#include "directory.h"
#include "phone.h"

using namespace phonex;

namespace {

constexpr VmBindResult by_work(uint16_t type) { return vm_bind_set_by_work(type); }

/* name, signature, work, result */
#define PHN_ROWS(R)                                                                             \
  R(fnSMSSession_CreateObject, "", sms_create, by_work(VM_T_INT))                               \
  R(fnSMSSession_DestroyObject, "", sms_destroy, by_work(VM_T_INT))                             \
  R(fnSMSSession_Open, "oi", sms_open, by_work(VM_T_INT))                                       \
  R(fnSMSSession_Close, "", sms_close, by_work(VM_T_INT))                                       \
  R(fnSMSSession_Send, "oo", sms_send, by_work(VM_T_INT))                                       \
  R(fnSMSSession_GetStatus, "o", sms_get_status, by_work(VM_T_INT))                             \
  R(fnPhoneCall_CreateObject, "", call_create, by_work(VM_T_INT))                               \
  R(fnPhoneCall_DestroyObject, "", call_destroy, by_work(VM_T_INT))                             \
  R(fnPhoneCall_MakeCall, "", call_make, by_work(VM_T_INT))                                     \
  R(fnPhoneCall_DropCall, "", call_drop, by_work(VM_T_INT))                                     \
  R(fnPhoneCall_SetHold, "b", call_set_hold, by_work(VM_T_INT))                                 \
  R(fnPhoneCall_SetMute, "b", call_set_mute, by_work(VM_T_INT))                                 \
  R(fnPhoneCall_SetRingtone, "s", call_set_ringtone, by_work(VM_T_INT))                         \
  R(fnPhoneCall_AllowReceivingCalls, "b", call_allow_receiving, by_work(VM_T_INT))              \
  R(fnPhoneCall_AcceptCall, "", call_accept, by_work(VM_T_INT))                                 \
  R(fnPhoneCall_GetCallerID, "", call_get_caller_id, by_work(VM_T_INT))

/* The call log, the device and the dial directory. */
#define PHN_DIRECTORY_ROWS(R)                                                                   \
  R(fnCallLog_CreateObject, "", calllog_create, by_work(VM_T_INT))                              \
  R(fnCallLog_DestroyObject, "", calllog_destroy, by_work(VM_T_INT))                            \
  R(fnCallLog_GetEntry, "i", calllog_get_entry, by_work(PHN_CLASS_CALL_LOG_ENTRY))              \
  R(fnCallLog_GetEntries, "Ro", calllog_get_entries, by_work(VM_T_INT))                         \
  R(fnDeviceInfo_CreateObject, "", deviceinfo_create, by_work(VM_T_INT))                        \
  R(fnDeviceInfo_DestroyObject, "", deviceinfo_destroy, by_work(VM_T_INT))                      \
  R(fnDeviceInfo_ChangeLockPassword, "", deviceinfo_not_implemented, by_work(VM_T_INT))         \
  R(fnDeviceInfo_GetDevCaps, "", deviceinfo_not_implemented, by_work(VM_T_INT))                 \
  R(fnDialDir_CreateObject, "", dialdir_create, by_work(VM_T_INT))                              \
  R(fnDialDir_DestroyObject, "", dialdir_destroy, by_work(VM_T_INT))                            \
  R(fnDialDir_GetEntries, "Ro", dialdir_get_entries, by_work(VM_T_INT))                         \
  R(fnDialDir_GetEntry, "aa", dialdir_get_entry, by_work(PHN_CLASS_DIAL_DIR_ENTRY))             \
  R(fnDialDir_AddEntry, "", dialdir_add_entry, by_work(VM_T_INT))                               \
  R(fnDialDir_UpdateEntry, "o", dialdir_update_entry, by_work(VM_T_INT))

PHN_ROWS(VM_BIND_EXTENSION_ROW)
PHN_DIRECTORY_ROWS(VM_BIND_EXTENSION_ROW)

/* ---- Wiring: the classes this library installs ----------------------------------------------- */

void destroy_log(VmObject* object) { calllog_end(object); }
void destroy_directory(VmObject* object) { dialdir_end(object); }
void destroy_session(VmObject* object) { sms_end(object); }
void destroy_call(VmObject* object) { call_end(object); }

const VmClassRow kClasses[] = {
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

/* What the library gives back as it unloads: objects still open end with it. */
void unload() {
  call_unload();
  sms_unload();
  calllog_unload();
  dialdir_unload();
}

}  // namespace

#define PHN_ALL_ROWS(R) PHN_ROWS(R) PHN_DIRECTORY_ROWS(R)
VM_BIND_EXTENSION_LIBRARY_ENDING(PHN_ALL_ROWS, kClasses, qxphn_exports, unload)
