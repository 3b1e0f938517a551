/* richtext.h - the tests' hold on the rich-text library stand-in: loaded by name as the
 * engine loads it, and asked how often one of its windows received a message. */
#ifndef QX_TEST_SUPPORT_RICHTEXT_H
#define QX_TEST_SUPPORT_RICHTEXT_H

#include "qxrtc25.h"

struct RichTextLibrary {
  HMODULE library = LoadLibraryW(u"qxrtc25.dll");
  int (*count_of)(HWND, UINT) = library ? reinterpret_cast<int (*)(HWND, UINT)>(reinterpret_cast<void*>(
                                              GetProcAddressW(library, u"RTC_MessageCount")))
                                        : nullptr;
  RichTextLibrary() = default;
  RichTextLibrary(const RichTextLibrary&) = delete;
  RichTextLibrary& operator=(const RichTextLibrary&) = delete;
  ~RichTextLibrary() {
    if (library) FreeLibrary(library);
  }
  /* How often a live window of the library received msg; -1 for no such window, -2 when
   * the library did not load. */
  int count(HWND window, UINT msg) const { return count_of ? count_of(window, msg) : -2; }
};

#endif
