/* test_syntax_page.cpp - docs/syntax.md: its attribute tables are the descriptor rows as
 * the generator renders them (QX_REGENERATE_DOCS=1 rewrites them), the keywords of the
 * statements it describes by hand are all there, and every example compiles and shows the
 * values the engine gives. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "attr_doc.h"
#include "examples.h"
#include "model/keywords.h"
#include "page.h"
#include "support/text.h"

namespace {

const char kPage[] = "syntax.md";

bool regenerating() {
  const char* flag = getenv("QX_REGENERATE_DOCS");
  return flag && std::string(flag) == "1";
}

TEST(SyntaxPage, AttributeTablesAreTheDescriptorRows) {
  std::string page = docs::read_page(kPage);
  ASSERT_FALSE(page.empty());
  std::vector<docs::AttrTable> tables = docs::renderAttributeTables();
  std::string drifted, added;
  for (const docs::AttrTable& table : tables) {
    /* a value form the generator has no words for shows as its number */
    EXPECT_EQ(table.markdown.find("\"kind "), std::string::npos)
        << table.name << ": a row of a kind the generator does not name; extend attr_doc.cpp";
    docs::Region region = docs::find_region(page, table.name);
    if (region.begin == std::string::npos) {
      /* a table new to the page goes at its end, for the author to move */
      page += "\n### " + table.title + "\n\n" + docs::marker_open(table.name) + table.markdown +
              docs::marker_close();
      added += " [" + table.name + "]";
      continue;
    }
    if (page.compare(region.begin, region.end - region.begin, table.markdown) == 0) continue;
    page.replace(region.begin, region.end - region.begin, table.markdown);
    drifted += " [" + table.name + "]";
  }
  for (const std::string& name : docs::marker_names(page)) {
    bool known = false;
    for (const docs::AttrTable& table : tables) known = known || table.name == name;
    EXPECT_TRUE(known) << "docs/" << kPage << " has a table [" << name
                       << "] that no descriptor rows make any more: remove it";
  }
  if (regenerating()) {
    if (drifted.empty() && added.empty()) return;
    ASSERT_TRUE(docs::write_page(kPage, page));
    /* a rewritten page fails this run: the new text is reviewed and committed first */
    ADD_FAILURE() << "rewrote docs/" << kPage << " (changed:" << drifted << "; added:" << added
                  << "); review the difference and commit it, then run the tests again";
    return;
  }
  EXPECT_EQ(drifted + added, "")
      << "docs/" << kPage << ": the attribute tables differ from the descriptor rows (changed:"
      << drifted << "; missing:" << added
      << "). Rewrite them with QX_REGENERATE_DOCS=1 build/test/tests/docs/test_docs "
         "--gtest_filter=SyntaxPage.*";
}

/* The statements whose keywords have no descriptor rows are described by hand: each of
 * their keywords must be named in the page as `keyword`. */
TEST(SyntaxPage, NamesEveryKeywordOfTheHandWrittenStatements) {
  std::string page = docs::read_page(kPage);
  for (char& c : page) c = (char)tolower((unsigned char)c);
  const char16_t* described[] = {u"statement", u"table", u"table column", u"column types",
                                 u"argument types", u"detail", u"header", u"footer",
                                 u"summary", u"group", u"htmlgen", u"htmltable"};
  for (const char16_t* name : described) {
    const GFKeywordTableInfo* info = nullptr;
    for (int16_t i = 0; i < gfKeywordTableCount; i++)
      if (std::u16string(gfKeywordTables[i].name) == name) info = &gfKeywordTables[i];
    ASSERT_NE(info, nullptr) << narrow(name);
    for (int16_t i = 0; i < info->count; i++) {
      std::string word = narrow(info->entries[i].keyword);
      for (char& c : word) c = (char)tolower((unsigned char)c);
      EXPECT_NE(page.find("`" + word + "`"), std::string::npos)
          << "docs/" << kPage << " does not name `" << word << "` of the " << narrow(name)
          << " keywords";
    }
  }
}

/* A user who pastes an example into a file and renders it reads what it draws. */
TEST(SyntaxPage, EveryExampleDrawsReadably) {
  EXPECT_GT(docs::render_examples(kPage), 0);
}

TEST(SyntaxPage, EveryExampleRuns) {
  docs::ExampleCount count = docs::run_examples(kPage);
  EXPECT_GT(count.definitions, 0);
  EXPECT_GT(count.checks, 0);
}

}  // namespace
