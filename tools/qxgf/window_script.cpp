/* window_script.cpp - the steps of a window script: each line is split into words, every
 * word is read whole (a number is all digits, a key a known name), a step takes exactly the
 * words it names, and only a step that reads completely is played. */
#include "window_script.h"

#include "api/host_support.h"
#include "qxgfe25.h"
#include "script_call.h"
#include "qxvm25_window.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <vector>


namespace {

/* The words of a line, split at blanks. */
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace((unsigned char)line[i])) i++;
    size_t start = i;
    while (i < line.size() && !std::isspace((unsigned char)line[i])) i++;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

/* A whole word as a decimal integer in [low, high]; false for anything else. */
bool read_number(const std::string& word, long low, long high, long* out) {
  long n = 0;
  const char* end = word.data() + word.size();
  auto [at, error] = std::from_chars(word.data(), end, n);
  if (error != std::errc() || at != end || n < low || n > high) return false;
  *out = n;
  return true;
}

/* A whole word of hexadecimal digits (without 0x) within 32 bits; false for anything else. */
bool read_hex(const std::string& digits, long* out) {
  long n = 0;
  const char* end = digits.data() + digits.size();
  auto [at, error] = std::from_chars(digits.data(), end, n, 16);
  if (digits.empty() || error != std::errc() || at != end || n < 0 || n > (long)UINT32_MAX) return false;
  *out = n;
  return true;
}

/* A key of the script: a name or a number, with Shift+ and Ctrl+ prefixes. */
bool read_key(std::string text, int* vk, bool* shift, bool* ctrl) {
  static const struct { const char* name; int vk; } keys[] = {
      {"enter", VK_RETURN}, {"tab", VK_TAB},       {"escape", VK_ESCAPE}, {"space", VK_SPACE},
      {"up", VK_UP},        {"down", VK_DOWN},     {"left", VK_LEFT},     {"right", VK_RIGHT},
      {"home", VK_HOME},    {"end", VK_END},       {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT},
      {"delete", VK_DELETE}, {"backspace", VK_BACK}, {"insert", VK_INSERT}, {"f1", VK_F1},
      {"f4", VK_F4}};
  *shift = *ctrl = false;
  for (char& c : text) c = (char)std::tolower((unsigned char)c);
  for (;;) {
    if (text.compare(0, 6, "shift+") == 0) *shift = true, text.erase(0, 6);
    else if (text.compare(0, 5, "ctrl+") == 0) *ctrl = true, text.erase(0, 5);
    else break;
  }
  for (const auto& k : keys)
    if (text == k.name) return *vk = k.vk, true;
  if (text.size() == 1 && std::isalnum((unsigned char)text[0]))
    return *vk = std::toupper((unsigned char)text[0]), true;
  char* end = nullptr;
  long n = std::strtol(text.c_str(), &end, 0);
  if (text.empty() || *end || n <= 0 || n > 0xFE) return false;
  *vk = (int)n;
  return true;
}

/* UTF-8 to UTF-16 (invalid input gives an empty text). */
std::u16string widen(const std::string& utf8) {
  std::u16string text(utf8.size() + 1, u'\0');
  int n = qx_utf8_to_utf16(utf8.c_str(), text.data(), (int)text.size());
  text.resize(n < 0 ? 0 : (size_t)n);
  return text;
}

/* UTF-16 to UTF-8 (NULL gives an empty text). */
std::string narrow(const WCHAR* text) {
  if (!text) return std::string();
  int n = qx_utf16_to_utf8(text, nullptr, 0);
  if (n <= 0) return std::string();
  std::string out((size_t)n + 1, '\0');
  qx_utf16_to_utf8(text, out.data(), n + 1);
  out.resize((size_t)n);
  return out;
}

/* The answers of dialog steps waiting for a dialog: each runs on the innermost dialog when
 * its loop comes to it, in order. */
enum AnswerKind {
  ANSWER_BUTTON,                          /* OK or Cancel (id), as the button does */
  ANSWER_TYPE,                            /* text typed on the control with the focus */
  ANSWER_FOCUS,                           /* the control id gets the focus */
  ANSWER_CLICK,                           /* the control id is clicked */
  ANSWER_CHECK,                           /* the check box id is checked or cleared */
  ANSWER_UNCHECK,
  ANSWER_PICK,                            /* the list id chooses the entry showing text */
  ANSWER_DRAG                             /* the mouse drags from control id to control to */
};
struct DialogAnswer {
  AnswerKind kind;
  int id;
  std::u16string text;
  int to = 0;                             /* a drag: the control it ends over */
  long x1 = 0, y1 = 0, x2 = 0, y2 = 0;    /* its points, in each control's client area */
};
std::deque<DialogAnswer> answers;         /* not yet run, oldest first */
std::vector<QxDialogAction> actions;      /* what the platform holds */

/* Runs one answer on the dialog, as the user's hand would: a button or check box tells the
 * dialog it was clicked, a list that its choice changed. */
void run_answer(HWND dialog, void* data) {
  const DialogAnswer& a = *(const DialogAnswer*)data;
  HWND control = a.id ? GetDlgItem(dialog, a.id) : nullptr;
  switch (a.kind) {
    case ANSWER_TYPE: qx_type_text(a.text.c_str()); return;
    case ANSWER_FOCUS: SetFocus(control); return;
    case ANSWER_CLICK: SendMessageW(control, BM_CLICK, 0, 0); return;
    case ANSWER_CHECK:
    case ANSWER_UNCHECK:
      CheckDlgButton(dialog, a.id, a.kind == ANSWER_CHECK ? BST_CHECKED : BST_UNCHECKED);
      break;
    case ANSWER_PICK: {
      LRESULT at = SendMessageW(control, LB_FINDSTRINGEXACT, (WPARAM)-1, (LPARAM)a.text.c_str());
      if (at < 0) {
        std::fprintf(stderr, "qxgf: dialog pick: list %d shows no entry \"%s\"\n", a.id, narrow(a.text.c_str()).c_str());
        return;
      }
      SendMessageW(control, LB_SETCURSEL, (WPARAM)at, 0);
      SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(a.id, LBN_SELCHANGE), (LPARAM)control);
      return;
    }
    case ANSWER_DRAG: {                   /* button down over one control, up over the other */
      POINT from{(int)a.x1, (int)a.y1}, to{(int)a.x2, (int)a.y2};
      ClientToScreen(control, &from);
      ClientToScreen(GetDlgItem(dialog, a.to), &to);
      qx_mouse(WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
      qx_mouse(WM_MOUSEMOVE, to.x, to.y, MK_LBUTTON);
      qx_mouse(WM_LBUTTONUP, to.x, to.y, 0);
      return;
    }
    case ANSWER_BUTTON: break;
  }
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(a.id, BN_CLICKED), (LPARAM)control);
}

/* Queues an answer behind those not yet run. */
void queue_answer(DialogAnswer answer) {
  size_t run = answers.size() - std::min(answers.size(), (size_t)qx_dialog_script_left());
  answers.erase(answers.begin(), answers.begin() + (long)run);
  answers.push_back(std::move(answer));
  actions.clear();
  for (DialogAnswer& a : answers) actions.push_back(QxDialogAction{QX_ACT_CALL, 0, nullptr, run_answer, &a});
  qx_dialog_script(actions.data(), (int)actions.size());
}

/* The owner's answers to events, by event code, that answer steps set. */
std::map<int, int> event_answers;

/* An event by the name it prints as (the GFN_ name in lower case without "GFN_") or by its
 * code (0xNNN); false for neither. */
bool read_event(const std::string& word, int* code) {
#define GF_EVENT_ROW(name, number, word, bit) {#name, number},
  static const struct { const char* name; int code; } events[] = {GF_EVENTS(GF_EVENT_ROW)};
#undef GF_EVENT_ROW
  for (const auto& e : events) {
    std::string printed = e.name + 4;
    for (char& c : printed) c = (char)std::tolower((unsigned char)c);
    if (word == printed) return *code = e.code, true;
  }
  long n = 0;
  if (word.size() < 3 || word.compare(0, 2, "0x") != 0 || !read_hex(word.substr(2), &n) || n <= 0 || n > 0xFFFF)
    return false;
  *code = (int)n;
  return true;
}

}  // namespace

std::u16string qxgf_script_utf16(const std::string& utf8) { return widen(utf8); }
std::string qxgf_script_utf8(const WCHAR* text) { return narrow(text); }

std::string qxgf_script_quoted(const WCHAR* text) {
  std::string out = "\"";
  for (char c : narrow(text)) {
    if (c == '"' || c == '\\') out += '\\', out += c;
    else if (c == '\t') out += "\\t";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out + "\"";
}

int qxgf_event_answer(int code, int fallback) {
  auto found = event_answers.find(code);
  return found == event_answers.end() ? fallback : found->second;
}

void qxgf_event_answers_clear(void) { event_answers.clear(); }

int qxgf_dialog_answers_left(void) { return qx_dialog_script_left(); }

void qxgf_dialog_answers_clear(void) {
  answers.clear();
  actions.clear();
  qx_dialog_script(nullptr, 0);
}

bool qxgf_play_step(HWND frame, HWND window, const std::string& line, std::string* why) {
  std::vector<std::string> words = words_of(line);
  if (words.empty() || words[0][0] == '#') return true;
  const std::string& verb = words[0];
  auto fail = [&](const char* text) {
    *why = text;
    return false;
  };
  static const struct { const char* verb; UINT down, up; WPARAM keys; } clicks[] = {
      {"click", WM_LBUTTONDOWN, WM_LBUTTONUP, MK_LBUTTON}, {"rclick", WM_RBUTTONDOWN, WM_RBUTTONUP, MK_RBUTTON},
      {"dblclick", WM_LBUTTONDBLCLK, WM_LBUTTONUP, MK_LBUTTON}, {"move", WM_MOUSEMOVE, 0, 0},
      {"down", WM_LBUTTONDOWN, 0, MK_LBUTTON}, {"up", WM_LBUTTONUP, 0, 0}};
  for (const auto& c : clicks) {
    if (verb != c.verb) continue;
    long x = 0, y = 0;
    if (words.size() != 3 || !read_number(words[1], -32768, 32767, &x) ||
        !read_number(words[2], -32768, 32767, &y))
      return fail("expected X Y");
    POINT p{(LONG)x, (LONG)y};
    ClientToScreen(window, &p);
    qx_mouse(c.down, p.x, p.y, c.keys);
    if (c.up) qx_mouse(c.up, p.x, p.y, 0);
    return true;
  }
  if (verb == "drag") {                   /* left button down, one move, up at the end */
    long at[4] = {0, 0, 0, 0};
    bool read = words.size() == 5;
    for (size_t i = 0; read && i < 4; i++) read = read_number(words[i + 1], -32768, 32767, &at[i]);
    if (!read) return fail("expected X1 Y1 X2 Y2");
    POINT from{(LONG)at[0], (LONG)at[1]}, to{(LONG)at[2], (LONG)at[3]};
    ClientToScreen(window, &from);
    ClientToScreen(window, &to);
    qx_mouse(WM_LBUTTONDOWN, from.x, from.y, MK_LBUTTON);
    qx_mouse(WM_MOUSEMOVE, to.x, to.y, MK_LBUTTON);
    qx_mouse(WM_LBUTTONUP, to.x, to.y, 0);
    qx_pump();
    return true;
  }
  if (verb == "key") {
    int vk = 0;
    bool shift, ctrl;
    if (words.size() != 2 || !read_key(words[1], &vk, &shift, &ctrl)) return fail("unknown key");
    if (shift) qx_set_key_state(VK_SHIFT, TRUE, FALSE);
    if (ctrl) qx_set_key_state(VK_CONTROL, TRUE, FALSE);
    qx_key_press(vk);
    qx_set_key_state(VK_SHIFT, FALSE, FALSE);
    qx_set_key_state(VK_CONTROL, FALSE, FALSE);
    return true;
  }
  if (verb == "type") {                   /* the rest of the line after one blank */
    size_t at = line.find("type") + 4;
    std::string rest = line.substr(at);
    if (!rest.empty() && (rest[0] == ' ' || rest[0] == '\t')) rest.erase(0, 1);
    qx_type_text(widen(rest).c_str());
    return true;
  }
  if (verb == "pick") {                   /* the rest of the line after one blank */
    if (words.size() < 2) return fail("expected the text of an entry");
    std::string rest = line.substr(line.find("pick") + 4);
    rest.erase(0, 1);
    switch (gfPickDropDown(window, widen(rest).c_str())) {
      case 0: qx_pump(); return true;
      case -2: return fail("no entry of the drop-down shows that text");
      default: return fail("the current cell has no drop-down");
    }
  }
  if (verb == "wait") {
    long ms = -1;
    if (words.size() != 2 || !read_number(words[1], 0, 86400000L, &ms))
      return fail("expected milliseconds");
    qx_clock_advance((DWORD)ms);
    qx_pump();
    return true;
  }
  if (verb == "size") {                   /* as large as render's --size: the picture is kept */
    long w = 0, h = 0;
    if (words.size() != 3 || !read_number(words[1], 0, 4096, &w) ||
        !read_number(words[2], 0, 4096, &h))
      return fail("expected WIDTH HEIGHT, each 0 to 4096");
    /* the frame grows with the Gridform, so that a later click anywhere on it lands there */
    if (HWND parent = GetParent(window)) {
      RECT client, outer;
      GetClientRect(parent, &client);
      GetWindowRect(parent, &outer);
      int wider = (int)w - (int)client.right, taller = (int)h - (int)client.bottom;
      if (wider > 0 || taller > 0)
        MoveWindow(parent, outer.left, outer.top, (int)(outer.right - outer.left) + std::max(wider, 0),
                   (int)(outer.bottom - outer.top) + std::max(taller, 0), TRUE);
    }
    MoveWindow(window, 0, 0, (int)w, (int)h, TRUE);
    qx_pump();
    return true;
  }
  if (verb == "scroll") {                 /* the window's own bars: WM_VSCROLL / WM_HSCROLL */
    static const struct { const char* where; UINT msg; int code; } steps[] = {
        {"up", WM_VSCROLL, SB_LINEUP},         {"down", WM_VSCROLL, SB_LINEDOWN},
        {"pageup", WM_VSCROLL, SB_PAGEUP},     {"pagedown", WM_VSCROLL, SB_PAGEDOWN},
        {"top", WM_VSCROLL, SB_TOP},           {"bottom", WM_VSCROLL, SB_BOTTOM},
        {"to", WM_VSCROLL, 1000},              {"left", WM_HSCROLL, SB_LINELEFT},
        {"right", WM_HSCROLL, SB_LINERIGHT},   {"pageleft", WM_HSCROLL, SB_PAGELEFT},
        {"pageright", WM_HSCROLL, SB_PAGERIGHT}, {"leftend", WM_HSCROLL, SB_LEFT},
        {"rightend", WM_HSCROLL, SB_RIGHT},    {"across", WM_HSCROLL, 1000}};
    for (const auto& step : steps) {
      if (words.size() < 2 || words[1] != step.where) continue;
      long pixels = 0;
      bool absolute = step.code == 1000;
      if (words.size() != (absolute ? 3u : 2u) ||
          (absolute && !read_number(words[2], 0, 32767, &pixels)))
        return fail(absolute ? "expected PIXELS" : "expected no words after the step");
      SendMessageW(window, step.msg, MAKEWPARAM(step.code, pixels), 0);
      qx_pump();
      return true;
    }
    return fail("expected where to scroll");
  }
  if (verb == "insert") {                 /* InsertRow: a new row at the end */
    if (words.size() != 1) return fail("expected no words after the step");
    SendMessageW(window, GFM_INSERTROW, 0, 0);
    qx_pump();
    return true;
  }
  if (verb == "automate") {               /* GFM_AUTOMATION: command N of the command file */
    long command = 0;
    if (words.size() != 2 || !read_number(words[1], 0, 65535, &command)) return fail("expected a command number");
    LRESULT answer = SendMessageW(window, GFM_AUTOMATION, (WPARAM)command, 0);
    std::printf("automate %ld: %ld\n", command, (long)answer);
    qx_pump();
    return true;
  }
  if (verb == "describe") {               /* the Describe answer to the rest of the line */
    if (words.size() < 2) return fail("expected a request");
    std::string request = line.substr(line.find("describe") + 8);
    WCHAR* answer = gfDescribe(window, widen(request).c_str());
    if (!answer) return fail("the window has no Gridform");
    std::printf("%s\n", narrow(answer).c_str());
    gfStgFree(window, answer);
    return true;
  }
  if (verb == "dialog") {                 /* an answer for the next dialog that opens */
    if (words.size() == 2 && (words[1] == "ok" || words[1] == "cancel")) {
      queue_answer(DialogAnswer{ANSWER_BUTTON, words[1] == "ok" ? IDOK : IDCANCEL, u""});
      return true;
    }
    if (words.size() >= 3 && words[1] == "type") {
      std::string rest = line.substr(line.find("type", line.find("dialog") + 6) + 4);
      rest.erase(0, 1);
      queue_answer(DialogAnswer{ANSWER_TYPE, 0, widen(rest)});
      return true;
    }
    static const struct { const char* word; AnswerKind kind; } on_control[] = {
        {"focus", ANSWER_FOCUS}, {"click", ANSWER_CLICK}, {"check", ANSWER_CHECK},
        {"uncheck", ANSWER_UNCHECK}, {"pick", ANSWER_PICK}};
    for (const auto& c : on_control) {
      if (words.size() < 3 || words[1] != c.word) continue;
      long id = 0;
      bool pick = c.kind == ANSWER_PICK;
      if (!read_number(words[2], 1, 65535, &id) || (pick ? words.size() < 4 : words.size() != 3))
        return fail(pick ? "expected a list's ID and the TEXT of an entry" : "expected a control's ID");
      std::string rest;
      if (pick) {                         /* the rest of the line after the id and one blank */
        size_t at = line.find(words[2], line.find(words[1], line.find("dialog") + 6) + words[1].size());
        rest = line.substr(at + words[2].size() + 1);
      }
      queue_answer(DialogAnswer{c.kind, (int)id, widen(rest)});
      return true;
    }
    if (words.size() >= 2 && words[1] == "drag") {
      long from = 0, to = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
      if (words.size() != 8 || !read_number(words[2], 1, 65535, &from) || !read_number(words[3], -32768, 32767, &x1) ||
          !read_number(words[4], -32768, 32767, &y1) || !read_number(words[5], 1, 65535, &to) ||
          !read_number(words[6], -32768, 32767, &x2) || !read_number(words[7], -32768, 32767, &y2))
        return fail("expected drag FROM X1 Y1 TO X2 Y2");
      DialogAnswer drag{ANSWER_DRAG, (int)from, u""};
      drag.to = (int)to;
      drag.x1 = x1;
      drag.y1 = y1;
      drag.x2 = x2;
      drag.y2 = y2;
      queue_answer(std::move(drag));
      return true;
    }
    return fail("expected ok, cancel or type TEXT, or focus, click, check or uncheck ID, or pick ID TEXT, "
                "or drag FROM X1 Y1 TO X2 Y2");
  }
  if (verb == "file") {                   /* the next file dialog's answer */
    long entry = 0;                       /* the type entry it picks; 0 the preselected one */
    bool cancel = words.size() == 2 && words[1] == "cancel";
    if (!cancel && (words.size() < 2 || words.size() > 3 ||
                    (words.size() == 3 && !read_number(words[2], 1, 99, &entry))))
      return fail("expected a file NAME and an optional type ENTRY (1 to 99), or cancel");
    std::u16string name = widen(words[1]);
    vm_file_dialog_answer(cancel ? nullptr : name.c_str());
    vm_file_dialog_entry((DWORD)entry);
    return true;
  }
  if (verb == "printdialog") {            /* the print dialog, then the print it asks for */
    if (words.size() != 1) return fail("expected no words after the step");
    LRESULT result = SendMessageW(window, GFM_PRINTDIALOG, 1, 0);
    std::printf("printdialog %ld\n", (long)result);
    qx_pump();
    /* a document whose file could not be written fails the step with the reason */
    if (result < 0 && qx_output_error()[0]) return fail((std::string("cannot write ") + qx_output_error()).c_str());
    return true;
  }
  if (verb == "exprdialog") {             /* the Modify Expression dialog on the rest of the line */
    std::string rest = line.substr(line.find("exprdialog") + 10);
    if (!rest.empty()) rest.erase(0, 1);
    std::u16string given = widen(rest);
    WCHAR* text = given.data();
    int result = gfExprDialog(window, nullptr, nullptr, &text, 0);
    std::printf("exprdialog %d%s%s\n", result, result == 0 ? " " : "", result == 0 && text ? narrow(text).c_str() : "");
    if (result == 0 && text) gfStgFree(window, text);
    qx_pump();
    return true;
  }
  if (verb == "sortdialog") {             /* the Sort dialog, then SetSort and Sort with its text */
    if (words.size() != 1) return fail("expected no words after the step");
    std::u16string text;
    int result = gfHostSortDialog(window, &text);
    std::printf("sortdialog %d%s%s\n", result, result == 1 ? " " : "", result == 1 ? narrow(text.c_str()).c_str() : "");
    qx_pump();
    return true;
  }
  if (verb == "answer") {                 /* the owner's answer to an event from now on */
    int code = 0;
    long rc = 0;
    if (words.size() != 3 || !read_event(words[1], &code) ||
        !read_number(words[2], INT32_MIN, INT32_MAX, &rc))
      return fail("expected EVENT CODE");
    event_answers[code] = (int)rc;
    return true;
  }
  if (verb == "on") {                     /* a call played while an event is handled */
    int code = 0;
    if (words.size() < 3 || !read_event(words[1], &code) || words[2] != "call")
      return fail("expected EVENT call METHOD ARG...");
    size_t at = line.find(words[1], line.find("on") + 2) + words[1].size();
    return qxgf_call_on_event(window, code, line.substr(line.find("call", at) + 4), why);
  }
  if (verb == "call") {                   /* a script method with literal arguments */
    return qxgf_call_step(window, line.substr(line.find("call") + 4), why);
  }
  if (verb == "gridform") {               /* a second Gridform to call methods on */
    if (words.size() != 2 && words.size() != 3) return fail("expected a NAME and an optional FILE");
    return qxgf_gridform_step(frame, window, words[1], words.size() == 3 ? words[2] : "", why);
  }
  if (verb == "transaction") {            /* a transaction object to call methods on */
    if (words.size() != 2) return fail("expected a NAME");
    return qxgf_transaction_step(words[1], why);
  }
  if (verb == "child") {                  /* GetChild: a child's window to call methods on */
    if (words.size() != 3) return fail("expected NAME [OWNER.]CHILD");
    return qxgf_child_step(window, words[1], words[2], why);
  }
  if (verb == "restrict") {               /* the application's restriction word */
    long bits = 0;
    bool hex = words.size() == 2 && words[1].compare(0, 2, "0x") == 0;
    if (words.size() != 2 || (hex ? !read_hex(words[1].substr(2), &bits) : !read_number(words[1], 0, UINT32_MAX, &bits)))
      return fail("expected BITS");
    qxgf_call_restrict((uint32_t)bits);
    return true;
  }
  if (verb == "focus" || verb == "blur") {
    if (words.size() != 1) return fail("expected no words after the step");
    SetFocus(verb == "focus" ? window : frame);
    qx_pump();
    return true;
  }
  return fail("unknown step");
}
