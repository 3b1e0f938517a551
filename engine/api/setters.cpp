/* setters.cpp - storing one item of a primary row through the C interface from a typed
 * value: the seven setters with their conversions by column type, the work after a set,
 * and the row and column status setter. A control that shows another's rows does its work
 * on the owner of the data. */
#include <float.h>
#include <math.h>

#include "api/frame.h"
#include "data/groups.h"
#include "data/query.h"
#include "edit/edit.h"
#include "view/report_layout.h"
#include "view/view.h"

/* Rich-text presentation: the field of (wParam column, lParam row) shows its new value. */
#define GF_RTC_FIELD_CHANGED 3102

/* A new stored value of the column's type built from the caller's: 0 with *out set (NULL
 * for a null), or -5 for a value that has no form in the column's type (NaN). */
typedef int (*GFValueBuilder)(GFControl* control, const GFColumn* column, const void* in, void** out);

/* A new heap block holding size bytes of value. */
static void* new_value(GFControl* control, const void* value, size_t size) {
  void* block = vm_mem_alloc(control->heap, size, control->group);
  if (!block) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  memcpy(block, value, size);
  return block;
}

/* A double held at the ends of a 32-bit range (the fraction dropped); NaN is refused. */
static int to_long(double v, int32_t* out) {
  if (isnan(v)) return GF_BAD_ARGUMENT;
  *out = v <= -2147483648.0 ? INT32_MIN : v >= 2147483647.0 ? INT32_MAX : (int32_t)v;
  return 0;
}
static int to_ulong(double v, uint32_t* out) {
  if (isnan(v)) return GF_BAD_ARGUMENT;
  *out = v <= 0 ? 0u : v >= 4294967295.0 ? UINT32_MAX : (uint32_t)v;
  return 0;
}
static int to_real(double v, float* out) {
  if (isnan(v)) return GF_BAD_ARGUMENT;
  *out = v <= -FLT_MAX ? -FLT_MAX : v >= FLT_MAX ? FLT_MAX : (float)v;
  return 0;
}

/* Builds the column's value from a double (the double, long, real and ulong setters all go
 * through their exact double, which each of their types fits), with the decimal built
 * unrounded. */
static int from_double(GFControl* control, const GFColumn* column, double v, void** out) {
  switch (column->type) {
    case GF_TYPE_NUMBER: *out = new_value(control, &v, sizeof v); return 0;
    case GF_TYPE_DECIMAL: {
      VmDecimal d;
      if (vm_decimal_from_double(&d, v)) return GF_BAD_ARGUMENT;
      *out = new_value(control, &d, sizeof d);
      return 0;
    }
    case GF_TYPE_REAL: {
      float f;
      if (int bad = to_real(v, &f)) return bad;
      *out = new_value(control, &f, sizeof f);
      return 0;
    }
    case GF_TYPE_LONG: {
      int32_t l;
      if (int bad = to_long(v, &l)) return bad;
      *out = new_value(control, &l, sizeof l);
      return 0;
    }
    default: {
      uint32_t u;
      if (int bad = to_ulong(v, &u)) return bad;
      *out = new_value(control, &u, sizeof u);
      return 0;
    }
  }
}

static int build_double(GFControl* control, const GFColumn* column, const void* in, void** out) {
  return from_double(control, column, *(const double*)in, out);
}
static int build_real(GFControl* control, const GFColumn* column, const void* in, void** out) {
  float f = *(const float*)in;
  if (column->type == GF_TYPE_DECIMAL) {
    VmDecimal d;
    if (vm_decimal_from_real(&d, f)) return GF_BAD_ARGUMENT;
    *out = new_value(control, &d, sizeof d);
    return 0;
  }
  return from_double(control, column, (double)f, out);
}
/* The long and ulong setters: the 32 bits copied between the two integer types. */
static int build_integer(GFControl* control, const GFColumn* column, const void* in, void** out,
                         bool is_unsigned) {
  int32_t s = *(const int32_t*)in;
  uint32_t u = *(const uint32_t*)in;
  if (column->type == GF_TYPE_LONG || column->type == GF_TYPE_ULONG) {
    *out = new_value(control, in, 4);
    return 0;
  }
  if (column->type == GF_TYPE_DECIMAL) {
    VmDecimal d;
    if (is_unsigned) vm_decimal_from_ulong(&d, u);
    else vm_decimal_from_long(&d, s);
    *out = new_value(control, &d, sizeof d);
    return 0;
  }
  return from_double(control, column, is_unsigned ? (double)u : (double)s, out);
}
static int build_long(GFControl* control, const GFColumn* column, const void* in, void** out) {
  return build_integer(control, column, in, out, false);
}
static int build_ulong(GFControl* control, const GFColumn* column, const void* in, void** out) {
  return build_integer(control, column, in, out, true);
}
/* Only this setter rounds a decimal to the column's decimals. */
static int build_decimal(GFControl* control, const GFColumn* column, const void* in, void** out) {
  const VmDecimal* d = (const VmDecimal*)in;
  switch (column->type) {
    case GF_TYPE_DECIMAL: {
      VmDecimal rounded;
      vm_decimal_round(&rounded, d, column->decimals);
      *out = new_value(control, &rounded, sizeof rounded);
      return 0;
    }
    case GF_TYPE_NUMBER: return from_double(control, column, vm_decimal_to_double(d), out);
    case GF_TYPE_REAL: {
      float f = vm_decimal_to_real(d);
      *out = new_value(control, &f, sizeof f);
      return 0;
    }
    case GF_TYPE_LONG: {
      int32_t l = vm_decimal_to_long(d);
      *out = new_value(control, &l, sizeof l);
      return 0;
    }
    default: {
      uint32_t u = vm_decimal_to_ulong(d);
      *out = new_value(control, &u, sizeof u);
      return 0;
    }
  }
}
static int build_text(GFControl* control, const GFColumn*, const void* in, void** out) {
  *out = vm_mem_strdup(control->heap, (const WCHAR*)in, control->group);
  if (!*out) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  return 0;
}
/* The date and time value fitted to the column: a date keeps no time, a time no date, and a
 * datetime given a date alone gets midnight. */
static int build_datetime(GFControl* control, const GFColumn* column, const void* in, void** out) {
  VmDateTime v = *(const VmDateTime*)in;
  if (column->type == GF_TYPE_DATE) {
    v.hour = VM_NO_TIME;
  } else if (column->type == GF_TYPE_TIME) {
    v.year = VM_NO_DATE;
  } else if (v.hour == VM_NO_TIME) {
    v.hour = v.minute = v.second = 0;
    v.microseconds = 0;
  }
  *out = new_value(control, &v, sizeof v);
  return 0;
}

static bool is_number_type(int type) {
  return type == GF_TYPE_NUMBER || (type >= GF_TYPE_DECIMAL && type <= GF_TYPE_ULONG);
}
/* A value made already in the heap of the control that owns the rows (gfSetItemMade): taken
 * as it is, noted as taken so that a set refused before it frees it. */
struct MadeValue {
  void* value;
  bool taken;
};
static int take_made(GFControl*, const GFColumn*, const void* in, void** out) {
  auto* made = (MadeValue*)const_cast<void*>(in);
  made->taken = true;
  *out = made->value;
  return 0;
}

static bool accepts(GFValueBuilder build, int type) {
  if (build == take_made) return true;   /* made for the column by its caller */
  if (build == build_text) return type == GF_TYPE_CHAR || type == GF_TYPE_TIMESTAMP;
  if (build == build_datetime) return type >= GF_TYPE_DATETIME && type <= GF_TYPE_TIME;
  return is_number_type(type);
}

/*
** One set, in the order the setters share: resolve (-5), the owner of shared rows does the
** work, nested bind (-5), column (-2) and type (-4), query mode out, row (-1), the value
** built (NULL in: a null item), stored as a change, recalculated, and shown; query mode
** and the bind are undone on every way out.
*/
static int set_item(HWND window, int32_t row, int column, const void* in, GFValueBuilder build) {
  return gfApiGuard([&] {
    GFResolved resolved;
    if (!gfApiResolve(window, &resolved) || !resolved.table) return GF_BAD_ARGUMENT;
    if (HWND owner = gfApiShareOwner(resolved)) return set_item(owner, row, column, in, build);
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    GFTable* table = frame.table;
    if (column < 1 || column >= table->column_count) return GF_BAD_COLUMN;
    const GFColumn* entry = &table->columns[column];
    if (!accepts(build, entry->type)) return GF_WRONG_TYPE;
    GFQueryModeOut data_rows(frame.control);
    if (row < 1 || row > table->buffers[GF_PRIMARY].count) return GF_BAD_ROW;
    void* value = nullptr;
    if (in)
      if (int bad = build(frame.control, entry, in, &value)) return bad;
    int stored = gfRowChangeValue(frame.control, row - 1, column, value);
    if (stored != 0) return stored > 0 ? GF_BAD_ROW : stored;
    gfItemChangedRecalc(frame.control, row - 1, column);
    if (data_rows.left) return 0;         /* the screen shows criteria: nothing to show */
    bool nested = frame.control->flags_b & GF_FB_NESTED_CHILD;
    if (frame.control->processing == GF_STYLE_RICHTEXT && build == build_text)
      SendMessageW(window, GF_RTC_FIELD_CHANGED, (WPARAM)column, (LPARAM)row);
    else
      gfAfterItemSet(frame.control, row - 1, column);
    gfDropDownChildChanged(frame.control);   /* the owner's cells that show this child's values */
    /* the parent shows the changed rows; a parent that died meanwhile is not touched */
    return nested ? gfNestedSyncToParent(frame.control) : 0;
  });
}

int gfSetItemMade(HWND window, GFControl* owner, int32_t row, int16_t column, void* value) {
  MadeValue made{value, false};
  int answer = set_item(window, row, column, &made, take_made);
  if (!made.taken && gfControlAlive(owner)) vm_mem_free(owner->heap, value);
  return answer;
}

int gfSetItemString(HWND window, int32_t row, int16_t column, const WCHAR* text) {
  return set_item(window, row, column, text, build_text);
}
int gfSetItemDateTime(HWND window, int32_t row, int16_t column, const VmDateTime* value) {
  return set_item(window, row, column, value, build_datetime);
}
int gfSetItemDouble(HWND window, int32_t row, int16_t column, const double* value) {
  return set_item(window, row, column, value, build_double);
}
int gfSetItemDecimal(HWND window, int32_t row, int16_t column, const VmDecimal* value) {
  return set_item(window, row, column, value, build_decimal);
}
int gfSetItemLong(HWND window, int32_t row, int16_t column, const int32_t* value) {
  return set_item(window, row, column, value, build_long);
}
int gfSetItemReal(HWND window, int32_t row, int16_t column, const float* value) {
  return set_item(window, row, column, value, build_real);
}
int gfSetItemULong(HWND window, int32_t row, int16_t column, const uint32_t* value) {
  return set_item(window, row, column, value, build_ulong);
}

/* ---- Status -------------------------------------------------------------------------------- */

int gfSetItemStatus(HWND window, int32_t row, int16_t column, int16_t buffer, int status) {
  return gfApiGuard([&] {
    GFResolved resolved;
    if (!gfApiResolve(window, &resolved) || !resolved.table) return GF_BAD_ARGUMENT;
    if (HWND owner = gfApiShareOwner(resolved))
      return gfSetItemStatus(owner, row, column, buffer, status);
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    GFTable* table = frame.table;
    if (buffer < GF_PRIMARY || buffer > GF_FILTER) return GF_BAD_ARGUMENT;
    if (row < 1 || row > table->buffers[buffer].count) return GF_BAD_ROW;
    if (column < 0 || column >= table->column_count) return GF_BAD_COLUMN;
    int result;
    if (column == 0) {
      result = gfRowSetStatus(frame.control, buffer, row - 1, status) ? GF_BAD_ARGUMENT : 0;
    } else {
      if (status != 0 && status != 1) return GF_BAD_ARGUMENT;
      result = gfItemSetModified(frame.control, buffer, row - 1, column, status) ? GF_BAD_ROW : 0;
    }
    if (result || !(frame.control->flags_b & GF_FB_NESTED_CHILD)) return result;
    return gfNestedSyncToParent(frame.control);
  });
}
