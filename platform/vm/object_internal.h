/* object_internal.h - what the script objects (vmobject.cpp) and their events (vmevent.cpp)
 * share inside the virtual machine. */
#ifndef QX_VM_OBJECT_INTERNAL_H
#define QX_VM_OBJECT_INTERNAL_H

#include "qxvm25.h"

/* Forgets the events of an object that dies (vm_object_release calls it). */
void vm_events_drop(const VmObject* object);

/* The cell of instance variable n of object (grown to n when it has fewer, new ones nulls of
 * type any); NULL for no object, n outside 1 to 1024, or out of memory. */
VmValue* vm_object_var_cell(VmObject* object, int32_t n);

#endif
