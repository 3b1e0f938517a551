/* test_today.cpp - the Today item library as the Today screen drives it: what it reads and
 * in what order, what it paints, what it starts and with which command line, what it keeps
 * from WM_COPYDATA and writes with 0x437, and the items it makes no window or context for. */
#include "today/today_fixture.h"

#include <algorithm>

namespace {

// Shared by read_seen and write_seen, which append to it while a test has them installed as
// registry observers. It outlives a single test, so each use clears it before installing an
// observer and takes the observer away before comparing.
std::vector<std::string> seen;       /* what an observer saw, one line each */

// Only neighbouring repeats are folded, so a value read again after another one still gives a
// second line. Two full reads in a row of the same value look like one.
void read_seen(LPCWSTR key, LPCWSTR value, LONG, void*) {
  std::string line = narrow(key) + ":" + narrow(value);
  if (seen.empty() || seen.back() != line) seen.push_back(line);   /* a size, then the read */
}

// One line per write, as key:value=type:bytes in hex. A REG_DWORD of 9 ends in "Order=4:09000000",
// since the type number is 4 and the bytes are listed in memory order, lowest first.
void write_seen(LPCWSTR key, LPCWSTR value, DWORD type, const BYTE* data, DWORD size, void*) {
  char hex[3];
  std::string line = narrow(key) + ":" + narrow(value) + "=" + std::to_string(type) + ":";
  for (DWORD i = 0; i < size; i++) std::snprintf(hex, sizeof hex, "%02x", data[i]), line += hex;
  seen.push_back(line);
}

// The dump is a C string that the caller must free, so it is copied before the free. Comparing two
// dumps shows that nothing in the registry changed between them.
std::string dump() {
  char* text = qx_registry_dump();
  std::string out = text;
  std::free(text);
  return out;
}

/* Processes whose parent is this one and that have not ended. */
int live_children() {
  int n = 0;
  for (auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream in(entry.path() / "stat");
    std::string stat;
    // Entries of /proc that are no process have no readable stat file, and a process may end
    // between the listing and the open. Both are passed over.
    if (!std::getline(in, stat)) continue;
    // The command name stands in parentheses and may itself hold spaces or a ")", so the last ")"
    // is the one that ends it. For "12 (a b) S 7 ..." the text after close + 2 is "S 7 ...", the
    // state and then the parent.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    char state = 0;
    long parent = 0;
    rest >> state >> parent;
    // A zombie has ended but keeps its entry until it is waited for, so state Z is not counted as
    // living.
    if (parent == long(getpid()) && state != 'Z') n++;
  }
  return n;
}

}  // namespace

// Each case is checked three ways: the drawing calls logged, how often the screen was asked for a
// colour or its watermark, and the pixels that result.
TEST_F(TodayTest, PaintsTheFillOrWatermarkTheTextAndTheIcon) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, DWORD>> colors;
    COLORREF back, text;              // pixels expected
    int colorQueries, watermarks;
  } cases[] = {
      {"own colours", {{"TextColor", RGB(0, 0, 255)}, {"BackColor", RGB(0, 255, 0)}}, RGB(0, 255, 0), RGB(0, 0, 255), 0, 0},
      {"theme text on the watermark", {{"TextColor", 0x02000000}, {"BackColor", 0x40000000}}, kWatermark, kThemeText, 1, 1},
      {"missing colours: black on black", {}, RGB(0, 0, 0), RGB(0, 0, 0), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The index of the case makes the name (Item0, Item1, Item2), so each case has a registry key
    // of its own and no colour of an earlier case is left for it to read.
    std::string name = "Item" + std::to_string(&c - cases);
    item(name, {{"DisplayText", "Hello"}, {"RunningApp", app}}, c.colors);
    HWND window = add(name);
    ASSERT_NE(window, nullptr);
    RECT r;
    GetClientRect(window, &r);
    EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));     // as wide as the screen
    EXPECT_EQ(r.bottom, 20);
    qx_pump();
    // The counters run on from the building of this item and the items before it, so only the
    // difference across the one paint below is compared.
    int queries0 = qx_today_color_queries(screen), watermarks0 = qx_today_watermarks(screen);
    InvalidateRect(window, nullptr, TRUE);
    std::vector<std::string> log = paint(window);
    // The text in 8-point Tahoma at the screen's 96 dpi: 11 pixels of character height.
    EXPECT_EQ(log, (std::vector<std::string>{"FillRect(0,0,240,20)", "Font(\"Tahoma\",-11,400)",
                                             "DrawTextW(\"Hello\",30,0,240,20,0x0)", "DrawIconEx(2,0,16,16)"}));
    EXPECT_EQ(qx_today_color_queries(screen) - queries0, c.colorQueries);
    EXPECT_EQ(qx_today_watermarks(screen) - watermarks0, c.watermarks);
    // The icon at (2, 0) in its own size, the background around it, the text from x = 30.
    EXPECT_EQ(qx_window_pixel(window, 2, 0), RGB(255, 0, 0));
    // A 16 pixel icon at x = 2 covers columns 2 to 17 and rows 0 to 15, so this is its last pixel,
    // and columns 1 and 18 are the first ones outside it.
    EXPECT_EQ(qx_window_pixel(window, 17, 15), RGB(255, 0, 0));
    EXPECT_EQ(qx_window_pixel(window, 1, 0), c.back);
    EXPECT_EQ(qx_window_pixel(window, 18, 5), c.back);
    // Any pixel that is neither background nor the icon's red counts as text. Left of x = 30 there
    // must be none.
    int textPixels = 0, before30 = 0;
    for (int y = 0; y < 20; y++)
      for (int x = 0; x < 240; x++) {
        COLORREF p = qx_window_pixel(window, x, y);
        if (p != c.back && p != RGB(255, 0, 0)) (x < 30 ? before30 : textPixels)++;
      }
    // With black on black no text pixel can be told from the background, so the count is held only
    // where the colours differ.
    if (c.back != c.text) {
      EXPECT_GT(textPixels, 20);
    }
    EXPECT_EQ(before30, 0);
    // The count above accepts any other colour, blends at the edges of letters included. This
    // search asks for at least one pixel of exactly the expected text colour.
    bool hasText = false;
    for (int y = 0; y < 20 && !hasText; y++)
      for (int x = 30; x < 100 && !hasText; x++) hasText = qx_window_pixel(window, x, y) == c.text;
    EXPECT_TRUE(hasText);
  }
  qx_window_save_png(qx_today_window(screen), (dir + "screen.png").c_str());
}

TEST_F(TodayTest, ReadsTheValuesInOrderWhenBuilt) {
  item("Demo", {{"DisplayText", "T"}, {"RunningApp", app}, {"DisplayApp", app}, {"Name", "Demo"}},
       {{"TextColor", 1}, {"BackColor", 2}, {"Order", 3}});
  seen.clear();
  // Installed only around the building of the item, so the list holds what the screen and the
  // library read then and nothing from the test's own setup.
  qx_registry_set_read_observer(read_seen, nullptr);
  ASSERT_NE(add("Demo"), nullptr);
  qx_registry_set_read_observer(nullptr, nullptr);
  std::vector<std::string> expected;
  for (const char* v : {"DLL", "Enabled", "Order"})              // the screen's own reads
    expected.push_back("HKLM\\Software\\Microsoft\\today\\items\\Demo:" + std::string(v));
  // Order is expected twice, once from the screen and once from the library. Other reads lie
  // between the two, so read_seen does not fold them.
  for (const char* v : {"DisplayText", "RunningApp", "DisplayApp", "Name", "TextColor", "BackColor", "Order"})
    expected.push_back("HKLM\\Software\\Microsoft\\today\\items\\Demo:" + std::string(v));
  EXPECT_EQ(seen, expected);
}

TEST_F(TodayTest, StartsTheDisplayAppWhenBuiltAndTheRunningAppOnceATap) {
  // A copy under another name gives the display application a path different from that of the
  // running application.
  std::string shown = dir + "shown";
  std::filesystem::copy_file(app, shown);
  item("Demo", {{"RunningApp", app}, {"DisplayApp", shown}}, {});
  HWND window = add("Demo");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(starts_when(1), std::vector<std::string>{marker(window)});   // the display application

  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));   // still running: not again
  EXPECT_EQ(starts_when(2).size(), 2u);
  // A start that must not happen cannot be waited for, so an unwanted one gets 100 ms to show
  // itself before the count is taken.
  usleep(100000);
  EXPECT_EQ(starts().size(), 2u);
  EXPECT_EQ(starts()[1], marker(window));

  // A WM_USER from elsewhere whose lParam is no context of the table starts nothing.
  SendMessageW(window, WM_USER, 0, LPARAM(0x1234));
  SendMessageW(window, WM_USER, 0, LPARAM(window));

  // Once both ended, a tap starts the running application again.
  release();
  // Waits up to 2 seconds (400 times 5 ms) for both applications to end. A signal that interrupts
  // usleep costs one short step and not the whole wait.
  for (int i = 0; i < 400; i++) usleep(5000);
  SendMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  EXPECT_EQ(starts_when(3).size(), 3u);
  usleep(100000);
  EXPECT_EQ(starts().size(), 3u);
}

TEST_F(TodayTest, DestroyingTheItemEndsTheDisplayApplication) {
  item("Demo", {{"DisplayApp", app}}, {});
  HWND window = add("Demo");
  // The start must have happened before the children are counted, or the count of 1 could be taken
  // too early.
  ASSERT_EQ(starts_when(1).size(), 1u);
  EXPECT_EQ(live_children(), 1);               // held by the fixture
  DestroyWindow(window);
  // Checked with no wait after DestroyWindow, so the application must have ended by the time that
  // call returns.
  EXPECT_EQ(live_children(), 0);               // ended, and reaped
}

// All cases go to one window and their changes add up: the list expected at the end contains the
// Order and colours left by earlier cases, so their order and values matter there too.
TEST_F(TodayTest, CopyDataChangesOneFieldAndSaveWritesTheExactValues) {
  item("Demo", {{"DisplayText", "Old"}, {"Name", "Demo"}}, {{"TextColor", 0x11}, {"BackColor", 0x22}, {"Order", 7}});
  HWND window = add("Demo");
  ASSERT_NE(window, nullptr);
  std::u16string longText(300, u'x');
  struct Case {
    // The dwData of the message, which chooses the field. The cases expect 3 and 7 to change
    // nothing.
    UINT_PTR id;
    std::u16string text;            // sent as UTF-16 with its zero, or
    std::vector<uint8_t> bytes;     // these bytes when text is empty
    std::string value, written;     // the value changed and its bytes as the dump lists them
  } cases[] = {
      {0, u"New", {}, "DisplayText", "4e00650077000000"},
      {1, u"/d", {}, "DisplayApp", "2f0064000000"},
      {2, u"/r", {}, "RunningApp", "2f0072000000"},
      {3, u"ignored", {}, "", ""},
      {4, u"", {9, 0, 0, 0}, "Order", "09000000"},
      {5, u"", {0xFF, 0, 0, 0, 0xAA}, "TextColor", "ff000000"},
      {6, u"", {0x40, 0x30, 0x20, 0x10}, "BackColor", "40302010"},
      {6, u"", {1, 2}, "", ""},                                   // too short: nothing
      {7, u"x", {}, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::string before = dump();
    std::vector<uint8_t> data = c.bytes;
    if (!c.text.empty()) {
      // The + 1 takes in the closing zero, so "New" goes out as 4 units, 8 bytes.
      data.assign(reinterpret_cast<const uint8_t*>(c.text.c_str()),
                  reinterpret_cast<const uint8_t*>(c.text.c_str() + c.text.size() + 1));
    }
    COPYDATASTRUCT cds{c.id, DWORD(data.size()), data.data()};
    qx_window_log(window, TRUE);
    qx_window_log_clear(window);
    EXPECT_EQ(SendMessageW(window, WM_COPYDATA, 0, LPARAM(&cds)), 0);
    EXPECT_GE(qx_window_invalid_count(window), 1);        // repainted whatever came
    EXPECT_EQ(SendMessageW(window, 0x437, 0, 0), ERROR_SUCCESS);
    std::string after = dump();
    // A save writes all six values, not just the changed one, and may add those the key lacked.
    // These cases therefore follow ones that have already saved, and the whole dump must stay the
    // same.
    if (c.value.empty()) {
      EXPECT_EQ(after, before);
      continue;
    }
    // Ids 0 to 2 are texts (REG_SZ, 1), the others numbers (REG_DWORD, 4). The quote in front and
    // the line end behind make the match cover the whole value, so surplus bytes such as the 0xAA
    // of id 5 would fail it.
    EXPECT_NE(after.find("\"" + c.value + "\"=" + (c.id <= 2 ? "1:" : "4:") + c.written + "\n"), std::string::npos)
        << after;
  }
  // Text is cut to 255 characters; one not ended by a zero ends with the data.
  std::vector<uint8_t> data(reinterpret_cast<const uint8_t*>(longText.c_str()),
                            reinterpret_cast<const uint8_t*>(longText.c_str() + longText.size()));
  COPYDATASTRUCT cds{0, DWORD(data.size()), data.data()};
  SendMessageW(window, WM_COPYDATA, 0, LPARAM(&cds));
  // The size of 4 bytes covers only "ab", so the saved DisplayApp must be 610062000000, those two
  // characters and an added zero.
  cds = COPYDATASTRUCT{1, 4, const_cast<char16_t*>(u"ab-not-sent")};
  SendMessageW(window, WM_COPYDATA, 0, LPARAM(&cds));
  seen.clear();
  qx_registry_set_observer(write_seen, nullptr);
  EXPECT_EQ(SendMessageW(window, 0x437, 0, 0), ERROR_SUCCESS);
  qx_registry_set_observer(nullptr, nullptr);
  std::string key = "HKLM\\Software\\Microsoft\\today\\items\\Demo:";
  std::string x255;
  for (int i = 0; i < 255; i++) x255 += "7800";
  // The writes are compared in order as well, and that order is not the one in which the values
  // are read.
  EXPECT_EQ(seen, (std::vector<std::string>{key + "RunningApp=1:2f0072000000", key + "DisplayApp=1:610062000000",
                                            key + "DisplayText=1:" + x255 + "0000", key + "Order=4:09000000",
                                            key + "BackColor=4:40302010", key + "TextColor=4:ff000000"}));
}

// The save finds its key through the item's Name value, not the key the item was read from: no
// Name answers -1, and a Name without a key answers ERROR_FILE_NOT_FOUND.
TEST_F(TodayTest, SaveWithoutANameOrKeyWritesNothing) {
  item("NoName", {{"DisplayText", "A"}}, {});
  item("Gone", {{"DisplayText", "B"}, {"Name", "Elsewhere"}}, {});
  HWND noName = add("NoName"), gone = add("Gone");
  std::string before = dump();
  EXPECT_EQ(SendMessageW(noName, 0x437, 0, 0), -1);
  EXPECT_EQ(SendMessageW(gone, 0x437, 0, 0), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(dump(), before);
}

TEST_F(TodayTest, TheHeightIsSetOnce) {
  item("Demo", {{"DisplayText", "A"}}, {});
  HWND window = add("Demo");
  TODAYLISTITEM* record = qx_today_item(screen, window);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->cyp, 20u);                 // answered TRUE when built
  EXPECT_EQ(qx_today_refresh(screen, window), FALSE);
  // With the height back at 0 the item sets it again and answers TRUE. With the height already in
  // place the refresh above answered FALSE.
  record->cyp = 0;
  EXPECT_EQ(qx_today_refresh(screen, window), TRUE);
  EXPECT_EQ(record->cyp, 20u);
}

TEST_F(TodayTest, ADisabledItemGetsNoWindowAndA34thNoContext) {
  item("Off", {{"DisplayText", "A"}, {"RunningApp", app}}, {{"Enabled", 0}});
  int windows0 = qx_live_window_count();
  // Filled beforehand, so that the empty text expected below proves the call cleared it: a
  // disabled item is no error, unlike the missing one at the end.
  char error[256] = "x";
  EXPECT_EQ(qx_today_add_item(screen, u"Off", error, sizeof error), nullptr);
  EXPECT_STREQ(error, "");
  EXPECT_EQ(qx_live_window_count(), windows0);

  for (int i = 0; i < 34; i++) item("I" + std::to_string(i), {{"DisplayText", "T"}, {"RunningApp", app}}, {});
  HWND last = nullptr;
  // The 34th item still gets its window; what it lacks is a context, which the icon count and the
  // empty paint show.
  for (int i = 0; i < 34; i++) last = add("I" + std::to_string(i));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(qx_live_icon_count(), 33);         // only the 33 contexts took an icon
  InvalidateRect(last, nullptr, TRUE);
  EXPECT_TRUE(paint(last).empty());            // no context: paints nothing
  SendMessageW(last, WM_LBUTTONUP, 0, 0);      // and starts nothing
  usleep(100000);
  EXPECT_TRUE(starts().empty());
  char missing[256] = "";
  EXPECT_EQ(qx_today_add_item(screen, u"Nope", missing, sizeof missing), nullptr);
  EXPECT_NE(std::string(missing).find("no item Nope"), std::string::npos);
}

// What the library took in is seen through its save: the value is stored raw, the item built, and
// the bytes written back by 0x437 are compared.
TEST_F(TodayTest, ValuesAreReadOnlyAsTheirOwnTypeAndLongTextsAreCut) {
  std::string x300(300, 'x'), x255hex;
  for (int i = 0; i < 255; i++) x255hex += "7800";
  struct Case {
    const char* what;
    const char* value;
    DWORD type;
    // Left empty for the text of 300 characters, which the loop builds itself.
    std::vector<uint8_t> bytes;
    std::string written;   /* the value as 0x437 writes it back */
  } cases[] = {
      {"a number where a text belongs", "DisplayText", REG_DWORD, {0x41, 0, 0x42, 0}, "DisplayText=1:0000"},
      {"a text where a number belongs", "TextColor", REG_SZ, {0x31, 0, 0x32, 0, 0, 0}, "TextColor=4:00000000"},
      {"a number of 2 bytes", "BackColor", REG_DWORD, {7, 0}, "BackColor=4:00000000"},
      {"a text of 300 characters is cut to 255", "DisplayText", REG_SZ, {}, "DisplayText=1:" + x255hex + "0000"},
  };
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "Typed" + std::to_string(n++);
    item(name, {{"Name", name}}, {});
    std::vector<uint8_t> bytes = c.bytes;
    if (bytes.empty()) {
      std::u16string text = widen(x300);
      bytes.assign(reinterpret_cast<const uint8_t*>(text.c_str()),
                   reinterpret_cast<const uint8_t*>(text.c_str() + text.size() + 1));
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, item_path(name).c_str(), 0, 0, &key), ERROR_SUCCESS);
    // Set directly, since item() pairs texts and numbers with fixed lists and these cases need a
    // type or size that does not fit the value. It must come before add(), because the values are
    // read when the item is built.
    ASSERT_EQ(RegSetValueExW(key, widen(c.value).c_str(), 0, c.type, bytes.data(), DWORD(bytes.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
    HWND window = add(name);
    ASSERT_NE(window, nullptr) << c.what;
    seen.clear();
    qx_registry_set_observer(write_seen, nullptr);
    EXPECT_EQ(SendMessageW(window, 0x437, 0, 0), ERROR_SUCCESS) << c.what;
    qx_registry_set_observer(nullptr, nullptr);
    std::string line = "HKLM\\Software\\Microsoft\\today\\items\\" + name + ":" + c.written;
    // The save writes the other values too, so the line is looked for anywhere in the list.
    EXPECT_NE(std::find(seen.begin(), seen.end(), line), seen.end()) << c.what;
  }
}
