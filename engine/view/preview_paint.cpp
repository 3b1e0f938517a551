/* preview_paint.cpp - the print preview's sheet when several pages print side by side on
 * one sheet of paper (print columns): each page is painted in its column, the first at the
 * margin box's left and each next one a column width further, as the sheet is printed. */
#include "data/groups.h"
#include "view/paint.h"
#include "view/scrolling.h"

namespace {

/* What painting the columns moves, put back afterwards. */
struct PreviewShown {
  int32_t first_row_position, preview_row_offset, page_shown, preview_base, preview_panel;
  int32_t first_on_display, last_on_display;
  int16_t page_origin_x;
};

PreviewShown keep(GFControl* c) {
  GFLayout* l = gfLayoutOf(c);
  return PreviewShown{l->first_row_position, l->preview_row_offset, l->page_shown, l->preview_base,
                      l->preview_panel, c->table->first_row_on_display, c->table->last_row_on_display,
                      l->page_origin_x};
}

void restore(GFControl* c, const PreviewShown& s) {
  GFLayout* l = gfLayoutOf(c);
  GFTable* t = c->table;
  bool rows_moved = t->first_row_on_display != s.first_on_display || t->last_row_on_display != s.last_on_display;
  l->first_row_position = s.first_row_position, l->preview_row_offset = s.preview_row_offset;
  l->page_shown = s.page_shown, l->preview_base = s.preview_base, l->preview_panel = s.preview_panel;
  t->first_row_on_display = s.first_on_display, t->last_row_on_display = s.last_on_display;
  l->page_origin_x = s.page_origin_x;
  c->page_column = 0;
  if (rows_moved) gfRecalcPageAggregates(c);
}

/* Shows physical page page in the column: its entry's rows, its panel, its aggregates. */
void show_column_page(GFControl* c, int32_t page) {
  GFLayout* l = gfLayoutOf(c);
  GFTable* t = c->table;
  int32_t first = t->first_row_on_display, last = t->last_row_on_display;
  l->preview_base = page;
  l->preview_panel = 0;
  gfFindPageOfRow(c, c->state);
  if (t->first_row_on_display != first || t->last_row_on_display != last) gfRecalcPageAggregates(c);
}

}  // namespace

int32_t gfPreviewColumnStep(GFControl* control) {
  if (control->print_columns < 2) return 0;
  int32_t step = gfUnitsToPixelsX(control, gfTargetOf(control), control->print_column_width);
  return step > 0 ? step : 0;
}

void gfPaintPreviewSheet(GFControl* control, GFPaintContext* paint) {
  GFLayout* l = gfLayoutOf(control);
  int32_t columns = control->print_columns;
  if (columns < 2 || !control->table || !l->pages || l->page_count < 1 ||
      (control->flags_b & GF_FB_NESTED_CHILD) || control->processing == GF_STYLE_LABEL) {
    gfPaintBands(control, paint);
    return;
  }
  PreviewShown kept = keep(control);
  int32_t step = gfPreviewColumnStep(control), pages = gfPreviewPages(control);
  int32_t sheet = gfPreviewPageNow(control) / columns * columns;
  struct Restore {
    GFControl* control;
    const PreviewShown& kept;
    ~Restore() { restore(control, kept); }
  } restore_end{control, kept};
  for (int32_t i = 0; i < columns && sheet + i < pages; i++) {
    control->page_column = (int16_t)(i + 1);
    int64_t origin = (int64_t)kept.page_origin_x + (int64_t)i * step;
    l->page_origin_x = (int16_t)(origin > INT16_MAX ? INT16_MAX : origin);
    if (i > 0 || sheet != gfPreviewPageNow(control)) show_column_page(control, sheet + i);
    gfPaintBands(control, paint);
    if (gfPaintCancelled(control)) break;
  }
}
