/* describe_fixture.h - a definition from tests/fixtures compiled for the Describe and Modify
 * tests, asked through Describe. */
#ifndef PROPS_DESCRIBE_FIXTURE_H
#define PROPS_DESCRIBE_FIXTURE_H

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "data/data.h"
#include "props/props.h"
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
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    std::u16string text = read_fixture(name);
    c = gfCompile(text.c_str(), error, nullptr);
    EXPECT_NE(c, nullptr) << narrow(error);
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

#endif
