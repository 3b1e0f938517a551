/* test_cells.cpp - the current cell through the C interface: reading and moving it (also
 * with rows laid across), the editor's text, row selection, the row focus indicator and
 * what lies under a point or the last mouse position. */
#include "api/api_fixture.h"

#include "view/services.h"

namespace {

struct CellsTest : ApiTest {
  void SetUp() override {
    ApiTest::SetUp();
    compile();
    ASSERT_NE(create(), nullptr);
  }
  std::pair<int32_t, int> cell() {
    int32_t row = -9;
    int16_t column = -9;
    int r = gfGetCurrentRowCol(window, &row, &column);
    return r == 0 ? std::pair<int32_t, int>{row, column} : std::pair<int32_t, int>{r, r};
  }
  std::string current_text(int16_t max = 32) {
    std::u16string buf(max + 1, u'#');
    int r = gfGetCurrentText(window, buf.data(), max);
    return r == 0 ? narrow(std::u16string(buf.c_str())) : "error " + std::to_string(r);
  }
};

TEST_F(CellsTest, TheCurrentCellMovesToTabOrderColumnsAndTheRowMoveIsRefusable) {
  EXPECT_EQ(cell(), (std::pair<int32_t, int>{1, 1}));
  EXPECT_EQ(gfSetCurrentRowCol(window, 2, 8), 0);
  EXPECT_EQ(cell(), (std::pair<int32_t, int>{2, 8}));
  events.clear();
  EXPECT_EQ(gfSetCurrentRowCol(window, 2, 0), 0);   /* the same row: no row events */
  EXPECT_TRUE(of(GFN_ROWFOCUSCHANGING).empty());
  EXPECT_EQ(gfSetCurrentRowCol(window, 3, 0), 0);   /* column 0 keeps the column */
  EXPECT_EQ(cell(), (std::pair<int32_t, int>{3, 8}));
  ASSERT_EQ(of(GFN_ROWFOCUSCHANGING).size(), 1u);
  EXPECT_EQ(of(GFN_ROWFOCUSCHANGING)[0].words[0], 2);   /* the old and the new row */
  EXPECT_EQ(of(GFN_ROWFOCUSCHANGING)[0].words[1], 3);
  answers[GFN_ROWFOCUSCHANGING] = 1;
  EXPECT_EQ(gfSetCurrentRowCol(window, 1, 0), 0);
  EXPECT_EQ(cell(), (std::pair<int32_t, int>{3, 8}));

  int32_t row;
  int16_t column;
  struct Case {
    const char* what;
    int result, expected;
  } cases[] = {
      {"no window", gfSetCurrentRowCol(owner, 1, 1), GF_BAD_ARGUMENT},
      {"row 0", gfSetCurrentRowCol(window, 0, 1), GF_BAD_ROW},
      {"row 4", gfSetCurrentRowCol(window, 4, 1), GF_BAD_ROW},
      {"not in the tab order", gfSetCurrentRowCol(window, 1, 2), GF_BAD_COLUMN},
      {"column 11", gfSetCurrentRowCol(window, 1, 11), GF_BAD_COLUMN},
      {"null row", gfGetCurrentRowCol(window, nullptr, &column), GF_BAD_ARGUMENT},
      {"null column", gfGetCurrentRowCol(window, &row, nullptr), GF_BAD_ARGUMENT},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(cell(), (std::pair<int32_t, int>{3, 8}));
}

TEST_F(ApiTest, AControlWithoutRowsOrTabOrderHasNoCurrentCell) {
  struct Case {
    const char* what;
    const char16_t* columns;
    int rows;
  } cases[] = {
      {"no rows", u"tabsequence=10", 0},
      {"nothing in the tab order", u"tabsequence=0", 2},
  };
  for (const Case& c : cases) {
    std::u16string text = std::u16string(u"release 9;\ndetail(height=20)\n"
                                         u"table(column=(type=char(10) name=name dbname=\"name\")\n"
                                         u" column=(type=number name=amount dbname=\"amount\"))\n"
                                         u"column(band=detail id=1 name=name x=\"1\" y=\"1\" width=\"60\""
                                         u" height=\"16\" ") +
                         c.columns + u")\n";
    compile(text.c_str(), c.rows);
    ASSERT_NE(create(), nullptr);
    int32_t row;
    int16_t column;
    WCHAR buf[8];
    EXPECT_EQ(gfGetCurrentRowCol(window, &row, &column), GF_NOT_CURRENT) << c.what;
    EXPECT_EQ(gfGetCurrentText(window, buf, 8), GF_NOT_CURRENT) << c.what;
    EXPECT_EQ(gfGetCurrentTextLength(window), GF_NOT_CURRENT) << c.what;
    EXPECT_EQ(gfSetCurrentText(window, u"x"), GF_NOT_CURRENT) << c.what;
    DestroyWindow(window);
    window = nullptr;
    control = nullptr;
  }
}

/* Three rows across: a row's column sits on the item of its position in the line, and the
 * line's first row is the current row. */
TEST_F(ApiTest, TheCurrentCellOfRowsAcrossNamesTheDataRow) {
  compile(u"release 9;\ngridform(rows_per_detail=3)\ndetail(height=20)\n"
            u"table(column=(type=char(10) name=name dbname=\"name\")\n"
            u" column=(type=number name=amount dbname=\"amount\"))\n"
            u"column(band=detail id=1 row_in_detail=1 x=\"1\" y=\"1\" width=\"60\" height=\"16\" tabsequence=10)\n"
            u"column(band=detail id=1 row_in_detail=2 x=\"70\" y=\"1\" width=\"60\" height=\"16\" tabsequence=20)\n"
            u"column(band=detail id=1 row_in_detail=3 x=\"140\" y=\"1\" width=\"60\" height=\"16\" tabsequence=30)\n",
            6);
  ASSERT_NE(create(), nullptr);
  ASSERT_EQ(gfSetCurrentRowCol(window, 5, 1), 0);
  EXPECT_EQ(control->table->current_row, 3);      /* row 4 begins the line */
  EXPECT_EQ(control->table->current_column, 1);   /* the item one across */
  int32_t row;
  int16_t column;
  ASSERT_EQ(gfGetCurrentRowCol(window, &row, &column), 0);
  EXPECT_EQ(row, 5);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(gfSetCurrentRowCol(window, 5, 2), GF_BAD_COLUMN);   /* amount is not in the order */
}

/* The text being edited: set as if typed, read back with the text-out rule, stored only
 * once the editor is accepted. */
TEST_F(CellsTest, TheEditorTextIsReadAndReplacedAndStoredOnAccept) {
  EXPECT_EQ(current_text(), "row 1");
  EXPECT_EQ(gfGetCurrentTextLength(window), 5);
  EXPECT_EQ(gfSetCurrentText(window, u"abc"), 0);
  EXPECT_EQ(current_text(), "abc");
  EXPECT_EQ(gfGetCurrentTextLength(window), 3);
  WCHAR cut[3] = {u'#', u'#', u'#'};
  EXPECT_EQ(gfGetCurrentText(window, cut, 2), 0);
  EXPECT_EQ(std::u16string(cut, 3), u"ab#");        /* cut: no terminator */
  WCHAR item[16];
  ASSERT_EQ(gfGetItemString(window, 1, 1, item, 16, 0, 0), 0);
  EXPECT_EQ(narrow(item), "row 1");                 /* not stored yet */
  EXPECT_EQ(gfSendMessage(window, GFM_ACCEPTTEXT, 0, 0), 1);
  ASSERT_EQ(gfGetItemString(window, 1, 1, item, 16, 0, 0), 0);
  EXPECT_EQ(narrow(item), "abc");
  EXPECT_EQ(gfGetItemStatus(window, 1, 1, 0), 1);   /* stored as a change */

  EXPECT_EQ(gfSetCurrentText(window, nullptr), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfGetCurrentText(window, cut, 0), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfGetCurrentText(owner, cut, 2), GF_BAD_ARGUMENT);
}

TEST_F(CellsTest, RowsAreSelectedOneOrAllAndTheMessageAnswersOne) {
  EXPECT_EQ(gfSelectRow(window, 0, 1, 1), 0);
  for (int32_t r = 1; r <= 3; r++) EXPECT_EQ(gfIsRowSelected(control, r), 1) << r;
  EXPECT_EQ(gfSelectRow(window, 2, 0, 0), 0);
  EXPECT_EQ(gfIsRowSelected(control, 2), 0);
  EXPECT_EQ(gfSendMessage(window, GFM_SELECTROW, 1, 2), 1);
  EXPECT_EQ(gfIsRowSelected(control, 2), 1);
  EXPECT_EQ(gfIsRowSelected(control, 0), GF_BAD_ROW);
  EXPECT_EQ(gfIsRowSelected(control, 4), GF_BAD_ROW);
  EXPECT_EQ(gfSelectRow(window, 4, 1, 0), GF_BAD_ROW);
  EXPECT_EQ(gfSelectRow(owner, 1, 1, 0), GF_BAD_ARGUMENT);
}

/* The built-in arrow is drawn at the offset in the control's background; setting it twice
 * deletes the first; a caller's bitmap stays the caller's. */
TEST_F(CellsTest, TheRowFocusIndicatorDrawsTheBuiltInArrowAtItsOffset) {
  int objects = qx_live_gdi_count();
  ASSERT_EQ(gfSetRowFocusIndicator(control, MAKELONG(20, 2), GF_ROWFOCUS_BUILTIN), 1);
  int with_one = qx_live_gdi_count();
  EXPECT_EQ(with_one, objects + 1);
  ASSERT_EQ(gfSetRowFocusIndicator(control, MAKELONG(20, 2), GF_ROWFOCUS_BUILTIN), 1);
  EXPECT_EQ(qx_live_gdi_count(), with_one);       /* the first arrow was deleted */
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  GFRect row{};
  ASSERT_TRUE(gfRowRect(control, &row, 0));
  HDC dc = GetDC(window);
  EXPECT_EQ(GetPixel(dc, row.left + 20 + 2, row.top + 2 + 2), RGB(0, 0, 0));   /* the arrow */
  EXPECT_EQ(GetPixel(dc, row.left + 20 + 6, row.top + 2 + 1), gfBackgroundColor(control));
  ReleaseDC(window, dc);

  int painted = qx_live_gdi_count();
  HBITMAP mine = CreateBitmap(4, 4, 1, 32, nullptr);
  EXPECT_EQ(gfSetRowFocusIndicator(control, -1, (intptr_t)mine), 1);
  EXPECT_EQ(qx_live_gdi_count(), painted);          /* mine in, the arrow out */
  EXPECT_EQ(gfWindowState(control)->row_focus_offset, 0);
  EXPECT_EQ(gfSetRowFocusIndicator(control, 0, GF_ROWFOCUS_NONE), 1);
  EXPECT_EQ(GetObjectType(mine), (DWORD)OBJ_BITMAP);
  DeleteObject(mine);
  EXPECT_EQ(gfSetRowFocusIndicator(nullptr, 0, 1), GF_BAD_ARGUMENT);
}

TEST_F(CellsTest, PointerQueriesNameTheRowColumnBandAndObject) {
  LPARAM p = row_point(2);
  int32_t row = -9;
  int16_t column = -9;
  EXPECT_EQ(gfGetRowColUnderPoint(window, LOWORD(p), HIWORD(p), &row, &column), 1);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(gfIsPointOutsideEditCol(window, LOWORD(p), HIWORD(p)), 0);
  EXPECT_EQ(gfIsPointOutsideEditCol(window, 125, HIWORD(p)), 1);   /* amount: not editable */
  EXPECT_EQ(gfGetRowColUnderPoint(window, 5, 190, &row, &column), 0);   /* below the rows */
  EXPECT_EQ(row, 0);
  EXPECT_EQ(gfGetRowColUnderPoint(owner, 5, 5, &row, &column), 0);     /* no Gridform */
  EXPECT_EQ(gfIsPointOutsideEditCol(owner, 5, 5), 1);

  WCHAR text[256];
  SendMessageW(window, WM_MOUSEMOVE, 0, p);
  ASSERT_EQ(gfGetBandUnderMouse(window, text), 1);
  EXPECT_EQ(narrow(text), "detail\t2");
  ASSERT_EQ(gfGetObjectUnderMouse(window, text), 1);
  EXPECT_EQ(narrow(text), "name\t2");
  SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(215, HIWORD(p)));   /* no object there */
  ASSERT_EQ(gfGetObjectUnderMouse(window, text), 1);
  EXPECT_EQ(narrow(text), "");
  EXPECT_EQ(gfGetBandUnderMouse(window, nullptr), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfGetObjectUnderMouse(owner, text), GF_BAD_ARGUMENT);
}

TEST_F(ApiTest, TheBandUnderTheMouseNamesHeadersAndGroupBands) {
  compile(u"release 9;\nheader(height=16)\ndetail(height=20)\n"
            u"table(column=(type=char(10) name=name dbname=\"name\")\n"
            u" column=(type=number name=amount dbname=\"amount\"))\n"
            u"group(level=1 by=(1) header.height=10)\n"
            u"group(level=2 by=(2) header.height=12)\n"
            u"column(band=detail id=1 x=\"1\" y=\"1\" width=\"60\" height=\"16\" tabsequence=10)\n",
            2);
  ASSERT_NE(create(), nullptr);
  WCHAR text[256];
  struct Case {
    int y;
    const char* expected;
  } cases[] = {{5, "header\t1"}, {16 + 3, "header.1\t1"}, {16 + 10 + 3, "header.2\t1"},
               {16 + 10 + 12 + 5, "detail\t1"}};
  for (const Case& c : cases) {
    SendMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(30, c.y));
    ASSERT_EQ(gfGetBandUnderMouse(window, text), 1);
    EXPECT_EQ(narrow(text), c.expected) << c.y;
  }
}

}  // namespace

namespace {

/* The message of bands taller than a page: a copy in the caller's heap only while the last
 * printing layout marked the control so. */
TEST_F(CellsTest, TheExceedPageMessageIsCopiedOnlyWhileThePageIsMarkedTooSmall) {
  VM_HEAP heap = vm_heap_create(0);
  ASSERT_NE(heap, nullptr);
  EXPECT_EQ(gfGetExceedPageMessage(window, heap, 0), nullptr);
  gfLayoutOf(control)->flags |= GF_LF_PAGE_TOO_SMALL;   /* as a printing pass marks it */
  WCHAR* text = gfGetExceedPageMessage(window, heap, 0);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(narrow(text), "Height of bands exceeds page, increase paper size");
  vm_mem_free(heap, text);
  EXPECT_EQ(gfGetExceedPageMessage(owner, heap, 0), nullptr);
  EXPECT_EQ(gfGetExceedPageMessage(window, nullptr, 0), nullptr);
  vm_heap_destroy(heap);
}

}  // namespace
