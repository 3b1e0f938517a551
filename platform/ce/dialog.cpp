/* dialog.cpp - dialogs built from templates registered per module: the dialog window class,
 * DefDlgProcW, keyboard navigation, the modal loop (driven by scripted actions when no user
 * is there) and the dialog item helpers. */
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "window_internal.h"

struct ItemCopy {
  std::u16string cls, text;
  QxDialogItem item;
};

struct TemplateCopy {
  std::u16string title;
  QxDialogTemplate tpl;
  std::vector<ItemCopy> items;
};

struct Dialogs {
  std::map<std::pair<HINSTANCE, UINT>, TemplateCopy> templates;
  std::vector<QxDialogAction> script;   /* actions not yet run */
  std::vector<HWND> running;            /* modal dialogs, innermost last */
  std::map<HWND, std::pair<bool, INT_PTR>> ended; /* EndDialog called: result */
  std::set<HWND> cancelled;             /* sent IDCANCEL for want of actions */
};

static Dialogs& dialogs() {
  static Dialogs* d = new Dialogs;
  return *d;
}

void qx_module_add_dialog(HINSTANCE module, UINT id, const QxDialogTemplate* t) {
  if (!t) return;
  TemplateCopy c;
  c.title = t->title ? t->title : u"";
  c.tpl = *t;
  for (int i = 0; i < t->count; i++) {
    ItemCopy item{t->items[i].className ? t->items[i].className : u"static", t->items[i].text ? t->items[i].text : u"",
                  t->items[i]};
    c.items.push_back(item);
  }
  dialogs().templates[{module, id}] = std::move(c);
}

void qx_dialog_script(const QxDialogAction* actions, int count) {
  dialogs().script.assign(actions, actions + std::max(count, 0));
}

int qx_dialog_script_left(void) {
  return int(dialogs().script.size());
}

/* ---- The dialog class ------------------------------------------------------------------ */

LRESULT CALLBACK_dialog(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(h, DWLP_DLGPROC));
  INT_PTR handled = proc ? proc(h, msg, wp, lp) : 0;
  if (handled) {
    if (msg == WM_INITDIALOG || is_ctlcolor_message(msg)) return handled;
    return win(h) ? GetWindowLongPtrW(h, DWLP_MSGRESULT) : 0;
  }
  return DefDlgProcW(h, msg, wp, lp);
}

static const char16_t* dialogClass = u"#32770";

LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE: SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0); return 0;
    case WM_CTLCOLORDLG: return LRESULT(GetSysColorBrush(COLOR_BTNFACE));
  }
  return DefWindowProcW(dialog, msg, wp, lp);
}

/* Focuses a control as the dialog does: an edit control gets its whole text selected. */
static void focus_control(HWND k) {
  SetFocus(k);
  if (win(k) && (SendMessageW(k, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)) SendMessageW(k, EM_SETSEL, 0, -1);
}

/* The control of the default push button, or the one with id IDOK. */
static HWND default_button(HWND dialog) {
  Win* w = win(dialog);
  for (HWND k : w->children)
    if (SendMessageW(k, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON) return k;
  return GetDlgItem(dialog, IDOK);
}

/* The next (or previous) visible, enabled WS_TABSTOP child after from, in creation order. */
static HWND next_tab(HWND dialog, HWND from, bool back) {
  Win* w = win(dialog);
  std::vector<HWND> order(w->children.rbegin(), w->children.rend()); /* creation order */
  if (back) std::reverse(order.begin(), order.end());
  auto it = std::find(order.begin(), order.end(), from);
  size_t start = it == order.end() ? order.size() - 1 : size_t(it - order.begin());
  for (size_t k = 1; k <= order.size(); k++) {
    HWND c = order[(start + k) % order.size()];
    Win* cw = win(c);
    if ((cw->style & WS_TABSTOP) && (cw->style & WS_VISIBLE) && !(cw->style & WS_DISABLED)) return c;
  }
  return nullptr;
}

BOOL IsDialogMessageW(HWND dialog, MSG* msg) {
  if (!msg || !win(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd))) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    LRESULT code = msg->hwnd ? SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, 0) : 0;
    if (code & DLGC_WANTALLKEYS) return FALSE;
    switch (msg->wParam) {
      case VK_RETURN: {
        HWND def = default_button(dialog);
        int id = def ? GetDlgCtrlID(def) : IDOK;
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(def));
        return TRUE;
      }
      case VK_ESCAPE:
        SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), LPARAM(GetDlgItem(dialog, IDCANCEL)));
        return TRUE;
      case VK_TAB:
        if (code & DLGC_WANTTAB) return FALSE;
        if (HWND next = next_tab(dialog, GetFocus(), GetKeyState(VK_SHIFT) < 0)) focus_control(next);
        return TRUE;
    }
  }
  if (msg->message == WM_CHAR && (msg->wParam == u'\r' || msg->wParam == 27 || msg->wParam == u'\t')) {
    LRESULT code = SendMessageW(msg->hwnd, WM_GETDLGCODE, msg->wParam, 0);
    if (!(code & DLGC_WANTALLKEYS)) return TRUE; /* already acted on as a key */
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

/* Makes the dialog window and its controls, and runs WM_INITDIALOG. */
static HWND create_dialog(HINSTANCE module, LPCWSTR id, HWND owner, DLGPROC proc, LPARAM param) {
  auto& t = dialogs().templates;
  auto it = t.find({module, UINT(uintptr_t(id))});
  if (uintptr_t(id) >= 0x10000 || it == t.end()) return nullptr;
  const TemplateCopy& c = it->second;
  DWORD style = (c.tpl.style | WS_POPUP) & ~WS_VISIBLE & ~WS_CHILD;
  HWND h = CreateWindowExW(0, dialogClass, c.title.c_str(), style, c.tpl.x, c.tpl.y, c.tpl.cx, c.tpl.cy, owner,
                           nullptr, module, nullptr);
  if (!h) return nullptr;
  /* the template gives the client size: grow the window by its frame */
  RECT client;
  GetClientRect(h, &client);
  MoveWindow(h, c.tpl.x, c.tpl.y, 2 * c.tpl.cx - client.right, 2 * c.tpl.cy - client.bottom, FALSE);
  SetWindowLongPtrW(h, DWLP_DLGPROC, LONG_PTR(proc));
  HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
  for (const ItemCopy& item : std::vector<ItemCopy>(c.items)) {
    const QxDialogItem& d = item.item;
    HWND k = CreateWindowExW(0, item.cls.c_str(), item.text.c_str(), d.style | WS_CHILD | WS_VISIBLE, d.x, d.y,
                             d.cx, d.cy, h, reinterpret_cast<HMENU>(uintptr_t(d.id)), module, nullptr);
    if (!k) {
      DestroyWindow(h);
      return nullptr;
    }
    SendMessageW(k, WM_SETFONT, WPARAM(font), FALSE);
  }
  if (!win(h)) return nullptr;
  HWND first = next_tab(h, nullptr, false);
  if (SendMessageW(h, WM_INITDIALOG, WPARAM(first), param) && win(h) && first && win(first)) focus_control(first);
  return win(h) ? h : nullptr;
}

HWND CreateDialogParamW(HINSTANCE module, LPCWSTR id, HWND owner, DLGPROC proc, LPARAM param) {
  HWND h = create_dialog(module, id, owner, proc, param);
  if (h && (GetWindowLongW(h, GWL_STYLE) & WS_VISIBLE) == 0 && (dialogs().templates[{module, UINT(uintptr_t(id))}].tpl.style & WS_VISIBLE))
    ShowWindow(h, SW_SHOW);
  return h;
}

/* The message loops of the library (qx_pump) give the innermost modal dialog its keys. */
bool dialog_filter(MSG* msg) {
  auto& running = dialogs().running;
  return !running.empty() && IsDialogMessageW(running.back(), msg);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  if (!win(dialog)) return FALSE;
  dialogs().ended[dialog] = {true, result};
  return TRUE;
}

/* Runs the next scripted action on the innermost dialog. With no action left the user is
 * taken to be gone: the dialog gets IDCANCEL, as from Escape, and if it still runs at the
 * next idle moment it ends with -1 (timers of other windows cannot keep it open). */
static BOOL run_script(void*) {
  Dialogs& d = dialogs();
  if (d.running.empty() || d.ended.count(d.running.back())) return FALSE;
  HWND dlg = d.running.back();
  if (d.script.empty()) {
    if (d.cancelled.insert(dlg).second) {
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      return TRUE;
    }
    d.ended[dlg] = {true, -1};
    return TRUE;
  }
  QxDialogAction a = d.script.front();
  d.script.erase(d.script.begin());
  switch (a.kind) {
    case QX_ACT_CLICK: SendMessageW(GetDlgItem(dlg, a.id), BM_CLICK, 0, 0); break;
    case QX_ACT_TYPE:
      SetFocus(GetDlgItem(dlg, a.id));
      qx_type_text(a.text);
      break;
    case QX_ACT_KEY: qx_key_press(a.id); break;
    case QX_ACT_SETTEXT: SetDlgItemTextW(dlg, a.id, a.text); break;
    case QX_ACT_CALL:
      if (a.fn) a.fn(dlg, a.data);
      break;
  }
  return TRUE;
}

/* The owner is disabled while the dialog runs and enabled again after. */
INT_PTR DialogBoxParamW(HINSTANCE module, LPCWSTR id, HWND owner, DLGPROC proc, LPARAM param) {
  Dialogs& d = dialogs();
  HWND h = create_dialog(module, id, owner, proc, param);
  if (!h) return -1;
  bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  ShowWindow(h, SW_SHOW);
  d.running.push_back(h);
  WM& m = wm();
  QxIdleHandler oldIdle = m.idle;
  void* oldData = m.idleData;
  qx_set_idle_handler(run_script, nullptr);
  INT_PTR result = -1;
  for (;;) {
    auto e = d.ended.find(h);
    if (e != d.ended.end()) {
      result = e->second.second;
      break;
    }
    if (!win(h)) break;
    MSG msg;
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) { /* WM_QUIT: leave it for the outer loop */
      PostQuitMessage(int(msg.wParam));
      break;
    }
    if (got == -1) {
      if (d.ended.count(h) || !win(h)) continue; /* ended while idle */
      break; /* an outer idle handler gave up: nothing can arrive */
    }
    if (!IsDialogMessageW(h, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  qx_set_idle_handler(oldIdle, oldData);
  d.running.erase(std::remove(d.running.begin(), d.running.end(), h), d.running.end());
  d.ended.erase(h);
  d.cancelled.erase(h);
  if (ownerWasEnabled && win(owner)) EnableWindow(owner, TRUE);
  DestroyWindow(h);
  if (owner && win(owner)) SetActiveWindow(owner);
  return result;
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM w, LPARAM l) {
  HWND k = GetDlgItem(dialog, id);
  return k ? SendMessageW(k, msg, w, l) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND k = GetDlgItem(dialog, id);
  return k ? SetWindowTextW(k, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buf, int max) {
  HWND k = GetDlgItem(dialog, id);
  if (!k) {
    if (buf && max > 0) buf[0] = 0;
    return 0;
  }
  return UINT(GetWindowTextW(k, buf, max));
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND k = GetDlgItem(dialog, id);
  if (!k) return FALSE;
  SendMessageW(k, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return UINT(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}
