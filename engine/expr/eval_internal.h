/* eval_internal.h - what the four evaluators and the attribute readers share inside the
 * expression engine: the null number, counted result texts, reading a column item of a
 * row, number texts and display formats. Not for other subsystems. */
#ifndef GF_EXPR_EVAL_INTERNAL_H
#define GF_EXPR_EVAL_INTERNAL_H

#include <math.h>

#include <vector>

#include "data/records.h"
#include "expr/expr.h"
#include "model/model.h"

#define GF_NUMBER_TEXT_MAX 256            /* work buffer of the text-to-number conversions */
#define GF_FORMAT_TEXT_MAX 512            /* output buffer of STRING() */

inline bool gfIsNullNumber(double v) { return v == GF_NULL_NUMBER; }

/* Every number operand that becomes an integer (a count, a position, a row, a day offset,
 * a channel) passes here first: true and *out = v truncated toward zero when v lies within
 * low .. high; false, *out untouched, for NaN and values outside, whose cast has no defined
 * result. Callers give false the meaning of an invalid argument (most often null). low and
 * high lie within +-2^53. */
inline bool gfWholeNumber(double v, double low, double high, int64_t* out) {
  if (!(v >= low && v <= high)) return false;  /* NaN fails every comparison */
  *out = (int64_t)v;
  return true;
}
#define GF_WHOLE_LIMIT 9007199254740992.0  /* 2^53: doubles beyond are all even */

/* The sign of a compare answer that may be any integer (-1, 0 or 1). */
inline int gfOrderSign(int compare) { return (compare > 0) - (compare < 0); }
inline bool gfHasDate(const GFDateTime& v) { return v.year != GF_NO_DATE; }
inline bool gfHasTime(const GFDateTime& v) { return v.hour != GF_NO_TIME; }
inline GFDateTime gfNullDateTime() {
  GFDateTime v{};
  v.year = GF_NO_DATE;
  v.hour = GF_NO_TIME;
  return v;
}
inline VM_HEAP gfEvalHeap(const GFEvalContext* ctx) { return ctx->control->heap; }
inline GFTable* gfEvalTable(const GFEvalContext* ctx) {
  return ctx->table ? ctx->table : ctx->control ? ctx->control->table : nullptr;
}

/* A new counted text (count 1) holding length units of text and a zero, in the control's
 * heap and group; NULL when out of memory. text may be NULL to leave the units unset. */
GFRefString* gfRefStringMake(const GFEvalContext* ctx, const WCHAR* text, int32_t length);
/* The same for a zero-terminated text. */
GFRefString* gfRefStringFrom(const GFEvalContext* ctx, const WCHAR* text);

/* The value of a column item for the node's row and gives it to use(value, type, data);
 * value is NULL for a null item, and for every item while the control is in query mode
 * (its rows are then criteria rows, whose items are the texts typed, whatever the type). Answers false (use not called) when the row lies outside
 * the primary buffer or the column is not one of the table's. The value is given back to
 * the row store after use returns. */
typedef void (*GFItemUse)(const void* value, int type, void* data);
/* Inline: every column reference of every row comes here, and with use known at the call
 * the compiler folds the call away. */
inline bool gfEvalColumnItem(const GFEvalContext* ctx, const GFExprColumn* node, GFItemUse use,
                             void* data) {
  GFTable* table = gfEvalTable(ctx);
  if (!table) return false;
  int64_t row = (int64_t)ctx->row + node->offset;
  const GFRowBuffer& primary = table->buffers[GF_PRIMARY];
  if (row < 0 || row >= primary.count || !primary.rows[row]) return false;
  int column = node->column;
  if (column < 1 || column >= table->column_count) return false;
  GFRow* r = primary.rows[row];
  if (ctx->control && (ctx->control->flags_a & GF_FA_QUERYMODE)) {
    use(nullptr, table->columns[column].type, data);   /* a criteria row holds typed texts */
    return true;
  }
  const GFItemSlot* slot = &r->slots[column];
  GFItemSlot* old = gfRowHeader(r)->old_values;
  if (node->original && old && old[column].kind() != GF_SLOT_UNCHANGED) slot = &old[column];
  VM_HEAP heap = gfEvalHeap(ctx);
  void* value = gfItemGet(heap, table, column, slot);
  use(value, table->columns[column].type, data);
  gfItemRelease(heap, table, column, slot, value);
  return true;
}

/* Number texts (decimal point '.', optional sign, fraction and exponent, blanks around):
 * 1 when text is one number. */
bool gfIsNumberText(const WCHAR* text);
/* Copies text, at most GF_NUMBER_TEXT_MAX - 1 units, with leading blanks removed. */
void gfNumberTextNormalise(const WCHAR* text, WCHAR* out);
/* The number a text begins with; 0 when it does not begin with one. */
double gfNumberTextValue(const WCHAR* text);


/* The current date and time as TODAY and NOW see it: the moment the print job captured
 * while the control prints, else the clock. */
void gfEvalNow(const GFEvalContext* ctx, GFDateTime* out);

/* Aggregate results: the result array of a range for the context row (NULL when there is
 * none), and the slot a result reference (91, 170) names (NULL when absent or empty). */
GFAggregateResults* gfEvalRangeResults(const GFEvalContext* ctx, int range);
void* gfEvalResultSlot(const GFEvalContext* ctx, const GFExprNode* node);
/* The retrieval argument a variable node names when it is a single present value of the
 * type; else NULL. */
const GFArgValue* gfEvalArgument(const GFEvalContext* ctx, const GFExprNode* node, int type);
/* The root of the named computed field a node (204..207) names, or NULL. NULL too while
 * GF_COMPUTE_DEPTH_MAX computed fields are being evaluated inside each other, so that a
 * field that refers to itself gives null instead of exhausting the stack. Every non-NULL
 * answer must be matched by gfEvalComputeDone after the root was evaluated. */
#define GF_COMPUTE_DEPTH_MAX 64
GFAttrValue* gfEvalComputeRoot(const GFEvalContext* ctx, const GFExprNode* node);
void gfEvalComputeDone(void);

/* Script functions (external.cpp). gfEvalExternalCall resolves and calls the function of a
 * call node (183..187) with its arguments marshalled by class: the result (or NULL) and in
 * *handle the handle to give back with gfExternalCallRelease (0 when nothing came back).
 * The four readers call and give back in one step; without a script context, for an
 * unknown function or a call without result they answer null (false). */
VmValue* gfEvalExternalCall(const GFExprNode* node, const GFEvalContext* ctx, void** handle);
void gfExternalCallRelease(const GFExprNode* node, const GFEvalContext* ctx, void* handle, VmValue* result);
double gfExternalNumber(const GFExprNode* node, const GFEvalContext* ctx);
int16_t gfExternalBool(const GFExprNode* node, const GFEvalContext* ctx);
GFRefString* gfExternalString(const GFExprNode* node, const GFEvalContext* ctx);
void gfExternalDatetime(GFDateTime* out, const GFExprNode* node, const GFEvalContext* ctx);

/* Appends the addresses of a node's child slots in operand order (tree.cpp). */
void gfExprChildSlots(GFExprNode* node, std::vector<GFExprNode**>* slots);

/* The left spine of a chain of binary operators. The parser builds a chain such as
 * a + b + c + ... or x = 1 OR x = 2 OR ... leaning left ((a + b) + c), as deep as the
 * text is long; the evaluators walk its spine with this record instead of recursing, so
 * that the stack holds one frame per chain however long the chain is. */
struct GFExprSpine {
  static constexpr size_t LOCAL = 32;    /* links held without allocating */
  const GFExprBinary* local[LOCAL];
  std::vector<const GFExprBinary*> more;
  size_t count = 0;
  /* Records node and the binary nodes down its left operands while link(kind) holds;
   * answers the first left operand that is not such a link (the chain's first operand).
   * at(count - 1) is then the innermost link, at(0) node itself. */
  template <class Link>
  const GFExprNode* walk(const GFExprNode* node, Link link) {
    while (node && link(node->kind)) {
      const GFExprBinary* b = static_cast<const GFExprBinary*>(node);
      if (count < LOCAL) local[count] = b;
      else more.push_back(b);
      count++;
      node = b->left;
    }
    return node;
  }
  const GFExprBinary* at(size_t i) const { return i < LOCAL ? local[i] : more[i - LOCAL]; }
};

/* The text of a GFRefString (never NULL for a present one). */
inline const WCHAR* gfRefText(const GFRefString* s) { return s->text; }

/* A value of one class (number, string, time, or date and datetime) evaluated into a
 * holder that releases its text; used where IN, BETWEEN and CASE compare values. */
struct GFEvalValue {
  int cls;
  double number = GF_NULL_NUMBER;
  GFRefString* text = nullptr;
  GFDateTime dt = gfNullDateTime();
  const GFEvalContext* ctx;
  GFEvalValue(int c, const GFExprNode* node, const GFEvalContext* x) : cls(c), ctx(x) {
    if (c == GF_CLASS_NUMBER) number = gfEvalNumber(node, x);
    else if (c == GF_CLASS_STRING) text = gfEvalString(node, x);
    else gfEvalDatetime(&dt, node, x);
  }
  ~GFEvalValue() { gfRefStringRelease(ctx->control, text); }
  GFEvalValue(const GFEvalValue&) = delete;
  GFEvalValue& operator=(const GFEvalValue&) = delete;
  /* Whether the value is present (not null for its class). */
  bool has() const {
    switch (cls) {
      case GF_CLASS_NUMBER: return !gfIsNullNumber(number);
      case GF_CLASS_STRING: return text != nullptr;
      case GF_CLASS_TIME: return gfHasTime(dt);
      default: return gfHasDate(dt);
    }
  }
};

#endif
