/* test_richtext_glue.cpp - the rich-text library stand-in driving the engine's gfrte_
 * callbacks: fields formatted per row, input-field updates with the item-changed answers and
 * reset, rows added and removed, events with their words, print settings, units, the error
 * guard across the library, and the procedure of the class keeping the library loaded while
 * its windows live. */
#include <fstream>

#include "api/api_fixture.h"
#include "support/temp.h"
#include "support/richtext.h"

namespace {

/* region is typed into (tab order), amount only shown; total a computed field. */
const char16_t* const rich_definition =
    u"release 9;\n"
    u"gridform(units=2 processing=7 richtext.wordwrap=yes)\n"
    u"detail(text=\"Total for ~\"region~\": ~\"total~\" (~\"amount~\")\")\n"
    u"table(column=(type=char(21) name=region dbname=\"region\")\n"
    u" column=(type=number name=amount dbname=\"amount\"))\n"
    u"column(band=detail id=1 name=region x=\"1\" y=\"1\" width=\"500\" height=\"160\" tabsequence=10)\n"
    u"column(band=detail id=2 name=amount x=\"1\" y=\"1\" width=\"300\" height=\"160\" format=\"0.0\")\n"
    u"compute(band=detail name=total expression=\"amount * 2\" format=\"0.00\" x=\"1\" y=\"170\""
    u" width=\"500\" height=\"160\")\n";

struct RichGlue : ApiTest {
  RichTextLibrary library;
  template <class Fn>
  Fn entry(const char16_t* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddressW(library.library, name)));
  }
  decltype(&RTC_RowText) row_text = entry<decltype(&RTC_RowText)>(u"RTC_RowText");
  decltype(&RTC_EditField) edit = entry<decltype(&RTC_EditField)>(u"RTC_EditField");
  decltype(&RTC_InsertRow) insert_row = entry<decltype(&RTC_InsertRow)>(u"RTC_InsertRow");
  decltype(&RTC_DeleteRow) delete_row = entry<decltype(&RTC_DeleteRow)>(u"RTC_DeleteRow");
  decltype(&RTC_Notify) notify = entry<decltype(&RTC_Notify)>(u"RTC_Notify");
  decltype(&RTC_Print) print = entry<decltype(&RTC_Print)>(u"RTC_Print");
  decltype(&RTC_MoreRows) more_rows = entry<decltype(&RTC_MoreRows)>(u"RTC_MoreRows");

  void SetUp() override {
    ApiTest::SetUp();
    ASSERT_TRUE(row_text && edit && insert_row && delete_row && notify && print && more_rows);
    compile(rich_definition);
    ASSERT_NE(create(), nullptr);
  }
  std::string shown(int32_t row) {
    const WCHAR* text = row_text(window, row);
    return text ? narrow(text) : "none";
  }
  std::string item(int32_t row) {
    WCHAR text[64] = {0};
    int r = gfGetItemString(window, row, 1, text, 64, 0, 0);
    return r == GF_NULL_VALUE ? "null" : narrow(text);
  }
  void* first_column() const { return control->richtext->input_fields->head->item; }
};

TEST_F(RichGlue, EachRowShowsItsFieldsFormattedByTheCallbacks) {
  EXPECT_EQ(shown(1), "Total for row 1: 3.00 (1.5)");
  EXPECT_EQ(shown(3), "Total for row 3: 9.00 (4.5)");
  EXPECT_EQ(shown(4), "none");            /* past the last row */
  void* first = first_column();
  void* amount = gfrte_next_column(first);
  ASSERT_NE(amount, nullptr);
  EXPECT_EQ(gfrte_next_column(amount), nullptr);
  EXPECT_EQ(narrow(gfrte_column_name(first, 2)), "amount");
  EXPECT_EQ(gfrte_column_name(first, 3), nullptr);
  EXPECT_EQ(gfrte_column_updateable(first, 1), 1);
  EXPECT_EQ(gfrte_column_updateable(first, 2), 0);
  QxRichTextColumn region{}, shown_only{};
  gfrte_column(window, first, &region);
  gfrte_column(window, amount, &shown_only);
  EXPECT_EQ(region.flags, QX_RTF_TAB_ORDER | QX_RTF_VISIBLE | QX_RTF_FIXED_WIDTH);
  EXPECT_EQ(region.width, 500);
  EXPECT_EQ(shown_only.flags, QX_RTF_VISIBLE | QX_RTF_FIXED_WIDTH);
  ASSERT_NE(shown_only.format, nullptr);
  vm_mem_free(control->heap, (void*)shown_only.format);
  vm_mem_free(control->heap, (void*)region.format);
  QxRichTextCompute total{};
  gfrte_compute(window, control->richtext->computes->head->item, &total);
  EXPECT_EQ(narrow(total.name), "total");
  EXPECT_EQ(narrow(total.expression), "amount * 2");
  vm_mem_free(control->heap, (void*)total.format);
  EXPECT_EQ(gfrte_check_tblcol_compute(window, 1), 0);
  EXPECT_EQ(gfrte_format_column(window, nullptr, 3, 1, nullptr), nullptr);   /* no column 3 */
}

/* Typing into a field: stored and checked; the item-changed answer 1 refuses it (0), 2
 * drops it (1); with reset the item is emptied first whatever the answer. */
TEST_F(RichGlue, InputFieldUpdatesFollowTheItemChangedAnswer) {
  struct Case {
    const char* what;
    int32_t row;
    const char16_t* field;
    const char16_t* text;
    int fire, reset, rc;
    int answer;
    const char* item;
  } cases[] = {
      {"stored", 1, u"region", u"north", 0, 0, 0, 1, "north"},
      {"fired and taken", 2, u"region", u"south", 1, 0, 0, 1, "south"},
      {"refused", 2, u"region", u"east", 1, 0, 1, 0, "south"},
      {"dropped", 2, u"region", u"west", 1, 0, 2, 1, "south"},
      {"reset, then refused", 3, u"region", u"x", 1, 1, 1, 0, "null"},
      {"a field outside the tab order", 1, u"amount", u"7", 0, 0, 0, -1, "north"},
      {"no such field", 1, u"nothing", u"7", 0, 0, 0, -1, "north"},
  };
  for (const Case& c : cases) {
    answers[GFN_ITEMCHANGED] = c.rc;
    events.clear();
    EXPECT_EQ(edit(window, c.row, c.field, c.text, c.fire, c.reset), c.answer) << c.what;
    EXPECT_EQ(item(c.row), c.item) << c.what;
    auto fired = of(GFN_ITEMCHANGED);
    ASSERT_EQ(fired.size(), c.fire ? 1u : 0u) << c.what;
    if (c.fire) {
      EXPECT_EQ(fired[0].words[0], c.row) << c.what;
    }
  }
  EXPECT_EQ(shown(1), "Total for north: 3.00 (1.5)");
}

TEST_F(RichGlue, RowsEventsUnitsAndPrintSettings) {
  EXPECT_EQ(insert_row(window, 0), 4);
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, 4);
  EXPECT_EQ(delete_row(window, 1), 1);
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].count, 3);
  EXPECT_EQ(shown(1), "Total for row 2: 6.00 (3.0)");
  EXPECT_EQ(more_rows(window), 0);        /* not retrieving as needed */

  answers[GFN_RBUTTONDOWN] = 5;
  EXPECT_EQ(notify(window, GFN_RBUTTONDOWN, 7, u"region"), 5);
  auto fired = of(GFN_RBUTTONDOWN);
  ASSERT_EQ(fired.size(), 1u);
  EXPECT_EQ(fired[0].words[0], 7);

  struct Units {
    int asked;
    int16_t code;
  } units[] = {{1000, GF_UNITS_INCH1000}, {2540, GF_UNITS_CM1000}, {1000, GF_UNITS_INCH1000}};
  for (const Units& u : units) {
    gfrte_set_units(window, u.asked);
    EXPECT_EQ(control->units, u.code) << u.asked;
  }

  control->print_document_name = vm_mem_strdup(control->heap, u"Letters", control->group);
  control->print_margin_left = 5;
  control->state |= GF_ST_PRINTING_MORE;
  QxRichTextPrintInfo seen{};
  QxRichTextMargins margins{10, 20, 30, 40};
  EXPECT_EQ(print(window, &seen, 2, &margins), 0);
  EXPECT_EQ(narrow(seen.document_name), "Letters");
  EXPECT_EQ(seen.margins[0], 5);
  EXPECT_EQ(seen.printing_more, 1);
  EXPECT_EQ(control->print_orientation, 2);
  EXPECT_EQ(narrow(control->print_document_name), "Letters");
  EXPECT_EQ(control->print_margin_left, 10);
  EXPECT_EQ(control->print_margin_bottom, 40);
  EXPECT_FALSE(control->state & (GF_ST_PREVIEW | GF_ST_PRINTING_MORE));
}

/* The Gridform's own messages reach the engine's handlers through the rich-text window as
 * through any other: counts answer the rows held, Save As writes them, a Sort orders them;
 * a print, which this library cannot do, fails instead of answering success. */
TEST_F(RichGlue, TheGridformsOwnMessagesReachTheEngine) {
  ScratchDirectory dir;
  std::u16string file = widen((dir.path / "rows.csv").string());
  struct Case {
    const char* what;
    UINT message;
    WPARAM wp;
    LPARAM lp;
    LRESULT answer;
  } cases[] = {
      {"RowCount", GFM_ROWCOUNT, 0, 0, 3},
      {"SaveAs", GFM_SAVEAS, (WPARAM)GF_SAVEAS_CSV, (LPARAM)file.c_str(), 3},
      {"Print", GFM_PRINT, 1, 0, -1},
      {"PrintDialog", GFM_PRINTDIALOG, 1, 0, -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gfSendMessage(window, c.message, c.wp, c.lp), c.answer) << c.what;
  }
  std::ifstream saved(dir.path / "rows.csv", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
  std::string text;                       /* UTF-16 after its mark: the low bytes */
  for (size_t i = 2; i < bytes.size(); i += 2) text += bytes[i];
  EXPECT_NE(text.find("row 1,1.5\r\nrow 2,3\r\nrow 3,4.5"), std::string::npos) << text;
  EXPECT_EQ(gfSendMessage(window, GFM_SETSORT, 0, (LPARAM)u"region D"), 1);
  EXPECT_EQ(gfSendMessage(window, GFM_SORT, 0, 0), 1);
  EXPECT_EQ(shown(1), "Total for row 3: 9.00 (4.5)");
}

intptr_t failing_hook(GFControl*, int, const GFEventArgs*, void*) { throw GFUnwind{GF_MSG_OUT_OF_MEMORY}; }

/* An engine error inside a callback ends it there and marks the innermost guard: the next
 * check on that guard answers 1, the outer one stays clear. */
TEST_F(RichGlue, AnEngineErrorInACallbackEndsWithTheCheckAnsweringOne) {
  gfSetNotifyHook(control, failing_hook, nullptr);
  EXPECT_EQ(notify(window, GFN_RBUTTONDOWN, 1, nullptr), RTC_ERROR_ENDED);
  alignas(8) unsigned char outer[QX_RTC_SAVE_AREA] = {0}, inner[QX_RTC_SAVE_AREA] = {0};
  EXPECT_EQ(gfrte_terminate_check(window, outer), 0);
  EXPECT_EQ(gfrte_terminate_check(window, inner), 0);
  EXPECT_EQ(gfrte_notify(window, GFN_RBUTTONDOWN), 0);
  EXPECT_EQ(gfrte_terminate_check(window, inner), 1);
  gfrte_terminate_save(window, inner);
  EXPECT_EQ(gfrte_terminate_check(window, outer), 0);
  gfrte_terminate_save(window, outer);
  gfSetNotifyHook(control, nullptr, nullptr);
  EXPECT_EQ(shown(2), "Total for row 2: 6.00 (3.0)");   /* the library goes on */
}

/* A record that died answers nothing: the window is gone, and so is its control. */
TEST_F(RichGlue, ADeadRecordAnswersZero) {
  HWND gone = window;
  DestroyWindow(window);
  window = nullptr;
  control = nullptr;
  EXPECT_EQ(gfrte_notify(gone, GFN_RBUTTONDOWN), 0);
  EXPECT_EQ(gfrte_set_notifyarg(gone, 0, 1), 0);
  EXPECT_EQ(gfrte_set_notifyarg_gfo(gone, 0, nullptr, 1), 0);
  EXPECT_EQ(row_text(gone, 1), nullptr);
}

/* Each window holds the library while it lives; without the library a window is still made
 * and answers with the default behaviour. */
TEST_F(RichGlue, TheLibraryStaysLoadedWhileItsWindowsLive) {
  HWND second = CreateWindowW(GF_CLASS_RICHTEXT, u"", WS_CHILD, 0, 0, 50, 50, owner, nullptr, nullptr, nullptr);
  ASSERT_NE(second, nullptr);
  int held = qx_module_load_count(library.library);
  DestroyWindow(second);
  EXPECT_EQ(qx_module_load_count(library.library), held - 1);
  qx_module_fail(u"qxrtc25.dll", ERROR_MOD_NOT_FOUND);
  HWND bare = CreateWindowW(GF_CLASS_RICHTEXT, u"", WS_CHILD, 0, 0, 50, 50, owner, nullptr, nullptr, nullptr);
  qx_module_fail(u"qxrtc25.dll", 0);
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(GetPropW(bare, QX_RTC_PROPERTY), nullptr);
  EXPECT_EQ(qx_module_load_count(library.library), held - 1);
  DestroyWindow(bare);
}

}  // namespace
