/* layout_fixture.h - the fixture of the geometry tests: a compiled definition without a
 * window, rows appended to its primary buffer, its bands and rows laid out for a client
 * area, and lookup of its objects by name. */
#ifndef VIEW_LAYOUT_FIXTURE_H
#define VIEW_LAYOUT_FIXTURE_H

#include <gtest/gtest.h>

#include <string>

#include "data/data.h"
#include "expr/expr.h"
#include "support/controls.h"
#include "syntax/syntax.h"
#include "view/view.h"
#include "window_fixture.h"

struct LayoutTest : testing::Test {
  GFControl* control = nullptr;
  GFOutput paper{};                       /* installed by printing(true) */

  void TearDown() override {
    if (control) gfFree(control);
    gfSetGroupBreakSource(nullptr);
  }

  void compile(const std::u16string& text) {
    if (control) gfFree(control);
    control = compile_checked(text.c_str());
    ASSERT_NE(control, nullptr);
    gfAttachControl(control, nullptr);
  }

  /* Appends n rows; the first column (a long) of row i holds values[i] when given. */
  void add_rows(int n, const std::vector<int32_t>& values = {}) {
    for (int i = 0; i < n; i++) {
      int32_t row = gfInsertRowAt(control, 0);
      ASSERT_GT(row, 0);
      if (i < (int)values.size()) {
        int32_t* v = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
        *v = values[(size_t)i];
        ASSERT_EQ(gfRowStoreValue(control, row - 1, 1, v), 0);
      }
    }
  }

  GFLayout* layout() { return gfLayoutOf(control); }

  /* Lays out for the printer (at the screen's resolution) or back for the screen. */
  void printing(bool on) {
    paper = GFOutput{&gfOutputTargets[GF_TARGET_PAPER], nullptr, control->screen_xres, control->screen_yres};
    control->output = on ? &paper : nullptr;
  }

  /* Bands for a client area, then the rows, then the rows on display. */
  int32_t lay_out(int width = 240, int height = 320) {
    gfLayoutBands(control, width, height);
    int32_t total = gfLayoutRows(control, nullptr);
    gfComputeVisibleRows(control);
    return total;
  }

  GFRowExt* ext(int32_t row) { return gfRowExtOf(control, row); }

  GFObject* object(const char* name) {
    GFObject* found = nullptr;
    std::string wanted = name;
    auto search = [&](GFBand* band) {
      for (GFObject* o = band ? band->first : nullptr; o && !found; o = o->next)
        if (o->name && narrow(o->name) == wanted) found = o;
    };
    for (GFBand* b = control->header_band; b; b = b->next) search(b);
    for (GFBand* b : {control->detail_band, control->footer_band, control->summary_band,
                      control->foreground_band, control->background_band})
      search(b);
    for (GFGroup* g = control->groups; g; g = g->next) {
      search(&g->header);
      search(&g->trailer);
    }
    return found;
  }
};

#endif
