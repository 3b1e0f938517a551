/* test_columns.cpp - column properties through the C interface: types, display formats and
 * validation rules (kept when they do not compile), code tables with both indexes and the
 * drop-down list they fill, border styles and the tab order. */
#include "api/api_fixture.h"

#include "data/records.h"
#include "edit/editor.h"
#include "props/props.h"
#include "syntax/syntax.h"
#include "support/richtext.h"

namespace {

struct ColumnsTest : ApiTest {
  void SetUp() override {
    ApiTest::SetUp();
    compile();
    ASSERT_NE(create(), nullptr);
  }
  /* A text entry read back through a buffer of max characters (text-out rule). */
  template <class Read>
  std::string read(Read reader, int16_t max = 64) {
    std::u16string buf(max + 1, u'#');
    int r = reader(buf.data(), max);
    return r == 0 ? narrow(std::u16string(buf.c_str())) : "error " + std::to_string(r);
  }
  std::string format(int16_t column) {
    return read([&](WCHAR* b, int16_t m) { return gfGetColumnFormat(window, column, b, m); });
  }
  std::string validation(int16_t column) {
    return read([&](WCHAR* b, int16_t m) { return gfGetColumnValidation(window, column, b, m); });
  }
  std::string value(int16_t column, int n) {
    return read([&](WCHAR* b, int16_t m) { return gfGetColumnValue(window, column, b, m, n); });
  }
  std::string describe(const char16_t* request) {
    WCHAR* answer = gfDescribe(window, request);
    std::string out = answer ? narrow(answer) : "NULL";
    gfStgFree(window, answer);
    return out;
  }
};

TEST_F(ColumnsTest, ColumnTypesAreTheReadersTypesAndBlobsHaveNone) {
  struct Case {
    int16_t column;
    int expected;
  } cases[] = {{1, 1},  {2, 2},  {3, 3},  {4, 4},  {5, 5},  {6, 10}, {7, 11}, {8, 12},
               {9, 13}, {10, GF_BAD_ARGUMENT}, {0, GF_BAD_COLUMN}, {11, GF_BAD_COLUMN},
               {1001, GF_BAD_COLUMN}};
  for (const Case& c : cases) EXPECT_EQ(gfGetColumnType(window, c.column), c.expected) << c.column;
  ASSERT_EQ(gfGetColumnNumber(window, u"TWICE"), 1001);
  EXPECT_EQ(gfGetColumnType(window, 1001), 2);     /* a computed number, once named */
  EXPECT_EQ(gfGetColumnType(owner, 1), GF_BAD_ARGUMENT);
}

TEST_F(ColumnsTest, AFormatIsReplacedOnlyByOneThatCompiles) {
  EXPECT_EQ(gfSetColumnFormat(window, 2, u"0.00"), 0);
  EXPECT_EQ(format(2), "0.00");
  EXPECT_EQ(gfGetColumnFormatLength(window, 2), 4);
  EXPECT_EQ(describe(u"amount.format"), "0.00");   /* what the definition says now */
  EXPECT_EQ(gfSetColumnFormat(window, 2, u"0.0\tif(amount >"), GF_BAD_EXPRESSION);
  EXPECT_EQ(format(2), "0.00");                    /* the old one stays */
  WCHAR cut[4];
  EXPECT_EQ(gfGetColumnFormat(window, 2, cut, 4), 0);
  EXPECT_EQ(std::u16string(cut, 4), u"0.00");      /* cut: no terminator */
  EXPECT_EQ(gfSetColumnFormat(window, 3, u"0.00"), GF_BAD_COLUMN);   /* stamp has no object */
  EXPECT_EQ(format(3), "error -2");
  EXPECT_EQ(gfSetColumnFormat(window, 2, nullptr), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfGetColumnFormat(window, 2, cut, 0), GF_BAD_ARGUMENT);
}

/* A rule set through the interface checks typed text, goes into the definition, and an
 * empty text removes it. */
TEST_F(ColumnsTest, AValidationRuleChecksTypedTextAndAnEmptyOneRemovesIt) {
  EXPECT_EQ(validation(8), "");
  EXPECT_EQ(gfSetColumnValidation(window, 8, u"len(gettext()) < 3"), 0);
  EXPECT_EQ(validation(8), "len(gettext()) < 3");
  EXPECT_EQ(gfGetColumnValidationLength(window, 8), 18);
  EXPECT_EQ(gfSetColumnValidation(window, 8, u"id <"), GF_BAD_EXPRESSION);
  EXPECT_EQ(validation(8), "len(gettext()) < 3");
  EXPECT_EQ(describe(u"id.validation"), "len(gettext()) < 3");

  ASSERT_EQ(gfSetCurrentRowCol(window, 1, 8), 0);
  ASSERT_EQ(gfSetCurrentText(window, u"500"), 0);
  EXPECT_EQ(gfSendMessage(window, GFM_ACCEPTTEXT, 0, 0), -1);   /* refused by the rule */
  double id = 0;
  ASSERT_EQ(gfGetItemDouble(window, 1, 8, &id, 0, 0), 0);
  EXPECT_EQ(id, 1);

  EXPECT_EQ(gfSetColumnValidation(window, 8, u""), 0);
  EXPECT_EQ(validation(8), "");
  EXPECT_EQ(gfGetColumnValidationLength(window, 8), 0);
  ASSERT_EQ(gfSetCurrentText(window, u"500"), 0);
  EXPECT_EQ(gfSendMessage(window, GFM_ACCEPTTEXT, 0, 0), 1);
  ASSERT_EQ(gfGetItemDouble(window, 1, 8, &id, 0, 0), 0);
  EXPECT_EQ(id, 500);
  EXPECT_EQ(gfSetColumnValidation(window, 11, u""), GF_BAD_COLUMN);
}

TEST_F(ColumnsTest, CodeTableEntriesAreSetAppendedReplacedAndFoundByBothTexts) {
  EXPECT_EQ(gfSetColumnValue(window, 1, u"One\t1", 1), 0);
  EXPECT_EQ(gfSetColumnValue(window, 1, u"Two\t2", 9), 0);   /* beyond the end: appended as 2 */
  EXPECT_EQ(value(1, 2), "Two\t2");
  EXPECT_EQ(gfSetColumnValue(window, 1, u"Three", 2), 0);    /* replaced; one text for both */
  EXPECT_EQ(value(1, 1), "One\t1");
  EXPECT_EQ(value(1, 2), "Three\tThree");
  EXPECT_EQ(value(1, 3), "");
  EXPECT_EQ(gfGetColumnValueLength(window, 1, 2), 11);
  EXPECT_EQ(gfGetColumnValueLength(window, 1, 3), 0);
  const GFCodeTable* codes = control->table->columns[1].code_table;
  ASSERT_NE(codes, nullptr);
  EXPECT_EQ(gfCodeTableFindDisplay(codes, u"Two"), nullptr);  /* the replaced texts are gone */
  EXPECT_EQ(gfCodeTableFindData(codes, u"2"), nullptr);
  ASSERT_NE(gfCodeTableFindData(codes, u"1"), nullptr);
  EXPECT_EQ(narrow(gfCodeTableFindData(codes, u"1")->display), "One");

  WCHAR buf[300];
  struct Case {
    const char* what;
    int result, expected;
  } cases[] = {
      {"max 257", gfGetColumnValue(window, 1, buf, 257, 1), GF_BAD_ARGUMENT},
      {"max 0", gfGetColumnValue(window, 1, buf, 0, 1), GF_BAD_ARGUMENT},
      {"entry 0", gfGetColumnValue(window, 1, buf, 16, 0), GF_BAD_ARGUMENT},
      {"set entry 0", gfSetColumnValue(window, 1, u"x", 0), GF_BAD_ARGUMENT},
      {"set null", gfSetColumnValue(window, 1, nullptr, 1), GF_BAD_ARGUMENT},
      {"column 11", gfGetColumnValue(window, 11, buf, 16, 1), GF_BAD_COLUMN},
      {"reset column 11", gfResetColumnValues(window, 11), GF_BAD_COLUMN},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;

  EXPECT_EQ(gfResetColumnValues(window, 1), 0);
  EXPECT_EQ(control->table->columns[1].code_table, nullptr);
  EXPECT_EQ(value(1, 1), "");
  EXPECT_EQ(gfResetColumnValues(window, 1), GF_BAD_COLUMN);  /* no code table now */
}

/* Appending many entries moves the table as it grows: every entry stays findable by its
 * display and its data text, and a text that repeats keeps its first entry. */
/* The values the code table holds now are what Describe answers and the definition writes:
 * an entry set at run time, a slash inside a value, a datetime column's table that the
 * definition makes again without the further forms it derives. */
TEST_F(ColumnsTest, TheWrittenValuesAreTheCodeTableAsItIsNow) {
  ASSERT_EQ(gfSetColumnValue(window, 1, u"One\t1", 1), 0);
  ASSERT_EQ(gfSetColumnValue(window, 1, u"a/b\tab", 2), 0);
  EXPECT_EQ(describe(u"name.values"), "One\t1/a//b\tab/");
  EXPECT_EQ(describe(u"amount.values"), "?");            /* a plain edit without values */
  std::string syntax = describe(u"gridform.syntax");
  EXPECT_NE(syntax.find("values=\"One\t1/a//b\tab/\""), std::string::npos) << syntax;

  ASSERT_EQ(gfSetColumnValue(window, 3, u"New year\t2024-01-01 00:00:00", 1), 0);
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* again = gfCompile(widen(describe(u"gridform.syntax")).c_str(), error, nullptr);
  ASSERT_NE(again, nullptr) << narrow(error);
  const GFCodeTable* codes = again->table->columns[1].code_table;
  ASSERT_NE(codes, nullptr);
  ASSERT_EQ(codes->count, 2);
  EXPECT_EQ(narrow(codes->entries[1].display) + "|" + narrow(codes->entries[1].data), "a/b|ab");
  WCHAR* first = gfDescribeRun(control, u"stamp.values");
  WCHAR* second = gfDescribeRun(again, u"stamp.values");
  EXPECT_EQ(narrow(second), narrow(first));                /* written once, made again alike */
  EXPECT_EQ(narrow(first), "New year\t2024-01-01 00:00:00/");
  vm_mem_free(control->heap, first);
  vm_mem_free(again->heap, second);
  gfFreeControl(again);
}

TEST_F(ColumnsTest, AGrowingCodeTableKeepsBothIndexesWhole) {
  const int n = 300;
  for (int i = 1; i <= n; i++) {
    std::u16string text = u"d" + widen(std::to_string(i)) + u"\tv" + widen(std::to_string(i));
    ASSERT_EQ(gfSetColumnValue(window, 2, text.c_str(), i), 0) << i;
  }
  ASSERT_EQ(gfSetColumnValue(window, 2, u"d7\tother", n + 1), 0);
  const GFCodeTable* codes = control->table->columns[2].code_table;
  ASSERT_EQ(codes->count, n + 1);
  for (int i = 1; i <= n; i++) {
    std::u16string display = u"d" + widen(std::to_string(i)), data = u"v" + widen(std::to_string(i));
    const GFCodeEntry* by_display = gfCodeTableFindDisplay(codes, display.c_str());
    ASSERT_NE(by_display, nullptr) << i;
    EXPECT_EQ(narrow(by_display->data), narrow(data));
    EXPECT_EQ(gfCodeTableFindData(codes, data.c_str()), by_display) << i;
  }
  EXPECT_EQ(narrow(gfCodeTableFindData(codes, u"other")->display), "d7");
}

TEST_F(ApiTest, ADropDownListIsRefilledFromTheCodeTable) {
  compile(u"release 9;\ndetail(height=20)\n"
          u"table(column=(type=char(10) name=name dbname=\"name\" values=\"A\ta/B\tb/\")\n"
          u" column=(type=number name=amount dbname=\"amount\"))\n"
          u"column(band=detail id=1 name=name x=\"1\" y=\"1\" width=\"60\" height=\"16\" tabsequence=10"
          u" ddlb.limit=0)\n");
  ASSERT_NE(create(), nullptr);
  auto* object = (GFColumnObject*)control->table->columns[1].object;
  GFEditorSlot* slot = gfEditorSlotAt(control, object->editor_slot);
  ASSERT_TRUE(slot && slot->list);
  auto count = [&] { return (int)SendMessageW(slot->list, GFLBM_GETCOUNT, 0, 0); };
  EXPECT_EQ(count(), 2);
  EXPECT_EQ(gfSetColumnValue(window, 1, u"C\tc", 3), 0);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(gfSetColumnValue(window, 1, u"Z\tz", 1), 0);
  EXPECT_EQ(count(), 3);
  EXPECT_EQ(gfResetColumnValues(window, 1), 0);
  EXPECT_EQ(count(), 0);
}

/* A rich-text control draws its fields in the library's window: a new format asks that
 * window to show them anew (one refresh more), one that does not compile asks nothing. */
TEST_F(ApiTest, ANewFormatOfARichTextFieldRefreshesTheLibrarysWindow) {
  compile(u"release 9;\ngridform(units=2 processing=7)\ndetail(text=\"Body\")\n"
          u"table(column=(type=char(10) name=name dbname=\"name\")\n"
          u" column=(type=number name=amount dbname=\"amount\"))\n"
          u"column(band=detail id=2 name=amount x=\"1\" y=\"1\" width=\"500\" height=\"160\")\n");
  ASSERT_NE(create(), nullptr);
  RichTextLibrary library;
  ASSERT_NE(library.count_of, nullptr);
  int before = library.count(window, RTC_REFRESH);
  EXPECT_EQ(before, 1);                   /* once when its fields were defined */
  EXPECT_EQ(gfSetColumnFormat(window, 2, u"0.00"), 0);
  EXPECT_EQ(library.count(window, RTC_REFRESH), before + 1);
  EXPECT_EQ(gfSetColumnFormat(window, 2, u"0.0\tif(amount >"), GF_BAD_EXPRESSION);
  EXPECT_EQ(library.count(window, RTC_REFRESH), before + 1);
}

TEST_F(ColumnsTest, BorderStylesAreZeroToSixAndTheMessageAnswersOne) {
  EXPECT_EQ(gfGetBorderStyle(window, 1), 0);
  EXPECT_EQ(gfSetBorderStyle(window, 1, 5), 0);
  EXPECT_EQ(gfGetBorderStyle(window, 1), 5);
  EXPECT_EQ(gfSendMessage(window, GFM_SETBORDERSTYLE, 1, 2), 1);   /* wParam column, lParam style */
  EXPECT_EQ(gfSendMessage(window, GFM_GETBORDERSTYLE, 1, 0), 2);
  EXPECT_EQ(gfSetBorderStyle(window, 1, 7), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfSetBorderStyle(window, 1, -1), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfGetBorderStyle(window, 3), GF_BAD_COLUMN);          /* no object */
  EXPECT_EQ(gfGetBorderStyle(window, 1), 2);
}

/* Taking the current column out of the tab order moves the current cell to the first
 * column of the order in the same row; the previous value comes back. */
TEST_F(ColumnsTest, TheTabOrderAnswersThePreviousValueAndTheCurrentCellFollows) {
  ASSERT_EQ(gfSetCurrentRowCol(window, 2, 8), 0);
  EXPECT_EQ(gfSetTabOrder(window, 8, 0, nullptr), 20);   /* out of the order */
  int32_t row;
  int16_t column;
  ASSERT_EQ(gfGetCurrentRowCol(window, &row, &column), 0);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(gfSetCurrentRowCol(window, 2, 8), GF_BAD_COLUMN);
  EXPECT_EQ(gfSetTabOrder(window, 2, 5, nullptr), 0);    /* amount comes in first */
  ASSERT_EQ(gfGetCurrentRowCol(window, &row, &column), 0);
  EXPECT_EQ(column, 1);                                  /* the current column stays */
  EXPECT_EQ(gfSetCurrentRowCol(window, 3, 2), 0);
  EXPECT_EQ(gfSetTabOrder(window, 2, 7, nullptr), 5);
  EXPECT_EQ(gfSetTabOrder(window, 2, 7, nullptr), 7);    /* unchanged */
  EXPECT_EQ(gfSetTabOrder(window, 2, -1, nullptr), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfSetTabOrder(window, 11, 1, nullptr), GF_BAD_COLUMN);
  EXPECT_EQ(gfSetTabOrder(window, 3, 1, nullptr), 0);    /* no object: nothing changes */

  EXPECT_EQ(gfSetTabOrder(window, 1, 0, nullptr), 10);   /* none left but amount ... */
  EXPECT_EQ(gfSetTabOrder(window, 2, 0, nullptr), 7);    /* ... and then none at all */
  EXPECT_EQ(gfGetCurrentRowCol(window, &row, &column), GF_NOT_CURRENT);
  EXPECT_EQ(control->table->current_column, -1);
}

}  // namespace
