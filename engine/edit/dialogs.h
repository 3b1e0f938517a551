/* dialogs.h - the engine's dialog templates and how the editing layer runs them: templates
 * written in dialog units and registered with the engine's module in pixels, and the modal
 * run of a dialog for a control. */
#ifndef GF_EDIT_DIALOGS_H
#define GF_EDIT_DIALOGS_H

#include "edit/edit.h"

/* Template numbers of the engine's dialogs. */
#define GF_DIALOG_MESSAGE_BOX 11
#define GF_DIALOG_SORT 14
#define GF_DIALOG_CRITERIA 16
#define GF_DIALOG_EXPRESSION 18

/* One control of a template; place and size in dialog units. */
struct GFDialogItem {
  const WCHAR* class_name;
  const WCHAR* text;
  DWORD style;
  int x, y, width, height;
  int id;
};
struct GFDialogTemplate {
  int id;
  const WCHAR* caption;
  int width, height;                      /* dialog units */
  const GFDialogItem* items;
  int count;
};

/* The module that holds the engine's dialog templates. */
HINSTANCE gfDialogModule(void);
/* Registers a template with the engine's module, dialog units turned into pixels of the
 * dialog font (8-point MS Sans Serif: 6 x 13 pixels per 4 x 8 units). */
void gfRegisterDialog(const GFDialogTemplate* dialog);
/* Runs dialog id modally for a control (see msgbox.cpp), owned by owner (NULL: the topmost
 * ancestor of the Gridform window): what it ended with, -1 when it could not be made. */
INT_PTR gfRunControlDialog(GFControl* control, int id, DLGPROC procedure, LPARAM parameter,
                           HWND owner = nullptr);
/* The procedure of the message box (template 11). */
INT_PTR gfMessageBoxDlgProc(HWND dialog, UINT message, WPARAM wp, LPARAM lp);

/* The table whose columns the dialogs offer: the crosstab's source rows for the crosstab
 * presentation once it has them, else the control's own. */
GFTable* gfDialogColumnTable(GFControl* control);

/* The Modify Expression dialog (template 18) on *text for control, owned by owner (NULL:
 * the Gridform window's topmost ancestor), under caption (NULL: "Modify Expression"). 1 OK:
 * *text is replaced by the accepted text, a new block of the control's heap that the caller
 * frees (NULL for an empty text that allow_empty let pass; the old text stays the caller's);
 * 0 cancelled, or not shown for a quiet control; -1 the dialog could not be made, no control
 * or no text slot. *text may be NULL: the dialog starts empty. The validation form compiles
 * the text as a boolean, the plain form as an expression of any type. */
int16_t gfRunModifyExprDialog(GFControl* control, HWND owner, const WCHAR* caption, WCHAR** text,
                              int allow_empty);
int16_t gfRunValidationExprDialog(GFControl* control, HWND owner, const WCHAR* caption,
                                  WCHAR** text, int allow_empty);

#endif
