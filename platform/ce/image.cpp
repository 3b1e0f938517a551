/* image.cpp - pictures loaded from files (image_decode.cpp reads them): their handles, their
 * size and frames, bitmaps made of a frame, and drawing a frame stretched into a device
 * context with its transparency. */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <unordered_map>

#include "gdi_internal.h"
#include "image_internal.h"

struct QxImage {
  Picture pic;
  /* The cairo surface of each frame (premultiplied) with the transparent colour it was made
   * for, kept between draws: a picture is usually drawn with the same colour every time. */
  std::vector<cairo_surface_t*> surfaces;
  std::vector<COLORREF> surfaceKey;
};

/* Handles are numbers never used twice, so a freed picture's handle stays dead. */
static std::unordered_map<uintptr_t, std::unique_ptr<QxImage>>& images() {
  static auto* m = new std::unordered_map<uintptr_t, std::unique_ptr<QxImage>>;
  return *m;
}

static QxImage* image_of(HQXIMAGE h) {
  auto it = images().find(reinterpret_cast<uintptr_t>(h));
  return it == images().end() ? nullptr : it->second.get();
}

static HQXIMAGE finish(int code, Picture&& pic, int* error) {
  if (error) *error = code;
  if (code != QX_IMAGE_OK) return nullptr;
  auto img = std::make_unique<QxImage>();
  img->pic = std::move(pic);
  img->surfaces.assign(img->pic.frames.size(), nullptr);
  img->surfaceKey.assign(img->pic.frames.size(), CLR_INVALID);
  static uintptr_t last = 0;
  uintptr_t h = ++last;
  images().emplace(h, std::move(img));
  return reinterpret_cast<HQXIMAGE>(h);
}

HQXIMAGE qx_image_load_memory(const void* data, size_t size, int* error) {
  Picture pic;
  int code = data ? decode_picture(static_cast<const unsigned char*>(data), size, pic) : QX_IMAGE_E_FORMAT;
  return finish(code, std::move(pic), error);
}

/* Files above this size are not read: no picture within the pixel limit needs more. */
static const long maxFileBytes = 256L << 20;

HQXIMAGE qx_image_load(LPCWSTR path, int* error) {
  if (error) *error = QX_IMAGE_E_OPEN;
  int len = path ? qx_utf16_to_utf8(path, nullptr, 0) : -1;
  if (len <= 0) return nullptr;
  std::string name(size_t(len) + 1, '\0');
  if (qx_utf16_to_utf8(path, name.data(), len + 1) != len) return nullptr;
  name.resize(size_t(len));
  /* opened without waiting (a FIFO with no writer would block for ever), then taken only
     when it is a regular file: not a directory, a FIFO or a device */
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  if (st.st_size > maxFileBytes) {
    close(fd);
    if (error) *error = QX_IMAGE_E_TOO_LARGE;
    return nullptr;
  }
  std::vector<unsigned char> bytes(size_t(st.st_size));
  size_t got = 0;
  for (ssize_t n; got < bytes.size(); got += size_t(n))
    if ((n = read(fd, bytes.data() + got, bytes.size() - got)) <= 0) break;
  close(fd);
  if (got != bytes.size()) return nullptr;
  return qx_image_load_memory(bytes.data(), bytes.size(), error);
}

BOOL qx_image_info(HQXIMAGE image, QXIMAGEINFO* out) {
  QxImage* img = image_of(image);
  if (!img || !out) return FALSE;
  *out = QXIMAGEINFO{img->pic.format, img->pic.width, img->pic.height, int(img->pic.frames.size())};
  return TRUE;
}

int qx_image_frame_delay(HQXIMAGE image, int frame) {
  QxImage* img = image_of(image);
  if (!img || frame < 0 || size_t(frame) >= img->pic.delays.size()) return 0;
  return img->pic.delays[size_t(frame)];
}

static const std::vector<uint32_t>* frame_of(QxImage* img, int frame) {
  if (!img || frame < 0 || size_t(frame) >= img->pic.frames.size()) return nullptr;
  return &img->pic.frames[size_t(frame)];
}

static uint32_t blend(uint32_t c, uint32_t under, uint32_t a, int shift) {
  uint32_t s = (c >> shift) & 0xFF, d = (under >> shift) & 0xFF;
  return ((s * a + d * (255 - a) + 127) / 255) << shift;
}

HBITMAP qx_image_bitmap(HQXIMAGE image, int frame, COLORREF background) {
  QxImage* img = image_of(image);
  const std::vector<uint32_t>* px = frame_of(img, frame);
  if (!px) return nullptr;
  int w = img->pic.width, h = img->pic.height;
  HBITMAP bmp = CreateCompatibleBitmap(nullptr, w, h);
  if (!bmp) return nullptr;
  cairo_surface_t* s = obj_of(bmp)->surface;
  cairo_surface_flush(s);
  uint32_t bg = uint32_t(GetRValue(background)) << 16 | uint32_t(GetGValue(background)) << 8 | GetBValue(background);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t c = (*px)[size_t(y) * size_t(w) + size_t(x)], a = c >> 24;
      *pixel_at(s, x, y) = blend(c, bg, a, 16) | blend(c, bg, a, 8) | blend(c, bg, a, 0);
    }
  cairo_surface_mark_dirty(s);
  return bmp;
}

/* The frame as a premultiplied ARGB32 surface, with the pixels of colour key (when it is not
 * CLR_INVALID) made transparent. */
static cairo_surface_t* frame_surface(QxImage* img, int frame, COLORREF key) {
  size_t f = size_t(frame);
  if (img->surfaces[f] && img->surfaceKey[f] == key) return img->surfaces[f];
  if (img->surfaces[f]) cairo_surface_destroy(img->surfaces[f]);
  int w = img->pic.width, h = img->pic.height;
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {   /* out of memory */
    cairo_surface_destroy(s);
    img->surfaces[f] = nullptr;
    return nullptr;
  }
  cairo_surface_flush(s);
  uint32_t k = key == CLR_INVALID ? 0xFFFFFFFFu
                                  : uint32_t(GetRValue(key)) << 16 | uint32_t(GetGValue(key)) << 8 | GetBValue(key);
  const std::vector<uint32_t>& px = img->pic.frames[f];
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t c = px[size_t(y) * size_t(w) + size_t(x)], a = c >> 24;
      if ((c & 0xFFFFFF) == k) a = 0;
      *pixel_at(s, x, y) = a << 24 | blend(c, 0, a, 16) | blend(c, 0, a, 8) | blend(c, 0, a, 0);
    }
  cairo_surface_mark_dirty(s);
  img->surfaces[f] = s;
  img->surfaceKey[f] = key;
  return s;
}

BOOL qx_image_draw(HDC dc, HQXIMAGE image, int frame, int x, int y, int w, int h, COLORREF transparent) {
  return image_draw(dc, image, frame, x, y, w, h, transparent, true);
}

bool image_draw(HDC dc, HQXIMAGE image, int frame, int x, int y, int w, int h, COLORREF transparent,
                bool recorded) {
  Dc* d = dc_of(dc);
  QxImage* img = image_of(image);
  if (!d || !frame_of(img, frame)) return FALSE;
  if (w <= 0 || h <= 0) w = img->pic.width, h = img->pic.height;
  if (recorded) record(d, "qx_image_draw(%d,%d,%d,%d,%d)", x, y, w, h, frame);
  cairo_surface_t* s = frame_surface(img, frame, transparent);
  if (!s) return FALSE;
  cairo_t* cr = dc_cairo(d);
  if (!cr) return TRUE; /* clipped away */
  cairo_rectangle(cr, x, y, w, h);
  cairo_clip(cr);
  cairo_translate(cr, x, y);
  cairo_scale(cr, double(w) / img->pic.width, double(h) / img->pic.height);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_pattern_t* pat = cairo_get_source(cr);
  cairo_pattern_set_extend(pat, CAIRO_EXTEND_PAD); /* no faded edge when stretched */
  bool natural = w == img->pic.width && h == img->pic.height;
  cairo_pattern_set_filter(pat, natural ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  dc_cairo_done(d, cr);
  return TRUE;
}

/* One frame of w x h pixels turned a right angle clockwise (the result is h x w). */
static std::vector<uint32_t> turn_right(const std::vector<uint32_t>& px, int w, int h) {
  std::vector<uint32_t> out(px.size());
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) out[size_t(x) * size_t(h) + size_t(h - 1 - y)] = px[size_t(y) * size_t(w) + size_t(x)];
  return out;
}

HQXIMAGE qx_image_rotate(HQXIMAGE image, int quarter_turns) {
  QxImage* img = image_of(image);
  if (!img) return nullptr;
  Picture pic = img->pic;
  for (int turn = ((quarter_turns % 4) + 4) % 4; turn > 0; turn--) {
    for (std::vector<uint32_t>& frame : pic.frames) frame = turn_right(frame, pic.width, pic.height);
    std::swap(pic.width, pic.height);
  }
  return finish(QX_IMAGE_OK, std::move(pic), nullptr);
}

void qx_image_free(HQXIMAGE image) {
  QxImage* img = image_of(image);
  if (!img) return;
  for (cairo_surface_t* s : img->surfaces)
    if (s) cairo_surface_destroy(s);
  images().erase(reinterpret_cast<uintptr_t>(image));
}

int qx_live_image_count(void) { return int(images().size()); }

HBITMAP SHLoadImageFile(LPCWSTR path) {
  HQXIMAGE img = qx_image_load(path, nullptr);
  if (!img) return nullptr;
  HBITMAP bmp = qx_image_bitmap(img, 0, RGB(255, 255, 255));
  qx_image_free(img);
  return bmp;
}
