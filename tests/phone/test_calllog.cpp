/* test_calllog.cpp - the simulated call log behind "phone.dll" as its callers meet it:
 * appended entries read back through a handle, seeking from either end, and the log's
 * edges (empty, past the end, a record of the wrong size). */
#include <gtest/gtest.h>

#include <string>

#include "qxdevice.h"
#include "support/text.h"

namespace {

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
    module = LoadLibraryW(u"phone.dll");
    open = bound<QxPhoneOpenCallLog>(module, u"PhoneOpenCallLog");
    close = bound<QxPhoneCloseCallLog>(module, u"PhoneCloseCallLog");
    get = bound<QxPhoneGetCallLogEntry>(module, u"PhoneGetCallLogEntry");
    seek = bound<QxPhoneSeekCallLog>(module, u"PhoneSeekCallLog");
  }
  ~PhoneLibrary() {
    FreeLibrary(module);
    EXPECT_EQ(qx_calllog_open_handles(), 0);
    qx_calllog_sim_install(0);
    qx_calllog_clear();
  }
};

CALLLOGENTRY call(int32_t direction, DWORD flags, const char16_t* number, const char16_t* name) {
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
  CALLLOGENTRY a = call(QX_CALLLOG_INCOMING, QX_CALLLOG_FLAG_CONNECTED, u"+491701", u"Ann");
  CALLLOGENTRY b = call(QX_CALLLOG_OUTGOING, QX_CALLLOG_FLAG_OUTGOING, u"112", nullptr);
  EXPECT_EQ(qx_calllog_append(&a), 0);
  EXPECT_EQ(qx_calllog_append(&b), 1);
  EXPECT_EQ(qx_calllog_append(nullptr), -1);
  HANDLE log = nullptr;
  ASSERT_EQ(phone.open(&log), S_OK);
  CALLLOGENTRY got{};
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
  DWORD at = 99;
  EXPECT_EQ(phone.seek(log, CALLLOGSEEK_END, 0, &at), E_FAIL) << "an empty log has no last entry";
  EXPECT_EQ(phone.seek(log, CALLLOGSEEK_BEGINNING, 0, &at), E_FAIL);
  for (int i = 0; i < 3; i++) {
    std::u16string number = u"55" + std::u16string(1, u'0' + i);
    CALLLOGENTRY e = call(QX_CALLLOG_MISSED, 0, number.c_str(), nullptr);
    qx_calllog_append(&e);
  }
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
    ASSERT_EQ(phone.get(log, &got), S_OK);
    EXPECT_EQ(narrow(got.number), c.number);
  }
  qx_calllog_sim_fail(QX_CALLLOG_FN_SEEK);
  EXPECT_EQ(phone.seek(log, CALLLOGSEEK_BEGINNING, 0, &at), E_FAIL);
  qx_calllog_sim_fail(0);
  EXPECT_EQ(phone.close(log), S_OK);
}

}  // namespace
