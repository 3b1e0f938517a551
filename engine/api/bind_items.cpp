/* bind_items.cpp - the script bindings of items and their status: the typed getters (a
 * column of another type raises 20512, a failing read 20506, a null item a null result),
 * SetItem converting the script value by the column's type, item status and the next
 * modified row; and the current row and column. */
#include "api/binding.h"
#include "api/frame.h"
#include "data/records.h"
#include "model/codes.h"

/* ---- Typed getters ---------------------------------------------------------------------- */

/* What a getter reads after the column: [buffer], [original]. */
struct ItemPlace {
  int32_t row;
  int16_t column;
  int16_t buffer;
  int original;
};

/* The type of a column as gfGetItemType answers it: a table column's straight from the table
 * (what every item read asks, once per item), computed fields and nested children through
 * the entry. */
static int column_type(GFBinding& b, int16_t column) {
  GFTable* table = b.control->table;
  if (table && column >= 1 && column < table->column_count && !(b.control->flags_b & GF_FB_NESTED_CHILD))
    return (int)table->columns[column].type;
  return gfGetItemType(b.window, column);
}

/*
** Reads row, column, [buffer], [original] and checks the column's type: want itself, or for
** GF_TYPE_NUMBER any number type. False when the work is not done: a null argument, no
** window, a column that does not resolve, or a column of another type (20512 raised).
*/
static bool read_item(GFBinding& b, ItemPlace* p, int want) {
  int n;
  p->row = vm_arg_long(b.call, &n);
  if (!b.column(&p->column)) return false;
  p->buffer = b.has(3) ? vm_arg_enum(b.call, &n) : 0;
  p->original = b.has(4) ? vm_arg_int(b.call, &n) : 0;
  if (b.skip()) return false;
  int type = column_type(b, p->column);
  if (want == GF_TYPE_NUMBER ? !gfBindingNumberType(type) : type != want) {
    vm_raise_error(b.call, VM_ERR_COLUMN_TYPE);
    return false;
  }
  return true;
}

/* The outcome of a C-interface read: true for a value; a null item (-6) sets *null; any other
 * failure raises 20506. */
static bool read_ok(GFBinding& b, int r, int* null) {
  if (r == GF_NULL_VALUE) *null = 1;
  else if (r != 0) vm_raise_error(b.call, VM_ERR_BAD_VALUE);
  return r == 0;
}

int GF_GetItemString(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetItemString");
    ItemPlace p;
    int null = 0;
    WCHAR* text = nullptr;                  /* made in the call heap under the return group */
    int32_t length = 0;
    if (read_item(b, &p, GF_TYPE_CHAR) &&
        read_ok(b, gfGetItemStringEx(b.window, p.row, p.column, &text, 0, p.buffer, p.original, &length,
                                     call->heap, call->return_group), &null) && text) {
      VmValue v{(intptr_t)text, VM_VF_POINTER, VM_T_STRING};
      vm_set_return(call, &v);
      return 1;
    }
    vm_mem_free(call->heap, text);
    vm_return_string(call, u"", b.null() || null, 1);   /* empty when nothing came back */
    return 1;
  });
}

int GF_GetItemNumber(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetItemNumber");
    ItemPlace p;
    double value = -1.0;
    int null = 0;
    if (read_item(b, &p, GF_TYPE_NUMBER) &&
        !read_ok(b, gfApiGetItemDouble(b.window, b.control, p.row, p.column, &value, p.buffer, p.original), &null))
      value = -1.0;
    vm_return_double(call, value, b.null() || null);
    return 1;
  });
}

int GF_GetItemDecimal(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetItemDecimal");
    ItemPlace p;
    int null = 0;
    VmDecimal* d = nullptr;
    if (read_item(b, &p, GF_TYPE_NUMBER) &&
        (d = (VmDecimal*)vm_mem_alloc(call->heap, sizeof(VmDecimal), call->return_group))) {
      vm_decimal_zero(d);
      if (!read_ok(b, gfGetItemDecimal(b.window, p.row, p.column, d, p.buffer, p.original), &null) && !null)
        vm_decimal_zero(d);                 /* a failed read answers zero */
    }
    vm_return_decimal(call, d, b.null() || null || !d);
    return 1;
  });
}

/* The date, time and datetime getters: column type and result type. */
static int get_datetime(VmCall* call, int32_t count, const char* method, int column_type, uint16_t type) {
  return gfBindingRun([&] {
    GFBinding b(call, count, method);
    ItemPlace p;
    int null = 0;
    VmDateTime value{};
    if (read_item(b, &p, column_type))
      read_ok(b, gfGetItemDateTime(b.window, p.row, p.column, &value, p.buffer, p.original), &null);
    vm_return_datetime(call, type, &value, b.null() || null);
    return 1;
  });
}

int GF_GetItemDate(VmCall* call, int32_t count) { return get_datetime(call, count, "GetItemDate", GF_TYPE_DATE, VM_T_DATE); }
int GF_GetItemTime(VmCall* call, int32_t count) { return get_datetime(call, count, "GetItemTime", GF_TYPE_TIME, VM_T_TIME); }
int GF_GetItemDateTime(VmCall* call, int32_t count) {
  return get_datetime(call, count, "GetItemDateTime", GF_TYPE_DATETIME, VM_T_DATETIME);
}

/* ---- SetItem ---------------------------------------------------------------------------- */

/*
** Stores value into the item by the column's type: a text into a string column, a date or
** time into a datetime, date or time column, a number into the number columns, each
** converted; a null value sets null. -1 for an array, a value of another kind or another
** column type; else the setter's answer.
*/
static int set_item(GFBinding& b, int32_t row, int16_t column, const VmValue* value) {
  VmCall* call = b.call;
  if ((value->flags & ~VM_VF_NULL) == VM_VF_ARRAY) return -1;
  bool null = vm_value_is_null(value);
  bool number = vm_type_class(value->type) == 1;
  switch (gfGetItemType(b.window, column)) {
    case GF_TYPE_CHAR: {
      if (value->type != VM_T_STRING) return -1;
      WCHAR* text = (WCHAR*)vm_value_data_copy(call, value);
      int r = gfSetItemString(b.window, row, column, text);
      vm_mem_free(call->heap, text);
      return r;
    }
    case GF_TYPE_NUMBER: {
      if (!number) return -1;
      double x = vm_value_as_double(value);
      return gfSetItemDouble(b.window, row, column, null ? nullptr : &x);
    }
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      if (value->type != VM_T_DATE && value->type != VM_T_TIME && value->type != VM_T_DATETIME) return -1;
      return gfSetItemDateTime(b.window, row, column, null ? nullptr : (const VmDateTime*)value->value);
    }
    case GF_TYPE_DECIMAL: {
      if (!number) return -1;
      VmDecimal* d = null ? nullptr : vm_value_to_decimal(call, value);
      if (!null && !d) return -1;
      int r = gfSetItemDecimal(b.window, row, column, d);
      vm_mem_free(call->heap, d);
      return r;
    }
    case GF_TYPE_REAL: {
      if (!number) return -1;
      float x = vm_value_to_real(value);
      return gfSetItemReal(b.window, row, column, null ? nullptr : &x);
    }
    case GF_TYPE_LONG: {
      if (!number) return -1;
      int32_t x = vm_value_to_long(value);
      return gfSetItemLong(b.window, row, column, null ? nullptr : &x);
    }
    case GF_TYPE_ULONG: {
      if (!number) return -1;
      uint32_t x = vm_value_to_ulong(value);
      return gfSetItemULong(b.window, row, column, null ? nullptr : &x);
    }
    default: return -1;
  }
}

int GF_SetItem(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetItem");
    int n;
    int32_t row = vm_arg_long(call, &n);
    int16_t column;
    int r = -1;
    bool resolved = b.column(&column);
    int null = b.null();                    /* the value's null flag does not count */
    if (resolved) {
      const VmValue* value = vm_arg_value(call);
      if (!null && b.window) r = set_item(b, row, column, value);
    }
    vm_return_int(call, r < 0 ? -1 : 1, null);
    return 1;
  });
}

/* ---- Status ------------------------------------------------------------------------------- */

#define GF_ITEM_STATUS_TYPE 0x4010        /* the script's item-status enumeration */

/* Reads long row, col, buffer; false when the column does not resolve (nothing more read). */
static bool read_status_place(GFBinding& b, ItemPlace* p) {
  int n;
  p->row = vm_arg_long(b.call, &n);
  if (!b.column(&p->column)) return false;
  p->buffer = vm_arg_enum(b.call, &n);
  return true;
}

int GF_GetItemStatus(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetItemStatus");
    ItemPlace p;
    int r = -1;
    if (read_status_place(b, &p) && !b.skip()) r = gfGetItemStatus(b.window, p.row, p.column, p.buffer);
    vm_return_enum(call, GF_ITEM_STATUS_TYPE, (int16_t)(r < 0 ? 0 : r), b.null() || r < 0);
    return 1;
  });
}

int GF_SetItemStatus(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetItemStatus");
    ItemPlace p;
    int r = -1;
    if (read_status_place(b, &p)) {
      int n;
      int16_t status = vm_arg_enum(call, &n);
      if (!b.skip()) r = gfSetItemStatus(b.window, p.row, p.column, p.buffer, status);
    }
    b.one_or_minus(r);
    return 1;
  });
}

int GF_GetNextModified(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetNextModified");
    int n;
    int32_t row = vm_arg_long(call, &n);
    int16_t buffer = vm_arg_enum(call, &n);
    int32_t r = b.skip() ? -1 : gfGetNextModifiedRow(b.window, row, buffer);
    vm_return_long(call, r < 0 ? -1 : r, b.null());
    return 1;
  });
}

/* ---- Current row and column --------------------------------------------------------------- */

int GF_GetRow(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetRow");
    vm_return_long(call, b.skip() ? 0 : (int32_t)b.send(GFM_GETROW), b.null());
    return 1;
  });
}

int GF_GetColumn(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetColumn");
    vm_return_int(call, b.skip() ? 0 : (int16_t)b.send(GFM_GETCOLUMN, 0), b.null());
    return 1;
  });
}

int GF_GetColumnName(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetColumnName");
    const WCHAR* name = b.skip() ? nullptr : (const WCHAR*)b.send(GFM_GETCOLUMN, 1);
    vm_return_string(call, name, b.null(), 0);
    return 1;
  });
}

int GF_AcceptText(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "AcceptText");
    b.one_or_minus(b.skip() ? -1 : b.send(GFM_ACCEPTTEXT));
    return 1;
  });
}
