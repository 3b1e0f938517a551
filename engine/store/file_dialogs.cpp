/* file_dialogs.cpp - the file dialogs of import and Save As: the open-file dialog that makes
 * an import request, the save-file dialog that picks a file and a type, and the hook that
 * both share (GF_ImportDlgProc), which paints them in the button-face colour and shows the
 * control's help for them. Both run on the virtual machine's file dialogs (VmOpenFileName). */
#include "store/store.h"

#include "edit/edit.h"
#include "model/events.h"
#include "qxvm25_export.h"
#include "qxvm25_window.h"
#include "view/paint.h"
#include "view/view.h"

#define FILE_NAME_CHARS 256               /* the file and file-title buffers */
#define FILE_RECORD_SIZE 76               /* the open-file record on the device */
#define IMPORT_DIALOG_FLAGS (VM_OFN_FILEMUSTEXIST | VM_OFN_EXTENSIONDIFFERENT | VM_OFN_ENABLEHOOK)
#define SAVEAS_DIALOG_FLAGS (VM_OFN_OVERWRITEPROMPT | VM_OFN_HIDEREADONLY | VM_OFN_ENABLEHOOK)
#define SAVEAS_FILTER_CHARS 1024          /* the Save As filter, at most */

static const WCHAR kPairProperty[] = u"PIMPORTDLG";   /* the hook's {control, brush} */

/* What the hook keeps on the dialog window. */
struct GFImportDialogPair {
  GFControl* control;
  HBRUSH brush;
  int help;                               /* GF_HELP_IMPORTFILE or GF_HELP_SAVEAS */
};

/* Frees the pair of a dialog: its brush, the property and the block. */
static void free_pair(HWND window) {
  auto* pair = (GFImportDialogPair*)vm_get_prop(window, kPairProperty);
  if (!pair) return;
  DeleteObject(pair->brush);
  vm_remove_prop(window, kPairProperty);
  LocalFree(pair);
}

/* Makes the pair of a dialog from its record; a window that cannot hold it gets none. */
static void keep_pair(HWND window, const VmOpenFileName* record) {
  auto* pair = (GFImportDialogPair*)LocalAlloc(LPTR, sizeof(GFImportDialogPair));
  if (!pair) return;
  pair->control = record ? (GFControl*)record->custom_data : nullptr;
  pair->brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  /* the control keeps a help topic for each dialog; only the open dialog needs a file */
  pair->help = record && (record->flags & VM_OFN_FILEMUSTEXIST) ? GF_HELP_IMPORTFILE : GF_HELP_SAVEAS;
  if (!vm_set_prop(window, kPairProperty, pair)) {
    DeleteObject(pair->brush);
    LocalFree(pair);
  }
}

UINT_PTR GF_ImportDlgProc(HWND window, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG:
      keep_pair(window, (const VmOpenFileName*)lp);
      vm_init_dialog(window);
      return 0;
    case WM_NOTIFY: {                     /* the help notice, then as the colour messages */
      auto* pair = (GFImportDialogPair*)vm_get_prop(window, kPairProperty);
      if (lp && ((const NMHDR*)lp)->code == (UINT)VM_CDN_HELP && pair && pair->control)
        gfShowHelp(pair->control, pair->control->help_texts[pair->help]);
    }
      [[fallthrough]];
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC: {
      auto* pair = (GFImportDialogPair*)vm_get_prop(window, kPairProperty);
      if (message != WM_NOTIFY) SetBkColor((HDC)wp, GetSysColor(COLOR_BTNFACE));
      return pair ? (UINT_PTR)pair->brush : 0;
    }
    case WM_COMMAND:
      if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) free_pair(window);
      return 0;
    case WM_DESTROY:
      free_pair(window);
      return 1;
  }
  return 0;
}

/* Replaces every sep in text by NUL (the filter form of the file dialogs). */
static void split_filter(WCHAR* text, WCHAR sep) {
  for (WCHAR* p = text; *p; p++)
    if (*p == sep) *p = 0;
}

/* The record both dialogs start from: owner the control's top-level window, the engine's
 * module, the hook with the control as its custom data, Help when the control has help. */
static VmOpenFileName dialog_record(GFControl* control, const WCHAR* filter, WCHAR* file, WCHAR* file_title,
                                    DWORD flags) {
  GFControlState* state = gfControlState(control);
  VmOpenFileName r{};
  r.size = FILE_RECORD_SIZE;
  r.owner = state && state->window ? gfTopLevelWindow(state->window, 0) : nullptr;
  r.instance = gfLibrary.module;
  r.filter = filter;
  r.file = file;
  r.max_file = FILE_NAME_CHARS;
  r.file_title = file_title;
  r.max_file_title = FILE_NAME_CHARS;
  r.flags = flags | (control->help_texts[GF_HELP_FILE] ? VM_OFN_SHOWHELP : 0);
  r.custom_data = (LPARAM)control;
  r.hook = GF_ImportDlgProc;
  return r;
}

GFImportRequest* gfImportFileDialog(GFControl* control) {
  WCHAR filter[GF_MESSAGE_MAX + 2] = {0};
  gfLoadString(GF_MSG_IMPORT_FILTER, filter, GF_MESSAGE_MAX + 1);
  split_filter(filter, u'\t');
  WCHAR title[GF_MESSAGE_MAX + 1] = {0};
  gfLoadString(GF_MSG_SELECT_IMPORT_FILE, title, GF_MESSAGE_MAX + 1);
  WCHAR file[FILE_NAME_CHARS] = {0}, file_title[FILE_NAME_CHARS] = {0};
  VmOpenFileName r = dialog_record(control, filter, file, file_title, IMPORT_DIALOG_FLAGS);
  r.title = title;
  r.initial_dir = u"";
  r.default_extension = u"*.txt";
  int chosen = vm_get_open_file_name(&r);
  if (!chosen) return nullptr;
  auto* request = (GFImportRequest*)vm_mem_alloc(control->heap, sizeof(GFImportRequest), 0);
  WCHAR* name = vm_mem_strdup(control->heap, file, 0);
  if (!request || !name) {
    vm_mem_free(control->heap, request);
    vm_mem_free(control->heap, name);
    return nullptr;
  }
  *request = GFImportRequest{name, GF_IMPORT_FILE_BY_NAME, 1, 0, 1, 0, 1};
  return request;
}

void gfImportRequestFree(GFControl* control, GFImportRequest* request) {
  if (!request) return;
  vm_mem_free(control->heap, (void*)request->text);
  vm_mem_free(control->heap, request);
}

/* The Save As dialog's entries (1-based, the order of its filter) and the type and writer
 * flags each stands for; a later entry means text with headings. */
static const struct {
  int type;
  uint32_t flags;
} kSaveAsEntries[] = {
    {GF_SAVEAS_CSV, 0},                                    /* 1 CSV */
    {GF_SAVEAS_CSV, VM_EXPORT_HEADINGS},                   /* 2 CSV with headers */
    {GF_SAVEAS_DIF, 0},                                    /* 3 DIF */
    {GF_SAVEAS_EXCEL, 0},                                  /* 4 Excel */
    {GF_SAVEAS_EXCEL, VM_EXPORT_HEADINGS},                 /* 5 Excel with headers */
    {GF_SAVEAS_EXCEL5, VM_EXPORT_EXCEL5},                                /* 6 Excel5 */
    {GF_SAVEAS_EXCEL5, VM_EXPORT_EXCEL5 | VM_EXPORT_HEADINGS},           /* 7 Excel5 with headers */
    {GF_SAVEAS_HTML_TABLE, 0},                             /* 8 HTML Table */
    {GF_SAVEAS_SQL, 0},                                    /* 9 SQL */
    {GF_SAVEAS_TEXT, 0},                                   /* 10 Text */
    {GF_SAVEAS_TEXT, VM_EXPORT_HEADINGS},                  /* 11 Text with headers */
};
static const int kSaveAsEntryCount = (int)(sizeof kSaveAsEntries / sizeof kSaveAsEntries[0]);

/* The entry preselected for a type (negative: with headings): the entry of that type with
 * the same headings, else the one of the type (DIF, SQL and the HTML table have one only),
 * else text with headings. */
static DWORD preselected_entry(int type) {
  uint32_t headings = type < 0 ? VM_EXPORT_HEADINGS : 0;
  int kind = type < 0 ? -type : type;
  int found = 0;
  for (int i = kSaveAsEntryCount; i >= 1; i--) {
    if (kSaveAsEntries[i - 1].type != kind) continue;
    if (!found || (kSaveAsEntries[i - 1].flags & VM_EXPORT_HEADINGS) == headings) found = i;
  }
  return found ? (DWORD)found : (DWORD)kSaveAsEntryCount;
}

int gfSaveAsDialog(GFControl* control, WCHAR* name, int* type, uint32_t* flags) {
  WCHAR filter[SAVEAS_FILTER_CHARS + 1] = {0};
  gfLoadString(GF_MSG_SAVEAS_FILTER, filter, SAVEAS_FILTER_CHARS);
  split_filter(filter, u'|');
  WCHAR file[FILE_NAME_CHARS] = {0}, file_title[FILE_NAME_CHARS] = {0}, folder[FILE_NAME_CHARS] = {0};
  lstrcpynW(file, name, FILE_NAME_CHARS);
  lstrcpynW(folder, name, FILE_NAME_CHARS);
  WCHAR* cut = folder;                    /* the folder: the name cut at its last "\" or "/" */
  for (WCHAR* p = folder; *p; p++)
    if (*p == u'\\' || *p == u'/') cut = p;
  *cut = 0;
  VmOpenFileName r = dialog_record(control, filter, file, file_title, SAVEAS_DIALOG_FLAGS);
  r.initial_dir = folder;
  r.default_extension = u"*.*";
  r.filter_index = preselected_entry(*type);

  GFControlState* state = gfControlState(control);
  HWND window = state ? state->window : nullptr;
  HWND focus = GetFocus();
  HWND popup = window ? gfTopLevelWindow(window, 1) : nullptr;
  if (popup) EnableWindow(popup, FALSE);
  int chosen = vm_get_save_file_name(&r);
  if (popup) EnableWindow(popup, TRUE);
  if (focus) SetFocus(focus);
  if (!chosen) return 0;
  lstrcpynW(name, file, FILE_NAME_CHARS);
  int entry = (int)r.filter_index;
  bool known = entry >= 1 && entry <= kSaveAsEntryCount;
  *type = known ? kSaveAsEntries[entry - 1].type : GF_SAVEAS_TEXT;
  *flags = known ? kSaveAsEntries[entry - 1].flags : VM_EXPORT_HEADINGS;
  return 1;
}
