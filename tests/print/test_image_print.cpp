/* test_image_print.cpp - bitmaps on paper, read from the printer's drawing list: the size
 * a bitmap takes by resolution or in thousandths of an inch, positions in thousandths of
 * an inch, nothing without a bitmap, and a window copied one pixel wider and taller. */
#include <gtest/gtest.h>

#include <string>

#include "print/print.h"
#include "qxgfe25.h"
#include "qxvm25_print.h"
#include "support/text.h"

namespace {

struct ImagePrint : testing::Test {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  void SetUp() override {
    vm_pdc_set_setup(nullptr);
    dc = vm_pdc_get_dc();
    ASSERT_NE(dc, nullptr);
    vm_pdc_set_printer_dpi_x(300);
    vm_pdc_set_printer_dpi_y(300);
    vm_pdc_set_screen_dpi_x(96);
    HDC screen = GetDC(nullptr);
    bitmap = CreateCompatibleBitmap(screen, 96, 48);
    ReleaseDC(nullptr, screen);
    qx_dc_calls_clear(dc);
  }
  void TearDown() override {
    DeleteObject(bitmap);
    vm_pdc_end_session();
  }
  /* The last drawing call on the printer. */
  std::string last_call() {
    int n = qx_dc_call_count(dc);
    return n ? narrow(qx_dc_call(dc, n - 1)) : "(none)";
  }
};

TEST_F(ImagePrint, SizesAndPositions) {
  struct Case {
    bool in_inches;                       /* gfPDC_ImagePrintPos */
    int x, y, width, height, resolution;
    const char* call;
  } cases[] = {
      {false, 10, 20, 0, 0, 96, "BitBlt(10,20,300,150,"},     /* 96 dpi to 300 */
      {false, 10, 20, 0, 0, 0, "BitBlt(10,20,300,150,"},      /* the screen's */
      {false, 0, 0, 0, 0, 300, "BitBlt(0,0,96,48,"},
      {false, 0, 0, 2000, 1000, 96, "BitBlt(0,0,600,300,"},   /* inches given */
      {true, 1000, 500, 0, 0, 96, "BitBlt(300,150,300,150,"},
  };
  for (const Case& c : cases) {
    qx_dc_calls_clear(dc);
    intptr_t answer = c.in_inches ? gfPDC_ImagePrintPos(bitmap, dc, c.x, c.y, c.width, c.height, c.resolution)
                                  : gfPDC_ImagePrint(bitmap, dc, c.x, c.y, c.width, c.height, c.resolution);
    EXPECT_EQ(answer, 1) << c.call;
    EXPECT_EQ(last_call().rfind(c.call, 0), 0u) << last_call();
  }
}

TEST_F(ImagePrint, NothingWithoutABitmap) {
  EXPECT_EQ(gfPDC_ImagePrint(nullptr, dc, 0, 0, 0, 0, 0), 96);   /* the resolution it took */
  EXPECT_EQ(gfPDC_ImagePrint(nullptr, dc, 0, 0, 0, 0, 150), 0);
  EXPECT_EQ(qx_dc_call_count(dc), 0);
}

TEST_F(ImagePrint, WindowCopiedOnePixelLarger) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT { return DefWindowProcW(w, m, wp, lp); };
  wc.lpszClassName = u"QxImagePrintWindow";
  RegisterClassW(&wc);
  HWND window = CreateWindowW(u"QxImagePrintWindow", u"", WS_VISIBLE, 0, 0, 100, 50, nullptr, nullptr,
                              nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  HBITMAP copy = gfPDC_ImageCreateWindow(window, 0, 0, 0);
  ASSERT_NE(copy, nullptr);
  BITMAP info{};
  GetObjectW(copy, (int)sizeof info, &info);
  EXPECT_EQ(info.bmWidth, 101);
  EXPECT_EQ(info.bmHeight, 51);
  DeleteObject(copy);
  DestroyWindow(window);
}

}  // namespace
