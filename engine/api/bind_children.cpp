/* bind_children.cpp - the binding that hands a script the child of a Gridform: the window of
 * a column's drop-down Gridform or of a report's nested instance, found by name, becomes the
 * window word of the script object the caller's variable holds. */
#include "api/binding.h"
#include "model/codes.h"

/* GetChild: string name, ref object child. The child's window goes to the script as its
 * 32-bit value in the VM's table of handles handed to scripts, so that the bindings called
 * on the child object later map it back (and fail as their rows say once it died). */
intptr_t gfBindGetChild(VmBindRun& run) {
  auto window = (HWND)gfBindingSend(run, GFM_GETCHILD, 0, (LPARAM)run.arg<const WCHAR*>(0));
  VmObject* child = vm_value_object(vm_ref_value(run.arg<VmValue*>(1)));
  uint32_t value = window ? vm_hwnd_to_script(window) : 0;
  if (!value || !child) return GF_FAILED;
  return vm_obj_set_long(child, 0, (int32_t)value);
}
