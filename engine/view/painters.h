/* painters.h - the object painters the paint pipeline dispatches to: the text painters
 * (columns, computes, texts, buttons, group boxes; paint_text.cpp) and the picture and shape
 * painters (bitmaps, pictures named by values, ellipses, rectangles, round rectangles,
 * lines; paint_shapes.cpp). gfInstallObjectPainters (paint.h) puts them in the table. */
#ifndef GF_VIEW_PAINTERS_H
#define GF_VIEW_PAINTERS_H

#include "qxvm25_image.h"
#include "view/paint.h"

/* ---- Text painters ---------------------------------------------------------------------- */

void gfPaintColumn(GFControl* control, GFPaintContext* paint, GFObject* object);
void gfPaintCompute(GFControl* control, GFPaintContext* paint, GFObject* object);
void gfPaintText(GFControl* control, GFPaintContext* paint, GFObject* object);
void gfPaintButton(GFControl* control, GFPaintContext* paint, GFObject* object);
void gfPaintGroupBox(GFControl* control, GFPaintContext* paint, GFObject* object);

/* The rectangles of a group box: rect comes in as the box and goes out as the area the
 * visibility test takes; caption, caption_fill, frame and interior are set. */
void gfGroupBoxLayout(GFControl* control, GFPaintContext* paint, GFObject* object, GFRect* rect,
                      GFRect* caption, GFRect* caption_fill, GFRect* frame, GFRect* interior);
/* Draws text turned by the escapement of the font entry's LOGFONT into rect, aligned as the
 * DT_ flags say (right, centre, else left). */
void gfDrawRotatedText(GFControl* control, GFPaintContext* paint, const WCHAR* text, const RECT* rect,
                       const LOGFONTW* font, UINT flags);

/* The display text of a column's value on a row into buffer (at most size - 1 units), in
 * the column's display format; answers the colour the format names (a colour value, 0 for
 * none). Blob and unknown types give an empty text. */
uint32_t gfColumnDisplayText(GFControl* control, GFColumnObject* column, int32_t row, WCHAR* buffer,
                             int32_t size);

/* ---- Picture and shape painters ---------------------------------------------------------- */

typedef VmImageRequest GFImageRequest;     /* what a picture is made from */

void gfPaintPicture(GFControl* control, GFPaintContext* paint, GFObject* object);
/* Draws the picture that name (a column value or a bitmap compute's value) gives, in the
 * object's rectangle on the row painted; animated ones keep running through the animation
 * table. */
void gfPaintCellPicture(GFControl* control, GFPaintContext* paint, GFObject* object, const WCHAR* name);
void gfPaintEllipse(GFControl* control, GFPaintContext* paint, GFObject* object);
void gfPaintRectangle(GFControl* control, GFPaintContext* paint, GFObject* object);
void gfPaintRoundRectangle(GFControl* control, GFPaintContext* paint, GFObject* object);
void gfPaintLine(GFControl* control, GFPaintContext* paint, GFObject* object);

/* The picture a bitmap object or a button keeps from paint to paint: made in the control's
 * heap on first need and kept with it, so that a copy of the object (label replicas copy
 * records) never frees or draws the original's picture. */
struct GFPictureHolder {
  GFObject* owner;                        /* the object it was made for */
  VM_IMAGE image;                         /* NULL: none now */
};
/* The object's picture, or NULL (object: a bitmap or a button). */
VM_IMAGE gfObjectPicture(GFObject* object);
/* Keeps image as the object's picture (unwinds out of memory, the image destroyed). */
void gfKeepObjectPicture(GFControl* control, GFObject* object, VM_IMAGE image);
/* Destroys the object's picture; the next paint makes it again. */
void gfDropObjectPicture(GFObject* object);
/* Destroys the pictures that bitmap objects and buttons keep; the next paint makes them
 * again. For the release of cached drawing state and for the control's end. */
void gfReleasePictureImages(GFControl* control);

#endif
