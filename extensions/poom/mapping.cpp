/* mapping.cpp - the copying between Pocket Outlook items and script objects, field by
 * field through the item interface's slots, in the orders the objects' users rely on; and
 * the date rules between variant times and 12-byte date and time records. */
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "poom.h"

namespace poomx {

/* ---- Sessions, classes, items ------------------------------------------------------------ */

namespace {
// Held by sessions_add, sessions_remove and item_app around their use of the set, so that one
// thread cannot search it while another changes it.
std::mutex sessions_lock;
// Addresses only: the set takes no reference on an application. Adding one twice keeps a single
// entry, and removing one that isn't there does nothing.
std::set<IPOutlookApp*> sessions;
}  // namespace

void sessions_add(IPOutlookApp* app) {
  std::lock_guard<std::mutex> hold(sessions_lock);
  sessions.insert(app);
}
// From here on item_app answers null for items that still carry this pointer, so no call goes
// through it.
void sessions_remove(IPOutlookApp* app) {
  std::lock_guard<std::mutex> hold(sessions_lock);
  sessions.erase(app);
}

// Variable 1 holds the application for sessions and items alike, which lets item_app reuse this.
// The pointer comes back unchecked; use item_app where the session may have ended.
IPOutlookApp* session_app(VmObject* session) { return session ? (IPOutlookApp*)vm_obj_get_ptr(session, 1) : nullptr; }

// Reads the pointer the item was given when it was filled and returns it only while its session is
// listed. The lookup compares the address and never follows it, so it works even after the
// application has been released.
IPOutlookApp* item_app(VmObject* item) {
  IPOutlookApp* app = session_app(item);
  std::lock_guard<std::mutex> hold(sessions_lock);
  return app && sessions.count(app) ? app : nullptr;   /* a destroyed session's is gone */
}

// Recipients and recurrences have no entry and give null, which item_by_oid answers with null.
const IID* iid_of_class(uint16_t class_id) {
  switch (class_id) {
    case POOM_CLASS_CONTACT: return &IID_IContact;
    case POOM_CLASS_APPT: return &IID_IAppointment;
    case POOM_CLASS_TASK: return &IID_ITask;
    default: return nullptr;
  }
}

int item_type_of_class(uint16_t class_id) {
  switch (class_id) {
    case POOM_CLASS_CONTACT: return olContactItem;
    case POOM_CLASS_APPT: return olAppointmentItem;
    case POOM_CLASS_TASK: return olTaskItem;
    default: return 0;
  }
}

// Releases through slot 2, where COM puts Release in every interface, so any interface pointer can
// be passed whatever its type. Null is accepted.
void release(void* itf) {
  if (itf) QX_SLOT((QxComObject*)itf, 2, QxRelease)(itf);
}

// On success the caller owns a reference on *out and must release it.
static HRESULT query(void* object, const IID* iid, void** out) {
  *out = nullptr;
  return QX_SLOT((QxComObject*)object, 0, QxQueryInterface)(object, iid, out);
}

// Returns an interface the caller must release, or null for a missing argument, an Oid of 0 or any
// failure on the way.
void* item_by_oid(IPOutlookApp* app, int32_t oid, const IID* iid) {
  if (!app || !oid || !iid) return nullptr;
  void* item = nullptr;
  if (FAILED(QX_SLOT(app, QX_APP_GET_ITEM_FROM_OID, QxLongToObject)(app, oid, &item)) || !item) return nullptr;
  void* itf = nullptr;
  HRESULT hr = query(item, iid, &itf);
  // Dropped whether or not the query worked: on success itf holds its own reference, so the item
  // stays alive.
  release(item);
  return SUCCEEDED(hr) ? itf : nullptr;
}

// The same slots as the 'O' entries of appt_in, task_in and contact_fields; change them together.
// Any class other than appointment and task gets the contact's.
static int oid_position(uint16_t class_id) {
  return class_id == POOM_CLASS_APPT ? 46 : class_id == POOM_CLASS_TASK ? 42 : 111;
}

// Writes variable 3, the Oid in all three item classes. If the slot fails, the variable keeps its
// old value.
void refresh_oid(VmObject* object, void* item, uint16_t class_id) {
  LONG oid = 0;
  if (SUCCEEDED(QX_SLOT((QxComObject*)item, oid_position(class_id), QxGetLong)(item, &oid)))
    vm_obj_set_long(object, 3, oid);
}

/* ---- Dates ------------------------------------------------------------------------------------ */

static constexpr DATE kNoDate = 949998.0;   /* 1 January 4501 */

// A record is unset when it is null, carries both "no" marks, or has zero year, hour and minute.
// One with a real time but no date still counts as set, because only the two marks together mean
// empty.
bool date_is_set(const VmDateTime* v) {
  if (!v) return false;
  if (v->year == VM_NO_DATE && v->hour == VM_NO_TIME) return false;
  if (v->year == 0 && v->hour == 0 && v->minute == 0) return false;
  return true;
}

// Gives kNoDate for a null, a value of another type, an unset record or a failed conversion, so
// write_field needs just one test to leave the item's date alone.
DATE field_to_date(VmObject* object, int32_t n) {
  const VmValue* v = vm_obj_get(object, n);
  if (!v || vm_value_is_null(v) || (v->type != VM_T_DATETIME && v->type != VM_T_DATE)) return kNoDate;
  const VmDateTime* record = (const VmDateTime*)vm_obj_get_ptr(object, n);
  SYSTEMTIME t;
  DATE out = kNoDate;
  // The order matters: date_is_set also rejects a null record before it is converted. The two
  // conversions report success in opposite ways, the first with 0 and the second with nonzero.
  if (date_is_set(record) && vm_datetime_to_systemtime(record, &t) == 0 && SystemTimeToVariantTime(&t, &out)) return out;
  return kNoDate;
}

// True also covers having nothing to store: for 0.0 and kNoDate the variable keeps what it held.
// False means only that the variable could not be set.
bool date_to_field(DATE value, VmObject* object, int32_t n) {
  if (value == 0.0 || value == kNoDate) return true;
  VmDateTime record{};
  // Starts out as an empty date, so a value that cannot be converted is stored as "no date" rather
  // than as zeros.
  record.year = VM_NO_DATE;
  record.hour = VM_NO_TIME;
  SYSTEMTIME t;
  if (VariantTimeToSystemTime(value, &t)) vm_datetime_from_systemtime(&t, &record);
  return vm_obj_set_datetime(object, n, &record) == 0;
}

/* ---- Field tables ------------------------------------------------------------------------------ */

namespace {

/* S text, D date, L long, B boolean, P private boolean (2 when true), I integer, O the Oid */
struct Field {
  // Counted from 1, as vm_obj_get does; arrays of values use var - 1. Variable 1 is the
  // application and is not in any table.
  int16_t var;
  char type;
  // Slot number in the interface's function table, counted from 0 with the inherited COM slots
  // included. A wrong number calls a different method, possibly with the wrong argument type.
  int16_t position;
};

// Covers variables 3 to 18. Variables 3, 9, 12 and 14 have no row in appt_out, so they are read
// from the item but never written back.
const Field appt_in[] = {{3, 'O', 46}, {7, 'D', 13},  {8, 'D', 15},  {9, 'L', 14},  {14, 'B', 21}, {13, 'P', 18},
                         {11, 'L', 17}, {18, 'L', 25}, {17, 'L', 24}, {10, 'B', 16}, {12, 'B', 9},  {15, 'B', 22},
                         {4, 'S', 10},  {5, 'S', 11},  {6, 'S', 12},  {16, 'S', 23}};
// The put slots are no fixed distance from the get slots: variable 7 goes from 13 to 29, 16 apart,
// but variable 16 from 23 to 37, 14 apart. Each row therefore carries its own number.
const Field appt_out[] = {{7, 'D', 29},  {8, 'D', 31},  {13, 'P', 34}, {11, 'L', 33}, {18, 'L', 39}, {17, 'L', 38},
                          {10, 'B', 32}, {15, 'B', 36}, {4, 'S', 26},  {5, 'S', 27},  {6, 'S', 28},  {16, 'S', 37}};
const Field task_in[] = {{3, 'O', 42},  {8, 'D', 12},  {9, 'D', 13},  {10, 'D', 14}, {16, 'D', 22},
                         {5, 'L', 15},  {17, 'L', 23}, {12, 'P', 17}, {6, 'B', 9},   {11, 'B', 16},
                         {13, 'B', 18}, {14, 'B', 20}, {4, 'S', 10},  {7, 'S', 11},  {15, 'S', 21}};
// Leaves out variables 3, 6 and 10, which are only read. It also writes 14 before 11 and 13,
// unlike the reading order, so don't generate one table from the other.
const Field task_out[] = {{8, 'D', 26},  {9, 'D', 27},  {16, 'D', 35}, {5, 'L', 28},  {17, 'L', 36}, {12, 'P', 30},
                          {14, 'B', 33}, {11, 'B', 29}, {13, 'B', 31}, {4, 'S', 24},  {7, 'S', 25},  {15, 'S', 34}};
// There is no matching table for writing: object_to_item refuses recipients with E_UNEXPECTED.
const Field recip_in[] = {{3, 'S', 9}, {2, 'S', 8}};
const Field recurr_in[] = {{3, 'D', 8},   {6, 'D', 11},  {4, 'D', 9},   {5, 'D', 10},  {2, 'L', 7},
                           {8, 'L', 13},  {9, 'L', 14},  {12, 'L', 17}, {13, 'L', 18}, {10, 'I', 15},
                           {11, 'I', 16}, {14, 'I', 19}, {7, 'B', 12}};
// Same fields in the same order as recurr_in, each put slot 13 above its get slot, as 8 and 21 for
// variable 3.
const Field recurr_out[] = {{3, 'D', 21},  {6, 'D', 24},  {4, 'D', 22},  {5, 'D', 23},  {2, 'L', 20},
                            {8, 'L', 26},  {9, 'L', 27},  {12, 'L', 30}, {13, 'L', 31}, {10, 'I', 28},
                            {11, 'I', 29}, {14, 'I', 32}, {7, 'B', 25}};

// Builds the contact table by arithmetic, as its slots run nearly in step with its variables. The
// Oid is added only for reading.
std::vector<Field> contact_fields(bool in) {
  std::vector<Field> f;
  if (in) f.push_back({3, 'O', 111});
  f.push_back({4, 'D', (int16_t)(in ? 7 : 57)});
  f.push_back({5, 'D', (int16_t)(in ? 8 : 58)});
  for (int16_t var = 6; var <= 49; var++) f.push_back({var, 'S', (int16_t)(in ? var + 3 : var + 53)});
  // One slot is skipped before these three, so the offset grows by one: reading, variable 49 uses
  // slot 52 and variable 50 slot 54; writing, 102 and 104.
  for (int16_t var = 50; var <= 52; var++) f.push_back({var, 'S', (int16_t)(in ? var + 4 : var + 54)});
  return f;
}

/* What the item's slot of a field reads, through the slot (a text in a BSTR the caller frees). */
QxPoomSlotValue call_slot(const Field& f, void* item) {
  QxComObject* i = (QxComObject*)item;
  // Starts out empty, so a getter that fails without touching its output reads as null, 0 or
  // false.
  QxPoomSlotValue v{nullptr, 0, 0, 0};
  switch (f.type) {
    case 'S': {
      BSTR text = nullptr;
      QX_SLOT(i, f.position, QxGetStr)(item, &text);
      v.text = text;
      break;
    }
    case 'D':
      if (FAILED(QX_SLOT(i, f.position, QxGetDate)(item, &v.date))) v.date = 0;   /* a failed read sets no date */
      break;
    case 'L': case 'O': case 'P': case 'I': QX_SLOT(i, f.position, QxGetLong)(item, &v.number); break;
    case 'B': {
      VARIANT_BOOL b = 0;
      QX_SLOT(i, f.position, QxGetBool)(item, &b);
      v.number = b;
      break;
    }
  }
  return v;
}

/* Stores what a field's slot read into its variable; false when the variable found no memory. */
bool store_field(const Field& f, VmObject* object, const QxPoomSlotValue& v) {
  // The setters return 0 on success, hence the comparisons. field_value below applies the same
  // rules when building values directly, so a change to one belongs in the other.
  switch (f.type) {
    case 'S': return !v.text || vm_obj_set_string(object, f.var, v.text) == 0;   /* NULL from the item stores nothing */
    case 'D': return date_to_field(v.date, object, f.var);
    // Only 2 becomes 1; any other number from the item becomes 0. write_field turns a nonzero
    // value back into 2.
    case 'P': return vm_obj_set_int(object, f.var, v.number == 2) == 0;
    // Keeps the low 16 bits: 65537 would be stored as 1.
    case 'I': return vm_obj_set_int(object, f.var, (int16_t)v.number) == 0;
    case 'L': case 'O': return vm_obj_set_long(object, f.var, v.number) == 0;
    case 'B': return vm_obj_set_int(object, f.var, v.number != 0) == 0;
  }
  return true;
}

// The reverse of call_slot and store_field. 'O' has no case, so an Oid is never written to an
// item.
void write_field(const Field& f, VmObject* object, void* item) {
  QxComObject* i = (QxComObject*)item;
  switch (f.type) {
    case 'S': {
      const WCHAR* text = vm_obj_string_value(object, f.var);
      if (!text || !*text) break;                             /* an empty text leaves the item's */
      BSTR b = SysAllocString(text);
      QX_SLOT(i, f.position, QxPutStr)(item, b);
      // The caller keeps ownership of a BSTR passed in, so it is freed here after the call.
      SysFreeString(b);
      break;
    }
    case 'D': {
      DATE d = field_to_date(object, f.var);
      // Both values stand for "no date", so an unset variable leaves the item's date as it is.
      if (d != 0.0 && d != kNoDate) QX_SLOT(i, f.position, QxPutDate)(item, d);
      break;
    }
    case 'L': QX_SLOT(i, f.position, QxPutLong)(item, vm_obj_get_long(object, f.var)); break;
    case 'I': QX_SLOT(i, f.position, QxPutLong)(item, vm_obj_get_int(object, f.var)); break;
    case 'P': QX_SLOT(i, f.position, QxPutLong)(item, vm_obj_get_int(object, f.var) ? 2 : 0); break;
    case 'B':
      // VARIANT_TRUE is -1, not 1, so the variable's value can't be passed on directly.
      QX_SLOT(i, f.position, QxPutBool)(item, vm_obj_get_int(object, f.var) ? VARIANT_TRUE : VARIANT_FALSE);
      break;
  }
}

/* The fields of a class read into an object. */
struct FieldsIn {
  // Borrowed: points into a static table or the static contact list in fields_in, which live as
  // long as the program.
  const Field* fields;
  size_t count;
};

/* Reads the fields into the object, calling each slot in the table's order; false when one
 * found no memory. */
bool copy_in(const FieldsIn& in, VmObject* object, void* item) {
  for (size_t k = 0; k < in.count; k++) {
    const Field& f = in.fields[k];
    QxPoomSlotValue v = call_slot(f, item);
    bool stored = store_field(f, object, v);
    // Freed before the result is tested, so a failed store doesn't leak the text. A null text is
    // fine for SysFreeString.
    if (f.type == 'S') SysFreeString((BSTR)v.text);
    if (!stored) return false;
  }
  return true;
}

// A template so that it takes both the fixed arrays and the contact's vector.
template <class Fields>
void copy_out(const Fields& fields, VmObject* object, void* item) {
  for (const Field& f : fields) write_field(f, object, item);
}

}  // namespace

namespace {

template <size_t N>
FieldsIn table(const Field (&f)[N]) {
  return FieldsIn{f, N};
}

const FieldsIn* fields_in(uint16_t class_id) {
  static const FieldsIn appt = table(appt_in), task = table(task_in), recip = table(recip_in),
                        recurr = table(recurr_in);
  // Must be built before the FieldsIn below, which points into its storage, and must not grow
  // afterwards.
  static const std::vector<Field> contact_list = contact_fields(true);
  static const FieldsIn contact{contact_list.data(), contact_list.size()};
  switch (class_id) {
    case POOM_CLASS_APPT: return &appt;
    case POOM_CLASS_TASK: return &task;
    case POOM_CLASS_CONTACT: return &contact;
    case POOM_CLASS_RECIP: return &recip;
    case POOM_CLASS_RECURR: return &recurr;
    default: return nullptr;
  }
}

/* The value store_field gives a variable of declared type for what its slot read: *set
 * false when it stores nothing; false when the value found no memory. */
bool field_value(const Field& f, uint16_t declared, const QxPoomSlotValue& v, VM_HEAP heap, VmValue* out, bool* set) {
  *set = true;
  // A declared boolean is stored as 0 or 1 and an unsigned int keeps its type; anything else
  // becomes a plain int.
  auto int_value = [&](int16_t value) {
    *out = VmValue{declared == VM_T_BOOLEAN ? (value != 0) : (intptr_t)value, VM_VF_PLAIN,
                   (uint16_t)(declared == VM_T_BOOLEAN || declared == VM_T_UINT ? declared : (uint16_t)VM_T_INT)};
    return true;
  };
  switch (f.type) {
    case 'S':
      if (!v.text) break;
      return vm_string_value(heap, v.text, out) == 0;
    case 'D': {
      // Leaves the switch to the end, where *set becomes false and the result is still true: no
      // date is not a failure.
      if (v.date == 0.0 || v.date == kNoDate) break;
      // Allocated from the caller's heap and handed over in *out, so whoever holds the value has
      // to release it.
      VmDateTime* record = (VmDateTime*)vm_mem_alloc(heap, sizeof(VmDateTime), 0);
      if (!record) return false;
      *record = VmDateTime{};
      record->year = VM_NO_DATE;
      record->hour = VM_NO_TIME;
      SYSTEMTIME t;
      if (VariantTimeToSystemTime(v.date, &t)) vm_datetime_from_systemtime(&t, record);
      *out = VmValue{(intptr_t)record, VM_VF_POINTER,
                     declared == VM_T_DATE || declared == VM_T_TIME ? declared : (uint16_t)VM_T_DATETIME};
      return true;
    }
    case 'P': return int_value(v.number == 2);
    case 'I': return int_value((int16_t)v.number);
    case 'B': return int_value(v.number != 0);
    case 'L': case 'O': *out = VmValue{v.number, VM_VF_LONG, VM_T_LONG}; return true;
  }
  *set = false;
  return true;
}

/* A class whose objects are made straight from the values the store lends: its fields by
 * slot position, its variables' declared types, and what every variable holds when each
 * slot reads its empty value (made once a class). */
struct LentClass {
  const FieldsIn* in = nullptr;
  std::vector<uint16_t> types;
  std::vector<VmValue> empty;             /* plain values and typed nulls only */
  std::vector<int16_t> field_at;          /* slot position to field, -1 none */
  // Index into in->fields, not a slot or variable number; -1 when the class has no Oid.
  int oid_field = -1;
  // Becomes true only at the end of make. An early return leaves it false, and lent_class then
  // answers null.
  bool usable = false;
};

const LentClass* lent_class(uint16_t class_id) {
  auto make = [](uint16_t id) {
    LentClass c;
    c.in = fields_in(id);
    int32_t vars = vm_class_var_types(id, nullptr, 0);
    if (!c.in || vars < 2) return c;
    c.types.resize((size_t)vars);
    vm_class_var_types(id, c.types.data(), vars);
    c.empty.resize((size_t)vars);
    for (size_t n = 0; n < c.empty.size(); n++) vm_null_value(c.types[n], &c.empty[n]);   /* as the object would start */
    for (size_t k = 0; k < c.in->count; k++) {
      const Field& f = c.in->fields[k];
      // Variable 1 is reserved for the application, and the upper bound keeps var - 1 inside types
      // and empty.
      if (f.var < 2 || f.var > vars || f.position < 0) return c;
      // The contact's first field is the Oid at slot 111, so the list grows to 112 entries at
      // once, the others -1 until their fields come.
      if ((size_t)f.position >= c.field_at.size()) c.field_at.resize((size_t)f.position + 1, -1);
      c.field_at[(size_t)f.position] = (int16_t)k;
      if (f.type == 'O') c.oid_field = (int)k;
      bool set;
      VmValue v;
      // A null text and kNoDate produce no value, so nothing is allocated and the null heap is
      // never used. Numbers and booleans become 0, while texts and dates keep their typed nulls.
      if (!field_value(f, c.types[(size_t)f.var - 1], QxPoomSlotValue{nullptr, 0, kNoDate, 0}, nullptr, &v, &set))
        return c;
      if (set) c.empty[(size_t)f.var - 1] = v;
    }
    c.usable = true;
    return c;
  };
  static const LentClass appt = make(POOM_CLASS_APPT), task = make(POOM_CLASS_TASK),
                         contact = make(POOM_CLASS_CONTACT);
  switch (class_id) {
    case POOM_CLASS_APPT: return appt.usable ? &appt : nullptr;
    case POOM_CLASS_TASK: return task.usable ? &task : nullptr;
    case POOM_CLASS_CONTACT: return contact.usable ? &contact : nullptr;
    default: return nullptr;
  }
}

HRESULT fill(uint16_t class_id, VmObject* object, IPOutlookApp* app, void* item) {
  if (!object) return E_UNEXPECTED;
  if (!app || !item) return E_POINTER;
  const FieldsIn* in = fields_in(class_id);
  if (!in) return E_UNEXPECTED;
  // Set before the fields, so even an object whose filling stops halfway knows its application.
  vm_obj_set_ptr(object, 1, app);
  return copy_in(*in, object, item) ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT item_to_object(uint16_t class_id, VmObject* object, IPOutlookApp* app, void* item) {
  return fill(class_id, object, app, item);
}

// S_FALSE means the object can't be made this way and the item has to be read slot by slot
// instead. SUCCEEDED accepts S_FALSE too, so compare with S_OK before using *out.
HRESULT stored_item_object(VM_HEAP heap, uint16_t class_id, IPOutlookApp* app, void* item, VmObject** out) {
  *out = nullptr;
  const LentClass* c = app && item ? lent_class(class_id) : nullptr;
  if (!c) return S_FALSE;
  int positions[64];
  QxPoomSlotValue lent[64];
  LONG oid = 0;
  int count = qx_poom_item_values(item, iid_of_class(class_id), positions, lent, 64, &oid);
  if (count < 0) return S_FALSE;
  VmValue values[128];
  size_t vars = c->empty.size();
  if (vars > std::size(values)) return S_FALSE;
  // A plain copy is enough because the empty values own no memory. Variables for which no value is
  // lent simply stay empty.
  std::copy(c->empty.begin(), c->empty.end(), values);
  values[0] = VmValue{(intptr_t)app, VM_VF_PLAIN, VM_T_HELD};
  bool whole = true;
  auto put = [&](const Field& f, const QxPoomSlotValue& v) {
    bool set;
    VmValue value;
    if (!field_value(f, c->types[(size_t)f.var - 1], v, heap, &value, &set)) whole = false;
    else if (set) values[f.var - 1] = value;   /* the empty value it replaces is plain */
  };
  // The Oid arrives apart from the lent values, so it is put in through its own field.
  if (c->oid_field >= 0) put(c->in->fields[c->oid_field], QxPoomSlotValue{nullptr, 0, 0, oid});
  for (int k = 0; k < count && whole; k++) {
    // A negative position turns into a huge number here and fails the bound on the next line, like
    // any slot the class doesn't map.
    size_t position = (size_t)positions[k];
    int field = position < c->field_at.size() ? c->field_at[position] : -1;
    if (field >= 0) put(c->in->fields[field], lent[k]);
  }
  if (!whole) {                            /* no object is made half filled */
    // Frees the texts and dates already made before the failure.
    for (size_t n = 0; n < vars; n++) vm_value_release(heap, &values[n]);
    return E_OUTOFMEMORY;
  }
  *out = vm_object_create_with(heap, class_id, values, (int32_t)vars);
  return *out ? S_OK : E_OUTOFMEMORY;
}

// Only the listed fields are written; saving the item is left to the caller. S_OK means the class
// was known and the pointers were there, not that each slot accepted its value.
HRESULT object_to_item(uint16_t class_id, VmObject* object, IPOutlookApp* app, void* item) {
  if (!object) return E_UNEXPECTED;
  if (!app || !item) return E_POINTER;
  switch (class_id) {
    case POOM_CLASS_APPT: copy_out(appt_out, object, item); break;
    case POOM_CLASS_TASK: copy_out(task_out, object, item); break;
    case POOM_CLASS_CONTACT: {
      static const std::vector<Field> fields = contact_fields(false);
      copy_out(fields, object, item);
      break;
    }
    case POOM_CLASS_RECURR: copy_out(recurr_out, object, item); break;
    default: return E_UNEXPECTED;
  }
  return S_OK;
}

/* ---- Notes re-encoding -------------------------------------------------------------------------- */

void fix_notes_encoding(int32_t oid, int kind) {
  // Kinds 1, 2 and 3 pick the database; any other kind returns without touching anything.
  const WCHAR* name = kind == 1 ? u"Appointments Database" : kind == 2 ? u"Tasks Database"
                      : kind == 3 ? u"Contacts Database" : nullptr;
  if (!name) return;
  WCHAR buffer[32];
  // The open call takes a writable name, so the literal is copied. The longest, "Appointments
  // Database", has 21 characters and fits with its zero.
  lstrcpynW(buffer, name, 32);
  CEOID db_oid = 0;
  HANDLE db = CeOpenDatabaseEx(nullptr, &db_oid, buffer, 0, 0, nullptr);
  if (db == INVALID_HANDLE_VALUE || !db) return;
  BYTE* props = nullptr;
  DWORD size = 0;
  WORD count = 0;
  // The seek makes the record current, and the read takes the current one, so the order is fixed.
  // With a null buffer and CEDB_ALLOWREALLOC the system allocates the memory, which LocalFree
  // releases below.
  if (CeSeekDatabase(db, CEDB_SEEK_CEOID, (DWORD)oid, nullptr) &&
      CeReadRecordProps(db, CEDB_ALLOWREALLOC, &count, nullptr, &props, &size)) {
    CEPROPVAL* values = (CEPROPVAL*)props;
    for (WORD i = 0; i < count; i++) {
      // The upper 16 bits of a propid are the property's id and the lower ones its type, so only
      // the id is compared.
      if ((values[i].propid >> 16) != 0x17) continue;
      const CEBLOB& blob = values[i].val.blob;
      /* UTF-16 from the third byte on, up to its first zero or the blob's end */
      DWORD units = blob.dwCount > 2 ? (blob.dwCount - 2) / 2 : 0;
      std::u16string text;
      // The first two bytes are skipped: a blob of 8 bytes gives (8 - 2) / 2 = 3 units, at offsets
      // 2, 4 and 6. An odd last byte is ignored.
      for (DWORD k = 0; k < units; k++) {
        WCHAR c = (WCHAR)(blob.lpb[2 + 2 * k] | blob.lpb[3 + 2 * k] << 8);
        if (!c) break;
        text.push_back(c);
      }
      std::string ansi(text.size() + 1, '\0');
      // A length of 0 is an error to WideCharToMultiByte, so an empty text skips the call and is
      // written as a single zero byte.
      int written = text.empty() ? 0
                                 : WideCharToMultiByte(CP_ACP, 0, text.c_str(), (int)text.size(), ansi.data(),
                                                       (int)ansi.size(), nullptr, nullptr);
      /* the converted bytes with their terminating zero, written with their own length */
      DWORD length = (DWORD)written + 1;
      // Copied from the property just read so that its propid stays the same; only the blob is
      // replaced. It points into ansi, which must outlive the write.
      CEPROPVAL out = values[i];
      out.val.blob.dwCount = length;
      out.val.blob.lpb = (BYTE*)ansi.data();
      CeWriteRecordProps(db, (CEOID)oid, 1, &out);
      break;   /* later properties of the same id are left alone */
    }
  }
  // Only after the loop, since values and the blobs read from it lie in this buffer.
  if (props) LocalFree(props);
  CloseHandle(db);
}

/* ---- Objects ----------------------------------------------------------------------------------- */

VmObject* new_object(VmCall* call, uint16_t class_id) { return vm_object_create(call->heap, class_id); }

// The class id serves as the value's type. The null flag follows the argument alone, so a caller
// returning no object should pass null as true for the script to see a null of that class.
void return_object(VmCall* call, uint16_t class_id, VmObject* object, bool null) {
  VmValue v{(intptr_t)object, (uint16_t)(VM_VF_POINTER | (null ? VM_VF_NULL : 0)), class_id};
  if (!object) v.value = 0;
  vm_set_return(call, &v);
}

}  // namespace poomx
