/* filter.cpp - SetFilter and Filter(): the filter expression moves the primary rows whose
 * value is not true into the filter buffer, and brings them back when it changes. The
 * expression is read through a small plan whose leaves compare a number column with a
 * constant or match a text column against a LIKE pattern directly on the stored items;
 * every other part of the tree goes to the boolean evaluator. A pattern that is a literal
 * prefix and one final "%" compares the first units only, recased one at a time. */
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "data/data.h"
#include "data/query.h"
#include "expr/expr.h"

/* ---- SetFilter ------------------------------------------------------------------------------ */

static bool blank_text(const WCHAR* text) {
  for (; *text; text++)
    if (*text != u' ' && *text != u'\t' && *text != u'\r' && *text != u'\n') return false;
  return true;
}

int gfSetFilterExpression(GFControl* control, const WCHAR* text) {
  GFControl* primary = control ? gfSharePrimary(control) : nullptr;
  if (!primary || !primary->table || !text) return -1;
  GFTable* table = primary->table;
  GFAttrValue* root = nullptr;
  WCHAR* copy = nullptr;
  if (!blank_text(text)) {
    copy = vm_mem_strdup(primary->heap, text, 0);
    if (!copy) return -1;
    root = gfCompileExpr(primary, text, GF_ATTR_BOOL);
    if (!root) {
      vm_mem_free(primary->heap, copy);
      return -1;
    }
  }
  gfExprFree(primary, table->filter);
  vm_mem_free(primary->heap, table->filter_text);
  table->filter = root;
  table->filter_text = copy;
  table->filter_pending = 1;
  primary->state |= GF_ST_SYNTAX_MODIFIED;
  gfShareRefreshAll(primary);
  return 0;
}

/* ---- The filter plan ------------------------------------------------------------------------ */

enum PlanOp : uint8_t {
  PLAN_EVAL,                              /* the boolean evaluator on the node */
  PLAN_AND,
  PLAN_OR,
  PLAN_NOT,
  PLAN_COMPARE,                           /* number column <relation> constant */
  PLAN_LIKE,                              /* text column, maybe recased, LIKE a literal */
  PLAN_PREFIX                             /* the same with a pattern "prefix%" */
};

enum Recase : uint8_t { RECASE_NONE, RECASE_UPPER, RECASE_LOWER };

struct PlanStep {
  uint8_t op;                             /* PlanOp */
  uint8_t relation;                       /* COMPARE: 0 <, 1 <=, 2 <>, 3 =, 4 >, 5 >= */
  uint8_t recase;                         /* LIKE: Recase */
  int16_t column;
  int16_t column_type;
  int32_t left, right;                    /* AND, OR: steps; NOT: left */
  double constant;
  WCHAR* pattern;                         /* LIKE: compiled; NULL matches nothing;
                                             PREFIX: the prefix's units */
  int32_t prefix_length;                  /* PREFIX: units of pattern */
  const GFExprNode* node;                 /* EVAL */
};

/* The filter of one Filter() call as a plan over the table's stored items. */
struct FilterPlan {
  GFControl* control;
  GFTable* table;
  std::vector<PlanStep> steps;
  std::u16string buffer;                  /* a recased text */

  ~FilterPlan() {
    for (PlanStep& s : steps) vm_mem_free(control->heap, s.pattern);
  }

  const GFExprColumn* plain_column(const GFExprNode* node, int kind) const {
    if (!node || node->kind != kind) return nullptr;
    const GFExprColumn* ref = static_cast<const GFExprColumn*>(node);
    if (ref->offset || ref->original || ref->column < 1 || ref->column >= table->column_count)
      return nullptr;
    return ref;
  }

  int32_t add(const PlanStep& step) {
    steps.push_back(step);
    return (int32_t)steps.size() - 1;
  }

  int32_t eval_step(const GFExprNode* node) {
    PlanStep s{};
    s.op = PLAN_EVAL;
    s.node = node;
    return add(s);
  }

  /* A number comparison of a plain column with a literal, either side. */
  int32_t compare_step(const GFExprNode* node) {
    static const uint8_t mirrored[] = {4, 5, 2, 3, 0, 1};   /* a < b is b > a */
    const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
    const GFExprColumn* ref = plain_column(b->left, GF_EK_COL_NUMBER);
    const GFExprNode* literal = b->right;
    uint8_t relation = (uint8_t)node->kind;
    if (!ref) {
      ref = plain_column(b->right, GF_EK_COL_NUMBER);
      literal = b->left;
      relation = mirrored[relation];
    }
    if (!ref || !literal || literal->kind != GF_EK_NUMBER) return eval_step(node);
    double constant = static_cast<const GFExprNumber*>(literal)->value;
    if (constant == GF_NULL_NUMBER) return eval_step(node);
    PlanStep s{};
    s.op = PLAN_COMPARE;
    s.relation = relation;
    s.column = ref->column;
    s.column_type = table->columns[ref->column].type;
    s.constant = constant;
    return add(s);
  }

  /* LIKE of a plain text column (or its UPPER or LOWER) against literal texts. */
  int32_t like_step(const GFExprNode* node) {
    const GFExprTernary* t = static_cast<const GFExprTernary*>(node);
    const GFExprNode* tested = t->first;
    uint8_t recase = RECASE_NONE;
    if (tested && (tested->kind == GF_EK_UPPER || tested->kind == GF_EK_LOWER)) {
      const GFExprCall* call = static_cast<const GFExprCall*>(tested);
      recase = tested->kind == GF_EK_UPPER ? RECASE_UPPER : RECASE_LOWER;
      tested = call->count == 1 ? call->args[0] : nullptr;
    }
    const GFExprColumn* ref = plain_column(tested, GF_EK_COL_STRING);
    bool literals = t->second && t->second->kind == GF_EK_STRING &&
                    static_cast<const GFExprString*>(t->second)->text &&
                    (!t->third || (t->third->kind == GF_EK_STRING &&
                                   static_cast<const GFExprString*>(t->third)->text));
    if (!ref || !literals || table->columns[ref->column].type != GF_TYPE_CHAR)
      return eval_step(node);
    GFEvalContext ctx{control, 0, table};
    const WCHAR* escape =
        t->third ? static_cast<const GFExprString*>(t->third)->text->text : nullptr;
    PlanStep s{};
    s.op = PLAN_LIKE;
    s.recase = recase;
    s.column = ref->column;
    s.column_type = GF_TYPE_CHAR;
    s.pattern = gfLikeCompile(&ctx, static_cast<const GFExprString*>(t->second)->text->text, escape);
    prefix_form(&s);
    return add(s);
  }

  /* Turns a LIKE step whose pattern is literal units and one final "%" into a PREFIX step. */
  static void prefix_form(PlanStep* s) {
    int32_t n = gfLikeLiteralPrefix(s->pattern);
    if (n < 0) return;
    s->prefix_length = n;
    s->op = PLAN_PREFIX;
  }

  int32_t build(const GFExprNode* node) {
    if (!node) return eval_step(node);
    int kind = node->kind;
    if (kind == GF_ATTR_BOOL) {
      const GFAttrValue* root = static_cast<const GFAttrValue*>(node);
      return root->expression ? build(root->expression) : eval_step(node);
    }
    if (kind == GF_EK_AND || kind == GF_EK_OR) {
      const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
      int32_t left = build(b->left);
      int32_t right = build(b->right);
      PlanStep s{};
      s.op = kind == GF_EK_AND ? PLAN_AND : PLAN_OR;
      s.left = left;
      s.right = right;
      return add(s);
    }
    if (kind == GF_EK_NOT) {
      int32_t operand = build(static_cast<const GFExprUnary*>(node)->operand);
      PlanStep s{};
      s.op = PLAN_NOT;
      s.left = operand;
      return add(s);
    }
    if (kind >= GF_EK_LT && kind <= GF_EK_GE) return compare_step(node);
    if (kind == GF_EK_LIKE) return like_step(node);
    return eval_step(node);
  }

  double column_number(const PlanStep& s, GFRow* row) {
    GFItemSlot* slot = &row->slots[s.column];
    if (slot->kind() == GF_SLOT_HELD && s.column_type == GF_TYPE_NUMBER) return slot->number();
    void* value = gfItemGet(control->heap, table, s.column, slot);
    double v = value ? gfItemToNumber(value, s.column_type) : GF_NULL_NUMBER;
    gfItemRelease(control->heap, table, s.column, slot, value);
    return v;
  }

  int16_t compare(const PlanStep& s, GFRow* row) {
    double v = column_number(s, row);
    if (v == GF_NULL_NUMBER) return 0;
    int order = v < s.constant ? -1 : v > s.constant ? 1 : v == s.constant ? 0 : 2;
    switch (s.relation) {
      case 0: return order == -1;
      case 1: return order == -1 || order == 0;
      case 2: return order != 0;
      case 3: return order == 0;
      case 4: return order == 1;
      default: return order == 1 || order == 0;
    }
  }

  int16_t like(const PlanStep& s, GFRow* row) {
    GFItemSlot* slot = &row->slots[s.column];
    void* value = gfItemGet(control->heap, table, s.column, slot);
    int16_t r = 0;
    if (value) {
      const WCHAR* text = (const WCHAR*)value;
      if (s.recase != RECASE_NONE) {
        buffer.assign(text);
        if (!buffer.empty())
          (s.recase == RECASE_UPPER ? CharUpperBuffW : CharLowerBuffW)(buffer.data(),
                                                                        (DWORD)buffer.size());
        text = buffer.c_str();
      }
      r = (int16_t)gfLikeMatch(text, s.pattern);
    }
    gfItemRelease(control->heap, table, s.column, slot, value);
    return r;
  }

  /* UPPER and LOWER map each UTF-16 unit to one unit, so the first units of the recased
   * text are the first units recased: ASCII here, the rest by the evaluator's own call. */
  static WCHAR recase_unit(WCHAR c, uint8_t recase) {
    if (recase == RECASE_UPPER) {
      if (c < 0x80) return c >= u'a' && c <= u'z' ? (WCHAR)(c - 32) : c;
      CharUpperBuffW(&c, 1);
    } else if (recase == RECASE_LOWER) {
      if (c < 0x80) return c >= u'A' && c <= u'Z' ? (WCHAR)(c + 32) : c;
      CharLowerBuffW(&c, 1);
    }
    return c;
  }

  int16_t prefix(const PlanStep& s, GFRow* row) {
    GFItemSlot* slot = &row->slots[s.column];
    void* value = gfItemGet(control->heap, table, s.column, slot);
    int16_t r = 0;
    if (value) {
      const WCHAR* text = (const WCHAR*)value;
      int32_t i = 0;
      while (i < s.prefix_length && text[i] && recase_unit(text[i], s.recase) == s.pattern[i]) i++;
      r = i == s.prefix_length;
    }
    gfItemRelease(control->heap, table, s.column, slot, value);
    return r;
  }

  /* The filter value of primary row index: 1 true, 0 false, other values a third state. */
  int16_t run(int32_t step, int32_t index, GFRow* row) {
    const PlanStep& s = steps[(size_t)step];
    switch (s.op) {
      case PLAN_AND: {
        int16_t v = run(s.left, index, row);
        return v == 0 || v == -1 ? v : run(s.right, index, row);
      }
      case PLAN_OR: {
        int16_t v = run(s.left, index, row);
        return v == 1 ? v : run(s.right, index, row);
      }
      case PLAN_NOT: {
        int16_t v = run(s.left, index, row);
        return v == 0 ? 1 : v == 1 ? 0 : v;
      }
      case PLAN_COMPARE: return compare(s, row);
      case PLAN_LIKE: return like(s, row);
      case PLAN_PREFIX: return prefix(s, row);
      default: {
        GFEvalContext ctx{control, index, table};
        return gfEvalBool(s.node, &ctx);
      }
    }
  }
};

/* ---- Filter() ---------------------------------------------------------------------------------- */

/* Appends the filter buffer's rows to the primary buffer in their order, the primary array
 * grown once to exactly the rows it will hold. 0, or 1 out of memory (nothing moved). */
static int return_filtered_rows(GFControl* control) {
  GFTable* table = control->table;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  GFRowBuffer* filtered = &table->buffers[GF_FILTER];
  int64_t needed = (int64_t)primary->count + filtered->count;
  if (needed > INT32_MAX / (int64_t)sizeof(GFRow*)) return 1;
  if (needed > primary->capacity) {
    GFRow** rows = (GFRow**)vm_mem_realloc(control->heap, primary->rows,
                                           sizeof(GFRow*) * (size_t)needed, 0);
    if (!rows) return 1;
    memset(rows + primary->capacity, 0,
           sizeof(GFRow*) * (size_t)(needed - primary->capacity));
    primary->rows = rows;
    primary->capacity = (int32_t)needed;
  }
  for (int32_t i = 0; i < filtered->count; i++) {
    GFRow* row = filtered->rows[i];
    row->header.change_count++;
    primary->rows[primary->count++] = row;
    filtered->rows[i] = nullptr;
  }
  filtered->count = 0;
  return 0;
}

/* Moves every primary row whose filter value is not true to the filter buffer. All values
 * are computed before any row moves, so expressions that read other rows see the whole
 * primary buffer. The filtered rows are appended from the last to the first, the kept rows
 * keep their order. 0, or 1 out of memory (nothing moved). */
static int filter_rows(GFControl* control) {
  GFTable* table = control->table;
  GFRowBuffer* primary = &table->buffers[GF_PRIMARY];
  int32_t count = primary->count;
  std::vector<uint8_t> keep((size_t)count);
  int32_t failing = 0;
  {
    FilterPlan plan{control, table, {}, {}};
    int32_t top = plan.build(table->filter);
    /* the columns the plan reads directly, asked for ahead, and the texts among them */
    std::vector<int16_t> columns, texts;
    for (const PlanStep& s : plan.steps) {
      if (s.op != PLAN_COMPARE && s.op != PLAN_LIKE && s.op != PLAN_PREFIX) continue;
      columns.push_back(s.column);
      if (s.op != PLAN_COMPARE) texts.push_back(s.column);
    }
    /* a row that moves counts the move now, while it is at hand */
    for (int32_t i = 0; i < count; i++) {
      if (i + GF_SCAN_AHEAD < count) {
        GFRow* ahead = primary->rows[i + GF_SCAN_AHEAD];
        __builtin_prefetch(&ahead->header, 1);   /* the move count is written there */
        gfPrefetchRowSlots(ahead, columns.data(), columns.size());
      }
      if (i + GF_SCAN_VALUES_AHEAD < count)
        gfPrefetchRowValues(primary->rows[i + GF_SCAN_VALUES_AHEAD], texts.data(), texts.size());
      GFRow* row = primary->rows[i];
      keep[(size_t)i] = plan.run(top, i, row) == 1;
      if (!keep[(size_t)i]) row->header.change_count++, failing++;
    }
  }
  if (failing == 0) return 0;
  GFRowBuffer* filtered = &table->buffers[GF_FILTER];
  if (!filtered->rows && table->filter_spare.rows) {
    filtered->rows = table->filter_spare.rows;   /* pages already touched: no fresh faults */
    filtered->capacity = table->filter_spare.capacity;
    table->filter_spare = GFRowBuffer{};
  }
  if (gfBufferReserve(control->heap, table, GF_FILTER, failing)) {
    for (int32_t i = 0; i < count; i++)
      if (!keep[(size_t)i]) primary->rows[i]->header.change_count--;
    return 1;
  }
  GFRow** out = filtered->rows + filtered->count;
  for (int32_t i = count - 1; i >= 0; i--)
    if (!keep[(size_t)i]) *out++ = primary->rows[i];
  filtered->count = (int32_t)(out - filtered->rows);
  int32_t kept = 0;
  for (int32_t i = 0; i < count; i++)
    if (keep[(size_t)i]) primary->rows[kept++] = primary->rows[i];
  memset(primary->rows + kept, 0, sizeof(GFRow*) * (size_t)(count - kept));
  primary->count = kept;
  return 0;
}

int32_t gfFilterApply(GFControl* control, int interactive, int relayout) {
  GFControl* primary = control ? gfSharePrimary(control) : nullptr;
  if (!primary || !primary->table) return -1;
  GFTable* table = primary->table;
  (void)relayout;                         /* the layout follows GF_ROWS_FILTERED */
  GFQueryModeOut data_rows(primary);      /* the data rows are filtered, not the criteria */
  if (data_rows.left) interactive = 0;
  gfControlState(primary)->change_stamp++;
  if (interactive && !gfAcceptPendingEdit(primary)) return -1;
  int failed = 0;
  bool resort = false;
  try {
    GFRowWalk walk(primary);              /* filter values may call script functions */
    if (table->filter_pending && table->buffers[GF_FILTER].count > 0) {
      if (return_filtered_rows(primary)) failed = 1;
      else resort = table->sort_criteria != nullptr;
    }
    if (!failed && table->filter) failed = filter_rows(primary);
  } catch (const std::bad_alloc&) {
    failed = 1;
  }
  /* an empty filter buffer gives its array up; the table keeps the larger of it and the
     spare (all NULL) for the next Filter(), and frees it with its rows */
  GFRowBuffer* filtered = &table->buffers[GF_FILTER];
  if (filtered->count == 0 && filtered->rows) {
    GFRowBuffer* spare = &table->filter_spare;
    if (filtered->capacity > spare->capacity) std::swap(*filtered, *spare);
    vm_mem_free(primary->heap, filtered->rows);
    filtered->rows = nullptr;
    filtered->capacity = 0;
  }
  if (resort && table->buffers[GF_PRIMARY].count > 0) gfSortPrimaryBy(primary, table->sort_criteria);
  int32_t rows = table->buffers[GF_PRIMARY].count;
  if (interactive || table->current_row >= rows) table->current_row = rows > 0 ? 0 : -1;
  gfShareSync(table);
  gfRowsChanged(primary, GF_ROWS_FILTERED);
  gfShareRefreshAll(primary);
  if (failed) return -1;                  /* rows kept whole; the filter stays pending */
  table->filter_pending = 0;
  return filtered->count;
}
