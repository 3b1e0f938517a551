/* pictures.h - picture files for the tests of the image kit and the picture painters, made
 * here: a 24-bit BMP written byte by byte and an animated GIF encoded with giflib (link
 * GIF::GIF); a ScratchDirectory (support/temp.h) holds them, and AnimatedPictures holds an
 * animated picture for a Gridform's application context. */
#ifndef QX_TEST_SUPPORT_PICTURES_H
#define QX_TEST_SUPPORT_PICTURES_H

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "qxvm25.h"
#include "support/temp.h"

using PictureBytes = std::vector<unsigned char>;

/* A w x h BMP of 24 bits per pixel whose pixel (x, y) is color(x, y), 0x00RRGGBB. */
inline PictureBytes bmp24(int w, int h, const std::function<uint32_t(int, int)>& color) {
  auto put = [](PictureBytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; i++) b.push_back(uint8_t(v >> (8 * i)));
  };
  int stride = (w * 3 + 3) / 4 * 4;
  PictureBytes out{'B', 'M'};
  put(out, uint32_t(54 + stride * h), 4), put(out, 0, 4), put(out, 54, 4);
  put(out, 40, 4), put(out, uint32_t(w), 4), put(out, uint32_t(h), 4), put(out, 1, 2), put(out, 24, 2);
  put(out, 0, 4), put(out, uint32_t(stride * h), 4), put(out, 2835, 4), put(out, 2835, 4), put(out, 0, 4),
      put(out, 0, 4);
  for (int y = h - 1; y >= 0; y--) {          /* bottom row first */
    for (int x = 0; x < w; x++) put(out, color(x, y), 3);
    for (int pad = w * 3; pad < stride; pad++) out.push_back(0);
  }
  return out;
}

inline int picture_gif_write(GifFileType* g, const GifByteType* b, int n) {
  auto* v = static_cast<PictureBytes*>(g->UserData);
  v->insert(v->end(), b, b + n);
  return n;
}

/* An animated GIF of w x h whose frame i is filled with colors[i] (0x00RRGGBB) and shows
 * for delays_cs[i] hundredths of a second. */
inline PictureBytes animated_gif(int w, int h, const std::vector<uint32_t>& colors, const std::vector<int>& delays_cs) {
  PictureBytes out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, picture_gif_write, &err);
  EGifSetGifVersion(g, true);
  GifColorType palette[4] = {};
  for (size_t i = 0; i < colors.size() && i < 4; i++)
    palette[i] = {GifByteType(colors[i] >> 16), GifByteType(colors[i] >> 8), GifByteType(colors[i])};
  ColorMapObject* map = GifMakeMapObject(4, palette);
  EXPECT_EQ(EGifPutScreenDesc(g, w, h, 2, 0, map), GIF_OK);
  for (size_t f = 0; f < colors.size(); f++) {
    GraphicsControlBlock gcb{DISPOSE_DO_NOT, false, delays_cs[f], NO_TRANSPARENT_COLOR};
    GifByteType ext[4];
    size_t len = EGifGCBToExtension(&gcb, ext);
    EXPECT_EQ(EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(len), ext), GIF_OK);
    EXPECT_EQ(EGifPutImageDesc(g, 0, 0, w, h, false, nullptr), GIF_OK);
    std::vector<GifPixelType> line(size_t(w), static_cast<GifPixelType>(f));
    for (int y = 0; y < h; y++) EXPECT_EQ(EGifPutLine(g, line.data(), w), GIF_OK);
  }
  EXPECT_EQ(EGifCloseFile(g, &err), GIF_OK);
  GifFreeMapObject(map);
  return out;
}

/* A scratch picture directory holding anim.gif, three 2 x 2 frames red, green and blue
 * shown 50, 100 and 200 ms, and an application context whose picture directory it is. */
struct AnimatedPictures {
  ScratchDirectory root;
  std::u16string directory;
  VmAppContext app{};
  AnimatedPictures() {
    root.write("anim.gif", animated_gif(2, 2, {0xFF0000, 0x00FF00, 0x0000FF}, {5, 10, 20}));
    std::string dir = root.path.string();
    directory.assign(dir.begin(), dir.end());
    app.picture_directory = directory.c_str();
  }
  AnimatedPictures(const AnimatedPictures&) = delete;
  AnimatedPictures& operator=(const AnimatedPictures&) = delete;
};

#endif
