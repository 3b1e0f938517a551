/* test_bind_items.cpp - the script bindings of items: the pattern (null `this`, an object
 * that is no Gridform, the column by name and number, an unknown name), typed getters and
 * their errors, SetItem's conversions by column type, status and the current cell. */
#include "api/api_fixture.h"
#include "api/binding_call.h"

namespace {

struct BindItems : GridformBindingTest {
  std::string item(int32_t row, int column) {
    WCHAR buf[64] = {0};
    int r = gfGetItemStringLong(window, row, (int16_t)column, buf, 63, 0, 0);
    return r ? "error " + std::to_string(r) : narrow(buf);
  }
};

/* (method, arguments) -> (result, error, messages sent): the pattern, the typed getters (which
 * read through the C interface and send nothing) and the current cell (private messages). */
TEST_F(BindItems, PatternAndGettersTable) {
  VmObject* other = vm.gridform(nullptr, 0x4001);  /* a script object that is no Gridform */
  vm.play({
      {"null this", GF_GetItemNumber, nullptr, {vm.L(1), vm.I(2)}, "double null -1", 0, ""},
      {"no Gridform", GF_GetItemNumber, other, {vm.L(1), vm.I(2)}, "double null -1", 0, ""},
      {"number by number", GF_GetItemNumber, gf, {vm.L(2), vm.I(2)}, "double 3", 0, ""},
      {"number by name", GF_GetItemNumber, gf, {vm.L(2), vm.S("AMOUNT")}, "double 3", 0, ""},
      {"number by long", GF_GetItemNumber, gf, {vm.L(3), vm.L(8)}, "double 3", 0, ""},
      {"unknown name", GF_GetItemNumber, gf, {vm.L(1), vm.S("nosuch"), vm.E(0)}, "double null -1", 20506, ""},
      {"null row", GF_GetItemNumber, gf, {vm.Null(VM_T_LONG), vm.I(2)}, "double null -1", 0, ""},
      {"bad row", GF_GetItemNumber, gf, {vm.L(9), vm.I(2)}, "double -1", 20506, ""},
      {"null item", GF_GetItemNumber, gf, {vm.L(1), vm.I(7)}, "double null -1", 0, ""},
      {"string of number", GF_GetItemString, gf, {vm.L(1), vm.I(2)}, "string \"\"", 20512, ""},
      {"string", GF_GetItemString, gf, {vm.L(1), vm.S("name")}, "string \"row 1\"", 0, ""},
      {"string null item", GF_GetItemString, gf, {vm.L(1), vm.I(1), vm.E(1)}, "string \"\"", 20506, ""},
      {"column 0", GF_GetItemNumber, gf, {vm.L(1), vm.I(0)}, "double -1", 20512, ""},
      {"column 11", GF_GetItemString, gf, {vm.L(1), vm.I(11)}, "string \"\"", 20512, ""},
      {"decimal null", GF_GetItemDecimal, gf, {vm.L(1), vm.S("price")}, "decimal null", 0, ""},
      {"decimal of long", GF_GetItemDecimal, gf, {vm.L(2), vm.S("id")}, "decimal 2", 0, ""},
      {"date of number", GF_GetItemDate, gf, {vm.L(1), vm.I(2)}, "date 1900-01-00 00:00", 20512, ""},
      {"date null", GF_GetItemDate, gf, {vm.L(1), vm.S("day")}, "date null", 0, ""},
      {"time of date", GF_GetItemTime, gf, {vm.L(1), vm.S("day")}, "time 1900-01-00 00:00", 20512, ""},
      {"status", GF_GetItemStatus, gf, {vm.L(1), vm.I(1), vm.E(0)}, "enum4010 0", 0, ""},
      {"status bad row", GF_GetItemStatus, gf, {vm.L(7), vm.I(1), vm.E(0)}, "enum4010 null", 0, ""},
      {"next modified", GF_GetNextModified, gf, {vm.L(0), vm.E(0)}, "long 0", 0, ""},
      {"next modified -1", GF_GetNextModified, gf, {vm.L(-1), vm.E(0)}, "long -1", 0, ""},
      {"row count of other", GF_GetRow, other, {}, "long 0", 0, ""},
      {"column name", GF_GetColumnName, gf, {}, "string \"name\"", 0, "GETCOLUMN 1 0"},
      {"column name of other", GF_GetColumnName, other, {}, "string \"\"", 0, ""},
      {"row", GF_GetRow, gf, {}, "long 1", 0, "GETROW 0 0"},
      {"column", GF_GetColumn, gf, {}, "int 1", 0, "GETCOLUMN 0 0"},
      {"set row", GF_SetRow, gf, {vm.L(2)}, "int 1", 0, "GETCOLUMN 0 0"},
      {"row set", GF_GetRow, gf, {}, "long 2", 0, "GETROW 0 0"},
      {"set bad row", GF_SetRow, gf, {vm.L(9)}, "int -1", 0, "GETCOLUMN 0 0"},
      {"set null row", GF_SetRow, gf, {vm.Null(VM_T_LONG)}, "int null", 0, ""},
      {"set column", GF_SetColumn, gf, {vm.S("id")}, "int 1", 0, "GETROW 0 0"},
      {"column set", GF_GetColumn, gf, {}, "int 8", 0, "GETCOLUMN 0 0"},
      {"set unknown column", GF_SetColumn, gf, {vm.S("nosuch")}, "int null", 20506, ""},
      {"set column of other", GF_SetColumn, other, {vm.I(1)}, "int null", 0, ""},
      {"accept text", GF_AcceptText, gf, {}, "int 1", 0, "ACCEPTTEXT 0 0"},
  });
  /* an unknown name ends the reading: the buffer given after it is not read */
  EXPECT_EQ(vm.call(GF_GetItemNumber, gf, {vm.L(1), vm.S("nosuch"), vm.E(0)}).read, 3);
  EXPECT_EQ(vm.call(GF_GetItemNumber, gf, {vm.L(1), vm.S("amount"), vm.E(0)}).read, 4);
}

/* The null item of a string column answers a null string (the item is null); an item getter
 * on a null item is null, not an error. */
TEST_F(BindItems, NullStringItem) {
  ASSERT_EQ(gfSetItemString(window, 2, 1, nullptr), 0);
  auto o = vm.call(GF_GetItemString, gf, {vm.L(2), vm.I(1)});
  EXPECT_EQ(o.result, "string null");
  EXPECT_EQ(o.error, 0);
}

/* SetItem converts the value by the column's type; a value of another kind answers -1 and
 * changes nothing; a null value sets null; the value's null flag is not the result's. */
TEST_F(BindItems, SetItemByColumnType) {
  struct Case {
    const char* what;
    std::vector<VmValue> args;
    const char* result;
    int32_t row;
    int column;
    const char* item;
  } cases[] = {
      {"text", {vm.L(1), vm.S("name"), vm.S("Ann")}, "int 1", 1, 1, "Ann"},
      {"null text", {vm.L(2), vm.I(1), vm.Null(VM_T_STRING)}, "int 1", 2, 1, "error -6"},
      {"number of double", {vm.L(1), vm.I(2), vm.D(2.5)}, "int 1", 1, 2, "2.5"},
      {"number of long", {vm.L(1), vm.I(2), vm.L(4)}, "int 1", 1, 2, "4"},
      {"date into number", {vm.L(3), vm.I(2), vm.Date(2024, 1, 2)}, "int -1", 3, 2, "4.5"},
      {"text into number", {vm.L(3), vm.I(2), vm.S("7")}, "int -1", 3, 2, "4.5"},
      {"array", {vm.L(3), vm.I(2), vm.Array({vm.D(1)})}, "int -1", 3, 2, "4.5"},
      {"date", {vm.L(1), vm.S("day"), vm.Date(2024, 3, 5)}, "int 1", 1, 4, "03/05/2024"},
      {"decimal", {vm.L(1), vm.S("price"), vm.D(12.345)}, "int 1", 1, 6, "12.35"},
      {"real", {vm.L(1), vm.S("ratio"), vm.L(3)}, "int 1", 1, 7, "3"},
      {"long", {vm.L(1), vm.S("id"), vm.D(41.9)}, "int 1", 1, 8, "41"},
      {"ulong", {vm.L(1), vm.S("code"), vm.D(-3)}, "int 1", 1, 9, "0"},
      {"blob column", {vm.L(1), vm.I(10), vm.S("x")}, "int -1", 1, 1, "Ann"},
      {"bad row", {vm.L(9), vm.I(2), vm.D(1)}, "int -1", 3, 2, "4.5"},
      {"null row", {vm.Null(VM_T_LONG), vm.I(2), vm.D(1)}, "int null", 3, 2, "4.5"},
  };
  for (Case& c : cases) {
    auto o = vm.call(GF_SetItem, gf, c.args);
    EXPECT_EQ(o.result, c.result) << c.what;
    EXPECT_EQ(o.error, 0) << c.what;
    EXPECT_EQ(item(c.row, c.column), c.item) << c.what;
  }
}

/* SetItemStatus then GetItemStatus and GetNextModified see the change. */
TEST_F(BindItems, StatusRoundTrip) {
  auto o = vm.call(GF_SetItemStatus, gf, {vm.L(2), vm.S("amount"), vm.E(0), vm.E(1, 0x4010)});
  EXPECT_EQ(o.result, "int 1");
  EXPECT_EQ(vm.call(GF_GetItemStatus, gf, {vm.L(2), vm.I(2), vm.E(0)}).result, "enum4010 1");
  EXPECT_EQ(vm.call(GF_GetNextModified, gf, {vm.L(0), vm.E(0)}).result, "long 2");
  EXPECT_EQ(vm.call(GF_SetItemStatus, gf, {vm.L(2), vm.I(2), vm.E(5), vm.E(1, 0x4010)}).result, "int -1");
}

/* Column properties by name and number: format, validation rule and code-table entries
 * read back as set; a refused setting answers -1; an unknown name raises 20506; a null
 * argument gives a null result. */
TEST_F(BindItems, ColumnProperties) {
  std::u16string long_entry(300, u'x');
  struct Case {
    const char* what;
    int (*fn)(VmCall*, int32_t);
    std::vector<VmValue> args;
    const char* result;
    int error;
  } cases[] = {
      {"set format", GF_SetFormat, {vm.S("amount"), vm.S("0.00")}, "int 1", 0},
      {"get format", GF_GetFormat, {vm.I(2)}, "string \"0.00\"", 0},
      {"bad format", GF_SetFormat, {vm.I(2), vm.S("0.0\tif(amount >")}, "int -1", 0},
      {"format kept", GF_GetFormat, {vm.S("AMOUNT")}, "string \"0.00\"", 0},
      {"column without object", GF_GetFormat, {vm.S("stamp")}, "string \"\"", 0},
      {"format of no column", GF_GetFormat, {vm.I(11)}, "string \"\"", 0},
      {"bad rule", GF_SetValidate, {vm.I(2), vm.S("amount >")}, "int -1", 0},
      {"rule", GF_SetValidate, {vm.I(2), vm.S("amount > 0")}, "int 1", 0},
      {"get rule", GF_GetValidate, {vm.S("amount")}, "string \"amount > 0\"", 0},
      {"set value", GF_SetValue, {vm.S("name"), vm.I(1), vm.S("First\tf")}, "int 1", 0},
      {"get value", GF_GetValue, {vm.I(1), vm.I(1)}, "string \"First\tf\"", 0},
      {"no entry 2", GF_GetValue, {vm.I(1), vm.I(2)}, "string \"\"", 0},
      {"clear", GF_ClearValues, {vm.S("name")}, "int 1", 0},
      {"cleared", GF_GetValue, {vm.S("name"), vm.I(1)}, "string \"\"", 0},
      {"unknown name", GF_SetFormat, {vm.S("nosuch"), vm.S("x")}, "int null", 20506},
      {"null column", GF_GetValue, {vm.Null(VM_T_INT), vm.I(1)}, "string null", 0},
      {"null text", GF_SetValidate, {vm.I(2), vm.Null(VM_T_STRING)}, "int null", 0},
  };
  for (Case& c : cases) {
    auto o = vm.call(c.fn, gf, c.args);
    EXPECT_EQ(o.answer, 1) << c.what;
    EXPECT_EQ(o.result, c.result) << c.what;
    EXPECT_EQ(o.error, c.error) << c.what;
  }
  /* an entry longer than the 256 characters the reader takes comes back cut, not empty */
  ASSERT_EQ(gfSetColumnValue(window, 1, long_entry.c_str(), 1), 0);
  EXPECT_EQ(vm.call(GF_GetValue, gf, {vm.I(1), vm.I(1)}).result, "string \"" + std::string(256, 'x') + "\"");
}


/* Rows laid across, as labels three across or three rows to a line: the current row is the
 * first row of its line and the current column's item names the row within it. GetRow
 * answers the cell's own row, and SetColumn, which keeps that row, stays on its label. */
TEST_F(ApiTest, GetRowAndSetColumnKeepTheCellsRowWhenRowsLieAcross) {
  const std::u16string table = u"table(column=(type=char(10) name=name dbname=\"name\")\n"
                               u" column=(type=number name=amount dbname=\"amount\"))\n";
  auto item = [](int in_line, int x) {
    std::u16string offset = in_line ? u" row_in_detail=" + widen(std::to_string(in_line)) : u"";
    return u"column(band=detail id=1" + offset + u" x=\"" + widen(std::to_string(x)) +
           u"\" y=\"1\" width=\"60\" height=\"16\" tabsequence=10)\n";
  };
  struct Case {
    const char* what;
    std::u16string text;
  } cases[] = {
      {"labels three across",
       u"release 9;\ngridform(units=1 processing=2 label.width=70 label.height=20 label.rows=1 "
       u"label.columns=3)\ndetail(height=20)\n" + table + item(0, 1)},
      {"three rows to a line",
       u"release 9;\ngridform(rows_per_detail=3)\ndetail(height=20)\n" + table + item(1, 1) + item(2, 70) +
           item(3, 140)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    compile(c.text.c_str(), 6);
    ASSERT_NE(create(), nullptr);
    {
      BindingCaller vm;
      VmObject* gf = vm.gridform(window);
      ASSERT_EQ(gfSetCurrentRowCol(window, 5, 1), 0);
      EXPECT_EQ(vm.call(GF_GetRow, gf, {}).result, "long 5");
      EXPECT_EQ(vm.call(GF_SetColumn, gf, {vm.S("name")}).result, "int 1");
      int32_t row = 0;
      int16_t column = 0;
      ASSERT_EQ(gfGetCurrentRowCol(window, &row, &column), 0);
      EXPECT_EQ(row, 5);
      EXPECT_EQ(column, 1);
    }
    DestroyWindow(window);
    window = nullptr;
    control = nullptr;
  }
}

}  // namespace
