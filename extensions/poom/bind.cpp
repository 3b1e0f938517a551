/* bind.cpp - every export of libqxpoom25 as a row of the binding table, played by the
 * runner of qxvm25_bind.h (`this` is the script object itself; the work reads the rest),
 * and the library's entry with the one list of what it installs when it loads: its classes. */
#include "methods.h"

using namespace poomx;

namespace {

// Shared by the rows that declare an int result and do not leave it to their work, as the by_work
// rows do. Being one constant, a change here reaches the login, save, display and get-all rows
// together.
constexpr VmBindResult code_result = {VM_T_INT, VMB_AS_IS, -4};
// Marks a row whose work sets the script's return value itself, as session_destroy_int does with
// vm_return_int. The type may be a plain VM_T_ one or a class id such as kA, since both share one
// number space; return_object in mapping.cpp likewise stores a class id as a value's type.
constexpr VmBindResult by_work(uint16_t type) { return vm_bind_set_by_work(type); }

// A row names a function that takes only the VmBindRun, so the class id is fixed as a template
// argument here and in the wrappers below. save<kC> and save<kT> become two separate functions
// over the one item_save.
template <uint16_t C> intptr_t save(VmBindRun& r) { return item_save(r, C); }
// The text picks the action for item_action, and the last argument differs by action: false for
// Display, Send and Skip, true for Cancel and Clear. A new action needs both chosen, not just the
// name.
template <uint16_t C> intptr_t display(VmBindRun& r) { return item_action(r, C, "Display", false); }
template <uint16_t C> intptr_t send(VmBindRun& r) { return item_action(r, C, "Send", false); }
template <uint16_t C> intptr_t cancel(VmBindRun& r) { return item_action(r, C, "Cancel", true); }
// Bound to the RecurrenceClear rows of appointments and tasks, so "Clear" here concerns the
// recurrence, not the item's fields; skip below is bound to the tasks' RecurrenceSkip row in the
// same way.
template <uint16_t C> intptr_t clear(VmBindRun& r) { return item_action(r, C, "Clear", true); }
template <uint16_t C> intptr_t skip(VmBindRun& r) { return item_action(r, C, "Skip", false); }
template <uint16_t C> intptr_t get_body(VmBindRun& r) { return item_get_body(r, C); }
// The SetBody rows are declared by_work(VM_T_STRING) just like the GetBody ones, so item_set_body
// has to set the return value too. The ink pair follows the same pattern with VM_T_BLOB.
template <uint16_t C> intptr_t set_body(VmBindRun& r) { return item_set_body(r, C); }
template <uint16_t C> intptr_t get_ink(VmBindRun& r) { return item_get_ink(r, C); }
template <uint16_t C> intptr_t set_ink(VmBindRun& r) { return item_set_ink(r, C); }
// C is the class of the item that owns the recurrence, kA or kT, and not the class of what comes
// back: both RecurrenceGet rows declare POOM_CLASS_RECURR as their result.
template <uint16_t C> intptr_t rec_get(VmBindRun& r) { return recurrence_get(r, C); }
template <uint16_t C> intptr_t rec_set(VmBindRun& r) { return recurrence_set(r, C); }
// The folder and the class are separate arguments and must agree, as olFolderTasks with kT. With
// two template arguments the rows have to wrap the name in parentheses, or the macro would take
// the comma between them as the start of its next argument.
template <int F, uint16_t C> intptr_t by_index(VmBindRun& r) { return get_by_index(r, F, C); }
// No folder is passed, because an Oid finds its item through the application directly; the class
// is still needed to pick the interface to ask for, as item_by_oid in mapping.cpp does.
template <uint16_t C> intptr_t by_oid(VmBindRun& r) { return get_by_oid(r, C); }
template <int F, uint16_t C> intptr_t all(VmBindRun& r) { return get_all(r, F, C); }
template <int F, uint16_t C> intptr_t by_criteria(VmBindRun& r) { return get_by_criteria(r, F, C); }

// These must stay constexpr, since the rows use them as template arguments. They are short only to
// keep the table's lines narrow.
constexpr uint16_t kC = POOM_CLASS_CONTACT, kA = POOM_CLASS_APPT, kT = POOM_CLASS_TASK;

/* name, signature, work, result */
#define POOM_ROWS(R)                                                                                        \
  R(fnPOOM_CreateObject, "", session_create, by_work(VM_T_INT))                                            \
  R(fnPOOM_DestroyObject, "", (session_destroy_int), by_work(VM_T_INT))                                    \
  R(fnPOOM_Login, "?o", session_login, code_result)                                                        \
  R(fnPOOM_Logoff, "", session_logoff, by_work(VM_T_INT))                                                  \
  R(fnPOOM_Add, "o", session_add, code_result)                                                             \
  R(fnPOOM_Remove, "o", session_remove, code_result)                                                       \
  R(fnPOOM_ReceiveIR, "", session_receive_ir, code_result)                                                 \
  R(fnPOOM_SendIR, "", session_send_ir, code_result)                                                       \
  R(fnPOOM_AddToIR, "o", session_add_to_ir, code_result)                                                   \
  R(fnPOOM_ApptGetByIDX, "i", (by_index<olFolderCalendar, kA>), by_work(kA))                               \
  R(fnPOOM_ApptGetByOID, "l", by_oid<kA>, by_work(kA))                                                     \
  R(fnPOOM_ApptGetAll, "Ro", (all<olFolderCalendar, kA>), code_result)                                     \
  R(fnPOOM_ApptGetByCriteria, "sRo", (by_criteria<olFolderCalendar, kA>), code_result)                     \
  R(fnPOOM_ContactGetByIDX, "i", (by_index<olFolderContacts, kC>), by_work(kC))                            \
  R(fnPOOM_ContactGetByOID, "l", by_oid<kC>, by_work(kC))                                                  \
  R(fnPOOM_ContactGetAll, "Ro", (all<olFolderContacts, kC>), code_result)                                  \
  R(fnPOOM_ContactGetByCriteria, "sRo", (by_criteria<olFolderContacts, kC>), code_result)                  \
  R(fnPOOM_TaskGetByIDX, "i", (by_index<olFolderTasks, kT>), by_work(kT))                                  \
  R(fnPOOM_TaskGetByOID, "l", by_oid<kT>, by_work(kT))                                                     \
  R(fnPOOM_TaskGetAll, "Ro", (all<olFolderTasks, kT>), code_result)                                        \
  R(fnPOOM_TaskGetByCriteria, "sRo", (by_criteria<olFolderTasks, kT>), code_result)                        \
  R(fnPOOMContact_CreateObject, "", item_create, by_work(VM_T_INT))                                        \
  R(fnPOOMContact_DestroyObject, "", item_create, by_work(VM_T_INT))                                       \
  R(fnPOOMContact_Save, "", save<kC>, code_result)                                                         \
  R(fnPOOMContact_Display, "", display<kC>, code_result)                                                   \
  R(fnPOOMContact_GetBody, "", get_body<kC>, by_work(VM_T_STRING))                                         \
  R(fnPOOMContact_SetBody, "s", set_body<kC>, by_work(VM_T_STRING))                                        \
  R(fnPOOMContact_GetBodyInk, "", get_ink<kC>, by_work(VM_T_BLOB))                                         \
  R(fnPOOMContact_SetBodyInk, "s", set_ink<kC>, by_work(VM_T_BLOB))                                        \
  R(fnPOOMAppt_CreateObject, "", item_create, by_work(VM_T_INT))                                           \
  R(fnPOOMAppt_DestroyObject, "", item_create, by_work(VM_T_INT))                                          \
  R(fnPOOMAppt_Save, "", save<kA>, code_result)                                                            \
  R(fnPOOMAppt_Display, "", display<kA>, code_result)                                                      \
  R(fnPOOMAppt_Send, "", send<kA>, code_result)                                                            \
  R(fnPOOMAppt_Cancel, "", cancel<kA>, code_result)                                                        \
  R(fnPOOMAppt_RecurrenceClear, "", clear<kA>, code_result)                                                \
  R(fnPOOMAppt_GetBody, "", get_body<kA>, by_work(VM_T_STRING))                                            \
  R(fnPOOMAppt_SetBody, "s", set_body<kA>, by_work(VM_T_STRING))                                           \
  R(fnPOOMAppt_GetBodyInk, "", get_ink<kA>, by_work(VM_T_BLOB))                                            \
  R(fnPOOMAppt_SetBodyInk, "s", set_ink<kA>, by_work(VM_T_BLOB))                                           \
  R(fnPOOMAppt_RecipientAdd, "s?s", recipient_add, code_result)                                            \
  R(fnPOOMAppt_RecipientAddObj, "o", recipient_add_object, code_result)                                    \
  R(fnPOOMAppt_RecipientRemove, "o", recipient_remove, code_result)                                        \
  R(fnPOOMAppt_RecipientGetAll, "Ro", recipient_get_all, code_result)                                      \
  R(fnPOOMAppt_RecurrenceGet, "", rec_get<kA>, by_work(POOM_CLASS_RECURR))                                 \
  R(fnPOOMAppt_RecurrenceSet, "o", rec_set<kA>, code_result)                                               \
  R(fnPOOMTask_CreateObject, "", item_create, by_work(VM_T_INT))                                           \
  R(fnPOOMTask_DestroyObject, "", item_create, by_work(VM_T_INT))                                          \
  R(fnPOOMTask_Save, "", save<kT>, code_result)                                                            \
  R(fnPOOMTask_Display, "", display<kT>, code_result)                                                      \
  R(fnPOOMTask_RecurrenceClear, "", clear<kT>, code_result)                                                \
  R(fnPOOMTask_RecurrenceSkip, "", skip<kT>, code_result)                                                  \
  R(fnPOOMTask_GetBody, "", get_body<kT>, by_work(VM_T_STRING))                                            \
  R(fnPOOMTask_SetBody, "s", set_body<kT>, by_work(VM_T_STRING))                                           \
  R(fnPOOMTask_GetBodyInk, "", get_ink<kT>, by_work(VM_T_BLOB))                                            \
  R(fnPOOMTask_SetBodyInk, "s", set_ink<kT>, by_work(VM_T_BLOB))                                           \
  R(fnPOOMTask_RecurrenceGet, "", rec_get<kT>, by_work(POOM_CLASS_RECURR))                                 \
  R(fnPOOMTask_RecurrenceSet, "o", rec_set<kT>, code_result)                                               \
  R(fnPOOMRecip_CreateObject, "", item_create, by_work(VM_T_INT))                                          \
  R(fnPOOMRecip_DestroyObject, "", item_create, by_work(VM_T_INT))                                         \
  R(fnPOOMRecurr_CreateObject, "", item_create, by_work(VM_T_INT))                                         \
  R(fnPOOMRecurr_DestroyObject, "", item_create, by_work(VM_T_INT))

// Adapter for the fnPOOM_DestroyObject row, which needs a work that returns a value and, being
// by_work, sets the script's result itself. The table above can name it before it is defined
// because a macro's text is only looked up where it is expanded, further down.
intptr_t session_destroy_int(VmBindRun& r) {
  session_destroy(r);
  // Set after session_destroy has run, so the script gets an int 0 whatever happened in there.
  vm_return_int(r.call, 0, 0);
  return 0;
}

// First of two uses of the table: here each row is expanded on its own. The works and wrappers
// named in the rows must be declared above this line. Adding an export takes one new row in
// POOM_ROWS, which the library entry at the end then picks up as well.
POOM_ROWS(VM_BIND_EXTENSION_ROW)

/* ---- Wiring: the classes this library installs when it loads ----------------------------- */

void destroy_session(VmObject* object) { session_end(object); }

// The letters describe the variables in order, and the field tables in mapping.cpp use the same
// numbers. In POOMAppt the first letter is the application's pointer, the third the Oid, and the
// seventh and eighth are the dates that appt_in reads into variables 7 and 8. Inserting a letter
// in the middle shifts the later variables, so the tables must be renumbered with it.
const VmClassRow kClasses[] = {
    {POOM_CLASS_SESSION, "POOM", "h---sb", destroy_session},
    {POOM_CLASS_CONTACT, "POOMContact", "h-ldd" "sssssssssssssssssssssssssssssssssssssssssssssss", nullptr},
    {POOM_CLASS_APPT, "POOMAppt", "h-lsssddlblbbbbsll", nullptr},
    {POOM_CLASS_TASK, "POOMTask", "h-lslbsdddbbbbsdl", nullptr},
    {POOM_CLASS_RECIP, "POOMRecip", "hss", nullptr},
    {POOM_CLASS_RECURR, "POOMRecurr", "hlddddbllii lli", nullptr},
};

}  // namespace

// Stands outside the unnamed namespace, while the rows and kClasses inside it stay visible in this
// file. It takes the table itself as a macro, not a copy of it, so the exports listed here cannot
// drift from the functions expanded above.
VM_BIND_EXTENSION_LIBRARY(POOM_ROWS, kClasses, qxpoom_exports)
