/* bind_output.cpp - the work of the bindings that print a Gridform, save its rows to a file
 * and import rows: the Save As type of a script mapped to the engine's, the text export's
 * defaults, and the import request built from an optional import type and the range
 * arguments. Their rows are in bind_table.cpp. */
#include "api/binding.h"
#include "model/codes.h"

namespace {

/* Save As types: the script's value and the engine's code (GF_SAVEAS_*); any value not
 * listed goes on as it is. */
constexpr struct {
  int16_t script;
  int16_t engine;
} kSaveAsTypes[] = {{0, 1}, {1, 2}, {2, 3}, {6, 7}, {9, 10}, {10, 11}, {11, 12}, {12, 13}, {13, 14}, {14, 15}};

int engine_save_type(int16_t script) {
  for (const auto& t : kSaveAsTypes)
    if (t.script == script) return t.engine;
  return script;
}

/* The import kinds a script's import type adds to the source bit. */
#define GF_IMPORT_TEXT_KIND 0x100u        /* the import type omitted, or 1: TAB-separated text */
#define GF_IMPORT_OTHER_KIND 0x80u        /* any other import type: alone, no source */
#define GF_IMPORT_ENUM_TYPE 0x4049        /* the script's import-type enumeration */
#define GF_NULL_IMPORT_TYPE (-3)          /* an import's answer for a null import type */

/* Whether an argument of this type is the import type: its own enumeration, or a type code
 * whose two top bits are 10. */
bool is_import_type(uint16_t type) { return type == GF_IMPORT_ENUM_TYPE || (type & 0xC000) == 0x8000; }

/* A number argument read as the VM's declared type says (a long or an integer). */
int32_t read_number(VmCall* call, int* null) {
  const VmValue* v = vm_arg_value(call);
  *null = !v || vm_value_is_null(v);
  call->nulls |= (uint32_t)*null;
  return *null ? 0 : vm_value_to_long(v);
}

/* The shared work of the imports: reads [import type], the source (a text for source bits
 * 2 and 8; the clipboard has none) and the range, each only when the count holds it, then
 * sends the request. */
intptr_t import_rows(VmBindRun& run, uint32_t source) {
  VmCall* call = run.call;
  int32_t left = run.count;
  uint32_t kind = GF_IMPORT_TEXT_KIND;
  if (left > 0 && is_import_type(vm_call_arg(call, call->read - 1)->type)) {
    int null = 0;
    int16_t type = vm_arg_enum(call, &null);
    left--;
    if (null) return GF_NULL_IMPORT_TYPE;
    kind = type == 1 ? GF_IMPORT_TEXT_KIND : type == 2 ? GF_IMPORT_COMMA : GF_IMPORT_OTHER_KIND;
  }
  WCHAR* text = nullptr;
  if (source != GF_IMPORT_CLIPBOARD) {
    if (left <= 0) return GF_FAILED;
    int null = 0;
    text = (WCHAR*)vm_arg_string(call, &null);
    left--;
    if (null) run.null = true;
  }
  bool skip = run.null && !(source == GF_IMPORT_FILE && !text);   /* a null file name asks */
  GFImportRequest request{text, kind == GF_IMPORT_OTHER_KIND ? kind : source | kind, 1, -1, -1, -1, -1};
  int null = 0;
  if (left-- > 0) request.first_row = read_number(call, &null), skip |= null;
  if (left-- > 0) request.last_row = read_number(call, &null), skip |= null;
  if (left-- > 0) {
    intptr_t column = -1;
    if (gfBindingReadColumn(run, 'c', &column)) request.first_source = (int16_t)column;
    else skip = true, left = 0;   /* unresolved: nothing after it is read */
  }
  if (left-- > 0) request.last_source = (int16_t)read_number(call, &null), skip |= null;
  if (left-- > 0) request.first_target = (int16_t)read_number(call, &null), skip |= null;
  run.null |= skip;
  intptr_t answer = -1;
  if (skip || !run.target) {
    answer = -1;
  } else if (source == GF_IMPORT_FILE && (!text || !text[0])) {
    /* no file named: the import asks for one */
    answer = SendMessageW(gfBindingWindow(run), GFM_IMPORT, 0, 0);
  } else {
    answer = gfBindingSend(run, GFM_IMPORT, 0, (LPARAM)&request);
  }
  vm_mem_free(call->heap, text);
  return answer;
}

}  // namespace

/* Print ([boolean cancel dialog]): without the argument no cancel dialog either. */
intptr_t gfBindPrint(VmBindRun& run) {
  bool dialog = run.given(0) && run.arg<int>(0);
  return gfBindingSend(run, GFM_PRINT, dialog ? 0 : 1, 0);
}

intptr_t gfBindPrintCancel(VmBindRun& run) {
  (void)gfBindingSend(run, GFM_PRINTCANCEL);   /* 1 whether or not a print job was running to cancel */
  return 1;
}

/* SaveAs ([string file, save-as type, boolean headings]), each read by the count: without
 * arguments text with headings and no name (the handler asks for one). */
intptr_t gfBindSaveAs(VmBindRun& run) {
  if (run.count == 0) return gfBindingSend(run, GFM_SAVEAS, (WPARAM)(intptr_t)-GF_SAVEAS_TEXT, 0);
  int code = engine_save_type(run.arg<int16_t>(1));
  if (run.arg<int>(2)) code = -code;
  return gfBindingSend(run, GFM_SAVEAS, (WPARAM)(intptr_t)code, (LPARAM)run.arg<const WCHAR*>(0));
}

/* SaveAsAscii ([string file, [separator, [quote, [line end]]]]): a missing or null text
 * takes its default; without a file name nothing is written. */
intptr_t gfBindSaveAsAscii(VmBindRun& run) {
  const WCHAR* file = run.arg<const WCHAR*>(0);
  if (!file) return GF_FAILED;
  const WCHAR* separator = run.arg<const WCHAR*>(1);
  const WCHAR* quote = run.arg<const WCHAR*>(2);
  const WCHAR* line_end = run.arg<const WCHAR*>(3);
  return gfSaveAsAscii(gfBindingWindow(run), file, separator ? separator : u"\t", quote ? quote : u"\"",
                       line_end ? line_end : u"\r\n");
}

intptr_t gfBindImportClipboard(VmBindRun& run) { return import_rows(run, GF_IMPORT_CLIPBOARD); }
intptr_t gfBindImportString(VmBindRun& run) { return import_rows(run, GF_IMPORT_STRING); }
intptr_t gfBindImportFile(VmBindRun& run) { return import_rows(run, GF_IMPORT_FILE); }
