/* test_stmt_text.cpp - the statement text of a retrieve: argument literals and bound
 * parameters for compiled definitions, query criteria and sort merged into SQL and painter
 * texts, result-column names and type defaults in place of :name references. Dates go
 * through the recording driver's literals. */
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "syntax/syntax.h"
#include "support/text.h"

namespace {

/* One argument value: a single value (elements -1) or a list. Texts are given as ASCII,
 * numbers as doubles, dates as "yyyy-mm-dd", times as "hh:mm:ss"; nullptr is null. */
struct Arg {
  int type;
  // -1 marks a single value; zero or more is the length of a list. args() copies this number as it
  // stands and does not count the values, so for a list it must equal values.size().
  int elements;
  std::vector<const char*> values;
};

/* A compiled definition with the given retrieve text and ARGUMENTS, a recording
 * transaction for literals, and an argument list built in the control's heap. */
struct StmtFixture : testing::Test {
  // Stays null in a test that does not call define(), such as the type-default test, so TearDown()
  // relies on gfFreeControl taking null.
  GFControl* control = nullptr;
  VmTransaction* trans = nullptr;
  // GoogleTest builds a new fixture object for each test, so a setting changed on the target in
  // one test does not reach the next. Within a test it stays through later define() calls, because
  // define() replaces the control alone.
  GFSqlTarget target{};

  void SetUp() override {
    vm_record_reset();
    vm_trans_create(nullptr, u"Record", nullptr, nullptr, nullptr, nullptr, 0, &trans);
    ASSERT_NE(trans, nullptr);
    gfSqlTargetFromTransaction(trans, &target);
  }
  void TearDown() override {
    gfFreeControl(control);
    vm_trans_free(trans);
  }

  // Replaces the current control, so a list that args() took from the old control's heap must not
  // be used afterwards. The retrieve text is pasted between double quotes; a quote inside it has
  // to be written as ~" and a line break as ~r or ~n.
  void define(const std::string& retrieve, const std::string& arguments) {
    gfFreeControl(control);
    std::u16string def = u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
                         u" retrieve=\"" + widen(retrieve) + u"\"";
    if (!arguments.empty()) def += u" arguments=(" + widen(arguments) + u")";
    def += u")";
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(def.c_str(), error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
  }

  // Gives the value the form its argument type calls for, allocated from the control's heap. Null
  // stays a null pointer, which is how a null argument is passed. A bad date is reported with
  // EXPECT_EQ because ASSERT_EQ cannot stand in a function that returns a value.
  void* value(int type, const char* v) {
    VM_HEAP heap = control->heap;
    if (!v) return nullptr;
    if (type == GF_ARG_STRING) {
      std::u16string w = widen(v);
      // The word gives a one-character string holding GF_ARG_MARK, the character a compiled
      // statement carries where a reference stood. A build that searched for marks again after
      // inserting this value would take it for the next argument.
      if (w == u"<mark>") w = std::u16string(1, (char16_t)GF_ARG_MARK);
      return vm_mem_strdup(heap, w.c_str(), 0);
    }
    if (type == GF_ARG_NUMBER) {
      double* d = (double*)vm_mem_alloc(heap, sizeof(double), 0);
      *d = strcmp(v, "nan") == 0 ? NAN : atof(v);
      return d;
    }
    VmDateTime* t = (VmDateTime*)vm_mem_alloc(heap, sizeof(VmDateTime), 0);
    std::u16string w = widen(v);
    EXPECT_EQ(vm_datetime_parse(t, w.c_str(), type == GF_ARG_TIME ? VM_DT_TIME
                                              : type == GF_ARG_DATE ? VM_DT_DATE
                                                                    : VM_DT_DATETIME), 0)
        << v;
    return t;
  }

  // Allocates from the control's heap, so define() has to come first. The list and its values are
  // not freed one by one.
  GFArgValueList* args(const std::vector<Arg>& list) {
    VM_HEAP heap = control->heap;
    // The items are a trailing array. The extra element keeps the block large enough for items[0]
    // when the list is empty.
    auto* out = (GFArgValueList*)vm_mem_alloc(
        heap, offsetof(GFArgValueList, items) + sizeof(GFArgValue) * (list.size() + 1), 0);
    out->count = (int16_t)list.size();
    for (size_t i = 0; i < list.size(); i++) {
      GFArgValue* a = &out->items[i];
      a->type = (uint8_t)list[i].type;
      a->elements = (int16_t)list[i].elements;
      if (a->elements < 0) {
        a->single = value(a->type, list[i].values.empty() ? nullptr : list[i].values[0]);
        continue;
      }
      a->list = (void**)vm_mem_alloc(heap, sizeof(void*) * (list[i].values.size() + 1), 0);
      for (size_t k = 0; k < list[i].values.size(); k++)
        a->list[k] = value(a->type, list[i].values[k]);
    }
    return out;
  }

  /* The statement text, or "<code n>" when the build answered n. */
  std::string build(const GFArgValueList* values, int bind = 0, VmList** params = nullptr,
                    const WCHAR* criteria = nullptr, const WCHAR* sort = nullptr) {
    // The text is read only when the code is 0. It belongs to the control's heap, so it is copied
    // out and freed here, and the tests can compare plain strings. A refusal shows up as "<code
    // 1>" or "<code 2>" in the same comparison.
    WCHAR* text = nullptr;
    int code = gfBuildSelectText(control, control->table->retrieve, values, &target, bind,
                                 criteria, sort, &text, params);
    if (code) return "<code " + std::to_string(code) + ">";
    std::string out = narrow(text);
    vm_mem_free(control->heap, text);
    return out;
  }
};

/* ---- Literals ------------------------------------------------------------------------------ */

TEST_F(StmtFixture, ArgumentsBecomeLiteralsThatKeepTheStatementsShape) {
  // The value can change more than the place of its reference. With a null, a = :x becomes a IS
  // NULL, the equals sign giving way, while exec p :x takes a plain NULL, also behind a leading
  // number. Quotes in a string are doubled, so O'Brien becomes 'O''Brien' and the value cannot end
  // its literal early. An empty list leaves IN ().
  struct Case {
    const char* retrieve;
    const char* arguments;
    std::vector<Arg> values;
    const char* expect;
  } cases[] = {
      {"select id from emp where name = :a", "(\"a\", string)",
       {{GF_ARG_STRING, -1, {"O'Brien"}}}, "select id from emp where name = 'O''Brien'"},
      {"select id from emp where name = :a", "(\"a\", string)",
       {{GF_ARG_STRING, -1, {"x' or '1'='1"}}},
       "select id from emp where name = 'x'' or ''1''=''1'"},
      {"select id from t where a = :x", "(\"x\", number)", {{GF_ARG_NUMBER, -1, {nullptr}}},
       "select id from t where a IS NULL"},
      {"exec p :x", "(\"x\", number)", {{GF_ARG_NUMBER, -1, {nullptr}}}, "exec p NULL"},
      {"12 execute p :x", "(\"x\", number)", {{GF_ARG_NUMBER, -1, {nullptr}}},
       "12 execute p NULL"},
      {"select id from t where id IN (:l)", "(\"l\", numberlist)",
       {{GF_ARG_NUMBER, 3, {"1", nullptr, "3"}}}, "select id from t where id IN (1,NULL,3)"},
      {"select id from t where s IN (:l)", "(\"l\", stringlist)", {{GF_ARG_STRING, 0, {}}},
       "select id from t where s IN ()"},
      {"select id from t where n = :n and m = :m", "(\"n\", number), (\"m\", number)",
       {{GF_ARG_NUMBER, -1, {"0.1"}}, {GF_ARG_NUMBER, -1, {"-2500000000"}}},
       "select id from t where n = 0.1 and m = -2.5e+09"},
      {"select id from t where d = :d and t = :t and w = :w",
       "(\"d\", date), (\"t\", time), (\"w\", datetime)",
       {{GF_ARG_DATE, -1, {"2024-03-05"}}, {GF_ARG_TIME, -1, {"13:04:59"}},
        {GF_ARG_DATETIME, -1, {"2024-03-05 13:04:59"}}},
       "select id from t where d = '2024-03-05' and t = '13:04:59' and w = '2024-03-05 13:04:59'"},
      /* A value holding the argument mark (U+0100) is a value, not a mark. */
      {"select id from t where a = :a and b = :b", "(\"a\", string), (\"b\", string)",
       {{GF_ARG_STRING, -1, {"<mark>"}}, {GF_ARG_STRING, -1, {"z"}}},
       "select id from t where a = '\xC4\x80' and b = 'z'"},
      /* Quoted references are text; the same argument may be used twice. */
      {"select id from t where a = ':b' and b = :b or c = :b", "(\"b\", string)",
       {{GF_ARG_STRING, -1, {"v"}}}, "select id from t where a = ':b' and b = 'v' or c = 'v'"},
      /* Letters beside the marks are text: a statement may spell them anywhere. */
      {"select id n\xC4\x81me, '\xC4\x81' from t where a = :a", "(\"a\", string)",
       {{GF_ARG_STRING, -1, {"\xC4\x81"}}},
       "select id n\xC4\x81me, '\xC4\x81' from t where a = '\xC4\x81'"},
      {"select id~r~nfrom t where id = :n", "(\"n\", number)", {{GF_ARG_NUMBER, -1, {"7"}}},
       "select id  from t where id = 7"},
      /* A "--" comment ends at its line break, which stays; in quotes and block comments
         "--" is text and their line breaks become blanks. */
      {"select id from t -- all of them~r~nwhere id = :n~nand 1 = 1", "(\"n\", number)",
       {{GF_ARG_NUMBER, -1, {"7"}}}, "select id from t -- all of them\nwhere id = 7 and 1 = 1"},
      {"select id, '--~n' /* -- ~r */ from t~rwhere id = :n", "(\"n\", number)",
       {{GF_ARG_NUMBER, -1, {"7"}}}, "select id, '-- ' /* --   */ from t where id = 7"},
      {"select id from t", "", {}, "select id from t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.retrieve);
    // Has to run before args() in every round, since the values are allocated from the control
    // compiled here.
    define(c.retrieve, c.arguments);
    EXPECT_EQ(build(c.values.empty() ? nullptr : args(c.values)), c.expect);
  }
}

TEST_F(StmtFixture, MissingOrUnwritableArgumentsAnswerACode) {
  define("select id from t where a = :a and b = :b", "(\"a\", number), (\"b\", number)");
  // Code 2 answers too few values: no list at all, then one value for two references. Code 1
  // answers a value that is there but cannot be written, as nan for :b below.
  EXPECT_EQ(build(nullptr), "<code 2>");
  EXPECT_EQ(build(args({{GF_ARG_NUMBER, -1, {"1"}}})), "<code 2>");
  EXPECT_EQ(build(args({{GF_ARG_NUMBER, -1, {"1"}}, {GF_ARG_NUMBER, -1, {"nan"}}})),
            "<code 1>");
  // Changes how large numbers are written: 3000000000 becomes 3.0e+9, while 12 stays as it is.
  // Without this setting the literal cases above expect the form -2.5e+09.
  target.exponent_numbers = 1;
  EXPECT_EQ(build(args({{GF_ARG_NUMBER, -1, {"3000000000"}}, {GF_ARG_NUMBER, -1, {"12"}}})),
            "select id from t where a = 3.0e+9 and b = 12");
  /* Dates need the database's literal. */
  define("select id from t where d = :d", "(\"d\", date)");
  target.transaction = nullptr;
  EXPECT_EQ(build(args({{GF_ARG_DATE, -1, {"2024-03-05"}}})), "<code 1>");
}

TEST_F(StmtFixture, PainterSyntaxNeedsItsConverter) {
  define("SXSELECT( TABLE(NAME=~\"t~\") )", "");
  // No converter is set yet, and the build answers a code instead of passing the painter text
  // through as SQL.
  EXPECT_EQ(build(nullptr), "<code 1>");
  target.from_sxselect = [](VM_HEAP heap, VmTransaction*, const WCHAR* text) -> WCHAR* {
    std::u16string t = u"select * from ";
    // NAME="t" is found only if the ~" escapes of the definition were resolved before the
    // converter is called. Otherwise the word unexpected lands in the result and fails the
    // comparison.
    t += qx_strstrW(text, u"NAME=\"t\"") ? u"converted" : u"unexpected";
    return vm_mem_strdup(heap, t.c_str(), 0);
  };
  EXPECT_EQ(build(nullptr), "select * from converted");
}

/* ---- Bound parameters ------------------------------------------------------------------------- */

TEST_F(StmtFixture, ArgumentsAfterFromAreBound) {
  // In the statement below, :a stands before FROM and is written as a literal in every row, so at
  // most :b becomes a parameter. Style 1 writes the reference's name, style 2 a question mark. A
  // null turns into IS NULL unless bind_nulls is set; then it is bound and the comparison keeps
  // its equals sign.
  struct Case {
    const char* what;
    int style;
    int bind_nulls;
    int as_text;
    std::vector<Arg> values;
    const char* expect;
    const char* param;                    /* name, type and value of the one parameter */
  } cases[] = {
      {"question marks", 2, 0, 0, {{GF_ARG_STRING, -1, {"k"}}, {GF_ARG_NUMBER, -1, {"5"}}},
       "select 'k', id from t where id = ?", ":b 3 5"},
      {"names", 1, 0, 0, {{GF_ARG_STRING, -1, {"k"}}, {GF_ARG_NUMBER, -1, {"5"}}},
       "select 'k', id from t where id = :b", ":b 3 5"},
      {"null not bound", 2, 0, 0, {{GF_ARG_STRING, -1, {"k"}}, {GF_ARG_NUMBER, -1, {nullptr}}},
       "select 'k', id from t where id IS NULL", nullptr},
      {"null bound", 2, 1, 0, {{GF_ARG_STRING, -1, {"k"}}, {GF_ARG_NUMBER, -1, {nullptr}}},
       "select 'k', id from t where id = ?", ":b 3 null"},
      {"number as text", 2, 0, 1, {{GF_ARG_STRING, -1, {"k"}}, {GF_ARG_NUMBER, -1, {"2.5"}}},
       "select 'k', id from t where id = ?", ":b 2 2,5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    define("select :a, id from t where id = :b", "(\"a\", string), (\"b\", number)");
    target.bind_style = (int16_t)c.style;
    target.bind_nulls = (uint8_t)c.bind_nulls;
    target.numbers_as_text = (uint8_t)c.as_text;
    target.decimal_char = u',';
    VmList* params = nullptr;
    EXPECT_EQ(build(args(c.values), 1, &params), c.expect);
    // When the null is written into the text nothing is left to bind, and the pointer stays null
    // instead of leading to an empty list.
    if (!c.param) {
      EXPECT_EQ(params, nullptr);
      continue;
    }
    ASSERT_NE(params, nullptr);
    ASSERT_EQ(vm_list_count(params), 1);
    auto* p = (VmBindParam*)vm_list_first(params);
    std::string got = narrow(p->name) + " " + std::to_string(p->db_type) + " ";
    // The indicator is tested first, so the value of a bound null is not read. The type then tells
    // whether value points to text or to a double; the cast prints 5.0 as 5.
    if (p->indicator == -1) got += "null";
    else if (p->db_type == VM_DBT_TEXT) got += narrow((WCHAR*)p->value);
    else got += std::to_string((int)*(double*)p->value);
    EXPECT_EQ(got, c.param);
    gfFreeBindParams(params);
  }
}

TEST_F(StmtFixture, ListsTurnBindingOff) {
  // One list argument turns off binding for the whole statement: :d could be bound, as the second
  // definition shows, yet here it is written as a literal.
  define("select id from t where id in (:l) and d = :d", "(\"l\", numberlist), (\"d\", date)");
  target.bind_style = 2;
  VmList* params = nullptr;
  EXPECT_EQ(build(args({{GF_ARG_NUMBER, 2, {"1", "2"}}, {GF_ARG_DATE, -1, {"2024-01-02"}}}), 1,
                  &params),
            "select id from t where id in (1,2) and d = '2024-01-02'");
  EXPECT_EQ(params, nullptr);
  define("select id from t where d = :d", "(\"d\", date)");
  EXPECT_EQ(build(args({{GF_ARG_DATE, -1, {"2024-01-02"}}}), 1, &params),
            "select id from t where d = ?");
  ASSERT_NE(params, nullptr);
  auto* p = (VmBindParam*)vm_list_first(params);
  EXPECT_EQ(p->db_type, VM_DBT_DATE);
  EXPECT_EQ(((VmDateTime*)p->value)->hour, VM_NO_TIME);
  gfFreeBindParams(params);
}

/* ---- Query criteria and sort ------------------------------------------------------------------ */

TEST(QueryMerge, CriteriaAndSortGoWhereTheStatementTakesThem) {
  // An existing condition is put in parentheses before the criteria are added. Without them, x = 1
  // or y = 2 and z = 3 would keep rows with x = 1 whatever z is, because AND binds tighter than
  // OR. The addition goes in front of the statement's own GROUP BY or ORDER BY; the same words in
  // quotes are passed over.
  struct Case {
    const char16_t* select;
    const char16_t* criteria;
    const char16_t* sort;
    const char* expect;
  } cases[] = {
      {u"select a from t where x = 1 or y = 2 order by a", u"z = 3", nullptr,
       "select a from t where ( x = 1 or y = 2 ) and (z = 3) order by a"},
      {u"select a from t where x = 1 group by a having count(*) > 1", u"z = 3", nullptr,
       "select a from t where ( x = 1 ) and (z = 3) group by a having count(*) > 1"},
      {u"select a from t order by a", u"z = 3", nullptr,
       "select a from t  where z = 3 order by a"},
      {u"select a from t", u"z = 3", nullptr, "select a from t where z = 3"},
      {u"select a from t where b in (select c from u where d = 1)", u"z = 3", nullptr,
       "select a from t where ( b in (select c from u where d = 1)) and (z = 3)"},
      {u"select a from t where s = 'order by'", u"z = 3", nullptr,
       "select a from t where ( s = 'order by') and (z = 3)"},
      {u"select a from t", nullptr, nullptr, "select a from t"},
      {u"select a from t ORDER  BY a", nullptr, u"b desc", "select a from t ORDER  BY b desc"},
      {u"select a from t", nullptr, u"b desc", "select a from t order by b desc"},
      {u"SXSELECT( TABLE(NAME=\"t\") COLUMN(NAME=\"t.a\"))", u"WHERE( EXP1 =\"t.a\" )",
       nullptr, "SXSELECT( TABLE(NAME=\"t\") COLUMN(NAME=\"t.a\") WHERE( EXP1 =\"t.a\" ) )"},
      {u"SXSELECT( TABLE(NAME=\"t\") COLUMN(NAME=\"t.a\")) ORDER(NAME=\"t.a\")",
       u"WHERE( EXP1 =\"t.a\" )", nullptr,
       "SXSELECT( TABLE(NAME=\"t\") COLUMN(NAME=\"t.a\") WHERE( EXP1 =\"t.a\" ) ) "
       "ORDER(NAME=\"t.a\")"},
      {u"SXSELECT( COLUMN(NAME=\"t.a\") WHERE( EXP1 =\"1\" ))", u"WHERE( EXP1 =\"2\" )",
       nullptr, "SXSELECT( COLUMN(NAME=\"t.a\") WHERE( EXP1 =\"1\"  LOGIC = \" and \") "
                "WHERE( EXP1 =\"2\" ))"},
      {u"SXSELECT( COLUMN(NAME=\"t.a\")) ORDER(NAME=\"t.a\")", nullptr, u"ORDER(NAME=\"t.b\")",
       "SXSELECT( COLUMN(NAME=\"t.a\")) ORDER(NAME=\"t.b\")"},
  };
  VM_HEAP heap = vm_heap_create(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.select));
    // In painter syntax the criteria go inside the closing parenthesis of SXSELECT, and an earlier
    // WHERE entry first receives LOGIC = " and ". The result is a block of its own even when there
    // are no criteria, so merged and sorted are freed separately.
    WCHAR* merged = gfAddQueryCriteria(heap, c.select, c.criteria);
    // A sort replaces what follows an existing ORDER BY and keeps the keyword as spelled, two
    // blanks included. Without one, order by is appended.
    WCHAR* sorted = gfAddQuerySort(heap, merged, c.sort);
    EXPECT_EQ(narrow(sorted), c.expect);
    vm_mem_free(heap, merged);
    vm_mem_free(heap, sorted);
  }
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  vm_heap_destroy(heap);
}

TEST_F(StmtFixture, CriteriaAreMergedBeforeTheArguments) {
  define("select id from t where a = :a", "(\"a\", string)");
  EXPECT_EQ(build(args({{GF_ARG_STRING, -1, {"x"}}}), 0, nullptr, u"b = 1", u"id"),
            "select id from t where ( a = 'x') and (b = 1) order by id");
  /* a "--" comment that ends the text ends before what is added after it */
  define("select id from t where a = :a -- the a rows", "(\"a\", string)");
  // The line break has to come before the closing parenthesis. On the same line, the comment would
  // swallow the parenthesis, the criteria and the sort.
  EXPECT_EQ(build(args({{GF_ARG_STRING, -1, {"x"}}}), 0, nullptr, u"b = 1", u"id"),
            "select id from t where ( a = 'x' -- the a rows\n) and (b = 1) order by id");
}

/* ---- Result column names ---------------------------------------------------------------------- */

TEST(GenTableName, NamesOfResultColumns) {
  struct Case {
    const char* name;
    const char* table;
    // index counts from 0, so index 1 with suffix set gives x_t_2. With two tables emp.name
    // becomes emp_name, unless no_prefix is set. A leading digit or underscore is replaced by c,
    // so 1abc becomes cabc.
    int computed, suffix, index, count, tables, no_prefix;
    const char* expect;                   /* nullptr: no valid name */
  } cases[] = {
      {"emp.name", "emp", 0, 0, -1, 1, 2, 0, "emp_name"},
      {"emp.name", "emp", 0, 0, -1, 1, 2, 1, "name"},
      {"emp.name", "emp", 0, 0, -1, 1, 1, 0, "name"},
      {"NAME", "", 0, 0, -1, 1, 2, 0, "name"},
      {"1abc", "", 0, 0, -1, 1, 1, 0, "cabc"},
      {"_x", "", 0, 0, -1, 1, 1, 0, "cx"},
      {"a b-c", "", 0, 0, -1, 1, 1, 0, "a_b_c"},
      {"Column", "", 0, 0, -1, 1, 1, 0, "column_c"},
      {"x", "", 0, 1, 1, 3, 1, 0, "x_t_2"},
      {"x", "", 0, 0, 0, 1, 1, 0, "x"},
      {"sum(a)", "", 1, 0, -1, 1, 1, 0, "compute_0003"},
      {"", "", 0, 0, -1, 1, 1, 0, "column_0003"},
      {"t.", "", 0, 0, -1, 1, 1, 0, nullptr},
  };
  VM_HEAP heap = vm_heap_create(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VmColumnDescriptor d{};
    std::u16string name = widen(c.name), table = widen(c.table);
    memcpy(d.name, name.c_str(), sizeof(WCHAR) * (name.size() + 1));
    memcpy(d.table_name, table.c_str(), sizeof(WCHAR) * (table.size() + 1));
    d.computed = c.computed;
    // The last argument is the column's position. It stands in where there is no name to use,
    // giving compute_0003 for an expression and column_0003 for an empty name.
    WCHAR* got = gfGenTableName(heap, 0, c.suffix, c.index, c.count, &d, c.tables, c.no_prefix, 3);
    if (!c.expect) {
      EXPECT_EQ(got, nullptr);
    } else {
      EXPECT_EQ(narrow(got), c.expect);
    }
    vm_mem_free(heap, got);
  }
  vm_heap_destroy(heap);
}

/* ---- Type defaults ---------------------------------------------------------------------------- */

TEST_F(StmtFixture, DefaultArgsPutTypeDefaultsInPlaceOfReferences) {
  struct Named {
    const char* name;
    // Picks the default: 1 and 2 give 0, 3 gives '0', 7 a date, 5 a date with time and 9 a time.
    // Names match ignoring case, as N does for :n. Colons inside single or double quotes and the
    // :: in v::int start no reference.
    int kind;
  };
  struct Case {
    const char* sql;
    std::vector<Named> list;
    const char* expect;                   /* nullptr: refused */
    // Index of the first list entry the text does not refer to: 1 for x in the third row. It is -1
    // when none is left over and -2 when the text is refused.
    int16_t first_unused;
  } cases[] = {
      {"select * from t where d = :d and n = :n", {{"N", 1}, {"d", 7}},
       "select * from t where d = '1990-07-14' and n = 0", -1},
      {"where a = :a and b = :b and c = :c", {{"a", 3}, {"b", 5}, {"c", 9}},
       "where a = '0' and b = '1990-07-14 00:00:00' and c = '00:00:00'", -1},
      {"where n = :n", {{"n", 2}, {"x", 4}}, "where n = 0", 1},
      {"where s = ':n' and \":x\" = 1 and v::int = :n", {{"n", 1}},
       "where s = ':n' and \":x\" = 1 and v::int = 0", -1},
      {"where a = :unknown", {{"n", 1}}, nullptr, -2},
      {"where a = :n", {}, nullptr, -2},
      {"select 1", {}, "select 1", -1},
  };
  VM_HEAP heap = vm_heap_create(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    std::vector<unsigned char> block(offsetof(GFArgDescriptorList, items) +
                                     sizeof(GFArgDescriptor) * (c.list.size() + 1));
    auto* list = (GFArgDescriptorList*)block.data();
    list->count = (int16_t)c.list.size();
    for (size_t i = 0; i < c.list.size(); i++) {
      std::u16string n = widen(c.list[i].name);
      memcpy(list->items[i].name, n.c_str(), sizeof(WCHAR) * (n.size() + 1));
      list->items[i].kind = (uint8_t)c.list[i].kind;
    }
    // A value no row expects, so a call that leaves the output unset is noticed.
    int16_t first_unused = 99;
    std::u16string sql = widen(c.sql);
    // An empty list is passed as null. Text without references is still accepted then, while where
    // a = :n is refused.
    WCHAR* got = gfDefaultArgs(heap, sql.c_str(), trans, c.list.empty() ? nullptr : list,
                               &first_unused);
    if (!c.expect) {
      EXPECT_EQ(got, nullptr);
    } else {
      EXPECT_EQ(narrow(got), c.expect);
    }
    EXPECT_EQ(first_unused, c.first_unused);
    gfDefaultArgsFree(heap, got);
  }
  // Covers the refused rows too: a call that gives up has to release what it had allocated until
  // then.
  EXPECT_EQ(vm_heap_live_blocks(heap), 0u);
  vm_heap_destroy(heap);
}

}  // namespace
