/* image_internal.h - a decoded picture and the readers of its file formats (image_decode.cpp),
 * shared with image.cpp, which hands pictures out and draws them. */
#ifndef IMAGE_INTERNAL_H
#define IMAGE_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "qxce.h"

/* Frames are width x height pixels, row by row, 0xAARRGGBB with straight (not premultiplied)
 * alpha; a GIF frame is the whole canvas as shown at that moment. */
struct Picture {
  int format = 0;
  int width = 0, height = 0;
  std::vector<std::vector<uint32_t>> frames;
  std::vector<int> delays;             /* milliseconds per frame; 0 for a still picture */
};

/* Each answers QX_IMAGE_OK with out filled, or the QX_IMAGE_E_ reason (out then unspecified). */
int decode_picture(const unsigned char* data, size_t size, Picture& out);
int decode_bmp(const unsigned char* data, size_t size, Picture& out);
int decode_png(const unsigned char* data, size_t size, Picture& out);
int decode_jpeg(const unsigned char* data, size_t size, Picture& out);
int decode_gif(const unsigned char* data, size_t size, Picture& out);

/* Whether a frame of w x h pixels fits the limits (w, h >= 1), counting the pixels already
 * held by earlier frames. */
bool picture_size_ok(int64_t w, int64_t h, int64_t pixelsBefore);

/* qx_image_draw, with its recorded line left out when recorded is false (a caller that
 * records its own call, such as DrawIconEx). */
bool image_draw(HDC dc, HQXIMAGE image, int frame, int x, int y, int w, int h, COLORREF transparent,
                bool recorded);

#endif
