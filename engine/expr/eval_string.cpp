/* eval_string.cpp - the string evaluator: counted result texts, the string functions,
 * concatenation, STRING() with display formats, any expression as display text and the
 * CASE clause selection shared by every CASE kind. Every failure gives the null text. */
#include <math.h>
#include <string.h>

#include <string>

#include "expr/eval_internal.h"

// Turns expression trees into counted texts. gfEvalString dispatches on the node's kind to a small
// helper, and the helpers call it again for their own text arguments; gfEvalToText adds number,
// date, time and boolean results by formatting them, which is how concatenation accepts operands
// that are not text. A result carries one reference that the caller must release, so a helper
// either makes a new text or adds a reference to a shared one. A null pointer is the null text and
// passes up through the calls. Describe, editing and painting are reached through function
// pointers that stay null until installed.
#define CONCAT_MAX 32000                  /* units of a concatenation result */
#define FILL_MAX 32000                    /* units of a FILL result */
#define SPACE_MAX 1000000                 /* SPACE beyond this gives null */
#define TEXT_FORMAT_MAX 255               /* units written by gfEvalToText */
#define PROFILE_TEXT_MAX 256

// Answers NULL for a position beyond the call's count, so an optional argument can be tested by
// its pointer, and gfEvalString turns a required one that is absent into the null text.
static const GFExprNode* arg(const GFExprNode* node, int i) {
  const GFExprCall* call = static_cast<const GFExprCall*>(node);
  return i < call->count ? call->args[i] : nullptr;
}

// Used where the text belongs to a node or a result slot: the added reference lets the caller
// release its result exactly as it would release a new text.
static GFRefString* share(GFRefString* s) {
  if (s) vm_token_addref(s);
  return s;
}

static void release(const GFEvalContext* ctx, GFRefString* s) { gfRefStringRelease(ctx->control, s); }

/* ---- Column items, roots, results ------------------------------------------------------- */

struct TextTake {
  const GFEvalContext* ctx;
  GFRefString* out;
};
static void take_text(const void* value, int type, void* data) {
  TextTake* take = (TextTake*)data;
  // Copies the item while the callback runs, so nothing keeps a pointer into the row store. An
  // item that is absent or not of the char type leaves out as NULL, which column_text then answers
  // as the null text.
  if (value && type == GF_TYPE_CHAR) take->out = gfRefStringFrom(take->ctx, (const WCHAR*)value);
}

static GFRefString* column_text(const GFExprNode* node, const GFEvalContext* ctx) {
  TextTake take{ctx, nullptr};
  gfEvalColumnItem(ctx, static_cast<const GFExprColumn*>(node), take_text, &take);
  return take.out;
}

static GFRefString* root_text(const GFAttrValue* root, const GFEvalContext* ctx) {
  // The expression comes first and the constant replaces a null result. A bitmap root is the
  // exception: its null stays null and its text_constant is not consulted.
  GFRefString* s = root->expression ? gfEvalString(root->expression, ctx) : nullptr;
  if (s || root->kind == GF_ATTR_BITMAP) return s;
  return root->text_constant ? gfRefStringFrom(ctx, root->text_constant) : nullptr;
}

static GFRefString* result_text(const GFExprNode* node, const GFEvalContext* ctx) {
  // The cast holds only for a slot that stores a text, so the aggregate must be of the string
  // class; gfEvalToText looks that class up before it comes here. The result array keeps its own
  // reference.
  return node->kind == GF_EK_AGGR_RESULT ? share((GFRefString*)gfEvalResultSlot(ctx, node)) : nullptr;
}

/* ---- String functions ------------------------------------------------------------------------ */

/* A count or position argument as a whole number, clamped to low .. high; false when it
 * is null or NaN (no count at all). */
static bool count_of(const GFExprNode* node, const GFEvalContext* ctx, double low, double high,
                     int32_t* out) {
  double n = gfEvalNumber(node, ctx);
  int64_t k;
  // The null test must come before the clamp: the null number is the largest finite double and
  // would otherwise be clamped to high, making LEFT(s, null) the whole text. NaN fails both
  // comparisons and reaches gfWholeNumber unchanged. With limits 0 .. 3, a count of 10 becomes 3
  // and -2 becomes 0.
  if (gfIsNullNumber(n) || !gfWholeNumber(n < low ? low : n > high ? high : n, low, high, &k))
    return false;
  *out = (int32_t)k;
  return true;
}

/* The low 8 bits of INT(n); null for NaN and beyond +-2^53. */
static GFRefString* char_of(const GFExprNode* node, const GFEvalContext* ctx) {
  double n = gfEvalNumber(arg(node, 0), ctx);
  int64_t code;
  if (gfIsNullNumber(n) || !gfWholeNumber(floor(n), -GF_WHOLE_LIMIT, GF_WHOLE_LIMIT, &code)) return nullptr;
  // The mask wraps codes outside one byte: 321 gives 65, the letter A, and -1 gives 255. A code
  // that maps to the zero unit makes an empty text, not a text of length 1 holding a terminator.
  WCHAR c = qx_cp1252_to_utf16((BYTE)(code & 0xFF));
  return gfRefStringMake(ctx, &c, c ? 1 : 0);
}

/* Null unless the whole count lies in 0 .. FILL_MAX. */
static GFRefString* fill(const GFRefString* s, const GFExprNode* node, const GFEvalContext* ctx) {
  double n = gfEvalNumber(arg(node, 1), ctx);
  int64_t count;
  if (gfIsNullNumber(n) || !gfWholeNumber(trunc(n), 0, FILL_MAX, &count)) return nullptr;
  // An empty pattern gives an empty result, which also keeps the modulo below from dividing by
  // zero. The count has been checked by then, so an invalid count gives null even for an empty
  // pattern.
  int32_t length = s->length ? (int32_t)count : 0;
  GFRefString* out = gfRefStringMake(ctx, nullptr, length);
  // Repeats the pattern and cuts it at the count: "ab" with a count of 5 gives "ababa".
  for (int32_t i = 0; out && i < length; i++) out->text[i] = s->text[i % s->length];
  return out;
}

static GFRefString* left_right(const GFRefString* s, const GFExprNode* node, const GFEvalContext* ctx) {
  int32_t k;
  // The clamp to 0 .. s->length keeps the source pointer inside the text. RIGHT("abcde", 2) copies
  // 2 units from offset 5 - 2 = 3, giving "de"; a count beyond the length gives the whole text.
  if (!count_of(arg(node, 1), ctx, 0, s->length, &k)) return nullptr;
  return gfRefStringMake(ctx, node->kind == GF_EK_LEFT ? s->text : s->text + s->length - k, k);
}

/* A start beyond the text and a length of 0 or less give an empty text. */
static GFRefString* mid(const GFRefString* s, const GFExprNode* node, const GFEvalContext* ctx) {
  int32_t start, length = s->length;
  // The upper limit is one past the last unit, so that a start beyond the text stays recognisable
  // below instead of being pulled back onto the last unit. A start below 1 becomes 1.
  if (!count_of(arg(node, 1), ctx, 1, (double)s->length + 1, &start)) return nullptr;
  if (arg(node, 2) && !count_of(arg(node, 2), ctx, 0, s->length, &length)) return nullptr;
  if (length == 0 || start > s->length) return gfRefStringMake(ctx, u"", 0);
  int32_t from = start - 1;
  // Cuts the length to what remains after the start: MID("abcde", 4, 5) has from = 3 and 2 units
  // left, giving "de". Without a third argument, length is the whole text's and is cut the same
  // way.
  return gfRefStringMake(ctx, s->text + from, length < s->length - from ? length : s->length - from);
}

// Builds the result from three pieces: the head before start, the new text t, and the tail after
// the skipped units. REPLACE("abcdef", 3, 2, "XYZ") has head 2, skip 2 and tail 2, giving
// "abXYZef". A start past the end appends, and a count of 0 or less inserts without removing
// anything.
static GFRefString* replace(const GFRefString* s, const GFExprNode* node, const GFEvalContext* ctx) {
  int32_t start, n;
  if (!count_of(arg(node, 1), ctx, 1, (double)s->length + 1, &start) ||
      !count_of(arg(node, 2), ctx, 0, s->length, &n))
    return nullptr;
  GFRefString* t = gfEvalString(arg(node, 3), ctx);
  if (!t) return nullptr;
  int32_t head = start - 1;
  int32_t skip = n < s->length - head ? n : s->length - head;
  int32_t tail = s->length - head - skip;
  GFRefString* out = gfRefStringMake(ctx, nullptr, head + t->length + tail);
  if (out) {
    memcpy(out->text, s->text, (size_t)head * sizeof(WCHAR));
    memcpy(out->text + head, t->text, (size_t)t->length * sizeof(WCHAR));
    memcpy(out->text + head + t->length, s->text + head + skip, (size_t)tail * sizeof(WCHAR));
  }
  release(ctx, t);
  return out;
}

// Removes only the blank u' '; tabs and other white space stay. The two scans stop where they
// meet, so a text of blanks alone gives an empty text, not null.
static GFRefString* trim(const GFRefString* s, int kind, const GFEvalContext* ctx) {
  int32_t from = 0, to = s->length;
  if (kind != GF_EK_RIGHTTRIM)
    while (from < to && s->text[from] == u' ') from++;
  if (kind != GF_EK_LEFTTRIM)
    while (to > from && s->text[to - 1] == u' ') to--;
  return gfRefStringMake(ctx, s->text + from, to - from);
}

static GFRefString* recase(const GFRefString* s, int kind, const GFEvalContext* ctx) {
  // Works on a copy because s may be a literal's token, shared with its node: changing case in
  // place there would alter the expression itself.
  GFRefString* out = gfRefStringMake(ctx, s->text, s->length);
  if (!out) return nullptr;
  if (kind == GF_EK_UPPER) CharUpperBuffW(out->text, (DWORD)out->length);
  else if (kind == GF_EK_LOWER) CharLowerBuffW(out->text, (DWORD)out->length);
  else
    for (int32_t i = 0; i < out->length; i++) {
      // WORDCAP starts a word only at the beginning or after a blank, and lowers the other
      // letters: "mc-donald SMITH" becomes "Mc-donald Smith". The look back at the unit already
      // converted is sound because a blank has no case.
      bool first = i == 0 || out->text[i - 1] == u' ';
      (first ? CharUpperBuffW : CharLowerBuffW)(out->text + i, 1);
    }
  return out;
}

GFExprDescribeFn gfExprDescribe;        /* installed by property access */
GFExprEditorTextFn gfExprEditorText;    /* installed by editing */

/* GETTEXT(): the text the context judges, else what editing answers (the text being
 * accepted, the open cell editor's text), else null. */
static GFRefString* get_text(const GFEvalContext* ctx) {
  GFControl* control = ctx->control;
  // While a text is being judged, a NULL accepted_text means null and does not fall through to the
  // editor's text.
  if (ctx->accepting) return ctx->accepted_text ? gfRefStringFrom(ctx, ctx->accepted_text) : nullptr;
  if (!control) return nullptr;
  WCHAR* text = gfExprEditorText ? gfExprEditorText(control) : nullptr;
  if (!text) return nullptr;
  GFRefString* out = gfRefStringFrom(ctx, text);
  vm_mem_free(control->heap, text);
  return out;
}

/* DESCRIBE(s): Describe's answer to the request s for the control, or null. */
static GFRefString* describe(const GFExprNode* node, const GFEvalContext* ctx) {
  static int depth = 0;                   /* Describe may evaluate DESCRIBE again */
  if (!gfExprDescribe || !ctx->control || depth >= GF_DESCRIBE_DEPTH_MAX) return nullptr;
  // The request is evaluated before depth is raised, so a DESCRIBE inside the argument does not
  // count as nesting; only calls made while Describe answers do.
  GFRefString* request = gfEvalString(arg(node, 0), ctx);
  if (!request) return nullptr;
  WCHAR* answer;
  {
    // The destructor lowers depth however the block is left. A missed decrement would use up one
    // of the GF_DESCRIBE_DEPTH_MAX levels for the rest of the process.
    struct Nested {
      Nested() { depth++; }
      ~Nested() { depth--; }
    } nested;
    answer = gfExprDescribe(ctx->control, request->text);
  }
  release(ctx, request);
  GFRefString* out = answer ? gfRefStringFrom(ctx, answer) : nullptr;
  vm_mem_free(ctx->control->heap, answer);
  return out;
}

GFExprLookupDisplayFn gfExprLookupDisplay;  /* installed by painting */

/* LOOKUPDISPLAY(column): the display text of the column's item on the context row plus the
 * reference's row offset; null outside the rows. */
static GFRefString* lookup_display(const GFExprNode* node, const GFEvalContext* ctx) {
  const auto* column = static_cast<const GFExprColumn*>(arg(node, 0));
  if (!gfExprLookupDisplay || !ctx->control || !ctx->table) return nullptr;
  // The argument is not evaluated; its node is read as a column reference for the column number
  // and row offset. On row 0 an offset of -1 gives row -1, which answers null.
  int32_t row = ctx->row + column->offset;
  if (row < 0 || row >= ctx->table->buffers[GF_PRIMARY].count) return nullptr;
  WCHAR* text = gfExprLookupDisplay(ctx->control, row, column->column);
  GFRefString* out = text ? gfRefStringFrom(ctx, text) : nullptr;
  vm_mem_free(ctx->control->heap, text);
  return out;
}

static GFRefString* space(const GFExprNode* node, const GFEvalContext* ctx) {
  double n = gfEvalNumber(arg(node, 0), ctx);
  int64_t count;
  // A negative count becomes 0 and so gives one blank like SPACE(0), while a fraction is cut:
  // SPACE(2.9) gives two. A count above the limit is refused, not shortened.
  if (gfIsNullNumber(n) || !gfWholeNumber(n < 0 ? 0 : trunc(n), 0, SPACE_MAX, &count)) return nullptr;
  int32_t k = count == 0 ? 1 : (int32_t)count;  /* SPACE(0) gives one blank */
  GFRefString* out = gfRefStringMake(ctx, nullptr, k);
  for (int32_t i = 0; out && i < k; i++) out->text[i] = u' ';
  return out;
}

static GFRefString* day_name(const GFExprNode* node, const GFEvalContext* ctx) {
  GFDateTime d;
  gfEvalDatetime(&d, arg(node, 0), ctx);
  if (!gfHasDate(d)) return nullptr;
  const WCHAR* name = vm_day_name(vm_day_of_week((VmDateTime*)&d));
  return name ? gfRefStringFrom(ctx, name) : nullptr;
}

static GFRefString* profile_string(const GFExprNode* node, const GFEvalContext* ctx) {
  GFRefString* s[4] = {};
  bool ok = true;
  // Stops at the first null argument. The entries after it keep the NULL from the initialiser, so
  // the release loop at the end can run over the whole array.
  for (int i = 0; i < 4 && ok; i++) ok = (s[i] = gfEvalString(arg(node, i), ctx)) != nullptr;
  GFRefString* out = nullptr;
  if (ok) {
    WCHAR buffer[PROFILE_TEXT_MAX];
    vm_profile_get_string(s[1]->text, s[2]->text, s[3]->text, buffer, PROFILE_TEXT_MAX, s[0]->text);
    buffer[PROFILE_TEXT_MAX - 1] = 0;
    out = gfRefStringFrom(ctx, buffer);
  }
  for (GFRefString* t : s) release(ctx, t);
  return out;
}

/* The functions of one text argument: the argument is evaluated, null gives null. */
static GFRefString* text_function(const GFExprNode* node, const GFEvalContext* ctx) {
  // This function owns s; the helpers only read it and answer a text of their own, which is why s
  // is released after the switch. The BITMAP case passes the reference on to the caller instead
  // and must therefore return before that release.
  GFRefString* s = gfEvalString(arg(node, 0), ctx);
  if (!s) return nullptr;
  GFRefString* out = nullptr;
  switch (node->kind) {
    case GF_EK_FILL: out = fill(s, node, ctx); break;
    case GF_EK_LEFT: case GF_EK_RIGHT: out = left_right(s, node, ctx); break;
    case GF_EK_MID: out = mid(s, node, ctx); break;
    case GF_EK_REPLACE: out = replace(s, node, ctx); break;
    case GF_EK_LEFTTRIM: case GF_EK_RIGHTTRIM: case GF_EK_TRIM:
      out = trim(s, node->kind, ctx); break;
    case GF_EK_LOWER: case GF_EK_UPPER: case GF_EK_WORDCAP: out = recase(s, node->kind, ctx); break;
    case GF_EK_BITMAP: return s;  /* BITMAP(s): the argument itself */
    default: break;
  }
  release(ctx, s);
  return out;
}

static bool is_concat(int kind) { return kind == GF_EK_CONCAT; }

/* a followed by b (both released); null when either is null or the result would pass
 * CONCAT_MAX. */
static GFRefString* join(GFRefString* a, GFRefString* b, const GFEvalContext* ctx) {
  GFRefString* out = nullptr;
  // The sum is taken in 64 bits so that two long operands cannot overflow before the limit is
  // checked.
  if (a && b && (int64_t)a->length + b->length <= CONCAT_MAX) {
    out = gfRefStringMake(ctx, nullptr, a->length + b->length);
    if (out) {
      memcpy(out->text, a->text, (size_t)a->length * sizeof(WCHAR));
      memcpy(out->text + a->length, b->text, (size_t)b->length * sizeof(WCHAR));
    }
  }
  release(ctx, a);
  release(ctx, b);
  return out;
}

/* A chain of concatenations, innermost first along its left spine; once the text is null
 * the operands to its right are not evaluated. A longer chain collects its text in one
 * work buffer, so that its cost grows with the text and not with the text times the
 * terms. */
static GFRefString* concat(const GFExprNode* node, const GFEvalContext* ctx) {
  GFExprSpine spine;
  GFRefString* first = gfEvalToText(spine.walk(node, is_concat), ctx);
  // The common case of two operands skips the work buffer. join accepts a null second operand and
  // still releases the first, so nothing more has to be freed here.
  if (!first || spine.count == 1) return first ? join(first, gfEvalToText(spine.at(0)->right, ctx), ctx) : nullptr;
  std::u16string text(first->text, (size_t)first->length);
  release(ctx, first);
  // Runs from the innermost node outwards to keep the written order: for a + b + c the walk ends
  // at a, then at(1)->right is b and at(0)->right is c. A null operand or a result above
  // CONCAT_MAX ends the chain with null.
  for (size_t i = spine.count; i-- > 0;) {
    GFRefString* next = gfEvalToText(spine.at(i)->right, ctx);
    bool fits = next && text.size() + (size_t)next->length <= CONCAT_MAX;
    if (fits) text.append(next->text, (size_t)next->length);
    release(ctx, next);
    if (!fits) return nullptr;
  }
  return gfRefStringMake(ctx, text.data(), (int32_t)text.size());
}

/* ---- STRING() ------------------------------------------------------------------------------------ */

/* Formats a number, date or time (the column types number, datetime, time) with a format
 * text. */
static GFRefString* format_value(const GFEvalContext* ctx, int type, const WCHAR* format,
                                 double number, const GFDateTime* dt, bool is_null) {
  // A format that does not compile is not an error here: gfCompileDisplayFormat then falls back to
  // the default format of the type. NULL is left for the case where that fails too.
  WCHAR* compiled = gfCompileDisplayFormat(ctx->control, format, type);
  if (!compiled) return nullptr;
  WCHAR buffer[GF_FORMAT_TEXT_MAX];
  if (type == GF_TYPE_NUMBER) vm_format_number(buffer, GF_FORMAT_TEXT_MAX, compiled, number, is_null);
  else vm_format_datetime(buffer, GF_FORMAT_TEXT_MAX, compiled, (const VmDateTime*)dt, 0);
  vm_mem_free(gfEvalHeap(ctx), compiled);
  return gfRefStringFrom(ctx, buffer);
}

static GFRefString* string_of(const GFExprNode* node, const GFEvalContext* ctx) {
  GFRefString* format = nullptr;
  bool given = arg(node, 1) != nullptr;
  // A format argument that evaluates to null makes the result null; the default formats apply only
  // when the argument is absent.
  if (given && !(format = gfEvalString(arg(node, 1), ctx))) return nullptr;
  const WCHAR* f = format ? format->text : nullptr;
  GFRefString* out = nullptr;
  if (node->kind == GF_EK_STRING_OF_NUMBER) {
    double x = gfEvalNumber(arg(node, 0), ctx);
    // A null number is still formatted when a format was given, with is_null telling the formatter
    // so; without one the result is null. Null dates and times give null in both cases.
    if (given || !gfIsNullNumber(x)) out = format_value(ctx, GF_TYPE_NUMBER, f ? f : u"[GENERAL]", x, nullptr, gfIsNullNumber(x));
  } else {
    GFDateTime d;
    gfEvalDatetime(&d, arg(node, 0), ctx);
    if (node->kind == GF_EK_STRING_OF_TIME) {
      if (gfHasTime(d)) out = format_value(ctx, GF_TYPE_TIME, f ? f : u"[time]", 0, &d, false);
    } else if (gfHasDate(d)) {
      // A time of all zeros counts as no time, so a datetime at midnight does not take the format
      // with [time].
      bool timed = gfHasTime(d) && (d.hour || d.minute || d.second || d.microseconds);
      out = format_value(ctx, GF_TYPE_DATETIME, f ? f : timed ? u"[shortdate] [time]" : u"[GENERAL]", 0, &d, false);
    }
  }
  // f points into this text, so the release must wait until the formatting is done.
  release(ctx, format);
  return out;
}

static GFRefString* string_of_text(const GFExprNode* node, const GFEvalContext* ctx) {
  GFRefString* text = gfEvalString(arg(node, 0), ctx);
  // Without a format the argument's own reference is handed to the caller, null included.
  if (!arg(node, 1)) return text;
  GFRefString* format = gfEvalString(arg(node, 1), ctx);
  GFRefString* out = nullptr;
  if (format) {
    VM_HEAP heap = gfEvalHeap(ctx);
    int32_t length = text ? text->length : 100;
    // Leaves room for twice the text or for the format itself, whichever is longer, plus the zero.
    // A 3-unit text with a 10-unit format gets 11 units; a null text counts as 100 units, so a
    // short format gets 201.
    int32_t size = (2 * length > format->length ? 2 * length : format->length) + 1;
    WCHAR* compiled = gfCompileDisplayFormat(ctx->control, format->text, GF_TYPE_CHAR);
    WCHAR* buffer = (WCHAR*)vm_mem_alloc(heap, (size_t)size * sizeof(WCHAR), 0);
    if (buffer) {
      vm_format_string(buffer, size, compiled, text ? text->text : nullptr, text == nullptr);
      out = gfRefStringFrom(ctx, buffer);
    }
    vm_mem_free(heap, buffer);
    vm_mem_free(heap, compiled);
  }
  release(ctx, format);
  release(ctx, text);
  return out;
}

/* ---- CASE ----------------------------------------------------------------------------------------- */

/* Order of two present values of the tested class (0 text, 1 number, 5 time, 6 date):
 * -1, 0, 1, or GF_UNORDERED when a number is NaN. */
static int case_order(const GFEvalValue& a, const GFEvalValue& b) {
  switch (a.cls) {
    case GF_CLASS_NUMBER: return gfOrderNumbers(a.number, b.number);
    // Equal pointers mean the same shared token, which saves the comparison. Both texts must be
    // present, which the callers check with has() first.
    case GF_CLASS_STRING: return a.text == b.text ? 0 : gfOrderSign(qx_strcmpW(a.text->text, b.text->text));
    case GF_CLASS_TIME: return gfOrderSign(gfCompareTime(&a.dt, &b.dt));
    default: return gfOrderSign(gfCompareDatetime(&a.dt, &b.dt));
  }
}

/* The comparison offset (0 <, 1 <=, 2 <>, 3 =, 4 >, 5 >=) of a WHEN item IS =, IS >=,
 * IS >, IS <=, IS <, IS <> in kind order. */
static const int case_relation[6] = {3, 5, 4, 1, 0, 2};

static bool item_matches(const GFEvalValue& x, const GFExprNode* item, const GFEvalContext* ctx) {
  if (item->kind == GF_EK_CASE_RANGE) {
    const GFExprBinary* range = static_cast<const GFExprBinary*>(item);
    GFEvalValue low(x.cls, range->left, ctx);
    // The upper bound is evaluated only once the lower one holds. Both bounds are inclusive, and a
    // range written backwards, such as 10 TO 1, matches nothing. A null bound does not match
    // either.
    if (!low.has() || !gfRelationHolds(5, case_order(x, low))) return false;
    GFEvalValue high(x.cls, range->right, ctx);
    return high.has() && gfRelationHolds(1, case_order(x, high));
  }
  bool relation = item->kind >= GF_EK_CASE_IS_EQ && item->kind <= GF_EK_CASE_IS_NE;
  GFEvalValue v(x.cls, relation ? static_cast<const GFExprUnary*>(item)->operand : item, ctx);
  if (!v.has()) return false;
  // A plain item uses entry 0, equality. IS <= is kind 266, so its index is 266 - 263 = 3 and the
  // relation is 1, which holds for orders -1 and 0. NaN is unordered and satisfies only IS <>; a
  // null item was turned away above, even for IS <>.
  return gfRelationHolds(case_relation[relation ? item->kind - GF_EK_CASE_IS_EQ : 0], case_order(x, v));
}

// Evaluates the tested expression once and answers the first clause with a matching item, so
// clause order decides between overlapping clauses and later items are not evaluated. A null
// tested value matches no clause, which sends the caller to its ELSE result.
uint16_t gfEvalCaseBranch(const GFExprCase* node, const GFEvalContext* ctx) {
  if (!node || !node->count) return GF_CASE_NONE;
  GFEvalValue x(node->cls, node->tested, ctx);
  if (!x.has()) return GF_CASE_NONE;
  GFCaseBranch* branches = gfExprBranches(const_cast<GFExprCase*>(node));
  for (uint16_t i = 0; i < node->count; i++) {
    GFExprValueList* list = static_cast<GFExprValueList*>(branches[i].values);
    for (uint16_t j = 0; list && j < list->count; j++)
      if (item_matches(x, gfExprItems(list)[j], ctx)) return i;
  }
  return GF_CASE_NONE;
}

/* ---- The evaluator ------------------------------------------------------------------------------ */

GFRefString* gfEvalString(const GFExprNode* node, const GFEvalContext* ctx) {
  if (!node) return nullptr;
  switch (node->kind) {
    case GF_EK_COL_STRING: return column_text(node, ctx);
    // The literal is shared, not copied, so callers must treat a result as read-only unless they
    // made it.
    case GF_EK_STRING: return share(static_cast<const GFExprString*>(node)->text);
    case GF_ATTR_STRING: case GF_ATTR_FORMAT: case GF_ATTR_POINTER: case GF_ATTR_BITMAP:
      return root_text(static_cast<const GFAttrValue*>(node), ctx);
    case GF_EK_AGGR_RESULT: return result_text(node, ctx);
    case GF_EK_CHAR: return char_of(node, ctx);
    case GF_EK_FILL: case GF_EK_LEFT: case GF_EK_LOWER: case GF_EK_LEFTTRIM: case GF_EK_MID:
    case GF_EK_REPLACE: case GF_EK_RIGHT: case GF_EK_RIGHTTRIM: case GF_EK_TRIM:
    case GF_EK_UPPER: case GF_EK_BITMAP: case GF_EK_WORDCAP:
      return text_function(node, ctx);
    case GF_EK_SPACE: return space(node, ctx);
    case GF_EK_DAYNAME: return day_name(node, ctx);
    case GF_EK_CONCAT: return concat(node, ctx);
    case GF_EK_STRING_OF_NUMBER: case GF_EK_STRING_OF_DATE: case GF_EK_STRING_OF_TIME:
      return string_of(node, ctx);
    case GF_EK_STRING_OF_STRING: return string_of_text(node, ctx);
    case GF_EK_IF_STRING: case GF_EK_IF_BITMAP: {  /* IF */
      const GFExprCall* c = static_cast<const GFExprCall*>(node);
      // Only the chosen branch is evaluated. Any answer other than 0 selects args[1], including
      // the -1 that a script function may give.
      return gfEvalString(gfEvalBool(c->args[0], ctx) ? c->args[1] : c->args[2], ctx);
    }
    case GF_EK_PROFILESTRING: return profile_string(node, ctx);
    case GF_EK_COMPUTE_STRING: {
      GFAttrValue* root = gfEvalComputeRoot(ctx, node);
      if (!root) return nullptr;
      // The text is made before gfEvalComputeDone closes what gfEvalComputeRoot opened; the two
      // calls are paired only when a root was answered.
      GFRefString* text = gfEvalToText(root, ctx);
      gfEvalComputeDone();
      return text;
    }
    case GF_EK_ARG_STRING: {
      const GFArgValue* a = gfEvalArgument(ctx, node, GF_ARG_STRING);
      return a ? gfRefStringFrom(ctx, (const WCHAR*)a->single) : nullptr;
    }
    case GF_EK_CASE_STRING: {                                                        /* CASE */
      GFExprCase* c = const_cast<GFExprCase*>(static_cast<const GFExprCase*>(node));
      uint16_t i = gfEvalCaseBranch(c, ctx);
      // Without a matching clause the ELSE result is evaluated; when there is none, the NULL node
      // gives the null text.
      return gfEvalString(i == GF_CASE_NONE ? c->otherwise : gfExprBranches(c)[i].result, ctx);
    }
    case GF_EK_EXTERNAL_STRING: return gfExternalString(node, ctx);
    case GF_EK_DESCRIBE: return describe(node, ctx);
    case GF_EK_GETTEXT: return get_text(ctx);
    case GF_EK_LOOKUPDISPLAY: return lookup_display(node, ctx);
    default: return nullptr;
  }
}

/* ---- Display text ---------------------------------------------------------------------------- */

/* The four default formats, compiled once, the first time any is asked for: compiling may
 * run on several threads at once (a code table of dates reads them), and the static's
 * initialisation is made once and safely. */
namespace {
struct DefaultFormats {
  WCHAR compiled[4][128];
  DefaultFormats() {
    static const WCHAR* const texts[4] = {u"[GENERAL]", u"[SHORTDATE] [TIME]", u"[SHORTDATE]", u"[TIME]"};
    for (int which = 0; which < 4; which++) {
      int r = which == 0 ? vm_format_compile_number(compiled[which], texts[which], 128)
                         : vm_format_compile_datetime(compiled[which], texts[which], 128);
      // An empty text marks a format that was refused; gfDefaultDisplayFormat turns it into NULL.
      // The compile is not tried again.
      if (r != VM_FORMAT_OK) compiled[which][0] = 0;
    }
  }
};
}  // namespace

// The answer points into static storage that lives as long as the process, so it must not be
// freed, unlike the heap block from gfCompileDisplayFormat.
const WCHAR* gfDefaultDisplayFormat(int which) {
  static const DefaultFormats formats;
  return formats.compiled[which][0] ? formats.compiled[which] : nullptr;
}

// Picks the evaluator by the result class of the tree and formats what it answers. Null numbers,
// dates and times give null before any formatting, while booleans have no null text: a nonzero
// answer is "true". The bitmap class has no display text here; gfEvalString reads bitmap names.
GFRefString* gfEvalToText(const GFExprNode* node, const GFEvalContext* ctx) {
  if (!node) return nullptr;
  WCHAR buffer[TEXT_FORMAT_MAX + 1];
  int cls = gfExprResultClass(node);
  if (cls == GF_CLASS_NONE)  /* a result reference takes the class of its aggregate */
    if (const GFExprNode* aggregate = gfAggregateOfResult(ctx->control, node)) cls = gfExprResultClass(aggregate);
  switch (cls) {
    case GF_CLASS_STRING: return gfEvalString(node, ctx);
    case GF_CLASS_NUMBER: {
      double x = gfEvalNumber(node, ctx);
      if (gfIsNullNumber(x)) return nullptr;
      vm_format_number(buffer, TEXT_FORMAT_MAX, gfDefaultDisplayFormat(0), x, 0);
      return gfRefStringFrom(ctx, buffer);
    }
    case GF_CLASS_BOOLEAN: return gfRefStringFrom(ctx, gfEvalBool(node, ctx) ? u"true" : u"false");
    case GF_CLASS_TIME: {
      GFDateTime d;
      if (!gfHasTime(*gfEvalDatetime(&d, node, ctx))) return nullptr;
      vm_format_datetime(buffer, TEXT_FORMAT_MAX, gfDefaultDisplayFormat(3), (VmDateTime*)&d, 0);
      return gfRefStringFrom(ctx, buffer);
    }
    case GF_CLASS_DATE: {
      GFDateTime d;
      if (!gfHasDate(*gfEvalDatetime(&d, node, ctx))) return nullptr;
      // Whether a time part is present decides the format, not its value: a datetime at midnight
      // shows its time here, where STRING() without a format treats it as a date alone.
      vm_format_datetime(buffer, TEXT_FORMAT_MAX, gfDefaultDisplayFormat(gfHasTime(d) ? 1 : 2), (VmDateTime*)&d, 0);
      return gfRefStringFrom(ctx, buffer);
    }
    default: return nullptr;
  }
}
