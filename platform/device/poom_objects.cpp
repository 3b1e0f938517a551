/* poom_objects.cpp - the Pocket Outlook objects: the application, folders, item
 * collections, the three item kinds, recurrence patterns, recipient lists, recipients and
 * their resolve interface. Each is a table of slots by position; every slot call but AddRef
 * and Release is recorded (when recording is on) and may be made to fail. Items work on
 * their own copy of the stored item; Save writes it back. */
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <utility>

#include "poom_internal.h"

const CLSID CLSID_Application = {0x05058F23, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
const IID IID_IPOutlookApp = {0x05058F22, 0x20BE, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
const IID IID_IContact = {0x7F804E40, 0x2010, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
const IID IID_ITask = {0x37C78CE0, 0x202C, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
const IID IID_IAppointment = {0x5B43F691, 0x202C, 0x11D2, {0x8F, 0x18, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};
const IID IID_IPOlRecipient = {0xA11C6E30, 0x51B5, 0x11D3, {0x8F, 0x39, 0x00, 0x00, 0xF8, 0x7A, 0x43, 0x35}};

namespace poom {

/* ---- Recording and failures ------------------------------------------------------------------ */

namespace {

const char* const kItfNames[kItfCount] = {"IPOutlookApp", "IFolder",     "IPOutlookItemCollection",
                                          "IAppointment", "IContact",    "ITask",
                                          "IRecipients",  "IRecipient",  "IRecurrencePattern",
                                          "IPOlRecipient"};

struct Failure {
  int itf, position, left;   /* left: calls until the failing one (1 = the next); 0 every call */
};

std::mutex log_lock;
bool recording = false;
std::string log_text;
std::vector<Failure> failures;
std::atomic<bool> watching{false};   /* recording, or a failure asked for */

void update_watching() { watching = recording || !failures.empty(); }   /* under log_lock */

}  // namespace

const char* itf_name(int itf) { return itf >= 0 && itf < kItfCount ? kItfNames[itf] : "?"; }

HRESULT enter(int itf, int position, const char* detail) {
  if (!watching.load(std::memory_order_relaxed)) return S_OK;   /* neither recording nor failing */
  std::lock_guard<std::mutex> hold(log_lock);
  if (recording) {
    log_text += itf_name(itf);
    log_text += ' ';
    log_text += std::to_string(position);
    if (detail) {
      log_text += ' ';
      log_text += detail;
    }
    log_text += '\n';
  }
  for (size_t i = 0; i < failures.size(); i++) {
    Failure& f = failures[i];
    if (f.itf != itf || f.position != position) continue;
    if (f.left == 0) return E_FAIL;
    if (--f.left == 0) {
      failures.erase(failures.begin() + (ptrdiff_t)i);
      update_watching();
      return E_FAIL;
    }
  }
  return S_OK;
}

/* ---- Objects ----------------------------------------------------------------------------------- */

namespace {

struct Obj {
  void* const* vtbl;
  long refs = 1;
  int itf;
  void (*destroy)(Obj*);
};

template <class T>
void destroy_as(Obj* o) {
  delete static_cast<T*>(o);
}

template <class T, class... A>
T* make(int itf, void* const* vtbl, A&&... args) {
  T* o = new T{{vtbl, 1, itf, destroy_as<T>}, std::forward<A>(args)...};
  qx_com_object_made();
  return o;
}

ULONG add_ref(void* self) { return (ULONG)++static_cast<Obj*>(self)->refs; }
ULONG release(void* self) {
  Obj* o = static_cast<Obj*>(self);
  long left = --o->refs;
  if (left == 0) {
    o->destroy(o);
    qx_com_object_freed();
  }
  return (ULONG)left;
}

HRESULT not_implemented(void*) { return E_NOTIMPL; }

BSTR to_bstr(const std::u16string& s) { return SysAllocStringLen(s.data(), (UINT)s.size()); }
std::u16string from_bstr(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

/* A slot table: QueryInterface given, AddRef and Release shared, the rest not implemented
 * until filled. */
struct Table {
  std::vector<void*> slots;
  explicit Table(size_t size, QxQueryInterface qi) : slots(size, (void*)&not_implemented) {
    slots[0] = (void*)qi;
    slots[1] = (void*)&add_ref;
    slots[2] = (void*)&release;
  }
  void* const* data() const { return slots.data(); }
};

/* QueryInterface of objects that answer only IUnknown and their own interface id. */
template <int Itf>
HRESULT qi_plain(void* self, const IID* iid, void** out) {
  if (HRESULT hr = enter(Itf, 0)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!iid || !IsEqualGUID(iid, &IID_IUnknown)) return E_NOINTERFACE;
  add_ref(self);
  *out = self;
  return S_OK;
}

/* ---- Items ------------------------------------------------------------------------------------- */

struct ItemObj : Obj {
  std::shared_ptr<ItemData> data;
};
struct PatternObj : Obj {
  std::shared_ptr<ItemData> owner;
};
struct RecipsObj : Obj {
  std::shared_ptr<ItemData> owner;
};
struct RecipObj : Obj {
  std::shared_ptr<Recipient> recipient;
};

int itf_of_kind(int kind) {
  return kind == olAppointmentItem ? kAppt : kind == olContactItem ? kContact : kind == olTaskItem ? kTask : kRecurr;
}
int kind_of_itf(int itf) {
  return itf == kAppt ? olAppointmentItem : itf == kContact ? olContactItem : itf == kTask ? olTaskItem : 0;
}
const IID* iid_of_kind(int kind) {
  return kind == olAppointmentItem ? &IID_IAppointment : kind == olContactItem ? &IID_IContact : &IID_ITask;
}

/* Members other than properties, by slot position. */
enum Op { kOpNone, kBodyGet, kBodyPut, kInkGet, kInkPut, kOid, kSave, kDelete, kDisplay, kSend, kCancel,
          kClearPattern, kSkip, kPatternGet, kRecipsGet };
struct Member {
  int position;
  Op op;
};
const Member appt_members[] = {{7, kClearPattern}, {8, kPatternGet}, {19, kBodyGet}, {20, kRecipsGet},
                               {35, kBodyPut}, {40, kSave}, {41, kSend}, {42, kDelete}, {43, kCancel},
                               {45, kDisplay}, {46, kOid}, {47, kInkPut}, {48, kInkGet}};
const Member task_members[] = {{7, kClearPattern}, {8, kPatternGet}, {19, kBodyGet}, {32, kBodyPut},
                               {37, kSave}, {38, kDelete}, {39, kSkip}, {41, kDisplay}, {42, kOid},
                               {43, kInkPut}, {44, kInkGet}};
const Member contact_members[] = {{53, kBodyGet}, {103, kBodyPut}, {107, kSave}, {108, kDelete},
                                  {110, kDisplay}, {111, kOid}, {112, kInkPut}, {113, kInkGet}};

Op op_at(int itf, int position) {
  auto find = [&](const Member* m, size_t n) {
    for (size_t i = 0; i < n; i++)
      if (m[i].position == position) return m[i].op;
    return kOpNone;
  };
  switch (itf) {
    case kAppt: return find(appt_members, std::size(appt_members));
    case kTask: return find(task_members, std::size(task_members));
    case kContact: return find(contact_members, std::size(contact_members));
    default: return kOpNone;
  }
}

/* The values a slot reads and writes: an item's properties or its pattern's. */
std::map<int, Value>& values_of(Obj* o) {
  if (o->itf == kRecurr) {
    PatternObj* p = static_cast<PatternObj*>(o);
    p->owner->has_pattern = true;
    return p->owner->pattern;
  }
  return static_cast<ItemObj*>(o)->data->props;
}
int kind_for_values(Obj* o) { return o->itf == kRecurr ? 0 : kind_of_itf(o->itf); }

/* How a slot of each value type reads and writes a stored value; an absent value reads as the
 * type's empty value (no date is 1 January 4501). */
template <Type T> struct Slot;
template <> struct Slot<kStr> {
  using Arg = BSTR;
  /* The text the slot reads: none for an absent or empty value. */
  static const std::u16string* shown(const Value* v) { return !v || v->text.empty() ? nullptr : &v->text; }
  static BSTR read(const Value* v) {
    const std::u16string* text = shown(v);
    return text ? to_bstr(*text) : nullptr;
  }
  static void write(Value& v, BSTR value) { v.text = from_bstr(value); }
};
template <> struct Slot<kDate> {
  using Arg = DATE;
  static DATE read(const Value* v) { return v ? v->date : 949998.0; }
  static void write(Value& v, DATE value) { v.date = value; }
};
template <> struct Slot<kLong> {
  using Arg = LONG;
  static LONG read(const Value* v) { return v ? v->number : 0; }
  static void write(Value& v, LONG value) { v.number = value; }
};
template <> struct Slot<kBool> {
  using Arg = VARIANT_BOOL;
  static VARIANT_BOOL read(const Value* v) { return v && v->number ? VARIANT_TRUE : VARIANT_FALSE; }
  static void write(Value& v, VARIANT_BOOL value) { v.number = value ? 1 : 0; }
};

template <int Itf, int Pos, Type T>
HRESULT get_value(void* self, typename Slot<T>::Arg* out) {
  if (HRESULT hr = enter(Itf, Pos)) return hr;
  if (!out) return E_POINTER;
  auto& values = values_of((Obj*)self);
  auto it = values.find(Pos);
  *out = Slot<T>::read(it == values.end() ? nullptr : &it->second);
  return S_OK;
}
template <int Itf, int Pos, Type T>
HRESULT put_value(void* self, typename Slot<T>::Arg value) {
  if (HRESULT hr = enter(Itf, Pos)) return hr;
  Obj* o = (Obj*)self;
  Value v;
  v.type = T;
  Slot<T>::write(v, value);
  values_of(o)[put_key(kind_for_values(o), Pos)] = v;
  return S_OK;
}
/* The get or put slot of a property of type. */
template <int Itf, int Pos>
void* value_slot(Type type, bool put) {
  switch (type) {
    case kStr: return put ? (void*)&put_value<Itf, Pos, kStr> : (void*)&get_value<Itf, Pos, kStr>;
    case kDate: return put ? (void*)&put_value<Itf, Pos, kDate> : (void*)&get_value<Itf, Pos, kDate>;
    case kLong: return put ? (void*)&put_value<Itf, Pos, kLong> : (void*)&get_value<Itf, Pos, kLong>;
    case kBool: return put ? (void*)&put_value<Itf, Pos, kBool> : (void*)&get_value<Itf, Pos, kBool>;
    case kNone: break;
  }
  return nullptr;
}

HRESULT item_member(ItemObj* item, Op op, void* arg);

template <int Itf, int Pos>
HRESULT member(void* self, void* arg) {
  if (HRESULT hr = enter(Itf, Pos)) return hr;
  return item_member(static_cast<ItemObj*>(self), op_at(Itf, Pos), arg);
}
/* Members without an argument share the shape of one with an argument that is not read. */
template <int Itf, int Pos>
HRESULT member0(void* self) {
  return member<Itf, Pos>(self, nullptr);
}
/* A member with one argument, with the type its callers call it as (a slot is always called
 * through the function type it was made with). */
template <int Itf, int Pos, class Arg>
HRESULT member_of(void* self, Arg arg) {
  return member<Itf, Pos>(self, (void*)arg);
}

HRESULT qi_item(void* self, const IID* iid, void** out);

template <int Itf, size_t... P>
Table build_table(std::index_sequence<P...>) {
  Table t(sizeof...(P), Itf == kRecurr ? &qi_plain<kRecurr> : &qi_item);
  int kind = Itf == kRecurr ? 0 : kind_of_itf(Itf);
  auto fill = [&](auto pos_constant) {
    constexpr int Pos = decltype(pos_constant)::value;
    if constexpr (Pos >= 7) {
      if (const Prop* p = prop_of(kind, Pos)) {
        t.slots[Pos] = value_slot<Itf, Pos>(p->type, false);
      } else if (int key = put_key(kind, Pos)) {
        t.slots[Pos] = value_slot<Itf, Pos>(prop_of(kind, key)->type, true);
      } else {
        switch (op_at(Itf, Pos)) {
          case kOpNone: break;
          case kSave: case kDelete: case kDisplay: case kSend: case kCancel: case kClearPattern: case kSkip:
            t.slots[Pos] = (void*)&member0<Itf, Pos>;
            break;
          case kBodyPut: t.slots[Pos] = (void*)&member_of<Itf, Pos, BSTR>; break;              /* QxPutStr */
          case kBodyGet: t.slots[Pos] = (void*)&member_of<Itf, Pos, BSTR*>; break;             /* QxGetStr */
          case kInkGet: case kInkPut: t.slots[Pos] = (void*)&member_of<Itf, Pos, CEBLOB*>; break;   /* QxGetBlob, QxPutBlob */
          case kOid: t.slots[Pos] = (void*)&member_of<Itf, Pos, LONG*>; break;                 /* QxGetLong */
          case kPatternGet: case kRecipsGet: t.slots[Pos] = (void*)&member_of<Itf, Pos, void**>; break;   /* QxGetObject */
        }
      }
    }
  };
  (fill(std::integral_constant<int, (int)P>{}), ...);
  return t;
}

const Table& table_of(int itf) {
  static const Table appt = build_table<kAppt>(std::make_index_sequence<49>{});
  static const Table task = build_table<kTask>(std::make_index_sequence<45>{});
  static const Table contact = build_table<kContact>(std::make_index_sequence<114>{});
  static const Table pattern = build_table<kRecurr>(std::make_index_sequence<33>{});
  switch (itf) {
    case kAppt: return appt;
    case kTask: return task;
    case kContact: return contact;
    default: return pattern;
  }
}

/* Stored items that answer a second item interface besides their own (qx_poom_also_answer):
 * Oid -> that interface's item type. */
std::mutex also_lock;
std::map<int64_t, int> also_answers;

int also_answer_of(int64_t oid) {
  std::lock_guard<std::mutex> hold(also_lock);
  auto it = also_answers.find(oid);
  return it == also_answers.end() ? 0 : it->second;
}

HRESULT qi_item(void* self, const IID* iid, void** out) {
  ItemObj* item = static_cast<ItemObj*>(self);
  if (HRESULT hr = enter(item->itf, 0)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!iid) return E_NOINTERFACE;
  if (IsEqualGUID(iid, &IID_IUnknown) || IsEqualGUID(iid, iid_of_kind(item->data->kind))) {
    add_ref(self);
    *out = self;
    return S_OK;
  }
  /* the second interface: its own slot table over the same item */
  int also = item->data->oid ? also_answer_of(item->data->oid) : 0;
  if (!also || !IsEqualGUID(iid, iid_of_kind(also))) return E_NOINTERFACE;
  int itf = itf_of_kind(also);
  *out = make<ItemObj>(itf, table_of(itf).data(), item->data);
  return S_OK;
}

/* ---- Recipients ---------------------------------------------------------------------------------- */

HRESULT recip_qi(void* self, const IID* iid, void** out);
HRESULT recip_put_address(void* self, BSTR value) {
  if (HRESULT hr = enter(kRecip, QX_RECIP_PUT_ADDRESS)) return hr;
  static_cast<RecipObj*>(self)->recipient->address = from_bstr(value);
  return S_OK;
}
HRESULT recip_get_address(void* self, BSTR* out) {
  if (HRESULT hr = enter(kRecip, QX_RECIP_GET_ADDRESS)) return hr;
  if (!out) return E_POINTER;
  const std::u16string& a = static_cast<RecipObj*>(self)->recipient->address;
  *out = a.empty() ? nullptr : to_bstr(a);
  return S_OK;
}
HRESULT recip_get_name(void* self, BSTR* out) {
  if (HRESULT hr = enter(kRecip, QX_RECIP_GET_NAME)) return hr;
  if (!out) return E_POINTER;
  const std::u16string& n = static_cast<RecipObj*>(self)->recipient->name;
  *out = n.empty() ? nullptr : to_bstr(n);
  return S_OK;
}

/* A name resolves against the contacts: the first contact (by Oid) one of whose texts equals
 * it (case ignored) and that has a text holding '@' gives the address (its first such text
 * by position). */
bool resolve_name(const std::u16string& name, std::u16string* address) {
  Store* store = device_store();
  if (!store || name.empty()) return false;
  for (int64_t oid : store->oids(olFolderContacts)) {
    ItemData contact;
    if (!store->load(oid, &contact)) continue;
    bool named = false;
    const std::u16string* mail = nullptr;
    for (auto& [key, value] : contact.props) {
      if (value.type != kStr) continue;
      if (!named && lstrcmpiW(value.text.c_str(), name.c_str()) == 0) named = true;
      if (!mail && value.text.find(u'@') != std::u16string::npos) mail = &value.text;
    }
    if (named && mail) {
      *address = *mail;
      return true;
    }
  }
  return false;
}

HRESULT resolve(void* self, VARIANT_BOOL, VARIANT_BOOL* resolved) {
  if (HRESULT hr = enter(kResolve, QX_RESOLVE)) return hr;
  if (!resolved) return E_POINTER;
  Recipient& r = *static_cast<RecipObj*>(self)->recipient;
  std::u16string address;
  bool ok = !r.address.empty() || resolve_name(r.name, &address);
  if (ok && r.address.empty()) r.address = address;
  *resolved = ok ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

const Table& recip_table() {
  static const Table t = [] {
    Table table(10, &recip_qi);
    table.slots[QX_RECIP_PUT_ADDRESS] = (void*)&recip_put_address;
    table.slots[QX_RECIP_GET_ADDRESS] = (void*)&recip_get_address;
    table.slots[QX_RECIP_GET_NAME] = (void*)&recip_get_name;
    return table;
  }();
  return t;
}
const Table& resolve_table() {
  static const Table t = [] {
    Table table(8, &qi_plain<kResolve>);
    table.slots[QX_RESOLVE] = (void*)&resolve;
    return table;
  }();
  return t;
}

HRESULT recip_qi(void* self, const IID* iid, void** out) {
  if (HRESULT hr = enter(kRecip, 0)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid && IsEqualGUID(iid, &IID_IUnknown)) {
    add_ref(self);
    *out = self;
    return S_OK;
  }
  if (iid && IsEqualGUID(iid, &IID_IPOlRecipient)) {
    *out = make<RecipObj>(kResolve, resolve_table().data(), static_cast<RecipObj*>(self)->recipient);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT recips_add(void* self, BSTR name, void** out) {
  if (HRESULT hr = enter(kRecips, QX_RECIPS_ADD)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!name || !*name) return E_INVALIDARG;
  auto r = std::make_shared<Recipient>(Recipient{from_bstr(name), {}});
  static_cast<RecipsObj*>(self)->owner->recipients.push_back(r);
  *out = make<RecipObj>(kRecip, recip_table().data(), r);
  return S_OK;
}
HRESULT recips_item(void* self, LONG n, void** out) {
  if (HRESULT hr = enter(kRecips, QX_RECIPS_ITEM)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  auto& list = static_cast<RecipsObj*>(self)->owner->recipients;
  if (n < 1 || (size_t)n > list.size()) return E_INVALIDARG;
  *out = make<RecipObj>(kRecip, recip_table().data(), list[(size_t)n - 1]);
  return S_OK;
}
HRESULT recips_remove(void* self, LONG n) {
  if (HRESULT hr = enter(kRecips, QX_RECIPS_REMOVE)) return hr;
  auto& list = static_cast<RecipsObj*>(self)->owner->recipients;
  if (n < 1 || (size_t)n > list.size()) return E_INVALIDARG;
  list.erase(list.begin() + (n - 1));
  return S_OK;
}
HRESULT recips_count(void* self, LONG* out) {
  if (HRESULT hr = enter(kRecips, QX_RECIPS_COUNT)) return hr;
  if (!out) return E_POINTER;
  *out = (LONG)static_cast<RecipsObj*>(self)->owner->recipients.size();
  return S_OK;
}
const Table& recips_table() {
  static const Table t = [] {
    Table table(11, &qi_plain<kRecips>);
    table.slots[QX_RECIPS_ADD] = (void*)&recips_add;
    table.slots[QX_RECIPS_ITEM] = (void*)&recips_item;
    table.slots[QX_RECIPS_REMOVE] = (void*)&recips_remove;
    table.slots[QX_RECIPS_COUNT] = (void*)&recips_count;
    return table;
  }();
  return t;
}

/* ---- Item members -------------------------------------------------------------------------------- */

HRESULT item_member(ItemObj* item, Op op, void* arg) {
  ItemData& d = *item->data;
  Store* store = device_store();
  switch (op) {
    case kBodyGet: {
      BSTR* out = (BSTR*)arg;
      if (!out) return E_POINTER;
      *out = nullptr;
      if (!d.notes) return S_OK;
      if (!d.notes->is_bytes) {
        *out = d.notes->text.empty() ? nullptr : to_bstr(d.notes->text);
        return S_OK;
      }
      /* notes rewritten as ANSI bytes: read up to their terminating zero */
      const std::string& b = d.notes->bytes;
      size_t n = b.find('\0');
      if (n == std::string::npos) n = b.size();
      std::u16string text(n, u'\0');
      if (n) MultiByteToWideChar(CP_ACP, 0, b.data(), (int)n, (WCHAR*)text.data(), (int)n);
      *out = n ? to_bstr(text) : nullptr;
      return S_OK;
    }
    case kBodyPut:
      d.notes = Notes{false, from_bstr((BSTR)arg), {}};
      return S_OK;
    case kInkGet: {
      CEBLOB* out = (CEBLOB*)arg;
      if (!out) return E_POINTER;
      *out = CEBLOB{0, nullptr};
      if (d.ink && !d.ink->empty()) {
        out->lpb = (BYTE*)CoTaskMemAlloc(d.ink->size());
        if (!out->lpb) return E_OUTOFMEMORY;
        memcpy(out->lpb, d.ink->data(), d.ink->size());
        out->dwCount = (DWORD)d.ink->size();
      }
      return S_OK;
    }
    case kInkPut: {
      CEBLOB* in = (CEBLOB*)arg;
      if (!in || (in->dwCount && !in->lpb)) return E_POINTER;
      d.ink = std::string((const char*)in->lpb, in->dwCount);
      return S_OK;
    }
    case kOid:
      if (!arg) return E_POINTER;
      *(LONG*)arg = (LONG)d.oid;
      return S_OK;
    case kSave:
      return store && store->save(&d) ? S_OK : E_FAIL;
    case kDelete:
      if (!store || !d.oid || !store->remove(d.oid)) return E_FAIL;
      d.oid = 0;
      return S_OK;
    case kDisplay: case kSend: case kCancel: case kSkip: {
      if (!store || !d.oid) return E_FAIL;   /* only a stored item is shown, sent, cancelled or skipped */
      const char* name = op == kDisplay ? "display" : op == kSend ? "send" : op == kCancel ? "cancel" : "skip";
      return store->record_action(d.oid, name) ? S_OK : E_FAIL;
    }
    case kClearPattern:
      /* kept at once: callers refresh the Oid afterwards but do not save */
      d.has_pattern = false;
      d.pattern.clear();
      return !d.oid || (store && store->clear_pattern(d.oid)) ? S_OK : E_FAIL;
    case kPatternGet: {
      void** out = (void**)arg;
      if (!out) return E_POINTER;
      *out = make<PatternObj>(kRecurr, table_of(kRecurr).data(), item->data);
      return S_OK;
    }
    case kRecipsGet: {
      void** out = (void**)arg;
      if (!out) return E_POINTER;
      *out = make<RecipsObj>(kRecips, recips_table().data(), item->data);
      return S_OK;
    }
    case kOpNone: break;
  }
  return E_NOTIMPL;
}

/* ---- Collections, folders, the application -------------------------------------------------------- */

struct ItemsObj : Obj {
  int folder;
  /* The folder's items when the collection was made: their Oids read when Count or Item
     first asks (a search needs only snapshot->top, since items made later have greater Oids
     and removed ones are no longer found). */
  std::shared_ptr<Store::Snapshot> snapshot;
  std::shared_ptr<Restriction> find;
  int64_t next = INT64_MIN;               /* the least Oid FindNext looks at */
  int64_t first = INT64_MIN, last = INT64_MAX;   /* the Oids the restriction can match */
  /* Items read ahead for Item(n) called in order: those of positions at onwards, as the
     store was at its write count `writes` (NULL: not in the store, or handed out). */
  struct Ahead {
    std::vector<std::shared_ptr<ItemData>> items;
    size_t at = 0;
    uint64_t writes = 0;
    size_t expected = SIZE_MAX;           /* the position an Item(n) in order asks next */
    size_t batch = 0;                     /* items the last read ahead asked for */
  } ahead;
  /* Matches read ahead for FindNext: found[taken ..], read as the store was at its write
     count `writes` by a run whose matches a FindNext looking from Oid `start` uses (kept:
     a run is kept at all); to_end: that run read every candidate left. */
  struct Matches {
    std::vector<std::shared_ptr<ItemData>> found;
    size_t taken = 0;
    bool kept = false;
    int64_t start = 0;
    uint64_t writes = 0;
    size_t batch = 0;
    bool to_end = false;
  } matches;
  const std::vector<int64_t>& oids() { return Store::oids_of(*snapshot); }
};
struct FolderObj : Obj {
  int folder;
};
struct AppObj : Obj {
  bool logged_on = false;
};

/* The item object of a stored oid; NULL when none. */
void* load_item(int64_t oid) {
  Store* store = device_store();
  auto data = std::make_shared<ItemData>();
  if (!store || !store->load(oid, data.get()) || !data->kind) return nullptr;
  return make_item(data->kind, data);
}

constexpr size_t kMostAhead = 512;      /* items one read ahead asks for at most */

/* The next match from Oid `from` on (FindNext goes on after it). The candidates are read by
 * one statement, from `from` (or the restriction's least Oid) to the restriction's greatest
 * Oid or the greatest the folder held when the collection was made, whichever is less: an
 * item removed since the collection was made is not found, one added since is not in it. A
 * FindNext after a FindNext (in_order) has the statement go on past the first match, for
 * runs of matches growing from two to kMostAhead, kept for the FindNexts that follow while
 * the store has not been written since (so each gives what a new read would). */
void* find_from(ItemsObj* items, int64_t from, bool in_order) {
  Store* store = device_store();
  ItemsObj::Matches& ahead = items->matches;
  uint64_t writes = store ? store->writes() : 0;
  auto hand_out = [&]() {
    std::shared_ptr<ItemData>& data = ahead.found[ahead.taken++];
    items->next = data->oid + 1;
    ahead.start = items->next;
    int kind = data->kind;
    return make_item(kind, std::move(data));
  };
  if (in_order && ahead.kept && ahead.writes == writes && ahead.start == from) {
    if (ahead.taken < ahead.found.size()) return hand_out();
    if (ahead.to_end) {                  /* the last run read every candidate left */
      items->next = INT64_MAX;
      return nullptr;
    }
  }
  ahead.found.clear();
  ahead.taken = 0;
  ahead.kept = true;
  ahead.batch = in_order ? std::min(kMostAhead, std::max<size_t>(ahead.batch * 2, 2)) : 1;
  ahead.writes = writes;
  ahead.to_end = true;
  int64_t first = std::max(items->first, from);
  int64_t last = std::min(items->last, items->snapshot->top);
  if (store && items->find && first <= last) {
    store->find(items->folder, first, last, *items->find, [&](ItemData& data) {
      ahead.found.push_back(std::make_shared<ItemData>(std::move(data)));
      if (ahead.found.size() < ahead.batch) return true;
      ahead.to_end = false;
      return false;
    });
  }
  if (ahead.found.empty()) {
    items->next = INT64_MAX;
    return nullptr;
  }
  return hand_out();
}

/* The item object at position i of the collection (NULL when it is no longer stored), read
 * as the store is now. Items asked for in order are read ahead, in runs growing from one to
 * kMostAhead, with one statement a run; what was read ahead is used while the store has not
 * been written since, so each item is still what reading it at the call would give. */
void* item_at(ItemsObj* items, size_t i) {
  Store* store = device_store();
  if (!store) return nullptr;
  ItemsObj::Ahead& ahead = items->ahead;
  uint64_t writes = store->writes();
  bool in_order = i == ahead.expected;
  ahead.expected = i + 1;
  if (writes == ahead.writes && i >= ahead.at && i - ahead.at < ahead.items.size()) {
    std::shared_ptr<ItemData>& data = ahead.items[i - ahead.at];
    if (data) {
      int kind = data->kind;
      return make_item(kind, std::move(data));   /* an item object owns its data: handed out once */
    }
  }
  ahead.items.clear();
  ahead.batch = in_order ? std::min(kMostAhead, std::max<size_t>(ahead.batch * 2, 2)) : 1;
  const std::vector<int64_t>& oids = items->oids();
  if (ahead.batch == 1) return load_item(oids[i]);
  size_t end = std::min(oids.size(), i + ahead.batch);
  ahead.items.resize(end - i);
  ahead.at = i;
  ahead.writes = writes;
  size_t at = i;
  store->read_range(items->folder, oids[i], oids[end - 1], [&](ItemData& data) {
    while (at < end && oids[at] < data.oid) at++;
    if (at == end) return false;
    if (oids[at] == data.oid) ahead.items[at - i] = std::make_shared<ItemData>(std::move(data));
    return true;
  });
  std::shared_ptr<ItemData>& first = ahead.items[0];
  int kind = first ? first->kind : 0;
  return kind ? make_item(kind, std::move(first)) : nullptr;
}

HRESULT items_count(void* self, LONG* out) {
  if (HRESULT hr = enter(kItems, QX_ITEMS_COUNT)) return hr;
  if (!out) return E_POINTER;
  *out = (LONG)static_cast<ItemsObj*>(self)->oids().size();
  return S_OK;
}
HRESULT items_item(void* self, LONG n, void** out) {
  char detail[24] = "";
  if (watching.load(std::memory_order_relaxed)) snprintf(detail, sizeof detail, "%d", (int)n);   /* only a record shows it */
  if (HRESULT hr = enter(kItems, QX_ITEMS_ITEM, detail)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  ItemsObj* items = static_cast<ItemsObj*>(self);
  if (n < 1 || (size_t)n > items->oids().size()) return E_INVALIDARG;
  *out = item_at(items, (size_t)n - 1);
  return *out ? S_OK : E_FAIL;
}
HRESULT items_find(void* self, BSTR restriction, void** out) {
  if (HRESULT hr = enter(kItems, QX_ITEMS_FIND)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  ItemsObj* items = static_cast<ItemsObj*>(self);
  items->find = parse_restriction(from_bstr(restriction), kind_of_folder(items->folder));
  if (!items->find) return E_INVALIDARG;
  oid_bounds(*items->find, &items->first, &items->last);
  items->matches = ItemsObj::Matches{};   /* a new restriction: nothing read ahead holds */
  *out = find_from(items, INT64_MIN, false);
  return S_OK;
}
HRESULT items_find_next(void* self, void** out) {
  if (HRESULT hr = enter(kItems, QX_ITEMS_FIND_NEXT)) return hr;
  if (!out) return E_POINTER;
  ItemsObj* items = static_cast<ItemsObj*>(self);
  *out = items->find ? find_from(items, items->next, true) : nullptr;
  return items->find ? S_OK : E_UNEXPECTED;
}
const Table& items_table() {
  static const Table t = [] {
    Table table(11, &qi_plain<kItems>);
    table.slots[QX_ITEMS_COUNT] = (void*)&items_count;
    table.slots[QX_ITEMS_ITEM] = (void*)&items_item;
    table.slots[QX_ITEMS_FIND] = (void*)&items_find;
    table.slots[QX_ITEMS_FIND_NEXT] = (void*)&items_find_next;
    return table;
  }();
  return t;
}

HRESULT folder_items(void* self, void** out) {
  if (HRESULT hr = enter(kFolder, QX_FOLDER_ITEMS)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  FolderObj* f = static_cast<FolderObj*>(self);
  Store* store = device_store();
  if (!store || !kind_of_folder(f->folder)) return E_FAIL;
  ItemsObj* items = make<ItemsObj>(kItems, items_table().data(), f->folder, store->snapshot(f->folder),
                                   std::shared_ptr<Restriction>(), INT64_MIN, INT64_MIN, INT64_MAX, ItemsObj::Ahead{},
                                   ItemsObj::Matches{});
  *out = items;
  return S_OK;
}
HRESULT folder_add_to_infrared(void* self, LONG type, void* item) {
  char detail[24];
  snprintf(detail, sizeof detail, "%d", (int)type);
  if (HRESULT hr = enter(kFolder, QX_FOLDER_ADD_TO_INFRARED, detail)) return hr;
  Store* store = device_store();
  auto data = item ? item_data(item) : nullptr;
  if (static_cast<FolderObj*>(self)->folder != olFolderInfrared || !store || !data || !data->oid) return E_FAIL;
  return store->ir_add(data->oid, (int)type) ? S_OK : E_FAIL;
}

/* Copies every item on from's infrared list into to, then empties the list. */
HRESULT beam(Store* from, Store* to) {
  if (!from || !to) return E_FAIL;
  for (int64_t oid : from->ir_list()) {
    ItemData data;
    if (!from->load(oid, &data) || !to->import_item(data)) return E_FAIL;
  }
  return from->ir_clear() ? S_OK : E_FAIL;
}
HRESULT folder_send_to_infrared(void* self) {
  if (HRESULT hr = enter(kFolder, QX_FOLDER_SEND_TO_INFRARED)) return hr;
  if (static_cast<FolderObj*>(self)->folder != olFolderInfrared) return E_FAIL;
  return beam(device_store(), peer_store());
}
const Table& folder_table() {
  static const Table t = [] {
    Table table(10, &qi_plain<kFolder>);
    table.slots[QX_FOLDER_ITEMS] = (void*)&folder_items;
    table.slots[QX_FOLDER_ADD_TO_INFRARED] = (void*)&folder_add_to_infrared;
    table.slots[QX_FOLDER_SEND_TO_INFRARED] = (void*)&folder_send_to_infrared;
    return table;
  }();
  return t;
}

HRESULT app_qi(void* self, const IID* iid, void** out) {
  if (HRESULT hr = enter(kApp, 0)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!iid || !(IsEqualGUID(iid, &IID_IUnknown) || IsEqualGUID(iid, &IID_IPOutlookApp))) return E_NOINTERFACE;
  add_ref(self);
  *out = self;
  return S_OK;
}
HRESULT app_logon(void* self, HWND window) {
  char detail[40];
  snprintf(detail, sizeof detail, "hwnd=%lu", (unsigned long)(uintptr_t)window);
  if (HRESULT hr = enter(kApp, QX_APP_LOGON, detail)) return hr;
  if (!device_store()) return E_FAIL;
  static_cast<AppObj*>(self)->logged_on = true;
  return S_OK;
}
HRESULT app_logoff(void* self) {
  if (HRESULT hr = enter(kApp, QX_APP_LOGOFF)) return hr;
  static_cast<AppObj*>(self)->logged_on = false;
  return S_OK;
}
HRESULT app_version(void*, BSTR* out) {
  if (HRESULT hr = enter(kApp, QX_APP_VERSION)) return hr;
  if (!out) return E_POINTER;
  *out = SysAllocString(u"2.0");
  return S_OK;
}
HRESULT app_outlook_compatible(void*, VARIANT_BOOL* out) {
  if (HRESULT hr = enter(kApp, QX_APP_OUTLOOK_COMPATIBLE)) return hr;
  if (!out) return E_POINTER;
  *out = VARIANT_TRUE;
  return S_OK;
}
HRESULT app_default_folder(void*, LONG folder, void** out) {
  char detail[24];
  snprintf(detail, sizeof detail, "%d", (int)folder);
  if (HRESULT hr = enter(kApp, QX_APP_GET_DEFAULT_FOLDER, detail)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!kind_of_folder((int)folder) && folder != olFolderInfrared) return E_INVALIDARG;
  if (!device_store()) return E_FAIL;
  *out = make<FolderObj>(kFolder, folder_table().data(), (int)folder);
  return S_OK;
}
HRESULT app_create_item(void*, LONG type, void** out) {
  char detail[24];
  snprintf(detail, sizeof detail, "%d", (int)type);
  if (HRESULT hr = enter(kApp, QX_APP_CREATE_ITEM, detail)) return hr;
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!folder_of_kind((int)type)) return E_INVALIDARG;
  auto data = std::make_shared<ItemData>();
  data->kind = (int)type;
  *out = make_item((int)type, data);
  return S_OK;
}
HRESULT app_item_from_oid(void*, LONG oid, void** out) {
  char detail[24];
  snprintf(detail, sizeof detail, "%d", (int)oid);
  if (HRESULT hr = enter(kApp, QX_APP_GET_ITEM_FROM_OID, detail)) return hr;
  if (!out) return E_POINTER;
  *out = oid > 0 ? load_item(oid) : nullptr;
  return *out ? S_OK : E_INVALIDARG;
}
HRESULT app_receive_from_infrared(void*) {
  if (HRESULT hr = enter(kApp, QX_APP_RECEIVE_FROM_INFRARED)) return hr;
  return beam(peer_store(), device_store());
}
const Table& app_table() {
  static const Table t = [] {
    Table table(15, &app_qi);
    table.slots[QX_APP_LOGON] = (void*)&app_logon;
    table.slots[QX_APP_LOGOFF] = (void*)&app_logoff;
    table.slots[QX_APP_VERSION] = (void*)&app_version;
    table.slots[QX_APP_GET_DEFAULT_FOLDER] = (void*)&app_default_folder;
    table.slots[QX_APP_CREATE_ITEM] = (void*)&app_create_item;
    table.slots[QX_APP_GET_ITEM_FROM_OID] = (void*)&app_item_from_oid;
    table.slots[QX_APP_RECEIVE_FROM_INFRARED] = (void*)&app_receive_from_infrared;
    table.slots[QX_APP_OUTLOOK_COMPATIBLE] = (void*)&app_outlook_compatible;
    return table;
  }();
  return t;
}

const bool registered = [] {
  qx_com_register_class(&CLSID_Application, &make_application);
  return true;
}();

}  // namespace

HRESULT make_application(const IID* iid, void** out) {
  if (!device_store()) return REGDB_E_CLASSNOTREG;   /* no device store: no Pocket Outlook */
  AppObj* app = make<AppObj>(kApp, app_table().data(), false);
  HRESULT hr = app_qi(app, iid, out);
  release(app);
  return hr;
}

void* make_item(int kind, std::shared_ptr<ItemData> data) {
  int itf = itf_of_kind(kind);
  return make<ItemObj>(itf, table_of(itf).data(), std::move(data));
}

std::shared_ptr<ItemData> item_data(void* item) {
  Obj* o = static_cast<Obj*>(item);
  if (o->itf != kAppt && o->itf != kContact && o->itf != kTask) return nullptr;
  return static_cast<ItemObj*>(o)->data;
}

/* The properties of an item as its get slots read them, in one step: what get_value and the
 * Oid member answer, with the texts lent rather than copied into BSTRs. Declined (-1) while
 * slot calls are watched, so that a recorded or failing call is still made where the caller
 * would make it. */
static int read_values(void* item, const IID* iid, int* positions, QxPoomSlotValue* values, int room, LONG* oid) {
  if (!item || !iid || room < 0 || (room && (!positions || !values)) || !oid) return -1;
  if (watching.load(std::memory_order_relaxed)) return -1;
  void* const* vtbl = static_cast<Obj*>(item)->vtbl;   /* one of the item tables, or not an item */
  int itf = vtbl == table_of(kContact).data() ? kContact : vtbl == table_of(kAppt).data() ? kAppt
            : vtbl == table_of(kTask).data() ? kTask : -1;
  if (itf < 0) return -1;
  const ItemData& data = *static_cast<ItemObj*>(item)->data;
  /* the interface the item answers as itself (a second interface's object is declined) */
  if (itf != itf_of_kind(data.kind) || !IsEqualGUID(iid, iid_of_kind(data.kind))) return -1;
  int count = 0;
  for (const auto& [key, value] : data.props) {
    if (count == room) return -1;
    QxPoomSlotValue& v = values[count];
    v = QxPoomSlotValue{nullptr, 0, 0, 0};
    switch (value.type) {                 /* a stored value has its property's type */
      case kStr:
        if (const std::u16string* text = Slot<kStr>::shown(&value)) {
          v.text = (const WCHAR*)text->c_str();
          v.length = (uint32_t)text->size();
        }
        break;
      case kDate: v.date = Slot<kDate>::read(&value); break;
      case kLong: v.number = Slot<kLong>::read(&value); break;
      case kBool: v.number = Slot<kBool>::read(&value); break;
      case kNone: return -1;
    }
    positions[count++] = key;
  }
  *oid = (LONG)data.oid;
  return count;
}

}  // namespace poom

void qx_poom_log_enable(int on) {
  std::lock_guard<std::mutex> hold(poom::log_lock);
  poom::recording = on != 0;
  poom::update_watching();
}
const char* qx_poom_log(void) {
  std::lock_guard<std::mutex> hold(poom::log_lock);
  return poom::log_text.c_str();
}
void qx_poom_log_clear(void) {
  std::lock_guard<std::mutex> hold(poom::log_lock);
  poom::log_text.clear();
}
int qx_poom_fail(const char* name, int position, int nth) {
  if (!name || position < 0 || nth < 0) return -1;
  for (int i = 0; i < poom::kItfCount; i++)
    if (strcmp(poom::itf_name(i), name) == 0) {
      std::lock_guard<std::mutex> hold(poom::log_lock);
      poom::failures.push_back({i, position, nth});
      poom::update_watching();
      return 0;
    }
  return -1;
}
int qx_poom_also_answer(int32_t oid, int item_type) {
  if (oid <= 0 || (item_type != 0 && item_type != olAppointmentItem && item_type != olContactItem &&
                   item_type != olTaskItem))
    return -1;
  std::lock_guard<std::mutex> hold(poom::also_lock);
  if (item_type) poom::also_answers[oid] = item_type;
  else poom::also_answers.erase(oid);
  return 0;
}
int qx_poom_item_values(void* item, const IID* iid, int* positions, QxPoomSlotValue* values, int room, LONG* oid) {
  return poom::read_values(item, iid, positions, values, room, oid);
}
void qx_poom_fail_clear(void) {
  std::lock_guard<std::mutex> hold(poom::log_lock);
  poom::failures.clear();
  poom::update_watching();
}
