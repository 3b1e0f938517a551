/* calllog.cpp - the CallLog class, which reads the device's call log through "phone.dll"
 * bound by name and hands its entries out as CallLogEntry objects, and the DeviceInfo
 * class, whose two methods are not implemented.
 *
 * A CallLog's variable 1 holds the value of its open log in a table of open logs, never the
 * handle itself (a handle need not fit 32 bits); a value whose log was closed finds none. */
#include <mutex>

#include "directory.h"

namespace phonex {
namespace {

enum : int16_t { kOk = 1, kFailed = -1, kBadArg = -4, kNoLibrary = -3, kNoFunction = -5, kNotImplemented = -100 };
constexpr int kVarLog = 1;
/* CallLogEntry's variables */
constexpr int kType = 1, kName = 2, kNumber = 3, kNameType = 4, kEnded = 5, kRoaming = 6, kStart = 7, kEnd = 8;

/* "phone.dll" and its call-log functions, bound again by every CallLog constructor; the
 * library stays loaded (one reference held). */
struct PhoneLibrary {
  std::mutex lock;
  HMODULE module = nullptr;
  QxPhoneOpenCallLog open = nullptr;
  QxPhoneCloseCallLog close = nullptr;
  QxPhoneGetCallLogEntry get = nullptr;
  QxPhoneSeekCallLog seek = nullptr;   /* optional */
};
LibraryOwned<PhoneLibrary> phone_library;
LibraryOwned<HandleTable> open_logs;
PhoneLibrary& phone() { return phone_library.get(); }
HandleTable& logs() { return open_logs.get(); }

/* The open log of a CallLog object, or NULL. */
HANDLE log_of(VmObject* self) { return self ? logs().find(vm_obj_get_long2(self, kVarLog)) : nullptr; }

/* Call type from the direction and the connected bit: 12 missed, 11 incoming, 1 outgoing
 * and connected, 2 outgoing and not connected, 0 anything else. */
int16_t call_type(const CALLLOGENTRY& e) {
  switch (e.direction) {
    case QX_CALLLOG_MISSED: return 12;
    case QX_CALLLOG_INCOMING: return 11;
    case QX_CALLLOG_OUTGOING: return (e.flags & QX_CALLLOG_FLAG_CONNECTED) ? 1 : 2;
    default: return 0;
  }
}

/* The declared types of a CallLogEntry's variables, looked up once for a run of entries,
 * with the type an integer is stored as in each (vm_obj_set_int's rule: a boolean and an
 * unsigned integer keep their type, any other is an integer). */
struct EntryTypes {
  uint16_t of[kEnd + 1] = {};
  uint16_t int_as[kEnd + 1] = {};
  uint16_t date_as[kEnd + 1] = {};   /* vm_obj_set_datetime's: a date or time keeps its type */
  EntryTypes() {
    if (vm_class_var_types(PHN_CLASS_CALL_LOG_ENTRY, of + 1, kEnd) < kEnd)
      for (uint16_t& t : of) t = VM_T_ANY;
    for (int n = 0; n <= kEnd; n++) {
      int_as[n] = of[n] == VM_T_BOOLEAN || of[n] == VM_T_UINT ? of[n] : (uint16_t)VM_T_INT;
      date_as[n] = of[n] == VM_T_DATE || of[n] == VM_T_TIME ? of[n] : (uint16_t)VM_T_DATETIME;
    }
  }
};

/* An integer value as vm_obj_set_int stores it: a boolean as 0 or 1. */
VmValue int_value(const EntryTypes& types, int n, int16_t value) {
  uint16_t type = types.int_as[n];
  return VmValue{type == VM_T_BOOLEAN ? (value != 0) : (intptr_t)value, VM_VF_PLAIN, type};
}

/* A file time as vm_obj_set_datetime stores it: the null date and time when it is no time.
 * False out of memory. */
bool time_value(VM_HEAP heap, const EntryTypes& types, int n, const FILETIME& time, VmValue* out) {
  auto* record = (VmDateTime*)vm_mem_alloc(heap, sizeof(VmDateTime), 0);
  if (!record) return false;
  SYSTEMTIME st;
  if (!FileTimeToSystemTime(&time, &st) || vm_datetime_from_systemtime(&st, record) != 0) {
    *record = VmDateTime{};
    record->year = VM_NO_DATE;
    record->hour = VM_NO_TIME;
  }
  *out = VmValue{(intptr_t)record, VM_VF_POINTER, types.date_as[n]};
  return true;
}

/* A new CallLogEntry holding entry e, made with its values in one step (an empty text stays
 * the variable's null); NULL out of memory. */
VmObject* entry_object(VM_HEAP heap, const CALLLOGENTRY& e, const EntryTypes& types) {
  VmValue values[kEnd];
  for (VmValue& v : values) v = VmValue{0, VM_VF_POINTER | VM_VF_NULL, VM_T_ANY};
  values[kType - 1] = int_value(types, kType, call_type(e));
  values[kEnded - 1] = int_value(types, kEnded, (e.flags & QX_CALLLOG_FLAG_ENDED) ? -1 : 0);
  values[kRoaming - 1] = int_value(types, kRoaming, (e.flags & QX_CALLLOG_FLAG_ROAMING) ? -1 : 0);
  const struct {
    int var;
    const WCHAR* text;
  } texts[] = {{kName, e.name}, {kNumber, e.number}, {kNameType, e.name_type}};
  bool whole = true;
  for (const auto& t : texts)
    if (t.text && *t.text) whole = whole && vm_string_value(heap, t.text, &values[t.var - 1]) == 0;
  whole = whole && time_value(heap, types, kStart, e.start, &values[kStart - 1]) &&
          time_value(heap, types, kEnd, e.end, &values[kEnd - 1]);
  if (!whole) {
    for (VmValue& v : values) vm_value_release(heap, &v);
    return nullptr;
  }
  return vm_object_create_with(heap, PHN_CLASS_CALL_LOG_ENTRY, values, kEnd);
}

/* The entry at position (from 0) as a new object: NULL when there is no such entry (or no
 * memory). A record that cannot be read after a good seek gives the empty record. */
VmObject* read_entry(VM_HEAP heap, HANDLE log, QxPhoneSeekCallLog seek, QxPhoneGetCallLogEntry get, DWORD position) {
  DWORD at = 0;
  if (FAILED(seek(log, CALLLOGSEEK_BEGINNING, position, &at))) return nullptr;
  CALLLOGENTRY e{};
  e.size = sizeof e;
  if (FAILED(get(log, &e))) e = CALLLOGENTRY{};
  return entry_object(heap, e, EntryTypes());
}

void return_entry(VmCall* call, VmObject* object, bool null) {
  VmValue v{(intptr_t)object, (uint16_t)(VM_VF_POINTER | (null ? VM_VF_NULL : 0)), PHN_CLASS_CALL_LOG_ENTRY};
  vm_set_return(call, &v);
}

}  // namespace

intptr_t calllog_create(VmBindRun& run) {
  auto* self = static_cast<VmObject*>(run.target);
  PhoneLibrary& p = phone();
  std::lock_guard<std::mutex> hold(p.lock);
  HMODULE module = LoadLibraryW(u"phone.dll");
  if (!module) return answer(run, kNoLibrary), 0;
  if (p.module) FreeLibrary(p.module);   /* one reference held, whatever the number of logs */
  p.module = module;
  p.open = bind<QxPhoneOpenCallLog>(module, u"PhoneOpenCallLog");
  p.close = bind<QxPhoneCloseCallLog>(module, u"PhoneCloseCallLog");
  p.get = bind<QxPhoneGetCallLogEntry>(module, u"PhoneGetCallLogEntry");
  p.seek = bind<QxPhoneSeekCallLog>(module, u"PhoneSeekCallLog");
  if (!p.open || !p.close || !p.get) return answer(run, kNoFunction), 0;
  if (!self) return answer(run, kFailed, true), 0;
  if (!log_of(self)) {
    HANDLE log = nullptr;
    if (SUCCEEDED(p.open(&log)) && log) vm_obj_set_long(self, kVarLog, logs().add(log));
  }
  return answer(run, kOk), 0;   /* also when the log could not be opened */
}

void calllog_end(VmObject* self) {
  int32_t value = vm_obj_get_long2(self, kVarLog);
  if (HANDLE log = logs().find(value)) {
    logs().remove(value);
    std::lock_guard<std::mutex> hold(phone().lock);
    if (phone().close) phone().close(log);
  }
  vm_obj_set_long(self, kVarLog, 0);
}

intptr_t calllog_destroy(VmBindRun& run) {
  auto* self = static_cast<VmObject*>(run.target);
  if (!self) return answer(run, kFailed, true), 0;
  calllog_end(self);
  vm_set_return_none(run.call);
  return 0;
}

intptr_t calllog_get_entry(VmBindRun& run) {
  auto* self = static_cast<VmObject*>(run.target);
  if (!self) return answer(run, kFailed, true), 0;
  int16_t position = run.arg<int16_t>(0);
  HANDLE log = log_of(self);
  QxPhoneSeekCallLog seek;
  QxPhoneGetCallLogEntry get;
  {
    std::lock_guard<std::mutex> hold(phone().lock);
    seek = phone().seek;
    get = phone().get;
  }
  /* without a log or a seek the object goes back unfilled */
  VmObject* object = log && seek ? read_entry(run.call->heap, log, seek, get, (DWORD)(position - 1))
                                 : vm_object_create(run.call->heap, PHN_CLASS_CALL_LOG_ENTRY);
  return_entry(run.call, object, run.null);
  return 0;
}

/* Fills array with the log's entries: the end is the last entry's position, and an empty
 * log has none and gives no elements. */
static int16_t fill_entries(VmCall* call, HANDLE log, VmArray* array) {
  QxPhoneSeekCallLog seek;
  QxPhoneGetCallLogEntry get;
  {
    std::lock_guard<std::mutex> hold(phone().lock);
    seek = phone().seek;
    get = phone().get;
  }
  if (!log || !seek) return kFailed;
  DWORD last = 0;
  if (FAILED(seek(log, CALLLOGSEEK_END, 0, &last))) return kOk;
  if (!vm_array_slot(array, (int32_t)last)) return kFailed;   /* the array grown once */
  /* The entries are read in order from the first: a read moves on to the next entry, and
     only after a failed read is the next one sought by its position. */
  EntryTypes types;
  DWORD at = 0;
  bool placed = false;
  for (DWORD i = 0; i <= last; i++) {
    if (!placed) placed = SUCCEEDED(seek(log, CALLLOGSEEK_BEGINNING, i, &at));
    CALLLOGENTRY e{};
    e.size = sizeof e;
    if (!placed || FAILED(get(log, &e))) {
      e = CALLLOGENTRY{};
      placed = false;
    }
    VmObject* object = entry_object(call->heap, e, types);
    if (!object) return kFailed;
    /* the array was grown at once: a null is there, and the element takes the reference */
    array->items[i] = VmValue{(intptr_t)object, VM_VF_POINTER, PHN_CLASS_CALL_LOG_ENTRY};
  }
  return kOk;
}

intptr_t calllog_get_entries(VmBindRun& run) {
  auto* self = static_cast<VmObject*>(run.target);
  if (!self) return answer(run, kFailed, true), 0;
  auto* ref = run.arg<VmValue*>(0);
  if (!ref) return answer(run, kBadArg, true), 0;
  VmArray* array = vm_array_new(run.call->heap, (uint32_t)PHN_CLASS_CALL_LOG_ENTRY << 16 | 0xFFFF, 0);
  if (!array) return answer(run, kFailed), 0;
  int16_t code = fill_entries(run.call, log_of(self), array);
  vm_ref_set_array(run.call, ref, array);   /* the reference gets the array whatever the result */
  return answer(run, code), 0;
}

/* ---- DeviceInfo ------------------------------------------------------------------------------ */

intptr_t deviceinfo_create(VmBindRun& run) {
  vm_return_int(run.call, 0, 0);
  return 0;
}

intptr_t deviceinfo_destroy(VmBindRun& run) {
  vm_set_return_none(run.call);
  return 0;
}

intptr_t deviceinfo_not_implemented(VmBindRun& run) {
  vm_return_int(run.call, kNotImplemented, 0);
  return 0;
}

/* The logs still open are closed and "phone.dll" given back. */
void calllog_unload() {
  std::map<int32_t, void*> open = open_logs.made() ? open_logs.made()->take_all() : std::map<int32_t, void*>{};
  if (PhoneLibrary* p = phone_library.made()) {
    std::lock_guard<std::mutex> hold(p->lock);
    for (auto& [value, log] : open)
      if (p->close) p->close(log);
    if (p->module) FreeLibrary(p->module);
    p->module = nullptr;
  }
  open_logs.end();
  phone_library.end();
}

}  // namespace phonex
