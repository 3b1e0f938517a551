/* views.cpp - MyMopChangeGFView: every drawing object of a Gridform that carries a rectangle
 * for a view moves to it (its stored rectangle list, one entry per view id). The position
 * attributes become constants; nothing is repainted and no event fires. */
#include "api/frame.h"
#include "expr/expr.h"
#include "model/model.h"
#include "model/codes.h"
#include "model/objects.h"

namespace {

/* Replaces an integer position attribute by a constant of pixels in its own root (roots may
 * be shared with other objects); an object without that attribute keeps none. */
void set_position(GFControl* control, GFAttrValue** slot, int32_t pixels) {
  GFAttrValue* old = *slot;
  if (!old) return;
  gfIntAttrToConstant(control, slot, old->unit);
  if (*slot == old) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};   /* the replacement failed */
  gfIntAttrSetPixels(control, *slot, pixels);
}

/* The first entry of the object's list for the view; NULL none. */
const GFRectEntry* entry_for(const GFObject* object, int32_t view) {
  for (const GFRectEntry* e = object->view_rects; e; e = e->next)
    if (e->id == view) return e;
  return nullptr;
}

/* An entry holds the view's rectangle: left, top, right, bottom (in pixels). */
void apply_view(GFControl* control, GFObject* object, const GFRectEntry* e) {
  int32_t left = e->x, top = e->y, right = e->width, bottom = e->height;
  switch (object->type) {
    case GF_OBJ_CROSSTAB: case GF_OBJ_OLE: return;     /* these keep their place */
    case GF_OBJ_LINE: {
      auto* line = (GFLineObject*)object;
      set_position(control, &line->x1, left);
      set_position(control, &line->y1, top);
      set_position(control, &line->x2, right);
      set_position(control, &line->y2, bottom);
      return;
    }
    default:
      set_position(control, &object->x, left);
      set_position(control, &object->y, top);
      set_position(control, &object->width, right - left);
      set_position(control, &object->height, bottom - top);
  }
}

void apply_band(GFControl* control, GFBand* band, int32_t view) {
  for (GFObject* o = band ? band->first : nullptr; o; o = o->next)
    if (const GFRectEntry* e = entry_for(o, view)) apply_view(control, o, e);
}

}  // namespace

void MyMopChangeGFView(int32_t view, HWND window) {
  GFResolved resolved;
  if (!window || !gfApiResolve(window, &resolved)) return;
  GFControl* control = resolved.control;
  try {
    for (GFBand* b = control->header_band; b; b = b->next) apply_band(control, b, view);
    apply_band(control, control->detail_band, view);
    apply_band(control, control->footer_band, view);
    apply_band(control, control->summary_band, view);
  } catch (const GFUnwind&) {
    /* out of memory: the objects moved so far keep their new place */
  }
}
