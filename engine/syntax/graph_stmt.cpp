/* graph_stmt.cpp - the graph statement: graph type, the three axes (category, series,
 * values) with their expression lists, title, legend, 3D settings and the attributes of
 * every text part of the chart, read into the graph object record. */
#include <string.h>

#include "expr/expr.h"
#include "syntax/object_read.h"

int16_t gfSyntaxReadDispAttr(GFParseContext* context, const WCHAR* rest, GFGraphTextAttrs* attrs) {
  int16_t id = gfKeywordLookup(rest, gfKwGraphText, gfKwGraphTextCount);
  const GFAttrDesc* row = gfAttrFind(&gfGraphTextRows, id);
  if (!row || gfSyntaxExpectEquals(context)) return 1;
  int error = 0;
  GFAttrValue* a = gfReadObjectAttr(context, &error, row->kind, row->unit);
  if (error) return 1;
  gfAttrSetPtr(row, attrs, a);
  return 0;
}

/* What the graph reader keeps beside the draft: the text parts and axes as read. */
struct GraphDraft {
  GFObjectDraft d;                        /* first */
  GFGraphTextAttrs title, legend, pie;
  GFGraphAxis category, series, values;
};

/* The prefix of a name, compared ignoring case; answers the rest or NULL. */
static const WCHAR* after_prefix(const WCHAR* name, const WCHAR* prefix) {
  int n = lstrlenW(prefix);
  if (lstrlenW(name) < n) return nullptr;
  for (int i = 0; i < n; i++) {
    WCHAR a = name[i], b = prefix[i];
    if (a >= u'A' && a <= u'Z') a = (WCHAR)(a + 32);
    if (a != b) return nullptr;
  }
  return name + n;
}

/*
** Names of the text parts ("title.dispattr.font.face") and of the axis words
** ("category.autoscale") are read here; every other name goes to the graph table.
*/
static int read_graph_part(GFParseContext* context, GFObjectDraft* draft, const WCHAR* name) {
  GraphDraft* g = (GraphDraft*)draft;
  const struct {
    const WCHAR* prefix;
    GFGraphTextAttrs* part;
  } parts[] = {{u"category.dispattr.", &g->category.text},
               {u"category.labeldispattr.", &g->category.label_text},
               {u"values.dispattr.", &g->values.text},
               {u"values.labeldispattr.", &g->values.label_text},
               {u"series.dispattr.", &g->series.text},
               {u"series.labeldispattr.", &g->series.label_text},
               {u"title.dispattr.", &g->title},
               {u"legend.dispattr.", &g->legend},
               {u"pie.dispattr.", &g->pie}};
  for (const auto& p : parts)
    if (const WCHAR* rest = after_prefix(name, p.prefix))
      return gfSyntaxReadDispAttr(context, rest, p.part);
  const struct {
    const WCHAR* prefix;
    GFGraphAxis* axis;
  } axes[] = {{u"category.", &g->category}, {u"series.", &g->series}, {u"values.", &g->values}};
  for (const auto& a : axes) {
    const WCHAR* rest = after_prefix(name, a.prefix);
    if (!rest) continue;
    for (int16_t i = 0; i < gfGraphAxisRows.count; i++) {
      const GFAttrDesc* row = &gfGraphAxisRows.rows[i];
      if (lstrcmpiW(rest, row->name) != 0) continue;
      if (gfSyntaxExpectEquals(context)) return 1;
      int error = 0;
      GFAttrValue* v = gfReadObjectAttr(context, &error, row->kind, row->unit);
      if (error) return 1;
      gfAttrSetPtr(row, a.axis, v);
      return 0;
    }
  }
  return -1;
}

int16_t gfParseGraph(GFParseContext* context, const GFObjectTypeDesc* type, GFObject** out) {
  *out = nullptr;
  GraphDraft* gd = vm_mem_new<GraphDraft>(context->heap, context->group);
  if (!gd) return 1;
  GFObjectDraft* d = &gd->d;
  d->width_unit = GF_UNIT_HORIZONTAL;
  d->prefixed = read_graph_part;
  int16_t failed = 1;
  GFGraphObject* o = nullptr;
  if (!gfReadObjectDraft(context, d, type, nullptr) && d->x && d->y && d->height && d->width &&
      (o = (GFGraphObject*)gfBuildObject(context, d))) {
    /* the text parts and axes as read beside the draft */
    o->title_text = gd->title;
    o->pie_text = gd->pie;
    o->legend_text = gd->legend;
    o->category_axis = gd->category;
    o->series_axis = gd->series;
    o->values_axis = gd->values;
    context->control->flags_a |= GF_FA_HAS_GRAPH;
    gfAddObjectToBand(context, d->band, o,
                      gfRightEdge(d->x, d->width));
    failed = 0;
  }
  vm_mem_free(context->heap, gd);
  if (!failed) *out = o;
  return failed;
}
