/* qxce_loader.h - why a library did not load (libqxce): the device's error codes for a file
 * that LoadLibraryW found but could not load, and the file and reason of the calling
 * thread's last such load. qxce.h has the loader itself; a program that tells its user why
 * a load failed (the launcher) includes this too. */
#ifndef QXCE_LOADER_H
#define QXCE_LOADER_H

#include "qxce.h"

#ifdef __cplusplus
extern "C" {
#endif

/* GetLastError after LoadLibraryW found a file of the name that did not load:
 * ERROR_ACCESS_DENIED (it cannot be read), ERROR_BAD_EXE_FORMAT (no shared object of this
 * machine), ERROR_DLL_INIT_FAILED (its entry refused the load), or ERROR_MOD_NOT_FOUND (a
 * library it needs is missing or does not fit). ERROR_MOD_NOT_FOUND with no file found is
 * said by qx_module_load_error answering "". */
#ifndef ERROR_ACCESS_DENIED
#define ERROR_ACCESS_DENIED 5
#endif
#define ERROR_BAD_EXE_FORMAT 193L
#define ERROR_DLL_INIT_FAILED 1114L

/* "FILE: why" for the calling thread's last LoadLibraryW when it found a file it could not
 * load; "" after any other load. Valid until the thread's next load. */
QX_EXPORT const WCHAR* qx_module_load_error(void);

#ifdef __cplusplus
}
#endif

#endif
