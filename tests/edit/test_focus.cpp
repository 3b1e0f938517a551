/* test_focus.cpp - the focus frame of the current cell: drawn around an edit cell (unless its
 * focus rectangle is off or the grid lines frame it), around a check box's box, the chosen
 * radio button and a drop-down's text part, only while the control has the focus; moving
 * the cell erases the old frame's strips. And the sorted tab-order items: tab values as
 * Modify changes them, objects outside the tab order after the others, a destroyed column
 * gone from the order. */
#include <stdio.h>

#include <string>
#include <vector>

#include "edit/editor.h"
#include "qxgfe25.h"
#include "view/layout.h"
#include "view/window_fixture.h"

namespace {

/* e an edit with the frame, n an edit without, c a check box, r radio buttons (none chosen:
 * the first), d a drop-down list. */
const char16_t* const framed =
    u"release 9;\n"
    u"gridform(units=1%s)\n"
    u"detail(height=24)\n"
    u"table(column=(type=char(10) name=e dbname=\"e\")\n"
    u" column=(type=char(10) name=n dbname=\"n\")\n"
    u" column=(type=char(10) name=c dbname=\"c\")\n"
    u" column=(type=char(10) name=r dbname=\"r\" values=\"One\t1/Two\t2/Three\t3/\")\n"
    u" column=(type=char(10) name=d dbname=\"d\" values=\"Alpha\tA/Beta\tB/\")\n"
    u" retrieve=\"SELECT e, n, c, r, d FROM t\")\n"
    u"column(band=detail id=1 name=e x=\"2\" y=\"2\" width=\"40\" height=\"18\" tabsequence=10 "
    u"font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=2 name=n x=\"46\" y=\"2\" width=\"30\" height=\"18\" tabsequence=20 "
    u"edit.focusrectangle=no font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=3 name=c x=\"80\" y=\"2\" width=\"30\" height=\"18\" tabsequence=30 "
    u"checkbox.text=\"\" checkbox.on=\"Y\" checkbox.off=\"N\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=4 name=r x=\"114\" y=\"2\" width=\"60\" height=\"18\" tabsequence=40 "
    u"radiobuttons.columns=3 font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=5 name=d x=\"178\" y=\"2\" width=\"50\" height=\"18\" tabsequence=50 "
    u"ddlb.limit=0 font.face=\"Arial\" font.height=\"-8\")\n";

std::u16string definition(const char16_t* gridform_extra) {
  std::u16string text = framed;
  text.replace(text.find(u"%s"), 2, gridform_extra);
  return text;
}

struct FocusTest : WindowTest {
  void open(const char16_t* gridform_extra = u"") {
    gfFree(control);
    std::u16string text = definition(gridform_extra);
    compile(text.c_str());
    ASSERT_EQ(gfInsertRowAt(control, 0), 1);
    ASSERT_NE(create(WS_CHILD | WS_VISIBLE, 235, 60), nullptr);
    SetFocus(window);
    UpdateWindow(window);
  }
  GFRect cell(int tab) {
    GFRect r{};
    EXPECT_TRUE(gfItemRect(control, &r, 0, tab, 1));
    return r;
  }
  /* The focus frames the control draws on a device context with the cell at tab current. */
  std::vector<RECT> frames_at(int tab) {
    gfMoveCurrentCell(control, 0, (int16_t)tab);
    HDC dc = CreateCompatibleDC(nullptr);
    qx_dc_calls_clear(dc);
    gfDrawCellFocus(control, dc, gfTargetOf(control));
    std::vector<RECT> out;
    for (int i = 0; i < qx_dc_call_count(dc); i++) {
      std::string call = narrow(qx_dc_call(dc, i));
      RECT r;
      if (sscanf(call.c_str(), "DrawFocusRect(%d,%d,%d,%d)", &r.left, &r.top, &r.right, &r.bottom) == 4)
        out.push_back(r);
    }
    DeleteDC(dc);
    return out;
  }
  /* The window's pixel after a full repaint. */
  COLORREF painted(int x, int y) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    return qx_window_pixel(window, x, y);
  }
  /* Runs a Modify text: "" done, else its error. */
  std::string modify(const char16_t* text) {
    WCHAR* error = gfModify(window, text);
    std::string out = error ? narrow(error) : "";
    if (error) gfStgFree(window, error);
    return out;
  }
  static bool inside(const RECT& r, const GFRect& c) {
    return r.left >= c.left - 1 && r.right <= c.right + 1 && r.top >= c.top - 1 && r.bottom <= c.bottom + 1;
  }
};

TEST_F(FocusTest, TheFrameSurroundsTheCurrentCellAsItsStyleSays) {
  open();
  std::vector<RECT> f = frames_at(0);     /* edit: the cell grown by a pixel */
  ASSERT_EQ(f.size(), 1u);
  GFRect e = cell(0);
  EXPECT_EQ(f[0].left, e.left - 1);
  EXPECT_EQ(f[0].top, e.top - 1);
  EXPECT_EQ(f[0].right, e.right + 1);
  EXPECT_EQ(f[0].bottom, e.bottom + 1);

  EXPECT_TRUE(frames_at(1).empty()) << "edit.focusrectangle=no";

  f = frames_at(2);                       /* the check box only */
  ASSERT_EQ(f.size(), 1u);
  GFRect c = cell(2);
  EXPECT_TRUE(inside(f[0], c));
  EXPECT_LT(f[0].right - f[0].left, c.right - c.left);

  f = frames_at(3);                       /* the first radio button of three across */
  ASSERT_EQ(f.size(), 1u);
  GFRect r = cell(3);
  EXPECT_TRUE(inside(f[0], r));
  EXPECT_LE(f[0].right, r.left + (r.right - r.left) / 3 + 1);

  f = frames_at(4);                       /* the text part, left of the arrow */
  ASSERT_EQ(f.size(), 1u);
  GFRect d = cell(4);
  EXPECT_EQ(f[0].left, d.left - 1);
  EXPECT_LT(f[0].right, d.right - 8);

  /* the window's paint draws it: a dot of the frame's top edge flips the white background */
  gfMoveCurrentCell(control, 0, 0);
  int x = e.left + 3, y = e.top - 1;
  if ((x + y) & 1) x++;
  EXPECT_EQ(painted(x, y), RGB(0, 0, 0));
  SetFocus(parent);                       /* no focus, no frame */
  EXPECT_TRUE(frames_at(0).empty());
  EXPECT_EQ(painted(x, y), RGB(255, 255, 255));
}

TEST_F(FocusTest, GridLinesFrameAnEditCellButNotACheckBox) {
  open(u" processing=1");
  EXPECT_TRUE(frames_at(0).empty());
  EXPECT_EQ(frames_at(2).size(), 1u);
}

TEST_F(FocusTest, MovingTheCellErasesTheOldFrameAndDrawsTheNew) {
  open();
  gfMoveCurrentCell(control, 0, 0);
  UpdateWindow(window);
  qx_window_log(window, TRUE);
  qx_window_log_clear(window);
  gfMoveCurrentCell(control, 0, 4);
  GFRect old = cell(0);
  /* the four strips around the old frame: above, below, left and right of it */
  std::vector<RECT> wanted = {{old.left - 1, old.top - 1, old.right + 2, old.top},
                              {old.left - 1, old.bottom, old.right + 2, old.bottom + 1},
                              {old.left - 1, old.top, old.left, old.bottom},
                              {old.right, old.top, old.right + 1, old.bottom}};
  for (const RECT& w : wanted) {
    bool found = false;
    for (int i = 0; i < qx_window_invalid_count(window) && !found; i++) {
      RECT r;
      qx_window_invalid(window, i, &r);
      found = r.left == w.left && r.top == w.top && r.right == w.right && r.bottom == w.bottom;
    }
    EXPECT_TRUE(found) << w.left << "," << w.top << "," << w.right << "," << w.bottom;
  }
  qx_window_log(window, FALSE);
}

/* ---- Tab order ---------------------------------------------------------------------------- */

std::vector<std::string> tab_names(GFControl* control) {
  std::vector<std::string> out;
  for (int i = 0; GFObject* o = gfTabItemAt(control, i); i++) out.push_back(narrow(o->name));
  return out;
}

TEST_F(FocusTest, TabItemsFollowTheirTabValuesAndLoseADestroyedColumn) {
  open();
  using Names = std::vector<std::string>;
  EXPECT_EQ(tab_names(control), (Names{"e", "n", "c", "r", "d"}));
  ASSERT_EQ(modify(u"d.tabsequence=5 e.tabsequence=0 c.tabsequence=45"), "");
  EXPECT_EQ(tab_names(control), (Names{"d", "n", "r", "c"}));
  GFTable* t = control->table;
  ASSERT_EQ(t->item_count, 5);
  EXPECT_EQ(t->tab_count, 4);
  EXPECT_EQ(narrow(t->items[4]->name), "e") << "outside the order, after the others";
  EXPECT_EQ(t->items[5], nullptr);
  ASSERT_EQ(modify(u"destroy r"), "");
  EXPECT_EQ(tab_names(control), (Names{"d", "n", "c"}));
  EXPECT_EQ(gfTabCount(control), 3);
}

}  // namespace
