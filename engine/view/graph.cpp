/* graph.cpp - the graph glue: loads the graph library and checks its entry points, turns a
 * graph object and the rows it covers into library calls (settings, axes, text parts, then
 * one series after another of grouped items), keeps or rebuilds the library graph, and
 * destroys it when the rows change. */
#include "view/graph.h"

#include <string.h>

#include <algorithm>

#include "data/data.h"
#include "data/reports.h"
#include "model/events.h"
#include "view/layout.h"
#include "view/paint.h"
#include "view/view.h"

/* ---- The library -------------------------------------------------------------------------
 * Every entry point the glue resolves; a library that lacks one of them is not used. */
#define GF_BGR_ENTRIES(E)                                                                       \
  E(BGR_CreateGraph) E(BGR_ReCreateGraph) E(BGR_DestroyGraph) E(BGR_ShowGraph)                  \
  E(BGR_ShowGraphDirect) E(BGR_SetGraphType) E(BGR_SetBorder) E(BGR_SetAllColors)               \
  E(BGR_SetAllBkColors) E(BGR_SetShadeColor) E(BGR_SetColor) E(BGR_SetBkColor)                  \
  E(BGR_SetPerspective) E(BGR_SetRotation) E(BGR_SetDepth) E(BGR_SetElevation) E(BGR_SetGap)    \
  E(BGR_SetOverlap) E(BGR_SetTitle) E(BGR_SetLegend) E(BGR_SetDisplayAttributes)                \
  E(BGR_SetFontHeight) E(BGR_GetFontHeight) E(BGR_SetSeriesSort) E(BGR_SetCategorySort)         \
  E(BGR_SetSeriesDataType) E(BGR_SetCategoryDataType) E(BGR_SetValueDataType)                   \
  E(BGR_SetAxisAutoScale) E(BGR_SetAxisMajorDivs) E(BGR_SetAxisMinorDivs)                       \
  E(BGR_SetAxisLabelEveryN) E(BGR_SetAxisShadeBackEdge) E(BGR_SetAxisLabel) E(BGR_SetAxisFrame) \
  E(BGR_SetAxisPrimaryLine) E(BGR_SetAxisSecondaryLine) E(BGR_SetAxisMajorGridLine)             \
  E(BGR_SetAxisMinorGridLine) E(BGR_SetAxisOriginLine) E(BGR_SetAxisDropLines)                  \
  E(BGR_SetAxisMajorTic) E(BGR_SetAxisMinorTic) E(BGR_SetAxisMinVal) E(BGR_SetAxisMaxVal)       \
  E(BGR_SetAxisMinMaxVal) E(BGR_SetAxisMinValDateTime) E(BGR_SetAxisMaxValDateTime)             \
  E(BGR_SetAxisMinMaxValDateTime) E(BGR_SetAxisMinMaxValString) E(BGR_SetAxisRoundTo)           \
  E(BGR_SetAxisRoundToUnit) E(BGR_SetAxisScaleType) E(BGR_SetAxisValueType)                     \
  E(BGR_SetAxisValues) E(BGR_CreateSeries) E(BGR_DestroySeries) E(BGR_InsertItemObData)         \
  E(BGR_SetItemNull)

namespace {

struct GraphLibrary {
  HMODULE module;                         /* NULL: not loaded */
#define GF_BGR_POINTER(name) decltype(&::name) name;
  GF_BGR_ENTRIES(GF_BGR_POINTER)
#undef GF_BGR_POINTER
};
static_assert(sizeof(GraphLibrary) == sizeof(void*) * 60, "59 entry points and the module");
GraphLibrary bgr;                         /* process-wide, like the library itself */
const WCHAR* library_name = u"qxbgr25.dll";

/* One entry of a graph object's handle array: the second word is the library's graph. */
struct GraphBlock {
  intptr_t reserved;
  HBGRAPH graph;
};

/* The run-state words of a graph object: handle array, its count, graph flags. */
GraphBlock** handles(GFGraphObject* g) { return (GraphBlock**)g->run_state[0]; }
int32_t handle_count(GFGraphObject* g) { return (int32_t)(intptr_t)g->run_state[1]; }
uint32_t flags(GFGraphObject* g) { return (uint32_t)(uintptr_t)g->run_state[2]; }
void set_handles(GFGraphObject* g, GraphBlock** array, int32_t count) {
  g->run_state[0] = array;
  g->run_state[1] = (void*)(intptr_t)count;
}
void set_flag(GFGraphObject* g, uint32_t bit, bool on) {
  uint32_t f = on ? flags(g) | bit : flags(g) & ~bit;
  g->run_state[2] = (void*)(uintptr_t)f;
}

/* The library's graph of a graph object, 0 when it has none. */
HBGRAPH first_graph(GFGraphObject* g) {
  return handle_count(g) > 0 && handles(g)[0] ? handles(g)[0]->graph : nullptr;
}

COLORREF resolve_color(int32_t value) { return gfResolveColor((uint32_t)value); }
/* A colour resolved unless it carries the transparent bit, which the library reads. */
COLORREF resolve_unless_transparent(int32_t value) {
  return ((uint32_t)value & BGR_TRANSPARENT) ? (COLORREF)value : resolve_color(value);
}

int32_t int_attr(const GFEvalContext* at, GFAttrValue* root) {
  return root ? gfEvalIntAttr(at, root) : 0;
}

/* A font height attribute in pixels for dc and the target the graph is built for: positive
 * heights are control units, negative ones points, scaled by the zoom and the preview zoom. */
int32_t font_height(const GFEvalContext* at, GFAttrValue* root, HDC dc, const GFOutputTarget* target) {
  GFControl* control = at->control;
  int32_t h = int_attr(at, root);
  if (h >= 0) return gfUnitsToPixelsY(control, target, h);
  int64_t pixels = (int64_t)h * GetDeviceCaps(dc, LOGPIXELSY) / 72;
  if (control->zoom) pixels = pixels * control->zoom / 100;
  if (target->sheet && control->preview_zoom)
    pixels = pixels * control->preview_zoom / 100;
  return (int32_t)pixels;
}

/* The LOGFONT of a text part's font attributes for dc and target. */
void text_font(const GFEvalContext* at, GFGraphTextAttrs* t, HDC dc, const GFOutputTarget* target, LOGFONTW* lf) {
  memset(lf, 0, sizeof *lf);
  GFAttrValue** f = t->font;
  lf->lfHeight = f[GF_FONT_HEIGHT] ? font_height(at, f[GF_FONT_HEIGHT], dc, target) : 0;
  lf->lfWidth = int_attr(at, f[GF_FONT_WIDTH]);
  lf->lfEscapement = int_attr(at, f[GF_FONT_ESCAPEMENT]);
  lf->lfOrientation = int_attr(at, f[GF_FONT_ORIENTATION]);
  lf->lfWeight = f[GF_FONT_WEIGHT] ? int_attr(at, f[GF_FONT_WEIGHT]) : FW_NORMAL;
  lf->lfItalic = int_attr(at, f[GF_FONT_ITALIC]) ? 1 : 0;
  lf->lfUnderline = int_attr(at, f[GF_FONT_UNDERLINE]) ? 1 : 0;
  lf->lfStrikeOut = int_attr(at, f[GF_FONT_STRIKETHROUGH]) ? 1 : 0;
  lf->lfCharSet = (BYTE)int_attr(at, f[GF_FONT_CHARSET]);
  lf->lfPitchAndFamily =
      (BYTE)((int_attr(at, f[GF_FONT_PITCH]) & 0x3) | (int_attr(at, f[GF_FONT_FAMILY]) << 4));
  const WCHAR* face = f[GF_FONT_FACE] ? gfEvalStringAttr(at, f[GF_FONT_FACE]) : nullptr;
  if (face) lstrcpynW(lf->lfFaceName, face, LF_FACESIZE);
}

/* The text parts by the library's numbers 1 to 9. */
GFGraphTextAttrs* text_part(GFGraphObject* g, int which) {
  switch (which) {
    case BGR_TEXT_TITLE: return &g->title_text;
    case BGR_TEXT_SERIES_LABEL: return &g->series_axis.label_text;
    case BGR_TEXT_CATEGORY_LABEL: return &g->category_axis.label_text;
    case BGR_TEXT_VALUES_LABEL: return &g->values_axis.label_text;
    case BGR_TEXT_SERIES_AXIS: return &g->series_axis.text;
    case BGR_TEXT_CATEGORY_AXIS: return &g->category_axis.text;
    case BGR_TEXT_VALUES_AXIS: return &g->values_axis.text;
    case BGR_TEXT_LEGEND: return &g->legend_text;
    default: return &g->pie_text;
  }
}

void send_font_heights(const GFEvalContext* at, GFGraphObject* g, HBGRAPH graph, HDC dc,
                       const GFOutputTarget* target) {
  for (int which = BGR_TEXT_TITLE; which <= BGR_TEXT_PIE; which++)
    bgr.BGR_SetFontHeight(graph, which,
                          font_height(at, text_part(g, which)->font[GF_FONT_HEIGHT], dc, target));
}

void send_display_attributes(const GFEvalContext* at, HBGRAPH graph, int which, GFGraphTextAttrs* t,
                             HDC dc, const GFOutputTarget* target) {
  BGR_DISPATTR a;
  memset(&a, 0, sizeof a);
  a.text_color = resolve_color(int_attr(at, t->text_color));
  a.back_color = resolve_unless_transparent(int_attr(at, t->back_color));
  a.autosize = int_attr(at, t->autosize);
  int32_t alignment = int_attr(at, t->alignment);
  a.alignment = alignment == 1 ? 2 : alignment == 2 ? 1 : 0;
  text_font(at, t, dc, target, &a.font);
  a.format = t->format ? gfEvalStringAttr(at, t->format) : nullptr;
  a.display_expression = t->display_expression ? gfEvalStringAttr(at, t->display_expression) : nullptr;
  bgr.BGR_SetDisplayAttributes(graph, which, &a);
}

/* The entry of a list attribute for index i, the last one past its end; NULL when none. */
GFAttrValue* list_item(GFAttrValue* list, int i) {
  if (!list || list->item_count <= 0 || !list->items) return nullptr;
  return list->items[i < list->item_count ? i : list->item_count - 1];
}

/* ---- Axes ---------------------------------------------------------------------------------- */

typedef int (*AxisIntSetter)(HBGRAPH, int, int);

void setup_axis(const GFEvalContext* at, HBGRAPH graph, int axis, GFAttrValue* list, GFGraphAxis* x) {
  if (!list || list->item_count <= 0) return;
  int16_t cls = gfExprResultClass(list->items[0]);
  int type = cls == GF_CLASS_STRING || cls == GF_CLASS_BOOLEAN ? 1
             : cls == GF_CLASS_NUMBER                         ? 2
             : cls == GF_CLASS_TIME                           ? 5
             : cls == GF_CLASS_DATE                           ? 3
                                                              : 0;
  (axis == BGR_AXIS_SERIES     ? bgr.BGR_SetSeriesDataType
   : axis == BGR_AXIS_CATEGORY ? bgr.BGR_SetCategoryDataType
                               : bgr.BGR_SetValueDataType)(graph, type);
  GFAttrValue** s = x->slots;
  /* the words sent as they are, in the order the library receives them */
  const struct {
    int slot;
    AxisIntSetter set;
  } words[] = {{GF_AXIS_AUTOSCALE, bgr.BGR_SetAxisAutoScale},
               {GF_AXIS_DROPLINES, bgr.BGR_SetAxisDropLines},
               {GF_AXIS_FRAME, bgr.BGR_SetAxisFrame}};
  for (const auto& w : words)
    if (s[w.slot]) w.set(graph, axis, int_attr(at, s[w.slot]));
  if (s[GF_AXIS_LABEL]) bgr.BGR_SetAxisLabel(graph, axis, gfEvalStringAttr(at, s[GF_AXIS_LABEL]));
  if (s[GF_AXIS_MAJORDIVISIONS]) bgr.BGR_SetAxisMajorDivs(graph, axis, int_attr(at, s[GF_AXIS_MAJORDIVISIONS]));
  if (s[GF_AXIS_MAJORGRIDLINE]) bgr.BGR_SetAxisMajorGridLine(graph, axis, int_attr(at, s[GF_AXIS_MAJORGRIDLINE]));
  if (s[GF_AXIS_MAJORTIC]) bgr.BGR_SetAxisMajorTic(graph, axis, int_attr(at, s[GF_AXIS_MAJORTIC]));
  /* value limits: the null number goes to the library as 0 */
  auto number = [&](GFAttrValue* root) {
    double v = gfEvalDoubleAttr(at, root);
    return v == GF_NULL_NUMBER ? 0.0 : v;
  };
  if (s[GF_AXIS_MAXIMUMVALUE] && s[GF_AXIS_MINIMUMVALUE]) {
    double lo = number(s[GF_AXIS_MINIMUMVALUE]), hi = number(s[GF_AXIS_MAXIMUMVALUE]);
    bgr.BGR_SetAxisMinMaxVal(graph, axis, &lo, &hi);
  } else if (s[GF_AXIS_MAXIMUMVALUE]) {
    double hi = number(s[GF_AXIS_MAXIMUMVALUE]);
    bgr.BGR_SetAxisMaxVal(graph, axis, &hi);
  } else if (s[GF_AXIS_MINIMUMVALUE]) {
    double lo = number(s[GF_AXIS_MINIMUMVALUE]);
    bgr.BGR_SetAxisMinVal(graph, axis, &lo);
  }
  GFDateTime hi{}, lo{};
  bool has_hi = false, has_lo = false;
  if (s[GF_AXIS_MAXVALDATETIME]) hi = gfEvalDatetimeAttr(at, s[GF_AXIS_MAXVALDATETIME]), has_hi = hi.year != GF_NO_DATE;
  if (s[GF_AXIS_MINVALDATETIME]) lo = gfEvalDatetimeAttr(at, s[GF_AXIS_MINVALDATETIME]), has_lo = lo.year != GF_NO_DATE;
  if (has_hi && has_lo) {
    bgr.BGR_SetAxisMinMaxValDateTime(graph, axis, &lo, &hi);
  } else {
    if (has_hi) bgr.BGR_SetAxisMaxValDateTime(graph, axis, &hi);
    if (has_lo) bgr.BGR_SetAxisMinValDateTime(graph, axis, &lo);
  }
  const struct {
    int slot;
    AxisIntSetter set;
  } lines[] = {{GF_AXIS_MINORDIVISIONS, bgr.BGR_SetAxisMinorDivs},
               {GF_AXIS_MINORGRIDLINE, bgr.BGR_SetAxisMinorGridLine},
               {GF_AXIS_ORIGINLINE, bgr.BGR_SetAxisOriginLine},
               {GF_AXIS_PRIMARYLINE, bgr.BGR_SetAxisPrimaryLine},
               {GF_AXIS_SECONDARYLINE, bgr.BGR_SetAxisSecondaryLine},
               {GF_AXIS_MINORTIC, bgr.BGR_SetAxisMinorTic}};
  for (const auto& l : lines)
    if (s[l.slot]) l.set(graph, axis, int_attr(at, s[l.slot]));
  if (s[GF_AXIS_ROUNDTO]) bgr.BGR_SetAxisRoundTo(graph, axis, number(s[GF_AXIS_ROUNDTO]));
  if (s[GF_AXIS_ROUNDTOUNIT]) {
    int32_t unit = int_attr(at, s[GF_AXIS_ROUNDTOUNIT]);
    bgr.BGR_SetAxisRoundToUnit(graph, axis, unit >= 1 && unit <= 7 ? unit : 0);
  }
  if (s[GF_AXIS_SCALETYPE]) {
    int32_t t = int_attr(at, s[GF_AXIS_SCALETYPE]);
    bgr.BGR_SetAxisScaleType(graph, axis, t == 2 ? 1 : t == 3 ? 2 : 0);
  }
  if (s[GF_AXIS_SCALEVALUE]) {
    int32_t t = int_attr(at, s[GF_AXIS_SCALEVALUE]);
    bgr.BGR_SetAxisValueType(graph, axis, t == 2 ? 1 : t == 3 ? 2 : t == 4 ? 3 : 0);
  }
  if (s[GF_AXIS_SHADEBACKEDGE]) bgr.BGR_SetAxisShadeBackEdge(graph, axis, int_attr(at, s[GF_AXIS_SHADEBACKEDGE]));
  if (s[GF_AXIS_DISPLAYEVERYNLABELS])
    bgr.BGR_SetAxisLabelEveryN(graph, axis, int_attr(at, s[GF_AXIS_DISPLAYEVERYNLABELS]));
}

void axis_text_and_sort(const GFEvalContext* at, GFGraphObject* g, HBGRAPH graph, int axis,
                        GFAttrValue* list, HDC dc, const GFOutputTarget* target) {
  if (!list || list->item_count <= 0) return;
  static const int parts[3][2] = {{BGR_TEXT_SERIES_AXIS, BGR_TEXT_SERIES_LABEL},
                                  {BGR_TEXT_CATEGORY_AXIS, BGR_TEXT_CATEGORY_LABEL},
                                  {BGR_TEXT_VALUES_AXIS, BGR_TEXT_VALUES_LABEL}};
  for (int which : parts[axis]) send_display_attributes(at, graph, which, text_part(g, which), dc, target);
  GFAttrValue* sort = axis == BGR_AXIS_SERIES ? g->series_sort : axis == BGR_AXIS_CATEGORY ? g->category_sort : nullptr;
  if (!sort) return;
  int32_t code = int_attr(at, sort);
  (axis == BGR_AXIS_SERIES ? bgr.BGR_SetSeriesSort : bgr.BGR_SetCategorySort)(graph, code == 1 || code == 2 ? code : 0);
}

/* ---- Row comparison -------------------------------------------------------------------------- */

int compare_null_first(bool a_null, bool b_null) { return a_null ? (b_null ? 0 : -1) : 1; }

/* Compares the values of one key expression in rows a and b by the kind of its root. */
int compare_key(GFEvalContext ctx, GFAttrValue* key, int32_t a, int32_t b) {
  GFEvalContext ca = ctx, cb = ctx;
  ca.row = a;
  cb.row = b;
  switch (key->kind) {
    case GF_ATTR_NUMBER: {
      double x = gfEvalNumber(key, &ca), y = gfEvalNumber(key, &cb);
      bool xn = x == GF_NULL_NUMBER || x != x, yn = y == GF_NULL_NUMBER || y != y;
      if (xn || yn) return compare_null_first(xn, yn);
      return x < y ? -1 : x > y;
    }
    case GF_ATTR_STRING:
    case GF_ATTR_FORMAT: {
      GFRefString* x = gfEvalString(key, &ca);
      GFRefString* y = gfEvalString(key, &cb);
      int order = !x || !y ? compare_null_first(!x, !y) : lstrcmpW(x->text, y->text);
      gfRefStringRelease(ctx.control, x);
      gfRefStringRelease(ctx.control, y);
      return order;
    }
    case GF_ATTR_DATE:
    case GF_ATTR_TIME:
    case GF_ATTR_DATETIME: {
      GFDateTime x, y;
      gfEvalDatetime(&x, key, &ca);
      gfEvalDatetime(&y, key, &cb);
      bool xn = x.year == GF_NO_DATE && x.hour == GF_NO_TIME;
      bool yn = y.year == GF_NO_DATE && y.hour == GF_NO_TIME;
      if (xn || yn) return compare_null_first(xn, yn);
      if (x.year == GF_NO_DATE || y.year == GF_NO_DATE) {
        if (x.year != y.year) return x.year == GF_NO_DATE ? -1 : 1;
        if (x.hour == GF_NO_TIME || y.hour == GF_NO_TIME) return compare_null_first(x.hour == GF_NO_TIME, y.hour == GF_NO_TIME);
        return gfCompareTime(&x, &y);
      }
      if (x.hour == GF_NO_TIME && y.hour == GF_NO_TIME) return gfCompareDate(&x, &y);
      return gfCompareDatetime(&x, &y);
    }
    default: return 0;  /* booleans, integers and other kinds never separate rows */
  }
}

}  // namespace

extern "C" int gfGraphSortCmp(void* context, const void* a, const void* b) {
  GFGraphSortContext* c = (GFGraphSortContext*)context;
  GFGraphObject* g = c->graph;
  int32_t ra = (int32_t)(intptr_t)a, rb = (int32_t)(intptr_t)b;
  if (g->series && g->series->item_count > 0) {
    GFAttrValue* key = list_item(g->series, c->series_index);
    int order = key ? compare_key(c->eval, key, ra, rb) : 0;
    if (order) {
      c->series_changed = 1;
      return order;
    }
  }
  GFAttrValue* key = list_item(g->category, c->series_index);
  return key ? compare_key(c->eval, key, ra, rb) : 0;
}

namespace {

/* ---- Items ---------------------------------------------------------------------------------- */

/* One evaluated half of an item: the data the item part points at. */
struct ItemValue {
  double number;
  GFDateTime datetime;
  GFRefString* text;
  BGR_ITEMPART part;
};

void evaluate_part(GFAttrValue* root, const GFEvalContext* ctx, ItemValue* v) {
  memset(v, 0, sizeof *v);
  bool null = false;
  int16_t cls = gfExprResultClass(root);
  if (cls == GF_CLASS_NUMBER) {
    v->number = gfEvalNumber(root, ctx);
    null = v->number == GF_NULL_NUMBER;
    v->part = BGR_ITEMPART{&v->number, 0, BGR_DATA_DOUBLE};
  } else if (cls == GF_CLASS_TIME || cls == GF_CLASS_DATE) {
    gfEvalDatetime(&v->datetime, root, ctx);
    null = cls == GF_CLASS_TIME ? v->datetime.hour == GF_NO_TIME : v->datetime.year == GF_NO_DATE;
    v->part = BGR_ITEMPART{&v->datetime, 0, (uint16_t)(cls == GF_CLASS_TIME ? BGR_DATA_TIME : BGR_DATA_DATETIME)};
  } else {
    v->text = cls == GF_CLASS_STRING ? gfEvalString(root, ctx) : gfEvalToText(root, ctx);
    null = !v->text;
    v->part = BGR_ITEMPART{v->text ? v->text->text : nullptr, 0, BGR_DATA_TEXT};
  }
  v->part.flags = (uint16_t)(BGR_ITEM_FLAGS | (null ? BGR_ITEM_NULL : 0));
}

/* Inserts the item of the rows first .. last (sorted, in the table's row array) into the
 * series: aggregates over those rows, category and value of the first. */
void emit_group(GFControl* control, GFGraphObject* g, HBGRAPH graph, short series,
                GFAttrValue* category, GFAttrValue* value, int32_t first, int32_t last) {
  gfAggregateEvaluate(control, g, first, last + 1);
  GFEvalContext ctx{control, first, control->table};
  ItemValue c, v;
  evaluate_part(category, &ctx, &c);
  evaluate_part(value, &ctx, &v);
  BGR_ITEM item{c.part, v.part};
  int index = bgr.BGR_InsertItemObData(graph, series, 0, &item, 2);
  if (index >= 0 && ((c.part.flags | v.part.flags) & BGR_ITEM_NULL)) bgr.BGR_SetItemNull(graph, series, index);
  gfRefStringRelease(control, c.text);
  gfRefStringRelease(control, v.text);
}

/* The name of series i for a row: the series expression as text, "" without one. */
short create_series(GFControl* control, GFGraphObject* g, HBGRAPH graph, int i, int32_t row) {
  GFAttrValue* key = g->series && g->series->item_count > i ? g->series->items[i] : nullptr;
  GFRefString* name = nullptr;
  if (key) {
    GFEvalContext ctx{control, row, control->table};
    name = gfEvalToText(key, &ctx);
  }
  short series = bgr.BGR_CreateSeries(graph, name ? name->text : u"", 0);
  gfRefStringRelease(control, name);
  return series;
}

/* The items of series expression i over the n rows now in the table's row array: one per
 * row, or one per group of rows with equal keys; a new series where the series key changes. */
void add_items(GFControl* control, GFGraphObject* g, HBGRAPH graph, int32_t n, int i) {
  GFAttrValue* category = list_item(g->category, i);
  GFAttrValue* value = list_item(g->values, i);
  if (!category || !value || n <= 0) return;
  GFGraphSortContext context{g, GFEvalContext{control, 0, control->table}, 0, (int16_t)i, 0};
  bool has_series = g->series && g->series->item_count > 0;
  context.no_grouping = !gfExprNeedsAllRows(value) && !has_series;
  GFRow** rows = control->table->buffers[GF_PRIMARY].rows;
  if (!context.no_grouping) {
    /* sort row numbers, then put the rows in that order */
    void** order = (void**)vm_mem_alloc(control->heap, sizeof(void*) * (size_t)n, 0);
    GFRow** sorted = (GFRow**)vm_mem_alloc(control->heap, sizeof(GFRow*) * (size_t)n, 0);
    GFScopeExit release([&](bool) {
      vm_mem_free(control->heap, order);
      vm_mem_free(control->heap, sorted);
    });
    if (!order || !sorted) return;        /* no room to sort: the series stays empty */
    for (int32_t r = 0; r < n; r++) order[r] = (void*)(intptr_t)r;
    if (n > 16000) vm_sort_ptrs_ctx_large(&context, order, n, gfGraphSortCmp);
    else vm_sort_ptrs_ctx(&context, order, n, gfGraphSortCmp);
    for (int32_t r = 0; r < n; r++) sorted[r] = rows[(intptr_t)order[r]];
    memcpy(rows, sorted, sizeof(GFRow*) * (size_t)n);
  }
  short series = create_series(control, g, graph, i, 0);
  int32_t start = 0;
  for (int32_t j = 1; j < n; j++) {
    context.series_changed = 0;
    if (!context.no_grouping &&
        gfGraphSortCmp(&context, (void*)(intptr_t)(j - 1), (void*)(intptr_t)j) == 0)
      continue;
    emit_group(control, g, graph, series, category, value, start, j - 1);
    if (context.series_changed) series = create_series(control, g, graph, i, j);
    start = j;
  }
  emit_group(control, g, graph, series, category, value, start, n - 1);
}

/* The rows the graph covers: [*first, *end) of the primary buffer. */
void chosen_rows(GFControl* control, GFGraphObject* g, int32_t e, int32_t* first, int32_t* end) {
  GFTable* table = control->table;
  int32_t count = table ? table->buffers[GF_PRIMARY].count : 0;
  *first = 0;
  *end = count;
  if (g->range < 0) {
    if (table->first_row_on_display < 0) *end = 0;
    else *first = table->first_row_on_display, *end = std::min(table->last_row_on_display + 1, count);
  } else if (g->range > 0) {
    int32_t level = g->range - 1;
    auto starts_group = [&](int32_t r) {
      GFRowExt* ext = gfRowExtOf(control, r);
      return ext && ext->group_break && ext->group_break->start_level >= 0 &&
             ext->group_break->start_level <= level;
    };
    if (e < 0 || e >= count) {
      *end = 0;
      return;
    }
    int32_t r = e;
    while (r > 0 && !starts_group(r)) r--;
    int32_t s = e + 1;
    while (s < count && !starts_group(s)) s++;
    *first = r;
    *end = s;
  }
  if (*end < *first) *end = *first;
}

/* Feeds the rows [first, end) to the graph: they become the table's rows 0 .. n - 1 for as
 * long as the items are made, and the table gets its own rows back on every way out. */
void add_data(GFControl* control, GFGraphObject* g, HBGRAPH graph, int32_t first, int32_t end) {
  int32_t n = end - first;
  if (n <= 0 || !g->category || !g->values) return;
  GFTable* table = control->table;
  GFRow** copy = (GFRow**)vm_mem_alloc(control->heap, sizeof(GFRow*) * (size_t)n, 0);
  if (!copy) return;                      /* no room: the graph stays empty */
  memcpy(copy, table->buffers[GF_PRIMARY].rows + first, sizeof(GFRow*) * (size_t)n);
  GFRowWalk walk(control);                /* rows may not change while they are borrowed */
  GFRowBuffer saved = table->buffers[GF_PRIMARY];
  GFScopeExit restore([&](bool) {
    table->buffers[GF_PRIMARY] = saved;
    vm_mem_free(control->heap, copy);
  });
  table->buffers[GF_PRIMARY].rows = copy;
  table->buffers[GF_PRIMARY].count = n;
  table->buffers[GF_PRIMARY].capacity = n;
  int series_lists = g->series && g->series->item_count > 0 ? g->series->item_count : 1;
  for (int i = 0; i < series_lists; i++) add_items(control, g, graph, n, i);
}

/* Whether the graph is rebuilt on each paint: its rows follow the display or a group, or it
 * belongs to a nested report instance (whose rows change with its parent row). */
bool rebuilt_each_paint(GFControl* control, GFGraphObject* g) {
  return g->range != 0 || (control->flags_b & GF_FB_NESTED_CHILD);
}

int destroy_one(GFControl* control, GFObject* object, void*) {
  gfDestroyGraphObject(control, object, nullptr);
  return 0;
}

struct ByName {
  const WCHAR* name;
};
int has_name(GFControl*, GFObject* object, void* data) {
  return object->name && lstrcmpiW(object->name, ((ByName*)data)->name) == 0;
}

}  // namespace

/* ---- Loading ----------------------------------------------------------------------------------- */

void gfSetGraphLibraryName(const WCHAR* name) { library_name = name ? name : u"qxbgr25.dll"; }

int gfLoadGraphLibrary(void) {
  if (bgr.module) return 1;
  HMODULE module = LoadLibraryW(library_name);
  if (!module) return 0;
  bgr.module = module;
  bool complete = true;
#define GF_BGR_RESOLVE(name)                                                 \
  bgr.name = (decltype(bgr.name))(void*)GetProcAddressW(module, u"" #name);  \
  complete = complete && bgr.name;
  GF_BGR_ENTRIES(GF_BGR_RESOLVE)
#undef GF_BGR_RESOLVE
  if (!complete) {
    gfUnloadGraphLibrary();
    return 0;
  }
  return 1;
}

void gfUnloadGraphLibrary(void) {
  HMODULE module = bgr.module;
  memset(&bgr, 0, sizeof bgr);
  if (module) FreeLibrary(module);
}

/* ---- Building ---------------------------------------------------------------------------------- */

HBGRAPH gfBuildGraph(GFControl* control, const GFOutputTarget* target, GFObject* object, int32_t row, int32_t width,
                     int32_t height, HDC dc) {
  if (!control || !object || object->type != GF_OBJ_GRAPH || !control->table) return nullptr;
  GFGraphObject* g = (GFGraphObject*)object;
  bool printing = target->graphs_copied != 0;
  int32_t first = 0, end = 0;
  if (rebuilt_each_paint(control, g)) {
    gfDestroyGraphObject(control, object, nullptr);
    chosen_rows(control, g, row, &first, &end);
  } else {
    if (handle_count(g) > 0) {
      HBGRAPH graph = first_graph(g);
      if (graph && printing != ((flags(g) & GF_GRAPH_PRINTED) != 0)) {
        GFEvalContext at = gfEvalRow(control, row);
        send_font_heights(&at, g, graph, dc, target);
        set_flag(g, GF_GRAPH_PRINTED, printing);
      }
      return graph;
    }
    chosen_rows(control, g, row, &first, &end);
  }
  set_flag(g, GF_GRAPH_PRINTED, printing);
  GraphBlock** array = (GraphBlock**)vm_mem_alloc(control->heap, sizeof(GraphBlock*), 0);
  GraphBlock* block = (GraphBlock*)vm_mem_alloc(control->heap, sizeof(GraphBlock), 0);
  if (!array || !block) {
    vm_mem_free(control->heap, array);
    vm_mem_free(control->heap, block);
    return nullptr;
  }
  *block = GraphBlock{0, nullptr};
  array[0] = block;
  set_handles(g, array, 1);
  if (!gfLoadGraphLibrary()) return nullptr;  /* the empty handle stays until destroyed */

  GFEvalContext at = gfEvalRow(control, row);  /* the graph's attributes are the row's */
  GFWindowState* state = gfWindowState(control);
  HBGRAPH graph = bgr.BGR_CreateGraph(control->app, control->heap, state ? state->window : nullptr,
                                      height, width);
  if (!graph) return nullptr;
  block->graph = graph;
  int32_t type = int_attr(&at, g->graph_type);
  int code = type >= 1 && type <= 14 ? type - 1 : type == 15 ? 15 : type == 16 ? 16 : type == 17 ? 14 : 1;
  bgr.BGR_SetGraphType(graph, code);
  bgr.BGR_SetBorder(graph, 0);
  bgr.BGR_SetAllColors(graph, resolve_color(int_attr(&at, g->color)));
  bgr.BGR_SetAllBkColors(graph, resolve_unless_transparent(int_attr(&at, g->back_color)));
  bgr.BGR_SetShadeColor(graph, resolve_unless_transparent(int_attr(&at, g->shade_color)));
  const struct {
    GFAttrValue* root;
    int (*set)(HBGRAPH, int);
  } settings[] = {{g->perspective, bgr.BGR_SetPerspective}, {g->rotation, bgr.BGR_SetRotation},
                  {g->depth, bgr.BGR_SetDepth},             {g->elevation, bgr.BGR_SetElevation},
                  {g->spacing, bgr.BGR_SetGap},             {g->overlap_percent, bgr.BGR_SetOverlap}};
  for (const auto& s : settings)
    if (s.root) s.set(graph, int_attr(&at, s.root));
  if (g->title) bgr.BGR_SetTitle(graph, gfEvalStringAttr(&at, g->title));
  GFAttrValue* lists[3] = {g->series, g->category, g->values};
  GFGraphAxis* axes[3] = {&g->series_axis, &g->category_axis, &g->values_axis};
  for (int a = 0; a < 3; a++) {
    setup_axis(&at, graph, a, lists[a], axes[a]);
    axis_text_and_sort(&at, g, graph, a, lists[a], dc, target);
  }
  if (g->legend) {
    int32_t legend = int_attr(&at, g->legend);
    bgr.BGR_SetLegend(graph, legend >= 0 && legend <= 3 ? legend : 4);
  }
  send_display_attributes(&at, graph, BGR_TEXT_TITLE, &g->title_text, dc, target);
  send_display_attributes(&at, graph, BGR_TEXT_LEGEND, &g->legend_text, dc, target);
  bool pie_own = (code == BGR_PIE || code == BGR_PIE3D) && (g->pie_text.back_color || g->pie_text.text_color);
  send_display_attributes(&at, graph, BGR_TEXT_PIE, pie_own ? &g->pie_text : &g->legend_text, dc, target);
  add_data(control, g, graph, first, end);
  if (gfControlState(control)->mask_a & 0x800000u) gfNotify(control, GFN_GRAPHCREATE);
  return graph;
}

/* ---- Destroying -------------------------------------------------------------------------------- */

void gfDestroyGraphObject(GFControl* control, GFObject* object, void*) {
  if (!control || !object || object->type != GF_OBJ_GRAPH) return;
  GFGraphObject* g = (GFGraphObject*)object;
  int32_t count = handle_count(g);
  if (count <= 0 || (flags(g) & GF_GRAPH_DRAWING)) return;
  GraphBlock** array = handles(g);
  for (int32_t i = 0; i < count; i++) {
    if (!array[i]) continue;
    if (array[i]->graph && bgr.module) bgr.BGR_DestroyGraph(array[i]->graph);
    vm_mem_free(control->heap, array[i]);
  }
  vm_mem_free(control->heap, array);
  set_handles(g, nullptr, 0);
}

void gfDestroyAllGraphs(GFControl* control) {
  if (control) gfForEachObject(control, nullptr, destroy_one, GF_OBJ_GRAPH);
}

HBGRAPH gfGetGraphByName(GFControl* control, const WCHAR* name) {
  if (!control || !name) return nullptr;
  ByName wanted{name};
  GFObject* o = gfForEachObject(control, &wanted, has_name, GF_OBJ_GRAPH);
  return o ? first_graph((GFGraphObject*)o) : nullptr;
}

uint32_t gfGraphFlags(GFObject* object) {
  return object && object->type == GF_OBJ_GRAPH ? flags((GFGraphObject*)object) : 0;
}
int32_t gfGraphHandleCount(GFObject* object) {
  return object && object->type == GF_OBJ_GRAPH ? handle_count((GFGraphObject*)object) : 0;
}

/* ---- Drawing ----------------------------------------------------------------------------------- */

/* On paper a graph is drawn as the screen shows it and copied: at the screen's size of its
 * printer rectangle, cut to the client area of the window it is drawn in (only that part
 * prints, at the matching size on paper), into that window; the window's copy, less its
 * last column and row, is stretched over the printer rectangle. Its texts and lines keep
 * the proportions of the screen. A nested child draws in its top control's window (its own
 * is a hidden one of no size). Nothing prints left of the page. */
static void print_graph(HDC dc, GFControl* control, GFGraphObject* g, const RECT* rect, int32_t row) {
  GFControl* owner = control;
  if ((control->flags_b & GF_FB_NESTED_CHILD) && control->nested && control->nested->top)
    owner = control->nested->top;
  GFWindowState* state = gfWindowState(owner);
  HWND window = state ? state->window : nullptr;
  int64_t sx = control->screen_xres, sy = control->screen_yres;
  int64_t px = gfOutputXres(control), py = gfOutputYres(control);
  if (!window || rect->left < 0 || sx <= 0 || sy <= 0 || px <= 0 || py <= 0) return;
  RECT client{}, paper = *rect;
  GetClientRect(window, &client);
  int32_t width = (int32_t)((paper.right - paper.left) * sx / px);
  int32_t height = (int32_t)((paper.bottom - paper.top) * sy / py);
  if (width > client.right) {
    width = client.right;
    paper.right = paper.left + (LONG)(width * px / sx);
  }
  if (height > client.bottom) {
    height = client.bottom;
    paper.bottom = paper.top + (LONG)(height * py / sy);
  }
  if (width < 2 || height < 2) return;
  HDC screen = GetDC(window);
  if (!screen) return;
  GFScopeExit release([&](bool) { ReleaseDC(window, screen); });
  {
    /* built as for the screen: fonts and sizes in screen pixels, in the same layout */
    GFOutput* printing = control->output;
    GFOutput as_screen{&gfOutputTargets[GF_TARGET_SCREEN], printing ? printing->layout : nullptr,
                       control->screen_xres, control->screen_yres};
    control->output = &as_screen;
    GFScopeExit back([&](bool unwinding) {
      if (!unwinding || gfControlAlive(control)) control->output = printing;
    });
    HBGRAPH graph = gfBuildGraph(control, as_screen.target, g, row, width, height, screen);
    if (!graph) return;
    bgr.BGR_ShowGraphDirect(graph, screen, screen, 0, 0, width, height);
  }
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP copy = memory ? CreateCompatibleBitmap(screen, width - 1, height - 1) : nullptr;
  if (copy) {
    HGDIOBJ old = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, width - 1, height - 1, screen, 0, 0, SRCCOPY);
    StretchBlt(dc, paper.left, paper.top, paper.right - paper.left, paper.bottom - paper.top, memory, 0, 0,
               width - 1, height - 1, SRCCOPY);
    SelectObject(memory, old);
    DeleteObject(copy);
  }
  if (memory) DeleteDC(memory);
  InvalidateRect(window, nullptr, FALSE);   /* the window shows its own content again */
}

/* Builds the graph for rect and shows it on dc for target: on paper through a copy (print_graph),
 * directly (measured on twin) with a twin device, else on the screen. Skipped while the
 * graph is being drawn. */
static void show_graph(HDC dc, HDC twin, GFControl* control, const GFOutputTarget* target, GFGraphObject* g,
                       const RECT* rect, int32_t row) {
  if (flags(g) & GF_GRAPH_DRAWING) return;
  int32_t width = rect->right - rect->left, height = rect->bottom - rect->top;
  if (width <= 0 || height <= 0) return;
  set_flag(g, GF_GRAPH_DRAWING, true);
  GFScopeExit clear([&](bool unwinding) {
    if (!unwinding || gfControlAlive(control)) set_flag(g, GF_GRAPH_DRAWING, false);
  });
  if (target->graphs_copied) {
    print_graph(dc, control, g, rect, row);
    return;
  }
  HBGRAPH graph = gfBuildGraph(control, target, g, row, width, height, dc);
  if (!graph) return;
  if (twin)
    bgr.BGR_ShowGraphDirect(graph, twin, dc, rect->left, rect->top, width, height);
  else
    bgr.BGR_ShowGraph(graph, dc, rect->left, rect->top, width, height);
}

void gfDrawGraph(HDC dc, GFControl* control, GFObject* object, const RECT* rect, int32_t row) {
  if (!dc || !control || !object || object->type != GF_OBJ_GRAPH || !rect) return;
  GFGraphObject* g = (GFGraphObject*)object;
  const GFOutputTarget* target = gfTargetOf(control);   /* what the caller's dc shows now */
  GFEvalContext at = gfEvalRow(control, row);
  int32_t border = g->border ? gfEvalIntAttr(&at, g->border) : 0;
  if (border && !(object->flags & GF_OF_SIZETODISPLAY)) {
    /* the frame lies just outside the graph's rectangle, as wide as the style's insets */
    GFRect insets{};
    gfBorderInsets(control, target, border, &insets);
    RECT frame = {rect->left - std::max(1, (int)insets.left), rect->top - std::max(1, (int)insets.top),
                  rect->right + std::max(1, (int)insets.right), rect->bottom + std::max(1, (int)insets.bottom)};
    HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOWTEXT));
    const RECT strips[4] = {{frame.left, frame.top, frame.right, rect->top},
                            {frame.left, rect->bottom, frame.right, frame.bottom},
                            {frame.left, rect->top, rect->left, rect->bottom},
                            {rect->right, rect->top, frame.right, rect->bottom}};
    for (const RECT& strip : strips) FillRect(dc, &strip, brush);
    DeleteObject(brush);
  }
  show_graph(dc, nullptr, control, target, g, rect, row);
}

/* ---- The painter --------------------------------------------------------------------------- */

/* The graph painter of the paint pipeline: the rectangle of the object in the row painted
 * (a whole-window graph fills the client area from the page origin), its border, then the
 * graph. */
static void paint_graph(GFControl* control, GFPaintContext* paint, GFObject* object) {
  GFGraphObject* g = (GFGraphObject*)object;
  HDC dc = paint->dc;
  int32_t row = paint->row;
  GFRect r{};
  bool whole = object->flags & GF_OF_SIZETODISPLAY;
  if (whole) {
    GFLayout* l = gfLayoutOf(control);
    GFWindowState* state = gfWindowState(control);
    RECT client{};
    if (state && state->window) GetClientRect(state->window, &client);
    r = GFRect{l->page_origin_x, l->page_origin_y, l->page_origin_x + client.right,
               l->page_origin_y + client.bottom};
  } else {
    r.left = gfToWindowX(control, paint->right_pane != 0, gfObjectXSlid(control, object, dc, row), 0);
    r.top = gfToWindowY(control, paint->band, gfObjectYSlid(control, object, dc, row) + paint->y_offset, 0);
    r.right = r.left + gfObjectWidth(control, object);
    r.bottom = r.top + gfObjectHeight(control, object, dc, row, 0);
  }
  int32_t border = gfPaintInt(control, paint, g->border);
  GFRect outer;
  gfRectWithBorder(control, paint->target, border, &r, &outer);
  if (!gfPaintTouches(control, paint, &outer)) return;
  if (!whole && border) gfDrawBorder(control, paint, object, &r, border, nullptr);
  if (!gfPaintTouches(control, paint, &r)) return;
  if (control->flags_b & GF_FB_NESTED_CHILD)
    gfDestroyGraphObject(control, object, nullptr);  /* built for another parent row */
  RECT rect = {r.left, r.top, r.right, r.bottom};
  show_graph(dc, (control->flags_b & GF_FB_TWIN_DEVICE) ? paint->twin_dc : nullptr, control, paint->target, g,
             &rect, row);
}

void gfInstallGraphPainter(void) { gfSetObjectPainter(GF_OBJ_GRAPH, paint_graph); }
