/* syntax_text.h - the syntax the engine writes for a control, as UTF-8: what tests compare a
 * loaded or copied control with its compile by. */
#ifndef QX_TEST_SUPPORT_SYNTAX_TEXT_H
#define QX_TEST_SUPPORT_SYNTAX_TEXT_H

#include <string>

#include "api/host_support.h"
#include "support/text.h"

/* The control's syntax; "(no syntax)" when the engine writes none. */
inline std::string syntax_of(GFControl* control) {
  VM_HEAP heap = vm_heap_create(0);
  WCHAR* text = nullptr;
  std::string out = gfHostSyntax(control, heap, &text) == 0 && text ? narrow(text) : "(no syntax)";
  vm_heap_destroy(heap);
  return out;
}

#endif
