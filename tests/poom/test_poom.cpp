/* test_poom.cpp - the Pocket Outlook classes as a script meets them: each export called
 * with a call record, the store's recorded slot calls, and the SQLite file read back with
 * a connection of its own after each step. */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <sstream>
#include <string>
#include <vector>

#include "../../extensions/poom/poom.h"
#include "qxpoom25.h"
#include "support/temp.h"
#include "support/text.h"

namespace {

/* A session over a store file in the test's own directory; calls exports as the VM would. */
struct Device {
  VM_HEAP heap = vm_heap_create(0);
  std::string path = test_own_dir() + "store.db";
  VmObject* session = nullptr;
  std::vector<VmObject*> objects;
  VmValue result{};

  Device() {
    EXPECT_EQ(qx_poom_store_open(path.c_str()), 0);
    session = make(POOM_CLASS_SESSION);
    EXPECT_EQ(call(fnPOOM_CreateObject, session), 0);
    EXPECT_EQ(call(fnPOOM_Login, session), 1);
  }
  ~Device() {
    vm_value_release(heap, &result);
    call(fnPOOM_DestroyObject, session);
    vm_value_release(heap, &result);
    for (VmObject* o : objects) vm_object_release(o);
    qx_poom_store_close();
    qx_poom_fail_clear();
    qx_poom_log_enable(0);
    qx_poom_log_clear();
    qx_set_os_version(5, 0);
    vm_heap_destroy(heap);
  }
  VmObject* make(uint16_t class_id) {
    VmObject* o = vm_object_create(heap, class_id);
    objects.push_back(o);
    return o;
  }
  /* Calls fn on self; answers the integer result (or the object's value word). */
  intptr_t call(int (*fn)(VmCall*, int32_t), VmObject* self, std::vector<VmValue> args = {}) {
    vm_value_release(heap, &result);
    VmCall c{};
    c.heap = heap;
    c.self = self;
    c.argc = (int32_t)args.size();
    c.args = args.data();
    EXPECT_EQ(fn(&c, c.argc), 1);
    EXPECT_EQ(c.fault, 0);
    for (VmValue& a : args)
      if (!vm_event_ref(&a)) vm_value_release(heap, &a);
    result = c.result;
    return result.type == VM_T_INT || result.type == VM_T_BOOLEAN ? (int16_t)result.value : result.value;
  }
  VmValue text(const char* s) {
    VmValue v;
    vm_string_value(heap, s ? widen(s).c_str() : nullptr, &v);
    return v;
  }
  VmValue object(VmObject* o) {
    VmValue v;
    vm_object_addref(o);
    vm_object_value(o, &v);
    return v;
  }
  VmValue number(int16_t n) { return VmValue{n, VM_VF_PLAIN, VM_T_INT}; }
  VmValue along(int32_t n) { return VmValue{n, VM_VF_LONG, VM_T_LONG}; }
  /* The object result of the last call, kept by the device. */
  VmObject* taken() {
    VmObject* o = vm_value_object(&result);
    if (o) {
      objects.push_back(o);
      result = VmValue{};
    }
    return o;
  }
  void set_date(VmObject* o, int n, int y, int m, int d, int h = 0, int mi = 0) {
    VmDateTime t{};
    t.year = (int16_t)(y - 1900), t.month = (uint8_t)(m - 1), t.day = (uint8_t)d, t.hour = (uint8_t)h,
    t.minute = (uint8_t)mi;
    vm_obj_set_datetime(o, n, &t);
  }
  /* One query on the file through a connection of its own: rows as "a|b" lines. */
  std::string sql(const char* query) {
    sqlite3* db;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st;
    std::string out;
    EXPECT_EQ(sqlite3_prepare_v2(db, query, -1, &st, nullptr), SQLITE_OK) << query;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); i++) {
        const unsigned char* t = sqlite3_column_text(st, i);
        out += (i ? "|" : "") + std::string(t ? (const char*)t : "NULL");
      }
      out += "\n";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  /* The recorded calls of one interface, positions joined by blanks. */
  static std::string calls_of(const char* itf) {
    std::istringstream in(qx_poom_log());
    std::string line, out, prefix = std::string(itf) + " ";
    while (std::getline(in, line))
      if (line.rfind(prefix, 0) == 0) out += (out.empty() ? "" : " ") + line.substr(prefix.size());
    return out;
  }
};

TEST(PoomDates, IsDateSetFollowsTheNullAndUnsetRecords) {
  struct Case {
    int16_t year;
    uint8_t hour, minute;
    bool set;
  } cases[] = {{VM_NO_DATE, VM_NO_TIME, 0, false}, {0, 0, 0, false}, {0, 0, 1, true},
               {0, 1, 0, true},                    {126, 0, 0, true}, {VM_NO_DATE, 0, 0, true}};
  for (const Case& c : cases) {
    VmDateTime t{};
    t.year = c.year, t.hour = c.hour, t.minute = c.minute, t.day = 1;
    EXPECT_EQ(poomx::date_is_set(&t), c.set) << c.year << " " << (int)c.hour << " " << (int)c.minute;
  }
}

TEST(PoomMapping, AppointmentSlotsFollowTheOrdersAndSkipRules) {
  Device dev;
  VmObject* appt = dev.make(POOM_CLASS_APPT);
  vm_obj_set_string(appt, 4, u"Lunch");
  vm_obj_set_string(appt, 6, u"");                 /* empty: not put */
  dev.set_date(appt, 7, 2026, 1, 2, 12, 0);        /* start; the end (8) stays null: not put */
  vm_obj_set_int(appt, 13, 1);                     /* private: written as 2 */
  vm_obj_set_long(appt, 17, 5);
  qx_poom_log_enable(1);
  EXPECT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(appt)}), 1);
  EXPECT_EQ(Device::calls_of("IAppointment"), "29 34 33 39 38 32 36 26 40 46");
  EXPECT_EQ(Device::calls_of("IPOutlookApp"), "11 1");   /* CreateItem of an appointment */
  int32_t oid = vm_obj_get_long(appt, 3);
  ASSERT_GT(oid, 0);
  EXPECT_EQ(dev.sql("SELECT prop, value FROM props ORDER BY prop"),
            "10|Lunch\n13|2026-01-02 12:00:00\n16|0\n17|0\n18|2\n22|0\n24|5\n25|0\n");
  qx_poom_log_clear();
  EXPECT_NE(dev.call(fnPOOM_ApptGetByOID, dev.session, {dev.along(oid)}), 0);
  VmObject* back = dev.taken();
  EXPECT_EQ(Device::calls_of("IAppointment"), "0 46 13 15 14 21 18 17 25 24 16 9 22 10 11 12 23");
  EXPECT_EQ(narrow(vm_obj_string_value(back, 4)), "Lunch");
  EXPECT_EQ(vm_obj_get_int(back, 13), 1);
  EXPECT_TRUE(vm_value_is_null(vm_obj_get(back, 8))) << "the item's no-date leaves the variable";
  /* a stored 1 is not private */
  sqlite3* db;
  ASSERT_EQ(sqlite3_open(dev.path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "UPDATE props SET value = 1 WHERE prop = 18", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  dev.call(fnPOOM_ApptGetByOID, dev.session, {dev.along(oid)});
  EXPECT_EQ(vm_obj_get_int(dev.taken(), 13), 0);
}

}  // namespace
