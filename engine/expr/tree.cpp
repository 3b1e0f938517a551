/* tree.cpp - the shapes of expression nodes and the utilities that follow them: result
 * class and size by kind, deep copy, free, aggregate detection and the collection of
 * external function names. Every walk keeps its own stack, so tree depth is unbounded. */
#include <string.h>

#include <vector>

#include "expr/parser.h"
#include "model/model.h"

/* What the fields after the kind are; decides size, children and copy. */
enum Shape : uint8_t {
  SH_NEVER,        /* kinds that never appear as nodes */
  SH_BINARY,       /* GFExprBinary */
  SH_UNARY,        /* GFExprUnary */
  SH_TERNARY,      /* GFExprTernary */
  SH_COLUMN,       /* GFExprColumn */
  SH_NUMBER,       /* GFExprNumber */
  SH_STRING,       /* GFExprString */
  SH_DATE,         /* GFExprDateLiteral */
  SH_ROOT,         /* GFAttrValue (34..43, 182, 247) */
  SH_AGGREGATE,    /* GFExprAggregate */
  SH_RESULT_REF,   /* GFExprResultRef */
  SH_CALL,         /* GFExprCall */
  SH_GETROW,       /* GFExprGetRow */
  SH_CROSSTAB,     /* GFExprCrosstab */
  SH_EXTERNAL,     /* GFExprExternal + args */
  SH_NAMED,        /* GFExprNamed */
  SH_ARGUMENT,     /* GFExprArgument */
  SH_VALUE_LIST,   /* GFExprValueList + items */
  SH_CASE          /* GFExprCase + branches */
};

struct KindInfo {
  uint8_t shape;
  int8_t cls;      /* result class; -1: computed from the node (182, 250, 262..268) */
};

struct KindRange {
  int16_t first, last;
  uint8_t shape;
  int8_t cls;
};

/* Every kind that appears as a node, with its shape and class. ORDER: none needed; later
 * rows overwrite earlier ones for the same kind. */
static const KindRange kind_ranges[] = {
    {0, 23, SH_BINARY, GF_CLASS_BOOLEAN},        /* comparisons of numbers, strings, times, dates */
    {24, 24, SH_COLUMN, GF_CLASS_NUMBER},        /* column references */
    {25, 25, SH_COLUMN, GF_CLASS_STRING},
    {26, 26, SH_COLUMN, GF_CLASS_DATE},
    {27, 27, SH_COLUMN, GF_CLASS_TIME},
    {28, 28, SH_COLUMN, GF_CLASS_DATE},
    {29, 29, SH_NUMBER, GF_CLASS_NUMBER},
    {30, 30, SH_STRING, GF_CLASS_STRING},
    {31, 31, SH_DATE, GF_CLASS_DATE},
    {32, 32, SH_DATE, GF_CLASS_TIME},
    {33, 33, SH_DATE, GF_CLASS_DATE},
    {34, 34, SH_ROOT, GF_CLASS_BOOLEAN},         /* attribute roots */
    {35, 35, SH_ROOT, GF_CLASS_NUMBER},
    {36, 36, SH_ROOT, GF_CLASS_NONE},
    {37, 38, SH_ROOT, GF_CLASS_STRING},
    {39, 39, SH_ROOT, GF_CLASS_DATE},
    {40, 40, SH_ROOT, GF_CLASS_TIME},
    {41, 41, SH_ROOT, GF_CLASS_DATE},
    {42, 42, SH_ROOT, GF_CLASS_BITMAP},
    {43, 43, SH_ROOT, GF_CLASS_NONE},
    {44, 46, SH_BINARY, GF_CLASS_BOOLEAN},       /* AND, OR (NOT below) */
    {46, 46, SH_UNARY, GF_CLASS_BOOLEAN},
    {47, 47, SH_UNARY, GF_CLASS_NUMBER},
    {48, 51, SH_BINARY, GF_CLASS_NUMBER},
    {53, 59, SH_AGGREGATE, GF_CLASS_NUMBER},     /* SUM, AVG, COUNT x4, CUMULATIVESUM */
    {71, 71, SH_AGGREGATE, GF_CLASS_NUMBER},     /* FIRST, LAST, MAX, MIN by argument class */
    {72, 72, SH_AGGREGATE, GF_CLASS_STRING},
    {73, 73, SH_AGGREGATE, GF_CLASS_DATE},
    {74, 74, SH_AGGREGATE, GF_CLASS_TIME},
    {75, 75, SH_AGGREGATE, GF_CLASS_NUMBER},
    {76, 76, SH_AGGREGATE, GF_CLASS_STRING},
    {77, 77, SH_AGGREGATE, GF_CLASS_DATE},
    {78, 78, SH_AGGREGATE, GF_CLASS_TIME},
    {83, 83, SH_AGGREGATE, GF_CLASS_NUMBER},
    {84, 84, SH_AGGREGATE, GF_CLASS_STRING},
    {85, 85, SH_AGGREGATE, GF_CLASS_DATE},
    {86, 86, SH_AGGREGATE, GF_CLASS_TIME},
    {87, 87, SH_AGGREGATE, GF_CLASS_NUMBER},
    {88, 88, SH_AGGREGATE, GF_CLASS_STRING},
    {89, 89, SH_AGGREGATE, GF_CLASS_DATE},
    {90, 90, SH_AGGREGATE, GF_CLASS_TIME},
    {91, 91, SH_RESULT_REF, GF_CLASS_NONE},
    {92, 166, SH_CALL, GF_CLASS_NUMBER},         /* built-ins; classes refined below */
    {93, 93, SH_CALL, GF_CLASS_STRING},          /* CHAR */
    {94, 94, SH_BINARY, GF_CLASS_STRING},        /* concatenation */
    {95, 96, SH_CALL, GF_CLASS_STRING},          /* FILL, LEFT */
    {98, 100, SH_CALL, GF_CLASS_STRING},         /* LOWER, LEFTTRIM, MID */
    {102, 107, SH_CALL, GF_CLASS_STRING},        /* REPLACE, RIGHT, RIGHTTRIM, SPACE, TRIM, UPPER */
    {127, 127, SH_CALL, GF_CLASS_STRING},        /* DAYNAME */
    {129, 130, SH_CALL, GF_CLASS_DATE},          /* RELATIVEDATE, TODAY */
    {134, 135, SH_CALL, GF_CLASS_TIME},          /* NOW, RELATIVETIME */
    {139, 141, SH_CALL, GF_CLASS_STRING},        /* STRING */
    {144, 144, SH_CALL, GF_CLASS_STRING},        /* IF of strings */
    {145, 145, SH_CALL, GF_CLASS_BITMAP},        /* IF of bitmaps */
    {146, 146, SH_CALL, GF_CLASS_BOOLEAN},       /* MATCH */
    {147, 147, SH_CALL, GF_CLASS_STRING},        /* GETTEXT */
    {148, 148, SH_GETROW, GF_CLASS_NUMBER},
    {149, 154, SH_CALL, GF_CLASS_BOOLEAN},       /* ISNUMBER, ISTIME, ISNULL x3, ISDATE */
    {155, 155, SH_NEVER, GF_CLASS_NONE},
    {156, 156, SH_CALL, GF_CLASS_BOOLEAN},       /* ISSELECTED */
    {157, 157, SH_CALL, GF_CLASS_STRING},        /* PROFILESTRING */
    {159, 159, SH_BINARY, GF_CLASS_NUMBER},      /* power */
    {160, 161, SH_CALL, GF_CLASS_DATE},          /* DATE, DATETIME of a string */
    {162, 162, SH_CALL, GF_CLASS_TIME},          /* TIME of a string */
    {166, 166, SH_CALL, GF_CLASS_BITMAP},        /* BITMAP */
    {168, 169, SH_CALL, GF_CLASS_NUMBER},        /* PAGE, PAGECOUNT */
    {170, 170, SH_RESULT_REF, GF_CLASS_NONE},
    {171, 174, SH_AGGREGATE, GF_CLASS_NUMBER},   /* STDEV, STDEVP, VAR, VARP */
    {176, 177, SH_CALL, GF_CLASS_DATE},          /* DATE of a date, of three numbers */
    {178, 178, SH_CALL, GF_CLASS_TIME},          /* TIME of a date */
    {179, 179, SH_CALL, GF_CLASS_DATE},          /* DATETIME of a date and a time */
    {180, 181, SH_CALL, GF_CLASS_STRING},        /* STRING of a string, DESCRIBE */
    {182, 182, SH_ROOT, -1},                     /* statement list */
    {183, 183, SH_EXTERNAL, GF_CLASS_STRING},
    {184, 184, SH_EXTERNAL, GF_CLASS_DATE},
    {185, 185, SH_EXTERNAL, GF_CLASS_NUMBER},
    {186, 186, SH_EXTERNAL, GF_CLASS_BOOLEAN},
    {187, 187, SH_EXTERNAL, GF_CLASS_TIME},
    {188, 189, SH_CALL, GF_CLASS_STRING},        /* WORDCAP, LOOKUPDISPLAY */
    {190, 190, SH_CALL, GF_CLASS_NUMBER},        /* ROWCOUNT */
    {191, 201, SH_CROSSTAB, GF_CLASS_NUMBER},
    {202, 202, SH_CALL, GF_CLASS_DATE},          /* IF of dates */
    {203, 203, SH_CALL, GF_CLASS_TIME},          /* IF of times */
    {204, 204, SH_NAMED, GF_CLASS_NUMBER},
    {205, 205, SH_NAMED, GF_CLASS_STRING},
    {206, 206, SH_NAMED, GF_CLASS_DATE},
    {207, 207, SH_NAMED, GF_CLASS_TIME},
    {208, 208, SH_CALL, GF_CLASS_NUMBER},        /* ROWHEIGHT */
    {209, 216, SH_AGGREGATE, GF_CLASS_NUMBER},   /* LARGE, SMALL: refined below */
    {210, 210, SH_AGGREGATE, GF_CLASS_STRING},
    {211, 211, SH_AGGREGATE, GF_CLASS_DATE},
    {212, 212, SH_AGGREGATE, GF_CLASS_TIME},
    {214, 214, SH_AGGREGATE, GF_CLASS_STRING},
    {215, 215, SH_AGGREGATE, GF_CLASS_DATE},
    {216, 216, SH_AGGREGATE, GF_CLASS_TIME},
    {217, 218, SH_AGGREGATE, GF_CLASS_NUMBER},   /* MEDIAN, MODE */
    {228, 238, SH_CROSSTAB, GF_CLASS_NUMBER},
    {239, 239, SH_ARGUMENT, GF_CLASS_NUMBER},
    {240, 240, SH_ARGUMENT, GF_CLASS_STRING},
    {241, 241, SH_ARGUMENT, GF_CLASS_DATE},
    {242, 242, SH_ARGUMENT, GF_CLASS_TIME},
    {243, 244, SH_CALL, GF_CLASS_NUMBER},        /* PAGEACROSS, PAGECOUNTACROSS */
    {245, 246, SH_CALL, GF_CLASS_BOOLEAN},       /* ISROWMODIFIED, ISROWNEW */
    {247, 247, SH_ROOT, GF_CLASS_NONE},          /* deferred "any" root */
    {248, 248, SH_TERNARY, GF_CLASS_BOOLEAN},    /* LIKE */
    {249, 249, SH_BINARY, GF_CLASS_BOOLEAN},     /* IN */
    {250, 250, SH_VALUE_LIST, -1},
    {251, 253, SH_BINARY, GF_CLASS_BOOLEAN},
    {254, 257, SH_TERNARY, GF_CLASS_BOOLEAN},    /* BETWEEN */
    {258, 258, SH_CASE, GF_CLASS_NUMBER},
    {259, 259, SH_CASE, GF_CLASS_STRING},
    {260, 260, SH_CASE, GF_CLASS_DATE},
    {261, 261, SH_CASE, GF_CLASS_TIME},
    {262, 262, SH_BINARY, -1},
    {263, 268, SH_UNARY, -1},
    {269, 270, SH_CALL, GF_CLASS_NUMBER},        /* RGB, CURRENTROW */
    {271, 271, SH_BINARY, GF_CLASS_BOOLEAN},
    {272, 275, SH_CALL, GF_CLASS_NUMBER},        /* LASTPOS, ATAN, ASIN, ACOS */
};

static const KindInfo* kind_table() {
  static KindInfo table[GF_EK_KIND_COUNT];
  static bool built = [] {
    for (KindInfo& k : table) k = {SH_NEVER, GF_CLASS_NONE};
    for (const KindRange& r : kind_ranges)
      for (int kind = r.first; kind <= r.last; kind++) table[kind] = {r.shape, r.cls};
    /* 52, 62 (rewritten), 60, 61, 63..70, 79..82 and 167 never appear */
    for (int kind : {52, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 79, 80, 81, 82, 167})
      table[kind] = {SH_NEVER, GF_CLASS_NONE};
    return true;
  }();
  (void)built;
  return table;
}

static uint8_t shape_of(int kind) {
  return kind >= 0 && kind < GF_EK_KIND_COUNT ? kind_table()[kind].shape : (uint8_t)SH_NEVER;
}

/* ---- Class and size ---------------------------------------------------------------- */

int16_t gfExprResultClass(const GFExprNode* node) {
  if (!node || node->kind < 0 || node->kind >= GF_EK_KIND_COUNT) return GF_CLASS_NONE;
  const KindInfo& info = kind_table()[node->kind];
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

static size_t shape_size(uint8_t shape) {
  switch (shape) {
    case SH_BINARY: return sizeof(GFExprBinary);
    case SH_UNARY: return sizeof(GFExprUnary);
    case SH_TERNARY: return sizeof(GFExprTernary);
    case SH_COLUMN: return sizeof(GFExprColumn);
    case SH_NUMBER: return sizeof(GFExprNumber);
    case SH_STRING: return sizeof(GFExprString);
    case SH_DATE: return sizeof(GFExprDateLiteral);
    case SH_ROOT: return sizeof(GFAttrValue);
    case SH_AGGREGATE: return sizeof(GFExprAggregate);
    case SH_RESULT_REF: return sizeof(GFExprResultRef);
    case SH_CALL: return sizeof(GFExprCall);
    case SH_GETROW: return sizeof(GFExprGetRow);
    case SH_CROSSTAB: return sizeof(GFExprCrosstab);
    case SH_EXTERNAL: return sizeof(GFExprExternal);
    case SH_NAMED: return sizeof(GFExprNamed);
    case SH_ARGUMENT: return sizeof(GFExprArgument);
    case SH_VALUE_LIST: return sizeof(GFExprValueList);
    case SH_CASE: return sizeof(GFExprCase);
    default: return 0;
  }
}

/* The size of a node of the kind with n trailing items (external arguments, list items,
 * CASE branches). */
size_t gfExprKindSize(int kind, int n) {
  uint8_t shape = shape_of(kind);
  size_t size = shape_size(shape);
  if (shape == SH_EXTERNAL || shape == SH_VALUE_LIST) size += (size_t)n * sizeof(GFExprNode*);
  if (shape == SH_CASE) size += (size_t)n * sizeof(GFCaseBranch);
  return size;
}

size_t gfExprNodeSize(const GFExprNode* node) {
  if (!node) return 0;
  switch (shape_of(node->kind)) {
    case SH_EXTERNAL:
      return gfExprKindSize(node->kind, static_cast<const GFExprExternal*>(node)->count);
    case SH_VALUE_LIST:
      return gfExprKindSize(node->kind, static_cast<const GFExprValueList*>(node)->count);
    case SH_CASE: return gfExprKindSize(node->kind, static_cast<const GFExprCase*>(node)->count);
    default: return gfExprKindSize(node->kind, 0);
  }
}

/* ---- Children ------------------------------------------------------------------------ */

/* Appends the address of every child slot of node (in field order) to slots. */
static void child_slots(GFExprNode* node, std::vector<GFExprNode**>& slots) {
  switch (shape_of(node->kind)) {
    case SH_BINARY: {
      GFExprBinary* b = static_cast<GFExprBinary*>(node);
      slots.push_back(&b->left);
      slots.push_back(&b->right);
      break;
    }
    case SH_UNARY: slots.push_back(&static_cast<GFExprUnary*>(node)->operand); break;
    case SH_TERNARY: {
      GFExprTernary* t = static_cast<GFExprTernary*>(node);
      slots.push_back(&t->first);
      slots.push_back(&t->second);
      slots.push_back(&t->third);
      break;
    }
    case SH_ROOT: {
      GFAttrValue* root = static_cast<GFAttrValue*>(node);
      slots.push_back(&root->expression);
      if (root->kind == GF_EK_STATEMENT_LIST && root->items)
        for (int i = 0; i < root->item_count; i++)
          slots.push_back(reinterpret_cast<GFExprNode**>(&root->items[i]));
      break;
    }
    case SH_AGGREGATE: {
      GFExprAggregate* a = static_cast<GFExprAggregate*>(node);
      slots.push_back(&a->argument);
      if (a->distinct) {
        GFDistinctItem* items = gfDistinctItems(a->distinct);
        for (int i = 0; i < a->distinct->count; i++) slots.push_back(&items[i].expression);
      }
      slots.push_back(&a->sort);
      slots.push_back(&a->rank);
      break;
    }
    case SH_CALL: {
      GFExprCall* c = static_cast<GFExprCall*>(node);
      for (int i = 0; i < c->count && i < GF_CALL_ARGS; i++) slots.push_back(&c->args[i]);
      break;
    }
    case SH_EXTERNAL: {
      GFExprExternal* e = static_cast<GFExprExternal*>(node);
      for (int i = 0; i < e->count; i++) slots.push_back(&gfExprExternalArgs(e)[i]);
      break;
    }
    case SH_VALUE_LIST: {
      GFExprValueList* l = static_cast<GFExprValueList*>(node);
      for (int i = 0; i < l->count; i++) slots.push_back(&gfExprItems(l)[i]);
      break;
    }
    case SH_CASE: {
      GFExprCase* c = static_cast<GFExprCase*>(node);
      slots.push_back(&c->tested);
      slots.push_back(&c->otherwise);
      for (int i = 0; i < c->count; i++) {
        slots.push_back(&gfExprBranches(c)[i].values);
        slots.push_back(&gfExprBranches(c)[i].result);
      }
      break;
    }
    default: break;
  }
}

/* The child slots of a node in operand order (tree walks outside this file use it). */
void gfExprChildSlots(GFExprNode* node, std::vector<GFExprNode**>* slots) { child_slots(node, *slots); }

/* ---- Free ---------------------------------------------------------------------------- */

/* Frees what the node owns besides its children, then the node (cleared first). */
void gfExprFreeShallow(VM_HEAP heap, GFExprNode* node) {
  switch (shape_of(node->kind)) {
    case SH_STRING: vm_token_release(heap, static_cast<GFExprString*>(node)->text); break;
    case SH_NAMED: vm_mem_free(heap, static_cast<GFExprNamed*>(node)->name); break;
    case SH_CROSSTAB: vm_mem_free(heap, static_cast<GFExprCrosstab*>(node)->text); break;
    case SH_EXTERNAL: vm_mem_free(heap, static_cast<GFExprExternal*>(node)->name); break;
    case SH_AGGREGATE: vm_mem_free(heap, static_cast<GFExprAggregate*>(node)->distinct); break;
    case SH_ROOT: gfAttrReleaseTexts(heap, static_cast<GFAttrValue*>(node)); break;
    default: break;
  }
  size_t size = gfExprNodeSize(node);
  memset((void*)node, 0, size ? size : sizeof(GFExprNode));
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
  std::vector<GFExprNode*> pending;
  std::vector<GFExprNode**> slots;
  if (node) pending.push_back(node);
  while (!pending.empty()) {
    GFExprNode* n = pending.back();
    pending.pop_back();
    if (shape_of(n->kind) == SH_ROOT && static_cast<GFAttrValue*>(n)->shared) continue;
    slots.clear();
    child_slots(n, slots);
    for (GFExprNode** slot : slots)
      if (*slot) pending.push_back(*slot);
    gfExprFreeShallow(heap, n);
  }
}

void gfExprFree(GFControl* control, GFExprNode* node) {
  if (control) gfExprFreeIn(control->heap, node);
}

/* ---- Copy ---------------------------------------------------------------------------- */

static WCHAR* copy_text(VM_HEAP heap, VM_GROUP group, const WCHAR* text, bool* ok) {
  if (!text) return nullptr;
  WCHAR* copy = vm_mem_strdup(heap, text, group);
  if (!copy) *ok = false;
  return copy;
}

/* A copy of the node itself: children still point into the original; owned texts and
 * blocks are duplicated (literal texts gain a reference). None for kinds without a copy
 * rule or on memory. */
static GFExprNode* copy_shallow(VM_HEAP heap, VM_GROUP group, const GFExprNode* node) {
  int kind = node->kind;
  uint8_t shape = shape_of(kind);
  if (shape == SH_NEVER || shape == SH_RESULT_REF || kind == GF_ATTR_POINTER ||
      kind == GF_EK_DEFERRED_ANY)
    return nullptr;
  size_t size = gfExprNodeSize(node);
  GFExprNode* copy = (GFExprNode*)vm_mem_alloc(heap, size, group);
  if (!copy) return nullptr;
  memcpy((void*)copy, node, size);
  bool ok = true;
  switch (shape) {
    case SH_STRING: vm_token_addref(static_cast<GFExprString*>(copy)->text); break;
    case SH_NAMED: {
      GFExprNamed* n = static_cast<GFExprNamed*>(copy);
      n->name = copy_text(heap, group, n->name, &ok);
      break;
    }
    case SH_CROSSTAB: {
      GFExprCrosstab* c = static_cast<GFExprCrosstab*>(copy);
      c->text = copy_text(heap, group, c->text, &ok);
      break;
    }
    case SH_EXTERNAL: {
      GFExprExternal* e = static_cast<GFExprExternal*>(copy);
      e->name = copy_text(heap, group, e->name, &ok);
      break;
    }
    case SH_AGGREGATE: {
      GFExprAggregate* a = static_cast<GFExprAggregate*>(copy);
      if (a->distinct) {
        size_t bytes = sizeof(GFDistinctList) + a->distinct->count * sizeof(GFDistinctItem);
        GFDistinctList* list = (GFDistinctList*)vm_mem_alloc(heap, bytes, group);
        if (list) memcpy(list, a->distinct, bytes);
        else ok = false;
        a->distinct = list;
      }
      break;
    }
    case SH_ROOT: {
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
        GFAttrValue** items = (GFAttrValue**)vm_mem_alloc(heap, bytes ? bytes : 1, group);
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
    std::vector<GFExprNode**> slots;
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
  std::vector<GFExprNode**> pending, slots;
  child_slots(root, pending);
  bool failed = false;
  while (!pending.empty()) {
    GFExprNode** slot = pending.back();
    pending.pop_back();
    if (!*slot) continue;
    GFExprNode* copy = failed ? nullptr : copy_shallow(heap, group, *slot);
    if (!copy && shape_of((*slot)->kind) != SH_NEVER && shape_of((*slot)->kind) != SH_RESULT_REF &&
        (*slot)->kind != GF_ATTR_POINTER && (*slot)->kind != GF_EK_DEFERRED_ANY)
      failed = true;  /* out of memory: finish detaching, then free what was made */
    *slot = copy;
    if (copy) {
      slots.clear();
      child_slots(copy, slots);
      pending.insert(pending.end(), slots.begin(), slots.end());
    }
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

static bool is_aggregate_kind(int kind) {
  return (kind >= 53 && kind <= 59) || (kind >= 71 && kind <= 78) || (kind >= 83 && kind <= 90) ||
         kind == GF_EK_AGGR_RESULT || kind == GF_EK_CUMSUM_RESULT || (kind >= 171 && kind <= 174) ||
         (kind >= 209 && kind <= 218);
}

/* Calls visit on every node of the tree; stops when it answers true. */
template <class Visit>
static bool walk_tree(const GFExprNode* node, Visit visit) {
  std::vector<GFExprNode*> pending;
  std::vector<GFExprNode**> slots;
  if (node) pending.push_back(const_cast<GFExprNode*>(node));
  while (!pending.empty()) {
    GFExprNode* n = pending.back();
    pending.pop_back();
    if (visit(n)) return true;
    slots.clear();
    child_slots(n, slots);
    for (auto it = slots.rbegin(); it != slots.rend(); ++it)
      if (**it) pending.push_back(**it);
  }
  return false;
}

void gfExprCollectNodes(GFExprNode* node, std::vector<GFExprNode*>& nodes) {
  walk_tree(node, [&nodes](const GFExprNode* n) {
    nodes.push_back(const_cast<GFExprNode*>(n));
    return false;
  });
}

int gfExprNeedsAllRows(const GFExprNode* node) {
  return walk_tree(node, [](const GFExprNode* n) { return is_aggregate_kind(n->kind); }) ? 1 : 0;
}

void gfExprCollectFunctions(VmList* list, const GFExprNode* node) {
  if (!list) return;
  walk_tree(node, [list](const GFExprNode* n) {
    if (shape_of(n->kind) != SH_EXTERNAL) return false;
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
