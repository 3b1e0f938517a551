/* test_wiring.cpp - the loaded library's seams: the entries it leaves empty are exactly those
 * its wiring list marks optional, and running the list again chains no hook to itself. The
 * entries of each seam record are read from its declaration, so a new entry is checked too. */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "api/api.h"
#include "data/data.h"
#include "data/query.h"
#include "data/reports.h"
#include "expr/expr.h"
#include "model/events.h"
#include "model/model.h"
#include "support/text.h"
#include "syntax/attr_tables.h"
#include "syntax/syntax.h"
#include "view/paint.h"
#include "view/services.h"
#include "view/view.h"

namespace {

/* The entry names of seam record `record` declared in engine header `header`, in order: the
 * declarator of each member (a function pointer's name inside "(*name)"). */
std::vector<std::string> record_entries(const std::string& header, const std::string& record) {
  std::ifstream in(std::string(QX_ENGINE) + "/" + header);
  std::stringstream text;
  text << in.rdbuf();
  std::string source = std::regex_replace(text.str(), std::regex(R"(/\*[\s\S]*?\*/|//[^\n]*)"), " ");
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

/* Adds "Record.entry" for each entry of record that is empty, or, with defaults, still the
 * lower layer's own default (nothing installed over it). */
template <class Record>
void add_empty_entries(std::set<std::string>* empty, const char* header, const char* name,
                       const Record& record, const Record* defaults = nullptr) {
  std::vector<std::string> entries = record_entries(header, name);
  ASSERT_EQ(entries.size() * sizeof(void*), sizeof(Record))
      << name << " in " << header << ": each entry must be one function pointer";
  std::vector<void*> words(entries.size()), default_words(entries.size(), nullptr);
  std::memcpy(words.data(), &record, sizeof(Record));
  if (defaults) std::memcpy(default_words.data(), defaults, sizeof(Record));
  for (size_t i = 0; i < entries.size(); i++)
    if (words[i] == default_words[i]) empty->insert(std::string(name) + "." + entries[i]);
}

template <class Fn>
bool filled(Fn fn) { return fn != nullptr; }

std::set<std::string> empty_entries() {
  std::set<std::string> empty;
  add_empty_entries(&empty, "view/view.h", "GFWindowSeam", *gfGetWindowSeam());
  add_empty_entries(&empty, "data/reports.h", "GFSavedChildSeam", *gfGetSavedChildSeam());
  add_empty_entries(&empty, "data/reports.h", "GFNestedWindowSeam", *gfGetNestedWindowSeam());
  GFViewSeam installed = *gfGetViewSeam();   /* over the expression layer's defaults */
  gfSetViewSeam(nullptr);
  GFViewSeam defaults = *gfGetViewSeam();
  gfSetViewSeam(&installed);
  add_empty_entries(&empty, "expr/expr.h", "GFViewSeam", installed, &defaults);

  WNDPROC listbox, statics, richtext;
  gfGetClassProcs(&listbox, &statics, &richtext);
  VmTransReleaseHook release = vm_trans_set_release_hook(nullptr);   /* read, then put back */
  vm_trans_set_release_hook(release);
  const struct {
    const char* name;
    bool filled;
  } hooks[] = {
      {"gfSetNoteHook", filled(gfGetNoteHook())},
      {"gfSetMessageBoxHook", filled(gfGetMessageBoxHook())},
      {"gfSetDetachHook", filled(gfGetDetachHook())},
      {"vm_trans_set_release_hook", filled(release)},
      {"gfExprDescribe", filled(gfExprDescribe)},
      {"gfExprEditorText", filled(gfExprEditorText)},
      {"gfExprLookupDisplay", filled(gfExprLookupDisplay)},
      {"gfCriteriaDialogHook", filled(gfCriteriaDialogHook)},
      {"gfSetAcceptEditHook", filled(gfGetAcceptEditHook())},
      {"gfSetQueryModeHook", filled(gfGetQueryModeHook())},
      {"gfSetNestedLoader", filled(gfGetNestedLoader())},
      {"gfSetLibraryLoader", filled(gfGetLibraryLoader())},
      {"gfSetStorageDefinitionLoader", filled(gfGetStorageDefinitionLoader())},
      {"gfSetNestedCriteriaHook", filled(gfGetNestedCriteriaHook())},
      {"gfSetControlFreeHook", filled(gfGetControlFreeHook())},
      {"gfSetAcceptTextHook", filled(gfGetAcceptTextHook())},
      {"gfSetRefreshEditHook", filled(gfGetRefreshEditHook())},
      {"gfSetEditorPlaceHook", filled(gfGetEditorPlaceHook())},
      {"gfSetDefinitionLoader", filled(gfGetDefinitionLoader())},
      {"gfSetPrintPump", filled(gfGetPrintPump())},
      {"gfSetClassProcs.listbox", filled(listbox)},
      {"gfSetClassProcs.static", filled(statics)},
      {"gfSetClassProcs.richtext", filled(richtext)},
  };
  for (const auto& hook : hooks)
    if (!hook.filled) empty.insert(hook.name);
  for (const GFObjectTypeDesc& type : gfObjectTypes)
    if (!gfObjectPainters[type.type]) empty.insert("painter of " + narrow(type.keyword));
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
  EXPECT_EQ(forgotten, "") << "left empty but not marked optional in engine/api/wiring.cpp";
  EXPECT_EQ(stale, "") << "marked optional but installed (or no such entry)";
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
