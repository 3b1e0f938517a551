/* dialdir.cpp - the DialDir class: one list of dialable numbers, the phone numbers of the
 * Pocket Outlook contacts followed by the entries of the SIM card's phone books (through
 * the SIM functions of "cellcore.dll" bound by name); single SIM entries are read and
 * written back.
 *
 * Variable 1 holds the SIM handle's value in a table of open SIM handles; variable 2 holds
 * the one Pocket Outlook application the directory keeps from its first GetEntries until it
 * is destroyed. The object's native record is the "cellcore.dll" it loaded. */
#include <cstring>
#include <mutex>

#include "directory.h"

namespace phonex {
namespace {

enum : int16_t { kOk = 1, kFailed = -1, kNotImplemented = -2, kNoLibrary = -3, kBadArg = -4, kNoFunction = -5,
                 kWriteFailed = -6, kNoSim = -7, kBadKind = -8 };
constexpr int kVarSim = 1, kVarApp = 2;
/* DialDirEntry's variables */
constexpr int kName = 1, kNumber = 2, kAddressType = 3, kPlan = 4, kKind = 5, kPosition = 6;
/* IContact: the texts that are listed (position, kind), the name and the Oid */
constexpr struct {
  int position;
  int16_t kind;
} kContactNumbers[] = {{16, 3}, {18, 4}, {13, 2}};
constexpr int kContactName = 34, kContactOid = 111;
/* SIM locations in the order GetEntries lists them, and the kinds of those that have one */
constexpr DWORD kSimOrder[] = {QX_SIM_BOOK_EMERGENCY, QX_SIM_BOOK_FIXED, QX_SIM_BOOK_LAST_DIALED, QX_SIM_BOOK_OWN,
                               QX_SIM_BOOK_SIM, QX_SIM_BOOK_EMERGENCY_LAST};
constexpr struct {
  int16_t kind;
  DWORD location;
} kKinds[] = {{10, QX_SIM_BOOK_SIM},
              {11, QX_SIM_BOOK_EMERGENCY},
              {12, QX_SIM_BOOK_FIXED},
              {13, QX_SIM_BOOK_LAST_DIALED},
              {14, QX_SIM_BOOK_OWN}};

/* The SIM functions, bound again by every DialDir constructor. */
struct SimFunctions {
  std::mutex lock;
  QxSimInitialize initialize = nullptr;            /* required */
  QxSimReadPhonebookEntry read = nullptr;          /* required */
  QxSimGetPhonebookStatus status = nullptr;
  FARPROC dev_caps = nullptr;                      /* bound only */
  QxSimWritePhonebookEntry write = nullptr;
  QxSimDeinitialize deinitialize = nullptr;        /* closes the handle when the directory ends */
};
LibraryOwned<SimFunctions> sim_functions;
LibraryOwned<HandleTable> open_sims;
SimFunctions& sim() { return sim_functions.get(); }
HandleTable& sims() { return open_sims.get(); }

void return_entry(VmCall* call, VmObject* object) {
  VmValue v{(intptr_t)object, VM_VF_POINTER, PHN_CLASS_DIAL_DIR_ENTRY};
  vm_set_return(call, &v);
}

HANDLE sim_of(VmObject* self) { return self ? sims().find(vm_obj_get_long2(self, kVarSim)) : nullptr; }

int16_t kind_of_location(DWORD location) {
  for (const auto& k : kKinds)
    if (k.location == location) return k.kind;
  return 0;
}
DWORD location_of_kind(int32_t kind) {
  for (const auto& k : kKinds)
    if (k.kind == kind) return k.location;
  return 0;
}

void release(void* itf) {
  if (itf) QX_SLOT((QxComObject*)itf, 2, QxRelease)(itf);
}

/* A text property of a contact: the BSTR read, or NULL (the caller frees it). */
BSTR contact_text(IContact* contact, int position) {
  BSTR text = nullptr;
  if (FAILED(QX_SLOT(contact, position, QxGetStr)(contact, &text))) text = nullptr;
  return text;
}

/* ---- Contacts ---------------------------------------------------------------------------- */

struct Listing {
  VmCall* call;
  VmArray* array;
  int32_t count = 0;   /* elements so far */
  bool no_memory = false;   /* an entry could not be made whole or kept */
  bool add(VmObject* object) {
    VmValue* slot = vm_array_slot(array, count);
    if (!slot) return vm_object_destroy(object), false;
    vm_slot_set_object(slot, object, 0);
    count++;
    return true;
  }
};

/* Every non-empty number of a contact as an entry of its kind, with the contact's name and
 * Oid. */
void add_contact_numbers(Listing& list, IContact* contact) {
  LONG oid = 0;
  if (FAILED(QX_SLOT(contact, kContactOid, QxGetLong)(contact, &oid))) oid = 0;
  BSTR name = contact_text(contact, kContactName);
  for (const auto& n : kContactNumbers) {
    BSTR number = contact_text(contact, n.position);
    if (number && *number) {
      VmObject* entry = vm_object_create(list.call->heap, PHN_CLASS_DIAL_DIR_ENTRY);
      bool made = entry && vm_obj_set_string(entry, kNumber, number) == 0 &&
                  vm_obj_set_int(entry, kAddressType, 0) == 0 && vm_obj_set_int(entry, kPlan, 0) == 0 &&
                  vm_obj_set_int(entry, kKind, n.kind) == 0 && vm_obj_set_long(entry, kPosition, oid) == 0 &&
                  vm_obj_set_string(entry, kName, name ? name : u"") == 0;
      if (!made && entry) vm_object_destroy(entry);
      if (!made || !list.add(entry)) list.no_memory = true;   /* add drops what it cannot keep */
    }
    SysFreeString(number);
  }
  SysFreeString(name);
}

/* The directory's application: the one in variable 2, or a new one (COM started for it and
 * logged on with window 0) kept there; NULL when none can be had. */
IPOutlookApp* directory_app(VmObject* self) {
  if (auto* app = static_cast<IPOutlookApp*>(vm_obj_get_ptr(self, kVarApp))) return app;
  if (FAILED(CoInitializeEx(nullptr, 0))) return nullptr;
  void* app = nullptr;
  if (FAILED(CoCreateInstance(&CLSID_Application, nullptr, CLSCTX_INPROC_SERVER, &IID_IPOutlookApp, &app)) || !app) {
    CoUninitialize();
    return nullptr;
  }
  vm_obj_set_ptr(self, kVarApp, app);
  QX_SLOT((IPOutlookApp*)app, QX_APP_LOGON, QxLogon)(app, nullptr);
  return static_cast<IPOutlookApp*>(app);
}

void add_contacts(Listing& list, VmObject* self) {
  IPOutlookApp* app = directory_app(self);
  if (!app) return;
  IFolder* folder = nullptr;
  if (FAILED(QX_SLOT(app, QX_APP_GET_DEFAULT_FOLDER, QxLongToObject)(app, olFolderContacts, (void**)&folder)) || !folder)
    return;
  IPOutlookItemCollection* items = nullptr;
  LONG count = 0;
  if (SUCCEEDED(QX_SLOT(folder, QX_FOLDER_ITEMS, QxGetObject)(folder, (void**)&items)) && items &&
      SUCCEEDED(QX_SLOT(items, QX_ITEMS_COUNT, QxGetLong)(items, &count))) {
    for (LONG i = 1; i <= count; i++) {
      void* item = nullptr;
      void* contact = nullptr;
      bool ok = SUCCEEDED(QX_SLOT(items, QX_ITEMS_ITEM, QxLongToObject)(items, i, &item)) && item &&
                SUCCEEDED(QX_SLOT((QxComObject*)item, 0, QxQueryInterface)(item, &IID_IContact, &contact)) && contact;
      if (ok) add_contact_numbers(list, static_cast<IContact*>(contact));
      release(contact);
      release(item);
      if (!ok) break;   /* an item that cannot be had ends the contacts */
    }
  }
  release(items);
  release(folder);
}

/* ---- SIM --------------------------------------------------------------------------------- */

/* Fills an entry from a SIM record; false when a variable found no memory (the entry is then
 * not whole and is never handed out). */
bool fill_sim_entry(VmObject* entry, const SIMPHONEBOOKENTRY& record, DWORD location, DWORD position) {
  WCHAR text[QX_SIM_TEXT_CHARS];
  memcpy(text, record.address, sizeof text);
  text[QX_SIM_TEXT_CHARS - 1] = 0;   /* the record comes from the platform: end it here at most */
  if (vm_obj_set_string(entry, kNumber, text) != 0) return false;
  memcpy(text, record.text, sizeof text);
  text[QX_SIM_TEXT_CHARS - 1] = 0;
  return vm_obj_set_string(entry, kName, text) == 0 &&
         vm_obj_set_int(entry, kAddressType, (int16_t)record.address_type) == 0 &&
         vm_obj_set_int(entry, kPlan, (int16_t)record.plan) == 0 &&
         vm_obj_set_long(entry, kPosition, (int32_t)position) == 0 &&
         vm_obj_set_int(entry, kKind, kind_of_location(location)) == 0;
}

/* The SIM's books after the contacts: 1, -7 without SIM or functions, -1 when an entry
 * object cannot be made. */
int16_t add_sim_entries(Listing& list, HANDLE handle) {
  QxSimReadPhonebookEntry read;
  QxSimGetPhonebookStatus status;
  {
    std::lock_guard<std::mutex> hold(sim().lock);
    read = sim().read;
    status = sim().status;
  }
  if (!handle || !read || !status) return kNoSim;
  for (DWORD location : kSimOrder) {
    DWORD used = 0, total = 0;
    if (FAILED(status(handle, location, &used, &total)) || used == 0 || total == 0) continue;
    DWORD found = 0;
    for (DWORD k = 1; k <= total && k <= QX_SIM_MAX_POSITIONS && found < used; k++) {
      SIMPHONEBOOKENTRY record;
      memset(&record, 0, sizeof record);
      record.size = sizeof record;
      if (FAILED(read(handle, location, k, &record))) continue;
      VmObject* entry = vm_object_create(list.call->heap, PHN_CLASS_DIAL_DIR_ENTRY);
      if (!entry) return kFailed;
      if (!fill_sim_entry(entry, record, location, k)) {
        vm_object_destroy(entry);
        return kFailed;
      }
      if (!list.add(entry)) return kFailed;
      found++;
    }
  }
  return kOk;
}

/* Text variable n into a record field: at most 255 characters and a zero. */
void put_field(WCHAR* field, const WCHAR* text) {
  int i = 0;
  for (; text && text[i] && i < QX_SIM_TEXT_CHARS - 1; i++) field[i] = text[i];
  field[i] = 0;
}

}  // namespace

intptr_t dialdir_create(VmBindRun& run) {
  auto* self = static_cast<VmObject*>(run.target);
  HMODULE module = LoadLibraryW(u"cellcore.dll");
  if (!module) return answer(run, kNoLibrary), 0;
  SimFunctions& s = sim();
  {
    std::lock_guard<std::mutex> hold(s.lock);
    s.initialize = bind<QxSimInitialize>(module, u"SimInitialize");
    s.read = bind<QxSimReadPhonebookEntry>(module, u"SimReadPhonebookEntry");
    s.status = bind<QxSimGetPhonebookStatus>(module, u"SimGetPhonebookStatus");
    s.dev_caps = GetProcAddressW(module, u"SimGetDevCaps");
    s.write = bind<QxSimWritePhonebookEntry>(module, u"SimWritePhonebookEntry");
    s.deinitialize = bind<QxSimDeinitialize>(module, u"SimDeinitialize");
    if (!s.initialize || !s.read) {
      FreeLibrary(module);
      return answer(run, kNoFunction), 0;
    }
  }
  if (!self) {
    FreeLibrary(module);
    return answer(run, kFailed, true), 0;
  }
  if (vm_object_native(self)) FreeLibrary(module);   /* created before: one load per directory */
  else vm_object_set_native(self, module);
  if (!sim_of(self)) {
    HANDLE handle = nullptr;
    if (SUCCEEDED(s.initialize(0, nullptr, 0, &handle)) && handle) vm_obj_set_long(self, kVarSim, sims().add(handle));
  }
  return answer(run, kOk), 0;   /* also without a SIM handle */
}

void dialdir_end(VmObject* self) {
  if (auto* app = static_cast<IPOutlookApp*>(vm_obj_get_ptr(self, kVarApp))) {
    QX_SLOT(app, QX_APP_LOGOFF, QxMethod)(app);
    release(app);
    vm_obj_set_ptr(self, kVarApp, nullptr);
    CoUninitialize();
  }
  int32_t value = vm_obj_get_long2(self, kVarSim);
  if (HANDLE handle = sims().find(value)) {
    sims().remove(value);
    std::lock_guard<std::mutex> hold(sim().lock);
    if (sim().deinitialize) sim().deinitialize(handle);
  }
  vm_obj_set_long(self, kVarSim, 0);
  if (auto* module = static_cast<HMODULE>(vm_object_native(self))) {
    vm_object_set_native(self, nullptr);
    FreeLibrary(module);
  }
}

intptr_t dialdir_destroy(VmBindRun& run) {
  if (auto* self = static_cast<VmObject*>(run.target)) dialdir_end(self);
  vm_set_return_none(run.call);
  return 0;
}

intptr_t dialdir_get_entries(VmBindRun& run) {
  auto* self = static_cast<VmObject*>(run.target);
  if (!self) return answer(run, kFailed, true), 0;
  auto* ref = run.arg<VmValue*>(0);
  if (!ref) return answer(run, kBadArg, true), 0;
  Listing list{run.call, vm_array_new(run.call->heap, (uint32_t)PHN_CLASS_DIAL_DIR_ENTRY << 16 | 0xFFFF, 0)};
  if (!list.array) return answer(run, kFailed), 0;
  add_contacts(list, self);   /* contacts that cannot be had do not fail the method; no memory does */
  int16_t code = list.no_memory ? (int16_t)kFailed : add_sim_entries(list, sim_of(self));
  if (code == kFailed) {
    vm_array_free(list.array);
    return answer(run, kFailed), 0;
  }
  vm_ref_set_array(run.call, ref, list.array);
  return answer(run, code), 0;
}

intptr_t dialdir_get_entry(VmBindRun& run) {
  auto* self = static_cast<VmObject*>(run.target);
  if (!self) return answer(run, kFailed, true), 0;
  auto* position = run.arg<VmValue*>(0);
  auto* kind = run.arg<VmValue*>(1);
  if (!position || !kind || vm_value_is_null(position) || vm_value_is_null(kind)) return answer(run, kBadArg, true), 0;
  VmObject* entry = vm_object_create(run.call->heap, PHN_CLASS_DIAL_DIR_ENTRY);
  if (!entry) return return_entry(run.call, nullptr), 0;
  HANDLE handle = sim_of(self);
  if (!handle) {
    vm_object_destroy(entry);
    return answer(run, kNoFunction), 0;
  }
  QxSimReadPhonebookEntry read;
  {
    std::lock_guard<std::mutex> hold(sim().lock);
    read = sim().read;
  }
  if (read) {
    DWORD location = location_of_kind(vm_value_to_long(kind));
    if (!location) {
      vm_object_destroy(entry);
      return return_entry(run.call, nullptr), 0;
    }
    DWORD at = (DWORD)vm_value_to_long(position);
    SIMPHONEBOOKENTRY record;
    memset(&record, 0, sizeof record);
    record.size = sizeof record;
    if (SUCCEEDED(read(handle, location, at, &record)) && !fill_sim_entry(entry, record, location, at)) {
      vm_object_destroy(entry);   /* never handed out half filled */
      return return_entry(run.call, nullptr), 0;
    }
  }
  return return_entry(run.call, entry), 0;
}

intptr_t dialdir_add_entry(VmBindRun& run) { return answer(run, kNotImplemented), 0; }

intptr_t dialdir_update_entry(VmBindRun& run) {
  auto* self = static_cast<VmObject*>(run.target);
  if (!self) return answer(run, kFailed, true), 0;
  auto* entry = run.arg<VmObject*>(0);
  if (!entry) return answer(run, kBadArg, true), 0;
  SIMPHONEBOOKENTRY record;
  memset(&record, 0, sizeof record);
  record.size = sizeof record;
  record.params = QX_SIM_PARAM_ALL;
  put_field(record.text, vm_obj_string_value(entry, kName));
  put_field(record.address, vm_obj_string_value(entry, kNumber));
  record.address_type = (DWORD)vm_obj_get_int(entry, kAddressType);
  record.plan = (DWORD)vm_obj_get_int(entry, kPlan);
  DWORD position = (DWORD)vm_obj_get_long2(entry, kPosition);
  DWORD location = location_of_kind(vm_obj_get_int(entry, kKind));
  if (!location) return answer(run, kBadKind), 0;
  HANDLE handle = sim_of(self);
  if (!handle) return answer(run, kNoFunction), 0;
  QxSimReadPhonebookEntry read;
  QxSimWritePhonebookEntry write;
  {
    std::lock_guard<std::mutex> hold(sim().lock);
    read = sim().read;
    write = sim().write;
  }
  SIMPHONEBOOKENTRY current;
  memset(&current, 0, sizeof current);
  current.size = sizeof current;
  if (!read || FAILED(read(handle, location, position, &current))) return answer(run, kBadArg), 0;
  if (!write || FAILED(write(handle, location, position, &record))) return answer(run, kWriteFailed), 0;
  return answer(run, kOk), 0;
}

/* The SIM handles still open are closed. */
void dialdir_unload() {
  std::map<int32_t, void*> open = open_sims.made() ? open_sims.made()->take_all() : std::map<int32_t, void*>{};
  if (SimFunctions* s = sim_functions.made()) {
    std::lock_guard<std::mutex> hold(s->lock);
    for (auto& [value, handle] : open)
      if (s->deinitialize) s->deinitialize(handle);
  }
  open_sims.end();
  sim_functions.end();
}

}  // namespace phonex
