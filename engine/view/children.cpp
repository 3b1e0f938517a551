/* children.cpp - the children a Gridform reaches by name (GFM_GETCHILD: the drop-down Gridform
 * of a column, the nested instance of a report object), the bind of a nested child's rows
 * around a message sent to it, the transactions of nested children let go with their
 * transaction, the acceptance a child asks of the control it edits for, and the repaint of
 * the cells that show a drop-down child's values when it changes. */
#include "data/data.h"
#include "data/reports.h"
#include "view/layout.h"
#include "view/services.h"
#include "view/view.h"

namespace {

/* The drawing object of a name: its first 49 characters, any case, in the object index. */
GFObject* object_named(GFControl* control, const WCHAR* name) {
  WCHAR key[50];
  int n = 0;
  while (n < 49 && name[n]) {
    key[n] = name[n];
    n++;
  }
  key[n] = 0;
  CharLowerW(key);
  return control->object_index ? (GFObject*)vm_hash_find(control->object_index, key) : nullptr;
}

HWND window_of(GFControl* control) {
  GFWindowState* state = control && gfControlAlive(control) ? gfWindowState(control) : nullptr;
  return state ? state->window : nullptr;
}

/* Gives a composite without rows the one empty row its report instances hang on. 0, or -1
 * when memory ran out. */
int one_empty_row(GFControl* control) {
  GFTable* table = control->table;
  if (table->buffers[GF_PRIMARY].count > 0) return 0;
  if (gfBufferReserve(control->heap, table, GF_PRIMARY, 100)) return -1;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  if (!gfNewRowRecord(control, primary->rows, 0)) return -1;
  primary->count = 1;
  return 0;
}

/* The window of the child that shows a report object's rows where the window shows them:
 * for the composite's first row, or its last for a report of the footer or the summary,
 * which occur there. The instance is made (without a retrieve) when the row has none yet,
 * and a composite without rows first gets one empty row. The instance is bound for the
 * lookup and let go again, unless a fetch of the child runs (its binds are the fetch's then). */
HWND nested_window(GFControl* control, GFReportObject* report) {
  if (control->processing != GF_STYLE_COMPOSITE || !control->table) return nullptr;
  int band = gfNestedBandCode(control, report);
  int32_t rows = control->table->buffers[GF_PRIMARY].count;
  int32_t row = (band == GF_NB_FOOTER || band == GF_NB_SUMMARY) && rows > 0 ? rows - 1 : 0;
  if (!gfNestedInstanceAt(control, report->report_id - 1, row, band)) {
    if (one_empty_row(control)) return nullptr;
    if (!gfCreateNestedInstance(control, report, row, 0) || !gfControlAlive(control)) return nullptr;
  }
  GFControl* child = gfBindNested(control, report->report_id - 1, row, band);
  if (!child) return nullptr;
  HWND window = window_of(child);
  if (!(child->table->flags & GF_TF_FETCHING)) gfUnbindNested(child);
  return window;
}

}  // namespace

HWND gfGetChildWindow(GFControl* control, const WCHAR* name) {
  GFObject* object = control && name ? object_named(control, name) : nullptr;
  if (!object) return nullptr;
  if (object->type == GF_OBJ_REPORT) return nested_window(control, (GFReportObject*)object);
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (object->type == GF_OBJ_COLUMN && seam->dropdown_window)
    return seam->dropdown_window(control, (const GFColumnObject*)object);
  return nullptr;
}

int gfBindNestedSelf(GFControl* control) {
  GFNestedContext* ctx = control->nested;
  if (!(control->flags_b & GF_FB_NESTED_CHILD) || !ctx || !ctx->parent || !ctx->report)
    return GF_BAD_ARGUMENT;
  return gfNestedBindChain(control);
}

void gfResetNestedTransactions(GFControl* control, VmTransaction* transaction) {
  if (!(control->flags_b & GF_FB_HAS_REPORT) || !transaction) return;
  struct Walk {
    VmTransaction* transaction;
    static int reset(GFControl*, GFObject* object, void* data) {
      auto* state = (GFReportRunState*)((GFReportObject*)object)->run_state;
      GFControl* child = state ? state->child : nullptr;
      VmTransaction* gone = ((Walk*)data)->transaction;
      if (!child || !gfControlAlive(child) || !child->table) return 0;
      if (child->table->connection.transaction == gone) {
        gfRetrieveClose(child);           /* an open cursor of the child runs on it */
        child->table->connection.transaction = nullptr;
      }
      gfResetNestedTransactions(child, gone);   /* the children's children too */
      return 0;
    }
  } walk{transaction};
  gfForEachObject(control, &walk, Walk::reset, GF_OBJ_REPORT);
}

int gfPairedAcceptText(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  if (!state) return 1;
  GFControl* partner = nullptr;
  if (state->style & GF_WS_DROPDOWN_CHILD) {      /* the Gridform whose cell it edits */
    HWND owner = (HWND)vm_get_prop(state->window, GF_PROP_NAME);
    partner = owner && vm_is_window(owner) ? gfWindowControl(owner) : nullptr;
  } else if ((control->flags_b & GF_FB_NESTED_CHILD) && control->nested) {
    partner = control->nested->top;               /* the Gridform the user types into */
  }
  if (!partner || partner == control || !gfControlAlive(partner)) return 1;
  return gfOnAcceptText(partner) < 0 ? 0 : 1;
}

void gfDropDownChildChanged(GFControl* child) {
  GFWindowState* state = child && gfControlAlive(child) ? gfWindowState(child) : nullptr;
  if (!state || !(state->style & GF_WS_DROPDOWN_CHILD) || !state->window) return;
  auto owner_window = (HWND)vm_get_prop(state->window, GF_PROP_NAME);
  GFControl* owner = owner_window && vm_is_window(owner_window) ? gfWindowControl(owner_window) : nullptr;
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (!owner || !seam->dropdown_window) return;
  struct Walk {
    HWND list;
    HWND (*dropdown_window)(GFControl*, const GFColumnObject*);
    static int repaint(GFControl* control, GFObject* object, void* data) {
      auto* walk = (Walk*)data;
      if (walk->dropdown_window(control, (const GFColumnObject*)object) == walk->list)
        gfInvalidateObjectInRows(control, object, -1, 1);   /* every row on display */
      return 0;
    }
  } walk{state->window, seam->dropdown_window};
  gfForEachObject(owner, &walk, Walk::repaint, GF_OBJ_COLUMN);
}
