/* matrix_rows.cpp - writes the table rows of one band's cell matrix for one data row: a TR per
 * matrix row, a TD (TH in the frame of the page) per object with the matrix's column and row
 * spans, an empty TD per empty cell, nothing for a covered cell. What goes inside an object's
 * cell is the caller's (the HTML generator's form controls and texts). */
#include "html/tabletarget.h"

#include "model/objects.h"

void gfHtmlWriteMatrixRows(CGF_HtmlTagWriter* writer, const GFHtmlCellGrid* grid,
                           const std::vector<GFHtmlLayoutEntry*>& entries, GFHtmlCellStyle* band_style, int frame,
                           const GFHtmlCellWriter& write_cell) {
  for (int32_t r = 0; r < grid->rows; r++) {
    writer->BeginTableRow(nullptr, band_style);
    writer->NewLine();
    for (int32_t c = 0; c < grid->columns; c++) {
      int32_t cell = gfHtmlCell(grid, r, c);
      if (cell == GF_CELL_SPAN_LEFT || cell == GF_CELL_SPAN_ABOVE) {
        writer->NewLine();
        continue;
      }
      writer->WriteRaw(u"    ");
      if (cell <= 0 || cell > (int32_t)entries.size()) {
        writer->BeginCell(nullptr, nullptr, 0, 0, -1);
        writer->EndCell();
        writer->NewLine();
        continue;
      }
      const GFHtmlLayoutEntry* e = entries[(size_t)cell - 1];
      GFHtmlCellStyle style;
      gfItemFormatContextInit(&style);
      /* the caller fills the style and answers whether the object has anything to show (a
         copy past the last row has not: its cell stays empty, spans kept) */
      bool shown = write_cell(e->object, &style, nullptr);
      GFHtmlCellStyle* cell_style = shown && e->object->type != GF_OBJ_BUTTON ? &style : nullptr;
      int column_span = e->end_column - e->first_column, row_span = e->end_row - e->first_row;
      if (frame) writer->BeginHeaderCell(nullptr, cell_style, column_span, row_span, -1);
      else writer->BeginCell(nullptr, cell_style, column_span, row_span, -1);
      if (shown) write_cell(e->object, &style, writer);
      if (frame) writer->EndHeaderCell();
      else writer->EndCell();
      writer->NewLine();
    }
    writer->EndTableRow();
    writer->NewLine();
  }
}
