/* input.cpp - what a Gridform window does with the mouse, keys, focus, enabling, redraw
 * switching, moving and sizing, timers and the colours of its children, and the events it
 * fires for them with their argument words (the mouse events' object word a script object
 * of what the hit tests of the layout find under the point). */
#include "data/data.h"
#include "expr/expr.h"
#include "syntax/attr_tables.h"
#include "view/grid.h"
#include "view/painters.h"
#include "view/services.h"
#include "view/view.h"

intptr_t gfFireEvent(GFControl* control, int code, intptr_t w0, intptr_t w1, intptr_t w2,
                     intptr_t w3) {
  if (!gfEventScripted(control, code)) return 0;
  gfControlState(control)->args = GFEventArgs{{w0, w1, w2, w3, 0, 0}};
  return gfNotify(control, code);
}

static void reset_clicked(GFWindowState* state) {
  state->clicked_row = -1;
  state->clicked_object = nullptr;
}

static void release_capture(GFControl* control, GFWindowState* state) {
  if (GetCapture() == state->window) ReleaseCapture();
  control->state &= ~GF_ST_CAPTURED;
}

static void kill_autoscroll(GFWindowState* state) {
  if (!state->autoscroll_timer) return;
  KillTimer(state->window, state->autoscroll_timer);
  state->autoscroll_timer = 0;
}

static int32_t row_count(GFControl* control) {
  return control->table ? control->table->buffers[GF_PRIMARY].count : 0;
}

/* ---- Row focus ---------------------------------------------------------------------------- */

intptr_t gfNotifyItemFocus(GFControl* control, int32_t old_row, int32_t new_row) {
  return gfFireEvent(control, GFN_ROWFOCUSCHANGING, old_row + 1, new_row + 1, 0, 0);
}

void gfSetRowFocus(GFControl* control, int32_t new_row, int32_t old_row) {
  GFTable* table = control->table;
  if (!table) return;
  GFWindowState* state = gfWindowState(control);
  if (state && (state->style & GF_WS_SELECT_FOLLOWS)) {   /* the selection is the current row */
    if (old_row >= 0) gfSelectRow(state->window, old_row + 1, 0, 0);
    if (new_row >= 0) gfSelectRow(state->window, new_row + 1, 1, 0);
  }
  table->current_row = new_row;
  /* each row with the focus indicator's top line, which lies one pixel above the row */
  for (int32_t row : {old_row, new_row}) {
    GFRect rect;
    if (row < 0 || !gfRowRect(control, &rect, row)) continue;
    rect.top--;
    gfInvalidate(control, &rect, TRUE);
  }
  if (control->current_row_dependents) gfInvalidateDependents(control, control->current_row_dependents, -1);
  gfFireEvent(control, GFN_ROWFOCUSCHANGED, row_count(control) > 0 ? new_row + 1 : 0, 0, 0, 0);
}

/* Moves the row focus to row (0-based) when the row-focus-changing event does not refuse
 * it; answers whether the control is still bound afterwards. */
static int move_row_focus(GFControl* control, GFWindowState* state, int32_t row) {
  HWND window = state->window;
  int32_t old_row = control->table->current_row;
  intptr_t refused = gfNotifyItemFocus(control, old_row, row);
  if (!gfStillBound(control, window)) return 0;
  if (refused == 0) gfSetRowFocus(control, row, old_row);
  return gfStillBound(control, window);
}

/* Moves the current cell: through the editing layer's move when it is there (the pending
 * text accepted, the editor placed); else the row changes through the row focus
 * (refusable), then the tab index; a refused row keeps the old cell whole. */
static void move_current_cell(GFControl* control, GFWindowState* state, int32_t row, int16_t item) {
  if (const GFWindowSeam* seam = gfGetWindowSeam(); seam->move_current_cell) {
    seam->move_current_cell(control, row, item);
    return;
  }
  GFTable* table = control->table;
  if (row != table->current_row) {
    int32_t old_row = table->current_row;
    if (!move_row_focus(control, state, row) || table->current_row == old_row) return;
  }
  table->current_column = item;
}

/* ---- Mouse ------------------------------------------------------------------------------- */

/* Repaints the current cell, grown by a pixel for its focus frame, in the active pane. */
static void invalidate_focus_cell(GFControl* control) {
  GFTable* table = control->table;
  GFRect cell;
  if (!table || !gfItemRect(control, &cell, table->current_row, table->current_column, 0)) return;
  cell = GFRect{cell.left - 1, cell.top - 1, cell.right + 1, cell.bottom + 1};
  gfInvalidate(control, &cell, TRUE);
}

/* Whether x lies on the split bar of a split window. */
static int on_split_bar(GFWindowState* state, int x) {
  return state->split_position > 0 && x >= state->split_position &&
         x < state->split_position + gfSplitBarWidth();
}

/* Whether a hit kind is a preview margin marker. */
static bool margin_kind(int kind) { return kind >= 11 && kind <= 14; }

/* Whether a drag of the hit kind has an owner: printing's preview for the margin markers,
 * the drag entry of the seam for the others. */
static bool drag_owned(int kind) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  return margin_kind(kind) ? seam->preview_drag != nullptr : seam->drag != nullptr;
}

/* Hands a drag step (0 begin, 1 track, 2 end) to the drag's owner. */
static void drag_step(GFControl* control, int kind, int phase, int x, int y) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (margin_kind(kind)) {
    if (seam->preview_drag) seam->preview_drag(control, phase, x, y);
  } else if (seam->drag) {
    seam->drag(control, kind, phase, x, y);
  }
}

/* Starts a drag: the mouse is captured and the editor hidden until the drag ends. */
static void begin_drag(GFControl* control, GFWindowState* state, uint32_t state_bits) {
  SetCapture(state->window);
  control->state |= GF_ST_CAPTURED | GF_ST_EDITOR_HIDDEN | state_bits;
  state->editor_rect.left = state->editor_rect.top = -1;
}

/* Whether a mouse drag may select cells: SELECTED.MOUSE, and not a drop-down's list, a
 * nested report or a window whose selection follows the current row. */
static int cell_selection_allowed(GFControl* control, GFWindowState* state) {
  return (control->flags_a & GF_FA_SELECTED_MOUSE) &&
         !(state->style & (GF_WS_DROPDOWN_CHILD | GF_WS_NESTED | GF_WS_SELECT_FOLLOWS));
}

/* The Shift and Ctrl keys held now, as the mouse messages' key bits. */
static int modifier_keys() {
  return ((GetKeyState(VK_SHIFT) & 0x8000) ? MK_SHIFT : 0) | ((GetKeyState(VK_CONTROL) & 0x8000) ? MK_CONTROL : 0);
}

/* Whether the press hit a grid column that moves (a column move keeps the selection). */
static int moving_grid_column(GFControl* control) {
  GFGridColumnTable* t = control->grid_columns;
  return t && t->hit_column >= 0 && t->drag_mode == 1;
}

/* Presses a button object in a 0-based row: it is drawn pressed until the button up. */
static void press_button(GFWindowState* state, GFObject* button, int32_t row, GFControl* control) {
  state->pressed_button = button;
  state->pressed_row = row;
  control->flags_c |= GF_FC_BUTTON_PRESSED;
  InvalidateRect(state->window, nullptr, TRUE);
  UpdateWindow(state->window);
}

/* Fires a mouse event when it is scripted, with the words x, y and row_word, and in word 3
 * the script object of object (none for NULL; the Gridform's own with gridform_when_none),
 * which the event releases whichever way it ends. 0 when it is not scripted. */
static intptr_t fire_with_object(GFControl* control, int code, int x, int y, intptr_t row_word,
                                 GFObject* object, bool gridform_when_none = false) {
  if (!gfEventScripted(control, code)) return 0;
  VmObject* script = nullptr;
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (seam->script_object && (object || gridform_when_none)) {
    int column = object && object->type == GF_OBJ_COLUMN ? ((GFColumnObject*)object)->column_id : 0;
    script = seam->script_object(control, object, column);
  }
  GFControlState* words = gfControlState(control);
  words->args = GFEventArgs{{x, y, row_word, (intptr_t)script, 0, 0}};
  words->pending = script;
  return gfNotify(control, code);
}

/* The topmost object under the point over all bands, and its 0-based row (-1 none). */
static GFObject* object_under(GFControl* control, int x, int y, int32_t* row) {
  GFObject* object = nullptr;
  GFBand* band = nullptr;
  int16_t top = 0;
  *row = -1;
  gfHitTest(control, x, y, &object, row, &band, &top);
  return object;
}

/*
** A click on the row just below the last row on display (the clicked row, 1-based): the
** row is scrolled in with GFM_SCROLLTOROW, which also makes it current, and *y moves with
** it, so that the click lands where the row now is. The message is sent when sent is set,
** when the click lies in the active pane or the window is not split, else posted (the
** row then moves later and *y stays). False when the control died meanwhile.
*/
static bool scroll_clicked_row_in(GFControl* control, GFWindowState* state, int32_t clicked_row,
                                  int x, int* y, bool sent) {
  HWND window = state->window;
  int32_t before = gfRowWindowTop(control, clicked_row - 1);
  int right = state->split_position > 0 && x > state->split_position;
  if (sent || state->split_position == 0 || right == ((control->state & GF_ST_RIGHT_PANE) != 0)) {
    gfSendMessage(window, GFM_SCROLLTOROW, 0, clicked_row);
    if (!gfStillBound(control, window)) return false;
  } else {
    PostMessageW(window, GFM_SCROLLTOROW, 0, clicked_row);
  }
  *y += gfRowWindowTop(control, clicked_row - 1) - before;
  return true;
}

/* Whether the clicked row lies below the last row on display and is a row. */
static bool clicked_below_display(GFControl* control, int32_t clicked_row) {
  GFTable* table = control->table;
  return table && clicked_row > table->last_row_on_display + 1 && clicked_row <= row_count(control);
}

int gfOnLButtonDown(GFControl* control, int x, int y) {
  GFWindowState* state = gfWindowState(control);
  HWND window = state->window;
  GFLayout* layout = gfLayoutOf(control);
  if (!(control->state & GF_ST_CAPTURED)) gfPointerKind(control, x, y);
  state->hit_kind = layout->pointer_kind;
  GFObject* object = gfHitTestDetail(control, x, y);
  bool on_row_object = object != nullptr;
  state->clicked_row = layout->clicked_row;
  state->clicked_object = object;
  bool below = clicked_below_display(control, state->clicked_row);
  if (below && !scroll_clicked_row_in(control, state, state->clicked_row, x, &y, false)) return 0;
  int32_t rows = row_count(control);
  intptr_t row_word = state->clicked_row > rows ? 0 : state->clicked_row;
  GFObject* pressed = nullptr;
  if (!object) {
    int32_t row;
    object = object_under(control, x, y, &row);
    if (object && object->type == GF_OBJ_BUTTON) {
      pressed = object;
      press_button(state, object, row, control);
      if (!gfStillBound(control, window)) return 0;
    }
    row_word = object && object->band == control->detail_band && row >= 0 && row < rows ? row + 1 : 0;
  }
  intptr_t answer = fire_with_object(control, GFN_CLICKED, x, y, row_word, below ? nullptr : object);
  if (!gfStillBound(control, window)) return 0;
  if (answer == 0) {
    GFTable* table = control->table;
    int32_t row;
    int16_t item;
    /* A grid row hit where no object and no grid column lies (past the last column), and
     * not on a row's bottom edge: the click is answered 1 and nothing else happens. */
    int32_t hit_row = layout->clicked_row - 1;
    if (!pressed && !on_row_object && control->grid_columns && hit_row >= 0 && hit_row < rows &&
        gfGridColumnIndexAt(control, hit_row, x, y) < 0 && state->hit_kind != 10)
      return 1;
    reset_clicked(state);
    if (!pressed && table && gfCellAtPoint(control, x, y, &row, &item)) {
      /* A column cell: it becomes the current cell, in the pane the click lies in. */
      bool right = layout->split_position > 0 && x > layout->split_position;
      if (right != ((control->state & GF_ST_RIGHT_PANE) != 0)) {
        invalidate_focus_cell(control);   /* where the old pane showed it */
        if (right) control->state |= GF_ST_RIGHT_PANE;
        else control->state &= ~GF_ST_RIGHT_PANE;
        invalidate_focus_cell(control);   /* the editor is placed again, in the new pane */
      }
      if (row != table->current_row || item != table->current_column)
        move_current_cell(control, state, row, item);
      if (!gfStillBound(control, window)) return 0;
      SetFocus(state->editor_window ? state->editor_window : window);
      if (const GFWindowSeam* seam = gfGetWindowSeam(); seam->style_click && gfStillBound(control, window))
        seam->style_click(control, x, y);
    } else {
      /* No cell: without a current column the row under the point takes the focus; with
       * one, its open drop-down closes. */
      if (table && table->current_column < 0 && hit_row >= 0 && hit_row < rows &&
          (hit_row != table->current_row || (state->style & GF_WS_DROPDOWN_CHILD)) &&
          !move_row_focus(control, state, hit_row))
        return 0;
      if (table && table->current_column >= 0) gfCloseDropDown(control);
      if (!(control->state & GF_ST_CAPTURED) && !pressed) {
        if (gfGridDragBegin(control, x, y)) begin_drag(control, state, 0);   /* a column border or header */
        else if (on_split_bar(state, x) || gfSplitBoxHit(control, x, y)) {
          begin_drag(control, state, GF_ST_SPLIT_DRAG);
          gfSplitDragLine(control, x, 0);
        } else if (cell_selection_allowed(control, state) && state->hit_kind == 0 &&
                   gfSelectionBegin(control, x, y, modifier_keys())) {
          if (!gfStillBound(control, window)) return 0;
          begin_drag(control, state, GF_ST_SELECTING);
        }
      }
    }
  }
  if (!(control->state & GF_ST_SELECTING) && !(!pressed && moving_grid_column(control))) {
    gfSelectionClear(control);
    if (!gfStillBound(control, window)) return 0;
  }
  if (control->state & GF_ST_CAPTURED) return 0;   /* nothing new starts while captured */
  if (state->style & GF_WS_SELECT_FOLLOWS) {
    SetCapture(window);
    control->state |= GF_ST_CAPTURED;
    state->autoscroll_timer = SetTimer(window, GF_TIMER_AUTOSCROLL, 100, nullptr);
    return 0;
  }
  if (state->hit_kind != 0 && drag_owned(state->hit_kind) &&
      (state->hit_kind >= 10 || control->flags_a & GF_FA_POINTER_HANDLING)) {
    begin_drag(control, state, 0);
    if (margin_kind(state->hit_kind)) control->flags_b |= GF_FB_MARGIN_DRAG;
    state->drag_kind = state->hit_kind;
    drag_step(control, state->drag_kind, 0, x, y);
  }
  return 0;
}

/* Ends the drag in progress at x, y: a grid column is resized or moved, the split bar moves
 * there, any other drag is ended by its owner. */
static void end_drag(GFControl* control, GFWindowState* state, int x, int y) {
  if (control->grid_columns && control->grid_columns->drag_active) {
    gfGridDragEnd(control, x, 1);
  } else if (control->state & GF_ST_SPLIT_DRAG) {
    control->state &= ~GF_ST_SPLIT_DRAG;
    gfSplitDragLine(control, x, 1);
    gfSetSplitPosition(control, x);
  } else if (control->state & GF_ST_SELECTING) {
    control->state &= ~GF_ST_SELECTING;
    gfSelectionEnd(control);
  } else if (state->drag_kind) {
    int kind = state->drag_kind;
    state->drag_kind = 0;
    drag_step(control, kind, 2, x, y);
  }
  control->state &= ~GF_ST_EDITOR_HIDDEN;
}

LRESULT gfOnLButtonUp(GFControl* control, int x, int y) {
  GFWindowState* state = gfWindowState(control);
  HWND window = state->window;
  if (!(control->state & GF_ST_CAPTURED)) gfPointerKind(control, x, y);
  int32_t row;
  GFObject* object = object_under(control, x, y, &row);
  if (GFObject* button = state->pressed_button) {
    int32_t button_row = state->pressed_row;
    state->pressed_button = nullptr;
    if (object == button && row == button_row && !(control->state & GF_ST_PREVIEW)) {
      const GFWindowSeam* seam = gfGetWindowSeam();
      if (seam->button_action) seam->button_action(control, button, button_row);
      if (!gfStillBound(control, window)) {
        ReleaseCapture();
        return 0;
      }
    } else {
      state->clicked_row = -1;
    }
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
  }
  control->flags_c &= ~GF_FC_BUTTON_PRESSED;
  int32_t rows = row_count(control);
  intptr_t row_word = row >= 0 && row < rows ? row + 1 : 0;
  intptr_t answer = fire_with_object(control, GFN_LBUTTONUP, x, y, row_word, object);
  if (!gfStillBound(control, window)) {
    ReleaseCapture();
    return 0;
  }
  if (answer != 0 || !(control->state & GF_ST_CAPTURED)) {
    release_capture(control, state);
    return answer;
  }
  release_capture(control, state);
  int split_drag = (control->state & GF_ST_SPLIT_DRAG) != 0;
  end_drag(control, state, x, y);
  if (!gfStillBound(control, window)) return 0;
  kill_autoscroll(state);
  if (state->style & GF_WS_SELECT_FOLLOWS) {
    gfFireEvent(control, GFN_SELCHANGED, 0, 0, 0, 0);
    if (!gfStillBound(control, window)) return 0;
  }
  if ((state->style & GF_WS_DROPDOWN_CHILD) && !(state->style & GF_WS_SHOWLIST) && !split_drag)
    ShowWindow(window, SW_HIDE);
  return answer;
}

/* Hands a point, or a key's step (GF_STEP_*), to the current cell's edit style: 1 when the
 * value changed. */
static int style_step(GFControl* control, int x, int y) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  return seam->style_click ? seam->style_click(control, x, y) : 0;
}

/* Whether the double click's object is the current cell's column object in the current
 * row, with the cell's editor: the cell its edit style acts on. */
static bool on_current_editor(GFControl* control, GFWindowState* state, GFObject* object,
                              int32_t clicked_row) {
  GFTable* table = control->table;
  if (!table || !object || object->type != GF_OBJ_COLUMN || !state->editor_slots) return false;
  if (clicked_row < 1 || clicked_row > row_count(control) || table->current_column < 0) return false;
  auto* column = (GFColumnObject*)object;
  if (column->editor_slot < 0 || column->editor_slot >= state->editor_slot_count) return false;
  return gfTabItemAt(control, table->current_column) == object &&
         clicked_row - 1 - column->row_in_detail == table->current_row;
}

int gfOnLButtonDblClk(GFControl* control, int x, int y) {
  GFWindowState* state = gfWindowState(control);
  HWND window = state->window;
  GFObject* object = gfHitTestDetail(control, x, y);
  int32_t clicked_row = gfLayoutOf(control)->clicked_row;
  bool preview = (control->state & GF_ST_PREVIEW) != 0;
  /* Over empty detail space an object of the foreground or background band is the one
   * clicked (ole objects lie there); it is forgotten after the event. */
  if (!object && !preview && (control->flags_b & GF_FB_HAS_OLE))
    object = gfHitTestLayers(control, x, y, clicked_row > 0 ? clicked_row - 1 : -1);
  state->clicked_row = clicked_row;
  state->clicked_object = object;
  int y_moved = y;
  if (clicked_below_display(control, clicked_row) &&
      !scroll_clicked_row_in(control, state, clicked_row, x, &y_moved, true))
    return 0;
  GFObject* word = object;
  if (!word) {
    int32_t row;
    word = object_under(control, x, y_moved, &row);
  }
  intptr_t answer = fire_with_object(control, GFN_DOUBLECLICKED, x, y, clicked_row, word);
  if (!gfStillBound(control, window)) return 0;
  if (answer == 0 && !preview && on_current_editor(control, state, object, clicked_row)) {
    style_step(control, x, y_moved);      /* check box, radio buttons, drop-down arrow */
    if (!gfStillBound(control, window)) return 0;
  }
  reset_clicked(state);
  return 0;
}

LRESULT gfFireMouseEvent(GFControl* control, int code, int x, int y) {
  GFWindowState* state = gfWindowState(control);
  GFObject* object = gfHitTestDetail(control, x, y);
  state->clicked_row = gfLayoutOf(control)->clicked_row;
  state->clicked_object = object;
  HWND window = state->window;
  GFObject* word = object;
  if (!word) {
    int32_t row;
    word = object_under(control, x, y, &row);
  }
  intptr_t answer = fire_with_object(control, code, x, y, state->clicked_row, word);
  if (gfStillBound(control, window)) reset_clicked(state);
  return answer;
}

LRESULT gfOnMouseMove(GFControl* control, LPARAM point, WPARAM) {
  GFWindowState* state = gfWindowState(control);
  HWND window = state->window;
  int x = GET_X_LPARAM(point), y = GET_Y_LPARAM(point);
  if (!(control->flags_b & GF_FB_BUTTON_DOWN) && (control->state & GF_ST_CAPTURED)) {
    /* The button came up outside the window: every drag ends where it was. */
    release_capture(control, state);
    gfGridDragEnd(control, x, 0);         /* the repaint below removes its line */
    if (!gfStillBound(control, window)) return 0;
    state->hit_kind = 0;
    control->state &= ~(GF_ST_SPLIT_DRAG | GF_ST_SELECTING | GF_ST_EDITOR_HIDDEN);
    state->split_drag_x = -1;             /* the repaint below removes the split outline */
    state->drag_kind = 0;
    control->flags_b &= ~GF_FB_MARGIN_DRAG;
    InvalidateRect(window, nullptr, TRUE);
    kill_autoscroll(state);
  }
  LRESULT answer = 0;
  if (gfEventScripted(control, GFN_MOUSEMOVE)) {
    answer = gfFireMouseEvent(control, GFN_MOUSEMOVE, x, y);
    if (!gfStillBound(control, window)) return 0;
  } else {
    reset_clicked(state);
  }
  if (GFObject* button = state->pressed_button) {
    GFObject* object = nullptr;
    int32_t row = -1;
    GFBand* band = nullptr;
    int16_t top = 0;
    gfHitTest(control, x, y, &object, &row, &band, &top);
    uint32_t pressed = object == button && row == state->pressed_row ? GF_FC_BUTTON_PRESSED : 0;
    if ((control->flags_c & GF_FC_BUTTON_PRESSED) != pressed) {
      control->flags_c = (control->flags_c & ~GF_FC_BUTTON_PRESSED) | pressed;
      InvalidateRect(window, nullptr, TRUE);
      UpdateWindow(window);
    }
  }
  if (control->state & GF_ST_CAPTURED) gfGridDragTrack(control, x);
  if ((control->state & (GF_ST_CAPTURED | GF_ST_SPLIT_DRAG)) == (GF_ST_CAPTURED | GF_ST_SPLIT_DRAG))
    gfSplitDragLine(control, x, 0);
  if ((control->state & (GF_ST_CAPTURED | GF_ST_SELECTING)) == (GF_ST_CAPTURED | GF_ST_SELECTING)) {
    gfSelectionExtend(control, x, y);
    if (!gfStillBound(control, window)) return 0;
  }
  if (state->drag_kind && (control->state & GF_ST_CAPTURED)) drag_step(control, state->drag_kind, 1, x, y);
  return answer;
}

/* ---- Keys -------------------------------------------------------------------------------- */

WCHAR gfMnemonicOf(const WCHAR* text) {
  WCHAR mark = 0;
  for (const WCHAR* c = text; c && *c; c++) {
    if (*c != u'&') continue;
    if (c[1] == u'&') {
      c++;                                /* "&&" is a literal ampersand */
      continue;
    }
    if (c[1]) mark = vm_char_upper(c[1]); /* the last mark counts */
  }
  return mark;
}

/* A mnemonic looked for among the column objects: the character (upper-cased), and the
 * radio button whose text carries it (-1 none). */
struct ColumnMnemonic {
  WCHAR wanted;
  int32_t entry;
};

/* The column object whose mnemonic is the character: its accelerator, the "&"-marked
 * character of its checkbox text, or that of one of its radio buttons' texts (the choices
 * of its code table). Whole characters are compared. */
static int column_has_mnemonic(GFControl* control, GFObject* object, void* data) {
  auto* search = (ColumnMnemonic*)data;
  auto* column = (GFColumnObject*)object;
  search->entry = -1;
  if (column->accelerator && vm_char_upper((WCHAR)column->accelerator) == search->wanted) return 1;
  uint32_t style = gfEditCode(column->edit_style);
  if (style == GF_EDIT_CHECKBOX && column->edit_settings)
    return gfMnemonicOf(((GFCheckboxSettings*)column->edit_settings)->text) == search->wanted;
  GFTable* table = control->table;
  const GFCodeTable* codes = style == GF_EDIT_RADIO && table && column->column_id >= 1 &&
                                     column->column_id < table->column_count
                                 ? table->columns[column->column_id].code_table
                                 : nullptr;
  for (int32_t k = 0; codes && k < codes->count; k++)
    if (gfMnemonicOf(codes->entries[k].display) == search->wanted) {
      search->entry = k;
      return 1;
    }
  return 0;
}

/* The edit-style code of the current column object; 0 without one. */
static uint32_t current_style(GFControl* control) {
  GFTable* table = control->table;
  GFObject* object = table && table->current_column >= 0 ? gfTabItemAt(control, table->current_column) : nullptr;
  return object && object->type == GF_OBJ_COLUMN ? gfEditCode(((GFColumnObject*)object)->edit_style) : 0;
}


struct ButtonSearch {
  WCHAR wanted;
  int32_t row;                            /* the row its text is read for */
};
static int button_has_mnemonic(GFControl* control, GFObject* object, void* data) {
  auto* search = (ButtonSearch*)data;
  auto* button = (GFButtonObject*)object;
  if (!button->text) return 0;
  GFEvalContext ctx = gfEvalRow(control, search->row);
  return gfMnemonicOf(gfEvalStringAttr(&ctx, button->text)) == search->wanted;
}

int gfHandleMnemonic(GFControl* control, WCHAR character) {
  GFWindowState* state = gfWindowState(control);
  if (!state || row_count(control) == 0 || character == 0) return 0;
  WCHAR wanted = vm_char_upper(character);
  ColumnMnemonic mnemonic{wanted, -1};
  if (GFObject* column = gfForEachObject(control, &mnemonic, column_has_mnemonic, GF_OBJ_COLUMN)) {
    HWND window = state->window;
    gfMoveCursor(control, 12, ((GFColumnObject*)column)->column_id);
    if (!gfStillBound(control, window)) return 1;
    control->state |= GF_ST_SWALLOW_SYSCOMMAND;
    GFTable* table = control->table;
    if (table->current_column < 0 || gfTabItemAt(control, table->current_column) != column) return 1;
    uint32_t style = gfEditCode(((GFColumnObject*)column)->edit_style);
    if (style == GF_EDIT_CHECKBOX) style_step(control, GF_STEP_PREVIOUS, GF_STEP_PREVIOUS);
    else if (style == GF_EDIT_RADIO && mnemonic.entry >= 0) style_step(control, GF_STEP_ENTRY, mnemonic.entry);
    return 1;
  }
  int32_t row = control->table->current_row;
  ButtonSearch search{wanted, row < 0 ? 0 : row};
  GFObject* button = gfForEachObject(control, &search, button_has_mnemonic, GF_OBJ_BUTTON);
  if (!button) return 0;
  HWND window = state->window;
  state->pressed_button = button;
  state->pressed_row = row;
  control->flags_b &= ~GF_FB_BUTTON_DOWN;
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (seam->button_action) seam->button_action(control, button, row);
  if (!gfStillBound(control, window)) return 0;
  state->pressed_button = nullptr;
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  return 1;
}

/* Whether the current column's editor takes typed text: edit, edit mask, and the drop-down
 * styles that allow editing. */
static int editor_typable(const GFColumnObject* column, int* drop_down) {
  uint32_t style = column->edit_style;
  *drop_down = 0;
  uint32_t code = gfEditCode(style);
  if (code == GF_EDIT_EDIT || code == GF_EDIT_MASK) return 1;
  *drop_down = code == GF_EDIT_DDLB || code == GF_EDIT_DDGF;
  return gfEditStyleHas(style, &GFEditStyleDesc::allow_edit);
}

/* A character typed while the editor's cell scrolled away: the row comes back into view
 * and the character reaches the editor as a character (a key code would turn "." into
 * Delete and "(" into Down). 1 when it was replayed; 0 when the caller goes on. */
static int replay_to_hidden_editor(GFControl* control, GFWindowState* state, LPARAM key_data,
                                   WCHAR character) {
  GFTable* table = control->table;
  HWND editor = state->editor_window;
  if (!(control->state & GF_ST_EDITOR_HIDDEN) || !editor || !table || table->current_row < 0 ||
      table->current_column < 0 || character == u'\t')
    return 0;
  auto* column = (GFColumnObject*)gfTabItemAt(control, table->current_column);
  if (!column) return 0;
  HWND window = state->window;
  int drop_down;
  int typable = editor_typable(column, &drop_down);
  int enter_stays = (column->column_flags & GF_CF_MULTILINE) != 0;
  if (!typable || (character == u'\r' && !enter_stays)) {
    gfMoveCursor(control, 11, table->current_row + 1);
    return 0;
  }
  LRESULT selection = drop_down ? 0 : SendMessageW(editor, EM_GETSEL, 0, 0);
  gfMoveCursor(control, 11, table->current_row + 1);
  if (!gfStillBound(control, window) || !IsWindow(editor)) return 1;
  control->state &= ~GF_ST_EDITOR_HIDDEN;
  if (!drop_down) {
    SendMessageW(editor, EM_SETSEL, LOWORD(selection), HIWORD(selection));
    SendMessageW(editor, EM_SCROLLCARET, 0, 0);
  }
  SendMessageW(editor, WM_CHAR, character, key_data);
  return 1;
}

int gfOnChar(GFControl* control, LPARAM key_data, WCHAR character) {
  GFWindowState* state = gfWindowState(control);
  HWND window = state->window;
  if (replay_to_hidden_editor(control, state, key_data, character)) return 1;
  if (!gfStillBound(control, window)) return 0;
  if (character != u' ') {
    int used = gfHandleMnemonic(control, character) != 0;
    if (gfStillBound(control, window)) control->state &= ~GF_ST_SWALLOW_SYSCOMMAND;
    return used;
  }
  if (state->editor_window) return 0;     /* Space belongs to the editor */
  GFTable* table = control->table;
  int32_t row = table ? table->current_row + 1 : 0;
  state->clicked_object = nullptr;
  state->clicked_row = row;
  fire_with_object(control, GFN_CLICKED, 0, 0, row > row_count(control) ? 0 : row, nullptr, true);
  if (!gfStillBound(control, window)) return 0;
  reset_clicked(state);
  if (current_style(control) == GF_EDIT_CHECKBOX) style_step(control, GF_STEP_PREVIOUS, GF_STEP_PREVIOUS);
  return 0;
}

/* A radio-button cell takes Left and Right (Up and Down too when the table has one row): the
 * previous or next button; 1 when the value changed. Other cells navigate. */
int gfOnKeyDown(GFControl* control, LPARAM key_data, WPARAM key) {
  GFWindowState* state = gfWindowState(control);
  int shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0, ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  int alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  bool one_row = row_count(control) == 1;
  if (current_style(control) == GF_EDIT_RADIO &&
      (key == VK_LEFT || key == VK_RIGHT || (one_row && (key == VK_UP || key == VK_DOWN)))) {
    int step = key == VK_LEFT || key == VK_UP ? GF_STEP_PREVIOUS : GF_STEP_NEXT;
    return style_step(control, step, step);
  }
  switch (key) {
    case VK_RETURN:
      if (gfEventScripted(control, GFN_ENTERKEY) &&
          gfFireEvent(control, GFN_ENTERKEY, 0, 0, 0, 0) != 0)
        return 1;
      if (!gfStillBound(control, state->window)) return 0;
      return gfKeyNavigate(control, key, key_data, shift, ctrl, alt);
    case VK_TAB:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      return gfKeyNavigate(control, key, key_data, shift, ctrl, alt);
    case VK_ESCAPE:
      gfSendMessage(state->window, GFM_REFRESHEDIT, 0, 0);
      return 0;
  }
  return 0;
}

/* ---- Focus, enabling, redraw ------------------------------------------------------------- */

/* The drop-down list or Gridform of the current cell shows its arrow only while the cell
 * has the focus, unless it is drawn as the cell's border in every row. */
static void invalidate_dropdown_cell(GFControl* control) {
  GFTable* t = control->table;
  auto* object = t && t->current_column >= 0 ? (GFColumnObject*)gfTabItemAt(control, t->current_column) : nullptr;
  if (!object || !(control->state & GF_ST_HAS_FOCUS)) return;
  const GFWindowSeam* seam = gfGetWindowSeam();
  uint32_t word = seam->paint_edit_flags
                      ? seam->paint_edit_flags(control, t->current_row + object->row_in_detail, object->column_id, object)
                      : object->edit_style;
  uint32_t code = gfEditCode(word);
  GFRect cell;
  if ((code == GF_EDIT_DDLB || code == GF_EDIT_DDGF) && !(gfDropDownStyle(word) & GF_ES_DDLB_USEASBORDER) &&
      gfItemRect(control, &cell, t->current_row, t->current_column, 0))
    gfInvalidate(control, &cell, TRUE);
}

void gfRedrawFocus(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  GFTable* t = control->table;
  if (control->processing == GF_STYLE_GRAPH || control->processing == GF_STYLE_RICHTEXT || !t) {
    gfInvalidate(control, nullptr, TRUE);
  } else {
    const GFWindowSeam* seam = gfGetWindowSeam();
    if (seam->cell_focus_invalidate) seam->cell_focus_invalidate(control, t->current_row, t->current_column);
    GFRect r;
    if (state->row_focus_mode == 1 && t->current_row >= 0 && gfRowRect(control, &r, t->current_row)) {
      /* two pixels across each edge: one outside, one inside */
      GFRect strips[] = {{r.left - 1, r.top - 1, r.right + 1, r.top + 1},
                         {r.left - 1, r.bottom - 1, r.right + 1, r.bottom + 1},
                         {r.left - 1, r.top - 1, r.left + 1, r.bottom + 1},
                         {r.right - 1, r.top - 1, r.right + 1, r.bottom + 1}};
      for (GFRect& strip : strips) gfInvalidate(control, &strip, TRUE);
    }
    invalidate_dropdown_cell(control);
  }
  UpdateWindow(state->window);
}

int gfOnSetFocus(GFControl* control, HWND previous) {
  GFWindowState* state = gfWindowState(control);
  int had_focus = (control->state & GF_ST_HAS_FOCUS) != 0;
  control->state |= GF_ST_HAS_FOCUS;
  if (state->editor_window && !(control->state & (GF_ST_EDITOR_HIDDEN | GF_ST_PREVIEW)))
    SetFocus(state->editor_window);
  if (!previous || (previous != state->window && previous != state->editor_window)) gfRedrawFocus(control);
  if (!had_focus && gfStillBound(control, state->window))
    gfFireEvent(control, GFN_GETFOCUS, 0, 0, 0, 0);
  return 0;
}

int gfOnKillFocus(GFControl* control, HWND next) {
  GFWindowState* state = gfWindowState(control);
  if (next && (next == state->window || next == state->editor_window)) return 0;
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (seam->close_dropdown && seam->close_dropdown(control, next)) return 0;   /* into its list */
  int had_focus = (control->state & GF_ST_HAS_FOCUS) != 0;
  control->state &= ~GF_ST_HAS_FOCUS;
  gfRedrawFocus(control);
  if (had_focus && gfStillBound(control, state->window)) gfFireEvent(control, GFN_LOSEFOCUS, 0, 0, 0, 0);
  return 0;
}

void gfOnEnable(GFControl* control, BOOL enable) {
  GFWindowState* state = gfWindowState(control);
  for (HWND child = GetWindow(state->window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    EnableWindow(child, enable);
}

LRESULT gfOnSetRedraw(GFControl* control, WPARAM redraw) {
  GFWindowState* state = gfWindowState(control);
  LRESULT result = DefWindowProcW(state->window, WM_SETREDRAW, redraw, 0);
  if (!redraw) {
    control->state |= GF_ST_REDRAW_OFF;
    return result;
  }
  control->state &= ~GF_ST_REDRAW_OFF;
  for (HWND child : state->split_children)
    if (child) InvalidateRect(child, nullptr, TRUE);
  if (control->state & GF_ST_LAYOUT_PENDING) {
    control->state &= ~GF_ST_LAYOUT_PENDING;
    gfLayoutRows(control, nullptr);
    gfComputeVisibleRows(control);
    gfUpdateScrollBars(control);
  }
  return result;
}

/* ---- Moving, sizing, timers -------------------------------------------------------------- */

/* Fills the strips a grown window uncovered, from one pixel inside the old edges. */
static void fill_grown_strips(GFControl* control, GFWindowState* state, int width, int height) {
  if (width <= state->client_width && height <= state->client_height) return;
  HDC dc = GetDC(state->window);
  if (!dc) return;
  if (width > state->client_width) {
    RECT strip{state->client_width > 0 ? state->client_width - 1 : 0, 0, width, height};
    gfFillBackground(control, gfWindowTarget(control), dc, &strip);
  }
  if (height > state->client_height) {
    RECT strip{0, state->client_height > 0 ? state->client_height - 1 : 0, width, height};
    gfFillBackground(control, gfWindowTarget(control), dc, &strip);
  }
  ReleaseDC(state->window, dc);
}

int gfOnSize(GFControl* control, LPARAM size, WPARAM type) {
  GFWindowState* state = gfWindowState(control);
  HWND window = state->window;
  /* a job's output stands aside: the window is laid out for itself */
  GFOutput* printing = control->output;
  control->output = nullptr;
  int width = LOWORD(size), height = HIWORD(size);
  if (type == 1 && state->minimize_icon) {
    control->state |= GF_ST_MINIMIZED;
  } else {
    control->state &= ~GF_ST_MINIMIZED;
    fill_grown_strips(control, state, width, height);
    state->client_width = width;
    state->client_height = height;
    gfLayoutBands(control, width, height);
    gfLayoutRows(control, nullptr);
    gfUpdateScrollBars(control);
    gfComputeVisibleRows(control);
    GFTable* table = control->table;
    if (table && (table->flags & GF_TF_CURSOR_OPEN)) gfRetrieveMore(control, 0);
  }
  if (gfStillBound(control, window))
    gfFireEvent(control, GFN_RESIZE, (intptr_t)type, width, height, 0);
  if (printing && gfStillBound(control, window)) control->output = printing;
  return 0;
}

LRESULT gfOnMove(GFControl* control) {
  gfCloseDropDown(control);
  return gfFireEvent(control, GFN_MOVED, 0, 0, 0, 0);
}

UINT gfGridformTimerInterval(const GFControl* control) {
  int32_t ms = control->timer_interval;
  return ms <= 0 || ms > GF_TIMER_MAX_INTERVAL ? GF_TIMER_MAX_INTERVAL : (UINT)ms;
}

int gfOnTimer(GFControl* control, UINT_PTR id) {
  GFWindowState* state = gfWindowState(control);
  if (id == GF_TIMER_GRIDFORM) {
    if (!control->timer_dependents) return 0;
    DWORD now = GetTickCount();
    if (now - state->last_tick < gfGridformTimerInterval(control)) return 0;
    state->last_tick = now;
    gfInvalidateDependents(control, control->timer_dependents, -1);
    return 0;
  }
  if (id != GF_TIMER_AUTOSCROLL || id != state->autoscroll_timer) return 0;
  POINT point;
  GetCursorPos(&point);
  ScreenToClient(state->window, &point);
  GFTable* table = control->table;
  if (!table) return 0;
  int32_t current = table->current_row;   /* 0-based */
  if (point.y < 0) {
    if (current > 0) gfSendMessage(state->window, GFM_SCROLLTOROW, 0, current);
  } else if (point.y > state->client_height) {
    if (current < row_count(control)) gfSendMessage(state->window, GFM_SCROLLTOROW, 0, current + 2);
  }
  return 0;
}

/* ---- Children's colours and the drop-down ------------------------------------------------ */

HBRUSH gfOnCtlColor(GFControl* control, HWND child, HDC dc, int kind) {
  GFWindowState* state = gfWindowState(control);
  if (kind == 6 && child && child == state->split_children[GF_CHILD_CORNER]) {
    SetTextColor(dc, GetSysColor(COLOR_SCROLLBAR));
    SetBkColor(dc, GetSysColor(COLOR_SCROLLBAR));
    if (!gfLibrary.corner_brush) gfLibrary.corner_brush = CreateSolidBrush(GetSysColor(COLOR_SCROLLBAR));
    return gfLibrary.corner_brush;
  }
  const GFWindowSeam* seam = gfGetWindowSeam();
  return seam->editor_colors ? seam->editor_colors(control, child, dc, kind) : nullptr;
}

/* Only the cell editor of a drop-down style has a drop-down to close. */
int gfCloseDropDown(GFControl* control) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (seam->close_dropdown) seam->close_dropdown(control, nullptr);
  return 0;
}
