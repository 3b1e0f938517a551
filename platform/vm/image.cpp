/* image.cpp - the image kit: pictures opened by name inside the application's picture
 * directory (never outside it: the name may come from database content), drawn in the size
 * asked for, stepped frame by frame when animated, and freed; and mouse pointers made from
 * such pictures. The system library reads the files (qx_image_*). */
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "qxvm25_image.h"

struct VmImage {
  VM_HEAP heap;                   /* where this record lives */
  HQXIMAGE picture;               /* owned */
  int32_t width, height;          /* drawn size */
  int32_t frames;                 /* frames of the picture */
  int32_t frame;                  /* the frame drawn now */
  int32_t still;                  /* 1: a page was chosen; that frame only */
  COLORREF transparent;           /* CLR_INVALID: none */
};

namespace {

std::string utf8(const WCHAR* s) {
  int n = qx_utf16_to_utf8(s, nullptr, 0);
  if (n <= 0) return "";
  std::string out(size_t(n) + 1, '\0');
  if (qx_utf16_to_utf8(s, out.data(), n + 1) != n) return "";
  out.resize(size_t(n));
  return out;
}

/* The real path of the picture directory, or "" when there is none usable. The root of the
 * file system confines nothing and counts as none. */
std::string picture_directory(const VmAppContext* app) {
  if (!app || !app->picture_directory || !*app->picture_directory) return "";
  std::string dir = utf8(app->picture_directory);
  char real[PATH_MAX];
  struct stat st;
  if (dir.empty() || !realpath(dir.c_str(), real) || stat(real, &st) != 0 || !S_ISDIR(st.st_mode))
    return "";
  return std::string(real) == "/" ? "" : std::string(real);
}

/* The real path of a picture name inside dir, or "" when the name is refused: empty,
 * absolute, with a ':' (a drive or a scheme such as "http:"), a ".." part or a trailing
 * separator, or whose real path leaves dir. '\' separates parts like '/'. */
std::string picture_path(const std::string& dir, const WCHAR* name) {
  if (dir.empty() || !name || !*name) return "";
  std::string n = utf8(name);
  if (n.empty()) return "";
  for (char& c : n)
    if (c == '\\') c = '/';
  if (n[0] == '/' || n.back() == '/' || n.find(':') != std::string::npos) return "";
  size_t start = 0;
  while (start <= n.size()) {                   /* every part between separators */
    size_t end = n.find('/', start);
    if (end == std::string::npos) end = n.size();
    if (n.compare(start, end - start, "..") == 0) return "";
    start = end + 1;
  }
  std::string path = dir + "/" + n;
  char real[PATH_MAX];
  if (!realpath(path.c_str(), real)) return "";
  std::string r = real;
  if (r.size() <= dir.size() || r.compare(0, dir.size(), dir) != 0 || r[dir.size()] != '/') return "";
  return r;
}

/* Right angles of a rotation in degrees, the nearest one. */
int quarter_turns(int32_t degrees) {
  int64_t d = int64_t(degrees) % 360;
  if (d < 0) d += 360;
  return int((d + 45) / 90) % 4;
}

BOOL draw(VM_IMAGE image, HDC dc, int x, int y) {
  if (!image || !dc) return FALSE;
  return qx_image_draw(dc, image->picture, image->frame, x, y, image->width, image->height, image->transparent);
}

}  // namespace

/* The picture of a name inside the application's picture directory, or NULL. */
static HQXIMAGE load_picture(const VmAppContext* app, const WCHAR* name) {
  std::string path = picture_path(picture_directory(app), name);
  if (path.empty()) return nullptr;
  int length = qx_utf8_to_utf16(path.c_str(), nullptr, 0);
  if (length <= 0) return nullptr;
  std::u16string wide(size_t(length) + 1, u'\0');
  qx_utf8_to_utf16(path.c_str(), wide.data(), length + 1);
  return qx_image_load(wide.c_str(), nullptr);
}

HCURSOR vm_load_pointer(VM_HEAP, VM_GROUP, HWND, const WCHAR* name, uint32_t, const VmAppContext* app) {
  HQXIMAGE picture = load_picture(app, name);
  if (!picture) return nullptr;
  HCURSOR cursor = qx_cursor_from_image(picture);
  qx_image_free(picture);
  return cursor;
}

VM_IMAGE vm_image_create(const VmImageRequest* request) {
  if (!request || !request->heap) return nullptr;
  HQXIMAGE picture = load_picture(request->app, request->name);
  if (!picture) return nullptr;
  if (int turns = quarter_turns(request->rotation)) {
    HQXIMAGE turned = qx_image_rotate(picture, turns);
    qx_image_free(picture);
    if (!(picture = turned)) return nullptr;
  }
  QXIMAGEINFO info;
  if (!qx_image_info(picture, &info) || request->page < 0 || request->page > info.frames) {
    qx_image_free(picture);
    return nullptr;
  }
  auto* image = static_cast<VmImage*>(vm_mem_alloc(request->heap, sizeof(VmImage), request->group));
  if (!image) {
    qx_image_free(picture);
    return nullptr;
  }
  bool sized = request->width > 0 && request->height > 0;
  *image = VmImage{request->heap,
                   picture,
                   sized ? request->width : info.width,
                   sized ? request->height : info.height,
                   info.frames,
                   request->page > 0 ? request->page - 1 : 0,
                   request->page > 0 ? 1 : 0,
                   (request->flags & VM_IMAGE_TRANSPARENT) ? (request->color & 0xFFFFFFu) : CLR_INVALID};
  return image;
}

BOOL vm_image_draw(VM_IMAGE image, HDC dc, int x, int y) { return draw(image, dc, x, y); }

BOOL vm_image_draw_print(VM_IMAGE image, HDC dc, int x, int y) { return draw(image, dc, x, y); }

BOOL vm_image_draw_window(VM_IMAGE image, HWND window, int x, int y) {
  if (!image || !window) return FALSE;
  HDC dc = GetDC(window);
  if (!dc) return FALSE;
  BOOL drawn = draw(image, dc, x, y);
  ReleaseDC(window, dc);
  return drawn;
}

int vm_image_is_animated(VM_IMAGE image) { return image && !image->still && image->frames > 1 ? 1 : 0; }

int vm_image_next_frame(VM_IMAGE image) {
  if (!image) return -1;
  if (vm_image_is_animated(image)) image->frame = (image->frame + 1) % image->frames;
  return image->frame;
}

int vm_image_frame(VM_IMAGE image) { return image ? image->frame : -1; }

int vm_image_frame_delay(VM_IMAGE image) {
  return vm_image_is_animated(image) ? qx_image_frame_delay(image->picture, image->frame) : 0;
}

int vm_image_frame_count(VM_IMAGE image) {
  if (!image) return 0;
  return image->still ? 1 : image->frames;
}

BOOL vm_image_size(VM_IMAGE image, int* width, int* height) {
  if (!image) return FALSE;
  if (width) *width = image->width;
  if (height) *height = image->height;
  return TRUE;
}

void vm_image_destroy(VM_IMAGE image) {
  if (!image) return;
  qx_image_free(image->picture);
  vm_mem_free(image->heap, image);
}
