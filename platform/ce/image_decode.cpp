/* image_decode.cpp - the readers of picture files: BMP by its own reader, PNG through libpng's
 * simplified interface, JPEG through TurboJPEG and GIF through giflib. None of these reports
 * errors by jumping: each failure comes back as a code. Every reader learns the size first and
 * refuses too large a picture before it takes memory for pixels. */
#include <gif_lib.h>
#include <png.h>
#include <turbojpeg.h>

#include "drawing_libs.h"

#include <algorithm>
#include <cstring>

#include "image_internal.h"

bool picture_size_ok(int64_t w, int64_t h, int64_t pixelsBefore) {
  return w >= 1 && h >= 1 && w <= QX_IMAGE_MAX_SIDE && h <= QX_IMAGE_MAX_SIDE &&
         pixelsBefore + w * h <= QX_IMAGE_MAX_PIXELS;
}

/* The size check's answer for a reader: 0 when fine. Zero sides are malformed, big ones too
 * large. */
static int size_error(int64_t w, int64_t h, int64_t pixelsBefore) {
  if (w < 1 || h < 1) return QX_IMAGE_E_CORRUPT;
  return picture_size_ok(w, h, pixelsBefore) ? QX_IMAGE_OK : QX_IMAGE_E_TOO_LARGE;
}

int decode_picture(const unsigned char* p, size_t n, Picture& out) {
  if (n >= 2 && p[0] == 'B' && p[1] == 'M') return decode_bmp(p, n, out);
  if (n >= 8 && std::memcmp(p, "\x89PNG\r\n\x1a\n", 8) == 0) return decode_png(p, n, out);
  if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF) return decode_jpeg(p, n, out);
  if (n >= 6 && (std::memcmp(p, "GIF87a", 6) == 0 || std::memcmp(p, "GIF89a", 6) == 0))
    return decode_gif(p, n, out);
  return QX_IMAGE_E_FORMAT;
}

/* ---- BMP ------------------------------------------------------------------------------ */

static uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
static uint32_t le32(const unsigned char* p) { return le16(p) | le16(p + 2) << 16; }

/* One channel of a bit-field pixel scaled to 8 bits; def when the mask is empty. */
static uint32_t channel(uint32_t v, uint32_t mask, uint32_t def) {
  if (!mask) return def;
  int shift = 0;
  while (!(mask >> shift & 1)) shift++;
  uint32_t m = mask >> shift, c = (v & mask) >> shift;
  return uint32_t((uint64_t(c) * 255 + m / 2) / m);
}

/* Uncompressed and bit-field bitmaps of 1, 4, 8, 16, 24 and 32 bits, with the core (12 byte)
 * header or the info header of 40 bytes and its later extensions; bottom-up or top-down. */
int decode_bmp(const unsigned char* p, size_t n, Picture& out) {
  if (n < 14 + 4) return QX_IMAGE_E_CORRUPT;
  uint32_t offBits = le32(p + 10), hdr = le32(p + 14);
  const unsigned char* h = p + 14;
  if (hdr < 12 || uint64_t(14) + hdr > n) return QX_IMAGE_E_CORRUPT;
  int64_t width, height;
  uint32_t bpp, compression = 0, used = 0;
  size_t paletteAt = 14 + size_t(hdr), entry = 4;
  uint32_t masks[4] = {0, 0, 0, 0}; /* red, green, blue, alpha */
  if (hdr == 12) {
    width = le16(h + 4);
    height = int16_t(le16(h + 6));
    bpp = le16(h + 10);
    entry = 3;
  } else if (hdr >= 40) {
    width = int32_t(le32(h + 4));
    height = int32_t(le32(h + 8));
    bpp = le16(h + 14);
    compression = le32(h + 16);
    used = le32(h + 32);
    if (compression == 3 || compression == 6) {
      size_t count = compression == 6 ? 4 : 3;
      const unsigned char* m = h + 40;
      if (hdr == 40) { /* the masks follow the header, before the palette */
        if (paletteAt + 4 * count > n) return QX_IMAGE_E_CORRUPT;
        paletteAt += 4 * count;
      } else if (hdr < 40 + 4 * count) {
        return QX_IMAGE_E_CORRUPT;
      }
      for (size_t i = 0; i < count; i++) masks[i] = le32(m + 4 * i);
      if (hdr >= 56 && compression == 3) masks[3] = le32(m + 12);
    }
  } else {
    return QX_IMAGE_E_CORRUPT;
  }
  if (compression == 1 || compression == 2 || compression == 4 || compression == 5)
    return QX_IMAGE_E_FORMAT; /* run-length, embedded JPEG or PNG */
  if (compression != 0 && compression != 3 && compression != 6) return QX_IMAGE_E_CORRUPT;
  if ((compression == 3 || compression == 6) && bpp != 16 && bpp != 32) return QX_IMAGE_E_CORRUPT;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return QX_IMAGE_E_CORRUPT;
  bool topDown = height < 0;
  if (topDown) height = -height;
  if (int e = size_error(width, height, 0)) return e;
  if (compression == 0 && bpp == 16) masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
  if (compression == 0 && bpp == 32) masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;

  std::vector<uint32_t> palette;
  if (bpp <= 8) {
    uint32_t max = 1u << bpp, count = used ? used : max;
    if (count > max) return QX_IMAGE_E_CORRUPT;
    if (paletteAt + size_t(count) * entry > n) return QX_IMAGE_E_CORRUPT;
    for (uint32_t i = 0; i < count; i++) {
      const unsigned char* e = p + paletteAt + i * entry;
      palette.push_back(0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0]);
    }
  }
  uint64_t stride = (uint64_t(width) * bpp + 31) / 32 * 4;
  if (offBits < paletteAt || uint64_t(offBits) + stride * uint64_t(height) > n) return QX_IMAGE_E_CORRUPT;

  std::vector<uint32_t> px(size_t(width * height));
  bool anyAlpha = false;
  for (int64_t y = 0; y < height; y++) {
    const unsigned char* row = p + offBits + stride * uint64_t(topDown ? y : height - 1 - y);
    uint32_t* dst = px.data() + y * width;
    for (int64_t x = 0; x < width; x++) {
      uint32_t v;
      if (bpp <= 8) {
        uint32_t bit = uint32_t(x) * bpp, index = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        v = index < palette.size() ? palette[index] : 0xFF000000u; /* outside the palette: black */
      } else if (bpp == 24) {
        const unsigned char* q = row + x * 3;
        v = 0xFF000000u | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
      } else {
        uint32_t raw = bpp == 16 ? le16(row + x * 2) : le32(row + x * 4);
        uint32_t a = channel(raw, masks[3], 255);
        if (masks[3] && a) anyAlpha = true;
        v = a << 24 | channel(raw, masks[0], 0) << 16 | channel(raw, masks[1], 0) << 8 | channel(raw, masks[2], 0);
      }
      dst[x] = v;
    }
  }
  /* An alpha mask whose every pixel reads 0 is a writer's leftover: the picture is opaque. */
  if (masks[3] && !anyAlpha)
    for (uint32_t& v : px) v |= 0xFF000000u;
  out.format = QX_IMAGE_BMP;
  out.width = int(width);
  out.height = int(height);
  out.frames.push_back(std::move(px));
  out.delays.push_back(0);
  return QX_IMAGE_OK;
}

/* ---- PNG ------------------------------------------------------------------------------ */

int decode_png(const unsigned char* p, size_t n, Picture& out) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, p, n)) {
    png_image_free(&img);
    return QX_IMAGE_E_CORRUPT;
  }
  if (int e = size_error(img.width, img.height, 0)) {
    png_image_free(&img);
    return e;
  }
  img.format = PNG_FORMAT_BGRA; /* bytes B, G, R, A: 0xAARRGGBB read as a little-endian word */
  std::vector<uint32_t> px(size_t(img.width) * img.height);
  if (!png_image_finish_read(&img, nullptr, px.data(), int(img.width * 4), nullptr)) {
    png_image_free(&img);
    return QX_IMAGE_E_CORRUPT;
  }
  out.format = QX_IMAGE_PNG;
  out.width = int(img.width);
  out.height = int(img.height);
  out.frames.push_back(std::move(px));
  out.delays.push_back(0);
  png_image_free(&img);
  return QX_IMAGE_OK;
}

/* ---- JPEG ----------------------------------------------------------------------------- */

int decode_jpeg(const unsigned char* p, size_t n, Picture& out) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return QX_IMAGE_E_CORRUPT;
  int w = 0, h = 0, sub = 0, space = 0;
  int e = QX_IMAGE_OK;
  if (tjDecompressHeader3(tj, p, static_cast<unsigned long>(n), &w, &h, &sub, &space) != 0) {
    e = QX_IMAGE_E_CORRUPT;
  } else if (space == TJCS_CMYK || space == TJCS_YCCK) {
    e = QX_IMAGE_E_FORMAT; /* printing-press colours: no conversion to the screen's */
  } else if ((e = size_error(w, h, 0)) == QX_IMAGE_OK) {
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    /* A warning (a truncated scan, a damaged marker) fails too: no grey-filled half picture. */
    if (tjDecompress2(tj, p, static_cast<unsigned long>(n), reinterpret_cast<unsigned char*>(px.data()), w, w * 4, h,
                      TJPF_BGRA, TJFLAG_STOPONWARNING) != 0) {
      e = QX_IMAGE_E_CORRUPT;
    } else {
      out.format = QX_IMAGE_JPEG;
      out.width = w;
      out.height = h;
      out.frames.push_back(std::move(px));
      out.delays.push_back(0);
    }
  }
  tjDestroy(tj);
  return e;
}

/* ---- GIF ------------------------------------------------------------------------------ */

namespace {
struct GifSource {
  const unsigned char* p;
  size_t n, at;
};
}

static int gif_read(GifFileType* gif, GifByteType* buf, int count) {
  auto* s = static_cast<GifSource*>(gif->UserData);
  size_t take = count > 0 ? std::min(size_t(count), s->n - s->at) : 0;
  std::memcpy(buf, s->p + s->at, take);
  s->at += take;
  return int(take);
}

/* Reads every frame and composes it onto the canvas as a viewer shows it: the frame's
 * transparent index leaves the canvas as it is; after the frame its disposal clears its
 * rectangle (to transparent) or brings back the canvas from before it. The canvas starts
 * transparent. A file that ends after a whole frame without its trailer still counts. */
static int gif_frames(GifFileType* gif, Picture& out) {
  int64_t cw = gif->SWidth, ch = gif->SHeight;
  if (int e = size_error(cw, ch, 0)) return e;
  out.width = int(cw);
  out.height = int(ch);
  std::vector<uint32_t> canvas(size_t(cw * ch), 0), before;
  GraphicsControlBlock gcb{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  std::vector<GifPixelType> line;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR)
      return out.frames.empty() ? QX_IMAGE_E_CORRUPT : QX_IMAGE_OK;
    if (type == TERMINATE_RECORD_TYPE) break;
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* ext;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return QX_IMAGE_E_CORRUPT;
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_ERROR)
        return QX_IMAGE_E_CORRUPT;
      while (ext)
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return QX_IMAGE_E_CORRUPT;
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) return QX_IMAGE_E_CORRUPT;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return QX_IMAGE_E_CORRUPT;
    const GifImageDesc& d = gif->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return QX_IMAGE_E_CORRUPT;
    if (int e = size_error(d.Width, d.Height, 0)) return e;
    if (!picture_size_ok(cw, ch, cw * ch * int64_t(out.frames.size())) || out.frames.size() >= QX_IMAGE_MAX_FRAMES)
      return QX_IMAGE_E_TOO_LARGE;
    if (gcb.DisposalMode == DISPOSE_PREVIOUS) before = canvas;
    line.resize(size_t(d.Width));
    static const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < (d.Interlace ? 4 : 1); pass++)
      for (int y = d.Interlace ? start[pass] : 0; y < d.Height; y += d.Interlace ? step[pass] : 1) {
        if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return QX_IMAGE_E_CORRUPT;
        int64_t cy = int64_t(d.Top) + y;
        if (cy >= ch) continue; /* a frame reaching past the canvas is cut to it */
        for (int x = 0; x < d.Width; x++) {
          int64_t cx = int64_t(d.Left) + x;
          int index = line[size_t(x)];
          if (cx >= cw || index == gcb.TransparentColor || index >= map->ColorCount) continue;
          const GifColorType& c = map->Colors[index];
          canvas[size_t(cy * cw + cx)] = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
        }
      }
    /* giflib keeps a growing record of every frame's description; dropping it after each
     * frame keeps a many-frame file from costing time by the square of its frames. */
    GifFreeSavedImages(gif);
    gif->SavedImages = nullptr;
    gif->ImageCount = 0;
    out.frames.push_back(canvas);
    int cs = gcb.DelayTime;
    out.delays.push_back(cs < 2 ? 100 : cs * 10);
    if (gcb.DisposalMode == DISPOSE_BACKGROUND) {
      for (int64_t y = d.Top; y < std::min<int64_t>(ch, int64_t(d.Top) + d.Height); y++)
        for (int64_t x = d.Left; x < std::min<int64_t>(cw, int64_t(d.Left) + d.Width); x++)
          canvas[size_t(y * cw + x)] = 0;
    } else if (gcb.DisposalMode == DISPOSE_PREVIOUS) {
      canvas.swap(before);
    }
    gcb = GraphicsControlBlock{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  }
  return out.frames.empty() ? QX_IMAGE_E_CORRUPT : QX_IMAGE_OK;
}

int decode_gif(const unsigned char* p, size_t n, Picture& out) {
  GifSource src{p, n, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, gif_read, &err);
  if (!gif) return QX_IMAGE_E_CORRUPT;
  int e = gif_frames(gif, out);
  DGifCloseFile(gif, &err);
  if (e != QX_IMAGE_OK) return e;
  out.format = QX_IMAGE_GIF;
  if (out.frames.size() == 1) out.delays[0] = 0; /* one frame: a still picture */
  return QX_IMAGE_OK;
}
