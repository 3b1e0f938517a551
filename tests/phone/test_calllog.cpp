/* test_calllog.cpp - the simulated call log behind "phone.dll" as its callers meet it
 * (appended entries read back through a handle, seeking from either end, the log's edges),
 * and the CallLog and DeviceInfo classes as a script meets them. */
#include <gtest/gtest.h>

#include <string>

#include "qxdevice.h"
#include "script.h"
#include "support/text.h"

namespace {

// Checks the simulated call log on two levels. The CallLogSim tests call the functions of
// "phone.dll" directly through a log handle; the CallLog and DeviceInfo tests go through a Script
// and look at the result, its null mark and the array or object handed back. The log and the set
// of installed functions are reached without a handle and so are shared between tests, which is
// why both fixtures clear and install on entry and undo it on exit. Both exits also expect no open
// log handle, so a test using a fixture is a leak check as well.
template <class F>
F bound(HMODULE module, const char16_t* name) {
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddressW(module, name)));
}

/* "phone.dll" installed with every function and an empty log; all undone at the end. */
struct PhoneLibrary {
  HMODULE module;
  QxPhoneOpenCallLog open;
  QxPhoneCloseCallLog close;
  QxPhoneGetCallLogEntry get;
  QxPhoneSeekCallLog seek;
  PhoneLibrary() {
    qx_calllog_clear();
    qx_calllog_sim_install(QX_CALLLOG_FN_ALL);
    // The library is loaded after the install, which puts the functions there to be found. A
    // lookup that fails leaves a null pointer, so a test has to check the pointers before calling
    // through them.
    module = LoadLibraryW(u"phone.dll");
    open = bound<QxPhoneOpenCallLog>(module, u"PhoneOpenCallLog");
    close = bound<QxPhoneCloseCallLog>(module, u"PhoneCloseCallLog");
    get = bound<QxPhoneGetCallLogEntry>(module, u"PhoneGetCallLogEntry");
    seek = bound<QxPhoneSeekCallLog>(module, u"PhoneSeekCallLog");
  }
  ~PhoneLibrary() {
    FreeLibrary(module);
    // A test must close its log before the fixture goes; a handle still open is reported here,
    // before the log is taken down.
    EXPECT_EQ(qx_calllog_open_handles(), 0);
    qx_calllog_sim_install(0);
    qx_calllog_clear();
  }
};

CALLLOGENTRY call(int32_t direction, DWORD flags, const char16_t* number, const char16_t* name) {
  // The times follow from the number of entries already in the log: with two appended, the next
  // record starts at 2000 and ends at 2500. Records built before any append share the same times.
  // The texts are borrowed, so they must live until the record has been appended.
  CALLLOGENTRY e{};
  e.start = FILETIME{1000u * (DWORD)qx_calllog_count(), 1};
  e.end = FILETIME{1000u * (DWORD)qx_calllog_count() + 500, 1};
  e.direction = direction;
  e.flags = flags;
  e.number = const_cast<WCHAR*>(number);
  e.name = const_cast<WCHAR*>(name);
  return e;
}

TEST(CallLogSim, AppendedEntriesReadBackInOrder) {
  PhoneLibrary phone;
  ASSERT_TRUE(phone.open && phone.close && phone.get && phone.seek);
  // Both records are built while the log is empty, so both start at 0 and end at 500; the checks
  // on the times below rest on that.
  CALLLOGENTRY a = call(QX_CALLLOG_INCOMING, QX_CALLLOG_FLAG_CONNECTED, u"+491701", u"Ann");
  CALLLOGENTRY b = call(QX_CALLLOG_OUTGOING, QX_CALLLOG_FLAG_OUTGOING, u"112", nullptr);
  EXPECT_EQ(qx_calllog_append(&a), 0);
  EXPECT_EQ(qx_calllog_append(&b), 1);
  // The refused null must leave no entry behind: the third read further down has to fail.
  EXPECT_EQ(qx_calllog_append(nullptr), -1);
  HANDLE log = nullptr;
  ASSERT_EQ(phone.open(&log), S_OK);
  CALLLOGENTRY got{};
  // The caller states the size of its record before reading; a size that does not match is
  // refused, as the check with 48 shows.
  got.size = sizeof got;
  ASSERT_EQ(phone.get(log, &got), S_OK);   /* a new handle stands at the first entry */
  EXPECT_EQ(got.direction, QX_CALLLOG_INCOMING);
  EXPECT_EQ(narrow(got.number), "+491701");
  EXPECT_EQ(narrow(got.name), "Ann");
  EXPECT_EQ(got.start.dwLowDateTime, 0u);
  EXPECT_EQ(got.end.dwLowDateTime, 500u);
  ASSERT_EQ(phone.get(log, &got), S_OK);   /* a read moves to the next */
  EXPECT_EQ(got.flags, (DWORD)QX_CALLLOG_FLAG_OUTGOING);
  EXPECT_EQ(narrow(got.number), "112");
  EXPECT_EQ(got.name, nullptr) << "a text not given reads as none";
  EXPECT_EQ(phone.get(log, &got), E_FAIL) << "past the end";
  got.size = 48;
  EXPECT_EQ(phone.get(log, &got), E_INVALIDARG) << "a record of another size";
  EXPECT_EQ(phone.close(log), S_OK);
  EXPECT_EQ(phone.close(log), E_FAIL) << "a closed handle";
}

TEST(CallLogSim, SeekReportsPositionsFromTheFirst) {
  PhoneLibrary phone;
  HANDLE log = nullptr;
  ASSERT_EQ(phone.open(&log), S_OK);
  // 99 is a position this log cannot give, so a seek that reports success without writing the
  // position is noticed.
  DWORD at = 99;
  EXPECT_EQ(phone.seek(log, CALLLOGSEEK_END, 0, &at), E_FAIL) << "an empty log has no last entry";
  EXPECT_EQ(phone.seek(log, CALLLOGSEEK_BEGINNING, 0, &at), E_FAIL);
  for (int i = 0; i < 3; i++) {
    // Gives "550", "551" and "552", so that the last digit of a number is also its position
    // counted from 0.
    std::u16string number = u"55" + std::u16string(1, u'0' + i);
    CALLLOGENTRY e = call(QX_CALLLOG_MISSED, 0, number.c_str(), nullptr);
    qx_calllog_append(&e);
  }
  // From the end, record counts backwards: with three entries, END with 2 is position 2 - 2 = 0,
  // and END with 3 falls before the first. BEGINNING with 3 is one past the last, and 7 is neither
  // origin. In the failing rows the last two values are fillers that are not looked at.
  struct Case {
    DWORD seek, record;
    HRESULT hr;
    DWORD at;
    const char* number;   /* what the next read gives */
  } cases[] = {
      {CALLLOGSEEK_END, 0, S_OK, 2, "552"},       {CALLLOGSEEK_END, 2, S_OK, 0, "550"},
      {CALLLOGSEEK_BEGINNING, 1, S_OK, 1, "551"}, {CALLLOGSEEK_BEGINNING, 3, E_FAIL, 0, nullptr},
      {CALLLOGSEEK_END, 3, E_FAIL, 0, nullptr},   {7, 0, E_FAIL, 0, nullptr},
  };
  for (const Case& c : cases) {
    at = 99;
    ASSERT_EQ(phone.seek(log, c.seek, c.record, &at), c.hr) << c.seek << " " << c.record;
    if (c.hr != S_OK) continue;
    EXPECT_EQ(at, c.at);
    CALLLOGENTRY got{};
    got.size = sizeof got;
    // Reading after the seek shows that the handle really moved and did not just report a
    // position.
    ASSERT_EQ(phone.get(log, &got), S_OK);
    EXPECT_EQ(narrow(got.number), c.number);
  }
  // Position 0 exists, so only the injected failure can make this seek fail. It is lifted again
  // before the log is closed.
  qx_calllog_sim_fail(QX_CALLLOG_FN_SEEK);
  EXPECT_EQ(phone.seek(log, CALLLOGSEEK_BEGINNING, 0, &at), E_FAIL);
  qx_calllog_sim_fail(0);
  EXPECT_EQ(phone.close(log), S_OK);
}

/* ---- The CallLog class --------------------------------------------------------------------- */

FILETIME at(int year, int month, int day, int hour, int minute) {
  // The third field is the day of the week, which SystemTimeToFileTime ignores; 0 will do for any
  // date.
  SYSTEMTIME st{(WORD)year, (WORD)month, 0, (WORD)day, (WORD)hour, (WORD)minute, 0, 0};
  FILETIME ft{};
  EXPECT_TRUE(SystemTimeToFileTime(&st, &ft));
  return ft;
}

/* A script with a CallLog over "phone.dll" with the functions given and a log of the four
 * kinds of call. */
struct LogScript : Script {
  VmObject* log;
  // The object is made but its CreateObject is left to the test, so that a test can first arrange
  // a missing library or a failing function.
  explicit LogScript(unsigned functions = QX_CALLLOG_FN_ALL, bool calls = true) {
    qx_calllog_clear();
    qx_calllog_sim_install(functions);
    if (calls) add_calls();
    log = make(PHN_CLASS_CALL_LOG);
  }
  ~LogScript() {
    // Here call is the member of Script that runs a script function, not the record builder above,
    // which it hides. It runs even when the constructor failed, so DestroyObject has to cope with
    // an object that has no log.
    call(fnCallLog_DestroyObject, log);
    EXPECT_EQ(qx_calllog_open_handles(), 0) << "every log closed";
    qx_calllog_sim_install(0);
    qx_calllog_clear();
  }
  static void add_calls() {
    struct Call {
      int32_t direction;
      DWORD flags;
      const char16_t *number, *name;
      int minute;
    } calls[] = {
        {QX_CALLLOG_MISSED, QX_CALLLOG_FLAG_ENDED, u"+4930111", u"Ann", 0},
        {QX_CALLLOG_INCOMING, QX_CALLLOG_FLAG_CONNECTED | QX_CALLLOG_FLAG_ENDED | QX_CALLLOG_FLAG_ROAMING, u"0402", u"", 10},
        {QX_CALLLOG_OUTGOING, QX_CALLLOG_FLAG_OUTGOING | QX_CALLLOG_FLAG_CONNECTED, u"112", nullptr, 20},
        {QX_CALLLOG_OUTGOING, QX_CALLLOG_FLAG_OUTGOING, u"555", u"Bob", 30},
    };
    for (const Call& c : calls) {
      CALLLOGENTRY e{};
      e.start = at(2026, 3, 1, 9, c.minute);
      // Each call lasts five minutes: the one at minute 10 runs from 09:10 to 09:15.
      e.end = at(2026, 3, 1, 9, c.minute + 5);
      e.direction = c.direction;
      e.flags = c.flags;
      e.number = const_cast<WCHAR*>(c.number);
      e.name = const_cast<WCHAR*>(c.name);
      // The name type follows the pointer, not the text: the second call has an empty name but
      // still a type, the third has neither. This tells an empty name from a missing one.
      e.name_type = const_cast<WCHAR*>(c.name ? u"m" : nullptr);
      qx_calllog_append(&e);
    }
  }
};

std::string text_of(VmObject* o, int n) {
  const WCHAR* t = vm_obj_string_value(o, n);
  // A text that is not set becomes "none", so it cannot be confused with an empty text, which
  // stays empty.
  return t ? narrow(t) : "none";
}
std::string time_of(VmObject* o, int n) {
  auto* t = static_cast<const VmDateTime*>(vm_obj_get_ptr(o, n));
  if (!t) return "none";
  SYSTEMTIME st;
  // A nonzero result means the value holds no usable date; that gets its own word, apart from a
  // member that is not set.
  if (vm_datetime_to_systemtime(t, &st) != 0) return "no date";
  char b[32];
  snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
  return b;
}

TEST(CallLog, GetEntriesGivesEveryCallWithItsTypeAndTimes) {
  LogScript s;
  EXPECT_EQ(s.call(fnCallLog_CreateObject, s.log), 1);
  EXPECT_EQ(s.call(fnCallLog_GetEntries, s.log, {s.reference()}), 1);
  EXPECT_FALSE(s.null);
  ASSERT_EQ(s.elements(), 4) << "exactly the entries, none read past the last";
  // The type joins direction and connection: an outgoing call is 1 when connected and 2 when not,
  // the connected incoming call is 11 and the missed one 12. The two flags read as -1 for set and
  // 0 for clear.
  struct Want {
    int16_t type;
    const char *number, *name, *name_type;
    int16_t ended, roaming;
    const char *start, *end;
  } want[] = {
      {12, "+4930111", "Ann", "m", -1, 0, "2026-03-01 09:00", "2026-03-01 09:05"},
      {11, "0402", "none", "m", -1, -1, "2026-03-01 09:10", "2026-03-01 09:15"},
      {1, "112", "none", "none", 0, 0, "2026-03-01 09:20", "2026-03-01 09:25"},
      {2, "555", "Bob", "m", 0, 0, "2026-03-01 09:30", "2026-03-01 09:35"},
  };
  for (int i = 0; i < 4; i++) {
    // Array elements count from 1. In the entry the name is member 2 and the number member 3, the
    // other way round than in the table.
    VmObject* e = s.element(i + 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(vm_object_class(e), PHN_CLASS_CALL_LOG_ENTRY);
    EXPECT_EQ(vm_obj_get_int(e, 1), want[i].type) << i;
    EXPECT_EQ(text_of(e, 2), want[i].name) << i << ": an empty name is not set";
    EXPECT_EQ(text_of(e, 3), want[i].number) << i;
    EXPECT_EQ(text_of(e, 4), want[i].name_type) << i;
    EXPECT_EQ(vm_obj_get_int(e, 5), want[i].ended) << i;
    EXPECT_EQ(vm_obj_get_int(e, 6), want[i].roaming) << i;
    EXPECT_EQ(time_of(e, 7), want[i].start) << i;
    EXPECT_EQ(time_of(e, 8), want[i].end) << i;
  }
}

TEST(CallLog, GetEntryByPosition) {
  LogScript s;
  s.call(fnCallLog_CreateObject, s.log);
  // Positions count from 1, so 4 is the last of the four calls. Numbers outside that range still
  // give a result of the entry's class, but holding no object.
  struct Case {
    int16_t position;
    const char* number;   /* nullptr: object 0 */
  } cases[] = {{1, "+4930111"}, {4, "555"}, {5, nullptr}, {0, nullptr}, {-3, nullptr}};
  for (const Case& c : cases) {
    s.call(fnCallLog_GetEntry, s.log, {Script::number(c.position)});
    EXPECT_EQ(s.result.type, PHN_CLASS_CALL_LOG_ENTRY) << c.position;
    VmObject* e = s.taken();
    if (!c.number) {
      EXPECT_EQ(e, nullptr) << c.position << ": no such entry gives object 0";
      continue;
    }
    ASSERT_NE(e, nullptr) << c.position;
    EXPECT_EQ(text_of(e, 3), c.number);
  }
  s.call(fnCallLog_GetEntry, s.log, {Script::null_number()});
  EXPECT_TRUE(s.null) << "a null position makes the result null";
  EXPECT_EQ(s.taken(), nullptr);
}

TEST(CallLog, EmptyLogGivesAnEmptyArray) {
  LogScript s(QX_CALLLOG_FN_ALL, false);
  EXPECT_EQ(s.call(fnCallLog_CreateObject, s.log), 1);
  // An empty log is a success with nothing in it, whereas a log that cannot be listed gives -1.
  EXPECT_EQ(s.call(fnCallLog_GetEntries, s.log, {s.reference()}), 1);
  EXPECT_EQ(s.elements(), 0);
  s.call(fnCallLog_GetEntry, s.log, {Script::number(1)});
  EXPECT_EQ(s.taken(), nullptr);
}

TEST(CallLog, MissingLibraryFunctionsAndLog) {
  struct Case {
    const char* what;
    // functions leaves an export out altogether, while failing keeps it in place but makes its
    // calls fail. A missing library gives -3 and a missing export -5, but without the seek the
    // constructor still succeeds and only the listing gives -1.
    unsigned functions, failing;
    bool missing;
    intptr_t create, entries;
    int32_t elements;
  } cases[] = {
      {"no phone.dll", QX_CALLLOG_FN_ALL, 0, true, -3, -1, 0},
      {"no PhoneGetCallLogEntry", QX_CALLLOG_FN_ALL & ~QX_CALLLOG_FN_GET, 0, false, -5, -1, 0},
      {"no PhoneCloseCallLog", QX_CALLLOG_FN_ALL & ~QX_CALLLOG_FN_CLOSE, 0, false, -5, -1, 0},
      {"no seek: the log opens but cannot be listed", QX_CALLLOG_FN_ALL & ~QX_CALLLOG_FN_SEEK, 0, false, 1, -1, 0},
      {"the log does not open", QX_CALLLOG_FN_ALL, QX_CALLLOG_FN_OPEN, false, 1, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogScript s(c.functions);
    if (c.missing) qx_module_fail(u"phone.dll", ERROR_MOD_NOT_FOUND);
    qx_calllog_sim_fail(c.failing);
    EXPECT_EQ(s.call(fnCallLog_CreateObject, s.log), c.create);
    // The library can be loaded again from here on, yet the listing still gives -1: it does not
    // make up for a constructor that failed.
    qx_module_fail(u"phone.dll", 0);
    EXPECT_EQ(s.call(fnCallLog_GetEntries, s.log, {s.reference()}), c.entries);
    EXPECT_EQ(s.elements(), c.elements) << "the reference gets the array whatever the result";
    s.call(fnCallLog_GetEntry, s.log, {Script::number(1)});
    VmObject* e = s.taken();
    // This differs from a position outside a readable log, which gives no object at all.
    ASSERT_NE(e, nullptr) << "without a log or a seek the entry comes back unfilled";
    EXPECT_EQ(vm_obj_string_value(e, 3), nullptr);
  }
}

TEST(CallLog, NullsAndTheEndOfTheObject) {
  LogScript s;
  /* a null `this`: -1 marked null (a null integer reads as 0) */
  s.call(fnCallLog_CreateObject, nullptr);
  EXPECT_TRUE(s.null && s.result.type == VM_T_INT);
  s.call(fnCallLog_DestroyObject, nullptr);
  EXPECT_TRUE(s.null && s.result.type == VM_T_INT);
  s.call(fnCallLog_GetEntries, nullptr, {s.reference()});
  EXPECT_TRUE(s.null && s.result.type == VM_T_INT);
  s.call(fnCallLog_GetEntry, nullptr, {Script::number(1)});
  EXPECT_TRUE(s.null && s.result.type == VM_T_INT);
  EXPECT_EQ(qx_calllog_open_handles(), 0);
  s.call(fnCallLog_CreateObject, s.log);
  EXPECT_EQ(qx_calllog_open_handles(), 1);
  s.call(fnCallLog_CreateObject, s.log);
  EXPECT_EQ(qx_calllog_open_handles(), 1) << "a second constructor keeps the open log";
  // Member 1 is where the object keeps its log. The value is saved while the log is open so that
  // it can be put back after DestroyObject.
  int32_t value = vm_obj_get_long(s.log, 1);
  s.call(fnCallLog_DestroyObject, s.log);
  EXPECT_EQ(qx_calllog_open_handles(), 0);
  vm_obj_set_long(s.log, 1, value);   /* a stale value is no log */
  EXPECT_EQ(s.call(fnCallLog_GetEntries, s.log, {s.reference()}), -1);
  // Cleared again so that the fixture's own DestroyObject does not meet the stale value.
  vm_obj_set_long(s.log, 1, 0);
  // Created on the heap directly, since this test releases the object itself.
  VmObject* dropped = vm_object_create(s.heap, PHN_CLASS_CALL_LOG);
  s.call(fnCallLog_CreateObject, dropped);
  EXPECT_EQ(qx_calllog_open_handles(), 1);
  vm_object_release(dropped);
  EXPECT_EQ(qx_calllog_open_handles(), 0) << "an object dropped without DestroyObject closes its log";
}

TEST(DeviceInfo, MethodsAreNotImplemented) {
  Script s;
  VmObject* info = s.make(PHN_CLASS_DEVICE_INFO);
  EXPECT_EQ(s.call(fnDeviceInfo_CreateObject, info), 0);
  EXPECT_EQ(s.call(fnDeviceInfo_ChangeLockPassword, info), -100);
  EXPECT_EQ(s.call(fnDeviceInfo_GetDevCaps, info), -100);
  // A null object gives the same -100, not a result marked null as the CallLog functions do.
  EXPECT_EQ(s.call(fnDeviceInfo_GetDevCaps, nullptr), -100);
  s.call(fnDeviceInfo_DestroyObject, info);
  EXPECT_EQ(s.result.type, VM_T_ANY) << "no result";
}

}  // namespace
