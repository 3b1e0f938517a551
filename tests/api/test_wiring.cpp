/* test_wiring.cpp - the seam list (api/wiring.h) against the loaded library and the engine's
 * headers: once the library has loaded, the entries left empty are exactly those marked
 * optional; every hook a lower layer declares is a row of the list, declared where the row
 * says; and running the wiring again chains no hook to itself. The entries of each seam record
 * are read from its declaration, so a new entry is checked too. */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/api.h"
#include "api/wiring.h"
#include "data/data.h"
#include "expr/expr.h"
#include "model/model.h"
#include "support/text.h"
#include "syntax/attr_tables.h"
#include "syntax/syntax.h"
#include "view/paint.h"
#include "view/view.h"

namespace {

/* The text of a header with its comments blanked: an engine header by its path under engine/,
 * a platform header by its name under include/. */
std::string header_code(const std::string& header) {
  std::ifstream in(std::string(QX_ENGINE) + "/" + header);
  if (!in) in.open(std::string(QX_INCLUDE) + "/" + header);
  std::stringstream text;
  text << in.rdbuf();
  return std::regex_replace(text.str(), std::regex(R"(/\*[\s\S]*?\*/|//[^\n]*)"), " ");
}

/* The entry names of seam record `record` declared in `header`, in order: the declarator of
 * each member (a function pointer's name inside "(*name)"); empty when there is no such
 * record. */
std::vector<std::string> record_entries(const std::string& header, const std::string& record) {
  std::string source = header_code(header);
  size_t begin = source.find("struct " + record + " {");
  if (begin == std::string::npos) return {};
  begin = source.find('{', begin) + 1;
  std::string body = source.substr(begin, source.find("};", begin) - begin);
  std::vector<std::string> names;
  std::stringstream declarations(body);
  static const std::regex pointer_name(R"(\(\s*\*\s*(\w+)\s*\))"), last_name(R"((\w+)\s*$)");
  for (std::string d; std::getline(declarations, d, ';');) {
    std::smatch m;
    if (std::regex_search(d, m, pointer_name) || std::regex_search(d, m, last_name))
      names.push_back(m[1]);
  }
  return names;
}

/* The names of the words a row's getter answers: the row's name for a single hook, the
 * record's entries for a seam record, the object types' keywords for the painter table. */
std::vector<std::string> entry_names(const GFSeam& seam) {
  if (seam.words == 1) return {seam.name};
  std::vector<std::string> names(seam.words);
  if (std::string(seam.name) == "gfObjectPainters") {
    for (const GFObjectTypeDesc& type : gfObjectTypes)
      if (type.type >= 0 && type.type < seam.words)
        names[type.type] = std::string(seam.name) + "." + narrow(type.keyword);
    return names;
  }
  std::vector<std::string> entries = record_entries(seam.declared_in, seam.name);
  EXPECT_EQ(entries.size(), (size_t)seam.words)
      << seam.name << " in " << seam.declared_in << ": each entry must be one function pointer";
  for (size_t i = 0; i < entries.size() && i < names.size(); i++)
    names[i] = std::string(seam.name) + "." + entries[i];
  return names;
}

/* The entries of the list left empty now: a word still null, or, for the view seam, still the
 * expression layer's own default (nothing installed over it). */
std::set<std::string> empty_entries() {
  GFViewSeam installed = *gfGetViewSeam();
  gfSetViewSeam(nullptr);
  const GFViewSeam view_defaults = *gfGetViewSeam();
  gfSetViewSeam(&installed);

  std::set<std::string> empty, seen;
  for (int i = 0; i < gfSeamCount; i++) {
    const GFSeam& seam = gfSeams[i];
    if (!seen.insert(seam.name).second) continue;      /* a record filled by several rows */
    std::vector<std::string> names = entry_names(seam);
    std::vector<const void*> words(seam.words), defaults(seam.words, nullptr);
    std::memcpy(words.data(), seam.get(), seam.words * sizeof(void*));
    if (std::string(seam.name) == "GFViewSeam")
      std::memcpy(defaults.data(), &view_defaults, sizeof view_defaults);
    for (int w = 0; w < seam.words; w++)
      if (!names[w].empty() && words[w] == defaults[w]) empty.insert(names[w]);
  }
  return empty;
}

TEST(Wiring, TheLoadedLibraryLeavesEmptyOnlyTheEntriesMarkedOptional) {
  std::set<std::string> optional(gfOptionalSeamEntries, gfOptionalSeamEntries + gfOptionalSeamEntryCount);
  ASSERT_EQ(optional.size(), (size_t)gfOptionalSeamEntryCount) << "an entry is marked twice";
  std::set<std::string> empty = empty_entries();
  ASSERT_FALSE(HasFailure());
  std::string forgotten, stale;
  for (const std::string& entry : empty)
    if (!optional.count(entry)) forgotten += " " + entry;
  for (const std::string& entry : optional)
    if (!empty.count(entry)) stale += " " + entry;
  EXPECT_EQ(forgotten, "") << "left empty: no row of engine/api/wiring.cpp installs it, and it "
                              "is not marked optional there";
  EXPECT_EQ(stale, "") << "marked optional but installed (or no such entry)";
  /* a hook that a host fills is marked optional; a record's rows without an installer show
   * as the entries left empty */
  for (int i = 0; i < gfSeamCount; i++)
    EXPECT_TRUE(gfSeams[i].install || (gfSeams[i].words == 1 && optional.count(gfSeams[i].name)))
        << gfSeams[i].name << " (" << gfSeams[i].carries << "): no installer, not optional";
}

/* Hooks of the lower layers that are no seam between layers: a layer fills them for itself,
 * or only tests and benchmarks do. */
const std::set<std::string> kNotSeams = {
    "gfSetGroupBreakSource",              /* tests and benchmarks lay out group breaks */
    "gfSetObjectResourceRelease",         /* the view's painters, for the view's caches */
    "gfSetAnimationImageRelease",
    "gfDescribeAggregates",               /* props' own, which tests replace */
    "gfScriptModify",
};

/* Each hook the headers of the layers below the C interface declare (a setter taking a
 * function pointer or a seam record, a function-pointer variable, a seam record) is named by
 * a row; each row's hook is declared in the header the row gives. */
TEST(Wiring, EveryHookOfTheLowerLayersIsARowOfTheList) {
  std::set<std::string> names, setters;
  for (int i = 0; i < gfSeamCount; i++) {
    const GFSeam& seam = gfSeams[i];
    std::string code = header_code(seam.declared_in);
    ASSERT_FALSE(code.empty()) << seam.declared_in << " (row " << seam.name << ") not found";
    EXPECT_TRUE(std::regex_search(code, std::regex("\\b" + std::string(seam.setter) + "\\b")))
        << seam.setter << " is not declared in " << seam.declared_in;
    std::string bare = std::string(seam.name).substr(0, std::string(seam.name).find('.'));
    EXPECT_TRUE(std::regex_search(code, std::regex("\\b" + bare + "\\b")))
        << bare << " is not declared in " << seam.declared_in;
    names.insert(bare);
    setters.insert(seam.setter);
  }

  std::vector<std::string> headers;
  for (const char* folder : {"model", "expr", "data", "syntax", "view", "edit", "props", "store",
                             "print", "html"}) {
    std::string list = std::string(QX_ENGINE) + "/" + folder;
    for (const auto& entry : std::filesystem::directory_iterator(list))
      if (entry.path().extension() == ".h")
        headers.push_back(std::string(folder) + "/" + entry.path().filename().string());
  }
  /* The declarations, each up to its ';' or '{' (a record's head), kept when they may be a
   * hook's: the regular expressions then read short texts. */
  std::vector<std::string> declarations;
  std::string all;
  for (const std::string& header : headers) {
    std::string code = header_code(header);
    all += code;
    size_t from = 0;
    for (size_t at; (at = code.find_first_of(";{", from)) != std::string::npos; from = at + 1) {
      std::string d = code.substr(from, at + 1 - from);
      if (d.find("typedef") != std::string::npos || d.find("using") != std::string::npos ||
          d.find("gfSet") != std::string::npos || d.find("extern") != std::string::npos ||
          d.find("Seam") != std::string::npos)
        declarations.push_back(d);
    }
  }
  std::set<std::string> pointer_types, records;
  static const std::regex pointer_typedef(R"(typedef[^;{}]*\(\s*\*\s*(\w+)\s*\)\s*\()"),
      pointer_using(R"(using\s+(\w+)\s*=[^;{}]*\(\s*\*\s*\)\s*\()"),
      seam_record(R"(struct\s+(GF\w*Seam)\s*\{)");
  std::smatch m;
  for (const std::string& d : declarations) {
    if (std::regex_search(d, m, pointer_typedef) || std::regex_search(d, m, pointer_using))
      pointer_types.insert(m[1]);
    if (std::regex_search(d, m, seam_record)) records.insert(m[1]);
  }

  std::string missing;
  for (const std::string& record : records)
    if (!names.count(record)) missing += " " + record;
  static const std::regex setter(
      R"(\bvoid\s+(gfSet\w+)\s*\(\s*(?:const\s+)?(\w+)\s*\*?\s*\w*\s*\)\s*;)"),
      variable(R"(\bextern\s+(\w+)\s+(gf\w+)\s*;)");
  for (const std::string& d : declarations) {
    if (std::regex_search(d, m, setter)) {
      std::string name = m[1], type = m[2];
      if (records.count(type) || !pointer_types.count(type)) continue;   /* records by name */
      if (!setters.count(name) && !kNotSeams.count(name)) missing += " " + name;
    } else if (std::regex_search(d, m, variable) && pointer_types.count(m[1]) &&
               !setters.count(m[2]) && !kNotSeams.count(m[2])) {
      missing += " " + std::string(m[2]);
    }
  }
  EXPECT_EQ(missing, "") << "hooks no row of the seam list (engine/api/wiring.cpp) names";
  for (const std::string& name : kNotSeams)
    EXPECT_NE(all.find(name), std::string::npos) << name << " is gone: take it off kNotSeams";
}

/* A second run (a host attaching again) must keep each hook as it was: a chained hook that
 * installed itself again would call itself for ever. */
TEST(Wiring, RunningTheListAgainChangesNoHook) {
  const GFWindowSeam window = *gfGetWindowSeam();
  const GFViewSeam view = *gfGetViewSeam();
  const GFRowsChangedFn rows_changed = gfRowsChangedHook;
  gfWireEngine();
  EXPECT_EQ(std::memcmp(&window, gfGetWindowSeam(), sizeof window), 0);
  EXPECT_EQ(std::memcmp(&view, gfGetViewSeam(), sizeof view), 0);
  EXPECT_EQ(gfRowsChangedHook, rows_changed);

  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(u"release 9;\ndetail(height=20)\n"
                                 u"table(column=(type=char(10) name=name dbname=\"name\"))\n",
                                 error, nullptr);
  ASSERT_NE(control, nullptr) << narrow(error);
  gfRowsChangedHook(control, GF_ROWS_SORTED);   /* each upkeep runs once and returns */
  gfFreeControl(control);
}

}  // namespace
