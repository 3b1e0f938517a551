/* editor.cpp - the cell editor: one child window per editor slot laid over the current cell.
 * The slots of a control and the table of editor kinds, creating and sharing slots, how the
 * current cell is edited in query mode, moving the current cell with its focus events,
 * placing and showing the editor during each paint, and putting text in and reading it back. */
#include <string.h>

#include <string>

#include "data/data.h"
#include "data/groups.h"
#include "data/query.h"
#include "edit/editor.h"
#include "expr/expr.h"
#include "qxvm25_mask.h"
#include "view/layout.h"
#include "view/paint.h"
#include "view/services.h"

/* ---- Editor kinds ------------------------------------------------------------------------ */

/* The platform edit's style bits for the case, scroll and read-only options. */
static DWORD case_bits(uint32_t word, uint32_t upper, uint32_t lower) {
  return (word & upper) ? ES_UPPERCASE : (word & lower) ? ES_LOWERCASE : 0;
}

/* The alignment attribute's constant for no particular row. */
static int32_t alignment_of(GFControl* control, const GFColumnObject* object) {
  if (!object->alignment) return 0;
  GFEvalContext ctx = gfEvalRow(control, -1);
  return gfEvalIntAttr(&ctx, object->alignment);
}

static const WCHAR* edit_class(GFControl* control, const GFColumnObject* object, uint32_t word,
                               DWORD* style) {
  DWORD s = GF_EDITOR_BASE_STYLE | ES_MULTILINE | case_bits(word, GF_ES_EDIT_CASE_UPPER, GF_ES_EDIT_CASE_LOWER);
  if (word & GF_ES_EDIT_AUTOHSCROLL) s |= ES_AUTOHSCROLL;
  if (word & GF_ES_EDIT_AUTOVSCROLL) s |= ES_AUTOVSCROLL;
  if (word & GF_ES_EDIT_DISPLAYONLY) s |= ES_READONLY;
  if (word & GF_ES_EDIT_HSCROLLBAR) s |= WS_HSCROLL;
  if (word & GF_ES_EDIT_VSCROLLBAR) s |= WS_VSCROLL;
  int32_t alignment = object ? alignment_of(control, object) : 0;
  if (alignment == 1) s |= ES_RIGHT;
  else if (alignment == 2) s |= ES_CENTER;
  if (word & GF_ES_EDIT_PASSWORD) s = (s & ~(DWORD)0x7) | ES_PASSWORD;   /* single line, left */
  *style = s;
  return u"edit";
}

/* The drop-down styles: an edit when typing is allowed, else the display-only static. */
static const WCHAR* drop_down_class(uint32_t word, uint32_t allowedit, uint32_t upper,
                                    uint32_t lower, uint32_t autohscroll, DWORD* style) {
  if (!(word & allowedit)) {
    *style = GF_EDITOR_BASE_STYLE;
    return GF_CLASS_STATIC;
  }
  DWORD s = GF_EDITOR_BASE_STYLE | ES_MULTILINE | case_bits(word, upper, lower);
  if (word & autohscroll) s |= ES_AUTOHSCROLL;
  *style = s;
  return u"edit";
}

static const WCHAR* ddlb_class(GFControl*, const GFColumnObject*, uint32_t word, DWORD* style) {
  return drop_down_class(word, GF_ES_DDLB_ALLOWEDIT, GF_ES_DDLB_CASE_UPPER, GF_ES_DDLB_CASE_LOWER,
                         GF_ES_DDLB_AUTOHSCROLL, style);
}

static const WCHAR* ddgf_class(GFControl*, const GFColumnObject*, uint32_t word, DWORD* style) {
  return drop_down_class(word, GF_ES_DDGF_ALLOWEDIT, GF_ES_DDGF_CASE_UPPER, GF_ES_DDGF_CASE_LOWER,
                         GF_ES_DDGF_AUTOHSCROLL, style);
}

/* The static editor keeps the control as its creation parameter and its text set anew. */
static HWND create_static(GFControl* control, GFColumnObject*, const WCHAR* window_class, DWORD style,
                          int16_t index, const WCHAR* text) {
  HWND parent = gfWindowState(control)->window;
  HWND editor = vm_create_window(window_class, text, style, 0, 0, 0, 0, parent,
                                 (HMENU)(intptr_t)(index + GF_EDITOR_ID_BASE), gfLibrary.module, control);
  if (editor) SetWindowTextW(editor, text);
  return editor;
}

/* The text of a slot's editor window; empty without one. */
static std::u16string editor_text(HWND editor);

/* An edit with a code table shows the display text of the item's data text ("null!" for
 * none); other edits the text itself. */
static void edit_set_text(GFControl* control, GFEditorSlot* slot, const WCHAR* text) {
  if (slot->edit_style & GF_ES_EDIT_CODETABLE) {
    const GFCodeEntry* entry = gfCodeTableFindData(gfCurrentCodeTable(control), text ? text : GF_NULL_KEYWORD);
    if (entry) text = entry->display;
  }
  HWND editor = gfWindowState(control)->editor_window;
  if (editor && IsWindow(editor)) SetWindowTextW(editor, text ? text : u"");
}

/* The edit's text; none when empty under nilisnull; with a code table a display text
 * typed is stored as its data text. */
static WCHAR* edit_get_text(GFControl* control, GFEditorSlot* slot, const GFColumnObject* object) {
  if (!slot->editor) return nullptr;
  std::u16string text = editor_text(gfWindowState(control)->editor_window);
  if (text.empty() && (slot->edit_style & GF_ES_EDIT_NILISNULL)) return nullptr;
  WCHAR* copy = gfEditCopyText(control, text.c_str());
  if (!(slot->edit_style & GF_ES_EDIT_CODETABLE)) return copy;
  return gfCodeTableDataValue(control, copy, &control->table->columns[object->column_id]);
}

/* ORDER: by edit-style code; the first row is the one for unknown words. */
static const GFEditorKind editor_kinds[] = {
    /* code, shares, editor_class, create_editor, then the entries the edit styles fill:
     * create_list, set_text, get_text, drop_down, text_changed, list_command, list_step,
     * find_prefix */
    {GF_EDIT_EDIT, 1, edit_class, nullptr, nullptr, edit_set_text, edit_get_text, nullptr, nullptr, nullptr,
     nullptr, nullptr},
    {GF_EDIT_DDLB, 0, ddlb_class, create_static, gfDdlbCreateList, gfDdlbSetText, gfDdlbGetText,
     gfDdlbDropDown, gfDdlbTextChanged, gfDdlbListCommand, gfDdlbListStep, gfDdlbFindPrefix},
    {GF_EDIT_CHECKBOX, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {GF_EDIT_RADIO, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {GF_EDIT_DDGF, 0, ddgf_class, create_static, gfDdgfCreateList, gfDdgfSetText, gfDdgfGetText,
     gfDdgfDropDown, gfDdgfTextChanged, gfDdgfListCommand, gfDdgfListStep, gfDdgfFindPrefixKey},
    {GF_EDIT_MASK, 0, gfMaskEditorClass, gfMaskEditorCreate, nullptr, gfMaskEditorSetText, gfMaskEditorGetText,
     nullptr, nullptr, nullptr, nullptr, nullptr},
};

const GFEditorKind* gfEditorKindOf(uint32_t word) {
  for (const GFEditorKind& kind : editor_kinds)
    if (kind.code == gfEditCode(word)) return &kind;
  return &editor_kinds[0];
}

/* ---- Slots --------------------------------------------------------------------------------- */

GFEditorSlot* gfEditorSlotAt(GFControl* control, int16_t index) {
  GFWindowState* state = gfWindowState(control);
  if (!state || index < 0 || index >= state->editor_slot_count) return nullptr;
  GFEditorSlot* slot = &state->editor_slots[index];
  return slot->refs > 0 ? slot : nullptr;
}

GFEditorSlot* gfCurrentEditorSlot(GFControl* control) { return gfEditorSlotAt(control, control->active_editor); }

/* The slot index of a column object when it names a slot in use; -1 otherwise. */
static int16_t slot_index_of(GFControl* control, const GFColumnObject* object) {
  return object && gfEditorSlotAt(control, object->editor_slot) ? object->editor_slot : -1;
}

int gfIsEditorWindow(GFControl* control, HWND window) {
  GFWindowState* state = gfWindowState(control);
  if (!state || !window) return 0;
  for (int16_t i = 0; i < state->editor_slot_count; i++)
    if (state->editor_slots[i].editor == window) return 1;
  for (HWND criteria : state->criteria_editors)
    if (criteria == window) return 1;
  return 0;
}

static void mark_not_placed(GFWindowState* state) { state->editor_rect.left = state->editor_rect.top = -1; }

uint32_t gfEditorBackColor(GFControl* control, const GFColumnObject* object) {
  GFEvalContext ctx = gfEvalRow(control, -1);
  int32_t mode = object->background.mode ? gfEvalIntAttr(&ctx, object->background.mode) : 0;
  if (mode == 1 || !object->background.color) return gfBackgroundColor(control);
  uint32_t color = (uint32_t)gfEvalIntAttr(&ctx, object->background.color);
  if (color & GF_CV_TRANSPARENT) return gfBackgroundColor(control);
  return gfResolveColor(color);
}

HBRUSH gfEditorCreateBrush(GFControl* control, const GFColumnObject* object) {
  return CreateSolidBrush(gfEditorBackColor(control, object));
}

/* Whether the control's editors go without brushes and edit windows: a drop-down child, a
 * nested child, or a control holding nested reports. */
static bool without_editors(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  return (state->style & (GF_WS_DROPDOWN_CHILD | GF_WS_NESTED)) ||
         (control->flags_b & (GF_FB_NESTED_CHILD | GF_FB_HAS_REPORT));
}

/* The column object of the table's current column; NULL none. */
static GFColumnObject* current_object(GFControl* control) { return gfCurrentItemObject(control); }

/* The edit-style word a column object's slot is made for: its own, or an editable
 * drop-down list (values) or a plain edit when it has none. */
static uint32_t slot_word(GFControl* control, const GFColumnObject* object) {
  if (gfEditCode(object->edit_style)) return object->edit_style;
  GFTable* table = control->table;
  int id = object->column_id;
  bool values = table && id >= 1 && id < table->column_count && table->columns[id].values;
  return values ? GF_EDIT_DDLB | GF_ES_DDLB_ALLOWEDIT : GF_EDIT_EDIT;
}

/* A free slot (reference count 0), or a new one at the end; its index. */
static int16_t take_slot(GFControl* control, bool reuse_free) {
  GFWindowState* state = gfWindowState(control);
  if (reuse_free)
    for (int16_t i = 0; i < state->editor_slot_count; i++)
      if (state->editor_slots[i].refs == 0) return i;
  if (state->editor_slot_count == INT16_MAX) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  size_t bytes = sizeof(GFEditorSlot) * (size_t)(state->editor_slot_count + 1);
  auto* grown = (GFEditorSlot*)vm_mem_realloc(control->heap, state->editor_slots, bytes, 0);
  if (!grown) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  state->editor_slots = grown;
  memset((void*)&grown[state->editor_slot_count], 0, sizeof(GFEditorSlot));
  return state->editor_slot_count++;
}

/* The text of a slot's editor window; empty without one. */
static std::u16string editor_text(HWND editor) {
  if (!editor || !IsWindow(editor)) return {};
  int length = GetWindowTextLengthW(editor);
  std::u16string text((size_t)length + 1, u'\0');
  GetWindowTextW(editor, text.data(), length + 1);
  text.resize((size_t)lstrlenW(text.c_str()));
  return text;
}

/* Lets a slot go: its brush, list and editor windows; the record becomes free. */
static void clear_slot(GFEditorSlot* slot) {
  if (slot->brush) DeleteObject(slot->brush);
  if (slot->list && IsWindow(slot->list)) DestroyWindow(slot->list);
  if (slot->editor && IsWindow(slot->editor)) DestroyWindow(slot->editor);
  memset((void*)slot, 0, sizeof *slot);
}

/* Destroys the query-mode editors (made again when next needed). */
static void destroy_criteria_editors(GFWindowState* state) {
  for (HWND& window : state->criteria_editors) {
    if (window && IsWindow(window)) DestroyWindow(window);
    window = nullptr;
  }
}

/* Sets an editor's text with the change notifications held back. */
static void set_window_text_held(GFControl* control, HWND editor, const WCHAR* text) {
  uint32_t held = control->state & GF_ST_SETTING_EDIT;
  control->state |= GF_ST_SETTING_EDIT;
  SetWindowTextW(editor, text ? text : u"");
  if (gfControlAlive(control)) control->state = (control->state & ~GF_ST_SETTING_EDIT) | held;
}

/*
** Step 1 of creation with the re-create flag: the object leaves its slot. The editor's text
** is kept in *kept when the object is the current column of a slot still in use, and always
** when the slot became free (its windows are destroyed then). Answers whether text was kept.
*/
static bool leave_slot(GFControl* control, GFColumnObject* object, std::u16string* kept, HWND* old_child) {
  GFWindowState* state = gfWindowState(control);
  int16_t index = slot_index_of(control, object);
  if (index < 0) return false;
  GFEditorSlot* slot = &state->editor_slots[index];
  bool current = object == current_object(control);
  object->editor_slot = -1;
  std::u16string text;
  if (gfEditCode(slot->edit_style) == GF_EDIT_MASK) gfMaskEditorKeptText(control, slot, object, &text);
  else text = editor_text(slot->editor);
  bool keep = false;
  if (--slot->refs > 0) {
    keep = current && slot->editor;
  } else {
    keep = true;
    if (gfEditCode(slot->edit_style) == GF_EDIT_DDGF && slot->list && IsWindow(slot->list)) {
      *old_child = slot->list;            /* kept aside: the new child takes over its rows */
      slot->list = nullptr;
    }
    clear_slot(slot);
    destroy_criteria_editors(state);
    if (current) {
      control->active_editor = -1;
      state->editor_window = nullptr;
      mark_not_placed(state);
      control->state |= GF_ST_EDITOR_HIDDEN;
    }
  }
  if (keep && !text.empty()) *kept = text;
  return keep && !text.empty();
}

/* The first slot in use with the same sharing key; -1 none. */
static int16_t shared_slot(GFWindowState* state, DWORD style, uint32_t word, uint32_t background) {
  for (int16_t i = 0; i < state->editor_slot_count; i++) {
    const GFEditorSlot& s = state->editor_slots[i];
    if (s.refs > 0 && s.window_style == style && s.exclusive == 0 && s.edit_style == word &&
        s.background == background)
      return i;
  }
  return -1;
}

/* Makes the editor window of a new slot with its text, names it by the slot index and
 * subclasses it; then its list. */
static void make_windows(GFControl* control, GFColumnObject* object, const GFEditorKind* kind,
                         int16_t index, const WCHAR* window_class, DWORD style, const WCHAR* text) {
  GFWindowState* state = gfWindowState(control);
  GFEditorSlot* slot = &state->editor_slots[index];
  bool edit_kind = kind->code == GF_EDIT_EDIT;
  if (window_class && !(edit_kind && (without_editors(control) || control->processing == GF_STYLE_LABEL))) {
    HWND editor = kind->create_editor
                      ? kind->create_editor(control, object, window_class, style, index, text)
                      : vm_create_window_ex(0, window_class, text, style, 0, 0, 0, 0, state->window,
                                            (HMENU)(intptr_t)(index + GF_EDITOR_ID_BASE),
                                            gfLibrary.module, nullptr);
    slot = &state->editor_slots[index];
    if (editor) {
      slot->editor = editor;
      vm_set_prop(editor, GF_PROP_NAME, (HANDLE)(intptr_t)index);
      slot->previous_proc = gfEditorSubclass(editor);
    }
  }
  if (kind->create_list) kind->create_list(control, object, slot, index);
}

void gfEditorCreate(GFControl* control, GFColumnObject* object, int recreate) {
  GFWindowState* state = gfWindowState(control);
  if (!state || !object) return;
  std::u16string kept;
  HWND old_child = nullptr;
  bool have_kept = recreate && leave_slot(control, object, &kept, &old_child);
  auto free_old_child = gfControlCleanup(control, [&] { gfDdgfTakeOver(control, object, old_child); });
  uint32_t word = slot_word(control, object);
  const GFEditorKind* kind = gfEditorKindOf(word);
  DWORD style = 0;
  const WCHAR* window_class = kind->editor_class ? kind->editor_class(control, object, word, &style) : nullptr;
  uint32_t background = gfEditorBackColor(control, object);
  bool current = object == current_object(control);
  int16_t index = kind->shares ? shared_slot(state, style, word, background) : -1;
  if (index >= 0) {
    GFEditorSlot* slot = &state->editor_slots[index];
    slot->refs++;
    object->editor_slot = index;
    if (have_kept && current && slot->editor) set_window_text_held(control, slot->editor, kept.c_str());
    return;
  }
  index = take_slot(control, kind->shares || recreate);
  GFEditorSlot* slot = &state->editor_slots[index];
  slot->brush = without_editors(control) ? nullptr : gfEditorCreateBrush(control, object);
  slot->window_style = style;
  slot->exclusive = 0;
  slot->edit_style = word;
  slot->dropdown_width = 0;
  slot->refs = 1;
  slot->background = background;
  object->editor_slot = index;
  make_windows(control, object, kind, index, window_class, style, have_kept ? kept.c_str() : u"");
  if (state->editor_slot_count == 1) {
    control->active_editor = -1;
    state->editor_window = nullptr;
    mark_not_placed(state);
    control->state |= GF_ST_EDITOR_HIDDEN;
  }
}

/* Every column object's editor, once the object index is built; objects that hold a slot
 * keep it (their edit style changes through the re-create flag). */
static int create_one(GFControl* control, GFObject* object, void*) {
  auto* column = (GFColumnObject*)object;
  if (slot_index_of(control, column) < 0) gfEditorCreate(control, column, 0);
  return 0;
}
static void editors_create(GFControl* control) {
  if (!gfWindowState(control) || control->processing == GF_STYLE_RICHTEXT) return;
  gfForEachObject(control, nullptr, create_one, GF_OBJ_COLUMN);
  if (control->table && control->table->buffers[GF_PRIMARY].count > 0)
    gfDdgfRetrieveChildren(control, nullptr);     /* the rows came before the window */
}

/* The window goes: every slot's brush and windows, and the query-mode editors. */
static void editors_free(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  if (!state) return;
  for (int16_t i = 0; i < state->editor_slot_count; i++) clear_slot(&state->editor_slots[i]);
  destroy_criteria_editors(state);
  vm_mem_free(control->heap, state->editor_slots);
  state->editor_slots = nullptr;
  state->editor_slot_count = 0;
  state->editor_window = nullptr;
  control->active_editor = -1;
}

/* ---- How the current cell edits -------------------------------------------------------- */

/* Whether the current cell is the query-sort row of query-sort mode. */
static bool on_query_sort_row(GFControl* control) {
  return (control->flags_a & GF_FA_QUERYMODE) && (control->flags_b & GF_FB_QUERYSORT) &&
         control->table && control->table->current_row == 0;
}

uint32_t gfColumnEditFlags(GFControl* control, const GFColumnObject* object) {
  if (!object) return 0;
  if (control->flags_a & GF_FA_QUERYMODE) {
    if (on_query_sort_row(control)) return GF_EDIT_DDLB;
    if (object->column_flags & GF_CF_CRITERIA_OVERRIDE) return GF_CRITERIA_STYLE;
  }
  GFEditorSlot* slot = gfEditorSlotAt(control, object->editor_slot);
  return slot ? slot->edit_style : 0;
}

uint32_t gfPaintEditFlags(GFControl* control, int32_t row, int column, const GFColumnObject* object) {
  GFTable* table = control->table;
  if (table && table->current_column >= 0 && (control->flags_a & GF_FA_QUERYMODE)) {
    bool sort_row = (control->flags_b & GF_FB_QUERYSORT) && row == 0;
    GFColumnObject* current = current_object(control);
    if (sort_row) return current && current->column_id == column ? GF_EDIT_DDLB : GF_EDIT_DISPLAY_ONLY;
    if (object && (object->column_flags & GF_CF_CRITERIA_OVERRIDE)) return GF_CRITERIA_STYLE;
  }
  GFEditorSlot* slot = object ? gfEditorSlotAt(control, object->editor_slot) : nullptr;
  return slot ? slot->edit_style : 0;
}

int gfIsCriteriaEdit(GFControl* control, const GFColumnObject* object) {
  if (!(control->flags_a & GF_FA_QUERYMODE) || !object) return 0;
  if (on_query_sort_row(control)) return 1;
  return (object->column_flags & GF_CF_CRITERIA_OVERRIDE) != 0;
}

int16_t gfCurrentEditorIndex(GFControl* control) {
  int16_t index = slot_index_of(control, current_object(control));
  return index < 0 ? 0 : index;
}

/* The query-mode editor of the current cell, made when first needed: the criteria edit, or
 * on the query-sort row the sort-row display. NULL when it cannot be made. */
static HWND criteria_editor(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  bool sort_row = on_query_sort_row(control);
  HWND& window = state->criteria_editors[sort_row ? 1 : 0];
  if (window && IsWindow(window)) return window;
  if (control->flags_b & GF_FB_NESTED_CHILD) return nullptr;
  DWORD style = 0x40010084;                 /* child, tab stop, multi-line, autohscroll */
  window = sort_row ? vm_create_window(GF_CLASS_STATIC, u"", style, 0, 0, 0, 0, state->window,
                                       (HMENU)(intptr_t)GF_SORT_DISPLAY_ID, gfLibrary.module, control)
                    : vm_create_window_ex(0, u"edit", u"", style, 0, 0, 0, 0, state->window,
                                          (HMENU)(intptr_t)GF_CRITERIA_EDIT_ID, gfLibrary.module, nullptr);
  if (window) gfEditorSubclass(window);
  return window;
}

void gfEditorSyncSlot(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  if (!state) return;
  GFColumnObject* object = current_object(control);
  int16_t wanted = object ? slot_index_of(control, object) : control->active_editor;
  if (state->editor_slot_count == 0) wanted = -1;
  HWND window = nullptr;
  if (object && gfIsCriteriaEdit(control, object)) window = criteria_editor(control);
  else if (GFEditorSlot* slot = gfEditorSlotAt(control, wanted)) window = slot->editor;
  if (!window || !vm_is_window(window)) {
    control->active_editor = -1;
    state->editor_window = nullptr;
    mark_not_placed(state);
    return;
  }
  if (window != state->editor_window) mark_not_placed(state);
  state->editor_window = window;
  control->active_editor = wanted;
}

/* ---- Text in and out --------------------------------------------------------------------- */

void gfEditorSetRedraw(GFControl* control, int redraw) {
  GFWindowState* state = gfWindowState(control);
  HWND editor = state ? state->editor_window : nullptr;
  if (!editor || !IsWindow(editor)) return;
  uint32_t changed = control->state & GF_ST_EDIT_CHANGED;
  SendMessageW(editor, WM_SETREDRAW, redraw ? TRUE : FALSE, 0);
  if (redraw) InvalidateRect(editor, nullptr, TRUE);
  if (gfControlAlive(control)) control->state = (control->state & ~GF_ST_EDIT_CHANGED) | changed;
}

void gfEditorHide(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  if (!state || (control->flags_b & GF_FB_CALLBACK)) return;
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (slot) {
    const GFEditorKind* kind = gfEditorKindOf(slot->edit_style);
    if (kind->drop_down && (control->state & GF_ST_DROPDOWN_OPEN)) {
      control->state &= ~GF_ST_DROPDOWN_OPEN;
      kind->drop_down(control, slot, 0);
    }
  }
  HWND editor = state->editor_window;
  if (!editor || !IsWindow(editor)) return;
  RECT client;
  GetClientRect(editor, &client);
  ShowWindow(editor, SW_HIDE);
  MoveWindow(editor, -client.right, -client.bottom, client.right, client.bottom, TRUE);
}

/* Adopts the current column's slot and its editor when the current slot is another one. */
static void adopt_column_slot(GFControl* control, GFColumnObject* object) {
  GFWindowState* state = gfWindowState(control);
  int16_t index = slot_index_of(control, object);
  if (index == control->active_editor || gfIsCriteriaEdit(control, object)) return;
  control->state |= GF_ST_EDITOR_HIDDEN;
  gfEditorHide(control);
  mark_not_placed(state);
  control->active_editor = index;
  GFEditorSlot* slot = gfEditorSlotAt(control, index);
  state->editor_window = slot ? slot->editor : nullptr;
}

void gfEditorSetText(GFControl* control, const WCHAR* text) {
  GFWindowState* state = gfWindowState(control);
  GFColumnObject* object = current_object(control);
  if (!state || !object) return;
  adopt_column_slot(control, object);
  HWND editor = state->editor_window;
  if (editor && IsWindow(editor) && !IsWindowVisible(editor) && control->table)
    gfInvalidateObjectRow(control, object, control->table->current_row, 1);
  if (gfIsCriteriaEdit(control, object)) {
    if (editor) set_window_text_held(control, editor, text);
    return;
  }
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (!slot) return;
  const GFEditorKind* kind = gfEditorKindOf(slot->edit_style);
  if (kind->set_text) {
    uint32_t held = control->state & GF_ST_SETTING_EDIT;
    control->state |= GF_ST_SETTING_EDIT;
    kind->set_text(control, slot, text);
    if (gfControlAlive(control)) control->state = (control->state & ~GF_ST_SETTING_EDIT) | held;
  } else if (editor && IsWindow(editor)) {
    set_window_text_held(control, editor, text);
  }
}

/* Whether an empty editor text reads back as none for the edit-style word. */
static bool empty_is_none(uint32_t word, int type) {
  if (gfEditCode(word) == GF_EDIT_MASK)   /* an empty mask of a date or time is none */
    return type == GF_TYPE_DATETIME || type == GF_TYPE_DATE || type == GF_TYPE_TIME;
  return gfEditStyleHas(word, &GFEditStyleDesc::nil_is_null);
}

WCHAR* gfEditorGetText(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  GFColumnObject* object = current_object(control);
  GFTable* table = control->table;
  if (!state || !object || !table) return nullptr;
  HWND editor = state->editor_window;
  uint32_t word;
  if (gfIsCriteriaEdit(control, object)) {
    std::u16string text = editor_text(editor);
    if (!text.empty()) return gfEditCopyText(control, text.c_str());
    word = GF_CRITERIA_STYLE;
  } else {
    GFEditorSlot* slot = gfEditorSlotAt(control, object->editor_slot);
    if (!slot) return nullptr;
    word = slot->edit_style;
    const GFEditorKind* kind = gfEditorKindOf(word);
    if (kind->get_text) return kind->get_text(control, slot, object);
    if (!slot->editor) {                  /* check boxes and radio buttons show the item */
      if (!kind->editor_class) return gfCurrentItemText(control);
      return nullptr;
    }
  }
  std::u16string text = editor_text(editor);
  int id = object->column_id;
  int type = id >= 1 && id < table->column_count ? table->columns[id].type : 0;
  if (text.empty() && empty_is_none(word, type)) return nullptr;
  return gfEditCopyText(control, text.c_str());
}

int32_t gfEditorTextLength(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  HWND editor = state ? state->editor_window : nullptr;
  return editor && IsWindow(editor) ? GetWindowTextLengthW(editor) : 0;
}

/* Whether the current slot's editor takes typed text (edit, and the drop-downs that allow
 * editing). */
static bool typed_into(uint32_t word) {
  return gfEditCode(word) == GF_EDIT_EDIT || gfEditStyleHas(word, &GFEditStyleDesc::allow_edit);
}

void gfEditorLimitText(GFControl* control, int limit) {
  GFWindowState* state = gfWindowState(control);
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (!state || !slot || !state->editor_window || !typed_into(slot->edit_style)) return;
  SendMessageW(state->editor_window, EM_LIMITTEXT, (WPARAM)(limit > 0 ? limit : 0), 0);
}

void gfEditorInitSelection(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  HWND editor = state ? state->editor_window : nullptr;
  if (!slot || !editor || editor == state->criteria_editors[1]) return;
  uint32_t word = slot->edit_style;
  if (!typed_into(word)) return;
  bool all = gfEditCode(word) != GF_EDIT_EDIT || (word & GF_ES_EDIT_AUTOSELECT);
  SendMessageW(editor, EM_SETSEL, 0, all ? (LPARAM)-1 : 0);
  SendMessageW(editor, EM_SCROLLCARET, 0, 0);
}

void gfEditorRefresh(GFControl* control) {
  WCHAR* text = gfCurrentItemText(control);
  if (!text) return;
  auto free_text = gfControlCleanup(control, [&] { vm_mem_free(control->heap, text); });
  gfEditorSetText(control, text);
  control->state &= ~GF_ST_EDIT_CHANGED;
  /* as an edit control given its text: all of it selected when the style selects on entry,
   * else the caret after it, so that typing goes on at its end */
  GFWindowState* state = gfWindowState(control);
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  HWND editor = state ? state->editor_window : nullptr;
  if (!slot || !editor || editor == state->criteria_editors[1] || !typed_into(slot->edit_style)) return;
  uint32_t word = slot->edit_style;
  bool all = gfEditCode(word) != GF_EDIT_EDIT || (word & GF_ES_EDIT_AUTOSELECT);
  LPARAM end = (LPARAM)lstrlenW(text);
  SendMessageW(editor, EM_SETSEL, all ? 0 : (WPARAM)end, all ? (LPARAM)-1 : end);
  SendMessageW(editor, EM_SCROLLCARET, 0, 0);
}

/* ---- The soft input panel ------------------------------------------------------------------ */

/* Whether the current column's edit style asks for the panel on focus (edit and edit mask
 * only). */
static bool sip_on_focus(const GFColumnObject* object, uint32_t code) {
  if (!object->edit_settings) return false;
  if (code == GF_EDIT_EDIT && gfEditCode(object->edit_style) == GF_EDIT_EDIT)
    return ((const GFEditSettings*)object->edit_settings)->sip_on_focus != 0;
  if (code == GF_EDIT_MASK) return ((const GFEditMaskSettings*)object->edit_settings)->sip_on_focus != 0;
  return false;
}

int gfEditorShowSip(GFControl* control, GFTable*) {
  GFColumnObject* object = current_object(control);
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  GFWindowState* state = gfWindowState(control);
  if (!object || !slot || !state) return 0;
  uint32_t code = gfEditCode(slot->edit_style);
  if (code != GF_EDIT_EDIT && code != GF_EDIT_MASK) return 0;
  if (!sip_on_focus(object, code)) {
    vm_sip_preference(1);
    return 0;
  }
  if (state->editor_window) vm_edit_set_input_mode(state->editor_window, object->input_mode);
  vm_sip_preference(0);
  return 0;
}

/* ---- Moving the current cell -------------------------------------------------------------- */

/* An integer attribute of an object for a row; absent when it has none. */
static int32_t attr_for_row(GFControl* control, GFAttrValue* attr, int32_t row, int32_t absent) {
  if (!attr) return absent;
  GFEvalContext ctx = gfEvalRow(control, row);
  return gfEvalIntAttr(&ctx, attr);
}

/*
** Finds a focusable cell from (*row, *tab): a hidden row (height below 1) moves on by the
** n-up count; a protected or invisible object passes on to the next tab position, wrapping
** into the next row. Answers false (no cell) past the last row; every cell is looked at once
** at most.
*/
static bool focusable_cell(GFControl* control, int32_t* row, int* tab) {
  int ntab = gfTabCount(control);
  int32_t rows = gfRowCount(control);
  int32_t across = control->rows_per_detail > 1 ? control->rows_per_detail : 1;
  int64_t budget = (int64_t)rows * (ntab + 1) + 1;
  while (budget-- > 0) {
    auto* object = (GFColumnObject*)gfTabItemAt(control, *tab);
    if (!object) return false;
    int32_t cell_row = *row + object->row_in_detail;
    if (cell_row >= rows) return false;
    GFRowExt* ext = gfRowExtOf(control, cell_row);
    if (!ext) return false;
    if (object->band == control->detail_band && ext->height < 1 &&
        (gfLayoutOf(control)->flags & GF_LF_ROW_HEIGHTS)) {
      *row += across;
      continue;
    }
    if (attr_for_row(control, object->protect, cell_row, 0) != 0 ||
        attr_for_row(control, object->visible, cell_row, 1) == 0) {
      if (++*tab >= ntab) {
        *tab = 0;
        *row += across;
      }
      continue;
    }
    return true;
  }
  return false;
}

/* Invalidates a cell's rectangle grown by a pixel. */
static void invalidate_cell(GFControl* control, int32_t row, int tab) {
  GFRect rect;
  if (row < 0 || tab < 0 || !gfItemRect(control, &rect, row, tab, 1)) return;
  rect.left--, rect.top--, rect.right++, rect.bottom++;
  gfInvalidate(control, &rect, TRUE);
}

/* Loads the editor with the cell's text (step 10 of a placement). */
static void load_editor(GFControl* control, GFColumnObject* object, const WCHAR* text) {
  GFWindowState* state = gfWindowState(control);
  gfEditorSetRedraw(control, 0);
  gfEditorSetText(control, text);
  gfAcceptingTextDrop(control);
  HWND editor = state->editor_window;
  if (gfIsCriteriaEdit(control, object) && !on_query_sort_row(control)) {
    if (editor) {
      SendMessageW(editor, EM_SETSEL, 0, (LPARAM)-1);
      SendMessageW(editor, EM_SCROLLCARET, 0, 0);
      SendMessageW(editor, EM_LIMITTEXT, GF_CRITERIA_LIMIT, 0);
    }
  } else if (!on_query_sort_row(control)) {
    gfEditorLimitText(control, gfCurrentEditLimit(control));
    gfEditorInitSelection(control);
  }
  control->state &= ~GF_ST_EDIT_CHANGED;
}

LRESULT gfEditorPlace(GFControl* control, int32_t row, int tab, int events) {
  GFWindowState* state = gfWindowState(control);
  GFTable* table = control->table;
  if (!state || !table) return 0;
  HWND window = state->window;
  gfEditorSyncSlot(control);
  bool callback = (state->style & GF_WS_CALLBACK) != 0;
  if (!callback && ((control->flags_b & GF_FB_NESTED_CHILD) || control->processing == GF_STYLE_RICHTEXT))
    return 0;
  int32_t old_row = table->current_row;
  int old_tab = table->current_column;
  if (!callback) {
    GFEditorSlot* old_slot = gfCurrentEditorSlot(control);
    const GFEditorKind* old_kind = old_slot ? gfEditorKindOf(old_slot->edit_style) : nullptr;
    if (old_kind && old_kind->drop_down && (control->state & GF_ST_DROPDOWN_OPEN)) {
      control->state &= ~GF_ST_DROPDOWN_OPEN;
      old_kind->drop_down(control, old_slot, 0);
    }
  }
  if (gfRowCount(control) == 0 || row < 0 || row >= gfRowCount(control)) {
    row = -1;
    tab = -1;
  } else if (!gfTabItemAt(control, 0) || tab < 0) {
    tab = -1;
  } else if (!focusable_cell(control, &row, &tab)) {
    row = -1;
    tab = -1;
  }
  auto* object = tab >= 0 ? (GFColumnObject*)gfTabItemAt(control, tab) : nullptr;
  int32_t offset = object ? object->row_in_detail : 0;
  bool changed = row != old_row || tab != old_tab;
  if (!callback && events && row >= 0 && row != old_row) {
    intptr_t refused = gfNotifyItemFocus(control, old_row, row + offset);
    if (!gfStillBound(control, window)) return 0;
    if (refused) {
      row = old_row;
      tab = old_tab;
      object = tab >= 0 ? (GFColumnObject*)gfTabItemAt(control, tab) : nullptr;
      changed = false;
    } else {
      table->current_column = (int16_t)tab;
      gfSetRowFocus(control, row, old_row);
      if (!gfStillBound(control, window)) return 0;
    }
  } else {
    table->current_row = row;
    table->current_column = (int16_t)tab;
  }
  table->current_column = (int16_t)tab;
  WCHAR* text = object ? gfCurrentItemText(control) : nullptr;
  auto free_text = gfControlCleanup(control, [&] { vm_mem_free(control->heap, text); });
  int16_t index = slot_index_of(control, object);
  if (!callback && changed) invalidate_cell(control, old_row, old_tab);
  if (!object || index != control->active_editor || (control->flags_a & GF_FA_QUERYMODE)) {
    control->state |= GF_ST_EDITOR_HIDDEN;
    if (!callback) gfEditorHide(control);
  }
  if (object) {
    control->active_editor = index;
    GFEditorSlot* slot = gfEditorSlotAt(control, index);
    state->editor_window = gfIsCriteriaEdit(control, object) ? criteria_editor(control)
                                                             : slot ? slot->editor : nullptr;
  }
  mark_not_placed(state);
  if (object) load_editor(control, object, text);
  if (!gfStillBound(control, window)) return 0;
  HWND editor = state->editor_window;
  if (editor && row >= 0 && (row < table->first_row_on_display || row > table->last_row_on_display)) {
    control->state |= GF_ST_EDITOR_HIDDEN;
    if (!callback) gfEditorHide(control);
    mark_not_placed(state);
  } else if (editor && (control->state & GF_ST_HAS_FOCUS)) {
    if (!callback) gfEditorShowSip(control, table);
    SetFocus(editor);
  }
  if (!callback && events && object && changed && gfEventScripted(control, GFN_ITEMFOCUSCHANGED) &&
      gfStillBound(control, window))
    return gfNotifyWith(control, GFN_ITEMFOCUSCHANGED, row + offset + 1, (intptr_t)object, 0, 0, 0);
  return 0;
}

void gfRegroupRows(GFControl* control) {
  if (!control->groups) return;           /* regrouping only when there are groups */
  gfAggregatesChanged(control);
  gfRecalcReportAggregates(control);
  gfGroupRebuild(control);
  gfLayoutRows(control, nullptr);
  gfComputeVisibleRows(control);
  gfUpdateScrollBars(control);
  gfEditorPlace(control, control->table->current_row, control->table->current_column, 0);
  HWND window = gfControlState(control)->window;
  if (!window) return;
  SendMessageW(window, WM_VSCROLL, SB_TOP, 0);
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
}

/* Moves the current cell and its editor, first accepting the pending text when asked (a
 * refusal leaves the cell and its text); both focus frames are drawn again. */
static void move_cell(GFControl* control, int32_t row, int16_t tab, bool accept) {
  GFWindowState* state = gfWindowState(control);
  GFTable* table = control->table;
  if (!state || !table || control->processing == GF_STYLE_RICHTEXT) return;
  HWND window = state->window;
  gfInvalidateCellFocus(control, table->current_row, table->current_column);
  GFRect target{0, 0, -1, -1};
  bool has_target = gfItemRect(control, &target, row, tab, 0) != 0;
  if (accept) {
    int accepted = gfAcceptItemText(control, nullptr);
    if (!gfStillBound(control, window)) return;
    if (!accepted) return;                /* refused: the cell and its text stay */
  }
  gfEditorPlace(control, row, tab, 1);
  if (!gfStillBound(control, window)) return;
  RECT client;
  GetClientRect(window, &client);
  bool meets = has_target && target.left < client.right && target.right > 0 && target.top < client.bottom &&
               target.bottom > 0;
  if (state->editor_window && !(control->state & GF_ST_EDITOR_HIDDEN) && !meets) {
    control->state |= GF_ST_EDITOR_HIDDEN;
    gfEditorHide(control);
    mark_not_placed(state);
  }
  if (has_target) gfInvalidate(control, &target, TRUE);
  gfInvalidateCellFocus(control, table->current_row, table->current_column);
}

void gfMoveCurrentCell(GFControl* control, int32_t row, int16_t tab) { move_cell(control, row, tab, true); }

/* ---- Placing during a paint ------------------------------------------------------------- */

/* Hides the editor for this paint (its cell is out of view or may not be edited now). */
static void hide_for_paint(GFControl* control, GFWindowState* state) {
  if (!(control->state & GF_ST_EDITOR_HIDDEN)) {
    control->state |= GF_ST_EDITOR_HIDDEN;
    gfEditorHide(control);
  }
  mark_not_placed(state);
}

void gfEditorShow(GFControl* control, GFPaintContext* paint) {
  GFWindowState* state = gfWindowState(control);
  GFTable* table = control->table;
  GFColumnObject* object = current_object(control);
  if (!state || !table || !object || table->current_row < 0) return;
  if (control->state & GF_ST_CAPTURED) return;
  GFRect cell{};
  bool shown = gfItemRect(control, &cell, table->current_row, table->current_column, 0) != 0;
  if (!(control->state & (GF_ST_HAS_FOCUS | GF_ST_EDIT_CHANGED)) ||
      (control->state & (GF_ST_PREVIEW | GF_ST_READ_ONLY)))
    shown = false;
  GFBand* band = control->detail_band;
  if (shown && band) {
    cell.left = cell.left > band->left ? cell.left : band->left;
    cell.top = cell.top > band->top ? cell.top : band->top;
    cell.right = cell.right < band->right ? cell.right : band->right;
    cell.bottom = cell.bottom < band->bottom ? cell.bottom : band->bottom;
  }
  if (!shown || cell.left >= cell.right || cell.top >= cell.bottom) {
    hide_for_paint(control, state);
    return;
  }
  bool criteria = gfIsCriteriaEdit(control, object) != 0;
  GFEditorSlot* slot = gfEditorSlotAt(control, object->editor_slot);
  if (!criteria && (!slot || !slot->editor)) return;   /* check boxes and radio buttons */
  if (!criteria && object->editor_slot != control->active_editor) {
    gfEditorHide(control);
    control->active_editor = object->editor_slot;
    state->editor_window = slot->editor;
    mark_not_placed(state);
    gfEditorLimitText(control, gfCurrentEditLimit(control));
  }
  HWND editor = state->editor_window;
  if (!editor || !IsWindow(editor)) return;
  RECT& last = state->editor_rect;
  if (last.left == cell.left && last.top == cell.top && last.right == cell.right && last.bottom == cell.bottom)
    return;
  if (last.left != -1 || last.top != -1) {
    GFRect old{last.left, last.top, last.right, last.bottom};
    gfInvalidate(control, &old, TRUE);
  }
  last = RECT{cell.left, cell.top, cell.right, cell.bottom};
  GFFontRecord* item_font = gfCurrentItemFont(control);
  gfSelectFont(control, item_font, paint, 0);
  GFFontCacheEntry* font = item_font ? gfFontEntryOf(item_font) : nullptr;
  int32_t height = cell.bottom - cell.top;
  if (font && font->line_height > height) height = font->line_height;
  gfEditorSetRedraw(control, 1);
  MoveWindow(editor, cell.left, cell.top, cell.right - cell.left, height, TRUE);
  if (font && font->screen_font) SendMessageW(editor, WM_SETFONT, (WPARAM)font->screen_font, 0);
  SendMessageW(editor, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(1, 1));
  if (!IsWindowVisible(state->window)) {
    mark_not_placed(state);
    return;
  }
  if (control->state & GF_ST_EDITOR_HIDDEN) {
    ShowWindow(editor, SW_SHOW);
    control->state &= ~GF_ST_EDITOR_HIDDEN;
    if (control->state & GF_ST_HAS_FOCUS) SetFocus(editor);
    if (!criteria && gfEditCode(slot->edit_style) == GF_EDIT_MASK && (slot->edit_style & GF_ES_MASK_SPIN))
      vm_op6162(editor);                  /* the text keeps clear of the spin buttons */
  }
}

/* ---- The window's editor services --------------------------------------------------------- */

/*
** The colours of the current editor: the text in the object's colour and the background in
** its background colour (the control's when transparent), both for the current row; the
** brush is the slot's. A list of the current slot paints with the slot's brush.
*/
static HBRUSH editor_colors(GFControl* control, HWND child, HDC dc, int kind) {
  GFWindowState* state = gfWindowState(control);
  GFEditorSlot* slot = gfCurrentEditorSlot(control);
  if (!state || !slot) return nullptr;
  if (kind == 2) return child == slot->list ? slot->brush : nullptr;
  GFColumnObject* object = current_object(control);
  if (!object || child != state->editor_window) return nullptr;
  GFEvalContext ctx = gfEvalRow(control, control->table->current_row + object->row_in_detail);
  if (object->color) SetTextColor(dc, gfResolveColor((uint32_t)gfEvalIntAttr(&ctx, object->color)));
  int32_t mode = object->background.mode ? gfEvalIntAttr(&ctx, object->background.mode) : 0;
  uint32_t back = object->background.color ? (uint32_t)gfEvalIntAttr(&ctx, object->background.color)
                                           : GF_CV_TRANSPARENT;
  bool transparent = mode == 1 || (back & GF_CV_TRANSPARENT);
  COLORREF background = transparent ? gfBackgroundColor(control) : gfResolveColor(back);
  SetBkColor(dc, background);
  if (gfEditCode(slot->edit_style) == GF_EDIT_MASK && (slot->edit_style & GF_ES_MASK_SPIN))
    vm_mask_set_spin_brush(child, background);
  return slot->brush;
}

/* The row-set upkeep that was installed before the editors' own. */
static GFRowsChangedFn rows_changed_before;

/*
** After an update run the current cell is set again, so that it shows what the database
** may have written into it. Nothing is accepted there: the run accepted the pending text
** before it wrote, or was told not to. Text still pending in the editor stays, pending:
** accepting it after the run would make a change the run did not write (or show a
** validation box after it), and loading the cell's value would throw it away; only the
** focus frame is drawn again.
*/
static void set_current_cell_again(GFControl* control, GFTable* table) {
  if (control->state & GF_ST_EDIT_CHANGED) {
    gfInvalidateCellFocus(control, table->current_row, table->current_column);
    return;
  }
  move_cell(control, table->current_row, table->current_column, false);
}

/*
** After the rows changed (sorted, filtered, moved, discarded, loaded or shared), the
** editor shows the text of the cell that is current now: sorting and filtering make the
** first cell current, the other changes keep the current cell where it is. No focus events
** fire here: the change may run inside a script call.
*/
static void rows_changed(GFControl* control, int what) {
  if (rows_changed_before) rows_changed_before(control, what);
  if (!control || !gfControlAlive(control)) return;
  GFWindowState* state = gfWindowState(control);
  GFTable* table = control->table;
  if (!state || !table || (state->style & GF_WS_CALLBACK)) return;
  if (what == GF_ROWS_WRITTEN) return set_current_cell_again(control, table);
  if (!state->editor_slot_count) return;
  bool first_cell = what == GF_ROWS_SORTED || what == GF_ROWS_FILTERED || table->current_column < 0;
  int32_t row = first_cell || table->current_row < 0 ? 0 : table->current_row;
  int32_t rows = gfRowCount(control);
  if (row >= rows) row = rows - 1;        /* the rows after the current one went */
  int tab = first_cell ? 0 : table->current_column;
  gfEditorPlace(control, row, tab, 0);
}

/* The tab index of the first tab-order item of column 1, -1 when none. */
static int first_column_item(GFControl* control) {
  for (int i = 0; GFObject* item = gfTabItemAt(control, i); i++)
    if (((GFColumnObject*)item)->column_id == 1) return i;
  return -1;
}

/*
** The editors' part of a query-mode switch. Before entering, the drop-down Gridforms that
** retrieve by themselves get their rows, so that their lists are there for criteria. After
** a switch with redraw (not in a nested child): leaving puts the column's own editor back
** in place of the criteria editor, closes the sort-row list and retrieves the drop-down
** Gridforms again; either way the rows are laid out from the top and the first cell of
** column 1 becomes current. A switch without redraw only swaps the rows.
*/
static void query_mode_switched(GFControl* control, int after, int entering, int redraw) {
  GFWindowState* state = gfWindowState(control);
  if (!state || (state->style & GF_WS_CALLBACK)) return;
  if (!after) {
    if (entering) gfDdgfRetrieveChildren(control, nullptr);
    return;
  }
  if (!redraw || (control->flags_b & GF_FB_NESTED_CHILD)) return;
  HWND window = state->window;
  if (!entering) {
    HWND editor = state->editor_window;
    if (editor && (editor == state->criteria_editors[0] || editor == state->criteria_editors[1])) {
      gfEditorHide(control);
      gfEditorSyncSlot(control);
    }
    if (state->criteria_editors[2]) gfDropDownShow(control, state->criteria_editors[2], state->criteria_editors[1], 128);
    gfDdgfRetrieveChildren(control, nullptr);
    if (!gfStillBound(control, window)) return;
  }
  GFLayout* l = gfLayoutOf(control);
  l->first_row_position = 0;
  l->pixel_offset = 0;
  l->left_pane_position = l->right_pane_position = 0;
  gfLayoutRows(control, nullptr);
  gfComputeVisibleRows(control);
  gfUpdateScrollBars(control);
  SendMessageW(window, WM_VSCROLL, SB_TOP, 0);
  SendMessageW(window, WM_HSCROLL, SB_TOP, 0);
  gfInvalidate(control, nullptr, TRUE);
  int item = first_column_item(control);
  if (item < 0 || gfRowCount(control) == 0 || !gfStillBound(control, window)) return;
  gfMoveCurrentCell(control, 0, (int16_t)item);
  if (gfStillBound(control, window)) UpdateWindow(window);
}

/* A new window with rows: the editor goes to the first cell. */
static void place_first_cell(GFControl* control) { gfEditorPlace(control, 0, 0, 0); }

static void move_current_cell(GFControl* control, int32_t row, int16_t tab) { gfMoveCurrentCell(control, row, tab); }

void gfInstallEditorSeams(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.editors_create = editors_create;
  seam.editors_free = editors_free;
  seam.editor_show = gfEditorShow;
  seam.cell_focus_invalidate = gfInvalidateCellFocus;
  seam.cell_focus_draw = gfDrawCellFocus;
  seam.move_current_cell = move_current_cell;
  seam.editor_command = gfEditorCommand;
  seam.editor_colors = editor_colors;
  gfSetWindowSeam(&seam);
  gfSetEditorPlaceHook(place_first_cell);
  gfSetRefreshEditHook(gfEditorRefresh);
  gfSetQueryModeHook(query_mode_switched);
  gfSetClassProcs(nullptr, gfWinProcStatic, nullptr);
  gfExprEditorText = gfGettextEditorText;
  rows_changed_before = gfRowsChangedHook;
  gfRowsChangedHook = rows_changed;
}
