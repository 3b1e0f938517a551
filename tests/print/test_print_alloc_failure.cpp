/* test_print_alloc_failure.cpp - a print job under allocation failure: the n-th heap
 * allocation of the job is made to fail, for every n up to the count of a clean job. Each
 * job either answers -1 and leaves the file that stood at the target as it was, or answers
 * 0 with the clean job's pages; either way the control's heap is back where it was. */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "print/print.h"
#include "print_fixture.h"
#include "support/pdf.h"

namespace {

/* Four rows of formatted numbers and names over a header, a footer total and a page
 * number: a row or a format lost shows in the text of the page. */
const char16_t* const formatted_rows =
    u"release 9;\n"
    u"gridform(units=1)\n"
    u"header(height=20)\n"
    u"footer(height=40)\n"
    u"detail(height=20)\n"
    u"table(column=(type=long name=id dbname=\"id\")\n"
    u" column=(type=char(20) name=nm dbname=\"nm\")\n"
    u" column=(type=number name=amount dbname=\"amount\"))\n"
    u"text(band=header name=t_amount text=\"Amount\" x=\"150\" y=\"1\" width=\"80\" height=\"16\")\n"
    u"column(band=detail id=1 name=id x=\"1\" y=\"1\" width=\"40\" height=\"16\" format=\"000\")\n"
    u"column(band=detail id=2 name=nm x=\"45\" y=\"1\" width=\"100\" height=\"16\")\n"
    u"column(band=detail id=3 name=amount x=\"150\" y=\"1\" width=\"80\" height=\"16\" "
    u"format=\"#,##0.00\")\n"
    u"compute(band=footer name=total expression=\"sum(amount for all)\" x=\"150\" y=\"1\" "
    u"width=\"80\" height=\"16\" format=\"#,##0.00\")\n"
    u"compute(band=footer name=pg expression=\"'Page ' + string(page())\" x=\"1\" y=\"20\" "
    u"width=\"80\" height=\"16\")\n";

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

struct PrintAllocFailure : PdfPrintTest {
  PrintAllocFailure() : PdfPrintTest("walk.pdf") {}
  void SetUp() override {
    PdfPrintTest::SetUp();
    compile(formatted_rows);
    const char16_t* names[] = {u"Ann", u"Bob", u"Cy", u"Di"};
    for (int32_t r = 0; r < 4; r++) {
      int32_t row = gfInsertRowAt(control, 0) - 1;
      auto* id = (int32_t*)vm_mem_alloc(control->heap, sizeof(int32_t), 0);
      auto* amount = (double*)vm_mem_alloc(control->heap, sizeof(double), 0);
      *id = r + 1;
      *amount = 1234.5 * (r + 1);
      ASSERT_EQ(gfRowChangeValue(control, row, 1, id), 0);
      ASSERT_EQ(gfRowChangeValue(control, row, 2, vm_mem_strdup(control->heap, names[r], 0)), 0);
      ASSERT_EQ(gfRowChangeValue(control, row, 3, amount), 0);
    }
    create();
  }
  void TearDown() override {
    vm_test_fail_allocation(0);
    PdfPrintTest::TearDown();
  }
};

TEST_F(PrintAllocFailure, EveryFailedAllocationFailsTheJobAndKeepsTheOldFile) {
  const std::string old_file = "an earlier document\n";
  auto job = [&](size_t fail_at, size_t* allocations) {
    std::ofstream(pdf, std::ios::binary) << old_file;
    size_t start = vm_test_allocation_count();
    vm_test_fail_allocation(fail_at);
    LRESULT result = send(GFM_PRINT, 1, 0);
    vm_test_fail_allocation(0);
    if (allocations) *allocations = vm_test_allocation_count() - start;
    return result;
  };
  ASSERT_EQ(job(0, nullptr), 0);          /* the one-time records */
  size_t blocks = vm_heap_live_blocks(control->heap);
  size_t count = 0;
  ASSERT_EQ(job(0, &count), 0);
  const std::string clean = run("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  for (const char* shown : {"001", "Ann", "1,234.50", "4,938.00", "12,345.00", "Page 1", "Amount"})
    ASSERT_NE(clean.find(shown), std::string::npos) << shown << " in\n" << clean;
  ASSERT_EQ(vm_heap_live_blocks(control->heap), blocks);

  int failed = 0;
  for (size_t n = 1; n <= count; n++) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " of " + std::to_string(count));
    size_t refused = vm_test_failed_allocations();
    LRESULT result = job(n, nullptr);
    if (vm_test_failed_allocations() == refused) continue;
    EXPECT_EQ(vm_heap_live_blocks(control->heap), blocks) << "the job left blocks behind";
    if (result != 0) {
      failed++;
      EXPECT_EQ(result, -1);
      EXPECT_EQ(file_text(pdf), old_file) << "a failed job that did not keep the old file";
      size_t files = 0;
      for (const auto& entry : std::filesystem::directory_iterator(test_own_dir())) files += entry.exists();
      EXPECT_EQ(files, 1u) << "a file left beside the target";
    } else {
      EXPECT_EQ(run("pdftotext -layout '" + pdf + "' - 2>/dev/null"), clean)
          << "a job that lost part of its pages and answered success";
    }
    if (HasFailure()) break;               /* the first fault is the one to read */
  }
  EXPECT_GT(failed, 0);
  /* what the failures left prints whole */
  ASSERT_EQ(job(0, nullptr), 0);
  EXPECT_EQ(run("pdftotext -layout '" + pdf + "' - 2>/dev/null"), clean);
}

}  // namespace
