/* startup.cpp - library start-up and shut-down: the engine's module handle, the "gfprop"
 * atom, the four window classes, the decimal separator of the regional settings and the
 * library's corner brush; and gfFree for control records that never got a window. */
#include "view/graph.h"
#include "view/services.h"
#include "view/view.h"

GFLibraryState gfLibrary;

/* The list box and static classes are served by the editing layer, the rich-text class by
 * the bindings; each class is registered here at attach with a procedure that passes its
 * messages on to the one installed later. */
static WNDPROC listbox_proc, static_proc, richtext_proc;

void gfSetClassProcs(WNDPROC listbox, WNDPROC statics, WNDPROC richtext) {
  if (listbox) listbox_proc = listbox;
  if (statics) static_proc = statics;
  if (richtext) richtext_proc = richtext;
}

void gfGetClassProcs(WNDPROC* listbox, WNDPROC* statics, WNDPROC* richtext) {
  *listbox = listbox_proc;
  *statics = static_proc;
  *richtext = richtext_proc;
}

static LRESULT pass_listbox(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return listbox_proc ? listbox_proc(w, msg, wp, lp) : DefWindowProcW(w, msg, wp, lp);
}
static LRESULT pass_static(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  return static_proc ? static_proc(w, msg, wp, lp) : DefWindowProcW(w, msg, wp, lp);
}
/* The rich-text library, loaded by name on the first message of a rich-text window and kept
 * until detach; its window procedure serves every such window. */
static HMODULE richtext_library;
static WNDPROC richtext_library_proc;

static WNDPROC load_richtext_proc(void) {
  if (!richtext_library) {
    richtext_library = LoadLibraryW(GF_RICHTEXT_LIBRARY);
    if (!richtext_library) return nullptr;
    richtext_library_proc = reinterpret_cast<WNDPROC>(
        reinterpret_cast<void*>(GetProcAddressW(richtext_library, u"RTC_WndProc")));
  }
  return richtext_library_proc;
}

/* A rich-text window's messages go to the library; its destruction then frees the record
 * bound to it, as a Gridform window's does. */
static LRESULT pass_richtext(HWND w, UINT msg, WPARAM wp, LPARAM lp) {
  if (richtext_proc) return richtext_proc(w, msg, wp, lp);
  WNDPROC library = load_richtext_proc();
  LRESULT result = library ? library(w, msg, wp, lp) : DefWindowProcW(w, msg, wp, lp);
  if (msg == WM_DESTROY) {
    if (GFControl* control = gfWindowControl(w)) gfOnDestroy(control);
  }
  return result;
}

/* The classes in the order of registration. */
struct ClassEntry {
  const WCHAR* name;
  UINT style;
  int extra;                              /* window extra bytes */
  WNDPROC proc;
  int stock_brush;                        /* -1: the system window colour */
};
static const ClassEntry engine_classes[] = {
    {GF_CLASS_GRIDFORM, 0x400B, 4, gfWinProc, -1},    /* redraws, double clicks, global */
    {GF_CLASS_LISTBOX, 0x480B, 4, pass_listbox, -1},  /* the same plus class style 0x800 */
    {GF_CLASS_STATIC, 0x400B, 4, pass_static, -1},
    {GF_CLASS_RICHTEXT, 0x4008, 8, pass_richtext, LTGRAY_BRUSH},
};

int gfRegisterClasses(HINSTANCE module) {
  gfLibrary.prop_atom = vm_add_atom(GF_PROP_NAME);
  for (const ClassEntry& entry : engine_classes) {
    WNDCLASSW wc{};
    wc.style = entry.style;
    wc.lpfnWndProc = entry.proc;
    wc.cbWndExtra = entry.extra;
    wc.hInstance = module;
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = entry.stock_brush < 0 ? (HBRUSH)(uintptr_t)(COLOR_WINDOW + 1)
                                             : (HBRUSH)GetStockObject(entry.stock_brush);
    wc.lpszClassName = entry.name;
    RegisterClassW(&wc);                  /* results are not checked */
  }
  return 1;
}

int gfUnregisterClasses(void) {
  for (const ClassEntry& entry : engine_classes) UnregisterClassW(entry.name, gfLibrary.module);
  if (gfLibrary.corner_brush) {
    DeleteObject(gfLibrary.corner_brush);
    gfLibrary.corner_brush = nullptr;
  }
  if (gfLibrary.prop_atom) gfLibrary.prop_atom = vm_delete_atom(gfLibrary.prop_atom);
  if (richtext_library) FreeLibrary(richtext_library);
  richtext_library = nullptr;
  richtext_library_proc = nullptr;
  gfLibrary.attached = 0;
  return 1;
}

WCHAR gfReadDecimalSeparator(void) {
  WCHAR text[10] = {0};
  vm_get_profile_string(u"intl", u"sDecimal", u".", text, 10);
  return text[0] ? text[0] : u'.';
}

int GF_LibMain(HINSTANCE module) {
  gfRegisterClasses(module);
  gfLibrary.module = module;
  gfRegisterRowFocusBitmap(module);
  gfLibrary.decimal = gfReadDecimalSeparator();
  gfLibrary.attached = 1;
  return 1;
}

/* Frees a record that has no window: -5 (nothing read of it) for one never made or freed
 * already, a bound record (it goes with its window) or one whose rows a walk is reading. */
int gfFree(GFControl* control) {
  if (!control) return 0;
  if (!gfRecordLive(control) || gfRecordOwned(control)) return -5;
  if (gfWindowState(control)) return -5;  /* a bound record goes with its window */
  if (control->row_walks > 0) return -5;  /* a walk over its rows still reads it */
  if (control->flags_a & GF_FA_HAS_GRAPH) gfDestroyAllGraphs(control);
  gfLayoutFree(control);                  /* band regions and neighbour lists */
  if (control->richtext && control->richtext->library) FreeLibrary(control->richtext->library);
  gfDetachControl(control);               /* closes an open as-needed cursor */
  gfFreeControl(control);                 /* its cursors, then its heap */
  return 1;
}
