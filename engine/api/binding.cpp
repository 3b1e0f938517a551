/* binding.cpp - the Gridform's part of the binding runner: `this` resolved to a live
 * Gridform window and its control, private messages to the window. */
#include "api/binding.h"
#include "api/frame.h"
#include "view/view.h"

/* The live Gridform window of `this` (its control in *record), or NULL: an object that is
 * no Gridform, a destroyed window, a window without a control. */
void* gfBindingTarget(VmCall* call, VmObject* self, void** record) {
  HWND window = vm_object_hwnd(call, self);
  GFControl* control = window ? gfLiveWindowControl(window) : nullptr;
  *record = control;
  return control ? window : nullptr;
}

intptr_t gfBindingSendRow(VmBindRun& run, uint32_t message, uintptr_t wp, intptr_t lp) {
  return gfBindingSend(run, message, wp, lp);
}

LRESULT gfBindingSend(const VmBindRun& run, UINT message, WPARAM wp, LPARAM lp) {
  return gfSendMessage(gfBindingWindow(run), message, wp, lp);
}

bool gfBindingNumberType(int type) { return type == 2 || (type >= 10 && type <= 13); }
