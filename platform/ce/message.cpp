/* message.cpp - the posted-message queue of the window thread: posting, fetching (posted
 * messages, then painting, then due timers), WM_QUIT, translating keys into characters,
 * dispatching; timers on the clock; the key state, the pointer and the input helpers that
 * tests and headless hosts drive. */
#include <algorithm>

#include "window_internal.h"

/* ---- Posting ------------------------------------------------------------------------- */

/* A NULL window posts a thread message; a window that does not exist fails. Another thread
 * posts into a queue of its own, which the window thread takes in before it fetches: the
 * window is looked at then, and a message for a window gone by then is dropped. */
BOOL PostMessageW(HWND window, UINT msg, WPARAM w, LPARAM l) {
  if (!sync_on_window_thread()) {
    sync_post_across(MSG{window, msg, w, l, GetTickCount(), POINT{0, 0}});
    return TRUE;
  }
  if (window && !win(window)) return FALSE;
  wm().queue.push_back(MSG{window, msg, w, l, GetTickCount(), wm().cursor});
  return TRUE;
}

/* Only the window thread (id 1) has a queue. */
BOOL PostThreadMessageW(DWORD thread, UINT msg, WPARAM w, LPARAM l) {
  if (thread != 1) return FALSE;
  return PostMessageW(nullptr, msg, w, l);
}

bool wm_has_posted(void) {
  return !wm().queue.empty();
}

/* Messages other threads posted join the queue, in the order they were posted. */
static void take_posted(WM& m) {
  static thread_local std::deque<MSG> across;   /* kept: a new deque allocates even empty */
  across.clear();
  sync_take_posted(across);
  for (MSG& msg : across) {
    if (msg.hwnd && !win(msg.hwnd)) continue;
    msg.pt = m.cursor;
    m.queue.push_back(msg);
  }
}

void PostQuitMessage(int code) {
  wm().quit = true;
  wm().quitCode = code;
}

DWORD GetMessageTime(void) {
  return wm().messageTime;
}

/* ---- Timers -------------------------------------------------------------------------- */

static const UINT minimumElapse = 10; /* ms: shorter intervals are raised to this */

/* Sets or resets a timer; a window timer answers its id, a thread timer (NULL window) a new
 * id unless id names one of its own. 0 for a window that does not exist. */
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  WM& m = wm();
  if (window && !win(window)) return 0;
  elapse = std::max(elapse, minimumElapse);
  DWORD due = GetTickCount() + elapse;
  for (Timer& t : m.timers)
    if (t.window == window && t.id == id && (window || id)) {
      t.elapse = elapse;
      t.due = due;
      t.proc = proc;
      t.pending = false;
      return window ? id : t.id;
    }
  if (!window) id = m.nextThreadTimer++;
  m.timers.push_back(Timer{window, id, elapse, due, proc, false});
  return window ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
  auto& list = wm().timers;
  auto it = std::find_if(list.begin(), list.end(),
                         [&](const Timer& t) { return t.window == window && t.id == id; });
  if (it == list.end()) return FALSE;
  list.erase(it);
  return TRUE;
}

int qx_timer_count(void) {
  return int(wm().timers.size());
}

/* Marks the timers whose time has come; missed periods coalesce into one WM_TIMER. */
void wm_check_timers(void) {
  if (wm().timers.empty()) return;        /* no clock read when nothing waits on it */
  DWORD now = GetTickCount();
  for (Timer& t : wm().timers)
    if (int32_t(now - t.due) >= 0) {
      t.pending = true;
      t.due = now + t.elapse;
    }
}

/* Forgets the timers and posted messages of a window being freed. */
void wm_forget_window(HWND h) {
  WM& m = wm();
  m.timers.erase(std::remove_if(m.timers.begin(), m.timers.end(),
                                [&](const Timer& t) { return t.window == h; }),
                 m.timers.end());
  m.queue.erase(std::remove_if(m.queue.begin(), m.queue.end(),
                               [&](const MSG& q) { return q.hwnd == h; }),
                m.queue.end());
}

/* ---- Fetching ------------------------------------------------------------------------ */

/* Whether a message for target passes the filter: window (NULL any, (HWND)-1 thread
 * messages only, else the window or its descendants) and the message range. */
static bool passes(HWND target, UINT msg, HWND filter, UINT first, UINT last) {
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (target) return false;
  } else if (filter && target != filter && !IsChild(filter, target)) {
    return false;
  }
  return (first == 0 && last == 0) || (msg >= first && msg <= last);
}

/* The first window, top-level windows first and parents before children, that is visible
 * and has something to paint. */
static HWND needs_paint(const std::vector<HWND>& list, HWND filter) {
  for (HWND h : list) {
    Win* w = win(h);
    if (!(w->style & WS_VISIBLE) || !w->redraw) continue;
    if (!w->update.rects.empty() && passes(h, WM_PAINT, filter, WM_PAINT, WM_PAINT)) return h;
    if (HWND k = needs_paint(w->children, filter)) return k;
  }
  return nullptr;
}

BOOL PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  WM& m = wm();
  if (!msg) return FALSE;
  take_posted(m);
  wm_check_timers();
  for (auto it = m.queue.begin(); it != m.queue.end(); ++it)
    if (passes(it->hwnd, it->message, window, first, last)) {
      *msg = *it;
      if (remove & PM_REMOVE) m.queue.erase(it);
      m.messageTime = msg->time;
      return TRUE;
    }
  if (m.quit && passes(nullptr, WM_QUIT, nullptr, first, last)) {
    *msg = MSG{nullptr, WM_QUIT, WPARAM(m.quitCode), 0, GetTickCount(), m.cursor};
    if (remove & PM_REMOVE) m.quit = false;
    return TRUE;
  }
  if (HWND h = (first == 0 && last == 0) || (first <= WM_PAINT && last >= WM_PAINT)
                   ? needs_paint(m.topLevel, window)
                   : nullptr) {
    *msg = MSG{h, WM_PAINT, 0, 0, GetTickCount(), m.cursor};
    return TRUE;
  }
  for (Timer& t : m.timers)
    if (t.pending && passes(t.window, WM_TIMER, window, first, last)) {
      *msg = MSG{t.window, WM_TIMER, t.id, LPARAM(t.proc), GetTickCount(), m.cursor};
      if (remove & PM_REMOVE) t.pending = false;
      m.messageTime = msg->time;
      return TRUE;
    }
  return FALSE;
}

/* The earliest due time of the timers that the filter lets through; FALSE when none. */
static bool next_due(HWND window, UINT first, UINT last, DWORD* due) {
  bool any = false;
  DWORD now = GetTickCount();
  for (const Timer& t : wm().timers)
    if (passes(t.window, WM_TIMER, window, first, last)) {
      if (!any || int32_t(t.due - now) < int32_t(*due - now)) *due = t.due;
      any = true;
    }
  return any;
}

BOOL GetMessageW(MSG* msg, HWND window, UINT first, UINT last) {
  if (!msg) return -1;
  WM& m = wm();
  for (;;) {
    if (PeekMessageW(msg, window, first, last, PM_REMOVE)) return msg->message != WM_QUIT;
    if (m.idle && m.idle(m.idleData)) continue;
    DWORD due = 0;
    if (!next_due(window, first, last, &due)) {
      /* no timer: only another thread can still post something (or has, just before it
         ended) */
      if (!sync_wait_posted(INFINITE, true)) break;
      continue;
    }
    DWORD now = GetTickCount();
    if (int32_t(due - now) > 0) {
      if (clock_is_manual())
        qx_clock_advance(due - now);
      else
        sync_wait_posted(due - now, false);   /* a post from another thread ends the wait early */
    }
  }
  *msg = MSG{};
  return -1;
}

/* ---- Keys ---------------------------------------------------------------------------- */

static bool key_down(int vk) {
  return (wm().keys[vk & 0xFF] & 0x8000) != 0;
}

/* The character a key makes with the current shift, caps-lock and control state; 0 for
 * keys that make none. VK_PACKET carries its character in lParam bits 16..31. */
static WCHAR key_char(WPARAM vk, LPARAM lp) {
  bool shift = key_down(VK_SHIFT);
  bool caps = (wm().keys[VK_CAPITAL] & 1) != 0;
  if (vk == VK_PACKET) return WCHAR(HIWORD(lp));
  if (vk >= 'A' && vk <= 'Z') {
    if (key_down(VK_CONTROL)) return WCHAR(vk - 'A' + 1);
    return WCHAR((shift != caps) ? vk : vk + 32);
  }
  if (vk >= '0' && vk <= '9') return shift ? WCHAR(u")!@#$%^&*("[vk - '0']) : WCHAR(vk);
  if (vk >= 0x60 && vk <= 0x69) return WCHAR('0' + vk - 0x60);
  switch (vk) {
    case VK_SPACE: return u' ';
    case VK_RETURN: return u'\r';
    case VK_BACK: return 8;
    case VK_TAB: return u'\t';
    case VK_ESCAPE: return 27;
    case VK_DECIMAL: return u'.';
  }
  return 0;
}

/* A WM_KEYDOWN that makes a character puts WM_CHAR (WM_SYSCHAR for WM_SYSKEYDOWN) at the
 * front of the queue, so it is the next message fetched. */
BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  WCHAR c = key_char(msg->wParam, msg->lParam);
  if (!c) return FALSE;
  UINT kind = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  wm().queue.push_front(MSG{msg->hwnd, kind, c, msg->lParam & 0xFFFF, msg->time, msg->pt});
  return TRUE;
}

/* A WM_TIMER with a timer procedure calls the procedure; anything else goes to the window
 * procedure. A WM_PAINT the procedure left unpainted (no BeginPaint) is validated, so it
 * does not repeat. */
LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
    return 0;
  }
  if (!msg->hwnd) return 0;
  if (msg->message == WM_PAINT) return deliver_paint(msg->hwnd, msg->wParam, msg->lParam);
  return deliver(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

SHORT GetKeyState(int vk) {
  return wm().keys[vk & 0xFF];
}

SHORT GetAsyncKeyState(int vk) {
  return SHORT(wm().keys[vk & 0xFF] & 0x8000);
}

void qx_set_key_state(int vk, BOOL down, BOOL toggled) {
  wm().keys[vk & 0xFF] = SHORT((down ? 0x8000 : 0) | (toggled ? 1 : 0));
}

BOOL GetCursorPos(POINT* pt) {
  if (!pt) return FALSE;
  *pt = wm().cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  wm().cursor = POINT{x, y};
  return TRUE;
}

void MessageBeep(UINT) {
  wm().beeps++;
}

int qx_beep_count(void) {
  return wm().beeps;
}

void qx_set_idle_handler(QxIdleHandler handler, void* data) {
  wm().idle = handler;
  wm().idleData = data;
}

/* Runs everything that is ready, keys of a running modal dialog through IsDialogMessageW;
 * WM_QUIT stays for the caller's loop. Stops after a large
 * number of messages, so a window that keeps posting to itself cannot hang a test. */
int qx_pump(void) {
  int count = 0;
  MSG msg;
  while (count < 100000 && PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
    if (msg.message == WM_QUIT) break;
    PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE);
    count++;
    if (dialog_filter(&msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return count;
}

/* Down, pump, up, pump; the key counts as pressed in between and toggles its lock bit. */
static void press(int vk, WCHAR packet) {
  WM& m = wm();
  HWND target = m.focus;
  LPARAM lp = vk == VK_PACKET ? LPARAM(DWORD(packet) << 16) | 1 : 1;
  m.keys[vk & 0xFF] = SHORT(0x8000 | ((m.keys[vk & 0xFF] & 1) ^ 1));
  if (target) PostMessageW(target, key_down(VK_MENU) ? WM_SYSKEYDOWN : WM_KEYDOWN, WPARAM(vk), lp);
  qx_pump();
  m.keys[vk & 0xFF] &= 1;
  target = m.focus;
  if (target)
    PostMessageW(target, key_down(VK_MENU) ? WM_SYSKEYUP : WM_KEYUP, WPARAM(vk),
                 lp | LPARAM(0xC0000000u));
  qx_pump();
}

void qx_key_press(int vk) {
  press(vk, 0);
}

void qx_type_text(LPCWSTR text) {
  for (; text && *text; text++) {
    WCHAR c = *text;
    if (c >= u'A' && c <= u'Z') {
      SHORT shift = wm().keys[VK_SHIFT];
      qx_set_key_state(VK_SHIFT, TRUE, FALSE);
      press(c, 0);
      wm().keys[VK_SHIFT] = shift;
    } else if (c >= u'a' && c <= u'z') {
      press(c - 32, 0);
    } else if (c >= u'0' && c <= u'9') {
      press(c, 0);
    } else if (c == u' ') {
      press(VK_SPACE, 0);
    } else if (c == u'\r') {
      press(VK_RETURN, 0);
    } else {
      press(VK_PACKET, c);
    }
  }
}

/* Button messages also set the button's key state. Without capture, WM_SETCURSOR goes to the
 * window first (hit-test code 1, the client area, in the low word); a point on a window's
 * frame or own scroll bars makes no client message. */
void qx_mouse(UINT msg, int screenX, int screenY, WPARAM keys) {
  WM& m = wm();
  m.cursor = POINT{screenX, screenY};
  if (msg == WM_LBUTTONDOWN) m.keys[VK_LBUTTON] = SHORT(0x8000);
  if (msg == WM_LBUTTONUP) m.keys[VK_LBUTTON] = 0;
  if (msg == WM_RBUTTONDOWN) m.keys[VK_RBUTTON] = SHORT(0x8000);
  if (msg == WM_RBUTTONUP) m.keys[VK_RBUTTON] = 0;
  int bar = 0;
  if (HWND tracked = scroll_tracking_window(&bar)) { /* a thumb of a window's own bar is dragged */
    POINT pt = m.cursor;
    ScreenToClient(tracked, &pt);
    scroll_mouse(tracked, bar, msg, pt);
    return;
  }
  HWND target = m.capture ? m.capture : WindowFromPoint(m.cursor);
  if (!target) return;
  if (!m.capture && msg == WM_LBUTTONDOWN) { /* on a window's own scroll bar */
    POINT pt = m.cursor;
    ScreenToClient(target, &pt);
    if (scroll_mouse(target, SB_VERT, msg, pt) || scroll_mouse(target, SB_HORZ, msg, pt)) {
      qx_pump();
      return;
    }
  }
  POINT pt = m.cursor;
  ScreenToClient(target, &pt);
  RECT client;
  GetClientRect(target, &client);
  if (!m.capture && !PtInRect(&client, pt)) return; /* on the frame: no client message */
  if (!m.capture) deliver(target, WM_SETCURSOR, WPARAM(target), MAKELPARAM(1, msg));
  if (!win(target)) return;
  PostMessageW(target, msg, keys, MAKELPARAM(pt.x, pt.y));
  qx_pump();
}
