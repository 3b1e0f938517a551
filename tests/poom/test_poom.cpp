/* test_poom.cpp - the Pocket Outlook classes as a script meets them: each export called
 * with a call record, the store's recorded slot calls, and the SQLite file read back with
 * a connection of its own after each step. */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <functional>
#include <map>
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
  std::string path;
  VmObject* session = nullptr;
  std::vector<VmObject*> objects;
  // The device owns the last result until the next call() releases it. An object that must live
  // longer has to be fetched with taken().
  VmValue result{};
  int32_t returned = 0;   /* whether the last call set a result */

  // The store is opened before the session is created, because CreateObject needs it to get its
  // application. A test that uses several devices can name a file for each and so keep their items
  // apart.
  explicit Device(const char* file = "store.db") : path(test_own_dir() + file) {
    EXPECT_EQ(qx_poom_store_open(path.c_str()), 0);
    session = make(POOM_CLASS_SESSION);
    EXPECT_EQ(call(fnPOOM_CreateObject, session), 0);
    EXPECT_EQ(call(fnPOOM_Login, session), 1);
  }
  // The session goes first, while its store is still open, then the objects, and the heap last
  // because values and objects live in it. The failures, the log and the system version are
  // global, so they are reset here and the next test starts from the same state.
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
    // Released before the counts are taken below, so that the old result cannot disturb the
    // balance measured for this call.
    vm_value_release(heap, &result);
    VmCall c{};
    c.heap = heap;
    c.self = self;
    c.argc = (int32_t)args.size();
    c.args = args.data();
    // The live COM references, BSTRs and task blocks are compared before and after the export, so
    // each call in these tests is also a leak check, even where the test ignores its answer.
    long live = qx_com_live_objects(), strings = qx_com_live_strings(), blocks = qx_com_live_task_blocks();
    EXPECT_EQ(fn(&c, c.argc), 1);
    EXPECT_EQ(c.fault, 0);
    if (fn != fnPOOM_CreateObject && fn != fnPOOM_DestroyObject) {   /* these make and drop the application */
      EXPECT_EQ(qx_com_live_objects(), live) << "references balance after every method";
      EXPECT_EQ(qx_com_live_strings(), strings);
      EXPECT_EQ(qx_com_live_task_blocks(), blocks);
    }
    // A by-reference argument belongs to its Ref, which still has to read the array and then frees
    // it. The other arguments were made for this call and end here.
    for (VmValue& a : args)
      if (!vm_event_ref(&a)) vm_value_release(heap, &a);
    result = c.result;
    returned = c.returned;
    // INT and BOOLEAN results are 16 bits with sign, so a low word of 0xFFFA reads as -6. Longs
    // and object words pass unchanged.
    return result.type == VM_T_INT || result.type == VM_T_BOOLEAN ? (int16_t)result.value : result.value;
  }
  // A null pointer gives a null string value, which is not the same as an empty text.
  VmValue text(const char* s) {
    VmValue v;
    vm_string_value(heap, s ? widen(s).c_str() : nullptr, &v);
    return v;
  }
  // The added reference is the one call() gives up when it releases the arguments.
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
    // The record counts years from 1900 and months from 0, so 2 January 2026 is stored as year
    // 126, month 0, day 2.
    VmDateTime t{};
    t.year = (int16_t)(y - 1900), t.month = (uint8_t)(m - 1), t.day = (uint8_t)d, t.hour = (uint8_t)h,
    t.minute = (uint8_t)mi;
    vm_obj_set_datetime(o, n, &t);
  }
  /* One query on the file through a connection of its own: rows as "a|b" lines. */
  std::string sql(const std::string& text) {
    const char* query = text.c_str();
    sqlite3* db;
    // A separate read-only connection sees what has been committed to the file, so a change the
    // store kept to itself would fail the test.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st;
    std::string out;
    EXPECT_EQ(sqlite3_prepare_v2(db, query, -1, &st, nullptr), SQLITE_OK) << query;
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); i++) {
        const unsigned char* t = sqlite3_column_text(st, i);
        // An SQL NULL is written as the word NULL, to tell it from an empty text.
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
    // The blank after the name makes the match cover the whole interface name. The lines "IFolder
    // 8" and "IFolder 1" come out as "8 1".
    std::string line, out, prefix = std::string(itf) + " ";
    while (std::getline(in, line))
      if (line.rfind(prefix, 0) == 0) out += (out.empty() ? "" : " ") + line.substr(prefix.size());
    return out;
  }
};

// Two records count as unset: the null one, where both the date and the time are the null marks,
// and year 0 at 0:00. One minute past midnight is enough to make year 0 a date, and a null year
// with a real hour counts as set too.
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
  // The stored property 18 is 2, and a fetch turns that 2 back into 1. The stored 1 tried further
  // down reads as 0.
  vm_obj_set_int(appt, 13, 1);                     /* private: written as 2 */
  vm_obj_set_long(appt, 17, 5);
  // Switched on after the object is filled, so the log holds the calls of Add and none from the
  // login.
  qx_poom_log_enable(1);
  EXPECT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(appt)}), 1);
  // Compared with the full list in EveryClassFollowsItsOrdersBothWays, the positions 31, 27, 28
  // and 37 are missing, because this item leaves their values empty or unset. The flags and
  // numbers are put even when they are 0, which is where the zero rows in the file come from.
  EXPECT_EQ(Device::calls_of("IAppointment"), "29 34 33 39 38 32 36 26 40 46");
  EXPECT_EQ(Device::calls_of("IPOutlookApp"), "11 1");   /* CreateItem of an appointment */
  int32_t oid = vm_obj_get_long(appt, 3);
  ASSERT_GT(oid, 0);
  EXPECT_EQ(dev.sql("SELECT prop, value FROM props ORDER BY prop"),
            "10|Lunch\n13|2026-01-02 12:00:00\n16|0\n17|0\n18|2\n22|0\n24|5\n25|0\n");
  qx_poom_log_clear();
  EXPECT_NE(dev.call(fnPOOM_ApptGetByOID, dev.session, {dev.along(oid)}), 0);
  VmObject* back = dev.taken();
  // Position 0 is QueryInterface, as in every COM interface, and the gets follow in their own
  // order, not in that of the puts.
  EXPECT_EQ(Device::calls_of("IAppointment"), "0 46 13 15 14 21 18 17 25 24 16 9 22 10 11 12 23");
  EXPECT_EQ(narrow(vm_obj_string_value(back, 4)), "Lunch");
  EXPECT_EQ(vm_obj_get_int(back, 13), 1);
  EXPECT_TRUE(vm_value_is_null(vm_obj_get(back, 8))) << "the item's no-date leaves the variable";
  /* a stored 1 is not private */
  sqlite3* db;
  // Changes the file behind the store's back, so the next fetch also shows that items are read
  // from the file and not from an earlier copy. 1899-12-30 is the zero day of OLE dates.
  ASSERT_EQ(sqlite3_open(dev.path.c_str(), &db), SQLITE_OK);
  sqlite3_exec(db, "UPDATE props SET value = 1 WHERE prop = 18;"
               "UPDATE props SET value = '1899-12-30 00:00:00' WHERE prop = 13", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  dev.call(fnPOOM_ApptGetByOID, dev.session, {dev.along(oid)});
  VmObject* again = dev.taken();
  EXPECT_EQ(vm_obj_get_int(again, 13), 0);
  EXPECT_TRUE(vm_value_is_null(vm_obj_get(again, 7))) << "a date of 0.0 leaves the variable";
}


/* A by-reference argument whose target starts as a null array; its array after the call. */
struct Ref {
  // The device's heap holds the target, so a Ref has to end before its device does.
  Device& dev;
  VmValue arg{};
  explicit Ref(Device& d) : dev(d) {
    VmValue initial;
    vm_null_value(VM_T_ANY, &initial);
    // The argument refers to a separate target. Copies of arg passed to a call therefore reach the
    // same target, and the method's array can be read back here.
    vm_event_arg_ref(dev.heap, &initial, &arg);
  }
  ~Ref() { vm_event_arg_free(dev.heap, &arg); }
  // Null as long as no method has stored an array, which is how the tests see that a failed query
  // left the caller's variable alone.
  VmArray* array() { return vm_value_array(vm_event_ref(&arg)); }
  std::string texts(int var) {   /* variable var of each element, joined by commas */
    std::string out;
    // Array items count from 1. A null array gives an empty text, and so does a null variable of
    // an element.
    VmArray* a = array();
    for (int32_t i = 1; a && i <= a->count; i++)
      out += (i > 1 ? "," : "") + narrow(vm_obj_string_value(vm_value_object(vm_array_item(a, i)), var) ?: u"");
    return out;
  }
};

TEST(PoomContacts, StepsShowInTheFileAsTheyAreMade) {
  Device dev;
  VmObject* ann = dev.make(POOM_CLASS_CONTACT);
  vm_obj_set_string(ann, 6, u"Ann");
  vm_obj_set_string(ann, 7, u"ann@example.org");
  VmObject* bob = dev.make(POOM_CLASS_CONTACT);
  vm_obj_set_string(bob, 6, u"Bob");
  EXPECT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(ann)}), 1);
  EXPECT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(bob)}), 1);
  // Add writes the new item's Oid into variable 3 of the script's object, and the later calls find
  // the stored item by it.
  int32_t a = vm_obj_get_long(ann, 3), b = vm_obj_get_long(bob, 3);
  EXPECT_EQ(dev.sql("SELECT oid, folder FROM items"), std::to_string(a) + "|10\n" + std::to_string(b) + "|10\n");
  // Variables that were never set leave no row: Bob has no address, so only his property 9 is
  // stored. Variable 6 is property 9 and variable 7 is property 10.
  EXPECT_EQ(dev.sql("SELECT oid, prop, value FROM props ORDER BY oid, prop"),
            std::to_string(a) + "|9|Ann\n" + std::to_string(a) + "|10|ann@example.org\n" + std::to_string(b) + "|9|Bob\n");

  /* by index (1-based; 0 and past the end give 0), by Oid (another class's gives 0) */
  dev.call(fnPOOM_ContactGetByIDX, dev.session, {dev.number(2)});
  // The result carries the contact class even when the object is missing, so the type alone does
  // not tell whether an item was found.
  EXPECT_EQ(dev.result.type, POOM_CLASS_CONTACT);
  VmObject* second = dev.taken();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(narrow(vm_obj_string_value(second, 6)), "Bob");
  for (int16_t index : {0, 3}) {
    dev.call(fnPOOM_ContactGetByIDX, dev.session, {dev.number(index)});
    EXPECT_EQ(dev.result.type, POOM_CLASS_CONTACT);
    EXPECT_EQ(dev.result.value, 0) << index;
  }
  EXPECT_EQ(dev.call(fnPOOM_TaskGetByOID, dev.session, {dev.along(a)}), 0);

  /* all, and by restriction; quotes, brackets and SQL text find nothing and change nothing */
  {
    Ref all(dev);
    EXPECT_EQ(dev.call(fnPOOM_ContactGetAll, dev.session, {all.arg}), 1);
    EXPECT_EQ(all.texts(6), "Ann,Bob");
    Ref found(dev);
    // Texts compare without regard to case, so "bob" finds Bob. Ann comes in by the second term,
    // since her property 10 is not empty.
    EXPECT_EQ(dev.call(fnPOOM_ContactGetByCriteria, dev.session, {dev.text("[P9] = \"bob\" OR [P10] <> \"\""), found.arg}), 1);
    EXPECT_EQ(found.texts(6), "Ann,Bob");
  }
  // Takes the items, the properties and the table names, so that a changed row shows as well as a
  // dropped or added table.
  std::string before = dev.sql("SELECT * FROM items") + dev.sql("SELECT * FROM props") + dev.sql("SELECT name FROM sqlite_master");
  for (const char* hostile : {"[P9] = \"x' OR '1'='1\"", "[P9] = \"\"; DROP TABLE items; --\"", "[P9]] = \"Ann\"",
                              "P9 = 'Ann' OR 1=1", "[P9] = \"Ann\" UNION SELECT * FROM props", "\"", "[", ""}) {
    Ref found(dev);
    int16_t code = (int16_t)dev.call(fnPOOM_ContactGetByCriteria, dev.session, {dev.text(hostile), found.arg});
    // A restriction that cannot be parsed answers -8, an empty one -4.
    EXPECT_EQ(code, *hostile ? -8 : -4) << hostile;
    EXPECT_EQ(found.array(), nullptr) << "the caller's variable is left alone";
  }
  EXPECT_EQ(dev.sql("SELECT * FROM items") + dev.sql("SELECT * FROM props") + dev.sql("SELECT name FROM sqlite_master"), before);

  /* changed and saved: an emptied text leaves the stored one; notes and ink round trip */
  vm_obj_set_string(second, 6, u"Robert");
  // The empty text is not put, so the save leaves no row for variable 8 and property 9 stays the
  // one row of this item.
  vm_obj_set_string(second, 8, u"");
  EXPECT_EQ(dev.call(fnPOOMContact_Save, second), 1);
  EXPECT_EQ(dev.sql("SELECT prop, value FROM props WHERE oid = " + std::to_string(b)).c_str() + std::string(), "9|Robert\n");
  dev.call(fnPOOMContact_SetBody, second, {dev.text("caf\xC3\xA9 notes")});
  EXPECT_EQ(dev.returned, 0) << "no result";
  dev.call(fnPOOMContact_GetBody, second);
  EXPECT_EQ(narrow(vm_value_text(&dev.result)), "caf\xC3\xA9 notes");
  EXPECT_EQ(dev.sql(("SELECT typeof(notes), notes FROM items WHERE oid = " + std::to_string(b)).c_str()), "text|caf\xC3\xA9 notes\n");
  dev.call(fnPOOMContact_GetBody, ann);
  EXPECT_EQ(narrow(vm_value_text(&dev.result)), "");
  EXPECT_FALSE(vm_value_is_null(&dev.result)) << "no notes: an empty string, not a null one";
  dev.call(fnPOOMContact_GetBodyInk, ann);
  ASSERT_NE(dev.result.value, 0);
  // An ink blob begins with a 32-bit byte count, so an item without ink gives a blob of count 0
  // and not a null one.
  EXPECT_EQ(*(uint32_t*)dev.result.value, 0u);
  // Seven bytes are 4 for the count and 3 for the data. The block becomes the argument's own, and
  // call() releases it with the value.
  uint8_t* ink = (uint8_t*)vm_mem_alloc(dev.heap, 7, 0);
  uint32_t three = 3;
  memcpy(ink, &three, 4);
  // The zero byte in the middle would cut the data short if it were handled as text. The file then
  // holds the three bytes without their count.
  memcpy(ink + 4, "\x01\x00\xFF", 3);
  VmValue blob{(intptr_t)ink, VM_VF_POINTER, VM_T_BLOB};
  dev.call(fnPOOMContact_SetBodyInk, ann, {blob});
  dev.call(fnPOOMContact_GetBodyInk, ann);
  EXPECT_EQ(*(uint32_t*)dev.result.value, 3u);
  EXPECT_EQ(memcmp((uint8_t*)dev.result.value + 4, "\x01\x00\xFF", 3), 0);
  EXPECT_EQ(dev.sql(("SELECT hex(ink) FROM items WHERE oid = " + std::to_string(a)).c_str()), "0100FF\n");

  /* removed: the object is unlinked; a second remove answers -6 */
  EXPECT_EQ(dev.call(fnPOOM_Remove, dev.session, {dev.object(bob)}), 1);
  // With variable 3 back at 0 the object counts as not stored, which is what makes the second
  // Remove answer -6. The item's property rows go along with it.
  EXPECT_EQ(vm_obj_get_long(bob, 3), 0);
  EXPECT_EQ(dev.call(fnPOOM_Remove, dev.session, {dev.object(bob)}), -6);
  EXPECT_EQ(dev.sql("SELECT count(*) FROM items"), "1\n");
  EXPECT_EQ(dev.sql(("SELECT count(*) FROM props WHERE oid = " + std::to_string(b)).c_str()), "0\n");
}

// The same text is saved under both versions. Before version 5 the notes become a Windows-1252
// blob: 80 for the euro, 35 for the 5, E0 for the accented a, 3F for the snowman that code page
// lacks, and a closing 00. From version 5 on they stay text.
TEST(PoomNotes, SetBodyRewritesAnsiNotesOnlyBeforeVersionFive) {
  for (int major : {4, 5}) {
    SCOPED_TRACE(major);
    Device dev(major == 4 ? "four.db" : "five.db");
    // The version has to be set before SetBody, which depends on it. The device's destructor puts
    // it back to 5.0.
    qx_set_os_version((DWORD)major, major == 4 ? 2 : 0);
    VmObject* task = dev.make(POOM_CLASS_TASK);
    vm_obj_set_string(task, 4, u"Pay");
    ASSERT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(task)}), 1);
    dev.call(fnPOOMTask_SetBody, task, {dev.text("\xE2\x82\xAC" "5 \xC3\xA0 \xE2\x98\x83")});   /* euro, a-grave, snowman */
    std::string stored = dev.sql("SELECT typeof(notes), hex(notes) FROM items");
    if (major == 4)
      EXPECT_EQ(stored, "blob|803520E0203F00\n");   /* Windows-1252, '?' for what it lacks, one zero */
    else
      EXPECT_EQ(stored, "text|" + dev.sql("SELECT hex('\xE2\x82\xAC" "5 \xC3\xA0 \xE2\x98\x83')"));
    dev.call(fnPOOMTask_GetBody, task);
    // What the conversion replaced is lost for good: under version 4 the snowman reads back as a
    // question mark.
    EXPECT_EQ(narrow(vm_value_text(&dev.result)), major == 4 ? "\xE2\x82\xAC" "5 \xC3\xA0 ?" : "\xE2\x82\xAC" "5 \xC3\xA0 \xE2\x98\x83");
  }
}

TEST(PoomAppointments, RecipientsAndRecurrence) {
  Device dev;
  VmObject* ann = dev.make(POOM_CLASS_CONTACT);
  vm_obj_set_string(ann, 6, u"Ann Lee");
  vm_obj_set_string(ann, 7, u"ann@example.org");
  ASSERT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(ann)}), 1);
  VmObject* appt = dev.make(POOM_CLASS_APPT);
  vm_obj_set_string(appt, 4, u"Review");
  EXPECT_EQ(dev.call(fnPOOMAppt_RecipientAdd, appt, {dev.text("Zed")}), -6) << "not stored yet";
  ASSERT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(appt)}), 1);
  std::string oid = std::to_string(vm_obj_get_long(appt, 3));

  // With an address given, the recipient is stored as it stands and no contact is looked up.
  EXPECT_EQ(dev.call(fnPOOMAppt_RecipientAdd, appt, {dev.text("Zed"), dev.text("zed@example.org")}), 1);
  // The match with "Ann Lee" ignores case. The stored row keeps the name as the script spelled it
  // and takes the address from the contact.
  EXPECT_EQ(dev.call(fnPOOMAppt_RecipientAdd, appt, {dev.text("ann lee")}), 1) << "resolved from the contacts";
  EXPECT_EQ(dev.call(fnPOOMAppt_RecipientAdd, appt, {dev.text("Nobody")}), -5) << "unresolved: not saved";
  EXPECT_EQ(dev.call(fnPOOMAppt_RecipientAdd, appt, {dev.text("")}), -4);
  EXPECT_EQ(dev.sql("SELECT seq, name, address FROM recipients"), "1|Zed|zed@example.org\n2|ann lee|ann@example.org\n");
  {
    Ref all(dev);
    EXPECT_EQ(dev.call(fnPOOMAppt_RecipientGetAll, appt, {all.arg}), 1);
    EXPECT_EQ(all.texts(3), "Zed,ann lee");
    EXPECT_EQ(all.texts(2), "zed@example.org,ann@example.org");
  }
  VmObject* recip = dev.make(POOM_CLASS_RECIP);
  vm_obj_set_string(recip, 3, u"ZED");
  // Removal compares name and address without regard to case, so this finds the stored Zed. After
  // that there is nothing left to match, and the repeat answers -8.
  vm_obj_set_string(recip, 2, u"Zed@Example.ORG");
  EXPECT_EQ(dev.call(fnPOOMAppt_RecipientRemove, appt, {dev.object(recip)}), 1);
  EXPECT_EQ(dev.call(fnPOOMAppt_RecipientRemove, appt, {dev.object(recip)}), -8);
  EXPECT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(recip)}), -4) << "a recipient is no item";
  // The recipients are numbered anew after a removal: ann lee moves from 2 to 1.
  EXPECT_EQ(dev.sql("SELECT seq, name FROM recipients"), "1|ann lee\n");

  /* a pattern comes back also for an appointment that does not recur */
  EXPECT_NE(dev.call(fnPOOMAppt_RecurrenceGet, appt), 0);
  VmObject* pattern = dev.taken();
  ASSERT_NE(pattern, nullptr);
  vm_obj_set_long(pattern, 2, 1);            /* weekly */
  vm_obj_set_int(pattern, 10, 3);
  dev.set_date(pattern, 3, 2026, 1, 5, 9, 0);
  EXPECT_EQ(dev.call(fnPOOMAppt_RecurrenceSet, appt, {dev.object(pattern)}), 1);
  // Variable 2 of the pattern is stored as property 7, variable 3 as 8 and variable 10 as 15. The
  // reading below goes the same way back.
  EXPECT_EQ(dev.sql("SELECT prop, value FROM pattern WHERE prop IN (7, 8, 15)"), "7|1\n8|2026-01-05 09:00:00\n15|3\n");
  dev.call(fnPOOMAppt_RecurrenceGet, appt);
  VmObject* again = dev.taken();
  EXPECT_EQ(vm_obj_get_long(again, 2), 1);
  EXPECT_EQ(vm_obj_get_int(again, 10), 3);
  EXPECT_EQ(dev.call(fnPOOMAppt_RecurrenceClear, appt), 1);
  EXPECT_EQ(dev.sql("SELECT count(*) FROM pattern"), "0\n");
  EXPECT_EQ(dev.call(fnPOOMAppt_Send, appt), 1);
  EXPECT_EQ(dev.sql("SELECT oid, action FROM actions"), oid + "|send\n");
}

TEST(PoomSession, FailuresAndDestroyedSessions) {
  Device dev;
  VmObject* task = dev.make(POOM_CLASS_TASK);
  EXPECT_EQ(dev.call(fnPOOMTask_Save, task), -6) << "no Oid: -6 before any application check";
  vm_obj_set_string(task, 4, u"Call");
  // Armed for the first call of that position only, so the second Add below gets through with the
  // same object.
  qx_poom_fail("ITask", 37, 1);              /* the save of the new item fails */
  EXPECT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(task)}), -5);
  // The failed save must not leave a half-made item in the file.
  EXPECT_EQ(dev.sql("SELECT count(*) FROM items"), "0\n");
  ASSERT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(task)}), 1);
  {
    Ref none(dev);
    EXPECT_EQ(dev.call(fnPOOM_ApptGetAll, dev.session, {none.arg}), 1);
    // A query that finds nothing still stores an array, one without elements. A script can
    // therefore tell no items from a failed query, which stores none.
    ASSERT_NE(none.array(), nullptr);
    EXPECT_EQ(none.array()->count, 0);
  }
  // Makes the application's logon call fail, which Login answers with -3.
  qx_poom_fail("IPOutlookApp", 7, 1);
  EXPECT_EQ(dev.call(fnPOOM_Login, dev.session), -3);
  /* an item of a destroyed session: -2 (-6 where the Oid comes first and is 0) */
  dev.call(fnPOOM_DestroyObject, dev.session);
  // The task still has its Oid from the second Add, so the check for an Oid passes and the missing
  // application answers -2.
  EXPECT_EQ(dev.call(fnPOOMTask_Display, task), -2);
  EXPECT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(task)}), -2);
  EXPECT_EQ(dev.call(fnPOOM_ReceiveIR, dev.session), -1);
  EXPECT_EQ(dev.call(fnPOOM_CreateObject, dev.session), 0);   /* the fixture's teardown destroys it */
}


/* Each class's slots in both directions: every variable set, the puts of Add (or of
 * RecurrenceSet) and the gets of a fetch in their orders. */
TEST(PoomMapping, EveryClassFollowsItsOrdersBothWays) {
  // Writes a run of positions with a blank before each, so that it can follow a literal: seq(59,
  // 61) gives " 59 60 61".
  auto seq = [](int from, int to) {
    std::string s;
    for (int p = from; p <= to; p++) s += " " + std::to_string(p);
    return s;
  };
  struct Case {
    uint16_t class_id;
    const char* itf;
    int (*get)(VmCall*, int32_t);
    std::string puts, gets;
  } cases[] = {
      {POOM_CLASS_APPT, "IAppointment", fnPOOM_ApptGetByOID, "29 31 34 33 39 38 32 36 26 27 28 37 40 46",
       "0 46 13 15 14 21 18 17 25 24 16 9 22 10 11 12 23"},
      {POOM_CLASS_TASK, "ITask", fnPOOM_TaskGetByOID, "26 27 35 28 36 30 33 29 31 24 25 34 37 42",
       "0 42 12 13 14 22 15 23 17 9 16 18 20 10 11 21"},
      {POOM_CLASS_CONTACT, "IContact", fnPOOM_ContactGetByOID, "57 58" + seq(59, 102) + " 104 105 106 107 111",
       "0 111 7 8" + seq(9, 52) + " 54 55 56"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.itf);
    Device dev;
    VmObject* o = dev.make(c.class_id);
    // Starts at 4 because variable 3 is the Oid, which Add fills in. The declared type chooses the
    // value, so one loop serves the three classes, and variables of other types stay unset.
    for (int n = 4; n <= 52; n++) {
      switch (vm_obj_var_type(o, n)) {
        case VM_T_STRING: vm_obj_set_string(o, n, widen("v" + std::to_string(n)).c_str()); break;
        // The day runs from 1 to 28, which is valid in every month: variable 27 gets 28 and
        // variable 28 gets 1.
        case VM_T_DATETIME: dev.set_date(o, n, 2026, 1, n % 28 + 1, 8, 0); break;
        case VM_T_LONG: vm_obj_set_long(o, n, n); break;
        case VM_T_BOOLEAN: vm_obj_set_int(o, n, 1); break;
        default: break;
      }
    }
    qx_poom_log_enable(1);
    ASSERT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(o)}), 1);
    EXPECT_EQ(Device::calls_of(c.itf), c.puts);
    // Drops the calls of Add, so that the next comparison sees the fetch alone.
    qx_poom_log_clear();
    dev.call(c.get, dev.session, {dev.along(vm_obj_get_long(o, 3))});
    VmObject* back = dev.taken();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Device::calls_of(c.itf), c.gets);
    for (int n = 3; n <= 52; n++) {   /* what was written reads back; read-only ones are not written */
      // These variables have a get but no put. The values set above must not reach the file, so
      // the fetched object has 0 there.
      bool read_only = c.class_id == POOM_CLASS_APPT ? (n == 9 || n == 12 || n == 14)
                       : c.class_id == POOM_CLASS_TASK ? (n == 6 || n == 10) : false;
      if (read_only) {
        EXPECT_EQ(vm_obj_get_long(back, n), 0) << n;
        continue;
      }
      const VmValue* was = vm_obj_get(o, n);
      const VmValue* now = vm_obj_get(back, n);
      if (!was || vm_value_is_null(was) || !now || vm_value_is_null(now)) continue;
      // Texts compare by content and dates by their whole record, because the value word of either
      // is a pointer that differs between two objects.
      if (was->type == VM_T_STRING) EXPECT_EQ(narrow(vm_value_text(now)), narrow(vm_value_text(was))) << n;
      else if (was->type == VM_T_DATETIME) EXPECT_EQ(memcmp((void*)was->value, (void*)now->value, sizeof(VmDateTime)), 0) << n;
      else EXPECT_EQ(vm_obj_get_long(back, n), vm_obj_get_long(o, n)) << n;
    }
  }
  /* recurrence and recipients */
  Device dev;
  VmObject* appt = dev.make(POOM_CLASS_APPT);
  ASSERT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(appt)}), 1);
  VmObject* pattern = dev.make(POOM_CLASS_RECURR);
  // Numbers differ from one variable to the next and flags are 1, so a value stored under the
  // wrong property would show in the comparison below.
  for (int n = 2; n <= 14; n++) {
    uint16_t type = vm_obj_var_type(pattern, n);
    if (type == VM_T_DATETIME) dev.set_date(pattern, n, 2026, 2, n, 0, 0);
    else if (type == VM_T_INT || type == VM_T_BOOLEAN) vm_obj_set_int(pattern, n, 1);
    else vm_obj_set_long(pattern, n, n);
  }
  qx_poom_log_enable(1);
  EXPECT_EQ(dev.call(fnPOOMAppt_RecurrenceSet, appt, {dev.object(pattern)}), 1);
  // The pattern has its own order too, and the put and get lists run in parallel: 21 goes with 8,
  // 24 with 11, 25 with 12.
  EXPECT_EQ(Device::calls_of("IRecurrencePattern"), "21 24 22 23 20 26 27 30 31 28 29 32 25");
  qx_poom_log_clear();
  dev.call(fnPOOMAppt_RecurrenceGet, appt);
  VmObject* back = dev.taken();
  EXPECT_EQ(Device::calls_of("IRecurrencePattern"), "8 11 9 10 7 13 14 17 18 15 16 19 12");
  for (int n = 2; n <= 14; n++) EXPECT_EQ(vm_obj_get_long2(back, n) + vm_obj_get_int(back, n),
                                          vm_obj_get_long2(pattern, n) + vm_obj_get_int(pattern, n)) << n;
  ASSERT_EQ(dev.call(fnPOOMAppt_RecipientAdd, appt, {dev.text("Zed"), dev.text("z@x.org")}), 1);
  qx_poom_log_clear();
  Ref all(dev);
  EXPECT_EQ(dev.call(fnPOOMAppt_RecipientGetAll, appt, {all.arg}), 1);
  EXPECT_EQ(Device::calls_of("IRecipient"), "9 8");
}

/* A script object's variables as text: type, null, and the value (texts and dates by content). */
std::string described(VmObject* o) {
  std::string out;
  // Called without a buffer, this gives the number of the class's variables alone.
  int32_t count = vm_class_var_types(vm_object_class(o), nullptr, 0);
  for (int32_t n = 1; n <= count; n++) {
    const VmValue* v = vm_obj_get(o, n);
    out += " " + std::to_string(n) + ":";
    if (!v) {
      out += "none";
      continue;
    }
    out += std::to_string(v->type);
    if (vm_value_is_null(v)) {
      out += "/null";
    } else if (v->type == VM_T_STRING) {
      out += "'" + narrow(vm_value_text(v)) + "'";
    } else if (v->type == VM_T_DATETIME || v->type == VM_T_DATE || v->type == VM_T_TIME) {
      // The value word of a date points to its record. Its bytes are written out one by one, so
      // two objects with equal dates give equal text.
      const uint8_t* b = (const uint8_t*)v->value;
      for (size_t k = 0; k < sizeof(VmDateTime); k++) out += (k ? "." : "=") + std::to_string(b[k]);
    } else {
      out += "=" + std::to_string(v->value);
    }
  }
  return out;
}

/* Items read by every query are what their slots read one by one: each query run as it is
 * and again with the slot calls recorded (which has every slot called), over items of each
 * class written straight into the file with values of every storage kind at every property
 * (texts beyond ASCII, empty texts, numbers, dates as text and as out-of-range numbers) and
 * one item without any. */
TEST(PoomMapping, ItemsReadAtOnceHoldWhatTheSlotsRead) {
  struct Kind {
    int folder;
    const char* itf;
    int (*all)(VmCall*, int32_t);
    int (*criteria)(VmCall*, int32_t);
    int (*by_oid)(VmCall*, int32_t);
    int (*by_index)(VmCall*, int32_t);
  } kinds[] = {
      {olFolderContacts, "IContact", fnPOOM_ContactGetAll, fnPOOM_ContactGetByCriteria, fnPOOM_ContactGetByOID,
       fnPOOM_ContactGetByIDX},
      {olFolderCalendar, "IAppointment", fnPOOM_ApptGetAll, fnPOOM_ApptGetByCriteria, fnPOOM_ApptGetByOID,
       fnPOOM_ApptGetByIDX},
      {olFolderTasks, "ITask", fnPOOM_TaskGetAll, fnPOOM_TaskGetByCriteria, fnPOOM_TaskGetByOID, fnPOOM_TaskGetByIDX},
  };
  Device dev;
  // Six items take the six kinds of value in rotation, and the seventh is the one without
  // properties.
  const int kItems = 7;
  {
    sqlite3* db;
    // Written through a connection of the test's own, because the exports could not store values
    // of a wrong kind at a property. It is closed before the first query runs.
    ASSERT_EQ(sqlite3_open_v2(dev.path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // The kinds are filled one after the other in a new file, so contacts get the Oids 1 to 7,
    // appointments 8 to 14 and tasks 15 to 21. The Oid loop below counts on this.
    for (const Kind& k : kinds)
      for (int j = 0; j < kItems; j++) {
        std::string item = "INSERT INTO items(folder) VALUES(" + std::to_string(k.folder) + ")";
        ASSERT_EQ(sqlite3_exec(db, item.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        std::string oid = std::to_string(sqlite3_last_insert_rowid(db)), sql;
        for (int key = 7; j < kItems - 1 && key <= 60; key++) {
          std::string value;
          // Adding j shifts the choice by one from item to item, so each property meets all six
          // kinds. Property 7 is -7 in the first item, a date text in the second and 0.0 in the
          // third.
          switch ((key + j) % 6) {
            case 0: value = "'Ünï ☃ 😀 " + std::to_string(key) + "'"; break;
            case 1: value = std::to_string(key % 3 == 0 ? 2 : key % 3 == 1 ? -key : 0); break;
            case 2: value = "'2026-03-" + std::to_string(key % 28 + 1) + " 10:20:30'"; break;
            case 3: value = "0.0"; break;
            case 4: value = "''"; break;
            case 5: value = "3000000.5"; break;
          }
          sql += "INSERT INTO props VALUES(" + oid + ", " + std::to_string(key) + ", " + value + ");";
        }
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
      }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.itf);
    // Collects everything the class's queries return as one text, so that the two ways of reading
    // can be compared at once. The log is cleared at the start and not at the end, because the
    // calls of the recorded run are looked at afterwards.
    auto run = [&](bool recorded) {
      qx_poom_log_clear();
      qx_poom_log_enable(recorded);
      std::string out;
      auto array = [&](Ref& r) {
        VmArray* a = r.array();
        // A missing array is written as -1, to keep it apart from one without elements.
        out += "\n" + std::to_string(a ? a->count : -1) + ":";
        for (int32_t i = 1; a && i <= a->count; i++) out += "\n" + described(vm_value_object(vm_array_item(a, i)));
      };
      {
        Ref all(dev);
        EXPECT_EQ(dev.call(k.all, dev.session, {all.arg}), 1);
        array(all);
      }
      for (const char* restriction : {"[Oid] >= 1", "[P10] <> \"zz\""}) {
        Ref found(dev);
        // The answer is not checked here. What matters is that both runs give the same objects, or
        // equally none.
        dev.call(k.criteria, dev.session, {dev.text(restriction), found.arg});
        array(found);
      }
      // The first Oid of this kind: the place in the table times 7, plus 1, so 8 for appointments.
      int32_t first = (int32_t)(&k - kinds) * kItems + 1;
      for (int32_t oid = first; oid < first + kItems; oid++) {
        dev.call(k.by_oid, dev.session, {dev.along(oid)});
        VmObject* o = dev.taken();
        out += "\n" + (o ? described(o) : "none");
      }
      for (int16_t n = 1; n <= kItems; n++) {
        dev.call(k.by_index, dev.session, {dev.number(n)});
        VmObject* o = dev.taken();
        out += "\n" + (o ? described(o) : "none");
      }
      qx_poom_log_enable(0);
      return out;
    };
    std::string at_once = run(false);
    // Has to be the second run, since the next check reads the log it leaves.
    std::string by_slots = run(true);
    EXPECT_NE(Device::calls_of(k.itf).find(" 10 11"), std::string::npos) << "the recorded run called the slots";
    // Shows that texts beyond ASCII really came through. Two runs that had both lost them would
    // still be equal.
    EXPECT_NE(by_slots.find("☃"), std::string::npos);
    EXPECT_EQ(at_once, by_slots);
  }
}

/* Objects made at once are whole or not made: each VM allocation of a query made to fail in
 * turn, the query answers all its objects as an unfailed run gives them, or a failure with
 * no array and no object (the leak checks after each call and at the end see the rest). */
TEST(PoomMapping, ItemsReadAtOnceUnderFailedAllocationsAreWholeOrAbsent) {
  Device dev;
  for (const char* name : {"Ann", "Bob", "Cy"}) {
    VmObject* o = dev.make(POOM_CLASS_CONTACT);
    vm_obj_set_string(o, 6, widen(name).c_str());
    vm_obj_set_string(o, 10, u"Ltd");
    dev.set_date(o, 4, 2026, 5, 1);
    ASSERT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(o)}), 1);
  }
  /* Makes the call with its allocation n made to fail (0: none): whether
     one was refused. */
  auto failing = [](size_t n, auto&& call) {
    // The counter of refused allocations rises only if the call got as far as its allocation n,
    // which tells the loop below when it has passed the last one.
    size_t failed = vm_test_failed_allocations();
    vm_test_fail_allocation(n);
    call();
    bool refused = vm_test_failed_allocations() != failed;
    // Disarmed before the result is described, so the test's own work cannot be hit.
    vm_test_fail_allocation(0);
    return refused;
  };
  auto texts = [](VmArray* a) {
    std::string out;
    for (int32_t i = 1; a && i <= a->count; i++) out += described(vm_value_object(vm_array_item(a, i))) + "\n";
    return out;
  };
  struct Query {
    const char* name;
    // Runs the query with allocation n failing and gives back its objects as text. The lookup by
    // Oid has no code of its own, so it reports 1 for an object and 0 for none.
    std::function<std::string(size_t n, int16_t* code, bool* refused)> run;   /* the objects given */
  } queries[] = {
      {"all",
       [&](size_t n, int16_t* code, bool* refused) {
         Ref all(dev);
         *refused = failing(n, [&] { dev.call(fnPOOM_ContactGetAll, dev.session, {all.arg}); });
         *code = (int16_t)dev.result.value;
         return texts(all.array());
       }},
      {"by restriction",
       [&](size_t n, int16_t* code, bool* refused) {
         Ref found(dev);
         // Made before the failure is armed, so that the allocations counted are those of the
         // query and not of its argument.
         VmValue restriction = dev.text("[P13] = \"ltd\"");
         *refused = failing(n, [&] { dev.call(fnPOOM_ContactGetByCriteria, dev.session, {restriction, found.arg}); });
         *code = (int16_t)dev.result.value;
         return texts(found.array());
       }},
      {"by Oid",
       [&](size_t n, int16_t* code, bool* refused) {
         *refused = failing(n, [&] { dev.call(fnPOOM_ContactGetByOID, dev.session, {dev.along(2)}); });
         // Taken over by the device, so the object can still be described and is released with the
         // others.
         VmObject* o = dev.taken();
         *code = o ? 1 : 0;
         return o ? described(o) : std::string();
       }},
  };
  for (const Query& q : queries) {
    SCOPED_TRACE(q.name);
    int16_t code = 0;
    bool refused = false;
    // An n of 0 fails nothing and gives the answer that the failing runs are measured against.
    std::string whole = q.run(0, &code, &refused);
    ASSERT_EQ(code, 1);
    ASSERT_NE(whole, "");
    for (size_t n = 1;; n++) {
      SCOPED_TRACE(n);
      std::string got = q.run(n, &code, &refused);
      if (!refused) break;                /* the query made fewer allocations: each was failed once */
      // A query may survive a refused allocation, but then its answer has to be complete. With
      // another code it must have given nothing, since two contacts out of three would look to a
      // script like the full answer.
      if (code == 1) EXPECT_EQ(got, whole);
      else EXPECT_EQ(got, "");
    }
  }
}

/* Every slot call of a run of methods made to fail in turn: each method answers, and no
 * reference, BSTR or task block is left (Device::call checks after every method). */
TEST(PoomFailures, EachRecordedCallFailingLeavesNothingBehind) {
  // A fixed walk through the appointment methods, made the same way each time so that the recorded
  // calls can be found again. The answers are not looked at, because under a failure many steps
  // fail as they should. The checks are those inside call().
  auto play = [](Device& dev) {
    VmObject* appt = dev.make(POOM_CLASS_APPT);
    vm_obj_set_string(appt, 4, u"Review");
    dev.call(fnPOOM_Add, dev.session, {dev.object(appt)});
    dev.call(fnPOOMAppt_Save, appt);
    dev.call(fnPOOMAppt_SetBody, appt, {dev.text("notes")});
    dev.call(fnPOOMAppt_GetBody, appt);
    dev.call(fnPOOMAppt_GetBodyInk, appt);
    dev.call(fnPOOMAppt_RecipientAdd, appt, {dev.text("Zed"), dev.text("z@x.org")});
    // No contact has this name, so the walk also covers the path of a recipient that cannot be
    // resolved.
    dev.call(fnPOOMAppt_RecipientAdd, appt, {dev.text("Nobody")});
    VmObject* recip = dev.make(POOM_CLASS_RECIP);
    vm_obj_set_string(recip, 3, u"zed");
    vm_obj_set_string(recip, 2, u"Z@X.ORG");
    dev.call(fnPOOMAppt_RecipientRemove, appt, {dev.object(recip)});
    {
      Ref all(dev), found(dev), recips(dev);
      dev.call(fnPOOM_ApptGetAll, dev.session, {all.arg});
      dev.call(fnPOOM_ApptGetByCriteria, dev.session, {dev.text("[P10] = \"review\""), found.arg});
      dev.call(fnPOOMAppt_RecipientGetAll, appt, {recips.arg});
    }
    dev.call(fnPOOMAppt_RecurrenceGet, appt);
    // With a call failing there may be no pattern to hand on.
    if (VmObject* pattern = dev.taken()) dev.call(fnPOOMAppt_RecurrenceSet, appt, {dev.object(pattern)});
    dev.call(fnPOOM_ApptGetByIDX, dev.session, {dev.number(1)});
    dev.taken();
    dev.call(fnPOOM_AddToIR, dev.session, {dev.object(appt)});
    dev.call(fnPOOM_Remove, dev.session, {dev.object(appt)});
  };
  std::vector<std::pair<std::string, int>> calls;   /* (interface, position) in order */
  {
    Device dev("walk.db");
    // Recording begins after the constructor has logged in, and the failing runs arm their failure
    // at the same point, so the calls of the login are left out of both.
    qx_poom_log_enable(1);
    play(dev);
    std::istringstream in(qx_poom_log());
    std::string itf;
    int position;
    std::string rest;
    while (in >> itf >> position && std::getline(in, rest)) calls.emplace_back(itf, position);
  }
  // A recording that came back empty or cut short would let the loop below pass without testing
  // anything.
  ASSERT_GT(calls.size(), 100u);
  std::map<std::pair<std::string, int>, int> seen;
  for (auto& call : calls) {
    // Counts how often this call has come up so far: the third record of the same interface and
    // position makes the third such call fail.
    int nth = ++seen[call];
    SCOPED_TRACE(call.first + " " + std::to_string(call.second) + " #" + std::to_string(nth));
    // A file of its own for each run, numbered by the call's place in the list, so that an item
    // left by an earlier failure cannot change the walk.
    Device dev(("walk" + std::to_string(&call - calls.data()) + ".db").c_str());
    qx_poom_fail(call.first.c_str(), call.second, nth);
    play(dev);
    // The runs after a first failure would mostly repeat its report, so the walk stops there.
    if (testing::Test::HasFailure()) break;
  }
}


// The device's own session is created first, while the store is open. The second session then
// finds no store, and its methods must answer with their codes instead of calling through the null
// application in variable 1.
TEST(PoomSession, WithoutAStoreThereIsNoApplication) {
  Device dev;
  qx_poom_store_close();
  VmObject* lone = dev.make(POOM_CLASS_SESSION);
  EXPECT_EQ(dev.call(fnPOOM_CreateObject, lone), 0);
  EXPECT_EQ(vm_obj_get_ptr(lone, 1), nullptr);
  EXPECT_EQ(qx_com_init_depth(), 1) << "the fixture's session only: COM was left again";
  VmObject* task = dev.make(POOM_CLASS_TASK);
  EXPECT_EQ(dev.call(fnPOOM_Login, lone), -2);
  EXPECT_EQ(dev.call(fnPOOM_Add, lone, {dev.object(task)}), -2);
  // The infrared transfers answer -1 for a missing application, where Login, Add and the queries
  // answer -2.
  EXPECT_EQ(dev.call(fnPOOM_ReceiveIR, lone), -1);
  EXPECT_EQ(dev.call(fnPOOM_SendIR, lone), -1);
  Ref all(dev);
  EXPECT_EQ(dev.call(fnPOOM_TaskGetAll, lone, {all.arg}), -2);
  EXPECT_EQ(all.array(), nullptr);
  // Destroying a session that never had an application is harmless and still answers 0.
  EXPECT_EQ(dev.call(fnPOOM_DestroyObject, lone), 0);
}

TEST(PoomInfrared, ItemsBeamToThePeerAndBack) {
  Device dev;
  std::string peer = test_own_dir() + "peer.db";
  // The peer is a second store file, standing for the device at the other end of the infrared
  // link.
  ASSERT_EQ(qx_poom_peer_open(peer.c_str()), 0);
  VmObject* appt = dev.make(POOM_CLASS_APPT);
  vm_obj_set_string(appt, 4, u"Beamed");
  ASSERT_EQ(dev.call(fnPOOM_Add, dev.session, {dev.object(appt)}), 1);
  qx_poom_log_enable(1);
  EXPECT_EQ(dev.call(fnPOOM_AddToIR, dev.session, {dev.object(appt)}), 1);
  EXPECT_EQ(Device::calls_of("IFolder"), "8 1") << "added as an appointment";
  // AddToIR only lists the item in the file, as Oid 1 of type 1. SendIR copies the listed items to
  // the peer and empties the list.
  EXPECT_EQ(dev.sql("SELECT oid, type FROM infrared"), "1|1\n");
  EXPECT_EQ(dev.call(fnPOOM_SendIR, dev.session), 1);
  EXPECT_EQ(dev.sql("SELECT count(*) FROM infrared"), "0\n");
  sqlite3* db;
  ASSERT_EQ(sqlite3_open(peer.c_str(), &db), SQLITE_OK);
  // Answers the first column of the first row, or an empty text when there is no row or the value
  // is NULL.
  auto one = [&](const char* q) {
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, q, -1, &st, nullptr);
    std::string out = sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0) ? (const char*)sqlite3_column_text(st, 0) : "";
    sqlite3_finalize(st);
    return out;
  };
  EXPECT_EQ(one("SELECT value FROM props WHERE prop = 10"), "Beamed");
  /* the peer lists its item for us; ReceiveIR copies it in */
  sqlite3_exec(db, "INSERT INTO infrared VALUES(1, 1)", nullptr, nullptr, nullptr);
  // Closed before ReceiveIR, so that this connection cannot stand in the way of the store's own
  // access to the peer's file.
  sqlite3_close(db);
  EXPECT_EQ(dev.call(fnPOOM_ReceiveIR, dev.session), 1);
  // The received item is a new one with Oid 2. The original stays, and nothing is merged although
  // the texts are equal.
  EXPECT_EQ(dev.sql("SELECT i.oid, p.value FROM items i JOIN props p USING (oid) WHERE prop = 10"), "1|Beamed\n2|Beamed\n");
  VmObject* unsaved = dev.make(POOM_CLASS_CONTACT);
  EXPECT_EQ(dev.call(fnPOOM_AddToIR, dev.session, {dev.object(unsaved)}), -6);
  // The device's destructor closes its own store but not the peer, so the test has to.
  qx_poom_peer_close();
}

}  // namespace
