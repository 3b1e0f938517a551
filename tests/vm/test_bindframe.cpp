/* test_bindframe.cpp - the binding side of the script-call frame: typed readers in order
 * with their null flags, faults of a binding that misreads, results and their null bit,
 * by-reference writers, arrays, instance variables, errors, refusals and the restriction
 * word, the window of an object, and the runner's string arguments whose copy finds no
 * memory. */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qxvm25.h"
#include "qxvm25_bind.h"
#include "support/text.h"

namespace {

class VmBindFrame : public ::testing::Test {
 protected:
  void SetUp() override { heap = vm_heap_create(0); }
  void TearDown() override {
    for (VmValue& v : args) {
      if (vm_event_ref(&v)) vm_event_arg_free(heap, &v);
      else vm_value_release(heap, &v);
    }
    vm_value_release(heap, &call.result);
    EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
    vm_heap_destroy(heap);
  }
  /* A call of `this` with args (taken over). */
  VmCall& make(VmObject* self, std::vector<VmValue> values) {
    args = std::move(values);
    call = VmCall{};
    call.heap = heap;
    call.self = self;
    call.argc = (int32_t)args.size();
    call.args = args.data();
    call.app = &app;
    call.method = "Demo";
    vm_null_value(VM_T_ANY, &call.result);
    return call;
  }
  VmValue number(uint16_t type, intptr_t word, uint16_t flags = VM_VF_PLAIN) { return VmValue{word, flags, type}; }
  VmValue text(const char16_t* s) {
    VmValue v;
    vm_string_value(heap, s, &v);
    return v;
  }
  VmValue ref(VmValue initial) {
    VmValue v;
    vm_event_arg_ref(heap, &initial, &v);
    return v;
  }
  VM_HEAP heap = nullptr;
  VmAppContext app{};
  std::vector<VmValue> args;
  VmCall call{};
};

/* Each reader answers its type and null flag; the OR of nulls is the result's null bit. */
TEST_F(VmBindFrame, ReadersInOrderWithNullFlags) {
  VmValue null_long;
  vm_null_value(VM_T_LONG, &null_long);
  VmCall& c = make(nullptr, {number(VM_T_INT, -7), number(VM_T_LONG, 100000, VM_VF_LONG),
                             number(0x4010, 3, 0x0502), text(u"abc"), null_long,
                             number(VM_T_ULONG, 0xFFFFFFFF, VM_VF_LONG)});
  VmObject* self;
  int n_this, n;
  vm_arg_this(&c, &self, &n_this);
  EXPECT_EQ(n_this, 1);                          /* a null `this` */
  EXPECT_EQ(vm_arg_int(&c, &n), -7);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(vm_arg_long(&c, &n), 100000);
  EXPECT_EQ(vm_arg_enum(&c, &n), 3);
  WCHAR* s = (WCHAR*)vm_arg_string(&c, &n);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(narrow(s), "abc");
  EXPECT_NE(s, (WCHAR*)args[3].value);           /* a copy in the call heap */
  vm_mem_free(heap, s);
  EXPECT_EQ(vm_arg_long(&c, &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(vm_arg_long2(&c, &n), -1);           /* unsigned read as signed */
  EXPECT_EQ(c.fault, 0);
  EXPECT_EQ(c.nulls, 1u);
}

/* Reading before `this`, past the count or with another type's reader is a fault. */
TEST_F(VmBindFrame, MisreadsAreFaults) {
  struct Case {
    const char* name;
    int want;
    void (*read)(VmCall*);
  } cases[] = {
      {"before this", VM_FAULT_ORDER, [](VmCall* c) { int n; vm_arg_long(c, &n); }},
      {"past count", VM_FAULT_PAST_COUNT, [](VmCall* c) {
         VmObject* o; int n; vm_arg_this(c, &o, &n); vm_arg_long(c, &n); vm_arg_long(c, &n);
       }},
      {"wrong reader", VM_FAULT_WRONG_READER, [](VmCall* c) {
         VmObject* o; int n; vm_arg_this(c, &o, &n); vm_arg_string(c, &n);
       }},
      {"this twice", VM_FAULT_ORDER, [](VmCall* c) {
         VmObject* o; int n; vm_arg_this(c, &o, &n); vm_arg_this(c, &o, &n);
       }},
  };
  for (const Case& k : cases) {
    VmCall& c = make(nullptr, {number(VM_T_LONG, 5, VM_VF_LONG)});
    testing::internal::CaptureStderr();
    k.read(&c);
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c.fault, k.want) << k.name;
    EXPECT_NE(said.find("Demo"), std::string::npos) << k.name << ": " << said;
  }
}

/* An array or a reference (to a long, too) given to a scalar reader is a misread, said each
 * time, and reads as null. */
TEST_F(VmBindFrame, ArrayToScalarReaderIsFault) {
  VmValue a;
  vm_array_value(vm_array_create(heap, 1), &a);
  VmCall& c = make(nullptr, {a, ref(number(VM_T_LONG, 5, VM_VF_LONG))});
  VmObject* o;
  int n;
  vm_arg_this(&c, &o, &n);
  testing::internal::CaptureStderr();
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(vm_arg_long(&c, &n), 0) << i;
    EXPECT_EQ(n, 1) << i;
  }
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(c.fault, VM_FAULT_WRONG_READER);
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 2) << said;
}

/* Results carry type, flags and null bit; a null keeps no pointer; texts are copies. */
TEST_F(VmBindFrame, ResultsAndNullBit) {
  make(nullptr, {});
  vm_return_long(&call, 42, 0);
  EXPECT_EQ(call.result.flags, VM_VF_LONG);
  EXPECT_EQ(call.result.type, VM_T_LONG);
  vm_return_int(&call, -1, 1);
  EXPECT_EQ(call.result.flags, VM_VF_PLAIN | VM_VF_NULL);
  vm_return_enum(&call, 0x4010, 2, 0);
  EXPECT_EQ(call.result.flags, 0x0502);
  EXPECT_EQ(call.result.type, 0x4010);
  vm_return_string(&call, nullptr, 0, 1);          /* an empty text, not null */
  ASSERT_NE(call.result.value, 0);
  EXPECT_EQ(*(const WCHAR*)call.result.value, 0);
  vm_return_string(&call, u"x", 1, 1);
  EXPECT_EQ(call.result.value, 0);
  vm_return_double(&call, -1.0, 1);
  EXPECT_EQ(vm_value_as_double(&call.result), 0.0);  /* a null reads as 0 */
  EXPECT_EQ(call.result.flags & VM_VF_NULL, VM_VF_NULL);
  VmDecimal* d = (VmDecimal*)vm_mem_alloc(heap, sizeof(VmDecimal), 0);
  vm_decimal_from_long(d, 12);
  vm_return_decimal(&call, d, 0);
  EXPECT_EQ(vm_decimal_to_long((const VmDecimal*)call.result.value), 12);
  VmDateTime t{};
  t.hour = 9;
  vm_return_datetime(&call, VM_T_TIME, &t, 0);
  EXPECT_EQ(((const VmDateTime*)call.result.value)->hour, 9);
  EXPECT_EQ(call.returned, 1);
  vm_set_return_none(&call);
  EXPECT_EQ(call.returned, 0);
}

/* Writers replace the caller's variable; its old value is released. */
TEST_F(VmBindFrame, ReferenceWriters) {
  VmCall& c = make(nullptr, {ref(text(u"old")), ref(number(VM_T_LONG, 0, VM_VF_LONG | VM_VF_NULL)),
                             ref(number(VM_T_INT, 1))});
  VmObject* o;
  int n;
  vm_arg_this(&c, &o, &n);
  VmValue* name = vm_arg_ref(&c, &n);
  EXPECT_EQ(n, 0);
  VmValue* row = vm_arg_ref(&c, &n);
  EXPECT_EQ(n, 1);                                 /* its current value is null */
  VmValue* column = vm_arg_ref(&c, &n);
  vm_ref_set_string(&c, name, u"emp_id");
  vm_ref_set_long(&c, row, 7);
  vm_ref_set_int(&c, column, 3);
  EXPECT_EQ(narrow(vm_value_text(vm_ref_value(name))), "emp_id");
  EXPECT_EQ(vm_ref_value(row)->type, VM_T_LONG);
  EXPECT_EQ(vm_ref_value(row)->value, 7);
  EXPECT_EQ(vm_ref_value(column)->value, 3);
  const uint8_t bytes[] = {1, 2, 3};
  vm_ref_set_blob(&c, column, bytes, 3);
  EXPECT_EQ(vm_ref_value(column)->type, VM_T_BLOB);
  vm_ref_set_array(&c, column, vm_array_create(heap, 2));
  EXPECT_NE(vm_value_array(vm_ref_value(column)), nullptr);
}

/* A reference to an array element (kind 1) or to an object's instance variable (kind 2)
 * reads and writes the target where it stands now; what is written goes to the target's
 * heap, and the object lives as long as the reference. */
TEST_F(VmBindFrame, ReferenceKindsReachElementsAndVariables) {
  VM_HEAP other = vm_heap_create(0);
  VmArray* array = vm_array_create(heap, 3);
  *vm_array_item(array, 2) = number(VM_T_LONG, 5, VM_VF_LONG);
  VmValue array_value;
  vm_array_value(array, &array_value);
  VmObject* object = vm_object_new(other, 0x4011, nullptr);
  VmValue element, variable, outside;
  ASSERT_EQ(vm_ref_array_item(heap, array, 2, &element), 0);
  ASSERT_EQ(vm_ref_object_var(heap, object, 7, &variable), 0);
  EXPECT_EQ(vm_ref_array_item(heap, array, 4, &outside), -1);
  EXPECT_EQ(vm_ref_object_var(heap, object, 0, &outside), -1);
  EXPECT_EQ(vm_ref_heap(&variable), other);
  vm_object_release(object);                    /* the reference keeps it */
  VmCall& c = make(nullptr, {element, variable});
  VmObject* o;
  int n;
  vm_arg_this(&c, &o, &n);
  VmValue* e = vm_arg_ref(&c, &n);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(vm_ref_value(e)->value, 5);
  VmValue* v = vm_arg_ref(&c, &n);
  EXPECT_EQ(n, 1);                              /* an unset variable reads as null */
  EXPECT_EQ(c.fault, 0);
  vm_ref_set_long(&c, e, 9);
  EXPECT_EQ(vm_array_item(array, 2)->value, 9);
  size_t before = vm_heap_live_blocks(heap);
  ASSERT_EQ(vm_ref_set_string(&c, v, u"ServerName"), 0);
  EXPECT_EQ(narrow((const WCHAR*)vm_obj_get_ptr(object, 7)), "ServerName");
  EXPECT_EQ(vm_heap_live_blocks(heap), before);  /* the text is the object's */
  VmValue later;
  vm_long_value(1, &later);
  ASSERT_EQ(vm_obj_set_value(object, 12, &later), 0);   /* the variables grow and move */
  EXPECT_EQ(narrow(vm_value_text(vm_ref_value(v))), "ServerName");
  size_t objects = vm_live_objects();
  vm_event_arg_free(heap, &args[1]);            /* the last reference of the object goes */
  EXPECT_EQ(vm_live_objects(), objects - 1);
  vm_event_arg_free(heap, &args[0]);
  vm_value_release(heap, &array_value);
  EXPECT_EQ(vm_heap_live_blocks(other), 0u);
  vm_heap_destroy(other);
}

/* A long text handed to a variable is taken over when made in the variable's heap (the
 * block itself becomes the value) and copied into that heap otherwise (the given block
 * freed); the long copy copies whole. */
TEST_F(VmBindFrame, TextsTakenOverByVariables) {
  VM_HEAP other = vm_heap_create(0);
  VmObject* object = vm_object_new(other, 0x4011, nullptr);
  VmValue variable;
  ASSERT_EQ(vm_ref_object_var(heap, object, 3, &variable), 0);
  VmCall& c = make(nullptr, {ref(text(u"old")), variable});
  VmObject* o;
  int n;
  vm_arg_this(&c, &o, &n);
  VmValue* local = vm_arg_ref(&c, &n);
  VmValue* outside = vm_arg_ref(&c, &n);
  EXPECT_EQ(vm_ref_value_heap(&c, local), heap);
  EXPECT_EQ(vm_ref_value_heap(&c, outside), other);
  std::u16string long_text(40000, u'x');
  WCHAR* mine = vm_str_copy_long(heap, long_text.c_str(), 0);
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(std::u16string(mine), long_text);
  ASSERT_EQ(vm_ref_take_string(&c, local, heap, mine), 0);
  EXPECT_EQ(vm_value_text(vm_ref_value(local)), mine) << "taken over, not copied";
  WCHAR* elsewhere = vm_mem_strdup(heap, u"copied", 0);
  size_t blocks = vm_heap_live_blocks(heap);
  ASSERT_EQ(vm_ref_take_string(&c, outside, heap, elsewhere), 0);
  EXPECT_EQ(vm_heap_live_blocks(heap), blocks - 1) << "the block given is freed";
  EXPECT_EQ(narrow((const WCHAR*)vm_obj_get_ptr(object, 3)), "copied");
  vm_object_release(object);
  vm_event_arg_free(heap, &args[1]);
  EXPECT_EQ(vm_heap_live_blocks(other), 0u);
  vm_heap_destroy(other);
}

/* Bounds and element type of array arguments; conversions of numbers. */
TEST_F(VmBindFrame, ArraysAndConversions) {
  VmArray* empty = vm_array_create(heap, 0);
  VmArray* bounded = vm_array_create(heap, 3);
  bounded->lower = 5;
  bounded->bounded = 1;
  bounded->element_type = VM_T_DOUBLE;
  VmValue a, b;
  vm_array_value(empty, &a);
  vm_array_value(bounded, &b);
  VmCall& c = make(nullptr, {a, b});
  VmArrayInfo* i = vm_array_info(&c, &args[0]);
  ASSERT_NE(i, nullptr);
  EXPECT_EQ(i->lower, 1);
  EXPECT_EQ(i->upper, 0);                          /* unbounded and empty */
  EXPECT_EQ(i->element_type, VM_T_ANY);
  vm_array_info_free(&c, i);
  i = vm_array_info(&c, &args[1]);
  EXPECT_EQ(i->lower, 5);
  EXPECT_EQ(i->upper, 7);
  vm_array_info_free(&c, i);
  EXPECT_EQ(vm_array_info(&c, &call.result), nullptr);

  VmValue d;
  vm_double_value(-3.99e12, &d);
  EXPECT_EQ(vm_value_to_long(&d), INT32_MIN);      /* saturated */
  EXPECT_EQ(vm_value_to_ulong(&d), 0u);
  vm_double_value(2.75, &d);
  EXPECT_EQ(vm_value_to_int(&d), 2);
  EXPECT_FLOAT_EQ(vm_value_to_real(&d), 2.75f);
  VmDecimal* x = vm_value_to_decimal(&c, &d);
  ASSERT_NE(x, nullptr);
  EXPECT_DOUBLE_EQ(vm_decimal_to_double(x), 2.75);
  vm_mem_free(heap, x);
  double* copy = (double*)vm_value_data_copy(&c, &d);
  EXPECT_EQ(*copy, 2.75);
  vm_mem_free(heap, copy);
  VmValue s = text(u"t");
  EXPECT_EQ(vm_value_to_decimal(&c, &s), nullptr);  /* not numeric */
  vm_value_release(heap, &s);
}

/* Errors are recorded (the first stays), a refusal drops the result; the restriction word. */
TEST_F(VmBindFrame, ErrorsRefusalAndRestrictions) {
  VmCall& c = make(nullptr, {});
  vm_return_long(&c, 1, 0);
  vm_raise_error(&c, VM_ERR_BAD_VALUE);
  vm_raise_error(&c, VM_ERR_COLUMN_TYPE);
  EXPECT_EQ(c.error, VM_ERR_BAD_VALUE);
  EXPECT_EQ(narrow(c.error_text), "Demo");
  EXPECT_EQ(c.returned, 1);                        /* an error still leaves the result */
  EXPECT_EQ(vm_restricted(&c, VM_RESTRICT_DATABASE), 0);
  app.restrictions = VM_RESTRICT_DATABASE;
  EXPECT_EQ(vm_restricted(&c, VM_RESTRICT_DATABASE), 1);
  EXPECT_EQ(vm_restricted(&c, VM_RESTRICT_PRINT_CANCEL), 0);
  c.error = 0;
  vm_raise_not_allowed(&c, VM_ERR_NOT_ALLOWED, u"Retrieve");
  EXPECT_EQ(c.error, VM_ERR_NOT_ALLOWED);
  EXPECT_EQ(narrow(c.error_text), "Retrieve");
  EXPECT_EQ(c.returned, 0);
  EXPECT_TRUE(vm_value_is_null(&c.result));
}

/* Instance variables, the native record and the window of an object. */
TEST_F(VmBindFrame, ObjectVariablesAndWindow) {
  VmObject* o = vm_object_new(heap, 0x4001, nullptr);
  VmValue v = text(u"sqlite");
  EXPECT_EQ(vm_obj_set_value(o, 1, &v), 0);
  v = text(u"secret");
  EXPECT_EQ(vm_obj_set_value(o, 6, &v), 0);
  v = text(u"again");
  EXPECT_EQ(vm_obj_set_value(o, 6, &v), 0);        /* the old text is released */
  EXPECT_EQ(narrow((const WCHAR*)vm_obj_get_ptr(o, 1)), "sqlite");
  EXPECT_EQ(narrow((const WCHAR*)vm_obj_get_ptr(o, 6)), "again");
  EXPECT_EQ(vm_obj_get_ptr(o, 3), nullptr);        /* between set ones: null */
  EXPECT_EQ(vm_obj_get_ptr(o, 7), nullptr);        /* never set */
  v = text(u"x");
  EXPECT_EQ(vm_obj_set_value(o, 0, &v), -1);
  int native = 5;
  vm_object_set_native(o, &native);
  EXPECT_EQ(vm_object_native(o), &native);

  make(nullptr, {});
  EXPECT_EQ(vm_object_hwnd(&call, o), nullptr);    /* no window: no Gridform */
  vm_object_set_hwnd(o, (HWND)0x1234);
  EXPECT_EQ(vm_object_hwnd(&call, o), nullptr);    /* not a live window */
  EXPECT_EQ(vm_object_hwnd(&call, nullptr), nullptr);
  vm_object_release(o);
}

/* A row that takes a long and a text, runs on nulls (as a setter that may be given a null
 * text does) and keeps what its work was handed. */
struct TextWork {
  int runs = 0;
  std::string text;                       /* "(null)" for NULL */
};
TextWork text_work;
void* self_target(VmCall*, VmObject* self, void**) { return self; }
intptr_t keep_text(VmBindRun& run) {
  text_work.runs++;
  const auto* t = run.arg<const WCHAR*>(1);
  text_work.text = !t ? "(null)" : run.call->args[1].type == VM_T_BLOB ? "blob" : narrow(t);
  return 1;
}
constexpr VmBindLibrary kTextLibrary{self_target, nullptr, nullptr};
constexpr VmBindRow kKeepText("KeepText", "ls", VmBindWork{keep_text, 0, 0, 0, -1},
                              VmBindResult{VM_T_INT, VMB_AS_IS, -1}, VMB_RUNS_ON_NULL);

/* A text or blob argument whose copy finds no memory fails the call with the row's failure
 * value; the work never runs with a NULL it was not given. A null argument still reaches
 * it as NULL. */
TEST_F(VmBindFrame, StringArgumentWithoutMemoryFailsTheCall) {
  VmObject* self = vm_object_new(heap, 0x4001, nullptr);
  ASSERT_NE(self, nullptr);
  uint8_t blob_bytes[] = {3, 0, 0, 0, 'i', 'n', 'k'};
  struct Case {
    const char* what;
    bool blob, null, no_memory;
    int runs;
    const char* text;
    int16_t answer;
    int answer_null;
  } cases[] = {
      {"a text", false, false, false, 1, "note", 1, 0},
      {"a blob", true, false, false, 1, "blob", 1, 0},
      {"a null text", false, true, false, 1, "(null)", 0, 1},   /* a null result reads 0 */
      {"a text without memory", false, false, true, 0, "", -1, 0},
      {"a blob without memory", true, false, true, 0, "", -1, 0},
  };
  for (const Case& c : cases) {
    text_work = TextWork{};
    VmValue argument = c.null ? VmValue{0, VM_VF_NULL, VM_T_STRING}
                       : c.blob ? VmValue{(intptr_t)blob_bytes, VM_VF_POINTER, VM_T_BLOB}
                                : text(u"note");
    make(self, {number(VM_T_LONG, 7, VM_VF_LONG), argument});
    if (c.no_memory) vm_test_fail_allocation(1);   /* the copy is the call's first allocation */
    EXPECT_EQ((vm_bind_call<kTextLibrary, kKeepText>(&call, call.argc)), 1) << c.what;
    vm_test_fail_allocation(0);
    EXPECT_EQ(text_work.runs, c.runs) << c.what;
    EXPECT_EQ(text_work.text, c.text) << c.what;
    EXPECT_EQ(call.result.type, VM_T_INT) << c.what;
    EXPECT_EQ((int16_t)call.result.value, c.answer) << c.what;
    EXPECT_EQ(call.result.flags & VM_VF_NULL, c.answer_null ? VM_VF_NULL : 0) << c.what;
    if (c.blob) args[1] = VmValue{0, VM_VF_NULL, VM_T_BLOB};   /* the bytes are the test's */
    for (VmValue& v : args) vm_value_release(heap, &v);
    args.clear();
  }
  vm_object_release(self);
}

}  // namespace
