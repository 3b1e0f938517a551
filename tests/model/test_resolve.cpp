/* test_resolve.cpp - the resolution pass (texts that waited for the table, computed
 * columns, deferred attributes, sorts, OLE client texts) and the object-name index and
 * generated object names. */
#include <gtest/gtest.h>

#include <float.h>
#include <string.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "props/props.h"
#include "objects_fixture.h"

namespace {

using objtest::Control;

/* Bands and the gridform pointer come before the table that declares the names they use. */
const char16_t* kLate =
    u"release 9;\n"
    u"gridform(pointer=\"Arrow!~tif(amount > 0, 'Cross!', 'Arrow!')\")\n"
    u"header(height=10 color=\"255\")\n"
    u"detail(height=20 color=\"0~tif(doubled > 10, 255, 0)\" pointer=\"Cross!\")\n"
    u"summary(height=5 color=\"255\")\n"
    u"table(column=(type=number name=amount dbname=\"amount\" validation=\"amount >= 0\" "
    u"validationmsg=\"'no: ' + string(doubled)\") "
    u"column=(compute=\"tripled - amount\" name=doubled) "
    u"column=(compute=\"amount * 3\" name=tripled) "
    u"column=(compute=\"'#' + string(amount)\" name=label) "
    u"filter=\"doubled > 1\" sort=\"label D, amount\" "
    u"update=\"t\" updatewhere=0 updatekeyinplace=no "
    u"insert.method.type = SP insert.method = \"ins\" "
    u"insert.method.arguments = ((\"a\", EXPRESSION=(\"doubled + 1\"))))\n";

TEST(ResolvePass, BandAndPointerTextsAreCompiled) {
  Control r(kLate);
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  GFControl* c = r.c;
  ASSERT_NE(c->pointer, nullptr);
  EXPECT_EQ(c->pointer_text, nullptr);
  EXPECT_EQ(c->pointer->kind, GF_ATTR_POINTER);
  EXPECT_NE(c->pointer->expression, nullptr);
  GFBand* detail = c->detail_band;
  ASSERT_NE(detail->color, nullptr);
  EXPECT_EQ(detail->color_text, nullptr);
  EXPECT_EQ(detail->color->kind, GF_ATTR_INT);
  EXPECT_NE(detail->color->expression, nullptr);  /* names a computed column */
  EXPECT_FALSE(detail->color->flags & GF_ATTR_DEFERRED);
  EXPECT_EQ(detail->pointer->kind, GF_ATTR_POINTER);
  /* equal constant colours share one root */
  ASSERT_NE(c->header_band->color, nullptr);
  EXPECT_EQ(c->header_band->color, c->summary_band->color);
  EXPECT_EQ(c->header_band->color->int_constant, 255);
  EXPECT_TRUE(c->flags_a & GF_FA_HAS_EXPRESSIONS);
}

TEST(ResolvePass, ComputedColumnsTakeTheirResultType) {
  Control r(kLate);
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  GFTable* t = r.c->table;
  /* doubled names tripled, which the table declares after it */
  GFColumn* doubled = &t->columns[2];
  ASSERT_NE(doubled->compute_root, nullptr);
  EXPECT_FALSE(doubled->compute_root->flags & GF_ATTR_DEFERRED);
  EXPECT_EQ(doubled->type, GF_TYPE_NUMBER);
  EXPECT_EQ(doubled->compute_root->kind, GF_ATTR_NUMBER);
  EXPECT_EQ(doubled->compute_root->number_constant, DBL_MAX);  /* no constant */
  GFColumn* label = &t->columns[4];
  EXPECT_EQ(label->type, GF_TYPE_CHAR);
  EXPECT_EQ(label->compute_root->kind, GF_ATTR_STRING);
  EXPECT_GT(label->length, 0);
}

TEST(ResolvePass, TableTextsAreCompiled) {
  Control r(kLate);
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  GFTable* t = r.c->table;
  ASSERT_NE(t->columns[1].validation, nullptr);
  EXPECT_EQ(t->columns[1].validation->kind, GF_ATTR_BOOL);
  ASSERT_NE(t->columns[1].validation_msg, nullptr);
  EXPECT_EQ(t->columns[1].validation_msg->kind, GF_ATTR_STRING);
  EXPECT_FALSE(t->columns[1].validation_msg->flags & GF_ATTR_DEFERRED);
  ASSERT_NE(t->filter, nullptr);
  EXPECT_FALSE(t->filter->flags & GF_ATTR_DEFERRED);
  ASSERT_NE(t->sort_criteria, nullptr);
  ASSERT_EQ(t->sort_criteria->count, 2);
  EXPECT_EQ(gfSortKeyItems(t->sort_criteria)[0].descending, 1);
  GFUpdateArg* arg = &t->update_methods->methods[GF_METHOD_INSERT].arguments->items[0];
  ASSERT_NE(arg->expression, nullptr);
  EXPECT_EQ(arg->expression->kind, GF_ATTR_NUMBER);
}

TEST(ResolvePass, BandColourNamingALaterComputeCompiles) {
  Control r(u"release 9; detail(height=10 color=\"0~tif(total > 1, 255, 0)\")\n"
            u"table(column=(type=number name=a dbname=\"a\"))\n"
            u"compute(band=detail name=total expression=\"a * 2\" x=\"1\" y=\"1\" "
            u"width=\"1\" height=\"1\")\n");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  GFAttrValue* color = r.c->detail_band->color;
  ASSERT_NE(color, nullptr);
  EXPECT_FALSE(color->flags & GF_ATTR_DEFERRED);
  EXPECT_NE(color->expression, nullptr);
}

TEST(ResolvePass, AComputeBeforeTheTableStaysKnown) {
  Control r(u"release 9; compute(band=detail name=twice expression=\"a * 2\" x=\"1\" y=\"1\" "
            u"width=\"1\" height=\"1\")\n"
            u"table(column=(type=number name=a dbname=\"a\"))\n"
            u"detail(height=10 color=\"0\tif(twice > 1, 255, 0)\")\n");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  GFAttrValue* color = r.c->detail_band->color;
  ASSERT_NE(color, nullptr);
  EXPECT_FALSE(color->flags & GF_ATTR_DEFERRED);
}

TEST(ResolvePass, StatementsAfterTheTableNameItsComputedColumns) {
  const std::u16string table =
      u"table(column=(type=number name=a dbname=\"a\") column=(compute=\"a * 2\" name=twice))\n";
  Control r(u"release 9; " + table +
            u"group(level=1 by=(\"twice\") header.height=10)\n"
            u"column(band=detail id=2 x=\"1\" y=\"1\" width=\"1\" height=\"1\")\n");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  ASSERT_EQ(r.c->groups->by_count, 1);
  /* a second table statement replaces the first; its computed column of the same name is
     the one texts reach */
  Control again(u"release 9; " + table +
                u"table(column=(type=char(4) name=a dbname=\"a\") "
                u"column=(compute=\"a + 'x'\" name=twice))\n"
                u"text(band=detail name=t text=\"x\ttwice\" x=\"1\" y=\"1\" width=\"1\" "
                u"height=\"1\")\n");
  ASSERT_NE(again.c, nullptr) << narrow(again.error);
  GFObject* t = again.c->detail_band->first;
  ASSERT_NE(t, nullptr);
  EXPECT_FALSE(((GFTextObject*)t)->text->flags & GF_ATTR_DEFERRED);  /* a string compute */
}

TEST(ResolvePass, TextsThatNeverCompileStayPlaceholders) {
  Control r(u"release 9; detail(height=1 color=\"nosuch + 1\")\n"
            u"table(column=(type=number name=a dbname=\"a\"))");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  ASSERT_NE(r.c->detail_band->color, nullptr);
  EXPECT_TRUE(r.c->detail_band->color->flags & GF_ATTR_DEFERRED);
  EXPECT_EQ(narrow(r.c->detail_band->color->source), "nosuch + 1");
  /* what is written is what was read */
  std::u16string s = objtest::write(r.c);
  EXPECT_NE(s.find(u"detail(height=1 color=\"nosuch + 1\" )"), std::u16string::npos) << narrow(s);
}

/* A filter or validation that never compiles would drop every row or refuse every edit:
 * the compilation fails with the condition's expression error instead. */
TEST(ResolvePass, ConditionsThatNeverCompileAreCompileErrors) {
  const std::u16string column = u"column=(type=number name=amt dbname=\"amt\"";
  const std::u16string tables[] = {
      u"table(" + column + u") filter=\"amnt > 1\")",
      u"table(" + column + u" validation=\"amnt > 1\"))",
  };
  for (const std::u16string& table : tables) {
    Control r(u"release 9; " + table);
    EXPECT_EQ(r.c, nullptr) << narrow(table);
    std::u16string error(r.error);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find(u"incorrect syntax"), std::u16string::npos) << narrow(error);
  }
}

TEST(ResolvePass, OleClientTextsGoIntoTheTable) {
  Control r(u"release 9; gridform(ole.client.class=\"Word\" ole.client.name=\"doc\")\n"
            u"table(column=(type=number name=a dbname=\"a\"))");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  EXPECT_EQ(narrow(r.c->table->ole_client_class), "Word");
  EXPECT_EQ(narrow(r.c->table->ole_client_name), "doc");
  /* and they are written back */
  std::u16string s = objtest::write(r.c);
  EXPECT_NE(s.find(u" ole.client.class=\"Word\"  ole.client.name=\"doc\" "), std::u16string::npos)
      << narrow(s);
  Control back(s);
  ASSERT_NE(back.c, nullptr) << narrow(back.error);
  EXPECT_EQ(objtest::write(back.c), s);
}

TEST(ResolvePass, CompiledAttributesAreWrittenFromTheirSource) {
  Control r(kLate);
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  std::u16string s = objtest::write(r.c);
  for (const char16_t* piece :
       {u" pointer=\"Arrow!\tif(amount > 0, 'Cross!', 'Arrow!')\" ",
        u"detail(height=20 color=\"0\tif(doubled > 10, 255, 0)\" pointer=\"Cross!\" )",
        u"header(height=10 color=\"255\" )"})
    EXPECT_NE(s.find(piece), std::u16string::npos) << narrow(piece) << " in " << narrow(s);
  Control back(s);
  ASSERT_NE(back.c, nullptr) << narrow(back.error) << "\n" << narrow(s);
  EXPECT_EQ(objtest::write(back.c), s);
}

/* ---- Object index and names ------------------------------------------------------------ */

GFObject* make_object(GFControl* c, GFBand* band, const char16_t* name, int type) {
  auto* o = (GFObject*)vm_mem_alloc(c->heap, sizeof(GFObject), 0);
  memset(o, 0, sizeof *o);
  o->type = (int16_t)type;
  if (name) {
    o->name = vm_mem_strdup(c->heap, name, 0);
    c->named_objects++;
  }
  gfBandAppendObject(band, o);
  return o;
}

TEST(ObjectIndex, RebuildLowerCasesNamesAndTakesTheTitle) {
  VmAppContext app{};
  app.texts[8] = u"Payroll";
  Control r(u"release 9; table(column=(type=number name=a dbname=\"a\"))\n"
            u"group(level=1 by=(1))",
            &app);
  ASSERT_NE(r.c, nullptr);
  GFObject* emp = make_object(r.c, r.c->detail_band, u"Emp_Name", GF_OBJ_COLUMN);
  GFObject* total = make_object(r.c, &r.c->groups->trailer, u"Total", GF_OBJ_TEXT);
  make_object(r.c, r.c->header_band, nullptr, GF_OBJ_TEXT);
  EXPECT_EQ(r.c->object_index, nullptr);
  gfRebuildObjectIndex(r.c);
  ASSERT_NE(r.c->object_index, nullptr);
  EXPECT_EQ(vm_hash_find(r.c->object_index, u"emp_name"), emp);
  EXPECT_EQ(vm_hash_find(r.c->object_index, u"total"), total);
  EXPECT_EQ(vm_hash_count(r.c->object_index), 2);
  EXPECT_EQ(narrow(emp->name), "emp_name");
  EXPECT_EQ(narrow(r.c->message_title), "Payroll");
  /* a title the definition set stays */
  Control titled(u"release 9; gridform(message.title=\"Mine\")", &app);
  gfRebuildObjectIndex(titled.c);
  EXPECT_EQ(narrow(titled.c->message_title), "Mine");
}

TEST(ObjectIndex, AssignedNamesSkipObjectsAndColumns) {
  Control r(u"release 9; table(column=(type=number name=obj_6 dbname=\"a\"))");
  ASSERT_NE(r.c, nullptr);
  make_object(r.c, r.c->detail_band, u"obj_5", GF_OBJ_TEXT);
  GFObject* fresh = make_object(r.c, r.c->detail_band, nullptr, GF_OBJ_TEXT);
  uint32_t counter = 5;
  /* without an index the objects are walked */
  WCHAR* name = gfAssignObjectName(r.c, fresh, &counter);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(narrow(name), "obj_7");
  EXPECT_EQ(fresh->name, name);
  EXPECT_EQ(counter, 8u);
  /* with an index the new name is indexed too */
  gfRebuildObjectIndex(r.c);
  counter = 7;
  WCHAR* next = gfAssignObjectName(r.c, nullptr, &counter);
  EXPECT_EQ(narrow(next), "obj_8");
  EXPECT_EQ(counter, 9u);
  GFObject* other = make_object(r.c, r.c->detail_band, nullptr, GF_OBJ_TEXT);
  counter = 8;
  gfAssignObjectName(r.c, other, &counter);
  EXPECT_EQ(vm_hash_find(r.c->object_index, u"obj_8"), other);
}

}  // namespace

namespace {

/* The resolution pass binds the aggregates of computes, graphs and group sorts to the lists
 * of their ranges; the written syntax keeps the texts as read. */
TEST(ResolvePass, AggregatesAreBoundToTheirLists) {
  const std::u16string text =
      u"release 9; table(column=(type=number name=a dbname=\"a\") "
      u"column=(type=number name=b dbname=\"b\"))\n"
      u"group(level=1 by=(1) sort=\"sum(b for group 1) D\")\n"
      u"compute(band=summary name=total expression=\"sum(a for all) + sum(a for all)\" "
      u"x=\"1\" y=\"1\" width=\"1\" height=\"1\")\n"
      u"compute(band=trailer.1 name=sub expression=\"avg(b for group 1)\" "
      u"x=\"1\" y=\"1\" width=\"1\" height=\"1\")\n"
      u"graph(band=summary name=g1 values=\"sum(a for graph)\" category=\"b\" "
      u"x=\"1\" y=\"1\" width=\"1\" height=\"1\")\n"
      u"graph(band=summary name=g2 values=\"sum(a for graph), count(b for graph)\" "
      u"category=\"b\" x=\"1\" y=\"1\" width=\"1\" height=\"1\")\n";
  Control r(text);
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  GFControl* c = r.c;
  /* equal report aggregates share one slot */
  ASSERT_NE(c->table->report_list, nullptr);
  EXPECT_EQ(c->table->report_list->count, 1);
  GFObject* total = nullptr;
  GFObject* sub = nullptr;
  for (GFObject* o = c->summary_band->first; o; o = o->next)
    if (lstrcmpiW(o->name, u"total") == 0) total = o;
  sub = c->groups->trailer.first;
  ASSERT_TRUE(total && sub);
  const GFExprNode* e = ((GFComputeObject*)total)->expression->expression;
  ASSERT_EQ(e->kind, GF_EK_ADD);
  EXPECT_EQ(static_cast<const GFExprBinary*>(e)->left->kind, GF_EK_AGGR_RESULT);
  EXPECT_EQ(((GFComputeObject*)sub)->expression->expression->kind, GF_EK_AGGR_RESULT);
  /* the group list holds the trailer's AVG and the sort key's SUM */
  ASSERT_NE(c->groups->aggregates, nullptr);
  EXPECT_EQ(c->groups->aggregates->count, 2);
  /* object ranges never share: each graph owns a run of the object list */
  auto* g1 = (GFGraphObject*)c->summary_band->first->next;
  auto* g2 = (GFGraphObject*)c->summary_band->last;
  EXPECT_EQ(g1->depend_first, 0);
  EXPECT_EQ(g1->depend_last, 1);
  EXPECT_EQ(g2->depend_first, 1);
  EXPECT_EQ(g2->depend_last, 3);
  std::u16string s = objtest::write(c);
  EXPECT_NE(s.find(u"expression=\"sum(a for all) + sum(a for all)\""), std::u16string::npos)
      << narrow(s);
  Control back(s);
  ASSERT_NE(back.c, nullptr) << narrow(back.error);
  EXPECT_EQ(objtest::write(back.c), s);
}

/* The result references of a tree in operand order: "kind range slot" each. */
std::string result_refs(const GFExprNode* node) {
  if (!node) return "";
  std::string out;
  if (node->kind == GF_EK_AGGR_RESULT || node->kind == GF_EK_CUMSUM_RESULT) {
    const auto* r = static_cast<const GFExprResultRef*>(node);
    out += std::to_string(node->kind) + " " + std::to_string(r->range) + " " + std::to_string(r->slot) + "; ";
  }
  for (int i = 0; i < gfExprChildCount(node); i++) out += result_refs(gfExprChildAt(node, i));
  return out;
}

/* Every compute's result references in the order the objects are walked, and the size of
 * each aggregate list. */
std::string bindings(GFControl* c) {
  std::string out;
  gfForEachObject(c, &out, [](GFControl*, GFObject* o, void* data) {
    auto* s = (std::string*)data;
    if (o->type == GF_OBJ_COMPUTE)
      *s += narrow(o->name) + ": " + result_refs(((GFComputeObject*)o)->expression->expression) + "\n";
    return 0;
  }, 0);
  for (GFGroup* g = c->groups; g; g = g->next)
    out += "group " + std::to_string(g->index) + " holds " +
           std::to_string(g->aggregates ? g->aggregates->count : 0) + "\n";
  out += "all holds " + std::to_string(c->table->report_list ? c->table->report_list->count : 0);
  return out;
}

/* A text written again compiles as a copy of its first compile, and the copies bind their
 * aggregates as the first one bound, without searching the lists. Each definition is bound
 * twice: with its texts repeated as written, and with each repeat spaced differently so
 * that it compiles on its own and binds by search; the slots must be the same. The cases
 * are those where giving a copy the earlier binding would be wrong: a cumulative sum that
 * joins a list stops its sharing, an expression given twice is replaced, aggregates that
 * never share, a list whose first binding came in a later band. */
TEST(ResolvePass, RepeatedTextsBindAsTextsCompiledApart) {
  struct Case {
    const char* what;
    std::vector<std::u16string> computes;  /* "band|expression" in the order written */
  } cases[] = {
      {"totals shared across groups and bands",
       {u"trailer.2|sum(a for group 2)", u"trailer.1|sum(a for group 1) + sum(b for group 1)",
        u"trailer.2|sum(a for group 2)", u"header.1|sum(a for group 1) + sum(b for group 1)",
        u"summary|sum(a for all) / sum(b for all)", u"trailer.1|sum(a for group 1) + sum(b for group 1)",
        u"summary|sum(a for all) / sum(b for all)", u"trailer.2|sum(a for group 2)"}},
      {"a cumulative sum joins the list between repeats",
       {u"trailer.1|sum(a for group 1)", u"trailer.1|cumulativesum(a for group 1)",
        u"trailer.1|sum(a for group 1)", u"summary|sum(a for group 1)",
        u"trailer.1|sum(a for group 1)"}},
      {"aggregates that never share",
       {u"trailer.1|large(a, b, 2 for group 1)", u"header.1|large(a, b, 2 for group 1)",
        u"header.1|large(a, b, 2 for group 1)", u"trailer.1|cumulativesum(b for group 2)",
        u"trailer.2|cumulativesum(b for group 2)", u"header.2|cumulativesum(b for group 2)"}},
      {"one aggregate twice in a text, beside another range",
       {u"trailer.1|sum(a for all) + sum(a for group 1) + sum(a for all)", u"header.1|sum(b for group 1)",
        u"trailer.1|sum(a for all) + sum(a for group 1) + sum(a for all)", u"summary|sum(b for all)",
        u"header.1|sum(a for all) + sum(a for group 1) + sum(a for all)"}},
      {"texts without aggregates", {u"detail|a + b", u"detail|a + b", u"trailer.1|a + b"}},
      /* a copy's aggregates become references in their own blocks: their DISTINCT lists
         and deep operands are freed (the test build stops on a block freed twice) */
      {"distinct totals and deep operands repeated",
       {u"trailer.1|count(a for group 1 distinct b) + sum(if(a > b, a, b * 2) for group 1)",
        u"summary|sum(a + b for all distinct a, b)",
        u"header.1|count(a for group 1 distinct b) + sum(if(a > b, a, b * 2) for group 1)",
        u"summary|sum(a + b for all distinct a, b)",
        u"trailer.1|count(a for group 1 distinct b) + sum(if(a > b, a, b * 2) for group 1)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::u16string written[2];
    for (int spaced = 0; spaced < 2; spaced++) {
      std::u16string& text = written[spaced];
      text = u"release 9; table(column=(type=number name=a dbname=\"a\") "
             u"column=(type=number name=b dbname=\"b\"))\n"
             u"group(level=1 by=(1)) group(level=2 by=(2))\n";
      int n = 0;
      for (const std::u16string& entry : c.computes) {
        size_t bar = entry.find(u'|');
        std::u16string expression = entry.substr(bar + 1);
        if (spaced) expression += std::u16string((size_t)n, u' ');  /* no two texts alike */
        std::u16string name = u"k" + std::u16string(1, (char16_t)(u'a' + n));
        /* the first expression given is replaced by the second */
        text += u"compute(band=" + entry.substr(0, bar) + u" name=" + name +
                u" expression=\"sum(b for group 1)\" expression=\"" + expression +
                u"\" x=\"" + std::u16string(1, (char16_t)(u'1' + n)) +
                u"\" y=\"1\" width=\"1\" height=\"1\")\n";
        n++;
      }
    }
    Control repeated(written[0]);
    Control apart(written[1]);
    ASSERT_NE(repeated.c, nullptr) << narrow(repeated.error);
    ASSERT_NE(apart.c, nullptr) << narrow(apart.error);
    EXPECT_EQ(bindings(repeated.c), bindings(apart.c));
  }
}

/* A crosstab's table columns take the crosstab object's source names in the resolution pass,
 * and the texts compiled from then on name the columns so: the compute names a source name,
 * so it compiles only where the columns were renamed. Every other case keeps the names the
 * table statement gave. */
TEST(ResolvePass, CrosstabColumnsTakeTheSourceNames) {
  struct Case {
    const char* what;
    const char16_t* processing;
    const char16_t* band;
    const char16_t* names;
    const char16_t* only;
    const char* columns;
  } cases[] = {
      {"one name a column", u"4", u"foreground", u"Place, Total", u"no", "Place Total"},
      {"a trailing comma", u"4", u"foreground", u"Place, Total,", u"no", "Place Total"},
      {"more names than columns", u"4", u"foreground", u"Place, Total, More", u"no", "region amount"},
      {"fewer names than columns", u"4", u"foreground", u"Place", u"no", "region amount"},
      {"an invalid name", u"4", u"foreground", u"Place, data", u"no", "region amount"},
      {"crosstab only", u"4", u"foreground", u"Place, Total", u"yes", "region amount"},
      {"a grid, not a crosstab", u"1", u"foreground", u"Place, Total", u"no", "region amount"},
      {"the object outside the foreground", u"4", u"detail", u"Place, Total", u"no", "region amount"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const std::u16string text =
        std::u16string(u"release 9;\ngridform(processing=") + k.processing + u")\n" +
        u"table(column=(type=char(10) name=region dbname=\"region\")\n"
        u" column=(type=number name=amount dbname=\"amount\")\n"
        u" retrieve=\"select region, amount from sales\")\n"
        u"compute(band=detail name=c expression=\"place + 'x'\" x=\"1\" y=\"1\" width=\"9\" height=\"9\")\n"
        u"crosstab(band=" + k.band + u" columns=\"region\" rows=\"region\" values=\"sum(amount for crosstab)\""
        u" sourcenames=\"" + k.names + u"\" crosstabonly=" + k.only + u")\n";
    Control r(text);
    ASSERT_NE(r.c, nullptr) << narrow(r.error);
    GFTable* table = r.c->table;
    ASSERT_EQ(table->column_count, 3);
    EXPECT_EQ(narrow(table->columns[1].name) + " " + narrow(table->columns[2].name), k.columns);
    bool renamed = std::string(k.columns) == "Place Total";
    GFComputeObject* c = nullptr;
    for (GFObject* o = r.c->detail_band->first; o; o = o->next)
      if (o->type == GF_OBJ_COMPUTE) c = (GFComputeObject*)o;
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->expression, nullptr);
    EXPECT_EQ((c->expression->flags & GF_ATTR_DEFERRED) == 0, renamed);
    /* texts compiled afterwards know the columns by the table's names only */
    r.c->flags_b |= GF_FB_QUIET;          /* the refused text shows no box */
    GFAttrValue* by_new = gfCompileExpr(r.c, u"total > 1", GF_ATTR_BOOL);
    GFAttrValue* by_old = gfCompileExpr(r.c, u"amount > 1", GF_ATTR_BOOL);
    EXPECT_EQ(by_new != nullptr, renamed);
    EXPECT_EQ(by_old != nullptr, !renamed);
    gfExprFree(r.c, by_new);
    gfExprFree(r.c, by_old);
  }
}

}  // namespace
