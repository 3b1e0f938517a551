/* object_support.cpp - what the drawing-object statements share: the reading loop with
 * its table of value forms, the attribute groups (font, background, pen, brush, HTML
 * link), shared font records, default formats, link and nest arguments, SLIDEUP words,
 * the placement of a finished object in its band, and the two resolution-pass steps that
 * need the object records (compute formats, computed columns into compute objects). */
#include <float.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "data/data.h"
#include "expr/expr.h"
#include "model/output.h"
#include "syntax/constants.h"
#include "syntax/object_read.h"

/* ---- Small readers ------------------------------------------------------------------- */

int gfSyntaxExpectComma(GFParseContext* context) { return gfSyntaxAcceptPunct(context, u",") ? 0 : 1; }
int gfSyntaxExpectBar(GFParseContext* context) { return gfSyntaxAcceptPunct(context, u"|") ? 0 : 1; }

GFAttrValue* gfReadObjectAttr(GFParseContext* context, int* error, int kind, int unit) {
  return gfSyntaxReadObjectAttr(context, error, kind, unit);
}

/* gfReadObjectAttr of a string value taken with its keyword. */
[[gnu::always_inline]] static inline GFAttrValue* finish_object_attr(
    GFParseContext* context, int* error, int kind, int unit, const VmKeywordValue* v) {
  return gfSyntaxObjectAttrOf(context, error, kind, unit, v->text, v->length);
}

/* An attribute value: the string taken with its keyword (v; none, or not taken: NULL or of
 * kind -1), else read from the scanner. */
static GFAttrValue* value_attr(GFParseContext* context, int* error, int kind, int unit,
                               const VmKeywordValue* v) {
  if (v && v->kind == VM_TOK_STRING) return finish_object_attr(context, error, kind, unit, v);
  return gfReadObjectAttr(context, error, kind, unit);
}

int gfSyntaxReadSlideUp(GFParseContext* context, int16_t* all_above, int16_t* directly_above) {
  VmToken* token = vm_scan_take(context->scanner, VM_TOK_IDENT);
  if (!token) token = vm_scan_take(context->scanner, VM_TOK_INT);
  if (!token) return 1;
  int failed = 0;
  const WCHAR* w = token->text;
  if (!lstrcmpiW(w, u"allabove")) *all_above = 1;
  else if (!lstrcmpiW(w, u"directlyabove")) *directly_above = 1;
  else if (!lstrcmpiW(w, u"no") || !lstrcmpiW(w, u"false") || !lstrcmpiW(w, u"off") ||
           !lstrcmpiW(w, u"0"))
    *all_above = *directly_above = 0;
  else failed = 1;
  vm_token_release(context->heap, token);
  return failed;
}

/* any 0, upper 1, lower 2; -1 for another word. */
static int case_of(const WCHAR* word) {
  return !lstrcmpiW(word, u"any") ? 0 : !lstrcmpiW(word, u"upper") ? 1 : !lstrcmpiW(word, u"lower") ? 2 : -1;
}

static int read_case(GFParseContext* context) {
  VmToken* token = vm_scan_take(context->scanner, VM_TOK_IDENT);
  if (!token) return -1;
  int value = case_of(token->text);
  vm_token_release(context->heap, token);
  return value;
}

/* A copy of an identifier as written, in the control's heap; NULL when none follows. */
static WCHAR* read_word(GFParseContext* context) {
  VmToken* token = vm_scan_take(context->scanner, VM_TOK_IDENT);
  if (!token) return nullptr;
  WCHAR* word = vm_mem_strdup(context->heap, token->text, 0);
  vm_token_release(context->heap, token);
  return word;
}

/* ---- Attribute groups ---------------------------------------------------------------- */

/* The font slot of each font keyword id (the table is in alphabetical order). */
static const int8_t font_slot_of_id[] = {
    GF_FONT_CHARSET, GF_FONT_ESCAPEMENT, GF_FONT_FACE, GF_FONT_FAMILY, GF_FONT_HEIGHT,
    GF_FONT_ITALIC, GF_FONT_ORIENTATION, GF_FONT_PITCH, GF_FONT_STRIKETHROUGH, GF_FONT_UNDERLINE,
    GF_FONT_WEIGHT, GF_FONT_WIDTH};

/* The value of a font keyword of that id into its slot: 1 read, 0 error. */
static int read_font_value(GFParseContext* context, GFFontRecord* font, int id,
                           const VmKeywordValue* v = nullptr) {
  int slot = font_slot_of_id[id];
  int error = 0;
  int kind = slot == GF_FONT_FACE ? GF_ATTR_STRING : GF_ATTR_INT;
  GFAttrValue* a = value_attr(context, &error, kind, slot == GF_FONT_WIDTH ? GF_UNIT_HORIZONTAL : 0, v);
  if (error) return 0;
  font->slots[slot] = a;
  return 1;
}

int gfSyntaxReadFont(GFParseContext* context, GFFontRecord* font) {
  int id = gfSyntaxTakeTableKeyword(context, gfKwFont, gfKwFontCount, true);
  if (id == -1) return -1;
  if (id < 0) return 0;
  return read_font_value(context, font, id);
}

/* The value of one keyword of a two-attribute integer group (background, brush) into the slot
 * the id names: 1 read, 0 error. */
static int16_t read_pair_value(GFParseContext* context, int id, int16_t second_id,
                               GFAttrValue** first, GFAttrValue** second, const VmKeywordValue* v) {
  int error = 0;
  GFAttrValue* a = value_attr(context, &error, GF_ATTR_INT, 0, v);
  if (error) return 0;
  *(id == second_id ? second : first) = a;
  return 1;
}

static int16_t read_background_value(GFParseContext* context, GFBackgroundAttrs* background, int id,
                                     const VmKeywordValue* v = nullptr) {
  return read_pair_value(context, id, GFKW_BACKGROUND_MODE, &background->color, &background->mode, v);
}

static int16_t read_brush_value(GFParseContext* context, GFBrushAttrs* brush, int id,
                                const VmKeywordValue* v = nullptr) {
  return read_pair_value(context, id, GFKW_BRUSH_HATCH, &brush->color, &brush->hatch, v);
}

static int16_t read_pen_value(GFParseContext* context, GFPenAttrs* pen, int id,
                              const VmKeywordValue* v = nullptr) {
  int error = 0;
  GFAttrValue* a = value_attr(context, &error, GF_ATTR_INT,
                              id == GFKW_PEN_WIDTH ? GF_UNIT_HORIZONTAL : 0, v);
  if (error) return 0;
  (id == GFKW_PEN_STYLE ? pen->style : id == GFKW_PEN_WIDTH ? pen->width : pen->color) = a;
  return 1;
}

int16_t gfSyntaxReadBackground(GFParseContext* context, GFBackgroundAttrs* background) {
  int id = gfSyntaxTakeTableKeyword(context, gfKwBackground, gfKwBackgroundCount, true);
  if (id == -1) return -1;
  if (id < 0) return 0;
  return read_background_value(context, background, id);
}

int16_t gfSyntaxReadBrush(GFParseContext* context, GFBrushAttrs* brush) {
  int id = gfSyntaxTakeTableKeyword(context, gfKwBrush, gfKwBrushCount, true);
  if (id == -1) return -1;
  if (id < 0) return 0;
  return read_brush_value(context, brush, id);
}

int16_t gfSyntaxReadPen(GFParseContext* context, GFPenAttrs* pen) {
  int id = gfSyntaxTakeTableKeyword(context, gfKwPen, gfKwPenCount, true);
  if (id == -1) return -1;
  if (id < 0) return 0;
  return read_pen_value(context, pen, id);
}

GFFontRecord* gfShareFontRecord(GFParseContext* context, const GFFontRecord* font) {
  if (context->fonts) {
    for (GFFontRecord* f = (GFFontRecord*)vm_list_first(context->fonts); f;
         f = (GFFontRecord*)vm_list_next(context->fonts)) {
      if (memcmp(f->slots, font->slots, sizeof f->slots) == 0) {
        f->shared = 1;
        return f;
      }
    }
  }
  GFFontRecord* copy = vm_mem_new<GFFontRecord>(context->heap, 0);
  if (!copy) return nullptr;
  memcpy(copy->slots, font->slots, sizeof copy->slots);
  if (context->fonts) vm_list_append(context->fonts, copy);
  return copy;
}

/* ---- Formats ------------------------------------------------------------------------- */

int gfValueTypeOfKind(int kind) {
  switch (kind) {
    case GF_ATTR_NUMBER: return 2;
    case GF_ATTR_DATE: return 4;
    case GF_ATTR_TIME: return 5;
    case GF_ATTR_DATETIME: return 3;
    default: return 1;
  }
}

GFAttrValue* gfTypeFormat(GFParseContext* context, GFAttrValue* format, int value_type) {
  if (!format) return nullptr;
  /* a shared record, read before the type was known: itself when of the type, else the
     record of the type found or made as reading the text anew would have */
  bool shared;
  GFAttrValue* typed = gfSyntaxSharedFormat(context, format, value_type, &shared);
  if (shared && format->data_kind == value_type) {
    format->shared = 1;
    return format;
  }
  /* a format without an expression read anew compiles to its text alone: sharing that
     answers the shared one of the text and type, found here without compiling */
  if (shared && typed && !format->expression && !(format->flags & GF_ATTR_DEFERRED)) {
    typed->shared = 1;
    return typed;
  }
  format = gfSyntaxUnshareFormat(context, format);
  if (!format) return nullptr;
  format->data_kind = (uint8_t)value_type;
  return gfSyntaxShareAttr(context, format);
}

GFAttrValue* gfDefaultFormatAttr(GFParseContext* context, int value_type) {
  return gfFormatAttr(context, value_type, true);
}

GFAttrValue* gfFormatAttr(GFParseContext* context, int value_type, bool share) {
  const WCHAR* text = value_type == 5 ? u"[time]"
                    : value_type == 3 ? u"[shortdate] [time]" : u"[general]";
  GFExprSymbols* symbols = context->control->symbols ? context->control->symbols
                                                     : gfColumnSymbolTable(context->control);
  if (!symbols) return nullptr;
  symbols->text = text;
  WCHAR message[GF_EXPR_ERROR_SIZE];
  GFAttrValue* format = gfCompileAttr(symbols, GF_ATTR_FORMAT, 1, message);
  symbols->text = nullptr;
  if (!share) {
    if (format) format->data_kind = (uint8_t)value_type;
    return format;
  }
  return gfTypeFormat(context, format, value_type);
}

/*
** Types the display formats of the computes whose expression's kind was not known when
** they were read (or whose format waited), now that the deferred texts are compiled:
** number 2, date 4, time 5, datetime 3, anything else 1. Such formats were kept out of the
** shared roots, so typing one changes no other object's format.
*/
void gfResolveComputeFormats(GFParseContext* context) {
  if (!context->compute_formats) return;
  for (GFComputeObject* o = (GFComputeObject*)vm_list_first(context->compute_formats); o;
       o = (GFComputeObject*)vm_list_next(context->compute_formats)) {
    if (o->format && o->expression)
      o->format->data_kind = (uint8_t)gfValueTypeOfKind(o->expression->kind);
  }
}

/* ---- Link and nest arguments ------------------------------------------------------------ */

/* Appends one {name, value} to the link record; false on memory or when the record holds
 * as many as its 16-bit count can. */
static bool add_link_arg(GFParseContext* context, GFHtmlLink* record, WCHAR* name,
                         GFAttrValue* value) {
  if (record->arg_count == INT16_MAX) return false;
  void* grown = vm_mem_realloc(context->heap, record->args,
                               (record->arg_count + 1) * sizeof(GFLinkArg), 0);
  if (!grown) return false;
  record->args = (GFLinkArg*)grown;
  record->args[record->arg_count].name = name;
  record->args[record->arg_count].value = value;
  record->arg_count++;
  return true;
}

GFHtmlLink* gfParseLinkArgs(GFParseContext* context, int* error, const WCHAR* text,
                            GFHtmlLink* record) {
  if (!record) {
    record = vm_mem_new<GFHtmlLink>(context->heap, 0);
    if (!record) {
      *error = 1;
      return nullptr;
    }
  }
  GFParseContext inner = *context;  /* same heap, group and lists; a scanner of its own */
  inner.scanner = vm_scan_open(context->heap, context->group, text ? text : u"");
  if (!inner.scanner) {
    *error = 1;
    return record;
  }
  while (vm_scan_peek(inner.scanner) != VM_TOK_END) {
    int failed = 0;
    WCHAR* name = read_word(&inner);
    if (!name || gfSyntaxExpectEquals(&inner)) failed = 1;
    GFAttrValue* value = failed ? nullptr : gfReadObjectAttr(&inner, &failed, GF_ATTR_ANY, 0);
    if (!failed && !add_link_arg(context, record, name, value)) failed = 1;
    if (!failed && gfSyntaxExpectBar(&inner) && vm_scan_peek(inner.scanner) != VM_TOK_END)
      failed = 1;
    if (failed) {
      *error = 1;
      break;
    }
  }
  vm_scan_close(inner.scanner);
  return record;
}

GFNestArguments* gfParseNestArguments(GFParseContext* context, int* error) {
  VmScanner* s = context->scanner;
  if (!vm_scan_accept(s, VM_TOK_LPAREN)) {
    *error = 1;
    return nullptr;
  }
  if (vm_scan_accept(s, VM_TOK_RPAREN)) return nullptr;
  std::vector<GFAttrValue*> items;  /* collected first: the record's array is made once */
  while (vm_scan_accept(s, VM_TOK_LPAREN)) {
    GFAttrValue* a = gfReadObjectAttr(context, error, GF_ATTR_ANY, 0);
    /* the count is 16 bits: one argument more than it holds is an error */
    if (*error || !vm_scan_accept(s, VM_TOK_RPAREN) || items.size() == INT16_MAX) {
      *error = 1;
      return nullptr;
    }
    items.push_back(a);
    gfSyntaxExpectComma(context);
  }
  GFNestArguments* list = vm_scan_accept(s, VM_TOK_RPAREN) ? vm_mem_new<GFNestArguments>(context->heap, 0) : nullptr;
  if (list && !items.empty()) {
    list->items = (GFAttrValue**)vm_mem_alloc(context->heap, items.size() * sizeof(GFAttrValue*), 0);
    if (list->items) {
      memcpy(list->items, items.data(), items.size() * sizeof(GFAttrValue*));
      list->count = (int16_t)items.size();
    } else {
      vm_mem_free(context->heap, list);
      list = nullptr;
    }
  }
  if (!list) *error = 1;
  return list;
}

/* ---- The reading loop ------------------------------------------------------------------ */

/* Attribute groups a statement reads before its own keywords. */
#define GRP_BACKGROUND 0x1
#define GRP_FONT 0x2
#define GRP_PEN 0x4
#define GRP_BRUSH 0x8

/* The groups a type has. */
static unsigned groups_of(const GFObjectTypeDesc* type) {
  return (type->background ? GRP_BACKGROUND : 0u) | (type->font ? GRP_FONT : 0u) |
         (type->pen ? GRP_PEN : 0u) | (type->brush ? GRP_BRUSH : 0u);
}

/* A unit folded to lower case as the keyword lookup folds it (ASCII without a call). */
static inline WCHAR fold_unit(WCHAR c) {
  if (c < 0x80) return c >= u'A' && c <= u'Z' ? (WCHAR)(c + 0x20) : c;
  return qx_tolowerW(c);
}

/* The groups of the mask that a name may belong to. Every keyword of a group begins with
 * the group's word and a dot ("FONT.FACE"), so a name that does not begin as the group's
 * first keyword does, up to the dot, is none of its keywords; names are folded as the
 * keyword lookup folds them. Most names begin with no group's first unit and are passed
 * over at once. */
static unsigned groups_named(const WCHAR* name, unsigned groups) {
  static const struct {
    unsigned group;
    const GFKeywordEntry* table;
  } kGroupTables[] = {{GRP_BACKGROUND, gfKwBackground}, {GRP_FONT, gfKwFont},
                      {GRP_BRUSH, gfKwBrush}, {GRP_PEN, gfKwPen}};
  WCHAR first = fold_unit(name[0]);
  unsigned named = 0;
  for (const auto& g : kGroupTables) {
    if (!(groups & g.group)) continue;
    const WCHAR* k = g.table[0].keyword;
    if (fold_unit(*k) != first) continue;
    const WCHAR* n = name + 1;
    for (k++; *k && *k != u'.' && fold_unit(*n) == fold_unit(*k);) k++, n++;
    if (*k == u'.' && *n == u'.') named |= g.group;
  }
  return named;
}

/* Offers the next attribute name to the groups of the mask: 1 read, 0 error, -1 none. */
static int read_groups(GFParseContext* context, GFObjectDraft* draft, unsigned groups) {
  int r;
  if ((groups & GRP_BACKGROUND) && (r = gfSyntaxReadBackground(context, &draft->background)) != -1)
    return r;
  if ((groups & GRP_FONT) && (r = gfSyntaxReadFont(context, &draft->font)) != -1) return r;
  if ((groups & GRP_BRUSH) && (r = gfSyntaxReadBrush(context, &draft->brush)) != -1) return r;
  if ((groups & GRP_PEN) && (r = gfSyntaxReadPen(context, &draft->pen)) != -1) return r;
  return -1;
}

/* Where the loop keeps the value of a keyword: by keyword id (a type's own keywords), or in
 * the member its row names in the draft's header or link record: at its place in the draft
 * when that is fixed, else through the row. */
enum KeptIn : uint8_t { KEPT_BY_ID, KEPT_AT, KEPT_IN_HEADER, KEPT_IN_LINK };

struct KeywordRow {
  const GFAttrDesc* row;                  /* NULL: no row reads the keyword (refused) */
  KeptIn kept;
  uint32_t at;                            /* KEPT_AT: the member's offset in the draft */
};

/* The row of a keyword that has no id of its own in the rows (the common header's, the
 * link's, the shared object flags'), by name among rows and their groups; in_link tells
 * whether it was found in the link group. */
static const GFAttrDesc* row_named(const GFAttrDesc* rows, int16_t count, const WCHAR* name,
                                   bool* in_link) {
  for (int16_t i = 0; i < count; i++) {
    const GFAttrDesc* row = &rows[i];
    if (row->rows) {
      if (const GFAttrDesc* inner = row_named(row->rows, row->row_count, name, in_link)) {
        if (row->hook == GF_AH_LINK) *in_link = true;
        return inner;
      }
      continue;
    }
    /* names are ASCII: a first letter that differs in more than case rules a row out
     * before the full compare */
    if (row->id < 0 && row->name && row->form != GF_AF_NONE &&
        (row->name[0] | 0x20) == (name[0] | 0x20) && !lstrcmpiW(row->name, name))
      return row;
  }
  return nullptr;
}

/* Where a keyword of a type's combined set belongs: the type's own table or one of its
 * groups; the code of a keyword is its source times kSourceUnit plus its id. */
enum KeywordSource { KS_OWN, KS_BACKGROUND, KS_FONT, KS_BRUSH, KS_PEN };
constexpr int32_t kSourceUnit = 1024;

/* One type's keywords, made at the first statement of that type (a definition that uses a
 * few types makes only theirs): the row that reads each keyword of its table and where its
 * value is kept, and the keywords the reading loop takes in one step, in one hash: its
 * groups' first (a name a group holds goes to the group) and then those of its own table that
 * a row reads. A name in none of them (an error, or a graph's prefixed part) takes the loop's
 * long way. */
/* What the builder does for one row of a type's rows, in their order: a group row's
 * record (build_group), or the member at offset in the object filled from the draft. */
enum BuildOp : uint8_t { BUILD_GROUP, BUILD_ATTR, BUILD_NEST, BUILD_TEXT, BUILD_INT };

struct BuildStep {
  BuildOp op;
  GFAttrStore store;                      /* BUILD_INT: how the member holds the number */
  int16_t id;                             /* the draft's slot of the value */
  uint32_t offset;                        /* of the member in the object */
  int32_t dflt;                           /* value when the statement did not give it */
  uint32_t bit;                           /* BUILD_INT of a flag */
  const GFAttrDesc* row;                  /* BUILD_GROUP */
};

/* The steps of a type's rows, made once: the rows the builder skips are left out and each
 * member's place is found once, not through its slot function for every object. */
struct BuildPlan {
  const GFAttrTable* rows = nullptr;      /* the rows the steps were made from */
  BuildStep* steps = nullptr;
  int16_t count = 0;
  bool usable = false;                    /* false: the rows are built one by one */
};

struct TypeKeywords {
  KeywordRow rows[GF_DRAFT_IDS] = {};
  GFKeywordHash hash;
  bool usable = false;
  BuildPlan build;
};

/* The kind of the token that a value of the form is when it stands alone after its "=" (a
 * number without a sign or parentheses, a name, a string): the reading loop takes such a
 * value with its keyword. -1 for the forms read another way. */
static int value_token_of(int form) {
  switch (form) {
    case GF_AF_ATTR:
    case GF_AF_TEXT:
      return VM_TOK_STRING;
    case GF_AF_INT:
    case GF_AF_LIMIT:
      return VM_TOK_INT;
    case GF_AF_BOOL:
    case GF_AF_CASE:
    case GF_AF_NAME:
    case GF_AF_WORD:
    case GF_AF_BAND:
      return VM_TOK_IDENT;
    default:
      return -1;
  }
}

/* The steps of rows (see BuildPlan). Rows kept elsewhere than the record itself, or whose
 * member is reached otherwise than at a fixed place, leave the plan unusable. */
static void make_build_plan(const GFAttrTable* rows, BuildPlan& plan) {
  plan.rows = rows;
  if (!rows) return;
  plan.steps = new BuildStep[rows->count > 0 ? rows->count : 1];
  /* a member's place: its slot's address in a record placed at base, less base */
  const uintptr_t base = 0x10000;
  for (int16_t i = 0; i < rows->count; i++) {
    const GFAttrDesc* row = &rows->rows[i];
    BuildStep step{};
    step.row = row;
    if (row->write == GF_AW_GROUP) {
      step.op = BUILD_GROUP;
      plan.steps[plan.count++] = step;
      continue;
    }
    int16_t id = row->id;
    if (row->build == GF_AB_SKIP || id < 0 || id >= GF_DRAFT_IDS) continue;
    if (row->store == GF_AS_NONE || row->store == GF_AS_INLINE || row->store == GF_AS_RECORD ||
        !row->slot)
      continue;                           /* nothing stored */
    if (row->record != GF_AR_SELF) return;
    uintptr_t at = (uintptr_t)row->slot((const void*)base);
    if (at < base || at - base > UINT32_MAX) return;
    step.id = id;
    step.offset = (uint32_t)(at - base);
    step.dflt = row->dflt;
    step.bit = row->bit;
    step.store = row->store;
    switch (row->store) {
      case GF_AS_PTR:
        step.op = row->form == GF_AF_ATTR ? BUILD_ATTR : row->form == GF_AF_NEST ? BUILD_NEST
                                                                                 : BUILD_TEXT;
        break;
      case GF_AS_U8:
      case GF_AS_I16:
      case GF_AS_I32:
      case GF_AS_FLAG16:
      case GF_AS_FLAG32:
        step.op = BUILD_INT;
        break;
      default: return;
    }
    plan.steps[plan.count++] = step;
  }
  plan.usable = true;
}

/* Where a row of the common header or of the link record keeps its value in the draft: at
 * the member's offset when the row's member is one of the record itself, of a kind the loop
 * stores (a root or text, a number or flag), else through the row. */
static KeywordRow kept_in_draft(const GFAttrDesc* row, bool in_link) {
  KeywordRow kept{row, in_link ? KEPT_IN_LINK : KEPT_IN_HEADER, 0};
  if (row->record != GF_AR_SELF || !row->slot) return kept;
  switch (row->store) {
    case GF_AS_PTR: case GF_AS_U8: case GF_AS_I16: case GF_AS_I32: case GF_AS_FLAG16:
    case GF_AS_FLAG32:
      break;
    default:
      return kept;
  }
  /* the member's place in a record placed at base, less base, after the record's own place */
  const uintptr_t base = 0x10000;
  uintptr_t member = (uintptr_t)row->slot((const void*)base);
  size_t record = in_link ? offsetof(GFObjectDraft, link) : offsetof(GFObjectDraft, header);
  size_t size = in_link ? sizeof(GFHtmlLink) : sizeof(GFObject);
  if (member < base || member - base >= size) return kept;
  kept.kept = KEPT_AT;
  kept.at = (uint32_t)(record + (member - base));
  return kept;
}

static void make_type_keywords(int type, TypeKeywords& k) {
  for (const GFObjectTypeDesc& t : gfObjectTypes) {
    if (t.type != type) continue;
    if (!k.build.rows) make_build_plan(t.rows, k.build);
    for (int16_t e = 0; e < *t.keyword_count; e++) {
      int16_t id = t.keywords[e].id;    /* aliases share an id: the first entry decides */
      if (id < 0 || id >= GF_DRAFT_IDS || k.rows[id].row) continue;
      KeywordRow& row_of = k.rows[id];
      if (const GFAttrDesc* own = gfAttrFind(t.rows, id)) {
        if (own->form != GF_AF_NONE) row_of = {own, KEPT_BY_ID, 0};
        continue;
      }
      bool in_link = false;
      const GFAttrDesc* row = row_named(t.rows->rows, t.rows->count, t.keywords[e].keyword,
                                        &in_link);
      if (row) row_of = kept_in_draft(row, in_link);
    }
  }
  bool ok = true;
  /* every group keyword's value is a string attribute, read with its name */
  const int32_t group_value = VM_KEYWORD_VALUE(VM_TOK_STRING);
  for (const GFObjectTypeDesc& t : gfObjectTypes) {
    if (t.type != type) continue;
    unsigned groups = groups_of(&t);
    ok = ok &&
         (!(groups & GRP_BACKGROUND) ||
          k.hash.add(gfKwBackground, gfKwBackgroundCount, KS_BACKGROUND * kSourceUnit + group_value)) &&
         (!(groups & GRP_FONT) || k.hash.add(gfKwFont, gfKwFontCount, KS_FONT * kSourceUnit + group_value)) &&
         (!(groups & GRP_BRUSH) || k.hash.add(gfKwBrush, gfKwBrushCount, KS_BRUSH * kSourceUnit + group_value)) &&
         (!(groups & GRP_PEN) || k.hash.add(gfKwPen, gfKwPenCount, KS_PEN * kSourceUnit + group_value));
    /* the type's own keywords, each with the kind of token its row's form reads first */
    for (int16_t e = 0; ok && e < *t.keyword_count; e++) {
      int16_t id = t.keywords[e].id;
      if (id < 0 || id >= GF_DRAFT_IDS || !k.rows[id].row) continue;
      int value = value_token_of(k.rows[id].row->form);
      ok = k.hash.add(&t.keywords[e], 1, KS_OWN * kSourceUnit + (value < 0 ? 0 : VM_KEYWORD_VALUE(value)));
    }
    ok = ok && k.hash.make();
    k.usable = ok;
  }
}

static const TypeKeywords& type_keywords(const GFObjectTypeDesc* type) {
  /* Each made on its type's first use and kept to the end: nothing to undo at exit. */
  static std::atomic<TypeKeywords*> all[GF_OBJECT_TYPES];
  static std::once_flag made[GF_OBJECT_TYPES];
  int t = type->type;
  if (TypeKeywords* k = all[t].load(std::memory_order_acquire)) return *k;
  std::call_once(made[t], [t] {
    TypeKeywords* k = new TypeKeywords;
    make_type_keywords(t, *k);
    all[t].store(k, std::memory_order_release);
  });
  return *all[t].load(std::memory_order_acquire);
}

/* Reads the value of one keyword in the form of its row into the draft; 0, or 1 on an
 * error. */
/* The value of one keyword, taken with it as a token of the kind its row's form reads
 * (value_token_of), in that form: 0, or 1 on an error. -1 when the form reads more than the
 * token (a band name followed by "[n]" is read on from the scanner). */
static int take_value(GFParseContext* context, GFObjectDraft* draft, const GFAttrDesc* row,
                      VmKeywordValue* v, int* error, int32_t* n, GFAttrValue** attribute,
                      WCHAR** text) {
  switch (row->form) {
    case GF_AF_ATTR: {
      int unit = row->hook == GF_AH_OBJECT_WIDTH ? draft->width_unit : row->unit;
      *attribute = finish_object_attr(context, error, row->kind, unit, v);
      return 0;
    }
    case GF_AF_INT:
      *error = gfSyntaxIntOf(v->text, v->length, n) || *n < row->min || *n > row->max;
      return 0;
    case GF_AF_LIMIT:
      *error = gfSyntaxIntOf(v->text, v->length, n) || *n < INT16_MIN;
      if (*n > GF_LIMIT_MAX) *n = GF_LIMIT_MAX;
      return 0;
    case GF_AF_BOOL:
      *n = gfSyntaxBoolOf(v->text, v->length, error);
      return 0;
    case GF_AF_CASE:
      *n = case_of(v->text);
      *error = *n < 0;
      return 0;
    case GF_AF_NAME:
      *text = gfSyntaxNameOf(context, v->text, v->length, error);
      return 0;
    case GF_AF_WORD:
    case GF_AF_TEXT:
      *text = vm_mem_strdup(context->heap, v->text, 0);
      *error = !*text;
      return 0;
    case GF_AF_BAND:
      gfSyntaxLowerName(v->text, v->length);
      draft->band = gfSyntaxBandNamed(context, v->text, error);
      return -1;
    default:
      return 1;
  }
}

static int read_value(GFParseContext* context, GFObjectDraft* draft, const KeywordRow& k,
                      int16_t id, VmKeywordValue* v) {
  const GFAttrDesc* row = k.row;
  int error = 0;
  int32_t n = 0;
  GFAttrValue* attribute = nullptr;
  WCHAR* text = nullptr;
  if (v->kind >= 0) {
    int r = take_value(context, draft, row, v, &error, &n, &attribute, &text);
    if (r > 0) return 1;
    if (r < 0) return error;   /* the band: kept in the draft */
  } else switch (row->form) {
    case GF_AF_ATTR: {
      int unit = row->hook == GF_AH_OBJECT_WIDTH ? draft->width_unit : row->unit;
      attribute = gfReadObjectAttr(context, &error, row->kind, unit);
      break;
    }
    case GF_AF_INT:
      error = gfSyntaxReadInt(context, &n) || n < row->min || n > row->max;
      break;
    case GF_AF_LIMIT:
      error = gfSyntaxReadInt(context, &n) || n < INT16_MIN;
      if (n > GF_LIMIT_MAX) n = GF_LIMIT_MAX;
      break;
    case GF_AF_BOOL:
      n = gfSyntaxReadBool(context, &error);
      break;
    case GF_AF_CASE:
      n = read_case(context);
      error = n < 0;
      break;
    case GF_AF_NAME:
      text = gfSyntaxReadName(context, &error);
      break;
    case GF_AF_WORD:
      text = read_word(context);
      error = !text;
      break;
    case GF_AF_TEXT:
      text = gfSyntaxReadString(context);
      error = !text;
      break;
    case GF_AF_BAND:
      draft->band = gfSyntaxReadBandName(context, &error);
      return error;
    case GF_AF_SLIDE: {
      uint16_t& flags = draft->header.flags;
      int16_t all = (flags & GF_OF_SLIDEUP_ALLABOVE) != 0;
      int16_t direct = (flags & GF_OF_SLIDEUP_DIRECTLYABOVE) != 0;
      if (gfSyntaxReadSlideUp(context, &all, &direct)) return 1;
      flags &= (uint16_t)~(GF_OF_SLIDEUP_ALLABOVE | GF_OF_SLIDEUP_DIRECTLYABOVE);
      if (all) flags |= GF_OF_SLIDEUP_ALLABOVE;
      if (direct) flags |= GF_OF_SLIDEUP_DIRECTLYABOVE;
      return 0;
    }
    case GF_AF_NEST:
      draft->nest = gfParseNestArguments(context, &error);
      break;
    default:
      return 1;                           /* known for Describe, an error in a statement */
  }
  if (error) return 1;
  if (k.kept == KEPT_BY_ID) {
    draft->attr[id] = attribute;
    draft->num[id] = n;
    draft->text[id] = text;
    return 0;
  }
  if (k.kept == KEPT_AT) {
    void* member = (char*)draft + k.at;
    if (row->store == GF_AS_PTR) *(void**)member = attribute ? (void*)attribute : (void*)text;
    else gfAttrStoreInt(row->store, row->bit, member, n);
    return 0;
  }
  void* record = k.kept == KEPT_IN_LINK ? (void*)&draft->link : (void*)&draft->header;
  if (row->store == GF_AS_PTR) gfAttrSetPtr(row, record, attribute ? (void*)attribute : (void*)text);
  else gfAttrSetInt(row, record, n);     /* a flag: set by a nonzero value */
  return 0;
}

GFObjectDraft* gfTakeDraft(GFParseContext* context) {
  if (GFObjectDraft* draft = context->spare_draft) {
    context->spare_draft = nullptr;
    return draft;
  }
  return vm_mem_new<GFObjectDraft>(context->heap, context->group);
}

void gfGiveDraft(GFParseContext* context, GFObjectDraft* draft) {
  if (context->spare_draft) {           /* a draft taken while another was held */
    vm_mem_free(context->heap, draft);
    return;
  }
  /* the values of the ids seen: only the eights of flags that seen_eights marks are read
     (a statement sets few), each set flag found by its lowest bit; then the members before
     the values by id and those after them, seen_eights among them */
  static_assert(GF_DRAFT_IDS % 8 == 0, "the flags are read eight at a time");
  static_assert(GF_DRAFT_IDS / 8 <= 32, "an eight of flags is a bit of seen_eights");
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "flag n is byte n of the word");
  for (uint32_t eights = draft->seen_eights; eights; eights &= eights - 1) {
    int i = __builtin_ctz(eights) * 8;
    uint64_t flags;
    memcpy(&flags, &draft->seen[i], sizeof flags);
    memset(&draft->seen[i], 0, sizeof flags);
    for (; flags; flags &= flags - 1) {
      int id = i + __builtin_ctzll(flags) / 8;
      draft->attr[id] = nullptr;
      draft->num[id] = 0;
      draft->text[id] = nullptr;
    }
  }
  memset((void*)draft, 0, offsetof(GFObjectDraft, attr));
  memset((void*)&draft->width_unit, 0, sizeof *draft - offsetof(GFObjectDraft, width_unit));
  context->spare_draft = draft;
}

/*
** The reading loop of every object statement: the groups of the mask are offered each
** name first; then the name must be a keyword of the statement's table, followed by "="
** and a value in the form of the keyword's row. A later keyword replaces an earlier value.
** The loop ends at the first token that is not a name.
*/
int gfReadObjectDraft(GFParseContext* context, GFObjectDraft* draft,
                      const GFObjectTypeDesc* type, GFDraftCheck check) {
  draft->type = type;
  draft->rows = type->rows;
  const GFKeywordEntry* table = type->keywords;
  int16_t count = *type->keyword_count;
  unsigned groups = groups_of(type);
  const TypeKeywords& keywords = type_keywords(type);
  const KeywordRow* rows = keywords.rows;
  VmScanner* s = context->scanner;
  const GFKeywordHash* combined = !draft->prefixed && keywords.usable ? &keywords.hash : nullptr;
  WCHAR name[GF_KEYWORD_NAME_SIZE];
  VmKeywordValue value;
  VmKeywordValue none;   /* the long way reads every value from the scanner */
  none.kind = -1;
  for (;;) {
    if (combined) {   /* a keyword, its "=" and a plain value in one step, read where they stand */
      int32_t code = vm_scan_take_keyword_value(s, GFKeywordHash::match, combined, &value);
      if (code == -2) return 1;
      if (code == -3) return 0;   /* the statement's ")" */
      if (code >= 0) {
        int16_t id = (int16_t)(code % kSourceUnit);
        switch (code / kSourceUnit) {
          case KS_OWN:
            if (check && check(context, draft, id)) {
              vm_scan_untake_value(s);   /* refused where its "=" ends, as before its value */
              return 1;
            }
            if (read_value(context, draft, rows[id], id, &value)) return 1;
            draft->seen[id] = 1;
            draft->seen_eights |= 1u << (id / 8);
            continue;
          case KS_BACKGROUND:
            if (!read_background_value(context, &draft->background, id, &value)) return 1;
            continue;
          case KS_FONT:
            if (!read_font_value(context, &draft->font, id, &value)) return 1;
            continue;
          case KS_BRUSH:
            if (!read_brush_value(context, &draft->brush, id, &value)) return 1;
            continue;
          default:
            if (!read_pen_value(context, &draft->pen, id, &value)) return 1;
            continue;
        }
      }
    }
    int32_t length;  /* a longer name is no keyword: "" */
    if (vm_scan_peek_text(s, name, GF_KEYWORD_NAME_SIZE, &length) != VM_TOK_IDENT) return 0;
    /* a name that may be a group's goes to the group first (it takes the name itself) */
    if (unsigned named = groups_named(name, groups)) {
      int r = read_groups(context, draft, named);
      if (r == 1) continue;
      if (r == 0) return 1;
    }
    vm_scan_accept(s, VM_TOK_IDENT);
    if (draft->prefixed) {
      int p = draft->prefixed(context, draft, name);
      if (p >= 0) {
        if (p) return 1;
        continue;
      }
    }
    int16_t id = gfKeywordLookupN(name, length, table, count);
    if (id < 0 || id >= GF_DRAFT_IDS || !rows[id].row) {
      if (length >= 0) gfSyntaxReason(context, u"this statement has no attribute", name);
      return 1;
    }
    if (gfSyntaxExpectEquals(context)) return 1;
    if (check && check(context, draft, id)) return 1;
    if (read_value(context, draft, rows[id], id, &none)) return 1;
    draft->seen[id] = 1;
    draft->seen_eights |= 1u << (id / 8);
  }
}

/* The HTML link record, made when HTML.LINK, HTML.LINKTARGET or HTML.LINKARGS was given
 * (a lone target is kept by every statement, so that the writer can write what was set);
 * NULL otherwise. *error when the arguments do not scan. */
static GFHtmlLink* draft_link(GFParseContext* context, const GFObjectDraft* draft, int* error) {
  const GFHtmlLink& read = draft->link;
  if (!read.link && !read.args_text && !read.target) return nullptr;
  GFHtmlLink* link = vm_mem_new<GFHtmlLink>(context->heap, 0);
  if (!link) {
    *error = 1;
    return nullptr;
  }
  *link = read;
  if (read.args_text) gfParseLinkArgs(context, error, read.args_text, link);
  return link;
}

/* A group row: the attribute groups as read, a shared font record, the link record. 0, or
 * 1 when the link arguments do not scan. */
[[gnu::always_inline]] static inline int build_group(GFParseContext* context,
                                                    const GFObjectDraft* d,
                                                    const GFAttrDesc* row, void* record) {
  void* slot = row->slot(record);
  int error = 0;
  switch (row->hook) {
    case GF_AH_FONT:
      *(GFFontRecord**)slot = gfShareFontRecord(context, &d->font);
      if (!*(GFFontRecord**)slot) error = 1;  /* out of memory */
      break;
    case GF_AH_BACKGROUND: *(GFBackgroundAttrs*)slot = d->background; break;
    case GF_AH_PEN: *(GFPenAttrs*)slot = d->pen; break;
    case GF_AH_BRUSH: *(GFBrushAttrs*)slot = d->brush; break;
    case GF_AH_LINK: *(GFHtmlLink**)slot = draft_link(context, d, &error); break;
    default: break;  /* the common header's groups, filled with the header */
  }
  return error;
}

int gfBuildRows(GFParseContext* context, const GFObjectDraft* d, const GFAttrTable* rows,
                void* record) {
  for (int16_t i = 0; rows && i < rows->count; i++) {
    const GFAttrDesc* row = &rows->rows[i];
    if (row->write == GF_AW_GROUP) {
      if (build_group(context, d, row, record)) return 1;
      continue;
    }
    int16_t id = row->id;
    if (row->build == GF_AB_SKIP || id < 0 || id >= GF_DRAFT_IDS) continue;
    switch (row->store) {
      case GF_AS_NONE:
      case GF_AS_INLINE:
      case GF_AS_RECORD:
        break;
      case GF_AS_PTR:
        gfAttrSetPtr(row, record,
                     row->form == GF_AF_ATTR ? (void*)d->attr[id]
                     : row->form == GF_AF_NEST ? (void*)d->nest : (void*)d->text[id]);
        break;
      default:
        gfAttrSetInt(row, record, d->seen[id] ? d->num[id] : row->dflt);
        break;
    }
  }
  return 0;
}

/* gfBuildRows by the plan of the rows: what it stores, in the same order. */
static int build_planned(GFParseContext* context, const GFObjectDraft* d, const BuildPlan& plan,
                         void* record) {
  char* base = (char*)record;
  for (int16_t i = 0; i < plan.count; i++) {
    const BuildStep& step = plan.steps[i];
    void* at = base + step.offset;
    int16_t id = step.id;
    switch (step.op) {
      case BUILD_GROUP:
        if (build_group(context, d, step.row, record)) return 1;
        break;
      case BUILD_ATTR: *(void**)at = d->attr[id]; break;
      case BUILD_NEST: *(void**)at = d->nest; break;
      case BUILD_TEXT: *(void**)at = d->text[id]; break;
      case BUILD_INT:
        gfAttrStoreInt(step.store, step.bit, at, d->seen[id] ? d->num[id] : step.dflt);
        break;
    }
  }
  return 0;
}

GFObject* gfBuildObject(GFParseContext* context, const GFObjectDraft* draft) {
  size_t size = draft->type->size;
  GFObject* object = (GFObject*)vm_mem_alloc(context->heap, size, 0);
  if (!object) return nullptr;
  memset((void*)object, 0, size);
  const GFObject& h = draft->header;
  *object = h;                            /* name, roots, position and flags as read */
  object->type = draft->type->type;
  if (object->type == GF_OBJ_COLUMN) ((GFColumnObject*)object)->editor_slot = -1;   /* no editor yet */
  if (h.pointer || (h.flags & (GF_OF_RESIZEABLE | GF_OF_MOVEABLE)))
    context->control->flags_a |= GF_FA_POINTER_HANDLING;
  const BuildPlan& plan = type_keywords(draft->type).build;
  if (plan.usable && plan.rows == draft->rows) {
    if (build_planned(context, draft, plan, object)) return nullptr;
  } else if (gfBuildRows(context, draft, draft->rows, object)) {
    return nullptr;
  }
  return object;
}

int32_t gfAttrIntConstant(const GFAttrValue* attribute) {
  return attribute && attribute->kind == GF_ATTR_INT ? attribute->int_constant : 0;
}

/* ---- Placement ----------------------------------------------------------------------- */

/* The BORDER root of the types whose border widens the extent; NULL for the others. */
static const GFAttrValue* border_of(const GFObject* object) {
  const GFObjectTypeDesc* type = gfObjectType(object->type);
  if (!type || !type->border || !(type->flags & GF_TF_BORDER_PLACE)) return nullptr;
  return *(const GFAttrValue* const*)type->border(object);
}

int32_t gfBorderExtraPixels(int32_t border) {
  switch (border) {
    case 1: return 4;
    case 2: return 1;
    case 3: return GetSystemMetrics(SM_CXDLGFRAME);
    case 5: case 6: return 2;
    default: return 0;
  }
}

/*
** Counts a named object and, while compiling, enters it in the object index. Names are
** unique in the index (the compile's index refuses a name it holds): a name that an earlier
** object already holds is given to the later object as a fresh "name_n" (the first free n),
** so the definition still loads, the first object keeps the name it was given, and every
** object stays reachable by a name. The common case, a new name, is hashed once.
*/
static void index_object(GFParseContext* context, GFObject* object) {
  GFControl* control = context->control;
  if (!object->name) return;
  control->named_objects++;
  if (!context->deferred_registration || !control->object_index) return;
  int entered = vm_hash_insert(control->object_index, object);
  if (entered == 2) {                     /* a name an earlier object holds */
    WCHAR* fresh = gfUniqueNameCounted(context->heap, control->object_index, 0, object->name, 0,
                                       &context->name_counters, context->group);
    if (fresh) {
      vm_mem_free(context->heap, object->name);
      object->name = fresh;
      entered = vm_hash_insert(control->object_index, object);
    } else {
      entered = 0;
    }
  }
  /* out of memory: the compile fails, rather than leave an object out of the index (a later
     object would then take its name) or keep two objects of one name */
  if (entered != 1) gfSyntaxError(context);
}

static int32_t clamp_to_int32(int64_t v) {
  return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : (int32_t)v;
}

int32_t gfRightEdge(const GFAttrValue* x, const GFAttrValue* width) {
  return clamp_to_int32((int64_t)gfAttrIntConstant(x) + gfAttrIntConstant(width));
}

void gfAddObjectToBand(GFParseContext* context, GFBand* band, GFObject* object,
                       int32_t right_edge) {
  if (!band) {
    gfSyntaxError(context);
    return;
  }
  GFControl* control = context->control;
  gfBandAppendObject(band, object);
  if (object->type == GF_OBJ_COLUMN) gfTabOrderChanged(control);
  int32_t pixels = gfBorderExtraPixels(gfAttrIntConstant(border_of(object)));
  if (pixels)
    right_edge = clamp_to_int32((int64_t)right_edge + gfPixelsToUnitsX(control, gfTargetOf(control), pixels));
  if (!(object->flags & GF_OF_NO_EXTENT) && right_edge > control->widest_extent)
    control->widest_extent = right_edge;
  index_object(context, object);
}

int gfAddRichTextColumn(GFParseContext* context, GFObject* object) {
  GFRichTextSettings* rt = gfRichTextSettings(context->control);
  if (!rt) return 1;
  if (!rt->input_fields) rt->input_fields = vm_list_create(context->heap, 0);
  if (!rt->input_fields || !vm_list_append(rt->input_fields, object)) return 1;
  index_object(context, object);
  return 0;
}

int gfAddRichTextCompute(GFParseContext* context, GFObject* object) {
  GFRichTextSettings* rt = gfRichTextSettings(context->control);
  if (!rt) return 1;
  /* the list appends only: a new list with the object first, then the earlier ones; the
     old list goes only once the new one holds them all */
  VmList* list = vm_list_create(context->heap, 0);
  bool whole = list && vm_list_append(list, object);
  if (rt->computes)
    for (void* o = vm_list_first(rt->computes); whole && o; o = vm_list_next(rt->computes))
      whole = vm_list_append(list, o);
  if (!whole) {
    if (list) vm_list_destroy(list);
    return 1;
  }
  if (rt->computes) vm_list_destroy(rt->computes);
  rt->computes = list;
  index_object(context, object);
  return 0;
}

/* ---- Computed table columns ----------------------------------------------------------- */

/* The compute object that takes the place of a computed column's column object. */
static GFComputeObject* compute_for_column(GFParseContext* context, GFColumnObject* col,
                                           GFAttrValue* expression) {
  GFComputeObject* o = vm_mem_new<GFComputeObject>(context->heap, 0);
  if (!o) return nullptr;
  *(GFObject*)o = *(GFObject*)col;  /* header, position and size */
  o->type = GF_OBJ_COMPUTE;
  o->font = col->font;
  o->background = col->background;
  o->color = col->color;
  o->alignment = col->alignment;
  o->border = col->border;
  o->format = col->format;
  o->link = col->link;
  o->value_is_html = col->value_is_html;
  o->appended_html = col->appended_html;
  o->expression = expression;
  o->crosstab_repeat = (col->column_flags & GF_CF_CROSSTAB_REPEAT) != 0;
  o->line_remove = (col->column_flags & GF_CF_LINEREMOVE) != 0;
  o->multiline = (col->column_flags & GF_CF_MULTILINE) != 0;
  /* the compute takes the column object's place in its band */
  if (GFBand* band = col->band) {
    if (o->prev) o->prev->next = o;
    else band->first = o;
    if (o->next) o->next->prev = o;
    else band->last = o;
  }
  GFControl* control = context->control;
  gfTabOrderChanged(control);             /* the column object left its band */
  if (control->compute_id < 32000) o->compute_id = ++control->compute_id;
  return o;
}

/* Points the column and tableblob objects of column from at column to. */
static void renumber_objects(GFControl* control, int16_t from, int16_t to) {
  struct Move {
    int16_t from, to;
  } move{from, to};
  gfForEachObject(
      control, &move,
      [](GFControl*, GFObject* o, void* data) -> int {
        Move* m = (Move*)data;
        if (o->type == GF_OBJ_COLUMN && ((GFColumnObject*)o)->column_id == m->from)
          ((GFColumnObject*)o)->column_id = m->to;
        if (o->type == GF_OBJ_TABLEBLOB && ((GFTableBlobObject*)o)->column_id == m->from)
          ((GFTableBlobObject*)o)->column_id = m->to;
        return 0;
      },
      0);
}

/* The column objects (in bands) that show computed columns. */
static VmList* computed_column_objects(GFParseContext* context, GFTable* table) {
  struct Scan {
    GFTable* table;
    VmList* list;
  } scan{table, vm_list_create(context->heap, context->group)};
  if (!scan.list) return nullptr;
  gfForEachObject(
      context->control, &scan,
      [](GFControl*, GFObject* o, void* data) -> int {
        Scan* s = (Scan*)data;
        if (o->type != GF_OBJ_COLUMN || !o->band) return 0;
        int16_t id = ((GFColumnObject*)o)->column_id;
        if (id >= 1 && id < s->table->column_count && s->table->columns[id].compute)
          vm_list_append(s->list, o);
        return 0;
      },
      0);
  return scan.list;
}

/* The compute object takes the column object's entry in the object index (it has the
 * column object's name, which the index holds once). */
static void reindex_compute(GFControl* control, GFColumnObject* col, GFComputeObject* o) {
  if (!control->object_index || !o->name) return;
  if (vm_hash_find(control->object_index, o->name) == col)
    vm_hash_remove_found(control->object_index);
  vm_hash_insert(control->object_index, o);
}

/*
** Turns the computed columns of the table (declared with a compute text, compiled into
** their compute_root) into compute objects: each column object in a band that shows a
** computed column becomes a compute object in the same place of its band, with the next
** compute id, and is declared under its own name as a computed field when that differs
** from the column's. A computed column that had such an object and stands among the
** computed and blob columns that end the table leaves it; the blob columns after it move
** down and the objects that show them follow. A computed column with no object, or one
** before a data column (whose removal would renumber the data columns that expressions
** already refer to by number), stays in the table, reached by name as a computed field.
*/
void gfComputedColumnsToObjects(GFParseContext* context) {
  GFControl* control = context->control;
  GFTable* table = control->table;
  if (!table || table->computed_count <= 0) return;
  int16_t n = table->column_count;
  VmList* objects = computed_column_objects(context, table);
  if (!objects) return;
  GFExprSymbols* symbols = control->symbols;
  int16_t converted[GF_MAX_COLUMNS + 1] = {};  /* objects made from each column */
  for (void* item = vm_list_first(objects); item; item = vm_list_next(objects)) {
    GFColumnObject* col = (GFColumnObject*)item;
    GFColumn* column = &table->columns[col->column_id];
    GFComputeObject* o = compute_for_column(context, col, column->compute_root);
    if (!o) continue;  /* out of memory: the column object stays */
    converted[col->column_id]++;
    if (column->object == (GFObject*)col) column->object = nullptr;
    reindex_compute(control, col, o);
    if (symbols && o->name && o->expression && column->name &&
        lstrcmpiW(o->name, column->name) != 0)
      (void)gfSymbolsAddCompute(symbols, o->name, o->expression, 0);   /* out of memory: named by its column only */
    vm_mem_free(context->heap, col);
  }
  vm_list_destroy(objects);
  /* the run of computed and blob columns that ends the table */
  int16_t p = n;
  while (p > 1 && !gfIsDataColumn(&table->columns[p - 1])) p--;
  /* a root that several holders keep (computes made from one column, or a computed column
     that stays and its computes) is left alone when any one of them is freed */
  for (int16_t i = 1; i < n; i++)
    if (converted[i] && (i < p || converted[i] > 1) && table->columns[i].compute_root)
      table->columns[i].compute_root->shared = 1;
  int16_t kept = p;
  for (int16_t i = p; i < n; i++) {
    GFColumn* column = &table->columns[i];
    if (column->compute && converted[i]) {
      table->computed_count--;
      continue;
    }
    if (kept != i) {
      table->columns[kept] = *column;
      table->columns[kept].id = kept;
      renumber_objects(control, i, kept);
    }
    kept++;
  }
  table->column_count = kept;
}
