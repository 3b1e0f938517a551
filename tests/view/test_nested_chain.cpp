/* test_nested_chain.cpp - three levels of nested reports (departments, their employees,
 * each employee's tasks) from a SQLite file made here: a change made through a child's
 * window reaches every level above it, so that the top's layout, the children's totals and
 * the painted pixels are what a fresh retrieve of the changed data gives. */
#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "../data/sql_script.h"
#include "data/data.h"
#include "data/reports.h"
#include "print/print.h"
#include "qxgfe25.h"
#include "syntax/syntax.h"
#include "view/paint.h"
#include "view/report_layout.h"
#include "view/view.h"
#include "support/definitions.h"
#include "support/text.h"
#include "support/windows.h"

namespace {

/* Transparent texts in a font the stand-in has, so that what a cell shows is what paints. */
#define LOOK u" background.mode=\"1\" background.color=\"536870912\" font.face=\"Arial\" font.height=\"-10\""

/* The top: one row per department; each row as tall as its employees need. */
const char16_t* const departments =
    u"release 9;\n"
    u"detail(height=24 height.autosize=yes)\n"
    u"table(column=(type=long name=dept dbname=\"dept\")\n"
    u" retrieve=\"select dept from dept order by dept\")\n"
    u"column(band=detail id=1 name=dept x=\"2\" y=\"2\" width=\"30\" height=\"18\"" LOOK u")\n"
    u"report(band=detail name=staff dataobject=\"employees\" x=\"36\" y=\"2\" width=\"200\" "
    u"height=\"20\" height.autosize=yes nest_arguments=((\"dept\")))\n";

/* The employees of a department, each row as tall as the employee's tasks need. */
const char16_t* const employees =
    u"release 9;\n"
    u"detail(height=20 height.autosize=yes)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(20) name=name dbname=\"name\")\n"
    u" retrieve=\"select id, name from emp where dept = :d order by id\"\n"
    u" arguments=((\"d\", number)))\n"
    u"column(band=detail id=2 name=name x=\"1\" y=\"1\" width=\"40\" height=\"18\"" LOOK u")\n"
    u"report(band=detail name=work dataobject=\"tasks\" x=\"44\" y=\"1\" width=\"150\" "
    u"height=\"18\" height.autosize=yes nest_arguments=((\"id\")))\n";

/* An employee's tasks: the hours of each, a mark under a task of more than 5 hours (the
 * row grows by it), and the hours' total in the summary. */
const char16_t* const tasks =
    u"release 9;\n"
    u"detail(height=18 height.autosize=yes)\n"
    u"summary(height=18)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=number name=hours dbname=\"hours\")\n"
    u" retrieve=\"select id, hours from task where emp = :e order by id\"\n"
    u" arguments=((\"e\", number)))\n"
    u"column(band=detail id=2 name=hours x=\"1\" y=\"1\" width=\"40\" height=\"16\"" LOOK u")\n"
    u"text(band=detail name=long text=\"long\" x=\"1\" y=\"18\" width=\"40\" height=\"14\" "
    u"visible=\"1~tif(hours > 5, 1, 0)\"" LOOK u")\n"
    u"compute(band=summary name=total expression=\"sum(hours for all)\" x=\"1\" y=\"1\" "
    u"width=\"60\" height=\"16\"" LOOK u")\n";

LRESULT host_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, msg, wp, lp); }

const int WIDTH = 240, HEIGHT = 320;

/* One Gridform of departments in a window of its own host, retrieved through its own
 * transaction, with what it painted last. */
struct Tree {
  HWND host = nullptr, window = nullptr;
  GFControl* top = nullptr;
  VmTransaction* transaction = nullptr;
  std::vector<COLORREF> pixels;

  ~Tree() {
    if (window && IsWindow(window)) DestroyWindow(window);
    if (host) DestroyWindow(host);
    if (transaction) vm_trans_free(transaction);
  }
  GFControl* child(GFControl* parent) {
    GFNestedInstance* inst = nullptr;
    for (int32_t r = 0; !inst && r < gfRowCount(parent); r++)
      inst = gfNestedInstanceAt(parent, 0, r, GF_NB_DETAIL);
    return inst ? inst->child : nullptr;
  }
  HWND window_of(GFControl* control) {
    GFWindowState* state = control ? gfWindowState(control) : nullptr;
    return state ? state->window : nullptr;
  }
  /* Paints the top's window (its rows, or the previewed page) into a bitmap of the
   * window's size and keeps its pixels. */
  void paint() {
    HDC screen = GetDC(window);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, WIDTH, HEIGHT);
    ReleaseDC(window, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    RECT all = {0, 0, WIDTH, HEIGHT};
    gfPaintDC(window, dc, &all);
    pixels.assign((size_t)WIDTH * HEIGHT, 0);
    for (int y = 0; y < HEIGHT; y++)
      for (int x = 0; x < WIDTH; x++) pixels[(size_t)y * WIDTH + x] = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

/* What a tree shows, level by level: the top's row tops and heights, each instance's height
 * and the total of each employee's tasks, in parent-row order. */
struct Shape {
  std::vector<int32_t> rows, staff, work;
  std::vector<double> totals;
  bool operator==(const Shape&) const = default;
};

std::string show(const Shape& s) {
  std::string out;
  auto list = [&](const char* name, const auto& v) {
    out += std::string(name) + ":";
    for (auto x : v) out += " " + std::to_string(x);
    out += "; ";
  };
  list("rows", s.rows), list("staff", s.staff), list("work", s.work), list("totals", s.totals);
  return out;
}

struct NestedChainTest : testing::Test, SqliteFile {
  NestedChainTest() : SqliteFile("chain.db") {}

  /* The file's tables as every case begins with them. */
  void fill() {
    execute({u"drop table if exists dept", u"drop table if exists emp", u"drop table if exists task",
             u"create table dept (dept INTEGER)", u"insert into dept values (10)",
             u"insert into dept values (20)",
             u"create table emp (id INTEGER, name VARCHAR(20), dept INTEGER)",
             u"insert into emp values (1, 'Ann', 10)", u"insert into emp values (2, 'Bob', 10)",
             u"insert into emp values (3, 'Cid', 20)",
             u"create table task (id INTEGER, emp INTEGER, hours DOUBLE)",
             u"insert into task values (1, 1, 2)", u"insert into task values (2, 1, 3)",
             u"insert into task values (3, 2, 4)", u"insert into task values (4, 3, 6)",
             u"insert into task values (5, 3, 1)"});
  }

  GFWindowSeam seam{};                    /* as the tests before left it; given back after */

  void SetUp() override {
    /* the preview's services, whatever a test before this one left installed */
    seam = *gfGetWindowSeam();
    gfInstallPrintSeams();
    gfInstallPreviewSeams();
    gfInstallPaperText();
    fill();
    test_definitions::in_pixels = true;
    test_definitions::definitions = {{u"employees", employees}, {u"tasks", tasks}};
    gfSetNestedLoader(test_definitions::load);
    qx_message_box_reset();
    ASSERT_TRUE(test_window_class(u"QxChainHost", host_proc));
  }
  void TearDown() override {
    gfSetNestedLoader(nullptr);
    gfSetWindowSeam(&seam);
  }

  /* A tree retrieved from the file as it is now, laid out and painted, on the screen or in
   * the print preview. */
  void open(Tree& t, bool preview = false) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    t.top = gfCompile(departments, error, nullptr);
    ASSERT_NE(t.top, nullptr);
    t.top->units = GF_UNITS_PIXELS;
    t.host = CreateWindowW(u"QxChainHost", u"", WS_VISIBLE, 0, 0, WIDTH, HEIGHT, nullptr, nullptr,
                           nullptr, nullptr);
    gfAttachControl(t.top, nullptr);
    t.window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, WIDTH, HEIGHT,
                              t.host, nullptr, nullptr, t.top);
    ASSERT_NE(t.window, nullptr);
    t.transaction = connect();
    ASSERT_EQ(gfSetTrans(t.window, t.transaction), 0);
    ASSERT_EQ(gfRetrieve(t.window, nullptr, 0), 2);
    gfLayoutRows(t.top, nullptr);
    gfNestedLayoutRows(t.top, nullptr);
    gfComputeVisibleRows(t.top);
    if (preview) {
      WCHAR* error = gfModify(t.window, u"gridform.print.preview=yes");
      ASSERT_EQ(error, nullptr);
    }
    t.paint();
    vm_trans_commit(t.transaction);       /* the file is free for the next case's change */
  }

  /* Binds the employees to a department row and the tasks to one of its employees, and lets
   * both go: the C interface's entries on their windows then reach those rows. */
  void point_at(Tree& t, int32_t dept_row, int32_t emp_row) {
    GFControl* staff = gfBindNested(t.top, 0, dept_row, GF_NB_DETAIL);
    ASSERT_NE(staff, nullptr);
    if (emp_row >= 0) {
      GFControl* work = gfBindNested(staff, 0, emp_row, GF_NB_DETAIL);
      ASSERT_NE(work, nullptr);
      gfUnbindNested(work);
    }
    gfUnbindNested(staff);
  }

  Shape shape(Tree& t) {
    Shape s;
    for (int32_t r = 0; r < gfRowCount(t.top); r++) {
      GFRowExt* ext = gfRowExtOf(t.top, r);
      s.rows.push_back(ext ? ext->y : -1);
      s.rows.push_back(gfRowHeight(t.top, r, nullptr));
      GFNestedInstance* inst = gfNestedInstanceAt(t.top, 0, r, GF_NB_DETAIL);
      s.staff.push_back(inst ? inst->height : -1);
      GFControl* staff = gfBindNested(t.top, 0, r, GF_NB_DETAIL);
      if (!staff) continue;
      for (int32_t k = 0; k < gfRowCount(staff); k++) {
        GFNestedInstance* w = gfNestedInstanceAt(staff, 0, k, GF_NB_DETAIL);
        s.work.push_back(w ? w->height : -1);
        GFControl* work = gfBindNested(staff, 0, k, GF_NB_DETAIL);
        if (!work) continue;
        gfUnbindNested(work);
        /* the total as the C interface reads it: the entry binds the whole chain itself */
        HWND window = t.window_of(work);
        double total = -1;
        int n = gfGetColumnNumber(window, u"total");
        if (gfGetItemDouble(window, 1, (int16_t)n, &total, GF_PRIMARY, 0) != 0) total = -1;
        s.totals.push_back(total);
      }
      gfUnbindNested(staff);
    }
    return s;
  }

  /* One indexed step of the child control's script object on child.Object.<column>[row]:
   * an assignment of the text, or of the number without one, when assign is set, else a
   * final read. The script error number, 0 when none; a read's value in *read (numbers as
   * %g, "null" for null). */
  static int script_step(GFControl* child, const char16_t* column, int32_t row, bool assign,
                         const char16_t* text, double number, std::string* read = nullptr) {
    VM_HEAP heap = vm_heap_create(0);
    VmObject* self = gfNewControlObject(heap, child);
    VmArray* index = vm_array_create(heap, 1);
    vm_long_value(row, vm_array_item(index, 1));
    VmValue args[3];
    vm_string_value(heap, column, &args[0]);
    vm_array_value(index, &args[1]);
    if (!assign) vm_long_value(1, &args[2]);   /* final */
    else if (text) vm_string_value(heap, text, &args[2]);
    else vm_double_value(number, &args[2]);
    VmCall call{};
    call.heap = heap;
    call.self = self;
    call.argc = 3;
    call.args = args;
    vm_null_value(VM_T_ANY, &call.result);
    if (assign) gfSetPropertyItem(&call);
    else gfGetPropertyItem(&call);
    int error = call.error;
    if (read && !error) {
      char number_text[32];
      snprintf(number_text, sizeof number_text, "%g", vm_value_as_double(&call.result));
      *read = vm_value_is_null(&call.result)     ? "null"
              : call.result.type == VM_T_STRING ? narrow(vm_value_text(&call.result))
                                                : number_text;
    }
    for (VmValue& v : args) vm_value_release(heap, &v);
    vm_value_release(heap, &call.result);
    vm_heap_destroy(heap);
    return error;
  }

  /* The first pixel where two paints differ, as text; empty when none does. */
  static std::string first_difference(const Tree& a, const Tree& b) {
    for (int y = 0; y < HEIGHT; y++)
      for (int x = 0; x < WIDTH; x++) {
        size_t i = (size_t)y * WIDTH + x;
        if (a.pixels[i] != b.pixels[i])
          return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    return "";
  }
};

/* The tasks of every employee paint inside their department's row, the second
 * department's too: a child nested in a child is cut by what shows of its parent, not by
 * its parent's own (hidden) window. */
TEST_F(NestedChainTest, TheThirdLevelPaintsInEveryRowOfTheTop) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  const int tasks_left = 36 + 44 + 1, tasks_right = tasks_left + 40;   /* the hours column */
  for (int32_t r = 0; r < 2; r++) {
    SCOPED_TRACE(r);
    GFRect row;
    ASSERT_TRUE(gfRowRect(t.top, &row, r));
    int ink = 0;
    for (int y = row.top; y < row.bottom && y < HEIGHT; y++)
      for (int x = tasks_left; x < tasks_right; x++) ink += (t.pixels[(size_t)y * WIDTH + x] & 0xFFFFFF) != 0xFFFFFF;
    EXPECT_GT(ink, 0) << "no hours painted in the department's row";
  }
}

/* A script reads a nested child's items from the rows of the parent row it was last bound
 * for, at any level, as a stand-alone Gridform's; the read binds the chain above it and
 * leaves every bind as it found it. */
TEST_F(NestedChainTest, AScriptReadsANestedChildsRowsOfItsParentRow) {
  Tree t;
  ASSERT_NO_FATAL_FAILURE(open(t));
  struct Case {
    int32_t dept_row, emp_row;            /* emp_row -1: the employees are read */
    const char16_t* column;
    int32_t row;                          /* 1-based */
    const char* expected;
  } cases[] = {
      {1, 0, u"hours", 1, "6"}, {1, 0, u"hours", 2, "1"}, {0, 1, u"hours", 1, "4"},
      {0, 0, u"hours", 2, "3"}, {1, -1, u"name", 1, "Cid"}, {0, -1, u"name", 2, "Bob"},
      {0, 1, u"hours", 2, "error 20560"},  /* Bob has one task */
  };
  GFControl* staff = t.child(t.top);
  ASSERT_EQ(gfBindNested(t.top, 0, 0, GF_NB_DETAIL), staff);
  GFControl* work = t.child(staff);
  gfUnbindNested(staff);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dept_row) + "/" + std::to_string(c.emp_row) + "/" + std::to_string(c.row));
    point_at(t, c.dept_row, c.emp_row);
    std::string read;
    int error = script_step(c.emp_row < 0 ? staff : work, c.column, c.row, false, nullptr, 0, &read);
    EXPECT_EQ(error ? "error " + std::to_string(error) : read, c.expected);
    EXPECT_EQ(staff->nested->bind_count, 0);
    EXPECT_EQ(work->nested->bind_count, 0);
  }
}

/* Each case changes one item through a child's window and the same item in the file; the
 * tree that was changed must then lay out, total and paint as a tree retrieved afresh. */
TEST_F(NestedChainTest, AnItemSetOnAChildShowsAsAFreshRetrieveOfTheSameData) {
  enum Route { C_INTERFACE, SCRIPT };
  struct Case {
    const char* name;
    Route route;                          /* the child's window, or its script object */
    int level;                            /* 2 employees, 3 tasks */
    int32_t dept_row, emp_row, row;       /* rows 0-based; row: the child's row changed */
    const char16_t* column;
    double number;                        /* a task's hours (NaN: null) */
    const char16_t* text;                 /* an employee's name */
    const char16_t* sql;
  } cases[] = {
      {"a name at the second level", C_INTERFACE, 2, 0, -1, 1, u"name", 0, u"Bo",
       u"update emp set name = 'Bo' where id = 2"},
      {"hours that grow a task's row", C_INTERFACE, 3, 0, 0, 1, u"hours", 8, nullptr,
       u"update task set hours = 8 where id = 2"},
      {"hours in the second department", C_INTERFACE, 3, 1, 0, 0, u"hours", 9, nullptr,
       u"update task set hours = 9 where id = 4"},
      {"hours that shrink it again", C_INTERFACE, 3, 1, 0, 0, u"hours", 5, nullptr,
       u"update task set hours = 5 where id = 4"},
      {"hours made null", C_INTERFACE, 3, 0, 1, 0, u"hours", NAN, nullptr,
       u"update task set hours = null where id = 3"},
      {"a name by script", SCRIPT, 2, 1, -1, 0, u"name", 0, u"Cy", u"update emp set name = 'Cy' where id = 3"},
      {"hours by script", SCRIPT, 3, 0, 1, 0, u"hours", 7, nullptr, u"update task set hours = 7 where id = 3"},
  };
  for (bool preview : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SCOPED_TRACE(preview ? "in the preview" : "on the screen");
    Tree changed;
    ASSERT_NO_FATAL_FAILURE(open(changed, preview));
    Shape before = shape(changed);
    std::vector<COLORREF> painted_before = changed.pixels;
    point_at(changed, c.dept_row, c.emp_row);
    GFControl* staff = changed.child(changed.top);
    GFControl* child = c.level == 2 ? staff : nullptr;
    if (c.level == 3) {
      ASSERT_EQ(gfBindNested(changed.top, 0, c.dept_row, GF_NB_DETAIL), staff);
      child = changed.child(staff);
      gfUnbindNested(staff);
    }
    ASSERT_NE(child, nullptr);
    if (c.route == SCRIPT) {
      ASSERT_EQ(script_step(child, c.column, c.row + 1, true, c.text, c.number), 0);
    } else {
      HWND window = changed.window_of(child);
      int16_t column = (int16_t)gfGetColumnNumber(window, c.column);
      ASSERT_GT(column, 0);
      int set = c.text ? gfSetItemString(window, c.row + 1, column, c.text)
                       : gfSetItemDouble(window, c.row + 1, column, isnan(c.number) ? nullptr : &c.number);
      ASSERT_EQ(set, 0);
    }
    EXPECT_EQ(child->nested->bind_count, 0) << "the entry leaves no bind behind";
    EXPECT_EQ(staff->nested->bind_count, 0);
    changed.paint();

    execute({c.sql});
    Tree fresh;
    ASSERT_NO_FATAL_FAILURE(open(fresh, preview));
    Shape expected = shape(fresh);
    ASSERT_TRUE(expected != before || fresh.pixels != painted_before) << "the case changes nothing that shows";
    Shape got = shape(changed);
    EXPECT_TRUE(got == expected) << show(got) << " against " << show(expected);
    EXPECT_EQ(first_difference(changed, fresh), "") << "the first pixel that differs";
    EXPECT_EQ(qx_message_box_count(), 0);
    fill();
  }
}

/* What the top's scroll event does: with destroy set, it destroys the top's window. */
struct ScrollWatch {
  HWND window;
  bool destroy;
  int events = 0;
};
intptr_t on_scroll(GFControl*, int code, const GFEventArgs*, void* data) {
  ScrollWatch* watch = (ScrollWatch*)data;
  if (code != GFN_SCROLLVERTICAL) return 0;
  watch->events++;
  if (watch->destroy) DestroyWindow(watch->window);
  return 0;
}

/* After a change on a child the top shows its first row again; when the scroll's event
 * destroys the top (and with it every child), the change answers -5 and nothing of the
 * freed controls is read or written afterwards (the sanitizer build sees any such touch). */
TEST_F(NestedChainTest, AChangeScrollsTheTopToItsFirstRowAndFailsWhenItDiesThere) {
  for (bool destroy : {false, true}) {
    SCOPED_TRACE(destroy ? "destroyed" : "alive");
    Tree t;
    ASSERT_NO_FATAL_FAILURE(open(t));
    SetWindowPos(t.window, nullptr, 0, 0, WIDTH, 90, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageW(t.window, WM_VSCROLL, SB_BOTTOM, 0);
    ASSERT_GT(t.top->table->first_row_on_display, 0) << "the second department is shown";
    ScrollWatch watch{t.window, destroy};
    gfSetNotifyHook(t.top, on_scroll, &watch);
    gfSetEventFlags(t.top, 0, 0x800000u);
    point_at(t, 1, 0);
    ASSERT_EQ(gfBindNested(t.top, 0, 1, GF_NB_DETAIL), t.child(t.top));
    GFControl* staff = t.child(t.top);
    GFControl* work = t.child(staff);
    gfUnbindNested(staff);
    HWND window = t.window_of(work);
    double hours = 9;
    EXPECT_EQ(gfSetItemDouble(window, 1, (int16_t)gfGetColumnNumber(window, u"hours"), &hours),
              destroy ? GF_BAD_ARGUMENT : 0);
    EXPECT_EQ(watch.events, 1);
    if (destroy) {
      EXPECT_FALSE(IsWindow(t.window));
      EXPECT_FALSE(gfControlAlive(work));
      EXPECT_FALSE(gfControlAlive(staff));
      t.window = nullptr;
      continue;
    }
    EXPECT_EQ(t.top->table->first_row_on_display, 0);
    EXPECT_EQ(work->nested->bind_count, 0);
    EXPECT_EQ(staff->nested->bind_count, 0);
  }
}

}  // namespace
