/* attrs.cpp - attribute values in object syntax: reading a string value as a compiled
 * attribute, sharing equal attributes through the constant index, and deferring texts
 * that name what the syntax declares later until the resolution pass compiles them. */
#include <float.h>
#include <string.h>

#include "expr/expr.h"
#include "model/model.h"
#include "syntax/constants.h"

/* A deferred attribute and the kind it waits to be compiled as. */
struct GFDeferredAttr {
  GFAttrValue* attribute;
  int16_t kind;
};

/* The symbol table for attribute texts: the control's current one (the table statement
 * rebuilds it, so a pointer kept in the context may be stale), else the context's, else
 * one built on need. */
static GFExprSymbols* context_symbols(GFParseContext* context) {
  GFControl* control = context->control;
  if (control->symbols) context->symbols = control->symbols;
  else if (!context->symbols) context->symbols = gfColumnSymbolTable(control);
  return context->symbols;
}

#define GF_SHORT_VALUE_SIZE 256  /* units of a string value read without a token */

/* Whether a kind may be written as constant, tab, expression when read from syntax. */
static bool form_allowed(int kind) { return kind != GF_ATTR_ANY && kind != GF_ATTR_NUMBER; }

GFAttrValue* gfDeferAttr(GFParseContext* context, int kind) {
  GFExprSymbols* symbols = context_symbols(context);
  if (!symbols) return nullptr;
  GFAttrValue* placeholder = gfNewEmptyAttr(symbols, kind);
  if (!placeholder) return nullptr;
  placeholder->flags |= GF_ATTR_DEFERRED;
  GFDeferredAttr* entry = vm_mem_new<GFDeferredAttr>(context->heap, context->group);
  if (!entry || !vm_list_append(context->deferred, entry)) {
    vm_mem_free(context->heap, entry);
    return placeholder;  /* stays a placeholder with its text */
  }
  entry->attribute = placeholder;
  entry->kind = (int16_t)kind;
  return placeholder;
}

/*
** Expressions read again. A compute's expression (an attribute of any kind) is often
** written many times over ("sum(amount for group 1)" in each group's trailer). Its first
** compile is kept as a copy; a later read of the same text is a copy of that copy, when
** nothing the compile read can differ: the same symbol table (a table statement makes a new
** one), the same column and argument counts and application, and every identifier
** of the text was a column or a built-in function (a name that was none of these may be
** declared later as a computed field or become a call of the application's).
*/
struct GFParsedText {
  WCHAR* text;                            /* the key: the text as written */
  GFAttrValue* root;                      /* a copy of what it compiled to, kept here */
  const VmAppContext* app;
  uint32_t serial;                        /* of the symbol table it compiled against */
  int16_t group_count, column_count, argument_count, number_limit;
  int16_t result_width;                   /* what the compile left in the table */
  uint8_t data_kind;
  uint32_t generation;                    /* counts the compiles kept under the text */
  GFBindRecord bound;                     /* how copies of this compile bind their aggregates */
};

/*
** Compute expressions that are copies of a kept compile, by their roots' addresses: an
** open-addressed table of {root, kept, generation}. A root is entered only as its compute
** is made, when it is the copy the statement's last expression read answered; computes
** live until the compile ends, so no other root takes the address meanwhile.
*/
struct GFCopyMark {
  const GFAttrValue* attr;                /* NULL: free */
  GFParsedText* parsed;
  uint32_t generation;
};

struct GFCopyMarks {
  GFCopyMark* slots;
  uint32_t mask;                          /* slot count - 1 (a power of two) */
  uint32_t count;
};

static uint32_t mark_slot(const GFAttrValue* attr, uint32_t mask) {
  uint64_t bits = (uint64_t)(uintptr_t)attr * 0x9E3779B97F4A7C15ull;
  return (uint32_t)(bits >> 32) & mask;
}

/* Enters a mark, growing the table to keep it at most half full; without memory the mark
 * is dropped (the expression then binds by search). */
static void add_mark(GFParseContext* context, const GFCopyMark& mark) {
  GFCopyMarks* marks = context->copy_marks;
  if (!marks) {
    marks = vm_mem_new<GFCopyMarks>(context->heap, context->group);
    if (!marks) return;
    context->copy_marks = marks;
  }
  if (2 * (marks->count + 1) > (marks->slots ? marks->mask + 1 : 0)) {
    uint32_t size = marks->slots ? 2 * (marks->mask + 1) : 64;
    auto* slots = (GFCopyMark*)vm_mem_alloc(context->heap, size * sizeof(GFCopyMark), context->group);
    if (!slots) return;
    memset(slots, 0, size * sizeof(GFCopyMark));
    if (marks->slots)
      for (uint32_t i = 0; i <= marks->mask; i++)
        if (const GFCopyMark& old = marks->slots[i]; old.attr) {
          uint32_t j = mark_slot(old.attr, size - 1);
          while (slots[j].attr) j = (j + 1) & (size - 1);
          slots[j] = old;
        }
    vm_mem_free(context->heap, marks->slots);
    marks->slots = slots;
    marks->mask = size - 1;
  }
  uint32_t i = mark_slot(mark.attr, marks->mask);
  while (marks->slots[i].attr && marks->slots[i].attr != mark.attr) i = (i + 1) & marks->mask;
  if (!marks->slots[i].attr) marks->count++;
  marks->slots[i] = mark;
}

void gfNoteComputeCopy(GFParseContext* context, const GFAttrValue* expression) {
  if (expression && expression == context->last_copy && context->last_copy_of)
    add_mark(context, {expression, context->last_copy_of, context->last_copy_of->generation});
  context->last_copy = nullptr;
  context->last_copy_of = nullptr;
}

GFBindRecord* gfComputeBindRecord(GFParseContext* context, const GFAttrValue* expression) {
  const GFCopyMarks* marks = context->copy_marks;
  if (!marks || !marks->slots || !expression) return nullptr;
  for (uint32_t i = mark_slot(expression, marks->mask); marks->slots[i].attr; i = (i + 1) & marks->mask) {
    const GFCopyMark& mark = marks->slots[i];
    if (mark.attr != expression) continue;
    return mark.generation == mark.parsed->generation ? &mark.parsed->bound : nullptr;
  }
  return nullptr;
}

static const WCHAR* parsed_key(const void* entry) { return ((const GFParsedText*)entry)->text; }

int gfKeepParsed(GFParseContext* context) {
  context->parsed = vm_hash_create(gfHashSize(64), parsed_key, 0, 0, context->heap, context->group);
  return context->parsed != nullptr;
}

void gfForgetParsed(GFParseContext* context) {
  if (!context->parsed) return;
  for (void* e = vm_hash_first(context->parsed); e; e = vm_hash_next(context->parsed)) {
    GFParsedText* p = (GFParsedText*)e;
    gfExprFreeIn(context->heap, p->root);
    vm_mem_free(context->heap, p->text);
    vm_mem_free(context->heap, p);
  }
  vm_hash_destroy(context->parsed);
  context->parsed = nullptr;
  if (GFCopyMarks* marks = context->copy_marks) {
    vm_mem_free(context->heap, marks->slots);
    vm_mem_free(context->heap, marks);
    context->copy_marks = nullptr;
  }
  context->last_copy = nullptr;
  context->last_copy_of = nullptr;
}

/* Whether text kept as p compiles alike against s. A group range ("for group 2") is checked
 * against the group count, which only grows while a definition is read: a text that compiled
 * with fewer groups compiles alike with more. */
static bool reads_alike(const GFParsedText* p, const GFExprSymbols* s) {
  return p->serial == s->serial && p->app == s->app && p->group_count <= s->group_count &&
         p->column_count == s->column_count && p->argument_count == s->argument_count &&
         p->number_limit == s->number_limit;
}

/* A copy of the expression compiled earlier from text, or none; *kept is then what was kept
 * of the text (none: nothing), to be replaced by what it compiles to now. */
static GFAttrValue* copy_parsed(GFParseContext* context, GFExprSymbols* symbols,
                                const WCHAR* text, GFParsedText** kept) {
  GFParsedText* p = (GFParsedText*)vm_hash_find(context->parsed, text);
  *kept = p;
  if (!p || !reads_alike(p, symbols)) return nullptr;
  GFAttrValue* copy = (GFAttrValue*)gfExprCopyIn(symbols->heap, symbols->group, p->root);
  if (!copy) return nullptr;            /* out of memory: compiled instead */
  symbols->data_kind = p->data_kind;
  symbols->result_width = p->result_width;
  return copy;
}

/* Keeps a copy of what text compiled to, in place of what was kept of it (p; none: a new
 * entry); nothing is kept when memory runs out. */
static void keep_parsed(GFParseContext* context, const GFExprSymbols* symbols, const WCHAR* text,
                        const GFAttrValue* attribute, GFParsedText* p) {
  if (!gfExprCopyable(attribute)) return;
  GFAttrValue* root = (GFAttrValue*)gfExprCopyIn(context->heap, context->group, attribute);
  if (!root) return;
  if (p) {
    gfExprFreeIn(context->heap, p->root);
    p->generation++;                      /* copies of the old compile bind by search */
    p->bound = GFBindRecord{};
  } else {
    p = vm_mem_new<GFParsedText>(context->heap, context->group);
    if (p && !(p->text = vm_mem_strdup(context->heap, text, context->group))) {
      vm_mem_free(context->heap, p);
      p = nullptr;
    }
    if (p && vm_hash_insert(context->parsed, p) != 1) {
      vm_mem_free(context->heap, p->text);
      vm_mem_free(context->heap, p);
      p = nullptr;
    }
    if (!p) {
      gfExprFreeIn(context->heap, root);
      return;
    }
  }
  p->root = root;
  p->app = symbols->app;
  p->serial = symbols->serial;
  p->group_count = symbols->group_count;
  p->column_count = symbols->column_count;
  p->argument_count = symbols->argument_count;
  p->number_limit = symbols->number_limit;
  p->result_width = symbols->result_width;
  p->data_kind = symbols->data_kind;
}

/* Compiles the text of a string value as an attribute of the kind; see gfSyntaxReadAttr. */
static GFAttrValue* compile_text(GFParseContext* context, const WCHAR* text, int* error,
                                 int kind) {
  GFExprSymbols* symbols = context_symbols(context);
  if (!symbols) {
    *error = 1;
    return nullptr;
  }
  bool reusable = kind == GF_ATTR_ANY && context->parsed && text[0];
  GFParsedText* kept = nullptr;
  if (kind == GF_ATTR_ANY) context->last_copy = nullptr, context->last_copy_of = nullptr;
  if (reusable)
    if (GFAttrValue* copy = copy_parsed(context, symbols, text, &kept)) {
      context->last_copy = copy;
      context->last_copy_of = kept;
      return copy;
    }
  /* a plain number, a string or a format without an expression: no parser needed */
  if (form_allowed(kind))
    if (GFAttrValue* constant = gfConstantAttr(symbols, kind, text)) return constant;
  uint32_t open_names = symbols->open_names;
  if (kind == GF_ATTR_INT && !gfIntConstantFits(text)) {
    *error = 1;                           /* would be cut to another number */
    return nullptr;
  }
  symbols->text = text;
  WCHAR message[GF_EXPR_ERROR_SIZE];
  GFAttrValue* attribute = gfCompileAttr(symbols, kind, form_allowed(kind), message);
  if (attribute) {
    if (form_allowed(kind) && attribute->expression)
      context->control->flags_a |= GF_FA_HAS_EXPRESSIONS;
    if (reusable && symbols->open_names == open_names) keep_parsed(context, symbols, text, attribute, kept);
  } else if (gfIsOutOfMemoryText(message)) {
    *error = 1;                           /* would compile: memory ran out, nothing waits */
  } else if (message[0]) {
    attribute = gfDeferAttr(context, kind);
    if (!attribute) *error = 1;           /* out of memory: not even a placeholder */
  }
  symbols->text = nullptr;
  return attribute;
}

/*
** Reads a string value and compiles it as an attribute of the kind. A text that does not
** compile (it may name a column or computed field declared later) becomes a deferred
** placeholder; no error is reported for it. Sets *error when no string follows.
*/
GFAttrValue* gfSyntaxReadAttr(GFParseContext* context, int* error, int kind) {
  VmToken* token = gfSyntaxTakeString(context);
  if (!token) {
    *error = 1;
    return nullptr;
  }
  GFAttrValue* attribute = compile_text(context, token->text, error, kind);
  vm_token_release(context->heap, token);
  return attribute;
}

static const uint32_t GF_CONSTANT_SLOTS_FIRST = 1024;

/* The key of a record's source text (none: the empty text). */
static GFConstantKey source_key(const GFAttrValue* attribute) {
  const WCHAR* key = gfAttrSourceKey(attribute);
  return gfConstantKeyOf(key, (size_t)lstrlenW(key), attribute->kind);
}

GFConstantIndex* gfConstantIndexCreate(VM_HEAP heap, VM_GROUP group) {
  GFConstantIndex* index = vm_mem_new<GFConstantIndex>(heap, group);
  GFConstantSlot* slots =
      index ? (GFConstantSlot*)vm_mem_alloc(heap, GF_CONSTANT_SLOTS_FIRST * sizeof(GFConstantSlot), group)
            : nullptr;
  if (!slots) {
    vm_mem_free(heap, index);
    return nullptr;
  }
  memset(slots, 0, GF_CONSTANT_SLOTS_FIRST * sizeof(GFConstantSlot));
  index->heap = heap;
  index->group = group;
  index->slots = slots;
  index->mask = GF_CONSTANT_SLOTS_FIRST - 1;
  index->count = 0;
  return index;
}

/* Puts a slot after the last of its run. */
static void place(GFConstantSlot* slots, uint32_t mask, const GFConstantSlot& slot) {
  uint32_t i = slot.code & mask;
  while (slots[i].attribute) i = (i + 1) & mask;
  slots[i] = slot;
}

/* Doubles the slots. The old slots are walked from a free one on, so that each run is met
 * from its start and its slots keep their order. Without memory the table stays as it is
 * (fuller, still correct while a slot is free). */
static void grow(GFConstantIndex* index) {
  uint32_t size = (index->mask + 1) * 2;
  auto* slots = (GFConstantSlot*)vm_mem_alloc(index->heap, size * sizeof(GFConstantSlot), index->group);
  if (!slots) return;
  memset(slots, 0, size * sizeof(GFConstantSlot));
  uint32_t start = 0;
  while (index->slots[start].attribute) start++;
  for (uint32_t n = 1; n <= index->mask + 1; n++) {
    const GFConstantSlot& slot = index->slots[(start + n) & index->mask];
    if (slot.attribute) place(slots, size - 1, slot);
  }
  vm_mem_free(index->heap, index->slots);
  index->slots = slots;
  index->mask = size - 1;
}

/* Adds a record under the key of its kind and source text; false when no slot could be had. */
static bool add_constant(GFConstantIndex* index, GFAttrValue* attribute, const GFConstantKey& key) {
  if ((index->count + 1) * 3 > index->mask + 1) grow(index);  /* at most a third full */
  if (index->count + 2 > index->mask + 1) return false;  /* one slot stays free */
  place(index->slots, index->mask, {attribute, key.key.head, key.key.code, key.key.length});
  index->count++;
  return true;
}

bool gfSyntaxIsShared(GFParseContext* context, const GFAttrValue* attribute) {
  if (!attribute || !context->constants) return false;
  return gfConstantFindIn(context->constants, source_key(attribute), [attribute](const GFAttrValue* a) { return a == attribute; }) != nullptr;
}

GFAttrValue* gfSyntaxSharedFormat(GFParseContext* context, const GFAttrValue* format,
                                  int value_type, bool* shared) {
  *shared = false;
  if (!format || !context->constants) return nullptr;
  const WCHAR* source = gfAttrSourceKey(format);
  GFAttrValue* typed = nullptr;
  gfConstantFindIn(context->constants, gfConstantKeyOf(source, (size_t)lstrlenW(source), GF_ATTR_FORMAT), [&](GFAttrValue* a) {
    if (a == format) *shared = true;
    if (!typed && a->data_kind == value_type) typed = a;
    return *shared && typed;
  });
  return typed;
}

GFAttrValue* gfSyntaxUnshareFormat(GFParseContext* context, GFAttrValue* format) {
  if (!gfSyntaxIsShared(context, format)) return format;
  int error = 0;
  GFAttrValue* own = compile_text(context, gfAttrSourceKey(format), &error, GF_ATTR_FORMAT);
  return error ? nullptr : own;
}

GFAttrValue* gfSyntaxSharedAttrOf(GFParseContext* context, int* error, int kind, int unit,
                                  bool* shared, const WCHAR* text, int32_t length,
                                  GFTextKey* key) {
  *shared = false;
  if (key) key->kind = -1;
  if (context->constants && gfConstantIndexedKind(kind)) {
    GFConstantKey k = gfConstantKeyOf(text, (size_t)length, kind);
    if (GFAttrValue* attribute = gfConstantFind(context, k, kind, unit)) {
      if (kind != GF_ATTR_FORMAT) attribute->shared = 1;  /* a format is shared once typed */
      *shared = true;
      return attribute;
    }
    if (key) *key = k.key;
  }
  return compile_text(context, text, error, kind);
}

GFAttrValue* gfSyntaxCompileObjectAttr(GFParseContext* context, int* error, int kind, int unit,
                                       const WCHAR* text, GFTextKey key) {
  GFAttrValue* attribute = compile_text(context, text, error, kind);
  if (*error) return nullptr;
  if (!attribute) return nullptr;         /* an empty text: no root */
  if (kind == GF_ATTR_INT) attribute->unit = (int16_t)unit;
  if (kind == GF_ATTR_ANY && attribute->kind == GF_ATTR_NUMBER)
    attribute->number_constant = DBL_MAX;  /* no constant */
  if (kind == GF_EK_STATEMENT_LIST)
    for (int16_t i = 0; i < attribute->item_count; i++)
      if (attribute->items[i] && attribute->items[i]->kind == GF_ATTR_NUMBER)
        attribute->items[i]->number_constant = DBL_MAX;
  if (kind == GF_ATTR_FORMAT) return attribute;
  return gfSyntaxShareAttrKeyed(context, attribute, &key);
}

GFAttrValue* gfSyntaxReadObjectAttr(GFParseContext* context, int* error, int kind, int unit) {
  WCHAR value[GF_SHORT_VALUE_SIZE];
  int32_t length;
  if (vm_scan_take_text(context->scanner, VM_TOK_STRING, value, GF_SHORT_VALUE_SIZE, &length) !=
      VM_TOK_STRING) {
    *error = 1;
    return nullptr;
  }
  if (length >= 0) return gfSyntaxObjectAttrOf(context, error, kind, unit, value, length);
  VmToken* token = gfSyntaxTakeString(context);
  if (!token) {
    *error = 1;  /* out of memory */
    return nullptr;
  }
  GFAttrValue* attribute =
      gfSyntaxObjectAttrOf(context, error, kind, unit, token->text, lstrlenW(token->text));
  vm_token_release(context->heap, token);
  return attribute;
}

GFAttrValue* gfSyntaxReadSharedAttr(GFParseContext* context, int* error, int kind, int unit,
                                    bool* shared, GFTextKey* key) {
  *shared = false;
  if (key) key->kind = -1;
  /* a value of common length is read in place; a longer one as a token of its own */
  WCHAR value[GF_SHORT_VALUE_SIZE];
  int32_t length;
  if (vm_scan_take_text(context->scanner, VM_TOK_STRING, value, GF_SHORT_VALUE_SIZE, &length) !=
      VM_TOK_STRING) {
    *error = 1;
    return nullptr;
  }
  if (length >= 0)
    return gfSyntaxSharedAttrOf(context, error, kind, unit, shared, value, length, key);
  VmToken* token = gfSyntaxTakeString(context);
  if (!token) {
    *error = 1;  /* out of memory */
    return nullptr;
  }
  GFAttrValue* attribute = gfSyntaxSharedAttrOf(context, error, kind, unit, shared, token->text,
                                                lstrlenW(token->text), key);
  vm_token_release(context->heap, token);
  return attribute;
}

/* Whether two attributes of the same source text can be one record. */
static bool can_share(const GFAttrValue* a, const GFAttrValue* b) {
  if (a->kind != b->kind) return false;
  switch (a->kind) {
    case GF_ATTR_INT: return a->unit == b->unit;
    case GF_ATTR_FORMAT: return a->data_kind == b->data_kind;
    case GF_ATTR_STRING:
    case GF_ATTR_POINTER:
      return (a->text_constant != nullptr) == (b->text_constant != nullptr);
    default: return false;
  }
}

GFAttrValue* gfSyntaxShareAttrKeyed(GFParseContext* context, GFAttrValue* attribute,
                                    const GFTextKey* key) {
  if (!attribute || !context->constants || (attribute->flags & GF_ATTR_DEFERRED)) return attribute;
  /* a kind that never shares (an expression's number, date or time) is neither found nor
     kept: no look-up */
  if (!can_share(attribute, attribute)) return attribute;
  /* the key of the text read is the record's own when made for the kind the record is of
     (its source is that text) */
  GFConstantKey k = key && key->kind == attribute->kind
                        ? GFConstantKey{gfAttrSourceKey(attribute), *key}
                        : source_key(attribute);
  GFAttrValue* found = gfConstantFindIn(context->constants, k, [attribute](const GFAttrValue* a) {
    return a != attribute && can_share(a, attribute);
  });
  if (found) {
    gfExprFreeIn(context->heap, attribute);
    found->shared = 1;
    return found;
  }
  /* Only kinds that can share are kept: the others would never be matched, and long runs
   * of them under one text (visible="1") would make every look-up walk them all. */
  add_constant(context->constants, attribute, k);
  return attribute;
}

GFAttrValue* gfSyntaxShareAttr(GFParseContext* context, GFAttrValue* attribute) {
  return gfSyntaxShareAttrKeyed(context, attribute, nullptr);
}

/*
** Compiles the deferred attributes, pass after pass while a pass compiles at least one.
** A compiled record is copied over its placeholder, so every holder of the placeholder
** sees the result; the unit word of an integer placeholder carries over. Texts that never
** compile stay placeholders.
*/
void gfResolveDeferredAttrs(GFParseContext* context) {
  if (!context->deferred || vm_list_count(context->deferred) == 0) return;
  GFExprSymbols* symbols = context_symbols(context);
  if (!symbols) return;
  int32_t before;
  do {
    before = vm_list_count(context->deferred);
    for (GFDeferredAttr* entry = (GFDeferredAttr*)vm_list_first(context->deferred); entry;
         entry = (GFDeferredAttr*)vm_list_next(context->deferred)) {
      GFAttrValue* placeholder = entry->attribute;
      int kind = entry->kind;
      symbols->text = placeholder->source;
      /* the same form as when the text was read, so that "1<tab>x > 1" compiles */
      bool form = form_allowed(kind);
      WCHAR message[GF_EXPR_ERROR_SIZE];
      GFAttrValue* compiled = gfCompileAttr(symbols, kind, form, message);
      symbols->text = nullptr;
      if (!compiled) continue;
      if (kind == GF_ATTR_INT) compiled->unit = placeholder->unit;
      vm_list_remove_current(context->deferred);
      vm_mem_free(context->heap, entry);
      /* the placeholder's own texts go; the compiled record's move in */
      gfAttrReleaseTexts(context->heap, placeholder);
      memcpy((void*)placeholder, compiled, sizeof(GFAttrValue));
      vm_mem_free(context->heap, compiled);
    }
  } while (vm_list_count(context->deferred) > 0 && vm_list_count(context->deferred) < before);
}
