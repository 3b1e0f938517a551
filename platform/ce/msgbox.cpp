/* msgbox.cpp - message boxes without a screen: every box is recorded for tests, then
 * answered by the handler the host has set, or by pressing its default button. */

#include "qxce.h"

#include <mutex>
#include <string>

/* Buttons of each box type (type & MB_TYPEMASK) from left to right; 0 ends a row.
 * ORDER: indexed by the MB_ type number. */
static const int boxButtons[][3] = {
    {IDOK, 0, 0},                 /* MB_OK */
    {IDOK, IDCANCEL, 0},          /* MB_OKCANCEL */
    {IDABORT, IDRETRY, IDIGNORE}, /* MB_ABORTRETRYIGNORE */
    {IDYES, IDNO, IDCANCEL},      /* MB_YESNOCANCEL */
    {IDYES, IDNO, 0},             /* MB_YESNO */
    {IDRETRY, IDCANCEL, 0},       /* MB_RETRYCANCEL */
};
static const unsigned boxTypeCount = sizeof boxButtons / sizeof boxButtons[0];

struct BoxState {
  std::mutex lock;
  QxMessageBoxHandler handler = nullptr; /* NULL: the headless default */
  void* data = nullptr;                  /* handed back to the handler */
  int count = 0;                         /* boxes since the last reset */
  std::u16string text, title;            /* of the last box */
  UINT type = 0;                         /* of the last box */
};

static BoxState& state() {
  static BoxState* s = new BoxState; /* never destroyed: boxes may come from late destructors */
  return *s;
}

/* The headless answer: the button MB_DEFMASK selects (the first when it selects none). An
 * unknown box type is answered IDOK. */
int qx_message_box_default_answer(UINT type) {
  UINT kind = type & MB_TYPEMASK;
  if (kind >= boxTypeCount) return IDOK;
  UINT which = (type & MB_DEFMASK) >> 8;
  if (which >= 3 || boxButtons[kind][which] == 0) which = 0;
  return boxButtons[kind][which];
}

void qx_set_message_box_handler(QxMessageBoxHandler handler, void* data) {
  BoxState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.handler = handler;
  s.data = data;
}

/* Records the box (NULL text or title recorded as empty) and answers what the handler
 * answers; the handler is called without any lock held, so it may show boxes itself.
 * Answers 0 when the box cannot be recorded for want of memory. */
/* Records a box and hands it to the handler: MessageBoxW's boxes and the boxes that programs
 * draw as dialogs of their own and report with qx_message_box_shown. */
static int record_box(HWND owner, LPCWSTR text, LPCWSTR title, UINT type) {
  BoxState& s = state();
  QxMessageBoxHandler handler;
  void* data;
  try {
    std::lock_guard<std::mutex> hold(s.lock);
    s.text = text ? text : u"";
    s.title = title ? title : u"";
    s.type = type;
    s.count++;
    handler = s.handler;
    data = s.data;
  } catch (...) {
    return 0;
  }
  if (!handler) return qx_message_box_default_answer(type);
  try {
    return handler(owner, text, title, type, data);
  } catch (...) {
    return 0;
  }
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR title, UINT type) {
  return record_box(owner, text, title, type);
}

int qx_message_box_shown(HWND owner, LPCWSTR text, LPCWSTR title, UINT type) {
  return record_box(owner, text, title, type);
}

int qx_message_box_count(void) {
  BoxState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.count;
}

/* The texts stay valid until the next box or reset; empty before the first box. */
LPCWSTR qx_message_box_last_text(void) {
  BoxState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.text.c_str();
}

LPCWSTR qx_message_box_last_title(void) {
  BoxState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.title.c_str();
}

UINT qx_message_box_last_type(void) {
  BoxState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  return s.type;
}

/* Forgets the recorded boxes; the handler stays. */
void qx_message_box_reset(void) {
  BoxState& s = state();
  std::lock_guard<std::mutex> hold(s.lock);
  s.count = 0;
  s.text.clear();
  s.title.clear();
  s.type = 0;
}
