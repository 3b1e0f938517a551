/* definitions.h - the loader of nested and drop-down definitions that tests install: the
 * definitions a test names, compiled afresh on each load, and how many loads there were. */
#ifndef QX_TEST_SUPPORT_DEFINITIONS_H
#define QX_TEST_SUPPORT_DEFINITIONS_H

#include <map>
#include <string>

#include "model/model.h"
#include "syntax/syntax.h"

namespace test_definitions {

inline std::map<std::u16string, const char16_t*> definitions;
inline int loads = 0;
inline bool in_pixels = false;             /* loaded controls measure in pixels */

/* The loader (gfSetNestedLoader): NULL for a name the test did not give. */
inline GFControl* load(GFControl*, const WCHAR* name) {
  auto found = definitions.find(name);
  if (found == definitions.end()) return nullptr;
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(found->second, error, nullptr);
  if (control && in_pixels) control->units = GF_UNITS_PIXELS;
  loads++;
  return control;
}

}  // namespace test_definitions

#endif
