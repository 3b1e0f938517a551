/* test_control_stmts.cpp - the data statement (values by column type, the rows kept in
 * the syntax and written back), the htmltable and htmlgen statements, and the export.xml
 * statement. */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "data/data.h"
#include "expr/expr.h"
#include "model/htmlattrs.h"
#include "props/props.h"
#include "objects_fixture.h"

namespace {

using objtest::Control;

/* The value of column j of syntax row r, NULL for null. */
const void* value(GFControl* c, int r, int j) {
  // Rows are counted from 0 and columns from 1, so value(c, 0, 1) is column n of the first row. No
  // bounds are checked here, so a test has to assert the row count before it reads a row.
  GFTable* t = c->table;
  void* v = gfItemGet(c->heap, t, j, &t->syntax_rows[r]->slots[j]);
  gfItemRelease(c->heap, t, j, &t->syntax_rows[r]->slots[j], v);
  return v;  /* memory mode: the value stays where it is */
}

// The columns cover the value types, plus a computed column and a blob. Those last two take no
// value from a data statement, so a row is nine values although the table has eleven columns.
// Adding a column before them shifts the indexes and the row breaks that the tests below count on.
const char16_t* kTypes =
    u"release 9;\n"
    u"table(column=(type=number name=n dbname=\"n\") column=(type=char(10) name=s dbname=\"s\") "
    u"column=(type=long name=l dbname=\"l\") column=(type=ulong name=u dbname=\"u\") "
    u"column=(type=real name=r dbname=\"r\") column=(type=decimal(2) name=d dbname=\"d\") "
    u"column=(type=date name=dt dbname=\"dt\") column=(type=time name=tm dbname=\"tm\") "
    u"column=(type=datetime name=ts dbname=\"ts\") column=(compute=\"n * 2\" name=twice) "
    u"column=(type=blob name=b dbname=\"b\"))\n";

// The list holds 18 values and no row marks. Nine go to each row, so the statement makes 18 / 9 =
// 2 rows: the first filled, the second null throughout. The last null is in capitals to show that
// the word is matched in either case.
TEST(DataStatement, ValuesByColumnType) {
  Control r(std::u16string(kTypes) +
            u"data(1.5, \"a ~\"b~\"\", -3, 7, 0.25, 12.345, 2024-03-05, 12:30:01:000120, "
            u"2024-03-05 08:00:00, null, null, null, null, null, null, null, null, NULL)");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  GFTable* t = r.c->table;
  ASSERT_EQ(t->syntax_row_count, 2);
  // Compiling keeps the rows in the syntax and puts nothing in the primary buffer, which is why
  // value() reads syntax_rows.
  EXPECT_EQ(t->buffers[GF_PRIMARY].count, 0);
  EXPECT_EQ(*(const double*)value(r.c, 0, 1), 1.5);
  // In a quoted text ~" stands for a quote mark, so the kept value has the quotes without the
  // tildes.
  EXPECT_EQ(std::u16string((const WCHAR*)value(r.c, 0, 2)), u"a \"b\"");
  EXPECT_EQ(*(const int32_t*)value(r.c, 0, 3), -3);
  EXPECT_EQ(*(const uint32_t*)value(r.c, 0, 4), 7u);
  EXPECT_EQ(*(const float*)value(r.c, 0, 5), 0.25f);
  WCHAR text[40];
  vm_decimal_to_string(text, 40, (const VmDecimal*)value(r.c, 0, 6));
  EXPECT_EQ(narrow(text), "12.35");  /* rounded to the column's two decimals */
  const GFDateTime* date = (const GFDateTime*)value(r.c, 0, 7);
  // Years are kept from 1900 and months from 0: 2024 is kept as 124 and March as 2.
  EXPECT_EQ(date->year, 124);
  EXPECT_EQ(date->month, 2);
  // A date without a time, or a time without a date, is marked by a special value in the part it
  // lacks, so midnight can be told from no time. The next checks look at both sides of this.
  EXPECT_EQ(date->hour, GF_NO_TIME);
  const GFDateTime* time = (const GFDateTime*)value(r.c, 0, 8);
  EXPECT_EQ(time->year, GF_NO_DATE);
  // The six digits after the last colon are microseconds, so 000120 reads as 120.
  EXPECT_EQ(time->microseconds, 120);
  EXPECT_EQ(((const GFDateTime*)value(r.c, 0, 9))->hour, 8);
  // The loop stops at column 9 because columns 10 and 11, the computed one and the blob, got
  // nothing from the statement.
  for (int j = 1; j <= 9; j++) EXPECT_EQ(value(r.c, 1, j), nullptr) << j;
}

TEST(DataStatement, RefusedValues) {
  const char16_t* table =
      u"release 9; table(column=(type=number name=n dbname=\"n\") "
      u"column=(type=long name=l dbname=\"l\") column=(type=ulong name=u dbname=\"u\") "
      u"column=(type=date name=d dbname=\"d\") column=(type=char(5) name=s dbname=\"s\"))\n";
  // Each case is compiled after the same valid table, so the outcome depends on the data statement
  // alone. Several accepted cases give fewer than five values, which shows that a short row is no
  // error and that the refused short ones fail for a value they hold. The pair 2147483648 and
  // -2147483648 lies just outside and just on the edge of a 32-bit signed number.
  const struct {
    const char16_t* data;
    bool ok;
  } cases[] = {
      {u"data(1, 2, 3, 2024-01-31, \"x\")", true},
      {u"data(\"1\")", false},                      /* a string for a number column */
      {u"data(1, 2147483648)", false},              /* beyond LONG, not wrapped */
      {u"data(1, -2147483648)", true},
      {u"data(1, 2, -1)", false},                   /* ULONG has no negative values */
      {u"data(1, 2, 3, 12:00)", false},             /* a time for a date column */
      {u"data(1, 2, 3, 2024-02-30)", false},        /* no such day */
      {u"data(1, 2, 3, null, 5)", false},           /* a number for a char column */
      {u"data(nothing)", false},                    /* only null is a word */
      {u"data(1 2 3)", true},                       /* commas are optional */
      {u"data()", true},
  };
  for (const auto& c : cases) {
    Control r(std::u16string(table) + c.data);
    // EXPECT lets the remaining cases run after a failure, and the message shows the statement
    // with the compiler's error text.
    EXPECT_EQ(r.c != nullptr, c.ok) << narrow(c.data) << " " << narrow(r.error);
  }
  // The values need columns to take their types from, so a data statement in a definition without
  // a table is refused.
  Control no_table(u"release 9; data(1)");
  EXPECT_EQ(no_table.c, nullptr);
}

TEST(DataStatement, RowsAreWrittenAndReadBack) {
  // Again 18 values for two rows, picked for what is easily lost in writing: 4000000000 fits only
  // an unsigned 32-bit number, 0.1 and 1.1 have no exact binary form, and the second row gives a
  // time without seconds and a datetime column only a date.
  Control r(std::u16string(kTypes) +
            u"data(0.1, \"x~~y\", -3, 4000000000, 1.1, -0.5, 2024-03-05, 1:02:03, "
            u"1999-12-31 23:59:59:5, -1e300, null, null, 2, null, null, null, 00:00, "
            u"2000-01-01)");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  std::u16string s = objtest::write(r.c);
  // The writer has one spelling for a value, whatever the source used: a time gets seconds and six
  // fraction digits, so 00:00 becomes 0:00:00:000000. The fraction :5 means half a second and
  // comes out as 500000. The line break falls between the two rows, and the datetime that was
  // given only a date is written without a time.
  EXPECT_NE(s.find(u"data(0.1, \"x~~y\", -3, 4000000000, 1.1, -0.5, 2024-03-05, "
                   u"1:02:03:000000, 1999-12-31 23:59:59:500000,\r\n"
                   u"-1e+300, null, null, 2, null, null, null, 0:00:00:000000, 2000-01-01)\r\n"),
            std::u16string::npos)
      << narrow(s);
  Control back(s);
  ASSERT_NE(back.c, nullptr) << narrow(back.error) << "\n" << narrow(s);
  // Equal texts show that the written form is stable. The exact comparisons after it show that the
  // number texts carry enough digits to give back the same double and float.
  EXPECT_EQ(objtest::write(back.c), s);
  EXPECT_EQ(*(const double*)value(back.c, 0, 1), 0.1);
  EXPECT_EQ(*(const float*)value(back.c, 0, 5), 1.1f);
  EXPECT_EQ(*(const double*)value(back.c, 1, 1), -1e300);
}

TEST(HtmlStatements, HtmlTableRecordIsUpdatedBySecondStatement) {
  // The two statements fill one record: border goes from 1 to 3, cellpadding keeps the 2 of the
  // first statement and width is added by the second. The htmlgen statement in the next test
  // behaves differently.
  Control r(u"release 9; htmltable(border=\"1\" nowrap=\"yes\" stylesheet=\"a ~\"b~\"\" "
            u"cellpadding=\"2\")\nhtmltable(border=\"3\" width=\"100\")");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  auto* h = (GFHtmlTableAttrs*)r.c->html_table;
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->border->int_constant, 3);
  EXPECT_EQ(h->cell_padding->int_constant, 2);
  EXPECT_EQ(h->width->int_constant, 100);
  // The quoted yes is kept as a truth value, not as text, and an attribute that neither statement
  // names, such as the cell spacing, stays null.
  EXPECT_EQ(h->nowrap->kind, GF_ATTR_BOOL);
  EXPECT_EQ(narrow(h->style_sheet), "a \"b\"");
  EXPECT_EQ(h->cell_spacing, nullptr);
  // This definition has no table statement, yet the control is expected to have its symbols.
  ASSERT_NE(r.c->symbols, nullptr);
  // A number has to be quoted here: border=3 is refused where border="3" is accepted. The other
  // refused word, selflink, belongs to htmlgen and is unknown to htmltable.
  Control bad(u"release 9; htmltable(border=3)");
  EXPECT_EQ(bad.c, nullptr);
  Control unknown(u"release 9; htmltable(selflink=\"x\")");
  EXPECT_EQ(unknown.c, nullptr);
}

TEST(HtmlStatements, HtmlGenSlotsSelfLinkAndReset) {
  // The first statement sets browser and pagesize and the second names neither, so both must be
  // empty afterwards. The link arguments are a list parted by |, each a name, an equals sign and a
  // quoted expression.
  Control r(u"release 9; table(column=(type=number name=id dbname=\"id\"))\n"
            u"htmlgen(browser=\"IE\" pagesize=\"20\")\n"
            u"htmlgen(clientevents=\"yes\" tabindexbase=\"5\" selflink=\"page.asp\" "
            u"selflinkargs=\"key=~\"id~\"|name=~\"'x'~\"\")");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  auto* h = (GFHtmlGenAttrs*)r.c->html_gen;
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->browser, nullptr);  /* a second statement empties what it does not repeat */
  EXPECT_EQ(h->page_size, nullptr);
  EXPECT_EQ(h->client_events->kind, GF_ATTR_BOOL);
  EXPECT_EQ(h->tab_index_base->int_constant, 5);
  ASSERT_NE(h->self_link, nullptr);
  EXPECT_EQ(narrow(h->self_link->link->source), "page.asp");
  ASSERT_EQ(h->self_link->arg_count, 2);
  EXPECT_EQ(narrow(h->self_link->args[0].name), "key");
  // An argument's value is compiled as an expression and takes its kind from it: id is the number
  // column of the table above, 'x' is a string constant. Without the table the name id would have
  // no column to refer to.
  EXPECT_EQ(h->self_link->args[0].value->kind, GF_ATTR_NUMBER);
  EXPECT_EQ(h->self_link->args[1].value->kind, GF_ATTR_STRING);
  // The page state has its own page_size, apart from the attribute checked above. After a compile
  // it holds these starting values, with -1 for the first row and the page size and 0 for the
  // current row.
  EXPECT_EQ(h->page.first_row, -1);
  EXPECT_EQ(h->page.page_size, -1);
  EXPECT_EQ(h->page.current_row, 0);
  EXPECT_EQ(h->page.sort_text, nullptr);
  EXPECT_EQ(h->page.four_gl_web, 0);
  // The equals sign between key and its expression is missing, which makes the whole definition
  // fail.
  Control bad(u"release 9; htmlgen(selflinkargs=\"key ~\"id~\"\")");
  EXPECT_EQ(bad.c, nullptr);
}

TEST(HtmlStatements, WrittenAndReadBack) {
  Control r(u"release 9; table(column=(type=number name=id dbname=\"id\"))\n"
            u"htmltable(border=\"1\" generatecss=\"no\" stylesheet=\"x~\\y\")\n"
            u"htmlgen(objectname=\"o\" generatejavascript=\"yes\" pagesize=\"0~tid\" "
            u"selflink=\"p\" selflinkargs=\"a=~\"id~\"\" userjsfile=\"u.js\")");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  std::u16string s = objtest::write(r.c);
  EXPECT_NE(s.find(u"htmltable(border=\"1\" generateCSS=\"no\"  styleSheet=\"x~\\y\" )\r\n"
                   u"htmlgen(generateJavaScript=\"yes\" objectName=\"o\" pageSize=\"0\tid\" "
                   u"selfLink=\"p\"  selfLinkArgs=\"a=~\"id~\"\" userJSFile=\"u.js\" )\r\n"),
            std::u16string::npos)
      << narrow(s);
  Control back(s);
  ASSERT_NE(back.c, nullptr) << narrow(back.error);
  EXPECT_EQ(objtest::write(back.c), s);
}

/* An export.xml statement compiles: its templates and the template to use are kept in
 * order (a second statement adds its own), written back and read back alike; a word that
 * is no keyword, or a template without its parenthesis, is an error. */
TEST(ExportXmlStatement, KeptWrittenAndReadBack) {
  // The template to use is named before the template t2 itself appears, so the name cannot depend
  // on order. The second statement gives no usetemplate, and the t2 of the first must survive it.
  Control r(u"release 9; table(column=(type=number name=id dbname=\"id\"))\n"
            u"export.xml(usetemplate=\"t2\" template=(name=\"t1\" xml=\"<a k=~\"1~\"/>\") "
            u"template=(xml=\"<b/>\" name=\"t2\"))\n"
            u"export.xml(template=(name=\"t3\" xml=\"~~\"))");
  ASSERT_NE(r.c, nullptr) << narrow(r.error);
  const GFXmlTemplateList* list = r.c->export_xml;
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(narrow(list->use_template), "t2");
  std::string names;
  // The names and unescaped texts are joined in list order, so one comparison checks the count,
  // the order and the contents.
  for (const GFXmlTemplate* t = list->first; t; t = t->next) names += narrow(t->name) + "=" + narrow(t->xml) + ";";
  EXPECT_EQ(names, "t1=<a k=\"1\"/>;t2=<b/>;t3=~;");
  std::u16string s = objtest::write(r.c);
  // Two statements are written back as one, with name before xml even for t2, whose source has
  // them reversed. Quotes and tildes get their escapes again.
  EXPECT_NE(s.find(u"export.xml(useTemplate=\"t2\"  template=(name=\"t1\" xml=\"<a k=~\"1~\"/>\") "
                   u"template=(name=\"t2\" xml=\"<b/>\") template=(name=\"t3\" xml=\"~~\"))\r\n"),
            std::u16string::npos)
      << narrow(s);
  Control back(s);
  ASSERT_NE(back.c, nullptr) << narrow(back.error);
  EXPECT_EQ(objtest::write(back.c), s);
  // The third case shows that the words inside a template are checked too: size is no attribute of
  // one.
  for (const char16_t* bad : {u"export.xml(nosuch=\"x\")", u"export.xml(template=name=\"x\")",
                              u"export.xml(template=(name=\"x\" size=\"1\"))"}) {
    Control refused(std::u16string(u"release 9; table(column=(type=number name=id dbname=\"id\"))\n") + bad);
    EXPECT_EQ(refused.c, nullptr) << narrow(bad);
  }
}

}  // namespace
