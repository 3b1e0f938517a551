/* test_property_sheet.cpp - the virtual machine's property sheet driven headless: the order of
 * the notifications its pages get, a page refusing to be left or applied, the Apply button
 * following the pages' changes, and the framework flag of a live sheet. */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qxvm25_window.h"

namespace {

#define PAGE_EDIT 100

/* What the pages were told, "page:event" in order; the pages refuse while told to. */
struct Log {
  std::vector<std::string> lines;
  int refuse_leave = 0;                   /* PSN_KILLACTIVE refusals left */
  int refuse_apply = -1;                  /* the page that refuses PSN_APPLY, -1 none */
  int live = -1;                          /* vm_op6112 as the first page saw it */
};
Log* logged;

const char* event_name(int code) {
  switch (code) {
    case PSN_SETACTIVE: return "setactive";
    case PSN_KILLACTIVE: return "killactive";
    case PSN_APPLY: return "apply";
    case PSN_RESET: return "reset";
    case PSN_HELP: return "help";
  }
  return "?";
}

/* A page that logs its notifications and answers them as the log says. */
INT_PTR page_proc(HWND page, UINT message, WPARAM wp, LPARAM lp) {
  VmPageRecord* record = vm_page_lookup(page);
  if (message == WM_INITDIALOG) record = vm_page_attach(page, lp);
  if (!record) return FALSE;
  int index = (int)record->data;
  if (message == WM_INITDIALOG && logged->live < 0) logged->live = vm_op6112(record);
  if (message == WM_NOTIFY) {
    int code = (int)((const NMHDR*)lp)->code;
    logged->lines.push_back(std::to_string(index) + ":" + event_name(code));
    if (code == PSN_KILLACTIVE && logged->refuse_leave > 0) record->result = (logged->refuse_leave--, TRUE);
    if (code == PSN_APPLY && logged->refuse_apply == index) record->result = (logged->refuse_apply = -1, TRUE);
  }
  if (message == WM_COMMAND) vm_page_command(record, page, wp, lp);
  return vm_page_after_message(record, page, message, wp, lp, message == WM_NOTIFY);
}

struct PropertySheet : testing::Test {
  Log log;
  std::vector<QxDialogAction> script;
  VmPropertyPage pages[2];

  void SetUp() override {
    logged = &log;
    static const QxDialogItem items[] = {{u"edit", u"", WS_TABSTOP, 4, 4, 100, 20, PAGE_EDIT}};
    QxDialogTemplate t{u"", 0, 0, 0, 160, 100, items, 1};
    HINSTANCE module = qx_module_register(u"qx_test_pages");
    qx_module_add_dialog(module, 1, &t);
    for (int i = 0; i < 2; i++) pages[i] = VmPropertyPage{module, 1, page_proc, (LPARAM)i, 0, nullptr};
  }
  void TearDown() override { qx_dialog_script(nullptr, 0); }
  /* Runs the steps, each on the sheet, as the user's hand. */
  INT_PTR run(std::vector<void (*)(HWND)> steps, uint32_t flags = 0) {
    static std::vector<void (*)(HWND)> held;
    held = std::move(steps);
    script.clear();
    for (auto& step : held)
      script.push_back(QxDialogAction{QX_ACT_CALL, 0, nullptr, [](HWND sheet, void* data) {
                                        (*(void (**)(HWND))data)(sheet);
                                      }, &step});
    qx_dialog_script(script.data(), (int)script.size());
    return vm_property_sheet(nullptr, u"Sheet", pages, 2, flags);
  }
};

void click(HWND sheet, int id) { SendMessageW(GetDlgItem(sheet, id), BM_CLICK, 0, 0); }

TEST_F(PropertySheet, PagesAreToldInOrderAndMayRefuseToBeLeftOrApplied) {
  log.refuse_leave = 1;
  log.refuse_apply = 0;
  INT_PTR ended = run({[](HWND s) { SendMessageW(s, PSM_SETCURSEL, 1, 0); },   /* refused: stays on 0 */
                       [](HWND s) { SendMessageW(s, PSM_SETCURSEL, 1, 0); },
                       [](HWND s) { click(s, IDOK); },                          /* page 0 refuses */
                       [](HWND s) { click(s, VM_SHEET_HELP); },
                       [](HWND s) { click(s, IDOK); }});
  EXPECT_EQ(ended, 1);
  std::vector<std::string> expected = {"0:setactive", "0:killactive", "0:killactive", "1:setactive",
                                       "1:killactive", "0:apply", "0:setactive", "0:help",
                                       "0:killactive", "0:apply", "1:apply"};
  EXPECT_EQ(log.lines, expected);
  EXPECT_EQ(log.live, 0);
}

TEST_F(PropertySheet, ApplyFollowsTheChangesAndCancelResetsEveryPageMade) {
  static bool enabled_after_typing, enabled_after_apply;
  INT_PTR ended = run({[](HWND s) {
                         SetFocus(GetDlgItem(vm_sheet_page(s), PAGE_EDIT));
                         qx_type_text(u"x");   /* EN_CHANGE: the page holds changes */
                         enabled_after_typing = IsWindowEnabled(GetDlgItem(s, VM_SHEET_APPLY));
                       },
                       [](HWND s) {
                         click(s, VM_SHEET_APPLY);
                         SendMessageW(s, PSM_UNCHANGED, (WPARAM)vm_sheet_page(s), 0);
                         enabled_after_apply = IsWindowEnabled(GetDlgItem(s, VM_SHEET_APPLY));
                       },
                       [](HWND s) { click(s, IDCANCEL); }},
                      VM_SHEET_LIVE);
  EXPECT_EQ(ended, 0);
  EXPECT_TRUE(enabled_after_typing);
  EXPECT_FALSE(enabled_after_apply);
  std::vector<std::string> expected = {"0:setactive", "0:killactive", "0:apply", "0:reset"};
  EXPECT_EQ(log.lines, expected);        /* page 1 was never made: not told */
  EXPECT_EQ(log.live, 1);
}

}  // namespace
