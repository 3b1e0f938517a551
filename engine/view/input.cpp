/* input.cpp - what a Gridform window does with the mouse, keys, focus, enabling, redraw
 * switching, moving and sizing, timers and the colours of its children, and the events it
 * fires for them with their argument words. Where the object under the pointer matters,
 * the hit tests of the layout decide it; until they exist a point hits no row or object. */
#include "data/data.h"
#include "expr/expr.h"
#include "view/view.h"

/* The mask word (0 first, 1 second) and bit of each event the window fires. */
struct WindowEventMask {
  int code;
  int word;
  uint32_t bit;
};
static const WindowEventMask window_event_masks[] = {
    {GFN_CLICKED, 0, 0x10000u},      {GFN_LBUTTONUP, 0, 0x4000u},
    {GFN_DOUBLECLICKED, 0, 0x8000u}, {GFN_MOUSEMOVE, 0, 0x1000u},
    {GFN_RBUTTONDOWN, 0, 0x20u},     {GFN_RBUTTONUP, 0, 0x10u},
    {GFN_RBUTTONDBLCLK, 0, 0x40u},   {GFN_ENTERKEY, 0, 0x80u},
    {GFN_EDITCHANGED, 0, 0x40000000u}, {GFN_LOSEFOCUS, 0, 0x20000u},
    {GFN_RESIZE, 0, 0x8u},           {GFN_KEYDOWN, 0, 0x40000u},
    {GFN_TABOUT, 1, 0x8000000u},     {GFN_GETFOCUS, 1, 0x40000000u},
};

int gfWindowEventScripted(GFControl* control, int code) {
  if (!gfControlAlive(control)) return 0;
  GFControlState* state = gfControlState(control);
  for (const WindowEventMask& m : window_event_masks)
    if (m.code == code) return ((m.word ? state->mask_b : state->mask_a) & m.bit) != 0;
  return 1;                               /* moved, selection changed, system key */
}

intptr_t gfFireEvent(GFControl* control, int code, intptr_t w0, intptr_t w1, intptr_t w2,
                     intptr_t w3) {
  if (!gfWindowEventScripted(control, code)) return 0;
  gfControlState(control)->args = GFEventArgs{{w0, w1, w2, w3, 0, 0}};
  return gfNotify(control, code);
}

static void reset_clicked(GFWindowState* state) {
  state->clicked_row = -1;
  state->clicked_object = nullptr;
}

static void release_capture(GFControl* control, GFWindowState* state) {
  if (GetCapture() == state->window) ReleaseCapture();
  control->state &= ~GF_ST_CAPTURED;
}

static void kill_autoscroll(GFWindowState* state) {
  if (!state->autoscroll_timer) return;
  KillTimer(state->window, state->autoscroll_timer);
  state->autoscroll_timer = 0;
}

static int32_t row_count(GFControl* control) {
  return control->table ? control->table->buffers[GF_PRIMARY].count : 0;
}

/* ---- Mouse ------------------------------------------------------------------------------- */

int gfOnLButtonDown(GFControl* control, int x, int y) {
  GFWindowState* state = gfWindowState(control);
  state->clicked_row = 0;                 /* no row or object lies under the point yet */
  state->clicked_object = nullptr;
  state->hit_kind = 0;
  intptr_t answer = gfFireEvent(control, GFN_CLICKED, x, y, 0, 0);
  if (answer == 0) reset_clicked(state);
  if (control->state & GF_ST_CAPTURED) return 0;   /* nothing new starts while captured */
  if (state->style & GF_WS_SELECT_FOLLOWS) {
    SetCapture(state->window);
    control->state |= GF_ST_CAPTURED;
    state->autoscroll_timer = SetTimer(state->window, GF_TIMER_AUTOSCROLL, 100, nullptr);
  }
  return 0;
}

LRESULT gfOnLButtonUp(GFControl* control, int x, int y) {
  GFWindowState* state = gfWindowState(control);
  control->flags_c &= ~GF_FC_BUTTON_PRESSED;
  HWND window = state->window;
  intptr_t answer = gfFireEvent(control, GFN_LBUTTONUP, x, y, 0, 0);
  if (!gfStillBound(control, window)) {
    ReleaseCapture();
    return 0;
  }
  if (answer != 0 || !(control->state & GF_ST_CAPTURED)) {
    release_capture(control, state);
    return answer;
  }
  release_capture(control, state);
  kill_autoscroll(state);
  if (state->style & GF_WS_SELECT_FOLLOWS) {
    gfFireEvent(control, GFN_SELCHANGED, 0, 0, 0, 0);
    if (!gfStillBound(control, window)) return 0;
  }
  if ((state->style & GF_WS_DROPDOWN_CHILD) && !(state->style & 0x20))
    ShowWindow(window, SW_HIDE);
  return answer;
}

int gfOnLButtonDblClk(GFControl* control, int x, int y) {
  GFWindowState* state = gfWindowState(control);
  state->clicked_row = 0;
  state->clicked_object = nullptr;
  HWND window = state->window;
  gfFireEvent(control, GFN_DOUBLECLICKED, x, y, state->clicked_row, 0);
  if (gfStillBound(control, window)) reset_clicked(state);
  return 0;
}

LRESULT gfFireMouseEvent(GFControl* control, int code, int x, int y) {
  GFWindowState* state = gfWindowState(control);
  state->clicked_row = 0;
  state->clicked_object = nullptr;
  HWND window = state->window;
  intptr_t answer = gfFireEvent(control, code, x, y, state->clicked_row, 0);
  if (gfStillBound(control, window)) reset_clicked(state);
  return answer;
}

LRESULT gfOnMouseMove(GFControl* control, LPARAM point, WPARAM) {
  GFWindowState* state = gfWindowState(control);
  if (!(control->flags_b & GF_FB_BUTTON_DOWN) && (control->state & GF_ST_CAPTURED)) {
    /* The button came up outside the window: every drag ends. */
    release_capture(control, state);
    state->hit_kind = 0;
    control->state &= ~(GF_ST_SPLIT_DRAG | GF_ST_SELECTING);
    InvalidateRect(state->window, nullptr, TRUE);
    kill_autoscroll(state);
  }
  if (!gfWindowEventScripted(control, GFN_MOUSEMOVE)) {
    reset_clicked(state);
    return 0;
  }
  return gfFireMouseEvent(control, GFN_MOUSEMOVE, GET_X_LPARAM(point), GET_Y_LPARAM(point));
}

/* ---- Keys -------------------------------------------------------------------------------- */

WCHAR gfMnemonicOf(const WCHAR* text) {
  WCHAR mark = 0;
  for (const WCHAR* c = text; c && *c; c++) {
    if (*c != u'&') continue;
    if (c[1] == u'&') {
      c++;                                /* "&&" is a literal ampersand */
      continue;
    }
    if (c[1]) mark = vm_char_upper(c[1]); /* the last mark counts */
  }
  return mark;
}

/* The objects take their mnemonics through cursor movement (a column becomes current) and
 * button actions, which come with the navigation and editing layers; until then no object
 * takes one. */
int gfHandleMnemonic(GFControl*, WCHAR) { return 0; }

int gfOnChar(GFControl* control, LPARAM, WCHAR character) {
  GFWindowState* state = gfWindowState(control);
  if (character != u' ') {
    HWND window = state->window;
    int used = gfHandleMnemonic(control, character) != 0;
    if (gfStillBound(control, window)) control->state &= ~GF_ST_SWALLOW_SYSCOMMAND;
    return used;
  }
  if (state->editor_window) return 0;     /* Space belongs to the editor */
  GFTable* table = control->table;
  int32_t row = table ? table->current_row + 1 : 0;
  state->clicked_object = nullptr;
  state->clicked_row = row;
  HWND window = state->window;
  gfFireEvent(control, GFN_CLICKED, 0, 0, row > row_count(control) ? 0 : row, 0);
  if (gfStillBound(control, window)) reset_clicked(state);
  return 0;
}

int gfOnKeyDown(GFControl* control, LPARAM, WPARAM key) {
  GFWindowState* state = gfWindowState(control);
  switch (key) {
    case VK_RETURN:
      if (gfWindowEventScripted(control, GFN_ENTERKEY) &&
          gfFireEvent(control, GFN_ENTERKEY, 0, 0, 0, 0) != 0)
        return 1;
      return 0;                           /* navigation comes with cursor movement */
    case VK_ESCAPE:
      gfSendMessage(state->window, GFM_REFRESHEDIT, 0, 0);
      return 0;
  }
  return 0;
}

/* ---- Focus, enabling, redraw ------------------------------------------------------------- */

int gfOnSetFocus(GFControl* control, HWND) {
  GFWindowState* state = gfWindowState(control);
  int had_focus = (control->state & GF_ST_HAS_FOCUS) != 0;
  control->state |= GF_ST_HAS_FOCUS;
  if (state->editor_window && !(control->state & (GF_ST_EDITOR_HIDDEN | GF_ST_PREVIEW)))
    SetFocus(state->editor_window);
  if (!had_focus && gfStillBound(control, state->window))
    gfFireEvent(control, GFN_GETFOCUS, 0, 0, 0, 0);
  return 0;
}

int gfOnKillFocus(GFControl* control, HWND next) {
  GFWindowState* state = gfWindowState(control);
  if (next && (next == state->window || next == state->editor_window)) return 0;
  gfCloseDropDown(control);
  int had_focus = (control->state & GF_ST_HAS_FOCUS) != 0;
  control->state &= ~GF_ST_HAS_FOCUS;
  if (had_focus) gfFireEvent(control, GFN_LOSEFOCUS, 0, 0, 0, 0);
  return 0;
}

void gfOnEnable(GFControl* control, BOOL enable) {
  GFWindowState* state = gfWindowState(control);
  for (HWND child = GetWindow(state->window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    EnableWindow(child, enable);
}

LRESULT gfOnSetRedraw(GFControl* control, WPARAM redraw) {
  GFWindowState* state = gfWindowState(control);
  LRESULT result = DefWindowProcW(state->window, WM_SETREDRAW, redraw, 0);
  if (!redraw) {
    control->state |= GF_ST_REDRAW_OFF;
    return result;
  }
  control->state &= ~GF_ST_REDRAW_OFF;
  for (HWND child : state->split_children)
    if (child) InvalidateRect(child, nullptr, TRUE);
  return result;
}

/* ---- Moving, sizing, timers -------------------------------------------------------------- */

/* Fills the strips a grown window uncovered, from one pixel inside the old edges. */
static void fill_grown_strips(GFControl* control, GFWindowState* state, int width, int height) {
  if (width <= state->client_width && height <= state->client_height) return;
  HDC dc = GetDC(state->window);
  if (!dc) return;
  if (width > state->client_width) {
    RECT strip{state->client_width > 0 ? state->client_width - 1 : 0, 0, width, height};
    gfFillBackground(control, dc, &strip);
  }
  if (height > state->client_height) {
    RECT strip{0, state->client_height > 0 ? state->client_height - 1 : 0, width, height};
    gfFillBackground(control, dc, &strip);
  }
  ReleaseDC(state->window, dc);
}

int gfOnSize(GFControl* control, LPARAM size, WPARAM type) {
  GFWindowState* state = gfWindowState(control);
  HWND window = state->window;
  uint32_t printing = control->state & GF_ST_PRINTING;
  if (printing) control->state = (control->state & ~GF_ST_PRINTING) | GF_ST_PREVIEW;
  int width = LOWORD(size), height = HIWORD(size);
  if (type == 1 && state->minimize_icon) {
    control->state |= GF_ST_MINIMIZED;
  } else {
    control->state &= ~GF_ST_MINIMIZED;
    fill_grown_strips(control, state, width, height);
    state->client_width = width;
    state->client_height = height;
    gfLayoutBands(control, width, height);
    gfLayoutRows(control, nullptr);
    gfComputeVisibleRows(control);
    GFTable* table = control->table;
    if (table && (table->flags & GF_TF_CURSOR_OPEN)) gfRetrieveMore(control, 0);
  }
  if (gfStillBound(control, window))
    gfFireEvent(control, GFN_RESIZE, (intptr_t)type, width, height, 0);
  if (printing && gfStillBound(control, window)) {
    control->state |= GF_ST_PRINTING;
    control->state &= ~GF_ST_PREVIEW;
  }
  return 0;
}

LRESULT gfOnMove(GFControl* control) {
  gfCloseDropDown(control);
  return gfFireEvent(control, GFN_MOVED, 0, 0, 0, 0);
}

UINT gfGridformTimerInterval(const GFControl* control) {
  int32_t ms = control->timer_interval;
  return ms <= 0 || ms > GF_TIMER_MAX_INTERVAL ? GF_TIMER_MAX_INTERVAL : (UINT)ms;
}

int gfOnTimer(GFControl* control, UINT_PTR id) {
  GFWindowState* state = gfWindowState(control);
  if (id == GF_TIMER_GRIDFORM) {
    if (!control->timer_dependents) return 0;
    DWORD now = GetTickCount();
    if (now - state->last_tick < gfGridformTimerInterval(control)) return 0;
    state->last_tick = now;
    gfInvalidateDependents(control, control->timer_dependents, -1);
    return 0;
  }
  if (id != GF_TIMER_AUTOSCROLL || id != state->autoscroll_timer) return 0;
  POINT point;
  GetCursorPos(&point);
  ScreenToClient(state->window, &point);
  GFTable* table = control->table;
  if (!table) return 0;
  int32_t current = table->current_row;   /* 0-based */
  if (point.y < 0) {
    if (current > 0) gfSendMessage(state->window, GFM_SCROLLTOROW, 0, current);
  } else if (point.y > state->client_height) {
    if (current < row_count(control)) gfSendMessage(state->window, GFM_SCROLLTOROW, 0, current + 2);
  }
  return 0;
}

/* ---- Children's colours and the drop-down ------------------------------------------------ */

HBRUSH gfOnCtlColor(GFControl* control, HWND child, HDC dc, int kind) {
  GFWindowState* state = gfWindowState(control);
  if (kind == 6 && child && child == state->split_children[GF_CHILD_CORNER]) {
    SetTextColor(dc, GetSysColor(COLOR_SCROLLBAR));
    SetBkColor(dc, GetSysColor(COLOR_SCROLLBAR));
    if (!gfLibrary.corner_brush) gfLibrary.corner_brush = CreateSolidBrush(GetSysColor(COLOR_SCROLLBAR));
    return gfLibrary.corner_brush;
  }
  return nullptr;                         /* the editors' colours come with the editors */
}

/* Only the cell editor of a drop-down style has a drop-down to close. */
int gfCloseDropDown(GFControl*) { return 0; }
