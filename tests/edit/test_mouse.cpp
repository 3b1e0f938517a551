/* test_mouse.cpp - what the mouse's gestures do to the current cell: a click on another row,
 * another column, the row shown in part below the last whole row (scrolled in first), the
 * header, and a double click on the cell of each edit style, each let through or refused by
 * the script, with the events fired, their words (word 3 the script object of the object
 * under the point) and the cell and value left behind. */
#include <string>

#include "data/data.h"
#include "edit/editor.h"
#include "props/props.h"
#include "view/layout.h"
#include "view/window_fixture.h"

namespace {

/* Five columns in a 16-pixel header and 24-pixel rows: two edits, a drop-down list, a
 * check box and two radio buttons side by side; a text in the header, and in the gap
 * between the first two columns a thin text of the rows over a thin background text. A
 * window 76 pixels high shows rows 0 and 1 whole and the top of row 2. */
const char16_t* const gestures =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"header(height=16)\n"
    u"detail(height=24)\n"
    u"table(column=(type=char(10) name=e dbname=\"e\")\n"
    u" column=(type=char(10) name=n dbname=\"n\")\n"
    u" column=(type=char(10) name=d dbname=\"d\" values=\"Alpha\tA/Beta\tB/\")\n"
    u" column=(type=char(10) name=c dbname=\"c\")\n"
    u" column=(type=char(10) name=r dbname=\"r\" values=\"One\t1/Two\t2/\")\n"
    u" retrieve=\"SELECT e, n, d, c, r FROM t\")\n"
    u"text(band=header name=title text=\"Title\" x=\"2\" y=\"1\" width=\"60\" height=\"14\" "
    u"font.face=\"Arial\" font.height=\"-8\")\n"
    u"text(band=detail name=tag text=\"\" x=\"42\" y=\"2\" width=\"2\" height=\"18\")\n"
    u"text(band=background name=mark text=\"\" x=\"42\" y=\"16\" width=\"2\" height=\"60\")\n"
    u"column(band=detail id=1 name=e x=\"2\" y=\"2\" width=\"40\" height=\"18\" tabsequence=10 "
    u"font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=2 name=n x=\"44\" y=\"2\" width=\"30\" height=\"18\" tabsequence=20 "
    u"font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=3 name=d x=\"76\" y=\"2\" width=\"50\" height=\"18\" tabsequence=30 "
    u"ddlb.limit=0 font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=4 name=c x=\"128\" y=\"2\" width=\"30\" height=\"18\" tabsequence=40 "
    u"checkbox.text=\"C\" checkbox.on=\"Y\" checkbox.off=\"N\" font.face=\"Arial\" font.height=\"-8\")\n"
    u"column(band=detail id=5 name=r x=\"160\" y=\"2\" width=\"60\" height=\"18\" tabsequence=50 "
    u"radiobuttons.columns=2 font.face=\"Arial\" font.height=\"-8\")\n";

struct MouseTest : WindowTest {
  VM_HEAP heap = nullptr;
  VmObject* own = nullptr;                /* the Gridform's own script object */
  std::string log;                        /* the events, one line each */
  intptr_t words[3] = {0, 0, 0};          /* of the last click or double click */

  void SetUp() override {
    WindowTest::SetUp();
    heap = vm_heap_create(0);
  }
  void TearDown() override {
    if (own) vm_object_release(own);
    WindowTest::TearDown();
    vm_heap_destroy(heap);
  }

  /* A fresh control with five rows (e "e1".."e5", the rest null) in a window, the first
   * cell current, and a script object, so that mouse events carry objects. */
  void open() {
    if (own) vm_object_release(own);
    own = nullptr;
    if (window) DestroyWindow(window);    /* the window frees its control */
    else gfFree(control);
    window = nullptr;
    compile(gestures);
    for (int r = 0; r < 5; r++) {
      ASSERT_EQ(gfInsertRowAt(control, 0), r + 1);
      std::u16string e = u"e" + std::u16string(1, (char16_t)(u'1' + r));
      ASSERT_EQ(gfRowChangeValue(control, r, 1, vm_mem_strdup(control->heap, e.c_str(), 0)), 0);
    }
    ASSERT_NE(create(WS_CHILD | WS_VISIBLE | WS_VSCROLL, 240, 76), nullptr);
    SetFocus(window);
    UpdateWindow(window);
    own = gfNewControlObject(heap, control);
    ASSERT_NE(own, nullptr);
    log.clear();
    answers.clear();
    action = [this](int code, const GFEventArgs* args) -> intptr_t { return record(code, args); };
    gfSetEventFlags(control, ~0x1000u, ~0u);   /* moves unscripted unless a test asks */
  }

  /* Logs an event: the row focus events by name, a click or double click with its row word
   * and the path of the object in word 3 ("-" for none). */
  intptr_t record(int code, const GFEventArgs* args) {
    if (code == GFN_ROWFOCUSCHANGING) log += "changing;";
    if (code == GFN_ROWFOCUSCHANGED) log += "changed;";
    if (code == GFN_CLICKED || code == GFN_DOUBLECLICKED || code == GFN_LBUTTONUP ||
        code == GFN_MOUSEMOVE || code == GFN_RBUTTONDOWN) {
      auto* object = (VmObject*)args->words[3];
      auto* storage = object ? (GFObjectStorage*)vm_object_native(object) : nullptr;
      std::string name = code == GFN_CLICKED ? "clicked" : code == GFN_DOUBLECLICKED ? "double"
                         : code == GFN_LBUTTONUP ? "up" : code == GFN_MOUSEMOVE ? "move" : "right";
      log += name + " " + std::to_string(args->words[2]) + " " + (storage ? narrow(storage->path) : "-");
      if (storage && storage->column) log += "#" + std::to_string(storage->column);
      log += ";";
      if (code == GFN_CLICKED || code == GFN_DOUBLECLICKED)
        for (int i = 0; i < 3; i++) words[i] = args->words[i];
    }
    auto found = answers.find(code);
    return found == answers.end() ? 0 : found->second;
  }

  GFColumnObject* object(int column) { return (GFColumnObject*)control->table->columns[column].object; }
  std::string item(int32_t row, int column) {
    if (control->table->buffers[GF_PRIMARY].rows[row]->slots[column].kind() == GF_SLOT_NULL) return "(null)";
    WCHAR* text = gfItemValueText(control, row, object(column));
    std::string out = narrow(text);
    vm_mem_free(control->heap, text);
    return out;
  }
  /* The point at a fraction across a column's cell in a row (0-based), 10 pixels down the
   * row (inside the window for the row shown in part too). */
  POINT cell_point(int column, int32_t row, double across = 0.5) {
    GFRect r{};
    EXPECT_TRUE(gfObjectRectInRow(control, &r, 0, (GFObject*)object(column), 0));
    return POINT{r.left + (int)((r.right - r.left) * across), gfRowWindowTop(control, row) + 10};
  }
  void click(POINT p) {
    send(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    send(WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    UpdateWindow(window);
  }
  bool list_open() {
    GFEditorSlot* slot = gfEditorSlotAt(control, object(3)->editor_slot);
    return slot && slot->list && IsWindowVisible(slot->list);
  }
};

/* Clicks from the first cell (row 0, column e): the script lets the click through (its
 * answer 0) or refuses it (1), or refuses the row change. A click on the row shown in part
 * scrolls it in (and makes it current) before the click event, whose word 2 is the row and
 * word 3 none; word 1 follows the row that moved, and the button comes up where the row
 * was. */
TEST_F(MouseTest, ClicksMoveTheCellUnlessTheScriptRefuses) {
  struct Case {
    const char* gesture;
    int column;
    int32_t row;                          /* of the cell clicked; -1 the header's text */
    int refusing;                         /* the event that answers 1; 0 none */
    const char* log;
    int32_t final_row, final_column;      /* the current cell afterwards */
    int32_t first_on_display;
  } const cases[] = {
      {"another row", 1, 1, 0, "clicked 2 e#1;changing;changed;up 2 e#1;", 1, 0, 0},
      {"another row", 1, 1, GFN_CLICKED, "clicked 2 e#1;up 2 e#1;", 0, 0, 0},
      {"another row", 1, 1, GFN_ROWFOCUSCHANGING, "clicked 2 e#1;changing;up 2 e#1;", 0, 0, 0},
      {"another column", 2, 0, 0, "clicked 1 n#2;up 1 n#2;", 0, 1, 0},
      {"another column", 2, 0, GFN_CLICKED, "clicked 1 n#2;up 1 n#2;", 0, 0, 0},
      {"below the last row", 2, 2, 0, "changing;changed;clicked 3 -;up 0 -;", 2, 1, 1},
      {"below the last row", 2, 2, GFN_CLICKED, "changing;changed;clicked 3 -;up 0 -;", 2, 0, 1},
      {"below the last row", 2, 2, GFN_ROWFOCUSCHANGING, "changing;clicked 3 -;up 0 -;", 0, 0, 0},
      {"the header's text", 0, -1, 0, "clicked 0 title;up 1 title;", 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.gesture) + " refused by " + (c.refusing ? gfEventName(c.refusing) : "none"));
    open();
    ASSERT_EQ(control->table->last_row_on_display, 1);
    if (c.refusing) answers[c.refusing] = 1;
    POINT p = c.row < 0 ? POINT{10, 8} : cell_point(c.column, c.row);
    int32_t top_before = c.row < 0 ? 0 : gfRowWindowTop(control, c.row);
    size_t live = vm_live_objects();
    click(p);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(words[0], p.x);
    int32_t moved = c.row < 0 ? 0 : gfRowWindowTop(control, c.row) - top_before;
    EXPECT_EQ(words[1], p.y + moved) << "the point follows its row";
    EXPECT_EQ(control->table->current_row, c.final_row);
    EXPECT_EQ(control->table->current_column, c.final_column);
    EXPECT_EQ(control->table->first_row_on_display, c.first_on_display);
    EXPECT_EQ(vm_live_objects(), live) << "each event's object is released";
  }
}

/* A double click on the current cell of each edit style, after the click that made it
 * current: let through, the check box toggles, the radio button under the point is chosen
 * and the drop-down list closes again; refused, the cell keeps what the click left. A
 * double click on the row shown in part scrolls it in with the cell. */
TEST_F(MouseTest, DoubleClicksActOnTheCurrentCellsEditStyle) {
  struct Case {
    int column;
    int32_t row;
    double click_at, double_at;           /* fractions across the cell */
    bool refused;
    const char* log;                      /* of the double click */
    const char* value;                    /* the item afterwards */
    bool list_open;
    int32_t final_row;
  } const cases[] = {
      {1, 0, 0.5, 0.5, false, "double 1 e#1;", "e1", false, 0},
      {1, 0, 0.5, 0.5, true, "double 1 e#1;", "e1", false, 0},
      {3, 0, 0.5, 0.5, false, "double 1 d#3;", "(null)", false, 0},
      {3, 0, 0.5, 0.5, true, "double 1 d#3;", "(null)", true, 0},
      {4, 0, 0.5, 0.5, false, "double 1 c#4;", "N", false, 0},
      {4, 0, 0.5, 0.5, true, "double 1 c#4;", "Y", false, 0},
      {5, 0, 0.25, 0.75, false, "double 1 r#5;", "2", false, 0},
      {5, 0, 0.25, 0.75, true, "double 1 r#5;", "1", false, 0},
      {1, 2, 0.5, 0.5, false, "changing;changed;double 3 e#1;", "e3", false, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.column) + (c.refused ? " refused" : " let through"));
    open();
    POINT p = cell_point(c.column, c.row, c.double_at);
    if (c.row <= control->table->last_row_on_display) {
      click(cell_point(c.column, c.row, c.click_at));
      ASSERT_EQ(control->table->current_column, c.column - 1);
    }
    log.clear();
    if (c.refused) answers[GFN_DOUBLECLICKED] = 1;
    size_t live = vm_live_objects();
    send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    UpdateWindow(window);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(words[1], p.y) << "as received";
    EXPECT_EQ(item(c.row, c.column), c.value);
    EXPECT_EQ(list_open(), c.list_open);
    EXPECT_EQ(control->table->current_row, c.final_row);
    EXPECT_EQ(vm_live_objects(), live);
    EXPECT_EQ(send(GFM_GETCLICKEDROW), -1);
  }
}

/* The other mouse events name the object under the point too: a column with its number, the
 * header's text. A double click between the columns hits the thin text of the row; with ole
 * objects in the definition the foreground and background bands are searched first there. */
TEST_F(MouseTest, MouseEventsNameTheObjectUnderThePoint) {
  struct Case {
    UINT message;
    int x, y;                             /* y < 0: 10 pixels into row -y - 1 */
    bool ole;
    const char* log;
  } const cases[] = {
      {WM_MOUSEMOVE, 60, -2, false, "move 2 n#2;"},
      {WM_RBUTTONDOWN, 10, 8, false, "right 0 title;"},
      {WM_RBUTTONDOWN, 60, -1, false, "right 1 n#2;"},
      {WM_LBUTTONDBLCLK, 43, -1, false, "double 1 tag;"},
      {WM_LBUTTONDBLCLK, 43, -1, true, "double 1 mark;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.log);
    open();
    gfSetEventFlags(control, ~0u, ~0u);
    if (c.ole) control->flags_b |= GF_FB_HAS_OLE;
    int y = c.y >= 0 ? c.y : gfRowWindowTop(control, -c.y - 1) + 10;
    size_t live = vm_live_objects();
    send(c.message, c.message == WM_MOUSEMOVE ? 0 : MK_LBUTTON, MAKELPARAM(c.x, y));
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(vm_live_objects(), live);
    EXPECT_EQ(control->table->current_row, 0);
    EXPECT_EQ(control->table->current_column, 0);
  }
}

}  // namespace
