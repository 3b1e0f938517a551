/* test_writer.cpp - the syntax writer: the text it writes for the control-level sections,
 * and the round trip (written text compiles to the same model and writes the same text). */
#include <gtest/gtest.h>

#include <string>

#include "objects_fixture.h"
#include "props/props.h"
#include "support/text.h"
#include "syntax/syntax.h"

namespace {

/* Compiles text and answers the syntax the writer produces for it ("" when it fails). */
std::u16string written(const char16_t* text, const VmAppContext* app = nullptr) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* c = gfCompile(text, error, app);
  if (!c) {
    // This records the failure without ending the test, so the caller goes on with an empty text
    // and its own comparisons fail too.
    ADD_FAILURE() << "does not compile: " << narrow(error);
    return u"";
  }
  // The text is taken as a string of its own before the control is freed, so callers have nothing
  // to release.
  std::u16string s = objtest::write(c);
  gfFreeControl(c);
  return s;
}

// The whole answer is compared, so attribute order, the space before a closing parenthesis and the
// CR LF line ends all count as part of the format.
TEST(SyntaxWriter, DefaultsOfABareDefinition) {
  EXPECT_EQ(narrow(written(u"release 9;")),
            "release 9;\r\n"
            "gridform ( units=0 timer_interval=0 color=1073741824 processing=0 "
            "print.orientation=0 print.margin.left=0 print.margin.right=0 print.margin.top=0 "
            "print.margin.bottom=0 print.paper.size=0 print.paper.source=0 selected.mouse=no "
            /* without a gridform statement collation is off, unlike its default */
            "print.collate=no)\r\n"
            "header(height=0 )\r\n"
            "summary(height=0 )\r\n"
            "footer(height=0 )\r\n"
            "detail(height=0 )\r\n");
}

// header[2] comes first in the source, yet the writer lists the chain by number. The header given
// without a number is the first of the chain.
TEST(SyntaxWriter, HeaderChainAndBandAttributes) {
  std::u16string s = written(
      u"release 9; header[2](height=20) header(height=72 color=\"536870912\") "
      u"detail(height=84 pointer=\"Arrow!\" height.autosize=yes)");
  // With a second header present the first is written as header[1], whereas a lone header is
  // written without an index, as in the bare definition above.
  EXPECT_NE(s.find(u"header[1](height=72 color=\"536870912\" )\r\n"
                   u"header[2](height=20 )\r\n"),
            std::u16string::npos)
      << narrow(s);
  // The search text ends in the parenthesis, so it finds only an unnumbered header and passes over
  // header[1](.
  EXPECT_EQ(s.find(u"header("), std::u16string::npos);
  // The two spaces before height.autosize belong to the expected text: one closes the pointer
  // piece and one opens the next.
  EXPECT_NE(s.find(u"detail(height=84 pointer=\"Arrow!\"  height.autosize=yes)\r\n"),
            std::u16string::npos)
      << narrow(s);
}

TEST(SyntaxWriter, LabelPieceReplacesRowsPerDetail) {
  std::u16string s = written(
      u"release 9; gridform(processing=2 rows_per_detail=3 label.name=\"Avery ~\"5160~\"\" "
      u"label.rows=10 label.shape=oval label.topdown=yes)");
  // Once the label piece is written it carries all of its attributes, so those the source left out
  // appear as 0 or no. The quotes in the name get their tildes back.
  EXPECT_NE(s.find(u" label.name=\"Avery ~\"5160~\"\" label.width=0 label.height=0 "
                   u"label.rows=10 label.rows.spacing=0 label.columns=0 "
                   u"label.columns.spacing=0 label.topdown=yes label.sheet=no "
                   u"label.shape=oval label.ellipse_height=0 label.ellipse_width=0"),
            std::u16string::npos)
      << narrow(s);
  // rows_per_detail=3 was given and accepted, but label output leaves it out.
  EXPECT_EQ(s.find(u"rows_per_detail"), std::u16string::npos);
}

TEST(SyntaxWriter, SettingsTheReaderAcceptsAreNotLost) {
  std::u16string s =
      written(u"release 9; gridform(message.title=\"My ~~app\" print.collate=no grid.color=255 "
              u"nouserprompt=yes print.columns=3 print.copies=2 font.bias=1)");
  // The leading space makes each piece match at the start of an attribute name, not in the middle
  // of a longer one.
  for (const char16_t* piece :
       {u" message.title=\"My ~~app\" ", u" print.collate=no", u" grid.color=255",
        u" nouserprompt=yes", u" print.columns=3", u" print.copies=2", u" font.bias=1"})
    EXPECT_NE(s.find(piece), std::u16string::npos) << narrow(piece) << " in " << narrow(s);
  // The source gives a column count but no width, and the writer adds no width of its own.
  EXPECT_EQ(s.find(u"print.columns.width"), std::u16string::npos);
}

/* Each definition, written and read again, writes the same text. */
TEST(SyntaxWriter, RoundTripIsStable) {
  const char16_t* definitions[] = {
      u"release 9;",
      u"release 9; gridform(units=2 color=255 processing=1 grid.lines=1 grid.columnmove=no "
      u"print.documentname=\"a\\~\"b~~c\" pointer=\"Cross!\" print.prompt=yes "
      u"print.buttons=yes print.preview.buttons=yes row.resize=2 timer_interval=100) "
      u"header[3](height=5) header[2](height=6) summary(color=\"0\ttoday()\") "
      u"sparse(names=\"a\tb~\"c\")",
      u"release 9; gridform(processing=7 units=2 richtext.toolbar=yes richtext.wordwrap=no "
      u"richtext.initialfile=\"x.rtf\") detail(text=\"{\\rtf1 ~\"q~\"}\") "
      u"header(text=\"h\") footer(text=\"f\")",
      u"release 9; gridform(processing=0 rows_per_detail=4 print.columns=2 "
      u"print.columns.width=300 print.preview=yes htmlgf=yes)",
  };
  for (const char16_t* text : definitions) {
    // The source is not compared, since the writer adds defaults and its own layout. A bare
    // "release 9;" grows a full gridform with print.collate=no; reading that back must keep
    // collation off, or the second text would differ from the first.
    std::u16string once = written(text);
    std::u16string twice = written(once.c_str());
    EXPECT_EQ(narrow(twice), narrow(once));
  }
}

// The attributes are deliberately not in the order the writer uses: the first column gives
// updatewhereclause before key, and type and name sit in other places than in the output. The
// values hold escaped quotes, tabs and colons that have to survive unchanged.
const char16_t table_definition[] =
    u"release 9;\n"
    u"table(column=(type=char(10) updatewhereclause=yes key=yes name=code dbname=\"t.code\" "
    u"validation=\"len(code) > 0\" validationmsg=\"'Code ~\"needed~\"'\" initial=\"x\")\n"
    u"column=(type=decimal(2) update=yes updatewhereclause=no name=amount dbname=\"amount\" "
    u"values=\"Low\t1/High\t2/\")\n"
    u"column=(type=long identity=yes name=id dbname=\"id\" criteria.dialog=yes)\n"
    u"column=(type=datetime name=stamp dbname=\"stamp\") "
    u"column=(type=ulong name=flags dbname=\"flags\")\n"
    u"retrieve=\"SELECT code, amount FROM t WHERE code = :c OR :c IS NULL AND id > :n\"\n"
    u"update=\"t\" updatewhere=2 updatekeyinplace=yes retrieve.asneeded=yes "
    u"data.storage=disk language=\"sql\"\n"
    u"arguments=((\"c\", string), (\"n\", numberlist))\n"
    u"insert.method=\"ins_t\" insert.method.type=SP "
    u"insert.method.arguments=((\"a\", COLUMN=(\"code\", NEW, IN)), (\"b\", UNUSED), "
    u"(\"e\", EXPRESSION=(\"amount * 2\")))\n"
    u"sort=\"code A, amount D\" filter=\"amount > 0\")";

TEST(SyntaxWriter, TableStatementPieces) {
  std::u16string s = written(table_definition);
  // These pieces show the writer's own order and layout. The id column gave no updatewhereclause
  // and is written with yes, while the amount column keeps its explicit no. The line break before
  // values and the doubled spaces before the closing parentheses are part of the format.
  for (const char16_t* piece :
       {u"table(column=(type=char(10) key=yes updatewhereclause=yes validation=\"len(code) > 0\" "
        u"validationmsg=\"'Code ~\"needed~\"'\" initial=\"x\" name=code dbname=\"t.code\"  )\r\n",
        u"column=(type=decimal(2) update=yes updatewhereclause=no name=amount dbname=\"amount\" "
        u"\r\n values=\"Low\t1/High\t2/\"  )\r\n",
        u"column=(type=long identity=yes updatewhereclause=yes criteria.dialog=yes name=id "
        u"dbname=\"id\"  )",
        u" retrieve=\"SELECT code, amount FROM t WHERE code = :c OR :c IS NULL AND id > :n\"\r\n",
        u" insert.method.type = SP insert.method = \"ins_t\" insert.method.arguments = "
        u"((\"a\", COLUMN=(\"code\", NEW, IN)), (\"b\", UNUSED), "
        u"(\"e\", EXPRESSION=(\"amount * 2\")))\r\n",
        u" update=\"t\" updatewhere=2 updatekeyinplace=yes\r\n",
        u" retrieve.asneeded=yes\r\n", u" data.storage=disk\r\n", u" language=\"sql\"",
        u" arguments=((\"c\", string), (\"n\", numberlist))\r\n",
        u" sort=\"code A, amount D\"\r\n", u" filter=\"amount > 0\"\r\n"})
    EXPECT_NE(s.find(piece), std::u16string::npos) << narrow(piece) << "\nin\n" << narrow(s);
  // The stamp and flags columns are in none of the pieces above; this comparison of the whole text
  // is what covers them.
  EXPECT_EQ(narrow(written(s.c_str())), narrow(s));
}

TEST(SyntaxWriter, SecondAnswerStartsWithALineFeed) {
  WCHAR error[GF_ERROR_TEXT_SIZE];
  GFControl* c = gfCompile(u"release 9;", error, nullptr);
  ASSERT_NE(c, nullptr);
  VM_HEAP out = vm_heap_create(0);
  GFDescribeContext d{};
  // One heap serves for both scratch and output, and the same context is passed to both calls, so
  // the second answer is added to the first.
  d.scratch_heap = d.out_heap = out;
  d.control = c;
  ASSERT_EQ(gfGenerateSyntax(&d), 0);
  // length is the total so far, so it has to be saved before the second call moves it on.
  int32_t first = d.length;
  ASSERT_EQ(gfGenerateSyntax(&d), 0);
  // The second answer begins at the index equal to the first one's length; the line feed there
  // separates the two.
  EXPECT_EQ(d.text[first], u'\n');
  // Past the line feed, the rest up to the terminator must equal the first answer, which is cut at
  // its saved length because the text now runs on.
  EXPECT_EQ(std::u16string(d.text + first + 1), std::u16string(d.text, (size_t)first));
  vm_heap_destroy(out);
  gfFreeControl(c);
}

}  // namespace
