/* print_fixture.h - the fixture of the print tests: a Gridform window whose printer is the
 * stand-in's PDF printer writing to a file of the test's own, removed afterwards. */
#ifndef PRINT_PRINT_FIXTURE_H
#define PRINT_PRINT_FIXTURE_H

#include <cstdio>
#include <string>

#include "../view/window_fixture.h"
#include "qxvm25_print.h"
#include "support/temp.h"

struct PdfPrintTest : WindowTest {
  std::string pdf;

  explicit PdfPrintTest(const char* file) : pdf(test_own_dir() + file) {}
  /* No control yet: each test compiles its own definition. */
  void SetUp() override {
    WindowTest::SetUp();
    gfFree(control);
    control = nullptr;
    VmPrintSetup setup{};
    setup.available = 1;
    lstrcpyW(setup.devmode.dmDeviceName, u"PDF");
    setup.output = pdf.c_str();
    vm_pdc_set_setup(&setup);
  }
  void TearDown() override {
    vm_pdc_set_setup(nullptr);
    std::remove(pdf.c_str());
    WindowTest::TearDown();
  }
};

#endif
