/* test_expressions_page.cpp - docs/expressions.md: every function of the engine's function
 * table and every operator is described and used in an example, and every example gives
 * the value the page shows. */
#include <gtest/gtest.h>

#include <string>

#include "examples.h"
#include "expr/parser.h"
#include "page.h"
#include "support/text.h"

namespace {

const char kPage[] = "expressions.md";

std::string lower(std::string text) {
  for (char& c : text) c = (char)tolower((unsigned char)c);
  return text;
}

/* The text of the page's expression examples, lower case. */
std::string example_text(const std::string& page) {
  std::string text;
  for (const docs::Block& block : docs::fenced_blocks(page))
    if (block.info == "expression") text += lower(docs::joined(block));
  return text;
}

/* Whether name( stands in text as a call: not preceded by a letter, digit or '_'. */
bool calls(const std::string& text, const std::string& name) {
  for (size_t at = text.find(name + "("); at != std::string::npos; at = text.find(name + "(", at + 1))
    if (at == 0 || !(isalnum((unsigned char)text[at - 1]) || text[at - 1] == '_')) return true;
  return false;
}

TEST(ExpressionsPage, DescribesAndShowsEveryFunction) {
  std::string page = docs::read_page(kPage);
  ASSERT_FALSE(page.empty());
  std::string text = lower(page), examples = example_text(page);
  for (int16_t i = 0; i < gfExprFunctionCount; i++) {
    std::string name = lower(narrow(gfExprFunctionTable[i].keyword));
    EXPECT_NE(text.find("`" + name + "("), std::string::npos)
        << "docs/" << kPage << " does not describe " << name << "(...)";
    EXPECT_TRUE(calls(examples, name)) << "docs/" << kPage << " has no example of " << name;
  }
}

TEST(ExpressionsPage, DescribesEveryOperator) {
  std::string text = lower(docs::read_page(kPage));
  for (int16_t i = 0; i < gfExprOperatorCount; i++) {
    std::string op = lower(narrow(gfExprOperatorTable[i].keyword));
    EXPECT_NE(text.find("`" + op + "`"), std::string::npos)
        << "docs/" << kPage << " does not describe the operator " << op;
  }
}

TEST(ExpressionsPage, EveryExampleRuns) {
  docs::ExampleCount count = docs::run_examples(kPage);
  EXPECT_GT(count.definitions, 0);
  EXPECT_GT(count.checks, 0);
}

}  // namespace
