/* test_templates.cpp - the template engine: body and sections as docs/templates.md draws
 * them, placeholders answered or kept, and fresh numbers. */
#include <gtest/gtest.h>

#include <string>

#include "qxvm25.h"
#include "support/text.h"

namespace {

int append(void* output, const WCHAR* text, int32_t n) {
  static_cast<std::u16string*>(output)->append(text, (size_t)n);
  return 1;
}

/* Knows $1 (the row) and $N (a name). */
int lookup(void*, WCHAR name, const VmTemplateSink* sink) {
  if (name == u'1') return sink->append(sink->output, u"7", 1);
  if (name == u'N') return sink->append(sink->output, u"amount", 6);
  return 0;
}

const char16_t* const kTemplate =
    u"head $1\r\n"
    u"$section RegionEvents\r\n"
    u" onClick=\"f($1, '$N')\"\r\n"
    u"$end\r\n"
    u"lost\r\n"
    u"$section Cost\n"
    u"$$5 $Q$\n";

TEST(Templates, BodySectionsAndPlaceholders) {
  VmTemplate* engine = vm_template_create();
  ASSERT_NE(engine, nullptr);
  VmTemplateContext context{lookup, nullptr};
  const struct {
    const char16_t* section;   /* nullptr: the body */
    int answer;
    std::string out;
  } cases[] = {
      {nullptr, 1, "head 7\r\n"},
      {u"RegionEvents", 1, " onClick=\"f(7, 'amount')\"\r\n"},
      {u"Cost", 1, "$5 $Q$\n"},
      {u"cost", 2, ""},
      {u"Missing", 2, ""},
  };
  for (const auto& c : cases) {
    std::u16string out;
    VmTemplateSink sink{append, &out};
    int answer = c.section ? engine->ops->expand_section(engine, kTemplate, c.section, &sink, &context)
                           : engine->ops->expand_template(engine, kTemplate, &sink, &context);
    EXPECT_EQ(answer, c.answer) << narrow(c.section);
    EXPECT_EQ(narrow(out), c.out) << narrow(c.section);
  }
  std::u16string out;
  VmTemplateSink sink{append, &out};
  EXPECT_EQ(engine->ops->expand_template(engine, nullptr, &sink, &context), 1);
  EXPECT_EQ(engine->ops->expand_section(engine, kTemplate, u"RegionEvents", &sink, nullptr), 1);
  EXPECT_EQ(narrow(out), " onClick=\"f($1, '$N')\"\r\n");
  vm_template_free(engine);
}

TEST(Templates, FreshNumbersDiffer) {
  uint32_t a = vm_new_id_2735(), b = vm_new_id_2735();
  EXPECT_NE(a, 0u);
  EXPECT_NE(a, b);
}

}  // namespace
