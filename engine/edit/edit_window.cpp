/* edit_window.cpp - the window a script's edit-control methods work on (GFM_GETEDITWINDOW):
 * the cell editor while it is placed over the current cell, else the editor of the current
 * column's slot when that slot's editor takes typed text. */
#include "edit/editor.h"
#include "view/view.h"

/* Whether an edit-style word's editor is an edit control the methods may drive: edit, edit
 * mask, and the drop-downs whose text may be typed. */
static bool drives_as_edit(uint32_t word) {
  uint32_t code = gfEditCode(word);
  return code == GF_EDIT_EDIT || code == GF_EDIT_MASK || gfEditStyleHas(word, &GFEditStyleDesc::allow_edit);
}

HWND gfGetEditWindow(GFControl* control) {
  GFWindowState* state = control ? gfWindowState(control) : nullptr;
  GFTable* table = control ? control->table : nullptr;
  if (!state || (control->flags_b & GF_FB_NESTED_CHILD)) return nullptr;   /* a nested template */
  if (!table || table->buffers[GF_PRIMARY].count <= 0 || table->current_column < 0) return nullptr;
  GFColumnObject* object = gfCurrentItemObject(control);
  if (!object) return nullptr;
  /* the editor placed over the cell (not hidden): the one the user types into */
  HWND placed = state->editor_window;
  if (placed && IsWindow(placed) && !(control->state & GF_ST_EDITOR_HIDDEN)) return placed;
  GFEditorSlot* slot = gfEditorSlotAt(control, object->editor_slot);
  if (!slot || !slot->editor || !IsWindow(slot->editor) || !drives_as_edit(slot->edit_style)) return nullptr;
  return slot->editor;
}

void gfInstallEditWindowSeam(void) {
  GFWindowSeam seam = *gfGetWindowSeam();
  seam.edit_window = gfGetEditWindow;
  gfSetWindowSeam(&seam);
}
