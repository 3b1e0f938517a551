/* wiring.h - what the virtual machine library registers when it loads (wiring.cpp), each
 * function beside what it registers. */
#ifndef QX_VM_WIRING_H
#define QX_VM_WIRING_H

/* The window class sxgf80 of the "typ" lists that dialog templates place (typ.cpp). */
void vm_typ_register_class(void);
/* The class "FNWND325" of the virtual machine's own windows (window.cpp). */
void vm_register_window_class(void);
/* The system library qxsys25 in-process, with its SX_HelpForDialogEx (help.cpp). */
void vm_register_system_library(void);

#endif
