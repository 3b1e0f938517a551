/* bindframe.cpp - the binding side of the script-call frame: a native binding reads `this`
 * and its arguments in order through typed readers that keep each null flag, converts
 * values, sets one result, writes its by-reference arguments and records runtime errors
 * and refusals (docs/script-call.md). Misusing a reader is a fault of the binding, said on
 * standard error and kept in the call record, never a silent zero. */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "qxvm25.h"

/* ---- Reading the values of a call ------------------------------------------------------- */

static const char* method_of(const VmCall* call) { return call->method ? call->method : "binding"; }

/* Records the first misuse of the readers and says it on standard error. */
static void fault(VmCall* call, int code, const char* what) {
  if (!call->fault) call->fault = code;
  fprintf(stderr, "vm: %s: %s (value %d of %d, `this` included)\n", method_of(call), what,
          (int)call->read + 1, (int)call->argc + 1);
}

static bool is_array(const VmValue* v) { return (v->flags & ~VM_VF_NULL) == VM_VF_ARRAY; }
static bool is_ref(const VmValue* v) { return vm_event_ref(v) != nullptr; }
/* Whether a value is a by-reference argument at all, its target reachable or not: what the
 * scalar readers refuse (one compare, no look-up of the target). */
static bool is_ref_word(const VmValue* v) { return v->flags == VM_VF_REF; }
static bool is_enum(const VmValue* v) { return v->type >= VM_T_OBJECT && (v->flags & ~VM_VF_NULL) == 0x0502; }
static bool is_object(const VmValue* v) {
  return v->type >= VM_T_OBJECT && (v->flags & 0x1C00) == 0x0C00 && !is_array(v) && !is_ref(v);
}

/* The next argument for a reader; NULL (a fault) before `this` or past the count. */
static VmValue* next_arg(VmCall* call) {
  if (call->read == 0) {
    fault(call, VM_FAULT_ORDER, "an argument read before `this`");
    return nullptr;
  }
  if (call->read > call->argc) {
    fault(call, VM_FAULT_PAST_COUNT, "an argument read past the count");
    return nullptr;
  }
  return &call->args[call->read++ - 1];
}

/* The next argument when fits(value) holds (a fault otherwise); its null flag in *null and
 * in the call's OR of nulls. A missing or misread value reads as null. A template, so that
 * each reader's test is compiled into its own copy (every item read runs one or more). */
template <class Fits>
static const VmValue* take(VmCall* call, int* null, Fits fits, const char* what) {
  const VmValue* v = next_arg(call);
  if (v && (is_array(v) || is_ref_word(v) || !fits(v))) {
    fault(call, VM_FAULT_WRONG_READER, what);
    v = nullptr;
  }
  int n = !v || (v->flags & VM_VF_NULL) ? 1 : 0;
  if (null) *null = n;
  call->nulls |= (uint32_t)n;
  return n ? nullptr : v;
}

void vm_arg_this(VmCall* call, VmObject** object, int* null) {
  if (call->read != 0) fault(call, VM_FAULT_ORDER, "`this` read after other values");
  else call->read = 1;
  *object = call->self;
  *null = call->self ? 0 : 1;
  call->nulls |= (uint32_t)*null;
}

int16_t vm_arg_int(VmCall* call, int* null) {
  const VmValue* v = take(call, null, [](const VmValue* a) {
    return a->type == VM_T_INT || a->type == VM_T_UINT || a->type == VM_T_BOOLEAN;
  }, "an integer reader on another type");
  return v ? (int16_t)v->value : 0;
}

int32_t vm_arg_long(VmCall* call, int* null) {
  const VmValue* v = take(call, null, [](const VmValue* a) { return a->type == VM_T_LONG; },
                          "a long reader on another type");
  return v ? (int32_t)v->value : 0;
}

int32_t vm_arg_long2(VmCall* call, int* null) {
  const VmValue* v = take(call, null, [](const VmValue* a) {
    return a->type == VM_T_LONG || a->type == VM_T_ULONG;
  }, "a long reader on another type");
  return v ? (int32_t)(uint32_t)v->value : 0;
}

int16_t vm_arg_enum(VmCall* call, int* null) {
  const VmValue* v = take(call, null, [](const VmValue* a) { return is_enum(a) || a->type == VM_T_INT; },
                          "an enumerated reader on another type");
  return v ? (int16_t)v->value : 0;
}

void* vm_arg_string(VmCall* call, int* null) {
  const VmValue* v = take(call, null, [](const VmValue* a) {
    return a->type == VM_T_STRING || a->type == VM_T_BLOB;
  }, "a string reader on another type");
  if (!v || !v->value) return nullptr;
  if (v->type == VM_T_STRING) return vm_mem_strdup(call->heap, (const WCHAR*)v->value, 0);
  uint32_t length;
  memcpy(&length, (const void*)v->value, sizeof length);
  void* copy = vm_mem_alloc(call->heap, sizeof length + length, 0);
  if (copy) memcpy(copy, (const void*)v->value, sizeof length + length);
  return copy;
}

VmValue* vm_arg_value(VmCall* call) {
  VmValue* v = next_arg(call);
  if (v) call->nulls |= (uint32_t)(v->flags & VM_VF_NULL);
  return v;
}

VmValue* vm_arg_ref(VmCall* call, int* null) {
  VmValue* v = next_arg(call);
  if (v && !is_ref(v)) {
    fault(call, VM_FAULT_WRONG_READER, "a reference reader on a value");
    v = nullptr;
  }
  int n = !v || vm_value_is_null(vm_event_ref(v)) ? 1 : 0;
  *null = n;
  call->nulls |= (uint32_t)n;
  return v;
}

void vm_arg_object(VmCall* call, VmObject** object, int* null) {
  const VmValue* v = take(call, null, is_object, "an object reader on another type");
  *object = v ? (VmObject*)v->value : nullptr;
}

int32_t vm_arg_count(const VmCall* call) { return call->argc; }

const VmValue* vm_ref_value(const VmValue* ref) { return vm_event_ref(ref); }

/* ---- Values handed to the binding ------------------------------------------------------- */

void* vm_value_data_copy(VmCall* call, const VmValue* value) {
  if (!value || vm_value_is_null(value) || is_array(value)) return nullptr;
  size_t size;
  switch (value->type) {
    case VM_T_STRING: return vm_mem_strdup(call->heap, (const WCHAR*)value->value, 0);
    case VM_T_DATE: case VM_T_TIME: case VM_T_DATETIME: size = sizeof(VmDateTime); break;
    case VM_T_DOUBLE: size = sizeof(double); break;
    default: return nullptr;
  }
  void* copy = vm_mem_alloc(call->heap, size, 0);
  if (!copy) return nullptr;
  /* a double lives in the value word itself, the dates behind it */
  memcpy(copy, value->type == VM_T_DOUBLE ? (const void*)&value->value : (const void*)value->value, size);
  return copy;
}

static bool numeric(const VmValue* v) { return v && !vm_value_is_null(v) && !is_array(v) && vm_type_class(v->type); }

/* x with its fraction dropped, held within lo..hi (NaN gives 0). */
static double truncated(double x, double lo, double hi) {
  if (isnan(x)) return 0;
  x = trunc(x);
  return x < lo ? lo : x > hi ? hi : x;
}

int32_t vm_value_to_long(const VmValue* value) {
  if (!numeric(value)) return 0;
  if (value->type == VM_T_DECIMAL) return vm_decimal_to_long((const VmDecimal*)value->value);
  return (int32_t)truncated(vm_value_as_double(value), INT32_MIN, INT32_MAX);
}

uint32_t vm_value_to_ulong(const VmValue* value) {
  if (!numeric(value)) return 0;
  if (value->type == VM_T_DECIMAL) return vm_decimal_to_ulong((const VmDecimal*)value->value);
  return (uint32_t)truncated(vm_value_as_double(value), 0, UINT32_MAX);
}

int16_t vm_value_to_int(const VmValue* value) {
  if (value && value->flags == VM_VF_PLAIN && value->type == VM_T_INT) {  /* the common case */
    int32_t n = (int32_t)value->value;
    return (int16_t)(n < INT16_MIN ? INT16_MIN : n > INT16_MAX ? INT16_MAX : n);
  }
  return numeric(value) ? (int16_t)truncated(vm_value_as_double(value), INT16_MIN, INT16_MAX) : 0;
}

float vm_value_to_real(const VmValue* value) {
  if (!numeric(value)) return 0;
  double x = vm_value_as_double(value);
  return fabs(x) > 3.402823466e38 ? (x < 0 ? -3.402823466e38f : 3.402823466e38f) : (float)x;
}

VmDecimal* vm_value_to_decimal(VmCall* call, const VmValue* value) {
  if (!numeric(value)) return nullptr;
  VmDecimal* d = (VmDecimal*)vm_mem_alloc(call->heap, sizeof(VmDecimal), 0);
  if (!d) return nullptr;
  int bad = 0;
  switch (value->type) {
    case VM_T_DECIMAL: *d = *(const VmDecimal*)value->value; break;
    case VM_T_INT: case VM_T_LONG: vm_decimal_from_long(d, (int32_t)value->value); break;
    case VM_T_UINT: case VM_T_ULONG: vm_decimal_from_ulong(d, (uint32_t)value->value); break;
    case VM_T_REAL: bad = vm_decimal_from_real(d, (float)vm_value_as_double(value)); break;
    default: bad = vm_decimal_from_double(d, vm_value_as_double(value)); break;
  }
  if (bad) {
    vm_mem_free(call->heap, d);
    return nullptr;
  }
  return d;
}

VmArrayInfo* vm_array_info(VmCall* call, const VmValue* value) {
  VmArray* a = value ? vm_value_array(value) : nullptr;
  if (!a) return nullptr;
  VmArrayInfo* info = (VmArrayInfo*)vm_mem_alloc(call->heap, sizeof(VmArrayInfo), 0);
  if (!info) return nullptr;
  info->array = a;
  info->lower = a->lower;
  info->upper = a->lower + a->count - 1;
  info->element_type = a->element_type;
  info->bounded = a->bounded;
  return info;
}

void vm_array_info_free(VmCall* call, VmArrayInfo* info) { vm_mem_free(call->heap, info); }

/* ---- Results ---------------------------------------------------------------------------- */

/* vm_set_return for the setters of this file: a call inside the library, not through its
 * export. */
static void set_return(VmCall* call, const VmValue* value) {
  if (call->result.value) vm_value_release(call->heap, &call->result);  /* a zero word holds nothing */
  call->result = *value;
  call->returned = 1;
}

void vm_set_return(VmCall* call, const VmValue* value) { set_return(call, value); }

void vm_set_return_none(VmCall* call) {
  vm_value_release(call->heap, &call->result);
  call->returned = 0;
}

/* Sets a result of flags and type whose value word is word; a null keeps a zero word. */
static void set_word(VmCall* call, intptr_t word, uint16_t flags, uint16_t type, int null) {
  VmValue v{null ? 0 : word, (uint16_t)(flags | (null ? VM_VF_NULL : 0)), type};
  set_return(call, &v);
}

void vm_return_double(VmCall* call, double value, int null) {
  VmValue v;
  vm_double_value(value, &v);                 /* a null double keeps its value: the failure value */
  if (null) v.flags |= VM_VF_NULL;
  set_return(call, &v);
}

void vm_return_decimal(VmCall* call, VmDecimal* value, int null) {
  if (null || !value) {
    vm_mem_free(call->heap, value);
    value = nullptr;
    null = 1;
  }
  set_word(call, (intptr_t)value, VM_VF_POINTER, VM_T_DECIMAL, null);
}

void vm_return_int(VmCall* call, int16_t value, int null) { set_word(call, value, VM_VF_PLAIN, VM_T_INT, null); }
void vm_return_bool(VmCall* call, int value, int null) { set_word(call, value ? 1 : 0, VM_VF_PLAIN, VM_T_BOOLEAN, null); }
void vm_return_long(VmCall* call, int32_t value, int null) { set_word(call, value, VM_VF_LONG, VM_T_LONG, null); }
void vm_return_enum(VmCall* call, uint16_t type, int16_t value, int null) { set_word(call, value, 0x0502, type, null); }

int vm_return_string(VmCall* call, const WCHAR* text, int null, int grouped) {
  WCHAR* copy = null ? nullptr : vm_mem_strdup(call->heap, text ? text : u"", grouped ? call->return_group : 0);
  set_word(call, (intptr_t)copy, VM_VF_POINTER, VM_T_STRING, null || !copy);
  return null || copy ? 0 : -1;
}

int vm_return_datetime(VmCall* call, uint16_t type, const VmDateTime* value, int null) {
  VmDateTime* copy = nullptr;
  if (!null && value && (copy = (VmDateTime*)vm_mem_alloc(call->heap, sizeof(VmDateTime), 0))) *copy = *value;
  set_word(call, (intptr_t)copy, VM_VF_POINTER, type, null || !copy);
  return null || copy ? 0 : -1;
}

/* ---- Writers of by-reference arguments -------------------------------------------------- */

/* The heap a reference's values belong to (the array's or object's for kinds 1 and 2). */
static VM_HEAP ref_heap(VmCall* call, const VmValue* ref) {
  VM_HEAP heap = vm_ref_heap(ref);
  return heap ? heap : call->heap;
}

/* Replaces the target's value with v (taken over, made in the target's heap); nothing for
 * no reference. */
static void write_ref(VmCall* call, VmValue* ref, VmValue* v) {
  VmValue* cell = vm_event_ref(ref);
  if (!cell) {
    vm_value_release(ref_heap(call, ref), v);
    return;
  }
  vm_value_release(ref_heap(call, ref), cell);
  *cell = *v;
}

void vm_ref_set_int(VmCall* call, VmValue* ref, int16_t value) {
  VmValue v{value, VM_VF_PLAIN, VM_T_INT};
  write_ref(call, ref, &v);
}

void vm_ref_set_long(VmCall* call, VmValue* ref, int32_t value) {
  VmValue v;
  vm_long_value(value, &v);
  write_ref(call, ref, &v);
}

int vm_ref_set_string(VmCall* call, VmValue* ref, const WCHAR* text) {
  VmValue v;
  if (vm_string_value(ref_heap(call, ref), text, &v)) return -1;
  write_ref(call, ref, &v);
  return 0;
}

int vm_ref_set_blob(VmCall* call, VmValue* ref, const void* bytes, uint32_t length) {
  uint8_t* blob = (uint8_t*)vm_mem_alloc(ref_heap(call, ref), sizeof length + length, 0);
  if (!blob) return -1;
  memcpy(blob, &length, sizeof length);
  if (length) memcpy(blob + sizeof length, bytes, length);
  VmValue v{(intptr_t)blob, VM_VF_POINTER, VM_T_BLOB};
  write_ref(call, ref, &v);
  return 0;
}

VM_HEAP vm_ref_value_heap(VmCall* call, const VmValue* ref) { return ref_heap(call, ref); }

int vm_ref_take_string(VmCall* call, VmValue* ref, VM_HEAP heap, WCHAR* text) {
  VmValue v{(intptr_t)text, VM_VF_POINTER, VM_T_STRING};
  if (!text) {
    vm_null_value(VM_T_STRING, &v);
  } else if (heap != ref_heap(call, ref)) {
    int answer = vm_string_value(ref_heap(call, ref), text, &v);
    vm_mem_free(heap, text);
    if (answer) return -1;
  }
  write_ref(call, ref, &v);
  return 0;
}

void vm_ref_set_array(VmCall* call, VmValue* ref, VmArray* array) {
  VmValue v;
  vm_array_value(array, &v);
  write_ref(call, ref, &v);
}

/* ---- Errors, refusals, restrictions and windows ----------------------------------------- */

void vm_raise_error(VmCall* call, int32_t code) {
  if (call->error) return;                /* the first error is the one the script sees */
  WCHAR name[128];
  const char* m = method_of(call);
  size_t i = 0;
  for (; m[i] && i < 127; i++) name[i] = (WCHAR)(unsigned char)m[i];
  name[i] = 0;
  vm_throw_runtime_error(call, code, name);
}

void vm_raise_not_allowed(VmCall* call, int32_t code, const WCHAR* name) {
  vm_throw_runtime_error(call, code, name);
  vm_set_return_none(call);
}

int vm_restricted(const VmCall* call, uint32_t bits) {
  return call->app && (call->app->restrictions & bits) ? 1 : 0;
}
