/* text.h - the tests' conversions between UTF-8 (std::string, what tests write and print)
 * and UTF-16 (char16_t, what the engine and platform hold): narrow and widen. Both are
 * whole conversions, surrogate pairs included, written here apart from the platform's own
 * converters so that a test never checks the platform against itself. */
#ifndef QX_TEST_SUPPORT_TEXT_H
#define QX_TEST_SUPPORT_TEXT_H

#include <string>
#include <string_view>

/* UTF-16 to UTF-8. A surrogate that is not half of a pair becomes U+FFFD, so that a
 * failure message still prints and the fault stays visible. */
inline std::string narrow(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); i++) {
    char32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);   /* a pair: one character */
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;                                                    /* lone surrogate */
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

/* A zero-terminated UTF-16 text to UTF-8; a null pointer reads "(null)". */
inline std::string narrow(const char16_t* text) {
  return text ? narrow(std::u16string_view(text)) : std::string("(null)");
}

/* UTF-8 to UTF-16, characters past U+FFFF as surrogate pairs. A byte that does not begin a
 * well-formed sequence (a stray continuation byte, a cut-off, overlong or surrogate
 * sequence, a value past U+10FFFF) becomes U+FFFD and decoding goes on at the next byte. */
inline std::u16string widen(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1 : lead >= 0xE0 && lead <= 0xEF ? 2
              : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
    char32_t c = extra == 0 ? lead : extra == 1 ? lead & 0x1F : extra == 2 ? lead & 0x0F : lead & 0x07;
    bool ok = extra >= 0 && i + extra < text.size();
    for (int k = 1; ok && k <= extra; k++) {
      unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (next & 0x3F);
    }
    static constexpr char32_t least[] = {0, 0x80, 0x800, 0x10000};   /* shortest form per length */
    if (ok && (c < least[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    if (!ok) {
      out += u'\uFFFD';
      i++;
      continue;
    }
    if (c >= 0x10000) {
      out += char16_t(0xD800 + ((c - 0x10000) >> 10));
      out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += char16_t(c);
    }
    i += extra + 1;
  }
  return out;
}

#endif
