/* test_architecture_page.cpp - docs/architecture.md: its seam table is the seam list of the
 * engine's wiring (api/wiring.h) as rendered here (QX_REGENERATE_DOCS=1 rewrites it), and
 * every file the page names exists. */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "api/wiring.h"
#include "page.h"

namespace {

const char kPage[] = "architecture.md";
const char kOpen[] = "<!-- seams: generated from the rows of engine/api/wiring.cpp -->\n";

/* The table: one line per row, the rows of one hook together in the order the hook first
 * appears; a hook's later rows leave its cell empty. */
std::string render_seam_table() {
  std::string table = "| Seam (declared in) | Entries | Filled by |\n|---|---|---|\n";
  std::vector<bool> done(gfSeamCount, false);
  auto bare = [](const char* name) {
    return std::string(name).substr(0, std::string(name).find('.'));
  };
  for (int i = 0; i < gfSeamCount; i++) {
    if (done[i]) continue;
    std::string hook = bare(gfSeams[i].name);
    bool first = true;
    for (int j = i; j < gfSeamCount; j++) {
      if (done[j] || bare(gfSeams[j].name) != hook) continue;
      done[j] = true;
      std::string cell = first ? "`" + hook + "` (" + gfSeams[j].declared_in + ")" : "";
      table += "| " + cell + " | " + gfSeams[j].carries + " | " + gfSeams[j].filled_by +
               (gfSeams[j].install ? "" : ", at run time (optional)") + " |\n";
      first = false;
    }
  }
  return table;
}

TEST(ArchitecturePage, SeamTableIsTheSeamList) {
  std::string page = docs::read_page(kPage);
  ASSERT_FALSE(page.empty());
  size_t open = page.find(kOpen);
  ASSERT_NE(open, std::string::npos) << "docs/" << kPage << " has no line " << kOpen;
  size_t begin = open + sizeof kOpen - 1, end = page.find(docs::marker_close(), begin);
  ASSERT_NE(end, std::string::npos) << "the seam table has no closing " << docs::marker_close();
  std::string table = render_seam_table();
  if (page.compare(begin, end - begin, table) == 0) return;
  const char* flag = getenv("QX_REGENERATE_DOCS");
  if (flag && std::string(flag) == "1") {
    page.replace(begin, end - begin, table);
    ASSERT_TRUE(docs::write_page(kPage, page));
    ADD_FAILURE() << "rewrote the seam table of docs/" << kPage
                  << "; review the difference and commit it, then run the tests again";
    return;
  }
  ADD_FAILURE() << "docs/" << kPage << ": the seam table differs from the seam list of "
                << "engine/api/wiring.cpp. Rewrite it with QX_REGENERATE_DOCS=1 "
                << "build/test/tests/docs/test_docs --gtest_filter=ArchitecturePage.*\n"
                << "The list renders as:\n" << table;
}

/* Each path the page names in backquotes (a word with a '/' or a file ending) is a file or
 * folder of the repository, named from the root or from any folder down to it (a header from
 * engine/ or include/, a file beside the folder a paragraph speaks of), so that a file moved
 * or renamed shows. */
TEST(ArchitecturePage, NamesOnlyFilesThatExist) {
  std::string page = docs::read_page(kPage);
  const std::filesystem::path root = std::filesystem::path(QX_DOCS).parent_path();
  std::vector<std::string> files;         /* "/" + each path under the root */
  for (auto e = std::filesystem::recursive_directory_iterator(root);
       e != std::filesystem::recursive_directory_iterator(); ++e) {
    std::string name = e->path().filename().string();
    if (e->is_directory() && (name == "build" || name[0] == '.' || name == "node_modules")) {
      e.disable_recursion_pending();
      continue;
    }
    files.push_back("/" + std::filesystem::relative(e->path(), root).string());
  }
  static const std::regex quoted(R"(`([A-Za-z0-9_./-]+)`)"),
      file_name(R"([\w-]+\.(cpp|h|md|sh|js|jst))");
  std::string missing;
  for (std::sregex_iterator m(page.begin(), page.end(), quoted), end; m != end; ++m) {
    std::string path = (*m)[1];
    if (path.find('/') == std::string::npos && !std::regex_match(path, file_name)) continue;
    while (!path.empty() && path.back() == '/') path.pop_back();
    if (path.find_first_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos) continue;  /* ./ */
    bool found = false;
    const std::string tail = "/" + path;
    for (const std::string& file : files)
      found = found || (file.size() >= tail.size() &&
                        file.compare(file.size() - tail.size(), std::string::npos, tail) == 0);
    if (!found) missing += " " + path;
  }
  EXPECT_EQ(missing, "") << "docs/" << kPage << " names files that do not exist";
}

}  // namespace
