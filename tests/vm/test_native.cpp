/* test_native.cpp - native classes of the extension libraries: typed variables of objects
 * made by native code, arrays that grow as they are filled, SYSTEMTIME conversions. */
#include <gtest/gtest.h>

#include <vector>

#include "qxvm25.h"
#include "qxvm25_bind.h"

namespace {

constexpr uint16_t kClass = 0x4F01;

struct Heap {
  VM_HEAP heap = vm_heap_create(0);
  ~Heap() {
    EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
    vm_heap_destroy(heap);
  }
};

int destroyed = 0;

TEST(NativeClass, ObjectsStartWithTypedNullsAndKeepTheirTypes) {
  const uint16_t types[] = {VM_T_HELD, VM_T_STRING, VM_T_LONG, VM_T_INT, VM_T_BOOLEAN, VM_T_DATETIME};
  ASSERT_EQ(vm_class_register(kClass, "Sample", types, 6, [](VmObject*) { destroyed++; }), 0);
  EXPECT_EQ(vm_class_register(0x10, "Low", types, 6, nullptr), -1) << "below the class ids";
  EXPECT_EQ(vm_class_find("sample"), kClass);
  Heap h;
  VmObject* o = vm_object_create(h.heap, kClass);
  ASSERT_NE(o, nullptr);
  for (int n = 1; n <= 6; n++) {
    EXPECT_TRUE(vm_value_is_null(vm_obj_get(o, n))) << n;
    EXPECT_EQ(vm_obj_get(o, n)->type, types[n - 1]) << n;
  }
  int held = 7;
  vm_obj_set_ptr(o, 1, &held);
  vm_obj_set_string(o, 2, u"text");
  vm_obj_set_long(o, 3, -70000);
  vm_obj_set_int(o, 4, -3);
  vm_obj_set_int(o, 5, 5);                 /* a boolean keeps 1 */
  VmDateTime t{};
  t.year = 126, t.month = 0, t.day = 2, t.hour = 9;
  vm_obj_set_datetime(o, 6, &t);
  EXPECT_EQ(vm_obj_get_ptr(o, 1), &held);
  EXPECT_EQ(std::u16string(vm_obj_string_value(o, 2)), u"text");
  EXPECT_EQ(vm_obj_get_long(o, 3), -70000);
  EXPECT_EQ(vm_obj_get_int(o, 4), -3);
  EXPECT_EQ(vm_obj_get(o, 5)->type, VM_T_BOOLEAN);
  EXPECT_EQ(vm_obj_get_int(o, 5), 1);
  EXPECT_EQ(((VmDateTime*)vm_obj_get_ptr(o, 6))->hour, 9);
  vm_obj_set_null(o, 2);
  EXPECT_EQ(vm_obj_get(o, 2)->type, VM_T_STRING);
  EXPECT_EQ(vm_obj_string_value(o, 2), nullptr);
  destroyed = 0;
  vm_object_destroy(o);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(held, 7) << "a held pointer is not freed";
  vm_class_unregister(kClass);
  EXPECT_EQ(vm_object_create(h.heap, kClass), nullptr);
}

/* An object made with its values in one step holds what the typed setters would have put
 * there, whatever the class table went through meanwhile; refused values are released. */
TEST(NativeClass, ObjectsMadeWithTheirValues) {
  const uint16_t types[] = {VM_T_STRING, VM_T_BOOLEAN, VM_T_DATETIME, VM_T_LONG};
  constexpr uint16_t kTwin = 0x5001;   /* the same low byte as kClass */
  const uint16_t twin_types[] = {VM_T_LONG, VM_T_STRING};
  ASSERT_EQ(vm_class_register(kClass, "Sample", types, 4, nullptr), 0);
  ASSERT_EQ(vm_class_register(kTwin, "Twin", twin_types, 2, nullptr), 0);
  uint16_t read[8] = {};
  EXPECT_EQ(vm_class_var_types(kClass, read, 8), 4);
  EXPECT_EQ(read[1], VM_T_BOOLEAN);
  EXPECT_EQ(vm_class_var_types(0x4F7E, read, 8), -1);
  Heap h;
  auto make = [&](uint16_t class_id, int32_t count) {
    VmValue values[5];
    vm_string_value(h.heap, u"Ann", &values[0]);
    vm_string_value(h.heap, u"one too many", &values[4]);
    values[1] = VmValue{1, VM_VF_PLAIN, VM_T_BOOLEAN};
    vm_null_value(VM_T_ANY, &values[2]);   /* left to the class: a null date and time */
    vm_long_value(-70000, &values[3]);
    VmObject* o = vm_object_create_with(h.heap, class_id, values, count);
    for (int32_t n = count; n < 5; n++) vm_value_release(h.heap, &values[n]);   /* those not handed over */
    return o;
  };
  struct Case {
    uint16_t class_id;
    int32_t count;
    bool made;
  } cases[] = {{kClass, 4, true}, {kClass, 2, true}, {kClass, 5, false}, {0x4F7E, 1, false}};
  for (const Case& c : cases) {
    VmObject* o = make(c.class_id, c.count);
    ASSERT_EQ(o != nullptr, c.made) << c.count;
    if (!o) continue;                      /* the values were released: the heap checks it */
    EXPECT_EQ(std::u16string(vm_obj_string_value(o, 1)), u"Ann");
    EXPECT_EQ(vm_obj_get_int(o, 2), 1);
    EXPECT_TRUE(vm_value_is_null(vm_obj_get(o, 3)));
    EXPECT_EQ(vm_obj_get(o, 3)->type, VM_T_DATETIME);
    EXPECT_EQ(vm_obj_get_long(o, 4), c.count == 4 ? -70000 : 0);
    EXPECT_EQ(vm_obj_get(o, 4)->type, VM_T_LONG);
    /* its variables lie in its own block: growing past them moves them out intact */
    ASSERT_EQ(vm_obj_set_long(o, 9, 12), 0);
    EXPECT_EQ(std::u16string(vm_obj_string_value(o, 1)), u"Ann");
    EXPECT_EQ(vm_obj_get_long(o, 9), 12);
    vm_obj_set_string(o, 1, u"Lee");
    EXPECT_EQ(std::u16string(vm_obj_string_value(o, 1)), u"Lee");
    vm_object_release(o);
  }
  /* classes sharing the index's byte, and a class registered again, give their own types */
  for (int round = 0; round < 2; round++) {
    VmObject* twin = vm_object_create(h.heap, kTwin);
    VmObject* sample = vm_object_create(h.heap, kClass);
    ASSERT_NE(twin, nullptr);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(vm_obj_get(twin, 1)->type, VM_T_LONG);
    EXPECT_EQ(vm_obj_get(sample, 1)->type, round == 0 ? VM_T_STRING : VM_T_INT);
    vm_object_release(twin);
    vm_object_release(sample);
    const uint16_t again[] = {VM_T_INT};
    ASSERT_EQ(vm_class_register(kClass, "Sample", again, 1, nullptr), 0);
  }
  vm_class_unregister(kTwin);
  EXPECT_EQ(vm_object_create(h.heap, kTwin), nullptr);
  VmObject* kept = vm_object_create_with(h.heap, kClass, nullptr, 0);
  EXPECT_NE(kept, nullptr) << "kept its registration";
  vm_object_release(kept);
  vm_class_unregister(kClass);
  EXPECT_EQ(vm_object_create(h.heap, kClass), nullptr);
}

/* Class rows: one letter a variable in one alphabet for every library (blanks group them); a
 * row with a letter outside it refuses the rows, and none of them stays registered. */
TEST(NativeClass, RowsRegisterTheirVariablesOrNone) {
  const VmClassRow rows[] = {{kClass, "Rows", "hslibd -", nullptr}, {kClass + 1, "Second", "s", nullptr}};
  ASSERT_EQ(vm_class_register_rows(rows, 2), 0);
  Heap h;
  VmObject* o = vm_object_create(h.heap, kClass);
  ASSERT_NE(o, nullptr);
  const uint16_t types[] = {VM_T_HELD, VM_T_STRING, VM_T_LONG, VM_T_INT, VM_T_BOOLEAN, VM_T_DATETIME, VM_T_ANY};
  for (int n = 1; n <= 7; n++) EXPECT_EQ(vm_obj_var_type(o, n), types[n - 1]) << n;
  vm_object_destroy(o);
  vm_class_unregister_rows(rows, 2);
  EXPECT_EQ(vm_class_find("Rows"), 0);

  for (const char* vars : {"sx", "s\t"}) {
    const VmClassRow bad[] = {{kClass, "Rows", "s", nullptr}, {kClass + 1, "Second", vars, nullptr}};
    EXPECT_EQ(vm_class_register_rows(bad, 2), -1) << vars;
    EXPECT_EQ(vm_class_find("Rows"), 0) << vars << ": the rows before the refused one are taken away";
    EXPECT_EQ(vm_class_find("Second"), 0) << vars;
  }
}

TEST(NativeClass, ArraysGrowAsTheyAreFilled) {
  const uint16_t types[] = {VM_T_LONG};
  ASSERT_EQ(vm_class_register(kClass, "Sample", types, 1, nullptr), 0);
  Heap h;
  VmArray* a = vm_array_new(h.heap, (uint32_t)kClass << 16 | 0xFFFF, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->count, 0);
  EXPECT_EQ(a->element_type, kClass);
  for (int i = 0; i < 1000; i++) {
    VmObject* o = vm_object_create(h.heap, kClass);
    vm_obj_set_long(o, 1, i);
    vm_slot_set_object(vm_array_slot(a, i), o, 0);
  }
  EXPECT_EQ(a->count, 1000);
  EXPECT_EQ(vm_obj_get_long(vm_value_object(vm_array_item(a, 1000)), 1), 999);
  EXPECT_EQ(vm_array_slot(a, -1), nullptr);
  VmValue* far = vm_array_slot(a, 1200);     /* a gap fills with nulls of the element type */
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(a->count, 1201);
  EXPECT_TRUE(vm_value_is_null(vm_array_item(a, 1100)));
  vm_array_free(a);
  vm_class_unregister(kClass);
}

/* The values of an array of longs, -1 for a null element, and checks on each element that
 * it is a long or a null of the array's element type. */
std::vector<int64_t> values_of(VmArray* a) {
  std::vector<int64_t> out;
  for (int32_t k = 1; k <= a->count; k++) {
    const VmValue* v = vm_array_item(a, k);
    EXPECT_EQ(v->type, VM_T_LONG) << k;
    out.push_back(vm_value_is_null(v) ? -1 : v->value);
  }
  EXPECT_EQ(vm_array_item(a, 0), nullptr);
  EXPECT_EQ(vm_array_item(a, a->count + 1), nullptr) << "the upper bound is the count";
  return out;
}

/* Filling an array one element at a time allocates a number of times that grows with the
 * logarithm of its size, not once an element, and keeps every element and the bounds. */
TEST(NativeClass, AppendsOneByOneReallocateRarely) {
  Heap h;
  VmArray* a = vm_array_new(h.heap, VM_T_LONG, 0);
  ASSERT_NE(a, nullptr);
  std::vector<int64_t> want;
  size_t before = vm_test_allocation_count();
  for (int32_t i = 0; i < 20000; i++) {
    VmValue* slot = vm_array_slot(a, i);
    ASSERT_NE(slot, nullptr) << i;
    EXPECT_TRUE(vm_value_is_null(slot)) << i;
    *slot = VmValue{i * 3, VM_VF_LONG, VM_T_LONG};
    want.push_back(i * 3);
  }
  EXPECT_LT(vm_test_allocation_count() - before, 64u);
  EXPECT_EQ(a->count, 20000);
  EXPECT_EQ(a->lower, 1);
  EXPECT_EQ(values_of(a), want);
  EXPECT_EQ(vm_array_slot(a, 19999)->value, 19999 * 3) << "an element inside takes no growth";
  EXPECT_EQ(a->count, 20000);
  vm_array_free(a);
}

/* Every allocation of a run of appends and jumps past the end refused in turn: a growth that
 * finds no memory answers NULL and leaves the array as it was (count, elements), and the run
 * goes on from there; the elements are at the end what the steps that worked made them. */
TEST(NativeClass, FailedGrowthLeavesTheArrayAsItWas) {
  const int32_t steps[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 40, 41, 42, 43, 44, 200, 201, 202, 203, 1000, 1001};
  for (size_t fail_at = 1;; fail_at++) {
    Heap h;
    VmArray* a = vm_array_new(h.heap, VM_T_LONG, 0);
    ASSERT_NE(a, nullptr);
    std::vector<int64_t> want;
    size_t refused = vm_test_failed_allocations();
    vm_test_fail_allocation(fail_at);
    for (int32_t index : steps) {
      std::vector<int64_t> before = values_of(a);
      VmValue* slot = vm_array_slot(a, index);
      if (!slot) {
        EXPECT_EQ(values_of(a), before) << "fail at " << fail_at << ", index " << index;
        continue;
      }
      while ((int32_t)want.size() <= index) want.push_back(-1);
      *slot = VmValue{index + 1000, VM_VF_LONG, VM_T_LONG};
      want[(size_t)index] = index + 1000;
    }
    vm_test_fail_allocation(0);
    bool hit = vm_test_failed_allocations() > refused;
    EXPECT_EQ(values_of(a), want) << "fail at " << fail_at;
    vm_array_free(a);
    if (!hit) break;   /* past the run's last allocation */
  }
}

TEST(NativeClass, SystemTimeConversions) {
  struct Case {
    SYSTEMTIME in;
    bool ok;
  } cases[] = {
      {{2026, 1, 0, 2, 9, 30, 15, 250}, true}, {{2024, 2, 0, 29, 0, 0, 0, 0}, true},
      {{2023, 2, 0, 29, 0, 0, 0, 0}, false},   {{2026, 13, 0, 1, 0, 0, 0, 0}, false},
      {{2026, 1, 0, 1, 24, 0, 0, 0}, false},   {{0, 1, 0, 1, 0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    VmDateTime v;
    EXPECT_EQ(vm_datetime_from_systemtime(&c.in, &v) == 0, c.ok) << c.in.wYear << "-" << c.in.wMonth << "-" << c.in.wDay;
    if (!c.ok) {
      EXPECT_EQ(v.year, VM_NO_DATE);
      EXPECT_EQ(v.hour, VM_NO_TIME);
      continue;
    }
    SYSTEMTIME back;
    ASSERT_EQ(vm_datetime_to_systemtime(&v, &back), 0);
    EXPECT_EQ(back.wYear, c.in.wYear);
    EXPECT_EQ(back.wMonth, c.in.wMonth);
    EXPECT_EQ(back.wDay, c.in.wDay);
    EXPECT_EQ(back.wSecond, c.in.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.in.wMilliseconds);
  }
  SYSTEMTIME t{};
  VmDateTime none{};
  none.year = VM_NO_DATE;
  none.hour = VM_NO_TIME;
  EXPECT_EQ(vm_datetime_to_systemtime(&none, &t), -1);
  VmDateTime date_only{};
  date_only.year = 126, date_only.month = 0, date_only.day = 1, date_only.hour = VM_NO_TIME;
  ASSERT_EQ(vm_datetime_to_systemtime(&date_only, &t), 0);
  EXPECT_EQ(t.wHour, 0);
  EXPECT_EQ(t.wDayOfWeek, 4) << "1 January 2026 is a Thursday";
}

}  // namespace
