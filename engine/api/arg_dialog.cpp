/* arg_dialog.cpp - the exports that answer a fixed value: the retrieval-argument dialog's
 * template and procedures (the runtime prompts for no arguments: a script passes them) and
 * the custom-control interface that dialog editors ask of a control library (it offers no
 * control). */
#include "api/api.h"
#include "edit/dialogs.h"
#include "qxgfe25.h"

#define GF_ARG_LIST 101                   /* the arguments: name and type */
#define GF_ARG_VALUE 102                  /* the value of the chosen argument */

static const GFDialogItem select_arg_items[] = {
    {u"static", u"Arguments", 0, 4, 4, 120, 8, -1},
    {u"listbox", u"", WS_BORDER | WS_VSCROLL | WS_TABSTOP, 4, 14, 150, 60, GF_ARG_LIST},
    {u"static", u"Value", 0, 4, 78, 40, 8, -1},
    {u"edit", u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 4, 88, 150, 12, GF_ARG_VALUE},
    {u"button", u"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 160, 14, 40, 14, IDOK},
    {u"button", u"Cancel", WS_TABSTOP, 160, 32, 40, 14, IDCANCEL},
};
static const GFDialogTemplate select_arg_template = {
    GF_SELECT_ARG_TEMPLATE, u"Specify Retrieval Arguments", 206, 106, select_arg_items,
    sizeof select_arg_items / sizeof select_arg_items[0]};

void gfRegisterSelectArgDialog(void) { gfRegisterDialog(&select_arg_template); }

INT_PTR gfSelectArgDlgProc(HWND, UINT, WPARAM, LPARAM) { return 0; }
LRESULT GF_SubClassArgEditProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

void* gfControlInfo(void) { return nullptr; }
BOOL gfControlStyle(HWND, void*, void*, void*) { return 0; }
UINT gfControlFlags(UINT, WCHAR*, UINT) { return 0; }
INT_PTR gfControlStyleDlgProc(HWND, UINT, WPARAM, LPARAM) { return 1; }
