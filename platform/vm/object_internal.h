/* object_internal.h - what the script objects (vmobject.cpp) and their events (vmevent.cpp)
 * share inside the virtual machine. */
#ifndef QX_VM_OBJECT_INTERNAL_H
#define QX_VM_OBJECT_INTERNAL_H

#include <atomic>

#include "qxvm25.h"

/* Forgets the events of an object that dies (vm_object_release calls it). */
void vm_events_drop(const VmObject* object);

/* The cell of instance variable n of object (grown to n when it has fewer, new ones nulls of
 * type any); NULL for no object, n outside 1 to 1024, or out of memory. */
VmValue* vm_object_var_cell(VmObject* object, int32_t n);

/* A new object whose count instance variables lie in its own block (vm_object_new with its
 * variables made at once): variable n + 1 takes over values[n] for n below given (the
 * caller's copies are then no longer its), except a null of type any; the others are nulls
 * of types[n]. NULL out of memory or for a count outside 0 to 1024 (the values are then
 * still the caller's). */
VmObject* vm_object_new_with_vars(VM_HEAP heap, uint16_t class_id, VmObjectDestroyFn destroy, const uint16_t* types,
                                  int32_t count, VmValue* values, int32_t given);

/* Ties an object of a registered class to that registration (vmnative.cpp): *registration
 * holds its number while the class stays registered. The object's destroy function runs at
 * its death only while it still does: once the class is unregistered (its library unloaded,
 * the function gone with it) the objects made before are not destroyed through it, also
 * when the class is registered again. */
void vm_object_tie_registration(VmObject* object, const std::atomic<uint32_t>* registration);

/* Marks an object as having events, so that its death forgets them (vmevent.cpp). */
void vm_object_note_events(VmObject* object);

#endif
