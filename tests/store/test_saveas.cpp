/* test_saveas.cpp - Save As through the writer sets: the exact writer calls for a column of
 * every type (as the recorder sees them), headings, dates in SQL without a database, DIF
 * texts with line breaks, a control with no writable column, no file name, the clipboard,
 * the spreadsheets' limits, their cells read back (dates around 1900-03-01, characters
 * outside the basic plane), the HTML types, a file that cannot be made and a name that is
 * no regular file. */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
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

/* With headings or without, the file is the statements alone (the names are in each). */
TEST_F(SaveAs, SqlWithoutADatabaseFormatsDatesItself) {
  add_rows();
  path = test_own_dir() + "saveas_t.sql";
  std::string plain;
  for (int type : {GF_SAVEAS_SQL, -GF_SAVEAS_SQL}) {
    SCOPED_TRACE(type);
    calls.clear();
    ASSERT_EQ(gfSaveAs(control, widen(path).c_str(), type), 2);
    EXPECT_EQ(calls[13], "value 2020-05-01 13:05:09");
    EXPECT_EQ(calls[14], "value 2020-05-01");
    EXPECT_EQ(calls[15], "value 13:05:09");
    std::string bytes = file_bytes();
    EXPECT_EQ(bytes.substr(0, bytes.find('\n')),
              "INSERT INTO \"saveas_t\" (\"id\", \"name\", \"amount\", \"stamp\", \"day\", \"hour\", "
              "\"price\", \"ratio\", \"code\") VALUES (-7, 'a,\"b\"', 0.1, '2020-05-01 13:05:09', "
              "'2020-05-01', '13:05:09', 12.50, 1.5, 4294967295);");
    if (type == GF_SAVEAS_SQL) plain = bytes;
    else EXPECT_EQ(bytes, plain);           /* once a stray ");" line came first */
  }
}

/* A DIF text value is one line: line breaks inside it are written as blanks, so a reader
 * finds every value two lines after its type line. */
TEST_F(SaveAs, DifTextsStayOnTheirLine) {
  path = test_own_dir() + "saveas_out.dif";
  VmExportWriter* w = vm_export_dif_open(control->heap, control->group, widen(path).c_str(), 1, 1, 1);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(vm_export_dif_add_column(w, u"two\r\nlines", 20, VM_EXPORT_TEXT), 1);
  ASSERT_EQ(vm_export_dif_add_value(w, u"a\r\nb\nc\rd \"q\""), 1);
  ASSERT_EQ(vm_export_dif_close(w), 1);
  EXPECT_EQ(file_bytes(),
            "TABLE\r\n0,1\r\n\"\"\r\nVECTORS\r\n0,1\r\n\"\"\r\nTUPLES\r\n0,2\r\n\"\"\r\n"
            "DATA\r\n0,0\r\n\"\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"two lines\"\r\n"
            "-1,0\r\nBOT\r\n1,0\r\n\"a b c d \"\"q\"\"\"\r\n"
            "-1,0\r\nEOD\r\n");
}

/* A writer replaces the file it names only at a close that ends what the open announced:
 * one row of two (the caller stopped between rows) or half a row leaves the earlier file as
 * it was, and nothing beside it. */
TEST_F(SaveAs, AnIncompleteExportKeepsTheFileItWasToReplace) {
  path = test_own_dir() + "kept.sql";
  const std::string old_file = "an earlier export\n";
  struct Case {
    const char* what;
    int values;                           /* of two rows of two columns */
    int closed;
  } cases[] = {{"one row of two", 2, 0}, {"half a row", 3, 0}, {"both rows", 4, 1}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::ofstream(path, std::ios::binary) << old_file;
    VmExportWriter* w = vm_export_sql_open(control->heap, control->group, widen(path).c_str(), 2, 2, 0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(vm_export_sql_add_column(w, u"a", 10, VM_EXPORT_TEXT), 1);
    ASSERT_EQ(vm_export_sql_add_column(w, u"b", 10, VM_EXPORT_TEXT), 1);
    for (int i = 0; i < k.values; i++) ASSERT_EQ(vm_export_sql_add_value(w, u"x"), 1);
    EXPECT_EQ(vm_export_sql_close(w), k.closed);
    if (k.closed) EXPECT_NE(file_bytes().find("INSERT INTO \"kept\""), std::string::npos) << file_bytes();
    else EXPECT_EQ(file_bytes(), old_file);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(test_own_dir())) files += entry.exists();
    EXPECT_EQ(files, 1u) << "a file left beside the target";
  }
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
      /* the HTML files go to the HTML layer, not to a writer set */
      {"HTML page", true, GF_SAVEAS_HTML_PAGE, 2, 0},
      {"HTML table", true, GF_SAVEAS_HTML_TABLE, 2, 0},
      /* the least int has no positive counterpart: no type, headings or not */
      {"the least int", true, INT_MIN, -1, 0},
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

/* Every writer set refuses a name that is not a regular file: a FIFO (or a device) there
 * stays what it was, and the save answers failure. */
TEST_F(SaveAs, EveryWriterRefusesANameThatIsNoRegularFile) {
  add_rows();
  path = test_own_dir() + "pipe";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  for (int type : {GF_SAVEAS_CSV, GF_SAVEAS_TEXT, GF_SAVEAS_DIF, GF_SAVEAS_SQL, GF_SAVEAS_EXCEL,
                   GF_SAVEAS_EXCEL5}) {
    SCOPED_TRACE(type);
    calls.clear();
    EXPECT_EQ(gfSaveAs(control, widen(path).c_str(), type), -1);
    EXPECT_EQ(calls.size(), 1u);            /* the open, refused */
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
  size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(test_own_dir())) files += entry.exists();
  EXPECT_EQ(files, 1u) << "a file left beside the target";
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
 * what a sheet cannot hold is refused rather than cut (the file it was to replace stays as
 * it was). */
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
  std::string before = file_bytes();
  EXPECT_EQ(gfSaveAs(control, widen(path).c_str(), GF_SAVEAS_EXCEL5), -1);
  EXPECT_EQ(file_bytes(), before);
  EXPECT_EQ(gfSaveAs(control, widen(path).c_str(), GF_SAVEAS_EXCEL), 2);

  VmExportWriter* w = vm_export_xls5_open(control->heap, control->group, widen(path).c_str(), 16384, 1, 1);
  EXPECT_EQ(w, nullptr);                  /* 16,384 rows and the headings: one row too many */
  w = vm_export_xls_open(control->heap, control->group, widen(path).c_str(), 65536, 1, 0);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(vm_export_xls_close(w), 1);   /* 65,536 rows fit */
  EXPECT_EQ(vm_export_xls_open(control->heap, control->group, widen(path).c_str(), 1, 257, 0), nullptr);
}

/* ---- Workbooks read back ------------------------------------------------------------------- */

uint32_t le(const std::string& b, size_t at, int width) {
  uint32_t v = 0;
  for (int i = width - 1; i >= 0; i--) v = v << 8 | (uint8_t)b[at + i];
  return v;
}

/* The records of the one stream of a workbook the spreadsheet sets write: it starts at
 * sector 0 of the compound file (byte 512) and ends with the sheet's EOF, the second. */
std::vector<std::pair<uint16_t, std::string>> biff_records(const std::string& file) {
  std::vector<std::pair<uint16_t, std::string>> out;
  int ends = 0;
  for (size_t at = 512; at + 4 <= file.size() && ends < 2;) {
    uint16_t type = (uint16_t)le(file, at, 2), size = (uint16_t)le(file, at + 2, 2);
    out.emplace_back(type, file.substr(at + 4, size));
    if (type == 0x000A) ends++;
    at += 4 + size;
  }
  return out;
}

/* The cells of a workbook by "row,column": a text in quotes (shared strings of one record
 * looked up), a number with its cell format "61@16". */
std::map<std::string, std::string> workbook_cells(const std::string& file) {
  std::vector<std::string> shared;
  std::map<std::string, std::string> cells;
  for (const auto& [type, d] : biff_records(file)) {
    if (type == 0x00FC) {                 /* SST: count16, flags 1, UTF-16 units */
      for (size_t at = 8; at + 3 <= d.size();) {
        size_t units = le(d, at, 2);
        std::u16string text;
        for (size_t i = 0; i < units; i++) text += (char16_t)le(d, at + 3 + 2 * i, 2);
        shared.push_back(narrow(text.c_str()));
        at += 3 + 2 * units;
      }
      continue;
    }
    std::string where = std::to_string(le(d, 0, 2)) + "," + std::to_string(le(d, 2, 2));
    if (type == 0x0203) {                 /* NUMBER */
      double number;
      memcpy(&number, d.data() + 6, 8);
      char text[40];
      std::snprintf(text, sizeof text, "%.17g@%u", number, le(d, 4, 2));
      cells[where] = text;
    } else if (type == 0x0204) {          /* LABEL: count16 and code-page bytes */
      cells[where] = "'" + d.substr(8, le(d, 6, 2)) + "'";
    } else if (type == 0x00FD) {          /* LABELSST */
      uint32_t index = le(d, 6, 4);
      cells[where] = "'" + (index < shared.size() ? shared[index] : "?") + "'";
    }
  }
  return cells;
}

/* The spreadsheet's calendar counts a day that never was (1900-02-29): a date before
 * 1900-03-01 is written as its text, that day and later as a serial number of days from
 * 1899-12-30 with its format (cell format 16 a date, 17 a datetime). */
TEST_F(SaveAs, SpreadsheetDatesOnBothSidesOfTheFirstOfMarch1900) {
  path = test_own_dir() + "saveas_days.xls";
  GFDateTime before{0, 0, 1, 28, 23, 59, 59, 0}, after{0, 0, 2, 1, 12, 0, 0, 0};   /* 1900-02-28, 1900-03-01 */
  for (bool biff8 : {true, false}) {
    SCOPED_TRACE(biff8 ? "Excel 97" : "Excel 5");
    auto open = biff8 ? vm_export_xls_open : vm_export_xls5_open;
    auto column = biff8 ? vm_export_xls_add_column : vm_export_xls5_add_column;
    auto value = biff8 ? vm_export_xls_add_value : vm_export_xls5_add_value;
    VmExportWriter* w = open(control->heap, control->group, widen(path).c_str(), 2, 2, 0);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(column(w, u"day", 12, VM_EXPORT_DATE), 1);
    ASSERT_EQ(column(w, u"stamp", 12, VM_EXPORT_DATETIME), 1);
    for (const GFDateTime& v : {before, after}) {
      ASSERT_EQ(value(w, &v), 1);
      ASSERT_EQ(value(w, &v), 1);
    }
    ASSERT_EQ(biff8 ? vm_export_xls_close(w) : vm_export_xls5_close(w), 1);
    EXPECT_EQ(workbook_cells(file_bytes()),
              (std::map<std::string, std::string>{{"0,0", "'1900-02-28'"},
                                                  {"0,1", "'1900-02-28 23:59:59'"},
                                                  {"1,0", "61@16"},
                                                  {"1,1", "61.5@17"}}));
  }
}

/* A character outside the basic plane: Excel 5 writes it as one "?" (its cell counts one
 * byte for it); Excel 97 keeps its surrogate pair in one record of the shared strings where
 * the long text goes on in a CONTINUE record. */
TEST_F(SaveAs, SpreadsheetsKeepACharacterOutsideTheBasicPlaneWhole) {
  path = test_own_dir() + "saveas_plane.xls";
  const std::u16string face = u"\U0001F600";
  VmExportWriter* w = vm_export_xls5_open(control->heap, control->group, widen(path).c_str(), 2, 1, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(vm_export_xls5_add_column(w, u"t", 10, VM_EXPORT_TEXT), 1);
  ASSERT_EQ(vm_export_xls5_add_value(w, (u"a" + face + u"b").c_str()), 1);
  std::u16string faces;                   /* 255 characters, 510 units: a cell holds them */
  for (int i = 0; i < 255; i++) faces += face;
  ASSERT_EQ(vm_export_xls5_add_value(w, faces.c_str()), 1);
  ASSERT_EQ(vm_export_xls5_close(w), 1);
  auto cells = workbook_cells(file_bytes());
  EXPECT_EQ(cells["0,0"], "'a?b'");
  EXPECT_EQ(cells["1,0"], "'" + std::string(255, '?') + "'");

  /* The SST record holds 8224 bytes: its 8 count bytes, the string's 3 header bytes and 4105
     units leave 3 bytes, too few for the pair that follows. */
  std::u16string text = std::u16string(4105, u'x') + face + u"y";
  w = vm_export_xls_open(control->heap, control->group, widen(path).c_str(), 1, 1, 0);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(vm_export_xls_add_column(w, u"t", 10, VM_EXPORT_TEXT), 1);
  ASSERT_EQ(vm_export_xls_add_value(w, text.c_str()), 1);
  ASSERT_EQ(vm_export_xls_close(w), 1);
  std::string strings;                    /* the units of the string, across its records */
  int pieces = 0;
  for (const auto& [type, d] : biff_records(file_bytes())) {
    if (type == 0x00FC) strings += d.substr(11), pieces++;
    if (type == 0x003C) {
      ASSERT_EQ((uint8_t)d[0], 1);        /* the flags byte again: UTF-16 */
      uint32_t first = le(d, 1, 2);
      EXPECT_FALSE(first >= 0xDC00 && first <= 0xDFFF) << "a pair split between records";
      strings += d.substr(1), pieces++;
    }
  }
  EXPECT_EQ(pieces, 2);
  EXPECT_EQ(strings, std::string((const char*)text.data(), text.size() * 2));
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
