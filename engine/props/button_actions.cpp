/* button_actions.cpp - what a button object does on its own Gridform when it is pressed:
 * the built-in actions 1 to 20 (retrieve, cancel, scroll, sort, filter, delete, append,
 * insert, update, save as, print, preview, rulers, query mode, query sort, query clear),
 * each sent as the Gridform's private message to its own window so that it behaves as the
 * matching script method does, between the clicking event (which may cancel) and the
 * clicked event (with the action's result). */
#include "data/data.h"
#include "data/groups.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "props/modify.h"
#include "props/props.h"
#include "qxvm25_print.h"
#include "view/view.h"

#define GF_LAST_ROW 99999999              /* scrolls to the last row */
#define NO_TAB_COLUMNS (-2)               /* a row action's result: no column is in the tab order */

/* What an action did to the shared transaction, told in word 3 of the clicked event. */
enum GFButtonTransaction { GF_BUTTON_TRANS_NONE = 0, GF_BUTTON_TRANS_COMMIT = 1, GF_BUTTON_TRANS_ROLLBACK = 2 };

void gfModifyKeepModified(GFControl* control, const WCHAR* text) {
  WCHAR* modified = gfDescribeRun(control, u"gridform.syntax.modified");
  WCHAR* error = gfModifyRun(control, text);
  vm_mem_free(control->heap, error);
  if (modified && *modified && modified[lstrlenW(modified) - 1] != u'!' && gfControlAlive(control)) {
    WCHAR restore[64];
    qx_snprintfW(restore, 64, u"gridform.syntax.modified=%s", modified);
    vm_mem_free(control->heap, gfModifyRun(control, restore));
  }
  if (gfControlAlive(control)) vm_mem_free(control->heap, modified);
}

/* The work of one press. */
struct ButtonPress {
  GFControl* control;
  HWND window;
  GFObject* button;
  int32_t row;                            /* the clicked row, 0-based */
  VmTransaction* transaction;
  int told;                               /* GFButtonTransaction */
};

static LRESULT send(ButtonPress* p, UINT message, WPARAM wp = 0, LPARAM lp = 0) {
  return SendMessageW(p->window, message, wp, lp);
}

static bool alive(ButtonPress* p) { return gfStillBound(p->control, p->window) != 0; }

/* Redraw off around a change; on again with a repaint that erases. */
static void redraw(ButtonPress* p, int on) {
  if (!alive(p)) return;
  send(p, WM_SETREDRAW, on ? TRUE : FALSE);
  if (on) InvalidateRect(p->window, nullptr, TRUE);
}

static void modify(ButtonPress* p, const WCHAR* text) {
  if (alive(p)) gfModifyKeepModified(p->control, text);
}

static bool query_mode(ButtonPress* p) { return (p->control->flags_a & GF_FA_QUERYMODE) != 0; }

static bool in_detail(ButtonPress* p) { return p->button->band == p->control->detail_band; }

static bool has_rows(ButtonPress* p) { return alive(p) && send(p, GFM_ROWCOUNT) != 0; }

static void commit(ButtonPress* p) {
  vm_trans_commit(p->transaction);
  p->told = GF_BUTTON_TRANS_COMMIT;
}

static void roll_back(ButtonPress* p) {
  vm_trans_rollback(p->transaction);
  p->told = GF_BUTTON_TRANS_ROLLBACK;
}

/* Retrieve (1 with, 2 without per-row events): the rows, then a commit that ends the read
 * of a shared transaction; a retrieve that failed commits nothing. */
static intptr_t retrieve(ButtonPress* p, int row_events) {
  if (query_mode(p)) return 0;
  LRESULT rows = send(p, GFM_RETRIEVE, row_events, 0);
  if (rows >= 0 && p->transaction && has_rows(p)) commit(p);
  return rows;
}

/* Sort (8) and filter (9): the criteria are asked for, then applied with the groups
 * recomputed. */
static intptr_t sort_or_filter(ButtonPress* p, UINT set, UINT apply) {
  if (send(p, set, 0, 0) < 0) return 0;
  redraw(p, 0);
  LRESULT answer = alive(p) ? send(p, apply) : -1;
  if (alive(p)) gfGroupsRecompute(p->control);
  redraw(p, 1);
  return answer;
}

/* Append (11) or insert (12) a row, which becomes current and is scrolled to. */
static intptr_t insert_row(ButtonPress* p, LPARAM before) {
  redraw(p, 0);
  LRESULT row = alive(p) ? send(p, GFM_INSERTROW, 0, before) : 0;
  if (row > 0 && alive(p)) {
    gfGroupsRecompute(p->control);
    send(p, GFM_SCROLLTOROW, 0, row);
    if (alive(p)) send(p, GFM_SCROLLROWHOME);
  }
  redraw(p, 1);
  return row;
}

/* Update (13): the pending text accepted, the rows written, then commit or roll back. */
static intptr_t update(ButtonPress* p) {
  if (!p->transaction || query_mode(p)) return 0;
  WCHAR* table = gfDescribeRun(p->control, u"gridform.table.updatetable");
  bool updatable = table && table[0] != u'?';
  vm_mem_free(p->control->heap, table);
  if (!updatable) {
    WCHAR* text = gfLoadMessage(p->control->heap, 0, GF_MSG_NO_UPDATE);
    gfMessageBox(p->control, text);
    if (gfControlAlive(p->control)) vm_mem_free(p->control->heap, text);
    return 0;
  }
  send(p, GFM_ACCEPTTEXT);
  if (!alive(p)) return GF_FAILED;
  if (send(p, GFM_UPDATE) < 0) {
    if (alive(p)) roll_back(p);
    return GF_FAILED;
  }
  commit(p);
  return 1;
}

/* Query sort (19): outside query mode it enters query mode with the sort row; in query mode
 * it turns the sort row on or off. */
static void query_sort(ButtonPress* p) {
  bool sorting = (p->control->flags_b & GF_FB_QUERYSORT) != 0;
  redraw(p, 0);
  if (!query_mode(p)) {
    if (sorting) modify(p, u"gridform.querymode=yes");
    modify(p, u"gridform.querysort=yes");
  } else {
    modify(p, sorting ? u"gridform.querysort=no" : u"gridform.querysort=yes");
  }
  redraw(p, 1);
}

static intptr_t run_action(ButtonPress* p, int32_t action) {
  GFControl* c = p->control;
  bool tab_columns = action >= 10 && action <= 13 ? send(p, GFM_TABCOLUMNCOUNT) >= 1 : true;
  if (!tab_columns) return NO_TAB_COLUMNS;
  switch (action) {
    case 1: return retrieve(p, 1);
    case 2: return retrieve(p, 0);
    case 3:
      if (p->transaction && has_rows(p)) {
        gfDBCancel(p->window);
        roll_back(p);
      }
      return 0;
    case 4: return send(p, GFM_SCROLLNEXTPAGE);
    case 5: return send(p, GFM_SCROLLPRIORPAGE);
    case 6: return send(p, GFM_SCROLLTOROW, 0, 1);
    case 7: return send(p, GFM_SCROLLTOROW, 0, GF_LAST_ROW);
    case 8: return sort_or_filter(p, GFM_SETSORT, GFM_SORT);
    case 9: return sort_or_filter(p, GFM_SETFILTER, GFM_FILTER);
    case 10: return send(p, GFM_DELETEROW, 0, in_detail(p) ? p->row + 1 : 0);
    case 11: return insert_row(p, 0);
    case 12: return insert_row(p, in_detail(p) ? p->row + 1 : send(p, GFM_GETROW));
    case 13: return update(p);
    case 14:                              /* save as: a text that does not pass is a failure */
      if (send(p, GFM_ACCEPTTEXT) < 0) return GF_FAILED;
      return alive(p) ? send(p, GFM_SAVEAS, 0, 0) : GF_FAILED;
    case 15: return vm_print_available() ? send(p, GFM_PRINT) : 0;
    case 16:
      if (vm_print_available())
        modify(p, (c->state & GF_ST_PREVIEW) ? u"gridform.print.preview=no" : u"gridform.print.preview=yes");
      return 0;
    case 17:
      if (vm_print_available() && (c->state & GF_ST_PREVIEW))
        modify(p, (c->state & GF_ST_PREVIEW_RULERS) ? u"gridform.print.preview.rulers=no"
                                                    : u"gridform.print.preview.rulers=yes");
      return 0;
    case 18:
      if (query_mode(p)) {
        modify(p, u"gridform.querymode=no");
      } else {
        redraw(p, 0);
        modify(p, u"gridform.querymode=yes");
        redraw(p, 1);
      }
      return 0;
    case 19: query_sort(p); return 0;
    case 20:
      redraw(p, 0);
      modify(p, u"gridform.querysort=no");
      modify(p, u"gridform.queryclear=yes");
      redraw(p, 1);
      return 0;
  }
  return 0;                               /* 0 and others: a button of the script's own */
}

void gfButtonAction(GFControl* control, GFObject* button, int32_t row) {
  GFWindowState* state = gfWindowState(control);
  if (!state || !button || button->type != GF_OBJ_BUTTON) return;
  ButtonPress p{control, state->window, button, row < 0 ? -1 : row, nullptr, GF_BUTTON_TRANS_NONE};
  GFEvalContext ctx = gfEvalRow(control, row < 0 ? 0 : row);
  int32_t action = gfEvalIntAttr(&ctx, ((GFButtonObject*)button)->action);
  if (!alive(&p)) return;
  state->clicked_button = button;
  state->clicked_button_row = row;
  p.transaction = control->table ? control->table->connection.transaction : nullptr;
  bool events = !(((GFButtonObject*)button)->button_flags & GF_BF_SUPPRESSEVENTS);
  intptr_t row_word = row < 0 ? 0 : row + 1;
  if (events) {
    intptr_t refused = gfFireEvent(control, GFN_BUTTONCLICKING, row_word, 0, 0, 0);
    if (!alive(&p) || refused != 0) return;
  }
  intptr_t result = run_action(&p, action);
  if (!alive(&p)) return;
  if (events) gfFireEvent(control, GFN_BUTTONCLICKED, row_word, result, 0, p.told);
}

void gfInstallButtonActions(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.button_action = gfButtonAction;
  gfSetWindowSeam(&seam);
}
