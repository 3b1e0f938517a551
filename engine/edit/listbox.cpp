/* listbox.cpp - the drop-down list window (class sxgflb25): a small owner-drawn list with
 * one selection that keeps its own copies of the item texts, draws with the Gridform's font
 * and colours, selects by mouse tracking with auto-scroll, and tells the Gridform window of
 * a finished choice. The editor of a drop-down list fills it and shows it under the cell. */
#include <string.h>

#include <algorithm>

#include "edit/editor.h"

#define LIST_GROWTH 20                    /* item slots added when the array is full */
#define LIST_TIMER 2                      /* the auto-scroll timer while a mouse choice runs */
#define LIST_TIMER_MS 100
#define DRAW_ITEM 0x924                   /* single line, vertically centred, no clip, no prefix */
#define CHOICE_NOTICE 1                   /* WM_COMMAND high word: a choice was made */
#define QUERY_SORT_LIST_ID 7              /* the query-sort list's id in the notice */

/* The list record, in the owning Gridform's heap, kept in window word 0. */
struct GFListWindow {
  GFControl* control;                     /* the owning Gridform (creation parameter) */
  VM_HEAP heap;
  VM_GROUP group;
  HWND window;
  HFONT font;                             /* WM_SETFONT; NULL the device context's own */
  UINT_PTR timer;                         /* LIST_TIMER while it runs; 0 none */
  int32_t rows;                           /* whole items that fit the client height */
  int32_t top;                            /* index of the first item shown */
  int32_t width, height;                  /* client size from WM_SIZE */
  int32_t item_height;                    /* tmHeight + tmExternalLeading of the font */
  int32_t selection;                      /* -1 none */
  bool all_fit;                           /* rows >= count: nothing scrolls */
  bool scroll_bar;                        /* made with WS_VSCROLL */
  bool sorted;                            /* made with style bit 0x1 */
  bool stays_shown;                       /* made with style bit 0x2: a choice keeps it shown */
  bool tracking;                          /* a mouse choice runs (capture held) */
  bool in_tracking;                       /* guards tracking against re-entry */
  WCHAR** items;                          /* copies owned by the list */
  int32_t count, capacity;
};

static GFListWindow* record_of(HWND window) { return (GFListWindow*)GetWindowLongPtrW(window, 0); }

/* ---- Measures and scrolling ----------------------------------------------------------------- */

static int32_t font_item_height(HWND window, HFONT font) {
  HDC dc = GetDC(window);
  HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
  TEXTMETRICW tm;
  int32_t height = GetTextMetricsW(dc, &tm) ? tm.tmHeight + tm.tmExternalLeading : 0;
  if (old) SelectObject(dc, old);
  ReleaseDC(window, dc);
  return height;
}

/* The rows that fit and the scroll range, after a size, font or count change. */
static void update_range(GFListWindow* list) {
  list->rows = list->item_height > 0 ? list->height / list->item_height : 0;
  list->all_fit = list->rows >= list->count;
  if (list->count > list->rows && list->scroll_bar) {
    int32_t last_top = list->count - list->rows;
    SetScrollRange(list->window, SB_VERT, 0, last_top, FALSE);
    if (list->top > last_top) list->top = last_top;
    SetScrollPos(list->window, SB_VERT, list->top, TRUE);
  } else {
    list->top = 0;
    SetScrollRange(list->window, SB_VERT, 0, 0, TRUE);
  }
}

static bool visible_index(const GFListWindow* list, int32_t index) {
  return index >= list->top && index < list->top + list->rows && index < list->count;
}

static void on_vscroll(GFListWindow* list, int code, int position) {
  if (list->all_fit || list->rows == 0) return;
  int32_t top = list->top;
  switch (code) {
    case SB_LINEUP: top--; break;
    case SB_LINEDOWN: top++; break;
    case SB_PAGEUP: top -= list->rows; break;
    case SB_PAGEDOWN: top += list->rows; break;
    case SB_THUMBPOSITION: case SB_THUMBTRACK: top = position; break;
    case SB_TOP: top = 0; break;
    case SB_BOTTOM: top = list->count - list->rows; break;
    default: break;
  }
  if (top < 0 || list->rows >= list->count) top = 0;
  else if (top > list->count - list->rows) top = list->count - list->rows;
  if (top == list->top) return;
  int32_t old = list->top;
  list->top = top;
  SetScrollPos(list->window, SB_VERT, top, TRUE);
  UpdateWindow(list->window);
  RECT area{0, 0, list->width, list->rows * list->item_height};
  ScrollWindowEx(list->window, 0, (old - top) * list->item_height, &area, &area, nullptr, nullptr, SW_INVALIDATE);
  UpdateWindow(list->window);
}

/* Scrolls index into view: to the top when it lies above, to the bottom row when below. */
static void scroll_to(GFListWindow* list, int32_t index) {
  int32_t position = index < list->top ? index : index - list->rows + 1;
  on_vscroll(list, SB_THUMBPOSITION, position);
}

/* ---- Drawing ----------------------------------------------------------------------------- */

/* Draws item index (selected or not) at its row, on dc or on a context of its own. */
static void draw_item(GFListWindow* list, HDC given, int32_t index, bool selected) {
  if (index < 0 || index >= list->count) return;
  HDC dc = given ? given : GetDC(list->window);
  HGDIOBJ old_font = list->font ? SelectObject(dc, list->font) : nullptr;
  int32_t y = (index - list->top) * list->item_height;
  RECT row{0, y, list->width, y + list->item_height};
  HWND owner = GetParent(list->window);
  if (selected) {
    HBRUSH highlight = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
    FillRect(dc, &row, highlight);
    DeleteObject(highlight);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
  } else {
    HBRUSH brush = (HBRUSH)SendMessageW(owner, WM_CTLCOLORLISTBOX, (WPARAM)dc, (LPARAM)list->window);
    HBRUSH own = brush ? nullptr : CreateSolidBrush(GetSysColor(COLOR_WINDOW));
    FillRect(dc, &row, brush ? brush : own);
    if (own) DeleteObject(own);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
  }
  int mode = SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, list->items[index], -1, &row, DRAW_ITEM);
  SetBkMode(dc, mode);
  if (old_font) SelectObject(dc, old_font);
  if (!given) ReleaseDC(list->window, dc);
}

static void redraw_if_visible(GFListWindow* list, int32_t index, bool selected) {
  if (IsWindowVisible(list->window) && visible_index(list, index)) draw_item(list, nullptr, index, selected);
}

static void on_paint(GFListWindow* list) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(list->window, &ps);
  for (int32_t i = list->top; i < list->count && i < list->top + list->rows + 1; i++) {
    int32_t y = (i - list->top) * list->item_height;
    if (y < ps.rcPaint.bottom && y + list->item_height > ps.rcPaint.top) draw_item(list, dc, i, i == list->selection);
  }
  EndPaint(list->window, &ps);
}

static LRESULT on_erase(GFListWindow* list, HDC dc) {
  RECT client{0, 0, list->width, list->height};
  HBRUSH brush = (HBRUSH)SendMessageW(GetParent(list->window), WM_CTLCOLORLISTBOX, (WPARAM)dc, (LPARAM)list->window);
  if (brush) {
    HGDIOBJ old = SelectObject(dc, brush);
    PatBlt(dc, 0, 0, client.right, client.bottom, PATCOPY);
    SelectObject(dc, old);
  } else {
    gfFillBackground(list->control, gfWindowTarget(list->control), dc, &client);
  }
  return 1;
}

/* ---- Items and selection -------------------------------------------------------------- */

static LRESULT add_string(GFListWindow* list, const WCHAR* text) {
  if (list->count == list->capacity) {
    int32_t capacity = list->capacity + LIST_GROWTH;
    auto** items = (WCHAR**)vm_mem_alloc(list->heap, sizeof(WCHAR*) * (size_t)capacity, list->group);
    if (!items) return -1;
    if (list->count) memcpy(items, list->items, sizeof(WCHAR*) * (size_t)list->count);
    vm_mem_free(list->heap, list->items);
    list->items = items;
    list->capacity = capacity;
  }
  WCHAR* copy = vm_mem_strdup(list->heap, text ? text : u"", list->group);
  if (!copy) return -1;
  list->items[list->count] = copy;
  update_range(list);
  return list->count++;
}

static void reset_content(GFListWindow* list) {
  for (int32_t i = 0; i < list->count; i++) vm_mem_free(list->heap, list->items[i]);
  list->count = 0;
  list->selection = -1;
  list->top = 0;
  update_range(list);
  InvalidateRect(list->window, nullptr, TRUE);
}

static LRESULT set_selection(GFListWindow* list, int32_t index) {
  if (index == list->selection) return 0;
  if (index >= list->count) return -1;
  redraw_if_visible(list, list->selection, false);
  list->selection = index < 0 ? -1 : index;
  if (index < 0) {
    on_vscroll(list, SB_TOP, 0);
  } else if (visible_index(list, index)) {
    redraw_if_visible(list, index, true);
  } else {
    scroll_to(list, index);
  }
  return 0;
}

static LRESULT show_item(GFListWindow* list, int32_t index) {
  if (index >= list->count) return -1;
  if (index < 0) {
    on_vscroll(list, SB_TOP, 0);
    list->selection = -1;
  } else if (!visible_index(list, index)) {
    scroll_to(list, index);
  }
  return 0;
}

/* Whether text starts with prefix, characters compared upper-cased. */
static bool starts_with(const WCHAR* text, const WCHAR* prefix) {
  for (; *prefix; prefix++, text++)
    if (!*text || vm_char_upper(*text) != vm_char_upper(*prefix)) return false;
  return true;
}

static LRESULT find_exact(GFListWindow* list, int32_t start, const WCHAR* text) {
  if (!text || !*text) return -1;
  for (int32_t i = start < 0 ? 0 : start; i < list->count; i++)
    if (lstrcmpW(list->items[i], text) == 0) return i;
  return -1;
}

static LRESULT find_next_char(GFListWindow* list, WCHAR c) {
  WCHAR wanted = vm_char_upper(c);
  auto matches = [&](int32_t i) { return vm_char_upper(list->items[i][0]) == wanted; };
  for (int32_t i = list->selection + 1; i < list->count; i++)
    if (matches(i)) return i;
  for (int32_t i = 0; i < list->selection; i++)
    if (matches(i)) return i;
  return list->selection >= 0 && matches(list->selection) ? list->selection : -1;
}

static LRESULT find_next_prefix(GFListWindow* list, const WCHAR* prefix) {
  if (!prefix) return -1;
  for (int32_t i = list->selection + 1; i < list->count; i++)
    if (starts_with(list->items[i], prefix)) return i;
  if (prefix[0] && !prefix[1])
    for (int32_t i = 0; i < list->selection; i++)
      if (starts_with(list->items[i], prefix)) return i;
  return -1;
}

/* The first item from start that starts with prefix; it becomes the selection only when it
 * is the prefix exactly, else the selection is cleared. */
static LRESULT select_prefix(GFListWindow* list, int32_t start, const WCHAR* prefix) {
  int32_t found = -1;
  for (int32_t i = start < 0 ? 0 : start; prefix && i < list->count && found < 0; i++)
    if (starts_with(list->items[i], prefix)) found = i;
  int32_t selection = found >= 0 && lstrcmpW(list->items[found], prefix) == 0 ? found : -1;
  if (selection != list->selection) {
    int32_t old = list->selection;
    list->selection = selection;
    redraw_if_visible(list, old, false);
    redraw_if_visible(list, selection, true);
  }
  return found;
}

static int sort_compare(const void* a, const void* b) {
  return gfLBSortCmp((const WCHAR*)a, (const WCHAR*)b);  /* the items themselves */
}

/* ---- Mouse choice -------------------------------------------------------------------------- */

/* The WM_COMMAND notice of a finished choice to the Gridform window. */
static void notify_choice(GFListWindow* list) {
  GFControl* control = list->control;
  GFTable* table = control->table;
  bool query_sort = (control->flags_a & GF_FA_QUERYMODE) && (control->flags_b & GF_FB_QUERYSORT) &&
                    table && table->current_row == 0;
  int id = query_sort ? QUERY_SORT_LIST_ID
                      : (int)(intptr_t)vm_get_prop(list->window, MAKEINTATOM(gfLibrary.prop_atom)) + GF_EDITOR_ID_BASE;
  SendMessageW(GetParent(list->window), WM_COMMAND, MAKEWPARAM(id, CHOICE_NOTICE), (LPARAM)list->window);
}

/* Follows the mouse at y: the item under it becomes the selection; above or below the items
 * shown, the list scrolls a line towards it. */
static void track(GFListWindow* list, int32_t y, bool button_down) {
  if (list->in_tracking) return;
  list->in_tracking = true;
  if (button_down) {
    list->tracking = true;
    SetCapture(list->window);
    list->timer = SetTimer(list->window, LIST_TIMER, LIST_TIMER_MS, nullptr);
  }
  int32_t shown = std::min(list->rows, list->count - list->top);
  int32_t candidate;
  if (y < 0) {
    candidate = list->top > 0 ? list->top - 1 : 0;
  } else if (list->item_height > 0 && y >= shown * list->item_height) {
    candidate = std::min(list->top + shown, list->count - 1);
  } else {
    candidate = list->item_height > 0 ? list->top + y / list->item_height : -1;
  }
  if (candidate >= 0 && candidate < list->count && candidate != list->selection) {
    redraw_if_visible(list, list->selection, false);
    list->selection = candidate;
    if (!visible_index(list, candidate))
      on_vscroll(list, candidate < list->top ? SB_LINEUP : SB_LINEDOWN, 0);
    else
      redraw_if_visible(list, candidate, true);
  }
  list->in_tracking = false;
}

static void end_tracking(GFListWindow* list) {
  if (list->timer) KillTimer(list->window, list->timer);
  list->timer = 0;
  if (!list->tracking) return;
  list->tracking = false;
  ReleaseCapture();
  if (!list->stays_shown) ShowWindow(list->window, SW_HIDE);
  notify_choice(list);
}

/* ---- The window procedure ------------------------------------------------------------------ */

static LRESULT on_create(HWND window, const CREATESTRUCTW* create) {
  auto* control = (GFControl*)create->lpCreateParams;
  if (!control || !gfControlAlive(control)) return -1;
  auto* list = vm_mem_new<GFListWindow>(control->heap, control->group);
  if (!list) return -1;
  list->control = control;
  list->heap = control->heap;
  list->group = control->group;
  list->window = window;
  list->selection = -1;
  list->scroll_bar = (create->style & WS_VSCROLL) != 0;
  list->sorted = (create->style & 0x1) != 0;
  list->stays_shown = (create->style & 0x2) != 0;
  list->item_height = font_item_height(window, nullptr);
  SetWindowLongPtrW(window, 0, (LONG_PTR)list);
  return 0;
}

static void on_destroy(GFListWindow* list) {
  if (list->timer) KillTimer(list->window, list->timer);
  vm_remove_prop(list->window, MAKEINTATOM(gfLibrary.prop_atom));
  for (int32_t i = 0; i < list->count; i++) vm_mem_free(list->heap, list->items[i]);
  vm_mem_free(list->heap, list->items);
  SetWindowLongPtrW(list->window, 0, 0);
  vm_mem_free(list->heap, list);
}

static LRESULT list_message(GFListWindow* list, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case GFLBM_ADDSTRING: return add_string(list, (const WCHAR*)lp);
    case GFLBM_FINDEXACT: return find_exact(list, (int32_t)wp, (const WCHAR*)lp);
    case GFLBM_GETCOUNT: return list->count;
    case GFLBM_GETCURSEL: return list->selection;
    case GFLBM_GETCURTEXT: {                /* wParam the buffer's size in characters */
      WCHAR* out = (WCHAR*)lp;
      int32_t size = (int32_t)wp;
      if (out && size > 0) out[0] = 0;
      if (list->selection < 0) return -1;
      const WCHAR* item = list->items[list->selection];
      if (out && size > 0) lstrcpynW(out, item, size);
      return lstrlenW(item);
    }
    case GFLBM_RESETCONTENT: reset_content(list); return 0;
    case GFLBM_SETCURSEL: return set_selection(list, (int32_t)wp);
    case GFLBM_SORT:
      if (list->sorted && list->count > 1) {
        vm_sort_ptrs((void**)list->items, list->count, sort_compare);
        InvalidateRect(list->window, nullptr, TRUE);
      }
      return 0;
    case GFLBM_FINDNEXTCHAR: return find_next_char(list, (WCHAR)wp);
    case GFLBM_SELECTPREFIX: return select_prefix(list, (int32_t)wp, (const WCHAR*)lp);
    case GFLBM_SHOWITEM: return show_item(list, (int32_t)wp);
    case GFLBM_FINDNEXTPREFIX: return find_next_prefix(list, (const WCHAR*)lp);
    default: return DefWindowProcW(list->window, msg, wp, lp);
  }
}

LRESULT gfWinProcListbox(HWND window, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CREATE) return on_create(window, (const CREATESTRUCTW*)lp);
  GFListWindow* list = record_of(window);
  if (!list) return DefWindowProcW(window, msg, wp, lp);
  if (msg >= GFLBM_ADDSTRING && msg <= GFLBM_FINDNEXTPREFIX) return list_message(list, msg, wp, lp);
  switch (msg) {
    case WM_DESTROY: on_destroy(list); return 0;
    case WM_SIZE:
      list->width = LOWORD(lp);
      list->height = HIWORD(lp);
      update_range(list);
      return 0;
    case WM_PAINT: on_paint(list); return 0;
    case WM_ERASEBKGND: return on_erase(list, (HDC)wp);
    case WM_SETFONT: {
      list->font = (HFONT)wp;
      int32_t height = font_item_height(window, list->font);
      if (height != list->item_height) {
        if (lp) InvalidateRect(window, nullptr, TRUE);
        list->item_height = height;
        update_range(list);
      }
      return 0;
    }
    case WM_TIMER: {
      if (wp != LIST_TIMER || !list->tracking) return 0;
      POINT p;
      GetCursorPos(&p);
      ScreenToClient(window, &p);
      track(list, p.y, false);
      return 0;
    }
    case WM_ACTIVATE: return 0;
    case WM_VSCROLL: on_vscroll(list, LOWORD(wp), (int16_t)HIWORD(wp)); return 0;
    case WM_MOUSEMOVE:
      if (list->tracking) track(list, GET_Y_LPARAM(lp), false);
      return 0;
    case WM_LBUTTONDOWN: track(list, GET_Y_LPARAM(lp), true); return 0;
    case WM_LBUTTONUP: end_tracking(list); return 0;
    default: return DefWindowProcW(window, msg, wp, lp);
  }
}

int gfLBSortCmp(const WCHAR* a, const WCHAR* b) { return lstrcmpW(a, b); }
