/* qxext.h - the export table of an extension library of script classes (libqxpoom25,
 * libqxphn25): one record per method, in the order the library lists them, answered by the
 * library's list function (qxpoom_exports, qxphn_exports). A host calls a method by name
 * through the table; the library exports each method by the same name, and nothing else but
 * its list function and its entry qx_dll_main. A library entered by number (the Today item)
 * carries the loader's table qx_ordinals (qxce.h) instead. tools/check_embedding.sh holds the
 * installed libraries' exports to these tables. */
#ifndef QXEXT_H
#define QXEXT_H

#include "qxvm25.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One method: its name, the argument signature its binding row reads (include/qxvm25_bind.h
 * letters) and the function the virtual machine calls. */
typedef struct QxExtExport {
  const char* name;
  const char* args;
  int (*fn)(VmCall* call, int32_t count);
} QxExtExport;
/* A library's list function: its table, and the number of records in *count. */
typedef const QxExtExport* (*QxExtExportList)(size_t* count);

#ifdef __cplusplus
}
#endif

#endif
