/* window.cpp - the life of a Gridform window: creating it for a control record (the
 * binding runs under the error-recovery scope and is undone whole when it fails), the
 * split-pane children, the paint entry with its off-screen surface, and destruction, which
 * frees every child window, GDI object and the control's heap. */
#include <string.h>

#include "data/data.h"
#include "data/groups.h"
#include "syntax/syntax.h"
#include "view/graph.h"
#include "view/grid.h"
#include "view/paint.h"
#include "view/report_layout.h"
#include "qxrtc25.h"
#include "view/view.h"

static GFDefinitionLoader definition_loader;
static GFEditorPlaceHook editor_place_hook;

void gfSetDefinitionLoader(GFDefinitionLoader loader) { definition_loader = loader; }
GFDefinitionLoader gfGetDefinitionLoader(void) { return definition_loader; }
void gfSetEditorPlaceHook(GFEditorPlaceHook hook) { editor_place_hook = hook; }
GFEditorPlaceHook gfGetEditorPlaceHook(void) { return editor_place_hook; }

void gfPlaceEditorOnFirstCell(GFControl* control) {
  if (editor_place_hook) editor_place_hook(control);
}

/* ---- The window-side words --------------------------------------------------------------- */

GFWindowState* gfWindowState(GFControl* control) {
  GFControlState* state = control ? gfLiveControlState(control) : nullptr;
  return state ? state->view : nullptr;
}

int gfStillBound(GFControl* control, HWND window) {
  GFWindowState* state = gfWindowState(control);
  return state && state->window == window && IsWindow(window);
}

GFControl* gfLiveWindowControl(HWND window) {
  GFControl* control = (GFControl*)GetWindowLongPtrW(window, 0);
  GFWindowState* state = gfWindowState(control);
  return state && state->window == window ? control : nullptr;
}

GFControl* gfWindowControl(HWND window) { return IsWindow(window) ? gfLiveWindowControl(window) : nullptr; }

/* ---- Creation ---------------------------------------------------------------------------- */

/* Moves a new window twice, so that it receives a size change and lays itself out before
 * it first paints; NULL when a handler destroyed it meanwhile. */
static HWND size_new_window(HWND window, int x, int y, int width, int height) {
  if (width == CW_USEDEFAULT || width == 0 || height == 0) return window;
  MoveWindow(window, x, y, width + 5, height, FALSE);
  if (IsWindow(window)) MoveWindow(window, x, y, width, height, TRUE);
  if (!IsWindow(window)) return nullptr;
  InvalidateRect(window, nullptr, TRUE);
  return window;
}

/* The shared steps of both creation functions. */
static HWND create_control_window(DWORD ex_style, int extended, LPCWSTR name, DWORD style, int x,
                                  int y, int width, int height, HWND parent, HMENU id,
                                  GFControl* control) {
  if (!control || !gfRecordLive(control)) return nullptr;   /* freed, or never a record */
  if (gfWindowState(control)) return nullptr;   /* bound to a window already */
  if (control->processing == GF_STYLE_RICHTEXT)
    return gfCreateRichTextWindow(ex_style, extended, name, style, x, y, width, height, parent, id,
                                  control);
  if (style & GF_WS_UNDEFINED) return nullptr;  /* no defined window for this style */
  if (style & GF_WS_SPLIT) style |= WS_HSCROLL;
  style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  HWND window = extended ? vm_create_window_ex(ex_style, GF_CLASS_GRIDFORM, name, style, x, y,
                                               width, height, parent, id, gfLibrary.module, control)
                         : vm_create_window(GF_CLASS_GRIDFORM, name, style, x, y, width, height,
                                            parent, id, gfLibrary.module, control);
  if (!window) return nullptr;
  return size_new_window(window, x, y, width, height);
}

HWND gfCreateWindow(LPCWSTR, LPCWSTR name, DWORD style, int x, int y, int width, int height,
                    HWND parent, HMENU id, HINSTANCE, GFControl* control) {
  return create_control_window(0, 0, name, style, x, y, width, height, parent, id, control);
}

HWND gfCreateWindowEx(DWORD ex_style, LPCWSTR, LPCWSTR name, DWORD style, int x, int y, int width,
                      int height, HWND parent, HMENU id, HINSTANCE, GFControl* control) {
  return create_control_window(ex_style, 1, name, style, x, y, width, height, parent, id, control);
}

int gfSplitWindowName(const WCHAR* name, WCHAR* library, int library_size, WCHAR* object,
                      int object_size) {
  if (!name || !*name || library_size < 1 || object_size < 1) return 0;
  const WCHAR* open = qx_strchrW(name, u'(');
  int length = open ? (int)(open - name) : lstrlenW(name);
  if (length == 0 || length + 5 > library_size) return 0;
  for (int i = 0; i < length; i++)
    if (name[i] == u'/' || name[i] == u'\\' || name[i] == u':' || name[i] == u')') return 0;
  if (length >= 2 && name[0] == u'.' && name[1] == u'.') return 0;
  object[0] = 0;
  if (open) {
    const WCHAR* close = qx_strchrW(open, u')');
    if (!close || close[1] != 0 || (int)(close - open) > object_size) return 0;
    lstrcpynW(object, open + 1, (int)(close - open));
  }
  lstrcpynW(library, name, length + 1);
  if (lstrcmpiW(library, u"gfo") == 0) lstrcpyW(library, u"qxgfo25.dll");
  else if (lstrcmpiW(library, u"typ") == 0) lstrcpyW(library, u"qxvm25.dll");
  else if (!qx_strchrW(library, u'.')) lstrcatW(library, u".dll");
  return 1;
}

/* Whether an application may load from library: with a library list only a library of the
 * list (by file name, any case); without one the loader looks in the application's own
 * directory. */
static int library_allowed(const VmAppContext* app, const WCHAR* library) {
  if (!app || app->library_count <= 0 || !app->libraries) return 1;
  for (int32_t i = 0; i < app->library_count; i++)
    if (app->libraries[i] && lstrcmpiW(app->libraries[i], library) == 0) return 1;
  return 0;
}

/* The record a window is created for: the creation parameter when the record registry holds
 * it (a freed or stray record is not read; and the style does not ask for loading by name), else the definition the window name names,
 * loaded from the application's libraries. *loaded says whether creation made it. */
static GFControl* creation_record(const CREATESTRUCTW* create, int* loaded) {
  *loaded = 0;
  auto* param = (GFControl*)create->lpCreateParams;
  int is_record = param && gfRecordLive(param);
  if (!(create->style & GF_WS_LOAD_BY_NAME) && is_record) return param;
  WCHAR library[64], object[128];
  const VmAppContext* app = is_record ? param->app : nullptr;
  if (!definition_loader || !gfSplitWindowName(create->lpszName, library, 64, object, 128) ||
      !library_allowed(app, library))
    return nullptr;
  GFControl* control = definition_loader(library, object, app);
  *loaded = control != nullptr;
  return control;
}

static void* must_alloc(GFControl* control, size_t bytes) {
  void* block = vm_mem_alloc(control->heap, bytes, 0);
  if (!block) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  return block;
}

/* Measures the screen font and resolution into the control (defaults without a screen). */
static void measure_screen(GFControl* control) {
  control->char_height = 10;
  control->char_width = 16;
  int16_t dpi_x = 96, dpi_y = 96;
  if (HDC dc = GetDC(nullptr)) {
    TEXTMETRICW metrics;
    if (GetTextMetricsW(dc, &metrics)) {
      control->char_height = (int16_t)metrics.tmHeight;
      control->char_width = (int16_t)metrics.tmAveCharWidth;
    }
    dpi_x = (int16_t)vm_get_device_caps(dc, LOGPIXELSX);
    dpi_y = (int16_t)vm_get_device_caps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
  }
  control->screen_xres = control->printer_xres = control->active_xres = dpi_x;
  control->screen_yres = control->printer_yres = control->active_yres = dpi_y;
}

/* The default display formats: number, datetime, date and time. */
static void compile_default_formats(GFControl* control, GFWindowState* state) {
  static const WCHAR* const texts[4] = {GF_DEFAULT_NUMBER_FORMAT, GF_DEFAULT_DATETIME_FORMAT,
                                        GF_DEFAULT_DATE_FORMAT, GF_DEFAULT_TIME_FORMAT};
  for (int i = 0; i < 4; i++) {
    WCHAR compiled[256];
    int result = i == 0 ? vm_format_compile_number(compiled, texts[i], 255)
                        : vm_format_compile_datetime(compiled, texts[i], 255);
    if (result != VM_FORMAT_OK) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    size_t bytes = (size_t)(lstrlenW(compiled) + 1) * sizeof(WCHAR);
    state->default_formats[i] = (WCHAR*)must_alloc(control, bytes);
    memcpy(state->default_formats[i], compiled, bytes);
  }
}

/* Attaches control to window and gives it its window state: no editor rectangle yet and no
 * button clicked. Unwinds when memory runs out. */
static GFWindowState* new_window_state(HWND window, GFControl* control, DWORD style) {
  gfAttachControl(control, window);
  GFWindowState* state = vm_mem_new<GFWindowState>(control->heap, 0);
  if (!state) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  gfControlState(control)->view = state;
  gfControlState(control)->style = style;
  state->window = window;
  state->style = style;
  state->editor_rect = RECT{-1, -1, -1, -1};
  state->clicked_button_row = -1;
  state->split_drag_x = -1;
  state->resize_row = -1;
  return state;
}

/* Binds control to window and prepares it to be shown. Unwinds on failure. */
static void bind_control(HWND window, GFControl* control, DWORD style) {
  GFWindowState* state = new_window_state(window, control, style);
  state->row_focus_mode = 1;
  if (style & GF_WS_CALLBACK) control->flags_b |= GF_FB_CALLBACK | GF_FB_QUIET;  /* no boxes */
  control->flags_b &= ~GF_FB_VSCROLL_SHOWN;
  measure_screen(control);
  gfSetEventFlags(control, 0xFFFFFFFFu, 0xFFFFFFFFu);
  state->decimal = gfReadDecimalSeparator();
  compile_default_formats(control, state);
  SetScrollRange(window, SB_VERT, 0, 0, FALSE);
  SetScrollRange(window, SB_HORZ, 0, 0, FALSE);
  SetWindowLongPtrW(window, 0, (LONG_PTR)control);

  if (control->flags_a & GF_FA_SELECTED_MOUSE) control->state |= GF_ST_CELL_SELECTION;
  if (style & GF_WS_DROPDOWN_CHILD) {
    control->state &= ~GF_ST_CELL_SELECTION;
    state->style |= GF_WS_SELECT_FOLLOWS;
  }
  if (style & GF_WS_NESTED) control->state &= ~GF_ST_CELL_SELECTION;
  if (style & GF_WS_SELECT_FOLLOWS) {
    control->state &= ~GF_ST_CELL_SELECTION;
    state->row_focus_mode = 0;
  }
  if (style & GF_WS_SPLIT) gfUpdateScrollChildren(control);

  gfRebuildObjectIndex(control);
  if (!control->object_index) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  gfSpreadSheetLayout(control);           /* the grid columns, once */
  gfLabelEnsureReplicas(control);
  if (const GFWindowSeam* seam = gfGetWindowSeam(); seam->editors_create) seam->editors_create(control);
  /* Objects that show TODAY or NOW are redrawn by the Gridform timer. */
  if (control->timer_dependents &&
      SetTimer(window, GF_TIMER_GRIDFORM, gfGridformTimerInterval(control), nullptr))
    state->gridform_timer = 1;
  GFTable* table = control->table;
  if (table && table->buffers[GF_PRIMARY].count > 0) {
    /* Rows stored before the window existed are put in the order a retrieve leaves them:
     * sorted, filtered, with their groups and aggregates computed. */
    if (gfSortRowsQuiet(control, 0) < 0) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    if (table->filter && gfFilterApply(control, 0, 0) < 0) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    gfGroupsRecompute(control);
  }
  int callback_mode = (style & GF_WS_CALLBACK) != 0;
  if (!callback_mode) gfUpdateScrollBars(control);
  gfLayoutRows(control, nullptr);
  gfComputeVisibleRows(control);
  if (!callback_mode) gfUpdateScrollBars(control);
  if (table && table->buffers[GF_PRIMARY].count > 0) {
    if (!callback_mode) gfPlaceEditorOnFirstCell(control);
    control->state |= GF_ST_RECALC_PENDING;
  }
  control->state &= ~GF_ST_SYNTAX_MODIFIED;
  control->state &= GF_ST_CREATE_MASK;
  control->flags_c &= ~GF_FC_MESSAGE_TIMER;
}

/* Undoes a binding that failed part way: the children it made, the window word and the
 * window-side record; a record that creation loaded is freed, one the caller passed stays
 * the caller's (registered as before). */
static void unbind_failed(HWND window, GFControl* control, int loaded, int was_alive,
                          int had_index, int had_layout) {
  if (!had_layout && control->layout) gfLayoutFree(control);
  if (!had_index && control->object_index) {
    vm_hash_destroy(control->object_index);
    control->object_index = nullptr;
  }
  if (GFWindowState* state = gfControlState(control)->view) {
    if (const GFWindowSeam* seam = gfGetWindowSeam(); seam->editors_free) seam->editors_free(control);
    for (HWND& child : state->split_children)
      if (child && IsWindow(child)) DestroyWindow(child);
    vm_destroy_cursor(state->split_cursor);
    vm_destroy_cursor(state->grid_cursor);
    for (WCHAR* format : state->default_formats) vm_mem_free(control->heap, format);
    vm_mem_free(control->heap, state);
    gfControlState(control)->view = nullptr;
  }
  SetWindowLongPtrW(window, 0, 0);
  if (loaded) {
    gfDetachControl(control);
    gfFreeControl(control);
  } else if (was_alive) {
    gfAttachControl(control, nullptr);
  } else {
    gfDetachControl(control);
  }
}

LRESULT gfOnCreate(HWND window, const CREATESTRUCTW* create) {
  int loaded = 0;
  GFControl* control = creation_record(create, &loaded);
  if (!control) return DefWindowProcW(window, WM_CREATE, 0, (LPARAM)create);
  if (gfWindowState(control)) return -1;   /* one record, one window */
  int was_alive = gfControlAlive(control), had_index = control->object_index != nullptr;
  int had_layout = control->layout != nullptr;
  try {
    bind_control(window, control, (DWORD)create->style);
  } catch (GFUnwind& failure) {
    /* A sheet or picture too large to make is refused as out of memory before anything is
     * allocated: say so, or the window would just fail to appear. */
    if (failure.code == GF_MSG_OUT_OF_MEMORY) {
      WCHAR text[GF_MESSAGE_MAX + 1];
      if (gfLoadString(GF_MSG_OUT_OF_MEMORY, text, GF_MESSAGE_MAX + 1) == 0)
        lstrcpyW(text, u"Out of Memory!");
      gfShowControlError(control, text, GF_MSG_GRIDFORM_ERROR);
    }
    unbind_failed(window, control, loaded, was_alive, had_index, had_layout);
    return -1;
  }
  return 0;
}

/* ---- The rich-text window ---------------------------------------------------------------- */

/* The creation block of a rich-text window, from the record's rich-text settings. */
static QxRichTextCreateBlock* richtext_block(GFControl* control, DWORD style) {
  auto* block = (QxRichTextCreateBlock*)must_alloc(control, sizeof(QxRichTextCreateBlock));
  memset(block, 0, sizeof *block);
  const GFRichTextSettings* rt = control->richtext;
  uint32_t o = rt ? rt->options : 0;
  auto bit = [o](int n) -> uint32_t { return (o >> n) & 1u; };
  block->input_field_background = rt ? (uint32_t)rt->input_field_background_color : 0;
  block->horizontal_bar = (style & WS_HSCROLL) != 0;
  block->vertical_bar = (style & WS_VSCROLL) != 0;
  block->header_footer = bit(31);
  block->word_wrap = bit(30);
  block->popup_menu = bit(29);
  block->picture_frame = bit(28);
  block->input_field_names_visible = bit(27);
  block->input_fields_visible = bit(26);
  block->tabs_visible = bit(25);
  block->spaces_visible = bit(24);
  block->returns_visible = bit(23);
  block->tab_bar = bit(22);
  block->ruler_bar = bit(21);
  block->tool_bar = bit(20);
  block->read_only = bit(19);
  if (rt) {
    block->detail_text = rt->detail_text;
    block->header_text = rt->header_text;
    block->footer_text = rt->footer_text;
    block->initial_file = rt->initial_file;
    block->background = (uint32_t)rt->background_color;
    block->units_per_inch = rt->units_per_inch;
    block->column_fields = rt->input_fields && rt->input_fields->head ? rt->input_fields->head->item : nullptr;
    block->compute_fields = rt->computes && rt->computes->head ? rt->computes->head->item : nullptr;
  }
  block->version = 1;
  return block;
}

/* Hands every named input field of a list (column or computed fields) to the library. */
static void send_fields(HWND window, VmList* fields) {
  for (auto* object = (GFObject*)vm_list_first(fields); object; object = (GFObject*)vm_list_next(fields)) {
    if (!object->name) continue;
    QxRichTextField field{object->name, nullptr, {nullptr, nullptr}, nullptr};
    SendMessageW(window, RTC_DEFINE_FIELD, 0, (LPARAM)&field);
  }
}

/* Fills the record for its rich-text window: metrics, formats, the binding, its rows in
 * order, the object index and the input fields handed to the library. Unwinds on failure. */
static void bind_richtext(HWND window, GFControl* control, DWORD style) {
  GFWindowState* state = new_window_state(window, control, style);
  measure_screen(control);
  compile_default_formats(control, state);
  SetWindowLongPtrW(window, 0, (LONG_PTR)control);
  GFTable* table = control->table;
  if (table && table->buffers[GF_PRIMARY].count > 0) {
    if (gfSortRowsQuiet(control, 0) < 0) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    if (table->filter && gfFilterApply(control, 0, 0) < 0) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  }
  gfRebuildObjectIndex(control);
  if (!control->object_index) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  if (control->richtext->computes) send_fields(window, control->richtext->computes);
  if (control->richtext->input_fields) send_fields(window, control->richtext->input_fields);
  SendMessageW(window, RTC_REFRESH, 0, 0);
  SendMessageW(window, RTC_FIELDS_DONE, 0, 0);
}

HWND gfCreateRichTextWindow(DWORD ex_style, int extended, LPCWSTR name, DWORD style, int x, int y,
                            int width, int height, HWND parent, HMENU id, GFControl* control) {
  if (!control || (control->flags_b & GF_FB_CALLBACK) || (style & GF_WS_CALLBACK)) return nullptr;
  GFRichTextSettings* rt = control->richtext;
  if (!rt) return nullptr;
  if (!rt->library) {
    if (!vm_library_available(GF_RICHTEXT_LIBRARY)) return nullptr;
    rt->library = LoadLibraryW(GF_RICHTEXT_LIBRARY);
    if (!rt->library) return nullptr;
  }
  QxRichTextCreateBlock* block;
  try {
    block = richtext_block(control, style);
  } catch (GFUnwind&) {
    return nullptr;
  }
  style &= ~(DWORD)(WS_HSCROLL | WS_VSCROLL);   /* the block carries the bars */
  HWND window = extended ? vm_create_window_ex(ex_style, GF_CLASS_RICHTEXT, name, style, x, y,
                                               width, height, parent, id, gfLibrary.module, block)
                         : vm_create_window(GF_CLASS_RICHTEXT, name, style, x, y, width, height,
                                            parent, id, gfLibrary.module, block);
  if (!window) return nullptr;
  int was_alive = gfControlAlive(control), had_index = control->object_index != nullptr;
  int had_layout = control->layout != nullptr;
  try {
    bind_richtext(window, control, style);
  } catch (GFUnwind&) {
    unbind_failed(window, control, 0, was_alive, had_index, had_layout);
    DestroyWindow(window);
    return nullptr;
  }
  return window;
}

/* ---- Split-pane children ----------------------------------------------------------------- */

struct SplitChildSpec {
  const WCHAR* class_name;
  DWORD style;
  int id;
  int needs_vscroll;                      /* made only with WS_VSCROLL */
};
static const SplitChildSpec split_specs[GF_SPLIT_CHILDREN] = {
    {u"SCROLLBAR", 0x46000000, 1, 0}, {u"SCROLLBAR", 0x46000000, 2, 0},
    {u"SCROLLBAR", 0x46000001, 3, 1}, {u"STATIC", 0x46000004, 4, 0},
    {u"STATIC", 0x46000000, 5, 1},
};

static void destroy_child(HWND* child) {
  if (*child && IsWindow(*child)) DestroyWindow(*child);
  *child = nullptr;
}

void gfUpdateScrollChildren(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  if (!state) return;
  control->flags_b &= ~GF_FB_HSCROLL_SHOWN;
  DWORD style = state->style;             /* the bars asked for at creation */
  if ((style & GF_WS_SPLIT) && (style & WS_HSCROLL)) {
    int vertical = (style & WS_VSCROLL) != 0;
    if (vertical) control->flags_b &= ~GF_FB_VSCROLL_SHOWN;
    for (int i = 0; i < GF_SPLIT_CHILDREN; i++) {
      const SplitChildSpec& wanted = split_specs[i];
      if (wanted.needs_vscroll && !vertical) {
        destroy_child(&state->split_children[i]);
        continue;
      }
      if (state->split_children[i]) continue;
      state->split_children[i] =
          CreateWindowW(wanted.class_name, u"", wanted.style, 0, 0, 0, 0, state->window,
                        (HMENU)(uintptr_t)wanted.id, gfLibrary.module, nullptr);
      if (!state->split_children[i]) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    }
    if (!state->split_cursor)
      state->split_cursor = LoadCursorW(gfLibrary.module, MAKEINTRESOURCEW(GF_SPLIT_CURSOR));
    return;
  }
  for (HWND& child : state->split_children) destroy_child(&child);
  if (state->split_cursor) vm_destroy_cursor(state->split_cursor);
  state->split_cursor = nullptr;
  state->split_position = 0;
}

/* ---- Painting ---------------------------------------------------------------------------- */

COLORREF gfBackgroundColor(GFControl* control) {
  int32_t color = control->background_color;
  if (color == GF_COLOR_NOT_SET || (color & 0xFF000000)) return GetSysColor(COLOR_WINDOW);
  return (COLORREF)color;
}

int gfFillBackground(GFControl* control, const GFOutputTarget* target, HDC dc, const RECT* rect) {
  COLORREF color = target->sheet ? GetSysColor(COLOR_3DFACE) : gfBackgroundColor(control);
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ old = SelectObject(dc, brush);
  PatBlt(dc, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, PATCOPY);
  SelectObject(dc, old);
  DeleteObject(brush);
  return 1;
}

void gfCrosstabSnapshot(GFControl* control, int take) {
  GFWindowState* state = gfWindowState(control);
  if (!state || !state->window) return;
  if (state->crosstab_picture) DeleteObject(state->crosstab_picture);
  state->crosstab_picture = nullptr;
  if (!take) return;
  HWND window = state->window;
  UpdateWindow(window);                   /* the copy shows what is owed too */
  RECT client;
  GetClientRect(window, &client);
  if (IsRectEmpty(&client)) return;
  HDC dc = GetDC(window);
  HDC memory = dc ? CreateCompatibleDC(dc) : nullptr;
  HBITMAP picture = memory ? CreateCompatibleBitmap(dc, client.right, client.bottom) : nullptr;
  if (picture) {
    HGDIOBJ old = SelectObject(memory, picture);
    BitBlt(memory, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    state->crosstab_picture = picture;
  }
  if (memory) DeleteDC(memory);
  if (dc) ReleaseDC(window, dc);
}

/* A crosstab's kept picture over the update area: the background first, then the picture at
 * the origin over the client size. */
static void paint_crosstab_picture(GFControl* control, const GFOutputTarget* drawn_for, HDC target,
                                   const RECT* update, const RECT* client, HBITMAP picture) {
  gfFillBackground(control, drawn_for, target, update);
  HDC memory = CreateCompatibleDC(target);
  if (!memory) return;
  HGDIOBJ old = SelectObject(memory, picture);
  BitBlt(target, 0, 0, client->right, client->bottom, memory, 0, 0, SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

int gfPaint(GFControl* control, HDC dc, const RECT* rect) {
  GFWindowState* state = gfWindowState(control);
  if (!state) return 0;
  const GFOutputTarget* drawn_for = gfTargetOf(control);   /* both panes and the background */
  HWND window = state->window;
  /* a painter that finds no memory leaves its object out: the area stays owed, so that
     the next paint draws it whole instead of the window keeping what it showed before */
  size_t failures = vm_failed_allocations();
  RECT client;
  GetClientRect(window, &client);
  PAINTSTRUCT ps{};
  RECT update{};
  HDC target = dc;
  GFUnwind failure{0};
  bool failed = false;
  HRGN invalid = nullptr;                 /* a caller's DC without a rectangle: what is invalid */
  if (dc) {
    if (rect) {
      update = *rect;
    } else if (GetUpdateRect(window, &update, FALSE)) {
      invalid = CreateRectRgn(0, 0, 0, 0);
      GetUpdateRgn(window, invalid, FALSE);
    } else {
      update = client;
    }
    vm_validate_rect(window, nullptr);
  } else {
    target = BeginPaint(window, &ps);
    if (!target) return 0;
    update = ps.rcPaint;
  }
  if ((control->state & GF_ST_PRINTING) || IsRectEmpty(&client)) {
    gfFillBackground(control, drawn_for, target, &update);
  } else if (control->state & GF_ST_MINIMIZED) {
    /* nothing is painted: the minimised control shows its icon */
  } else if (control->processing == GF_STYLE_CROSSTAB && state->crosstab_picture) {
    paint_crosstab_picture(control, drawn_for, target, &update, &client, state->crosstab_picture);
  } else {
    /* nested children measured anew since the last paint may widen or narrow the rows */
    if (gfDetailMaxRightPending(control)) gfUpdateScrollBars(control);
    /* Off screen: one bitmap of the client size, copied to the window at the end. A
     * bitmap that cannot be made leaves the painting on the window itself. */
    HDC memory = CreateCompatibleDC(target);
    HBITMAP bitmap = memory ? CreateCompatibleBitmap(target, client.right, client.bottom) : nullptr;
    HGDIOBJ old_bitmap = bitmap ? SelectObject(memory, bitmap) : nullptr;
    HDC paint = bitmap ? memory : target;
    if (update.left < 0) update.left = 0;
    if (update.top < 0) update.top = 0;
    HRGN clip = CreateRectRgnIndirect(&update);
    if (invalid) CombineRgn(clip, clip, invalid, RGN_AND);
    SelectClipRgn(paint, clip);
    gfFillBackground(control, drawn_for, paint, &update);
    GFPaintContext context;
    gfPaintContextInit(&context, paint, drawn_for);
    context.paint = dc ? nullptr : &ps;
    context.update = update;
    context.update_region = clip;
    context.caller_dc = dc ? 1 : 0;
    context.right_pane = 0;
    try {
      if (const GFWindowSeam* seam = gfGetWindowSeam(); seam->editor_show) seam->editor_show(control, &context);
      if (drawn_for->sheet) gfPaintPreviewSheet(control, &context);
      else gfPaintBands(control, &context);
      if (state->split_position) {        /* the right pane of a split control */
        gfPaintContextInit(&context, paint, drawn_for);
        context.update = update;
        context.update_region = clip;
        context.caller_dc = dc ? 1 : 0;
        context.right_pane = 1;
        gfPaintBands(control, &context);
        SelectClipRgn(paint, clip);
        gfPaintSplitBar(control, paint);
      }
    } catch (GFUnwind& unwind) {          /* the bitmap, DC and paint are ended first */
      failure = unwind;
      failed = true;
    }
    if (bitmap) {
      SelectClipRgn(target, clip);
      BitBlt(target, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      SelectClipRgn(target, nullptr);
      SelectObject(memory, old_bitmap);
      DeleteObject(bitmap);
    }
    else {
      SelectClipRgn(target, nullptr);
    }
    if (memory) DeleteDC(memory);
    DeleteObject(clip);
  }
  if (invalid) DeleteObject(invalid);
  if (!dc) EndPaint(window, &ps);
  if (failed || vm_failed_allocations() != failures) InvalidateRect(window, &update, FALSE);
  if (failed) throw failure;
  return 0;
}

int gfPaintDC(HWND window, HDC dc, const RECT* rect) {
  GFControl* control = gfWindowControl(window);
  return control && dc ? gfPaint(control, dc, rect) : 0;
}

/* ---- Destruction ------------------------------------------------------------------------- */

void gfOnDestroy(GFControl* control) {
  GFWindowState* state = gfWindowState(control);
  if (!state) return;
  HWND window = state->window;
  if (state->gridform_timer) KillTimer(window, GF_TIMER_GRIDFORM);
  if (state->autoscroll_timer) KillTimer(window, state->autoscroll_timer);
  if (state->message_timer) KillTimer(window, state->message_timer);
  if (state->minimize_icon) vm_destroy_cursor((HCURSOR)state->minimize_icon);
  if (state->split_cursor) vm_destroy_cursor(state->split_cursor);
  if (state->grid_cursor) vm_destroy_cursor(state->grid_cursor);
  state->grid_cursor = nullptr;
  if (state->row_focus_mode == 2 && state->row_focus_bitmap) DeleteObject(state->row_focus_bitmap);
  if (state->cached_object) DeleteObject(state->cached_object);
  if (state->crosstab_picture) DeleteObject(state->crosstab_picture);
  state->crosstab_picture = nullptr;
  if (const GFWindowSeam* seam = gfGetWindowSeam(); seam->editors_free) seam->editors_free(control);
  if (state->editor_window && IsWindow(state->editor_window)) DestroyWindow(state->editor_window);
  if (state->style & GF_WS_DROPDOWN_CHILD) vm_remove_prop(window, GF_PROP_NAME);
  SetWindowLongPtrW(window, 0, 0);
  if (control->richtext && control->richtext->library) {
    FreeLibrary(control->richtext->library);
    control->richtext->library = nullptr;
  }
  if (control->row_walks > 0) {
    /* Destroyed from a script function that a walk over the rows called: the walk reads
     * the record and its layout when the script returns, so both stay (unreachable). */
    gfControlState(control)->view = nullptr;
    return;
  }
  if (control->flags_a & GF_FA_HAS_GRAPH) gfDestroyAllGraphs(control);
  gfLayoutFree(control);                  /* band regions and neighbour lists */
  gfControlState(control)->view = nullptr;
  gfDetachControl(control);               /* closes an open as-needed cursor */
  gfFreeControl(control);                 /* its cursors, then its heap */
}
