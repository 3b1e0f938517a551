/* richtext.cpp - the input fields of a rich-text Gridform by name: the library's column
 * fields, then its computed fields. Describe and Modify name objects of such a Gridform
 * through it, since its objects are in no band. */
#include "model/model.h"

GFObject* gfRteFindObject(GFControl* control, const WCHAR* name) {
  if (!control || !control->richtext || !name) return nullptr;
  VmList* lists[] = {control->richtext->input_fields, control->richtext->computes};
  for (VmList* list : lists)
    for (VmListNode* n = list ? list->head : nullptr; n; n = n->next) {
      auto* object = (GFObject*)n->item;
      if (object && object->name && lstrcmpW(object->name, name) == 0) return object;   /* case counts */
    }
  return nullptr;
}
