/* bind_items.cpp - the work of the item bindings that is more than one C call: the typed
 * getters (a column of another type raises 20512, a failing read 20506, a null item a null
 * result) and SetItem converting the script value by the column's type. Their rows, and
 * those of item status and the current cell, are in bind_table.cpp. */
#include "api/binding.h"
#include "api/frame.h"
#include "data/records.h"
#include "model/codes.h"

/* ---- Typed getters ---------------------------------------------------------------------- */

/* The type of a column as gfGetItemType answers it: a table column's straight from the table
 * (what every item read asks, once per item), computed fields and nested children through
 * the entry. */
[[gnu::always_inline]] static inline int column_type(VmBindRun& run, int16_t column) {
  GFControl* control = gfBindingControl(run);
  GFTable* table = control->table;
  if (table && column >= 1 && column < table->column_count && !(control->flags_b & GF_FB_NESTED_CHILD))
    return (int)table->columns[column].type;
  return gfGetItemType(gfBindingWindow(run), column);
}

/* What a getter read: long row, col, [buffer], [original]. */
struct ItemPlace {
  int32_t row;
  int16_t column;
  int16_t buffer;
  int original;
};

/* The place a getter's run read, with the column's type checked: want itself, or for
 * GF_TYPE_NUMBER any number type. False with 20512 raised for a column of another type.
 * Laid out in each getter: it runs once per item read. */
[[gnu::always_inline]] static inline bool typed_place(VmBindRun& run, ItemPlace* p, int want) {
  *p = ItemPlace{run.arg<int32_t>(0), run.arg<int16_t>(1), run.arg<int16_t>(2), run.arg<int>(3)};
  int type = column_type(run, p->column);
  if (want == GF_TYPE_NUMBER ? !gfBindingNumberType(type) : type != want) {
    vm_raise_error(run.call, VM_ERR_COLUMN_TYPE);
    return false;
  }
  return true;
}

/* The outcome of a C-interface read: true for a value; a null item (-6) sets *null; any other
 * failure raises 20506. */
static bool read_ok(VmBindRun& run, int r, int* null) {
  if (r == GF_NULL_VALUE) *null = 1;
  else if (r != 0) vm_raise_error(run.call, VM_ERR_BAD_VALUE);
  return r == 0;
}

intptr_t gfBindGetItemString(VmBindRun& run) {
  VmCall* call = run.call;
  ItemPlace p;
  int null = 0;
  WCHAR* text = nullptr;                  /* made in the call heap under the return group */
  int32_t length = 0;
  if (typed_place(run, &p, GF_TYPE_CHAR) &&
      read_ok(run, gfGetItemStringEx(gfBindingWindow(run), p.row, p.column, &text, 0, p.buffer, p.original, &length,
                                     call->heap, call->return_group), &null) && text) {
    VmValue v{(intptr_t)text, VM_VF_POINTER, VM_T_STRING};
    vm_set_return(call, &v);
    return 0;
  }
  vm_mem_free(call->heap, text);
  vm_return_string(call, u"", run.null || null, 1);   /* empty when nothing came back */
  return 0;
}

intptr_t gfBindGetItemNumber(VmBindRun& run) {
  ItemPlace p;
  double value = -1.0;
  int null = 0;
  if (typed_place(run, &p, GF_TYPE_NUMBER) &&
      !read_ok(run, gfApiGetItemDouble(gfBindingWindow(run), gfBindingControl(run), p.row, p.column, &value, p.buffer,
                                       p.original), &null))
    value = -1.0;
  vm_return_double(run.call, value, run.null || null);
  return 0;
}

intptr_t gfBindGetItemDecimal(VmBindRun& run) {
  VmCall* call = run.call;
  ItemPlace p;
  int null = 0;
  VmDecimal* d = nullptr;
  if (typed_place(run, &p, GF_TYPE_NUMBER) &&
      (d = (VmDecimal*)vm_mem_alloc(call->heap, sizeof(VmDecimal), call->return_group))) {
    vm_decimal_zero(d);
    if (!read_ok(run, gfGetItemDecimal(gfBindingWindow(run), p.row, p.column, d, p.buffer, p.original), &null) && !null)
      vm_decimal_zero(d);                 /* a failed read answers zero */
  }
  vm_return_decimal(call, d, run.null || null || !d);
  return 0;
}

/* The date, time and datetime getters: column type and result type. */
static intptr_t get_datetime(VmBindRun& run, int column_type, uint16_t type) {
  ItemPlace p;
  int null = 0;
  VmDateTime value{};
  if (typed_place(run, &p, column_type))
    read_ok(run, gfGetItemDateTime(gfBindingWindow(run), p.row, p.column, &value, p.buffer, p.original), &null);
  vm_return_datetime(run.call, type, &value, run.null || null);
  return 0;
}

intptr_t gfBindGetItemDate(VmBindRun& run) { return get_datetime(run, GF_TYPE_DATE, VM_T_DATE); }
intptr_t gfBindGetItemTime(VmBindRun& run) { return get_datetime(run, GF_TYPE_TIME, VM_T_TIME); }
intptr_t gfBindGetItemDateTime(VmBindRun& run) { return get_datetime(run, GF_TYPE_DATETIME, VM_T_DATETIME); }

/* ---- SetItem ---------------------------------------------------------------------------- */

/*
** Stores value into the item by the column's type: a text into a string column, a date or
** time into a datetime, date or time column, a number into the number columns, each
** converted; a null value sets null. -1 for an array, a value of another kind or another
** column type; else the setter's answer.
*/
static int set_item(VmCall* call, HWND window, int32_t row, int16_t column, const VmValue* value) {
  if ((value->flags & ~VM_VF_NULL) == VM_VF_ARRAY) return GF_FAILED;
  bool null = vm_value_is_null(value);
  bool number = vm_type_class(value->type) == 1;
  switch (gfGetItemType(window, column)) {
    case GF_TYPE_CHAR: {
      if (value->type != VM_T_STRING) return GF_FAILED;
      WCHAR* text = (WCHAR*)vm_value_data_copy(call, value);
      int r = gfSetItemString(window, row, column, text);
      vm_mem_free(call->heap, text);
      return r;
    }
    case GF_TYPE_NUMBER: {
      if (!number) return GF_FAILED;
      double x = vm_value_as_double(value);
      return gfSetItemDouble(window, row, column, null ? nullptr : &x);
    }
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      if (value->type != VM_T_DATE && value->type != VM_T_TIME && value->type != VM_T_DATETIME) return GF_FAILED;
      return gfSetItemDateTime(window, row, column, null ? nullptr : (const VmDateTime*)value->value);
    }
    case GF_TYPE_DECIMAL: {
      if (!number) return GF_FAILED;
      VmDecimal* d = null ? nullptr : vm_value_to_decimal(call, value);
      if (!null && !d) return GF_FAILED;
      int r = gfSetItemDecimal(window, row, column, d);
      vm_mem_free(call->heap, d);
      return r;
    }
    case GF_TYPE_REAL: {
      if (!number) return GF_FAILED;
      float x = vm_value_to_real(value);
      return gfSetItemReal(window, row, column, null ? nullptr : &x);
    }
    case GF_TYPE_LONG: {
      if (!number) return GF_FAILED;
      int32_t x = vm_value_to_long(value);
      return gfSetItemLong(window, row, column, null ? nullptr : &x);
    }
    case GF_TYPE_ULONG: {
      if (!number) return GF_FAILED;
      uint32_t x = vm_value_to_ulong(value);
      return gfSetItemULong(window, row, column, null ? nullptr : &x);
    }
    default: return GF_FAILED;
  }
}

intptr_t gfBindSetItem(VmBindRun& run) {
  return set_item(run.call, gfBindingWindow(run), run.arg<int32_t>(0), run.arg<int16_t>(1), run.arg<const VmValue*>(2));
}
