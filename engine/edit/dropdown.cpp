/* dropdown.cpp - the edit styles that choose rather than type: the drop-down list (its list
 * window filled from the code table, shown under the cell or above it near the bottom of the
 * screen, a choice stored as its data value), check boxes that cycle their values and radio
 * buttons chosen by click, arrow or mnemonic. A change goes through the accept gate as
 * typed text does. */
#include <string.h>

#include <algorithm>
#include <string>

#include "data/data.h"
#include "edit/editor.h"
#include "view/layout.h"
#include "view/painters.h"

#define SHOW_LIST 64                      /* gfDropDownShow: show */
#define HIDE_LIST 128                     /* gfDropDownShow: hide */
#define LIST_LINES 6                      /* items a list shows before it scrolls */

/* ---- Filling and showing the list ------------------------------------------------------------ */

LRESULT gfListboxFillFromCodeTable(GFControl* control, const GFCodeTable* codes, HWND list, int32_t first) {
  if (control->state & GF_ST_DROPDOWN_OPEN) control->state &= ~GF_ST_DROPDOWN_OPEN;
  else ShowWindow(list, SW_HIDE);
  if (first == 0) SendMessageW(list, GFLBM_RESETCONTENT, 0, 0);
  for (int32_t i = first; codes && i < codes->count; i++) {
    const GFCodeEntry* entry = &codes->entries[i];
    if (gfCodeTableFindDisplay(codes, entry->display) != entry) continue;   /* shown already */
    if (entry->data && gfCodeTableFindData(codes, entry->data) != entry) continue;
    SendMessageW(list, GFLBM_ADDSTRING, 0, (LPARAM)(entry->display ? entry->display : u""));
  }
  return SendMessageW(list, GFLBM_SORT, 0, 0);
}

/* The list's height for its items: up to LIST_LINES of them, at least one. */
static int32_t list_height(GFControl* control, HWND list) {
  if (gfWindowControl(list)) return gfDdgfListHeight(control, list);
  int32_t count = (int32_t)SendMessageW(list, GFLBM_GETCOUNT, 0, 0);
  int32_t lines = std::clamp(count, 1, LIST_LINES);
  HDC dc = GetDC(list);
  TEXTMETRICW tm;
  int32_t item = GetTextMetricsW(dc, &tm) ? tm.tmHeight + tm.tmExternalLeading : control->char_height;
  ReleaseDC(list, dc);
  return lines * item + 2;
}

void gfDropDownPlaceList(GFControl* control, HWND list, const RECT* cell, int32_t height) {
  GFWindowState* state = gfWindowState(control);
  POINT corners[2] = {{cell->left - 1, cell->top - 1}, {cell->right + 1, cell->bottom + 1}};
  ClientToScreen(state->window, &corners[0]);
  ClientToScreen(state->window, &corners[1]);
  int32_t screen_w = GetSystemMetrics(SM_CXSCREEN), screen_h = GetSystemMetrics(SM_CYSCREEN);
  int32_t top, bottom;
  if (corners[1].y + height <= screen_h) {   /* below the cell */
    top = corners[1].y - 1;
    bottom = corners[1].y + height;
  } else {                                   /* above it, near the bottom of the screen */
    top = std::max(0, (int32_t)corners[0].y - height);
    bottom = top + height + 1;
  }
  int32_t left = corners[0].x, width = corners[1].x - corners[0].x;
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (slot && slot->list == list && slot->dropdown_width > 0) width = width * slot->dropdown_width / 100;
  if (width > screen_w) {
    left = 0;
    width = screen_w;
  } else if (left + width > screen_w) {
    left = screen_w - width;
  }
  MoveWindow(list, left, top, width, bottom - top, TRUE);
}

int gfDropDownShow(GFControl* control, HWND list, HWND editor, int how) {
  if (!list || !IsWindow(list)) return 0;
  GFTable* table = control->table;
  if (how == SHOW_LIST) {
    if (!(control->state & GF_ST_HAS_FOCUS)) return 0;
    if (gfFireEvent(control, GFN_DROPDOWN, 0, 0, 0, 0) != 0) {  /* the script keeps it closed */
      control->state &= ~GF_ST_DROPDOWN_OPEN;
      return 0;
    }
    GFWindowState* state = gfWindowState(control);
    RECT cell = state->editor_rect;
    if (editor && IsWindow(editor) && cell.left >= 0) {
      gfDropDownPlaceList(control, list, &cell, list_height(control, list));
    }
    ShowWindow(list, SW_SHOWNOACTIVATE);
    control->state |= GF_ST_DROPDOWN_OPEN;
  } else {
    GFColumnObject* object = gfCurrentItemObject(control);
    if (object && table) gfInvalidateObjectRow(control, object, table->current_row, 1);
    ShowWindow(list, SW_HIDE);
    control->state &= ~GF_ST_DROPDOWN_OPEN;
  }
  WCHAR name[16];
  if (editor && GetClassNameW(editor, name, 16) && lstrcmpiW(name, GF_CLASS_STATIC) == 0)
    SendMessageW(editor, GFSTM_REDRAW, how == SHOW_LIST ? 1 : 0, 0);
  return 1;
}

/* ---- The drop-down list's editor kind ------------------------------------------------------ */

void gfDdlbCreateList(GFControl* control, GFColumnObject* object, GFEditorSlot* slot, int16_t index) {
  GFWindowState* state = gfWindowState(control);
  DWORD style = 0x80800000u | ((slot->edit_style & GF_ES_DDLB_SORTED) ? 0x1u : 0) |
                ((slot->edit_style & GF_ES_DDLB_SHOWLIST) ? 0x2u : 0) |
                ((slot->edit_style & GF_ES_DDLB_VSCROLLBAR) ? WS_VSCROLL : 0);
  slot->list = vm_create_window(GF_CLASS_LISTBOX, nullptr, style, 0, 0, 0, 0, state->window, nullptr,
                                gfLibrary.module, control);
  if (!slot->list) return;
  vm_set_prop(slot->list, MAKEINTATOM(gfLibrary.prop_atom), (HANDLE)(intptr_t)index);
  GFTable* table = control->table;
  const GFCodeTable* codes = table ? table->columns[object->column_id].code_table : nullptr;
  gfListboxFillFromCodeTable(control, codes, slot->list, 0);
  WCHAR name[16];
  if (slot->editor && GetClassNameW(slot->editor, name, 16) && lstrcmpiW(name, GF_CLASS_STATIC) == 0)
    SendMessageW(slot->editor, GFSTM_SETBUDDY, (WPARAM)slot->list, 0);
}

/* The editor shows the display text of the item's data text ("null!" for none) and the
 * list selects it, or the first item that starts with it. */
void gfDdlbSetText(GFControl* control, GFEditorSlot* slot, const WCHAR* text) {
  const GFCodeEntry* entry = gfCodeTableFindData(gfCurrentCodeTable(control), text ? text : GF_NULL_KEYWORD);
  if (entry) text = entry->display;
  if (slot->editor) SetWindowTextW(slot->editor, text ? text : u"");
  if (!slot->list) return;
  if (gfDropDownListSelect(control, text ? text : u"")) return;
  LRESULT found = SendMessageW(slot->list, GFLBM_SELECTPREFIX, 0, (LPARAM)(text ? text : u""));
  SendMessageW(slot->list, GFLBM_SHOWITEM, found, 0);
}

/* The editor's display text as the data text it stands for. */
WCHAR* gfDdlbGetText(GFControl* control, GFEditorSlot* slot, const GFColumnObject* object) {
  if (!slot->editor) return nullptr;
  int32_t length = GetWindowTextLengthW(slot->editor);
  WCHAR* text = (WCHAR*)vm_mem_alloc(control->heap, sizeof(WCHAR) * (size_t)(length + 1), 0);
  if (!text) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  GetWindowTextW(slot->editor, text, length + 1);
  if (!text[0] && (slot->edit_style & GF_ES_DDLB_NILISNULL)) {
    vm_mem_free(control->heap, text);
    return nullptr;
  }
  return gfCodeTableDataValue(control, text, &control->table->columns[object->column_id]);
}

int gfDdlbDropDown(GFControl* control, GFEditorSlot* slot, int open) {
  if (!slot->list || (slot->edit_style & GF_ES_DDLB_SHOWLIST)) return 0;
  if (open) UpdateWindow(gfWindowState(control)->window);
  return gfDropDownShow(control, slot->list, slot->editor, open ? SHOW_LIST : HIDE_LIST);
}

/* A choice in the list: its text goes into the editor, and is accepted as typed text. */
LRESULT gfDdlbListCommand(GFControl* control, GFEditorSlot* slot, HWND list, int code) {
  if (list != slot->list || code != 1) return 0;
  WCHAR text[GF_LIST_TEXT_MAX];
  if (SendMessageW(list, GFLBM_GETCURTEXT, GF_LIST_TEXT_MAX, (LPARAM)text) < 0) return 0;
  if (slot->editor) {
    uint32_t held = control->state & GF_ST_SETTING_EDIT;
    control->state |= GF_ST_SETTING_EDIT;
    SetWindowTextW(slot->editor, text);
    if (!gfControlAlive(control)) return 0;
    control->state = (control->state & ~GF_ST_SETTING_EDIT) | held;
  }
  control->state |= GF_ST_EDIT_CHANGED;
  gfAcceptItemText(control, nullptr);
  return 0;
}

/* Up and Down step the list's selection; the editor follows. */
int gfDdlbListStep(GFControl* control, GFEditorSlot* slot, int direction) {
  if (!slot->list) return 0;
  int32_t count = (int32_t)SendMessageW(slot->list, GFLBM_GETCOUNT, 0, 0);
  int32_t at = (int32_t)SendMessageW(slot->list, GFLBM_GETCURSEL, 0, 0) + direction;
  if (count == 0) return 1;
  at = std::clamp(at, 0, count - 1);
  SendMessageW(slot->list, GFLBM_SETCURSEL, at, 0);
  WCHAR text[GF_LIST_TEXT_MAX];
  SendMessageW(slot->list, GFLBM_GETCURTEXT, GF_LIST_TEXT_MAX, (LPARAM)text);
  if (slot->editor) SetWindowTextW(slot->editor, text);
  control->state |= GF_ST_EDIT_CHANGED;
  return 1;
}

/* Typed text selects the next item that starts with it; the editor shows it. */
int gfDdlbFindPrefix(GFControl* control, HWND list, const WCHAR* text) {
  LRESULT found = SendMessageW(list, GFLBM_FINDNEXTPREFIX, 0, (LPARAM)text);
  if (found < 0) return 0;
  SendMessageW(list, GFLBM_SETCURSEL, found, 0);
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (slot && slot->editor && slot->list == list) {
    WCHAR item[GF_LIST_TEXT_MAX];
    SendMessageW(list, GFLBM_GETCURTEXT, GF_LIST_TEXT_MAX, (LPARAM)item);
    SetWindowTextW(slot->editor, item);
    control->state |= GF_ST_EDIT_CHANGED;
  }
  return 1;
}

/* Typed text in an editable drop-down: the list follows it. */
void gfDdlbTextChanged(GFControl*, GFEditorSlot* slot, const WCHAR* text) {
  if (!slot->list) return;
  LRESULT found = SendMessageW(slot->list, GFLBM_FINDEXACT, (WPARAM)-1, (LPARAM)text);
  if (found >= 0) {
    SendMessageW(slot->list, GFLBM_SETCURSEL, found, 0);
    return;
  }
  found = SendMessageW(slot->list, GFLBM_SELECTPREFIX, 0, (LPARAM)text);
  SendMessageW(slot->list, GFLBM_SHOWITEM, found, 0);
}

int32_t gfDropDownListCount(GFControl* control) {
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (!slot || !slot->list) return 0;
  if (control->state & GF_ST_DROPDOWN_OPEN) control->state &= ~GF_ST_DROPDOWN_OPEN;
  else ShowWindow(slot->list, SW_HIDE);
  return (int32_t)SendMessageW(slot->list, GFLBM_GETCOUNT, 0, 0);
}

int gfDropDownListSelect(GFControl* control, const WCHAR* text) {
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (!slot || !slot->list) return 0;
  if (!(slot->edit_style & GF_ES_DDLB_SHOWLIST) && !(control->state & GF_ST_DROPDOWN_OPEN))
    ShowWindow(slot->list, SW_HIDE);
  control->state &= ~GF_ST_DROPDOWN_OPEN;
  LRESULT found = SendMessageW(slot->list, GFLBM_FINDEXACT, (WPARAM)-1, (LPARAM)text);
  if (found < 0) return 0;
  SendMessageW(slot->list, GFLBM_SETCURSEL, found, 0);
  return 1;
}

int gfDropDownPick(GFControl* control, const WCHAR* display) {
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  GFColumnObject* object = gfCurrentItemObject(control);
  uint32_t code = slot ? gfEditCode(slot->edit_style) : 0;
  if (!slot || !slot->list || !object || (code != GF_EDIT_DDLB && code != GF_EDIT_DDGF)) return GF_FAILED;
  /* a click on an entry closes the list, unless it is always shown */
  if (IsWindowVisible(slot->list) && !(gfDropDownStyle(slot->edit_style) & GF_ES_DDLB_SHOWLIST))
    gfDropDownShow(control, slot->list, slot->editor, HIDE_LIST);
  if (code == GF_EDIT_DDGF) {
    if (!gfDdgfPick(control, slot, display)) return GF_NO_ENTRY;
    return gfControlAlive(control) ? 0 : GF_FAILED;
  }
  LRESULT found = SendMessageW(slot->list, GFLBM_FINDEXACT, (WPARAM)-1, (LPARAM)display);
  if (found < 0) return GF_NO_ENTRY;
  SendMessageW(slot->list, GFLBM_SETCURSEL, found, 0);
  gfDdlbListCommand(control, slot, slot->list, 1);
  return gfControlAlive(control) ? 0 : GF_FAILED;
}

extern "C" int gfPickDropDown(HWND window, LPCWSTR display) {
  GFControl* control = gfWindowControl(window);
  if (!control || !display) return GF_BAD_ARGUMENT;
  return (int)gfEndUnwindHere([&]() -> LRESULT { return gfDropDownPick(control, display); });
}

/* ---- Check boxes and radio buttons ------------------------------------------------------------ */

/* The current cell's object when it may be changed by a click or key at (x, y) (both -1: a
 * key); NULL otherwise. */
static GFColumnObject* changeable_cell(GFControl* control, int32_t x, int32_t y, GFRect* cell) {
  GFTable* table = control->table;
  GFColumnObject* object = gfCurrentItemObject(control);
  if (!table || !object || table->buffers[GF_PRIMARY].count == 0 ||
      table->current_row < 0 || (control->state & (GF_ST_PREVIEW | GF_ST_READ_ONLY)) || control->active_editor < 0)
    return nullptr;
  GFWindowState* state = gfWindowState(control);
  int right = state && state->split_position > 0 && state->split_position < x;
  if (!gfObjectRectInRow(control, cell, table->current_row, object, right)) return nullptr;
  if (x == -1 && y == -1) return object;
  return x >= cell->left && x < cell->right && y >= cell->top && y < cell->bottom ? object : nullptr;
}

/* Accepts a copy of value (NULL: null) as if typed, then repaints at once. */
static void accept_value(GFControl* control, const WCHAR* value) {
  control->state |= GF_ST_EDIT_CHANGED;
  HWND window = gfWindowState(control)->window;
  gfAcceptItemText(control, value ? gfEditCopyText(control, value) : nullptr);
  if (gfStillBound(control, window)) UpdateWindow(window);
}

int gfCheckboxToggle(GFControl* control, int32_t x, int32_t y) {
  GFRect cell;
  GFColumnObject* object = changeable_cell(control, x, y, &cell);
  if (!object || gfEditCode(object->edit_style) != GF_EDIT_CHECKBOX || !object->edit_settings) return 0;
  auto* settings = (const GFCheckboxSettings*)object->edit_settings;
  int32_t row = gfCurrentItemRow(control);
  if (row < 0) return 0;
  WCHAR* text = gfItemValueText(control, row, object);
  GFItemSlot slot = control->table->buffers[GF_PRIMARY].rows[row]->slots[object->column_id];
  const WCHAR* current = slot.kind() == GF_SLOT_NULL ? GF_NULL_KEYWORD : text;
  const WCHAR* next = settings->on;
  if (settings->on && lstrcmpiW(current, settings->on) == 0) next = settings->off;
  else if (settings->off && settings->other && lstrcmpiW(current, settings->off) == 0) next = settings->other;
  vm_mem_free(control->heap, text);
  accept_value(control, next);
  return 0;
}

int gfRadioSelect(GFControl* control, int32_t x, int32_t y) {
  GFRect cell;
  bool keyed = x == -1 || x == -2 || x == -3;     /* a key's step or a mnemonic's entry */
  GFColumnObject* object = changeable_cell(control, keyed ? -1 : x, keyed ? -1 : y, &cell);
  if (!object || gfEditCode(object->edit_style) != GF_EDIT_RADIO) return 0;
  GFRadioGrid grid;
  if (!gfRadioGrid(control, object, &cell, &grid) || grid.choices < 2) return 0;
  int32_t n = grid.choices;
  int32_t row = gfCurrentItemRow(control);
  if (row < 0) return 0;
  int32_t selected = gfRadioSelected(control, object, row);
  int32_t target;
  if (x == -1 && y == -1) target = selected >= n || selected == 0 ? 0 : selected - 1;
  else if (x == -2 && y == -2) target = selected >= n ? 0 : std::min(selected + 1, n - 1);
  else if (x == -3) target = y;
  else target = (y - cell.top) / grid.row_height + grid.rows * ((x - cell.left) / grid.column_width);
  if (target == selected || target < 0 || target >= n) return 0;
  const GFCodeTable* codes = control->table->columns[object->column_id].code_table;
  accept_value(control, codes->entries[target].data);
  return 0;
}

int gfDropDownArrowClick(GFControl* control, int32_t x, int32_t y) {
  GFTable* table = control->table;
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  GFColumnObject* object = gfCurrentItemObject(control);
  if (!table || table->buffers[GF_PRIMARY].count == 0 || !slot || !object || !slot->list ||
      (control->state & (GF_ST_PREVIEW | GF_ST_READ_ONLY)))
    return 0;
  uint32_t style = gfDropDownStyle(slot->edit_style);
  if (style & GF_ES_DDLB_SHOWLIST) return 0;
  GFRect cell;
  GFWindowState* state = gfWindowState(control);
  int right = state->split_position > 0 && state->split_position < x;
  if (!gfObjectRectInRow(control, &cell, table->current_row, object, right)) return 0;
  bool inside = x >= cell.left && x < cell.right && y >= cell.top && y < cell.bottom;
  if (inside) {
    if (x < cell.right - GetSystemMetrics(SM_CXVSCROLL) && (style & GF_ES_DDLB_ALLOWEDIT)) return 0;
    if (IsWindowVisible(slot->list)) {
      control->state &= ~GF_ST_DROPDOWN_OPEN;
    } else {
      control->state |= GF_ST_DROPDOWN_OPEN;
      UpdateWindow(state->window);
    }
  } else {
    control->state &= ~GF_ST_DROPDOWN_OPEN;
  }
  return gfDropDownShow(control, slot->list, slot->editor,
                        (control->state & GF_ST_DROPDOWN_OPEN) ? SHOW_LIST : HIDE_LIST);
}

/* The current item as text, with a mark that tells null apart; empty without one. */
static std::u16string current_item(GFControl* control) {
  GFTable* table = control->table;
  GFColumnObject* object = gfCurrentItemObject(control);
  int32_t row = gfCurrentItemRow(control);
  if (!object || row < 0) return {};
  if (table->buffers[GF_PRIMARY].rows[row]->slots[object->column_id].kind() == GF_SLOT_NULL) return u"\x1";
  WCHAR* text = gfItemValueText(control, row, object);
  std::u16string out = text;
  vm_mem_free(control->heap, text);
  return out;
}

/* What a click on the current cell (or a key's step) does by its style, after the cell
 * became current: 1 when the item's value changed. */
static int style_click(GFControl* control, int32_t x, int32_t y) {
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (!slot) return 0;
  HWND window = gfWindowState(control)->window;
  std::u16string before = current_item(control);
  switch (gfEditCode(slot->edit_style)) {
    case GF_EDIT_CHECKBOX: gfCheckboxToggle(control, x, y); break;
    case GF_EDIT_RADIO: gfRadioSelect(control, x, y); break;
    case GF_EDIT_DDLB: case GF_EDIT_DDGF: gfDropDownArrowClick(control, x, y); return 0;
    default: return 0;
  }
  return gfStillBound(control, window) && current_item(control) != before;
}

/* The focus leaves for next: the open drop-down of the current cell closes, unless next is
 * its list (or a window inside it). */
static int close_dropdown(GFControl* control, HWND next) {
  GFWindowState* state = gfWindowState(control);
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (!state || !slot || !slot->list) return 0;
  if (next && (next == slot->list || IsChild(slot->list, next))) return 1;
  const GFEditorKind* kind = gfEditorKindOf(slot->edit_style);
  if (!state->editor_window || (control->state & GF_ST_EDITOR_HIDDEN) || !kind->drop_down ||
      !IsWindowVisible(slot->list))
    return 0;
  control->state &= ~GF_ST_DROPDOWN_OPEN;
  kind->drop_down(control, slot, 0);      /* a list always shown (showlist) stays */
  return 0;
}

void gfInstallChoiceSeams(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.style_click = style_click;
  seam.close_dropdown = close_dropdown;
  seam.paint_edit_flags = gfPaintEditFlags;
  gfSetWindowSeam(&seam);
  gfSetClassProcs(gfWinProcListbox, nullptr, nullptr);
}
