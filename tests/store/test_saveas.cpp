/* test_saveas.cpp - Save As through the writer sets: the exact writer calls for a column of
 * every type (as the recorder sees them), headings, dates in SQL without a database, a
 * control with no writable column, no file name, the clipboard, the spreadsheets' limits, the
 * HTML types, and a file that cannot be made. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "qxce.h"
#include "qxvm25_export.h"
#include "store/store.h"
#include "support/temp.h"
#include "support/text.h"
#include "syntax/syntax.h"

namespace {

/* One column of each type Save As knows, a timestamp and a blob (never written) and a name
 * that is table-qualified; no retrieve, so no database is at hand. */
const char16_t* const kDefinition =
    u"release 9;\n"
    u"table(column=(type=long name=id dbname=\"t.id\")\n"
    u" column=(type=char(10) name=name dbname=\"name\")\n"
    u" column=(type=number name=amount dbname=\"amount\")\n"
    u" column=(type=datetime name=stamp dbname=\"stamp\")\n"
    u" column=(type=date name=day dbname=\"day\")\n"
    u" column=(type=time name=hour dbname=\"hour\")\n"
    u" column=(type=decimal(2) name=price dbname=\"price\")\n"
    u" column=(type=real name=ratio dbname=\"ratio\")\n"
    u" column=(type=ulong name=code dbname=\"code\")\n"
    u" column=(type=timestamp name=ts dbname=\"ts\")\n"
    u" column=(type=blob name=doc dbname=\"doc\"))\n";

struct SaveAs : testing::Test {
  GFControl* control = nullptr;
  std::vector<std::string> calls;
  std::string path = test_own_dir() + "saveas_out.csv";

  static void record(const char* line, void* data) { ((SaveAs*)data)->calls.push_back(line); }

  void SetUp() override {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(kDefinition, error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    control->flags_b |= GF_FB_QUIET;
    vm_export_set_recorder(record, this);
  }
  void TearDown() override {
    vm_export_set_recorder(nullptr, nullptr);
    if (control) gfFreeControl(control);
    std::remove(path.c_str());
  }
  template <class T>
  T* block(const T& v) {
    T* p = (T*)vm_mem_alloc(control->heap, sizeof(T), 0);
    memcpy(p, &v, sizeof(T));
    return p;
  }
  /* A row with a value in every column, then a row of nulls. */
  void add_rows() {
    GFDateTime stamp{0, 120, 4, 1, 13, 5, 9, 0};           /* 2020-05-01 13:05:09 */
    GFDateTime day = stamp, hour = stamp;
    day.hour = GF_NO_TIME;
    hour.year = GF_NO_DATE;
    VmDecimal price;
    ASSERT_EQ(vm_decimal_parse(&price, u"12.50"), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 1, block<int32_t>(-7)), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 2, vm_mem_strdup(control->heap, u"a,\"b\"", 0)), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 3, block(0.1)), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 4, block(stamp)), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 5, block(day)), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 6, block(hour)), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 7, block(price)), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 8, block(1.5f)), 0);
    ASSERT_EQ(gfRowStoreValue(control, 0, 9, block<uint32_t>(4294967295u)), 0);
    for (int j = 1; j <= 9; j++) ASSERT_EQ(gfRowStoreValue(control, 1, j, nullptr), 0);
  }
  std::string file_bytes() {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
};

TEST_F(SaveAs, HandsEveryTypeToTheWriterAsItsKind) {
  add_rows();
  ASSERT_EQ(gfSaveAs(control, widen(path).c_str(), -GF_SAVEAS_CSV), 2);
  const std::vector<std::string> want = {
      "open csv rows 2 columns 9 flags 1",
      "column id size 8 kind 2",            /* after the last "." of its database name */
      "column name size 10 kind 1",
      "column amount size 8 kind 2",
      "column stamp size 12 kind 3",
      "column day size 12 kind 4",
      "column hour size 12 kind 5",
      "column price size 2 kind 6",
      "column ratio size 8 kind 2",
      "column code size 8 kind 2",
      "value -7", "value a,\"b\"", "value 0.1", "value 2020-05-01 13:05:09", "value 2020-05-01",
      "value 13:05:09", "value 12.50", "value 1.5", "value 4294967295",
      "value null", "value null", "value null", "value null", "value null", "value null",
      "value null", "value null", "value null",
      "close"};
  EXPECT_EQ(calls, want);
  std::string bytes = file_bytes();
  ASSERT_GE(bytes.size(), 2u);
  std::u16string text((const char16_t*)(bytes.data() + 2), (bytes.size() - 2) / 2);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  EXPECT_EQ(narrow(text.c_str()),
            "id,name,amount,stamp,day,hour,price,ratio,code\r\n"
            "-7,\"a,\"\"b\"\"\",0.1,2020-05-01 13:05:09,2020-05-01,13:05:09,12.50,1.5,4294967295\r\n"
            ",,,,,,,,\r\n");
}

TEST_F(SaveAs, SqlWithoutADatabaseFormatsDatesItself) {
  add_rows();
  path = test_own_dir() + "saveas_t.sql";
  ASSERT_EQ(gfSaveAs(control, widen(path).c_str(), GF_SAVEAS_SQL), 2);
  EXPECT_EQ(calls[13], "value 2020-05-01 13:05:09");
  EXPECT_EQ(calls[14], "value 2020-05-01");
  EXPECT_EQ(calls[15], "value 13:05:09");
  std::string bytes = file_bytes();
  EXPECT_EQ(bytes.substr(0, bytes.find('\n')),
            "INSERT INTO \"saveas_t\" (\"id\", \"name\", \"amount\", \"stamp\", \"day\", \"hour\", "
            "\"price\", \"ratio\", \"code\") VALUES (-7, 'a,\"b\"', 0.1, '2020-05-01 13:05:09', "
            "'2020-05-01', '13:05:09', 12.50, 1.5, 4294967295);");
}

TEST_F(SaveAs, AnswersOfTheEdges) {
  struct Case {
    const char* what;
    bool name;
    int type;
    int answer;
    size_t calls;                         /* writer calls seen */
  };
  const Case cases[] = {
      {"no name: the dialog, cancelled", false, GF_SAVEAS_CSV, -2, 0},
      {"type 0 asks the dialog", true, 0, -2, 0},
      {"HTML page has no generator", true, GF_SAVEAS_HTML_PAGE, -1, 0},
      {"HTML table has no generator", true, GF_SAVEAS_HTML_TABLE, -1, 0},
  };
  add_rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    calls.clear();
    EXPECT_EQ(gfSaveAs(control, c.name ? widen(path).c_str() : nullptr, c.type), c.answer);
    EXPECT_EQ(calls.size(), c.calls);
  }
  calls.clear();
  std::u16string nowhere = widen(testing::TempDir() + "no/such/folder/x.csv");
  EXPECT_EQ(gfSaveAs(control, nowhere.c_str(), GF_SAVEAS_CSV), -1);
  EXPECT_EQ(calls, std::vector<std::string>{"open csv rows 2 columns 9 flags 0"});
}

TEST_F(SaveAs, ClipboardNeedsNoNameAndNeverAsks) {
  add_rows();
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
  EXPECT_EQ(gfSaveAs(control, nullptr, -GF_SAVEAS_CLIPBOARD), 2);   /* the control is quiet */
  EXPECT_EQ(calls.front(), "open clip rows 2 columns 9 flags 1");
  ASSERT_TRUE(OpenClipboard(nullptr));
  const auto* text = (const WCHAR*)GetClipboardData(CF_UNICODETEXT);
  EXPECT_EQ(text ? narrow(text) : "",
            "id\tname\tamount\tstamp\tday\thour\tprice\tratio\tcode\r\n"
            "-7\t\"a,\"\"b\"\"\"\t0.1\t2020-05-01 13:05:09\t2020-05-01\t13:05:09\t12.50\t1.5\t4294967295\r\n"
            "\t\t\t\t\t\t\t\t\r\n");
  EmptyClipboard();
  CloseClipboard();
}

/* Both spreadsheets are compound files; a code without a set of its own writes Excel, and
 * what a sheet cannot hold is refused rather than cut (the file is then removed). */
TEST_F(SaveAs, SpreadsheetsRefuseWhatTheyCannotHold) {
  add_rows();
  path = test_own_dir() + "saveas_out.xls";
  for (int type : {GF_SAVEAS_EXCEL, 99, GF_SAVEAS_EXCEL5}) {
    SCOPED_TRACE(type);
    calls.clear();
    EXPECT_EQ(gfSaveAs(control, widen(path).c_str(), type), 2);
    EXPECT_EQ(calls.front(), type == GF_SAVEAS_EXCEL5 ? "open xls5 rows 2 columns 9 flags 0"
                                                      : "open xls rows 2 columns 9 flags 0");
    EXPECT_EQ(file_bytes().substr(0, 8), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
  }
  std::u16string long_text(256, u'x');     /* Excel 5 holds 255 characters a cell */
  ASSERT_EQ(gfRowStoreValue(control, 1, 2, vm_mem_strdup(control->heap, long_text.c_str(), 0)), 0);
  EXPECT_EQ(gfSaveAs(control, widen(path).c_str(), GF_SAVEAS_EXCEL5), -1);
  EXPECT_FALSE(std::ifstream(path).good());
  EXPECT_EQ(gfSaveAs(control, widen(path).c_str(), GF_SAVEAS_EXCEL), 2);

  VmExportWriter* w = vm_export_xls5_open(control->heap, control->group, widen(path).c_str(), 16384, 1, 1);
  EXPECT_EQ(w, nullptr);                  /* 16,384 rows and the headings: one row too many */
  w = vm_export_xls_open(control->heap, control->group, widen(path).c_str(), 65536, 1, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(vm_export_xls_close(w), 1);   /* 65,536 rows fit */
  EXPECT_EQ(vm_export_xls_open(control->heap, control->group, widen(path).c_str(), 1, 257, 0), nullptr);
}

TEST(SaveAsColumns, NoWritableColumnStillOpensAndCloses) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(u"release 9;\ntable(column=(type=blob name=doc dbname=\"doc\"))\n", error, nullptr);
  ASSERT_NE(control, nullptr) << narrow(error);
  ASSERT_EQ(gfRowStoreValue(control, 0, 1, nullptr), 0);
  std::vector<std::string> calls;
  vm_export_set_recorder([](const char* line, void* data) { ((std::vector<std::string>*)data)->push_back(line); },
                         &calls);
  std::string path = test_own_dir() + "saveas_empty.txt";
  EXPECT_EQ(gfSaveAs(control, widen(path).c_str(), -GF_SAVEAS_TEXT), 1);
  vm_export_set_recorder(nullptr, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"open txt rows 1 columns 0 flags 1", "close"}));
  std::remove(path.c_str());
  gfFreeControl(control);
}

}  // namespace
