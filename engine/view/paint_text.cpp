/* paint_text.cpp - the painters that draw text: columns (values in their display formats,
 * selection colours), computes, texts, buttons (face, picture, text, focus, 3D border) and
 * group boxes (frame with the caption's gap, caption on the left or the right). They share
 * one frame: rectangle, visibility, font, background, text colour, format flags, drawing
 * route and border. */
#include <algorithm>

#include "data/data.h"
#include "data/query.h"
#include "expr/expr.h"
#include "syntax/attr_tables.h"
#include "view/painters.h"
#include "view/view.h"


/* ---- Shared frame ------------------------------------------------------------------------- */

static bool is_expression(const GFAttrValue* attr) { return attr && attr->expression; }

// The result depends on paint->row, so a label replica gets its own place because gfPaintColumn
// moves that row before painting.
static GFRect paint_rect(GFControl* control, GFPaintContext* paint, GFObject* object) {
  GFRect r;
  gfObjectWindowRect(control, object, paint->y_offset, paint->right_pane ? 1 : 0, paint->row, &r);
  return r;
}

// While this flag is set, text goes through gfDrawRotatedText even when its font is straight.
// Columns, computes and texts test it in draw_text_route, buttons and group boxes in their own
// painters.
static bool twin_device(GFControl* control) { return (control->flags_b & GF_FB_TWIN_DEVICE) != 0; }

/* Rows painted side by side: the label columns of a label Gridform, else 1. */
static int32_t labels_across(GFControl* control) {
  // A label_columns of 0 or 1 also gives 1, so callers can compare the result with 1 or 2 without
  // a special case for zero.
  return control->processing == GF_STYLE_LABEL && control->label_columns > 1 ? control->label_columns : 1;
}

/* Whether the object shows the selected-cell colours: it lies in the detail band, its row
 * is selected and the selection reaches the output. */
static bool selected_cell(GFControl* control, const GFPaintContext* paint, GFObject* object, int32_t row) {
  // The cheap tests come first, so the row's selection is looked up just for detail objects on a
  // target that shows it.
  return object->band == control->detail_band && paint->target->shows_selection &&
         gfPaintRowSelected(control, row);
}

static uint32_t highlight_text() { return GetSysColor(COLOR_HIGHLIGHTTEXT) & 0xFFFFFFu; }

/* The text colour: the highlight text of a selected cell, else the colour the display format
 * named, else the color attribute. A format colour is a plain RGB value here. */
static void text_color(GFControl* control, GFPaintContext* paint, GFAttrValue* color, bool selected,
                       uint32_t format_color) {
  // Zero means that the format named no colour. gfFormatItemText returns its colour with the
  // VM_FORMAT_COLOR bit still in it, so the value is tested whole first and cut to 24 bits
  // afterwards. The color attribute is evaluated only when neither a selection nor a format colour
  // applies.
  uint32_t value = selected ? highlight_text()
                   : format_color ? (format_color & 0xFFFFFFu)
                                  : (uint32_t)gfPaintInt(control, paint, color);
  gfSetTextColor(control, value, paint);
}

/* Background for a text object; a selected cell lets the band's highlight show through, or,
 * with labels side by side, fills with the highlight itself. */
static void text_background(GFControl* control, GFPaintContext* paint, GFBackgroundAttrs* background,
                            bool selected, bool opaque_highlight) {
  // The object's own background is applied even to a selected cell, and its opaque mode is then
  // overruled below, so the DC and the paint's cached values stay in step.
  if (!selected || !opaque_highlight) {
    gfApplyBkColor(control, background, paint);
    // paint->background_mode mirrors the DC: 1 stands for TRANSPARENT and 0 for OPAQUE, which are
    // not the GDI constants. Both must change together, because the painters decide whether to
    // fill by the cached value and would otherwise cover the band's highlight.
    if (selected && paint->background_mode != 1) {
      SetBkMode(paint->dc, TRANSPARENT);
      paint->background_mode = 1;
    }
    return;
  }
  // With labels side by side the highlight is limited to the cell. Setting the mode to opaque here
  // makes draw_text_route fill the cell's rectangle with this colour before it draws the text.
  COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  SetBkColor(paint->dc, highlight);
  SetBkMode(paint->dc, OPAQUE);
  paint->background_color = highlight;
  paint->background_mode = 0;
}

bool gfPaintCellSelected(GFControl* control, const GFPaintContext* paint, GFObject* object, int32_t row) {
  return selected_cell(control, paint, object, row);
}
void gfPaintTextColor(GFControl* control, GFPaintContext* paint, GFAttrValue* color, bool selected,
                      uint32_t format_color) {
  text_color(control, paint, color, selected, format_color);
}
// Passing false means that callers of this entry get the transparent treatment of a selected cell,
// even with labels side by side.
void gfPaintTextBackground(GFControl* control, GFPaintContext* paint, GFBackgroundAttrs* background,
                           bool selected) {
  text_background(control, paint, background, selected, false);
}

static RECT as_rect(const GFRect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

/* Fills rect with the DC's background colour. */
static void fill_background(GFPaintContext* paint, const RECT& r) {
  // The colour is read back from the DC, so the caller must have set the background colour before,
  // through gfApplyBkColor or text_background.
  HBRUSH brush = CreateSolidBrush(GetBkColor(paint->dc));
  HGDIOBJ old = SelectObject(paint->dc, brush);
  PatBlt(paint->dc, r.left, r.top, r.right - r.left, r.bottom - r.top, PATCOPY);
  // The brush has to leave the DC before it is deleted, since GDI does not delete an object
  // properly while it is selected.
  SelectObject(paint->dc, old);
  DeleteObject(brush);
}

void gfDrawRotatedText(GFControl*, GFPaintContext* paint, const WCHAR* text, const RECT* rect,
                       const LOGFONTW* font, UINT flags) {
  // The font is made and deleted on each call. If it cannot be created, nothing is drawn, rather
  // than falling back on the font already selected.
  HFONT turned = CreateFontIndirectW(font);
  if (!turned) return;
  HGDIOBJ old = SelectObject(paint->dc, turned);
  // DrawTextW takes a writable rectangle, so it works on a copy and the caller's stays as it was.
  RECT r = *rect;
  // Only the horizontal alignment and DT_NOPREFIX survive from the caller's flags. Word break,
  // bottom and vertical centring are dropped, and justified text comes out left aligned. DT_NOCLIP
  // is added because turned text can leave its rectangle.
  UINT align = flags & DT_RIGHT ? DT_RIGHT : flags & DT_CENTER ? DT_CENTER : DT_LEFT;
  DrawTextW(paint->dc, text, -1, &r, align | DT_SINGLELINE | DT_NOCLIP | (flags & DT_NOPREFIX));
  SelectObject(paint->dc, old);
  DeleteObject(turned);
}

static bool rotated_font(GFFontRecord* font) {
  GFFontCacheEntry* entry = font ? gfFontEntryOf(font) : nullptr;
  // lfEscapement counts tenths of a degree, so a value of 1 already sends the text down the turned
  // route, while 0 is straight.
  return entry && entry->logfont.lfEscapement >= 1;
}

/* Draws straight text: on paper, text of an object of automatic height and justified text
 * is broken into lines by the engine (as the object was measured for its row); on the
 * screen the virtual machine draws them (justified lines stretched to the width), lines
 * outside the paint's clip left out; the rest as DrawText breaks it. */
static void draw_straight_text(GFControl* control, GFPaintContext* paint, GFObject* object, const WCHAR* text,
                               RECT* r, UINT flags) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  // In name display state the object shows just a name, so the engine's own line breaking is
  // skipped and DrawTextW does the work.
  bool own_lines = ((object->flags & GF_OF_HEIGHT_AUTOSIZE) || (flags & GF_DT_JUSTIFY)) &&
                   !(control->state & GF_ST_NAME_DISPLAY);
  // On paper, text already reduced to one line, or a seam without a paper_text function, leaves
  // this block and reaches the DrawTextW call at the end.
  if (own_lines && paint->target->device_text) {
    if (seam->paper_text && !(flags & DT_SINGLELINE)) {
      seam->paper_text(paint->dc, text, -1, r, flags | DT_WORDBREAK);
      return;
    }
  } else if (own_lines) {
    vm_draw_text(paint->dc, text, -1, r, flags, paint->clip_region);
    return;
  }
  // GF_DT_JUSTIFY is the engine's own flag and means nothing to DrawTextW in that sense, so it is
  // removed. Justified text that gets here is drawn left aligned.
  DrawTextW(paint->dc, text, -1, r, flags & ~GF_DT_JUSTIFY);
}

/* Draws the text by the route its background and font ask for: an opaque straight text is
 * filled first and drawn transparent; a turned text is drawn through its LOGFONT. */
static void draw_text_route(GFControl* control, GFPaintContext* paint, GFObject* object, GFFontRecord* font,
                            const WCHAR* text, const GFRect& rect, UINT flags) {
  RECT r = as_rect(rect);
  bool rotated = rotated_font(font);
  if (rotated || twin_device(control)) {
    // Straight text on this route still needs its cell filled. Turned text gets no fill, because
    // the upright rectangle is not the area that the text covers.
    if (!rotated && paint->background_mode == 0) fill_background(paint, r);
    GFFontCacheEntry* entry = gfFontEntryOf(font);
    if (entry) gfDrawRotatedText(control, paint, text, &r, &entry->logfont, flags);
    return;
  }
  // In opaque mode GDI would paint the background only behind the characters, so the whole
  // rectangle is filled first. The DC goes back to OPAQUE afterwards to match background_mode,
  // which stays 0 throughout.
  if (paint->background_mode == 0) {
    fill_background(paint, r);
    SetBkMode(paint->dc, TRANSPARENT);
    draw_straight_text(control, paint, object, text, &r, flags);
    SetBkMode(paint->dc, OPAQUE);
  } else {
    draw_straight_text(control, paint, object, text, &r, flags);
  }
}

/* A text lower than one and a half lines is drawn on one line (centred while printing). */
static UINT single_line_rule(const GFPaintContext* paint, GFFontRecord* font, const GFRect& r, UINT flags) {
  // Without a font entry the height counts as 0, the limit is 0 too, and the flags come back
  // unchanged for a rectangle of normal height.
  GFFontCacheEntry* entry = font ? gfFontEntryOf(font) : nullptr;
  int32_t h = entry ? entry->line_height : 0;
  // With a line height of 16 the limit is 24: a cell 23 high goes on one line, one 24 high keeps
  // its flags. For an odd height the half is rounded down, so 15 gives 22.
  if (r.bottom - r.top >= h + h / 2) return flags;
  flags = (flags & ~(UINT)DT_WORDBREAK) | DT_SINGLELINE;
  // DrawTextW honours DT_VCENTER only together with DT_SINGLELINE, which is why it is added here
  // and not among the general flags.
  if (paint->target->device_text) flags |= DT_VCENTER;
  return flags;
}

static UINT alignment_flags(int32_t alignment) {
  // Other alignment values give 0, which is left aligned. The justify bit has an effect only on
  // the routes in draw_straight_text that break lines themselves.
  return alignment == 1 ? DT_RIGHT : alignment == 2 ? DT_CENTER : alignment == 3 ? GF_DT_JUSTIFY : 0;
}

/* Copies text into the paint's text buffer, cut to fit. */
static WCHAR* buffer_text(GFPaintContext* paint, const WCHAR* text) {
  // Callers must be ready for null when the paint has no buffer. Otherwise the copy ends with a
  // zero and holds at most text_buffer_size - 1 characters, and a null text becomes an empty one.
  if (!paint->text_buffer || paint->text_buffer_size < 1) return nullptr;
  lstrcpynW(paint->text_buffer, text ? text : u"", paint->text_buffer_size);
  return paint->text_buffer;
}

/* ---- Columns ------------------------------------------------------------------------------ */

uint32_t gfColumnDisplayText(GFControl* control, GFColumnObject* column, int32_t row, WCHAR* buffer, int32_t size) {
  return gfFormatItemText(control, column->column_id, column->format, row, buffer, size);
}

uint32_t gfFormatItemText(GFControl* control, int id, GFAttrValue* format_attr, int32_t row, WCHAR* buffer,
                          int32_t size) {
  // With no room even for the terminator the buffer is left untouched. In the other cases it is
  // emptied first, so each early return below leaves a valid empty string.
  if (size < 1) return 0;
  buffer[0] = 0;
  GFTable* table = control->table;
  // Column ids start at 1 and must be below column_count, so a count of 4 allows the ids 1 to 3.
  // The row must exist in the primary buffer.
  if (!table || id < 1 || id >= table->column_count || row < 0 || row >= table->buffers[GF_PRIMARY].count) return 0;
  if (control->flags_a & GF_FA_QUERYMODE) {   /* a criteria cell shows the text typed */
    const WCHAR* text = gfQueryRowText(control, row, id);
    lstrcpynW(buffer, text ? text : u"", size);
    return 0;
  }
  GFRow* r = table->buffers[GF_PRIMARY].rows[row];
  const GFItemSlot* slot = &r->slots[id];
  // A null item comes back as a null pointer. The cases below then pass a zero value along with
  // the null flag, so that the formatter is told about the null and has nothing invalid to read.
  void* value = gfItemGet(control->heap, table, id, slot);
  // The format may be an expression, so it is evaluated for this very row and can differ from row
  // to row.
  GFEvalContext ctx = gfEvalRow(control, row);
  const WCHAR* format = gfFormatAttr(&ctx, format_attr);
  int null = value ? 0 : 1;
  uint32_t color = 0;
  switch (table->columns[id].type) {
    case GF_TYPE_CHAR: case GF_TYPE_TIMESTAMP:
      color = vm_format_string(buffer, size, format, (const WCHAR*)value, null);
      break;
    case GF_TYPE_NUMBER:
      color = vm_format_number(buffer, size, format, value ? *(const double*)value : 0.0, null);
      break;
    case GF_TYPE_DATETIME: case GF_TYPE_DATE: case GF_TYPE_TIME: {
      VmDateTime none{};
      color = vm_format_datetime(buffer, size, format, value ? (const VmDateTime*)value : &none, null);
      break;
    }
    case GF_TYPE_DECIMAL: {
      VmDecimal zero;
      vm_decimal_zero(&zero);
      color = vm_format_decimal(buffer, size, format, value ? (const VmDecimal*)value : &zero, null);
      break;
    }
    case GF_TYPE_REAL:
      color = vm_format_real(buffer, size, format, value ? *(const float*)value : 0.0f, null);
      break;
    case GF_TYPE_LONG:
      // Both 32-bit integer types go through the number formatter as double, which holds each of
      // their values exactly.
      color = vm_format_number(buffer, size, format, value ? (double)*(const int32_t*)value : 0.0, null);
      break;
    case GF_TYPE_ULONG:
      color = vm_format_number(buffer, size, format, value ? (double)*(const uint32_t*)value : 0.0, null);
      break;
    default:
      break;                                 /* blobs and the rest show nothing */
  }
  // The formatters read through value, so it can be released only after the switch. The release is
  // called for a null value as well.
  gfItemRelease(control->heap, table, id, slot, value);
  // A result without the VM_FORMAT_COLOR bit becomes 0, which text_color takes as no format
  // colour. With the bit kept, a black named by the format still differs from none.
  return color & VM_FORMAT_COLOR ? color : 0;
}

/* The name a column shows in name display state: its object name, else its database name. */
static const WCHAR* column_name(GFControl* control, GFColumnObject* column) {
  if (column->name) return column->name;
  GFTable* table = control->table;
  int id = column->column_id;
  return table && id >= 1 && id < table->column_count && table->columns[id].dbname ? table->columns[id].dbname : u"";
}

/* A column of the row painted (a label replica: of the row it is bound to). */
static void paint_column(GFControl* control, GFPaintContext* paint, GFColumnObject* column) {
  GFObject* object = column;
  int32_t row = paint->row;
  GFRect r = paint_rect(control, paint, object);
  // A drop-down set to serve as the border replaces the column's border attribute with a box, and
  // the rectangle with border is computed from that.
  bool as_border = (gfDropDownStyle(column->edit_style) & GF_ES_DDLB_USEASBORDER) != 0;
  int border = as_border ? GF_BORDER_BOX : gfPaintInt(control, paint, column->border);
  GFRect outer;
  gfRectWithBorder(control, paint->target, border, &r, &outer);
  // The font's escapement may be an expression, so its mere presence is enough to skip the test
  // against the painted area: turned text may reach into it from a cell that lies outside.
  bool may_turn = column->font && column->font->slots[GF_FONT_ESCAPEMENT];
  if (!may_turn && !gfPaintTouches(control, paint, &outer)) return;
  gfSelectFont(control, column->font, paint, 0);
  gfDrawBorder(control, paint, object, &r, border, nullptr);
  UINT flags = DT_NOPREFIX | DT_WORDBREAK;
  bool names = (control->state & GF_ST_NAME_DISPLAY) != 0;
  uint32_t format_color = 0;
  WCHAR* text = paint->text_buffer;
  // Without a text buffer the border is still drawn, but no edit style, picture or text follows.
  if (!text) return;
  int display_text = 0;
  // True means that the edit style has painted the cell itself. Otherwise display_text tells which
  // text to fetch below, and r, passed by address, is used from here on as the call left it.
  if (gfPaintEditStyle(control, paint, column, row, &r, &display_text)) return;
  // The order of the tests matters: name display wins over the edit style, and query mode bypasses
  // the mask so that typed criteria appear through gfColumnDisplayText as they are.
  if (names) {
    buffer_text(paint, column_name(control, column));
  } else if (display_text == GF_SHOW_MASK && !(control->flags_a & GF_FA_QUERYMODE)) {
    format_color = gfMaskDisplayText(control, paint, column, row, text, paint->text_buffer_size);
  } else if (display_text == GF_SHOW_CODE_TABLE) {
    format_color = gfItemDisplayText(control, text, paint->text_buffer_size, row, column->column_id);
  } else {
    format_color = gfColumnDisplayText(control, column, row, text, paint->text_buffer_size);
  }
  // Here the text just fetched is the name of a picture, so it is handed on as such and no text
  // colours or background are set up.
  if (!names && (column->column_flags & GF_CF_BITMAPNAME)) {
    gfPaintCellPicture(control, paint, object, text);
    return;
  }
  bool selected = selected_cell(control, paint, object, row);
  text_color(control, paint, column->color, selected, format_color);
  text_background(control, paint, &column->background, selected, labels_across(control) >= 2);
  // This comes after the colour and the background, so that what it sets for the cell is not
  // overwritten by them.
  gfSelectionCellColors(control, paint, object);
  if (names) {
    flags = (flags & ~(UINT)DT_WORDBREAK) | DT_SINGLELINE;
  } else {
    flags |= alignment_flags(gfPaintInt(control, paint, column->alignment));
    // The one-line decision uses the rectangle as it is before gfPaintMaskSpin receives it by
    // address, while the text is drawn in the rectangle as it is afterwards.
    flags = single_line_rule(paint, column->font, r, flags);
    gfPaintMaskSpin(control, paint, column, &r, selected);
  }
  draw_text_route(control, paint, object, column->font, text, r, flags);
}

void gfPaintColumn(GFControl* control, GFPaintContext* paint, GFObject* object) {
  auto* column = (GFColumnObject*)object;
  // With paint->row 6 and row_in_detail 2 the column shows row 8. If there are only 8 rows,
  // numbered 0 to 7, this replica paints nothing, as on the last, partly filled line of labels.
  int32_t row = paint->row + column->row_in_detail;
  if (!control->table || row < 0 || row >= gfRowCount(control)) return;
  // The destructor restores the row whichever way paint_column returns, and it has several early
  // returns. Without it the next object would be painted for the wrong row.
  struct ReplicaRow {                     /* the paint's row for the replica, put back after */
    GFPaintContext* paint;
    int32_t base;
    ~ReplicaRow() { paint->row = base; }
  } replica{paint, paint->row};
  paint->row = row;
  paint_column(control, paint, column);
}

/* ---- Computes and texts ------------------------------------------------------------------- */

/* The rectangle and border width of a compute or text of the row being painted; false when
 * it paints nothing here: its cell with the border does not touch what is painted, and its
 * font does not turn the text (turned text may reach outside the cell). */
static bool text_cell(GFControl* control, GFPaintContext* paint, GFObject* object, const GFFontRecord* font,
                      GFAttrValue* border_attr, GFRect* r, int* border) {
  *r = paint_rect(control, paint, object);
  *border = gfPaintInt(control, paint, border_attr);
  GFRect outer;
  gfRectWithBorder(control, paint->target, *border, r, &outer);
  // As with columns, an escapement attribute counts even if it turns out to be zero; the cost is
  // at most a needless paint.
  bool may_turn = font && font->slots[GF_FONT_ESCAPEMENT];
  return may_turn || gfPaintTouches(control, paint, &outer);
}

void gfPaintCompute(GFControl* control, GFPaintContext* paint, GFObject* object) {
  auto* compute = (GFComputeObject*)object;
  if (!compute->expression) return;
  int32_t row = paint->row;
  GFRect r;
  int border;
  if (!text_cell(control, paint, object, compute->font, compute->border, &r, &border)) return;
  bool names = (control->state & GF_ST_NAME_DISPLAY) != 0;
  // The expression yields a picture name here, not text. The border is drawn after the picture,
  // and the font and colours are left alone.
  if (!names && compute->expression->kind == GF_ATTR_BITMAP) {
    gfPaintCellPicture(control, paint, object, gfPaintString(control, paint, compute->expression));
    gfDrawBorder(control, paint, object, &r, border, nullptr);
    return;
  }
  gfSelectFont(control, compute->font, paint, 0);
  uint32_t format_color = 0;
  WCHAR* value = nullptr;
  if (names) {
    // In name display the user sees the source of the expression instead of its value, and nothing
    // is evaluated.
    buffer_text(paint, compute->expression->source);
  } else {
    GFEvalContext ctx = gfPaintEval(control, paint);
    // The returned string belongs to this method: it is copied into the paint's buffer and then
    // freed on the control's heap, so value must not be used after that.
    value = gfComputeDisplayText(&ctx, compute, &format_color);
    buffer_text(paint, value);
    vm_mem_free(control->heap, value);
    if (!(format_color & VM_FORMAT_COLOR)) format_color = 0;
  }
  // With labels side by side computes do not take the selection colours, unlike columns, which
  // fill their own cell with the highlight. Texts, buttons and group boxes follow the same rule.
  bool selected = selected_cell(control, paint, object, row) && labels_across(control) == 1;
  text_color(control, paint, compute->color, selected, format_color);
  text_background(control, paint, &compute->background, selected, false);
  gfSelectionCellColors(control, paint, object);
  int32_t alignment = names ? 0 : gfPaintInt(control, paint, compute->alignment);
  UINT flags = alignment == 1 ? 0x812u : alignment == 2 ? 0x811u : alignment == 3 ? 0x1810u : 0x810u;
  // A name is kept on one line and left aligned, whatever the height and alignment of the compute.
  flags = names ? (flags & ~(UINT)DT_WORDBREAK) | DT_SINGLELINE
                : single_line_rule(paint, compute->font, r, flags);
  if (paint->text_buffer) draw_text_route(control, paint, object, compute->font, paint->text_buffer, r, flags);
  // The border comes last, after the background fill and the text, so neither can paint over it.
  gfDrawBorder(control, paint, object, &r, border, nullptr);
}

void gfPaintText(GFControl* control, GFPaintContext* paint, GFObject* object) {
  auto* text = (GFTextObject*)object;
  int32_t row = paint->row;
  GFRect r;
  int border;
  if (!text_cell(control, paint, object, text->font, text->border, &r, &border)) return;
  gfSelectFont(control, text->font, paint, 0);
  const WCHAR* value = gfPaintString(control, paint, text->text);
  bool selected = selected_cell(control, paint, object, row) && labels_across(control) == 1;
  text_color(control, paint, text->color, selected, 0);
  text_background(control, paint, &text->background, selected, false);
  UINT flags = alignment_flags(gfPaintInt(control, paint, text->alignment));
  UINT single = single_line_rule(paint, text->font, r, flags);
  // alignment_flags does not set DT_SINGLELINE, so a difference proves that the one-line rule
  // applied. Only the taller cells get word break.
  flags = single != flags ? single : flags | DT_WORDBREAK;   /* no DT_NOPREFIX: "&" marks a hot key */
  // On paper a text without a border may run past its cell, unless clipping was asked for. Grids
  // and crosstabs are left out, since there it would run into the neighbouring cells.
  if (paint->target->device_text && !(control->flags_c & GF_FC_PRINT_CLIPTEXT) && border == 0 &&
      control->processing != GF_STYLE_GRID && control->processing != GF_STYLE_CROSSTAB)
    flags |= DT_NOCLIP;
  WCHAR* shown = buffer_text(paint, value);
  if (shown) draw_text_route(control, paint, object, text->font, shown, r, flags);
  gfDrawBorder(control, paint, object, &r, border, nullptr);
}

/* ---- Buttons ------------------------------------------------------------------------------ */

/* The engine's own button picture for an action (defaultpicture): resources 200 to 218. */
static int default_picture_id(int32_t action) {
  // Actions 1 and 2 share a picture; from 3 on the id is 198 plus the action, so 3 gives 201 and
  // 20 gives 218. Zero means that there is no picture.
  if (action == 1 || action == 2) return 200;
  if (action >= 3 && action <= 20) return 198 + action;
  return 0;
}

/* Draws the engine's bitmap resource id stretched to (x, y, w, h); nothing when missing. */
static void draw_resource_bitmap(GFPaintContext* paint, int id, int32_t x, int32_t y, int32_t w, int32_t h) {
  HBITMAP bitmap = LoadBitmapW(gfLibrary.module, MAKEINTRESOURCEW(id));
  if (!bitmap) return;
  BITMAP info{};
  GetObjectW(bitmap, sizeof info, &info);
  HDC memory = CreateCompatibleDC(paint->dc);
  HGDIOBJ old = SelectObject(memory, bitmap);
  StretchBlt(paint->dc, x, y, w, h, memory, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
  // The old bitmap goes back first, because a bitmap still selected into a DC cannot be deleted.
  // LoadBitmapW handed over ownership, so it must be deleted here on each call.
  SelectObject(memory, old);
  DeleteDC(memory);
  DeleteObject(bitmap);
}

static void button_picture(GFControl* control, GFPaintContext* paint, GFButtonObject* button, const GFRect& face,
                           int32_t px, int32_t py, bool pressed) {
  // A raised picture starts one border unit before the face, a pressed one at its corner, with the
  // same size. With a face from 10 to 90 and px 2 the raised picture covers 8 to 90 and the
  // pressed one 10 to 92, which makes it move with the button.
  int32_t x = pressed ? face.left : face.left - px, y = pressed ? face.top : face.top - py;
  int32_t w = face.right - face.left + px, h = face.bottom - face.top + py;
  // The default picture excludes the button's own file: even an action without a picture returns
  // here.
  if (button->button_flags & GF_BF_DEFAULTPICTURE) {
    if (int id = default_picture_id(gfPaintInt(control, paint, button->action))) draw_resource_bitmap(paint, id, x, y, w, h);
    return;
  }
  if (!button->file_name) return;
  // The picture made on an earlier paint is reused, so the request below is built only for the
  // first paint or after the picture was dropped.
  VM_IMAGE image = gfObjectPicture(button);
  if (!image) {
    GFImageRequest request{};
    request.heap = control->heap;
    request.group = control->group;
    request.dc = paint->dc;
    request.name = gfPaintString(control, paint, button->file_name);
    request.kit = u"imgman2";
    request.flags = VM_IMAGE_FLAGS;
    request.color = gfResolveColor((uint32_t)control->background_color);
    // Without this attribute the request carries the control's background colour. With it, the
    // colour becomes the transparent one, and the flag must be set along with it.
    if (button->transparent_color) {
      request.flags |= VM_IMAGE_TRANSPARENT;
      request.color = gfResolveColor((uint32_t)gfPaintInt(control, paint, button->transparent_color));
    }
    request.app = control->app;
    request.width = w;
    request.height = h;
    request.page = gfPaintInt(control, paint, button->page);
    request.rotation = gfPaintInt(control, paint, button->rotation);
    // A failed load keeps nothing on the button, so the next paint tries again.
    if (!(image = vm_image_create(&request))) return;
    gfKeepObjectPicture(control, button, image);
  }
  if (paint->target->device_pictures) {
    vm_image_draw_print(image, paint->dc, x, y);
  } else {
    vm_image_draw(image, paint->dc, x, y);
    // Only a raised button on a non-printing route is animated. The slot ties the picture to its
    // frame timing.
    if (!pressed && vm_image_is_animated(image)) {
      int slot = gfAnimationSlot(control, button, -1, nullptr, 1);
      if (slot >= 0) {
        GFAnimationEntry* entry = &gfPaintCachesOf(control)->animations[slot];
        // The first paint after the mark was set moves on one frame and records its delay;
        // clearing the mark stops later repaints from advancing the animation.
        if (entry->first_frame) {
          entry->first_frame = 0;
          vm_image_next_frame(image);
          entry->frame_delay = vm_image_frame_delay(image);
        }
        vm_image_draw_window(image, gfControlState(control)->window, x, y);
      }
    }
  }
  // The kept picture belongs to the object, not to a row. If one of these attributes is an
  // expression, the next row may need another picture, so it cannot be reused.
  if (is_expression(button->file_name) || is_expression(button->transparent_color) ||
      is_expression(button->page) || is_expression(button->rotation))
    gfDropObjectPicture(button);               /* made again on the next paint */
}

void gfPaintButton(GFControl* control, GFPaintContext* paint, GFObject* object) {
  auto* button = (GFButtonObject*)object;
  // A target whose buttons_flag is 0 shows buttons without condition; for the others the control
  // must have the matching flag.
  uint32_t shown_by = paint->target->buttons_flag;   /* on paper and in preview: asked for */
  if (shown_by && !(control->flags_c & shown_by)) return;
  int32_t row = paint->row;
  GFWindowState* ws = gfWindowState(control);
  // The same object is painted once for each row, so the row must match too, or the button would
  // look clicked in other rows as well.
  bool clicked = ws && ws->clicked_button == object && ws->clicked_button_row == row;
  bool pressed = clicked && (control->flags_b & GF_FB_BUTTON_DOWN) && (control->flags_c & GF_FC_BUTTON_PRESSED);
  GFRect r = paint_rect(control, paint, object);
  if (!gfPaintTouches(control, paint, &r)) return;
  GFRect insets;
  int32_t pair[2] = {1, 1};
  gfBorderInsets(control, paint->target, GF_BORDER_BUTTON_RAISED, &insets, pair);
  int32_t px = pair[0], py = pair[1];
  // Unlike the other objects, a button has its border inside its own rectangle. That is why the
  // touch test above uses r as it is, and the face is what the insets leave over.
  GFRect face{r.left + insets.left, r.top + insets.top, r.right - insets.right, r.bottom - insets.bottom};
  // With a face from 0 to 100 and px 1 the text runs from 1 to 99 when raised and from 2 to 100
  // when pressed: it moves by one unit and keeps its width, so lines do not break differently.
  GFRect text_rect = pressed ? GFRect{face.left + 2 * px, face.top + 2 * py, face.right, face.bottom}
                             : GFRect{face.left + px, face.top + py, face.right - px, face.bottom - py};
  gfSelectFont(control, button->font, paint, 0);
  gfApplyBkColor(control, &button->background, paint);
  // The fill covers the whole button and must come before the picture, which would be hidden
  // otherwise.
  if (paint->background_mode == 0) fill_background(paint, as_rect(r));
  button_picture(control, paint, button, face, px, py, pressed);
  bool selected = selected_cell(control, paint, object, row) && labels_across(control) == 1;
  text_color(control, paint, button->color, selected, 0);
  int32_t h = gfPaintInt(control, paint, button->htext_align), v = gfPaintInt(control, paint, button->vtext_align);
  UINT flags = h == 1 ? DT_LEFT : h == 2 ? DT_RIGHT : DT_CENTER;
  // Value 1 puts the caption at the top, 2 at the bottom and 3 breaks it into lines from the top;
  // other values centre one line. DT_NOPREFIX is left out, so "&" underlines the hot key.
  flags |= v == 1 ? DT_SINGLELINE : v == 2 ? DT_SINGLELINE | DT_BOTTOM : v == 3 ? DT_WORDBREAK : DT_SINGLELINE | DT_VCENTER;
  const WCHAR* caption = gfPaintString(control, paint, button->text);
  RECT tr = as_rect(text_rect);
  if (twin_device(control)) {
    if (GFFontCacheEntry* entry = gfFontEntryOf(button->font))
      gfDrawRotatedText(control, paint, caption ? caption : u"", &tr, &entry->logfont, flags);
  } else if (paint->background_mode == 0) {
    SetBkMode(paint->dc, TRANSPARENT);
    DrawTextW(paint->dc, caption ? caption : u"", -1, &tr, flags);
    SetBkMode(paint->dc, OPAQUE);
  } else {
    DrawTextW(paint->dc, caption ? caption : u"", -1, &tr, flags);
  }
  // The focus rectangle follows the last click and stays after the button has come up again,
  // because it does not depend on pressed.
  if (clicked) {
    RECT focus = as_rect(text_rect);
    gfDrawFocusRect(control, paint->target, paint->dc, &focus);
  }
  // The border is given the face, not r, and lies around it in the space that the insets took
  // away.
  gfDrawBorder(control, paint, object, &face, pressed ? GF_BORDER_BUTTON_PRESSED : GF_BORDER_BUTTON_RAISED, nullptr);
}

/* ---- Group boxes -------------------------------------------------------------------------- */

void gfGroupBoxLayout(GFControl* control, GFPaintContext* paint, GFObject* object, GFRect* rect, GFRect* caption,
                      GFRect* caption_fill, GFRect* frame, GFRect* interior) {
  auto* box = (GFGroupBoxObject*)object;
  // The input is copied because *rect is rewritten at the end with the outer bounds, from the
  // caption's top to the frame's lower edge.
  GFRect R = *rect;
  GFRect insets;
  int32_t pair[2] = {8, 0};
  gfBorderInsets(control, paint->target, gfPaintInt(control, paint, box->border), &insets, pair);
  // c is the caption's distance from the box's side and e a small margin derived from it. With c
  // at 8, e is 2 and the text area starts 2 - 1 = 1 unit inside the caption.
  int32_t c = pair[0], e = c / 4;
  const WCHAR* text = gfPaintString(control, paint, box->text);
  int32_t text_height = 0;
  if (text && *text) {
    SIZE size{};
    // The measurement uses the font in the DC, so the caller must have selected the box's font
    // before calling this.
    GetTextExtentExPointW(paint->dc, text, lstrlenW(text), 0, nullptr, nullptr, &size);
    TEXTMETRICW tm{};
    GetTextMetricsW(paint->dc, &tm);
    int32_t w = size.cx;
    // The "&" of the hot key is measured but not drawn, so one average character width is taken
    // off for the first one found.
    for (const WCHAR* s = text; *s; s++)
      if (*s == u'&') {
        w -= tm.tmAveCharWidth;
        break;
      }
    // A zoom of 0 counts as 100 percent, and the two zooms multiply: 150 and 200 give 3.0. Above
    // 1.0 the caption gets half a character of extra room.
    double zoom = (control->zoom ? control->zoom / 100.0 : 1.0) * (control->preview_zoom ? control->preview_zoom / 100.0 : 1.0);
    if (zoom > 1.0) w += tm.tmAveCharWidth / 2;
    // The height moves the frame down so that its upper line runs through the middle of the
    // caption. With R.top 100, a height of 16 and a top inset of 2 the interior starts at 109 and
    // the frame at 107. Without a caption the height stays 0.
    text_height = size.cy;
    caption->top = R.top;
    caption->bottom = R.top + text_height;
    if (object->flags & GF_OF_WORDBREAK) {       /* caption on the right-hand side */
      caption->right = R.right - c;
      // With R from 0 to 200, c 8, w 50 and e 2 the caption lies from 140 to 192; on the left side
      // it would lie from 8 to 60. The limits keep a long caption from passing the far side of the
      // box.
      caption->left = std::max(R.left, R.right - (c + w + e));
    } else {
      caption->left = R.left + c;
      caption->right = std::min(R.right, R.left + c + w + e);
    }
  } else {
    *caption = GFRect{R.left, R.top, R.right, R.top};
  }
  *caption_fill = GFRect{caption->left + e - c / 8, caption->top, caption->right - e + c / 8, caption->bottom};
  *frame = GFRect{R.left - insets.left, R.top + text_height / 2 + insets.top / 2 - insets.top, R.right + insets.right,
                  R.bottom + insets.bottom};
  *interior = GFRect{R.left, R.top + text_height / 2 + insets.top / 2, R.right, R.bottom};
  *rect = GFRect{frame->left, caption->top, frame->right, frame->bottom};
}

void gfPaintGroupBox(GFControl* control, GFPaintContext* paint, GFObject* object) {
  auto* box = (GFGroupBoxObject*)object;
  int32_t row = paint->row;
  GFRect r = paint_rect(control, paint, object);
  // The font has to be selected before the layout below, which measures the caption in this DC.
  gfSelectFont(control, box->font, paint, 0);
  gfApplyBkColor(control, &box->background, paint);
  GFRect caption, fill, frame, interior;
  // On return r holds the bounds of caption and frame together, so the touch test must come after
  // this call.
  gfGroupBoxLayout(control, paint, object, &r, &caption, &fill, &frame, &interior);
  if (!gfPaintTouches(control, paint, &r)) return;
  bool selected = selected_cell(control, paint, object, row) && labels_across(control) == 1;
  text_color(control, paint, box->color, selected, 0);
  // A selected box becomes transparent, which also switches off the fills below and leaves the
  // band's highlight visible.
  if (selected && paint->background_mode != 1) {
    SetBkMode(paint->dc, TRANSPARENT);
    paint->background_mode = 1;
  }
  // The caption's rectangle goes along so that the frame can leave a gap for the text.
  gfDrawBorder(control, paint, object, &interior, gfPaintInt(control, paint, box->border), &caption);
  const WCHAR* text = gfPaintString(control, paint, box->text);
  RECT tr = as_rect(fill);
  if (paint->background_mode == 0) {
    fill_background(paint, as_rect(interior));
    fill_background(paint, as_rect(caption));
  }
  // A box without a caption is complete at this point: its frame and background are already drawn.
  if (!text || !*text) return;
  if (twin_device(control)) {
    if (GFFontCacheEntry* entry = gfFontEntryOf(box->font))
      gfDrawRotatedText(control, paint, text, &tr, &entry->logfont, DT_SINGLELINE);
  } else if (paint->background_mode == 0) {
    SetBkMode(paint->dc, TRANSPARENT);
    DrawTextW(paint->dc, text, -1, &tr, DT_SINGLELINE);
    SetBkMode(paint->dc, OPAQUE);
  } else {
    DrawTextW(paint->dc, text, -1, &tr, DT_SINGLELINE);
  }
}

/* ---- The painter table -------------------------------------------------------------------- */

static void release_cell_picture(void* image) { vm_image_destroy((VM_IMAGE)image); }
/* A released object gives up its picture (bitmaps and buttons); the holder stays. */
static void release_object_picture(GFControl*, GFObject* object) { gfDropObjectPicture(object); }

// Connects each object type to its painter, and sets the two callbacks that free pictures held by
// animations and by objects. It needs to run before the control paints, since the painters are
// reached through this registration.
void gfInstallObjectPainters(void) {
  static const struct {
    int type;
    GFObjectPainter painter;
  } painters[] = {
      {GF_OBJ_BITMAP, gfPaintPicture},       {GF_OBJ_COLUMN, gfPaintColumn},
      {GF_OBJ_COMPUTE, gfPaintCompute},      {GF_OBJ_ELLIPSE, gfPaintEllipse},
      {GF_OBJ_LINE, gfPaintLine},            {GF_OBJ_RECTANGLE, gfPaintRectangle},
      {GF_OBJ_ROUNDRECTANGLE, gfPaintRoundRectangle}, {GF_OBJ_TEXT, gfPaintText},
      {GF_OBJ_BUTTON, gfPaintButton},        {GF_OBJ_GROUPBOX, gfPaintGroupBox},
  };
  for (const auto& p : painters) gfSetObjectPainter(p.type, p.painter);
  gfSetAnimationImageRelease(release_cell_picture);
  gfSetObjectResourceRelease(release_object_picture);
}
