/* bind_table.cpp - one row per script binding of a Gridform (its method name, the arguments
 * it reads, its C entry or private message, its result and the value it answers when the
 * work is skipped), and the GF_ exports, each a call of the runner with its row. A new
 * binding is a row here, its method in GF_BINDINGS below and its declaration in qxgfe25.h
 * (with the work in a bind_*.cpp when it is more than one C call). */
#include <string_view>

#include "api/binding.h"
#include "model/codes.h"

namespace {

/* ---- Results ------------------------------------------------------------------------------ */

constexpr VmBindResult ONE_OR_MINUS{VM_T_INT, VMB_ONE_OR_MINUS, -1};       /* integer 1 or -1 */
constexpr VmBindResult ONE_IF_ZERO{VM_T_INT, VMB_ONE_IF_ZERO, -1};         /* integer 1 for 0, else -1 */
constexpr VmBindResult ONE_IF_POSITIVE{VM_T_INT, VMB_ONE_IF_POSITIVE, -1};
constexpr VmBindResult INT_OR_MINUS{VM_T_INT, VMB_OR_MINUS, -1};           /* the answer, -1 when negative */
constexpr VmBindResult LONG_OR_MINUS{VM_T_LONG, VMB_OR_MINUS, -1};
constexpr VmBindResult POSITIVE{VM_T_BOOLEAN, VMB_POSITIVE, 0};            /* whether the answer is positive */
constexpr VmBindResult STRING{VM_T_STRING, VMB_SET_BY_WORK, 0};            /* set by the work; empty */

/* The answer as an integer or a long, failure when skipped. */
constexpr VmBindResult integer(int32_t failure) { return {VM_T_INT, VMB_AS_IS, failure}; }
constexpr VmBindResult long_of(int32_t failure) { return {VM_T_LONG, VMB_AS_IS, failure}; }
/* An enumerated value of the script's type; null when negative or skipped. */
constexpr VmBindResult enumerated(uint16_t type) { return {type, VMB_NULL_IF_NEGATIVE, 0}; }
/* A result the work sets itself, of type; failure when skipped (a number type). */
constexpr VmBindResult set(uint16_t type, int32_t failure = 0) { return {type, VMB_SET_BY_WORK, failure}; }

#define GF_ITEM_STATUS_TYPE 0x4010        /* the script's item-status enumeration */
#define GF_BORDER_STYLE_TYPE 0x4004       /* the script's border-style enumeration */
#define VM_RESTRICT_ANY 0xFFFFFFFFu       /* refused when any restriction bit is set */

/* ---- Work --------------------------------------------------------------------------------- */

/* A private message to the window, its words the arguments at positions wparam and lparam
 * (1-based; 0 none). */
constexpr VmBindWork send(uint32_t message, int8_t wparam = 0, int8_t lparam = 0) {
  return {nullptr, message, wparam, lparam, -1};
}
/* A C entry of the window and the arguments in order. */
template <auto F>
constexpr VmBindWork entry = vm_bind_work<F>;
/* An entry of the run. */
constexpr VmBindWork work(VmBindEntry e) { return {e, 0, 0, 0, -1}; }

/* Small works that only reorder or adapt the arguments of one call. */
intptr_t select_row(VmBindRun& r) { return gfBindingSend(r, GFM_SELECTROW, r.arg<int>(1) ? 1 : 0, r.arg<int32_t>(0)); }
intptr_t set_value(VmBindRun& r) {
  return gfSetColumnValue(gfBindingWindow(r), r.arg<int16_t>(0), r.arg<const WCHAR*>(2), r.arg<int16_t>(1));
}
/* Update ([accept], [reset]): each true when not given; the message's words say "not". */
intptr_t update(VmBindRun& r) {
  bool accept = !r.given(0) || r.arg<int>(0), reset = !r.given(1) || r.arg<int>(1);
  return gfBindingSend(r, GFM_UPDATE, accept ? 0 : 1, reset ? 0 : 1);
}
/* SetRow keeps the current column, SetColumn the current row. */
intptr_t set_row(VmBindRun& r) {
  LRESULT column = gfBindingSend(r, GFM_GETCOLUMN, 0);
  return gfSetCurrentRowCol(gfBindingWindow(r), r.arg<int32_t>(0), (int16_t)(column < 0 ? 0 : column));
}
intptr_t set_column(VmBindRun& r) {
  return gfSetCurrentRowCol(gfBindingWindow(r), (int32_t)gfBindingSend(r, GFM_GETROW), r.arg<int16_t>(0));
}
intptr_t db_error_code(VmBindRun& r) {
  WCHAR one[1];
  return gfGetDBError(gfBindingWindow(r), one, 1);
}
intptr_t get_sql_preview(VmBindRun& r) {
  vm_return_string(r.call, gfSQLGetSyntax(gfBindingWindow(r)), r.null, 1);
  return 0;
}
intptr_t get_column_name(VmBindRun& r) {
  vm_return_string(r.call, (const WCHAR*)gfBindingSend(r, GFM_GETCOLUMN, 1), r.null, 0);
  return 0;
}

/* ---- The rows ----------------------------------------------------------------------------- */

/* Signatures as qxvm25_bind.h reads them, with the Gridform's c: a column by name or number. */
constexpr VmBindRow rows[] = {
    /* items: long row, col, [buffer], [boolean original] */
    {"GetItemString", "lc?eb", work(gfBindGetItemString), STRING},
    {"GetItemNumber", "lc?eb", work(gfBindGetItemNumber), set(VM_T_DOUBLE, -1)},
    {"GetItemDecimal", "lc?eb", work(gfBindGetItemDecimal), set(VM_T_DECIMAL)},
    {"GetItemDate", "lc?eb", work(gfBindGetItemDate), set(VM_T_DATE)},
    {"GetItemTime", "lc?eb", work(gfBindGetItemTime), set(VM_T_TIME)},
    {"GetItemDateTime", "lc?eb", work(gfBindGetItemDateTime), set(VM_T_DATETIME)},
    {"SetItem", "lca", work(gfBindSetItem), ONE_OR_MINUS},
    {"GetItemStatus", "lce", entry<gfGetItemStatus>, enumerated(GF_ITEM_STATUS_TYPE)},
    {"SetItemStatus", "lcee", entry<gfSetItemStatus>, ONE_OR_MINUS},
    {"GetNextModified", "le", entry<gfGetNextModifiedRow>, LONG_OR_MINUS},
    /* the current cell */
    {"GetRow", "", send(GFM_GETROW), long_of(0)},
    {"GetColumn", "", send(GFM_GETCOLUMN), integer(0)},
    {"GetColumnName", "", work(get_column_name), STRING, VMB_UNGROUPED},
    {"AcceptText", "", send(GFM_ACCEPTTEXT), ONE_OR_MINUS},
    /* the cell editor as an edit control: -1, false or "" without one */
    {"Clear", "", work(gfBindEditClear), integer(-1)},
    {"Copy", "", work(gfBindEditCopy), integer(-1)},
    {"Cut", "", work(gfBindEditCut), integer(-1)},
    {"Paste", "", work(gfBindEditPaste), integer(-1)},
    {"ReplaceText", "s", work(gfBindEditReplaceText), integer(-1)},
    {"Scroll", "i", work(gfBindEditScroll), integer(-1)},
    {"SelectText", "ii", work(gfBindEditSelectText), integer(-1)},
    {"Undo", "", work(gfBindEditUndo), integer(-1)},
    {"CanUndo", "", work(gfBindEditCanUndo), {VM_T_BOOLEAN, VMB_AS_IS, 0}},
    {"LineCount", "", work(gfBindEditLineCount), integer(-1)},
    {"Position", "", work(gfBindEditSelectedStart), integer(-1)},
    {"SelectedStart", "", work(gfBindEditSelectedStart), integer(-1)},
    {"SelectedLength", "", work(gfBindEditSelectedLength), integer(-1)},
    {"SelectedLine", "", work(gfBindEditSelectedLine), integer(-1)},
    {"SelectedText", "", work(gfBindEditSelectedText), STRING},
    {"TextLine", "", work(gfBindEditTextLine), STRING},
    /* column properties */
    {"GetFormat", "c", work(gfBindGetFormat), STRING},
    {"SetFormat", "cs", entry<gfSetColumnFormat>, ONE_OR_MINUS},
    {"GetValidate", "c", work(gfBindGetValidate), STRING},
    {"SetValidate", "cs", entry<gfSetColumnValidation>, ONE_OR_MINUS},
    {"GetValue", "ci", work(gfBindGetValue), STRING},
    {"SetValue", "cis", work(set_value), ONE_OR_MINUS},
    {"ClearValues", "c", entry<gfResetColumnValues>, ONE_OR_MINUS},
    /* retrieve, update and transactions */
    {"Retrieve", "*", work(gfBindRetrieve), set(VM_T_LONG, -1), VMB_RUNS_ON_NULL | VMB_RUNS_WITHOUT_TARGET,
     VM_RESTRICT_DATABASE},
    {"Update", "?bb", work(update), ONE_OR_MINUS, 0, VM_RESTRICT_DATABASE},
    {"SetTrans", "O", work(gfBindSetTrans), ONE_OR_MINUS, 0, VM_RESTRICT_DATABASE},
    {"GetTrans", "o", work(gfBindGetTrans), ONE_OR_MINUS},
    {"SetTransObject", "O", work(gfBindSetTransObject), ONE_OR_MINUS, 0, VM_RESTRICT_DATABASE},
    {"ResetTransObject", "", entry<gfResetTrans>, ONE_OR_MINUS, 0, VM_RESTRICT_DATABASE},
    {"DBCancel", "", entry<gfDBCancel>, INT_OR_MINUS},
    {"DBErrorCode", "", work(db_error_code), long_of(0)},
    {"DBErrorMessage", "", work(gfBindDBErrorMessage), STRING},
    {"GetSQLSelect", "", work(gfBindGetSQLSelect), STRING},
    {"SetSQLSelect", "s", send(GFM_SETSQLSELECT, 0, 1), ONE_OR_MINUS, VMB_NULL_TEXT_SKIPS},
    {"GetSQLPreview", "", work(get_sql_preview), STRING},
    {"SetSQLPreview", "s", entry<gfSQLSetSyntax>, ONE_OR_MINUS, VMB_NULL_TEXT_SKIPS},
    /* references written back whatever they held */
    {"GetUpdateStatus", "RlRi", work(gfBindGetUpdateStatus), ONE_OR_MINUS, VMB_RUNS_ON_NULL},
    {"ResetUpdate", "", entry<gfClearOriginalValues>, ONE_OR_MINUS},
    {"ReselectRow", "l", send(GFM_RESELECTROW, 0, 1), INT_OR_MINUS},
    {"Reset", "", send(GFM_RESET), ONE_IF_POSITIVE},
    /* rows */
    {"InsertRow", "l", send(GFM_INSERTROW, 0, 1), long_of(-1)},
    {"DeleteRow", "l", send(GFM_DELETEROW, 0, 1), INT_OR_MINUS},
    {"RowsCopy", "lleOle", work(gfBindRowsCopy), ONE_OR_MINUS},
    {"RowsMove", "lleOle", work(gfBindRowsMove), ONE_OR_MINUS},
    {"RowsDiscard", "lle", entry<gfRowsDiscard>, ONE_OR_MINUS},
    {"RowCount", "", send(GFM_ROWCOUNT), long_of(0)},
    {"DeletedCount", "", send(GFM_DELETEDCOUNT), long_of(0)},
    {"FilteredCount", "", send(GFM_FILTEREDCOUNT), long_of(0)},
    {"ModifiedCount", "", send(GFM_MODIFIEDCOUNT), long_of(0)},
    {"GetRowId", "l?e", entry<gfRowIdFromRow>, long_of(0), VMB_THIS_NULL_ONLY},
    {"GetRowFromId", "l?e", entry<gfRowFromRowId>, long_of(0), VMB_THIS_NULL_ONLY},
    {"Find", "sll", entry<gfFind>, long_of(-1)},
    {"FindGroupChange", "li", entry<gfFindGroupChange>, long_of(-1)},
    {"FindRequired", "eRlRiRsb", work(gfBindFindRequired), ONE_IF_ZERO},
    {"GroupCalc", "", entry<gfGroupCalc>, ONE_OR_MINUS},
    {"Sort", "", send(GFM_SORT), ONE_OR_MINUS},
    {"SetSort", "s", send(GFM_SETSORT, 0, 1), ONE_OR_MINUS, VMB_NULL_TEXT_SKIPS},
    /* a failed filter answers -1: reporting it as done would hide the failure */
    {"Filter", "", send(GFM_FILTER), ONE_OR_MINUS},
    {"SetFilter", "s", send(GFM_SETFILTER, 0, 1), ONE_OR_MINUS, VMB_NULL_TEXT_SKIPS},
    {"SelectRow", "lb", work(select_row), ONE_OR_MINUS},
    {"IsSelected", "l", send(GFM_ISSELECTED, 0, 1), POSITIVE},
    {"GetSelectedRow", "l", send(GFM_GETSELECTEDROW, 0, 1), LONG_OR_MINUS},
    {"GetClickedRow", "", send(GFM_GETCLICKEDROW), LONG_OR_MINUS},
    {"GetClickedColumn", "", send(GFM_GETCLICKEDCOLUMN), INT_OR_MINUS},
    /* a scroll that fails answers -1, not 1 */
    {"ScrollToRow", "l", send(GFM_SCROLLTOROW, 0, 1), ONE_OR_MINUS},
    {"ScrollNextRow", "", send(GFM_SCROLLNEXTROW), LONG_OR_MINUS},
    {"ScrollPriorRow", "", send(GFM_SCROLLPRIORROW), LONG_OR_MINUS},
    {"ScrollNextPage", "", send(GFM_SCROLLNEXTPAGE), LONG_OR_MINUS},
    {"ScrollPriorPage", "", send(GFM_SCROLLPRIORPAGE), LONG_OR_MINUS},
    {"SetTabOrder", "ci", send(GFM_SETTABORDER, 1, 2), INT_OR_MINUS},
    {"GetBorderStyle", "c", send(GFM_GETBORDERSTYLE, 1), enumerated(GF_BORDER_STYLE_TYPE)},
    {"SetBorderStyle", "ce", send(GFM_SETBORDERSTYLE, 1, 2), ONE_OR_MINUS},
    {"SetRow", "l", work(set_row), ONE_OR_MINUS},
    {"SetColumn", "c", work(set_column), ONE_OR_MINUS},
    {"GetText", "", work(gfBindGetText), STRING},
    {"SetText", "s", entry<gfSetCurrentText>, ONE_OR_MINUS},
    {"GetBandAtPointer", "", work(gfBindGetBandAtPointer), STRING},
    {"GetObjectAtPointer", "", work(gfBindGetObjectAtPointer), STRING},
    {"SetDetailHeight", "lll", entry<gfSetDetailHeight>, ONE_OR_MINUS},
    {"SetPosition", "ssb", entry<gfPosition>, ONE_IF_ZERO},
    /* definition, shared rows and HTML */
    {"Describe", "s", work(gfBindDescribe), STRING},
    {"Modify", "s", work(gfBindModify), STRING, VMB_UNGROUPED},
    {"SyntaxFromSQL", "ssRs", work(gfBindSyntaxFromSQL), STRING, VMB_RUNS_WITHOUT_TARGET},
    {"ShareData", "O", work(gfBindShareData), ONE_IF_ZERO},
    {"ShareDataOff", "", entry<gfShareDataOff>, ONE_IF_ZERO},
    {"OleActivate", "lci", entry<gfOleActivateItem>, ONE_OR_MINUS},
    {"GenerateHTMLForm", "RsRss?lliie", work(gfBindGenerateHTMLForm), ONE_OR_MINUS},
    {"GetMessageText", "", work(gfBindGetMessageText), STRING},
    /* a posted page action and its context, replayed (the answer as it comes) */
    {"SetHTMLAction", "ss", entry<gfSetHTMLAction>, integer(-1)},
    /* print, save and import; the imports read their own arguments */
    {"Print", "?b", work(gfBindPrint), ONE_OR_MINUS, 0, VM_RESTRICT_DATABASE},
    {"PrintCancel", "", work(gfBindPrintCancel), integer(-1), 0, VM_RESTRICT_PRINT_CANCEL},
    {"SaveAs", "?seb", work(gfBindSaveAs), ONE_OR_MINUS, 0, VM_RESTRICT_ANY},
    {"SaveAsAscii", "?ssss", work(gfBindSaveAsAscii), ONE_OR_MINUS, VMB_RUNS_ON_NULL, VM_RESTRICT_ANY},
    {"ImportClipboard", "*", work(gfBindImportClipboard), long_of(-1)},
    {"ImportString", "*", work(gfBindImportString), long_of(-1)},
    {"ImportFile", "*", work(gfBindImportFile), long_of(-1), 0, VM_RESTRICT_ANY},
    /* state blobs: a blob, or its text in a string */
    {"GetChanges", "Ra?s", work(gfBindGetChanges), long_of(-1)},
    {"SetChanges", "a?e", work(gfBindSetChanges), integer(-1)},
    {"GetFullState", "Ra", work(gfBindGetFullState), long_of(-1)},
    {"SetFullState", "a", work(gfBindSetFullState), integer(-1)},
    {"GetStateStatus", "Rb", work(gfBindGetStateStatus), integer(-1)},
    /* child controls */
    {"GetChild", "sRo", work(gfBindGetChild), ONE_OR_MINUS},
};

/* The position of method's row, found when the exports compile (an export without its row
 * does not compile). */
consteval size_t row_named(std::string_view method) {
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; i++)
    if (method == rows[i].method) return i;
  throw "a binding without its row";
}
/* Row n as an object of its own, the runner's template argument (compilers differ on
 * taking an element of an array as one). */
template <size_t n>
constexpr VmBindRow row_at = rows[n];

}  // namespace

/* ---- The exports -------------------------------------------------------------------------- */

/* Every binding's method, each once: its export GF_<method> is defined from it. */
#define GF_BINDINGS(X)                                                                            \
  X(GetItemString) X(GetItemNumber) X(GetItemDecimal) X(GetItemDate) X(GetItemTime)               \
  X(GetItemDateTime) X(SetItem) X(GetItemStatus) X(SetItemStatus) X(GetNextModified) X(GetRow)    \
  X(GetColumn) X(GetColumnName) X(AcceptText) X(GetFormat) X(SetFormat) X(GetValidate)            \
  X(Clear) X(Copy) X(Cut) X(Paste) X(ReplaceText) X(Scroll) X(SelectText) X(Undo) X(CanUndo)     \
  X(LineCount) X(Position) X(SelectedStart) X(SelectedLength) X(SelectedLine) X(SelectedText)     \
  X(TextLine)                                                                                     \
  X(SetValidate) X(GetValue) X(SetValue) X(ClearValues) X(Retrieve) X(Update) X(SetTrans)         \
  X(GetTrans) X(SetTransObject) X(ResetTransObject) X(DBCancel) X(DBErrorCode) X(DBErrorMessage)  \
  X(GetSQLSelect) X(SetSQLSelect) X(GetSQLPreview) X(SetSQLPreview) X(GetUpdateStatus)            \
  X(ResetUpdate) X(ReselectRow) X(Reset) X(InsertRow) X(DeleteRow) X(RowsCopy) X(RowsMove)        \
  X(Describe) X(Modify) X(SyntaxFromSQL) X(ShareData) X(ShareDataOff) X(OleActivate)              \
  X(GenerateHTMLForm) X(GetMessageText) X(SetHTMLAction) X(Print) X(PrintCancel) X(SaveAs) X(SaveAsAscii)          \
  X(ImportClipboard) X(ImportString) X(ImportFile) X(GetChanges) X(SetChanges) X(GetFullState)    \
  X(SetFullState) X(GetStateStatus)                                                               \
  X(RowsDiscard) X(RowCount) X(DeletedCount) X(FilteredCount) X(ModifiedCount) X(GetRowId)        \
  X(GetRowFromId) X(Find)                                                                         \
  X(FindGroupChange) X(FindRequired) X(GroupCalc) X(Sort) X(SetSort) X(Filter) X(SetFilter)       \
  X(SelectRow) X(IsSelected) X(GetSelectedRow) X(GetClickedRow) X(GetClickedColumn)               \
  X(ScrollToRow) X(ScrollNextRow) X(ScrollPriorRow) X(ScrollNextPage) X(ScrollPriorPage)          \
  X(SetTabOrder) X(GetBorderStyle) X(SetBorderStyle) X(SetRow) X(SetColumn) X(GetText)            \
  X(SetText) X(GetBandAtPointer) X(GetObjectAtPointer) X(SetDetailHeight) X(SetPosition)        \
  X(GetChild)

#define GF_BINDING_EXPORT(method) \
  int GF_##method(VmCall* call, int32_t count) { return gfBindingCall<row_at<row_named(#method)>>(call, count); }
GF_BINDINGS(GF_BINDING_EXPORT)

#define GF_BINDING_ENTRY(method) {&row_at<row_named(#method)>, GF_##method},
static const GFBindingExport exports[] = {GF_BINDINGS(GF_BINDING_ENTRY)};
static_assert(sizeof exports / sizeof exports[0] == sizeof rows / sizeof rows[0], "a row without its export");

const GFBindingExport* gfBindingExports(size_t* count) {
  *count = sizeof exports / sizeof exports[0];
  return exports;
}
