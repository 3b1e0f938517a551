/* test_import.cpp - import of text rows: the cases of the text grammar (TABs at a line start,
 * quotes, line ends, first rows, extensions, extra fields, files without the byte-order
 * mark or holding a zero character) as one table, and a refused value answered Yes and No at
 * the prompt; dBASE files by their date order into text, date and datetime columns, and the
 * ones refused. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "data/data.h"
#include "store/store.h"
#include "support/dbase.h"
#include "support/temp.h"
#include "support/text.h"
#include "syntax/syntax.h"

namespace {

/* Three columns: a text with an initial value, a long, a text. */
const char16_t* const kDefinition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=char(10) name=a dbname=\"a\" initial=\"init\")\n"
    u" column=(type=long name=b dbname=\"b\")\n"
    u" column=(type=char(10) name=c dbname=\"c\"))\n";

struct Import : testing::Test {
  GFControl* control = nullptr;
  std::vector<std::string> files;
  int answer = IDYES;                     /* what the prompt answers */
  int prompts = 0;

  static int prompt(HWND, LPCWSTR text, LPCWSTR, UINT type, void* data) {
    auto* self = (Import*)data;
    if (type != (UINT)(MB_YESNO | MB_ICONQUESTION)) return IDOK;   /* the item's own message */
    self->prompts++;
    EXPECT_EQ(narrow(text), "Item validation error on IMPORT.  Continue IMPORT?");
    return self->answer;
  }
  void SetUp() override { compile(); }
  void compile() {
    if (control) gfFreeControl(control);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(kDefinition, error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
  }
  void TearDown() override {
    qx_set_message_box_handler(nullptr, nullptr);
    if (control) gfFreeControl(control);
    for (const std::string& f : files) std::remove(f.c_str());
  }
  /* A file of UTF-16LE text, with the byte-order mark unless told otherwise. */
  std::string file(const std::string& name, const std::u16string& text, bool mark = true) {
    std::string path = test_own_dir() + name;
    std::ofstream out(path, std::ios::binary);
    if (mark) out.write("\xFF\xFE", 2);
    for (char16_t c : text) out.put((char)(c & 0xFF)), out.put((char)(c >> 8));
    files.push_back(path);
    return path;
  }
  /* The primary rows as "a|b|c" lines, null as "~". */
  std::vector<std::string> rows() {
    std::vector<std::string> out;
    GFTable* table = control->table;
    for (int32_t r = 0; r < table->buffers[GF_PRIMARY].count; r++) {
      std::string line;
      for (int j = 1; j <= 3; j++) {
        GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[r]->slots[j];
        void* v = gfItemGet(control->heap, table, j, slot);
        if (j > 1) line += '|';
        line += !v ? "~" : j == 2 ? std::to_string(*(int32_t*)v) : narrow((const WCHAR*)v);
        gfItemRelease(control->heap, table, j, slot, v);
      }
      out.push_back(line);
    }
    return out;
  }
};

TEST_F(Import, TheTextGrammarAndItsSources) {
  struct Case {
    const char* what;
    std::u16string text;
    const char* file;                     /* NULL: a string source */
    uint32_t flags;
    int32_t first_row, last_row;
    int answer;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {"TAB at a line start", u"x\t1\ty\r\n\t2\tz", nullptr, GF_IMPORT_STRING, 1, 0, 2,
       {"x|1|y", "init|2|z"}},
      {"doubled quotes and commas", u"\"x\"\"y\",5,z\n", nullptr, GF_IMPORT_STRING | GF_IMPORT_COMMA, 1, 0, 1,
       {"x\"y|5|z"}},
      {"a quoted line end and what follows the quote", u"\"two\nlines\"junk\t3\n", nullptr, GF_IMPORT_STRING, 1, 0, 1,
       {"two\nlines|3|~"}},
      {"trailing line end, empty middle line", u"a\t1\n\nb\t2\r\n", nullptr, GF_IMPORT_STRING, 1, 0, 3,
       {"a|1|~", "init|~|~", "b|2|~"}},
      {"first row 3, last row 3", u"r1\nr2\nr3\t3\nr4\n", nullptr, GF_IMPORT_STRING, 3, 3, 1, {"r3|3|~"}},
      {"more fields than columns", u"a\t1\tc\textra\tmore\n", nullptr, GF_IMPORT_STRING, 1, 0, 1, {"a|1|c"}},
      {"nothing after the first row", u"r1\n", nullptr, GF_IMPORT_STRING, 2, 0, -1, {}},
      {"a quote that never closes", u"\"open\tb\nc", nullptr, GF_IMPORT_STRING, 1, 0, 1, {"open\tb\nc|~|~"}},
      {"no known source", u"x", nullptr, 0, 1, 0, -4, {}},
      {"a file, first row 3", u"r1\nr2\nr3\t3\n", "import_rows.txt", GF_IMPORT_FILE, 3, 0, 1, {"r3|3|~"}},
      {"\".CSV\" reads commas", u"p,1,q\n", "import_rows.CSV", GF_IMPORT_FILE_BY_NAME, 1, 0, 1, {"p|1|q"}},
      {"\".txt\" reads TABs", u"p,1\n", "import_rows.txt", GF_IMPORT_FILE_BY_NAME, 1, 0, 1, {"p,1|~|~"}},
      {"a name without extension", u"p\n", "import_rows", GF_IMPORT_FILE_BY_NAME, 1, 0, -8, {}},
      {"an empty file", u"", "import_empty.txt", GF_IMPORT_FILE, 1, 0, -2, {}},
      {"a zero character inside the file", std::u16string(u"a\t1\nb") + u'\0' + u"x\t2\nc\t3\n",
       "import_zero.txt", GF_IMPORT_FILE, 1, 0, -7, {}},     /* once "imported 2 rows" of 3 */
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    compile();
    std::u16string source = c.text;
    if (c.file) source = widen(file(c.file, c.text, c.text.size() > 0));
    GFImportRequest request{source.c_str(), c.flags, c.first_row, c.last_row, 1, 0, 1};
    EXPECT_EQ(gfImportRows(control, &request), c.answer);
    EXPECT_EQ(rows(), c.rows);
  }
  std::u16string unmarked = widen(file("import_unmarked.txt", u"a\t1\n", false));
  std::u16string missing = widen(testing::TempDir() + "import_missing.txt");
  GFImportRequest request{unmarked.c_str(), GF_IMPORT_FILE, 1, 0, 1, 0, 1};
  EXPECT_EQ(gfImportRows(control, &request), -7);   /* UTF-16 without FF FE */
  request.text = missing.c_str();
  EXPECT_EQ(gfImportRows(control, &request), -5);
}

/* A file longer than the blocks it is read in gives the rows the same text gives as a
 * string: rows across block ends, CR LF, a quoted line end, an item longer than the buffer,
 * rows skipped past the first block; a zero character in a later block refuses the file
 * before any row. The rows imported hold their values in their own blocks, as fetched rows. */
TEST_F(Import, AFileReadInBlocksGivesTheRowsOfTheText) {
  std::u16string text;
  for (int r = 0; text.size() < 900000; r++) {
    text += u"r" + widen(std::to_string(r)) + u"\t" + widen(std::to_string(r % 1000)) + u"\tc";
    text += r % 7 ? u"\tpadding past the columns\r\n" : u"\n";
    if (r == 30000) text += u"\"two\nlines\"\t5\tq\t\"" + std::u16string(700000, u'x') + u"\"\"\t\"\n";
  }
  for (int32_t first_row : {1, 20000}) {
    SCOPED_TRACE(first_row);
    GFImportRequest request{text.c_str(), GF_IMPORT_STRING, first_row, 0, 1, 0, 1};
    int expected = gfImportRows(control, &request);
    std::vector<std::string> expected_rows = rows();
    ASSERT_GT(expected, 1000);
    compile();
    std::u16string source = widen(file("import_blocks.txt", text));
    request = GFImportRequest{source.c_str(), GF_IMPORT_FILE, first_row, 0, 1, 0, 1};
    EXPECT_EQ(gfImportRows(control, &request), expected);
    EXPECT_TRUE(rows() == expected_rows);
    GFRow* row = control->table->buffers[GF_PRIMARY].rows[0];
    EXPECT_EQ(row->slots[1].kind(), GF_SLOT_EMBEDDED);
    EXPECT_EQ(row->slots[3].kind(), GF_SLOT_EMBEDDED);
    compile();
  }
  text[text.size() - 10] = 0;
  std::u16string source = widen(file("import_blocks_zero.txt", text));
  GFImportRequest request{source.c_str(), GF_IMPORT_FILE, 1, 0, 1, 0, 1};
  EXPECT_EQ(gfImportRows(control, &request), -7);
  EXPECT_TRUE(rows().empty());
}

/* A line end at each place near the end of a block (CR and LF parted by it, the last
 * units of the block, the lookahead after it), in a block without quotes and in one with a
 * quoted line end: the file gives the rows the same text gives as a string. */
TEST_F(Import, LineEndsAtTheEndOfABlock) {
  const size_t block_units = 1u << 19;   /* the units the file is read in */
  for (bool quoted : {false, true}) {
    for (size_t before_end = 0; before_end <= 7; before_end++) {
      SCOPED_TRACE(std::to_string(before_end) + (quoted ? " quoted" : ""));
      std::u16string text = u"a\t1\n";
      if (quoted) text += u"\"q\r\nq\"\t2\r\n";
      size_t padding = block_units - before_end - 1 - text.size() - 6;   /* CR at that place */
      text += u"x\t3\tc\t" + std::u16string(padding, u'p') + u"\r\n";   /* past the columns */
      text += u"b\t4\tc\r\nd\t5\n\"e\r\n\"\t6\n";
      GFImportRequest request{text.c_str(), GF_IMPORT_STRING, 1, 0, 1, 0, 1};
      compile();
      int expected = gfImportRows(control, &request);
      std::vector<std::string> expected_rows = rows();
      ASSERT_EQ(expected, quoted ? 6 : 5);
      compile();
      std::u16string source = widen(file("import_block_end.txt", text));
      request = GFImportRequest{source.c_str(), GF_IMPORT_FILE, 1, 0, 1, 0, 1};
      EXPECT_EQ(gfImportRows(control, &request), expected);
      EXPECT_TRUE(rows() == expected_rows);
    }
  }
}

/* A control without a window imports rows as it fetches them: one block each, no layout
 * extension until something lays them out, then the y each would have had, after a row
 * that was laid out already. */
TEST_F(Import, RowsImportedWithoutAWindowGetTheirLayoutWhenFirstAsked) {
  GFTable* table = control->table;
  ASSERT_EQ(gfRowInitialValues(control), 0);   /* laid out as inserted */
  const std::u16string text = u"p\t1\tq\nr\t2\ts\n";
  GFImportRequest request{text.c_str(), GF_IMPORT_STRING, 1, 0, 1, 0, 1};
  ASSERT_EQ(gfImportRows(control, &request), 2);
  EXPECT_EQ(rows(), (std::vector<std::string>{"init|~|~", "p|1|q", "r|2|s"}));
  EXPECT_NE(table->flags & GF_TF_ROWS_UNLAID, 0u);
  for (int32_t i = 1; i <= 2; i++) {
    GFRow* row = table->buffers[GF_PRIMARY].rows[i];
    EXPECT_EQ(row->header.extensions, nullptr) << i;
    EXPECT_EQ(row->slots[1].kind(), GF_SLOT_EMBEDDED) << i;
    EXPECT_EQ(row->header.status & (GF_ROW_NEW | GF_ROW_MODIFIED), GF_ROW_NEW | GF_ROW_MODIFIED) << i;
  }
  ASSERT_EQ(gfRowExtsMake(control), 0);
  EXPECT_EQ(table->flags & GF_TF_ROWS_UNLAID, 0u);
  const GFRowExt* first = gfRowExtAt(table, table->buffers[GF_PRIMARY].rows[0], table->sharer_index);
  ASSERT_NE(first, nullptr);
  EXPECT_GT(first->height, 0);            /* the detail band's, in pixels */
  for (int32_t i = 1; i <= 2; i++) {
    const GFRowExt* ext = gfRowExtAt(table, table->buffers[GF_PRIMARY].rows[i], table->sharer_index);
    ASSERT_NE(ext, nullptr) << i;
    EXPECT_EQ(ext->height, first->height) << i;
    EXPECT_EQ(ext->y, first->y + i * first->height) << i;
  }
  EXPECT_EQ(rows(), (std::vector<std::string>{"init|~|~", "p|1|q", "r|2|s"}));
}

TEST_F(Import, ColumnRangesAndTargets) {
  const std::u16string text = u"s1\ts2\t3\ts4\n";
  struct Case {
    int16_t first_source, last_source;
    int32_t first_target;
    int answer;
    std::vector<std::string> rows;
  };
  const Case cases[] = {
      {2, 0, 1, 1, {"s2|3|s4"}},          /* items before the first source column dropped */
      {3, 3, 3, 1, {"init|~|3"}},         /* one item into the third column */
      {1, 0, 3, 1, {"init|~|s1"}},        /* from the third column on: one item fits */
      {3, 2, 1, -3, {}},                  /* last source column before the first */
  };
  for (const Case& c : cases) {
    compile();
    GFImportRequest request{text.c_str(), GF_IMPORT_STRING, 1, 0, c.first_source, c.last_source,
                            c.first_target};
    EXPECT_EQ(gfImportRows(control, &request), c.answer);
    EXPECT_EQ(rows(), c.rows);
  }
}

TEST_F(Import, ARefusedValueAsksWhetherToGoOn) {
  const std::u16string text = u"a\tlots\tc\nb\t7\td\n";   /* "lots" is no long */
  qx_set_message_box_handler(prompt, this);
  GFImportRequest request{text.c_str(), GF_IMPORT_STRING, 1, 0, 1, 0, 1};
  answer = IDYES;                         /* Yes: the row is left out and counted, the import goes on */
  EXPECT_EQ(gfImportRows(control, &request), 1);
  EXPECT_EQ(rows(), (std::vector<std::string>{"b|7|d"}));
  EXPECT_EQ(control->table->import_skipped, 1);
  EXPECT_EQ(prompts, 1);
  compile();
  answer = IDNO;                          /* No: the row so far stays, new and modified */
  EXPECT_EQ(gfImportRows(control, &request), -4);
  EXPECT_EQ(rows(), std::vector<std::string>{"a|~|~"});
  EXPECT_EQ(control->table->buffers[GF_PRIMARY].rows[0]->header.status & (GF_ROW_NEW | GF_ROW_MODIFIED),
            GF_ROW_NEW | GF_ROW_MODIFIED);
}

/* ---- dBASE ------------------------------------------------------------------------------------ */

/* A date, or a datetime, as yyyy-mm-dd[ hh:mm:ss]. */
std::string date_text(const VmDateTime* v, int type) {
  char text[32];
  int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d", v->year + 1900, v->month + 1, v->day);
  if (type == GF_TYPE_DATETIME) std::snprintf(text + n, sizeof text - n, " %02d:%02d:%02d", v->hour, v->minute, v->second);
  return text;
}

/* A dBASE III file made by hand: fields name C(10), amount N(6,2), flag L(1), day D(8);
 * a live record, a deleted one, one with a blank month, one with a blank date, then the
 * end-of-file mark. */
std::string dbase_file() {
  /* mark, name (10, left), amount (6, right), flag (1), day (8) */
  auto record = [](char mark, std::string name, std::string amount, char flag, std::string day) {
    name.resize(10, ' ');
    amount.insert(0, 6 - amount.size(), ' ');
    return mark + name + amount + flag + day;
  };
  return dbase_table({{"NAME", 'C', 10, 0}, {"AMOUNT", 'N', 6, 2}, {"FLAG", 'L', 1, 0}, {"DAY", 'D', 8, 0}},
                     {record(' ', "Ann", "12.50", 'T', "20190301"), record('*', "Bob", "1.00", 'F', "20200101"),
                      record(' ', "Cy", "7", 'F', "2020  15"), record(' ', "Di", "-3.25", '?', "        ")});
}

/* A date field becomes a text in the "iDate" order in a text column, and the date itself in
 * a date or datetime column whatever the order. */
TEST_F(Import, ADbaseFileByItsDateOrder) {
  auto definition = [](const char16_t* day_type) {
    return std::u16string(u"release 9;\n"
                          u"table(column=(type=char(10) name=name dbname=\"name\")\n"
                          u" column=(type=number name=amount dbname=\"amount\")\n"
                          u" column=(type=char(1) name=flag dbname=\"flag\")\n"
                          u" column=(type=") + day_type + u" name=day dbname=\"day\"))\n";
  };
  std::string path = test_own_dir() + "import_rows.dbf";
  files.push_back(path);
  std::ofstream(path, std::ios::binary) << dbase_file();
  std::string ini = testing::TempDir();
  ASSERT_EQ(vm_profile_set_directory(ini.c_str()), 1);
  files.push_back(ini + "win.ini");
  std::u16string name = widen(path);
  struct Case {
    const char16_t* order;
    std::vector<std::string> days;
    const char16_t* day_type = u"char(10)";
  };
  const std::vector<std::string> dates = {"2019-03-01", "2020-01-15", ""};
  const Case cases[] = {{u"0", {"03/01/2019", "01/15/2020", ""}},
                        {u"1", {"01/03/2019", "15/01/2020", ""}},
                        {u"2", {"2019/03/01", "2020/01/15", ""}},
                        {u"0", dates, u"date"},
                        {u"1", dates, u"date"},
                        {u"1", {"2019-03-01 00:00:00", "2020-01-15 00:00:00", ""}, u"datetime"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.order) + " " + narrow(c.day_type));
    ASSERT_EQ(vm_profile_write_string(u"intl", u"iDate", c.order, u"win.ini"), 1);
    gfFreeControl(control);
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(definition(c.day_type).c_str(), error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    GFImportRequest request{name.c_str(), GF_IMPORT_FILE, 1, 0, 1, 0, 1};
    EXPECT_EQ(gfImportRowsFrom(control, &request, &gfDbaseImport), 3);
    GFTable* table = control->table;
    ASSERT_EQ(table->buffers[GF_PRIMARY].count, 3);
    std::vector<std::string> names, amounts, flags, days;
    for (int32_t r = 0; r < 3; r++) {
      GFItemSlot* slots = table->buffers[GF_PRIMARY].rows[r]->slots;
      auto text = [&](int j) {
        void* v = gfItemGet(control->heap, table, j, &slots[j]);
        int type = table->columns[j].type;
        std::string out = !v ? "~"
                          : j == 2 ? std::to_string(*(double*)v)
                          : type == GF_TYPE_DATE || type == GF_TYPE_DATETIME ? date_text((const VmDateTime*)v, type)
                                                                             : narrow((const WCHAR*)v);
        gfItemRelease(control->heap, table, j, &slots[j], v);
        return out;
      };
      names.push_back(text(1));
      amounts.push_back(text(2));
      flags.push_back(text(3));
      days.push_back(text(4));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Cy", "Di"}));     /* Bob is deleted */
    EXPECT_EQ(amounts, (std::vector<std::string>{"12.500000", "7.000000", "-3.250000"}));
    EXPECT_EQ(flags, (std::vector<std::string>{"T", "F", "?"}));
    for (std::string& d : days) if (d == "~") d = "";   /* a blank date leaves the column null */
    EXPECT_EQ(days, c.days);
  }
  vm_profile_set_directory(nullptr);
}

TEST_F(Import, DbaseFilesThatDoNotFitAreRefused) {
  std::string good = dbase_file();
  struct Case {
    const char* what;
    size_t at;                            /* byte changed; SIZE_MAX: cut the file there */
    char value;
    size_t cut;
    int answer;
  };
  const Case cases[] = {
      {"version 4", 0, 4, 0, -10},
      {"a field past the record", 32 + 16, 60, 0, -7},
      {"no end of the descriptors", 32 + 4 * 32, 'x', 0, -7},
      {"header length below the header", 8, 20, 0, -7},
      {"cut inside the header", 0, 3, 100, -7},
      {"cut inside the second record", 0, 3, 161 + 26 + 5, -7},
      {"a zero byte inside a text field", 161 + 2, 0, 0, -7},    /* "A", then "n" unread */
      {"zero bytes padding a text field", 161 + 1 + 9, 0, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    bytes[c.at] = c.value;
    if (c.cut) bytes.resize(c.cut);
    std::string path = test_own_dir() + "import_bad.dbf";
    files.push_back(path);
    std::ofstream(path, std::ios::binary) << bytes;
    compile();
    control->flags_b |= GF_FB_QUIET;
    std::u16string name = widen(path);
    GFImportRequest request{name.c_str(), GF_IMPORT_FILE, 1, 0, 1, 0, 1};
    EXPECT_EQ(gfImportRowsFrom(control, &request, &gfDbaseImport), c.answer);
  }
}

}  // namespace
