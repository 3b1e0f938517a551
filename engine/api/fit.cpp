/* fit.cpp - sizing a column to its content through the C interface: the widest item text of
 * the first rows, the header objects of its grid column and an extra text, measured with the
 * column object's font on the screen or the printer, set as the object's width by Modify. */
#include "api/frame.h"
#include "model/objects.h"
#include "print/print.h"
#include "props/props.h"
#include "view/grid.h"
#include "view/layout.h"
#include "view/paint.h"
#include "view/view.h"

#define GF_FIT_START_WIDTH 4              /* pixels: the width never falls below this */
#define GF_FIT_TEXT_MAX 512               /* characters of an item text measured */

/* The width of a one-line text in the font selected into dc. */
static int32_t line_width(HDC dc, const WCHAR* text) {
  SIZE size{};
  int fit = 0;
  GetTextExtentExPointW(dc, text, lstrlenW(text), 0, &fit, nullptr, &size);
  return size.cx;
}

/* The widest of the text and computed header objects of the column object's grid column:
 * a text object's text (constant or evaluated) over its lines, a computed field's text for
 * row (1-based; a row that does not read is passed over), fonts made for target. */
static int32_t header_width(GFControl* control, const GFOutputTarget* target, HWND window, HDC dc,
                            GFObject* column_object, int32_t row) {
  GFGridColumnTable* grid = control->grid_columns;
  int32_t widest = 0;
  for (int i = 0; grid && i < grid->entry_count; i++) {
    if (grid->entries[i].object != column_object || !grid->entries[i].objects) continue;
    VmList* objects = grid->entries[i].objects;
    for (auto* o = (GFObject*)vm_list_first(objects); o; o = (GFObject*)vm_list_next(objects)) {
      if (!o->band || !gfIsHeaderBand(control, o->band)) continue;
      GFPaintContext paint;
      gfPaintContextInit(&paint, dc, target);
      if (o->type == GF_OBJ_TEXT) {
        gfSelectFont(control, ((GFTextObject*)o)->font, &paint, 0);
        WCHAR* text = gfObjectText(control, o, 0);
        SIZE size{};
        if (text) gfTextExtentMultiline(control, dc, text, &size, 0);
        vm_mem_free(control->heap, text);
        if (size.cx > widest) widest = size.cx;
      } else if (o->type == GF_OBJ_COMPUTE && o->name) {
        int number = gfGetColumnNumber(window, o->name);
        WCHAR text[GF_FIT_TEXT_MAX];
        if (number <= 0 || gfGetItemString(window, row, (int16_t)number, text, GF_FIT_TEXT_MAX, 0, 0) < 0)
          continue;
        gfSelectFont(control, ((GFComputeObject*)o)->font, &paint, 0);
        int32_t w = line_width(dc, text);
        if (w > widest) widest = w;
      }
    }
  }
  return widest;
}

int gfFitColumn(HWND window, int16_t column, int32_t rows, int printer, const WCHAR* extra) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, GF_FRAME_TABLE);
    if (frame.status) return frame.status;
    GFControl* control = frame.control;
    GFTable* table = frame.table;
    if (column < 1 || column >= table->column_count) return GF_BAD_COLUMN;
    GFObject* object = table->columns[column].object;
    if (!object || object->type != GF_OBJ_COLUMN) return GF_BAD_COLUMN;
    HDC dc = printer ? gfPrinterDC(control, 0) : GetDC(window);
    if (!dc) return GF_BAD_ARGUMENT;
    int saved = SaveDC(dc);
    int32_t width = GF_FIT_START_WIDTH;
    /* the one place the fit chooses its target: the control's, as it is drawn now, for the
       column and its headers alike */
    const GFOutputTarget* target = gfTargetOf(control);
    {
      GFScopeExit release([&](bool) {     /* the device context goes back on every way out */
        RestoreDC(dc, saved);
        if (printer) DeleteDC(dc);
        else ReleaseDC(window, dc);
      });
      GFPaintContext paint;
      gfPaintContextInit(&paint, dc, target);
      gfSelectFont(control, ((GFColumnObject*)object)->font, &paint, 0);
      int32_t last = rows < gfRowCount(control) ? rows : gfRowCount(control);
      WCHAR text[GF_FIT_TEXT_MAX];
      for (int32_t r = 1; r <= last; r++) {
        if (gfGetItemString(window, r, column, text, GF_FIT_TEXT_MAX, 0, 0) < 0) continue;
        int32_t w = line_width(dc, text);
        if (w > width) width = w;
      }
      if (control->processing == GF_STYLE_GRID || control->processing == GF_STYLE_CROSSTAB) {
        int32_t w = header_width(control, target, window, dc, object, (last < 0 ? 0 : last) + 1);
        if (w > width) width = w;
      }
      if (extra) {                        /* in the column's font again: headers chose theirs */
        GFPaintContext again;
        gfPaintContextInit(&again, dc, target);
        gfSelectFont(control, ((GFColumnObject*)object)->font, &again, 0);
        width += line_width(dc, extra);
      }
    }
    WCHAR modify[64];
    wsprintfW(modify, u"#%d.width=%ld", (int)column, (long)gfPixelsToUnitsX(control, target, width));
    WCHAR* error = gfModify(window, modify);
    bool refused = error && error[0];
    if (error) gfStgFree(window, error);
    return refused ? GF_BAD_ARGUMENT : 0;  /* a width Modify refuses is not set */
  });
}
