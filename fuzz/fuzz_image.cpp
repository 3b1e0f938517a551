/* fuzz_image.cpp - a libFuzzer target for the compiled object image's reading half: each
 * input is walked as an image (framing, references, kinds, sizes). An image accepted is
 * turned to the other byte order and back, which must give its bytes again. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "store/image.h"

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
  return 0;
}
