/* paint_styles.cpp - how column cells show their edit styles: the display text of an item
 * through its code table, check boxes (box, mark and text), radio buttons (a grid of
 * circles and texts), and drop-down cells with their arrow button. The geometry here is
 * also what the editing layer hit-tests against. */
#include <string.h>

#include <algorithm>

#include "data/data.h"
#include "data/query.h"
#include "qxvm25_mask.h"
#include "syntax/attr_tables.h"
#include "view/painters.h"
#include "view/view.h"

#define NUMBER_TEXT_MAX 40                /* a number in the default number format */
#define DISPLAY_TEXT_MAX 512              /* LOOKUPDISPLAY's least room */
#define GF_STYLE_TEXT_MAX 256             /* an item compared with check box and radio values */

/* ---- Display text through the code table --------------------------------------------------- */

static bool number_type(int type) {
  // Keep this set in step with the switch in default_number_text: a type added here without a case
  // there would be read as a double.
  return type == GF_TYPE_NUMBER || type == GF_TYPE_DECIMAL || type == GF_TYPE_REAL ||
         type == GF_TYPE_LONG || type == GF_TYPE_ULONG;
}

/* Replaces buffer's text by the display text of the entry whose data text it is; whether one
 * was found. */
static bool translate(const GFCodeTable* codes, WCHAR* buffer, int32_t size) {
  // The buffer is both key and result. The lookup is finished before the copy starts, and a miss
  // leaves the text as it was, so callers can go on with it. The copy is cut to size - 1
  // characters.
  const GFCodeEntry* entry = gfCodeTableFindData(codes, buffer);
  if (!entry) return false;
  lstrcpynW(buffer, entry->display, size);
  return true;
}

/* The item of a number-type column in the default number format. */
static void default_number_text(GFControl* control, int id, int32_t row, WCHAR* out) {
  // Needs a valid primary-buffer row and column, because the slot is indexed without a test. A
  // null item leaves out empty.
  GFTable* table = control->table;
  const GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row]->slots[id];
  void* value = gfItemGet(control->heap, table, id, slot);
  out[0] = 0;
  if (value) {
    const WCHAR* format = gfDefaultDisplayFormat(GF_DEFAULT_NUMBER);
    switch (table->columns[id].type) {
      case GF_TYPE_DECIMAL: vm_format_decimal(out, NUMBER_TEXT_MAX, format, (const VmDecimal*)value, 0); break;
      case GF_TYPE_REAL: vm_format_real(out, NUMBER_TEXT_MAX, format, *(const float*)value, 0); break;
      case GF_TYPE_LONG: vm_format_number(out, NUMBER_TEXT_MAX, format, (double)*(const int32_t*)value, 0); break;
      case GF_TYPE_ULONG: vm_format_number(out, NUMBER_TEXT_MAX, format, (double)*(const uint32_t*)value, 0); break;
      // Reached for GF_TYPE_NUMBER, whose items are doubles.
      default: vm_format_number(out, NUMBER_TEXT_MAX, format, *(const double*)value, 0); break;
    }
  }
  // Pairs with gfItemGet above and runs for a null value too, so it must stay outside the if.
  gfItemRelease(control->heap, table, id, slot, value);
}

// The text comes from the first source that has one: the window's drop-down hook, then the
// formatted item, whose text is replaced when the code table knows it. The result is the status of
// gfFormatItemText; code table steps do not change it, and the early exits answer 0.
uint32_t gfItemDisplayText(GFControl* control, WCHAR* buffer, int32_t size, int32_t row, int column) {
  if (size < 1) return 0;
  buffer[0] = 0;
  GFTable* table = control->table;
  // Columns are numbered from 1 here, so column 0 is refused, and column_count is an exclusive
  // bound.
  if (!table || column < 1 || column >= table->column_count) return 0;
  GFColumn* entry = &table->columns[column];
  GFObject* object = entry->object;
  const GFWindowSeam* seam = gfGetWindowSeam();
  if (object && object->type == GF_OBJ_COLUMN && seam->dropdown_text && !(control->flags_a & GF_FA_QUERYMODE) &&
      seam->dropdown_text(control, buffer, size, row, (GFColumnObject*)object))
    return 0;
  GFAttrValue* format = object && object->type == GF_OBJ_COLUMN ? ((GFColumnObject*)object)->format : nullptr;
  uint32_t status = gfFormatItemText(control, column, format, row, buffer, size);
  const GFCodeTable* codes = entry->code_table;
  // A row outside the primary buffer still gets its formatted text, but must not reach the code
  // table steps, which index rows[row].
  bool in_rows = row >= 0 && row < table->buffers[GF_PRIMARY].count;
  if (!codes || !in_rows) return status;
  if (!(control->flags_a & GF_FA_QUERYMODE)) {
    bool null = table->buffers[GF_PRIMARY].rows[row]->slots[column].kind() == GF_SLOT_NULL;
    const WCHAR* null_display = gfCodeTableNullDisplay(codes);
    // The null display steps in only when formatting left nothing. A null item that its format
    // gave some text keeps that text and goes on to the last lookup.
    if (null && !buffer[0] && null_display) {
      lstrcpynW(buffer, null_display, size);
      return status;
    }
    // Numbers are looked up twice. With a two-decimal format the item 5 reads "5.00" and misses an
    // entry whose data text is "5"; the second try, in the default number format, can find it.
    if (number_type(entry->type) && !null) {
      if (translate(codes, buffer, size)) return status;
      WCHAR plain[NUMBER_TEXT_MAX];       /* as the data text is usually written */
      default_number_text(control, column, row, plain);
      // The second lookup uses its own buffer, so that when it misses too the formatted text is
      // still there to show.
      if (const GFCodeEntry* found = gfCodeTableFindData(codes, plain)) {
        lstrcpynW(buffer, found->display, size);
        return status;
      }
    }
  }
  // The lookup for non-number types, and the only one made in query mode. For a number that has
  // missed already it leaves the formatted text in place.
  translate(codes, buffer, size);
  return status;
}

/* LOOKUPDISPLAY(column) in expressions: the item's display text in a new heap text. */
static WCHAR* lookup_display(GFControl* control, int32_t row, int column) {
  // Counted in characters, not bytes: a longest item of 100 gives 512 + 4 = 516, one of 1000 gives
  // 1004. The allocation multiplies by the character size.
  int32_t size = std::max(gfMaxItemLength(control), (int32_t)DISPLAY_TEXT_MAX) + 4;
  WCHAR* text = (WCHAR*)vm_mem_alloc(control->heap, sizeof(WCHAR) * (size_t)size, 0);
  if (!text) return nullptr;
  gfItemDisplayText(control, text, size, row, column);
  return text;
}

// The expression code reaches lookup_display through this pointer. It is a plain assignment, so
// calling it twice does no harm.
void gfInstallLookupDisplaySeam(void) { gfExprLookupDisplay = lookup_display; }

/* ---- Shared by the styles ------------------------------------------------------------------- */

/* The item as plain text for comparing with style values ("null!" for a null item). */
static void item_plain_text(GFControl* control, int id, int32_t row, WCHAR* out, int32_t size) {
  // Callers must pass a row that exists. The null test comes first so that a style value written
  // as the null keyword can match a null item.
  GFTable* table = control->table;
  if (table->buffers[GF_PRIMARY].rows[row]->slots[id].kind() == GF_SLOT_NULL) {
    lstrcpynW(out, GF_NULL_KEYWORD, size);
    return;
  }
  // No format attribute is passed, unlike in gfItemDisplayText, so the column's display format
  // does not take part in the comparison with style values.
  gfFormatItemText(control, id, nullptr, row, out, size);
}

/* Draws with a 1-pixel pen of pen colour and a solid brush of fill colour (NULL brush: the
 * stock one given), then puts the DC's objects back. */
struct PenAndBrush {
  HDC dc;
  HPEN pen;
  HBRUSH brush;
  HGDIOBJ old_pen, old_brush;
  // Use it as a local with its own scope and do not copy it: two copies would delete the same
  // handles. With a stock brush the fill colour is ignored.
  PenAndBrush(HDC target, COLORREF pen_color, COLORREF fill, HGDIOBJ stock = nullptr) : dc(target) {
    pen = CreatePen(PS_SOLID, 1, pen_color);
    // Stays null for a stock brush, which tells the destructor that there is no brush of its own
    // to delete.
    brush = stock ? nullptr : CreateSolidBrush(fill);
    old_pen = SelectObject(dc, pen);
    old_brush = SelectObject(dc, stock ? stock : brush);
  }
  ~PenAndBrush() {
    // The old objects go back before the deletes, because a GDI pen or brush must not be deleted
    // while it is selected into a DC.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(pen);
    if (brush) DeleteObject(brush);
  }
};

/* The cell's text and background colours as the column painter sets them; answers the
 * colour boxes and circles are filled with: an opaque cell's background (the cell is filled
 * with it), else the window colour, so that a mark never sits on an unknown ground. */
static COLORREF cell_colors(GFControl* control, GFPaintContext* paint, GFColumnObject* column, int32_t row,
                            const GFRect& cell) {
  // The order matters: text colour, then background, then the selection's changes to both. Only
  // after that does the DC hold the colours that are read back below and by the callers.
  bool selected = gfPaintCellSelected(control, paint, column, row);
  gfPaintTextColor(control, paint, column->color, selected, 0);
  gfPaintTextBackground(control, paint, &column->background, selected);
  gfSelectionCellColors(control, paint, column);
  if (paint->background_mode != 0) return GetSysColor(COLOR_WINDOW);   /* marks drawn over no fill */
  COLORREF background = GetBkColor(paint->dc);
  gfFillRectExcluding(paint->dc, &cell, nullptr, background);
  return background;
}

/* ---- Check boxes --------------------------------------------------------------------------- */

void gfCheckboxLayout(GFControl* control, GFColumnObject* column, HDC dc, const GFRect* cell,
                      const WCHAR* text, int alignment, GFRect* box, GFRect* text_rect) {
  // The cell's font must already be selected into dc, since every size follows from its metrics.
  // With a height of 16, no external leading and a cell of 100 x 40 at 0,0, line is 16 and size
  // 18; the box is 0,11 to 18,29 and the text starts at 24,12.
  TEXTMETRICW tm;
  if (!GetTextMetricsW(dc, &tm)) memset(&tm, 0, sizeof tm);
  int32_t line = tm.tmHeight + tm.tmExternalLeading;
  int32_t size = tm.tmHeight ? tm.tmHeight + 2 : 14;
  bool left_text = (column->edit_style & GF_ES_CHECKBOX_LEFTTEXT) != 0;
  int32_t x = cell->left;
  if (left_text) x = std::max(cell->left, cell->right - line);
  if ((!text || !*text) && alignment == 2) x = std::max(cell->left, (cell->left + cell->right - line) / 2);
  int32_t height = cell->bottom - cell->top;
  // A box taller than its cell starts at the cell's top instead of being centred above it.
  int32_t y = cell->top + (height > size ? (height - size) / 2 : 0);
  *box = {x, y, x + size, y + size};
  int32_t text_top = cell->top + (height > line ? (height - line) / 2 : 0);
  *text_rect = left_text ? GFRect{cell->left, text_top, cell->right - (line + line / 2), text_top + line}
                         : GFRect{cell->left + line + line / 2, text_top, cell->right, text_top + line};
  // The text rectangle is cut down to the text's own width, on the side next to the box. In the
  // example above a text 30 wide ends at 24 + 30 = 54. Without text the extent stays 0.
  SIZE extent{0, 0};
  if (text && *text) gfTextExtentMultiline(control, dc, text, &extent, 1);
  if (left_text)
    text_rect->left = std::max(text_rect->left, text_rect->right - extent.cx);
  else
    text_rect->right = std::min(text_rect->right, text_rect->left + extent.cx);
}

// Answers 0 for on, 1 for off and 2 for the third state. The values are tried in that order, so on
// wins if two are equal, and an unset value matches nothing.
int gfCheckboxState(const GFCheckboxSettings* settings, const WCHAR* text) {
  if (settings->on && lstrcmpW(text, settings->on) == 0) return 0;
  if (settings->off && lstrcmpW(text, settings->off) == 0) return 1;
  if (settings->other && lstrcmpW(text, settings->other) == 0) return 2;
  // Text that matches no value counts as off if an off value is set, else as on. The third state
  // is reached only by an exact match.
  return settings->off ? 1 : 0;
}

/* The check character of a symbol font, centred in the box. */
static void draw_check_mark(HDC dc, const GFRect& box, COLORREF color) {
  LOGFONTW lf{};
  // A positive height asks for a character cell as tall as the box, so the mark grows with the
  // font that sized the box.
  lf.lfHeight = box.bottom - box.top;
  lf.lfWeight = 700;
  // With a symbol character set, code 252 picks a glyph of the symbol face; in an ordinary text
  // font the same code is a u with two dots.
  lf.lfCharSet = SYMBOL_CHARSET;
  lstrcpynW(lf.lfFaceName, u"Wingdings", LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{box.left, box.top, box.right, box.bottom};
  COLORREF old_color = SetTextColor(dc, color);
  int old_mode = SetBkMode(dc, TRANSPARENT);
  const WCHAR check[2] = {(WCHAR)252, 0};
  DrawTextW(dc, check, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  // Mode, colour and font all go back to what they were, so this mark adds nothing to the DC
  // changes made by draw_box.
  SetBkMode(dc, old_mode);
  SetTextColor(dc, old_color);
  SelectObject(dc, old);
  DeleteObject(font);
}

/* The box (light grey in the other state) and, in the on state, its mark: the check
 * character of a symbol font when the control asks for it, else an X from corner to
 * corner. */
static void draw_box(GFControl* control, HDC dc, int state, const GFRect& box, COLORREF pen_color,
                     COLORREF background) {
  // These two settings are left in the DC on return, which is why gfCheckboxDraw marks the paint
  // context's remembered mode and colour as unknown.
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, background);
  bool font_mark = (control->flags_c & GF_FC_CHECKMARK_FONT) != 0;
  {
    // The inner block ends the life of tools, so the DC has its own pen and brush back before the
    // font mark is drawn.
    PenAndBrush tools(dc, pen_color, background, state == 2 ? GetStockObject(LTGRAY_BRUSH) : nullptr);
    Rectangle(dc, box.left, box.top, box.right, box.bottom);
    if (state == 0 && !font_mark) {
      MoveToEx(dc, box.left, box.top, nullptr);
      // Rectangle draws its right and bottom edges at right - 1 and bottom - 1, and LineTo leaves
      // out its end point. In a box from 0 to 18 the stroke stops at 16, and the corner pixel at
      // 17 already belongs to the frame.
      LineTo(dc, box.right - 1, box.bottom - 1);
      MoveToEx(dc, box.left, box.bottom - 1, nullptr);
      LineTo(dc, box.right - 1, box.top);
    }
  }
  if (state == 0 && font_mark) draw_check_mark(dc, box, pen_color);
}

void gfCheckboxDraw(GFControl* control, GFPaintContext* paint, int32_t row, GFColumnObject* column,
                    const GFRect* cell) {
  // Targets that clip to an update area skip cells outside it; for other targets the cell is drawn
  // without this test.
  if (paint->target->clips_to_update && !gfPaintTouches(control, paint, cell)) return;
  auto* settings = (const GFCheckboxSettings*)column->edit_settings;
  if (!settings) return;
  // The font comes before the layout, which measures the DC's current font.
  gfSelectFont(control, column->font, paint, 0);
  COLORREF background = cell_colors(control, paint, column, row, *cell);
  GFRect box, text_rect;
  int alignment = gfPaintInt(control, paint, column->alignment);
  gfCheckboxLayout(control, column, paint->dc, cell, settings->text, alignment, &box, &text_rect);
  if (settings->text && *settings->text) {
    RECT r{text_rect.left, text_rect.top, text_rect.right, text_rect.bottom};
    int mode = SetBkMode(paint->dc, TRANSPARENT);
    // The rectangle is already centred vertically by gfCheckboxLayout, so no vertical flag is
    // given. Prefix handling stays on: an ampersand in the caption underlines the next letter.
    DrawTextW(paint->dc, settings->text, -1, &r, DT_SINGLELINE);
    SetBkMode(paint->dc, mode);
  }
  // The caption may lie in the update area when the box does not; then the item need not be read
  // at all.
  if (paint->target->clips_to_update && !gfPaintTouches(control, paint, &box)) return;
  WCHAR text[GF_STYLE_TEXT_MAX];
  item_plain_text(control, column->column_id, row, text, GF_STYLE_TEXT_MAX);
  draw_box(control, paint->dc, gfCheckboxState(settings, text), box, GetTextColor(paint->dc), background);
  paint->background_mode = -1;            /* the box left the DC's mode and colour changed */
  paint->background_color = (uint32_t)-1;
}

/* ---- Radio buttons --------------------------------------------------------------------------- */

int gfRadioGrid(GFControl* control, GFColumnObject* column, const GFRect* cell, GFRadioGrid* grid) {
  // Answers 0 when no grid can be made: no code table or an empty one, a limit below 1, or a cell
  // too small. The grid is then only partly filled, so callers must test the result before using
  // it; gfRadioButtonArea divides by rows.
  GFTable* table = control->table;
  const GFCodeTable* codes = table ? table->columns[column->column_id].code_table : nullptr;
  grid->choices = codes ? codes->count : 0;
  grid->columns = column->limit;
  if (grid->choices < 1 || grid->columns < 1) return 0;
  // Rounds up, so that all choices find a place: 7 choices in 3 columns give (3 + 7 - 1) / 3 = 3
  // rows.
  grid->rows = (grid->columns + grid->choices - 1) / grid->columns;
  // Whole pixels only: a height of 50 over 3 rows gives 16 each and leaves 2 pixels unused at the
  // bottom. A cell 2 pixels high would give 0, which the final test refuses.
  grid->row_height = (cell->bottom - cell->top) / grid->rows;
  grid->column_width = (cell->right - cell->left) / grid->columns;
  grid->cell = *cell;
  return grid->row_height > 0 && grid->column_width > 0;
}

GFRect gfRadioButtonArea(const GFRadioGrid* grid, int choice) {
  // Choices run down a column before moving to the next one. With 3 rows, choice 4 is in column 4
  // / 3 = 1 and row 4 % 3 = 1, both counted from 0.
  int32_t left = grid->cell.left + (choice / grid->rows) * grid->column_width;
  int32_t top = grid->cell.top + (choice % grid->rows) * grid->row_height;
  return {left, top, left + grid->column_width, top + grid->row_height};
}

int32_t gfRadioCircleSize(GFControl* control, const GFOutputTarget* target, GFColumnObject* column, HDC dc) {
  // In these cases the circle follows the font, which must already be selected into dc; 13 pixels
  // stand in when its metrics can't be read. Otherwise the size does not depend on the font.
  if (target->device_pixels || (control->flags_b & GF_FB_NESTED_CHILD) ||
      (column->edit_style & GF_ES_RADIO_SCALE)) {
    TEXTMETRICW tm;
    if (!GetTextMetricsW(dc, &tm)) return 13;
    return tm.tmHeight + tm.tmExternalLeading;
  }
  return vm_checkbox_size();
}

void gfRadioButtonParts(const GFRadioGrid* grid, GFColumnObject* column, int choice, int32_t size,
                        GFRect* circle, GFRect* text) {
  GFRect area = gfRadioButtonArea(grid, choice);
  bool left_text = (column->edit_style & GF_ES_RADIO_LEFTTEXT) != 0;
  // Centred on the choice's row, then kept inside the whole cell, not just the row. A row 20 high
  // starting at 40 with size 13 gives 40 + 10 - 6 = 44. The top is tested last, so a circle taller
  // than the cell starts at the cell's top.
  int32_t top = area.top + grid->row_height / 2 - size / 2;
  if (top + size > grid->cell.bottom) top = grid->cell.bottom - size;
  if (top < grid->cell.top) top = grid->cell.top;
  // With the text on the right, an area starting at 0 and size 13 put the circle at 3 to 16 and
  // the text from 13 + 6 = 19.
  int32_t x = left_text ? std::max(area.left, area.right - 2 * size) : area.left;
  *circle = {x + 3, top, x + 3 + size, top + size};
  *text = left_text ? GFRect{area.left, area.top, area.right - (size + size / 2), area.bottom}
                    : GFRect{area.left + size + size / 2, area.top, area.right, area.bottom};
}

// Answers the index of the first entry whose data text equals the item, so the earlier of two
// duplicates wins. Without a match it answers the entry count, an index no circle has, and so no
// dot is drawn.
int gfRadioSelected(GFControl* control, GFColumnObject* column, int32_t row) {
  const GFCodeTable* codes = control->table->columns[column->column_id].code_table;
  WCHAR text[GF_STYLE_TEXT_MAX];
  item_plain_text(control, column->column_id, row, text, GF_STYLE_TEXT_MAX);
  for (uint16_t i = 0; codes && i < codes->count; i++)
    if (codes->entries[i].data && lstrcmpW(codes->entries[i].data, text) == 0) return i;
  return codes ? codes->count : 0;
}

void gfRadioDrawCircle(HDC dc, bool selected, const GFRect& circle, COLORREF pen_color, COLORREF fill) {
  SetBkMode(dc, OPAQUE);
  // Filling the circle also wipes out an earlier dot, so a deselected button can be redrawn in
  // place.
  PenAndBrush tools(dc, pen_color, fill);
  Ellipse(dc, circle.left, circle.top, circle.right, circle.bottom);
  if (!selected) return;
  // Built while tools still holds the DC. C++ destroys the two in reverse order, so the dot's
  // objects leave first and the DC ends with those it came with. The dot is inset by 3 on each
  // side: a circle of 13 gets a dot of 7.
  PenAndBrush dot(dc, pen_color, pen_color);
  Ellipse(dc, circle.left + 3, circle.top + 3, circle.right - 3, circle.bottom - 3);
}

// The result is -1 on every path and carries no news of what was drawn.
int gfRadioPaintItem(GFControl* control, GFPaintContext* paint, int32_t row, GFColumnObject* column,
                     const GFRect* cell) {
  if (paint->target->clips_to_update && !gfPaintTouches(control, paint, cell)) return -1;
  gfSelectFont(control, column->font, paint, 0);
  COLORREF background = cell_colors(control, paint, column, row, *cell);
  GFRadioGrid grid;
  if (!gfRadioGrid(control, column, cell, &grid)) return -1;
  COLORREF dot = GetTextColor(paint->dc);
  // A dot in the colour of its ground would not be seen, so a selected cell where the two are
  // equal uses the highlight colour.
  if (gfPaintCellSelected(control, paint, column, row) && dot == background) dot = GetSysColor(COLOR_HIGHLIGHT);
  int32_t size = gfRadioCircleSize(control, paint->target, column, paint->dc);
  int selected = gfRadioSelected(control, column, row);
  // Not null at this point, because gfRadioGrid succeeds only with a table of at least one entry.
  const GFCodeTable* codes = control->table->columns[column->column_id].code_table;
  for (int k = 0; k < grid.choices; k++) {
    if (gfRadioButtonArea(&grid, k).left >= cell->right) break;
    GFRect circle, text;
    gfRadioButtonParts(&grid, column, k, size, &circle, &text);
    RECT r{text.left, text.top, text.right, text.bottom};
    int mode = SetBkMode(paint->dc, TRANSPARENT);
    DrawTextW(paint->dc, codes->entries[k].display ? codes->entries[k].display : u"", -1, &r,
              DT_SINGLELINE | DT_VCENTER);
    SetBkMode(paint->dc, mode);
    // Texts are drawn for every choice, but circles only where they touch the update area.
    if (!paint->target->clips_to_update || gfPaintTouches(control, paint, &circle))
      gfRadioDrawCircle(paint->dc, k == selected, circle, dot, background);
  }
  // gfRadioDrawCircle leaves the DC opaque, so the remembered mode no longer holds. It does not
  // set the background colour, so that record stays.
  paint->background_mode = -1;
  return -1;
}

/* ---- Drop-down cells --------------------------------------------------------------------- */

void gfDropDownArrowMetrics(GFControl* control, const GFOutputTarget* target, const GFRect* cell, int32_t* button,
                            int32_t* edge, int32_t* inner) {
  // The button width and edge thickness are read back from pair after gfBorderInsets has had it
  // for this target, so don't use the starting values directly.
  int32_t pair[2] = {GetSystemMetrics(SM_CXVSCROLL), 2};
  GFRect insets;
  gfBorderInsets(control, target, GF_BORDER_NONE, &insets, pair);
  int32_t width = std::max(1, pair[0]);
  // The 2 is the one-pixel frame above and below, the same one gfDropDownPaint takes off to get
  // its inner rectangle.
  int32_t height = std::max(1, (int32_t)(cell->bottom - cell->top - 2));
  // Low buttons get a thinner edge or none. The next line then makes sure a thick edge leaves a
  // face: height 9 with edge 5 becomes edge 4, leaving one pixel inside.
  int32_t e = height <= 2 ? 0 : height <= 4 ? 1 : pair[1];
  if (e && height - 2 * e < 1) e = (height - 1) / 2;
  button[0] = width;
  button[1] = height;
  *edge = e;
  inner[0] = width - 2 * e;
  inner[1] = height - 2 * e;
}

/* The arrow button at the right of inner: a face inside a raised edge and a downward
 * triangle of horizontal lines centred in it. Answers the button's left. */
static int32_t draw_arrow_button(GFControl* control, GFPaintContext* paint, const GFRect& cell, const GFRect& inner,
                                 COLORREF background) {
  HDC dc = paint->dc;
  int32_t button[2], edge, area[2];
  gfDropDownArrowMetrics(control, paint->target, &cell, button, &edge, area);
  GFRect b{inner.right - button[0], inner.top, inner.right, inner.top + button[1]};
  gfFillRectExcluding(dc, &b, nullptr, background);
  GFRect face{b.left + edge, b.top + edge, b.right - edge, b.bottom - edge};
  gfFillRectExcluding(dc, &face, nullptr, GetSysColor(COLOR_BTNFACE));
  if (edge > 0) {
    GFRect outer{b.left, b.top, b.right - 1, b.bottom - 1};
    GFRect in{b.left + edge - 1, b.top + edge - 1, b.right - edge, b.bottom - edge};
    gfDraw3DBorder(dc, 1, &outer, &in, nullptr, GetSysColor(COLOR_BTNHIGHLIGHT), GetSysColor(COLOR_3DLIGHT),
                   GetSysColor(COLOR_BTNSHADOW), GetSysColor(COLOR_3DDKSHADOW));
  }
  // For a button of 17 x 20 with edge 2 the face is 13 x 16, so min(13, 32) / 4 + 1 = 4 lines, the
  // first one 6 pixels below the face's top.
  int32_t lines = std::max(1, std::min(area[0], 2 * area[1]) / 4 + 1);
  int32_t center = face.left + area[0] / 2;
  int32_t top = face.top + (area[1] - lines) / 2;
  int32_t width = gfScaleBorderWidth(1, gfPrintScaleMin(control, paint->target));
  HPEN pen = CreatePen(PS_SOLID, width, GetSysColor(COLOR_BTNTEXT));
  HGDIOBJ old = SelectObject(dc, pen);
  for (int32_t i = 0; i < lines; i++) {
    // Each line is two pixels shorter than the one above: 4 lines are 7, 5, 3 and 1 pixels long.
    // The + 1 in LineTo makes up for the end point it leaves out; without it the tip would vanish.
    int32_t half = lines - 1 - i;
    MoveToEx(dc, center - half, top + i, nullptr);
    LineTo(dc, center + half + 1, top + i);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
  return b.left;
}

void gfDropDownPaint(GFControl* control, GFPaintContext* paint, int32_t row, GFColumnObject* column,
                     const GFRect* cell) {
  GFRect inner{cell->left + 1, cell->top + 1, cell->right - 1, cell->bottom - 1};
  if (paint->target->clips_to_update && !gfPaintTouches(control, paint, &inner)) return;
  gfSelectFont(control, column->font, paint, 0);
  gfApplyBkColor(control, &column->background, paint);
  // The text goes through the paint context's shared buffer, which overwrites what it held.
  // Without a buffer the cell is left undrawn, though the font and background colour have been
  // set.
  WCHAR* text = paint->text_buffer;
  if (!text) return;
  if (control->state & GF_ST_NAME_DISPLAY) {
    // In name display the object's own name comes before the table's column name, and no item is
    // read.
    const WCHAR* name = column->name ? column->name : control->table->columns[column->column_id].name;
    lstrcpynW(text, name ? name : u"", paint->text_buffer_size);
  } else {
    gfItemDisplayText(control, text, paint->text_buffer_size, row, column->column_id);
  }
  bool selected = gfPaintCellSelected(control, paint, column, row);
  gfPaintTextColor(control, paint, column->color, selected, 0);
  if (selected) {
    SetBkMode(paint->dc, TRANSPARENT);
    // Recording the mode along with the DC change keeps the two in step; the fill of the inner
    // rectangle further down happens only for mode 0.
    paint->background_mode = 1;
  }
  gfSelectionCellColors(control, paint, column);
  // A column with a border of its own keeps it; only a borderless one is given a box here.
  if (gfPaintInt(control, paint, column->border) == GF_BORDER_NONE)
    gfDrawBorderAlways(control, paint, column, cell, GF_BORDER_BOX, nullptr);   /* on paper too */
  uint32_t style = gfDropDownStyle(column->edit_style);
  COLORREF background = GetBkColor(paint->dc);
  GFRect text_rect = inner;
  if (paint->background_mode == 0) gfFillRectExcluding(paint->dc, &inner, nullptr, background);
  // The button's left edge becomes the text's right limit, so long text does not run under the
  // arrow. The show-list style has no button and gives the text the full width.
  if (!(style & GF_ES_DDLB_SHOWLIST)) text_rect.right = draw_arrow_button(control, paint, *cell, inner, background);
  text_rect.left += style & (GF_ES_DDLB_ALLOWEDIT | GF_ES_DDLB_SHOWLIST) ? 1 : 2;
  RECT r{text_rect.left, text_rect.top, text_rect.right, text_rect.bottom};
  int mode = SetBkMode(paint->dc, TRANSPARENT);
  // Item data is not a caption, so ampersands are shown as they are, unlike in check box and radio
  // texts.
  DrawTextW(paint->dc, text, -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
  SetBkMode(paint->dc, mode);
}

// Turns the three options of a GF_EDIT_DDGF word into their GF_ES_DDLB bits, so that callers test
// one set of flags for both kinds. Its other option bits are dropped; words of other edit styles
// come back unchanged.
uint32_t gfDropDownStyle(uint32_t word) {
  if (gfEditCode(word) != GF_EDIT_DDGF) return word;
  uint32_t ddlb = GF_EDIT_DDGF;
  if (word & GF_ES_DDGF_SHOWLIST) ddlb |= GF_ES_DDLB_SHOWLIST;
  if (word & GF_ES_DDGF_USEASBORDER) ddlb |= GF_ES_DDLB_USEASBORDER;
  if (word & GF_ES_DDGF_ALLOWEDIT) ddlb |= GF_ES_DDLB_ALLOWEDIT;
  return ddlb;
}

/* ---- Edit masks -------------------------------------------------------------------------- */

int gfMaskDataKind(int type) {
  switch (type) {
    // Real, long and ulong can share the number kind because mask_value hands them over as
    // doubles; decimals keep their own form and kind.
    case GF_TYPE_NUMBER: case GF_TYPE_REAL: case GF_TYPE_LONG: case GF_TYPE_ULONG: return VM_MASK_NUMBER;
    case GF_TYPE_DATETIME: return VM_MASK_DATETIME;
    case GF_TYPE_DATE: return VM_MASK_DATE;
    case GF_TYPE_TIME: return VM_MASK_TIME;
    case GF_TYPE_DECIMAL: return VM_MASK_DECIMAL;
    default: return VM_MASK_STRING;
  }
}

/* The mask control of a column object's slot; NULL none. */
static HWND mask_editor(GFControl* control, const GFColumnObject* column) {
  const GFWindowSeam* seam = gfGetWindowSeam();
  return seam->mask_editor ? seam->mask_editor(control, column) : nullptr;
}

/* The mask attribute of an edit-mask column object; NULL none. */
static GFAttrValue* mask_attr(const GFColumnObject* column) {
  // The edit code is tested before the cast, because edit_settings has a different type for other
  // edit styles.
  if (gfEditCode(column->edit_style) != GF_EDIT_MASK || !column->edit_settings) return nullptr;
  return ((const GFEditMaskSettings*)column->edit_settings)->mask;
}

/* An item as the mask control takes it: long, ulong and real values as doubles. */
static const void* mask_value(int type, const void* item, double* number) {
  // The result points either into the item or at number, so both must outlive its use: release the
  // item only after formatting.
  if (!item) return nullptr;
  switch (type) {
    case GF_TYPE_REAL: *number = *(const float*)item; return number;
    case GF_TYPE_LONG: *number = *(const int32_t*)item; return number;
    case GF_TYPE_ULONG: *number = *(const uint32_t*)item; return number;
    default: return item;
  }
}

/* Gives the mask control the mask as evaluated for a row. */
static void set_mask_for_row(GFControl* control, HWND editor, GFAttrValue* mask, int32_t row, int kind) {
  GFEvalContext ctx = gfEvalRow(control, row);
  vm_mask_set_format(editor, mask ? gfEvalStringAttr(&ctx, mask) : nullptr, kind);
}

/* Whether the column's display format is to be used: the useformat option and a format
 * other than "[general]". */
static bool mask_uses_format(GFControl* control, const GFColumnObject* column, int32_t row) {
  if (!(column->edit_style & GF_ES_MASK_USEFORMAT) || !column->format) return false;
  GFEvalContext ctx = gfEvalRow(control, row);
  // The format is evaluated for this row, so rows of one column can differ. The text is freed
  // here, and a missing one counts as general.
  WCHAR* text = gfEvalAttrText(&ctx, column->format);
  bool general = !text || lstrcmpiW(text, u"[general]") == 0;
  vm_mem_free(control->heap, text);
  return !general;
}

uint32_t gfMaskDisplayText(GFControl* control, GFPaintContext* paint, GFColumnObject* column, int32_t row,
                           WCHAR* buffer, int32_t size) {
  // The value is shown in one of four ways: the column's display format, the bare mask without a
  // window, the window with the row's mask put in for a moment, or the window as it stands. The
  // row must exist in the primary buffer.
  HWND editor = mask_editor(control, column);
  GFAttrValue* mask = mask_attr(column);
  /* without a window (a page, an export) the mask as evaluated for the row shows the value,
     as the window's mask control does */
  if ((!editor && !mask) || mask_uses_format(control, column, row))
    return gfColumnDisplayText(control, column, row, buffer, size);
  (void)paint;
  GFTable* table = control->table;
  int id = column->column_id;
  int type = table->columns[id].type;
  int kind = gfMaskDataKind(type);
  const GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row]->slots[id];
  void* item = gfItemGet(control->heap, table, id, slot);
  if (!item) {                            /* null shows nothing, as in the other styles, not
                                             the mask's empty frame (" -  - ") */
    gfItemRelease(control->heap, table, id, slot, item);
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  double number = 0;
  const void* value = mask_value(type, item, &number);
  WCHAR* shown;
  if (!editor) {
    // The mask can't be null on this path, since a column with neither window nor mask has already
    // left through gfColumnDisplayText.
    GFEvalContext ctx = gfEvalRow(control, row);
    shown = vm_mask_format_text(gfEvalStringAttr(&ctx, mask), kind, table->columns[id].values, column->edit_style,
                                value, control->heap, 0);
  } else if (!mask || mask->expression) {   /* the painted row's own mask, then the editor's back */
    // The window may hold an edit in progress, so its text and modified flag are saved before its
    // mask is changed for the painted row.
    WCHAR* held = vm_mask_get_text(editor, control->heap, 0);
    LRESULT modified = SendMessageW(editor, EM_GETMODIFY, 0, 0);
    set_mask_for_row(control, editor, mask, row, kind);
    shown = vm_mask_format_value(editor, value, control->heap, 0);
    // The editor belongs to the current row, not the painted one. With current row 4 and a row
    // offset of 1 its mask is evaluated for row 5; without a current row the painted row serves.
    int32_t current = table->current_row >= 0 ? table->current_row + column->row_in_detail : row;
    set_mask_for_row(control, editor, mask, current, kind);
    // The mask is restored first, so that the text goes back under the mask it was held with, and
    // the flag last, so that it ends as it was whatever setting the text did to it.
    vm_mask_set_text(editor, held);
    SendMessageW(editor, EM_SETMODIFY, (WPARAM)modified, 0);
    vm_mem_free(control->heap, held);
  } else {
    shown = vm_mask_format_value(editor, value, control->heap, 0);
  }
  // Only now, because value may point into the item.
  gfItemRelease(control->heap, table, id, slot, item);
  lstrcpynW(buffer, shown ? shown : u"", size);
  vm_mem_free(control->heap, shown);
  return 0;
}

// Also changes cell: its right edge moves in, so text laid out in it afterwards keeps clear of the
// spin buttons. With a right edge of 100 and a spin width of 16 the buttons take 84 to 100 and the
// cell ends at 82. When nothing is drawn it is untouched.
void gfPaintMaskSpin(GFControl* control, GFPaintContext* paint, GFColumnObject* column, GFRect* cell,
                     bool selected) {
  if (gfEditCode(column->edit_style) != GF_EDIT_MASK || !(column->edit_style & GF_ES_MASK_SPIN) ||
      (control->flags_a & GF_FA_QUERYMODE))
    return;
  HWND editor = mask_editor(control, column);
  if (!editor) return;
  RECT rect{cell->left, cell->top, cell->right, cell->bottom};
  int32_t width = vm_mask_spin_width(editor, &rect);
  if (width <= 0) return;
  vm_mask_set_spin_brush(editor, selected ? 0 : GetBkColor(paint->dc));
  RECT part{cell->right - width, cell->top, cell->right, cell->bottom};
  vm_mask_draw_spin(editor, paint->dc, &part);
  cell->right -= width + 2;
}

/* ---- The column painter's choice ----------------------------------------------------------- */

/* Whether the cell is the current cell of a control that has the focus. */
static bool current_cell(GFControl* control, const GFPaintContext* paint, GFColumnObject* column, int32_t row) {
  GFTable* table = control->table;
  if (!paint->target->shows_focus || !(control->state & GF_ST_HAS_FOCUS)) return false;
  // current_row is compared after taking off the column's row offset: a column with offset 1
  // painting row 5 belongs to current row 4.
  if (table->current_row != row - column->row_in_detail || table->current_column < 0) return false;
  return gfTabItemAt(control, table->current_column) == column;
}

// Answers 1 when the cell has been painted here. On 0 the caller still has to show the text, and
// display_text says how: by code table, by mask, or 0 for neither.
int gfPaintEditStyle(GFControl* control, GFPaintContext* paint, GFColumnObject* column, int32_t row,
                     const GFRect* cell, int* display_text) {
  uint32_t flags = column->edit_style;
  const GFWindowSeam* seam = gfGetWindowSeam();
  // In query mode the hook may give a cell another edit style than its column has, so the choice
  // below must use flags, not column->edit_style.
  if ((control->flags_a & GF_FA_QUERYMODE) && seam->paint_edit_flags)
    flags = seam->paint_edit_flags(control, row, column->column_id, column);   /* criteria cells */
  *display_text = 0;
  switch (gfEditCode(flags)) {
    case GF_EDIT_CHECKBOX:
      gfCheckboxDraw(control, paint, row, column, cell);
      return 1;
    case GF_EDIT_RADIO:
      gfRadioPaintItem(control, paint, row, column, cell);
      return 1;
    case GF_EDIT_DDLB: case GF_EDIT_DDGF: {
      uint32_t style = gfDropDownStyle(flags);
      bool border = (style & GF_ES_DDLB_USEASBORDER) != 0;
      if (border || current_cell(control, paint, column, row)) {
        // A protected column or one outside the tab order can't be edited, so being current does
        // not give it an arrow. With the use-as-border option these tests are skipped and the
        // arrow is drawn for every row.
        bool plain = !border && (gfPaintInt(control, paint, column->protect) != 0 ||
                                 column->tab_sequence == GF_TAB_NONE);
        if (!plain) {
          gfDropDownPaint(control, paint, row, column, cell);
          return 1;
        }
      }
      *display_text = GF_SHOW_CODE_TABLE;
      return 0;
    }
    case GF_EDIT_EDIT:
      *display_text = (flags & GF_ES_EDIT_CODETABLE) != 0 ? GF_SHOW_CODE_TABLE : 0;
      return 0;
    case GF_EDIT_MASK:
      *display_text = mask_attr(column) ? GF_SHOW_MASK : 0;
      return 0;
    default:
      return 0;
  }
}
