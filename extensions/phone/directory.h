/* directory.h - the work of the binding rows of the call log, device information and dial
 * directory (bind.cpp lists the rows), and their ends when the objects die first. */
#ifndef QX_PHONE_DIRECTORY_H
#define QX_PHONE_DIRECTORY_H

#include "phone.h"

namespace phonex {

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
