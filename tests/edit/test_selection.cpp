/* test_selection.cpp - cell selection: dragging over cells gives the selection text and the
 * selected values, Ctrl adds a range and ranges over the same rows merge, Shift extends,
 * a drag that covers no column clears, the text of an unnamed column reads back, texts that
 * do not read keep the old selection, and selected cells paint white on black on the screen
 * only. */
#include <string>

#include "edit/edit.h"
#include "view/paint.h"
#include "view/window_fixture.h"

namespace {

/* Five rows of 20 pixels: a column, a second one (made unnamed by the fixture, as Modify can
 * leave a column object), a third and a computed field, all on opaque white; none takes the
 * focus, so a press starts a selection. */
#define WHITE u" background.mode=\"0\" background.color=\"16777215\""
const char16_t* const cells =
    u"release 9;\n"
    u"gridform(units=1 selected.mouse=yes)\n"
    u"detail(height=20)\n"
    u"table(column=(type=char(10) name=a dbname=\"a\")\n"
    u" column=(type=long name=b dbname=\"b\")\n"
    u" column=(type=char(10) name=c dbname=\"c\"))\n"
    u"column(band=detail id=1 name=a x=\"2\" y=\"2\" width=\"50\" height=\"16\"" WHITE ")\n"
    u"column(band=detail id=2 x=\"60\" y=\"2\" width=\"40\" height=\"16\"" WHITE ")\n"
    u"column(band=detail id=3 name=c x=\"110\" y=\"2\" width=\"50\" height=\"16\"" WHITE ")\n"
    u"compute(band=detail name=k x=\"170\" y=\"2\" width=\"40\" height=\"16\" expression=\"b*2\"" WHITE ")\n";

struct SelectionTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(cells);
    for (int32_t i = 1; i <= 5; i++) {
      int32_t row = gfInsertRowAt(control, 0) - 1;
      std::u16string a = u"a" + std::u16string(1, char16_t(u'0' + i));
      std::u16string c = u"c" + std::u16string(1, char16_t(u'0' + i));
      ASSERT_EQ(gfRowChangeValue(control, row, 1, vm_mem_strdup(control->heap, a.c_str(), 0)), 0);
      auto* b = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
      *b = i;
      ASSERT_EQ(gfRowChangeValue(control, row, 2, b), 0);
      ASSERT_EQ(gfRowChangeValue(control, row, 3, vm_mem_strdup(control->heap, c.c_str(), 0)), 0);
    }
    unnamed = (GFObject*)control->table->columns[2].object;
    name = unnamed->name;
    unnamed->name = nullptr;
    create(WS_CHILD | WS_VISIBLE, 230, 150);
    ASSERT_NE(window, nullptr);
    UpdateWindow(window);
  }
  void TearDown() override {
    if (unnamed) unnamed->name = name;
    WindowTest::TearDown();
  }
  GFObject* unnamed = nullptr;
  WCHAR* name = nullptr;
  /* Row r (1-based) at its middle. */
  static int y_of(int r) { return (r - 1) * 20 + 10; }
  void drag(int x1, int y1, int x2, int y2, int keys = 0) {
    if (keys & MK_CONTROL) qx_set_key_state(VK_CONTROL, TRUE, FALSE);
    if (keys & MK_SHIFT) qx_set_key_state(VK_SHIFT, TRUE, FALSE);
    send(WM_LBUTTONDOWN, MK_LBUTTON | keys, MAKELPARAM(x1, y1));
    send(WM_MOUSEMOVE, MK_LBUTTON | keys, MAKELPARAM(x2, y2));
    send(WM_LBUTTONUP, keys, MAKELPARAM(x2, y2));
    qx_set_key_state(VK_CONTROL, FALSE, FALSE);
    qx_set_key_state(VK_SHIFT, FALSE, FALSE);
    UpdateWindow(window);
  }
  std::string take(WCHAR* text) {
    std::string out = narrow(text);
    vm_mem_free(control->heap, text);
    return out;
  }
  std::string selected() { return take(gfSelectionText(control)); }
  std::string data() { return take(gfSelectedDataText(control)); }
};

TEST_F(SelectionTest, DragUpwardsKeepsItsAnchorAndReadsTheRowsInOrder) {
  drag(10, y_of(5), 70, y_of(2));
  EXPECT_EQ(selected(), "5/2/a/#2");
  EXPECT_EQ(data(), "a2\t2\r\na3\t3\r\na4\t4\r\na5\t5");
  /* the text written for the unnamed column reads back as the same selection */
  ASSERT_EQ(gfSelectionParse(control, u"5/2/a/#2"), 1);
  EXPECT_EQ(selected(), "5/2/a/#2");
  /* a computed field gives its value text */
  ASSERT_EQ(gfSelectionParse(control, u"1/2/k/c"), 1);
  EXPECT_EQ(data(), "c1\t2\r\nc2\t4");
}

TEST_F(SelectionTest, CtrlAddsARangeShiftExtendsAndSameRowsMerge) {
  drag(120, y_of(2), 130, y_of(4));                       /* c, rows 2..4 */
  drag(70, y_of(4), 10, y_of(2), MK_CONTROL);             /* a and #2 over the same rows */
  EXPECT_EQ(selected(), "2/4/a/#2/c");                    /* merged, by x, no repeats */
  drag(120, y_of(1), 120, y_of(1), MK_CONTROL);           /* another range: c in row 1 */
  EXPECT_EQ(selected(), "2/4/a/#2/c;1/1/c");
  drag(180, y_of(5), 180, y_of(5), MK_SHIFT);             /* the last range reaches k, row 5 */
  EXPECT_EQ(selected(), "2/4/a/#2/c;1/5/c/k");
  drag(120, y_of(3), 125, y_of(3));                       /* a plain press replaces them all */
  EXPECT_EQ(selected(), "3/3/c");
}

TEST_F(SelectionTest, SelectedDataShowsEveryCellAsItsDisplayText) {
  const int32_t numbers[] = {INT32_MIN, -7, 0, 1234567890, INT32_MAX};
  for (int32_t r = 0; r < 5; r++) {
    auto* b = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
    *b = numbers[r];
    ASSERT_EQ(gfRowChangeValue(control, r, 2, b), 0);
  }
  ASSERT_EQ(gfRowChangeValue(control, 2, 1, nullptr), 0);   /* a null text shows as nothing */
  ASSERT_EQ(gfSelectionParse(control, u"1/5/a/#2/c"), 1);
  std::u16string expected;
  for (int32_t r = 0; r < 5; r++)
    for (int c = 1; c <= 3; c++) {
      expected += c > 1 ? u"\t" : r > 0 ? u"\r\n" : u"";
      WCHAR* text = gfItemValueText(control, r, (const GFColumnObject*)control->table->columns[c].object);
      expected += text;
      vm_mem_free(control->heap, text);
    }
  WCHAR* data = gfSelectedDataText(control);
  EXPECT_EQ(narrow(data), narrow(expected));
  EXPECT_NE(narrow(data).find("\t-2147483648\t"), std::string::npos);
  vm_mem_free(control->heap, data);
}

TEST_F(SelectionTest, AReleaseOverNoColumnClears) {
  drag(10, y_of(1), 10, y_of(2));
  ASSERT_EQ(selected(), "1/2/a");
  drag(222, y_of(3), 225, y_of(4));                       /* right of every column */
  EXPECT_EQ(selected(), "");
  EXPECT_EQ(data(), "");
}

TEST_F(SelectionTest, TextsThatDoNotReadKeepTheSelection) {
  ASSERT_EQ(gfSelectionParse(control, u"1/2/a;3/3/c/k"), 1);
  const char16_t* refused[] = {
      u"1/6/a",                  /* beyond the row count */
      u"0/1/a",                  /* rows count from 1 */
      u"1/2/nothing",            /* no such object */
      u"1/2/2a",                 /* a name starts with a letter */
      u"1/2/",                   /* a column must follow */
      u"1/2/a;x",                /* a range starts with a digit */
      u"1/2/a b",                /* nothing else may follow a name */
      u"1000000000001/2/a",      /* twelve digits are read whole before the range check */
      u"1/2/#9",                 /* no column 9 */
      u"1/2/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", /* 42 characters are never cut to a */
  };
  for (const char16_t* text : refused) {
    EXPECT_EQ(gfSelectionParse(control, text), 0) << narrow(text);
    EXPECT_EQ(selected(), "1/2/a;3/3/c/k") << narrow(text);
  }
  EXPECT_EQ(gfSelectionParse(control, u" 2/1/C/A;"), 1);  /* names in any case; ";" may end */
  EXPECT_EQ(selected(), "2/1/a/c");
  EXPECT_EQ(gfSelectionParse(control, u""), 1);
  EXPECT_EQ(selected(), "");
}

TEST_F(SelectionTest, SelectedCellsPaintWhiteOnBlackOnTheScreenOnly) {
  auto black_at = [&](int x, int y) { return qx_window_pixel(window, x, y) == 0; };
  EXPECT_FALSE(black_at(105 + 3, y_of(3) - 5));
  ASSERT_EQ(gfSelectionParse(control, u"3/4/c"), 1);
  UpdateWindow(window);
  EXPECT_TRUE(black_at(110 + 48, y_of(3) - 6));           /* inside c, away from its text */
  EXPECT_TRUE(black_at(110 + 48, y_of(4) - 6));
  EXPECT_FALSE(black_at(110 + 48, y_of(2) - 6));          /* row 2 is not selected */
  EXPECT_FALSE(black_at(2 + 48, y_of(3) - 6));            /* nor is column a */

  /* printing keeps the cell's own colours */
  HDC dc = GetDC(window);
  GFPaintContext paint;
  gfPaintContextInit(&paint, dc, gfTargetOf(control));
  paint.row = 2;
  auto* c = (GFObject*)control->table->columns[3].object;
  GFOutput paper{&gfOutputTargets[GF_TARGET_PAPER], nullptr, 96, 96};
  control->output = &paper;
  paint.target = paper.target;
  gfSelectionCellColors(control, &paint, c);
  EXPECT_NE(paint.background_mode, 0);
  control->output = nullptr;
  paint.target = gfTargetOf(control);
  gfSelectionCellColors(control, &paint, c);
  EXPECT_EQ(paint.background_mode, 0);
  EXPECT_EQ(paint.background_color, 0u);
  EXPECT_EQ(GetTextColor(dc), 0xFFFFFFu);
  ReleaseDC(window, dc);
}

}  // namespace
