/* slide.cpp - slide rules: objects that slide left over the width their left neighbours
 * did not need, and objects that slide up or down as the objects above them change
 * height. Neighbour lists are found once per object; positions and measured sizes are
 * cached per object for one pass over a band (between a prepare and a clear). */
#include "expr/expr.h"
#include "view/grid.h"
#include "view/layout.h"

// Either upward flag makes an object look for upper neighbours; the directly-above one also
// narrows which objects count, as gfSlideUpperNeighbours shows.
#define SLIDE_UP (GF_OF_SLIDEUP_ALLABOVE | GF_OF_SLIDEUP_DIRECTLYABOVE)
#define ANY_SLIDE (GF_OF_SLIDELEFT | SLIDE_UP)

// Does nothing when the object already has a cache, so callers may ask for one at any time. On
// return object->slide is never null, as a failed allocation unwinds.
void gfSlideCacheAlloc(GFControl* control, GFObject* object) {
  if (object->slide) return;
  object->slide = vm_mem_new<GFSlideCache>(control->heap, control->group);
  if (!object->slide) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
}

// Opens (prepare 1) or closes (0) a pass over the band. The answer is 1 only for the call that
// opened the pass: that caller must close it, while nested callers get 0 and leave it open.
// Closing drops the cached values but keeps the neighbour lists for later passes.
int gfSlideResetBand(GFControl* control, GFBand* band, int prepare) {
  if (!band) return 0;
  if (!prepare) {
    band->slide_state &= ~GF_BAND_PREPARED;
    for (GFObject* o = band->first; o; o = o->next)
      if (o->slide) o->slide->flags = 0;
    return 0;
  }
  if (band->slide_state & GF_BAND_PREPARED) return 0;
  band->slide_state &= ~GF_BAND_HAS_SLIDING;
  for (GFObject* o = band->first; o; o = o->next)
    if (o->flags & ANY_SLIDE) {
      gfSlideCacheAlloc(control, o);
      band->slide_state |= GF_BAND_HAS_SLIDING;
    }
  band->slide_state |= GF_BAND_PREPARED;
  if (!(band->slide_state & GF_BAND_HAS_SLIDING)) return 1;
  // Plain assignment, so positions cached in an earlier pass are forgotten. Objects that don't
  // slide are included when an earlier search gave them a cache as neighbours.
  for (GFObject* o = band->first; o; o = o->next)
    if (o->slide) o->slide->flags = GF_SC_VALID;
  return 1;
}

// An object without a cache counts as group 0, so it can still be a neighbour of objects in that
// group.
static int16_t cell_group(const GFObject* o) { return o->slide ? o->slide->cell_group : 0; }

/* The object's rectangle on row relative to its band (a detail object without its row's y). */
static void band_rect(GFControl* control, GFObject* o, GFRect* r, int32_t row) {
  gfObjectRect(control, o, r, 0, row);
  if (o->band == control->detail_band)
    if (GFRowExt* ext = gfRowExtOf(control, row)) {
      r->top -= ext->y;
      r->bottom -= ext->y;
    }
}

static void destroy_list(VmList** list) {
  if (*list) vm_list_destroy(*list);
  *list = nullptr;
}

static VmList* new_list(GFControl* control) {
  VmList* list = vm_list_create(control->heap, control->group);
  if (!list) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  return list;
}

static void append(VmList* list, GFObject* o) {
  if (!vm_list_append(list, o)) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
}

/* Gives a neighbour its cache and marks it valid for the pass. */
static void mark_neighbour(GFControl* control, GFObject* n) {
  gfSlideCacheAlloc(control, n);
  n->slide->flags |= GF_SC_VALID;
}

// Rebuilds the left list and answers 1 when this call opened the band's pass, which the caller
// must then close. An object that doesn't slide left ends with no list, which gfSlideX tells apart
// from an empty one.
int gfSlideLeftNeighbours(GFControl* control, GFObject* object, int32_t x, int32_t row) {
  gfSlideCacheAlloc(control, object);
  destroy_list(&object->slide->left);
  if (!(object->flags & GF_OF_SLIDELEFT)) return 0;
  GFRect ref;
  band_rect(control, object, &ref, row);
  // Stretching the rectangle to the band's left edge makes the overlap test pick objects that
  // share some of its height.
  ref.left = 0;
  VmList* list = new_list(control);
  // Stored before it is filled, so the list still has an owner if an append unwinds.
  object->slide->left = list;
  int prepared = 0;
  for (GFObject* n = object->band->first; n; n = n->next) {
    if (n == object || cell_group(n) != cell_group(object) || !gfObjectVisible(control, n, row)) continue;
    GFRect r;
    band_rect(control, n, &r, row);
    // A neighbour must end strictly before x: with x 100, a right edge of 99 counts and 100 does
    // not.
    if (r.right >= x || !gfRectsOverlap(&r, &ref)) continue;
    prepared |= gfSlideResetBand(control, object->band, 1);
    append(list, n);
    mark_neighbour(control, n);
  }
  return prepared;
}

/* Takes object out of the upper list of n, where it stands. */
static void remove_from(VmList* list, GFObject* object) {
  if (!list) return;
  for (void* item = vm_list_first(list); item; item = vm_list_next(list))
    if (item == object) {
      vm_list_remove_current(list);
      return;
    }
}

// Works like the left search, but a neighbour may end exactly at y, and overlap matters only for
// the directly-above flag. Without that flag, objects anywhere above in the same cell group count.
int gfSlideUpperNeighbours(GFControl* control, GFObject* object, int32_t y, int32_t row) {
  gfSlideCacheAlloc(control, object);
  destroy_list(&object->slide->upper);
  if (!(object->flags & SLIDE_UP)) return 0;
  GFRect ref;
  band_rect(control, object, &ref, row);
  ref.top = 0;
  bool directly = (object->flags & GF_OF_SLIDEUP_DIRECTLYABOVE) != 0;
  VmList* list = new_list(control);
  object->slide->upper = list;
  int prepared = 0;
  bool any_autosize = false;
  for (GFObject* n = object->band->first; n; n = n->next) {
    if (n == object || cell_group(n) != cell_group(object) || !gfObjectVisible(control, n, row)) continue;
    GFRect r;
    band_rect(control, n, &r, row);
    if (r.bottom > y || (directly && !gfRectsOverlap(&r, &ref))) continue;
    prepared |= gfSlideResetBand(control, object->band, 1);
    append(list, n);
    mark_neighbour(control, n);
    // Keeps two objects from standing in each other's upper lists, where each position would
    // depend on the other.
    remove_from(n->slide->upper, object);
    any_autosize |= (n->flags & GF_OF_HEIGHT_AUTOSIZE) != 0;
  }
  // Neighbours without autosize height give no reason to move. The pass opened above stays open,
  // so prepared is still answered.
  if (!any_autosize) destroy_list(&object->slide->upper);  /* the object keeps its own y */
  return prepared;
}

static bool row_exists(GFControl* control, int32_t row) {
  return row >= 0 && row < gfRowCount(control);
}

// Keeps the declared gap to the neighbour that reaches furthest right. With x 100 and a neighbour
// at 10 declared 80 wide but measured 50, the edge is 60 and the result 60 + 100 - 90 = 70.
int32_t gfSlideX(GFControl* control, GFObject* object, HDC dc, GFAttrValue* x, int32_t row) {
  GFSlideCache* cache = object->slide;
  if (cache && (cache->flags & GF_SC_VALID) && (cache->flags & GF_SC_X)) return cache->slid_x;
  GFEvalContext ctx = gfEvalRow(control, row);
  int32_t a = gfIntAttrConstant(control, object->x);
  int prepared = cache && cache->left ? gfSlideResetBand(control, object->band, 1)
                                      : gfSlideLeftNeighbours(control, object, a, row);
  cache = object->slide;
  int32_t result;
  if (!cache->left) {
    result = gfEvalIntAttr(&ctx, x);
  } else {
    GFObject* widest = nullptr;
    int32_t right = 0;
    for (void* item = vm_list_first(cache->left); item; item = vm_list_next(cache->left)) {
      GFObject* n = (GFObject*)item;
      // A replica column whose row doesn't exist ends the walk; neighbours later in the list are
      // not looked at.
      if (n->type == GF_OBJ_COLUMN && !row_exists(control, row + gfReplicaOffset(n))) break;
      int32_t width = gfObjectMeasuredWidth(control, n, dc, row, 0);
      // Columns and computes can only pull the object left: text wider than the declared width
      // counts as that width.
      if (n->type == GF_OBJ_COLUMN || n->type == GF_OBJ_COMPUTE) {
        int32_t declared = gfObjectWidth(control, n);
        if (width > declared) width = declared;
      }
      int32_t edge = gfObjectXSlid(control, n, dc, row) + width;
      if (!widest || edge > right) {
        right = edge;
        widest = n;
      }
    }
    result = widest ? right + a - (gfObjectX(control, widest) + gfObjectWidth(control, widest)) : a;
  }
  if (object->type == GF_OBJ_REPORT) {    /* a nested report is placed with its child */
    int32_t placed = gfNestedGridWidth(control, object, result, row);
    result = placed ? placed : gfEvalIntAttr(&ctx, x);
  }
  // The position is cached only inside a pass that someone else opened; a pass opened here ends
  // with this call.
  if (prepared) {
    gfSlideResetBand(control, object->band, 0);
  } else if (object->slide->flags & GF_SC_VALID) {
    object->slide->slid_x = result;
    object->slide->flags |= GF_SC_X;
  }
  return result;
}

// Moves y by the change in the lowest neighbour's bottom edge. With y 50 and a neighbour at 20
// declared 20 high, growth to 35 gives 50 + 55 - 40 = 65, and shrinking to 10 gives 40.
int32_t gfSlideY(GFControl* control, GFObject* object, HDC dc, GFAttrValue* y, int32_t row) {
  GFSlideCache* cache = object->slide;
  if (cache && (cache->flags & GF_SC_VALID) && (cache->flags & GF_SC_Y)) return cache->slid_y;
  GFEvalContext ctx = gfEvalRow(control, row);
  int32_t result = gfEvalIntAttr(&ctx, y);
  int prepared = cache && cache->upper ? gfSlideResetBand(control, object->band, 1)
                                       : gfSlideUpperNeighbours(control, object, result, row);
  cache = object->slide;
  if (cache->upper) {
    GFObject* lowest = nullptr;
    int32_t bottom = 0;
    for (void* item = vm_list_first(cache->upper); item; item = vm_list_next(cache->upper)) {
      GFObject* n = (GFObject*)item;
      if (n->type == GF_OBJ_COLUMN && !row_exists(control, row + gfReplicaOffset(n))) break;
      int32_t b = gfObjectHeight(control, n, dc, row, 1) + gfObjectYSlid(control, n, dc, row);
      if (!lowest || b > bottom) {
        bottom = b;
        lowest = n;
      }
    }
    if (lowest) result += bottom - (gfEvalIntAttr(&ctx, lowest->height) + gfObjectY(control, lowest, row));
  }
  if (prepared) {
    gfSlideResetBand(control, object->band, 0);
  } else if (object->slide->flags & GF_SC_VALID) {
    object->slide->slid_y = result;
    object->slide->flags |= GF_SC_Y;
  }
  return result;
}

static int free_lists(GFControl*, GFObject* o, void*) {
  if (o->slide) {
    destroy_list(&o->slide->left);
    destroy_list(&o->slide->upper);
  }
  return 0;
}

// Frees the lists but not the caches or their flags, so a position cached in an open pass is still
// answered until that pass is closed. Later searches build the lists anew.
void gfSlideFreeLists(GFControl* control) { gfForEachObject(control, nullptr, free_lists, 0); }
