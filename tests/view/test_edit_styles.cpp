/* test_edit_styles.cpp - cells that show their edit styles, read back by pixel probes: a
 * check box with its X in the on state and none in the off state, a radio group whose
 * chosen circle holds a dot, a drop-down cell's arrow button with its triangle, and a
 * code-table column showing its display value. */
#include <algorithm>
#include <climits>
#include <string>

#include "paint_fixture.h"
#include "view/painters.h"

namespace {

// Each test fills the rows of one definition, lays it out, paints it once into the memory surface,
// then counts pixels near an expected colour in areas worked out from the definition's coordinates
// or asked of the engine's own layout functions. The order matters: row positions are read after
// layout, and probes see only what the last paint left. Counting with a tolerance, rather than
// comparing whole images, keeps the checks independent of exact glyph shapes.
const COLORREF WHITE = 0xFFFFFF, BLACK = 0;

/* Rows of a char column s (values Yes/No/Maybe), a long k, and the styles over them. */
const char16_t* const styled =
    u"release 9;\n"
    u"gridform(units=1 processing=0)\n"
    u"header(height=0)\nsummary(height=0)\nfooter(height=0)\n"
    u"detail(height=40 color=\"16777215\")\n"
    u"table(column=(type=char(10) name=c dbname=\"c\")\n"
    u" column=(type=char(10) name=r dbname=\"r\" values=\"Yes\tY/No\tN/Maybe\tM/\")\n"
    u" column=(type=char(10) name=d dbname=\"d\" values=\"Yes\tY/No\tN/Maybe\tM/\")\n"
    u" column=(type=char(10) name=t dbname=\"t\" values=\"Yes\tY/No\tN/Maybe\tM/\"))\n"
    u"column(band=detail id=1 name=cb x=\"2\" y=\"2\" width=\"60\" height=\"16\" "
    u"checkbox.text=\"\" checkbox.on=\"Y\" checkbox.off=\"N\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n"
    u"column(band=detail id=2 name=rb x=\"70\" y=\"2\" width=\"150\" height=\"16\" radiobuttons.columns=3 "
    u"background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n"
    u"column(band=detail id=3 name=dd x=\"2\" y=\"20\" width=\"80\" height=\"18\" ddlb.useasborder=yes "
    u"color=\"0\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n"
    u"column(band=detail id=4 name=ct x=\"90\" y=\"20\" width=\"60\" height=\"16\" edit.codetable=yes "
    u"color=\"255\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n"
    u"column(band=detail id=4 name=raw x=\"160\" y=\"20\" width=\"60\" height=\"16\" "
    u"color=\"255\" background.mode=\"1\" font.face=\"Arial\" font.height=\"-10\")\n";

/* Whether a pixel is near a colour (text is smoothed). */
bool near(COLORREF pixel, COLORREF color) {
  // Compares the three 8-bit channels separately; one that is off by more than 48 rejects the
  // pixel. So 0x303030 still counts as black, while 0x310000 does not.
  for (int shift : {0, 8, 16})
    if (std::abs(int(pixel >> shift & 0xFF) - int(color >> shift & 0xFF)) > 0x30) return false;
  return true;
}

// Compiles the definition afresh for every test, so a test begins without another's rows and adds
// its own before laying out.
struct EditStyleTest : PaintSurfaceTest {
  void SetUp() override {
    PaintSurfaceTest::SetUp();
    compile(styled);
  }
  /* Stores text in every column of a row. */
  void set_item(int32_t row, const char16_t* text) {
    // Rows count from 0 but columns from 1. Each store gets its own copy of the text on the
    // control's heap. A failed assertion leaves only this helper, not the calling test.
    for (int column = 1; column <= 4; column++)
      ASSERT_EQ(gfRowStoreValue(control, row, column, vm_mem_strdup(control->heap, text, 0)), 0);
  }
  // Valid only after lay_out(), since it converts the row's laid-out y to a window y.
  int top(int32_t row) { return gfToWindowY(control, control->detail_band, gfRowExtOf(control, row)->y, 1); }
  // Matches without regard to case, skips unnamed objects and gives null when nothing matches. The
  // cast is unchecked, so pass only names of column objects.
  GFColumnObject* object(const char16_t* name) {
    for (GFObject* o = control->detail_band->first; o; o = o->next)
      if (o->name && lstrcmpiW(o->name, name) == 0) return (GFColumnObject*)o;
    return nullptr;
  }
  /* How many pixels of an area are near a colour. */
  int count(const GFRect& area, COLORREF color) {
    // Right and bottom are exclusive, so a 3 by 3 area gives at most 9. Keep areas on the surface:
    // GetPixel returns CLR_INVALID outside it, and its low three bytes would count as white.
    int n = 0;
    for (int y = area.top; y < area.bottom; y++)
      for (int x = area.left; x < area.right; x++) n += near(pixel(x, y), color);
    return n;
  }
};

TEST_F(EditStyleTest, CheckBoxShowsItsXOnlyWhenOn) {
  add_rows(2);
  set_item(0, u"Y");
  set_item(1, u"N");
  lay_out();
  paint();
  for (int32_t row : {0, 1}) {
    SCOPED_TRACE(row);
    // The 2 is the object's y within the detail band; its x of 2 and width of 60 give the cell's
    // right edge, 62.
    int y = top(row) + 2;
    GFRect cell{2, y, 62, y + 16};
    GFRect box, text;
    {
      GFPaintContext p;                             /* the column's font, as the paint had it */
      gfPaintContextInit(&p, dc, gfTargetOf(control));
      gfSelectFont(control, object(u"cb")->font, &p, 0);
      gfCheckboxLayout(control, object(u"cb"), dc, &cell, u"", 0, &box, &text);
      // Takes the column's font out of the DC again, as GDI cannot delete a font while it is
      // selected.
      SelectObject(dc, GetStockObject(SYSTEM_FONT));
    }
    int cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
    EXPECT_EQ(pixel(box.left, cy), BLACK) << "left edge of the box";
    EXPECT_EQ(pixel(cx, box.top), BLACK) << "top edge of the box";
    GFRect middle{cx - 1, cy - 1, cx + 2, cy + 2};
    if (row == 0) {
      EXPECT_GT(count(middle, BLACK), 0) << "the X crosses the middle";
    } else {
      // All nine pixels must be white, so a single stray dark one fails the test.
      EXPECT_EQ(count(middle, WHITE), 9) << "no mark when off";
    }
    EXPECT_EQ(pixel(box.left + 2, box.top + box.bottom - cy + 1 > cy ? cy - 4 : cy + 4), WHITE) << "inside the frame";
  }
}

TEST_F(EditStyleTest, RadioGroupDotsTheChosenCircle) {
  add_rows(1);
  set_item(0, u"N");
  lay_out();
  paint();
  int y = top(0) + 2;
  GFRect cell{70, y, 220, y + 16};
  GFRadioGrid grid;
  ASSERT_TRUE(gfRadioGrid(control, object(u"rb"), &cell, &grid));
  EXPECT_EQ(grid.rows, 1);
  // The object is 150 wide and has three radio columns, so each gets 50; the three code-table
  // entries then fill one row.
  EXPECT_EQ(grid.column_width, 50);
  int32_t size = vm_checkbox_size();
  for (int k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    GFRect circle, text;
    gfRadioButtonParts(&grid, object(u"rb"), k, size, &circle, &text);
    int cx = (circle.left + circle.right) / 2, cy = (circle.top + circle.bottom) / 2;
    EXPECT_EQ(pixel(circle.left, cy), BLACK) << "the circle's left edge";
    GFRect middle{cx - 1, cy - 1, cx + 2, cy + 2};
    // The stored N is the second entry of Yes, No, Maybe, hence index 1 counting from 0.
    if (k == 1)
      EXPECT_EQ(count(middle, BLACK), 9) << "the chosen circle holds a dot";
    else
      EXPECT_EQ(count(middle, WHITE), 9) << "the others are empty";
    EXPECT_GT(count(text, BLACK), 3) << "its display text beside it";
  }
}

TEST_F(EditStyleTest, DropDownCellDrawsItsArrowButton) {
  add_rows(1);
  set_item(0, u"M");
  lay_out();
  paint();
  int y = top(0) + 20;
  GFRect cell{2, y, 82, y + 18};
  int32_t button[2], edge, inner[2];
  gfDropDownArrowMetrics(control, gfTargetOf(control), &cell, button, &edge, inner);
  EXPECT_EQ(button[0], GetSystemMetrics(SM_CXVSCROLL));
  // The cell is 18 high, and the button leaves one pixel free at the top and bottom.
  EXPECT_EQ(button[1], 16);
  EXPECT_EQ(edge, 2);
  int right = cell.right - 1, left = right - button[0];
  // The face is the button less its edge on each side. With a 17-pixel scroll bar width the button
  // spans x 64 to 81 and the face 66 to 79.
  GFRect face{left + edge, cell.top + 1 + edge, right - edge, cell.top + 1 + button[1] - edge};
  EXPECT_GT(count(face, GetSysColor(COLOR_BTNFACE)), 20) << "the button's face";
  int cx = face.left + inner[0] / 2;
  // A strip three pixels wide over the face's full height, so the test needn't know at which
  // height the triangle sits.
  GFRect triangle{cx - 1, face.top, cx + 2, face.bottom};
  EXPECT_GT(count(triangle, BLACK), 2) << "the triangle's lines in the middle of the face";
  GFRect text{cell.left + 2, cell.top + 1, left, cell.bottom - 1};
  EXPECT_GT(count(text, BLACK), 5) << "the display value left of the button";
}

TEST_F(EditStyleTest, CodeTableColumnShowsTheDisplayValue) {
  add_rows(1);
  set_item(0, u"M");
  lay_out();
  paint();
  int y = top(0) + 20;
  const COLORREF RED = 0x0000FF;
  // Both objects show table column 4 in the same font, colour and size; only the one at x 90 has
  // edit.codetable, so any difference in ink comes from the code table.
  int shown = count(GFRect{90, y, 150, y + 16}, RED);
  int raw = count(GFRect{160, y, 220, y + 16}, RED);
  // Without this check, a raw cell that painted nothing would let the ratio below pass on almost
  // any ink.
  EXPECT_GT(raw, 3);
  EXPECT_GT(shown, raw * 2) << "Maybe takes more ink than M";
  WCHAR buffer[20];
  // Asks for row 0, column 4 as text, which confirms the exact word that the ink count can only
  // suggest.
  gfItemDisplayText(control, buffer, 20, 0, 4);
  EXPECT_EQ(narrow(buffer), "Maybe");
}

}  // namespace
