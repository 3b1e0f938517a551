/* binding.cpp - the pattern every script binding follows: `this` and its window first, the
 * column argument by name or number, private messages to the window. */
#include "api/binding.h"
#include "api/frame.h"
#include "view/view.h"

GFBinding::GFBinding(VmCall* c, int32_t n, const char* method)
    : call(c), count(n), self(nullptr), window(nullptr), control(nullptr) {
  call->method = method;
  int null;
  vm_arg_this(call, &self, &null);
  window = self ? vm_object_hwnd(call, self) : nullptr;   /* a live window or NULL */
  control = window ? gfLiveWindowControl(window) : nullptr;
  if (!control) window = nullptr;         /* a window with no control */
}

bool GFBinding::column(int16_t* out) {
  *out = 0;
  const VmValue* v = vm_arg_value(call);
  if (!v || (v->flags & VM_VF_NULL) || !window) {
    call->nulls |= 1;
    return false;
  }
  if (v->type != VM_T_STRING) {
    *out = vm_value_to_int(v);
    return true;
  }
  const WCHAR* name = vm_value_text(v);   /* read in place: the name is only looked up */
  /* The binding resolved the window already; a nested child is looked up through the C
   * entry, which binds its rows first. */
  int number = !name ? 0
               : control->flags_b & GF_FB_NESTED_CHILD ? gfGetColumnNumber(window, name)
                                                       : gfApiColumnNumber(control, name);
  if (number <= 0) {
    call->nulls |= 1;
    vm_raise_error(call, VM_ERR_BAD_VALUE);
    return false;
  }
  *out = (int16_t)number;
  return true;
}

LRESULT GFBinding::send(UINT message, WPARAM wp, LPARAM lp) const { return gfSendMessage(window, message, wp, lp); }

bool gfBindingNumberType(int type) { return type == 2 || (type >= 10 && type <= 13); }
