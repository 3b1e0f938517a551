/* phone.h - what the files of libqxphn25 share: the work of each binding row (bind.cpp
 * lists the rows) and the end of a session object when it dies. */
#ifndef QX_PHONE_PHONE_H
#define QX_PHONE_PHONE_H

#include "qxdevice.h"
#include "qxphn25.h"
#include "qxvm25_bind.h"

namespace phonex {

intptr_t sms_create(VmBindRun& run);
intptr_t sms_destroy(VmBindRun& run);
intptr_t sms_open(VmBindRun& run);
intptr_t sms_close(VmBindRun& run);
intptr_t sms_send(VmBindRun& run);
intptr_t sms_get_status(VmBindRun& run);
void sms_end(VmObject* session);   /* what DestroyObject does, when the object dies first */

/* CallLog and DeviceInfo (calllog.cpp). */
intptr_t calllog_create(VmBindRun& run);
intptr_t calllog_destroy(VmBindRun& run);
intptr_t calllog_get_entry(VmBindRun& run);
intptr_t calllog_get_entries(VmBindRun& run);
void calllog_end(VmObject* log);
intptr_t deviceinfo_create(VmBindRun& run);
intptr_t deviceinfo_destroy(VmBindRun& run);
intptr_t deviceinfo_not_implemented(VmBindRun& run);

/* DialDir (dialdir.cpp). */
intptr_t dialdir_create(VmBindRun& run);
intptr_t dialdir_destroy(VmBindRun& run);
intptr_t dialdir_get_entries(VmBindRun& run);
intptr_t dialdir_get_entry(VmBindRun& run);
intptr_t dialdir_add_entry(VmBindRun& run);
intptr_t dialdir_update_entry(VmBindRun& run);
void dialdir_end(VmObject* directory);

}  // namespace phonex

#endif
