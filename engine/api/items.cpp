/* items.cpp - reading one item through the C interface: the readers by type (text under the
 * text-out rule, date and time, double, decimal), an item's length and a column's type, the
 * status of a row or item and the next modified row. Every entry runs in the frame of
 * frame.h; computed fields are read by their numbers from 1001 up once gfGetColumnNumber has
 * named them. The setters are in setters.cpp. */
#include <float.h>
#include <math.h>

#include "api/frame.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "model/objects.h"

/* ---- Checks shared by the entries ------------------------------------------------------- */

/* Whether a type is readable as text: every item type but the blobs. */
static bool text_type(int type) {
  return (type >= GF_TYPE_CHAR && type <= GF_TYPE_TIMESTAMP) ||
         (type >= GF_TYPE_DECIMAL && type <= GF_TYPE_ULONG);
}
static bool number_type(int type) {
  return type == GF_TYPE_NUMBER || (type >= GF_TYPE_DECIMAL && type <= GF_TYPE_ULONG);
}
static bool datetime_type(int type) { return type >= GF_TYPE_DATETIME && type <= GF_TYPE_TIME; }

/* The buffer and row checks: -5 for a buffer code other than 0, 1, 2; -1 for a row outside
 * 1 to the buffer's count; else 0 with *out the row. */
static int find_row(GFTable* table, int buffer, int32_t row, GFRow** out) {
  if (buffer < GF_PRIMARY || buffer > GF_FILTER) return GF_BAD_ARGUMENT;
  const GFRowBuffer& b = table->buffers[buffer];
  if (row < 1 || row > b.count) return GF_BAD_ROW;
  *out = b.rows[row - 1];
  return 0;
}

static bool table_column(const GFTable* table, int column) {
  return column >= 1 && column < table->column_count;
}

static const GFExprNode* value_tree(const GFAttrValue* root) {
  return root->expression ? root->expression : root;
}

/* The item code of a computed field by its expression's result class. */
static int computed_type(const GFComputeObject* compute) {
  switch (compute->expression ? gfExprResultClass(value_tree(compute->expression)) : GF_CLASS_NONE) {
    case GF_CLASS_NUMBER: return GF_TYPE_NUMBER;
    case GF_CLASS_DATE: return GF_TYPE_DATETIME;
    case GF_CLASS_TIME: return GF_TYPE_TIME;
    default: return GF_TYPE_CHAR;
  }
}

/*
** The value of an item, read from the slot the as-retrieved flag chooses (the value as
** retrieved when the row keeps one for the column, else the current one), held for as long
** as the scope lasts: a copy made by the disk row store is given back at its end, on every
** way out.
*/
class ItemValue {
 public:
  ItemValue(GFControl* control, GFTable* table, GFRow* row, int column, int as_retrieved)
      : heap_(control->heap), table_(table), column_(column), slot_(&row->slots[column]) {
    GFItemSlot* old = row->header.old_values;
    if (as_retrieved && old && old[column].kind() != GF_SLOT_UNCHANGED) slot_ = &old[column];
    value = gfItemGet(heap_, table_, column_, slot_);
  }
  ~ItemValue() { gfItemRelease(heap_, table_, column_, slot_, value); }
  ItemValue(const ItemValue&) = delete;
  ItemValue& operator=(const ItemValue&) = delete;
  void* value;                            /* NULL for a null item */

 private:
  VM_HEAP heap_;
  GFTable* table_;
  int column_;
  const GFItemSlot* slot_;
};

/* ---- Reading as text --------------------------------------------------------------------- */

/* Where a text read goes: the caller's buffer of max characters, or (max 0 with a heap) a
 * new buffer of the text's size in heap and group, handed back through *text. */
struct TextOut {
  WCHAR** text;                           /* the caller's text pointer */
  int32_t max;
  int32_t* length;                        /* out: characters given, or the new buffer's size */
  VM_HEAP heap;
  VM_GROUP group;
};

/*
** Copies text out: an item text is always terminated, so at most max - 1 characters go into
** the caller's buffer (the rest zero-filled). 0 when the whole text fit; a cut answers the
** text's length, so the caller can size a buffer of length + 1. *length is the characters
** given (the new buffer's size when one was made).
*/
static int deliver_text(const TextOut& out, const WCHAR* text) {
  int32_t length = gfApiTextLength(text);
  int32_t max = out.max;
  bool made_here = max == 0 && out.heap;
  if (made_here) {
    auto* made = (WCHAR*)vm_mem_alloc(out.heap, sizeof(WCHAR) * (size_t)(length + 1), out.group);
    if (!made) return GF_BAD_ROW;
    *out.text = made;
    max = length + 1;
  }
  int32_t copied = length < max ? length : max - 1;
  if (max > 0) {
    gfApiCopyText(text, *out.text, max - 1);
    (*out.text)[max - 1] = 0;
  }
  if (out.length) *out.length = made_here ? length + 1 : (max > 0 ? copied : length);
  return max > 0 && copied < length ? length : 0;
}

/* The text of a computed field for a row (1-based): -6 when it has none. */
static int computed_text(GFControl* control, GFTable* table, GFComputeObject* compute, int32_t row,
                         const TextOut& out) {
  GFEvalContext ctx{control, row - 1, table};
  uint32_t status = 0;
  WCHAR* text = gfComputeDisplayText(&ctx, compute, &status);
  if (!text) return GF_NULL_VALUE;
  int result = deliver_text(out, text);
  vm_mem_free(control->heap, text);
  return result;
}

/* gfGetItemStringEx's work after the frame: validation, then the text by type. */
static int item_text(GFApiFrame& frame, int32_t row, int column, int buffer, int as_retrieved,
                     const TextOut& out) {
  GFRow* record;
  if (int failed = find_row(frame.table, buffer, row, &record)) return failed;
  if (column >= GF_FIRST_COMPUTED_NUMBER) {
    GFComputeObject* compute = gfApiComputedField(frame.control, column);
    if (!compute) return GF_BAD_COLUMN;
    return computed_text(frame.control, frame.table, compute, row, out);
  }
  if (!table_column(frame.table, column)) return GF_BAD_COLUMN;
  int type = frame.table->columns[column].type;
  if (!text_type(type)) return GF_WRONG_TYPE;
  ItemValue item(frame.control, frame.table, record, column, as_retrieved);
  if (!item.value) return GF_NULL_VALUE;
  if (type == GF_TYPE_CHAR || type == GF_TYPE_TIMESTAMP)
    return deliver_text(out, (const WCHAR*)item.value);
  WCHAR* text = gfValueToDisplayText(frame.control, item.value, type, nullptr);
  int result = deliver_text(out, text);
  vm_mem_free(frame.control->heap, text);
  return result;
}

int gfGetItemStringEx(HWND window, int32_t row, int16_t column, WCHAR** text, int32_t max,
                      int16_t buffer, int as_retrieved, int32_t* length, VM_HEAP heap,
                      VM_GROUP group) {
  return gfApiGuard([&] {
    if (max < 0 || (max > 0 && (!text || !*text)) || (max == 0 && heap && !text))
      return GF_BAD_ARGUMENT;
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND | GF_FRAME_QUERY);
    if (frame.status) return frame.status;
    int result = item_text(frame, row, column, buffer, as_retrieved,
                           TextOut{text, max, length, heap, group});
    if (result == GF_NULL_VALUE && text) *text = nullptr;
    return result;
  });
}

int gfGetItemStringLong(HWND window, int32_t row, int16_t column, WCHAR* text, int32_t max,
                        int16_t buffer, int as_retrieved) {
  return gfApiGuard([&] {
    if (!text || max <= 0) return GF_BAD_ARGUMENT;
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND | GF_FRAME_QUERY);
    if (frame.status) return frame.status;
    WCHAR* target = text;
    int result = item_text(frame, row, column, buffer, as_retrieved,
                           TextOut{&target, max, nullptr, nullptr, 0});
    if (result == GF_NULL_VALUE) text[0] = 0;
    return result;
  });
}

int gfGetItemString(HWND window, int32_t row, int16_t column, WCHAR* text, int16_t max,
                    int16_t buffer, int as_retrieved) {
  return gfGetItemStringLong(window, row, column, text, max, buffer, as_retrieved);
}

/* ---- Reading by type --------------------------------------------------------------------- */

/*
** The frame and checks every typed reader shares: resolve, bind, query mode, buffer, row,
** then either the computed field (compute set, *item unset) or a table column whose type
** passes accept (-4 otherwise). read runs with the item or the computed field.
*/
template <class Accept, class Read>
static int read_item(HWND window, int32_t row, int column, int buffer, int as_retrieved,
                     Accept accept, Read read, GFControl* resolved = nullptr) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND | GF_FRAME_QUERY, resolved);
    if (frame.status) return frame.status;
    GFRow* record;
    if (int failed = find_row(frame.table, buffer, row, &record)) return failed;
    GFEvalContext ctx{frame.control, row - 1, frame.table};
    if (column >= GF_FIRST_COMPUTED_NUMBER) {
      GFComputeObject* compute = gfApiComputedField(frame.control, column);
      if (!compute || !compute->expression) return GF_BAD_COLUMN;
      return read(frame, 0, (void*)nullptr, value_tree(compute->expression), &ctx);
    }
    if (!table_column(frame.table, column)) return GF_BAD_COLUMN;
    int type = frame.table->columns[column].type;
    if (!accept(type)) return GF_WRONG_TYPE;
    ItemValue item(frame.control, frame.table, record, column, as_retrieved);
    if (!item.value) return GF_NULL_VALUE;
    return read(frame, type, item.value, (const GFExprNode*)nullptr, &ctx);
  });
}

int gfGetItemDateTime(HWND window, int32_t row, int16_t column, VmDateTime* out, int16_t buffer,
                      int as_retrieved) {
  if (!out) return GF_BAD_ARGUMENT;
  return read_item(window, row, column, buffer, as_retrieved, datetime_type,
                   [&](GFApiFrame&, int, void* value, const GFExprNode* node, GFEvalContext* ctx) {
                     if (value) {
                       memcpy(out, value, sizeof *out);
                       return 0;
                     }
                     GFDateTime got{};
                     gfEvalDatetime(&got, node, ctx);
                     if (got.year == VM_NO_DATE && got.hour == VM_NO_TIME) return GF_NULL_VALUE;
                     *out = got;
                     return 0;
                   });
}

/* A number item of a type as a double. */
static double number_as_double(int type, const void* value) {
  switch (type) {
    case GF_TYPE_DECIMAL: return vm_decimal_to_double((const VmDecimal*)value);
    case GF_TYPE_REAL: return *(const float*)value;
    case GF_TYPE_LONG: return *(const int32_t*)value;
    case GF_TYPE_ULONG: return *(const uint32_t*)value;
    default: return *(const double*)value;
  }
}

/* What reads a number item (or a computed field's value) into *out. */
static auto double_reader(double* out) {
  return [out](GFApiFrame&, int type, void* value, const GFExprNode* node, GFEvalContext* ctx) {
    if (value) {
      *out = number_as_double(type, value);
      return 0;
    }
    double got = gfEvalNumber(node, ctx);
    if (got == GF_NULL_NUMBER) return GF_NULL_VALUE;
    *out = got;
    return 0;
  };
}

int gfGetItemDouble(HWND window, int32_t row, int16_t column, double* out, int16_t buffer,
                    int as_retrieved) {
  if (!out) return GF_BAD_ARGUMENT;
  return read_item(window, row, column, buffer, as_retrieved, number_type, double_reader(out));
}

int gfApiGetItemDouble(HWND window, GFControl* control, int32_t row, int16_t column, double* out,
                       int16_t buffer, int as_retrieved) {
  if (!out) return GF_BAD_ARGUMENT;
  /* The type test as a lambda of its own makes this read an instance of its own, so that
   * each of the two stays in line in its entry (a shared one was a call apart for both). */
  return read_item(window, row, column, buffer, as_retrieved, [](int type) { return number_type(type); },
                   double_reader(out), control);
}

int gfGetItemDecimal(HWND window, int32_t row, int16_t column, VmDecimal* out, int16_t buffer,
                     int as_retrieved) {
  if (!out) return GF_BAD_ARGUMENT;
  return read_item(window, row, column, buffer, as_retrieved, number_type,
                   [&](GFApiFrame&, int type, void* value, const GFExprNode* node, GFEvalContext* ctx) {
                     double number;
                     if (value) {
                       switch (type) {
                         case GF_TYPE_DECIMAL: memcpy(out, value, sizeof *out); return 0;
                         case GF_TYPE_REAL:
                           return vm_decimal_from_real(out, *(const float*)value) ? GF_BAD_ARGUMENT : 0;
                         case GF_TYPE_LONG: vm_decimal_from_long(out, *(const int32_t*)value); return 0;
                         case GF_TYPE_ULONG: vm_decimal_from_ulong(out, *(const uint32_t*)value); return 0;
                         default: number = *(const double*)value;
                       }
                     } else {
                       number = gfEvalNumber(node, ctx);
                       if (number == GF_NULL_NUMBER) return GF_NULL_VALUE;
                     }
                     return vm_decimal_from_double(out, number) ? GF_BAD_ARGUMENT : 0;
                   });
}

/* The size in bytes an item of a fixed-size type is stored in; -2 for others. */
static int32_t fixed_length(int type) {
  switch (type) {
    case GF_TYPE_NUMBER: return 8;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: return 12;
    case GF_TYPE_DECIMAL: return 16;
    case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG: return 4;
    default: return GF_BAD_COLUMN;
  }
}

int32_t gfGetItemLengthLong(HWND window, int32_t row, int16_t column, int16_t buffer,
                            int as_retrieved) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND | GF_FRAME_QUERY);
    if (frame.status) return frame.status;
    GFRow* record;
    if (int failed = find_row(frame.table, buffer, row, &record)) return failed;
    if (column >= GF_FIRST_COMPUTED_NUMBER) {
      GFComputeObject* compute = gfApiComputedField(frame.control, column);
      if (!compute || !compute->expression) return GF_BAD_COLUMN;
      return gfExprResultWidth(frame.control, value_tree(compute->expression));
    }
    if (!table_column(frame.table, column)) return GF_BAD_COLUMN;
    int type = frame.table->columns[column].type;
    if (type != GF_TYPE_CHAR && type != GF_TYPE_TIMESTAMP) return (int)fixed_length(type);
    ItemValue item(frame.control, frame.table, record, column, as_retrieved);
    return item.value ? gfApiTextLength((const WCHAR*)item.value) : GF_NULL_VALUE;
  });
}

int gfGetItemLength(HWND window, int32_t row, int16_t column, int16_t buffer, int as_retrieved) {
  return (int16_t)gfGetItemLengthLong(window, row, column, buffer, as_retrieved);
}

int gfGetItemType(HWND window, int16_t column) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    if (column >= GF_FIRST_COMPUTED_NUMBER) {
      GFComputeObject* compute = gfApiComputedField(frame.control, column);
      return compute ? computed_type(compute) : GF_BAD_COLUMN;
    }
    return table_column(frame.table, column) ? (int)frame.table->columns[column].type : GF_BAD_COLUMN;
  });
}

/* Status codes of rows and items. */
enum ItemStatus { GF_NOT_MODIFIED = 0, GF_DATA_MODIFIED = 1, GF_NEW = 2, GF_NEW_MODIFIED = 3 };

int gfGetItemStatus(HWND window, int32_t row, int16_t column, int16_t buffer) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND | GF_FRAME_QUERY);
    if (frame.status) return frame.status;
    GFRow* record;
    if (int failed = find_row(frame.table, buffer, row, &record)) return failed;
    if (column < 0 || column >= frame.table->column_count) return GF_BAD_COLUMN;
    uint16_t status = record->header.status;
    bool modified = status & GF_ROW_MODIFIED;
    if (column == 0) {
      if (status & GF_ROW_NEW) return modified ? (int)GF_NEW_MODIFIED : (int)GF_NEW;
      return modified ? (int)GF_DATA_MODIFIED : (int)GF_NOT_MODIFIED;
    }
    if (status & GF_ROW_NEW)              /* a new row's set items count as changed */
      return modified && record->slots[column].kind() != GF_SLOT_NULL ? (int)GF_DATA_MODIFIED
                                                                       : (int)GF_NOT_MODIFIED;
    GFItemSlot* old = record->header.old_values;
    return old && old[column].kind() != GF_SLOT_UNCHANGED ? (int)GF_DATA_MODIFIED
                                                          : (int)GF_NOT_MODIFIED;
  });
}

int32_t gfGetNextModifiedRow(HWND window, int32_t start, int16_t buffer) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    if (start < 0 || buffer < GF_PRIMARY || buffer > GF_FILTER ||
        (frame.control->flags_a & GF_FA_QUERYMODE))
      return GF_BAD_ARGUMENT;
    const GFRowBuffer& b = frame.table->buffers[buffer];
    for (int32_t i = start; i < b.count; i++)
      if (b.rows[i]->header.status & GF_ROW_MODIFIED) return i + 1;
    return 0;
  });
}
