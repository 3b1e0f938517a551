/* qxpoom25.h - the Pocket Outlook extension library: built-in script classes whose
 * methods are the exports below, each called by the virtual machine with a call record
 * and the number of arguments given (`this` not counted); each sets its result and
 * answers 1. Results: 1 success, -1 a Pocket Outlook call failed, -2 no application or a
 * folder could not be opened, -3 logon failed, -4 a bad argument, -5 save, delete,
 * display, send or cancel failed, -6 no Oid or no stored item with it, -8 nothing found. */
#ifndef QXPOOM25_H
#define QXPOOM25_H

#include "qxext.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Class ids (the value type of an object of the class). */
#define POOM_CLASS_SESSION 0x4132
#define POOM_CLASS_CONTACT 0x4133
#define POOM_CLASS_APPT 0x4134
#define POOM_CLASS_TASK 0x4135
#define POOM_CLASS_RECIP 0x4136
#define POOM_CLASS_RECURR 0x4137

/* The library's export table (qxext.h): every method by name, with its signature. */
typedef QxExtExport QxPoomExport;
QX_EXPORT const QxPoomExport* qxpoom_exports(size_t* count);

#define QX_POOM_EXPORTS(X)                                                                        \
  X(fnPOOM_CreateObject) X(fnPOOM_DestroyObject) X(fnPOOM_Login) X(fnPOOM_Logoff) X(fnPOOM_Add)  \
  X(fnPOOM_Remove) X(fnPOOM_ReceiveIR) X(fnPOOM_SendIR) X(fnPOOM_AddToIR)                        \
  X(fnPOOM_ApptGetByIDX) X(fnPOOM_ApptGetByOID) X(fnPOOM_ApptGetAll) X(fnPOOM_ApptGetByCriteria) \
  X(fnPOOM_ContactGetByIDX) X(fnPOOM_ContactGetByOID) X(fnPOOM_ContactGetAll)                    \
  X(fnPOOM_ContactGetByCriteria) X(fnPOOM_TaskGetByIDX) X(fnPOOM_TaskGetByOID)                   \
  X(fnPOOM_TaskGetAll) X(fnPOOM_TaskGetByCriteria)                                                \
  X(fnPOOMContact_CreateObject) X(fnPOOMContact_DestroyObject) X(fnPOOMContact_Save)            \
  X(fnPOOMContact_Display) X(fnPOOMContact_GetBody) X(fnPOOMContact_SetBody)                    \
  X(fnPOOMContact_GetBodyInk) X(fnPOOMContact_SetBodyInk)                                         \
  X(fnPOOMAppt_CreateObject) X(fnPOOMAppt_DestroyObject) X(fnPOOMAppt_Save) X(fnPOOMAppt_Display) \
  X(fnPOOMAppt_Send) X(fnPOOMAppt_Cancel) X(fnPOOMAppt_RecurrenceClear) X(fnPOOMAppt_GetBody)    \
  X(fnPOOMAppt_SetBody) X(fnPOOMAppt_GetBodyInk) X(fnPOOMAppt_SetBodyInk)                         \
  X(fnPOOMAppt_RecipientAdd) X(fnPOOMAppt_RecipientAddObj) X(fnPOOMAppt_RecipientRemove)         \
  X(fnPOOMAppt_RecipientGetAll) X(fnPOOMAppt_RecurrenceGet) X(fnPOOMAppt_RecurrenceSet)          \
  X(fnPOOMTask_CreateObject) X(fnPOOMTask_DestroyObject) X(fnPOOMTask_Save) X(fnPOOMTask_Display) \
  X(fnPOOMTask_RecurrenceClear) X(fnPOOMTask_RecurrenceSkip) X(fnPOOMTask_GetBody)               \
  X(fnPOOMTask_SetBody) X(fnPOOMTask_GetBodyInk) X(fnPOOMTask_SetBodyInk)                         \
  X(fnPOOMTask_RecurrenceGet) X(fnPOOMTask_RecurrenceSet)                                         \
  X(fnPOOMRecip_CreateObject) X(fnPOOMRecip_DestroyObject)                                        \
  X(fnPOOMRecurr_CreateObject) X(fnPOOMRecurr_DestroyObject)

#define QX_POOM_DECLARE(name) QX_EXPORT int name(VmCall* call, int32_t count);
QX_POOM_EXPORTS(QX_POOM_DECLARE)
#undef QX_POOM_DECLARE

#ifdef __cplusplus
}
#endif
#endif
