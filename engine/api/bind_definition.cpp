/* bind_definition.cpp - the work of the bindings that read and change a Gridform's definition
 * (Describe, Modify, SyntaxFromSQL), tie two Gridforms' rows together (ShareData), make the
 * plain HTML form of a Gridform and hand a script the text of the message event being
 * delivered. Their rows are in bind_table.cpp. */
#include "api/binding.h"
#include "model/codes.h"
#include "model/model.h"

namespace {

/* Texts of at least this many bytes go through the VM's copy for long texts. */
constexpr size_t kLongTextBytes = 64000;

size_t text_units(const WCHAR* text) {
  size_t n = 0;
  while (text[n]) n++;
  return n;
}

/* Sets the string result to a copy of text in the call heap (under the return group when
 * grouped): a long text through vm_str_copy_long, any other through the VM's result copy. */
void return_text(VmBindRun& run, const WCHAR* text, bool grouped) {
  VmCall* call = run.call;
  if (!text || (text_units(text) + 1) * sizeof(WCHAR) < kLongTextBytes) {
    vm_return_string(call, text, run.null, grouped);
    return;
  }
  WCHAR* copy = vm_str_copy_long(call->heap, text, grouped ? call->return_group : 0);
  if (!copy) {
    vm_return_string(call, nullptr, 1, 0);   /* out of memory: a null text, never a stale one */
    return;
  }
  VmValue v{(intptr_t)copy, VM_VF_POINTER, VM_T_STRING};
  if (run.null) v.flags |= VM_VF_NULL;
  vm_set_return(call, &v);
}

}  // namespace

intptr_t gfBindDescribe(VmBindRun& run) {
  HWND window = gfBindingWindow(run);
  WCHAR* answer = gfDescribe(window, run.arg<const WCHAR*>(0));
  return_text(run, answer ? answer : u"", true);
  gfStgFree(window, answer);
  return 0;
}

intptr_t gfBindModify(VmBindRun& run) {
  HWND window = gfBindingWindow(run);
  WCHAR* error = gfModify(window, run.arg<const WCHAR*>(0));
  return_text(run, error ? error : u"", false);
  gfStgFree(window, error);
  return 0;
}

/* SyntaxFromSQL: `this` is a script transaction object; without a live connection behind
 * it the error reference says so and no syntax is made. */
intptr_t gfBindSyntaxFromSQL(VmBindRun& run) {
  VmCall* call = run.call;
  VmObject* self = call->self;
  auto* trans = self && vm_object_class(self) == VM_CLASS_TRANSACTION ? (VmTransaction*)vm_object_native(self)
                                                                      : nullptr;
  auto* error = (WCHAR*)vm_mem_alloc(call->heap, GF_ERROR_TEXT_SIZE * sizeof(WCHAR), call->return_group);
  if (!error) throw GFUnwind{GF_MSG_OUT_OF_MEMORY};
  error[0] = 0;
  WCHAR* syntax = nullptr;
  if (trans && trans->connected)
    syntax = gfSyntaxFromSQL(call->heap, call->return_group, trans, run.arg<const WCHAR*>(0), nullptr,
                             run.arg<const WCHAR*>(1), error);
  else
    gfLoadString(GF_MSG_NOT_CONNECTED, error, GF_ERROR_TEXT_SIZE);
  vm_ref_set_string(call, run.arg<VmValue*>(2), error);
  vm_mem_free(call->heap, error);
  if (syntax) {
    VmValue v{(intptr_t)syntax, VM_VF_POINTER, VM_T_STRING};
    if (run.null) v.flags |= VM_VF_NULL;
    vm_set_return(call, &v);
  } else {
    vm_return_string(call, nullptr, run.null, 1);
  }
  return 0;
}

intptr_t gfBindShareData(VmBindRun& run) {
  HWND target = vm_object_hwnd(run.call, run.arg<VmObject*>(0));
  return target ? gfShareData(gfBindingWindow(run), target) : -1;
}

/* GenerateHTMLForm: ref string syntax, ref string style, string action, [long first row,
 * long last row, integer first column, integer last column], [enumerated]. The four range
 * numbers are read only when all four are given (seven arguments or more): a call with
 * fewer takes the whole range. */
intptr_t gfBindGenerateHTMLForm(VmBindRun& run) {
  VmCall* call = run.call;
  HWND window = gfBindingWindow(run);
  VmValue* page_ref = run.arg<VmValue*>(0);
  VmValue* style_ref = run.arg<VmValue*>(1);
  bool ranged = run.count >= 7;
  /* copies of the references' texts go in; the generator hands back texts of its own */
  WCHAR* page = vm_mem_strdup(call->heap, vm_value_text(vm_ref_value(page_ref)), 0);
  WCHAR* style = vm_mem_strdup(call->heap, vm_value_text(vm_ref_value(style_ref)), 0);
  WCHAR* page_in = page;
  WCHAR* style_in = style;
  int answer = gfGenerateHTMLForm(window, &page, &style, run.arg<const WCHAR*>(2),
                                  ranged ? run.arg<int32_t>(3) : -1, ranged ? run.arg<int32_t>(4) : -1,
                                  ranged ? run.arg<int16_t>(5) : -1, ranged ? run.arg<int16_t>(6) : -1,
                                  run.count >= 8 ? run.arg<int16_t>(7) : 0);
  if (answer >= 0) {
    vm_ref_set_string(call, page_ref, page != page_in && page ? page : u"");
    vm_ref_set_string(call, style_ref, style != style_in && style ? style : u"");
  }
  if (page != page_in) gfStgFree(window, page);
  if (style != style_in) gfStgFree(window, style);
  vm_mem_free(call->heap, page_in);
  vm_mem_free(call->heap, style_in);
  return answer;
}

/* GetMessageText: the text of the message-text event being delivered; outside one the
 * engine makes an empty text, which is freed here. */
intptr_t gfBindGetMessageText(VmBindRun& run) {
  HWND window = gfBindingWindow(run);
  GFControl* control = gfBindingControl(run);
  WCHAR* text = gfGetMessageText(window);
  vm_return_string(run.call, text, run.null, 1);
  if (text && text != gfControlState(control)->message_text) vm_mem_free(control->heap, text);
  return 0;
}
