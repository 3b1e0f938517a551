/* eval_bool.cpp - the boolean evaluator: comparisons by value kind, AND, OR and NOT with
 * a third state, the IS functions, IN, BETWEEN, MATCH and LIKE with its compiler and
 * matcher. Every failure gives false. */
#include <string.h>

#include <string>

#include "expr/eval_internal.h"

/* LIKE tokens; every other unit of a compiled pattern is a literal. */
#define LIKE_ANY 1        /* "_": one character */
#define LIKE_FLOAT 2      /* "%": a floating part starts */
#define LIKE_RUN_END 3    /* the literal run of a floating part ends */
#define LIKE_TAIL 4       /* a final "%" */
#define LIKE_QUOTE 5      /* the next unit is a literal even when it looks like a token */

/* Whether a comparison offset (0 <, 1 <=, 2 <>, 3 =, 4 >, 5 >=) holds for an order. */
static int16_t relation(int offset, int order) { return gfRelationHolds(offset, order); }

static int order_of(double a, double b) { return gfOrderNumbers(a, b); }

/* Times by their seconds of the day, then the microseconds. */
static int order_time(GFDateTime a, GFDateTime b) {
  int32_t s = vm_datetime_seconds_between((VmDateTime*)&b, (VmDateTime*)&a);
  return s ? (s < 0 ? -1 : 1) : order_of(a.microseconds, b.microseconds);
}

/* Dates by their day, then a missing time counting as midnight. */
static int order_date(GFDateTime a, GFDateTime b) {
  int32_t d = vm_date_days_between((VmDateTime*)&b, (VmDateTime*)&a);
  if (d) return d < 0 ? -1 : 1;
  for (GFDateTime* v : {&a, &b})
    if (!gfHasTime(*v)) v->hour = v->minute = v->second = 0, v->microseconds = 0;
  return order_time(a, b);
}

/* A copy without trailing blanks (code 32). */
static std::u16string trimmed(const GFRefString* s) {
  int32_t n = s->length;
  while (n > 0 && s->text[n - 1] == u' ') n--;
  return std::u16string(s->text, (size_t)n);
}

/* Plain code-unit order, the same object counting as equal. */
static int order_units(const GFRefString* a, const GFRefString* b) {
  return a == b ? 0 : gfOrderSign(qx_strcmpW(a->text, b->text));
}

static int16_t compare_numbers(const GFExprBinary* b, const GFEvalContext* ctx) {
  double x = gfEvalNumber(b->left, ctx), y = gfEvalNumber(b->right, ctx);
  if (gfIsNullNumber(x) || gfIsNullNumber(y)) return 0;
  return relation(b->kind, order_of(x, y));
}

static int16_t compare_texts(const GFExprBinary* b, const GFEvalContext* ctx) {
  GFRefString* x = gfEvalString(b->left, ctx);
  GFRefString* y = gfEvalString(b->right, ctx);
  int16_t r = 0;
  if (x && y)
    r = relation(b->kind - GF_EK_STRING_CMP, gfOrderSign(lstrcmpW(trimmed(x).c_str(), trimmed(y).c_str())));
  gfRefStringRelease(ctx->control, x);
  gfRefStringRelease(ctx->control, y);
  return r;
}

static int16_t compare_dates(const GFExprBinary* b, const GFEvalContext* ctx, bool time) {
  GFDateTime x, y;
  gfEvalDatetime(&x, b->left, ctx);
  gfEvalDatetime(&y, b->right, ctx);
  if (time) {
    if (!gfHasTime(x) || !gfHasTime(y)) return 0;
    return relation(b->kind - GF_EK_TIME_CMP, order_time(x, y));
  }
  if (!gfHasDate(x) || !gfHasDate(y)) return 0;
  return relation(b->kind - GF_EK_DATE_CMP, order_date(x, y));
}

/* 271: the column's text against the literal, trailing blanks of either ignored. */
struct ColumnEq {
  const GFRefString* literal;
  int16_t result;
};
static void column_equals(const void* value, int type, void* data) {
  ColumnEq* eq = (ColumnEq*)data;
  if (!value || type != GF_TYPE_CHAR) return;
  const WCHAR* a = (const WCHAR*)value;
  const WCHAR* b = eq->literal->text;
  while (*a && *a == *b) a++, b++;
  if (*a && *b) return;                   /* they differ at a unit: the texts differ */
  const WCHAR* rest = *a ? a : b;         /* what one has past the other: only blanks */
  while (*rest == u' ') rest++;
  eq->result = *rest == 0;
}

static int16_t string_column_eq(const GFExprBinary* b, const GFEvalContext* ctx) {
  const GFExprString* lit = static_cast<const GFExprString*>(b->right);
  ColumnEq eq{lit->text, 0};
  if (lit->text) gfEvalColumnItem(ctx, static_cast<const GFExprColumn*>(b->left), column_equals, &eq);
  return eq.result;
}

/* ---- LIKE ------------------------------------------------------------------------------------ */

WCHAR* gfLikeCompile(const GFEvalContext* ctx, const WCHAR* pattern, const WCHAR* escape) {
  int32_t length = lstrlenW(pattern);
  WCHAR* out = (WCHAR*)vm_mem_alloc(gfEvalHeap(ctx), ((size_t)length + 5) * 2 * sizeof(WCHAR),
                                    ctx->control->group);
  if (!out) return nullptr;
  WCHAR esc = escape ? escape[0] : 0;
  bool floating = false;
  int32_t n = 0;
  for (const WCHAR* p = pattern; *p; p++) {
    WCHAR c = *p;
    if (esc && c == esc) {
      if (!*++p) {
        vm_mem_free(gfEvalHeap(ctx), out);
        return nullptr;
      }
      c = *p;
      if (c <= LIKE_QUOTE) out[n++] = LIKE_QUOTE;
      out[n++] = c;
    } else if (c == u'%') {
      if (floating && n > 0 && out[n - 1] == LIKE_FLOAT) {
        vm_mem_free(gfEvalHeap(ctx), out);
        return nullptr;
      }
      if (floating) out[n++] = LIKE_RUN_END;
      out[n++] = LIKE_FLOAT;
      floating = true;
    } else if (c == u'_') {
      if (floating) out[n++] = LIKE_RUN_END;
      out[n++] = LIKE_ANY;
      floating = false;
    } else {
      if (c <= LIKE_QUOTE) out[n++] = LIKE_QUOTE;
      out[n++] = c;
    }
  }
  if (floating) {
    if (out[n - 1] == LIKE_FLOAT) out[n - 1] = LIKE_TAIL;
    else out[n++] = LIKE_RUN_END;
  }
  out[n] = 0;
  return out;
}

/* One pattern element: a wildcard run start (true) or one unit (any or a literal). */
struct LikeStep {
  bool star;
  bool any;
  WCHAR unit;
};

/* Reads the element at *p, skipping run ends; false at the end of the pattern. */
static bool like_step(const WCHAR** p, LikeStep* step) {
  while (**p == LIKE_RUN_END) (*p)++;
  WCHAR c = **p;
  if (!c) return false;
  (*p)++;
  step->star = c == LIKE_FLOAT || c == LIKE_TAIL;
  step->any = c == LIKE_ANY;
  step->unit = c == LIKE_QUOTE ? *(*p)++ : c;
  return true;
}

/* Standard LIKE: "%" matches any run at any place, so a floating part whose first
 * occurrence leaves the rest unmatched is tried again further on ('xaxabc' LIKE '%a_c'). */
int gfLikeMatch(const WCHAR* text, const WCHAR* compiled) {
  if (!text || !compiled) return 0;
  const WCHAR* t = text;
  const WCHAR* p = compiled;
  const WCHAR* star_p = nullptr;  /* pattern after the last "%" */
  const WCHAR* star_t = nullptr;  /* where that "%" began to match */
  while (*t) {
    LikeStep s;
    if (like_step(&p, &s)) {
      if (s.star) {
        star_p = p, star_t = t;
        continue;
      }
      if (s.any || s.unit == *t) {
        t++;
        continue;
      }
    }
    if (!star_p) return 0;
    p = star_p;
    t = ++star_t;
  }
  LikeStep s;
  while (like_step(&p, &s))
    if (!s.star) return 0;
  return 1;
}

int32_t gfLikeLiteralPrefix(WCHAR* compiled) {
  if (!compiled) return -1;
  const WCHAR* p = compiled;
  for (; *p != LIKE_TAIL; p++) {
    if (*p == LIKE_QUOTE) p++;            /* a literal unit that looks like a token */
    else if (*p <= LIKE_QUOTE) return -1; /* the end without "%", or a wildcard inside */
  }
  if (p[1] != 0) return -1;
  int32_t n = 0;
  for (const WCHAR* q = compiled; q != p; q++) {
    if (*q == LIKE_QUOTE) q++;
    compiled[n++] = *q;                   /* never ahead of q */
  }
  compiled[n] = 0;
  return n;
}

static int16_t like(const GFExprTernary* node, const GFEvalContext* ctx) {
  GFRefString* text = gfEvalString(node->first, ctx);
  GFRefString* pattern = text ? gfEvalString(node->second, ctx) : nullptr;
  GFRefString* escape = pattern && node->third ? gfEvalString(node->third, ctx) : nullptr;
  int16_t r = 0;
  if (text && pattern && (!node->third || escape)) {
    WCHAR* compiled = gfLikeCompile(ctx, pattern->text, escape ? escape->text : nullptr);
    r = (int16_t)gfLikeMatch(text->text, compiled);
    vm_mem_free(gfEvalHeap(ctx), compiled);
  }
  for (GFRefString* s : {text, pattern, escape}) gfRefStringRelease(ctx->control, s);
  return r;
}

/* ---- MATCH ------------------------------------------------------------------------------------- */

static int16_t match(const GFExprNode* node, const GFEvalContext* ctx) {
  const GFExprCall* call = static_cast<const GFExprCall*>(node);
  GFRefString* text = gfEvalString(call->args[0], ctx);
  GFRefString* pattern = text ? gfEvalString(call->args[1], ctx) : nullptr;
  int16_t r = 0;
  if (text && pattern) {
    if (WCHAR* compiled = gfCompileMatchPattern(ctx->control, pattern->text)) {
      r = vm_pattern_match(text->text, compiled) > 0;
      vm_mem_free(gfEvalHeap(ctx), compiled);
    }
  }
  gfRefStringRelease(ctx->control, text);
  gfRefStringRelease(ctx->control, pattern);
  return r;
}

/* ---- IN and BETWEEN ------------------------------------------------------------------------------ */

/* Order of two present values of one class (-1, 0, 1 or GF_UNORDERED). */
static int order(const GFEvalValue& a, const GFEvalValue& b) {
  switch (a.cls) {
    case GF_CLASS_NUMBER: return order_of(a.number, b.number);
    case GF_CLASS_STRING: return order_units(a.text, b.text);
    case GF_CLASS_TIME: return gfOrderSign(gfCompareTime(&a.dt, &b.dt));
    default: return gfOrderSign(gfCompareDatetime(&a.dt, &b.dt));
  }
}

static int16_t in_list(const GFExprBinary* node, const GFEvalContext* ctx) {
  int cls = node->kind == GF_EK_IN_STRING ? GF_CLASS_STRING
            : node->kind == GF_EK_IN_DATE ? GF_CLASS_DATE
            : node->kind == GF_EK_IN_TIME ? GF_CLASS_TIME
                                          : GF_CLASS_NUMBER;
  GFEvalValue x(cls, node->left, ctx);
  if (!x.has()) return 0;
  GFExprValueList* list = static_cast<GFExprValueList*>(node->right);
  for (uint16_t i = 0; list && i < list->count; i++) {
    GFEvalValue v(cls, gfExprItems(list)[i], ctx);
    if (v.has() && order(x, v) == 0) return 1;
  }
  return 0;
}

/* The class of a kind of a family by class, given its first (number) kind. */
static int class_in_family(int kind, int first) {
  static const int classes[4] = {GF_CLASS_NUMBER, GF_CLASS_STRING, GF_CLASS_DATE, GF_CLASS_TIME};
  return classes[kind - first];
}

static int16_t between(const GFExprTernary* node, const GFEvalContext* ctx) {
  int cls = class_in_family(node->kind, GF_EK_BETWEEN_NUMBER);
  GFEvalValue x(cls, node->first, ctx);
  if (!x.has()) return 0;
  GFEvalValue low(cls, node->second, ctx);
  if (!low.has()) return 0;
  GFEvalValue high(cls, node->third, ctx);
  if (!high.has()) return 0;
  return gfRelationHolds(5, order(x, low)) && gfRelationHolds(1, order(x, high));
}

/* ---- IS functions ------------------------------------------------------------------------------------ */

static int16_t text_test(const GFExprNode* node, const GFEvalContext* ctx) {
  GFRefString* s = gfEvalString(static_cast<const GFExprCall*>(node)->args[0], ctx);
  int16_t r = 0;
  if (s) {
    GFDateTime scratch;
    switch (node->kind) {
      case GF_EK_ISNUMBER: r = gfIsNumberText(s->text); break;
      case GF_EK_ISTIME:
        r = vm_datetime_parse((VmDateTime*)&scratch, s->text, VM_DT_TIME) == 0; break;
      case GF_EK_ISDATE:
        r = vm_datetime_parse((VmDateTime*)&scratch, s->text, VM_DT_DATE) == 0; break;
      default: r = vm_datetime_parse((VmDateTime*)&scratch, s->text, VM_DT_DATETIME) == 0; break;
    }
  }
  gfRefStringRelease(ctx->control, s);
  return r;
}

static int16_t is_null(const GFExprNode* node, const GFEvalContext* ctx) {
  const GFExprNode* operand = static_cast<const GFExprCall*>(node)->args[0];
  if (node->kind == GF_EK_ISNULL_NUMBER) return gfIsNullNumber(gfEvalNumber(operand, ctx));
  if (node->kind == GF_EK_ISNULL_STRING) {
    GFRefString* s = gfEvalString(operand, ctx);
    gfRefStringRelease(ctx->control, s);
    return s == nullptr;
  }
  GFDateTime d;
  gfEvalDatetime(&d, operand, ctx);
  return !gfHasDate(d) && !gfHasTime(d);
}

/* ISSELECTED, ISROWMODIFIED, ISROWNEW of the given 1-based row or the current row. */
static int16_t row_test(const GFExprNode* node, const GFEvalContext* ctx) {
  const GFExprCall* call = static_cast<const GFExprCall*>(node);
  GFTable* table = gfEvalTable(ctx);
  double row = ctx->row;
  if (call->count > 0) {
    double given = gfEvalNumber(call->args[0], ctx);
    if (!gfIsNullNumber(given)) row = given - 1;
  }
  int64_t r;  /* a row outside the buffer, or NaN, is no row */
  if (!table || !gfWholeNumber(row, 0, table->buffers[GF_PRIMARY].count - 1.0, &r)) return 0;
  GFRowHeader* header = gfRowHeader(table->buffers[GF_PRIMARY].rows[r]);
  if (node->kind == GF_EK_ISROWMODIFIED) return (header->status & GF_ROW_MODIFIED) != 0;
  if (node->kind == GF_EK_ISROWNEW) return (header->status & GF_ROW_NEW) != 0;
  GFRowExt* mine = header->extensions ? header->extensions[table->sharer_index] : nullptr;
  return mine && (mine->flags & GF_ROWEXT_SELECTED);
}

/* ---- AND and OR ------------------------------------------------------------------------------------ */

static bool is_logic(int kind) { return kind == GF_EK_AND || kind == GF_EK_OR; }

/* A chain of AND and OR, innermost first along its left spine. AND keeps a left -1 or 0
 * and OR a left 1 without evaluating the right operand; otherwise the right operand's
 * value is the result. */
static int16_t logic_chain(const GFExprNode* node, const GFEvalContext* ctx) {
  GFExprSpine spine;
  int16_t v = gfEvalBool(spine.walk(node, is_logic), ctx);
  for (size_t i = spine.count; i-- > 0;) {
    const GFExprBinary* b = spine.at(i);
    bool decided = b->kind == GF_EK_AND ? v == -1 || v == 0 : v == 1;
    if (!decided) v = gfEvalBool(b->right, ctx);
  }
  return v;
}

/* ---- The evaluator ------------------------------------------------------------------------------------- */

int16_t gfEvalBool(const GFExprNode* node, const GFEvalContext* ctx) {
  if (!node) return 0;
  int kind = node->kind;
  const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
  if (kind >= GF_EK_LT && kind <= GF_EK_GE) return compare_numbers(b, ctx);
  if (kind >= GF_EK_STRING_LT && kind <= GF_EK_STRING_GE) return compare_texts(b, ctx);
  if (kind >= GF_EK_TIME_LT && kind <= GF_EK_DATE_GE)
    return compare_dates(b, ctx, kind < GF_EK_DATE_CMP);
  switch (kind) {
    case GF_ATTR_BOOL: return gfEvalBool(static_cast<const GFAttrValue*>(node)->expression, ctx);
    case GF_EK_AND: case GF_EK_OR: return logic_chain(node, ctx);
    case GF_EK_NOT: {
      int16_t v = gfEvalBool(static_cast<const GFExprUnary*>(node)->operand, ctx);
      return v == 0 ? 1 : v == 1 ? 0 : v;
    }
    case GF_EK_MATCH: return match(node, ctx);
    case GF_EK_ISNUMBER: case GF_EK_ISTIME: case GF_EK_ISDATE: case GF_EK_ISDATETIME:
      return text_test(node, ctx);
    case GF_EK_ISNULL_NUMBER: case GF_EK_ISNULL_STRING: case GF_EK_ISNULL_DATE:
      return is_null(node, ctx);
    case GF_EK_ISSELECTED: case GF_EK_ISROWMODIFIED: case GF_EK_ISROWNEW:
      return row_test(node, ctx);
    case GF_EK_LIKE: return like(static_cast<const GFExprTernary*>(node), ctx);
    case GF_EK_IN_NUMBER: case GF_EK_IN_STRING: case GF_EK_IN_DATE: case GF_EK_IN_TIME:
      return in_list(b, ctx);
    case GF_EK_BETWEEN_NUMBER: case GF_EK_BETWEEN_STRING: case GF_EK_BETWEEN_DATE:
    case GF_EK_BETWEEN_TIME: return between(static_cast<const GFExprTernary*>(node), ctx);
    case GF_EK_STRING_COLUMN_EQ: return string_column_eq(b, ctx);
    case GF_EK_EXTERNAL_BOOLEAN: return gfExternalBool(node, ctx);
    default: return 0;  /* unknown kinds */
  }
}
