/* post.cpp - the post of an interactive page brought back onto a Gridform: its context
 * replayed (replay.cpp), its posted row, sort text and first row taken into the page state,
 * the script's veto, the page's action run through the control's messages (paging, rows
 * appended, inserted and deleted, a sort, a retrieve, an update), and the transaction
 * committed or rolled back. gfSetHTMLAction (the C interface) is its entry. */
#include <cstdlib>

#include "data/data.h"
#include "data/reports.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "html/context.h"
#include "html/html.h"
#include "model/codes.h"
#include "model/htmlattrs.h"
#include "model/output.h"
#include "props/props.h"
#include "view/view.h"

namespace {

LRESULT send(HWND window, UINT message, WPARAM wp = 0, LPARAM lp = 0) { return gfSendMessage(window, message, wp, lp); }

/* Groups the rows again after a row was inserted or the rows sorted (GroupCalc), a nested
 * child bound to its parent row meanwhile. */
void regroup(GFControl* control) {
  if (control->processing == GF_STYLE_RICHTEXT) return;
  GFNestedRows rows(control);
  if (!rows.refused()) gfRegroupRows(control);
}

/* The page state of the control, or one for this call when it has no htmlgen settings. */
GFHtmlPageState* page_state(GFControl* control, GFHtmlPageState* local) {
  auto* gen = (GFHtmlGenAttrs*)control->html_gen;
  return gen ? &gen->page : local;
}

/* Applies an HTML action to the control's rows as the HTML page shows them (Page() counts
 * pages of the page size) for as long as it lives. */
struct ApplyingScope {
  GFOutput html;
  GFOutputScope applying;
  explicit ApplyingScope(GFControl* c) : html(gfOutputAs(c, GF_TARGET_HTML_FLOW)), applying(c, &html) {}
};

/* Retrieves again with the arguments of the control's last retrieve (a page of a Gridform
 * with retrieval arguments shows the same rows after a save): the answer of GFM_RETRIEVE. */
int32_t retrieve_again(HWND window, GFControl* control) {
  GFTable* table = control->table;
  GFArgValueList* args = table && table->arg_decls && table->arg_decls->count > 0 && table->arg_values
                             ? gfCopyArgValues(control, table->arg_values)
                             : nullptr;
  int32_t rows = (int32_t)send(window, GFM_RETRIEVE, 0, (LPARAM)args);
  if (args && gfControlAlive(control)) gfFreeArgValues(control, args);   /* else gone with its heap */
  return rows;
}

void free_sort(GFHtmlPageState* page) {
  std::free(page->sort_text);
  page->sort_text = nullptr;
}

int32_t run_action(HWND window, GFControl* control, GFHtmlPageState* page, int action) {
  int32_t n = (int32_t)send(window, GFM_ROWCOUNT);
  int32_t& f = page->first_row;
  int32_t s = page->page_size > 0 ? page->page_size : 0;
  int32_t r = page->current_row;
  bool query_mode = (control->flags_a & GF_FA_QUERYMODE) != 0;
  VmTransaction* transaction = control->table ? control->table->connection.transaction : nullptr;
  auto tab_columns = [&] { return send(window, GFM_TABCOLUMNCOUNT) >= 1; };
  switch (action) {
    case GF_HTML_APPENDROW: {
      if (!tab_columns()) return GF_BAD_COLUMN;
      int32_t row = (int32_t)send(window, GFM_INSERTROW, 0, 0);
      if (row > 0) {
        regroup(control);
        f = (int64_t)n - s + 1 > 0 ? n - s + 1 : 0;
      }
      return row;
    }
    case GF_HTML_DELETEROW:
      if (!tab_columns()) return GF_BAD_COLUMN;
      if (r < 0) return GF_BAD_ARGUMENT;  /* no posted row: never "the current row" */
      return (int32_t)send(window, GFM_DELETEROW, 0, r + 1);
    case GF_HTML_INSERTROW: {
      if (!tab_columns()) return GF_BAD_COLUMN;
      int32_t row = (int32_t)send(window, GFM_INSERTROW, 0, r + 1 > 0 ? r + 1 : 0);
      if (row > 0) regroup(control);
      return row;
    }
    /* page arithmetic in 64 bits: a posted first row and a page size may each be near 2^31 */
    case GF_HTML_PAGEFIRST: f = 0; return 0;
    case GF_HTML_PAGELAST: f = n - s > 0 ? n - s : 0; return 0;
    case GF_HTML_PAGENEXT:
      if ((int64_t)f + s < n) f = f + s;
      return 0;
    case GF_HTML_PAGEPRIOR: f = (int64_t)f - s > 0 ? f - s : 0; return 0;
    case GF_HTML_RETRIEVE: {
      if (f == -1 || query_mode) return 0;
      int32_t rows = retrieve_again(window, control);
      if (transaction && send(window, GFM_ROWCOUNT) != 0) vm_trans_commit(transaction);
      return rows;
    }
    case GF_HTML_SORT: {
      if (!page->sort_text || !gfHtmlSortTextAllowed(control, page->sort_text)) return GF_BAD_ARGUMENT;
      if (send(window, GFM_SETSORT, 0, (LPARAM)page->sort_text) < 0) return 0;
      send(window, WM_SETREDRAW, 0);
      int32_t result = (int32_t)send(window, GFM_SORT);
      regroup(control);
      send(window, WM_SETREDRAW, 1);
      return result;
    }
    case GF_HTML_UPDATE: {
      if (!tab_columns()) return GF_BAD_COLUMN;
      if (query_mode) return 0;
      WCHAR* table = gfDescribeRun(control, u"gridform.table.updatetable");
      bool updatable = table && table[0] != u'?';
      vm_mem_free(control->heap, table);
      if (!updatable) return GF_BAD_COLUMN;
      send(window, GFM_ACCEPTTEXT);
      int32_t answer = (int32_t)send(window, GFM_UPDATE, 0, 0);
      if (answer < 0) {
        /* the rows and their changes stay as they are, for the user to put right */
        if (transaction) vm_trans_rollback(transaction);
        return answer;
      }
      if (transaction) vm_trans_commit(transaction);
      retrieve_again(window, control);
      if (gfControlAlive(control) && transaction && send(window, GFM_ROWCOUNT) != 0) vm_trans_commit(transaction);
      return 1;
    }
    default: return GF_BAD_ARGUMENT;      /* MODIFYROW, ROW, SORTSTRING, unknown */
  }
}

}  // namespace

int32_t gfHtmlApplyPost(HWND window, GFControl* control, const WCHAR* action, const WCHAR* context) {
  ApplyingScope applying(control);
  GFHtmlPageState local = GF_HTML_PAGE_RESET;
  GFHtmlPageState* page = page_state(control, &local);
  auto* gen = (GFHtmlGenAttrs*)control->html_gen;
  if (page->page_size == -1 && gen) {
    GFEvalContext ctx = gfEvalCursor(control);
    page->page_size = gen->page_size ? gfEvalIntAttr(&ctx, gen->page_size) : 0;
  }
  int id = action && action[0] ? gfHtmlActionLookup(action) : -1;
  int32_t result = 0;
  if (id != GF_HTML_RETRIEVE && context && context[0]) {
    int32_t current = -1;
    WCHAR* sort = nullptr;
    result = gfHtmlApplyContext(window, control, context, &current, &sort);
    if (!gfControlAlive(control)) return GF_BAD_ROW;
    if (result == 0) {
      page->current_row = current;
      free_sort(page);
      page->sort_text = sort;
    }
  }
  if (!action || !action[0]) {
    free_sort(page);                    /* kept only for the action of this call */
    return result;
  }
  if (result == 0 && gfEventScripted(control, GFN_HTMLACTION) &&
      gfNotifyWith(control, GFN_HTMLACTION, (intptr_t)action, 0, 0, 0, 0) == 1)
    result = -4;
  if (!gfControlAlive(control)) return GF_BAD_ROW;
  if (result == 0) result = run_action(window, control, page, id);
  if (gfControlAlive(control)) free_sort(page);
  return result;
}
