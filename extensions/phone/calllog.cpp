/* calllog.cpp - the CallLog class, which reads the device's call log through "phone.dll"
 * bound by name and hands its entries out as CallLogEntry objects, and the DeviceInfo
 * class, whose two methods are not implemented.
 *
 * A CallLog's variable 1 holds the value of its open log in a table of open logs, never the
 * handle itself (a handle need not fit 32 bits); a value whose log was closed finds none. */
#include <mutex>
#include <optional>

#include "directory.h"
#include "handles.h"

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
PhoneLibrary& phone() {
  static auto* p = new PhoneLibrary;
  return *p;
}
LiveHandles& logs() {
  static auto* t = new LiveHandles;
  return *t;
}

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

/* The declared types of a CallLogEntry's variables, looked up once for a run of entries
 * (each typed setter would look up the class again). */
struct EntryTypes {
  uint16_t of[kEnd + 1];
  explicit EntryTypes(const VmObject* object) {
    for (int n = 1; n <= kEnd; n++) of[n] = vm_obj_var_type(object, n);
  }
};

/* An integer variable as vm_obj_set_int stores it: a boolean as 0 or 1. */
void set_int(VmObject* object, const EntryTypes& types, int n, int16_t value) {
  uint16_t type = types.of[n];
  VmValue v{type == VM_T_BOOLEAN ? (value != 0) : (intptr_t)value, VM_VF_PLAIN,
            (uint16_t)(type == VM_T_BOOLEAN || type == VM_T_UINT ? type : (uint16_t)VM_T_INT)};
  vm_obj_set_value(object, n, &v);
}

/* A file time as vm_obj_set_datetime stores it: the null date and time when it is no time. */
void set_time(VmObject* object, const EntryTypes& types, int n, const FILETIME& time) {
  VmDateTime record{};
  record.year = VM_NO_DATE;
  record.hour = VM_NO_TIME;
  SYSTEMTIME st;
  if (FileTimeToSystemTime(&time, &st)) vm_datetime_from_systemtime(&st, &record);
  uint16_t type = types.of[n];
  if (type != VM_T_DATE && type != VM_T_TIME) type = VM_T_DATETIME;
  auto* copy = (VmDateTime*)vm_mem_alloc(vm_object_heap(object), sizeof(VmDateTime), 0);
  if (!copy) return;
  *copy = record;
  VmValue v{(intptr_t)copy, VM_VF_POINTER, type};
  vm_obj_set_value(object, n, &v);
}

void entry_to_object(VmObject* object, const CALLLOGENTRY& e, const EntryTypes& types) {
  set_int(object, types, kType, call_type(e));
  set_int(object, types, kEnded, (e.flags & QX_CALLLOG_FLAG_ENDED) ? -1 : 0);
  set_int(object, types, kRoaming, (e.flags & QX_CALLLOG_FLAG_ROAMING) ? -1 : 0);
  const struct {
    int var;
    const WCHAR* text;
  } texts[] = {{kName, e.name}, {kNumber, e.number}, {kNameType, e.name_type}};
  for (const auto& t : texts)
    if (t.text && *t.text) vm_obj_set_string(object, t.var, t.text);
  set_time(object, types, kStart, e.start);
  set_time(object, types, kEnd, e.end);
}

/* Reads the entry at position (from 0) into object; false when there is no such entry. A
 * record that cannot be read after a good seek fills the object from the empty record. */
bool read_entry(HANDLE log, QxPhoneSeekCallLog seek, QxPhoneGetCallLogEntry get, DWORD position, VmObject* object) {
  DWORD at = 0;
  if (FAILED(seek(log, CALLLOGSEEK_BEGINNING, position, &at))) return false;
  CALLLOGENTRY e{};
  e.size = sizeof e;
  if (FAILED(get(log, &e))) e = CALLLOGENTRY{};
  entry_to_object(object, e, EntryTypes(object));
  return true;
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
  VmObject* object = vm_object_create(run.call->heap, PHN_CLASS_CALL_LOG_ENTRY);
  HANDLE log = log_of(self);
  QxPhoneSeekCallLog seek;
  QxPhoneGetCallLogEntry get;
  {
    std::lock_guard<std::mutex> hold(phone().lock);
    seek = phone().seek;
    get = phone().get;
  }
  /* without a log or a seek the object goes back unfilled */
  if (object && log && seek && !read_entry(log, seek, get, (DWORD)(position - 1), object)) {
    vm_object_destroy(object);
    object = nullptr;
  }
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
  std::optional<EntryTypes> types;
  DWORD at = 0;
  bool placed = false;
  for (DWORD i = 0; i <= last; i++) {
    VmValue* slot = vm_array_slot(array, (int32_t)i);
    VmObject* object = slot ? vm_object_create(call->heap, PHN_CLASS_CALL_LOG_ENTRY) : nullptr;
    if (!object) return kFailed;
    vm_slot_set_object(slot, object, 0);
    if (!types) types.emplace(object);
    if (!placed) placed = SUCCEEDED(seek(log, CALLLOGSEEK_BEGINNING, i, &at));
    CALLLOGENTRY e{};
    e.size = sizeof e;
    if (!placed || FAILED(get(log, &e))) {
      e = CALLLOGENTRY{};
      placed = false;
    }
    entry_to_object(object, e, *types);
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

}  // namespace phonex
