/* services.h - what the window's private messages call of the script bindings and the C
 * interface, in the least form the window needs: row selection, the tab order and the
 * border style of a column, focusing a column, and accepting the editor's text. Columns
 * are table column numbers (1-based); rows are 1-based. */
#ifndef GF_VIEW_SERVICES_H
#define GF_VIEW_SERVICES_H

#include "view/view.h"

/* gfSelectRow, gfIsRowSelected, gfSetTabOrder, gfGetBorderStyle, gfSetBorderStyle and
 * gfSetRowFocusIndicator are the engine's exports (qxgfe25.h); the private messages answer
 * through them. */

/* The first selected row after row start (start 0 or less: from the first row), 0 when
 * none is or start lies beyond the row count. */
int32_t gfGetSelectedRow(GFControl* control, int32_t start);

/* Row focus indicator modes (GFWindowState.row_focus_mode). */
#define GF_ROWFOCUS_NONE 0
#define GF_ROWFOCUS_RECTANGLE 1               /* a focus rectangle round the current row */
#define GF_ROWFOCUS_BUILTIN 2                 /* the engine's bitmap, owned by the control */
#define GF_ROWFOCUS_CALLER 3                  /* a bitmap the caller keeps and deletes */
#define GF_ROWFOCUS_BITMAP_ID 10              /* bitmap resource of the built-in indicator */
/* Registers the built-in indicator bitmap as a resource of the engine module. */
void gfRegisterRowFocusBitmap(HINSTANCE module);

/* Accepts the text of the open cell editor: the editing layer installs it; it answers 1
 * when the text was taken (or there was nothing to take) and 0 when it was rejected. */
typedef int (*GFAcceptTextHook)(GFControl* control);
void gfSetAcceptTextHook(GFAcceptTextHook hook);
GFAcceptTextHook gfGetAcceptTextHook(void);
/* The accept-text message: the accept's answer, with a rejection (0) answered as -1. With
 * no editor open there is nothing to accept: 1. */
int gfOnAcceptText(GFControl* control);

/* Reloads the open cell editor with the current item's text (Escape): the editing layer
 * installs it; without it there is no editor to reload. */
typedef void (*GFRefreshEditHook)(GFControl* control);
void gfSetRefreshEditHook(GFRefreshEditHook hook);
GFRefreshEditHook gfGetRefreshEditHook(void);
/* The refresh-edit message: runs the hook; answers 0. */
int gfOnRefreshEdit(GFControl* control);

#endif
