/* datatable.cpp - the plain data table of an HTML page: one bordered TABLE with a heading row
 * of column names and one row per primary row, each item as its type's default text. The page
 * uses it for the presentation styles that have no table layout of their own and for a
 * Gridform without named drawing objects. */
#include "data/records.h"
#include "edit/edit.h"
#include "html/html.h"
#include "html/tabletarget.h"

/* The heading of a column: its name, else its database name after the last full stop, else
 * the whole database name. */
static const WCHAR* heading_of(const GFColumn* column) {
  if (column->name && *column->name) return column->name;
  if (!column->dbname) return u"";
  const WCHAR* after = column->dbname;
  for (const WCHAR* c = column->dbname; *c; c++)
    if (*c == u'.') after = c + 1;
  return *after ? after : column->dbname;
}

bool gfHtmlWriteDataTable(GFControl* control, CGF_HtmlTagWriter* writer, GFWideText* output) {
  GFTable* table = control->table;
  writer->BeginTable(1, nullptr, -1, -1, -1, -1, -1);
  writer->BeginTableRow(nullptr, nullptr);
  for (int16_t c = 1; table && c < table->column_count; c++) {
    writer->BeginHeaderCell(nullptr, nullptr, 0, 0, -1);
    writer->WriteText(heading_of(&table->columns[c]), 0);
    writer->EndHeaderCell();
  }
  writer->EndTableRow();
  bool ok = true;
  const int32_t rows = table ? table->buffers[GF_PRIMARY].count : 0;
  for (int32_t r = 0; r < rows && ok; r++) {
    writer->BeginTableRow(nullptr, nullptr);
    GFRow* row = table->buffers[GF_PRIMARY].rows[r];
    for (int16_t c = 1; c < table->column_count; c++) {
      writer->BeginCell(nullptr, nullptr, 0, 0, -1);
      void* value = gfItemGet(control->heap, table, c, &row->slots[c]);
      WCHAR* text = value ? gfValueToEditText(control, value, table->columns[c].type) : nullptr;
      writer->WriteText(text ? text : u"", 0);
      if (text) vm_mem_free(control->heap, text);
      writer->EndCell();
    }
    writer->EndTableRow();
    ok = !writer->text.failed;
  }
  writer->EndTable();
  writer->Flush(output);
  return ok && !writer->text.failed && !output->failed;
}
