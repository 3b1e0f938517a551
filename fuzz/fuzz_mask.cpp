/* fuzz_mask.cpp - a libFuzzer target for values shown under edit masks without a control
 * (vm_mask_format_text, what pages and exports made without a window show): a fuzzed value of
 * a fuzzed kind under a fuzzed mask, with a fuzzed values list and spin word. The text must
 * be made, and must be what a mask control of that mask, kind, values list and word shows for
 * the same value (vm_mask_format_value), the window's own path.
 *
 * The input: byte 0 the kind (1 + byte % 6), byte 1 flags (1 a null value, 2 the spin word
 * that steps through the values list, 4 a values list), 16 bytes of the value (a double, a
 * date and time with its fields brought into their ranges, or a decimal with its scale and
 * sign brought into theirs), then UTF-16 code units: the mask, U+0001, the values list,
 * U+0001, the text of a string value. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qxvm25_mask.h"
#include "qxvm25_window.h"

namespace {

constexpr uint32_t kCodeTableWord = 0x8000000u;

std::u16string next_part(const std::u16string& all, size_t* at) {
  size_t end = all.find(u'\u0001', *at);
  if (end == std::u16string::npos) end = all.size();
  std::u16string part = all.substr(*at, end - *at);
  *at = end < all.size() ? end + 1 : end;
  return part;
}

[[noreturn]] void fault(const char* what, const std::u16string& a, const std::u16string& b) {
  std::fprintf(stderr, "%s:", what);
  for (char16_t c : a) std::fprintf(stderr, " %04x", (unsigned)c);
  std::fprintf(stderr, "\n  against:");
  for (char16_t c : b) std::fprintf(stderr, " %04x", (unsigned)c);
  std::fprintf(stderr, "\n");
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 18) return 0;
  int kind = 1 + data[0] % 6;
  uint8_t flags = data[1];
  uint8_t raw[16];
  std::memcpy(raw, data + 2, sizeof raw);
  std::u16string rest((size - 18) / 2, u'\0');
  if (!rest.empty()) std::memcpy(rest.data(), data + 18, rest.size() * 2);
  /* a zero ends a text where the engine's texts end */
  size_t zero = rest.find(u'\0');
  if (zero != std::u16string::npos) rest.resize(zero);
  size_t at = 0;
  std::u16string mask = next_part(rest, &at);
  std::u16string values = next_part(rest, &at);
  std::u16string text = rest.substr(at);

  double number;
  std::memcpy(&number, raw, sizeof number);
  VmDateTime when;
  std::memcpy(&when, raw, sizeof when);
  when.microseconds = (int32_t)((uint32_t)when.microseconds % 1000000u);
  when.month %= 12;
  when.day = (uint8_t)(1 + when.day % 31);
  if (when.hour != VM_NO_TIME) when.hour %= 24;
  when.minute %= 60;
  when.second %= 60;
  VmDecimal decimal;
  std::memcpy(&decimal, raw, sizeof decimal);
  decimal.reserved = 0;
  decimal.scale %= VM_DECIMAL_MAX_SCALE + 1;
  decimal.sign &= VM_DECIMAL_NEGATIVE;
  const void* value = nullptr;
  if (!(flags & 1)) {
    switch (kind) {
      case VM_MASK_STRING: value = text.c_str(); break;
      case VM_MASK_NUMBER: value = &number; break;
      case VM_MASK_DECIMAL: value = &decimal; break;
      default: value = &when; break;
    }
  }
  uint32_t word = (flags & 2) ? kCodeTableWord : 0;
  const WCHAR* list = (flags & 4) ? values.c_str() : nullptr;

  static VM_HEAP heap = vm_heap_create(0);
  WCHAR* shown = vm_mask_format_text(mask.c_str(), kind, list, word, value, heap, 0);
  if (!shown) fault("no text made", mask, values);
  std::u16string without(shown);
  vm_mem_free(heap, shown);

  /* The window's path: a control of the same mask, kind, values list and word. */
  VmMaskCreate record{heap, 0, 0, mask.c_str(), kind, u"", nullptr, 0, list, 0};
  HWND window = vm_create_window(VM_MASK_CLASS, u"", 0x46000084, 0, 0, 120, 20, nullptr, nullptr, nullptr, &record);
  if (!window) return 0;
  vm_mask_set_spin(window, nullptr, 0, list, word);
  WCHAR* by_control = vm_mask_format_value(window, value, heap, 0);
  vm_destroy_window(window);
  if (!by_control) fault("the control made no text", mask, values);
  std::u16string with(by_control);
  vm_mem_free(heap, by_control);
  if (with != without) fault("shown without a control", without, with);
  return 0;
}
