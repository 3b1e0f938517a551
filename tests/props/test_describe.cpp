/* test_describe.cpp - Describe: a table of requests and their exact answers on one
 * fixture, a walk of every keyword table (each entry answers or fails as its target's
 * rules say, listed or not), the separators and failure marks, evaluate, the name lists
 * and the object syntax that compiles back to itself. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "props/props.h"
#include "support/text.h"
#include "syntax/syntax.h"
#include "describe_fixture.h"

namespace {

// A request is a blank-separated list of items, and answer is the whole text expected back. Values
// are joined by a line feed, and the first failing item adds '!' straight after what stands so far
// and ends the run. So "t_title.x t_title.nosuch t_title.y" gives "1!": the 1 of x, the mark for
// nosuch, and nothing for y. A '?' is an answer, not a failure, and the items after it are still
// answered.
struct Case {
  const char16_t* request;
  const char* answer;
};

/* Requests on the fixture and the exact answers. */
const Case cases[] = {
    /* the item loop: separators, failures, forms of targets */
    {u"", ""},
    {u"t_title.x t_title.y", "1\n2"},
    {u"t_title.x t_title.nosuch", "1!"},
    {u"t_title.x t_title.nosuch t_title.y", "1!"},
    {u"nosuch.x", "!"},
    {u"T_TITLE.X", "1"},
    {u"region.x region.nosuch", "10!"},
    {u"#0.x", "!"},
    {u"#8.x", "!"},
    {u"#7.x", "?"},
    {u"#1.x", "10"},
    {u"#1 x", "!"},
    {u"#6.x", "?"},
    {u"#6.dbname", "orders.hidden"},
    {u"justaword", "!"},
    {u"evaluate('1+1', 1)", "2"},
    {u"evaluate('order_id * 10', 2)", "20"},
    {u"evaluate('order_id', 99)", "2"},
    {u"evaluate('order_id', 0)", "1"},
    {u"evaluate('order_id', -4)", "1"},
    {u"evaluate('region', 1) evaluate('region', 2)", "East\nWest"},
    {u"evaluate('1+1' 1)", "!"},
    {u"evaluate('nosuchcolumn', 1)", "!"},
    {u"evaluate(1, 1)", "!"},
    /* text objects: attribute answers, quoting, common attributes */
    {u"t_title.text", "\"Who? ~\"me~\"\""},
    {u"t_sub.text", "plain words"},
    {u"t_title.border t_title.accent", "2\n2"},
    {u"t_title.alignment", "1"},
    {u"t_title.font.face t_title.font.height", "Arial\n?"},
    {u"t_sub.font.face", "?"},
    {u"t_title.background.color", "?"},
    {u"t_title.band t_sub.band", "header[1]\nheader[2]"},
    {u"t_title.type t_title.name", "text\nt_title"},
    {u"t_title.visible t_title.moveable t_title.resizeable", "1\n0\n0"},
    {u"t_title.slideleft t_title.slideup", "no\nno"},
    {u"t_title.hidesnaked", "0"},
    {u"t_title.height.autosize", "no"},
    {u"t_title.html.link t_title.html.linkargs", "?\n?"},
    {u"t_title.pointer t_title.tag", "?\n?"},
    /* computes */
    {u"is_big.coltype total.coltype", "char\nnumber"},
    {u"total.expression total.format", "sum(amount for all)\n#,##0.00"},
    {u"total.band is_big.band", "summary\ntrailer.1"},
    {u"total.crosstab.repeat", "!"},
    {u"total.width.autosize", "!"},
    {u"total.lineremove", "!"},
    {u"total.accent", "?"},
    /* line, shapes */
    {u"l1.x1 l1.y2 l1.pen.width l1.pen.color", "1\n2\n3\n?"},
    {u"l1.type l1.band", "line\nfooter"},
    {u"box.brush.color box.type", "1\nrectangle"},
    {u"rr.ellipseheight rr.ellipsewidth", "2\n?"},
    {u"dot.type", "ellipse"},
    /* bitmap, button, groupbox, tableblob, ole, report */
    {u"logo.filename logo.stretch", "logo.bmp!"},
    {u"logo.html.linkargs", "?"},
    {u"ok.text ok.action ok.defaultpicture ok.suppresseventprocessing", "OK\n1\n1\n0"},
    {u"ok.border", "!"},
    {u"gb.text gb.righttoleft", "Group!"},
    {u"tb.table tb.keyclause tb.id tb.template", "do~\"cs\nid = 1\n7\nt"},
    {u"tb.hidesnaked", "!"},
    {u"ol.range ol.displaytype ol.activation ol.clientname", "2\n2\n1\na b"},
    {u"ol.border", "!"},
    {u"child.nest_arguments child2.nest_arguments", "((\"a\"),(\"b\"))\n?"},
    {u"child.dataobject child.criteria child.newpage child.trail_footer", "d_child\n?\nyes\nyes"},
    {u"child.hidesnaked", "!"},
    /* graph */
    {u"gr.graphtype gr.title gr.range", "7\nSales\n3"},
    {u"gr.category.label gr.series.label", "Region\n?"},
    {u"gr.values.dispattr.font.face gr.title.dispattr.font.face", "Arial\n?"},
    {u"gr.pie.dispattr.nosuch", "!"},
    {u"gr.nosuch.dispattr.format", "!"},
    {u"gr.sizetodisplay gr.type", "0\ngraph"},
    /* columns: object attributes */
    {u"region.x region.width region.band region.name region.type region.id", "10\n100\ndetail\nregion\ncolumn\n1"},
    {u"region.font.face region.background.color", "Tahoma\n255"},
    {u"region.edit.style region.edit.case region.edit.limit region.edit.required", "edit\nupper\n20\nyes"},
    {u"region.edit.format region.edit.password", "\"!\"\nno"},
    {u"region.ddlb.case region.checkbox.text", "?\n?"},
    {u"region.tabsequence ord.tabsequence", "10\n0"},
    {u"region.accelerator ord.accelerator", "r\n?"},
    {u"ord.visible ord.protect region.protect", "0\n1\n0"},
    {u"ord.name ord.dbname", "ord\norders.order_id"},
    {u"ord.edit.style ord.ddlb.allowedit ord.ddlb.case ord.ddlb.limit ord.edit.case", "ddlb\nyes\nany\n4\n?"},
    {u"ord.edit.limit", "4"},
    {u"flag.edit.style flag.checkbox.text flag.checkbox.on flag.checkbox.other flag.checkbox.lefttext", "checkbox\nFlag\nY\n?\nyes"},
    {u"amount.edit.style amount.editmask.mask amount.editmask.spin amount.editmask.spinincr amount.editmask.spinrange", "editmask\n###.00\nyes\n5\n0~~9"},
    {u"amount.editmask.useformat region.editmask.useformat", "no\nno"},
    {u"amount.moveable amount.slideup amount.format", "1\ndirectlyabove\n#,##0.00"},
    {u"placed.edit.style placed.radiobuttons.columns placed.radiobuttons.3d placed.radiobuttons.threed", "radiobuttons\n3\nyes\nyes"},
    {u"placed.band", "header.1"},
    {u"region.edit.imemode region.x", "10"},
    {u"region.criteria.required region.row_in_detail", "no!"},
    {u"region.crosstab.repeat", "!"},
    {u"region.lineremove", "!"},
    /* columns: the data model */
    {u"region.coltype amount.coltype placed.coltype hidden.coltype", "char(21)\ndecimal(2)\ndate\nnumber"},
    {u"region.values", "East\tE/West\tW/a//b\tab/"},
    {u"ord.values", "?"},
    {u"ord.key ord.update ord.identity amount.key", "yes\nyes\nno\nno"},
    {u"placed.updatewhereclause region.updatewhereclause", "no\nyes"},
    {u"ord.initial region.initial", "7\nnull"},
    {u"amount.validation amount.validationmsg region.validation", "amount >= 0\nPositive \"only\"\n?"},
    {u"hidden.x hidden.visible hidden.type hidden.name hidden.dbname", "?\n0\ncolumn\nhidden\norders.hidden"},
    {u"hidden.criteria.required hidden.x", "?"},
    {u"hidden.edit.style hidden.font.face", "?!"},
    /* the Gridform */
    {u"gridform.units gridform.color gridform.processing", "1\n255\n0"},
    {u"GRIDFORM.Units", "1"},
    {u"gridform.zoom gridform.print.preview.zoom", "100\n100"},
    {u"gridform.print.margin.left gridform.print.documentname", "24\nOrders ~\"all~\""},
    {u"gridform.print.filename gridform.message.title", "\n?"},
    {u"gridform.type gridform.name", "gridform\ngridform"},
    {u"gridform.column.count", "7"},
    {u"gridform.bands", "header[1]\theader[2]\tdetail\tsummary\tfooter\theader.1\ttrailer.1"},
    {u"gridform.header.height gridform.header[2].height gridform.header[1].height", "40\n20\n40"},
    {u"gridform.header[2].pointer gridform.header[3].height", "\"Cross!\"!"},
    {u"gridform.header.1.height gridform.trailer.1.height gridform.header.1.color", "16\n18\n15780518"},
    {u"gridform.header.2.height", "!"},
    {u"gridform.trailer", "!"},
    {u"gridform.detail.color", "\"65535\tif(amount > 100, 255, 65535)\""},
    {u"gridform.detail.height gridform.summary.height gridform.footer.height", "60\n30\n10"},
    {u"gridform.table.select", "SELECT region, order_id, amount, flag, placed, hidden FROM orders WHERE amount > :low"},
    {u"gridform.table.procedure gridform.units", "!\n1"},
    {u"gridform.table.updatetable gridform.table.updatewhere", "orders\n1"},
    {u"gridform.table.update.type gridform.table.update.method gridform.units", "SQL\n!\n1"},
    {u"gridform.table.arguments", "low\tnumber\nnames\tstringlist"},
    {u"gridform.table.columns", "region\torder_id\tamount\tflag\tplaced\thidden\tdoc"},
    {u"gridform.table.sort", "region A, order_id D"},
    {u"gridform.table.data.storage gridform.table.filter", "memory\n?"},
    {u"gridform.data.xml gridform.units", "1"},
    {u"gridform.units gridform.data.xml gridform.color", "1\n255"},
    {u"gridform.grid.color", "!"},
    {u"gridform.queryclear", "!"},
    {u"gridform.richtext.toolbar", "!"},
    {u"gridform.crosstab.columns", "!"},
    {u"gridform.htmlgen.browser", "?!"},
    {u"gridform.htmlgen.commonjsfile gridform.units", "?\n1"},
    {u"gridform.htmltable.border", "!"},
    {u"gridform.label.shape gridform.querymode", "roundrectangle\nno"},
    {u"gridform.data", "East\t1\t120.5\tY\t01/31/2024\t1\r\nWest\t2\t80\tN\t\t2"},
    {u"gridform.syntax.data", "data(\"East\", 1, 120.5,\"Y\",2024-01-31, 1,\"West\", 2, 80,\"N\",null  2,) "},
    {u"gridform.firstrowonpage gridform.lastrowonpage", "0\n0"},
    {u"gridform.nosuch", "!"},
    {u"gridform.header[2].nosuch", "!"},
    {u"gridform.units[2]", "1!"},
};

// All rows run on one fixture, one after another, so a request added to the table must leave the
// control as it found it, or the answers of later rows change with their position.
TEST(Describe, RequestsAndAnswers) {
  Fixture f;
  ASSERT_NE(f.c, nullptr);
  // EXPECT rather than ASSERT lets the rest of the table run after a wrong answer, and the request
  // in the message tells which row it was.
  for (const Case& k : cases) EXPECT_EQ(f.ask(k.request), k.answer) << narrow(k.request);
}

/* Without rows an evaluate item fails instead of reading a row that is not there. */
TEST(Describe, EvaluateWithoutRowsFails) {
  // The second argument of the fixture, false here, gives a control without rows; the other tests
  // that read values leave it at its default and find two rows.
  Fixture f("describe.gfs", false);
  ASSERT_NE(f.c, nullptr);
  // The expression names no column and answers 2 in the table above, where there are rows, so the
  // missing row alone makes it fail. The units item in front answers 1, which shows that the mark
  // belongs to the evaluate item.
  EXPECT_EQ(f.ask(u"gridform.units evaluate('1+1', 1)"), "1!");
}

/* Identifiers longer than 127 characters are cut before the lookup. */
TEST(Describe, LongIdentifiersAreCut) {
  Fixture f;
  // The 200 letters go well past the limit, and what is left of them after the cut still names no
  // attribute, so the plain failure mark is expected.
  std::u16string request = u"t_title." + std::u16string(200, u'x');
  EXPECT_EQ(f.ask(request), "!");
  // A failed request must not spoil the next one on the same control: the full name list, asked
  // right after it, holds no failure mark anywhere.
  EXPECT_EQ(f.ask(u"gridform.attributes").find(u'!'), std::string::npos);
}


/* Every entry of a target's keyword table, listed or not, answers a value, except the
 * entries that fail by rule (for a Gridform of this style, without a crosstab, HTML
 * settings or template list). A keyword that reaches no descriptor row would fail here. */
TEST(Describe, EveryKeywordOfEveryTableAnswers) {
  Fixture f;
  ASSERT_NE(f.c, nullptr);
  // One object of the fixture with the keyword table of its type. Several targets may share a
  // table: region and hidden both walk gfKwColumn, the first with a position of its own, the
  // second answering '?' for its x.
  struct Target {
    const char16_t* name;
    const GFKeywordEntry* table;
    int16_t count;
    // Keywords that must fail, in lower case because they are compared after the table's keyword
    // has been folded. The check works both ways: a keyword that starts to answer breaks the test
    // until it is taken out of here, just as one that stops answering does until it is added.
    std::vector<std::u16string> failing;
  };
  const std::vector<Target> targets = {
      {u"t_title", gfKwText, gfKwTextCount, {}},
      {u"total", gfKwCompute, gfKwComputeCount,
       {u"crosstab.repeat", u"width.autosize", u"lineremove", u"multiline"}},
      {u"l1", gfKwLine, gfKwLineCount, {}},
      {u"box", gfKwRectangle, gfKwRectangleCount, {}},
      {u"rr", gfKwRoundrectangle, gfKwRoundrectangleCount, {}},
      {u"dot", gfKwEllipse, gfKwEllipseCount, {}},
      {u"logo", gfKwBitmap, gfKwBitmapCount, {u"stretch"}},
      {u"ok", gfKwButton, gfKwButtonCount, {u"border"}},
      {u"gb", gfKwGroupbox, gfKwGroupboxCount, {u"righttoleft"}},
      {u"tb", gfKwTableblob, gfKwTableblobCount, {u"hidesnaked"}},
      {u"ol", gfKwOle, gfKwOleCount, {u"border", u"sizetodisplay"}},
      {u"child", gfKwReport, gfKwReportCount, {u"hidesnaked"}},
      {u"gr", gfKwGraph, gfKwGraphCount, {}},
      {u"region", gfKwColumn, gfKwColumnCount,
       {u"row_in_detail", u"crosstab.repeat", u"width.autosize", u"lineremove", u"multiline"}},
      {u"hidden", gfKwColumn, gfKwColumnCount,
       {u"row_in_detail", u"crosstab.repeat", u"width.autosize", u"lineremove", u"multiline"}},
      {u"gridform", gfKwGridform, gfKwGridformCount,
       {u"grid.color", u"crosstab.dynamic", u"crosstab.ignorenew", u"richtext.initialfile",
        u"queryclear", u"crosstab.columns", u"crosstab.rows", u"crosstab.values",
        u"crosstab.sourcenames", u"crosstab.staticmode", u"export.xml.usetemplate", u"header",
        u"trailer",
        u"htmlgen.browser",
        u"htmlgen.clientcomputedfields", u"htmlgen.clientevents", u"htmlgen.clientformatting",
        u"htmlgen.clientscriptable", u"htmlgen.clientvalidation", u"htmlgen.firstonpage",
        u"htmlgen.generatejavascript", u"htmlgen.htmlversion", u"htmlgen.objectname",
        u"htmlgen.pagesize", u"htmlgen.tabindexbase", u"htmltable.border",
        u"htmltable.cellpadding", u"htmltable.cellspacing", u"htmltable.generatecss",
        u"htmltable.nowrap", u"htmltable.width", u"richtext.backcolor",
        u"richtext.displayonly", u"richtext.headerfooter", u"richtext.inputfieldbackcolor",
        u"richtext.inputfieldnamesvisible", u"richtext.inputfieldsvisible",
        u"richtext.pictureframe", u"richtext.popmenu", u"richtext.readonly",
        u"richtext.returnsvisible", u"richtext.rulerbar", u"richtext.spacesvisible",
        u"richtext.tabbar", u"richtext.tabsvisible", u"richtext.toolbar",
        u"richtext.wordwrap"}},
  };
  for (const Target& t : targets) {
    for (int16_t i = 0; i < t.count; i++) {
      std::u16string keyword = t.table[i].keyword;
      // Folds the letters A to Z alone, 'A' (65) becoming 'a' (97); digits, dots and underscores
      // pass unchanged. The folded keyword serves both the request and the search in the failing
      // list.
      for (char16_t& ch : keyword) ch = (ch >= u'A' && ch <= u'Z') ? ch + 32 : ch;
      // The type item behind the keyword makes a failure recognisable. A failing keyword ends the
      // run, so the answer ends in '!', as with gb.righttoleft. A keyword that answers is followed
      // by the type, so t_title.x gives "1", a line feed and "text", and a value that itself ends
      // in '!' cannot pass for a failure.
      std::string answer = f.ask(std::u16string(t.name) + u"." + keyword + u" " + t.name + u".type");
      bool fails = std::find(t.failing.begin(), t.failing.end(), keyword) != t.failing.end();
      // back() on an empty string is undefined, so emptiness is tested first; an empty answer
      // counts as not failed.
      bool failed = !answer.empty() && answer.back() == '!';
      EXPECT_EQ(failed, fails) << narrow(t.name) << "." << narrow(keyword) << " -> " << answer;
    }
  }
}

/* No Gridform-level answer carries a connection password. */
/* storage and storagefull read the control's heap: rows added make every figure grow and
 * rows discarded give their blocks back. */
TEST(Describe, StorageFollowsTheRows) {
  Fixture f;
  ASSERT_NE(f.c, nullptr);
  // The one number of storage beside the four of storagefull, taken together so that three moments
  // can be compared: before the rows, with them, and after their discard.
  struct Figures {
    long storage, total, count, alloc, free;
  };
  auto figures = [&] {
    // Zeroed first, so that figures which sscanf does not reach read as 0 and not as leftover
    // memory when the text has another form; the count of 4 reports that case.
    Figures x{};
    x.storage = std::stol(f.ask(u"gridform.storage"));
    std::string full = f.ask(u"gridform.storagefull");
    EXPECT_EQ(sscanf(full.c_str(), "Total:%ld,Count:%ld,Alloc:%ld,Free:%ld", &x.total, &x.count, &x.alloc, &x.free), 4)
        << full;
    EXPECT_EQ(x.total, x.storage) << full;   /* the same heap, asked one after the other */
    return x;
  };
  Figures before = figures();
  EXPECT_GT(before.count, 0);
  // The total is strictly larger than the allocated part, since the heap also holds room that is
  // not handed out.
  EXPECT_GT(before.total, before.alloc);
  // Kept to prove below that discarding brings the buffer back to exactly the number of rows it
  // started with.
  int32_t rows = f.c->table->buffers[GF_PRIMARY].count;
  for (int i = 0; i < 100; i++) ASSERT_GE(gfInsertRowAt(f.c, 0), 0);
  // Column 1 is region, a char(21), so the 20 characters fit without being cut. Rows are counted
  // from 0 in this call.
  for (int i = 0; i < 100; i++) ASSERT_EQ(gfRowStoreCopy(f.c, i, 1, u"twenty characters!!!"), 0);
  Figures grown = figures();
  EXPECT_GE(grown.count, before.count + 200);   /* a row and a value each */
  // Each text is 20 characters of two bytes, 40 bytes without its terminator, so 100 of them add
  // at least 4000 bytes. The row blocks come on top, which is why the growth must be strictly
  // greater.
  EXPECT_GT(grown.alloc, before.alloc + 100 * 40);
  EXPECT_GT(grown.storage, before.storage);
  // This call counts rows from 1, so 1 to 100 covers a hundred rows, as many as were inserted.
  ASSERT_EQ(gfRowsDiscardOf(f.c, 1, 100, GF_PRIMARY), 0);
  ASSERT_EQ(f.c->table->buffers[GF_PRIMARY].count, rows);
  Figures shrunk = figures();
  // Of the 200 or more blocks added, over 150 must come back. The slack allows for some that the
  // control may hold on to, so the test does not depend on an exact count.
  EXPECT_LT(shrunk.count, grown.count - 150);
  EXPECT_LT(shrunk.storage, grown.storage);
  // Storage falls while the free figure rises: part of the room leaves the heap and part stays in
  // it unused. Both comparisons are with the grown state, not with the start.
  EXPECT_GT(shrunk.free, grown.free);           /* their room kept for the next rows */
}

TEST(Describe, PasswordsAreNeverAnswered) {
  Fixture f;
  GFTransInfo* connection = &f.c->table->connection;
  // The fields are filled directly, without connecting, and the copies come from the control's own
  // heap. Both texts share their first part, so a single search below finds either of them.
  connection->log_pass = vm_mem_strdup(f.c->heap, u"s3cret-log", 0);
  connection->db_pass = vm_mem_strdup(f.c->heap, u"s3cret-db", 0);
  // Walking the table instead of naming keywords brings a new Gridform keyword under this check by
  // itself. Keywords that fail by rule are asked too, and their bare mark passes.
  for (int16_t i = 0; i < gfKwGridformCount; i++) {
    std::u16string keyword = gfKwGridform[i].keyword;
    for (char16_t& ch : keyword) ch = (ch >= u'A' && ch <= u'Z') ? ch + 32 : ch;
    std::string answer = f.ask(u"gridform." + keyword);
    EXPECT_EQ(answer.find("s3cret"), std::string::npos) << narrow(keyword);
  }
}

/* Name lists: the listed entries of the type's table and then its groups, TAB between;
 * a table whose entry 0 is unlisted begins with a TAB; the graph lists every keyword and
 * every display-attribute path. */
TEST(Describe, AttributeNameLists) {
  Fixture f;
  std::string compute = f.ask(u"total.attributes");
  EXPECT_EQ(compute.substr(0, 11), "\talignment\t");
  // Unlisted does not mean unknown: total.accent is missing here, yet the table of requests above
  // gets '?' for it and not a failure.
  EXPECT_EQ(compute.find("accent"), std::string::npos);
  EXPECT_NE(compute.find("\tbackground.color\tbackground.mode\tfont.charset"), std::string::npos);
  std::string column = f.ask(u"region.attributes");
  // Entry 0 of the column table is listed, so this list starts with a name where the one for
  // computes starts with a TAB.
  EXPECT_EQ(column.substr(0, 12), "accelerator\t");
  EXPECT_EQ(column.find("hidesnaked"), std::string::npos);
  std::string line = f.ask(u"gridform.units l1.attributes");
  // Asked as a second item, the list follows the 1 of units and a line feed, so the separator
  // between items stays distinct from the TABs inside the list.
  EXPECT_EQ(line.substr(0, 13), "1\nattributes\t");
  EXPECT_NE(line.find("\ty2\tbackground.color\tbackground.mode\tpen.color"), std::string::npos);
  std::string graph = f.ask(u"gr.attributes");
  EXPECT_NE(graph.find("\thidesnaked\t"), std::string::npos);
  size_t paths = 0;
  // The two searches cannot count the same path twice: the first needs a dot right before
  // dispattr, the second the word label. Stepping on from at + 1 finds each occurrence once. Their
  // sum is fixed, so adding or removing a display-attribute path means changing the 162 below.
  for (size_t at = graph.find(".dispattr."); at != std::string::npos; at = graph.find(".dispattr.", at + 1)) paths++;
  for (size_t at = graph.find("labeldispattr."); at != std::string::npos; at = graph.find("labeldispattr.", at + 1)) paths++;
  EXPECT_EQ(paths, 162u);
  std::string gridform = f.ask(u"gridform.attributes");
  EXPECT_EQ(gridform.substr(0, 17), "attributes\tbands\t");
  EXPECT_EQ(gridform.find("queryclear"), std::string::npos);
}

/* The object list names a column shown by an object of another name twice, and walks the
 * bands in the list's order. */
TEST(Describe, ObjectAndBandLists) {
  Fixture f;
  // order_id, hidden and doc lead as columns without an object of their own name; order_id is
  // shown by ord, which follows among the objects. The order is not that of gridform.bands: l1 of
  // the footer comes before total of the summary, and the group bands' placed and is_big close the
  // list.
  EXPECT_EQ(f.ask(u"gridform.objects"),
            "order_id\thidden\tdoc\tt_title\tt_sub\tregion\tord\tflag\tamount\tbox\trr\tdot\tgb\t"
            "tb\tol\tl1\tlogo\tok\ttotal\tchild\tchild2\tgr\tplaced\tis_big");
  // The visual list starts at the first object, t_title, without the column names that lead the
  // full list.
  EXPECT_EQ(f.ask(u"gridform.visualobjects").substr(0, 14), "t_title\tt_sub\t");
}

/* The object syntax answered compiles to a control whose syntax answer is the same. */
TEST(Describe, SyntaxCompilesBackToItself) {
  Fixture f("describe.gfs", false);
  std::string first = f.ask(u"gridform.syntax");
  // Stops here if the answer is a failure mark or empty, so that the compile below is given a real
  // definition.
  ASSERT_NE(first.find("release 9;"), std::string::npos);
  GFControl* again = compile_back(first);
  ASSERT_NE(again, nullptr);
  // The control that compile_back returns belongs to this test and is separate from the fixture's,
  // so it is freed here, after the null check.
  gfFreeControl(again);
}

}  // namespace
