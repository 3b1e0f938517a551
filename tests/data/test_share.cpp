/* test_share.cpp - two and three Gridforms sharing one set of rows: joining and its
 * refusals, edits, inserts, deletes, sort and filter made in either member showing in the
 * other, a primary that grows while sharers hold its arrays, leaving and renumbering,
 * destroying the primary, and query mode on either side. */
#include "data/query.h"
#include "data/rowset_fixture.h"

namespace {

struct Share : testing::Test {
  Form primary, second, third;
  void SetUp() override {
    for (Form* f : {&primary, &second, &third}) {
      f->compile(rowset_definition);
      f->attach();
    }
    primary.add_all(sample_rows());
  }
  void TearDown() override {
    for (Form* f : {&third, &second, &primary}) f->destroy();
  }
  /* A sharer sees exactly the primary's buffers. */
  void expect_same_rows(Form& sharer) {
    for (int b = 0; b < GF_BUFFER_COUNT; b++) {
      EXPECT_EQ(sharer.buffer(b).rows, primary.buffer(b).rows) << "buffer " << b;
      EXPECT_EQ(sharer.buffer(b).count, primary.buffer(b).count) << "buffer " << b;
    }
    EXPECT_EQ(sharer.ids(), primary.ids());
  }
};

TEST_F(Share, JoiningChecksBothTables) {
  Form few, typed, dated;
  few.compile(u"release 9;\ntable(column=(type=long name=id dbname=\"id\"))\n");
  typed.compile(
      u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
      u" column=(type=number name=name dbname=\"name\")\n"
      u" column=(type=number name=amount dbname=\"amount\")\n"
      u" column=(type=datetime name=day dbname=\"day\")\n"
      u" column=(type=ulong name=code dbname=\"code\"))\n");
  dated.compile(
      u"release 9;\ntable(column=(type=long name=id dbname=\"id\")\n"
      u" column=(type=char(5) name=name dbname=\"name\")\n"
      u" column=(type=number name=amount dbname=\"amount\")\n"
      u" column=(type=date name=day dbname=\"day\")\n"
      u" column=(type=ulong name=code dbname=\"code\"))\n");
  for (Form* f : {&few, &typed, &dated}) f->attach();
  EXPECT_EQ(gfShareData(primary.window, few.window), -2);
  EXPECT_EQ(gfShareData(primary.window, typed.window), -5);   /* text against number */
  EXPECT_EQ(gfShareData(primary.window, primary.window), -5);
  EXPECT_EQ(gfShareData(primary.window, nullptr), -5);
  EXPECT_EQ(primary.table()->sharers, nullptr);
  EXPECT_EQ(gfShareData(primary.window, dated.window), 0);    /* date against datetime */
  EXPECT_EQ(gfShareData(primary.window, dated.window), 0);    /* again: nothing changes */
  EXPECT_EQ(primary.table()->next_sharer_index, 2);
  expect_same_rows(dated);
  for (Form* f : {&few, &typed, &dated}) f->destroy();
  EXPECT_EQ(primary.table()->sharers, nullptr);
  EXPECT_EQ(primary.table()->next_sharer_index, 1);
}

/* Rows fetched while the primary had no window come without a layout record: a sharer
 * joining later gives them the primary's record (placed as fetched) beside its own. */
TEST_F(Share, RowsFetchedWithoutAWindowGetEveryMembersRecordOnJoining) {
  Form fetched;
  fetched.compile(rowset_definition);
  std::vector<GFFetchedValue> values((size_t)fetched.table()->column_count);
  for (int32_t id : {7, 8, 9}) {
    values[1].value = &id;
    values[2].value = u"fetched";
    ASSERT_EQ(gfAppendFetchedRow(fetched.control, values.data()), 0);
  }
  ASSERT_NE(fetched.table()->flags & GF_TF_ROWS_UNLAID, 0u);
  fetched.attach();
  ASSERT_EQ(gfShareData(fetched.window, second.window), 0);
  EXPECT_EQ(second.ids(), (std::vector<int32_t>{7, 8, 9}));
  for (int32_t i = 0; i < 3; i++) {
    GFRowExt** ext = fetched.buffer().rows[i]->header.extensions;
    ASSERT_NE(ext, nullptr) << i;
    ASSERT_NE(ext[0], nullptr) << i;
    EXPECT_EQ(ext[0]->y, 20 * i);
    ASSERT_NE(ext[1], nullptr) << i;
    EXPECT_EQ(ext[1]->window, second.window);
  }
  EXPECT_EQ(second.name_of(second.buffer().rows[2]), "fetched");
  fetched.destroy();
}

TEST_F(Share, ChangesInEitherShowInTheOther) {
  second.add({50, u"own", 1.0});                              /* lost on joining */
  HookLog hooks;
  ASSERT_EQ(gfShareData(primary.window, second.window), 0);
  EXPECT_TRUE(hooks.saw(second.control, GF_ROWS_ADOPTED));
  expect_same_rows(second);
  EXPECT_EQ(second.table()->sharer_index, 1);

  /* an edit in the sharer: the value moves into the primary's heap */
  size_t second_blocks = second.blocks();
  ASSERT_EQ(gfRowChangeValue(second.control, 0, 2, second.text(u"Zed")), 0);
  EXPECT_EQ(second.blocks(), second_blocks);
  EXPECT_EQ(primary.name_of(primary.buffer().rows[0]), "Zed");

  /* an insert in the sharer: a row of the primary with an extension for each member */
  ASSERT_EQ(gfInsertRowAt(second.control, 1), 1);
  expect_same_rows(second);
  GFRow* inserted = primary.buffer().rows[0];
  EXPECT_EQ(inserted->header.status, GF_ROW_NEW);
  ASSERT_NE(inserted->header.extensions[1], nullptr);
  EXPECT_EQ(inserted->header.extensions[1]->window, second.window);

  /* a delete in the primary */
  ASSERT_EQ(gfDeleteRowMsg(primary.control, 1), 1);
  expect_same_rows(second);

  /* a sort asked of the sharer orders the primary's rows */
  ASSERT_EQ(gfParseSortCriteria(primary.control, gfColumnSymbolTable(primary.control), u"id D",
                                &primary.table()->sort_criteria, 1),
            1);
  EXPECT_EQ(gfSortRows(second.control), 1);
  EXPECT_EQ(primary.ids(), (std::vector<int32_t>{6, 5, 4, 3, 2, 1}));
  expect_same_rows(second);

  /* a filter set and applied through the sharer */
  ASSERT_EQ(gfSetFilterExpression(second.control, u"id > 3"), 0);
  EXPECT_EQ(gfFilterApply(second.control, 1, 1), 3);
  EXPECT_EQ(primary.ids(), (std::vector<int32_t>{6, 5, 4}));
  expect_same_rows(second);
  EXPECT_TRUE(hooks.saw(primary.control, GF_ROWS_FILTERED));

  /* a move between buffers through the sharer */
  ASSERT_EQ(gfRowsMove(second.window, 1, 1, GF_PRIMARY, second.window, 1, GF_FILTER, 1), 0);
  expect_same_rows(second);
  EXPECT_EQ(primary.ids(), (std::vector<int32_t>{5, 4}));
}

/* The sharer's descriptors follow every reallocation of the primary's arrays; under the
 * sanitizer a stale array would be a read of freed memory. */
TEST_F(Share, PrimaryGrowsWhileShared) {
  ASSERT_EQ(gfShareData(primary.window, second.window), 0);
  GFRow** first_array = primary.buffer().rows;
  for (int32_t id = 100; id < 400; id++) primary.add({id, u"grown", (double)id});
  ASSERT_NE(primary.buffer().rows, first_array);
  expect_same_rows(second);
  for (int32_t i = 0; i < second.buffer().count; i++) {
    GFRow* row = second.buffer().rows[i];
    ASSERT_NE(row->header.extensions[1], nullptr) << i;
    EXPECT_EQ(row->header.extensions[1]->height, 20);
  }
  /* a filter that moves most rows grows the filter buffer, then unfiltering the primary */
  ASSERT_EQ(gfSetFilterExpression(primary.control, u"amount < 25"), 0);
  EXPECT_GT(gfFilterApply(primary.control, 0, 1), 100);
  expect_same_rows(second);
  ASSERT_EQ(gfSetFilterExpression(primary.control, u""), 0);
  EXPECT_EQ(gfFilterApply(primary.control, 0, 1), 0);
  expect_same_rows(second);
  /* a retrieve's reset frees the arrays: the sharer is left with none, and the first row it
   * had current is gone with them */
  second.table()->current_row = 0;
  gfFreeAllRows(primary.control, 0);
  EXPECT_EQ(primary.buffer().rows, nullptr);
  expect_same_rows(second);
  EXPECT_EQ(second.table()->current_row, -1);
}

TEST_F(Share, LeavingRenumbersTheSharers) {
  ASSERT_EQ(gfShareData(primary.window, second.window), 0);
  ASSERT_EQ(gfShareData(second.window, third.window), 0);     /* a sharer names its primary */
  EXPECT_EQ(third.table()->share_link, primary.window);
  EXPECT_EQ(third.table()->sharer_index, 2);
  EXPECT_EQ(gfShareDataOff(second.window), 0);
  EXPECT_EQ(second.table()->share_link, nullptr);
  EXPECT_EQ(second.buffer().rows, nullptr);
  EXPECT_EQ(second.buffer().count, 0);
  EXPECT_EQ(third.table()->sharer_index, 1);
  EXPECT_EQ(primary.table()->next_sharer_index, 2);
  for (int32_t i = 0; i < primary.buffer().count; i++) {
    GFRowExt** ext = primary.buffer().rows[i]->header.extensions;
    EXPECT_EQ(ext[1]->window, third.window) << i;
  }
  expect_same_rows(third);
  /* ending a primary's sharing ends every sharer's */
  ASSERT_EQ(gfShareData(primary.window, second.window), 0);
  EXPECT_EQ(second.table()->sharer_index, 2);
  EXPECT_EQ(gfShareDataOff(primary.window), 0);
  EXPECT_EQ(primary.table()->sharers, nullptr);
  EXPECT_EQ(third.table()->share_link, nullptr);
  EXPECT_EQ(primary.ids().size(), 6u);
}

TEST_F(Share, DestroyingThePrimaryDetachesItsSharers) {
  ASSERT_EQ(gfShareData(primary.window, second.window), 0);
  ASSERT_EQ(gfShareData(primary.window, third.window), 0);
  primary.destroy();
  for (Form* f : {&second, &third}) {
    EXPECT_EQ(f->table()->share_link, nullptr);
    EXPECT_EQ(f->buffer().rows, nullptr);
    EXPECT_EQ(f->buffer().count, 0);
    EXPECT_EQ(f->table()->sharer_index, 0);
    /* and works on rows of its own again */
    f->add({1, u"mine", 1.0});
    EXPECT_EQ(f->ids(), std::vector<int32_t>{1});
  }
}

TEST_F(Share, DestroyingASharerShrinksEveryRow) {
  ASSERT_EQ(gfShareData(primary.window, second.window), 0);
  ASSERT_EQ(gfShareData(primary.window, third.window), 0);
  second.destroy();
  EXPECT_EQ(primary.table()->next_sharer_index, 2);
  EXPECT_EQ(third.table()->sharer_index, 1);
  GFRowExt** ext = primary.buffer().rows[0]->header.extensions;
  EXPECT_EQ(ext[1]->window, third.window);
  EXPECT_EQ(ext[2], nullptr);
}

/* Sharing leaves query mode around every step: a sharer joining a primary in query mode
 * gives the data rows (not the criteria rows) its extensions and shows them, its edits reach
 * them, a primary's switching leaves its sharers showing them, a control in query mode
 * leaves it to join, and a sharer leaving a primary in query mode shrinks every row. */
TEST_F(Share, SharingLeavesQueryModeAroundEveryStep) {
  std::vector<int32_t> data = primary.ids();
  auto querying = [](Form& f) { return (f.control->flags_a & GF_FA_QUERYMODE) != 0; };
  ASSERT_EQ(gfToggleQueryMode(primary.control, 0), 1);
  ASSERT_EQ(gfShareData(primary.window, second.window), 0);
  EXPECT_EQ(second.ids(), data);
  GFQueryState* q = primary.table()->query_state;
  ASSERT_EQ(q->count, (int32_t)data.size());
  for (int32_t i = 0; i < q->count; i++) EXPECT_NE(q->rows[i]->header.extensions[1], nullptr) << i;

  ASSERT_EQ(gfRowChangeValue(second.control, 0, 2, second.text(u"Zed")), 0);
  EXPECT_TRUE(querying(primary));
  EXPECT_EQ(gfQueryRowText(primary.control, 0, 2), nullptr);   /* no criteria typed */

  for (int round = 0; round < 2; round++) {   /* out, then in and out again */
    ASSERT_EQ(gfToggleQueryMode(primary.control, 0), 1);
    EXPECT_FALSE(querying(primary));
    expect_same_rows(second);
    EXPECT_EQ(primary.name_of(primary.buffer().rows[0]), "Zed");
    if (round == 0) {
      ASSERT_EQ(gfToggleQueryMode(primary.control, 0), 1);
      EXPECT_EQ(second.ids(), data);
    }
  }

  ASSERT_EQ(gfToggleQueryMode(third.control, 0), 1);
  ASSERT_EQ(gfShareData(primary.window, third.window), 0);
  EXPECT_FALSE(querying(third));
  expect_same_rows(third);

  ASSERT_EQ(gfToggleQueryMode(primary.control, 0), 1);
  second.destroy();                       /* leaves while the primary is in query mode */
  ASSERT_EQ(gfToggleQueryMode(primary.control, 0), 1);
  EXPECT_EQ(primary.table()->next_sharer_index, 2);
  expect_same_rows(third);
  for (int32_t i = 0; i < primary.buffer().count; i++)
    EXPECT_EQ(primary.buffer().rows[i]->header.extensions[1]->window, third.window) << i;
}

/* A sharer's row move and matrix load reach the data rows it shows while its primary is in
 * query mode, not the criteria rows on show there; the primary stays in query mode. */
TEST_F(Share, ASharersRowMovesAndLoadsReachTheDataRowsInQueryMode) {
  ASSERT_EQ(gfShareData(primary.window, second.window), 0);
  std::vector<int32_t> data = primary.ids();
  ASSERT_EQ(gfToggleQueryMode(primary.control, 0), 1);
  int32_t criteria = primary.buffer().count;

  ASSERT_EQ(gfRowsMoveOf(second.control, 1, 1, GF_PRIMARY, second.control, 1, GF_DELETE, 1), 0);
  const WCHAR* id = u"77";                /* integer columns take a matrix's text */
  const WCHAR* name = u"Loaded";
  double amount = 1.5;
  GFDateTime day{};
  day.year = 2026;
  day.month = 12;
  day.day = 16;
  const WCHAR* code = u"4";
  void* cells[] = {(void*)id, (void*)name, &amount, &day, (void*)code};
  void** rows[] = {cells};
  const GFRowMatrixKind kinds[] = {{0, GF_MX_TEXT, 0}, {0, GF_MX_TEXT, 0}, {0, GF_MX_DOUBLE, 0},
                                   {0, GF_MX_DATETIME, 0}, {0, GF_MX_TEXT, 0}};
  GFRowMatrix matrix{5, 1, rows, kinds, 0};
  ASSERT_EQ(gfLoadRowsFromMatrix(&matrix, second.control), 0);

  EXPECT_TRUE(primary.control->flags_a & GF_FA_QUERYMODE);
  EXPECT_EQ(primary.buffer().count, criteria);   /* the criteria rows as they were */
  ASSERT_EQ(gfToggleQueryMode(primary.control, 0), 1);
  std::vector<int32_t> expected(data.begin() + 1, data.end());
  expected.push_back(77);
  EXPECT_EQ(primary.ids(), expected);
  EXPECT_EQ(primary.buffer(GF_DELETE).count, 1);
  expect_same_rows(second);
}

/* A sharer's extension of every row carries a group word per group of the sharer, and a
 * sharer that leaves takes what hangs from its extensions (here group breaks) with them. */
TEST_F(Share, ASharersExtensionsCarryItsGroupsAndLeaveWithThem) {
  Form grouped;
  grouped.compile((std::u16string(rowset_definition) +
                   u"group(level=1 header.height=10 trailer.height=10 by=(\"name\"))\n").c_str());
  grouped.attach();
  ASSERT_EQ(gfShareData(primary.window, grouped.window), 0);
  int32_t rows = primary.buffer().count;
  for (int32_t i = 0; i < rows; i++) {
    GFRowExt* ext = primary.buffer().rows[i]->header.extensions[1];
    ASSERT_NE(ext, nullptr);
    EXPECT_EQ(ext->group_levels, 1) << i;
  }
  /* the sharer's own group upkeep made its breaks, in its own heap */
  ASSERT_NE(primary.buffer().rows[0]->header.extensions[1]->group_break, nullptr);
  size_t primary_blocks = primary.blocks(), sharer_blocks = grouped.blocks();
  ASSERT_EQ(gfShareDataOff(grouped.window), 0);
  EXPECT_EQ(primary.blocks(), primary_blocks - (size_t)rows - 2)
      << "the extensions, the sharer list and its entry";
  EXPECT_LT(grouped.blocks(), sharer_blocks) << "the breaks went back to the sharer's heap";
  grouped.destroy();
}

}  // namespace
