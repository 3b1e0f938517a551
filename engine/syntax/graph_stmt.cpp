/* graph_stmt.cpp - the graph statement: graph type, the three axes (category, series,
 * values) with their expression lists, title, legend, 3D settings and the attributes of
 * every text part of the chart, read into the graph object record. */
#include <string.h>

#include "expr/expr.h"
#include "syntax/object_read.h"

/* The slot of each graph text keyword id (the table is alphabetical). */
static GFAttrValue** text_slot(GFGraphTextAttrs* a, int16_t id) {
  switch (id) {
    case GFKW_GRTEXT_ALIGNMENT: return &a->alignment;
    case GFKW_GRTEXT_AUTOSIZE: return &a->autosize;
    case GFKW_GRTEXT_BACKCOLOR: return &a->back_color;
    case GFKW_GRTEXT_DISPLAYEXPRESSION: return &a->display_expression;
    case GFKW_GRTEXT_FONT_CHARSET: return &a->font[GF_FONT_CHARSET];
    case GFKW_GRTEXT_FONT_ESCAPEMENT: return &a->font[GF_FONT_ESCAPEMENT];
    case GFKW_GRTEXT_FONT_FACE: return &a->font[GF_FONT_FACE];
    case GFKW_GRTEXT_FONT_FAMILY: return &a->font[GF_FONT_FAMILY];
    case GFKW_GRTEXT_FONT_HEIGHT: return &a->font[GF_FONT_HEIGHT];
    case GFKW_GRTEXT_FONT_ITALIC: return &a->font[GF_FONT_ITALIC];
    case GFKW_GRTEXT_FONT_ORIENTATION: return &a->font[GF_FONT_ORIENTATION];
    case GFKW_GRTEXT_FONT_PITCH: return &a->font[GF_FONT_PITCH];
    case GFKW_GRTEXT_FONT_STRIKETHROUGH: return &a->font[GF_FONT_STRIKETHROUGH];
    case GFKW_GRTEXT_FONT_UNDERLINE: return &a->font[GF_FONT_UNDERLINE];
    case GFKW_GRTEXT_FONT_WEIGHT: return &a->font[GF_FONT_WEIGHT];
    case GFKW_GRTEXT_FONT_WIDTH: return &a->font[GF_FONT_WIDTH];
    case GFKW_GRTEXT_FORMAT: return &a->format;
    case GFKW_GRTEXT_TEXTCOLOR: return &a->text_color;
    default: return nullptr;
  }
}

int16_t gfSyntaxReadDispAttr(GFParseContext* context, const WCHAR* rest, GFGraphTextAttrs* attrs) {
  int16_t id = gfKeywordLookup(rest, gfKwGraphText, gfKwGraphTextCount);
  GFAttrValue** slot = id >= 0 ? text_slot(attrs, id) : nullptr;
  if (!slot || gfSyntaxExpectEquals(context)) return 1;
  bool string = id == GFKW_GRTEXT_FONT_FACE || id == GFKW_GRTEXT_FORMAT ||
                id == GFKW_GRTEXT_DISPLAYEXPRESSION;
  int error = 0;
  GFAttrValue* a = gfReadObjectAttr(context, &error, string ? GF_ATTR_STRING : GF_ATTR_INT,
                                    id == GFKW_GRTEXT_FONT_WIDTH ? GF_UNIT_HORIZONTAL : 0);
  if (error) return 1;
  *slot = a;
  return 0;
}

/* Axis words and their kinds, in record order. */
static const struct {
  const WCHAR* word;
  int16_t kind;
} axis_words[GF_AXIS_SLOTS] = {
    {u"AUTOSCALE", GF_ATTR_INT},       {u"DISPLAYEVERYNLABELS", GF_ATTR_INT},
    {u"DROPLINES", GF_ATTR_INT},       {u"FRAME", GF_ATTR_INT},
    {u"LABEL", GF_ATTR_STRING},        {u"MAJORDIVISIONS", GF_ATTR_INT},
    {u"MAJORGRIDLINE", GF_ATTR_INT},   {u"MAJORTIC", GF_ATTR_INT},
    {u"MAXIMUMVALUE", GF_ATTR_NUMBER}, {u"MINIMUMVALUE", GF_ATTR_NUMBER},
    {u"MAXVALDATETIME", GF_ATTR_DATETIME}, {u"MINVALDATETIME", GF_ATTR_DATETIME},
    {u"MINORDIVISIONS", GF_ATTR_INT},  {u"MINORGRIDLINE", GF_ATTR_INT},
    {u"MINORTIC", GF_ATTR_INT},        {u"ORIGINLINE", GF_ATTR_INT},
    {u"PRIMARYLINE", GF_ATTR_INT},     {u"ROUNDTO", GF_ATTR_NUMBER},
    {u"ROUNDTOUNIT", GF_ATTR_INT},     {u"SCALETYPE", GF_ATTR_INT},
    {u"SCALEVALUE", GF_ATTR_INT},      {u"SECONDARYLINE", GF_ATTR_INT},
    {u"SHADEBACKEDGE", GF_ATTR_INT}};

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
    for (int i = 0; i < GF_AXIS_SLOTS; i++) {
      if (lstrcmpiW(rest, axis_words[i].word) != 0) continue;
      if (gfSyntaxExpectEquals(context)) return 1;
      int error = 0;
      GFAttrValue* v = gfReadObjectAttr(context, &error, axis_words[i].kind, 0);
      if (error) return 1;
      a.axis->slots[i] = v;
      return 0;
    }
  }
  return -1;
}

int16_t gfParseGraph(GFParseContext* context, GFObject** out) {
  *out = nullptr;
  GraphDraft* gd = vm_mem_new<GraphDraft>(context->heap, context->group);
  if (!gd) return 1;
  GFObjectDraft* d = &gd->d;
  d->width_unit = GF_UNIT_HORIZONTAL;
  d->rows = &gfGraphRows;
  d->prefixed = read_graph_part;
  int16_t failed = 1;
  GFGraphObject* o = nullptr;
  if (!gfReadObjectDraft(context, d, gfKwGraph, gfKwGraphCount, nullptr) && d->x && d->y &&
      d->height && d->width &&
      (o = (GFGraphObject*)gfBuildObject(context, d, sizeof(GFGraphObject), GF_OBJ_GRAPH))) {
    /* the text parts and axes as read beside the draft */
    o->title_text = gd->title;
    o->pie_text = gd->pie;
    o->legend_text = gd->legend;
    o->category_axis = gd->category;
    o->series_axis = gd->series;
    o->values_axis = gd->values;
    context->control->flags_a |= GF_FA_HAS_GRAPH;
    gfAddObjectToBand(context, d->band, o,
                      gfAttrIntConstant(d->x) + gfAttrIntConstant(d->width));
    failed = 0;
  }
  vm_mem_free(context->heap, gd);
  if (!failed) *out = o;
  return failed;
}
