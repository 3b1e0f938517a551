/* image_rects.cpp - the stored rectangle list of an object, read from its text when an image
 * is loaded, and the unit conversions it uses (screen resolution read on every call). */
#include <climits>
#include <vector>

#include "model/model.h"
#include "store/image.h"

int32_t gfConvertUnits(int32_t value, int kind) {
  int dx = 96, dy = 96;
  if (HDC dc = GetDC(nullptr)) {
    dx = vm_get_device_caps(dc, LOGPIXELSX);
    dy = vm_get_device_caps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
  }
  GFUnitResolution across{dx, dx, 0}, down{dy, dy, 1};
  switch (kind) {
    case 1: return gfPixelsToUnitsAt(GF_UNITS_GRIDFORM, across, value);
    case 2: return gfPixelsToUnitsAt(GF_UNITS_GRIDFORM, down, value);
    case 3: return gfUnitsToPixelsAt(GF_UNITS_GRIDFORM, across, value);
    case 4: return gfUnitsToPixelsAt(GF_UNITS_GRIDFORM, down, value);
  }
  return 0;
}

/* Reads the numbers of a rectangle list: everything up to the first digit is skipped (a
 * minus sign there with it); a number ends at a blank, a comma or the end, a "-" inside it
 * makes it negative, other characters are passed over. */
static void read_numbers(const WCHAR* text, std::vector<int32_t>* numbers) {
  const WCHAR* p = text;
  while (*p && !(*p >= u'0' && *p <= u'9')) p++;
  int64_t value = 0;
  bool negative = false, digits = false;
  for (;; p++) {
    WCHAR c = *p;
    if (c == 0 || c == u' ' || c == u',') {
      if (digits) numbers->push_back((int32_t)(negative ? -value : value));
      value = 0;
      negative = digits = false;
      if (c == 0) break;
    } else if (c >= u'0' && c <= u'9') {
      if (value < INT32_MAX) value = value * 10 + (c - u'0');
      if (value > INT32_MAX) value = INT32_MAX;
      digits = true;
    } else if (c == u'-') {
      negative = true;
    }
  }
}

GFRectEntry* gfParseRectList(VM_HEAP heap, VM_GROUP group, const WCHAR* text) {
  if (!text) return nullptr;
  std::vector<int32_t> numbers;
  read_numbers(text, &numbers);
  GFRectEntry* first = nullptr;
  for (size_t i = 0; i < numbers.size(); i += 5) {
    int32_t n[5] = {0, 0, 0, 0, 0};
    for (size_t k = 0; k < 5 && i + k < numbers.size(); k++) n[k] = numbers[i + k];
    auto* entry = static_cast<GFRectEntry*>(vm_mem_alloc(heap, sizeof(GFRectEntry), group));
    if (!entry) {
      while (first) {
        GFRectEntry* next = first->next;
        vm_mem_free(heap, first);
        first = next;
      }
      return nullptr;
    }
    *entry = GFRectEntry{n[0], gfConvertUnits(n[1], 3), gfConvertUnits(n[2], 4),
                         gfConvertUnits(n[3], 3), gfConvertUnits(n[4], 4), first};
    first = entry;                                  /* in front: the text's reverse order */
  }
  return first;
}
