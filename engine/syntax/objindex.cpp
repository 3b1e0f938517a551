/* objindex.cpp - the lasting object-name index of a live control (rebuilt when its window
 * starts and after Modify changes objects) and fresh generated object names. */
#include <string.h>

#include "data/data.h"
#include "data/groups.h"
#include "expr/expr.h"
#include "model/model.h"
#include "syntax/syntax.h"

#define GF_APP_TEXT_TITLE 8              /* application text that serves as message title */
#define GF_OBJECT_NAME_MAX 32            /* "obj_" and a 32-bit number fit */

/* Visits the objects of one band; answers the number of column objects seen. */
static int32_t index_band(GFControl* control, VmHash* index, GFBand* band) {
  int32_t columns = 0;
  if (!band) return 0;
  for (GFObject* o = band->first; o; o = o->next) {
    if (o->type == GF_OBJ_COLUMN) columns++;
    if (o->name) {
      CharLowerW(o->name);
      if (index) vm_hash_insert(index, o);
    }
  }
  (void)control;
  return columns;
}

/*
** Rebuilds the control's object index (names lower-cased in place) in the control's
** long-lived memory, walking background, the header chain, detail, footer, summary,
** foreground and each group's header and trailer band; then, when the control has an
** application context and no message title, takes the application's title text. The
** sparse list is rebuilt from the new index; the tab order and the grid column table are
** rebuilt by their owners.
*/
void gfRebuildObjectIndex(GFControl* control) {
  if (!control) return;
  if (control->object_index) vm_hash_destroy(control->object_index);
  int32_t n = control->named_objects;
  control->object_index =
      vm_hash_create(gfHashSize(n + n / 5), gfObjectHashKey, 0, 0, control->heap, control->group);
  VmHash* index = control->object_index;
  index_band(control, index, control->background_band);
  for (GFBand* b = gfFirstHeaderBand(control); b; b = b->next) index_band(control, index, b);
  GFBand* mains[] = {control->detail_band, control->footer_band, control->summary_band,
                     control->foreground_band};
  for (GFBand* b : mains) index_band(control, index, b);
  for (GFGroup* g = control->groups; g; g = g->next) {
    index_band(control, index, &g->header);
    index_band(control, index, &g->trailer);
  }
  gfParseSuppressList(control);
  gfTabOrderChanged(control);
  if (control->app && !control->message_title) {
    const WCHAR* title = vm_app_info_text(control->app, GF_APP_TEXT_TITLE);
    if (title && *title) control->message_title = vm_mem_strdup(control->heap, title, 0);
  }
}

/* Whether an object of the control has the name (case ignored); a walk for a control
 * whose index is not built. */
static int has_name(GFControl* control, GFObject* object, void* name) {
  (void)control;
  return object->name && lstrcmpiW(object->name, (const WCHAR*)name) == 0;
}

/* Whether the name is taken by an object or a column of the control. */
static bool name_taken(GFControl* control, const WCHAR* name) {
  if (control->object_index) {
    if (vm_hash_find(control->object_index, name)) return true;
  } else if (gfForEachObject(control, (void*)name, has_name, 0)) {
    return true;
  }
  GFExprSymbols* symbols = control->symbols ? control->symbols : gfColumnSymbolTable(control);
  return symbols && symbols->columns && vm_hash_find(symbols->columns, name);
}

/*
** A fresh name "obj_<n>" that no object and no column of the control has, n counting up
** from *counter (or the millisecond tick count without a counter). The name is a copy in
** the control's heap; given an object, it becomes the object's name and is indexed.
** *counter receives the number after the one used. NULL when out of memory.
*/
WCHAR* gfAssignObjectName(GFControl* control, GFObject* object, uint32_t* counter) {
  uint32_t n = counter ? *counter : (uint32_t)GetTickCount();
  WCHAR name[GF_OBJECT_NAME_MAX];
  for (;;) {
    qx_snprintfW(name, GF_OBJECT_NAME_MAX, u"obj_%lu", n);
    n++;
    if (!name_taken(control, name)) break;
  }
  WCHAR* copy = vm_mem_strdup(control->heap, name, 0);
  if (!copy) return nullptr;
  if (object) {
    if (!object->name) control->named_objects++;
    object->name = copy;
    if (control->object_index) vm_hash_insert(control->object_index, object);
  }
  if (counter) *counter = n;
  return copy;
}
