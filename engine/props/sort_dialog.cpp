/* sort_dialog.cpp - the Sort dialog (template 14): a source list of the Gridform's columns
 * and computed fields and a sort list of expressions with their ascending flags, both
 * Gridform lists; rows are dragged from the source into the sort list, within it to
 * reorder, and out of it to remove; a double tap edits an expression in the Modify
 * Expression dialog; OK checks every expression and hands back the sort columns. */
#include <string>
#include <vector>

#include "data/data.h"
#include "edit/dialogs.h"
#include "expr/expr.h"
#include "model/objects.h"
#include "props/modify.h"
#include "props/props.h"
#include "view/view.h"

#define GF_SORT_LIST 111                  /* the sort columns: expression, ascending flag */
#define GF_SORT_SOURCE 112                /* the columns and computed fields */
#define GF_SORT_HINT_DRAG 113
#define GF_SORT_HINT_EDIT 114
#define GF_SORT_HELP 116
#define GF_SORT_PROPERTY u"PSORTDLG"      /* the record under this window property */
#define GF_SORT_ROW 166                   /* a list row, thousandths of an inch */
#define GF_SORT_TEXT_MAX 255              /* characters of a dragged text kept */
#define GF_SORT_LIST_CLASS u"sxgf80"      /* the lists' class (the virtual machine's) */

static const GFDialogItem sort_items[] = {
    {u"button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 338, 5, 38, 14, IDOK},
    {u"button", u"Cancel", WS_TABSTOP, 338, 30, 38, 14, IDCANCEL},
    {u"button", u"&Help", WS_TABSTOP, 338, 47, 38, 14, GF_SORT_HELP},
    {u"static", u"1) Drag and Drop items.", 0, 2, 5, 200, 8, GF_SORT_HINT_DRAG},
    {u"static", u"2) Double click column to edit expression.", 0, 2, 15, 250, 8, GF_SORT_HINT_EDIT},
    {u"static", u"Source Data", 0, 2, 30, 52, 8, -1},
    {GF_SORT_LIST_CLASS, u"typ(crosstab)", WS_BORDER | WS_VSCROLL | WS_TABSTOP, 2, 39, 110, 100, GF_SORT_SOURCE},
    {u"static", u"Columns", 0, 114, 30, 37, 8, -1},
    {u"static", u"Ascending", 0, 292, 30, 45, 8, -1},
    {GF_SORT_LIST_CLASS, u"typ(sort_expr)", WS_BORDER | WS_VSCROLL | WS_TABSTOP, 114, 39, 216, 100, GF_SORT_LIST},
};
static const GFDialogTemplate sort_template = {
    GF_DIALOG_SORT, u"Specify Sort Columns", 380, 145, sort_items, sizeof sort_items / sizeof sort_items[0]};

static GFSortDialogRecord* record_of(HWND dialog) {
  return (GFSortDialogRecord*)vm_get_prop(dialog, GF_SORT_PROPERTY);
}

static HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
static LRESULT send(HWND dialog, int id, UINT message, WPARAM wp = 0, LPARAM lp = 0) {
  return SendMessageW(item(dialog, id), message, wp, lp);
}

/* Applies a Modify text to a list; its error text is dropped (the texts are the dialog's). */
static void modify(HWND list, const WCHAR* text) {
  if (GFControl* control = gfWindowControl(list)) vm_mem_free(control->heap, gfModifyRun(control, text));
}

/* A Describe answer of a list as a number (0 when it does not read). */
static long describe_number(HWND list, const WCHAR* request) {
  GFControl* control = gfWindowControl(list);
  WCHAR* answer = control ? gfDescribeRun(control, request) : nullptr;
  long n = answer ? qx_wtol(answer) : 0;
  if (answer) vm_mem_free(control->heap, answer);
  return n;
}

/* The text of column (1-based) on row (1-based) of a list; "" for null. */
static std::u16string cell_text(HWND list, int32_t row, int column) {
  GFControl* control = gfWindowControl(list);
  GFTable* table = control ? control->table : nullptr;
  if (!table || row < 1 || row > table->buffers[GF_PRIMARY].count || column >= table->column_count) return u"";
  const GFItemSlot* slot = &table->buffers[GF_PRIMARY].rows[row - 1]->slots[column];
  void* value = gfItemGet(control->heap, table, column, slot);
  std::u16string out;
  if (value) {
    WCHAR* text = gfValueToEditText(control, value, table->columns[column].type);
    if (text) out = text;
    vm_mem_free(control->heap, text);
  }
  gfItemRelease(control->heap, table, column, slot, value);
  return out;
}

/* Sets column (1-based) of row (1-based) of a list to text. */
static void set_cell(HWND list, int32_t row, int column, const WCHAR* text) {
  GFControl* control = gfWindowControl(list);
  if (!control || !control->table || column >= control->table->column_count) return;
  void* value = gfColumnValueFromText(control->heap, &control->table->columns[column], text);
  if (value && gfRowChangeValue(control, row - 1, column, value) != 0) vm_mem_free(control->heap, value);
  InvalidateRect(list, nullptr, FALSE);
}

/* Appends a row to a list (or inserts it before row); its number, 0 when none was made. */
static int32_t add_row(HWND list, int32_t before) {
  LRESULT row = SendMessageW(list, GFM_INSERTROW, 0, before);
  return row > 0 ? (int32_t)row : 0;
}

/* The source list: each stored, bound column that is no blob by its name, else "#n" with
 * its database name in a comment; then each named computed field of the detail band. */
static void fill_source(HWND list, GFControl* control) {
  if (GFTable* table = gfDialogColumnTable(control))
    for (int n = 1; n < table->column_count; n++) {
      const GFColumn* column = &table->columns[n];
      if (!gfIsBoundColumn(column)) continue;
      std::u16string text;
      if (column->name && *column->name) {
        text = column->name;
      } else {
        WCHAR number[16];
        wsprintfW(number, u"#%d", n);
        text = number;
        if (column->dbname && *column->dbname) text += u" /* " + std::u16string(column->dbname) + u" */";
      }
      if (int32_t row = add_row(list, 0)) set_cell(list, row, 1, text.c_str());
    }
  for (GFObject* o = control->detail_band ? control->detail_band->first : nullptr; o; o = o->next)
    if (o->type == GF_OBJ_COMPUTE && o->name && *o->name)
      if (int32_t row = add_row(list, 0)) set_cell(list, row, 1, o->name);
}

/* Frees the caller's arrays of sort columns (control heap). */
static void free_columns(GFControl* control, WCHAR** expressions, WCHAR* flags, int count) {
  for (int i = 0; expressions && i < count; i++) vm_mem_free(control->heap, expressions[i]);
  vm_mem_free(control->heap, expressions);
  vm_mem_free(control->heap, flags);
}

static void init_dialog(HWND dialog, GFSortDialogRecord* record) {
  vm_set_prop(dialog, GF_SORT_PROPERTY, record);
  GFControl* control = record->control;
  const WCHAR* help = control->help_texts[GF_HELP_FILE];
  if (!help || !*help) ShowWindow(item(dialog, GF_SORT_HELP), SW_HIDE);
  HWND list = item(dialog, GF_SORT_LIST);
  WCHAR text[64];
  qx_snprintfW(text, 64, u"gridform.color=%ld", 67108864L);
  modify(list, text);
  for (int i = 0; i < record->count; i++) {
    int32_t row = add_row(list, 0);
    if (!row) break;
    set_cell(list, row, 1, record->expressions && record->expressions[i] ? record->expressions[i] : u"");
    WCHAR flag[2] = {record->flags ? record->flags[i] : u'A', 0};
    set_cell(list, row, 2, flag);
  }
  fill_source(item(dialog, GF_SORT_SOURCE), control);
  free_columns(control, record->expressions, record->flags, record->count);
  record->expressions = nullptr;
  record->flags = nullptr;
  record->count = 0;
  send(dialog, GF_SORT_HINT_DRAG, WM_SETFONT, (WPARAM)record->font, TRUE);
  send(dialog, GF_SORT_HINT_EDIT, WM_SETFONT, (WPARAM)record->font, TRUE);
  modify(list, u"r1.visible=0 r2.visible=0 r3.visible=0");
  RECT client;
  GetClientRect(list, &client);
  long width = client.right * 1000L / record->factor;
  qx_snprintfW(text, 64, u"r1.width=%ld r3.x=%ld", width, width + 1000L / record->factor - 41);
  modify(list, text);
}

/* ---- Dragging ------------------------------------------------------------------------------ */

/* Where a drag over the sort list would drop: the row to insert before (0: not over the
 * list) and the marker's slot on the page. */
struct DropPlace {
  int32_t row;
  long slot;
};

static DropPlace drop_place(HWND dialog, GFSortDialogRecord* record) {
  HWND list = item(dialog, GF_SORT_LIST);
  POINT at;
  GetCursorPos(&at);
  ScreenToClient(list, &at);
  RECT client;
  GetClientRect(list, &client);
  if (!PtInRect(&client, at)) return DropPlace{0, 0};
  long slot = (at.y * 1000L / record->factor + GF_SORT_ROW / 2) / GF_SORT_ROW;
  GFControl* control = gfWindowControl(list);
  int32_t rows = control && control->table ? control->table->buffers[GF_PRIMARY].count : 0;
  if (rows == 0) return DropPlace{1, 0};
  long first = describe_number(list, u"GRIDFORM.FIRSTROWONPAGE");
  long last = describe_number(list, u"GRIDFORM.LASTROWONPAGE");
  if (last + 1 < first + slot) slot = last - first + 1;
  return DropPlace{(int32_t)(first + slot), slot};
}

/* Shows the drop marker where a drag would drop, or hides it outside the sort list. */
static DropPlace track(HWND dialog, GFSortDialogRecord* record) {
  DropPlace place = drop_place(dialog, record);
  HWND list = item(dialog, GF_SORT_LIST);
  if (!place.row) {
    modify(list, u"r1.visible=0 r2.visible=0 r3.visible=0");
    return place;
  }
  WCHAR text[160];
  long y = place.slot * GF_SORT_ROW;
  qx_snprintfW(text, 160, u"r1.visible=1 r2.visible=1 r3.visible=1 r1.y=%ld r2.y=%ld r3.y=%ld", y, y - 52, y - 52);
  modify(list, text);
  return place;
}

/* A press on a list row starts a drag (from the sort list only on its first column). */
static void start_drag(HWND dialog, GFSortDialogRecord* record, int id) {
  HWND list = item(dialog, id);
  if (id == GF_SORT_LIST && SendMessageW(list, GFM_GETCLICKEDCOLUMN, 0, 0) != 1) return;
  int32_t row = (int32_t)SendMessageW(list, GFM_GETCLICKEDROW, 0, 0);
  if (row < 1) return;
  SendMessageW(list, GFM_SELECTROW, TRUE, row);
  if (GFControl* control = gfWindowControl(list)) gfControlState(control)->rc = 1;
  record->dragged_row = row;
  record->drag_from = id;
  SetCapture(dialog);
  record->dragging = 1;
  track(dialog, record);
}

/* The button comes up: the dragged row moves within the sort list, a source row is copied
 * into it, and a sort row dropped outside it is removed. */
static void drop(HWND dialog, GFSortDialogRecord* record) {
  ReleaseCapture();
  record->dragging = 0;
  HWND list = item(dialog, GF_SORT_LIST);
  HWND from = item(dialog, record->drag_from);
  SendMessageW(from, GFM_SELECTROW, FALSE, record->dragged_row);
  DropPlace place = track(dialog, record);
  int32_t row = record->dragged_row;
  if (place.row && record->drag_from == GF_SORT_LIST) {
    if (place.row != row && place.row != row + 1) gfRowsMove(list, row, row, GF_PRIMARY, list, place.row, GF_PRIMARY, 1);
  } else if (place.row) {
    std::u16string text = cell_text(from, row, 1).substr(0, GF_SORT_TEXT_MAX);
    if (int32_t made = add_row(list, place.row)) set_cell(list, made, 1, text.c_str());
  } else if (record->drag_from == GF_SORT_LIST) {
    SendMessageW(list, GFM_DELETEROW, 0, row);
  }
  modify(list, u"r1.visible=0 r2.visible=0 r3.visible=0");
  record->dragged_row = 0;
}

/* A double tap on a sort row edits its expression in the Modify Expression dialog. */
static void edit_expression(HWND dialog, GFSortDialogRecord* record) {
  HWND list = item(dialog, GF_SORT_LIST);
  int32_t row = (int32_t)SendMessageW(list, GFM_GETCLICKEDROW, 0, 0);
  if (row < 1) return;
  SendMessageW(list, GFM_SELECTROW, TRUE, row);
  std::u16string old = cell_text(list, row, 1);
  WCHAR* text = vm_mem_strdup(record->control->heap, old.c_str(), 0);
  WCHAR* given = text;
  if (text && gfRunModifyExprDialog(record->control, dialog, nullptr, &text, 0) > 0 && text) {
    set_cell(list, row, 1, text);
    vm_mem_free(record->control->heap, text);
  }
  vm_mem_free(record->control->heap, given);
  if (IsWindow(list)) SendMessageW(list, GFM_SELECTROW, FALSE, row);
}

/* ---- Collecting -------------------------------------------------------------------------- */

static std::u16string trim_right(std::u16string text) {
  while (!text.empty() && (text.back() == u' ' || text.back() == u'\t')) text.pop_back();
  return text;
}

/* OK: every expression must compile for the control; the non-empty rows in order become the
 * record's sort columns. False (the dialog stays) when one does not, with its cell current. */
static bool collect(HWND dialog, GFSortDialogRecord* record) {
  HWND list = item(dialog, GF_SORT_LIST);
  if (SendMessageW(list, GFM_ACCEPTTEXT, 0, 0) < 0) return false;
  GFControl* lists = gfWindowControl(list);
  int32_t rows = lists && lists->table ? lists->table->buffers[GF_PRIMARY].count : 0;
  std::vector<std::u16string> expressions;
  std::u16string flags;
  for (int32_t row = 1; row <= rows; row++) {
    std::u16string text = trim_right(cell_text(list, row, 1));
    if (text.empty()) continue;
    GFAttrValue* root = gfCompileExpr(record->control, text.c_str(), GF_ATTR_ANY);
    if (!root) {
      WCHAR message[GF_MESSAGE_MAX + 1];
      if (gfLoadString(GF_MSG_BAD_SORT, message, GF_MESSAGE_MAX + 1))
        gfShowControlError(record->control, message, GF_MSG_GRIDFORM_ERROR);
      if (GFControl* c = gfWindowControl(list)) gfMoveCurrentCell(c, row - 1, 0);
      SetFocus(list);
      return false;
    }
    gfExprFree(record->control, root);
    expressions.push_back(text);
    std::u16string flag = cell_text(list, row, 2);
    flags += flag.empty() ? u'A' : flag[0];
  }
  VM_HEAP heap = record->control->heap;
  auto** out = (WCHAR**)vm_mem_alloc(heap, sizeof(WCHAR*) * (expressions.size() + 1), 0);
  auto* out_flags = (WCHAR*)vm_mem_alloc(heap, sizeof(WCHAR) * (flags.size() + 1), 0);
  bool made = out && out_flags;
  for (size_t i = 0; made && i < expressions.size(); i++) made = (out[i] = vm_mem_strdup(heap, expressions[i].c_str(), 0));
  if (!made) {                            /* nothing half-made: the dialog stays */
    for (size_t i = 0; out && i < expressions.size() && out[i]; i++) vm_mem_free(heap, out[i]);
    vm_mem_free(heap, out);
    vm_mem_free(heap, out_flags);
    return false;
  }
  out[expressions.size()] = nullptr;
  memcpy(out_flags, flags.c_str(), sizeof(WCHAR) * (flags.size() + 1));
  record->expressions = out;
  record->flags = out_flags;
  record->count = (int)expressions.size();
  return true;
}

extern "C" INT_PTR GF_SortDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    init_dialog(dialog, (GFSortDialogRecord*)lp);
    return TRUE;
  }
  GFSortDialogRecord* record = record_of(dialog);
  if (!record) return FALSE;
  switch (message) {
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      SetBkColor((HDC)wp, GetSysColor(COLOR_BTNFACE));
      return (INT_PTR)record->brush;
    case WM_SETCURSOR:
      SetCursor(record->dragging && record->cursor ? record->cursor : LoadCursorW(nullptr, IDC_ARROW));
      return TRUE;
    case WM_MOUSEMOVE:
      if (record->dragging) track(dialog, record);
      return TRUE;
    case WM_LBUTTONUP:
      if (record->dragging) drop(dialog, record);
      return TRUE;
    case WM_COMMAND: {
      int id = LOWORD(wp), code = HIWORD(wp);
      if ((id == GF_SORT_LIST || id == GF_SORT_SOURCE) && code == GFN_CLICKED) start_drag(dialog, record, id);
      else if (id == GF_SORT_LIST && code == GFN_DOUBLECLICKED) edit_expression(dialog, record);
      else if (id == GF_SORT_HELP) gfShowHelp(record->control, record->control->help_texts[GF_HELP_SETSORT]);
      else if (id == IDOK && collect(dialog, record)) EndDialog(dialog, TRUE);
      else if (id == IDCANCEL) EndDialog(dialog, FALSE);
      return TRUE;
    }
    case WM_DESTROY:
      vm_remove_prop(dialog, GF_SORT_PROPERTY);
      return FALSE;
  }
  return FALSE;
}

INT_PTR gfRunSortDialog(GFSortDialogRecord* record) {
  if (!record || !record->control) return GF_FAILED;
  GFControl* control = record->control;
  if (gfControlQuiet(control)) return 0;
  HDC screen = GetDC(nullptr);
  record->factor = screen ? vm_get_device_caps(screen, LOGPIXELSY) : 96;
  if (screen) ReleaseDC(nullptr, screen);
  if (record->factor < 1) record->factor = 96;
  record->cursor = LoadCursorW(nullptr, IDC_SIZEALL);
  record->font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
  record->brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
  record->dragging = 0;
  INT_PTR result = gfRunControlDialog(control, GF_DIALOG_SORT, GF_SortDlgProc, (LPARAM)record);
  if (record->brush) DeleteObject(record->brush);
  record->brush = nullptr;
  if (result < 0 && gfControlAlive(control)) {  /* never opened: the caller's arrays are still there */
    free_columns(control, record->expressions, record->flags, record->count);
    record->expressions = nullptr;
    record->flags = nullptr;
    record->count = 0;
  }
  return result;
}

WCHAR* gfSortDialogText(GFSortDialogRecord* record) {
  std::u16string text;
  for (int i = 0; i < record->count; i++) {
    if (i) text += u", ";
    text += record->expressions[i];
    text += record->flags && record->flags[i] == u'D' ? u" D" : u" A";
  }
  return vm_mem_strdup(record->control->heap, text.c_str(), 0);
}

void gfRegisterSortDialog(void) {
  gfRegisterDialog(&sort_template);
}
