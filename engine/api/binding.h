/* binding.h - the Gridform's script bindings GF_<method>: the table of their rows, the
 * Gridform's part of the runner (`this` resolved to a live window and its control, the
 * column argument by name or number, private messages to the window, the guard at the C
 * boundary) and the entries of the bindings whose work is more than one C call. Only the
 * bindings' own files and the test that walks the table include it. */
#ifndef GF_API_BINDING_H
#define GF_API_BINDING_H

#include "qxvm25_bind.h"
#include "api/frame.h"
#include "model/events.h"
#include "qxgfe25.h"

/* Each GF_ export with its row; *count gets their number. */
struct GFBindingExport {
  const VmBindRow* row;
  int (*fn)(VmCall* call, int32_t count);
};
const GFBindingExport* gfBindingExports(size_t* count);

/* The Gridform window and control of a run (the run's target and record). */
inline HWND gfBindingWindow(const VmBindRun& run) { return (HWND)run.target; }
inline GFControl* gfBindingControl(const VmBindRun& run) { return (GFControl*)run.record; }

/* The Gridform's hooks: `this` resolved to its live Gridform window (the control as the
 * record), the column argument, a row's private message to the window. */
void* gfBindingTarget(VmCall* call, VmObject* self, void** record);
[[nodiscard]] intptr_t gfBindingSendRow(VmBindRun& run, uint32_t message, uintptr_t wp, intptr_t lp);
/* The column argument (kind c): a text is a column or computed-field name (one that names
 * nothing raises 20506), any other value a number taken as it is. False when it cannot be
 * resolved: null, no window, an unknown name. Inline: the runner lays it out in each row
 * that reads a column, as items are read one call each. */
[[nodiscard]] inline bool gfBindingReadColumn(VmBindRun& run, char kind, intptr_t* word) {
  if (kind != 'c') return false;
  const VmValue* v = vm_arg_value(run.call);
  HWND window = gfBindingWindow(run);
  if (!v || (v->flags & VM_VF_NULL) || !window) return false;
  if (v->type != VM_T_STRING) {
    *word = vm_value_to_int(v);
    return true;
  }
  const WCHAR* name = vm_value_text(v);   /* read in place: the name is only looked up */
  GFControl* control = gfBindingControl(run);
  /* The runner resolved the window already; a nested child is looked up through the C
   * entry, which binds its rows first. */
  int number = !name ? 0
               : control->flags_b & GF_FB_NESTED_CHILD ? gfGetColumnNumber(window, name)
                                                       : gfApiColumnNumber(control, name);
  if (number <= 0) {
    vm_raise_error(run.call, VM_ERR_BAD_VALUE);
    return false;
  }
  *word = (int16_t)number;
  return true;
}

inline constexpr VmBindLibrary gfBindingLibrary = {gfBindingTarget, gfBindingReadColumn, gfBindingSendRow};

/* Plays Row for the call as the export GF_<method>: an engine error that unwinds out of the
 * work leaves the result it had set and never crosses the C boundary. */
template <const VmBindRow& Row>
int gfBindingCall(VmCall* call, int32_t count) {
  try {
    return vm_bind_call<gfBindingLibrary, Row>(call, count);
  } catch (const GFUnwind&) {
    return 1;
  }
}

/* A private message to the run's window through gfSendMessage. */
[[nodiscard]] LRESULT gfBindingSend(const VmBindRun& run, UINT message, WPARAM wp = 0, LPARAM lp = 0);

/* Answers a text the entry read into a buffer of length + 1 characters (read(buffer, max)
 * answers < 0 on failure) as a string copied into the call heap under the return group:
 * empty when length is not positive or the read fails. max stays within limit. */
template <class Read>
void gfBindingReturnText(VmBindRun& run, int length, int limit, Read read) {
  VmCall* call = run.call;
  WCHAR* text = length > 0 && length < 32767
                    ? (WCHAR*)vm_mem_alloc(call->heap, sizeof(WCHAR) * (size_t)(length + 1), 0) : nullptr;
  if (text) {
    if (read(text, (int16_t)(length + 1 < limit ? length + 1 : limit)) < 0) text[0] = 0;
    text[length] = 0;
  }
  vm_return_string(call, text, run.null, 1);
  vm_mem_free(call->heap, text);
}

/* A column type readable by the number getters: number, decimal, real, long, ulong. */
bool gfBindingNumberType(int type);

/* ---- Entries of more than one call (each sets or answers as its row says) ---------------- */

/* Items (bind_items.cpp): the typed getters (long row, col, [buffer], [original]) and
 * SetItem (long row, col, any value). */
intptr_t gfBindGetItemString(VmBindRun& run);
intptr_t gfBindGetItemNumber(VmBindRun& run);
intptr_t gfBindGetItemDecimal(VmBindRun& run);
intptr_t gfBindGetItemDate(VmBindRun& run);
intptr_t gfBindGetItemTime(VmBindRun& run);
intptr_t gfBindGetItemDateTime(VmBindRun& run);
intptr_t gfBindSetItem(VmBindRun& run);

/* Column texts (bind_columns.cpp): GetFormat, GetValidate (col) and GetValue (col, index). */
intptr_t gfBindGetFormat(VmBindRun& run);
intptr_t gfBindGetValidate(VmBindRun& run);
intptr_t gfBindGetValue(VmBindRun& run);

/* Data (bind_data.cpp): Retrieve (any values), the transaction object's connection texts,
 * its handle, the database error text, the SQL select text, the update status. */
intptr_t gfBindRetrieve(VmBindRun& run);
intptr_t gfBindSetTrans(VmBindRun& run);
intptr_t gfBindGetTrans(VmBindRun& run);
intptr_t gfBindSetTransObject(VmBindRun& run);
intptr_t gfBindDBErrorMessage(VmBindRun& run);
intptr_t gfBindGetSQLSelect(VmBindRun& run);
intptr_t gfBindGetUpdateStatus(VmBindRun& run);

/* Rows (bind_rows.cpp): RowsCopy and RowsMove, FindRequired writing its references, the
 * editor's text and the names under the pointer. */
intptr_t gfBindRowsCopy(VmBindRun& run);
intptr_t gfBindRowsMove(VmBindRun& run);
intptr_t gfBindFindRequired(VmBindRun& run);
intptr_t gfBindGetText(VmBindRun& run);
intptr_t gfBindGetBandAtPointer(VmBindRun& run);
intptr_t gfBindGetObjectAtPointer(VmBindRun& run);

/* Definition (bind_definition.cpp): Describe and Modify (string), SyntaxFromSQL on a
 * transaction object (string SQL, string style, ref string error), ShareData (object),
 * GenerateHTMLForm (ref string, ref string, string, [four range numbers], [enumerated]),
 * GetMessageText. */
intptr_t gfBindDescribe(VmBindRun& run);
intptr_t gfBindModify(VmBindRun& run);
intptr_t gfBindSyntaxFromSQL(VmBindRun& run);
intptr_t gfBindShareData(VmBindRun& run);
intptr_t gfBindGenerateHTMLForm(VmBindRun& run);
intptr_t gfBindGetMessageText(VmBindRun& run);

/* Output (bind_output.cpp): Print ([boolean]), PrintCancel, SaveAs ([file, type,
 * headings]), SaveAsAscii ([file, [separator, [quote, [line end]]]]) and the imports
 * ([import type], source, [range]), which read their own arguments. */
intptr_t gfBindPrint(VmBindRun& run);
intptr_t gfBindPrintCancel(VmBindRun& run);
intptr_t gfBindSaveAs(VmBindRun& run);
intptr_t gfBindSaveAsAscii(VmBindRun& run);
intptr_t gfBindImportClipboard(VmBindRun& run);
intptr_t gfBindImportString(VmBindRun& run);
intptr_t gfBindImportFile(VmBindRun& run);

/* State blobs (bind_state.cpp): GetChanges and GetFullState (ref blob or string), SetChanges
 * and SetFullState (blob or blob text), GetStateStatus (ref blob). */
intptr_t gfBindGetChanges(VmBindRun& run);
intptr_t gfBindSetChanges(VmBindRun& run);
intptr_t gfBindGetFullState(VmBindRun& run);
intptr_t gfBindSetFullState(VmBindRun& run);
intptr_t gfBindGetStateStatus(VmBindRun& run);
/* The editor (bind_edit.cpp): the edit-control methods on the cell editor. */
intptr_t gfBindEditClear(VmBindRun& run);
intptr_t gfBindEditCopy(VmBindRun& run);
intptr_t gfBindEditCut(VmBindRun& run);
intptr_t gfBindEditPaste(VmBindRun& run);
intptr_t gfBindEditReplaceText(VmBindRun& run);
intptr_t gfBindEditScroll(VmBindRun& run);
intptr_t gfBindEditSelectText(VmBindRun& run);
intptr_t gfBindEditUndo(VmBindRun& run);
intptr_t gfBindEditCanUndo(VmBindRun& run);
intptr_t gfBindEditLineCount(VmBindRun& run);
intptr_t gfBindEditSelectedStart(VmBindRun& run);
intptr_t gfBindEditSelectedLength(VmBindRun& run);
intptr_t gfBindEditSelectedLine(VmBindRun& run);
intptr_t gfBindEditSelectedText(VmBindRun& run);
intptr_t gfBindEditTextLine(VmBindRun& run);

/* Children (bind_children.cpp): GetChild (string name, ref object child) hands the child's
 * window to the script object the reference holds, as its 32-bit value in the VM's table. */
intptr_t gfBindGetChild(VmBindRun& run);

#endif
