/* cursor_elsewhere.h - a scope for the paints of the view tests: it moves the table's current
 * row (the cursor) to another row than the one the test left, since painting evaluates every
 * object for the row it paints and what it draws must not depend on the cursor. When the
 * scope ends it checks that the paint left the cursor where the scope put it, and puts the
 * test's row back. */
#ifndef VIEW_CURSOR_ELSEWHERE_H
#define VIEW_CURSOR_ELSEWHERE_H

#include <gtest/gtest.h>

#include "data/records.h"
#include "model/model.h"

struct CursorElsewhere {
  GFTable* table;
  int32_t kept;                           /* the row the test left current */
  int32_t moved;                          /* the row current while the scope lives */

  explicit CursorElsewhere(GFControl* control, bool move = true)
      : table(control ? control->table : nullptr), kept(table ? table->current_row : -1), moved(kept) {
    if (!table || !move) return;
    int32_t rows = table->buffers[GF_PRIMARY].count;
    moved = rows == 0 ? -1 : kept < 0 ? rows - 1 : (kept + 1) % rows;
    if (moved == kept) moved = -1;        /* one row only: no row is current */
    table->current_row = moved;
  }
  ~CursorElsewhere() {
    if (!table) return;
    EXPECT_EQ(table->current_row, moved) << "a paint moved the cursor";
    table->current_row = kept;
  }
};

#endif
