/* test_replay_alloc_failure.cpp - the replay of a posted page under allocation failure: keyed
 * records, found through the replay's key index, change, delete and insert rows while the
 * n-th heap allocation of the replay is made to fail, for every n up to the count of a clean
 * replay; then the same with the n-th standard allocation (the key index's own tables, the
 * texts of the key find) made to fail. A replay either answers success with every record
 * applied, or answers an error with the rows as some whole number of records left them
 * (never a record half applied, never a row found wrongly); no exception leaves it; either
 * way the Gridform frees without a block or heap left. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "html/html.h"
#include "api_fixture.h"
#include "support/fail_new.h"
#include "support/text.h"

namespace {

/* id long key, name char(20), amount number; no column takes the focus (no editor is made). */
const char16_t* const definition =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\" key=yes update=yes)\n"
    u" column=(type=char(20) name=name dbname=\"name\" update=yes)\n"
    u" column=(type=number name=amount dbname=\"amount\" update=yes)\n"
    u" retrieve=\"select id, name, amount from t order by id\" update=\"t\")\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"16\")\n"
    u"column(band=detail id=2 name=name x=\"50\" y=\"1\" width=\"80\" height=\"16\")\n";

/* Keyed records of every kind: a changed key found by its new value, a key given up, rows
 * deleted before and after the rows changed, an insert that makes the index start again, a
 * record of several values. */
const char16_t* const records[] = {
    u"(ModifyRow -1 ((1 0 '5')) ((2 0 'five')))",
    u"(DeleteRow ((1 0 '7')))",
    u"(ModifyRow -1 ((1 0 '9')) ((1 0 '90')))",
    u"(ModifyRow -1 ((1 0 '90')) ((3 0 '2.5')))",
    u"(DeleteRow ((1 0 '2')))",
    u"(ModifyRow -1 ((2 0 'n20')) ((2 0 'twenty')))",
    u"(InsertRow 3 ((1 0 '100')(2 0 'new')))",
    u"(ModifyRow -1 ((1 0 '100')) ((3 0 '7')))",
    u"(DeleteRow ((2 0 'five')))",
    u"(ModifyRow -1 ((1 0 '24')) ((2 0 'last')(3 0 '48')(1 0 '25')))",   /* whole or not at all */
};
constexpr int kRows = 24;

struct ReplayWalk : ApiTest {
  /* A fresh Gridform with rows 1..kRows: id r, name "n<r>", amount r * 1.5; its window
   * hidden, as a server replays a posted page (nothing is painted). */
  void make() {
    compile(definition, 0);
    for (int r = 0; r < kRows; r++) {
      int32_t id = r + 1;
      double amount = id * 1.5;
      std::u16string name = u"n" + widen(std::to_string(id));
      ASSERT_EQ(gfRowStoreCopy(control, r, 1, &id), 0);
      ASSERT_EQ(gfRowStoreCopy(control, r, 2, name.c_str()), 0);
      ASSERT_EQ(gfRowStoreCopy(control, r, 3, &amount), 0);
    }
    ASSERT_NE(create(WS_CHILD), nullptr);
  }
  void drop() {
    DestroyWindow(window);                /* frees the control */
    window = nullptr;
    control = nullptr;
  }
  /* The primary rows as "id name amount|" ("~" null). */
  std::string dump() {
    std::string out;
    int32_t rows = (int32_t)gfSendMessage(window, GFM_ROWCOUNT, 0, 0);
    for (int32_t r = 1; r <= rows; r++)
      for (int16_t c = 1; c <= 3; c++) {
        WCHAR text[80] = {0};
        out += gfGetItemString(window, r, c, text, 80, GF_PRIMARY, 0) == -6 ? "~" : narrow(text);
        out += c < 3 ? " " : "|";
      }
    return out;
  }
  /* Replays the first count records on a fresh Gridform, fail_at > 0 arming the failure of
   * that heap allocation (with standard true: that standard allocation); the answer, and the
   * rows afterwards in *rows. An exception out of the replay is a failure of the test. */
  int replay(size_t count, size_t fail_at, std::string* rows, bool standard = false) {
    make();
    std::u16string text = u"(htmlgf 0)(1 )(";
    for (size_t i = 0; i < count; i++) text += records[i];
    text += u")";
    int32_t current = -1;
    WCHAR* sort = nullptr;
    int answer = -100;
    (standard ? fail_new_at : vm_test_fail_allocation)(fail_at);
    try {
      answer = gfHtmlApplyContext(window, control, text.c_str(), &current, &sort);
    } catch (const std::exception& e) {
      ADD_FAILURE() << "an exception left the replay: " << e.what();
    }
    (standard ? fail_new_at : vm_test_fail_allocation)(0);
    vm_mem_free(control->heap, sort);
    *rows = dump();
    drop();
    return answer;
  }
  void TearDown() override {
    vm_test_fail_allocation(0);
    fail_new_at(0);
    ApiTest::TearDown();
  }
  /* The rows after each whole number of records. */
  std::vector<std::string> whole_states() {
    std::vector<std::string> states;
    for (size_t k = 0; k <= sizeof records / sizeof *records; k++) {
      std::string rows;
      EXPECT_EQ(replay(k, 0, &rows), 0) << "records " << k;
      states.push_back(rows);
    }
    return states;
  }
  /* Every failure of the kind, n = 1 .. the count of a clean replay, checked against the
   * clean rows and the whole states; the count of replays that answered the failure. */
  int walk(bool standard, const std::vector<std::string>& states, size_t* allocations) {
    const size_t n_records = sizeof records / sizeof *records;
    size_t heaps = vm_live_heaps();
    auto counter = standard ? new_count : vm_test_allocation_count;
    auto refusals = standard ? failed_news : vm_test_failed_allocations;
    std::string clean;
    size_t start = counter();
    EXPECT_EQ(replay(n_records, 0, &clean, standard), 0);
    size_t count = *allocations = counter() - start;
    EXPECT_EQ(clean, states.back());
    int failed = 0;
    for (size_t n = 1; n <= count && !HasFailure(); n++) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
      size_t refused = refusals();
      std::string rows;
      int answer = replay(n_records, n, &rows, standard);
      if (refusals() == refused) continue;   /* the replay was over by then */
      if (answer == 0) {
        EXPECT_EQ(rows, clean) << "a replay that failed and answered success";
      } else {
        failed++;
        EXPECT_LT(answer, 0);
        bool whole = false;
        for (const std::string& state : states) whole = whole || rows == state;
        EXPECT_TRUE(whole) << "a failed replay left rows no whole number of records makes: " << rows;
      }
      EXPECT_EQ(vm_live_heaps(), heaps) << "a heap left alive";
    }
    return failed;
  }
};

TEST_F(ReplayWalk, EveryFailedAllocationLeavesWholeRecordsAndAnswersTheError) {
  std::vector<std::string> states = whole_states();
  ASSERT_NE(states.back().find("100 new 7|"), std::string::npos) << states.back();
  ASSERT_EQ(states.back().find("five"), std::string::npos) << states.back();
  size_t count = 0;
  int failed = walk(false, states, &count);
  EXPECT_GT(failed, 0);
  printf("%zu heap allocations a replay; %d replays answered the failure\n", count, failed);
}

TEST_F(ReplayWalk, EveryFailedStandardAllocationLeavesWholeRecordsAndAnswersTheError) {
  std::vector<std::string> states = whole_states();
  size_t count = 0;
  int failed = walk(true, states, &count);
  EXPECT_GT(count, 0u);
  printf("%zu standard allocations a replay; %d replays answered the failure\n", count, failed);
}

}  // namespace
