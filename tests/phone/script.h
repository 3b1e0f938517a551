/* script.h - what the phone tests share: the exports called as the virtual machine calls
 * them, objects kept until the end, and by-reference array arguments read back. */
#ifndef QX_TESTS_PHONE_SCRIPT_H
#define QX_TESTS_PHONE_SCRIPT_H

#include <gtest/gtest.h>

#include <vector>

#include "qxphn25.h"

struct Script {
  VM_HEAP heap = vm_heap_create(0);
  std::vector<VmObject*> objects;
  VmValue result{};
  bool null = false;   /* the last result's null flag */
  VmValue array{};     /* what the last by-reference argument received */

  ~Script() {
    vm_value_release(heap, &result);
    vm_value_release(heap, &array);
    for (VmObject* o : objects) vm_object_release(o);
    vm_heap_destroy(heap);
  }
  VmObject* make(uint16_t class_id) {
    VmObject* o = vm_object_create(heap, class_id);
    objects.push_back(o);
    return o;
  }
  VmValue object(VmObject* o) {
    if (!o) return VmValue{0, VM_VF_POINTER | VM_VF_NULL, VM_T_OBJECT};
    VmValue v;
    vm_object_addref(o);
    vm_object_value(o, &v);
    return v;
  }
  static VmValue number(int16_t n) { return VmValue{n, VM_VF_PLAIN, VM_T_INT}; }
  static VmValue null_number() { return VmValue{0, VM_VF_PLAIN | VM_VF_NULL, VM_T_INT}; }
  /* A by-reference argument whose variable starts null; call() keeps what it receives. */
  VmValue reference() {
    VmValue initial, ref;
    vm_null_value(VM_T_ANY, &initial);
    vm_event_arg_ref(heap, &initial, &ref);
    return ref;
  }
  /* Calls fn on self; answers an integer result, or the value word of another. */
  intptr_t call(int (*fn)(VmCall*, int32_t), VmObject* self, std::vector<VmValue> args = {}) {
    vm_value_release(heap, &result);
    VmCall c{};
    c.heap = heap;
    c.self = self;
    c.argc = (int32_t)args.size();
    c.args = args.data();
    EXPECT_EQ(fn(&c, c.argc), 1);
    EXPECT_EQ(c.fault, 0);
    for (VmValue& a : args) {
      if (VmValue* cell = vm_event_ref(&a)) {
        vm_value_release(heap, &array);
        array = *cell;
        vm_null_value(VM_T_ANY, cell);
        vm_event_arg_free(heap, &a);
      } else {
        vm_value_release(heap, &a);
      }
    }
    result = c.result;
    null = (c.result.flags & VM_VF_NULL) != 0;
    return result.type == VM_T_INT ? (int16_t)result.value : result.value;
  }
  /* The object result of the last call (kept until the end), or NULL. */
  VmObject* taken() {
    VmObject* o = vm_value_object(&result);
    if (o) {
      objects.push_back(o);
      result = VmValue{};
    }
    return o;
  }
  /* Element i (from 1) of the array the last reference received. */
  VmObject* element(int32_t i) { return vm_value_object(vm_array_item(vm_value_array(&array), i)); }
  int32_t elements() {
    VmArray* a = vm_value_array(&array);
    return a ? a->count : -1;
  }
};

#endif
