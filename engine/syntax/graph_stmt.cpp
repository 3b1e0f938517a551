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

/* What the graph reader keeps beside the draft: the text parts and axes as read, in the
 * members of a graph record of their own. */
struct GraphDraft {
  GFObjectDraft d;                        /* first */
  GFGraphObject parts;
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
  GFGraphObject* g = &((GraphDraft*)draft)->parts;
  for (const GFGraphPart& p : gfGraphTextParts)
    if (const WCHAR* rest = after_prefix(name, p.prefix))
      return gfSyntaxReadDispAttr(context, rest, (GFGraphTextAttrs*)p.member(g));
  for (const GFGraphPart& a : gfGraphAxes) {
    const WCHAR* rest = after_prefix(name, a.prefix);
    if (!rest) continue;
    GFGraphAxis* axis = (GFGraphAxis*)a.member(g);
    for (int16_t i = 0; i < gfGraphAxisRows.count; i++) {
      const GFAttrDesc* row = &gfGraphAxisRows.rows[i];
      if (lstrcmpiW(rest, row->name) != 0) continue;
      if (gfSyntaxExpectEquals(context)) return 1;
      int error = 0;
      GFAttrValue* v = gfReadObjectAttr(context, &error, row->kind, row->unit);
      if (error) return 1;
      gfAttrSetPtr(row, axis, v);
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
  if (!gfReadObjectDraft(context, d, type, nullptr) && d->header.x && d->header.y && d->header.height && d->header.width &&
      (o = (GFGraphObject*)gfBuildObject(context, d))) {
    /* the text parts and axes as read beside the draft */
    o->title_text = gd->parts.title_text;
    o->pie_text = gd->parts.pie_text;
    o->legend_text = gd->parts.legend_text;
    o->category_axis = gd->parts.category_axis;
    o->series_axis = gd->parts.series_axis;
    o->values_axis = gd->parts.values_axis;
    context->control->flags_a |= GF_FA_HAS_GRAPH;
    gfAddObjectToBand(context, d->band, o,
                      gfRightEdge(d->header.x, d->header.width));
    failed = 0;
  }
  vm_mem_free(context->heap, gd);
  if (!failed) *out = o;
  return failed;
}
