/* methods.cpp - the work of each binding: the session (COM, the application, logon, add,
 * remove, infrared), the item methods (save, display, send, cancel, recurrence, notes and
 * ink), the queries, recipients and recurrence patterns. Each answers its result code or
 * sets its result itself; bind.cpp lists them as rows. */
#include <string.h>

#include <vector>

#include "methods.h"

namespace poomx {

namespace {

// Carries out script calls on Pocket Outlook by calling COM interfaces through numbered vtable
// slots. A session object keeps the application in variable 1; an item object keeps that
// application in variable 1 and its Oid in variable 3, and look_up turns the two back into a live
// interface. Data crosses through item_to_object and object_to_item, so a script object is a copy
// that reaches the store only on a save. A session must be created before its other methods find
// an application, and an item must be added before its own methods find an Oid. Interfaces and
// strings obtained here are released before the method returns, except the application, which
// session_end gives up.
VmObject* self_of(VmBindRun& run) { return (VmObject*)run.target; }

HRESULT get_folder(IPOutlookApp* app, int folder, IFolder** out) {
  *out = nullptr;
  return QX_SLOT(app, QX_APP_GET_DEFAULT_FOLDER, QxLongToObject)(app, folder, (void**)out);
}

// Goes through the folder to its collection and releases the folder at once, as the collection has
// its own reference. A success code that comes with no pointer is turned into E_FAIL, so callers
// need only test the HRESULT. The caller releases *out.
HRESULT get_items(IPOutlookApp* app, int folder, IPOutlookItemCollection** out) {
  *out = nullptr;
  IFolder* f;
  HRESULT hr = get_folder(app, folder, &f);
  if (FAILED(hr) || !f) return FAILED(hr) ? hr : E_FAIL;
  hr = QX_SLOT(f, QX_FOLDER_ITEMS, QxGetObject)(f, (void**)out);
  release(f);
  return SUCCEEDED(hr) && !*out ? E_FAIL : hr;
}

// Maps a member name to its vtable slot in the class interface: "Save" is 40 for an appointment,
// 37 for a task, 107 for a contact. 0 means the class has no such member; it cannot clash with a
// real answer, since slot 0 is QueryInterface. Any class other than appointment and task reads the
// contact column, so callers must pass one of the three item classes.
int member_position(uint16_t class_id, const char* member) {
  struct Row {
    const char* member;
    int appt, task, contact;
  };
  static const Row rows[] = {{"Save", 40, 37, 107},   {"Display", 45, 41, 110}, {"Send", 41, 0, 0},
                             {"Cancel", 43, 0, 0},   {"Clear", 7, 7, 0},       {"Skip", 0, 39, 0},
                             {"Delete", 42, 38, 108}, {"BodyGet", 19, 19, 53},  {"BodyPut", 35, 32, 103},
                             {"InkPut", 47, 43, 112}, {"InkGet", 48, 44, 113},  {"Pattern", 8, 8, 0},
                             {"Recipients", 20, 0, 0}};
  for (const Row& r : rows)
    if (strcmp(r.member, member) == 0)
      return class_id == POOM_CLASS_APPT ? r.appt : class_id == POOM_CLASS_TASK ? r.task : r.contact;
  return 0;
}

// Fits only members that take no argument besides the item. The item must already be the class
// interface, because the slot numbers count from that interface's table. "Skip" on an appointment
// gives position 0 and so E_NOTIMPL, without a call.
HRESULT call_member(void* item, uint16_t class_id, const char* member) {
  int position = member_position(class_id, member);
  return position ? QX_SLOT((QxComObject*)item, position, QxMethod)(item) : E_NOTIMPL;
}

/* The stored item of `this` with its class interface: the result code of the lookup. */
int16_t look_up(VmObject* self, uint16_t class_id, void** item) {
  *item = nullptr;
  // An object that was never added, or was removed, has Oid 0 and is refused before the
  // application is looked for. On kOk the caller owns the reference in *item and must release it;
  // on other codes *item is null.
  int32_t oid = self ? vm_obj_get_long(self, 3) : 0;
  if (!oid) return kNoOid;
  IPOutlookApp* app = item_app(self);
  if (!app) return kNoApp;
  *item = item_by_oid(app, oid, iid_of_class(class_id));
  return *item ? kOk : kNoOid;
}

}  // namespace

/* ---- Session ----------------------------------------------------------------------------------- */

intptr_t session_create(VmBindRun& run) {
  VmObject* self = self_of(run);
  // Each successful CoInitializeEx needs one CoUninitialize, also when COM was already running on
  // the thread. It is paid back below when no application is made, or else later by session_end.
  if (FAILED(CoInitializeEx(nullptr, 0))) {
    vm_set_return_none(run.call);            /* COM cannot start: no result */
    return 0;
  }
  void* app = nullptr;
  if (self && SUCCEEDED(CoCreateInstance(&CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, &IID_IPOutlookApp, &app)) && app) {
    vm_obj_set_ptr(self, 1, app);
    // Registers the application as alive; item_app relies on this before it gives an item its
    // application.
    sessions_add((IPOutlookApp*)app);
  } else {
    /* no application: COM is left again, as DestroyObject will find nothing to end */
    if (app) release(app);
    CoUninitialize();
  }
  // The result is 0 whether or not an application was made. A session without one shows it later,
  // when session_login answers kNoApp.
  vm_return_int(run.call, 0, 0);
  return 0;
}

// Can run twice without harm: the second call finds variable 1 cleared and returns, so
// CoUninitialize matches session_create once. The application leaves the live list before its
// release, so that item_app no longer gives it out, and COM is left last because the release still
// needs it.
void session_end(VmObject* self) {
  IPOutlookApp* app = session_app(self);
  if (!app) return;
  QX_SLOT(app, QX_APP_LOGOFF, QxMethod)(app);
  sessions_remove(app);
  release(app);
  vm_obj_set_ptr(self, 1, nullptr);
  CoUninitialize();
}

intptr_t session_destroy(VmBindRun& run) {
  session_end(self_of(run));
  return 0;
}

intptr_t session_login(VmBindRun& run) {
  // The window is optional; without it the logon gets a null owner handle.
  VmObject* window = run.given(0) ? run.arg<VmObject*>(0) : nullptr;
  HWND hwnd = window ? vm_object_hwnd(run.call, window) : nullptr;
  IPOutlookApp* app = session_app(self_of(run));
  if (!app) return kNoApp;
  if (FAILED(QX_SLOT(app, QX_APP_LOGON, QxLogon)(app, hwnd))) return kLogonFailed;
  BSTR version = nullptr;
  // Version and compatibility are extras: if either read fails, its variable keeps its old value
  // and the login still answers kOk.
  if (SUCCEEDED(QX_SLOT(app, QX_APP_VERSION, QxGetStr)(app, &version)) && version)
    vm_obj_set_string(self_of(run), 5, version);
  SysFreeString(version);
  VARIANT_BOOL compatible = 0;
  // VARIANT_TRUE is -1, so the comparison stores 1 for true rather than -1.
  if (SUCCEEDED(QX_SLOT(app, QX_APP_OUTLOOK_COMPATIBLE, QxGetBool)(app, &compatible)))
    vm_obj_set_int(self_of(run), 6, compatible != 0);
  return kOk;
}

intptr_t session_logoff(VmBindRun& run) {
  // Only logs off. The application stays in variable 1 and COM stays open until session_end, so
  // session_login can still find it.
  if (IPOutlookApp* app = session_app(self_of(run))) QX_SLOT(app, QX_APP_LOGOFF, QxMethod)(app);
  vm_set_return_none(run.call);
  return 0;
}

// Creates a blank item of the object's class, copies the object into it and saves it. Only after
// the save is the object tied to the session, through variables 1 and 3; a failure before that
// answers kActionFailed and leaves those ties unwritten.
intptr_t session_add(VmBindRun& run) {
  VmObject* object = run.arg<VmObject*>(0);
  if (!object) return kBadArg;
  IPOutlookApp* app = session_app(self_of(run));
  if (!app) return kNoApp;
  uint16_t class_id = vm_object_class(object);
  // The type is 0 for classes that are not stored items, such as a recipient, which cannot be
  // added on their own.
  int type = item_type_of_class(class_id);
  if (!type) return kBadArg;
  void* item = nullptr;
  if (FAILED(QX_SLOT(app, QX_APP_CREATE_ITEM, QxLongToObject)(app, type, &item)) || !item) return kCallFailed;
  int16_t result = kActionFailed;
  if (SUCCEEDED(object_to_item(class_id, object, app, item)) && SUCCEEDED(call_member(item, class_id, "Save"))) {
    vm_obj_set_ptr(object, 1, app);
    refresh_oid(object, item, class_id);
    result = kOk;
  }
  release(item);
  return result;
}

// Works through the session's application, not the one the object keeps, and needs only the
// object's Oid.
intptr_t session_remove(VmBindRun& run) {
  VmObject* object = run.arg<VmObject*>(0);
  if (!object) return kBadArg;
  IPOutlookApp* app = session_app(self_of(run));
  if (!app) return kNoApp;
  int32_t oid = vm_obj_get_long(object, 3);
  if (!oid) return kNoOid;
  void* item = nullptr;
  if (FAILED(QX_SLOT(app, QX_APP_GET_ITEM_FROM_OID, QxLongToObject)(app, oid, &item)) || !item) return kNoOid;
  uint16_t class_id = vm_object_class(object);
  const IID* iid = iid_of_class(class_id);
  if (!iid) {
    release(item);
    return kBadArg;
  }
  void* itf = nullptr;
  // The Oid lookup gives a general interface. The slot for "Delete" (42, 38 or 108) counts from
  // the class interface, so that must be asked for first; calling the slot on the general one
  // would hit a wrong entry.
  HRESULT hr = QX_SLOT((QxComObject*)item, 0, QxQueryInterface)(item, iid, &itf);
  release(item);
  if (FAILED(hr) || !itf) return kCallFailed;
  hr = call_member(itf, class_id, "Delete");
  release(itf);
  // Cuts the object off from the store: with variable 3 at 0, a later look_up on it answers
  // kNoOid.
  vm_obj_set_ptr(object, 1, nullptr);
  vm_obj_set_long(object, 3, 0);
  return FAILED(hr) ? kActionFailed : kOk;
}

intptr_t session_receive_ir(VmBindRun& run) {
  IPOutlookApp* app = session_app(self_of(run));
  // A session without an application and a failed receive give the same code.
  return app && SUCCEEDED(QX_SLOT(app, QX_APP_RECEIVE_FROM_INFRARED, QxMethod)(app)) ? kOk : kCallFailed;
}

intptr_t session_send_ir(VmBindRun& run) {
  IPOutlookApp* app = session_app(self_of(run));
  IFolder* folder;
  // The tests must stay in this order: get_folder sets folder, and it may be called only with an
  // application.
  if (!app || FAILED(get_folder(app, olFolderInfrared, &folder)) || !folder) return kCallFailed;
  HRESULT hr = QX_SLOT(folder, QX_FOLDER_SEND_TO_INFRARED, QxMethod)(folder);
  release(folder);
  return SUCCEEDED(hr) ? kOk : kCallFailed;
}

intptr_t session_add_to_ir(VmBindRun& run) {
  VmObject* object = run.arg<VmObject*>(0);
  if (!object) return kBadArg;
  IPOutlookApp* app = session_app(self_of(run));
  if (!app) return kNoApp;
  int32_t oid = vm_obj_get_long(object, 3);
  void* item = nullptr;
  // An Oid of 0 is refused before the store is asked.
  if (!oid || FAILED(QX_SLOT(app, QX_APP_GET_ITEM_FROM_OID, QxLongToObject)(app, oid, &item)) || !item) return kNoOid;
  IFolder* folder;
  if (FAILED(get_folder(app, olFolderInfrared, &folder)) || !folder) {
    release(item);
    return kNoApp;
  }
  /* the first interface that answers, in this order, gives the item type */
  static const struct {
    const IID* iid;
    int type;
  } order[] = {{&IID_IAppointment, olAppointmentItem}, {&IID_ITask, olTaskItem}, {&IID_IContact, olContactItem}};
  int16_t result = kCallFailed;
  // A task, for example, refuses IID_IAppointment, answers IID_ITask and is added as olTaskItem.
  // The loop stops at the first interface that answers even if the folder then refuses the item,
  // which leaves kCallFailed.
  for (auto& o : order) {
    void* itf = nullptr;
    if (FAILED(QX_SLOT((QxComObject*)item, 0, QxQueryInterface)(item, o.iid, &itf)) || !itf) continue;
    if (SUCCEEDED(QX_SLOT(folder, QX_FOLDER_ADD_TO_INFRARED, QxAddToInfrared)(folder, o.type, itf))) result = kOk;
    release(itf);
    break;
  }
  release(folder);
  release(item);
  return result;
}

/* ---- Item methods ----------------------------------------------------------------------------------- */

intptr_t item_create(VmBindRun& run) {
  // Nothing is made in the store here; the object gets its application and Oid when session_add
  // saves it.
  vm_return_int(run.call, 0, 0);
  return 0;
}

// Writes the script object's values over the stored item and saves it. The object must have been
// added before, or look_up answers kNoOid. If the copy fails, the save is not tried and the Oid is
// not read again.
intptr_t item_save(VmBindRun& run, uint16_t class_id) {
  void* item;
  int16_t code = look_up(self_of(run), class_id, &item);
  if (code != kOk) return code;
  VmObject* self = self_of(run);
  int16_t result = kActionFailed;
  if (SUCCEEDED(object_to_item(class_id, self, item_app(self), item))) {
    HRESULT hr = call_member(item, class_id, "Save");
    refresh_oid(self, item, class_id);          /* also when the save failed */
    if (SUCCEEDED(hr)) result = kOk;
  }
  release(item);
  return result;
}

// Shared by the actions that need only a member name. A member the class lacks, such as "Send" on
// a contact, comes back from call_member as E_NOTIMPL and so as kActionFailed. With refresh set,
// the Oid is read again whatever the action returned.
intptr_t item_action(VmBindRun& run, uint16_t class_id, const char* member, bool refresh) {
  void* item;
  int16_t code = look_up(self_of(run), class_id, &item);
  if (code != kOk) return code;
  HRESULT hr = call_member(item, class_id, member);
  if (refresh) refresh_oid(self_of(run), item, class_id);
  release(item);
  return FAILED(hr) ? kActionFailed : kOk;
}

intptr_t item_get_body(VmBindRun& run, uint16_t class_id) {
  void* item;
  BSTR text = nullptr;
  if (look_up(self_of(run), class_id, &item) == kOk) {
    // A failed read may leave text undefined, so it is set back to null for the fallback and the
    // free below.
    if (FAILED(QX_SLOT((QxComObject*)item, member_position(class_id, "BodyGet"), QxGetStr)(item, &text))) text = nullptr;
    release(item);
  }
  // A missing item and a failed read return the same fallback text, so the script gets a string in
  // either case. SysFreeString accepts null.
  vm_return_string(run.call, text ? text : u"", 0, 1);
  SysFreeString(text);
  return 0;
}

intptr_t item_set_body(VmBindRun& run, uint16_t class_id) {
  const WCHAR* text = run.arg<const WCHAR*>(0);
  // Set first so that every way out, early or late, returns no value; a script cannot see from the
  // call whether the notes were stored.
  vm_set_return_none(run.call);
  void* item;
  if (!text || look_up(self_of(run), class_id, &item) != kOk) return 0;
  VmObject* self = self_of(run);
  BSTR b = SysAllocString(text);
  QX_SLOT((QxComObject*)item, member_position(class_id, "BodyPut"), QxPutStr)(item, b);
  SysFreeString(b);
  call_member(item, class_id, "Save");
  refresh_oid(self, item, class_id);
  // These slots read the item's Oid. It is taken after the save because fix_notes_encoding works
  // on the record in the database, not on the open item.
  int position = class_id == POOM_CLASS_APPT ? 46 : class_id == POOM_CLASS_TASK ? 42 : 111;
  LONG oid = 0;
  OSVERSIONINFOW version;
  // GetVersionExW fails unless the size is filled in first. The re-encoding runs only on Windows
  // CE below major version 5: a contact on 4 is passed on as kind 3, while on 5 nothing more is
  // done.
  version.dwOSVersionInfoSize = sizeof version;
  if (SUCCEEDED(QX_SLOT((QxComObject*)item, position, QxGetLong)(item, &oid)) && GetVersionExW(&version) &&
      version.dwPlatformId == VER_PLATFORM_WIN32_CE && version.dwMajorVersion < 5)
    fix_notes_encoding(oid, class_id == POOM_CLASS_CONTACT ? 3 : class_id == POOM_CLASS_APPT ? 1 : 2);
  release(item);
  return 0;
}

intptr_t item_get_ink(VmBindRun& run, uint16_t class_id) {
  void* item;
  CEBLOB blob{0, nullptr};
  if (look_up(self_of(run), class_id, &item) == kOk) {
    if (FAILED(QX_SLOT((QxComObject*)item, member_position(class_id, "InkGet"), QxGetBlob)(item, &blob)))
      blob = CEBLOB{0, nullptr};
    release(item);
  }
  // A count without a pointer, or a pointer without a count, is treated as no ink, so the copy
  // below never reads from null.
  uint32_t length = blob.dwCount && blob.lpb ? blob.dwCount : 0;
  VmCall* call = run.call;
  // A script blob is a 4-byte length followed by the bytes, so 10 bytes of ink take a block of 14.
  // With no ink the block is still made and holds just the length 0.
  uint8_t* block = (uint8_t*)vm_mem_alloc(call->heap, sizeof(uint32_t) + length, call->return_group);
  if (block) {
    memcpy(block, &length, sizeof length);
    if (length) memcpy(block + sizeof length, blob.lpb, length);
    VmValue v{(intptr_t)block, VM_VF_POINTER, VM_T_BLOB};
    vm_set_return(call, &v);
  } else {
    // Without memory the result keeps the blob type but is marked null, which sets it apart from a
    // blob of length 0.
    VmValue v{0, VM_VF_POINTER | VM_VF_NULL, VM_T_BLOB};
    vm_set_return(call, &v);
  }
  // The ink buffer was handed over by the item and is freed here, after its bytes were copied into
  // the script's block.
  if (blob.lpb) CoTaskMemFree(blob.lpb);
  return 0;
}

intptr_t item_set_ink(VmBindRun& run, uint16_t class_id) {
  const uint8_t* blob = run.arg<const uint8_t*>(0);
  vm_set_return_none(run.call);
  void* item;
  if (!blob || look_up(self_of(run), class_id, &item) != kOk) return 0;
  uint32_t length;
  // Splits the script blob into its leading length and the bytes after it. The CEBLOB points into
  // the script's own memory, so the blob must stay in place until the put returns.
  memcpy(&length, blob, sizeof length);
  CEBLOB value{length, (BYTE*)blob + sizeof length};
  QX_SLOT((QxComObject*)item, member_position(class_id, "InkPut"), QxPutBlob)(item, &value);
  call_member(item, class_id, "Save");
  refresh_oid(self_of(run), item, class_id);
  release(item);
  return 0;
}

/* ---- Queries ------------------------------------------------------------------------------------------ */

/* A new object of class_id filled from item (asked for the class interface); 0 on failure. */
static VmObject* object_of_item(VmCall* call, uint16_t class_id, IPOutlookApp* app, void* item, bool* copied) {
  *copied = false;
  VmObject* object = nullptr;
  // Tries the quick way first, which needs no interface of the class. Only S_FALSE leads on to the
  // slower copy below; after E_OUTOFMEMORY object is still null.
  HRESULT hr = stored_item_object(call->heap, class_id, app, item, &object);
  if (hr != S_FALSE) {                    /* made from what the store lent, or no memory */
    *copied = hr == S_OK;
    return object;
  }
  object = new_object(call, class_id);
  if (!object) return nullptr;
  // Stands for the result when the class interface is refused: the new object is then returned
  // with *copied false, and the caller decides whether to keep it.
  hr = E_NOINTERFACE;
  void* itf = nullptr;
  if (SUCCEEDED(QX_SLOT((QxComObject*)item, 0, QxQueryInterface)(item, iid_of_class(class_id), &itf)) && itf) {
    hr = item_to_object(class_id, object, app, itf);
    release(itf);
  }
  if (hr == E_OUTOFMEMORY) {              /* a half-filled object is never handed out */
    vm_object_destroy(object);
    return nullptr;
  }
  *copied = SUCCEEDED(hr);
  return object;
}

/* Puts object into element n of array; false when there was no memory for the object or
 * the element (the object is then dropped). */
static bool put_element(VmArray* array, int32_t n, VmObject* object) {
  // A null object counts as lack of memory, so callers can pass the result of object_of_item
  // unchecked. After false the object is gone and must not be used.
  VmValue* slot = object ? vm_array_slot(array, n) : nullptr;
  if (!slot) {
    if (object) vm_object_destroy(object);
    return false;
  }
  vm_slot_set_object(slot, object, 0);
  return true;
}

intptr_t get_by_index(VmBindRun& run, int folder, uint16_t class_id) {
  // The index goes to the collection unchanged, and the collection counts from 1, as get_all does.
  int16_t index = run.arg<int16_t>(0);
  IPOutlookApp* app = session_app(self_of(run));
  VmObject* result = nullptr;
  IPOutlookItemCollection* items;
  if (app && SUCCEEDED(get_items(app, folder, &items))) {
    void* item = nullptr;
    if (SUCCEEDED(QX_SLOT(items, QX_ITEMS_ITEM, QxLongToObject)(items, index, &item)) && item) {
      bool copied;
      result = object_of_item(run.call, class_id, app, item, &copied);
      // An object whose copy failed is dropped, so the script gets either a filled object or none.
      if (result && !copied) vm_object_destroy(result), result = nullptr;
      release(item);
    }
    release(items);
  }
  return_object(run.call, class_id, result, run.null);
  return 0;
}

intptr_t get_by_oid(VmBindRun& run, uint16_t class_id) {
  int32_t oid = run.arg<int32_t>(0);
  IPOutlookApp* app = session_app(self_of(run));
  VmObject* result = nullptr;
  void* item = nullptr;
  // Oid 0 gives no object without asking the store.
  if (app && oid && SUCCEEDED(QX_SLOT(app, QX_APP_GET_ITEM_FROM_OID, QxLongToObject)(app, oid, &item)) && item) {
    bool copied;
    result = object_of_item(run.call, class_id, app, item, &copied);
    if (result && !copied) vm_object_destroy(result), result = nullptr;
    release(item);
  }
  return_object(run.call, class_id, result, run.null);
  return 0;
}

intptr_t get_all(VmBindRun& run, int folder, uint16_t class_id) {
  VmValue* ref = run.arg<VmValue*>(0);
  if (!ref) {
    run.null = true;
    return kBadArg;
  }
  IPOutlookApp* app = session_app(self_of(run));
  // The element type has the class id in the upper 16 bits: a class id of 5 would give 0x0005FFFF.
  VmArray* array = vm_array_new(run.call->heap, (uint32_t)class_id << 16 | 0xFFFF, 0);
  if (!array) return kNoApp;
  IPOutlookItemCollection* items;
  LONG count = 0;
  if (!app || FAILED(get_items(app, folder, &items))) {
    vm_array_free(array);
    return kNoApp;
  }
  if (FAILED(QX_SLOT(items, QX_ITEMS_COUNT, QxGetLong)(items, &count))) {
    release(items);
    vm_array_free(array);
    return kNoApp;
  }
  // For 3 items this asks for element 2, which grows the array once. A count of 0 skips it, as
  // there is no element -1.
  if (count > 0 && !vm_array_slot(array, count - 1)) {   /* every element's room at once */
    release(items);
    vm_array_free(array);
    return kNoApp;
  }
  // Starts true so that an empty folder, where the loop does not run, still yields an array
  // without elements and kOk.
  bool last_copied = true;
  // The collection counts from 1 and the array from 0, hence element i - 1.
  for (LONG i = 1; i <= count; i++) {
    void* item = nullptr;
    if (FAILED(QX_SLOT(items, QX_ITEMS_ITEM, QxLongToObject)(items, i, &item)) || !item) {
      release(items);
      vm_array_free(array);
      return kNoApp;
    }
    VmObject* object = object_of_item(run.call, class_id, app, item, &last_copied);
    release(item);
    /* an element whose copy failed stays as it is; one without memory fails the call */
    if (!put_element(array, i - 1, object)) {
      release(items);
      vm_array_free(array);
      return kNoApp;
    }
  }
  release(items);
  if (!last_copied) {
    vm_array_free(array);
    return kNoApp;
  }
  // The script's variable is set only here, so the failing ways out above leave it as it was.
  vm_ref_set_array(run.call, ref, array);
  return kOk;
}

intptr_t get_by_criteria(VmBindRun& run, int folder, uint16_t class_id) {
  const WCHAR* restriction = run.arg<const WCHAR*>(0);
  VmValue* ref = run.arg<VmValue*>(1);
  if (!restriction || !ref) run.null = true;   /* a null string or reference: -4 marked null */
  // An empty restriction gives the same code as a null one, but without the null mark.
  if (!restriction || !*restriction || !ref) return kBadArg;
  IPOutlookApp* app = session_app(self_of(run));
  IPOutlookItemCollection* items;
  if (!app || FAILED(get_items(app, folder, &items))) return kNoApp;
  VmArray* array = vm_array_new(run.call->heap, (uint32_t)class_id << 16 | 0xFFFF, 0);
  if (!array) {
    release(items);
    return kNoApp;
  }
  BSTR text = SysAllocString(restriction);
  void* item = nullptr;
  // The search position lives in the collection: QX_ITEMS_FIND starts it and the FindNext calls
  // below go on from it, so items must not be released before the loop ends.
  HRESULT hr = QX_SLOT(items, QX_ITEMS_FIND, QxFind)(items, text, &item);
  SysFreeString(text);
  if (FAILED(hr) || !item) {
    release(items);
    vm_array_free(array);
    return kNotFound;
  }
  /* the matches are kept until the last is found, then put into the array grown once */
  std::vector<VmObject*> found;
  bool whole = true;
  while (item) {
    bool copied;
    VmObject* object = object_of_item(run.call, class_id, app, item, &copied);
    release(item);
    item = nullptr;
    if (!object) {
      whole = false;
      break;
    }
    found.push_back(object);
    // A failed step ends the loop just as the end of the matches does; what was found so far is
    // still returned.
    if (FAILED(QX_SLOT(items, QX_ITEMS_FIND_NEXT, QxGetObject)(items, &item))) item = nullptr;
  }
  release(items);
  // The objects are in no array yet, so on failure they must be destroyed one by one. For 3
  // matches, element 2 is asked for to make all the room.
  if (!whole || (!found.empty() && !vm_array_slot(array, (int32_t)found.size() - 1))) {
    for (VmObject* object : found) vm_object_destroy(object);
    vm_array_free(array);
    return kNoApp;
  }
  for (size_t n = 0; n < found.size(); n++) put_element(array, (int32_t)n, found[n]);
  vm_ref_set_array(run.call, ref, array);
  return kOk;
}

/* ---- Recipients --------------------------------------------------------------------------------------- */

static HRESULT add_recipient(IPOutlookApp* app, int32_t oid, const WCHAR* name, const WCHAR* address) {
  // Adds the name to the appointment's recipient list, then either stores the given address or has
  // the name resolved. The appointment is saved through slot 40 only if that step succeeded;
  // otherwise the addition is not saved.
  IAppointment* appt = (IAppointment*)item_by_oid(app, oid, &IID_IAppointment);
  if (!appt) return E_FAIL;
  IRecipients* recips = nullptr;
  HRESULT hr = QX_SLOT(appt, 20, QxGetObject)(appt, (void**)&recips);
  IRecipient* recip = nullptr;
  if (SUCCEEDED(hr) && recips) {
    BSTR b = SysAllocString(name);
    hr = QX_SLOT(recips, QX_RECIPS_ADD, QxRecipsAdd)(recips, b, (void**)&recip);
    SysFreeString(b);
  } else if (SUCCEEDED(hr)) {
    // A success code without a list or a recipient becomes E_FAIL, so that the callers cannot
    // report kOk for nothing done.
    hr = E_FAIL;
  }
  if (SUCCEEDED(hr) && recip) {
    if (address) {
      BSTR a = SysAllocString(address);
      hr = QX_SLOT(recip, QX_RECIP_PUT_ADDRESS, QxPutStr)(recip, a);
      SysFreeString(a);
      if (SUCCEEDED(hr)) hr = QX_SLOT(appt, 40, QxMethod)(appt);
    } else {
      IPOlRecipient* resolver = nullptr;
      hr = QX_SLOT(recip, 0, QxQueryInterface)(recip, &IID_IPOlRecipient, (void**)&resolver);
      VARIANT_BOOL resolved = VARIANT_FALSE;
      if (SUCCEEDED(hr) && resolver) hr = QX_SLOT(resolver, QX_RESOLVE, QxResolve)(resolver, VARIANT_TRUE, &resolved);
      release(resolver);
      // A resolver that runs well but finds no match leaves resolved false. That counts as a
      // failure, and the appointment is not saved.
      if (SUCCEEDED(hr)) hr = resolved == VARIANT_TRUE ? QX_SLOT(appt, 40, QxMethod)(appt) : E_FAIL;
    }
  } else if (SUCCEEDED(hr)) {
    hr = E_FAIL;
  }
  release(recip);
  release(recips);
  release(appt);
  return hr;
}

intptr_t recipient_add(VmBindRun& run) {
  const WCHAR* name = run.arg<const WCHAR*>(0);
  const WCHAR* address = run.given(1) ? run.arg<const WCHAR*>(1) : nullptr;
  // An address left out and an address given as null differ: the first asks for the name to be
  // resolved, the second is kBadArg.
  if (!name || !*name || (run.given(1) && !address)) return kBadArg;
  VmObject* self = self_of(run);
  int32_t oid = vm_obj_get_long(self, 3);
  if (!oid) return kNoOid;
  IPOutlookApp* app = item_app(self);
  if (!app) return kNoApp;
  return SUCCEEDED(add_recipient(app, oid, name, address)) ? kOk : kActionFailed;
}

intptr_t recipient_add_object(VmBindRun& run) {
  VmObject* recip = run.arg<VmObject*>(0);
  if (!recip || vm_object_class(recip) != POOM_CLASS_RECIP) return kBadArg;
  const WCHAR* name = vm_obj_string_value(recip, 3);
  const VmValue* address_var = vm_obj_get(recip, 2);
  // In a recipient object variable 3 is the name and variable 2 the address. A null address has
  // the name resolved; an empty one is not null and is stored as it is.
  const WCHAR* address = vm_value_is_null(address_var) ? nullptr : vm_obj_string_value(recip, 2);
  if (!name || !*name) return kBadArg;
  VmObject* self = self_of(run);
  int32_t oid = vm_obj_get_long(self, 3);
  if (!oid) return kNoOid;
  IPOutlookApp* app = item_app(self);
  if (!app) return kNoApp;
  return SUCCEEDED(add_recipient(app, oid, name, address)) ? kOk : kActionFailed;
}

/* The appointment of `this` and its recipient list; a result code. */
static int16_t recipients_of(VmObject* self, IAppointment** appt, IRecipients** recips, LONG* count) {
  *appt = nullptr;
  *recips = nullptr;
  int32_t oid = vm_obj_get_long(self, 3);
  if (!oid) return kNoOid;
  IPOutlookApp* app = item_app(self);
  if (!app) return kNoApp;
  *appt = (IAppointment*)item_by_oid(app, oid, &IID_IAppointment);
  if (!*appt) return kNoOid;
  // On failure here *appt, and perhaps *recips, is already set. Callers therefore release both
  // whatever the code, which works because both start as null and release ignores null. count is
  // to be used only after kOk.
  if (FAILED(QX_SLOT(*appt, 20, QxGetObject)(*appt, (void**)recips)) || !*recips ||
      FAILED(QX_SLOT(*recips, QX_RECIPS_COUNT, QxGetLong)(*recips, count)))
    return kNoApp;
  return kOk;
}

intptr_t recipient_remove(VmBindRun& run) {
  VmObject* recip = run.arg<VmObject*>(0);
  if (!recip || vm_object_class(recip) != POOM_CLASS_RECIP) return kBadArg;
  const WCHAR* name = vm_obj_string_value(recip, 3);
  const WCHAR* address = vm_obj_string_value(recip, 2);
  IAppointment* appt;
  IRecipients* recips;
  LONG count = 0;
  int16_t code = recipients_of(self_of(run), &appt, &recips, &count);
  int16_t result = code == kOk ? (int16_t)kNotFound : code;
  // A recipient object lacking a name or an address skips the loop and ends as kNotFound.
  for (LONG i = 1; code == kOk && i <= count && name && *name && address && *address; i++) {
    IRecipient* r = nullptr;
    if (FAILED(QX_SLOT(recips, QX_RECIPS_ITEM, QxLongToObject)(recips, i, (void**)&r)) || !r) continue;
    BSTR n = nullptr, a = nullptr;
    QX_SLOT(r, QX_RECIP_GET_NAME, QxGetStr)(r, &n);
    QX_SLOT(r, QX_RECIP_GET_ADDRESS, QxGetStr)(r, &a);
    // Both name and address must match, without regard to case.
    bool match = n && a && lstrcmpiW(n, name) == 0 && lstrcmpiW(a, address) == 0;
    SysFreeString(n);
    SysFreeString(a);
    release(r);
    if (match) {
      // Removing an entry shifts those after it, so the loop stops at once. Of two equal
      // recipients only the first goes. The save through slot 40 makes the removal last.
      QX_SLOT(recips, QX_RECIPS_REMOVE, QxLongArg)(recips, i);
      QX_SLOT(appt, 40, QxMethod)(appt);
      result = kOk;
      break;
    }
  }
  release(recips);
  release(appt);
  return result;
}

intptr_t recipient_get_all(VmBindRun& run) {
  VmValue* ref = run.arg<VmValue*>(0);
  if (!ref) {
    run.null = true;
    return kBadArg;
  }
  VmArray* array = vm_array_new(run.call->heap, (uint32_t)POOM_CLASS_RECIP << 16 | 0xFFFF, 0);
  if (!array) return kNoApp;
  IAppointment* appt;
  IRecipients* recips;
  LONG count = 0;
  int16_t code = recipients_of(self_of(run), &appt, &recips, &count);
  IPOutlookApp* app = item_app(self_of(run));
  for (LONG i = 1; code == kOk && i <= count; i++) {
    IRecipient* r = nullptr;
    if (FAILED(QX_SLOT(recips, QX_RECIPS_ITEM, QxLongToObject)(recips, i, (void**)&r)) || !r) {
      code = kBadArg;
      break;
    }
    VmObject* object = new_object(run.call, POOM_CLASS_RECIP);
    // Only lack of memory stops the listing; a recipient whose copy failed in another way stays in
    // the array.
    HRESULT hr = object ? item_to_object(POOM_CLASS_RECIP, object, app, r) : E_OUTOFMEMORY;
    release(r);
    if (hr == E_OUTOFMEMORY) {            /* no recipient is handed out half filled */
      if (object) vm_object_destroy(object);
      object = nullptr;
    }
    // Also catches the object set to null just above, so both shortages of memory end as kNoApp.
    if (!put_element(array, i - 1, object)) {
      code = kNoApp;
      break;
    }
  }
  release(recips);
  release(appt);
  if (code != kOk) {
    vm_array_free(array);
    return code;
  }
  vm_ref_set_array(run.call, ref, array);
  return kOk;
}

/* ---- Recurrence ------------------------------------------------------------------------------------------ */

intptr_t recurrence_get(VmBindRun& run, uint16_t class_id) {
  void* item;
  VmObject* result = nullptr;
  // The pattern is reached through the stored item, so an item not yet added gives no object. Slot
  // 8 is the pattern for appointments and tasks only; a contact class must not be passed.
  if (look_up(self_of(run), class_id, &item) == kOk) {
    IRecurrencePattern* pattern = nullptr;
    if (SUCCEEDED(QX_SLOT((QxComObject*)item, 8, QxGetObject)(item, (void**)&pattern)) && pattern) {
      result = new_object(run.call, POOM_CLASS_RECURR);
      // A pattern copied in part is dropped, and the script gets no object instead.
      if (result && FAILED(item_to_object(POOM_CLASS_RECURR, result, item_app(self_of(run)), pattern)))
        vm_object_destroy(result), result = nullptr;
      release(pattern);
    }
    release(item);
  }
  return_object(run.call, POOM_CLASS_RECURR, result, run.null);
  return 0;
}

intptr_t recurrence_set(VmBindRun& run, uint16_t class_id) {
  VmObject* recurr = run.arg<VmObject*>(0);
  if (!recurr || vm_object_class(recurr) != POOM_CLASS_RECURR) return kBadArg;
  VmObject* self = self_of(run);
  int32_t oid = vm_obj_get_long(self, 3);
  IPOutlookApp* app = item_app(self);
  // A missing Oid and a missing application both answer kCallFailed here, unlike look_up, which
  // tells them apart.
  if (!oid || !app) return kCallFailed;
  void* item = item_by_oid(app, oid, iid_of_class(class_id));
  if (!item) return kCallFailed;
  IRecurrencePattern* pattern = nullptr;
  if (FAILED(QX_SLOT((QxComObject*)item, 8, QxGetObject)(item, (void**)&pattern)) || !pattern) {
    release(item);
    return kCallFailed;
  }
  object_to_item(POOM_CLASS_RECURR, recurr, app, pattern);
  // The pattern is part of the item, so its new values reach the store through the item's own
  // save. The pattern is released only after that.
  call_member(item, class_id, "Save");
  refresh_oid(self, item, class_id);
  release(pattern);
  release(item);
  return kOk;
}

}  // namespace poomx
