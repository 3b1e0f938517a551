/* fuzz_import.cpp - a libFuzzer target for import: the first byte picks the source, the rest
 * is the input. Even bytes: the input as UTF-16 text through the text grammar (bit 1: comma
 * separator; the next two bytes: first row and first source column); odd bytes: the input as
 * a dBASE file. Either way the import answers, and no heap is left behind. */
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_fixture.h"
#include "store/store.h"
#include "syntax/syntax.h"

static const char16_t* const kDefinition =
    u"release 9;\n"
    u"table(column=(type=char(10) name=a dbname=\"a\" initial=\"init\")\n"
    u" column=(type=long name=b dbname=\"b\")\n"
    u" column=(type=date name=c dbname=\"c\")\n"
    u" column=(type=decimal(2) name=d dbname=\"d\"))\n";

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3 || size > (1u << 16)) return 0;
  size_t heaps = vm_live_heaps();
  WCHAR error[GF_ERROR_TEXT_SIZE] = {0};
  GFControl* control = gfCompile(kDefinition, error, nullptr);
  if (!control) std::abort();
  control->flags_b |= GF_FB_QUIET;        /* a refused value ends the import, no prompt */
  uint8_t mode = data[0];
  if (mode % 2 == 0) {
    std::u16string text;
    for (size_t i = 3; i + 1 < size; i += 2) text += (char16_t)(data[i] | data[i + 1] << 8);
    GFImportRequest request{text.c_str(), GF_IMPORT_STRING | ((mode & 2) ? GF_IMPORT_COMMA : 0u),
                            data[1] % 8, 0, (int16_t)(data[2] % 4), 0, 1};
    (void)gfImportRows(control, &request);   /* any answer will do: the target looks for faults */
  } else {
    std::u16string name = fuzz_file("fuzz_import", data + 1, size - 1);
    GFImportRequest request{name.c_str(), GF_IMPORT_FILE, 1, 0, 1, 0, 1};
    (void)gfImportRowsFrom(control, &request, &gfDbaseImport);
  }
  gfFreeControl(control);
  if (vm_live_heaps() != heaps) {
    std::fprintf(stderr, "an import left a heap behind\n");
    std::abort();
  }
  return 0;
}
