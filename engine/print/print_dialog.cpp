/* print_dialog.cpp - the engine's own print dialog (dialog 3502): printer, copies, all pages,
 * the current page or a list of pages, odd or even pages, collation and print to file. OK
 * writes the choices into the control as Modify texts that leave the definition's modified
 * mark as it was; print to file then asks for the file's name. */
#include <string>

#include "print/print_internal.h"
#include "props/props.h"
#include "qxvm25_window.h"

#define PRINT_DIALOG 3502                 /* the dialog's template */
#define ID_PRINTER 3110                   /* static: the printer's name */
#define ID_COPIES 3111                    /* edit: copies */
#define ID_ALL 3112                       /* radio buttons of the page range */
#define ID_CURRENT 3113
#define ID_PAGES 3114
#define ID_PAGE_LIST 3115                 /* edit: pages and ranges */
#define ID_INCLUDE 3116                   /* list: all, even or odd pages */
#define ID_SETUP 3117                     /* button: the printer set-up */
#define ID_TO_FILE 3119                   /* check box: print to file */
#define ID_COLLATE 3120                   /* check box: collate copies */
#define EDIT_CHANGED 0x300                /* EN_CHANGE: the text of an edit changed */
#define STATE_PROPERTY u"PPRINTDLG"       /* the dialog's state on the dialog window */
#define STATE_BLOCK_FLAGS 2               /* LocalAlloc flags of the property's block */
#define PAGE_TEXT_CHARS 200               /* pages typed, at most */
#define ROW_TEXT_CHARS 30                 /* the first row on the page, described */
#define FILE_NAME_CHARS 256
#define FILE_DIALOG_FLAGS 0x883Eu         /* overwrite prompt, hook, no read-only box ... */
#define FILE_RECORD_SIZE 76

/* The dialog's state, on the stack of gfPrintDialog while the dialog runs. */
struct GFPrintDialogState {
  GFControl* control;
  HWND window;                            /* the control's window */
  int32_t to_file;                        /* print to file was checked at OK */
  int32_t preview;                        /* the control previews: the current page may print */
};

/* ---- The template ------------------------------------------------------------------------- */

/* Registers dialog 3502 with the engine's module (once), its range choice a list box. */
static void register_print_dialog() {
  static const bool registered = [] {
    static const QxDialogItem items[] = {
        {u"static", u"Printer:", 0, 8, 8, 60, 16, -1},
        {u"static", u"", 0, 70, 8, 250, 16, ID_PRINTER},
        {u"button", u"Prin&ter...", BS_PUSHBUTTON | WS_TABSTOP, 330, 4, 90, 24, ID_SETUP},
        {u"static", u"Page Range", 0, 8, 32, 300, 16, -1},
        {u"button", u"&All", BS_AUTORADIOBUTTON | WS_TABSTOP, 16, 50, 120, 18, ID_ALL},
        {u"button", u"Curr&ent Page", BS_AUTORADIOBUTTON, 16, 72, 120, 18, ID_CURRENT},
        {u"button", u"Pa&ges:", BS_AUTORADIOBUTTON, 16, 94, 70, 18, ID_PAGES},
        {u"edit", u"", WS_BORDER | WS_TABSTOP, 90, 92, 200, 20, ID_PAGE_LIST},
        {u"static", u"Enter page numbers and/or page ranges separated by commas. For example, 2,5,8-10 ",
         0, 16, 116, 284, 36, -1},
        {u"static", u"Copies:", 0, 320, 40, 60, 16, -1},
        {u"edit", u"1", WS_BORDER | WS_TABSTOP | ES_NUMBER, 380, 38, 40, 20, ID_COPIES},
        {u"button", u"Collate Cop&ies", BS_AUTOCHECKBOX | WS_TABSTOP, 320, 66, 110, 18, ID_COLLATE},
        {u"button", u"Print to Fi&le", BS_AUTOCHECKBOX | WS_TABSTOP, 320, 90, 110, 18, ID_TO_FILE},
        {u"static", u"P&rint:", 0, 8, 166, 50, 16, -1},
        {u"listbox", u"", WS_BORDER | WS_TABSTOP | LBS_NOTIFY, 60, 164, 160, 56, ID_INCLUDE},
        {u"button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 250, 196, 80, 24, IDOK},
        {u"button", u"Cancel", BS_PUSHBUTTON | WS_TABSTOP, 340, 196, 80, 24, IDCANCEL},
    };
    QxDialogTemplate t{u"Print", DS_MODALFRAME, 20, 20, 440, 230, items, (int)(sizeof items / sizeof items[0])};
    qx_module_add_dialog(gfLibrary.module, PRINT_DIALOG, &t);
    return true;
  }();
  (void)registered;
}

/* ---- Modify texts ------------------------------------------------------------------------- */

void gfPrintDlgApplyModify(GFPrintDialogState* state, const WCHAR* text) {
  gfModifyKeepModified(state->control, text);
}

/* Applies name='text' with text quoted for the Modify language: every quote, tilde and line
 * break escaped, so that the text arrives as typed and never ends the string early. */
static void apply_quoted(GFPrintDialogState* state, const WCHAR* name, const WCHAR* text) {
  std::u16string statement = name;
  statement += u"='";
  for (const WCHAR* p = text; *p; p++) {
    if (*p == u'\'') statement += u"~'";
    else if (const WCHAR* pair = gfSyntaxEscapeOf(*p)) statement += pair;
    else statement += *p;
  }
  statement += u"'";
  gfPrintDlgApplyModify(state, statement.c_str());
}

/* A described value of the control: a new heap text (freed by the caller), NULL when
 * Describe gave none or failed. */
static WCHAR* described(GFControl* control, const WCHAR* request) {
  WCHAR* text = gfDescribeRun(control, request);
  if (text && (!text[0] || text[lstrlenW(text) - 1] == u'!')) {
    vm_mem_free(control->heap, text);
    return nullptr;
  }
  return text;
}

/* A text as a whole unsigned number; false for anything else (an empty text included). */
static bool read_count(const WCHAR* text, int32_t* out) {
  int64_t n = 0;
  if (!text[0]) return false;
  for (const WCHAR* p = text; *p; p++) {
    if (*p < u'0' || *p > u'9') return false;
    n = n * 10 + (*p - u'0');
    if (n > INT32_MAX) return false;
  }
  *out = (int32_t)n;
  return true;
}

/* The page that shows the preview's first row: "1" when Describe cannot tell the row. */
static void current_page(GFControl* control, WCHAR* page, int size) {
  int32_t row = 1;
  if (WCHAR* text = described(control, u"gridform.firstrowonpage")) {
    WCHAR first[ROW_TEXT_CHARS + 1];
    lstrcpynW(first, text, ROW_TEXT_CHARS + 1);
    if (!read_count(first, &row)) row = 1;
    vm_mem_free(control->heap, text);
  }
  WCHAR request[64];
  qx_snprintfW(request, 64, u"evaluate('page()', %ld)", row);
  lstrcpynW(page, u"1", size);
  if (WCHAR* text = described(control, request)) {
    lstrcpynW(page, text, size);
    vm_mem_free(control->heap, text);
  }
}

int gfPrintDlgApply(HWND dialog, GFPrintDialogState* state) {
  GFControl* control = state->control;
  WCHAR text[PAGE_TEXT_CHARS + 1];
  WCHAR statement[80];
  GetDlgItemTextW(dialog, ID_COPIES, text, PAGE_TEXT_CHARS + 1);
  int32_t copies = 1;
  if (!read_count(text, &copies) || copies > INT16_MAX) copies = 1;   /* not a number: one copy */
  qx_snprintfW(statement, 80, u"gridform.print.copies=%ld", copies);
  gfPrintDlgApplyModify(state, statement);
  gfPrintDlgApplyModify(state, vm_is_dlg_button_checked(dialog, ID_COLLATE) ? u"gridform.print.collate=yes"
                                                                           : u"gridform.print.collate=no");
  if (vm_is_dlg_button_checked(dialog, ID_ALL)) {
    gfPrintDlgApplyModify(state, u"gridform.print.page.range=''");
  } else if (vm_is_dlg_button_checked(dialog, ID_CURRENT)) {
    current_page(control, text, PAGE_TEXT_CHARS + 1);
    apply_quoted(state, u"gridform.print.page.range", text);
  } else {
    GetDlgItemTextW(dialog, ID_PAGE_LIST, text, PAGE_TEXT_CHARS + 1);
    apply_quoted(state, u"gridform.print.page.range", text);
  }
  state->to_file = vm_is_dlg_button_checked(dialog, ID_TO_FILE) ? 1 : 0;
  LRESULT include = SendDlgItemMessageW(dialog, ID_INCLUDE, LB_GETCURSEL, 0, 0);
  qx_snprintfW(statement, 80, u"gridform.print.page.rangeinclude=%ld", (int32_t)(include < 0 ? 0 : include));
  gfPrintDlgApplyModify(state, statement);
  return 1;
}

/* ---- The dialog procedure ----------------------------------------------------------------- */

/* Shows the control's printer (Describe of gridform.printer; "?" for the default one). */
static void show_printer(HWND dialog, GFControl* control) {
  WCHAR* printer = gfDescribeRun(control, u"gridform.printer");
  SetDlgItemTextW(dialog, ID_PRINTER, printer ? printer : u"");
  vm_mem_free(control->heap, printer);
}

/* Checks one radio button of first .. last and clears the others. */
static void check_radio(HWND dialog, int first, int last, int chosen) {
  for (int id = first; id <= last; id++) vm_check_dlg_button(dialog, id, id == chosen ? BST_CHECKED : BST_UNCHECKED);
}

static void init_dialog(HWND dialog, GFPrintDialogState* state) {
  GFControl* control = state->control;
  HLOCAL block = LocalAlloc(STATE_BLOCK_FLAGS, sizeof(GFPrintDialogState*));
  if (block) {
    *(GFPrintDialogState**)block = state;
    vm_set_prop(dialog, STATE_PROPERTY, (HANDLE)block);
  }
  gfPrintDlgApplyModify(state, u"gridform.print.filename=''");
  show_printer(dialog, control);
  SetDlgItemTextW(dialog, ID_COPIES, u"1");
  check_radio(dialog, ID_ALL, ID_PAGES, ID_ALL);
  vm_check_dlg_button(dialog, ID_COLLATE, BST_CHECKED);
  static const int include_texts[] = {GF_MSG_ALL_PAGES, GF_MSG_EVEN_PAGES, GF_MSG_ODD_PAGES};
  for (int number : include_texts) {
    WCHAR entry[GF_MESSAGE_MAX + 1];
    if (gfLoadString(number, entry, GF_MESSAGE_MAX + 1) > 0)
      SendDlgItemMessageW(dialog, ID_INCLUDE, LB_ADDSTRING, 0, (LPARAM)entry);
  }
  SendDlgItemMessageW(dialog, ID_INCLUDE, LB_SETCURSEL, 0, 0);
  WCHAR* preview = described(control, u"gridform.print.preview");
  state->preview = preview && lstrcmpiW(preview, u"no") != 0 ? 1 : 0;
  if (preview) vm_mem_free(control->heap, preview);
  if (!state->preview) EnableWindow(GetDlgItem(dialog, ID_CURRENT), FALSE);
  vm_init_dialog(dialog);
}

/* Ends the dialog with result, its state property removed and freed. */
static void end_dialog(HWND dialog, INT_PTR result) {
  if (HANDLE block = vm_remove_prop(dialog, STATE_PROPERTY)) LocalFree((HLOCAL)block);
  EndDialog(dialog, result);
}

INT_PTR gfPrintDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    init_dialog(dialog, (GFPrintDialogState*)lp);
    return 1;
  }
  if (message != WM_COMMAND) return 0;
  HANDLE block = vm_get_prop(dialog, STATE_PROPERTY);
  GFPrintDialogState* state = block ? *(GFPrintDialogState**)block : nullptr;
  if (!state) return 0;
  switch (LOWORD(wp)) {
    case IDOK:
      gfPrintDlgApply(dialog, state);
      end_dialog(dialog, 1);
      return 1;
    case IDCANCEL:
      end_dialog(dialog, 0);
      return 1;
    case ID_PAGE_LIST:
      if (HIWORD(wp) == EDIT_CHANGED) check_radio(dialog, ID_ALL, ID_PAGES, ID_PAGES);   /* typing chooses the list */
      return 1;
    case ID_SETUP:
      vm_pdc_setup_dialog(dialog);
      show_printer(dialog, state->control);
      return 1;
    default: return 0;
  }
}

/* ---- Print to file ------------------------------------------------------------------------ */

UINT_PTR GF_Print_Filename_Proc(HWND dialog, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) vm_init_dialog(dialog);
  return 0;
}

int gfPrintFilePrompt(GFControl* control, HWND owner, WCHAR* name) {
  WCHAR filter[GF_MESSAGE_MAX + 2] = {0};
  WCHAR title[GF_MESSAGE_MAX + 1] = {0};
  int length = gfLoadString(GF_MSG_PRINT_FILTER, filter, GF_MESSAGE_MAX + 1);
  for (int i = 0; i < length; i++)
    if (filter[i] == u'\t') filter[i] = 0;    /* pairs of texts, each ending in a zero */
  gfLoadString(GF_MSG_PRINT_TO_FILE, title, GF_MESSAGE_MAX + 1);
  WCHAR file_title[FILE_NAME_CHARS] = {0};
  name[0] = 0;
  VmOpenFileName record{};
  record.size = FILE_RECORD_SIZE;
  record.owner = owner;
  record.instance = gfLibrary.module;
  record.filter = filter;
  record.file = name;
  record.max_file = FILE_NAME_CHARS;
  record.file_title = file_title;
  record.max_file_title = FILE_NAME_CHARS;
  record.initial_dir = u"*.prn";
  record.title = title;
  record.flags = FILE_DIALOG_FLAGS;
  record.extension_offset = 3;
  record.hook = GF_Print_Filename_Proc;
  (void)control;
  return vm_get_save_file_name(&record) ? 1 : 0;
}

int gfPrintDialog(GFControl* control, HWND window) {
  register_print_dialog();
  GFPrintDialogState state{control, window, 0, 0};
  INT_PTR result = vm_dialog_box_param(gfLibrary.module, MAKEINTRESOURCEW(PRINT_DIALOG), window, gfPrintDlgProc,
                                       (LPARAM)&state);
  if (result != 1) return 0;
  if (!gfControlAlive(control)) return 0;
  if (state.to_file) {
    WCHAR name[FILE_NAME_CHARS];
    if (!gfPrintFilePrompt(control, window, name)) return 0;   /* no file: no print */
    apply_quoted(&state, u"gridform.print.filename", name);
  }
  return 1;
}

void gfInstallPrintDialog(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.print_dialog = gfPrintDialog;
  gfSetWindowSeam(&seam);
}
