/* definitions.h - the loader of nested and drop-down definitions that tests install: the
 * definitions a test names, compiled afresh on each load, and how many loads there were;
 * and the child definition that the nested-report tests share. */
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

/* A child: the employees (id, name) of the department its argument d names, from a table
 * emp(id, name, dept), 20 units a row. */
inline const char16_t* const staff =
    u"release 9;\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(20) name=name dbname=\"name\")\n"
    u" retrieve=\"select id, name from emp where dept = :d order by id\"\n"
    u" arguments=((\"d\", number)))\n"
    u"column(band=detail id=2 name=name x=\"1\" y=\"1\" width=\"100\" height=\"18\")\n";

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
