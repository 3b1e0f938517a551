/* bindrun.cpp - the parts of the binding runner that are not laid out per row: the string
 * copies a run made, the refusal by the restriction word, the failure result of a skipped
 * work by the result's type, and the class rows of a library registered and unregistered. */
#include "qxvm25_bind.h"

void VmBindRun::free_texts() {
  for (int n = 0; texts; n++, texts >>= 1)
    if (texts & 1) vm_mem_free(call->heap, (void*)words[n]);
}

bool vm_bind_refused(const VmBindRow& row, VmCall* call) {
  if (!vm_restricted(call, row.restrictions)) return false;
  WCHAR name[64];
  size_t i = 0;
  for (; row.method[i] && i < 63; i++) name[i] = (WCHAR)(unsigned char)row.method[i];
  name[i] = 0;
  vm_raise_not_allowed(call, VM_ERR_NOT_ALLOWED, name);
  return true;
}

void vm_bind_fail(VmBindRun& run) {
  VmCall* call = run.call;
  const VmBindRow& row = *run.row;
  int null = run.null ? 1 : 0;
  int32_t failure = row.result.failure;
  switch (row.result.type) {
    case VM_T_INT: vm_return_int(call, (int16_t)failure, null); break;
    case VM_T_LONG: vm_return_long(call, failure, null); break;
    case VM_T_BOOLEAN: vm_return_bool(call, failure, null); break;
    case VM_T_DOUBLE: vm_return_double(call, failure, null); break;
    case VM_T_DECIMAL: vm_return_decimal(call, nullptr, 1); break;
    case VM_T_STRING: vm_return_string(call, nullptr, null, row.flags & VMB_UNGROUPED ? 0 : 1); break;
    case VM_T_DATE: case VM_T_TIME: case VM_T_DATETIME: {
      VmDateTime zero{};
      vm_return_datetime(call, row.result.type, &zero, null);
      break;
    }
    default: vm_return_enum(call, row.result.type, 0, 1); break;   /* enumerated */
  }
}


/* The variable type of a class row's letter; 0 for a letter outside the alphabet. */
static uint16_t class_letter_type(char letter) {
  switch (letter) {
    case 'h': return VM_T_HELD;
    case 's': return VM_T_STRING;
    case 'l': return VM_T_LONG;
    case 'i': return VM_T_INT;
    case 'b': return VM_T_BOOLEAN;
    case 'd': return VM_T_DATETIME;
    case '-': return VM_T_ANY;
    default: return 0;
  }
}

int vm_class_register_rows(const VmClassRow* rows, size_t count) {
  for (size_t i = 0; i < count; i++) {
    uint16_t types[VM_CLASS_MAX_VARS];
    int32_t n = 0;
    bool fits = rows[i].vars != nullptr;
    for (const char* v = rows[i].vars; fits && *v; v++) {
      if (*v == ' ') continue;
      uint16_t type = class_letter_type(*v);
      fits = type && n < VM_CLASS_MAX_VARS;
      if (fits) types[n++] = type;
    }
    if (!fits || vm_class_register(rows[i].id, rows[i].name, types, n, rows[i].destroy) != 0) {
      vm_class_unregister_rows(rows, i);
      return -1;
    }
  }
  return 0;
}

void vm_class_unregister_rows(const VmClassRow* rows, size_t count) {
  for (size_t i = 0; i < count; i++) vm_class_unregister(rows[i].id);
}
