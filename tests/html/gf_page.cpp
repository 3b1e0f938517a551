/* gf_page.cpp - writes the interactive page of the HTMLGF fixture as a UTF-8 page for the
 * browser tests, and the engine's rows as JSON beside it: html_gf_page OUT.html OUT.json. The
 * page comes from the real entry, settings, generator, table target and client script. */
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "data/records.h"
#include "expr/expr.h"

#include "html/gf_fixture.h"
#include "html/html.h"

// Compiles the fixture's control, makes its page once through gfGenerateHtmlPage and writes two
// files: the page, with the head and body parts set into a small HTML frame, and a JSON text with
// the rows and a validation message. The JSON is read from the same control and written only when
// the page was made and saved. Head and body go back to the control's heap before the control is
// freed. The exit code is 2 for missing arguments and 1 for a failure.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: html_gf_page OUT.html OUT.json\n");
    return 2;
  }
  GFControl* control = gf_control();
  if (!control) {
    std::fprintf(stderr, "html_gf_page: the definition does not compile\n");
    return 1;
  }
  WCHAR *head = nullptr, *body = nullptr;
  int32_t head_capacity = 0, head_length = 0, body_capacity = 0, body_length = 0;
  int answer = gfGenerateHtmlPage(control, 0, 0, control->heap, control->group, &head, &head_capacity, &head_length,
                                  &body, &body_capacity, &body_length);
  if (answer == 0) {
    std::ofstream out(argv[1], std::ios::binary);
    out << "<!DOCTYPE html>\r\n<HTML><HEAD><META CHARSET=\"utf-8\"><TITLE>orders</TITLE>"
        << (head ? narrow(head) : std::string()) << "</HEAD><BODY>\r\n"
        << (body ? narrow(body) : std::string()) << "</BODY></HTML>\r\n";
    // An open that failed also shows here, since the stream stays failed through the writes.
    if (!out) answer = -1;
  }
  if (answer == 0) {
    /* {"rowCount": n, "rows": [[values by column], ...]}: numbers, texts, dates as yyyy-mm-dd */
    GFTable* table = control->table;
    std::string json = "{\"rowCount\": " + std::to_string(table->buffers[GF_PRIMARY].count) + ", \"rows\": [";
    for (int32_t r = 0; r < table->buffers[GF_PRIMARY].count; r++) {
      GFRow* row = table->buffers[GF_PRIMARY].rows[r];
      json += r ? ", [" : "[";
      // Columns are numbered from 1, so column_count is one more than the last column's number.
      for (int c = 1; c < table->column_count; c++) {
        void* value = gfItemGet(control->heap, table, c, &row->slots[c]);
        char text[64];
        if (c > 1) json += ", ";
        if (!value) json += "null";
        else if (table->columns[c].type == GF_TYPE_CHAR) {
          json += "\"";
          for (const WCHAR* p = (const WCHAR*)value; *p; p++) {
            // Each UTF-16 unit is written as an escape, so the quotes in the second name and the
            // U+2028 in the third need no handling of their own.
            std::snprintf(text, sizeof text, "\\u%04x", (unsigned)*p);
            json += text;
          }
          json += "\"";
        } else if (table->columns[c].type == GF_TYPE_DATE) {
          const GFDateTime* d = (const GFDateTime*)value;
          // The year is held from 1900 and the month from 0: 124, 2, 5 comes out as 2024-03-05.
          std::snprintf(text, sizeof text, "\"%04d-%02d-%02d\"", d->year + 1900, d->month + 1, d->day);
          json += text;
        } else {
          // Seventeen significant digits give back the same double when the text is read again.
          std::snprintf(text, sizeof text, "%.17g", gfItemToNumber(value, table->columns[c].type));
          json += text;
        }
        gfItemRelease(control->heap, table, c, &row->slots[c], value);
      }
      json += "]";
    }
    json += "], \"message\": \"";
    GFEvalContext ctx = gfEvalRow(control, 0);
    WCHAR* message = gfEvalAttrText(&ctx, table->columns[2].validation_msg);
    for (const WCHAR* p = message; p && *p; p++) {
      char text[8];
      std::snprintf(text, sizeof text, "\\u%04x", (unsigned)*p);
      json += text;
    }
    vm_mem_free(control->heap, message);
    json += "\"}\n";
    std::ofstream out(argv[2], std::ios::binary);
    out << json;
    if (!out) answer = -1;
  }
  vm_mem_free(control->heap, head);
  vm_mem_free(control->heap, body);
  gfFreeControl(control);
  if (answer != 0) std::fprintf(stderr, "html_gf_page: the page was not made (%d)\n", answer);
  return answer == 0 ? 0 : 1;
}
