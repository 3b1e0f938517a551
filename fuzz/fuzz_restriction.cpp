/* fuzz_restriction.cpp - a libFuzzer target for the contacts store's restriction language:
 * each input, read as UTF-16 code units, is parsed for every item kind; a restriction that
 * parses is matched against an empty item and one holding a value of every property. */
#include <cstring>

#include "../platform/device/poom_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  for (int kind : {olAppointmentItem, olContactItem, olTaskItem}) {
    auto r = poom::parse_restriction(text, kind);
    if (!r) continue;
    poom::ItemData empty, full;
    empty.kind = full.kind = kind;
    full.oid = 7;
    for (const poom::Prop& prop : poom::props_of(kind))
      full.props[prop.key] = poom::Value{prop.type, u"Text", 46024.5, 2};
    (void)poom::matches(*r, empty);
    (void)poom::matches(*r, full);
  }
  return 0;
}
