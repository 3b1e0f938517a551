/* services_check.cpp - linked into the view's test programs: the seams and hooks the engine
 * installs when it loads (and those a host or test installs) are process-wide, so a test
 * that swaps one must give back what it found, or every test after it in the same program
 * runs against another engine. After each test every seam below must be as the test found
 * it; a test that leaves one changed ends its program with a failure naming the seam. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/data.h"
#include "data/query.h"
#include "data/reports.h"
#include "expr/expr.h"
#include "model/events.h"
#include "model/model.h"
#include "syntax/syntax.h"
#include "view/paint.h"
#include "view/services.h"
#include "view/view.h"

namespace {

/* A seam's bytes as they are now: a hook's pointer, or a whole record of entries. */
template <typename T>
std::string bytes_of(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}
template <typename T>
std::string record_of(const T* record) {
  return record ? bytes_of(*record) : std::string();
}

struct Seam {
  const char* name;
  std::string (*read)();
};

const Seam seams[] = {
    {"window seam", [] { return record_of(gfGetWindowSeam()); }},
    {"view seam", [] { return record_of(gfGetViewSeam()); }},
    {"nested window seam", [] { return record_of(gfGetNestedWindowSeam()); }},
    {"saved child seam", [] { return record_of(gfGetSavedChildSeam()); }},
    {"detach hook", [] { return bytes_of(gfGetDetachHook()); }},
    {"note hook", [] { return bytes_of(gfGetNoteHook()); }},
    {"message box hook", [] { return bytes_of(gfGetMessageBoxHook()); }},
    {"accept edit hook", [] { return bytes_of(gfGetAcceptEditHook()); }},
    {"query mode hook", [] { return bytes_of(gfGetQueryModeHook()); }},
    {"nested loader", [] { return bytes_of(gfGetNestedLoader()); }},
    {"library loader", [] { return bytes_of(gfGetLibraryLoader()); }},
    {"storage definition loader", [] { return bytes_of(gfGetStorageDefinitionLoader()); }},
    {"nested criteria hook", [] { return bytes_of(gfGetNestedCriteriaHook()); }},
    {"control free hook", [] { return bytes_of(gfGetControlFreeHook()); }},
    {"print pump", [] { return bytes_of(gfGetPrintPump()); }},
    {"accept text hook", [] { return bytes_of(gfGetAcceptTextHook()); }},
    {"refresh edit hook", [] { return bytes_of(gfGetRefreshEditHook()); }},
    {"definition loader", [] { return bytes_of(gfGetDefinitionLoader()); }},
    {"editor place hook", [] { return bytes_of(gfGetEditorPlaceHook()); }},
};

class ServicesCheck : public testing::EmptyTestEventListener {
  std::vector<std::string> found_;

  void OnTestStart(const testing::TestInfo&) override {
    found_.clear();
    for (const Seam& s : seams) found_.push_back(s.read());
  }

  void OnTestEnd(const testing::TestInfo& info) override {
    for (size_t i = 0; i < found_.size(); i++) {
      if (seams[i].read() == found_[i]) continue;
      std::fprintf(stderr, "SEAM CHANGED in %s.%s: the %s is not as the test found it\n",
                   info.test_suite_name(), info.name(), seams[i].name);
      std::fflush(stderr);
      std::_Exit(1);
    }
  }
};

const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ServicesCheck);
  return true;
}();

}  // namespace
