/* paint_shapes.cpp - the painters that draw no text: bitmap objects, pictures named by a
 * column or compute value (looked up by the image kit inside the application's picture
 * directory only), and the shapes: ellipses, rectangles, round rectangles and lines. */
#include <algorithm>

#include "expr/expr.h"
#include "view/painters.h"

/* ---- Shared pieces ------------------------------------------------------------------------ */

static bool is_expression(const GFAttrValue* attr) { return attr && attr->expression; }

/* The object's window rectangle on the row being painted, slides applied. */
static GFRect paint_rect(GFControl* control, GFPaintContext* paint, GFObject* object) {
  GFRect r;
  gfObjectWindowRect(control, object, paint->y_offset, paint->right_pane ? 1 : 0, paint->row, &r);
  return r;
}

static HWND control_window(GFControl* control) { return gfControlState(control)->window; }

/* A request for a picture of the control's in size w x h. */
static GFImageRequest picture_request(GFControl* control, GFPaintContext* paint, const WCHAR* name, int32_t w,
                                      int32_t h) {
  GFImageRequest r{};
  r.heap = control->heap;
  r.group = control->group;
  r.dc = paint->dc;
  r.name = name;
  r.kit = u"imgman2";
  r.flags = VM_IMAGE_FLAGS;
  r.app = control->app;
  r.width = w;
  r.height = h;
  return r;
}

/* ---- Picture holders ---------------------------------------------------------------------- */

static void** holder_slot(GFObject* object) {
  if (object->type == GF_OBJ_BITMAP) return &((GFBitmapObject*)object)->image;
  if (object->type == GF_OBJ_BUTTON) return &((GFButtonObject*)object)->image;
  return nullptr;
}

/* The object's own holder; a holder copied along with the record belongs to another object
 * and counts as none. */
static GFPictureHolder* holder_of(GFObject* object) {
  void** slot = holder_slot(object);
  auto* h = slot ? (GFPictureHolder*)*slot : nullptr;
  return h && h->owner == object ? h : nullptr;
}

VM_IMAGE gfObjectPicture(GFObject* object) {
  GFPictureHolder* h = holder_of(object);
  return h ? h->image : nullptr;
}

/* Keeps image as the object's picture (the holder is made once, in group 0 of the control). */
void gfKeepObjectPicture(GFControl* control, GFObject* object, VM_IMAGE image) {
  GFPictureHolder* h = holder_of(object);
  if (!h) {
    h = (GFPictureHolder*)vm_mem_alloc(control->heap, sizeof(GFPictureHolder), 0);
    if (!h) {
      vm_image_destroy(image);
      throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    }
    *h = GFPictureHolder{object, nullptr};
    *holder_slot(object) = h;
  }
  h->image = image;
}

/* Destroys the object's picture, keeping its holder for the next one. */
void gfDropObjectPicture(GFObject* object) {
  if (GFPictureHolder* h = holder_of(object)) {
    vm_image_destroy(h->image);
    h->image = nullptr;
  }
}

static int release_picture(GFControl*, GFObject* object, void*) {
  gfDropObjectPicture(object);
  return 0;
}

void gfReleasePictureImages(GFControl* control) { gfForEachObject(control, nullptr, release_picture, 0); }

/* The animation entry of (object, key), made when absent. */
static GFAnimationEntry* animation_entry(GFControl* control, GFObject* object, int32_t key, VM_IMAGE image) {
  int slot = gfAnimationSlot(control, object, key, image, 1);
  return slot < 0 ? nullptr : &gfPaintCachesOf(control)->animations[slot];
}

/* Steps an animated picture once on its first paint, notes its frame delay and draws the
 * frame into the window. */
static void run_animation(GFControl* control, GFAnimationEntry* entry, VM_IMAGE image, int32_t x, int32_t y) {
  if (entry->first_frame) {
    entry->first_frame = 0;
    vm_image_next_frame(image);
    entry->frame_delay = vm_image_frame_delay(image);
  }
  vm_image_draw_window(image, control_window(control), x, y);
}

/* ---- Bitmap objects ----------------------------------------------------------------------- */

void gfPaintPicture(GFControl* control, GFPaintContext* paint, GFObject* object) {
  auto* bitmap = (GFBitmapObject*)object;
  GFRect r = paint_rect(control, paint, object);
  int border = gfPaintInt(control, paint, bitmap->border);
  GFRect outer;
  gfRectWithBorder(control, paint->target, border, &r, &outer);
  if (!gfPaintTouches(control, paint, &outer)) return;
  gfDrawBorder(control, paint, object, &r, border, nullptr);
  if (!gfPaintTouches(control, paint, &r)) return;
  VM_IMAGE image = gfObjectPicture(object);
  if (!image) {
    const WCHAR* name = gfPaintString(control, paint, bitmap->file_name);
    GFImageRequest request = picture_request(control, paint, name, r.right - r.left, r.bottom - r.top);
    if (bitmap->transparent_color) {
      request.flags |= VM_IMAGE_TRANSPARENT;
      request.color = gfResolveColor((uint32_t)gfPaintInt(control, paint, bitmap->transparent_color));
    } else {
      request.color = gfResolveColor((uint32_t)control->background_color);
    }
    request.page = gfPaintInt(control, paint, bitmap->page);
    request.rotation = gfPaintInt(control, paint, bitmap->rotation);
    image = vm_image_create(&request);
    if (!image) return;
    gfKeepObjectPicture(control, object, image);
  }
  if (paint->target->device_pictures) {
    vm_image_draw_print(image, paint->dc, r.left, r.top);
  } else {
    vm_image_draw(image, paint->dc, r.left, r.top);
    if (vm_image_is_animated(image))
      if (GFAnimationEntry* entry = animation_entry(control, object, -1, nullptr))
        run_animation(control, entry, image, r.left, r.top);
  }
  (void)gfPaintInt(control, paint, bitmap->invert);   /* read, and it changes nothing drawn */
  if (is_expression(bitmap->file_name) || is_expression(bitmap->transparent_color) ||
      is_expression(bitmap->page) || is_expression(bitmap->rotation))
    gfDropObjectPicture(object);                    /* made again on the next paint */
}

/* ---- Pictures named by values ------------------------------------------------------------- */

void gfPaintCellPicture(GFControl* control, GFPaintContext* paint, GFObject* object, const WCHAR* name) {
  int32_t row = paint->row;
  GFRect r;
  gfObjectWindowRect(control, object, paint->y_offset, paint->right_pane ? 1 : 0, row, &r);
  if (!gfPaintTouches(control, paint, &r)) return;
  int slot = gfAnimationSlot(control, object, row, nullptr, 0);
  GFAnimationEntry* entry = slot < 0 ? nullptr : &gfPaintCachesOf(control)->animations[slot];
  VM_IMAGE image = entry ? (VM_IMAGE)entry->image : nullptr;
  if (paint->target->device_pictures) {
    /* the frame the screen shows now, made for the cell on paper; the screen's picture
     * stays in its entry and goes on running */
    if (!name || !*name) return;
    GFImageRequest request = picture_request(control, paint, name, r.right - r.left, r.bottom - r.top);
    if (image && vm_image_is_animated(image)) request.page = vm_image_frame(image) + 1;
    VM_IMAGE paper = vm_image_create(&request);
    if (!paper) return;
    vm_image_draw_print(paper, paint->dc, r.left, r.top);
    vm_image_destroy(paper);
    return;
  }
  if (!image) {
    if (!name || !*name) return;
    GFImageRequest request = picture_request(control, paint, name, r.right - r.left, r.bottom - r.top);
    image = vm_image_create(&request);
    if (!image) return;
    if (entry) entry->image = image;        /* an entry whose picture went away */
  }
  vm_image_draw(image, paint->dc, r.left, r.top);
  if (!vm_image_is_animated(image) || (!entry && vm_image_frame_delay(image) <= 0)) {
    if (entry) entry->image = nullptr;
    vm_image_destroy(image);
    return;
  }
  if (!entry && !(entry = animation_entry(control, object, row, image))) {
    vm_image_destroy(image);
    return;
  }
  vm_image_next_frame(image);
  entry->frame_delay = vm_image_frame_delay(image);
  vm_image_draw_window(image, control_window(control), r.left, r.top);
}

/* ---- Shapes ------------------------------------------------------------------------------- */

enum ShapeKind { SHAPE_ELLIPSE, SHAPE_RECTANGLE, SHAPE_ROUND_RECTANGLE };

static void paint_shape(GFControl* control, GFPaintContext* paint, GFObject* object, ShapeKind kind) {
  auto* shape = (GFRectangleObject*)object;
  GFRect r = paint_rect(control, paint, object);
  if (!gfPaintTouches(control, paint, &r)) return;
  gfSelectPen(control, &shape->pen, paint);
  gfApplyBkColor(control, &shape->background, paint);
  gfSelectBrush(control, &shape->brush, paint);
  switch (kind) {
    case SHAPE_ELLIPSE: Ellipse(paint->dc, r.left, r.top, r.right, r.bottom); break;
    case SHAPE_RECTANGLE: Rectangle(paint->dc, r.left, r.top, r.right, r.bottom); break;
    case SHAPE_ROUND_RECTANGLE: {
      auto* round = (GFRoundRectangleObject*)object;
      RoundRect(paint->dc, r.left, r.top, r.right, r.bottom, gfPaintInt(control, paint, round->ellipse_width),
                gfPaintInt(control, paint, round->ellipse_height));
      break;
    }
  }
}

void gfPaintEllipse(GFControl* control, GFPaintContext* paint, GFObject* object) {
  paint_shape(control, paint, object, SHAPE_ELLIPSE);
}

void gfPaintRectangle(GFControl* control, GFPaintContext* paint, GFObject* object) {
  paint_shape(control, paint, object, SHAPE_RECTANGLE);
}

void gfPaintRoundRectangle(GFControl* control, GFPaintContext* paint, GFObject* object) {
  paint_shape(control, paint, object, SHAPE_ROUND_RECTANGLE);
}

/* The two ends of a line along one axis: the smaller one slid when the flag says so, the
 * other keeping its distance. */
static void slid_ends(GFControl* control, GFPaintContext* paint, GFObject* object, GFAttrValue* a,
                      GFAttrValue* b, bool slide, bool across, int32_t* va, int32_t* vb) {
  *va = gfPaintInt(control, paint, a);
  *vb = gfPaintInt(control, paint, b);
  if (!slide) return;
  bool a_first = *va <= *vb;
  GFAttrValue* lead = a_first ? a : b;
  int32_t before = a_first ? *va : *vb;
  int32_t row = paint->row;
  int32_t after = across ? gfSlideX(control, object, nullptr, lead, row) : gfSlideY(control, object, nullptr, lead, row);
  *va += after - before;
  *vb += after - before;
}

void gfPaintLine(GFControl* control, GFPaintContext* paint, GFObject* object) {
  auto* line = (GFLineObject*)object;
  int32_t x1, x2, y1, y2;
  slid_ends(control, paint, object, line->x1, line->x2, (object->flags & GF_OF_SLIDELEFT) != 0, true, &x1, &x2);
  slid_ends(control, paint, object, line->y1, line->y2,
            (object->flags & (GF_OF_SLIDEUP_ALLABOVE | GF_OF_SLIDEUP_DIRECTLYABOVE)) != 0, false, &y1, &y2);
  int right = paint->right_pane ? 1 : 0;
  POINT ends[2] = {{gfToWindowX(control, right, x1, 1), gfToWindowY(control, paint->band, y1 + paint->y_offset, 1)},
                   {gfToWindowX(control, right, x2, 1), gfToWindowY(control, paint->band, y2 + paint->y_offset, 1)}};
  GFRect box{std::min(ends[0].x, ends[1].x) - 1, std::min(ends[0].y, ends[1].y) - 1,
             std::max(ends[0].x, ends[1].x) + 1, std::max(ends[0].y, ends[1].y) + 1};
  if (!gfPaintTouches(control, paint, &box)) return;
  gfSelectPen(control, &line->pen, paint);
  gfApplyBkColor(control, &line->background, paint);
  Polyline(paint->dc, ends, 2);
}
