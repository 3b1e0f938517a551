/* preview_move.cpp - moving between the pages of the print preview: the first, last, prior
 * and next page (by the pages printed on one sheet), the page that holds a row, and the
 * screens of a page wider than the window. A move to a page shows its rows and recomputes
 * the page's aggregates. */
#include "data/groups.h"
#include "view/view.h"

/* Pages printed side by side on one sheet: the step of a page move. */
static int32_t sheet_pages(const GFControl* control) {
  return control->print_columns > 1 ? control->print_columns : 1;
}

int32_t gfPageEntryOfRow(GFControl* control, int32_t row) {
  GFLayout* l = gfLayoutOf(control);
  if (!l->pages || l->page_count < 1) return -1;
  int32_t found = l->page_count - 1;      /* a row beyond the table: the last group */
  for (int32_t i = 0; i < l->page_count; i++)
    if (l->pages[i].first_row <= row && row <= l->pages[i].last_row) {
      found = i;
      break;
    }
  return found - found % sheet_pages(control);
}

/* Shows page-table entry index, at its left screen unless keep_column. */
static void show_entry(GFControl* control, int32_t index, bool keep_column) {
  GFLayout* l = gfLayoutOf(control);
  GFTable* t = control->table;
  int32_t first = t->first_row_on_display, last = t->last_row_on_display;
  l->page_shown = l->pages[index].absolute_base;   /* the page finder looks for its first page */
  l->preview_row_offset = l->page_top_offset = 0;
  if (!keep_column) l->preview_column_offset = 0;
  gfFindPageOfRow(control, control->state);
  if (t->first_row_on_display != first || t->last_row_on_display != last) gfRecalcPageAggregates(control);
}

int gfPreviewMove(GFControl* control, int code, int32_t value) {
  GFLayout* l = gfLayoutOf(control);
  GFTable* t = control->table;
  if (!t || !l->pages || l->page_count < 1) return 1;
  int32_t total, width;
  int16_t screens;
  gfPageColumns(control, &total, &width, &screens);
  int32_t rightmost = width > 0 ? (screens - 1) * width : 0;
  int32_t step = sheet_pages(control);
  int32_t shown = gfPageEntryOfRow(control, t->first_row_on_display < 0 ? 0 : t->first_row_on_display);
  int32_t last_group = (l->page_count - 1) - (l->page_count - 1) % step;
  switch (code) {
    case 5: l->preview_column_offset = 0; break;
    case 7: l->preview_column_offset = rightmost; break;
    case 6: show_entry(control, 0, false); break;
    case 8: show_entry(control, last_group, false); break;
    case 9:
      if (width > 0 && l->preview_column_offset >= width) {
        l->preview_column_offset -= width;          /* the screen to the left within the page */
      } else if (shown > 0) {
        show_entry(control, shown - step > 0 ? shown - step : 0, false);
        l->preview_column_offset = rightmost;
      } else {
        return 1;                                   /* the first page's leftmost screen */
      }
      break;
    case 10:
      if (width > 0 && l->preview_column_offset + width <= rightmost) {
        l->preview_column_offset += width;          /* the screen to the right within the page */
      } else if (shown + step < l->page_count) {
        show_entry(control, shown + step, false);
      } else {
        return 1;                                   /* the last page's rightmost screen */
      }
      break;
    case 11: show_entry(control, gfPageEntryOfRow(control, value > 0 ? value - 1 : 0), true); break;
    default: return 1;                              /* rows and cells do not move in preview */
  }
  gfInvalidate(control, nullptr, TRUE);
  return 0;
}
