/* syngen.cpp - syntax generation: the two entries that write a new definition from a
 * SELECT or from a result-set description, the style-string language with its keyword
 * tables, the defaults and per-style adjustments, the settled fonts and the header. */
#include <stdarg.h>
#include <string.h>

#include "props/syngen.h"
#include "syntax/attr_tables.h"

/* ---- Output, units, messages ------------------------------------------------------ */

void gfSyngenAppend(GFSyngenContext* c, const WCHAR* text) {
  // The text grows in out_group, the caller's group, while names and messages go into c->group.
  // That split lets generate free its whole working group at the end and still return the text.
  gfTextAppend(c->heap, c->out_group, &c->text, &c->capacity, &c->length, text);
}

void gfSyngenFormat(GFSyngenContext* c, const WCHAR* format, ...) {
  va_list args;
  va_start(args, format);
  gfTextAppendFormatV(c->heap, c->out_group, &c->text, &c->capacity, &c->length, format, args);
  va_end(args);
}

// For text that goes between quotes in the definition, such as the message title and label name in
// write_header. The caller appends the surrounding quotes itself.
void gfSyngenEscape(GFSyngenContext* c, const WCHAR* text) {
  gfSyntaxAppendEscaped(c->heap, c->out_group, &c->text, &c->capacity, &c->length, text);
}

/* Pixels to units and back at the screen's resolution (gfUnitsToPixelsAt). */
static GFUnitResolution screen_axis(const GFSyngenContext* c, bool down) {
  int32_t dpi = down ? c->dpi_y : c->dpi_x;
  return GFUnitResolution{dpi, dpi, (uint8_t)down};
}
// The answer depends on c->units at the moment of the call, so a converted value kept in the
// context belongs to the units in force then. That is why gridform_section works out
// max_column_width again after it has stored new units.
int32_t gfSyngenPixelsToUnitsX(const GFSyngenContext* c, int32_t v) {
  return gfPixelsToUnitsAt(c->units, screen_axis(c, false), v);
}
int32_t gfSyngenPixelsToUnitsY(const GFSyngenContext* c, int32_t v) {
  return gfPixelsToUnitsAt(c->units, screen_axis(c, true), v);
}
int32_t gfSyngenUnitsToPixelsX(const GFSyngenContext* c, int32_t v) {
  return gfUnitsToPixelsAt(c->units, screen_axis(c, false), v);
}
int32_t gfSyngenUnitsToPixelsY(const GFSyngenContext* c, int32_t v) {
  return gfUnitsToPixelsAt(c->units, screen_axis(c, true), v);
}

/* Puts the out-of-memory message into error (GF_SYNGEN_ERROR_MAX characters) without
 * asking the heap for anything. */
static void out_of_memory_error(WCHAR* error) {
  // A result of 0 or less means the message text could not be loaded, and the fixed English text
  // takes its place. Both ways fill the caller's buffer directly, which keeps this usable when no
  // memory is left.
  if (gfLoadString(GF_MSG_OUT_OF_MEMORY, error, GF_SYNGEN_ERROR_MAX) <= 0)
    lstrcpynW(error, u"Out of Memory!", GF_SYNGEN_ERROR_MAX);
}

// Replaces whatever message c->error held, so the last fault reported is the one the caller sees.
// The loaded message is a temporary in c->group and is cut to GF_SYNGEN_ERROR_MAX characters when
// copied. A null argument picks the call for messages without a placeholder.
void gfSyngenError(GFSyngenContext* c, int number, const WCHAR* argument) {
  WCHAR* text = argument ? gfLoadMessage(c->heap, c->group, number, argument) : gfLoadMessage(c->heap, c->group, number);
  if (!text) {                            /* no memory for the message: that is the message */
    out_of_memory_error(c->error);
    return;
  }
  lstrcpynW(c->error, text, GF_SYNGEN_ERROR_MAX);
  vm_mem_free(c->heap, text);
}

// Works in place and keeps the length: "order_date" becomes "Order Date". Letters inside a word
// keep their case, so "ORDER_DATE" becomes "ORDER DATE". Null is accepted, which gfSyngenLabelText
// relies on when its copy fails.
void gfNameToLabel(WCHAR* text) {
  bool start = true;
  for (WCHAR* p = text; p && *p; p++) {
    // The underscore must turn into a space before the test at the loop's end, because that test
    // looks only for a space to decide that the next character starts a word.
    if (*p == u'_') *p = u' ';
    *p = start ? qx_toupperW(*p) : *p;
    start = *p == u' ';
  }
}

// The copy belongs to c->group and dies with it at the end of generate, so callers must not keep
// it longer. It is null when the copy could not be made.
WCHAR* gfSyngenLabelText(GFSyngenContext* c, const WCHAR* name) {
  WCHAR* out = vm_mem_strdup(c->heap, name, c->group);
  gfNameToLabel(out);
  return out;
}

/* ---- Measuring ------------------------------------------------------------------- */

/* Widest line (pixels) and line count of text in font. */
static void measure(HFONT font, int32_t char_width, const WCHAR* text, int32_t* widest, int32_t* lines) {
  // Empty or null text gives width 0 and one line. A line ends at a carriage return only and line
  // feeds are skipped, so "Order\r\nDate" counts as two lines and not three.
  int32_t line = 0;
  *widest = 0;
  *lines = 1;
  HDC dc = GetDC(nullptr);
  // Without a font nothing is selected and the DC's current font is measured. In that case old
  // stays null, which also tells the end of the function that there is nothing to put back.
  HGDIOBJ old = dc && font ? SelectObject(dc, font) : nullptr;
  for (const WCHAR* p = text ? text : u""; *p; p++) {
    if (*p == u'\r') {
      ++*lines;
      line = 0;
      continue;
    }
    if (*p == u'\n') continue;
    SIZE size{0, 0};
    // Characters are measured one at a time and summed, so the width is that of the single
    // characters side by side. With no DC, five characters at a char_width of 7 count as 35
    // pixels.
    if (dc) GetTextExtentPoint32W(dc, p, 1, &size);
    else size.cx = char_width;
    line += size.cx;
    if (line > *widest) *widest = line;
  }
  // The previous font goes back before the DC is released, since a font must not stay selected in
  // a DC when its owner later deletes it.
  if (old) SelectObject(dc, old);
  if (dc) ReleaseDC(nullptr, dc);
}

// A nonzero column measures in the column look, 0 in the heading look. Both created and
// line_height come from settle_font, so gfSyngenResolveFonts has to run before this is called. The
// height is the line count times the line height, converted to units once at the end.
void gfSyngenMeasureText(GFSyngenContext* c, const WCHAR* text, int column, int32_t* width, int32_t* height) {
  const GFSyngenLook& look = column ? c->column : c->heading;
  int32_t widest = 0, lines = 1;
  measure(look.created, look.char_width, text, &widest, &lines);
  *width = gfSyngenPixelsToUnitsX(c, widest);
  *height = gfSyngenPixelsToUnitsY(c, look.line_height * lines);
}

// Measures in a font that belongs to neither look, so the screen's average character width serves
// as the fallback. The line count is dropped; for text of several lines the result is the widest
// one.
int32_t gfSyngenMeasureWidth(GFSyngenContext* c, HFONT font, const WCHAR* text) {
  int32_t widest = 0, lines = 1;
  measure(font, c->screen_char_width, text, &widest, &lines);
  return gfSyngenPixelsToUnitsX(c, widest);
}

// One line of the column font plus three pixels: a line height of 13 gives the units of 16 pixels.
// It needs the settled column font, as gfSyngenMeasureText does.
int32_t gfSyngenRowHeight(GFSyngenContext* c) { return gfSyngenPixelsToUnitsY(c, c->column.line_height + 3); }

/* The font of a catalog font block: points below 0, 64ths of the screen text height above. */
static bool catalog_font(const GFSyngenContext* c, const VmCatalogFont& block, LOGFONTW* font) {
  // Height 0 marks a block that holds no font. Returning before the memset leaves the caller's
  // font untouched, so settle_font can go on with the style's own.
  if (block.height == 0) return false;
  memset(font, 0, sizeof *font);
  // At 96 dpi a height of -10 becomes -10 * 96 / 72 = -13, and GDI reads a negative lfHeight as
  // character height. A height of 64 gives exactly the screen text height and 32 gives half of it,
  // as a positive cell height.
  font->lfHeight = block.height < 0 ? block.height * c->dpi_y / 72 : block.height * c->screen_text_height / 64;
  font->lfWeight = block.weight;
  font->lfItalic = block.italic;
  font->lfUnderline = block.underline;
  font->lfStrikeOut = block.strikeout;
  font->lfCharSet = block.charset;
  font->lfPitchAndFamily = block.pitch_family;
  lstrcpynW(font->lfFaceName, block.face, LF_FACESIZE);
  return true;
}

/* Settles one look's font: the query style's own, else the catalog's block of the first
 * result column's table, else the style's, else the system font; then creates it and
 * keeps its metrics. */
static void settle_font(GFSyngenContext* c, GFSyngenLook* look, int block) {
  LOGFONTW font = look->font;
  // Only the query style puts its own font ahead of the catalog's. For the other styles the font
  // from the style string or from default_font is used only if the catalog yields none.
  bool settled = c->query && font.lfFaceName[0];
  if (!settled && c->trans && c->trans->descriptors) {
    // Only the first result column is looked at, even when the columns come from several tables. A
    // computed first column, or one without a catalog table, leaves settled false and the style's
    // font stands.
    auto* first = (VmColumnDescriptor*)vm_list_first(c->trans->descriptors);
    if (first && first->catalog && first->catalog->table) settled = catalog_font(c, first->catalog->table->fonts[block], &font);
  }
  // Reached with an empty face name, which happens when a section gave FONT settings but no
  // FONT.FACE. The whole font is then replaced, its height and weight included.
  if (!settled && !font.lfFaceName[0]) {
    memset(&font, 0, sizeof font);
    lstrcpynW(font.lfFaceName, u"System", LF_FACESIZE);
    font.lfWeight = 400;
    font.lfHeight = c->screen_text_height;
    font.lfPitchAndFamily = 34;
  }
  // font_setting stores FONT.WIDTH as it was written, in units, while the height was already
  // turned into pixels there. CreateFontIndirectW needs pixels for both, hence the conversion of
  // the width alone.
  if (font.lfWidth) font.lfWidth = gfSyngenUnitsToPixelsX(c, font.lfWidth);
  look->font = font;
  // The look owns its font handle. Deleting the former one here lets the fonts be settled again
  // without losing a GDI object; generate deletes the last one.
  if (look->created) DeleteObject(look->created);
  look->created = CreateFontIndirectW(&font);
  TEXTMETRICW tm{};
  HDC dc = GetDC(nullptr);
  // If the DC or the font could not be had, the screen's own text size stands in, so the layout
  // still gets a height and width to work with.
  if (dc && look->created) {
    HGDIOBJ old = SelectObject(dc, look->created);
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
  } else {
    tm.tmHeight = c->screen_text_height;
    tm.tmAveCharWidth = c->screen_char_width;
  }
  if (dc) ReleaseDC(nullptr, dc);
  look->line_height = tm.tmHeight + tm.tmExternalLeading;
  look->char_width = tm.tmAveCharWidth;
  // Internal leading is taken off to get from cell height to character height. With a height of
  // 16, a leading of 3 and 96 dpi this is 13 * 72 / 96 = 9, the fraction being dropped.
  // screen_metrics guarantees that dpi_y is above 0.
  look->point_size = (tm.tmHeight - tm.tmInternalLeading) * 72 / c->dpi_y;
  look->attrs = nullptr;
}

// The number passed to settle_font picks the catalog table's font block: 0 for column data, 2 for
// the heading look when it serves as labels, 1 when it serves as column headings.
void gfSyngenResolveFonts(GFSyngenContext* c, int labels) {
  settle_font(c, &c->column, 0);
  settle_font(c, &c->heading, labels ? 2 : 1);
}

/* ---- Style string ----------------------------------------------------------------- */

/* The keyword tables, each sorted as gfKeywordFind searches (letters folded to lower case:
 * "_" sorts before letters). ORDER MATTERS. */
static const GFKeywordEntry kSections[] = {
    {u"COLUMN", 0, 0}, {u"CROSSTAB", 1, 0}, {u"GRIDFORM", 2, 0}, {u"GROUP", 5, 0},
    {u"HTMLTABLE", 3, 0}, {u"STYLE", 4, 0}, {u"TEXT", 6, 0}, {u"TITLE", 7, 0}};
// The ids are the case numbers of font_setting and have nothing to do with the position in the
// table. A new keyword goes where the sort order puts it and takes an unused id.
static const GFKeywordEntry kFont[] = {
    {u"FONT.CHARSET", 6, 0}, {u"FONT.FACE", 9, 0}, {u"FONT.FAMILY", 8, 0}, {u"FONT.HEIGHT", 0, 0},
    {u"FONT.ITALIC", 3, 0}, {u"FONT.PITCH", 7, 0}, {u"FONT.STRIKETHROUGH", 5, 0}, {u"FONT.UNDERLINE", 4, 0},
    {u"FONT.WEIGHT", 2, 0}, {u"FONT.WIDTH", 1, 0}};
// look_section reads ids from 4 up as booleans and the lower ones as integers, so a new keyword's
// id also decides how its value is parsed.
static const GFKeywordEntry kColumn[] = {
    {u"BACKGROUND.COLOR", 1, 0}, {u"BACKGROUND.MODE", 2, 0}, {u"BORDER", 0, 0}, {u"COLOR", 3, 0},
    {u"EDIT.AUTOHSCROLL", 5, 0}, {u"EDIT.AUTOSELECT", 4, 0}, {u"EDIT.AUTOVSCROLL", 6, 0},
    {u"EDIT.FOCUSRECTANGLE", 7, 0}};
// The same words carry other ids here than in kColumn: COLOR is 0 in this table and 3 in that one.
// look_section therefore has a separate group of assignments for each table.
static const GFKeywordEntry kText[] = {
    {u"ALIGNMENT", 1, 0}, {u"BACKGROUND.COLOR", 2, 0}, {u"BACKGROUND.MODE", 3, 0}, {u"BORDER", 4, 0},
    {u"COLOR", 0, 0}};
// html_section takes ids 3 and above as booleans and 0 to 2 as integers.
static const GFKeywordEntry kHtml[] = {
    {u"BORDER", 0, 0}, {u"CELLPADDING", 1, 0}, {u"CELLSPACING", 2, 0}, {u"GENERATECSS", 3, 0}, {u"NOWRAP", 4, 0}};
static const GFKeywordEntry kCrosstab[] = {
    {u"COLUMNS", 0, 0}, {u"COMPUTATIONS", 7, 0}, {u"CROSSTABONLY", 1, 0}, {u"NUMCOLUMNS", 6, 0},
    {u"NUMROWS", 4, 0}, {u"NUMVALUES", 5, 0}, {u"ROWS", 2, 0}, {u"SOURCENAMES", 8, 0}, {u"VALUES", 3, 0}};
// HEADER_TOP_MARGIN stands before HEADERS because the underscore sorts before the lower-case "s".
// Sorting this table by upper-case letters would swap them and the search could miss entries.
static const GFKeywordEntry kStyle[] = {
    {u"DETAIL_BOTTOM_MARGIN", 10, 0}, {u"DETAIL_TOP_MARGIN", 9, 0}, {u"HEADER_BOTTOM_MARGIN", 8, 0},
    {u"HEADER_TOP_MARGIN", 7, 0}, {u"HEADERS", 11, 0}, {u"HORIZONTAL_SPREAD", 3, 0}, {u"LEFT_MARGIN", 6, 0},
    {u"REPORT", 1, 0}, {u"TABLE_QUALIFY_NAMES", 2, 0}, {u"TYPE", 0, 0}, {u"VERTICAL_SIZE", 5, 0},
    {u"VERTICAL_SPREAD", 4, 0}};
// A new id here must also be placed in the right value class in gridform_section: boolean, string,
// or integer for whatever is in neither list.
static const GFKeywordEntry kGridform[] = {
    {u"COLOR", 0, 0}, {u"CROSSTAB.DYNAMIC", 41, 0}, {u"LABEL.COLUMNS", 7, 0}, {u"LABEL.COLUMNS.SPACING", 8, 0},
    {u"LABEL.ELLIPSE_HEIGHT", 14, 0}, {u"LABEL.ELLIPSE_WIDTH", 15, 0}, {u"LABEL.HEIGHT", 6, 0},
    {u"LABEL.NAME", 4, 0}, {u"LABEL.ROWS", 9, 0}, {u"LABEL.ROWS.SPACING", 10, 0}, {u"LABEL.SHAPE", 12, 0},
    {u"LABEL.SHEET", 13, 0}, {u"LABEL.TOPDOWN", 11, 0}, {u"LABEL.WIDTH", 5, 0}, {u"MESSAGE.TITLE", 16, 0},
    {u"PRINT.MARGIN.BOTTOM", 20, 0}, {u"PRINT.MARGIN.LEFT", 17, 0}, {u"PRINT.MARGIN.RIGHT", 18, 0},
    {u"PRINT.MARGIN.TOP", 19, 0}, {u"PRINT.PREVIEW.BUTTONS", 21, 0}, {u"PROCESSING", 1, 0},
    {u"RICHTEXT.BACKCOLOR", 23, 0}, {u"RICHTEXT.DISPLAYONLY", 32, 0}, {u"RICHTEXT.HEADERFOOTER", 22, 0},
    {u"RICHTEXT.INITIALFILE", 24, 0}, {u"RICHTEXT.INPUTFIELDBACKCOLOR", 25, 0},
    {u"RICHTEXT.INPUTFIELDNAMESVISIBLE", 27, 0}, {u"RICHTEXT.INPUTFIELDSVISIBLE", 26, 0},
    {u"RICHTEXT.PICTUREFRAME", 30, 0}, {u"RICHTEXT.POPMENU", 29, 0}, {u"RICHTEXT.READONLY", 31, 0},
    {u"RICHTEXT.RETURNSVISIBLE", 33, 0}, {u"RICHTEXT.RULERBAR", 34, 0}, {u"RICHTEXT.SPACESVISIBLE", 35, 0},
    {u"RICHTEXT.TABBAR", 36, 0}, {u"RICHTEXT.TABSVISIBLE", 37, 0}, {u"RICHTEXT.TOOLBAR", 38, 0},
    {u"RICHTEXT.WORDWRAP", 28, 0}, {u"ROW.RESIZE", 39, 0}, {u"ROWS_PER_DETAIL", 2, 0},
    {u"TIMER_INTERVAL", 40, 0}, {u"UNITS", 3, 0}};
static const GFKeywordEntry kBoolean[] = {{u"FALSE", 0, 0}, {u"NO", 0, 0}, {u"TRUE", 1, 0}, {u"YES", 1, 0}};

// Works on real arrays only; given a pointer it would divide the wrong sizes. The cast matches the
// int16_t counts that keyword() takes.
#define COUNT(table) (int16_t)(sizeof table / sizeof table[0])

/* The reader of one style string over the scanner. */
struct StyleReader {
  GFSyngenContext* c;
  VmScanner* s;
  // A token that is taken belongs to the reader until it is released or put back. The text inside
  // it goes with it, so values that must last are copied first.
  VmToken* take(int kind) { return vm_scan_take(s, kind); }
  void release(VmToken* t) { vm_token_release(c->heap, t); }
  /* An identifier's keyword id in table, -1 none (the token stays taken in *out). */
  bool integer(int32_t* value) {
    // Reads a number with an optional sign, in optional parentheses: "(-5)" sets negative at the
    // minus sign and gives 5 * -1 = -5. Without a number the result is false and *value keeps what
    // it had.
    bool paren = vm_scan_accept(s, VM_TOK_LPAREN);
    bool negative = false;
    if (VmToken* sign = take(VM_TOK_PUNCT)) {
      negative = qx_strcmpW(sign->text, u"-") == 0;
      release(sign);
    }
    VmToken* n = take(VM_TOK_INT);
    if (!n) return false;
    *value = (int32_t)qx_wtol(n->text) * (negative ? -1 : 1);
    release(n);
    if (paren) vm_scan_accept(s, VM_TOK_RPAREN);
    return true;
  }
  bool boolean(bool* value) {
    // A missing word and an unknown word both end up as id -1 and fail, leaving *value alone. YES
    // and TRUE share id 1, NO and FALSE share id 0.
    VmToken* t = take(VM_TOK_IDENT);
    int16_t id = t ? gfKeywordFind(t->text, kBoolean, COUNT(kBoolean)) : -1;
    release(t);
    if (id < 0) return false;
    *value = id == 1;
    return true;
  }
  bool string(WCHAR** value) {
    // The copy lives in c->group, so strings kept in the context need no freeing of their own.
    // False means either that no string follows or that the copy could not be made.
    VmToken* t = take(VM_TOK_STRING);
    if (!t) return false;
    *value = vm_mem_strdup(c->heap, t->text, c->group);
    release(t);
    return *value != nullptr;
  }
  // Both special results are negative while keyword ids start at 0. Callers must therefore test
  // for SECTION_END first and treat what is left below 0 as a fault.
  static constexpr int SECTION_END = -2;   /* keyword(): no setting follows */
  static constexpr int BAD_SETTING = -1;   /* keyword(): no known keyword and "=" */
  /* The keyword of the next setting and its "=": its id, SECTION_END or BAD_SETTING. */
  int keyword(const GFKeywordEntry* table, int16_t count, const GFKeywordEntry* fonts, int16_t font_count,
              bool* font) {
    // Anything but an identifier ends the section; whether it is really the closing parenthesis is
    // checked by parse_style afterwards.
    VmToken* t = take(VM_TOK_IDENT);
    if (!t) return SECTION_END;
    // The font table is tried first and *font records which table matched, because the ids
    // overlap: 7 is FONT.PITCH in one and EDIT.FOCUSRECTANGLE in the other.
    int16_t id = fonts ? gfKeywordFind(t->text, fonts, font_count) : -1;
    *font = id >= 0;
    if (id < 0) id = gfKeywordFind(t->text, table, count);
    release(t);
    if (id < 0) return BAD_SETTING;
    VmToken* eq = take(VM_TOK_PUNCT);
    bool ok = eq && qx_strcmpW(eq->text, u"=") == 0;
    if (eq && !ok) vm_scan_unget(s, eq, VM_TOK_PUNCT);
    else release(eq);
    return ok ? id : -1;
  }
};

/* Applies the STYLE TYPE word; false for an unknown word. */
static bool style_type(GFSyngenContext* c, const WCHAR* word) {
  // Several words share a style and differ in processing: tabular is 1 with 0, grid is 1 with 1.
  // The style chooses the layout writer in generate, the processing is written into the header.
  struct Kind { const WCHAR* word; int16_t style, processing; };
  static const Kind kinds[] = {
      {u"tabular", 1, 0}, {u"grid", 1, 1}, {u"spreadsheet", 1, 1}, {u"query", 1, 1}, {u"richtext", 9, 7},
      {u"form", 2, 0}, {u"graph", 4, 3}, {u"ole", 8, 6}, {u"group", 6, 0}, {u"label", 3, 2},
      {u"crosstab", 5, 4}, {u"nested", 7, 5}};
  const Kind* k = nullptr;
  for (const Kind& kind : kinds)
    if (lstrcmpiW(word, kind.word) == 0) k = &kind;
  if (!k) return false;
  // For most styles, naming the current one again changes nothing. Style 1 must go through even
  // then, since its words stand for different processing values: from tabular to grid the style
  // stays 1 and the processing goes from 0 to 1.
  bool always = k->style == 1 || k->style == 9;
  if (!always && c->style == k->style) return true;
  c->style = k->style;
  c->processing = k->processing;
  if (k->style == 1 && k->processing == 0) c->focus_rectangle = true;
  if (k->style == 1 && k->processing == 1) {
    // These assignments do not look at c->given, so the order inside STYLE matters: "TYPE=grid
    // LEFT_MARGIN=20" keeps 20, while "LEFT_MARGIN=20 TYPE=grid" ends with the units of 3 pixels.
    c->left_margin = c->hspread = gfSyngenPixelsToUnitsX(c, 3);
    c->header_top = c->header_bottom = c->detail_top = c->detail_bottom = gfSyngenPixelsToUnitsY(c, 2);
    // This flag is what makes settle_font prefer the style string's font over the catalog's.
    if (lstrcmpiW(word, u"query") == 0) c->query = true;
  }
  if (k->style == 2 || k->style == 3) {
    c->heading.alignment = 1;
    c->heading.background_mode = 0;
    c->heading.background_color = 0x40000000;
    c->column.background_mode = 0;
    c->column.background_color = 0x40000000;
    c->column.border = k->style == 2 ? 1 : 0;
    c->hspread = gfSyngenPixelsToUnitsX(c, 6);
    if (k->style == 2) c->focus_rectangle = false;
    if (k->style == 3) c->units = 2;
  }
  return true;
}

/* FONT.* settings into font; false on a fault. */
static bool font_setting(StyleReader& r, int id, LOGFONTW* font) {
  // FONT.FACE is the one setting with a string value and is handled first; the others share the
  // integer read. An integer outside the range a case accepts is ignored and is no fault.
  GFSyngenContext* c = r.c;
  int32_t v = 0;
  if (id == 9) {
    WCHAR* face = nullptr;
    if (!r.string(&face)) return false;
    lstrcpynW(font->lfFaceName, face, LF_FACESIZE);
    return true;
  }
  if (!r.integer(&v)) return false;
  switch (id) {
    // A negative height is in points and a positive one in units; both end up in pixels. At 96
    // dpi, -12 becomes -12 * 96 / 72 = -16.
    case 0: font->lfHeight = v < 0 ? v * c->dpi_y / 72 : gfSyngenUnitsToPixelsY(c, v); break;
    case 1: font->lfWidth = v; break;
    case 2: font->lfWeight = v; break;
    case 3: font->lfItalic = (BYTE)v; break;
    case 4: font->lfUnderline = (BYTE)v; break;
    case 5: font->lfStrikeOut = (BYTE)v; break;
    case 6: font->lfCharSet = (BYTE)v; break;
    // Pitch fills the low bits of lfPitchAndFamily and family the high four, so the two are joined
    // with OR and may come in either order. Pitch 2 with family 2 gives 2 | 2 << 4 = 34.
    case 7: if (v == 0 || v == 1) font->lfPitchAndFamily |= 1; else if (v == 2) font->lfPitchAndFamily |= 2; break;
    case 8: if (v >= 1 && v <= 5) font->lfPitchAndFamily |= (BYTE)(v << 4); break;
  }
  return true;
}

/* COLUMN (column 1) or TEXT (column 0). */
static bool look_section(StyleReader& r, int column) {
  GFSyngenContext* c = r.c;
  GFSyngenLook* look = column ? &c->column : &c->heading;
  // Font settings are gathered in a cleared font of their own and not in the look, so the look's
  // default font remains if the section names none or breaks off at a fault.
  LOGFONTW font;
  memset(&font, 0, sizeof font);
  bool any_font = false;
  for (;;) {
    bool is_font = false;
    int id = column ? r.keyword(kColumn, COUNT(kColumn), kFont, COUNT(kFont), &is_font)
                    : r.keyword(kText, COUNT(kText), kFont, COUNT(kFont), &is_font);
    if (id == StyleReader::SECTION_END) break;
    if (id < 0) return false;
    if (is_font) {
      if (!font_setting(r, id, &font)) return false;
      any_font = true;
      continue;
    }
    int32_t v = 0;
    bool b = false;
    // Only COLUMN has boolean settings. They go to the context and not to the look, so TEXT has no
    // counterpart for them.
    if (column && id >= 4) {
      if (!r.boolean(&b)) return false;
      if (id == 4) c->auto_select = b;
      if (id == 5) c->auto_hscroll = b;
      if (id == 6) c->auto_vscroll = b;
      if (id == 7) c->focus_rectangle = b;
      continue;
    }
    if (!r.integer(&v)) return false;
    if (column) {
      if (id == 0) look->border = (int16_t)v;
      if (id == 1) look->background_color = v;
      if (id == 2) look->background_mode = (int16_t)v;
      if (id == 3) look->color = v;
    } else {
      if (id == 0) look->color = v;
      if (id == 1) look->alignment = (int16_t)v;
      if (id == 2) look->background_color = v;
      if (id == 3) look->background_mode = (int16_t)v;
      if (id == 4) look->border = (int16_t)v;
    }
  }
  // The gathered font replaces the default as a whole. Members the section did not name are
  // therefore 0 or empty, not those of default_font.
  if (any_font) look->font = font;
  return true;
}

static bool html_section(StyleReader& r) {
  GFSyngenContext* c = r.c;
  for (;;) {
    bool f = false;
    int id = r.keyword(kHtml, COUNT(kHtml), nullptr, 0, &f);
    if (id == StyleReader::SECTION_END) return true;
    if (id < 0) return false;
    if (id >= 3) {
      bool b = false;
      if (!r.boolean(&b)) return false;
      (id == 3 ? c->html_generatecss : c->html_nowrap) = b;
    } else {
      int32_t v = 0;
      if (!r.integer(&v)) return false;
      (id == 0 ? c->html_border : id == 1 ? c->html_cellpadding : c->html_cellspacing) = v;
    }
  }
}

static bool crosstab_section(StyleReader& r) {
  GFSyngenContext* c = r.c;
  for (;;) {
    bool f = false;
    int id = r.keyword(kCrosstab, COUNT(kCrosstab), nullptr, 0, &f);
    if (id == StyleReader::SECTION_END) return true;
    if (id < 0) return false;
    int32_t v = 0;
    bool b = false;
    switch (id) {
      case 0: if (!r.string(&c->ct_columns)) return false; break;
      case 2: if (!r.string(&c->ct_rows)) return false; break;
      case 3: if (!r.string(&c->ct_values)) return false; break;
      case 8: if (!r.string(&c->ct_source_names)) return false; break;
      case 1: if (!r.boolean(&b)) return false; c->crosstab_only = b; break;
      case 4: case 5: case 6:
        if (!r.integer(&v)) return false;
        (id == 4 ? c->ct_num_rows : id == 5 ? c->ct_num_values : c->ct_num_columns) = v;
        break;
      case 7: {
        /* The names go one after another, each with its zero, into a block of NUMVALUES x
         * 10 characters; a name that would not fit is a fault, never a write past it. */
        int32_t size = c->ct_num_values > 0 ? c->ct_num_values * GF_SYNGEN_COMPUTE_NAME : 0;
        if (size > 0 && !c->computations)
          c->computations = (WCHAR*)vm_mem_alloc(c->heap, (size_t)size * sizeof(WCHAR), c->group);
        // Names lie back to back, each with its closing zero: "sum" fills positions 0 to 3 and the
        // next name starts at 4. An empty string or a token of another kind ends the list, and the
        // section goes on with its next keyword.
        int32_t used = 0;
        while (VmToken* t = r.take(VM_TOK_STRING)) {
          bool empty = t->length == 0;
          if (!empty && (!c->computations || used + t->length + 1 > size)) {
            r.release(t);
            return false;
          }
          if (!empty) {
            memcpy(c->computations + used, t->text, (size_t)(t->length + 1) * sizeof(WCHAR));
            used += t->length + 1;
          }
          r.release(t);
          if (empty) break;
        }
        break;
      }
    }
  }
}

static bool style_section(StyleReader& r) {
  GFSyngenContext* c = r.c;
  for (;;) {
    bool f = false;
    int id = r.keyword(kStyle, COUNT(kStyle), nullptr, 0, &f);
    if (id == StyleReader::SECTION_END) return true;
    if (id < 0) return false;
    if (id == 0) {
      // TYPE takes a bare word, not a quoted string. style_type copies nothing from it, so the
      // token can be released right after the call.
      VmToken* t = r.take(VM_TOK_IDENT);
      bool ok = t && style_type(c, t->text);
      r.release(t);
      if (!ok) return false;
      continue;
    }
    bool b = false;
    if (id == 1 || id == 2) {
      if (!r.boolean(&b)) return false;
      if (id == 1) {
        c->report = b;
        // A report switches horizontal scrolling off, but REPORT=no does not switch it back on. An
        // EDIT.AUTOHSCROLL in a later COLUMN section still overrides this.
        if (b) c->auto_hscroll = false;
      } else {
        c->qualify_names = b;
      }
      continue;
    }
    int32_t v = 0;
    if (!r.integer(&v)) return false;
    // Pairs a keyword id with its context field and the bit that records it as given. adjust_style
    // reads those bits to leave explicit values alone, so a new spacing setting needs all three
    // entries here.
    struct Target { int id; int32_t GFSyngenContext::*field; uint32_t given; };
    static const Target targets[] = {
        {3, &GFSyngenContext::hspread, GF_SG_GIVEN_HSPREAD}, {4, &GFSyngenContext::vspread, GF_SG_GIVEN_VSPREAD},
        {5, &GFSyngenContext::vsize, GF_SG_GIVEN_VSIZE}, {6, &GFSyngenContext::left_margin, GF_SG_GIVEN_LEFT},
        {7, &GFSyngenContext::header_top, GF_SG_GIVEN_HEADER_TOP},
        {8, &GFSyngenContext::header_bottom, GF_SG_GIVEN_HEADER_BOTTOM},
        {9, &GFSyngenContext::detail_top, GF_SG_GIVEN_DETAIL_TOP},
        {10, &GFSyngenContext::detail_bottom, GF_SG_GIVEN_DETAIL_BOTTOM}};
    // HEADERS is in none of the targets, so the loop below passes over it and no given bit is set.
    if (id == 11) c->headers = (int16_t)v;
    for (const Target& t : targets)
      if (t.id == id) {
        c->*t.field = v;
        c->given |= t.given;
      }
  }
}

static bool gridform_section(StyleReader& r) {
  GFSyngenContext* c = r.c;
  GFControl* source = c->look ? c->look->source : nullptr;
  // These settings are held in locals and stored only when the section ends well. Processing and
  // rows start from the context, so a STYLE section with TYPE=grid before this one keeps its
  // processing of 1 unless PROCESSING is named here.
  int32_t color = source ? source->background_color : 0x40000000, timer = 0, row_resize = 0;
  int16_t processing = c->processing, rows = c->rows_per_detail, units = 0;
  for (;;) {
    bool f = false;
    int id = r.keyword(kGridform, COUNT(kGridform), nullptr, 0, &f);
    if (id == StyleReader::SECTION_END) break;
    if (id < 0) return false;
    int32_t v = 0;
    bool b = false;
    WCHAR* s = nullptr;
    // Sorts the ids by the kind of value that follows; what is neither boolean nor string is read
    // as an integer. The rich-text settings have to be classed too, or their values would be taken
    // for faults.
    bool is_bool = id == 11 || id == 13 || id == 21 || id == 22 || id == 41 || (id >= 26 && id <= 38 && id != 24);
    bool is_string = id == 4 || id == 16 || id == 24;
    // LABEL.SHAPE takes a bare word. An unknown word is no fault: label_shape stays as it was, and
    // if it is null write_header falls back to the default shape.
    if (id == 12) {
      VmToken* t = r.take(VM_TOK_IDENT);
      if (!t) return false;
      const GFAttrDesc* row = gfAttrFind(&gfGridformRows, GFKW_GF_LABEL_SHAPE);
      int32_t shape = 0;
      // The word is stored by way of its value in the attribute table and not as the token's own
      // text, because the token is released on the next line.
      if (gfAttrWordValue(row, t->text, &shape)) c->label_shape = gfAttrWordOf(row, shape);
      r.release(t);
      continue;
    }
    if (is_bool ? !r.boolean(&b) : is_string ? !r.string(&s) : !r.integer(&v)) return false;
    switch (id) {
      case 0: color = v; break;
      case 1: processing = (int16_t)v; break;
      case 2: rows = (int16_t)v; break;
      // The units choose how pixels are converted all through the layout, so a value outside 0 to
      // 3 is refused at once.
      case 3: if (v < 0 || v > 3) return false; units = (int16_t)v; break;
      case 4: c->label_name = s; break;
      case 5: c->label_width = (int16_t)v; break;
      case 6: c->label_height = (int16_t)v; break;
      case 7: c->label_columns = (int16_t)v; break;
      case 8: c->label_columns_spacing = (int16_t)v; break;
      case 9: c->label_rows = (int16_t)v; break;
      case 10: c->label_rows_spacing = (int16_t)v; break;
      case 11: c->label_topdown = b; break;
      case 13: c->label_sheet = b; break;
      case 14: c->ellipse_height = (int16_t)v; break;
      case 15: c->ellipse_width = (int16_t)v; break;
      case 16: c->message_title = s; break;
      case 17: c->print_left = (int16_t)v; break;
      case 18: c->print_right = (int16_t)v; break;
      case 19: c->print_top = (int16_t)v; break;
      case 20: c->print_bottom = (int16_t)v; break;
      case 21: c->preview_buttons = b; break;
      case 39: row_resize = v; break;
      case 40: timer = v; break;
      case 41: c->crosstab_dynamic = b; break;
      default: break;  /* rich-text settings: read and checked, not written */
    }
  }
  c->color = color;
  c->processing = processing;
  c->rows_per_detail = rows;
  c->units = units;
  c->timer_interval = timer;
  c->row_resize = row_resize;
  // Three quarters of the screen width, worked out again because the units may just have changed.
  // A screen 1920 pixels wide allows about the units of 1440 pixels.
  c->max_column_width = gfSyngenPixelsToUnitsX(c, c->screen_width) * 3 / 4;
  return true;
}

// Settings here have no "=": column numbers and the two words may be mixed. "GROUP(2 3 NEWPAGE)"
// gives group_columns 2 and 3, a group_count of 2 and group_newpage set.
static bool group_section(StyleReader& r) {
  GFSyngenContext* c = r.c;
  for (;;) {
    int32_t v = 0;
    if (vm_scan_peek(r.s) == VM_TOK_INT) {
      r.integer(&v);
      auto* grown = (int16_t*)vm_mem_realloc(c->heap, c->group_columns, (size_t)(c->group_count + 1) * sizeof(int16_t), c->group);
      // The old array stays in the context until the larger one is known to exist, so a failed
      // allocation loses neither the pointer nor the count that goes with it.
      if (!grown) return false;
      c->group_columns = grown;
      c->group_columns[c->group_count++] = (int16_t)v;
      continue;
    }
    VmToken* t = r.take(VM_TOK_IDENT);
    if (!t) return true;
    bool newpage = lstrcmpiW(t->text, u"NEWPAGE") == 0, reset = lstrcmpiW(t->text, u"RESETPAGECOUNT") == 0;
    r.release(t);
    if (!newpage && !reset) return false;
    if (newpage) c->group_newpage = true;
    if (reset) c->group_resetpagecount = true;
  }
}

/* Reads the style string; false on a fault (the settings read before it stand). */
static bool parse_style(GFSyngenContext* c, const WCHAR* style) {
  // A missing or empty style string is valid and means the defaults alone.
  if (!style || !*style) return true;
  // For "STYLE(TYPE=grid) COLUMN(BORDER=2)" the loop takes STYLE, accepts "(", lets style_section
  // read up to the ")", accepts that, and starts again at COLUMN. Sections may repeat, and later
  // settings then replace earlier ones.
  StyleReader r{c, vm_scan_open(c->heap, c->group, style)};
  if (!r.s) return false;
  bool ok = true;
  for (;;) {
    VmToken* name = r.take(VM_TOK_IDENT);
    if (!name) break;                    /* the end, or a token that is not a section name */
    int16_t id = gfKeywordFind(name->text, kSections, COUNT(kSections));
    r.release(name);
    if (id < 0 || !vm_scan_accept(r.s, VM_TOK_LPAREN)) {
      ok = false;
      break;
    }
    switch (id) {
      case 0: ok = look_section(r, 1); break;
      case 1: ok = crosstab_section(r); break;
      case 2: ok = gridform_section(r); break;
      case 3: ok = html_section(r); break;
      case 4: ok = style_section(r); break;
      case 5: ok = group_section(r); break;
      case 6: ok = look_section(r, 0); break;
      case 7: ok = r.string(&c->title); break;
    }
    // The section readers stop at the first token they cannot use as a setting. Requiring ")" here
    // is what turns a stray token inside a section into a fault.
    if (!ok || !vm_scan_accept(r.s, VM_TOK_RPAREN)) {
      ok = false;
      break;
    }
  }
  vm_scan_close(r.s);
  return ok;
}

/* ---- Defaults and adjustments ------------------------------------------------------ */

static void default_font(LOGFONTW* font) {
  // The face name is never empty here, so settle_font reaches its System fallback only after a
  // style string has replaced this font. The 34 equals FONT.PITCH=2 with FONT.FAMILY=2.
  memset(font, 0, sizeof *font);
  lstrcpynW(font->lfFaceName, u"MS Sans Serif", LF_FACESIZE);
  font->lfHeight = 13;
  font->lfWeight = 400;
  font->lfPitchAndFamily = 34;
}

static void screen_metrics(GFSyngenContext* c) {
  // Fallback values for the case that no screen DC is available. They are set first so that a
  // partial failure still leaves usable numbers.
  c->screen_text_height = 10;
  c->screen_char_width = 16;
  c->dpi_x = c->dpi_y = 96;
  HDC dc = GetDC(nullptr);
  if (dc) {
    TEXTMETRICW tm{};
    if (GetTextMetricsW(dc, &tm)) {
      c->screen_text_height = tm.tmHeight;
      c->screen_char_width = tm.tmAveCharWidth;
    }
    c->dpi_x = GetDeviceCaps(dc, LOGPIXELSX);
    c->dpi_y = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
  }
  // The resolution is used as a divisor in settle_font, so 0 or less must not get through.
  if (c->dpi_x <= 0) c->dpi_x = 96;
  if (c->dpi_y <= 0) c->dpi_y = 96;
  c->screen_width = GetSystemMetrics(SM_CXSCREEN);
}

// Needs screen_metrics to have run, since nearly all spacing here is converted from pixels. A
// description that carries a look takes processing, colour and units from its source control.
static void defaults(GFSyngenContext* c) {
  GFControl* source = c->look ? c->look->source : nullptr;
  c->style = GF_SG_TABULAR;
  c->processing = source ? source->processing : 0;
  c->color = source ? source->background_color : 0x40000000;
  // Must come before the conversions below, which read c->units.
  c->units = source ? source->units : 0;
  c->left_margin = c->hspread = gfSyngenPixelsToUnitsX(c, 1);
  c->header_top = c->header_bottom = c->detail_top = c->detail_bottom = gfSyngenPixelsToUnitsY(c, 1);
  c->vspread = gfSyngenPixelsToUnitsY(c, 15);
  default_font(&c->column.font);
  default_font(&c->heading.font);
  c->column.background_mode = 1;
  c->heading.background_mode = 1;
  c->heading.alignment = 2;
  c->auto_select = c->auto_hscroll = true;
  c->rows_per_detail = 1;
  c->max_column_width = gfSyngenPixelsToUnitsX(c, c->screen_width) * 3 / 4;
  c->html_cellpadding = c->html_cellspacing = 1;
}

static void adjust_style(GFSyngenContext* c) {
  int style = c->style;
  // A tabular layout with borders gets the wider group spacing, but only the local style changes.
  // c->style stays tabular, so generate still picks the tabular writer.
  if (style == GF_SG_TABULAR && c->processing == 0 && (c->column.border || c->heading.border)) style = GF_SG_GROUP;
  if (style == GF_SG_FREEFORM) {
    if (!(c->given & GF_SG_GIVEN_LEFT)) c->left_margin = gfSyngenPixelsToUnitsX(c, 8);
    if (!(c->given & GF_SG_GIVEN_HSPREAD)) c->hspread = gfSyngenPixelsToUnitsX(c, 8);
  }
  if (style == GF_SG_GROUP) {
    if (!(c->given & GF_SG_GIVEN_HSPREAD)) c->hspread = gfSyngenPixelsToUnitsX(c, 4);
    // The left margin follows the spread, so a HORIZONTAL_SPREAD given without LEFT_MARGIN sets
    // both.
    if (!(c->given & GF_SG_GIVEN_LEFT)) c->left_margin = c->hspread;
    int32_t four = gfSyngenPixelsToUnitsY(c, 4);
    if (!(c->given & GF_SG_GIVEN_HEADER_TOP)) c->header_top = four;
    if (!(c->given & GF_SG_GIVEN_HEADER_BOTTOM)) c->header_bottom = four;
    if (!(c->given & GF_SG_GIVEN_DETAIL_TOP)) c->detail_top = four;
    if (!(c->given & GF_SG_GIVEN_DETAIL_BOTTOM)) c->detail_bottom = four;
  }
  // A quarter of an inch, 24 pixels at 96 dpi. Print margins have no given bit, so an explicit 0
  // counts as not set and gets this value too.
  if (!c->print_left) c->print_left = (int16_t)gfSyngenPixelsToUnitsX(c, c->dpi_x / 4);
  if (!c->print_right) c->print_right = (int16_t)gfSyngenPixelsToUnitsX(c, c->dpi_x / 4);
  if (!c->print_top) c->print_top = (int16_t)gfSyngenPixelsToUnitsY(c, c->dpi_y / 4);
  if (!c->print_bottom) c->print_bottom = (int16_t)gfSyngenPixelsToUnitsY(c, c->dpi_y / 4);
}

/* ---- Header and htmltable ------------------------------------------------------------ */

static const WCHAR* yes_no(bool b) { return b ? u"yes" : u"no"; }

/* The label shape written when the style names none: the label.shape row's default. */
static const WCHAR* default_label_shape() {
  const GFAttrDesc* row = gfAttrFind(&gfGridformRows, GFKW_GF_LABEL_SHAPE);
  return gfAttrWordOf(row, row->dflt);
}

// The text opens "gridform(" and each of the four final branches writes the closing parenthesis. A
// new attribute has to be written before those branches.
static void write_header(GFSyngenContext* c) {
  gfSyngenAppend(c, u"release 8;\r\n");
  gfSyngenFormat(c,
                 u"gridform(units=%d timer_interval=%ld color=%ld processing=%d print.margin.bottom=%ld "
                 u"print.margin.left=%ld print.margin.right=%ld print.margin.top=%ld print.preview.buttons=%s ",
                 (int)c->units, c->timer_interval, c->color, (int)c->processing, (int32_t)c->print_bottom,
                 (int32_t)c->print_left, (int32_t)c->print_right, (int32_t)c->print_top, yes_no(c->preview_buttons));
  if (c->message_title) {
    gfSyngenAppend(c, u" message.title=\"");
    gfSyngenEscape(c, c->message_title);
    gfSyngenAppend(c, u"\"");
  }
  if (c->row_resize > 0) gfSyngenFormat(c, u" row.resize=%d ", (int)c->row_resize);
  if (c->style == GF_SG_GRAPH || c->style == GF_SG_OLE) gfSyngenAppend(c, u" print.orientation=1 ");
  // A label count of 0 is written as 1, and a width or height of 0 takes the fitted size.
  // gfSyngenListEnd supplies that size, so the layout must be finished before this runs.
  if (c->processing == 2) {
    gfSyngenFormat(c,
                   u" label.columns=%d label.columns.spacing=%d label.ellipse_height=%d label.ellipse_width=%d "
                   u"label.height=%d label.rows=%d label.rows.spacing=%d label.shape=%s label.sheet=%s "
                   u"label.topdown=%s label.width=%d",
                   c->label_columns ? (int)c->label_columns : 1, (int)c->label_columns_spacing, (int)c->ellipse_height,
                   (int)c->ellipse_width, c->label_height ? (int)c->label_height : (int)c->fit_height, c->label_rows ? (int)c->label_rows : 1,
                   (int)c->label_rows_spacing, c->label_shape ? c->label_shape : default_label_shape(),
                   yes_no(c->label_sheet), yes_no(c->label_topdown),
                   c->label_width ? (int)c->label_width : (int)c->fit_width);
    if (c->label_name) {
      gfSyngenAppend(c, u" label.name=\"");
      gfSyngenEscape(c, c->label_name);
      gfSyngenAppend(c, u"\")");
    } else {
      gfSyngenAppend(c, u" label.name=\" \")");
    }
  } else if (c->processing == 4 && c->crosstab_dynamic) {
    gfSyngenAppend(c, u" crosstab.dynamic= yes)");
  } else if (c->rows_per_detail == 1) {
    gfSyngenAppend(c, u")");
  } else {
    gfSyngenFormat(c, u" rows_per_detail=%d)", (int)c->rows_per_detail);
  }
}

// Records the extent of the finished layout for write_header. With right 400 and a left margin of
// 10 the fitted width is 410, used only when the style gave no label width.
void gfSyngenListEnd(GFSyngenContext* c, int32_t right, int32_t bottom) {
  /* A label without a size of its own is as large as what it holds: with 0 every object
   * of the label would be clipped away. */
  c->fit_width = right + c->left_margin;
  c->fit_height = bottom;
  /* The detail band of a rich text holds only its text: a height there does not compile. */
  if (c->processing != 7) gfSyngenFormat(c, u"\r\ndetail(height=%ld)", bottom);
}

static void write_htmltable(GFSyngenContext* c) {
  gfSyngenFormat(c, u"\r\nhtmltable(border=\"%ld\" cellpadding=\"%ld\" cellspacing=\"%ld\" generatecss=\"%s\" nowrap=\"%s\")",
                 c->html_border, c->html_cellpadding, c->html_cellspacing, yes_no(c->html_generatecss),
                 yes_no(c->html_nowrap));
}

/* The header goes before the body the layout writer made: it is written last since a
 * label's size may come from what the layout placed. */
static void put_header_first(GFSyngenContext* c) {
  // The body is detached and the text fields reset to empty, so write_header starts a new buffer.
  // The length is saved as well, because the reset clears it and the append copies by count.
  WCHAR* body = c->text;
  int32_t length = c->length;
  c->text = nullptr;
  c->capacity = c->length = 0;
  write_header(c);
  if (body) {
    gfTextAppendN(c->heap, c->out_group, &c->text, &c->capacity, &c->length, body, length);
    vm_mem_free(c->heap, body);
  }
}

/* ---- The entries ---------------------------------------------------------------------- */

/* Runs one call: context, metrics, style, header, layout, htmltable. */
static WCHAR* generate(VM_HEAP heap, VM_GROUP out_group, VmTransaction* trans, const GFResultSetDesc* desc,
                       const WCHAR* sql, const GFArgDescriptorList* args, const WCHAR* style, WCHAR* error,
                       const WCHAR* group_name) {
  // The caller's buffer is emptied first, so that it holds a message only if this call reported
  // something.
  if (error) error[0] = 0;
  WCHAR local_error[GF_SYNGEN_ERROR_MAX];
  /* a heap allocation refused anywhere in the call (a catalog read, a name, a heading, the
     text) fails the whole definition: one written without it would read as complete */
  size_t failures = vm_failed_allocations();
  // The context and its working data live in this one group, which is freed in a single step on
  // the way out. The result does not, as it is built in out_group.
  VM_GROUP group = vm_memgroup_new(heap);
  auto* c = group ? vm_mem_new<GFSyngenContext>(heap, group) : nullptr;
  if (!c) {
    if (group) vm_memgroup_free(heap, group);
    if (error) out_of_memory_error(error);
    return nullptr;
  }
  vm_memgroup_set_name(heap, group, group_name);
  c->heap = heap;
  c->out_group = out_group;
  c->trans = trans;
  c->desc = desc;
  c->sql = sql;
  c->args = args && args->count > 0 ? args : nullptr;
  // With no buffer from the caller the messages go into the local one, so the code below can write
  // to c->error without testing it.
  c->error = error ? error : local_error;
  c->error[0] = 0;
  c->group = group;
  c->look = desc ? desc->presentation : nullptr;
  // The order of these steps is fixed: defaults converts pixels with these metrics, parse_style
  // overrides the defaults, and adjust_style fills in what the style string left open.
  screen_metrics(c);
  if (c->look && c->look->text_font) c->header_font = gfSyngenCreateDescFont(c, c->look->text_font);
  defaults(c);
  bool style_ok = parse_style(c, style);
  if (!style_ok) gfSyngenError(c, GF_MSG_BAD_STYLE, style);
  // A style fault ends the call for a result-set description. For a SELECT the generation goes on
  // with the settings read before the fault, and the message stays in error beside the returned
  // text.
  bool ok = style_ok || !desc;
  if (style_ok) {
    // Grouping needs at least one column. The change to tabular comes before adjust_style so that
    // the spacing is chosen for the style really used.
    if (c->style == GF_SG_GROUP && c->group_count == 0) c->style = GF_SG_TABULAR;
    adjust_style(c);
  }
  if (ok && !desc && sql && !*sql) {
    gfSyngenError(c, GF_MSG_EMPTY_SELECT, nullptr);
    ok = false;
  }
  // A description decides the path, even when sql is given as well. The two switches differ: a
  // crosstab goes to the totals writer here but to the tabular one for a SELECT, and a nested
  // style is laid out as freeform only here.
  if (ok && desc) {
    switch (c->style) {
      case GF_SG_TABULAR: ok = gfSyngenTabularFromDesc(c); break;
      case GF_SG_CROSSTAB: ok = gfSyngenTotalsFromDesc(c); break;
      case GF_SG_FREEFORM: case GF_SG_NESTED: ok = gfSyngenFreeformFromDesc(c); break;
      case GF_SG_GRAPH: ok = gfSyngenTableFromDesc(c); if (ok) gfSyngenGraphObject(c); break;
      case GF_SG_GROUP: ok = gfSyngenGroupFromDesc(c); break;
      case GF_SG_OLE: ok = gfSyngenTableFromDesc(c); if (ok) gfSyngenOleObject(c); break;
      default: ok = gfSyngenListFromDesc(c); break;
    }
  } else if (ok) {
    switch (c->style) {
      case GF_SG_TABULAR: case GF_SG_CROSSTAB: ok = gfSyngenTabularFromSQL(c); break;
      case GF_SG_FREEFORM: ok = gfSyngenFreeformFromSQL(c); break;
      case GF_SG_GRAPH: ok = gfSyngenTable(c); if (ok) gfSyngenGraphObject(c); break;
      case GF_SG_GROUP: ok = gfSyngenGroupFromSQL(c); break;
      case GF_SG_OLE: ok = gfSyngenTable(c); if (ok) gfSyngenOleObject(c); break;
      default: ok = gfSyngenListFromSQL(c); break;
    }
  }
  if (ok) write_htmltable(c);
  // Comes after the layout and the htmltable part because the header may need the fitted label
  // size. It is skipped once the text has failed, as there is no whole body to put behind it.
  if (ok && !gfTextFailed(c->capacity)) put_header_first(c);
  // Checked last so that it also covers the header. A rise in the failure count discards the text
  // even if every writer returned true.
  if (gfTextFailed(c->capacity) || vm_failed_allocations() != failures) {
    out_of_memory_error(c->error);
    ok = false;
  }
  // Fonts are GDI objects and not part of the memory group. They must be deleted while c can still
  // be read, since c itself goes with the group.
  if (c->column.created) DeleteObject(c->column.created);
  if (c->heading.created) DeleteObject(c->heading.created);
  if (c->header_font) DeleteObject(c->header_font);
  WCHAR* out = ok ? c->text : nullptr;
  // On failure the partial text has to be freed by itself, because it lies in the caller's group
  // and would otherwise stay there.
  if (!ok && c->text) vm_mem_free(heap, c->text);
  vm_memgroup_free(heap, group);
  return out;
}

WCHAR* gfSyntaxFromSQL(VM_HEAP heap, VM_GROUP group, VmTransaction* trans, const WCHAR* sql,
                       const GFArgDescriptorList* args, const WCHAR* style, WCHAR* error) {
  // A SELECT may need catalog reads, so the wait cursor is shown for the whole call. generate has
  // a single call here and returns normally on failure, so the previous cursor comes back either
  // way.
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  WCHAR* out = generate(heap, group, trans, nullptr, sql, args, style, error, u"gfSyntaxFromSQL");
  SetCursor(previous);
  return out;
}

WCHAR* gfSyntaxFromDesc(VM_HEAP heap, VM_GROUP group, const GFResultSetDesc* desc, const WCHAR* sql,
                        const GFArgDescriptorList* args, const WCHAR* style, WCHAR* error) {
  // generate takes a null description as the sign of a SELECT, so null must be stopped here. The
  // result is null with an empty error text.
  if (!desc) {
    if (error) error[0] = 0;
    return nullptr;
  }
  // No transaction is passed, so settle_font skips the catalog fonts and uses those of the style
  // string or the defaults.
  return generate(heap, group, nullptr, desc, sql, args, style, error, u"gfSyntaxFromDesc");
}
