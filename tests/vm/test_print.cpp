/* test_print.cpp - the virtual machine's printing services: the set-up and its printer
 * names, the dialogs' settable answer, the session's device context, and a document written
 * to the set-up's file with its title and copies, stopped by the abort procedure. */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "qxvm25_print.h"
#include "support/pdf.h"

namespace {

std::u16string u16(const WCHAR* s) { return s ? std::u16string(s) : std::u16string(u"(null)"); }

struct VmPrint : testing::Test {
  void TearDown() override {
    vm_pdc_end_session();
    vm_pdc_set_setup(nullptr);
    vm_pdc_set_dialog_answer(1);
  }
};

TEST_F(VmPrint, SetUpNamesThePrinterAndDialogsAnswerAsSet) {
  WCHAR buffer[300], *driver = nullptr, *device = nullptr, *port = nullptr;
  ASSERT_EQ(vm_get_default_printer(&driver, &device, &port, buffer, 300), 1);
  EXPECT_EQ(u16(driver), u"pdf");
  EXPECT_EQ(u16(device), u"PDF");
  EXPECT_EQ(u16(port), u"PDF:");
  EXPECT_EQ(vm_get_default_printer(&driver, &device, &port, buffer, 8), 0) << "no room for the port";
  EXPECT_EQ(u16(vm_pdc_get_devmode()->dmDeviceName), u"PDF");

  VmPrintDialog record{68, nullptr, 0x240000};
  EXPECT_EQ(vm_pdc_print_dialog(&record), 1) << "OK until told otherwise";
  vm_pdc_set_dialog_answer(0);
  EXPECT_EQ(vm_pdc_print_dialog(&record), 0);
  EXPECT_EQ(vm_pdc_setup_dialog(nullptr), 0);
  vm_pdc_set_dialog_answer(1);

  VmPrintSetup none{};
  vm_pdc_set_setup(&none);
  EXPECT_EQ(vm_print_available(), 0);
  EXPECT_EQ(vm_pdc_print_dialog(&record), 0) << "no printer to choose";
  EXPECT_EQ(vm_get_default_printer(&driver, &device, &port, buffer, 300), 0);
  EXPECT_EQ(vm_pdc_get_dc(), nullptr);
}

/* One device context per session, made from the set-up; the session's end deletes it and
 * forgets what the job set, but keeps the set-up. */
TEST_F(VmPrint, SessionKeepsOneDeviceContextOfTheSetUp) {
  VmPrintSetup a4{};
  a4.available = 1;
  a4.devmode.dmFields = DM_PAPERSIZE | DM_PRINTQUALITY;
  a4.devmode.dmPaperSize = DMPAPER_A4;
  a4.devmode.dmPrintQuality = 200;
  vm_pdc_set_setup(&a4);
  HDC dc = vm_pdc_get_dc();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(vm_pdc_get_dc(), dc);
  EXPECT_EQ(vm_pdc_get_device_caps(dc, LOGPIXELSX), 200);
  EXPECT_EQ(vm_pdc_get_device_caps(dc, PHYSICALWIDTH), 1654);
  vm_pdc_set_printer_dpi_x(200);
  vm_pdc_set_screen_dpi_y(96);
  vm_pdc_set_abort_mode(2);
  vm_pdc_set_orientation(0);
  EXPECT_EQ(vm_pdc_get_printer_dpi_x(), 200);
  EXPECT_EQ(vm_pdc_get_screen_dpi_y(), 96);
  EXPECT_EQ(vm_pdc_get_abort_mode(), 2);
  EXPECT_EQ(vm_pdc_get_orientation(), 0);
  vm_pdc_end_session();
  EXPECT_EQ(vm_pdc_get_printer_dpi_x(), 0);
  EXPECT_EQ(vm_pdc_get_screen_dpi_y(), 0);
  EXPECT_EQ(vm_pdc_get_abort_mode(), 0);
  EXPECT_EQ(vm_pdc_get_orientation(), 1);
  dc = vm_pdc_get_dc();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(vm_pdc_get_device_caps(dc, LOGPIXELSX), 200) << "the set-up outlives the session";
  EXPECT_TRUE(vm_pdc_delete_dc(dc));
  HDC next = vm_pdc_get_dc();
  EXPECT_NE(next, nullptr) << "a deleted session printer is made again";
  EXPECT_TRUE(vm_pdc_delete_dc(next));
}

int pagesBeforeStop = 0;
BOOL stop_after(HDC, int) { return --pagesBeforeStop > 0; }

/* The set-up's file receives the document; its name is the title, the copy count repeats
 * every page; an abort procedure answering 0 makes the page end fail, and aborting removes
 * the file. */
TEST_F(VmPrint, DocumentGoesToTheSetUpFileWithTitleAndCopies) {
  std::string pdf = testing::TempDir() + "vm_print.pdf";
  std::remove(pdf.c_str());
  VmPrintSetup setup{};
  setup.available = 1;
  setup.output = pdf.c_str();
  vm_pdc_set_setup(&setup);
  HDC dc = vm_pdc_get_dc();
  DOCINFOW doc{sizeof doc, u"Orders by region", nullptr, nullptr, 0};
  ASSERT_GT(vm_pdc_start_doc(dc, &doc), 0);
  EXPECT_TRUE(vm_pdc_set_copies(dc, 2));
  for (LPCWSTR text : {u"North", u"South"}) {
    ASSERT_GT(vm_pdc_start_page(dc), 0);
    RECT r{0, 0, 1000, 200};
    vm_pdc_draw_text(dc, text, -1, &r, DT_SINGLELINE);
    EXPECT_GT(vm_pdc_end_page(dc), 0);
  }
  EXPECT_GT(vm_pdc_end_doc(nullptr), 0) << "NULL: the session's printer";
  std::string info = run("pdfinfo '" + pdf + "' 2>/dev/null");
  if (info.empty()) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";
  EXPECT_EQ(pdf_field(info, "Title"), "Orders by region");
  EXPECT_EQ(pdf_field(info, "Pages"), "4");
  std::string text = run("pdftotext '" + pdf + "' - 2>/dev/null");
  EXPECT_EQ(text, "North\n\n\fNorth\n\n\fSouth\n\n\fSouth\n\n\f");

  std::remove(pdf.c_str());
  pagesBeforeStop = 2;
  vm_pdc_set_abort_proc(dc, stop_after);
  ASSERT_GT(vm_pdc_start_doc(dc, &doc), 0);
  EXPECT_TRUE(vm_pdc_set_copies(dc, 1));
  EXPECT_GT(vm_pdc_start_page(dc), 0);
  EXPECT_GT(vm_pdc_end_page(dc), 0);
  EXPECT_GT(vm_pdc_start_page(dc), 0);
  EXPECT_EQ(vm_pdc_end_page(dc), -2) << "the abort procedure said stop";
  EXPECT_GT(vm_pdc_abort_doc(nullptr), 0);
  EXPECT_EQ(std::fopen(pdf.c_str(), "r"), nullptr) << "an aborted document leaves no file";
}

}  // namespace
