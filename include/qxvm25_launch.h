/* qxvm25_launch.h - how a program hands an application to the script virtual machine: the
 * launch record shared for the length of a run, and VMCE_RunExecutable, which finds the
 * application container appended to the program's file and plays its "app.main" entry
 * (docs/app-main.md). */
#ifndef QXVM25_LAUNCH_H
#define QXVM25_LAUNCH_H

#include "qxce.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Eight words, all zero before each run. Window numbers are the virtual machine's script
 * values of windows (vm_hwnd_to_script), 32 bits whatever a handle's width. */
typedef struct LaunchRecord {
  intptr_t reserved[4];           /* words 0 to 3: zero */
  HWND left_window;               /* word 4, out: a window the machine leaves behind for the
                                     program to destroy after the run; NULL for none */
  HINSTANCE vm_module;            /* word 5, in: the module of the loaded machine library */
  intptr_t today_window;          /* word 6, in: the Today item's window number from the
                                     command line; 0 when it carries none */
  intptr_t reserved7;             /* word 7: zero */
} LaunchRecord;

/* Runs the application appended to the program's file module_path: vm_module is the
 * machine's own module, zero and flag are 0, command_line the program's, record the launch
 * record. Returns when the application ends: 0 when app.main ran to its end, 1 when the
 * container, its "app.main" entry or a command of it failed (said on standard error). */
typedef int (*VMCE_RunExecutableProc)(HINSTANCE vm_module, int32_t zero, const WCHAR* command_line,
                                      LaunchRecord* record, const WCHAR* module_path, uint8_t flag);
QX_EXPORT int VMCE_RunExecutable(HINSTANCE vm_module, int32_t zero, const WCHAR* command_line,
                                 LaunchRecord* record, const WCHAR* module_path, uint8_t flag);

#ifdef __cplusplus
}
#endif
#endif
