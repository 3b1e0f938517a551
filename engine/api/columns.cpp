/* columns.cpp - column properties through the C interface: the number of a column or
 * computed field by name and the type of a column. */
#include "api/frame.h"
#include "expr/expr.h"
#include "model/objects.h"

/* Enters a computed field into the control's slots, growing them to its number. */
static void keep_computed(GFControl* control, GFComputeObject* compute) {
  int index = compute->compute_id - GF_FIRST_COMPUTED_NUMBER;
  if (index < 0) return;
  if (index >= control->computed_slot_count) {
    size_t bytes = sizeof(GFComputeObject*) * (size_t)(index + 1);
    auto* slots = (GFComputeObject**)vm_mem_realloc(control->heap, control->computed_slots, bytes, control->group);
    if (!slots) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
    for (int i = control->computed_slot_count; i <= index; i++) slots[i] = nullptr;
    control->computed_slots = slots;
    control->computed_slot_count = (int16_t)(index + 1);
  }
  control->computed_slots[index] = compute;
}

GFComputeObject* gfApiComputedField(GFControl* control, int n) {
  int index = n - GF_FIRST_COMPUTED_NUMBER;
  if (index < 0 || index >= control->computed_slot_count) return nullptr;
  return control->computed_slots[index];
}

int gfGetColumnNumber(HWND window, const WCHAR* name) {
  return gfApiGuard([&] {
    if (!name) return GF_BAD_ARGUMENT;
    GFApiFrame frame(window, GF_FRAME_BIND);
    if (frame.status) return frame.status;
    WCHAR key[50];                        /* at most 49 characters, cut at a TAB */
    int32_t n = 0;
    while (n < 49 && name[n] && name[n] != u'\t') {
      key[n] = name[n];
      n++;
    }
    key[n] = 0;
    CharLowerW(key);
    GFTable* table = frame.table;
    for (int j = 1; table && j < table->column_count; j++)
      if (table->columns[j].name && lstrcmpW(table->columns[j].name, key) == 0) return j;
    GFControl* control = frame.control;
    auto* object = control->object_index ? (GFObject*)vm_hash_find(control->object_index, key) : nullptr;
    if (!object) return 0;
    if (object->type == GF_OBJ_COMPUTE) {
      keep_computed(control, (GFComputeObject*)object);
      return (int)((GFComputeObject*)object)->compute_id;
    }
    if (object->type == GF_OBJ_COLUMN) return (int)((GFColumnObject*)object)->column_id;
    return 0;
  });
}
