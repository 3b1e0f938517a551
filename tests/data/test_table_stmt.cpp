/* test_table_stmt.cpp - the table statement compiled through gfCompile: the table record
 * it builds (columns, keys, flags, retrieve text and argument references, update settings
 * and methods, crosstab data) and every way the statement is refused. */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "data/data.h"
#include "syntax/syntax.h"
#include "expr/expr.h"
#include "support/text.h"

namespace {

/* A compiled definition that frees itself. */
struct Compiled {
  // Freed by the destructor, so a Compiled is handed over by pointer; a copy would free the same
  // control a second time. It is null when the text was refused, which the refusal tests check.
  GFControl* control = nullptr;
  std::u16string error;
  ~Compiled() { gfFreeControl(control); }
  // Null for a refused text as well, so a test can assert on table() alone and print the error.
  GFTable* table() const { return control ? control->table : nullptr; }
};

void compile(const std::u16string& text, Compiled* out) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  // Overwrites the control without freeing one that is already there, so each call needs a fresh
  // Compiled.
  out->control = gfCompile(text.c_str(), error, nullptr);
  out->error = error;
}

std::u16string table_def(const std::u16string& body) { return u"release 9;\ntable(" + body + u")"; }

const GFColumn* column_named(const GFTable* t, const char* name) {
  // Starts at 1 because entry 0 is the row header, not a column of the definition. For the same
  // reason column_count is one more than the number of column entries: six entries give 7. The
  // comparison is exact, so the name has to be given in lower case, as it is stored.
  for (int i = 1; i < t->column_count; i++)
    if (narrow(t->columns[i].name) == name) return &t->columns[i];
  return nullptr;
}

/* ---- A definition with everything ---------------------------------------------------- */

const char16_t* const full_definition =
    u"release 9;\n"
    u"table(column=(type=long updatewhereclause=yes key=yes identity=yes name=emp_id "
    u"dbname=\"employee.emp_id\" id=7)\n"
    u" column=(type=char(40) update=yes updatewhereclause=no name=Emp_Name dbname=\"emp_name\" "
    u"initial=\"none\" values=\"A\tB/\" validation=\"len(emp_name) > 0\" "
    u"validationmsg=\"'name needed'\" criteria.dialog=yes)\n"
    u" column=(type=decimal(2) name=salary dbname=\"salary\" key=yes)\n"
    u" column=(type=datetime name=hired dbname=\"hired\")\n"
    u" column=(type=blob name=photo dbname=\"photo\")\n"
    u" column=(name=bonus compute=\"salary * 0.1\" key=yes)\n"
    u" retrieve=\"SELECT emp_id, emp_name FROM employee WHERE dept = :Dept AND name <> ':dept' "
    u"AND salary > :min_sal\"\n"
    u" update=\"employee\" updatewhere=1 updatekeyinplace=yes retrieve.asneeded=yes\n"
    u" arguments=((\"dept\", number), (\"min_sal\", numberlist))\n"
    u" sort=\"emp_name A\" sort.sequence=\"nocase\" filter=\"salary > 0\" language=\"en\"\n"
    u" data.storage=DISK crosstabdata(1)=\"second\" crosstabdata(0)=\"first\"\n"
    u" delete.method=\"del_emp\" delete.method.type=sp\n"
    u" delete.method.arguments=((\"id\", column=(\"employee.emp_id\", orig, in)), "
    u"(\"who\", expression=(\"emp_name + 'x'\")), (\"c\", compute=(\"bonus\")), (\"u\", unused),"
    u" (\"n\", column=(\"emp_name\", new, inout)))\n"
    u" insert.method=\"ins_emp\" insert.method.type=SQL)\n";

TEST(TableStatement, FullDefinitionFillsTheRecord) {
  Compiled c;
  compile(full_definition, &c);
  ASSERT_NE(c.control, nullptr) << narrow(c.error.c_str());
  const GFTable* t = c.table();
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->column_count, 7);
  EXPECT_EQ(t->columns[0].type, GF_TYPE_ROW_HEADER);
  EXPECT_EQ(t->columns[0].length, GF_ROW_HEADER_LENGTH);
  EXPECT_EQ(t->columns[0].flags, GF_COL_CRITERIA_DIALOG);  /* some column has it */

  // The length is not simply the declared number: char(40) gives 41, decimal(2) gives 16 with the
  // 2 in decimals, and a blob has 0. In the flags, updatewhereclause=no sets GF_COL_NO_WHERE,
  // while yes, as on emp_id, sets nothing, the same as leaving it out.
  struct Expect {
    const char* name;
    const char* dbname;
    int type, length, decimals;
    unsigned flags;
  } expect[] = {
      {"emp_id", "employee.emp_id", GF_TYPE_LONG, 4, 0, GF_COL_KEY | GF_COL_IDENTITY},
      {"emp_name", "emp_name", GF_TYPE_CHAR, 41, 0,
       GF_COL_UPDATE | GF_COL_NO_WHERE | GF_COL_CRITERIA_DIALOG},
      {"salary", "salary", GF_TYPE_DECIMAL, 16, 2, GF_COL_KEY},
      {"hired", "hired", GF_TYPE_DATETIME, 12, 0, 0},
      {"photo", "photo", GF_TYPE_BLOB, 0, 0, 0},
      /* a computed column takes the type and width of its compiled expression */
      {"bonus", "", GF_TYPE_NUMBER, 8, 0, GF_COL_KEY},
  };
  for (int i = 0; i < 6; i++) {
    const GFColumn* col = &t->columns[i + 1];
    SCOPED_TRACE(expect[i].name);
    EXPECT_EQ(narrow(col->name), expect[i].name);  /* NAME is lower-cased */
    EXPECT_EQ(narrow(col->dbname ? col->dbname : u""), expect[i].dbname);  /* none or empty */
    EXPECT_EQ(col->type, expect[i].type);
    EXPECT_EQ(col->length, expect[i].length);
    EXPECT_EQ(col->decimals, expect[i].decimals);
    EXPECT_EQ(col->flags, expect[i].flags);
    EXPECT_EQ(col->id, i + 1);  /* the position, not the ID attribute */
  }
  const GFColumn* name = column_named(t, "emp_name");
  EXPECT_EQ(narrow(name->initial), "none");
  EXPECT_EQ(narrow(name->values), "A\tB/");
  EXPECT_EQ(narrow(name->validation_text), "len(emp_name) > 0");
  EXPECT_EQ(narrow(name->validation_msg_text), "'name needed'");
  EXPECT_EQ(narrow(column_named(t, "bonus")->compute), "salary * 0.1");

  /* keys: the KEY columns without compute text, in column order */
  ASSERT_EQ(t->key_count, 2);
  // bonus, column 6, keeps GF_COL_KEY in its flags but is not listed here, so the flag alone does
  // not tell whether a column is in key_columns.
  EXPECT_EQ(t->key_columns[0], 1);
  EXPECT_EQ(t->key_columns[1], 3);
  EXPECT_EQ(t->computed_count, 1);
  EXPECT_EQ(t->blob_count, 1);

  EXPECT_EQ(t->data_source, GF_SOURCE_RETRIEVE);
  // Each reference leaves one mark, and arg_refs lists the references in the same order, so the
  // first mark belongs to :Dept and the second to :min_sal. The quoted ':dept' stays as text and
  // has no entry; one for it would shift the entries after it.
  EXPECT_EQ(t->retrieve, std::u16string(u"SELECT emp_id, emp_name FROM employee WHERE dept = ") +
                             (char16_t)GF_ARG_MARK + u" AND name <> ':dept' AND salary > " +
                             (char16_t)GF_ARG_MARK);
  ASSERT_NE(t->arg_refs, nullptr);
  ASSERT_EQ(t->arg_refs->count, 2);
  // The name keeps its colon and the spelling of the retrieve text, while index points into
  // arg_decls. The definition gives arguments after retrieve, so a reference cannot be resolved at
  // the moment it is read.
  EXPECT_EQ(narrow(t->arg_refs->items[0].name), ":Dept");
  EXPECT_EQ(t->arg_refs->items[0].index, 0);  /* bound ignoring case */
  EXPECT_EQ(narrow(t->arg_refs->items[1].name), ":min_sal");
  EXPECT_EQ(t->arg_refs->items[1].index, 1);
  ASSERT_NE(t->arg_decls, nullptr);
  ASSERT_EQ(t->arg_decls->count, 2);
  EXPECT_EQ(narrow(t->arg_decls->items[1].name), "min_sal");
  EXPECT_EQ(t->arg_decls->items[1].type, GF_ARG_NUMBER);
  // A numberlist is stored as the element type with the list flag set, so type alone does not tell
  // a list from a single value.
  EXPECT_EQ(t->arg_decls->items[1].list, 1);
  EXPECT_EQ(t->arg_decls->items[0].list, 0);

  EXPECT_EQ(narrow(t->update_table), "employee");
  EXPECT_EQ(t->update_where, 1);
  EXPECT_EQ(t->flags, GF_TF_UPDATEKEYINPLACE | GF_TF_ASNEEDED);
  EXPECT_EQ(t->storage_mode, GF_STORAGE_DISK);
  EXPECT_EQ(narrow(t->sort_text), "emp_name A");
  EXPECT_EQ(narrow(t->sort_sequence), "nocase");
  EXPECT_EQ(narrow(t->filter_text), "salary > 0");
  EXPECT_EQ(narrow(t->language), "en");
  ASSERT_NE(t->crosstab_data, nullptr);
  ASSERT_EQ(t->crosstab_data->count, 2);
  // Entries are placed by index, not by order of appearance: the statement gives entry 1 before
  // entry 0.
  EXPECT_EQ(narrow(t->crosstab_data->items[0]), "first");
  EXPECT_EQ(narrow(t->crosstab_data->items[1]), "second");
  EXPECT_EQ(t->current_row, -1);
  EXPECT_EQ(t->current_column, -1);

  ASSERT_NE(t->update_methods, nullptr);
  const GFUpdateMethod& del = t->update_methods->methods[GF_METHOD_DELETE];
  EXPECT_EQ(narrow(del.name), "del_emp");
  EXPECT_EQ(del.type, GF_METHOD_SP);
  ASSERT_NE(del.arguments, nullptr);
  ASSERT_EQ(del.arguments->count, 5);
  const GFUpdateArg* a = del.arguments->items;
  EXPECT_EQ(narrow(a[0].name), "id");
  EXPECT_EQ(a[0].source, GF_UARG_COLUMN);
  EXPECT_EQ(a[0].version, GF_UARG_ORIG);
  EXPECT_EQ(a[0].direction, GF_UARG_IN);
  EXPECT_EQ(a[0].column, 1);  /* found by database name */
  EXPECT_EQ(a[1].source, GF_UARG_EXPRESSION);
  EXPECT_EQ(narrow(a[1].expression_text), "emp_name + 'x'");
  // 0 means bound to no column. It cannot be mistaken for one, because entry 0 is the row header.
  EXPECT_EQ(a[1].column, 0);
  EXPECT_EQ(a[2].source, GF_UARG_COMPUTE);
  EXPECT_EQ(narrow(a[2].column_name), "bonus");
  EXPECT_EQ(a[2].column, 0);  /* computes are not bound to columns */
  EXPECT_EQ(a[3].source, GF_UARG_UNUSED);
  EXPECT_EQ(a[4].version, GF_UARG_NEW);
  EXPECT_EQ(a[4].direction, GF_UARG_INOUT);
  EXPECT_EQ(a[4].column, 2);
  const GFUpdateMethod& ins = t->update_methods->methods[GF_METHOD_INSERT];
  EXPECT_EQ(narrow(ins.name), "ins_emp");
  EXPECT_EQ(ins.type, GF_METHOD_SQL);
  EXPECT_EQ(ins.arguments, nullptr);
  // The statement has no update method, yet its slot exists with a null name, because the methods
  // share one array. The name has to be tested before a method is used.
  EXPECT_EQ(t->update_methods->methods[GF_METHOD_UPDATE].name, nullptr);
}

/* gfFreeTable releases every block the statement put into the control's heap. */
TEST(TableStatement, FreeingTheTableLeavesNoBlock) {
  // bare is the baseline, a definition without a table statement. Once the table of the full one
  // is freed, both heaps must hold the same number of blocks.
  Compiled bare, full;
  compile(u"release 9;", &bare);
  compile(full_definition, &full);
  ASSERT_NE(bare.control, nullptr);
  ASSERT_NE(full.control, nullptr);
  /* the trees the resolution pass compiled belong to the expression engine */
  GFControl* c = full.control;
  // The trees hang from fields of the table record, so they have to be released before
  // gfFreeTable; afterwards the pointers to them would be gone.
  GFTable* t = c->table;
  for (int i = 1; i < t->column_count; i++) {
    gfExprFreeIn(c->heap, t->columns[i].validation);
    gfExprFreeIn(c->heap, t->columns[i].validation_msg);
    gfExprFreeIn(c->heap, t->columns[i].compute_root);
  }
  gfExprFreeIn(c->heap, t->filter);
  gfSortKeysFree(c->heap, t->sort_criteria);
  // Walks the whole method array. The insert method has no arguments and no update method is
  // given, so the loop condition tests the pointer before the count.
  for (const GFUpdateMethod& m : t->update_methods->methods)
    for (int32_t i = 0; m.arguments && i < m.arguments->count; i++)
      gfExprFreeIn(c->heap, m.arguments->items[i].expression);
  gfSymbolsFree(c->symbols);
  // Cleared so that gfFreeControl, which the destructor calls, does not release the symbols again.
  // The table pointer is cleared below for the same reason.
  c->symbols = nullptr;
  gfFreeTable(full.control->heap, full.control->table);
  full.control->table = nullptr;
  EXPECT_EQ(vm_heap_live_blocks(full.control->heap), vm_heap_live_blocks(bare.control->heap));
}

/* A second table statement replaces the first without leaving its blocks behind. */
TEST(TableStatement, SecondStatementReplacesTheFirst) {
  Compiled once, twice;
  std::u16string table = u"table(column=(type=long name=a dbname=\"a\") retrieve=\"x\")\n";
  compile(u"release 9;\n" + table, &once);
  // The first table fills other fields than the second, a char column and an update table, so
  // anything carried over would show. Equal block counts at the end show that the replaced table
  // was released.
  compile(u"release 9;\ntable(column=(type=char(5) name=b dbname=\"b\") update=\"t\")\n" + table,
          &twice);
  ASSERT_NE(twice.control, nullptr);
  EXPECT_EQ(twice.table()->column_count, 2);
  EXPECT_EQ(narrow(twice.table()->columns[1].name), "a");
  EXPECT_EQ(twice.table()->update_table, nullptr);
  EXPECT_EQ(vm_heap_live_blocks(twice.control->heap), vm_heap_live_blocks(once.control->heap));
}

/* ---- Accepted variants, each with what it must leave in the record ------------------------ */

struct AcceptCase {
  const char* name;
  const char16_t* body;
  // Gets the table of an accepted definition. The lambdas capture nothing, which lets them convert
  // to this plain function pointer. A failing ASSERT inside one leaves that lambda alone, and the
  // loop goes on with the next case.
  void (*check)(const GFTable* t);
};

const AcceptCase accept_cases[] = {
    {"every column type word", u"column=(type=blob dbname=\"a\") column=(type=char(0) dbname=\"b\")"
     u" column=(type=date dbname=\"c\") column=(type=datetime dbname=\"d\")"
     u" column=(type=decimal(0) dbname=\"e\") column=(type=long dbname=\"f\")"
     u" column=(type=number dbname=\"g\") column=(type=real dbname=\"h\")"
     u" column=(type=time dbname=\"i\") column=(type=timestamp dbname=\"j\")"
     u" column=(type=ulong dbname=\"k\") column=(type=UnsignedLong dbname=\"l\")",
     [](const GFTable* t) {
       // In the order of the column entries: blob, char, date, datetime and so on. Type words
       // ignore case, and ulong and UnsignedLong are two spellings of type 13. char(0) has length
       // 1, one more than declared. A timestamp has length 0 like the blob but is not counted in
       // blob_count.
       const int types[] = {7, 1, 4, 3, 10, 12, 2, 11, 5, 6, 13, 13};
       const int lengths[] = {0, 1, 12, 12, 16, 4, 8, 4, 12, 0, 4, 4};
       ASSERT_EQ(t->column_count, 13);
       for (int i = 0; i < 12; i++) {
         EXPECT_EQ(t->columns[i + 1].type, types[i]) << i;
         EXPECT_EQ(t->columns[i + 1].length, lengths[i]) << i;
       }
       EXPECT_EQ(t->blob_count, 1);
     }},
    {"decimal with 30 decimals keeps 18", u"column=(type=decimal(30) dbname=\"a\")",
     [](const GFTable* t) { EXPECT_EQ(t->columns[1].decimals, GF_DECIMALS_MAX); }},
    {"char at its largest length", u"column=(type=char(1073741822) dbname=\"a\")",
     [](const GFTable* t) { EXPECT_EQ(t->columns[1].length, 1073741823); }},
    {"crosstabdata at its largest index", u"crosstabdata(32766)=\"z\"",
     [](const GFTable* t) {
       // The count is the highest index plus one, so 32766 gives 32767, the largest signed 16-bit
       // number. Index 32767 is among the refused cases.
       ASSERT_EQ(t->crosstab_data->count, 32767);
       EXPECT_EQ(narrow(t->crosstab_data->items[32766]), "z");
     }},
    {"char(10) has length 11", u"column=(type=char(10) dbname=\"a\")",
     [](const GFTable* t) { EXPECT_EQ(t->columns[1].length, 11); }},
    {"computed long column without dbname", u"column=(type=long name=c compute=\"1 + 2\")",
     [](const GFTable* t) {
       EXPECT_EQ(t->computed_count, 1);
       EXPECT_EQ(t->columns[1].type, GF_TYPE_NUMBER);  /* the expression's type wins */
       EXPECT_EQ(narrow(t->columns[1].compute), "1 + 2");
     }},
    {"compute stands in for the type", u"column=(name=c compute=\"1\")",
     [](const GFTable* t) { EXPECT_EQ(t->columns[1].type, GF_TYPE_NUMBER); }},
    {"no columns at all", u"update=\"t\"",
     [](const GFTable* t) {
       // The 1 is the row header, which is there even without column entries.
       EXPECT_EQ(t->column_count, 1);
       EXPECT_EQ(t->data_source, GF_SOURCE_NONE);
       EXPECT_EQ(t->key_count, 0);
     }},
    {"procedure when retrieve is absent", u"procedure=\"exec p :a\" arguments=((\"a\", string))",
     [](const GFTable* t) {
       // A procedure text lands in the retrieve field and has its references replaced in the same
       // way, so data_source is what tells the two apart.
       EXPECT_EQ(t->data_source, GF_SOURCE_PROCEDURE);
       EXPECT_EQ(t->retrieve, std::u16string(u"exec p ") + (char16_t)GF_ARG_MARK);
     }},
    {"retrieve wins over procedure", u"procedure=\"p\" retrieve=\"r\"",
     [](const GFTable* t) {
       EXPECT_EQ(t->data_source, GF_SOURCE_RETRIEVE);
       EXPECT_EQ(narrow(t->retrieve), "r");
     }},
    {"unbound", u"unbound=\"yes\" data=\"ignored\"",
     [](const GFTable* t) { EXPECT_EQ(t->data_source, GF_SOURCE_UNBOUND); }},
    {"quoted colon forms are not references",
     u"retrieve=\"select 'it''s :a' from t where x = :a\" arguments=((\"a\", string))",
     [](const GFTable* t) {
       // The doubled quote in 'it''s :a' does not end the quoted text, so the :a behind it is
       // still inside and just the last one counts.
       ASSERT_NE(t->arg_refs, nullptr);
       EXPECT_EQ(t->arg_refs->count, 1);
       EXPECT_EQ(t->retrieve, std::u16string(u"select 'it''s :a' from t where x = ") +
                                  (char16_t)GF_ARG_MARK);
     }},
    {"reference names take digits, _ and $; a colon before a digit is text",
     u"retrieve=\":a_1$x+:b :9\" arguments=((\"a_1$x\", date) (\"B\", timelist))",
     [](const GFTable* t) {
       // The + ends the first name, and :b binds to "B" ignoring case. Entries of arguments may
       // stand side by side without a comma, as here, whereas the method arguments are refused
       // without one.
       ASSERT_EQ(t->arg_refs->count, 2);
       EXPECT_EQ(narrow(t->arg_refs->items[0].name), ":a_1$x");
       EXPECT_EQ(t->arg_refs->items[1].index, 1);
       EXPECT_EQ(t->arg_decls->items[0].type, GF_ARG_DATE);
       EXPECT_EQ(t->arg_decls->items[1].type, GF_ARG_TIME);
       EXPECT_EQ(t->retrieve, std::u16string(1, (char16_t)GF_ARG_MARK) + u"+" +
                                  (char16_t)GF_ARG_MARK + u" :9");
     }},
    {"arguments without references", u"arguments=((\"a\", datetime)) retrieve=\"select 1\"",
     [](const GFTable* t) {
       // Without references there is no list at all, not an empty one, so arg_refs has to be
       // tested for null before its count is read. The declarations are kept all the same.
       EXPECT_EQ(t->arg_refs, nullptr);
       EXPECT_EQ(t->arg_decls->items[0].type, GF_ARG_DATETIME);
     }},
    {"empty argument list", u"arguments=()",
     [](const GFTable* t) { EXPECT_EQ(t->arg_decls->count, 0); }},
    {"updatewhere 0 and 2 bounds", u"updatewhere=0 updatewhere=2",
     [](const GFTable* t) { EXPECT_EQ(t->update_where, 2); }},
    {"storage memory in any case", u"data.storage=Memory",
     [](const GFTable* t) { EXPECT_EQ(t->storage_mode, GF_STORAGE_MEMORY); }},
    {"crosstabdata without index reuses the previous one",
     u"crosstabdata(2)=\"x\" crosstabdata=\"y\"",
     [](const GFTable* t) {
       // The second attribute has no index and takes 2 again, so "y" replaces "x". The count of 3
       // includes the entries before it, and entry 0, which was not given, is null.
       ASSERT_EQ(t->crosstab_data->count, 3);
       EXPECT_EQ(t->crosstab_data->items[0], nullptr);
       EXPECT_EQ(narrow(t->crosstab_data->items[2]), "y");
     }},
    {"crosstabdata first without index is entry 0", u"crosstabdata=\"a\"",
     [](const GFTable* t) { EXPECT_EQ(t->crosstab_data->count, 1); }},
    {"a later pair overwrites an earlier one", u"update=\"a\" update=\"b\" column=(type=long "
     u"dbname=\"x\" dbname=\"y\" key=yes key=no updatewhereclause=no updatewhereclause=yes)",
     [](const GFTable* t) {
       // Repeating an attribute is no error. A later key=no takes the key flag back and a later
       // updatewhereclause=yes takes GF_COL_NO_WHERE back, so the flags end at 0 and the column is
       // missing from the key list.
       EXPECT_EQ(narrow(t->update_table), "b");
       EXPECT_EQ(narrow(t->columns[1].dbname), "y");
       EXPECT_EQ(t->columns[1].flags, 0);
       EXPECT_EQ(t->key_count, 0);
     }},
    {"method arguments without a method are dropped",
     u"update.method.arguments=((\"a\", unused))",
     [](const GFTable* t) { EXPECT_EQ(t->update_methods, nullptr); }},
    {"last column matching by name binds", u"column=(type=long name=k dbname=\"k\")"
     u" column=(type=long name=k dbname=\"z\") update.method=\"m\""
     u" update.method.arguments=((\"a\", column=(\"k\", new, out)))",
     [](const GFTable* t) {
       // Both columns are named k and the first match does not settle it, so the argument ends up
       // with column 2.
       const GFUpdateArg& a = t->update_methods->methods[GF_METHOD_UPDATE].arguments->items[0];
       EXPECT_EQ(a.column, 2);
       EXPECT_EQ(a.direction, GF_UARG_OUT);
     }},
    {"column names bind case-sensitively", u"column=(type=long name=k dbname=\"K\")"
     u" update.method=\"m\" update.method.arguments=((\"a\", column=(\"k \", orig, in)),"
     u" (\"b\", column=(\"K\", orig, in)))",
     [](const GFTable* t) {
       // "k " with its trailing blank matches nothing. That does not refuse the statement; the
       // argument is left with column 0. "K" finds column 1 by its database name.
       const GFUpdateArgList* args = t->update_methods->methods[GF_METHOD_UPDATE].arguments;
       EXPECT_EQ(args->items[0].column, 0);
       EXPECT_EQ(args->items[1].column, 1);
     }},
};

TEST(TableStatement, AcceptedVariants) {
  for (const AcceptCase& tc : accept_cases) {
    SCOPED_TRACE(tc.name);
    Compiled c;
    compile(table_def(tc.body), &c);
    // Has to hold before the check runs, because the checks read the record without testing the
    // pointer. A refused case ends the test here, and the cases after it are not run.
    ASSERT_NE(c.table(), nullptr) << narrow(c.error.c_str());
    tc.check(c.table());
  }
}

/* ---- Column count ------------------------------------------------------------------------- */

std::u16string columns_def(int n) {
  std::string body;
  for (int i = 1; i <= n; i++)
    body += "column=(type=long name=c" + std::to_string(i) + " dbname=\"c" + std::to_string(i) +
            "\" key=yes)\n";
  return table_def(widen(body));
}

TEST(TableStatement, ThousandColumnsAcceptedThousandAndOneRefused) {
  Compiled ok, refused;
  compile(columns_def(GF_MAX_COLUMNS), &ok);
  ASSERT_NE(ok.table(), nullptr) << narrow(ok.error.c_str());
  EXPECT_EQ(ok.table()->column_count, GF_MAX_COLUMNS + 1);
  EXPECT_EQ(ok.table()->key_count, GF_MAX_COLUMNS);
  EXPECT_EQ(ok.table()->key_columns[GF_MAX_COLUMNS - 1], GF_MAX_COLUMNS);
  EXPECT_EQ(narrow(ok.table()->columns[GF_MAX_COLUMNS].name), "c1000");
  // The column in the message is one past the last character read: the closing parenthesis of
  // entry 1001 is character 52 of its line, and the message says 53.
  compile(columns_def(GF_MAX_COLUMNS + 1), &refused);
  EXPECT_EQ(refused.control, nullptr);
  /* refused as the 1001st entry is read: its closing parenthesis is on line 1002 */
  EXPECT_EQ(narrow(refused.error.c_str()), "Line 1002  Column 53: incorrect syntax.");
}

/* ---- Refusals ----------------------------------------------------------------------------- */

struct RefuseCase {
  const char* name;
  const char16_t* body;
};

// Several rows lie one step past an accepted case, such as char(1073741823), updatewhere=3 and
// crosstabdata(32767). The values beyond 32 bits catch a number that is cut down before it is
// checked: 4294967297 would wrap to 1, an accepted updatewhere, and 4294967296 to 0, an accepted
// char length.
const RefuseCase refuse_cases[] = {
    {"char without length", u"column=(type=char dbname=\"a\")"},
    {"decimal without decimals", u"column=(type=decimal dbname=\"a\")"},
    {"char with a negative length", u"column=(type=char(-1) dbname=\"a\")"},
    {"char length beyond its field", u"column=(type=char(1073741823) dbname=\"a\")"},
    {"char length beyond 32 bits", u"column=(type=char(4294967296) dbname=\"a\")"},
    {"decimal with negative decimals", u"column=(type=decimal(-2) dbname=\"a\")"},
    {"length after a type without one", u"column=(type=long(4) dbname=\"a\")"},
    {"unknown type word", u"column=(type=varchar(4) dbname=\"a\")"},
    {"type as a string", u"column=(type=\"long\" dbname=\"a\")"},
    {"column without type or compute", u"column=(dbname=\"a\")"},
    {"column without dbname or compute", u"column=(type=long name=a)"},
    {"unknown column attribute", u"column=(type=long dbname=\"a\" width=4)"},
    {"column attribute without equals", u"column=(type long dbname=\"a\")"},
    {"column entry without parenthesis", u"column=type=long"},
    {"column entry not closed", u"column=(type=long dbname=\"a\" retrieve=\"x\""},
    {"bad boolean", u"column=(type=long dbname=\"a\" key=maybe)"},
    {"name must be a word", u"column=(type=long dbname=\"a\" name=\"a\")"},
    {"id beyond 32 bits", u"column=(type=long dbname=\"a\" id=99999999999)"},
    {"work column", u"workcolumn=(type=long dbname=\"a\")"},
    {"unknown table attribute", u"widget=\"x\""},
    {"attribute without equals", u"retrieve \"x\""},
    {"index on an attribute other than crosstabdata", u"retrieve(1)=\"x\""},
    {"crosstabdata index not an integer", u"crosstabdata(x)=\"a\""},
    {"crosstabdata negative index", u"crosstabdata(-1)=\"a\""},
    {"crosstabdata index beyond its count field", u"crosstabdata(32767)=\"a\""},
    {"crosstabdata without a string", u"crosstabdata(0)=1"},
    {"updatewhere 3", u"updatewhere=3"},
    {"updatewhere negative", u"updatewhere=-1"},
    {"updatewhere beyond 32 bits", u"updatewhere=4294967297"},
    {"storage word", u"data.storage=tape"},
    {"storage as a string", u"data.storage=\"memory\""},
    {"method type word", u"update.method.type=proc"},
    {"reference without arguments", u"retrieve=\"select * from t where a = :a\""},
    {"reference not declared", u"retrieve=\":b\" arguments=((\"a\", string))"},
    {"procedure reference not declared", u"procedure=\":b\""},
    {"argument mark character outside quotes",
     u"retrieve=\"select \u0100 from t where a = :a\" arguments=((\"a\", string))"},
    {"argument type word", u"arguments=((\"a\", text))"},
    {"argument without comma", u"arguments=((\"a\" string))"},
    {"argument name as a word", u"arguments=((a, string))"},
    {"argument list not closed", u"arguments=((\"a\", string)"},
    {"argument entry not in parentheses", u"arguments=(\"a\", string)"},
    {"method argument source word", u"update.method=\"m\" update.method.arguments=((\"a\", row))"},
    {"method column version word", u"update.method=\"m\" "
     u"update.method.arguments=((\"a\", column=(\"k\", old, in)))"},
    {"method column direction word", u"update.method=\"m\" "
     u"update.method.arguments=((\"a\", column=(\"k\", new, both)))"},
    {"method column without equals", u"update.method=\"m\" "
     u"update.method.arguments=((\"a\", column(\"k\", new, in)))"},
    {"method arguments without comma between entries", u"update.method=\"m\" "
     u"update.method.arguments=((\"a\", unused) (\"b\", unused))"},
    {"method expression without string", u"update.method=\"m\" "
     u"update.method.arguments=((\"a\", expression=(x)))"},
    {"method compute not closed", u"update.method=\"m\" "
     u"update.method.arguments=((\"a\", compute=(\"c\"))"},
    {"method arguments not a list", u"update.method.arguments=\"a\""},
    {"retrieve as a word", u"retrieve=select"},
    {"boolean attribute with a number", u"retrieve.asneeded=1"},
};

TEST(TableStatement, RefusalsAreSyntaxErrors) {
  const std::regex syntax("Line [0-9]+  Column [0-9]+: incorrect syntax\\.( .+\\.)?");   /* and the reason */
  for (const RefuseCase& tc : refuse_cases) {
    SCOPED_TRACE(tc.name);
    Compiled c;
    compile(table_def(tc.body), &c);
    // One bad attribute refuses the whole definition: the result is no control at all, not a
    // control without a table.
    EXPECT_EQ(c.control, nullptr);
    EXPECT_TRUE(std::regex_match(narrow(c.error.c_str()), syntax)) << narrow(c.error.c_str());
  }
}

/* A reference holds at most 255 characters, its ":" included. */
TEST(TableStatement, ReferenceLengthLimit) {
  for (size_t length : {254u, 255u}) {
    // The limit counts the colon, which is added to this name in the retrieve text: 254 letters
    // make 255 characters and are taken, 255 letters make 256 and are refused.
    std::u16string name(length, u'a');
    Compiled c;
    compile(table_def(u"arguments=((\"" + name + u"\", string)) retrieve=\"x = :" + name + u"\""),
            &c);
    if (length == 254) {
      ASSERT_NE(c.table(), nullptr) << narrow(c.error.c_str());
      EXPECT_EQ(lstrlenW(c.table()->arg_refs->items[0].name), 255);
    } else {
      EXPECT_EQ(c.table(), nullptr);
    }
  }
}

/* The references are counted in 16 bits: 32,767 are taken, one more is a syntax error. */
TEST(TableStatement, ReferenceCountLimit) {
  for (int count : {32767, 32768}) {
    std::u16string text = u"x in (:a";
    // Starts at 1 because the text already holds one reference, which makes the total exactly
    // count.
    for (int i = 1; i < count; i++) text += u",:a";
    Compiled c;
    compile(table_def(u"arguments=((\"a\", number)) retrieve=\"" + text + u")\""), &c);
    if (count == 32767) {
      ASSERT_NE(c.table(), nullptr) << narrow(c.error.c_str());
      EXPECT_EQ(c.table()->arg_refs->count, 32767);
      // The last reference still points to the single declared argument, as repeated references
      // share one declaration.
      EXPECT_EQ(c.table()->arg_refs->items[32766].index, 0);
    } else {
      EXPECT_EQ(c.table(), nullptr);
      // The statement is one long line, so the line number is fixed and the column is left open.
      // Unlike the pattern for the refused cases, this one allows no reason after the message.
      EXPECT_TRUE(std::regex_match(narrow(c.error.c_str()),
                                   std::regex("Line 2  Column [0-9]+: incorrect syntax\\.")))
          << narrow(c.error.c_str());
    }
  }
}

TEST(TableStatement, ErrorNamesThePositionOfTheFault) {
  Compiled c;
  // The 3 is character 14 of its line, the leading blank included, and the position reported is
  // the one just after it, 15.
  compile(u"release 9;\ntable(column=(type=long dbname=\"a\")\n updatewhere=3)", &c);
  EXPECT_EQ(narrow(c.error.c_str()), "Line 3  Column 15: incorrect syntax.");
}

}  // namespace
