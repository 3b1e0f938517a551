/* edit.h - what editing controls and dialogs offer the other subsystems: the cell editor,
 * display formats and dialogs arrive with the editing subsystem (gfCompileDisplayFormat,
 * gfCompileMatchPattern, gfItemDisplayText, gfEditorPlace, gfAcceptItemText, gfSortTabOrder,
 * gfMessageBox, gfQryDialog). */
#ifndef GF_EDIT_EDIT_H
#define GF_EDIT_EDIT_H

#include "model/model.h"

/* Rewrites the codes of a compiled date and time display format into the numeric form used
 * while a value is edited (names of months and days become numbers). Answers true when a
 * code changed. */
int gfFormatToEditForm(int16_t* format);

#endif
