/* launcher.h - the launcher's run, callable in-process: tests drive it with fake modules
 * registered in the module loader (qx_module_add_proc) and load failures (qx_module_fail). */
#ifndef LAUNCHER_H
#define LAUNCHER_H

#include <cstdint>

#include "qxvm25_launch.h"

/* The launcher's own module, with its string table registered (once). */
HINSTANCE launcherModule();

/* The whole run: preloads the database client, loads "qxvm25.dll", calls its
 * VMCE_RunExecutable with the launch record, destroys the window the machine left in word 4
 * and frees what it loaded. Answers 0 after a run; 1 when the machine library or its entry
 * cannot be had (after a message box saying why). */
int launcherRun(HINSTANCE instance, const WCHAR* command_line);

/* The Today item's window number between "&&qxtdyhwnd:" and ":qxtdyhwnd&&" on the command
 * line, read as a signed decimal number; 0 when there is none. */
int32_t launcherParseTodayHwnd(const WCHAR* command_line);

/* The launch record of the last run (zeroed at the start of each). */
const LaunchRecord* launcherLastRecord();

#endif
