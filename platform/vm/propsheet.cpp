/* propsheet.cpp - the virtual machine's property sheet: a modal dialog whose pages are child
 * dialogs of their own modules, told by PSN_ notifications when they come on show, are left,
 * applied, reset or asked for help; and the page services a page procedure calls. */
#include <string>
#include <vector>

#include "qxvm25_window.h"

namespace {

#define SHEET_TEMPLATE 1                  /* the sheet's template in the VM's module */
#define SHEET_MARGIN 4                    /* pixels around the pages and between the buttons */
#define BUTTON_WIDTH 56
#define BUTTON_HEIGHT 20
#define PAGE_PROPERTY u"VmPageRecord"     /* the page window's record */

/* A running sheet: its pages' records and which one is on show. */
struct Sheet {
  std::vector<VmPropertyPage> pages;
  std::vector<VmPageRecord> records;
  uint32_t flags = 0;
  int active = -1;
  std::u16string caption;
};

HINSTANCE vm_module() { return qx_module_register(u"qxvm25"); }

/* The sheet's own template: its buttons; the pages' place is sized when the first page is
 * made. */
void register_template() {
  static const QxDialogItem items[] = {
      {u"button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 0, BUTTON_WIDTH, BUTTON_HEIGHT, IDOK},
      {u"button", u"Cancel", WS_TABSTOP, 0, 0, BUTTON_WIDTH, BUTTON_HEIGHT, IDCANCEL},
      {u"button", u"&Apply", WS_TABSTOP | WS_DISABLED, 0, 0, BUTTON_WIDTH, BUTTON_HEIGHT, VM_SHEET_APPLY},
      {u"button", u"Help", WS_TABSTOP, 0, 0, BUTTON_WIDTH, BUTTON_HEIGHT, VM_SHEET_HELP},
  };
  QxDialogTemplate t{u"", DS_MODALFRAME, 0, 0, 4 * BUTTON_WIDTH + 5 * SHEET_MARGIN, 120, items,
                     (int)(sizeof items / sizeof items[0])};
  qx_module_add_dialog(vm_module(), SHEET_TEMPLATE, &t);
}

Sheet* sheet_of(HWND sheet) { return (Sheet*)GetWindowLongPtrW(sheet, DWLP_USER); }

/* Sends a notification to page i: the result the page gave (FALSE when it gave none). */
LRESULT notify(HWND sheet, Sheet* s, int i, int code) {
  VmPageRecord& r = s->records[(size_t)i];
  if (!r.window || !IsWindow(r.window)) return FALSE;
  r.result = FALSE;
  SetWindowLongPtrW(r.window, DWLP_MSGRESULT, FALSE);
  NMHDR header{sheet, 0, (UINT)code};
  SendMessageW(r.window, WM_NOTIFY, 0, (LPARAM)&header);
  return IsWindow(r.window) ? GetWindowLongPtrW(r.window, DWLP_MSGRESULT) : FALSE;
}

/* Places the buttons in a row under the pages' area of width x height and sizes the sheet. */
void lay_out(HWND sheet, int width, int height) {
  static const int ids[] = {IDOK, IDCANCEL, VM_SHEET_APPLY, VM_SHEET_HELP};
  int row = 4 * BUTTON_WIDTH + 3 * SHEET_MARGIN;
  if (width < row) width = row;
  int x = SHEET_MARGIN + width - row, y = 2 * SHEET_MARGIN + height;
  for (int id : ids) {
    MoveWindow(GetDlgItem(sheet, id), x, y, BUTTON_WIDTH, BUTTON_HEIGHT, FALSE);
    x += BUTTON_WIDTH + SHEET_MARGIN;
  }
  RECT window, client;
  GetWindowRect(sheet, &window);
  GetClientRect(sheet, &client);
  int frame_x = (window.right - window.left) - client.right, frame_y = (window.bottom - window.top) - client.bottom;
  MoveWindow(sheet, window.left, window.top, width + 2 * SHEET_MARGIN + frame_x,
             height + 3 * SHEET_MARGIN + BUTTON_HEIGHT + frame_y, FALSE);
}

/* Makes page i a child of the sheet at the pages' place; false when it cannot be made. The
 * first page made sizes the sheet. */
bool make_page(HWND sheet, Sheet* s, int i) {
  VmPageRecord& r = s->records[(size_t)i];
  const VmPropertyPage& p = s->pages[(size_t)i];
  HWND page = CreateDialogParamW(p.module, MAKEINTRESOURCEW(p.template_id), sheet, p.procedure, (LPARAM)&r);
  if (!page) return false;
  r.window = page;
  SetWindowLongW(page, GWL_STYLE, (LONG)((GetWindowLongW(page, GWL_STYLE) & ~(WS_POPUP | WS_VISIBLE)) | WS_CHILD));
  SetParent(page, sheet);
  RECT size;
  GetClientRect(page, &size);
  MoveWindow(page, SHEET_MARGIN, SHEET_MARGIN, size.right, size.bottom, FALSE);
  bool first = true;
  for (const VmPageRecord& other : s->records) first = first && (other.window == page || !other.window);
  if (first) lay_out(sheet, size.right, size.bottom);
  return true;
}

/* Brings page i on show after the page on show agreed to be left: false when it refused or
 * page i cannot be made. */
bool activate(HWND sheet, Sheet* s, int i) {
  if (i < 0 || i >= (int)s->records.size()) return false;
  if (s->active == i) return true;
  if (s->active >= 0) {
    if (notify(sheet, s, s->active, PSN_KILLACTIVE)) return false;
    ShowWindow(s->records[(size_t)s->active].window, SW_HIDE);
  }
  if (!s->records[(size_t)i].window && !make_page(sheet, s, i)) return false;
  s->active = i;
  notify(sheet, s, i, PSN_SETACTIVE);
  ShowWindow(s->records[(size_t)i].window, SW_SHOW);
  return true;
}

/* OK and Apply: the page on show is left, then every page made applies. False (the sheet
 * stays, on the page that refused) when one refuses. */
bool apply(HWND sheet, Sheet* s) {
  if (s->active >= 0 && notify(sheet, s, s->active, PSN_KILLACTIVE)) return false;
  for (int i = 0; i < (int)s->records.size(); i++) {
    if (!s->records[(size_t)i].window) continue;
    if (!notify(sheet, s, i, PSN_APPLY)) continue;
    if (i != s->active && s->active >= 0) {
      ShowWindow(s->records[(size_t)s->active].window, SW_HIDE);
      s->active = i;
      notify(sheet, s, i, PSN_SETACTIVE);
      ShowWindow(s->records[(size_t)i].window, SW_SHOW);
    }
    return false;
  }
  return true;
}

/* The Apply button is enabled while a page holds changes. */
void mark_changed(HWND sheet, Sheet* s, HWND page, bool changed) {
  bool any = false;
  for (VmPageRecord& r : s->records) {
    if (r.window && r.window == page) r.flags = changed ? r.flags | VM_PAGE_CHANGED : r.flags & ~VM_PAGE_CHANGED;
    any = any || (r.flags & VM_PAGE_CHANGED);
  }
  EnableWindow(GetDlgItem(sheet, VM_SHEET_APPLY), any);
}

INT_PTR sheet_proc(HWND sheet, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    auto* s = (Sheet*)lp;
    SetWindowLongPtrW(sheet, DWLP_USER, (LONG_PTR)s);
    SetWindowTextW(sheet, s->caption.c_str());
    for (VmPageRecord& r : s->records) r.sheet = r.help_window = sheet;
    if (!activate(sheet, s, 0)) EndDialog(sheet, -1);
    return FALSE;                         /* the page chose its focus */
  }
  Sheet* s = sheet_of(sheet);
  if (!s) return FALSE;
  switch (message) {
    case WM_COMMAND:
      switch (LOWORD(wp)) {
        case IDOK:
          if (apply(sheet, s)) EndDialog(sheet, 1);
          return TRUE;
        case VM_SHEET_APPLY:
          if (apply(sheet, s)) EnableWindow(GetDlgItem(sheet, VM_SHEET_APPLY), FALSE);
          return TRUE;
        case IDCANCEL:
          for (int i = 0; i < (int)s->records.size(); i++) notify(sheet, s, i, PSN_RESET);
          EndDialog(sheet, 0);
          return TRUE;
        case VM_SHEET_HELP:
          if (s->active >= 0) notify(sheet, s, s->active, PSN_HELP);
          return TRUE;
      }
      return FALSE;
    case PSM_SETCURSEL:
      SetWindowLongPtrW(sheet, DWLP_MSGRESULT, activate(sheet, s, (int)wp));
      return TRUE;
    case PSM_CHANGED:
    case PSM_UNCHANGED:
      mark_changed(sheet, s, (HWND)wp, message == PSM_CHANGED);
      return TRUE;
  }
  return FALSE;
}

}  // namespace

INT_PTR vm_property_sheet(HWND owner, LPCWSTR caption, const VmPropertyPage* pages, int count, uint32_t flags) {
  if (!pages || count < 1) return -1;
  static const bool registered = (register_template(), true);
  (void)registered;
  Sheet s;
  s.pages.assign(pages, pages + count);
  s.flags = flags;
  s.caption = caption ? caption : u"";
  for (const VmPropertyPage& p : s.pages) {
    VmPageRecord r{};
    r.data = p.data;
    r.flags = p.flags & VM_PAGE_UNCHECKED;
    r.sheet_flags = flags;
    r.callback = p.callback;
    s.records.push_back(r);
  }
  return DialogBoxParamW(vm_module(), MAKEINTRESOURCEW(SHEET_TEMPLATE), owner, sheet_proc, (LPARAM)&s);
}

HWND vm_sheet_page(HWND sheet) {
  Sheet* s = IsWindow(sheet) ? sheet_of(sheet) : nullptr;
  return s && s->active >= 0 ? s->records[(size_t)s->active].window : nullptr;
}

VmPageRecord* vm_page_lookup(HWND page) { return (VmPageRecord*)vm_get_prop(page, PAGE_PROPERTY); }

VmPageRecord* vm_page_attach(HWND page, LPARAM parameter) {
  auto* record = (VmPageRecord*)parameter;
  if (!record || !vm_set_prop(page, PAGE_PROPERTY, record)) return nullptr;
  record->window = page;
  return record;
}

LRESULT vm_page_command(VmPageRecord* record, HWND page, WPARAM wp, LPARAM) {
  if (!record) return 0;
  UINT code = HIWORD(wp);
  if (code == EN_CHANGE || code == BN_CLICKED || code == LBN_SELCHANGE)
    SendMessageW(record->sheet, PSM_CHANGED, (WPARAM)page, 0);
  return 0;
}

INT_PTR vm_page_after_message(VmPageRecord* record, HWND page, UINT message, WPARAM, LPARAM, INT_PTR answer) {
  if (!record) return answer;
  if (message == WM_NOTIFY) SetWindowLongPtrW(page, DWLP_MSGRESULT, record->result);
  if (message == WM_DESTROY) {
    vm_remove_prop(page, PAGE_PROPERTY);
    record->window = nullptr;
  }
  return answer;
}

int vm_op6112(VmPageRecord* record) { return record && (record->sheet_flags & VM_SHEET_LIVE) ? 1 : 0; }
