/* methods.h - the work of each binding row (methods.cpp). */
#ifndef QX_POOM_METHODS_H
#define QX_POOM_METHODS_H

#include "poom.h"

namespace poomx {

// Declares one function for each kind of script call, taking its target, arguments and result
// through VmBindRun. Functions with a class_id serve several item classes with one body, and those
// with a folder read from that default folder. session_create comes first and session_end undoes
// it; session_add gives an object the Oid that the item, recipient and recurrence functions need.
intptr_t session_create(VmBindRun& run);
intptr_t session_destroy(VmBindRun& run);
void session_end(VmObject* session);   /* logs off, releases the application, leaves COM */
intptr_t session_login(VmBindRun& run);
intptr_t session_logoff(VmBindRun& run);
intptr_t session_add(VmBindRun& run);
intptr_t session_remove(VmBindRun& run);
intptr_t session_receive_ir(VmBindRun& run);
intptr_t session_send_ir(VmBindRun& run);
intptr_t session_add_to_ir(VmBindRun& run);
intptr_t item_create(VmBindRun& run);
intptr_t item_save(VmBindRun& run, uint16_t class_id);
// member must be a name in the table of member_position; a name not found there ends as
// kActionFailed.
intptr_t item_action(VmBindRun& run, uint16_t class_id, const char* member, bool refresh);
intptr_t item_get_body(VmBindRun& run, uint16_t class_id);
intptr_t item_set_body(VmBindRun& run, uint16_t class_id);
intptr_t item_get_ink(VmBindRun& run, uint16_t class_id);
intptr_t item_set_ink(VmBindRun& run, uint16_t class_id);
intptr_t get_by_index(VmBindRun& run, int folder, uint16_t class_id);
intptr_t get_by_oid(VmBindRun& run, uint16_t class_id);
intptr_t get_all(VmBindRun& run, int folder, uint16_t class_id);
intptr_t get_by_criteria(VmBindRun& run, int folder, uint16_t class_id);
intptr_t recipient_add(VmBindRun& run);
intptr_t recipient_add_object(VmBindRun& run);
intptr_t recipient_remove(VmBindRun& run);
intptr_t recipient_get_all(VmBindRun& run);
intptr_t recurrence_get(VmBindRun& run, uint16_t class_id);
intptr_t recurrence_set(VmBindRun& run, uint16_t class_id);

}  // namespace poomx

#endif
