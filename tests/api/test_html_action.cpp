/* test_html_action.cpp - the context string of an interactive page and the page actions:
 * what the writer puts into a page for the rows a Gridform holds, what the reader takes from
 * posted texts (well-formed, malformed and hostile), and gfSetHTMLAction replaying posts on
 * a Gridform window: paging, the script's veto, keys, sort texts, and edits, appended and
 * deleted rows posted one page after another and written to a SQLite database. */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "html/html.h"
#include "api_fixture.h"
#include "data/query.h"
#include "html/context.h"
#include "model/htmlattrs.h"
#include "support/controls.h"
#include "support/text.h"

namespace {

/* id long key, name char(20), amount number; updates go to t. */
const char16_t* const page_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"htmlgen(pagesize=\"10\")\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes update=yes)\n"
    u" column=(type=char(20) name=name dbname=\"name\" update=yes)\n"
    u" column=(type=number name=amount dbname=\"amount\" update=yes)\n"
    u" retrieve=\"select id, name, amount from t order by id\" update=\"t\")\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"16\" tabsequence=10)\n"
    u"column(band=detail id=2 name=name x=\"50\" y=\"1\" width=\"80\" height=\"16\" tabsequence=20)\n"
    u"column(band=detail id=3 name=amount x=\"140\" y=\"1\" width=\"40\" height=\"16\" tabsequence=30)\n";

/* The primary rows as "id name amount|" (null as "~"), then the delete buffer's ids. */
std::string rows_of(GFControl* control) {
  std::string out;
  GFTable* table = control->table;
  // The marker "deleted:" is written even when the delete buffer is empty, so an expected text
  // ends in it when no row was deleted: two untouched rows read "1 n1 1.5|2 n2 3|deleted:". A
  // deleted row is written with all its columns like a primary one, which lets a test check the
  // values it was deleted with.
  for (int b : {GF_PRIMARY, GF_DELETE}) {
    if (b == GF_DELETE) out += "deleted:";
    for (int32_t r = 0; r < table->buffers[b].count; r++) {
      GFRow* row = table->buffers[b].rows[r];
      // Columns count from 1 and slot 0 is passed over, because column_count includes that slot: a
      // table of three columns has a column_count of 4 and the last column written is 3.
      for (int c = 1; c < table->column_count; c++) {
        // What gfItemGet answers has to go back through gfItemRelease with the same column and
        // slot. The text is therefore made in a local buffer first, and the release runs on each
        // pass, for a null item too.
        void* v = gfItemGet(control->heap, table, c, &row->slots[c]);
        int type = table->columns[c].type;
        char text[64] = "~";
        // The %g form drops a trailing ".0", so an amount of 3 reads "3" here while the same value
        // read from the SQLite file reads "3.0"; the two kinds of expected text can't be
        // exchanged. Types other than long, number and char come out as "?", so a test that must
        // see those values needs another dump.
        if (v && type == GF_TYPE_LONG) std::snprintf(text, sizeof text, "%d", *(int32_t*)v);
        else if (v && type == GF_TYPE_NUMBER) std::snprintf(text, sizeof text, "%g", *(double*)v);
        else if (v && type == GF_TYPE_CHAR) std::snprintf(text, sizeof text, "%s", narrow((const WCHAR*)v).c_str());
        else if (v) std::snprintf(text, sizeof text, "?");
        gfItemRelease(control->heap, table, c, &row->slots[c], v);
        out += text;
        out += c + 1 < table->column_count ? " " : "|";
      }
    }
  }
  return out;
}

/* The context a page of the control writes now (the generation's stamp taken as a page
 * takes it). */
std::u16string page_context(GFControl* control) {
  // Each call makes settings and a target of its own and leaves a new stamp in
  // control->html_stamp. A test that posts one page twice must therefore keep the string from a
  // single call: a second call gives the context of a later generation, not the same page again.
  auto* settings = new GFHtmlSettings;
  EXPECT_EQ(gfHtmlSettingsInit(settings, control), 0);
  CGF_HtmlGenerator* target = gfHtmlMakeTarget(settings, -1, -1);
  EXPECT_NE(target, nullptr);
  // Without a target nothing else holds the settings, so they are freed and deleted here. Once a
  // target exists this function deletes the target alone and doesn't touch the settings again.
  if (!target) {
    gfHtmlSettingsFree(settings);
    delete settings;
    return u"";
  }
  target->control = control;
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  target->WriteContext(&out);
  // The text is copied by its length before the buffer is freed, so the answered string doesn't
  // depend on the buffer or on the target.
  std::u16string text(gfWideBufText(&out), (size_t)out.length);
  gfWideBufFree(&out);
  delete target;
  return text;
}

// Fixture for tests that post to a Gridform window. A test that needs a second instance destroys
// the window, clears the pointer and calls make again, which stands for a server that has lost the
// instance that wrote the page. The row store calls in make count rows from 0, while the window
// calls in the tests count them from 1.
struct HtmlActionTest : ApiTest {
  /* The page definition with rows ids 1..n, names "n<id>", amounts id * 1.5. */
  void make(int n, const char16_t* text = page_definition) {
    // The rows go into the store between compiling and creating the window. Rows stored this way
    // count as unchanged, not as edits: the context written after make(3) holds a stamp and no
    // record. Tests rely on this to tell their own changes from the starting rows.
    compile(text, 0);
    for (int r = 0; r < n; r++) {
      int32_t id = r + 1;
      double amount = id * 1.5;
      std::u16string name = u"n" + widen(std::to_string(id));
      ASSERT_EQ(gfRowStoreCopy(control, r, 1, &id), 0);
      ASSERT_EQ(gfRowStoreCopy(control, r, 2, name.c_str()), 0);
      ASSERT_EQ(gfRowStoreCopy(control, r, 3, &amount), 0);
    }
    ASSERT_NE(create(), nullptr);
  }
  // The page state lives in the control's HTML generation attributes, so it lasts from one action
  // to the next and tests can set a first row or page size directly. The reference is good only
  // while the current control exists.
  GFHtmlPageState& page() { return ((GFHtmlGenAttrs*)control->html_gen)->page; }
  // An empty context is passed as a null pointer, which is how a test runs an action without a
  // post. It follows that this helper can't post an empty text; that case is covered by the
  // reader's own table.
  int32_t act(const char16_t* action, const std::u16string& context = u"") {
    return gfSetHTMLAction(window, action, context.empty() ? nullptr : context.c_str());
  }
};

/* ---- Writer ------------------------------------------------------------------------------------ */

TEST_F(HtmlActionTest, WriterContextOfAnUnchangedGridformIsItsHeaderAndStamp) {
  make(3);
  auto* settings = new GFHtmlSettings;
  ASSERT_EQ(gfHtmlSettingsInit(settings, control), 0);
  // The stamp is set by hand after the settings are initialised, so the whole text can be
  // compared: first row 0 gives "(htmlgf 0)" and the stamp, with no records behind it, gives "(7
  // )".
  settings->generationStamp = 7;
  CGF_HtmlGenerator* target = gfHtmlMakeTarget(settings, -1, -1);
  ASSERT_NE(target, nullptr);
  target->control = control;
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  target->WriteContext(&out);
  EXPECT_EQ(narrow(gfWideBufText(&out)), "(htmlgf 0)(7 )");
  gfWideBufFree(&out);
  delete target;
}

TEST_F(HtmlActionTest, WriterRecordsEveryKindOfRowChange) {
  // The twelve columns put most item types into one context, so that one expected text covers the
  // quoting and the number, date and time forms together. Changes are made through the window
  // calls, which mark items as edited, on top of values placed in the store, which serve as the
  // originals.
  make(4, u"release 9;\n"
          u"table(column=(type=char(10) name=a dbname=\"a\" key=yes)\n"
          u" column=(type=char(10) name=b dbname=\"b\")\n"
          u" column=(type=number name=c dbname=\"c\")\n"
          u" column=(type=blob name=d dbname=\"d\")\n"
          u" column=(type=timestamp name=e dbname=\"e\")\n"
          u" column=(type=date name=f dbname=\"f\")\n"
          u" column=(type=time name=g dbname=\"g\")\n"
          u" column=(type=datetime name=h dbname=\"h\")\n"
          u" column=(type=decimal(2) name=i dbname=\"i\")\n"
          u" column=(type=long name=j dbname=\"j\")\n"
          u" column=(type=ulong name=k dbname=\"k\")\n"
          u" column=(type=real name=l dbname=\"l\")\n"
          u" update=\"t\")\n");
  GFTable* table = control->table;
  // Twelve columns and slot 0 make 13.
  ASSERT_EQ(table->column_count, 13);
  /* row 0 deleted; row 1 gets a new key and b; row 3 is new: a null, b "a'b", typed values */
  ASSERT_EQ(gfRowStoreCopy(control, 0, 1, u"k~0"), 0);
  ASSERT_EQ(gfRowStoreCopy(control, 1, 1, u"k1"), 0);
  ASSERT_EQ(gfSetItemString(window, 2, 1, u"k1 new"), 0);
  ASSERT_EQ(gfSetItemString(window, 2, 2, u"x\"y\r\nz"), 0);
  // Deleting row 1 moves the edited second row up, so its record says row 0. Three rows are then
  // left and the insert with row 0 appends: the window call answers 4, counted from 1, and the
  // record says 3, counted from 0.
  ASSERT_EQ(SendMessageW(window, GFM_DELETEROW, 0, 1), 1);
  int32_t row = (int32_t)SendMessageW(window, GFM_INSERTROW, 0, 0);
  ASSERT_EQ(row, 4);
  ASSERT_EQ(gfSetItemString(window, row, 1, nullptr), 0);
  ASSERT_EQ(gfSetItemString(window, row, 2, u"a'b"), 0);
  double c = 0.1;
  VmDateTime f{}, g{}, h{};
  ASSERT_EQ(vm_datetime_parse(&f, u"2024-02-29", VM_DT_DATE), 0);
  ASSERT_EQ(vm_datetime_parse(&g, u"07:08:09.000012", VM_DT_TIME), 0);
  // The posted forms differ from the texts parsed here: a colon, not a point, stands before six
  // digits of microseconds, so 07:08:09.000012 becomes 07:08:09:000012, and a date-time without a
  // fraction still gets :000000. The year 0999 checks that the leading zero is kept.
  ASSERT_EQ(vm_datetime_parse(&h, u"0999-12-31 23:59:58", VM_DT_DATETIME), 0);
  VmDecimal i{};
  ASSERT_EQ(vm_decimal_parse(&i, u"-12.5"), 0);
  int32_t j = -7;
  // This value doesn't fit a signed 32-bit number, so writing it through the long path would give
  // a negative text. The float below must come out as 0.1, not as the longer digits it shows when
  // widened to a double.
  uint32_t k = 4000000000u;
  float l = 0.1f;
  ASSERT_EQ(gfSetItemDouble(window, row, 3, &c), 0);
  ASSERT_EQ(gfSetItemDateTime(window, row, 6, &f), 0);
  ASSERT_EQ(gfSetItemDateTime(window, row, 7, &g), 0);
  ASSERT_EQ(gfSetItemDateTime(window, row, 8, &h), 0);
  ASSERT_EQ(gfSetItemDecimal(window, row, 9, &i), 0);
  ASSERT_EQ(gfSetItemLong(window, row, 10, &j), 0);
  ASSERT_EQ(gfSetItemULong(window, row, 11, &k), 0);
  ASSERT_EQ(gfSetItemReal(window, row, 12, &l), 0);
  GFWideText out;
  gfWideBufInit(&out, nullptr);
  gfHtmlContextRowChanges(&out, control, 42);
  /* the key as retrieved (the kept original), only changed columns, blob and timestamp
     columns left out, texts escaped */
  EXPECT_EQ(narrow(gfWideBufText(&out)),
            "(42 (DeleteRow ((1 0 'k~~0')))"
            "(ModifyRow 0 ((1 0 'k1')) ((1 0 'k1 new')(2 0 'x~\"y~r~nz')))"
            "(InsertRow 3 ((1 1 )(2 0 'a~'b')(3 0 '0.1')(6 0 '2024-02-29')(7 0 '07:08:09:000012')"
            "(8 0 '0999-12-31 23:59:58:000000')(9 0 '-12.5')(10 0 '-7')(11 0 '4000000000')(12 0 '0.1'))))");
  gfWideBufFree(&out);
}

TEST_F(HtmlActionTest, WriterTakesOneStampPerGenerationAndOnlyWhenItWritesAContext) {
  make(1);
  uint32_t before = control->html_stamp;
  std::u16string head, body;
  /* a page without a context (the plain page of Describe and Save As) keeps the stamp */
  WCHAR *h = nullptr, *b = nullptr;
  int32_t hc = 0, hl = 0, bc = 0, bl = 0;
  // The head and body come back as blocks from the heap given in the call and the test frees both.
  // The stamp is compared only after this page was made, to show that making a page doesn't by
  // itself use up a number.
  ASSERT_EQ(gfGenerateHtmlPage(control, 1, 1, control->heap, 0, &h, &hc, &hl, &b, &bc, &bl), 0);
  vm_mem_free(control->heap, h);
  vm_mem_free(control->heap, b);
  EXPECT_EQ(control->html_stamp, before);
  std::u16string first = page_context(control);
  uint32_t stamp = control->html_stamp;
  EXPECT_NE(stamp, 0u);
  EXPECT_NE(stamp, before);
  EXPECT_EQ(first, u"(htmlgf 0)(" + widen(std::to_string(stamp)) + u" )");
  page_context(control);
  EXPECT_NE(control->html_stamp, stamp) << "a new generation, a new stamp";
  /* stamps never repeat and never reach the sign bit, even from the last number on */
  std::vector<uint32_t> seen;
  // The same previous number is given a thousand times, so the function can't rely on its argument
  // alone to make the answers differ. After sorting, equal stamps would be neighbours, and the two
  // ends give the range: above 0 and at most 0x7FFFFFFF. The reader refuses a negative stamp, so a
  // larger one could not be posted back.
  for (int n = 0; n < 1000; n++) seen.push_back(gfHtmlNewStamp(0));
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
  EXPECT_GT(seen.front(), 0u);
  EXPECT_LE(seen.back(), 0x7FFFFFFFu);
}

/* ---- Reader ------------------------------------------------------------------------------------ */

struct ReadCase {
  // One text for the reader and what it must leave behind. For a text that doesn't read only the
  // refusal is compared, so the other members of such a case have no effect. An expected sort of
  // NULL compares as an empty text.
  const char16_t* text;
  bool reads;
  int32_t first_row;
  // Records of the second group, which begins with the stamp, count as stamped; those of the third
  // group count as client. Settings such as row, sortString or PageNext are not records: the case
  // with "(row 4)" and a sort text expects 3 stamped, 0 client.
  int stamped, client;                    /* records kept */
  int32_t current_row;
  const char* sort;                       /* NULL none */
};

TEST_F(HtmlActionTest, ReaderTakesWellFormedTextsAndRefusesTheOthers) {
  make(0);
  const ReadCase cases[] = {
      {u"(htmlgf 3)", true, 3, 0, 0, -1, nullptr},                  /* the header alone */
      {u" ( htmlgf\r\n0 ) ( 9 ) ( ) ", true, 0, 0, 0, -1, nullptr},  /* blanks are free */
      {u"(htmlgf 0)(9 (DeleteRow ((1 0 'a')))(InsertRow 2 ((1 1 )(2 0 'x~'y')))(ModifyRow -1 () ((2 0 '')))) "
       u"((row 4)(sortString 'name A')(PageNext)())",
       true, 0, 3, 0, 4, "name A"},
      {u"(htmlgf 0)(9 )((rOw 2)(SORTSTRING 'id D'))", true, 0, 0, 0, 2, "id D"},   /* any case */
      {u"(htmlgf 0)(9 (DeleteRow)(InsertRow 1 ((2 5 'x'))(ModifyRow 1 ((1 0 'a'))))", false, 0, 0, 0, -1, nullptr},
      {u"(htmlgf 0)(9 (DeleteRow)(DeleteRow ((1 0 'a'))))", true, 0, 1, 0, -1, nullptr},   /* the first dropped */
      {u"(htmlgf 0)(9 (Unknown))", true, 0, 0, 0, -1, nullptr},
      {u"(htmlgf 0)(9 (Unknown 1))", false, 0, 0, 0, -1, nullptr},  /* its ")" must follow */
      {u"", false, -1, 0, 0, -1, nullptr},
      {u"(7 0)", false, -1, 0, 0, -1, nullptr},                     /* no name */
      {u"(htmlgf x)", false, -1, 0, 0, -1, nullptr},
      {u"(htmlgf 0", false, -1, 0, 0, -1, nullptr},
      {u"(htmlgf 0)(9 ", false, 0, 0, 0, -1, nullptr},
      {u"(htmlgf 0)(-9 )", false, 0, 0, 0, -1, nullptr},            /* no negative stamp */
      {u"(htmlgf 0)(99999999999 )", false, 0, 0, 0, -1, nullptr},   /* too large */
      {u"(htmlgf 0)(9 )()()", false, 0, 0, 0, -1, nullptr},         /* a third group */
      {u"(htmlgf 0)(9 ) trailing", false, 0, 0, 0, -1, nullptr},
      {u"(htmlgf 0)(9 (DeleteRow ((1 0 'open", false, 0, 0, 0, -1, nullptr},
      {u"(htmlgf 0)(9 (DeleteRow ((70000 0 'a'))))", false, 0, 0, 0, -1, nullptr},   /* column past 16 bits */
      {u"(htmlgf 0)(9 (DeleteRow ((1 1 'a'))))", false, 0, 0, 0, -1, nullptr},       /* null with a text */
      {u"(htmlgf 0)(9 (InsertRow 2147483648 ()))", false, 0, 0, 0, -1, nullptr},
      /* row numbers whose 1-based row would pass 32 bits, and one of 20 digits */
      {u"(htmlgf 2147483646)", true, 2147483646, 0, 0, -1, nullptr},
      {u"(htmlgf 2147483647)", false, -1, 0, 0, -1, nullptr},
      {u"(htmlgf 0)(9 (InsertRow 2147483647 ((1 1 ))))", false, 0, 0, 0, -1, nullptr},
      {u"(htmlgf 0)(9 (ModifyRow 2147483647 () ((1 1 ))))", false, 0, 0, 0, -1, nullptr},
      {u"(htmlgf 0)(9 )((row 2147483647))", false, 0, 0, 0, -1, nullptr},
      {u"(htmlgf 0)(9 (InsertRow 18446744073709551617 ((1 1 ))))", false, 0, 0, 0, -1, nullptr},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(narrow(c.text));
    GFHtmlContext parser;
    ASSERT_EQ(gfHtmlContextInit(&parser, control), 1);
    EXPECT_EQ(gfHtmlContextParse(&parser, c.text) != 0, c.reads);
    if (c.reads) {
      EXPECT_EQ(parser.first_row, c.first_row);
      EXPECT_EQ(parser.stamped.count, c.stamped);
      EXPECT_EQ(parser.client.count, c.client);
      EXPECT_EQ(parser.current_row, c.current_row);
      EXPECT_EQ(parser.sort_string ? narrow(parser.sort_string) : "", c.sort ? c.sort : "");
    }
    // The group is noted before the free, since the parser is not to be read afterwards. The live
    // block count is then checked for refused texts as well, so a text that breaks off in the
    // middle of a record must not leave its half-built parts in the control's heap.
    VM_GROUP group = parser.group;
    gfHtmlContextFree(&parser);
    EXPECT_EQ(vm_memgroup_live_blocks(control->heap, group), 0u);
  }
}

TEST_F(HtmlActionTest, ReaderKeepsRecordsAsWrittenAndReadsTheWritersTextBack) {
  make(0);
  GFHtmlContext parser;
  ASSERT_EQ(gfHtmlContextInit(&parser, control), 1);
  // A value is (column null-flag text). The flag 1 with no text means null and leaves the text
  // pointer null, which differs from an empty text. In the quoted text a tilde escapes the next
  // character: 'a~~b~"~n' is read as a, tilde, b, double quote, newline.
  ASSERT_TRUE(gfHtmlContextParse(&parser, u"(htmlgf 0)(1 (ModifyRow 5 ((1 0 '7')) ((2 0 'a~~b~\"~n')(3 1 ))))"));
  ASSERT_EQ(parser.stamped.count, 1);
  auto* record = (GFHtmlContextAction*)parser.stamped.items[0];
  EXPECT_EQ(record->kind, GF_HTML_RECORD_MODIFY);
  EXPECT_EQ(record->row, 5);
  ASSERT_EQ(record->keys.count, 1);
  ASSERT_EQ(record->values.count, 2);
  auto* key = (GFHtmlContextValue*)record->keys.items[0];
  auto* text = (GFHtmlContextValue*)record->values.items[0];
  auto* null = (GFHtmlContextValue*)record->values.items[1];
  EXPECT_EQ(key->column, 1);
  EXPECT_EQ(narrow(key->text), "7");
  EXPECT_EQ(std::u16string(text->text), u"a~b\"\n");
  EXPECT_EQ(null->column, 3);
  EXPECT_EQ(null->text, nullptr);
  gfHtmlContextFree(&parser);
}

TEST_F(HtmlActionTest, ReaderOfAHugeTextGrowsWithItOnly) {
  make(0);
  // Fifty thousand small records check that the reader copes with a count far above a normal page
  // and drops none. The second text is 200000 opening brackets: a reader that called itself for
  // each one could use up the stack before reaching the end.
  std::u16string text = u"(htmlgf 0)(1 ";
  for (int i = 0; i < 50000; i++) text += u"(DeleteRow ((1 0 '" + widen(std::to_string(i)) + u"')))";
  text += u")";
  GFHtmlContext parser;
  ASSERT_EQ(gfHtmlContextInit(&parser, control), 1);
  EXPECT_TRUE(gfHtmlContextParse(&parser, text.c_str()));
  EXPECT_EQ(parser.stamped.count, 50000);
  gfHtmlContextFree(&parser);
  /* thousands of unclosed groups: refused at the end of the text, nothing nested */
  std::u16string open = u"(htmlgf 0)(1 " + std::u16string(200000, u'(');
  ASSERT_EQ(gfHtmlContextInit(&parser, control), 1);
  EXPECT_FALSE(gfHtmlContextParse(&parser, open.c_str()));
  gfHtmlContextFree(&parser);
}

/* ---- Page actions ----------------------------------------------------------------------------- */

struct PagingCase {
  // One action from a given first row. The first row counts from 0, but the answer of AppendRow is
  // the new row counted from 1.
  const char16_t* action;
  int rows;
  int32_t first_row;
  int32_t expected_first;
  int32_t answer;
};

// With a page of 10, PageNext adds 10 unless that passes the rows: 0 becomes 10, but 20 of 25 rows
// stays. PagePrior stops at 0, so 5 becomes 0. PageLast shows the last ten, 25 - 10 = 15.
// AppendRow to 25 rows answers 26 and moves to 26 - 10 = 16; with 3 rows the result would be
// negative and becomes 0.
TEST_F(HtmlActionTest, PagingMovesTheFirstRowByPages) {
  const PagingCase cases[] = {
      {u"PageNext", 25, 0, 10, 0},   {u"PageNext", 25, 20, 20, 0},   /* the last page stays */
      {u"pagenext", 25, 10, 20, 0},  {u"PagePrior", 25, 5, 0, 0},
      {u"PagePrior", 25, 20, 10, 0}, {u"PageFirst", 25, 20, 0, 0},
      {u"PageLast", 25, 0, 15, 0},   {u"PageLast", 4, 0, 0, 0},
      {u"AppendRow", 25, 0, 16, 26}, {u"AppendRow", 3, 0, 0, 4},
      /* a first row near 2^31, as a post may give it: no page arithmetic passes 32 bits */
      {u"PageNext", 25, 2147483646, 2147483646, 0}, {u"PagePrior", 25, 2147483646, 2147483636, 0},
  };
  for (const PagingCase& c : cases) {
    SCOPED_TRACE(narrow(c.action) + " " + std::to_string(c.rows) + " " + std::to_string(c.first_row));
    make(c.rows);
    page().first_row = c.first_row;
    EXPECT_EQ(act(c.action), c.answer);
    EXPECT_EQ(page().first_row, c.expected_first);
    EXPECT_EQ(page().page_size, 10);
    // The case ends with its window gone and both pointers cleared, so the next make starts from a
    // new control and no page state carries over.
    DestroyWindow(window);
    window = nullptr;
    control = nullptr;
  }
}

TEST_F(HtmlActionTest, ActionsThatAreNotAllowedOrNotKnownChangeNothing) {
  // The table names no update table, so Update has nowhere to write and answers -2. ModifyRow and
  // Row have a meaning inside a context but are no actions, and get the same -5 as an unknown
  // name. DeleteRow is a real action that fails here because the post gives no current row.
  make(3, u"release 9;\n"
          u"htmlgen(pagesize=\"10\")\n"
          u"table(column=(type=long name=id dbname=\"id\" key=yes) column=(type=char(20) name=name dbname=\"name\")\n"
          u" column=(type=number name=amount dbname=\"amount\"))\n"
          u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"16\" tabsequence=10)\n");
  std::string before = rows_of(control);
  EXPECT_EQ(act(u"Update"), -2) << "no update table";
  EXPECT_EQ(act(u"ModifyRow"), -5);
  EXPECT_EQ(act(u"Row"), -5);
  EXPECT_EQ(act(u"Launch"), -5);
  EXPECT_EQ(act(u"DeleteRow", u"(htmlgf 0)(1 )"), -5) << "a post without its row deletes no row";
  EXPECT_EQ(rows_of(control), before);
  EXPECT_EQ(gfSetHTMLAction(nullptr, u"PageNext", nullptr), -5);
  EXPECT_EQ(gfSetHTMLAction(owner, u"PageNext", nullptr), -5);
}

TEST_F(HtmlActionTest, ReplayAppliesStampedChangesOnlyToAnotherInstance) {
  make(3);
  ASSERT_EQ(gfSetItemString(window, 2, 2, u"kept"), 0);
  ASSERT_EQ(SendMessageW(window, GFM_INSERTROW, 0, 0), 4);
  int32_t nine = 9;
  ASSERT_EQ(gfSetItemLong(window, 4, 1, &nine), 0);
  // The post has two parts. The writer's part carries the edit of row 2 and the inserted row under
  // the page's stamp; the part added by hand is what the client typed, an amount of 9 for id 2.
  // The stamp lets the receiver tell whether it already holds the first part.
  std::u16string posted = page_context(control) + u"((ModifyRow 1 ((1 0 '2')) ((3 0 '9'))))";
  const std::string expected = "1 n1 1.5|2 kept 9|3 n3 4.5|9 ~ ~|deleted:";
  /* the instance that made the page holds its changes: only the client's are replayed */
  EXPECT_EQ(act(nullptr, posted), 0);
  EXPECT_EQ(rows_of(control), expected);
  /* a fresh instance gets both */
  DestroyWindow(window);
  window = nullptr;
  make(3);
  EXPECT_EQ(act(nullptr, posted), 0);
  EXPECT_EQ(rows_of(control), expected);
  // Replayed changes must arrive as edits and not as retrieved values. Asked with column 0, the
  // changed row answers 1, and the row that was inserted and then filled answers 3.
  EXPECT_EQ(gfGetItemStatus(window, 2, 0, 0), 1);
  EXPECT_EQ(gfGetItemStatus(window, 4, 0, 0), 3);
  /* RETRIEVE applies nothing of a context (no database here: no rows come) */
  DestroyWindow(window);
  window = nullptr;
  make(3);
  // The answer is left unchecked because no connection is set. What matters is that the name
  // "kept", carried by the stamped part, doesn't show up in the rows.
  act(u"Retrieve", posted);
  EXPECT_EQ(rows_of(control).find("kept"), std::string::npos);
}

TEST_F(HtmlActionTest, APagePostedAgainToTheInstanceThatMadeItChangesNothingTwice) {
  make(3);
  ASSERT_EQ(SendMessageW(window, GFM_INSERTROW, 0, 0), 4);
  int32_t nine = 9;
  ASSERT_EQ(gfSetItemLong(window, 4, 1, &nine), 0);
  ASSERT_EQ(gfSetItemString(window, 4, 2, u"nine"), 0);
  /* page 2 carries the new row among its stamped changes */
  std::u16string page2 = page_context(control) + u"((ModifyRow 0 ((1 0 '1')) ((2 0 'one'))))";
  const std::string expected = "1 one 1.5|2 n2 3|3 n3 4.5|9 nine ~|deleted:";
  EXPECT_EQ(act(u"PageNext", page2), 0);
  EXPECT_EQ(rows_of(control), expected);
  // Called for its effect alone: it moves the control's stamp past the one in page2. Comparing a
  // post with the latest stamp only would now take page2 for a stranger's page and replay its
  // InsertRow, giving a second row with id 9.
  page_context(control);                  /* page 3 made: a later generation */
  EXPECT_EQ(act(u"PageNext", page2), 0) << "page 2 again (Back, then Submit)";
  EXPECT_EQ(rows_of(control), expected);
  /* another instance has none of the page's changes: it takes them all */
  DestroyWindow(window);
  window = nullptr;
  make(3);
  EXPECT_EQ(act(nullptr, page2), 0);
  EXPECT_EQ(rows_of(control), expected);
}

TEST_F(HtmlActionTest, ADeletedRowOfATableWithoutKeysIsFoundByItsValues) {
  const char16_t* keyless =
      u"release 9;\n"
      u"detail(height=20)\n"
      u"table(column=(type=long name=id dbname=\"id\" update=yes)\n"
      u" column=(type=char(20) name=name dbname=\"name\" update=yes)\n"
      u" column=(type=number name=amount dbname=\"amount\" update=yes)\n"
      u" update=\"t\")\n"
      u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"16\" tabsequence=10)\n"
      u"column(band=detail id=2 name=name x=\"50\" y=\"1\" width=\"80\" height=\"16\" tabsequence=20)\n";
  make(3, keyless);
  ASSERT_EQ(SendMessageW(window, GFM_DELETEROW, 0, 2), 1);
  // After the deletion of row 2 the old third row is row 2, so this edits id 3. The edit shows
  // that a deletion and a change can travel in the same stamped part.
  ASSERT_EQ(gfSetItemString(window, 2, 2, u"edited"), 0);
  std::u16string posted = page_context(control);
  // With no key column the record must carry the values of all the columns to identify the row
  // again. The amount 2 * 1.5 is written as '3', and the lookup has to match it against the stored
  // double.
  EXPECT_NE(posted.find(u"(DeleteRow ((1 0 '2')(2 0 'n2')(3 0 '3')))"), std::u16string::npos) << narrow(posted);
  const std::string expected = "1 n1 1.5|3 edited 4.5|deleted:2 n2 3|";
  DestroyWindow(window);
  window = nullptr;
  make(3, keyless);
  EXPECT_EQ(act(nullptr, posted), 0);
  EXPECT_EQ(rows_of(control), expected);
  /* the page posted again to the same fresh kind of instance: the post goes through each time */
  DestroyWindow(window);
  window = nullptr;
  make(3, keyless);
  EXPECT_EQ(act(u"PageNext", posted + u"((row 0))"), 0);
  EXPECT_EQ(rows_of(control), expected);
}

TEST_F(HtmlActionTest, APagePostedToASharerFindsAndChangesTheSharedRowsByKey) {
  make(3);
  // The second compile and create replace the fixture's window and control, so the first pair is
  // kept aside. The rows belong to the primary, hence the results are read from primary_control
  // although the post goes to the sharer's window. Row -1 in the records gives no usable row
  // number, so just the keys can find the rows.
  HWND primary = window;
  GFControl* primary_control = control;
  compile(page_definition, 0);
  ASSERT_NE(create(), nullptr);
  ASSERT_EQ(gfShareData(primary, window), 0);
  EXPECT_EQ(act(nullptr, u"(htmlgf 0)(1 )((DeleteRow ((1 0 '2')))(ModifyRow -1 ((1 0 '3')) ((2 0 'three')))"
                         u"(ModifyRow -1 ((2 0 'n1')) ((3 0 '7'))))"),
            0);
  EXPECT_EQ(rows_of(primary_control), "1 n1 7|3 three 4.5|deleted:2 n2 3|");
  // Sharing ends before the sharer is destroyed, and the fixture's members are set back to the
  // primary so that the usual teardown deals with the window that remains.
  gfShareDataOff(window);
  DestroyWindow(window);
  window = primary;
  control = primary_control;
}

TEST_F(HtmlActionTest, ScriptMayRefuseTheActionAfterTheContextWasApplied) {
  make(25);
  ASSERT_EQ(gfSetEventFlags(window, 0, 0x200000u), 0);
  // The script's answer 1 refuses the action, which then answers -4 and doesn't turn the page. The
  // posted edit was applied before the script was asked, and it stays. With the answer cleared,
  // the same PageNext goes through and moves the first row from 0 to 10.
  answers[GFN_HTMLACTION] = 1;
  std::u16string posted = u"(htmlgf 0)(1 )((ModifyRow 0 ((1 0 '1')) ((2 0 'edited'))))";
  EXPECT_EQ(act(u"PageNext", posted), -4);
  EXPECT_EQ(page().first_row, 0);
  EXPECT_EQ(rows_of(control).substr(0, 11), "1 edited 1.");
  ASSERT_EQ(of(GFN_HTMLACTION).size(), 1u);
  answers.clear();
  EXPECT_EQ(act(u"PageNext"), 0);
  EXPECT_EQ(page().first_row, 10);
}

struct RowActionCase {
  const char* name;
  std::u16string client;
  int32_t answer;
  std::string rows;                       /* after; "" unchanged */
};

TEST_F(HtmlActionTest, RowRecordsFindTheirRowsByKeysAsTypedLiterals) {
  const std::string unchanged = "1 n1 1.5|2 n2 3|3 n3 4.5|deleted:";
  // Key texts are converted to the type of their column and compared as values, never evaluated. '
  // 2 ' reads as the number 2 and finds its row, while '1 or 1=1' and 'id' are no numbers and are
  // refused. The injected text key is a valid text that no row holds, so it ends in the same -5.
  // Record rows count from 0: InsertRow 0 goes before the first row and 99 is taken as the end.
  const RowActionCase cases[] = {
      {"modify by key", u"(ModifyRow 0 ((1 0 '3')) ((2 0 'three')(3 0 '-0.25')))", 0,
       "1 n1 1.5|2 n2 3|3 three -0.25|deleted:"},
      {"modify by its row when the key is null", u"(ModifyRow 1 ((1 1 )) ((2 0 'two')))", 0,
       "1 n1 1.5|2 two 3|3 n3 4.5|deleted:"},
      {"empty keys: the record's row", u"(ModifyRow 2 () ((3 1 )))", 0, "1 n1 1.5|2 n2 3|3 n3 ~|deleted:"},
      {"empty keys, no such row", u"(ModifyRow 7 () ((3 1 )))", -5, ""},
      {"empty keys, no row", u"(DeleteRow ())", -5, ""},
      {"delete by key", u"(DeleteRow ((1 0 '2')))", 0, "1 n1 1.5|3 n3 4.5|deleted:2 n2 3|"},
      {"delete by a key with blanks", u"(DeleteRow ((1 0 ' 2 ')))", 0, "1 n1 1.5|3 n3 4.5|deleted:2 n2 3|"},
      {"delete, no such key", u"(DeleteRow ((1 0 '9')))", -5, ""},
      {"key of another column", u"(DeleteRow ((2 0 'n3')))", 0, "1 n1 1.5|2 n2 3|deleted:3 n3 4.5|"},
      {"injected key", u"(DeleteRow ((1 0 '1 or 1=1')))", -5, ""},
      {"injected text key", u"(DeleteRow ((2 0 'x~' or ~'1~'=~'1')))", -5, ""},
      {"key expression", u"(DeleteRow ((1 0 'id')))", -5, ""},
      {"key past the columns", u"(DeleteRow ((4 0 '1')))", -5, ""},
      {"value that is no number", u"(ModifyRow 0 ((1 0 '1')) ((3 0 '12abc')))", -5, ""},
      {"value past 32 bits", u"(ModifyRow 0 ((1 0 '1')) ((1 0 '4294967296')))", -5, ""},
      {"a later bad value changes nothing before it",
       u"(ModifyRow 0 ((1 0 '1')) ((2 0 'first')))(ModifyRow 1 ((1 0 '2')) ((3 0 'nan')))", -5, ""},
      {"insert appends past the end", u"(InsertRow 99 ((1 0 '4')(2 0 'four')))", 0,
       "1 n1 1.5|2 n2 3|3 n3 4.5|4 four ~|deleted:"},
      {"insert before row 1", u"(InsertRow 0 ((1 0 '0')))", 0, "0 ~ ~|1 n1 1.5|2 n2 3|3 n3 4.5|deleted:"},
  };
  for (const RowActionCase& c : cases) {
    SCOPED_TRACE(c.name);
    make(3);
    EXPECT_EQ(act(nullptr, u"(htmlgf 0)(1 )(" + c.client + u")"), c.answer);
    // An empty expected text stands for the starting rows. For the case of two records with a bad
    // second one this means that the first, valid record must leave no trace either.
    EXPECT_EQ(rows_of(control), c.rows.empty() ? unchanged : c.rows);
    DestroyWindow(window);
    window = nullptr;
  }
}

/* ---- Keys found through the replay's index ------------------------------------------------------ */

/* A column of every type that has literals; no key declared (posted keys name any column). */
const char16_t* const key_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(10) name=code dbname=\"code\")\n"
    u" column=(type=number name=amount dbname=\"amount\")\n"
    u" column=(type=decimal(2) name=price dbname=\"price\")\n"
    u" column=(type=date name=day dbname=\"day\")\n"
    u" column=(type=datetime name=at dbname=\"at\")\n"
    u" column=(type=time name=clock dbname=\"clock\")\n"
    u" column=(type=real name=ratio dbname=\"ratio\")\n"
    u" column=(type=ulong name=big dbname=\"big\"))\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"16\" tabsequence=10)\n";

/* Rows 1..8 by column (NULL: null): ids 1 twice, codes differing by case and trailing
 * blanks, the null number written as a value, a row of nulls. */
const char16_t* const key_rows[][9] = {
    {u"1", u"abc", u"1", u"1.00", u"2024-01-02", u"2024-01-02 10:00:00", u"10:00:00", u"0.1", u"7"},
    {u"2", u"abc  ", u"2.5", u"2.5", u"2024-01-03", u"2024-01-03", u"10:00:00.5", u"0.5", u"4294967295"},
    {u"3", u"ABC", u"-2.5", u"-2.5", u"2024-01-02", u"2024-01-02 00:00:00.000001", u"23:59:59", u"-0.5", u"0"},
    {u"4", u"x~y'z", u"1000", u"0", u"1999-12-31", u"1999-12-31 23:59:59", u"00:00:00", u"0", u"1"},
    {u"5", u"zero", u"1.7976931348623157e308", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {u"6", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {u"1", u"dup", u"0", u"1", u"2024-01-02", u"2024-01-02 10:00:00", u"10:00:00", u"0.1", u"7"},
    {u"8", u"", u"0.1", u"0.1", u"2024-02-29", u"2024-02-29 12:30:00", u"12:30:00", u"1e3", u"8"},
};

// Fixture with one column for each type that has literals and rows chosen to collide: equal ids,
// codes that differ in case or trailing blanks, and nulls. Where a key could match more than one
// row, the tests expect the first.
struct KeyIndexTest : HtmlActionTest {
  void make_keyed() {
    compile(key_definition, 0);
    ASSERT_NE(create(), nullptr);
    for (const auto& texts : key_rows) {
      int32_t row = (int32_t)gfSendMessage(window, GFM_INSERTROW, 0, 0);
      ASSERT_GT(row, 0);
      // The items are set by the same text reader that posted values go through, so stored value
      // and posted key are converted alike. A null pointer in the table stores a null.
      for (int c = 1; c <= 9; c++) ASSERT_EQ(gfHtmlSetItemFromText(control, c, row, texts[c - 1]), 0) << c;
    }
  }
  /* Every row as its items' texts ("~" null). */
  std::string dump() {
    std::string out;
    int32_t rows = (int32_t)gfSendMessage(window, GFM_ROWCOUNT, 0, 0);
    for (int32_t r = 1; r <= rows; r++) {
      for (int16_t c = 1; c <= 9; c++) {
        WCHAR text[80] = {0};
        // The answer -6 marks a null item, which keeps it apart from an empty text. This dump is
        // needed beside rows_of because that one writes "?" for decimals, dates, times, reals and
        // ulongs; in exchange it doesn't show the delete buffer.
        int answer = gfGetItemString(window, r, c, text, 80, GF_PRIMARY, 0);
        out += answer == -6 ? "~" : narrow(text);
        out += c < 9 ? " " : "|";
      }
    }
    return out;
  }
};

/* The records of a posted client part, parsed (they live as long as the parser). */
struct Posted {
  // The parser takes its memory from the control's heap, so a Posted has to end before the window
  // is destroyed. This is why the tests keep it in an inner block that closes before
  // DestroyWindow.
  GFHtmlContext parser;
  Posted(GFControl* control, const std::u16string& records) {
    EXPECT_EQ(gfHtmlContextInit(&parser, control), 1);
    std::u16string text = u"(htmlgf 0)(1 )(" + records + u")";
    EXPECT_EQ(gfHtmlContextParse(&parser, text.c_str()), 1) << narrow(records);
  }
  ~Posted() { gfHtmlContextFree(&parser); }
  const GFHtmlContextAction* at(int32_t i) const {
    // An index past the records gives null instead of reading outside the list, so a text that
    // lost a record shows up as a failed check.
    return i < parser.client.count ? (const GFHtmlContextAction*)parser.client.items[i] : nullptr;
  }
};

/* The rows with every item's status and each row's status word, so that a record put back
 * shows as unchanged only when its marks are back too. */
std::string rows_and_marks(GFControl* control, HWND window) {
  std::string out = rows_of(control);
  GFTable* table = control->table;
  // The row array counts from 0 and gfGetItemStatus from 1, hence the r - 1. The status of column
  // 0 is written too, beside the row's own status word.
  for (int32_t r = 1; r <= table->buffers[GF_PRIMARY].count; r++) {
    out += " row" + std::to_string(r) + ":" + std::to_string(table->buffers[GF_PRIMARY].rows[r - 1]->header.status);
    for (int16_t c = 0; c < table->column_count; c++) out += "," + std::to_string(gfGetItemStatus(window, r, c, GF_PRIMARY));
  }
  return out;
}

TEST_F(HtmlActionTest, AModifyRecordSetsAllItsValuesOrNone) {
  /* row 2, its amount changed before (kept changed), its id a key */
  const struct {
    // The values are set in the order they are written, so the cases fail at the first, a middle
    // and the last value to see how much had to be undone. In the case that sets the name twice,
    // the put-back must restore "n2", the value before the record, and not "a", the value before
    // the second set.
    const char* name;
    const char16_t* values;
    int32_t answer;
  } cases[] = {
      {"all set", u"(2 0 'new')(1 0 '7')(3 0 '5')", 0},
      {"the first value names no column", u"(9 0 'x')(2 0 'new')(3 0 '5')", GF_BAD_COLUMN},
      {"a middle value is no number", u"(2 0 'new')(3 0 'abc')(1 0 '7')", GF_BAD_ARGUMENT},
      {"the last value names no column", u"(2 0 'new')(1 0 '7')(9 0 'x')", GF_BAD_COLUMN},
      {"the last value of the key is past 32 bits", u"(2 0 'new')(3 0 '5')(1 0 '4294967296')", GF_BAD_ARGUMENT},
      {"a value set twice, then one that fails", u"(2 0 'a')(2 0 'b')(3 0 'x')", GF_BAD_ARGUMENT},
  };
  std::string before;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(3);
    double amount = 9;
    // Row 2 starts with an edited amount of 9. An undo that cleared the marks instead of restoring
    // them would turn this item back to unchanged, and the later comparison would show it.
    ASSERT_EQ(gfSetItemDouble(window, 2, 3, &amount), 0);
    before = rows_and_marks(control, window);
    {
      // The empty key list makes the record go by its row number, 1, which is the second row.
      Posted posted(control, u"(ModifyRow 1 () (" + std::u16string(c.values) + u"))");
      EXPECT_EQ(gfHtmlApplyRowAction(window, control, posted.at(0), nullptr), c.answer);
    }
    if (c.answer == 0)
      EXPECT_EQ(rows_of(control), "1 n1 1.5|7 new 5|3 n3 4.5|deleted:");
    else
      EXPECT_EQ(rows_and_marks(control, window), before) << "a record that failed kept values or marks";
    DestroyWindow(window);
    window = nullptr;
  }

  /* out of memory at every allocation of a record of three values: all of them, or none */
  make(3);
  double amount = 9;
  ASSERT_EQ(gfSetItemDouble(window, 2, 3, &amount), 0);
  before = rows_and_marks(control, window);
  const std::u16string record = u"(ModifyRow 1 () ((2 0 'new')(1 0 '7')(3 0 '5')))";
  std::string after;
  size_t count = 0;
  {
    Posted posted(control, record);
    // The number of allocations of one successful call sets the range for the loop below, which
    // then fails the first, the second and so on up to that count. The state reached here is kept
    // as the only result a later success may have.
    size_t start = vm_test_allocation_count();
    ASSERT_EQ(gfHtmlApplyRowAction(window, control, posted.at(0), nullptr), 0);
    count = vm_test_allocation_count() - start;
    after = rows_and_marks(control, window);
  }
  DestroyWindow(window);
  window = nullptr;
  int failed = 0;
  for (size_t n = 1; n <= count && !HasFailure(); n++) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
    make(3);
    ASSERT_EQ(gfSetItemDouble(window, 2, 3, &amount), 0);
    {
      Posted posted(control, record);
      size_t refused = vm_test_failed_allocations();
      // The failure is armed for this single call and switched off at once, because the test's own
      // strings and the dumps also allocate and must not be hit.
      vm_test_fail_allocation(n);
      int answer = gfHtmlApplyRowAction(window, control, posted.at(0), nullptr);
      vm_test_fail_allocation(0);
      bool hit = vm_test_failed_allocations() != refused;
      // A call may succeed although an allocation failed, provided its result is complete. If it
      // fails, an allocation must really have been refused, and rows and marks must be as they
      // were before the record.
      if (answer == 0) {
        EXPECT_EQ(rows_and_marks(control, window), after);
      } else {
        failed++;
        EXPECT_TRUE(hit);
        EXPECT_EQ(rows_and_marks(control, window), before) << "a record that ran out of memory kept values or marks";
      }
    }
    DestroyWindow(window);
    window = nullptr;
  }
  // Guards against a loop that never reached the failing path, in which case the checks inside
  // would have passed without testing anything.
  EXPECT_GT(failed, 0);
}

TEST_F(HtmlActionTest, AModifyRecordRefusedInQueryModePutsBackOnlyWhereItSet) {
  make(3);
  // In query mode the window holds criteria in place of the data rows. The record sets an amount
  // and then fails on a name of 26 letters, so its put-back has to act on the criteria. Leaving
  // query mode afterwards shows whether any old value was written into the data rows instead.
  ASSERT_TRUE(gfToggleQueryMode(control, 0));
  std::string criteria = rows_of(control);
  /* the amount is set, then the name is refused as longer than char(20) */
  EXPECT_EQ(act(nullptr, u"(htmlgf 0)(1 )((ModifyRow 0 () ((3 0 '5')(2 0 'abcdefghijklmnopqrstuvwxyz'))))"),
            GF_BAD_ARGUMENT);
  EXPECT_EQ(rows_of(control), criteria);
  ASSERT_TRUE(gfToggleQueryMode(control, 0));
  EXPECT_EQ(rows_of(control), "1 n1 1.5|2 n2 3|3 n3 4.5|deleted:") << "the data rows took a put-back";
}

TEST_F(KeyIndexTest, KeysFindTheFirstRowWhoseValuesEqualThem) {
  make_keyed();
  struct Case {
    const char16_t* keys;
    int32_t row;                          /* 1-based, 0 none, -5 refused */
  };
  // Among the rules checked: all keys of a record must hold, so id 1 with code 'dup' finds row 7
  // and not row 1; trailing blanks don't count but leading ones and case do; '1.004' is rounded to
  // the column's two places and equals 1.00. The largest double finds no row because the stored
  // one counts as null, which is also why the null key of that column finds row 5 before row 6.
  const Case cases[] = {
      {u"(1 0 '1')", 1},                  /* two rows hold id 1: the first */
      {u"(1 0 ' 1 ')", 1},
      {u"(1 0 '8')", 8},
      {u"(1 0 '9')", 0},
      {u"(2 0 'abc')", 1},                /* 'abc  ' of row 2 equals it too */
      {u"(2 0 'abc   ')", 1},
      {u"(2 0 'ABC')", 3},
      {u"(2 0 ' abc')", 0},
      {u"(2 0 'abcx')", 0},
      {u"(2 0 'ab')", 0},
      {u"(2 0 'x~~y~'z')", 4},
      {u"(2 0 '')", 8},
      {u"(2 0 '  ')", 8},
      {u"(2 1 )", 6},
      {u"(3 0 '1.0')", 1},
      {u"(3 0 '2.50')", 2},
      {u"(3 0 '-2.5')", 3},
      {u"(3 0 '-0')", 7},
      {u"(3 0 '1e3')", 4},
      {u"(3 0 '0.1')", 8},
      {u"(3 1 )", 5},                     /* the null number stored counts as null */
      {u"(3 0 '1.7976931348623157e308')", 0},
      {u"(4 0 '1')", 1},
      {u"(4 0 '-2.50')", 3},
      {u"(4 0 '0.10')", 8},
      {u"(4 0 '1.004')", 1},              /* read as a value of decimal(2), as a posted value is */
      {u"(3 0 '1,000')", 4},              /* a number text in the regional form */
      {u"(4 1 )", 5},
      {u"(5 0 '2024-01-02')", 1},
      {u"(5 0 '2024-02-29')", 8},
      {u"(5 1 )", 5},
      {u"(6 0 '2024-01-03')", 2},         /* a date-time without its time is midnight */
      {u"(6 0 '2024-01-03 00:00:00')", 2},
      {u"(6 0 '2024-01-02')", 0},
      {u"(6 0 '2024-01-02 00:00:00.000001')", 3},
      {u"(6 0 '2024-01-02 10:00:00')", 1},
      {u"(7 0 '10:00:00')", 1},
      {u"(7 0 '10:00:00.5')", 2},
      {u"(7 0 '00:00:00')", 4},
      {u"(7 0 '23:59:59')", 3},
      {u"(8 0 '0.1')", 1},                /* the posted text read as the column's type */
      {u"(8 0 '-0.5')", 3},
      {u"(8 0 '1000')", 8},
      {u"(8 0 '-0')", 4},
      {u"(9 0 '4294967295')", 2},
      {u"(9 0 '0')", 3},
      {u"(1 0 '1')(2 0 'dup')", 7},
      {u"(1 0 '1')(2 0 'ABC')", 0},
      {u"(2 0 'dup')(1 0 '1')(3 0 '0')", 7},
      {u"(1 0 '6')(2 1 )(3 1 )(6 1 )", 6},
      {u"(2 1 )(3 1 )", 6},
      {u"(1 0 '1')(1 0 '1')", 1},
      {u"(1 0 'x')", -5},
      {u"(1 0 '1.5')", -5},
      {u"(5 0 '2024-13-01')", -5},
      {u"(5 0 '12345-01-01')", 0},        /* a date of the type, held by no row */
      {u"(99 0 '1')", -5},
      {u"(9 0 '-1')", -5},
  };
  GFHtmlKeyIndex* index = gfHtmlKeyIndexNew(control);   /* one index: other keys build it again */
  ASSERT_NE(index, nullptr);
  for (const Case& c : cases) {
    std::u16string keys = c.keys;
    SCOPED_TRACE(narrow(keys));
    // Row -1 and an empty value list reduce the record to its keys. The lookup is called directly
    // and nothing is applied, so the rows stay the same and one index can serve all the cases.
    Posted posted(control, u"(ModifyRow -1 (" + keys + u") ())");
    const GFHtmlContextAction* record = posted.at(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(gfHtmlFindRowByKeys(control, record, index), c.row);
    EXPECT_EQ(gfHtmlFindRowByKeys(control, record, nullptr), c.row) << "an index made for one lookup";
  }
  gfHtmlKeyIndexFree(index);
}

/* One replay on two instances of the same rows, record by record: the rows found through an
 * index made for each lookup and through one index that follows the replay, while the
 * replay deletes, inserts and changes rows and their keys. */
TEST_F(KeyIndexTest, IndexFollowsTheRowsTheReplayChanges) {
  const std::u16string records =
      u"(DeleteRow ((1 0 '1')))"                          /* the first of two ids 1 */
      u"(ModifyRow -1 ((1 0 '1')) ((2 0 'second')))"      /* now the other one */
      u"(ModifyRow -1 ((2 0 'ABC')) ((1 0 '40')))"        /* a key column changed */
      u"(ModifyRow -1 ((1 0 '40')) ((3 0 '9')))"
      u"(ModifyRow -1 ((1 0 '3')) ((3 0 '9')))"           /* its old key: gone */
      u"(ModifyRow -1 ((2 0 'abc')) ((2 0 'abd')))"       /* a text key moved to another value */
      u"(ModifyRow -1 ((2 0 'abc')) ((3 0 '11')))"        /* no longer there */
      u"(InsertRow 1 ((1 0 '1')(2 0 'new')))"
      u"(ModifyRow -1 ((1 0 '1')) ((3 0 '12')))"          /* the inserted row, before the other */
      u"(DeleteRow ((1 0 '4')))"
      u"(DeleteRow ((1 0 '2')))"
      u"(ModifyRow -1 ((1 0 '8')) ((1 0 '1')))"           /* a third id 1, last */
      u"(DeleteRow ((1 0 '1')))"
      u"(DeleteRow ((1 0 '1')))"
      u"(ModifyRow -1 ((1 0 '1')) ((2 0 'last')))"
      u"(ModifyRow 0 ((1 1 )) ((2 0 'by row')))"          /* a null first key: the record's row */
      u"(ModifyRow -1 ((2 0 'by row')) ((3 1 )))"
      u"(ModifyRow -1 ((2 1 )) ((2 0 'was null')))"
      u"(ModifyRow -1 ((2 1 )) ((3 0 '1')))"
      u"(DeleteRow ((2 0 'was null')))"
      u"(DeleteRow ((3 0 '0.10')))";
  std::vector<int> fresh_answers, indexed_answers;
  std::vector<std::string> fresh_rows, indexed_rows;
  // The first pass has no lasting index and serves as the reference; the second keeps one index
  // over all the records. In both, record 5 fails because id 3 had become 40, record 7 because the
  // last 'abc' had become 'abd', and record 19 because no null code is left. An index that missed
  // one of these changes would still find a row.
  for (bool indexed : {false, true}) {
    make_keyed();
    {
      Posted posted(control, records);
      // Makes sure that the reader dropped none of the records, since the expected answers below
      // are matched by position.
      ASSERT_EQ(posted.parser.client.count, 21);
      GFHtmlKeyIndex* index = indexed ? gfHtmlKeyIndexNew(control) : nullptr;
      for (int32_t i = 0; i < posted.parser.client.count; i++) {
        (indexed ? indexed_answers : fresh_answers).push_back(gfHtmlApplyRowAction(window, control, posted.at(i), index));
        (indexed ? indexed_rows : fresh_rows).push_back(dump());
      }
      // The index is null in the first pass and is passed to the free all the same.
      gfHtmlKeyIndexFree(index);
    }
    DestroyWindow(window);
    window = nullptr;
  }
  EXPECT_EQ(indexed_answers, fresh_answers);
  EXPECT_EQ(indexed_answers, (std::vector<int>{0, 0, 0, 0, -5, 0, -5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, -5, 0, 0}));
  // The rows were dumped after each record, so a mismatch names the record where the index went
  // astray and not just the final difference.
  for (size_t i = 0; i < fresh_rows.size(); i++) EXPECT_EQ(indexed_rows[i], fresh_rows[i]) << "after record " << i;
}

TEST_F(HtmlActionTest, SortTakesOnlyColumnNamesAndNumbersWithADirection) {
  const struct {
    const char16_t* sort;
    int32_t answer;
  } cases[] = {
      {u"name D", 1},          {u"#3 d, id a", 1},    {u"AMOUNT D id A", 1}, {u"name", -5},
      {u"name X", -5},         {u"len(name) D", -5},  {u"nosuch A", -5},     {u"#9 A", -5},
      {u"name D; drop", -5},   {u"ProfileString('a','b','c') A", -5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(narrow(c.sort));
    make(3);
    std::u16string sort;
    // The sort text is itself a quoted text inside the context, so its apostrophes are written as
    // ~'. Without this the ProfileString case would be refused as a malformed context, and the
    // check of the sort text would never be reached.
    for (const WCHAR* p = c.sort; *p; p++) sort += *p == u'\'' ? std::u16string(u"~'") : std::u16string(1, *p);
    EXPECT_EQ(act(u"Sort", u"(htmlgf 0)(1 )((sortString '" + sort + u"'))"), c.answer);
    std::string rows = rows_of(control);
    // Each accepted sort puts id 3 first, since names and amounts both rise with the id and are
    // sorted downwards. A refused one must leave id 1 in front.
    EXPECT_EQ(rows.substr(0, 2), c.answer == 1 ? "3 " : "1 ") << rows;
    EXPECT_EQ(page().sort_text, nullptr) << "the sort text lives for one call";
    DestroyWindow(window);
    window = nullptr;
  }
}

TEST_F(HtmlActionTest, PostedValuesMeetTheChecksATypedValueMeets) {
  /* name char(5); amount must not be negative */
  const char16_t* definition =
      u"release 9;\n"
      u"detail(height=20)\n"
      u"table(column=(type=long name=id dbname=\"id\" key=yes update=yes)\n"
      u" column=(type=char(5) name=name dbname=\"name\" update=yes)\n"
      u" column=(type=number name=amount dbname=\"amount\" update=yes validation=\"number(gettext()) >= 0\")\n"
      u" update=\"t\")\n"
      u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"16\" tabsequence=10)\n"
      u"column(band=detail id=2 name=name x=\"50\" y=\"1\" width=\"80\" height=\"16\" tabsequence=20)\n"
      u"column(band=detail id=3 name=amount x=\"140\" y=\"1\" width=\"40\" height=\"16\" tabsequence=30)\n";
  const std::string unchanged = "1 n1 1.5|2 n2 3|deleted:";
  const struct {
    const char* name;
    const char16_t* client;
    // An answer of 0 takes the value, 1 refuses it and makes the whole action fail with -5, and 2
    // drops the value but lets the action succeed, so the rows stay unchanged although the answer
    // is 0.
    int changed_answer;                   /* the item-changed script's answer */
    int32_t answer;
    std::string rows;                     /* "" unchanged */
    // The count shows the order of the checks: a value that is too long or breaks the rule is
    // refused before the script is asked, so there is no event. The new row has one event, because
    // its id was accepted before the name turned out too long; the row must then be gone as well.
    size_t changed_events;
  } cases[] = {
      {"as long as its column", u"((ModifyRow 0 ((1 0 '1')) ((2 0 'abcde'))))", 0, 0, "1 abcde 1.5|2 n2 3|deleted:", 1},
      {"longer than its column", u"((ModifyRow 0 ((1 0 '1')) ((2 0 'abcdef'))))", 0, -5, "", 0},
      {"a new row longer than its column", u"((InsertRow 2 ((1 0 '7')(2 0 'abcdef'))))", 0, -5, "", 1},
      {"refused by the rule", u"((ModifyRow 1 ((1 0 '2')) ((3 0 '-1'))))", 0, -5, "", 0},
      {"taken by the rule", u"((ModifyRow 1 ((1 0 '2')) ((3 0 '0'))))", 0, 0, "1 n1 1.5|2 n2 0|deleted:", 1},
      {"refused by the item-changed script", u"((ModifyRow 1 ((1 0 '2')) ((2 0 'x'))))", 1, -5, "", 1},
      {"dropped by the item-changed script", u"((ModifyRow 1 ((1 0 '2')) ((2 0 'x'))))", 2, 0, "", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    make(2, definition);
    answers[GFN_ITEMCHANGED] = c.changed_answer;
    // The events are cleared after the window is built, so that the count covers this post and
    // nothing from earlier cases or from the setup.
    events.clear();
    EXPECT_EQ(act(nullptr, u"(htmlgf 0)(1 )" + std::u16string(c.client)), c.answer);
    EXPECT_EQ(rows_of(control), c.rows.empty() ? unchanged : c.rows);
    EXPECT_EQ(of(GFN_ITEMCHANGED).size(), c.changed_events);
    DestroyWindow(window);
    window = nullptr;
  }
}

TEST_F(HtmlActionTest, HostileContextsChangeNothing) {
  make(3);
  std::string before = rows_of(control);
  page().first_row = 0;
  // About a million blanks stand before a record that is never closed, so the reader has to run to
  // the end of a long text before it can refuse it.
  std::u16string huge = u"(htmlgf 0)(1 " + std::u16string(1 << 20, u' ') + u"(ModifyRow 0 ((1 0 '1')) ((2 0 'x'))";
  const std::u16string texts[] = {
      u"(htmlgf 5)(1 (ModifyRow 0 ((1 0 '1')) ((2 0 'x'))", /* unclosed */
      huge,
      u"(htmlgf 5)(1 )((ModifyRow 0 ((1 0 '1')) ((2 0 'x')))(DeleteRow ((1 0 '1 or 1=1'))))",
      u"(htmlgf 5)(1 )((ModifyRow 0 ((1 0 '1')) ((2 0 'x')))(ModifyRow 0 ((1 0 '1')) ((99 0 'x'))))",
      u"(htmlgf 5)(1 )((ModifyRow 0 ((1 0 '1')) ((2 0 'x')))(sortString 'x')) junk",
  };
  // One control takes all the texts in turn. Most of their headers name first row 5 and several
  // begin with a valid edit, so a first row still at 0 and the same rows show that nothing was
  // taken before the whole post had been accepted.
  for (const std::u16string& text : texts) {
    EXPECT_EQ(act(u"PageNext", text), -5) << narrow(text.substr(0, 80));
    EXPECT_EQ(rows_of(control), before);
    EXPECT_EQ(page().first_row, 0);
  }
}

/* ---- Posts written to a database --------------------------------------------------------------- */

struct Database {
  // A SQLite file in a directory of its own, removed with the object. The table holds ids 1 to 5
  // with the same names and amounts that make gives its rows. The name column refuses NULL, and
  // the test of the failed update depends on that.
  std::filesystem::path dir;
  std::string file;
  Database() {
    char pattern[] = "/tmp/qx_html_action_XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    dir = mkdtemp(pattern);
    file = (dir / "page.db").string();
    exec("create table t (id INTEGER PRIMARY KEY, name VARCHAR(20) NOT NULL, amount REAL)");
    for (int id = 1; id <= 5; id++)
      exec("insert into t values (" + std::to_string(id) + ", 'n" + std::to_string(id) + "', " +
           std::to_string(id * 1.5) + ")");
  }
  ~Database() { std::filesystem::remove_all(dir); }
  void exec(const std::string& sql) const {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    // SQLite allocated the message, so it goes back through sqlite3_free, which accepts the null
    // left when the statement succeeded.
    sqlite3_free(error);
    sqlite3_close(db);
  }
  std::string rows() const {
    // A connection of its own reads what has been committed to the file and not what another
    // connection still holds open. The checks that nothing was written before Update rest on this.
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return "(no database)";
    sqlite3_exec(
        db, "select id, name, amount from t order by id",
        [](void* data, int n, char** values, char**) {
          // The callback is a plain function pointer and can't capture, so the string comes in
          // through the data argument. Returning 0 lets SQLite go on to the next row; another
          // value would stop the query.
          auto* text = (std::string*)data;
          for (int i = 0; i < n; i++) *text += std::string(values[i] ? values[i] : "~") + (i + 1 < n ? " " : "|");
          return 0;
        },
        &out, nullptr);
    sqlite3_close(db);
    return out;
  }
};

TEST_F(HtmlActionTest, PostsOfOnePageAfterAnotherEndInTheDatabaseOnAKeptInstance) {
  Database db;
  compile(page_definition, 0);
  ASSERT_NE(create(), nullptr);
  VmTransaction* t = nullptr;
  ASSERT_EQ(vm_trans_create(nullptr, u"SQLite", u"", u"", u"", u"", 0, &t), 0);
  ASSERT_EQ(vm_trans_connect(t, widen(db.file).c_str(), u"", u"", 0), 0);
  // The control is given a transaction object made by the test, so the connection stays open over
  // all four posts and belongs to the test, not to the control.
  control->table->connection.transaction = t;   /* SetTransObject */
  ASSERT_EQ(gfRetrieve(window, nullptr, 0), 5);
  page().page_size = 2;
  /* each post: the context of the page the last one made, with what the client changed */
  struct Post {
    // AppendRow adds row 6 and, with pages of 2, moves to 6 - 2 = 4. The second post fills that
    // row by its number 5, as its key is null, and deletes row 0, id 1. Five rows are left, so
    // PageNext can't go past 4. Update then writes the edits, the new row and the deletion
    // together.
    const char16_t* action;
    const char16_t* client;
    int32_t answer;
  } posts[] = {
      {u"AppendRow", u"((ModifyRow 1 ((1 0 '2')) ((2 0 'edited')))(row 1))", 6},
      {u"DeleteRow", u"((ModifyRow 5 ((1 1 )) ((1 0 '10')(2 0 'new')(3 0 '7.5')))(row 0))", 1},
      {u"PageNext", u"((ModifyRow 3 ((1 0 '5')) ((3 0 '-1'))))", 0},
      {u"Update", u"()", 1},
  };
  for (const Post& p : posts) {
    SCOPED_TRACE(narrow(p.action));
    EXPECT_EQ(db.rows(), "1 n1 1.5|2 n2 3.0|3 n3 4.5|4 n4 6.0|5 n5 7.5|") << "nothing written before Update";
    // The context is written anew for each post, so its stamp is that of the page made after the
    // last action.
    EXPECT_EQ(act(p.action, page_context(control) + p.client), p.answer);
  }
  // The transaction is taken out of the control before it is disconnected, so the control is not
  // left pointing at a connection that the test has closed.
  control->table->connection.transaction = nullptr;
  EXPECT_EQ(page().first_row, 4) << "the last page after AppendRow, where PageNext stays";
  EXPECT_EQ(rows_of(control), "2 edited 3|3 n3 4.5|4 n4 6|5 n5 -1|10 new 7.5|deleted:") << "retrieved again";
  vm_trans_disconnect(t);
  EXPECT_EQ(db.rows(), "2 edited 3.0|3 n3 4.5|4 n4 6.0|5 n5 -1.0|10 new 7.5|");
}

TEST_F(HtmlActionTest, UpdateAndRetrieveRetrieveWithTheArgumentsOfThePage) {
  Database db;
  std::u16string definition = page_definition;
  size_t at = definition.find(u" order by id\"");
  ASSERT_NE(at, std::u16string::npos);
  // The 13 characters replaced include the closing quote of the retrieve text. The new piece
  // brings its own quote and puts the arguments clause after it; with 12 the old quote would be
  // left over and the definition would not be well formed.
  definition.replace(at, 13, u" where id in (:ids) order by id\" arguments=((\"ids\", numberlist))");
  compile(definition.c_str(), 0);
  ASSERT_NE(create(), nullptr);
  set_connection(control, {u"SQLite", widen(db.file).c_str()});
  double two = 2, four = 4;
  void* ids[] = {&two, &four};
  GFArgValueList list{1, {}};
  list.items[0].type = GF_ARG_NUMBER;
  // One argument holds a list of two numbers, given as an array of pointers to doubles. It is
  // passed to the first retrieve alone: the later Update and Retrieve must reuse the arguments the
  // control has kept, or the rows would no longer be just ids 2 and 4.
  list.items[0].elements = 2;
  list.items[0].list = ids;
  ASSERT_EQ(gfRetrieve(window, &list, 0), 2);
  EXPECT_EQ(act(u"Update", page_context(control) + u"((ModifyRow 0 ((1 0 '2')) ((2 0 'two'))))"), 1);
  EXPECT_EQ(rows_of(control), "2 two 3|4 n4 6|deleted:") << "the rows of the page's arguments, retrieved again";
  EXPECT_EQ(db.rows(), "1 n1 1.5|2 two 3.0|3 n3 4.5|4 n4 6.0|5 n5 7.5|");
  EXPECT_EQ(act(u"Retrieve", page_context(control)), 2);
  EXPECT_EQ(rows_of(control), "2 two 3|4 n4 6|deleted:");
}

TEST_F(HtmlActionTest, FailedUpdateRollsBackAndKeepsTheRowsAndEdits) {
  Database db;
  compile(page_definition, 0);
  ASSERT_NE(create(), nullptr);
  set_connection(control, {u"SQLite", widen(db.file).c_str()});
  ASSERT_EQ(gfRetrieve(window, nullptr, 0), 5);
  /* one good change, then a NULL name the table refuses */
  std::u16string client = u"((ModifyRow 0 ((1 0 '1')) ((2 0 'good')))(ModifyRow 1 ((1 0 '2')) ((2 1 ))))";
  // The first change alone would be accepted by the table, so finding the file unchanged shows
  // that it was rolled back together with the refused one. The edits stay in the rows, the null
  // name included.
  EXPECT_LT(act(u"Update", page_context(control) + client), 0);
  EXPECT_EQ(db.rows(), "1 n1 1.5|2 n2 3.0|3 n3 4.5|4 n4 6.0|5 n5 7.5|");
  EXPECT_EQ(rows_of(control).substr(0, 20), "1 good 1.5|2 ~ 3|3 n");
  EXPECT_EQ(gfGetItemStatus(window, 1, 0, 0), 1) << "the edits stay for another try";
  /* put right on the next post, the same rows go in */
  EXPECT_EQ(act(u"Update", page_context(control) + u"((ModifyRow 1 ((1 0 '2')) ((2 0 'fixed'))))"), 1);
  EXPECT_EQ(db.rows(), "1 good 1.5|2 fixed 3.0|3 n3 4.5|4 n4 6.0|5 n5 7.5|");
}

}  // namespace
