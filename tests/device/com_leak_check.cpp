/* com_leak_check.cpp - linked into the device and extension tests: after each test every
 * COM object, BSTR, task block and PIM database handle must be gone and COM uninitialised
 * as often as it was initialised. */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "qxdevice.h"

namespace {

class ComLeakCheck : public testing::EmptyTestEventListener {
  long objects_ = 0, strings_ = 0, blocks_ = 0, depth_ = 0, dbs_ = 0;
  void OnTestStart(const testing::TestInfo&) override {
    objects_ = qx_com_live_objects();
    strings_ = qx_com_live_strings();
    blocks_ = qx_com_live_task_blocks();
    depth_ = qx_com_init_depth();
    dbs_ = qx_pim_open_databases();
  }
  void OnTestEnd(const testing::TestInfo& info) override {
    long objects = qx_com_live_objects() - objects_, strings = qx_com_live_strings() - strings_,
         blocks = qx_com_live_task_blocks() - blocks_, depth = qx_com_init_depth() - depth_,
         dbs = qx_pim_open_databases() - dbs_;
    if (!objects && !strings && !blocks && !depth && !dbs) return;
    std::fprintf(stderr,
                 "COM LEAK in %s.%s: %ld object(s), %ld BSTR(s), %ld task block(s), COM depth %+ld, %ld "
                 "database handle(s)\n",
                 info.test_suite_name(), info.name(), objects, strings, blocks, depth, dbs);
    std::fflush(stderr);
    std::_Exit(1);
  }
};

const bool installed = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new ComLeakCheck);
  return true;
}();

}  // namespace
