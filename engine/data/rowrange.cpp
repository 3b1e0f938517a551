/* rowrange.cpp - operations on ranges of rows: DeleteRow, discarding rows, moving and
 * copying rows between buffers and between Gridforms, and loading rows from a typed value
 * matrix. Each checks everything it can before it changes anything, works on the primary
 * of a share group, and then tells the upkeep hook and the sharers. */
#include <string.h>

#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "data/query.h"
#include "data/reports.h"
#include "expr/expr.h"

/* ---- The current row --------------------------------------------------------------------- */

/* Where the current row of a table is, kept by its record across a change: the record
 * itself, else the row before a range that takes it away. */
struct CurrentRow {
  GFRow* row = nullptr;
  GFRow* fallback = nullptr;

  void note(GFTable* table, int buffer, int32_t first) {
    const GFRowBuffer& b = table->buffers[GF_PRIMARY];
    if (buffer != GF_PRIMARY || table->current_row < 0 || table->current_row >= b.count) return;
    row = b.rows[table->current_row];
    fallback = first > 0 && first <= b.count ? b.rows[first - 1] : nullptr;
  }
  static int32_t find(const GFRowBuffer& b, const GFRow* r) {
    for (int32_t i = 0; r && i < b.count; i++)
      if (b.rows[i] == r) return i;
    return GF_FAILED;
  }
  /* Sets the table's current row from the noted records; 0 when neither is left. */
  void apply(GFTable* table) const {
    if (!row) return;
    const GFRowBuffer& b = table->buffers[GF_PRIMARY];
    int32_t at = find(b, row);
    if (at < 0) at = find(b, fallback);
    if (at < 0) at = b.count > 0 ? 0 : -1;
    table->current_row = at;
  }
};

/* The upkeep after a buffer of a control changed: the hook, then every sharer. */
static void rows_changed(GFControl* control, int buffer, int what) {
  gfShareSync(control->table);
  gfRowsChanged(control, what);
  if (buffer == GF_PRIMARY) gfShareRefreshAll(control);
}

/* ---- DeleteRow ------------------------------------------------------------------------------- */

int gfDeleteRowMsg(GFControl* control, int32_t row) {
  GFControl* primary = gfSharePrimary(control);
  GFTable* table = primary ? primary->table : nullptr;
  if (!table || gfRowsHeld(primary)) return GF_FAILED;
  GFQueryModeOut data_rows(primary != control ? primary : nullptr);   /* a sharer's step */
  GFRowBuffer* rows = &table->buffers[GF_PRIMARY];
  if (row == 0) row = table->current_row + 1;
  if (rows->count == 0 || row < 1 || row > rows->count) return GF_BAD_ROW;
  int32_t index = row - 1;
  gfControlState(primary)->change_stamp++;
  GFRow* record = rows->rows[index];
  uint16_t status = record->header.status;
  record->header.status = gfRowStatusAfter(status, GF_EV_DELETED, 0);
  /* the current cell: the last row gives way to the one before, any other row to the
     next, which takes its number; rows after the deleted one move up */
  int32_t current = table->current_row;
  if (current > index || (current == index && index == rows->count - 1)) current--;
  if (gfRemovePrimaryRow(primary, index, 0) != 0) {
    record->header.status = status;
    return GF_FAILED;
  }
  table->current_row = rows->count > 0 ? current : -1;
  rows_changed(primary, GF_PRIMARY, GF_ROWS_DELETED);
  /* a retrieve as needed fills the place of the row with the next block */
  if (table->flags & GF_TF_CURSOR_OPEN) gfRetrieveMore(primary, 0);
  return 1;
}

/* ---- Discard ------------------------------------------------------------------------------------ */

/* Clips 1-based first .. last to a buffer: false for an empty range. */
static bool clip_range(const GFRowBuffer& b, int32_t first, int32_t* last) {
  if (first < 1 || first > b.count || *last < first) return false;
  if (*last > b.count) *last = b.count;
  return true;
}

/* Closes the gap of n slots at index of a buffer and clears the freed slots. */
static void close_gap(GFRowBuffer* b, int32_t index, int32_t n) {
  memmove(b->rows + index, b->rows + index + n, sizeof(GFRow*) * (size_t)(b->count - index - n));
  b->count -= n;
  memset(b->rows + b->count, 0, sizeof(GFRow*) * (size_t)n);
}

/* Opens a gap of n slots at index (the buffer has room for them). */
static void open_gap(GFRowBuffer* b, int32_t index, int32_t n) {
  memmove(b->rows + index + n, b->rows + index, sizeof(GFRow*) * (size_t)(b->count - index));
  b->count += n;
}

int gfRowsDiscardOf(GFControl* control, int32_t first, int32_t last, int buffer) {
  GFControl* primary = gfSharePrimary(control);
  GFTable* table = primary ? primary->table : nullptr;
  if (!table || buffer < 0 || buffer >= GF_BUFFER_COUNT) return GF_BAD_ARGUMENT;
  if (gfRowsHeld(primary)) return GF_BAD_ARGUMENT;     /* a running operation still holds the rows */
  GFQueryModeOut data_rows(primary != control ? primary : nullptr);   /* a sharer's step */
  GFRowBuffer* b = &table->buffers[buffer];
  if (!clip_range(*b, first, &last)) return GF_BAD_ARGUMENT;
  gfControlState(primary)->change_stamp++;
  CurrentRow current;
  current.note(table, buffer, first - 1);
  gfFreeRowRange(primary, b->rows, first - 1, last - 1);
  close_gap(b, first - 1, last - first + 1);
  current.apply(table);
  rows_changed(primary, buffer, GF_ROWS_DISCARDED);
  return 0;
}

int gfRowsDiscard(HWND window, int32_t first, int32_t last, int buffer) {
  try {
    GFControl* control = gfControlFromWindow(window);
    if (!control) return GF_BAD_ARGUMENT;
    GFNestedRows nested(control);
    if (nested.refused()) return GF_BAD_ARGUMENT;
    int result = gfRowsDiscardOf(control, first, last, buffer);
    if (result != 0) return result;
    if (gfControlAlive(control)) gfGetViewSeam()->dropdown_changed(control);   /* its owner's cells */
    return nested.sync() ? GF_BAD_ARGUMENT : 0;
  } catch (...) {
    return GF_BAD_ARGUMENT;
  }
}

/* ---- Move and copy ------------------------------------------------------------------------------ */

static bool dated(int type) { return type == GF_TYPE_DATETIME || type == GF_TYPE_DATE; }

/* A date-time value copied between a DATETIME and a DATE column (which the copy by type
 * leaves null): a date keeps no time. */
static void copy_mixed_dates(GFControl* target, GFRow* row, GFControl* source, GFRow* from) {
  GFTable* t = target->table;
  GFTable* s = source->table;
  for (int j = 1; j < t->column_count; j++) {
    int type = t->columns[j].type;
    if (type == s->columns[j].type || !dated(type) || !dated(s->columns[j].type)) continue;
    GFItemSlot* slot = &from->slots[j];
    void* value = gfItemGet(source->heap, s, j, slot);
    GFDateTime* copy = (GFDateTime*)gfItemCopyValue(target->heap, GF_TYPE_DATETIME, value);
    gfItemRelease(source->heap, s, j, slot, value);
    if (!copy) continue;
    if (type == GF_TYPE_DATE) {
      copy->hour = GF_NO_TIME;
      copy->minute = copy->second = 0;
      copy->microseconds = 0;
    }
    gfItemFree(target->heap, t, j, &row->slots[j]);
    gfItemPut(target->heap, t, j, &row->slots[j], copy);
  }
}

/* New rows of target holding copies of source rows; false when out of memory (none made). */
static bool copy_rows(GFControl* target, int target_buffer, GFControl* source, GFRow** from,
                      int32_t n, std::vector<GFRow*>* made) {
  made->assign((size_t)n, nullptr);
  int event = target_buffer == GF_DELETE ? GF_EV_COPIED_TO_DELETE : GF_EV_COPIED;
  for (int32_t i = 0; i < n; i++) {
    GFRow* row = gfNewRowRecord(target, made->data(), i);
    if (!row || gfCopyRowValues(target, row, source, from[i]) != 0) {
      gfFreeRowRange(target, made->data(), 0, row ? i : i - 1);
      return false;
    }
    copy_mixed_dates(target, row, source, from[i]);
    row->header.status = gfRowStatusAfter(row->header.status, event, 0);
  }
  return true;
}

int gfRowsMoveOf(GFControl* source, int32_t first, int32_t last, int buffer, GFControl* target,
                 int32_t before, int target_buffer, int mode) {
  GFControl* from = gfSharePrimary(source);
  GFControl* to = gfSharePrimary(target);
  if (!from || !to || !from->table || !to->table) return GF_BAD_ARGUMENT;
  if (gfRowsHeld(from) || gfRowsHeld(to)) return GF_BAD_ARGUMENT;   /* rows a running operation holds */
  /* a sharer's move reaches the data rows it shows: its primary leaves query mode meanwhile */
  GFQueryModeOut from_rows(from != source ? from : nullptr);
  GFQueryModeOut to_rows(to != target && to != from ? to : nullptr);
  if (buffer < 0 || buffer >= GF_BUFFER_COUNT || target_buffer < 0 ||
      target_buffer >= GF_BUFFER_COUNT)
    return GF_BAD_ARGUMENT;
  if (mode == 0) mode = 1;
  if (mode != 1 && mode != 2) return GF_BAD_ARGUMENT;
  GFTable* st = from->table;
  GFTable* tt = to->table;
  if (from != to) {
    if (st->column_count != tt->column_count) return GF_BAD_COLUMN;
    for (int j = 1; j < st->column_count; j++) {
      int a = st->columns[j].type, b = tt->columns[j].type;
      if (a != b && !(dated(a) && dated(b))) return GF_BAD_ARGUMENT;
    }
  }
  GFRowBuffer* sb = &st->buffers[buffer];
  GFRowBuffer* tb = &tt->buffers[target_buffer];
  if (!clip_range(*sb, first, &last)) return GF_BAD_ARGUMENT;
  if (!gfAcceptPendingEdit(from) || (to != from && !gfAcceptPendingEdit(to))) return GF_BAD_ARGUMENT;
  int32_t n = last - first + 1;
  bool same_buffer = from == to && buffer == target_buffer;
  int32_t limit = tb->count + 1;
  if (before < 1) before = 1;
  if (before > limit) before = limit;
  /* rows put before themselves or right after themselves stay where they are */
  if (same_buffer && mode == 1 && before >= first && before <= last + 1) return 0;

  std::vector<GFRow*> rows;
  bool copies = mode == 2 || from != to;
  if (gfBufferReserve(to->heap, tt, target_buffer, n)) return GF_FAILED;
  if (copies && !copy_rows(to, target_buffer, from, sb->rows + first - 1, n, &rows)) return GF_FAILED;
  if (!copies) rows.assign(sb->rows + first - 1, sb->rows + last);

  gfControlState(from)->change_stamp++;
  if (to != from) gfControlState(to)->change_stamp++;
  CurrentRow source_current, target_current;
  source_current.note(st, buffer, first - 1);
  target_current.note(tt, target_buffer, 0);
  int32_t at = before - 1;
  if (mode == 1) {
    if (copies) gfFreeRowRange(from, sb->rows, first - 1, last - 1);
    close_gap(sb, first - 1, n);
    if (same_buffer && at > last - 1) at -= n;
  }
  if (!copies && buffer != target_buffer) {
    int event = target_buffer == GF_DELETE ? GF_EV_MOVED_TO_DELETE
                : buffer == GF_DELETE     ? GF_EV_MOVED_FROM_DELETE
                                          : -1;
    for (GFRow* r : rows)
      if (event >= 0) r->header.status = gfRowStatusAfter(r->header.status, event, 0);
  }
  open_gap(tb, at, n);
  memcpy(tb->rows + at, rows.data(), sizeof(GFRow*) * (size_t)n);
  target_current.apply(tt);
  if (mode == 1) source_current.apply(st);
  rows_changed(to, target_buffer, GF_ROWS_MOVED);
  if (mode == 1 && !(from == to && buffer == target_buffer)) rows_changed(from, buffer, GF_ROWS_MOVED);
  return 0;
}

int gfRowsMove(HWND window, int32_t first, int32_t last, int buffer, HWND target,
               int32_t before, int target_buffer, int mode) {
  try {
    GFControl* source = gfControlFromWindow(window);
    GFControl* to = gfControlFromWindow(target);
    if (!source || !to) return GF_BAD_ARGUMENT;
    /* nested children work on the rows of the parent rows they were last bound for; one
       child moving rows inside its own rows is bound once */
    GFNestedRows from_rows(source);
    GFNestedRows to_rows(to != source ? to : nullptr);
    if (from_rows.refused() || to_rows.refused()) return GF_BAD_ARGUMENT;
    int result = gfRowsMoveOf(source, first, last, buffer, to, before, target_buffer, mode);
    if (result != 0) return result;
    /* a drop-down child on either side: its owner's cells show its rows */
    for (GFControl* changed : {source, to})
      if (gfControlAlive(changed)) gfGetViewSeam()->dropdown_changed(changed);
    if (!from_rows.nested() || !to_rows.nested()) return from_rows.sync() || to_rows.sync() ? GF_BAD_ARGUMENT : 0;
    from_rows.set_aside();
    to_rows.set_aside();
    int synced = gfNestedSync(to);
    return gfNestedSync(source) || synced ? GF_BAD_ARGUMENT : 0;
  } catch (...) {
    return GF_BAD_ARGUMENT;
  }
}

/* ---- Row matrix --------------------------------------------------------------------------------- */

/* Whether a matrix kind can fill a column of the type. */
static bool kind_fits(int kind, int type) {
  switch (kind) {
    case GF_MX_TEXT:
      return type != GF_TYPE_TIMESTAMP && type != GF_TYPE_BLOB && type != GF_TYPE_BLOB_RUNTIME &&
             gfItemTypeInfo(type) != nullptr && type != GF_TYPE_ROW_HEADER;
    case GF_MX_DOUBLE: case GF_MX_INT16: case GF_MX_INT32: case GF_MX_INT32_B:
      return type == GF_TYPE_NUMBER;
    case GF_MX_DATETIME: return type == GF_TYPE_DATETIME || type == GF_TYPE_DATE || type == GF_TYPE_TIME;
    case GF_MX_DATE: return type == GF_TYPE_DATE;
    case GF_MX_TIME: return type == GF_TYPE_TIME;
    default: return false;
  }
}

static void* new_copy(VM_HEAP heap, const void* bytes, size_t size) {
  void* block = vm_mem_alloc(heap, size, 0);
  if (block) memcpy(block, bytes, size);
  return block;
}

/* The value of one cell for a column as a new block; *code -12 for a text the type cannot
 * read, -1 out of memory. */
static void* cell_value(VM_HEAP heap, const GFColumn* column, int kind, const void* cell,
                        int* code) {
  void* value = nullptr;
  switch (kind) {
    case GF_MX_TEXT:
      value = gfColumnValueFromText(heap, column, (const WCHAR*)cell);
      if (!value) *code = column->type == GF_TYPE_CHAR ? GF_FAILED : GF_MATRIX_BAD_TEXT;
      return value;
    case GF_MX_DOUBLE: value = new_copy(heap, cell, sizeof(double)); break;
    case GF_MX_INT16: {
      double d = *(const int16_t*)cell;
      value = new_copy(heap, &d, sizeof d);
      break;
    }
    case GF_MX_INT32: case GF_MX_INT32_B: {
      double d = *(const int32_t*)cell;
      value = new_copy(heap, &d, sizeof d);
      break;
    }
    default: {                            /* dates: the month counts from 1 in the matrix */
      GFDateTime v;
      memcpy(&v, cell, sizeof v);
      if (v.year != GF_NO_DATE && v.month > 0) v.month--;
      if (column->type == GF_TYPE_DATE && v.year != GF_NO_DATE) {
        v.hour = GF_NO_TIME;
        v.minute = v.second = 0;
        v.microseconds = 0;
      } else if (column->type == GF_TYPE_TIME) {
        v.year = GF_NO_DATE;
        v.month = v.day = 0;
      }
      value = new_copy(heap, &v, sizeof v);
    }
  }
  if (!value) *code = GF_FAILED;
  return value;
}

int gfLoadRowsFromMatrix(const GFRowMatrix* matrix, GFControl* control) {
  GFControl* primary = gfSharePrimary(control);
  GFTable* table = primary ? primary->table : nullptr;
  if (!table || !matrix || gfRowsHeld(primary)) return GF_FAILED;
  GFQueryModeOut data_rows(primary != control ? primary : nullptr);   /* a sharer's load */
  int columns = table->column_count - 1;
  /* the matrix is checked whatever its flags say: it must fit before anything changes */
  if (matrix->columns != columns) return GF_MATRIX_BAD_COLUMNS;
  if (matrix->rows < 0 || (matrix->rows > 0 && (!matrix->values || !matrix->kinds))) return GF_MATRIX_BAD_KIND;
  for (int c = 0; c < columns; c++)
    if (!kind_fits(matrix->kinds[c].kind, table->columns[c + 1].type)) return GF_MATRIX_BAD_KIND;
  VM_HEAP heap = primary->heap;
  std::vector<void*> staged;
  int code = 0;
  try {
    staged.reserve((size_t)matrix->rows * (size_t)columns);
    for (int32_t r = 0; r < matrix->rows && !code; r++) {
      void** cells = matrix->values[r];
      for (int c = 0; c < columns && !code; c++) {
        const void* cell = cells ? cells[c] : nullptr;
        if (!cell) {
          code = GF_MATRIX_BAD_KIND;      /* a matrix has no form for a null cell */
          break;
        }
        void* value = cell_value(heap, &table->columns[c + 1], matrix->kinds[c].kind, cell, &code);
        if (value) staged.push_back(value);
      }
    }
  } catch (const std::bad_alloc&) {
    code = GF_FAILED;
  }
  auto free_staged = [&](size_t from) {
    for (size_t i = from; i < staged.size(); i++) vm_mem_free(heap, staged[i]);
  };
  if (code) {
    free_staged(0);
    return code;
  }
  if (matrix->flags & GF_MX_RESET) gfResetRows(primary);
  if (gfBufferReserve(heap, table, GF_PRIMARY, matrix->rows)) {
    free_staged(0);
    return GF_FAILED;
  }
  size_t next = 0;
  for (int32_t r = 0; r < matrix->rows; r++) {
    int32_t row = table->buffers[GF_PRIMARY].count;
    for (int c = 0; c < columns; c++) {
      int failed = gfRowStoreValue(primary, row, c + 1, staged[next++]);
      if (failed) {                       /* out of memory: the rows so far stay */
        free_staged(next);
        rows_changed(primary, GF_PRIMARY, GF_ROWS_LOADED);
        return GF_FAILED;
      }
    }
  }
  if (matrix->flags & GF_MX_REFRESH) {
    if (table->sort_criteria) gfSortRowsQuiet(primary, 0);
    if (table->filter) gfFilterApply(primary, 0, 0);
  }
  rows_changed(primary, GF_PRIMARY, GF_ROWS_LOADED);
  return 0;
}

/* ---- The rows a definition carries ------------------------------------------------------ */

int32_t gfCopyDefinitionRows(GFControl* control) {
  GFTable* table = control->table;
  if (!table || table->syntax_row_count <= 0) return 0;
  if (gfBufferReserve(control->heap, table, GF_PRIMARY, table->syntax_row_count)) return GF_FAILED;
  for (int32_t i = 0; i < table->syntax_row_count; i++) {
    GFRowBuffer* p = &table->buffers[GF_PRIMARY];
    GFRow* row = gfNewRowRecord(control, p->rows, p->count);
    if (!row) return GF_FAILED;
    p->count++;
    if (gfCopyRowValues(control, row, control, table->syntax_rows[i]) != 0) return GF_FAILED;
  }
  if (table->sort_criteria) gfSortRowsQuiet(control, 0);
  if (table->filter) gfFilterApply(control, 0, 0);   /* regroups */
  else gfGroupsRecompute(control);
  control->state |= GF_ST_AGGR_PENDING;
  return table->syntax_row_count;
}
