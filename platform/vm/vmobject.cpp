/* vmobject.cpp - script values, arrays and objects: the value records native bindings
 * read and answer, one-dimensional arrays of values, reference-counted objects with one
 * native record and numbered instance variables, and the record of one call (arguments,
 * result, runtime error); the readers and writers of a call are in bindframe.cpp. */
#include <string.h>

#include <atomic>

#include "object_internal.h"
#include "qxvm25.h"

// Keeps script values as a 64-bit word plus flags and a type, and builds arrays, objects and call
// results out of them. The flags tell whether the word is a plain number, an array or a pointer,
// and vm_value_release and vm_object_release both decide from them, together with the type, what a
// value owns. An object starts with one reference; the release that drops the count to zero runs
// its destroy function, frees its variables and then the object itself. Variables are numbered
// from 1 and grow on demand, while number 0 goes to the window field through the long getter and
// setter.
struct VmObject {
  VM_HEAP heap;
  int32_t refs;
  // Doubles as the value type when vm_object_value wraps the object, so it has to be at least
  // VM_T_OBJECT for vm_value_object to recognise that value again.
  uint16_t class_id;
  VmObjectDestroyFn destroy;
  const std::atomic<uint32_t>* registration; /* its class's registration number, NULL for an
                                             object made with its own destroy function */
  void* record;                           /* the native record */
  VmValue* vars;                          /* instance variables 1 .. var_count */
  int32_t var_count;
  uint32_t window;                        /* instance variable 0: the script's value of the
                                             Gridform window it stands for (script_handles.cpp),
                                             0 none */
  bool has_events;                        /* events were registered for it (vmevent.cpp) */
  bool vars_inline;                       /* vars lie in the object's own block, after it
                                             (vm_object_new_with_vars): never freed alone */
  uint32_t registered_as;                 /* *registration when the object was made */
};

// Raised by both constructors once their allocation has succeeded and lowered by the last release,
// so it counts objects and not references.
static std::atomic<size_t> live_objects{0};

/* ---- Arrays ----------------------------------------------------------------------------- */

VmArray* vm_array_create(VM_HEAP heap, int32_t count) {
  if (count < 0) return nullptr;
  VmArray* a = (VmArray*)vm_mem_alloc(heap, sizeof(VmArray), 0);
  if (!a) return nullptr;
  a->heap = heap;
  a->count = count;
  a->room = count;
  a->items = nullptr;
  a->lower = 1;
  a->element_type = VM_T_ANY;
  a->bounded = 0;
  if (count > 0) {
    a->items = (VmValue*)vm_mem_alloc(heap, (size_t)count * sizeof(VmValue), 0);
    if (!a->items) {
      vm_mem_free(heap, a);
      return nullptr;
    }
    // Every cell needs a defined state from the start, because vm_value_release walks all count
    // cells and acts on their flags.
    for (int32_t i = 0; i < count; i++) vm_null_value(VM_T_ANY, &a->items[i]);
  }
  return a;
}

// Indexes start at 1: in an array of 3, index 3 answers items[2], while 0 and 4 answer null. The
// pointer goes into the array's own storage, so it dies with the array.
VmValue* vm_array_item(VmArray* array, int32_t index) {
  if (!array || index < 1 || index > array->count) return nullptr;
  return &array->items[index - 1];
}

/* ---- Values ----------------------------------------------------------------------------- */

void vm_null_value(uint16_t type, VmValue* out) {
  // The word must be zero as well as flagged null: the release code recognises an owned object by
  // its type, form and a non-zero word, without testing the null flag.
  out->value = 0;
  out->type = type;
  out->flags = (type == VM_T_BOOLEAN ? VM_VF_PLAIN : type == VM_T_LONG || type == VM_T_ULONG
                                                          ? VM_VF_LONG
                                                          : VM_VF_POINTER) |
               VM_VF_NULL;
}

// Stores a copy of the text on heap, which the value then owns. out is made a null string first,
// so after a null text (answer 0) or a failed copy (answer -1) it can still be released. Whatever
// out held before is overwritten, not freed.
int vm_string_value(VM_HEAP heap, const WCHAR* text, VmValue* out) {
  *out = VmValue{0, VM_VF_POINTER | VM_VF_NULL, VM_T_STRING};
  if (!text) return 0;
  WCHAR* copy = vm_mem_strdup(heap, text, 0);
  if (!copy) return -1;
  out->value = (intptr_t)copy;
  out->flags = VM_VF_POINTER;
  return 0;
}

void vm_double_value(double value, VmValue* out) {
  /* a double is 8 bytes: held in the value word itself on this 64-bit machine */
  static_assert(sizeof(double) <= sizeof(intptr_t), "the value word holds a double");
  // The word holds the bits of the double although the flags say pointer. Code that frees or
  // follows the word therefore has to exclude VM_T_DOUBLE first, as vm_value_release and
  // vm_obj_get_ptr do.
  memcpy(&out->value, &value, sizeof value);
  out->flags = VM_VF_POINTER;
  out->type = VM_T_DOUBLE;
}

void vm_long_value(int32_t value, VmValue* out) {
  out->value = value;
  out->flags = VM_VF_LONG;
  out->type = VM_T_LONG;
}

void vm_array_value(VmArray* array, VmValue* out) {
  out->value = (intptr_t)array;
  out->flags = array ? VM_VF_ARRAY : (VM_VF_ARRAY | VM_VF_NULL);
  out->type = VM_T_ANY;
}

int vm_value_is_null(const VmValue* value) { return !value || (value->flags & VM_VF_NULL); }

const WCHAR* vm_value_text(const VmValue* value) {
  if (!value || value->type != VM_T_STRING || vm_value_is_null(value)) return nullptr;
  return (const WCHAR*)value->value;
}

VmArray* vm_value_array(const VmValue* value) {
  // The flags are compared whole, not masked, so a null array (VM_VF_ARRAY with VM_VF_NULL)
  // answers null here too.
  if (!value || value->flags != VM_VF_ARRAY) return nullptr;
  return (VmArray*)value->value;
}

int vm_type_class(uint16_t type) {
  switch (type) {
    case VM_T_INT: case VM_T_LONG: case VM_T_REAL: case VM_T_DOUBLE: case VM_T_DECIMAL:
    case VM_T_UINT: case VM_T_ULONG:
      return 1;
    default:
      return 0;
  }
}

// Meant for the types vm_type_class answers 1 for; the default case reads the low 32 bits as a
// signed number whatever the type. Null gives 0, which cannot be told from a real zero.
double vm_value_as_double(const VmValue* value) {
  if (!value || vm_value_is_null(value)) return 0;
  switch (value->type) {
    case VM_T_DOUBLE: {
      double d;
      memcpy(&d, &value->value, sizeof d);
      return d;
    }
    case VM_T_REAL: {
      float f;
      // A real sits in the low 32 bits as its bit pattern, so it is copied and not converted: bits
      // 0x3F800000 give 1.0, where a cast would give 1065353216.
      int32_t bits = (int32_t)value->value;
      memcpy(&f, &bits, sizeof f);
      return f;
    }
    case VM_T_DECIMAL: return vm_decimal_to_double((const VmDecimal*)value->value);
    // Going through uint32_t drops any sign extension in the word: a stored -1 reads as
    // 4294967295.
    case VM_T_ULONG: case VM_T_UINT: return (double)(uint32_t)value->value;
    default: return (double)(int32_t)value->value;
  }
}

// Frees what the value owns and leaves it a null of type any, so a second release does nothing.
// The heap argument serves only single blocks such as texts; arrays and objects are freed on the
// heap they remember.
void vm_value_release(VM_HEAP heap, VmValue* value) {
  if (!value) return;
  if (value->flags == VM_VF_ARRAY && value->value) {
    VmArray* a = (VmArray*)value->value;
    for (int32_t i = 0; i < a->count; i++) {
      VmValue* item = &a->items[i];
      // An object element loses one reference and its cell is left as it is, since the whole item
      // block is freed right after the loop. Other elements go through the recursive call, which
      // also handles nested arrays.
      if (item->type >= VM_T_OBJECT && (item->flags & 0xFF00) == VM_VF_POINTER) {   /* an object: as below */
        if (item->value) vm_object_release((VmObject*)item->value);
        continue;
      }
      vm_value_release(a->heap, item);
    }
    vm_mem_free(a->heap, a->items);
    vm_mem_free(a->heap, a);
  } else if (value->type >= VM_T_OBJECT && (value->flags & 0xFF00) == VM_VF_POINTER && value->value) {
    /* an object (an enumerated value of a class type holds its number: flags 0x0502) */
    vm_object_release((VmObject*)value->value);
  } else if (!(value->flags & VM_VF_NULL) && (value->flags & 0xFF00) == VM_VF_POINTER &&
             value->type != VM_T_DOUBLE && value->value) {
    vm_mem_free(heap, (void*)value->value);
  }
  vm_null_value(VM_T_ANY, value);
}

/* ---- Objects ------------------------------------------------------------------------------ */

VmObject* vm_object_new(VM_HEAP heap, uint16_t class_id, VmObjectDestroyFn destroy) {
  VmObject* o = (VmObject*)vm_mem_alloc(heap, sizeof(VmObject), 0);
  if (!o) return nullptr;
  o->heap = heap;
  o->refs = 1;
  o->class_id = class_id;
  o->destroy = destroy;
  o->registration = nullptr;
  o->registered_as = 0;
  o->record = nullptr;
  o->vars = nullptr;
  o->var_count = 0;
  o->window = 0;
  o->has_events = false;
  o->vars_inline = false;
  live_objects++;
  return o;
}

/* A null of type (vm_null_value, inlined for the loops that make objects). */
static inline void null_of(uint16_t type, VmValue* out) {
  out->value = 0;
  out->type = type;
  out->flags = (type == VM_T_BOOLEAN ? VM_VF_PLAIN : type == VM_T_LONG || type == VM_T_ULONG ? VM_VF_LONG : VM_VF_POINTER) |
               VM_VF_NULL;
}

// Makes the object and its variables in one allocation. types needs an entry for each cell that is
// not taken from values. On failure nothing has been read from values, so the caller still owns
// them; on success the object owns them and the caller must not release them.
VmObject* vm_object_new_with_vars(VM_HEAP heap, uint16_t class_id, VmObjectDestroyFn destroy, const uint16_t* types,
                                  int32_t count, VmValue* values, int32_t given) {
  // The object's size rounded up to a multiple of VmValue's alignment, so that the cells behind it
  // are aligned: with an alignment of 8, a size of 60 would give 64.
  constexpr size_t head = (sizeof(VmObject) + alignof(VmValue) - 1) / alignof(VmValue) * alignof(VmValue);
  VmObject* o = count >= 0 && count <= 1024 && given <= count
                    ? (VmObject*)vm_mem_alloc(heap, head + (size_t)count * sizeof(VmValue), 0)
                    : nullptr;
  if (!o) return nullptr;
  o->heap = heap;
  o->refs = 1;
  o->class_id = class_id;
  o->destroy = destroy;
  o->registration = nullptr;
  o->registered_as = 0;
  o->record = nullptr;
  o->vars = count ? (VmValue*)((char*)o + head) : nullptr;
  o->var_count = count;
  o->window = 0;
  o->has_events = false;
  // With no variables there is no inline block, so vars is null and a later growth allocates one
  // apart.
  o->vars_inline = count > 0;
  /* the values given taken over as they are; a null of type any, and each cell after them,
     a null of its declared type */
  for (int32_t n = 0; n < count; n++) {
    VmValue* cell = &o->vars[n];
    if (n < given && !((values[n].flags & VM_VF_NULL) && values[n].type == VM_T_ANY)) *cell = values[n];
    else null_of(types[n], cell);
  }
  live_objects++;
  return o;
}

void vm_object_note_events(VmObject* object) {
  if (object) object->has_events = true;
}

uint16_t vm_object_class(const VmObject* object) { return object ? object->class_id : 0; }
void vm_object_set_native(VmObject* object, void* record) {
  if (object) object->record = record;
}
void* vm_object_native(const VmObject* object) { return object ? object->record : nullptr; }
void vm_object_set_hwnd(VmObject* object, HWND window) {
  if (object) object->window = vm_hwnd_to_script(window);
}
// Hands back the window attached before, which has to be looked up before the field is
// overwritten.
HWND vm_object_attach_window(VmObject* object, HWND window) {
  if (!object) return nullptr;
  HWND before = vm_hwnd_from_script(object->window);
  object->window = vm_hwnd_to_script(window);
  return before;
}
void vm_object_addref(VmObject* object) {
  if (object) object->refs++;
}
VM_HEAP vm_object_heap(const VmObject* object) { return object ? object->heap : nullptr; }
size_t vm_live_objects(void) { return live_objects; }

/* Grows the variables to at least n, the new ones nulls of type any; false out of memory. */
static bool grow_vars(VmObject* o, int32_t n) {
  // Never shrinks. Growing from 2 to 5 keeps cells 0 and 1 and makes cells 2 to 4 nulls.
  if (n <= o->var_count) return true;
  VmValue* vars;
  if (o->vars_inline) {                   /* the object's own block cannot grow: move them out */
    vars = (VmValue*)vm_mem_alloc(o->heap, (size_t)n * sizeof(VmValue), 0);
    // The bytes move together with the ownership. The old inline cells must not be released
    // afterwards; their space goes when the object's block is freed.
    if (vars) memcpy(vars, o->vars, (size_t)o->var_count * sizeof(VmValue));
  } else {
    vars = (VmValue*)vm_mem_realloc(o->heap, o->vars, (size_t)n * sizeof(VmValue), 0);
  }
  if (!vars) return false;
  o->vars_inline = false;
  for (int32_t i = o->var_count; i < n; i++) vm_null_value(VM_T_ANY, &vars[i]);
  o->vars = vars;
  o->var_count = n;
  return true;
}

// Grows the object when n lies beyond its variables, unlike vm_obj_get, which answers null there.
// A later growth can move the cells, so the pointer should not be kept across a call that may add
// variables.
VmValue* vm_object_var_cell(VmObject* object, int32_t n) {
  if (!object || n < 1 || n > 1024 || !grow_vars(object, n)) return nullptr;  /* no class has more */
  return &object->vars[n - 1];
}

// Takes over value whether it succeeds or fails: on failure it is released, on success it moves
// into the cell and the source becomes null. Either way the caller's own later release of it is
// harmless.
int vm_obj_set_value(VmObject* object, int32_t n, VmValue* value) {
  VmValue* cell = vm_object_var_cell(object, n);
  if (!cell) {
    if (value) vm_value_release(object ? object->heap : nullptr, value);
    return -1;
  }
  vm_value_release(object->heap, cell);
  *cell = *value;
  vm_null_value(VM_T_ANY, value);
  return 0;
}

int vm_obj_set_long(VmObject* object, int32_t n, int32_t value) {
  if (!object || n < 0) return -1;
  if (n == 0) {
    object->window = (uint32_t)value;
    return 0;
  }
  VmValue v{value, VM_VF_LONG, VM_T_LONG};
  return vm_obj_set_value(object, n, &v);
}

// A missing variable, a null and a value that is not a number all answer 0.
int32_t vm_obj_get_long(const VmObject* object, int32_t n) {
  if (!object) return 0;
  if (n == 0) return (int32_t)object->window;
  const VmValue* v = vm_obj_get(object, n);
  return v && !vm_value_is_null(v) && vm_type_class(v->type) ? vm_value_to_long(v) : 0;
}

const VmValue* vm_obj_get(const VmObject* object, int32_t n) {
  if (!object || n < 1 || n > object->var_count) return nullptr;
  return &object->vars[n - 1];
}

void* vm_obj_get_ptr(const VmObject* object, int32_t n) {
  const VmValue* v = vm_obj_get(object, n);
  if (v && v->type == VM_T_HELD && !vm_value_is_null(v)) return (void*)v->value;   /* a held pointer */
  // Only forms with bits 0x0800 and 0x0400 set and 0x1000 clear hold an address. An enumerated
  // value with flags 0x0502 masks to 0x0400 and is refused, as its word is a number.
  if (!v || vm_value_is_null(v) || (v->flags & 0x1C00) != 0x0C00 || v->type == VM_T_DOUBLE) return nullptr;
  return (void*)v->value;
}

// Remembers the number as it stands now, for vm_object_release to compare. The counter itself is
// kept by address, so it must outlive the object.
void vm_object_tie_registration(VmObject* object, const std::atomic<uint32_t>* registration) {
  object->registration = registration;
  object->registered_as = registration->load();
}

int32_t vm_object_release(VmObject* object) {
  if (!object) return 0;
  if (--object->refs > 0) return object->refs;
  // The destroy function runs first, while record and variables are still intact. It is skipped
  // when the class's registration has changed since the tie: an object tied at 3 is not destroyed
  // through it once the number reads 4, though its variables and memory are still freed.
  if (object->destroy && (!object->registration || object->registration->load() == object->registered_as))
    object->destroy(object);
  for (int32_t i = 0; i < object->var_count; i++) {
    VmValue* v = &object->vars[i];
    uint16_t form = v->flags & 0xFF00;
    if (form != VM_VF_POINTER && v->flags != VM_VF_ARRAY) continue;   /* held in the word: owns nothing */
    if (form == VM_VF_POINTER && v->type < VM_T_OBJECT) {            /* a text, a date, ...: one block */
      // Single blocks are freed here directly, with the same conditions as in vm_value_release;
      // arrays and objects go on to that function below.
      if (!(v->flags & VM_VF_NULL) && v->type != VM_T_DOUBLE && v->value) vm_mem_free(object->heap, (void*)v->value);
      continue;
    }
    vm_value_release(object->heap, v);
  }
  if (!object->vars_inline) vm_mem_free(object->heap, object->vars);
  if (object->has_events) vm_events_drop(object);
  live_objects--;
  vm_mem_free(object->heap, object);
  return 0;
}

// Adds no reference. Releasing the value drops one, so whoever passes it on for release must hold
// a reference to give away.
void vm_object_value(VmObject* object, VmValue* out) {
  out->value = (intptr_t)object;
  out->flags = object ? VM_VF_POINTER : (VM_VF_POINTER | VM_VF_NULL);
  out->type = object ? object->class_id : (uint16_t)VM_T_OBJECT;
}

// The answer is borrowed: a caller that keeps the object beyond the value's life needs
// vm_object_addref.
VmObject* vm_value_object(const VmValue* value) {
  if (!value || value->type < VM_T_OBJECT || (value->flags & 0xFF00) != VM_VF_POINTER ||
      vm_value_is_null(value))
    return nullptr;
  return (VmObject*)value->value;
}

/* ---- Calls ---------------------------------------------------------------------------------- */

VmValue* vm_call_arg(VmCall* call, int32_t index) {
  // Arguments count from 0, unlike array elements and instance variables: with argc 2, indexes 0
  // and 1 are valid.
  if (!call || index < 0 || index >= call->argc) return nullptr;
  return &call->args[index];
}

void vm_call_set_result(VmCall* call, const VmValue* value) { vm_set_return(call, value); }

// Only records the error in the call and returns normally, so the binding has to leave by itself.
// The text is cut to 127 characters plus the terminator.
void vm_throw_runtime_error(VmCall* call, int32_t number, const WCHAR* text) {
  call->error = number;
  lstrcpynW(call->error_text, text ? text : u"", 128);
}

HWND vm_object_hwnd(VmCall*, const VmObject* object) {
  /* a window destroyed meanwhile is no Gridform any more: the table answers none for it */
  return object && object->window ? vm_hwnd_from_script(object->window) : nullptr;
}
