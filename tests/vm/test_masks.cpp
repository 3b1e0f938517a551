/* test_masks.cpp - the edit-mask control "SXEDIT25": values shown under string, number and
 * date masks and read back, invalid masks, typing that only fills what the mask allows,
 * spin buttons (stepping, range, values list) and their drawing. */
#include <gtest/gtest.h>

#include <string>

#include "qxvm25_mask.h"
#include "qxvm25_window.h"
#include "support/text.h"
#include "support/windows.h"

namespace {

LRESULT plain(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, msg, wp, lp); }

struct MaskTest : testing::Test {
  HWND top = nullptr;
  VM_HEAP heap = nullptr;
  void SetUp() override {
    ASSERT_TRUE(test_window_class(u"QxMaskParent", plain));
    top = vm_create_window(u"QxMaskParent", u"", WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    heap = vm_heap_create(0);
  }
  void TearDown() override {
    vm_destroy_window(top);
    vm_heap_destroy(heap);
  }
  HWND make(const char16_t* mask, int kind, const char16_t* text = u"", uintptr_t options = 0,
            const char16_t* values = nullptr, const char16_t* range = nullptr, int increment = 0) {
    VmMaskCreate record{heap, 0, 0, mask, kind, text, range, increment, values, options};
    HWND window = vm_create_window(VM_MASK_CLASS, u"", 0x46000084 | WS_VISIBLE, 0, 0, 120, 20, top,
                                   (HMENU)(uintptr_t)10, nullptr, &record);
    EXPECT_NE(window, nullptr);
    return window;
  }
  std::string shown(HWND window) {
    WCHAR text[128];
    GetWindowTextW(window, text, 128);
    return narrow(text);
  }
  std::string value(HWND window) {
    WCHAR* text = vm_mask_get_text(window, heap, 0);
    std::string out = narrow(text);
    vm_mem_free(heap, text);
    return out;
  }
  std::string format(HWND window, const void* v) {
    WCHAR* text = vm_mask_format_value(window, v, heap, 0);
    std::string out = narrow(text);
    vm_mem_free(heap, text);
    return out;
  }
  void type(HWND window, const char* keys) {
    for (const char* k = keys; *k; k++) SendMessageW(window, WM_CHAR, (WPARAM)(unsigned char)*k, 0);
  }
};

TEST_F(MaskTest, ValuesShowUnderTheMaskAndReadBackAsValueTexts) {
  struct Case {
    const char16_t* mask;
    int kind;
    const char16_t* text;                 /* a value text put in */
    const char* shown;
    const char* back;
  } cases[] = {
      {u"(###) ###-####", VM_MASK_STRING, u"5551234567", "(555) 123-4567", "5551234567"},
      {u"!!-^^", VM_MASK_STRING, u"abCD", "AB-cd", "ABcd"},
      {u"\\##-###", VM_MASK_STRING, u"12", "#1-2  ", "12"},
      {u"", VM_MASK_STRING, u"free text", "free text", "free text"},
      {u"#,##0.00", VM_MASK_NUMBER, u"1234.5", "1,234.50", "1234.50"},
      {u"$#,##0.00", VM_MASK_DECIMAL, u"-12.345", "-$12.35", "-12.35"},
      {u"", VM_MASK_NUMBER, u"0.25", "0.25", "0.25"},
      {u"mm/dd/yyyy", VM_MASK_DATE, u"2024-03-05", "03/05/2024", "2024-03-05"},
      {u"dd.mm.yy", VM_MASK_DATE, u"1999-12-31", "31.12.99", "1999-12-31"},
      {u"hh:mm", VM_MASK_TIME, u"07:45:00", "07:45", "07:45:00:000000"},
      {u"yyyy-mm-dd hh:mm:ss.fff", VM_MASK_DATETIME, u"2024-03-05 12:30:09:123456",
       "2024-03-05 12:30:09.123", "2024-03-05 12:30:09:123000"},
      {u"mm/dd/yyyy", VM_MASK_DATE, u"", "  /  /    ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.mask) + " " + narrow(c.text));
    HWND window = make(c.mask, c.kind, c.text);
    EXPECT_EQ(shown(window), c.shown);
    EXPECT_EQ(value(window), c.back);
    EXPECT_EQ(SendMessageW(window, EM_GETMODIFY, 0, 0), 0);
    vm_destroy_window(window);
  }
}

TEST_F(MaskTest, TypedValuesAndFormattedValuesAgree) {
  HWND window = make(u"mm/dd/yyyy", VM_MASK_DATE);
  VmDateTime date;
  ASSERT_EQ(vm_datetime_parse(&date, u"2031-11-02", VM_DT_DATE), 0);
  EXPECT_EQ(format(window, &date), "11/02/2031");
  EXPECT_EQ(format(window, nullptr), "  /  /    ");
  EXPECT_EQ(shown(window), "  /  /    ");             /* the control itself is untouched */
  EXPECT_EQ(vm_mask_set_value(window, &date), 0);
  EXPECT_EQ(value(window), "2031-11-02");
  double number = 3.5;
  ASSERT_EQ(vm_mask_set_format(window, u"##0.0", VM_MASK_NUMBER), 0);
  EXPECT_EQ(format(window, &number), "3.5");
  EXPECT_EQ(vm_mask_set_value(window, &number), 0);
  EXPECT_EQ(value(window), "3.5");
  /* A window that is no mask control answers -1 or NULL. */
  EXPECT_EQ(vm_mask_set_value(top, &number), -1);
  EXPECT_EQ(vm_mask_get_text(top, heap, 0), nullptr);
}

TEST_F(MaskTest, InvalidMasksFallBackToTheKindsDefault) {
  struct Case {
    const char16_t* mask;
    int kind;
  } cases[] = {
      {u"---", VM_MASK_STRING},           /* no place to type */
      {u"#,##0.00;(#,##0.00)", VM_MASK_NUMBER},   /* a second section is not read back */
      {u"0.00%", VM_MASK_NUMBER},
      {u"\"1\"#", VM_MASK_NUMBER},        /* a quoted digit would be read back */
      {u"mmm dd", VM_MASK_DATE},          /* names are no places to type digits into */
      {u"yyy-mm-dd", VM_MASK_DATE},
      {u"hh:mm", VM_MASK_DATE},           /* no time in a date */
      {u"dd/dd", VM_MASK_DATE},
  };
  HWND window = make(u"", VM_MASK_STRING);
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.mask));
    EXPECT_EQ(vm_mask_set_format(window, c.mask, c.kind), VM_FORMAT_INVALID);
  }
  EXPECT_EQ(shown(window), "    -  -  ");  /* the date default: yyyy-mm-dd */
}

TEST_F(MaskTest, TypingFillsOnlyThePlacesThatFit) {
  HWND window = make(u"(###) ###-####", VM_MASK_STRING);
  SetFocus(window);
  type(window, "55x5-1");                 /* x and - fit no digit place */
  EXPECT_EQ(shown(window), "(555) 1  -    ");
  EXPECT_EQ(SendMessageW(window, EM_GETMODIFY, 0, 0), 1);
  type(window, "\b\b");                   /* back over 1 and the literals to the last 5 */
  EXPECT_EQ(shown(window), "(55 )    -    ");
  SendMessageW(window, EM_SETSEL, 0, 0);
  SendMessageW(window, WM_KEYDOWN, VK_DELETE, 0);   /* a literal: nothing to blank */
  EXPECT_EQ(shown(window), "(55 )    -    ");
  EXPECT_EQ(value(window), "55");

  HWND date = make(u"mm/dd/yyyy", VM_MASK_DATE);
  type(date, "0230");
  EXPECT_EQ(value(date), "02/30/    ");  /* half-typed: the text as shown */
  type(date, "2024");
  EXPECT_EQ(value(date), "02/30/2024");  /* no such day: not a value */
  SendMessageW(date, EM_SETSEL, 3, 5);
  type(date, "29");
  EXPECT_EQ(value(date), "2024-02-29");
}

/* Two-digit years turn at 50; what the mask cannot read whole (an impossible day, a fraction
 * typed half-way) reads back as the text shown and goes back in as it was. */
TEST_F(MaskTest, DatesReadWholeOrAsTheTextShown) {
  struct Case {
    const char16_t* mask;
    int kind;
    const char* typed;
    const char* back;
  } cases[] = {
      {u"dd/mm/yy", VM_MASK_DATE, "010149", "2049-01-01"},
      {u"dd/mm/yy", VM_MASK_DATE, "010150", "1950-01-01"},
      {u"dd/mm/yy", VM_MASK_DATE, "010151", "1951-01-01"},
      {u"dd/mm/yy", VM_MASK_DATE, "300221", "30/02/21"},          /* February 30th */
      {u"dd/mm/yyyy", VM_MASK_DATE, "010220", "01/02/20  "},      /* the year half-typed */
      {u"hh:mm:ss.fff", VM_MASK_TIME, "1230451", "12:30:45.1  "}, /* the fraction half-typed */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.mask) + " " + c.typed);
    HWND window = make(c.mask, c.kind);
    type(window, c.typed);
    std::string typed_shown = shown(window);
    EXPECT_EQ(value(window), c.back);
    EXPECT_EQ(vm_mask_set_text(window, widen(c.back).c_str()), 0);
    EXPECT_EQ(shown(window), typed_shown);   /* once "30/02/21" came back as "21/02/30" */
    EXPECT_EQ(value(window), c.back);
    vm_destroy_window(window);
  }
}

TEST_F(MaskTest, NumbersTakeDigitsWithinTheirPlaces) {
  HWND window = make(u"##0.00", VM_MASK_NUMBER, u"");
  type(window, "12a3.456");               /* a refused; the third fraction digit too */
  EXPECT_EQ(shown(window), "123.45");
  type(window, "7");
  EXPECT_EQ(shown(window), "123.45");
  SendMessageW(window, EM_SETSEL, 0, -1);
  type(window, "1234");                   /* three whole places */
  EXPECT_EQ(shown(window), "123");
  SendMessageW(window, EM_SETSEL, 0, -1);
  type(window, "-5.");
  EXPECT_EQ(value(window), "-5.");
  HWND whole = make(u"#,##0", VM_MASK_NUMBER, u"");
  type(whole, "3.");                      /* no fraction places: no point */
  EXPECT_EQ(shown(whole), "3");
  SendMessageW(whole, WM_KILLFOCUS, 0, 0);
  type(whole, "333");
  SendMessageW(whole, WM_KILLFOCUS, 0, 0);   /* shown under the mask again on leaving */
  EXPECT_EQ(shown(whole), "3,333");
  EXPECT_EQ(value(whole), "3333");
}

TEST_F(MaskTest, AutoskipMovesOnWhenTheLastPlaceIsFilled) {
  HWND window = make(u"##", VM_MASK_STRING, u"", VM_MASK_AUTOSKIP);
  type(window, "12");
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, window, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(msg.wParam, (WPARAM)VK_TAB);
}

TEST_F(MaskTest, SpinButtonsStepNumbersDatesAndValues) {
  auto click = [](HWND w, bool up) {
    RECT r;
    GetClientRect(w, &r);
    SendMessageW(w, WM_LBUTTONDOWN, 0, MAKELPARAM(r.right - 2, up ? 1 : r.bottom - 2));
  };
  HWND number = make(u"##0", VM_MASK_NUMBER, u"9", VM_MASK_SPIN, nullptr, u"0~10", 2);
  click(number, true);
  EXPECT_EQ(value(number), "10");         /* 11 is beyond the range */
  click(number, false);
  EXPECT_EQ(value(number), "8");
  EXPECT_EQ(SendMessageW(number, EM_GETMODIFY, 0, 0), 1);

  HWND date = make(u"mm/dd/yyyy", VM_MASK_DATE, u"2024-01-31", VM_MASK_SPIN);
  SendMessageW(date, EM_SETSEL, 0, 0);    /* the caret in the month */
  click(date, true);
  EXPECT_EQ(value(date), "2024-02-29");   /* the day kept within February */
  SendMessageW(date, EM_SETSEL, 4, 4);
  click(date, false);
  EXPECT_EQ(value(date), "2024-02-28");

  HWND coded = make(u"", VM_MASK_STRING, u"M", VM_MASK_SPIN | VM_MASK_CODETABLE, u"Small\tS/Medium\tM/Large\tL/");
  EXPECT_EQ(shown(coded), "Medium");
  click(coded, true);
  EXPECT_EQ(shown(coded), "Large");
  EXPECT_EQ(value(coded), "L");
  click(coded, true);                     /* stays on the last entry */
  EXPECT_EQ(value(coded), "L");
  type(coded, "x");                       /* nothing is typed into a values list */
  EXPECT_EQ(shown(coded), "Large");

  HWND locked = make(u"##0", VM_MASK_NUMBER, u"5", VM_MASK_SPIN | VM_MASK_READONLY);
  click(locked, true);
  type(locked, "1");
  EXPECT_EQ(value(locked), "5");
}

TEST_F(MaskTest, SpinButtonsKeepTheTextClearAndDrawTheirArrows) {
  HWND window = make(u"##0", VM_MASK_NUMBER, u"1", VM_MASK_SPIN);
  RECT rect{0, 0, 120, 20};
  int width = vm_mask_spin_width(window, &rect);
  EXPECT_EQ(width, 13);
  SendMessageW(window, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(1, 1));
  EXPECT_EQ(vm_op6162(window), 0);
  EXPECT_EQ(HIWORD(SendMessageW(window, EM_GETMARGINS, 0, 0)), 1 + width + 2);
  vm_mask_spin_off(window);
  EXPECT_EQ(HIWORD(SendMessageW(window, EM_GETMARGINS, 0, 0)), 1);

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 40, 40);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT white{0, 0, 40, 40};
  FillRect(dc, &white, (HBRUSH)GetStockObject(WHITE_BRUSH));
  vm_mask_set_spin_brush(window, RGB(0, 0, 255));
  RECT part{10, 0, 23, 20};
  EXPECT_EQ(vm_mask_draw_spin(window, dc, &part), 0);
  EXPECT_EQ(GetPixel(dc, 16, 5), RGB(0, 0, 0));       /* the up arrow's tip row */
  EXPECT_EQ(GetPixel(dc, 16, 15), RGB(0, 0, 0));      /* the down arrow */
  EXPECT_EQ(GetPixel(dc, 12, 2), RGB(0, 0, 255));     /* the face in the colour given */
  EXPECT_EQ(GetPixel(dc, 10, 2), RGB(128, 128, 128)); /* the frame */
  EXPECT_EQ(GetPixel(dc, 30, 5), RGB(255, 255, 255)); /* nothing beyond the part */
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
}

}  // namespace
