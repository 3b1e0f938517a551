/* static.cpp - the display-only static window (class sxgfst25): the editor of a drop-down
 * list or drop-down Gridform that cannot be typed into. It shows the current value with the
 * focus look of a selected cell, opens and closes its buddy (the list or the drop-down
 * Gridform) on a tap, and searches the buddy as characters are typed. */
#include <string.h>

#include "edit/editor.h"
#include "view/paint.h"

#define GFSTM_RESERVED 0x403               /* answers 0 */
#define TYPE_AHEAD_MAX 19                  /* characters of the type-ahead text */
#define DRAW_TEXT_PLAIN 0x900              /* DT_NOCLIP | DT_NOPREFIX */
#define BUDDY_SELECTION_NOTICE 1           /* a list box buddy's selection changed */
#define BUDDY_GRIDFORM_NOTICE 0x801        /* a drop-down Gridform buddy's row changed */

/* The window record, in the owning Gridform's heap, kept in window word 0. */
struct GFStaticWindow {
  GFControl* control;                     /* the owning Gridform (creation parameter) */
  VM_HEAP heap;
  VM_GROUP group;
  WCHAR* text;                            /* the window text (a copy); NULL none */
  HWND window;
  HFONT font;                             /* WM_SETFONT; NULL none */
  int32_t width, height;                  /* client size from WM_SIZE */
  HWND buddy;                             /* list window or drop-down Gridform child */
  int32_t buddy_kind;                     /* 0 list box, else drop-down Gridform */
  WCHAR typed[TYPE_AHEAD_MAX + 1];        /* characters typed so far */
  int16_t typed_length;
};

static GFStaticWindow* record_of(HWND window) { return (GFStaticWindow*)GetWindowLongPtrW(window, 0); }

/* Repaints at once, without erasing. */
static void repaint_now(HWND window) {
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

static LRESULT on_create(HWND window, const CREATESTRUCTW* create) {
  auto* control = (GFControl*)create->lpCreateParams;
  if (!control || !gfControlAlive(control)) return DefWindowProcW(window, WM_CREATE, 0, (LPARAM)create);
  auto* record = vm_mem_new<GFStaticWindow>(control->heap, control->group);
  if (!record) return -1;
  record->control = control;
  record->heap = control->heap;
  record->group = control->group;
  record->window = window;
  SetWindowLongPtrW(window, 0, (LONG_PTR)record);
  return 0;
}

static void set_text(GFStaticWindow* record, const WCHAR* text) {
  vm_mem_free(record->heap, record->text);
  record->text = vm_mem_strdup(record->heap, text ? text : u"", record->group);
  InvalidateRect(record->window, nullptr, TRUE);
}

/* WM_GETTEXT: at most size - 1 characters and the terminator; the number copied. */
static LRESULT get_text(GFStaticWindow* record, WPARAM size, WCHAR* buffer) {
  if (!buffer || size == 0) return 0;
  const WCHAR* text = record->text ? record->text : u"";
  int32_t length = lstrlenW(text);
  int32_t copied = length < (int32_t)size - 1 ? length : (int32_t)size - 1;
  memcpy(buffer, text, sizeof(WCHAR) * (size_t)copied);
  buffer[copied] = 0;
  return copied;
}

static void paint(GFStaticWindow* record) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(record->window, &ps);
  if (!dc) return;
  if (record->text) {
    HWND parent = GetParent(record->window);
    SendMessageW(parent, WM_CTLCOLORSTATIC, (WPARAM)dc, (LPARAM)record->window);
    HGDIOBJ old_font = record->font ? SelectObject(dc, record->font) : nullptr;
    bool focus_look = GetFocus() == record->window && record->buddy && !IsWindowVisible(record->buddy);
    RECT fill{0, -1, record->width + 1, record->height + 1};
    RECT text{1, -1, record->width + 1, record->height + 1};
    COLORREF back = focus_look ? GetSysColor(COLOR_HIGHLIGHT) : GetBkColor(dc);
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(dc, &fill, brush);
    DeleteObject(brush);
    if (focus_look) SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    int mode = SetBkMode(dc, TRANSPARENT);
    DrawTextW(dc, record->text, -1, &text, DRAW_TEXT_PLAIN);
    SetBkMode(dc, mode);
    if (focus_look && gfControlAlive(record->control)) {
      int32_t right = record->width - 1, bottom = record->height - 1;
      gfDrawDottedLine(record->control, gfWindowTarget(record->control), dc, 0, 0, right, 0);
      gfDrawDottedLine(record->control, gfWindowTarget(record->control), dc, right, 0, right, bottom);
      gfDrawDottedLine(record->control, gfWindowTarget(record->control), dc, 0, bottom, right, bottom);
      gfDrawDottedLine(record->control, gfWindowTarget(record->control), dc, 0, 0, 0, bottom);
    }
    if (old_font) SelectObject(dc, old_font);
  }
  EndPaint(record->window, &ps);
}

/* A tap opens the buddy, or closes it when it is shown. */
static void tap(GFStaticWindow* record) {
  GFControl* control = record->control;
  if (!record->buddy || !gfControlAlive(control)) return;
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  const GFEditorKind* kind = slot ? gfEditorKindOf(slot->edit_style) : nullptr;
  bool open = IsWindowVisible(record->buddy);
  if (open) control->state &= ~GF_ST_DROPDOWN_OPEN;
  else control->state |= GF_ST_DROPDOWN_OPEN;
  if (kind && kind->drop_down) kind->drop_down(control, slot, open ? 0 : 1);
  repaint_now(record->window);
}

/* Searches the buddy for the type-ahead text: 1 when a row or item was found (and selected). */
static int search_buddy(GFStaticWindow* record) {
  GFControl* control = record->control;
  const GFEditorKind* kind = gfEditorKindOf(record->buddy_kind ? GF_EDIT_DDGF : GF_EDIT_DDLB);
  return kind->find_prefix ? kind->find_prefix(control, record->buddy, record->typed) : 0;
}

/* Type-ahead: the character joins the text (a new text after 19); a miss starts again with
 * the character alone; a found item is selected and the Gridform told. */
static void type_ahead(GFStaticWindow* record, WCHAR character) {
  if (!character || !record->buddy || !gfControlAlive(record->control)) return;
  if (record->typed_length >= TYPE_AHEAD_MAX) record->typed_length = 0;
  record->typed[record->typed_length++] = character;
  record->typed[record->typed_length] = 0;
  if (!search_buddy(record)) {
    record->typed[0] = character;
    record->typed[1] = 0;
    record->typed_length = 1;
    if (!search_buddy(record)) {
      if (!record->buddy_kind) record->typed_length = 0, record->typed[0] = 0;
      return;
    }
  }
  GFControl* control = record->control;
  if (!gfControlAlive(control)) return;
  bool sort_list = (control->flags_a & GF_FA_QUERYMODE) && (control->flags_b & GF_FB_QUERYSORT) &&
                   control->table && control->table->current_row == 0;
  int id = sort_list ? GF_SORT_DISPLAY_ID : (int)(intptr_t)vm_get_prop(record->buddy, GF_PROP_NAME) + GF_EDITOR_ID_BASE;
  int notice = record->buddy_kind ? BUDDY_GRIDFORM_NOTICE : BUDDY_SELECTION_NOTICE;
  SendMessageW(GetParent(record->window), WM_COMMAND, MAKEWPARAM(id, notice), (LPARAM)record->buddy);
}

/* WM_DESTROY: the record goes with the text when the parent still is a Gridform. */
static void destroy(HWND window, GFStaticWindow* record) {
  if (gfWindowControl(GetParent(window)) == record->control && gfControlAlive(record->control)) {
    vm_mem_free(record->heap, record->text);
    vm_mem_free(record->heap, record);
  }
  SetWindowLongPtrW(window, 0, 0);
}

static LRESULT static_message(HWND window, UINT msg, WPARAM wp, LPARAM lp);

/* An unwind of the engine ends at this window procedure. */
LRESULT gfWinProcStatic(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  return gfEndUnwindHere([&] { return static_message(window, msg, wp, lp); });
}

static LRESULT static_message(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) return on_create(window, (const CREATESTRUCTW*)lp);
  GFStaticWindow* record = record_of(window);
  if (!record) return DefWindowProcW(window, msg, wp, lp);
  switch (msg) {
    case GFSTM_SETBUDDY:
      record->buddy = (HWND)wp;
      record->buddy_kind = (int32_t)lp;
      return 0;
    case GFSTM_REDRAW:
      repaint_now(window);
      return 0;
    case GFSTM_RESERVED:
      return 0;
    case WM_SETTEXT:
      set_text(record, (const WCHAR*)lp);
      return 0;
    case WM_GETTEXT:
      return get_text(record, wp, (WCHAR*)lp);
    case WM_GETTEXTLENGTH:
      return record->text ? lstrlenW(record->text) : 0;
    case WM_SETFONT:
      record->font = (HFONT)wp;
      if (lp) InvalidateRect(window, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
    case WM_SIZE:
      record->width = LOWORD(lp);
      record->height = HIWORD(lp);
      return 0;
    case WM_SETFOCUS: case WM_KILLFOCUS:
      repaint_now(window);
      return 0;
    case WM_ERASEBKGND:
      if (gfControlAlive(record->control)) {
        RECT client;
        GetClientRect(window, &client);
        return gfFillBackground(record->control, gfWindowTarget(record->control), (HDC)wp, &client);
      }
      return 1;
    case WM_PAINT:
      paint(record);
      return 0;
    case WM_CHAR:
      type_ahead(record, (WCHAR)wp);
      return 0;
    case WM_LBUTTONDOWN:
      tap(record);
      return 0;
    case WM_DESTROY:
      destroy(window, record);
      return 0;
    default:
      return DefWindowProcW(window, msg, wp, lp);
  }
}
