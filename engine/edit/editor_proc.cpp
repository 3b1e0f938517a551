/* editor_proc.cpp - the window procedure of every cell editor: navigation keys, Tab,
 * Escape and Enter go to the Gridform, the script sees the other keys, F4 and Alt+Up/Down
 * open the drop-downs, mouse buttons reach the control in its coordinates, and the focus of
 * the editor counts as the control's. Also the Gridform's handling of its editors'
 * notifications (text changed, list selections). */
#include <string>

#include "edit/editor.h"
#include "expr/expr.h"
#include "view/paint.h"

#define KEY_EVENT_SHIFT 1               /* modifier word of the key-down event */
#define KEY_EVENT_CTRL 2
#define EDITOR_TEXT_NOTICE 0x300           /* EN_CHANGE: the editor's text changed */
#define KEY_NUM_LOCK 0x90                  /* the Num Lock key (VK_NUMLOCK) */

/* The procedure of a platform window class, found by the class name. */
static WNDPROC class_proc(const WCHAR* name) {
  WNDCLASSW wc{};
  if (GetClassInfoW(nullptr, name, &wc) || GetClassInfoW(gfLibrary.module, name, &wc)) return wc.lpfnWndProc;
  return DefWindowProcW;
}

static WNDPROC class_proc_of(HWND window) {
  WCHAR name[64];
  if (!GetClassNameW(window, name, 64)) return DefWindowProcW;
  return class_proc(name);
}

WNDPROC gfEditorSubclass(HWND editor) {
  return (WNDPROC)SetWindowLongPtrW(editor, GWLP_WNDPROC, (LONG_PTR)gfWinProcEdit);
}

/* The editor's slot index (its "gfprop" property). */
static int16_t slot_of_editor(HWND editor) { return (int16_t)(intptr_t)vm_get_prop(editor, GF_PROP_NAME); }

/* Default processing: the sort-row display is the static window, the criteria edit the
 * platform edit, a slot's editor the procedure it had before; the default window procedure
 * when the record changed meanwhile. */
static LRESULT pass_on(GFControl* control, HWND editor, UINT msg, WPARAM wp, LPARAM lp) {
  int id = GetDlgCtrlID(editor);
  if (id == GF_SORT_DISPLAY_ID) return gfWinProcStatic(editor, msg, wp, lp);
  if (!control || gfWindowControl(GetParent(editor)) != control) return DefWindowProcW(editor, msg, wp, lp);
  if (id == GF_CRITERIA_EDIT_ID) return CallWindowProcW(class_proc(u"edit"), editor, msg, wp, lp);
  GFEditorSlot* slot = gfEditorSlotAt(control, slot_of_editor(editor));
  WNDPROC previous = slot && slot->editor == editor && slot->previous_proc ? slot->previous_proc
                                                                           : class_proc_of(editor);
  return CallWindowProcW(previous, editor, msg, wp, lp);
}

/* Whether the current cell is the query-sort row of query-sort mode. */
static bool query_sort_row(GFControl* control) {
  return (control->flags_a & GF_FA_QUERYMODE) && (control->flags_b & GF_FB_QUERYSORT) &&
         control->table && control->table->current_row == 0;
}

int gfEditorAcceptsEnter(GFControl* control) {
  GFColumnObject* object = gfCurrentItemObject(control);
  GFTable* table = control->table;
  if (!object || !table || gfIsCriteriaEdit(control, object)) return 0;
  if (gfEditCode(object->edit_style) == GF_EDIT_MASK) return 0;
  int id = object->column_id;
  if (id < 1 || id >= table->column_count || table->columns[id].type != GF_TYPE_CHAR) return 0;
  if (!(object->flags & GF_OF_HEIGHT_AUTOSIZE)) {
    GFFontCacheEntry* font = object->font ? gfFontEntryOf(object->font) : nullptr;
    if (!font || !object->height) return 0;
    GFEvalContext ctx = gfEvalRow(control, gfCurrentItemRow(control));
    int32_t height = gfEvalIntAttr(&ctx, object->height);
    int32_t line = font->line_height;
    /* the Enter key reaches the editor through a window message: it acts for the window */
    if (gfWindowTarget(control)->device_pixels && control->screen_yres > 0)
      line = line * gfOutputYres(control) / control->screen_yres;
    if (2 * line >= height) return 0;
  }
  if (gfEventScripted(control, GFN_ENTERKEY) && gfNotifyWith(control, GFN_ENTERKEY, 0, 0, 0, 0, 0) != 0)
    return 0;
  return 1;
}

int gfEditorDropDownKey(GFControl* control, int key) {
  GFColumnObject* object = gfCurrentItemObject(control);
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (!object || !slot || (gfIsCriteriaEdit(control, object) && !query_sort_row(control))) return 0;
  bool alt = (GetKeyState(VK_MENU) & 0x8000) != 0;
  if (key != VK_F4 && !((key == VK_UP || key == VK_DOWN) && alt)) return 0;
  const GFEditorKind* kind = gfEditorKindOf(slot->edit_style);
  if (!kind->drop_down) return 0;
  bool open = slot->list && IsWindowVisible(slot->list);
  if (open) control->state &= ~GF_ST_DROPDOWN_OPEN;
  else control->state |= GF_ST_DROPDOWN_OPEN;
  return kind->drop_down(control, slot, open ? 0 : 1) ? 1 : 0;
}

int gfEditorListStep(GFControl* control, int key) {
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (!slot) return 1;
  const GFEditorKind* kind = gfEditorKindOf(slot->edit_style);
  if (!kind->list_step) return 1;                    /* only the drop-downs step */
  return kind->list_step(control, slot, key == VK_DOWN ? 1 : -1) ? 0 : 1;
}

/* Fires the key-down event with the key and its modifiers when it is scripted (its answer
 * is not used: the key still reaches the editor). */
static void key_event(GFControl* control, WPARAM key) {
  if (!gfEventScripted(control, GFN_KEYDOWN)) return;
  intptr_t modifiers = ((GetKeyState(VK_SHIFT) & 0x8000) ? KEY_EVENT_SHIFT : 0) |
                       ((GetKeyState(VK_CONTROL) & 0x8000) ? KEY_EVENT_CTRL : 0);
  gfNotifyWith(control, GFN_KEYDOWN, (intptr_t)key, modifiers, 0, 0, 0);
}

/* Whether the caret is on the editor's first (up) or last (down) line. */
static bool caret_at_edge(HWND editor, bool down) {
  LRESULT line = SendMessageW(editor, EM_LINEFROMCHAR, (WPARAM)-1, 0);
  if (!down) return line == 0;
  return line + 1 == SendMessageW(editor, EM_GETLINECOUNT, 0, 0);
}

/* Whether the decimal key of the keypad is down with Num Lock on. */
static bool keypad_decimal_down() {
  return (GetKeyState(VK_DECIMAL) & 0x8000) && (GetKeyState(KEY_NUM_LOCK) & 1);
}

static LRESULT on_keydown(GFControl* control, HWND editor, HWND parent, WPARAM key, LPARAM lp) {
  HWND window = parent;
  bool ctrl = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  auto to_control = [&] { return SendMessageW(parent, WM_KEYDOWN, key, lp); };
  auto keep = [&]() -> LRESULT {
    key_event(control, key);
    if (!gfStillBound(control, window)) return 0;
    return pass_on(control, editor, WM_KEYDOWN, key, lp);
  };
  switch (key) {
    case VK_TAB: case VK_ESCAPE: case VK_PRIOR: case VK_NEXT:
      return to_control();
    case VK_RETURN:
      if (!gfEditorAcceptsEnter(control)) return gfStillBound(control, window) ? to_control() : 0;
      return keep();
    case VK_END: case VK_HOME:
      return ctrl ? to_control() : keep();
    case VK_UP: case VK_DOWN: {
      if (gfEditorDropDownKey(control, (int)key)) return 0;
      if (gfEditorListStep(control, (int)key) == 0) return 0;
      GFEditorSlot* slot = gfCurrentEditorSlot(control);
      bool plain = slot && gfEditCode(slot->edit_style) == GF_EDIT_EDIT;
      if ((plain || gfIsCriteriaEdit(control, gfCurrentItemObject(control))) &&
          caret_at_edge(editor, key == VK_DOWN))
        return to_control();
      return keep();
    }
    case VK_DECIMAL: {
      WCHAR separator = gfWindowState(control)->decimal;
      if (!separator || separator == u'.') return keep();
      CallWindowProcW(class_proc_of(editor), editor, WM_CHAR, separator, lp);
      return 0;
    }
    case VK_F4: {
      int toggled = gfEditorDropDownKey(control, (int)key);
      key_event(control, key);
      if (!gfStillBound(control, window)) return 0;
      return toggled ? 0 : pass_on(control, editor, WM_KEYDOWN, key, lp);
    }
    default:
      return keep();
  }
}

/* A mouse message handed to the control at the point in its client coordinates. */
static LRESULT mouse_to_control(HWND editor, HWND parent, UINT msg, WPARAM wp, LPARAM lp) {
  POINT point{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  MapWindowPoints(editor, parent, &point, 1);
  return SendMessageW(parent, msg, wp, MAKELPARAM(point.x, point.y));
}

/* Whether the current slot is one of the drop-downs (list or Gridform). */
static bool drop_down_slot(GFEditorSlot* slot) {
  uint32_t code = slot ? gfEditCode(slot->edit_style) : 0;
  return code == GF_EDIT_DDLB || code == GF_EDIT_DDGF;
}

static LRESULT editor_message(HWND editor, UINT msg, WPARAM wp, LPARAM lp);

/* The editor's procedure is a window procedure of its own: an unwind of the engine ends here. */
LRESULT gfWinProcEdit(HWND editor, UINT msg, WPARAM wp, LPARAM lp) {
  return gfEndUnwindHere([&] { return editor_message(editor, msg, wp, lp); });
}

static LRESULT editor_message(HWND editor, UINT msg, WPARAM wp, LPARAM lp) {
  HWND parent = GetParent(editor);
  GFControl* control = gfWindowControl(parent);
  if (!control) {
    LRESULT result = CallWindowProcW(GetDlgCtrlID(editor) == GF_SORT_DISPLAY_ID ? gfWinProcStatic
                                                                                 : class_proc_of(editor),
                                     editor, msg, wp, lp);
    if (msg == WM_DESTROY) vm_remove_prop(editor, GF_PROP_NAME);
    return result;
  }
  GFWindowState* state = gfWindowState(control);
  switch (msg) {
    case WM_DESTROY: {
      LRESULT result = pass_on(control, editor, msg, wp, lp);
      vm_remove_prop(editor, GF_PROP_NAME);
      return result;
    }
    case WM_SETFOCUS:
      if (!(control->state & GF_ST_HAS_FOCUS)) {
        control->state |= GF_ST_HAS_FOCUS;
        InvalidateRect(parent, nullptr, FALSE);      /* the focus frame comes back */
      }
      return pass_on(control, editor, msg, wp, lp);
    case WM_KILLFOCUS:
      gfOnKillFocus(control, (HWND)wp);
      if (!gfStillBound(control, parent)) return 0;
      return pass_on(control, editor, msg, wp, lp);
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTALLKEYS;
    case WM_KEYDOWN:
      return on_keydown(control, editor, parent, wp, lp);
    case WM_KEYUP:
      switch (wp) {
        case VK_TAB: case VK_ESCAPE: case VK_PRIOR: case VK_NEXT: return 0;
        case VK_RETURN: return gfEditorAcceptsEnter(control) ? pass_on(control, editor, msg, wp, lp) : 0;
        case VK_END: case VK_HOME:
          if (GetKeyState(VK_CONTROL) & 0x8000) return 0;
          break;
      }
      return pass_on(control, editor, msg, wp, lp);
    case WM_CHAR:
      if (wp == u'\t' || wp == 0x1B) return 0;
      if (wp == u'\r') return gfEditorAcceptsEnter(control) ? pass_on(control, editor, msg, wp, lp) : 0;
      if ((wp == u',' || wp == u'.' || wp == u'k') && state->decimal && state->decimal != u'.' &&
          keypad_decimal_down())
        return 0;                                   /* the separator was typed already */
      return pass_on(control, editor, msg, wp, lp);
    case WM_SYSKEYDOWN:
      gfEditorDropDownKey(control, (int)wp);
      if (!gfStillBound(control, parent)) return 0;
      return pass_on(control, editor, msg, wp, lp);
    case WM_SYSCHAR: {
      if (int used = gfHandleMnemonic(control, (WCHAR)wp)) return used;
      if (!gfStillBound(control, parent)) return 0;
      state->last_syschar = (int16_t)wp;
      intptr_t answer = gfNotifyWith(control, GFN_SYSKEY, 0, 0, 0, 0, 0);
      if (!gfStillBound(control, parent)) return 0;
      state->last_syschar = 0;
      if (answer) {
        control->state |= GF_ST_SWALLOW_SYSCOMMAND;
        return 0;
      }
      return DefWindowProcW(editor, msg, wp, lp);
    }
    case WM_SYSCOMMAND:
      control->state &= ~GF_ST_SWALLOW_SYSCOMMAND;
      return DefWindowProcW(editor, msg, wp, lp);
    case WM_LBUTTONDOWN: {
      if (state->pressed_button) {                  /* a pressed button object is let go */
        state->pressed_button = nullptr;
        state->clicked_row = -1;
        control->flags_c &= ~GF_FC_BUTTON_PRESSED;
        InvalidateRect(parent, nullptr, TRUE);
      }
      if (drop_down_slot(gfCurrentEditorSlot(control))) return pass_on(control, editor, msg, wp, lp);
      if (mouse_to_control(editor, parent, msg, wp, lp)) return 0;
      if (!gfStillBound(control, parent)) return 0;
      return pass_on(control, editor, msg, wp, lp);
    }
    case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_RBUTTONDBLCLK:
      if (mouse_to_control(editor, parent, msg, wp, lp)) return 0;
      if (!gfStillBound(control, parent)) return 0;
      return pass_on(control, editor, msg, wp, lp);
    case WM_LBUTTONDBLCLK: {
      pass_on(control, editor, msg, wp, lp);
      if (!gfStillBound(control, parent)) return 0;
      return mouse_to_control(editor, parent, msg, wp, lp);
    }
    case WM_MOUSEWHEEL: {
      if (control->flags_a & GF_FA_QUERYMODE) return pass_on(control, editor, msg, wp, lp);
      GFEditorSlot* slot = gfCurrentEditorSlot(control);
      HWND target = drop_down_slot(slot) && slot->list && IsWindowVisible(slot->list) ? slot->list : parent;
      SendMessageW(target, msg, wp, lp);
      return 1;
    }
    default:
      return pass_on(control, editor, msg, wp, lp);
  }
}

/* ---- The editors' notifications ------------------------------------------------------------- */

/* Whether a child is an edit of the platform or the mask control. */
static bool typed_editor(HWND child) {
  WCHAR name[16];
  if (!child || !GetClassNameW(child, name, 16)) return false;
  return lstrcmpiW(name, u"edit") == 0 || lstrcmpiW(name, u"SXEDIT25") == 0;
}

/* The editor's text changed: edit changed is set, the script hears of it, and the list of a
 * drop-down follows the text. */
static LRESULT text_changed(GFControl* control, HWND child) {
  if (control->state & GF_ST_SETTING_EDIT) return 0;
  control->state |= GF_ST_EDIT_CHANGED;
  GFColumnObject* object = gfCurrentItemObject(control);
  GFTable* table = control->table;
  if (!object || !table) return 0;
  int length = GetWindowTextLengthW(child);
  std::u16string text((size_t)length + 1, u'\0');
  GetWindowTextW(child, text.data(), length + 1);
  text.resize((size_t)lstrlenW(text.c_str()));
  HWND window = gfWindowState(control)->window;
  LRESULT answer = 0;
  if (gfEventScripted(control, GFN_EDITCHANGED)) {
    WCHAR* copy = gfEditCopyText(control, text.c_str());
    auto free_copy = gfControlCleanup(control, [&] { vm_mem_free(control->heap, copy); });
    answer = gfNotifyWith(control, GFN_EDITCHANGED, table->current_row + 1, (intptr_t)object, (intptr_t)copy, 0, 0);
    if (!gfStillBound(control, window)) return 0;
  }
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (slot && !gfIsCriteriaEdit(control, object)) {
    const GFEditorKind* kind = gfEditorKindOf(slot->edit_style);
    if (kind->text_changed) kind->text_changed(control, slot, text.c_str());
  }
  return answer;
}

/* A key moved out of the top (GFN_UPOUT) or the bottom (GFN_DOWNOUT) of a drop-down
 * Gridform child: the current cell moves to the previous or the next column. When it could
 * not move (or there are no rows) and the tab-out event is scripted, that event fires and
 * the answer is 1; otherwise the move's answer. */
static LRESULT out_of_child(GFControl* control, int code) {
  HWND window = gfWindowState(control)->window;
  int moved = gfMoveCursor(control, code == GFN_UPOUT ? 3 : 4, 0);
  if (!gfStillBound(control, window)) return 0;
  if ((moved != 0 || gfRowCount(control) == 0) && gfEventScripted(control, GFN_TABOUT)) {
    gfFireEvent(control, GFN_TABOUT, 0, 0, 0, 0);
    return 1;
  }
  return moved;
}

LRESULT gfEditorCommand(GFControl* control, HWND child, int id, int code) {
  bool query = (control->flags_a & GF_FA_QUERYMODE) != 0;
  if (!(id > GF_CRITERIA_EDIT_ID || (query && (id == GF_SORT_DISPLAY_ID || id == GF_CRITERIA_EDIT_ID))))
    return 0;
  if (code == EDITOR_TEXT_NOTICE && typed_editor(child)) return text_changed(control, child);
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (!slot) return 0;
  if ((code == GFN_UPOUT || code == GFN_DOWNOUT) && child == slot->list && gfEditCode(slot->edit_style) == GF_EDIT_DDGF)
    return out_of_child(control, code);
  const GFEditorKind* kind = gfEditorKindOf(slot->edit_style);
  if (kind->list_command && (child == slot->list || child == slot->editor))
    return kind->list_command(control, slot, child, code);
  return 0;
}
