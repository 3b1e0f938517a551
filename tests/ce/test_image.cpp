/* Picture files: BMP, PNG, JPEG and GIF decoded into pictures and bitmaps, drawn with their
 * transparency; truncated, malformed and oversized files refused with a reason. The fixtures
 * are made here: BMP and odd headers byte by byte, the rest encoded with the libraries. */
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qxce.h"

namespace {

using Bytes = std::vector<unsigned char>;

void put16(Bytes& b, uint32_t v) { b.push_back(uint8_t(v)), b.push_back(uint8_t(v >> 8)); }
void put32(Bytes& b, uint32_t v) { put16(b, v & 0xFFFF), put16(b, v >> 16); }

/* A BMP file: the header of hdrSize bytes (12, 40, 108 or 124), then masks (after a 40-byte
 * header), palette (BGRA entries, BGR for the core header) and the rows as given (each row
 * already padded). */
Bytes bmp(int hdrSize, int w, int h, int bpp, uint32_t compression, const std::vector<uint32_t>& masks,
          const std::vector<uint32_t>& palette, const Bytes& rows) {
  Bytes info;
  put32(info, uint32_t(hdrSize));
  if (hdrSize == 12) {
    put16(info, uint32_t(w)), put16(info, uint32_t(h)), put16(info, 1), put16(info, uint32_t(bpp));
  } else {
    put32(info, uint32_t(w)), put32(info, uint32_t(h)), put16(info, 1), put16(info, uint32_t(bpp));
    put32(info, compression), put32(info, uint32_t(rows.size())), put32(info, 2835), put32(info, 2835);
    put32(info, uint32_t(palette.size())), put32(info, 0);
    if (hdrSize > 40)
      for (int i = 0; i < 4; i++) put32(info, i < int(masks.size()) ? masks[size_t(i)] : 0);
    info.resize(size_t(hdrSize), 0);
    if (hdrSize == 40)
      for (uint32_t m : masks) put32(info, m);
  }
  for (uint32_t c : palette) {
    info.push_back(uint8_t(c)), info.push_back(uint8_t(c >> 8)), info.push_back(uint8_t(c >> 16));
    if (hdrSize != 12) info.push_back(0);
  }
  Bytes out{'B', 'M'};
  put32(out, uint32_t(14 + info.size() + rows.size()));
  put32(out, 0);
  put32(out, uint32_t(14 + info.size()));
  out.insert(out.end(), info.begin(), info.end());
  out.insert(out.end(), rows.begin(), rows.end());
  return out;
}

/* RGBA pixels, row by row, as PNG. */
Bytes png(int w, int h, const std::vector<uint32_t>& rgba) {
  Bytes raw;
  for (uint32_t c : rgba) raw.push_back(uint8_t(c >> 24)), raw.push_back(uint8_t(c >> 16)), raw.push_back(uint8_t(c >> 8)), raw.push_back(uint8_t(c));
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = png_uint_32(w);
  img.height = png_uint_32(h);
  img.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, raw.data(), 0, nullptr));
  Bytes out(size);
  EXPECT_TRUE(png_image_write_to_memory(&img, out.data(), &size, 0, raw.data(), 0, nullptr));
  out.resize(size);
  return out;
}

/* A JPEG of w x h pixels (format a TJPF_ value) at the quality, every colour sampled. */
Bytes jpeg_of(const Bytes& pixels, int w, int h, int format, int quality) {
  tjhandle tj = tjInitCompress();
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  EXPECT_EQ(tjCompress2(tj, pixels.data(), w, w * tjPixelSize[format], h, format, &buf, &size, TJSAMP_444,
                        quality, 0),
            0);
  Bytes out(buf, buf + size);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

/* A 16 x 16 JPEG: red on the left half, blue on the right. */
Bytes jpeg() {
  Bytes rgb;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      bool left = x < 8;
      rgb.push_back(left ? 255 : 0), rgb.push_back(0), rgb.push_back(left ? 0 : 255);
    }
  return jpeg_of(rgb, 16, 16, TJPF_RGB, 95);
}

/* An 8 x 8 JPEG in printing-press colours (YCCK). */
Bytes jpeg_cmyk() {
  return jpeg_of(Bytes(8 * 8 * 4, 0x40), 8, 8, TJPF_CMYK, 90);
}

struct GifFrame {
  int left, top, w, h;
  std::vector<int> index;          /* row by row */
  int delayCs, disposal, transparent;
  bool interlace;
};

int gif_write(GifFileType* g, const GifByteType* b, int n) {
  auto* v = static_cast<Bytes*>(g->UserData);
  v->insert(v->end(), b, b + n);
  return n;
}

/* Palette: 0 black, 1 red, 2 green, 3 blue. */
Bytes gif(int w, int h, const std::vector<GifFrame>& frames) {
  Bytes out;
  int err = 0;
  GifFileType* g = EGifOpen(&out, gif_write, &err);
  EGifSetGifVersion(g, true);
  GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colors);
  EXPECT_EQ(EGifPutScreenDesc(g, w, h, 2, 0, map), GIF_OK);
  for (const GifFrame& f : frames) {
    GraphicsControlBlock gcb{f.disposal, false, f.delayCs, f.transparent};
    GifByteType ext[4];
    size_t len = EGifGCBToExtension(&gcb, ext);
    EXPECT_EQ(EGifPutExtension(g, GRAPHICS_EXT_FUNC_CODE, int(len), ext), GIF_OK);
    EXPECT_EQ(EGifPutImageDesc(g, f.left, f.top, f.w, f.h, f.interlace, nullptr), GIF_OK);
    std::vector<int> order;
    if (f.interlace) {
      for (int pass = 0, start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2}; pass < 4; pass++)
        for (int y = start[pass]; y < f.h; y += step[pass]) order.push_back(y);
    } else {
      for (int y = 0; y < f.h; y++) order.push_back(y);
    }
    for (int y : order) {
      std::vector<GifPixelType> line(f.index.begin() + y * f.w, f.index.begin() + (y + 1) * f.w);
      EXPECT_EQ(EGifPutLine(g, line.data(), f.w), GIF_OK);
    }
  }
  EXPECT_EQ(EGifCloseFile(g, &err), GIF_OK);
  GifFreeMapObject(map);
  return out;
}

/* Two frames on a 4 x 2 canvas: the first all red (kept), the second puts a green 2 x 1 at
 * (2, 1) whose second pixel is transparent, then clears itself to the background. */
Bytes gif_two_frames() {
  return gif(4, 2, {{0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}, 50, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, false},
                    {2, 1, 2, 1, {2, 0}, 0, DISPOSE_BACKGROUND, 0, false}});
}

uint32_t crc32_of(const unsigned char* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

HQXIMAGE load(const Bytes& b, int* error) { return qx_image_load_memory(b.data(), b.size(), error); }

std::u16string u16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

bool near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

class ImageTest : public testing::Test {
 protected:
  int images0 = 0, objects0 = 0, dcs0 = 0;
  void SetUp() override {
    images0 = qx_live_image_count();
    objects0 = qx_live_gdi_count();
    dcs0 = qx_live_dc_count();
  }
  void TearDown() override {
    EXPECT_EQ(qx_live_image_count(), images0);
    EXPECT_EQ(qx_live_gdi_count(), objects0);
    EXPECT_EQ(qx_live_dc_count(), dcs0);
  }

  /* Reads pixels of a bitmap through a memory device context. */
  static COLORREF pixel(HBITMAP bmp, int x, int y) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bmp);
    COLORREF c = GetPixel(dc, x, y);
    SelectObject(dc, old);
    DeleteDC(dc);
    return c;
  }

  /* The frame's pixel laid over magenta, so transparency shows. */
  static COLORREF frame_pixel(HQXIMAGE img, int frame, int x, int y) {
    HBITMAP bmp = qx_image_bitmap(img, frame, RGB(255, 0, 255));
    if (!bmp) return CLR_INVALID;
    COLORREF c = pixel(bmp, x, y);
    DeleteObject(bmp);
    return c;
  }
};

const COLORREF magenta = RGB(255, 0, 255);

struct Probe {
  int x, y;
  COLORREF color;
};

struct StillCase {
  const char* name;
  std::function<Bytes()> make;
  int format, width, height;
  std::vector<Probe> probes;
  int tolerance;                   /* per channel: JPEG is lossy */
};

/* Every format and BMP variant, each read back pixel by pixel at a few places. */
TEST_F(ImageTest, StillPicturesOfEveryFormatReadTheirPixels) {
  const std::vector<StillCase> cases = {
      {"bmp 24 bits bottom-up, rows padded",
       [] { return bmp(40, 3, 2, 24, 0, {}, {}, {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0, /* bottom row */
                                                  255, 255, 255, 0, 0, 0, 10, 20, 30, 0, 0, 0}); },
       QX_IMAGE_BMP, 3, 2, {{0, 1, RGB(255, 0, 0)}, {1, 1, RGB(0, 255, 0)}, {2, 1, RGB(0, 0, 255)}, {0, 0, RGB(255, 255, 255)}, {2, 0, RGB(30, 20, 10)}}, 0},
      {"bmp 8 bits top-down with a short palette",
       [] { return bmp(40, 2, -2, 8, 0, {}, {0x0000FF, 0x00FF00}, {0, 1, 0, 0, 1, 0, 0, 0}); },
       QX_IMAGE_BMP, 2, 2, {{0, 0, RGB(0, 0, 255)}, {1, 0, RGB(0, 255, 0)}, {0, 1, RGB(0, 255, 0)}, {1, 1, RGB(0, 0, 255)}}, 0},
      {"bmp 4 bits: high nibble first",
       [] { return bmp(40, 3, 1, 4, 0, {}, {0x000000, 0xFF0000, 0x00FF00}, {0x12, 0x00, 0, 0}); },
       QX_IMAGE_BMP, 3, 1, {{0, 0, RGB(255, 0, 0)}, {1, 0, RGB(0, 255, 0)}, {2, 0, RGB(0, 0, 0)}}, 0},
      {"bmp 1 bit: high bit first",
       [] { return bmp(40, 9, 1, 1, 0, {}, {0x000000, 0xFFFFFF}, {0xA0, 0x80, 0, 0}); },
       QX_IMAGE_BMP, 9, 1, {{0, 0, RGB(255, 255, 255)}, {1, 0, RGB(0, 0, 0)}, {2, 0, RGB(255, 255, 255)}, {8, 0, RGB(255, 255, 255)}, {7, 0, RGB(0, 0, 0)}}, 0},
      {"bmp index outside the palette reads black",
       [] { return bmp(40, 2, 1, 8, 0, {}, {0xFFFFFF}, {0, 7, 0, 0}); },
       QX_IMAGE_BMP, 2, 1, {{0, 0, RGB(255, 255, 255)}, {1, 0, RGB(0, 0, 0)}}, 0},
      {"bmp 16 bits 5-6-5 bit fields after the header",
       [] { return bmp(40, 2, 1, 16, 3, {0xF800, 0x07E0, 0x001F}, {}, {0x00, 0xF8, 0xE0, 0x07}); },
       QX_IMAGE_BMP, 2, 1, {{0, 0, RGB(255, 0, 0)}, {1, 0, RGB(0, 255, 0)}}, 0},
      {"bmp 16 bits without fields is 5-5-5",
       [] { return bmp(40, 1, 1, 16, 0, {}, {}, {0x1F, 0x00, 0, 0}); },
       QX_IMAGE_BMP, 1, 1, {{0, 0, RGB(0, 0, 255)}}, 0},
      {"bmp 32 bits with an alpha mask in a version 5 header",
       [] { return bmp(124, 2, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, {0, 0, 255, 255, 0, 255, 0, 0}); },
       QX_IMAGE_BMP, 2, 1, {{0, 0, RGB(255, 0, 0)}, {1, 0, magenta}}, 0},
      {"bmp 32 bits whose alpha is all zero is opaque",
       [] { return bmp(124, 1, 1, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, {}, {0, 255, 0, 0}); },
       QX_IMAGE_BMP, 1, 1, {{0, 0, RGB(0, 255, 0)}}, 0},
      {"bmp with the core header",
       [] { return bmp(12, 1, 1, 24, 0, {}, {}, {255, 0, 0, 0}); },
       QX_IMAGE_BMP, 1, 1, {{0, 0, RGB(0, 0, 255)}}, 0},
      {"png with half and full transparency",
       [] { return png(3, 1, {0xFF0000FF, 0x0000FF80, 0x00FF0000}); },
       QX_IMAGE_PNG, 3, 1, {{0, 0, RGB(255, 0, 0)}, {1, 0, RGB(128, 0, 255)}, {2, 0, magenta}}, 1},
      {"jpeg",
       [] { return jpeg(); },
       QX_IMAGE_JPEG, 16, 16, {{2, 8, RGB(255, 0, 0)}, {13, 8, RGB(0, 0, 255)}}, 24},
      {"gif with one frame is still",
       [] { return gif(2, 1, {{0, 0, 2, 1, {3, 2}, 0, 0, NO_TRANSPARENT_COLOR, false}}); },
       QX_IMAGE_GIF, 2, 1, {{0, 0, RGB(0, 0, 255)}, {1, 0, RGB(0, 255, 0)}}, 0},
      {"gif interlaced rows land in their places",
       [] { return gif(1, 8, {{0, 0, 1, 8, {0, 1, 2, 3, 0, 1, 2, 3}, 0, 0, NO_TRANSPARENT_COLOR, true}}); },
       QX_IMAGE_GIF, 1, 8, {{0, 0, RGB(0, 0, 0)}, {0, 1, RGB(255, 0, 0)}, {0, 2, RGB(0, 255, 0)}, {0, 3, RGB(0, 0, 255)}, {0, 5, RGB(255, 0, 0)}, {0, 7, RGB(0, 0, 255)}}, 0},
  };
  for (const StillCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes b = c.make();
    int error = -1;
    HQXIMAGE img = load(b, &error);
    ASSERT_NE(img, nullptr);
    EXPECT_EQ(error, QX_IMAGE_OK);
    QXIMAGEINFO info{};
    ASSERT_TRUE(qx_image_info(img, &info));
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
    EXPECT_EQ(info.frames, 1);
    EXPECT_EQ(qx_image_frame_delay(img, 0), 0);
    for (const Probe& p : c.probes) {
      COLORREF got = frame_pixel(img, 0, p.x, p.y);
      EXPECT_TRUE(near(got, p.color, c.tolerance)) << "at " << p.x << "," << p.y << ": " << std::hex << got << " wanted " << p.color;
    }
    qx_image_free(img);
  }
}

/* Each frame of an animated GIF is the canvas as shown: the transparent index lets the earlier
 * frame through, and disposal to the background clears the frame's rectangle afterwards. */
TEST_F(ImageTest, AnimatedGifComposesFramesWithTheirDelays) {
  Bytes b = gif(4, 2, {{0, 0, 4, 2, {1, 1, 1, 1, 1, 1, 1, 1}, 50, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, false},
                       {2, 1, 2, 1, {2, 0}, 0, DISPOSE_BACKGROUND, 0, false},
                       {0, 0, 1, 1, {3}, 7, DISPOSE_PREVIOUS, NO_TRANSPARENT_COLOR, false},
                       {1, 0, 1, 1, {3}, 1, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, false}});
  HQXIMAGE img = load(b, nullptr);
  ASSERT_NE(img, nullptr);
  QXIMAGEINFO info{};
  ASSERT_TRUE(qx_image_info(img, &info));
  EXPECT_EQ(info.frames, 4);
  const int delays[] = {500, 100, 70, 100}; /* 0 and 1 centisecond show as 100 ms */
  for (int f = 0; f < 4; f++) EXPECT_EQ(qx_image_frame_delay(img, f), delays[f]) << f;
  EXPECT_EQ(qx_image_frame_delay(img, 4), 0);
  EXPECT_EQ(frame_pixel(img, 1, 2, 1), RGB(0, 255, 0));
  EXPECT_EQ(frame_pixel(img, 1, 3, 1), RGB(255, 0, 0)); /* transparent index: frame 0 shows */
  EXPECT_EQ(frame_pixel(img, 2, 2, 1), magenta);        /* cleared after frame 1 */
  EXPECT_EQ(frame_pixel(img, 2, 3, 1), magenta);
  EXPECT_EQ(frame_pixel(img, 2, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(frame_pixel(img, 3, 0, 0), RGB(255, 0, 0)); /* frame 2 undone */
  EXPECT_EQ(frame_pixel(img, 3, 1, 0), RGB(0, 0, 255));
  EXPECT_EQ(qx_image_bitmap(img, 4, 0), nullptr);
  EXPECT_EQ(qx_image_bitmap(img, -1, 0), nullptr);
  qx_image_free(img);
}

/* Whether two pictures have the same size and first frame. */
bool same_first_frame(HQXIMAGE a, HQXIMAGE b) {
  QXIMAGEINFO ia{}, ib{};
  if (!qx_image_info(a, &ia) || !qx_image_info(b, &ib) || ia.width != ib.width || ia.height != ib.height) return false;
  HBITMAP ba = qx_image_bitmap(a, 0, RGB(255, 0, 255)), bb = qx_image_bitmap(b, 0, RGB(255, 0, 255));
  HDC da = CreateCompatibleDC(nullptr), db = CreateCompatibleDC(nullptr);
  HGDIOBJ oa = SelectObject(da, ba), ob = SelectObject(db, bb);
  bool same = true;
  for (int y = 0; y < ia.height; y++)
    for (int x = 0; x < ia.width; x++) same = same && GetPixel(da, x, y) == GetPixel(db, x, y);
  SelectObject(da, oa), SelectObject(db, ob);
  DeleteDC(da), DeleteDC(db);
  DeleteObject(ba), DeleteObject(bb);
  return same;
}

/* Every cut of every fixture fails cleanly: no crash, a reason, and never a half picture. A
 * PNG or GIF cut after its pixel data (the end marker missing) still gives the whole first
 * frame. A cut in the middle of the pixel data is a truncation for every format. */
TEST_F(ImageTest, TruncatedFilesFailCleanly) {
  struct Cut {
    const char* name;
    Bytes file;
    size_t midPixels;               /* bytes cut off the end to land inside the pixel data */
  };
  const std::vector<Cut> files = {
      {"bmp", bmp(40, 3, 2, 24, 0, {}, {}, Bytes(24, 0x40)), 5},
      {"bmp palette", bmp(40, 2, 2, 8, 0, {}, {0xFF, 0xFF00}, Bytes(8, 1)), 1},
      {"png", png(8, 8, std::vector<uint32_t>(64, 0x336699FF)), 20},
      {"jpeg", jpeg(), 20},
      {"gif", gif_two_frames(), 3},
  };
  for (const Cut& f : files) {
    SCOPED_TRACE(f.name);
    HQXIMAGE whole = load(f.file, nullptr);
    ASSERT_NE(whole, nullptr);
    for (size_t n = 0; n < f.file.size(); n++) {
      int error = -1;
      HQXIMAGE img = qx_image_load_memory(f.file.data(), n, &error);
      if (img) { /* only the end marker is missing: the whole first frame must be there */
        EXPECT_EQ(error, QX_IMAGE_OK);
        EXPECT_TRUE(same_first_frame(img, whole)) << "cut at " << n;
        qx_image_free(img);
      } else {
        EXPECT_TRUE(error == QX_IMAGE_E_CORRUPT || error == QX_IMAGE_E_FORMAT) << "cut at " << n << ": " << error;
      }
    }
    int error = -1;
    EXPECT_EQ(qx_image_load_memory(f.file.data(), f.file.size() - f.midPixels, &error), nullptr);
    EXPECT_EQ(error, QX_IMAGE_E_CORRUPT);
    qx_image_free(whole);
  }
}

/* Sides and pixel totals beyond the limits are refused from the header alone (the files hold
 * no pixel data for them); malformed headers and unknown content are told apart. */
TEST_F(ImageTest, OversizedAndMalformedHeadersAreRefused) {
  Bytes pngHuge = png(1, 1, {0xFFFFFFFF});
  auto setBE = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; i++) b[at + size_t(i)] = uint8_t(v >> (24 - 8 * i));
  };
  setBE(pngHuge, 16, 20000);
  setBE(pngHuge, 20, 20000);
  setBE(pngHuge, 29, crc32_of(pngHuge.data() + 12, 17));

  Bytes jpegHuge = jpeg();
  for (size_t i = 2; i + 8 < jpegHuge.size(); i++)
    if (jpegHuge[i] == 0xFF && jpegHuge[i + 1] == 0xC0) {
      jpegHuge[i + 5] = 0xEA, jpegHuge[i + 6] = 0x60; /* 60000 rows */
      jpegHuge[i + 7] = 0xEA, jpegHuge[i + 8] = 0x60; /* 60000 columns */
      break;
    }

  Bytes gifHuge{'G', 'I', 'F', '8', '9', 'a', 0x20, 0x4E, 0x20, 0x4E, 0x00, 0, 0, ';'};
  Bytes gifNoColours{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x00, 0, 0, ',', 0, 0, 0, 0, 1, 0, 1, 0, 0x00, 2, 2, 0x4C, 0x01, 0, ';'};
  std::vector<GifFrame> many(QX_IMAGE_MAX_FRAMES + 1, GifFrame{0, 0, 1, 1, {1}, 1, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, false});
  Bytes gifManyFrames = gif(1, 1, many);
  Bytes rle = bmp(40, 2, 2, 8, 1, {}, {0}, {2, 0, 0, 1});
  Bytes zeroWide = bmp(40, 0, 2, 24, 0, {}, {}, {});

  struct Case {
    const char* name;
    Bytes file;
    int error;
  };
  const std::vector<Case> cases = {
      {"bmp side above the limit", bmp(40, 100000, 1, 24, 0, {}, {}, {}), QX_IMAGE_E_TOO_LARGE},
      {"bmp sides fine, pixels too many", bmp(40, 10000, 10000, 24, 0, {}, {}, {}), QX_IMAGE_E_TOO_LARGE},
      {"bmp height INT_MIN", bmp(40, 1, int(0x80000000u), 24, 0, {}, {}, {}), QX_IMAGE_E_TOO_LARGE},
      {"png 20000 x 20000", pngHuge, QX_IMAGE_E_TOO_LARGE},
      {"jpeg 60000 x 60000", jpegHuge, QX_IMAGE_E_TOO_LARGE},
      {"gif canvas 20000 x 20000", gifHuge, QX_IMAGE_E_TOO_LARGE},
      {"gif with a frame too many", gifManyFrames, QX_IMAGE_E_TOO_LARGE},
      {"gif without any colour table", gifNoColours, QX_IMAGE_E_CORRUPT},
      {"bmp zero width", zeroWide, QX_IMAGE_E_CORRUPT},
      {"bmp palette longer than the bits allow", bmp(40, 1, 1, 1, 0, {}, {0, 0, 0}, {0, 0, 0, 0}), QX_IMAGE_E_CORRUPT},
      {"bmp 24 bits with bit fields", bmp(40, 1, 1, 24, 3, {1, 2, 4}, {}, {0, 0, 0, 0}), QX_IMAGE_E_CORRUPT},
      {"bmp 7 bits per pixel", bmp(40, 1, 1, 7, 0, {}, {}, {0, 0, 0, 0}), QX_IMAGE_E_CORRUPT},
      {"bmp run-length is not read", rle, QX_IMAGE_E_FORMAT},
      {"jpeg in CMYK is not read", jpeg_cmyk(), QX_IMAGE_E_FORMAT},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, QX_IMAGE_E_FORMAT},
      {"empty", Bytes{}, QX_IMAGE_E_FORMAT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int error = -1;
    EXPECT_EQ(qx_image_load_memory(c.file.data(), c.file.size(), &error), nullptr);
    EXPECT_EQ(error, c.error);
  }
  int error = -1;
  EXPECT_EQ(qx_image_load_memory(nullptr, 10, &error), nullptr);
  EXPECT_EQ(error, QX_IMAGE_E_FORMAT);
}

/* Drawing: translucent pixels blend with what is there, fully transparent ones and those of
 * the transparent colour leave it, a stretched picture covers its whole rectangle, the viewport
 * origin and the clip apply, and the call is recorded. */
TEST_F(ImageTest, DrawBlendsStretchesAndLeavesTransparentPixels) {
  /* 2 x 2: red, half-transparent blue / fully transparent, green */
  HQXIMAGE img = load(png(2, 2, {0xFF0000FF, 0x0000FF80, 0x00000000, 0x00FF00FF}), nullptr);
  ASSERT_NE(img, nullptr);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateCompatibleBitmap(dc, 20, 20); /* white */
  HGDIOBJ old = SelectObject(dc, bmp);

  ASSERT_TRUE(qx_image_draw(dc, img, 0, 1, 1, 0, 0, CLR_INVALID));
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
  EXPECT_TRUE(near(GetPixel(dc, 2, 1), RGB(127, 127, 255), 1));
  EXPECT_EQ(GetPixel(dc, 1, 2), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 255)); /* nothing beyond its size */

  /* Stretched 4 times into (10, 10, 8, 8): every corner keeps its colour, edge pixels too. */
  ASSERT_TRUE(qx_image_draw(dc, img, 0, 10, 10, 8, 8, RGB(0, 255, 0)));
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 11, 11), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 10, 17), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 17, 17), RGB(255, 255, 255)); /* green is the transparent colour */
  EXPECT_EQ(GetPixel(dc, 18, 10), RGB(255, 255, 255));  /* right edge excluded */
  EXPECT_EQ(GetPixel(dc, 9, 9), RGB(255, 255, 255));

  /* Origin and clip: the picture moves with the viewport and stops at the clip. */
  SetViewportOrgEx(dc, 5, 0, nullptr);
  IntersectClipRect(dc, 0, 0, 1, 20); /* device x 5 only */
  ASSERT_TRUE(qx_image_draw(dc, img, 0, 0, 5, 2, 2, CLR_INVALID));
  SetViewportOrgEx(dc, 0, 0, nullptr);
  EXPECT_EQ(GetPixel(dc, 5, 5), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 6, 5), RGB(255, 255, 255)); /* clipped */
  EXPECT_EQ(GetPixel(dc, 6, 6), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dc, 0, 5), RGB(255, 255, 255)); /* not at device x 0 */

  int n = qx_dc_call_count(dc);
  ASSERT_GE(n, 1);
  EXPECT_EQ(std::u16string(qx_dc_call(dc, n - 1)), u"qx_image_draw(0,5,2,2,0)");
  EXPECT_FALSE(qx_image_draw(dc, img, 1, 0, 0, 2, 2, CLR_INVALID));
  EXPECT_FALSE(qx_image_draw(nullptr, img, 0, 0, 0, 2, 2, CLR_INVALID));

  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  qx_image_free(img);
  QXIMAGEINFO gone{};
  EXPECT_FALSE(qx_image_info(img, &gone)); /* a freed handle is dead, not reused */
  qx_image_free(img);
}

/* From a file: a bitmap of the picture's size (transparent pixels white); missing files and
 * unreadable ones answer NULL with the reason. */
TEST_F(ImageTest, FilesLoadIntoBitmaps) {
  std::string dir = testing::TempDir();
  std::string path = dir + "qx_image_test.png";
  Bytes file = png(3, 2, {0xFF0000FF, 0x00000000, 0x0000FFFF, 0x00FF00FF, 0x00FF00FF, 0x00FF00FF});
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(file.data(), 1, file.size(), f);
  std::fclose(f);

  HBITMAP bmp = SHLoadImageFile(u16(path).c_str());
  ASSERT_NE(bmp, nullptr);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(bmp, sizeof info, &info), int(sizeof info));
  EXPECT_EQ(info.bmWidth, 3);
  EXPECT_EQ(info.bmHeight, 2);
  EXPECT_EQ(pixel(bmp, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(pixel(bmp, 1, 0), RGB(255, 255, 255));
  EXPECT_EQ(pixel(bmp, 2, 1), RGB(0, 255, 0));
  DeleteObject(bmp);

  int error = -1;
  HQXIMAGE img = qx_image_load(u16(path).c_str(), &error);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(error, QX_IMAGE_OK);
  qx_image_free(img);

  std::remove(path.c_str());
  EXPECT_EQ(SHLoadImageFile(u16(path).c_str()), nullptr);
  EXPECT_EQ(qx_image_load(u16(path).c_str(), &error), nullptr);
  EXPECT_EQ(error, QX_IMAGE_E_OPEN);
  EXPECT_EQ(qx_image_load(u16(dir).c_str(), &error), nullptr); /* a directory */
  EXPECT_EQ(error, QX_IMAGE_E_OPEN);
  EXPECT_EQ(qx_image_load(nullptr, &error), nullptr);
  EXPECT_EQ(error, QX_IMAGE_E_OPEN);
}

}  // namespace
