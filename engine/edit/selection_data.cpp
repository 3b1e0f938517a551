/* selection_data.cpp - the values of the selected cells as text (SELECTED.DATA): the cells of
 * each range row by row, TAB between the values of a row and CR LF between rows. */
#include <string>

#include "edit/edit.h"
#include "expr/expr.h"
#include "view/layout.h"
#include "view/view.h"

/* Appends one cell: a column object's display text, a computed field's value text. */
static void append_cell(GFControl* control, GFObject* object, int32_t row, int separator, void* data) {
  auto* text = (std::u16string*)data;
  if (separator == 1) *text += u"\r\n";
  else if (separator == 2) *text += u'\t';
  if (object->type == GF_OBJ_COLUMN) return gfAppendItemValueText(control, row, (const GFColumnObject*)object, text);
  WCHAR* value = nullptr;
  if (object->type == GF_OBJ_COMPUTE && ((GFComputeObject*)object)->expression) {
    GFEvalContext ctx = gfEvalRow(control, row);
    value = gfEvalAttrText(&ctx, ((GFComputeObject*)object)->expression);
  }
  if (!value) return;
  *text += value;
  vm_mem_free(control->heap, value);
}

/* Room for the text of the selected cells: a whole number's digits and its separator, so
 * that a grid of numbers is read without the text growing on the way. */
static size_t expected_length(GFControl* control) {
  VmList* ranges = control->layout ? control->layout->selection : nullptr;
  size_t cells = 0;
  for (VmListNode* n = ranges ? ranges->head : nullptr; n; n = n->next) {
    auto* r = (const GFSelectionRange*)n->item;
    int64_t rows = (int64_t)r->last_row - r->first_row;
    cells += (size_t)((rows < 0 ? -rows : rows) + 1) * (size_t)(r->columns ? vm_list_count(r->columns) : 0);
  }
  return cells * 8;
}

WCHAR* gfSelectedDataText(GFControl* control) {
  std::u16string text;
  text.reserve(expected_length(control));
  gfSelectionForEachCell(control, append_cell, &text);
  WCHAR* copy = (WCHAR*)vm_mem_alloc(control->heap, (text.size() + 1) * sizeof(WCHAR), 0);
  if (!copy) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  std::char_traits<char16_t>::copy(copy, text.c_str(), text.size() + 1);
  return copy;
}
