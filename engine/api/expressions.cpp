/* expressions.cpp - expressions through the C interface: the Modify Expression dialog in its
 * plain and validation-rule forms, the check whether a text compiles, and the list of the
 * function prototypes an expression painter offers. */
#include "api/frame.h"
#include "edit/dialogs.h"
#include "expr/expr.h"

/* Runs one form of the dialog on *text. 0 when it ended with OK (*text then holds the
 * edited text, a block of the control's heap the caller frees, or NULL for an empty text
 * that allow_empty let pass); -9 cancelled, not made, or not shown (a quiet control shows
 * none); -5 bad window or no text slot. */
static int expression_dialog(HWND window, HWND owner, WCHAR** text, int allow_empty, bool validation) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, 0);
    if (frame.status || !text) return GF_BAD_ARGUMENT;
    if (frame.control->flags_b & GF_FB_QUIET) return GF_CANCELLED;
    int16_t r = validation ? gfRunValidationExprDialog(frame.control, owner, nullptr, text, allow_empty)
                           : gfRunModifyExprDialog(frame.control, owner, nullptr, text, allow_empty);
    return r > 0 ? 0 : GF_CANCELLED;
  });
}

int gfExprDialog(HWND window, HWND owner, void*, WCHAR** text, int allow_empty) {
  return expression_dialog(window, owner, text, allow_empty, false);
}

int gfValidationExprDialog(HWND window, HWND owner, void*, WCHAR** text, int allow_empty) {
  return expression_dialog(window, owner, text, allow_empty, true);
}

int gfExprValidate(HWND window, const WCHAR* text) {
  return gfApiGuard([&] {
    GFApiFrame frame(window, 0);
    if (frame.status || !text) return GF_BAD_ARGUMENT;
    GFAttrValue* root = gfCompileExpr(frame.control, text, GF_ATTR_ANY);   /* tells why, unless quiet */
    if (!root) return GF_BAD_EXPRESSION;
    gfExprFree(frame.control, root);
    return 0;
  });
}

int gfInfoFunctions(VM_HEAP heap, HWND list_box, int range, int* count, VmList* list) {
  if (!list_box && !list) return 0;
  for (int i = 0; i < GF_EXPR_PROTOTYPE_COUNT; i++) {
    if (list_box) {                       /* the range filled in, as a painter shows them */
      WCHAR text[GF_EXPR_PROTOTYPE_MAX];
      gfExprPrototypeText(i, range, text, GF_EXPR_PROTOTYPE_MAX);
      SendMessageW(list_box, LB_ADDSTRING, 0, (LPARAM)text);
    } else {                              /* as written, "%s" where the range goes */
      WCHAR* copy = vm_mem_strdup(heap, gfExprPrototype(i), 0);
      if (!copy || !vm_list_append(list, copy)) {
        vm_mem_free(heap, copy);
        return 0;
      }
    }
  }
  if (count) *count = GF_EXPR_PROTOTYPE_COUNT;
  return GF_EXPR_PROTOTYPE_COUNT;
}
