/* test_resources.cpp - the module registry and LoadStringW, message boxes, the screen
 * device context and its counter, and the tick clock. */

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "qxce.h"

namespace {

/* ---- modules and strings ----------------------------------------------------------------------
 */

TEST(CeModules, RegisterByNameIgnoringCase) {
  HINSTANCE a = qx_module_register(u"test_modules.dll");
  ASSERT_NE(a, nullptr);
  // The name is looked up without case before a module is made, so a second registration gives the
  // first handle.
  EXPECT_EQ(qx_module_register(u"TEST_Modules.DLL"), a);
  HINSTANCE b = qx_module_register(u"test_modules_other.dll");
  EXPECT_NE(b, nullptr);
  EXPECT_NE(b, a);
  EXPECT_EQ(qx_module_register(nullptr), nullptr);
  EXPECT_EQ(qx_module_register(u""), nullptr);
}

// Registering the same name gives the same module in every test, so SetUp's table replaces
// whatever an earlier test left in it.
class CeStrings : public ::testing::Test {
 protected:
  void SetUp() override {
    module = qx_module_register(u"test_strings.dll");
    ASSERT_NE(module, nullptr);
    /* unsorted, with a duplicate id and an empty string */
    static const QxStringResource table[] = {
        {14145, u"Gridform Error"},    {14093, u"Line %d  Column %d: incorrect syntax."},
        {14145, u"a later duplicate"}, {7, u""},
        {9, u"\U0001F600x"},           {1, nullptr},
    };
    // The count must follow the number of rows in the table above.
    qx_module_set_strings(module, table, 6);
  }
  /* Loads id with max into a buffer prefilled with '#'; answers the text, n the answer. */
  std::u16string load(UINT id, int max, int* n) {
    // The filler shows afterwards which characters LoadStringW wrote.
    std::fill(std::begin(buf), std::end(buf), u'#');
    *n = LoadStringW(module, id, buf, max);
    // Ends the buffer even when nothing was written, so that building the returned string stops
    // inside it. An untouched buffer thus reads as 63 '#'.
    buf[63] = 0;
    return buf;
  }
  HINSTANCE module = nullptr;
  // The size is also the largest max a test may pass to load().
  WCHAR buf[64];
};

// max counts the closing zero but the answer does not: max 5 leaves room for 4 characters, "Grid",
// and answers 4. For id 9 the first character takes two units, so max 2 has room for only half of
// it and gives nothing, while max 3 gives the pair and cuts the x.
TEST_F(CeStrings, LoadCopiesTruncatesAndAnswersLength) {
  struct Case {
    UINT id;
    int max;
    const char16_t* text;
    int answer;
  };
  // Id 14145 is in the table twice; the first row's text is expected, whatever the order of the
  // ids.
  static const Case cases[] = {
      {14145, 64, u"Gridform Error", 14},
      {14145, 15, u"Gridform Error", 14}, /* exactly fits with its zero */
      {14145, 14, u"Gridform Erro", 13},
      {14145, 5, u"Grid", 4},
      {14145, 1, u"", 0},
      {14093, 64, u"Line %d  Column %d: incorrect syntax.", 37},
      {9, 2, u"", 0}, /* no lone half of a surrogate pair */
      {9, 3, u"\U0001F600", 2},
      {7, 64, u"", 0},     /* empty string */
      {1, 64, u"", 0},     /* NULL text: no string */
      {14000, 64, u"", 0}, /* missing id */
  };
  for (const Case& c : cases) {
    int n = -1;
    EXPECT_EQ(load(c.id, c.max, &n), c.text) << c.id << " max " << c.max;
    EXPECT_EQ(n, c.answer) << c.id << " max " << c.max;
  }
}

TEST_F(CeStrings, NothingWrittenWithoutRoomOrModule) {
  int n = -1;
  // With max 0 not even the closing zero may be written.
  EXPECT_EQ(load(14145, 0, &n), std::u16string(63, u'#'));
  EXPECT_EQ(n, 0);
  EXPECT_EQ(LoadStringW(module, 14145, nullptr, 10), 0);

  // A readable address that was never registered: a handle counts as a module only if the registry
  // knows it.
  static int notAModule;
  EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(&notAModule), 14145, buf, 64), 0);
  // The buffer still began with '#' before this call, so an unknown module does write an empty
  // string when there is room.
  EXPECT_EQ(buf[0], 0);
  EXPECT_EQ(LoadStringW(nullptr, 14145, buf, 64), 0);
}

TEST_F(CeStrings, TableIsCopiedAndReplaced) {
  QxStringResource mine[] = {{3, u"three"}};
  WCHAR changing[] = u"before";
  // The text is a local array so that it can be changed after the table is handed over.
  mine[0].text = changing;
  qx_module_set_strings(module, mine, 1);
  // If the module kept only the pointer, the load below would read "Xefore".
  changing[0] = u'X';
  int n = 0;
  EXPECT_EQ(load(3, 64, &n), u"before");
  EXPECT_EQ(load(14145, 64, &n), u""); /* the old table is gone */

  HINSTANCE other = qx_module_register(u"test_strings_other.dll");
  // Id 3 exists only in the first module's table, and a lookup does not go on to other modules.
  EXPECT_EQ(LoadStringW(other, 3, buf, 64), 0); /* tables belong to their module */
  // A null table with count 0 takes all strings away.
  qx_module_set_strings(module, nullptr, 0);
  EXPECT_EQ(load(3, 64, &n), u"");
}

/* ---- message boxes ----------------------------------------------------------------------------
 */

class CeMessageBoxes : public ::testing::Test {
 protected:
  void SetUp() override { qx_message_box_reset(); }
  // The handler goes first: its data points at a local of the test, which no longer exists once
  // the test is over.
  void TearDown() override {
    qx_set_message_box_handler(nullptr, nullptr);
    qx_message_box_reset();
  }
};

TEST_F(CeMessageBoxes, HeadlessDefaultRecordsAndAnswersOk) {
  EXPECT_EQ(qx_message_box_count(), 0);
  EXPECT_EQ(std::u16string(qx_message_box_last_text()), u"");
  EXPECT_EQ(MessageBoxW(nullptr, u"Select error: x", u"Database Error", MB_OK | MB_ICONEXCLAMATION),
            IDOK);
  // Replaces the text, title and type of the box before; only the count adds up.
  EXPECT_EQ(MessageBoxW(nullptr, u"second", u"Gridform", MB_OKCANCEL), IDOK);
  EXPECT_EQ(qx_message_box_count(), 2);
  EXPECT_EQ(std::u16string(qx_message_box_last_text()), u"second");
  EXPECT_EQ(std::u16string(qx_message_box_last_title()), u"Gridform");
  EXPECT_EQ(qx_message_box_last_type(), UINT(MB_OKCANCEL));

  // Null text and title are recorded as empty strings, so the accessors still answer something
  // readable.
  MessageBoxW(nullptr, nullptr, nullptr, MB_ICONHAND);
  EXPECT_EQ(std::u16string(qx_message_box_last_text()), u"");
  EXPECT_EQ(qx_message_box_last_type(), UINT(MB_ICONHAND));

  qx_message_box_reset();
  EXPECT_EQ(qx_message_box_count(), 0);
  EXPECT_EQ(std::u16string(qx_message_box_last_title()), u"");
  EXPECT_EQ(qx_message_box_last_type(), 0u);
}

// The MB_DEFBUTTON bits pick the button by position: the third of Yes, No, Cancel is Cancel. A
// position past the last button falls back to the first, so the third of Yes, No gives Yes.
TEST_F(CeMessageBoxes, HeadlessDefaultPressesTheDefaultButton) {
  struct Case {
    UINT type;
    int answer;
  };
  static const Case cases[] = {
      {MB_YESNO | MB_ICONQUESTION, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_RETRYCANCEL, IDRETRY},
      {MB_OK | MB_DEFBUTTON3, IDOK}, /* no third button: the first */
      {MB_YESNO | MB_DEFBUTTON3, IDYES},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MessageBoxW(nullptr, u"?", u"t", c.type), c.answer) << std::hex << c.type;
  // One box for each row above; SetUp's reset makes the count start at 0.
  EXPECT_EQ(qx_message_box_count(), 8);
}

// Holds copies of the texts, so the checks made after the box has returned do not depend on the
// pointers the handler was given.
struct Seen {
  int calls = 0;
  HWND owner = nullptr;
  std::u16string text, title;
  UINT type = 0;
};

// Reaches the test's Seen through data. Text and title are copied unchecked, so the box must be
// given both. IDNO differs from the default answer to a Yes/No box, which proves that the
// handler's answer is the one returned.
int answer_no(HWND owner, LPCWSTR text, LPCWSTR title, UINT type, void* data) {
  Seen* seen = static_cast<Seen*>(data);
  seen->calls++;
  seen->owner = owner;
  seen->text = text;
  seen->title = title;
  seen->type = type;
  return IDNO;
}

TEST_F(CeMessageBoxes, CustomHandlerAnswersAndBoxesAreStillRecorded) {
  Seen seen;
  qx_set_message_box_handler(answer_no, &seen);
  // Stands for no real window; it is only passed through and compared.
  HWND owner = reinterpret_cast<HWND>(0x1234);
  EXPECT_EQ(MessageBoxW(owner, u"Item validation error on IMPORT.  Continue IMPORT?",
                        u"Gridform Error", MB_YESNO | MB_ICONQUESTION),
            IDNO);
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(seen.owner, owner);
  EXPECT_EQ(seen.text, u"Item validation error on IMPORT.  Continue IMPORT?");
  EXPECT_EQ(seen.title, u"Gridform Error");
  EXPECT_EQ(seen.type, UINT(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(qx_message_box_count(), 1);
  EXPECT_EQ(std::u16string(qx_message_box_last_text()), seen.text);
  // MB_YESNO is 4 and MB_ICONQUESTION 32, together 36.
  EXPECT_EQ(qx_message_box_last_type(), 36u);

  qx_set_message_box_handler(nullptr, nullptr); /* back to the headless default */
  EXPECT_EQ(MessageBoxW(nullptr, u"x", u"y", MB_OK), IDOK);
  // The removed handler is not called again, yet the box count still rises to 2.
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(qx_message_box_count(), 2);
}

/* ---- screen device context --------------------------------------------------------------------
 */

TEST(CeScreenDC, CounterBalancesAndReleaseIsChecked) {
  // Counts are compared with this start value, so contexts left by other tests do not matter.
  int before = qx_live_dc_count();
  HDC a = GetDC(nullptr);
  HDC b = GetDC(nullptr);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(qx_live_dc_count(), before + 2);

  EXPECT_EQ(ReleaseDC(reinterpret_cast<HWND>(0x10), a), 0); /* not got for that window */
  // A refused release leaves the context live, so it can still be released properly on the next
  // line.
  EXPECT_EQ(qx_live_dc_count(), before + 2);
  EXPECT_EQ(ReleaseDC(nullptr, a), 1);
  EXPECT_EQ(ReleaseDC(nullptr, a), 0); /* twice */
  EXPECT_EQ(qx_live_dc_count(), before + 1);
  EXPECT_EQ(ReleaseDC(nullptr, b), 1);
  EXPECT_EQ(ReleaseDC(nullptr, nullptr), 0);
  EXPECT_EQ(qx_live_dc_count(), before);

  TEXTMETRICW tm{};
  // b still holds the old value; a released context must be refused by the queries as well as by
  // ReleaseDC.
  EXPECT_EQ(GetTextMetricsW(b, &tm), FALSE); /* released */
  EXPECT_EQ(GetDeviceCaps(b, LOGPIXELSX), 0);

  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x10)), nullptr); /* no such window */
  EXPECT_EQ(qx_live_dc_count(), before);
}

TEST(CeScreenDC, FixedScreenValues) {
  HDC dc = GetDC(nullptr);
  ASSERT_NE(dc, nullptr);
  struct Cap {
    int index, value;
  };
  // With 16 bits a pixel there is no colour table to count, hence -1 for NUMCOLORS. The last row
  // is an unknown index, which answers 0.
  static const Cap caps[] = {
      {LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {HORZRES, 240},  {VERTRES, 320},     {BITSPIXEL, 16},
      {PLANES, 1},      {NUMCOLORS, -1},  {TECHNOLOGY, 1}, {PHYSICALWIDTH, 0}, {12345, 0},
  };
  for (const Cap& c : caps) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.index;

  TEXTMETRICW tm{};
  ASSERT_EQ(GetTextMetricsW(dc, &tm), TRUE);
  /* the system font: Liberation Sans with an 11-pixel em */
  EXPECT_EQ(tm.tmHeight, 13);
  EXPECT_EQ(tm.tmAscent, 10);
  EXPECT_EQ(tm.tmDescent, 3);
  EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  EXPECT_EQ(tm.tmExternalLeading, 0);
  EXPECT_EQ(tm.tmAveCharWidth, 6);
  EXPECT_EQ(tm.tmMaxCharWidth, 12);
  EXPECT_EQ(tm.tmWeight, 400);
  EXPECT_EQ(GetTextMetricsW(dc, nullptr), FALSE);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
}

/* ---- clock ------------------------------------------------------------------------------------
 */

class CeManualClock : public ::testing::Test {
 protected:
  void SetUp() override { qx_clock_set_manual(TRUE); }
  // The clock is shared by the whole process, so it must run again for the tests that follow.
  void TearDown() override { qx_clock_set_manual(FALSE); }
};

TEST_F(CeManualClock, SetAndAdvance) {
  qx_clock_set(1000);
  EXPECT_EQ(GetTickCount(), 1000u);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(GetTickCount(), 1000u); /* frozen */
  qx_clock_advance(250);
  EXPECT_EQ(GetTickCount(), 1250u);
  qx_clock_set(0xFFFFFF00u);
  // 0xFFFFFF00 + 0x200 is 0x100000100, of which 32 bits keep 0x100.
  qx_clock_advance(0x200);
  EXPECT_EQ(GetTickCount(), 0x100u); /* 32-bit wrap, as on the device */
}

TEST_F(CeManualClock, BackToRealTimeContinuesFromTheManualReading) {
  // An hour ahead, so that falling back to the untouched real clock would show.
  qx_clock_set(GetTickCount() + 3600000u);
  DWORD manual = GetTickCount();
  qx_clock_set_manual(FALSE);
  DWORD now = GetTickCount();
  // The difference is unsigned: a step back wraps to a huge number and fails here, just as a large
  // step forward does.
  EXPECT_LT(now - manual, 1000u); /* no jump back by the hour, none forward either */
}

TEST(CeRealClock, RunsInMilliseconds) {
  DWORD t0 = GetTickCount();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  DWORD t1 = GetTickCount();
  EXPECT_GE(t1 - t0, 29u);
  // Wide enough for a busy machine, yet a clock counting microseconds would give about 30000 and
  // fail.
  EXPECT_LT(t1 - t0, 5000u);
  // Advancing works without manual mode too; the clock keeps running, so the check is a lower
  // bound.
  qx_clock_advance(10000);
  EXPECT_GE(GetTickCount() - t1, 10000u);
}

}  // namespace
