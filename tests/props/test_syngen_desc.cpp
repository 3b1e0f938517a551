/* test_syngen_desc.cpp - definitions generated from a result-set description: every style
 * compiling and writing back to itself, computed entries, the crosstab totals, the nested
 * style's bare table, entries laid out from the information records of an existing
 * Gridform with its fonts, and names and texts that must not break the syntax. */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/info.h"
#include "syngen_support.h"

namespace {

/* A description of its own entries, laid out as GFResultSetDesc is (entries inline). */
struct Desc {
  std::vector<unsigned char> bytes;
  GFResultSetDesc* get() { return (GFResultSetDesc*)bytes.data(); }
  explicit Desc(int count, const GFDescPresentation* look = nullptr)
      : bytes(sizeof(GFResultSetDesc) + (size_t)count * sizeof(GFResultSetColumn)) {
    get()->presentation = look;
    get()->count = (int16_t)count;
  }
  GFResultSetColumn& operator[](int k) { return get()->entries[k]; }
  GFResultSetColumn& set(int k, const char16_t* name, uint8_t type, uint32_t length = 0) {
    GFResultSetColumn& e = get()->entries[k];
    std::memset(&e, 0, sizeof e);
    std::u16string n = name;
    n.copy((char16_t*)e.name, GF_DESC_NAME - 1);
    e.type = type;
    e.length = length;
    return e;
  }
};

/* Three entries as the criteria dialog describes a Gridform: a number, a text, a date. */
Desc staff(const GFDescPresentation* look = nullptr) {
  Desc d(3, look);
  d.set(0, u"dept_id", GF_DESC_NUMBER);
  d.set(1, u"name", 1, 10).label = u"Employee";
  d.set(2, u"salary", GF_DESC_DECIMAL).decimals = 2;
  return d;
}

std::string generate(GFResultSetDesc* desc, const char16_t* style, std::string* error = nullptr,
                     const char16_t* sql = u"select dept_id, name, salary from emp") {
  VM_HEAP heap = vm_heap_create(0);
  WCHAR buffer[256];
  WCHAR* text = gfSyntaxFromDesc(heap, 0, desc, sql, nullptr, style, buffer);
  if (error) *error = narrow(buffer);
  std::string out = text ? narrow(text) : "";
  if (text) gfSyntaxFree(heap, text);
  vm_heap_destroy(heap);
  return out;
}

TEST(SyngenDesc, EveryStyleCompilesAndWritesBackToItself) {
  const char16_t* styles[] = {
      u"style(type=tabular)", u"style(type=grid)", u"style(type=form)", u"style(type=form) gridform(rows_per_detail=2)",
      u"style(type=group) group(1) title(\"Staff\")", u"style(type=label)", u"style(type=graph)", u"style(type=ole)",
      u"style(type=crosstab) crosstab(numrows=1 numvalues=1 computations=\"sum\")", u"style(type=nested)",
      u"style(type=richtext)", u"gridform(rows_per_detail=2)", u"style(type=tabular headers=2)"};
  for (const char16_t* style : styles) {
    Desc d = staff();
    std::string error;
    std::string text = generate(d.get(), style, &error);
    ASSERT_FALSE(text.empty()) << narrow(style) << ": " << error;
    EXPECT_EQ(error, "") << narrow(style);
    std::string once = compile_and_write(text);
    EXPECT_EQ(compile_and_write(once), once) << narrow(style);
  }
}

TEST(SyngenDesc, TableComputedEntriesAndTheNestedStyle) {
  Desc d(3);
  d.set(0, u"id", GF_DESC_LONG);
  d.set(1, u"twice", GF_DESC_NUMBER).compute = u"id * 2";
  d.set(2, u"photo", GF_DESC_BLOB);
  std::string text = generate(d.get(), nullptr);
  /* the computed entry is no table column, but a computed field; the blob has a type */
  EXPECT_NE(text.find("\r\n\tcolumn=(type=long name=id dbname=\"id\")\r\n\tcolumn=(type=blob name=photo "
                      "dbname=\"photo\")\r\n\tretrieve=\"select dept_id, name, salary from emp\")"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("compute(band=detail expression = \"id * 2\" x="), std::string::npos) << text;
  EXPECT_NE(text.find("column(band=detail id=2 "), std::string::npos) << text;   /* the blob: table column 2 */
  compile_and_write(text);
  /* a nested style is only the table statement, unbound without a SELECT */
  text = generate(d.get(), u"style(type=nested)", nullptr, nullptr);
  EXPECT_NE(text.find("\tunbound=\"yes\")\r\nhtmltable("), std::string::npos) << text;
  EXPECT_EQ(text.find("column(band"), std::string::npos) << text;
  /* a procedure call is a procedure, not a retrieve */
  EXPECT_NE(generate(d.get(), nullptr, nullptr, u"execute staff").find("\tprocedure=\"execute staff\""),
            std::string::npos);
}

TEST(SyngenDesc, CrosstabTotalsByComputation) {
  Desc d(4);
  d.set(0, u"region", 1, 10);
  d.set(1, u"product", 1, 10);
  d.set(2, u"units", GF_DESC_LONG);
  d.set(3, u"revenue", GF_DESC_DECIMAL).decimals = 2;
  std::string text =
      generate(d.get(), u"style(type=crosstab) crosstab(numrows=2 numvalues=1 computations=\"sum\")");
  for (const char* part : {"group(level=1 header.height=1 trailer.height=", "by=( \"region\"))",
                           "expression=\"region + ~\" Total~\"\"", "compute(band=summary ",
                           "expression=\"~\"Grand Total~\"\"", "expression=\"sum(units for group 1)\"",
                           "expression=\"sum(revenue for group 1)\"", "expression=\"sum(units for all )\"",
                           "expression=\"sum(revenue for all )\""})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
  EXPECT_EQ(text.find("group(level=2"), std::string::npos) << "no group below the last level";
  compile_and_write(text);
  /* an unknown computation writes nothing for its column but the next name still serves the next */
  text = generate(d.get(), u"style(type=crosstab) crosstab(numrows=2 numvalues=2 computations=\"median\" \"max\")");
  EXPECT_EQ(text.find("(units for"), std::string::npos) << text;
  EXPECT_NE(text.find("expression=\"max(revenue for group 1)\""), std::string::npos) << text;
  EXPECT_NE(text.find("expression=\"max(revenue for all )\""), std::string::npos) << text;
  compile_and_write(text);
}

TEST(SyngenDesc, ErrorsEndWithoutText) {
  Desc d = staff();
  std::string error;
  EXPECT_EQ(generate(d.get(), u"style(type=nosuch)", &error), "");
  EXPECT_EQ(error, "Style string 'style(type=nosuch)' is not valid.");
  Desc wide(1001);
  for (int k = 0; k < 1001; k++) wide.set(k, u"c", GF_DESC_LONG);
  EXPECT_EQ(generate(wide.get(), nullptr, &error), "");
  EXPECT_EQ(error, "Cannot generate Gridform with more than 1000 columns.");
}

/* Names, labels and expressions from the description never end a quoted text or add an
 * attribute: the label and the database name come back as they were. */
TEST(SyngenDesc, NamesAndTextsCannotBreakTheSyntax) {
  Desc d(2);
  d.set(0, u"a\"b c~d", 1, 8).label = u"Say \"hi\"\nor ~bye";
  d.set(1, u"total", GF_DESC_NUMBER).compute = u"len(\"x\")";
  std::string text = generate(d.get(), u"style(type=grid)");
  EXPECT_NE(text.find("name=a_b_c_d dbname=\"a~\"b c~~d\")"), std::string::npos) << text;
  EXPECT_NE(text.find("text=\"Say ~\"hi~\"~r~nor ~~bye\""), std::string::npos) << text;
  std::string back = compile_and_write(text);
  EXPECT_NE(back.find("dbname=\"a~\"b c~~d\""), std::string::npos) << back;
  EXPECT_NE(back.find("expression=\"len(~\"x~\")\""), std::string::npos) << back;
}

/* With the look of an existing Gridform: its fonts, colours and borders, and entries laid
 * out from the information records of its objects (their edit styles included). */
TEST(SyngenDesc, PresentationAndInformationRecords) {
  GFDescFont text_font{u"-10", nullptr, u"700", u"1", nullptr, nullptr, u"0", u"2", u"2", u"Arial"};
  GFDescFont column_font{u"-8", nullptr, u"400", nullptr, u"1", nullptr, u"0", u"2", u"2", u"Courier New"};
  const WCHAR* background[2] = {u"0", u"65535"};
  GFDescPresentation look{};
  look.text_font = &text_font;
  look.column_font = &column_font;
  look.column_background = background;
  look.column_color = u"255";
  look.text_border = u"2";
  look.text_height = 60;
  GFInfoColumn mask{};
  mask.width = u"500";
  mask.height = u"70";
  mask.y = u"6";
  mask.format = u"###-##";
  mask.font.font = column_font;
  mask.alignment = u"1";
  mask.border = u"5";
  mask.color = u"0";
  mask.background = {u"1", u"16777215"};
  mask.edit_flags = (1u << 5) | (1u << 29) | (1u << 31);
  mask.edit_format = u"###-##";
  mask.display_column = u"1~~9";
  mask.limit = 3;
  GFInfoCompute bold{};
  bold.width = u"20";
  bold.height = u"70";
  bold.y = u"6";
  bold.font.font = text_font;
  bold.alignment = u"2";
  const void* mask_cell = &mask;
  const void* bold_cell = &bold;
  Desc d = staff(&look);
  d[0].information = &mask_cell;
  d.set(2, u"yearly", GF_DESC_NUMBER).compute = u"salary * 12";
  d[2].information = &bold_cell;
  std::string text = generate(d.get(), u"style(type=grid)");
  for (const char* part :
       {"font.face=\"Courier New\" font.height=\"-8\" font.weight=\"400\" font.charset=\"0\" font.pitch=\"2\" "
        "font.family=\"2\" font.underline=\"1\"",
        " background.mode=\"0\" background.color=\"65535\" color =\"255\" ",
        "font.face=\"Arial\" font.height=\"-10\" font.weight=\"700\"", "font.italic=\"1\"", "border =\"2\" ",
        "format=\"###-##\" editmask.required=yes editmask.spin=yes editmask.mask=\"###-##\" "
        "editmask.spinrange=\"1~~~~9\" editmask.spinincr=3 editmask.focusrectangle=no ",
        "id=1 x=\"", "y=\"6\" height=\"70\" width=\"", "border=\"5\" alignment=\"1\" color=\"0\" "
        "background.mode=\"1\" background.color=\"16777215\"  name=dept_id )",
        "compute(band=detail expression = \"salary * 12\" x=\"", " width= \""})
    EXPECT_NE(text.find(part), std::string::npos) << part << "\nin\n" << text;
  /* the headings take the presentation's text height */
  EXPECT_NE(text.find("y=\"8\" height=\"60\" "), std::string::npos) << text;
  std::string back = compile_and_write(text);
  EXPECT_NE(back.find("editmask.mask=\"###-##\""), std::string::npos) << back;
}

}  // namespace
