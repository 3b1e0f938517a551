/* vmnative.cpp - built-in classes of the extension libraries: a class table (name, typed
 * instance variables, destroy function), objects made by native code with typed nulls in
 * their variables, typed variable access, arrays of objects that grow as native code fills
 * them, and the conversions between SYSTEMTIME and the 12-byte date and time record. */
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "object_internal.h"
#include "qxvm25.h"

namespace {

struct NativeClass {
  uint16_t id = 0;
  char name[40] = {};
  uint16_t types[VM_CLASS_MAX_VARS] = {};
  int32_t count = 0;
  VmObjectDestroyFn destroy = nullptr;
};

constexpr int kMaxClasses = 64;
std::mutex classes_lock;
NativeClass classes[kMaxClasses];

NativeClass* find_locked(uint16_t id) {
  for (NativeClass& c : classes)
    if (c.id && c.id == id) return &c;
  return nullptr;
}

/* What making an object of a class needs: its variable types and its destroy function.
 * A shape never changes once made: a registration makes a new one, and the old ones are
 * kept (a registration is rare) so that a reader that found one may go on using it. */
struct ClassShape {
  uint16_t id = 0;
  int32_t count = 0;
  VmObjectDestroyFn destroy = nullptr;
  uint16_t types[VM_CLASS_MAX_VARS] = {};
  std::atomic<uint32_t> registration{0};   /* changes as the class's registration ends: the
                                              objects made under an earlier number are not
                                              destroyed through it */
};
std::vector<std::unique_ptr<ClassShape>> shapes_made;          /* under the lock */
/* The shape of each registered class by the low byte of its id (a class sharing the byte
   with another may be missing: it is then looked up under the lock). */
std::atomic<const ClassShape*> shape_index[256];

/* Makes and indexes the shape of c (a registration); false out of memory. Under the lock. */
bool publish_shape(const NativeClass& c) {
  /* a class registered again as it was (a library loaded again) takes its newest shape back,
     so that loading and unloading a library does not grow the list */
  for (auto it = shapes_made.rbegin(); it != shapes_made.rend(); ++it)
    if ((*it)->id == c.id) {
      const ClassShape& last = **it;
      if (last.count == c.count && last.destroy == c.destroy && !memcmp(last.types, c.types, sizeof last.types)) {
        shape_index[c.id & 0xFF].store(&last, std::memory_order_release);
        return true;
      }
      break;
    }
  try {
    shapes_made.push_back(std::make_unique<ClassShape>());
  } catch (const std::bad_alloc&) {
    return false;
  }
  ClassShape* shape = shapes_made.back().get();
  shape->id = c.id;
  shape->count = c.count;
  shape->destroy = c.destroy;
  memcpy(shape->types, c.types, sizeof shape->types);
  shape_index[c.id & 0xFF].store(shape, std::memory_order_release);
  return true;
}

/* Takes class id out of the index (its registration ends): its objects are no longer
 * destroyed through its function, which may go with its library. Under the lock. */
void unpublish_shape(uint16_t id) {
  for (auto& made : shapes_made)
    if (made->id == id) made->registration++;
  const ClassShape* shape = shape_index[id & 0xFF].load(std::memory_order_relaxed);
  if (shape && shape->id == id) shape_index[id & 0xFF].store(nullptr, std::memory_order_release);
}

/* The shape of class id, or NULL when unknown: from the index without a lock, else from
 * the table (and indexed again). */
const ClassShape* shape_of(uint16_t id) {
  const ClassShape* shape = shape_index[id & 0xFF].load(std::memory_order_acquire);
  if (shape && shape->id == id) return shape;
  std::lock_guard<std::mutex> hold(classes_lock);
  NativeClass* c = find_locked(id);
  if (!c) return nullptr;
  for (auto it = shapes_made.rbegin(); it != shapes_made.rend(); ++it)   /* its newest shape */
    if ((*it)->id == id) {
      shape_index[id & 0xFF].store(it->get(), std::memory_order_release);
      return it->get();
    }
  return nullptr;
}

}  // namespace

int vm_class_register(uint16_t class_id, const char* name, const uint16_t* var_types, int32_t count,
                      VmObjectDestroyFn destroy) {
  if (class_id < VM_T_OBJECT || !name || strlen(name) >= sizeof(NativeClass::name) || count < 0 ||
      count > VM_CLASS_MAX_VARS || (count && !var_types))
    return -1;
  std::lock_guard<std::mutex> hold(classes_lock);
  NativeClass* c = find_locked(class_id);
  for (int i = 0; !c && i < kMaxClasses; i++)
    if (!classes[i].id) c = &classes[i];
  if (!c) return -1;
  *c = NativeClass{};
  c->id = class_id;
  strcpy(c->name, name);
  for (int32_t i = 0; i < count; i++) c->types[i] = var_types[i];
  c->count = count;
  c->destroy = destroy;
  if (!publish_shape(*c)) {           /* no memory: the class is not registered */
    *c = NativeClass{};
    unpublish_shape(class_id);
    return -1;
  }
  return 0;
}

void vm_class_unregister(uint16_t class_id) {
  std::lock_guard<std::mutex> hold(classes_lock);
  if (NativeClass* c = find_locked(class_id)) *c = NativeClass{};
  unpublish_shape(class_id);
}

uint16_t vm_class_find(const char* name) {
  if (!name) return 0;
  std::lock_guard<std::mutex> hold(classes_lock);
  for (NativeClass& c : classes)
    if (c.id && strcasecmp(c.name, name) == 0) return c.id;
  return 0;
}

const char* vm_class_name(uint16_t class_id) {
  std::lock_guard<std::mutex> hold(classes_lock);
  NativeClass* c = find_locked(class_id);
  return c ? c->name : nullptr;   /* names live as long as the registration */
}

uint16_t vm_obj_var_type(const VmObject* object, int32_t n) {
  if (!object || n < 1) return VM_T_ANY;
  std::lock_guard<std::mutex> hold(classes_lock);
  NativeClass* c = find_locked(vm_object_class(object));
  return c && n <= c->count ? c->types[n - 1] : (uint16_t)VM_T_ANY;
}

int32_t vm_class_var_types(uint16_t class_id, uint16_t* types, int32_t room) {
  const ClassShape* c = shape_of(class_id);
  if (!c) return -1;
  for (int32_t i = 0; types && i < c->count && i < room; i++) types[i] = c->types[i];
  return c->count;
}

VmObject* vm_object_create_with(VM_HEAP heap, uint16_t class_id, VmValue* values, int32_t count) {
  const ClassShape* c = shape_of(class_id);
  VmObject* o = c && count >= 0 && count <= c->count && (count == 0 || values)
                    ? vm_object_new_with_vars(heap, class_id, c->destroy, c->types, c->count, values, count)
                    : nullptr;
  if (o) vm_object_tie_registration(o, &c->registration);
  if (!o)
    for (int32_t n = 0; values && n < count; n++) vm_value_release(heap, &values[n]);
  return o;
}

VmObject* vm_object_create(VM_HEAP heap, uint16_t class_id) { return vm_object_create_with(heap, class_id, nullptr, 0); }

void vm_object_destroy(VmObject* object) { vm_object_release(object); }

/* ---- Typed variables ------------------------------------------------------------------------- */

int vm_obj_set_int(VmObject* object, int32_t n, int16_t value) {
  uint16_t type = vm_obj_var_type(object, n);
  VmValue v{type == VM_T_BOOLEAN ? (value != 0) : (intptr_t)value, VM_VF_PLAIN,
            (uint16_t)(type == VM_T_BOOLEAN || type == VM_T_UINT ? type : (uint16_t)VM_T_INT)};
  return object ? vm_obj_set_value(object, n, &v) : -1;
}

int16_t vm_obj_get_int(const VmObject* object, int32_t n) {
  const VmValue* v = vm_obj_get(object, n);
  if (!v || vm_value_is_null(v)) return 0;
  if (v->type == VM_T_BOOLEAN) return v->value ? 1 : 0;
  return vm_type_class(v->type) ? vm_value_to_int(v) : 0;
}

int32_t vm_obj_get_long2(const VmObject* object, int32_t n) {
  const VmValue* v = vm_obj_get(object, n);
  if (!v || vm_value_is_null(v)) return 0;
  if (v->type == VM_T_ULONG) return (int32_t)(uint32_t)v->value;
  return vm_obj_get_long(object, n);
}

int vm_obj_set_ptr(VmObject* object, int32_t n, void* pointer) {
  VmValue v{(intptr_t)pointer, (uint16_t)(pointer ? VM_VF_PLAIN : VM_VF_PLAIN | VM_VF_NULL), VM_T_HELD};
  return object ? vm_obj_set_value(object, n, &v) : -1;
}

int vm_obj_set_string(VmObject* object, int32_t n, const WCHAR* text) {
  if (!object) return -1;
  VmValue v;
  if (vm_string_value(vm_object_heap(object), text, &v) != 0) return -1;
  return vm_obj_set_value(object, n, &v);
}

const WCHAR* vm_obj_string_value(const VmObject* object, int32_t n) { return vm_value_text(vm_obj_get(object, n)); }

int vm_obj_set_datetime(VmObject* object, int32_t n, const VmDateTime* value) {
  if (!object) return -1;
  uint16_t type = vm_obj_var_type(object, n);
  if (type != VM_T_DATE && type != VM_T_TIME) type = VM_T_DATETIME;
  VmValue v;
  if (!value) {
    vm_null_value(type, &v);
  } else {
    VmDateTime* copy = (VmDateTime*)vm_mem_alloc(vm_object_heap(object), sizeof(VmDateTime), 0);
    if (!copy) return -1;
    *copy = *value;
    v = VmValue{(intptr_t)copy, VM_VF_POINTER, type};
  }
  return vm_obj_set_value(object, n, &v);
}

int vm_obj_set_null(VmObject* object, int32_t n) {
  if (!object) return -1;
  VmValue v;
  vm_null_value(vm_obj_var_type(object, n), &v);
  return vm_obj_set_value(object, n, &v);
}

/* ---- Arrays that grow ------------------------------------------------------------------------ */

VmArray* vm_array_new(VM_HEAP heap, uint32_t element_kind, int32_t) {
  VmArray* a = vm_array_create(heap, 0);
  if (!a) return nullptr;
  a->element_type = (element_kind & 0xFFFF) == 0xFFFF ? (uint16_t)(element_kind >> 16) : (uint16_t)element_kind;
  a->bounded = 0;
  return a;
}

constexpr int32_t kArrayIndexEnd = 0x7FFFFFF;   /* indexes from here on are refused */

VmValue* vm_array_slot(VmArray* array, int32_t index) {
  if (!array || index < 0 || index >= kArrayIndexEnd) return nullptr;
  if (index >= array->count) {
    int32_t count = index + 1;
    if (count > array->room) {
      /* grows by half again (at least 8), so that filling n elements one by one copies O(n)
         values; when that much cannot be had, just what the index needs */
      int64_t half_again = (int64_t)array->room + array->room / 2;
      int32_t want = (int32_t)std::min<int64_t>(std::max<int64_t>({half_again, count, 8}), kArrayIndexEnd);
      VmValue* items = (VmValue*)vm_mem_realloc(array->heap, array->items, (size_t)want * sizeof(VmValue), 0);
      if (!items && want > count) {
        want = count;
        items = (VmValue*)vm_mem_realloc(array->heap, array->items, (size_t)want * sizeof(VmValue), 0);
      }
      if (!items) return nullptr;   /* the array as it was */
      array->items = items;
      array->room = want;
    }
    for (int32_t i = array->count; i < count; i++) vm_null_value(array->element_type, &array->items[i]);
    array->count = count;
  }
  return &array->items[index];
}

void vm_array_free(VmArray* array) {
  if (!array) return;
  VmValue v;
  vm_array_value(array, &v);
  vm_value_release(array->heap, &v);
}

void vm_slot_set_object(VmValue* slot, VmObject* object, int32_t) {
  if (!slot) {
    vm_object_release(object);
    return;
  }
  vm_value_release(vm_object_heap(object), slot);
  vm_object_value(object, slot);
}

/* ---- SYSTEMTIME ------------------------------------------------------------------------------ */

static void set_null(VmDateTime* out) {
  *out = VmDateTime{};
  out->year = VM_NO_DATE;
  out->hour = VM_NO_TIME;
}

int vm_datetime_from_systemtime(const SYSTEMTIME* in, VmDateTime* out) {
  if (!out) return -1;
  if (!in || in->wYear < 1 || in->wMonth < 1 || in->wMonth > 12 || in->wDay < 1 ||
      in->wDay > qx_days_in_month(in->wYear, in->wMonth) || in->wHour > 23 || in->wMinute > 59 ||
      in->wSecond > 59 || in->wMilliseconds > 999) {
    set_null(out);
    return -1;
  }
  *out = VmDateTime{};
  out->year = (int16_t)(in->wYear - 1900);
  out->month = (uint8_t)(in->wMonth - 1);
  out->day = (uint8_t)in->wDay;
  out->hour = (uint8_t)in->wHour;
  out->minute = (uint8_t)in->wMinute;
  out->second = (uint8_t)in->wSecond;
  out->microseconds = in->wMilliseconds * 1000;
  return 0;
}

int vm_datetime_to_systemtime(const VmDateTime* in, SYSTEMTIME* out) {
  if (!out) return -1;
  *out = SYSTEMTIME{};
  if (!in || in->year == VM_NO_DATE) return -1;
  int year = in->year + 1900, month = in->month + 1;
  if (year < 1 || month > 12 || in->day < 1 || in->day > qx_days_in_month(year, month)) return -1;
  bool time = in->hour != VM_NO_TIME;
  if (time && (in->hour > 23 || in->minute > 59 || in->second > 59)) return -1;
  out->wYear = (WORD)year;
  out->wMonth = (WORD)month;
  out->wDay = in->day;
  int64_t days = qx_days_from_civil(year, month, in->day);   /* 1970-01-01 was a Thursday */
  out->wDayOfWeek = (WORD)(((days % 7) + 11) % 7);
  if (time) {
    out->wHour = in->hour;
    out->wMinute = in->minute;
    out->wSecond = in->second;
    out->wMilliseconds = (WORD)(in->microseconds / 1000);
  }
  return 0;
}
