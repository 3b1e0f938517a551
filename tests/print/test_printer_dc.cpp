/* test_printer_dc.cpp - the printer device context other subsystems measure with: the
 * control's named printer from the profile's "devices" section or the default printer, the
 * print file as its port, and the set-up's settings only for the printer they name. */
#include <gtest/gtest.h>

#include <string>


#include "print/print.h"
#include "qxvm25_print.h"
#include "support/temp.h"
#include "support/text.h"
#include "syntax/syntax.h"

namespace {

struct PrinterDC : testing::Test {
  GFControl* control = nullptr;
  /* A profile directory of this test's own: ctest runs the tests of this file at the same
   * time, and one rewriting another's win.ini makes its printers vanish. */
  std::string dir = test_own_dir();

  void SetUp() override {
    WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
    control = gfCompile(u"release 9; gridform(units=1) detail(height=20)\n"
                        u"table(column=(type=long name=id dbname=\"id\"))\n",
                        error, nullptr);
    ASSERT_NE(control, nullptr) << narrow(error);
    ASSERT_EQ(vm_profile_set_directory(dir.c_str()), 1);
    vm_profile_write_string(u"devices", u"Office", u"laser, LPT1:", u"win.ini");
    vm_profile_write_string(u"devices", u"Bare", u"laser", u"win.ini");
    vm_profile_write_string(u"devices", u"Short", u"ink,", u"win.ini");
    VmPrintSetup setup{};
    setup.available = 1;
    setup.devmode.dmFields = DM_PRINTQUALITY;
    setup.devmode.dmPrintQuality = 200;
    lstrcpyW(setup.devmode.dmDeviceName, u"PDF");
    vm_pdc_set_setup(&setup);
  }
  void TearDown() override {
    if (control) gfFree(control);
    vm_profile_set_directory(nullptr);
    vm_pdc_set_setup(nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  WCHAR* heap_text(const std::u16string& text) {
    auto* copy = (WCHAR*)vm_mem_alloc(control->heap, (text.size() + 1) * sizeof(WCHAR), control->group);
    std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
    return copy;
  }
  std::string name(int which) {
    return control->printer_names[which] ? narrow(control->printer_names[which]) : "(none)";
  }
};

/* The names kept, and the resolution that shows whether the set-up's settings were used
 * (200 dpi: they name this printer; 300: the printer's own default). */
TEST_F(PrinterDC, NamesPortAndSettingsByPrinter) {
  struct Case {
    const char16_t* printer;   /* PRINTER; NULL: the default printer */
    const char16_t* file;      /* print.filename; NULL none */
    const char* driver;
    const char* device;
    const char* port;
    int dpi;
  } cases[] = {
      {nullptr, nullptr, "pdf", "PDF", "PDF:", 200},
      {nullptr, u"out.pdf", "pdf", "PDF", "out.pdf", 200},
      {u"Office", nullptr, "laser", "Office", "LPT1:", 300},
      {u"Short", u"", "ink", "Short", "", 300},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printer ? narrow(c.printer) : "default");
    control->printer = c.printer ? heap_text(c.printer) : nullptr;
    control->print_file_name = c.file ? heap_text(c.file) : nullptr;
    HDC dc = gfPrinterDC(control, 0);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(name(0), c.driver);
    EXPECT_EQ(name(1), c.device);
    EXPECT_EQ(name(2), c.port);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), c.dpi);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    DeleteDC(dc);
  }
}

TEST_F(PrinterDC, UnknownPrinterOrNoneGivesNoDeviceContext) {
  control->printer = heap_text(u"Office");
  HDC dc = gfPrinterDC(control, 0);
  ASSERT_NE(dc, nullptr);
  DeleteDC(dc);
  for (const char16_t* printer : {u"Nowhere", u"Bare"}) {
    control->printer = heap_text(printer);
    EXPECT_EQ(gfPrinterDC(control, 0), nullptr) << narrow(printer);
    EXPECT_EQ(name(0), "(none)") << "the previous names are not kept";
  }
  control->printer = nullptr;
  VmPrintSetup none{};
  vm_pdc_set_setup(&none);
  EXPECT_EQ(gfPrinterDC(control, 0), nullptr);
  gfPrinterNamesFree(control);
}

}  // namespace
