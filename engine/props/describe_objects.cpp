/* describe_objects.cpp - Describe of the drawing objects other than columns: the answers
 * all types share, the background, brush, pen and font groups, each type's own keywords
 * and the graph with its axes and display attributes. Values are read through the
 * descriptor rows the syntax writer walks (syntax/attr_tables.h); the tables here only
 * say in which form each keyword is answered. */
#include "props/describe_internal.h"
#include "syntax/attr_tables.h"

namespace {

/* How a keyword is answered. */
enum Form : uint8_t {
  F_ATTR,                                 /* source text of the row's root; "?" without */
  F_TEXT,                                 /* the row's text; "?" without */
  F_ESCAPED,                              /* the row's text escaped */
  F_FLAG,                                 /* "1" or "0" */
  F_YESNO,                                /* "yes" or "no" */
  F_NUMBER,                               /* the row's integer */
  F_RICH_FLAG,                            /* rich-text style only (else fails): "1" or "0" */
  F_RICH_YESNO,                           /* rich-text style only (else fails): yes or no */
  F_FAIL,                                 /* in the table, but the item fails */
  F_SPECIAL                               /* the reader's own code, by keyword */
};

/* A keyword (lower case), its form and the descriptor row it reads (NULL: the row of the
 * keyword's own name). */
struct Answer {
  const WCHAR* keyword;
  Form form;
  const WCHAR* row;
};

/* The answers every type gives unless its own list says otherwise. */
const Answer common_answers[] = {
    {u"attributes", F_SPECIAL, nullptr}, {u"band", F_SPECIAL, nullptr},
    {u"height", F_ATTR, nullptr},        {u"width", F_ATTR, nullptr},
    {u"x", F_ATTR, nullptr},             {u"y", F_ATTR, nullptr},
    {u"hidesnaked", F_FLAG, nullptr},    {u"moveable", F_FLAG, nullptr},
    {u"resizeable", F_FLAG, nullptr},    {u"name", F_SPECIAL, nullptr},
    {u"pointer", F_ATTR, nullptr},       {u"tag", F_ATTR, nullptr},
    {u"slideleft", F_YESNO, nullptr},    {u"slideup", F_SPECIAL, nullptr},
    {u"type", F_SPECIAL, nullptr},       {u"visible", F_SPECIAL, nullptr},
    {u"height.autosize", F_YESNO, nullptr},
};

/* The HTML keywords of compute and text (bitmap has its own subset). */
#define HTML_ANSWERS                                                                  \
  {u"html.link", F_ATTR, nullptr}, {u"html.linktarget", F_ATTR, nullptr},             \
      {u"html.linkargs", F_TEXT, nullptr}, {u"html.valueishtml", F_ATTR, nullptr},    \
      {u"html.appendedhtml", F_ATTR, nullptr}

const Answer bitmap_answers[] = {
    {u"border", F_ATTR, nullptr},        {u"filename", F_ATTR, nullptr},
    {u"invert", F_ATTR, nullptr},        {u"page", F_ATTR, nullptr},
    {u"rotation", F_ATTR, nullptr},      {u"transparentcolor", F_ATTR, nullptr},
    {u"html.link", F_ATTR, nullptr},     {u"html.linktarget", F_ATTR, nullptr},
    {u"html.linkargs", F_TEXT, nullptr}, {u"html.appendedhtml", F_ATTR, nullptr},
    {u"stretch", F_FAIL, nullptr},
};
const Answer button_answers[] = {
    {u"action", F_ATTR, nullptr},           {u"color", F_ATTR, nullptr},
    {u"filename", F_ATTR, nullptr},         {u"htextalign", F_ATTR, nullptr},
    {u"page", F_ATTR, nullptr},             {u"rotation", F_ATTR, nullptr},
    {u"text", F_ATTR, nullptr},             {u"transparentcolor", F_ATTR, nullptr},
    {u"vtextalign", F_ATTR, nullptr},       {u"defaultpicture", F_FLAG, nullptr},
    {u"suppresseventprocessing", F_FLAG, nullptr}, {u"border", F_FAIL, nullptr},
};
const Answer compute_answers[] = {
    {u"expression", F_ATTR, nullptr},   {u"color", F_ATTR, nullptr},
    {u"format", F_ATTR, nullptr},       {u"alignment", F_ATTR, nullptr},
    {u"border", F_ATTR, nullptr},       {u"accent", F_ATTR, u"border"},
    {u"coltype", F_SPECIAL, nullptr},   {u"width.autosize", F_RICH_FLAG, nullptr},
    {u"lineremove", F_RICH_YESNO, nullptr}, {u"multiline", F_RICH_YESNO, nullptr},
    {u"crosstab.repeat", F_FAIL, nullptr}, HTML_ANSWERS,
};
const Answer text_answers[] = {
    {u"color", F_ATTR, nullptr},  {u"alignment", F_ATTR, nullptr},
    {u"text", F_ATTR, nullptr},   {u"border", F_ATTR, nullptr},
    {u"accent", F_ATTR, u"border"}, HTML_ANSWERS,
};
const Answer roundrectangle_answers[] = {
    {u"ellipseheight", F_ATTR, nullptr},
    {u"ellipsewidth", F_ATTR, nullptr},
};
const Answer line_answers[] = {
    {u"x1", F_ATTR, nullptr}, {u"x2", F_ATTR, nullptr},
    {u"y1", F_ATTR, nullptr}, {u"y2", F_ATTR, nullptr},
};
const Answer tableblob_answers[] = {
    {u"border", F_ATTR, nullptr},      {u"clientname", F_ATTR, nullptr},
    {u"oleclass", F_ATTR, nullptr},    {u"template", F_ATTR, nullptr},
    {u"id", F_NUMBER, nullptr},        {u"keyclause", F_ESCAPED, nullptr},
    {u"table", F_ESCAPED, nullptr},    {u"hidesnaked", F_FAIL, nullptr},
};
const Answer ole_answers[] = {
    {u"activation", F_NUMBER, nullptr},  {u"binaryindex", F_NUMBER, nullptr},
    {u"contentsallowed", F_NUMBER, nullptr}, {u"displaytype", F_NUMBER, nullptr},
    {u"linkupdateoptions", F_NUMBER, nullptr}, {u"range", F_NUMBER, nullptr},
    {u"groupby", F_ATTR, nullptr},      {u"target", F_ATTR, nullptr},
    {u"clientname", F_TEXT, nullptr},   {u"border", F_FAIL, nullptr},
    {u"sizetodisplay", F_FAIL, nullptr},
};
const Answer groupbox_answers[] = {
    {u"border", F_ATTR, nullptr}, {u"color", F_ATTR, nullptr},
    {u"text", F_ATTR, nullptr},   {u"righttoleft", F_FAIL, nullptr},
};
const Answer report_answers[] = {
    {u"border", F_ATTR, nullptr},       {u"criteria", F_TEXT, nullptr},
    {u"dataobject", F_TEXT, nullptr},   {u"newpage", F_YESNO, nullptr},
    {u"trail_footer", F_YESNO, nullptr}, {u"nest_arguments", F_SPECIAL, nullptr},
    {u"hidesnaked", F_FAIL, nullptr},
};

/* The shared groups, in the order a type searches and lists them. */
enum Group : uint8_t { G_NONE, G_BACKGROUND, G_BRUSH, G_PEN, G_FONT };

struct GroupTable {
  const GFKeywordEntry* entries;
  const int16_t* count;
};
const GroupTable group_tables[] = {{nullptr, nullptr},
                                   {gfKwBackground, &gfKwBackgroundCount},
                                   {gfKwBrush, &gfKwBrushCount},
                                   {gfKwPen, &gfKwPenCount},
                                   {gfKwFont, &gfKwFontCount}};

#define ANSWERS(list) list, (int16_t)(sizeof list / sizeof list[0])

/* Each type: its type word, keyword table, descriptor rows, groups and own answers. */
struct TypeInfo {
  int16_t type;
  const WCHAR* word;
  const GFKeywordEntry* entries;
  const int16_t* count;
  const GFAttrTable* rows;
  Group groups[3];
  const Answer* own;
  int16_t own_count;
};

const TypeInfo types[] = {
    {GF_OBJ_BITMAP, u"bitmap", gfKwBitmap, &gfKwBitmapCount, &gfBitmapRows, {}, ANSWERS(bitmap_answers)},
    {GF_OBJ_COMPUTE, u"compute", gfKwCompute, &gfKwComputeCount, &gfComputeRows,
     {G_BACKGROUND, G_FONT}, ANSWERS(compute_answers)},
    {GF_OBJ_ELLIPSE, u"ellipse", gfKwEllipse, &gfKwEllipseCount, &gfBoxRows,
     {G_BACKGROUND, G_BRUSH, G_PEN}, nullptr, 0},
    {GF_OBJ_LINE, u"line", gfKwLine, &gfKwLineCount, &gfLineRows, {G_BACKGROUND, G_PEN},
     ANSWERS(line_answers)},
    {GF_OBJ_RECTANGLE, u"rectangle", gfKwRectangle, &gfKwRectangleCount, &gfBoxRows,
     {G_BACKGROUND, G_BRUSH, G_PEN}, nullptr, 0},
    {GF_OBJ_ROUNDRECTANGLE, u"roundrectangle", gfKwRoundrectangle, &gfKwRoundrectangleCount,
     &gfRoundRectangleRows, {G_BACKGROUND, G_BRUSH, G_PEN}, ANSWERS(roundrectangle_answers)},
    {GF_OBJ_TEXT, u"text", gfKwText, &gfKwTextCount, &gfTextRows, {G_BACKGROUND, G_FONT},
     ANSWERS(text_answers)},
    {GF_OBJ_TABLEBLOB, u"tableblob", gfKwTableblob, &gfKwTableblobCount, &gfTableBlobRows, {},
     ANSWERS(tableblob_answers)},
    {GF_OBJ_GRAPH, u"graph", gfKwGraph, &gfKwGraphCount, &gfGraphRows, {}, nullptr, 0},
    {GF_OBJ_REPORT, u"report", gfKwReport, &gfKwReportCount, &gfReportRows, {},
     ANSWERS(report_answers)},
    {GF_OBJ_OLE, u"ole", gfKwOle, &gfKwOleCount, &gfOleRows, {}, ANSWERS(ole_answers)},
    {GF_OBJ_BUTTON, u"button", gfKwButton, &gfKwButtonCount, &gfButtonRows,
     {G_BACKGROUND, G_FONT}, ANSWERS(button_answers)},
    {GF_OBJ_GROUPBOX, u"groupbox", gfKwGroupbox, &gfKwGroupboxCount, &gfGroupBoxRows,
     {G_BACKGROUND, G_FONT}, ANSWERS(groupbox_answers)},
};

const TypeInfo* type_info(int type) {
  for (const TypeInfo& t : types)
    if (t.type == type) return &t;
  return nullptr;
}

/* The rest of text after prefix, or NULL when text does not begin with it (both lower
 * case). */
const WCHAR* after_prefix(const WCHAR* text, const WCHAR* prefix) {
  while (*prefix && *text == *prefix) text++, prefix++;
  return *prefix ? nullptr : text;
}

const Answer* find_answer(const Answer* list, int16_t count, const WCHAR* keyword) {
  for (int16_t i = 0; i < count; i++)
    if (!lstrcmpW(list[i].keyword, keyword)) return &list[i];
  return nullptr;
}

}  // namespace

/* ---- Answers through the rows ------------------------------------------------------------ */

/* Answers a keyword in a form that reads one descriptor row; 1 when no row of that name
 * is among rows (a fault of the tables, which the keyword walk of the tests finds). */
static int answer_row(GFDescribeContext* d, const GFAttrTable* rows, const void* record,
                      const WCHAR* name, Form form) {
  const void* at = nullptr;
  const GFAttrDesc* row = gfDescribeFindRow(rows, record, name, &at);
  if (!row) return 1;
  switch (form) {
    case F_ATTR: gfAnswerAttr(d, (const GFAttrValue*)gfAttrGetPtr(row, at)); return 0;
    case F_TEXT: {
      const WCHAR* text = (const WCHAR*)gfAttrGetPtr(row, at);
      gfAnswerText(d, text ? text : u"?");
      return 0;
    }
    case F_ESCAPED: gfAnswerEscaped(d, (const WCHAR*)gfAttrGetPtr(row, at)); return 0;
    case F_FLAG: case F_RICH_FLAG: gfAnswerFlag(d, gfAttrGetInt(row, at)); return 0;
    case F_YESNO: case F_RICH_YESNO: gfAnswerYesNo(d, gfAttrGetInt(row, at)); return 0;
    case F_NUMBER: gfAnswerNumber(d, gfAttrGetInt(row, at)); return 0;
    default: return 1;
  }
}

void gfDescribeBandName(GFDescribeContext* d, const GFObject* o) {
  const GFControl* c = d->control;
  const GFBand* b = o ? o->band : nullptr;
  WCHAR name[32] = u"?";
  if (!b) {
  } else if (b == c->detail_band) {
    lstrcpyW(name, u"detail");
  } else if (b == c->footer_band) {
    lstrcpyW(name, u"footer");
  } else if (b == c->summary_band) {
    lstrcpyW(name, u"summary");
  } else if (b == c->background_band) {
    lstrcpyW(name, u"background");
  } else if (b == c->foreground_band) {
    lstrcpyW(name, u"foreground");
  } else {
    const GFBand* first = c->header_band;
    while (first && first->prev) first = first->prev;
    for (const GFBand* h = first; h; h = h->next)
      if (h == b) {
        if (!first->next) lstrcpyW(name, u"header");
        else qx_snprintfW(name, 32, u"header[%d]", h->level + 1);
      }
    int n = 1;
    for (const GFGroup* g = c->groups; g; g = g->next, n++) {
      if (b == &g->header) qx_snprintfW(name, 32, u"header.%d", n);
      if (b == &g->trailer) qx_snprintfW(name, 32, u"trailer.%d", n);
    }
  }
  gfAnswerText(d, name);
}

int gfDescribeCommon(GFDescribeContext* d, GFObject* o, const GFAttrTable* rows,
                     const WCHAR* attribute) {
  const Answer* a = find_answer(common_answers, (int16_t)(sizeof common_answers / sizeof common_answers[0]),
                                attribute);
  if (!a) return -1;
  if (a->form != F_SPECIAL) return answer_row(d, rows, o, a->row ? a->row : a->keyword, a->form);
  if (!lstrcmpW(attribute, u"band")) {
    gfDescribeBandName(d, o);
  } else if (!lstrcmpW(attribute, u"name")) {
    gfAnswerText(d, o->name ? o->name : u"?");
  } else if (!lstrcmpW(attribute, u"slideup")) {
    gfAnswerText(d, o->flags & GF_OF_SLIDEUP_ALLABOVE        ? u"allabove"
                    : o->flags & GF_OF_SLIDEUP_DIRECTLYABOVE ? u"directlyabove"
                                                             : u"no");
  } else if (!lstrcmpW(attribute, u"visible")) {
    if (o->visible) gfAnswerAttr(d, o->visible);
    else gfAnswerText(d, u"1");
  } else {
    return -1;                            /* type and attributes: the type's own */
  }
  return 0;
}

int gfDescribeGroup(GFDescribeContext* d, GFObject* o, const GFAttrTable* rows,
                    const GFKeywordEntry* table, int16_t count, const WCHAR* attribute) {
  if (gfKeywordLookup(attribute, table, count) < 0) return -1;
  return answer_row(d, rows, o, attribute, F_ATTR) ? -1 : 0;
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

/* The display-attribute prefixes and the text part each selects. */
typedef const GFGraphTextAttrs* (*GraphPart)(const GFGraphObject* g);
static const struct {
  const WCHAR* prefix;
  GraphPart part;
} dispattr_prefixes[] = {
    {u"category.dispattr.", [](const GFGraphObject* g) { return &g->category_axis.text; }},
    {u"category.labeldispattr.", [](const GFGraphObject* g) { return &g->category_axis.label_text; }},
    {u"values.dispattr.", [](const GFGraphObject* g) { return &g->values_axis.text; }},
    {u"values.labeldispattr.", [](const GFGraphObject* g) { return &g->values_axis.label_text; }},
    {u"series.dispattr.", [](const GFGraphObject* g) { return &g->series_axis.text; }},
    {u"series.labeldispattr.", [](const GFGraphObject* g) { return &g->series_axis.label_text; }},
    {u"title.dispattr.", [](const GFGraphObject* g) { return &g->title_text; }},
    {u"legend.dispattr.", [](const GFGraphObject* g) { return &g->legend_text; }},
    {u"pie.dispattr.", [](const GFGraphObject* g) { return &g->pie_text; }},
};

static void graph_attribute_names(GFDescribeContext* d) {
  gfAnswerSeparator(d);
  WCHAR word[GF_DESCRIBE_NAME_MAX + 1];
  VM_HEAP heap = d->out_heap;
  for (int16_t i = 0; i < gfKwGraphCount; i++) {
    if (i) gfTextAppendChar(heap, d->out_group, &d->text, &d->capacity, &d->length, u'\t');
    lstrcpynW(word, gfKwGraph[i].keyword, GF_DESCRIBE_NAME_MAX + 1);
    gfTextAppend(heap, d->out_group, &d->text, &d->capacity, &d->length, CharLowerW(word));
  }
  for (const auto& p : dispattr_prefixes)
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
  static const struct {
    const WCHAR* prefix;
    GFGraphAxis GFGraphObject::*axis;
  } axes[] = {{u"category.", &GFGraphObject::category_axis},
              {u"series.", &GFGraphObject::series_axis},
              {u"values.", &GFGraphObject::values_axis}};
  for (const auto& a : axes) {
    const WCHAR* word = after_prefix(attribute, a.prefix);
    if (!word) continue;
    if (!lstrcmpW(word, u"sort")) return -1;  /* the graph's own sort rows */
    return answer_row(d, &gfGraphAxisRows, &(g->*a.axis), word, F_ATTR) ? -1 : 0;
  }
  return -1;
}

static int describe_graph(GFDescribeContext* d, GFGraphObject* g, const WCHAR* attribute) {
  if (gfKeywordLookup(attribute, gfKwGraph, gfKwGraphCount) < 0) {
    for (const auto& p : dispattr_prefixes) {
      const WCHAR* word = after_prefix(attribute, p.prefix);
      if (!word) continue;
      if (gfKeywordLookup(word, gfKwGraphText, gfKwGraphTextCount) < 0) return 1;
      return answer_row(d, &gfGraphTextRows, p.part(g), word, F_ATTR);
    }
    return 1;
  }
  if (!lstrcmpW(attribute, u"attributes")) {
    graph_attribute_names(d);
    return 0;
  }
  if (!lstrcmpW(attribute, u"type")) {
    gfAnswerText(d, u"graph");
    return 0;
  }
  if (!lstrcmpW(attribute, u"range")) return answer_row(d, &gfGraphRows, g, attribute, F_NUMBER);
  if (!lstrcmpW(attribute, u"sizetodisplay")) return answer_row(d, &gfGraphRows, g, attribute, F_FLAG);
  int common = gfDescribeCommon(d, g, &gfGraphRows, attribute);
  if (common >= 0) return common;
  int axis = graph_axis_keyword(d, g, attribute);
  if (axis >= 0) return axis;
  return answer_row(d, &gfGraphRows, g, attribute, F_ATTR);
}

/* ---- The reader of a drawing object ----------------------------------------------------------- */

int gfDescribeObject(GFDescribeContext* d, GFObject* o, const WCHAR* attribute) {
  if (o->type == GF_OBJ_GRAPH) return describe_graph(d, (GFGraphObject*)o, attribute);
  const TypeInfo* t = type_info(o->type);
  if (!t) return 1;
  for (Group g : t->groups) {
    if (g == G_NONE) break;
    int r = gfDescribeGroup(d, o, t->rows, group_tables[g].entries, *group_tables[g].count,
                            attribute);
    if (r >= 0) return r;
  }
  if (gfKeywordLookup(attribute, t->entries, *t->count) < 0) return 1;
  if (!lstrcmpW(attribute, u"attributes")) {
    gfDescribeAttrNames(d, t->entries, *t->count, 1);
    for (Group g : t->groups)
      if (g != G_NONE) gfDescribeAttrNames(d, group_tables[g].entries, *group_tables[g].count, 0);
    return 0;
  }
  if (!lstrcmpW(attribute, u"type")) {
    gfAnswerText(d, t->word);
    return 0;
  }
  const Answer* a = find_answer(t->own, t->own_count, attribute);
  if (!a) {
    int common = gfDescribeCommon(d, o, t->rows, attribute);
    return common < 0 ? 1 : common;
  }
  bool rich = d->control->processing == GF_STYLE_RICHTEXT;
  switch (a->form) {
    case F_FAIL: return 1;
    case F_RICH_FLAG: case F_RICH_YESNO:
      if (!rich) return 1;
      break;
    case F_SPECIAL:
      if (o->type == GF_OBJ_REPORT) answer_nest_arguments(d, (GFReportObject*)o);
      else answer_coltype(d, (GFComputeObject*)o);
      return 0;
    default: break;
  }
  return answer_row(d, t->rows, o, a->row ? a->row : a->keyword, a->form);
}
