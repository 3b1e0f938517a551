/* cells.cpp - the static cell renderers: one object's display text and appearance for one
 * row (columns by their edit style and display format, computes, texts, buttons, group boxes,
 * pictures and shapes), the font part of a cell style, the regional default formats and the
 * label texts. */
#include <cstddef>
#include <cstring>
#include <vector>

#include "data/data.h"
#include "data/records.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "html/html.h"
#include "model/codes.h"
#include "model/output.h"
#include "syntax/attr_tables.h"
#include "view/layout.h"
#include "view/paint.h"
#include "view/painters.h"

namespace {

int32_t eval_int(const GFEvalContext* ctx, GFAttrValue* root, int32_t fallback = 0) {
  return root ? gfEvalIntAttr(ctx, root) : fallback;
}

/* The CSS font value of a cell style, written in place: it keeps what fits and drops the
 * rest (the style's field is the limit, as a cell's font value is short). */
struct FontText {
  WCHAR* text;
  int32_t length = 0;
  explicit FontText(WCHAR* into) : text(into) { text[0] = 0; }
  void put(WCHAR c) {
    if (length < GF_HTML_FONT_TEXT - 1) {
      text[length++] = c;
      text[length] = 0;
    }
  }
  void put(const char* ascii) {
    for (; *ascii; ascii++) put((WCHAR)(unsigned char)*ascii);
  }
  void put_number(int64_t n) {
    char digits[24];
    int count = 0;
    do digits[count++] = (char)('0' + n % 10);
    while ((n /= 10) > 0);
    while (count > 0) put((WCHAR)digits[--count]);
  }
};

/* Face names reach a style sheet: only what a font name is made of. */
bool face_char(WCHAR c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ' ||
         c == u'-' || c == u'_' || c == u'.' || (c >= 0xC0 && c != 0x2028 && c != 0x2029);
}

/* The vertical resolution lengths are laid out at: the output's when it counts device
 * pixels (the positioned page), else the screen's. */
int32_t layout_yres(GFControl* control, const GFOutputTarget* target) {
  int32_t yres = target->device_pixels ? gfOutputYres(control) : control->screen_yres;
  return yres > 0 ? yres : 96;
}

}  // namespace

uint32_t gfHtmlBandColor(const GFEvalContext* ctx, const GFBand* band) {
  return band->color ? (uint32_t)gfEvalIntAttr(ctx, band->color) : GF_CV_TRANSPARENT;
}

void gfHtmlBandStyle(GFControl* control, const GFBand* band, int32_t row, GFHtmlCellStyle* style) {
  gfItemFormatContextInit(style);
  GFEvalContext ctx = gfEvalRow(control, row);
  uint32_t color = gfHtmlBandColor(&ctx, band);
  style->background_color = color;
  style->transparent = band->height <= 0 || (color & GF_CV_TRANSPARENT) != 0;
}

void gfHtmlFontPart(const GFHtmlCellContext* context, GFHtmlCellStyle* style, GFFontRecord* font,
                    GFBackgroundAttrs* background, GFAttrValue* alignment, GFAttrValue* color, GFBand* band,
                    uint32_t format_color) {
  GFControl* control = context->control;
  GFEvalContext ctx = gfEvalRow(control, context->row);
  if (font) {
    style->italic = eval_int(&ctx, font->slots[GF_FONT_ITALIC]) != 0;
    style->underline = eval_int(&ctx, font->slots[GF_FONT_UNDERLINE]) != 0;
    style->strike = eval_int(&ctx, font->slots[GF_FONT_STRIKETHROUGH]) != 0;
    style->weight = (int16_t)eval_int(&ctx, font->slots[GF_FONT_WEIGHT]);
  }
  int32_t align = alignment ? eval_int(&ctx, alignment) : 0;
  style->alignment = (int16_t)(align > 3 || align < 0 ? 0 : align);
  style->text_color = format_color ? format_color : gfResolveColor((uint32_t)eval_int(&ctx, color));

  int32_t mode = background ? eval_int(&ctx, background->mode, 1) : 1;
  uint32_t back = background && background->color ? (uint32_t)eval_int(&ctx, background->color) : GF_CV_TRANSPARENT;
  if (mode == 1 || (back & GF_CV_TRANSPARENT)) {
    uint32_t band_color = band ? gfHtmlBandColor(&ctx, band) : GF_CV_TRANSPARENT;
    if (band_color & GF_CV_TRANSPARENT) band_color = (uint32_t)control->background_color;
    style->background_color = band_color == GF_COLOR_NOT_SET ? 0xFFFFFFu : gfResolveColor(band_color);
    style->transparent = 1;
  } else {
    style->background_color = gfResolveColor(back);
  }

  /* Size: a negative height is points; a positive one a height in the control's units. */
  int32_t yres = layout_yres(control, context->target);
  int32_t height = font ? eval_int(&ctx, font->slots[GF_FONT_HEIGHT]) : 0;
  int64_t pixels, points;
  if (height < 0) {
    points = -(int64_t)height;
    pixels = points * yres / 72;
  } else {
    GFAttrValue* h = font ? font->slots[GF_FONT_HEIGHT] : nullptr;
    pixels = h && h->unit ? height : gfUnitsToPixelsY(control, context->target, height);
    points = (pixels * 72 + yres / 2) / yres;
  }
  if (control->zoom) pixels = pixels * control->zoom / 100;
  if (context->target->sheet && control->preview_zoom) pixels = pixels * control->preview_zoom / 100;
  style->font_height = (int32_t)pixels;
  style->char_width = (int32_t)(pixels * (context->is_netscape ? 90 : 60) / 100);

  FontText text(style->font);
  if (points > 0) {
    text.put_number(points);
    text.put("pt ");
  } else {
    text.put("medium ");
  }
  const WCHAR* face = font && font->slots[GF_FONT_FACE] ? gfEvalStringAttr(&ctx, font->slots[GF_FONT_FACE]) : nullptr;
  bool named = false;
  for (const WCHAR* f = face; f && *f && !named; f++) named = face_char(*f);
  if (named) {
    if (!context->is_netscape) text.put(u'"');
    for (const WCHAR* f = face; *f; f++)
      if (face_char(*f)) text.put(*f);
    if (!context->is_netscape) text.put(u'"');
  }
  int32_t family = font ? eval_int(&ctx, font->slots[GF_FONT_FAMILY]) : 0;
  int32_t pitch = font ? eval_int(&ctx, font->slots[GF_FONT_PITCH]) : 0;
  const char* generic = family == 1 || family == 3 ? "serif"
                        : family == 2             ? "sans-serif"
                        : family == 4             ? "cursive"
                        : family == 5             ? "fantasy"
                        : pitch == 1              ? "monospace"
                                                  : nullptr;
  if (generic) {
    if (named) text.put(", ");
    text.put(generic);
  }
  /* The size stands alone when neither a face nor a family follows it. */
  if (text.length > 0 && text.text[text.length - 1] == u' ') text.text[--text.length] = 0;
}

/* ---- Renderers ------------------------------------------------------------------------- */

namespace {

void set_box(const GFHtmlCellContext* c, GFHtmlCellStyle* style, GFObject* object, bool with_height) {
  GFEvalContext ctx = gfEvalRow(c->control, c->row);
  style->left = gfObjectX(c->control, object);
  style->top = gfObjectY(c->control, object, c->row);
  style->width = gfObjectWidth(c->control, object);
  if (with_height) style->height = eval_int(&ctx, object->height);
}

/* Whether an attribute is the same for every row: none, or a constant without expression. */
bool fixed(const GFAttrValue* root) { return !root || !root->expression; }

/* Whether the font part reads only such attributes. */
bool font_part_fixed(const GFFontRecord* font, const GFBackgroundAttrs* background, const GFAttrValue* alignment,
                     const GFAttrValue* color, const GFBand* band) {
  if (font)
    for (const GFAttrValue* slot : font->slots)
      if (!fixed(slot)) return false;
  return fixed(alignment) && fixed(color) && (!background || (fixed(background->mode) && fixed(background->color))) &&
         (!band || fixed(band->color));
}

/* Fills style from the object's kept style (its own class number stays); false when none is
 * kept yet. The styles given to a renderer are fresh (gfItemFormatContextInit), as the kept
 * one was when it was worked out, so the kept one is the whole of what the renderer gives. */
bool use_kept(const GFHtmlCellContext* c, GFHtmlCellStyle* style) {
  if (!c->style_cache || c->style_cache->state != 1) return false;
  const GFHtmlCellStyle& kept = c->style_cache->style;
  uint32_t class_id = style->class_id;
  /* the fields, then the two texts up to their ends */
  std::memcpy((void*)style, &kept, offsetof(GFHtmlCellStyle, font));
  std::memcpy(style->font, kept.font, ((size_t)c->style_cache->font_length + 1) * sizeof(WCHAR));
  std::memcpy(style->class_name, kept.class_name, ((size_t)c->style_cache->class_name_length + 1) * sizeof(WCHAR));
  style->class_id = class_id;
  return true;
}

/* After the first row: keeps the style when it was worked out from constants only. */
void keep(const GFHtmlCellContext* c, const GFHtmlCellStyle* style, bool constant) {
  if (!c->style_cache || c->style_cache->state != 0) return;
  c->style_cache->state = constant ? 1 : -1;
  if (!constant) return;
  GFHtmlStyleCache* kept = c->style_cache;
  kept->style = *style;
  kept->font_length = kept->class_name_length = 0;
  while (kept->font_length < GF_HTML_FONT_TEXT - 1 && style->font[kept->font_length]) kept->font_length++;
  while (kept->class_name_length < GF_HTML_CLASS_NAME - 1 && style->class_name[kept->class_name_length])
    kept->class_name_length++;
  kept->style.font[kept->font_length] = 0;
  kept->style.class_name[kept->class_name_length] = 0;
}

/* A text that Netscape shows with its blanks kept when each cell has its own wrapper. */
void put_cell_text(const GFHtmlCellContext* c, GFWideText* out, const WCHAR* text) {
  if (c->is_netscape && c->cell_wrappers) gfHtmlNbspText(out, text, 0x7FFFFFFF);
  else gfWideBufAppendText(out, text);
}

/* The display kind of a column: by its code table, its mask, or its type. */
enum ColumnShows { SHOWS_FORMAT, SHOWS_CODE_TABLE, SHOWS_DDGF, SHOWS_MASK };

ColumnShows column_shows(GFColumnObject* column, uint32_t flags) {
  if (gfEditStyleHas(flags, &GFEditStyleDesc::code_table)) return SHOWS_CODE_TABLE;
  switch (gfEditCode(flags)) {
    case GF_EDIT_DDGF: return SHOWS_DDGF;
    case GF_EDIT_MASK: {
      GFEditMaskSettings* mask = (GFEditMaskSettings*)column->edit_settings;
      return mask && mask->mask ? SHOWS_MASK : SHOWS_FORMAT;
    }
    default: return SHOWS_FORMAT;
  }
}

}  // namespace

int32_t gfHtmlColumnTextRoom(const GFControl* control, const GFColumnObject* column) {
  const GFTable* table = control->table;
  int32_t length = table && column->column_id >= 1 && column->column_id < table->column_count
                       ? table->columns[column->column_id].length
                       : 0;
  /* Most display texts fit 1024 characters; a long column's text gets room by its length. */
  return length > 0 && length < 0x100000 && length * 4 + 256 > 1024 ? length * 4 + 256 : 1024;
}

uint32_t gfHtmlColumnText(GFControl* control, GFColumnObject* column, int32_t row, WCHAR* buffer, int32_t size) {
  buffer[0] = 0;
  uint32_t format_color = 0;
  switch (column_shows(column, column->edit_style)) {
    case SHOWS_CODE_TABLE: format_color = gfItemDisplayText(control, buffer, size, row, column->column_id); break;
    case SHOWS_DDGF: gfDdgfDisplayText(control, buffer, size, row, column); break;
    case SHOWS_MASK:
      format_color = (control->flags_a & GF_FA_QUERYMODE) ? gfColumnDisplayText(control, column, row, buffer, size)
                                                          : gfMaskDisplayText(control, nullptr, column, row, buffer, size);
      break;
    default: format_color = gfColumnDisplayText(control, column, row, buffer, size); break;
  }
  /* A sort criterion row of a query shows no "(" texts. */
  if ((control->flags_a & GF_FA_QUERYMODE) && (control->flags_b & GF_FB_QUERYSORT) && row == 0 && buffer[0] == u'(')
    buffer[0] = 0;
  return format_color;
}

namespace {

void render_column(const GFHtmlCellContext* c, GFColumnObject* column, GFHtmlCellStyle* style, GFWideText* out) {
  GFControl* control = c->control;
  GFTable* table = control->table;
  int32_t row = c->row;                   /* a replica's own row: its target added the offset */
  if (!table || row < 0 || row >= table->buffers[GF_PRIMARY].count || column->column_id < 1 ||
      column->column_id >= table->column_count)
    return;
  uint32_t flags = column->edit_style;
  uint32_t format_color = 0;
  if (control->state & GF_ST_NAME_DISPLAY) {
    const WCHAR* name = column->name ? column->name : table->columns[column->column_id].name;
    gfWideBufAppendText(out, name);
  } else {
    int32_t size = gfHtmlColumnTextRoom(control, column);
    /* The display text is made straight at the end of out; where out cannot make room, in a
     * buffer of its own (the stack's when it fits) and appended. */
    bool in_place = gfWideBufReserve(out, size);
    WCHAR small[1024];
    std::vector<WCHAR> large(!in_place && size > 1024 ? (size_t)size : 0);
    WCHAR* buffer = in_place ? out->text + out->length : size > 1024 ? large.data() : small;
    format_color = gfHtmlColumnText(control, column, row, buffer, size);
    if (in_place) {
      int32_t n = 0;
      while (buffer[n]) n++;
      out->length += n;                  /* the formatter wrote the terminator */
    } else {
      gfWideBufAppendText(out, buffer);
    }
  }
  if (c->text_only) return;

  if (!use_kept(c, style)) {
    GFEvalContext ctx = gfEvalRow(control, row);
    set_box(c, style, column, false);
    style->border = (int16_t)eval_int(&ctx, column->border, -1);
    bool display_only = gfEditStyleHas(flags, &GFEditStyleDesc::display_only);
    if (display_only || eval_int(&ctx, column->protect) != 0 || column->tab_sequence == GF_TAB_NONE)
      style->read_only = 1;
    gfHtmlFontPart(c, style, column->font, &column->background, column->alignment, column->color, column->band, 0);
    /* Lines: one below twice the font height; a horizontally scrolling edit shows one less. */
    int32_t height = eval_int(&ctx, column->height);
    int32_t f = style->font_height;
    if (f <= 0 || height < 2 * f) {
      style->lines = 1;
      style->multi_line = 0;
    } else {
      style->multi_line = 1;
      int32_t lines = height / f;
      if (gfEditCode(flags) == GF_EDIT_EDIT && (flags & GF_ES_EDIT_AUTOHSCROLL)) lines--;
      style->lines = (int16_t)(lines < 1 ? 1 : lines);
    }
    keep(c, style,
         fixed(column->y) && fixed(column->border) && fixed(column->protect) && fixed(column->height) &&
             font_part_fixed(column->font, &column->background, column->alignment, column->color, column->band));
  }
  /* What the row gives: its tab index and the colour its value's format picks. A page of
   * many rows runs past the largest tab index a page may give; the inputs past it share that
   * index (Tab then visits them in the page's order) rather than wrap to negative indexes,
   * which take them out of the tab order. */
  if (!style->read_only) {
    int64_t tab = (int64_t)c->tab_index_base + column->tab_sequence / 10 + (int64_t)row * table->column_count;
    style->tab_index = (int16_t)(tab > INT16_MAX ? INT16_MAX : tab);
  }
  if (format_color) style->text_color = format_color;
}

void render_compute(const GFHtmlCellContext* c, GFComputeObject* compute, GFHtmlCellStyle* style, GFWideText* out) {
  GFControl* control = c->control;
  GFEvalContext ctx = gfEvalRow(control, c->row);
  uint32_t status = 0;
  if (control->state & GF_ST_NAME_DISPLAY) {
    if (compute->expression) gfWideBufAppendText(out, compute->expression->source);
  } else if (compute->expression) {
    WCHAR* text = gfComputeDisplayText(&ctx, compute, &status);
    put_cell_text(c, out, text);
    vm_mem_free(control->heap, text);
  }
  if (c->text_only) return;
  if (!use_kept(c, style)) {
    set_box(c, style, compute, false);
    style->border = (int16_t)eval_int(&ctx, compute->border, -1);
    gfHtmlFontPart(c, style, compute->font, &compute->background, compute->alignment, compute->color, compute->band,
                   0);
    keep(c, style,
         fixed(compute->y) && fixed(compute->border) &&
             font_part_fixed(compute->font, &compute->background, compute->alignment, compute->color, compute->band));
  }
  if (status) style->text_color = status;
}

void render_text(const GFHtmlCellContext* c, GFTextObject* object, GFHtmlCellStyle* style, GFWideText* out) {
  GFEvalContext ctx = gfEvalRow(c->control, c->row);
  put_cell_text(c, out, object->text ? gfEvalStringAttr(&ctx, object->text) : nullptr);
  if (c->text_only || use_kept(c, style)) return;
  set_box(c, style, object, false);
  style->border = (int16_t)eval_int(&ctx, object->border, -1);
  gfHtmlFontPart(c, style, object->font, &object->background, object->alignment, object->color, object->band, 0);
  keep(c, style,
       fixed(object->y) && fixed(object->border) &&
           font_part_fixed(object->font, &object->background, object->alignment, object->color, object->band));
}

void render_button(const GFHtmlCellContext* c, GFButtonObject* button, GFHtmlCellStyle* style, GFWideText* out) {
  GFEvalContext ctx = gfEvalRow(c->control, c->row);
  gfWideBufAppendText(out, button->text ? gfEvalStringAttr(&ctx, button->text) : nullptr);
  if (c->text_only) return;
  set_box(c, style, button, true);
  gfHtmlFontPart(c, style, button->font, &button->background, nullptr, button->color, button->band, 0);
}

void render_groupbox(const GFHtmlCellContext* c, GFGroupBoxObject* box, GFHtmlCellStyle* style, GFWideText* out) {
  GFEvalContext ctx = gfEvalRow(c->control, c->row);
  gfWideBufAppendText(out, box->text ? gfEvalStringAttr(&ctx, box->text) : nullptr);
  if (c->text_only) return;
  set_box(c, style, box, true);
  gfHtmlFontPart(c, style, box->font, &box->background, gfObjectAlignment(box), box->color, box->band, 0);
}

void render_bitmap(const GFHtmlCellContext* c, GFBitmapObject* bitmap, GFHtmlCellStyle* style, GFWideText* out) {
  GFEvalContext ctx = gfEvalRow(c->control, c->row);
  const WCHAR* name = bitmap->file_name ? gfEvalStringAttr(&ctx, bitmap->file_name) : nullptr;
  for (; name && *name; name++) gfWideBufAppendChar(out, *name == u'\\' ? u'/' : *name);
  if (c->text_only) return;
  style->left = gfObjectX(c->control, bitmap);
  style->top = gfObjectY(c->control, bitmap, c->row);
  /* Netscape sizes an image in pixels: measured at the control's own resolution. */
  bool own = c->is_netscape && c->writer;
  if (own) c->writer->EndPositioning();
  style->width = gfObjectWidth(c->control, bitmap);
  style->height = eval_int(&ctx, bitmap->height);
  if (own) c->writer->BeginPositioning();
}

void render_shape(const GFHtmlCellContext* c, GFObject* object, GFHtmlCellStyle* style) {
  if (c->text_only) return;
  if (object->type == GF_OBJ_LINE) {
    GFLineObject* line = (GFLineObject*)object;
    GFEvalContext ctx = gfEvalRow(c->control, c->row);
    style->left = eval_int(&ctx, line->x1);
    style->top = eval_int(&ctx, line->y1);
    style->width = eval_int(&ctx, line->x2);
    style->height = eval_int(&ctx, line->y2);
    return;
  }
  set_box(c, style, object, true);
}

}  // namespace

int gfHtmlRenderCell(const GFHtmlCellContext* context, GFObject* object, GFHtmlCellStyle* style, GFWideText* text) {
  switch (object->type) {
    case GF_OBJ_BITMAP: render_bitmap(context, (GFBitmapObject*)object, style, text); return 1;
    case GF_OBJ_COLUMN: render_column(context, (GFColumnObject*)object, style, text); return 1;
    case GF_OBJ_COMPUTE: render_compute(context, (GFComputeObject*)object, style, text); return 1;
    case GF_OBJ_ELLIPSE: case GF_OBJ_LINE: case GF_OBJ_RECTANGLE: case GF_OBJ_ROUNDRECTANGLE:
      render_shape(context, object, style);
      return 1;
    case GF_OBJ_TEXT: render_text(context, (GFTextObject*)object, style, text); return 1;
    case GF_OBJ_BUTTON: render_button(context, (GFButtonObject*)object, style, text); return 1;
    case GF_OBJ_GROUPBOX: render_groupbox(context, (GFGroupBoxObject*)object, style, text); return 1;
    default: return 0;
  }
}

/* ---- Regional formats ------------------------------------------------------------------ */

void gfHtmlRegionalDateFormat(WCHAR* buffer, int size, int long_form) {
  if (long_form) vm_get_profile_string(u"intl", u"sLongDate", u"mmmm d, yyyy", buffer, size < 101 ? size : 101);
  else vm_get_profile_string(u"intl", u"sShortDate", u"m/d/yy", buffer, size < 101 ? size : 101);
}

static void copy_out(WCHAR* buffer, int size, const GFWideText& text) {
  if (size < 1) return;
  int32_t n = text.length < size - 1 ? text.length : size - 1;
  for (int32_t i = 0; i < n; i++) buffer[i] = text.text[i];
  buffer[n] = 0;
}

void gfHtmlRegionalTimeFormat(WCHAR* buffer, int size) {
  WCHAR separator[11];
  vm_get_profile_string(u"intl", u"sTime", u":", separator, 11);
  GFWideText text;
  gfWideBufInit(&text, nullptr);
  gfWideBufAppendAscii(&text, "hh");
  gfWideBufAppendText(&text, separator);
  gfWideBufAppendAscii(&text, "mm");
  gfWideBufAppendText(&text, separator);
  gfWideBufAppendAscii(&text, "ss");
  copy_out(buffer, size, text);
  gfWideBufFree(&text);
}

void gfHtmlRegionalCurrencyFormat(WCHAR* buffer, int size, int negative) {
  int32_t digits = vm_get_profile_int(u"intl", u"iCurrDigits", 2);
  if (digits < 0) digits = 0;
  if (digits > 18) digits = 18;
  WCHAR symbol[21];
  vm_get_profile_string(u"intl", u"sCurrency", u"$", symbol, 21);
  GFWideText number;   /* "#,##0" and D */
  gfWideBufInit(&number, nullptr);
  gfWideBufAppendAscii(&number, "#,##0");
  if (digits > 0) gfWideBufAppendChar(&number, u'.');
  for (int32_t i = 0; i < digits; i++) gfWideBufAppendChar(&number, u'0');
  const WCHAR* n = gfWideBufText(&number);

  /* Each pattern: S the symbol, N the number, other characters as they stand. */
  static const char* const positive[] = {"SN", "NS", "S N", "N S"};
  static const char* const negatives[] = {"(SN)", "-SN", "S-N", "SN-", "(NS)", "-NS", "N-S", "NS-"};
  int32_t which = negative ? vm_get_profile_int(u"intl", u"iNegCurr", 0) : vm_get_profile_int(u"intl", u"iCurrency", 0);
  if (which < 0 || which > (negative ? 7 : 3)) which = 0;
  const char* pattern = negative ? negatives[which] : positive[which];
  GFWideText text;
  gfWideBufInit(&text, nullptr);
  for (const char* p = pattern; *p; p++) {
    if (*p == 'S') gfWideBufAppendText(&text, symbol);
    else if (*p == 'N') gfWideBufAppendText(&text, n);
    else gfWideBufAppendChar(&text, (WCHAR)*p);
  }
  copy_out(buffer, size, text);
  gfWideBufFree(&text);
  gfWideBufFree(&number);
}

/* ---- Labels ----------------------------------------------------------------------------
 * Both give data, not markup: the entities a label means come out as the characters they
 * stand for, and the writer escapes them with the rest. */

void gfHtmlLabelText(GFWideText* out, const WCHAR* text) {
  static const char16_t nbsp[] = u"&nbsp;";
  for (const WCHAR* p = text; p && *p; p++) {
    if (*p != u'&') {
      gfWideBufAppendChar(out, *p);
      continue;
    }
    if (p[1] == u'&') {
      gfWideBufAppendChar(out, u'&');
      p++;
      continue;
    }
    int k = 0;
    while (nbsp[k] && p[k] == nbsp[k]) k++;
    if (!nbsp[k]) {
      gfWideBufAppendChar(out, 0xA0);
      p += 5;
    }
  }
}

void gfHtmlNbspText(GFWideText* out, const WCHAR* text, int32_t limit) {
  for (int32_t i = 0; text && text[i] && i < limit; i++) gfWideBufAppendChar(out, text[i] == u' ' ? 0xA0 : text[i]);
}
