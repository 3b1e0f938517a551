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

}  // namespace phonex

#endif
