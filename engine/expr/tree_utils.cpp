/* tree_utils.cpp - walks over whole compiled trees that the evaluators do not make per
 * row: the row offset of label replicas, the structural comparison that lets equal
 * aggregates share one result slot, the columns a tree reads in its own row, the
 * aggregate lists of the ranges, and the integer arguments of repaint requests. */
#include <string.h>

#include "expr/eval_internal.h"
#include "expr/parser.h"
#include "expr/walk.h"

/* ---- Cell index ------------------------------------------------------------------------ */

void gfExprSetCellIndex(GFControl* control, GFExprNode* tree, int16_t index) {
  (void)control;
  GFNodeStack pending;
  GFSlotStack slots;
  if (tree) pending.push_back(tree);
  while (!pending.empty()) {
    GFExprNode* n = pending.pop();
    if (n->kind >= GF_EK_COL_NUMBER && n->kind <= GF_EK_COL_DATETIME)
      static_cast<GFExprColumn*>(n)->offset = index;
    else if (n->kind == GF_EK_GETROW)
      static_cast<GFExprGetRow*>(n)->offset = index;
    else if (gfExprKindShape(n->kind) == GF_SHAPE_CROSSTAB)
      static_cast<GFExprCrosstab*>(n)->cell = index;
    slots.clear();
    gfExprPushChildSlots(n, slots);
    for (GFExprNode** slot : slots)
      if (*slot) pending.push_back(*slot);
  }
}

/* ---- Structural comparison ---------------------------------------------------------------- */

static bool is_aggregate(int kind) {
  return gfExprKindShape(kind) == GF_SHAPE_AGGREGATE;
}

static bool same_text(const WCHAR* a, const WCHAR* b) {
  return a == b || (a && b && qx_strcmpW(a, b) == 0);
}

/* The fields of a node besides its children; children are compared by the caller. */
static bool same_fields(const GFExprNode* a, const GFExprNode* b) {
  int kind = a->kind;
  if (kind >= GF_EK_COL_NUMBER && kind <= GF_EK_COL_DATETIME) {
    const GFExprColumn *x = static_cast<const GFExprColumn*>(a), *y = static_cast<const GFExprColumn*>(b);
    return x->column == y->column && x->original == y->original && x->offset == y->offset;
  }
  if (is_aggregate(kind)) {
    const GFExprAggregate *x = static_cast<const GFExprAggregate*>(a), *y = static_cast<const GFExprAggregate*>(b);
    if (x->range != y->range || !x->distinct != !y->distinct) return false;
    if (!x->distinct) return true;
    if (x->distinct->count != y->distinct->count) return false;
    for (int i = 0; i < x->distinct->count; i++)
      if (gfDistinctItems(x->distinct)[i].cls != gfDistinctItems(y->distinct)[i].cls) return false;
    return true;
  }
  switch (kind) {
    case GF_EK_NUMBER:
      return memcmp(&static_cast<const GFExprNumber*>(a)->value, &static_cast<const GFExprNumber*>(b)->value,
                    sizeof(double)) == 0;
    case GF_EK_STRING: {
      const GFRefString *x = static_cast<const GFExprString*>(a)->text, *y = static_cast<const GFExprString*>(b)->text;
      return x == y || (x && y && qx_strcmpW(x->text, y->text) == 0);
    }
    case GF_EK_DATE: case GF_EK_TIME: case GF_EK_DATETIME: {
      const VmDateTime* x = (const VmDateTime*)&static_cast<const GFExprDateLiteral*>(a)->value;
      const VmDateTime* y = (const VmDateTime*)&static_cast<const GFExprDateLiteral*>(b)->value;
      return vm_date_days_between(x, y) == 0 && vm_datetime_seconds_between(x, y) == 0;
    }
    case GF_EK_AGGR_RESULT: case GF_EK_CUMSUM_RESULT: {
      const GFExprResultRef *x = static_cast<const GFExprResultRef*>(a), *y = static_cast<const GFExprResultRef*>(b);
      return x->range == y->range && x->slot == y->slot;
    }
    case GF_EK_GETROW:
      return static_cast<const GFExprGetRow*>(a)->offset == static_cast<const GFExprGetRow*>(b)->offset;
    case GF_EK_ARG_NUMBER: case GF_EK_ARG_STRING: case GF_EK_ARG_DATE: case GF_EK_ARG_TIME:
      return static_cast<const GFExprArgument*>(a)->index == static_cast<const GFExprArgument*>(b)->index;
    case GF_EK_EXTERNAL_STRING: case GF_EK_EXTERNAL_DATE: case GF_EK_EXTERNAL_NUMBER:
    case GF_EK_EXTERNAL_BOOLEAN: case GF_EK_EXTERNAL_TIME: {
      const GFExprExternal *x = static_cast<const GFExprExternal*>(a), *y = static_cast<const GFExprExternal*>(b);
      return x->count == y->count && same_text(x->name, y->name);
    }
    case GF_EK_COMPUTE_NUMBER: case GF_EK_COMPUTE_STRING: case GF_EK_COMPUTE_DATE: case GF_EK_COMPUTE_TIME:
      return same_text(static_cast<const GFExprNamed*>(a)->name, static_cast<const GFExprNamed*>(b)->name);
    case GF_EK_VALUE_LIST:
      return static_cast<const GFExprValueList*>(a)->count == static_cast<const GFExprValueList*>(b)->count;
    case GF_EK_CASE_NUMBER: case GF_EK_CASE_STRING: case GF_EK_CASE_DATE: case GF_EK_CASE_TIME:
      return static_cast<const GFExprCase*>(a)->count == static_cast<const GFExprCase*>(b)->count;
    case GF_ATTR_INT: return static_cast<const GFAttrValue*>(a)->unit == static_cast<const GFAttrValue*>(b)->unit;
    case GF_ATTR_FORMAT:
      return static_cast<const GFAttrValue*>(a)->data_kind == static_cast<const GFAttrValue*>(b)->data_kind;
    default: break;
  }
  if (gfExprKindShape(kind) == GF_SHAPE_CROSSTAB) {
    const GFExprCrosstab *x = static_cast<const GFExprCrosstab*>(a), *y = static_cast<const GFExprCrosstab*>(b);
    /* the text too: two cell references over different expressions never share */
    return x->first == y->first && x->second == y->second && x->cell == y->cell &&
           same_text(x->text, y->text);
  }
  return true;
}

/* ---- Children without allocation -------------------------------------------------------- */

int gfExprChildCount(const GFExprNode* node) {
  switch (gfExprKindShape(node->kind)) {
    case GF_SHAPE_BINARY: return 2;
    case GF_SHAPE_UNARY: return 1;
    case GF_SHAPE_TERNARY: return 3;
    case GF_SHAPE_ROOT: {
      const GFAttrValue* root = static_cast<const GFAttrValue*>(node);
      return 1 + (root->kind == GF_EK_STATEMENT_LIST && root->items ? root->item_count : 0);
    }
    case GF_SHAPE_AGGREGATE: {
      const GFExprAggregate* a = static_cast<const GFExprAggregate*>(node);
      return 3 + (a->distinct ? a->distinct->count : 0);
    }
    case GF_SHAPE_CALL: {
      int count = static_cast<const GFExprCall*>(node)->count;
      return count < 0 ? 0 : count > GF_CALL_ARGS ? GF_CALL_ARGS : count;
    }
    case GF_SHAPE_EXTERNAL: return static_cast<const GFExprExternal*>(node)->count;
    case GF_SHAPE_VALUE_LIST: return static_cast<const GFExprValueList*>(node)->count;
    case GF_SHAPE_CASE: return 2 + 2 * static_cast<const GFExprCase*>(node)->count;
    default: return 0;
  }
}

/* Child i in the order of gfExprChildSlots. */
GFExprNode* gfExprChildAt(const GFExprNode* node, int i) {
  GFExprNode* n = const_cast<GFExprNode*>(node);
  switch (gfExprKindShape(node->kind)) {
    case GF_SHAPE_BINARY: return i == 0 ? static_cast<GFExprBinary*>(n)->left : static_cast<GFExprBinary*>(n)->right;
    case GF_SHAPE_UNARY: return static_cast<GFExprUnary*>(n)->operand;
    case GF_SHAPE_TERNARY: {
      GFExprTernary* t = static_cast<GFExprTernary*>(n);
      return i == 0 ? t->first : i == 1 ? t->second : t->third;
    }
    case GF_SHAPE_ROOT: {
      GFAttrValue* root = static_cast<GFAttrValue*>(n);
      return i == 0 ? root->expression : root->items[i - 1];
    }
    case GF_SHAPE_AGGREGATE: {
      GFExprAggregate* a = static_cast<GFExprAggregate*>(n);
      int keys = a->distinct ? a->distinct->count : 0;
      if (i == 0) return a->argument;
      if (i <= keys) return gfDistinctItems(a->distinct)[i - 1].expression;
      return i == keys + 1 ? a->sort : a->rank;
    }
    case GF_SHAPE_CALL: return static_cast<GFExprCall*>(n)->args[i];
    case GF_SHAPE_EXTERNAL: return gfExprExternalArgs(static_cast<GFExprExternal*>(n))[i];
    case GF_SHAPE_VALUE_LIST: return gfExprItems(static_cast<GFExprValueList*>(n))[i];
    case GF_SHAPE_CASE: {
      GFExprCase* c = static_cast<GFExprCase*>(n);
      if (i < 2) return i == 0 ? c->tested : c->otherwise;
      GFCaseBranch* b = &gfExprBranches(c)[(i - 2) / 2];
      return (i - 2) % 2 == 0 ? b->values : b->result;
    }
    default: return nullptr;
  }
}

/* Walks keep up to 64 entries in their own frame (expr/walk.h). */
template <class T>
using WalkStack = GFLocalStack<T, 64>;

/* The children of node in operand order, appended to out (a node's child slots read, not
 * written). */
template <class Out>
static void push_children(const GFExprNode* node, Out& out) {
  struct Values {
    Out& out;
    void push_back(GFExprNode** slot) { out.push_back(*slot); }
  } values{out};
  gfExprPushChildSlots(const_cast<GFExprNode*>(node), values);
}

int gfExprSameTree(const GFExprNode* a, const GFExprNode* b) {
  struct Pair { const GFExprNode* x; const GFExprNode* y; };
  WalkStack<Pair> pending;
  GFLocalStack<GFExprNode*, 16> xs, ys;
  pending.push_back({a, b});
  while (!pending.empty()) {
    Pair p = pending.pop();
    if (!p.x || !p.y) {
      if (p.x != p.y) return 0;
      continue;
    }
    if (p.x == p.y) continue;  /* one tree: equal to itself */
    if (p.x->kind != p.y->kind || !same_fields(p.x, p.y)) return 0;
    xs.clear();
    ys.clear();
    push_children(p.x, xs);
    push_children(p.y, ys);
    if (xs.size() != ys.size()) return 0;
    for (size_t i = xs.size(); i-- > 0;) pending.push_back({xs[i], ys[i]});
  }
  return 1;
}

/* ---- Columns of the row ------------------------------------------------------------------ */

int gfExprRowColumns(const GFExprNode* node, int16_t* columns, int max) {
  int count = 0;
  WalkStack<const GFExprNode*> pending;
  if (node) pending.push_back(node);
  while (!pending.empty() && count < max) {
    const GFExprNode* n = pending.pop();
    switch (gfExprKindShape(n->kind)) {
      case GF_SHAPE_AGGREGATE: continue;   /* reads every row of its range, not this one */
      case GF_SHAPE_COLUMN: {
        const GFExprColumn* c = static_cast<const GFExprColumn*>(n);
        if (c->offset || c->original) continue;   /* another row, or the retrieved value */
        int i = 0;
        while (i < count && columns[i] != c->column) i++;
        if (i == count) columns[count++] = c->column;
        continue;
      }
      default: break;
    }
    for (int i = gfExprChildCount(n); i-- > 0;)
      if (const GFExprNode* child = gfExprChildAt(n, i)) pending.push_back(child);
  }
  return count;
}

/* ---- Structural hash --------------------------------------------------------------------- */

/* Folds v into h so that every bit of v reaches the low bits the index uses (a product
 * alone carries changes only upward: numbers that differ in their high bits would collide). */
static uint64_t mix(uint64_t h, uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h *= 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 33);
}

static uint64_t mix_text(uint64_t h, const WCHAR* text) {
  for (const WCHAR* p = text; p && *p; p++) h = mix(h, *p);
  return h;
}

/* What same_fields compares, folded into h (dates by kind only: their equality is by
 * distance, which no field hash can follow). */
static uint64_t hash_fields(uint64_t h, const GFExprNode* n) {
  int kind = n->kind;
  h = mix(h, (uint64_t)(uint16_t)kind);
  if (kind >= GF_EK_COL_NUMBER && kind <= GF_EK_COL_DATETIME) {
    const GFExprColumn* c = static_cast<const GFExprColumn*>(n);
    return mix(mix(mix(h, (uint16_t)c->column), (uint16_t)c->original), (uint16_t)c->offset);
  }
  if (is_aggregate(kind)) {
    const GFExprAggregate* a = static_cast<const GFExprAggregate*>(n);
    h = mix(h, (uint16_t)a->range);
    return mix(h, a->distinct ? 1u + (uint16_t)a->distinct->count : 0u);
  }
  switch (gfExprKindShape(kind)) {
    case GF_SHAPE_NUMBER: {
      uint64_t bits;
      memcpy(&bits, &static_cast<const GFExprNumber*>(n)->value, sizeof bits);
      return mix(h, bits);
    }
    case GF_SHAPE_STRING: {
      const GFRefString* t = static_cast<const GFExprString*>(n)->text;
      return t ? mix_text(h, t->text) : h;
    }
    case GF_SHAPE_RESULT_REF: {
      const GFExprResultRef* r = static_cast<const GFExprResultRef*>(n);
      return mix(mix(h, (uint16_t)r->range), (uint16_t)r->slot);
    }
    case GF_SHAPE_GETROW: return mix(h, (uint16_t)static_cast<const GFExprGetRow*>(n)->offset);
    case GF_SHAPE_ARGUMENT: return mix(h, (uint16_t)static_cast<const GFExprArgument*>(n)->index);
    case GF_SHAPE_EXTERNAL: return mix_text(h, static_cast<const GFExprExternal*>(n)->name);
    case GF_SHAPE_NAMED: return mix_text(h, static_cast<const GFExprNamed*>(n)->name);
    case GF_SHAPE_CROSSTAB: {
      const GFExprCrosstab* c = static_cast<const GFExprCrosstab*>(n);
      return mix_text(mix(mix(mix(h, (uint16_t)c->first), (uint16_t)c->second), (uint16_t)c->cell), c->text);
    }
    default: return h;
  }
}

uint64_t gfExprTreeHash(const GFExprNode* node) {
  uint64_t h = 0xCBF29CE484222325ull;
  WalkStack<const GFExprNode*> pending;
  GFLocalStack<GFExprNode*, 16> children;
  pending.push_back(node);
  while (!pending.empty()) {
    const GFExprNode* n = pending.pop();
    if (!n) {
      h = mix(h, 0xFFFF);  /* an absent child counts by its place */
      continue;
    }
    h = hash_fields(h, n);
    children.clear();
    push_children(n, children);
    h = mix(h, (uint64_t)children.size());
    for (size_t i = children.size(); i-- > 0;) pending.push_back(children[i]);
  }
  return h;
}

/* ---- Aggregate lists ------------------------------------------------------------------------ */

/* The list's hash index: open addressing over index_size words holding slot + 1 (0 empty),
 * index_size a power of two at least twice the count; the next index_size words hold the
 * high half of each entry's hash, so that a probe compares trees only when hashes agree. */
static uint32_t hash_tag(uint64_t hash) { return (uint32_t)(hash >> 32); }

static void index_put(GFAggregateList* list, uint64_t hash, int32_t slot) {
  uint32_t mask = (uint32_t)list->index_size - 1;
  for (uint32_t i = (uint32_t)hash & mask;; i = (i + 1) & mask)
    if (list->index[i] == 0) {
      list->index[i] = slot + 1;
      list->index[list->index_size + i] = (int32_t)hash_tag(hash);
      return;
    }
}

/* Rebuilds the index for at least need entries; false when out of memory (no index). */
static bool index_rebuild(GFControl* control, GFAggregateList* list, int32_t need) {
  int32_t size = 16;
  while (size < 2 * need) size *= 2;
  int32_t* index = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t) * 2 * (size_t)size, 0);
  vm_mem_free(control->heap, list->index);
  list->index = index;
  list->index_size = index ? size : 0;
  if (!index) return false;
  memset(index, 0, sizeof(int32_t) * (size_t)size);
  for (int32_t i = 0; i < list->count; i++) index_put(list, gfExprTreeHash(gfAggregateItems(list)[i]), i);
  return true;
}

/* gfAggregateListAdd; *searched is set when the slot is the first equal item's or the list
 * held none (as any later add of an equal tree would find while the list shares). */
static GFAggregateList* list_add(GFControl* control, GFAggregateList* list, GFExprNode* node,
                                 int16_t* slot, int no_share, bool* searched) {
  *slot = -1;
  int16_t count = list ? list->count : 0;
  uint64_t hash = gfExprTreeHash(node);
  *searched = count == 0;
  if (list && !no_share && !list->cumulative && node->kind != GF_EK_CUMSUM && list->index) {
    *searched = true;
    uint32_t mask = (uint32_t)list->index_size - 1;
    const int32_t* tags = list->index + list->index_size;
    for (uint32_t i = (uint32_t)hash & mask; list->index[i]; i = (i + 1) & mask) {
      /* candidates in probe order: among equal trees (equal hashes) the earliest slot
       * was placed first, so the first equal one is the one a scan in slot order finds */
      if ((uint32_t)tags[i] != hash_tag(hash)) continue;
      int32_t k = list->index[i] - 1;
      if (!gfExprSameTree(gfAggregateItems(list)[k], node)) continue;
      if (gfAggregateItems(list)[k] != node) gfExprFree(control, node);
      *slot = (int16_t)k;
      return list;
    }
  }
  if (count == INT16_MAX) return list;  /* no slot left: the list stays as it is */
  GFAggregateList* grown = list;
  if (!list || count >= list->capacity) {
    int32_t capacity = list ? list->capacity * 2 : 4;
    if (capacity > INT16_MAX) capacity = INT16_MAX;
    size_t bytes = sizeof(GFAggregateList) + sizeof(GFExprNode*) * (size_t)capacity;
    grown = (GFAggregateList*)vm_mem_realloc(control->heap, list, bytes, control->group);
    if (!grown) return list;
    if (!list) grown->cumulative = 0, grown->index = nullptr, grown->index_size = 0;
    grown->capacity = capacity;
  }
  if (node->kind == GF_EK_CUMSUM) grown->cumulative = 1;
  gfAggregateItems(grown)[count] = node;
  grown->count = (int16_t)(count + 1);
  if (!grown->index || 2 * (int32_t)grown->count > grown->index_size)
    index_rebuild(control, grown, grown->count);  /* without memory: no sharing, still correct */
  else
    index_put(grown, hash, count);
  *slot = count;
  return grown;
}

GFAggregateList* gfAggregateListAdd(GFControl* control, GFAggregateList* list, GFExprNode* node,
                                    int16_t* slot, int no_share) {
  bool searched;
  return list_add(control, list, node, slot, no_share, &searched);
}

/* ---- Binding ------------------------------------------------------------------------------------ */

/* Where the aggregate list of a range lives; NULL for a group level the control lacks. */
static GFAggregateList** list_home(GFControl* control, int range) {
  switch (range) {
    case -1: return control->table ? &control->table->report_list : nullptr;
    case -2: return &control->page_aggregates;
    case -3: return &control->object_aggregates;
    default:
      for (GFGroup* g = control->groups; g; g = g->next)
        if (g->index == range) return &g->aggregates;
      return nullptr;
  }
}

/* A result reference of the aggregate's kind and range (slot unset), or NULL on memory. */
static GFExprResultRef* new_ref(GFControl* control, const GFExprAggregate* aggregate) {
  int ref_kind = aggregate->kind == GF_EK_CUMSUM ? GF_EK_CUMSUM_RESULT : GF_EK_AGGR_RESULT;
  size_t size = gfExprKindSize(ref_kind, 0);
  GFExprResultRef* ref = (GFExprResultRef*)vm_mem_alloc(control->heap, size, control->group);
  if (!ref) return nullptr;
  memset((void*)ref, 0, size);
  ref->kind = (int16_t)ref_kind;
  ref->range = aggregate->range;
  return ref;
}

/* The aggregate turned into a result reference to slot of its range's list, in its own
 * block (a reference is smaller): its operands and DISTINCT list are freed. The reference
 * reads as one new_ref makes; no memory is needed, so none can be refused. */
static GFExprResultRef* ref_in_place(GFControl* control, GFExprAggregate* aggregate, int16_t slot) {
  static_assert(sizeof(GFExprResultRef) <= sizeof(GFExprAggregate), "a reference fits an aggregate");
  GFSlotStack operands;
  gfExprPushChildSlots(aggregate, operands);
  for (GFExprNode** operand : operands) gfExprFreeIn(control->heap, *operand);
  vm_mem_free(control->heap, aggregate->distinct);
  int16_t range = aggregate->range;
  GFExprResultRef* ref = reinterpret_cast<GFExprResultRef*>(static_cast<GFExprNode*>(aggregate));
  memset((void*)ref, 0, sizeof(GFExprResultRef));
  ref->kind = GF_EK_AGGR_RESULT;
  ref->range = range;
  ref->slot = slot;
  return ref;
}

/* Registers the aggregate in *slot with its range's list and puts a result reference in
 * its place; an aggregate without a home or memory stays where it is. With record, notes
 * the slot taken, or that the binding cannot be given again. */
static void bind_one(GFControl* control, GFExprNode** slot, GFBindRecord* record) {
  GFExprAggregate* aggregate = static_cast<GFExprAggregate*>(*slot);
  GFAggregateList** home = list_home(control, aggregate->range);
  GFExprResultRef* ref = home ? new_ref(control, aggregate) : nullptr;
  if (!ref) {
    if (record) record->state = -1;
    return;
  }
  bool no_share = aggregate->range == -3 ||
                  (aggregate->kind >= GF_EK_LARGE_NUMBER && aggregate->kind <= GF_EK_SMALL_TIME);
  bool cumulative = aggregate->kind == GF_EK_CUMSUM;
  int16_t index = -1;
  bool searched = false;
  *home = list_add(control, *home, aggregate, &index, no_share, &searched);
  if (index < 0) {
    vm_mem_free(control->heap, ref);
    if (record) record->state = -1;
    return;
  }
  if (record && record->state == 0) {
    if (no_share || cumulative || !searched || record->count == GF_BIND_RECORD_MAX) {
      record->state = -1;
    } else {
      auto& at = record->at[record->count++];
      at.range = ref->range;
      at.slot = index;
      at.item = gfAggregateItems(*home)[index];
    }
  }
  ref->slot = index;
  *slot = ref;
}

/* Whether each slot of the record still holds its item in a list that shares. */
static bool record_holds(GFControl* control, const GFBindRecord* record) {
  for (int i = 0; i < record->count; i++) {
    GFAggregateList** home = list_home(control, record->at[i].range);
    GFAggregateList* list = home ? *home : nullptr;
    if (!list || list->cumulative || !list->index || record->at[i].slot >= list->count ||
        gfAggregateItems(list)[record->at[i].slot] != record->at[i].item)
      return false;
  }
  return true;
}

GFExprNode* gfAggregateOfResult(GFControl* control, const GFExprNode* ref) {
  if (!ref || (ref->kind != GF_EK_AGGR_RESULT && ref->kind != GF_EK_CUMSUM_RESULT)) return nullptr;
  const GFExprResultRef* r = static_cast<const GFExprResultRef*>(ref);
  GFAggregateList** home = list_home(control, r->range);
  GFAggregateList* list = home ? *home : nullptr;
  return list && r->slot >= 0 && r->slot < list->count ? gfAggregateItems(list)[r->slot] : nullptr;
}

/* Binds the aggregates of tree in post-order over the slots, so that operands are bound
 * before their aggregate. With a holding record (given), the i-th aggregate takes the
 * record's i-th slot without its operands being walked (a record holds no aggregate
 * within another); an aggregate the record does not describe, or a reference memory
 * refused, ends the giving and the rest bind by search. An empty record notes what the
 * search found, and that it cannot be given when an aggregate lies within another. */
static GFExprNode* bind_tree(GFControl* control, GFExprNode* tree, GFBindRecord* record,
                             bool given) {
  /* most trees walked are a single operand or reference: nothing to bind, nothing to note */
  if (!tree || (!is_aggregate(tree->kind) && !gfExprShapeHasChildren(gfExprKindShape(tree->kind))))
    return tree;
  GFExprNode* top = tree;
  GFLocalStack<std::pair<GFExprNode**, bool>, 32> pending;
  GFSlotStack slots;
  int next = 0;
  int open = 0;                           /* aggregates whose operands are being bound */
  if (top) pending.push_back({&top, false});
  while (!pending.empty()) {
    auto [slot, visited] = pending.pop();
    bool aggregate = is_aggregate((*slot)->kind);
    if (visited) {
      if (--open > 0 && record && record->state == 0) record->state = -1;
      bind_one(control, slot, record);
      continue;
    }
    if (aggregate && given) {
      GFExprAggregate* a = static_cast<GFExprAggregate*>(*slot);
      if (next < record->count && record->at[next].range == a->range && a->kind != GF_EK_CUMSUM) {
        *slot = ref_in_place(control, a, record->at[next++].slot);
        continue;
      }
      given = false;
    }
    if (aggregate) {
      open++;
      pending.push_back({slot, true});    /* bound once its operands are */
    }
    if (!gfExprShapeHasChildren(gfExprKindShape((*slot)->kind))) continue;
    slots.clear();
    gfExprPushChildSlots(*slot, slots);
    for (size_t i = slots.size(); i-- > 0;)  /* operands in order: the left one first */
      if (*slots[i]) pending.push_back({slots[i], false});
  }
  return top;
}

GFExprNode* gfExprBindAggregates(GFControl* control, GFExprNode* tree) {
  return bind_tree(control, tree, nullptr, false);
}

GFExprNode* gfExprBindAggregatesRecorded(GFControl* control, GFExprNode* tree, GFBindRecord* record) {
  if (!record || record->state < 0) return bind_tree(control, tree, nullptr, false);
  if (record->state == 1) {
    if (record->count == 0) return tree;  /* an equal tree has no aggregate to bind */
    if (record_holds(control, record)) return bind_tree(control, tree, record, true);
    return bind_tree(control, tree, nullptr, false);
  }
  GFExprNode* bound = bind_tree(control, tree, record, false);
  if (record->state == 0) record->state = 1;
  return bound;
}

/* ---- Integer arguments -------------------------------------------------------------------- */

int gfExprIntArg(GFExprIntValue* out, const GFExprIntRequest* request) {
  if (!out || !request) return GF_FAILED;
  out->kind = request->kind;
  out->flags = request->flags;
  bool integer = request->kind == GF_EK_INT || request->kind == GF_EK_LONG || request->kind == GF_EK_INTEGER;
  if (!integer || request->extra != 0 || !request->value) return GF_FAILED;
  out->extra = request->extra;
  out->value = *request->value;
  return 0;
}
