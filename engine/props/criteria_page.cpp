/* criteria_page.cpp - the query criteria page of the virtual machine's property sheet: the
 * criteria form and collector of the criteria dialog, hosted by a page that the sheet tells
 * when it comes on show, is left, applied or asked for help. */
#include "data/query.h"
#include "edit/dialogs.h"
#include "model/info.h"
#include "props/props.h"
#include "view/view.h"

#define GF_PAGE_SYSTEM_HELP 200           /* the system help's topic of the criteria page */

/* The page: the placeholder the criteria form takes, the whole page but its margin. */
static const GFDialogItem page_items[] = {
    {u"static", u"", 0, 2, 2, 152, 146, GF_CRITERIA_PLACE},
};
static const GFDialogTemplate page_template = {GF_CRITERIA_PAGE_TEMPLATE, u"Criteria", 156, 150, page_items,
                                               sizeof page_items / sizeof page_items[0]};

void gfRegisterCriteriaPage(void) { gfRegisterDialog(&page_template); }

/* Makes the page's criteria record from its page data (in the data control's heap, under
 * the page's window property); a page data text of criteria replaces those the control kept.
 * NULL when there is no live data control or memory ran out. */
static GFCriteriaRecord* make_record(HWND page, const GFCriteriaPageData* data) {
  GFControl* control = data ? data->control : nullptr;
  if (!control || !gfControlAlive(control) || !control->table) return nullptr;
  if (data->criteria) {
    WCHAR* copy = *data->criteria ? vm_mem_strdup(control->heap, data->criteria, 0) : nullptr;
    if (*data->criteria && !copy) return nullptr;
    vm_mem_free(control->heap, control->criteria_text);
    control->criteria_text = copy;
  }
  auto* record = (GFCriteriaRecord*)vm_mem_alloc(control->heap, sizeof(GFCriteriaRecord), 0);
  if (!record) return nullptr;
  *record = GFCriteriaRecord{};
  record->control = control;
  record->text = data->text;
  record->return_criteria = data->return_criteria;
  record->option = data->option;
  if (!vm_set_prop(page, GF_CRITERIA_PROPERTY, record)) {
    vm_mem_free(control->heap, record);
    return nullptr;
  }
  return record;
}

/* Builds the criteria form on the page. A statement that query mode cannot take (a union, a
 * nested select) is refused with message 14037 as by the dialog; a form that could not be
 * built is taken away, so that the page cannot be applied. */
static void build(HWND page, GFCriteriaRecord* record) {
  GFControl* control = record->control;
  if (!gfControlAlive(control)) return;
  if (!gfQueryCanChange(control)) {
    WCHAR message[GF_MESSAGE_MAX + 1];
    if (gfLoadString(GF_MSG_NO_CRITERIA, message, GF_MESSAGE_MAX + 1))
      gfShowControlError(control, message, GF_MSG_GRIDFORM_ERROR);
    return;
  }
  if (gfBuildCriteriaForm(page, record)) return;
  if (record->form && IsWindow(record->form)) DestroyWindow(record->form);
  record->form = nullptr;
}

/* What a live sheet's apply hands the page's callback. */
static const WCHAR* answer_of(const GFCriteriaRecord* record) {
  const WCHAR* answer = record->return_criteria ? record->control->criteria_text : record->result;
  return answer ? answer : u"";
}

/* PSN_KILLACTIVE and PSN_APPLY: while the sheet is on show, a live sheet, or a page that is
 * checked, collects the criteria; the page's result refuses the step when that fails. */
static void leave_or_apply(HWND page, VmPageRecord* pr, GFCriteriaRecord* record, int code) {
  bool live = vm_op6112(pr) != 0;
  if (!IsWindowVisible(pr->sheet) || (!live && (pr->flags & VM_PAGE_UNCHECKED))) return;
  bool collected = record && gfControlAlive(record->control) && gfCollectCriteria(record);
  if (collected && code == PSN_APPLY && live) {
    if (pr->callback) pr->callback(page, pr->data, answer_of(record));
    SendMessageW(pr->sheet, PSM_UNCHANGED, (WPARAM)page, 0);
  }
  pr->result = collected ? FALSE : TRUE;
}

/* PSN_HELP: the system library's help for the page, loaded by name for the request. */
static void system_help(VmPageRecord* pr) {
  HMODULE system = LoadLibraryW(u"qxsys25");
  if (!system) return;
  auto help = reinterpret_cast<VmHelpForDialogFn>(reinterpret_cast<void*>(GetProcAddressW(system, u"SX_HelpForDialogEx")));
  if (help) help(pr->help_window, GF_PAGE_SYSTEM_HELP);
  FreeLibrary(system);
}

/* A notification of the criteria form: Tab out of it goes to the sheet's OK, Shift+Tab to
 * its Cancel, Enter is taken (the event answers 1) and presses OK. */
static void form_notification(VmPageRecord* pr, GFCriteriaRecord* record, int code) {
  HWND sheet = pr->sheet;
  if (code == GFN_TABOUT) {
    SetFocus(GetDlgItem(sheet, IDOK));
  } else if (code == GFN_BACKTABOUT) {
    SetFocus(GetDlgItem(sheet, IDCANCEL));
  } else if (code == GFN_ENTERKEY) {
    if (GFControl* form = record ? gfWindowControl(record->form) : nullptr) gfControlState(form)->rc = 1;
    PostMessageW(sheet, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(sheet, IDOK));
  }
}

/* Frees the page's record and its result (the form goes with the page's children). */
static void free_record(HWND page) {
  GFCriteriaRecord* record = (GFCriteriaRecord*)vm_remove_prop(page, GF_CRITERIA_PROPERTY);
  if (!record || !gfControlAlive(record->control)) return;   /* a dead control took its heap */
  VM_HEAP heap = record->control->heap;
  vm_mem_free(heap, record->result);
  vm_mem_free(heap, record);
}

/* The page's own handling of a message; *pr is attached on WM_INITDIALOG. */
static INT_PTR page_message(HWND page, VmPageRecord** pr, UINT message, WPARAM wp, LPARAM lp) {
  if (message == WM_INITDIALOG) {
    *pr = vm_page_attach(page, lp);
    if (!*pr) return 1;
    (*pr)->flags |= VM_PAGE_BUILT;
    if (GFCriteriaRecord* record = make_record(page, (const GFCriteriaPageData*)(*pr)->data)) build(page, record);
    SendMessageW((*pr)->sheet, PSM_UNCHANGED, (WPARAM)page, 0);
    return 1;
  }
  VmPageRecord* page_record = *pr;
  if (!page_record) return 0;
  GFCriteriaRecord* record = gfCriteriaRecordOf(page);
  switch (message) {
    case WM_NOTIFY: {
      int code = (int)((const NMHDR*)lp)->code;
      if (code == PSN_SETACTIVE) {
        if (!(page_record->flags & VM_PAGE_BUILT) || (page_record->flags & VM_PAGE_REBUILD)) {
          page_record->flags = (page_record->flags | VM_PAGE_BUILT) & ~VM_PAGE_REBUILD;
          if (record) build(page, record);
        }
        if (!vm_op6112(page_record)) SendMessageW(page_record->sheet, PSM_UNCHANGED, (WPARAM)page, 0);
      } else if (code == PSN_KILLACTIVE || code == PSN_APPLY) {
        leave_or_apply(page, page_record, record, code);
      } else if (code == PSN_HELP) {
        system_help(page_record);
      } else {
        return 0;
      }
      return 1;
    }
    case WM_COMMAND:
      vm_page_command(page_record, page, wp, lp);
      if (LOWORD(wp) == GF_CRITERIA_FORM) form_notification(page_record, record, HIWORD(wp));
      return 1;
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
      SetBkColor((HDC)wp, 0xC0C0C0);
      return (INT_PTR)GetStockObject(LTGRAY_BRUSH);
    case WM_DESTROY:
      free_record(page);
      return 0;
  }
  return 0;
}

extern "C" INT_PTR GF_PSXcritDlgProc(HWND page, UINT message, WPARAM wp, LPARAM lp) {
  VmPageRecord* pr = vm_page_lookup(page);
  INT_PTR answer = page_message(page, &pr, message, wp, lp);
  return vm_page_after_message(pr, page, message, wp, lp, answer);
}
