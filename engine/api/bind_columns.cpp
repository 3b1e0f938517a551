/* bind_columns.cpp - the script bindings of column properties: the display format, the
 * validation rule and the code-table entries of a column given by name or number. */
#include "api/binding.h"

#define GF_CODE_TEXT_MAX 256              /* a code-table entry is read 256 characters at most */

/* GetFormat and GetValidate: col. The text as written, empty when the column has none or
 * the read fails. */
static int get_column_text(VmCall* call, int32_t count, const char* method, int (*length)(HWND, int16_t),
                           int (*read)(HWND, int16_t, WCHAR*, int16_t)) {
  return gfBindingRun([&] {
    GFBinding b(call, count, method);
    int16_t column;
    bool ok = b.column(&column) && !b.skip();
    gfBindingReturnText(b, ok ? length(b.window, column) : 0, 32767,
                        [&](WCHAR* text, int16_t max) { return read(b.window, column, text, max); });
    return 1;
  });
}

int GF_GetFormat(VmCall* c, int32_t n) {
  return get_column_text(c, n, "GetFormat", gfGetColumnFormatLength, gfGetColumnFormat);
}
int GF_GetValidate(VmCall* c, int32_t n) {
  return get_column_text(c, n, "GetValidate", gfGetColumnValidationLength, gfGetColumnValidation);
}

/* GetValue: col, integer index. Entry index of the code table, empty when there is none. */
int GF_GetValue(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "GetValue");
    int16_t column;
    int index = 0, null;
    bool ok = b.column(&column);
    if (ok) index = vm_arg_int(call, &null);
    ok = ok && !b.skip();
    gfBindingReturnText(b, ok ? gfGetColumnValueLength(b.window, column, index) : 0, GF_CODE_TEXT_MAX,
                        [&](WCHAR* text, int16_t max) { return gfGetColumnValue(b.window, column, text, max, index); });
    return 1;
  });
}

/* SetFormat and SetValidate: col, string. */
static int set_column_text(VmCall* call, int32_t count, const char* method,
                           int (*set)(HWND, int16_t, const WCHAR*)) {
  return gfBindingRun([&] {
    GFBinding b(call, count, method);
    int16_t column;
    int r = -1;
    if (b.column(&column)) {
      int null;
      WCHAR* text = (WCHAR*)vm_arg_string(call, &null);
      if (!b.skip()) r = set(b.window, column, text);
      vm_mem_free(call->heap, text);
    }
    b.one_or_minus(r);
    return 1;
  });
}

int GF_SetFormat(VmCall* c, int32_t n) { return set_column_text(c, n, "SetFormat", gfSetColumnFormat); }
int GF_SetValidate(VmCall* c, int32_t n) { return set_column_text(c, n, "SetValidate", gfSetColumnValidation); }

/* SetValue: col, integer index, string ("display TAB data", or one text for both). */
int GF_SetValue(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "SetValue");
    int16_t column;
    int r = -1;
    if (b.column(&column)) {
      int null;
      int index = vm_arg_int(call, &null);
      WCHAR* text = (WCHAR*)vm_arg_string(call, &null);
      if (!b.skip()) r = gfSetColumnValue(b.window, column, text, index);
      vm_mem_free(call->heap, text);
    }
    b.one_or_minus(r);
    return 1;
  });
}

/* ClearValues: col. */
int GF_ClearValues(VmCall* call, int32_t count) {
  return gfBindingRun([&] {
    GFBinding b(call, count, "ClearValues");
    int16_t column;
    int r = -1;
    if (b.column(&column) && !b.skip()) r = gfResetColumnValues(b.window, column);
    b.one_or_minus(r);
    return 1;
  });
}
