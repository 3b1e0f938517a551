/* poom.h - what the files of libqxpoom25 share: class ids, result codes, the session and
 * item helpers, the copying between items and script objects, and the work of each
 * binding row (bind.cpp lists the rows). */
#ifndef QX_POOM_POOM_H
#define QX_POOM_POOM_H

#include "qxdevice.h"
#include "qxpoom25.h"
#include "qxvm25_bind.h"

namespace poomx {

/* Result codes. */
enum : int16_t { kOk = 1, kCallFailed = -1, kNoApp = -2, kLogonFailed = -3, kBadArg = -4, kActionFailed = -5,
                 kNoOid = -6, kNotFound = -8 };

/* The application of a session object (variable 1); NULL when none. */
IPOutlookApp* session_app(VmObject* session);
/* The application an item object keeps (variable 1) when its session is still alive. */
IPOutlookApp* item_app(VmObject* item);
void sessions_add(IPOutlookApp* app);
void sessions_remove(IPOutlookApp* app);

/* Class ids and their item interfaces. */
const IID* iid_of_class(uint16_t class_id);       /* NULL for other classes */
int item_type_of_class(uint16_t class_id);        /* olAppointmentItem ..., 0 other */

/* Releases an interface (NULL ignored). */
void release(void* itf);
/* The stored item of an Oid asked for iid; NULL on any failure. */
void* item_by_oid(IPOutlookApp* app, int32_t oid, const IID* iid);
/* Reads the item's Oid into variable 3 when the read succeeds. */
void refresh_oid(VmObject* object, void* item, uint16_t class_id);

/* Dates between variant times and 12-byte records. */
bool date_is_set(const VmDateTime* value);
DATE field_to_date(VmObject* object, int32_t n);
bool date_to_field(DATE value, VmObject* object, int32_t n);   /* false: no memory */

/* Item to object and object to item; 0 on success, E_UNEXPECTED for no object, E_POINTER
 * for no application or interface, E_OUTOFMEMORY when a variable of the object found no
 * memory (the object is then not whole). */
HRESULT item_to_object(uint16_t class_id, VmObject* object, IPOutlookApp* app, void* item);
HRESULT object_to_item(uint16_t class_id, VmObject* object, IPOutlookApp* app, void* item);
/* A new object of class_id made from a stored item as item_to_object fills it after a
 * QueryInterface for the class interface, from the values the store lends in one step
 * with no slot call: S_OK with *out, E_OUTOFMEMORY (nothing made), or S_FALSE with nothing
 * done when the store does not lend them (the caller then asks for the interface and calls
 * item_to_object). */
HRESULT stored_item_object(VM_HEAP heap, uint16_t class_id, IPOutlookApp* app, void* item, VmObject** out);

/* Notes re-encoding of an Oid's record in the PIM database of kind (1 appointment, 2 task,
 * 3 contact). */
void fix_notes_encoding(int32_t oid, int kind);

/* A new object of class_id (0 on failure). */
VmObject* new_object(VmCall* call, uint16_t class_id);
/* Sets an object result (type = class id, value 0 when none) with the null flag. */
void return_object(VmCall* call, uint16_t class_id, VmObject* object, bool null);

}  // namespace poomx

#endif
