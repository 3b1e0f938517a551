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
/* The same for table column id with the display format format (NULL: none). */
uint32_t gfFormatItemText(GFControl* control, int id, GFAttrValue* format, int32_t row, WCHAR* buffer,
                          int32_t size);

/* The painter's helpers for a column cell: whether it shows selected colours, its text
 * colour (highlight text when selected, else the format colour or the color attribute),
 * and its background (transparent over the band's highlight when selected). */
bool gfPaintCellSelected(GFControl* control, const GFPaintContext* paint, GFObject* object, int32_t row);
void gfPaintTextColor(GFControl* control, GFPaintContext* paint, GFAttrValue* color, bool selected,
                      uint32_t format_color);
void gfPaintTextBackground(GFControl* control, GFPaintContext* paint, GFBackgroundAttrs* background,
                           bool selected);

/* ---- Edit styles in cells (paint_styles.cpp) ------------------------------------------------ */

/* The display text of the item (row 0-based, table column) as its column shows it: its
 * display format, then its code table (a null item shows the "null!" entry; numbers are
 * looked up as formatted and in the default number format). At most size - 1 characters;
 * answers the formatter's colour status. */
uint32_t gfItemDisplayText(GFControl* control, WCHAR* buffer, int32_t size, int32_t row, int column);
/* The column painter's edit-style step: draws a checkbox, radio-button or drop-down cell
 * and answers 1; answers 0 when the cell shows text, *display_text telling which: 0 its
 * display format, GF_SHOW_CODE_TABLE the code table's display text, GF_SHOW_MASK the
 * value under its edit mask. */
#define GF_SHOW_CODE_TABLE 1
#define GF_SHOW_MASK 2
int gfPaintEditStyle(GFControl* control, GFPaintContext* paint, GFColumnObject* column, int32_t row,
                     const GFRect* cell, int* display_text);

/* Edit masks: the mask control's data kind of a column type (1 string, 2 number, real,
 * long and ulong, 3 date, 4 time, 5 datetime, 6 decimal); the item of a 0-based row shown
 * under the column's mask (the display format with the useformat option, or without a
 * mask control), at most size - 1 characters, answering the format colour; the spin
 * buttons drawn at the right end of a cell, whose text part then ends before them. */
int gfMaskDataKind(int type);
uint32_t gfMaskDisplayText(GFControl* control, GFPaintContext* paint, GFColumnObject* column, int32_t row,
                           WCHAR* buffer, int32_t size);
void gfPaintMaskSpin(GFControl* control, GFPaintContext* paint, GFColumnObject* column, GFRect* cell,
                     bool selected);

/* Check boxes: the box and the text rectangle (cut to the text) in a cell, measured with the
 * font selected into dc; the state an item text shows (0 on, 1 off, 2 other); the cell. */
void gfCheckboxLayout(GFControl* control, GFColumnObject* column, HDC dc, const GFRect* cell,
                      const WCHAR* text, int alignment, GFRect* box, GFRect* text_rect);
int gfCheckboxState(const GFCheckboxSettings* settings, const WCHAR* text);
void gfCheckboxDraw(GFControl* control, GFPaintContext* paint, int32_t row, GFColumnObject* column,
                    const GFRect* cell);

/* Radio buttons: the choices (the code table's entries) laid out column by column in a grid
 * of rows x columns over the cell. */
struct GFRadioGrid {
  int32_t choices, columns, rows;
  int32_t row_height, column_width;
  GFRect cell;
};
/* Fills grid; 0 when the column has no choices or columns, or a zero row or column size. */
int gfRadioGrid(GFControl* control, GFColumnObject* column, const GFRect* cell, GFRadioGrid* grid);
/* The area of choice k, its circle and its text rectangle (circle size size). */
GFRect gfRadioButtonArea(const GFRadioGrid* grid, int choice);
void gfRadioButtonParts(const GFRadioGrid* grid, GFColumnObject* column, int choice, int32_t size,
                        GFRect* circle, GFRect* text);
/* The circle size on target: the font's line height on paper, nested or scaled, else the
 * platform's check box glyph size. */
int32_t gfRadioCircleSize(GFControl* control, const GFOutputTarget* target, GFColumnObject* column, HDC dc);
/* The index of the choice whose data text is the item's text; the choice count for none. */
int gfRadioSelected(GFControl* control, GFColumnObject* column, int32_t row);
void gfRadioDrawCircle(HDC dc, bool selected, const GFRect& circle, COLORREF pen_color, COLORREF fill);
int gfRadioPaintItem(GFControl* control, GFPaintContext* paint, int32_t row, GFColumnObject* column,
                     const GFRect* cell);

/* Drop-down cells: the edit-style word read as a drop-down list's (a drop-down Gridform's
 * showlist, useasborder and allowedit moved to the list's bits); the arrow button's size
 * {width, height}, edge and inner size for the target drawn for; painting the cell with its arrow. */
uint32_t gfDropDownStyle(uint32_t word);
void gfDropDownArrowMetrics(GFControl* control, const GFOutputTarget* target, const GFRect* cell, int32_t* button,
                            int32_t* edge, int32_t* inner);
void gfDropDownPaint(GFControl* control, GFPaintContext* paint, int32_t row, GFColumnObject* column,
                     const GFRect* cell);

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
