/* geometry.cpp - objects and geometry through the C interface: a point in an object's
 * coordinates, the script object a drag carries, moving a drawing object into another band
 * (before or behind the others), rows with a height of their own, a new window style, the
 * dump of the control's storage, and the OLE activation entry (there are no OLE items). */
#include <string_view>

#include "api/frame.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "props/props.h"
#include "view/layout.h"
#include "view/view.h"

/* ---- gfSetDetailHeight ------------------------------------------------------------------- */

/* Lays the rows out again after their heights changed and keeps the editor on its cell. */
static void relayout_rows(GFControl* control, HWND window) {
  GFTable* table = control->table;
  int32_t top = table->first_row_on_display;
  gfLayoutRows(control, nullptr);
  gfComputeVisibleRows(control);
  gfUpdateScrollBars(control);
  if (table->first_row_on_display != top) gfComputeVisibleRows(control);
  gfEditorPlace(control, table->current_row, table->current_column, 0);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

#define GF_ROWS_HEIGHT_LIMIT (INT32_MAX / 2)  /* pixels of all rows: positions in 32 bits */

/* Whether rows first .. last (0-based) at pixels each keep the row arithmetic in range:
 * one row no taller than drawing coordinates reach, and all the rows together within what
 * a row's position holds with room for the places inside a row. */
static bool heights_fit(GFControl* control, int32_t first, int32_t last, int32_t pixels) {
  if (pixels > GF_COORD_LIMIT) return false;
  int64_t total = 0;
  int32_t n = control->table->buffers[GF_PRIMARY].count;
  for (int32_t r = 0; r < n; r++) {
    const GFRowExt* ext = gfRowExtOf(control, r);
    total += r >= first && r <= last ? pixels : ext ? ext->height : 0;
  }
  return total <= GF_ROWS_HEIGHT_LIMIT;
}

int gfSetDetailHeight(HWND window, int32_t first, int32_t last, int32_t height) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE);
    if (frame.status) return frame.status;
    GFControl* control = frame.control;
    GFBand* detail = control->detail_band;
    int32_t n = frame.table->buffers[GF_PRIMARY].count;
    if (!detail || detail->height_autosize || first < 1 || first > n || last < 1 || last < first)
      return GF_BAD_ARGUMENT;
    int32_t pixels = gfUnitsToPixelsY(control, gfWindowTarget(control), height);
    if (pixels < 0) {
      pixels = 0;
      height = gfPixelsToUnitsY(control, gfWindowTarget(control), 0);
    }
    if (!heights_fit(control, first - 1, (last < n ? last : n) - 1, pixels)) return GF_BAD_ARGUMENT;
    gfLayoutOf(control)->flags |= GF_LF_ROW_HEIGHTS;     /* some rows have their own height */
    for (int32_t r = first; r <= last && r <= n; r++) {
      GFRowExt* ext = gfRowExtOf(control, r - 1);
      if (!ext) continue;
      ext->explicit_height = height;
      ext->height = pixels;
      ext->flags |= GF_ROWEXT_HEIGHT_SET;
    }
    relayout_rows(control, window);
    return 0;
  });
}

/* ---- gfPosition ---------------------------------------------------------------------------- */

/* The foreground or background band, made as the compiler makes it when the control has
 * none: all zero but shown. */
static GFBand* layer_band(GFControl* control, GFBand** slot) {
  if (!*slot) {
    GFBand* band = vm_mem_new<GFBand>(control->heap, 0);
    if (!band) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    band->shown = 1;
    *slot = band;
  }
  return *slot;
}

/* The band a name chooses (case ignored): "detail", "footer", "summary", "header",
 * "header[n]" (the header chain's band of level n - 1), "background", "foreground",
 * "header.k" and "trailer.k" (group k's bands); NULL for any other name or a band the
 * control does not have. */
static GFBand* target_band(GFControl* control, const WCHAR* name) {
  if (!name) return nullptr;
  WCHAR key[64];
  lstrcpynW(key, name, 64);
  CharLowerW(key);
  std::u16string_view text(key);
  int32_t n = 0;
  if (gfBandNameIndex(key, &n)) {
    if (!text.starts_with(u"header[")) return nullptr;
    for (GFBand* b = control->header_band; b; b = b->next)
      if (b->level == n - 1) return b;
    return nullptr;
  }
  if (!lstrcmpW(key, u"detail")) return control->detail_band;
  if (!lstrcmpW(key, u"footer")) return control->footer_band;
  if (!lstrcmpW(key, u"summary")) return control->summary_band;
  if (!lstrcmpW(key, u"header")) return control->header_band;
  if (!lstrcmpW(key, u"background")) return layer_band(control, &control->background_band);
  if (!lstrcmpW(key, u"foreground")) return layer_band(control, &control->foreground_band);
  bool header = text.starts_with(u"header."), trailer = text.starts_with(u"trailer.");
  if (!header && !trailer) return nullptr;
  int32_t k = 0;
  for (char16_t c : text.substr(header ? 7 : 8)) {
    if (c < u'0' || c > u'9' || k > 100000) return nullptr;
    k = k * 10 + (c - u'0');
  }
  GFGroup* group = gfFindGroupByLevel(control->groups, k - 1);
  return group ? (header ? &group->header : &group->trailer) : nullptr;
}

static void unlink_object(GFObject* object) {
  GFBand* band = object->band;
  if (object->prev) object->prev->next = object->next;
  else if (band) band->first = object->next;
  if (object->next) object->next->prev = object->prev;
  else if (band) band->last = object->prev;
  object->next = object->prev = nullptr;
}

/* Links object into band: at the end (drawn last) to the front, else at the start. */
static void link_object(GFObject* object, GFBand* band, bool front) {
  object->band = band;
  if (front) {
    object->prev = band->last;
    if (band->last) band->last->next = object;
    else band->first = object;
    band->last = object;
  } else {
    object->next = band->first;
    if (band->first) band->first->prev = object;
    else band->last = object;
    band->first = object;
  }
}

/* The drawing object of a name (its first max characters, any case), or NULL. */
static GFObject* object_named(GFControl* control, const WCHAR* name, int max) {
  WCHAR key[128];
  lstrcpynW(key, name, max + 1 < 128 ? max + 1 : 128);
  CharLowerW(key);
  return control->object_index ? (GFObject*)vm_hash_find(control->object_index, key) : nullptr;
}

int gfPosition(HWND window, const WCHAR* name, const WCHAR* band_name, int to_front) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, 0);
    if (frame.status || !name || (frame.control->flags_b & GF_FB_NESTED_CHILD)) return GF_BAD_ARGUMENT;
    GFControl* control = frame.control;
    GFObject* object = object_named(control, name, 127);
    if (!object) return GF_BAD_ARGUMENT;
    bool summary_had = control->summary_band && control->summary_band->first;
    gfInvalidateObjectRow(control, object, -1, 1);
    GFBand* old = object->band;
    unlink_object(object);
    GFBand* band = target_band(control, band_name);
    link_object(object, band ? band : old, to_front != 0);   /* no such band: back where it was */
    if (object->type == GF_OBJ_COLUMN) gfTabOrderChanged(control);
    gfInvalidateObjectRow(control, object, -1, 1);
    bool summary_has = control->summary_band && control->summary_band->first;
    if (summary_had != summary_has) {
      RECT client;
      GetClientRect(window, &client);
      gfLayoutBands(control, client.right, client.bottom);
      gfLayoutRows(control, nullptr);
      gfComputeVisibleRows(control);
      gfUpdateScrollBars(control);
    }
    return 0;
  });
}

/* ---- gfClientToObject ---------------------------------------------------------------------- */

int gfClientToObject(HWND window, const WCHAR* name, POINT* point, int32_t row) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, 0);
    if (frame.status || !name || !point) return GF_BAD_ARGUMENT;
    GFControl* control = frame.control;
    GFObject* object = object_named(control, name, 49);
    if (!object) return GF_NULL_VALUE;
    int32_t count = gfRowCount(control);
    int32_t at = row < 1 ? 0 : (row < count ? row : count) - 1;   /* held within the rows */
    GFRect rect{};
    gfObjectRect(control, object, &rect, 0, at < 0 ? 0 : at);
    int16_t split = gfLayoutOf(control)->split_position;
    int right = split && point->x >= split;
    point->x -= gfToWindowX(control, right, rect.left, 0);
    point->y -= gfToWindowY(control, object->band, rect.top, 0);
    return 0;
  });
}

/* ---- Drag objects -------------------------------------------------------------------------- */

int gfDragObjectCreate(HWND window, int x, int y, VmObject** object, int32_t* row) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, 0);
    if (frame.status || !object || !row) return GF_BAD_ARGUMENT;
    GFControl* control = frame.control;
    *object = nullptr;
    *row = 0;
    GFObject* hit = control->table ? gfHitTestDetail(control, x, y) : nullptr;
    GFLayout* layout = gfLayoutOf(control);
    *row = layout->clicked_row > 0 ? layout->clicked_row : 0;
    int column = hit && hit->type == GF_OBJ_COLUMN ? ((GFColumnObject*)hit)->column_id : 0;
    layout->clicked_row = -1;             /* the hit test's words are not a click */
    layout->clicked_object = nullptr;
    *object = gfMakeScriptObject(control, hit, column);
    return 0;
  });
}

int gfDragObjectDestroy(HWND window, VmObject* object) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, 0);
    if (frame.status) return frame.status;
    gfReleaseScriptObject(frame.control->app, object);
    return 0;
  });
}

/* ---- gfStyleChange ------------------------------------------------------------------------- */

int gfStyleChange(HWND window, DWORD style) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, 0);
    if (frame.status) return frame.status;
    GFControl* control = frame.control;
    GFWindowState* state = gfWindowState(control);
    if (!state) return GF_BAD_ARGUMENT;
    const DWORD scrolling = GF_WS_SPLIT | WS_HSCROLL | WS_VSCROLL;
    bool changed = ((state->style ^ style) & scrolling) != 0;
    state->style = style;
    gfControlState(control)->style = style;
    if (changed) {                        /* the split children follow the new bars */
      gfUpdateScrollChildren(control);
      if (!(style & WS_VSCROLL)) control->flags_b &= ~GF_FB_VSCROLL_SHOWN;
    }
    if (!(style & WS_VSCROLL) || state->split_children[GF_CHILD_LEFT_BAR])
      SetScrollRange(window, SB_VERT, 0, 0, TRUE);
    gfUpdateScrollBars(control);
    InvalidateRect(window, nullptr, FALSE);
    return 0;
  });
}

/* ---- Diagnostics --------------------------------------------------------------------------- */

int gfStorageDump(HWND window, const WCHAR* destination) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, 0);
    if (frame.status || !destination) return GF_BAD_ARGUMENT;
    return vm_storage_dump(frame.control->heap, 0, destination) == 0 ? 0 : GF_BAD_ROW;
  });
}

int gfOleActivateItem(HWND, int32_t, int16_t, int) { return 0; }   /* no OLE items here */
