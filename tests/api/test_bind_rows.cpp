/* test_bind_rows.cpp - searches and row bindings: gfFind with its cache, letter case,
 * clamping and direction, over many rows; gfFindRequired by edit style with "null!"; row
 * counts, deleting and copying rows into a second Gridform through the bindings. */
#include <map>

#include "api/api_fixture.h"
#include "api/binding_call.h"
#include "data/query.h"

namespace {

struct BindRows : ApiTest {
  BindingCaller vm;
  VmObject* gf = nullptr;
  void open(const char16_t* text, int rows) {
    compile(text, rows);
    ASSERT_NE(create(), nullptr);
    gf = vm.gridform(window);
  }
};

TEST_F(BindRows, FindCacheCaseClampingAndDirection) {
  open(api_definition, 20);
  struct Case {
    int32_t start, end, found;
  } cases[] = {
      {10, 1, 5},        /* backwards from 10 */
      {0, 100, 5},       /* held within 1 to 20 */
      {20, 1, 15},
      {16, 20, 0},
      {6, 6, 0},         /* one row */
      {15, 15, 15},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gfFind(window, u"id = 5 or id = 15", c.start, c.end), c.found) << c.start << ".." << c.end;
  GFAttrValue* cached = control->table->find_expression;
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(gfFind(window, u"id = 5 or id = 15", 1, 20), 5);
  EXPECT_EQ(control->table->find_expression, cached);     /* compiled once */
  EXPECT_EQ(gfFind(window, u"ID = 5 or id = 15", 1, 20), 5);
  EXPECT_NE(control->table->find_expression, cached);     /* another text: compiled anew */
  cached = control->table->find_expression;
  EXPECT_EQ(gfFind(window, u"id = = 5", 1, 20), GF_BAD_ARGUMENT);
  EXPECT_EQ(control->table->find_expression, cached);     /* the old one stays */
  EXPECT_EQ(gfFind(window, nullptr, 1, 20), GF_BAD_ARGUMENT);
  auto o = vm.call(GF_Find, gf, {vm.S("amount > 20"), vm.L(1), vm.L(20)});
  EXPECT_EQ(o.result, "long 14");
}

/* A scan longer than the rows it asks the memory for ahead, both ways, over texts (values
 * outside their slots), numbers held in the slots and a null item. */
TEST_F(BindRows, FindOverManyRowsBothWays) {
  open(api_definition, 100);
  ASSERT_EQ(gfRowStoreValue(control, 98, 1, nullptr), 0);    /* row 99 has no name */
  struct Case {
    const char16_t* text;
    int32_t start, end, found;
  } cases[] = {
      {u"name = 'row 97'", 1, 100, 97},
      {u"name = 'row 3'", 100, 1, 3},
      {u"name = 'row 3' and amount > 4", 1, 100, 3},
      {u"amount > 149", 1, 100, 100},
      {u"amount < 2", 100, 1, 1},
      {u"isnull(name)", 1, 100, 99},
      {u"name = 'row 50'", 60, 100, 0},
      {u"name = 'row 50'", 40, 45, 0},
      {u"name = 'none' or amount = 0", 100, 1, 0},
      {u"amount >= 140 and not (name like 'row 9_')", 1, 100, 99},   /* a null name is not like */
      {u"amount > 60 and upper(name) like 'ROW 4%'", 100, 1, 49},
      {u"lower(name) like '%w 7'", 100, 1, 7},
  };
  for (const Case& c : cases)
    EXPECT_EQ(gfFind(window, c.text, c.start, c.end), c.found) << narrow(c.text) << " " << c.start;
}

/* In query mode the rows are criteria rows, whose items an expression reads as null,
 * whatever was typed into them. */
TEST_F(BindRows, FindInQueryModeReadsTheCriteriaAsNulls) {
  open(api_definition, 3);
  ASSERT_EQ(gfToggleQueryMode(control, 0), 1);
  ASSERT_EQ(gfQuerySetCriteriaText(control, u"5", 2, 0), 0);   /* amount of the first row */
  EXPECT_EQ(gfFind(window, u"amount > 0", 1, 24), 0);
  EXPECT_EQ(gfFind(window, u"isnull(amount)", 1, 24), 1);
}

/* Columns: 1 a (edit required), 2 b (checkbox N/Y), 3 c (checkbox whose off is null!),
 * 4 d (radio buttons with a null! entry), 5 e (plain edit). */
const char16_t* const required_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=char(10) name=a dbname=\"a\")\n"
    u" column=(type=char(10) name=b dbname=\"b\")\n"
    u" column=(type=char(10) name=c dbname=\"c\")\n"
    u" column=(type=char(10) name=d dbname=\"d\" values=\"One~t1/None~tnull!/\")\n"
    u" column=(type=char(10) name=e dbname=\"e\"))\n"
    u"column(band=detail id=1 name=a_obj x=\"1\" y=\"1\" width=\"20\" height=\"16\" tabsequence=10"
    u" edit.required=yes)\n"
    u"column(band=detail id=2 name=b_obj x=\"30\" y=\"1\" width=\"20\" height=\"16\" tabsequence=20"
    u" checkbox.text=\"b\" checkbox.on=\"Y\" checkbox.off=\"N\")\n"
    u"column(band=detail id=3 name=c_obj x=\"60\" y=\"1\" width=\"20\" height=\"16\" tabsequence=30"
    u" checkbox.text=\"c\" checkbox.on=\"Y\" checkbox.off=\"null!\")\n"
    u"column(band=detail id=4 name=d_obj x=\"90\" y=\"1\" width=\"20\" height=\"16\" tabsequence=40"
    u" radiobuttons.columns=1)\n"
    u"column(band=detail id=5 name=e_obj x=\"120\" y=\"1\" width=\"20\" height=\"16\" tabsequence=50)\n";

TEST_F(BindRows, FindRequiredByEditStyle) {
  compile(required_definition, 0);
  for (int r = 0; r < 3; r++) ASSERT_EQ(gfRowStoreCopy(control, r, 5, u"x"), 0);  /* rows of nulls */
  ASSERT_NE(create(), nullptr);
  gf = vm.gridform(window);
  ASSERT_EQ(gfSetItemString(window, 1, 1, u"set"), 0);
  struct Case {
    int32_t row;
    int16_t column;
    int buffer, updatable;
    const char* found;                     /* "row column name" */
  } cases[] = {
      {1, 1, 0, 0, "1 2 b_obj"},           /* a is set; b's checkbox needs a value */
      {1, 3, 0, 0, "2 1 a_obj"},           /* c (off null!), d (null! entry), e: never */
      {1, 6, 0, 0, "2 1 a_obj"},           /* past the last column: the next row */
      {0, 0, 0, 0, "1 2 b_obj"},
      {3, 3, 0, 0, "0 0 "},
      {1, 1, 1, 0, "0 0 "},                /* the delete buffer finds nothing */
      {2, 1, 0, 1, "0 0 "},                /* updatable only: no modified row after 1 */
  };
  for (const Case& c : cases) {
    int32_t row = c.row;
    int16_t column = c.column;
    WCHAR name[GF_FIND_REQUIRED_NAME_MAX + 1] = u"#";
    EXPECT_EQ(gfFindRequired(window, (int16_t)c.buffer, &row, &column, name, c.updatable), 0);
    EXPECT_EQ(std::to_string(row) + " " + std::to_string(column) + " " + narrow(name), c.found)
        << c.row << "," << c.column;
  }
  int32_t row = 1;
  int16_t column = 1;
  EXPECT_EQ(gfFindRequired(window, 0, &row, &column, nullptr, 0), GF_BAD_ARGUMENT);
  auto o = vm.call(GF_FindRequired, gf, {vm.E(0), vm.Ref(vm.L(1)), vm.Ref(vm.I(3)), vm.Ref(vm.S("")), vm.B(false)});
  EXPECT_EQ(o.result, "int 1");
  ASSERT_EQ(o.refs.size(), 3u);
  EXPECT_EQ(o.refs[0], "long 2");
  EXPECT_EQ(o.refs[1], "int 1");
  EXPECT_EQ(o.refs[2], "string \"a_obj\"");
}

/* Counts, insert and delete, selection, sort and filter, scrolling and presentation, each
 * with the private message and words it sends; copying rows into a second Gridform. */
TEST_F(BindRows, RowsThroughTheBindings) {
  open(api_definition, 4);
  VmObject* other = vm.gridform(nullptr, 0x4001);
  vm.play({
      {"count of other", GF_RowCount, other, {}, "long 0", 0, ""},
      {"count", GF_RowCount, gf, {}, "long 4", 0, "ROWCOUNT 0 0"},
      {"delete", GF_DeleteRow, gf, {vm.L(2)}, "int 1", 0, "DELETEROW 0 2"},
      {"deleted count", GF_DeletedCount, gf, {}, "long 1", 0, "DELETEDCOUNT 0 0"},
      {"insert", GF_InsertRow, gf, {vm.L(0)}, "long 4", 0, "INSERTROW 0 0"},
      {"modified count", GF_ModifiedCount, gf, {}, "long 0", 0, "MODIFIEDCOUNT 0 0"},
      {"select", GF_SelectRow, gf, {vm.L(1), vm.B(true)}, "int 1", 0, "SELECTROW 1 1"},
      {"is selected", GF_IsSelected, gf, {vm.L(1)}, "bool 1", 0, "ISSELECTED 0 1"},
      {"selected row", GF_GetSelectedRow, gf, {vm.L(0)}, "long 1", 0, "GETSELECTEDROW 0 0"},
      {"null sort", GF_SetSort, gf, {vm.Null(VM_T_STRING)}, "int null", 0, ""},
      {"filter text", GF_SetFilter, gf, {vm.S("id > 2")}, "int 1", 0, "SETFILTER 0 \"id > 2\""},
      {"filter", GF_Filter, gf, {}, "int 1", 0, "FILTER 0 0"},
      {"filtered count", GF_FilteredCount, gf, {}, "long 2", 0, "FILTEREDCOUNT 0 0"},
      {"sort text", GF_SetSort, gf, {vm.S("id D")}, "int 1", 0, "SETSORT 0 \"id D\""},
      {"sort", GF_Sort, gf, {}, "int 1", 0, "SORT 0 0"},
      {"scroll to row", GF_ScrollToRow, gf, {vm.L(2)}, "int 1", 0, "SCROLLTOROW 0 2"},
      {"scroll next row", GF_ScrollNextRow, gf, {}, "long 1", 0, "SCROLLNEXTROW 0 0"},
      {"tab order", GF_SetTabOrder, gf, {vm.S("amount"), vm.I(30)}, "int 0", 0, "SETTABORDER 2 30"},
      {"border style", GF_SetBorderStyle, gf, {vm.I(2), vm.E(1, 0x4004)}, "int 1", 0, "SETBORDERSTYLE 2 1"},
      {"border style read", GF_GetBorderStyle, gf, {vm.S("amount")}, "enum4004 1", 0, "GETBORDERSTYLE 2 0"},
      {"unknown column", GF_GetBorderStyle, gf, {vm.S("nosuch")}, "enum4004 null", 20506, ""},
  });

  HWND first = window;
  GFControl* first_control = control;
  window = nullptr;
  compile(api_definition, 0);
  ASSERT_NE(create(), nullptr);
  VmObject* second = vm.gridform(window);
  auto o = vm.call(GF_RowsCopy, gf, {vm.L(1), vm.L(2), vm.E(0), vm.Obj(second), vm.L(1), vm.E(0)});
  EXPECT_EQ(o.result, "int 1");
  EXPECT_EQ(vm.call(GF_RowCount, second, {}).result, "long 2");
  o = vm.call(GF_RowsMove, gf, {vm.L(1), vm.L(1), vm.E(0), vm.Obj(nullptr), vm.L(1), vm.E(0)});
  EXPECT_EQ(o.result, "int null");        /* -1 with the null bit of the null target */
  EXPECT_EQ(o.error, 20502);
  DestroyWindow(first);
  (void)first_control;
}

/* SetDetailHeight refuses a bad range and sets rows 3 to the last; SetPosition moves an
 * object into a foreground band it makes, and back into the detail. */
TEST_F(BindRows, DetailHeightAndPosition) {
  open(api_definition, 10);
  EXPECT_EQ(gfSetDetailHeight(window, 5, 3, 30), GF_BAD_ARGUMENT);
  EXPECT_EQ(gfSetDetailHeight(window, 11, 12, 30), GF_BAD_ARGUMENT);
  EXPECT_EQ(vm.call(GF_SetDetailHeight, gf, {vm.L(3), vm.L(100), vm.L(30)}).result, "int 1");
  for (int32_t r = 1; r <= 10; r++) {
    GFRect rect{};
    gfRowRect(control, &rect, r - 1);
    if (rect.bottom > rect.top) {
      EXPECT_EQ(rect.bottom - rect.top, r >= 3 ? 30 : 20) << r;
    }
  }
  ASSERT_EQ(control->foreground_band, nullptr);
  EXPECT_EQ(vm.call(GF_SetPosition, gf, {vm.S("Twice"), vm.S("foreground"), vm.B(true)}).result, "int 1");
  ASSERT_NE(control->foreground_band, nullptr);
  GFObject* twice = control->foreground_band->first;
  ASSERT_NE(twice, nullptr);
  EXPECT_EQ(twice->band, control->foreground_band);
  EXPECT_EQ(vm.call(GF_SetPosition, gf, {vm.S("twice"), vm.S("DETAIL"), vm.B(false)}).result, "int 1");
  EXPECT_EQ(control->foreground_band->first, nullptr);
  EXPECT_EQ(control->detail_band->first, twice);           /* behind the others */
  EXPECT_EQ(twice->band, control->detail_band);
  EXPECT_EQ(vm.call(GF_SetPosition, gf, {vm.S("nosuch"), vm.S("detail"), vm.B(false)}).result, "int -1");
  EXPECT_EQ(vm.call(GF_SetPosition, gf, {vm.S("twice"), vm.S("header[3]"), vm.B(true)}).result, "int 1");
  EXPECT_EQ(twice->band, control->detail_band);            /* no such band: stays */
}

/* Heights the row arithmetic cannot hold are refused and change nothing: a row taller than
 * drawing coordinates reach, or rows together past half the 32-bit range. Scrolling after
 * each call shows that what was accepted lays out (the sanitizer stops on an overflow). */
TEST_F(BindRows, DetailHeightsBeyondTheRowArithmeticAreRefused) {
  const struct {
    int rows;
    int32_t first, last, height;
    int answer;
  } cases[] = {
      {10, 1, 10, INT32_MAX, GF_BAD_ARGUMENT},
      {10, 3, 3, 32768, GF_BAD_ARGUMENT},
      {10, 3, 3, 32767, 0},                      /* the tallest row */
      {33000, 1, 33000, 32767, GF_BAD_ARGUMENT}, /* 1.08e9 pixels */
      {33000, 1, 32000, 32767, 0},               /* 1.05e9 */
  };
  for (const auto& c : cases) {
    open(api_definition, c.rows);
    SCOPED_TRACE(testing::Message() << c.rows << " rows, " << c.first << ".." << c.last << " at "
                                    << c.height);
    EXPECT_EQ(gfSetDetailHeight(window, c.first, c.last, c.height), c.answer);
    EXPECT_EQ(vm.call(GF_SetDetailHeight, gf, {vm.L(c.first), vm.L(c.last), vm.L(c.height)}).result,
              c.answer ? "int -1" : "int 1");
    GFRowExt* ext = gfRowExtOf(control, c.last - 1);
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->height, c.answer ? 20 : c.height);
    vm.call(GF_ScrollToRow, gf, {vm.L(c.rows)});
    vm.call(GF_ScrollPriorPage, gf, {});
    vm.call(GF_ScrollNextPage, gf, {});
    GFRect rect{};
    EXPECT_EQ(gfRowRect(control, &rect, c.rows - 1), 1);
    DestroyWindow(window);                   /* frees the control */
    window = nullptr;
    control = nullptr;
  }
}

/* Groups by a (level 1) and b (level 2) over rows (A,x) (A,x) (A,y) (B,y) (B,y): level 1
 * breaks at rows 1 and 4, level 2 also at row 3. */
const char16_t* const grouped_definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=char(10) name=a dbname=\"a\")\n"
    u" column=(type=char(10) name=b dbname=\"b\"))\n"
    u"group(level=1 by=(1))\n"
    u"group(level=2 by=(2))\n"
    u"column(band=detail id=1 name=a x=\"1\" y=\"1\" width=\"20\" height=\"16\")\n"
    u"column(band=detail id=2 name=b x=\"30\" y=\"1\" width=\"20\" height=\"16\")\n";

/* A search for an inner level stops where an outer group breaks; a start before the first
 * row counts from row 1; past the breaks nothing is found. */
TEST_F(BindRows, FindGroupChangeStopsAtOuterBreaks) {
  compile(grouped_definition, 0);
  const char16_t* rows[5][2] = {{u"A", u"x"}, {u"A", u"x"}, {u"A", u"y"}, {u"B", u"y"}, {u"B", u"y"}};
  for (int r = 0; r < 5; r++)
    for (int c = 0; c < 2; c++) ASSERT_EQ(gfRowStoreCopy(control, r, c + 1, rows[r][c]), 0);
  ASSERT_NE(create(), nullptr);
  gf = vm.gridform(window);
  ASSERT_EQ(gfGroupCalc(window), 0);
  struct Case {
    int32_t start;
    int16_t level;
    int32_t found;
  } cases[] = {
      {2, 1, 4},                          /* level 1 next breaks at B */
      {2, 2, 3},                          /* level 2 at y */
      {4, 2, 4},                          /* an outer break is a break of level 2 too */
      {0, 1, 1},                          /* from row 1 */
      {5, 2, 0},
      {9, 1, 0},
      {2, 0, 4},                          /* a level below 1 is level 1 */
  };
  for (const Case& c : cases)
    EXPECT_EQ(gfFindGroupChange(window, c.start, c.level), c.found) << c.start << " level " << c.level;
  EXPECT_EQ(vm.call(GF_FindGroupChange, gf, {vm.L(2), vm.I(2)}).result, "long 3");
  EXPECT_EQ(vm.call(GF_FindGroupChange, gf, {vm.Null(VM_T_LONG), vm.I(2)}).result, "long null");
}


/* Row ids name rows, not places: after an insert, a delete, a sort and a filter every row is
 * found again under the id it was given, in whichever buffer it went to. */
TEST_F(BindRows, RowIdsFollowTheirRows) {
  open(api_definition, 5);
  auto name_of = [&](int32_t row, int buffer) {
    WCHAR text[16] = {0};
    EXPECT_EQ(gfGetItemStringLong(window, row, 1, text, 16, (int16_t)buffer, 0), 0);
    return narrow(text);
  };
  std::map<int32_t, std::string> named;    /* row id -> the name its row holds */
  auto note_all = [&] {
    for (int32_t r = 1; r <= control->table->buffers[0].count; r++) named[gfRowIdFromRow(window, r, 0)] = name_of(r, 0);
  };
  auto check_all = [&](const char* step) {
    for (int b = 0; b < GF_BUFFER_COUNT; b++)
      for (int32_t r = 1; r <= control->table->buffers[b].count; r++) {
        int32_t id = gfRowIdFromRow(window, r, b);
        EXPECT_EQ(gfRowFromRowId(window, id, b), r) << step << " buffer " << b << " row " << r;
        EXPECT_EQ(name_of(r, b), named[id]) << step << " id " << id;
        for (int other = 0; other < GF_BUFFER_COUNT; other++)
          if (other != b) {
            EXPECT_EQ(gfRowFromRowId(window, id, other), 0) << step << " id " << id;
          }
      }
  };
  note_all();
  EXPECT_EQ(named.size(), 5u);              /* five rows, five ids */

  ASSERT_EQ(gfSendMessage(window, GFM_INSERTROW, 0, 2), 2);
  ASSERT_EQ(gfSetItemString(window, 2, 1, u"new"), 0);
  int32_t new_id = gfRowIdFromRow(window, 2, 0);
  EXPECT_EQ(named.count(new_id), 0u);       /* a fresh id, never one of a row that exists */
  named[new_id] = "new";
  check_all("insert");

  int32_t deleted = gfRowIdFromRow(window, 4, 0);
  ASSERT_EQ(gfSendMessage(window, GFM_DELETEROW, 0, 4), 1);
  EXPECT_EQ(gfRowFromRowId(window, deleted, 0), 0);
  EXPECT_EQ(gfRowFromRowId(window, deleted, 1), 1);
  check_all("delete");

  ASSERT_EQ(gfSendMessage(window, GFM_SETSORT, 0, (LPARAM)u"name D"), 1);
  ASSERT_EQ(gfSendMessage(window, GFM_SORT, 0, 0), 1);
  EXPECT_EQ(name_of(1, 0), "row 5");
  check_all("sort");

  ASSERT_EQ(gfSendMessage(window, GFM_SETFILTER, 0, (LPARAM)u"name <> 'row 2'"), 0);
  ASSERT_EQ(gfSendMessage(window, GFM_FILTER, 0, 0), 1);
  ASSERT_EQ(control->table->buffers[2].count, 1);
  check_all("filter");

  int32_t last = control->table->last_row_id;
  struct Case {
    const char* what;
    int32_t answer, expected;
  } cases[] = {
      {"row 0", gfRowIdFromRow(window, 0, 0), -1},
      {"row past the buffer", gfRowIdFromRow(window, 5, 0), -1},
      {"buffer 3", gfRowIdFromRow(window, 1, 3), -5},
      {"no window", gfRowIdFromRow(nullptr, 1, 0), -5},
      {"id 0", gfRowFromRowId(window, 0, 0), -1},
      {"id past the last", gfRowFromRowId(window, last + 1, 0), -1},
      {"id in buffer -1", gfRowFromRowId(window, 1, -1), -5},
  };
  for (const Case& c : cases) EXPECT_EQ(c.answer, c.expected) << c.what;
}

/* The bindings: the buffer defaults to the primary, a negative answer comes through, and a
 * null argument does not make the result null; a sharer answers with its primary's ids. */
TEST_F(BindRows, RowIdBindingsAndSharers) {
  open(api_definition, 3);
  ASSERT_EQ(gfSendMessage(window, GFM_DELETEROW, 0, 1), 1);   /* id 1 to the delete buffer */
  VmObject* other = vm.gridform(nullptr, 0x4001);
  vm.play({
      {"id of row 1", GF_GetRowId, gf, {vm.L(1)}, "long 2", 0, ""},
      {"id in the delete buffer", GF_GetRowId, gf, {vm.L(1), vm.E(1)}, "long 1", 0, ""},
      {"row of id 3", GF_GetRowFromId, gf, {vm.L(3)}, "long 2", 0, ""},
      {"row of a deleted id", GF_GetRowFromId, gf, {vm.L(1)}, "long 0", 0, ""},
      {"in the delete buffer", GF_GetRowFromId, gf, {vm.L(1), vm.E(1)}, "long 1", 0, ""},
      {"past the rows", GF_GetRowId, gf, {vm.L(3)}, "long -1", 0, ""},
      {"null row", GF_GetRowId, gf, {vm.Null(VM_T_LONG)}, "long -1", 0, ""},
      {"null id", GF_GetRowFromId, gf, {vm.Null(VM_T_LONG), vm.E(0)}, "long -1", 0, ""},
      {"no control", GF_GetRowId, other, {vm.L(1)}, "long 0", 0, ""},
      {"no control, id", GF_GetRowFromId, other, {vm.L(1)}, "long 0", 0, ""},
  });

  HWND primary = window;
  control = nullptr;
  window = nullptr;
  compile(api_definition, 1);               /* its own row, given id 1 of its own table */
  ASSERT_NE(create(), nullptr);
  VmObject* sharer = vm.gridform(window);
  ASSERT_EQ(gfShareData(primary, window), 0);
  for (int32_t r = 1; r <= 2; r++) EXPECT_EQ(gfRowIdFromRow(window, r, 0), gfRowIdFromRow(primary, r, 0)) << r;
  vm.play({
      {"sharer's row 2", GF_GetRowId, sharer, {vm.L(2)}, "long 3", 0, ""},
      {"sharer finds id 3", GF_GetRowFromId, sharer, {vm.L(3)}, "long 2", 0, ""},
      {"sharer's delete buffer", GF_GetRowFromId, sharer, {vm.L(1), vm.E(1)}, "long 1", 0, ""},
  });
  gfShareDataOff(window);
  DestroyWindow(primary);
}

}  // namespace
