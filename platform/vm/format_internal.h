/* format_internal.h - what the files of the display formats (format*.cpp) share: the text
 * type, the markers of compiled number and string formats, the output buffer, and the
 * reading of sections, keywords and colour names. */
#ifndef QX_VM_FORMAT_INTERNAL_H
#define QX_VM_FORMAT_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "qxvm25.h"

namespace vmformat {

typedef std::u16string Text;

const WCHAR kNumberMarker = 0xF001;   /* first unit of a compiled number format */
const WCHAR kStringMarker = 0xF003;   /* first unit of a compiled string format */

/* Output into the caller's buffer: at most maximum - 1 units, then the zero. */
struct Out {
  WCHAR* p;
  int max;
  int n = 0;
  void put(WCHAR c) {
    if (n < max - 1) p[n++] = c;
  }
  void put(const Text& s) {
    for (WCHAR c : s) put(c);
  }
  void put(const WCHAR* s) {                /* what fits of s, the rest dropped */
    WCHAR* to = p + n;
    WCHAR* end = p + (max > 0 ? max - 1 : 0);
    while (*s && to < end) *to++ = *s++;
    n = (int)(to - p);
  }
  void ascii(const char* s) {
    while (*s) put((WCHAR)*s++);
  }
  void finish() {
    if (max > 0) p[n] = 0;
  }
};

bool same_word(const Text& a, const char16_t* b);           /* equal, case ignored */
int64_t color_of(const Text& word);                         /* the colour a keyword names, or -1 */
std::vector<Text> split_sections(const Text& text);         /* at ';' outside quotes and brackets */
/* Reads "[word]" at text[i]; i ends after the ']'. False when unterminated. */
bool read_keyword(const Text& text, size_t& i, Text* word);
/* Copies a compiled text into out when it fits (maximum counts the zero); answers
 * VM_FORMAT_OK or VM_FORMAT_SMALL. */
int deliver(WCHAR* out, const Text& code, int maximum);

}  // namespace vmformat

#endif
