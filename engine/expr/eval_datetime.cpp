/* eval_datetime.cpp - the date and time evaluator: column items, literals, roots,
 * aggregate results, the date and time functions, IF, CASE, computed fields and retrieval
 * arguments. Every evaluation starts from the null value and failures keep it. Also the
 * three-way compares of dates, times and datetimes. */
#include <math.h>
#include <string.h>

#include "expr/eval_internal.h"

// An index at or past the call's count yields null instead of reading beyond the arguments. That
// lets combine tell DATETIME(d) from DATETIME(d, t), and gfEvalDatetime turns a null node into the
// null value.
static const GFExprNode* arg(const GFExprNode* node, int i) {
  const GFExprCall* call = static_cast<const GFExprCall*>(node);
  return i < call->count ? call->args[i] : nullptr;
}

// Callback for gfEvalColumnItem, where data is the caller's GFDateTime, already set to null. A
// missing value or another column type therefore leaves null in place. A whole GFDateTime is
// copied whichever of the three types it is.
static void take_datetime(const void* value, int type, void* data) {
  if (value && (type == GF_TYPE_DATETIME || type == GF_TYPE_DATE || type == GF_TYPE_TIME))
    memcpy(data, value, sizeof(GFDateTime));
}

/* DATE(s), DATETIME(s), TIME(s): the text parsed in the mode. */
static void parse_text(GFDateTime* out, const GFExprNode* node, const GFEvalContext* ctx, int mode) {
  GFRefString* s = gfEvalString(arg(node, 0), ctx);
  // A failed parse resets the whole value, so nothing the parser may have written before failing
  // reaches the caller.
  if (s && vm_datetime_parse((VmDateTime*)out, s->text, mode) != 0) *out = gfNullDateTime();
  gfRefStringRelease(ctx->control, s);
}

// The operand goes into a local, not into out, so each early return leaves the null value that
// gfEvalDatetime stored there.
static void relative_date(GFDateTime* out, const GFExprNode* node, const GFEvalContext* ctx) {
  GFDateTime d;
  gfEvalDatetime(&d, arg(node, 0), ctx);
  if (!gfHasDate(d)) return;
  double n = gfEvalNumber(arg(node, 1), ctx);
  int64_t days;  /* a 32-bit count of whole days; NaN or beyond gives null */
  // The fraction is cut toward zero, so 2.7 adds 2 days and -2.7 takes 2 away. The range check has
  // to come before the cast to int32_t below.
  if (gfIsNullNumber(n) || !gfWholeNumber(trunc(n), INT32_MIN, INT32_MAX, &days)) return;
  if (vm_date_add_days((VmDateTime*)out, (VmDateTime*)&d, (int32_t)days) != 0) *out = gfNullDateTime();
}

// Only the time fields of out are written, so the result keeps the missing date it started with.
static void relative_time(GFDateTime* out, const GFExprNode* node, const GFEvalContext* ctx) {
  GFDateTime t;
  gfEvalDatetime(&t, arg(node, 0), ctx);
  if (!gfHasTime(t)) return;
  double n = gfEvalNumber(arg(node, 1), ctx);
  if (gfIsNullNumber(n)) return;
  int64_t secs;  /* a result outside the day, or a NaN count, gives null */
  // The time does not wrap at midnight: 23:59:50 is second 86390, so adding 9 gives 86399 and is
  // kept, while adding 10 gives 86400 and the result is null.
  if (!gfWholeNumber(t.hour * 3600.0 + t.minute * 60.0 + t.second + trunc(n), 0, 86399, &secs)) return;
  // Splits the second of the day: 3725 gives hour 1, minute 2 (125 / 60) and second 5.
  out->hour = (uint8_t)(secs / 3600);
  out->minute = (uint8_t)(secs % 3600 / 60);
  out->second = (uint8_t)(secs % 60);
  out->microseconds = 0;
}

static void make_date(GFDateTime* out, const GFExprNode* node, const GFEvalContext* ctx) {
  static const double low[3] = {1, 1, 1}, high[3] = {32000, 12, 31};
  int64_t part[3];
  for (int i = 0; i < 3; i++) {
    double v = gfEvalNumber(arg(node, i), ctx);
    // The day limit is 31 for every month, so 2023, 2, 30 passes here and the outcome rests on the
    // status of vm_date_make.
    if (gfIsNullNumber(v) || !gfWholeNumber(v, low[i], high[i], &part[i])) return;
  }
  if (vm_date_make((VmDateTime*)out, (int)part[0], (int)part[1], (int)part[2]) != 0) *out = gfNullDateTime();
  out->hour = GF_NO_TIME;
}

static void combine(GFDateTime* out, const GFExprNode* node, const GFEvalContext* ctx) {
  GFDateTime d;
  gfEvalDatetime(&d, arg(node, 0), ctx);
  if (!gfHasDate(d)) return;
  // Zeroed fields mean midnight, which is the time used when no second argument is given.
  GFDateTime t{};
  if (arg(node, 1)) {
    gfEvalDatetime(&t, arg(node, 1), ctx);
    // A time argument that is given but null makes the whole result null; it does not fall back to
    // midnight.
    if (!gfHasTime(t)) return;
  }
  *out = d;
  out->hour = t.hour, out->minute = t.minute, out->second = t.second;
  out->microseconds = t.microseconds;
}

static void result_value(GFDateTime* out, const GFExprNode* node, const GFEvalContext* ctx) {
  if (node->kind != GF_EK_AGGR_RESULT) return;
  if (const void* slot = gfEvalResultSlot(ctx, node)) memcpy(out, slot, sizeof *out);
}

/* The chosen branch of a CASE, or its ELSE. */
static const GFExprNode* case_result(const GFExprNode* node, const GFEvalContext* ctx) {
  GFExprCase* c = const_cast<GFExprCase*>(static_cast<const GFExprCase*>(node));
  uint16_t i = gfEvalCaseBranch(c, ctx);
  // GF_CASE_NONE is not a branch index, so it must be tested before the branches are indexed. A
  // null ELSE evaluates to the null value.
  return i == GF_CASE_NONE ? c->otherwise : gfExprBranches(c)[i].result;
}

// Storing null first is what lets the helpers simply return on failure. Recursive calls may reuse
// out because each one resets it before evaluating its node.
GFDateTime* gfEvalDatetime(GFDateTime* out, const GFExprNode* node, const GFEvalContext* ctx) {
  *out = gfNullDateTime();
  if (!node) return out;
  switch (node->kind) {
    case GF_EK_COL_DATE: case GF_EK_COL_TIME: case GF_EK_COL_DATETIME:
      gfEvalColumnItem(ctx, static_cast<const GFExprColumn*>(node), take_datetime, out);
      break;
    // A literal loses its other half through the marker alone: GF_NO_TIME in the hour here,
    // GF_NO_DATE in the year for a time. The remaining fields keep the literal's values.
    case GF_EK_DATE: *out = static_cast<const GFExprDateLiteral*>(node)->value, out->hour = GF_NO_TIME; break;
    case GF_EK_TIME: *out = static_cast<const GFExprDateLiteral*>(node)->value, out->year = GF_NO_DATE; break;
    case GF_EK_DATETIME: *out = static_cast<const GFExprDateLiteral*>(node)->value; break;
    case GF_ATTR_DATE: case GF_ATTR_TIME: case GF_ATTR_DATETIME:
      gfEvalDatetime(out, static_cast<const GFAttrValue*>(node)->expression, ctx);
      break;
    case GF_EK_AGGR_RESULT: result_value(out, node, ctx); break;
    case GF_EK_RELATIVEDATE: relative_date(out, node, ctx); break;  /* RELATIVEDATE */
    case GF_EK_RELATIVETIME: relative_time(out, node, ctx); break;  /* RELATIVETIME */
    case GF_EK_TODAY: gfEvalNow(ctx, out); break;                             /* TODAY */
    case GF_EK_NOW: gfEvalNow(ctx, out), out->year = GF_NO_DATE; break;     /* NOW */
    case GF_EK_DATE_OF_STRING: parse_text(out, node, ctx, VM_DT_DATE); break;
    case GF_EK_DATETIME_OF_STRING: parse_text(out, node, ctx, VM_DT_DATETIME); break;
    case GF_EK_TIME_OF_STRING:                                                         /* TIME(s) */
      parse_text(out, node, ctx, VM_DT_TIME);
      out->year = GF_NO_DATE;
      break;
    case GF_EK_DATE_OF_DATE:                                                         /* DATE(dt) */
      gfEvalDatetime(out, arg(node, 0), ctx);
      // An operand without a date is reset entirely, so a time-only value leaves no stray fields
      // behind.
      if (!gfHasDate(*out)) *out = gfNullDateTime();
      out->hour = GF_NO_TIME;
      break;
    case GF_EK_DATE_OF_NUMBERS: make_date(out, node, ctx); break;  /* DATE(y, m, d) */
    case GF_EK_TIME_OF_DATE:
      gfEvalDatetime(out, arg(node, 0), ctx), out->year = GF_NO_DATE; break; /* TIME(dt) */
    case GF_EK_DATETIME_OF_DATE: combine(out, node, ctx); break;  /* DATETIME(d, t) */
    case GF_EK_IF_DATE: case GF_EK_IF_TIME: {                                             /* IF */
      const GFExprCall* c = static_cast<const GFExprCall*>(node);
      // Only the chosen branch is evaluated, and any nonzero condition chooses args[1].
      gfEvalDatetime(out, gfEvalBool(c->args[0], ctx) ? c->args[1] : c->args[2], ctx);
      break;
    }
    case GF_EK_COMPUTE_DATE: case GF_EK_COMPUTE_TIME:
      // gfEvalComputeDone is paired with a root that was obtained: it runs after the root has been
      // evaluated, and not at all when there is none.
      if (GFAttrValue* root = gfEvalComputeRoot(ctx, node)) {
        gfEvalDatetime(out, root, ctx);
        gfEvalComputeDone();
      }
      break;
    case GF_EK_ARG_DATE: case GF_EK_ARG_TIME: {
      GFTable* table = gfEvalTable(ctx);
      int index = static_cast<const GFExprArgument*>(node)->index;
      if (!table || !table->arg_values || index < 0 || index >= table->arg_values->count) break;
      const GFArgValue* a = &table->arg_values->items[index];
      // Only an argument of a date or time type whose elements is -1 is read through single;
      // anything else stays null.
      if (a->type >= GF_ARG_DATETIME && a->type <= GF_ARG_TIME && a->elements == -1 && a->single)
        memcpy(out, a->single, sizeof *out);
      break;
    }
    case GF_EK_CASE_DATE: case GF_EK_CASE_TIME:  /* CASE */
      gfEvalDatetime(out, case_result(node, ctx), ctx);
      if (node->kind == GF_EK_CASE_TIME) out->year = GF_NO_DATE;
      break;
    case GF_EK_EXTERNAL_DATE: case GF_EK_EXTERNAL_TIME: gfExternalDatetime(out, node, ctx); break;
    default: break;  /* unknown kinds */
  }
  return out;
}

// The first differing field decides, so only the sign has meaning: 2024-01-31 against 2023-12-31
// gives 1, but years 2024 and 2020 give 4. Callers needing -1, 0 or 1 apply gfOrderSign.
static int compare_date_fields(const GFDateTime* a, const GFDateTime* b) {
  if (a->year != b->year) return a->year - b->year;
  if (a->month != b->month) return a->month - b->month;
  return a->day - b->day;
}

/* Hour, minute and second as a difference, then microseconds as -1, 0 or 1. */
static int compare_time_fields(const GFDateTime* a, const GFDateTime* b) {
  if (a->hour != b->hour) return a->hour - b->hour;
  if (a->minute != b->minute) return a->minute - b->minute;
  if (a->second != b->second) return a->second - b->second;
  return (a->microseconds > b->microseconds) - (a->microseconds < b->microseconds);
}

// The time fields are ignored, so 10:00 and 23:00 of one day compare equal.
int gfCompareDate(const GFDateTime* a, const GFDateTime* b) { return compare_date_fields(a, b); }

// Missing parts get no special treatment: a GF_NO_TIME hour is compared as a plain number.
// Midnight for a missing time has to be filled in beforehand, as order_date does for its own
// compare.
int gfCompareDatetime(const GFDateTime* a, const GFDateTime* b) {
  int c = compare_date_fields(a, b);
  return c ? c : compare_time_fields(a, b);
}

// The date fields are ignored, and both values should have a time, since a missing one is not
// detected here.
int gfCompareTime(const GFDateTime* a, const GFDateTime* b) { return compare_time_fields(a, b); }
