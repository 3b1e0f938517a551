/* test_sparse.cpp - the sparse list (column numbers and object names, items that name
 * nothing) and the per-row marks of values that repeat the previous row's: compared by
 * column type and by display text, stopped by the first difference, cleared where a row
 * starts afresh (first on display, group start, another display line or page column). */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "expr/expr.h"
#include "expr_harness.h"
#include "model/objects.h"
#include "syntax/syntax.h"

namespace exprtest {
namespace {

/* Columns 1 region, 2 city, 3 amount, 4 d; a column object for each and a computed field
 * that shows the city in capitals. */
const std::u16string kBody =
    u"table(column=(type=char(10) name=region dbname=\"region\")\n"
    u" column=(type=char(10) name=city dbname=\"city\")\n"
    u" column=(type=number name=amount dbname=\"amount\")\n"
    u" column=(type=date name=d dbname=\"d\"))\n"
    u"column(band=detail id=1 name=region x=\"1\" y=\"2\" width=\"10\" height=\"10\")\n"
    u"column(band=detail id=2 name=city x=\"12\" y=\"2\" width=\"10\" height=\"10\")\n"
    u"column(band=detail id=3 name=amount x=\"24\" y=\"2\" width=\"10\" height=\"10\")\n"
    u"column(band=detail id=4 name=d x=\"36\" y=\"2\" width=\"10\" height=\"10\")\n"
    u"compute(band=detail name=Label expression=\"upper(city)\" x=\"48\" y=\"2\" width=\"10\" height=\"10\")\n";

struct Row {
  const char16_t* region;
  const char16_t* city;
  double amount;
  const char16_t* d;
};
constexpr double N = GF_NULL_NUMBER;
const Row kRows[] = {
    {u"E", u"a", 1, u"2020-01-01"},
    {u"E", u"a", 1, u"2020-01-01"},
    {u"E", u"b", 1, u"2020-01-01"},
    {u"W", u"b", 1, nullptr},
    {u"W", nullptr, 2, nullptr},
    {u"W", nullptr, 2, nullptr},
};

class Sparse : public testing::Test, protected ControlValues {
 protected:
  GFTable* table = nullptr;

  void make(const std::u16string& extra) {
    control = compile_quiet((u"release 9;\n" + kBody + extra).c_str());
    ASSERT_NE(control, nullptr);
    table = control->table;
    for (const Row& r : kRows) {
      int32_t row = table->buffers[GF_PRIMARY].count;
      ASSERT_EQ(gfRowStoreValue(control, row, 1, text(r.region)), 0);
      ASSERT_EQ(gfRowStoreValue(control, row, 2, text(r.city)), 0);
      ASSERT_EQ(gfRowStoreValue(control, row, 3, number(r.amount)), 0);
      ASSERT_EQ(gfRowStoreValue(control, row, 4, date(r.d)), 0);
    }
    table->first_row_on_display = 0;
  }
  void TearDown() override { gfFreeControl(control); }

  void set_names(const char16_t* names) {
    vm_mem_free(control->heap, control->sparse_names);
    control->sparse_names = names ? vm_mem_strdup(control->heap, names, 0) : nullptr;
  }
  /* The names of the sparse list, or of those marked as repeating. */
  std::string list(bool marked_only = false) {
    std::string out;
    for (int i = 0; i < control->sparse_count; i++) {
      GFObject* o = control->sparse_objects[i];
      if (marked_only && !(o->flags & GF_OF_REPEATS)) continue;
      out += (out.empty() ? "" : " ") + narrow(o->name);
    }
    return out;
  }
  std::string marks(int32_t row) {
    gfSuppressRepeatCompare(control, row);
    return list(true);
  }
  GFRowExt* ext(int32_t row) {
    return gfRowHeader(table->buffers[GF_PRIMARY].rows[row])->extensions[table->sharer_index];
  }
};

TEST_F(Sparse, ListFromNumbersAndNamesWithTheIndexOrWithout) {
  make(u"sparse(names=\"city\tLABEL\")\n");
  std::u16string twelve;
  for (int i = 0; i < 12; i++) twelve += u"region\t";
  struct Case {
    const char16_t* names;
    std::string list;
  } cases[] = {
      {u"region\tCITY", "region city"},
      {u"2\tnosuch\t\tLabel", "city label"},  /* a number is its column's object */
      {u"0\t5\t", ""},                          /* numbers outside 1 .. n name nothing */
      {twelve.c_str(), "region region region region region region region region region region region region"},
      {nullptr, ""},
  };
  /* compiled names are read once the lasting index is built */
  EXPECT_EQ(control->sparse_count, 0);
  gfRebuildObjectIndex(control);
  EXPECT_EQ(list(), "city label");
  for (bool indexed : {true, false}) {
    if (!indexed) {
      vm_hash_destroy(control->object_index);
      control->object_index = nullptr;
    }
    for (const Case& c : cases) {
      set_names(c.names);
      gfParseSuppressList(control);
      EXPECT_EQ(list(), c.list) << narrow(c.names ? c.names : u"(none)") << (indexed ? " indexed" : "");
    }
  }
}

TEST_F(Sparse, MarksStopAtTheFirstValueThatDiffers) {
  make(u"");
  struct Case {
    const char16_t* names;
    std::vector<std::string> marks;  /* rows 0 .. 5 */
  } cases[] = {
      /* texts; a computed field by its display text; two nulls are the same */
      {u"region\tcity\tlabel", {"", "region city label", "region", "", "region", "region city label"}},
      {u"region\tlabel", {"", "region label", "region", "", "region", "region label"}},
      /* dates and numbers; a null and a value differ */
      {u"d\tamount", {"", "d amount", "d amount", "", "d", "d amount"}},
      /* once amount differs, the d that repeats behind it is not marked */
      {u"amount\td", {"", "amount d", "amount d", "amount", "", "amount d"}},
  };
  for (const Case& c : cases) {
    set_names(c.names);
    gfParseSuppressList(control);
    for (int32_t row = 0; row < 6; row++) EXPECT_EQ(marks(row), c.marks[(size_t)row]) << narrow(c.names) << " row " << row;
  }
  set_names(u"region");
  gfParseSuppressList(control);
  EXPECT_EQ(marks(1), "region");
  table->first_row_on_display = 2;  /* the first row on display repeats nothing */
  EXPECT_EQ(marks(2), "");
  EXPECT_EQ(marks(1), "region");
  EXPECT_EQ(table->current_row, -1);  /* a computed field's text left the current row alone */
  EXPECT_EQ(marks(6), "");  /* beyond the rows */
}

TEST_F(Sparse, GroupStartsDisplayLinesAndPageColumnsStartAfresh) {
  make(u"group(level=1 header.height=10 trailer.height=10 by=(\"city\"))\n");
  gfGroupRebuild(control);
  set_names(u"region");
  gfParseSuppressList(control);
  EXPECT_EQ(marks(1), "region");
  EXPECT_EQ(marks(2), "");  /* row 2 starts the group of city b */
  control->processing = GF_STYLE_CROSSTAB;  /* a crosstab's group starts repeat */
  EXPECT_EQ(marks(2), "region");
  ext(2)->display_line = 1;  /* another display line of a grouped control */
  EXPECT_EQ(marks(2), "");
  ext(2)->display_line = 0;
  ext(2)->page = 1;
  EXPECT_EQ(marks(2), "region");  /* another page matters only in a later page column */
  control->page_column = 2;
  EXPECT_EQ(marks(2), "");
}

}  // namespace
}  // namespace exprtest
