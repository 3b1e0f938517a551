/* test_native.cpp - native classes of the extension libraries: typed variables of objects
 * made by native code, arrays that grow as they are filled, SYSTEMTIME conversions. */
#include <gtest/gtest.h>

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
