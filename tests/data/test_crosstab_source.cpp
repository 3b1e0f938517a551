/* test_crosstab_source.cpp - the source table of a crosstab retrieve: SOURCENAMES accepted
 * or refused as a whole, the table built from a described SQLite statement with source
 * names or unique generated names, an existing table renamed, and a retrieve that fills
 * the source table and leaves the control its own table. */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "api/api.h"
#include "data/crosstab_source.h"
#include "model/objects.h"
#include "qxvm25_file.h"
#include "syntax/syntax.h"
#include "sql_script.h"
#include "support/controls.h"
#include "support/rows.h"
#include "support/text.h"

namespace {

GFControl* crosstab(const std::u16string& source_names, int columns = 2,
                    const char16_t* retrieve = u"select region, amount from sales") {
  std::u16string def = u"release 9;\ngridform(processing=4)\n"
                       u"table(column=(type=char(10) name=region dbname=\"region\")\n";
  for (int i = 2; i <= columns; i++)
    def += u" column=(type=number name=n" + widen(std::to_string(i)) + u" dbname=\"n\")\n";
  def += u" retrieve=\"" + std::u16string(retrieve) + u"\")\n"
         u"crosstab(band=foreground columns=\"region\" rows=\"region\" values=\"count(region for crosstab)\"\n"
         u" sourcenames=\"" + source_names + u"\")\n";
  return compile_checked(def.c_str());
}

std::string names(GFControl* control, VmList* list) {
  std::string out;
  for (void* item = list ? vm_list_first(list) : nullptr; item; item = vm_list_next(list))
    out += narrow((const WCHAR*)item) + " ";
  gfDeleteCrosstabSourceList(control, list);
  return out;
}

TEST(CrosstabSource, SourceNamesAreTakenOrRefusedWhole) {
  struct Case { const char16_t* text; const char* names; };
  const std::u16string n41 = u"a" + std::u16string(40, u'b');
  const std::u16string n42 = n41 + u"c";
  const std::string n41_listed = narrow((const WCHAR*)n41.c_str()) + " ";
  const Case cases[] = {
      {u"Region, amount,  total", "Region amount total "},
      {u"a,b,", "a b "},
      {n41.c_str(), n41_listed.c_str()},
      {n42.c_str(), ""},
      {u"a, DATA", ""},
      {u"a, A", ""},
      {u"a, 1b", ""},
      {u"a,,b", ""},
      {u"a b", ""},
      {u"a, b$_1", "a b$_1 "},
      {u"", ""},
  };
  for (const Case& c : cases) {
    GFControl* control = crosstab(c.text);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(names(control, gfCrosstabSourceList(control)), c.names) << narrow((const WCHAR*)c.text);
    gfFreeControl(control);
  }
}

struct SalesDb : testing::Test, SqliteFile {
  VmTransaction* t = nullptr;
  SalesDb() : SqliteFile("s.db") {}
  void SetUp() override {
    execute({u"create table sales (region VARCHAR(10), amount DECIMAL(8,2), qty INTEGER, d DATE)",
             u"create table regions (region VARCHAR(10), boss VARCHAR(20))"});
    t = connect();
    ASSERT_NE(t, nullptr);
  }
  void TearDown() override { vm_trans_disconnect(t); }
  void describe(const char16_t* sql) {
    int error = 0;
    ASSERT_EQ(vm_sql_prepare(t, sql, 1), 0) << narrow(t->error_text);
    ASSERT_EQ(vm_sql_describe(t, 1, &error), 0) << narrow(t->error_text);
  }
  static std::string columns(const GFTable* table) {
    std::string out;
    for (int c = 1; c < table->column_count; c++)
      out += narrow(table->columns[c].name) + ":" + std::to_string(table->columns[c].type) + " ";
    return out;
  }
};

TEST_F(SalesDb, SourceTableTakesSourceNamesOrUniqueGeneratedNames) {
  GFControl* control = crosstab(u"where_, how_much, how_many, day");
  describe(u"select region, amount, qty, d from sales");
  GFTable* named = gfCrosstabResultColumns(control, t, 1);
  ASSERT_NE(named, nullptr);
  EXPECT_EQ(columns(named), "where_:1 how_much:10 how_many:12 day:4 ");
  EXPECT_EQ(named->columns[2].decimals, 2);
  EXPECT_EQ(named->columns[1].flags & GF_COL_UPDATE, 0);
  EXPECT_EQ(narrow(named->retrieve), "select region, amount from sales");
  EXPECT_EQ(narrow(named->columns[1].dbname), "region");
  gfFreeTable(control->heap, named);
  vm_sql_close(t);

  gfFreeControl(control);
  control = crosstab(u"a, b, c");           /* three names for four result columns */
  describe(u"select s.region, r.region, r.region, s.qty from sales s, regions r");
  GFTable* generated = gfCrosstabResultColumns(control, t, 1);
  ASSERT_NE(generated, nullptr);
  EXPECT_EQ(columns(generated), "region:1 region_1:1 region_2:1 qty:12 ");
  gfFreeTable(control->heap, generated);
  vm_sql_close(t);
  gfFreeControl(control);
}

TEST(CrosstabSource, ExistingTableIsRenamedOnlyWhenCountsMatch) {
  GFControl* control = crosstab(u"place, total", 2);
  ASSERT_EQ(gfCrosstabApplySourceNames(control), 0);
  EXPECT_EQ(narrow(control->table->columns[1].name), "place");
  EXPECT_EQ(narrow(control->table->columns[2].name), "total");
  gfFreeControl(control);
  control = crosstab(u"place, total, more", 2);
  ASSERT_EQ(gfCrosstabApplySourceNames(control), 0);
  EXPECT_EQ(narrow(control->table->columns[1].name), "region");
  gfFreeControl(control);
}

TEST_F(SalesDb, CrosstabRetrieveFillsTheSourceTable) {
  execute({u"insert into sales values ('North', 10.50, 3, '2024-01-02')",
           u"insert into sales values ('South', 2, 1, NULL)",
           u"insert into sales values ('North', NULL, 7, '2024-02-01')"});
  GFControl* control = crosstab(u"place, total, count_", 2,
                                u"select region, amount, qty from sales order by qty");
  ASSERT_NE(control, nullptr);
  gfAttachControl(control, nullptr);
  set_connection(control, {u"SQLite", file.c_str()});
  GFTable* definition = control->table;
  auto* object = (GFCrosstabObject*)gfFindCrosstabObject(control);
  ASSERT_NE(object, nullptr);

  /* the source rows go to a table of the result's columns, named by SOURCENAMES */
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), 0);
  EXPECT_EQ(control->table, definition);
  EXPECT_EQ(definition->transaction_in_use, nullptr);
  GFTable* source = object->source_table;
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(columns(source), "place:1 total:10 count_:12 ");
  EXPECT_EQ(rows_text(control, source), "South 2 1 | North 10.5 3 | North null 7 | ");
  EXPECT_EQ(source->transaction_in_use, nullptr);
  EXPECT_EQ(source->connection.transaction, nullptr);

  /* a second retrieve reuses the table: the old rows go, the new ones come */
  execute({u"delete from sales where qty = 1"});
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), 0);
  EXPECT_EQ(object->source_table, source);
  EXPECT_EQ(rows_text(control, source), "North 10.5 3 | North null 7 | ");

  /* a new retrieve text builds a new table: three names for two columns, generated ones */
  vm_mem_free(control->heap, definition->retrieve);
  definition->retrieve = vm_mem_strdup(control->heap, u"select region, qty from sales", 0);
  EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), 0);
  source = object->source_table;
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(columns(source), "region:1 qty:12 ");
  EXPECT_EQ(rows_text(control, source), "North 3 | North 7 | ");

  /* with the crosstab skipped the rows go to the control's own table */
  ASSERT_NE(gfFetchRetrieve(control, nullptr, 0, 0, 1), 0);
  EXPECT_EQ(control->table, definition);
  EXPECT_EQ(definition->buffers[GF_PRIMARY].count, 2);
  EXPECT_EQ(source->buffers[GF_PRIMARY].count, 2);
  gfDetachControl(control);
  gfFreeControl(control);
}

/* A crosstab retrieve releases the base data saved for its last rows: the virtual machine
 * removes a store it keeps; a name it was never given leaves its file alone. Either way the
 * crosstab forgets the name, since its rows are the retrieve's from then on. */
TEST_F(SalesDb, RetrieveReleasesTheSavedBaseData) {
  struct Case {
    const char* what;
    bool kept;
  } cases[] = {{"a store the machine keeps", true}, {"a name it was never given", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GFControl* control = crosstab(u"place, total", 2);
    ASSERT_NE(control, nullptr);
    gfAttachControl(control, nullptr);
    set_connection(control, {u"SQLite", file.c_str()});
    const std::filesystem::path saved = dir / "base.stg";
    { std::ofstream(saved) << "saved rows"; }
    const std::u16string name = widen(saved.string());
    if (c.kept) {
      ASSERT_EQ(vm_saved_store_keep(name.c_str()), 1);
    }
    auto* object = (GFCrosstabObject*)gfFindCrosstabObject(control);
    object->saved_storage = vm_mem_strdup(control->heap, name.c_str(), 0);

    EXPECT_EQ(gfRetrieveRows(control, 0, nullptr), 0);
    EXPECT_EQ(object->saved_storage, nullptr);
    EXPECT_EQ(std::filesystem::exists(saved), !c.kept);
    EXPECT_EQ(vm_saved_store_held(name.c_str()), 0);
    ASSERT_NE(object->source_table, nullptr);     /* the retrieve went on */
    std::filesystem::remove(saved);
    gfDetachControl(control);
    gfFreeControl(control);
  }
}

}  // namespace
