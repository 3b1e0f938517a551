/* test_mask_edit.cpp - edit-mask cells: the mask control as the cell editor loaded with the
 * item under the mask, typed text stored as the value (a string's places, a date), a date
 * typed half-way or impossible rejected with the validation message even where its text
 * would read in another order, two-digit years, an emptied date stored as null, spin
 * buttons stepping within their range, cells showing values under the mask with the spin
 * buttons drawn, and re-creation keeping the typed value. */
#include <cstdio>

#include "edit/editor.h"
#include "qxgfe25.h"
#include "qxvm25_mask.h"
#include "view/painters.h"
#include "view/paint.h"
#include "view/window_fixture.h"

namespace {

const char16_t* const masked =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"detail(height=24 color=\"16777215\")\n"
    u"table(column=(type=char(10) name=phone dbname=\"phone\")\n"
    u" column=(type=long name=qty dbname=\"qty\")\n"
    u" column=(type=date name=born dbname=\"born\"))\n"
    u"column(band=detail id=1 name=phone x=\"2\" y=\"2\" width=\"90\" height=\"18\" tabsequence=10 "
    u"editmask.mask=\"(###) ###-####\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=2 name=qty x=\"96\" y=\"2\" width=\"50\" height=\"18\" tabsequence=20 "
    u"editmask.mask=\"##0\" editmask.spin=yes editmask.spinincr=5 editmask.spinrange=\"0~~20\" "
    u"background.mode=\"0\" background.color=\"16777215\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=3 name=born x=\"150\" y=\"2\" width=\"80\" height=\"18\" tabsequence=30 "
    u"editmask.mask=\"mm/dd/yyyy\" editmask.siponfocus=yes editmask.inputeditmode=3 font.face=\"Arial\" font.height=\"-8\")\n";

struct EditMaskTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(masked);
  }
  /* Rows with phone 5551234567, qty 7 and born 2024-03-05, then the window. */
  void open(int rows) {
    for (int r = 0; r < rows; r++) {
      ASSERT_EQ(gfInsertRowAt(control, 0), r + 1);
      ASSERT_EQ(gfRowChangeValue(control, r, 1, vm_mem_strdup(control->heap, u"5551234567", 0)), 0);
      auto* qty = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
      *qty = 7;
      ASSERT_EQ(gfRowChangeValue(control, r, 2, qty), 0);
      auto* born = (VmDateTime*)vm_mem_alloc(control->heap, sizeof(VmDateTime), 0);
      ASSERT_EQ(vm_date_make(born, 2024, 3, 5), 0);
      ASSERT_EQ(gfRowChangeValue(control, r, 3, born), 0);
    }
    ASSERT_NE(create(WS_CHILD | WS_VISIBLE, 240, 150), nullptr);
  }
  GFColumnObject* object(int column) { return (GFColumnObject*)control->table->columns[column].object; }
  void click(int column, int32_t row) { click_cell(column - 1, row); }
  const void* stored(int32_t row, int column) {
    return gfItemGet(control->heap, control->table, column, &control->table->buffers[GF_PRIMARY].rows[row]->slots[column]);
  }
  std::string shown(int32_t row, int column) {
    WCHAR text[64];
    gfMaskDisplayText(control, nullptr, object(column), row, text, 64);
    return narrow(text);
  }
  /* Clicks the upper or lower spin button of the current editor. */
  void spin(bool up) {
    RECT r;
    GetClientRect(editor(), &r);
    SendMessageW(editor(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right - 2, up ? 1 : r.bottom - 2));
  }
};

TEST_F(EditMaskTest, ACellEditsThroughTheMaskAndStoresTheValue) {
  open(2);
  click(3, 0);
  HWND e = editor();
  ASSERT_NE(e, nullptr);
  WCHAR name[16];
  GetClassNameW(e, name, 16);
  EXPECT_EQ(narrow(name), "SXEDIT25");
  EXPECT_EQ(GetWindowLongW(e, GWL_STYLE) & 0xFFFF, 0x84);
  EXPECT_EQ(text_of(e), "03/05/2024");
  EXPECT_TRUE(IsWindowVisible(e));
  events.clear();
  type_into(e, u"12x252023");             /* x fits no digit place */
  EXPECT_EQ(text_of(e), "12/25/2023");
  EXPECT_NE(control->state & GF_ST_EDIT_CHANGED, 0u);
  SendMessageW(e, WM_KEYDOWN, VK_TAB, 1);
  auto* born = (const VmDateTime*)stored(0, 3);
  ASSERT_NE(born, nullptr);
  EXPECT_EQ(born->year + 1900, 2023);
  EXPECT_EQ(born->month + 1, 12);
  EXPECT_EQ(born->day, 25);
  ASSERT_EQ(of(GFN_ITEMCHANGED).size(), 1u);
  EXPECT_EQ(of(GFN_ITEMCHANGED)[0].w[0], 1);

  click(1, 1);
  e = editor();
  EXPECT_EQ(text_of(e), "(555) 123-4567");
  SendMessageW(e, EM_SETSEL, 0, 0);
  type_into(e, u"999");
  SendMessageW(e, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(narrow((const WCHAR*)stored(1, 1)), "9991234567");   /* the places, not the literals */
}

TEST_F(EditMaskTest, AHalfTypedDateIsRejectedAndAnEmptiedOneIsNull) {
  open(2);
  click(3, 0);
  HWND e = editor();
  type_into(e, u"0230");                  /* February 30th */
  int boxes = qx_message_box_count();
  SendMessageW(e, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(qx_message_box_count(), boxes + 1);
  EXPECT_EQ(narrow(qx_message_box_last_text()), "Item '02/30/2024' does not pass validation test.");
  EXPECT_EQ(control->table->current_column, 2);   /* the cell keeps the focus */
  SendMessageW(e, EM_SETSEL, 0, -1);
  SendMessageW(e, WM_CHAR, 8, 1);
  EXPECT_EQ(text_of(e), "  /  /    ");
  SendMessageW(e, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(stored(0, 3), nullptr);
  EXPECT_EQ(qx_message_box_count(), boxes + 1);
}

/* A typed date is stored only when the mask reads it whole: a two-digit year turns at 50;
 * an impossible day or a year typed half-way is refused with the validation message, though
 * its text shown reads as a date in another order (once stored as 0030-02-21, 0001-02-20). */
TEST_F(EditMaskTest, ADateIsStoredOnlyWhenTheMaskReadsItWhole) {
  struct Case {
    const char16_t* mask;
    const char16_t* typed;
    const char* stored;                   /* the date kept afterwards */
    const char* refused;                  /* the text the message names; NULL: none */
  } cases[] = {
      {u"dd/mm/yy", u"010149", "2049-01-01", nullptr},
      {u"dd/mm/yy", u"010150", "1950-01-01", nullptr},
      {u"dd/mm/yy", u"010151", "1951-01-01", nullptr},
      {u"dd/mm/yy", u"300221", "2024-03-05", "30/02/21"},
      {u"dd/mm/yyyy", u"010220", "2024-03-05", "01/02/20  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.mask) + " " + narrow(c.typed));
    if (window) DestroyWindow(window);
    else gfFree(control);
    window = nullptr;
    std::u16string definition = masked;
    definition.replace(definition.find(u"mm/dd/yyyy"), 10, c.mask);
    compile(definition.c_str());
    open(2);                              /* Tab from the last column moves to the next row */
    click(3, 0);
    HWND e = editor();
    SendMessageW(e, EM_SETSEL, 0, -1);
    SendMessageW(e, WM_CHAR, 8, 1);       /* blank, then type from the first place */
    type_into(e, c.typed);
    int boxes = qx_message_box_count();
    SendMessageW(e, WM_KEYDOWN, VK_TAB, 1);
    EXPECT_EQ(qx_message_box_count(), boxes + (c.refused ? 1 : 0));
    if (c.refused) {
      EXPECT_EQ(narrow(qx_message_box_last_text()),
                "Item '" + std::string(c.refused) + "' does not pass validation test.");
    }
    auto* born = (const VmDateTime*)stored(0, 3);
    ASSERT_NE(born, nullptr);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", born->year + 1900, born->month + 1, born->day);
    EXPECT_EQ(std::string(text), c.stored);
  }
}

TEST_F(EditMaskTest, SpinButtonsStepWithinTheRangeAndTheValueIsStored) {
  open(1);
  click(2, 0);
  HWND e = editor();
  EXPECT_EQ(text_of(e), "7");
  spin(true);
  EXPECT_EQ(text_of(e), "12");
  spin(true);
  EXPECT_EQ(text_of(e), "17");
  spin(true);
  EXPECT_EQ(text_of(e), "20");            /* 22 lies beyond 0~20 */
  EXPECT_NE(control->state & GF_ST_EDIT_CHANGED, 0u);
  SendMessageW(e, WM_KEYDOWN, VK_TAB, 1);
  EXPECT_EQ(*(const int32_t*)stored(0, 2), 20);
  /* The text keeps clear of the buttons. */
  RECT client;
  GetClientRect(e, &client);
  EXPECT_EQ(HIWORD(SendMessageW(e, EM_GETMARGINS, 0, 0)), 1 + vm_mask_spin_width(e, &client) + 2);
}

TEST_F(EditMaskTest, CellsShowValuesUnderTheMaskWithTheirSpinButtons) {
  open(2);
  EXPECT_EQ(shown(1, 1), "(555) 123-4567");
  EXPECT_EQ(shown(1, 2), "7");
  EXPECT_EQ(shown(1, 3), "03/05/2024");
  HDC screen = GetDC(window);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 240, 150);
  HGDIOBJ old = SelectObject(dc, bitmap);
  GFPaintContext p;
  gfPaintContextInit(&p, dc, gfTargetOf(control));
  p.update = {0, 0, 240, 150};
  p.update_region = CreateRectRgn(0, 0, 240, 150);
  gfPaintBands(control, &p);
  DeleteObject(p.update_region);
  GFRect cell;
  ASSERT_TRUE(gfItemRect(control, &cell, 1, 1, 0));
  RECT rect{cell.left, cell.top, cell.right, cell.bottom};
  GFEditorSlot* qty = gfEditorSlotAt(control, object(2)->editor_slot);
  ASSERT_NE(qty, nullptr);
  int width = vm_mask_spin_width(qty->editor, &rect);
  ASSERT_GT(width, 0);
  int cx = cell.right - width + width / 2, quarter = (cell.bottom - cell.top) / 4;
  EXPECT_EQ(GetPixel(dc, cx, cell.top + quarter), RGB(0, 0, 0));       /* the up arrow */
  EXPECT_EQ(GetPixel(dc, cx, cell.bottom - quarter - 1), RGB(0, 0, 0)); /* the down arrow */
  EXPECT_EQ(GetPixel(dc, cell.right - width, cell.top + 1), RGB(128, 128, 128));   /* the frame */
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(window, screen);
}

TEST_F(EditMaskTest, TheSoftInputPanelRisesForAColumnThatAsksForIt) {
  open(1);
  click(1, 0);                            /* the control has the focus from here on */
  vm_sip_reset();
  click(3, 0);                            /* siponfocus, input mode 3 */
  VmSipCall calls[8];
  int32_t n = vm_sip_calls(calls, 8);
  ASSERT_GE(n, 2);
  EXPECT_EQ(calls[n - 2].kind, VM_SIP_INPUT_MODE);
  EXPECT_EQ(calls[n - 2].window, editor());
  EXPECT_EQ(calls[n - 2].value, 3);
  EXPECT_EQ(calls[n - 1].kind, VM_SIP_PREFERENCE);
  EXPECT_TRUE(vm_sip_is_up());
  click(1, 0);
  EXPECT_FALSE(vm_sip_is_up());           /* the phone column does not ask for it */
}

TEST_F(EditMaskTest, ReCreationKeepsTheTypedValue) {
  open(1);
  click(1, 0);
  SendMessageW(editor(), EM_SETSEL, 0, 0);
  type_into(editor(), u"12");
  gfEditorCreate(control, object(1), 1);
  GFEditorSlot* slot = gfEditorSlotAt(control, object(1)->editor_slot);
  ASSERT_NE(slot, nullptr);
  EXPECT_EQ(text_of(slot->editor), "(125) 123-4567");
}

/* Modify of the mask options: a mask the live mask editor refuses fails the statement; a
 * spin increment or range turns spin on and places the current cell again on its row. */
TEST_F(EditMaskTest, ModifyTellsTheMaskEditorAndTurnsSpinOn) {
  open(1);
  auto modify = [&](const char16_t* text) {
    WCHAR* error = gfModify(window, text);
    std::string out = error ? narrow(error) : "";
    if (error) gfStgFree(window, error);
    return out;
  };
  auto describe = [&](const char16_t* text) {
    WCHAR* answer = gfDescribe(window, text);
    std::string out = answer ? narrow(answer) : "";
    if (answer) gfStgFree(window, answer);
    return out;
  };
  EXPECT_NE(modify(u"qty.editmask.mask='##0%'"), "") << "a percent cannot be read back";
  EXPECT_EQ(modify(u"qty.editmask.mask='#,##0'"), "");
  click(3, 0);
  ASSERT_EQ(control->table->current_column, 2);
  EXPECT_EQ(describe(u"phone.editmask.spin"), "no");
  EXPECT_EQ(modify(u"phone.editmask.spinincr=2"), "");
  EXPECT_EQ(describe(u"phone.editmask.spin"), "yes");
  EXPECT_EQ(control->table->current_column, 0) << "placed again at the first tab position";
  EXPECT_EQ(modify(u"qty.editmask.spin=no"), "");
  EXPECT_EQ(describe(u"qty.editmask.spin"), "no");
}

}  // namespace
