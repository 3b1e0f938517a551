/* test_templates.cpp - the template engine: sections found by name, variables, options
 * inside a line and around lines (nested), and fresh numbers. */
#include <gtest/gtest.h>

#include <string>

#include "qxvm25.h"
#include "support/text.h"

namespace {

int append(void* output, const WCHAR* text, int32_t n) {
  static_cast<std::u16string*>(output)->append(text, (size_t)n);
  return 1;
}

/* Variables R (the row) and G (a name); options ON and INPUTFORM are on. */
const WCHAR* variable(void*, WCHAR name) {
  if (name == u'R') return u"7";
  if (name == u'G') return u"amount";
  return nullptr;
}
int option(void*, const WCHAR* name, int32_t n) {
  std::u16string o(name, (size_t)n);
  return o == u"ON" || o == u"INPUTFORM";
}

const char16_t* const kTemplate =
    u"commentary $R\r\n"
    u"#s RegionEvents\r\n"
    u" onClick=\"f($R, '$G')\"#if OFF  never#eif#if ON  kept#eif\r\n"
    u"#es RegionEvents ends\r\n"
    u"#s Blocks\n"
    u"a\n"
    u"#ifdef INPUTFORM\n"
    u"b $$1 $#x $Z.\n"
    u"#ifdef OFF\n"
    u"c\n"
    u"#endif\n"
    u"d\n"
    u"#endif\n"
    u"e #x\n"
    u"#es\n"
    u"#s Inline x$R#es";

TEST(Templates, SectionsVariablesAndOptions) {
  VmTemplate* engine = vm_template_create();
  ASSERT_NE(engine, nullptr);
  VmTemplateContext context{option, variable, nullptr};
  const struct {
    const char16_t* section;
    int answer;
    std::string out;
  } cases[] = {
      {u"RegionEvents", 1, " onClick=\"f(7, 'amount')\" kept\r\n"},
      {u"Blocks", 1, "a\nb $1 #x .\nd\ne #x\n"},
      {u"Inline", 1, "x7"},
      {u"regionevents", 2, ""},
      {u"Missing", 2, ""},
  };
  for (const auto& c : cases) {
    std::u16string out;
    VmTemplateSink sink{append, &out};
    EXPECT_EQ(engine->ops->expand_section(engine, kTemplate, c.section, &sink, &context), c.answer)
        << narrow(c.section);
    EXPECT_EQ(narrow(out), c.out) << narrow(c.section);
  }
  std::u16string out;
  VmTemplateSink sink{append, &out};
  EXPECT_EQ(engine->ops->expand_template(engine, u"[$R#if OFF x#eif]", &sink, &context), 1);
  EXPECT_EQ(engine->ops->expand_template(engine, nullptr, &sink, &context), 1);
  EXPECT_EQ(engine->ops->expand_section(engine, kTemplate, u"Inline", &sink, nullptr), 1);
  EXPECT_EQ(narrow(out), "[7]x");
  vm_template_free(engine);
}

/* One engine over two texts in turn: each text's sections are its own, and of two sections
 * with one name the first is written. */
TEST(Templates, EachTextHasItsOwnSections) {
  VmTemplate* engine = vm_template_create();
  const std::u16string first = u"#s A\none\n#es\n#s A\nsecond A\n#es\n#s B\nb1\n#es\n";
  const std::u16string second = u"#s B\nb2\n#es\n";
  auto expand = [&](const std::u16string& text, const char16_t* section) {
    std::u16string out;
    VmTemplateSink sink{append, &out};
    int answer = engine->ops->expand_section(engine, text.c_str(), section, &sink, nullptr);
    return std::to_string(answer) + ":" + narrow(out);
  };
  EXPECT_EQ(expand(first, u"A"), "1:one\n");
  EXPECT_EQ(expand(second, u"B"), "1:b2\n");
  EXPECT_EQ(expand(second, u"A"), "2:");
  EXPECT_EQ(expand(first, u"B"), "1:b1\n");
  vm_template_free(engine);
}

TEST(Templates, FreshNumbersDiffer) {
  uint32_t a = vm_new_id_2735(), b = vm_new_id_2735();
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
}

}  // namespace
