/* expr_dialog.cpp - the Modify Expression dialog (template 18): the expression in an edit,
 * the Gridform's columns and the function prototypes in two lists, operator buttons that
 * insert at the caret and select the placeholder to type over, and verifying by compiling
 * the text for the control (as a boolean in the validation-rule form). */
#include <string>

#include "data/crosstab_source.h"
#include "edit/dialogs.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "qxvm25_window.h"

#define GF_EXPR_EDIT 110                  /* the expression */
#define GF_EXPR_VERIFY 111                /* Verify */
#define GF_EXPR_COLUMNS 112               /* the columns list */
#define GF_EXPR_FUNCTIONS 113             /* the function prototypes list */
#define GF_EXPR_HELP 122                  /* Help */
#define GF_EXPR_PROPERTY u"CMPDILOG"      /* the dialog's record under this window property */
#define GF_EXPR_GREY 0xC0C0C0             /* the dialog's background */

/* What one run of the dialog works on (control heap, for the dialog's lifetime). */
struct GFExprDialogRecord {
  GFControl* control;
  GFTable* table;                         /* whose columns the list offers */
  const WCHAR* caption;                   /* NULL: the template's */
  WCHAR** text;                           /* in: the caller's text (may be NULL); out: accepted */
  WCHAR* accepted;                        /* the accepted text (control heap); NULL none */
  int allow_empty;                        /* an empty text is valid and gives no text */
  int validation;                         /* compiled as a boolean (validation rule) */
};

#define LIST_STYLE (LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP)

static const GFDialogItem expression_items[] = {
    {u"static", u"&Expression:", 0, 7, 6, 286, 12, -1},
    {u"edit", u"", ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL | WS_BORDER | WS_TABSTOP, 7, 24, 286, 70, GF_EXPR_EDIT},
    {u"button", u"&Verify", WS_TABSTOP, 300, 48, 40, 14, GF_EXPR_VERIFY},
    {u"button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 300, 9, 40, 14, IDOK},
    {u"button", u"Cancel", WS_TABSTOP, 300, 28, 40, 14, IDCANCEL},
    {u"static", u"Functions:", 0, 50, 99, 45, 9, -1},
    {u"listbox", u"", LIST_STYLE | LBS_SORT, 50, 111, 90, 65, GF_EXPR_FUNCTIONS},
    {u"listbox", u"", LIST_STYLE, 153, 111, 190, 65, GF_EXPR_COLUMNS},
    {u"button", u"+", WS_TABSTOP, 6, 111, 14, 14, 114},
    {u"button", u"-", WS_TABSTOP, 26, 111, 14, 14, 115},
    {u"button", u"*", WS_TABSTOP, 6, 136, 14, 14, 117},
    {u"button", u"/", WS_TABSTOP, 26, 136, 14, 14, 118},
    {u"button", u"(", WS_TABSTOP, 6, 161, 14, 14, 116},
    {u"button", u")", WS_TABSTOP, 26, 161, 14, 14, 119},
    {u"button", u"&Help", WS_TABSTOP, 300, 68, 40, 14, GF_EXPR_HELP},
    {u"static", u"Columns:", 0, 153, 99, 45, 10, -1},
};
static const GFDialogTemplate expression_template = {
    GF_DIALOG_EXPRESSION, u"Modify Expression", 350, 181, expression_items,
    sizeof expression_items / sizeof expression_items[0]};

/* The texts the operator buttons insert, by control id. */
static const struct { int id; const WCHAR* text; } operators[] = {
    {114, u" + "}, {115, u" - "}, {117, u" * "}, {118, u" / "}, {116, u" ( "}, {119, u" ) "},
};

static GFExprDialogRecord* record_of(HWND dialog) {
  return (GFExprDialogRecord*)vm_get_prop(dialog, GF_EXPR_PROPERTY);
}

/* The text of a window as a string. */
static std::u16string window_text(HWND window) {
  int length = GetWindowTextLengthW(window);
  std::u16string text((size_t)length + 1, u'\0');
  GetWindowTextW(window, text.data(), length + 1);
  text.resize((size_t)lstrlenW(text.c_str()));
  return text;
}

GFTable* gfDialogColumnTable(GFControl* control) {
  if (control->processing == GF_STYLE_CROSSTAB)
    if (GFCrosstabObject* crosstab = gfFindCrosstabObject(control); crosstab && crosstab->source_table)
      return crosstab->source_table;
  return control->table;
}

/* Lists the stored, bound columns that are no blobs, in column order: a column by its name,
 * an unnamed one as "#n". The item data is the column's number. */
static void fill_columns(HWND list, const GFTable* table) {
  if (!table) return;
  for (int n = 1; n < table->column_count; n++) {
    const GFColumn* column = &table->columns[n];
    if (!gfIsBoundColumn(column)) continue;
    WCHAR number[16];
    const WCHAR* shown = column->name;
    if (!shown || !*shown) wsprintfW(number, u"#%d", n), shown = number;
    LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)shown);
    if (at >= 0) SendMessageW(list, LB_SETITEMDATA, (WPARAM)at, n);
  }
}

static void fill_functions(HWND list) {
  WCHAR text[GF_EXPR_PROTOTYPE_MAX];
  for (int i = 0; i < GF_EXPR_PROTOTYPE_COUNT; i++)
    if (gfExprPrototypeText(i, 0, text, GF_EXPR_PROTOTYPE_MAX)) SendMessageW(list, LB_ADDSTRING, 0, (LPARAM)text);
}

/* The part of an inserted text to select so that it can be typed over: from the first "#"
 * up to the next blank or comma; without "#", what lies between the first "(" and the
 * first ")" after it. *start is its offset; answers its length (0: nothing to select). */
static int placeholder(const std::u16string& text, size_t* start) {
  size_t hash = text.find(u'#');
  if (hash != std::u16string::npos) {
    size_t end = text.find_first_of(u" ,", hash);
    if (end == std::u16string::npos) end = text.size();
    *start = hash;
    return (int)(end - hash);
  }
  size_t open = text.find(u'(');
  size_t close = open == std::u16string::npos ? open : text.find(u')', open);
  if (close == std::u16string::npos) return 0;
  *start = open + 1;
  return (int)(close - open - 1);
}

/* Replaces the edit's selection with text; selects its placeholder (and scrolls the caret
 * into view) when it has one, and gives the edit the focus. */
static void insert_at_caret(HWND dialog, const std::u16string& text) {
  HWND edit = GetDlgItem(dialog, GF_EXPR_EDIT);
  DWORD from = 0;
  SendMessageW(edit, EM_GETSEL, (WPARAM)&from, 0);
  SendMessageW(edit, EM_REPLACESEL, TRUE, (LPARAM)text.c_str());
  size_t start = 0;
  int length = placeholder(text, &start);
  if (length > 0) {
    SendMessageW(edit, EM_SETSEL, from + start, from + start + (size_t)length);
    SendMessageW(edit, EM_SCROLLCARET, 0, 0);
  }
  SetFocus(edit);
}

/* A letter: a character with two cases (names that begin with one go in by name). */
static bool is_letter(WCHAR c) { return qx_toupperW(c) != qx_tolowerW(c); }

/* The selected entry of a list as the text it inserts, and the list's selection cleared. */
static std::u16string take_selection(HWND list, bool column) {
  LRESULT at = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (at < 0) return std::u16string();
  LRESULT length = SendMessageW(list, LB_GETTEXTLEN, (WPARAM)at, 0);
  std::u16string text(length > 0 ? (size_t)length + 1 : 1, u'\0');
  SendMessageW(list, LB_GETTEXT, (WPARAM)at, (LPARAM)text.data());
  text.resize((size_t)lstrlenW(text.c_str()));
  LRESULT number = SendMessageW(list, LB_GETITEMDATA, (WPARAM)at, 0);
  SendMessageW(list, LB_SETCURSEL, (WPARAM)-1, 0);
  if (!column) return text;
  /* a name that is no identifier goes in as the column's number */
  if (!text.empty() && is_letter(text[0])) return u" " + text + u" ";
  WCHAR reference[24];
  wsprintfW(reference, u" #%d ", (int)number);
  return reference;
}

/* Shows message number for the control, titled with its message title or "Gridform". */
static void tell(GFControl* control, int number) {
  WCHAR text[GF_MESSAGE_MAX + 1];
  if (gfLoadString(number, text, GF_MESSAGE_MAX + 1)) gfShowControlError(control, text, GF_MSG_GRIDFORM_TITLE);
}

static bool only_blanks(const std::u16string& text) {
  for (WCHAR c : text)
    if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return false;
  return true;
}

/* Checks the expression: an empty text is valid only when allowed; any other text must
 * compile for the control (as a boolean in the validation form), the compiler telling why
 * not. On request a valid text is reported. *empty says the text was empty. */
static bool verify(HWND dialog, GFExprDialogRecord* record, bool on_request, bool* empty) {
  std::u16string text = window_text(GetDlgItem(dialog, GF_EXPR_EDIT));
  *empty = only_blanks(text);
  if (*empty && !record->allow_empty) {
    tell(record->control, GF_MSG_NULL_EXPRESSION);
    return false;
  }
  if (!*empty) {
    GFAttrValue* root = gfCompileExpr(record->control, text.c_str(), record->validation ? GF_ATTR_BOOL : GF_ATTR_ANY);
    if (!root) return false;
    gfExprFree(record->control, root);
  }
  if (on_request) tell(record->control, GF_MSG_EXPRESSION_OK);
  return true;
}

/* OK: a valid text becomes the record's answer and the dialog ends with 1; else a beep. */
static void accept(HWND dialog, GFExprDialogRecord* record) {
  bool empty = false;
  if (!verify(dialog, record, false, &empty) || !record->text) {
    MessageBeep(0);
    return;
  }
  if (!empty) {
    std::u16string text = window_text(GetDlgItem(dialog, GF_EXPR_EDIT));
    record->accepted = vm_mem_strdup(record->control->heap, text.c_str(), 0);
    if (!record->accepted) {              /* nothing half-done: the dialog stays open */
      MessageBeep(0);
      return;
    }
  }
  vm_remove_prop(dialog, GF_EXPR_PROPERTY);
  EndDialog(dialog, 1);
}

static void on_command(HWND dialog, GFExprDialogRecord* record, int id, int code) {
  for (const auto& op : operators)
    if (op.id == id) return insert_at_caret(dialog, op.text);
  switch (id) {
    case GF_EXPR_COLUMNS:
    case GF_EXPR_FUNCTIONS:
      if (code == LBN_SELCHANGE) {
        std::u16string text = take_selection(GetDlgItem(dialog, id), id == GF_EXPR_COLUMNS);
        if (!text.empty()) insert_at_caret(dialog, text);
      }
      return;
    case GF_EXPR_VERIFY: {
      bool empty;
      verify(dialog, record, true, &empty);
      return;
    }
    case GF_EXPR_HELP: gfShowHelp(record->control, record->control->help_texts[GF_HELP_SETSORTEXPR]); return;
    case IDOK: return accept(dialog, record);
    case IDCANCEL:
      vm_remove_prop(dialog, GF_EXPR_PROPERTY);
      EndDialog(dialog, 0);
      return;
  }
}

extern "C" INT_PTR gfModifyExprDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  switch (message) {
    case WM_INITDIALOG: {
      auto* record = (GFExprDialogRecord*)lp;
      vm_set_prop(dialog, GF_EXPR_PROPERTY, record);
      const WCHAR* text = record->text && *record->text ? *record->text : u"";
      SetDlgItemTextW(dialog, GF_EXPR_EDIT, text);
      if (record->caption) SetWindowTextW(dialog, record->caption);
      fill_columns(GetDlgItem(dialog, GF_EXPR_COLUMNS), record->table);
      fill_functions(GetDlgItem(dialog, GF_EXPR_FUNCTIONS));
      return TRUE;
    }
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      SetBkColor((HDC)wp, GF_EXPR_GREY);
      return (INT_PTR)GetStockObject(LTGRAY_BRUSH);
    case WM_COMMAND:
      if (GFExprDialogRecord* record = record_of(dialog)) on_command(dialog, record, LOWORD(wp), HIWORD(wp));
      return TRUE;
  }
  return FALSE;
}

/* Runs the dialog on text for control. */
static int16_t run_expression_dialog(GFControl* control, HWND owner, const WCHAR* caption, WCHAR** text,
                                     int allow_empty, int validation) {
  if (!control || !text) return GF_FAILED;
  if (gfControlQuiet(control)) return 0;
  auto* record = vm_mem_new<GFExprDialogRecord>(control->heap, 0);
  if (!record) return GF_FAILED;
  *record = GFExprDialogRecord{control, gfDialogColumnTable(control), caption, text, nullptr, allow_empty, validation};
  ShowCursor(TRUE);
  INT_PTR result = gfRunControlDialog(control, GF_DIALOG_EXPRESSION, gfModifyExprDlgProc, (LPARAM)record, owner);
  ShowCursor(FALSE);
  if (!gfControlAlive(control)) return GF_FAILED;
  if (result >= 1) *text = record->accepted;
  else vm_mem_free(control->heap, record->accepted);
  vm_mem_free(control->heap, record);
  return (int16_t)(result >= 1 ? 1 : result < 0 ? GF_FAILED : 0);
}

int16_t gfRunModifyExprDialog(GFControl* control, HWND owner, const WCHAR* caption, WCHAR** text, int allow_empty) {
  return run_expression_dialog(control, owner, caption, text, allow_empty, 0);
}

int16_t gfRunValidationExprDialog(GFControl* control, HWND owner, const WCHAR* caption, WCHAR** text,
                                  int allow_empty) {
  return run_expression_dialog(control, owner, caption, text, allow_empty, 1);
}

void gfRegisterExpressionDialog(void) {
  gfRegisterDialog(&expression_template);
}
