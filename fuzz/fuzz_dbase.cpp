/* fuzz_dbase.cpp - a libFuzzer target for the dBASE reader alone: the first byte sets the
 * first row and the "iDate" order, the rest is the file, imported through the dbf set into a
 * Gridform of text, number, date and decimal columns. The import answers, and no heap is left
 * behind. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_fixture.h"
#include "store/store.h"
#include "syntax/syntax.h"

static const char16_t* const kDefinition =
    u"release 9;\n"
    u"table(column=(type=char(20) name=a dbname=\"a\")\n"
    u" column=(type=number name=b dbname=\"b\")\n"
    u" column=(type=char(1) name=c dbname=\"c\")\n"
    u" column=(type=date name=d dbname=\"d\")\n"
    u" column=(type=decimal(2) name=e dbname=\"e\"))\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > (1u << 16)) return 0;
  size_t heaps = vm_live_heaps();
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(kDefinition, error, nullptr);
  if (!control) std::abort();
  control->flags_b |= GF_FB_QUIET;        /* a refused value ends the import, no prompt */
  std::u16string name = fuzz_file("fuzz_dbase", data + 1, size - 1);
  GFImportRequest request{name.c_str(), GF_IMPORT_FILE, 1 + data[0] % 4, 0, 1, 0, 1};
  (void)gfImportRowsFrom(control, &request, &gfDbaseImport);   /* any answer will do: the target looks for faults */
  gfFreeControl(control);
  if (vm_live_heaps() != heaps) {
    std::fprintf(stderr, "a dBASE import left a heap behind\n");
    std::abort();
  }
  return 0;
}
