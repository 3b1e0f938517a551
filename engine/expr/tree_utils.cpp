/* tree_utils.cpp - walks over whole compiled trees that the evaluators do not make per
 * row: the row offset of label replicas, the structural comparison that lets equal
 * aggregates share one result slot, and the aggregate lists of the ranges. */
#include <string.h>

#include "expr/eval_internal.h"
#include "expr/parser.h"

/* ---- Cell index ------------------------------------------------------------------------ */

void gfExprSetCellIndex(GFControl* control, GFExprNode* tree, int16_t index) {
  (void)control;
  std::vector<GFExprNode*> pending;
  std::vector<GFExprNode**> slots;
  if (tree) pending.push_back(tree);
  while (!pending.empty()) {
    GFExprNode* n = pending.back();
    pending.pop_back();
    if (n->kind >= GF_EK_COL_NUMBER && n->kind <= GF_EK_COL_DATETIME)
      static_cast<GFExprColumn*>(n)->offset = index;
    else if (n->kind == GF_EK_GETROW)
      static_cast<GFExprGetRow*>(n)->offset = index;
    slots.clear();
    gfExprChildSlots(n, &slots);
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
    return x->first == y->first && x->second == y->second && same_text(x->text, y->text);
  }
  return true;
}

int gfExprSameTree(const GFExprNode* a, const GFExprNode* b) {
  std::vector<std::pair<GFExprNode*, GFExprNode*>> pending{{const_cast<GFExprNode*>(a), const_cast<GFExprNode*>(b)}};
  std::vector<GFExprNode**> xs, ys;
  while (!pending.empty()) {
    auto [x, y] = pending.back();
    pending.pop_back();
    if (!x || !y) {
      if (x != y) return 0;
      continue;
    }
    if (x->kind != y->kind || !same_fields(x, y)) return 0;
    xs.clear(), ys.clear();
    gfExprChildSlots(x, &xs);
    gfExprChildSlots(y, &ys);
    if (xs.size() != ys.size()) return 0;
    for (size_t i = 0; i < xs.size(); i++) pending.push_back({*xs[i], *ys[i]});
  }
  return 1;
}

/* ---- Aggregate lists ------------------------------------------------------------------------ */

GFAggregateList* gfAggregateListAdd(GFControl* control, GFAggregateList* list, GFExprNode* node,
                                    int16_t* slot, int no_share) {
  *slot = -1;
  int16_t count = list ? list->count : 0;
  if (list && !no_share && !list->cumulative && node->kind != GF_EK_CUMSUM)
    for (int16_t i = 0; i < count; i++)
      if (gfExprSameTree(gfAggregateItems(list)[i], node)) {
        if (gfAggregateItems(list)[i] != node) gfExprFree(control, node);
        *slot = i;
        return list;
      }
  if (count == INT16_MAX) return list;  /* no slot left: the list stays as it is */
  size_t bytes = sizeof(GFAggregateList) + sizeof(GFExprNode*) * ((size_t)count + 1);
  GFAggregateList* grown = (GFAggregateList*)vm_mem_realloc(control->heap, list, bytes, control->group);
  if (!grown) return list;
  if (!list) grown->cumulative = 0;
  if (node->kind == GF_EK_CUMSUM) grown->cumulative = 1;
  gfAggregateItems(grown)[count] = node;
  grown->count = (int16_t)(count + 1);
  *slot = count;
  return grown;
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

/* Registers the aggregate in *slot with its range's list and puts a result reference in
 * its place; an aggregate without a home or memory stays where it is. */
static void bind_one(GFControl* control, GFExprNode** slot) {
  GFExprAggregate* aggregate = static_cast<GFExprAggregate*>(*slot);
  GFAggregateList** home = list_home(control, aggregate->range);
  int ref_kind = aggregate->kind == GF_EK_CUMSUM ? GF_EK_CUMSUM_RESULT : GF_EK_AGGR_RESULT;
  size_t size = gfExprKindSize(ref_kind, 0);
  GFExprResultRef* ref = home ? (GFExprResultRef*)vm_mem_alloc(control->heap, size, control->group) : nullptr;
  if (!ref) return;
  memset((void*)ref, 0, size);
  ref->kind = (int16_t)ref_kind;
  ref->range = aggregate->range;
  bool no_share = aggregate->range == -3 ||
                  (aggregate->kind >= GF_EK_LARGE_NUMBER && aggregate->kind <= GF_EK_SMALL_TIME);
  int16_t index = -1;
  *home = gfAggregateListAdd(control, *home, aggregate, &index, no_share);
  if (index < 0) {
    vm_mem_free(control->heap, ref);
    return;
  }
  ref->slot = index;
  *slot = ref;
}

GFExprNode* gfAggregateOfResult(GFControl* control, const GFExprNode* ref) {
  if (!ref || (ref->kind != GF_EK_AGGR_RESULT && ref->kind != GF_EK_CUMSUM_RESULT)) return nullptr;
  const GFExprResultRef* r = static_cast<const GFExprResultRef*>(ref);
  GFAggregateList** home = list_home(control, r->range);
  GFAggregateList* list = home ? *home : nullptr;
  return list && r->slot >= 0 && r->slot < list->count ? gfAggregateItems(list)[r->slot] : nullptr;
}

GFExprNode* gfExprBindAggregates(GFControl* control, GFExprNode* tree) {
  /* post-order over the slots, so that operands are bound before their aggregate */
  GFExprNode* top = tree;
  std::vector<std::pair<GFExprNode**, bool>> pending;
  std::vector<GFExprNode**> slots;
  if (top) pending.push_back({&top, false});
  while (!pending.empty()) {
    auto [slot, visited] = pending.back();
    pending.pop_back();
    if (visited) {
      if (is_aggregate((*slot)->kind)) bind_one(control, slot);
      continue;
    }
    pending.push_back({slot, true});
    slots.clear();
    gfExprChildSlots(*slot, &slots);
    for (size_t i = slots.size(); i-- > 0;)  /* operands in order: the left one first */
      if (*slots[i]) pending.push_back({slots[i], false});
  }
  return top;
}
