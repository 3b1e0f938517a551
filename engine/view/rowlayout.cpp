/* rowlayout.cpp - row layout and pagination: one pass gives every row of the primary
 * buffer its y, height, displayed page and physical page, with group headers and
 * trailers, the page top reserve, n-up lines, rows taller than a page, forced breaks and
 * page-number resets, and builds the page table. The readers that follow find a row's
 * display line, the row at a y, the rows on display and the page of a row. */
#include <string.h>

#include <optional>
#include <vector>

#include "data/data.h"
#include "data/groups.h"
#include "expr/expr.h"
#include "view/view.h"

#define VERTRES 10                        /* device capability: page height in pixels */
#define HORZRES 8                         /* device capability: page width in pixels */


int32_t gfRowCount(GFControl* control) {
  return control->table ? control->table->buffers[GF_PRIMARY].count : 0;
}

GFRowExt* gfRowExtOf(GFControl* control, int32_t row) {
  GFTable* table = control->table;
  if (!table || row < 0 || row >= table->buffers[GF_PRIMARY].count) return nullptr;
  if ((table->flags & GF_TF_ROWS_UNLAID) && gfRowExtsMake(control)) return nullptr;
  GFRowHeader* header = gfRowHeader(table->buffers[GF_PRIMARY].rows[row]);
  if (!header->extensions || table->sharer_index < 0 || table->sharer_index >= table->next_sharer_index)
    return nullptr;
  return header->extensions[table->sharer_index];
}

static int32_t row_y(GFControl* c, int32_t row) {
  GFRowExt* ext = gfRowExtOf(c, row);
  return ext ? ext->y : 0;
}

/* Pixels kept free at the top of a page laid out for target: the page top reserve and, on
 * paper (printing or the preview's pages), at least the height of every group header, since
 * a page's first row has all group headers printed again above it, also in the middle of a
 * group. */
static int32_t reserve_pixels(GFControl* c, const GFOutputTarget* target) {
  int32_t reserve = gfUnitsToPixelsY(c, target, gfLayoutOf(c)->page_top_reserve);
  if (c->groups && target->device_pixels) {
    int32_t headers = gfGroupBandsHeight(c, target, 0, 1);
    if (headers > reserve) reserve = headers;
  }
  return reserve;
}

/* ---- Group breaks ---------------------------------------------------------------------- */

static GFGroupBreakSource break_source = gfGroupBreakByValues;

void gfSetGroupBreakSource(GFGroupBreakSource source) {
  break_source = source ? source : gfGroupBreakByValues;
}

/* The texts of the group values of the last rows asked for, while gfLayoutRows walks a
 * control's rows in order: each row's values are evaluated once a pass, not once for each
 * neighbour it is compared with. Outside a pass (control NULL), and for another control's
 * rows, values are evaluated where they are asked for. */
struct GroupValueRows {
  GFControl* control = nullptr;
  struct Entry {
    int32_t row = -1;
    std::vector<GFRefString*> texts;      /* every group's values, groups in order */
  } entries[3];                           /* a row and its two neighbours */
  int next = 0;                           /* the entry the next row takes */
};
static thread_local GroupValueRows group_rows;

static void forget_entry(GFControl* control, GroupValueRows::Entry& e) {
  for (GFRefString* t : e.texts) gfRefStringRelease(control, t);
  e.texts.clear();
  e.row = -1;
}

/* Keeps the group values of one layout pass of the control while in scope. */
struct GroupValuesPass {
  GFControl* control;
  bool owner;
  explicit GroupValuesPass(GFControl* c) : control(c), owner(!group_rows.control) {
    if (owner) group_rows.control = c;
  }
  ~GroupValuesPass() {
    if (!owner) return;
    for (GroupValueRows::Entry& e : group_rows.entries) forget_entry(control, e);
    group_rows.control = nullptr;
  }
  GroupValuesPass(const GroupValuesPass&) = delete;
  GroupValuesPass& operator=(const GroupValuesPass&) = delete;
};

/* The texts of the row's group values in a pass, evaluated on first asking; the entry of
 * row keep stays. */
static const std::vector<GFRefString*>& pass_values(GFControl* control, int32_t row, int32_t keep) {
  for (GroupValueRows::Entry& e : group_rows.entries)
    if (e.row == row) return e.texts;
  if (group_rows.entries[group_rows.next].row == keep && keep >= 0) group_rows.next = (group_rows.next + 1) % 3;
  GroupValueRows::Entry& e = group_rows.entries[group_rows.next];
  group_rows.next = (group_rows.next + 1) % 3;
  forget_entry(control, e);
  GFEvalContext ctx{control, row, control->table};
  for (GFGroup* g = control->groups; g; g = g->next)
    for (int i = 0; i < g->by_count; i++) e.texts.push_back(gfEvalToText(g->by[i], &ctx));
  e.row = row;
  return e.texts;
}

static bool same_text(const GFRefString* a, const GFRefString* b) {
  return (a == nullptr) == (b == nullptr) &&
         (!a || (a->length == b->length && memcmp(a->text, b->text, sizeof(WCHAR) * (size_t)a->length) == 0));
}

/* Whether the group's values differ between rows a and b. */
static bool group_differs(GFControl* control, GFGroup* g, int32_t a, int32_t b) {
  for (int i = 0; i < g->by_count; i++) {
    GFEvalContext ca{control, a, control->table}, cb{control, b, control->table};
    GFRefString* ta = gfEvalToText(g->by[i], &ca);
    GFRefString* tb = gfEvalToText(g->by[i], &cb);
    bool differ = !same_text(ta, tb);
    gfRefStringRelease(control, ta);
    gfRefStringRelease(control, tb);
    if (differ) return true;
  }
  return false;
}

/* The outermost group whose values differ between rows a and b; -1 when none. */
static int16_t first_differing(GFControl* control, int32_t a, int32_t b) {
  if (group_rows.control == control) {
    const std::vector<GFRefString*>& va = pass_values(control, a, -1);
    const std::vector<GFRefString*>& vb = pass_values(control, b, a);
    size_t k = 0;
    for (GFGroup* g = control->groups; g; g = g->next)
      for (int i = 0; i < g->by_count; i++, k++)
        if (k >= va.size() || k >= vb.size() || !same_text(va[k], vb[k])) return g->index;
    return -1;
  }
  for (GFGroup* g = control->groups; g; g = g->next)
    if (group_differs(control, g, a, b)) return g->index;
  return -1;
}

int gfGroupBreakByValues(GFControl* control, int32_t row, GFRowBreak* out) {
  int32_t n = gfRowCount(control);
  *out = {-1, -1};
  if (!control->groups || row < 0 || row >= n) return 0;
  out->header_first = row == 0 ? 0 : first_differing(control, row - 1, row);
  out->trailer_first = row == n - 1 ? 0 : first_differing(control, row, row + 1);
  return out->header_first >= 0 || out->trailer_first >= 0;
}

static GFGroup* group_at(GFControl* control, int index) {
  for (GFGroup* g = control->groups; g; g = g->next)
    if (g->index == index) return g;
  return nullptr;
}

int32_t gfGroupBandsHeight(GFControl* control, const GFOutputTarget* target, int first, int header) {
  if (first < 0) return 0;
  int32_t sum = 0;
  for (GFGroup* g = control->groups; g; g = g->next)
    if (g->index >= first) sum += gfBandHeight(control, target, header ? &g->header : &g->trailer);
  return sum;
}

const GFBreakEntry* gfRowBreakOf(GFControl* control, int32_t row) {
  GFLayout* l = gfCurrentLayout(control);
  if (!l) return nullptr;
  int32_t lo = 0, hi = l->break_count - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    if (l->breaks[mid].row == row) return &l->breaks[mid];
    if (l->breaks[mid].row < row) lo = mid + 1;
    else hi = mid - 1;
  }
  return nullptr;
}

/* Grows a heap array of the layout to hold at least need entries. */
template <class T>
static void reserve(GFControl* c, T** array, int32_t* capacity, int32_t need) {
  if (need <= *capacity) return;
  int64_t grown = *capacity < 16 ? 16 : (int64_t)*capacity * 2;
  if (grown < need) grown = need;
  void* block = vm_mem_realloc(c->heap, *array, sizeof(T) * (size_t)grown, c->group);
  if (!block) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  *array = (T*)block;
  *capacity = (int32_t)grown;
}

/* ---- Row heights ------------------------------------------------------------------------ */

/*
** The space an autosize detail band keeps below its lowest object: the band's height less
** the lowest bottom of its objects as the definition places them (the constants of y and
** height, a line by its lower end; an object whose visibility is a constant 0 never shows),
** at least 0. It belongs to the definition, not to a row: no row's data decides it for the
** others. Read for every row, in the pixels of the device being laid out (a nested child
** lays out for the screen and for paper in turn), so a Modify that places the objects anew
** counts at once.
*/
static int32_t detail_bottom_margin(GFControl* control, GFBand* detail, int32_t band_height) {
  int32_t lowest = 0;
  for (GFObject* o = detail->first; o; o = o->next) {
    if (o->flags & GF_OF_NO_EXTENT) continue;     /* drawn over the whole window, not in a row */
    if (o->visible && !o->visible->expression && o->visible->int_constant == 0) continue;
    int32_t bottom;
    if (o->type == GF_OBJ_LINE) {
      GFLineObject* line = (GFLineObject*)o;
      int32_t a = gfIntAttrConstant(control, line->y1), b = gfIntAttrConstant(control, line->y2);
      bottom = (a > b ? a : b) + 1;
    } else {
      bottom = gfIntAttrConstant(control, o->y) + gfIntAttrConstant(control, o->height);
    }
    if (bottom > lowest) lowest = bottom;
  }
  return band_height - lowest > 0 ? band_height - lowest : 0;
}

int32_t gfRowHeight(GFControl* control, const GFOutputTarget* target, int32_t row, HDC dc) {
  GFLayout* l = gfLayoutOf(control);
  GFBand* detail = control->detail_band;
  int32_t r = gfBandHeight(control, target, detail);
  if (!detail) return 0;
  if (!detail->height_autosize) {
    GFRowExt* ext = (l->flags & GF_LF_ROW_HEIGHTS) ? gfRowExtOf(control, row) : nullptr;
    if (ext && (ext->flags & GF_ROWEXT_HEIGHT_SET)) return gfUnitsToPixelsY(control, target, ext->explicit_height);
    return r;
  }
  GFEvalContext ctx = gfEvalRow(control, row);
  int32_t m = detail_bottom_margin(control, detail, r), h = r;
  gfSlideResetBand(control, detail, 0);
  gfSlideResetBand(control, detail, 1);
  for (GFObject* o = detail->first; o; o = o->next) {
    if (!gfObjectVisible(control, o, row)) continue;
    int32_t height;
    if (o->type == GF_OBJ_LINE) {
      GFLineObject* line = (GFLineObject*)o;
      height = gfEvalIntAttr(&ctx, line->y2) - gfEvalIntAttr(&ctx, line->y1);
      if (height < 0) height = -height;
    } else if (o->flags & GF_OF_HEIGHT_AUTOSIZE) {
      height = gfObjectMeasuredHeight(control, o, dc, row);
    } else {
      height = gfEvalIntAttr(&ctx, o->height);
    }
    int32_t bottom = gfObjectYSlid(control, o, dc, row) + m + height;
    if (bottom > h) h = bottom;
  }
  gfSlideResetBand(control, detail, 0);
  l->row_height = h;
  return h;
}

void gfCheckPageTooSmall(GFControl* control, const GFOutputTarget* target, int32_t page_height, int32_t row_height) {
  /* a nested child is paged by its parent (its own layout may have no page limit) */
  if (!target->device_pixels || (control->flags_b & GF_FB_NESTED_CHILD)) return;
  int32_t detail = gfBandHeight(control, target, control->detail_band);
  int64_t need = (int64_t)gfBandHeight(control, target, control->header_band) +
                 gfBandHeight(control, target, control->summary_band) +
                 gfBandHeight(control, target, control->footer_band) + reserve_pixels(control, target) +
                 (detail > row_height ? detail : row_height);
  int64_t room = (int64_t)gfBandListHeight(control, target, control->header_band) +
                 gfBandHeight(control, target, control->footer_band) + page_height;
  if (need > room) gfLayoutOf(control)->flags |= GF_LF_PAGE_TOO_SMALL;
}

/* ---- Page table -------------------------------------------------------------------------- */

/* The page table of one pass for a target, built apart and swapped in at the end. */
struct PageTable {
  const GFOutputTarget* target;           /* what the pass lays out for */
  GFPageEntry* entries = nullptr;
  int32_t count = 0, capacity = 0;
};

static GFPageEntry* page_append(GFControl* c, PageTable* t, int32_t row, int32_t counter, int32_t y) {
  GFLayout* l = gfLayoutOf(c);
  if (!t->target->device_pixels && !t->target->sheet && !(l->flags & GF_LF_UNLIMITED_PAGE)) return nullptr;
  reserve(c, &t->entries, &t->capacity, t->count + 1);
  GFPageEntry* e = &t->entries[t->count];
  memset(e, 0, sizeof *e);
  if (t->count > 0) {
    GFPageEntry* prev = e - 1;
    prev->page_span = counter - prev->page_span + 1;
    if (prev->reset) prev->page_number_base = 0;
    e->page_number_base = prev->page_number_base + prev->page_span;
    e->absolute_base = prev->absolute_base + prev->page_span;
    e->page_span = counter + 1;
  }
  e->first_row = e->last_row = row;
  e->start_y = y;
  e->page_index = t->count++;
  return e;
}

static void free_pages(GFControl* c) {
  GFLayout* l = gfLayoutOf(c);
  vm_mem_free(c->heap, l->pages);
  l->pages = nullptr;
  l->page_count = l->page_breaks = l->page_shown = 0;
  l->preview_base = l->preview_panel = 0;
}

/* ---- The pass ------------------------------------------------------------------------------ */

/* Running values of one pass. */
struct Pass {
  int64_t y = 0;                          /* absolute y */
  int64_t p = 0;                          /* y within the page */
  int32_t n = 1;                          /* displayed page number */
  int32_t k = 0;                          /* page counter */
  GFPageEntry* entry = nullptr;           /* the page now open */
};

/* Starts the next page: the row goes to the top of it. */
static void break_page(GFControl* c, PageTable* t, Pass* s, int32_t row, int32_t page_height) {
  s->y = s->y - s->p + page_height;
  s->p = 0;
  s->entry = page_append(c, t, row, s->k, (int32_t)s->y);
  s->k++;
  if (s->entry) s->entry->page_break = 1;
}

static int32_t to_i32(int64_t v) {
  return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : (int32_t)v;
}

int32_t gfLayoutRows(GFControl* control, HDC dc) {
  GFLayout* l = gfLayoutOf(control);
  const GFOutputTarget* drawn_for = gfTargetOf(control);
  if (!drawn_for->device_pixels && (control->state & GF_ST_REDRAW_OFF)) {
    control->state |= GF_ST_LAYOUT_PENDING;
    return 0;
  }
  control->state &= ~GF_ST_LAYOUT_PENDING;
  l->total_height = 0;
  l->break_count = 0;
  l->flags &= ~(GF_LF_PAGE_TOO_SMALL | GF_LF_UPDATE_BARS);
  int32_t rows = gfRowCount(control);
  GFBand* detail = control->detail_band;
  if (rows == 0 || !detail) {
    free_pages(control);
    return 0;
  }
  /* the preview lays its rows out as the printer does, in the printer's pixels */
  bool was_preview = drawn_for->sheet;
  GFOutput as_paper = gfWindowOutputAs(control, GF_TARGET_PAPER);
  std::optional<GFOutputScope> paper;
  if (was_preview) paper.emplace(control, &as_paper);
  const GFOutputTarget* target = was_preview ? as_paper.target : drawn_for;   /* what the rows are measured for */
  bool device = target->device_pixels != 0;
  HDC own_dc = nullptr;
  if (detail->height_autosize && !dc) dc = own_dc = GetDC(gfControlState(control)->window);
  int32_t saved_area = l->detail_area_height;
  int32_t detail_height = gfBandHeight(control, target, detail);
  int64_t page_height;
  if (l->flags & GF_LF_UNLIMITED_PAGE) page_height = INT32_MAX;
  else if (device && was_preview && l->printer_page_height > 0)
    page_height = l->detail_area_height = l->printer_page_height;   /* nested reports page by it */
  else if (device) page_height = l->detail_area_height;
  else if (control->state & GF_ST_PIXEL_SCROLL)
    page_height = l->detail_area_height > detail_height ? l->detail_area_height : detail_height;
  else page_height = l->detail_area_height;
  if (device && detail_height > page_height && page_height > 0) detail_height = (int32_t)page_height;
  if (control->processing == GF_STYLE_LABEL && page_height > 0 && page_height < detail_height)
    detail_height = (int32_t)page_height;
  bool paging = (control->groups || device) && page_height > 0;
  double scale = 1.0;
  if (was_preview && gfOutputYres(control) > 0) {
    scale = (double)control->screen_yres / gfOutputYres(control);
    if (control->preview_zoom && control->preview_zoom != 100) scale *= control->preview_zoom / 100.0;
  }
  reserve(control, &l->absolute_pages, &l->absolute_capacity, rows);
  GroupValuesPass group_values(control);
  PageTable table{target};
  Pass s;
  s.entry = page_append(control, &table, 0, 0, 0);
  if (device && page_height > l->page_phase && l->page_phase > 0)
    s.p = l->page_phase;                  /* a child's rows begin inside its parent's page */
  int32_t reserve_px = reserve_pixels(control, target) + l->page_head;
  int32_t nup = control->rows_per_detail > 1 ? control->rows_per_detail : 1;
  bool summary_has_objects = control->summary_band && control->summary_band->first;
  /* nested reports on paper and in the preview page their rows from where their row begins:
   * the row's y is set before it is measured, and again when a break moves the row (in a
   * nested child too, when its parent pages it) */
  bool paged_reports = device && detail->height_autosize && (control->flags_b & GF_FB_HAS_REPORT) &&
                       (!(control->flags_b & GF_FB_NESTED_CHILD) || !(l->flags & GF_LF_UNLIMITED_PAGE));
  for (int32_t j = 0; j < rows; j++) {
    GFRowExt* ext = gfRowExtOf(control, j);
    int64_t gap = s.p <= 0 ? reserve_px : 0;
    if (paged_reports && ext) ext->y = to_i32(s.y + gap);
    int32_t h;
    if (detail->height_autosize) {
      h = gfRowHeight(control, target, j, dc);
      if (!device && h > l->detail_area_height && !(control->state & GF_ST_PIXEL_SCROLL))
        l->flags |= GF_LF_UPDATE_BARS;
    } else if ((l->flags & GF_LF_ROW_HEIGHTS) && ext && (ext->flags & GF_ROWEXT_HEIGHT_SET)) {
      h = gfUnitsToPixelsY(control, target, ext->explicit_height);
    } else {
      h = detail_height;
    }
    if (device) gfCheckPageTooSmall(control, target, (int32_t)page_height, h);
    int32_t summary = summary_has_objects && j == rows - 1 ? gfBandHeight(control, target, control->summary_band) : 0;
    GFRowBreak brk{-1, -1};
    bool has_break = control->groups && break_source(control, j, &brk) &&
                     (brk.header_first >= 0 || brk.trailer_first >= 0);
    bool broke = false;
    int64_t tt = 0, header_y = 0;
    if (has_break) {
      int32_t hh = gfGroupBandsHeight(control, target, brk.header_first, 1);
      if (gap == 0) gap = hh;
      tt = gfGroupBandsHeight(control, target, brk.trailer_first, 0) + summary;
      GFGroup* first = brk.header_first >= 0 ? group_at(control, brk.header_first) : nullptr;
      if (!paging || s.p <= 0) {
        header_y = s.y;
        if (s.p == 0 && paging && first && first->resetpagecount) {
          if (s.entry) s.entry->reset = 1;
          s.n = 1;
        }
      } else if ((first && first->newpage) || page_height < tt + gap + s.p + h) {
        break_page(control, &table, &s, j, (int32_t)page_height);
        broke = true;
        header_y = s.y;
        if (first && first->resetpagecount) {
          s.n = 1;
          if (s.entry) s.entry->reset = 1;
        } else {
          s.n++;
        }
        /* the rows of the group go below its headers when no reserve keeps the page top free */
        gap = reserve_px ? reserve_px : hh;
      } else {
        header_y = s.y;
      }
    } else if (s.p > 0 && paging && page_height < s.p + summary + h) {
      break_page(control, &table, &s, j, (int32_t)page_height);
      broke = true;
      s.n++;
      gap = reserve_px;
    }
    if (!broke && s.entry) s.entry->last_row = j;
    if (broke && paged_reports && ext) {
      ext->y = to_i32(s.y + gap);
      h = gfRowHeight(control, target, j, dc);
    }
    s.y += gap;
    s.p += gap;
    if (ext) {
      ext->y = to_i32((int64_t)(s.y * scale));
      ext->height = (int32_t)(h * scale);
      ext->page = s.n;
    }
    l->absolute_pages[j] = s.k + 1;
    if (nup < 2 || (j + 1) % nup == 0 || has_break || j == rows - 1) {
      s.y += h;
      s.p += h;
    }
    if (device && page_height > 0 && s.p > page_height) {
      s.k += (int32_t)(s.p / page_height);
      s.p %= page_height;
      if (s.p == 0) {
        s.k--;
        s.p = page_height;
      }
    }
    if (has_break) {
      reserve(control, &l->breaks, &l->break_capacity, l->break_count + 1);
      GFBreakEntry* e = &l->breaks[l->break_count++];
      e->row = j;
      e->groups = brk;
      e->header_y = to_i32((int64_t)(header_y * scale));
      e->trailer_y = to_i32((int64_t)(s.y * scale));
      s.y += tt;
      s.p += tt;
    }
    if (control->processing == GF_STYLE_GRAPH) {   /* a graph lays out its first row ... */
      if (s.entry) s.entry->last_row = rows - 1;     /* ... and its page holds every row */
      break;
    }
  }
  if (table.count > 0) {
    GFPageEntry* last = &table.entries[table.count - 1];
    last->page_span = s.k - last->page_span + 1;
    if (last->reset) last->page_number_base = 0;
  }
  vm_mem_free(control->heap, l->pages);
  l->pages = table.entries;
  l->page_count = table.count;
  l->page_breaks = s.k;
  l->page_height = (int32_t)(page_height > INT32_MAX ? INT32_MAX : page_height);
  if (own_dc) ReleaseDC(gfControlState(control)->window, own_dc);
  paper.reset();
  l->detail_area_height = saved_area;
  if (control->processing == GF_STYLE_GRAPH && gfOutputWidth(control, drawn_for) >= 1)   /* the graph fills the output */
    control->widest_extent = gfPixelsToUnitsX(control, drawn_for, gfOutputWidth(control, drawn_for));
  l->total_height = to_i32((int64_t)(s.y * scale));
  return l->total_height;
}

/* ---- Display lines --------------------------------------------------------------------------- */

void gfRowLineInit(GFRowLine* line, int32_t row) {
  *line = {row, -1, row, row, -1, -1, 0, 0, 0, -1};
}

/* The farthest row from row toward target whose y equals y: rows of one line are
 * contiguous, so a doubling probe and a binary search find it. */
static int32_t line_end(GFControl* c, int32_t y, int32_t row, int32_t target) {
  int32_t step = target < row ? -1 : 1, far = row;
  int64_t jump = 1;
  for (;;) {                               /* double until the probe leaves the line */
    int64_t probe = far + step * jump;
    if ((step < 0 && probe < target) || (step > 0 && probe > target)) probe = target;
    if (probe == far || row_y(c, (int32_t)probe) != y) {
      int32_t lo = far, hi = (int32_t)probe;   /* lo in the line, hi out of it (or far) */
      while ((hi - lo) * step > 1) {
        int32_t mid = lo + (hi - lo) / 2;
        if (row_y(c, mid) == y) lo = mid;
        else hi = mid;
      }
      return probe != far && row_y(c, hi) == y ? hi : lo;
    }
    far = (int32_t)probe;
    jump *= 2;
  }
}

void gfRowLineBounds(GFControl* control, int32_t y, int32_t row, int32_t target, int32_t* far_row,
                     int32_t* far_shown) {
  int32_t far = line_end(control, y, row, target);
  *far_row = far;
  *far_shown = -1;
  int32_t step = far < row ? -1 : 1;
  for (int32_t r = far;; r -= step) {        /* the farthest shown row of the line */
    GFRowExt* ext = gfRowExtOf(control, r);
    if (ext && ext->height > 0) {
      *far_shown = r;
      return;
    }
    if (r == row) return;
  }
}

int32_t gfRowTop(GFControl* control, int32_t row, GFRowLine* line) {
  if (line) gfRowLineInit(line, row);
  int32_t rows = gfRowCount(control);
  if (rows == 0 || row < 0 || row >= rows) return -1;
  int32_t y = row_y(control, row);
  if (!control->groups && !line) return y;
  int32_t first, first_shown;
  gfRowLineBounds(control, y, row, 0, &first, &first_shown);
  if (line) {
    line->y = y;
    line->first = first;
    line->first_shown = first_shown;
    gfRowLineBounds(control, y, row, rows - 1, &line->last, &line->last_shown);
    line->adjusted_top = y;
  }
  const GFLayout* l = gfLayoutOf(control);
  bool new_page = first > 0 && l->absolute_pages && l->absolute_capacity >= rows &&
                  l->absolute_pages[first] != l->absolute_pages[first - 1];
  if (line) line->new_page = new_page;
  if (!control->groups) return y;
  const GFBreakEntry* brk = gfRowBreakOf(control, first);
  int32_t top;
  if (brk && brk->groups.header_first >= 0) {
    top = brk->header_y;
    if (line) line->under_headers = 1;
  } else if (new_page) {
    top = y - reserve_pixels(control, gfTargetOf(control));
  } else {
    return y;
  }
  if (line) {
    line->adjusted_top = top;
    line->raised = top < y;
  }
  return top;
}

/* The last row whose top is at or above y (at least row 0), then the first shown row of
 * its line. */
int32_t gfRowAtLayoutY(GFControl* control, int32_t y) {
  int32_t rows = gfRowCount(control);
  if (rows == 0) return -1;
  if (y < 0) y = 0;
  int32_t lo = 0, hi = rows - 1, found = 0;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2, top = gfRowTop(control, mid, nullptr);
    if (top == y) {
      found = mid;
      break;
    }
    if (top < y) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  GFRowLine line;
  gfRowTop(control, found, &line);
  return line.first_shown >= 0 ? line.first_shown : line.first;
}

/* ---- Rows on display and pages ------------------------------------------------------------ */

/* The page aggregates follow the rows on display: recomputed when the range moved. */
static int32_t display_range_set(GFControl* control, int32_t first, int32_t last, int32_t measure) {
  GFTable* table = control->table;
  bool moved = table->first_row_on_display != first || table->last_row_on_display != last;
  table->first_row_on_display = first;
  table->last_row_on_display = last;
  if (moved) gfRecalcPageAggregates(control);
  return measure;
}

int32_t gfComputeVisibleRows(GFControl* control) {
  GFTable* table = control->table;
  int32_t rows = gfRowCount(control);
  if (!table) return -1;
  if (rows == 0 || (control->state & GF_ST_MINIMIZED)) return display_range_set(control, -1, -1, -1);
  GFLayout* l = gfLayoutOf(control);
  const GFOutputTarget* target = gfTargetOf(control);   /* the rows are shown on it */
  if (target->device_pixels || target->sheet) {
    if (table->first_row_on_display == -1) {
      table->first_row_on_display = table->last_row_on_display = 0;
      l->first_row_position = l->preview_row_offset = l->page_shown = 0;
      l->preview_base = l->preview_panel = 0;
    }
    gfFindPageOfRow(control, control->state);
    return table->last_row_on_display - table->first_row_on_display + 1;
  }
  int32_t detail = gfBandHeight(control, target, control->detail_band);
  int32_t first = gfRowAtLayoutY(control, l->first_row_position), last;
  if (l->first_row_position >= l->total_height) {
    first = last = rows - 1;
  } else {
    bool uniform = !(l->flags & GF_LF_ROW_HEIGHTS) && !control->detail_band->height_autosize &&
                   !control->groups;
    int32_t nup = control->rows_per_detail > 1 ? control->rows_per_detail : 1;
    int64_t estimate = detail <= 0 || !uniform
                           ? rows - 1
                           : first + (int64_t)(l->detail_area_height / detail) * nup + 1;
    last = estimate > rows - 1 ? rows - 1 : (int32_t)estimate;
    int64_t bottom_limit = (int64_t)l->first_row_position + l->detail_area_height;
    while (last > first) {
      GFRowExt* ext = gfRowExtOf(control, last);
      int64_t bottom = (int64_t)(ext ? ext->y : 0) + (uniform ? detail : ext ? ext->height : 0);
      if (bottom <= bottom_limit) break;
      last--;
    }
  }
  return display_range_set(control, first, last, last - first + 1);
}

/* Printer pixels of the preview's layout as screen pixels of the preview: by the screen's
 * over the printer's resolution, then by the preview zoom. */
static int32_t preview_pixels(const GFControl* control, int64_t y) {
  double s = (double)control->screen_yres / control->printer_yres;
  if (control->preview_zoom) s *= control->preview_zoom / 100.0;
  return to_i32((int64_t)((double)y * s));
}

void gfFindPageOfRow(GFControl* control, uint32_t) {
  GFLayout* l = gfLayoutOf(control);
  GFTable* table = control->table;
  if (!table || !l->pages || l->page_count == 0) return;
  const GFOutputTarget* target = gfTargetOf(control);
  if ((control->state & GF_ST_LAYOUT_PENDING) && !target->device_pixels) return;
  int64_t t;
  if (target->device_pixels) {
    int32_t ph = l->detail_area_height;
    t = ph > 0 ? ((int64_t)l->preview_row_offset + l->first_row_position) / ph + 1 : 1;
  } else {
    /* the physical page shown; past the last page (the layout lost pages) the last one */
    t = (int64_t)l->preview_base + l->preview_panel + 1;
    if (t > (int64_t)l->page_breaks + 1) t = (int64_t)l->page_breaks + 1;
    if (t < 1) t = 1;
  }
  int32_t lo = 0, hi = l->page_count - 1;
  const GFPageEntry* found = nullptr;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    const GFPageEntry* e = &l->pages[mid];
    int64_t a = l->absolute_pages ? l->absolute_pages[e->first_row] : e->absolute_base + 1;
    if (t < a) hi = mid - 1;
    else if (t >= a + e->page_span) lo = mid + 1;
    else {
      found = e;
      break;
    }
  }
  if (!found) return;
  l->page_shown = found->page_index;
  table->first_row_on_display = found->first_row;
  table->last_row_on_display = found->last_row;
  int32_t y = row_y(control, found->first_row);
  if (control->groups && target->device_pixels) y -= reserve_pixels(control, target);
  if (target->sheet && !target->device_pixels) {
    if (control->printer_yres > 0) y = preview_pixels(control, found->start_y);
    if (!(control->flags_b & GF_FB_NESTED_CHILD)) {
      /* the panel of a row taller than a page: its rows move up by that many page bodies (a
       * nested child is placed by its parent's page) */
      l->preview_base = found->absolute_base;
      l->preview_panel = (int32_t)(t - 1 - found->absolute_base);
      if (control->printer_yres > 0)
        l->preview_row_offset =
            preview_pixels(control, (int64_t)found->start_y + (int64_t)l->preview_panel * l->page_height) - y;
    }
  }
  l->first_row_position = y;
}

int32_t gfOutputWidth(GFControl* control, const GFOutputTarget* target) {
  GFLayout* l = gfLayoutOf(control);
  if (target->sheet && l->preview.sheet_width > 0)   /* the margin box of the sheet */
    return l->preview.sheet_width - l->preview.margin_right - l->page_origin_x;
  if (target->device_pixels) return l->client_width - l->page_origin_x;
  return l->client_width;
}

void gfPageColumns(GFControl* control, const GFOutputTarget* target, int32_t* total_width, int32_t* page_width,
                   int16_t* across) {
  *total_width = gfUnitsToPixelsX(control, target, control->widest_extent);
  *page_width = gfOutputWidth(control, target);
  if (*page_width <= 0 || control->processing == GF_STYLE_LABEL || control->print_columns > 1) {
    *across = 1;                           /* no page width: one page across, never a division;
                                              pages side by side are each one column wide */
    return;
  }
  int64_t n = ((int64_t)*total_width + *page_width - 1) / *page_width;
  *across = (int16_t)(n < 1 ? 1 : n > 32767 ? 32767 : n);
}

/* ---- Page numbers for expressions ----------------------------------------------------------- */

int32_t gfLayoutPageOfRow(GFControl* control, int32_t row) {
  GFRowExt* ext = gfCurrentLayout(control) ? gfRowExtOf(control, row) : nullptr;
  return ext && ext->page > 0 ? ext->page : 1;
}

int32_t gfLayoutAbsolutePageOfRow(GFControl* control, int32_t row) {
  GFLayout* l = gfCurrentLayout(control);
  if (!l || !l->absolute_pages || row < 0 || row >= gfRowCount(control) || row >= l->absolute_capacity)
    return 1;
  return l->absolute_pages[row];
}

/* Pages of the numbering run that holds the row: from the last reset at or before its page
 * to the next reset (or the end); all pages without a page table. */
int32_t gfLayoutPageCount(GFControl* control, int32_t row) {
  GFLayout* l = gfCurrentLayout(control);
  if (!l) return 1;
  if (!l->pages || l->page_count == 0) return l->page_breaks + 1;
  int32_t at = 0;
  for (int32_t i = 0; i < l->page_count; i++)
    if (l->pages[i].first_row <= row) at = i;
  int32_t start = at, end = at + 1;
  while (start > 0 && !l->pages[start].reset) start--;
  while (end < l->page_count && !l->pages[end].reset) end++;
  int32_t pages = 0;
  for (int32_t i = start; i < end; i++) pages += l->pages[i].page_span;
  return pages > 0 ? pages : 1;
}

int32_t gfLayoutPageCountAcross(GFControl* control, const GFOutputTarget* target) {
  int32_t total, width;
  int16_t across;
  gfPageColumns(control, target, &total, &width, &across);
  return across;
}

/* The page column shown: the preview column offset over the page width, 1-based. */
static int32_t page_across(GFControl* control, const GFOutputTarget* target) {
  int32_t total, width;
  int16_t across;
  gfPageColumns(control, target, &total, &width, &across);
  GFLayout* l = gfLayoutOf(control);
  int32_t at = width > 0 ? l->preview_column_offset / width + 1 : 1;
  return at < 1 ? 1 : at > across ? across : at;
}

/* Whether pages lie side by side: only in print and print preview, and not for labels
 * (n-up pages are one page across); on the screen the view scrolls instead. */
static bool pages_across(const GFControl* control, const GFOutputTarget* target) {
  return gfCurrentLayout(control) && target->paged &&
         control->processing != GF_STYLE_LABEL && control->rows_per_detail < 2;
}

double gfLayoutPageFunction(GFControl* control, int32_t row, int which) {
  const GFOutputTarget* target = gfTargetOf(control);   /* the pages of the output drawn for now */
  switch (which) {
    case GF_PAGE_NUMBER: return gfLayoutPageOfRow(control, row);
    case GF_PAGE_COUNT: return gfLayoutPageCount(control, row);
    case GF_PAGE_ACROSS: return pages_across(control, target) ? page_across(control, target) : 1;
    default: return pages_across(control, target) ? gfLayoutPageCountAcross(control, target) : 1;
  }
}
