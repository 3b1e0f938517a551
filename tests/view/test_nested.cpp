/* test_nested.cpp - nested reports: a three-row parent with a report in its detail band
 * gets one instance per row, each retrieved with its own nest arguments from a SQLite file
 * built here, placed and painted inside its parent row, clipped to it; deleting a parent
 * row frees its instance, relays the others out and repaints them; a report that contains
 * itself is stopped. */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../data/sql_script.h"
#include "cursor_elsewhere.h"
#include "data/data.h"
#include "data/reports.h"
#include "expr/expr.h"
#include "syntax/syntax.h"
#include "view/grid.h"
#include "view/paint.h"
#include "view/report_layout.h"
#include "view/view.h"
#include "support/definitions.h"
#include "support/windows.h"

namespace {

/* Parent: one row per department; its detail band shows the department's employees. */
const char16_t* const parent_definition =
    u"release 9;\n"
    u"detail(height=50)\n"
    u"table(column=(type=long name=dept dbname=\"dept\")\n"
    u" retrieve=\"select dept from dept\" update=\"dept\")\n"
    u"report(band=detail name=staff dataobject=\"staff\" x=\"10\" y=\"5\" width=\"150\" "
    u"height=\"40\" height.autosize=yes nest_arguments=((\"dept\")))\n";

/* The employees as a grid: id at 2 (60 wide), name at 64 (50 wide) once placed. */
const char16_t* const staff_grid_definition =
    u"release 9;\n"
    u"gridform(units=1 processing=1)\n"
    u"header(height=20)\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(20) name=name dbname=\"name\")\n"
    u" retrieve=\"select id, name from emp where dept = :d order by id\"\n"
    u" arguments=((\"d\", number)))\n"
    u"column(band=detail id=2 name=name x=\"70\" y=\"1\" width=\"50\" height=\"18\")\n"
    u"column(band=detail id=1 name=id x=\"5\" y=\"1\" width=\"60\" height=\"18\")\n";

/* A composite of one report of the employees, in a shadow box, 50 pixels wide at x 10,
 * sliding left (no neighbour: it stays). */
std::u16string composite_definition(const char16_t* child, const char16_t* processing = u"5") {
  return std::u16string(u"release 9;\ngridform(processing=") + processing + u")\n"
         u"detail(height=80)\n"
         u"table(column=(type=long name=dept dbname=\"dept\"))\n"
         u"report(band=detail name=staff dataobject=\"" + child + u"\" x=\"10\" y=\"0\" "
         u"width=\"50\" height=\"80\" border=\"1\" slideleft=yes nest_arguments=((\"dept\")))\n";
}

/* A definition whose detail band shows itself again. */
const char16_t* const self_definition =
    u"release 9;\n"
    u"detail(height=30)\n"
    u"table(column=(type=long name=dept dbname=\"dept\")\n"
    u" retrieve=\"select dept from emp where dept = 10\")\n"
    u"report(band=detail name=again dataobject=\"self\" x=\"0\" y=\"0\" width=\"100\" "
    u"height=\"30\")\n";

using test_definitions::definitions;
using test_definitions::loads;

LRESULT host_proc(HWND w, UINT msg, WPARAM wp, LPARAM lp) { return DefWindowProcW(w, msg, wp, lp); }

std::string narrow16(const WCHAR* s) {
  std::string out;
  for (; s && *s; s++) out += (char)*s;
  return out;
}

struct NestedTest : testing::Test, SqliteFile {
  VmTransaction* transaction = nullptr;
  HWND host = nullptr;
  HWND window = nullptr;
  GFControl* parent = nullptr;

  GFNestedLoader loader = gfGetNestedLoader();   /* given back after */

  NestedTest() : SqliteFile("staff.db") {}
  void SetUp() override {
    execute({u"create table emp (id INTEGER, name VARCHAR(20), dept INTEGER)",
             u"insert into emp values (1, 'Ann', 10)", u"insert into emp values (2, 'Bob', 10)",
             u"insert into emp values (3, 'Cid', 20)", u"insert into emp values (4, 'Dee', 30)",
             u"insert into emp values (5, 'Eve', 30)", u"insert into emp values (6, 'Fay', 30)"});
    transaction = connect();
    ASSERT_NE(transaction, nullptr);
    test_definitions::in_pixels = true;
    definitions = {{u"staff", test_definitions::staff}, {u"staff_grid", staff_grid_definition},
                     {u"self", self_definition}};
    loads = 0;
    gfSetNestedLoader(test_definitions::load);
    qx_message_box_reset();
    ASSERT_TRUE(test_window_class(u"QxNestedHost", host_proc));
    host = CreateWindowW(u"QxNestedHost", u"", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                         nullptr, nullptr);
  }
  void TearDown() override {
    if (window && IsWindow(window)) DestroyWindow(window);
    if (host) DestroyWindow(host);
    gfSetNestedLoader(loader);
    if (transaction) vm_trans_free(transaction);
  }

  /* The parent in a window of the host, its rows given, its transaction attached; the top
   * counts held instances as already held. */
  void open(const char16_t* definition, std::vector<int32_t> depts, int32_t held = 0) {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    parent = gfCompile(definition, error, nullptr);
    ASSERT_NE(parent, nullptr) << narrow16(error);
    parent->units = GF_UNITS_PIXELS;
    gfNestedTopContext(parent)->instances = held;
    for (size_t i = 0; i < depts.size(); i++) {
      int32_t* v = (int32_t*)vm_mem_alloc(parent->heap, sizeof(int32_t), 0);
      *v = depts[i];
      ASSERT_EQ(gfRowStoreValue(parent, (int32_t)i, 1, v), 0);
    }
    parent->table->connection.transaction = transaction;
    gfAttachControl(parent, nullptr);
    window = gfCreateWindow(GF_CLASS_GRIDFORM, u"", WS_CHILD | WS_VISIBLE, 0, 0, 240, 300, host,
                            nullptr, nullptr, parent);
    ASSERT_NE(window, nullptr);
    relayout();
  }
  void relayout() {
    gfLayoutRows(parent, nullptr);
    gfNestedLayoutRows(parent, nullptr);
    gfComputeVisibleRows(parent);
  }

  GFObject* report() { return parent->detail_band->first; }
  GFNestedInstance* instance(int32_t row) {
    return gfNestedInstanceAt(parent, 0, row, GF_NB_DETAIL);
  }
  /* The names the child shows for a parent row, read while bound to it. */
  std::vector<std::string> names(int32_t row) {
    std::vector<std::string> out;
    GFControl* child = gfBindNested(parent, 0, row, GF_NB_DETAIL);
    if (!child) return {"unbound"};
    GFRowBuffer& b = child->table->buffers[GF_PRIMARY];
    for (int32_t i = 0; i < b.count; i++) {
      void* v = gfItemGet(child->heap, child->table, 2, &b.rows[i]->slots[2]);
      out.push_back(narrow16((const WCHAR*)v));
      gfItemRelease(child->heap, child->table, 2, &b.rows[i]->slots[2], v);
    }
    gfUnbindNested(child);
    return out;
  }
};

TEST_F(NestedTest, EachParentRowRetrievesItsOwnRowsIntoOneSharedChild) {
  open(parent_definition, {10, 20, 30});
  const std::vector<std::vector<std::string>> expected = {
      {"Ann", "Bob"}, {"Cid"}, {"Dee", "Eve", "Fay"}};
  GFControl* child = instance(0) ? instance(0)->child : nullptr;
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(loads, 1);                    /* one child control serves all rows */
  for (int32_t r = 0; r < 3; r++) {
    SCOPED_TRACE(r);
    GFNestedInstance* inst = instance(r);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->child, child);
    EXPECT_EQ(names(r), expected[r]);
    ASSERT_NE(inst->arg_values, nullptr);
    EXPECT_EQ(*(double*)inst->arg_values->items[0].single, 10.0 * (r + 1));
    int32_t bands = gfBandListHeight(child, gfTargetOf(child), child->header_band) +
                    gfBandHeight(child, gfTargetOf(child), child->summary_band) + gfBandHeight(child, gfTargetOf(child), child->footer_band);
    EXPECT_EQ(inst->height, 20 * (int32_t)expected[r].size() + bands);
  }
  /* unbound, the child holds no row's data; a second row cannot bind while one is bound */
  EXPECT_EQ(child->table->buffers[GF_PRIMARY].count, 0);
  ASSERT_EQ(gfBindNested(parent, 0, 0, GF_NB_DETAIL), child);
  EXPECT_EQ(gfBindNested(parent, 0, 1, GF_NB_DETAIL), nullptr);
  EXPECT_EQ(gfBindNested(parent, 0, 0, GF_NB_DETAIL), child);
  gfUnbindNested(child);
  EXPECT_EQ(child->table->buffers[GF_PRIMARY].count, 2);
  gfUnbindNested(child);
  EXPECT_EQ(child->table->buffers[GF_PRIMARY].count, 0);
  EXPECT_EQ(qx_message_box_count(), 0);
}

/* An entry of the C interface on a child's window answers as for a stand-alone control: its
 * frame binds the rows of the parent row the child was last bound for and lets them go
 * again, leaving the bind count as it found it (a bound child stays bound). */
TEST_F(NestedTest, TheCInterfaceReadsAChildAsAStandAloneControl) {
  open(parent_definition, {10, 20, 30});
  GFControl* child = instance(0) ? instance(0)->child : nullptr;
  ASSERT_NE(child, nullptr);
  HWND child_window = gfWindowState(child) ? gfWindowState(child)->window : nullptr;
  ASSERT_NE(child_window, nullptr);
  auto item = [&](int32_t row) {
    WCHAR text[32] = {0};
    int result = gfGetItemString(child_window, row, 2, text, 32, 0, 0);
    return result == 0 ? narrow16(text) : "error " + std::to_string(result);
  };
  EXPECT_EQ(names(2), (std::vector<std::string>{"Dee", "Eve", "Fay"}));   /* bound last */
  EXPECT_EQ(item(3), "Fay");
  EXPECT_EQ(item(4), "error -1");
  EXPECT_EQ(child->nested->bind_count, 0);
  EXPECT_EQ(child->table->buffers[GF_PRIMARY].count, 0);   /* let go again */
  ASSERT_EQ(gfBindNested(parent, 0, 0, GF_NB_DETAIL), child);
  EXPECT_EQ(item(2), "Bob");
  EXPECT_EQ(child->nested->bind_count, 1);
  gfUnbindNested(child);
}

/* Nest arguments evaluate for the parent row they are made for, wherever the parent's cursor
 * is; binding and painting an instance move no cursor, and a bound child has none of its own. */
TEST_F(NestedTest, NestArgumentsFollowTheirRowAndNoCursorMoves) {
  open(parent_definition, {10, 20, 30});
  GFControl* child = instance(0) ? instance(0)->child : nullptr;
  ASSERT_NE(child, nullptr);
  parent->table->current_row = 2;
  for (int32_t r = 0; r < 3; r++) {
    GFArgValueList* args = gfNestedArgValues(parent, r, child, (GFReportObject*)report());
    ASSERT_NE(args, nullptr);
    EXPECT_EQ(*(double*)args->items[0].single, 10.0 * (r + 1)) << "row " << r;
    gfFreeArgValues(child, args);
  }
  ASSERT_EQ(gfBindNested(parent, 0, 1, GF_NB_DETAIL), child);
  EXPECT_EQ(child->table->buffers[GF_PRIMARY].count, 1);
  EXPECT_EQ(child->table->current_row, -1) << "a bound child has no cursor of its own";
  gfUnbindNested(child);
  EXPECT_EQ(parent->table->current_row, 2);
}

TEST_F(NestedTest, ChildIsPlacedInsideItsParentRowAndClippedToIt) {
  open(parent_definition, {10, 20, 30});
  for (int32_t r = 0; r < 3; r++) {
    SCOPED_TRACE(r);
    GFRect row_rect, rect, clip;
    ASSERT_TRUE(gfRowRect(parent, &row_rect, r));
    ASSERT_TRUE(gfNestedPlace(parent, report(), r, &rect, &clip));
    EXPECT_EQ(rect.left, 10);
    EXPECT_EQ(rect.right, 160);
    EXPECT_EQ(rect.top, row_rect.top + 5);
    EXPECT_EQ(rect.bottom, rect.top + instance(r)->height);
    EXPECT_EQ(clip.left, rect.left);
    EXPECT_EQ(clip.top, rect.top);
    EXPECT_EQ(clip.bottom, std::min(rect.bottom, row_rect.bottom));
  }
  /* three employees (60 pixels) do not fit the 50-pixel row below y 5: cut at its bottom */
  GFRect row_rect, rect, clip;
  gfRowRect(parent, &row_rect, 2);
  gfNestedPlace(parent, report(), 2, &rect, &clip);
  EXPECT_GT(rect.bottom, row_rect.bottom);
  EXPECT_EQ(clip.bottom, row_rect.bottom);
}

/* A nested grid is placed by its columns: its width is theirs (114) and the shadow box's
 * room (8), the same however often it is placed; the composite around it widens to hold it
 * beside its x, which is the report's x unless the slide asks for more. A form child gains
 * the border room once; a parent that is not a composite keeps its width. */
TEST_F(NestedTest, ANestedGridIsPlacedByItsColumnsAndWidensItsComposite) {
  std::u16string grid_parent = composite_definition(u"staff_grid");
  open(grid_parent.c_str(), {10});
  GFControl* child = instance(0) ? instance(0)->child : nullptr;
  ASSERT_NE(child, nullptr);
  ASSERT_NE(child->grid_columns, nullptr);
  EXPECT_EQ(gfObjectXSlid(parent, report(), nullptr, 0), 10);   /* the slide places it */
  EXPECT_EQ(child->widest_extent, 114 + 8);
  EXPECT_EQ(parent->widest_extent, 10 + 122);
  EXPECT_EQ(gfNestedGridWidth(parent, report(), 0, 0), 10);
  EXPECT_EQ(child->widest_extent, 114 + 8);
  EXPECT_EQ(parent->widest_extent, 10 + 122);
  EXPECT_EQ(gfNestedGridWidth(parent, report(), 30, 0), 30);
  EXPECT_EQ(child->widest_extent, 122);
  EXPECT_EQ(parent->widest_extent, 30 + 122);
  EXPECT_EQ(gfNestedGridWidth(parent, report(), 0, 5), 0) << "no instance in that row";

  std::u16string form_parent = composite_definition(u"staff", u"0");
  gfFree(parent);
  DestroyWindow(window);
  open(form_parent.c_str(), {10});
  child = instance(0) ? instance(0)->child : nullptr;
  ASSERT_NE(child, nullptr);
  int32_t form_width = child->widest_extent, parent_width = parent->widest_extent;
  for (int i = 0; i < 2; i++) EXPECT_EQ(gfNestedGridWidth(parent, report(), 0, 0), 10);
  EXPECT_EQ(child->widest_extent, form_width + 8);
  EXPECT_EQ(parent->widest_extent, parent_width) << "only a composite widens";
}

/* A scroll message sent to a nested report's child moves the rows of its top Gridform and
 * answers that Gridform's first row on display. */
TEST_F(NestedTest, ScrollMessagesOfAChildMoveItsTopGridform) {
  open(parent_definition, {10, 20, 30});
  GFControl* child = instance(0) ? instance(0)->child : nullptr;
  ASSERT_NE(child, nullptr);
  parent->table->current_row = 0;
  EXPECT_EQ(gfScrollMessage(child, GFM_SCROLLNEXTROW, 0), parent->table->first_row_on_display + 1);
  EXPECT_EQ(parent->table->current_row, 1);
  gfScrollMessage(child, GFM_SCROLLEND, 0);
  EXPECT_EQ(parent->table->current_row, 2);
  EXPECT_EQ(child->table->current_row, -1) << "the child's own rows stay as they were";
}

TEST_F(NestedTest, PlacementOfAWindowWithoutWidthDividesByNothing) {
  open(parent_definition, {10});
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOZORDER);
  gfLayoutOf(parent)->client_width = 0;
  gfLayoutOf(parent)->client_height = 0;
  GFRect rect{}, clip{};
  if (gfNestedPlace(parent, report(), 0, &rect, &clip)) {
    EXPECT_LE(clip.left, clip.right);
    EXPECT_LE(clip.top, clip.bottom);
  }
}

TEST_F(NestedTest, DeletingAParentRowFreesItsInstanceAndRelaysOut) {
  open(parent_definition, {10, 20, 30});
  GFControl* child = instance(0)->child;
  GFRect before, rect, clip;
  ASSERT_TRUE(gfNestedPlace(parent, report(), 0, &before, &clip));
  size_t blocks = vm_heap_live_blocks(child->heap);
  ASSERT_EQ(SendMessageW(window, GFM_DELETEROW, 0, 1), 1);   /* goes to the delete buffer */
  EXPECT_EQ(parent->table->buffers[GF_DELETE].count, 1);
  EXPECT_LT(vm_heap_live_blocks(child->heap), blocks);      /* Ann and Bob are gone */
  EXPECT_EQ(names(0), std::vector<std::string>{"Cid"});
  EXPECT_EQ(names(1), (std::vector<std::string>{"Dee", "Eve", "Fay"}));
  ASSERT_TRUE(gfNestedPlace(parent, report(), 0, &rect, &clip));
  EXPECT_EQ(rect.top, before.top);        /* Cid's row moved up into the first place */
  EXPECT_EQ(rect.bottom - rect.top, instance(0)->height);
  EXPECT_LT(rect.bottom - rect.top, before.bottom - before.top);
  EXPECT_EQ(instance(2), nullptr);
  /* a row freed outright (no update table keeps it) takes its instance too */
  parent->table->update_table = nullptr;
  blocks = vm_heap_live_blocks(child->heap);
  ASSERT_EQ(SendMessageW(window, GFM_DELETEROW, 0, 2), 1);
  EXPECT_LT(vm_heap_live_blocks(child->heap), blocks);
  EXPECT_EQ(names(0), std::vector<std::string>{"Cid"});
}

/* The instances a top holds at all levels are counted as they are made and freed; the one
 * that would pass the bound is refused before anything is made, once, with the load
 * message, and nesting stops under that top. */
TEST_F(NestedTest, InstancesUnderATopAreBounded) {
  open(parent_definition, {10, 20, 30});
  EXPECT_EQ(gfNestedTopContext(parent)->instances, 3);
  parent->table->update_table = nullptr;  /* a deleted row is freed outright */
  ASSERT_EQ(SendMessageW(window, GFM_DELETEROW, 0, 1), 1);
  EXPECT_EQ(gfNestedTopContext(parent)->instances, 2);
  DestroyWindow(window);
  open(parent_definition, {10, 20, 30}, GF_NESTED_INSTANCES_MAX - 2);
  ASSERT_TRUE(instance(0) && instance(0)->child);
  ASSERT_TRUE(instance(1) && instance(1)->child);
  EXPECT_TRUE(!instance(2) || !instance(2)->child);
  EXPECT_EQ(gfNestedTopContext(parent)->instances, GF_NESTED_INSTANCES_MAX);
  EXPECT_EQ(qx_message_box_count(), 1);
  EXPECT_EQ(narrow16(qx_message_box_last_text()), "Load of the nested report staff failed.");
  EXPECT_TRUE(parent->nested->flags & GF_NC_STOPPED);
  EXPECT_EQ(gfCreateNestedInstance(parent, (GFReportObject*)report(), 2, 1), 0);
  EXPECT_EQ(qx_message_box_count(), 1);
}

TEST_F(NestedTest, AReportThatContainsItselfStopsWithRecursionMessage) {
  open(u"release 9;\n"
       u"detail(height=40)\n"
       u"table(column=(type=long name=dept dbname=\"dept\") retrieve=\"select dept from dept\")\n"
       u"report(band=detail name=first dataobject=\"self\" x=\"0\" y=\"0\" width=\"100\" "
       u"height=\"30\")\n",
       {10, 20});
  GFNestedInstance* first = instance(0);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(first->child, nullptr);       /* the first level loads */
  EXPECT_EQ(qx_message_box_count(), 1);   /* the second level is refused, once */
  EXPECT_EQ(narrow16(qx_message_box_last_text()), "Detected recursion of the nested report self.");
  EXPECT_EQ(loads, 1);
  ASSERT_NE(parent->nested, nullptr);
  EXPECT_TRUE(parent->nested->flags & GF_NC_STOPPED);
  /* no further nested instances are made under this top control */
  EXPECT_TRUE(!instance(1) || !instance(1)->child);
  EXPECT_EQ(gfCreateNestedInstance(parent, (GFReportObject*)report(), 1, 1), 0);
}

TEST_F(NestedTest, WrongNestArgumentsOrMissingDefinitionRetrieveNothing) {
  struct Case {
    const char* name;
    const char16_t* arguments;            /* NEST_ARGUMENTS text */
    const char16_t* dataobject;
    const char* message;
  } cases[] = {
      {"two for one", u"((\"dept\"), (\"dept\"))", u"staff", "Nest arguments are incorrectly specified."},
      {"text for number", u"((\"'x'\"))", u"staff", "Nest arguments are incorrectly specified."},
      {"missing definition", u"((\"dept\"))", u"nowhere", "Load of the nested report nowhere failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qx_message_box_reset();
    std::u16string text = u"release 9;\ndetail(height=50)\n"
                          u"table(column=(type=long name=dept dbname=\"dept\"))\n"
                          u"report(band=detail name=staff dataobject=\"" +
                          std::u16string(c.dataobject) +
                          u"\" x=\"10\" y=\"5\" width=\"150\" height=\"40\" nest_arguments=" +
                          c.arguments + u")\n";
    open(text.c_str(), {10});
    GFControl* child = gfBindNested(parent, 0, 0, GF_NB_DETAIL);
    EXPECT_EQ(child ? child->table->buffers[GF_PRIMARY].count : 0, 0);
    if (child) gfUnbindNested(child);
    EXPECT_EQ(narrow16(qx_message_box_last_text()), c.message);
    DestroyWindow(window);
    window = nullptr;
  }
}

/* ---- Painting ------------------------------------------------------------------------ */

const COLORREF MAGENTA = 0xFF00FF;        /* the surface before a paint */

/* The colour an employee's column is painted in: blue by its id. */
COLORREF employee_color(int32_t id) { return (COLORREF)((40 * id) << 16); }

/* A stand-in column painter: fills the column's rectangle with the colour of the row's id. */
void id_painter(GFControl* control, GFPaintContext* paint, GFObject* o) {
  GFTable* t = control->table;
  GFRow* row = t->buffers[GF_PRIMARY].rows[paint->row];
  void* v = gfItemGet(control->heap, t, 1, &row->slots[1]);
  int32_t id = v ? *(int32_t*)v : 0;
  gfItemRelease(control->heap, t, 1, &row->slots[1], v);
  RECT r;
  r.left = gfToWindowX(control, paint->right_pane, gfPaintInt(control, paint, o->x), 1);
  r.top = gfToWindowY(control, paint->band, gfPaintInt(control, paint, o->y) + paint->y_offset, 1);
  r.right = r.left + gfPaintInt(control, paint, o->width);
  r.bottom = r.top + gfPaintInt(control, paint, o->height);
  HBRUSH brush = CreateSolidBrush(employee_color(id));
  FillRect(paint->dc, &r, brush);
  DeleteObject(brush);
}

struct NestedPaintTest : NestedTest {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old_bitmap = nullptr;
  GFObjectPainter saved = nullptr;

  void SetUp() override {
    NestedTest::SetUp();
    saved = gfObjectPainters[GF_OBJ_COLUMN];
    gfSetObjectPainter(GF_OBJ_COLUMN, id_painter);
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateCompatibleBitmap(dc, 240, 320);
    old_bitmap = SelectObject(dc, bitmap);
  }
  void TearDown() override {
    gfSetObjectPainter(GF_OBJ_COLUMN, saved);
    SelectObject(dc, old_bitmap);
    DeleteObject(bitmap);
    DeleteDC(dc);
    NestedTest::TearDown();
  }
  void paint() {
    HBRUSH brush = CreateSolidBrush(MAGENTA);
    RECT all = {0, 0, 240, 320};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    CursorElsewhere cursor(parent);
    GFPaintContext p;
    gfPaintContextInit(&p, dc, gfTargetOf(parent));
    p.update = all;
    p.update_region = CreateRectRgn(0, 0, 240, 320);
    gfPaintBands(parent, &p);
    DeleteObject(p.update_region);
  }
  /* The middle of child row k of parent row r: 1 + 50 pixels into the column at x 1 of the
   * report at x 10, 10 pixels into the 20-pixel child row below the report's y of 5. */
  COLORREF probe(int32_t r, int32_t k) {
    GFRect row;
    if (!gfRowRect(parent, &row, r)) return CLR_INVALID;
    GFControl* child = instance(r)->child;
    int32_t headers = gfBandListHeight(child, gfTargetOf(child), child->header_band);
    return GetPixel(dc, 61, row.top + 5 + headers + 20 * k + 10);
  }
};

TEST_F(NestedPaintTest, EachRowShowsItsOwnChildCutAtTheRowBottomAndMovesUpAfterADelete) {
  open(parent_definition, {30, 10, 20});  /* Dee, Eve, Fay; Ann, Bob; Cid */
  const std::vector<std::vector<int32_t>> ids = {{4, 5}, {1, 2}, {3}};   /* whose middles show */
  paint();
  for (int32_t r = 0; r < 3; r++) {
    SCOPED_TRACE(r);
    for (size_t k = 0; k < ids[r].size(); k++)
      EXPECT_EQ(probe(r, (int32_t)k), employee_color(ids[r][k])) << "child row " << k;
  }
  EXPECT_EQ(probe(1, 2), MAGENTA) << "below the last child row nothing is painted";
  /* Fay (child row 2 at y 46..64) does not fit the 50-pixel row: it shows down to the row's
   * bottom and not in the row below, above that row's own child */
  GFRect row0, row1;
  ASSERT_TRUE(gfRowRect(parent, &row0, 0));
  ASSERT_TRUE(gfRowRect(parent, &row1, 1));
  EXPECT_EQ(GetPixel(dc, 61, row0.bottom - 2), employee_color(6));
  EXPECT_EQ(GetPixel(dc, 61, row1.top + 2), MAGENTA);
  EXPECT_EQ(GetPixel(dc, 5, row0.top + 20), MAGENTA) << "left of the report";

  ASSERT_EQ(SendMessageW(window, GFM_DELETEROW, 0, 1), 1);
  paint();
  EXPECT_EQ(probe(0, 0), employee_color(1));
  EXPECT_EQ(probe(0, 1), employee_color(2));
  EXPECT_EQ(probe(0, 2), MAGENTA);
  EXPECT_EQ(probe(1, 0), employee_color(3));
  EXPECT_EQ(GetPixel(dc, 61, row1.top + 50 + 15), MAGENTA) << "the third row is gone";
  EXPECT_EQ(qx_message_box_count(), 0);
}

/* A nested grid draws its grid lines inside its own area: a column line at the right edge
 * of its id column (x 10 + 62) down its rows, the line under its header (a 20-pixel band
 * and its boundary pixel), a line over it and a left border of its own, and nothing above
 * it in the parent. */
TEST_F(NestedPaintTest, ANestedGridDrawsItsLinesInsideItsArea) {
  std::u16string text = parent_definition;
  text.replace(text.find(u"dataobject=\"staff\""), 18, u"dataobject=\"staff_grid\"");
  open(text.c_str(), {30, 10, 20});
  paint();
  GFRect row;
  ASSERT_TRUE(gfRowRect(parent, &row, 1));
  COLORREF face = GetSysColor(COLOR_BTNFACE);
  int32_t top = row.top + 5, header = 20;
  for (int y = row.top; y < top; y++) EXPECT_EQ(GetPixel(dc, 72, y), MAGENTA) << "above the child at " << y;
  for (int x : {11, 70}) EXPECT_EQ(GetPixel(dc, x, top + header), face) << "under its header at " << x;
  EXPECT_EQ(GetPixel(dc, 11, top), face) << "over its header";
  EXPECT_EQ(GetPixel(dc, 72, top + header + 10), face) << "the id column's line";
  EXPECT_EQ(GetPixel(dc, 10, top + header + 10), face) << "its left border";
}

/* A report outside the detail band shows the child of the row the band is painted for, cut
 * at that band's bottom: the header's for the first row, a group trailer's for the row that
 * ends the group. */
TEST_F(NestedPaintTest, ReportsInHeaderAndGroupTrailerShowTheirRowsChildInsideTheBand) {
  const char16_t* report =
      u" x=\"10\" y=\"2\" width=\"150\" height=\"40\" nest_arguments=((\"dept\")))\n";
  std::u16string text = std::u16string(u"release 9;\nheader(height=30)\ndetail(height=20)\n"
                                        u"table(column=(type=long name=dept dbname=\"dept\"))\n"
                                        u"group(level=1 by=(1) header.height=0 trailer.height=25)\n"
                                        u"report(band=header name=top dataobject=\"staff\"") +
                        report + u"report(band=trailer.1 name=each dataobject=\"staff\"" + report;
  open(text.c_str(), {10, 30});
  paint();
  GFControl* child = gfNestedInstanceAt(parent, 0, 0, GF_NB_HEADER)->child;
  int32_t headers = gfBandListHeight(child, gfTargetOf(child), child->header_band);
  /* header band 0..30: Ann at 2 + headers + 1, Bob 20 below it, cut at 30 */
  int32_t top = gfToWindowY(parent, parent->header_band, 0, 1) + 2 + headers;
  EXPECT_EQ(GetPixel(dc, 61, top + 10), employee_color(1));
  EXPECT_EQ(GetPixel(dc, 61, 28), employee_color(2));
  EXPECT_EQ(GetPixel(dc, 61, 32), MAGENTA) << "below the header band";
  /* each row ends its group: its trailer shows its department, cut at the trailer's bottom */
  for (int32_t r = 0; r < 2; r++) {
    SCOPED_TRACE(r);
    const GFBreakEntry* brk = gfRowBreakOf(parent, r);
    ASSERT_NE(brk, nullptr);
    int32_t trailer = gfToWindowY(parent, parent->detail_band, brk->trailer_y, 1);
    int32_t first = r == 0 ? 1 : 4;       /* Ann; Dee */
    ASSERT_NE(gfNestedInstanceAt(parent, 0, r, GF_NB_GROUP_TRAILER), nullptr);
    EXPECT_EQ(GetPixel(dc, 61, trailer + 2 + headers + 10), employee_color(first));
    EXPECT_EQ(GetPixel(dc, 61, trailer + 24), employee_color(first + 1));
    EXPECT_NE(GetPixel(dc, 61, trailer + 26), employee_color(first + 1)) << "below the trailer";
  }
  EXPECT_EQ(qx_message_box_count(), 0);
}

}  // namespace
