/* fuzz_image.cpp - a libFuzzer target for the compiled object image's reading half: each
 * input is walked as an image (framing, references, kinds, sizes). An image accepted is
 * turned to the other byte order and back, which must give its bytes again; loaded, every
 * decimal of its table's initial rows must format (a scale past 28 once wrote past a
 * formatter's buffer). */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/data.h"
#include "store/image.h"
#include "store/store.h"

namespace {

/* Formats every decimal of the table's initial rows; a value the loader took fits the 64
 * units its text needs. */
void format_initial_decimals(GFControl* control) {
  GFTable* table = control->table;
  if (!table) return;
  for (int32_t r = 0; r < table->syntax_row_count; r++) {
    GFRow* row = table->syntax_rows[r];
    for (int j = 1; row && j < table->column_count; j++) {
      if (table->columns[j].type != GF_TYPE_DECIMAL) continue;
      void* value = gfItemGet(control->heap, table, j, &row->slots[j]);
      WCHAR text[64];
      if (value && vm_decimal_to_string(text, 64, (const VmDecimal*)value) < 0) {
        std::fprintf(stderr, "an initial decimal does not format\n");
        std::abort();
      }
      gfItemRelease(control->heap, table, j, &row->slots[j], value);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> image(data, data + size);
  GFImageWalk walk;
  int ok = gfImageWalkRun(image.data(), image.size(), GF_WALK_CHECK, &walk);
  gfImageWalkFree(&walk);
  if (!ok) return 0;
  std::vector<uint8_t> native = image;            /* in this machine's order now */
  if (!gfImageWalkRun(image.data(), image.size(), GF_WALK_TO_OTHER, &walk)) {
    std::fprintf(stderr, "an accepted image does not turn to the other order: %s\n", walk.error);
    std::abort();
  }
  gfImageWalkFree(&walk);
  if (!gfImageWalkRun(image.data(), image.size(), GF_WALK_CHECK, &walk) || image != native) {
    std::fprintf(stderr, "an image turned to the other order does not come back\n");
    std::abort();
  }
  gfImageWalkFree(&walk);
  size_t heaps = vm_live_heaps();
  if (GFControl* control = gfLoadMemorySized(native.data(), native.size())) {
    format_initial_decimals(control);
    gfFreeControl(control);
  }
  if (vm_live_heaps() != heaps) {
    std::fprintf(stderr, "a load left a heap behind\n");
    std::abort();
  }
  return 0;
}
