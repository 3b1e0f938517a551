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

int vm_event_arg_ref(VM_HEAP heap, VmValue* initial, VmValue* out) {
  vm_null_value(VM_T_ANY, out);
  VmValue* cell = (VmValue*)vm_mem_alloc(heap, sizeof(VmValue), 0);
  if (!cell) {
    vm_value_release(heap, initial);
    return -1;
  }
  *cell = *initial;
  vm_null_value(VM_T_ANY, initial);
  out->value = (intptr_t)cell;
  out->flags = VM_VF_REF;
  return 0;
}

VmValue* vm_event_ref(const VmValue* arg) {
  return arg && arg->flags == VM_VF_REF ? (VmValue*)arg->value : nullptr;
}

void vm_event_arg_free(VM_HEAP heap, VmValue* arg) {
  VmValue* cell = vm_event_ref(arg);
  if (cell) {
    vm_value_release(heap, cell);
    vm_mem_free(heap, cell);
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
