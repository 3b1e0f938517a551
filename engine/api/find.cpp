/* find.cpp - searches over a Gridform's rows through the C interface: the next row for
 * which a boolean expression holds (the compiled expression cached in the table between
 * calls), the next group break at a level, the first required column left empty, and the
 * regrouping after the program changed rows. */
#include "api/frame.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "data/groups.h"
#include "data/query.h"
#include "data/rowplan.h"
#include "view/layout.h"
#include "view/view.h"

/* ---- gfFind ------------------------------------------------------------------------------ */

/* The table's cached find expression for text: the cached one when its source text is the
 * same (case counts), else text compiled as a boolean and cached in place of the old one.
 * NULL when it does not compile (the old one stays). */
static GFAttrValue* find_expression(GFControl* control, GFTable* table, const WCHAR* text) {
  if (table->find_text && qx_strcmpW(table->find_text, text) == 0) return table->find_expression;   /* the same units */
  GFAttrValue* root = gfCompileExpr(control, text, GF_ATTR_BOOL);
  if (!root) return nullptr;
  WCHAR* copy = vm_mem_strdup(control->heap, text, 0);
  if (!copy) {
    gfExprFree(control, root);
    throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  }
  gfFindCacheClear(control->heap, table);
  table->find_expression = root;
  table->find_text = copy;
  return root;
}

/* The columns of a find expression that the scan asks the memory for ahead of the row it
 * evaluates: the slots of each column the expression reads in its row, and the values of
 * those whose values lie outside their slots. */
#define FIND_COLUMNS 16                   /* columns asked for; more are read unasked */

struct FindAhead {
  const GFRowBuffer* primary;
  int16_t columns[FIND_COLUMNS];
  int16_t values[FIND_COLUMNS];
  size_t count = 0, value_count = 0;

  FindAhead(const GFTable* table, const GFAttrValue* root) : primary(&table->buffers[GF_PRIMARY]) {
    int16_t named[FIND_COLUMNS];
    int n = gfExprRowColumns(root, named, FIND_COLUMNS);
    for (int k = 0; k < n; k++) {
      int16_t c = named[k];
      if (c < 1 || c >= table->column_count) continue;   /* no slot to read */
      columns[count++] = c;
      if (!gfItemHeldType(table->columns[c].type)) values[value_count++] = c;
    }
  }
  /* Row i of the primary buffer, or NULL past either end (the buffer is read again each
   * time: an evaluation may change it). */
  const GFRow* row(int32_t i) const {
    return i >= 0 && i < primary->count ? primary->rows[i] : nullptr;
  }
  /* Asks for what the scan, now at row s and moving by step, reads in the rows the two
   * distances on. */
  [[gnu::always_inline]] void ask(int32_t s, int32_t step) const {
    if (const GFRow* r = row(s + step * GF_SCAN_AHEAD)) gfPrefetchRowSlots(r, columns, count);
    if (value_count)
      if (const GFRow* r = row(s + step * GF_SCAN_VALUES_AHEAD))
        gfPrefetchRowValues(r, values, value_count);
  }
};

int32_t gfFind(HWND window, const WCHAR* text, int32_t start, int32_t end) {
  return gfApiGuard([&]() -> int32_t {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    if (!text) return GF_BAD_ARGUMENT;
    GFAttrValue* root = find_expression(frame.control, frame.table, text);
    if (!root) return GF_BAD_ARGUMENT;
    int32_t n = frame.table->buffers[GF_PRIMARY].count;
    if (n <= 0) return 0;
    int32_t s = start - 1 < 0 ? 0 : start - 1 > n - 1 ? n - 1 : start - 1;
    int32_t e = end - 1 < 0 ? 0 : end - 1 > n - 1 ? n - 1 : end - 1;
    int32_t step = s <= e ? 1 : -1;       /* a start after the end searches backwards */
    GFEvalContext ctx = gfEvalRow(frame.control, s);
    /* the plan reads the items the evaluator would read, except the criteria rows of query
       mode, which the evaluator reads as nulls */
    bool query_mode = frame.control->flags_a & GF_FA_QUERYMODE;
    GFRowPlanHold hold(query_mode ? nullptr : gfRowPlanMake(frame.control, ctx.table, root));
    if (!query_mode && !hold.plan) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    FindAhead ahead(frame.table, root);
    for (int32_t i = 1; i < GF_SCAN_AHEAD; i++)     /* the rows before the first one asked */
      if (const GFRow* r = ahead.row(s + step * i)) gfPrefetchRowSlots(r, ahead.columns, ahead.count);
    const GFRowBuffer& primary = frame.table->buffers[GF_PRIMARY];
    for (;; s += step) {
      ahead.ask(s, step);
      ctx.row = s;
      /* a row gone meanwhile (a script function may delete rows) is the evaluator's */
      int16_t found = hold.plan && s < primary.count ? gfRowPlanRun(hold.plan, s, primary.rows[s])
                                                     : gfEvalBool(root, &ctx);
      if (found == 1) return s + 1;
      if (s == e) return 0;               /* both ends included */
    }
  });
}

/* ---- gfFindGroupChange and gfGroupCalc ------------------------------------------------------ */

int32_t gfFindGroupChange(HWND window, int32_t start, int16_t level) {
  return gfApiGuard([&]() -> int32_t {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    GFTable* table = frame.table;
    const GFRowBuffer& primary = table->buffers[GF_PRIMARY];
    int32_t outer = level - 1 < 0 ? 0 : level - 1;  /* a break there or at an outer level */
    for (int32_t i = start - 1 < 0 ? 0 : start - 1; i < primary.count; i++) {
      GFRowExt* ext = gfRowExtAt(table, primary.rows[i], table->sharer_index);
      const GFGroupBreakRecord* b = ext ? ext->group_break : nullptr;
      if (b && b->start_level >= 0 && b->start_level <= outer) return i + 1;
    }
    return 0;
  });
}

int gfGroupCalc(HWND window) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    if (frame.control->processing == GF_STYLE_RICHTEXT) return GF_BAD_ARGUMENT;
    gfRegroupRows(frame.control);
    return 0;
  });
}

/* ---- gfFindRequired ------------------------------------------------------------------------ */

static bool is_null_keyword(const WCHAR* text) { return text && lstrcmpiW(text, GF_NULL_KEYWORD) == 0; }

/* Whether a column object's edit style asks for a value: the required option of an edit,
 * drop-down list or Gridform and edit mask; a checkbox none of whose values stands for
 * null; radio buttons whose code table has no entry for null. */
static bool object_requires_value(const GFColumnObject* object, const GFColumn* column) {
  switch (gfEditCode(object->edit_style)) {
    case GF_EDIT_CHECKBOX: {
      auto* box = (const GFCheckboxSettings*)object->edit_settings;
      return box && !is_null_keyword(box->on) && !is_null_keyword(box->off) && !is_null_keyword(box->other);
    }
    case GF_EDIT_RADIO: {
      const GFCodeTable* table = column->code_table;
      for (uint16_t i = 0; table && i < table->count; i++)
        if (is_null_keyword(table->entries[i].data)) return false;
      return true;
    }
    default: return gfEditStyleRequired(object->edit_style) != 0;
  }
}

int gfFindRequired(HWND window, int16_t buffer, int32_t* row, int16_t* column, WCHAR* name,
                   int updatable_only) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE | GF_FRAME_BIND);
    if (frame.status) return frame.status;
    if (!row || !column || !name) return GF_BAD_ARGUMENT;
    GFControl* control = frame.control;
    GFTable* table = frame.table;
    int32_t r = *row < 1 ? 1 : *row;
    int c = *column < 1 ? 1 : *column;
    if (c >= table->column_count) {       /* past the last column: the next row's first */
      r++;
      c = 1;
    }
    *row = 0;
    *column = 0;
    name[0] = 0;
    if (control->flags_a & GF_FA_QUERYMODE) {           /* the criteria rows: the required rule */
      gfQueryFindRequired(control, row, column, name, r, c);
      return 0;
    }
    if (buffer != GF_PRIMARY && buffer != GF_FILTER) return 0;
    const GFRowBuffer& rows = table->buffers[buffer];
    for (; r <= rows.count; r++, c = 1) {
      GFRow* data = rows.rows[r - 1];
      if (updatable_only && !(gfRowHeader(data)->status & GF_ROW_MODIFIED)) continue;
      for (int j = c; j < table->column_count; j++) {
        const GFColumn* col = &table->columns[j];
        if (data->slots[j].kind() != GF_SLOT_NULL || (updatable_only && !(col->flags & GF_COL_UPDATE))) continue;
        auto* object = (const GFColumnObject*)col->object;
        if (!object || !object_requires_value(object, col)) continue;
        *row = r;
        *column = (int16_t)j;
        lstrcpynW(name, object->name ? object->name : u"", GF_FIND_REQUIRED_NAME_MAX + 1);
        return 0;
      }
    }
    return 0;
  });
}
