/* paint_fixture.h - the fixture of the paint tests: a compiled definition (layout_fixture.h)
 * painted whole into a 240 x 320 memory device context filled with magenta beforehand, so
 * that probes tell painted pixels from untouched ones, with the table's current row moved to
 * another row while it paints (cursor_elsewhere.h); and the tabular definition they share. */
#ifndef VIEW_PAINT_FIXTURE_H
#define VIEW_PAINT_FIXTURE_H

#include <string>

#include "cursor_elsewhere.h"
#include "layout_fixture.h"
#include "view/paint.h"

const COLORREF MAGENTA = 0xFF00FF;        /* what the surface holds before a paint */

struct PaintSurfaceTest : LayoutTest {
  HDC dc = nullptr;
  bool cursor_elsewhere = true;           /* false: paints keep the test's current row */
  HBITMAP bitmap = nullptr;
  HGDIOBJ old_bitmap = nullptr;

  void SetUp() override {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 240, 320);
    old_bitmap = SelectObject(dc, bitmap);
  }
  void TearDown() override {
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    LayoutTest::TearDown();
  }

  void clear_surface() {
    HBRUSH brush = CreateSolidBrush(MAGENTA);
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, 0, 0, 240, 320, PATCOPY);
    SelectObject(dc, old);
    DeleteObject(brush);
  }

  /* One paint of the control into the memory DC, the cursor on another row: of the whole
   * surface, or only what touches the area given (the surface is not clipped to it). */
  void paint(HDC target = nullptr, GFRect area = {0, 0, 240, 320}) {
    if (!target) {
      clear_surface();
      target = dc;
    }
    CursorElsewhere cursor(control, cursor_elsewhere);
    GFPaintContext p;
    gfPaintContextInit(&p, target, gfTargetOf(control));
    p.update = {area.left, area.top, area.right, area.bottom};
    p.update_region = CreateRectRgn(area.left, area.top, area.right, area.bottom);
    gfPaintBands(control, &p);
    DeleteObject(p.update_region);
  }

  COLORREF pixel(int x, int y) { return GetPixel(dc, x, y); }
};

/* A tabular definition: a green header with one text, the given detail band, a summary, the
 * long column k (red, Arial 10) in the detail band, and extra objects after it. */
inline std::u16string fixture(const char16_t* detail, const char16_t* extra = u"") {
  return std::u16string(u"release 9;\n"
                        u"gridform(units=1 processing=0)\n"
                        u"header(height=20 color=\"65280\")\n"
                        u"summary(height=12)\n"
                        u"footer(height=0)\n") +
         detail +
         u"table(column=(type=long name=k dbname=\"k\")\n"
         u" column=(type=char(20) name=nm dbname=\"nm\"))\n"
         u"text(band=header name=head text=\"Name\" x=\"4\" y=\"2\" width=\"80\" height=\"14\")\n"
         u"column(band=detail id=1 name=k x=\"4\" y=\"2\" width=\"60\" height=\"14\" color=\"255\" "
         u"font.face=\"Arial\" font.height=\"-10\")\n" +
         extra;
}

#endif
