/* nested_tree.h - the three-level fixture of the nested-report tests: departments, their
 * employees, each employee's tasks, from a SQLite file made here, shown in a Gridform window
 * on the screen or in the print preview, with what a tree shows level by level. */
#ifndef TESTS_VIEW_NESTED_TREE_H
#define TESTS_VIEW_NESTED_TREE_H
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
#include "qxvm25_print.h"
#include "support/definitions.h"
#include "support/pdf.h"
#include "support/text.h"
#include "support/kept_hook.h"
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

struct NestedTreeTest : testing::Test, SqliteFile {
  NestedTreeTest() : SqliteFile("chain.db") {}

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
  GFNestedLoader loader = gfGetNestedLoader();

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
    gfSetNestedLoader(loader);
    gfSetWindowSeam(&seam);
  }

  /* A Gridform of the definition in a window of its own host, with a transaction on the
   * file, not yet retrieved. */
  void open_window(Tree& t, const char16_t* definition) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    t.top = gfCompile(definition, error, nullptr);
    ASSERT_NE(t.top, nullptr) << narrow(error);
    t.top->units = GF_UNITS_PIXELS;
    t.host = CreateWindowW(u"QxChainHost", u"", WS_VISIBLE, 0, 0, WIDTH, HEIGHT, nullptr, nullptr,
                           nullptr, nullptr);
    gfAttachControl(t.top, nullptr);
    t.window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, WIDTH, HEIGHT,
                              t.host, nullptr, nullptr, t.top);
    ASSERT_NE(t.window, nullptr);
    t.transaction = connect();
    ASSERT_EQ(gfSetTrans(t.window, t.transaction), 0);
  }

  /* A tree retrieved from the file as it is now, laid out and painted, on the screen or in
   * the print preview. */
  void open(Tree& t, bool preview = false) {
    ASSERT_NO_FATAL_FAILURE(open_window(t, top_definition));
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
      s.rows.push_back(gfRowHeight(t.top, gfTargetOf(t.top), r, nullptr));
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

  /* The changed tree against one retrieved afresh after the statements change the file
   * the same way: the same shape, the same pixels, and on paper the same pages. The file is
   * filled again after. */
  void expect_as_fresh(Tree& changed, const std::vector<std::u16string>& sql, bool preview = false) {
    changed.paint();
    execute(sql);
    Tree fresh;
    ASSERT_NO_FATAL_FAILURE(open(fresh, preview));
    Shape expected = shape(fresh), got = shape(changed);
    EXPECT_TRUE(got == expected) << show(got) << " against " << show(expected);
    EXPECT_EQ(first_difference(changed, fresh), "") << "the first pixel that differs";
    Paper on_paper = print(changed, "changed.pdf"), fresh_paper = print(fresh, "fresh.pdf");
    EXPECT_EQ(on_paper.pages.size(), fresh_paper.pages.size()) << "the page count on paper";
    EXPECT_EQ(first_difference(on_paper, fresh_paper), "") << "the first printed pixel that differs";
    fill();
  }

  /* The child of a level (2 employees, 3 tasks), bound last for a department row and, at
   * level 3, one of its employees. */
  GFControl* child_at(Tree& t, int level, int32_t dept_row, int32_t emp_row) {
    point_at(t, dept_row, level == 3 ? emp_row : -1);
    GFControl* staff = t.child(t.top);
    if (level == 2 || !staff) return staff;
    if (gfBindNested(t.top, 0, dept_row, GF_NB_DETAIL) != staff) return nullptr;
    GFControl* work = t.child(staff);
    gfUnbindNested(staff);
    return work;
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

  const char16_t* top_definition = departments;   /* what open() compiles for the top */

  /* What a tree printed: each page in grey at the resolution the pages are compared at. */
  struct Paper {
    std::vector<GrayPage> pages;
  };
  static const int paper_dpi = 60;

  /* Prints the tree (no abort dialog) to a PDF file of the test's own and reads its pages
   * back; a job that fails or a file that cannot be read is a failure of the test. */
  Paper print(Tree& t, const char* name) {
    std::string pdf = (dir / name).string();
    VmPrintSetup setup{};
    setup.available = 1;
    lstrcpyW(setup.devmode.dmDeviceName, u"PDF");
    setup.output = pdf.c_str();
    vm_pdc_set_setup(&setup);
    Paper paper;
    EXPECT_EQ(gfPrint(t.top, 1, 0), 0) << "the print job of " << name;
    vm_pdc_set_setup(nullptr);
    int pages = atoi(pdf_field(run("pdfinfo '" + pdf + "' 2>/dev/null"), "Pages").c_str());
    EXPECT_GT(pages, 0) << "no page printed in " << name;
    for (int p = 1; p <= pages; p++) {
      paper.pages.push_back(pdf_gray_page(pdf, paper_dpi, p));
      EXPECT_GT(paper.pages.back().width, 0) << "page " << p << " of " << name << " unreadable";
    }
    return paper;
  }

  /* The first pixel where two printouts differ ("page 2 (x, y)"); empty when none does. */
  static std::string first_difference(const Paper& a, const Paper& b) {
    for (size_t p = 0; p < a.pages.size() && p < b.pages.size(); p++) {
      const GrayPage &pa = a.pages[p], &pb = b.pages[p];
      std::string page = "page " + std::to_string(p + 1);
      if (pa.width != pb.width || pa.height != pb.height) return page + " has another size";
      for (int y = 0; y < pa.height; y++)
        for (int x = 0; x < pa.width; x++)
          if (pa.at(x, y) != pb.at(x, y)) return page + " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
    }
    return "";
  }
};

}  // namespace

#endif
