/* icon.cpp - icons as pictures: ExtractIconExW takes a program's icon from a picture file
 * (the rule of docs/today.md), DrawIconEx draws it, DestroyIcon frees it. */
#include <map>
#include <mutex>
#include <string>

#include "gdi_internal.h"
#include "image_internal.h"

namespace {

struct Icon {
  HQXIMAGE picture;
  int width, height;                    /* the small-icon size */
};

struct Icons {
  std::mutex lock;
  std::map<uintptr_t, Icon> live;
  uintptr_t next = 0x70000;
};

Icons& icons() {
  static auto* i = new Icons;
  return *i;
}

/* The picture file of a program: the file itself when it is a picture, else the file with
 * its extension (after the last "." of the last part) replaced by ".png", or ".png" added. */
HQXIMAGE picture_of(LPCWSTR file) {
  int error = 0;
  if (HQXIMAGE own = qx_image_load(file, &error)) return own;
  std::u16string path(file);
  size_t slash = path.find_last_of(u'/');
  size_t dot = path.find_last_of(u'.');
  if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) path.resize(dot);
  path += u".png";
  return qx_image_load(path.c_str(), &error);
}

}  // namespace

UINT ExtractIconExW(LPCWSTR file, int index, HICON* large, HICON* small, UINT count) {
  if (large) *large = nullptr;
  if (small) *small = nullptr;
  if (!file || index != 0 || count == 0 || (!large && !small)) return 0;
  HICON* slots[2] = {large, small};
  UINT made = 0;
  for (HICON* slot : slots) {
    if (!slot) continue;
    HQXIMAGE picture = picture_of(file);
    if (!picture) break;
    bool big = slot == large;
    Icons& i = icons();
    std::lock_guard<std::mutex> guard(i.lock);
    uintptr_t h = i.next += 4;
    i.live[h] = big ? Icon{picture, 32, 32}    /* a large icon is twice the small one */
                    : Icon{picture, GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)};
    *slot = reinterpret_cast<HICON>(h);
    made = 1;
  }
  return made;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int w, int h, UINT, HBRUSH, UINT) {
  Icon found;
  {
    Icons& i = icons();
    std::lock_guard<std::mutex> guard(i.lock);
    auto it = i.live.find(uintptr_t(icon));
    if (it == i.live.end()) return FALSE;
    found = it->second;
  }
  Dc* d = dc_of(dc);
  if (!d) return FALSE;
  if (w <= 0) w = found.width;
  if (h <= 0) h = found.height;
  record(d, "DrawIconEx(%d,%d,%d,%d)", x, y, w, h);
  return image_draw(dc, found.picture, 0, x, y, w, h, CLR_INVALID, false);
}

BOOL DestroyIcon(HICON icon) {
  HQXIMAGE picture;
  {
    Icons& i = icons();
    std::lock_guard<std::mutex> guard(i.lock);
    auto it = i.live.find(uintptr_t(icon));
    if (it == i.live.end()) return FALSE;
    picture = it->second.picture;
    i.live.erase(it);
  }
  qx_image_free(picture);
  return TRUE;
}

int qx_live_icon_count(void) {
  Icons& i = icons();
  std::lock_guard<std::mutex> guard(i.lock);
  return int(i.live.size());
}
