/* image_walk.cpp - the walk over a compiled object image on its own (image_walker.h): it
 * checks an image from outside, swaps an image of the other byte order in place, makes one
 * for tests, and counts what the conformance checker asks about. */
#include "store/image_walker.h"

int gfImageWalkRun(uint8_t* image, size_t size, int mode, GFImageWalk* walk) {
  memset(walk, 0, sizeof *walk);
  if (!image) {
    std::snprintf(walk->error, sizeof walk->error, "no image");
    return 0;
  }
  GFImageWalker<GFImageNoSink> walker(image, size, mode, walk);
  return walker.run() ? 1 : 0;
}

void gfImageWalkFree(GFImageWalk* walk) {
  vm_mem_table_free(walk->records, (size_t)walk->count * sizeof(GFImageRecord));
  walk->records = nullptr;
  walk->count = 0;
}
