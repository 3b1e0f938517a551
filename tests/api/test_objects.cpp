/* test_objects.cpp - drawing objects and window geometry through the C interface: a client
 * point in an object's coordinates by row, the script object a drag carries, fitting a
 * column to its texts, a new window style, the storage dump and the OLE entry. */
#include <fstream>
#include <sstream>

#include "api/api_fixture.h"
#include "props/props.h"
#include "support/temp.h"
#include "view/layout.h"

namespace {

struct ObjectsTest : ApiTest {
  void open(const char16_t* text = api_definition, DWORD style = WS_CHILD | WS_VISIBLE) {
    compile(text);
    ASSERT_NE(create(style), nullptr);
  }
  /* The width of a column object as Describe tells it (pixels: the fixture's units). */
  int width(const char16_t* object) {
    std::u16string request = std::u16string(object) + u".width";
    WCHAR* answer = gfDescribe(window, request.c_str());
    int w = answer ? std::stoi(narrow(answer)) : -1;
    gfStgFree(window, answer);
    return w;
  }
};

/* A point comes back relative to the object's corner in the row asked for; rows outside
 * are held to the first and the last. */
TEST_F(ObjectsTest, ClientToObjectByRow) {
  open();
  struct Case {
    int32_t point_row, row;
  } cases[] = {{2, 2}, {1, 0}, {1, -4}, {3, 3}, {3, 99}};
  for (const Case& c : cases) {
    LPARAM at = row_point(c.point_row);          /* 5 pixels into the row */
    POINT p{GET_X_LPARAM(at) + 3, GET_Y_LPARAM(at)};
    ASSERT_EQ(gfClientToObject(window, u"NAME", &p, c.row), 0) << c.row;
    EXPECT_EQ(p.x, 7) << c.row;                  /* the object stands at x 1, y 1 of its row */
    EXPECT_EQ(p.y, 4) << c.row;
  }
  POINT p{10, 10};
  EXPECT_EQ(gfClientToObject(window, u"nosuch", &p, 1), GF_NULL_VALUE);
  EXPECT_EQ(gfClientToObject(window, nullptr, &p, 1), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfClientToObject(window, u"name", nullptr, 1), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfClientToObject(nullptr, u"name", &p, 1), GF_BAD_ARGUMENT);
  EXPECT_EQ(p.x, 10);
}

/* The drag object names what lies under the point: a column object by its name, nothing
 * but a row as the Gridform; no script object serves a control the VM never saw. */
TEST_F(ObjectsTest, DragObjectsNameWhatIsHit) {
  open();
  VmObject* drag = nullptr;
  int32_t row = -1;
  ASSERT_EQ(gfDragObjectCreate(window, 10, GET_Y_LPARAM(row_point(2)), &drag, &row), 0);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(drag, nullptr);                      /* no script object of the control */

  VM_HEAP heap = vm_heap_create(0);
  VmObject* own = gfNewControlObject(heap, control);
  ASSERT_NE(own, nullptr);
  size_t live = vm_live_objects();
  struct Case {
    int x;
    int32_t point_row, row;
    const char* path;
    int column;
    uint16_t flags;
  } cases[] = {
      {10, 2, 2, "name", 1, GF_SO_COLUMN},
      {75, 3, 3, "id", 8, GF_SO_COLUMN},
      {215, 1, 1, "gridform", 0, 0},             /* a row, no object */
      {10, 9, 0, "gridform", 0, 0},              /* below the rows */
  };
  for (const Case& c : cases) {
    int y = c.point_row <= 3 ? GET_Y_LPARAM(row_point(c.point_row)) : 150;
    ASSERT_EQ(gfDragObjectCreate(window, c.x, y, &drag, &row), 0) << c.path;
    ASSERT_NE(drag, nullptr) << c.path;
    EXPECT_EQ(row, c.row) << c.path;
    EXPECT_EQ(vm_object_class(drag), GF_SCRIPT_CLASS);
    auto* s = (GFObjectStorage*)vm_object_native(drag);
    EXPECT_EQ(narrow(s->path), c.path);
    EXPECT_EQ(s->column, c.column) << c.path;
    EXPECT_EQ(s->flags, c.flags) << c.path;
    EXPECT_EQ(gfLayoutOf(control)->clicked_row, -1);   /* the hit test is no click */
    EXPECT_EQ(vm_live_objects(), live + 1);
    EXPECT_EQ(gfDragObjectDestroy(window, drag), 0);
    EXPECT_EQ(vm_live_objects(), live);
  }
  EXPECT_EQ(gfDragObjectDestroy(window, nullptr), 0);
  EXPECT_EQ(gfDragObjectCreate(window, 10, 10, nullptr, &row), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfDragObjectCreate(window, 10, 10, &drag, nullptr), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfDragObjectDestroy(nullptr, nullptr), GF_BAD_ARGUMENT);
  vm_object_release(own);
  vm_heap_destroy(heap);
}

/* The width follows the widest text of the rows measured, grows by the extra text, is never
 * below 4 pixels, and a grid measures its header too. */
TEST_F(ObjectsTest, FitColumnMeasuresRowsHeadersAndExtra) {
  open();
  ASSERT_EQ(gfSetItemString(window, 3, 1, u"a much longer name"), 0);
  ASSERT_EQ(gfFitColumn(window, 1, 0, 0, nullptr), 0);
  EXPECT_EQ(width(u"name"), 4);                  /* no rows, no header: the least width */
  ASSERT_EQ(gfFitColumn(window, 1, 2, 0, nullptr), 0);
  int two = width(u"name");
  ASSERT_EQ(gfFitColumn(window, 1, 3, 0, nullptr), 0);
  int three = width(u"name");
  ASSERT_EQ(gfFitColumn(window, 1, 100, 0, u"MM"), 0);
  int extra = width(u"name");
  EXPECT_GT(two, 4);
  EXPECT_GT(three, two * 2);                     /* the long text of row 3 counts */
  EXPECT_GT(extra, three);
  EXPECT_EQ(gfFitColumn(window, 3, 3, 0, nullptr), GF_BAD_COLUMN);   /* stamp has no object */
  EXPECT_EQ(gfFitColumn(window, 0, 3, 0, nullptr), GF_BAD_COLUMN);
  EXPECT_EQ(gfFitColumn(window, 11, 3, 0, nullptr), GF_BAD_COLUMN);
  EXPECT_EQ(gfFitColumn(nullptr, 1, 3, 0, nullptr), GF_BAD_ARGUMENT);

  DestroyWindow(window);
  window = nullptr;
  open(u"release 9;\n"
       u"gridform(processing=1)\n"
       u"header(height=20)\n"
       u"detail(height=20)\n"
       u"table(column=(type=char(10) name=name dbname=\"name\")\n"
       u" column=(type=number name=amount dbname=\"amount\"))\n"
       u"text(band=header text=\"A heading wider than any name\" x=\"1\" y=\"1\" width=\"30\""
       u" height=\"16\" name=t_name)\n"
       u"column(band=detail id=1 name=name x=\"1\" y=\"1\" width=\"30\" height=\"16\")\n"
       u"column(band=detail id=2 name=amount x=\"40\" y=\"1\" width=\"30\" height=\"16\")\n");
  ASSERT_EQ(gfFitColumn(window, 1, 0, 0, nullptr), 0);
  EXPECT_GT(width(u"name"), three);              /* the header text is the widest */
}

/* Dropping split scrolling removes the split children and taking it again makes them; an
 * unchanged style keeps them. */
TEST_F(ObjectsTest, StyleChangeMakesAndRemovesSplitChildren) {
  DWORD split = WS_CHILD | WS_VISIBLE | WS_HSCROLL | WS_VSCROLL | GF_WS_SPLIT;
  open(api_definition, split);
  GFWindowState* state = gfWindowState(control);
  HWND bar = state->split_children[GF_CHILD_LEFT_BAR];
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(gfStyleChange(window, split), 0);
  EXPECT_EQ(state->split_children[GF_CHILD_LEFT_BAR], bar);
  EXPECT_EQ(gfStyleChange(window, WS_CHILD | WS_VISIBLE | WS_HSCROLL), 0);
  EXPECT_EQ(state->split_children[GF_CHILD_LEFT_BAR], nullptr);
  EXPECT_FALSE(IsWindow(bar));
  EXPECT_EQ(state->style & WS_VSCROLL, 0u);
  EXPECT_EQ(gfStyleChange(window, split), 0);
  EXPECT_NE(state->split_children[GF_CHILD_LEFT_BAR], nullptr);
  EXPECT_NE(state->split_children[GF_CHILD_VERT_BAR], nullptr);
  EXPECT_EQ(gfStyleChange(nullptr, split), GF_BAD_ARGUMENT);
}

/* The dump lists the control's heap; a file that cannot be made is no success. */
TEST_F(ObjectsTest, StorageDumpWritesTheHeapReport) {
  open();
  std::string path = test_own_dir() + "dump.txt";
  ASSERT_EQ(gfStorageDump(window, widen(path).c_str()), 0);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().rfind("heap: ", 0), 0u) << text.str();
  EXPECT_NE(text.str().find("\ngroup 0: "), std::string::npos) << text.str();
  EXPECT_EQ(gfStorageDump(window, widen(test_own_dir() + "no/such/dir/dump.txt").c_str()), GF_BAD_ROW);
  EXPECT_EQ(gfStorageDump(window, nullptr), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfStorageDump(nullptr, u"x"), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfOleActivateItem(window, 1, 1, 0), 0);
}

}  // namespace
