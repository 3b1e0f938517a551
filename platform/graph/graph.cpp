/* graph.cpp - the entry points of the graph library: creating and destroying graphs, the
 * settings of the chart, its axes and text parts, series and items; every call is recorded
 * as a text for tests. Drawing is in draw.cpp. */
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "graph_internal.h"

namespace {

// Allocated on first use and never deleted, so the list stays usable while static objects are
// destroyed at exit. It is shared by all graphs and grows until qx_bgr_calls_clear().
std::vector<std::u16string>& calls() {
  static auto* list = new std::vector<std::u16string>;
  return *list;
}
/* The graphs alive: a handle is used only when it is one of them. */
std::set<BgrGraph*>& live() {
  static auto* graphs = new std::set<BgrGraph*>;
  return *graphs;
}
// Set by bgr_note_plot() and read back through qx_bgr_last_plot(). There is one set for the whole
// library, not one per graph, so a later plot overwrites an earlier one; all zero until the first.
RECT last_plot{};
double last_minimum = 0, last_maximum = 0;

/* Appends one call text, formatted as printf does (texts passed as UTF-8). */
void record(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // A longer text is cut to 511 bytes plus the terminating zero.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WCHAR wide[512];
  // When the conversion fails an empty text is still appended, so the number of records stays
  // equal to the number of record() calls.
  if (qx_utf8_to_utf16(text, wide, 512) < 0) wide[0] = 0;
  calls().push_back(wide);
}

/* A text argument as UTF-8 for a record; "(null)" for none. */
std::string utf8(const WCHAR* text) {
  if (!text) return "(null)";
  char out[256];
  if (qx_utf16_to_utf8(text, out, (int)sizeof out) < 0) return "(long)";
  return out;
}

/* Replaces *slot by a copy of text in the graph's heap; 0, or -1 when there is no room. */
int set_text(BgrGraph* g, WCHAR** slot, const WCHAR* text) {
  WCHAR* copy = nullptr;
  // The copy is made before the old text is freed: a failed allocation leaves the slot as it was,
  // and text may even point at the string being replaced. A null text skips the copy and clears
  // the slot.
  if (text && !(copy = vm_mem_strdup(g->heap, text, 0))) return -1;
  vm_mem_free(g->heap, *slot);
  *slot = copy;
  return 0;
}

// Accepts a null graph, so callers can pass the result of bgr_graph() straight in and test only
// the axis they get back.
BgrAxis* axis_of(BgrGraph* g, int axis) {
  return g && axis >= 0 && axis <= 2 ? &g->axes[axis] : nullptr;
}

// Frees what the series owns but not the BgrSeries itself, which is an element of g->series. The
// count and pointers are left as they were, so the caller must drop or overwrite the element
// afterwards.
void free_series(BgrGraph* g, BgrSeries* s) {
  for (int32_t i = 0; i < s->count; i++) vm_mem_free(g->heap, s->items[i].category_text);
  vm_mem_free(g->heap, s->items);
  vm_mem_free(g->heap, s->name);
}

void free_all_series(BgrGraph* g) {
  for (int32_t i = 0; i < g->series_count; i++) free_series(g, &g->series[i]);
  vm_mem_free(g->heap, g->series);
  // BGR_ReCreateGraph() goes on using the graph after this, so the pointer and both counts must
  // say "empty"; the next BGR_CreateSeries() then allocates afresh.
  g->series = nullptr;
  g->series_count = g->series_capacity = 0;
}

/* Reads one item part into an item's category; 0, or -1 when there is no room. */
int copy_category(BgrGraph* g, const BGR_ITEMPART* part, BgrItem* item) {
  item->category_type = part->type;
  // A part is null either by having no data or by its flag. The type is kept, but no category
  // value is stored.
  item->category_null = !part->data || (part->flags & BGR_ITEM_NULL);
  if (item->category_null) return 0;
  switch (part->type) {
    case BGR_DATA_DOUBLE: item->category_number = *(const double*)part->data; break;
    case BGR_DATA_TIME:
    case BGR_DATA_DATETIME: item->category_datetime = *(const VmDateTime*)part->data; break;
    default:
      // Every type not handled above is read as text, and the stored type is changed to match, so
      // that it names the field that was filled. The copy belongs to the item and is released in
      // free_series().
      item->category_type = BGR_DATA_TEXT;
      if (!(item->category_text = vm_mem_strdup(g->heap, (const WCHAR*)part->data, 0))) return -1;
  }
  return 0;
}

/* The number a value part stands for; *null set when it has none. Dates count in days. */
double value_of(const BGR_ITEMPART* part, uint8_t* null) {
  *null = !part->data || (part->flags & BGR_ITEM_NULL);
  if (*null) return 0;
  switch (part->type) {
    case BGR_DATA_DOUBLE: return *(const double*)part->data;
    case BGR_DATA_TIME:
    case BGR_DATA_DATETIME: {
      const VmDateTime* d = (const VmDateTime*)part->data;
      // A missing date or time half counts as 0, so a time alone gives just the fraction of a day:
      // 18:00:00 is 64800 seconds, and 64800 / 86400 = 0.75.
      double days = d->year == VM_NO_DATE ? 0 : d->year * 366.0 + d->month * 31.0 + d->day;
      double seconds = d->hour == VM_NO_TIME ? 0 : d->hour * 3600.0 + d->minute * 60.0 + d->second;
      return days + seconds / 86400.0;
    }
    default: {
      LPCWSTR end = nullptr;
      double v = qx_wcstod((const WCHAR*)part->data, &end);
      // Nothing was parsed, so the value is null rather than 0. Only the start is checked: "12
      // pcs" gives 12, while "pcs" gives null.
      if (end == (const WCHAR*)part->data) *null = 1;
      return v;
    }
  }
}

}  // namespace

BgrGraph* bgr_graph(HBGRAPH handle) {
  BgrGraph* g = (BgrGraph*)handle;
  // The order matters: the set is searched by address alone, so a handle that was destroyed or
  // never valid is turned away before g->magic is read through it.
  return g && live().count(g) && g->magic == BGR_MAGIC ? g : nullptr;
}

void bgr_note_plot(const RECT* plot, double minimum, double maximum) {
  last_plot = *plot;
  last_minimum = minimum;
  last_maximum = maximum;
}

/* ---- Graphs ---------------------------------------------------------------------------- */

HBGRAPH BGR_CreateGraph(const VmAppContext*, VM_HEAP heap, HWND window, int height, int width) {
  // Recorded before any check, so refused calls show up in the list too; most entry points below
  // do the same.
  record("BGR_CreateGraph(%d,%d)", height, width);
  if (!heap) return nullptr;
  BgrGraph* g = (BgrGraph*)vm_mem_alloc(heap, sizeof(BgrGraph), 0);
  if (!g) return nullptr;
  // Zeroing makes the title, labels and series array null and the counts 0, the empty state that
  // set_text() and BGR_CreateSeries() start from. Only settings with a non-zero default need to be
  // assigned below.
  memset(g, 0, sizeof *g);
  g->magic = BGR_MAGIC;
  g->heap = heap;
  g->window = window;
  g->height = height;
  g->width = width;
  g->type = BGR_COLUMN;
  g->back_color = RGB(255, 255, 255);
  g->plot_color = BGR_TRANSPARENT;
  g->shade_color = RGB(128, 128, 128);
  g->gap = 100;
  g->depth = 100;
  g->legend = BGR_LEGEND_NONE;
  for (BgrAxis& a : g->axes) a.autoscale = 1;
  // From here on bgr_graph() accepts the handle.
  live().insert(g);
  return (HBGRAPH)g;
}

int BGR_ReCreateGraph(HBGRAPH graph, int height, int width) {
  record("BGR_ReCreateGraph(%d,%d)", height, width);
  BgrGraph* g = bgr_graph(graph);
  if (!g) return 0;
  // Only the series and their items go; title, colors, axes and text settings survive. Series
  // numbers start from 0 again.
  free_all_series(g);
  g->height = height;
  g->width = width;
  return 1;
}

int BGR_DestroyGraph(HBGRAPH graph) {
  record("BGR_DestroyGraph()");
  BgrGraph* g = bgr_graph(graph);
  if (!g) return 0;
  // All parts are freed before the graph itself, because g->heap is needed to release them.
  free_all_series(g);
  vm_mem_free(g->heap, g->title);
  for (BgrAxis& a : g->axes) vm_mem_free(g->heap, a.label);
  g->magic = 0;
  // Removed from the set while g is still allocated; a second destroy of the same handle then
  // fails in bgr_graph() and returns 0.
  live().erase(g);
  vm_mem_free(g->heap, g);
  return 1;
}

int BGR_ShowGraph(HBGRAPH graph, HDC dc, int x, int y, int width, int height) {
  record("BGR_ShowGraph(%d,%d,%d,%d)", x, y, width, height);
  BgrGraph* g = bgr_graph(graph);
  if (!g || !dc) return 0;
  bgr_draw(g, dc, x, y, width, height);
  return 1;
}

/* Text is measured on the drawing context itself: the stand-in's device contexts measure
 * alike, so the measuring context is only checked. */
int BGR_ShowGraphDirect(HBGRAPH graph, HDC measure, HDC dc, int x, int y, int width, int height) {
  record("BGR_ShowGraphDirect(%d,%d,%d,%d)", x, y, width, height);
  BgrGraph* g = bgr_graph(graph);
  if (!g || !dc || !measure) return 0;
  bgr_draw(g, dc, x, y, width, height);
  return 1;
}

/* ---- Chart settings ----------------------------------------------------------------------- */

#define BGR_INT_SETTER(name, field)               \
  int name(HBGRAPH graph, int value) {            \
    record(#name "(%d)", value);                  \
    BgrGraph* g = bgr_graph(graph);               \
    if (!g) return 0;                             \
    g->field = value;                             \
    return 1;                                     \
  }
// Each line defines one whole function. #name puts the function's own name in the record, so
// BGR_SetGap(graph, 50) is recorded as "BGR_SetGap(50)". Values are stored as given, and the
// result is 0 only for a handle that is not alive. The three data type setters write into the axes
// instead of the graph itself.
BGR_INT_SETTER(BGR_SetGraphType, type)
BGR_INT_SETTER(BGR_SetBorder, border)
BGR_INT_SETTER(BGR_SetPerspective, perspective)
BGR_INT_SETTER(BGR_SetRotation, rotation)
BGR_INT_SETTER(BGR_SetDepth, depth)
BGR_INT_SETTER(BGR_SetElevation, elevation)
BGR_INT_SETTER(BGR_SetGap, gap)
BGR_INT_SETTER(BGR_SetOverlap, overlap)
BGR_INT_SETTER(BGR_SetLegend, legend)
BGR_INT_SETTER(BGR_SetSeriesSort, series_sort)
BGR_INT_SETTER(BGR_SetCategorySort, category_sort)
BGR_INT_SETTER(BGR_SetSeriesDataType, axes[BGR_AXIS_SERIES].data_type)
BGR_INT_SETTER(BGR_SetCategoryDataType, axes[BGR_AXIS_CATEGORY].data_type)
BGR_INT_SETTER(BGR_SetValueDataType, axes[BGR_AXIS_VALUES].data_type)

#define BGR_COLOR_SETTER(name, field)             \
  int name(HBGRAPH graph, COLORREF color) {       \
    record(#name "(0x%06X)", (unsigned)color);    \
    BgrGraph* g = bgr_graph(graph);               \
    if (!g) return 0;                             \
    g->field = color;                             \
    return 1;                                     \
  }
BGR_COLOR_SETTER(BGR_SetAllColors, color)
BGR_COLOR_SETTER(BGR_SetAllBkColors, back_color)
BGR_COLOR_SETTER(BGR_SetShadeColor, shade_color)
BGR_COLOR_SETTER(BGR_SetBkColor, plot_color)

int BGR_SetColor(HBGRAPH graph, int series, COLORREF color) {
  // A COLORREF holds red in its low byte, so RGB(255, 0, 0) is recorded as 0x0000FF.
  record("BGR_SetColor(%d,0x%06X)", series, (unsigned)color);
  BgrGraph* g = bgr_graph(graph);
  if (!g || series < 0 || series >= g->series_count) return 0;
  g->series[series].color = color;
  // A flag of its own is needed because 0 is a real color, black; without it qx_bgr_series_color()
  // takes the palette color.
  g->series[series].color_set = 1;
  return 1;
}

int BGR_SetTitle(HBGRAPH graph, const WCHAR* title) {
  // The temporary string from utf8() lives until the end of this statement, which is long enough
  // for record() to format it.
  record("BGR_SetTitle(%s)", utf8(title).c_str());
  BgrGraph* g = bgr_graph(graph);
  // Gives 1 only when the copy succeeded; on failure the previous title is still in place.
  return g && set_text(g, &g->title, title) == 0;
}

int BGR_SetDisplayAttributes(HBGRAPH graph, int which, const BGR_DISPATTR* attrs) {
  record("BGR_SetDisplayAttributes(%d,%s,0x%06X)", which,
         attrs ? utf8(attrs->font.lfFaceName).c_str() : "(null)",
         attrs ? (unsigned)attrs->text_color : 0u);
  BgrGraph* g = bgr_graph(graph);
  // Text parts are numbered from 1, so entry 0 of the arrays cannot be set here.
  if (!g || !attrs || which < 1 || which >= BGR_TEXT_PARTS) return 0;
  g->text[which] = *attrs;
  g->text_set[which] = 1;
  return 1;
}

int BGR_SetFontHeight(HBGRAPH graph, int which, int pixels) {
  record("BGR_SetFontHeight(%d,%d)", which, pixels);
  BgrGraph* g = bgr_graph(graph);
  if (!g || which < 1 || which >= BGR_TEXT_PARTS) return 0;
  g->font_height[which] = pixels;
  return 1;
}

int BGR_GetFontHeight(HBGRAPH graph, int which) {
  record("BGR_GetFontHeight(%d)", which);
  BgrGraph* g = bgr_graph(graph);
  if (!g || which < 1 || which >= BGR_TEXT_PARTS) return 0;
  // A height set by BGR_SetFontHeight() wins over the one in the font; setting 0 brings the font's
  // own lfHeight back, sign included.
  return g->font_height[which] ? g->font_height[which] : (int)g->text[which].font.lfHeight;
}

/* ---- Axes ------------------------------------------------------------------------------------ */

#define BGR_AXIS_SETTER(name, field)                  \
  int name(HBGRAPH graph, int axis, int value) {      \
    record(#name "(%d,%d)", axis, value);             \
    BgrAxis* a = axis_of(bgr_graph(graph), axis);     \
    if (!a) return 0;                                 \
    a->field = value;                                 \
    return 1;                                         \
  }
// Built like the setters above, with the axis first: BGR_SetAxisMajorDivs(graph, 2, 5) is recorded
// as "BGR_SetAxisMajorDivs(2,5)". A dead handle and an axis outside 0 to 2 both end as a null axis
// and return 0.
BGR_AXIS_SETTER(BGR_SetAxisAutoScale, autoscale)
BGR_AXIS_SETTER(BGR_SetAxisMajorDivs, major_divs)
BGR_AXIS_SETTER(BGR_SetAxisMinorDivs, minor_divs)
BGR_AXIS_SETTER(BGR_SetAxisLabelEveryN, label_every_n)
BGR_AXIS_SETTER(BGR_SetAxisShadeBackEdge, shade_back_edge)
BGR_AXIS_SETTER(BGR_SetAxisFrame, frame)
BGR_AXIS_SETTER(BGR_SetAxisPrimaryLine, primary_line)
BGR_AXIS_SETTER(BGR_SetAxisSecondaryLine, secondary_line)
BGR_AXIS_SETTER(BGR_SetAxisMajorGridLine, major_grid)
BGR_AXIS_SETTER(BGR_SetAxisMinorGridLine, minor_grid)
BGR_AXIS_SETTER(BGR_SetAxisOriginLine, origin_line)
BGR_AXIS_SETTER(BGR_SetAxisDropLines, drop_lines)
BGR_AXIS_SETTER(BGR_SetAxisMajorTic, major_tic)
BGR_AXIS_SETTER(BGR_SetAxisMinorTic, minor_tic)
BGR_AXIS_SETTER(BGR_SetAxisRoundToUnit, round_unit)
BGR_AXIS_SETTER(BGR_SetAxisScaleType, scale_type)
BGR_AXIS_SETTER(BGR_SetAxisValueType, value_type)

int BGR_SetAxisLabel(HBGRAPH graph, int axis, const WCHAR* label) {
  record("BGR_SetAxisLabel(%d,%s)", axis, utf8(label).c_str());
  BgrGraph* g = bgr_graph(graph);
  BgrAxis* a = axis_of(g, axis);
  return a && set_text(g, &a->label, label) == 0;
}

int BGR_SetAxisMinVal(HBGRAPH graph, int axis, const double* value) {
  // A null pointer is recorded as 0, the same as a real limit of 0; the return value tells them
  // apart.
  record("BGR_SetAxisMinVal(%d,%g)", axis, value ? *value : 0.0);
  BgrAxis* a = axis_of(bgr_graph(graph), axis);
  if (!a || !value) return 0;
  a->minimum = *value;
  // Tells a limit of 0 apart from no limit.
  a->has_minimum = 1;
  return 1;
}

int BGR_SetAxisMaxVal(HBGRAPH graph, int axis, const double* value) {
  record("BGR_SetAxisMaxVal(%d,%g)", axis, value ? *value : 0.0);
  BgrAxis* a = axis_of(bgr_graph(graph), axis);
  if (!a || !value) return 0;
  a->maximum = *value;
  a->has_maximum = 1;
  return 1;
}

int BGR_SetAxisMinMaxVal(HBGRAPH graph, int axis, const double* minimum, const double* maximum) {
  record("BGR_SetAxisMinMaxVal(%d,%g,%g)", axis, minimum ? *minimum : 0.0,
         maximum ? *maximum : 0.0);
  BgrAxis* a = axis_of(bgr_graph(graph), axis);
  // Both limits are needed; if either is missing, neither is changed.
  if (!a || !minimum || !maximum) return 0;
  a->minimum = *minimum;
  a->maximum = *maximum;
  a->has_minimum = a->has_maximum = 1;
  return 1;
}

/* Date-time limits are kept for a date axis; a flat chart scales by its values alone, so
 * they are recorded and checked only. */
static int datetime_limit(const char* name, HBGRAPH graph, int axis, const VmDateTime* a,
                          const VmDateTime* b) {
  // Years count from 1900 and months from 0: year 99, month 0, day 15 is recorded as 1999-1-15. A
  // missing date is recorded as 0-0-0.
  record("%s(%d,%d-%d-%d,%d-%d-%d)", name, axis, a ? a->year + 1900 : 0, a ? a->month + 1 : 0,
         a ? a->day : 0, b ? b->year + 1900 : 0, b ? b->month + 1 : 0, b ? b->day : 0);
  // Only the first date is required here, since the single-limit callers pass null for b.
  return axis_of(bgr_graph(graph), axis) && a ? 1 : 0;
}
int BGR_SetAxisMinValDateTime(HBGRAPH graph, int axis, const VmDateTime* value) {
  return datetime_limit("BGR_SetAxisMinValDateTime", graph, axis, value, nullptr);
}
int BGR_SetAxisMaxValDateTime(HBGRAPH graph, int axis, const VmDateTime* value) {
  return datetime_limit("BGR_SetAxisMaxValDateTime", graph, axis, value, nullptr);
}
int BGR_SetAxisMinMaxValDateTime(HBGRAPH graph, int axis, const VmDateTime* minimum,
                                 const VmDateTime* maximum) {
  // Without a maximum this returns 0 at once and adds no record.
  return maximum ? datetime_limit("BGR_SetAxisMinMaxValDateTime", graph, axis, minimum, maximum)
                 : 0;
}

int BGR_SetAxisMinMaxValString(HBGRAPH graph, int axis, const WCHAR* minimum,
                               const WCHAR* maximum) {
  record("BGR_SetAxisMinMaxValString(%d,%s,%s)", axis, utf8(minimum).c_str(),
         utf8(maximum).c_str());
  // The texts go into the record only and are not stored; the result just says whether the graph
  // and axis exist.
  return axis_of(bgr_graph(graph), axis) ? 1 : 0;
}

int BGR_SetAxisValues(HBGRAPH graph, int axis, const WCHAR* values) {
  record("BGR_SetAxisValues(%d,%s)", axis, utf8(values).c_str());
  return axis_of(bgr_graph(graph), axis) ? 1 : 0;
}

int BGR_SetAxisRoundTo(HBGRAPH graph, int axis, double value) {
  record("BGR_SetAxisRoundTo(%d,%g)", axis, value);
  BgrAxis* a = axis_of(bgr_graph(graph), axis);
  if (!a) return 0;
  a->round_to = value;
  return 1;
}

/* ---- Series and items ------------------------------------------------------------------------ */

short BGR_CreateSeries(HBGRAPH graph, const WCHAR* name, int) {
  record("BGR_CreateSeries(%s)", utf8(name).c_str());
  BgrGraph* g = bgr_graph(graph);
  // The number is returned as a short, with -1 for failure. At a count of 32766 the new series
  // gets number 32766 and the count becomes 32767, after which further calls are refused.
  if (!g || g->series_count >= 32767) return -1;
  if (g->series_count == g->series_capacity) {
    int32_t capacity = g->series_capacity ? g->series_capacity * 2 : 4;
    // Capacity goes 4, 8, 16 and so on. The result is held apart so that a failed call leaves the
    // old array in use. Growing may move the array, so a BgrSeries pointer must not be kept across
    // this function.
    void* grown = vm_mem_realloc(g->heap, g->series, sizeof(BgrSeries) * (size_t)capacity, 0);
    if (!grown) return -1;
    g->series = (BgrSeries*)grown;
    g->series_capacity = capacity;
  }
  BgrSeries* s = &g->series[g->series_count];
  // The slot may hold fresh memory or the stale bytes of a series that BGR_DestroySeries() moved
  // down, so it is cleared before use.
  memset(s, 0, sizeof *s);
  // A null name is stored as an empty text. On failure the count has not been raised yet, so the
  // half-filled slot stays outside the array's used part.
  if (!(s->name = vm_mem_strdup(g->heap, name ? name : u"", 0))) return -1;
  return (short)g->series_count++;
}

int BGR_DestroySeries(HBGRAPH graph, int series) {
  record("BGR_DestroySeries(%d)", series);
  BgrGraph* g = bgr_graph(graph);
  if (!g || series < 0 || series >= g->series_count) return 0;
  free_series(g, &g->series[series]);
  // Later series move down and their numbers drop by one: with 4 series, destroying number 1 moves
  // 4 - 1 - 1 = 2 elements, and old 2 and 3 become 1 and 2. Ownership of their names and items
  // moves with the bytes.
  memmove(&g->series[series], &g->series[series + 1],
          sizeof(BgrSeries) * (size_t)(g->series_count - series - 1));
  g->series_count--;
  return 1;
}

int BGR_InsertItemObData(HBGRAPH graph, int series, int, const BGR_ITEM* item, int parts) {
  BgrGraph* g = bgr_graph(graph);
  std::string category = "?";
  if (item && item->category.data && !(item->category.flags & BGR_ITEM_NULL)) {
    char number[40];
    if (item->category.type == BGR_DATA_TEXT) category = utf8((const WCHAR*)item->category.data);
    else if (item->category.type == BGR_DATA_DOUBLE)
      snprintf(number, sizeof number, "%g", *(const double*)item->category.data), category = number;
    else category = "datetime";
  } else if (item) {
    category = "null";
  }
  // Starts as null so that a call without an item is recorded with a null value.
  uint8_t null = 1;
  double value = item ? value_of(&item->value, &null) : 0;
  if (null) record("BGR_InsertItemObData(%d,%s,null)", series, category.c_str());
  else record("BGR_InsertItemObData(%d,%s,%g)", series, category.c_str(), value);
  // An item must have exactly two parts, category and value. The check comes after the record, so
  // refused items are listed as well.
  if (!g || !item || parts != 2 || series < 0 || series >= g->series_count) return -1;
  BgrSeries* s = &g->series[series];
  if (s->count == s->capacity) {
    int32_t capacity = s->capacity ? s->capacity * 2 : 8;
    // Same growth pattern as for series, starting at 8; item pointers do not survive it.
    void* grown = vm_mem_realloc(g->heap, s->items, sizeof(BgrItem) * (size_t)capacity, 0);
    if (!grown) return -1;
    s->items = (BgrItem*)grown;
    s->capacity = capacity;
  }
  BgrItem* it = &s->items[s->count];
  // Needed for category_text above all: free_series() passes it to vm_mem_free() for every item,
  // including those with a number or date category.
  memset(it, 0, sizeof *it);
  if (copy_category(g, &item->category, it) != 0) return -1;
  it->value = value;
  it->value_null = null;
  // The item counts only now, when it is complete. The result is its index, the number
  // BGR_SetItemNull() takes.
  return s->count++;
}

int BGR_SetItemNull(HBGRAPH graph, int series, int item) {
  record("BGR_SetItemNull(%d,%d)", series, item);
  BgrGraph* g = bgr_graph(graph);
  if (!g || series < 0 || series >= g->series_count) return 0;
  BgrSeries* s = &g->series[series];
  if (item < 0 || item >= s->count) return 0;
  // Only the value becomes null; the item, its category and the stored number remain, and other
  // items keep their indexes.
  s->items[item].value_null = 1;
  return 1;
}

/* ---- For tests ---------------------------------------------------------------------------- */

int qx_bgr_call_count(void) { return (int)calls().size(); }
// The pointer refers to the text inside the list. Fetch it again after any further recorded call
// or a clear, since growing the list can move its strings.
const WCHAR* qx_bgr_call(int index) {
  return index >= 0 && index < (int)calls().size() ? calls()[(size_t)index].c_str() : nullptr;
}
void qx_bgr_calls_clear(void) { calls().clear(); }
// Returns to 0 once every created graph has been destroyed, which lets a test detect leaked
// graphs.
int qx_bgr_live_graphs(void) { return (int)live().size(); }
// Each output is optional; pass null for those not wanted.
void qx_bgr_last_plot(RECT* plot, double* minimum, double* maximum) {
  if (plot) *plot = last_plot;
  if (minimum) *minimum = last_minimum;
  if (maximum) *maximum = last_maximum;
}
COLORREF qx_bgr_series_color(HBGRAPH graph, int n) {
  BgrGraph* g = bgr_graph(graph);
  if (g && n >= 0 && n < g->series_count && g->series[n].color_set) return g->series[n].color;
  // Reached for a dead handle or a number out of range too, not only for a series without a color
  // of its own.
  return bgr_palette(n);
}
