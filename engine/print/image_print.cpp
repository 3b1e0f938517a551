/* image_print.cpp - bitmaps on paper: a bitmap stretched onto the printer at a position in
 * printer pixels or in thousandths of an inch, sized in thousandths of an inch or by its
 * resolution, and a copy of a window (or of the screen) as a bitmap to print. */
#include "print/print_internal.h"

/* The bitmap's size in pixels; false for no bitmap. */
static bool bitmap_size(HBITMAP bitmap, int32_t* width, int32_t* height) {
  BITMAP info{};
  if (!bitmap || !GetObjectW(bitmap, (int)sizeof info, &info)) return false;
  *width = info.bmWidth, *height = info.bmHeight;
  return true;
}

intptr_t gfPDC_ImagePrint(HBITMAP bitmap, HDC dc, int x, int y, int width, int height, int resolution) {
  bool given = resolution > 0;
  if (!given) resolution = vm_pdc_get_screen_dpi_x();
  int32_t source_width, source_height;
  if (!bitmap_size(bitmap, &source_width, &source_height)) return given ? 0 : resolution;
  if (resolution <= 0) resolution = 96;                     /* no job has set a screen yet */
  int64_t printer_x = vm_pdc_get_device_caps(dc, LOGPIXELSX), printer_y = vm_pdc_get_device_caps(dc, LOGPIXELSY);
  int64_t target_width, target_height;
  if (width || height) {
    target_width = (int64_t)width * vm_pdc_get_printer_dpi_x() / 1000;
    target_height = (int64_t)height * vm_pdc_get_printer_dpi_y() / 1000;
  } else {
    target_width = source_width * printer_x / resolution;
    target_height = source_height * printer_y / resolution;
  }
  HDC memory = vm_pdc_create_compatible_dc(dc);
  if (!memory) return 0;
  HGDIOBJ old = vm_pdc_select_object(memory, bitmap);
  vm_pdc_stretch_blt(dc, x, y, (int)target_width, (int)target_height, memory, 0, 0, source_width,
                     source_height, SRCCOPY);   /* a failed stretch leaves the area empty */
  vm_pdc_select_object(memory, old);
  return vm_pdc_delete_dc(memory);
}

intptr_t gfPDC_ImagePrintPos(HBITMAP bitmap, HDC dc, int x, int y, int width, int height, int resolution) {
  int64_t px = (int64_t)x * vm_pdc_get_printer_dpi_x() / 1000;
  int64_t py = (int64_t)y * vm_pdc_get_printer_dpi_y() / 1000;
  return gfPDC_ImagePrint(bitmap, dc, (int)px, (int)py, width, height, resolution);
}

HBITMAP gfPDC_ImageCreateWindow(HWND window, int, int, int) {
  HDC source = GetDC(window);
  if (!source) return nullptr;
  RECT area{0, 0, 0, 0};
  if (window) {
    RECT r;
    GetWindowRect(window, &r);
    area = {0, 0, r.right - r.left, r.bottom - r.top};
  } else {
    area.right = vm_get_device_caps(source, HORZRES);
    area.bottom = vm_get_device_caps(source, VERTRES);
  }
  /* the area counts both its edges: a 100 x 50 window gives 101 x 51 pixels */
  HBITMAP bitmap = CreateCompatibleBitmap(source, area.right - area.left + 1, area.bottom - area.top + 1);
  HDC memory = bitmap ? CreateCompatibleDC(source) : nullptr;
  if (memory) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, area.right - area.left + 1, area.bottom - area.top + 1, source, area.left, area.top, SRCCOPY);
    SelectObject(memory, old);
    DeleteDC(memory);
  }
  ReleaseDC(window, source);
  return bitmap;
}
