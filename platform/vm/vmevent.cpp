/* vmevent.cpp - the script events of objects: handlers registered per object under an
 * event name and argument types, looked up and triggered with value arguments, of which
 * by-reference ones carry a cell the handler may change; and the runtime-error record
 * that an error event reports. */
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "object_internal.h"
#include "qxvm25.h"

namespace {

struct Event {
  std::u16string name;                    /* lower-cased */
  std::vector<int16_t> types;
  VmEventFn fn;
  void* data;
};

std::mutex events_lock;

/* The events of each object that has any, an event's id being its index. */
std::unordered_map<const VmObject*, std::vector<Event>>& events() {
  static std::unordered_map<const VmObject*, std::vector<Event>> all;
  return all;
}

std::u16string lower(const WCHAR* text) {
  std::u16string out;
  for (const WCHAR* p = text; *p; p++) out += (*p >= u'A' && *p <= u'Z') ? (WCHAR)(*p + 32) : *p;
  return out;
}

uint16_t find(const std::vector<Event>& list, const std::u16string& name, const int16_t* types,
              int32_t count) {
  for (size_t i = 0; i < list.size(); i++)
    if (list[i].name == name && list[i].types == std::vector<int16_t>(types, types + count))
      return (uint16_t)i;
  return VM_EVENT_NONE;
}

}  // namespace

void vm_events_drop(const VmObject* object) {
  std::lock_guard<std::mutex> hold(events_lock);
  events().erase(object);
}

uint16_t vm_event_register(VmObject* object, const WCHAR* name, const int16_t* types, int32_t count,
                           VmEventFn fn, void* data) {
  if (!object || !name || !*name || !fn || count < 0 || (count > 0 && !types)) return VM_EVENT_NONE;
  std::lock_guard<std::mutex> hold(events_lock);
  vm_object_note_events(object);
  std::vector<Event>& list = events()[object];
  Event e{lower(name), std::vector<int16_t>(types, types + count), fn, data};
  uint16_t id = find(list, e.name, types, count);
  if (id != VM_EVENT_NONE) {
    list[id] = e;
    return id;
  }
  if (list.size() >= VM_EVENT_NONE) return VM_EVENT_NONE;
  list.push_back(e);
  return (uint16_t)(list.size() - 1);
}

uint16_t vm_find_event(VmObject* object, const WCHAR* name, const int16_t* types, int32_t count) {
  if (!object || !name || count < 0 || (count > 0 && !types)) return VM_EVENT_NONE;
  std::lock_guard<std::mutex> hold(events_lock);
  auto found = events().find(object);
  return found == events().end() ? VM_EVENT_NONE : find(found->second, lower(name), types, count);
}

int vm_trigger_event(VmObject* object, uint16_t id, VmValue* args, int32_t count, int32_t* answer) {
  VmEventFn fn;
  void* data;
  {
    /* the handler runs unlocked: it may register, find and trigger events itself */
    std::lock_guard<std::mutex> hold(events_lock);
    auto found = events().find(object);
    if (found == events().end() || id >= found->second.size() ||
        (int32_t)found->second[id].types.size() != count || (count > 0 && !args))
      return 0;
    fn = found->second[id].fn;
    data = found->second[id].data;
  }
  int32_t code = fn(object, args, count, data);
  if (answer) *answer = code;
  return 1;
}

/*
** The target of a by-reference argument. Kind 0 is a variable of the caller: the record
** holds its value itself (first, so that the record's address is the value's). Kind 1 is an
** element of an array and kind 2 an instance variable of an object; both are looked up on
** every access, since the array or the object's variables may have been replaced or grown
** meanwhile. A kind-2 target holds a reference of its object.
*/
enum RefKind : uint16_t { REF_VARIABLE = 0, REF_ARRAY_ITEM = 1, REF_OBJECT_VAR = 2 };
struct VmRefTarget {
  VmValue cell;                           /* kind 0: the variable's value */
  VM_HEAP heap;                           /* the record's heap (kind 0: also its values') */
  RefKind kind;
  VmArray* array;                         /* kind 1 */
  VmObject* object;                       /* kind 2 */
  int32_t index;                          /* kind 1: element, 1-based; kind 2: variable number */
};

/* Makes out a reference of a new target record; NULL when out of memory. */
static VmRefTarget* new_target(VM_HEAP heap, RefKind kind, VmValue* out) {
  vm_null_value(VM_T_ANY, out);
  auto* t = (VmRefTarget*)vm_mem_alloc(heap, sizeof(VmRefTarget), 0);
  if (!t) return nullptr;
  *t = VmRefTarget{};
  vm_null_value(VM_T_ANY, &t->cell);
  t->heap = heap;
  t->kind = kind;
  out->value = (intptr_t)t;
  out->flags = VM_VF_REF;
  return t;
}

static VmRefTarget* target_of(const VmValue* arg) {
  return arg && arg->flags == VM_VF_REF ? (VmRefTarget*)arg->value : nullptr;
}

int vm_event_arg_ref(VM_HEAP heap, VmValue* initial, VmValue* out) {
  VmRefTarget* t = new_target(heap, REF_VARIABLE, out);
  if (!t) {
    vm_value_release(heap, initial);
    return -1;
  }
  t->cell = *initial;
  vm_null_value(VM_T_ANY, initial);
  return 0;
}

int vm_ref_array_item(VM_HEAP heap, VmArray* array, int32_t index, VmValue* out) {
  vm_null_value(VM_T_ANY, out);
  if (!vm_array_item(array, index)) return -1;
  VmRefTarget* t = new_target(heap, REF_ARRAY_ITEM, out);
  if (!t) return -1;
  t->array = array;
  t->index = index;
  return 0;
}

int vm_ref_object_var(VM_HEAP heap, VmObject* object, int32_t n, VmValue* out) {
  vm_null_value(VM_T_ANY, out);
  if (!vm_object_var_cell(object, n)) return -1;
  VmRefTarget* t = new_target(heap, REF_OBJECT_VAR, out);
  if (!t) return -1;
  vm_object_addref(object);               /* the variable lives as long as the reference */
  t->object = object;
  t->index = n;
  return 0;
}

/* The cell of an element target (kind 1); NULL once the element is gone. */
static VmValue* ref_value_kind1(const VmRefTarget* t) { return vm_array_item(t->array, t->index); }
/* The cell of an instance-variable target (kind 2). */
static VmValue* ref_value_kind2(const VmRefTarget* t) { return vm_object_var_cell(t->object, t->index); }

VmValue* vm_event_ref(const VmValue* arg) {
  VmRefTarget* t = target_of(arg);
  if (!t) return nullptr;
  switch (t->kind) {
    case REF_VARIABLE: return &t->cell;
    case REF_ARRAY_ITEM: return ref_value_kind1(t);
    case REF_OBJECT_VAR: return ref_value_kind2(t);
  }
  return nullptr;
}

VM_HEAP vm_ref_heap(const VmValue* arg) {
  VmRefTarget* t = target_of(arg);
  if (!t) return nullptr;
  switch (t->kind) {
    case REF_VARIABLE: return t->heap;
    case REF_ARRAY_ITEM: return t->array->heap;
    case REF_OBJECT_VAR: return vm_object_heap(t->object);
  }
  return nullptr;
}

void vm_event_arg_free(VM_HEAP heap, VmValue* arg) {
  if (VmRefTarget* t = target_of(arg)) {
    (void)heap;                           /* the record knows its own heap */
    if (t->kind == REF_VARIABLE) vm_value_release(t->heap, &t->cell);
    if (t->kind == REF_OBJECT_VAR) vm_object_release(t->object);
    vm_mem_free(t->heap, t);
  }
  if (arg) vm_null_value(VM_T_ANY, arg);
}

/* ---- Runtime-error records ---------------------------------------------------------------- */

VmError* vm_error_create(VmCall* call, int32_t number, const WCHAR* text) {
  if (!call) return nullptr;
  VM_HEAP heap = call->heap;
  VmError* e = (VmError*)vm_mem_alloc(heap, sizeof(VmError), 0);
  if (!e) return nullptr;
  const VmScriptSite* site = call->site;
  e->number = number;
  e->line = site ? site->line : 0;
  e->text = vm_mem_strdup(heap, text ? text : u"", 0);
  e->window = vm_mem_strdup(heap, site && site->window ? site->window : u"", 0);
  e->object = vm_mem_strdup(heap, site && site->object ? site->object : u"", 0);
  e->script = vm_mem_strdup(heap, site && site->script ? site->script : u"", 0);
  if (!e->text || !e->window || !e->object || !e->script) {
    vm_error_free(heap, e);
    return nullptr;
  }
  return e;
}

void vm_error_free(VM_HEAP heap, VmError* error) {
  if (!error) return;
  vm_mem_free(heap, error->text);
  vm_mem_free(heap, error->window);
  vm_mem_free(heap, error->object);
  vm_mem_free(heap, error->script);
  vm_mem_free(heap, error);
}
