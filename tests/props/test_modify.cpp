/* test_modify.cpp - the Modify language observed through Describe: a table of statements
 * and what Describe answers afterwards, covering each kind of handler (roots with units,
 * object flags, slide words, the shared groups, edit-style options and values, table-column
 * attributes, Gridform settings and bands), the refused statements and their error text,
 * an escaped value that tries to reach another attribute, an assignment made through the
 * script object, and the syntax written after a Modify compiling back to itself. */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/reports.h"
#include "edit/editor.h"
#include "props/modify.h"
#include "props/props.h"
#include "support/richtext.h"
#include "support/text.h"
#include "syntax/syntax.h"
#include "view/grid.h"
#include "view/window_fixture.h"
#include "describe_fixture.h"

namespace {

/* A Modify text run on a control: "" on success, else the error text. */
std::string run_modify(GFControl* c, const std::u16string& text) {
  WCHAR* error = gfModifyRun(c, text.c_str());
  if (!error) return "";
  std::string s = narrow(error);
  vm_mem_free(c->heap, error);
  return s;
}

/* The describe fixture without rows, changed through Modify. */
struct ModifyFixture : Fixture {
  explicit ModifyFixture(bool rows = false) : Fixture("describe.gfs", rows) {}
  std::string modify(const std::u16string& text) const { return run_modify(c, text); }
};

struct Case {
  const char16_t* statement;
  const char16_t* request;
  const char* answer;                     /* Describe's answer after the statement */
};

/* Each statement succeeds on a fresh fixture and Describe answers what it set. */
TEST(Modify, StatementsAndWhatDescribeAnswersAfter) {
  const Case cases[] = {
      /* roots of the common header, with units and expressions */
      {u"t_sub.x = 40", u"t_sub.x", "40"},
      {u"T_SUB.Width = '75'", u"t_sub.width", "75"},
      {u"t_sub.y = -3", u"t_sub.y", "-3"},
      {u"t_sub.height = yes", u"t_sub.height", "1"},
      {u"t_sub.visible = \"0\tif(amount > 1, 1, 0)\"", u"t_sub.visible", "\"0\tif(amount > 1, 1, 0)\""},
      {u"t_sub.text = 'Hello'", u"t_sub.text", "Hello"},
      {u"t_sub.tag = 'note'", u"t_sub.tag", "note"},
      {u"t_sub.pointer = 'Cross!'", u"t_sub.pointer", "\"Cross!\""},
      {u"t_sub.accent = 3", u"t_sub.border", "3"},
      {u"t_sub.color = 255 t_sub.alignment = 2", u"t_sub.color t_sub.alignment", "255\n2"},
      /* flags and slide words */
      {u"t_sub.moveable = 1 t_sub.resizeable = 1", u"t_sub.moveable t_sub.resizeable", "1\n1"},
      {u"amount.moveable = 0", u"amount.moveable", "0"},
      {u"t_sub.slideleft = yes", u"t_sub.slideleft", "yes"},
      {u"t_sub.slideup = allabove", u"t_sub.slideup", "allabove"},
      {u"amount.slideup = 'off'", u"amount.slideup", "no"},
      {u"t_sub.height.autosize = yes", u"t_sub.height.autosize", "yes"},
      {u"t_sub.html.link = 'x.html' t_sub.html.linkargs = 'a=\"1\"|b=\"2\"'",
       u"t_sub.html.link t_sub.html.linkargs", "x.html\na=\"1\"|b=\"2\""},
      /* the shared groups */
      {u"t_sub.font.face = 'Courier New'", u"t_sub.font.face", "Courier New"},
      {u"t_sub.background.color = 65535", u"t_sub.background.color", "65535"},
      {u"box.brush.hatch = 2 box.pen.color = 9", u"box.brush.hatch box.pen.color", "2\n9"},
      {u"l1.pen.width = 1 l1.x2 = 10", u"l1.pen.width l1.x2", "1\n10"},
      {u"rr.ellipsewidth = 4", u"rr.ellipsewidth", "4"},
      /* other types through their rows */
      {u"ok.action = 2 ok.defaultpicture = no", u"ok.action ok.defaultpicture", "2\n0"},
      {u"logo.filename = 'b.bmp'", u"logo.filename", "b.bmp"},
      {u"gb.righttoleft = 1 gb.text = 'G2'", u"gb.text", "G2"},
      {u"total.expression = 'sum(amount for all) * 2'", u"total.expression",
       "sum(amount for all) * 2"},
      {u"total.format = '0.0'", u"total.format", "0.0"},
      {u"child.criteria = '\tx = 1'", u"child.criteria", "x = 1"},
      {u"tb.keyclause = 'id = 2'", u"tb.keyclause", "id = 2"},
      {u"gr.title = 'New' gr.values.label = 'V'", u"gr.title gr.values.label", "New\nV"},
      {u"gr.pie.dispattr.format = '0%'", u"gr.pie.dispattr.format", "0%"},
      /* columns: look, edit styles and their options, table-column attributes */
      {u"region.width = 200", u"region.width", "200"},
      {u"#1.x = 11", u"region.x", "11"},
      {u"region.format = '[general]'", u"region.format", "[general]"},
      {u"region.edit.case = lower", u"region.edit.case", "lower"},
      {u"ord.edit.autoselect = yes", u"ord.edit.style ord.edit.autoselect ord.ddlb.allowedit",
       "edit\nyes\n?"},
      {u"flag.checkbox.on = 'J'", u"flag.checkbox.on flag.checkbox.lefttext", "J\nyes"},
      /* a checkbox's code table follows its texts, as the reader makes it */
      {u"flag.checkbox.on = 'J'", u"flag.values", "Flag\tJ/Flag\tN/"},
      {u"flag.checkbox.other = 'maybe'", u"flag.values", "Flag\tY/Flag\tN/Flag\tmaybe/"},
      {u"region.checkbox.on = 'x'", u"region.edit.style region.values", "checkbox\n\tx/\t/"},
      {u"ord.checkbox.threed = yes", u"ord.values", "\t/\t/"},
      {u"region.ddlb.sorted = yes", u"region.edit.style region.ddlb.sorted", "ddlb\nyes"},
      /* a drop-down Gridform made one keyword at a time within one run */
      {u"region.ddgf.limit = 0 region.ddgf.name = 'd_pick' region.ddgf.datacolumn = 'code' "
       u"region.ddgf.displaycolumn = 'title'",
       u"region.edit.style region.ddgf.name region.ddgf.displaycolumn", "ddgf\nd_pick\ntitle"},
      {u"amount.editmask.spinincr = 7", u"amount.editmask.spinincr", "7"},
      {u"placed.radiobuttons.columns = 2", u"placed.radiobuttons.columns", "2"},
      {u"region.tabsequence = 0", u"region.tabsequence", "0"},
      {u"region.accelerator = 'q'", u"region.accelerator", "q"},
      {u"region.criteria.required = yes", u"region.criteria.required", "yes"},
      {u"hidden.dbname = 'orders.h2'", u"hidden.dbname", "orders.h2"},
      {u"#6.initial = '5'", u"hidden.initial", "5"},
      {u"hidden.key = yes", u"hidden.key", "yes"},
      {u"region.updatewhereclause = no", u"region.updatewhereclause", "no"},
      {u"amount.validation = ''", u"amount.validation", "?"},
      {u"amount.validation = 'amount < 9'", u"amount.validation", "amount < 9"},
      {u"hidden.criteria.dialog = yes", u"hidden.criteria.dialog", "yes"},
      /* the Gridform itself */
      {u"gridform.print.margin.top = 5", u"gridform.print.margin.top", "5"},
      {u"GRIDFORM.print.orientation = 2", u"gridform.print.orientation", "2"},
      {u"gridform.print.preview.buttons = yes", u"gridform.print.preview.buttons", "yes"},
      {u"gridform.print.margin.left = 6", u"gridform.print.cliptext", "no"},
      {u"gridform.print.cliptext = yes", u"gridform.print.cliptext", "yes"},
      {u"gridform.print.documentname = 'Doc'", u"gridform.print.documentname", "Doc"},
      {u"gridform.detail.height = 70", u"gridform.detail.height", "70"},
      {u"gridform.header.1.height = 22", u"gridform.header.1.height", "22"},
      {u"gridform.trailer.1.color = 5", u"gridform.trailer.1.color", "5"},
      {u"gridform.header[2].height = 33", u"gridform.header[2].height", "33"},
      {u"gridform.summary.pointer = 'Help!'", u"gridform.summary.pointer", "\"Help!\""},
      {u"gridform.color = 128", u"gridform.color", "128"},
      {u"gridform.print.paper.size = 40000", u"gridform.print.paper.size", "0"},  /* lenient */
      {u"gridform.table.select = 'SELECT region FROM orders WHERE amount > :low'",
       u"gridform.table.select", "SELECT region FROM orders WHERE amount > :low"},
      {u"t_sub.x = '-2147483648'", u"t_sub.x", "-2147483648"},
      {u"t_sub.x = 2147483647", u"t_sub.x", "2147483647"},
      {u"t_sub.moveable = -'-5'", u"t_sub.moveable", "1"},
      {u"t_sub.moveable = +0", u"t_sub.moveable", "0"},
      /* '' empties a text */
      {u"t_sub.text = ''", u"t_sub.text", "?"},   /* as text="" reads */
      {u"t_sub.tag = '' region.tag = ''", u"t_sub.tag region.tag", "?\n?"},
      {u"t_title.font.face = ''", u"t_title.font.face", "?"},
      {u"amount.validationmsg = ''", u"amount.validationmsg", "?"},
      {u"", u"t_sub.x", "1"},
      {u"  \n ", u"t_sub.x", "1"},
  };
  for (const Case& k : cases) {
    ModifyFixture f;
    EXPECT_EQ(f.modify(k.statement), "") << narrow(k.statement);
    EXPECT_EQ(f.ask(k.request), k.answer) << narrow(k.statement);
  }
}

/* Refused statements answer the syntax error at the token where the failure showed, and
 * leave what they address as it was; statements before them stay applied. */
TEST(Modify, FailuresAnswerTheSyntaxErrorAndChangeNothing) {
  const Case cases[] = {
      {u"t_sub.name = 'x'", u"t_sub.name", "t_sub"},
      {u"t_sub.band = detail", u"t_sub.band", "header[2]"},
      {u"t_sub.nosuch = 1", u"t_sub.x", "1"},
      {u"t_sub.x = abc", u"t_sub.x", "1"},
      {u"t_sub.x = -", u"t_sub.x", "1"},
      {u"t_sub.x 40", u"t_sub.x", "1"},
      {u"t_sub.visible = 'nosuchcolumn > 1'", u"t_sub.visible", "1"},
      {u"t_sub.slideup = yes", u"t_sub.slideup", "no"},
      {u"nosuchobject.x = 1", u"t_sub.x", "1"},
      {u"ok.border = 1", u"ok.border", "!"},
      {u"total.coltype = 'long'", u"total.coltype", "number"},
      {u"#0.x = 1", u"region.x", "10"},
      {u"#8.x = 1", u"region.x", "10"},
      {u"hidden.x = 1", u"hidden.x", "?"},                 /* no column object: table keywords only */
      {u"region.edit.style = edit", u"region.edit.style", "edit"},
      {u"region.id = 3", u"region.id", "1"},
      {u"region.edit.case = sideways", u"region.edit.case", "upper"},
      {u"region.ddgf.name = 'd_pick'", u"region.edit.style", "edit"},   /* needs both columns too */
      {u"region.ddgf.name = 'd_pick' region.x = 20", u"region.edit.style region.x", "edit\n20"},
      {u"amount.validation = 'amount + 1'", u"amount.validation", "amount >= 0"},
      {u"gridform.units = 2", u"gridform.units", "1"},
      {u"gridform.detail.height = -1", u"gridform.detail.height", "60"},
      {u"gridform.header.2.height = 5", u"gridform.header.1.height", "16"},
      {u"gridform.header[3].height = 5", u"gridform.header[2].height", "20"},
      {u"gridform.print.orientation = 9", u"gridform.print.orientation", "0"},
      {u"gridform.table.select = 'SELECT 1 WHERE a = :nosuch'", u"gridform.table.select",
       "SELECT region, order_id, amount, flag, placed, hidden FROM orders WHERE amount > :low"},
      {u"create text(band=detail)", u"t_sub.x", "1"},
      /* numbers that do not fit 32 bits, read as integers or as digits of a band level */
      {u"gridform.print.margin.top = -'-2147483648'", u"gridform.print.margin.top", "0"},
      {u"t_sub.moveable = -'-2147483648'", u"t_sub.moveable", "0"},
      {u"gridform.header.99999999999.height = 5", u"gridform.header.1.height", "16"},
      {u"gridform.header.1234567.height = 5", u"gridform.header.1.height", "16"},
      {u"t_sub.x = 4294967297", u"t_sub.x", "1"},
      {u"t_sub.x = '4294967297'", u"t_sub.x", "1"},
      {u"t_sub.x = '1e10'", u"t_sub.x", "1"},
      {u"t_sub.width = -2147483649", u"t_sub.width", "30"},
      {u"region.x = \"4294967297\tif(amount > 1, 1, 2)\"", u"region.x", "10"},
      {u"t_sub.html.linkargs = 'a'", u"t_sub.html.linkargs", "?"},
      {u"t_sub.html.link = 'x.html' t_sub.html.linkargs = 'b=\"1\"|a'", u"t_sub.html.linkargs", "?"},
      {u"region.html.linkargs = 'a=1|'", u"region.html.linkargs", "?"},
  };
  for (const Case& k : cases) {
    ModifyFixture f;
    std::string error = f.modify(k.statement);
    EXPECT_EQ(error.rfind("Line 1  Column ", 0), 0u) << narrow(k.statement) << ": " << error;
    EXPECT_NE(error.find(": incorrect syntax."), std::string::npos) << narrow(k.statement);
    EXPECT_EQ(f.ask(k.request), k.answer) << narrow(k.statement);
    /* what was refused left nothing the reader would refuse */
    std::u16string syntax = widen(f.ask(u"gridform.syntax"));
    WCHAR compile_error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* again = gfCompile(syntax.c_str(), compile_error, nullptr);
    EXPECT_NE(again, nullptr) << narrow(k.statement) << ": " << narrow(compile_error);
    gfFreeControl(again);
  }
  ModifyFixture f;
  EXPECT_EQ(f.modify(u"t_sub.x = 40\n  t_sub.nosuch = 1 t_sub.y = 9"), "Line 2  Column 17: incorrect syntax.");
  EXPECT_EQ(f.ask(u"t_sub.x t_sub.y"), "40\n2");
}

/* A compute's expression replaced: expressions that name the compute (made before or after)
 * read the new tree, whatever its class; the old tree is gone. */
TEST(Modify, ComputeExpressionReplacedUnderExpressionsThatNameIt) {
  ModifyFixture f(true);
  ASSERT_EQ(f.modify(u"is_big.expression = 'amount + 1'"), "");
  EXPECT_EQ(f.ask(u"evaluate('is_big * 2', 1) evaluate('is_big', 2)"), "243\n81");
  ASSERT_EQ(f.modify(u"is_big.expression = \"'at ' + region\""), "");
  EXPECT_EQ(f.ask(u"evaluate('is_big', 2) is_big.expression"), "at West\n'at ' + region");
}

/* A value that closes its quotes early would set another attribute: the script object
 * escapes every string, so the whole text lands in the one attribute assigned. */
TEST(Modify, EscapedValueStaysInItsAttribute) {
  ModifyFixture f;
  std::string select = f.ask(u"gridform.table.select");
  EXPECT_EQ(f.modify(u"t_sub.text = \"~\" gridform.table.select=~\"x\""), "");
  EXPECT_EQ(f.ask(u"t_sub.text"), "\"~\" gridform.table.select=~\"x\"");
  EXPECT_EQ(f.ask(u"gridform.table.select"), select);
}

/* Two objects that share one font record: a font change on one leaves the other's font. */
TEST(Modify, SharedFontRecordIsCopiedBeforeItChanges) {
  ModifyFixture f;
  ASSERT_EQ(f.modify(u"t_sub.font.face = 'Arial'"), "");
  ASSERT_EQ(f.modify(u"t_sub.font.height = 30"), "");
  EXPECT_EQ(f.ask(u"t_sub.font.height t_title.font.face"), "30\nArial");
  EXPECT_EQ(f.ask(u"t_title.font.height"), "?");
}

/* The extent grows with an object moved right and never shrinks here. */
TEST(Modify, ExtentGrowsWithTheRightEdge) {
  ModifyFixture f;
  int32_t before = f.c->widest_extent;
  ASSERT_EQ(f.modify(u"t_sub.x = 5000"), "");
  EXPECT_EQ(f.c->widest_extent, 5030);
  ASSERT_EQ(f.modify(u"t_sub.x = 1"), "");
  EXPECT_EQ(f.c->widest_extent, 5030);
  EXPECT_GT(f.c->widest_extent, before);
}

/* A line's right edge is the larger of X1 and X2: moving either end right grows the
 * extent, moving it back does not shrink it. */
TEST(Modify, LineEndsGrowTheExtent) {
  ModifyFixture f;
  ASSERT_EQ(f.modify(u"l1.x1 = 6000"), "");
  EXPECT_EQ(f.c->widest_extent, 6000);
  ASSERT_EQ(f.modify(u"l1.x2 = 7000"), "");
  EXPECT_EQ(f.c->widest_extent, 7000);
  ASSERT_EQ(f.modify(u"l1.x1 = 1 l1.x2 = 2"), "");
  EXPECT_EQ(f.c->widest_extent, 7000);
}

/* *.rest runs the rest of the text once for every named object. */
TEST(Modify, AllObjectsStatement) {
  ModifyFixture f;
  EXPECT_EQ(f.modify(u"*.visible = 0"), "");
  EXPECT_EQ(f.ask(u"t_sub.visible box.visible gr.visible"), "0\n0\n0");
}

/* The syntax written after a Modify holds the change and compiles back to itself. */
TEST(Modify, SyntaxAfterModifyCompilesBackToItself) {
  ModifyFixture f;
  ASSERT_EQ(f.modify(u"t_sub.text = 'Changed' region.width = 150 gridform.print.margin.top = 7 "
                     u"ord.edit.autoselect = yes flag.checkbox.on = 'J' region.checkbox.off = 'o'"),
            "");
  std::string first = f.ask(u"gridform.syntax");
  EXPECT_NE(first.find("text=\"Changed\""), std::string::npos);
  EXPECT_EQ(f.ask(u"gridform.syntax.modified"), "yes");
  GFControl* again = compile_back(first);
  ASSERT_NE(again, nullptr);
  WCHAR* width = gfDescribeRun(again, u"region.width ord.edit.autoselect flag.values region.values");
  EXPECT_EQ(narrow(width), "150\nyes\n" + f.ask(u"flag.values region.values"));
  EXPECT_EQ(f.ask(u"flag.values region.values"), "Flag\tJ/Flag\tN/\n\t/\to/");
  vm_mem_free(again->heap, width);
  gfFreeControl(again);
}

/* control.Object.region.Width = 200 through the script object, read back the same way;
 * a refused assignment raises 20539. */
TEST(Modify, ScriptObjectAssignmentsGoThroughModify) {
  ModifyFixture f;
  gfAttachControl(f.c, nullptr);
  VM_HEAP heap = vm_heap_create(0);
  VmObject* gridform = gfNewControlObject(heap, f.c);
  auto step = [&](int (*fn)(VmCall*), VmObject* self, const char16_t* name, VmValue extra) {
    VmValue args[2];
    vm_string_value(heap, name, &args[0]);
    args[1] = extra;
    VmCall call{};
    call.heap = heap;
    call.self = self;
    call.argc = 2;
    call.args = args;
    vm_null_value(VM_T_ANY, &call.result);
    fn(&call);
    vm_value_release(heap, &args[0]);
    vm_value_release(heap, &args[1]);
    return call;
  };
  auto column = [&]() {
    vm_object_addref(gridform);
    VmValue no;
    vm_long_value(0, &no);
    VmCall call = step(gfGetProperty, gridform, u"region", no);
    return vm_value_object(&call.result);
  };
  VmValue width;
  vm_long_value(200, &width);
  EXPECT_EQ(step(gfSetProperty, column(), u"Width", width).error, 0);
  VmValue final_step;
  vm_long_value(1, &final_step);
  VmCall read = step(gfGetProperty, column(), u"Width", final_step);
  EXPECT_EQ(narrow(vm_value_text(&read.result)), "200");
  vm_value_release(heap, &read.result);
  VmValue name;
  vm_string_value(heap, u"other", &name);
  EXPECT_EQ(step(gfSetProperty, column(), u"Name", name).error, 20539);
  vm_object_release(gridform);
  gfDetachControl(f.c);
  vm_heap_destroy(heap);
}

}  // namespace

namespace {

/* Each Gridform keyword assigned, then asked: Describe answers what Modify set (lenient
 * keywords keep the old setting for a value out of range). */
TEST(ModifyGridform, KeywordsThenDescribe) {
  const Case cases[] = {
      {u"gridform.zoom = 150", u"gridform.zoom", "150"},
      {u"gridform.zoom = 0", u"gridform.zoom", "100"},
      {u"gridform.print.preview.zoom = 80", u"gridform.print.preview.zoom", "80"},
      {u"gridform.print.preview.rulers = yes", u"gridform.print.preview.rulers", "yes"},
      {u"gridform.print.overrideprintjob = yes", u"gridform.print.overrideprintjob", "yes"},
      {u"gridform.readonly = yes", u"gridform.readonly", "yes"},
      {u"gridform.showdefinition = yes gridform.showdefinition = no", u"gridform.showdefinition", "no"},
      {u"gridform.help.file = 'h.hlp' gridform.help.typeid.setsortexpr = 'S'",
       u"gridform.help.file gridform.help.typeid.setsortexpr gridform.help.typeid", "h.hlp\nS\n"},
      {u"gridform.help.command = 3", u"gridform.help.command", "3"},
      {u"gridform.printer = 'Office'", u"gridform.printer", "Office"},
      {u"gridform.ole.client.class = 'C' gridform.ole.client.name = 'N'",
       u"gridform.ole.client.class gridform.ole.client.name", "C\nN"},
      {u"gridform.table.sort = 'amount D'", u"gridform.table.sort", "amount D"},
      {u"gridform.table.sort = 'nosuch +'", u"gridform.table.sort", "region A, order_id D"},
      {u"gridform.table.filter = 'amount > 100'", u"gridform.table.filter", "amount > 100"},
      {u"gridform.table.filter = 'amount >'", u"gridform.table.filter", "?"},
      {u"gridform.table.updatetable = 'orders2' gridform.table.language = 'en'",
       u"gridform.table.updatetable gridform.table.language", "orders2\nen"},
      {u"gridform.table.updatewhere = 2", u"gridform.table.updatewhere", "2"},
      {u"gridform.table.updatewhere = 7", u"gridform.table.updatewhere", "1"},
      {u"gridform.table.updatekeyinplace = yes", u"gridform.table.updatekeyinplace", "yes"},
      {u"gridform.table.data.storage = disk", u"gridform.table.data.storage", "disk"},
      {u"gridform.table.data.storage = 'Disk' gridform.table.data.storage = memory",
       u"gridform.table.data.storage", "memory"},
      {u"gridform.retrieve.asneeded = yes", u"gridform.retrieve.asneeded", "yes"},
      {u"gridform.table.update.type = SP gridform.table.update.method = 'upd_orders'",
       u"gridform.table.update.method", "\"upd_orders\""},
      {u"gridform.table.update.type = SP", u"gridform.table.update.type", "SP"},
      {u"gridform.table.delete.type = sql gridform.table.delete.arguments = ((\"k\", COLUMN=(\"orders.order_id\", ORIG, IN)))",
       u"gridform.table.delete.arguments", "( ( \"k\", COLUMN=(\"orders.order_id\", ORIG, IN)) )"},
      {u"gridform.table.crosstabdata(2) = 'x'", u"gridform.table.crosstabdata(2)", "x"},
      {u"gridform.htmlgen.browser = 'IE' gridform.htmlgen.pagesize = 20",
       u"gridform.htmlgen.browser gridform.htmlgen.pagesize", "IE\n20"},
      {u"gridform.htmlgen.selflink = 'a.html' gridform.htmlgen.selflinkargs = 'k=\"1\"'",
       u"gridform.htmlgen.selflink gridform.htmlgen.selflinkargs", "a.html\nk=\"1\""},
      {u"gridform.htmltable.border = 2 gridform.htmltable.nowrap = 'yes'",
       u"gridform.htmltable.border gridform.htmltable.nowrap", "2\nyes"},
      {u"gridform.label.shape = oval", u"gridform.label.shape", "oval"},
      {u"gridform.label.shape = square", u"gridform.label.shape", "roundrectangle"},
      {u"gridform.sparse = 'region'", u"gridform.sparse", "region"},
      {u"gridform.storagepagesize = large", u"gridform.zoom", "100"},
      {u"gridform.font.bias = 2", u"gridform.font.bias", "2"},
      {u"gridform.timer_interval = 500", u"gridform.timer_interval", "500"},
      {u"gridform.processing = 9", u"gridform.processing", "0"},
      {u"gridform.crosstab.columns = 'a'", u"gridform.zoom", "100"},
  };
  for (const Case& k : cases) {
    ModifyFixture f(true);
    EXPECT_EQ(f.modify(k.statement), "") << narrow(k.statement);
    EXPECT_EQ(f.ask(k.request), k.answer) << narrow(k.statement);
  }
}

/* Refused Gridform statements: the syntax error at the failing token, the setting kept. */
TEST(ModifyGridform, RefusedValuesKeepTheSetting) {
  const Case cases[] = {
      {u"gridform.queryclear = no", u"gridform.querymode", "no"},
      {u"gridform.querymode = maybe", u"gridform.querymode", "no"},
      {u"gridform.querysort = sideways", u"gridform.querysort", "no"},
      {u"gridform.table.data.storage = tape", u"gridform.table.data.storage", "memory"},
      {u"gridform.zoom(1) = 5", u"gridform.zoom", "100"},
      {u"gridform.readonly = 2", u"gridform.readonly", "no"},
      {u"gridform.crosstab.staticmode = yes", u"gridform.zoom", "100"},
      {u"gridform.crosstab.dynamic = yes", u"gridform.zoom", "100"},
      {u"gridform.table.update.method = 'x'", u"gridform.table.update.method", "!"},
      {u"gridform.table.delete.arguments = ((", u"gridform.table.delete.arguments", "!"},
      {u"gridform.detail.text = 'x'", u"gridform.detail.text", ""},
      {u"gridform.print.preview = no", u"gridform.print.preview", "no"},   /* nested reports */
      {u"gridform.richtext.toolbar = yes", u"gridform.zoom", "100"},
      {u"gridform.richtext.initialfile = 'a.rtf'", u"gridform.zoom", "100"},
      {u"gridform.querymode = yes", u"gridform.querymode", "no"},   /* nested reports */
  };
  for (const Case& k : cases) {
    ModifyFixture f(true);
    std::string error = f.modify(k.statement);
    EXPECT_EQ(error.rfind("Line 1  Column ", 0), 0u) << narrow(k.statement) << ": " << error;
    EXPECT_EQ(f.ask(k.request), k.answer) << narrow(k.statement);
  }
  /* outside the rich-text style the option's value is not read: yes fails as a statement */
  ModifyFixture f(true);
  EXPECT_EQ(f.modify(u"gridform.richtext.toolbar = yes"), "Line 1  Column 32: incorrect syntax.");
  /* the statements before a rejected value stay applied */
  EXPECT_EQ(f.modify(u"gridform.zoom = 120 gridform.readonly = maybe"),
            "Line 1  Column 46: incorrect syntax.");
  EXPECT_EQ(f.ask(u"gridform.zoom gridform.readonly"), "120\nno");
}

/* What the statements of a text asked of the steps after them, read from the run's record
 * before those steps run. */
struct Asked {
  int full_relayout, recalculate, grid_rebuild, touched;
  bool pointer;                           /* the control follows the mouse pointer */
  bool operator==(const Asked&) const = default;
};
Asked asked_by(GFControl* c, const char16_t* text) {
  GFModifyContext m{};
  m.heap = c->heap;
  m.definition = m.answer = c;
  m.group = vm_memgroup_new(c->heap);
  m.symbols = c->symbols ? c->symbols : gfColumnSymbolTable(c);
  m.scanner = vm_scan_open(c->heap, m.group, text);
  m.parse.heap = m.heap;
  m.parse.group = m.group;
  m.parse.scanner = m.scanner;
  m.parse.control = c;
  m.parse.symbols = m.symbols;
  c->flags_a &= ~GF_FA_POINTER_HANDLING;
  EXPECT_EQ(gfModifyParse(&m), 0) << narrow(text);
  vm_mem_free(c->heap, m.error);
  vm_scan_close(m.scanner);
  vm_memgroup_free(c->heap, m.group);
  return {m.full_relayout, m.recalculate, m.grid_rebuild, (int)m.touched.size(),
          (c->flags_a & GF_FA_POINTER_HANDLING) != 0};
}

/* The descriptor rows say what a statement asks of the steps after it: layout, the grid
 * columns (only for grid columns, only in a grid), recalculation, the cell editors to
 * make again, the pointer; an object placed by the row layout (a report) lays the rows out
 * where another object widens the extent. */
TEST(Modify, RowsSayWhatFollowsTheStatement) {
  struct Effect {
    const char16_t* statement;
    Asked form, grid;                     /* in the fixture's form and as a grid */
  };
  const Effect effects[] = {
      {u"t_sub.x = 5", {0, 0, 0, 0, false}, {0, 0, 0, 0, false}},
      {u"region.x = 5", {0, 0, 0, 0, false}, {0, 0, 1, 0, false}},
      {u"region.width = 50 region.visible = '0'", {0, 0, 0, 0, false}, {0, 0, 1, 0, false}},
      {u"region.height.autosize = yes region.width = 50", {1, 0, 0, 0, false}, {1, 0, 1, 0, false}},
      {u"child2.x = 5", {1, 0, 0, 0, false}, {1, 0, 0, 0, false}},
      {u"child2.border = 1", {1, 0, 0, 0, false}, {1, 0, 0, 0, false}},
      {u"child2.height = 5", {0, 0, 0, 0, false}, {0, 0, 0, 0, false}},
      {u"child.newpage = no", {0, 0, 0, 0, false}, {0, 0, 0, 0, false}},   /* summary band */
      {u"total.expression = 'sum(amount for all) + 1'", {0, 1, 0, 0, false}, {0, 1, 0, 0, false}},
      {u"gr.values = 'sum(amount for graph)'", {0, 1, 0, 0, false}, {0, 1, 0, 0, false}},
      {u"region.alignment = 1 region.edit.password = yes region.alignment = 2",
       {0, 0, 0, 1, false}, {0, 0, 0, 1, false}},
      {u"flag.checkbox.on = 'J' ord.ddlb.sorted = yes", {0, 0, 0, 2, false}, {0, 0, 0, 2, false}},
      {u"t_sub.moveable = 1", {0, 0, 0, 0, true}, {0, 0, 0, 0, true}},
      {u"t_sub.moveable = 0", {0, 0, 0, 0, false}, {0, 0, 0, 0, false}},
      {u"t_sub.pointer = 'Cross!'", {0, 0, 0, 0, true}, {0, 0, 0, 0, true}},
      {u"gridform.print.margin.left = 3", {0, 0, 0, 0, false}, {0, 0, 1, 0, false}},
  };
  std::u16string grid = read_fixture("describe.gfs");
  grid.replace(grid.find(u"processing=0"), 12, u"processing=1");
  for (const Effect& e : effects) {
    ModifyFixture f;
    EXPECT_TRUE(asked_by(f.c, e.statement) == e.form) << narrow(e.statement);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* g = gfCompile(grid.c_str(), error, nullptr);
    ASSERT_TRUE(g) << narrow(error);
    gfSpreadSheetLayout(g);
    ASSERT_TRUE(g->grid_columns);
    EXPECT_TRUE(asked_by(g, e.statement) == e.grid) << narrow(e.statement) << " (grid)";
    gfFreeControl(g);
  }
}

/* Modify of a column's edit style makes its cell editor again after the statements: the
 * editor slot takes the new style word; a column touched and then destroyed in the same
 * text gets none. */
struct ModifyEditorTest : WindowTest {};
TEST_F(ModifyEditorTest, EditStyleChangeMakesTheCellEditorAgain) {
  ASSERT_NE(create(), nullptr);
  auto object = [&](int column) { return (GFColumnObject*)control->table->columns[column].object; };
  GFEditorSlot* before = gfEditorSlotAt(control, object(2)->editor_slot);
  ASSERT_TRUE(before);
  EXPECT_EQ(before->edit_style & 0x10000000u, 0u);
  EXPECT_EQ(run_modify(control, u"nm.edit.password = yes"), "");
  GFEditorSlot* after = gfEditorSlotAt(control, object(2)->editor_slot);
  ASSERT_TRUE(after);
  EXPECT_NE(after->edit_style & 0x10000000u, 0u);
  EXPECT_EQ(run_modify(control, u"id.edit.password = yes destroy id"), "");
  EXPECT_EQ(control->table->columns[1].object, nullptr);
}

/* VISIBLE and PROTECT move the current cell off a column it can no longer stay on: a
 * hidden current column gives way to the first tab position (the second when it is the
 * first; none without one), a protected one is placed again and the placement passes on
 * to the next cell, and with no current column a protect change places the first row on
 * that column. Rows 0, 1, 2 hold ids 3, 2, 1. */
TEST_F(ModifyEditorTest, VisibleAndProtectMoveTheCurrentCell) {
  static const char16_t* const three_columns =
      u"release 9;\n"
      u"detail(height=20)\n"
      u"table(column=(type=long name=id dbname=\"id\")\n"
      u" column=(type=char(20) name=nm dbname=\"nm\")\n"
      u" column=(type=long name=qty dbname=\"qty\"))\n"
      u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"16\" tabsequence=10)\n"
      u"column(band=detail id=2 name=nm x=\"50\" y=\"1\" width=\"60\" height=\"16\" tabsequence=20)\n"
      u"column(band=detail id=3 name=qty x=\"120\" y=\"1\" width=\"40\" height=\"16\" tabsequence=30)\n";
  struct Move {
    int32_t row;                          /* the current cell before: row, tab position */
    int tab;
    const char16_t* statements;
    int32_t row_after;                    /* and after the statements */
    int tab_after;
  } const cases[] = {
      {1, 1, u"nm.visible=0", 1, 0},
      {1, 0, u"id.visible=0", 1, 1},                 /* the first is itself: the second */
      {1, 1, u"nm.visible='1~tif(id = 2, 0, 1)'", 1, 0},   /* hidden in the current row */
      {0, 1, u"nm.visible='1~tif(id = 2, 0, 1)'", 0, 1},   /* shown there: stays */
      {1, 0, u"nm.visible=0", 1, 0},                 /* not the current column */
      {1, 0, u"nm.tabsequence=0 qty.tabsequence=0 id.visible=0", 1, -1},   /* no second */
      {1, 1, u"nm.protect=1", 1, 2},
      {1, 2, u"qty.protect=1", 2, 0},                /* on into the next row */
      {1, -1, u"nm.protect=0", 0, 1},                /* no current column */
  };
  for (const Move& c : cases) {
    SCOPED_TRACE(narrow(c.statements));
    if (window) DestroyWindow(window);    /* the window frees its control */
    else gfFree(control);
    compile(three_columns);
    ASSERT_NE(create(), nullptr);
    insert_rows(3);
    gfEditorPlace(control, c.row, c.tab, 0);
    ASSERT_EQ(control->table->current_row, c.row);
    ASSERT_EQ(control->table->current_column, c.tab);
    EXPECT_EQ(run_modify(control, c.statements), "");
    EXPECT_EQ(control->table->current_row, c.row_after);
    EXPECT_EQ(control->table->current_column, c.tab_after);
  }
}

/* A rich-text window draws its input fields itself: a column statement that Modify applies
 * asks it to show them anew; a refused one asks nothing. */
TEST_F(ModifyEditorTest, ARichTextFieldChangedByModifyRefreshesTheWindow) {
  gfFree(control);
  compile(read_fixture("richtext_fields.gfs").c_str());
  ASSERT_NE(create(), nullptr);
  RichTextLibrary library;
  ASSERT_NE(library.count_of, nullptr);
  int before = library.count(window, RTC_REFRESH);
  EXPECT_EQ(run_modify(control, u"region.lineremove=yes"), "");
  EXPECT_EQ(library.count(window, RTC_REFRESH), before + 1);
  EXPECT_NE(run_modify(control, u"region.lineremove=maybe"), "");
  EXPECT_EQ(library.count(window, RTC_REFRESH), before + 1);
}

/* A crosstab Gridform takes no column, report or tableblob objects, no style or read-only
 * change and no static mode (it has no base definition); destroying a column lets it be;
 * its source names and other objects are assigned as anywhere. */
TEST(ModifyGridform, CrosstabRefusesWhatItCannotShow) {
  struct Crosstab {
    const char16_t* statement;
    bool refused;
    const char16_t* request;
    const char* answer;
  };
  const Crosstab cases[] = {
      {u"create column(band=detail id=1 name=c1 x='1' y='1' width='5' height='5')", true,
       u"c1.x", "!"},
      {u"create report(band=detail name=r1 dataobject='d' x='1' y='1' width='5' height='5')",
       true, u"r1.x", "!"},
      {u"create tableblob(band=detail name=b1 id=1 x='1' y='1' width='5' height='5')", true,
       u"b1.x", "!"},
      {u"create text(band=detail name=t9 text='A' x='1' y='1' width='5' height='5') t9.x = 7",
       false, u"t9.x", "7"},
      {u"destroy column region", false, u"#1.dbname", "region"},
      {u"destroy column #2", false, u"#2.dbname", "amount"},
      {u"gridform.processing = 1", true, u"gridform.processing", "4"},
      {u"gridform.readonly = yes", true, u"gridform.readonly", "no"},
      {u"gridform.crosstab.staticmode = yes", true, u"gridform.processing", "4"},
      {u"gridform.crosstab.sourcenames = 'r, a'", false, u"gridform.processing", "4"},
  };
  for (const Crosstab& k : cases) {
    Fixture f("corpus_crosstab.gfs", false);
    std::string error = run_modify(f.c, k.statement);
    EXPECT_EQ(error.empty(), !k.refused) << narrow(k.statement) << ": " << error;
    EXPECT_EQ(f.ask(k.request), k.answer) << narrow(k.statement);
  }
  Fixture f("corpus_crosstab.gfs", false);
  ASSERT_EQ(run_modify(f.c, u"gridform.crosstab.sourcenames = 'r, a'"), "");
  EXPECT_NE(f.ask(u"gridform.syntax").find("sourcenames = \"r, a\""), std::string::npos);
}

/* The notes the engine hands out while a test runs. */
std::vector<std::string> heard_notes;
void hear_note(GFControl*, const WCHAR* text) { heard_notes.push_back(narrow(text)); }

/* A lenient setting given a value of another form (a word or a number where a text belongs,
 * a word where a number belongs) keeps its setting with a note, and the statement after it
 * applies: the value is taken, not left for the loop to fail on. A word that begins a
 * statement is not taken for a value. */
TEST(ModifyGridform, LenientValueOfAnotherFormIsPassedOver) {
  const Case cases[] = {
      {u"gridform.table.sort = 5", u"gridform.table.sort", "region A, order_id D"},
      {u"gridform.table.filter = yes", u"gridform.table.filter", "?"},
      {u"gridform.table.updatetable = -3", u"gridform.table.updatetable", "orders"},
      {u"gridform.table.language = 2.5", u"gridform.table.language", "?"},
      {u"gridform.sparse = region", u"gridform.sparse", ""},
      {u"gridform.selected = none", u"gridform.zoom", "120"},
      {u"gridform.message.title = 7", u"gridform.message.title", "?"},
      {u"gridform.label.name = avery", u"gridform.label.name", "?"},
      {u"gridform.label.shape = 5", u"gridform.label.shape", "roundrectangle"},
      {u"gridform.print.copies = many", u"gridform.print.copies", "0"},
      {u"gridform.table.updatewhere = all", u"gridform.table.updatewhere", "1"},
      {u"gridform.storagepagesize = 9", u"gridform.zoom", "120"},
      {u"gridform.zoom = huge", u"gridform.zoom", "120"},
      {u"gridform.table.sort =", u"gridform.table.sort", "region A, order_id D"},
  };
  gfSetNoteHook(hear_note);
  for (const Case& k : cases) {
    ModifyFixture f(true);
    heard_notes.clear();
    std::u16string text = std::u16string(k.statement) + u" gridform.zoom = 120";
    EXPECT_EQ(f.modify(text), "") << narrow(k.statement);
    EXPECT_EQ(f.ask(k.request), k.answer) << narrow(k.statement);
    EXPECT_EQ(f.ask(u"gridform.zoom"), "120") << narrow(k.statement);
    std::string keyword = narrow(k.statement).substr(0, narrow(k.statement).find(' '));
    ASSERT_EQ(heard_notes.size(), 1u) << narrow(k.statement);
    EXPECT_EQ(heard_notes[0].rfind(keyword + ": ", 0), 0u) << heard_notes[0];
  }
  gfSetNoteHook(nullptr);
  /* a value read but out of range is taken once: the next statement is not eaten */
  ModifyFixture f(true);
  EXPECT_EQ(f.modify(u"gridform.table.updatewhere = 7 5"), "Line 1  Column 33: incorrect syntax.");
}

/* Query mode on and off through Modify: the criteria rows stand in for the data rows while
 * it is on, and the data rows come back whole. */
TEST(ModifyGridform, QueryModeOnAndOff) {
  Fixture f("modify_table.gfs");
  auto modify = [&](const char16_t* text) { return run_modify(f.c, text); };
  std::string data = f.ask(u"gridform.data");
  ASSERT_EQ(modify(u"gridform.querymode = yes"), "");
  EXPECT_EQ(f.ask(u"gridform.querymode"), "yes");
  EXPECT_NE(f.ask(u"gridform.data"), data);
  EXPECT_EQ(modify(u"gridform.querymode = yes gridform.queryclear = yes"), "");
  EXPECT_EQ(modify(u"gridform.querysort = NAME"), "");
  EXPECT_EQ(f.ask(u"gridform.querysort"), "yes");
  EXPECT_EQ(modify(u"gridform.querysort = no gridform.querymode = no"), "");
  EXPECT_EQ(f.ask(u"gridform.querymode gridform.querysort"), "no\nno");
  EXPECT_EQ(f.ask(u"gridform.data"), data);
  EXPECT_EQ(modify(u"gridform.queryclear = yes"), "");   /* nothing typed yet: no change */
}

/* A query-mode statement the Gridform cannot take fails, and a note says why. */
TEST(ModifyGridform, RefusedQueryModeSaysWhy) {
  struct Refusal {
    const char* what;
    const char16_t* definition;
    const char16_t* statement;
    const char* note;
  } cases[] = {
      {"no SELECT", u"release 9;\ntable(column=(type=long name=n dbname=\"n\"))\n", u"gridform.querymode = yes",
       "gridform.querymode: only a Gridform retrieved by a SELECT has a query mode; nothing changed"},
      {"a crosstab", u"release 9;\ngridform(processing=4)\ntable(column=(type=long name=n dbname=\"n\") "
                     u"retrieve=\"select n from t\")\n", u"gridform.querysort = yes",
       "gridform.querysort: its presentation style has no query mode; nothing changed"},
  };
  gfSetNoteHook(hear_note);
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* control = gfCompile(c.definition, error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    heard_notes.clear();
    EXPECT_NE(run_modify(control, c.statement), "");
    EXPECT_EQ(heard_notes, std::vector<std::string>{c.note});
    gfFreeControl(control);
  }
  gfSetNoteHook(nullptr);
}

/* The sort and filter set through Modify are the ones Sort() and Filter() use. */
TEST(ModifyGridform, SortAndFilterChangeTheRowsShown) {
  ModifyFixture f(true);
  ASSERT_EQ(f.modify(u"gridform.table.sort = 'amount D'"), "");
  ASSERT_GE(gfSortRows(f.c), 0);
  std::string sorted = f.ask(u"evaluate('amount', 1) evaluate('amount', 2)");
  ASSERT_EQ(f.modify(u"gridform.table.sort = 'amount A'"), "");
  ASSERT_GE(gfSortRows(f.c), 0);
  std::string ascending = f.ask(u"evaluate('amount', 1) evaluate('amount', 2)");
  EXPECT_NE(sorted, ascending);
  int32_t before = f.c->table->buffers[GF_PRIMARY].count;
  ASSERT_EQ(f.modify(u"gridform.table.filter = 'amount > 100'"), "");
  ASSERT_GE(gfFilterApply(f.c, 0, 0), 0);
  EXPECT_LT(f.c->table->buffers[GF_PRIMARY].count, before);
  ASSERT_EQ(f.modify(u"gridform.table.filter = ''"), "");
  ASSERT_GE(gfFilterApply(f.c, 0, 0), 0);
  EXPECT_EQ(f.c->table->buffers[GF_PRIMARY].count, before);
}

/* A text whose failing token lies past column 32,767 reports its true column. */
TEST(ModifyGridform, ErrorColumnPastSixteenBits) {
  ModifyFixture f;
  std::u16string text(40000, u' ');
  text += u"t_sub.nosuch = 1";
  EXPECT_EQ(f.modify(text), "Line 1  Column 40015: incorrect syntax.");
}

}  // namespace

namespace {

/* The small table fixture with its three rows, changed through Modify. */
struct TableFixture : Fixture {
  TableFixture() : Fixture("modify_table.gfs", true) {}
  std::string modify(const std::u16string& text) const { return run_modify(c, text); }
  /* the written syntax compiles back to a definition that writes the same text */
  void expect_round_trip() const {
    std::u16string syntax = widen(ask(u"gridform.syntax"));
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    GFControl* again = gfCompile(syntax.c_str(), error, nullptr);
    ASSERT_NE(again, nullptr) << narrow(error) << "\n" << narrow(syntax.c_str());
    WCHAR* second = gfDescribeRun(again, u"gridform.syntax");
    EXPECT_EQ(narrow(second), narrow(syntax.c_str()));
    vm_mem_free(again->heap, second);
    gfFreeControl(again);
  }
};

/* CREATE makes an object a later statement of the same text addresses; the object reaches
 * the written syntax. */
TEST(ModifyStructure, CreateThenAddressInOneText) {
  TableFixture f;
  ASSERT_EQ(f.modify(u"create text(band=detail x='210' y='2' height='18' width='50' text='x' "
                     u"name=T9) t9.text='A' t9.x = 215"),
            "");
  EXPECT_EQ(f.ask(u"t9.text t9.x t9.band"), "A\n215\ndetail");
  EXPECT_NE(f.ask(u"gridform.syntax").find("text(name=t9 band=detail x=\"215\""), std::string::npos);
  f.expect_round_trip();
  /* each type CREATE takes, through its reader; the others fail and change nothing */
  EXPECT_EQ(f.modify(u"create rectangle(band=header name=r1 x='1' y='1' width='5' height='5') "
                     u"create line(band=header name=l9 x1='1' y1='1' x2='9' y2='1') "
                     u"create compute(band=detail name=twice expression='amt * 2' x='1' y='1' "
                     u"width='9' height='9') create oval(band=header name=e1 x='1' y='1' "
                     u"width='5' height='5')"),
            "");
  EXPECT_EQ(f.ask(u"r1.type l9.x2 twice.expression evaluate('twice', 2) e1.type"),
            "rectangle\n9\namt * 2\n40\nellipse");
  EXPECT_EQ(f.modify(u"create gridform(units=1)").rfind("Line 1", 0), 0u);
  EXPECT_EQ(f.modify(u"create text(band=nosuch x='1')").rfind("Line 1", 0), 0u);
  f.expect_round_trip();
}

/* DESTROY takes an object or a table column away; a destroyed column's slot is reused by
 * the next table column made, so the other columns keep their numbers. */
TEST(ModifyStructure, DestroyColumnThenCreateReusesTheSlot) {
  TableFixture f;
  ASSERT_EQ(f.modify(u"destroy h_id"), "");
  EXPECT_EQ(f.ask(u"h_id.x"), "!");
  ASSERT_EQ(f.modify(u"destroy column #2"), "");
  EXPECT_EQ(f.ask(u"nm.x"), "!");
  EXPECT_EQ(f.ask(u"gridform.column.count amt.x"), "2\n140");
  EXPECT_EQ(f.ask(u"evaluate('amt', 3)"), "30");
  /* let pass: no such name, one past the last column, further */
  EXPECT_EQ(f.modify(u"destroy column nosuch destroy column #4 destroy column #9"), "");
  EXPECT_EQ(f.ask(u"gridform.column.count"), "2");
  /* a taken name is refused while a slot is free, and the slot stays free */
  EXPECT_EQ(f.modify(u"create tablecolumn((type=long name=amt dbname=\"t.x\"))").rfind("Line 1", 0),
            0u);
  EXPECT_EQ(f.ask(u"gridform.column.count"), "2");
  ASSERT_EQ(f.modify(u"create tablecolumn((type=char(8) name=tag dbname=\"t.tag\"))"), "");
  EXPECT_EQ(f.ask(u"#2.dbname tag.dbname gridform.column.count"), "t.tag\nt.tag\n3");
  EXPECT_EQ(f.modify(u"create tablecolumn((type=long name=amt dbname=\"t.x\"))").rfind("Line 1", 0),
            0u);  /* the name is taken */
  ASSERT_EQ(f.modify(u"create column(band=detail id=2 name=tag x='50' y='2' width='80' "
                     u"height='18')"),
            "");
  EXPECT_EQ(f.ask(u"tag.x tag.id"), "50\n2");
  f.expect_round_trip();
  EXPECT_EQ(f.modify(u"destroy nosuch").rfind("Line 1", 0), 0u);
  /* the last column */
  ASSERT_EQ(f.modify(u"destroy column #3"), "");
  EXPECT_EQ(f.ask(u"amt.x"), "!");
  EXPECT_EQ(f.ask(u"gridform.column.count"), "2");
  EXPECT_EQ(f.ask(u"id.x #1.dbname"), "1\nt.id");
}

/* A destroyed column leaves its slot: the definition written after it keeps its data rows
 * in step with the columns its table statement lists, and compiles again. */
TEST(ModifyStructure, DestroyedColumnLeavesTheDataStatementInStep) {
  ModifyFixture f;
  ASSERT_EQ(f.modify(u"destroy column #2"), "");
  std::string syntax = f.ask(u"gridform.syntax");
  EXPECT_NE(syntax.find("data(\"East\", 120.5, \"Y\""), std::string::npos) << syntax;
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* again = gfCompile(widen(syntax).c_str(), error, nullptr);
  EXPECT_TRUE(again) << narrow(error);
  gfFreeControl(again);
  /* the group breaks on region: destroying it would leave the break naming no column */
  EXPECT_NE(f.modify(u"destroy column region"), "");
  EXPECT_NE(f.modify(u"destroy column #1"), "");
  EXPECT_EQ(f.ask(u"region.x"), f.ask(u"#1.x"));
  EXPECT_NE(f.ask(u"region.x"), "!");
  /* so is a table without it; one that keeps it replaces the columns */
  std::string before = f.ask(u"gridform.syntax");
  EXPECT_EQ(f.modify(u"table()"), "Line 1  Column 8: incorrect syntax.");
  EXPECT_NE(f.modify(u"table(column=(type=long name=n dbname=\"n\"))"), "");
  EXPECT_EQ(f.ask(u"gridform.syntax"), before);
  EXPECT_EQ(f.modify(u"table(column=(type=char(9) name=region dbname=\"r\"))"), "");
  EXPECT_EQ(f.ask(u"#1.dbname"), "r");
}

/* TABLE replaces the columns: the rows go, column objects whose names stay keep their
 * attributes under their new numbers, the others go, expressions follow the new numbers. */
TEST(ModifyStructure, TableKeepsColumnObjectsByName) {
  TableFixture f;
  ASSERT_EQ(f.modify(u"amt.x = 150 create compute(band=detail name=c2 expression='amt + 1' "
                     u"x='1' y='1' width='9' height='9')"),
            "");
  ASSERT_EQ(f.modify(u"table(column=(type=number name=amt dbname=\"t.amt\") "
                     u"column=(type=long name=id dbname=\"t.id\") retrieve=\"SELECT amt, id FROM t\")"),
            "");
  EXPECT_EQ(f.ask(u"gridform.data"), "");
  EXPECT_EQ(f.ask(u"amt.x amt.id id.id"), "150\n1\n2");
  EXPECT_EQ(f.ask(u"nm.x"), "!");
  EXPECT_EQ(f.ask(u"gridform.table.select"), "SELECT amt, id FROM t");
  EXPECT_EQ(f.ask(u"c2.expression"), "amt + 1");
  f.expect_round_trip();
  /* a table that does not read changes nothing */
  EXPECT_EQ(f.modify(u"table(column=(type=nosuch name=x))").rfind("Line 1", 0), 0u);
  EXPECT_EQ(f.ask(u"amt.id"), "1");
}

/* A definition for the report's DATAOBJECT: d_other loads, every other name fails. */
GFControl* load_other(GFControl*, const WCHAR* name) {
  if (lstrcmpW(name, u"d_other")) return nullptr;
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  return gfCompile(u"release 9;\r\ngridform(units=1)\r\ntable(column=(type=long name=a dbname=\"a\"))\r\n",
                   error, nullptr);
}

/* A report's DATAOBJECT is replaced only by a definition that loads through the nested
 * loader; its nest arguments are replaced by a list that reads, and both are written. */
TEST(ModifyReport, DataObjectLoadsAndNestArgumentsReplace) {
  ModifyFixture f;
  gfSetNestedLoader(load_other);
  EXPECT_EQ(f.modify(u"child.dataobject = 'nosuch'").rfind("Line 1", 0), 0u);
  EXPECT_EQ(f.ask(u"child.dataobject"), "d_child");
  EXPECT_EQ(f.modify(u"child.dataobject = 'd_other'"), "");
  EXPECT_EQ(f.ask(u"child.dataobject"), "d_other");
  gfSetNestedLoader(nullptr);
  EXPECT_EQ(f.modify(u"child.dataobject = 'd_child'").rfind("Line 1", 0), 0u);  /* no loader */
  EXPECT_EQ(f.modify(u"child.nest_arguments = ((\"region\"), (\"amount * 2\"))"), "");
  EXPECT_EQ(f.ask(u"child.nest_arguments"), "((\"region\"),(\"amount * 2\"))");
  EXPECT_EQ(f.modify(u"child.nest_arguments = ((\"region\")").rfind("Line 1", 0), 0u);
  EXPECT_EQ(f.ask(u"child.nest_arguments"), "((\"region\"),(\"amount * 2\"))");
  EXPECT_NE(f.ask(u"gridform.syntax").find("dataobject=\"d_other\""), std::string::npos);
}

/* GRIDFORM.SELECTED sets the cell selection from its text and Describe reads it back; a text
 * that does not read fails with the selection kept, and an empty text clears it. */
TEST(ModifyGridform, SelectedSetsTheCellSelection) {
  ModifyFixture f(true);
  EXPECT_EQ(f.modify(u"gridform.selected = '1/2/amount/region'"), "");
  EXPECT_EQ(f.ask(u"gridform.selected"), "1/2/region/amount");
  EXPECT_EQ(f.modify(u"gridform.selected = '1/9/region'"), "Line 1  Column 33: incorrect syntax.");
  EXPECT_EQ(f.ask(u"gridform.selected"), "1/2/region/amount");
  EXPECT_EQ(f.modify(u"gridform.selected = ''"), "");
  EXPECT_EQ(f.ask(u"gridform.selected"), "");
}

/* EXPORT.XML.USETEMPLATE: the export.xml statement's template to use, answered and written;
 * without that statement the value is taken and nothing changes. */
TEST(ModifyGridform, UseTemplateOfTheExportTemplates) {
  ModifyFixture plain;
  EXPECT_EQ(plain.modify(u"gridform.export.xml.usetemplate = 'x'"), "");
  EXPECT_EQ(plain.ask(u"gridform.export.xml.usetemplate"), "?!");
  std::u16string text = read_fixture("describe.gfs");
  text.insert(text.find(u"data("), u"export.xml(usetemplate=\"a\" template=(name=\"a\" xml=\"<a/>\") "
                                   u"template=(name=\"b\" xml=\"<b/>\"))\r\n");
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* c = gfCompile(text.c_str(), error, nullptr);
  ASSERT_TRUE(c) << narrow(error);
  EXPECT_EQ(run_modify(c, u"gridform.export.xml.usetemplate = 'b'"), "");
  WCHAR* answer = gfDescribeRun(c, u"gridform.export.xml.usetemplate gridform.syntax");
  std::string s = narrow(answer);
  vm_mem_free(c->heap, answer);
  EXPECT_EQ(s.substr(0, 2), "b\n");
  EXPECT_NE(s.find("export.xml(useTemplate=\"b\""), std::string::npos) << s;
  gfFreeControl(c);
}

}  // namespace

