/* tree.cpp - the shapes of expression nodes and the utilities that follow them: result
 * class and size by kind, deep copy, free, aggregate detection and the collection of
 * external function names. Every walk keeps its own stack, so tree depth is unbounded. */
#include <string.h>

#include <array>
#include <vector>

#include "expr/eval_internal.h"
#include "expr/parser.h"
#include "expr/walk.h"
#include "model/model.h"

struct KindInfo {
  uint8_t shape;   /* GFExprShape */
  int8_t cls;  /* result class; GF_CLASS_FROM_NODE: computed from the node (182, 250, 262..268) */
};

/* The list's numbers ascend and stay below the kind count, so each kind has one row. */
static constexpr bool kinds_ascend() {
  int last = -1;
  bool ascending = true;
#define GF_EK_ORDER(name, number, shape, cls) ascending = ascending && number > last, last = number;
  GF_EXPR_KINDS(GF_EK_ORDER)
#undef GF_EK_ORDER
  return ascending && last < GF_EK_KIND_COUNT;
}
static_assert(kinds_ascend(), "GF_EXPR_KINDS must list each kind once, in ascending order");

/* Shape and class of every kind, from the kind list; kinds not listed never appear. */
static constexpr std::array<KindInfo, GF_EK_KIND_COUNT> kind_table = [] {
  std::array<KindInfo, GF_EK_KIND_COUNT> table{};
  for (KindInfo& k : table) k = {GF_SHAPE_NEVER, GF_CLASS_NONE};
#define GF_EK_ROW(name, number, shape, cls) table[number] = {GF_SHAPE_##shape, GF_CLASS_##cls};
  GF_EXPR_KINDS(GF_EK_ROW)
#undef GF_EK_ROW
  return table;
}();

static uint8_t shape_of(int kind) {
  return kind >= 0 && kind < GF_EK_KIND_COUNT ? kind_table[kind].shape : (uint8_t)GF_SHAPE_NEVER;
}

GFExprShape gfExprKindShape(int kind) { return (GFExprShape)shape_of(kind); }

/* ---- Class and size ---------------------------------------------------------------- */

int16_t gfExprResultClass(const GFExprNode* node) {
  if (!node || node->kind < 0 || node->kind >= GF_EK_KIND_COUNT) return GF_CLASS_NONE;
  const KindInfo& info = kind_table[node->kind];
  if (info.cls >= 0) return info.cls;
  switch (node->kind) {
    case GF_EK_STATEMENT_LIST: {
      const GFAttrValue* list = static_cast<const GFAttrValue*>(node);
      return list->item_count > 0 ? gfExprResultClass(list->items[0]) : GF_CLASS_NONE;
    }
    case GF_EK_VALUE_LIST: return static_cast<const GFExprValueList*>(node)->cls;
    case GF_EK_CASE_RANGE: return gfExprResultClass(static_cast<const GFExprBinary*>(node)->left);
    default: return gfExprResultClass(static_cast<const GFExprUnary*>(node)->operand);
  }
}

/* The size of a node of each shape without trailing items. */
static constexpr std::array<uint16_t, GF_SHAPE_CASE + 1> shape_sizes = [] {
  std::array<uint16_t, GF_SHAPE_CASE + 1> sizes{};
  sizes[GF_SHAPE_BINARY] = sizeof(GFExprBinary);
  sizes[GF_SHAPE_UNARY] = sizeof(GFExprUnary);
  sizes[GF_SHAPE_TERNARY] = sizeof(GFExprTernary);
  sizes[GF_SHAPE_COLUMN] = sizeof(GFExprColumn);
  sizes[GF_SHAPE_NUMBER] = sizeof(GFExprNumber);
  sizes[GF_SHAPE_STRING] = sizeof(GFExprString);
  sizes[GF_SHAPE_DATE] = sizeof(GFExprDateLiteral);
  sizes[GF_SHAPE_ROOT] = sizeof(GFAttrValue);
  sizes[GF_SHAPE_AGGREGATE] = sizeof(GFExprAggregate);
  sizes[GF_SHAPE_RESULT_REF] = sizeof(GFExprResultRef);
  sizes[GF_SHAPE_CALL] = sizeof(GFExprCall);
  sizes[GF_SHAPE_GETROW] = sizeof(GFExprGetRow);
  sizes[GF_SHAPE_CROSSTAB] = sizeof(GFExprCrosstab);
  sizes[GF_SHAPE_EXTERNAL] = sizeof(GFExprExternal);
  sizes[GF_SHAPE_NAMED] = sizeof(GFExprNamed);
  sizes[GF_SHAPE_ARGUMENT] = sizeof(GFExprArgument);
  sizes[GF_SHAPE_VALUE_LIST] = sizeof(GFExprValueList);
  sizes[GF_SHAPE_CASE] = sizeof(GFExprCase);
  return sizes;
}();

/* The size of a node of the shape with n trailing items (external arguments, list items,
 * CASE branches). */
static size_t shape_size(uint8_t shape, int n) {
  size_t size = shape <= GF_SHAPE_CASE ? shape_sizes[shape] : 0;
  if (shape == GF_SHAPE_EXTERNAL || shape == GF_SHAPE_VALUE_LIST)
    size += (size_t)n * sizeof(GFExprNode*);
  else if (shape == GF_SHAPE_CASE)
    size += (size_t)n * sizeof(GFCaseBranch);
  return size;
}

size_t gfExprKindSize(int kind, int n) { return shape_size(shape_of(kind), n); }

/* The size of node, of the shape its kind has. */
static size_t node_size(const GFExprNode* node, uint8_t shape) {
  switch (shape) {
    case GF_SHAPE_EXTERNAL: return shape_size(shape, static_cast<const GFExprExternal*>(node)->count);
    case GF_SHAPE_VALUE_LIST: return shape_size(shape, static_cast<const GFExprValueList*>(node)->count);
    case GF_SHAPE_CASE: return shape_size(shape, static_cast<const GFExprCase*>(node)->count);
    default: return shape_size(shape, 0);
  }
}

size_t gfExprNodeSize(const GFExprNode* node) { return node ? node_size(node, shape_of(node->kind)) : 0; }

/* ---- Children ------------------------------------------------------------------------ */

/* Appends the address of every child slot of node (in field order) to slots. */
template <class Slots>
static void child_slots(GFExprNode* node, Slots& slots) {
  gfExprPushChildSlots(node, slots);
}

/* The child slots of a node in operand order (tree walks outside this file use it). */
void gfExprChildSlots(GFExprNode* node, std::vector<GFExprNode**>* slots) { child_slots(node, *slots); }

/* ---- Free ---------------------------------------------------------------------------- */

/* Frees what the node owns besides its children, then the node. */
void gfExprFreeShallow(VM_HEAP heap, GFExprNode* node) {
  switch (shape_of(node->kind)) {
    case GF_SHAPE_STRING: vm_token_release(heap, static_cast<GFExprString*>(node)->text); break;
    case GF_SHAPE_NAMED: vm_mem_free(heap, static_cast<GFExprNamed*>(node)->name); break;
    case GF_SHAPE_CROSSTAB: vm_mem_free(heap, static_cast<GFExprCrosstab*>(node)->text); break;
    case GF_SHAPE_EXTERNAL: vm_mem_free(heap, static_cast<GFExprExternal*>(node)->name); break;
    case GF_SHAPE_AGGREGATE:
      vm_mem_free(heap, static_cast<GFExprAggregate*>(node)->distinct); break;
    case GF_SHAPE_ROOT: gfAttrReleaseTexts(heap, static_cast<GFAttrValue*>(node)); break;
    default: break;
  }
  vm_mem_free(heap, node);
}

void gfAttrReleaseTexts(VM_HEAP heap, GFAttrValue* root) {
  vm_mem_free(heap, root->source);
  vm_mem_free(heap, root->text_cache);
  vm_mem_free(heap, root->text_constant);
  vm_mem_free(heap, root->items);
  vm_mem_free(heap, root->format_cache);  /* compiled by the format reader */
  root->format_cache = nullptr;
  root->source = root->text_cache = root->text_constant = nullptr;
  root->items = nullptr;
  root->item_count = 0;
}

void gfExprFreeIn(VM_HEAP heap, GFExprNode* node) {
  GFNodeStack pending;
  GFSlotStack slots;
  if (node) pending.push_back(node);
  while (!pending.empty()) {
    GFExprNode* n = pending.pop();
    GFExprShape shape = (GFExprShape)shape_of(n->kind);
    if (shape == GF_SHAPE_ROOT && static_cast<GFAttrValue*>(n)->shared) continue;
    if (gfExprShapeHasChildren(shape)) {
      slots.clear();
      child_slots(n, slots);
      for (GFExprNode** slot : slots)
        if (*slot) pending.push_back(*slot);
    }
    gfExprFreeShallow(heap, n);
  }
}

void gfExprFree(GFControl* control, GFExprNode* node) {
  if (control) gfExprFreeIn(control->heap, node);
}

/* ---- Copy ---------------------------------------------------------------------------- */

/* A copy's nodes, texts and lists are packed blocks: a copy is made all at once and lives
 * as long as what holds it, and a packed block costs a few instructions and an 8-byte
 * header where a block of its own costs a 32-byte header linked into its group. Each is
 * freed, resized and counted like any block. */
static void* copy_block(VM_HEAP heap, VM_GROUP group, size_t bytes) {
  return vm_mem_alloc_packed(heap, bytes, group);
}

static WCHAR* copy_text(VM_HEAP heap, VM_GROUP group, const WCHAR* text, bool* ok) {
  if (!text) return nullptr;
  size_t length = 0;
  while (text[length]) length++;
  size_t bytes = (length + 1) * sizeof(WCHAR);
  WCHAR* copy = (WCHAR*)copy_block(heap, group, bytes);
  if (copy) memcpy(copy, text, bytes);
  else *ok = false;
  return copy;
}

/* A copy of the node itself: children still point into the original; owned texts and
 * blocks are duplicated (literal texts gain a reference). None for kinds without a copy
 * rule or on memory. */
static GFExprNode* copy_shallow(VM_HEAP heap, VM_GROUP group, const GFExprNode* node) {
  int kind = node->kind;
  uint8_t shape = shape_of(kind);
  if (shape == GF_SHAPE_NEVER || shape == GF_SHAPE_RESULT_REF || kind == GF_ATTR_POINTER ||
      kind == GF_EK_DEFERRED_ANY)
    return nullptr;
  size_t size = node_size(node, shape);
  GFExprNode* copy = (GFExprNode*)copy_block(heap, group, size);
  if (!copy) return nullptr;
  memcpy((void*)copy, node, size);
  bool ok = true;
  switch (shape) {
    case GF_SHAPE_STRING: vm_token_addref(static_cast<GFExprString*>(copy)->text); break;
    case GF_SHAPE_NAMED: {
      GFExprNamed* n = static_cast<GFExprNamed*>(copy);
      n->name = copy_text(heap, group, n->name, &ok);
      break;
    }
    case GF_SHAPE_CROSSTAB: {
      GFExprCrosstab* c = static_cast<GFExprCrosstab*>(copy);
      c->text = copy_text(heap, group, c->text, &ok);
      break;
    }
    case GF_SHAPE_EXTERNAL: {
      GFExprExternal* e = static_cast<GFExprExternal*>(copy);
      e->name = copy_text(heap, group, e->name, &ok);
      break;
    }
    case GF_SHAPE_AGGREGATE: {
      GFExprAggregate* a = static_cast<GFExprAggregate*>(copy);
      if (a->distinct) {
        size_t bytes = sizeof(GFDistinctList) + a->distinct->count * sizeof(GFDistinctItem);
        GFDistinctList* list = (GFDistinctList*)copy_block(heap, group, bytes);
        if (list) memcpy(list, a->distinct, bytes);
        else ok = false;
        a->distinct = list;
      }
      break;
    }
    case GF_SHAPE_ROOT: {
      GFAttrValue* r = static_cast<GFAttrValue*>(copy);
      r->source = copy_text(heap, group, r->source, &ok);
      r->text_cache = copy_text(heap, group, r->text_cache, &ok);
      r->text_constant = copy_text(heap, group, r->text_constant, &ok);
      r->shared = 0;
      if (r->kind == GF_ATTR_FORMAT) {
        r->format_cache = nullptr;  /* compiled again on the first read */
        r->needs_eval = 1;
      }
      if (r->items) {
        size_t bytes = r->item_count * sizeof(GFAttrValue*);
        GFAttrValue** items = (GFAttrValue**)copy_block(heap, group, bytes ? bytes : 1);
        if (items) memcpy(items, r->items, bytes);
        else ok = false;
        r->items = items;
      }
      break;
    }
    default: break;
  }
  if (!ok) {
    /* Children still belong to the original: detach them before releasing the copy. */
    GFSlotStack slots;
    child_slots(copy, slots);
    for (GFExprNode** slot : slots) *slot = nullptr;
    gfExprFreeShallow(heap, copy);
    return nullptr;
  }
  return copy;
}

GFExprNode* gfExprCopyIn(VM_HEAP heap, VM_GROUP group, const GFExprNode* node) {
  if (!node) return nullptr;
  GFExprNode* root = copy_shallow(heap, group, node);
  if (!root) return nullptr;
  /* Each pending slot of a copied node still holds the original child; replace it. */
  GFSlotStack pending;
  child_slots(root, pending);
  bool failed = false;
  while (!pending.empty()) {
    GFExprNode** slot = pending.pop();
    if (!*slot) continue;
    GFExprNode* copy = failed ? nullptr : copy_shallow(heap, group, *slot);
    if (!copy && shape_of((*slot)->kind) != GF_SHAPE_NEVER &&
        shape_of((*slot)->kind) != GF_SHAPE_RESULT_REF &&
        (*slot)->kind != GF_ATTR_POINTER && (*slot)->kind != GF_EK_DEFERRED_ANY)
      failed = true;  /* out of memory: finish detaching, then free what was made */
    *slot = copy;
    if (copy && gfExprShapeHasChildren((GFExprShape)shape_of(copy->kind))) child_slots(copy, pending);
  }
  if (failed) {
    gfExprFreeIn(heap, root);
    return nullptr;
  }
  return root;
}

GFExprNode* gfExprCopy(GFControl* control, const GFExprNode* node) {
  return control ? gfExprCopyIn(control->heap, control->group, node) : nullptr;
}

/* ---- Searches ------------------------------------------------------------------------ */

/* Aggregates and their bound result references. */
static bool is_aggregate_kind(int kind) {
  uint8_t shape = shape_of(kind);
  return shape == GF_SHAPE_AGGREGATE || shape == GF_SHAPE_RESULT_REF;
}

/* Calls visit on every node of the tree; stops when it answers true. */
template <class Visit>
static bool walk_tree(const GFExprNode* node, Visit visit) {
  GFNodeStack pending;
  GFSlotStack slots;
  if (node) pending.push_back(const_cast<GFExprNode*>(node));
  while (!pending.empty()) {
    GFExprNode* n = pending.pop();
    if (visit(n)) return true;
    slots.clear();
    child_slots(n, slots);
    for (size_t i = slots.size(); i-- > 0;)
      if (*slots[i]) pending.push_back(*slots[i]);
  }
  return false;
}

void gfExprCollectNodes(GFExprNode* node, GFNodeStack& nodes) {
  walk_tree(node, [&nodes](const GFExprNode* n) {
    nodes.push_back(const_cast<GFExprNode*>(n));
    return false;
  });
}

int gfExprCopyable(const GFExprNode* node) {
  return walk_tree(node, [](const GFExprNode* n) {
           uint8_t shape = shape_of(n->kind);
           return shape == GF_SHAPE_NEVER || shape == GF_SHAPE_RESULT_REF ||
                  n->kind == GF_ATTR_POINTER || n->kind == GF_EK_DEFERRED_ANY;
         }) ? 0 : 1;
}

int gfExprNeedsAllRows(const GFExprNode* node) {
  return walk_tree(node, [](const GFExprNode* n) { return is_aggregate_kind(n->kind); }) ? 1 : 0;
}

void gfExprCollectFunctions(VmList* list, const GFExprNode* node) {
  if (!list) return;
  walk_tree(node, [list](const GFExprNode* n) {
    if (shape_of(n->kind) != GF_SHAPE_EXTERNAL) return false;
    const WCHAR* name = static_cast<const GFExprExternal*>(n)->name;
    int length = lstrlenW(name);
    WCHAR* text = (WCHAR*)vm_mem_alloc(list->heap, (length + 5) * sizeof(WCHAR), list->group);
    if (!text) return false;
    lstrcpyW(text, name ? name : u"");
    lstrcatW(text, u".fun");
    if (!vm_list_append(list, text)) vm_mem_free(list->heap, text);
    return false;
  });
}
