/* bind_rows.cpp - the script bindings of rows: insert, delete, copy, move and discard, the
 * counts per buffer, finds, sort and filter, selection, scrolling, tab order and border
 * styles, the current row and column, the editor's text and what lies under the pointer.
 * Most send one private message to the window; those without arguments are rows of one
 * table. */
#include "api/binding.h"
#include "model/codes.h"

/* ---- Messages without arguments -------------------------------------------------------- */

/* How a binding answers its message's reply. */
enum Answer {
  ANSWER_COUNT,                           /* long: the reply; 0 without a control */
  ANSWER_LONG_OR_MINUS,                   /* long: the reply, -1 when negative */
  ANSWER_INT_OR_MINUS,                    /* integer: the reply, -1 when negative */
  ANSWER_ONE_OR_MINUS                     /* integer 1, or -1 when negative */
};

/* Sends message and answers its reply as answer says. */
static int message_binding(VmCall* call, int32_t count, const char* method, UINT message, Answer answer) {
  return gfBindingRun([&] {
    GFBinding b(call, count, method);
    bool sent = !b.skip();
    LRESULT r = sent ? b.send(message) : -1;
    switch (answer) {
      case ANSWER_COUNT: vm_return_long(call, sent ? (int32_t)r : 0, b.null()); break;
      case ANSWER_LONG_OR_MINUS: vm_return_long(call, r < 0 ? -1 : (int32_t)r, b.null()); break;
      case ANSWER_INT_OR_MINUS: vm_return_int(call, (int16_t)(r < 0 ? -1 : r), b.null()); break;
      case ANSWER_ONE_OR_MINUS: b.one_or_minus(r); break;
    }
    return 1;
  });
}

int GF_RowCount(VmCall* c, int32_t n) { return message_binding(c, n, "RowCount", GFM_ROWCOUNT, ANSWER_COUNT); }
int GF_DeletedCount(VmCall* c, int32_t n) { return message_binding(c, n, "DeletedCount", GFM_DELETEDCOUNT, ANSWER_COUNT); }
int GF_FilteredCount(VmCall* c, int32_t n) { return message_binding(c, n, "FilteredCount", GFM_FILTEREDCOUNT, ANSWER_COUNT); }
int GF_ModifiedCount(VmCall* c, int32_t n) { return message_binding(c, n, "ModifiedCount", GFM_MODIFIEDCOUNT, ANSWER_COUNT); }
int GF_Sort(VmCall* c, int32_t n) { return message_binding(c, n, "Sort", GFM_SORT, ANSWER_ONE_OR_MINUS); }
/* a failed filter answers -1: reporting it as done would hide the failure */
int GF_Filter(VmCall* c, int32_t n) { return message_binding(c, n, "Filter", GFM_FILTER, ANSWER_ONE_OR_MINUS); }
int GF_GetClickedRow(VmCall* c, int32_t n) { return message_binding(c, n, "GetClickedRow", GFM_GETCLICKEDROW, ANSWER_LONG_OR_MINUS); }
int GF_GetClickedColumn(VmCall* c, int32_t n) {
  return message_binding(c, n, "GetClickedColumn", GFM_GETCLICKEDCOLUMN, ANSWER_INT_OR_MINUS);
}
int GF_ScrollNextRow(VmCall* c, int32_t n) { return message_binding(c, n, "ScrollNextRow", GFM_SCROLLNEXTROW, ANSWER_LONG_OR_MINUS); }
int GF_ScrollPriorRow(VmCall* c, int32_t n) { return message_binding(c, n, "ScrollPriorRow", GFM_SCROLLPRIORROW, ANSWER_LONG_OR_MINUS); }
int GF_ScrollNextPage(VmCall* c, int32_t n) { return message_binding(c, n, "ScrollNextPage", GFM_SCROLLNEXTPAGE, ANSWER_LONG_OR_MINUS); }
int GF_ScrollPriorPage(VmCall* c, int32_t n) {
  return message_binding(c, n, "ScrollPriorPage", GFM_SCROLLPRIORPAGE, ANSWER_LONG_OR_MINUS);
}

/* ---- Messages of one row argument ---------------------------------------------------------- */

/* Reads long row and sends message with it in lParam (and wp); answers as answer says. */
static int row_binding(VmCall* call, int32_t count, const char* method, UINT message, Answer answer) {
  return gfBindingRun([&] {
    GFBinding b(call, count, method);
    int n;
    int32_t row = vm_arg_long(call, &n);
    LRESULT r = b.skip() ? -1 : b.send(message, 0, row);
    switch (answer) {
      case ANSWER_LONG_OR_MINUS: vm_return_long(call, r < 0 ? -1 : (int32_t)r, b.null()); break;
      case ANSWER_INT_OR_MINUS: vm_return_int(call, (int16_t)(r < 0 ? -1 : r), b.null()); break;
      default: b.one_or_minus(r); break;
    }
    return 1;
  });
}

int GF_DeleteRow(VmCall* c, int32_t n) { return row_binding(c, n, "DeleteRow", GFM_DELETEROW, ANSWER_INT_OR_MINUS); }
int GF_GetSelectedRow(VmCall* c, int32_t n) {
  return row_binding(c, n, "GetSelectedRow", GFM_GETSELECTEDROW, ANSWER_LONG_OR_MINUS);
}
/* a scroll that fails answers -1, not 1 */
int GF_ScrollToRow(VmCall* c, int32_t n) { return row_binding(c, n, "ScrollToRow", GFM_SCROLLTOROW, ANSWER_ONE_OR_MINUS); }

int GF_InsertRow(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "InsertRow");
    int n;
    int32_t row = vm_arg_long(call, &n);
    vm_return_long(call, b.skip() ? -1 : (int32_t)b.send(GFM_INSERTROW, 0, row), b.null());
    return 1;
  });
}

int GF_IsSelected(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "IsSelected");
    int n;
    int32_t row = vm_arg_long(call, &n);
    vm_return_bool(call, !b.skip() && b.send(GFM_ISSELECTED, 0, row) > 0, b.null());
    return 1;
  });
}

int GF_SelectRow(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "SelectRow");
    int n;
    int32_t row = vm_arg_long(call, &n);
    int select = vm_arg_int(call, &n);
    b.one_or_minus(b.skip() ? -1 : b.send(GFM_SELECTROW, select ? 1 : 0, row));
    return 1;
  });
}

/* ---- Row ranges ------------------------------------------------------------------------------ */

/* RowsCopy and RowsMove: long start, long end, buffer from, object target, long before,
 * buffer to; a null target raises 20502. */
static int rows_move(VmCall* call, int32_t count, const char* method, int mode) {
  return gfBindingRun([&] {
    GFBinding b(call, count, method);
    int n;
    int32_t first = vm_arg_long(call, &n);
    int32_t last = vm_arg_long(call, &n);
    int16_t from = vm_arg_enum(call, &n);
    VmObject* target;
    vm_arg_object(call, &target, &n);
    if (!target) vm_raise_error(call, VM_ERR_NULL_OBJECT);
    int32_t before = vm_arg_long(call, &n);
    int16_t to = vm_arg_enum(call, &n);
    HWND into = target ? vm_object_hwnd(call, target) : nullptr;
    b.one_or_minus(b.skip() || !into ? -1 : gfRowsMove(b.window, first, last, from, into, before, to, mode));
    return 1;
  });
}

int GF_RowsCopy(VmCall* c, int32_t n) { return rows_move(c, n, "RowsCopy", 2); }
int GF_RowsMove(VmCall* c, int32_t n) { return rows_move(c, n, "RowsMove", 1); }

int GF_RowsDiscard(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "RowsDiscard");
    int n;
    int32_t first = vm_arg_long(call, &n);
    int32_t last = vm_arg_long(call, &n);
    int16_t buffer = vm_arg_enum(call, &n);
    b.one_or_minus(b.skip() ? -1 : gfRowsDiscard(b.window, first, last, buffer));
    return 1;
  });
}

/* ---- Finds ------------------------------------------------------------------------------------ */

int GF_Find(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "Find");
    int n;
    WCHAR* text = (WCHAR*)vm_arg_string(call, &n);
    int32_t start = vm_arg_long(call, &n);
    int32_t end = vm_arg_long(call, &n);
    vm_return_long(call, b.skip() ? -1 : gfFind(b.window, text, start, end), b.null());
    vm_mem_free(call->heap, text);
    return 1;
  });
}

int GF_FindGroupChange(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "FindGroupChange");
    int n;
    int32_t row = vm_arg_long(call, &n);
    int16_t level = vm_arg_int(call, &n);
    vm_return_long(call, b.skip() ? -1 : gfFindGroupChange(b.window, row, level), b.null());
    return 1;
  });
}

int GF_FindRequired(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "FindRequired");
    int n;
    int16_t buffer = vm_arg_enum(call, &n);
    VmValue* row_ref = vm_arg_ref(call, &n);
    VmValue* column_ref = vm_arg_ref(call, &n);
    VmValue* name_ref = vm_arg_ref(call, &n);
    int updatable = vm_arg_int(call, &n);
    int r = -1;
    if (!b.skip()) {
      int32_t row = vm_value_to_long(vm_ref_value(row_ref));
      int16_t column = vm_value_to_int(vm_ref_value(column_ref));
      WCHAR name[GF_FIND_REQUIRED_NAME_MAX + 1];
      r = gfFindRequired(b.window, buffer, &row, &column, name, updatable);
      if (r == 0) {
        vm_ref_set_long(call, row_ref, row);
        vm_ref_set_int(call, column_ref, column);
        vm_ref_set_string(call, name_ref, name);
      }
    }
    vm_return_int(call, r == 0 ? 1 : -1, b.null());
    return 1;
  });
}

int GF_GroupCalc(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GroupCalc");
    b.one_or_minus(b.skip() ? -1 : gfGroupCalc(b.window));
    return 1;
  });
}

/* ---- Sort and filter texts -------------------------------------------------------------------- */

/* SetSort and SetFilter: a null text answers -1 and sends nothing. */
static int text_message(VmCall* call, int32_t count, const char* method, UINT message) {
  return gfBindingRun([&] {
    GFBinding b(call, count, method);
    int n;
    WCHAR* text = (WCHAR*)vm_arg_string(call, &n);
    b.one_or_minus(b.skip() || !text ? -1 : b.send(message, 0, (LPARAM)text));
    vm_mem_free(call->heap, text);
    return 1;
  });
}

int GF_SetSort(VmCall* c, int32_t n) { return text_message(c, n, "SetSort", GFM_SETSORT); }
int GF_SetFilter(VmCall* c, int32_t n) { return text_message(c, n, "SetFilter", GFM_SETFILTER); }

/* ---- Tab order and border styles -------------------------------------------------------------- */

int GF_SetTabOrder(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetTabOrder");
    int16_t column;
    LRESULT r = -1;
    if (b.column(&column)) {
      int n;
      int16_t order = vm_arg_int(call, &n);
      if (!b.skip()) r = b.send(GFM_SETTABORDER, (WPARAM)column, order);
    }
    vm_return_int(call, (int16_t)(r < 0 ? -1 : r), b.null());
    return 1;
  });
}

#define GF_BORDER_STYLE_TYPE 0x4004       /* the script's border-style enumeration */

int GF_GetBorderStyle(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetBorderStyle");
    int16_t column;
    LRESULT r = -1;
    if (b.column(&column) && !b.skip()) r = b.send(GFM_GETBORDERSTYLE, (WPARAM)column);
    vm_return_enum(call, GF_BORDER_STYLE_TYPE, (int16_t)(r < 0 ? 0 : r), b.null() || r < 0);
    return 1;
  });
}

int GF_SetBorderStyle(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetBorderStyle");
    int16_t column;
    LRESULT r = -1;
    if (b.column(&column)) {
      int n;
      int16_t style = vm_arg_enum(call, &n);
      if (!b.skip()) r = b.send(GFM_SETBORDERSTYLE, (WPARAM)column, style);
    }
    b.one_or_minus(r);
    return 1;
  });
}

/* ---- Current cell, editor text, pointer ------------------------------------------------------- */

int GF_SetRow(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetRow");
    int n;
    int32_t row = vm_arg_long(call, &n);
    LRESULT column = b.skip() ? 0 : b.send(GFM_GETCOLUMN, 0);
    b.one_or_minus(b.skip() ? -1 : gfSetCurrentRowCol(b.window, row, (int16_t)(column < 0 ? 0 : column)));
    return 1;
  });
}

int GF_SetColumn(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetColumn");
    int16_t column;
    int r = -1;
    if (b.column(&column) && !b.skip()) r = gfSetCurrentRowCol(b.window, (int32_t)b.send(GFM_GETROW), column);
    b.one_or_minus(r);
    return 1;
  });
}

int GF_GetText(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetText");
    gfBindingReturnText(b, b.skip() ? 0 : gfGetCurrentTextLength(b.window), 32767,
                        [&](WCHAR* text, int16_t max) { return gfGetCurrentText(b.window, text, max); });
    return 1;
  });
}

int GF_SetText(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetText");
    int n;
    WCHAR* text = (WCHAR*)vm_arg_string(call, &n);
    b.one_or_minus(b.skip() ? -1 : gfSetCurrentText(b.window, text));
    vm_mem_free(call->heap, text);
    return 1;
  });
}

/* GetBandAtPointer and GetObjectAtPointer: a name of at most 255 characters. */
static int at_pointer(VmCall* call, int32_t count, const char* method, int (*read)(HWND, WCHAR*)) {
  return gfBindingRun([&] {
    GFBinding b(call, count, method);
    WCHAR text[256] = {0};
    if (!b.skip() && read(b.window, text) < 0) text[0] = 0;
    text[255] = 0;
    vm_return_string(call, text, b.null(), 1);
    return 1;
  });
}

int GF_GetBandAtPointer(VmCall* c, int32_t n) { return at_pointer(c, n, "GetBandAtPointer", gfGetBandUnderMouse); }
int GF_GetObjectAtPointer(VmCall* c, int32_t n) { return at_pointer(c, n, "GetObjectAtPointer", gfGetObjectUnderMouse); }

/* ---- Presentation ----------------------------------------------------------------------------- */

int GF_SetDetailHeight(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetDetailHeight");
    int n;
    int32_t first = vm_arg_long(call, &n);
    int32_t last = vm_arg_long(call, &n);
    int32_t height = vm_arg_long(call, &n);
    b.one_or_minus(b.skip() ? -1 : gfSetDetailHeight(b.window, first, last, height));
    return 1;
  });
}

int GF_SetPosition(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetPosition");
    int n;
    WCHAR* object = (WCHAR*)vm_arg_string(call, &n);
    WCHAR* band = (WCHAR*)vm_arg_string(call, &n);
    int front = vm_arg_int(call, &n);
    int r = b.skip() ? -1 : gfPosition(b.window, object, band, front);
    vm_return_int(call, r == 0 ? 1 : -1, b.null());
    vm_mem_free(call->heap, object);
    vm_mem_free(call->heap, band);
    return 1;
  });
}
