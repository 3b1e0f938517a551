/* blobtext.cpp - the text form of a blob: "SXBLOB" and two hexadecimal digits per byte. A
 * text handed in is untrusted: its length and every character are checked before the blob
 * is made. */
#include "api/blobtext.h"

#include <cstring>

namespace {

constexpr WCHAR kPrefix[] = u"SXBLOB";
constexpr size_t kPrefixUnits = 6;

/* The value of a hexadecimal digit in either case; -1 for any other character. */
int digit_value(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

WCHAR* gfBlobTextWrite(VM_HEAP heap, VM_GROUP group, const void* data, uint32_t length) {
  static const char digits[] = "0123456789ABCDEF";
  if (length > (UINT32_MAX - 14) / 4) return nullptr;
  auto* text = static_cast<WCHAR*>(vm_mem_alloc(heap, 4 * (size_t)length + 14, group));
  if (!text) return nullptr;
  memcpy(text, kPrefix, kPrefixUnits * sizeof(WCHAR));
  const auto* bytes = static_cast<const uint8_t*>(data);
  WCHAR* at = text + kPrefixUnits;
  for (uint32_t i = 0; i < length; i++) {
    *at++ = (WCHAR)digits[bytes[i] >> 4];
    *at++ = (WCHAR)digits[bytes[i] & 0xF];
  }
  *at = 0;
  return text;
}

bool gfBlobTextWriteTo(const void* data, uint32_t length,
                       bool (*write)(void* context, const char* piece, size_t count), void* context) {
  static const char digits[] = "0123456789ABCDEF";
  constexpr size_t kPiece = 1 << 16;      /* characters a piece; even, so a byte stays whole */
  char piece[kPiece];
  memcpy(piece, "SXBLOB", kPrefixUnits);
  size_t used = kPrefixUnits;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < length; i++) {
    if (used + 2 > kPiece) {
      if (!write(context, piece, used)) return false;
      used = 0;
    }
    piece[used++] = digits[bytes[i] >> 4];
    piece[used++] = digits[bytes[i] & 0xF];
  }
  return write(context, piece, used);
}

int gfBlobTextRead(VM_HEAP heap, const WCHAR* text, void** blob) {
  *blob = nullptr;
  if (!text) return -5;
  size_t units = 0;
  while (text[units]) units++;
  if (units <= kPrefixUnits || (units - kPrefixUnits) % 2 || memcmp(text, kPrefix, kPrefixUnits * sizeof(WCHAR)))
    return -5;
  size_t length = (units - kPrefixUnits) / 2;
  if (length > UINT32_MAX - 4) return -5;
  for (size_t i = kPrefixUnits; i < units; i++)
    if (digit_value(text[i]) < 0) return -5;
  auto* out = static_cast<uint8_t*>(vm_mem_alloc(heap, length + 4, 0));
  if (!out) return -6;
  uint32_t count = (uint32_t)length;
  memcpy(out, &count, 4);
  for (size_t i = 0; i < length; i++)
    out[4 + i] = (uint8_t)(digit_value(text[kPrefixUnits + 2 * i]) << 4 | digit_value(text[kPrefixUnits + 2 * i + 1]));
  *blob = out;
  return 0;
}
