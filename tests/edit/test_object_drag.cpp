/* test_object_drag.cpp - moving and resizing at run time with the mouse: a moveable object
 * dragged gets x and y as constants in the control's units (an expression replaced) and the
 * layout-changed event; a resized object's frame never turns inside out; a row dragged at
 * its bottom edge gets its own height, and the edit columns of the detail band keep their
 * distance to the row's bottom in every row; a row never gets a negative height. */
#include <string>

#include "expr/expr.h"
#include "props/modify.h"
#include "props/props.h"
#include "view/layout.h"
#include "view/window_fixture.h"

namespace {

/* Units of 1/1000 inch (96 pixels an inch): a moveable text whose x is an expression, a
 * resizeable rectangle, and two columns with the edit style. */
const char16_t* const placeable =
    u"release 9;\n"
    u"gridform(units=2)\n"
    u"detail(height=250)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(20) name=nm dbname=\"nm\"))\n"
    u"column(band=detail id=1 name=id x=\"10\" y=\"20\" width=\"400\" height=\"170\" tabsequence=10)\n"
    u"column(band=detail id=2 name=nm x=\"500\" y=\"20\" width=\"600\" height=\"170\" tabsequence=20)\n"
    u"text(band=foreground name=t_move text=\"drag\" x=\"1250~t1000 + 250\" y=\"1000\" width=\"500\" "
    u"height=\"250\" moveable=1)\n"
    u"rectangle(band=foreground name=r_size x=\"1000\" y=\"1500\" width=\"500\" height=\"500\" "
    u"resizeable=1)\n";

struct ObjectDragTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    compile(placeable);
    for (int r = 0; r < 3; r++) ASSERT_EQ(gfRowStoreCopy(control, r, 2, u"x"), 0);
    ASSERT_NE(create(WS_CHILD | WS_VISIBLE, 230, 300), nullptr);
  }
  void mouse(UINT msg, int x, int y, WPARAM keys = 0) { send(msg, keys, MAKELPARAM(x, y)); }
  void drag(int x1, int y1, int x2, int y2) {
    mouse(WM_MOUSEMOVE, x1, y1);
    mouse(WM_LBUTTONDOWN, x1, y1, MK_LBUTTON);
    mouse(WM_MOUSEMOVE, x2, y2, MK_LBUTTON);
    mouse(WM_LBUTTONUP, x2, y2);
  }
  std::string ask(const char16_t* request) {
    WCHAR* answer = gfDescribeRun(control, request);
    std::string out = answer ? narrow(answer) : "(null)";
    vm_mem_free(control->heap, answer);
    return out;
  }
  int layout_events() {
    int n = 0;
    for (const Event& e : events) n += e.code == GFN_LAYOUTCHANGED;
    return n;
  }
};

TEST_F(ObjectDragTest, AMovedObjectGetsConstantPlacesInUnitsAndTheEventFires) {
  /* the text lies at 120, 96 pixels (1250, 1000 units) */
  EXPECT_EQ(ask(u"t_move.x t_move.y"), "\"1250\t1000 + 250\"\n1000");
  drag(140, 110, 188, 158);                            /* 48 pixels right and down: half an inch */
  EXPECT_EQ(ask(u"t_move.x t_move.y t_move.width"), "1750\n1500\n500");
  EXPECT_EQ(layout_events(), 1);
  EXPECT_EQ(ask(u"gridform.syntax.modified"), "yes");
  WCHAR* syntax = gfDescribeRun(control, u"gridform.syntax");  /* written back as constants */
  EXPECT_NE(narrow(syntax).find("x=\"1750\" y=\"1500\""), std::string::npos) << narrow(syntax);
  vm_mem_free(control->heap, syntax);
}

TEST_F(ObjectDragTest, ResizingStopsWhereTheFrameWouldTurnInsideOut) {
  /* the rectangle: 96, 144 to 144, 192 pixels; its right edge grabbed */
  struct Case {
    int x1, y1, x2, y2;
    const char* place;                                 /* x, y, width, height after the drop */
  } cases[] = {
      {145, 168, 193, 168, "1000\n1500\n1000\n500"},   /* right edge out by half an inch */
      {193, 168, 50, 168, "1000\n1500\n1000\n500"},    /* past the left edge: the frame stays */
      {193, 168, 153, 168, "1000\n1500\n583\n500"},    /* back by 40 pixels */
      {120, 193, 120, 217, "1000\n1500\n583\n750"},    /* bottom edge down a quarter inch */
  };
  for (const Case& c : cases) {
    drag(c.x1, c.y1, c.x2, c.y2);
    EXPECT_EQ(ask(u"r_size.x r_size.y r_size.width r_size.height"), c.place) << c.x1 << "," << c.y1;
  }
}

TEST_F(ObjectDragTest, AResizedRowKeepsItsEditColumnsAtItsBottom) {
  ASSERT_EQ(gfModifyRun(control, u"gridform.row.resize=1"), nullptr);
  /* row 1 spans 0..24 pixels; its bottom edge dragged 24 pixels down */
  drag(50, 23, 50, 47);
  EXPECT_EQ(ask(u"id.y nm.y"), "\"20\trowheight()-(230)\"\n\"20\trowheight()-(230)\"");
  GFRowExt* first = gfRowExtOf(control, 0);
  GFRowExt* second = gfRowExtOf(control, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->explicit_height, 500);
  EXPECT_EQ(first->height, 48);
  EXPECT_EQ(second->y, 48);                            /* the next row follows */
  GFEvalContext one = gfEvalRow(control, 0), two = gfEvalRow(control, 1);
  GFObject* id = control->table->columns[1].object;
  EXPECT_EQ(gfEvalIntAttr(&one, id->y), 26);           /* 440 units: 24 pixels further down */
  EXPECT_EQ(gfEvalIntAttr(&two, id->y), 2);            /* the other rows keep 20 units */
  drag(50, 47, 50, -30);                               /* above the row's top: refused */
  EXPECT_EQ(first->height, 48);
}

}  // namespace
