/* modify_objects.cpp - Modify of the drawing objects other than columns (text, compute,
 * button, bitmap, groupbox, report, tableblob, line, rectangle, ellipse, roundrectangle,
 * graph). A keyword must be in its type's keyword table; its value is read in the form of
 * the descriptor row that the reader, the writer and Describe use (syntax/attr_tables.h),
 * and the few keywords with effects of their own are handled by name here. */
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
    if (!lstrcmpW(w, path)) return true;
  for (const WCHAR* const* w = t->refused; *w; w++)
    if (!lstrcmpW(*w, path)) return true;
  return false;
}

/* The member of a group row (background, brush, pen, font or link) of the type. */
void* group_member(const GFAttrTable* rows, GFObject* o, GFAttrHook hook) {
  for (int16_t i = 0; i < rows->count; i++)
    if (rows->rows[i].hook == hook && rows->rows[i].slot) return rows->rows[i].slot(o);
  return nullptr;
}

/* The extent after x, width or border changed. */
void extend(GFModifyContext* m, const GFObjectTypeDesc* t, GFObject* o) {
  bool border = t->border && (t->flags & GF_TF_BORDER_MODIFY);
  gfModifyExtendX(m, o->x, o->width, border ? *(GFAttrValue**)t->border(o) : nullptr);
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
    if (!row || !at) return -1;
    return gfModifyReadReplace(m, g, (GFAttrValue**)row->slot(at), row->kind, row->unit);
  }
  return -1;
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

/* A report's changed value lays the rows out again, and its instances with them. */
void report_relayout(GFModifyContext* m) {
  m->full_relayout = 1;
  gfNestedMarkAllDirty(m->definition);
}

}  // namespace

/*
** name.attribute = value on a drawing object other than a column: the shared groups first,
** then the keyword in the type's table, read in the form of its descriptor row.
*/
int gfModifyObject(GFModifyContext* m, GFObject* o, const WCHAR* path) {
  const GFObjectTypeDesc* t = type_info(o->type);
  if (!t) return 1;
  int r = try_groups(m, t, o, path);
  if (r >= 0) return r == 1 ? 0 : 1;
  GFControl* c = m->definition;
  int16_t id = gfKeywordLookup(path, t->keywords, *t->keyword_count);
  if (id < 0) {
    if (o->type != GF_OBJ_GRAPH) return 1;
    return graph_display_attr(m, (GFGraphObject*)o, path);
  }
  /* the keyword as its row is named: ACCENT is the border */
  WCHAR keyword[GF_MODIFY_NAME_MAX + 1];
  lstrcpynW(keyword, path, GF_MODIFY_NAME_MAX + 1);
  if (!lstrcmpW(keyword, u"accent")) lstrcpyW(keyword, u"border");
  if (refused(t, keyword)) return 1;
  bool report = o->type == GF_OBJ_REPORT;
  if (!lstrcmpW(keyword, u"x") || !lstrcmpW(keyword, u"width")) {
    bool x = keyword[0] == u'x';
    if (gfModifyReadReplace(m, o, x ? &o->x : &o->width, GF_ATTR_INT, GF_UNIT_HORIZONTAL)) return 1;
    if (report) m->full_relayout = 1;
    else if (!(t->flags & GF_TF_EDGE_LINE)) extend(m, t, o);
    return 0;
  }
  if (!lstrcmpW(keyword, u"y") || !lstrcmpW(keyword, u"height")) {
    if (gfModifyReadReplace(m, o, keyword[0] == u'y' ? &o->y : &o->height, GF_ATTR_INT, GF_UNIT_VERTICAL))
      return 1;
    if (report && keyword[0] == u'y') m->full_relayout = 1;
    return 0;
  }
  if (!lstrcmpW(keyword, u"visible")) return gfModifyReadReplace(m, o, &o->visible, GF_ATTR_INT);
  if (!lstrcmpW(keyword, u"tag")) return gfModifyReadReplace(m, o, &o->tag, GF_ATTR_STRING);
  if (!lstrcmpW(keyword, u"pointer")) return gfModifyPointer(m, o);
  if (!lstrcmpW(keyword, u"resizeable")) return gfModifyObjectFlag(m, o, GF_OF_RESIZEABLE);
  if (!lstrcmpW(keyword, u"moveable")) return gfModifyObjectFlag(m, o, GF_OF_MOVEABLE);
  if (!lstrcmpW(keyword, u"hidesnaked")) return gfModifyObjectFlag(m, o, GF_OF_HIDESNAKED);
  if (!lstrcmpW(keyword, u"righttoleft")) return gfModifyObjectFlag(m, o, GF_OF_RIGHTTOLEFT);
  if (!lstrcmpW(keyword, u"slideleft") || !lstrcmpW(keyword, u"slideup")) {
    if (gfModifySlide(m, o, keyword[5] == u'u')) return 1;
    if (report) m->full_relayout = 1;
    return 0;
  }
  if (!lstrcmpW(keyword, u"height.autosize")) {
    int failed = 0;
    int on = gfModifyReadBool(m, &failed);
    if (failed) return 1;
    if (on) o->flags |= GF_OF_HEIGHT_AUTOSIZE;
    else o->flags &= (uint16_t)~GF_OF_HEIGHT_AUTOSIZE;
    m->full_relayout = 1;
    return 0;
  }
  if (!lstrcmpW(keyword, u"sizetodisplay")) {
    int32_t n = 0;
    if (gfModifyReadInt(m, &n)) return 1;
    if (n) o->flags |= GF_OF_SIZETODISPLAY;
    else o->flags &= (uint16_t)~GF_OF_SIZETODISPLAY;
    gfInvalidateObjectRow(c, o, -1, 1);
    return 0;
  }
  if (!lstrcmpW(keyword, u"html.link") || !lstrcmpW(keyword, u"html.linktarget")) {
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
  if (!lstrcmpW(keyword, u"html.linkargs")) {
    GFHtmlLink** link = (GFHtmlLink**)group_member(t->rows, o, GF_AH_LINK);
    if (!link) return 1;
    int failed = 0;
    *link = gfModifyHtmlLinkArgs(m, &failed, *link);
    return failed;
  }
  if (o->type == GF_OBJ_COMPUTE && !lstrcmpW(keyword, u"format")) {
    GFComputeObject* co = (GFComputeObject*)o;
    if (!co->expression) return 1;
    int failed = 0;
    GFAttrValue* v = gfModifyReadValue(m, &failed, GF_ATTR_FORMAT);
    if (failed) return 1;
    int kind = co->expression->kind;
    v->data_kind = kind == GF_ATTR_NUMBER ? 2 : kind == GF_ATTR_DATETIME ? 3
                   : kind == GF_ATTR_DATE ? 4 : kind == GF_ATTR_TIME ? 5 : 1;
    gfModifyReplaceAttr(m, o, &co->format, v);
    return 0;
  }
  if (o->type == GF_OBJ_COMPUTE && !lstrcmpW(keyword, u"expression")) {
    GFComputeObject* co = (GFComputeObject*)o;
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
    gfModifyReplaceAttr(m, o, &co->expression, v);
    m->recalculate = 1;
    return 0;
  }
  if (o->type == GF_OBJ_COMPUTE && (!lstrcmpW(keyword, u"width.autosize") ||
                                    !lstrcmpW(keyword, u"lineremove") ||
                                    !lstrcmpW(keyword, u"multiline")) &&
      c->processing != GF_STYLE_RICHTEXT)
    return 1;
  if (o->type == GF_OBJ_GRAPH) {
    int axis = graph_axis(m, (GFGraphObject*)o, keyword);
    if (axis >= 0) return axis;
  }
  /* the rest by the form of its row */
  const void* at = nullptr;
  const GFAttrDesc* row = gfDescribeFindRow(t->rows, o, keyword, &at);
  if (!row || !at || !row->slot) return 1;
  void* member = row->slot(at);
  switch (row->form) {
    case GF_AF_ATTR: {
      int kind = row->kind;
      if (gfModifyReadReplace(m, o, (GFAttrValue**)member, kind, row->unit)) return 1;
      if (!lstrcmpW(keyword, u"border")) {
        if (report) m->full_relayout = 1;
        else extend(m, t, o);
      }
      if ((t->flags & GF_TF_EDGE_LINE) && row->unit == GF_UNIT_HORIZONTAL) {  /* x1, x2 */
        const GFLineObject* line = (const GFLineObject*)o;
        gfModifyExtendLine(m, line->x1, line->x2);
      }
      if (o->type == GF_OBJ_GRAPH && !lstrcmpW(keyword, u"values") &&
          gfExprNeedsAllRows(*(GFAttrValue**)member))
        m->recalculate = 1;
      return 0;
    }
    case GF_AF_BOOL: {
      int failed = 0;
      int on = gfModifyReadBool(m, &failed);
      if (failed) return 1;
      /* a report's page options count in the detail band only */
      if (report && o->band != c->detail_band) return 0;
      gfAttrSetInt(row, const_cast<void*>(at), on);
      if (report) m->full_relayout = 1;
      gfInvalidateObjectRow(c, o, -1, 1);
      return 0;
    }
    case GF_AF_INT: {
      int32_t n = 0;
      if (gfModifyReadInt(m, &n) || n < row->min || n > row->max) return 1;
      if (gfAttrGetInt(row, at) != n) {
        gfAttrSetInt(row, const_cast<void*>(at), n);
        gfDependUnregister(c, o);
        gfDependRegister(c, o);
        gfInvalidateObjectRow(c, o, -1, 1);
      }
      return 0;
    }
    case GF_AF_TEXT: {
      WCHAR* text = gfModifyReadString(m);
      if (!text) return 1;
      WCHAR** slot = (WCHAR**)member;
      if (report && !lstrcmpW(keyword, u"criteria")) {
        const WCHAR* p = text;
        while (*p == u'\t' || *p == u'\n' || *p == u'\r') p++;
        bool empty = !*p;
        WCHAR* rest = empty ? nullptr : vm_mem_strdup(m->heap, p, 0);
        vm_mem_free(m->heap, text);
        if (!empty && !rest) return 1;
        text = rest;
      }
      if (report && !lstrcmpW(keyword, u"dataobject")) {
        if (!data_object_loads(c, text)) {
          vm_mem_free(m->heap, text);
          return 1;
        }
        gfNestedResetReport(c, (GFReportObject*)o);
      }
      vm_mem_free(m->heap, *slot);
      *slot = text;
      if (report) report_relayout(m);
      return 0;
    }
    case GF_AF_NEST: {                    /* a report's nest arguments */
      int failed = 0;
      GFNestArguments* list = gfParseNestArguments(&m->parse, &failed);
      if (failed) return 1;
      GFNestArguments** slot = (GFNestArguments**)member;
      gfDependUnregister(c, o);           /* the old roots leave the dependency lists first */
      free_nest_arguments(m, *slot);
      *slot = list;
      gfDependRegister(c, o);
      report_relayout(m);
      return 0;
    }
    default:
      return 1;
  }
}
