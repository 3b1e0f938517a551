/* bind_columns.cpp - the work of the column-property bindings that read a text: the display
 * format, the validation rule and a code-table entry of a column given by name or number,
 * each copied into a string result. Their rows, and those of the setters, are in
 * bind_table.cpp. */
#include "api/binding.h"

#define GF_CODE_TEXT_MAX 256              /* a code-table entry is read 256 characters at most */

/* GetFormat and GetValidate: col. The text as written, empty when the column has none or
 * the read fails. */
static intptr_t get_column_text(VmBindRun& run, int (*length)(HWND, int16_t),
                                int (*read)(HWND, int16_t, WCHAR*, int16_t)) {
  HWND window = gfBindingWindow(run);
  int16_t column = run.arg<int16_t>(0);
  gfBindingReturnText(run, length(window, column), 32767,
                      [&](WCHAR* text, int16_t max) { return read(window, column, text, max); });
  return 0;
}

intptr_t gfBindGetFormat(VmBindRun& run) {
  return get_column_text(run, gfGetColumnFormatLength, gfGetColumnFormat);
}
intptr_t gfBindGetValidate(VmBindRun& run) {
  return get_column_text(run, gfGetColumnValidationLength, gfGetColumnValidation);
}

/* GetValue: col, integer index. Entry index of the code table, empty when there is none. */
intptr_t gfBindGetValue(VmBindRun& run) {
  HWND window = gfBindingWindow(run);
  int16_t column = run.arg<int16_t>(0);
  int index = run.arg<int16_t>(1);
  gfBindingReturnText(run, gfGetColumnValueLength(window, column, index), GF_CODE_TEXT_MAX,
                      [&](WCHAR* text, int16_t max) { return gfGetColumnValue(window, column, text, max, index); });
  return 0;
}
