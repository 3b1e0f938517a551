/* rowplan.cpp - a boolean expression as a plan over the stored items of a table's rows:
 * leaves that compare a number column with a constant or match a text column against a
 * LIKE pattern read the items directly; every other part of the tree goes to the boolean
 * evaluator. A pattern that is a literal prefix and one final "%" compares the first units
 * only, recased one at a time. Filter() and gfFind read their expressions through it. */
#include <new>
#include <string>
#include <vector>

#include "data/rowplan.h"
#include "expr/expr.h"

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

struct GFRowPlan {
  GFControl* control;
  GFTable* table;
  std::vector<PlanStep> steps;
  std::u16string buffer;                  /* a recased text */

  int32_t top = -1;                       /* the step of the whole expression */

  ~GFRowPlan() {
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
    return gfRelationHolds(s.relation, gfOrderNumbers(v, s.constant));
  }

  /* test(text) for the text item of the step's column in row; 0 for a null item. */
  template <class Test>
  int16_t text_test(const PlanStep& s, GFRow* row, Test test) {
    GFItemSlot* slot = &row->slots[s.column];
    void* value = gfItemGet(control->heap, table, s.column, slot);
    int16_t r = value ? test((const WCHAR*)value) : 0;
    gfItemRelease(control->heap, table, s.column, slot, value);
    return r;
  }

  int16_t like(const PlanStep& s, GFRow* row) {
    return text_test(s, row, [&](const WCHAR* text) {
      if (s.recase != RECASE_NONE) {
        buffer.assign(text);
        if (!buffer.empty())
          (s.recase == RECASE_UPPER ? CharUpperBuffW : CharLowerBuffW)(buffer.data(),
                                                                        (DWORD)buffer.size());
        text = buffer.c_str();
      }
      return (int16_t)gfLikeMatch(text, s.pattern);
    });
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
    return text_test(s, row, [&](const WCHAR* text) {
      int32_t i = 0;
      while (i < s.prefix_length && text[i] && recase_unit(text[i], s.recase) == s.pattern[i]) i++;
      return (int16_t)(i == s.prefix_length);
    });
  }

  /* The value of the step for primary row index: 1 true, 0 false, other values a third state. */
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

GFRowPlan* gfRowPlanMake(GFControl* control, GFTable* table, const GFExprNode* root) {
  GFRowPlan* plan = new (std::nothrow) GFRowPlan{control, table, {}, {}};
  if (!plan) return nullptr;
  try {
    plan->top = plan->build(root);
  } catch (const std::bad_alloc&) {
    delete plan;
    return nullptr;
  }
  return plan;
}

void gfRowPlanFree(GFRowPlan* plan) { delete plan; }

int16_t gfRowPlanRun(GFRowPlan* plan, int32_t index, GFRow* row) { return plan->run(plan->top, index, row); }

void gfRowPlanLeafColumns(const GFRowPlan* plan, std::vector<int16_t>* columns,
                          std::vector<int16_t>* texts) {
  for (const PlanStep& s : plan->steps) {
    if (s.op != PLAN_COMPARE && s.op != PLAN_LIKE && s.op != PLAN_PREFIX) continue;
    columns->push_back(s.column);
    if (s.op != PLAN_COMPARE) texts->push_back(s.column);
  }
}
