/* modify_objects.cpp - Modify of the drawing objects other than columns (text, compute,
 * button, bitmap, groupbox, report, tableblob, line, rectangle, ellipse, roundrectangle,
 * graph). A keyword must be in its type's keyword table; its value is read in the form of
 * the descriptor row that the reader, the writer and Describe use (syntax/attr_tables.h),
 * with the effects the row names; the few keywords that act beyond their value are handled
 * by name here. Column objects assign their rows through the same gfModifyObjectRow. */
#include "data/reports.h"
#include "model/events.h"
#include "props/describe_internal.h"
#include "props/modify.h"
#include "syntax/attr_tables.h"

namespace {

/* The type of an object Modify assigns attributes of; NULL for the others. */
const GFObjectTypeDesc* type_info(int type) {
  const GFObjectTypeDesc* t = gfObjectType(type);
  return t && !(t->flags & GF_TF_NO_MODIFY) ? t : nullptr;
}

bool refused(const GFObjectTypeDesc* t, const WCHAR* path) {
  static const WCHAR* always[] = {u"attributes", u"name", u"band", u"type"};
  for (const WCHAR* w : always)
    if (!qx_strcmpW(w, path)) return true;
  for (const WCHAR* const* w = t->refused; *w; w++)
    if (!qx_strcmpW(*w, path)) return true;
  return false;
}

/* The member of a group row (background, brush, pen, font or link) of the type. */
void* group_member(const GFAttrTable* rows, GFObject* o, GFAttrHook hook) {
  for (int16_t i = 0; i < rows->count; i++)
    if (rows->rows[i].hook == hook && rows->rows[i].slot) return rows->rows[i].slot(o);
  return nullptr;
}

/* The HTML link record of the object, made on first use; NULL for a type without one. */
GFHtmlLink* link_of(GFModifyContext* m, const GFObjectTypeDesc* t, GFObject* o) {
  GFHtmlLink** link = (GFHtmlLink**)group_member(t->rows, o, GF_AH_LINK);
  if (!link) return nullptr;
  if (!*link) *link = vm_mem_new<GFHtmlLink>(m->heap, 0);
  return *link;
}

/* The shared groups the type has: 1 handled, -1 none of theirs, 0 the value failed. */
int try_groups(GFModifyContext* m, const GFObjectTypeDesc* t, GFObject* o, const WCHAR* path) {
  int r = -1;
  if (t->background) r = gfModifyBackground(m, o, (GFBackgroundAttrs*)t->background(o), path);
  if (r < 0 && t->brush) r = gfModifyBrush(m, o, (GFBrushAttrs*)t->brush(o), path);
  if (r < 0 && t->pen) r = gfModifyPen(m, o, (GFPenAttrs*)t->pen(o), path);
  if (r < 0 && t->font) r = gfModifyFont(m, o, (GFFontRecord**)t->font(o), path);
  return r;
}

/* The rest of text after prefix, or NULL (both lower case). */
const WCHAR* after_prefix(const WCHAR* text, const WCHAR* prefix) {
  while (*prefix && *text == *prefix) text++, prefix++;
  return *prefix ? nullptr : text;
}

/* A graph path that is no graph keyword: a display attribute of a text part. */
int graph_display_attr(GFModifyContext* m, GFGraphObject* g, const WCHAR* path) {
  for (const GFGraphPart& p : gfGraphTextParts) {
    const WCHAR* rest = after_prefix(path, p.prefix);
    if (!rest) continue;
    int16_t id = gfKeywordLookup(rest, gfKwGraphText, gfKwGraphTextCount);
    const GFAttrDesc* row = id >= 0 ? gfAttrFind(&gfGraphTextRows, id) : nullptr;
    if (!row || !row->slot) return 1;
    return gfModifyReadReplace(m, g, (GFAttrValue**)row->slot(p.member(g)), row->kind, row->unit);
  }
  return 1;
}

/* An axis word of a graph: series.x, category.x, values.x. */
int graph_axis(GFModifyContext* m, GFGraphObject* g, const WCHAR* path) {
  for (const GFGraphPart& a : gfGraphAxes) {
    const WCHAR* rest = after_prefix(path, a.prefix);
    if (!rest) continue;
    const void* at = nullptr;
    const GFAttrDesc* row = gfDescribeFindRow(&gfGraphAxisRows, a.member(g), rest, &at);
    if (!row || !at) return GF_NOT_AN_ATTRIBUTE;
    return gfModifyReadReplace(m, g, (GFAttrValue**)row->slot(at), row->kind, row->unit);
  }
  return GF_NOT_AN_ATTRIBUTE;
}

/* Whether the definition a report names loads (through the nested loader seam, from the
 * control's libraries or the host's loader); the loaded record is freed again at once. */
bool data_object_loads(GFControl* c, const WCHAR* name) {
  GFControl* probe = *name ? gfNestedLoadDefinition(c, name) : nullptr;
  if (!probe) return false;
  gfDetachControl(probe);
  gfFreeControl(probe);
  return true;
}

void free_nest_arguments(GFModifyContext* m, GFNestArguments* list) {
  if (!list) return;
  for (int16_t i = 0; i < list->count; i++) gfModifyFreeAttr(m, list->items[i]);
  vm_mem_free(m->heap, list->items);
  vm_mem_free(m->heap, list);
}

/* A report's texts and nest arguments: 0, 1 failed, -1 another keyword. */
int report_keyword(GFModifyContext* m, GFReportObject* o, const WCHAR* keyword) {
  GFControl* c = m->definition;
  bool criteria = !qx_strcmpW(keyword, u"criteria");
  if (criteria || !qx_strcmpW(keyword, u"dataobject")) {
    WCHAR* text = gfModifyReadString(m);
    if (!text) return 1;
    if (criteria) {                       /* leading tabs and line ends go; nothing left: none */
      const WCHAR* p = text;
      while (*p == u'\t' || *p == u'\n' || *p == u'\r') p++;
      WCHAR* rest = *p ? vm_mem_strdup(m->heap, p, 0) : nullptr;
      bool made = !*p || rest;
      vm_mem_free(m->heap, text);
      if (!made) return 1;
      text = rest;
    } else if (!data_object_loads(c, text)) {
      vm_mem_free(m->heap, text);
      return 1;
    } else {
      gfNestedResetObject(c, o);
    }
    WCHAR** slot = criteria ? &o->criteria : &o->data_object;
    vm_mem_free(m->heap, *slot);
    *slot = text;
    m->full_relayout = 1;
    return 0;
  }
  if (!qx_strcmpW(keyword, u"nest_arguments")) {
    int failed = 0;
    GFNestArguments* list = gfParseNestArguments(&m->parse, &failed);
    if (failed) return 1;
    gfDependUnregister(c, o);             /* the old roots leave the dependency lists first */
    free_nest_arguments(m, o->nest_arguments);
    o->nest_arguments = list;
    gfDependRegister(c, o);
    m->full_relayout = 1;
    return 0;
  }
  /* the page options count in the detail band only: elsewhere read and let be */
  if ((!qx_strcmpW(keyword, u"newpage") || !qx_strcmpW(keyword, u"trail_footer")) &&
      o->band != c->detail_band) {
    int failed = 0;
    gfModifyReadBool(m, &failed);
    return failed;
  }
  return GF_NOT_AN_ATTRIBUTE;
}

#define EXPRESSION_STORED (-2)            /* compute_keyword: the expression replaced; the
                                             effects of its row are the caller's */

/* A compute's expression and format: 0, 1 failed, EXPRESSION_STORED, GF_NOT_AN_ATTRIBUTE
 * another keyword. */
int compute_keyword(GFModifyContext* m, GFComputeObject* co, const WCHAR* keyword) {
  GFControl* c = m->definition;
  if (!qx_strcmpW(keyword, u"format")) {
    if (!co->expression) return 1;
    int failed = 0;
    GFAttrValue* v = gfModifyReadValue(m, &failed, GF_ATTR_FORMAT);
    if (failed) return 1;
    int kind = co->expression->kind;     /* the format is told the expression's type */
    v->data_kind = kind == GF_ATTR_NUMBER ? 2 : kind == GF_ATTR_DATETIME ? 3
                   : kind == GF_ATTR_DATE ? 4 : kind == GF_ATTR_TIME ? 5 : 1;
    gfModifyReplaceAttr(m, co, &co->format, v);
    return 0;
  }
  if (qx_strcmpW(keyword, u"expression")) return GF_NOT_AN_ATTRIBUTE;
  int failed = 0;
  GFAttrValue* v = gfModifyReadValue(m, &failed, GF_ATTR_ANY);
  if (failed) return 1;
  if (gfExprNeedsAllRows(v)) {
    GFExprNode* bound = gfExprBindAggregates(c, v);
    if (!bound) return 1;
    v = (GFAttrValue*)bound;
  }
  /* the symbol of the compute's name takes the new tree before the old one goes: every
     expression naming the compute reaches its tree through it */
  if (co->name && m->symbols && gfSymbolsAddCompute(m->symbols, co->name, v, 0) != 0) {
    gfModifyFreeAttr(m, v);
    return 1;
  }
  gfModifyReplaceAttr(m, co, &co->expression, v);
  return EXPRESSION_STORED;                              /* stored: the row's effects follow */
}

}  // namespace

int gfModifyObjectRow(GFModifyContext* m, GFObject* o, const WCHAR* keyword) {
  const GFObjectTypeDesc* t = gfObjectType(o->type);
  if (!qx_strcmpW(keyword, u"accent")) keyword = u"border";   /* the row's name */
  if (!t || refused(t, keyword)) return 1;
  if (!qx_strcmpW(keyword, u"html.link") || !qx_strcmpW(keyword, u"html.linktarget")) {
    int failed = 0;
    GFAttrValue* v = gfModifyReadValue(m, &failed, GF_ATTR_STRING);
    if (failed) return 1;
    GFHtmlLink* link = link_of(m, t, o);   /* made only for a value that reads */
    if (!link) {
      gfModifyFreeAttr(m, v);
      return 1;
    }
    gfModifyReplaceAttr(m, o, keyword[9] ? &link->target : &link->link, v);
    return 0;
  }
  if (!qx_strcmpW(keyword, u"html.linkargs")) {
    GFHtmlLink** link = (GFHtmlLink**)group_member(t->rows, o, GF_AH_LINK);
    if (!link) return 1;
    int failed = 0;
    *link = gfModifyHtmlLinkArgs(m, &failed, *link);
    return failed;
  }
  const void* at = nullptr;
  const GFAttrDesc* row = gfDescribeFindRow(t->rows, o, keyword, &at);
  if (!row || !at) return 1;
  return gfModifyAssignRow(m, row, const_cast<void*>(at), o);
}

/*
** name.attribute = value on a drawing object other than a column: the shared groups first,
** then the keyword in the type's table. A few keywords act beyond storing their value
** (a compute's expression and format, a report's texts, a graph's axes and display
** attributes); the rest are assigned in the form of their descriptor row, whose effects
** say what follows (extent, layout, repaint, recalculation, grid).
*/
int gfModifyObject(GFModifyContext* m, GFObject* o, const WCHAR* path) {
  const GFObjectTypeDesc* t = type_info(o->type);
  if (!t) return 1;
  int r = try_groups(m, t, o, path);
  if (r >= 0) return r == 1 ? 0 : 1;
  int16_t id = gfKeywordLookup(path, t->keywords, *t->keyword_count);
  if (id < 0) {
    if (o->type != GF_OBJ_GRAPH) return 1;
    return graph_display_attr(m, (GFGraphObject*)o, path);
  }
  /* the keyword as its row is named: ACCENT is the border */
  const WCHAR* keyword = qx_strcmpW(path, u"accent") ? path : u"border";
  switch (o->type) {
    case GF_OBJ_COMPUTE:
      r = compute_keyword(m, (GFComputeObject*)o, keyword);
      if (r == EXPRESSION_STORED) {       /* the expression: its row's effects */
        const void* at = nullptr;
        gfModifyRowEffects(m, gfDescribeFindRow(t->rows, o, keyword, &at), o, o);
        r = 0;
      }
      break;
    case GF_OBJ_REPORT: r = report_keyword(m, (GFReportObject*)o, keyword); break;
    case GF_OBJ_GRAPH: r = graph_axis(m, (GFGraphObject*)o, keyword); break;
    default: r = -1; break;
  }
  if (r < 0) r = gfModifyObjectRow(m, o, keyword);
  /* a report's instances follow the rows laid out again */
  if (!r && o->type == GF_OBJ_REPORT && m->full_relayout) gfNestedMarkAllDirty(m->definition);
  return r;
}
