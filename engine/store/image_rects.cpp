/* image_rects.cpp - the stored rectangle list of an object, read from its text when an image
 * is loaded, and the unit conversions it uses (screen resolution read on every call). */
#include <climits>
#include <vector>

#include "model/model.h"
#include "store/image.h"

/* value x numerator / denominator, rounded half away from zero. */
static int32_t scale_rounded(int64_t value, int64_t numerator, int64_t denominator) {
  if (denominator <= 0) return 0;
  int64_t product = value * numerator;
  int64_t magnitude = ((product < 0 ? -product : product) * 2 + denominator) / (2 * denominator);
  int64_t result = product < 0 ? -magnitude : magnitude;
  return result > INT32_MAX ? INT32_MAX : result < INT32_MIN ? INT32_MIN : (int32_t)result;
}

int32_t gfConvertUnits(int32_t value, int kind) {
  int dx = 96, dy = 96;
  if (HDC dc = GetDC(nullptr)) {
    dx = vm_get_device_caps(dc, LOGPIXELSX);
    dy = vm_get_device_caps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
  }
  switch (kind) {
    case 1: return scale_rounded(value, 3072, 7 * (int64_t)dx);
    case 2: return scale_rounded(value, 384, dy);
    case 3: return scale_rounded(value, 7 * (int64_t)dx, 3072);
    case 4: return scale_rounded(value, dy, 384);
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
