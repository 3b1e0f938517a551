/* qxphn25.h - the phone extension library: built-in script classes whose methods are the
 * exports below, each called by the virtual machine with a call record and the number of
 * arguments given (`this` not counted); each sets its result and answers 1.
 * SMSSession results: 1 success, -1 failed, -4 a bad argument, -7 sending failed, -8 not a
 * live session record, -9 no SMS handle open, -10 no session, -11 "sms.dll" or one of its
 * functions is missing, -14 no message sink window.
 * PhoneCall results: 1 done (whatever the line answered), -8 not a call record, -10 no
 * record (a null this, a PhoneCall made while another holds the line, or a stale value in
 * variable 1), -12 the ringtone file does not exist, -100 not implemented. */
#ifndef QXPHN25_H
#define QXPHN25_H

#include "qxext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Class ids (the value type of an object of the class). */
#define PHN_CLASS_SMS_SESSION 0x4140
#define PHN_CLASS_SMS_ADDRESS 0x4141
#define PHN_CLASS_SMS_MESSAGE 0x4142
#define PHN_CLASS_PHONE_CALL 0x4143

/* The event fired on an SMSSession when its message sink receives a message: two arguments,
 * the SMSAddress and the SMSMessage. */
#define PHN_EVENT_SMS_RECEIVED 23

/* The events fired on a PhoneCall, without arguments, on the thread that made it when it
 * dispatches messages: an incoming call offered and its caller information (both only
 * while receiving is allowed; the caller is in variables 14 and 15 first), a call
 * connected, a call disconnected. */
#define PHN_EVENT_CALL_OFFERED 23
#define PHN_EVENT_CALL_CALLER_INFO 24
#define PHN_EVENT_CALL_CONNECTED 25
#define PHN_EVENT_CALL_DISCONNECTED 26

/* The library's export table (qxext.h): every method by name, with its signature. */
typedef QxExtExport QxPhnExport;
QX_EXPORT const QxPhnExport* qxphn_exports(size_t* count);

#define QX_PHN_EXPORTS(X)                                                                          \
  X(fnSMSSession_CreateObject) X(fnSMSSession_DestroyObject) X(fnSMSSession_Open)                 \
  X(fnSMSSession_Close) X(fnSMSSession_Send) X(fnSMSSession_GetStatus)                             \
  X(fnPhoneCall_CreateObject) X(fnPhoneCall_DestroyObject) X(fnPhoneCall_MakeCall)                 \
  X(fnPhoneCall_DropCall) X(fnPhoneCall_SetHold) X(fnPhoneCall_SetMute) X(fnPhoneCall_SetRingtone) \
  X(fnPhoneCall_AllowReceivingCalls) X(fnPhoneCall_AcceptCall) X(fnPhoneCall_GetCallerID)

#define QX_PHN_DECLARE(name) QX_EXPORT int name(VmCall* call, int32_t count);
QX_PHN_EXPORTS(QX_PHN_DECLARE)
#undef QX_PHN_DECLARE

/* The call log, the dial directory and the device (variables from 1):
 * CallLog: 1 long, the open call log's value. CallLogEntry: 1 int call type (12 missed, 11
 * incoming, 1 outgoing and connected, 2 outgoing and not connected, 0 other), 2 string name,
 * 3 string number, 4 string name type, 5 int ended (-1 or 0), 6 int roaming (-1 or 0),
 * 7 datetime start, 8 datetime end (UTC). DialDir: 1 long, the SIM's value; 2 held, the
 * Pocket Outlook application. DialDirEntry: 1 string name, 2 string number, 3 int address
 * type, 4 int numbering plan, 5 int kind (2, 3, 4 contact numbers; 10 SIM phone book, 11
 * emergency, 12 fixed dialing, 13 last dialed, 14 own numbers; 0 another SIM book), 6 long
 * SIM position or contact Oid. */
#define PHN_CLASS_CALL_LOG 0x4152
#define PHN_CLASS_CALL_LOG_ENTRY 0x4153
#define PHN_CLASS_DIAL_DIR 0x4154
#define PHN_CLASS_DIAL_DIR_ENTRY 0x4155
#define PHN_CLASS_DEVICE_INFO 0x4156

/* CallLog, DeviceInfo and DialDir results: 1 success, -1 failed or `this` null, -2 not
 * implemented (AddEntry), -3 a library is missing, -4 a bad argument or no such SIM entry,
 * -5 a required function or the SIM handle is missing, -6 writing to the SIM failed, -7 no
 * SIM (the contacts were still listed), -8 an unknown entry kind, -100 not implemented. */
#define QX_PHN_DIRECTORY_EXPORTS(X)                                                                \
  X(fnCallLog_CreateObject) X(fnCallLog_DestroyObject) X(fnCallLog_GetEntry) X(fnCallLog_GetEntries) \
  X(fnDeviceInfo_CreateObject) X(fnDeviceInfo_DestroyObject) X(fnDeviceInfo_ChangeLockPassword)   \
  X(fnDeviceInfo_GetDevCaps) X(fnDialDir_CreateObject) X(fnDialDir_DestroyObject)                 \
  X(fnDialDir_GetEntries) X(fnDialDir_GetEntry) X(fnDialDir_AddEntry) X(fnDialDir_UpdateEntry)

#define QX_PHN_DECLARE_DIRECTORY(name) QX_EXPORT int name(VmCall* call, int32_t count);
QX_PHN_DIRECTORY_EXPORTS(QX_PHN_DECLARE_DIRECTORY)
#undef QX_PHN_DECLARE_DIRECTORY

/* The status code of the two status words of a message (GetStatus stores it): first word 0
 * gives 33 when the second is 1, else 0; a first word with only bit k set gives k + 1; any
 * other gives 0. */
QX_EXPORT int32_t phn_sms_map_status(uint32_t first, uint32_t second);

#ifdef __cplusplus
}
#endif

#endif
