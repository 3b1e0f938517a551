/* test_paint_alloc_failure.cpp - painting under allocation failure: SetItem and the paint
 * after it, and a whole repaint of the window and of its print preview, each with the n-th
 * heap allocation made to fail, for every n up to the count of a clean run. Once memory is
 * there again and the window has painted what it still owes, it shows what a clean run
 * shows (the new value, or the old one when SetItem answered its failure). */
#include <string>
#include <vector>

#include "props/props.h"
#include "window_fixture.h"

namespace {

/* Formatted numbers, a text that depends on the column set, a header text and a footer
 * total: what a painter leaves out shows in the pixels. */
const char16_t* const shown_rows =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"header(height=18)\n"
    u"footer(height=18)\n"
    u"detail(height=18)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(20) name=nm dbname=\"nm\"))\n"
    u"text(band=header name=t_nm text=\"Name\" x=\"40\" y=\"1\" width=\"60\" height=\"16\" background.mode=\"1\")\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"35\" height=\"16\" background.mode=\"1\" format=\"#,##0.0\")\n"
    u"column(band=detail id=2 name=nm x=\"40\" y=\"1\" width=\"60\" height=\"16\" background.mode=\"1\")\n"
    u"compute(band=detail name=shout expression=\"upper(nm) + '!'\" x=\"105\" y=\"1\" width=\"80\" "
    u"height=\"16\" background.mode=\"1\")\n"
    u"compute(band=footer name=total expression=\"sum(id for all)\" x=\"1\" y=\"1\" width=\"60\" "
    u"height=\"16\" background.mode=\"1\" format=\"#,##0.00\")\n";

using Picture = std::vector<COLORREF>;

struct PaintAllocFailure : WindowTest {
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    control = nullptr;
  }
  void TearDown() override {
    vm_test_fail_allocation(0);
    WindowTest::TearDown();
  }

  /* A fresh window over three rows, painted, after the Modify text. */
  void open(const char16_t* modify) {
    if (window) DestroyWindow(window);
    window = nullptr;
    compile(shown_rows);
    const char16_t* names[] = {u"ann", u"bob", u"cy"};
    for (int32_t r = 2; r >= 0; r--) {     /* each new row goes on top */
      int32_t row = gfInsertRowAt(control, 0) - 1;
      auto* id = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
      *id = 1000 * (r + 1);
      ASSERT_EQ(gfRowChangeValue(control, row, 1, id), 0);
      ASSERT_EQ(gfRowChangeValue(control, row, 2, vm_mem_strdup(control->heap, names[r], 0)), 0);
    }
    ASSERT_NE(create(WS_CHILD | WS_VISIBLE, 220, 200), nullptr);
    if (*modify) {
      WCHAR* error = gfModify(window, modify);
      ASSERT_EQ(error, nullptr) << narrow(error);
    }
    UpdateWindow(window);
  }
  /* What the window shows: its client area's pixels as they stand. */
  Picture shown() {
    RECT client;
    GetClientRect(window, &client);
    HDC dc = GetDC(window);
    Picture out;
    for (int y = 0; y < client.bottom; y++)
      for (int x = 0; x < client.right; x++) out.push_back(GetPixel(dc, x, y));
    ReleaseDC(window, dc);
    return out;
  }
};

/* What one run did: the step's answer, whether the failure was met, what the window shows
 * after it painted what it owes with memory there again. */
struct Painted {
  int answer = 0;
  bool met = false;
  size_t allocations = 0;
  Picture after;
};

TEST_F(PaintAllocFailure, TheWindowShowsWhatACleanRunShows) {
  struct Case {
    const char* name;
    const char16_t* modify;
    bool set_item;                        /* SetItem on row 2, else a whole repaint */
  } cases[] = {
      {"SetItem", u"", true},
      {"repaint", u"", false},
      {"preview", u"gridform.print.preview=yes gridform.print.preview.rulers=yes", false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    auto run = [&](size_t fail_at) {
      Painted r;
      open(k.modify);
      size_t start = vm_test_allocation_count(), refused = vm_test_failed_allocations();
      vm_test_fail_allocation(fail_at);
      if (k.set_item) {
        r.answer = gfSetItemString(window, 2, 2, u"zed");
      } else {
        InvalidateRect(window, nullptr, TRUE);
      }
      UpdateWindow(window);
      vm_test_fail_allocation(0);
      r.allocations = vm_test_allocation_count() - start;
      r.met = vm_test_failed_allocations() != refused;
      UpdateWindow(window);               /* what the window still owes */
      r.after = shown();
      return r;
    };
    open(k.modify);
    Picture before = shown();
    Painted clean = run(0);
    ASSERT_EQ(clean.answer, 0);
    if (k.set_item) {
      ASSERT_NE(clean.after, before);
    }
    int failed = 0;
    for (size_t n = 1; n <= clean.allocations; n++) {
      SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(clean.allocations));
      Painted r = run(n);
      if (!r.met) continue;
      if (r.answer == 0) {
        EXPECT_TRUE(r.after == clean.after) << "the window does not show what a clean run shows";
      } else {
        failed++;
        EXPECT_EQ(r.answer, -1);
        EXPECT_TRUE(r.after == before) << "a failed SetItem that changed what the window shows";
      }
      if (HasFailure()) return;            /* the first fault is the one to read */
    }
    if (k.set_item) {
      EXPECT_GT(failed, 0);
    }
  }
}

}  // namespace
