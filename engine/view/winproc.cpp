/* winproc.cpp - gfWinProc, the window procedure of the Gridform class, and its private
 * message protocol. Every message runs once through it under the error-recovery scope: a
 * deep failure (GFUnwind) ends the message with -1, or with 1536 when the control was
 * destroyed meanwhile. One table maps each message to its handler. */
#include "data/data.h"
#include "data/query.h"
#include "data/reports.h"
#include "data/update.h"
#include "expr/expr.h"
#include "syntax/syntax.h"
#include <iterator>

#include "view/graph.h"
#include "view/grid.h"
#include "view/paint.h"
#include "view/report_layout.h"
#include "view/services.h"
#include "view/view.h"

namespace {

/* One message on its way through the procedure. */
struct Message {
  HWND window;
  GFControl* control;
  GFWindowState* state;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  int direct;                             /* sent by gfSendMessage inside the process */
};
typedef LRESULT (*MessageHandler)(Message* m);

LRESULT pass(Message* m) { return DefWindowProcW(m->window, m->msg, m->wp, m->lp); }
LRESULT zero(Message*) { return 0; }
/* WM_COMMAND: the notifications of the cell editors and their lists. */
LRESULT on_command(Message* m) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (!seam->editor_command) return 0;
  return seam->editor_command(m->control, (HWND)m->lp, LOWORD(m->wp), HIWORD(m->wp));
}
LRESULT one(Message*) { return 1; }

GFTable* table_of(Message* m) { return m->control->table; }

/* Sends the message to the Gridform that owns the shared data when this one shows another's
 * rows; answers whether it did (*result then holds the answer). */
bool forward(Message* m, LRESULT* result) {
  GFTable* table = table_of(m);
  if (!table || !table->share_link || table->share_link == m->window || !IsWindow(table->share_link))
    return false;
  *result = gfSendMessage(table->share_link, m->msg, m->wp, m->lp);
  return true;
}

void keep_mouse(LPARAM lp) {
  gfLibrary.mouse_x = GET_X_LPARAM(lp);   /* signed: a captured pointer may lie left or above */
  gfLibrary.mouse_y = GET_Y_LPARAM(lp);
}

/* ---- Window messages --------------------------------------------------------------------- */

LRESULT on_destroy(Message* m) {
  gfOnDestroy(m->control);
  return pass(m);
}
LRESULT on_move(Message* m) { return gfOnMove(m->control); }
LRESULT on_size(Message* m) { return gfOnSize(m->control, m->lp, m->wp); }
LRESULT on_activate(Message* m) {
  return (m->state->style & (GF_WS_DROPDOWN_CHILD | GF_WS_NESTED)) ? 3 : pass(m);
}
LRESULT on_setfocus(Message* m) { return gfOnSetFocus(m->control, (HWND)m->wp); }
LRESULT on_killfocus(Message* m) { return gfOnKillFocus(m->control, (HWND)m->wp); }
LRESULT on_enable(Message* m) {
  gfOnEnable(m->control, (BOOL)m->wp);
  return 0;
}
LRESULT on_setredraw(Message* m) { return gfOnSetRedraw(m->control, m->wp); }
LRESULT on_paint(Message* m) {
  if (m->control->processing == 7) return pass(m);
  return gfPaint(m->control, nullptr, nullptr);
}
LRESULT on_close(Message* m) { return (m->control->state & GF_ST_PRINTING) ? 1 : 0; }
LRESULT on_showwindow(Message* m) {
  if (!m->wp) {
    gfCloseDropDown(m->control);
    m->state->editor_rect.left = m->state->editor_rect.top = -1;
  } else {
    m->control->state &= ~GF_ST_REDRAW_OFF;
  }
  return pass(m);
}
LRESULT on_settingchange(Message* m) {
  if (gfLibrary.corner_brush) DeleteObject(gfLibrary.corner_brush);
  gfLibrary.corner_brush = nullptr;
  gfLibrary.decimal = gfReadDecimalSeparator();
  return pass(m);
}
LRESULT on_cancelmode(Message* m) {
  if (m->control->state & GF_ST_CAPTURED) {
    ReleaseCapture();
    m->control->state &= ~GF_ST_CAPTURED;
  }
  return 0;
}
/* The pointer shape over the client area (or anywhere while captured), at the last
 * mouse position. */
LRESULT on_setcursor(Message* m) {
  if (!(m->control->state & GF_ST_CAPTURED) && LOWORD(m->lp) != 1) return pass(m);
  gfPointerKind(m->control, gfLibrary.mouse_x, gfLibrary.mouse_y);
  return 1;
}
LRESULT on_getdlgcode(Message*) { return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS; }

LRESULT on_keydown(Message* m) {
  intptr_t modifiers = ((GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0) |
                       ((GetKeyState(VK_CONTROL) & 0x8000) ? 2 : 0);
  if (gfEventScripted(m->control, GFN_KEYDOWN) &&
      gfFireEvent(m->control, GFN_KEYDOWN, (intptr_t)m->wp, modifiers, 0, 0) != 0)
    return 1;                             /* the script took the key */
  LRESULT result = gfOnKeyDown(m->control, m->lp, m->wp);
  if (vm_is_window(m->window)) UpdateWindow(m->window);
  return result;
}
LRESULT on_char(Message* m) { return gfOnChar(m->control, m->lp, (WCHAR)m->wp); }
LRESULT on_syschar(Message* m) {
  if (int handled = gfHandleMnemonic(m->control, (WCHAR)m->wp)) return handled;
  m->state->last_syschar = (int16_t)m->wp;
  LRESULT result = 0;
  if (gfFireEvent(m->control, GFN_SYSKEY, 0, 0, 0, 0) != 0)
    m->control->state |= GF_ST_SWALLOW_SYSCOMMAND;
  else
    result = pass(m);
  if (gfStillBound(m->control, m->window)) m->state->last_syschar = 0;
  return result;
}
LRESULT on_syscommand(Message* m) {
  if (!(m->control->state & GF_ST_SWALLOW_SYSCOMMAND)) return pass(m);
  m->control->state &= ~GF_ST_SWALLOW_SYSCOMMAND;
  return 0;
}
LRESULT on_timer(Message* m) {
  if (m->wp >= GF_TIMER_ANIMATION) {
    KillTimer(m->window, m->wp);          /* the paint of the next frame restarts it */
    gfAnimationTimerDue(m->control, (int32_t)(m->wp - GF_TIMER_ANIMATION));
    return 0;
  }
  if (m->control->state & GF_ST_PRINTING) return pass(m);
  return gfOnTimer(m->control, m->wp);
}
/* The position travels in the high word: an absolute position is a signed 16-bit number
 * (a negative one counts as 0), a thumb position an unsigned one. */
LRESULT on_scroll(Message* m) {
  int code = (int)LOWORD(m->wp);
  int position = code == GF_SCROLL_ABSOLUTE ? (int)(int16_t)HIWORD(m->wp) : (int)HIWORD(m->wp);
  if (m->msg == WM_VSCROLL) return gfVScroll(m->control, (HWND)m->lp, position, code);
  return gfHScroll(m->control, (HWND)m->lp, position, code);
}
LRESULT on_ctlcolor(Message* m) {
  int kind = m->msg == WM_CTLCOLOREDIT ? 1 : m->msg == WM_CTLCOLORLISTBOX ? 2 : 6;
  HBRUSH brush = gfOnCtlColor(m->control, (HWND)m->lp, (HDC)m->wp, kind);
  return brush ? (LRESULT)brush : pass(m);
}
LRESULT on_mousemove(Message* m) {
  keep_mouse(m->lp);
  if (m->control->flags_c & GF_FC_MESSAGE_TIMER) return 0;
  return gfOnMouseMove(m->control, m->lp, m->wp);
}
LRESULT on_lbuttondown(Message* m) {
  keep_mouse(m->lp);
  m->control->flags_b |= GF_FB_BUTTON_DOWN;
  LRESULT result = gfOnLButtonDown(m->control, GET_X_LPARAM(m->lp), GET_Y_LPARAM(m->lp));
  if (gfStillBound(m->control, m->window)) UpdateWindow(m->window);
  return result;
}
LRESULT on_lbuttonup(Message* m) {
  keep_mouse(m->lp);
  m->control->flags_b &= ~GF_FB_BUTTON_DOWN;
  return gfOnLButtonUp(m->control, GET_X_LPARAM(m->lp), GET_Y_LPARAM(m->lp));
}
LRESULT on_lbuttondblclk(Message* m) {
  return gfOnLButtonDblClk(m->control, GET_X_LPARAM(m->lp), GET_Y_LPARAM(m->lp));
}
LRESULT on_rbutton(Message* m) {
  int code = m->msg == WM_RBUTTONDOWN ? GFN_RBUTTONDOWN
             : m->msg == WM_RBUTTONUP ? GFN_RBUTTONUP
                                      : GFN_RBUTTONDBLCLK;
  if (gfEventScripted(m->control, code))
    return gfFireMouseEvent(m->control, code, GET_X_LPARAM(m->lp), GET_Y_LPARAM(m->lp));
  m->state->clicked_row = -1;
  m->state->clicked_object = nullptr;
  return 0;
}
/* No picture of this engine carries a palette yet, so no palette changes; the message still
 * goes on to the child windows when the control asks for it. */
LRESULT on_palette(Message* m) {
  if (m->msg == WM_PALETTECHANGED && (HWND)m->wp == m->window) return 0;
  if (m->control->flags_b & GF_FB_FORWARD_PALETTE)
    gfBroadcastToChildren(m->window, m->msg, m->wp, m->lp);
  return 0;
}

/* ---- Private messages: rows ------------------------------------------------------------- */

LRESULT on_update(Message* m) {
  LRESULT result;
  if (forward(m, &result)) return result;
  return gfUpdateRows(m->control, (int)m->lp, (int)m->wp);
}
/* The drop-down Gridform children retrieve after their parent did or got its only row. */
void retrieve_dropdowns(Message* m) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (seam->dropdowns_retrieve && gfStillBound(m->control, m->window)) seam->dropdowns_retrieve(m->control);
}
/* A nested child without a transaction of its own retrieves through its parent's, else its
 * top's, as it does when its instances are made (when neither has one, the top's owner is
 * asked for one with GFN_NEEDTRANSACTION); it keeps none of them afterwards. */
struct LentTransaction {
  GFControl* child = nullptr;
  explicit LentTransaction(GFControl* control) {
    GFNestedContext* ctx = control->nested;
    if (!(control->flags_b & GF_FB_NESTED_CHILD) || !ctx || !control->table || control->table->connection.transaction)
      return;
    GFControl* top = ctx->top;
    VmTransaction* t = nullptr;
    for (GFControl* lender : {ctx->parent, top})
      if (!t && lender && gfControlAlive(lender) && lender->table) t = lender->table->connection.transaction;
    if (!t && top && gfControlAlive(top) && top->table) {
      gfNotify(top, GFN_NEEDTRANSACTION);
      if (!gfControlAlive(control) || !gfControlAlive(top)) return;
      t = top->table->connection.transaction;
    }
    if (!t) return;
    control->table->connection.transaction = t;
    child = control;
  }
  ~LentTransaction() {
    if (child && gfControlAlive(child)) child->table->connection.transaction = nullptr;
  }
  LentTransaction(const LentTransaction&) = delete;
  LentTransaction& operator=(const LentTransaction&) = delete;
};
/* A nested child's retrieve always dispatches messages, through its top, which keeps its
 * dispatching mark meanwhile (the children laid out in the retrieve retrieve as it does).
 * The instance of its parent row lets go of its rows and layout while the retrieve runs, and
 * the rows above it are held (GFNestedRetrieve); the sync after takes the new rows. */
LRESULT retrieve_nested(Message* m) {
  GFNestedRetrieve retrieving(m->control);
  GFControl* top = gfNestedOwner(m->control);
  GFTable* top_table = top ? top->table : nullptr;
  uint32_t dispatching = top_table ? top_table->flags & GF_TF_DISPATCHING : 0;
  if (top_table) top_table->flags |= GF_TF_DISPATCHING;
  GFScopeExit restore([&](bool) {
    if (top_table && gfControlAlive(top)) top_table->flags = (top_table->flags & ~GF_TF_DISPATCHING) | dispatching;
  });
  return gfRetrieveRows(m->control, 1, (GFArgValueList*)m->lp);
}
LRESULT on_retrieve(Message* m) {
  LRESULT result;
  if (forward(m, &result)) return result;
  {
    LentTransaction lent(m->control);
    result = (m->control->flags_b & GF_FB_NESTED_CHILD) ? retrieve_nested(m)
                                                        : gfRetrieveRows(m->control, (int)m->wp, (GFArgValueList*)m->lp);
  }
  if (result >= 0 && gfStillBound(m->control, m->window) && (m->control->state & GF_ST_PREVIEW)) {
    gfPreviewRetrieved(m->control);
  } else if (result >= 0 && gfStillBound(m->control, m->window) && !(m->control->flags_b & GF_FB_NESTED_CHILD)) {
    /* the fetch only stores the rows: they are laid out for the window and the bars sized to
       them, or the rows on display stay those of the rows freed before (none) */
    gfLayoutRows(m->control, nullptr);
    gfComputeVisibleRows(m->control);
    gfUpdateScrollBars(m->control);
  }
  if (result >= 0) retrieve_dropdowns(m);
  if (gfStillBound(m->control, m->window)) InvalidateRect(m->window, nullptr, TRUE);
  return result;
}
LRESULT on_nameinchain(Message* m) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  return seam->name_in_chain && m->lp ? seam->name_in_chain(m->control, (const WCHAR*)m->lp) : 0;
}
LRESULT on_getsqlselect(Message* m) { return gfGetSQLSelect(m->control, (WCHAR**)m->lp); }
LRESULT on_setsqlselect(Message* m) { return gfSetSQLSelect(m->control, (const WCHAR*)m->lp); }
LRESULT on_notsupported(Message*) { return gfMsgNotSupported(); }
/* A nested child's row message works on the rows of the parent row it was last bound for
 * (a child that cannot be bound answers 0 with nothing done) and ends by keeping its
 * parent in step: the message's answer, or failure when that cannot be (the child, its
 * parent or its top died meanwhile). */
LRESULT nested_done(GFNestedRows& nested, LRESULT result, LRESULT failure) {
  return nested.sync() ? failure : result;
}
LRESULT on_insertrow(Message* m) {
  if (m->control->processing == 4) return 0;   /* crosstab rows come from its data */
  LRESULT result;
  if (forward(m, &result)) return result;
  GFNestedRows nested(m->control);
  if (nested.refused()) return 0;
  result = gfInsertRowAt(m->control, (int32_t)m->lp);
  if (!gfStillBound(m->control, m->window)) return result;
  if (result > 0) {                       /* the new row is laid out and may be on display */
    gfLayoutRows(m->control, nullptr);
    gfComputeVisibleRows(m->control);
    gfUpdateScrollBars(m->control);
    bool only_row = table_of(m) && table_of(m)->buffers[GF_PRIMARY].count == 1;
    if (only_row) retrieve_dropdowns(m);
    bool nested_child = m->control->flags_b & GF_FB_NESTED_CHILD;   /* no editor of its own */
    if (only_row && !nested_child && !(m->state->style & GF_WS_CALLBACK)) gfPlaceEditorOnFirstCell(m->control);
    if (!gfStillBound(m->control, m->window)) return result;
  }
  InvalidateRect(m->window, nullptr, TRUE);
  return result > 0 ? nested_done(nested, result, -1) : result;
}
LRESULT on_reset(Message* m) {
  LRESULT result;
  if (forward(m, &result)) return result;
  result = gfResetRows(m->control);
  if (!gfStillBound(m->control, m->window)) return result;
  /* no rows: no pages, no scroll range, the page aggregates of an empty page; the preview
     starts again at its top as after a retrieve */
  if (m->control->state & GF_ST_PREVIEW) gfPreviewRetrieved(m->control);
  else if (!(m->control->flags_a & GF_FA_QUERYMODE) && m->control->processing != GF_STYLE_RICHTEXT)
    gfLayoutAfterRowsChanged(m->control);
  if (gfStillBound(m->control, m->window)) InvalidateRect(m->window, nullptr, TRUE);
  return result;
}
/* DeleteRow of a 1-based row (0: the current one): a row that is not new goes to the delete
 * buffer when the table updates, any other is freed. 1, or -1 for no such row. A sharer's
 * DeleteRow works on its primary's rows. */
LRESULT on_deleterow(Message* m) {
  if (m->control->processing == 4) return 0;
  if (!table_of(m)) return -1;
  GFNestedRows nested(m->control);
  if (nested.refused()) return 0;
  LRESULT result = gfDeleteRowMsg(m->control, (int32_t)m->lp);
  if (result != 1 || !gfStillBound(m->control, m->window)) return result;
  InvalidateRect(m->window, nullptr, TRUE);
  return nested_done(nested, result, -1);
}
/* Sort() and Filter(): the rows of the primary of a share group; every sharer follows. */
LRESULT on_sort(Message* m) {
  GFNestedRows nested(m->control);
  if (nested.refused()) return 0;
  LRESULT result = gfSortRows(m->control);
  if (result != 1 || !gfStillBound(m->control, m->window)) return result;
  if (!(m->control->flags_b & GF_FB_NESTED_CHILD)) {   /* the new order from its top */
    SendMessageW(m->window, WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
    if (!gfStillBound(m->control, m->window)) return result;
  }
  InvalidateRect(m->window, nullptr, TRUE);
  return nested_done(nested, result, -1);
}
LRESULT on_filter(Message* m) {
  if (!table_of(m)) return -1;
  GFNestedRows nested(m->control);
  if (nested.refused()) return 0;
  LRESULT result = gfFilterApply(m->control, 1, 1);
  if (!gfStillBound(m->control, m->window)) return result;
  InvalidateRect(m->window, nullptr, TRUE);
  return result >= 0 ? nested_done(nested, result, -1) : result;
}
/* SetSort and SetFilter: lParam the criteria text, which a NULL makes fail. */
LRESULT on_setsort(Message* m) {
  GFNestedRows nested(m->control);        /* a nested child's row may show a primary's rows */
  if (nested.refused()) return 0;
  GFControl* primary = gfSharePrimary(m->control);
  if (!primary || !primary->table) return -1;
  GFExprSymbols* symbols = primary->symbols ? primary->symbols : gfColumnSymbolTable(primary);
  return gfParseSortCriteria(primary, symbols, (const WCHAR*)m->lp, &primary->table->sort_criteria, 1);
}
LRESULT on_setfilter(Message* m) {
  GFNestedRows nested(m->control);
  if (nested.refused()) return 0;
  return gfSetFilterExpression(m->control, (const WCHAR*)m->lp);
}
LRESULT on_transactiongone(Message* m) {
  GFTable* table = table_of(m);
  auto* gone = (VmTransaction*)m->lp;
  if (table && gone && gone == table->connection.transaction) {
    gfRetrieveClose(m->control);          /* an open cursor runs on that transaction */
    table->connection.transaction = nullptr;
  }
  /* the nested children that hold it let go of it too, whatever the presentation style */
  if (gone && gfStillBound(m->control, m->window)) gfResetNestedTransactions(m->control, gone);
  return 0;
}
/* Save As and import are services of the store, reached through the window seam. */
LRESULT on_saveas(Message* m) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  return seam->save_as ? seam->save_as(m->control, (const WCHAR*)m->lp, (int)m->wp) : GF_ANSWER_NOT_BUILT;
}
/* Import goes to the primary of shared data; a crosstab takes no rows (they come from its
 * data); the sharers show the new rows afterwards. */
LRESULT on_import(Message* m) {
  LRESULT result;
  if (forward(m, &result)) return result;
  if (m->control->processing == GF_STYLE_CROSSTAB) return 0;
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (!seam->import_rows) return GF_ANSWER_NOT_BUILT;
  result = seam->import_rows(m->control, (const void*)m->lp);
  GFTable* table = table_of(m);
  if (gfStillBound(m->control, m->window) && table && table->sharers) gfShareRefreshAll(m->control);
  return result;
}
/* Printing goes through the window seam; without a printing service a print fails (-1) and
 * no print is running to cancel. */
LRESULT print_job(Message* m) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  return seam->print ? seam->print(m->control, m->wp, m->lp) : GF_ANSWER_NOT_BUILT;
}
LRESULT on_print(Message* m) { return print_job(m); }
LRESULT on_printcancel(Message* m) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  return seam->print_cancel ? seam->print_cancel(m->control) : -1;
}
/* The print dialog, then the print when the user chose it. A print that fails answers its
 * failure (-1) whatever the presentation style; one that ran answers 0, or its own result
 * for the rich-text style; a dialog the user cancelled answers 0. */
LRESULT on_printdialog(Message* m) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  int chosen = seam->print_dialog ? seam->print_dialog(m->control, m->window) : 1;
  if (chosen != 1 || !gfStillBound(m->control, m->window)) return 0;
  LRESULT result = print_job(m);
  if (result < 0) return result;
  return m->control->processing == GF_STYLE_RICHTEXT ? result : 0;
}

/* ---- Private messages: counts and queries ----------------------------------------------- */

int32_t buffer_count(Message* m, int buffer) {
  GFTable* table = table_of(m);
  return table ? table->buffers[buffer].count : 0;
}
LRESULT on_rebuildindex(Message* m) {
  gfRebuildObjectIndex(m->control);
  if (const GFWindowSeam* seam = gfGetWindowSeam(); seam->editors_create) seam->editors_create(m->control);
  gfSpreadSheetLayout(m->control);        /* builds the grid columns when there are none */
  gfUpdateScrollBars(m->control);
  return 0;
}
/* The current cell's row (1-based): with rows laid across (labels, n-up) the current row is
 * the first of its line, and the current column's object names the row within the line. */
LRESULT on_getrow(Message* m) {
  gfTabCount(m->control);                 /* the tab order, which holds the current cell */
  return gfGetCurrentRow(m->control);
}
/* The current column: its number (wParam 0) or name (1), read from the tab-order item that
 * the current column indexes. */
LRESULT on_getcolumn(Message* m) {
  GFTable* table = table_of(m);
  auto* column = table && table->current_column >= 0
                     ? (GFColumnObject*)gfTabItemAt(m->control, table->current_column)
                     : nullptr;
  if (!column) return LOWORD(m->wp) ? 0 : -1;
  return LOWORD(m->wp) ? (LRESULT)column->name : column->column_id;
}
LRESULT on_rowcount(Message* m) { return buffer_count(m, GF_PRIMARY); }
LRESULT on_deletedcount(Message* m) { return buffer_count(m, GF_DELETE); }
LRESULT on_filteredcount(Message* m) { return buffer_count(m, GF_FILTER); }
LRESULT on_modifiedcount(Message* m) {
  GFTable* table = table_of(m);
  if (!table) return 0;
  int32_t count = 0;
  for (int buffer : {GF_PRIMARY, GF_FILTER})
    for (int32_t i = 0; i < table->buffers[buffer].count; i++)
      count += (table->buffers[buffer].rows[i]->header.status & GF_ROW_MODIFIED) != 0;
  return count;
}
LRESULT on_getclickedcolumn(Message* m) {
  GFObject* object = m->state->clicked_object;
  return object && object->type == GF_OBJ_COLUMN ? ((GFColumnObject*)object)->column_id : 0;
}
LRESULT on_getclickedrow(Message* m) { return m->state->clicked_row; }
LRESULT on_getlastsyschar(Message* m) { return m->state->last_syschar; }
LRESULT on_automation(Message* m) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  return seam->automation ? seam->automation(m->control, (int)m->wp) : GF_ANSWER_NOT_BUILT;
}
LRESULT on_geteditwindow(Message* m) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  return seam->edit_window ? (LRESULT)seam->edit_window(m->control) : 0;
}
LRESULT on_getgraph(Message* m) {
  return (LRESULT)gfGetGraphByName(m->control, (const WCHAR*)m->lp);
}
LRESULT on_getchild(Message* m) { return (LRESULT)gfGetChildWindow(m->control, (const WCHAR*)m->lp); }
int count_tab_column(GFControl*, GFObject* object, void* data) {
  int16_t tab = ((GFColumnObject*)object)->tab_sequence;
  if (tab > 0 && tab != GF_TAB_NONE) ++*(int*)data;
  return 0;
}
LRESULT on_tabcolumncount(Message* m) {
  int count = 0;
  gfForEachObject(m->control, &count, count_tab_column, GF_OBJ_COLUMN);
  return count;
}
LRESULT on_nestedrowcount(Message* m) {
  GFTable* table = table_of(m);
  return table ? table->nested_row_count : 0;
}
LRESULT on_getclickedbutton(Message* m) {
  GFObject* button = m->state->clicked_button;
  auto* buffer = (WCHAR*)m->lp;
  if (m->wp >= 1 && buffer && button && button->name) {
    size_t size = m->wp > 0x7FFFFFFF ? 0x7FFFFFFF : m->wp;
    lstrcpynW(buffer, button->name, (int)size);
  }
  return m->state->clicked_button_row + 1;
}
/* The messages of the C entries that answer 0 on success answer 1 for it, as callers of the
 * messages read it. */
LRESULT success_as_one(int result) { return result == 0 ? 1 : (int16_t)result; }
/* Row selection: lParam the 1-based row (0 or less every row), wParam the select flag. */
LRESULT on_selectrow(Message* m) {
  return success_as_one(gfSelectRow(m->window, (int32_t)m->lp, m->wp != 0, 1));
}
LRESULT on_isselected(Message* m) { return gfIsRowSelected(m->control, (int32_t)m->lp); }
LRESULT on_getselectedrow(Message* m) { return gfGetSelectedRow(m->control, (int32_t)m->lp); }
/* Column services: wParam the column; lParam the tab value or the border style. */
LRESULT on_settaborder(Message* m) {
  return gfSetTabOrder(m->window, LOWORD(m->wp), (int16_t)m->lp, nullptr);
}
LRESULT on_getborderstyle(Message* m) {
  return (int16_t)gfGetBorderStyle(m->window, LOWORD(m->wp));
}
LRESULT on_setborderstyle(Message* m) {
  return success_as_one(gfSetBorderStyle(m->window, LOWORD(m->wp), (int16_t)m->lp));
}
LRESULT on_isdropdownchild(Message* m) { return (m->state->style & GF_WS_DROPDOWN_CHILD) ? 1 : 0; }

/* ---- Private messages: editing, focus and the rest -------------------------------------- */

LRESULT on_closedropdown(Message* m) { return gfCloseDropDown(m->control); }
LRESULT on_replaysyschar(Message* m) {
  int handled = gfHandleMnemonic(m->control, (WCHAR)m->wp);
  if (!gfStillBound(m->control, m->window)) return handled;
  m->control->state &= ~GF_ST_SWALLOW_SYSCOMMAND;
  if (handled) SetFocus(m->window);
  return handled;
}
/* Makes the column number in wParam the current column (repainting the current row when it
 * changed); answers the first row on display + 1, as every cursor message does. */
LRESULT on_focuscolumn(Message* m) {
  GFTable* table = table_of(m);
  int16_t before = table ? table->current_column : -1;
  gfMoveCursor(m->control, 12, (int32_t)m->wp);
  if (!gfStillBound(m->control, m->window) || !table) return 0;
  GFRect rect;
  if (table->current_column != before && gfRowRect(m->control, &rect, table->current_row))
    gfInvalidate(m->control, &rect, TRUE);
  return table->first_row_on_display + 1;
}
LRESULT on_scrollmessage(Message* m) { return gfScrollMessage(m->control, m->msg, m->lp); }
LRESULT on_accepttext(Message* m) { return gfOnAcceptText(m->control); }
LRESULT on_refreshedit(Message* m) { return gfOnRefreshEdit(m->control); }
/* Installs the receiver of the control's events. A code pointer is taken only from a send
 * inside the engine's process (gfSendMessage), never from the window system's queue, and
 * only from a receiver record that is registered (the record is not read otherwise); NULL
 * removes the receiver. */
LRESULT on_seteventcallback(Message* m) {
  auto* callback = (const GFEventCallback*)m->lp;
  if (!m->direct || (callback && !gfEventCallbackRegistered(callback))) return 0;
  gfSetEventCallback(m->control, callback ? callback->hook : nullptr, callback ? callback->data : nullptr);
  return 0;
}
/* Measures the control's characters in a font: only a live font handle, only from inside. */
LRESULT on_setmetricsfont(Message* m) {
  auto font = (HGDIOBJ)m->lp;
  if (!m->direct || !font || GetObjectType(font) != OBJ_FONT) return 0;
  HDC dc = GetDC(nullptr);
  if (!dc) return 0;
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICW metrics;
  if (GetTextMetricsW(dc, &metrics)) {
    m->control->char_height = (int16_t)(metrics.tmHeight + 1);
    m->control->char_width = (int16_t)(metrics.tmAveCharWidth + 1);
  }
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return 0;
}
/* The row focus indicator: lParam the offset word, wParam the kind (0 off, 1 focus
 * rectangle, 2 the built-in bitmap) or a bitmap, taken only from inside. */
LRESULT on_setrowfocusindicator(Message* m) {
  if (m->wp > GF_ROWFOCUS_BUILTIN && !m->direct) return -1;
  return (int16_t)gfSetRowFocusIndicator(m->control, (int32_t)m->lp, (intptr_t)m->wp);
}

/* What a message asks of a nested report child, whose rows its parent keeps per parent row,
 * and of a child that edits for another Gridform. */
enum NestedRule : uint8_t {
  NESTED_BIND = 0x1,                      /* the child's rows are bound for the message */
  NESTED_SYNC = 0x2,                      /* bound, and the parent takes what changed after */
  NESTED_REFUSED = 0x4,                   /* a nested child answers -1 */
  PAIRED = 0x8,                           /* the Gridform it edits for accepts its text first */
  DROPDOWN_OWNER = 0x10                   /* a drop-down child's rows may change: afterwards its
                                             owner repaints the cells that show its values */
};

/* Every message the procedure handles; any other goes to the default procedure. */
struct MessageEntry {
  UINT msg;
  MessageHandler handler;                 /* NULL: gfStringMessage's */
  uint8_t nested = 0;                     /* NestedRule */
};
const MessageEntry message_table[] = {
    {WM_DESTROY, on_destroy},
    {WM_MOVE, on_move},
    {WM_SIZE, on_size},
    {WM_ACTIVATE, on_activate},
    {WM_SETFOCUS, on_setfocus},
    {WM_KILLFOCUS, on_killfocus},
    {WM_ENABLE, on_enable},
    {WM_SETREDRAW, on_setredraw},
    {WM_PAINT, on_paint},
    {WM_CLOSE, on_close},
    {WM_ERASEBKGND, one},
    {WM_SHOWWINDOW, on_showwindow},
    {WM_SETTINGCHANGE, on_settingchange},
    {WM_CANCELMODE, on_cancelmode},
    {WM_SETCURSOR, on_setcursor},
    {WM_GETDLGCODE, on_getdlgcode},
    {WM_KEYDOWN, on_keydown},
    {WM_CHAR, on_char},
    {WM_SYSCHAR, on_syschar},
    {WM_COMMAND, on_command},
    {WM_SYSCOMMAND, on_syscommand},
    {WM_TIMER, on_timer},
    {WM_HSCROLL, on_scroll},
    {WM_VSCROLL, on_scroll},
    {WM_CTLCOLOREDIT, on_ctlcolor},
    {WM_CTLCOLORLISTBOX, on_ctlcolor},
    {WM_CTLCOLORSTATIC, on_ctlcolor},
    {WM_MOUSEMOVE, on_mousemove},
    {WM_LBUTTONDOWN, on_lbuttondown},
    {WM_LBUTTONUP, on_lbuttonup},
    {WM_LBUTTONDBLCLK, on_lbuttondblclk},
    {WM_RBUTTONDOWN, on_rbutton},
    {WM_RBUTTONUP, on_rbutton},
    {WM_RBUTTONDBLCLK, on_rbutton},
    {WM_MBUTTONDOWN, zero},
    {WM_MBUTTONUP, zero},
    {WM_QUERYNEWPALETTE, on_palette},
    {WM_PALETTECHANGED, on_palette},

    {GFM_REBUILDINDEX, on_rebuildindex},
    {GFM_REFRESHEDIT, on_refreshedit},
    {GFM_PRINT, on_print, NESTED_REFUSED},
    {GFM_UPDATE, on_update, NESTED_SYNC | PAIRED | DROPDOWN_OWNER},
    {GFM_SAVEAS, on_saveas, NESTED_BIND},
    {GFM_RETRIEVE, on_retrieve, NESTED_SYNC | PAIRED | DROPDOWN_OWNER},
    {GFM_DELETEROW, on_deleterow, PAIRED | DROPDOWN_OWNER},
    {GFM_SORT, on_sort, PAIRED | DROPDOWN_OWNER},
    {GFM_SETSORT, on_setsort, PAIRED},
    {GFM_FILTER, on_filter, PAIRED | DROPDOWN_OWNER},
    {GFM_SETFILTER, on_setfilter, PAIRED},
    {GFM_INSERTROW, on_insertrow, PAIRED | DROPDOWN_OWNER},
    {GFM_GETROW, on_getrow},
    {GFM_GETCOLUMN, on_getcolumn},
    {GFM_SCROLLTOROW, on_scrollmessage},  /* the scroll messages: cursor movement */
    {GFM_SCROLLNEXTROW, on_scrollmessage},
    {GFM_SCROLLPRIORROW, on_scrollmessage},
    {GFM_SCROLLNEXTPAGE, on_scrollmessage},
    {GFM_SCROLLPRIORPAGE, on_scrollmessage},
    {GFM_ROWCOUNT, on_rowcount, NESTED_BIND},
    {GFM_DELETEDCOUNT, on_deletedcount, NESTED_BIND},
    {GFM_FILTEREDCOUNT, on_filteredcount, NESTED_BIND},
    {GFM_MODIFIEDCOUNT, on_modifiedcount, NESTED_BIND},
    {GFM_SCROLLHOME, on_scrollmessage},
    {GFM_SCROLLROWHOME, on_scrollmessage},
    {GFM_SCROLLEND, on_scrollmessage},
    {GFM_SCROLLROWEND, on_scrollmessage},
    {GFM_IMPORT, on_import, NESTED_SYNC | DROPDOWN_OWNER},
    {GFM_RESET, on_reset, NESTED_SYNC | DROPDOWN_OWNER},
    {GFM_SETTABORDER, on_settaborder},
    {GFM_SELECTROW, on_selectrow, NESTED_BIND},
    {GFM_GETSELECTEDROW, on_getselectedrow},
    {GFM_GETCLICKEDCOLUMN, on_getclickedcolumn},
    {GFM_GETCLICKEDROW, on_getclickedrow},
    {GFM_ISSELECTED, on_isselected},
    {GFM_ACCEPTTEXT, on_accepttext},
    {GFM_GETSQLSELECT, on_getsqlselect, NESTED_SYNC},  /* lParam: WCHAR** receiving the text */
    {GFM_NOTSUPPORTED, on_notsupported, NESTED_SYNC},  /* -1 by its protocol */
    {GFM_SETSQLSELECT, on_setsqlselect, NESTED_SYNC},  /* lParam: the new statement */
    {GFM_RESELECTROW, nullptr, NESTED_SYNC | DROPDOWN_OWNER},           /* gfStringMessage */
    {GFM_GETBORDERSTYLE, on_getborderstyle},
    {GFM_SETBORDERSTYLE, on_setborderstyle},
    {GFM_SETROWFOCUSINDICATOR, on_setrowfocusindicator},
    {GFM_CLOSEDROPDOWN, on_closedropdown},
    {GFM_GETLASTSYSCHAR, on_getlastsyschar},
    {GFM_FOCUSCOLUMN, on_focuscolumn},
    {GFM_REPLAYSYSCHAR, on_replaysyschar},
    {GFM_TRANSACTIONGONE, on_transactiongone},
    {GFM_PRINTCANCEL, on_printcancel},
    {GFM_GETEDITWINDOW, on_geteditwindow},
    {GFM_GETGRAPH, on_getgraph},          /* lParam: the graph object's name */
    {GFM_GETCHILD, on_getchild},          /* lParam: the object's name */
    {GFM_NAMEINCHAIN, on_nameinchain},
    {GFM_TABCOLUMNCOUNT, on_tabcolumncount},
    {GFM_NESTEDROWCOUNT, on_nestedrowcount},
    {GFM_SETROWMATRIX, nullptr, NESTED_SYNC | DROPDOWN_OWNER},
    {GFM_SETMETRICSFONT, nullptr},
    {GFM_AUTOMATION, on_automation},      /* wParam: the command's number */
    {GFM_SETEVENTCALLBACK, nullptr},
    {GFM_GETCLICKEDBUTTON, on_getclickedbutton},
    {GFM_ISDROPDOWNCHILD, on_isdropdownchild},
    {GFM_PRINTDIALOG, on_printdialog, NESTED_REFUSED},
};

/* The texts-and-records messages that gfStringMessage answers. */
const MessageEntry string_table[] = {
    {GFM_RESELECTROW, nullptr},
    {GFM_SETROWMATRIX, nullptr},
    {GFM_SETMETRICSFONT, on_setmetricsfont},
    {GFM_SETEVENTCALLBACK, on_seteventcallback},
};

const MessageEntry* find_entry(const MessageEntry* table, size_t count, UINT msg) {
  for (size_t i = 0; i < count; i++)
    if (table[i].msg == msg) return &table[i];
  return nullptr;
}

/* After these inputs a pending one-shot message timer ends. */
bool ends_message_timer(UINT msg) {
  return msg == WM_KEYDOWN || msg == WM_CHAR || msg == WM_SYSCHAR || msg == WM_LBUTTONDOWN ||
         msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDOWN;
}

/* Whether a callback-mode control handles the message itself. */
bool callback_mode_handles(UINT msg) {
  return msg == WM_CREATE || msg == WM_DESTROY || msg == WM_SIZE || msg >= WM_USER;
}

LRESULT string_message(Message* m) {
  switch (m->msg) {
    case GFM_RESELECTROW: {
      LRESULT result;
      if (forward(m, &result)) return result;
      return gfReselectRow(m->control, (int32_t)m->lp);
    }
    case GFM_SETROWMATRIX: {
      /* Loading rows from a value matrix is allowed by the application context alone; the
       * matrix's own flags never grant it. A sharer loads into its primary's rows. */
      const VmAppContext* app = m->control->app;
      if (!app || !(app->rights & VM_APP_ROW_MATRIX) || !m->lp) return 0;
      LRESULT result;
      if (forward(m, &result)) return result;
      return (int16_t)gfLoadRowsFromMatrix((const GFRowMatrix*)m->lp, m->control);
    }
  }
  const MessageEntry* entry = find_entry(string_table, std::size(string_table), m->msg);
  return entry && entry->handler ? entry->handler(m) : 0;
}

/* A nested child's rows bound for one message with every level above it; the scope's end
 * lets the binds go, on every way out, through the parent when the child died in it. */
struct ChildRows {
  GFControl* child;
  GFControl* parent;
  explicit ChildRows(GFControl* c) : child(c), parent(c->nested->parent) {}
  ~ChildRows() { gfNestedUnbindChain(gfControlAlive(child) ? child : parent); }
  ChildRows(const ChildRows&) = delete;
  ChildRows& operator=(const ChildRows&) = delete;
};

/* Whether a control is a nested child whose rows a parent keeps (a child that shows a
 * sharing primary's rows works on the primary's instead). */
bool keeps_rows_in_parent(Message* m) {
  GFControl* c = m->control;
  if (!(c->flags_b & GF_FB_NESTED_CHILD) || !c->nested || !c->nested->parent || !c->nested->report) return false;
  GFTable* table = table_of(m);
  return table && !(table->share_link && table->share_link != m->window);
}

/* Runs an entry's handler with what it asks of a nested child: the child's rows bound for it
 * (a child that cannot be bound answers 0 with nothing done) and, after a change, the parent
 * laid out and repainted with the child's rows before the binds go. */
LRESULT run_entry(Message* m, const MessageEntry* entry) {
  if ((entry->nested & PAIRED) && !gfPairedAcceptText(m->control)) return -1;
  if ((entry->nested & PAIRED) && !gfStillBound(m->control, m->window)) return -1;
  /* InsertRow, DeleteRow, Sort and Filter bind a nested child themselves (GFNestedRows), as
   * the range operations do; the table's rule covers the other row messages */
  bool nested = (entry->nested & (NESTED_BIND | NESTED_SYNC | NESTED_REFUSED)) && keeps_rows_in_parent(m);
  if (!nested) {
    LRESULT result = entry->handler ? entry->handler(m) : string_message(m);
    if ((entry->nested & DROPDOWN_OWNER) && gfStillBound(m->control, m->window))
      gfDropDownChildChanged(m->control);
    return result;
  }
  if (entry->nested & NESTED_REFUSED) return -1;
  if (gfBindNestedSelf(m->control) != 0) return 0;
  ChildRows rows(m->control);
  LRESULT result = entry->handler ? entry->handler(m) : string_message(m);
  if ((entry->nested & NESTED_SYNC) && gfControlAlive(m->control)) gfNestedSyncToParent(m->control);
  return result;
}

LRESULT dispatch(Message* m) {
  const MessageEntry* entry = find_entry(message_table, std::size(message_table), m->msg);
  if (!entry) return pass(m);
  return run_entry(m, entry);
}

/* Set by gfSendMessage for the one call of gfWinProc it makes. */
int next_call_direct;

}  // namespace

void gfClearPendingTimer(GFControl* control) {
  GFWindowState* state = gfControlAlive(control) ? gfWindowState(control) : nullptr;
  if (!state || !(control->flags_c & GF_FC_MESSAGE_TIMER)) return;
  control->flags_c &= ~GF_FC_MESSAGE_TIMER;
  InvalidateRect(state->window, nullptr, TRUE);
  UpdateWindow(state->window);
  if (state->message_timer) KillTimer(state->window, state->message_timer);
  state->message_timer = 0;
}

LRESULT gfWinProc(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  int direct = next_call_direct;
  next_call_direct = 0;
  auto* record = (GFControl*)GetWindowLongPtrW(window, 0);
  if (!record) {
    if (msg == WM_CREATE) return gfOnCreate(window, (const CREATESTRUCTW*)lp);
    return DefWindowProcW(window, msg, wp, lp);
  }
  if (!gfStillBound(record, window)) {
    SetWindowLongPtrW(window, 0, 0);       /* the record is gone: default behaviour for good */
    return DefWindowProcW(window, msg, wp, lp);
  }
  Message m{window, record, gfWindowState(record), msg, wp, lp, direct};
  if ((m.state->style & GF_WS_CALLBACK) && !callback_mode_handles(msg))
    return DefWindowProcW(window, msg, wp, lp);
  try {
    GFMessageRunning running(record);
    LRESULT result = dispatch(&m);
    if (ends_message_timer(msg) && gfStillBound(record, window)) gfClearPendingTimer(record);
    return result;
  } catch (GFUnwind& failure) {
    /* Nothing of the interrupted handler is undone; the record is not touched when it died. */
    if (failure.code == GF_UNWIND_DESTROYED && !gfStillBound(record, window))
      return failure.event ? -1 : GF_UNWIND_DESTROYED;   /* died in its event: -1 */
    return -1;
  }
}

static GFSendObserver send_observer;

GFSendObserver gfSetSendObserver(GFSendObserver observer) {
  GFSendObserver old = send_observer;
  send_observer = observer;
  return old;
}

LRESULT gfSendMessage(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (send_observer) send_observer(window, msg, wp, lp);
  auto* record = (GFControl*)GetWindowLongPtrW(window, 0);
  if (record && gfStillBound(record, window) && record->processing == 7)
    return SendMessageW(window, msg, wp, lp);
  if (!IsWindow(window)) return 0;
  if ((WNDPROC)GetWindowLongPtrW(window, GWLP_WNDPROC) != gfWinProc)
    return DefWindowProcW(window, msg, wp, lp);
  next_call_direct = 1;
  return gfWinProc(window, msg, wp, lp);
}

LRESULT gfStringMessage(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  GFControl* control = gfWindowControl(window);
  if (!control) return 0;
  Message m{window, control, gfWindowState(control), msg, wp, lp, 0};
  const MessageEntry* entry = find_entry(message_table, std::size(message_table), msg);
  if (!entry || entry->handler) return string_message(&m);
  return run_entry(&m, entry);
}

static BOOL send_to_child(HWND child, LPARAM data) {
  auto* m = (const MSG*)data;
  SendMessageW(child, m->message, m->wParam, m->lParam);
  return TRUE;
}

void gfBroadcastToChildren(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  MSG m{window, msg, wp, lp, 0, {0, 0}};
  vm_enum_child_windows(window, send_to_child, (LPARAM)&m);
}
