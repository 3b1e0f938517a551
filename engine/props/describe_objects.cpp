/* describe_objects.cpp - Describe of the drawing objects other than columns: the answers
 * all types share, the background, brush, pen and font groups, each type's own keywords
 * and the graph with its axes and display attributes. Values are read through the
 * descriptor rows the syntax writer walks (syntax/attr_tables.h); the tables here only
 * say in which form each keyword is answered. */
#include "props/describe_internal.h"
#include "syntax/attr_tables.h"

namespace {

/* The keyword tables of the shared groups, in the order a type searches and lists them. */
const struct {
  GFAttrSlot GFObjectTypeDesc::*member;
  const GFKeywordEntry* entries;
  const int16_t* count;
} group_tables[] = {{&GFObjectTypeDesc::background, gfKwBackground, &gfKwBackgroundCount},
                    {&GFObjectTypeDesc::brush, gfKwBrush, &gfKwBrushCount},
                    {&GFObjectTypeDesc::pen, gfKwPen, &gfKwPenCount},
                    {&GFObjectTypeDesc::font, gfKwFont, &gfKwFontCount}};

/* The rest of text after prefix, or NULL when text does not begin with it (both lower
 * case). */
const WCHAR* after_prefix(const WCHAR* text, const WCHAR* prefix) {
  while (*prefix && *text == *prefix) text++, prefix++;
  return *prefix ? nullptr : text;
}

bool listed(const WCHAR* const* words, const WCHAR* keyword) {
  for (; *words; words++)
    if (!qx_strcmpW(*words, keyword)) return true;
  return false;
}

}  // namespace

/* ---- Answers through the rows ------------------------------------------------------------ */

static void answer_nest_arguments(GFDescribeContext* d, const GFReportObject* r);
static void answer_coltype(GFDescribeContext* d, const GFComputeObject* o);

/* Answers row in the form answer, its value read from the record at (o: the object for the
 * hooks): 0, or 1 when the item fails. */
static int answer_by(GFDescribeContext* d, const GFAttrDesc* row, const void* at,
                     const GFObject* o, GFAttrAnswer answer) {
  switch (answer) {
    case GF_AA_ATTR: gfAnswerAttr(d, (const GFAttrValue*)gfAttrGetPtr(row, at)); return 0;
    case GF_AA_ATTR_ONE: {
      const GFAttrValue* root = (const GFAttrValue*)gfAttrGetPtr(row, at);
      if (root) gfAnswerAttr(d, root);
      else gfAnswerText(d, u"1");
      return 0;
    }
    case GF_AA_TEXT: {
      const WCHAR* text = (const WCHAR*)gfAttrGetPtr(row, at);
      gfAnswerText(d, text ? text : u"?");
      return 0;
    }
    case GF_AA_ESCAPED: gfAnswerEscaped(d, (const WCHAR*)gfAttrGetPtr(row, at)); return 0;
    case GF_AA_ESCAPED_OR_UNKNOWN: {
      const WCHAR* text = (const WCHAR*)gfAttrGetPtr(row, at);
      if (text) gfAnswerEscaped(d, text);
      else gfAnswerText(d, u"?");
      return 0;
    }
    case GF_AA_FLAG: case GF_AA_RICH_FLAG: gfAnswerFlag(d, gfAttrGetInt(row, at)); return 0;
    case GF_AA_YESNO: case GF_AA_RICH_YESNO: gfAnswerYesNo(d, gfAttrGetInt(row, at)); return 0;
    case GF_AA_NUMBER: case GF_AA_RICH_NUMBER: gfAnswerNumber(d, gfAttrGetInt(row, at)); return 0;
    case GF_AA_HOOK: break;
    case GF_AA_NONE: return 1;
  }
  switch (row->hook) {
    case GF_AH_BAND: gfDescribeBandName(d, o); return 0;
    case GF_AH_SLIDEUP:
      gfAnswerText(d, o->flags & GF_OF_SLIDEUP_ALLABOVE        ? u"allabove"
                      : o->flags & GF_OF_SLIDEUP_DIRECTLYABOVE ? u"directlyabove"
                                                               : u"no");
      return 0;
    case GF_AH_NEST: answer_nest_arguments(d, (const GFReportObject*)o); return 0;
    case GF_AH_COLTYPE: answer_coltype(d, (const GFComputeObject*)o); return 0;
    default: return 1;
  }
}

int gfDescribeAnswerRow(GFDescribeContext* d, const GFAttrDesc* row, const void* at,
                        const GFObject* o) {
  bool rich_only = row->answer == GF_AA_RICH_FLAG || row->answer == GF_AA_RICH_YESNO ||
                   row->answer == GF_AA_RICH_NUMBER;
  if (rich_only && d->control->processing != GF_STYLE_RICHTEXT) return 1;
  return answer_by(d, row, at, o, row->answer);
}

/* Answers a keyword in a form that reads one descriptor row; 1 when no row of that name
 * is among rows (a fault of the tables, which the keyword walk of the tests finds). */
static int answer_row(GFDescribeContext* d, const GFAttrTable* rows, const void* record,
                      const WCHAR* name, GFAttrAnswer answer) {
  const void* at = nullptr;
  const GFAttrDesc* row = gfDescribeFindRow(rows, record, name, &at);
  if (!row) return 1;
  return answer_by(d, row, at, nullptr, answer);
}

void gfDescribeBandName(GFDescribeContext* d, const GFObject* o) {
  const GFControl* c = d->control;
  const GFBand* b = o ? o->band : nullptr;
  WCHAR buffer[32];
  const WCHAR* name = gfBandName(c, b, buffer, 32);
  gfAnswerText(d, name ? name : u"?");
}

int gfDescribeCommon(GFDescribeContext* d, GFObject* o, const WCHAR* attribute) {
  const void* at = nullptr;
  const GFAttrDesc* row = gfDescribeFindRow(&gfObjectHeaderRows, o, attribute, &at);
  if (!row || row->answer == GF_AA_NONE) return GF_NOT_AN_ATTRIBUTE;  /* type and attributes: the type's own */
  return answer_by(d, row, at, o, row->answer);
}

int gfDescribeGroup(GFDescribeContext* d, GFObject* o, const GFAttrTable* rows,
                    const GFKeywordEntry* table, int16_t count, const WCHAR* attribute) {
  if (gfKeywordLookup(attribute, table, count) < 0) return GF_NOT_AN_ATTRIBUTE;
  return answer_row(d, rows, o, attribute, GF_AA_ATTR) ? -1 : 0;
}

/* ---- Report nest arguments and compute column type ---------------------------------------- */

static void answer_nest_arguments(GFDescribeContext* d, const GFReportObject* r) {
  const GFNestArguments* n = r->nest_arguments;
  if (!n || n->count < 1) {
    gfAnswerText(d, u"?");
    return;
  }
  WCHAR* text = nullptr;
  int32_t capacity = 0, length = 0;
  VM_HEAP heap = d->out_heap;
  gfTextAppendChar(heap, 0, &text, &capacity, &length, u'(');
  for (int16_t i = 0; i < n->count; i++) {
    if (i) gfTextAppendChar(heap, 0, &text, &capacity, &length, u',');
    gfTextAppend(heap, 0, &text, &capacity, &length, u"(\"");
    const GFAttrValue* a = n->items[i];
    gfTextAppend(heap, 0, &text, &capacity, &length, a && a->source ? a->source : u"");
    gfTextAppend(heap, 0, &text, &capacity, &length, u"\")");
  }
  gfTextAppendChar(heap, 0, &text, &capacity, &length, u')');
  if (gfTextFailed(capacity)) d->capacity = GF_TEXT_FAILED;
  else gfAnswerText(d, text);
  vm_mem_free(heap, text);
}

static void answer_coltype(GFDescribeContext* d, const GFComputeObject* o) {
  const GFAttrValue* root = o->expression;
  if (!root || gfExprKindShape(root->kind) != GF_SHAPE_ROOT) {
    gfAnswerText(d, u"?");
    return;
  }
  switch (root->kind) {
    case GF_ATTR_NUMBER: case GF_ATTR_INT: gfAnswerText(d, u"number"); break;
    case GF_ATTR_DATE: gfAnswerText(d, u"date"); break;
    case GF_ATTR_TIME: gfAnswerText(d, u"time"); break;
    case GF_ATTR_DATETIME: gfAnswerText(d, u"datetime"); break;
    default: gfAnswerText(d, u"char"); break;
  }
}

/* ---- Graph ----------------------------------------------------------------------------------- */

static void graph_attribute_names(GFDescribeContext* d) {
  gfAnswerSeparator(d);
  WCHAR word[GF_DESCRIBE_NAME_MAX + 1];
  VM_HEAP heap = d->out_heap;
  for (int16_t i = 0; i < gfKwGraphCount; i++) {
    if (i) gfTextAppendChar(heap, d->out_group, &d->text, &d->capacity, &d->length, u'\t');
    lstrcpynW(word, gfKwGraph[i].keyword, GF_DESCRIBE_NAME_MAX + 1);
    gfTextAppend(heap, d->out_group, &d->text, &d->capacity, &d->length, CharLowerW(word));
  }
  for (const GFGraphPart& p : gfGraphTextParts)
    for (int16_t i = 0; i < gfKwGraphTextCount; i++) {
      gfTextAppendChar(heap, d->out_group, &d->text, &d->capacity, &d->length, u'\t');
      gfTextAppend(heap, d->out_group, &d->text, &d->capacity, &d->length, p.prefix);
      lstrcpynW(word, gfKwGraphText[i].keyword, GF_DESCRIBE_NAME_MAX + 1);
      gfTextAppend(heap, d->out_group, &d->text, &d->capacity, &d->length, CharLowerW(word));
    }
}

/* A per-axis keyword (category.autoscale, ...): the axis word's row in that axis; -1 when
 * the keyword is none. */
static int graph_axis_keyword(GFDescribeContext* d, GFGraphObject* g, const WCHAR* attribute) {
  for (const GFGraphPart& a : gfGraphAxes) {
    const WCHAR* word = after_prefix(attribute, a.prefix);
    if (!word) continue;
    if (!qx_strcmpW(word, u"sort")) return GF_NOT_AN_ATTRIBUTE;  /* the graph's own sort rows */
    return answer_row(d, &gfGraphAxisRows, a.member(g), word, GF_AA_ATTR) ? -1 : 0;
  }
  return GF_NOT_AN_ATTRIBUTE;
}

static int describe_graph(GFDescribeContext* d, GFGraphObject* g, const WCHAR* attribute) {
  if (gfKeywordLookup(attribute, gfKwGraph, gfKwGraphCount) < 0) {
    for (const GFGraphPart& p : gfGraphTextParts) {
      const WCHAR* word = after_prefix(attribute, p.prefix);
      if (!word) continue;
      if (gfKeywordLookup(word, gfKwGraphText, gfKwGraphTextCount) < 0) return 1;
      return answer_row(d, &gfGraphTextRows, p.member(g), word, GF_AA_ATTR);
    }
    return 1;
  }
  if (!qx_strcmpW(attribute, u"attributes")) {
    graph_attribute_names(d);
    return 0;
  }
  if (!qx_strcmpW(attribute, u"type")) {
    gfAnswerText(d, u"graph");
    return 0;
  }
  if (!qx_strcmpW(attribute, u"range")) return answer_row(d, &gfGraphRows, g, attribute, GF_AA_NUMBER);
  if (!qx_strcmpW(attribute, u"sizetodisplay"))
    return answer_row(d, &gfGraphRows, g, attribute, GF_AA_FLAG);
  int common = gfDescribeCommon(d, g, attribute);
  if (common >= 0) return common;
  int axis = graph_axis_keyword(d, g, attribute);
  if (axis >= 0) return axis;
  return answer_row(d, &gfGraphRows, g, attribute, GF_AA_ATTR);
}

/* ---- The reader of a drawing object ----------------------------------------------------------- */

int gfDescribeObject(GFDescribeContext* d, GFObject* o, const WCHAR* attribute) {
  if (o->type == GF_OBJ_GRAPH) return describe_graph(d, (GFGraphObject*)o, attribute);
  const GFObjectTypeDesc* t = gfObjectType(o->type);
  if (!t || (t->flags & GF_TF_NO_DESCRIBE)) return 1;
  for (const auto& g : group_tables) {
    if (!(t->*g.member)) continue;
    int r = gfDescribeGroup(d, o, t->rows, g.entries, *g.count, attribute);
    if (r >= 0) return r;
  }
  int16_t id = gfKeywordLookup(attribute, t->keywords, *t->keyword_count);
  if (id < 0) return 1;
  if (!qx_strcmpW(attribute, u"attributes")) {
    gfDescribeAttrNames(d, t->keywords, *t->keyword_count, 1);
    for (const auto& g : group_tables)
      if (t->*g.member) gfDescribeAttrNames(d, g.entries, *g.count, 0);
    return 0;
  }
  if (!qx_strcmpW(attribute, u"type")) {
    gfAnswerText(d, t->keyword);
    return 0;
  }
  if (listed(t->unanswered, attribute)) return 1;
  /* an alias (ACCENT) reads the row of the keyword it stands for */
  const GFAttrDesc* own = gfAttrFind(t->rows, id);
  const void* at = nullptr;
  const GFAttrDesc* row = gfDescribeFindRow(t->rows, o, own ? own->name : attribute, &at);
  if (!row) return 1;
  return gfDescribeAnswerRow(d, row, at, o);
}
