/* test_sort_dialog.cpp - the Sort dialog played with the mouse by a scripted user: source
 * columns dragged into the sort list (below its last row: appended), sort rows dragged
 * within it (reordered) and out of it (removed), OK collecting the sort text SetSort takes,
 * an invalid expression keeping the dialog open on its cell, a double tap editing an
 * expression in the Modify Expression dialog, and an empty start. */
#include <string>

#include "edit/dialog_steps.h"
#include "props/props.h"
#include "view/window_fixture.h"

namespace {

const char16_t* const with_compute =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(20) name=nm dbname=\"nm\"))\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"50\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=2 name=nm x=\"60\" y=\"1\" width=\"90\" height=\"16\" tabsequence=20)\n"
    u"compute(band=detail name=twice expression=\"id * 2\" x=\"160\" y=\"1\" width=\"40\" height=\"16\")\n";

#define SORT_LIST 111
#define SOURCE 112
#define ROW_PIXELS 16                     /* 166 thousandths of an inch at 96 dpi */

/* A mouse message at a point of a list's client area. */
void mouse(HWND dialog, int list, UINT message, int x, int y) {
  POINT p{x, y};
  ClientToScreen(GetDlgItem(dialog, list), &p);
  qx_mouse(message, p.x, p.y, message == WM_LBUTTONUP ? 0 : MK_LBUTTON);
}

/* Drags row (1-based) of list `from` to y of list `to` (a y of -40 lies above the list). */
DialogStep drag(int from, int row, int to, int y) {
  return [=](HWND dialog) {
    UpdateWindow(GetDlgItem(dialog, from));
    mouse(dialog, from, WM_LBUTTONDOWN, 20, (row - 1) * ROW_PIXELS + ROW_PIXELS / 2);
    mouse(dialog, to, WM_MOUSEMOVE, 20, y);
    mouse(dialog, to, WM_LBUTTONUP, 20, y);
  };
}

/* The rows of a list as "text/flag;" (the flag only for the sort list). */
std::string rows_of(HWND dialog, int id) {
  GFControl* list = gfWindowControl(GetDlgItem(dialog, id));
  std::string out;
  GFTable* table = list->table;
  for (int32_t r = 0; r < table->buffers[GF_PRIMARY].count; r++) {
    for (int c = 1; c < table->column_count; c++) {
      const GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[r]->slots[c];
      void* value = gfItemGet(list->heap, table, c, slot);
      out += (c > 1 ? "/" : "") + (value ? narrow((const WCHAR*)value) : std::string());
      gfItemRelease(list->heap, table, c, slot, value);
    }
    out += ";";
  }
  return out;
}

/* Puts text into column 1 of row (1-based) of the sort list. */
DialogStep set_expression(int32_t row, const char16_t* text) {
  return [=](HWND dialog) {
    GFControl* list = gfWindowControl(GetDlgItem(dialog, SORT_LIST));
    void* value = gfColumnValueFromText(list->heap, &list->table->columns[1], text);
    ASSERT_EQ(gfRowChangeValue(list, row - 1, 1, value), 0);
  };
}

struct SortDialogTest : WindowTest {
  DialogSteps user;
  std::vector<std::string> looks;
  GFSortDialogRecord record{};

  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(with_compute);
    create();
    qx_message_box_reset();
    record.control = control;
  }
  void TearDown() override {
    qx_dialog_script(nullptr, 0);
    for (int i = 0; i < record.count; i++) vm_mem_free(control->heap, record.expressions[i]);
    vm_mem_free(control->heap, record.expressions);
    vm_mem_free(control->heap, record.flags);
    WindowTest::TearDown();
  }
  /* The dialog starts with the sort columns of texts ("expr" then its flag character). */
  void start_with(std::vector<std::pair<const char16_t*, char16_t>> columns) {
    record.count = (int)columns.size();
    record.expressions = (WCHAR**)vm_mem_alloc(control->heap, sizeof(WCHAR*) * (columns.size() + 1), 0);
    record.flags = (WCHAR*)vm_mem_alloc(control->heap, sizeof(WCHAR) * (columns.size() + 1), 0);
    for (size_t i = 0; i < columns.size(); i++) {
      record.expressions[i] = vm_mem_strdup(control->heap, columns[i].first, 0);
      record.flags[i] = columns[i].second;
    }
  }
  DialogStep look() {
    return [this](HWND dialog) { looks.push_back(rows_of(dialog, SOURCE) + " | " + rows_of(dialog, SORT_LIST)); };
  }
  std::string sort_text() {
    WCHAR* text = gfSortDialogText(&record);
    std::string out = narrow(text);
    vm_mem_free(control->heap, text);
    return out;
  }
};

TEST_F(SortDialogTest, DraggingAppendsReordersAndRemovesAndOkYieldsTheSortText) {
  start_with({{u"id", u'D'}});
  user.play({look(),
             drag(SOURCE, 2, SORT_LIST, 3 * ROW_PIXELS + 4), look(),   /* below the last row */
             drag(SOURCE, 3, SORT_LIST, 2), look(),                    /* before the first */
             drag(SORT_LIST, 3, SORT_LIST, 1 * ROW_PIXELS), look(),    /* nm back to second */
             drag(SORT_LIST, 1, SORT_LIST, -40), look(),               /* out: removed */
             press(IDOK)});
  EXPECT_EQ(gfRunSortDialog(&record), TRUE);
  ASSERT_EQ(looks.size(), 5u);
  EXPECT_EQ(looks[0], "id;nm;twice; | id/D;");          /* bound columns, then computed fields */
  EXPECT_EQ(looks[1], "id;nm;twice; | id/D;nm/A;");
  EXPECT_EQ(looks[2], "id;nm;twice; | twice/A;id/D;nm/A;");
  EXPECT_EQ(looks[3], "id;nm;twice; | twice/A;nm/A;id/D;");
  EXPECT_EQ(looks[4], "id;nm;twice; | nm/A;id/D;");
  ASSERT_EQ(record.count, 2);
  EXPECT_EQ(sort_text(), "nm A, id D");
  EXPECT_EQ(narrow(record.flags), "AD");                /* ends with 0 */
  WCHAR* text = gfSortDialogText(&record);
  EXPECT_EQ(SendMessageW(window, GFM_SETSORT, 0, (LPARAM)text), 1);   /* SetSort reads it */
  vm_mem_free(control->heap, text);
  EXPECT_EQ(qx_dialog_script_left(), 0);
}

TEST_F(SortDialogTest, AnInvalidExpressionKeepsTheDialogOpenOnItsCell) {
  start_with({{u"id", u'A'}, {u"nm", u'A'}});
  std::string current;
  user.play({set_expression(2, u"nm +"), press(IDOK), press(IDOK) /* the compiler's box */,
             press(IDOK) /* 14066 */,
             [&](HWND dialog) {
               GFControl* list = gfWindowControl(GetDlgItem(dialog, SORT_LIST));
               current = std::to_string(list->table->current_row + 1);
             },
             set_expression(2, u"upper( nm )   "),
             [](HWND dialog) {                         /* a double tap edits row 1's expression */
               UpdateWindow(GetDlgItem(dialog, SORT_LIST));
               mouse(dialog, SORT_LIST, WM_LBUTTONDOWN, 20, ROW_PIXELS / 2);
               mouse(dialog, SORT_LIST, WM_LBUTTONUP, 20, ROW_PIXELS / 2);
               mouse(dialog, SORT_LIST, WM_LBUTTONDBLCLK, 20, ROW_PIXELS / 2);
               mouse(dialog, SORT_LIST, WM_LBUTTONUP, 20, ROW_PIXELS / 2);
             },
             [](HWND expression) { SetDlgItemTextW(expression, 110, u"id * 2"); }, press(IDOK),
             press(IDOK)});
  EXPECT_EQ(gfRunSortDialog(&record), TRUE);
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Sort statement is invalid.");
  EXPECT_EQ(narrow(qx_message_box_last_title()), "Gridform Error");
  EXPECT_EQ(current, "2");
  EXPECT_EQ(sort_text(), "id * 2 A, upper( nm ) A");    /* trailing blanks go */
}

TEST_F(SortDialogTest, NoInitialColumnsStartEmptyAndCancelGivesNone) {
  user.play({look(), press(IDCANCEL)});
  EXPECT_EQ(gfRunSortDialog(&record), FALSE);
  ASSERT_EQ(looks.size(), 1u);
  EXPECT_EQ(looks[0], "id;nm;twice; | ");
  EXPECT_EQ(record.count, 0);
  EXPECT_EQ(record.expressions, nullptr);
  control->flags_b |= GF_FB_QUIET;                      /* a quiet control shows nothing */
  user.play({press(IDOK)});
  EXPECT_EQ(gfRunSortDialog(&record), 0);
  EXPECT_EQ(qx_dialog_script_left(), 1);
}

}  // namespace
