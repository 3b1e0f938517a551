/* test_codetable.cpp - code tables: the entries a values text makes (doubled slashes,
 * entries without a TAB, the leading slash, first of a repeated key), a display text picked
 * back into its data text with "null!" storing null, the display text of items (null
 * entries, numbers through the default number format, date-only entries in either form),
 * the editor's text of a null item, and LOOKUPDISPLAY in expressions. */
#include <string>
#include <utility>
#include <vector>

#include "data/data.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "view/painters.h"
#include "view/window_fixture.h"

namespace {

const char16_t* const coded_columns =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=char(10) name=s dbname=\"s\" values=\"Alpha\tA/Beta\tB/None\tnull!/\")\n"
    u" column=(type=long name=n dbname=\"n\" values=\"One\t1/Two\t2/\")\n"
    u" column=(type=datetime name=d dbname=\"d\" values=\"Launch\t2024-03-05/\")\n"
    u" column=(type=char(10) name=p dbname=\"p\")\n"
    u" column=(type=datetime name=e dbname=\"e\" values=\"Launch\t2024-03-05/\")\n"
    u" retrieve=\"SELECT s, n, d, p, e FROM t\")\n"
    u"column(band=detail id=1 name=s x=\"1\" y=\"1\" width=\"40\" height=\"16\" tabsequence=10 "
    u"ddlb.limit=0)\n"
    u"column(band=detail id=2 name=n x=\"45\" y=\"1\" width=\"40\" height=\"16\" tabsequence=20 "
    u"format=\"0.00\" ddlb.limit=0)\n"
    u"column(band=detail id=3 name=d x=\"90\" y=\"1\" width=\"40\" height=\"16\" tabsequence=30 "
    u"format=\"yyyy-mm-dd\" ddlb.limit=0)\n"
    u"column(band=detail id=5 name=e x=\"180\" y=\"1\" width=\"40\" height=\"16\" tabsequence=50 "
    u"format=\"[shortdate]\" ddlb.limit=0)\n"
    u"column(band=detail id=4 name=p x=\"135\" y=\"1\" width=\"40\" height=\"16\" tabsequence=40)\n";

using Entries = std::vector<std::pair<std::string, std::string>>;

struct CodeTableTest : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    if (control) gfFree(control);
    compile(coded_columns);
    ASSERT_NE(create(), nullptr);
    ASSERT_EQ(gfRowInitialValues(control), 0);
    control->table->current_row = 0;
  }
  GFColumn* column(int id) { return &control->table->columns[id]; }
  /* The entries of a table made from values for column id. */
  Entries parse(int id, const char16_t* values) {
    GFColumn* c = column(id);
    WCHAR* kept = c->values;
    c->values = (WCHAR*)values;
    GFCodeTable* table = gfCodeTableParse(control, c);
    c->values = kept;
    Entries out;
    for (uint16_t i = 0; table && i < table->count; i++)
      out.emplace_back(narrow(table->entries[i].display), narrow(table->entries[i].data));
    gfCodeTableFree(control->heap, table);
    return out;
  }
  void store(int id, const char16_t* text) {
    void* value = text ? gfColumnValueFromText(control->heap, column(id), text) : nullptr;
    ASSERT_EQ(gfRowChangeValue(control, 0, id, value), 0);
  }
  std::string display(int id) {
    WCHAR buffer[64];
    gfItemDisplayText(control, buffer, 64, 0, id);
    return narrow(buffer);
  }
};

TEST_F(CodeTableTest, ValuesTextsMakeTheirEntries) {
  struct Case {
    const char16_t* values;
    Entries entries;
  };
  const Case cases[] = {
      {u"Alpha\tA/Beta\tB/", {{"Alpha", "A"}, {"Beta", "B"}}},
      {u"a//b\tx//y/", {{"a/b", "x/y"}}},                 /* a doubled slash is one slash */
      {u"One/Two", {{"One", "One"}, {"Two", "Two"}}},     /* no TAB: the same text twice */
      {u"/Lead\tL/", {{"Lead", "L"}}},                    /* one leading slash is passed over */
      {u"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.values));
    EXPECT_EQ(parse(1, c.values), c.entries);
  }
}

TEST_F(CodeTableTest, TablesAreMadeOnlyWhereTheStyleUsesThem) {
  GFColumn* plain = column(4);                  /* edit style, no values: no table */
  EXPECT_EQ(plain->code_table, nullptr);
  GFCodeTable* coded = column(1)->code_table;
  ASSERT_NE(coded, nullptr);
  EXPECT_EQ(coded->count, 3);
  /* a repeated key finds the first entry that has it */
  GFCodeTable* table = gfCodeTableGrow(control, nullptr, 0, u"First", 0);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(gfCodeTableGrow(control, table, 0, u"K", 1), nullptr);
  ASSERT_NE(gfCodeTableGrow(control, table, 1, u"Second", 0), nullptr);
  ASSERT_NE(gfCodeTableGrow(control, table, 1, u"K", 1), nullptr);
  ASSERT_EQ(gfCodeTableIndex(control, table), 0);
  EXPECT_EQ(narrow(gfCodeTableFindData(table, u"K")->display), "First");
  EXPECT_EQ(table->capacity, 51);             /* index + 51 slots */
  gfCodeTableFree(control->heap, table);
  EXPECT_EQ(gfCodeTableGrow(control, nullptr, 70000, u"x", 0), nullptr);
}

TEST_F(CodeTableTest, PickedDisplayTextsBecomeDataTexts) {
  struct Case {
    const char16_t* picked;
    const char* stored;                         /* NULL: null */
  };
  const Case cases[] = {{u"Alpha", "A"}, {u"None", nullptr}, {u"Gamma", "Gamma"}, {u"alpha", "alpha"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.picked));
    WCHAR* data = gfCodeTableDataValue(control, gfEditCopyText(control, c.picked), column(1));
    if (c.stored) {
      ASSERT_NE(data, nullptr);
      EXPECT_EQ(narrow(data), c.stored);
    } else {
      EXPECT_EQ(data, nullptr);
    }
    vm_mem_free(control->heap, data);
  }
  /* "null!" in any case stands for null */
  GFCodeTable* table = column(1)->code_table;
  WCHAR* upper = gfEditCopyText(control, u"NULL!");
  vm_mem_free(control->heap, table->entries[2].data);
  table->entries[2].data = upper;
  EXPECT_EQ(gfCodeTableDataValue(control, gfEditCopyText(control, u"None"), column(1)), nullptr);
}

TEST_F(CodeTableTest, ItemsShowTheirDisplayTexts) {
  store(1, u"B");
  EXPECT_EQ(display(1), "Beta");
  store(1, nullptr);
  EXPECT_EQ(display(1), "None");                /* the "null!" entry shows a null item */
  store(1, u"Q");
  EXPECT_EQ(display(1), "Q");                   /* no entry: the item itself */
  store(2, u"2");
  EXPECT_EQ(display(2), "Two");                 /* "2.00" is found as the plain "2" */
  store(2, u"7");
  EXPECT_EQ(display(2), "7.00");
  WCHAR small[3];
  store(1, u"A");
  gfItemDisplayText(control, small, 3, 0, 1);   /* never more than the buffer holds */
  EXPECT_EQ(narrow(small), "Al");
}

TEST_F(CodeTableTest, DateOnlyEntriesFindTheirDisplayInEitherForm) {
  store(3, u"2024-03-05");                      /* shown as written: the entry itself */
  store(5, u"2024-03-05");                      /* shown in the short date form: its twin */
  EXPECT_EQ(display(3), "Launch");
  EXPECT_EQ(display(5), "Launch");
  EXPECT_EQ(column(5)->code_table->count, 2);
}

TEST_F(CodeTableTest, TheEditorShowsTheNullEntryOfANullItem) {
  store(1, nullptr);
  control->table->current_column = 0;
  WCHAR* text = gfCurrentItemText(control);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(narrow(text), "None");
  vm_mem_free(control->heap, text);
}

TEST_F(CodeTableTest, LookupDisplayGivesTheDisplayTextInExpressions) {
  store(1, u"A");
  GFAttrValue* root = gfCompileExpr(control, u"lookupdisplay(s) + '/' + s", GF_ATTR_ANY);
  ASSERT_NE(root, nullptr);
  GFEvalContext ctx{control, 0, control->table};
  GFRefString* text = gfEvalString(root->expression, &ctx);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(narrow(text->text), "Alpha/A");
  gfRefStringRelease(control, text);
  ctx.row = 5;                                  /* outside the rows: null */
  EXPECT_EQ(gfEvalString(root->expression, &ctx), nullptr);
  gfExprFree(control, root);
}

}  // namespace
