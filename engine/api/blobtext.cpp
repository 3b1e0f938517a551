/* blobtext.cpp - the text form of a blob: "SXBLOB" and two hexadecimal digits per byte. A
 * text handed in is untrusted: its length is checked before the blob is made and every
 * character as it is decoded; a text that fails leaves no blob. */
#include "api/blobtext.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr WCHAR kPrefix[] = u"SXBLOB";
constexpr size_t kPrefixUnits = 6;

/* The value of every UTF-16 unit as a hexadecimal digit in either case; -1 for any other
 * (64 KB, so that decoding needs no range test). */
struct DigitTable {
  int8_t value[65536];
  constexpr DigitTable() : value{} {
    for (int c = 0; c < 65536; c++) value[c] = -1;
    for (int d = 0; d < 10; d++) value['0' + d] = (int8_t)d;
    for (int d = 0; d < 6; d++) value['A' + d] = value['a' + d] = (int8_t)(10 + d);
  }
};
constexpr DigitTable kDigits;

int digit_value(WCHAR c) { return kDigits.value[c]; }

/* The length of a text in units, 16 bytes at a time: blocks on their own alignment, which
 * never cross a page, so reading past the terminator inside the last block is safe; the
 * address sanitizer, which poisons the bytes past a block's size, is told so. */
__attribute__((no_sanitize("address"))) size_t text_units(const WCHAR* text) {
  const WCHAR* p = text;
  while (((uintptr_t)p & 15) != 0) {
    if (!*p) return (size_t)(p - text);
    p++;
  }
#ifdef __SSE2__
  const __m128i zero = _mm_setzero_si128();
  for (;; p += 8)
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(_mm_load_si128((const __m128i*)p), zero))) break;
#else
  constexpr uint64_t kOnes = 0x0001000100010001ull, kHighs = 0x8000800080008000ull;
  for (;; p += 4) {
    uint64_t word;
    memcpy(&word, p, 8);
    if ((word - kOnes) & ~word & kHighs) break;   /* a unit of this word is 0 */
  }
#endif
  while (*p) p++;
  return (size_t)(p - text);
}

/* Decodes the digits of whole blocks of 8 bytes (16 units) at once: answers the bytes done
 * and sets *bad negative when a unit of them is no digit. */
size_t decode_blocks(const WCHAR* digits, size_t length, uint8_t* out, int* bad) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i bias = _mm_set1_epi8((char)0x80);          /* unsigned compares as signed ones */
  const __m128i ten = _mm_set1_epi8((char)(10 ^ 0x80)), six = _mm_set1_epi8((char)(6 ^ 0x80));
  const __m128i low_bytes = _mm_set1_epi16(0x00FF);
  __m128i all_valid = _mm_set1_epi8((char)0xFF);
  for (; i + 8 <= length; i += 8) {
    /* 16 units as bytes: a unit above 255 saturates to 255 (or to 0 from 0x8000 up), which
     * no digit is */
    __m128i units = _mm_packus_epi16(_mm_loadu_si128((const __m128i*)(digits + 2 * i)),
                                     _mm_loadu_si128((const __m128i*)(digits + 2 * i + 8)));
    __m128i number = _mm_sub_epi8(units, _mm_set1_epi8('0'));
    __m128i is_number = _mm_cmplt_epi8(_mm_xor_si128(number, bias), ten);
    __m128i letter = _mm_sub_epi8(_mm_or_si128(units, _mm_set1_epi8(0x20)), _mm_set1_epi8('a'));
    __m128i is_letter = _mm_cmplt_epi8(_mm_xor_si128(letter, bias), six);
    all_valid = _mm_and_si128(all_valid, _mm_or_si128(is_number, is_letter));
    __m128i value = _mm_or_si128(_mm_and_si128(is_number, number),
                                 _mm_and_si128(is_letter, _mm_add_epi8(letter, _mm_set1_epi8(10))));
    /* each 16-bit lane holds a byte's high digit, then its low one */
    __m128i pairs = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(value, low_bytes), 4), _mm_srli_epi16(value, 8));
    _mm_storel_epi64((__m128i*)(out + i), _mm_packus_epi16(pairs, pairs));
  }
  if (_mm_movemask_epi8(all_valid) != 0xFFFF) *bad = -1;
#else
  (void)digits, (void)length, (void)out, (void)bad;
#endif
  return i;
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

/* The digits of count bytes at in, two characters a byte, high digit first, at out. */
static void encode(const uint8_t* in, size_t count, char* out) {
  size_t i = 0;
#ifdef __SSE2__
  const __m128i low_nibbles = _mm_set1_epi8(0x0F), nine = _mm_set1_epi8(9);
  const __m128i zero_char = _mm_set1_epi8('0'), letter_gap = _mm_set1_epi8('A' - '0' - 10);
  for (; i + 16 <= count; i += 16) {
    __m128i bytes = _mm_loadu_si128((const __m128i*)(in + i));
    __m128i high = _mm_and_si128(_mm_srli_epi16(bytes, 4), low_nibbles);
    __m128i low = _mm_and_si128(bytes, low_nibbles);
    /* a digit above 9 moves on to the letters */
    high = _mm_add_epi8(_mm_add_epi8(high, zero_char), _mm_and_si128(_mm_cmpgt_epi8(high, nine), letter_gap));
    low = _mm_add_epi8(_mm_add_epi8(low, zero_char), _mm_and_si128(_mm_cmpgt_epi8(low, nine), letter_gap));
    _mm_storeu_si128((__m128i*)(out + 2 * i), _mm_unpacklo_epi8(high, low));
    _mm_storeu_si128((__m128i*)(out + 2 * i + 16), _mm_unpackhi_epi8(high, low));
  }
#endif
  static const char digits[] = "0123456789ABCDEF";
  for (; i < count; i++) {
    out[2 * i] = digits[in[i] >> 4];
    out[2 * i + 1] = digits[in[i] & 0xF];
  }
}

void gfBlobTextBegin(GFBlobTextWriter* writer, bool (*write)(void* context, const char* piece, size_t count),
                     void* context) {
  writer->write = write;
  writer->context = context;
  writer->ok = true;
  memcpy(writer->piece, "SXBLOB", kPrefixUnits);
  writer->used = kPrefixUnits;
}

bool gfBlobTextPut(GFBlobTextWriter* writer, const void* bytes, size_t count) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  while (writer->ok && count > 0) {
    size_t room = (sizeof writer->piece - writer->used) / 2;   /* bytes that fit */
    if (room == 0) {
      writer->ok = writer->write(writer->context, writer->piece, writer->used);
      writer->used = 0;
      continue;
    }
    size_t n = count < room ? count : room;
    encode(in, n, writer->piece + writer->used);
    writer->used += 2 * n;
    in += n;
    count -= n;
  }
  return writer->ok;
}

bool gfBlobTextEnd(GFBlobTextWriter* writer) {
  if (writer->ok && writer->used) writer->ok = writer->write(writer->context, writer->piece, writer->used);
  writer->used = 0;
  return writer->ok;
}

bool gfBlobTextWriteTo(const void* data, uint32_t length,
                       bool (*write)(void* context, const char* piece, size_t count), void* context) {
  GFBlobTextWriter writer;
  gfBlobTextBegin(&writer, write, context);
  (void)gfBlobTextPut(&writer, data, length);   /* a refused piece stays refused: End answers it */
  return gfBlobTextEnd(&writer);
}

int gfBlobTextRead(VM_HEAP heap, const WCHAR* text, void** blob) {
  *blob = nullptr;
  if (!text) return GF_BLOB_NOT_TEXT;
  size_t units = text_units(text);
  if (units <= kPrefixUnits || (units - kPrefixUnits) % 2 || memcmp(text, kPrefix, kPrefixUnits * sizeof(WCHAR)))
    return GF_BLOB_NOT_TEXT;
  size_t length = (units - kPrefixUnits) / 2;
  if (length > UINT32_MAX - 4) return GF_BLOB_NOT_TEXT;
  auto* out = static_cast<uint8_t*>(vm_mem_alloc(heap, length + 4, 0));
  if (!out) return GF_BLOB_NO_MEMORY;
  uint32_t count = (uint32_t)length;
  memcpy(out, &count, 4);
  /* one pass decodes and checks: a character that is no digit drops what was made */
  const WCHAR* digits = text + kPrefixUnits;
  int bad = 0;
  size_t i = decode_blocks(digits, length, out + 4, &bad);
  for (; i < length; i++) {
    int high = digit_value(digits[2 * i]), low = digit_value(digits[2 * i + 1]);
    bad |= high | low;                    /* negative once any is -1 */
    out[4 + i] = (uint8_t)((high & 0xF) << 4 | (low & 0xF));
  }
  if (bad < 0) {
    vm_mem_free(heap, out);
    return GF_BLOB_NOT_TEXT;
  }
  *blob = out;
  return 0;
}
