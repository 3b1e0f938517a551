/* wiring.cpp - the engine library's entry (DllMain, WEP and the loader that calls them), its
 * version query and its wiring: the seam list (wiring.h), one row per hook a layer fills in
 * the layers below it, in layer order, whose installers run once when the library loads; and
 * the seam entries that may stay empty. */
#include "api/wiring.h"

#include "api/api.h"
#include "data/data.h"
#include "data/query.h"
#include "data/reports.h"
#include "edit/dialogs.h"
#include "edit/edit.h"
#include "expr/expr.h"
#include "html/targets.h"
#include "model/events.h"
#include "model/model.h"
#include "print/print.h"
#include "props/props.h"
#include "store/store.h"
#include "syntax/syntax.h"
#include "view/paint.h"
#include "view/services.h"
#include "view/view.h"

/* Getters of the rows: a single hook as one word (a copy that lives on), a seam record or
 * table as the words it holds. */
#define GF_HOOK(now) []() -> const void* { static decltype(now) hook; hook = now; return &hook; }, 1
#define GF_RECORD(Record, getter) \
  []() -> const void* { return getter(); }, (int)(sizeof(Record) / sizeof(void*))

namespace {
/* Html includes no store header: its Save As writer reaches the store's seam from here. */
void install_html_save_as(void) { gfSetHtmlSaveAs(gfSaveAsHtml); }

WNDPROC class_proc(int which) {
  WNDPROC procs[3];
  gfGetClassProcs(&procs[0], &procs[1], &procs[2]);
  return procs[which];
}
VmTransReleaseHook trans_release_hook(void) {
  VmTransReleaseHook hook = vm_trans_set_release_hook(nullptr);   /* read, then put back */
  vm_trans_set_release_hook(hook);
  return hook;
}
}  // namespace

/* The list. Layers 1 (model), 2 (expr) and 4 (syntax) fill nothing above themselves; the C
 * interface (layer 10) fills what the bindings own (last); a row without an installer is
 * filled by a host at run time. */
const GFSeam gfSeams[] = {
    /* 3 data */
    {"gfSetDetachHook", "model/events.h", "gfSetDetachHook",
     "a detached control's cursor closes", "data (`trans.cpp`)",
     gfInstallDetachHook, GF_HOOK(gfGetDetachHook())},
    {"vm_trans_set_release_hook", "qxvm25.h", "vm_trans_set_release_hook",
     "a transaction's holders let it go (the virtual machine's, below the engine)",
     "data (`trans.cpp`)", gfInstallTransReleaseHook, GF_HOOK(trans_release_hook())},

    /* 5 view */
    {"GFViewSeam", "expr/expr.h", "gfSetViewSeam",
     "page functions, repaints, relayout after regrouping, grid columns, a crosstab's "
     "snapshot, a drop-down child's owner repainted",
     "view (`seams.cpp`)", gfInstallViewSeams, GF_RECORD(GFViewSeam, gfGetViewSeam)},
    {"GFNestedWindowSeam", "data/reports.h", "gfSetNestedWindowSeam", "a nested child's window",
     "view (`report_layout.cpp`)", gfInstallViewSeams,
     GF_RECORD(GFNestedWindowSeam, gfGetNestedWindowSeam)},
    {"gfObjectPainters", "view/paint.h", "gfSetObjectPainter",
     "one painter per drawing-object type; crosstab, OLE and table blob objects paint nothing",
     "view (`paint_text.cpp`, `graph.cpp`, `report_layout.cpp`)", gfInstallViewSeams,
     []() -> const void* { return gfObjectPainters; }, GF_OBJECT_TYPES},
    {"gfExprLookupDisplay", "expr/expr.h", "gfExprLookupDisplay", "LOOKUPDISPLAY()",
     "view (`paint_styles.cpp`)", gfInstallLookupDisplaySeam, GF_HOOK(gfExprLookupDisplay)},

    /* 6 edit */
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam",
     "editors made, shown and freed, the focus frame, the current cell moved, editor commands "
     "and colours", "edit (`editor.cpp`)", gfInstallEditorSeams,
     GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"gfSetEditorPlaceHook", "view/view.h", "gfSetEditorPlaceHook",
     "the editor on the first cell of a new window", "edit (`editor.cpp`)", gfInstallEditorSeams,
     GF_HOOK(gfGetEditorPlaceHook())},
    {"gfSetRefreshEditHook", "view/services.h", "gfSetRefreshEditHook",
     "the open editor refreshed", "edit (`editor.cpp`)", gfInstallEditorSeams,
     GF_HOOK(gfGetRefreshEditHook())},
    {"gfSetQueryModeHook", "data/query.h", "gfSetQueryModeHook", "query mode switched",
     "edit (`editor.cpp`)", gfInstallEditorSeams, GF_HOOK(gfGetQueryModeHook())},
    {"gfExprEditorText", "expr/expr.h", "gfExprEditorText", "GETTEXT() from the open editor",
     "edit (`editor.cpp`)", gfInstallEditorSeams, GF_HOOK(gfExprEditorText)},
    {"gfRowsChangedHook", "data/data.h", "gfRowsChangedHook",
     "upkeep after the rows changed (chained)", "edit (`editor.cpp`)", gfInstallEditorSeams,
     GF_HOOK(gfRowsChangedHook)},
    {"gfSetClassProcs.static", "view/view.h", "gfSetClassProcs", "the static class",
     "edit (`static.cpp`)", gfInstallEditorSeams, GF_HOOK(class_proc(1))},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam",
     "choice clicks, a drop-down closed, edit-style flags painted", "edit (`dropdown.cpp`)",
     gfInstallChoiceSeams, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"gfSetClassProcs.listbox", "view/view.h", "gfSetClassProcs", "the list box class",
     "edit (`listbox.cpp`)", gfInstallChoiceSeams, GF_HOOK(class_proc(0))},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam", "the edit-mask editor",
     "edit (`mask_edit.cpp`)", gfInstallMaskEditSeam, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam",
     "drop-down Gridforms: names in the chain, their rows, text and window", "edit (`ddgf.cpp`)",
     gfInstallDdgfSeams, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"gfSetDropDownFreeHook", "syntax/syntax.h", "gfSetDropDownFreeHook",
     "drop-down children made without a window go with their Gridform", "edit (`ddgf.cpp`)",
     gfInstallDdgfSeams, GF_HOOK(gfGetDropDownFreeHook())},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam", "run-time drags of objects",
     "edit (`object_drag.cpp`)", gfInstallDragSeam, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam",
     "the window the edit-control methods drive (0x549)", "edit (`edit_window.cpp`)",
     gfInstallEditWindowSeam, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"gfSetAcceptTextHook", "view/services.h", "gfSetAcceptTextHook",
     "the open editor's text accepted", "edit (`accept.cpp`)", gfInstallAcceptHooks,
     GF_HOOK(gfGetAcceptTextHook())},
    {"gfSetAcceptEditHook", "data/data.h", "gfSetAcceptEditHook", "accept the pending edit",
     "edit (`accept.cpp`)", gfInstallAcceptHooks, GF_HOOK(gfGetAcceptEditHook())},
    {"gfSetMessageBoxHook", "model/model.h", "gfSetMessageBoxHook", "a control's error box",
     "edit (`msgbox.cpp`)", gfInstallMessageBox, GF_HOOK(gfGetMessageBoxHook())},

    /* 7 props */
    {"gfExprDescribe", "expr/expr.h", "gfExprDescribe", "DESCRIBE()", "props (`describe.cpp`)",
     gfInstallDescribeSeam, GF_HOOK(gfExprDescribe)},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam", "button actions",
     "props (`button_actions.cpp`)", gfInstallButtonActions,
     GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam",
     "the script object a mouse event names", "props (`describe_script.cpp`)",
     gfInstallScriptObjectSeam, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"gfCriteriaDialogHook", "data/data.h", "gfCriteriaDialogHook",
     "criteria asked before a retrieve", "props (`criteria_dialog.cpp`)", gfInstallCriteriaDialog,
     GF_HOOK(gfCriteriaDialogHook)},

    /* 8 store */
    {"gfSetLibraryLoader", "data/reports.h", "gfSetLibraryLoader",
     "nested definitions from libraries", "store (`definitions.cpp`)", gfInstallDefinitionLoaders,
     GF_HOOK(gfGetLibraryLoader())},
    {"gfSetDefinitionLoader", "view/view.h", "gfSetDefinitionLoader",
     "windows named library(object)", "store (`definitions.cpp`)", gfInstallDefinitionLoaders,
     GF_HOOK(gfGetDefinitionLoader())},
    {"GFSavedChildSeam", "data/reports.h", "gfSetSavedChildSeam",
     "saved rows of nested children", "store (`childdata.cpp`)", gfInstallSavedChildSeam,
     GF_RECORD(GFSavedChildSeam, gfGetSavedChildSeam)},
    {"gfSetControlFreeHook", "syntax/syntax.h", "gfSetControlFreeHook",
     "a loaded control's store goes with it", "store (`loaddata.cpp`)", gfInstallStorageHooks,
     GF_HOOK(gfGetControlFreeHook())},
    {"gfSetStorageDefinitionLoader", "data/reports.h", "gfSetStorageDefinitionLoader",
     "nested definitions from storages", "store (`loaddata.cpp`)", gfInstallStorageHooks,
     GF_HOOK(gfGetStorageDefinitionLoader())},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam", "Save As", "store (`saveas.cpp`)",
     gfInstallSaveAsSeam, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam", "import", "store (`import.cpp`)",
     gfInstallImportSeam, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"gfSetNestedCriteriaHook", "data/reports.h", "gfSetNestedCriteriaHook",
     "a nested report's CRITERIA imported into its criteria rows before its first retrieve",
     "store (`import.cpp`)",
     gfInstallImportSeam, GF_HOOK(gfGetNestedCriteriaHook())},

    /* 8 print */
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam", "print, cancel, a printer line",
     "print (`print_job.cpp`)", gfInstallPrintSeams, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"gfSetPrintPump", "view/paint.h", "gfSetPrintPump", "messages pumped while printing",
     "print (`print_job.cpp`)", gfInstallPrintSeams, GF_HOOK(gfGetPrintPump())},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam", "the print dialog",
     "print (`print_dialog.cpp`)", gfInstallPrintDialog, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam",
     "the preview's layout, band clips, rulers, hit test and margin drags",
     "print (`preview.cpp`)", gfInstallPreviewSeams, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam", "text on paper and its height",
     "print (`printer_text.cpp`)", gfInstallPaperText, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},

    /* 9 html */
    {"gfSetHtmlPageWriter", "props/props.h", "gfSetHtmlPageWriter",
     "the HTML page of a control: Describe's DATA.HTML, DATA.HTMLTABLE and "
     "HTMLTABLE.STYLESHEET, the host's page",
     "html (`page.cpp`)", gfInstallHtmlPages, GF_HOOK(gfGetHtmlPageWriter())},
    {"gfSetHtmlSaveAs", "store/store.h", "gfSetHtmlSaveAs",
     "Save As an HTML table (14) and an HTML form (16)", "html (`saveas_html.cpp`)",
     install_html_save_as, GF_HOOK(gfGetHtmlSaveAs())},

    /* 10 api */
    {"GFWindowSeam", "view/view.h", "gfSetWindowSeam", "the automation command file (0x552)",
     "api (`automation.cpp`)", gfInstallAutomation, GF_RECORD(GFWindowSeam, gfGetWindowSeam)},
    {"gfSetClassProcs.richtext", "view/view.h", "gfSetClassProcs",
     "the rich-text class: `gfrte_WndProc`, which loads the rich-text library per window and "
     "hands it the `gfrte_` callbacks in its creation block", "api (`richtext_glue.cpp`)",
     gfInstallRichTextGlue, GF_HOOK(class_proc(2))},

    /* Filled by a host at run time. */
    {"gfSetNoteHook", "model/model.h", "gfSetNoteHook", "notes of what had no effect",
     "the host (`gfHostSetNotes`)", nullptr, GF_HOOK(gfGetNoteHook())},
    {"gfSetNestedLoader", "data/reports.h", "gfSetNestedLoader", "definitions by bare name",
     "the host (`gfHostSetNestedLoader`)", nullptr, GF_HOOK(gfGetNestedLoader())},
};
const int gfSeamCount = sizeof gfSeams / sizeof gfSeams[0];

/* The wiring: each installer of the list once, in the list's order; then the dialog templates
 * the layers register with the engine's module. */
void gfWireEngine(void) {
  static bool wired = false;              /* a second run would chain hooks to themselves */
  if (wired) return;
  wired = true;
  for (int i = 0; i < gfSeamCount; i++) {
    void (*install)(void) = gfSeams[i].install;
    bool ran = !install;
    for (int j = 0; j < i && !ran; j++) ran = gfSeams[j].install == install;
    if (!ran) install();
  }
  gfRegisterExpressionDialog();           /* the Modify Expression dialog (edit) */
  gfRegisterSortDialog();                 /* the Sort dialog (props) */
  gfRegisterSelectArgDialog();            /* the retrieval-argument dialog (api) */
}

/* What a loaded library leaves empty, each for its reason; every other entry is filled by the
 * list (a test holds this list to what a loaded library leaves empty). */
const char* const gfOptionalSeamEntries[] = {
    "gfSetNoteHook",                      /* notes reach a host that asks (gfHostSetNotes) */
    "gfSetNestedLoader",                  /* definitions by bare name come from the host
                                           * (gfHostSetNestedLoader); without one, from
                                           * libraries and storages only */
    "gfObjectPainters.crosstab",          /* nothing is painted for these types: the */
    "gfObjectPainters.ole",               /* crosstab object describes rows, OLE and table */
    "gfObjectPainters.tableblob",         /* blob objects have no picture in this runtime */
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
