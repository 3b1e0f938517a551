/* syngen_support.h - what the tests of syntax generation share: compiling a generated text
 * and writing it back. */
#ifndef QX_TESTS_PROPS_SYNGEN_SUPPORT_H
#define QX_TESTS_PROPS_SYNGEN_SUPPORT_H

#include <gtest/gtest.h>

#include <string>

#include "props/props.h"
#include "support/text.h"
#include "syntax/syntax.h"

/* Compiles a text and writes it back; "" with a failure when it does not compile. */
inline std::string compile_and_write(const std::string& text) {
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  std::u16string wide = widen(text);
  GFControl* c = gfCompile(wide.c_str(), error, nullptr);
  if (!c) {
    ADD_FAILURE() << "does not compile: " << narrow(error) << "\n" << text;
    return "";
  }
  VM_HEAP out = vm_heap_create(0);
  GFDescribeContext d{};
  d.scratch_heap = d.out_heap = out;
  d.control = c;
  EXPECT_EQ(gfGenerateSyntax(&d), 0);
  std::string s = d.text ? narrow(d.text) : "";
  vm_heap_destroy(out);
  gfFreeControl(c);
  return s;
}

#endif
