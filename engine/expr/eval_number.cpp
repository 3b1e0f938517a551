/* eval_number.cpp - the numeric evaluator: column items as numbers, arithmetic with null
 * propagation, the mathematical, text-to-number, date-part and row functions, aggregate
 * results, IF and CASE. Every failure gives the null number. */
#include <math.h>
#include <string.h>

#include "expr/eval_internal.h"
#include "model/htmlattrs.h"
#include "model/output.h"

// Null is an ordinary double value found by equality (gfIsNullNumber), so it has to be tested
// before any calculation. Arithmetic on it would yield a number that no longer compares equal to
// null.
#define NULLN GF_NULL_NUMBER

static double eval(const GFExprNode* node, const GFEvalContext* ctx) { return gfEvalNumber(node, ctx); }

// A missing argument gives nullptr, which gfEvalNumber answers with null, so callers need not
// check the count for numeric arguments.
static const GFExprNode* arg(const GFExprNode* node, int i) {
  const GFExprCall* call = static_cast<const GFExprCall*>(node);
  return i < call->count ? call->args[i] : nullptr;
}
static int arg_count(const GFExprNode* node) { return static_cast<const GFExprCall*>(node)->count; }

// The cast must match the stored width of each type. Integers and REAL widen exactly, so a REAL
// 0.1 shows its float error as about 0.10000000149. Types not listed here, like a null item, give
// null.
double gfItemToNumber(const void* value, int type) {
  if (!value) return NULLN;
  switch (type) {
    case GF_TYPE_NUMBER: return *(const double*)value;
    case GF_TYPE_DECIMAL: return vm_decimal_to_double((const VmDecimal*)value);
    case GF_TYPE_REAL: return *(const float*)value;
    case GF_TYPE_LONG: return *(const int32_t*)value;
    case GF_TYPE_ULONG: return *(const uint32_t*)value;
    default: return NULLN;
  }
}

// Callback for gfEvalColumnItem. It copies the number out at once because the item goes back to
// the row store as soon as this returns.
static void take_number(const void* value, int type, void* data) {
  *(double*)data = gfItemToNumber(value, type);
}

// Two paths with the same answer: a shortcut for the plain case of a NUMBER column in the context
// row, and gfEvalColumnItem for the rest.
static double column_number(const GFExprNode* node, const GFEvalContext* ctx) {
  /* a double held in the row's own slot is read in place: no item store, no callback */
  auto* c = static_cast<const GFExprColumn*>(node);
  GFTable* table = gfEvalTable(ctx);
  // Each condition excludes a case that only gfEvalColumnItem handles: another row, original
  // values, query mode, or a type that needs conversion. Column numbers start at 1 and stay below
  // column_count. A change to the rules there must be mirrored here.
  if (table && !c->offset && !c->original && c->column >= 1 && c->column < table->column_count &&
      ctx->row >= 0 && ctx->row < table->buffers[GF_PRIMARY].count &&
      !(ctx->control && (ctx->control->flags_a & GF_FA_QUERYMODE)) &&
      table->columns[c->column].type == GF_TYPE_NUMBER)
    if (GFRow* r = table->buffers[GF_PRIMARY].rows[ctx->row]) {
      const GFItemSlot* slot = &r->slots[c->column];
      // Slots that are neither held nor null drop out of this block and take the general path
      // below.
      if (slot->kind() == GF_SLOT_HELD) return slot->number();
      if (slot->kind() == GF_SLOT_NULL) return NULLN;
    }
  double v = NULLN;
  // The answer can be ignored: when the row or column does not exist the callback is not run and v
  // stays null.
  gfEvalColumnItem(ctx, static_cast<const GFExprColumn*>(node), take_number, &v);
  return v;
}

/* ---- Arithmetic and mathematical functions ---------------------------------------------- */

static double power(double a, double b) {
  // A negative base with an exponent between 0 and 1 is taken as a root, which pow cannot do. An
  // odd whole root exists: -8 to the power 1/3 gives k = 3 and the result -2. An exponent of 0.5
  // gives k = 2, and 0.4 gives k = 2.5; both answer null.
  if (a < 0 && b > 0 && b < 1) {
    double k = 1.0 / b;
    if (k == floor(k) && fmod(k, 2.0) != 0) return -pow(-a, b);
    return NULLN;
  }
  return pow(a, b);
}

/* Halves away from zero; the mantissa nudge absorbs representation error (2.675 -> 2.68). */
static double round_to(double x, double n) {
  // A negative n rounds left of the decimal point: 1234 with n = -2 scales to 12.34, becomes 12
  // and returns as 1200.
  double p = pow(10.0, n);
  double y = x * p;
  int e;
  if (y >= 0) {
    // Splitting off the exponent makes the nudge relative: 1e-16 moves a mantissa in 0.5 .. 1 by
    // one last-place unit at any magnitude. For 1.005 and n = 2, y is 100.49999999999999; adding
    // 0.5 falls just short of 101, the nudge lifts it to 101, and the result is 1.01 rather than
    // 1.
    double m = frexp(y + 0.5, &e);
    y = floor(ldexp(m + 1e-16, e));
  } else {
    double m = frexp(y - 0.5, &e);
    y = ceil(ldexp(m - 1e-16, e));
  }
  return y / p;
}

static double truncate_to(double x, double n) {
  double p = pow(10.0, n);
  double y = x * p;
  // The nudge keeps a product that fell just short of a whole number from losing a unit: 0.29 with
  // n = 2 gives 28.999999999999996, which becomes 29 and returns 0.29. It is a fixed amount,
  // unlike the one in round_to, and points away from zero on both sides.
  y = y >= 0 ? floor(y + 5e-15) : ceil(y - 5e-15);
  return y / p;
}

static double fact(double x) {
  double n = floor(x);
  // Written as a negated condition so that NaN is refused along with zero, negatives and
  // fractions. 170 is the largest argument whose factorial fits a double.
  if (!(n > 0 && n == x && n < 171)) return NULLN;
  double r = 1;
  for (double k = 2.0; k <= n; k += 1.0) r *= k;
  return r;
}

static double rand_of(double x) {
  if (!(x > 0)) return NULLN;
  // Scales the draw by x and rounds up to a whole number: a draw of 16384 with x = 10 gives 5.
  return ceil((double)qx_rand() / 32768.0 * x);
}

/* -1, 0 or 1; NaN, which has no order, stays NaN rather than pass for zero. */
static double sign_of(double x) {
  int order = gfOrderNumbers(x, 0);
  return order == GF_UNORDERED ? x : order;
}
// A negative operand gives null instead of the NaN of sqrt. Negative zero equals 0 and so comes
// back as plain 0.0.
static double sqrt_of(double x) { return x < 0 ? NULLN : x == 0 ? 0.0 : sqrt(x); }
static double exp_of(double x) { return pow(exp(1.0), x); }
static double pi_of(double x) { return x * 3.141592653589793; }
static double abs_of(double x) { return x >= 0 ? x : -x; }

/* Functions of one number, by kind. */
struct UnaryMath {
  // The functions here receive one operand that gfEvalNumber has already found not null, so they
  // need no null test of their own. A further function of one number needs only a row in the table
  // below.
  int16_t kind;
  double (*fn)(double);
};
static const UnaryMath unary_math[] = {
    {GF_EK_ABS, abs_of},   {GF_EK_ACOS, acos},    {GF_EK_ASIN, asin},      {GF_EK_ATAN, atan},
    {GF_EK_CEILING, ceil}, {GF_EK_COS, cos},      {GF_EK_EXP, exp_of},     {GF_EK_FACT, fact},
    {GF_EK_INT, floor},    {GF_EK_LOG, log},      {GF_EK_LOGTEN, log10},   {GF_EK_PI, pi_of},
    {GF_EK_RAND, rand_of}, {GF_EK_SIGN, sign_of}, {GF_EK_SIN, sin},        {GF_EK_SQRT, sqrt_of},
    {GF_EK_TAN, tan},
};

static const UnaryMath* unary_of(int kind) {
  for (const UnaryMath& m : unary_math)
    if (m.kind == kind) return &m;
  return nullptr;
}

/* ---- Texts -------------------------------------------------------------------------------- */

/* Evaluates a text argument, hands its text (NULL for null) to fn and releases it. */
template <class Fn>
static double with_text(const GFExprNode* node, const GFEvalContext* ctx, Fn fn) {
  // The text lives only until the release below, so fn must return a plain number and keep no
  // pointer into it.
  GFRefString* s = gfEvalString(node, ctx);
  double v = fn(s ? s->text : nullptr);
  gfRefStringRelease(ctx->control, s);
  return v;
}

// The work buffer bounds the text: leading blanks go first, then at most GF_NUMBER_TEXT_MAX - 1
// units are read.
static double text_to_number(const WCHAR* text) {
  WCHAR work[GF_NUMBER_TEXT_MAX];
  gfNumberTextNormalise(text, work);
  return gfNumberTextValue(work);
}

static double long_of(const WCHAR* t) {
  if (!t) return NULLN;
  // This test comes before the search for a point or exponent, so that a word such as "hello"
  // counts as no number and gives 0 instead of being taken for one with an exponent.
  if (!gfIsNumberText(t)) return 0;
  WCHAR work[GF_NUMBER_TEXT_MAX];
  gfNumberTextNormalise(t, work);
  // A number written with a point or exponent gives null even when its value is whole, as with
  // "12.0" or "1e3". A whole number outside 32 bits, such as "3000000000", gives 0 below.
  if (qx_strchrW(work, u'.') || qx_strchrW(work, u'e') || qx_strchrW(work, u'E')) return NULLN;
  double v = gfNumberTextValue(work);
  return v < -2147483648.0 || v > 2147483647.0 ? 0 : v;
}

static double string_root(const GFAttrValue* root, const GFEvalContext* ctx) {
  GFRefString* s = root->expression ? gfEvalString(root->expression, ctx) : nullptr;
  // The constant stands in both when there is no expression and when the expression gives null.
  // The text may point into s, so s is released only after the conversion.
  const WCHAR* text = s ? s->text : root->text_constant;
  double v = text ? text_to_number(text) : NULLN;
  gfRefStringRelease(ctx->control, s);
  return v;
}

/* start: the 1-based start position, 0 .. 32767 (absent and below 1 count as 1). */
static double pos_of(const WCHAR* s, const WCHAR* t, int32_t start) {
  // Turns the 1-based start into an index. For "banana", "an" and start 3 the scan begins at index
  // 2, matches at index 3 and answers 4. The comparison is unit by unit, so case matters, and an
  // empty text on either side is never found.
  int32_t from = start > 1 ? start - 1 : 0;
  int32_t ls = lstrlenW(s), lt = lstrlenW(t);
  if (!ls || !lt || from >= ls) return 0;
  for (int32_t i = from; i + lt <= ls; i++)
    if (memcmp(s + i, t, (size_t)lt * sizeof(WCHAR)) == 0) return i + 1;
  return 0;
}

/* The last occurrence of t lying wholly within the first limit units of s. */
static double lastpos_of(const WCHAR* s, const WCHAR* t, int32_t limit) {
  int32_t ls = lstrlenW(s), lt = lstrlenW(t);
  if (limit > ls) limit = ls;
  if (!ls || !lt || limit <= 0) return 0;
  // Starts at the last place where t still ends within the limit. For "banana" and "an", limit 4
  // tries index 2, matches at 1 and answers 2; limit 6 answers 4. When t is longer than the limit,
  // k starts negative and the answer is 0.
  for (int32_t k = limit - lt; k >= 0; k--)
    if (memcmp(s + k, t, (size_t)lt * sizeof(WCHAR)) == 0) return k + 1;
  return 0;
}

static double text_search(const GFExprNode* node, const GFEvalContext* ctx) {
  int64_t third = 0;  /* POS start, LASTPOS limit: counts beyond 32767 count as 32767 */
  bool given = arg_count(node) > 2;
  if (given) {
    double x = eval(arg(node, 2), ctx);
    // Clamping comes first so that large and negative counts are accepted as the nearest bound.
    // NaN fails both comparisons, passes through unclamped and is refused by gfWholeNumber. No
    // text has been fetched yet, so returning here leaves nothing to release.
    if (gfIsNullNumber(x) || !gfWholeNumber(x > 32767 ? 32767 : x < 0 ? 0 : x, 0, 32767, &third))
      return NULLN;  /* null or NaN */
  }
  GFRefString* s = gfEvalString(arg(node, 0), ctx);
  // The second text is not evaluated when the first is null.
  GFRefString* t = s ? gfEvalString(arg(node, 1), ctx) : nullptr;
  double v = NULLN;
  if (s && t) {
    // The positions found are 1-based and 0 means not found, while null is kept for a null text.
    // Without a third argument LASTPOS searches the whole of s.
    if (node->kind == GF_EK_POS) v = pos_of(s->text, t->text, (int32_t)third);
    else v = lastpos_of(s->text, t->text, given ? (int32_t)third : s->length);
  }
  gfRefStringRelease(ctx->control, s);
  gfRefStringRelease(ctx->control, t);
  return v;
}

/* ---- Dates ----------------------------------------------------------------------------------- */

static double date_part(const GFExprNode* node, const GFEvalContext* ctx) {
  GFDateTime d;
  gfEvalDatetime(&d, arg(node, 0), ctx);
  switch (node->kind) {
    // Years are stored counted from 1900 and months from 0, so a stored year 124 and month 0 read
    // as 2024 and 1. Date parts need the date half present and time parts the time half; a value
    // may hold just one of them.
    case GF_EK_YEAR: return gfHasDate(d) ? d.year + 1900 : NULLN;
    case GF_EK_MONTH: return gfHasDate(d) ? d.month + 1 : NULLN;
    case GF_EK_DAY: return gfHasDate(d) ? d.day : NULLN;
    case GF_EK_DAYNUMBER: return gfHasDate(d) ? vm_day_of_week((VmDateTime*)&d) + 1 : NULLN;
    case GF_EK_HOUR: return gfHasTime(d) ? d.hour : NULLN;
    case GF_EK_MINUTE: return gfHasTime(d) ? d.minute : NULLN;
    case GF_EK_SECOND: return gfHasTime(d) ? d.second : NULLN;
    default: break;
  }
  // Only DAYSAFTER and SECONDSAFTER get this far; the kinds with one argument have returned, so
  // their second argument is never asked for.
  GFDateTime e;
  gfEvalDatetime(&e, arg(node, 1), ctx);
  if (node->kind == GF_EK_DAYSAFTER)
    return gfHasDate(d) && gfHasDate(e) ? vm_date_days_between((VmDateTime*)&d, (VmDateTime*)&e) : NULLN;
  return gfHasTime(d) && gfHasTime(e) ? vm_datetime_seconds_between((VmDateTime*)&d, (VmDateTime*)&e) : NULLN;
}

/* ---- Aggregate results, variables, computed fields ---------------------------------------- */

/* The result array of a range for the context row: the table's report results (computed
 * first when they are out of date), the control's page and object results, and for a
 * group level the array kept in the context row's extension. */
GFAggregateResults* gfEvalRangeResults(const GFEvalContext* ctx, int range) {
  GFTable* table = gfEvalTable(ctx);
  GFControl* control = ctx->control;
  if (!control) return nullptr;
  switch (range) {
    case -1:
      if (!table) return nullptr;
      if (control->state & GF_ST_AGGR_PENDING) {
        // The flag is cleared before the computation, so that an expression evaluated during it
        // that asks for this range again reads the array instead of starting the computation anew.
        // The pointer is read afterwards because the computation may set it.
        control->state &= ~GF_ST_AGGR_PENDING;
        gfReportAggregateResults(control);
      }
      return table->report_results;
    case -2: return control->page_results;
    case -3: return control->object_results;
    default: break;
  }
  // Ranges from 0 up are group levels and must lie below group_count. Negative ranges other than
  // the three above have no results.
  if (range < 0 || !table || ctx->row < 0 || range >= control->group_count) return nullptr;
  const GFRowBuffer& primary = table->buffers[GF_PRIMARY];
  if (ctx->row >= primary.count || !primary.rows[ctx->row]) return nullptr;
  GFRowExt** ext = gfRowHeader(primary.rows[ctx->row])->extensions;
  // The extension array has one entry for each sharer of the row buffer, indexed by sharer_index.
  // Both the array and this table's entry may be absent, and the group then has no results.
  GFRowExt* mine = ext && table->sharer_index < table->next_sharer_index ? ext[table->sharer_index] : nullptr;
  /* a row made before the groups were has fewer words than the member has levels */
  return mine && range < mine->group_levels ? mine->group_results[range] : nullptr;
}

void* gfEvalResultSlot(const GFEvalContext* ctx, const GFExprNode* node) {
  const GFExprResultRef* ref = static_cast<const GFExprResultRef*>(node);
  GFAggregateResults* results = gfEvalRangeResults(ctx, ref->range);
  // The returned slot stays owned by the result array, and the entry itself may be NULL, so
  // callers test the answer before reading it.
  if (!results || ref->slot < 0 || ref->slot >= results->count) return nullptr;
  return gfAggregateSlots(results)[ref->slot];
}

static double result_number(const GFExprNode* node, const GFEvalContext* ctx) {
  void* slot = gfEvalResultSlot(ctx, node);
  if (!slot) return NULLN;
  if (node->kind == GF_EK_AGGR_RESULT) return *(double*)slot;
  const GFCumulativeResult* c = (const GFCumulativeResult*)slot;
  // values holds only rows first up to but not including end. With first 10 and end 15, row 12
  // reads values[2] and row 15 gives null.
  return ctx->row >= c->first && ctx->row < c->end ? c->values[ctx->row - c->first] : NULLN;
}

const GFArgValue* gfEvalArgument(const GFEvalContext* ctx, const GFExprNode* node, int type) {
  GFTable* table = gfEvalTable(ctx);
  int index = static_cast<const GFExprArgument*>(node)->index;
  if (!table || !table->arg_values || index < 0 || index >= table->arg_values->count) return nullptr;
  const GFArgValue* a = &table->arg_values->items[index];
  // An argument of another type, or one that is not a single value, is treated as absent. Callers
  // may therefore cast single to the type they asked for without a further check.
  return a->type == type && a->elements == -1 && a->single ? a : nullptr;
}

// Raised by gfEvalComputeRoot only when it returns a root, and lowered by gfEvalComputeDone. A
// missed call to the latter would use up a level for good, and a call after a NULL answer would
// let nesting go deeper than the limit.
static int compute_depth = 0;             /* computed fields being evaluated */

GFAttrValue* gfEvalComputeRoot(const GFEvalContext* ctx, const GFExprNode* node) {
  GFExprSymbols* symbols = ctx->control ? ctx->control->symbols : nullptr;
  const WCHAR* name = static_cast<const GFExprNamed*>(node)->name;
  if (!symbols || !symbols->computes || !name || compute_depth >= GF_COMPUTE_DEPTH_MAX) return nullptr;
  GFSymbolCompute* compute = (GFSymbolCompute*)vm_hash_find(symbols->computes, name);
  if (!compute || !compute->root) return nullptr;
  compute_depth++;
  return compute->root;
}

void gfEvalComputeDone(void) { compute_depth--; }

/* ---- Row functions ---------------------------------------------------------------------------- */

static double row_height(const GFEvalContext* ctx) {
  GFTable* table = gfEvalTable(ctx);
  GFControl* c = ctx->control;
  if (!table || ctx->row < 0 || ctx->row >= table->buffers[GF_PRIMARY].count || !c->detail_band)
    return NULLN;
  GFRowExt** ext = gfRowHeader(table->buffers[GF_PRIMARY].rows[ctx->row])->extensions;
  GFRowExt* mine = ext ? ext[table->sharer_index] : nullptr;
  // A height set explicitly for the row wins, then the measured height of an autosized band,
  // converted from pixels to the control's units, then the band's own height.
  if (mine && (mine->flags & GF_ROWEXT_HEIGHT_SET)) return mine->explicit_height;
  if (mine && c->detail_band->height_autosize) return gfPixelsToUnitsY(c, gfTargetOf(c), mine->height);
  return c->detail_band->height;
}

// Answers the current row counted from 1, or 0 when there is none. With rows laid across,
// current_row 6 and a current column whose row_in_detail is 2, the answer is 9.
int32_t gfGetCurrentRow(GFControl* control) {
  GFTable* table = control ? control->table : nullptr;
  if (!table || table->buffers[GF_PRIMARY].count == 0 || table->current_row < 0) return 0;
  int32_t offset = 0;                     /* rows laid across: the current cell's place in its line */
  if (control->rows_per_detail > 1 && table->items && table->current_column >= 0 &&
      table->current_column < table->tab_count && table->items[table->current_column] &&
      table->items[table->current_column]->type == GF_OBJ_COLUMN)
    offset = ((const GFColumnObject*)table->items[table->current_column])->row_in_detail;
  return table->current_row + offset + 1;
}

/* The pages of an HTML generation: rows of HTMLGEN.PAGESIZE to a page; one page when the
 * size is 0 or -1 (or no htmlgen settings). */
static double html_page(const GFEvalContext* ctx, int kind) {
  GFControl* c = ctx->control;
  GFTable* table = gfEvalTable(ctx);
  auto* html = (const GFHtmlGenAttrs*)c->html_gen;
  int32_t size = html && html->page_size ? gfEvalIntAttr(ctx, html->page_size) : 0;
  int32_t rows = table ? table->buffers[GF_PRIMARY].count : 0;
  // This must stay ahead of the divisions below, since a size of 0 would divide by zero.
  if (size == 0 || size == -1) return 1;
  // Rounds up so that a partly filled last page counts: 45 rows at 20 to a page give 64 / 20 = 3
  // pages, and row index 40 lies on page 40 / 20 + 1 = 3.
  if (kind == GF_EK_PAGECOUNT) return rows > 0 ? (rows + size - 1) / size : 1;
  return ctx->row >= 0 && ctx->row < rows ? ctx->row / size + 1 : 1;
}

/* PAGE, PAGECOUNT, PAGEACROSS, PAGECOUNTACROSS: as the output drawn for now counts its
 * pages (one page for the rows saved as text, pages of the HTML page size for HTML, else
 * the layout's pages). */
static double page_function(const GFEvalContext* ctx, int kind) {
  GFControl* c = ctx->control;
  /* the one place a page function chooses its target: what the control draws for while the
     expression is evaluated (a job's output installed for its duration, else the window's) */
  const GFOutputTarget* target = c ? gfTargetOf(c) : nullptr;
  // Without a control or target the pages are counted by layout, which leaves the answer to the
  // view seam below.
  switch (target ? target->pages_by : GF_PAGES_BY_LAYOUT) {
    case GF_PAGES_ONE: return 1;
    case GF_PAGES_BY_HTML_SIZE: return kind == GF_EK_PAGE || kind == GF_EK_PAGECOUNT ? html_page(ctx, kind) : 1;
    case GF_PAGES_BY_LAYOUT: break;
  }
  return gfGetViewSeam()->page_function(ctx, kind, target);
}

static double row_function(const GFExprNode* node, const GFEvalContext* ctx) {
  GFTable* table = gfEvalTable(ctx);
  switch (node->kind) {
    // Rows are held from 0 and shown from 1. The offset is added without looking at the buffer, so
    // the result may name a row that does not exist.
    case GF_EK_GETROW: return ctx->row + static_cast<const GFExprGetRow*>(node)->offset + 1.0;
    case GF_EK_ROWCOUNT: return table ? table->buffers[GF_PRIMARY].count : 0;
    case GF_EK_CURRENTROW: {
      int32_t current = gfGetCurrentRow(ctx->control);
      // 0 is the mark for no current row and becomes null here, because row numbers start at 1.
      return current ? current : NULLN;
    }
    case GF_EK_ROWHEIGHT: return row_height(ctx);
    default: return page_function(ctx, node->kind);
  }
}

/* ---- The evaluator ------------------------------------------------------------------------------ */

static bool is_arithmetic(int kind) {
  // This relies on the kinds from GF_EK_MULTIPLY to GF_EK_DIVIDE being numbered together. It must
  // accept each kind that gfEvalNumber sends to binary: for one it refused, walk would hand back
  // the same node and the two functions would call each other without end.
  return (kind >= GF_EK_MULTIPLY && kind <= GF_EK_DIVIDE) || kind == GF_EK_POWER;
}

static double arithmetic(int kind, double x, double y) {
  switch (kind) {
    case GF_EK_MULTIPLY: return x * y;
    case GF_EK_ADD: return x + y;
    case GF_EK_SUBTRACT: return x - y;
    case GF_EK_DIVIDE: return y == 0 ? NULLN : x / y;
    default: return power(x, y);
  }
}

/* A chain of arithmetic operators, innermost first along its left spine; a null operand
 * makes the rest null without evaluating the operands to its right. */
static double binary(const GFExprNode* node, const GFEvalContext* ctx) {
  GFExprSpine spine;
  double x = eval(spine.walk(node, is_arithmetic), ctx);
  // For (10 - 4) / 2 the walk records the division, then the subtraction, and returns 10; the loop
  // runs backwards, giving 6 and then 3. The decrement sits inside the test because i is unsigned
  // and cannot go below 0. A division by zero yields null and ends the chain like a null operand.
  for (size_t i = spine.count; i-- > 0 && !gfIsNullNumber(x);) {
    const GFExprBinary* b = spine.at(i);
    double y = eval(b->right, ctx);
    x = gfIsNullNumber(y) ? NULLN : arithmetic(b->kind, x, y);
  }
  return x;
}

/* Two or three numeric arguments, none null. */
static bool numbers(const GFExprNode* node, const GFEvalContext* ctx, double* v, int n) {
  // Stops at the first null, leaving the later entries of v unset, so v may be used only after a
  // true answer. It must have room for n values.
  for (int i = 0; i < n; i++)
    if (gfIsNullNumber(v[i] = eval(arg(node, i), ctx))) return false;
  return true;
}

/* Each channel taken as an unsigned integer, its low 8 bits kept; null for a NaN channel
 * or one beyond +-2^53. */
static double rgb_of(const double* v) {
  int64_t c[3];
  for (int i = 0; i < 3; i++)
    if (!gfWholeNumber(v[i], -GF_WHOLE_LIMIT, GF_WHOLE_LIMIT, &c[i])) return NULLN;
  // The unsigned cast comes before the remainder so that negative channels wrap instead of giving
  // a negative remainder. Channels -1, 256 and 2 become 255, 0 and 2, which gives 255 + 0 + 131072
  // = 131327.
  return (uint32_t)c[0] % 256 + 256.0 * ((uint32_t)c[1] % 256) + 65536.0 * ((uint32_t)c[2] % 256);
}

/* The default must be a 32-bit integer; NaN or beyond gives null. */
static double profile_int(const GFExprNode* node, const GFEvalContext* ctx) {
  double x = eval(arg(node, 3), ctx);
  int64_t fallback = 0;
  // Cleared at the start so that the release loop can run over the whole array even when
  // evaluation stopped early.
  GFRefString* s[3] = {};
  bool ok = !gfIsNullNumber(x) && gfWholeNumber(x, INT32_MIN, INT32_MAX, &fallback);
  for (int i = 0; i < 3 && ok; i++) ok = (s[i] = gfEvalString(arg(node, i), ctx)) != nullptr;
  // The script's first argument is passed last in this call. A fractional default has been
  // truncated by then, so 7.9 counts as 7.
  double v = ok ? vm_profile_get_int(s[1]->text, s[2]->text, (int32_t)fallback, s[0]->text) : NULLN;
  for (GFRefString* t : s) gfRefStringRelease(ctx->control, t);
  return v;
}

/* A branch of IF: a boolean branch counts 1 or 0. */
static double branch(const GFExprNode* node, const GFEvalContext* ctx) {
  if (gfExprResultClass(node) == GF_CLASS_BOOLEAN) return gfEvalBool(node, ctx) != 0;
  return eval(node, ctx);
}

// Dispatches on the node's kind and recurs through eval for operands. Accepting NULL lets callers
// pass optional children, such as a missing argument, ELSE part or attribute expression, and
// receive null.
double gfEvalNumber(const GFExprNode* node, const GFEvalContext* ctx) {
  if (!node) return NULLN;
  int kind = node->kind;
  double v[3];
  switch (kind) {
    case GF_EK_COL_NUMBER: return column_number(node, ctx);
    case GF_EK_NUMBER: return static_cast<const GFExprNumber*>(node)->value;
    case GF_ATTR_NUMBER: case GF_ATTR_INT: {
      const GFAttrValue* root = static_cast<const GFAttrValue*>(node);
      double x = eval(root->expression, ctx);
      // The constant of the attribute applies when the expression is absent or gives null.
      if (!gfIsNullNumber(x)) return x;
      return kind == GF_ATTR_NUMBER ? root->number_constant : root->int_constant;
    }
    case GF_ATTR_STRING: return string_root(static_cast<const GFAttrValue*>(node), ctx);
    case GF_EK_NEGATE: {
      double x = eval(static_cast<const GFExprUnary*>(node)->operand, ctx);
      return gfIsNullNumber(x) ? NULLN : -x;
    }
    case GF_EK_MULTIPLY: case GF_EK_ADD: case GF_EK_SUBTRACT: case GF_EK_DIVIDE:
    case GF_EK_POWER:
      return binary(node, ctx);
    case GF_EK_AGGR_RESULT: case GF_EK_CUMSUM_RESULT: return result_number(node, ctx);
    case GF_EK_GETROW: case GF_EK_ROWCOUNT: case GF_EK_CURRENTROW: case GF_EK_ROWHEIGHT:
    case GF_EK_PAGE: case GF_EK_PAGECOUNT: case GF_EK_PAGEACROSS: case GF_EK_PAGECOUNTACROSS:
      return row_function(node, ctx);
    // fmod takes the sign of the first operand, so MOD of -7 and 3 is -1. Fractions are allowed:
    // 5.5 and 2 give 1.5.
    case GF_EK_MOD: return numbers(node, ctx, v, 2) ? fmod(v[0], v[1]) : NULLN;        /* MOD */
    case GF_EK_ROUND: return numbers(node, ctx, v, 2) ? round_to(v[0], v[1]) : NULLN;    /* ROUND */
    case GF_EK_TRUNCATE:
      return numbers(node, ctx, v, 2) ? truncate_to(v[0], v[1]) : NULLN; /* TRUNCATE */
    case GF_EK_RGB: return numbers(node, ctx, v, 3) ? rgb_of(v) : NULLN;              /* RGB */
    case GF_EK_NUMBER_OF_STRING:  /* NUMBER */
      // NUMBER accepts a leading number, so "12abc" gives 12, while REAL below requires the whole
      // text to be a number and gives 0 for it.
      return with_text(arg(node, 0), ctx, [](const WCHAR* t) { return t ? gfNumberTextValue(t) : NULLN; });
    case GF_EK_REAL:                                                                   /* REAL */
      return with_text(arg(node, 0), ctx, [](const WCHAR* t) {
        return !t ? NULLN : gfIsNumberText(t) ? gfNumberTextValue(t) : 0.0;
      });
    case GF_EK_LONG: return with_text(arg(node, 0), ctx, long_of);                     /* LONG */
    case GF_EK_INTEGER:  /* INTEGER */
      return with_text(arg(node, 0), ctx, [](const WCHAR* t) {
        double x = long_of(t);
        // Applies the 16-bit range on top of the rules of long_of: "40000" gives 0, while "1.5"
        // stays null.
        return !gfIsNullNumber(x) && (x < -32768 || x > 32767) ? 0.0 : x;
      });
    case GF_EK_ASC:                                                                    /* ASC */
      // Only the low 8 bits of the first unit count, so unit 0x0141 gives 65. An empty text gives
      // 0 from its terminator.
      return with_text(arg(node, 0), ctx, [](const WCHAR* t) { return t ? (double)(t[0] & 0xFF) : NULLN; });
    case GF_EK_LEN:                                                                    /* LEN */
      return with_text(arg(node, 0), ctx, [](const WCHAR* t) { return t ? (double)lstrlenW(t) : NULLN; });
    case GF_EK_POS: case GF_EK_LASTPOS: return text_search(node, ctx);  /* POS LASTPOS */
    case GF_EK_DAY: case GF_EK_DAYNUMBER: case GF_EK_DAYSAFTER: case GF_EK_MONTH: case GF_EK_YEAR:
    case GF_EK_HOUR: case GF_EK_MINUTE: case GF_EK_SECOND: case GF_EK_SECONDSAFTER:
      return date_part(node, ctx);
    case GF_EK_IF_NUMBER: {                                                                 /* IF */
      const GFExprCall* c = static_cast<const GFExprCall*>(node);
      // Only the chosen branch is evaluated.
      return branch(gfEvalBool(c->args[0], ctx) ? c->args[1] : c->args[2], ctx);
    }
    case GF_EK_CASE_NUMBER: {
      const GFExprCase* c = static_cast<const GFExprCase*>(node);
      uint16_t i = gfEvalCaseBranch(c, ctx);
      return eval(i == GF_CASE_NONE ? c->otherwise : gfExprBranches(const_cast<GFExprCase*>(c))[i].result, ctx);
    }
    case GF_EK_PROFILEINT: return profile_int(node, ctx);  /* PROFILEINT */
    case GF_EK_COMPUTE_NUMBER: {
      GFAttrValue* root = gfEvalComputeRoot(ctx, node);
      // NULL means the depth was not raised, so this return must skip gfEvalComputeDone.
      if (!root) return NULLN;
      double x = eval(root, ctx);
      gfEvalComputeDone();
      return x;
    }
    case GF_EK_EXTERNAL_NUMBER: return gfExternalNumber(node, ctx);
    case GF_EK_ARG_NUMBER: {
      const GFArgValue* a = gfEvalArgument(ctx, node, GF_ARG_NUMBER);
      return a ? *(const double*)a->single : NULLN;
    }
    default:
      if (const UnaryMath* m = unary_of(kind)) {
        double x = eval(arg(node, 0), ctx);
        return gfIsNullNumber(x) ? NULLN : m->fn(x);
      }
      return NULLN;  /* crosstab functions */
  }
}
