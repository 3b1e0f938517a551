/* bind_rows.cpp - the work of the row bindings that is more than one C call: copying and
 * moving rows into the Gridform of another script object, FindRequired writing its three
 * references, the editor's text and the names under the pointer. Their rows, and those of
 * the bindings that send one private message, are in bind_table.cpp. */
#include "api/binding.h"
#include "model/codes.h"

/* RowsCopy and RowsMove: long start, long end, buffer from, object target, long before,
 * buffer to; -1 for a target that is no Gridform. */
static intptr_t rows_move(VmBindRun& run, int mode) {
  HWND into = vm_object_hwnd(run.call, run.arg<VmObject*>(3));
  if (!into) return GF_FAILED;
  return gfRowsMove(gfBindingWindow(run), run.arg<int32_t>(0), run.arg<int32_t>(1), run.arg<int16_t>(2), into,
                    run.arg<int32_t>(4), run.arg<int16_t>(5), mode);
}

intptr_t gfBindRowsCopy(VmBindRun& run) { return rows_move(run, 2); }
intptr_t gfBindRowsMove(VmBindRun& run) { return rows_move(run, 1); }

/* FindRequired: buffer, ref long row, ref integer column, ref string name, boolean
 * updatable only. The search starts at the row and column the references hold; what it
 * found is written back only when it succeeds. */
intptr_t gfBindFindRequired(VmBindRun& run) {
  VmCall* call = run.call;
  VmValue* row_ref = run.arg<VmValue*>(1);
  VmValue* column_ref = run.arg<VmValue*>(2);
  int32_t row = vm_value_to_long(vm_ref_value(row_ref));
  int16_t column = vm_value_to_int(vm_ref_value(column_ref));
  WCHAR name[GF_FIND_REQUIRED_NAME_MAX + 1];
  int r = gfFindRequired(gfBindingWindow(run), run.arg<int16_t>(0), &row, &column, name, run.arg<int>(4));
  if (r == 0) {
    vm_ref_set_long(call, row_ref, row);
    vm_ref_set_int(call, column_ref, column);
    vm_ref_set_string(call, run.arg<VmValue*>(3), name);
  }
  return r;
}

intptr_t gfBindGetText(VmBindRun& run) {
  HWND window = gfBindingWindow(run);
  gfBindingReturnText(run, gfGetCurrentTextLength(window), 32767,
                      [&](WCHAR* text, int16_t max) { return gfGetCurrentText(window, text, max); });
  return 0;
}

/* GetBandAtPointer and GetObjectAtPointer: a name of at most 255 characters. */
static intptr_t at_pointer(VmBindRun& run, int (*read)(HWND, WCHAR*)) {
  WCHAR text[256] = {0};
  if (read(gfBindingWindow(run), text) < 0) text[0] = 0;
  text[255] = 0;
  vm_return_string(run.call, text, run.null, 1);
  return 0;
}

intptr_t gfBindGetBandAtPointer(VmBindRun& run) { return at_pointer(run, gfGetBandUnderMouse); }
intptr_t gfBindGetObjectAtPointer(VmBindRun& run) { return at_pointer(run, gfGetObjectUnderMouse); }
