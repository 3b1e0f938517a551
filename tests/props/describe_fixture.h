/* describe_fixture.h - a definition from tests/fixtures compiled for the Describe and Modify
 * tests, asked through Describe; a syntax answer compiled back and asked again. */
#ifndef PROPS_DESCRIBE_FIXTURE_H
#define PROPS_DESCRIBE_FIXTURE_H

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "data/data.h"
#include "props/props.h"
#include "support/controls.h"
#include "support/text.h"
#include "syntax/syntax.h"

inline std::u16string read_fixture(const char* name) {
  std::ifstream in(std::string(QX_FIXTURES) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return widen(s.str());
}

/* The describe fixture compiled, with the rows of its data statement as the primary
 * buffer (as a retrieve would leave them). */
struct Fixture {
  GFControl* c = nullptr;
  explicit Fixture(const char* name = "describe.gfs", bool rows = true) {
    c = compile_checked(read_fixture(name).c_str());
    if (c && rows) {
      GFTable* t = c->table;
      t->buffers[GF_PRIMARY] = GFRowBuffer{t->syntax_row_count, t->syntax_row_count, t->syntax_rows};
      t->syntax_rows = nullptr;
      t->syntax_row_count = 0;
    }
  }
  ~Fixture() { gfFreeControl(c); }
  std::string ask(const std::u16string& request) const {
    WCHAR* answer = gfDescribeRun(c, request.c_str());
    if (!answer) return "<null>";
    std::string s = narrow(answer);
    vm_mem_free(c->heap, answer);
    return s;
  }
};

/* Compiles a syntax answer; the control it makes must answer the same syntax. The control,
 * which the caller frees; NULL (with a failure) when the syntax does not compile. */
inline GFControl* compile_back(const std::string& syntax) {
  GFControl* again = compile_checked(widen(syntax).c_str());
  if (!again) return nullptr;
  WCHAR* second = gfDescribeRun(again, u"gridform.syntax");
  EXPECT_EQ(second ? narrow(second) : "<null>", syntax);
  vm_mem_free(again->heap, second);
  return again;
}

#endif
