/* wiring.cpp - the engine library's entry (DllMain, WEP and the loader that calls them), its
 * version query and its wiring list: every seam and hook a layer fills in the layers below
 * it, in layer order, run once when the library loads; and the seam entries that may stay
 * empty. */
#include "api/api.h"
#include "data/data.h"
#include "edit/edit.h"
#include "html/targets.h"
#include "print/print.h"
#include "props/props.h"
#include "store/store.h"
#include "view/view.h"

/* The list. Each line names the installer and what it fills; the installer lies beside the
 * functions it installs. Layers 1 (model), 2 (expr) and 4 (syntax) fill nothing above
 * themselves; the C interface (layer 9) installs what the bindings own (last) and otherwise
 * only what a host asks for at run time (see gfOptionalSeamEntries). */
void gfWireEngine(void) {
  static bool wired = false;              /* a second run would chain hooks to themselves */
  if (wired) return;
  wired = true;

  /* 3 data -> model: gfSetDetachHook (a detached control's cursor closes). */
  gfInstallDetachHook();
  /* 3 data -> platform vm: vm_trans_set_release_hook (holders let a transaction go). */
  gfInstallTransReleaseHook();

  /* 5 view -> expr, data: GFViewSeam (page functions, repaints, relayout after regrouping,
   * grid columns), GFNestedWindowSeam (the hidden window of a nested child), the object
   * painters; gfExprLookupDisplay. */
  gfInstallViewSeams();
  gfInstallLookupDisplaySeam();

  /* 6 edit -> expr, data, view. */
  gfInstallEditorSeams();                 /* GFWindowSeam editors_create, editors_free,
                                           * editor_show, cell_focus_invalidate,
                                           * cell_focus_draw, move_current_cell,
                                           * editor_command, editor_colors;
                                           * gfSetEditorPlaceHook, gfSetRefreshEditHook,
                                           * gfSetQueryModeHook, gfExprEditorText,
                                           * gfRowsChangedHook (chained), the static class */
  gfInstallChoiceSeams();                 /* style_click, close_dropdown, paint_edit_flags;
                                           * the list box class */
  gfInstallMaskEditSeam();                /* mask_editor */
  gfInstallDdgfSeams();                   /* name_in_chain, dropdowns_retrieve, dropdown_text,
                                           * dropdown_window */
  gfInstallDragSeam();                    /* drag */
  gfInstallEditWindowSeam();              /* edit_window */
  gfInstallAcceptHooks();                 /* gfSetAcceptTextHook, gfSetAcceptEditHook */
  gfInstallMessageBox();                  /* gfSetMessageBoxHook; the message box template */
  gfRegisterExpressionDialog();           /* the Modify Expression dialog's template */

  /* 7 props -> expr, data, view. */
  gfInstallDescribeSeam();                /* gfExprDescribe */
  gfInstallButtonActions();               /* button_action */
  gfInstallScriptObjectSeam();            /* script_object */
  gfInstallCriteriaDialog();              /* gfCriteriaDialogHook; its template */
  gfRegisterSortDialog();                 /* the Sort dialog's template */

  /* 8 store -> syntax, data, view. */
  gfInstallDefinitionLoaders();           /* gfSetLibraryLoader, gfSetDefinitionLoader */
  gfInstallSavedChildSeam();              /* GFSavedChildSeam */
  gfInstallStorageHooks();                /* gfSetControlFreeHook, gfSetStorageDefinitionLoader */
  gfInstallSaveAsSeam();                  /* save_as */
  gfInstallImportSeam();                  /* import_rows; gfSetNestedCriteriaHook */

  /* 8 print -> view. */
  gfInstallPrintSeams();                  /* print, print_cancel, printer_line; gfSetPrintPump */
  gfInstallPrintDialog();                 /* print_dialog */
  gfInstallPreviewSeams();                /* preview_layout, preview_band_clip, preview_rulers,
                                           * preview_hit_test, preview_drag */
  gfInstallPaperText();                   /* paper_text, paper_text_height */

  /* 8 html -> props, store. Html includes no store header: its Save As writer reaches the
   * store's seam from here. */
  gfInstallHtmlPages();                   /* gfSetHtmlPageWriter */
  gfSetHtmlSaveAs(gfSaveAsHtml);          /* Save As 14 and 16 */

  /* 9 api: what the bindings own. */
  gfRegisterSelectArgDialog();            /* the retrieval-argument dialog's template */
  gfInstallAutomation();                  /* automation */
  gfInstallRichTextGlue();                /* gfSetClassProcs.richtext: gfrte_WndProc */
}

/* What a loaded library leaves empty, each for its reason; every other entry is filled above
 * (a test holds the list to what a loaded library leaves empty). */
const char* const gfOptionalSeamEntries[] = {
    "gfSetNoteHook",                      /* notes reach a host that asks (gfHostSetNotes) */
    "gfSetNestedLoader",                  /* definitions by bare name come from the host
                                           * (gfHostSetNestedLoader); without one, from
                                           * libraries and storages only */
    "painter of crosstab",                /* nothing is painted for these types: the */
    "painter of ole",                     /* crosstab object describes rows, OLE and table */
    "painter of tableblob",               /* blob objects have no picture in this runtime */
};
const int gfOptionalSeamEntryCount = sizeof gfOptionalSeamEntries / sizeof gfOptionalSeamEntries[0];

/* ---- The library's entry ------------------------------------------------------------------- */

BOOL DllMain(HINSTANCE module, DWORD reason, void*) {
  if (reason == 1) {
    GF_LibMain(module);
    gfWireEngine();
  } else if (reason == 0) {
    gfUnregisterClasses();
  }
  return 1;
}

int WEP(void) { return gfUnregisterClasses(); }

#define GF_STRINGIFY(n) #n
#define GF_VERSION_TEXT(a, b, c) GF_STRINGIFY(a) "." GF_STRINGIFY(b) "." GF_STRINGIFY(c)

const char* gfGetVersion(int* major, int* minor, int* patch) {
  if (major) *major = QXGFE25_VERSION_MAJOR;
  if (minor) *minor = QXGFE25_VERSION_MINOR;
  if (patch) *patch = QXGFE25_VERSION_PATCH;
  return GF_VERSION_TEXT(QXGFE25_VERSION_MAJOR, QXGFE25_VERSION_MINOR, QXGFE25_VERSION_PATCH);
}

/* The loader of this library: attach when it is loaded, detach when the process ends. The
 * engine's module is registered in-process under its own name with the split, column-resize
 * and margin cursors. The detach runs from a static object's destructor, before the window
 * manager's own state goes away. The host, tests and benchmarks that link the engine's
 * objects directly are attached by the same object. */
namespace {
struct Attachment {
  Attachment() {
    HINSTANCE module = qx_module_register(u"qxgfe25.dll");
    qx_module_add_cursor(module, GF_SPLIT_CURSOR);
    qx_module_add_cursor(module, GF_GRID_RESIZE_CURSOR);
    qx_module_add_cursor(module, GF_MARGIN_CURSOR_DOWN);
    DllMain(module, 1, nullptr);
  }
  ~Attachment() { DllMain(gfLibrary.module, 0, nullptr); }
};
const Attachment attachment;
}  // namespace
