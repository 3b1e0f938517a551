/* aggregate.cpp - computes the items of an aggregate list over a range of primary rows
 * into a result array: SUM, AVG, COUNT, CUMULATIVESUM, FIRST, LAST, MAX, MIN, the
 * variances, LARGE, SMALL, MEDIAN and MODE, each with its DISTINCT form. Rows marked
 * deleted are skipped; the members walk with an evaluation row of their own. */
#include <string.h>

#include <string>
#include <unordered_set>
#include <vector>

#include "expr/eval_internal.h"
#include "model/objects.h"

// Turns a list of aggregate expressions and a half-open row range into a reference-counted array
// with one tagged slot per list item. The report, page and object entry points choose the range
// and the array, and gfAggregateItemsCompute fills it in two passes: plain column totals straight
// from the row slots, then the remaining items through the expression evaluator. Sums, counts,
// variances and picks share walk_rows, while LARGE, SMALL, MEDIAN and MODE sort the values of the
// range first. The members move ctx->row as they go, so gfAggregateItemsCompute hands them a copy
// of the caller's context.
#define NULLN GF_NULL_NUMBER
#define AGGR_SORT_SMALL_MAX 16000         /* the virtual machine's 16-bit sort takes this many */

/* ---- Result arrays ---------------------------------------------------------------------- */

static size_t results_bytes(int16_t count) {
  // One block holds the header, count slot pointers and count tag bytes, so each item costs a
  // pointer and one byte: with 8-byte pointers, 3 items add 27 bytes to the header.
  return sizeof(GFAggregateResults) + (sizeof(void*) + 1) * (size_t)count;
}

// The caller gets the first holder's share and gives it back through gfAggregateResultsFree.
// Answers null for a negative count or when memory runs out.
GFAggregateResults* gfAggregateResultsNew(VM_HEAP heap, int16_t count) {
  if (count < 0) return nullptr;
  size_t bytes = results_bytes(count);
  GFAggregateResults* results = (GFAggregateResults*)vm_mem_alloc(heap, bytes, 0);
  if (!results) return nullptr;
  // The null pointers matter: slot_block allocates a slot's block only where it finds null.
  memset((void*)results, 0, bytes);
  results->count = count;
  results->holders = 1;
  return results;
}

// Drops one reference and frees the result with the last one. The running sums lie in the same
// block behind the header, so a single free takes both.
static void cumulative_release(VM_HEAP heap, GFCumulativeResult* c) {
  if (c && --c->refs <= 0) vm_mem_free(heap, c);
}

// Empties a slot in the way its tag calls for: texts and cumulative results are counted and lose
// one reference, whereas a number or date-time block belongs to the slot alone and is freed. Tag
// and pointer must therefore always change together.
void gfAggregateSlotRelease(VM_HEAP heap, GFAggregateResults* results, int slot) {
  void** slots = gfAggregateSlots(results);
  uint8_t* tags = gfAggregateSlotTags(results);
  switch (tags[slot]) {
    case GF_SLOT_TAG_STRING: vm_token_release(heap, (GFRefString*)slots[slot]); break;
    case GF_SLOT_TAG_CUMULATIVE: cumulative_release(heap, (GFCumulativeResult*)slots[slot]); break;
    default: vm_mem_free(heap, slots[slot]); break;
  }
  // Cleared so that a later release or store finds an empty slot and not a pointer already given
  // up.
  slots[slot] = nullptr;
  tags[slot] = GF_SLOT_TAG_EMPTY;
}

void gfAggregateResultsFree(VM_HEAP heap, GFAggregateResults* results) {
  // Gives up one holder's share; while others remain, the array and its slots stay as they are.
  if (!results || --results->holders > 0) return;
  for (int i = 0; i < results->count; i++) gfAggregateSlotRelease(heap, results, i);
  vm_mem_free(heap, results);
}

/* The slot's own block of bytes for a number or a date-time, made on first use. */
static void* slot_block(VM_HEAP heap, GFAggregateResults* results, int slot, uint8_t tag,
                        size_t bytes) {
  // A block is kept when the tag already matches, so computing the same list again overwrites the
  // value in place without allocating. A slot holding another kind of value is released first.
  void** slots = gfAggregateSlots(results);
  uint8_t* tags = gfAggregateSlotTags(results);
  if (tags[slot] != tag) gfAggregateSlotRelease(heap, results, slot);
  if (!slots[slot]) {
    slots[slot] = vm_mem_alloc(heap, bytes, 0);
    // The tag is set only when the allocation succeeded, so a failed one leaves a properly empty
    // slot. The store functions then skip the write, and the item simply has no value.
    tags[slot] = slots[slot] ? tag : (uint8_t)GF_SLOT_TAG_EMPTY;
  }
  return slots[slot];
}

static void store_number(VM_HEAP heap, GFAggregateResults* results, int slot, double value) {
  if (double* block = (double*)slot_block(heap, results, slot, GF_SLOT_TAG_NUMBER, sizeof(double)))
    *block = value;
}

static void store_datetime(VM_HEAP heap, GFAggregateResults* results, int slot, const GFDateTime& value) {
  if (GFDateTime* block =
          (GFDateTime*)slot_block(heap, results, slot, GF_SLOT_TAG_DATETIME, sizeof(GFDateTime)))
    *block = value;
}

/* Takes over the caller's reference of text (none for the null text). */
static void store_text(VM_HEAP heap, GFAggregateResults* results, int slot, GFRefString* text) {
  // The old value goes whatever its tag was, since a text is held by reference and has no block of
  // its own to reuse.
  gfAggregateSlotRelease(heap, results, slot);
  gfAggregateSlots(results)[slot] = text;
  gfAggregateSlotTags(results)[slot] = text ? GF_SLOT_TAG_STRING : GF_SLOT_TAG_EMPTY;
}

/* ---- The row walk ---------------------------------------------------------------------------- */

static int64_t rows_visited = 0;          /* rows the members have evaluated, for measurements */

// The counter is shared by all controls and is not reset here, so a measurement takes the
// difference between two readings.
int64_t gfAggregateRowsVisited(void) { return rows_visited; }

// A missing row record is treated like a deleted row. The index is not checked, so callers must
// first clip their range to the primary buffer's count.
static bool row_deleted(const GFTable* table, int32_t row) {
  GFRow* r = table->buffers[GF_PRIMARY].rows[row];
  return !r || (gfRowHeader(r)->status & GF_ROW_DELETED);
}

/* The DISTINCT set of one walk: the key texts of the rows that counted. */
struct DistinctSet {
  // Supplies both the DISTINCT expressions and the argument or sort value that stands in when none
  // are listed. A set serves a single walk, so keys seen in one range do not affect the next.
  const GFExprAggregate* item;
  std::unordered_set<std::u16string> keys;
};

/* The key part of one value by its class, exact (numbers by all their digits). false for
 * a null value: such a row always counts. */
static bool key_part(const GFExprNode* node, const GFEvalContext* ctx, std::u16string* out) {
  // A node without a class of its own may stand for another aggregate's result; the class is then
  // taken from that aggregate.
  int cls = gfExprResultClass(node);
  if (cls == GF_CLASS_NONE)
    if (const GFExprNode* aggregate = gfAggregateOfResult(ctx->control, node)) cls = gfExprResultClass(aggregate);
  char buffer[64];
  switch (cls) {
    case GF_CLASS_NUMBER: {
      double x = gfEvalNumber(node, ctx);
      if (gfIsNullNumber(x)) return false;
      // Seventeen significant digits tell any two different finite doubles apart: 0.3 gives
      // 0.29999999999999999 while 0.1 + 0.2 gives 0.30000000000000004, so they are two keys.
      snprintf(buffer, sizeof buffer, "%.17g", x);
      break;
    }
    case GF_CLASS_STRING: {
      GFRefString* s = gfEvalString(node, ctx);
      // Only a null text has no key; an empty one yields an empty key, and a second empty text is
      // therefore a duplicate.
      if (!s) return false;
      out->assign(s->text, (size_t)s->length);
      gfRefStringRelease(ctx->control, s);
      return true;
    }
    case GF_CLASS_TIME: case GF_CLASS_DATE: {
      GFDateTime d;
      gfEvalDatetime(&d, node, ctx);
      // The class decides which half must be present, yet the key below holds both halves, so
      // equal dates with different times remain distinct.
      if (cls == GF_CLASS_TIME ? !gfHasTime(d) : !gfHasDate(d)) return false;
      snprintf(buffer, sizeof buffer, "%d-%d-%d %d:%d:%d.%ld", d.year, d.month, d.day, d.hour,
               d.minute, d.second, (long)d.microseconds);
      break;
    }
    default:
      return false;
  }
  // The buffer holds plain ASCII, so widening each byte to one UTF-16 unit is exact.
  out->assign(buffer, buffer + strlen(buffer));
  return true;
}

/* 1 when the context's row counts: its key is new or null; 0 when its key was seen. */
static int distinct_test(DistinctSet* set, const GFEvalContext* ctx) {
  const GFExprAggregate* item = set->item;
  std::u16string key, part;
  // DISTINCT without expressions compares the aggregated value itself. For LARGE and SMALL that is
  // the sort value, because their argument is merely what gets read from the row once it is
  // chosen.
  if (item->distinct->count == 0) {
    bool ranked = item->kind >= GF_EK_LARGE_NUMBER && item->kind <= GF_EK_SMALL_TIME;
    if (!key_part(ranked ? item->sort : item->argument, ctx, &key)) return 1;
  } else {
    /* each part is prefixed by its length, so that "ab" + "c" and "a" + "bc" differ */
    for (int i = 0; i < item->distinct->count; i++) {
      // One null part is enough to make the row count, and nothing is recorded for it, so rows
      // with a null part never exclude one another.
      if (!key_part(gfDistinctItems(item->distinct)[i].expression, ctx, &part)) return 1;
      // The length takes two UTF-16 units, high half first. "ab" + "c" becomes 0, 2, a, b, 0, 1,
      // c, while "a" + "bc" becomes 0, 1, a, 0, 2, b, c.
      key += std::u16string(u"") + (char16_t)(part.size() >> 16) + (char16_t)(part.size() & 0xFFFF);
      key += part;
    }
  }
  // insert reports whether the key was new, so testing and recording are one step, and testing the
  // same row twice in a walk would make it a duplicate of itself.
  return set->keys.insert(std::move(key)).second ? 1 : 0;
}

/* Visits rows first .. end - 1 (backward from end - 1 when asked) that are not deleted and
 * pass the DISTINCT test, with ctx->row set to each; visit answers false to stop. */
template <class Visit>
static void walk_rows(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first,
                      int32_t end, bool backward, Visit visit) {
  // The range may be wider than the buffer: it is clipped here, and when end is not above first
  // the loop does not run, so visit is never called and the member keeps its starting value.
  GFTable* table = gfEvalTable(ctx);
  if (!table) return;
  int32_t count = table->buffers[GF_PRIMARY].count;
  if (first < 0) first = 0;
  if (end > count) end = count;
  DistinctSet set{item, {}};
  DistinctSet* distinct = item->distinct ? &set : nullptr;
  for (int32_t k = 0; k < end - first; k++) {
    // Counting k upward serves both directions: for rows 2 to 4 (end 5), forward gives 2, 3, 4 and
    // backward gives 4, 3, 2.
    int32_t row = backward ? end - 1 - k : first + k;
    if (row_deleted(table, row)) continue;
    // The evaluator reads its row from the context, so this must precede both the DISTINCT test
    // and the visitor. The context is left on the last row reached.
    ctx->row = row;
    rows_visited++;
    // Of several rows with one key, the first in walking order counts; in a backward walk that is
    // the lowest one in the table. The key is recorded before the visitor looks at the argument.
    if (distinct && !distinct_test(distinct, ctx)) continue;
    if (!visit(row)) break;
  }
}

/* ---- Members -------------------------------------------------------------------------------- */

static bool is_kind(int kind, int first, int last) { return kind >= first && kind <= last; }

/* The class of values an item's argument gives (+0 number, +1 string, +2 date, +3 time). */
static int family_class(int offset) {
  // The order mirrors how each family of kinds is laid out, four consecutive values for number,
  // string, date and time. Reordering either side alone would make members evaluate with the wrong
  // type.
  static const int classes[4] = {GF_CLASS_NUMBER, GF_CLASS_STRING, GF_CLASS_DATE, GF_CLASS_TIME};
  return classes[offset & 3];
}

static bool has_value(const GFDateTime& d, int cls) {
  return cls == GF_CLASS_TIME ? gfHasTime(d) : gfHasDate(d);
}

// Null values enter neither the sum nor the divisor: 4, null, 8 sums to 12 and averages 6. With no
// value at all the sum is 0 but the average is null, which also avoids dividing by zero.
static double aggr_sum(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first, int32_t end,
                       bool average) {
  double sum = 0;
  int64_t n = 0;
  walk_rows(ctx, item, first, end, false, [&](int32_t) {
    double x = gfEvalNumber(item->argument, ctx);
    if (!gfIsNullNumber(x)) sum += x, n++;
    return true;
  });
  if (average) return n ? sum / (double)n : NULLN;
  return sum;
}

static double aggr_count(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first, int32_t end) {
  // The kind's distance from GF_EK_COUNT_NUMBER tells how the argument is evaluated and what null
  // means for it.
  int cls = family_class(item->kind - GF_EK_COUNT_NUMBER);
  double n = 0;
  walk_rows(ctx, item, first, end, false, [&](int32_t) {
    if (cls == GF_CLASS_NUMBER) n += !gfIsNullNumber(gfEvalNumber(item->argument, ctx));
    else if (cls == GF_CLASS_STRING) {
      GFRefString* s = gfEvalString(item->argument, ctx);
      n += s != nullptr;  /* an empty text counts */
      gfRefStringRelease(ctx->control, s);
    } else {
      GFDateTime d;
      n += has_value(*gfEvalDatetime(&d, item->argument, ctx), cls);
    }
    return true;
  });
  return n;
}

// One accumulator serves the four variance kinds; the item's kind selects the formula only after
// the walk.
static double aggr_variance(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first, int32_t end) {
  GFVariance v{};
  walk_rows(ctx, item, first, end, false, [&](int32_t) {
    double x = gfEvalNumber(item->argument, ctx);
    if (!gfIsNullNumber(x)) gfVarianceAdd(&v, x);
    return true;
  });
  return gfVarianceResult(&v, item->kind);
}

/* FIRST, LAST, MAX, MIN of numbers. */
static double aggr_pick_number(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first,
                               int32_t end, int function) {
  // The result stays null until a value is met, so a range of nulls answers null. LAST is FIRST on
  // a backward walk: for 3, null, 7, null it passes the null at the end, takes 7 and stops.
  double best = NULLN;
  bool last = function == GF_EK_LAST_NUMBER;
  walk_rows(ctx, item, first, end, last, [&](int32_t) {
    double x = gfEvalNumber(item->argument, ctx);
    if (gfIsNullNumber(x)) return true;
    if (function == GF_EK_FIRST_NUMBER || last) {
      best = x;
      return false;
    }
    // The first value is taken unconditionally, because comparing against the null marker would
    // have no meaning.
    if (gfIsNullNumber(best) || (function == GF_EK_MAX_NUMBER ? x > best : x < best)) best = x;
    return true;
  });
  return best;
}

/* FIRST, LAST, MAX, MIN of texts: MAX and MIN by code unit, the earlier row winning ties.
 * The caller owns the reference answered. */
static GFRefString* aggr_pick_string(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first,
                                     int32_t end, int function) {
  // At most one reference is kept between rows: the loser of each comparison is released at once,
  // whether it is the old best or the new text.
  GFRefString* best = nullptr;
  bool last = function == GF_EK_LAST_NUMBER;
  walk_rows(ctx, item, first, end, last, [&](int32_t) {
    GFRefString* s = gfEvalString(item->argument, ctx);
    if (!s) return true;
    if (function == GF_EK_FIRST_NUMBER || last) {
      best = s;
      return false;
    }
    // With no best yet there is nothing to compare, and the order goes unused. The strict tests
    // below are what let the earlier row keep a tie.
    int order = best ? qx_strcmpW(s->text, best->text) : 0;
    if (!best || (function == GF_EK_MAX_NUMBER ? order > 0 : order < 0)) {
      gfRefStringRelease(ctx->control, best);
      best = s;
    } else {
      gfRefStringRelease(ctx->control, s);
    }
    return true;
  });
  return best;
}

/* FIRST, LAST, MAX, MIN of dates and datetimes (cls 6) or times (cls 5). */
static GFDateTime aggr_pick_datetime(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first,
                                     int32_t end, int function, int cls) {
  // found records that best holds a real value. Until then no comparison is made, and a range
  // without values answers the null date-time.
  GFDateTime best = gfNullDateTime();
  bool found = false, last = function == GF_EK_LAST_NUMBER;
  walk_rows(ctx, item, first, end, last, [&](int32_t) {
    GFDateTime d;
    if (!has_value(*gfEvalDatetime(&d, item->argument, ctx), cls)) return true;
    if (function == GF_EK_FIRST_NUMBER || last) {
      best = d, found = true;
      return false;
    }
    int order = !found ? 0 : cls == GF_CLASS_TIME ? gfCompareTime(&d, &best) : gfCompareDatetime(&d, &best);
    if (!found || (function == GF_EK_MAX_NUMBER ? order > 0 : order < 0)) best = d, found = true;
    return true;
  });
  return best;
}

/* A running sum: entries indexed as the rows will stand once deleted rows have left. */
static void aggr_cumulative(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first,
                            int32_t end, GFAggregateResults* results, int slot) {
  // This member does not use walk_rows, because rows that add nothing, deleted or repeated ones,
  // must still receive an entry.
  VM_HEAP heap = gfEvalHeap(ctx);
  GFTable* table = gfEvalTable(ctx);
  if (!table) return;
  int32_t count = table->buffers[GF_PRIMARY].count;
  if (first < 0) first = 0;
  if (end > count) end = count;
  // Keeps the entry count from going negative, which would turn into a huge size in the allocation
  // below.
  if (end < first) end = first;
  void** slots = gfAggregateSlots(results);
  uint8_t* tags = gfAggregateSlotTags(results);
  GFCumulativeResult* c = tags[slot] == GF_SLOT_TAG_CUMULATIVE ? (GFCumulativeResult*)slots[slot] : nullptr;
  // The old array is refilled only if it covers exactly this range and nobody else refers to it.
  // With another holder a new one is made, so the values that holder sees do not change.
  if (!c || c->first != first || c->end != end || c->refs > 1) {
    gfAggregateSlotRelease(heap, results, slot);
    size_t bytes = sizeof(GFCumulativeResult) + sizeof(double) * (size_t)(end - first);
    c = (GFCumulativeResult*)vm_mem_alloc(heap, bytes, 0);
    // The slot was released just above, so running out of memory leaves it empty and not stale.
    if (!c) return;
    c->first = first, c->end = end, c->refs = 1;
    c->values = (double*)(c + 1);
    slots[slot] = c;
    tags[slot] = GF_SLOT_TAG_CUMULATIVE;
  }
  // Entries not written below stay null. Values 10, (deleted), 20 give 10, 30, null: two live rows
  // fill the first two entries and the third remains unused.
  for (int32_t i = 0; i < end - first; i++) c->values[i] = NULLN;
  double sum = 0;
  int32_t deleted = 0;
  DistinctSet set{item, {}};
  for (int32_t row = first; row < end; row++) {
    if (row_deleted(table, row)) {
      // Provisional: the entry at the row's present position takes the sum so far, and a later
      // live row that moves up into that position overwrites it. In the example above, entry 1 is
      // first 10 and then 30.
      c->values[row - first] = sum;
      deleted++;
      continue;
    }
    ctx->row = row;
    // A repeated row adds nothing but still gets the running sum in its entry, so the series has
    // no gap there.
    bool counts = !item->distinct || distinct_test(&set, ctx);
    double x = gfEvalNumber(item->argument, ctx);
    if (counts && !gfIsNullNumber(x)) sum += x;
    // Subtracting the deleted rows met so far gives the position the row will have once they are
    // gone.
    c->values[row - first - deleted] = sum;
  }
}

/* ---- Sorted value arrays ------------------------------------------------------------------- */

extern "C" int gfTableAggrSortCmp(void* context, const void* a, const void* b) {
  // Nulls come first in both directions, because sign is applied only where two real values are
  // compared. gfAggrFirstNonNullEntry and the LARGE index rely on this.
  const GFAggrSortContext* s = (const GFAggrSortContext*)context;
  const GFAggrSortEntry* x = (const GFAggrSortEntry*)a;
  const GFAggrSortEntry* y = (const GFAggrSortEntry*)b;
  int sign = s->descending ? -1 : 1;
  switch (s->cls) {
    case GF_CLASS_STRING:
      if (!x->text || !y->text) return x->text ? 1 : y->text ? -1 : 0;  /* nulls first */
      // Texts are ordered by lstrcmpW, the locale's word order, unlike MAX and MIN, which compare
      // code units.
      return sign * gfOrderSign(lstrcmpW(x->text->text, y->text->text));
    case GF_CLASS_NUMBER: {
      bool xn = gfIsNullNumber(x->number), yn = gfIsNullNumber(y->number);
      if (xn || yn) return xn && yn ? 0 : xn ? -1 : 1;
      return x->number < y->number ? -sign : x->number > y->number ? sign : 0;
    }
    case GF_CLASS_TIME: case GF_CLASS_DATE: {
      const GFDateTime &p = x->datetime, &q = y->datetime;
      // Entries without a date precede those with one, and among them entries without a time
      // precede times. Only when both sides have the same parts missing does the actual comparison
      // decide.
      if (gfHasDate(p) != gfHasDate(q)) return gfHasDate(p) ? 1 : -1;
      if (!gfHasDate(p)) {
        if (!gfHasTime(p) || !gfHasTime(q)) return gfHasTime(p) == gfHasTime(q) ? 0 : gfHasTime(p) ? 1 : -1;
        return sign * gfOrderSign(gfCompareTime(&p, &q));
      }
      // Two plain dates compare by date alone; as soon as either has a time, the full date-time
      // comparison is used.
      if (!gfHasTime(p) && !gfHasTime(q)) return sign * gfOrderSign(gfCompareDate(&p, &q));
      return sign * gfOrderSign(gfCompareDatetime(&p, &q));
    }
    default: return 0;
  }
}

// Evaluates expression for each row of the range and sorts pointers to the entries, leaving the
// outer context's row alone. Null means no rows in the table, an unsupported class or no memory,
// while an empty range gives a context with count 0. The caller frees a non-null answer with
// gfAggrSortedValuesFree. item may be null, and then no DISTINCT applies.
GFAggrSortContext* gfAggrSortedValues(const GFEvalContext* outer, const GFExprNode* expression,
                                      const GFExprAggregate* item, int32_t first, int32_t end) {
  GFTable* table = gfEvalTable(outer);
  if (!table || table->buffers[GF_PRIMARY].count == 0) return nullptr;
  int32_t count = table->buffers[GF_PRIMARY].count;
  if (first < 0) first = 0;
  if (end > count) end = count;
  if (end < first) end = first;
  int cls = gfExprResultClass(expression);
  if (cls != GF_CLASS_STRING && cls != GF_CLASS_NUMBER && cls != GF_CLASS_TIME && cls != GF_CLASS_DATE)
    return nullptr;
  VM_HEAP heap = gfEvalHeap(outer);
  int32_t n = end - first;
  GFAggrSortContext* s = (GFAggrSortContext*)vm_mem_alloc(heap, sizeof(GFAggrSortContext), 0);
  if (!s) return nullptr;
  // Clearing sets descending to 0, so the sort is ascending, and leaves both array pointers null
  // until they are allocated.
  memset((void*)s, 0, sizeof *s);
  s->control = outer->control;
  s->cls = (int16_t)cls;
  s->count = n;
  // Asks for at least one entry, so that a null pointer means failure and not merely an empty
  // range.
  s->block = (GFAggrSortEntry*)vm_mem_alloc(heap, sizeof(GFAggrSortEntry) * (size_t)(n ? n : 1), 0);
  s->entries = (GFAggrSortEntry**)vm_mem_alloc(heap, sizeof(GFAggrSortEntry*) * (size_t)(n ? n : 1), 0);
  if (!s->block || !s->entries) {
    // The entries hold no values yet; a count of 0 keeps the free routine from releasing text
    // pointers that were never set.
    s->count = 0;
    gfAggrSortedValuesFree(s);
    return nullptr;
  }
  GFEvalContext ctx = *outer;
  DistinctSet set{item, {}};
  for (int32_t i = 0; i < n; i++) {
    int32_t row = first + i;
    GFAggrSortEntry* e = &s->block[i];
    s->entries[i] = e;
    e->row = row;
    ctx.row = row;
    // Deleted and repeated rows keep an entry, but with a null value. The count is thus always the
    // length of the clipped range, and such rows sort to the front with the true nulls.
    bool counts = !row_deleted(table, row) && (!item || !item->distinct || distinct_test(&set, &ctx));
    switch (cls) {
      case GF_CLASS_STRING: e->text = counts ? gfEvalString(expression, &ctx) : nullptr; break;
      case GF_CLASS_NUMBER: e->number = counts ? gfEvalNumber(expression, &ctx) : NULLN; break;
      default:
        // Set first, because a row that does not count is not evaluated and would otherwise keep
        // the block's raw contents.
        e->datetime = gfNullDateTime();
        if (counts) gfEvalDatetime(&e->datetime, expression, &ctx);
        break;
    }
  }
  // The table's row count chooses the routine, not the length of this range: a range of 10 rows in
  // a table of 20000 still takes the large sort.
  if (count <= AGGR_SORT_SMALL_MAX) vm_sort_ptrs_ctx(s, (void**)s->entries, n, gfTableAggrSortCmp);
  else vm_sort_ptrs_ctx_large(s, (void**)s->entries, n, gfTableAggrSortCmp);
  return s;
}

// Texts are released through block, which holds each entry once; entries merely points into it.
// Both arrays must go before the context that holds their addresses.
void gfAggrSortedValuesFree(GFAggrSortContext* s) {
  if (!s) return;
  VM_HEAP heap = s->control->heap;
  if (s->cls == GF_CLASS_STRING && s->block)
    for (int32_t i = 0; i < s->count; i++) vm_token_release(heap, s->block[i].text);
  vm_mem_free(heap, s->block);
  vm_mem_free(heap, s->entries);
  vm_mem_free(heap, s);
}

// A time is null without a time part, a date or date-time without a date part, the same rule
// has_value applies to values that are not sorted.
static bool entry_null(const GFAggrSortContext* s, const GFAggrSortEntry* e) {
  switch (s->cls) {
    case GF_CLASS_STRING: return !e->text;
    case GF_CLASS_NUMBER: return gfIsNullNumber(e->number);
    case GF_CLASS_TIME: return !gfHasTime(e->datetime);
    default: return !gfHasDate(e->datetime);
  }
}

// Works because the sort puts nulls first. The answer 0 can mean that entry 0 has a value, that
// every entry is null or that there are none, so a caller that needs the difference must look at
// the entry itself.
int32_t gfAggrFirstNonNullEntry(const GFAggrSortContext* s) {
  if (!s) return 0;
  for (int32_t i = 0; i < s->count; i++)
    if (!entry_null(s, s->entries[i])) return i;
  return 0;
}

static double aggr_median(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first, int32_t end) {
  if (gfExprResultClass(item->argument) != GF_CLASS_NUMBER) return NULLN;
  GFAggrSortContext* s = gfAggrSortedValues(ctx, item->argument, item, first, end);
  if (!s) return NULLN;
  // i is where the values begin and m how many there are.
  int32_t i = gfAggrFirstNonNullEntry(s), m = s->count - i;
  double result = NULLN;
  // Needed because index 0 is also the answer for an empty or wholly null array.
  if (s->count > 0 && !entry_null(s, s->entries[i])) {
    if (m > 1) {
      // For null, 2, 4, 10, i is 1 and m is 3, so i becomes 2 and the median is 4. For 2, 4, 6,
      // 10, i becomes 2 and the result is the mean of 4 and 6, which is 5.
      i += m / 2;
      result = m % 2 == 0 ? (s->entries[i - 1]->number + s->entries[i]->number) * 0.5 : s->entries[i]->number;
    } else {
      result = s->entries[i]->number;
    }
  }
  gfAggrSortedValuesFree(s);
  return result;
}

static double aggr_mode(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first, int32_t end) {
  if (gfExprResultClass(item->argument) != GF_CLASS_NUMBER) return NULLN;
  GFAggrSortContext* s = gfAggrSortedValues(ctx, item->argument, item, first, end);
  if (!s) return NULLN;
  double best = NULLN;
  // A run must beat 1, so a value occurring once is no mode and a range without repeats answers
  // null.
  int32_t best_run = 1;
  int32_t i = gfAggrFirstNonNullEntry(s);
  // Equal values are neighbours after the sort, so one pass over the runs is enough. For 2, 3, 3,
  // 5, 5 the run of 3s sets best_run to 2, the equally long run of 5s does not beat it, and the
  // answer is 3.
  while (s->count > 0 && i < s->count && !entry_null(s, s->entries[i])) {
    int32_t j = i + 1;
    while (j < s->count && s->entries[j]->number == s->entries[i]->number) j++;
    if (j - i > best_run) best_run = j - i, best = s->entries[i]->number;  /* earliest wins ties */
    i = j;
  }
  gfAggrSortedValuesFree(s);
  return best;
}

/* LARGE (large set) and SMALL: the row of the k-th greatest or smallest sort value, or -1. */
static int32_t ranked_row(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first, int32_t end,
                          bool large) {
  GFTable* table = gfEvalTable(ctx);
  if (!table || table->buffers[GF_PRIMARY].count == 0) return -1;
  // The rank is evaluated once, on the first row of the range, so an expression that varies by row
  // contributes its value there.
  ctx->row = first;
  int64_t k = 0;
  double rank = gfEvalNumber(item->rank, ctx);
  // A null, fractional or out-of-range rank chooses no row, and neither does one below 1 or above
  // the number of rows.
  if (gfIsNullNumber(rank) || !gfWholeNumber(rank, -GF_WHOLE_LIMIT, GF_WHOLE_LIMIT, &k)) return -1;
  if (k <= 0 || k > (int64_t)end - first) return -1;
  GFAggrSortContext* s = gfAggrSortedValues(ctx, item->sort, item, first, end);
  if (!s) return -1;
  // LARGE counts back from the end: with 5 rows and k = 2 it takes index 3. SMALL counts up from
  // the first value: with two leading nulls and k = 1 it takes index 2.
  int64_t c = large ? (int64_t)(end - first) - k : k - 1 + gfAggrFirstNonNullEntry(s);
  // The range given may have been clipped while sorting, so the index is checked against the
  // entries that really exist.
  int32_t row = c >= 0 && c < s->count ? s->entries[c]->row : -1;
  gfAggrSortedValuesFree(s);
  return row;
}

/* ---- Computing a list ------------------------------------------------------------------------ */

static void compute_item(GFEvalContext* ctx, const GFExprAggregate* item, int32_t first, int32_t end,
                         GFAggregateResults* results, int slot) {
  // Runs the member for one item and stores its result in the slot. Members that walk rows leave
  // ctx->row changed, so nothing here may assume which row it is on.
  VM_HEAP heap = gfEvalHeap(ctx);
  int kind = item->kind;
  switch (kind) {
    case GF_EK_SUM: case GF_EK_AVG:
      store_number(heap, results, slot, aggr_sum(ctx, item, first, end, kind == GF_EK_AVG));
      return;
    case GF_EK_COUNT_NUMBER: case GF_EK_COUNT_STRING: case GF_EK_COUNT_DATE: case GF_EK_COUNT_TIME:
      store_number(heap, results, slot, aggr_count(ctx, item, first, end));
      return;
    case GF_EK_CUMSUM: aggr_cumulative(ctx, item, first, end, results, slot); return;
    case GF_EK_STDEV: case GF_EK_STDEVP: case GF_EK_VAR: case GF_EK_VARP:
      store_number(heap, results, slot, aggr_variance(ctx, item, first, end));
      return;
    case GF_EK_MEDIAN: store_number(heap, results, slot, aggr_median(ctx, item, first, end)); return;
    case GF_EK_MODE: store_number(heap, results, slot, aggr_mode(ctx, item, first, end)); return;
    default: break;
  }
  if (is_kind(kind, GF_EK_FIRST_NUMBER, GF_EK_LAST_TIME) || is_kind(kind, GF_EK_MAX_NUMBER, GF_EK_MIN_TIME)) {
    // The low two bits of the distance give the value class, and removing them gives the family's
    // number kind, which the pick functions compare against. A kind 6 above GF_EK_FIRST_NUMBER has
    // offset 2, a date, and function 4 above it.
    int offset = (kind - GF_EK_FIRST_NUMBER) & 3;
    int function = kind - offset;  /* the number kind of the family */
    int cls = family_class(offset);
    if (cls == GF_CLASS_NUMBER)
      store_number(heap, results, slot, aggr_pick_number(ctx, item, first, end, function));
    else if (cls == GF_CLASS_STRING)
      store_text(heap, results, slot, aggr_pick_string(ctx, item, first, end, function));
    else
      store_datetime(heap, results, slot, aggr_pick_datetime(ctx, item, first, end, function, cls));
    return;
  }
  if (is_kind(kind, GF_EK_LARGE_NUMBER, GF_EK_SMALL_TIME)) {
    // Sorting is by item->sort, but the stored value is item->argument read in the chosen row, so
    // the two may have different types.
    int32_t row = ranked_row(ctx, item, first, end, kind <= GF_EK_LARGE_TIME);
    int offset = (kind - GF_EK_LARGE_NUMBER) & 3;
    // The row may be -1 here; each branch below tests it before evaluating and stores null
    // instead.
    ctx->row = row;
    if (offset == 0) {
      store_number(heap, results, slot, row < 0 ? NULLN : gfEvalNumber(item->argument, ctx));
    } else if (offset == 1) {
      store_text(heap, results, slot, row < 0 ? nullptr : gfEvalString(item->argument, ctx));
    } else {
      GFDateTime d = gfNullDateTime();
      if (row >= 0) gfEvalDatetime(&d, item->argument, ctx);
      store_datetime(heap, results, slot, d);
    }
  }
  /* other kinds leave their slot untouched */
}

/* ---- Totals of a column in one walk -----------------------------------------------------------
 * SUM, AVG and COUNT of a plain number column (the column of the row itself, as it is now,
 * without DISTINCT) need no evaluator: the items over one column take their totals from one
 * walk over the rows, each value read from its slot. */

/* The column a plain column reference of a number item reads; 0 for any other argument. */
static int plain_number_column(const GFEvalContext* ctx, const GFExprAggregate* item) {
  // Tells whether an item can skip the evaluator. DISTINCT needs a key set, query mode is left to
  // the evaluator, and a reference to another row or to the original value is not what the row's
  // slot holds now.
  bool total = item->kind == GF_EK_SUM || item->kind == GF_EK_AVG || item->kind == GF_EK_COUNT_NUMBER;
  const GFExprNode* arg = item->argument;
  if (!total || item->distinct || !arg || arg->kind != GF_EK_COL_NUMBER) return 0;
  if (ctx->control && (ctx->control->flags_a & GF_FA_QUERYMODE)) return 0;
  auto* column = static_cast<const GFExprColumn*>(arg);
  GFTable* table = gfEvalTable(ctx);
  // Valid columns run from 1 to column_count - 1, which leaves 0 free to mean that the item does
  // not qualify.
  if (!table || column->offset || column->original || column->column < 1 || column->column >= table->column_count)
    return 0;
  return column->column;
}

/* A number column's value in a row: a double held in the slot read in place, else through
 * the item store. */
static double slot_number(VM_HEAP heap, GFTable* table, int column, int type, GFRow* row) {
  const GFItemSlot* slot = &row->slots[column];
  GFSlotKind kind = slot->kind();
  if (kind == GF_SLOT_NULL) return NULLN;
  if (kind == GF_SLOT_HELD && type == GF_TYPE_NUMBER) return slot->number();
  // What gfItemGet answers has to be handed back with gfItemRelease, so the number is taken out
  // between the two calls.
  void* value = gfItemGet(heap, table, column, slot);
  double x = gfItemToNumber(value, type);
  gfItemRelease(heap, table, column, slot, value);
  return x;
}

/* Computes every SUM, AVG and COUNT of items first_item .. end_item - 1 that read a plain
 * number column, one walk per column; done[i] is set for each item computed. */
static void compute_column_totals(GFEvalContext* ctx, GFAggregateList* list, GFAggregateResults* results,
                                  int32_t first_item, int32_t end_item, int32_t first, int32_t end,
                                  std::vector<bool>& done) {
  // done is indexed from first_item, not from the start of the list: with first_item 5, item 7 is
  // done[2].
  GFTable* table = gfEvalTable(ctx);
  if (!table) return;
  VM_HEAP heap = gfEvalHeap(ctx);
  const GFRowBuffer& primary = table->buffers[GF_PRIMARY];
  if (first < 0) first = 0;
  if (end > primary.count) end = primary.count;
  for (int32_t i = first_item; i < end_item; i++) {
    GFExprNode* node = gfAggregateItems(list)[i];
    // The shape is tested before the cast, since a list entry may be null or another kind of node.
    if (done[(size_t)(i - first_item)] || !node || gfExprKindShape(node->kind) != GF_SHAPE_AGGREGATE) continue;
    int column = plain_number_column(ctx, static_cast<const GFExprAggregate*>(node));
    if (!column) continue;
    int type = table->columns[column].type;
    // Sum and count are enough for the three kinds: 4, null, 8 gives SUM 12, COUNT 2 and AVG 6
    // from one walk.
    double sum = 0, count = 0;
    for (int32_t row = first; row < end; row++) {
      GFRow* r = primary.rows[row];
      if (!r || (gfRowHeader(r)->status & GF_ROW_DELETED)) continue;
      double x = slot_number(heap, table, column, type, r);
      if (!gfIsNullNumber(x)) sum += x, count++;
    }
    int64_t rows = end > first ? end - first : 0;
    // Starting at i misses nothing: an earlier item over this column would have been served,
    // together with this one, in its own turn.
    for (int32_t k = i; k < end_item; k++) {   /* every item over this column takes its total */
      GFExprNode* other = gfAggregateItems(list)[k];
      if (done[(size_t)(k - first_item)] || !other || gfExprKindShape(other->kind) != GF_SHAPE_AGGREGATE) continue;
      auto* item = static_cast<const GFExprAggregate*>(other);
      if (plain_number_column(ctx, item) != column) continue;
      double value = item->kind == GF_EK_SUM ? sum : item->kind == GF_EK_COUNT_NUMBER ? count
                     : count > 0 ? sum / count : NULLN;
      store_number(heap, results, k, value);
      done[(size_t)(k - first_item)] = true;
      // Each item is credited with the whole range although the column was read once: three items
      // over 100 rows add 300.
      rows_visited += rows;
    }
  }
}

// Computes items first_item to end_item - 1 over rows first to end - 1 and leaves the other slots
// alone. The item range is clipped to both the list and the array, so an array shorter than the
// list is not overrun.
void gfAggregateItemsCompute(const GFEvalContext* outer, GFAggregateList* list,
                             GFAggregateResults* results, int32_t first_item, int32_t end_item,
                             int32_t first, int32_t end) {
  if (!list || !results) return;
  GFEvalContext ctx = *outer;  /* the evaluation row of this walk */
  if (end_item > list->count) end_item = list->count;
  if (end_item > results->count) end_item = results->count;
  if (first_item < 0) first_item = 0;
  if (end_item <= first_item) return;
  GFRowWalk walk(ctx.control);
  std::vector<bool> done((size_t)(end_item - first_item), false);
  // Must come before the loop below, which skips what is marked done and computes the rest one by
  // one.
  compute_column_totals(&ctx, list, results, first_item, end_item, first, end, done);
  for (int32_t i = first_item; i < end_item; i++) {
    GFExprNode* item = gfAggregateItems(list)[i];
    if (!done[(size_t)(i - first_item)] && item && gfExprKindShape(item->kind) == GF_SHAPE_AGGREGATE)
      compute_item(&ctx, static_cast<const GFExprAggregate*>(item), first, end, results, i);
  }
}

// Takes over the caller's share of results and answers the array to keep in its place, which may
// be the same one, a new one or null. The caller must store the answer, because the old pointer
// may already be freed.
GFAggregateResults* gfAggregateRangeResults(const GFEvalContext* ctx, GFAggregateList* list,
                                            GFAggregateResults* results, int32_t first,
                                            int32_t end) {
  VM_HEAP heap = gfEvalHeap(ctx);
  if (!list || list->count == 0) {
    gfAggregateResultsFree(heap, results);
    return nullptr;
  }
  /* an array other rows hold keeps their values: those rows may belong to another group */
  if (results && (results->count != list->count || results->holders > 1)) {
    // For a shared array this gives up just one share; the other holders keep it with its values.
    gfAggregateResultsFree(heap, results);
    results = nullptr;
  }
  if (!results && !(results = gfAggregateResultsNew(heap, list->count))) return nullptr;
  gfAggregateItemsCompute(ctx, list, results, 0, list->count, first, end);
  return results;
}

/* The object results array, grown to the object list's count. */
static GFAggregateResults* object_results(GFControl* control) {
  GFAggregateList* list = control->object_aggregates;
  GFAggregateResults* results = control->object_results;
  // Objects refer to slices of one shared list, so when it changes length the array is replaced
  // but values of other objects must survive.
  if (results && results->count == list->count) return results;
  GFAggregateResults* fresh = gfAggregateResultsNew(control->heap, list->count);
  // Without memory the shorter or longer old array is used on; gfAggregateItemsCompute clips the
  // items to its count.
  if (!fresh) return results;
  if (results)  /* the slots already computed stay */
    for (int i = 0; i < results->count && i < fresh->count; i++) {
      gfAggregateSlots(fresh)[i] = gfAggregateSlots(results)[i];
      gfAggregateSlotTags(fresh)[i] = gfAggregateSlotTags(results)[i];
      // A moved value now belongs to the fresh array. Emptying the old slot keeps the free below
      // from releasing it a second time.
      gfAggregateSlots(results)[i] = nullptr;
      gfAggregateSlotTags(results)[i] = GF_SLOT_TAG_EMPTY;
    }
  gfAggregateResultsFree(control->heap, results);
  return control->object_results = fresh;
}

// Recomputes just the items one graph, crosstab or OLE object depends on, over the rows given.
// Other object types have no such slice and are ignored.
void gfAggregateEvaluate(GFControl* control, GFObject* object, int32_t first, int32_t end) {
  if (!control || !object || !control->object_aggregates) return;
  int32_t first_item, end_item;
  switch (object->type) {
    case GF_OBJ_GRAPH:
      // depend_last is passed on as end_item, so it is the index after the object's last item.
      first_item = ((GFGraphObject*)object)->depend_first, end_item = ((GFGraphObject*)object)->depend_last;
      break;
    case GF_OBJ_CROSSTAB:
      first_item = ((GFCrosstabObject*)object)->depend_first, end_item = ((GFCrosstabObject*)object)->depend_last;
      break;
    case GF_OBJ_OLE:
      first_item = ((GFOleObject*)object)->depend_first, end_item = ((GFOleObject*)object)->depend_last;
      break;
    default: return;
  }
  GFAggregateResults* results = object_results(control);
  GFEvalContext ctx{control, 0, control->table};
  gfAggregateItemsCompute(&ctx, control->object_aggregates, results, first_item, end_item, first, end);
}

// Covers the whole primary buffer. The table's pointer is replaced by the answer, which is null
// when the report list is missing or empty.
void gfReportAggregateResults(GFControl* control) {
  GFTable* table = control ? control->table : nullptr;
  if (!table) return;
  GFEvalContext ctx{control, 0, table};
  table->report_results = gfAggregateRangeResults(&ctx, table->report_list, table->report_results, 0,
                                                  table->buffers[GF_PRIMARY].count);
}

void gfPageAggregateResults(GFControl* control) {
  GFTable* table = control ? control->table : nullptr;
  if (!table || !control->page_aggregates) return;
  int32_t first = table->first_row_on_display, last = table->last_row_on_display;
  if (first < 0) first = 0;
  // The last displayed row is inclusive, the range is not: rows 10 to 19 give end 20.
  int32_t end = last < 0 ? first : last + 1;  /* no last row known: an empty range */
  GFEvalContext ctx{control, 0, table};
  control->page_results = gfAggregateRangeResults(&ctx, control->page_aggregates, control->page_results,
                                                  first, end);
}
