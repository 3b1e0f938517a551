/* describe_data.cpp - data access through the script-side object: the buffer words, the
 * reading of items, rows, columns and blocks into script values and arrays, and the
 * assignment of values and arrays to items, rows, columns and whole buffers (growing a
 * buffer for rows beyond its end, rows marked new). Every index is checked against the
 * buffer and the columns before it becomes a row or a column. With the selected word, reads
 * and assignments act only on the rows the Gridform has selected. */
#include <float.h>
#include <string.h>

#include <vector>

#include "data/groups.h"
#include "data/query.h"
#include "data/reports.h"
#include "model/events.h"
#include "props/describe_internal.h"
#include "view/report_layout.h"
#include "view/view.h"

/* The most rows an assignment may grow a buffer to: an index from a script never sizes
 * an allocation by itself. */
#define SCRIPT_ROWS_MAX 16777216

/* The control whose rows a control shows: the primary's, when its table shares the data
 * of another Gridform (so that every sharer sees what a script assigns); NULL when the
 * primary is gone. */
static GFControl* data_control(GFControl* c) {
  HWND link = c && c->table ? c->table->share_link : nullptr;
  if (!link) return c;
  return gfControlFromWindow(link);
}

/* The control a record addresses: its bound control, else its window's; NULL when dead. */
static GFControl* storage_control(const GFObjectStorage* s) {
  if (s->bound) return gfControlAlive(s->bound) ? s->bound : nullptr;
  return s->window ? gfControlFromWindow(s->window) : nullptr;
}

void gfReleaseNestedChain(GFObjectStorage* s) {
  if (GFControl* c = s ? storage_control(s) : nullptr) gfNestedUnbindChain(c);
}

/* A nested child's rows for one read or assignment: the child and every nested control above
 * it bound to the parent rows they were last bound for (GF_DATA_FAILED when that cannot
 * be), the binds released when the scope ends, on every way out. */
struct NestedRows {
  GFObjectStorage* s;
  GFControl* child;
  GFControl* parent = nullptr;            /* let go through here when the child died */
  bool bound = false;
  int status = 0;
  NestedRows(GFControl* c, GFObjectStorage* record) : s(record), child(c) {
    if (!(c->flags_b & GF_FB_NESTED_CHILD)) return;
    /* the rows of a nested child are reached only through its own record */
    if (storage_control(s) != c || gfNestedBindChain(c) != 0) {
      status = GF_DATA_FAILED;
      return;
    }
    parent = c->nested->parent;
    bound = true;
  }
  ~NestedRows() {
    if (!bound) return;
    if (gfControlAlive(child)) gfReleaseNestedChain(s);
    else gfNestedUnbindChain(parent);
  }
  NestedRows(const NestedRows&) = delete;
  NestedRows& operator=(const NestedRows&) = delete;
};

/* ---- Buffer words -------------------------------------------------------------------------- */

/* Each word: the flag it sets and the flags that refuse it when already set. */
static const struct {
  const WCHAR* word;
  uint16_t sets;
  uint16_t refused;
} buffer_words[] = {
    {u"data", GF_SO_DATA, GF_SO_DATA | GF_SO_COLUMN | GF_SO_COMPUTE},
    {u"primary", GF_SO_PRIMARY,
     GF_SO_PRIMARY | GF_SO_DELETE | GF_SO_FILTER | GF_SO_CURRENT | GF_SO_ORIGINAL | GF_SO_SELECTED},
    {u"current", GF_SO_CURRENT, GF_SO_CURRENT | GF_SO_ORIGINAL | GF_SO_SELECTED | GF_SO_COMPUTE},
    {u"delete", GF_SO_DELETE,
     GF_SO_PRIMARY | GF_SO_DELETE | GF_SO_FILTER | GF_SO_CURRENT | GF_SO_ORIGINAL | GF_SO_SELECTED |
         GF_SO_COMPUTE},
    {u"filter", GF_SO_FILTER,
     GF_SO_PRIMARY | GF_SO_DELETE | GF_SO_FILTER | GF_SO_CURRENT | GF_SO_ORIGINAL | GF_SO_SELECTED |
         GF_SO_COMPUTE},
    {u"original", GF_SO_ORIGINAL, GF_SO_CURRENT | GF_SO_ORIGINAL | GF_SO_SELECTED},
    {u"selected", GF_SO_SELECTED, GF_SO_PRIMARY | GF_SO_FILTER | GF_SO_SELECTED},
};

int gfParseBufferKeyword(GFControl*, GFObjectStorage* s, const WCHAR* word) {
  for (const auto& w : buffer_words)
    if (!lstrcmpiW(word, w.word)) {
      if (s->flags & w.refused) return 0;
      s->flags |= w.sets;
      return 1;
    }
  return 0;
}

/* ---- Items as script values ------------------------------------------------------------------ */

static int buffer_of(const GFObjectStorage* s) {
  return s->flags & GF_SO_DELETE ? GF_DELETE : s->flags & GF_SO_FILTER ? GF_FILTER : GF_PRIMARY;
}

/* Whether the storage may act on row i (0-based) of its buffer: always, or with the selected
 * word when own has the row selected (its own selection bit: a sharer selects among the
 * primary's rows for itself). */
static bool acts_on(GFControl* c, const GFControl* own, const GFObjectStorage* s, int32_t i) {
  if (!(s->flags & GF_SO_SELECTED)) return true;
  GFRowExt* ext = gfRowExtAt(c->table, c->table->buffers[buffer_of(s)].rows[i],
                             own->table ? own->table->sharer_index : 0);
  return ext && (ext->flags & GF_ROWEXT_SELECTED);
}

/* The rows r1 .. r2 (0-based, inside the buffer) that the storage acts on, in order. */
static std::vector<int32_t> rows_acted_on(GFControl* c, const GFControl* own,
                                          const GFObjectStorage* s, int32_t r1, int32_t r2) {
  std::vector<int32_t> rows;
  for (int32_t i = r1; i <= r2; i++)
    if (acts_on(c, own, s, i)) rows.push_back(i);
  return rows;
}

/* The slot an item is read from: the original value when asked for and the row keeps one. */
static const GFItemSlot* item_slot(GFRow* row, int column, bool original) {
  GFItemSlot* old = gfRowHeader(row)->old_values;
  if (original && old && old[column].kind() != GF_SLOT_UNCHANGED) return &old[column];
  return &row->slots[column];
}

/* A copy of a record of bytes in the script's heap, as a value of the type. */
static int record_value(VM_HEAP heap, const void* data, size_t bytes, uint16_t type,
                        uint16_t flags, VmValue* out) {
  void* copy = vm_mem_alloc(heap, bytes, 0);
  if (!copy) return GF_DATA_FAILED;
  memcpy(copy, data, bytes);
  out->value = (intptr_t)copy;
  out->flags = flags;
  out->type = type;
  return 0;
}

/* One item as a script value (null items as a null of the column's kind). */
static int item_to_value(GFControl* c, VM_HEAP heap, GFRow* row, int column, bool original,
                         VmValue* out) {
  GFTable* t = c->table;
  const GFColumn* col = &t->columns[column];
  if (gfIsBlobColumn(col)) return GF_DATA_NOT_STORED;
  const GFItemSlot* slot = item_slot(row, column, original);
  void* v = gfItemGet(c->heap, t, column, slot);
  int r = 0;
  switch (col->type) {
    case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP:
      r = vm_string_value(heap, (const WCHAR*)v, out) ? GF_DATA_FAILED : 0;
      break;
    case GF_TYPE_NUMBER:
      if (v) vm_double_value(*(const double*)v, out);
      else vm_null_value(VM_T_DOUBLE, out);
      break;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      uint16_t type = col->type == GF_TYPE_DATETIME ? VM_T_DATETIME
                      : col->type == GF_TYPE_DATE   ? VM_T_DATE
                                                    : VM_T_TIME;
      if (v) r = record_value(heap, v, sizeof(GFDateTime), type, VM_VF_POINTER, out);
      else vm_null_value(type, out);
      break;
    }
    case GF_TYPE_DECIMAL:
      if (v) r = record_value(heap, v, sizeof(VmDecimal), VM_T_DECIMAL, 0x0D3E, out);
      else vm_null_value(VM_T_DECIMAL, out);
      break;
    case GF_TYPE_REAL: {
      vm_null_value(VM_T_REAL, out);
      out->flags = VM_VF_REAL | (v ? 0 : VM_VF_NULL);
      if (v) {
        int32_t bits;
        memcpy(&bits, v, sizeof bits);
        out->value = bits;
      }
      break;
    }
    case GF_TYPE_LONG: case GF_TYPE_ULONG:
      vm_null_value(col->type == GF_TYPE_LONG ? VM_T_LONG : VM_T_ULONG, out);
      if (v) {
        out->flags = VM_VF_LONG;
        out->value = col->type == GF_TYPE_LONG ? (intptr_t) * (const int32_t*)v
                                               : (intptr_t) * (const uint32_t*)v;
      }
      break;
    default:
      vm_null_value(VM_T_ANY, out);
      break;
  }
  gfItemRelease(c->heap, t, column, slot, v);
  return r;
}

/* An array of the columns c1 .. c2 of one row. */
static int row_to_array(GFControl* c, VM_HEAP heap, GFRow* row, int c1, int c2, bool original,
                        VmValue* out) {
  VmArray* a = vm_array_create(heap, c2 - c1 + 1);
  if (!a) return GF_DATA_FAILED;
  vm_array_value(a, out);
  for (int j = c1; j <= c2; j++) {
    int r = item_to_value(c, heap, row, j, original, vm_array_item(a, j - c1 + 1));
    if (r) return r;
  }
  return 0;
}

static bool range_has_blob(const GFTable* t, int c1, int c2) {
  for (int j = c1; j <= c2; j++)
    if (gfIsBlobColumn(&t->columns[j])) return true;
  return false;
}

/* The rows r1 .. r2 (0-based) that the storage acts on and the columns c1 .. c2 as the
 * answer of a read: one row read without the data word and not as a block is a flat array
 * of its columns; a column read is a flat array of its rows; otherwise an array of row
 * arrays (empty when no row is selected). */
static int block_to_value(GFControl* c, const GFControl* own, VmCall* call, GFObjectStorage* s,
                          int32_t r1, int32_t r2, int c1, int c2, bool block) {
  GFTable* t = c->table;
  GFRowBuffer* b = &t->buffers[buffer_of(s)];
  bool original = s->flags & GF_SO_ORIGINAL;
  std::vector<int32_t> rows = rows_acted_on(c, own, s, r1, r2);
  int32_t n = (int32_t)rows.size();
  VmValue result;
  vm_null_value(VM_T_ANY, &result);
  int r = 0;
  if (s->flags & GF_SO_COLUMN) {
    VmArray* a = vm_array_create(call->heap, n);
    if (!a) return GF_DATA_FAILED;
    vm_array_value(a, &result);
    for (int32_t k = 0; k < n && !r; k++)
      r = item_to_value(c, call->heap, b->rows[rows[k]], c1, original, vm_array_item(a, k + 1));
  } else if (n == 1 && r1 == r2 && !(s->flags & GF_SO_DATA) && !block) {
    r = row_to_array(c, call->heap, b->rows[r1], c1, c2, original, &result);
  } else {
    VmArray* a = vm_array_create(call->heap, n);
    if (!a) return GF_DATA_FAILED;
    vm_array_value(a, &result);
    for (int32_t k = 0; k < n && !r; k++)
      r = row_to_array(c, call->heap, b->rows[rows[k]], c1, c2, original, vm_array_item(a, k + 1));
  }
  if (r) {
    vm_value_release(call->heap, &result);
    return r;
  }
  vm_call_set_result(call, &result);
  return 0;
}

/* One item (1-based row and column, checked; with the selected word a row not selected is
 * outside) as the call's result. */
static int return_item(GFControl* c, const GFControl* own, VmCall* call, GFObjectStorage* s,
                       uint32_t row, uint32_t column) {
  GFTable* t = c->table;
  GFRowBuffer* b = &t->buffers[buffer_of(s)];
  if (column < 1 || column >= (uint32_t)t->column_count) return GF_DATA_BAD_COLUMN;
  if (row < 1 || row > (uint32_t)b->count || !acts_on(c, own, s, (int32_t)row - 1)) return GF_DATA_BAD_ROW;
  VmValue v;
  int r = item_to_value(c, call->heap, b->rows[row - 1], (int)column, s->flags & GF_SO_ORIGINAL, &v);
  if (r) return r;
  vm_call_set_result(call, &v);
  return 0;
}

int gfGetDataRange(GFControl* c, VmCall* call, const uint32_t* index, int count,
                   GFObjectStorage* s) {
  GFControl* own = c;
  c = data_control(c);
  if (!c) return GF_DATA_FAILED;
  NestedRows nested(c, s);
  if (nested.status) return nested.status;
  GFQueryModeOut data_rows(c);            /* the data rows, not the criteria */
  GFTable* t = c->table;
  if (!t) return GF_DATA_FAILED;
  if (count == 2) return return_item(c, own, call, s, index[0], index[1]);
  if (count != 0 && count != 1 && count != 4) return GF_DATA_BAD_SHAPE;
  int32_t rows = t->buffers[buffer_of(s)].count;
  int last_column = t->column_count - 1;
  if (rows == 0 && count == 0 && (s->flags & GF_SO_SELECTED))
    return block_to_value(c, own, call, s, 0, -1, 1, last_column, false);  /* nothing selected */
  uint32_t r1 = 1, r2 = (uint32_t)rows, c1 = 1, c2 = (uint32_t)last_column;
  if (count == 1) r1 = r2 = index[0];
  if (count == 4) {
    r1 = index[0] < index[2] ? index[0] : index[2];
    r2 = index[0] < index[2] ? index[2] : index[0];
    c1 = index[1] < index[3] ? index[1] : index[3];
    c2 = index[1] < index[3] ? index[3] : index[1];
  }
  if (rows < 1 || r1 < 1 || r1 > (uint32_t)rows) return GF_DATA_BAD_ROW;
  if (c1 < 1 || c1 > (uint32_t)last_column) return GF_DATA_BAD_COLUMN;
  if (r2 > (uint32_t)rows) r2 = (uint32_t)rows;
  if (c2 > (uint32_t)last_column) c2 = (uint32_t)last_column;
  if (range_has_blob(t, (int)c1, (int)c2)) return GF_DATA_NOT_STORED;
  return block_to_value(c, own, call, s, (int32_t)r1 - 1, (int32_t)r2 - 1, (int)c1, (int)c2,
                        count == 4);
}

int gfGetDataColumn(GFControl* c, VmCall* call, const uint32_t* index, int count,
                    GFObjectStorage* s) {
  GFControl* own = c;
  c = data_control(c);
  if (!c) return GF_DATA_FAILED;
  NestedRows nested(c, s);
  if (nested.status) return nested.status;
  GFQueryModeOut data_rows(c);            /* the data rows, not the criteria */
  GFTable* t = c->table;
  if (!t || s->column < 1 || s->column >= t->column_count) return GF_DATA_FAILED;
  if (count > 2) return GF_DATA_BAD_SHAPE;
  if (count == 1) return return_item(c, own, call, s, index[0], (uint32_t)s->column);
  int32_t rows = t->buffers[buffer_of(s)].count;
  if (gfIsBlobColumn(&t->columns[s->column])) return GF_DATA_NOT_STORED;
  uint32_t r1 = 1, r2 = (uint32_t)rows;
  if (count == 2) {
    r1 = index[0] < index[1] ? index[0] : index[1];
    r2 = index[0] < index[1] ? index[1] : index[0];
  } else if (rows == 0) {                 /* a column of an empty buffer: an empty array */
    VmArray* a = vm_array_create(call->heap, 0);
    if (!a) return GF_DATA_FAILED;
    VmValue v;
    vm_array_value(a, &v);
    vm_call_set_result(call, &v);
    return 0;
  }
  if (r1 < 1 || r1 > (uint32_t)rows) return GF_DATA_BAD_ROW;
  if (r2 > (uint32_t)rows) r2 = (uint32_t)rows;
  uint16_t saved = s->flags;
  s->flags |= GF_SO_COLUMN;
  int r = block_to_value(c, own, call, s, (int32_t)r1 - 1, (int32_t)r2 - 1, s->column, s->column,
                         false);
  s->flags = saved;
  return r;
}

/* ---- Compute values as script values ---------------------------------------------------------- */

/* A compute object's value for a row (0-based) as a script value: a number (null for the
 * largest double, the null number), a date, time or datetime record (null when empty), or
 * the display text of any other result. */
static int compute_to_value(GFControl* c, VM_HEAP heap, GFComputeObject* compute, int32_t row,
                            VmValue* out) {
  const GFAttrValue* root = compute->expression;
  const GFExprNode* node = root->expression ? root->expression : root;
  GFEvalContext ctx{c, row, c->table};
  switch (gfExprResultClass(node)) {
    case GF_CLASS_NUMBER: {
      double x = gfEvalNumber(node, &ctx);
      if (x == DBL_MAX) vm_null_value(VM_T_DOUBLE, out);
      else vm_double_value(x, out);
      return 0;
    }
    case GF_CLASS_DATE: case GF_CLASS_TIME: {
      GFDateTime v{};
      gfEvalDatetime(&v, node, &ctx);
      uint16_t type = v.year == GF_NO_DATE ? VM_T_TIME : v.hour == GF_NO_TIME ? VM_T_DATE : VM_T_DATETIME;
      if (gfExprResultClass(node) == GF_CLASS_TIME) type = VM_T_TIME;
      if (v.year == GF_NO_DATE && v.hour == GF_NO_TIME) {
        vm_null_value(type, out);
        return 0;
      }
      return record_value(heap, &v, sizeof v, type, VM_VF_POINTER, out);
    }
    default: {
      uint32_t status = 0;
      WCHAR* text = gfComputeDisplayText(&ctx, compute, &status);
      int r = vm_string_value(heap, text, out) ? GF_DATA_FAILED : 0;
      vm_mem_free(c->heap, text);
      return r;
    }
  }
}

int gfGetDataObject(GFControl* c, VmCall* call, const uint32_t* index, int count,
                    GFObjectStorage* s) {
  GFControl* own = c;
  c = data_control(c);
  if (!c) return GF_DATA_FAILED;
  NestedRows nested(c, s);
  if (nested.status) return nested.status;
  GFQueryModeOut data_rows(c);            /* the data rows, not the criteria */
  GFTable* t = c->table;
  auto* compute = (GFComputeObject*)s->object;
  if (!t || !compute || compute->type != GF_OBJ_COMPUTE || !compute->expression) return GF_DATA_FAILED;
  if (count > 2) return GF_DATA_BAD_SHAPE;
  GFRowBuffer* b = &t->buffers[buffer_of(s)];
  int32_t rows = b->count;
  if (count == 1) {
    if (index[0] < 1 || index[0] > (uint32_t)rows || !acts_on(c, own, s, (int32_t)index[0] - 1)) return GF_DATA_BAD_ROW;
    VmValue v;
    if (int r = compute_to_value(c, call->heap, compute, (int32_t)index[0] - 1, &v)) return r;
    vm_call_set_result(call, &v);
    return 0;
  }
  uint32_t r1 = 1, r2 = (uint32_t)rows;
  if (count == 2) {
    r1 = index[0] < index[1] ? index[0] : index[1];
    r2 = index[0] < index[1] ? index[1] : index[0];
    if (r1 < 1 || r1 > (uint32_t)rows) return GF_DATA_BAD_ROW;
    if (r2 > (uint32_t)rows) r2 = (uint32_t)rows;
  }
  std::vector<int32_t> acted = rows > 0 ? rows_acted_on(c, own, s, (int32_t)r1 - 1, (int32_t)r2 - 1)
                                        : std::vector<int32_t>{};
  VmArray* a = vm_array_create(call->heap, (int32_t)acted.size());
  if (!a) return GF_DATA_FAILED;
  VmValue result;
  vm_array_value(a, &result);
  for (size_t k = 0; k < acted.size(); k++)
    if (int r = compute_to_value(c, call->heap, compute, acted[k], vm_array_item(a, (int32_t)k + 1))) {
      vm_value_release(call->heap, &result);
      return r;
    }
  vm_call_set_result(call, &result);
  return 0;
}

/* ---- Script values into items ------------------------------------------------------------------ */

/* A new item value of the column's type from a script value (NULL for null): 0, or
 * GF_DATA_NOT_STORED when the value's type cannot be stored in the column. */
static int value_to_item(GFControl* c, const VmValue* v, int column, void** out) {
  const GFColumn* col = &c->table->columns[column];
  *out = nullptr;
  if (vm_value_array(v) || v->type >= VM_T_OBJECT || v->type == VM_T_BOOLEAN ||
      v->type == VM_T_BLOB || v->type == 18)
    return GF_DATA_NOT_STORED;
  bool numeric = vm_type_class(v->type) != 0;
  bool null = vm_value_is_null(v);
  VM_HEAP heap = c->heap;
  switch (col->type) {
    case GF_TYPE_CHAR: {
      if (v->type != VM_T_STRING) return GF_DATA_NOT_STORED;
      if (null) return 0;
      const WCHAR* text = vm_value_text(v);
      int32_t length = lstrlenW(text);
      if (col->length > 0 && length > col->length - 1) length = col->length - 1;
      WCHAR* copy = (WCHAR*)vm_mem_alloc(heap, (size_t)(length + 1) * sizeof(WCHAR), 0);
      if (!copy) return GF_DATA_FAILED;
      memcpy(copy, text, (size_t)length * sizeof(WCHAR));
      copy[length] = 0;
      *out = copy;
      return 0;
    }
    case GF_TYPE_NUMBER: case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG:
    case GF_TYPE_DECIMAL: {
      if (!numeric) return GF_DATA_NOT_STORED;
      if (null) return 0;
      double x = vm_value_as_double(v);
      if (col->type == GF_TYPE_NUMBER) *out = gfItemCopyValue(heap, col->type, &x);
      else if (col->type == GF_TYPE_REAL) {
        float f = (float)x;
        *out = gfItemCopyValue(heap, col->type, &f);
      } else if (col->type == GF_TYPE_LONG) {
        if (x < -2147483648.0 || x > 2147483647.0) return GF_DATA_NOT_STORED;
        int32_t n = (int32_t)x;
        *out = gfItemCopyValue(heap, col->type, &n);
      } else if (col->type == GF_TYPE_ULONG) {
        if (x < 0 || x > 4294967295.0) return GF_DATA_NOT_STORED;
        uint32_t n = (uint32_t)x;
        *out = gfItemCopyValue(heap, col->type, &n);
      } else {
        VmDecimal d;
        if (v->type == VM_T_DECIMAL) d = *(const VmDecimal*)v->value;
        else if (vm_decimal_from_double(&d, x)) return GF_DATA_NOT_STORED;
        *out = gfItemCopyValue(heap, col->type, &d);
      }
      return *out ? 0 : GF_DATA_FAILED;
    }
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      bool fits = col->type == GF_TYPE_TIME ? v->type == VM_T_TIME
                                            : v->type == VM_T_DATETIME || v->type == VM_T_DATE;
      if (!fits) return GF_DATA_NOT_STORED;
      if (null) return 0;
      *out = gfItemCopyValue(heap, col->type, (const void*)v->value);
      return *out ? 0 : GF_DATA_FAILED;
    }
    default:
      return GF_DATA_NOT_STORED;                          /* timestamps and blobs are not assigned */
  }
}

/* Stores a script value into an item of the storage's buffer and version. */
static int store_item(GFControl* c, GFObjectStorage* s, int32_t row, int column, const VmValue* v) {
  GFTable* t = c->table;
  if (gfIsBlobColumn(&t->columns[column])) return GF_DATA_NOT_STORED;
  void* item = nullptr;
  int r = value_to_item(c, v, column, &item);
  if (r) return r;
  int buffer = buffer_of(s);
  if (buffer == GF_PRIMARY && !(s->flags & GF_SO_ORIGINAL))
    return gfRowChangeValue(c, row, column, item) ? GF_DATA_FAILED : 0;
  GFRow* target = t->buffers[buffer].rows[row];
  GFRowHeader* h = gfRowHeader(target);
  GFItemSlot* slot = (s->flags & GF_SO_ORIGINAL) && h->old_values ? &h->old_values[column]
                                                                   : &target->slots[column];
  gfItemFree(c->heap, t, column, slot);
  if (gfItemPut(c->heap, t, column, slot, item)) return GF_DATA_FAILED;
  h->change_count++;
  return 0;
}

/* Adds rows to the buffer up to row last (0-based): in the primary buffer rows of the
 * columns' initial values (empty rows when whole rows are assigned), in the delete buffer
 * empty rows new and deleted, in the filter buffer empty rows new. */
static int grow_buffer(GFControl* c, GFObjectStorage* s, int32_t last, bool whole_rows) {
  GFTable* t = c->table;
  int buffer = buffer_of(s);
  GFRowBuffer* b = &t->buffers[buffer];
  if (last < 0 || last >= SCRIPT_ROWS_MAX) return GF_DATA_BAD_ROW;
  if (last >= b->count && gfBufferReserve(c->heap, t, buffer, last + 1 - b->count)) return GF_DATA_FAILED;
  while (b->count <= last) {
    if (buffer == GF_PRIMARY && !whole_rows) {
      if (gfRowInitialValues(c) < 0) return GF_DATA_FAILED;
      continue;
    }
    GFRow* row = gfNewRowRecord(c, b->rows, b->count);
    if (!row) return GF_DATA_FAILED;
    gfRowHeader(row)->status = buffer == GF_DELETE ? (GF_ROW_NEW | GF_ROW_DELETED) : GF_ROW_NEW;
    b->count++;
  }
  return 0;
}

/* Stores an array of count values into the columns c1 .. of one row. */
static int store_row(GFControl* c, GFObjectStorage* s, int32_t row, int c1, int c2, VmArray* a) {
  if (a->count != c2 - c1 + 1) return GF_DATA_BAD_COLUMN;
  for (int j = c1; j <= c2; j++) {
    const VmValue* v = vm_array_item(a, j - c1 + 1);
    if (vm_value_array(v)) return GF_DATA_FAILED;
    int r = store_item(c, s, row, j, v);
    if (r) return r;
  }
  return 0;
}

/* An array into rows from r1 on and columns c1 .. c2: elements that are arrays are rows;
 * an array of plain values is one row. */
static int store_block(GFControl* c, GFObjectStorage* s, int32_t r1, int c1, int c2, VmArray* a) {
  if (a->count < 1) return GF_DATA_BAD_ROW;
  if (!vm_value_array(vm_array_item(a, 1))) {
    int r = grow_buffer(c, s, r1, true);
    return r ? r : store_row(c, s, r1, c1, c2, a);
  }
  int r = grow_buffer(c, s, r1 + a->count - 1, true);
  for (int32_t k = 0; k < a->count && !r; k++) {
    VmArray* row = vm_value_array(vm_array_item(a, k + 1));
    r = row ? store_row(c, s, r1 + k, c1, c2, row) : GF_DATA_FAILED;
  }
  return r;
}

/* Replaces every row of the buffer by count new empty rows. */
static int replace_buffer(GFControl* c, GFObjectStorage* s, int32_t count) {
  GFTable* t = c->table;
  GFRowBuffer* b = &t->buffers[buffer_of(s)];
  if (count > SCRIPT_ROWS_MAX) return GF_DATA_BAD_ROW;
  gfFreeRowRange(c, b->rows, 0, b->count - 1);
  b->count = 0;
  return grow_buffer(c, s, count - 1, true);
}

/* An assignment with the selected word: it acts on the selected rows of the range (from the
 * first row indexed, else from row 1) and never grows the buffer. One item must be in a
 * selected row (else GF_DATA_BAD_ROW); a plain value goes to the first selected row (one
 * column only); an array's elements go to the selected rows in order (rows of a block, items of a
 * column), as far as both reach, and an array of plain values of a block is one row. The
 * shape of every element is checked before anything is stored. */
static int set_selected(GFControl* c, const GFControl* own, const uint32_t* index, int count,
                        GFObjectStorage* s, const VmValue* value) {
  GFTable* t = c->table;
  bool column_object = s->flags & GF_SO_COLUMN;
  int last_column = t->column_count - 1;
  int32_t rows = t->buffers[buffer_of(s)].count;
  if (count > (column_object ? 2 : 4) || count == 3) return GF_DATA_BAD_SHAPE;
  if (count == (column_object ? 1 : 2)) {  /* one item */
    uint32_t column = column_object ? (uint32_t)s->column : index[1];
    if (column < 1 || column > (uint32_t)last_column) return GF_DATA_BAD_COLUMN;
    if (index[0] < 1 || index[0] > (uint32_t)rows || !acts_on(c, own, s, (int32_t)index[0] - 1))
      return GF_DATA_BAD_ROW;
    if (vm_value_array(value)) return GF_DATA_FAILED;
    return store_item(c, s, (int32_t)index[0] - 1, (int)column, value);
  }
  uint32_t r1 = 1, r2 = (uint32_t)rows, c1 = 1, c2 = (uint32_t)last_column;
  if (column_object) c1 = c2 = (uint32_t)s->column;
  if (count >= 1) r1 = index[0];
  int pair = column_object ? 1 : 2;       /* where a second row index is */
  if (count == 2 * pair) {
    r1 = index[0] < index[pair] ? index[0] : index[pair];
    r2 = index[0] < index[pair] ? index[pair] : index[0];
    if (r2 > (uint32_t)rows) r2 = (uint32_t)rows;
  }
  if (count == 4) {
    c1 = index[1] < index[3] ? index[1] : index[3];
    c2 = index[1] < index[3] ? index[3] : index[1];
  }
  if (r1 < 1) return GF_DATA_BAD_ROW;
  if (c1 < 1 || c1 > (uint32_t)last_column || c2 > (uint32_t)last_column) return GF_DATA_BAD_COLUMN;
  if (range_has_blob(t, (int)c1, (int)c2)) return GF_DATA_FAILED;
  std::vector<int32_t> targets;
  if (r1 <= (uint32_t)rows) targets = rows_acted_on(c, own, s, (int32_t)r1 - 1, (int32_t)r2 - 1);
  VmArray* a = vm_value_array(value);
  if (!a) {
    if (c1 != c2) return GF_DATA_FAILED;
    return targets.empty() ? 0 : store_item(c, s, targets[0], (int)c1, value);
  }
  if (a->count < 1) return GF_DATA_BAD_ROW;
  if (!column_object && !vm_value_array(vm_array_item(a, 1)))  /* one row of plain values */
    return targets.empty() ? 0 : store_row(c, s, targets[0], (int)c1, (int)c2, a);
  int32_t n = a->count < (int32_t)targets.size() ? a->count : (int32_t)targets.size();
  for (int32_t k = 1; k <= a->count; k++) {
    VmArray* row = vm_value_array(vm_array_item(a, k));
    if (column_object ? row != nullptr : !row) return GF_DATA_FAILED;
    if (row && row->count != (int32_t)(c2 - c1 + 1)) return GF_DATA_BAD_COLUMN;
  }
  int r = 0;
  for (int32_t k = 0; k < n && !r; k++) {
    const VmValue* e = vm_array_item(a, k + 1);
    r = column_object ? store_item(c, s, targets[k], (int)c1, e)
                      : store_row(c, s, targets[k], (int)c1, (int)c2, vm_value_array(e));
  }
  return r;
}

static int set_data_range(GFControl* c, const GFControl* own, const uint32_t* index, int count,
                          GFObjectStorage* s, const VmValue* value) {
  GFTable* t = c->table;
  if (!t) return GF_DATA_FAILED;
  if (s->flags & GF_SO_SELECTED) return set_selected(c, own, index, count, s, value);
  int last_column = t->column_count - 1;
  VmArray* a = vm_value_array(value);
  if (count == 2) {
    if (index[1] < 1 || index[1] > (uint32_t)last_column) return GF_DATA_BAD_COLUMN;
    if (index[0] < 1 || index[0] > SCRIPT_ROWS_MAX) return GF_DATA_BAD_ROW;
    if (a) return GF_DATA_FAILED;
    int r = grow_buffer(c, s, (int32_t)index[0] - 1, true);
    return r ? r : store_item(c, s, (int32_t)index[0] - 1, (int)index[1], value);
  }
  if (count != 0 && count != 1 && count != 4) return GF_DATA_BAD_SHAPE;
  if (range_has_blob(t, 1, last_column) && count == 0) return GF_DATA_FAILED;
  if (!a) return GF_DATA_FAILED;                      /* rows and blocks take arrays */
  if (count == 0) {
    if (a->count < 1) return GF_DATA_BAD_ROW;
    bool one_row = !vm_value_array(vm_array_item(a, 1));
    int r = replace_buffer(c, s, one_row ? 1 : a->count);
    return r ? r : store_block(c, s, 0, 1, last_column, a);
  }
  uint32_t r1 = index[0], c1 = 1, c2 = (uint32_t)last_column;
  if (count == 4) {
    r1 = index[0] < index[2] ? index[0] : index[2];
    c1 = index[1] < index[3] ? index[1] : index[3];
    c2 = index[1] < index[3] ? index[3] : index[1];
  }
  if (r1 < 1 || r1 > SCRIPT_ROWS_MAX) return GF_DATA_BAD_ROW;
  if (c1 < 1 || c1 > (uint32_t)last_column) return GF_DATA_BAD_COLUMN;
  if (c2 > (uint32_t)last_column) return GF_DATA_BAD_COLUMN;
  if (range_has_blob(t, (int)c1, (int)c2)) return GF_DATA_FAILED;
  return store_block(c, s, (int32_t)r1 - 1, (int)c1, (int)c2, a);
}

static int set_data_column(GFControl* c, const GFControl* own, const uint32_t* index, int count,
                           GFObjectStorage* s, const VmValue* value) {
  GFTable* t = c->table;
  if (!t || s->column < 1 || s->column >= t->column_count) return GF_DATA_FAILED;
  if (s->flags & GF_SO_SELECTED) {
    GFObjectStorage column = *s;
    column.flags |= GF_SO_COLUMN;         /* the items of the storage's column */
    return set_selected(c, own, index, count, &column, value);
  }
  if (count > 2) return GF_DATA_BAD_SHAPE;
  VmArray* a = vm_value_array(value);
  uint32_t r1 = 1;
  if (count >= 1) r1 = count == 2 && index[1] < index[0] ? index[1] : index[0];
  if (r1 < 1 || r1 > SCRIPT_ROWS_MAX) return GF_DATA_BAD_ROW;
  int32_t first = (int32_t)r1 - 1;
  if (!a) {
    int r = grow_buffer(c, s, first, false);
    return r ? r : store_item(c, s, first, s->column, value);
  }
  if (a->count < 1) return GF_DATA_BAD_ROW;
  if ((int64_t)first + a->count > SCRIPT_ROWS_MAX) return GF_DATA_BAD_ROW;
  for (int32_t k = 1; k <= a->count; k++)
    if (vm_value_array(vm_array_item(a, k))) return GF_DATA_FAILED;
  int r = grow_buffer(c, s, first + a->count - 1, false);
  for (int32_t k = 0; k < a->count && !r; k++)
    r = store_item(c, s, first + k, s->column, vm_array_item(a, k + 1));
  return r;
}

typedef int (*Assignment)(GFControl* c, const GFControl* own, const uint32_t* index, int count,
                          GFObjectStorage* s, const VmValue* value);

/* Runs an assignment on the control whose rows c shows, then the upkeep, also after a partly
 * done one: rows added or replaced regroup everything; changed items of the primary buffer
 * are edits of their row (-1: of several) and column (0: of several), so that totals, groups
 * and the objects showing them follow. */
static int assign(GFControl* c, Assignment run, const uint32_t* index, int count,
                  GFObjectStorage* s, const VmValue* value, bool one_item, int column) {
  GFControl* own = c;
  c = data_control(c);
  if (!c || !c->table) return GF_DATA_FAILED;
  NestedRows nested(c, s);
  if (nested.status) return nested.status;
  int r;
  {
    GFQueryModeOut data_rows(c);          /* the data rows, not the criteria */
    int32_t rows_before = c->table->buffers[GF_PRIMARY].count;
    r = run(c, own, index, count, s, value);
    if (buffer_of(s) == GF_PRIMARY) {
      one_item = one_item && index[0] >= 1 && index[0] <= SCRIPT_ROWS_MAX;
      if (c->table->buffers[GF_PRIMARY].count != rows_before) gfRowInserted(c, -1);
      else gfItemChanged(c, one_item ? (int32_t)index[0] - 1 : -1, column);
    }
  }
  if (!nested.bound) {
    gfDropDownChildChanged(c);            /* the cells that show a drop-down's values */
    return r;
  }
  if (!gfControlAlive(c)) return GF_DATA_FAILED;
  /* the parent shows the child's rows as they are now, laid out again; a child whose
   * parent died meanwhile fails */
  int synced = s->bound == c ? gfNestedSyncRowToParent(c, c->nested->bound_row) : gfNestedSyncToParent(c);
  return r ? r : synced ? GF_DATA_FAILED : 0;
}

int gfSetDataRange(GFControl* c, VmCall*, const uint32_t* index, int count, GFObjectStorage* s,
                   const VmValue* value) {
  bool one_item = count == 2;
  return assign(c, set_data_range, index, count, s, value, one_item, one_item ? (int)index[1] : 0);
}

int gfSetDataColumn(GFControl* c, VmCall*, const uint32_t* index, int count, GFObjectStorage* s,
                    const VmValue* value) {
  return assign(c, set_data_column, index, count, s, value, count == 1 && !vm_value_array(value),
                s->column);
}
