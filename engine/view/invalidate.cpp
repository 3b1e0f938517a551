/* invalidate.cpp - what a change repaints of one drawing object: the rows its band shows it
 * in (the row asked, the rows on display, the first or last row on display, or the whole
 * window), and in each row and pane the rectangle it takes (a line's box grown by its pen,
 * any other object's rectangle grown by its border). */
#include <algorithm>

#include "expr/expr.h"
#include "syntax/attr_tables.h"
#include "view/graph.h"
#include "view/painters.h"
#include "view/view.h"

namespace {

bool drawing_suspended(const GFControl* control) { return (control->state & GF_ST_REDRAW_OFF) != 0; }

bool header_band(const GFControl* control, const GFBand* band) {
  for (const GFBand* b = control->header_band; b; b = b->next)
    if (b == band) return true;
  return false;
}

int32_t eval_int(GFEvalContext* ctx, GFAttrValue* attr) { return attr ? gfEvalIntAttr(ctx, attr) : 0; }

/* The border code the rectangle grows by: the type's BORDER (a drop-down cell's mapped to
 * the box it draws), 0 for types without one. */
int border_code(GFObject* object, GFEvalContext* ctx) {
  if (object->type == GF_OBJ_TABLEBLOB || object->type == GF_OBJ_CROSSTAB) return 0;
  const GFObjectTypeDesc* type = gfObjectType(object->type);
  int border = type && type->border ? eval_int(ctx, *(GFAttrValue**)type->border(object)) : 0;
  if (object->type == GF_OBJ_COLUMN) {
    uint32_t style = gfEditCode(((GFColumnObject*)object)->edit_style);
    if (style == GF_EDIT_DDLB || style == GF_EDIT_DDGF)
      border = border <= 0 ? 2 : border == 4 ? 1 : border > 6 ? 2 : border;
  }
  return border;
}

/* The pen width of a shape: its outline reaches that far past its rectangle. */
int32_t pen_width(GFObject* object, GFEvalContext* ctx) {
  const GFObjectTypeDesc* type = gfObjectType(object->type);
  auto* pen = type && type->pen ? (GFPenAttrs*)type->pen(object) : nullptr;
  int32_t width = pen ? eval_int(ctx, pen->width) : 0;
  return width > 0 ? width : 0;
}

bool is_shape(const GFObject* object) {
  return object->type == GF_OBJ_ELLIPSE || object->type == GF_OBJ_RECTANGLE ||
         object->type == GF_OBJ_ROUNDRECTANGLE;
}

/* The band whose coordinates an object's y is in: group bands and the summary are laid out
 * with the rows. */
GFBand* window_band(GFControl* control, GFObject* object) {
  return header_band(control, object->band) || object->band == control->footer_band ||
                 object->band == control->background_band || object->band == control->foreground_band
             ? object->band
             : control->detail_band;
}

/* Rows [first, last] an object is visited in for row (-1: the rows on display); false when
 * it is visited in none, or when the whole window was invalidated instead. */
bool rows_to_visit(GFControl* control, GFObject* object, int32_t row, int32_t* first, int32_t* last) {
  GFTable* t = control->table;
  int32_t count = gfRowCount(control);
  int32_t on_first = t ? t->first_row_on_display : -1, on_last = t ? t->last_row_on_display : -1;
  GFBand* band = object->band;
  bool all_rows = object->type == GF_OBJ_COMPUTE && ((GFComputeObject*)object)->expression &&
                  ((GFComputeObject*)object)->expression->expression &&
                  gfExprNeedsAllRows(((GFComputeObject*)object)->expression->expression);
  if (band == control->detail_band) {
    if (count == 0) return false;
    if (row >= 0 && !(all_rows && on_first >= 0)) {
      *first = *last = row < count ? row : count - 1;
      return true;
    }
    if (on_first < 0 || on_last < 0) return false;
    *first = on_first;
    *last = on_last < count ? on_last : count - 1;
    if (*last + 1 < count) {              /* the next row shares the last one's line, or shows */
      GFRowExt* end = gfRowExtOf(control, *last);
      GFRowExt* next = gfRowExtOf(control, *last + 1);
      GFLayout* l = gfLayoutOf(control);
      bool same_line = end && next && end->display_line == next->display_line;
      bool shows = !(control->state & (GF_ST_PREVIEW | GF_ST_PIXEL_SCROLL)) &&
                   gfRowTop(control, *last + 1, nullptr) < l->client_height + l->first_row_position;
      if (same_line || shows) ++*last;
    }
    return true;
  }
  if (header_band(control, band) || band == control->background_band || band == control->foreground_band) {
    *first = *last = on_first;
    return true;
  }
  if (band == control->footer_band) {
    *first = *last = on_last;
    return true;
  }
  gfInvalidate(control, nullptr, TRUE);   /* summary and group bands: their place moves with rows */
  return false;
}

/* Whether the object's font may turn its text: turned text reaches outside its cell. */
bool turns_text(GFObject* object) {
  if (object->type != GF_OBJ_COLUMN && object->type != GF_OBJ_COMPUTE && object->type != GF_OBJ_TEXT) return false;
  GFFontRecord* font = gfObjectFont(object);
  return font && font->slots[GF_FONT_ESCAPEMENT];
}

}  // namespace

void gfInvalidateLine(GFControl* control, GFObject* object, int32_t row, int32_t row_y, int right_pane) {
  if (drawing_suspended(control)) return;
  auto* line = (GFLineObject*)object;
  GFEvalContext ctx = gfEvalRow(control, row);
  GFBand* band = window_band(control, object);
  int32_t x1 = gfToWindowX(control, right_pane, eval_int(&ctx, line->x1), 1);
  int32_t x2 = gfToWindowX(control, right_pane, eval_int(&ctx, line->x2), 1);
  int32_t y1 = gfToWindowY(control, band, eval_int(&ctx, line->y1) + row_y, 1);
  int32_t y2 = gfToWindowY(control, band, eval_int(&ctx, line->y2) + row_y, 1);
  int32_t w = eval_int(&ctx, line->pen.width);
  if (w < 0) w = 0;
  GFRect r{std::min(x1, x2) - w - 1, std::min(y1, y2) - w - 1, std::max(x1, x2) + w + 1, std::max(y1, y2) + w + 1};
  gfInvalidate(control, &r, TRUE);
}

void gfInvalidateObjectRect(GFControl* control, GFObject* object, int32_t row, int32_t row_y, int right_pane,
                            int border) {
  if (drawing_suspended(control)) return;
  GFEvalContext ctx = gfEvalRow(control, row);
  GFBand* band = window_band(control, object);
  GFRect r;
  if (object->type == GF_OBJ_GRAPH && (object->flags & GF_OF_SIZETODISPLAY)) {
    GFLayout* l = gfLayoutOf(control);
    r = {0, 0, l->client_width, l->client_height};
  } else {
    int32_t left = gfToWindowX(control, right_pane, eval_int(&ctx, object->x), 1);
    int32_t top = gfToWindowY(control, band, eval_int(&ctx, object->y) + row_y, 1);
    r = {left, top, left + eval_int(&ctx, object->width), top + eval_int(&ctx, object->height)};
  }
  if (border && is_shape(object)) {
    int32_t w = pen_width(object, &ctx);
    r = {r.left - w, r.top - w, r.right + w, r.bottom + w};
  } else {
    GFRect grown;
    gfRectInsideBorder(control, gfTargetOf(control), border ? border_code(object, &ctx) : -1, &r, &grown);
    r = grown;
  }
  r.right++;
  r.bottom++;
  gfInvalidate(control, &r, TRUE);
}

void gfInvalidateObjectInRows(GFControl* control, GFObject* object, int32_t row, int border) {
  if (!object || control->processing == GF_STYLE_RICHTEXT) return;
  if (object->type == GF_OBJ_GRAPH) gfDestroyGraphObject(control, object, nullptr);   /* built again */
  int32_t first, last;
  if (!rows_to_visit(control, object, row, &first, &last)) return;
  if (turns_text(object)) {
    gfInvalidate(control, nullptr, TRUE);
    return;
  }
  bool detail = object->band == control->detail_band;
  bool split = gfLayoutOf(control)->split_position != 0;
  for (int32_t r = first; r <= last; r++) {
    GFRowExt* ext = detail ? gfRowExtOf(control, r) : nullptr;
    int32_t y = ext ? ext->y : 0;
    for (int pane = 0; pane <= (split ? 1 : 0); pane++) {
      if (object->type == GF_OBJ_LINE) gfInvalidateLine(control, object, r, y, pane);
      else gfInvalidateObjectRect(control, object, r, y, pane, border);
    }
  }
}
