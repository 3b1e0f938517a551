/* focus.cpp - the focus frame of the current cell: the dotted rectangle drawn around the
 * cell that has the focus (around the box of a check box, the chosen radio button, the text
 * part of a drop-down), and the strips invalidated to erase it when the cell changes. */
#include "edit/editor.h"
#include "expr/expr.h"
#include "view/layout.h"
#include "view/paint.h"
#include "view/painters.h"
#include "view/services.h"

/* The line height of the object's font; 0 without one. */
static int32_t line_height(const GFColumnObject* object) {
  GFFontCacheEntry* font = object->font ? gfFontEntryOf(object->font) : nullptr;
  return font ? font->line_height : 0;
}

/* The check box of a cell, measured with the object's font in a screen context. */
static GFRect checkbox_box(GFControl* control, GFColumnObject* object, const GFRect& cell, int32_t row) {
  auto* settings = (const GFCheckboxSettings*)object->edit_settings;
  GFRect box = cell, text_rect;
  GFFontCacheEntry* font = object->font ? gfFontEntryOf(object->font) : nullptr;
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = font && font->screen_font ? SelectObject(dc, font->screen_font) : nullptr;
  GFEvalContext ctx = gfEvalRow(control, row);
  int alignment = object->alignment ? gfEvalIntAttr(&ctx, object->alignment) : 0;
  gfCheckboxLayout(control, object, dc, &cell, settings ? settings->text : nullptr, alignment, &box, &text_rect);
  if (old) SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return box;
}

/* The circle of the chosen radio button of a cell (the first when none is chosen); the cell
 * itself when the buttons do not fit. */
static GFRect radio_circle(GFControl* control, GFColumnObject* object, const GFRect& cell, int32_t row) {
  GFRadioGrid grid;
  if (!gfRadioGrid(control, object, &cell, &grid)) return cell;
  int choice = gfRadioSelected(control, object, row);
  if (choice >= grid.choices) choice = 0;
  HDC dc = GetDC(nullptr);
  int32_t size = gfRadioCircleSize(control, gfWindowTarget(control), object, dc);
  ReleaseDC(nullptr, dc);
  GFRect circle, text;
  gfRadioButtonParts(&grid, object, choice, size, &circle, &text);
  return circle;
}

/*
** The focus frame of the cell at (row, tab), before it is grown: the check box, the chosen
** radio button, for drawing the text part of a drop-down cell (the arrow is a line height
** + 2 wide), else the item rectangle at least a line high. False without such a cell.
*/
static bool focus_frame(GFControl* control, int32_t row, int tab, bool drawing, GFRect* frame) {
  auto* object = (GFColumnObject*)gfTabItemAt(control, tab);
  GFRect cell;
  if (!object || row < 0 || !gfItemRect(control, &cell, row, tab, 0)) return false;
  int32_t data_row = row + object->row_in_detail;
  int32_t line = line_height(object);
  uint32_t word = gfPaintEditFlags(control, data_row, object->column_id, object);
  switch (gfEditCode(word)) {
    case GF_EDIT_CHECKBOX: *frame = checkbox_box(control, object, cell, data_row); return true;
    case GF_EDIT_RADIO: *frame = radio_circle(control, object, cell, data_row); return true;
    case GF_EDIT_DDLB:
    case GF_EDIT_DDGF:
      if (drawing && !(gfDropDownStyle(word) & GF_ES_DDLB_SHOWLIST)) cell.right -= line + 2;
      break;
    default: break;
  }
  if (cell.bottom - cell.top < line) cell.bottom = cell.top + line;
  *frame = cell;
  return true;
}

void gfInvalidateCellFocus(GFControl* control, int32_t row, int tab) {
  GFRect f;
  if (!control->table || gfRowCount(control) == 0 || !focus_frame(control, row, tab, false, &f)) return;
  GFRect strips[] = {{f.left - 1, f.top - 1, f.right + 2, f.top},
                     {f.left - 1, f.bottom, f.right + 2, f.bottom + 1},
                     {f.left - 1, f.top, f.left, f.bottom},
                     {f.right, f.top, f.right + 1, f.bottom}};
  for (GFRect& strip : strips) gfInvalidate(control, &strip, TRUE);
}

void gfDrawCellFocus(GFControl* control, HDC dc, const GFOutputTarget* target) {
  GFTable* table = control->table;
  GFColumnObject* object = gfCurrentItemObject(control);
  if (!table || !object || gfRowCount(control) == 0 || table->current_row < 0 ||
      !target->shows_focus || !(control->state & GF_ST_HAS_FOCUS))
    return;
  int32_t data_row = table->current_row + object->row_in_detail;
  uint32_t code = gfEditCode(gfPaintEditFlags(control, data_row, object->column_id, object));
  if (code == GF_EDIT_EDIT || code == GF_EDIT_MASK) {
    bool criteria = gfIsCriteriaEdit(control, object) != 0;
    uint32_t own = gfEditCode(object->edit_style);
    int16_t setting = 1;                  /* the focus rectangle is on by default */
    if (object->edit_settings && own == GF_EDIT_EDIT)
      setting = ((const GFEditSettings*)object->edit_settings)->focus_rectangle;
    else if (object->edit_settings && own == GF_EDIT_MASK)
      setting = ((const GFEditMaskSettings*)object->edit_settings)->focus_rectangle;
    if (!criteria && !setting) return;
    if (code == GF_EDIT_EDIT && (control->processing == GF_STYLE_GRID || control->processing == GF_STYLE_CROSSTAB))
      return;                             /* the grid lines frame the cell there */
  }
  GFRect f;
  if (!focus_frame(control, table->current_row, table->current_column, true, &f)) return;
  RECT r{f.left - 1, f.top - 1, f.right + 1, f.bottom + 1};
  gfDrawFocusRect(control, gfWindowTarget(control), dc, &r);
}
