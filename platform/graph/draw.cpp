/* draw.cpp - drawing a graph through GDI: background, title, legend, the value scale with its
 * axes, grid and labels, then the chart itself (columns, bars, lines, areas, scatter points
 * or pie slices; stacked forms pile the series, 3D forms add a shaded side). */
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph_internal.h"

namespace {

const COLORREF palette[] = {RGB(0x1F, 0x77, 0xB4), RGB(0xFF, 0x7F, 0x0E), RGB(0x2C, 0xA0, 0x2C),
                            RGB(0xD6, 0x27, 0x28), RGB(0x94, 0x67, 0xBD), RGB(0x8C, 0x56, 0x4B),
                            RGB(0xE3, 0x77, 0xC2), RGB(0x17, 0xBE, 0xCF)};
// A smaller step makes rounder slices with more points: at 2 degrees a quarter circle has 45
// steps.
const int PIE_STEP_DEGREES = 2;           /* arc points of a slice are this far apart at most */

/* One category of the chart: the items of every series that share it, in first-seen order. */
struct Category {
  // Points into the graph's own items, so these must not move or be freed while the drawing goes
  // on.
  const BgrItem* first;                   /* the item that named it */
  std::u16string label;
  size_t seen;                            /* its place in first-seen order */
};

/* The key of an item's category: two items share a category when their keys are equal
 * (the same null state, type and value: numbers by value, 0 and -0 alike; dates by every
 * field; texts by their units). A NaN equals nothing, so each one gets a key of its own from
 * nan, a number no other NaN item of the chart has. */
std::u16string category_key(const BgrItem* item, size_t nan) {
  // All null categories share this one key, whatever their type.
  if (item->category_null) return u"n";
  // The type leads the key, so a number never shares a category with a text or date whose units
  // happen to match its bytes.
  std::u16string key(1, char16_t(u'a' + item->category_type));
  auto append_bytes = [&key](const void* bytes, size_t size) {
    const unsigned char* b = static_cast<const unsigned char*>(bytes);
    // Each byte becomes one unit. Zero bytes do no harm, as the string keeps its length.
    for (size_t i = 0; i < size; i++) key += char16_t(b[i]);
  };
  switch (item->category_type) {
    case BGR_DATA_DOUBLE: {
      double v = item->category_number;
      if (v != v) {                       /* 10 units: no number's key is as long */
        key += u'~';
        append_bytes(&nan, sizeof nan);
        return key;
      }
      // Looks idle but turns -0 into 0: the two compare equal, yet their bytes differ and would
      // give two keys.
      if (v == 0) v = 0;
      append_bytes(&v, sizeof v);
      return key;
    }
    case BGR_DATA_TIME:
    case BGR_DATA_DATETIME:
      // The whole value goes into the key, so two times on one day are separate categories even
      // though category_label gives both the same date.
      append_bytes(&item->category_datetime, sizeof(VmDateTime));
      return key;
    default:
      return item->category_text ? key + item->category_text : key;
  }
}

std::u16string number_text(double v) {
  char text[40];
  // %g keeps six significant digits, so 1234567 and 1234568 both read 1.23457e+06. Labels may
  // therefore repeat where keys differ.
  snprintf(text, sizeof text, "%g", v);
  return std::u16string(text, text + strlen(text));
}

std::u16string category_label(const BgrItem* item) {
  if (item->category_null) return u"";
  switch (item->category_type) {
    case BGR_DATA_DOUBLE: return number_text(item->category_number);
    case BGR_DATA_TIME:
    case BGR_DATA_DATETIME: {
      const VmDateTime& d = item->category_datetime;
      char text[40];
      // Years count from 1900 and months from 0: year 124, month 0, day 5 reads 2024-01-05.
      // Without a date only the time is shown.
      if (d.year == VM_NO_DATE) snprintf(text, sizeof text, "%02d:%02d", d.hour, d.minute);
      else snprintf(text, sizeof text, "%04d-%02d-%02d", d.year + 1900, d.month + 1, d.day);
      return std::u16string(text, text + strlen(text));
    }
    default: return item->category_text ? item->category_text : u"";
  }
}

/* The x position of a scatter item: its category as a number. */
double category_number(const BgrItem* item) {
  if (item->category_null) return 0;
  if (item->category_type == BGR_DATA_DOUBLE) return item->category_number;
  if (item->category_type == BGR_DATA_TEXT) return qx_wcstod(item->category_text, nullptr);
  const VmDateTime& d = item->category_datetime;
  // Whole days plus the time as a fraction of a day, where 18:00 adds 0.75. A part that is missing
  // adds 0.
  return (d.year == VM_NO_DATE ? 0 : d.year * 366.0 + d.month * 31.0 + d.day) +
         (d.hour == VM_NO_TIME ? 0 : (d.hour * 3600.0 + d.minute * 60.0 + d.second) / 86400.0);
}

/* The next round number at or beyond v away from 0 (1, 2, 2.5 or 5 times a power of ten). */
double round_up(double v) {
  // Handled apart because log10 of 0 is not finite.
  if (v == 0) return 0;
  double sign = v < 0 ? -1 : 1, a = fabs(v);
  // The power of ten at or below a. For 37 it is 10, the steps give 10, 20, 25 and 50, and the
  // answer is 50; -12 becomes -20.
  double power = pow(10, floor(log10(a)));
  for (double step : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (a <= step * power * (1 + 1e-12)) return sign * step * power;
  return v;
}

/* A drawing in progress: the device context, the graph and the chart's layout. */
struct Painter {
  BgrGraph* g;
  HDC dc;
  RECT area;                              /* what remains for the chart */
  std::vector<Category> categories;
  std::vector<const BgrItem*> cells;      /* series s, category c: the first such item of s at s * n + c */
  // scale() sets both before anything calls value_y or value_x, which divide by their difference.
  double low = 0, high = 1;               /* value scale */
  double x_low = 0, x_high = 1;           /* scatter: category scale */

  // Also called with a category's place for pie slices, so the first slice takes the first series'
  // own colour when that is set.
  COLORREF series_color(int n) const {
    if (n < g->series_count && g->series[n].color_set) return g->series[n].color;
    return bgr_palette(n);
  }
  bool is_pie() const { return g->type == BGR_PIE || g->type == BGR_PIE3D; }
  bool is_bar() const {
    return g->type == BGR_BAR || g->type == BGR_BAR3D || g->type == BGR_BAR3DOBJ ||
           g->type == BGR_BARSTACKED || g->type == BGR_BARSTACKED3DOBJ;
  }
  // Stacked forms share one column per category and sum their values, so scale() and columns()
  // both ask this and must agree.
  bool is_stacked() const {
    return g->type == BGR_BARSTACKED || g->type == BGR_BARSTACKED3DOBJ ||
           g->type == BGR_COLUMNSTACKED || g->type == BGR_COLUMNSTACKED3DOBJ;
  }
  bool is_3d() const {
    return g->type == BGR_BAR3D || g->type == BGR_BAR3DOBJ || g->type == BGR_BARSTACKED3DOBJ ||
           g->type == BGR_COLUMN3D || g->type == BGR_COLUMN3DOBJ ||
           g->type == BGR_COLUMNSTACKED3DOBJ || g->type == BGR_AREA3D || g->type == BGR_LINE3D ||
           g->type == BGR_PIE3D;
  }

  /* The font of a text part: its display attributes, its set height, else 11 pixels. */
  HFONT font(int which) const {
    // Makes a new font on each call, which the caller must delete.
    LOGFONTW lf{};
    if (g->text_set[which]) lf = g->text[which].font;
    if (!lf.lfFaceName[0]) lstrcpyW(lf.lfFaceName, u"Arial");
    // A negative height asks GDI for the character height, without the internal leading a positive
    // one would include.
    if (g->font_height[which]) lf.lfHeight = -abs(g->font_height[which]);
    if (!lf.lfHeight) lf.lfHeight = -11;
    // Bold is only the default look of a title: once its attributes are set, their own weight
    // stands.
    if (which == BGR_TEXT_TITLE && !g->text_set[which]) lf.lfWeight = FW_BOLD;
    return CreateFontIndirectW(&lf);
  }
  COLORREF text_color(int which) const {
    return g->text_set[which] ? g->text[which].text_color : g->color;
  }

  /* Writes text in r with DrawTextW flags, in the font and colour of the text part. */
  void text(int which, const std::u16string& s, RECT r, UINT flags) const {
    if (s.empty()) return;
    HFONT f = font(which);
    HGDIOBJ old = SelectObject(dc, f);
    SetTextColor(dc, text_color(which));
    SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, s.c_str(), (int)s.size(), &r, flags | DT_SINGLELINE | DT_NOPREFIX);
    // The old font goes back first, since a GDI object must not be deleted while it is selected.
    // The other drawing helpers keep to the same order.
    SelectObject(dc, old);
    DeleteObject(f);
  }
  SIZE measure(int which, const std::u16string& s) const {
    SIZE size{0, 0};
    HFONT f = font(which);
    HGDIOBJ old = SelectObject(dc, f);
    // An empty text is measured as a space to learn the line height, and its width is put back to
    // 0 below.
    GetTextExtentPoint32W(dc, s.empty() ? u" " : s.c_str(), s.empty() ? 1 : (int)s.size(), &size);
    SelectObject(dc, old);
    DeleteObject(f);
    if (s.empty()) size.cx = 0;
    return size;
  }

  /* A filled polygon or rectangle with a thin outline in the graph's colour. */
  void shape(const POINT* points, int count, COLORREF fill) const {
    // The points need not end where they began, as Polygon closes the figure itself.
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, g->color);
    HGDIOBJ old_brush = SelectObject(dc, brush), old_pen = SelectObject(dc, pen);
    Polygon(dc, points, count);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
  void box(int left, int top, int right, int bottom, COLORREF fill) const {
    // Callers may pass the corners in either order: the column of a negative value has its end
    // below its base.
    if (right < left) std::swap(left, right);
    if (bottom < top) std::swap(top, bottom);
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, g->color);
    HGDIOBJ old_brush = SelectObject(dc, brush), old_pen = SelectObject(dc, pen);
    // Rectangle leaves out the right and bottom edges, so 1 is added to make the given corners
    // part of the box.
    Rectangle(dc, left, top, right + 1, bottom + 1);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
  void line(int x0, int y0, int x1, int y1, COLORREF color, int width = 1) const {
    HPEN pen = CreatePen(PS_SOLID, width, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x0, y0, nullptr);
    // LineTo does not draw the end point, which is why the axis lines are asked for one pixel
    // further.
    LineTo(dc, x1, y1);
    SelectObject(dc, old);
    DeleteObject(pen);
  }

  /* The categories of every series in first-seen order (sorted when the category axis asks
   * for it), and each series' item in each of them: one pass over the items with a table of
   * keys, so that the work grows with the items, not with their square. */
  void collect_categories() {
    // Leads from a key to the category's place in first-seen order.
    std::unordered_map<std::u16string, size_t> known;
    std::vector<size_t> item_category;    /* every item of every series in turn: its category */
    size_t nan = 0;
    for (int32_t s = 0; s < g->series_count; s++)
      for (int32_t i = 0; i < g->series[s].count; i++) {
        const BgrItem* item = &g->series[s].items[i];
        // emplace leaves a known key alone and hands back its entry, so found.first holds the
        // right place either way. Categories A, B, A give 0, 1, 0. nan goes up with every item,
        // which makes it unique for each NaN.
        auto found = known.emplace(category_key(item, nan++), categories.size());
        if (found.second) categories.push_back(Category{item, category_label(item), categories.size()});
        item_category.push_back(found.first->second);
      }
    if (g->category_sort == 1 || g->category_sort == 2) {
      bool down = g->category_sort == 2;
      // The stable sort leaves categories that compare equal in first-seen order, in both
      // directions.
      std::stable_sort(categories.begin(), categories.end(), [&](const Category& a, const Category& b) {
        const BgrItem *x = a.first, *y = b.first;
        int order = 0;
        // Texts are compared as texts only when both are; a mixed pair is compared by its numbers,
        // with a null category as 0.
        if (x->category_type == BGR_DATA_TEXT && y->category_type == BGR_DATA_TEXT)
          order = lstrcmpW(x->category_text ? x->category_text : u"", y->category_text ? y->category_text : u"");
        else
          order = category_number(x) < category_number(y) ? -1 : category_number(x) > category_number(y);
        return down ? order > 0 : order < 0;
      });
    }
    size_t n = categories.size();
    // Needed because item_category was written before the sort. If B was seen before A and they
    // are sorted upwards, place[0] is 1 and place[1] is 0.
    std::vector<size_t> place(n);         /* first-seen order -> drawing order */
    for (size_t c = 0; c < n; c++) place[categories[c].seen] = c;
    cells.assign((size_t)g->series_count * n, nullptr);
    // Steps through item_category in parallel with the items, so these loops must visit them in
    // the same order as the first pass.
    size_t k = 0;
    for (int32_t s = 0; s < g->series_count; s++)
      for (int32_t i = 0; i < g->series[s].count; i++, k++) {
        const BgrItem*& cell = cells[(size_t)s * n + place[item_category[k]]];
        // The first item of a series in a category wins, and later ones in the same series do not
        // appear in charts drawn from cells.
        if (!cell) cell = &g->series[s].items[i];
      }
  }
  /* The item of series s in category c, or NULL. */
  const BgrItem* item_at(int s, int c) const {
    // Good only after collect_categories has filled cells, and with both indexes in range, as
    // nothing is checked here.
    return cells[(size_t)s * categories.size() + (size_t)c];
  }

  /* The value scale: the data (summed per category when stacked) and 0, widened to round
   * numbers unless the values axis sets its limits. */
  void scale() {
    // Starting both at 0 is what brings 0 into the scale: values from 20 to 37 give 0 to 37 before
    // rounding.
    double lo = 0, hi = 0;
    for (size_t c = 0; c < categories.size(); c++) {
      double up = 0, down = 0;
      for (int s = 0; s < g->series_count; s++) {
        const BgrItem* item = item_at(s, (int)c);
        if (!item || item->value_null) continue;
        double v = item->value;
        // Positive and negative values pile up apart, as in columns(): 3, -2 and 4 reach up to 7
        // and down to -2, not to their sum of 5.
        if (is_stacked()) (v >= 0 ? up : down) += v;
        else hi = std::max(hi, v), lo = std::min(lo, v);
      }
      hi = std::max(hi, up);
      lo = std::min(lo, down);
    }
    const BgrAxis& axis = g->axes[BGR_AXIS_VALUES];
    if (axis.round_to > 0) {
      // Rounds outwards at both ends: with a step of 25, 60 becomes 75 and -10 becomes -25.
      hi = ceil(hi / axis.round_to) * axis.round_to;
      lo = floor(lo / axis.round_to) * axis.round_to;
    } else {
      hi = round_up(hi);
      lo = round_up(lo);
    }
    // The axis limits replace the rounded ones unrounded. If the two contradict each other, the
    // maximum is tried alone and then the minimum, each accepted only if it leaves a range above
    // zero.
    if (axis.has_minimum && axis.has_maximum && axis.maximum > axis.minimum) {
      lo = axis.minimum;
      hi = axis.maximum;
    } else if (axis.has_maximum && axis.maximum > lo) {
      hi = axis.maximum;
    } else if (axis.has_minimum && axis.minimum < hi) {
      lo = axis.minimum;
    }
    // Without data, or with nothing but zeros, both ends are 0. A range of 1 keeps value_y and
    // value_x from dividing by 0.
    if (!(hi > lo)) hi = lo + 1;
    low = lo;
    high = hi;
  }

  void scatter_scale() {
    bool any = false;
    double lo = 0, hi = 0;
    for (int s = 0; s < g->series_count; s++)
      for (int32_t i = 0; i < g->series[s].count; i++) {
        double x = category_number(&g->series[s].items[i]);
        // The first item sets both ends; 0 is brought in only after the loop.
        lo = any ? std::min(lo, x) : x;
        hi = any ? std::max(hi, x) : x;
        any = true;
      }
    x_low = std::min(lo, 0.0);
    // Positions from 3 to 37 give a scale of 0 to 50, as only the far end is rounded.
    x_high = round_up(hi);
    if (!(x_high > x_low)) x_high = x_low + 1;
  }

  /* Pixel of value v along the value axis of the plot rectangle p. */
  int value_y(const RECT& p, double v) const {
    // The share of the scale that lies below v, taken off the bottom because pixels count
    // downwards. On a scale of 0 to 50 between y 200 and 100, a value of 10 is at 180.
    double f = (v - low) / (high - low);
    return (int)lround(p.bottom - f * (p.bottom - p.top));
  }
  int value_x(const RECT& p, double v) const {
    double f = (v - low) / (high - low);
    return (int)lround(p.left + f * (p.right - p.left));
  }

  void title() {
    if (!g->title || !g->title[0]) return;
    SIZE size = measure(BGR_TEXT_TITLE, g->title);
    RECT r = {area.left, area.top + 2, area.right, area.top + 2 + size.cy};
    text(BGR_TEXT_TITLE, g->title, r, DT_CENTER);
    // What the title used is taken off area, so the legend and the chart start below it.
    area.top = r.bottom + 2;
  }

  /* The legend names the series, or the categories of a pie, beside a box of its colour. */
  void legend() {
    // Any value outside the four sides means no legend, and area stays whole.
    if (g->legend < BGR_LEGEND_LEFT || g->legend > BGR_LEGEND_BOTTOM) return;
    std::vector<std::u16string> names;
    if (is_pie()) for (const Category& c : categories) names.push_back(c.label);
    else for (int s = 0; s < g->series_count; s++) names.push_back(g->series[s].name);
    if (names.empty()) return;
    int widest = 0, tall = 0, total = 0;
    for (const std::u16string& n : names) {
      SIZE size = measure(BGR_TEXT_LEGEND, n);
      widest = std::max(widest, (int)size.cx);
      tall = std::max(tall, (int)size.cy);
      // The 20 must match the advance in the drawing loop, or a legend at the top or bottom is no
      // longer centred. It covers the colour box, the gap after it and the space before the next
      // entry.
      total += (int)size.cx + 20;
    }
    const int mark = 8;
    bool vertical = g->legend == BGR_LEGEND_LEFT || g->legend == BGR_LEGEND_RIGHT;
    int x, y;
    if (vertical) {
      int width = widest + mark + 10;
      x = g->legend == BGR_LEGEND_LEFT ? area.left + 2 : area.right - width;
      y = area.top + 4;
      if (g->legend == BGR_LEGEND_LEFT) area.left += width + 2;
      else area.right -= width + 2;
    } else {
      // Centred when it fits; a row wider than the area starts 2 pixels from the left and runs on
      // to the right.
      x = area.left + std::max(2, (int)(area.right - area.left - total) / 2);
      y = g->legend == BGR_LEGEND_TOP ? area.top + 2 : area.bottom - tall - 2;
      if (g->legend == BGR_LEGEND_TOP) area.top += tall + 4;
      else area.bottom -= tall + 4;
    }
    for (size_t i = 0; i < names.size(); i++) {
      int mid = y + tall / 2;
      // The place in names is the series number, or the category's place for a pie, so the box has
      // the colour that the chart uses.
      box(x, mid - mark / 2, x + mark - 1, mid + mark / 2 - 1, series_color((int)i));
      RECT r = {x + mark + 4, y, x + mark + 4 + widest + 2, y + tall};
      text(BGR_TEXT_LEGEND, names[i], r, DT_LEFT);
      // A column moves down by one line height for every name, while a row moves on by the width
      // of the name just written.
      if (vertical) y += tall + 2;
      else x += measure(BGR_TEXT_LEGEND, names[i]).cx + 20;
    }
  }

  /* Axes, grid and labels around the plot rectangle; answers the plot rectangle. */
  RECT axes() {
    const BgrAxis& values = g->axes[BGR_AXIS_VALUES];
    const BgrAxis& cats = g->axes[BGR_AXIS_CATEGORY];
    // The number of intervals: 5 unless the axis sets it, and at most 50. There is one more mark
    // than intervals, since both ends are labelled.
    int divisions = values.major_divs > 0 ? std::min(values.major_divs, 50) : 5;
    std::vector<std::u16string> marks;
    int widest = 0;
    for (int i = 0; i <= divisions; i++) {
      marks.push_back(number_text(low + (high - low) * i / divisions));
      widest = std::max(widest, (int)measure(BGR_TEXT_VALUES_AXIS, marks.back()).cx);
    }
    int tall = (int)measure(BGR_TEXT_CATEGORY_AXIS, u"0").cy;
    // Everything outside the plot is taken off this copy. area itself stays as it was, because the
    // labels on the left start from its edge.
    RECT p = area;
    if (values.label && values.label[0]) {
      SIZE size = measure(BGR_TEXT_VALUES_LABEL, values.label);
      text(BGR_TEXT_VALUES_LABEL, values.label, RECT{p.left + 2, p.top, p.right, p.top + size.cy}, DT_LEFT);
      p.top += size.cy + 2;
    }
    if (cats.label && cats.label[0]) {
      SIZE size = measure(BGR_TEXT_CATEGORY_LABEL, cats.label);
      text(BGR_TEXT_CATEGORY_LABEL, cats.label, RECT{p.left, p.bottom - size.cy, p.right, p.bottom}, DT_CENTER);
      p.bottom -= size.cy + 2;
    }
    // Leaves room for the upper half of the topmost value label, which is centred on its mark.
    p.top += tall / 2 + 2;
    p.right -= 8;
    if (is_bar()) {
      /* values run across the bottom, categories down the left side */
      int widest_category = 0;
      for (const Category& c : categories)
        widest_category = std::max(widest_category, (int)measure(BGR_TEXT_CATEGORY_AXIS, c.label).cx);
      p.left += widest_category + 6;
      p.bottom -= tall + 4;
      // The last value label is centred on the right edge of the plot, so half its width must fit
      // beyond it.
      p.right -= widest / 2;
    } else {
      p.left += widest + 6;
      p.bottom -= tall + 4;
    }
    // Too little room is left to draw in. bgr_draw sees the empty rectangle and leaves out the
    // chart.
    if (p.right - p.left < 4 || p.bottom - p.top < 4) return RECT{0, 0, 0, 0};
    if (g->plot_color != BGR_TRANSPARENT && !(g->plot_color & BGR_TRANSPARENT)) {
      HBRUSH brush = CreateSolidBrush(g->plot_color);
      FillRect(dc, &p, brush);
      DeleteObject(brush);
    }
    // Grid lines come before the axis lines and the chart, so both lie on top. Mark 0 gets none,
    // as the axis line is drawn there.
    for (int i = 0; i <= divisions; i++) {
      double v = low + (high - low) * i / divisions;
      if (is_bar()) {
        int x = value_x(p, v);
        if (values.major_grid && i > 0) line(x, p.top, x, p.bottom, RGB(192, 192, 192));
        text(BGR_TEXT_VALUES_AXIS, marks[(size_t)i], RECT{x - 40, p.bottom + 3, x + 40, p.bottom + 3 + tall}, DT_CENTER);
      } else {
        int y = value_y(p, v);
        if (values.major_grid && i > 0) line(p.left, y, p.right, y, RGB(192, 192, 192));
        line(p.left - 3, y, p.left, y, g->color);
        text(BGR_TEXT_VALUES_AXIS, marks[(size_t)i], RECT{area.left, y - tall / 2, p.left - 4, y - tall / 2 + tall}, DT_RIGHT);
      }
    }
    int every = cats.label_every_n > 0 ? cats.label_every_n : 1;
    int n = (int)categories.size();
    if (g->type == BGR_SCATTER) {
      // A scatter chart has no slots: five numbers are spread evenly over the category scale, at
      // 0, 25, 50, 75 and 100 on a scale of 0 to 100.
      for (int i = 0; i <= 4; i++) {
        double v = x_low + (x_high - x_low) * i / 4;
        int x = (int)lround(p.left + (v - x_low) / (x_high - x_low) * (p.right - p.left));
        text(BGR_TEXT_CATEGORY_AXIS, number_text(v), RECT{x - 40, p.bottom + 3, x + 40, p.bottom + 3 + tall}, DT_CENTER);
      }
    } else {
      // Steps by every, so a setting of 3 labels the first, fourth and seventh category.
      for (int c = 0; c < n; c += every) {
        if (is_bar()) {
          double slot = (double)(p.bottom - p.top) / n;
          int y = (int)lround(p.top + slot * (c + 0.5));
          text(BGR_TEXT_CATEGORY_AXIS, categories[(size_t)c].label, RECT{area.left, y - tall / 2, p.left - 4, y - tall / 2 + tall}, DT_RIGHT);
        } else {
          double slot = (double)(p.right - p.left) / n;
          // The middle of the slot: three categories across 300 pixels have their labels at 50,
          // 150 and 250. columns() and lines() divide the width the same way, which keeps labels
          // and data in line.
          int x = (int)lround(p.left + slot * (c + 0.5));
          int half = (int)slot / 2 + 1;
          text(BGR_TEXT_CATEGORY_AXIS, categories[(size_t)c].label, RECT{x - half, p.bottom + 3, x + half, p.bottom + 3 + tall}, DT_CENTER);
        }
      }
    }
    /* the axis lines: values and categories meet at 0 */
    if (is_bar()) {
      line(p.left, p.top, p.left, p.bottom + 1, g->color);
      line(p.left, p.bottom, p.right + 1, p.bottom, g->color);
    } else {
      line(p.left, p.top, p.left, p.bottom + 1, g->color);
      line(p.left, p.bottom, p.right + 1, p.bottom, g->color);
      // An extra line at 0 is needed only when 0 lies strictly inside the scale, as otherwise an
      // edge of the plot serves.
      if (low < 0 && high > 0) line(p.left, value_y(p, 0), p.right + 1, value_y(p, 0), g->color);
    }
    return p;
  }

  /* The side and top of a 3D column or bar, d pixels deep, behind its front face. */
  void side(int left, int top, int right, int bottom, int d) const {
    if (d <= 0) return;
    // Both faces are the front's edges joined to a copy moved d pixels right and up.
    POINT top_face[4] = {{left, top}, {left + d, top - d}, {right + d, top - d}, {right, top}};
    POINT right_face[4] = {{right, top}, {right + d, top - d}, {right + d, bottom - d}, {right, bottom}};
    shape(top_face, 4, g->shade_color);
    shape(right_face, 4, g->shade_color);
  }

  // Draws columns, or bars with the axes exchanged: a and b are pixels along the category axis and
  // the value gives the other direction. Each category has one slot, shared by its series side by
  // side or used by a single pile.
  void columns(const RECT& p) {
    int n = (int)categories.size(), series = g->series_count;
    if (!n || !series) return;
    bool bar = is_bar(), stacked = is_stacked();
    double extent = bar ? p.bottom - p.top : p.right - p.left;
    double slot = extent / n;
    int across = stacked ? 1 : series;
    double gap = std::clamp(g->gap, 0, 500) / 100.0, overlap = std::clamp(g->overlap, 0, 100) / 100.0;
    // Gap and overlap are shares of a column's width, so the slot is divided by the widths it must
    // hold. A slot of 100 with two series, a gap of 50 and no overlap gives 100 / 2.5 = 40. With
    // an overlap of 50 it gives 100 / 2 = 50, and step is then 25.
    double width = slot / (across - (across - 1) * overlap + gap);
    double step = width * (1 - overlap);
    // Half of what the group leaves free, which centres it: two columns of 40 in a slot of 100
    // start at 10.
    double lead = (slot - (width + step * (across - 1))) / 2;
    // A third of the column's width, at most 10 pixels, then scaled by the depth setting as a
    // percentage. A width of 40 at depth 50 gives 5.
    int d = is_3d() ? (int)std::min(width / 3, 10.0) * std::clamp(g->depth, 0, 100) / 100 : 0;
    for (int c = 0; c < n; c++) {
      double up = 0, down = 0;
      for (int s = 0; s < series; s++) {
        const BgrItem* item = item_at(s, c);
        if (!item || item->value_null) continue;
        double from = 0, to = item->value;
        if (stacked) {
          // A reference, so that the addition below moves the pile itself. For 3, -2 and 4 the
          // boxes run from 0 to 3, 0 to -2 and 3 to 7.
          double& pile = item->value >= 0 ? up : down;
          from = pile;
          to = pile += item->value;
        }
        double start = slot * c + lead + (stacked ? 0 : step * s);
        // box() includes its last pixel, hence the 1 taken off: a start of 10 and a width of 40
        // fill 10 to 49, and a neighbour may begin at 50.
        int a = (int)lround(start), b = (int)lround(start + width) - 1;
        if (bar) {
          int top = p.top + a, bottom = p.top + b;
          // When the scale begins above 0, the base is raised to its lower end: on a scale of 10
          // to 50 a value of 30 is drawn from 10 to 30.
          int x0 = value_x(p, std::max(from, low)), x1 = value_x(p, std::min(to, high));
          side(std::min(x0, x1), top, std::max(x0, x1), bottom, d);
          box(x0, top, x1, bottom, series_color(s));
        } else {
          int left = p.left + a, right = p.left + b;
          int y0 = value_y(p, std::max(from, low)), y1 = value_y(p, std::min(to, high));
          // Drawn before the front face, which then covers the edges they share.
          side(left, std::min(y0, y1), right, std::max(y0, y1), d);
          box(left, y1, right, y0, series_color(s));
        }
      }
    }
  }

  /* Lines and areas join the items of each series at the middle of their category. */
  void lines(const RECT& p, bool area_fill) {
    int n = (int)categories.size();
    if (!n) return;
    double slot = (double)(p.right - p.left) / n;
    int d = is_3d() ? 6 * std::clamp(g->depth, 0, 100) / 100 : 0;
    for (int s = 0; s < g->series_count; s++) {
      std::vector<POINT> run;
      // Draws the points gathered so far as one unbroken piece and empties run for the next. It
      // does nothing on an empty run, so gaps next to each other need no special care.
      auto flush = [&] {
        if (run.empty()) return;
        if (area_fill) {
          std::vector<POINT> shape_points;
          // The area is closed along the line of 0, or along the nearer end of the scale when 0
          // lies outside it. A scale of 10 to 50 closes it at 10.
          shape_points.push_back(POINT{run.front().x, value_y(p, std::clamp(0.0, low, high))});
          shape_points.insert(shape_points.end(), run.begin(), run.end());
          shape_points.push_back(POINT{run.back().x, value_y(p, std::clamp(0.0, low, high))});
          if (d) {
            // The shaded copy, moved right and up, is drawn first so that the front lies over it.
            std::vector<POINT> back = shape_points;
            for (POINT& q : back) q.x += d, q.y -= d;
            shape(back.data(), (int)back.size(), g->shade_color);
          }
          shape(shape_points.data(), (int)shape_points.size(), series_color(s));
        } else {
          HPEN pen = CreatePen(PS_SOLID, 2, series_color(s));
          HGDIOBJ old = SelectObject(dc, pen);
          if (d) {
            std::vector<POINT> back = run;
            for (POINT& q : back) q.x += d, q.y -= d;
            HPEN shade = CreatePen(PS_SOLID, 2, g->shade_color);
            SelectObject(dc, shade);
            if (back.size() > 1) Polyline(dc, back.data(), (int)back.size());
            // Puts the series pen back for the front line and frees shade to be deleted.
            SelectObject(dc, pen);
            DeleteObject(shade);
          }
          // A lone point between two gaps makes no line and shows only as its marker.
          if (run.size() > 1) Polyline(dc, run.data(), (int)run.size());
          SelectObject(dc, old);
          DeleteObject(pen);
          for (const POINT& q : run) box(q.x - 2, q.y - 2, q.x + 2, q.y + 2, series_color(s));
        }
        run.clear();
      };
      for (int c = 0; c < n; c++) {
        const BgrItem* item = item_at(s, c);
        // A missing item or a null value breaks the line here instead of pulling it down to 0.
        if (!item || item->value_null) {
          flush();
          continue;
        }
        // Values beyond the axis limits are drawn at the edge of the plot.
        run.push_back(POINT{(LONG)lround(p.left + slot * (c + 0.5)),
                            (LONG)value_y(p, std::clamp(item->value, low, high))});
      }
      // The last piece has no gap after it to set off its drawing.
      flush();
    }
  }

  // Goes over the items themselves and not the cells, so several items of one series at the same x
  // are all drawn.
  void scatter(const RECT& p) {
    for (int s = 0; s < g->series_count; s++)
      for (int32_t i = 0; i < g->series[s].count; i++) {
        const BgrItem* item = &g->series[s].items[i];
        if (item->value_null) continue;
        double x = category_number(item);
        int px = (int)lround(p.left + (x - x_low) / (x_high - x_low) * (p.right - p.left));
        int py = value_y(p, std::clamp(item->value, low, high));
        box(px - 2, py - 2, px + 2, py + 2, series_color(s));
      }
  }

  /* The first series as a circle of slices: the first starts at 12 o'clock and each runs
   * clockwise over its share of the positive values. */
  void pie() {
    if (!g->series_count || categories.empty()) return;
    double total = 0;
    std::vector<double> shares(categories.size(), 0);
    for (size_t c = 0; c < categories.size(); c++) {
      const BgrItem* item = item_at(0, (int)c);
      // Null, zero and negative values keep a share of 0. They get no slice but still hold their
      // place, so colours stay in step with the legend.
      if (item && !item->value_null && item->value > 0) shares[c] = item->value, total += item->value;
    }
    // The largest circle that fits, less a margin of 4 pixels on each side.
    int size = std::min(area.right - area.left, area.bottom - area.top) - 8;
    int thick = is_3d() ? std::max(2, size / 12) : 0;
    // The rim lies below the circle and must fit in as well: a size of 120 gives a rim of 10 and a
    // circle of 110.
    size -= thick;
    if (size < 4) return;
    int cx = (area.left + area.right) / 2, cy = (area.top + area.bottom - thick) / 2;
    double r = size / 2.0;
    RECT plot = {cx - (LONG)r, cy - (LONG)r, cx + (LONG)r, cy + (LONG)r};
    // Noted even when there is nothing to slice, with 0 to the total as the value range.
    bgr_note_plot(&plot, 0, total);
    if (total <= 0) return;
    if (thick) {
      HBRUSH brush = CreateSolidBrush(g->shade_color);
      HGDIOBJ old = SelectObject(dc, brush);
      // The same circle moved down by the rim's height. The slices cover it except for the lower
      // edge, which shows as the side.
      Ellipse(dc, plot.left, plot.top + thick, plot.right, plot.bottom + thick);
      SelectObject(dc, old);
      DeleteObject(brush);
    }
    double start = 90;                    /* degrees, counter-clockwise from 3 o'clock */
    for (size_t c = 0; c < categories.size(); c++) {
      if (shares[c] <= 0) continue;
      double sweep = shares[c] / total * 360;
      std::vector<POINT> points;
      points.push_back(POINT{cx, cy});
      // Rounded up so that no step exceeds the limit: a slice of 3 degrees gets two steps of 1.5,
      // and even the thinnest gets one.
      int steps = std::max(1, (int)ceil(sweep / PIE_STEP_DEGREES));
      for (int k = 0; k <= steps; k++) {
        // Angles fall as k rises, which runs clockwise, and the sine is subtracted because y grows
        // downwards. A first slice of a quarter runs from 90 to 0 degrees, from 12 to 3 o'clock,
        // and the next starts at 0.
        double a = (start - sweep * k / steps) * M_PI / 180;
        points.push_back(POINT{(LONG)lround(cx + r * cos(a)), (LONG)lround(cy - r * sin(a))});
      }
      shape(points.data(), (int)points.size(), series_color((int)c));
      start -= sweep;
    }
  }
};

}  // namespace

COLORREF bgr_palette(int n) {
  // Starts again after the last colour: with 8 entries, 8 gives the first one. The cast keeps the
  // index in range for a negative n too.
  return palette[(unsigned)n % (sizeof palette / sizeof palette[0])];
}

// Draws the whole graph into the given rectangle. Each stage leaves a smaller area for the next:
// border, title, legend, then the chart with its axes.
void bgr_draw(BgrGraph* g, HDC dc, int x, int y, int width, int height) {
  if (width <= 0 || height <= 0) return;
  // The matching RestoreDC also undoes the clipping and the text colour and background mode that
  // text() changes, so the caller's context comes back as it was.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, x, y, x + width, y + height);
  RECT whole = {x, y, x + width, y + height};
  if (!(g->back_color & BGR_TRANSPARENT)) {
    HBRUSH brush = CreateSolidBrush(g->back_color);
    FillRect(dc, &whole, brush);
    DeleteObject(brush);
  }
  // The chart starts with the full rectangle as its area; the members not listed keep their
  // defaults.
  Painter p{g, dc, whole, {}, {}};
  if (g->border) {
    HBRUSH brush = CreateSolidBrush(g->color);
    FrameRect(dc, &whole, brush);
    DeleteObject(brush);
    // Keeps the title, legend and chart off the one-pixel frame.
    InflateRect(&p.area, -1, -1);
  }
  // Must come first: the legend of a pie names the categories, and scale, axes and the charts read
  // them too.
  p.collect_categories();
  p.title();
  p.legend();
  if (p.is_pie()) {
    p.pie();
  } else {
    // The scales must be known before axes() runs, because it writes their numbers and sizes the
    // left margin by the widest of them.
    p.scale();
    if (g->type == BGR_SCATTER) p.scatter_scale();
    RECT plot = p.axes();
    // Also noted when axes() found no room, in which case the rectangle is empty.
    bgr_note_plot(&plot, p.low, p.high);
    if (plot.right > plot.left) {
      // Types not named here are column and bar forms, which columns() tells apart itself.
      if (g->type == BGR_LINE || g->type == BGR_LINE3D) p.lines(plot, false);
      else if (g->type == BGR_AREA || g->type == BGR_AREA3D) p.lines(plot, true);
      else if (g->type == BGR_SCATTER) p.scatter(plot);
      else p.columns(plot);
    }
  }
  RestoreDC(dc, saved);
}
