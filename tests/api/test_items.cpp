/* test_items.cpp - reading and writing items through the C interface: the frame's cases
 * (a destroyed window, a nested child, query mode, the text-out rule), readers by type with
 * computed fields, the setters' conversions, status transitions and shared data. */
#include "api/api_fixture.h"
#include <math.h>

#include "data/query.h"

namespace {

struct ItemsTest : ApiTest {
  void SetUp() override {
    ApiTest::SetUp();
    compile();
    ASSERT_NE(create(), nullptr);
  }
  std::string text(int32_t row, int column, int32_t max = 64, int buffer = 0, int retrieved = 0,
                   int* result = nullptr) {
    std::u16string buf(max + 1, u'#');
    int r = gfGetItemStringLong(window, row, (int16_t)column, buf.data(), max, (int16_t)buffer, retrieved);
    if (result) *result = r;
    if (r != 0) return "error " + std::to_string(r);
    return narrow(std::u16string(buf.c_str()));
  }
};

TEST_F(ItemsTest, ReadersAnswerTheirFailuresInTheFramesOrder) {
  WCHAR buf[16];
  double d;
  struct Case {
    const char* what;
    int result;
    int expected;
  } cases[] = {
      {"no window", gfGetItemStringLong(nullptr, 1, 1, buf, 16, 0, 0), GF_BAD_ARGUMENT},
      {"null buffer", gfGetItemStringLong(window, 1, 1, nullptr, 16, 0, 0), GF_BAD_ARGUMENT},
      {"max 0", gfGetItemStringLong(window, 1, 1, buf, 0, 0, 0), GF_BAD_ARGUMENT},
      {"buffer 3", gfGetItemStringLong(window, 99, 99, buf, 16, 3, 0), GF_BAD_ARGUMENT},
      {"row 0", gfGetItemStringLong(window, 0, 99, buf, 16, 0, 0), GF_BAD_ROW},
      {"row 4", gfGetItemStringLong(window, 4, 1, buf, 16, 0, 0), GF_BAD_ROW},
      {"column 11", gfGetItemStringLong(window, 1, 11, buf, 16, 0, 0), GF_BAD_COLUMN},
      {"computed unnamed", gfGetItemStringLong(window, 1, 1001, buf, 16, 0, 0), GF_BAD_COLUMN},
      {"blob", gfGetItemStringLong(window, 1, 10, buf, 16, 0, 0), GF_WRONG_TYPE},
      {"null", gfGetItemStringLong(window, 1, 3, buf, 16, 0, 0), GF_NULL_VALUE},
      {"double of text", gfGetItemDouble(window, 1, 1, &d, 0, 0), GF_WRONG_TYPE},
      {"double null", gfGetItemDouble(window, 1, 6, &d, 0, 0), GF_NULL_VALUE},
      {"type of 0", gfGetItemType(window, 0), GF_BAD_COLUMN},
      {"type of 10", gfGetItemType(window, 10), GF_TYPE_BLOB},
      {"status column 11", gfGetItemStatus(window, 1, 11, 0), GF_BAD_COLUMN},
      {"next modified -1", gfGetNextModifiedRow(window, -1, 0), GF_BAD_ARGUMENT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
}

/* An item text read into a caller's buffer of max characters is always terminated: it keeps
 * max - 1 characters, and a cut answers the text's length (0 when it fit); nothing is
 * written past the buffer. The same in each of the three readers, for a column and a
 * computed field. */
TEST_F(ItemsTest, ItemTextsAreAlwaysTerminatedAndACutAnswersTheLength) {
  ASSERT_EQ(gfSetItemString(window, 1, 1, u"0123456789"), 0);
  double amount = 3333.5;
  ASSERT_EQ(gfSetItemDouble(window, 1, 2, &amount), 0);
  ASSERT_EQ(gfGetColumnNumber(window, u"twice"), 1001);   /* 6667, four characters */
  using Reader = int (*)(HWND, int16_t, WCHAR*, int32_t);
  Reader readers[] = {
      [](HWND w, int16_t column, WCHAR* buf, int32_t max) {
        return gfGetItemString(w, 1, column, buf, (int16_t)max, 0, 0);
      },
      [](HWND w, int16_t column, WCHAR* buf, int32_t max) {
        return gfGetItemStringLong(w, 1, column, buf, max, 0, 0);
      },
      [](HWND w, int16_t column, WCHAR* buf, int32_t max) {
        int32_t length = -1;
        return gfGetItemStringEx(w, 1, column, &buf, max, 0, 0, &length, nullptr, 0);
      },
  };
  struct Case {
    int16_t column;
    int32_t max;
    const char* text;
    int answer;
  } cases[] = {
      {1, 1, "", 10}, {1, 10, "012345678", 10}, {1, 11, "0123456789", 0},
      {1001, 1, "", 4}, {1001, 4, "666", 4}, {1001, 5, "6667", 0},
  };
  for (Reader read : readers) {
    for (const Case& c : cases) {
      std::u16string buf(c.max + 1, u'#');
      EXPECT_EQ(read(window, c.column, buf.data(), c.max), c.answer) << c.column << " max " << c.max;
      EXPECT_EQ(buf[c.max - 1], u'\0') << c.column << " max " << c.max;
      EXPECT_EQ(buf[c.max], u'#') << c.column << " max " << c.max;
      EXPECT_EQ(narrow(std::u16string(buf.c_str())), c.text) << c.column << " max " << c.max;
    }
  }
}

TEST_F(ItemsTest, TextsFollowTheirDefaultFormAndLengths) {
  ASSERT_EQ(gfSetItemString(window, 1, 1, u"0123456789"), 0);
  std::u16string buf(12, u'#');
  EXPECT_EQ(gfGetItemLengthLong(window, 1, 1, 0, 0), 10);
  EXPECT_EQ(text(2, 2), "3");               /* 2 * 1.5 in the default form, not a format */
  EXPECT_EQ(text(2, 8), "2");
  /* Length twins: fixed sizes whether null or not; a null text has none. */
  struct { int column; int32_t length; } lengths[] = {{2, 8}, {3, 12}, {6, 16}, {7, 4}, {9, 4}};
  for (auto l : lengths) EXPECT_EQ(gfGetItemLengthLong(window, 1, (int16_t)l.column, 0, 0), l.length) << l.column;
  EXPECT_EQ(gfSetItemString(window, 3, 1, nullptr), 0);
  EXPECT_EQ(gfGetItemLengthLong(window, 3, 1, 0, 0), GF_NULL_VALUE);
  /* gfGetItemStringEx with maximum 0 and a heap: a new buffer of length + 1. */
  WCHAR* made = nullptr;
  int32_t size = 0;
  EXPECT_EQ(gfGetItemStringEx(window, 2, 1, &made, 0, 0, 0, &size, control->heap, 0), 0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(narrow(made), "row 2");
  EXPECT_EQ(size, 6);
  vm_mem_free(control->heap, made);
  WCHAR* none = buf.data();
  EXPECT_EQ(gfGetItemStringEx(window, 3, 1, &none, 5, 0, 0, nullptr, nullptr, 0), GF_NULL_VALUE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ItemsTest, AComputedFieldIsReadByNumberOnceNamed) {
  EXPECT_EQ(text(2, 1001), "error -2");
  EXPECT_EQ(gfGetColumnNumber(window, u"TWICE"), 1001);
  EXPECT_EQ(gfGetColumnNumber(window, u"Amount\tmore"), 2);
  EXPECT_EQ(gfGetColumnNumber(window, u"nothing"), 0);
  EXPECT_EQ(text(2, 1001), "6");
  double d = 0;
  EXPECT_EQ(gfGetItemDouble(window, 2, 1001, &d, 0, 0), 0);
  EXPECT_EQ(d, 6.0);
  EXPECT_EQ(gfGetItemType(window, 1001), 2);
  EXPECT_GT(gfGetItemLengthLong(window, 2, 1001, 0, 0), 0);
}

TEST_F(ItemsTest, SettersConvertByColumnType) {
  VmDecimal dec;
  ASSERT_EQ(vm_decimal_parse(&dec, u"1.235"), 0);
  ASSERT_EQ(gfSetItemDecimal(window, 1, 6, &dec), 0);
  VmDecimal got;
  ASSERT_EQ(gfGetItemDecimal(window, 1, 6, &got, 0, 0), 0);
  WCHAR shown[32];
  vm_decimal_to_string(shown, 32, &got);
  EXPECT_EQ(narrow(shown), "1.24");         /* the decimal setter rounds to 2 places */
  double v = 1.235;
  ASSERT_EQ(gfSetItemDouble(window, 1, 6, &v), 0);
  ASSERT_EQ(gfGetItemDecimal(window, 1, 6, &got, 0, 0), 0);
  vm_decimal_to_string(shown, 32, &got);
  EXPECT_EQ(narrow(shown), "1.235");        /* the double is not rounded */
  int32_t minus = -1;
  ASSERT_EQ(gfSetItemLong(window, 1, 9, &minus), 0);
  EXPECT_EQ(text(1, 9), "4294967295");      /* the 32 bits into a ulong */
  double big = 1e12, nan = NAN;
  ASSERT_EQ(gfSetItemDouble(window, 1, 8, &big), 0);
  EXPECT_EQ(text(1, 8), "2147483647");      /* held at the end of the range */
  EXPECT_EQ(gfSetItemDouble(window, 1, 8, &nan), GF_BAD_ARGUMENT);
  EXPECT_EQ(text(1, 8), "2147483647");
  float half = 2.5f;
  ASSERT_EQ(gfSetItemReal(window, 1, 8, &half), 0);
  EXPECT_EQ(text(1, 8), "2");               /* fraction dropped */
  EXPECT_EQ(gfSetItemString(window, 1, 2, u"x"), GF_WRONG_TYPE);
  EXPECT_EQ(gfSetItemDouble(window, 1, 1, &v), GF_WRONG_TYPE);
  EXPECT_EQ(gfSetItemDouble(window, 9, 2, &v), GF_BAD_ROW);
  EXPECT_EQ(gfSetItemDouble(window, 1, 1001, &v), GF_BAD_COLUMN);
  /* Dates and times are fitted to their column. */
  VmDateTime when{0, 124, 2, 5, 13, 30, 0, 0};
  ASSERT_EQ(gfSetItemDateTime(window, 1, 4, &when), 0);
  VmDateTime back{};
  ASSERT_EQ(gfGetItemDateTime(window, 1, 4, &back, 0, 0), 0);
  EXPECT_EQ(back.hour, VM_NO_TIME);
  ASSERT_EQ(gfSetItemDateTime(window, 1, 5, &when), 0);
  ASSERT_EQ(gfGetItemDateTime(window, 1, 5, &back, 0, 0), 0);
  EXPECT_EQ(back.year, VM_NO_DATE);
  EXPECT_EQ(back.minute, 30);
  VmDateTime day{0, 124, 2, 5, VM_NO_TIME, 7, 7, 0};
  ASSERT_EQ(gfSetItemDateTime(window, 1, 3, &day), 0);
  ASSERT_EQ(gfGetItemDateTime(window, 1, 3, &back, 0, 0), 0);
  EXPECT_EQ(back.hour, 0);
  EXPECT_EQ(back.minute, 0);
  EXPECT_EQ(back.day, 5);
}

/* A column chart of amount by name in the summary band, below the three rows. */
const char16_t* const graph_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"summary(height=120)\n"
    u"table(column=(type=char(10) name=name dbname=\"name\")\n"
    u" column=(type=number name=amount dbname=\"amount\"))\n"
    u"column(band=detail id=1 name=name x=\"1\" y=\"1\" width=\"60\" height=\"16\")\n"
    u"graph(band=summary name=g x=\"0\" y=\"0\" width=\"200\" height=\"110\" graphtype=\"7\""
    u" category=\"name\" values=\"sum(amount for graph)\" color=\"0\" backcolor=\"16777215\")\n";

/* The window's client area, pixel by pixel. */
std::vector<COLORREF> window_pixels(HWND window) {
  RECT client;
  GetClientRect(window, &client);
  HDC dc = GetDC(window);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < client.bottom; y++)
    for (int x = 0; x < client.right; x++) pixels.push_back(GetPixel(dc, x, y));
  ReleaseDC(window, dc);
  return pixels;
}

/* A control with graphs keeps its graphs in step with the rows while drawing is suspended:
 * a set there rebuilds the chart, so that the window painted after drawing resumes is a
 * fresh window of the changed rows. */
struct ItemsGraphTest : ApiTest {
  /* The picture of a window over the graph definition whose row 2 holds amount, stored
   * before the window is made; the window is gone afterwards. */
  std::vector<COLORREF> fresh_picture(double amount) {
    compile(graph_definition);
    EXPECT_EQ(gfRowStoreCopy(control, 1, 2, &amount), 0);
    EXPECT_NE(create(), nullptr);
    UpdateWindow(window);
    std::vector<COLORREF> pixels = window_pixels(window);
    DestroyWindow(window);
    window = nullptr;
    control = nullptr;
    return pixels;
  }
};

TEST_F(ItemsGraphTest, ASetWhileDrawingIsSuspendedShowsInTheGraphWhenDrawingResumes) {
  double changed = 30;
  std::vector<COLORREF> fresh = fresh_picture(changed);
  compile(graph_definition);
  ASSERT_NE(create(), nullptr);
  UpdateWindow(window);
  ASSERT_NE(window_pixels(window), fresh) << "the change must show in the picture";
  SendMessageW(window, WM_SETREDRAW, FALSE, 0);
  ASSERT_EQ(gfSetItemDouble(window, 2, 2, &changed), 0);
  SendMessageW(window, WM_SETREDRAW, TRUE, 0);
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  EXPECT_TRUE(window_pixels(window) == fresh) << "the graph shows the value before the set";
}

TEST_F(ItemsTest, StatusTransitions) {
  /* Rows stored before the window are old and unchanged. */
  EXPECT_EQ(gfGetItemStatus(window, 1, 0, 0), 0);
  EXPECT_EQ(gfGetNextModifiedRow(window, 0, 0), 0);
  ASSERT_EQ(gfSetItemString(window, 2, 1, nullptr), 0);   /* null marks modified too */
  EXPECT_EQ(gfGetItemStatus(window, 2, 0, 0), 1);
  EXPECT_EQ(gfGetItemStatus(window, 2, 1, 0), 1);
  EXPECT_EQ(gfGetItemStatus(window, 2, 2, 0), 0);
  EXPECT_EQ(gfGetNextModifiedRow(window, 0, 0), 2);
  EXPECT_EQ(gfGetNextModifiedRow(window, 2, 0), 0);
  EXPECT_EQ(text(2, 1, 64, 0, 1), "row 2"); /* as retrieved */
  EXPECT_EQ(text(1, 1, 64, 0, 1), "row 1"); /* never changed: the current value */
  /* Column back to not modified: the row is not modified either. */
  ASSERT_EQ(gfSetItemStatus(window, 2, 1, 0, 0), 0);
  EXPECT_EQ(gfGetItemStatus(window, 2, 1, 0), 0);
  EXPECT_EQ(gfGetItemStatus(window, 2, 0, 0), 0);
  /* Row status 2 on a modified old row reads 3. */
  ASSERT_EQ(gfSetItemString(window, 3, 1, u"x"), 0);
  ASSERT_EQ(gfSetItemStatus(window, 3, 0, 0, 2), 0);
  EXPECT_EQ(gfGetItemStatus(window, 3, 0, 0), 3);
  EXPECT_EQ(gfSetItemStatus(window, 3, 0, 0, 4), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfSetItemStatus(window, 3, 1, 0, 2), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfSetItemStatus(window, 3, 1, 5, 0), GF_BAD_ARGUMENT);
  /* Column status 1 keeps a copy of the current value as the value as retrieved. */
  ASSERT_EQ(gfSetItemStatus(window, 1, 8, 0, 1), 0);
  EXPECT_EQ(gfGetItemStatus(window, 1, 8, 0), 1);
  int32_t seven = 7;
  ASSERT_EQ(gfSetItemLong(window, 1, 8, &seven), 0);
  EXPECT_EQ(text(1, 8, 64, 0, 1), "1");
  EXPECT_EQ(text(1, 8), "7");
  /* A new row: an item set reads modified, a null one not modified. */
  int32_t fresh = (int32_t)SendMessageW(window, GFM_INSERTROW, 0, 0);
  ASSERT_EQ(fresh, 4);
  ASSERT_EQ(gfSetItemString(window, fresh, 1, u"new"), 0);
  EXPECT_EQ(gfGetItemStatus(window, fresh, 0, 0), 3);    /* new and modified */
  EXPECT_EQ(gfGetItemStatus(window, fresh, 1, 0), 1);
  EXPECT_EQ(gfGetItemStatus(window, fresh, 2, 0), 0);
}

TEST_F(ItemsTest, QueryModeReadsAndWritesTheDataRowsAndStaysInQueryMode) {
  ASSERT_TRUE(gfToggleQueryMode(control, 0));
  ASSERT_NE(control->flags_a & GF_FA_QUERYMODE, 0u);
  EXPECT_EQ(text(2, 1), "row 2");
  ASSERT_EQ(gfSetItemString(window, 2, 1, u"changed"), 0);
  EXPECT_NE(control->flags_a & GF_FA_QUERYMODE, 0u);
  EXPECT_EQ(gfGetNextModifiedRow(window, 0, 0), GF_BAD_ARGUMENT);
  ASSERT_TRUE(gfToggleQueryMode(control, 0));
  EXPECT_EQ(text(2, 1), "changed");
}

TEST_F(ItemsTest, ASetOnASharerActsOnTheOwnerOfTheRows) {
  GFControl* first = control;
  HWND owner_window = window;
  control = nullptr;
  window = nullptr;
  compile(api_definition, 0);
  ASSERT_NE(create(), nullptr);
  ASSERT_EQ(gfShareData(owner_window, window), 0);
  ASSERT_EQ(gfSetItemString(window, 1, 1, u"shared"), 0);
  EXPECT_EQ(text(1, 1), "shared");
  std::swap(window, owner_window);
  EXPECT_EQ(text(1, 1), "shared");
  EXPECT_EQ(gfGetItemStatus(window, 1, 0, 0), 1);
  std::swap(window, owner_window);
  gfShareDataOff(window);
  DestroyWindow(owner_window);
  (void)first;
}

TEST_F(ItemsTest, ADestroyedWindowAnswersMinusFive) {
  HWND gone = window;
  DestroyWindow(window);
  window = nullptr;
  control = nullptr;
  double d = 1;
  WCHAR buf[4];
  EXPECT_EQ(gfGetItemStringLong(gone, 1, 1, buf, 4, 0, 0), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfSetItemDouble(gone, 1, 2, &d), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfGetItemType(gone, 1), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfSetItemStatus(gone, 1, 0, 0, 0), GF_BAD_ARGUMENT);
}

}  // namespace
